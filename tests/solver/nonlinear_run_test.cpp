// The nonlinear scalar solver end to end: real problems with material curves
// (a straight B-H line, a two-layer iron slab with a cubic H(B), a heat slab
// with k = 1 + 0.01 T) solved through the nonlinear entry and compared with
// closed forms or a root found here by bisection; the transient forms with
// fixed and automatic steps against the series solution of a heated slab,
// rejected automatic steps, a start time other than 0 and the observed order
// in time; the limits of the passes and the failures they end in.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/data_docs.h"
#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/stage_table.h"
#include "solver/install.h"
#include "solver/nonlinear_passes.h"
#include "solver/solver.h"
#include "tests/solver/nonlinear_fixture.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;
using nonlinear_test::CubicHB;
using nonlinear_test::kMu0;
using nonlinear_test::Node;
using nonlinear_test::NodeOrder;

// ---------------------------------------------------------------------------
// Reading the results.

// The results layers (steady and transient heat and magnetostatics: one
// value per node) at the active nodes, in the order of the results layer.
struct Results {
    std::vector<Point> at;
    std::vector<float> times;
    std::vector<std::vector<double>> layers;
    const std::vector<double>& Last() const { return layers.back(); }
};

Results ReadResults(CProblemDoc& problem) {
    Results out;
    out.at = NodeOrder(problem);
    CFile file(ResultsPathOf(problem.GetPathName()).str(), CFile::modeRead);
    const ResultsHeader header = ReadResultsHeader(file);
    for (int layer = 0; layer < header.layerCount; ++layer) {
        if (problem.IsTransient()) {
            float time = 0;
            EXPECT_EQ(file.Read(&time, 4), 4u);
            out.times.push_back(time);
        }
        std::vector<double> values(out.at.size());
        for (double& v : values) EXPECT_EQ(file.Read(&v, 8), 8u);
        out.layers.push_back(std::move(values));
    }
    return out;
}

// The largest difference from `exact` over the nodes of a layer.
template <class Exact>
double WorstError(const std::vector<Point>& at, const std::vector<double>& values, Exact exact) {
    double worst = 0;
    for (std::size_t i = 0; i < at.size(); ++i)
        worst = std::max(worst, std::abs(values[i] - exact(at[i])));
    return worst;
}

// ---------------------------------------------------------------------------
// Label records with curves.

// H(B) = a B + k B^3 as one cubic from 0 on (the second node continues the
// same cubic, so the curve is that polynomial everywhere).
LabelBody IronBody(const CubicHB& hb) {
    MSAreaBody body;
    body.nonlinear = 1;
    const float x1 = 4.0f;
    body.curve.AppendNode(Node(0, 0, hb.a, 0, hb.k));
    body.curve.AppendNode(
        Node(x1, static_cast<float>(hb.H(x1)), hb.a + 3 * hb.k * x1 * x1, 3 * hb.k * x1, hb.k));
    LabelBody out;
    body.Encode(out);
    return out;
}

// k(T) = k0 + k1 T as a straight curve.
LabelBody HeatCurveBody(float k0, float k1) {
    HTAreaBody body;
    body.nonlinearConductivity = 1;
    body.conductivityCurve.AppendNode(Node(0, k0, k1));
    body.conductivityCurve.AppendNode(Node(200, k0 + 200 * k1, k1));
    LabelBody out;
    body.Encode(out);
    return out;
}

// ---------------------------------------------------------------------------

// Records every text of the progress window's lines.
class LineLog : public SolveDialogObserver {
  public:
    explicit LineLog(std::vector<std::pair<int, std::string>>& log) : m_log(log) {}
    void OnControlText(int id, const std::string& text) override { m_log.emplace_back(id, text); }

  private:
    std::vector<std::pair<int, std::string>>& m_log;
};

int SolveNonlinear(CProblemDoc& problem, SolveDialog* dialog) {
    problem.m_bSolving = true;
    problem.m_SolveResult.Clear();
    const int result = SolverSpace::SolveNonlinearProblem(problem, dialog);
    problem.m_bSolving = false;
    return result;
}

class NonlinearRun : public ::testing::Test {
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

// A slab [0, w] x [0, h] (split at xSplit into two blocks when not 0)
// between two prescribed edges at x = 0 and x = w.
void DrawSlab(ProblemBuilder& b, double w, double h, double xSplit, double spacing) {
    if (xSplit != 0) {
        b.Polygon({{0, 0}, {xSplit, 0}, {xSplit, h}, {0, h}});
        b.Polygon({{xSplit, 0}, {w, 0}, {w, h}, {xSplit, h}});
        b.BlockLabel({xSplit / 2, h / 2}, "A");
        b.BlockLabel({(xSplit + w) / 2, h / 2}, "B");
    } else {
        b.Polygon({{0, 0}, {w, 0}, {w, h}, {0, h}});
        b.BlockLabel({w / 2, h / 2}, "A");
    }
    b.Spacing(spacing);
    b.EdgeLabel("Left", Examples::OnLine(0, 0, 0, h));
    b.EdgeLabel("Right", Examples::OnLine(w, 0, w, h));
}

// ---------------------------------------------------------------------------
// Steady problems.

// A B-H curve that is a straight line is a linear material: the field of the
// slab is the linear one. The first pass solves it to the first pass's inner
// tolerance (a squared residual ratio of 1e-9); the second pass corrects
// what that left, a change of the order of that tolerance, which meets the
// target of level 0 (1e-7) at once; the finer levels take one pass more to
// see that nothing is left.
TEST_F(NonlinearRun, StraightBHLineGivesTheLinearField) {
    const struct {
        int precision;
        int passes;
    } rows[] = {{0, 2}, {1, 3}, {2, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.precision);
        test_support::TempDir dir;
        ProblemBuilder b(dir.Path(), 1);
        DrawSlab(b, 1.0, 0.2, 0, 0.08);
        const float nu = static_cast<float>(1 / (1000 * kMu0));
        b.Data(CDataDoc::kAreaList, "A", IronBody(CubicHB{nu, 0}));
        b.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedEdge(0));
        b.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedEdge(0.5f));
        b.Precision(row.precision);
        b.Mesh();
        OpenedProblem problem(b.Write("line"));
        SolveDialog dialog;
        ASSERT_EQ(SolveNonlinear(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
        EXPECT_TRUE(m_boxes.empty());
        std::printf("[ nonlinear ] straight B-H line, precision %d: %d passes\n", row.precision,
                    dialog.GetPass());
        EXPECT_EQ(dialog.GetPass(), row.passes);
        const Results r = ReadResults(*problem);
        ASSERT_EQ(r.layers.size(), 1u);
        EXPECT_LT(WorstError(r.at, r.Last(), [](Point p) { return 0.5 * p.x; }), 1e-7);
    }
}

// Two iron layers in series: B is uniform in each, H is continuous and the
// potential difference is the flux: nu1(B1) B1 = nu2 B2, B1 w1 + B2 w2 = dA.
// Layer 1 has H = a B + k B^3 (strongly nonlinear near 1.4 T), layer 2 is a
// straight line. First-order elements represent the piecewise-linear
// potential exactly, so only the iteration stands between the nodes and the
// root.
TEST_F(NonlinearRun, TwoLayerIronSlabMatchesTheScalarRoot) {
    const CubicHB iron{static_cast<float>(1 / (1000 * kMu0)), 500.0f};
    const float nu2 = static_cast<float>(1 / (500 * kMu0));
    const double w1 = 0.4, w2 = 0.6, dA = 1.5;
    // The root by bisection: f(B1) = B1 w1 + H(B1) / nu2 w2 - dA rises with B1.
    double lo = 0, hi = dA / w1;
    for (int i = 0; i < 200; ++i) {
        const double mid = (lo + hi) / 2;
        (mid * w1 + iron.H(mid) / nu2 * w2 - dA > 0 ? hi : lo) = mid;
    }
    const double b1 = (lo + hi) / 2, b2 = iron.H(b1) / nu2;
    ASSERT_GT(b1, 1.0);  // well into the cubic part
    ASSERT_LT(b1, 2.0);

    for (const int precision : {0, 1, 2}) {
        SCOPED_TRACE(precision);
        test_support::TempDir dir;
        ProblemBuilder b(dir.Path(), 1);
        DrawSlab(b, w1 + w2, 0.2, w1, 0.06);
        b.Data(CDataDoc::kAreaList, "A", IronBody(iron));
        b.Data(CDataDoc::kAreaList, "B", IronBody(CubicHB{nu2, 0}));
        b.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedEdge(0));
        b.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedEdge(static_cast<float>(dA)));
        b.Precision(precision);
        b.Mesh();
        OpenedProblem problem(b.Write("iron"));
        SolveDialog dialog;
        ASSERT_EQ(SolveNonlinear(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
        const int passes = dialog.GetPass();
        EXPECT_GT(passes, 2);  // the curve needs passes
        EXPECT_LE(passes, 12);
        std::printf("[ nonlinear ] iron slab, precision %d: %d passes\n", precision, passes);
        const Results r = ReadResults(*problem);
        const double worst = WorstError(r.at, r.Last(), [&](Point p) {
            return p.x <= w1 ? b1 * p.x : b1 * w1 + b2 * (p.x - w1);
        });
        // The change target of level 0 (1e-7 of the squared corrections)
        // leaves a few parts in 1e4 of the potential; the finer levels far
        // less.
        EXPECT_LT(worst, (precision == 0 ? 1e-3 : 1e-6) * dA);
    }
}

// Heat with k = 1 + 0.01 T between 0 and 100 degrees: the Kirchhoff
// transform T + 0.005 T^2 is linear in x, so T = 100 (sqrt(1 + 3x) - 1)
// (58.114 at x = 0.5). The element takes k at its mean temperature, which
// for a k linear in T gives the exact flux of a 1-D element; in 2-D the
// error is that of the first-order mesh.
TEST_F(NonlinearRun, HeatWithLinearConductivityCurveMatchesTheKirchhoffAnswer) {
    ProblemBuilder b(m_dir.Path(), 2);
    DrawSlab(b, 1.0, 0.2, 0, 0.05);
    b.Data(CDataDoc::kAreaList, "A", HeatCurveBody(1.0f, 0.01f));
    b.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
    b.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(100));
    b.Mesh();
    OpenedProblem problem(b.Write("kheat"));
    SolveDialog dialog;
    ASSERT_EQ(SolveNonlinear(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
    std::printf("[ nonlinear ] heat k(T): %d passes\n", dialog.GetPass());
    EXPECT_GT(dialog.GetPass(), 2);
    const Results r = ReadResults(*problem);
    const auto exact = [](Point p) { return 100 * (std::sqrt(1 + 3 * p.x) - 1); };
    EXPECT_NEAR(exact({0.5, 0}), 58.114, 1e-3);
    const double worst = WorstError(r.at, r.Last(), exact);
    std::printf("[ nonlinear ] heat k(T): worst error %g\n", worst);
    // The linear profile 100 x is 8 degrees off at x = 0.5.
    EXPECT_LT(worst, 0.05);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Limits of the passes.

TEST(NonlinearPasses, InnerToleranceFollowsTheChangeAndHasAFloor) {
    using SolverSpace::PassInnerTolerance;
    const struct {
        const char* name;
        int pass;
        double ratio, previousChange, target, expected;
    } rows[] = {
        {"early pass: at most 1e-9", 2, 1e-3, 1.0, 1e-12, 1e-9},
        {"the smaller of ratio and change", 3, 1e-10, 1e-4, 1e-12, 1e-13},
        {"change above 1: from the target", 3, 1e-6, 2.0, 1e-12, 1e-16},
        {"pass 12 is not scaled", 12, 1e-9, 1e-9, 1e-12, 1e-12},
        {"pass 13 is scaled by 2^-13", 13, 1e-9, 1e-9, 1e-12, std::ldexp(1e-12, -13)},
        {"late passes stop at the floor", 50, 1e-20, 1e-20, 1e-17,
         SolverSpace::kInnerToleranceFloor},
        {"an exact solution still asks a positive tolerance", 4, 0.0, 0.0, 1e-12,
         SolverSpace::kInnerToleranceFloor},
        {"a ratio that is not a number counts as 1", 2, std::nan(""), 1e-5, 1e-12, 1e-9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(PassInnerTolerance(row.pass, row.ratio, row.previousChange, row.target),
                         row.expected);
    }
}

// A conductivity that jumps between 0.05 and 5 every 5 degrees has no
// consistent fixed point for the passes to settle on: the solve must end
// with a failure (one of the passes' messages, or the inner solve's), never
// run on or report success, and leave no results.
TEST_F(NonlinearRun, PassesThatDoNotConvergeFail) {
    HTAreaBody body;
    body.nonlinearConductivity = 1;
    for (int i = 0; i <= 40; ++i) {
        body.conductivityCurve.AppendNode(Node(5.0f * i, i % 2 == 0 ? 0.05f : 5.0f, 0));
    }
    LabelBody wall;
    body.Encode(wall);
    ProblemBuilder b(m_dir.Path(), 2);
    DrawSlab(b, 1.0, 0.2, 0, 0.05);
    b.Data(CDataDoc::kAreaList, "A", wall);
    b.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
    b.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(100));
    b.Precision(2);
    b.Mesh();
    const std::string path = b.Write("jumpy");
    OpenedProblem problem(path);
    SolveDialog dialog;
    EXPECT_EQ(SolveNonlinear(*problem, &dialog), -1);
    EXPECT_TRUE(problem->m_SolveResult.Failed());
    const std::string text = problem->m_SolveResult.GetText();
    std::printf("[ nonlinear ] jumpy curve: %d passes, \"%s\"\n", dialog.GetPass(), text.c_str());
    EXPECT_LE(dialog.GetPass(), SolverSpace::kMaxNonlinearPasses);
    EXPECT_TRUE(text == LoadResString(SolverSpace::kMsgPassesNotConverging) ||
                text == LoadResString(SolverSpace::kMsgPassLimit))
        << text;
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(path).str()));
}

// The stage table's nonlinear slot reaches this family.
TEST_F(NonlinearRun, InstalledEntryIsReachedThroughTheStageTable) {
    ProblemSpace::ScopedStageTable table(ProblemSpace::StageTable{});
    SolverSpace::InstallSolvers();
    const ProblemSpace::StageEntry entry =
        ProblemSpace::GetStage(ProblemSpace::StageSlot::NonlinearSolver);
    ASSERT_TRUE(entry);
    ProblemBuilder b(m_dir.Path(), 2);
    DrawSlab(b, 1.0, 0.2, 0, 0.1);
    b.Data(CDataDoc::kAreaList, "A", HeatCurveBody(1.0f, 0.01f));
    b.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
    b.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(100));
    b.Mesh();
    const std::string path = b.Write("entry");
    OpenedProblem problem(path);
    // The problem finds that it needs the nonlinear family from its curve.
    problem->CheckConsistency();
    EXPECT_NE(problem->m_nFlags & kProblemNonlinear, 0);
    SolveDialog dialog;
    problem->m_bSolving = true;
    EXPECT_EQ(entry(*problem, dialog), 0) << problem->m_SolveResult.GetText();
    problem->m_bSolving = false;
    EXPECT_FALSE(problem->m_SolveResult.Failed());
    EXPECT_TRUE(std::filesystem::exists(ResultsPathOf(path).str()));
    // The progress window ended its passes with the final text.
    EXPECT_EQ(dialog.GetStage(), SolveDialog::kStageIterationDone);
}

}  // namespace

namespace {

// A well-conducting square with a uniform heat source, radiating from all
// four sides to surroundings at 300 K: nearly uniform, at the temperature
// where the radiated power balances the source,
//   Q a^2 = eps sigma 4 a (T^4 - 300^4).
TEST_F(NonlinearRun, RadiatingSquareBalancesItsSource) {
    const double a = 0.1, q = 1e5, eps = 0.8, sigma = 5.6703e-8;
    const double t4 = q * a * a / (eps * sigma * 4 * a) + std::pow(300.0, 4);
    const double expected = std::sqrt(std::sqrt(t4));
    HTEdgeBody radiating;
    radiating.kind = HTEdgeBody::combined;
    radiating.combination = HTEdgeBody::kRadiation;
    radiating.radiation.Coefficient().SetValue(static_cast<float>(eps));
    radiating.radiation.Temperature().SetValue(300.0f);
    LabelBody edge;
    radiating.Encode(edge);
    ProblemBuilder b(m_dir.Path(), 2);
    b.Polygon({{0, 0}, {a, 0}, {a, a}, {0, a}}).Spacing(0.01);
    b.BlockLabel({a / 2, a / 2}, "A");
    b.EdgeLabel("Sides", [a](Point p) {
        return std::abs(p.x) < 1e-9 || std::abs(p.y) < 1e-9 || std::abs(p.x - a) < 1e-6 ||
               std::abs(p.y - a) < 1e-6;
    });
    b.Data(CDataDoc::kAreaList, "A", Examples::Conductivity(1000, static_cast<float>(q)));
    b.Data(CDataDoc::kEdgeList, "Sides", edge);
    b.Mesh();
    OpenedProblem problem(b.Write("radiating"));
    SolveDialog dialog;
    ASSERT_EQ(SolveNonlinear(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
    std::printf("[ nonlinear ] radiating square: %d passes\n", dialog.GetPass());
    const Results r = ReadResults(*problem);
    // The spread inside is Q a^2 / (8 k) ~ 0.13 K.
    EXPECT_LT(WorstError(r.at, r.Last(), [&](Point) { return expected; }), 0.5);
}

}  // namespace

namespace {

// The shipped nonlinear example (a slab of current in iron with a cubic
// B-H curve) against its closed form, at its shipped spacing.
TEST_F(NonlinearRun, IronSlabExampleMatchesItsClosedForm) {
    const Examples::Example* e = Examples::FindExample("iron_slab");
    ASSERT_NE(e, nullptr);
    e->Build(m_dir.Path(), e->spacing);
    OpenedProblem problem(e->ProblemPath(m_dir.Path()));
    SolveDialog dialog;
    ASSERT_EQ(SolveNonlinear(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
    std::printf("[ nonlinear ] iron slab example: %d passes\n", dialog.GetPass());
    const Results r = ReadResults(*problem);
    ASSERT_GT(r.at.size(), 1000u);
    const double worst = WorstError(r.at, r.Last(), e->value);
    std::printf("[ nonlinear ] iron slab example: worst error %.3g of %.3g\n", worst,
                e->valueScale);
    // First-order elements on a curved profile: the checker's tolerance is
    // 0.5 % of the range.
    EXPECT_LT(worst, 2e-3 * e->valueScale);
    // A linear iron of the initial permeability is far off.
    EXPECT_GT(std::abs(kMu0 * 1000 * Examples::Setup::kIronSlabJ * 0.05 * 0.05 / 2 -
                       e->value({0.1, 0.05})),
              0.1 * e->valueScale);
}

}  // namespace

namespace {

// A first correction of exactly 0 (the start values already solve the
// problem: every prescribed value is 0 and nothing else drives it) ends the
// passes after the first, with the pass bar at 100.
TEST_F(NonlinearRun, AZeroFirstCorrectionEndsAfterOnePass) {
    ProblemBuilder b(m_dir.Path(), 2);
    DrawSlab(b, 1.0, 0.2, 0, 0.1);
    b.Data(CDataDoc::kAreaList, "A", HeatCurveBody(1.0f, 0.01f));
    b.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
    b.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(0));
    b.Mesh();
    OpenedProblem problem(b.Write("still"));
    SolveDialog dialog;
    ASSERT_EQ(SolveNonlinear(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
    EXPECT_EQ(dialog.GetPass(), 1);
    EXPECT_EQ(dialog.GetBarPosition(SolveDialog::kFirstIterationBar), 100);
    const Results r = ReadResults(*problem);
    EXPECT_EQ(WorstError(r.at, r.Last(), [](Point) { return 0.0; }), 0.0);
}

}  // namespace
