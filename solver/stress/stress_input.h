#pragma once
// The input of the stress solver: the model file's mesh and the label data
// of a stress problem turned into a StressSystem with every load, spring and
// prescribed displacement, its nodes numbered in the order of the results
// file:
// - the active vertices (those on an edge of an active block), in model
//   order;
// - the inner nodes of every active edge (an edge beside an active block),
//   edge by edge in model order, each from the edge's first end to its
//   second;
// - the interior nodes of every active block (a block whose label has all
//   three moduli), block by block in model order.
//
// Every count, index, ring and loop of the model file is checked by
// ModelSpace::ModelTopology and ModelSpace::AreaMeshReader before use; the
// triangles of each block mesh are checked to close (each found once from
// every one of its three edges), else the file is refused with
// CArchiveException(badIndex) naming the area record. A short file fails
// with CFileException(endOfFile).
//
// Failures of the data (thrown as SolverSpace::SolverMessageError or
// SolverTextError): 3011/3012/3013 and the label name for a label missing
// from both data documents, 3017 for a node at a negative radius in an
// axisymmetric problem, 3018 for an active block without mesh, 3019 when no
// block has elastic constants, a text for a curve where the solver needs a
// value or a formula. Formula errors pass as the data layer throws them.
//
// Loads and supports, all at time 0, formulas evaluated in metres:
// - blocks: body force (N/m^3) and thermal strain (expansion coefficients
//   and temperature difference, unless the temperature is imported) at
//   each triangle's centroid; constants in polar axes turned by the
//   centroid's direction;
// - edges: prescribed components a0 + a1 x + a2 y at every node (polar:
//   radial and tangential at the node), traction (N/m^2) and pressure (Pa,
//   positive pushing into the block) on every segment, applied once from
//   the active block beside the edge (its second side when both are);
// - vertices: prescribed components, a point force (axisymmetric: per
//   radian, divided by 2 pi) and springs (stiffness and displacement per
//   component; axisymmetric: divided by 2 pi). A vertex fixed in both
//   components by its own label ignores its force and springs.
// A vertex takes the prescribed components of its own label and of the
// prescribing edges that meet there (equal components of one frame
// averaged, its own label's components overriding the edges'); when
// Cartesian and polar conditions meet, those independent of one another
// fix both Cartesian components (solved from them), dependent ones fix one.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "solver/stress/stress_system.h"

class CDataDoc;
class CFile;
class CProblemDoc;

namespace SolverSpaceStress {

struct StressSetup {
    Formulation formulation = Formulation::kPlaneStress;
    int precision = 1;                           // 0, 1 or 2
    CDataDoc* dataDocs[2] = {nullptr, nullptr};  // either may be null
    std::string modelPath;                       // names the model file in errors
    // A linked temperature field: the import stage has already turned it
    // into nodal loads, taking the label's thermal-strain value as the
    // reference temperature, so that value is not applied again here.
    bool importedTemperature = false;

    // Kind 4 problems: coordinate class 1 axisymmetric, else plane strain
    // when the problem's flag says so, else plane stress; a link of the
    // temperature tag sets importedTemperature.
    static StressSetup FromProblem(const CProblemDoc& problem);
};

struct StressInput {
    std::unique_ptr<StressSystem> system;
    int32_t vertexNodes = 0;    // nodes 0 .. vertexNodes - 1
    int32_t edgeNodes = 0;      // the next edgeNodes nodes
    int32_t interiorNodes = 0;  // the rest
};

// Reads the model file (positioned at its start) and the label data.
// `blockDone(done, count)` (may be empty) is called after every block of
// the model, and may throw to abandon the reading.
StressInput ReadStressInput(CFile& modelFile, const StressSetup& setup,
                            const std::function<void(int32_t, int32_t)>& blockDone = {});

}  // namespace SolverSpaceStress
