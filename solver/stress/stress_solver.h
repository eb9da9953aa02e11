#pragma once
// The entry of the stress solver (problem kind 4: plane stress, plane
// strain, axisymmetric linear elasticity).
//
// SolveStressProblem reads the problem's model file and label data
// (stress_input.h), checks the supports, solves for the displacements
// (stress_system.h) and writes the results file "<problem>.res" next to the
// problem file: the header "KR" " 310" with its creation time and no layers,
// then 16 bytes per node (x and y displacement, little-endian doubles) in
// the order of StressInput: active vertices, inner nodes of active edges,
// interior nodes of active blocks. Prescribed nodes write their prescribed
// displacements; nothing that is not a finite number is ever written.
//
// It returns 0 on success and -1 on failure. Every failure is recorded in
// the problem's `m_SolveResult` and shown in a message box only when the
// solve is neither run for automation nor unattended; a failed solve leaves
// no results file. A stop through the progress window (or the problem no
// longer marked solving) fails silently with the stopped (or closed)
// result. A problem with links takes the nodal loads the import stage wrote
// under its results name: the file is moved to a numbered name, checked in
// full (header, node count, exact size, finite values;
// stress_import_reader.h) and deleted however the solve ends; a link that
// cannot load a stress problem (LinkFitsKind: temperature fields of heat
// problems, forces of electric and magnetic ones) is refused with message
// 3165.

class CProblemDoc;
class SolveDialog;

namespace SolverSpaceStress {

// `progress` may be null (nothing is shown and nobody can ask for a stop).
int SolveStressProblem(CProblemDoc& problem, SolveDialog* progress);

// Installs SolveStressProblem and RunStressPostSolveStage
// (stress_post_solve_stage.h) into the stage table (slots StressSolver and
// StressPostSolve). A program calls it once at start-up, beside
// SolverSpace::InstallSolvers; calling it again installs the same entries.
void InstallStressSolver();

// The tolerance of a precision level (0, 1, 2; others clamped): the squared
// residual norm relative to the squared load norm.
double StressTolerance(int precision);

}  // namespace SolverSpaceStress
