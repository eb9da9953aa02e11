#pragma once
// The results of stress problems (kind 4) in the post-processor: the
// results reader ShowSpaceStress::CResult (with the reader of a linked
// heat-transfer problem's results) and the results document
// ShowSpaceStress::ShowDoc, which reads the model and meshes as the general
// document does (post/show_doc.h), the stress labels with their material
// coefficients, the temperatures of a linked heat-transfer problem and the
// one solution record of the results file.
//
// Results file (the stress post-solve stage keeps the stress solver's
// header, whose layer count and record size are 0; the single layer follows
// the header):
//   - every vertex of the solved region: the displacement (two f32, metres),
//     then a strain (three f32: xx, yy, xy, the tensor's shear, half the
//     engineering one), one per sector of a multi-valued vertex;
//   - every edge of the solved region, each interior node: displacement,
//     side-0 strain, and a side-1 strain for a two-sided edge;
//   - every solved block, each inner node: displacement and strain.
// Linked heat-transfer results (final layout of kinds 2 and 3; the layer
// nearest to the link's time) are read alongside: for every vertex beside a
// heat-linked block its temperature and a field vector per heat sector; for
// every edge beside one, each interior node's temperature and one or two
// field vectors; for every heat-linked block, each inner node's temperature
// and field vector. Only the temperatures are kept.
// Short files are file exception 14 (with the file that is short), wrong
// headers archive exception 5; a record longer than the mesh asks for
// (another mesh) archive exception 5.
//
// Where the values are kept: in the general node records, so that the
// boundary rings, sides and sectors and the triangle interpolation of the
// general document serve this family unchanged. In every FieldPoint:
//   V[0..1]  the displacement (document length units: metres times the
//            document's units per metre), also in every tip and far side;
//   T[0..2]  the strain (xx, yy, xy), per sector in the tips and per side in
//            the far sides of two-sided edges;
//   U        the temperature of the linked heat-transfer problem (0 without
//            one, and outside its heat-linked blocks); dUdt 0;
//   offset   the byte offset of the node's displacement within the layer.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/label_body.h"
#include "data/labels_stress.h"
#include "post/results_reader.h"
#include "post/show_doc.h"

class CFile;
class CProblemDoc;

namespace ShowSpaceStress {

// The solution at a node or a point.
struct StressSample {
    float u[2] = {0.0f, 0.0f};             // displacement (document length units)
    float strain[3] = {0.0f, 0.0f, 0.0f};  // xx, yy, xy (tensor shear)
    float temperature = 0.0f;              // linked temperature, 0 without
};

StressSample SampleOf(const ShowSpace::FieldPoint& p);

// A stress block label with the coefficients derived from its material.
struct StressLabel {
    // Bit 0 elastic constants given (all three moduli), 1 body force, 2
    // thermal strain (expansion coefficients not all 0), 4 material axes
    // polar, 5 polar and the elastic constants or expansions differ by
    // direction, 6 polar and the strengths differ by direction, 10 the
    // linked heat-transfer problem gives this label a material.
    std::uint16_t flags = 0;
    StressAreaBody body;
    // Stiffness coefficients (Pa), the thermal stress coefficients (Pa/K),
    // the plane-stress strain factors and the strength ratio.
    double C11 = 0, C12 = 0, C22 = 0, C13 = 0, C23 = 0, C33 = 0;
    double beta[3] = {0, 0, 0};
    double pa = 0, pb = 0;
    double k = 1;

    static constexpr std::uint16_t kMaterial = 0x0001;
    static constexpr std::uint16_t kBodyForce = 0x0002;
    static constexpr std::uint16_t kThermal = 0x0004;
    static constexpr std::uint16_t kPolar = 0x0010;
    static constexpr std::uint16_t kPolarElastic = 0x0020;
    static constexpr std::uint16_t kPolarStrength = 0x0040;
    static constexpr std::uint16_t kHeatLinked = 0x0400;
};

// Decodes a stress block label (StressAreaBody) into `label` and sets its
// bits 0, 1, 2 and 4 from the record. A damaged body throws the record's
// CArchiveException naming the label.
void DecodeStressLabel(StressLabel& label, const DataEditor::Item& item);

// Derives the coefficients of a label with elastic constants: plane strain
// and axisymmetric problems (coordinate class 1 or plane-strain flag, bit 0
// of the problem flags) the full 3-D stiffness reduced to the plane,
// plane stress the 2-D one; the thermal coefficients with a thermal strain;
// the strength ratio; the polar bits 5 and 6.
void PrepareStressMaterial(StressLabel& label, int coordinateClass, std::int32_t problemFlags);

// Stresses at a point (Pa, Cartesian components): sx, sy, txy and the
// out-of-plane (hoop) stress sz.
struct StressTensor {
    double sx = 0, sy = 0, txy = 0, sz = 0;
};

// The local values of the stress family at a point, indexed by code:
//   0 displacement magnitude, 1 Tresca, 2 von Mises, 3 Mohr-Coulomb,
//   4 Drucker-Prager equivalent stress, 5 Tsai-Hill criterion, 6 and 7 the
//   principal stresses (larger first), 8 the out-of-plane stress, 9-11 the
//   stresses sx, sy, txy, 12 and 13 the displacement components, 14 the
//   temperature difference, 15 and 16 the strains ex, ey, 17 the
//   engineering shear strain, 18 and 19 the principal strains, 20 the
//   out-of-plane strain. Components (9-13, 15-17) are Cartesian or polar as
//   the document shows them; kNoValue marks a value not computed.
inline constexpr int kStressValueCount = 21;
using StressValues = std::array<float, kStressValueCount>;
// Codes 21-28 exist only as single values measured against a unit
// direction n (a contour's normal): 21 the normal stress on n, 22 the
// normal stress across it, 23 the shear stress, 24-26 the same for the
// strain tensor (26 its tensor shear), 27 the displacement along n, 28 the
// displacement across it (u_y n_x - u_x n_y). All in Cartesian axes.
inline constexpr int kStressCodeCount = 29;

// The equivalent-stress criteria of three principal stresses (Pa, in any
// order): Tresca max - min; von Mises; Mohr-Coulomb max - k min and
// Drucker-Prager with the label's strength ratio k (both reduce to Tresca
// and von Mises for k = 1).
double TrescaStress(double s1, double s2, double s3);
double VonMisesStress(double s1, double s2, double s3);
// `k` the strength ratio X_t / X_c, `xc` the compressive strength.
double MohrCoulombStress(double s1, double s2, double s3, double k);
double DruckerPragerStress(double s1, double s2, double s3, double k, float xc);
// The Tsai-Hill sum of stresses in the material's axes against the
// strengths (X_t, Y_t, S_t, X_c, Y_c, S_c): the tensile or compressive
// strength by the sign of each stress; a zero strength leaves its term out.
double TsaiHillCriterion(double sx, double sy, double txy, const std::array<float, 6>& strengths);

class ShowDoc;

// The results reader of the stress family, and of a linked heat-transfer
// problem's results.
class CResult {
  public:
    // The document's own reader.
    explicit CResult(ShowDoc& doc);
    // The reader of a linked problem's results (no document): its path,
    // kind and whether it is transient are taken now, the problem may go.
    explicit CResult(const CProblemDoc& problem);
    virtual ~CResult();
    CResult(const CResult&) = delete;
    CResult& operator=(const CResult&) = delete;

    // Opens the results file and checks its header (FinalResultsLayout of
    // the kind). The own reader leaves its file at the solution record and,
    // when the document is linked, opens the linked problem, reads its
    // results' header and goes to its layer nearest to the link's time. A
    // linked reader is left at its single layer (or, transient, its first
    // until SeekNearestLayer). File exception 14 for a missing or short
    // file, archive exception 5 for a wrong header.
    void ReadHeader();
    // The layer whose time is nearest to t (ties to the earlier one).
    void SeekNearestLayer(double t);
    // Stress results hold no time layers: LoadLayer(null).
    void SelectLayer(int n);
    const ShowSpace::TimeLayer* SelectLayerByTime(double t);
    // Reads the solution record (and the linked layer) into the document
    // and marks it modified; a given layer is refused (archive exception 5).
    void LoadLayer(const ShowSpace::TimeLayer* layer);
    // Closes this file and the linked one; answers false.
    bool ReleaseFile(bool forced);
    // Closes the files; the linked reader is deleted.
    void CloseFiles();

    bool IsOpen() const { return m_bOpen; }
    const std::string& GetPath() const { return m_strPath; }
    std::uint64_t GetRecordSize() const { return m_nRecordSize; }
    CFile& File() { return *m_pFile; }
    CResult* GetLinked() const { return m_pLinked.get(); }
    // The time of the linked layer that was chosen (0 for a steady one).
    float GetLayerTime() const { return m_fLayerTime; }

  private:
    ShowDoc* m_pDoc = nullptr;
    std::string m_strProblemPath;
    int m_nKind = 0;
    std::unique_ptr<CFile> m_pFile;
    bool m_bOpen = false;
    std::unique_ptr<CResult> m_pLinked;
    std::vector<float> m_Times;
    std::uint64_t m_nFirstOffset = 0;
    std::uint64_t m_nSolutionOffset = 0;
    std::uint64_t m_nRecordSize = 0;
    std::uint32_t m_nLayers = 0;
    float m_fLayerTime = 0.0f;
    std::string m_strPath;
};

// The results document of stress problems.
class ShowDoc : public ShowSpace::ShowDoc {
  public:
    ShowDoc();
    ~ShowDoc() override;

    // Reads the solution record from `own` (`ownSize` bytes) and, when
    // linked, the heat-transfer layer from `linked` (`linkedSize` bytes),
    // into the node records; the edges' end records; block bounding boxes
    // and the extent. Short records are file exception 14 with the path of
    // the short file; bytes left over archive exception 5.
    void LoadLayerSolution(CFile& own, std::uint64_t ownSize, CFile* linked,
                           std::uint64_t linkedSize);
    void DeleteContents() override;

    CResult* GetStressResult() const { return m_pStress.get(); }
    // Whether a linked heat-transfer problem gives the temperatures.
    bool IsLinked() const { return m_bLinked; }
    // The link record (0-2) of that problem, -1 without one.
    int GetHeatLink() const { return m_nHeatLink; }
    const std::vector<StressLabel>& Labels() const { return m_StressLabels; }
    const StressLabel* LabelOf(const ShowSpace::PostBlock& block) const;
    // Whether the block takes its temperatures from the linked problem.
    bool IsHeatLinked(const ShowSpace::PostBlock& block) const;
    // The field vectors a vertex holds in the linked heat results: one per
    // sector between two-sided heat edges, the region without heat material
    // one more; at least 1.
    int HeatSectorCount(const ShowSpace::PostVertex& vertex) const;

    // The solution at (x, y) (document units), interpolated linearly in the
    // triangle of the solved block that holds it; the block becomes the
    // current block. False (outputs untouched) when no solved block holds
    // the point.
    bool SolutionAt(float x, float y, StressSample& out, ShowSpace::PostBlock** blockOut = nullptr);

    // The temperature difference that loads the block's material at the
    // sample: without a linked problem the label's temperature item at
    // (x, y); with one, for a heat-linked label, the sample's temperature
    // minus that item (the reference temperature), else 0.
    double TemperatureDifference(const StressSample& s, const StressLabel& label, float x,
                                 float y) const;
    // The stresses of a sample in a block (Cartesian components): Hooke's
    // law with the block's coefficients, less the thermal stress, with the
    // hoop strain u_y / y in axisymmetric problems (the radial strain at
    // y = 0), and for materials with polar axes that differ by direction
    // the law applied in polar axes. Zero stresses for a block without a
    // stress label.
    StressTensor StressAt(const StressSample& s, const ShowSpace::PostBlock& block, float x,
                          float y) const;

    // The 21 local values of a sample in a block at (x, y) (see
    // StressValues); all kNoValue for a block without a stress material.
    StressValues LocalValuesOf(const StressSample& s, const ShowSpace::PostBlock& block, float x,
                               float y) const;
    // The value of one code 0-28 (see kStressCodeCount) of a sample in a
    // block at (x, y), computed for that code alone; `n` is the unit
    // direction of codes 21-28. Codes 0-20 equal LocalValuesOf's element;
    // kNoValue for a block without a stress material, 0 for codes outside
    // 0-28.
    double ValueOfCode(int code, const StressSample& s, const ShowSpace::PostBlock& block, float x,
                       float y, FloatPoint n = {}) const;
    // Whether a code has no value in a block: the temperature difference
    // (14) in a block without linked temperatures when the document has
    // them, the Tsai-Hill criterion (5) when the label gives no tensile and
    // shear strengths. False for a null block.
    bool IsValueMissing(int code, const ShowSpace::PostBlock* block) const;
    // The range of every local value over a solved block's nodes, and over
    // all solved blocks (kNoValue and -kNoValue where nothing was found).
    const StressValues& BlockMinimum(const ShowSpace::PostBlock& block) const;
    const StressValues& BlockMaximum(const ShowSpace::PostBlock& block) const;
    const StressValues& DocumentMinimum() const { return m_DocMin; }
    const StressValues& DocumentMaximum() const { return m_DocMax; }
    // Bounding boxes, the extent and the value ranges of the current
    // layer (after a change of the component system, too).
    void RecomputeAllRanges() override;

  protected:
    bool OpenSteps(CFile& modelFile) override;
    // 4 gives field kind 5; other kinds are refused.
    int FieldKindFor(int problemKind) const override;
    // The displacements follow the length unit (the strains, stresses and
    // temperatures do not).
    void ScaleLengthValues(double factor) override;

  private:
    // Hooke's law with the label's coefficients for a strain `e` (xx, yy,
    // xy) given in the axes the stresses are wanted in: the in-plane
    // stresses, the out-of-plane stress and the out-of-plane strain.
    struct PlaneStress {
        double sx = 0, sy = 0, txy = 0, sz = 0, ez = 0;
    };
    PlaneStress StressFromStrain(const StressSample& s, const StressLabel& label, const float e[3],
                                 float x, float y) const;
    void LoadStressLabels();
    void CheckLinkedHeatData();
    void DeriveHeatFlags();
    void ResetSolution();

    std::unique_ptr<CResult> m_pStress;
    std::vector<StressLabel> m_StressLabels;  // parallel to m_BlockData
    bool m_bLinked = false;
    int m_nHeatLink = -1;
    std::vector<char> m_HeatBlock;                     // per block: heat-linked
    std::vector<char> m_HeatEdge;                      // per edge: a side is heat-linked
    std::vector<char> m_HeatVertex;                    // per vertex: ends a heat edge
    std::vector<StressValues> m_BlockMin, m_BlockMax;  // per block
    StressValues m_DocMin{}, m_DocMax{};
};

}  // namespace ShowSpaceStress
