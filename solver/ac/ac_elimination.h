#pragma once
// Coupling rings and the exact complex-symmetric elimination of the AC
// solver.
//
// One LDL^T factorization (A = L D L^T, L unit lower triangular, no
// conjugation anywhere) serves the three direct eliminations of the solver:
// the interior nodes of each block, the coarse system of the vertex nodes
// and, in its one-dimensional form (SolverEdge::CondenseChain in
// ac_chain.cpp), the chain of nodes along each model edge.
//
// The elimination works on the coupling rings in minimum-degree order (the
// procedure the scalar solvers run on real records, written once for both in
// solver/minimum_degree_impl.h). The fill-in becomes new coupling items from
// the context's coupling pool; neighbours of a pivot whose whole
// neighbourhood lies within the pivot's ("indistinguishable" nodes) are
// eliminated right after it, as one group, without any fill computation:
// their couplings are gathered once into a small dense matrix, eliminated
// there, and the update of the remaining neighbours is written back with one
// walk of each of their rings. The
// factor is the eliminated list (each pivot keeps 1 / pivot in `diagonal`
// and its number of factor entries in `ringCount`) plus the factor entries
// (miEdge3: l = coupling / pivot, neighbour), one pivot after the other in
// the factor pool in elimination order.
//
// Failures are thrown as SolverSpace::SolverMessageError with the message
// id, so that a solve ends with its message instead of dividing by zero or
// writing NaN results:
// - kMsgInvalidPivot (3084): a pivot, or its reciprocal, that is zero or not
//   finite in either part (singular or indefinite data, a NaN that reached
//   the matrix). Complex-symmetric systems have no positive-definiteness
//   to rely on: a pivot can vanish exactly, e.g. [[j, 1], [1, -j]];
// - kMsgTooManyCouplings (3088): a node whose ring outgrows its 16-bit
//   count;
// - kMsgBrokenFactor (3089): a ring that does not hold the half it should,
//   or a factor pool whose entries do not match what the eliminated list
//   claims.

#include <cstdint>

#include "solver/ac/ac_records.h"
#include "solver/elimination_messages.h"
#include "solver/scoped_context.h"

namespace SolverSpaceEddy {

using SolverSpace::kMsgBrokenFactor;
using SolverSpace::kMsgInvalidPivot;
using SolverSpace::kMsgTooManyCouplings;

// The per-thread state of an elimination: its two lists and its two pools.
// Two solves on two threads never share one.
struct EliminationContext {
    NodePart* eliminated = nullptr;           // sentinel of the eliminated list
    NodePart* active = nullptr;               // sentinel of the active list
    edge2pool* couplingPool = nullptr;        // source of fill-in, sink of eliminated couplings
    MemPoolT<miEdge3>* factorPool = nullptr;  // receives the factor entries

    // The calling thread's context.
    static EliminationContext& Current();
};

// Makes `context` the calling thread's for the lifetime of the object and
// restores the former one afterwards (also when an elimination throws).
using ScopedEliminationContext = SolverSpace::ScopedContext<EliminationContext>;

// A new coupling item with `value` from `pool`: its first half (naming
// `first`) is appended to the ring of `second`, its second half (naming
// `second`) to the ring of `first`; each becomes its ring's last half and
// both ring counts grow by one. Returns the second half. A ring count that
// would pass 65535 fails with kMsgTooManyCouplings.
miHalfLink* AddCoupling(edge2pool& pool, NodePart& first, NodePart& second, Complex value);
// The same with the calling thread's coupling pool.
miHalfLink* AddCoupling(NodePart& first, NodePart& second, Complex value);

// The half of a's ring that names b (searched from a's last half round the
// ring); null when there is none.
miHalfLink* FindCoupling(const NodePart& a, const NodePart& b);

// Adds `value` to the coupling between a and b when a's ring has one, else
// makes it (AddCoupling(b, a, value)).
void AccumulateCoupling(edge2pool& pool, Complex value, NodePart& a, NodePart& b);
void AccumulateCoupling(Complex value, NodePart& a, NodePart& b);

// Unlinks both halves of `item` from their rings and returns it to `pool`.
// A ring that held only that half becomes empty; otherwise its node's ring
// pointer moves to the removed half's successor. Ring counts are not
// changed. A ring that does not hold its half fails with kMsgBrokenFactor.
void FreeCoupling(edge2pool& pool, miEdge* item);

// 1 / d in complex arithmetic; d or the result zero or not finite (in
// either part) fails with kMsgInvalidPivot.
Complex ReciprocalPivot(Complex d);

// Eliminates `pivot` (a member of the context's active list) and every
// neighbour that becomes indistinguishable from it; returns the node of the
// active list from which a sweep continues (the first pivot's successor,
// skipping the nodes eliminated here; the sentinel at the end).
NodePart* EliminateNode(NodePart& pivot);

// Makes the four the calling thread's context for the duration of the call
// and eliminates every node of `active` (a sentinel), appending the pivots
// to `eliminated` and their factor entries to `factorPool`. The order is
// minimum degree: find the smallest ring count m and the first node of the
// list that has it (ties go to the node first in the list), then sweep from
// there to the end of the list, eliminating every node whose count is at
// most m when the sweep reaches it; repeat until the list is empty. The
// nodes' marks must be clear and their ring counts must count their rings.
// Every coupling item of the rings is freed to `couplingPool`, which is also
// where fill-in comes from.
void EliminateByMinimumDegree(NodePart& eliminated, NodePart& active, edge2pool& couplingPool,
                              MemPoolT<miEdge3>& factorPool);

// Solves L D L^T x = b in place on the working values of the eliminated
// nodes (b in, x out). Neighbours that are not in the list take part as they
// stand (the forward sweep subtracts from them, the backward sweep reads
// them). A node whose working value is exactly zero skips its factor entries
// in the forward sweep without reading them.
void SubstituteFactor(const NodePart& eliminated, const MemPoolT<miEdge3>& factorPool);

}  // namespace SolverSpaceEddy
