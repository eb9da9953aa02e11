/*
 * Puts the linear and nonlinear solve entries into the stage table, each wrapped in a lambda that
 * turns the table's dialog reference into the pointer the entry takes, so installed entries
 * receive a non-null dialog.
 */
#include "solver/install.h"

#include "problem/stage_table.h"

namespace SolverSpace {

void InstallSolvers() {
    using ProblemSpace::StageSlot;
    ProblemSpace::InstallStage(StageSlot::LinearSolver,
                               [](CProblemDoc& problem, SolveDialog& dialog) {
                                   return SolveLinearProblem(problem, &dialog);
                               });
    ProblemSpace::InstallStage(StageSlot::NonlinearSolver,
                               [](CProblemDoc& problem, SolveDialog& dialog) {
                                   return SolveNonlinearProblem(problem, &dialog);
                               });
}

}  // namespace SolverSpace
