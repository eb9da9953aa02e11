#pragma once
// The AC (time-harmonic) solver as a whole: from the problem file to the
// results file.
//
//   SolverSpaceEddy::SolveHarmonicProblem(problem, progress);
//
// runs, on the calling thread, in this order: the model's topology
// (ModelSpace::ModelTopology, every index and loop checked), the label data
// of the two data documents, the binding of labels to blocks, edges and
// vertices, the checks, the prescribed values; then the assembly (edge
// chains, block by block assembly and interior elimination, the edge and
// vertex conditions, the chain condensation, the coarse vertex system), the
// iterative solve of the block-boundary system (right-preconditioned
// complex-symmetric conjugate gradients in three-term form) and the results
// file "<problem>.res": the 44-byte header, the conductor block, then 16
// bytes (real, imaginary: two doubles) per live vertex, per chain node of a
// live edge and per interior node of a live block, in model order.
//
// The iteration never hangs and never reports a breakdown as convergence:
// an iteration limit, a stagnation window, a check of every residual for a
// number, and a final check of the true residual (recomputed from the
// solution, not taken from the recurrence) end a solve that does not
// converge with a message (3085-3087). Non-finite values are never written.
//
// What this build does not solve fails with a "not available in this build"
// text and writes nothing: linked (imported) data, a circuit in an AC
// conduction problem, and AC conduction at frequency 0. Block labels whose
// blocks are separate conductors are solved: each block is a conductor of
// its own, at the label's total current, in series in the circuit's block
// element, or in series with the label's other blocks under the label's
// voltage. Periodic
// boundaries (even and odd, sides meshed alike or not: PeriodicPair), a
// circuit (AC magnetics: CircuitModel, solved with the field through the
// conductors' measured response), equal-potential (floating) edges,
// conductors of prescribed total current (with the outer conductor
// iteration), surface and point sources, and both coordinate classes are
// solved. With a circuit every conducting area label must be a block
// element of it (message 3030 otherwise), and the results file holds the
// circuit block (element count, then each element's voltage and current as
// float pairs) right after the header, before the conductor block, which
// then has an entry for every conducting label as well.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/chunk_arena.h"
#include "platform/temporary_file.h"
#include "solver/ac/ac_block.h"
#include "solver/ac/ac_coarse_system.h"
#include "solver/ac/ac_periodic.h"
#include "solver/ac/ac_records.h"

class CFile;
class CProblemDoc;
class SolveDialog;

namespace SolverSpaceEddy {

// The entry of the problem document's solve routine for kinds 6 and 8.
// `progress` may be null (nothing is shown and nobody can ask for a stop).
// Returns 0 on success, -1 on failure; a failure is recorded in the
// problem's `m_SolveResult` and shown only when the solve is neither run
// for automation nor unattended. A failed solve leaves no results file.
int SolveHarmonicProblem(CProblemDoc& problem, SolveDialog* progress);

// The bytes of the buffer through which the results file takes the nodes'
// values (4 MiB when 0; at least one block's values whatever it is). For
// tests, which reach several buffers with small problems.
void SetResultsBufferBytes(std::size_t bytes);

// Message ids of the iteration's failures (shared with the scalar solvers).
inline constexpr int kMsgAcIterationNotFinite = 3085;
inline constexpr int kMsgAcIterationLimit = 3086;
inline constexpr int kMsgAcIterationStagnated = 3087;

// Bounds of one field solve.
struct AcIterationLimits {
    // The larger of `floor` and `perUnknown` times the boundary unknowns.
    int64_t floor = 20000;
    int64_t perUnknown = 4;
    // Iterations in a row in which the smallest residual ratio seen does not
    // halve.
    int64_t stagnationWindow = 2000;
    // The squared ratio of the true residual to the right-hand side that a
    // finished solve must reach (or its tolerance, when that is larger):
    // a recurrence that drifted, or broke down, fails instead of passing a
    // wrong solution on.
    double trueResidualFloor = 1e-12;
};

// A complex value of a label item at a point (x, y); empty: 0.
using PointValue = std::function<Complex(double x, double y)>;

// Label records (one per label of the model, by kind).
struct AcBlockLabel {
    uint16_t flags = 0;  // AcLabelBits
    float k1 = 0, k2 = 0, sigma = 0, s1 = 0, s2 = 0;
    double reciprocalAreaSum = 0;
    // The source (kind 6) at a point: amplitude and phase (degrees) turned
    // into a + jb.
    PointValue source;
    std::string name;
};
struct AcEdgeLabel {
    uint16_t flags = 0;     // AcLabelBits
    int kind = 0;           // HEEdgeBody::Kind
    PointValue value;       // the prescribed value (plane form; see Solver::EdgeValueAt)
    PointValue axialValue;  // the prescribed value in the axisymmetric class
    PointValue source;      // the surface source
};
struct AcVertexLabel {
    uint16_t flags = 0;  // AcLabelBits
    PointValue value;
    PointValue source;
};

namespace AcLabelBits {
inline constexpr uint16_t kMaterial = 0x01;  // block: material; edge, vertex: prescribed value
inline constexpr uint16_t kSource = 0x02;    // block, edge, vertex: a source
inline constexpr uint16_t kPolar = 0x80;
inline constexpr uint16_t kTotalCurrent = 0x100;
inline constexpr uint16_t kOuterSource = 0x200;
inline constexpr uint16_t kSeparate = 0x400;
inline constexpr uint16_t kByRadius = 0x800;
inline constexpr uint16_t kCircuit = 0x1000;  // block: a conductor of the problem's circuit
}  // namespace AcLabelBits

// Edge flag of a surface source (the other flags are SolverEdgeFlags).
inline constexpr uint16_t kEdgeSurfaceSource = 0x04;

// One conductor: all blocks of a label of prescribed total current (or of
// the circuit), or one block of a label whose blocks are separate
// conductors. Records in label order; a label of separate conductors has one
// per area of the label that lies in no other area (dead ones included, so
// that the results file's conductor block has the length its readers count),
// in area order.
struct AcConductor {
    int label = -1;      // block label index
    int block = -1;      // the area of a separate conductor; -1 for a whole label
    double area = 0;     // its area S
    double sigma = 0;    // conductivity of its label
    bool used = false;   // some live block belongs to it
    bool outer = false;  // conducting at a nonzero frequency: the outer iteration finds its source
    // Driven by the problem's circuit (no prescribed current).
    bool circuit = false;
    // A conducting block of a label of separate conductors without a total
    // current: the label's conductors are in series, driven by the label's
    // voltage, so each carries the same total current. Its x is the
    // correction to the label's assembled source current
    // (Solver::SeriesSourceCurrent); its induced current enters the
    // iteration less the label's area-weighted mean.
    bool series = false;
    // x: the prescribed total current, then the iterate, at the end the
    // source current found; r: the residual of the conductor equations and
    // the source the next field solve applies; q: the induced current of the
    // last field solve; the previous iterate and residual of the recurrence.
    Complex x, r, q, xPrev, rPrev;
};

class CircuitModel;

class Solver {
  public:
    Solver(CProblemDoc* problem, SolveDialog* progress);
    ~Solver();
    Solver(const Solver&) = delete;
    Solver& operator=(const Solver&) = delete;

    // The whole run (files, stages, failure handling): 0 or -1.
    int32_t Run();

    // ---- The stages, in the order Run calls them ----
    void ReadMesh(CFile& modelFile);
    void ReadLabelData();
    // Loads the problem's circuit (when it has one) and marks the area
    // labels its block elements name; a label that is not a conducting
    // material label (3984), one with a prescribed total current, and a
    // conducting label the circuit does not name (3030) are refused.
    void CreateCircuitModel();
    // After BindLabels: every block element of the circuit names its
    // conductor record; one without a live block fails with 3984.
    void BindCircuitConductors();
    void BindLabels();
    void CheckBlocks();
    void SetVertexValues();
    void CheckSources();
    void Assemble(CFile& modelFile);
    // The part of the assembly after the blocks: the diagonal swap, the
    // edge conditions and the chains' condensation, the vertex conditions,
    // linked vertices and the coarse system (its factorization started on
    // a thread of its own in a threaded solve).
    void CondenseSkeleton();
    void Solve(double outerTolerance, double innerTolerance);
    // With a circuit: the fixed sources' field, one field per driven
    // conductor (circuit conductors and those of prescribed total current),
    // the circuit and conductor equations solved together (CircuitModel),
    // and the last field with the sources found.
    void SolveWithCircuit(double innerTolerance);
    void WriteResults(CFile& file);

    // ---- Parts of the stages ----
    void ReadEdgeNodes(CFile& modelFile);
    // The even and odd periodic pairs from the live periodic edges (after
    // ReadEdgeNodes); malformed boundaries throw 3073-3076 or a text.
    void BuildPeriodicPairs();
    // PeriodicPair::MergeSides for every pair (after the edge conditions,
    // before the edges' condensation).
    void MergePeriodicSides();
    void SetEdgeNodeValues(std::size_t edge);
    void ApplyEdgeCondition(std::size_t edge);
    void ApplyVertexCondition(VertexNode& vertex, std::size_t index);
    // Joins the vertices reached from `master` through equal-potential edges
    // into it (diagonals and right-hand sides summed, each member's `prev`
    // set to it) and records it as the master of those edges.
    void MergeLinkedNodes(VertexNode& master);
    // One field solve (pass `pass` of `passes`) with the iteration's limits.
    void SolveField(int pass, int passes, double tolerance);
    double StartIteration();
    // One step; `breakdown` is set when the step's rho is exactly 0.
    double IterationStep(Complex& previousRho, Complex& divisor, bool& breakdown);
    void FinishIteration();
    // The squared norm of S M^-1 v - g over the iteration nodes, from v as
    // it stands (uses the working values and products).
    double TrueResidualNorm();
    void CheckCancel();

    // After a solve: the total current of every conductor, its source
    // current and the current its field induces (-j omega sigma times the
    // integral of the potential), from the solution as it stands.
    std::vector<Complex> ConductorCurrents();
    // The source current of conductor `c` in total: x, plus for a conductor
    // in series the share that the assembly gives it from the label's
    // voltage (sigma V / (d sum 1/S), d the depth or 2 pi).
    Complex SourceCurrent(const AcConductor& c) const;

    // The complex prescribed value of edge label `label` at (x, y) (0
    // without a prescribed value).
    Complex EdgeValueAt(int label, double x, double y) const;

    // ---- Data ----
    CProblemDoc* problem = nullptr;
    SolveDialog* progress = nullptr;
    int kind = 6;
    bool axisymmetric = false;
    bool magneticAxisymmetric = false;
    float omega = 0;
    double depth = 1;
    int precision = 1;
    int32_t status = 0;
    AcIterationLimits limits;
    int64_t lastIterations = 0;  // iterations of the last field solve
    int fieldSolves = 0;         // field solves of the last Solve

    // The vertices' and edges' records: megabytes at 1M nodes, from the
    // arena's huge-page mappings (from the heap their fresh pages cost a
    // fault each, 20 ms of the calling thread before the pool had work).
    ArenaVector<VertexNode> vertices;
    // Per vertex: the model label index after ReadMesh, the index into
    // vertexLabels after BindLabels; -1 none.
    std::vector<int> vertexLabel;
    ArenaVector<SolverEdge> edges;
    struct EdgeInfo {
        uint16_t inner = 0;
        bool straight = false;
        bool onAxis = false;     // prescribed to 0 on the axis
        int label = -1;          // model label, then index into edgeLabels (BindLabels)
        int side[2] = {-1, -1};  // area whose loop runs along (0) and against (1) the edge
    };
    std::vector<EdgeInfo> edgeInfo;
    std::vector<std::unique_ptr<SolverBlock>> blocks;
    struct BlockInfo {
        uint16_t interior = 0, meshEdges = 0, boundary = 0;
        bool meshed = false;
        int label = -1;  // model label, then index into blockLabels (BindLabels)
        int parent = -1;
        int conductor = -1;
    };
    std::vector<BlockInfo> blockInfo;
    // The blocks' workspace records, allocated untouched and filled with
    // empty records in pieces (on the threads in a threaded solve: the
    // first touch of fresh memory is most of what filling it costs). From
    // the chunk arena: a threaded 1M solve's records are a hundred
    // megabytes, which the arena maps in huge pages.
    class RecordArray {
      public:
        void Assign(std::size_t count, bool parallel);
        EdgeNode* data() { return m_records.get(); }
        const EdgeNode* data() const { return m_records.get(); }
        std::size_t size() const { return m_size; }

      private:
        struct Free {
            std::size_t bytes;  // value-initialised to 0 with the empty pointer
            void operator()(EdgeNode* p) const { ChunkArena::Free(p, bytes); }
        };
        std::unique_ptr<EdgeNode, Free> m_records;
        std::size_t m_size = 0;
    };
    RecordArray workspace;
    // Whether the blocks' assembly, factorizations and products run on the
    // worker threads (solver/parallel_chunks.h), each block with a workspace
    // of its own: decided by Assemble from the interior nodes of the live
    // blocks.
    bool parallelBlocks = false;
    // Whether the solve is large (SolverSpace::LargeSolve of the same
    // count; the size alone decides): a large solve's iteration sums its
    // vectors in fixed chunks, on one thread as on many; a smaller one keeps
    // the order of a single loop.
    bool largeSolve = false;

    // Model labels: name and usage; per usage the index of its record.
    struct ModelLabel {
        std::string name;
        uint16_t usage = 0;
        int block = -1, edge = -1, vertex = -1;
    };
    std::vector<ModelLabel> modelLabels;
    std::vector<AcBlockLabel> blockLabels;
    std::vector<AcEdgeLabel> edgeLabels;
    std::vector<AcVertexLabel> vertexLabels;
    std::vector<AcConductor> conductors;

    // Per edge: the master of its group for an equal-potential edge.
    std::vector<VertexNode*> edgeMaster;

    NodePart coarseEliminated;
    MemPoolT<miEdge3> coarseFactor;
    // The coarse factor's substitution, built at its first use.
    CoarseSubstitution m_coarseSubstitution;
    // Waits for the coarse system's factorization when a threaded solve
    // left it running beside the work that does not need it (the pass
    // sources, the iteration's start), and rethrows its failure.
    void WaitForCoarseFactor();
    // On threads, while the factor's thread still lays out the substitution
    // after the factor: waits for the factor and substitutes it directly.
    // False when the substitution's own arrays are to be used instead.
    bool SubstituteWhileLaidOut();

    std::unique_ptr<ReplacingFile> resultsFile;
    std::unique_ptr<CircuitModel> circuit;  // null without a circuit
    std::vector<PeriodicPair> periodicPairs;

  private:
    // The iteration nodes and their vectors.
    void CollectIterationNodes();
    void ApplyPreconditioner();
    bool ApplyOperator(Complex& rho, Complex& sigma);
    void ApplyChains();
    void ClearProducts();
    // Runs work(block) for every live block, then (with `store`) adds each
    // block's boundary products to the skeleton in block order; on the
    // worker threads when `parallelBlocks`. The cancel check comes before
    // each block, or after each with `cancelAfter` (once in all on threads).
    void ForEachLiveBlock(const std::function<void(SolverBlock&)>& work, bool store,
                          bool cancelAfter);
    void LoadBlock(SolverBlock& block);
    void StoreBlockProducts(SolverBlock& block);
    // On threads: every live block's boundary products added to the
    // skeleton target by target, each target's records in block order (the
    // sums of StoreBlockProducts block after block, bit for bit). The
    // targets and their records are listed by the first store of a solve.
    void StoreAllBlockProducts();
    // Lists the targets of StoreAllBlockProducts and their records.
    void ListStoreTargets();
    ArenaVector<SkeletonNode*> m_storeTargets;
    ArenaVector<std::size_t> m_storeStart;  // per target its first source; one more at the end
    ArenaVector<const EdgeNode*> m_storeSources;
    // Runs body(edge index) for every edge, in fixed chunks on the worker
    // threads when `parallelBlocks`, else in order on this thread.
    void ForEachEdge(const std::function<void(std::size_t)>& body);
    // The same for every vertex index.
    void ForEachVertex(const std::function<void(std::size_t)>& body);
    // Runs body(i) for i in [0, size) in chunks of about chunkSize, as above.
    void ForEachIndex(std::size_t size, int64_t chunkSize,
                      const std::function<void(std::size_t)>& body);
    // Lists, per vertex, the edge ends it is (2 k for edge k's start, 2 k + 1
    // for its end) in edge order, the start before the end; false when an
    // edge names a vertex outside the array (the terms then go edge by edge).
    bool ListVertexEnds();
    bool m_vertexEndsListed = false;
    std::vector<std::size_t> m_vertexEndStart;  // per vertex its first end; one more at the end
    std::vector<std::size_t> m_vertexEnds;
    // The sum over the iteration nodes [0, count) of what body(first, end,
    // part) adds to `part` for its range: one range starting from `seed`,
    // or in a large solve fixed chunks (on the threads in a threaded solve),
    // the first starting from `seed`, added in chunk order. body may also
    // update each node of its range, which nothing else touches meanwhile.
    template <typename T>
    T ChunkedSum(std::size_t count, T seed,
                 const std::function<void(std::size_t, std::size_t, T&)>& body);
    // What an edge's chain sweep or chain product gives its end vertices,
    // kept per edge while the edges run at once and added afterwards in edge
    // order, the order of the plain loop.
    struct ChainEnds {
        Complex toStart, toEnd;
        bool start = false, end = false;
    };
    // From the arena: its megabytes were fresh heap pages, each a fault on
    // the calling thread while the chains' condensation waited.
    ArenaVector<ChainEnds> m_chainEnds;
    // The right-hand sides of a field pass, then each conductor's source
    // density added: mode -1 keeps the assembled ones aside, 0 clears them,
    // 1 puts back what -1 kept. A solve of one pass (`keepAside` false)
    // keeps nothing: at 1M nodes the list and the copy are 36 MB.
    void SetPassSources(int mode, bool keepAside = true);
    // q of every conductor from the field. With `projectSeries` the induced
    // currents of conductors in series lose their label's mean (weighted by
    // 1 / S), as the iteration's operator wants; without, they are the
    // plain induced currents.
    void IntegrateConductors(bool projectSeries = true);
    int64_t IterationLimit() const;

    // Gathers the products (or the right-hand sides) of the nodes a master
    // stands for into it and clears theirs.
    void GatherLinkedProducts();
    void GatherLinkedRightSides();
    // y = S z from the working values as they stand.
    void ApplySchur();

    std::vector<std::vector<std::size_t>> m_vertexEdges;
    // The nodes a master stands for (group members, chain nodes of
    // equal-potential edges) with their master.
    std::vector<std::pair<SkeletonNode*, SkeletonNode*>> m_linked;
    std::vector<SkeletonNode*> m_nodes;
    // Slaves of periodic points with their master: the preconditioner
    // treats them as the master (their operator results go through the
    // pairs' gathers instead).
    std::vector<std::pair<SkeletonNode*, SkeletonNode*>> m_slaves;
    // The side nodes' values from the points, and their operator results
    // back onto the points.
    void ProlongPeriodic(bool withFixedValues = false);
    void GatherPeriodicResults();
    // Takes S applied to the side values that fixed points give (with every
    // unknown 0) from the reduced right-hand side.
    void SubtractPeriodicKnownPart();
    ArenaVector<Complex> m_g, m_v, m_vPrev, m_r, m_rPrev, m_backup;
    ArenaVector<Complex> m_rKept;       // the recurrence's residual while the true one is computed
    ArenaVector<NodePart*> m_allNodes;  // every node with a right-hand side (for the pass sources)
    // Whether the conductor integrals count the prescribed values (not in
    // the solves of the conductor operator, which have none).
    bool m_withFixedValues = true;
    // The coarse system while a thread of its own factorizes it: it touches
    // the live vertices' diagonals, marks, rings and list links and its own
    // pools alone, which nothing else reads or writes until
    // WaitForCoarseFactor. Declared last, so that it is waited for before
    // any other member goes away.
    std::unique_ptr<CoarseSystem> m_coarse;
    std::future<void> m_coarseFactoring;
    // Ready when that thread's factor is whole (or has failed), before it
    // lays out the substitution's arrays: the first preconditioner step
    // substitutes the factor itself meanwhile (the same numbers).
    std::future<void> m_coarseFactored;
};

}  // namespace SolverSpaceEddy
