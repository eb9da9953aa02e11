// Block labels whose blocks are separate conductors, end to end: two round
// copper wires of one label, each in its own air cell (A = 0 on the cell's
// far circle, so neither wire sees the other's field and each is the round
// wire of the closed form), at the label's total current and in series
// under the label's voltage; the conductor block of the solver's file and
// of the post-solve stage's; in series in a circuit. Also the frequency -> 0
// limit against the magnetostatic solver on the same model, and AC
// conduction without a circuit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "circuit/circuit_file.h"
#include "data/data_doc.h"
#include "data/labels_ac.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/ac/ac_circuit.h"
#include "solver/ac/ac_post_solve_stage.h"
#include "solver/ac/ac_solver.h"
#include "solver/install.h"
#include "solver/solver.h"
#include "tests/ac_solver/ac_test_support.h"
#include "tests/temp_dir.h"

namespace {

using Examples::AcConduction;
using Examples::AcMaterial;
using Examples::AcPrescribed;
using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;
using SolverSpaceEddy::AcConductor;
using SolverSpaceEddy::Complex;

using ac_test::kMu0;
using ac_test::kPi;
constexpr double kCopperSigma = 5.8e7;
constexpr double kFrequency = 50.0;
constexpr double kCellRadius = 0.02;  // A = 0 on each cell's far circle

// The two cells: a wire of radius a about (cx, 0).
struct Cell {
    double cx, a;
};
constexpr Cell kCells[2] = {{0.0, 0.005}, {0.05, 0.004}};

// Z' of a round wire of radius a in a cell of radius R (ohm/m): the
// internal impedance k J0(k a) / (2 pi a sigma J1(k a)), k = (1 - j) /
// delta, and the reactance of the flux between a and R.
Complex WireImpedance(double a) {
    using Examples::Setup::BesselJ;
    const double delta = 1.0 / std::sqrt(kPi * kFrequency * kMu0 * kCopperSigma);
    const Complex k = Complex(1, -1) / delta;
    const Complex inner = k * BesselJ(0, k * a) / (2 * kPi * a * kCopperSigma * BesselJ(1, k * a));
    return inner + Complex(0, kFrequency * kMu0 * std::log(kCellRadius / a));
}

// The closed form for the meshed wire: its resistance follows the meshed
// polygon's area, a little below the circle's.
Complex MeshedWireImpedance(double a, double area) {
    const Complex z = WireImpedance(a);
    return {z.real() * kPi * a * a / area, z.imag()};
}

Examples::PointTest OnCellCircle(double cx, double r) {
    return [cx, r](Point p) { return std::abs(std::hypot(p.x - cx, p.y) - r) < 1e-6 * r; };
}

// Draws both cells; the wires take `wireLabel[i]`, the air "Air", the far
// circles "Far" (A = 0).
void Cells(ProblemBuilder& b, const char* const wireLabel[2]) {
    for (const Cell& c : kCells) {
        b.Edge({c.cx - c.a, 0}, {c.cx + c.a, 0}, kPi).Edge({c.cx + c.a, 0}, {c.cx - c.a, 0}, kPi);
        b.Edge({c.cx - kCellRadius, 0}, {c.cx + kCellRadius, 0}, kPi)
            .Edge({c.cx + kCellRadius, 0}, {c.cx - kCellRadius, 0}, kPi);
    }
    b.Spacing(0.0004);
    for (int i = 0; i < 2; ++i) {
        const Cell& c = kCells[i];
        b.BlockLabel({c.cx, 0}, wireLabel[i]).BlockLabel({c.cx + 0.012, 0}, "Air");
        b.EdgeLabel("Far", OnCellCircle(c.cx, kCellRadius));
    }
    b.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kEdgeList, "Far", AcPrescribed(0.0f));
}

HEAreaBody Copper(float source, bool totalCurrent, bool serial) {
    HEAreaBody body;
    body.reluctivityX = body.reluctivityY = kAcInvMu0;
    body.conductivity = static_cast<float>(kCopperSigma);
    body.totalCurrent = totalCurrent ? 1 : 0;
    body.serial = serial ? 1 : 0;
    body.source.Amplitude().SetValue(source);
    return body;
}

// The conductor block of a results file behind the 44-byte header (the
// solver's file, or the stage's with the solver's header kept).
std::vector<std::complex<float>> ConductorBlock(const std::string& path, std::size_t count) {
    CFile file;
    EXPECT_TRUE(file.Open(path, CFile::modeRead));
    const FinalResultsLayout layout(file, FinalResultsLayout::HeaderOfKind(6));
    layout.SeekLayer(file, 0);
    std::vector<std::complex<float>> out;
    for (std::size_t c = 0; c < count; ++c) {
        float pair[2] = {0, 0};
        EXPECT_EQ(file.Read(pair, 8), 8u);
        out.emplace_back(pair[0], pair[1]);
    }
    return out;
}

// The node values of a results file behind its header and `skip` bytes.
std::vector<Complex> NodeValues(const std::string& path, bool complex, std::size_t skip) {
    CFile file;
    EXPECT_TRUE(file.Open(path, CFile::modeRead));
    ReadResultsHeader(file);
    if (skip != 0) file.Seek(static_cast<int64_t>(skip), CFile::current);
    std::vector<Complex> out;
    double pair[2] = {0, 0};
    while (file.Read(pair, complex ? 16 : 8) == (complex ? 16u : 8u))
        out.emplace_back(pair[0], complex ? pair[1] : 0.0);
    return out;
}

class AcSeparateConductors : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }

    int Run(SolverSpaceEddy::Solver& solver, CProblemDoc& problem) {
        problem.m_bSolving = true;
        problem.m_SolveResult.Clear();
        const int result = solver.Run();
        problem.m_bSolving = false;
        return result;
    }
    std::string ResultsOf(const CProblemDoc& problem) const {
        return ResultsPathOf(problem.GetPathName()).str();
    }

    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return kIdOk;
    }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
};

TEST_F(AcSeparateConductors, EachWireOfOneLabelCarriesTheLabelsCurrent) {
    // One label "Wire" on both wires, total current 1 A, its blocks separate
    // conductors: each wire carries 1 A, and its source field per ampere is
    // its own impedance (2.1990e-4 + 1.0280e-4j ohm/m for a = 5 mm).
    const char* const oneLabel[2] = {"Wire", "Wire"};
    ProblemBuilder b(m_dir.Path(), 6);
    Cells(b, oneLabel);
    b.Data(CDataDoc::kAreaList, "Wire", Copper(1.0f, true, true));
    b.Mesh();
    OpenedProblem problem(b.Write("separate"));
    problem->m_fFrequency = static_cast<float>(kFrequency);
    std::vector<AcConductor> separate;
    {
        SolveDialog dialog;
        SolverSpaceEddy::Solver solver(&*problem, &dialog);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        ASSERT_EQ(solver.conductors.size(), 2u);
        const std::vector<Complex> total = solver.ConductorCurrents();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const AcConductor& c = solver.conductors[static_cast<std::size_t>(i)];
            EXPECT_TRUE(c.used && c.outer);
            EXPECT_FALSE(c.series);
            const double a = kCells[i].a;
            // Each conductor's area is its own wire's, not the label's.
            EXPECT_NEAR(c.area, kPi * a * a, 2e-3 * kPi * a * a);
            EXPECT_LT(std::abs(total[static_cast<std::size_t>(i)] - Complex(1, 0)), 1e-5);
            const Complex z = c.x / c.area / kCopperSigma;
            const Complex exact = MeshedWireImpedance(a, c.area);
            EXPECT_NEAR(z.real(), exact.real(), 0.004 * exact.real());
            EXPECT_NEAR(z.imag(), exact.imag(), 0.01 * exact.imag());
        }
        EXPECT_NEAR(WireImpedance(0.005).real(), 2.1990e-4, 5e-8);
        EXPECT_NEAR(WireImpedance(0.005).imag(), 1.0280e-4, 5e-8);
        separate = solver.conductors;
    }
    // The solver's conductor block: one source density per wire.
    const std::vector<std::complex<float>> solverBlock = ConductorBlock(ResultsOf(*problem), 2);
    for (std::size_t i = 0; i < 2; ++i) {
        const Complex density = separate[i].x / separate[i].area;
        EXPECT_FLOAT_EQ(solverBlock[i].real(), static_cast<float>(density.real()));
        EXPECT_FLOAT_EQ(solverBlock[i].imag(), static_cast<float>(density.imag()));
    }
    // The post-solve stage counts the same two values and copies them.
    {
        problem->m_bSolving = true;
        SolverSpaceEddy::ACPostSolveStage stage(*problem, nullptr);
        ASSERT_EQ(stage.Run(), 0) << problem->m_SolveResult.GetText();
        problem->m_bSolving = false;
        EXPECT_EQ(stage.ConductorValues(), 2u);
    }
    EXPECT_EQ(ConductorBlock(ResultsOf(*problem), 2), solverBlock);

    // The same wires under two labels, each a conductor of its own total
    // current, find the same sources.
    const char* const twoLabels[2] = {"WireA", "WireB"};
    ProblemBuilder b2(m_dir.Path(), 6);
    Cells(b2, twoLabels);
    b2.Data(CDataDoc::kAreaList, "WireA", Copper(1.0f, true, false));
    b2.Data(CDataDoc::kAreaList, "WireB", Copper(1.0f, true, false));
    b2.Mesh();
    OpenedProblem labelled(b2.Write("labelled"));
    labelled->m_fFrequency = static_cast<float>(kFrequency);
    SolveDialog dialog;
    SolverSpaceEddy::Solver solver(&*labelled, &dialog);
    ASSERT_EQ(Run(solver, *labelled), 0) << labelled->m_SolveResult.GetText();
    ASSERT_EQ(solver.conductors.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(solver.conductors[i].area, separate[i].area, 1e-12 * separate[i].area);
        EXPECT_LT(std::abs(solver.conductors[i].x - separate[i].x), 1e-5 * std::abs(separate[i].x));
    }

    // Without the separate-conductor bit the label's two wires are one
    // conductor of both areas, carrying 1 A between them.
    ProblemBuilder b3(m_dir.Path(), 6);
    Cells(b3, oneLabel);
    b3.Data(CDataDoc::kAreaList, "Wire", Copper(1.0f, true, false));
    b3.Mesh();
    OpenedProblem joined(b3.Write("joined"));
    joined->m_fFrequency = static_cast<float>(kFrequency);
    SolveDialog joinedDialog;
    SolverSpaceEddy::Solver one(&*joined, &joinedDialog);
    ASSERT_EQ(Run(one, *joined), 0) << joined->m_SolveResult.GetText();
    ASSERT_EQ(one.conductors.size(), 1u);
    EXPECT_NEAR(one.conductors[0].area, separate[0].area + separate[1].area,
                1e-12 * one.conductors[0].area);
    EXPECT_LT(std::abs(one.ConductorCurrents()[0] - Complex(1, 0)), 1e-5);
}

TEST_F(AcSeparateConductors, WiresInSeriesShareTheLabelsVoltage) {
    // Without a total current the label's source is its voltage V across
    // the depth, and its blocks are in series: one current
    // I = V / (d (Z1 + Z2)) through both, each wire's source field Z_i I.
    const char* const oneLabel[2] = {"Wire", "Wire"};
    const float depth = 2.0f;
    const double a1 = kCells[0].a, a2 = kCells[1].a;
    // About 1 A (the label stores a float).
    const double volts =
        static_cast<float>(depth * std::abs(WireImpedance(a1) + WireImpedance(a2)));
    ProblemBuilder b(m_dir.Path(), 6);
    Cells(b, oneLabel);
    b.Data(CDataDoc::kAreaList, "Wire", Copper(static_cast<float>(volts), false, true));
    b.Depth(depth);
    b.Mesh();
    OpenedProblem problem(b.Write("series"));
    problem->m_fFrequency = static_cast<float>(kFrequency);
    SolveDialog dialog;
    SolverSpaceEddy::Solver solver(&*problem, &dialog);
    ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
    ASSERT_EQ(solver.conductors.size(), 2u);
    const AcConductor& c1 = solver.conductors[0];
    const AcConductor& c2 = solver.conductors[1];
    EXPECT_TRUE(c1.series && c2.series && c1.outer && c2.outer);
    const std::vector<Complex> total = solver.ConductorCurrents();
    const Complex z1 = MeshedWireImpedance(a1, c1.area), z2 = MeshedWireImpedance(a2, c2.area);
    const Complex expected = volts / (static_cast<double>(depth) * (z1 + z2));
    // One current through both.
    EXPECT_LT(std::abs(total[0] - total[1]), 1e-6 * std::abs(expected));
    EXPECT_LT(std::abs(total[0] - expected), 0.005 * std::abs(expected))
        << total[0] << " against " << expected;
    // The sources keep the voltage: sum of E_i d = V.
    const Complex e1 = solver.SourceCurrent(c1) / (kCopperSigma * c1.area);
    const Complex e2 = solver.SourceCurrent(c2) / (kCopperSigma * c2.area);
    EXPECT_LT(std::abs((e1 + e2) * static_cast<double>(depth) - volts), 1e-9 * volts);
    // Each wire's field per ampere is its impedance: the thinner wire takes
    // the larger share of the voltage.
    EXPECT_LT(std::abs(e1 / total[0] - z1), 0.01 * std::abs(z1));
    EXPECT_LT(std::abs(e2 / total[1] - z2), 0.01 * std::abs(z2));
    EXPECT_GT(std::abs(e2), 1.3 * std::abs(e1));
    // A first pass, the operator's pass, one correction and the last pass:
    // the series label has one unknown.
    EXPECT_LE(solver.fieldSolves, 5);
    // The file holds the source densities, the label's share included.
    const std::vector<std::complex<float>> block = ConductorBlock(ResultsOf(*problem), 2);
    const Complex d1 = solver.SourceCurrent(c1) / c1.area;
    EXPECT_FLOAT_EQ(block[0].real(), static_cast<float>(d1.real()));
    EXPECT_FLOAT_EQ(block[0].imag(), static_cast<float>(d1.imag()));
}

TEST_F(AcSeparateConductors, AxisymmetricRingsInSeriesShareTheLoopVoltage) {
    // Two rectangular copper rings of one label in series under the loop
    // voltage V, at 1 mHz (no eddy currents to speak of): ring c carries
    // sigma V_c / (2 pi) times the integral of dA / r over its section,
    // S_c = w ln(r2 / r1), and one current through both gives
    // I = sigma V / (2 pi (1 / S1 + 1 / S2)).
    struct Ring {
        double x0, x1, r0, r1;
    };
    const Ring rings[2] = {{-0.02, -0.01, 0.01, 0.02}, {0.01, 0.02, 0.02, 0.035}};
    ProblemBuilder b(m_dir.Path(), 6, 1);
    b.Polygon({{-0.05, 0}, {0.05, 0}, {0.05, 0.05}, {-0.05, 0.05}});
    for (const Ring& ring : rings)
        b.Polygon({{ring.x0, ring.r0}, {ring.x1, ring.r0}, {ring.x1, ring.r1}, {ring.x0, ring.r1}});
    b.Spacing(0.002);
    for (const Ring& ring : rings)
        b.BlockLabel({(ring.x0 + ring.x1) / 2, (ring.r0 + ring.r1) / 2}, "Coil");
    b.BlockLabel({0, 0.045}, "Air");
    b.EdgeLabel("Far", Examples::OnLineY(0.05))
        .EdgeLabel("Far", Examples::OnLineX(-0.05))
        .EdgeLabel("Far", Examples::OnLineX(0.05));
    const double volts = 0.5;
    b.Data(CDataDoc::kAreaList, "Coil", Copper(static_cast<float>(volts), false, true));
    b.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kEdgeList, "Far", AcPrescribed(0.0f));
    b.Mesh();
    OpenedProblem problem(b.Write("rings"));
    problem->m_fFrequency = 1e-3f;
    SolveDialog dialog;
    SolverSpaceEddy::Solver solver(&*problem, &dialog);
    ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
    ASSERT_EQ(solver.conductors.size(), 2u);
    double reciprocal = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const Ring& ring = rings[i];
        const double s = (ring.x1 - ring.x0) * std::log(ring.r1 / ring.r0);
        EXPECT_TRUE(solver.conductors[i].series);
        EXPECT_NEAR(solver.conductors[i].area, s, 1e-6 * s);
        reciprocal += 1 / s;
    }
    const double expected = kCopperSigma * volts / (2 * kPi * reciprocal);
    const std::vector<Complex> total = solver.ConductorCurrents();
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_LT(std::abs(total[i] - expected), 1e-4 * expected)
            << total[i] << " against " << expected;
}

TEST_F(AcSeparateConductors, ACircuitDrivesALabelsSeparateConductorsInSeries) {
    // The circuit: a source E, a resistor R and the block element "Wire"
    // (pin 1 of each to pin 0 of the next, closed by wires). The label's
    // two wires are in series in the element: I = E / (R + d (Z1 + Z2)).
    const char* const oneLabel[2] = {"Wire", "Wire"};
    const double e = 0.001, r = 0.001;
    const float depth = 1.5f;
    ProblemBuilder b(m_dir.Path(), 6);
    Cells(b, oneLabel);
    b.Data(CDataDoc::kAreaList, "Wire", Copper(0.0f, false, true));
    b.Depth(depth);
    b.Mesh();
    const std::string circuitPath = b.File("loop.kcr");
    {
        std::vector<CircuitFileElement> elements;
        CircuitPoint at{0, 0};
        for (const auto& [code, name, value] : {std::tuple<std::int32_t, const char*, const char*>{
                                                    CircuitCode::kVoltageSource, "E", "0.001"},
                                                {CircuitCode::kResistor, "R", "0.001"},
                                                {CircuitCode::kBlock, "wire", ""}}) {
            elements.push_back(CircuitFileElement::Device(code, name, value, at));
            elements.back().third = "0";
            at = elements.back().Pin(1);
        }
        elements.push_back(CircuitFileElement::Wire(at, {at.x, 200}));
        elements.push_back(CircuitFileElement::Wire({at.x, 200}, {0, 200}));
        elements.push_back(CircuitFileElement::Wire({0, 200}, {0, 0}));
        CFile file(circuitPath, CFile::modeCreate | CFile::modeWrite);
        WriteCircuitFile(file, 1, elements);
    }
    b.Circuit(circuitPath);
    OpenedProblem problem(b.Write("looped"));
    problem->m_fFrequency = static_cast<float>(kFrequency);
    SolveDialog dialog;
    SolverSpaceEddy::Solver solver(&*problem, &dialog);
    ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
    ASSERT_EQ(solver.conductors.size(), 2u);
    const AcConductor& c1 = solver.conductors[0];
    const AcConductor& c2 = solver.conductors[1];
    EXPECT_TRUE(c1.circuit && c2.circuit);
    const Complex z1 = MeshedWireImpedance(kCells[0].a, c1.area);
    const Complex z2 = MeshedWireImpedance(kCells[1].a, c2.area);
    const Complex expected = e / (r + static_cast<double>(depth) * (z1 + z2));
    const SolverSpaceEddy::CircuitModel& model = *solver.circuit;
    const SolverSpaceEddy::AcCircuitElement& block = model.elements[2];
    ASSERT_EQ(block.kind, SolverSpaceEddy::AcCircuitElementKind::kConductor);
    EXPECT_EQ(block.moreInSeries.size(), 1u);
    EXPECT_LT(std::abs(block.current - expected), 0.006 * std::abs(expected))
        << block.current << " against " << expected;
    // Both wires carry the element's current, and their voltages add up to
    // the element's.
    const std::vector<Complex> total = solver.ConductorCurrents();
    EXPECT_LT(std::abs(total[0] - block.current), 1e-6 * std::abs(expected));
    EXPECT_LT(std::abs(total[1] - block.current), 1e-6 * std::abs(expected));
    const Complex v1 = c1.x / (kCopperSigma * c1.area) * static_cast<double>(depth);
    const Complex v2 = c2.x / (kCopperSigma * c2.area) * static_cast<double>(depth);
    EXPECT_LT(std::abs(v1 + v2 - block.voltage), 1e-6 * e);
    EXPECT_LT(std::abs(block.voltage - static_cast<double>(depth) * (z1 + z2) * block.current),
              0.01 * e);
    // The resistor sees the rest of E.
    EXPECT_LT(std::abs(model.elements[1].voltage - r * block.current), 1e-6 * e);
}

TEST_F(AcSeparateConductors, MeshedPiecesBelongToTheirBlocksConductor) {
    // Two square coils of one label, separate conductors at 3 A each, not
    // conducting, in an air box at A = 0: the mesher keeps each square in
    // pieces that refer to it. Each square is one conductor of its whole
    // area with density I / S, which is the magnetostatic problem with that
    // current density in both squares.
    const double current = 3.0, side = 0.01;
    const auto draw = [&](ProblemBuilder& b) {
        b.Polygon({{-0.03, -0.02}, {0.03, -0.02}, {0.03, 0.02}, {-0.03, 0.02}});
        b.Polygon({{-0.02, 0}, {-0.02 + side, 0}, {-0.02 + side, side}, {-0.02, side}});
        b.Polygon({{0.01, -0.01}, {0.01 + side, -0.01}, {0.01 + side, 0}, {0.01, 0}});
        b.Spacing(0.001);
        b.BlockLabel({-0.015, 0.005}, "Coil").BlockLabel({0.015, -0.005}, "Coil");
        b.BlockLabel({0, 0.015}, "Air");
        b.EdgeLabel("Box", Examples::OnLineX(-0.03)).EdgeLabel("Box", Examples::OnLineX(0.03));
        b.EdgeLabel("Box", Examples::OnLineY(-0.02)).EdgeLabel("Box", Examples::OnLineY(0.02));
    };
    ProblemBuilder ms(m_dir.Path(), 1);
    draw(ms);
    ms.Data(CDataDoc::kAreaList, "Coil",
            Examples::Permeability(1.0, static_cast<float>(current / (side * side))));
    ms.Data(CDataDoc::kAreaList, "Air", Examples::Permeability(1.0));
    ms.Data(CDataDoc::kEdgeList, "Box", Examples::PrescribedEdge(0.0f));
    ms.Mesh();
    OpenedProblem statics(ms.Write("coils_ms"));
    statics->m_bSolving = true;
    {
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::SolveLinearProblem(*statics, &dialog), 0)
            << statics->m_SolveResult.GetText();
    }
    statics->m_bSolving = false;
    const std::vector<Complex> reference = NodeValues(ResultsOf(*statics), false, 0);

    ProblemBuilder b(m_dir.Path(), 6);
    draw(b);
    HEAreaBody coil = Copper(static_cast<float>(current), true, true);
    coil.conductivity = 0;
    b.Data(CDataDoc::kAreaList, "Coil", coil);
    b.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kEdgeList, "Box", AcPrescribed(0.0f));
    b.Mesh();
    OpenedProblem problem(b.Write("coils"));
    problem->m_fFrequency = static_cast<float>(kFrequency);
    {
        SolveDialog dialog;
        SolverSpaceEddy::Solver solver(&*problem, &dialog);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        ASSERT_EQ(solver.conductors.size(), 2u);
        int pieces = 0;
        for (std::size_t a = 0; a < solver.blockInfo.size(); ++a)
            if (solver.blockInfo[a].parent >= 0 && solver.blockInfo[a].conductor >= 0) ++pieces;
        EXPECT_GE(pieces, 1);
        for (const AcConductor& c : solver.conductors) {
            EXPECT_TRUE(c.used);
            EXPECT_NEAR(c.area, side * side, 1e-6 * side * side);
        }
    }
    const std::vector<Complex> values = NodeValues(ResultsOf(*problem), true, 16);
    ASSERT_EQ(values.size(), reference.size());
    double worst = 0, scale = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        worst = std::max(worst, std::abs(values[i] - reference[i]));
        scale = std::max(scale, std::abs(reference[i]));
    }
    EXPECT_LT(worst, 1e-6 * scale);
    // The file's conductor block: I / S for each square, as the stage counts.
    const std::vector<std::complex<float>> block = ConductorBlock(ResultsOf(*problem), 2);
    for (const auto& value : block)
        EXPECT_NEAR(value.real(), current / (side * side), 1e-5 * current / (side * side));
    problem->m_bSolving = true;
    SolverSpaceEddy::ACPostSolveStage stage(*problem, nullptr);
    ASSERT_EQ(stage.Run(), 0) << problem->m_SolveResult.GetText();
    problem->m_bSolving = false;
    EXPECT_EQ(stage.ConductorValues(), 2u);
}

TEST_F(AcSeparateConductors, LowFrequencyMatchesTheMagnetostaticSolve) {
    // A wire of prescribed total current beside a copper plate, A = 0 on a
    // square: at 1 mHz (skin depth 2 m against a 20 mm model) the AC field
    // is the magnetostatic field of the same model to (size / delta)^2; at
    // 50 Hz the plate's eddy currents change it.
    const auto draw = [](ProblemBuilder& b) {
        b.Polygon({{-0.02, -0.02}, {0.02, -0.02}, {0.02, 0.02}, {-0.02, 0.02}});
        b.Edge({-0.012, 0}, {-0.004, 0}, kPi).Edge({-0.004, 0}, {-0.012, 0}, kPi);
        b.Polygon({{0.002, -0.01}, {0.01, -0.01}, {0.01, 0.01}, {0.002, 0.01}});
        b.Spacing(0.001);
        b.BlockLabel({-0.008, 0}, "Wire").BlockLabel({0.006, 0}, "Plate");
        b.BlockLabel({0, 0.015}, "Air");
        b.EdgeLabel("Box", Examples::OnLineX(-0.02)).EdgeLabel("Box", Examples::OnLineX(0.02));
        b.EdgeLabel("Box", Examples::OnLineY(-0.02)).EdgeLabel("Box", Examples::OnLineY(0.02));
    };
    const float current = 2.0f;
    ProblemBuilder ms(m_dir.Path(), 1);
    draw(ms);
    ms.Data(CDataDoc::kAreaList, "Wire", Examples::Permeability(1.0, current, true));
    ms.Data(CDataDoc::kAreaList, "Plate", Examples::Permeability(1.0));
    ms.Data(CDataDoc::kAreaList, "Air", Examples::Permeability(1.0));
    ms.Data(CDataDoc::kEdgeList, "Box", Examples::PrescribedEdge(0.0f));
    ms.Mesh();
    OpenedProblem statics(ms.Write("statics"));
    {
        statics->m_bSolving = true;
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::SolveLinearProblem(*statics, &dialog), 0)
            << statics->m_SolveResult.GetText();
        statics->m_bSolving = false;
    }
    const std::vector<Complex> reference = NodeValues(ResultsOf(*statics), false, 0);
    double scale = 0;
    for (const Complex& v : reference) scale = std::max(scale, std::abs(v));
    ASSERT_GT(scale, 0.0);

    for (const float frequency : {1e-3f, 50.0f}) {
        SCOPED_TRACE(frequency);
        ProblemBuilder ac(m_dir.Path(), 6);
        draw(ac);
        ac.Data(CDataDoc::kAreaList, "Wire", AcMaterial(1.0f, 5.8e7f, current, true));
        ac.Data(CDataDoc::kAreaList, "Plate", AcMaterial(1.0f, 5.8e7f));
        ac.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
        ac.Data(CDataDoc::kEdgeList, "Box", AcPrescribed(0.0f));
        ac.Mesh();
        OpenedProblem problem(ac.Write("harmonic"));
        problem->m_fFrequency = frequency;
        SolveDialog dialog;
        SolverSpaceEddy::Solver solver(&*problem, &dialog);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        // The same nodes in the same order (same model, same mesher).
        // The wire's conductor value, then the nodes.
        const std::vector<Complex> values = NodeValues(ResultsOf(*problem), true, 8);
        ASSERT_EQ(values.size(), reference.size());
        double worst = 0;
        for (std::size_t i = 0; i < values.size(); ++i)
            worst = std::max(worst, std::abs(values[i] - reference[i]));
        if (frequency < 1.0f)
            EXPECT_LT(worst, 1e-4 * scale);
        else
            EXPECT_GT(worst, 0.05 * scale);
    }
}

TEST_F(AcSeparateConductors, AnACConductionProblemHasNoCircuit) {
    // AC conduction has no conductors for a circuit to drive: a circuit
    // name left in such a problem (from a change of kind) is no part of it,
    // so the solve and its file are those of the problem without it.
    ProblemBuilder b(m_dir.Path(), 8);
    b.Polygon({{0, 0}, {0.01, 0}, {0.01, 0.002}, {0, 0.002}}).Spacing(0.001);
    b.BlockLabel({0.005, 0.001}, "Strip");
    b.EdgeLabel("Live", Examples::OnLineX(0)).EdgeLabel("Earth", Examples::OnLineX(0.01));
    b.Data(CDataDoc::kAreaList, "Strip", AcConduction(1e-11f, 1e3f));
    b.Data(CDataDoc::kEdgeList, "Live", AcPrescribed(1.0f));
    b.Data(CDataDoc::kEdgeList, "Earth", AcPrescribed(0.0f));
    b.Mesh();
    OpenedProblem problem(b.Write("strip"));
    std::vector<std::uint64_t> lengths;
    for (const bool staleName : {false, true}) {
        SCOPED_TRACE(staleName);
        if (staleName) problem->m_szFile[kSlotCircuit] = PathBuffer("strip.kcr");
        EXPECT_FALSE(problem->HasCircuit());
        SolveDialog dialog;
        SolverSpaceEddy::Solver solver(&*problem, &dialog);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        EXPECT_EQ(solver.circuit, nullptr);
        lengths.push_back(std::filesystem::file_size(ResultsOf(*problem)));
    }
    EXPECT_EQ(lengths[0], lengths[1]);

    // Should a kind other than AC magnetics ever carry a circuit, the solve
    // refuses it and says why.
    const std::string circuitPath = b.File("loop.kcr");
    {
        std::vector<CircuitFileElement> elements;
        elements.push_back(
            CircuitFileElement::Device(CircuitCode::kVoltageSource, "E", "1", {0, 0}));
        elements.back().third = "0";
        elements.push_back(
            CircuitFileElement::Device(CircuitCode::kResistor, "R", "1", elements.back().Pin(1)));
        elements.push_back(CircuitFileElement::Wire(elements.back().Pin(1), {0, 0}));
        CFile file(circuitPath, CFile::modeCreate | CFile::modeWrite);
        WriteCircuitFile(file, 1, elements);
    }
    ProblemBuilder magnetic(m_dir.Path(), 6);
    magnetic.Polygon({{0, 0}, {0.01, 0}, {0.01, 0.002}, {0, 0.002}}).Spacing(0.001);
    magnetic.BlockLabel({0.005, 0.001}, "Air");
    magnetic.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
    magnetic.Mesh();
    magnetic.Circuit(circuitPath);
    OpenedProblem withCircuit(magnetic.Write("magnetic"));
    ASSERT_TRUE(withCircuit->HasCircuit());
    SolverSpaceEddy::Solver solver(&*withCircuit, nullptr);
    solver.kind = 8;
    try {
        solver.CreateCircuitModel();
        ADD_FAILURE() << "no refusal";
    } catch (const SolverSpace::SolverTextError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("not available in this build"), std::string::npos) << text;
        EXPECT_NE(text.find("AC conduction"), std::string::npos) << text;
        EXPECT_NE(text.find("loop.kcr"), std::string::npos) << text;
    }
    EXPECT_EQ(solver.circuit, nullptr);
}

}  // namespace
