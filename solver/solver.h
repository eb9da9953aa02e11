#pragma once
// The scalar-potential solver object of both families (SolverSetup::nonlinear
// chooses): one per solve, built on the stack of its entry, run once and
// destroyed.
//
// It holds the records read from the model file (vertices, edges, blocks),
// the label data decoded from the data documents, the conductor records, the
// pools of the vertex system and the files of the solve. Every operation of
// the solve is a member; each group is defined in the source file of its
// concern (solver_input.cpp: the model and label input; coupling_pools.cpp:
// the coupling rings and the boundary copies; the assembly, elimination and
// iteration files: theirs).
//
// Failures leave an operation as exceptions that the run catches and
// reports: SolverMessageError (a resource message id; id 0 is the silent
// cancel), SolverTextError (a formatted text), and the framework's file and
// archive exceptions.
//
// Time loop (both families): the first automatic step is taken from the explicit estimate whatever
// the start time, and the vertex values, edge values and item times are then brought to the end of
// that step; an automatic step that is 0, negative or not a number fails with message 3094 instead
// of repeating a time. A transient problem whose output interval is 0 has a controller that never
// advances: it is solved once, as a steady problem at its start time (no time terms, capacities
// and conductivities excite nothing), and its results file holds one layer without a time, which
// every reader of results takes as a steady file.
//
// Nonlinear coupling (`outer_iteration.cpp`, `circuit_iteration.cpp`): every value an inner solve
// does not find is known in mode -1 (previous values, prescribed values, and in the nonlinear
// family, whose inner solution is a correction of `value`, the values of the pass: the known
// induced part is previousValue - value there), and the responses sum the solved nodes only
// (prescribed vertices and inner nodes of prescribed edges are left out in both families, so the
// outer operator is linear in the source currents also when a conductor touches a non-zero
// prescribed edge); the outer iteration ends with `AcceptCorrection` (also at its early exit) and
// returns its sum; the circuit variant collects the responses from the correction before accepting
// it, which with the known part of the pass gives the step's whole induced current. Tests:
// `tests/solver/nonlinear_coupling_test.cpp`, `tests/solver/nonlinear_periodic_test.cpp`.
//
// `circuit_iteration.cpp`: `Solver::CreateCircuit` (a problem that names a circuit is solved with
// it or fails: unreadable file 3980), `InstallCircuit`, `BindCircuitConductors` (3030 for a
// conducting label without block element, 3984 for a block element no conducting label takes),
// `PrepareCircuitStep`, `AssembleCircuit`, `SolveWithCircuit` (the coupled three-term conjugate
// gradients, bounded by `Solver::circuitLimits`: 3985), `SetCircuitConductorSources`,
// `CollectCircuitResponses`. The induced current that the previous field state carries is found at
// every step from the previous values, so an imported initial state counts.
//
// `solver_frame.cpp`: the run of the linear family (`Solver::Run`: results and import files and
// model file through `solver_startup.h`, input, the time loop with the precision tables'
// tolerances, the header rewrite, the failure handling; a failed run deletes its results file),
// `Solver::AssemblePass` (one pass in the fixed order: imported data, edge meshes, block by block
// boundary copies, mesh, assembly, fixed couplings, split and interior elimination, the diagonal
// swap with the edge terms, the chains, the vertex terms, equipotential joining, the skeleton
// factorization; initial layers of transient solves), `CheckCancel` (quiet solves never ask),
// `MergeEquipotentials`, the adaptive step (`EstimateStep`, `AdvanceTime`, `AcceptStep`, rejected
// steps bounded), `StoreTimeLayer` (one buffered write per megabyte) and `ReadImportedData`. Step
// 8 rebuilds the periodic pairs, step 12 prepares their join points, step 16 factorizes the vertex
// system with their join chains.
//
// `outer_iteration.cpp`: `Solver::SolveWithConstraints` (without active conductors one inner solve
// on the assembled right side; with conductors of prescribed current or series loops the
// three-term conjugate gradients on their source currents), `SetConductorSources`,
// `ComputeConductorResponses` (a steady solve induces no current).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/chunk_arena.h"
#include "platform/resources.h"
#include "platform/temporary_file.h"
#include "problem/time_stepper.h"
#include "solver/coupled_circuit.h"
#include "solver/elimination_order.h"
#include "solver/periodic.h"
#include "solver/solver_records.h"
#include "solver/sparse_elimination.h"

class CDataDoc;
class CFile;
class CProblemDoc;
class SolveDialog;

namespace SolverSpace {

// ---------------------------------------------------------------------------
// Failures.

// A failure reported by its resource message id. Id 0 is the silent cancel:
// nothing is recorded or shown.
struct SolverMessageError {
    int id = 0;
};

// A failure reported by its text (at most 511 bytes).
class SolverTextError : public std::runtime_error {
  public:
    explicit SolverTextError(const std::string& text) : std::runtime_error(text) {}
};

// Formats the string of resource id `formatId` (or the text `format`) with
// printf-style arguments, cuts the result to 511 bytes at a character
// boundary and throws it as a SolverTextError.
[[noreturn]] void ThrowFormattedMessage(unsigned formatId,
                                        std::initializer_list<FormatArg> args = {});
[[noreturn]] void ThrowFormattedMessage(const std::string& format,
                                        std::initializer_list<FormatArg> args = {});
// Throws SolverMessageError{id}.
[[noreturn]] void ThrowMessageId(int id);

// ---------------------------------------------------------------------------
// What the solver takes from the problem document. The frame fills it from
// the problem (SolverSetup::FromProblem); tests fill it directly.

struct SolverSetup {
    int kind = 0;               // 0 electrostatics, 1 magnetostatics, 2 heat, 3 transient heat,
                                // 5 current flow, 7 transient magnetics
    int coordinateClass = 0;    // 0 plane, 1 axisymmetric
    int precision = 1;          // 0, 1 or 2
    float depth = 1.0f;         // the problem's depth (plane problems)
    double outputInterval = 0;  // the time-step controller's output interval; 0 when steady
    bool nonlinear = false;
    CDataDoc* dataDocs[2] = {nullptr, nullptr};  // data documents 1 and 2 (either may be null)
    std::string modelPath;                       // for messages about the model file

    bool IsAxisymmetric() const { return coordinateClass == 1; }
    bool IsMagnetic() const { return kind == 1 || kind == 6 || kind == 7; }
    bool IsMagneticAxisymmetric() const { return IsMagnetic() && IsAxisymmetric(); }
    bool IsTransient() const { return kind == 3 || kind == 7; }
    // 1 in axisymmetric problems, else the depth.
    float DepthFactor() const { return IsAxisymmetric() ? 1.0f : depth; }

    // Kind, class, precision, depth, nonlinear flag, data documents and the
    // model file's path of a problem; the output interval of its output
    // time record when the problem is transient, else 0.
    static SolverSetup FromProblem(const CProblemDoc& problem);
};

// Precision tables, indexed by the precision level (0, 1, 2).
// Linear family: inner tolerance at entry p, outer tolerance at entry p + 3.
inline constexpr double kLinearTolerances[6] = {1e-10, 1e-17, 1e-30, 1e-5, 1e-10, 1e-15};
// Nonlinear family: the target of the nonlinear passes.
inline constexpr double kNonlinearTargets[3] = {1e-7, 1e-12, 1e-17};

// Bits of Solver::linkFlags.
namespace LinkFlags {
inline constexpr int32_t kImportedHeat = 0x08;  // generated heat imported (link tag 30)
inline constexpr int32_t kInitialValue = 0x10;  // initial value imported (tag 20 or 25)
inline constexpr int32_t kHeatFromTransient =
    0x20;  // that heat comes from a transient magnetic problem
}  // namespace LinkFlags

// Gives boundary copies taken from the chunk arena back to it (they have no
// destructors to run).
struct ArenaCopiesFree {
    std::size_t bytes = 0;
    void operator()(SolverEdgeNode* items) const noexcept { ChunkArena::Free(items, bytes); }
};

class Solver {
  public:
    // The frame's construction from the problem (counts 0, empty arrays,
    // empty rings, status 0, firstPass 1, link flags from the problem's
    // links).
    Solver(CProblemDoc* problem, SolveDialog* progress);
    // A solver without problem or progress window: the records and input
    // operations only (batch tools and tests).
    explicit Solver(const SolverSetup& setup);
    ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // --- Frame ---
    int32_t Run();
    void CheckCancel();
    double AssemblePass(CFile& modelFile);
    double EstimateStep();
    // The next time step: EstimateStep, or, while the steps follow a source
    // (stepsFollowSource), the step to the source's next stored time
    // (TimeStepper::StepToNextTime; any positive step once the controller is
    // finished, which the loop then never takes).
    double ProposeStep();
    // Reads the layer times of the transient magnetic problem whose heat
    // this problem imports (the last link of tag 30 from kind 7) into
    // sourceTimes and makes the automatic steps follow them.
    void FollowSourceTimes();
    void AdvanceTime(double step);
    void AcceptStep(bool accepted);
    void MergeEquipotentials(SolverVertex& vertex);

    // --- Nonlinear family (nonlinear_passes.cpp) ---
    // The nonlinear passes of one time step: assembly and correction solves
    // from the mesh section at `meshStart` until the change falls below
    // `target`; fails with message 3068 (no decrease in five passes) or 3092
    // (pass limit).
    void RunNonlinearPasses(CFile& modelFile, int64_t meshStart, double target);
    // One correction solve on the assembled residual, added to the values;
    // answers the sum of squared corrections.
    double SolveCorrection(double innerTolerance);
    // Passes of the last step, and of the whole solve.
    int32_t nonlinearPasses = 0;
    int64_t totalNonlinearPasses = 0;

    // --- Results file ---
    void StoreTimeLayer();
    void ReadImportedData();

    // --- Input: model topology and label data (solver_input.cpp) ---
    // Reads header, edges, vertices, areas and labels of the model file and
    // builds the records; leaves the file at the start of the mesh section.
    // Every count, index and tip reference is checked before use; every
    // ring and boundary loop is walked with a bound: a bad file fails with
    // CArchiveException(badIndex) naming the record, a short one with file
    // exception 14.
    void ReadMesh(CFile& modelFile);
    // Finds every label in the data documents and decodes it into the label
    // data arrays. A damaged item list fails with CArchiveException.
    void LoadLabelData();
    // Binds blocks, edges and vertices to their label data, derives the
    // flags, fixes vertices and builds the conductor records.
    void BindLabelData();
    // Clears conditions on inactive entities and rejects unsolvable models.
    void CheckModel();
    // Rejects a problem without any excitation (message 3041).
    void CheckSources();
    // Sets the values of the fixed vertices at the current time.
    void UpdateVertexSources();
    // Sets the values of an edge's inner nodes (prescribed edges).
    void UpdateEdgeValues(SolverEdge& edge);
    // Gives every time-dependent label data item the time.
    void SetTime(double time);
    // Sets the value of an unknown as the family keeps it: `work` (linear),
    // `value` and `work` (nonlinear).
    void SetValue(SolverUnknown& node, double v) const {
        node.work = v;
        if (setup.nonlinear) node.value = v;
    }

    // --- Coupled circuit (circuit_iteration.cpp) ---
    // Without a problem, or for a problem without a circuit: no circuit.
    // Otherwise the problem's circuit, or a failure (kMsgCircuitUnreadable
    // and the build's messages): a solve never runs without the circuit its
    // problem names.
    void CreateCircuit();
    // The circuit of an in-memory netlist (CreateCircuit's second half).
    void InstallCircuit(const std::vector<CircuitElementRecord>& netlist);
    // Binds every active conductor to the block element of its label (3030
    // when there is none); a block element that no conducting label takes
    // is refused (kMsgCircuitBlockUnbound).
    void BindCircuitConductors();
    void PrepareCircuitStep(double t);
    void AssembleCircuit();
    double SolveWithCircuit(double outerTolerance, double innerTolerance);
    void SetCircuitConductorSources(int mode);
    void CollectCircuitResponses();

    // --- Boundary copies and equipotentials (coupling_pools.cpp) ---
    void GatherSlaveWork();
    void ScatterMasterWork();
    void GatherSlaveProducts();

    // --- Element and boundary assembly ---
    void ReadEdgeMesh(CFile& modelFile);
    void ReadBlockMesh(SolverBlock& block, CFile& modelFile);
    // ReadBlockMesh in two steps, so that the blocks of a large solve are
    // read in file order and linked on the worker threads: the bytes of the
    // block's mesh records (BlockMeshBytes of them, read by the caller),
    // then their decoding and the linking of the block's coupling items and
    // interior nodes, which touches nothing but the block's own records and
    // this thread's scratch. Imported values are ReadBlockMesh's alone.
    static std::size_t BlockMeshBytes(const SolverBlock& block);
    void LinkBlockMesh(SolverBlock& block, const std::uint8_t* bytes, const std::string& file);
    void AssembleBlock(SolverBlock& block);
    // Whether AssembleBlock(block) touches nothing but the block's own
    // records and copies, so that blocks may be assembled at once on several
    // threads: not when the block grows or reads its conductor's section
    // (shared by the conductor's blocks, summed in block order) or evaluates
    // its source item per edge (a formula binds its values in the item).
    bool AssemblesOnAnyThread(const SolverBlock& block) const;
    void AssembleEdge(SolverEdge& edge);
    void AssembleVertex(SolverVertex& vertex);

    // --- Periodic boundaries (periodic_pairs.cpp, periodic_joins.cpp) ---
    // Rebuilds the periodic pairs of the pass from the periodic edges (before
    // the blocks are assembled); fails with a PeriodicMessage id.
    void BuildPeriodicPairs();

    // --- Elimination and the inner solve ---
    void FactorizeSkeleton();
    // FactorizeSkeleton with the elimination on a thread of its own when the
    // solve's blocks are on the threads and nothing else of the pass shares
    // the vertices' ring fields (no periodic pairs, no coupled circuit): the
    // skeleton iteration's set-up and first block products run meanwhile.
    // The check of the pattern against the order found ahead and the ring
    // with the chains' couplings are laid out on that thread too, so that
    // this one goes on to the last batch's blocks at once; the elimination's
    // scratch is an array of its own (vertexScratch), not a field that
    // conductors fill. Every use of the factor, every later
    // assembly and the destructor wait for it (AwaitSkeletonFactor), which
    // also rethrows its failure.
    //
    // On its thread the elimination is followed by the substitution plan
    // (vertexPlan); the iteration does not wait for the plan: until it is
    // there the vertex system is substituted by the plain sweep, whose
    // numbers the plan gives bit for bit (AwaitSkeletonElimination waits for
    // the factor alone).
    void StartSkeletonFactor();
    // When the elimination will run beside other work, its order is found
    // from the vertex system's pattern on a thread of its own while the
    // blocks are assembled (the vertices, fixed values, equipotentials and
    // chains decide the pattern; the blocks only give the numbers).
    // StartSkeletonFactor then takes the order only when the pattern it
    // lays out is still the one ordered, and works the numbers through its
    // steps (the same factor bit for bit); otherwise, or when no order was
    // found, it eliminates as before.
    void StartSkeletonOrder();
    // Ends the order's thread; returns whether it found an order. An order
    // still being found is stopped rather than waited for: the elimination
    // then runs as before, beside the work that follows, instead of this
    // thread waiting (a thread that got little of a loaded machine).
    bool AwaitSkeletonOrder();
    // The vertex system's pattern as Prepare/StartSkeletonFactor lay it
    // out: the vertices taking part (by index, in order) and their chains'
    // couplings as pairs of places in that list; with `values`, each pair's
    // coupling. False when a chain reaches a vertex outside the list (the
    // rings' way then decides).
    bool SkeletonPattern(std::vector<int32_t>& members, EliminationOrder::Vector<int32_t>& pairs,
                         std::vector<double>* values) const;
    void AwaitSkeletonFactor();
    void AwaitSkeletonElimination();
    // Whether StartSkeletonFactor hands the elimination to a thread.
    bool SkeletonFactorRunsBeside() const {
        return parallelBlocks && periodicPairs.empty() && circuit == nullptr;
    }
    // The parts of FactorizeSkeleton: the active ring and the chains'
    // couplings, the elimination, then (a large solve) its substitution plan.
    // Without `rings` the chains' couplings are left out of the rings (the
    // elimination then goes through skeletonOrder); everything else is laid
    // out alike.
    void PrepareSkeletonFactor(bool rings = true);
    void EliminateSkeleton();
    // EliminateSkeleton through skeletonOrder with the pairs' values.
    void ReplaySkeleton(const std::vector<double>& pairValues);
    void BuildVertexPlan();
    void SolveVertexSystem();
    void SolveLinearSystem(double tolerance);
    double AcceptCorrection();

    // --- Outer iteration ---
    double SolveWithConstraints(double outerTolerance, double innerTolerance);
    void SetConductorSources(int mode);
    void ComputeConductorResponses();

    // --- Data (in the order of the data model) ---
    int32_t vertexCount = 0;
    int32_t edgeCount = 0;
    int32_t blockCount = 0;
    int32_t labelCount = 0;
    int32_t blockDataCount = 0;
    int32_t edgeDataCount = 0;
    int32_t vertexDataCount = 0;
    int32_t conductorCount = 0;
    // The node arrays come from the chunk arena: at 1M nodes they are
    // mappings in huge pages, a page fault per 2 MiB rather than per 4 KiB.
    std::vector<SolverVertex, ChunkArena::Allocator<SolverVertex>> vertices;
    std::vector<SolverEdge, ChunkArena::Allocator<SolverEdge>> edges;
    SolverBlocks blocks;
    // The active blocks' boundary copies (each block's own on threads, else
    // one set shared by all).
    std::unique_ptr<SolverEdgeNode[]> boundaryScratch;
    // On threads every block's own copies, from the chunk arena: at 1M nodes
    // they are some 80 MB that would otherwise be faulted in 4 KiB at a time
    // (boundaryScratch then stays empty).
    std::unique_ptr<SolverEdgeNode[], ArenaCopiesFree> blockCopies;
    // Whether the solve is large (LargeSolve of the active blocks' interior
    // unknowns, decided by the first assembly pass): a large solve assembles
    // its blocks into copies whose sums start from 0 and runs the skeleton
    // iteration's loops in fixed chunks, on one thread as on many; a smaller
    // one keeps the order of a single loop.
    bool largeSolve = false;
    // Whether the blocks' assembly, factorizations and products and the
    // skeleton iteration's chunked loops run on the worker threads
    // (solver/parallel_chunks.h): a large solve with more than one thread.
    bool parallelBlocks = false;
    SolverUnknown eliminatedVertices;  // sentinel of the eliminated vertex unknowns
    MemPoolT<miEdge3> factorPool;      // factor of the preconditioner's vertex system
    // A large solve's vertex factor laid out for substitutions on the
    // threads (the same numbers as the plain sweep); empty otherwise.
    SparseElimination::SubstitutionPlan vertexPlan;
    // Whether vertexPlan holds the factor (set with release once it is
    // built, read with acquire: the plan may be built on the elimination's
    // thread while the iteration runs).
    std::atomic<bool> vertexPlanReady{false};
    // The vertex elimination's ring sentinel, fill couplings and scratch (one
    // value per vertex), and its thread while it runs beside other work.
    SolverUnknown skeletonActive;
    std::unique_ptr<edge2pool> skeletonCouplings;
    std::vector<double> vertexScratch;
    std::thread skeletonFactorThread;
    // The order found from the pattern (StartSkeletonOrder), the vertices
    // it orders, and its thread; skeletonOrderFound is written on that
    // thread and read after it is joined.
    EliminationOrder skeletonOrder;
    std::vector<int32_t> skeletonOrderMembers;
    bool skeletonOrderFound = false;
    std::thread skeletonOrderThread;
    // Set when the order is no longer waited for: its run ends at the next
    // pivot.
    std::atomic<bool> skeletonOrderStop{false};
    // Whether the last StartSkeletonFactor went through the order (for
    // tests and measurements; written on the elimination's thread, read
    // once AwaitSkeletonFactor has returned).
    bool skeletonReplayed = false;
    std::exception_ptr skeletonFactorFailure;
    // False while the thread eliminates; its failure is in
    // skeletonEliminationFailure before it turns true (release).
    std::atomic<bool> skeletonEliminated{true};
    std::exception_ptr skeletonEliminationFailure;
    int32_t status = 0;               // -1 after a failure has been reported
    CProblemDoc* problem = nullptr;   // not owned
    SolveDialog* progress = nullptr;  // not owned
    std::unique_ptr<ReplacingFile> resultsFile;
    std::unique_ptr<CFile> importFile;
    std::string importPath;           // its numbered name to remove; empty when handed on
    std::vector<SolverLabel> labels;  // freed once the label data are bound
    std::vector<VertexData> vertexData;
    std::vector<EdgeData> edgeData;
    std::vector<BlockData> blockData;
    std::vector<ConductorRecord> conductors;
    int32_t linkFlags = 0;  // LinkFlags
    int32_t firstPass = 1;
    TimeStepper timeStepper;  // the time-step controller
    int64_t importPosition = 0;
    double stepEstimate = 0;
    // A transient heat problem with automatic steps that imports the heat of
    // a transient magnetic problem steps to the times the source stored, one
    // import layer per step (the import stage wrote one for each of them).
    bool stepsFollowSource = false;
    std::vector<float> sourceTimes;
    std::vector<PeriodicPair> periodicPairs;
    std::unique_ptr<CoupledCircuit> circuit;  // owned; null without a circuit
    // Steps of the coupled circuit iteration: the larger of `floor` and
    // `perJunction` times the active junctions (conjugate gradients end
    // within their number in exact arithmetic); beyond it the solve fails.
    struct CircuitLimits {
        int64_t floor = 200;
        int64_t perJunction = 4;
    } circuitLimits;

    // What the solver takes from the problem (see SolverSetup).
    SolverSetup setup;
    // The blocks' boundary loop lengths, checked to close, are bounded by
    // this many tips (the tips of the file).
    int32_t TipCount() const { return 2 * edgeCount; }
    SolverBlock& Block(int32_t i) { return blocks[static_cast<std::size_t>(i)]; }
};

}  // namespace SolverSpace
