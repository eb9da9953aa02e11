// Periodic boundaries end to end: real problems (model drawn and meshed,
// data documents, problem file) solved through the solver's entry and the
// results file compared with closed forms. Even-periodic sides with
// different meshes reproduce linear fields exactly, also on a parallelogram
// where the sides' natural condition would give another field, with the
// sides ending at prescribed corners; odd-periodic sides converge at second
// order to a field that the natural condition would not give; sectors of an
// annulus with even and odd sides match the full annulus; the models that
// cannot be paired fail with their messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/labels_electro.h"
#include "data/labels_heat.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/install.h"
#include "solver/periodic.h"
#include "solver/solver.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;

constexpr double kEpsilon0 = 8.854187817e-12;
using Examples::kPi;

// The active nodes of a steady problem in results order, with their values.
struct SteadySolution {
    std::vector<Point> at;
    std::vector<double> value;
};

// Reads the node order from the model file (active vertices, inner nodes of
// active edges, interior nodes of active blocks) and the last layer of the
// results file (steady problems and transient heat).
SteadySolution ReadSteadySolution(CProblemDoc& problem) {
    using namespace SolverSpace;
    SteadySolution out;
    Solver layout(SolverSetup::FromProblem(problem));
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
    EXPECT_GE(header.layerCount, 1);
    out.value.resize(out.at.size());
    for (int layer = 0; layer < header.layerCount; ++layer) {
        // A transient layer starts with its time (transient heat: values
        // only, no derivatives).
        if (problem.IsTransient()) {
            float time = 0;
            EXPECT_EQ(file.Read(&time, 4), 4u);
        }
        for (double& v : out.value) EXPECT_EQ(file.Read(&v, 8), 8u);
    }
    return out;
}

LabelBody PeriodicEdge(bool odd) {
    EdgeBody body;
    body.kind = odd ? EdgeBody::oddPeriodic : EdgeBody::evenPeriodic;
    LabelBody bytes;
    body.Encode(bytes);
    return bytes;
}

// A prescribed potential given by a formula of x and y.
LabelBody FormulaPotential(const std::string& formula) {
    EdgeBody body;
    body.kind = EdgeBody::dirichlet;
    body.potential.SetFormulaText(formula);
    LabelBody bytes;
    body.Encode(bytes);
    return bytes;
}

class PeriodicRun : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1);
        m_boxes.clear();
    }
    // Solves as the solve driver would; the problem marked solving for the
    // duration.
    int Solve(CProblemDoc& problem) {
        problem.m_bSolving = true;
        problem.m_SolveResult.Clear();
        SolveDialog dialog;
        const int result = SolverSpace::SolveLinearProblem(problem, &dialog);
        problem.m_bSolving = false;
        return result;
    }
    // Solves the problem and answers the largest nodal error against
    // `exact`, relative to `scale`.
    double WorstError(ProblemBuilder& b, const std::string& name,
                      const std::function<double(Point)>& exact, double scale) {
        b.Mesh();
        OpenedProblem problem(b.Write(name));
        EXPECT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
        if (problem->m_SolveResult.Failed()) return 1e300;
        const SteadySolution s = ReadSteadySolution(*problem);
        double worst = 0;
        for (std::size_t i = 0; i < s.at.size(); ++i)
            worst = std::max(worst, std::abs(s.value[i] - exact(s.at[i])) / scale);
        return worst;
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
// Even-periodic sides tie u(x + 1, y) to u(x, y). Between a bottom at 0 and
// a top at 1 the periodic answer is u = y. On the square the sides' natural
// condition gives u = y as well; on a parallelogram it does not (the field
// would turn to meet the slanted sides at right angles), so only the tie
// gives the linear answer there. The sides end at corners whose values are
// prescribed by the top and bottom, and they carry different meshes: the
// left side has an extra vertex, so none of its nodes need match the right
// side's. First-order elements on any mesh reproduce a linear field, so
// every node must hold y to rounding.

TEST_F(PeriodicRun, EvenSidesOnDifferentMeshesReproduceLinearFields) {
    struct Row {
        const char* name;
        double shear;    // the top is shifted by this much: a parallelogram
        double spacing;  // mesh size
        double split;    // height of the extra vertex on the left side
    };
    const Row rows[] = {
        {"square", 0.0, 0.1, 0.37},
        {"parallelogram", 0.45, 0.1, 0.37},
        {"parallelogram, fine, split low", 0.6, 0.05, 0.13},
        {"parallelogram leaning back", -0.5, 0.08, 0.71},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemBuilder b(m_dir.Path(), 0);
        const double s = row.shear;
        b.Polygon({{0, 0}, {1, 0}, {1 + s, 1}, {s, 1}, {s * row.split, row.split}});
        b.Spacing(row.spacing);
        b.BlockLabel({0.5 + s / 2, 0.5}, "Air");
        // The bottom and top take their labels after the sides' test, which
        // their ends pass as well.
        b.EdgeLabel("Sides", [s](Point p) {
            const double x = p.x - s * p.y;  // 0 on the left side, 1 on the right
            return std::abs(x) < 1e-6 || std::abs(x - 1) < 1e-6;
        });
        b.EdgeLabel("Bottom", Examples::OnLineY(0));
        b.EdgeLabel("Top", Examples::OnLineY(1));
        b.Data(CDataDoc::kAreaList, "Air", Examples::Permittivity(static_cast<float>(kEpsilon0)));
        b.Data(CDataDoc::kEdgeList, "Bottom", Examples::PrescribedEdge(0));
        b.Data(CDataDoc::kEdgeList, "Top", Examples::PrescribedEdge(1));
        b.Data(CDataDoc::kEdgeList, "Sides", PeriodicEdge(false));
        const double worst = WorstError(
            b, "even", [](Point p) { return p.y; }, 1.0);
        // Coordinates are single-precision floats, which bounds the
        // agreement.
        EXPECT_LT(worst, 1e-6);
        EXPECT_TRUE(m_boxes.empty());
    }
}

// Without the tie the parallelogram's field is not linear: the check above
// can fail. (Sides with no condition at all are the natural condition.)
TEST_F(PeriodicRun, ParallelogramWithoutTheTieIsNotLinear) {
    ProblemBuilder b(m_dir.Path(), 0);
    b.Polygon({{0, 0}, {1, 0}, {1.45, 1}, {0.45, 1}, {0.45 * 0.37, 0.37}});
    b.Spacing(0.1);
    b.BlockLabel({0.7, 0.5}, "Air");
    b.EdgeLabel("Bottom", Examples::OnLineY(0));
    b.EdgeLabel("Top", Examples::OnLineY(1));
    b.Data(CDataDoc::kAreaList, "Air", Examples::Permittivity(static_cast<float>(kEpsilon0)));
    b.Data(CDataDoc::kEdgeList, "Bottom", Examples::PrescribedEdge(0));
    b.Data(CDataDoc::kEdgeList, "Top", Examples::PrescribedEdge(1));
    EXPECT_GT(WorstError(
                  b, "natural", [](Point p) { return p.y; }, 1.0),
              0.01);
}

// ---------------------------------------------------------------------------
// Odd-periodic sides tie u(x + 1, y) to -u(x, y). On the unit square with
// u = 0 at the bottom and u = sin(pi x + phi) at the top, the answer is
// u = sin(pi x + phi) sinh(pi y) / sinh(pi): its normal derivative at the
// sides is not 0, so the natural condition would give another field, and
// its values there are not 0 either. The sides carry different meshes and
// end at prescribed corners (sin phi and -sin phi at the top). The error
// must fall at second order with the mesh size, at the sides as everywhere,
// and be no larger than with the exact values prescribed on the sides (the
// same mesh, the best these elements can do).

TEST_F(PeriodicRun, OddSidesConvergeAtSecondOrder) {
    const double phi = 40.0 * kPi / 180.0;
    const auto exact = [phi](Point p) {
        return std::sin(kPi * p.x + phi) * std::sinh(kPi * p.y) / std::sinh(kPi);
    };
    enum class Sides { kOdd, kExactValues, kNatural };
    struct Errors {
        double all = 0;
        double sides = 0;  // nodes on x = 0 and x = 1
        double rms = 0;    // root mean square over all nodes
    };
    const auto solve = [&](double h, Sides sides) {
        ProblemBuilder b(m_dir.Path(), 0);
        b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.37}});
        b.Spacing(h);
        b.BlockLabel({0.5, 0.5}, "Air");
        if (sides != Sides::kNatural)
            b.EdgeLabel("Sides", [](Point p) { return p.x < 1e-6 || p.x > 1 - 1e-6; });
        b.EdgeLabel("Bottom", Examples::OnLineY(0));
        b.EdgeLabel("Top", Examples::OnLineY(1));
        b.Data(CDataDoc::kAreaList, "Air", Examples::Permittivity(static_cast<float>(kEpsilon0)));
        b.Data(CDataDoc::kEdgeList, "Bottom", Examples::PrescribedEdge(0));
        // Angles of the formulas are in degrees.
        b.Data(CDataDoc::kEdgeList, "Top", FormulaPotential("sin(180*x+40)"));
        if (sides == Sides::kOdd) b.Data(CDataDoc::kEdgeList, "Sides", PeriodicEdge(true));
        if (sides == Sides::kExactValues)
            b.Data(CDataDoc::kEdgeList, "Sides",
                   FormulaPotential("sin(180*x+40)*(exp(pi*y)-exp(-pi*y))/(exp(pi)-exp(-pi))"));
        b.Mesh();
        OpenedProblem problem(b.Write("odd"));
        Errors e;
        EXPECT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
        const SteadySolution s = ReadSteadySolution(*problem);
        for (std::size_t i = 0; i < s.at.size(); ++i) {
            const double error = std::abs(s.value[i] - exact(s.at[i]));
            e.all = std::max(e.all, error);
            if (s.at[i].x < 1e-6 || s.at[i].x > 1 - 1e-6) e.sides = std::max(e.sides, error);
            e.rms += error * error;
        }
        e.rms = std::sqrt(e.rms / static_cast<double>(std::max<std::size_t>(s.at.size(), 1)));
        return e;
    };
    std::vector<Errors> odd;
    for (const double h : {0.1, 0.05, 0.025}) {
        SCOPED_TRACE(testing::Message() << "h " << h);
        odd.push_back(solve(h, Sides::kOdd));
        const Errors best = solve(h, Sides::kExactValues);
        EXPECT_LT(odd.back().all, 1.1 * best.all + 1e-6);
        EXPECT_LT(odd.back().sides, best.all);
    }
    EXPECT_LT(odd[0].all, 0.01);
    // Two halvings of the mesh size divide the error by 16 at second order
    // and by 4 at first. The root mean square falls by 13 on these meshes;
    // the nodal maximum on unstructured meshes falls less evenly (about 10
    // overall and 7 at the sides, whose nodes stay more accurate than the
    // worst node throughout).
    EXPECT_GT(odd[0].rms / odd[2].rms, 12.0) << odd[0].rms << " " << odd[2].rms;
    EXPECT_GT(odd[0].all / odd[2].all, 8.0) << odd[0].all << " " << odd[2].all;
    EXPECT_GT(odd[0].sides / odd[2].sides, 6.0) << odd[0].sides << " " << odd[2].sides;
    // The natural condition misses the answer by far more.
    EXPECT_GT(solve(0.05, Sides::kNatural).all, 20 * odd[1].all);
}

// ---------------------------------------------------------------------------
// One chain of odd-periodic edges is split near its middle into two sides
// that start at one vertex, which the tie forces to 0. On the upper half of
// the unit disk with its diameter odd-periodic (u(-p) = -u(p)) and
// u = x + 2 y prescribed on the arc, the answer is u = x + 2 y: linear, so
// every node must hold it, the centre 0. The diameter has an extra vertex
// on one side of the centre only. The natural condition would ask for
// du/dy = 0 on the diameter, which this field does not meet.

TEST_F(PeriodicRun, OddDiameterIsSplitAtTheCentre) {
    ProblemBuilder b(m_dir.Path(), 0);
    b.Edge({1, 0}, {-1, 0}, kPi);
    b.Edge({-1, 0}, {0, 0});
    b.Edge({0, 0}, {0.375, 0});
    b.Edge({0.375, 0}, {1, 0});
    b.Spacing(0.08);
    b.BlockLabel({0.1, 0.5}, "Air");
    // The arc's ends pass the diameter's test: its label comes after.
    b.EdgeLabel("Diameter", Examples::OnLineY(0));
    b.EdgeLabel("Arc", Examples::OnCircle(1));
    b.Data(CDataDoc::kAreaList, "Air", Examples::Permittivity(static_cast<float>(kEpsilon0)));
    b.Data(CDataDoc::kEdgeList, "Arc", FormulaPotential("x+2*y"));
    b.Data(CDataDoc::kEdgeList, "Diameter", PeriodicEdge(true));
    b.Mesh();
    OpenedProblem problem(b.Write("half"));
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    const SteadySolution s = ReadSteadySolution(*problem);
    double worst = 0;
    bool centre = false;
    for (std::size_t i = 0; i < s.at.size(); ++i) {
        worst = std::max(worst, std::abs(s.value[i] - (s.at[i].x + 2 * s.at[i].y)));
        if (s.at[i].x == 0 && s.at[i].y == 0) {
            centre = true;
            EXPECT_EQ(s.value[i], 0.0);
        }
    }
    EXPECT_TRUE(centre);
    EXPECT_LT(worst, 1e-6);
}

// ---------------------------------------------------------------------------
// An annulus between r = 1 (u = 0) and r = 2 (u = g) with
// g = r^4 (cos 4 theta + sin 4 theta): u = (cos 4 theta + sin 4 theta)
// 16 (r^4 - 1 / r^4) / (16 - 1 / 16). Its period is 90 degrees and it changes
// sign every 45 degrees, so a quarter with even-periodic radial sides and
// an eighth with odd-periodic ones solve the same field as the whole
// annulus. Each must match the closed form about as well as the whole
// annulus does on the same mesh size.

TEST_F(PeriodicRun, SectorsOfAnAnnulusMatchTheWholeAnnulus) {
    const auto exact = [](Point p) {
        const double r = std::hypot(p.x, p.y), theta = std::atan2(p.y, p.x);
        const double radial = (std::pow(r, 4) - std::pow(r, -4)) / (16.0 - 1.0 / 16.0) * 16.0;
        return (std::cos(4 * theta) + std::sin(4 * theta)) * radial;
    };
    const std::string g = "x^4-6*x^2*y^2+y^4+4*x*y*(x^2-y^2)";
    const double h = 0.06;
    const auto label = [&](ProblemBuilder& b, Point inside) {
        b.Spacing(h);
        b.BlockLabel(inside, "Air");
        b.EdgeLabel("Inner", Examples::OnCircle(1));
        b.EdgeLabel("Outer", Examples::OnCircle(2));
        b.Data(CDataDoc::kAreaList, "Air", Examples::Permittivity(static_cast<float>(kEpsilon0)));
        b.Data(CDataDoc::kEdgeList, "Inner", Examples::PrescribedEdge(0));
        b.Data(CDataDoc::kEdgeList, "Outer", FormulaPotential(g));
    };
    ProblemBuilder whole(m_dir.Path(), 0);
    whole.Circle(1).Circle(2);
    label(whole, {1.5, 0});
    const double full = WorstError(whole, "whole", exact, 16.0);
    EXPECT_LT(full, 0.02);

    struct Row {
        const char* name;
        double sweepDegrees;
        bool odd;
    };
    const Row rows[] = {{"quarter, even sides", 90, false}, {"eighth, odd sides", 45, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double a = row.sweepDegrees * kPi / 180.0;
        ProblemBuilder b(m_dir.Path(), 0);
        b.Edge({1, 0}, {2, 0});
        b.Edge({2, 0}, {2 * std::cos(a), 2 * std::sin(a)}, a);
        b.Edge({2 * std::cos(a), 2 * std::sin(a)}, {std::cos(a), std::sin(a)});
        b.Edge({1, 0}, {std::cos(a), std::sin(a)}, a);
        // The arcs pass the radii's test too: their labels come after.
        b.EdgeLabel("Radii", [a](Point p) {
            const double theta = std::atan2(p.y, p.x);
            return std::abs(theta) < 1e-6 || std::abs(theta - a) < 1e-6;
        });
        label(b, {1.5 * std::cos(a / 2), 1.5 * std::sin(a / 2)});
        b.Data(CDataDoc::kEdgeList, "Radii", PeriodicEdge(row.odd));
        const double sector = WorstError(b, "sector", exact, 16.0);
        EXPECT_LT(sector, 2 * full + 1e-4) << sector << " against " << full;
        EXPECT_TRUE(m_boxes.empty());
    }
}

// ---------------------------------------------------------------------------
// Periodic edges that make no pair fail the solve with their message.

TEST_F(PeriodicRun, EdgesThatMakeNoPairFailWithTheirMessage) {
    struct Row {
        const char* name;
        std::function<void(ProblemBuilder&)> draw;  // draws and labels "Sides"
        int message;
    };
    using Examples::OnLine;
    const Row rows[] = {
        {"a single edge",
         [](ProblemBuilder& b) {
             // Long and thin, so that the mesher's division leaves the
             // short side whole.
             b.Polygon({{0, 0}, {3, 0}, {3, 0.5}, {0, 0.5}});
             b.BlockLabel({0.25, 0.25}, "Air");
             b.EdgeLabel("Sides", Examples::OnLineX(0));
             b.EdgeLabel("Bottom", Examples::OnLineY(0));
         },
         SolverSpace::PeriodicMessage::kSingleShortChain},
        {"a closed loop",
         [](ProblemBuilder& b) {
             b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
             b.Polygon({{0.4, 0.4}, {0.6, 0.4}, {0.6, 0.6}, {0.4, 0.6}});
             b.BlockLabel({0.2, 0.2}, "Air");
             b.EdgeLabel("Sides", [](Point p) {
                 return p.x > 0.39 && p.x < 0.61 && p.y > 0.39 && p.y < 0.61;
             });
             b.EdgeLabel("Bottom", OnLine(0, 0, 1, 0));
         },
         SolverSpace::PeriodicMessage::kClosedLoop},
        {"three chains",
         [](ProblemBuilder& b) {
             // Every other edge of a hexagon.
             b.Polygon({{0, 0}, {1, 0}, {1.5, 0.75}, {1, 1.5}, {0, 1.5}, {-0.5, 0.75}});
             b.BlockLabel({0.5, 0.75}, "Air");
             b.EdgeLabel("Sides", OnLine(0, 0, 1, 0));
             b.EdgeLabel("Sides", OnLine(1.5, 0.75, 1, 1.5));
             b.EdgeLabel("Sides", OnLine(0, 1.5, -0.5, 0.75));
             b.EdgeLabel("Bottom", OnLine(1, 0, 1.5, 0.75));
         },
         SolverSpace::PeriodicMessage::kTooManyChains},
        {"three edges at a vertex",
         [](ProblemBuilder& b) {
             b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
             b.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
             b.BlockLabel({0.5, 0.5}, "Air");
             b.BlockLabel({1.5, 0.5}, "Air");
             b.EdgeLabel("Sides", [](Point p) {
                 return std::abs(p.y - 1) < 1e-6 || std::abs(p.x - 1) < 1e-6;
             });
             b.EdgeLabel("Bottom", OnLine(0, 0, 1, 0));
         },
         SolverSpace::PeriodicMessage::kTooManyAtVertex},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemBuilder b(m_dir.Path(), 0);
        row.draw(b);
        b.Spacing(0.2);
        b.Data(CDataDoc::kAreaList, "Air", Examples::Permittivity(static_cast<float>(kEpsilon0)));
        b.Data(CDataDoc::kEdgeList, "Bottom", Examples::PrescribedEdge(1));
        b.Data(CDataDoc::kEdgeList, "Sides", PeriodicEdge(false));
        b.Mesh();
        OpenedProblem problem(b.Write("unpaired"));
        m_boxes.clear();
        EXPECT_EQ(Solve(*problem), -1);
        EXPECT_EQ(problem->m_SolveResult.GetText(), LoadResString(row.message));
        EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(problem->GetPathName()).str()));
    }
}

}  // namespace

namespace {

// The shipped periodic example solves to its analytic answer within the
// examples' tolerance (0.5 % of the potential's range at every node).
TEST_F(PeriodicRun, ShippedSectorExampleMeetsItsAnswer) {
    const Examples::Example* e = Examples::FindExample("periodic_sector");
    ASSERT_NE(e, nullptr);
    const std::string folder = (m_dir.Path() / "sector").string();
    std::filesystem::create_directories(folder);
    ASSERT_GT(e->Build(folder, e->spacing), 2000);
    OpenedProblem problem(e->ProblemPath(folder));
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    const SteadySolution s = ReadSteadySolution(*problem);
    double worst = 0;
    for (std::size_t i = 0; i < s.at.size(); ++i)
        worst = std::max(worst, std::abs(s.value[i] - e->value(s.at[i])) / e->valueScale);
    EXPECT_LT(worst, 0.005);
}

}  // namespace

namespace {

// A conductor whose total current is held solves through the outer
// iteration, with periodic sides that end at prescribed corners. A slab of
// current between A = 0 at the bottom and A = A1 at the top, even-periodic
// sides on different meshes: the current given as a total gives the field
// of the same current given as a density.
TEST_F(PeriodicRun, HeldTotalCurrentMatchesTheSameDensity) {
    constexpr double kJ = 1e6, kTop = 2e-3;
    const auto solve = [&](bool total) {
        ProblemBuilder b(m_dir.Path(), 1);
        b.Polygon({{0, 0}, {0.2, 0}, {0.2, 0.1}, {0, 0.1}, {0, 0.037}});
        b.Spacing(0.01);
        b.BlockLabel({0.1, 0.05}, "Winding");
        b.EdgeLabel("Sides", [](Point p) { return p.x < 1e-9 || p.x > 0.2 - 1e-9; });
        b.EdgeLabel("Bottom", Examples::OnLineY(0));
        b.EdgeLabel("Top", Examples::OnLineY(0.1));
        const double area = 0.2 * 0.1;
        b.Data(CDataDoc::kAreaList, "Winding",
               Examples::Permeability(1.0, static_cast<float>(total ? kJ * area : kJ), total));
        b.Data(CDataDoc::kEdgeList, "Bottom", Examples::PrescribedEdge(0));
        b.Data(CDataDoc::kEdgeList, "Top", Examples::PrescribedEdge(static_cast<float>(kTop)));
        b.Data(CDataDoc::kEdgeList, "Sides", PeriodicEdge(false));
        b.Mesh();
        OpenedProblem problem(b.Write(total ? "total" : "density"));
        EXPECT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
        return ReadSteadySolution(*problem);
    };
    const SteadySolution density = solve(false);
    const SteadySolution total = solve(true);
    ASSERT_EQ(density.value.size(), total.value.size());
    const double peak = Examples::kMu0 * kJ * 0.1 * 0.1 / 8;
    double worst = 0;
    for (std::size_t i = 0; i < density.value.size(); ++i)
        worst = std::max(worst, std::abs(density.value[i] - total.value[i]));
    EXPECT_LT(worst, 1e-6 * (peak + kTop));
    // And both are the slab's field: A = mu0 J y (h - y) / 2 + A1 y / h,
    // within the elements' error.
    double error = 0;
    for (std::size_t i = 0; i < density.at.size(); ++i) {
        const double y = density.at[i].y;
        const double exact = Examples::kMu0 * kJ * y * (0.1 - y) / 2 + kTop * y / 0.1;
        error = std::max(error, std::abs(density.value[i] - exact));
    }
    EXPECT_LT(error, 0.01 * peak);
}

}  // namespace

namespace {

// Transient heat: the pairs are rebuilt in every pass of the time loop, and
// the prescribed corners change with time. A parallelogram wall with a
// uniform heat source q, unit conductivity, density and specific heat,
// starting at 0, with T = q t prescribed at the bottom and the top and
// even-periodic sides on different meshes, heats up uniformly: T = q t at
// every node and every stored time (the implicit step is exact for a
// linear rise). A side node next to a corner that counted as 0 would lag.
TEST_F(PeriodicRun, TransientHeatRisesUniformly) {
    constexpr double kQ = 1000;
    ProblemBuilder b(m_dir.Path(), 3);
    b.Polygon({{0, 0}, {1, 0}, {1.25, 0.5}, {0.25, 0.5}, {0.25 * 0.37, 0.185}});
    b.Spacing(0.05);
    b.BlockLabel({0.6, 0.25}, "Wall");
    b.EdgeLabel("Sides", [](Point p) {
        const double x = p.x - 0.5 * p.y;
        return std::abs(x) < 1e-6 || std::abs(x - 1) < 1e-6;
    });
    b.EdgeLabel("Faces", Examples::OnLineY(0));
    b.EdgeLabel("Faces", Examples::OnLineY(0.5));
    HTAreaBody wall;
    wall.conductivity1 = wall.conductivity2 = 1;
    wall.density = wall.specificHeat = 1;
    wall.heatSource.SetValue(static_cast<float>(kQ));
    b.Data(CDataDoc::kAreaList, "Wall", wall);
    HTEdgeBody faces;
    faces.kind = HTEdgeBody::temperatureKind;
    faces.temperature.SetFormulaText("1000*t");
    b.Data(CDataDoc::kEdgeList, "Faces", faces);
    b.Data(CDataDoc::kEdgeList, "Sides", PeriodicEdge(false));
    b.Mesh();
    b.Times({0.0f, 0.05f, 0.025f, 0}, {0.0f, 0.05f, 0.005f, 0});
    OpenedProblem problem(b.Write("heating"));
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    const SteadySolution s = ReadSteadySolution(*problem);
    double worst = 0;
    for (const double v : s.value) worst = std::max(worst, std::abs(v - kQ * 0.05));
    EXPECT_LT(worst, 1e-5 * kQ * 0.05);
}

}  // namespace

namespace {

// A block whose charge density is given by a formula of x and y (metres;
// angles of the formula in degrees), of absolute permittivity 1.
LabelBody ChargeFormula(const std::string& formula) {
    ESAreaBody body;
    body.permittivity1 = body.permittivity2 = 1.0f;
    body.chargeDensity.SetFormulaText(formula);
    LabelBody bytes;
    body.Encode(bytes);
    return bytes;
}

// ---------------------------------------------------------------------------
// The unit square with even-periodic sides x = 0, x = 1 and odd-periodic
// sides y = 0, y = 1: u = cos(2 pi x) cos(pi y) meets both ties and
// -laplace u = 5 pi^2 u. Its four corners end edges of both kinds. Prescribed
// (1 at the bottom, -1 at the top, as u gives them), they tie nothing and
// the answer converges at second order; a corner left free is refused with
// its position, since one unknown cannot be tied by both pairs with their
// two signs (a prescribed point at (0.25, 0), where u = 0, leaves the
// problem determined without the corners).

TEST_F(PeriodicRun, VertexOfBothKindsMustBePrescribed) {
    const auto exact = [](Point p) { return std::cos(2 * kPi * p.x) * std::cos(kPi * p.y); };
    enum class Sides { kTied, kExactValues, kTiedFreeCorners };
    const auto build = [&](ProblemBuilder& b, double h, Sides sides) {
        const bool free = sides == Sides::kTiedFreeCorners;
        if (free)
            b.Polygon({{0, 0}, {0.25, 0}, {1, 0}, {1, 1}, {0, 1}});
        else
            b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        b.Spacing(h);
        b.BlockLabel({0.5, 0.5}, "Air");
        b.EdgeLabel("Even", Examples::OnLineX(0)).EdgeLabel("Even", Examples::OnLineX(1));
        b.EdgeLabel("Odd", Examples::OnLineY(0)).EdgeLabel("Odd", Examples::OnLineY(1));
        if (free) {
            b.VertexLabel({0.25, 0}, "Zero");
            b.Data(CDataDoc::kVertexList, "Zero", Examples::PrescribedVertex(0));
        } else {
            b.VertexLabel({0, 0}, "Plus").VertexLabel({1, 0}, "Plus");
            b.VertexLabel({0, 1}, "Minus").VertexLabel({1, 1}, "Minus");
            b.Data(CDataDoc::kVertexList, "Plus", Examples::PrescribedVertex(1));
            b.Data(CDataDoc::kVertexList, "Minus", Examples::PrescribedVertex(-1));
        }
        b.Data(CDataDoc::kAreaList, "Air", ChargeFormula("5*pi^2*cos(360*x)*cos(180*y)"));
        if (sides == Sides::kExactValues) {
            for (const char* name : {"Even", "Odd"})
                b.Data(CDataDoc::kEdgeList, name, FormulaPotential("cos(360*x)*cos(180*y)"));
        } else {
            b.Data(CDataDoc::kEdgeList, "Even", PeriodicEdge(false));
            b.Data(CDataDoc::kEdgeList, "Odd", PeriodicEdge(true));
        }
    };
    // The ties must do about as well as the exact values on the sides (the
    // same mesh: the best these elements can do; the sides' meshes do not
    // match, which costs a little) and converge at second order.
    std::vector<double> tied;
    for (const double h : {0.1, 0.05, 0.025}) {
        SCOPED_TRACE(testing::Message() << "h " << h);
        ProblemBuilder b(m_dir.Path(), 0);
        build(b, h, Sides::kTied);
        tied.push_back(WorstError(b, "corners", exact, 1.0));
        ProblemBuilder best(m_dir.Path(), 0);
        build(best, h, Sides::kExactValues);
        const double be = WorstError(best, "exact", exact, 1.0);
        EXPECT_LT(tied.back(), 1.6 * be) << tied.back() << " " << be;
    }
    EXPECT_GT(tied[0] / tied[2], 8.0) << tied[0] << " " << tied[1] << " " << tied[2];

    ProblemBuilder b(m_dir.Path(), 0);
    build(b, 0.05, Sides::kTiedFreeCorners);
    b.Mesh();
    OpenedProblem problem(b.Write("free"));
    EXPECT_EQ(Solve(*problem), -1);
    const std::string text = problem->m_SolveResult.GetText();
    EXPECT_EQ(text.rfind("The periodic boundary cannot be solved: the vertex at (", 0), 0u) << text;
    EXPECT_NE(text.find(") joins an even-periodic and an odd-periodic boundary."),
              std::string::npos)
        << text;
    const bool namesACorner =
        text.find("(0, 0)") != std::string::npos || text.find("(1, 0)") != std::string::npos ||
        text.find("(0, 1)") != std::string::npos || text.find("(1, 1)") != std::string::npos;
    EXPECT_TRUE(namesACorner) << text;
    EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(problem->GetPathName()).str()));
}

}  // namespace
