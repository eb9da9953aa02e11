#pragma once
// Conjugate gradients on the skeleton.
//
// After an assembly pass the linear system lives on the records: block
// interiors factorized exactly, the skeleton (vertex and edge-node unknowns)
// holding its operator diagonal, chain couplings and the cross-block
// couplings of each block. The solve is iterative substructuring: the
// interiors are condensed onto the skeleton (S x_B = g with the Schur
// complement S = A_BB - A_BI A_II^-1 A_IB), that system is solved by
// conjugate gradients in the three-term form, right-preconditioned with the
// exact inverse of the skeleton's preconditioner matrix (edge chains, then
// the factorized vertex system), and the interiors follow by one
// substitution per block. S is never formed: every product S w runs over
// the blocks.
//
// With periodic pairs (solver/periodic.h) the system is P^T S P: the side
// nodes keep no equation of their own (their right sides and products are
// gathered into the join points), their values are interpolated from the
// join points after every preconditioner application, and the join chains'
// inner nodes are unknowns of the skeleton.
//
// The iteration ends when the squared residual ratio reaches the tolerance.
// It never hangs and never passes bad numbers on as a result:
// - more iterations than the limit (far above what a converging solve
//   needs) fail with kMsgIterationLimit;
// - a run of iterations in which the smallest residual ratio seen does not
//   halve fails with kMsgIterationStagnated;
// - a ratio, step coefficient or final value that is not finite fails with
//   kMsgIterationNotFinite.
// All three are thrown as SolverMessageError; a stop request leaves through
// the cancel check.
//
// Speed of the skeleton iteration (`skeleton_cg.cpp`): `SkeletonCg` collects, once per solve, the
// skeleton record behind every boundary copy of every block (`BoundaryLink`), so each product
// gathers and scatters through one flat list instead of walking the loops;
// `GatherBoundary`/`ScatterBoundary` move only `work` and `product` (all a product reads or
// changes in a copy); each edge's operator product follows its backward chain sweep, and `Step`
// runs the next preconditioner's forward chain sweeps as it updates the nodes; each block's
// interior records, factor, split couplings and boundary sources are prefetched while the block
// before it is worked on. Results are bit for bit those of the plain sequence.
// `bench/solver_bench.cpp` measures it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/chunk_arena.h"

namespace SolverSpace {

class Solver;
struct SolverBlock;

// An allocator whose resize leaves new elements of a trivial type
// uninitialized: the skeleton iteration's link arrays are written whole
// (on the threads, block by block) right after they are sized, and clearing
// them first would be a pass over fresh memory on one thread. Their memory
// comes from the arena: at 1M nodes they are some 60 MB, made between the
// last batch and the first step, and fresh heap pages faulted in 4 KiB at a
// time took most of that set-up's processor time; the arena gives huge
// pages, and memory the assembly already touched and gave back first.
template <typename T>
struct UninitializedAllocator : ChunkArena::Allocator<T> {
    static_assert(std::is_trivially_default_constructible_v<T>);
    template <typename U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T>
using UninitializedVector = std::vector<T, UninitializedAllocator<T>>;
struct SolverEdge;
struct SolverEdgeNode;
struct SolverVertex;
struct SolverSkeletonUnknown;

// Message ids of the iteration's failures (resource strings).
inline constexpr int kMsgIterationNotFinite = 3085;
inline constexpr int kMsgIterationLimit = 3086;
inline constexpr int kMsgIterationStagnated = 3087;

// Progress texts of the iteration (resource strings).
namespace CgText {
inline constexpr unsigned kStart = 3055;             // linear family, before the iteration
inline constexpr unsigned kIteration = 3056;         // linear: iteration number
inline constexpr unsigned kIterationOf = 3057;       // linear: iteration number and estimated total
inline constexpr unsigned kFinished = 3058;          // linear: the iteration has finished
inline constexpr unsigned kInnerIteration = 3070;    // nonlinear: iteration number
inline constexpr unsigned kInnerIterationOf = 3071;  // nonlinear: number and estimated total
}  // namespace CgText

// Bounds of one solve.
struct CgLimits {
    // Iteration limit: the larger of `floor` and `perUnknown` times the
    // number of skeleton unknowns (conjugate gradients end within that
    // number in exact arithmetic).
    int64_t floor = 20000;
    int64_t perUnknown = 4;
    // Iterations in a row without the smallest residual ratio seen falling
    // to half of what it was at the start of the run.
    int64_t stagnationWindow = 2000;
};

// One linear solve on the records of `solver`. The cancel check is called
// once per block in every product, in the start and the finish, and once
// per iteration; it ends the solve by throwing.
class SkeletonCg {
  public:
    using CancelCheck = std::function<void()>;

    SkeletonCg(Solver& solver, CancelCheck cancel);

    void SetLimits(const CgLimits& limits) { m_limits = limits; }

    // The whole solve with progress; afterwards `work` holds the solution
    // of every unknown (the correction in the nonlinear family).
    void Solve(double tolerance);

    // The steps, as Solve runs them.
    // Condenses the right side onto the skeleton and returns ||rho_0||^2
    // (0 when the preconditioned right side is zero).
    double Start();
    // w = M^-1 rho and p = (w, rho); unless p is zero also the product
    // S w and q = (w, S w - rho). Returns false when p is zero.
    bool Apply(double& p, double& q);
    // One iteration; returns ||rho_new||^2 (0 when p is zero).
    double Step(double& pPrev, double& qPrev);
    // The solution into `work` of every unknown.
    void Finish();

    // Iterations made by the last Solve (the first counts as 1).
    int64_t Iterations() const { return m_iterations; }
    std::size_t SkeletonSize() const { return m_skeleton.size(); }
    int64_t IterationLimit() const;

  private:
    void Collect();
    // On threads: the chains' ends grouped by vertex (below), so that what
    // the chains give their end vertices is added vertex by vertex on the
    // threads, each vertex's terms in edge order as the edge loop adds them.
    void CollectChainEnds();
    // Per vertex with ends, work -= its swept chains' forward terms.
    void SubtractChainEnds();
    // Per vertex with ends, product += its chains' operator terms: those of
    // the scatter's targets in ScatterAll, the others here.
    void AddChainEndProducts(bool targetsToo);
    // The same for vertex m_endVertices[i].
    void AddChainEndProduct(std::size_t i);
    // The lists of FusedStep's scatter and sum in one phase (see
    // m_sumsWithScatter).
    void CollectSumScatter();
    void Cancel() const {
        if (m_cancel) m_cancel();
    }
    // What the skeleton unknowns' work holds between the steps.
    enum class WorkState {
        kOther,          // anything: Apply copies the residuals first
        kResidual,       // the residuals (after Start)
        kChainsForward,  // the residuals after the chains' forward sweeps (after Step)
    };
    // Preconditioner steps 2-5 on the current skeleton work values; with
    // `chainsDone` the chains' forward sweeps have run already.
    void PreconditionForward(bool chainsDone);
    // With `chainProducts` each edge's operator product (and the vertices'
    // diagonal products before them) follows its backward sweep.
    double PreconditionBackward(bool innerProduct, bool chainProducts);
    // The blocks' part of S w, added to the skeleton's diagonal and chain
    // terms that PreconditionBackward (with chainProducts) left in product.
    void OperatorProduct();
    // Runs work(b) for every block b, then (with `scatter`) adds each
    // block's boundary products to the skeleton in block order; on the
    // worker threads when the solve's blocks are (Solver::parallelBlocks),
    // where the products are taken from m_linkProducts (work(b) leaves
    // them there).
    // The cancel check comes before each block, or after each with
    // `cancelAfter` (once in all on threads).
    void ForEachBlock(const std::function<void(std::size_t)>& work, bool scatter, bool cancelAfter);
    // The skeleton's diagonal and chain terms of S w (product overwritten on
    // the free vertices, accumulated on the chains' nodes).
    void ChainProducts();
    // Periodic pairs: the join chains' backward sweeps, the join values and
    // the side nodes interpolated from them (a fixed join point counts as
    // its value with `fixedValues`, else as 0); returns the join chains'
    // part of (w, rho).
    double ProlongatePeriodic(bool fixedValues);
    // Periodic pairs: the side nodes' products gathered into the join
    // points, whose unknowns take back their join values.
    void RestrictPeriodicProduct(bool restoreWork);
    // Periodic pairs with fixed join points (linear family): their share of
    // the side nodes' values, times S, leaves the right side, so that the
    // iteration solves for the free join points alone.
    void LiftFixedJoinValues();
    // Apply from the given state of the work values.
    bool ApplyPrepared(double& p, double& q, WorkState state);
    // Whether Step runs as FusedStep: a solve on threads whose skeleton is
    // its vertices and chains, without periodic pairs.
    bool FusesSteps() const;
    // Step's loops as the phases of one loop of the pool, with the same
    // chunks and sums.
    double FusedStep(double& pPrev, double& qPrev);
    // Step's update of one unknown with the factors e and q; squares gains
    // its new residual's square.
    static void UpdateUnknown(SolverSkeletonUnknown& u, double e, double q, double& squares);
    // The parts of PreconditionBackward: the vertices' part of (w, rho) and
    // products and the chunks' sums cleared; one chunk of the edges from the
    // sum `part` (or, with `kept`, each node's term of (w, rho) kept there in
    // order instead of added); the vertices' chain terms after the last
    // chunk.
    double StartBackward(bool innerProduct, bool chainProducts);
    void BackwardChunk(int64_t chunk, int64_t chunks, double part, bool innerProduct,
                       bool chainProducts, double* kept);
    void FinishBackward(bool chainProducts);
    // One block's part of the operator product, on its own copies.
    void BlockProduct(std::size_t b);
    // The same on the threads: the boundary's work read through the block's
    // links and its products left in m_linkProducts (a block without its
    // layout goes through its copies).
    void LinkedBlockProduct(std::size_t b);
    // On threads: block m_blocks[b]'s copies' products into m_linkProducts,
    // where the scatter reads them.
    void KeepLinkProducts(std::size_t b);
    // One chunk of ApplyPrepared's sum (w, S w - rho) into m_skeletonSums.
    void ProductSumChunk(int64_t chunk, int64_t chunks);
    // ScatterAll's chunks, and one of them (with the pending chain terms
    // when `ends`).
    int64_t ScatterChunks() const;
    void ScatterChunk(int64_t chunk, int64_t chunks, bool ends) const;
    // The scatter's targets from `first` to `end`.
    void ScatterTargets(std::size_t first, std::size_t end, bool ends) const;
    // One chunk of the sum (w, S w - rho) with the scatter's terms of its
    // unknowns first (m_sumsWithScatter).
    void ScatterSumChunk(int64_t chunk, int64_t chunks);
    // One chunk of SubtractChainEnds.
    void SubtractChainEndsChunk(int64_t chunk, int64_t chunks);
    // GatherBoundary and ScatterBoundary of block m_blocks[b] through the
    // links collected at the start (same values, same order).
    void GatherBlock(std::size_t b) const;
    void ScatterBlock(std::size_t b) const;
    // Every block's ScatterBlock at once, on the threads, from the products
    // in m_linkProducts: the same sums.
    void ScatterAll() const;
    // Asks the cache for what block m_blocks[b] reads in a product (its
    // interior records, factor, split couplings and the skeleton records its
    // copies come from), so that one block's memory traffic overlaps the
    // work of the block before it. No effect past the last block.
    void PrefetchBlock(std::size_t b) const;
    // The same for LinkedBlockProduct (the first lines of the layout's
    // parts and the sources' work), and the block record of m_blocks[b + 1]:
    // the blocks of a chunk on the threads are worked with the next block's
    // memory on its way.
    void PrefetchLinkedBlock(std::size_t b) const;
    void Report(int64_t iteration, double fraction);
    // Fails the solve when a value Finish left is not a finite number.
    void CheckFiniteSolution() const;

    // The skeleton record behind one boundary copy of a block: where the
    // gather reads work and product (null: a node of a prescribed edge, whose
    // copy takes zeros) and where the scatter writes the product back (null:
    // a fixed vertex or a prescribed edge). Collected once per solve in loop
    // order, so that every product reads the boundary through one flat list
    // instead of walking the tips, edges and vertices of every loop again.
    struct BoundaryLink {
        SolverSkeletonUnknown* source;
        SolverSkeletonUnknown* target;
    };

    Solver& m_solver;
    CancelCheck m_cancel;
    CgLimits m_limits;
    int64_t m_iterations = 0;
    WorkState m_workState = WorkState::kOther;
    // The skeleton is m_vertices followed by the inner nodes of m_edges, edge
    // by edge (no other unknowns join it): Step can then run the chains'
    // forward sweeps as it goes.
    bool m_skeletonIsVerticesAndChains = false;
    // Some vertex is an equipotential slave or some edge's nodes share one
    // unknown: only then do the solver's slave and master passes (each a
    // walk of every vertex and edge) run in the preconditioner and after
    // each product. Neither changes during a solve.
    bool m_hasSharedUnknowns = false;
    // Vertices first, then edge nodes. From the arena: at 1M nodes the list
    // is made on the calling thread between the assembly and the first step,
    // where fresh heap pages cost their faults while the workers wait; the
    // arena serves memory the assembly already touched and gave back.
    std::vector<SolverSkeletonUnknown*, ChunkArena::Allocator<SolverSkeletonUnknown*>> m_skeleton;
    std::vector<SolverVertex*> m_vertices;              // active, not fixed
    std::vector<SolverVertex*> m_periodicSlaves;        // active periodic slaves
    std::vector<SolverEdge*> m_joinChains;              // iterated join chains of the pairs
    std::vector<SolverEdge*> m_edges;                   // active, not prescribed
    std::vector<SolverBlock*> m_blocks;                 // active
    UninitializedVector<BoundaryLink> m_boundaryLinks;  // every block's copies, block after block
    std::vector<std::size_t> m_blockLinks;  // per block its first link; one more at the end
    // On threads (Solver::parallelBlocks): the skeleton records the copies
    // add to, each with its copies (their links, m_scatterSources from
    // m_scatterStart[t] to m_scatterStart[t + 1]) in block order. Not
    // cleared when sized: the grouping writes every slot on the threads,
    // which also first touch their pages.
    UninitializedVector<SolverSkeletonUnknown*> m_scatterTargets;
    UninitializedVector<std::size_t> m_scatterStart;
    UninitializedVector<std::size_t> m_scatterSources;
    // On threads: per link the product of its copy, as the block left it
    // for the scatter. A product reads the boundary's work through the links
    // and leaves its products here, 8 bytes a copy, instead of writing and
    // then reading again two fields of every copy's record (a cache line or
    // two of 176 bytes each): at 1M nodes that was some 100 MB of memory
    // traffic a step. Written whole by every product before it is read.
    UninitializedVector<double> m_linkProducts;
    static constexpr int64_t kScatterChunk = 4096;
    // The edges of Step and PreconditionBackward in chunks of kStepChunk,
    // on threads or not: each chunk's sum (added in chunk order, so the sum
    // is the same with any number of threads) and per edge what its sweep or
    // product gives its end vertices (added in edge order afterwards).
    static constexpr int64_t kStepChunk = 32;
    // The chunks of such a loop over n items: chunks of `size` in a large
    // solve (Solver::largeSolve), else one. The first chunk's sum starts
    // from the sum the loop continues, so that one chunk adds its terms in
    // the order of a plain loop, bit for bit.
    int64_t LoopChunks(int64_t n, int64_t size) const;
    static double SumInChunkOrder(const std::vector<double>& sums);
    struct ChainEnds {
        bool swept;
        double fromStart, fromEnd;
    };
    std::vector<double> m_chunkSums;
    std::vector<ChainEnds> m_chainEnds;
    // The chains' ends grouped by vertex (CollectChainEnds): the vertices in
    // array order, each with its ends (m_endCodes from m_endStart[i] to
    // m_endStart[i + 1]; 2k: the start of m_edges[k], 2k + 1: its end) in
    // edge order. Per scatter target its place among the vertices (-1: not
    // one), and the vertices that are no scatter target.
    bool m_groupedEnds = false;
    std::vector<SolverVertex*> m_endVertices;
    std::vector<std::size_t> m_endStart;
    std::vector<std::size_t> m_endCodes;
    std::vector<int64_t> m_targetEnds;
    std::vector<std::size_t> m_loneEnds;
    // PreconditionBackward left the chains' operator terms of the vertices'
    // products to the next scatter (ScatterAll adds them before the copies).
    bool m_productEndsPending = false;
    static constexpr int64_t kEndChunk = 2048;
    // ApplyPrepared's sum (w, S w - rho) in chunks of kSumChunk skeleton
    // unknowns, added in chunk order.
    static constexpr int64_t kSumChunk = 1024;
    std::vector<double> m_skeletonSums;
    // Per block (m_blocks): whether Finish left a value that is not a finite
    // number among its interior nodes (CheckFiniteSolution).
    std::vector<char> m_blockNotFinite;
    // FusedStep works the vertices in chunks of kVertexChunk on the
    // threads, each vertex's term of a sum also kept here, in vertex order
    // (its term of (w, rho) in the backward phase, its new residual in the
    // updates), so that the terms are added on one thread in the order of
    // the plain loop. The first chunk of edges runs beside them: its nodes'
    // terms are kept too, and follow the vertices' in that chunk's sum.
    static constexpr int64_t kVertexChunk = 1024;
    std::vector<double> m_vertexTerms;
    std::vector<double> m_firstChunkTerms;
    // FusedStep's scatter and sum (w, S w - rho) as one phase, chunk by
    // chunk of the sum (CollectSumScatter): per chunk of kSumChunk skeleton
    // unknowns the scatter's targets among them (m_sumTargets[c] to
    // m_sumTargets[c + 1]) and the vertices with chain ends but no copies
    // among them (m_sumLoneEnds from m_sumLoneStart[c] to
    // m_sumLoneStart[c + 1], places in m_endVertices); such vertices that
    // are no unknowns of the skeleton (fixed ones) in m_otherLoneEnds. Every
    // term of an unknown's product is added within its own chunk, before
    // that chunk's sum reads it. Not when some vertex or edge shares an
    // unknown (their products are gathered after the scatter), nor when the
    // targets do not follow the skeleton's order.
    bool m_sumsWithScatter = false;
    std::vector<std::size_t> m_sumTargets;
    std::vector<std::size_t> m_sumLoneStart;
    std::vector<std::size_t> m_sumLoneEnds;
    std::vector<std::size_t> m_otherLoneEnds;
};

// Helpers of the operator product.
// Per inner node of the edge product = secondDiagonal * work, then per
// segment of the chain (start vertex, inner nodes, end vertex) each end's
// product gains the operator coupling times the other end's work.
void ApplyChainOperator(SolverEdge& edge);
// The same for the inner nodes alone: the one term each end vertex's product
// gains is returned instead, so that edges sharing a vertex can run at once.
void ApplyChainOperatorToNodes(SolverEdge& edge, double& toStart, double& toEnd);
// Every interior-boundary record: boundary copy product -= value * interior work.
void ApplyInteriorToBoundary(SolverBlock& block);
// Every boundary-boundary record: each copy's product += value * the other's work.
void ApplyBoundaryCouplings(SolverBlock& block);

}  // namespace SolverSpace
