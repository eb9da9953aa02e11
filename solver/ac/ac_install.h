#pragma once
// The AC solver's place in the solve chain's stage table
// (problem/stage_table.h).

namespace SolverSpaceEddy {

// Installs SolveHarmonicProblem into the slot HarmonicSolver (kinds 6 and
// 8) and RunACPostSolveStage (ac_post_solve_stage.h) into the slot
// HarmonicPostSolve, so that AC problems solve end to end. A program calls it once at start-up,
// next to SolverSpace::InstallSolvers; calling it again installs the same entry again.
void InstallHarmonicSolver();

}  // namespace SolverSpaceEddy
