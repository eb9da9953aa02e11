// The AC solver end to end: real problems (model drawn, labelled and meshed,
// data document, problem file) solved through the solver's run, the
// results file read back, and the values checked against closed forms.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/labels_ac.h"
#include "examples/problem_builder.h"
#include "model/model_topology.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/stage_table.h"
#include "solver/ac/ac_install.h"
#include "solver/ac/ac_solver.h"
#include "tests/ac_solver/ac_test_support.h"
#include "tests/temp_dir.h"

namespace {

using Examples::AcConduction;
using Examples::AcEdgeOfKind;
using Examples::AcMaterial;
using Examples::AcPrescribed;
using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;
using SolverSpaceEddy::Complex;

using ac_test::kMu0;
using ac_test::kPi;

using ac_test::NodeValue;
using ac_test::SolvedNodes;

struct ResultsFile {
    ResultsHeader header;
    std::vector<std::complex<float>> conductors;
    std::vector<Complex> values;
};

ResultsFile ReadResults(const std::string& path, std::size_t conductorCount) {
    ResultsFile out;
    CFile file;
    EXPECT_TRUE(file.Open(path, CFile::modeRead));
    out.header = ReadResultsHeader(file);
    for (std::size_t c = 0; c < conductorCount; ++c) {
        float pair[2];
        EXPECT_EQ(file.Read(pair, 8), 8u);
        out.conductors.emplace_back(pair[0], pair[1]);
    }
    double pair[2];
    while (file.Read(pair, 16) == 16u) out.values.emplace_back(pair[0], pair[1]);
    return out;
}

class AcSolverRun : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }

    // Runs the solver as the solve driver would (the problem marked solving).
    int Run(SolverSpaceEddy::Solver& solver, CProblemDoc& problem) {
        problem.m_bSolving = true;
        problem.m_SolveResult.Clear();
        const int result = solver.Run();
        problem.m_bSolving = false;
        return result;
    }
    bool ResultsExist(const CProblemDoc& problem) const {
        return std::filesystem::exists(ResultsPathOf(problem.GetPathName()).str());
    }
    // Every value of the file is the solver's, in the solver's node order.
    void ExpectFileHolds(const SolverSpaceEddy::Solver& solver, const CProblemDoc& problem) {
        const ResultsFile file =
            ReadResults(ResultsPathOf(problem.GetPathName()).str(), solver.conductors.size());
        EXPECT_EQ(file.header.layerCount, 0);
        EXPECT_EQ(file.header.recordSize, 0);
        const std::vector<NodeValue> nodes = SolvedNodes(solver);
        ASSERT_EQ(file.values.size(), nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) ASSERT_EQ(file.values[i], nodes[i].value);
    }

    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return kIdOk;
    }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
};

// A slab -d < x < d (y from 0 to h) between two edges held at `edge`.
void Slab(ProblemBuilder& b, double d, double h, double spacing) {
    b.Polygon({{-d, 0}, {d, 0}, {d, h}, {-d, h}}).Spacing(spacing);
    b.BlockLabel({0, h / 2}, "Slab");
    b.EdgeLabel("Faces", Examples::OnLineX(-d)).EdgeLabel("Faces", Examples::OnLineX(d));
}

TEST_F(AcSolverRun, SkinEffectInACopperSlab) {
    // Copper at 50 Hz: delta = 1 / sqrt(pi f mu0 sigma) = 9.346 mm. A 20 mm
    // plate with A = 1 on both faces: A(x) = cosh(k x) / cosh(k d),
    // k = (1 + j) / delta, so the centre plane holds 1 / cosh((1 + j) d /
    // delta) = 0.41503 - 0.59860j.
    const double sigma = 5.8e7, f = 50.0, d = 0.01;
    const double delta = 1.0 / std::sqrt(kPi * f * kMu0 * sigma);
    ASSERT_NEAR(delta, 9.346e-3, 1e-6);
    const Complex k = Complex(1.0, 1.0) / delta;
    struct Row {
        const char* name;
        float phase;  // of the prescribed value
        int precision;
    };
    const Row rows[] = {
        {"phase 0", 0.0f, 1}, {"phase 30 degrees", 30.0f, 1}, {"precision 2", 0.0f, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemBuilder b(m_dir.Path(), 6);
        Slab(b, d, 0.002, 0.0005);
        b.Data(CDataDoc::kAreaList, "Slab", AcMaterial(1.0f, static_cast<float>(sigma)));
        b.Data(CDataDoc::kEdgeList, "Faces", AcPrescribed(1.0f, row.phase));
        b.Precision(row.precision);
        b.Mesh();
        OpenedProblem problem(b.Write("slab"));
        problem->m_fFrequency = static_cast<float>(f);
        SolveDialog dialog;
        SolverSpaceEddy::Solver solver(&*problem, &dialog);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        EXPECT_TRUE(m_boxes.empty());
        const Complex surface = std::polar(1.0, row.phase * kPi / 180.0);
        double worst = 0;
        Complex centre;
        double centreDistance = 1;
        for (const NodeValue& n : SolvedNodes(solver)) {
            const Complex exact = surface * std::cosh(k * n.x) / std::cosh(k * d);
            worst = std::max(worst, std::abs(n.value - exact));
            if (std::abs(n.x) < centreDistance) {
                centreDistance = std::abs(n.x);
                centre = n.value / surface;
            }
        }
        EXPECT_LT(worst, 2e-3);
        ASSERT_LT(centreDistance, 1e-9) << "a node on the centre plane";
        EXPECT_NEAR(centre.real(), 0.41503, 2e-3);
        EXPECT_NEAR(centre.imag(), -0.59860, 2e-3);
        ExpectFileHolds(solver, *problem);
        EXPECT_GT(solver.lastIterations, 1);
    }
}

TEST_F(AcSolverRun, FrequencyZeroGivesTheMagnetostaticField) {
    // A current sheet slab of uniform density J between two walls at A = 0:
    // -nu A'' = J, A = mu0 J (d^2 - x^2) / 2, whatever the conductivity of
    // the neighbouring copper, which carries no eddy currents at 0 Hz; at
    // 50 Hz the copper screens and the field differs.
    const double d = 0.01, j = 1e6;
    for (const float frequency : {0.0f, 50.0f}) {
        SCOPED_TRACE(frequency);
        ProblemBuilder b(m_dir.Path(), 6);
        b.Polygon({{-d, 0}, {0, 0}, {0, 0.002}, {-d, 0.002}});
        b.Polygon({{0, 0}, {d, 0}, {d, 0.002}, {0, 0.002}});
        b.Spacing(0.0005);
        b.BlockLabel({-d / 2, 0.001}, "Coil").BlockLabel({d / 2, 0.001}, "Copper");
        b.EdgeLabel("Walls", Examples::OnLineX(-d)).EdgeLabel("Walls", Examples::OnLineX(d));
        b.Data(CDataDoc::kAreaList, "Coil", AcMaterial(1.0f, 0.0f, static_cast<float>(j)));
        b.Data(CDataDoc::kAreaList, "Copper", AcMaterial(1.0f, 5.8e7f));
        b.Data(CDataDoc::kEdgeList, "Walls", AcPrescribed(0.0f));
        b.Mesh();
        OpenedProblem problem(b.Write("static"));
        problem->m_fFrequency = frequency;
        SolveDialog dialog;
        SolverSpaceEddy::Solver solver(&*problem, &dialog);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        // The magnetostatic field of the sheet: A'' = -mu0 J in the coil, 0
        // in the copper, A = 0 at both walls, A and A' continuous.
        const auto exact = [&](double x) {
            // A = a (x + d) - mu0 J (x + d)^2 / 2 in the coil, c (d - x) in
            // the copper; matching at 0: a d - mu0 J d^2 / 2 = c d and
            // a - mu0 J d = -c, so a = 3 mu0 J d / 4.
            const double a = 0.75 * kMu0 * j * d;
            if (x <= 0) return a * (x + d) - kMu0 * j * (x + d) * (x + d) / 2;
            const double c = a - kMu0 * j * d;
            return -c * (d - x);
        };
        double worst = 0, scale = 0;
        for (const NodeValue& n : SolvedNodes(solver)) {
            worst = std::max(worst, std::abs(n.value - exact(n.x)));
            scale = std::max(scale, std::abs(exact(n.x)));
        }
        if (frequency == 0.0f)
            EXPECT_LT(worst, 1e-3 * scale);
        else
            EXPECT_GT(worst, 0.1 * scale);
        ExpectFileHolds(solver, *problem);
    }
}

TEST_F(AcSolverRun, TwoLayerConductionSlabIsExact) {
    // Two lossy dielectric layers in series between 1 V and 0 V: each layer
    // carries the same current density, its admittivity y = s + j omega eps
    // sets its field, and the potential is linear in each layer, which
    // first-order elements reproduce exactly.
    const double f = 1e6, omega = 2 * kPi * f, eps0 = 8.854187817e-12;
    const double a = 0.004, b = 0.006;
    const float eps1 = static_cast<float>(3 * eps0), s1 = 1e-4f;
    const float eps2 = static_cast<float>(5 * eps0), s2 = 5e-4f;
    ProblemBuilder builder(m_dir.Path(), 8);
    builder.Polygon({{0, 0}, {a, 0}, {a, 0.003}, {0, 0.003}});
    builder.Polygon({{a, 0}, {a + b, 0}, {a + b, 0.003}, {a, 0.003}});
    builder.Spacing(0.0007);
    builder.BlockLabel({a / 2, 0.0015}, "One").BlockLabel({a + b / 2, 0.0015}, "Two");
    builder.EdgeLabel("Live", Examples::OnLineX(0)).EdgeLabel("Earth", Examples::OnLineX(a + b));
    builder.Data(CDataDoc::kAreaList, "One", AcConduction(eps1, s1));
    builder.Data(CDataDoc::kAreaList, "Two", AcConduction(eps2, s2));
    builder.Data(CDataDoc::kEdgeList, "Live", AcPrescribed(1.0f));
    builder.Data(CDataDoc::kEdgeList, "Earth", AcPrescribed(0.0f));
    builder.Mesh();
    OpenedProblem problem(builder.Write("layers"));
    problem->m_fFrequency = static_cast<float>(f);
    SolveDialog dialog;
    SolverSpaceEddy::Solver solver(&*problem, &dialog);
    ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
    const double w = static_cast<float>(omega);  // the solver's omega is a float
    const Complex y1(s1, w * eps1), y2(s2, w * eps2);
    // J = 1 / (a / y1 + b / y2); V(a) = 1 - J a / y1.
    const Complex current = 1.0 / (a / y1 + b / y2);
    const auto exact = [&](double x) {
        return x <= a ? 1.0 - current * x / y1 : current * (a + b - x) / y2;
    };
    double worst = 0;
    for (const NodeValue& n : SolvedNodes(solver))
        worst = std::max(worst, std::abs(n.value - exact(n.x)));
    EXPECT_LT(worst, 1e-6);
    ExpectFileHolds(solver, *problem);
}

TEST_F(AcSolverRun, WhatThisBuildCannotSolveFailsWithoutAResultsFile) {
    struct Row {
        const char* name;
        int edgeKind;  // HEEdgeBody kind of the faces
        float frequency;
        const char* text;  // part of the failure text, or
        std::uint32_t id;  // the failure's message id
    };
    const Row rows[] = {
        // At 0 Hz the copper's conductivity does not fix the potential.
        {"nothing fixes the potential", HEEdgeBody::none, 0, nullptr, 3041},
        // Kind -1: the edge label has no record in the data document.
        {"edge label missing", -1, 50, "Faces", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemBuilder b(m_dir.Path(), 6);
        Slab(b, 0.01, 0.002, 0.001);
        b.Data(CDataDoc::kAreaList, "Slab", AcMaterial(1.0f, 5.8e7f));
        if (row.edgeKind >= 0) b.Data(CDataDoc::kEdgeList, "Faces", AcEdgeOfKind(row.edgeKind));
        b.Mesh();
        OpenedProblem problem(b.Write("refused"));
        problem->m_fFrequency = row.frequency;
        m_boxes.clear();
        {
            SolveDialog dialog;
            SolverSpaceEddy::Solver solver(&*problem, &dialog);
            EXPECT_EQ(Run(solver, *problem), -1);
        }
        EXPECT_TRUE(problem->m_SolveResult.Failed());
        if (row.text != nullptr)
            EXPECT_NE(problem->m_SolveResult.GetText().find(row.text), std::string::npos)
                << problem->m_SolveResult.GetText();
        else
            EXPECT_EQ(problem->m_SolveResult.GetMessageId(), row.id);
        EXPECT_EQ(m_boxes.size(), 1u) << "an interactive solve shows its failure";
        EXPECT_FALSE(ResultsExist(*problem));
    }
}

TEST_F(AcSolverRun, AnIterationThatDoesNotConvergeFailsAndWritesNothing) {
    struct Row {
        const char* name;
        SolverSpaceEddy::AcIterationLimits limits;
        std::uint32_t id;
    };
    SolverSpaceEddy::AcIterationLimits tooFew;
    tooFew.floor = 3;
    tooFew.perUnknown = 0;
    SolverSpaceEddy::AcIterationLimits noPatience;
    noPatience.stagnationWindow = 1;
    noPatience.floor = 100000;
    // At precision 2 the recurrence's residual falls to 1e-30 of the right
    // side, far below what the true residual of a double-precision solution
    // reaches: without the floor the check of the true residual refuses the
    // solution.
    SolverSpaceEddy::AcIterationLimits noFloor;
    noFloor.trueResidualFloor = 0;
    const Row rows[] = {
        {"iteration limit", tooFew, SolverSpaceEddy::kMsgAcIterationLimit},
        {"true residual", noFloor, SolverSpaceEddy::kMsgAcIterationStagnated},
        // A window of one iteration: the first step that does not halve the
        // best residual seen ends the solve.
        {"stagnation", noPatience, SolverSpaceEddy::kMsgAcIterationStagnated},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemBuilder b(m_dir.Path(), 6);
        Slab(b, 0.01, 0.002, 0.0005);
        b.Data(CDataDoc::kAreaList, "Slab", AcMaterial(1.0f, 5.8e7f));
        b.Data(CDataDoc::kEdgeList, "Faces", AcPrescribed(1.0f));
        b.Mesh();
        b.Precision(2);
        OpenedProblem problem(b.Write("limits"));
        problem->m_fFrequency = 50;
        problem->m_bAutomationSolve = true;  // quiet: nothing is shown
        m_boxes.clear();
        {
            SolveDialog dialog;
            SolverSpaceEddy::Solver solver(&*problem, &dialog);
            solver.limits = row.limits;
            EXPECT_EQ(Run(solver, *problem), -1);
        }
        EXPECT_EQ(problem->m_SolveResult.GetMessageId(), row.id);
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_FALSE(ResultsExist(*problem));
    }
}

}  // namespace

namespace {

TEST_F(AcSolverRun, RoundWireImpedanceAtAPrescribedCurrent) {
    // A copper wire of radius 5 mm carrying 1 A at 50 Hz, A = 0 on a circle
    // of 20 mm. The source field J_s / sigma that drives the current is the
    // voltage per metre, so Z = J_s / (sigma I): R = 1 / (sigma pi a^2)
    // (1 + (a / delta)^4 / 48 ...) and X = omega mu0 / (2 pi) ln(20 / 5) +
    // the internal reactance omega mu0 / (8 pi) (1 - ...): 2.1990e-4 +
    // 1.0280e-4j ohm/m.
    const double a = 0.005, sigma = 5.8e7;
    ProblemBuilder b(m_dir.Path(), 6);
    b.Circle(a).Circle(0.02).Spacing(0.0004);
    b.BlockLabel({0, 0}, "Wire").BlockLabel({0.012, 0}, "Air");
    b.EdgeLabel("Far", Examples::OnCircle(0.02));
    b.Data(CDataDoc::kAreaList, "Wire", AcMaterial(1.0f, static_cast<float>(sigma), 1.0f, true));
    b.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kEdgeList, "Far", AcPrescribed(0.0f));
    b.Mesh();
    OpenedProblem problem(b.Write("wire"));
    problem->m_fFrequency = 50;
    SolveDialog dialog;
    SolverSpaceEddy::Solver solver(&*problem, &dialog);
    ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
    ASSERT_EQ(solver.conductors.size(), 1u);
    const SolverSpaceEddy::AcConductor& wire = solver.conductors[0];
    // The conductor's area is the meshed polygon's, within a chord's error
    // of the circle.
    EXPECT_NEAR(wire.area, kPi * a * a, 2e-3 * kPi * a * a);
    const Complex z = wire.x / wire.area / sigma;
    // The polygon's area sets the resistance; compare with the circle's
    // value scaled to it.
    EXPECT_NEAR(z.real() * wire.area / (kPi * a * a), 2.1990e-4, 0.004 * 2.1990e-4);
    EXPECT_NEAR(z.imag(), 1.0280e-4, 0.01 * 1.0280e-4);
    // One conductor: a first pass, the operator's pass, one or two
    // correction passes and the last pass.
    EXPECT_GE(solver.fieldSolves, 4);
    EXPECT_LE(solver.fieldSolves, 6);

    const ResultsFile file = ReadResults(ResultsPathOf(problem->GetPathName()).str(), 1);
    ASSERT_EQ(file.conductors.size(), 1u);
    EXPECT_FLOAT_EQ(file.conductors[0].real(), static_cast<float>((wire.x / wire.area).real()));
    EXPECT_FLOAT_EQ(file.conductors[0].imag(), static_cast<float>((wire.x / wire.area).imag()));
    ExpectFileHolds(solver, *problem);
}

}  // namespace

namespace {

TEST_F(AcSolverRun, AxisymmetricFieldsMatchTheirClosedForms) {
    // Kind 8: a lossy dielectric between two coaxial cylinders (y is the
    // radius) at 1 V and 0 V: V = ln(r2 / r) / ln(r2 / r1) whatever the
    // (uniform) admittivity. Kind 6 at 0 Hz: a uniform axial field B holds
    // the flux function r A = B r^2 / 2, prescribed on the outer edges
    // (a0 + a1 x r + a2 r^2 / 2 with a2 = B) and 0 on the axis, which needs
    // no label.
    struct Row {
        const char* name;
        int kind;
        double r1, r2;
        double tolerance;  // relative to the largest value
    };
    const Row rows[] = {{"coaxial conduction", 8, 0.002, 0.01, 2e-3},
                        {"uniform axial field", 6, 0.0, 0.01, 2e-3}};
    const double b0 = 0.5, length = 0.004;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemBuilder b(m_dir.Path(), row.kind, 1);
        b.Polygon({{0, row.r1}, {length, row.r1}, {length, row.r2}, {0, row.r2}}).Spacing(0.0004);
        b.BlockLabel({length / 2, (row.r1 + row.r2) / 2}, "Body");
        if (row.kind == 8) {
            b.EdgeLabel("Inner", Examples::OnLineY(row.r1))
                .EdgeLabel("Outer", Examples::OnLineY(row.r2));
            b.Data(CDataDoc::kAreaList, "Body", AcConduction(4e-11f, 2e-4f));
            b.Data(CDataDoc::kEdgeList, "Inner", AcPrescribed(1.0f));
            b.Data(CDataDoc::kEdgeList, "Outer", AcPrescribed(0.0f));
        } else {
            b.EdgeLabel("Outer", Examples::OnLineY(row.r2))
                .EdgeLabel("Outer", Examples::OnLineX(0))
                .EdgeLabel("Outer", Examples::OnLineX(length));
            HEEdgeBody edge;
            edge.kind = HEEdgeBody::dirichlet;
            edge.dirichletValue.SetLinear(0.0f, 0.0f, static_cast<float>(b0));
            b.Data(CDataDoc::kAreaList, "Body", AcMaterial(1.0f, 0.0f));
            b.Data(CDataDoc::kEdgeList, "Outer", edge);
        }
        b.Mesh();
        OpenedProblem problem(b.Write("axial"));
        problem->m_fFrequency = row.kind == 8 ? 1e6f : 0.0f;
        SolveDialog dialog;
        SolverSpaceEddy::Solver solver(&*problem, &dialog);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        const auto exact = [&](double r) {
            if (row.kind == 8) return std::log(row.r2 / r) / std::log(row.r2 / row.r1);
            return b0 * r * r / 2;
        };
        double worst = 0, scale = 0;
        for (const NodeValue& n : SolvedNodes(solver)) {
            worst = std::max(worst, std::abs(n.value - exact(n.y)));
            scale = std::max(scale, std::abs(exact(n.y)));
        }
        EXPECT_LT(worst, row.tolerance * scale);
        ExpectFileHolds(solver, *problem);
    }
}

TEST_F(AcSolverRun, SurfaceAndPointSourcesLoadTheBoundary) {
    // 0 Hz, no conductivity: nu A'' = 0 with A = 0 on the left face and a
    // surface source s on the right one (nu dA/dn = s): A = s (x + d) / nu,
    // linear and so exact at every node. The same current s h as two point
    // sources at the right face's corners: the field is the same away from
    // that face (its difference decays as exp(-pi |x - d| / h)).
    const double d = 0.01, h = 0.002, s = 3.0;
    const double nu = kAcInvMu0;
    for (const bool point : {false, true}) {
        SCOPED_TRACE(point ? "point sources" : "surface source");
        ProblemBuilder b(m_dir.Path(), 6);
        b.Polygon({{-d, 0}, {d, 0}, {d, h}, {-d, h}}).Spacing(0.0005);
        b.BlockLabel({0, h / 2}, "Slab");
        b.EdgeLabel("Left", Examples::OnLineX(-d));
        b.Data(CDataDoc::kAreaList, "Slab", AcMaterial(1.0f, 0.0f));
        b.Data(CDataDoc::kEdgeList, "Left", AcPrescribed(0.0f));
        if (point) {
            b.VertexLabel({d, 0}, "Feed").VertexLabel({d, h}, "Feed");
            HENodeBody feed;
            feed.kind = HENodeBody::loading;
            feed.loadingValue.SubItem(0).SetValue(static_cast<float>(s * h / 2));
            b.Data(CDataDoc::kVertexList, "Feed", feed);
        } else {
            b.EdgeLabel("Right", Examples::OnLineX(d));
            HEEdgeBody source;
            source.kind = HEEdgeBody::neumann;
            source.neumannValue.SubItem(0).SetValue(static_cast<float>(s));
            b.Data(CDataDoc::kEdgeList, "Right", source);
        }
        b.Mesh();
        OpenedProblem problem(b.Write("sources"));
        problem->m_fFrequency = 0;
        SolveDialog dialog;
        SolverSpaceEddy::Solver solver(&*problem, &dialog);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        double worst = 0;
        const double scale = s * 2 * d / nu;
        for (const NodeValue& n : SolvedNodes(solver))
            if (!point || n.x < 0) worst = std::max(worst, std::abs(n.value - s * (n.x + d) / nu));
        EXPECT_LT(worst, (point ? 1e-4 : 1e-6) * scale);
    }
}

TEST_F(AcSolverRun, StopAndBrokenModelFileEndTheSolveWithoutResults) {
    struct Row {
        const char* name;
        bool stop;      // a stop requested before the run
        bool truncate;  // the model file cut short
    };
    const Row rows[] = {{"stop", true, false}, {"model file cut short", false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemBuilder b(m_dir.Path(), 6);
        Slab(b, 0.01, 0.002, 0.0005);
        b.Data(CDataDoc::kAreaList, "Slab", AcMaterial(1.0f, 5.8e7f));
        b.Data(CDataDoc::kEdgeList, "Faces", AcPrescribed(1.0f));
        b.Mesh();
        const std::string path = b.Write("broken");
        if (row.truncate) {
            // Cut in the middle of the mesh section.
            const std::string model = b.File("broken.mod");
            std::uint64_t meshStart = 0;
            {
                CFile file;
                ASSERT_TRUE(file.Open(model, CFile::modeRead));
                ModelSpace::ModelTopology topology;
                topology.Read(file, model);
                meshStart = topology.MeshStart();
            }
            std::filesystem::resize_file(model, meshStart + 200);
        }
        OpenedProblem problem(path);
        problem->m_fFrequency = 50;
        m_boxes.clear();
        {
            SolveDialog dialog;
            if (row.stop) {
                problem->m_bAutomationSolve = true;
                dialog.RequestStop();
            }
            SolverSpaceEddy::Solver solver(&*problem, &dialog);
            EXPECT_EQ(Run(solver, *problem), -1);
        }
        EXPECT_TRUE(problem->m_SolveResult.Failed());
        EXPECT_FALSE(ResultsExist(*problem));
        if (row.stop) {
            EXPECT_TRUE(m_boxes.empty()) << "a stop is not reported";
        }
    }
}

TEST_F(AcSolverRun, EntryRecordsItsResult) {
    ProblemBuilder b(m_dir.Path(), 6);
    Slab(b, 0.01, 0.002, 0.001);
    b.Data(CDataDoc::kAreaList, "Slab", AcMaterial(1.0f, 5.8e7f));
    b.Data(CDataDoc::kEdgeList, "Faces", AcPrescribed(1.0f));
    b.Mesh();
    OpenedProblem problem(b.Write("entry"));
    problem->m_bSolving = true;
    EXPECT_EQ(SolverSpaceEddy::SolveHarmonicProblem(*problem, nullptr), 0);
    problem->m_bSolving = false;
    EXPECT_FALSE(problem->m_SolveResult.Failed());
    EXPECT_TRUE(ResultsExist(*problem));
}

}  // namespace

namespace {

TEST_F(AcSolverRun, TotalCurrentOfANonConductingCoilSpreadsOverItsArea) {
    // The coil of the magnetostatic sheet given as a total current I = J S:
    // its area, measured along its boundary edges, spreads it back to J, so
    // the field is the sheet's, and the conductor block holds J.
    const double d = 0.01, h = 0.002, j = 1e6;
    ProblemBuilder b(m_dir.Path(), 6);
    b.Polygon({{-d, 0}, {0, 0}, {0, h}, {-d, h}});
    b.Polygon({{0, 0}, {d, 0}, {d, h}, {0, h}});
    b.Spacing(0.0005);
    b.BlockLabel({-d / 2, h / 2}, "Coil").BlockLabel({d / 2, h / 2}, "Gap");
    b.EdgeLabel("Walls", Examples::OnLineX(-d)).EdgeLabel("Walls", Examples::OnLineX(d));
    b.Data(CDataDoc::kAreaList, "Coil",
           AcMaterial(1.0f, 0.0f, static_cast<float>(j * d * h), true));
    b.Data(CDataDoc::kAreaList, "Gap", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kEdgeList, "Walls", AcPrescribed(0.0f));
    b.Mesh();
    OpenedProblem problem(b.Write("coil"));
    problem->m_fFrequency = 50;
    SolveDialog dialog;
    SolverSpaceEddy::Solver solver(&*problem, &dialog);
    ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
    ASSERT_EQ(solver.conductors.size(), 1u);
    // Float coordinates: the area to their precision.
    EXPECT_NEAR(solver.conductors[0].area, d * h, 1e-6 * d * h);
    EXPECT_EQ(solver.fieldSolves, 1) << "no conductor needs the outer iteration";
    const auto exact = [&](double x) {
        const double a = 0.75 * kMu0 * j * d;
        if (x <= 0) return a * (x + d) - kMu0 * j * (x + d) * (x + d) / 2;
        return -(a - kMu0 * j * d) * (d - x);
    };
    double worst = 0, scale = 0;
    for (const NodeValue& n : SolvedNodes(solver)) {
        worst = std::max(worst, std::abs(n.value - exact(n.x)));
        scale = std::max(scale, std::abs(exact(n.x)));
    }
    EXPECT_LT(worst, 1e-3 * scale);
    const ResultsFile file = ReadResults(ResultsPathOf(problem->GetPathName()).str(), 1);
    ASSERT_EQ(file.conductors.size(), 1u);
    EXPECT_NEAR(file.conductors[0].real(), j, 1e-5 * j);
    EXPECT_EQ(file.conductors[0].imag(), 0.0f);
}

}  // namespace

namespace {

TEST_F(AcSolverRun, LinkedDataIsRefusedAndNoResultsFileIsRead) {
    // A linked problem would take "<problem>.res" as found for its imported
    // data; this build reads none and says so, leaving that file alone.
    ProblemBuilder b(m_dir.Path(), 6);
    Slab(b, 0.01, 0.002, 0.001);
    b.Data(CDataDoc::kAreaList, "Slab", AcMaterial(1.0f, 5.8e7f));
    b.Data(CDataDoc::kEdgeList, "Faces", AcPrescribed(1.0f));
    b.Mesh();
    OpenedProblem problem(b.Write("linked"));
    const std::string stale = ResultsPathOf(problem->GetPathName()).str();
    std::ofstream(stale) << "not a results file";
    problem->m_nLinks = 1;
    SolveDialog dialog;
    SolverSpaceEddy::Solver solver(&*problem, &dialog);
    EXPECT_EQ(Run(solver, *problem), -1);
    EXPECT_NE(problem->m_SolveResult.GetText().find("not available in this build"),
              std::string::npos);
    std::ifstream in(stale);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "not a results file");
    problem->m_nLinks = 0;
}

}  // namespace

namespace {

TEST_F(AcSolverRun, EqualPotentialEdgesShareOneValue) {
    // Kind 8: the interface of the two-layer slab made an equal-potential
    // (floating) electrode: the potential there is one value anyway, so the
    // solution stays the exact linear one. Kind 6: the copper slab with
    // A = 1 on its left face and a floating right face (no net flux): in
    // one dimension that is the natural condition, A = cosh(k (x - d)) /
    // cosh(2 k d), and every node of the face holds one value.
    const double eps0 = 8.854187817e-12;
    for (const int kind : {8, 6}) {
        SCOPED_TRACE(kind);
        const double a = 0.004, b = 0.006, d = 0.01, h = 0.002;
        ProblemBuilder builder(m_dir.Path(), kind);
        if (kind == 8) {
            builder.Polygon({{0, 0}, {a, 0}, {a, 0.003}, {0, 0.003}});
            builder.Polygon({{a, 0}, {a + b, 0}, {a + b, 0.003}, {a, 0.003}});
            builder.Spacing(0.0005);
            builder.BlockLabel({a / 2, 0.0015}, "One").BlockLabel({a + b / 2, 0.0015}, "Two");
            builder.EdgeLabel("Live", Examples::OnLineX(0))
                .EdgeLabel("Earth", Examples::OnLineX(a + b))
                .EdgeLabel("Float", Examples::OnLineX(a));
            builder.Data(CDataDoc::kAreaList, "One",
                         AcConduction(static_cast<float>(3 * eps0), 1e-4f));
            builder.Data(CDataDoc::kAreaList, "Two",
                         AcConduction(static_cast<float>(5 * eps0), 5e-4f));
            builder.Data(CDataDoc::kEdgeList, "Live", AcPrescribed(1.0f));
            builder.Data(CDataDoc::kEdgeList, "Earth", AcPrescribed(0.0f));
        } else {
            builder.Polygon({{-d, 0}, {d, 0}, {d, h}, {-d, h}}).Spacing(0.0005);
            builder.BlockLabel({0, h / 2}, "Slab");
            builder.EdgeLabel("Live", Examples::OnLineX(-d))
                .EdgeLabel("Float", Examples::OnLineX(d));
            builder.Data(CDataDoc::kAreaList, "Slab", AcMaterial(1.0f, 5.8e7f));
            builder.Data(CDataDoc::kEdgeList, "Live", AcPrescribed(1.0f));
        }
        builder.Data(CDataDoc::kEdgeList, "Float", AcEdgeOfKind(HEEdgeBody::floating));
        builder.Mesh();
        OpenedProblem problem(builder.Write("float"));
        problem->m_fFrequency = kind == 8 ? 1e6f : 50.0f;
        SolveDialog dialog;
        SolverSpaceEddy::Solver solver(&*problem, &dialog);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        const double w = static_cast<float>(2 * kPi * 1e6);
        const Complex y1(1e-4f, w * static_cast<float>(3 * eps0));
        const Complex y2(5e-4f, w * static_cast<float>(5 * eps0));
        const Complex current = 1.0 / (a / y1 + b / y2);
        const Complex k = Complex(1.0, 1.0) * std::sqrt(kPi * 50.0 * kMu0 * 5.8e7);
        const auto exact = [&](double x) -> Complex {
            if (kind == 6) return std::cosh(k * (x - d)) / std::cosh(2.0 * k * d);
            return x <= a ? 1.0 - current * x / y1 : current * (a + b - x) / y2;
        };
        const double face = kind == 8 ? a : d;
        double worst = 0;
        std::vector<Complex> onFace;
        for (const NodeValue& n : SolvedNodes(solver)) {
            worst = std::max(worst, std::abs(n.value - exact(n.x)));
            if (std::abs(n.x - face) < 1e-9) onFace.push_back(n.value);
        }
        EXPECT_LT(worst, kind == 8 ? 1e-6 : 2e-3);
        ASSERT_GT(onFace.size(), 3u);
        for (const Complex& v : onFace) EXPECT_EQ(v, onFace.front());
        ExpectFileHolds(solver, *problem);
    }
}

}  // namespace

namespace {

TEST_F(AcSolverRun, PrescribedVertexInAnEqualPotentialGroupIsRefused) {
    // The top edge floats, the left face is held: their common corner cannot
    // be both (message 3020 + the problem kind).
    for (const int kind : {6, 8}) {
        SCOPED_TRACE(kind);
        ProblemBuilder b(m_dir.Path(), kind);
        b.Polygon({{0, 0}, {0.01, 0}, {0.01, 0.002}, {0, 0.002}}).Spacing(0.001);
        b.BlockLabel({0.005, 0.001}, "Body");
        b.EdgeLabel("Held", Examples::OnLineX(0)).EdgeLabel("Float", Examples::OnLineY(0.002));
        if (kind == 6)
            b.Data(CDataDoc::kAreaList, "Body", AcMaterial(1.0f, 5.8e7f));
        else
            b.Data(CDataDoc::kAreaList, "Body", AcConduction(1e-11f, 1e-3f));
        b.Data(CDataDoc::kEdgeList, "Held", AcPrescribed(1.0f));
        b.Data(CDataDoc::kEdgeList, "Float", AcEdgeOfKind(HEEdgeBody::floating));
        b.Mesh();
        OpenedProblem problem(b.Write("group"));
        problem->m_fFrequency = 50;
        problem->m_bAutomationSolve = true;
        {
            SolverSpaceEddy::Solver solver(&*problem, nullptr);
            EXPECT_EQ(Run(solver, *problem), -1);
        }
        EXPECT_EQ(problem->m_SolveResult.GetMessageId(), static_cast<std::uint32_t>(3020 + kind));
        EXPECT_FALSE(ResultsExist(*problem));
    }
}

}  // namespace

namespace {

TEST_F(AcSolverRun, TwoWiresCarryTheirPrescribedCurrents) {
    // Two copper wires of prescribed currents (1 A and 2 A at 90 degrees)
    // side by side: the conductor iteration finds the source currents whose
    // total (source plus induced, which depends on both wires) is what each
    // label prescribes.
    const double sigma = 5.8e7;
    ProblemBuilder b(m_dir.Path(), 6);
    b.Circle(0.02);
    b.Edge({-0.009, 0}, {-0.003, 0}, kPi).Edge({-0.003, 0}, {-0.009, 0}, kPi);
    b.Edge({0.003, 0}, {0.009, 0}, kPi).Edge({0.009, 0}, {0.003, 0}, kPi);
    b.Spacing(0.0006);
    b.BlockLabel({-0.006, 0}, "Go").BlockLabel({0.006, 0}, "Back").BlockLabel({0, 0.012}, "Air");
    b.EdgeLabel("Far", Examples::OnCircle(0.02));
    HEAreaBody go;
    go.reluctivityX = go.reluctivityY = kAcInvMu0;
    go.conductivity = static_cast<float>(sigma);
    go.totalCurrent = 1;
    go.source.Amplitude().SetValue(1.0f);
    HEAreaBody back = go;
    back.source.Amplitude().SetValue(2.0f);
    back.source.Phase().SetValue(90.0f);
    b.Data(CDataDoc::kAreaList, "Go", go);
    b.Data(CDataDoc::kAreaList, "Back", back);
    b.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kEdgeList, "Far", AcPrescribed(0.0f));
    b.Mesh();
    OpenedProblem problem(b.Write("pair"));
    problem->m_fFrequency = 400;
    SolveDialog dialog;
    SolverSpaceEddy::Solver solver(&*problem, &dialog);
    ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
    ASSERT_EQ(solver.conductors.size(), 2u);
    const std::vector<Complex> total = solver.ConductorCurrents();
    EXPECT_LT(std::abs(total[0] - Complex(1, 0)), 1e-5);
    EXPECT_LT(std::abs(total[1] - Complex(0, 2)), 1e-5);
    // At 400 Hz (a / delta = 0.9) the wires' own induced currents are not
    // small: the sources differ from the totals.
    EXPECT_GT(std::abs(solver.conductors[0].x - Complex(1, 0)), 1e-3);
    EXPECT_LE(solver.fieldSolves, 7);
}

}  // namespace

namespace {

TEST_F(AcSolverRun, InstalledEntrySolvesThroughTheStageTable) {
    ProblemSpace::ScopedStageTable table{ProblemSpace::StageTable{}};
    EXPECT_FALSE(ProblemSpace::GetStage(ProblemSpace::StageSlot::HarmonicSolver));
    SolverSpaceEddy::InstallHarmonicSolver();
    const ProblemSpace::StageEntry entry =
        ProblemSpace::GetStage(ProblemSpace::StageSlot::HarmonicSolver);
    ASSERT_TRUE(entry);
    ProblemBuilder b(m_dir.Path(), 8);
    b.Polygon({{0, 0}, {0.01, 0}, {0.01, 0.002}, {0, 0.002}}).Spacing(0.001);
    b.BlockLabel({0.005, 0.001}, "Body");
    b.EdgeLabel("Live", Examples::OnLineX(0)).EdgeLabel("Earth", Examples::OnLineX(0.01));
    b.Data(CDataDoc::kAreaList, "Body", AcConduction(1e-11f, 1e-3f));
    b.Data(CDataDoc::kEdgeList, "Live", AcPrescribed(1.0f));
    b.Data(CDataDoc::kEdgeList, "Earth", AcPrescribed(0.0f));
    b.Mesh();
    OpenedProblem problem(b.Write("staged"));
    SolveDialog dialog;
    problem->m_bSolving = true;
    EXPECT_EQ(entry(*problem, dialog), 0) << problem->m_SolveResult.GetText();
    problem->m_bSolving = false;
    EXPECT_TRUE(ResultsExist(*problem));
}

}  // namespace
