#pragma once
// The minimum-degree LDL^T elimination of EliminateByMinimumDegree on a copy
// of the rings in arrays: the same pivots in the same order, the same factor
// entries in the same order and the same numbers, bit for bit.
//
// The coarse vertex system of a large solve (16,000 vertices at 1M nodes)
// fills in to several hundred thousand factor entries; walked as rings of
// pooled items, every step of the elimination follows a pointer to an item
// and another to the node it names, and the whole elimination waited on the
// memory (0.4 s at 1M). Here a node's ring is a short array of (neighbour,
// coupling) indices in the ring's order, the marks and the coupling values
// lie in arrays of their own, and every operation of the ring procedure
// (the ring turned so that the pivot's half comes first, the halves
// removed, fill appended as the last half, the indistinguishable
// neighbours eliminated as one dense group) is done on them in the same
// order with the same arithmetic: the factor does not depend on which of the
// two procedures made it.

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
