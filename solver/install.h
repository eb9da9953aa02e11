#pragma once
// The entries of the scalar-potential solvers and their installation into
// the solve chain's stage table (problem/stage_table.h).
//
// Each entry builds one solver object on its own stack, runs it and destroys
// it, also when the run throws. It returns 0 on success and -1 on failure;
// a failure is always recorded in the problem's `m_SolveResult` before the
// entry returns, and is shown in a message box only when the solve is
// neither run for automation nor unattended. A failed solve leaves no
// results file behind.

class CProblemDoc;
class SolveDialog;

#include <cstddef>

namespace SolverSpace {

// The linear family: assembles and solves once per time step (steady
// problems: once). `progress` may be null (nothing is shown and nobody can
// ask for a stop).
int SolveLinearProblem(CProblemDoc& problem, SolveDialog* progress);

// The nonlinear family: nonlinear passes (material curves, value-dependent
// sources, radiation) within every time step. `progress` may be null.
int SolveNonlinearProblem(CProblemDoc& problem, SolveDialog* progress);

// The bytes of the blocks' values that a threaded solve lays out in one
// group while it writes the group before (1 MiB when 0; at least one
// block's values whatever it is). For tests, which reach several groups
// with small problems.
void SetLayerGroupBytes(std::size_t bytes);

// Installs both entries into the stage table (slots LinearSolver and
// NonlinearSolver). A program calls it once at start-up; calling it again
// installs the same entries again.
void InstallSolvers();

}  // namespace SolverSpace
