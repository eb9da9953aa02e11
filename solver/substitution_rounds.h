#pragma once
// The rounds in which the worker threads run the substitutions of a sparse
// LDL^T factor: one planner for every factor substituted on the threads (the
// scalar skeleton's vertex system, SparseElimination::SubstitutionPlan; the
// AC coarse vertex system, SolverSpaceEddy::CoarseSubstitution), so that
// both cut their elimination trees the same way.
//
// The factor is given by its elimination tree (an unknown's parent: the
// first, that is the smallest, later unknown its entries reach) and by each
// unknown's number of entries. An unknown's entries reach only its
// ancestors, so a subtree can be worked by one thread in elimination order
// once the subtrees hanging below it are done.
//
// A subtree light enough (a work of at most the round's limit, counted as
// the entries plus one for each unknown; by default a 64th of the whole and
// at least 1024) is one piece; a heavier one stays above, with its children
// looked at in turn. The unknowns left above (the pieces' separators) are
// cut again the same way, round after round, at a sixteenth of what is
// left, up to six rounds and while 8192 or more is left: each round's pieces
// hang only on pieces of the rounds before. A round's pieces, in the order their roots
// were found (from the last unknown down), are joined into tasks of at least
// the round's limit. What the last round leaves (the last separators) is
// worked alone, after the rounds going forward and before them going back.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/chunk_arena.h"

namespace SolverSpace {

template <class T>
using SubstitutionVector = std::vector<T, ChunkArena::Allocator<T>>;

// Plans the rounds of a factor of parent.size() unknowns. `parent[k]` is
// unknown k's parent, a later unknown, or static_cast<Index>(-1) for a
// root; unknown k holds `entryStart[k + 1] - entryStart[k]` entries
// (entryStart holds one more than parent). `pieceWork` above 0 is every
// round's limit (the most work of a piece, the least of a task) and rounds
// go on while at least two pieces' worth is left above (tests,
// measurements); at most 0 takes the limits from the factor's size.
//
// Task t works pieces[taskStart[t] .. taskStart[t + 1]) in that order (a
// piece's unknowns in elimination order, piece after piece); round r's
// tasks are roundStart[r] .. roundStart[r + 1]; `top` holds the unknowns of
// no piece, in elimination order. With no piece at all, taskStart and
// roundStart stay empty. The four are cleared first.
//
// Returns false, with the four empty, when a parent is not a later unknown
// or entryStart does not count the entries (a wrong size, a decrease): the
// caller then substitutes on one thread.
//
// Instantiated for int32_t unknowns with int64_t entry starts (the scalar
// solvers) and uint32_t unknowns with std::size_t ones (the AC solver).
template <class Index, class Offset>
bool PlanSubstitutionRounds(std::span<const Index> parent, std::span<const Offset> entryStart,
                            int64_t pieceWork, SubstitutionVector<Index>& pieces,
                            SubstitutionVector<std::size_t>& taskStart,
                            SubstitutionVector<std::size_t>& roundStart,
                            SubstitutionVector<Index>& top);

}  // namespace SolverSpace
