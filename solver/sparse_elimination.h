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
// While an unknown's neighbourhood is being eliminated its savedRightSide
// serves as scratch (the coupling with the pivot, or its place in the
// group); that field is only filled by the outer iteration, after the
// factorization.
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

}  // namespace SparseElimination

}  // namespace SolverSpace
