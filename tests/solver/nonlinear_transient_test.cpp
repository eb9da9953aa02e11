// The time loop of the nonlinear scalar solver (and the parts of it the
// linear family shares): a slab heated on one face against its series
// solution with fixed steps (layer times, the initial layer) and automatic
// ones, a computation that starts later than 0, rejected automatic steps
// (nothing stored, the previous values kept), the observed order in time and
// the step that cannot advance.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "data/data_docs.h"
#include "data/labels_heat.h"
#include "data/labels_magnetic.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/install.h"
#include "solver/solver.h"
#include "tests/solver/nonlinear_fixture.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;
using nonlinear_test::Node;
using nonlinear_test::NodeOrder;

// 0 < x < 1 at temperature 0, the left face held at 100 from time 0 on, the
// right one at 0, alpha = 1:
//   T(x, t) = 100 (1 - x) - sum_n 200 / (n pi) sin(n pi x) exp(-n^2 pi^2 t).
double SlabTemperature(double x, double t) {
    double T = 100 * (1 - x);
    for (int n = 1; n <= 400; ++n) {
        const double k = n * Examples::kPi;
        T -= 200 / (n * Examples::kPi) * std::sin(k * x) * std::exp(-k * k * t);
    }
    return T;
}

// Conductivity 1 and specific heat 1 (density 1) given as flat curves: the
// nonlinear family's curve paths with the linear slab's answer.
LabelBody FlatCurveWall() {
    HTAreaBody body;
    body.nonlinearConductivity = 1;
    body.conductivityCurve.AppendNode(Node(-100, 1, 0));
    body.conductivityCurve.AppendNode(Node(200, 1, 0));
    body.density = 1;
    body.nonlinearSpecificHeat = 1;
    body.specificHeatCurve.AppendNode(Node(-100, 1, 0));
    body.specificHeatCurve.AppendNode(Node(200, 1, 0));
    LabelBody out;
    body.Encode(out);
    return out;
}

LabelBody HotFace(const std::string& formula) {
    HTEdgeBody body;
    body.kind = HTEdgeBody::temperatureKind;
    if (formula.empty())
        body.temperature.SetValue(100);
    else
        body.temperature.SetFormulaText(formula);
    LabelBody out;
    body.Encode(out);
    return out;
}

// The layers of the results file at the nodes in order (heat: one value per
// node), with the time of each layer.
struct TransientResults {
    std::vector<Point> at;
    std::vector<float> times;
    std::vector<std::vector<double>> layers;
};

TransientResults ReadTransientResults(CProblemDoc& problem) {
    TransientResults out;
    out.at = NodeOrder(problem);
    CFile file(ResultsPathOf(problem.GetPathName()).str(), CFile::modeRead);
    const ResultsHeader header = ReadResultsHeader(file);
    for (int layer = 0; layer < header.layerCount; ++layer) {
        float time = 0;
        EXPECT_EQ(file.Read(&time, 4), 4u);
        out.times.push_back(time);
        std::vector<double> values(out.at.size());
        for (double& v : values) EXPECT_EQ(file.Read(&v, 8), 8u);
        out.layers.push_back(std::move(values));
    }
    return out;
}

// The largest difference from the series at `time` (shifted by the
// computation start) over the nodes of a layer, the hot face's jump aside.
double SeriesError(const TransientResults& r, std::size_t layer, double start) {
    const double t = r.times[layer] - start;
    double worst = 0;
    for (std::size_t i = 0; i < r.at.size(); ++i) {
        if (t == 0 && r.at[i].x == 0) continue;
        const double exact = t == 0 ? 0.0 : SlabTemperature(r.at[i].x, t);
        worst = std::max(worst, std::abs(r.layers[layer][i] - exact));
    }
    return worst;
}

enum class Family { Linear, Nonlinear };

int Solve(CProblemDoc& problem, SolveDialog* dialog, Family family) {
    problem.m_bSolving = true;
    problem.m_SolveResult.Clear();
    const int result = family == Family::Linear
                           ? SolverSpace::SolveLinearProblem(problem, dialog)
                           : SolverSpace::SolveNonlinearProblem(problem, dialog);
    problem.m_bSolving = false;
    return result;
}

// Records the texts of the progress lines.
class DialogTextLog : public SolveDialogObserver {
  public:
    explicit DialogTextLog(std::vector<std::pair<int, std::string>>* log) : m_log(log) {}
    void OnControlText(int id, const std::string& text) override { m_log->emplace_back(id, text); }

  private:
    std::vector<std::pair<int, std::string>>* m_log;
};

// The times the run showed ("Time %s" on the first iteration line), in
// order: one per solve, rejected ones included.
std::vector<double> ShownTimes(const std::vector<std::pair<int, std::string>>& log) {
    std::vector<double> times;
    const std::string prefix = LoadResString(3072).substr(0, LoadResString(3072).find('%'));
    for (const auto& [id, text] : log) {
        if (id != SolveDialog::kFirstIterationLine || text.rfind(prefix, 0) != 0) continue;
        times.push_back(std::atof(text.c_str() + prefix.size()));
    }
    return times;
}

class NonlinearTransient : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }
    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return kIdOk;
    }};
    // The slab, meshed with spacing h, hot face 100 (or a formula).
    std::string MakeSlab(const std::string& folder, double h, const TimeRecord& output,
                         const TimeRecord& computation, bool curves = true,
                         const std::string& hot = {}) {
        ProblemBuilder b(folder, 3);
        b.Polygon({{0, 0}, {1, 0}, {1, 0.1}, {0, 0.1}}).Spacing(h);
        b.BlockLabel({0.5, 0.05}, "Wall");
        b.EdgeLabel("Hot", Examples::OnLine(0, 0, 0, 0.1));
        b.EdgeLabel("Cold", Examples::OnLine(1, 0, 1, 0.1));
        b.Data(CDataDoc::kAreaList, "Wall",
               curves ? FlatCurveWall() : Examples::HeatCapacity(1.0f, 1.0f, 1.0f));
        b.Data(CDataDoc::kEdgeList, "Hot", HotFace(hot));
        b.Data(CDataDoc::kEdgeList, "Cold", Examples::PrescribedTemperature(0));
        b.Mesh();
        b.Times(output, computation);
        return b.Write("slab");
    }
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
};

// Fixed steps land on the output times asked for, the initial layer first
// when the outputs start at 0; every layer follows the series.
TEST_F(NonlinearTransient, FixedStepsGiveTheLayerTimesAndTheSeriesAnswer) {
    struct Row {
        const char* name;
        TimeRecord output;
        std::vector<float> times;
        bool curves;
    };
    const Row rows[] = {
        {"outputs from 0: initial layer", {0.0f, 0.1f, 0.05f, 0}, {0.0f, 0.05f, 0.1f}, true},
        {"outputs from 0.02", {0.02f, 0.1f, 0.02f, 0}, {0.02f, 0.04f, 0.06f, 0.08f, 0.1f}, true},
        {"linear material, nonlinear family", {0.0f, 0.1f, 0.05f, 0}, {0.0f, 0.05f, 0.1f}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        OpenedProblem problem(
            MakeSlab(dir.Path(), 0.025, row.output, {0.0f, 0.1f, 0.001f, 0}, row.curves));
        SolveDialog dialog;
        ASSERT_EQ(Solve(*problem, &dialog, Family::Nonlinear), 0)
            << problem->m_SolveResult.GetText();
        const TransientResults r = ReadTransientResults(*problem);
        ASSERT_EQ(r.times.size(), row.times.size());
        for (std::size_t layer = 0; layer < r.times.size(); ++layer) {
            SCOPED_TRACE(layer);
            EXPECT_NEAR(r.times[layer], row.times[layer], 1e-6);
            const double t = r.times[layer];
            // Steps of 1e-3 on a mesh of 0.025: within 1 % of T0 once the
            // start's jump has smoothed out.
            if (t == 0 || t >= 0.02) {
                EXPECT_LT(SeriesError(r, layer, 0), 1.0);
            }
        }
        EXPECT_TRUE(m_boxes.empty());
    }
}

// Automatic steps: the first from the explicit estimate h^2 c / k / 4 (the
// curves' values at 0 here), then growing; the answer is the same series.
TEST_F(NonlinearTransient, AutomaticStepsConvergeToTheSeriesAnswer) {
    OpenedProblem problem(
        MakeSlab(m_dir.Path(), 0.025, {0.01f, 0.1f, -1.0f, 0}, {0.0f, 0.1f, -1.0f, 0}));
    SolveDialog dialog;
    ASSERT_EQ(Solve(*problem, &dialog, Family::Nonlinear), 0) << problem->m_SolveResult.GetText();
    const TransientResults r = ReadTransientResults(*problem);
    ASSERT_GT(r.times.size(), 10u);
    EXPECT_NEAR(r.times.front(), 0.025 * 0.025 / 4, 1e-7);
    EXPECT_EQ(r.times.back(), 0.1f);
    for (std::size_t i = 1; i < r.times.size(); ++i) EXPECT_GT(r.times[i], r.times[i - 1]);
    for (std::size_t layer = 0; layer < r.times.size(); ++layer) {
        SCOPED_TRACE(r.times[layer]);
        if (r.times[layer] >= 0.02) {
            EXPECT_LT(SeriesError(r, layer, 0), 1.0);
        }
    }
}

// A computation that starts at 0.05 takes its first automatic step from
// there: no layer at the start itself (which would be a solve without a
// time step, the steady profile), and the answer is the series shifted by
// the start. Both families share the loop.
TEST_F(NonlinearTransient, ALaterStartTakesItsFirstAutomaticStepToo) {
    for (const Family family : {Family::Linear, Family::Nonlinear}) {
        SCOPED_TRACE(family == Family::Linear ? "linear" : "nonlinear");
        test_support::TempDir dir;
        OpenedProblem problem(MakeSlab(dir.Path(), 0.025, {0.05f, 0.15f, -1.0f, 0},
                                       {0.05f, 0.15f, -1.0f, 0}, family == Family::Nonlinear));
        SolveDialog dialog;
        ASSERT_EQ(Solve(*problem, &dialog, family), 0) << problem->m_SolveResult.GetText();
        const TransientResults r = ReadTransientResults(*problem);
        ASSERT_GT(r.times.size(), 10u);
        EXPECT_NEAR(r.times.front(), 0.05 + 0.025 * 0.025 / 4, 1e-6);
        EXPECT_NEAR(r.times.back(), 0.15, 1e-6);
        for (std::size_t layer = 0; layer < r.times.size(); ++layer) {
            SCOPED_TRACE(r.times[layer]);
            if (r.times[layer] >= 0.07) {
                EXPECT_LT(SeriesError(r, layer, 0.05), 1.0);
            }
        }
    }
}

// Backward Euler: halving the step halves the error in time. On a fine mesh
// with large steps the time error dominates the error against the series.
TEST_F(NonlinearTransient, ObservedOrderInTimeIsOne) {
    double errors[2] = {};
    const float steps[2] = {0.01f, 0.005f};
    for (int k = 0; k < 2; ++k) {
        test_support::TempDir dir;
        OpenedProblem problem(
            MakeSlab(dir.Path(), 0.02, {0.05f, 0.1f, 0.05f, 0}, {0.0f, 0.1f, steps[k], 0}));
        SolveDialog dialog;
        ASSERT_EQ(Solve(*problem, &dialog, Family::Nonlinear), 0)
            << problem->m_SolveResult.GetText();
        const TransientResults r = ReadTransientResults(*problem);
        ASSERT_EQ(r.times.size(), 2u);
        EXPECT_NEAR(r.times.back(), 0.1, 1e-6);
        errors[k] = SeriesError(r, 1, 0);
    }
    const double order = std::log2(errors[0] / errors[1]);
    std::printf("[ nonlinear ] errors %g (dt 0.01), %g (dt 0.005): order %.3f\n", errors[0],
                errors[1], order);
    EXPECT_NEAR(order, 1.0, 0.2);
}

// A hot face that stays at 0 until t = 0.01 s and then swings
// (100 sin(25000 (t - 0.01)), the angle in degrees) lets the automatic steps
// double while nothing moves and then overshoot: the rates of a step differ
// from the last ones, the step is rejected and retried from the last
// accepted values with half the length. A rejected step shows its
// time but stores no layer; the stored layers are the accepted steps in
// order, each with the face value of its own time.
TEST_F(NonlinearTransient, RejectedStepsStoreNoLayer) {
    const std::string formula = "100*step(t-0.01)*sin(25000*(t-0.01))";
    OpenedProblem problem(MakeSlab(m_dir.Path(), 0.05, {0.0f, 0.08f, -1.0f, 0},
                                   {0.0f, 0.08f, -1.0f, 0}, true, formula));
    std::vector<std::pair<int, std::string>> log;
    SolveDialog dialog;
    dialog.SetObserver(std::make_unique<DialogTextLog>(&log));
    ASSERT_EQ(Solve(*problem, &dialog, Family::Nonlinear), 0) << problem->m_SolveResult.GetText();
    const std::vector<double> shown = ShownTimes(log);
    int rejections = 0;
    for (std::size_t i = 1; i < shown.size(); ++i) rejections += shown[i] < shown[i - 1] ? 1 : 0;
    EXPECT_GT(rejections, 0);

    const TransientResults r = ReadTransientResults(*problem);
    // The initial layer, then one per accepted solve.
    ASSERT_EQ(r.times.size(), shown.size() - rejections + 1);
    EXPECT_EQ(r.times.front(), 0.0f);
    for (std::size_t i = 1; i < r.times.size(); ++i) EXPECT_GT(r.times[i], r.times[i - 1]);
    for (std::size_t layer = 1; layer < r.times.size(); ++layer) {
        const double t = r.times[layer];
        const double face =
            t >= 0.01 ? 100 * std::sin(25000 * (t - 0.01) * Examples::kPi / 180) : 0.0;
        for (std::size_t i = 0; i < r.at.size(); ++i) {
            if (r.at[i].x == 0) {
                // Times are stored in single precision.
                EXPECT_NEAR(r.layers[layer][i], face, 0.01);
            }
        }
    }
}

// The frame's own bookkeeping of a rejected step: the previous values stay,
// the nonlinear values restart from 0 and the time goes back by the
// rejected amount; an accepted step then takes the new values and rates.
TEST_F(NonlinearTransient, RejectedStepKeepsThePreviousValues) {
    using namespace SolverSpace;
    OpenedProblem problem(
        MakeSlab(m_dir.Path(), 0.1, {0.0f, 1.0f, -1.0f, 0}, {0.0f, 1.0f, -1.0f, 0}));
    Solver solver(SolverSetup::FromProblem(*problem));
    solver.setup.nonlinear = true;
    CFile model(problem->m_szFile[kSlotModel].str(), CFile::modeRead);
    solver.ReadMesh(model);
    solver.LoadLabelData();
    solver.BindLabelData();
    solver.CheckModel();
    solver.timeStepper =
        TimeStepper(TimeStepper::Times{0, 1, -1, 0}, TimeStepper::Times{0, 1, -1, 0});

    solver.AdvanceTime(0.1);  // the first step: nothing accepted yet
    EXPECT_EQ(solver.timeStepper.GetPreviousTime(), 0.0);
    EXPECT_DOUBLE_EQ(solver.timeStepper.GetCurrentTime(), 0.1);
    for (SolverVertex& v : solver.vertices) {
        v.previousValue = 1;
        v.value = 5;
        v.rate = 0;
    }
    solver.AdvanceTime(-0.05);  // rejected
    EXPECT_EQ(solver.timeStepper.GetPreviousTime(), 0.0);
    EXPECT_DOUBLE_EQ(solver.timeStepper.GetCurrentTime(), 0.05);
    for (const SolverVertex& v : solver.vertices) {
        if (!(v.flags & VertexFlags::kActive)) continue;
        EXPECT_EQ(v.previousValue, 1);
        EXPECT_EQ(v.value, 0);
        EXPECT_EQ(v.rate, 0);
    }
    for (SolverVertex& v : solver.vertices) v.value = 3;
    solver.AdvanceTime(0.05);  // accepted
    EXPECT_DOUBLE_EQ(solver.timeStepper.GetPreviousTime(), 0.05);
    for (const SolverVertex& v : solver.vertices) {
        if (!(v.flags & VertexFlags::kActive)) continue;
        EXPECT_EQ(v.previousValue, 3);
        EXPECT_EQ(v.value, 0);
    }
}

// A capacity of 0 makes the explicit estimate 0: the time cannot advance,
// and the solve says so instead of repeating the same time. A negative one
// (which would make the estimate negative) is refused with the label before
// any step.
TEST_F(NonlinearTransient, AStepThatCannotAdvanceFails) {
    for (const float specificHeat : {0.0f, -1.0f}) {
        for (const Family family : {Family::Linear, Family::Nonlinear}) {
            SCOPED_TRACE(family == Family::Linear ? "linear" : "nonlinear");
            SCOPED_TRACE(specificHeat);
            test_support::TempDir dir;
            ProblemBuilder b(dir.Path(), 3);
            b.Polygon({{0, 0}, {1, 0}, {1, 0.1}, {0, 0.1}}).Spacing(0.1);
            b.BlockLabel({0.5, 0.05}, "Wall");
            b.EdgeLabel("Hot", Examples::OnLine(0, 0, 0, 0.1));
            b.Data(CDataDoc::kAreaList, "Wall", Examples::HeatCapacity(1.0f, 1.0f, specificHeat));
            b.Data(CDataDoc::kEdgeList, "Hot", Examples::PrescribedTemperature(100));
            b.Mesh();
            b.Times({0.0f, 1.0f, -1.0f, 0}, {0.0f, 1.0f, -1.0f, 0});
            OpenedProblem problem(b.Write("zero"));
            SolveDialog dialog;
            EXPECT_EQ(Solve(*problem, &dialog, family), -1);
            if (specificHeat == 0)
                EXPECT_EQ(problem->m_SolveResult.GetText(), LoadResString(3094));
            else
                EXPECT_NE(problem->m_SolveResult.GetText().find(
                              "\"Wall\" cannot be solved: its specific heat is -1 J/(kg K)"),
                          std::string::npos)
                    << problem->m_SolveResult.GetText();
            EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(problem->GetPathName()).str()));
        }
    }
}

}  // namespace

namespace {

// Transient magnetics: a conducting slab between A = 100 (x = 0, from t = 0
// on) and A = 0 (x = 1) diffuses as the heated slab with alpha = nu / sigma;
// nu = 1 (a straight B-H line) and sigma = 1 give the same series. The
// layer of a conducting region holds each node's value and its time
// derivative, and the block's value before its interior nodes.
TEST_F(NonlinearTransient, TransientMagneticSlabFollowsTheSeries) {
    MSAreaBody body;
    body.nonlinear = 1;
    body.curve.AppendNode(Node(0, 0, 1));
    body.curve.AppendNode(Node(10, 10, 1));
    body.conductivity = 1;
    LabelBody wall;
    body.Encode(wall);
    ProblemBuilder b(m_dir.Path(), 7);
    b.Polygon({{0, 0}, {1, 0}, {1, 0.1}, {0, 0.1}}).Spacing(0.025);
    b.BlockLabel({0.5, 0.05}, "Wall");
    b.EdgeLabel("Hot", Examples::OnLine(0, 0, 0, 0.1));
    b.EdgeLabel("Cold", Examples::OnLine(1, 0, 1, 0.1));
    b.Data(CDataDoc::kAreaList, "Wall", wall);
    b.Data(CDataDoc::kEdgeList, "Hot", Examples::PrescribedEdge(100));
    b.Data(CDataDoc::kEdgeList, "Cold", Examples::PrescribedEdge(0));
    b.Mesh();
    b.Times({0.0f, 0.1f, 0.05f, 0}, {0.0f, 0.1f, 0.001f, 0});
    OpenedProblem problem(b.Write("eddy"));
    SolveDialog dialog;
    ASSERT_EQ(Solve(*problem, &dialog, Family::Nonlinear), 0) << problem->m_SolveResult.GetText();

    // One block, all of it conducting: vertices and inner nodes (value,
    // derivative), then the block value and its interior nodes (value,
    // derivative).
    const std::vector<Point> at = NodeOrder(*problem);
    CFile file(ResultsPathOf(problem->GetPathName()).str(), CFile::modeRead);
    const ResultsHeader header = ReadResultsHeader(file);
    ASSERT_EQ(header.layerCount, 3);
    // The interior node counts of the active blocks, in block order.
    std::vector<std::size_t> interiors;
    {
        using namespace SolverSpace;
        Solver layout(SolverSetup::FromProblem(*problem));
        layout.setup.nonlinear = true;
        CFile model(problem->m_szFile[kSlotModel].str(), CFile::modeRead);
        layout.ReadMesh(model);
        layout.LoadLabelData();
        layout.BindLabelData();
        layout.CheckModel();
        for (int32_t i = 0; i < layout.blockCount; ++i) {
            if (layout.Block(i).flags & BlockFlags::kActive)
                interiors.push_back(static_cast<std::size_t>(layout.Block(i).interiorCount));
        }
    }
    std::size_t interior = 0;
    for (const std::size_t n : interiors) interior += n;
    const std::size_t skeleton = at.size() - interior;
    for (int layer = 0; layer < header.layerCount; ++layer) {
        SCOPED_TRACE(layer);
        float time = 0;
        ASSERT_EQ(file.Read(&time, 4), 4u);
        EXPECT_NEAR(time, 0.05 * layer, 1e-6);
        double worst = 0;
        const auto check = [&](std::size_t i) {
            double value = 0, derivative = 0;
            EXPECT_EQ(file.Read(&value, 8), 8u);
            EXPECT_EQ(file.Read(&derivative, 8), 8u);
            if (time == 0) {
                EXPECT_EQ(derivative, 0.0);
                if (at[i].x != 0) worst = std::max(worst, std::abs(value));
                return;
            }
            worst = std::max(worst, std::abs(value - SlabTemperature(at[i].x, time)));
        };
        std::size_t i = 0;
        for (; i < skeleton; ++i) check(i);
        for (const std::size_t n : interiors) {
            double blockValue = 1;
            ASSERT_EQ(file.Read(&blockValue, 8), 8u);
            EXPECT_EQ(blockValue, 0.0);  // no source current
            for (std::size_t k = 0; k < n; ++k, ++i) check(i);
        }
        EXPECT_LT(worst, 1.0);
    }
}

}  // namespace
