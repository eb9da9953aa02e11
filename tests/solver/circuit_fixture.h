#pragma once
// Transient magnetic problems with a coupled circuit for the end-to-end
// tests: a square conductor of side s ("Copper", its meshed area exactly
// s^2; axisymmetric: the section of a ring) in a square air box whose outer
// edges hold A = 0, a circuit file
// drawn as a series loop of devices, and the solve and post-solve entries
// called as the solve driver calls them.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "circuit/circuit_file.h"
#include "data/data_doc.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "problem/problem_doc.h"
#include "problem/solve_dialog.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"

namespace circuit_test {

using Examples::ProblemBuilder;

inline int Solve(CProblemDoc& problem) {
    SolveDialog dialog;
    problem.m_bSolving = true;
    problem.m_SolveResult.Clear();
    const int result = SolverSpace::SolveLinearProblem(problem, &dialog);
    problem.m_bSolving = false;
    return result;
}

inline int PostSolve(CProblemDoc& problem) {
    SolveDialog dialog;
    problem.m_bSolving = true;
    const int result = SolverSpace::RunScalarPostSolveStage(problem, &dialog);
    problem.m_bSolving = false;
    return result;
}

// A loop of devices drawn on the grid: each device's pin 1 meets the next
// one's pin 0; the last device's pin 1 is joined back to the first pin by
// two wires (up and back along y = 200).
inline std::vector<CircuitFileElement> SeriesLoop(
    const std::vector<std::tuple<std::int32_t, std::string, std::string>>& devices) {
    std::vector<CircuitFileElement> elements;
    CircuitPoint at{0, 0};
    for (const auto& [code, name, value] : devices) {
        elements.push_back(CircuitFileElement::Device(code, name, value, at));
        at = elements.back().Pin(1);
    }
    elements.push_back(CircuitFileElement::Wire(at, {at.x, 200}));
    elements.push_back(CircuitFileElement::Wire({at.x, 200}, {0, 200}));
    elements.push_back(CircuitFileElement::Wire({0, 200}, {0, 0}));
    return elements;
}

struct CoupledProblem {
    int coordinateClass = 0;  // 0 plane, 1 axisymmetric (x the axis, y the radius)
    double centre = 0.1;      // axisymmetric: the radius of the conductor's and box's centre
    double side = 0.01;       // conductor side s (m)
    double box = 0.05;        // half width of the air box
    double sigma = 1e6;       // S/m
    float depth = 0.5f;       // Lz (m)
    TimeRecord output{0.001f, 0.002f, 0.001f, 0};
    TimeRecord steps{0.0f, 0.002f, 0.0001f, 0};
    std::vector<CircuitFileElement> circuit;
    const char* conductorLabel = "Copper";
};

inline std::string BuildProblem(const std::string& folder, const CoupledProblem& s) {
    ProblemBuilder b(folder, 7, s.coordinateClass);
    const double h = s.side / 2, w = s.box;
    // Axisymmetric: the square section of a ring about the axis.
    const double c = s.coordinateClass == 1 ? s.centre : 0.0;
    b.Polygon({{-w, c - w}, {w, c - w}, {w, c + w}, {-w, c + w}});
    b.Polygon({{-h, c - h}, {h, c - h}, {h, c + h}, {-h, c + h}});
    b.Spacing(s.side / 4);
    b.BlockLabel({0, c}, s.conductorLabel).BlockLabel({0.7 * w, c + 0.7 * w}, "Air");
    b.EdgeLabel("Far", Examples::OnLineX(-w))
        .EdgeLabel("Far", Examples::OnLineX(w))
        .EdgeLabel("Far", Examples::OnLineY(c - w))
        .EdgeLabel("Far", Examples::OnLineY(c + w));
    b.Data(CDataDoc::kAreaList, s.conductorLabel,
           Examples::Permeability(1.0, 0, false, static_cast<float>(s.sigma)));
    b.Data(CDataDoc::kAreaList, "Air", Examples::Permeability(1.0));
    b.Data(CDataDoc::kEdgeList, "Far", Examples::PrescribedEdge(0));
    b.Mesh();
    b.Depth(s.depth);
    b.Times(s.output, s.steps);
    const std::string circuitPath = b.File("circuit.kcr");
    {
        CFile file(circuitPath, CFile::modeCreate | CFile::modeWrite);
        WriteCircuitFile(file, 1, s.circuit);
    }
    b.Circuit(circuitPath);
    return b.Write("coupled");
}

}  // namespace circuit_test
