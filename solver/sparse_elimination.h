#pragma once
// Exact sparse elimination of the scalar solvers.
//
// Three kinds of symmetric systems are factorized once per assembly pass and
// used by every step of the conjugate gradients:
// - the interior unknowns of an active block (SolverBlock::FactorizeInterior,
//   SolverBlock::SolveInterior);
// - the preconditioner chain of a model edge, eliminated onto its two end
//   vertices (SolverEdge::FactorizeChain, ChainForward, ChainBackward);
// - the preconditioner system of the vertices that remains once every chain
//   is eliminated (Solver::FactorizeSkeleton, Solver::SolveVertexSystem).
//
// Blocks and the vertex system use one LDL^T elimination on the coupling
// rings in minimum-degree order (the procedure the AC solver runs on its
// complex records too, written once in minimum_degree_impl.h): fill-in
// becomes new coupling items of the working pool, neighbours that become
// indistinguishable from the pivot are eliminated right after it without
// any fill computation (as one group: their couplings are gathered once into
// a small dense matrix, eliminated there, and the update of the remaining
// neighbours is written back with one walk of each of their rings), and the
// factor is
// left as a list of eliminated unknowns (each holding its reciprocal pivot in
// `diagonal` and its number of factor entries in `degree`) plus their factor
// entries (miEdge3: multiplier = coupling / pivot, target), one after the
// other in the factor pool in elimination order.
//
// While an unknown's neighbourhood is being eliminated it needs a scratch
// value (the coupling with the pivot, or its place in the group): a block's
// unknowns use their savedRightSide, which the outer iteration fills only
// after the factorization; the vertex system uses an array of the solver's,
// one value per vertex, because its elimination may run on a thread of its
// own while the outer iteration saves the conductors' right sides
// (Solver::StartSkeletonFactor).
//
// Failures: a pivot that is zero or not finite (invalid material data, a
// NaN that reached the matrix) fails with message kMsgInvalidPivot; an
// unknown whose couplings outgrow the 16-bit degree count fails with
// kMsgTooManyCouplings. Both are thrown as SolverMessageError, so the solve
// ends with its message instead of dividing by zero or reading a wrong
// number of factor entries. A factor pool whose entries do not match what
// the eliminated list claims (or a ring that does not hold its own item)
// fails with kMsgBrokenFactor rather than read past the pool.

#include <cstdint>
#include <vector>

#include "base/chunk_arena.h"
#include "solver/elimination_messages.h"
#include "solver/solver_records.h"

namespace SolverSpace {

namespace SparseElimination {

// Makes the four the calling thread's EliminationContext for the duration
// of the call (the former context is restored afterwards, also on failure)
// and eliminates every unknown of `activeRing`, appending them to
// `eliminatedList` and their factor entries to `factorPool`. The order is
// minimum degree: find the smallest degree m and the first unknown of the
// ring that has it, then sweep from there to the end of the ring,
// eliminating every unknown whose degree is at most m when the sweep reaches
// it; repeat until the ring is empty. The unknowns' workFlags must have
// their marks clear and their degrees must count their rings
// (SplitCouplings, FactorizeSkeleton). Every coupling item of the rings is
// freed to `workingPool`, which is also where fill-in comes from.
void Factorize(SolverUnknown& activeRing, SolverUnknown& eliminatedList, edge2pool& workingPool,
               MemPoolT<miEdge3>& factorPool);

// Eliminates `pivot` (a member of the context's active ring) and every
// neighbour that becomes indistinguishable from it; returns the unknown of
// the active ring from which a sweep continues (the sentinel at the end).
SolverUnknown* EliminateUnknown(SolverUnknown& pivot);

// Solves L D L^T x = b in place on the `work` of the eliminated unknowns
// (b in, x out). Targets that are not in the list take part as they are
// (the forward sweep subtracts from them, the backward sweep reads them).
void Substitute(const SolverUnknown& eliminatedList, const MemPoolT<miEdge3>& factorPool);

// 1 / pivot; a zero or non-finite pivot or reciprocal fails with
// kMsgInvalidPivot.
double ReciprocalPivot(double pivot);

// A factor laid out for substitutions on the worker threads (the vertex
// system of a large solve, solved once in every step of the iteration).
//
// Substitute gives the numbers of SparseElimination::Substitute bit for bit,
// with any number of threads: the forward sweep is turned around, each
// unknown subtracting the terms of the unknowns before it itself (in
// elimination order, the order in which they reached it before), and the
// backward sweep already reads only later unknowns. The elimination tree (an
// unknown's parent: the first unknown its entries reach) is cut into
// independent subtrees, each worked in order by one thread; the unknowns
// above them are cut the same way again in a few more rounds (each round's
// subtrees hang only on the rounds before), and what the last round leaves
// (the last separators) is worked by one thread, after the rounds going
// forward and before them going back (all of it phases of one loop of the
// pool, the separators run by the thread that ended the last forward
// round). The unknowns' values stay in compact arrays meanwhile, so the
// sweeps do not walk the records' rings.
class SubstitutionPlan {
  public:
    // Lays out the factor of `eliminatedList` in `factorPool` (as Factorize
    // left them). Returns false and stays empty when the factor reaches an
    // unknown outside the list, an earlier unknown, or does not match the
    // counts: Substitute then cannot stand in for the plain sweep.
    // `pieceWork` is the least work (entries) of a group of subtrees handed
    // to one thread; at most 0 takes a default from the factor's size.
    bool Build(const SolverUnknown& eliminatedList, const MemPoolT<miEdge3>& factorPool,
               int64_t pieceWork = 0);
    void Clear();
    // Whether the plan holds the factor of `factorPool` (built from it and
    // not cleared since).
    bool Holds(const MemPoolT<miEdge3>& factorPool) const {
        return m_built && m_pool == &factorPool && m_entries == factorPool.GetCount();
    }
    // Solves L D L^T x = b in place on the `work` of the list's unknowns,
    // the subtrees on the threads when `parallel`.
    void Substitute(bool parallel);

    // The layout, for tests and measurements.
    std::size_t Unknowns() const { return m_nodes.size(); }
    std::size_t Tasks() const { return m_taskStart.empty() ? 0 : m_taskStart.size() - 1; }
    // Rounds of subtrees: each round's hang only on the rounds before.
    std::size_t Rounds() const { return m_roundStart.empty() ? 0 : m_roundStart.size() - 1; }
    std::size_t TopUnknowns() const { return m_top.size(); }
    int64_t TopEntries() const { return m_topEntries; }

  private:
    // The plan's arrays (a few megabytes at 1M nodes) come from the arena,
    // where memory the solve already cleared once is reused, rather than
    // from fresh heap pages faulted in one by one.
    template <class T>
    using PlanVector = std::vector<T, ChunkArena::Allocator<T>>;

    void Forward(int32_t i);
    void Backward(int32_t i);

    bool m_built = false;
    const MemPoolT<miEdge3>* m_pool = nullptr;
    int64_t m_entries = 0;
    int64_t m_topEntries = 0;
    PlanVector<SolverUnknown*> m_nodes;  // elimination order
    // Columns: unknown i's entries (target, multiplier) from m_colStart[i].
    PlanVector<int64_t> m_colStart;
    PlanVector<int32_t> m_colTarget;
    PlanVector<double> m_colValue;
    // Rows: the entries reaching unknown i, in elimination order of their
    // sources, from m_rowStart[i].
    PlanVector<int64_t> m_rowStart;
    PlanVector<int32_t> m_rowSource;
    PlanVector<double> m_rowValue;
    // The subtrees' unknowns, subtree after subtree, each in elimination
    // order; task t works m_pieces[m_taskStart[t] .. m_taskStart[t + 1]).
    PlanVector<int32_t> m_pieces;
    PlanVector<std::size_t> m_taskStart;
    // Round r's tasks are m_roundStart[r] .. m_roundStart[r + 1].
    PlanVector<std::size_t> m_roundStart;
    PlanVector<int32_t> m_top;  // the rest, in elimination order
    // Per unknown: the forward sweep's value before the pivot's scaling (what
    // later unknowns subtract a multiple of) and the current value.
    PlanVector<double> m_forward;
    PlanVector<double> m_value;
};

}  // namespace SparseElimination

}  // namespace SolverSpace
