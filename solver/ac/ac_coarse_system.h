#pragma once
// The coarse system of the AC solver's preconditioner: the vertex nodes
// coupled by the condensed couplings their edge chains leave (and by the
// segments of periodic pairs), factored once by the minimum-degree LDL^T.
//
// Use, after every chain is condensed (SolverEdge::CondenseChain):
//   CoarseSystem coarse(vertices);          // the active vertices
//   for (edge : edges) coarse.AddEdge(edge);
//   coarse.AddCoupling(a, b, value);        // periodic segments, if any
//   coarse.Factor(eliminated, factorPool);
// and, in every preconditioner application, SubstituteFactor(eliminated,
// factorPool) between the chains' forward and backward sweeps.
//
// A vertex takes part unless it is not live, fixed, a slave (flag 0x10) or
// a member of a linked group other than its master (flag 4 without 8);
// slaves and such members hold their master in `prev`, and their couplings
// go to the master.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solver/ac/ac_records.h"

namespace SolverSpaceEddy {

class CoarseSystem {
  public:
    // Puts the vertices that take part into the active list, with clear
    // marks, rings and ring counts.
    CoarseSystem(VertexNode* vertices, std::size_t count);
    explicit CoarseSystem(std::vector<VertexNode>& vertices)
        : CoarseSystem(vertices.data(), vertices.size()) {}
    CoarseSystem(const CoarseSystem&) = delete;
    CoarseSystem& operator=(const CoarseSystem&) = delete;

    // The condensed coupling of a live, non-periodic edge whose two end
    // vertices are not fixed, between the ends' representatives. When both
    // ends stand for the same node, that node's diagonal gains twice the
    // coupling (not for an equal-potential edge) and the edge's coupling is
    // cleared. Couplings of one pair of nodes are summed into one item.
    void AddEdge(SolverEdge& edge);
    // A coupling between two nodes that are not fixed (periodic segments),
    // summed into the pair's item.
    void AddCoupling(NodePart& a, NodePart& b, Complex value);
    // Factors the system into `eliminated` (made empty first) and
    // `factorPool`; the temporary coupling pool is freed.
    void Factor(NodePart& eliminated, MemPoolT<miEdge3>& factorPool);

    // The node that stands for vertex `v` in the system.
    static VertexNode* Representative(VertexNode* v);

  private:
    edge2pool m_pool;
    NodePart m_active;
};

// The coarse factor's substitution, run in every preconditioner step: the
// factor's entries in arrays by elimination position and the pivots' working
// values gathered into one dense vector, which stays in cache, where the
// factor pool's walk reached the values in vertex records spread over
// megabytes. The arithmetic and its order are those of SubstituteFactor.
//
// On the threads (Substitute with `parallel`) the forward sweep is turned
// around: each pivot subtracts the terms of the pivots before it itself, in
// elimination order (the order in which they reached it), and the backward
// sweep reads only later pivots already. The elimination tree (a pivot's
// parent: the first pivot its entries reach) is cut into light subtrees,
// grouped into tasks that the threads work each in order; the pivots above
// them are cut again the same way, in up to six rounds of tasks (each
// round's subtrees hang only on pivots of the rounds before), and the last
// separators left above are worked by the caller, after the rounds going
// forward and before them going back. A pivot's entries reach only its
// ancestors, so the numbers are those of the plain sweep, bit for bit, on
// any number of threads.
class CoarseSubstitution {
  public:
    // Takes the factor that CoarseSystem::Factor left in `eliminated` and
    // `factorPool`. When an entry reaches a node that is not one of the
    // list's pivots, or the counts do not match the pool, nothing is taken
    // and Substitute runs SubstituteFactor on them instead (which refuses a
    // broken factor); an entry that reaches an earlier pivot leaves the
    // sweeps on one thread. The pivots are found by their place in
    // `vertices` (`count` records) when they lie there, else through a map.
    // `pieceWork` is the least work (entries) of a task of subtrees; at
    // most 0 takes a default from the factor's size. The plan for the
    // threads is made at the first substitution on them, or here with
    // `plan`.
    void Build(const NodePart& eliminated, const MemPoolT<miEdge3>& factorPool,
               const VertexNode* vertices = nullptr, std::size_t count = 0, int64_t pieceWork = 0,
               bool plan = false);
    bool Built() const { return m_built; }
    // Forward and backward substitution on the pivots' working values, the
    // subtrees on the worker threads when `parallel` and the plan was made.
    void Substitute(const NodePart& eliminated, const MemPoolT<miEdge3>& factorPool,
                    bool parallel = false);

    // The layout, for tests and measurements (after a substitution on the
    // threads: the plan is made at the first).
    std::size_t Tasks() const { return m_taskStart.empty() ? 0 : m_taskStart.size() - 1; }
    std::size_t TopPivots() const { return m_top.size(); }
    // The rounds of subtrees (each round's pivots need only the rounds
    // before it going forward, only the later ones going back).
    std::size_t Rounds() const { return m_roundStart.empty() ? 0 : m_roundStart.size() - 1; }

  private:
    void Plan(int64_t pieceWork);
    void Forward(std::size_t j);
    void Backward(std::size_t k);

    // From the chunk arena: the entries' arrays are megabytes at 1M nodes,
    // and fresh pages of the heap cost a fault each (a tenth of a second
    // for these on one thread, in the first preconditioner step).
    bool m_built = false;
    bool m_dense = false;
    bool m_planned = false;
    bool m_planTried = false;
    int64_t m_pieceWork = 0;
    ArenaVector<NodePart*> m_pivots;
    ArenaVector<Complex> m_diagonal;
    ArenaVector<std::size_t> m_first;  // per pivot its first entry; one more at the end
    ArenaVector<uint32_t> m_targets;   // the entries' pivot positions
    ArenaVector<Complex> m_values;
    ArenaVector<Complex> m_x;
    // The plan: per pivot the entries reaching it, in elimination order of
    // their sources; the forward sweep's values before the pivots' scaling;
    // the subtrees' pivots task after task, each task's in elimination
    // order, and the pivots above them.
    ArenaVector<std::size_t> m_rowStart;
    ArenaVector<uint32_t> m_rowSource;
    ArenaVector<Complex> m_rowValue;
    ArenaVector<Complex> m_forward;
    ArenaVector<uint32_t> m_pieces;
    ArenaVector<std::size_t> m_taskStart;
    ArenaVector<std::size_t> m_roundStart;  // each round's first task; one more at the end
    ArenaVector<uint32_t> m_top;
};

}  // namespace SolverSpaceEddy
