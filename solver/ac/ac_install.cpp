/*
 * Registers the AC solve and its post-solve step as two entries of the stage table, through which
 * the solve chain reaches them.
 */
#include "solver/ac/ac_install.h"

#include "problem/stage_table.h"
#include "solver/ac/ac_post_solve_stage.h"
#include "solver/ac/ac_solver.h"

namespace SolverSpaceEddy {

void InstallHarmonicSolver() {
    ProblemSpace::InstallStage(ProblemSpace::StageSlot::HarmonicSolver,
                               [](CProblemDoc& problem, SolveDialog& dialog) {
                                   // The table passes the dialog by reference, so the solver gets
                                   // a pointer that is not null.
                                   return SolveHarmonicProblem(problem, &dialog);
                               });
    ProblemSpace::InstallStage(ProblemSpace::StageSlot::HarmonicPostSolve,
                               [](CProblemDoc& problem, SolveDialog& dialog) {
                                   return RunACPostSolveStage(problem, &dialog);
                               });
}

}  // namespace SolverSpaceEddy
