#include "solver/ac/ac_install.h"

#include "problem/stage_table.h"
#include "solver/ac/ac_solver.h"

namespace SolverSpaceEddy {

void InstallHarmonicSolver() {
    ProblemSpace::InstallStage(ProblemSpace::StageSlot::HarmonicSolver,
                               [](CProblemDoc& problem, SolveDialog& dialog) {
                                   return SolveHarmonicProblem(problem, &dialog);
                               });
}

}  // namespace SolverSpaceEddy
