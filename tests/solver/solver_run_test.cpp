// The linear scalar solver end to end: real problems (model drawn and meshed,
// data documents, problem file) solved through the solver's entry, the
// results file read back and compared with closed-form answers (linear
// fields exactly, curved electrodes and a current-carrying wire with an
// error that falls with the mesh size, a transient slab against its series,
// a conductor whose total current is held at every step, imported initial
// values); the failure paths (no mesh, missing label data, damaged or
// missing model file, no excitation, values that are not numbers, a results
// file that cannot be made, missing import data, stops) checked for their
// message, their -1 and the files left behind.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "examples/problem_builder.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/stage_table.h"
#include "solver/install.h"
#include "solver/skeleton_cg.h"
#include "solver/solver.h"
#include "solver/solver_input.h"
#include "solver/sparse_elimination.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;

constexpr double kVacuumPermittivity = 8.854187817e-12;

// The nodes of a solved problem in the order of the results layer, with
// their values.
struct NodalResult {
    std::vector<Point> at;
    std::vector<double> value;  // the last layer
    std::vector<float> times;   // per layer (transient problems)
    std::vector<std::vector<double>> layers;
    // Transient magnetics: per layer the block values of the conducting
    // blocks, in block order.
    std::vector<std::vector<double>> blockValues;
    ResultsHeader header;
    std::uintmax_t fileSize = 0;
};

// What a layer record holds, in order: a node's value, its time derivative,
// a block value.
enum class Slot : char { Value, Derivative, BlockValue };

struct RecordPlan {
    std::vector<Point> at;  // the active nodes, in record order
    std::vector<Slot> slots;
};

// The layout of the problem's layer record (active vertices, inner nodes of
// active edges, interior nodes of active blocks; in transient magnetics the
// derivatives and block values of conducting parts), read from the model
// file and the label data.
RecordPlan PlanRecord(CProblemDoc& problem) {
    using namespace SolverSpace;
    RecordPlan plan;
    Solver layout(SolverSetup::FromProblem(problem));
    CFile model(problem.m_szFile[kSlotModel].str(), CFile::modeRead);
    layout.ReadMesh(model);
    layout.LoadLabelData();
    layout.BindLabelData();
    layout.CheckModel();
    const bool magnetic = problem.m_nKind == 7;
    const auto conducting = [](const SolverBlock* block) {
        return block != nullptr && (block->flags & BlockFlags::kActive) &&
               block->blockData != nullptr && block->blockData->conductivity != 0;
    };
    const auto node = [&plan](float x, float y, bool derivative) {
        plan.at.push_back({x, y});
        plan.slots.push_back(Slot::Value);
        if (derivative) plan.slots.push_back(Slot::Derivative);
    };
    for (const SolverVertex& v : layout.vertices)
        if (v.flags & VertexFlags::kActive) node(v.x, v.y, magnetic);
    // The mesh section: inner nodes of every edge (x, y as f32), then per
    // block its link pairs (4 bytes each) and interior nodes (x, y, link).
    const auto f32 = [&model]() {
        float v;
        EXPECT_EQ(model.Read(&v, 4), 4u);
        return v;
    };
    for (const SolverEdge& e : layout.edges) {
        const bool derivative =
            magnetic && (conducting(e.tip[0].block) || conducting(e.tip[1].block));
        for (int i = 0; i < e.innerCount; ++i) {
            const float x = f32(), y = f32();
            if (e.flags & EdgeFlags::kActive) node(x, y, derivative);
        }
    }
    for (int32_t b = 0; b < layout.blockCount; ++b) {
        const SolverBlock& block = layout.Block(b);
        const bool active = (block.flags & BlockFlags::kActive) != 0;
        const bool dynamic = magnetic && conducting(&block);
        if (dynamic) plan.slots.push_back(Slot::BlockValue);
        model.Seek(4 * int64_t{block.meshEdgeCount}, CFile::current);
        for (int j = 0; j < block.interiorCount; ++j) {
            const float x = f32(), y = f32();
            model.Seek(2, CFile::current);
            if (active) node(x, y, dynamic);
        }
    }
    return plan;
}

std::vector<Point> PlanNodeOrder(CProblemDoc& problem) { return PlanRecord(problem).at; }

// The nodes in results order with the layers of the results file.
NodalResult ReadNodalResult(CProblemDoc& problem) {
    NodalResult out;
    const RecordPlan plan = PlanRecord(problem);
    out.at = plan.at;
    const std::string results = ResultsPathOf(problem.GetPathName()).str();
    out.fileSize = std::filesystem::file_size(results);
    CFile file(results, CFile::modeRead);
    out.header = ReadResultsHeader(file);
    // A transient problem without output interval is solved as a steady one:
    // its layer has no time.
    const bool transient = problem.IsTransient() && problem.m_OutputTimes.m_fInterval != 0;
    for (int layer = 0; layer < out.header.layerCount; ++layer) {
        if (transient) {
            float time = 0;
            EXPECT_EQ(file.Read(&time, 4), 4u);
            out.times.push_back(time);
        }
        std::vector<double> values, blockValues;
        for (const Slot slot : plan.slots) {
            double v = 0;
            EXPECT_EQ(file.Read(&v, 8), 8u);
            if (slot == Slot::Value) values.push_back(v);
            if (slot == Slot::BlockValue) blockValues.push_back(v);
        }
        out.layers.push_back(std::move(values));
        out.blockValues.push_back(std::move(blockValues));
    }
    if (!out.layers.empty()) out.value = out.layers.back();
    return out;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ResultsOf(const std::string& problemPath) { return ResultsPathOf(problemPath).str(); }

// Solves as the solve driver would: the problem marked solving for the
// duration.
int Solve(CProblemDoc& problem, SolveDialog* dialog) {
    problem.m_bSolving = true;
    problem.m_SolveResult.Clear();
    const int result = SolverSpace::SolveLinearProblem(problem, dialog);
    problem.m_bSolving = false;
    return result;
}

class SolverRun : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1);
        m_boxes.clear();
    }
    // Every message box is recorded and answered with `m_answer`.
    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return m_answer;
    }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
    int m_answer = kIdOk;
};

// ---------------------------------------------------------------------------
// Linear fields: first-order elements reproduce them exactly on any mesh, so
// every nodal value must match to rounding.

struct LinearCaseRow {
    const char* name;
    int kind;
    int coordinateClass;
    double x0, y0, x1, y1;  // the rectangle (or two layers split at xSplit)
    double xSplit;          // 0: one material
    double spacing;
    std::function<void(ProblemBuilder&, bool second)> material;
    std::function<void(ProblemBuilder&, const char*, float)> fixed;
    float left, right;                         // prescribed values at x0 and x1
    std::function<double(double x)> expected;  // along x
};

TEST_F(SolverRun, LinearFieldsAreReproducedAtEveryNode) {
    const auto es = [](ProblemBuilder& b, bool second) {
        b.Data(
            CDataDoc::kAreaList, second ? "B" : "A",
            Examples::Permittivity(static_cast<float>((second ? 4.0 : 1.0) * kVacuumPermittivity)));
    };
    const auto esEdge = [](ProblemBuilder& b, const char* name, float v) {
        b.Data(CDataDoc::kEdgeList, name, Examples::PrescribedEdge(v));
    };
    const auto heat = [](ProblemBuilder& b, bool) {
        b.Data(CDataDoc::kAreaList, "A", Examples::Conductivity(54.0f));
    };
    const auto transientHeat = [](ProblemBuilder& b, bool) {
        b.Data(CDataDoc::kAreaList, "A", Examples::HeatCapacity(54.0f, 7800.0f, 460.0f));
    };
    const auto heatEdge = [](ProblemBuilder& b, const char* name, float v) {
        b.Data(CDataDoc::kEdgeList, name, Examples::PrescribedTemperature(v));
    };
    const auto flow = [](ProblemBuilder& b, bool) {
        b.Data(CDataDoc::kAreaList, "A", Examples::Resistivity(1.7e-8f));
    };
    // Two resistive layers in series between 1 V and 0 V, split at x = 0.4:
    // the labels store resistivities 0.01 and 0.001 ohm m (conductivities
    // 1:10), so the same current density J = 1 / (0.01 0.4 + 0.001 0.6)
    // drops ten times more voltage per metre in the first.
    const auto flowLayers = [](ProblemBuilder& b, bool second) {
        b.Data(CDataDoc::kAreaList, second ? "B" : "A",
               Examples::Resistivity(second ? 0.001f : 0.01f));
    };
    const double j = 1.0 / (0.01 * 0.4 + 0.001 * 0.6);
    // Two dielectrics in series between plates at 0 and 100 V, split at
    // x = 0.4: the field is four times stronger in the first (eps 1) than
    // in the second (eps 4): E1 0.4 + E1 / 4 0.6 = 100.
    const double e1 = 100.0 / (0.4 + 0.6 / 4.0);
    const LinearCaseRow rows[] = {
        {"parallel plates", 0, 0, 0, 0, 1, 0.5, 0, 0.1, es, esEdge, 0, 100,
         [](double x) { return 100 * x; }},
        {"parallel plates, fine and offset", 0, 0, -0.3, 0.2, 0.7, 0.9, 0, 0.04, es, esEdge, 20,
         -30, [](double x) { return 20 - 50 * (x + 0.3); }},
        {"two dielectrics in series", 0, 0, 0, 0, 1, 0.5, 0.4, 0.08, es, esEdge, 0, 100,
         [e1](double x) { return x <= 0.4 ? e1 * x : e1 * 0.4 + e1 / 4 * (x - 0.4); }},
        {"axisymmetric plates", 0, 1, 0, 0.2, 1, 1.0, 0, 0.1, es, esEdge, 0, 100,
         [](double x) { return 100 * x; }},
        {"heat slab", 2, 0, 0, 0, 0.2, 0.1, 0, 0.02, heat, heatEdge, 80, 20,
         [](double x) { return 80 - 300 * x; }},
        // A transient problem whose output interval is 0 solves once, as the
        // steady problem at its start time: the capacity takes no part.
        {"transient heat slab without output interval", 3, 0, 0, 0, 0.2, 0.1, 0, 0.02,
         transientHeat, heatEdge, 80, 20, [](double x) { return 80 - 300 * x; }},
        {"current-flow bar", 5, 0, 0, 0, 2, 0.2, 0, 0.05, flow, esEdge, 1, 0,
         [](double x) { return 1 - 0.5 * x; }},
        {"two resistive layers in series", 5, 0, 0, 0, 1, 0.5, 0.4, 0.08, flowLayers, esEdge, 1, 0,
         [j](double x) { return x <= 0.4 ? 1 - 0.01 * j * x : 0.001 * j * (1 - x); }},
    };
    for (const LinearCaseRow& row : rows) {
        SCOPED_TRACE(row.name);
        ProblemBuilder b(m_dir.Path(), row.kind, row.coordinateClass);
        if (row.xSplit != 0) {
            b.Polygon(
                {{row.x0, row.y0}, {row.xSplit, row.y0}, {row.xSplit, row.y1}, {row.x0, row.y1}});
            b.Polygon(
                {{row.xSplit, row.y0}, {row.x1, row.y0}, {row.x1, row.y1}, {row.xSplit, row.y1}});
        } else {
            b.Polygon({{row.x0, row.y0}, {row.x1, row.y0}, {row.x1, row.y1}, {row.x0, row.y1}});
        }
        b.Spacing(row.spacing);
        b.BlockLabel(
            {(row.x0 + (row.xSplit != 0 ? row.xSplit : row.x1)) / 2, (row.y0 + row.y1) / 2}, "A");
        if (row.xSplit != 0) b.BlockLabel({(row.xSplit + row.x1) / 2, (row.y0 + row.y1) / 2}, "B");
        b.EdgeLabel("Left", Examples::OnLine(row.x0, row.y0, row.x0, row.y1));
        b.EdgeLabel("Right", Examples::OnLine(row.x1, row.y0, row.x1, row.y1));
        row.material(b, false);
        if (row.xSplit != 0) row.material(b, true);
        row.fixed(b, "Left", row.left);
        row.fixed(b, "Right", row.right);
        const int nodes = b.Mesh();
        OpenedProblem problem(b.Write("linear"));
        SolveDialog dialog;
        ASSERT_EQ(Solve(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
        EXPECT_FALSE(problem->m_SolveResult.Failed());
        EXPECT_TRUE(m_boxes.empty());

        const NodalResult r = ReadNodalResult(*problem);
        // Every mesh node is active here and appears once.
        EXPECT_EQ(static_cast<int>(r.at.size()), nodes);
        // One steady layer: no time, no record size, the values only.
        EXPECT_EQ(r.header.layerCount, 1);
        EXPECT_EQ(r.header.recordSize, 0);
        EXPECT_EQ(r.fileSize, 44 + 8 * r.at.size());
        const double scale = std::max(std::abs(row.left), std::abs(row.right));
        double worst = 0;
        for (std::size_t i = 0; i < r.at.size(); ++i) {
            const double error = std::abs(r.value[i] - row.expected(r.at[i].x));
            worst = std::max(worst, error);
        }
        // Coordinates are single-precision floats and the element terms round
        // coordinate differences to them, which bounds the agreement.
        EXPECT_LT(worst, 1e-7 * scale);
    }
}

// ---------------------------------------------------------------------------
// A floating conductor (an island whose edges are floating, its inside not
// solved) between plates at 0 and 100 V, placed symmetrically: all its nodes
// take one potential, 50 V by symmetry.

TEST_F(SolverRun, FloatingConductorIsOneEquipotential) {
    ProblemBuilder b(m_dir.Path(), 0);
    b.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}});
    b.Polygon({{0.4, 0.15}, {0.6, 0.15}, {0.6, 0.35}, {0.4, 0.35}});
    b.Spacing(0.04);
    b.BlockLabel({0.1, 0.25}, "Air");
    b.EdgeLabel("Low", Examples::OnLine(0, 0, 0, 0.5));
    b.EdgeLabel("High", Examples::OnLine(1, 0, 1, 0.5));
    const auto onIsland = [](Point p) {
        return p.x > 0.39 && p.x < 0.61 && p.y > 0.14 && p.y < 0.36;
    };
    b.EdgeLabel("Island", onIsland);
    b.Data(CDataDoc::kAreaList, "Air",
           Examples::Permittivity(static_cast<float>(kVacuumPermittivity)));
    b.Data(CDataDoc::kEdgeList, "Low", Examples::PrescribedEdge(0));
    b.Data(CDataDoc::kEdgeList, "High", Examples::PrescribedEdge(100));
    b.Data(CDataDoc::kEdgeList, "Island", Examples::FloatingEdge());
    b.Mesh();
    OpenedProblem problem(b.Write("island"));
    SolveDialog dialog;
    ASSERT_EQ(Solve(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
    const NodalResult r = ReadNodalResult(*problem);
    std::vector<double> island;
    for (std::size_t i = 0; i < r.at.size(); ++i) {
        const Point p = r.at[i];
        const bool onEdge = (std::abs(p.x - 0.4) < 1e-6 || std::abs(p.x - 0.6) < 1e-6 ||
                             std::abs(p.y - 0.15) < 1e-6 || std::abs(p.y - 0.35) < 1e-6) &&
                            onIsland(p);
        if (onEdge) island.push_back(r.value[i]);
    }
    ASSERT_GT(island.size(), 8u);
    for (const double v : island) EXPECT_NEAR(v, island.front(), 1e-9 * 100);
    // The meshes of the two halves differ a little: symmetry up to that.
    EXPECT_NEAR(island.front(), 50.0, 0.1);
}

// ---------------------------------------------------------------------------
// Capacitors of curved electrodes, radii a = 1 cm and b = 2 cm, inner one at
// U = 100 V: the coaxial capacitor (plane), V(r) = U ln(b / r) / ln(b / a),
// and concentric spheres (axisymmetric: the upper half of the annulus, its
// straight edges on the axis), V(r) = U (1 / r - 1 / b) / (1 / a - 1 / b).
// Linear elements on curved boundaries are not exact; the nodal error must
// fall with the mesh size (second order is expected at the nodes).

struct CapacitorRow {
    const char* name;
    int coordinateClass;
    std::function<double(double r)> exact;
    double coarseBound;  // the largest nodal error (V) at spacing 2 mm
};

double CapacitorMaxError(const std::string& folder, const CapacitorRow& row, double spacing,
                         int* nodes) {
    const double a = 0.01, b = 0.02, U = 100, pi = Examples::kPi;
    ProblemBuilder builder(folder, 0, row.coordinateClass);
    if (row.coordinateClass == 0) {
        builder.Circle(a).Circle(b);
    } else {
        builder.Edge({a, 0}, {b, 0}).Edge({b, 0}, {-b, 0}, pi);
        builder.Edge({-b, 0}, {-a, 0}).Edge({a, 0}, {-a, 0}, pi);
    }
    builder.Spacing(spacing);
    builder.BlockLabel({0, 0.015}, "Gap");
    builder.EdgeLabel("Inner", Examples::OnCircle(a));
    builder.EdgeLabel("Outer", Examples::OnCircle(b));
    builder.Data(CDataDoc::kAreaList, "Gap",
                 Examples::Permittivity(static_cast<float>(kVacuumPermittivity)));
    builder.Data(CDataDoc::kEdgeList, "Inner", Examples::PrescribedEdge(static_cast<float>(U)));
    builder.Data(CDataDoc::kEdgeList, "Outer", Examples::PrescribedEdge(0));
    *nodes = builder.Mesh();
    OpenedProblem problem(builder.Write("capacitor"));
    SolveDialog dialog;
    EXPECT_EQ(Solve(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
    const NodalResult r = ReadNodalResult(*problem);
    double worst = 0;
    for (std::size_t i = 0; i < r.at.size(); ++i) {
        // The boundary nodes lie on the drawn circles, so compare everywhere.
        const double radius = std::hypot(r.at[i].x, r.at[i].y);
        worst = std::max(worst, std::abs(r.value[i] - row.exact(radius)));
    }
    return worst;
}

TEST_F(SolverRun, CapacitorErrorFallsWithRefinement) {
    const double a = 0.01, b = 0.02, U = 100;
    const CapacitorRow rows[] = {
        {"coaxial", 0, [=](double r) { return U * std::log(b / r) / std::log(b / a); }, 1.0},
        {"concentric spheres", 1, [=](double r) { return U * (1 / r - 1 / b) / (1 / a - 1 / b); },
         2.0},
    };
    for (const CapacitorRow& row : rows) {
        SCOPED_TRACE(row.name);
        int coarseNodes = 0, fineNodes = 0;
        const double coarse = CapacitorMaxError(m_dir.Path(), row, 0.002, &coarseNodes);
        const double fine = CapacitorMaxError(m_dir.Path(), row, 0.001, &fineNodes);
        EXPECT_GT(fineNodes, 3 * coarseNodes);
        EXPECT_LT(coarse, row.coarseBound);
        // Halving the spacing: second order would divide the error by 4.
        EXPECT_LT(fine, coarse / 2.5);
        RecordProperty(std::string(row.name) + "_error_h", std::to_string(coarse));
        RecordProperty(std::string(row.name) + "_error_h2", std::to_string(fine));
    }
}

// ---------------------------------------------------------------------------
// A round wire of radius a carrying the current I as a uniform density, in
// air up to radius R where A = 0: A(r) = mu0 I / (2 pi) ln(R / r) outside,
// plus mu0 I / (4 pi) (1 - r^2 / a^2) inside.

// The largest nodal error relative to A(0), on a mesh of spacing h.
double WireRelativeError(const std::string& folder, double h) {
    const double a = 0.01, R = 0.05, I = 1000, mu0 = 1.2566370614359173e-6;
    const double pi = Examples::kPi;
    ProblemBuilder b(folder, 1);
    b.Circle(a).Circle(R).Spacing(h);
    b.BlockLabel({0, 0}, "Copper").BlockLabel({0.03, 0.001}, "Air");
    b.EdgeLabel("Far", Examples::OnCircle(R));
    b.Data(CDataDoc::kAreaList, "Copper",
           Examples::Permeability(1.0, static_cast<float>(I / (pi * a * a))));
    b.Data(CDataDoc::kAreaList, "Air", Examples::Permeability(1.0));
    b.Data(CDataDoc::kEdgeList, "Far", Examples::PrescribedEdge(0));
    b.Mesh();
    OpenedProblem problem(b.Write("wire"));
    SolveDialog dialog;
    EXPECT_EQ(Solve(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
    const NodalResult r = ReadNodalResult(*problem);
    const auto exact = [&](double radius) {
        double A = mu0 * I / (2 * pi) * std::log(R / std::max(radius, a));
        if (radius < a) A += mu0 * I / (4 * pi) * (1 - radius * radius / (a * a));
        return A;
    };
    double worst = 0;
    for (std::size_t i = 0; i < r.at.size(); ++i)
        worst = std::max(worst, std::abs(r.value[i] - exact(std::hypot(r.at[i].x, r.at[i].y))));
    return worst / exact(0);
}

TEST_F(SolverRun, WireInAirApproachesTheClosedFormPotential) {
    const double coarse = WireRelativeError(m_dir.Path(), 0.004);
    const double fine = WireRelativeError(m_dir.Path(), 0.002);
    // The drawn circle is a polygon of the mesh's boundary nodes: its area,
    // and with it the current, fall short by a share that shrinks as h^2.
    EXPECT_LT(coarse, 0.05);
    EXPECT_LT(fine, coarse / 2.5);
    RecordProperty("wire_error_h", std::to_string(coarse));
    RecordProperty("wire_error_h2", std::to_string(fine));
}

// ---------------------------------------------------------------------------
// A conductor with a prescribed total current in transient magnetics: the
// wire above with conductivity, the current I switched on at t = 0. Eddy
// currents keep the field out of the wire at first, but the outer iteration
// holds the total current at I, so outside the wire Ampere's law gives the
// steady potential at every step; inside, the field diffuses in with the
// time constant mu0 sigma a^2 (1.3e-4 s here) and is steady at the end.

TEST_F(SolverRun, PrescribedCurrentHoldsAtEveryStep) {
    const double a = 0.01, R = 0.05, I = 1000, sigma = 1e6, mu0 = 1.2566370614359173e-6;
    const double pi = Examples::kPi;
    ProblemBuilder b(m_dir.Path(), 7);
    b.Circle(a).Circle(R).Spacing(0.004);
    b.BlockLabel({0, 0}, "Copper").BlockLabel({0.03, 0.001}, "Air");
    b.EdgeLabel("Far", Examples::OnCircle(R));
    b.Data(CDataDoc::kAreaList, "Copper",
           Examples::Permeability(1.0, static_cast<float>(I), true, static_cast<float>(sigma)));
    b.Data(CDataDoc::kAreaList, "Air", Examples::Permeability(1.0));
    b.Data(CDataDoc::kEdgeList, "Far", Examples::PrescribedEdge(0));
    b.Mesh();
    // Automatic steps, from the explicit estimate h^2 mu0 sigma / 4 (about
    // 5e-6 s) growing while the rates settle, to 0.002 s (16 time constants).
    b.Times({0.001f, 0.002f, -1.0f, 0}, {0.0f, 0.002f, -1.0f, 0});
    OpenedProblem problem(b.Write("pulse"));
    SolveDialog dialog;
    ASSERT_EQ(Solve(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
    const NodalResult r = ReadNodalResult(*problem);
    ASSERT_GT(r.layers.size(), 3u);
    EXPECT_LT(r.times.front(), 1e-5);
    EXPECT_EQ(r.times.back(), 0.002f);
    const auto steady = [&](double radius) {
        double A = mu0 * I / (2 * pi) * std::log(R / std::max(radius, a));
        if (radius < a) A += mu0 * I / (4 * pi) * (1 - radius * radius / (a * a));
        return A;
    };
    const double scale = steady(0);
    for (std::size_t layer = 0; layer < r.layers.size(); ++layer) {
        SCOPED_TRACE(r.times[layer]);
        double outside = 0, inside = 0;
        for (std::size_t i = 0; i < r.at.size(); ++i) {
            const double radius = std::hypot(r.at[i].x, r.at[i].y);
            const double error = std::abs(r.layers[layer][i] - steady(radius));
            double& worst = radius >= a * (1 + 1e-6) ? outside : inside;
            worst = std::max(worst, error);
        }
        EXPECT_LT(outside, 0.01 * scale);
        if (layer == 0) {
            EXPECT_GT(inside, 0.1 * scale);  // the field has hardly entered yet
        }
        if (layer + 1 == r.layers.size()) {
            EXPECT_LT(inside, 0.03 * scale);
        }
    }
    // At the end the eddy currents have died out: the source density of
    // every block of the wire is the whole current over the wire's
    // section, the block value that density over sigma.
    ASSERT_FALSE(r.blockValues.back().empty());
    for (const double value : r.blockValues.back())
        EXPECT_NEAR(value * sigma * pi * a * a / I, 1.0, 0.03);
}

// ---------------------------------------------------------------------------
// A transient heat slab: 0 < x < L at temperature 0, whose left face is held
// at T0 from t = 0 while the right one stays at 0. With alpha = k / (rho c):
//   T(x, t) = T0 (1 - x / L) - sum_n 2 T0 / (n pi) sin(n pi x / L)
//             exp(-n^2 pi^2 alpha t / L^2).

double SteadySlabTemperature(double x, double t) {
    const double L = 1.0, T0 = 100.0, alpha = 1.0;
    double T = T0 * (1 - x / L);
    for (int n = 1; n <= 200; ++n) {
        const double k = n * Examples::kPi / L;
        T -= 2 * T0 / (n * Examples::kPi) * std::sin(k * x) * std::exp(-k * k * alpha * t);
    }
    return T;
}

TEST_F(SolverRun, TransientSlabFollowsTheSeriesSolution) {
    struct Row {
        const char* name;
        TimeRecord output;
        std::vector<float> times;  // of the stored layers
    };
    const Row rows[] = {
        {"outputs from 0.02", {0.02f, 0.1f, 0.02f, 0}, {0.02f, 0.04f, 0.06f, 0.08f, 0.1f}},
        {"outputs from 0: initial layer", {0.0f, 0.1f, 0.05f, 0}, {0.0f, 0.05f, 0.1f}},
        {"automatic steps", {0.01f, 0.1f, -1.0f, 0}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        ProblemBuilder b(dir.Path(), 3);
        b.Polygon({{0, 0}, {1, 0}, {1, 0.1}, {0, 0.1}}).Spacing(0.025);
        b.BlockLabel({0.5, 0.05}, "Wall");
        b.EdgeLabel("Hot", Examples::OnLine(0, 0, 0, 0.1));
        b.EdgeLabel("Cold", Examples::OnLine(1, 0, 1, 0.1));
        b.Data(CDataDoc::kAreaList, "Wall", Examples::HeatCapacity(1.0f, 1.0f, 1.0f));
        b.Data(CDataDoc::kEdgeList, "Hot", Examples::PrescribedTemperature(100));
        b.Data(CDataDoc::kEdgeList, "Cold", Examples::PrescribedTemperature(0));
        b.Mesh();
        const bool automatic = row.times.empty();
        b.Times(row.output, {0.0f, 0.1f, automatic ? -1.0f : 0.001f, 0});
        OpenedProblem problem(b.Write("slab"));
        SolveDialog dialog;
        ASSERT_EQ(Solve(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
        const NodalResult r = ReadNodalResult(*problem);
        if (automatic) {
            // Every accepted step is stored; the steps grow from the explicit
            // estimate (h^2 rho c / k / 4) and end on the end time.
            ASSERT_GT(r.header.layerCount, 10);
            EXPECT_NEAR(r.times.front(), 0.025 * 0.025 / 4, 1e-7);
            EXPECT_EQ(r.times.back(), 0.1f);
            for (std::size_t i = 1; i < r.times.size(); ++i) EXPECT_GT(r.times[i], r.times[i - 1]);
        } else {
            ASSERT_EQ(r.header.layerCount, row.times.size());
        }
        EXPECT_EQ(r.fileSize, 44 + r.layers.size() * (4 + 8 * r.at.size()));
        for (std::size_t layer = 0; layer < r.layers.size(); ++layer) {
            SCOPED_TRACE(layer);
            if (!automatic) {
                EXPECT_NEAR(r.times[layer], row.times[layer], 1e-6);
            }
            const double t = r.times[layer];
            double worst = 0;
            for (std::size_t i = 0; i < r.at.size(); ++i) {
                // The initial layer holds the initial state (0 inside).
                if (t == 0 && r.at[i].x == 0) continue;  // the jump at the hot face
                const double exact = t == 0 ? 0.0 : SteadySlabTemperature(r.at[i].x, t);
                worst = std::max(worst, std::abs(r.layers[layer][i] - exact));
            }
            // Implicit steps (1e-3, or adaptive once the start's jump has
            // smoothed out) on a mesh of 0.025: within 1 % of T0.
            if (t == 0 || t >= 0.02) {
                EXPECT_LT(worst, 1.0) << "t = " << t;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// A linked problem: the import stage leaves its data under the results name;
// the solver renames it to a numbered copy, reads the initial temperatures
// from it and deletes it. Imported values of the steady profile stay put.

void DrawSlab(ProblemBuilder& b) {
    b.Polygon({{0, 0}, {1, 0}, {1, 0.1}, {0, 0.1}}).Spacing(0.05);
    b.BlockLabel({0.5, 0.05}, "Wall");
    b.EdgeLabel("Hot", Examples::OnLine(0, 0, 0, 0.1));
    b.EdgeLabel("Cold", Examples::OnLine(1, 0, 1, 0.1));
    b.Data(CDataDoc::kAreaList, "Wall", Examples::HeatCapacity(1.0f, 1.0f, 1.0f));
    b.Data(CDataDoc::kEdgeList, "Hot", Examples::PrescribedTemperature(100));
    b.Data(CDataDoc::kEdgeList, "Cold", Examples::PrescribedTemperature(0));
    b.Mesh();
    b.Times({0.0f, 0.1f, 0.05f, 0}, {0.0f, 0.1f, 0.01f, 0});
}

// A link to a temperature field (initial values), made in memory: the
// solver takes the link flags from the problem.
void LinkInitialTemperature(CProblemDoc& problem) {
    problem.m_nLinks = 1;
    problem.m_Links[0].m_nTag = kLinkTagTemperature;
    problem.m_Links[0].m_nSourceKind = 2;
}

TEST_F(SolverRun, ImportedInitialValuesAreReadAndTheCopyDeleted) {
    ProblemBuilder b(m_dir.Path(), 3);
    DrawSlab(b);
    const std::string path = b.Write("linked");
    OpenedProblem problem(path);
    LinkInitialTemperature(*problem);
    // The import data: header, one f32 initial value per node.
    const std::vector<Point> nodes = PlanNodeOrder(*problem);
    {
        CFile file(ResultsOf(path), CFile::modeCreate | CFile::modeWrite);
        WriteResultsHeader(file, ResultsHeader{});
        for (const Point& p : nodes) {
            const float value = static_cast<float>(100 * (1 - p.x));
            file.Write(&value, 4);
        }
    }
    SolveDialog dialog;
    ASSERT_EQ(Solve(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("0001.res")));
    const NodalResult r = ReadNodalResult(*problem);
    ASSERT_EQ(r.layers.size(), 3u);  // the initial layer, 0.05, 0.1
    for (std::size_t layer = 0; layer < r.layers.size(); ++layer) {
        SCOPED_TRACE(layer);
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            // The initial layer holds the imported values as read (f32);
            // the fixed faces' values are prescribed, not imported.
            const double expected = 100 * (1 - r.at[i].x);
            EXPECT_NEAR(r.layers[layer][i], expected, 1e-4) << r.at[i].x;
        }
    }
}

TEST_F(SolverRun, LinkedProblemWithoutImportDataFails) {
    struct Row {
        const char* name;
        std::function<void(const std::string& results, std::size_t nodes)> prepare;
    };
    const Row rows[] = {
        {"no import file", [](const std::string&, std::size_t) {}},
        {"import file of another kind",
         [](const std::string& results, std::size_t nodes) {
             std::ofstream f(results, std::ios::binary);
             f << "KP 400" << std::string(38 + 4 * nodes, '\0');
         }},
        {"import file cut short",
         [](const std::string& results, std::size_t nodes) {
             CFile file(results, CFile::modeCreate | CFile::modeWrite);
             WriteResultsHeader(file, ResultsHeader{});
             const std::vector<float> values(nodes / 2, 1.0f);
             file.Write(values.data(), static_cast<unsigned>(4 * values.size()));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir dir;
        ProblemBuilder b(dir.Path(), 3);
        DrawSlab(b);
        const std::string path = b.Write("linked");
        OpenedProblem problem(path);
        LinkInitialTemperature(*problem);
        row.prepare(ResultsOf(path), PlanNodeOrder(*problem).size());
        SolveDialog dialog;
        EXPECT_EQ(Solve(*problem, &dialog), -1);
        EXPECT_TRUE(problem->m_SolveResult.Failed());
        EXPECT_FALSE(problem->m_SolveResult.GetText().empty());
        // Neither the results nor the numbered copy remain.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().extension(), ".res") << entry.path();
    }
}

// ---------------------------------------------------------------------------
// Failures: -1, the message in the problem's result, no results file.

struct FailureRow {
    const char* name;
    std::function<void(ProblemBuilder&)> build;                 // draws, labels, meshes
    std::function<void(const std::string& problemPath)> spoil;  // after writing (may be empty)
    std::string expected;                                       // part of the failure text
};

void SquareWithPlates(ProblemBuilder& b, bool mesh, bool edgeData = true) {
    b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.2);
    b.BlockLabel({0.5, 0.5}, "Air");
    b.EdgeLabel("Ground", Examples::OnLine(0, 0, 0, 1));
    b.Data(CDataDoc::kAreaList, "Air",
           Examples::Permittivity(static_cast<float>(kVacuumPermittivity)));
    if (edgeData) b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedEdge(0));
    if (mesh) b.Mesh();
}

TEST_F(SolverRun, FailuresAreRecordedAndLeaveTheOldResultsWhole) {
    const FailureRow rows[] = {
        {"model without mesh",
         [](ProblemBuilder& b) { SquareWithPlates(b, false); },
         {},
         FormatResString(SolverSpace::InputMessage::kBlockNotMeshed, {"Air"})},
        {"label without data",
         [](ProblemBuilder& b) { SquareWithPlates(b, true, false); },
         {},
         LoadResString(SolverSpace::InputMessage::kEdgeLabelMissing) + "Ground"},
        {"no excitation",
         [](ProblemBuilder& b) {
             b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.2);
             b.BlockLabel({0.5, 0.5}, "Air");
             b.Data(CDataDoc::kAreaList, "Air",
                    Examples::Permittivity(static_cast<float>(kVacuumPermittivity)));
             b.Mesh();
         },
         {},
         LoadResString(SolverSpace::InputMessage::kNoExcitation)},
        {"prescribed value not a number",
         [](ProblemBuilder& b) {
             b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.2);
             b.BlockLabel({0.5, 0.5}, "Air");
             b.EdgeLabel("Ground", Examples::OnLine(0, 0, 0, 1));
             b.Data(CDataDoc::kAreaList, "Air",
                    Examples::Permittivity(static_cast<float>(kVacuumPermittivity)));
             b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedEdge(std::nanf("")));
             b.Mesh();
         },
         {},
         "its potential is nan V"},
        {"permittivity not a number",
         [](ProblemBuilder& b) {
             b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.2);
             b.BlockLabel({0.5, 0.5}, "Air");
             b.EdgeLabel("Ground", Examples::OnLine(0, 0, 0, 1));
             b.Data(CDataDoc::kAreaList, "Air", Examples::Permittivity(std::nanf("")));
             b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedEdge(1));
             b.Mesh();
         },
         {},
         "its permittivity in X is nan F/m"},
        {"truncated model file", [](ProblemBuilder& b) { SquareWithPlates(b, true); },
         [](const std::string& problem) {
             const auto model = std::filesystem::path(problem).replace_extension(".mod");
             std::filesystem::resize_file(model, std::filesystem::file_size(model) * 2 / 3);
         },
         "bad.mod"},
        {"model file of garbage", [](ProblemBuilder& b) { SquareWithPlates(b, true); },
         [](const std::string& problem) {
             const auto model = std::filesystem::path(problem).replace_extension(".mod");
             const auto size = std::filesystem::file_size(model);
             std::fstream f(model, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(60);
             for (std::uintmax_t i = 60; i < size; ++i) f.put(static_cast<char>(0xA5 ^ (i * 7)));
         },
         "bad.mod"},
        {"missing model file", [](ProblemBuilder& b) { SquareWithPlates(b, true); },
         [](const std::string& problem) {
             std::filesystem::remove(std::filesystem::path(problem).replace_extension(".mod"));
         },
         "bad.mod"},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.name);
        m_boxes.clear();
        test_support::TempDir dir;
        ProblemBuilder b(dir.Path(), 0);
        row.build(b);
        const std::string path = b.Write("bad");
        // A results file of an earlier solve stays as it was: the new
        // results would have replaced it only once complete.
        { std::ofstream(ResultsOf(path)) << "old results"; }
        if (row.spoil) row.spoil(path);
        OpenedProblem problem(path);
        SolveDialog dialog;
        EXPECT_EQ(Solve(*problem, &dialog), -1);
        const SolveResult& result = problem->m_SolveResult;
        EXPECT_TRUE(result.Failed());
        EXPECT_NE(Lower(result.GetText()).find(Lower(row.expected)), std::string::npos)
            << result.GetText();
        {
            std::ifstream old(ResultsOf(path), std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old results");
        }
        // An interactive solve shows the failure once.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0], result.GetText());
        // Nothing but the problem's own files is left in the folder.
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(entry.path().extension() != ".res" || name == "bad.res") << name;
            EXPECT_EQ(name.find("saving"), std::string::npos) << name;
        }
    }
}

TEST_F(SolverRun, ResultsFileThatCannotBeCreatedFailsBeforeAnyWork) {
    ProblemBuilder b(m_dir.Path(), 0);
    SquareWithPlates(b, true);
    const std::string path = b.Write("blocked");
    // A folder stands where the results file would be created.
    std::filesystem::create_directory(ResultsOf(path));
    OpenedProblem problem(path);
    SolveDialog dialog;
    EXPECT_EQ(Solve(*problem, &dialog), -1);
    EXPECT_TRUE(problem->m_SolveResult.Failed());
    EXPECT_NE(problem->m_SolveResult.GetText().find("blocked.res"), std::string::npos)
        << problem->m_SolveResult.GetText();
    EXPECT_EQ(m_boxes.size(), 1u);
    // What stood there is not the solver's to delete.
    EXPECT_TRUE(std::filesystem::is_directory(ResultsOf(path)));
}

TEST_F(SolverRun, AutomationAndUnattendedSolvesShowNoMessage) {
    for (const bool automation : {true, false}) {
        SCOPED_TRACE(automation ? "automation" : "unattended");
        m_boxes.clear();
        test_support::TempDir dir;
        ProblemBuilder b(dir.Path(), 0);
        SquareWithPlates(b, false);
        OpenedProblem problem(b.Write("quiet"));
        ProblemSpace::ScopedUnattended unattended(!automation);
        problem->m_bAutomationSolve = automation;
        SolveDialog dialog;
        EXPECT_EQ(Solve(*problem, &dialog), -1);
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ(problem->m_SolveResult.GetText(),
                  FormatResString(SolverSpace::InputMessage::kBlockNotMeshed, {"Air"}));
        problem->m_bAutomationSolve = false;
    }
}

// ---------------------------------------------------------------------------
// Stops.

TEST_F(SolverRun, StopsEndTheSolveAtTheNextCheck) {
    struct Row {
        const char* name;
        std::function<void(CProblemDoc&, SolveDialog&)> before;
        int answer;         // to the stop question
        int expected;       // the solve's result
        std::size_t boxes;  // questions asked
    };
    const Row rows[] = {
        {"stop button, answered No", [](CProblemDoc&, SolveDialog& d) { d.OnCancel(); }, kIdNo, 0,
         1},
        {"stop button, answered Yes", [](CProblemDoc&, SolveDialog& d) { d.OnCancel(); }, kIdYes,
         -1, 1},
        {"automation stop", [](CProblemDoc&, SolveDialog& d) { d.RequestStop(); }, kIdYes, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_boxes.clear();
        m_answer = row.answer;
        test_support::TempDir dir;
        ProblemBuilder b(dir.Path(), 0);
        SquareWithPlates(b, true);
        const std::string path = b.Write("stop");
        OpenedProblem problem(path);
        SolveDialog dialog;
        row.before(*problem, dialog);
        EXPECT_EQ(Solve(*problem, &dialog), row.expected);
        EXPECT_EQ(m_boxes.size(), row.boxes);
        EXPECT_EQ(std::filesystem::exists(ResultsOf(path)), row.expected == 0);
        EXPECT_EQ(problem->m_SolveResult.Failed(), row.expected != 0);
        if (row.expected != 0) {
            EXPECT_EQ(problem->m_SolveResult.GetMessageId(), ProblemSpace::kIdsSolveStopped);
        }
    }
}

TEST_F(SolverRun, AClosedProblemEndsTheSolveSilently) {
    ProblemBuilder b(m_dir.Path(), 0);
    SquareWithPlates(b, true);
    const std::string path = b.Write("closed");
    OpenedProblem problem(path);
    problem->m_bSolving = false;  // cleared by a close during the solve
    SolveDialog dialog;
    EXPECT_EQ(SolverSpace::SolveLinearProblem(*problem, &dialog), -1);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(problem->m_SolveResult.GetMessageId(), ProblemSpace::kIdsSolveClosed);
    EXPECT_FALSE(std::filesystem::exists(ResultsOf(path)));
}

// ---------------------------------------------------------------------------
// Progress: the phases of a steady solve on the status line, in order.

class LineRecorder : public SolveDialogObserver {
  public:
    explicit LineRecorder(std::vector<std::string>& lines) : m_lines(lines) {}
    void OnControlText(int controlId, const std::string& text) override {
        if (controlId == SolveDialog::kStatusLine) m_lines.push_back(text);
    }

  private:
    std::vector<std::string>& m_lines;
};

TEST_F(SolverRun, ProgressShowsEachPhaseOnTheStatusLine) {
    ProblemBuilder b(m_dir.Path(), 0);
    b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
    b.Spacing(0.2);
    b.BlockLabel({0.5, 0.5}, "Air").BlockLabel({1.5, 0.5}, "Air");
    b.EdgeLabel("Ground", Examples::OnLine(0, 0, 0, 1));
    b.EdgeLabel("High", Examples::OnLine(2, 0, 2, 1));
    b.Data(CDataDoc::kAreaList, "Air",
           Examples::Permittivity(static_cast<float>(kVacuumPermittivity)));
    b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedEdge(0));
    b.Data(CDataDoc::kEdgeList, "High", Examples::PrescribedEdge(1));
    b.Mesh();
    OpenedProblem problem(b.Write("progress"));
    // A clock that moves a second per reading refreshes every line.
    std::uint32_t now = 0;
    SolveDialog dialog("", [&now] { return now += 1000; });
    std::vector<std::string> lines;
    dialog.SetObserver(std::make_unique<LineRecorder>(lines));
    ASSERT_EQ(Solve(*problem, &dialog), 0) << problem->m_SolveResult.GetText();
    const auto find = [&](const std::string& text, std::size_t from) {
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i] == text) return i;
        ADD_FAILURE() << "missing line: " << text;
        return lines.size();
    };
    // The blocks are counted in percent of their number (the model may
    // hold more blocks than the two drawn: the mesher's pieces).
    const std::size_t reading = find(LoadResString(3063), 0);
    const std::size_t blocks = find(FormatResString(3053, {100, "%"}), reading);
    const std::size_t skeleton = find(LoadResString(3054), blocks);
    find(LoadResString(3058), skeleton);
    EXPECT_EQ(dialog.GetStage(), SolveDialog::kStageIterationDone);
    EXPECT_EQ(dialog.GetLayout(), SolveDialog::kLayoutStatusLine);
}

// ---------------------------------------------------------------------------
// Entries.

TEST_F(SolverRun, InstalledEntriesAreReachedThroughTheStageTable) {
    ProblemSpace::ScopedStageTable table(ProblemSpace::StageTable{});
    SolverSpace::InstallSolvers();
    const ProblemSpace::StageEntry linear =
        ProblemSpace::GetStage(ProblemSpace::StageSlot::LinearSolver);
    const ProblemSpace::StageEntry nonlinear =
        ProblemSpace::GetStage(ProblemSpace::StageSlot::NonlinearSolver);
    ASSERT_TRUE(linear);
    ASSERT_TRUE(nonlinear);

    ProblemBuilder b(m_dir.Path(), 0);
    SquareWithPlates(b, true);
    const std::string path = b.Write("entry");
    OpenedProblem problem(path);
    SolveDialog dialog;
    problem->m_bSolving = true;
    EXPECT_EQ(linear(*problem, dialog), 0) << problem->m_SolveResult.GetText();
    EXPECT_TRUE(std::filesystem::exists(ResultsOf(path)));

    // The nonlinear slot reaches the nonlinear family.
    problem->m_SolveResult.Clear();
    m_boxes.clear();
    EXPECT_EQ(nonlinear(*problem, dialog), 0) << problem->m_SolveResult.GetText();
    EXPECT_FALSE(problem->m_SolveResult.Failed());
    EXPECT_TRUE(m_boxes.empty());
    problem->m_bSolving = false;
}

}  // namespace

namespace {

// Time records that no run can finish (far too many steps) or that hold no
// number fail the solve before a results file exists: the damaged example
// (start time -1e12 s, steps of 50 s: 2e10 steps) and the fixture of the
// stepper, as read from their files; a step that is not a number, set on
// the open problem (the problem file refuses one).
TEST_F(SolverRun, TimeRecordsThatNoRunCanFinishFailBeforeAnyResults) {
    namespace fs = std::filesystem;
    const fs::path fixtures = fs::path(CALVORA_FIXTURES_DIR) / "damaged";
    const std::string tooMany =
        FormatResString(kIdsTooManyTimeSteps, {static_cast<long long>(TimeStepper::kMaxSteps)});
    struct Row {
        const char* name;
        const char* folder;  // copied from the fixtures
        const char* problem;
        float step;  // replaces the time step when not 0
        std::string expected;
    };
    const Row rows[] = {
        {"start far before the end", "transient-start-far-before-end", "heat_transient.pbm", 0.0f,
         tooMany.substr(0, tooMany.find('('))},
        {"step not a number", "transient-start-far-before-end", "heat_transient.pbm", std::nanf(""),
         LoadResString(kIdsTimeNotFinite)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_boxes.clear();
        test_support::TempDir dir;
        for (const auto& entry : fs::directory_iterator(fixtures / row.folder))
            fs::copy_file(entry.path(), dir.Path() / entry.path().filename());
        const std::string path = (dir.Path() / row.problem).string();
        OpenedProblem problem(path);
        if (row.step != 0.0f) problem->m_StepTimes.m_fInterval = row.step;
        SolveDialog dialog;
        EXPECT_EQ(Solve(*problem, &dialog), -1);
        const SolveResult& result = problem->m_SolveResult;
        EXPECT_TRUE(result.Failed());
        EXPECT_NE(result.GetText().find(row.expected), std::string::npos) << result.GetText();
        EXPECT_FALSE(fs::exists(ResultsOf(path)));
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0], result.GetText());
    }
}

// The stepper fixture alone (its model is missing): the records fail the
// solve before the model is looked for.
TEST_F(SolverRun, StepperFixtureFailsOnItsTimesNotOnItsMissingModel) {
    namespace fs = std::filesystem;
    test_support::TempDir dir;
    const fs::path path = dir.Path() / "stepper-steps.pbm";
    fs::copy_file(fs::path(CALVORA_FIXTURES_DIR) / "damaged" / "stepper-steps.pbm", path);
    OpenedProblem problem(path.string());
    SolveDialog dialog;
    EXPECT_EQ(Solve(*problem, &dialog), -1);
    const std::string text = problem->m_SolveResult.GetText();
    EXPECT_NE(text.find("more than 1000000 time steps"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(ResultsOf(path.string())));
}

}  // namespace
