// Periodic boundaries of the AC solver end to end: a copper slab whose
// free ends are tied (non-matching meshes, corners at a prescribed value)
// keeps its closed-form skin effect; one period of a strip with even or odd
// periodic sides equals the full model, which needs no periodic boundary;
// and malformed periodic boundaries are refused with their messages.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/labels_ac.h"
#include "examples/problem_builder.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/ac/ac_solver.h"
#include "solver/solver.h"
#include "tests/ac_solver/ac_test_support.h"
#include "tests/temp_dir.h"

namespace {

using Examples::AcEdgeOfKind;
using Examples::AcMaterial;
using Examples::AcPrescribed;
using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;
using SolverSpaceEddy::Complex;
using SolverSpaceEddy::Solver;

using ac_test::kMu0;
using ac_test::kPi;

using ac_test::NodeValue;
using ac_test::SolvedNodes;

// The solution at the vertex at p (which must exist).
Complex VertexValue(const Solver& s, Point p) {
    for (const auto& v : s.vertices)
        if (std::abs(v.x - p.x) < 1e-7 && std::abs(v.y - p.y) < 1e-7) return v.work;
    ADD_FAILURE() << "no vertex at (" << p.x << ", " << p.y << ")";
    return {};
}

class AcPeriodic : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }

    int Run(Solver& solver, CProblemDoc& problem) {
        problem.m_bSolving = true;
        problem.m_SolveResult.Clear();
        const int result = solver.Run();
        problem.m_bSolving = false;
        return result;
    }

    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return kIdOk;
    }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
};

TEST_F(AcPeriodic, SlabWithTiedEndsKeepsItsSkinEffect) {
    // Copper at 50 Hz between faces x = -d and x = d held at A = 1: A(x) =
    // cosh(k x) / cosh(k d), k = (1 + j) / delta, whatever ties the ends
    // y = 0 and y = h together (the field does not depend on y). The end
    // corners are held at 1 by the faces, so the tied sides lean on fixed
    // points with a value.
    const double sigma = 5.8e7, f = 50.0, d = 0.01, h = 0.004;
    const double delta = 1.0 / std::sqrt(kPi * f * kMu0 * sigma);
    const Complex k = Complex(1.0, 1.0) / delta;
    struct Row {
        const char* name;
        double topSpacing;  // mesh spacing at the corners of the end y = h
    };
    const Row rows[] = {{"sides meshed alike", 0.0005}, {"sides meshed apart", 0.0003}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemBuilder b(m_dir.Path(), 6);
        b.Polygon({{-d, 0}, {d, 0}, {d, h}, {-d, h}}).Spacing(0.0005);
        b.VertexSpacing({-d, h}, row.topSpacing).VertexSpacing({d, h}, row.topSpacing);
        b.BlockLabel({0, h / 2}, "Slab");
        b.EdgeLabel("Faces", Examples::OnLineX(-d)).EdgeLabel("Faces", Examples::OnLineX(d));
        b.EdgeLabel("Ends", Examples::OnLineY(0)).EdgeLabel("Ends", Examples::OnLineY(h));
        b.Data(CDataDoc::kAreaList, "Slab", AcMaterial(1.0f, static_cast<float>(sigma)));
        b.Data(CDataDoc::kEdgeList, "Faces", AcPrescribed(1.0f));
        b.Data(CDataDoc::kEdgeList, "Ends", AcEdgeOfKind(HEEdgeBody::evenPeriodic));
        b.Mesh();
        OpenedProblem problem(b.Write("slab"));
        problem->m_fFrequency = static_cast<float>(f);
        Solver solver(&*problem, nullptr);
        ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
        ASSERT_EQ(solver.periodicPairs.size(), 1u);
        // Meshed apart, some side node lies strictly between two common
        // points (and so leans on the fixed corners' value).
        bool between = false;
        for (const auto& side : solver.periodicPairs[0].side)
            for (const auto& r : side.records)
                between |= r.lowerWeight > 1e-6 && r.upperWeight > 1e-6;
        EXPECT_EQ(between, row.topSpacing != 0.0005);
        double worst = 0;
        for (const NodeValue& n : SolvedNodes(solver))
            worst = std::max(worst, std::abs(n.value - std::cosh(k * n.x) / std::cosh(k * d)));
        EXPECT_LT(worst, 2e-3);
        EXPECT_TRUE(std::filesystem::exists(ResultsPathOf(problem->GetPathName()).str()));
    }
}

// A strip 0 < y < H with A = 0 on top, repeating along x with period L:
// two non-conducting source blocks side by side carrying +J and -J (no net
// current, so the field varies along x and a side left free would be felt)
// and a conducting plate above them. Even: every period alike; odd: the
// sources' signs alternate. The full model covers two periods between lines
// where the field is antisymmetric (even: A = 0) or symmetric (odd: no
// condition needed), so it needs no periodic boundary; the window is one
// period starting off those lines, its two sides periodic and meshed apart.
constexpr double kL = 0.1, kH = 0.1;
constexpr float kJ = 1e6f;

void Box(ProblemBuilder& b, double x0, double x1, double y0, double y1) {
    b.Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

void StripBlocks(ProblemBuilder& b, double x0, const char* plus, const char* minus) {
    Box(b, x0 + 0.35 * kL, x0 + 0.45 * kL, 0.1 * kH, 0.2 * kH);
    Box(b, x0 + 0.55 * kL, x0 + 0.65 * kL, 0.1 * kH, 0.2 * kH);
    Box(b, x0 + 0.3 * kL, x0 + 0.7 * kL, 0.4 * kH, 0.5 * kH);
    b.BlockLabel({x0 + 0.4 * kL, 0.15 * kH}, plus);
    b.BlockLabel({x0 + 0.6 * kL, 0.15 * kH}, minus);
    b.BlockLabel({x0 + 0.5 * kL, 0.45 * kH}, "Plate");
}

void StripData(ProblemBuilder& b, float sign) {
    b.Data(CDataDoc::kAreaList, "Air", AcMaterial(1.0f, 0.0f));
    b.Data(CDataDoc::kAreaList, "Plate", AcMaterial(1.0f, 1e6f));
    b.Data(CDataDoc::kAreaList, "P1", AcMaterial(1.0f, 0.0f, kJ));
    b.Data(CDataDoc::kAreaList, "M1", AcMaterial(1.0f, 0.0f, -kJ));
    b.Data(CDataDoc::kAreaList, "P2", AcMaterial(1.0f, 0.0f, sign * kJ));
    b.Data(CDataDoc::kAreaList, "M2", AcMaterial(1.0f, 0.0f, -sign * kJ));
    b.Data(CDataDoc::kEdgeList, "Top", AcPrescribed(0.0f));
}

TEST_F(AcPeriodic, OnePeriodEqualsTheFullModel) {
    struct Row {
        const char* name;
        int kind;    // HEEdgeBody kind of the window's sides
        float sign;  // of the second period's source
        // Each side split by a vertex, at different heights: a side vertex
        // falls between common points.
        bool split;
    };
    const Row rows[] = {{"even", HEEdgeBody::evenPeriodic, 1.0f, false},
                        {"odd", HEEdgeBody::oddPeriodic, -1.0f, false},
                        {"odd, sides split apart", HEEdgeBody::oddPeriodic, -1.0f, true}};
    const double spacing = kL / 25;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The full model: periods [0, L] and [L, 2L].
        ProblemBuilder full(m_dir.Path(), 6);
        Box(full, 0, 2 * kL, 0, kH);
        StripBlocks(full, 0, "P1", "M1");
        StripBlocks(full, kL, "P2", "M2");
        full.Spacing(spacing);
        full.BlockLabel({kL, 0.95 * kH}, "Air");
        full.EdgeLabel("Top", Examples::OnLineY(kH));
        if (row.sign > 0)
            full.EdgeLabel("Top", Examples::OnLineX(0)).EdgeLabel("Top", Examples::OnLineX(2 * kL));
        StripData(full, row.sign);
        full.Mesh();
        OpenedProblem fullProblem(full.Write("full"));
        fullProblem->m_fFrequency = 500;
        Solver fullSolver(&*fullProblem, nullptr);
        ASSERT_EQ(Run(fullSolver, *fullProblem), 0) << fullProblem->m_SolveResult.GetText();
        EXPECT_TRUE(fullSolver.periodicPairs.empty());

        // The window [0.75 L, 1.75 L]: the second period's blocks, the
        // sides periodic (near the plate's ends), the side x = 1.75 L meshed
        // finer.
        const double a = 0.75 * kL, c = 1.75 * kL;
        ProblemBuilder window(m_dir.Path(), 6);
        if (row.split)
            window.Polygon({{a, 0}, {c, 0}, {c, 0.6 * kH}, {c, kH}, {a, kH}, {a, 0.3 * kH}});
        else
            Box(window, a, c, 0, kH);
        StripBlocks(window, kL, "P2", "M2");
        window.Spacing(spacing);
        window.VertexSpacing({c, 0}, spacing / 2).VertexSpacing({c, kH}, spacing / 2);
        window.BlockLabel({a + 0.02 * kL, 0.95 * kH}, "Air");
        window.EdgeLabel("Top", Examples::OnLineY(kH));
        window.EdgeLabel("Sides", Examples::OnLineX(a)).EdgeLabel("Sides", Examples::OnLineX(c));
        StripData(window, row.sign);
        window.Data(CDataDoc::kEdgeList, "Sides", AcEdgeOfKind(row.kind));
        window.Mesh();
        OpenedProblem windowProblem(window.Write("window"));
        windowProblem->m_fFrequency = 500;
        Solver windowSolver(&*windowProblem, nullptr);
        ASSERT_EQ(Run(windowSolver, *windowProblem), 0) << windowProblem->m_SolveResult.GetText();
        ASSERT_EQ(windowSolver.periodicPairs.size(), 1u);
        EXPECT_EQ(windowSolver.periodicPairs[0].odd, row.sign < 0);

        // The corners of the source and the plate lie in both models.
        const Point corners[] = {{1.35 * kL, 0.1 * kH}, {1.45 * kL, 0.1 * kH},
                                 {1.55 * kL, 0.2 * kH}, {1.65 * kL, 0.2 * kH},
                                 {1.3 * kL, 0.4 * kH},  {1.7 * kL, 0.4 * kH},
                                 {1.3 * kL, 0.5 * kH},  {1.7 * kL, 0.5 * kH}};
        double largest = 0, worst = 0;
        for (const Point& p : corners) {
            const Complex expected = VertexValue(fullSolver, p);
            largest = std::max(largest, std::abs(expected));
            worst = std::max(worst, std::abs(VertexValue(windowSolver, p) - expected));
        }
        EXPECT_GT(largest, 0.0);
        EXPECT_LT(worst, 1e-2 * largest) << "largest " << largest;
        // The field is complex (the plate's eddy currents), so the tie holds
        // for both parts.
        double imaginary = 0;
        for (const Point& p : corners)
            imaginary = std::max(imaginary, std::abs(VertexValue(fullSolver, p).imag()));
        EXPECT_GT(imaginary, 0.01 * largest);
        // The bottom corners of the two sides are one point: equal or
        // opposite to rounding. The top corners are held at 0.
        const Complex left = VertexValue(windowSolver, {a, 0});
        const Complex right = VertexValue(windowSolver, {c, 0});
        EXPECT_GT(std::abs(left), 0.1 * largest);
        EXPECT_LT(std::abs(right - static_cast<double>(row.sign) * left), 1e-12 * largest);
        EXPECT_EQ(VertexValue(windowSolver, {c, kH}), Complex{});
    }
}

TEST_F(AcPeriodic, MalformedPeriodicBoundariesAreRefused) {
    // A rectangle 0 < x < 3, 0 < y < 1 with vertices at x = 1 and 2 on its
    // bottom, split by an inner edge from (1, 0) to (1, 1).
    struct Row {
        const char* name;
        std::vector<std::vector<double>> periodic;  // segments x0, y0, x1, y1 of periodic edges
        std::uint32_t id;
    };
    const Row rows[] = {
        {"a single edge", {{0, 0, 1, 0}}, 3076},
        {"three chains", {{0, 0, 1, 0}, {2, 0, 3, 0}, {0, 1, 1, 1}}, 3074},
        {"three edges at a vertex", {{0, 0, 1, 0}, {1, 0, 2, 0}, {1, 0, 1, 1}}, 3073},
        {"a closed loop", {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 0, 0}}, 3075},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemBuilder b(m_dir.Path(), 6);
        b.Polygon({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {1, 1}, {0, 1}});
        b.Edge({1, 0}, {1, 1});
        b.Spacing(0.25);
        b.BlockLabel({0.5, 0.5}, "Left").BlockLabel({2, 0.5}, "Right");
        for (const auto& s : row.periodic)
            b.EdgeLabel("Tied", Examples::OnLine(s[0], s[1], s[2], s[3]));
        b.EdgeLabel("Held", Examples::OnLineX(3));
        b.Data(CDataDoc::kAreaList, "Left", AcMaterial(1.0f, 0.0f, 1.0f));
        b.Data(CDataDoc::kAreaList, "Right", AcMaterial(1.0f, 0.0f));
        b.Data(CDataDoc::kEdgeList, "Tied", AcEdgeOfKind(HEEdgeBody::evenPeriodic));
        b.Data(CDataDoc::kEdgeList, "Held", AcPrescribed(0.0f));
        b.Mesh();
        OpenedProblem problem(b.Write("bad"));
        problem->m_fFrequency = 50;
        m_boxes.clear();
        {
            SolveDialog dialog;
            Solver solver(&*problem, &dialog);
            EXPECT_EQ(Run(solver, *problem), -1);
        }
        EXPECT_EQ(problem->m_SolveResult.GetMessageId(), row.id);
        EXPECT_EQ(m_boxes.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(problem->GetPathName()).str()));
    }
}

TEST_F(AcPeriodic, OddSidesMeetingAtAVertexHoldItAtZero) {
    // One chain of two edges, (0, 0)-(1, 0)-(1, 1), folded at its middle:
    // the sides (0, 0) -> (1, 0) and (1, 1) -> (1, 0) share their last
    // vertex, which an odd tie holds at 0. The other sides are free.
    ProblemBuilder b(m_dir.Path(), 6);
    b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.1);
    b.BlockLabel({0.5, 0.5}, "Core");
    b.EdgeLabel("Tied", Examples::OnLineY(0)).EdgeLabel("Tied", Examples::OnLineX(1));
    b.EdgeLabel("Held", Examples::OnLineY(1));
    b.Data(CDataDoc::kAreaList, "Core", AcMaterial(1.0f, 1e5f, 1.0f));
    b.Data(CDataDoc::kEdgeList, "Tied", AcEdgeOfKind(HEEdgeBody::oddPeriodic));
    b.Data(CDataDoc::kEdgeList, "Held", AcPrescribed(0.0f));
    b.Mesh();
    OpenedProblem problem(b.Write("folded"));
    problem->m_fFrequency = 50;
    Solver solver(&*problem, nullptr);
    ASSERT_EQ(Run(solver, *problem), 0) << problem->m_SolveResult.GetText();
    ASSERT_EQ(solver.periodicPairs.size(), 1u);
    EXPECT_EQ(VertexValue(solver, {1, 0}), Complex{});
    // The sides' nodes at equal arc length (the two edges are meshed alike)
    // are opposite.
    const auto& pair = solver.periodicPairs[0];
    double largest = 0;
    for (const NodeValue& n : SolvedNodes(solver)) largest = std::max(largest, std::abs(n.value));
    EXPECT_GT(largest, 0.0);
    int matched = 0;
    for (const auto& r0 : pair.side[0].records)
        for (const auto& r1 : pair.side[1].records)
            if (std::abs(r0.t - r1.t) < 1e-6 && r0.node != r1.node) {
                EXPECT_LT(std::abs(r0.node->work + r1.node->work), 1e-9 * largest) << r0.t;
                ++matched;
            }
    EXPECT_GE(matched, 8);
}

}  // namespace

namespace {

using namespace SolverSpaceEddy;

// Two straight sides along x (side 1 at y = 0, side 2 at y = 1), each one
// edge from x = 0 to x = 1 with chain nodes at the given x.
struct TwoSides {
    std::vector<VertexNode> vertices = std::vector<VertexNode>(4);
    std::vector<SolverEdge> edges = std::vector<SolverEdge>(2);
    PeriodicPair pair;

    TwoSides(const std::vector<float>& first, const std::vector<float>& second, bool odd) {
        for (int s = 0; s < 2; ++s) {
            const std::vector<float>& xs = s == 0 ? first : second;
            VertexNode& a = vertices[static_cast<std::size_t>(2 * s)];
            VertexNode& b = vertices[static_cast<std::size_t>(2 * s + 1)];
            a.x = 0.0f;
            b.x = 1.0f;
            a.y = b.y = static_cast<float>(s);
            a.flags = b.flags = VertexNodeFlags::kLive;
            SolverEdge& e = edges[static_cast<std::size_t>(s)];
            e.flags = SolverEdgeFlags::kLive | SolverEdgeFlags::kPeriodic;
            e.startVertex = &a;
            e.endVertex = &b;
            e.AllocateChain(static_cast<uint16_t>(xs.size()));
            for (std::size_t i = 0; i < xs.size(); ++i) {
                e.Node(i).x = xs[i];
                e.Node(i).y = a.y;
            }
            // A one-dimensional preconditioner: diagonal 2, links -1.
            a.diagonal = b.diagonal = Complex(1.0, 0.0);
            e.startPreconditioner = Complex(-1.0, 0.0);
            for (std::size_t i = 0; i < xs.size(); ++i) {
                e.Node(i).diagonal = Complex(2.0, 0.0);
                e.Node(i).preconditionerNext = Complex(-1.0, 0.0);
            }
            pair.side[s].ends.push_back({&e, true});
        }
        pair.odd = odd;
    }
    void Merge() {
        pair.BuildSideRecords();
        std::vector<std::vector<SolverEdge*>> at(vertices.size());
        for (SolverEdge& e : edges) {
            at[static_cast<std::size_t>(e.startVertex - vertices.data())].push_back(&e);
            at[static_cast<std::size_t>(e.endVertex - vertices.data())].push_back(&e);
        }
        pair.MergeSides(vertices.data(), vertices.size(), at);
    }
};

TEST(AcPeriodicPair, SideNodesInterpolateTheCommonPointsByArcLength) {
    struct Row {
        const char* name;
        std::vector<float> first, second;
        bool odd;
        std::size_t points;  // common points expected
    };
    const Row rows[] = {
        {"meshed alike", {0.25f, 0.5f, 0.75f}, {0.25f, 0.5f, 0.75f}, false, 5},
        {"meshed apart", {0.3f, 0.6f}, {0.5f}, false, 4},
        {"meshed apart, odd", {0.3f, 0.6f}, {0.5f}, true, 4},
        {"one side much finer",
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f},
         {0.5f},
         false,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TwoSides sides(row.first, row.second, row.odd);
        sides.Merge();
        const PeriodicPair& pair = sides.pair;
        if (row.points != 0) {
            EXPECT_EQ(pair.points.size(), row.points);
        }
        for (std::size_t i = 1; i < pair.points.size(); ++i)
            EXPECT_GT(pair.points[i].t, pair.points[i - 1].t);
        for (int s = 0; s < 2; ++s) {
            const double sign = row.odd && s == 1 ? -1.0 : 1.0;
            for (const PeriodicSideRecord& r : pair.side[s].records) {
                ASSERT_EQ(r.upper, r.lower + 1);
                const double lo = pair.points[static_cast<std::size_t>(r.lower)].t;
                const double hi = pair.points[static_cast<std::size_t>(r.upper)].t;
                EXPECT_LE(lo, r.t + 1e-12);
                EXPECT_GE(hi, r.t - 1e-12);
                // Linear interpolation: the weights sum to the sign and
                // reproduce the node's own place.
                EXPECT_NEAR(r.lowerWeight + r.upperWeight, sign, 1e-12);
                EXPECT_NEAR(sign * (r.lowerWeight * lo + r.upperWeight * hi), r.t, 1e-7);
            }
        }
        // Meshed alike, every side node lies on a point: weights 1 and 0.
        if (row.first == row.second) {
            for (const auto& side : pair.side)
                for (const PeriodicSideRecord& r : side.records)
                    EXPECT_TRUE(r.lowerWeight == 0.0 || r.upperWeight == 0.0);
        }
        // The second side's start vertex is the first's slave; the points
        // without vertices are the chain nodes of one segment.
        EXPECT_NE(sides.vertices[2].flags & VertexNodeFlags::kSlave, 0);
        EXPECT_EQ(sides.vertices[2].prev, &sides.vertices[0]);
        ASSERT_EQ(pair.segments.size(), 1u);
        EXPECT_EQ(pair.segments[0].ChainCount(), pair.points.size() - 2);
        // Prolong carries a constant 1 on the points to every side node as
        // the sum of its weights (1, or -1 on the odd side).
        for (const PeriodicCommonPoint& p : pair.points) p.node->work = Complex(1.0, 0.0);
        sides.pair.Prolong();
        for (const auto& side : pair.side)
            for (const PeriodicSideRecord& r : side.records)
                EXPECT_NEAR(r.node->work.real(), r.lowerWeight + r.upperWeight, 1e-12);
    }
}

TEST(AcPeriodicPair, ASideOfZeroLengthIsRefused) {
    TwoSides sides({}, {}, false);
    sides.vertices[3].x = 0.0f;  // the second side's end on its start
    try {
        sides.pair.BuildSideRecords();
        ADD_FAILURE() << "no failure";
    } catch (const SolverSpace::SolverTextError& e) {
        EXPECT_NE(std::string(e.what()).find("no length"), std::string::npos) << e.what();
    }
}

}  // namespace
