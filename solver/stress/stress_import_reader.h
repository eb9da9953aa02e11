#pragma once
// The loads a linked stress problem imports: the file the import stage
// leaves under the problem's results name, read only after it has been
// checked to be exactly what this problem's mesh asks for.
//
// Layout (little-endian): the 44-byte results header ("KR", " 310", no
// layers, record size 0), then per node of the solver's numbering (active
// vertices, inner nodes of active edges, interior nodes of active blocks)
// two f32: the nodal force along x and y (axial and radial in axisymmetric
// problems), per metre of depth in plane problems and per radian in
// axisymmetric ones, the units of the system's own nodal loads.
//
// A file of another layout is refused before any value is used: a short
// header or a wrong signature or version (the header reader's exceptions),
// layers or a record size in the header (a results file, not an import
// file), a length other than the header plus eight bytes per node, or a
// value that is not a finite number. Each refusal is
// CArchiveException(badIndex) naming `name` and saying what was found.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CFile;

namespace SolverSpaceStress {

class StressSystem;

// Reads and checks the whole file from its start; answers (fx, fy) per node.
std::vector<std::array<double, 2>> ReadStressImportFile(CFile& file, std::int32_t nodeCount,
                                                        const std::string& name);

// Adds the imported loads to the system's nodes (x and y components).
void AddImportedLoads(StressSystem& system, const std::vector<std::array<double, 2>>& loads);

}  // namespace SolverSpaceStress
