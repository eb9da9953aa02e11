#pragma once
// The minimum-degree LDL^T elimination of EliminateByMinimumDegree on a copy
// of the rings in arrays: the same pivots in the same order, the same factor
// entries in the same order and the same numbers, bit for bit.
//
// The coarse vertex system of a large solve (16,000 vertices at 1M nodes)
// fills in to several hundred thousand factor entries, which the rings'
// walk reached through a pointer to an item and another to its node (0.4 s
// at 1M). The procedure on arrays is shared with the scalar solvers' vertex
// system (solver/array_elimination_impl.h); the factor does not depend on
// which of the two procedures made it.

#include "solver/ac/ac_records.h"

namespace SolverSpaceEddy {

// Eliminates every node of the list `active` (a sentinel) as
// EliminateByMinimumDegree(eliminated, active, pool, factorPool) would:
// pivots to the end of `eliminated` (each with its reciprocal pivot in
// `diagonal`, its number of factor entries in `ringCount`, an empty ring and
// clear marks), their entries to `factorPool`; `active` ends empty. The
// coupling items stay in the pool the rings were made from, all of them
// dead: the caller resets that pool.
//
// Returns false, with nothing changed, when the rings cannot be copied as
// they stand: a half naming a node that is not in `active`, the ring's own
// node or a node that the ring names twice, an item that is not in both of
// its nodes' rings, or a ring whose length is not its count. The caller
// then runs EliminateByMinimumDegree, which handles or refuses such rings.
// A pivot that is zero or not finite fails with kMsgInvalidPivot, a ring
// outgrowing 16 bits with kMsgTooManyCouplings, as there.
bool EliminateInArrays(NodePart& eliminated, NodePart& active, MemPoolT<miEdge3>& factorPool);

}  // namespace SolverSpaceEddy
