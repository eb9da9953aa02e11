// Periodic boundaries in the nonlinear family, end to end: magnetostatic
// problems written by the problem builder and solved through the nonlinear
// entry.
//   - A B-H curve that is a straight line is a linear material: on sides
//     with different meshes that end at prescribed corners, even and odd
//     ties give the linear family's field (and the even one the linear field
//     A = y itself).
//   - A cubic B-H curve on an annulus whose outer boundary has a period of
//     90 degrees and changes sign every 45: a quarter with even sides and an
//     eighth with odd sides give the whole annulus's field, which sides
//     without the tie do not.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/labels_electro.h"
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
#include "tests/solver/nonlinear_fixture.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;
using nonlinear_test::kMu0;
using nonlinear_test::Node;

using Examples::kPi;

// H(B) = a B + k B^3 as one cubic from 0 on.
LabelBody CubicIron(float a, float k) {
    MSAreaBody body;
    body.nonlinear = 1;
    const float x1 = 4.0f;
    body.curve.AppendNode(Node(0, 0, a, 0, k));
    body.curve.AppendNode(Node(x1, a * x1 + k * x1 * x1 * x1, a + 3 * k * x1 * x1, 3 * k * x1, k));
    LabelBody out;
    body.Encode(out);
    return out;
}

LabelBody Periodic(bool odd) {
    EdgeBody body;
    body.kind = odd ? EdgeBody::oddPeriodic : EdgeBody::evenPeriodic;
    LabelBody bytes;
    body.Encode(bytes);
    return bytes;
}

LabelBody PrescribedFormula(const std::string& formula) {
    EdgeBody body;
    body.kind = EdgeBody::dirichlet;
    body.potential.SetFormulaText(formula);
    LabelBody bytes;
    body.Encode(bytes);
    return bytes;
}

// The active nodes of a steady problem in results order, with their values.
struct Solution {
    std::vector<Point> at;
    std::vector<double> value;
};

Solution ReadSolution(CProblemDoc& problem) {
    using namespace SolverSpace;
    Solution out;
    Solver layout(SolverSetup::FromProblem(problem));
    // Curves decode in the nonlinear family only; the layout is the same.
    layout.setup.nonlinear = true;
    CFile model(problem.m_szFile[kSlotModel].str(), CFile::modeRead);
    layout.ReadMesh(model);
    layout.LoadLabelData();
    layout.BindLabelData();
    layout.CheckModel();
    const auto f32 = [&model]() {
        float v = 0;
        EXPECT_EQ(model.Read(&v, 4), 4u);
        return v;
    };
    for (const SolverVertex& v : layout.vertices)
        if (v.flags & VertexFlags::kActive) out.at.push_back({v.x, v.y});
    for (const SolverEdge& e : layout.edges) {
        for (int i = 0; i < e.innerCount; ++i) {
            const float x = f32(), y = f32();
            if (e.flags & EdgeFlags::kActive) out.at.push_back({x, y});
        }
    }
    for (int32_t b = 0; b < layout.blockCount; ++b) {
        const SolverBlock& block = layout.Block(b);
        model.Seek(4 * int64_t{block.meshEdgeCount}, CFile::current);
        for (int j = 0; j < block.interiorCount; ++j) {
            const float x = f32(), y = f32();
            model.Seek(2, CFile::current);
            if (block.flags & BlockFlags::kActive) out.at.push_back({x, y});
        }
    }
    CFile file(ResultsPathOf(problem.GetPathName()).str(), CFile::modeRead);
    const ResultsHeader header = ReadResultsHeader(file);
    EXPECT_EQ(header.layerCount, 1);
    out.value.resize(out.at.size());
    for (double& v : out.value) EXPECT_EQ(file.Read(&v, 8), 8u);
    return out;
}

// The value at p of the quadratic fitted by least squares to the nodes of
// `s` within `radius` of p.
double FitAt(const Solution& s, Point p, double radius) {
    double m[6][7] = {};
    int count = 0;
    for (std::size_t i = 0; i < s.at.size(); ++i) {
        const double dx = s.at[i].x - p.x, dy = s.at[i].y - p.y;
        if (dx * dx + dy * dy > radius * radius) continue;
        ++count;
        const double f[6] = {1, dx, dy, dx * dx, dx * dy, dy * dy};
        for (int r = 0; r < 6; ++r) {
            for (int c = 0; c < 6; ++c) m[r][c] += f[r] * f[c];
            m[r][6] += f[r] * s.value[i];
        }
    }
    EXPECT_GE(count, 8);
    // Gaussian elimination with partial pivoting.
    for (int k = 0; k < 6; ++k) {
        int best = k;
        for (int r = k + 1; r < 6; ++r)
            if (std::fabs(m[r][k]) > std::fabs(m[best][k])) best = r;
        for (int c = 0; c < 7; ++c) std::swap(m[k][c], m[best][c]);
        for (int r = k + 1; r < 6; ++r) {
            const double f = m[r][k] / m[k][k];
            for (int c = k; c < 7; ++c) m[r][c] -= f * m[k][c];
        }
    }
    double x[6];
    for (int k = 5; k >= 0; --k) {
        double sum = m[k][6];
        for (int c = k + 1; c < 6; ++c) sum -= m[k][c] * x[c];
        x[k] = sum / m[k][k];
    }
    return x[0];
}

class NonlinearPeriodic : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }
    // Solves with the family asked for and reads the solution.
    Solution Solve(ProblemBuilder& b, const std::string& name, bool nonlinear,
                   int* passes = nullptr) {
        b.Mesh();
        OpenedProblem problem(b.Write(name));
        problem->m_bSolving = true;
        problem->m_SolveResult.Clear();
        SolveDialog dialog;
        const int result = nonlinear ? SolverSpace::SolveNonlinearProblem(*problem, &dialog)
                                     : SolverSpace::SolveLinearProblem(*problem, &dialog);
        problem->m_bSolving = false;
        if (passes != nullptr) *passes = dialog.GetPass();
        EXPECT_EQ(result, 0) << problem->m_SolveResult.GetText();
        if (result != 0) return {};
        return ReadSolution(*problem);
    }

    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return kIdOk;
    }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
};

// ---------------------------------------------------------------------------
// A straight B-H line. Even: a parallelogram between A = 0 at the bottom and
// A = 1 at the top, whose slanted sides are tied; only the tie gives the
// linear field A = y. Odd: the unit square with A = sin(pi x + 40 degrees)
// at the top, whose corners (sin 40 and -sin 40) are prescribed. The left
// side carries an extra vertex in both, so no side node meets one of the
// other side.
TEST_F(NonlinearPeriodic, StraightLineGivesTheLinearFieldOnTiedSides) {
    struct Row {
        const char* name;
        double shear;
        bool odd;
    };
    const Row rows[] = {{"even parallelogram", 0.45, false}, {"odd square", 0.0, true}};
    const double relative = 1000;
    const float nu = static_cast<float>(1 / (relative * kMu0));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Solution solutions[2];
        for (const bool nonlinear : {false, true}) {
            ProblemBuilder b(m_dir.Path(), 1);
            const double s = row.shear;
            b.Polygon({{0, 0}, {1, 0}, {1 + s, 1}, {s, 1}, {s * 0.37, 0.37}});
            b.Spacing(0.08);
            b.BlockLabel({0.5 + s / 2, 0.5}, "Iron");
            b.EdgeLabel("Sides", [s](Point p) {
                const double x = p.x - s * p.y;
                return std::abs(x) < 1e-6 || std::abs(x - 1) < 1e-6;
            });
            b.EdgeLabel("Bottom", Examples::OnLineY(0));
            b.EdgeLabel("Top", Examples::OnLineY(1));
            b.Data(CDataDoc::kAreaList, "Iron",
                   nonlinear ? CubicIron(nu, 0) : Examples::Permeability(relative));
            b.Data(CDataDoc::kEdgeList, "Bottom", Examples::PrescribedEdge(0));
            b.Data(CDataDoc::kEdgeList, "Top",
                   row.odd ? PrescribedFormula("sin(180*x+40)") : Examples::PrescribedEdge(1));
            b.Data(CDataDoc::kEdgeList, "Sides", Periodic(row.odd));
            solutions[nonlinear ? 1 : 0] = Solve(b, nonlinear ? "nonlinear" : "linear", nonlinear);
        }
        const Solution& linear = solutions[0];
        const Solution& nonlinear = solutions[1];
        ASSERT_EQ(linear.at.size(), nonlinear.at.size());
        ASSERT_FALSE(linear.at.empty());
        double worst = 0, worstExact = 0;
        for (std::size_t i = 0; i < linear.at.size(); ++i) {
            ASSERT_EQ(linear.at[i].x, nonlinear.at[i].x);
            ASSERT_EQ(linear.at[i].y, nonlinear.at[i].y);
            worst = std::max(worst, std::fabs(nonlinear.value[i] - linear.value[i]));
            worstExact = std::max(worstExact, std::fabs(nonlinear.value[i] - nonlinear.at[i].y));
        }
        std::printf("[ periodic ] %s: nonlinear against linear %.3g\n", row.name, worst);
        EXPECT_LT(worst, 1e-6);
        if (!row.odd) {
            EXPECT_LT(worstExact, 1e-6);
        }
    }
    EXPECT_TRUE(m_boxes.empty());
}

// ---------------------------------------------------------------------------
// A cubic B-H curve on the annulus 1 < r < 2 with A = 0 inside and
// A = 0.03 r^4 (cos 4 theta + sin 4 theta) outside (about 1.4 T near the
// outer radius, where the curve is far from straight). The curve depends on
// |B| only, so the field keeps the boundary's symmetries: a period of 90
// degrees and a change of sign every 45.
TEST_F(NonlinearPeriodic, CubicCurveOnSectorsMatchesTheWholeAnnulus) {
    const std::string g = "0.03*(x^4-6*x^2*y^2+y^4+4*x*y*(x^2-y^2))";
    const float a = static_cast<float>(1 / (1000 * kMu0));
    const double h = 0.06;
    const auto label = [&](ProblemBuilder& b, Point inside) {
        b.Spacing(h);
        b.BlockLabel(inside, "Iron");
        b.EdgeLabel("Inner", Examples::OnCircle(1));
        b.EdgeLabel("Outer", Examples::OnCircle(2));
        b.Data(CDataDoc::kAreaList, "Iron", CubicIron(a, 500.0f));
        b.Data(CDataDoc::kEdgeList, "Inner", Examples::PrescribedEdge(0));
        b.Data(CDataDoc::kEdgeList, "Outer", PrescribedFormula(g));
    };
    ProblemBuilder whole(m_dir.Path(), 1);
    whole.Circle(1).Circle(2);
    label(whole, {1.5, 0});
    int wholePasses = 0;
    const Solution reference = Solve(whole, "whole", true, &wholePasses);
    ASSERT_FALSE(reference.at.empty());
    EXPECT_GT(wholePasses, 3);  // the curve needs passes
    double range = 0;
    for (const double v : reference.value) range = std::max(range, std::fabs(v));

    struct Row {
        const char* name;
        double sweepDegrees;
        bool odd;
    };
    const Row rows[] = {{"quarter, even sides", 90, false}, {"eighth, odd sides", 45, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With the tie, and with sides left natural (the control: the same
        // comparison must see the difference).
        double difference[2] = {0, 0};
        for (const bool tied : {true, false}) {
            const double sweep = row.sweepDegrees * kPi / 180.0;
            ProblemBuilder b(m_dir.Path(), 1);
            b.Edge({1, 0}, {2, 0});
            b.Edge({2, 0}, {2 * std::cos(sweep), 2 * std::sin(sweep)}, sweep);
            b.Edge({2 * std::cos(sweep), 2 * std::sin(sweep)}, {std::cos(sweep), std::sin(sweep)});
            b.Edge({1, 0}, {std::cos(sweep), std::sin(sweep)}, sweep);
            if (tied) {
                b.EdgeLabel("Radii", [sweep](Point p) {
                    const double theta = std::atan2(p.y, p.x);
                    return std::abs(theta) < 1e-6 || std::abs(theta - sweep) < 1e-6;
                });
            }
            label(b, {1.5 * std::cos(sweep / 2), 1.5 * std::sin(sweep / 2)});
            if (tied) b.Data(CDataDoc::kEdgeList, "Radii", Periodic(row.odd));
            const Solution sector = Solve(b, tied ? "sector" : "natural", true);
            ASSERT_FALSE(sector.at.empty());
            double worst = 0;
            for (std::size_t i = 0; i < sector.at.size(); ++i)
                worst = std::max(
                    worst, std::fabs(sector.value[i] - FitAt(reference, sector.at[i], 2.5 * h)));
            difference[tied ? 0 : 1] = worst / range;
        }
        std::printf("[ periodic ] %s: %.3g of the range (natural sides %.3g)\n", row.name,
                    difference[0], difference[1]);
        // The two meshes' discretization errors differ by a few parts in a
        // thousand of the range; sides without the tie miss by far more.
        EXPECT_LT(difference[0], 0.01);
        EXPECT_GT(difference[1], 10 * difference[0]);
    }
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace
