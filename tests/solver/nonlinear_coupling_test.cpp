// The nonlinear family with constrained conductors, end to end: problems
// written by the problem builder and solved through the nonlinear entry.
//   - A B-H curve that is a straight line is a linear material: a conductor
//     holding its total current, steady and transient, and a conductor
//     driven by a circuit (source and resistor) give the linear family's
//     fields and circuit currents.
//   - A conductor holding its current against an edge of prescribed,
//     non-zero potential settles to the steady field of its current in both
//     families (the prescribed nodes' induced share is known, not iterated).
//   - A conductor holding its current beside a cubic-curve iron slab: once
//     the eddy currents have died out, the iron's flux density is the root of
//     H(B) = I / h, found here by bisection.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "base/binary_io.h"
#include "circuit/circuit_file.h"
#include "data/data_doc.h"
#include "data/labels_magnetic.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/install.h"
#include "solver/solver.h"
#include "solver/solver_records.h"
#include "tests/solver/circuit_fixture.h"
#include "tests/solver/nonlinear_fixture.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;
using nonlinear_test::CubicHB;
using nonlinear_test::kMu0;
using nonlinear_test::Node;

// ---------------------------------------------------------------------------
// Labels.

// An area whose material is the curve `hb`, with a conductivity and, when
// `totalCurrent`, the prescribed total current `current`.
LabelBody CurveBody(const CubicHB& hb, float sigma = 0, float current = 0,
                    bool totalCurrent = false) {
    MSAreaBody body;
    body.nonlinear = 1;
    const float x1 = 4.0f;
    body.curve.AppendNode(Node(0, 0, hb.a, 0, hb.k));
    body.curve.AppendNode(
        Node(x1, static_cast<float>(hb.H(x1)), hb.a + 3 * hb.k * x1 * x1, 3 * hb.k * x1, hb.k));
    body.conductivity = sigma;
    body.totalCurrent = totalCurrent ? 1 : 0;
    if (current != 0) body.source.SetValue(current);
    LabelBody out;
    body.Encode(out);
    return out;
}

// ---------------------------------------------------------------------------
// Solving and reading.

int Solve(CProblemDoc& problem, bool nonlinear, int* passes = nullptr) {
    SolveDialog dialog;
    problem.m_bSolving = true;
    problem.m_SolveResult.Clear();
    const int result = nonlinear ? SolverSpace::SolveNonlinearProblem(problem, &dialog)
                                 : SolverSpace::SolveLinearProblem(problem, &dialog);
    problem.m_bSolving = false;
    if (passes != nullptr) *passes = dialog.GetPass();
    return result;
}

// Every layer of a solver-layout results file: its circuit block (when the
// problem has a circuit) and the values of the nodes in the order of the
// import data, with their positions; derivatives and block values are read
// past as the problem's model and labels lay them out.
struct Layers {
    std::vector<Point> at;
    std::vector<std::vector<double>> values;
    std::vector<CircuitValues> circuits;
};

Layers ReadLayers(CProblemDoc& problem, bool circuit) {
    using namespace SolverSpace;
    Layers out;
    Solver layout(SolverSetup::FromProblem(problem));
    // Curves decode in the nonlinear family only; the layout is the same.
    layout.setup.nonlinear = true;
    CFile model(problem.m_szFile[kSlotModel].str(), CFile::modeRead);
    layout.ReadMesh(model);
    layout.LoadLabelData();
    layout.BindLabelData();
    layout.CheckModel();
    const bool transient = problem.IsTransient();
    const auto conducting = [transient](const SolverBlock* block) {
        return transient && block != nullptr && (block->flags & BlockFlags::kActive) &&
               block->blockData != nullptr && block->blockData->conductivity != 0;
    };
    const auto f32 = [&model]() {
        float v = 0;
        EXPECT_EQ(model.Read(&v, 4), 4u);
        return v;
    };
    // Per node of the record: whether a derivative follows; -1 marks a
    // block value.
    std::vector<int> slots;
    for (const SolverVertex& v : layout.vertices) {
        if (!(v.flags & VertexFlags::kActive)) continue;
        slots.push_back(transient ? 1 : 0);
        out.at.push_back({v.x, v.y});
    }
    for (const SolverEdge& e : layout.edges) {
        const int derivative = conducting(e.tip[0].block) || conducting(e.tip[1].block) ? 1 : 0;
        for (int i = 0; i < e.innerCount; ++i) {
            const float x = f32(), y = f32();
            if (!(e.flags & EdgeFlags::kActive)) continue;
            slots.push_back(derivative);
            out.at.push_back({x, y});
        }
    }
    for (int32_t b = 0; b < layout.blockCount; ++b) {
        const SolverBlock& block = layout.Block(b);
        model.Seek(4 * int64_t{block.meshEdgeCount}, CFile::current);
        const bool active = (block.flags & BlockFlags::kActive) != 0;
        const bool dynamic = conducting(&block);
        if (active && dynamic) slots.push_back(-1);
        for (int j = 0; j < block.interiorCount; ++j) {
            const float x = f32(), y = f32();
            model.Seek(2, CFile::current);
            if (!active) continue;
            slots.push_back(dynamic ? 1 : 0);
            out.at.push_back({x, y});
        }
    }
    CFile file(ResultsPathOf(problem.GetPathName()).str(), CFile::modeRead);
    const ResultsHeader header = ReadResultsHeader(file);
    BinaryReader reader(file);
    for (int layer = 0; layer < header.layerCount; ++layer) {
        if (transient) reader.ReadF32();
        if (circuit) out.circuits.push_back(ReadCircuitBlock(reader, 64));
        std::vector<double> values;
        for (const int slot : slots) {
            const double v = reader.ReadF64();
            if (slot >= 0) values.push_back(v);
            if (slot == 1) reader.ReadF64();
        }
        out.values.push_back(std::move(values));
    }
    return out;
}

double LargestMagnitude(const std::vector<double>& values) {
    double m = 0;
    for (const double v : values) m = std::max(m, std::fabs(v));
    return m;
}

double LargestDifference(const std::vector<double>& a, const std::vector<double>& b) {
    EXPECT_EQ(a.size(), b.size());
    double m = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

class NonlinearCoupling : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }
    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return kIdOk;
    }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
};

// ---------------------------------------------------------------------------
// Held currents and a straight B-H line.

// A square conductor of side s in an air box whose outer edges hold A =
// `far`; the conductor's label is `conductor`. With `touching` the conductor
// lies against the box's left edge, so prescribed vertices are its nodes.
std::string BuildHeldCurrent(const std::string& folder, int kind, const LabelBody& conductor,
                             bool touching = false, float far = 0, int steps = 8) {
    ProblemBuilder b(folder, kind);
    const double h = 0.005, w = 0.05;
    const double x0 = touching ? -w + h : 0;
    b.Polygon({{-w, -w}, {w, -w}, {w, w}, {-w, w}});
    b.Polygon({{x0 - h, -h}, {x0 + h, -h}, {x0 + h, h}, {x0 - h, h}});
    b.Spacing(h / 2);
    b.BlockLabel({x0, 0}, "Copper").BlockLabel({0.7 * w, 0.7 * w}, "Air");
    b.EdgeLabel("Far", Examples::OnLineX(-w))
        .EdgeLabel("Far", Examples::OnLineX(w))
        .EdgeLabel("Far", Examples::OnLineY(-w))
        .EdgeLabel("Far", Examples::OnLineY(w));
    b.Data(CDataDoc::kAreaList, "Copper", conductor);
    b.Data(CDataDoc::kAreaList, "Air", Examples::Permeability(1.0));
    b.Data(CDataDoc::kEdgeList, "Far", Examples::PrescribedEdge(far));
    b.Mesh();
    const float end = 0.00025f * static_cast<float>(steps);
    if (kind == 7) b.Times({end / 4, end, end / 4, 0}, {0.0f, end, 0.00025f, 0});
    return b.Write("held");
}

TEST_F(NonlinearCoupling, HeldCurrentWithAStraightLineGivesTheLinearField) {
    // The conductor's eddy-current time mu sigma s^2 is about 1 ms: the
    // steps see the induced currents that the held total has to overcome.
    const double relative = 100;
    const float sigma = 1e6f;
    const float current = 40.0f;
    const float nu = static_cast<float>(1 / (relative * kMu0));
    struct Row {
        const char* name;
        int kind;
        bool touching;  // the conductor against a boundary that holds A = far
        float far;
    };
    const Row rows[] = {{"steady", 1, false, 0},
                        {"transient", 7, false, 0},
                        {"transient, against a prescribed edge", 7, true, 2e-4f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int kind = row.kind;
        test_support::TempDir linearDir, nonlinearDir;
        const std::string linearPath = BuildHeldCurrent(
            linearDir.Path(), kind, Examples::Permeability(relative, current, true, sigma),
            row.touching, row.far);
        const std::string nonlinearPath =
            BuildHeldCurrent(nonlinearDir.Path(), kind, CurveBody({nu, 0}, sigma, current, true),
                             row.touching, row.far);
        OpenedProblem linear(linearPath), nonlinear(nonlinearPath);
        ASSERT_EQ(Solve(*linear, false), 0) << linear->m_SolveResult.GetText();
        int passes = 0;
        ASSERT_EQ(Solve(*nonlinear, true, &passes), 0) << nonlinear->m_SolveResult.GetText();
        EXPECT_LE(passes, 4);
        const Layers a = ReadLayers(*linear, false);
        const Layers b = ReadLayers(*nonlinear, false);
        ASSERT_EQ(a.values.size(), kind == 7 ? 4u : 1u);
        ASSERT_EQ(b.values.size(), a.values.size());
        for (std::size_t n = 0; n < a.values.size(); ++n) {
            SCOPED_TRACE(n);
            const double scale = LargestMagnitude(a.values[n]);
            ASSERT_GT(scale, 0);
            const double difference = LargestDifference(a.values[n], b.values[n]);
            std::printf("[ coupling ] held current, %s, layer %zu: %.3g of %.3g\n", row.name, n,
                        difference, scale);
            EXPECT_LT(difference, 1e-6 * scale);
        }
    }
    EXPECT_TRUE(m_boxes.empty());
}

// The conductor against an edge that holds A = 2e-4 from the start: after
// 16 of the conductor's time constants both families give the steady field
// of the held current, whose density is I / S. The prescribed nodes' share of the induced current
// is known in every step; counting it again in the outer iteration's responses would hold another
// total.
TEST_F(NonlinearCoupling, HeldCurrentAgainstAPrescribedEdgeSettlesToTheSteadyField) {
    const double relative = 100;
    const float sigma = 1e4f;  // mu sigma s^2: about 0.13 ms
    const float current = 40.0f;
    const float nu = static_cast<float>(1 / (relative * kMu0));
    test_support::TempDir steadyDir;
    OpenedProblem steady(BuildHeldCurrent(
        steadyDir.Path(), 1, Examples::Permeability(relative, current, true, sigma), true, 2e-4f));
    ASSERT_EQ(Solve(*steady, false), 0) << steady->m_SolveResult.GetText();
    const std::vector<double> reference = ReadLayers(*steady, false).values.back();
    const double scale = LargestMagnitude(reference);
    for (const bool nonlinear : {false, true}) {
        SCOPED_TRACE(nonlinear ? "nonlinear" : "linear");
        test_support::TempDir dir;
        OpenedProblem problem(
            BuildHeldCurrent(dir.Path(), 7,
                             nonlinear ? CurveBody({nu, 0}, sigma, current, true)
                                       : Examples::Permeability(relative, current, true, sigma),
                             true, 2e-4f, 16));
        ASSERT_EQ(Solve(*problem, nonlinear), 0) << problem->m_SolveResult.GetText();
        const Layers layers = ReadLayers(*problem, false);
        ASSERT_EQ(layers.values.size(), 4u);
        const double difference = LargestDifference(layers.values.back(), reference);
        std::printf("[ coupling ] settled against a prescribed edge: %.3g of %.3g\n", difference,
                    scale);
        EXPECT_LT(difference, 1e-6 * scale);
    }
    EXPECT_TRUE(m_boxes.empty());
}

// The same conductor driven by a source through a resistor: the circuit's
// currents and voltages at every step are the linear family's.
TEST_F(NonlinearCoupling, CircuitWithAStraightLineGivesTheLinearCurrents) {
    using namespace circuit_test;
    const double relative = 100;
    const float sigma = 1e6f;
    const float nu = static_cast<float>(1 / (relative * kMu0));
    const auto build = [&](const std::string& folder, const LabelBody& copper) {
        ProblemBuilder b(folder, 7);
        const double h = 0.005, w = 0.05;
        b.Polygon({{-w, -w}, {w, -w}, {w, w}, {-w, w}});
        b.Polygon({{-h, -h}, {h, -h}, {h, h}, {-h, h}});
        b.Spacing(h / 2);
        b.BlockLabel({0, 0}, "Copper").BlockLabel({0.7 * w, 0.7 * w}, "Air");
        b.EdgeLabel("Far", Examples::OnLineX(-w))
            .EdgeLabel("Far", Examples::OnLineX(w))
            .EdgeLabel("Far", Examples::OnLineY(-w))
            .EdgeLabel("Far", Examples::OnLineY(w));
        b.Data(CDataDoc::kAreaList, "Copper", copper);
        b.Data(CDataDoc::kAreaList, "Air", Examples::Permeability(1.0));
        b.Data(CDataDoc::kEdgeList, "Far", Examples::PrescribedEdge(0));
        b.Mesh();
        b.Depth(0.5f);
        b.Times({0.0005f, 0.002f, 0.0005f, 0}, {0.0f, 0.002f, 0.00025f, 0});
        const std::string circuitPath = b.File("circuit.kcr");
        {
            CFile file(circuitPath, CFile::modeCreate | CFile::modeWrite);
            WriteCircuitFile(file, 1,
                             SeriesLoop({{CircuitCode::kVoltageSource, "V1", "0.02"},
                                         {CircuitCode::kResistor, "R1", "0.005"},
                                         {CircuitCode::kBlock, "Copper", ""}}));
        }
        b.Circuit(circuitPath);
        return b.Write("coupled");
    };
    test_support::TempDir linearDir, nonlinearDir;
    OpenedProblem linear(
        build(linearDir.Path(), Examples::Permeability(relative, 0, false, sigma)));
    OpenedProblem nonlinear(build(nonlinearDir.Path(), CurveBody({nu, 0}, sigma)));
    ASSERT_EQ(Solve(*linear, false), 0) << linear->m_SolveResult.GetText();
    int passes = 0;
    ASSERT_EQ(Solve(*nonlinear, true, &passes), 0) << nonlinear->m_SolveResult.GetText();
    const Layers a = ReadLayers(*linear, true);
    const Layers b = ReadLayers(*nonlinear, true);
    ASSERT_EQ(a.circuits.size(), 4u);
    ASSERT_EQ(b.circuits.size(), 4u);
    // The block's resistance Lz / (sigma S) = 0.005 ohm beside R = 0.005:
    // the end current is 2 A; the steps see it rise towards that.
    const double final = 0.02 / (0.005 + 0.5 / (sigma * 1e-4));
    for (std::size_t n = 0; n < a.circuits.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(a.circuits[n].size(), b.circuits[n].size());
        const double current = a.circuits[n][2].second;
        EXPECT_GT(current, 0.01 * final);
        EXPECT_LT(current, final);
        for (std::size_t i = 0; i < a.circuits[n].size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(b.circuits[n][i].second, a.circuits[n][i].second, 1e-5 * final);
            EXPECT_NEAR(b.circuits[n][i].first, a.circuits[n][i].first, 1e-5 * 0.02);
        }
        const double scale = LargestMagnitude(a.values[n]);
        EXPECT_LT(LargestDifference(a.values[n], b.values[n]), 1e-5 * scale);
    }
    std::printf("[ coupling ] circuit: current %.6g, %.6g after the last step\n",
                a.circuits.back()[2].second, b.circuits.back()[2].second);
    EXPECT_TRUE(m_boxes.empty());
}

// ---------------------------------------------------------------------------
// A held current beside nonlinear iron.

// A conductor [0, wc] x [0, h] holding the current I beside an iron slab
// [wc, wc + wi] x [0, h] whose far edge holds A = 0; every other edge is
// natural (no tangential H). H grows through the conductor from 0 to I / h
// and stays there through the iron, whose flux density B solves
// H(B) = I / h. A in the iron is then B (wc + wi - x) up to its sign.
TEST_F(NonlinearCoupling, IronBesideAHeldCurrentMatchesTheScalarRoot) {
    const CubicHB iron{static_cast<float>(1 / (1000 * kMu0)), 500.0f};
    const double wc = 0.05, wi = 0.1, h = 0.2;
    const float current = 500.0f;
    const double H = current / h;
    double lo = 0, hi = 10;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (iron.H(mid) > H ? hi : lo) = mid;
    }
    const double B = (lo + hi) / 2;
    ASSERT_GT(B, 1.0);  // well into the cubic part

    ProblemBuilder b(m_dir.Path(), 7);
    b.Polygon({{0, 0}, {wc, 0}, {wc, h}, {0, h}});
    b.Polygon({{wc, 0}, {wc + wi, 0}, {wc + wi, h}, {wc, h}});
    b.BlockLabel({wc / 2, h / 2}, "Coil").BlockLabel({wc + wi / 2, h / 2}, "Iron");
    b.Spacing(0.01);
    b.EdgeLabel("Far", Examples::OnLine(wc + wi, 0, wc + wi, h));
    // sigma 1e4: an eddy-current time of about 30 us beside steps of 1 ms.
    b.Data(CDataDoc::kAreaList, "Coil", Examples::Permeability(1.0, current, true, 1e4f));
    b.Data(CDataDoc::kAreaList, "Iron", CurveBody(iron));
    b.Data(CDataDoc::kEdgeList, "Far", Examples::PrescribedEdge(0));
    b.Mesh();
    b.Times({0.005f, 0.005f, 0.005f, 0}, {0.0f, 0.005f, 0.001f, 0});
    OpenedProblem problem(b.Write("iron"));
    int passes = 0;
    ASSERT_EQ(Solve(*problem, true, &passes), 0) << problem->m_SolveResult.GetText();
    EXPECT_GT(passes, 2);  // the curve needs passes
    const Layers layers = ReadLayers(*problem, false);
    ASSERT_EQ(layers.values.size(), 1u);
    const std::vector<double>& a = layers.values.back();
    double sign = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::fabs(layers.at[i].x - wc) < 1e-6) sign = a[i] > 0 ? 1.0 : -1.0;
    ASSERT_NE(sign, 0);
    double worst = 0;
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double x = layers.at[i].x;
        if (x < wc - 1e-6) continue;
        ++count;
        worst = std::max(worst, std::fabs(a[i] - sign * B * (wc + wi - x)));
    }
    ASSERT_GT(count, 10);
    std::printf("[ coupling ] iron beside a held current: B %.6f, %d passes, worst %.3g of %.3g\n",
                B, passes, worst, B * wi);
    // The conductor's quadratic potential is what first-order elements
    // approximate; the iron's linear one follows from the total current.
    EXPECT_LT(worst, 2e-3 * B * wi);
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
