#pragma once
// EliminationOrder: the steps of a vertex system's minimum-degree
// elimination found from its pattern alone, before its numbers are known.
//
// The elimination (array_elimination_impl.h) chooses its pivots, its groups
// and its fill by the rings' sizes and marks, which no value enters; the
// values only ride along. So the pattern can be eliminated while the blocks
// that give the numbers are still being assembled, writing down the operands
// of every step (ArrayElimination<R, true>::FindOrder), and the numbers are
// worked through those steps afterwards (ReplayOrder): the same operations in
// the same order on the same numbers, so the same factor bit for bit, without
// the rings' bookkeeping on the way to the iteration.

#include <cstdint>
#include <vector>

#include "base/chunk_arena.h"

namespace SolverSpace {

struct EliminationOrder {
    template <class T>
    using Vector = std::vector<T, ChunkArena::Allocator<T>>;

    // The pattern (given): nodes 0 .. nodes - 1 in the order of the active
    // list, and the couplings as node pairs (a, b), two numbers a pair, in
    // the order they are added. A pair met again adds to its first coupling.
    int32_t nodes = 0;
    Vector<int32_t> pairs;

    // Found: per pair its coupling item (the items of the pattern are 0, 1,
    // ... in the order of their first pairs), the number of items the
    // elimination uses with its fill, the nodes in elimination order, each
    // node's number of factor entries, and the steps' operands:
    // per pivot p: p, count, count (node, item); per neighbour in that order
    //   the updates as a count and (item, node), the fill as a count and
    //   (fill item, item); then 1 and a group, or 0. A group: g, k, its k
    //   members, its couplings as a count and (item, row, column), the
    //   rest's updates as a count and (item, row, column).
    Vector<int32_t> pairItem;
    int32_t items = 0;
    Vector<int32_t> eliminated;
    Vector<uint16_t> entries;
    Vector<int32_t> tape;
};

}  // namespace SolverSpace
