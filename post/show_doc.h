#pragma once
// ShowSpace::ShowDoc: the results document of the general post-processor
// (problem kinds 0, 1, 2, 3, 5 and 7). One instance per opened result of a
// problem; every post-processor window is a view of it and asks it for
// values. It holds a copy of the model geometry with the mesh of the solved
// blocks and the label data (post/post_mesh.h), the result reader with its
// time layers (post/results_reader.h), the circuit values of the current
// layer, the two quantity catalogues and the value ranges of the current
// layer.
//
// Opening: OpenFor(problem) (or OnOpenDocument with the problem's own path,
// which finds the open problem of that path) reads the model file's
// geometry, the label data, the results header, the block meshes and the
// last time layer. A failure is reported (message box; unattended runs
// print it) and the open answers false; LastOpenError() keeps the text.
// File and archive exceptions of the model and results files keep their
// causes: a short file is CFileException 14, a wrong signature or version
// or a record that names what is not there is CArchiveException 5; a label
// missing from the data documents is message 3011 (block), 3012 (edge) or
// 3013 (vertex) with its name.
//
// Headless: no windows. Update hints go through CDocument::UpdateAllViews
// (views attached through the framework see them); NotifyAllViewsTwoPhase
// sends a kind with phase 0x100 and then 0x200.
//
// Everything runs on the GUI thread: the block being evaluated is a member,
// so evaluation is not re-entrant.
//
// `ShowDoc::LoadModelGeometry` builds the geometry records from `ModelSpace::ModelTopology`
// (model/model_topology.h), which checks the model's topology once for every reader.
//
// `ShowDoc::LoadBlockMeshes` decodes each solved block's mesh with `ModelSpace::AreaMeshReader`
// (model/area_mesh_reader.h), the checked mesh reader the solver and the post-solve stage share,
// and links its halves and nodes from the reader's arrays. After a solve whose topology it takes
// (the file holding exactly the bytes the solve checked), it takes the meshes that solve decoded
// (`ModelTopology::Meshes`) instead of reading and decoding the same records again.

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/float_doc.h"
#include "base/geometry.h"
#include "base/length_units.h"
#include "data/data_doc.h"
#include "post/post_mesh.h"

class CDocManager;
class CDocTemplate;
class CFile;
class CProblemDoc;
namespace ModelSpace {
class ModelTopology;
}

namespace ShowSpace {

class CResult;
class CShowCircuitDoc;
class IntrinsicQuantityList;
class ShowDoc;
struct ContourWalkCache;

// Metres per length unit (base/length_units.h), also under this namespace.
using ::LengthUnitFactor;

// Update hint kinds (low byte) and phases.
namespace Hint {
inline constexpr std::intptr_t kGeneral = 0;
inline constexpr std::intptr_t kViewParameters = 1;
inline constexpr std::intptr_t kPictureChanged = 2;
inline constexpr std::intptr_t kCoordinates = 3;
inline constexpr std::intptr_t kLengthUnit = 4;  // hint object: the double scale factor
inline constexpr std::intptr_t kTimeLayer = 5;
inline constexpr std::intptr_t kCircuitSelection = 6;
inline constexpr std::intptr_t kFirstPass = 0x100;
inline constexpr std::intptr_t kSecondPass = 0x200;
}  // namespace Hint

// The hint with its kind (low byte) cleared: the phase.
inline std::intptr_t UpdateHintPhase(std::intptr_t hint) { return hint & ~std::intptr_t{0xFF}; }

// Command ids the document handles.
namespace ShowCommand {
inline constexpr unsigned kGridExport = 32712;
inline constexpr unsigned kCartesian = 40001;
inline constexpr unsigned kPolar = 40002;
inline constexpr unsigned kFirstLengthUnit = 40011;  // 40011-40018
inline constexpr unsigned kLastLengthUnit = 40018;
inline constexpr unsigned kFileSave = 57603;
inline constexpr unsigned kFileSaveAs = 57604;
inline constexpr unsigned kTimePlot = 35610;
inline constexpr unsigned kTimeTable = 32854;
inline constexpr unsigned kCircuitWindow = 32905;
}  // namespace ShowCommand

// Messages of the document.
inline constexpr unsigned kMsgOpeningResults = 34100;  // status while opening, with the title
inline constexpr unsigned kMsgNoProblem = 34101;       // a result opened without its problem

// A failure of opening that is reported as a text (a label missing from the
// data documents: message 3011, 3012 or 3013 followed by the name).
class OpenTextError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A complex value (the circuit values are real: imaginary part 0).
struct ComplexValue {
    double re = 0.0;
    double im = 0.0;
};

// What the circuit windows and automation ask of a results document.
class IShowDoc {
  public:
    // The value of circuit element `element` of the current layer: kind 0
    // its voltage, 1 its current; 0 for an element or kind that does not
    // exist.
    virtual ComplexValue CircuitValue(int element, int kind) const = 0;
    // Bit n set for every local code 0-18 that the document offers.
    virtual std::uint32_t OfferedQuantityMask() const = 0;

  protected:
    ~IShowDoc() = default;
};

// The evaluation steps of a layer: tensor recovery and value ranges belong
// to the field evaluation code, which installs them once (the document runs
// whatever is installed; empty steps are skipped). The reader itself always
// resets the ranges to "not found", computes each solved block's bounding
// box from its boundary nodes and the document extent as their union.
struct LayerSteps {
    // A solved block's nodes are read, its boundary ring is built and it is
    // the current block; its bounding box is known and its minimum and
    // maximum records are reset.
    std::function<void(ShowDoc& doc, PostBlock& block)> blockRead;
    // Every block of the layer is read and the extent is known; the
    // document's minimum and maximum records are reset.
    std::function<void(ShowDoc& doc)> layerRead;
    // Fills every solved block's minimum and maximum records and the
    // document's from the layer as read. It does not run with the layer:
    // the document runs it on the first read of a range (ShowDoc::
    // EnsureRanges), so that a client that only integrates or reads values
    // never pays for the ranges of every quantity.
    std::function<void(ShowDoc& doc)> ranges;
    // Recovers the nodal tensors of the field's derivatives (local codes
    // 9-13) of every solved block from the layer as read, into the node
    // records the rings are built from. Like `ranges` it does not run with
    // the layer: the document runs it on first need (ShowDoc::
    // EnsureDerivatives), so that a client that only integrates never pays
    // for it. It may leave any block current and any ring built.
    std::function<void(ShowDoc& doc)> derivatives;
};

LayerSteps& GetLayerSteps();

// The document's commands whose windows live above the core (the time plot
// with its point dialog, 35610, and the time table, 32854): the window
// layer installs one handler, which runs the command (`ui` null) or fills
// its state, and answers whether it handled it. Without a handler the
// document's own commands answer alone.
using ShowWindowCommandHandler =
    std::function<bool(ShowDoc& doc, unsigned id, DocumentCommandUI* ui)>;
ShowWindowCommandHandler& ShowWindowCommands();

class ShowDoc : public CFloatDoc, public IShowDoc {
  public:
    ShowDoc();
    // Frees everything; clears the problem's pointer to its open result when
    // it points here.
    ~ShowDoc() override;
    ShowDoc(const ShowDoc&) = delete;
    ShowDoc& operator=(const ShowDoc&) = delete;

    // ---- Opening and closing ----
    // Opens the result of `problem` (its model file, label data and results
    // file). True on success; on failure the message is reported and kept
    // in LastOpenError(), and the document holds nothing.
    bool OpenFor(CProblemDoc& problem);
    // The framework's open: `path` is the problem file's own path; the open
    // problem document of that path (the problem template's, or the
    // application's current problem) owns the result. Without one the open
    // fails (message 34101).
    bool OnOpenDocument(const std::string& path) override;
    // Closes the secondary windows before the field and circuit windows
    // (headless: no frames), deletes the contents, deletes itself when
    // auto-delete is set.
    void OnCloseDocument() override;
    // Forgets what a view that left owed (OweRangeRead), then the
    // framework's handling.
    void OnChangedViewList() override;
    // Stores the path; the title becomes the template's window title, a
    // blank and the path's file title. The recent-file list is not touched.
    void SetPathName(const std::string& path, bool addToMRU = true) override;
    // Clears and deletes the result reader and the circuit values.
    void DeleteContents() override;
    // Problem commands (33100-33103, 32700-32709, 57612) go to the problem
    // first; then the document's own commands (see ShowCommand). Code 0
    // runs, code -1 asks for the update state (extra: ProblemCommandUI*).
    bool OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo);
    // A command routed from a window of the document: the installed window
    // commands (ShowWindowCommands) first, then the framework's.
    bool OnDocumentCommand(unsigned id, DocumentCommandUI* ui) override;
    // The text of the last failed open, and what was thrown (a
    // CFileException, CArchiveException, OpenTextError, ...; null after a
    // successful open).
    const std::string& LastOpenError() const { return m_strOpenError; }
    std::exception_ptr LastOpenException() const { return m_LastOpenException; }
    unsigned GetHelpContextId() const { return 59397; }

    // ---- Commands ----
    // 40001 Cartesian, 40002 polar. Same mode: nothing. Otherwise sets or
    // clears the problem's polar flag, recomputes the ranges (the
    // installed block steps), marks the problem modified and sends hint
    // 0x103 then 0x203.
    void OnCoordinates(unsigned id);
    // 40011-40018: length unit id - 40011. Same unit: nothing. Otherwise
    // rescales every coordinate, the extent and the tolerance by
    // f = factor[old] / factor[new], stores the unit in the document and the
    // problem, marks the problem modified and sends hint 0x104 then 0x204
    // with a pointer to f. Field values are not rescaled.
    void OnLengthUnit(unsigned id);

    // ---- Time layers ----
    // Selects the first layer whose time equals t to 5 significant digits
    // (nothing when the current layer's time already does) and passes t to
    // the label data items; when a layer was loaded sends hint 5 in two
    // passes and clears the modified flag.
    void SetTime(double t);
    // Stores t as the current layer time and passes it (coordinates
    // unchanged) to every time-dependent label data item.
    void SetLayerTime(double t);
    double GetLayerTime() const { return m_dLayerTime; }
    // The time of the current layer (0 when there is none) into `out`;
    // 0, or E_POINTER (0x80004003) for a null pointer.
    std::int32_t GetCurrentTime(double* out) const;
    // True for a time-dependent problem whose result has at least one layer
    // and a record size above 0.
    bool HasTimeLayers() const;

    // ---- Update hints ----
    // UpdateAllViews with kind | 0x100, then kind | 0x200, same object.
    void NotifyAllViewsTwoPhase(std::intptr_t kind, void* object = nullptr);

    // ---- IShowDoc ----
    ComplexValue CircuitValue(int element, int kind) const override;
    std::uint32_t OfferedQuantityMask() const override;

    // ---- Loaders (called while opening, in this order) ----
    // Reads the model file's header, edge, vertex and block records and the
    // label names; checks every count, tip, label and owner index and walks
    // every ring with a step limit. Leaves the file after the block
    // records.
    void LoadModelGeometry(CFile& modelFile);
    // Finds every label in the problem's data documents and decodes its
    // body into the label data records.
    void LoadLabelData();
    // Counts the model's labels by kind and makes an empty data record for
    // each (the first step of every family's label loading).
    void AllocateLabelData();
    // Block, edge and vertex flags from the label data; conductor groups.
    void DeriveRegionFlags();
    // Drops the label data of edges and vertices outside the solved region
    // and marks the label data still used.
    void MarkUsedLabels();
    // Reads the edge nodes and block meshes of the solved region from the
    // model file (positioned after the block records); checks every
    // half-edge index and ring. When LoadModelGeometry took the topology a
    // solve checked, with the meshes it decoded, those are taken instead of
    // the file's records (the same bytes, so the same arrays) and the file
    // is left where the read would have left it. With `buildRings` each
    // solved block's boundary ring is built into the shared array as its
    // mesh is linked; a caller whose next step is a layer read that builds
    // every solved block's ring again, in the same order and before anything
    // reads the shared array (ReadLayerRecord), passes false and gets the
    // same array.
    void LoadBlockMeshes(CFile& modelFile, bool buildRings = true);
    // After the first layer: joins the regions across edges outside the
    // solved region into chains and rings for drawing and hit tests.
    void MergeUnsolvedRegions();
    // Copies a block's boundary nodes (its own side's values) into the
    // shared boundary array and points its boundary halves at them. Every
    // reader of a block's nodes builds its ring first, so this is also where
    // owed tensors are recovered (EnsureDerivatives) before any node is read.
    void BuildBoundaryRing(PostBlock& block);
    // Reads one layer record from `file` at its position (see
    // post/results_reader.h for the layout) into the node records, then
    // runs the layer steps. A short read: CFileException 14.
    void ReadLayerRecord(CFile& file);
    // Recomputes every solved block's bounding box and ranges and the
    // document's (the installed layer steps), as after a layer is read. The
    // AC and stress documents compute their own ranges instead.
    virtual void RecomputeAllRanges();
    // ---- Value ranges ----
    // The document's minimum and maximum of the 19 local values over the
    // solved blocks, and one solved block's, for the current layer. Every
    // reader of a range goes through these: the first read after a layer
    // is read (or the coordinates mode changes) computes them (the
    // installed `ranges` step) from the layer as it was read; later reads
    // return the same records. Computing them leaves the current block and
    // its boundary ring as they were.
    const LocalValues& RangeMinimum() const;
    const LocalValues& RangeMaximum() const;
    const LocalValues& BlockRangeMinimum(const PostBlock& block) const;
    const LocalValues& BlockRangeMaximum(const PostBlock& block) const;
    // Computes the ranges now when they are still owed. Whatever changes
    // what a range is computed from (the length unit, the layer time, a
    // block's source value for a sample) calls it first, so that a range
    // read later is the range of the layer as read.
    void EnsureRanges() const;
    // Whether the ranges of the current layer are still owed.
    bool RangesPending() const { return m_bRangesPending; }

    // ---- Recovered derivatives ----
    // The nodal tensors (local codes 9-13, electrostatics) are recovered
    // from the layer on first need, through this one accessor: the ring
    // builder (BuildBoundaryRing), the evaluation context (ContextOf in
    // post/local_values.h) and the ranges call it before they read a node,
    // and whatever changes what the tensors are computed from (a new layer,
    // the length unit) calls it first. The tensors are then those the layer
    // read would have recovered, bit for bit, whatever was asked before.
    // Afterwards the current block is as it was and its ring is built.
    void EnsureDerivatives() const;
    // Whether the tensors of the current layer are still owed.
    bool DerivativesPending() const { return m_bDerivativesPending; }
    // While one is alive, neither the ring builder nor the evaluation
    // context recovers owed tensors: the integrals hold one, as they read
    // node positions, values and vectors but never the tensor. A context
    // built meanwhile says whether its tensors are current
    // (FieldContext::tensorsCurrent), and the evaluation refuses the tensor
    // codes with one that is not, rather than read a stale tensor.
    class TensorsUnread {
      public:
        explicit TensorsUnread(const ShowDoc& doc) : m_doc(doc) { ++m_doc.m_nTensorsUnread; }
        ~TensorsUnread() { --m_doc.m_nTensorsUnread; }
        TensorsUnread(const TensorsUnread&) = delete;
        TensorsUnread& operator=(const TensorsUnread&) = delete;

      private:
        const ShowDoc& m_doc;
    };
    // True inside a TensorsUnread scope while the tensors are owed.
    bool TensorsStale() const { return m_bDerivativesPending && m_nTensorsUnread > 0; }
    // The records the `ranges` step fills (readers use the accessors above).
    LocalValues& MinimumRecord() { return m_Minimum; }
    LocalValues& MaximumRecord() { return m_Maximum; }

    // ---- Readers that owe a read of the ranges ----
    // A reader that put off a computation from this layer's ranges (a
    // field window's picture settings, while the ranges are still owed and
    // nobody has looked) leaves here what settles it. Whatever changes what
    // a range is computed from (a new layer, the coordinates mode, the
    // length unit, the layer time) settles every owed reader first, so that
    // a settled value is the one the reader would have had at once. A
    // reader that settles or goes away on its own forgets itself.
    void OweRangeRead(const CView* reader, std::function<void()> settle) const;
    void ForgetRangeRead(const CView* reader) const;
    void SettleRangeReads() const;
    // Quantity 0's range in each block (by index in m_Blocks; only the
    // solved blocks' are meaningful), found without the other quantities
    // while the full ranges are owed (see PotentialBlockRanges in
    // post/local_values.h); empty until asked, let go by MeshChanged.
    std::vector<std::array<float, 2>>& PotentialRangeCache() const { return m_potentialRanges; }

    // The mesh's coordinates or values were read or changed: what was kept
    // of walks along contours (contour_integration.h) is let go. Every read
    // of a layer, a change of units or coordinates and a new mesh call it.
    void MeshChanged();
    // Counts MeshChanged calls: a kept walk belongs to one count.
    std::uint64_t MeshGeneration() const { return m_meshGeneration; }
    // The walks of the last contour integrated along, kept while the mesh
    // stays as it was (contour_integration.cpp owns their meaning).
    std::shared_ptr<ContourWalkCache> m_contourWalks;

    // ---- Data (read by the evaluation, drawing and window code) ----
    CProblemDoc* GetProblem() const { return m_pProblem; }
    const ProblemSummary& GetSummary() const { return m_Summary; }
    CResult* GetResult() const { return m_pResult.get(); }
    const FloatRect& GetExtent() const { return m_Extent; }
    double GetTolerance() const { return m_dTolerance; }
    double GetUnitsPerMetre() const { return m_dUnitsPerMetre; }
    int GetLengthUnit() const { return m_nLengthUnit; }
    int GetCoordinatesMode() const { return m_nCoordinates; }
    int GetFieldKind() const { return m_nFieldKind; }
    int GetProblemKind() const { return m_Summary.problemType; }
    bool IsAxisymmetricMagnetic() const { return m_bAxisMagnetic; }
    bool IsAxisymmetric() const { return m_Summary.coordinateClass == 1; }
    bool HasCircuit() const { return m_bHasCircuit; }
    PostBlock* GetCurrentBlock() const { return m_pCurrentBlock; }
    void SetCurrentBlock(PostBlock* block) { m_pCurrentBlock = block; }
    PostBlock* GetOuterRegion() const { return m_pOuterRegion; }
    // Texts of local quantity n (0-18) for this document's problem.
    std::string GetQuantityName(int n) const;
    std::string GetQuantitySymbol(int n) const;
    std::string GetQuantityUnit(int n) const;
    const IntrinsicQuantityList* GetLocalQuantities() const { return m_pLocalQuantities.get(); }
    const IntrinsicQuantityList* GetIntegralQuantities() const {
        return m_pIntegralQuantities.get();
    }
    // The circuit section of the current layer: (voltage, current) per
    // element.
    const std::vector<std::pair<float, float>>& GetCircuitValues() const { return m_CircuitValues; }
    // The circuit with its solved values (post/circuit_result.h), made and
    // loaded on first use; null without a circuit or when its file cannot
    // be read (the reason is kept in `error` when given). Freed with the
    // document's contents.
    CShowCircuitDoc* GetCircuitResult(std::string* error = nullptr);

    // Document extent (display units; empty when nothing is solved).
    FloatRect m_Extent;
    std::uint64_t m_meshGeneration = 0;
    // Running node counter (vertices, then edge nodes, then block nodes).
    std::int32_t m_nNodeCounter = 0;
    std::int32_t m_nVertices = 0;
    std::int32_t m_nEdges = 0;
    std::int32_t m_nBlocks = 0;
    std::int32_t m_nLabels = 0;
    std::int32_t m_nBlockLabels = 0;
    std::int32_t m_nEdgeLabels = 0;
    std::int32_t m_nVertexLabels = 0;
    std::vector<PostVertex> m_Vertices;
    std::vector<PostEdge> m_Edges;
    std::vector<PostBlock> m_Blocks;
    std::vector<LabelRecord> m_Labels;
    std::vector<BlockLabelData> m_BlockData;
    std::vector<EdgeLabelData> m_EdgeData;
    std::vector<VertexLabelData> m_VertexData;
    std::vector<std::unique_ptr<ConductorGroup>> m_Groups;
    // Shared boundary array, long enough for the longest solved boundary.
    std::vector<EdgeNode> m_Boundary;
    // Where each node of m_Boundary came from (as last built).
    std::vector<BoundarySource> m_BoundarySource;
    int m_nLocalValues = LocalValues::kCount;

  protected:
    // The steps after the model file is open: geometry, labels, results
    // header, meshes, the last layer. The AC and stress documents replace
    // the label and results steps with their own.
    virtual bool OpenSteps(CFile& modelFile);
    // The field kind of a problem kind this document shows; -1 refuses the
    // kind (the open then fails with a text).
    virtual int FieldKindFor(int problemKind) const;
    // The geometric tolerance, once the extent is known.
    void SetTolerance(double tolerance) { m_dTolerance = tolerance; }
    // Called by OnLengthUnit after the coordinates are rescaled by
    // `factor`, before the views hear of it: values with the dimension of
    // a length (the stress family's displacements) are rescaled here.
    virtual void ScaleLengthValues(double /*factor*/) {}

  private:
    void ResetContents();
    void ReportOpenError(const std::string& text, unsigned style);
    void ComputeBlockBounds(PostBlock& block);
    // BuildBoundaryRing without recovering owed tensors: for the layer's
    // own steps, which run before the tensors can be owed or recover them.
    void BuildRingOnly(PostBlock& block);
    void SetItemTimes(double t);
    [[noreturn]] void Refuse(const std::string& detail) const;

    CProblemDoc* m_pProblem = nullptr;
    // The topology a solve checked and decoded the meshes of, taken by
    // LoadModelGeometry for exactly the model file's bytes, until
    // LoadBlockMeshes has taken its meshes (null otherwise).
    std::shared_ptr<const ModelSpace::ModelTopology> m_pTakenTopology;
    ProblemSummary m_Summary;
    std::unique_ptr<CResult> m_pResult;
    bool m_bHasCircuit = false;
    std::vector<std::pair<float, float>> m_CircuitValues;
    std::int32_t m_nCircuitOffset = 0;
    std::unique_ptr<CShowCircuitDoc> m_pCircuitResult;
    double m_dLayerTime = 0.0;
    int m_nLengthUnit = 0;
    int m_nCoordinates = 0;  // 0 Cartesian, 1 polar
    double m_dUnitsPerMetre = 1.0;
    double m_dTolerance = 0.0;
    int m_nFieldKind = 0;
    bool m_bAxisMagnetic = false;
    PostBlock* m_pCurrentBlock = nullptr;
    PostBlock* m_pOuterRegion = nullptr;
    std::unique_ptr<IntrinsicQuantityList> m_pLocalQuantities;
    std::unique_ptr<IntrinsicQuantityList> m_pIntegralQuantities;
    std::string m_strModelPath;
    std::string m_strOpenError;
    std::exception_ptr m_LastOpenException;
    // Owner block index of each block as read (for the chains).
    std::vector<std::int32_t> m_Owner;
    // Document-wide minimum and maximum of the 19 local values (through
    // RangeMinimum and RangeMaximum).
    LocalValues m_Minimum;
    LocalValues m_Maximum;
    // The installed ranges step has not yet run for the current layer.
    bool m_bRangesPending = false;
    // The installed derivatives step has not yet run for the current layer.
    bool m_bDerivativesPending = false;
    // Live TensorsUnread scopes.
    mutable int m_nTensorsUnread = 0;
    // OweRangeRead's readers, in the order they began to owe.
    mutable std::vector<std::pair<const CView*, std::function<void()>>> m_owedRangeReads;
    mutable std::vector<std::array<float, 2>> m_potentialRanges;
};

// The six templates of the results document's windows, by slot.
enum class ShowTemplate { Field, XYPlot, Table, TimePlot, TimeTable, Circuit };
inline constexpr unsigned kShowTemplateIds[6] = {143, 138, 139, 140, 142, 146};

// Creates the six multi-document templates (ids 143 field, 138 XY plot, 139
// table, 140 time plot, 142 time table, 146 circuit), each making a
// ShowDoc, adds them to the manager in that order and keeps each in its
// slot. Frames and views come with the windowing layer: until then the
// templates open their documents headless.
void RegisterShowTemplates(CDocManager& manager);
// The template of a slot; null before RegisterShowTemplates.
CDocTemplate* GetShowTemplate(ShowTemplate which);
// Empties the slots (before the manager that owns the templates goes).
void ForgetShowTemplates();

// Opens (or finds) the results document of a problem: a document already
// open for it is returned. Otherwise the field template (when registered)
// opens the problem's own path with the problem as the application's
// current problem, or, without templates, a new document opens with
// OpenFor; the document is remembered in the problem (m_pResultDoc). Null
// when the open fails (the message has been reported). A new document
// belongs to the framework: its OnCloseDocument deletes it, and the problem
// closes it when it closes. With `visible` false its window is made out of
// sight (a client's results in the user's program: the window's objects
// serve the client, the user sees nothing of them).
ShowDoc* OpenResultWindow(CProblemDoc& problem, bool visible = true);

}  // namespace ShowSpace
