#pragma once
// The results of AC problems (kind 6 AC magnetics, kind 8 AC current flow)
// in the post-processor: the results reader ShowSpaceEddy::CResult and the
// results document ShowSpaceEddy::ShowDoc, which reads the model, meshes
// and labels as the general document does (post/show_doc.h; the AC label
// bodies use the codes the general decoder knows) and then the one solution
// record of the results file.
//
// Results file (the AC post-solve stage keeps the AC solver's header, whose
// layer count and record size are 0; the single layer follows the header):
//   "KR", version up to " 310", 38-byte header block, then the layer:
//   - with a circuit: i32 n, then n elements of four f32 (two complex
//     values each);
//   - the conductor block: one complex value (two f32) per conductor, in
//     the order of Conductors();
//   - every vertex of the solved region: its complex potential (two f32),
//     then a complex field (four f32: x real, y real, x imaginary, y
//     imaginary), one per sector of a multi-valued vertex;
//   - every edge of the solved region, each interior node: potential, side-0
//     field, and a side-1 field for a two-sided edge;
//   - every solved block, each inner node: potential and field.
// A file shorter than that is refused with file exception 14, a wrong
// signature, a newer version or a file without a layer with archive
// exception 5 (as the framework reports them).
//
// Where the values are kept: in the general node records, so that the
// boundary rings, sides and sectors and the triangle interpolation of the
// general document serve this family unchanged. In every FieldPoint (and
// in the tips' and far sides' copies):
//   U, dUdt  real and imaginary part of the potential (as the file holds it:
//            for axisymmetric AC magnetics the flux function r A);
//   V[0..1]  real parts of the field (x, y);
//   T[0..1]  imaginary parts of the field (x, y); T[2] is 0.
//   offset   the byte offset of the node's potential within the layer.
// SampleOf turns such a record into a HarmonicSample; never read those
// fields with the general family's meaning.

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "post/eddy/phasor_math.h"
#include "post/results_reader.h"
#include "post/show_doc.h"

class CFile;
class CProblemDoc;
class CDocTemplate;
class CDocManager;

namespace ShowSpaceEddy {

using Complex = std::complex<float>;

// The solution at a node or a point: the complex potential and the complex
// field vector (field[0] along x, field[1] along y).
struct HarmonicSample {
    Complex value;
    Complex field[2];
};

// The sample a node record holds (see the header comment).
HarmonicSample SampleOf(const ShowSpace::FieldPoint& p);
// The sample of a tip (sector of a vertex) or a far side of an edge node:
// the field only; the value is the node's.
HarmonicSample SampleOf(const ShowSpace::FieldPoint& node, const float v[2], const float t[3]);

// One conductor of the AC document: a conductor label, or one block of a
// label that makes each block its own conductor.
struct Conductor {
    const ShowSpace::BlockLabelData* label = nullptr;
    // The blocks without owner that make it (one for an own-conductor label).
    std::vector<ShowSpace::PostBlock*> blocks;
    Complex value;            // from the current layer
    std::int32_t offset = 0;  // of the value within the layer
};

class ShowDoc;
class IntrinsicQuantityList;

// The results reader of the AC family. AC results are never time-dependent:
// the reader holds no time layers, and selecting a layer loads the one
// solution record behind the header.
class CResult {
  public:
    explicit CResult(ShowDoc& doc);
    virtual ~CResult();
    CResult(const CResult&) = delete;
    CResult& operator=(const CResult&) = delete;

    // Opens the problem's results file (".res" beside the problem), denying
    // writes to others, and checks its header: "KR", a version not above
    // " 310" as text, the 38-byte block, and a layer behind it. Leaves the
    // file at the solution record. A missing or short file is file
    // exception 14; a wrong header archive exception 5.
    void ReadHeader();
    // Any n: there are no indexed layers, so LoadLayer(null).
    void SelectLayer(int n);
    // Never finds a layer: null, nothing loaded.
    const ShowSpace::TimeLayer* SelectLayerByTime(double t);
    // Reads the solution record at the header's end into the document
    // (ShowDoc::LoadLayerSolution) and marks the document modified. A layer
    // given (none exist for AC results) would be refused with archive
    // exception 5.
    void LoadLayer(const ShowSpace::TimeLayer* layer);
    // Closes the file (AC results are never kept open); answers whether it
    // is still open (never).
    bool ReleaseFile(bool forced);
    // Closes the file.
    void CloseFiles();

    bool IsOpen() const { return m_bOpen; }
    const std::string& GetPath() const { return m_strPath; }
    // The bytes of the solution record (everything behind the header).
    std::uint64_t GetRecordSize() const { return m_nRecordSize; }
    int GetLayerCount() const { return 0; }
    std::vector<float> GetLayerTimes() const { return {}; }
    const ShowSpace::TimeLayer* GetCurrentLayer() const { return nullptr; }

  private:
    ShowDoc& m_Doc;
    CProblemDoc* m_pProblem;
    std::unique_ptr<CFile> m_pFile;
    bool m_bOpen = false;
    std::uint64_t m_nSolutionOffset = 0;
    std::uint64_t m_nRecordSize = 0;
    std::string m_strPath;
};

// The results document of AC problems.
class ShowDoc : public ShowSpace::ShowDoc {
  public:
    ShowDoc();
    ~ShowDoc() override;

    // Reads the solution record from the file's position (`recordSize`
    // bytes, all of it used): circuit block, conductor values, then the
    // node values into the node records, sectors and sides; the edges' end
    // records; block bounding boxes and the extent. Every offset is from
    // the record's start. File exception 14 when the record is short or
    // its circuit count runs past it; archive exception 5 when bytes are
    // left over (a file of another mesh).
    void LoadLayerSolution(CFile& file, std::uint64_t recordSize);
    void DeleteContents() override;

    CResult* GetHarmonicResult() const { return m_pHarmonic.get(); }
    const std::vector<Conductor>& Conductors() const { return m_Conductors; }
    // The conductor of a block (through its owner), or null.
    const Conductor* ConductorOf(const ShowSpace::PostBlock& block) const;
    // The circuit block of the layer: four floats per element (two complex
    // values); empty without a circuit. Its count's offset in the record
    // (0: the circuit block comes first).
    const std::vector<float>& CircuitBlock() const { return m_Circuit; }
    std::int32_t CircuitOffset() const { return m_nCircuitOffset; }
    double GetFrequency() const;

    // The solution at (x, y) (document length units), interpolated
    // linearly in the triangle of the solved block that holds the point;
    // the block becomes the current block. False (outputs untouched) when
    // no solved block holds the point.
    bool SolutionAt(float x, float y, HarmonicSample& out,
                    ShowSpace::PostBlock** blockOut = nullptr);

    // Bounding boxes and the extent of the current layer (the general
    // family's value ranges do not apply to complex values).
    void RecomputeAllRanges() override;

    // The phase angle of the instantaneous values: 0 degrees when the
    // document opens; the picture and plot settings change it. Any finite
    // angle is taken (a value that is not finite is taken as 0).
    Phase GetPhase() const { return m_phase; }
    double GetPhaseDegrees() const { return m_dPhaseDegrees; }
    void SetPhaseDegrees(double degrees);

    // The AC catalogues of the document's problem (post/eddy/ac_quantities.h),
    // built when it opens; null before.
    const IntrinsicQuantityList* GetAcLocalQuantities() const { return m_pAcLocal.get(); }
    const IntrinsicQuantityList* GetAcIntegralQuantities() const { return m_pAcIntegral.get(); }

  protected:
    bool OpenSteps(CFile& modelFile) override;
    // 6 gives field kind 4, 8 field kind 3; other kinds are refused.
    int FieldKindFor(int problemKind) const override;

  private:
    void BuildConductors();
    void ResetSolution();

    std::unique_ptr<CResult> m_pHarmonic;
    std::vector<Conductor> m_Conductors;
    std::vector<float> m_Circuit;
    std::int32_t m_nCircuitOffset = 0;
    Phase m_phase;
    double m_dPhaseDegrees = 0.0;
    std::unique_ptr<IntrinsicQuantityList> m_pAcLocal;
    std::unique_ptr<IntrinsicQuantityList> m_pAcIntegral;
};

// The AC field template (resource 143, making ShowSpaceEddy::ShowDoc):
// RegisterDocTemplates adds it to the manager (after the general family's
// templates) and keeps it; ForgetDocTemplates empties the slot before the
// manager goes. The field window's frames come with the windows
// (post/eddy/views/ac_field_window.h); until then the template opens its
// documents headless.
void RegisterDocTemplates(CDocManager& manager);
void ForgetDocTemplates();
CDocTemplate* GetFieldTemplate();

// Opens (or finds) the AC results document of a problem of kind 6 or 8: a
// document already open for it is returned; otherwise the AC field
// template opens the problem's own path (or, without the template, a new
// document opens headless). The problem remembers it (m_pResultDoc). Null
// when the open fails (the message has been reported) or the problem is of
// another kind.
ShowDoc* OpenFieldWindow(CProblemDoc& problem);

}  // namespace ShowSpaceEddy
