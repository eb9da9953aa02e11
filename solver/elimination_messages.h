#pragma once
// Message ids (resource strings) of the exact eliminations' failures, the
// same for the scalar solvers (sparse_elimination.h) and the AC solver
// (ac/ac_elimination.h).

namespace SolverSpace {

// A pivot, or its reciprocal, that is zero or not a finite number.
inline constexpr int kMsgInvalidPivot = 3084;
// A node whose couplings outgrow its 16-bit count.
inline constexpr int kMsgTooManyCouplings = 3088;
// A ring that does not hold the half it should, or a factor whose entries do
// not match what the eliminated list claims.
inline constexpr int kMsgBrokenFactor = 3089;

}  // namespace SolverSpace
