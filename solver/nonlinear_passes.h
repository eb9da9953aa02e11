#pragma once
// The nonlinear passes of the scalar solvers: within one time step the
// assembly of the residual and its Jacobian and a correction solve are
// repeated until the corrections fall below the precision level's target.
// Solver::RunNonlinearPasses (nonlinear_passes.cpp) drives them; this header
// holds the limits and the tolerance rule so that they can be checked alone.
//
// The nonlinear family's pass control and its limits (`PassInnerTolerance`: the inner tolerance of
// each pass, scaled by 2^-i from pass 13 and never below `kInnerToleranceFloor`;
// `kMaxNonlinearPasses`, `kMaxPassesWithoutDecrease`; messages 3068 and 3092);
// `nonlinear_passes.cpp` defines `Solver::RunNonlinearPasses` (the passes of one time step:
// assembly of the residual and Jacobian from the mesh section, a correction solve, until the
// change of the corrections falls below the precision level's target), `Solver::SolveCorrection`
// (one correction solve added to `value`) and the pass norms `SolverBlock::InteriorNorm`,
// `SolverEdge::ChainNorm`. The frame (`Solver::Run`, `AssemblePass`) runs them for the nonlinear
// family: each step starts from `value` = 0, fixed boundary couplings are dropped in residual
// form, the layers store `value`, and the adaptive step reads material and capacity curves at 0
// for its first estimate. Each correction solve is `Solver::SolveWithConstraints` (outer tolerance
// `kOuterToInnerTolerance` times the inner one), so conductors of held current, series loops and a
// coupled circuit work in this family too (see `nonlinear_coupling` below).

#include <cstdint>

namespace SolverSpace {

// Messages of the passes (resource strings).
inline constexpr int kMsgPassesNotConverging = 3068;  // five passes without a decrease
inline constexpr int kMsgPassLimit = 3092;            // the pass limit was reached
inline constexpr unsigned kTextSteadyPass = 3069;     // "%d": pass number (steady)
inline constexpr unsigned kTextTransientPass = 3056;  // "%d": pass number (transient)
inline constexpr unsigned kTextPassesDone = 3058;

// Passes in a row whose change does not decrease before the solve gives up.
inline constexpr int kMaxPassesWithoutDecrease = 5;
// The most passes one time step may take. Newton passes on a sound curve
// settle in well under twenty; a step that needs more is not converging, and
// without a cap the shrinking inner tolerance below would ask the inner
// solve for more than double precision can give.
inline constexpr int kMaxNonlinearPasses = 60;
// The smallest inner tolerance a pass asks for: a ratio of squared residual
// sums the conjugate gradients still reach in double precision.
inline constexpr double kInnerToleranceFloor = 1e-26;
// Tolerances of the first pass (outer, inner).
inline constexpr double kFirstPassOuterTolerance = 1e-7;
inline constexpr double kFirstPassInnerTolerance = 1e-9;
// The outer iteration of the conductor currents (and of a coupled circuit)
// stops at this multiple of the pass's inner tolerance.
inline constexpr double kOuterToInnerTolerance = 100.0;

// The inner tolerance c of pass `pass` (2, 3, ...): with `ratio` the pass
// norm over the first pass's, `previousChange` the change of the pass before
// and `target` the precision level's target:
// c = min(0.001 min(ratio, previousChange), 1e-9) while the change is at most
// 1, else target 1e-4; from pass 13 on c is scaled by 2^-pass; never below
// kInnerToleranceFloor. A ratio that is not a number counts as 1.
double PassInnerTolerance(int pass, double ratio, double previousChange, double target);

}  // namespace SolverSpace
