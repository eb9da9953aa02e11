#pragma once
// The post-solve stage: turns the core solver's results file (solver layout,
// nodal values as doubles) into the final results file that the
// post-processors read (values as floats, a fitted field vector at every
// node, one per side at material interfaces and per sector at vertices where
// several regions meet, the layer times gathered behind the header).
//
// Files of a run: the solver's file is taken as the input (in a solve chain
// the file the solver handed on, on its own the file under the results
// name moved to the first free numbered name: TakeStageInput); the final
// file is written as a new file beside the results file and renamed over
// it when complete. The destructor always deletes the input the run took,
// and after a failure the new output, so a failed stage leaves the results
// file as it was (in a chain, the results of the solve before).
//
// Failures: file and archive exceptions (a short file: CFileException 14
// with the path; a header, count or index that does not fit:
// CArchiveException 5), a label the data documents do not hold (message
// 3011, 3012 or 3013 with its name) and the stop request. Each is recorded
// in the problem's solve result; it is shown in a message box only when the
// solve runs interactively. A solve for automation or unattended (batch,
// command line) never waits on a box: the text goes to the progress
// window's status instead. A stop confirmed by the user fails without a
// message.
//
// The frame PostSolveStage holds the run sequence and the file handling
// shared by all post-solve stages; ScalarPostSolveStage is the stage of the
// scalar kinds 0, 1, 2, 3, 5 and 7. The fit and the corrections are in
// solver/field_fit.h (definitions of their members in field_fit.cpp).
//
// Boundary corrections of the post-solve stage (`ScalarPostSolveStage::PrescribesPotential`): the
// flux through an edge that fixes the potential (prescribed value, constant or varying, the axis,
// a floating conductor) is a result of the solve, so neither an edge node nor a boundary vertex
// beside such an edge has its normal (magnetic: tangential) component reset to the source term;
// only the component the fixed potential determines is zeroed. Every node, the vertex nodes the
// mesher puts on those edges included, keeps its fitted field. The fit is first order on
// unstructured meshes (fitting the exact potential gives the same error), so a one-sided fit at a
// curved conductor errs by about h times the field's curvature.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/chunk_arena.h"
#include "base/material_curve.h"
#include "platform/temporary_file.h"
#include "problem/stage_services.h"
#include "solver/field_fit.h"
#include "solver/solver_records.h"

class CFile;
class CProblemDoc;
class SolveDialog;

namespace ModelSpace {
class AreaMeshReader;
}  // namespace ModelSpace

namespace SolverSpace {

// ---------------------------------------------------------------------------
// Label data records of the stage.

// Material of an area label.
struct AreaMaterial {
    uint16_t flags = 0;
    float tensor[2] = {0.0f, 0.0f};         // x and y components
    MaterialCurve curve;                    // a nonlinear material (flag kNonlinear)
    float coerciveForce[2] = {0.0f, 0.0f};  // magnetics
    float conductivity = 0.0f;              // magnetics

    static constexpr uint16_t kPresent = 0x01;
    static constexpr uint16_t kCoercive = 0x04;
    static constexpr uint16_t kNonlinear = 0x10;
    static constexpr uint16_t kPolar = 0x20;
};

// Conditions of an edge label: the items as the solver decodes them, and
// the stage's own condition bits.
struct EdgeCondition {
    uint16_t flags = 0;
    EdgeData items;

    static constexpr uint16_t kPrescribed = 0x01;     // a prescribed value
    static constexpr uint16_t kSurfaceSource = 0x02;  // a surface source
    static constexpr uint16_t kHeatExchange = 0x04;   // convection or radiation with a coefficient
    static constexpr uint16_t kConstant = 0x08;       // a floating edge
    static constexpr uint16_t kNoCorrection = 0x10;   // a periodic edge
};

// Prescribed value and point source of a vertex label.
struct VertexSource {
    uint16_t flags = 0;  // 1 prescribed value, 2 point source
    VertexData items;

    static constexpr uint16_t kPrescribed = 0x01;
    static constexpr uint16_t kPointSource = 0x02;
};

// Takes an area label's material from its scalar view (DecodeScalarBlock,
// data/scalar_labels.h: the tensor, or the material curve, the polar axes,
// the coercive force and the conductivity; current flow's conductivities).
// A damaged body throws CArchiveException naming the label.
void ReadAreaMaterialBody(AreaMaterial& material, const DataEditor::Item& label, int problemKind);
// Takes an edge label's conditions as the solver does (ReadEdgeView), without
// the solver's refusals, and turns them into the stage's bits.
void ReadEdgeConditionBody(EdgeCondition& condition, const DataEditor::Item& label,
                           int problemKind);

// ---------------------------------------------------------------------------
// The stage mesh.

// The per-edge and per-area arrays come from the chunk arena: the stage runs
// right after the solver has given its arena memory back, so these arrays
// reuse pages the process already has instead of faulting in fresh ones.
template <class T>
using ArenaVector = std::vector<T, ChunkArena::Allocator<T>>;

struct PostEdge;
struct PostArea;
struct PostNode;

// One end of a model edge, seen from the vertex node it leaves.
struct PostTip {
    uint8_t index = 0;            // 0: the edge's start, 1: its end
    PostEdge* edge = nullptr;     // its edge
    PostNode* node = nullptr;     // the vertex node it leaves
    PostTip* next = nullptr;      // next tip around that node (clockwise)
    PostArea* area = nullptr;     // the area on its side (left of its direction), or null
    PostTip* areaNext = nullptr;  // next tip of that area's boundary loop
    GradientSums sums;            // its node's sums inside its area
    FieldVector field;            // the vector of its sector

    PostTip* Twin();
    const PostTip* Twin() const;
};

// A vertex node.
struct PostNode {
    float x = 0.0f;
    float y = 0.0f;
    double value = 0.0;
    double second = 0.0;  // transient magnetics: the time derivative
    PostTip* ring = nullptr;
    VertexSource* source = nullptr;
    uint16_t label = 0xFFFF;
    uint16_t flags = 0;

    static constexpr uint16_t kActive = 0x01;
    static constexpr uint16_t kSeveralSectors = 0x02;
    static constexpr uint16_t kInterface = 0x04;
    static constexpr uint16_t kOuterBoundary = 0x08;
};

// An inner mesh node of an edge (and the two end records).
struct PostEdgeNode {
    float x = 0.0f;
    float y = 0.0f;
    double value = 0.0;
    double second = 0.0;
    FieldVector field[2];  // side 0, side 1
    GradientSums sums;     // running sums (edges that are not true interfaces)
};

struct PostEdge {
    uint16_t flags = 0;
    float centreX = 0.0f;
    float centreY = 0.0f;
    EdgeCondition* condition = nullptr;
    uint16_t label = 0xFFFF;
    uint16_t innerCount = 0;
    // innerCount + 2 records once read: [0] the start node, [innerCount + 1]
    // the end node, the inner nodes between.
    ArenaVector<PostEdgeNode> nodes;
    PostTip tip[2];

    PostEdgeNode& Inner(int i) { return nodes[static_cast<std::size_t>(i) + 1]; }
    const PostEdgeNode& Inner(int i) const { return nodes[static_cast<std::size_t>(i) + 1]; }
    PostNode* StartNode() const { return tip[0].node; }
    PostNode* EndNode() const { return tip[1].node; }

    static constexpr uint16_t kActive = 0x01;
    static constexpr uint16_t kTwoSided = 0x02;
    static constexpr uint16_t kTrueInterface = 0x04;
    static constexpr uint16_t kStraight = 0x08;
    // The label's condition bits, shifted left by four.
    static constexpr uint16_t kPrescribed = EdgeCondition::kPrescribed << 4;
    static constexpr uint16_t kSurfaceSource = EdgeCondition::kSurfaceSource << 4;
    static constexpr uint16_t kHeatExchange = EdgeCondition::kHeatExchange << 4;
    static constexpr uint16_t kConstant = EdgeCondition::kConstant << 4;
    static constexpr uint16_t kNoCorrection = EdgeCondition::kNoCorrection << 4;
    static constexpr uint16_t kConditionBits = 0x1F0;
};

// An interior mesh node of an area.
struct PostInteriorNode {
    float x = 0.0f;
    float y = 0.0f;
    double value = 0.0;
    double second = 0.0;
    FieldVector field;
    int16_t firstLink = -1;  // half-link of its ring, -1 none
};

struct PostArea {
    uint16_t flags = 0;
    AreaMaterial* material = nullptr;
    uint16_t label = 0xFFFF;
    PostTip* firstTip = nullptr;
    bool meshed = false;
    uint16_t boundaryCount = 0;
    uint16_t interiorCount = 0;
    uint16_t linkCount = 0;
    ArenaVector<PostInteriorNode> interior;
    // Neighbours inside the area, read once from the link rings: local node
    // k (boundary nodes 0 .. boundaryCount - 1 in loop order, then the
    // interior nodes) has neighbours neighbours[start[k] .. start[k + 1]).
    ArenaVector<int32_t> start;
    ArenaVector<int32_t> neighbours;
    double conductorValue = 0.0;

    static constexpr uint16_t kActive = 0x01;
    static constexpr uint16_t kCoercive = 0x02;
};

// One boundary node of the area being fitted, gathered in loop order.
struct BoundarySlot {
    float x = 0.0f;
    float y = 0.0f;
    double value = 0.0;
    PostTip* tip = nullptr;        // a vertex node: the loop's tip leaving it
    PostEdgeNode* node = nullptr;  // an edge node: the record
    PostEdge* edge = nullptr;      // and its edge
    uint8_t side = 0;              // the area's side of that edge
};

// One entry of the label table.
struct PostLabel {
    uint16_t kinds = 0;  // 1 area, 2 edge, 4 vertex (as the model file)
    uint16_t area = 0xFFFF;
    uint16_t edge = 0xFFFF;
    uint16_t vertex = 0xFFFF;
    char name[17] = {};
};

// The sums one area adds to an inner node of an edge it shares.
struct SharedEdgeSum {
    PostEdgeNode* node = nullptr;
    GradientSums sums;
};

// What one thread needs to fit an area: the area's boundary nodes in loop
// order, the positions and values of its local nodes (boundary, then
// interior) and a decoder of mesh records, whose arrays are reused from
// area to area.
struct AreaScratch {
    AreaScratch();
    ~AreaScratch();
    AreaScratch(const AreaScratch&) = delete;
    AreaScratch& operator=(const AreaScratch&) = delete;

    std::vector<BoundarySlot> boundary;
    std::vector<FloatPoint> points;
    std::vector<double> values;
    std::unique_ptr<ModelSpace::AreaMeshReader> mesh;
};

// ---------------------------------------------------------------------------
// Buffered field access to the stage's files (the layers are read and
// written value by value; the buffers keep that to a few system calls).

class StageReader {
  public:
    void Attach(CFile* file);
    // Exactly `count` bytes, or CFileException 14 with the file's path.
    void Read(void* buffer, std::size_t count);
    double ReadF64();
    float ReadF32();
    int32_t ReadI32();
    void Skip(std::uint64_t count);
    // The file position of the next byte to read.
    std::uint64_t Position() const;
    // Drops the buffer (after the file has been moved directly).
    void Reset();

  private:
    CFile* m_file = nullptr;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
};

class StageWriter {
  public:
    void Attach(CFile* file);
    void Write(const void* data, std::size_t count);
    void WriteF32(float value);
    void WriteI32(int32_t value);
    // Writes what is buffered.
    void Flush();
    // The file position after everything written so far.
    std::uint64_t Position() const;

  private:
    CFile* m_file = nullptr;
    // Filled up to m_used and written when the next value does not fit: the
    // results are written a value at a time, millions of them at 1M nodes.
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_used = 0;
};

// ---------------------------------------------------------------------------
// The frame.

class PostSolveStage : public Stage {
  public:
    // Messages of the stage.
    static constexpr unsigned kMsgStatus = 3064;    // status while the stage runs
    static constexpr unsigned kMsgProgress = 3065;  // "%d%c": percent and '%'

    PostSolveStage(CProblemDoc& problem, SolveDialog* progress);
    // Closes both files; deletes the input the run took and, after a
    // failure, the new output.
    virtual ~PostSolveStage();
    PostSolveStage(const PostSolveStage&) = delete;
    PostSolveStage& operator=(const PostSolveStage&) = delete;

    // The whole run: 0 success, -1 failure (recorded in the solve result).
    int Run();

    // True when the run failed.
    bool Failed() const { return m_nFailed != 0; }

  protected:
    // The steps of a run, in call order.
    virtual void ReadMesh(CFile& modelFile) = 0;
    virtual void LoadLabelData() = 0;
    virtual void ResolveLabels() = 0;
    virtual void DropInactiveEdgeData() = 0;
    virtual void ReadLayer(StageReader& input, StageReader& model, StageWriter& output) = 0;
    virtual void WriteLayer(StageWriter& output) = 0;
    // Frees the label table (after the data are bound).
    virtual void FreeLabelTable() {}

    // Records a failure text and shows it unless the solve is quiet.
    void ReportText(const std::string& text, unsigned style);
    // True when the solve may not ask anybody (automation or unattended).
    bool IsQuiet() const;
    // The progress of an area or layer: bar and status text 3065.
    void ShowProgress(std::int64_t done, std::int64_t total);
    // The same when the bar's or the text's percentage differs from what
    // this call showed last: a stage of many thousand small areas shows
    // each percentage once instead of once an area.
    void ShowChangedProgress(std::int64_t done, std::int64_t total);

    // Counts of the model file and of the labels carrying data.
    int32_t m_nNodes = 0;
    int32_t m_nEdges = 0;
    int32_t m_nAreas = 0;
    int32_t m_nLabels = 0;
    int32_t m_nAreaLabels = 0;
    int32_t m_nEdgeLabels = 0;
    int32_t m_nVertexLabels = 0;

    int m_nFailed = 0;  // -1 once the run failed
    int m_nShownBar = -1;
    int m_nShownText = -1;
    std::unique_ptr<CFile> m_pInput;
    std::unique_ptr<ReplacingFile> m_pOutput;
    // The input as messages name it (the results file for a file handed
    // on, which has no name), and the numbered file this run removes when
    // done (empty for a file handed on).
    std::string m_strInputPath;
    std::string m_strNumberedInput;
    std::string m_strOutputPath;
    std::string m_strModelPath;
    bool m_bFirstLayer = true;
    bool m_bHasCircuit = false;
    bool m_bMultiLayer = false;
    double m_dTime = 0.0;
};

// ---------------------------------------------------------------------------
// The stage of the scalar kinds.

class ScalarPostSolveStage : public PostSolveStage {
  public:
    ScalarPostSolveStage(CProblemDoc& problem, SolveDialog* progress);
    ~ScalarPostSolveStage() override;

    // Read-only views for checks.
    const ArenaVector<PostNode>& Nodes() const { return m_nodes; }
    const ArenaVector<PostEdge>& Edges() const { return m_edges; }
    const ArenaVector<PostArea>& Areas() const { return m_areas; }

    // Whether two areas' materials count as one material for the edge
    // between them (sets or clears the edge's true-interface bit).
    void SameMaterial(PostEdge& edge) const;
    // The scalar of a nonlinear material at a node: the curve's ratio at the
    // field vector (magnetic kinds) or its value at the node value.
    double MaterialScalar(const AreaMaterial& material, double nodeValue,
                          const FieldVector& field) const;
    FieldVector SolveGradient(const GradientSums& sums, float nodeY, double nodeValue) const;

  protected:
    void ReadMesh(CFile& modelFile) override;
    void LoadLabelData() override;
    void ResolveLabels() override;
    void DropInactiveEdgeData() override;
    void ReadLayer(StageReader& input, StageReader& model, StageWriter& output) override;
    void WriteLayer(StageWriter& output) override;
    void FreeLabelTable() override;

    // The fit (field_fit.cpp).
    // Fits an area whose boundary is gathered in scratch.boundary and whose
    // interior values are read: the sums of its vertex tips, the fields of
    // its interior nodes and of its side of true interfaces. The sums of the
    // other edge nodes are added to the nodes, or, given `shared`, listed
    // there for AddSharedSums: the areas on both sides of such an edge add
    // to its nodes, and the plain loop adds them in area order. Writes
    // nothing another area's fit reads or writes, but for those sums.
    void RecoverAreaFields(PostArea& area, AreaScratch& scratch,
                           std::vector<SharedEdgeSum>* shared) const;
    static void AddSharedSums(const std::vector<SharedEdgeSum>& shared);
    // The fields at the vertex nodes and at the inner nodes of edges that
    // are not true interfaces; a large stage (m_largeStage) in fixed chunks
    // on the threads, each node written by one chunk alone.
    void RecoverNodeFields();
    void CorrectEdgeNodes(PostEdge& edge);
    void CorrectVertexNode(PostNode& node);

  private:
    // Decodes an active area's mesh records (`size` bytes of the model
    // file), checked by `mesh`, and builds the area's interior nodes and
    // neighbour lists (first layer). A damaged record throws
    // CArchiveException naming the file and the area.
    void BuildAreaMesh(PostArea& area, ModelSpace::AreaMeshReader& mesh, const std::uint8_t* bytes,
                       std::size_t size, std::size_t areaIndex) const;
    // The bytes an active area's values take in the solver's file.
    std::size_t AreaValueBytes(const PostArea& area) const;
    // Takes an area's values (AreaValueBytes of them, as the solver wrote
    // them) into its conductor value and its interior nodes.
    void TakeAreaValues(PostArea& area, const std::uint8_t* bytes) const;
    // The areas of a layer one at a time in file order, on the calling
    // thread (a small stage).
    void FitAreasInOrder(StageReader& input, StageReader& model);
    // The areas of a layer in batches (a large stage): each batch's mesh
    // records and values read in file order, its areas fitted at once on
    // the threads, and the sums they add to shared edge nodes added
    // afterwards in area order. The numbers are the plain loop's, and a
    // failure is the one the plain loop meets first.
    void FitAreasInBatches(StageReader& input, StageReader& model);
    // Gathers an area's boundary nodes in loop order into `slots`.
    void GatherBoundary(const PostArea& area, std::vector<BoundarySlot>& slots) const;
    // A node's value as the stage keeps it: magnetic axisymmetric kinds
    // store r times the potential (0 on the axis).
    double PerRadius(double value, float y) const {
        if (!m_bAxisMagnetic) return value;
        return y == 0.0f ? 0.0 : value / y;
    }
    // And as the final file stores it.
    double StoredValue(double value, float y) const { return m_bAxisMagnetic ? value * y : value; }
    // The corrections of a layer's vertex nodes and edges, in node and edge
    // order (each changes only the fields of its own node or edge).
    void CorrectLayer();
    // The records of vertex nodes, edges and areas [begin, end) of a layer,
    // through `output`'s WriteF32 (the stage's writer, or a chunk's bytes).
    template <class Out>
    void WriteNodes(Out& output, std::size_t begin, std::size_t end) const;
    template <class Out>
    void WriteEdges(Out& output, std::size_t begin, std::size_t end) const;
    template <class Out>
    void WriteAreas(Out& output, std::size_t begin, std::size_t end) const;
    // Whether an active area with a conductivity lies beside the edge.
    bool ConductingBeside(const PostEdge& edge) const;
    bool HasSecondValue(const PostArea& area) const;
    // The material tensor of an area at a node (turned for polar axes,
    // nonlinear scalar).
    MaterialTensor TensorAt(const PostArea* area, float x, float y, double value,
                            const FieldVector& field) const;
    // The coercive term Hc x n of an area at a node (0 without a magnet or
    // for non-magnetic kinds).
    double CoerciveTerm(const PostArea* area, float x, float y, const FieldVector& n) const;
    // The surface source minus the heat exchange of an edge's condition at a
    // node of value `value`.
    double SourceTerm(const PostEdge& edge, float x, float y, double value) const;
    // The heat-exchange flux of an edge's condition at a node.
    double HeatExchangeFlux(const PostEdge& edge, float x, float y, double value) const;
    // Whether the edge prescribes a constant potential (an edge on the axis,
    // a constant prescribed value, or the constant-potential condition).
    bool HasConstantPotential(const PostEdge& edge) const;
    // Whether the edge fixes the potential at all (a prescribed value,
    // constant or varying, the axis, or the constant-potential condition):
    // the flux through such an edge is a result of the solve, not a datum.
    bool PrescribesPotential(const PostEdge& edge) const;
    // The direction in which a tip's edge leaves its node.
    FloatPoint EdgeDirectionAtTip(const PostTip& tip) const;
    // The unit normal of an edge at a point, from side 0 to side 1.
    FieldVector EdgeNormal(const PostEdge& edge, float x, float y) const;
    bool IsActiveArea(const PostArea* area) const {
        return area != nullptr && (area->flags & PostArea::kActive) != 0;
    }

    int m_nKind = 0;
    FitClass m_fit;
    bool m_bAxisMagnetic = false;

    ArenaVector<PostNode> m_nodes;
    ArenaVector<PostEdge> m_edges;
    ArenaVector<PostArea> m_areas;
    // Decided by the active areas' interior nodes alone (LargeSolve), never
    // by the thread count: a large stage reads and fits its areas in
    // batches and its node fields in chunks, on as many threads as there
    // are, one included.
    bool m_largeStage = false;
    // One per thread slot (the calling thread's is the first).
    std::vector<std::unique_ptr<AreaScratch>> m_areaScratch;
    // A large stage's layer record, laid out a group of chunks at a time on
    // the threads (the buffers of one group, used again by the next).
    std::vector<ArenaVector<std::uint8_t>> m_recordChunks;
    std::vector<PostLabel> m_labelTable;
    std::vector<AreaMaterial> m_areaData;
    std::vector<EdgeCondition> m_edgeData;
    std::vector<VertexSource> m_vertexData;
    std::uint64_t m_meshStart = 0;
};

// The interior nodes of the areas whose mesh records and values one batch
// of a large stage reads before fitting them on the threads: enough areas
// for every thread, a few hundred kilobytes of records, which stay in the
// caches from their reading to their fit (batches of megabytes made the
// stage slower on one thread and on eight alike). Settable for tests, which
// reach several batches with small problems (not positive: the default);
// a setting below the record's chunk size of 2048 nodes sets that too.
inline constexpr std::int64_t kPostBatchNodes = std::int64_t{1} << 14;
void SetPostBatchNodes(std::int64_t nodes);

// The stage's entry: builds the stage, runs it, destroys it (also when the
// run throws) and answers 0 on success, -1 on failure.
int RunScalarPostSolveStage(CProblemDoc& problem, SolveDialog* progress);

// Installs the scalar post-solve stage in the problem's stage table. The
// stress and AC post-solve stages are installed with their solvers
// (InstallStressSolver, InstallHarmonicSolver).
void InstallPostSolveStage();

}  // namespace SolverSpace
