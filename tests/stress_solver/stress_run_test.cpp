// The stress solver end to end: real problems (model drawn and meshed, a
// stress data document, the problem file) solved through
// SolveStressProblem, the results file read back node by node (positions
// from the model file's mesh section, read here independently) and compared
// with closed forms: uniaxial stress (exact on any mesh), free thermal
// expansion (no stress), Lame's thick cylinder in plane strain, plane stress
// and axisymmetric form with second-order convergence. The failure paths
// (supports that leave a rigid-body motion, missing label data, no elastic
// block, links, stops, a closed problem) are checked for their message,
// their -1 and the files left behind.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "data/labels_stress.h"
#include "examples/problem_builder.h"
#include "model/model_topology.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "solver/stress/stress_solver.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;

constexpr int kStress = 4;
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// Label records.

StressAreaBody Steel(float alpha = 0, float temperature = 0) {
    StressAreaBody body;
    body.elasticity =
        ElasticityData{200e9f, 200e9f, 200e9f, 0.3f, 0.3f, 0.3f, static_cast<float>(200e9 / 2.6)};
    if (alpha != 0) {
        body.thermalStrain.Expansion() = {alpha, alpha, alpha};
        body.thermalStrain.SubItem(0).SetValue(temperature);
    }
    return body;
}

// An edge holding component 0 (x), 1 (y) or both at 0.
SAEdgeBody HeldEdge(bool x, bool y) {
    SAEdgeBody body;
    body.fixedX = x ? 1 : 0;
    body.fixedY = y ? 1 : 0;
    return body;
}

SAEdgeBody Traction(float tx, float ty) {
    SAEdgeBody body;
    body.force.SubItem(0).SetValue(tx);
    body.force.SubItem(1).SetValue(ty);
    return body;
}

SAEdgeBody Pressure(float p) {
    SAEdgeBody body;
    body.pressure.SetValue(p);
    return body;
}

SANodeBody HeldVertex(bool x, bool y) {
    SANodeBody body;
    body.constrainedX = x ? 1 : 0;
    body.constrainedY = y ? 1 : 0;
    return body;
}

// ---------------------------------------------------------------------------
// The results.

struct Nodal {
    std::vector<Point> at;
    std::vector<double> u, v;
};

// Node positions in the results order of a model whose blocks are all
// elastic: every vertex on an edge, the inner nodes of every edge, the
// interior nodes of every meshed block.
std::vector<Point> NodePositions(const std::string& modelPath) {
    CFile model(modelPath, CFile::modeRead);
    ModelSpace::ModelTopology topology;
    topology.Read(model, modelPath);
    std::vector<bool> onEdge(static_cast<std::size_t>(topology.VertexCount()), false);
    for (const int32_t v : topology.TipVertex()) onEdge[static_cast<std::size_t>(v)] = true;
    std::vector<Point> at;
    for (std::size_t v = 0; v < onEdge.size(); ++v)
        if (onEdge[v]) at.push_back({topology.Vertices()[v].x, topology.Vertices()[v].y});
    const auto f32 = [&model] {
        float value = 0;
        EXPECT_EQ(model.Read(&value, 4), 4u);
        return static_cast<double>(value);
    };
    for (const auto& e : topology.Edges()) {
        for (int k = 0; k < e.InnerCount(); ++k) {
            const double x = f32(), y = f32();
            at.push_back({x, y});
        }
    }
    for (const auto& a : topology.Areas()) {
        model.Seek(4 * int64_t{a.meshEdgeCount}, CFile::current);
        for (int j = 0; j < a.interiorCount; ++j) {
            const double x = f32(), y = f32();
            model.Seek(2, CFile::current);
            at.push_back({x, y});
        }
    }
    return at;
}

Nodal ReadResults(CProblemDoc& problem) {
    Nodal out;
    PathBuffer model = problem.m_szFile[kSlotModel];
    out.at = NodePositions(model.str());
    const std::string path = ResultsPathOf(problem.GetPathName()).str();
    EXPECT_EQ(std::filesystem::file_size(path), ResultsFormat::kHeaderSize + 16 * out.at.size());
    CFile file(path, CFile::modeRead);
    const ResultsHeader header = ReadResultsHeader(file);
    EXPECT_EQ(header.layerCount, 0);
    EXPECT_EQ(header.recordSize, 0);
    for (std::size_t i = 0; i < out.at.size(); ++i) {
        double uv[2];
        EXPECT_EQ(file.Read(uv, 16), 16u);
        out.u.push_back(uv[0]);
        out.v.push_back(uv[1]);
    }
    return out;
}

class StressRun : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }

    int Solve(CProblemDoc& problem, SolveDialog* dialog = nullptr) {
        problem.m_bSolving = true;
        problem.m_SolveResult.Clear();
        const int result = SolverSpaceStress::SolveStressProblem(problem, dialog);
        problem.m_bSolving = false;
        return result;
    }
    std::string Results(const std::string& problemPath) { return ResultsPathOf(problemPath).str(); }

    ScopedMessageBoxPresenter m_presenter{[this](const std::string& text, unsigned) {
        m_boxes.push_back(text);
        return m_answer;
    }};
    test_support::TempDir m_dir;
    test_support::TempDir m_registry;
    std::vector<std::string> m_boxes;
    int m_answer = kIdOk;
};

// A 1 x 0.5 plate held on its left edge along x and at its lower left
// corner along y, pulled by 100 MPa on its right edge.
std::string UniaxialPlate(ProblemBuilder& b, const std::string& name) {
    b.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}).Spacing(0.1);
    b.BlockLabel({0.5, 0.25}, "Steel");
    b.EdgeLabel("Roller", Examples::OnLineX(0)).EdgeLabel("Pull", Examples::OnLineX(1));
    b.VertexLabel({0, 0}, "Pin");
    b.Data(CDataDoc::kAreaList, "Steel", Steel());
    b.Data(CDataDoc::kEdgeList, "Roller", HeldEdge(true, false));
    b.Data(CDataDoc::kEdgeList, "Pull", Traction(100e6f, 0));
    b.Data(CDataDoc::kVertexList, "Pin", HeldVertex(false, true));
    b.Mesh();
    return b.Write(name);
}

// Uniform stress is reproduced exactly on any mesh: eps_x = 5.0e-4,
// eps_y = -1.5e-4 in plane stress; (1 - nu^2) and -nu (1 + nu) times
// sigma / E in plane strain.
TEST_F(StressRun, UniaxialStressIsExact) {
    ProblemBuilder b(m_dir.Path(), kStress);
    const std::string path = UniaxialPlate(b, "plate");
    const double nu = static_cast<double>(0.3f), strain = 100e6 / static_cast<double>(200e9f);
    struct Case {
        const char* name;
        bool planeStrain;
        double ex, ey;
    };
    const Case cases[] = {{"plane stress", false, strain, -nu * strain},
                          {"plane strain", true, (1 - nu * nu) * strain, -nu * (1 + nu) * strain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedProblem problem(path);
        if (c.planeStrain) problem->m_nFlags |= kProblemPlaneStrain;
        ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
        const Nodal r = ReadResults(*problem);
        ASSERT_GT(r.at.size(), 20u);
        for (std::size_t i = 0; i < r.at.size(); ++i) {
            EXPECT_NEAR(r.u[i], c.ex * r.at[i].x, 1e-15) << r.at[i].x << " " << r.at[i].y;
            EXPECT_NEAR(r.v[i], c.ey * r.at[i].y, 1e-15) << r.at[i].x << " " << r.at[i].y;
        }
        EXPECT_TRUE(m_boxes.empty());
    }
    EXPECT_NEAR(strain, 5.0e-4, 5e-11);
}

// Heated by 100 K and held only at a pin and a roller, the plate grows by
// alpha T in every direction and holds no stress.
TEST_F(StressRun, FreeThermalExpansionGivesNoStress) {
    ProblemBuilder b(m_dir.Path(), kStress);
    b.Polygon({{0, 0}, {0.4, 0}, {0.4, 0.2}, {0, 0.2}}).Spacing(0.05);
    b.BlockLabel({0.2, 0.1}, "Hot");
    b.VertexLabel({0, 0}, "Pin").VertexLabel({0.4, 0}, "Roller");
    const float alpha = 1.2e-5f;
    b.Data(CDataDoc::kAreaList, "Hot", Steel(alpha, 100.0f));
    b.Data(CDataDoc::kVertexList, "Pin", HeldVertex(true, true));
    b.Data(CDataDoc::kVertexList, "Roller", HeldVertex(false, true));
    b.Mesh();
    OpenedProblem problem(b.Write("hot"));
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    const Nodal r = ReadResults(*problem);
    const double grow = static_cast<double>(alpha) * 100.0;
    for (std::size_t i = 0; i < r.at.size(); ++i) {
        EXPECT_NEAR(r.u[i], grow * r.at[i].x, 1e-15);
        EXPECT_NEAR(r.v[i], grow * r.at[i].y, 1e-15);
    }
}

// ---------------------------------------------------------------------------
// Lame's thick cylinder: a = 0.1 m, b = 0.2 m, p = 100 MPa, E = 200 GPa,
// nu = 0.3: u(a) = 9.533e-5 m in plane strain, 9.833e-5 m in plane stress.

double LameRadial(double r, bool planeStrain) {
    const double a = 0.1, b = 0.2, p = 100e6, e = static_cast<double>(200e9f);
    const double nu = static_cast<double>(0.3f);
    const double k = p * a * a / (e * (b * b - a * a));
    return planeStrain ? k * (1 + nu) * ((1 - 2 * nu) * r + b * b / r)
                       : k * ((1 - nu) * r + (1 + nu) * b * b / r);
}

struct LameResult {
    double worst = 0;  // largest error of the radial displacement
    double inner = 0;  // mean radial displacement on the inner circle
    std::size_t nodes = 0;
};

// The quarter cylinder held by its symmetry planes, pressed from inside.
// With `polarHolds` both symmetry planes hold the tangential component
// (polar frame) instead of the Cartesian one across them.
LameResult SolveQuarterCylinder(const std::string& folder, double h, bool planeStrain,
                                const std::function<int(CProblemDoc&)>& solve,
                                bool polarHolds = false, bool polarMaterial = false) {
    ProblemBuilder b(folder, kStress);
    b.Edge({0.1, 0}, {0.2, 0}).Edge({0.2, 0}, {0, 0.2}, kPi / 2);
    b.Edge({0, 0.2}, {0, 0.1}).Edge({0.1, 0}, {0, 0.1}, kPi / 2).Spacing(h);
    b.BlockLabel({0.1, 0.1}, "Steel");
    b.EdgeLabel("AlongX", Examples::OnLineY(0)).EdgeLabel("AlongY", Examples::OnLineX(0));
    b.EdgeLabel("Inner", Examples::OnCircle(0.1));
    StressAreaBody steel = Steel();
    steel.frame = polarMaterial ? 1 : 0;
    b.Data(CDataDoc::kAreaList, "Steel", steel);
    SAEdgeBody tangential = HeldEdge(false, true);
    tangential.frame = 1;
    b.Data(CDataDoc::kEdgeList, "AlongX", polarHolds ? tangential : HeldEdge(false, true));
    b.Data(CDataDoc::kEdgeList, "AlongY", polarHolds ? tangential : HeldEdge(true, false));
    b.Data(CDataDoc::kEdgeList, "Inner", Pressure(100e6f));
    b.Mesh();
    OpenedProblem problem(b.Write("lame"));
    if (planeStrain) problem->m_nFlags |= kProblemPlaneStrain;
    LameResult out;
    if (solve(*problem) != 0) {
        ADD_FAILURE() << problem->m_SolveResult.GetText();
        return out;
    }
    const Nodal r = ReadResults(*problem);
    int innerCount = 0;
    for (std::size_t i = 0; i < r.at.size(); ++i) {
        const double radius = Examples::Radius(r.at[i]);
        const double ur = (r.u[i] * r.at[i].x + r.v[i] * r.at[i].y) / radius;
        out.worst = std::max(out.worst, std::fabs(ur - LameRadial(radius, planeStrain)));
        if (std::fabs(radius - 0.1) < 1e-6) {
            out.inner += ur;
            ++innerCount;
        }
    }
    out.inner /= innerCount;
    out.nodes = r.at.size();
    return out;
}

TEST_F(StressRun, LameCylinderConvergesWithOrderTwo) {
    struct Case {
        const char* name;
        bool planeStrain;
        double innerDisplacement;
    };
    const Case cases[] = {{"plane strain", true, 9.533e-5}, {"plane stress", false, 9.833e-5}};
    const auto solve = [this](CProblemDoc& p) { return Solve(p); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(LameRadial(0.1, c.planeStrain), c.innerDisplacement, 5e-9);
        std::vector<LameResult> runs;
        for (const double h : {0.01, 0.005, 0.0025}) {
            test_support::TempDir dir;
            runs.push_back(SolveQuarterCylinder(dir.Path(), h, c.planeStrain, solve));
        }
        EXPECT_NEAR(runs.back().inner, c.innerDisplacement, 2e-3 * c.innerDisplacement);
        // Halving the spacing divides the error by about 4 (second order);
        // the meshes are not nested, so each step is allowed some slack.
        const double order = std::log2(runs[0].worst / runs[2].worst) / 2.0;
        EXPECT_GT(order, 1.7) << runs[0].worst << " " << runs[1].worst << " " << runs[2].worst;
        EXPECT_LT(order, 2.6) << runs[0].nodes << " " << runs[1].nodes << " " << runs[2].nodes;
        EXPECT_GT(runs[2].nodes, 3 * runs[1].nodes);
    }
}

// Lame's thick hollow sphere (axisymmetric: x the axis, y the radius): a =
// 0.1 m, b = 0.2 m, p = 100 MPa inside, E = 200 GPa, nu = 0.3:
// u(R) = p a^3 / (E (b^3 - a^3)) ((1 - 2 nu) R + (1 + nu) b^3 / (2 R^2)),
// u(a) = 4.000e-5 m. The quarter x >= 0, y >= 0 of the meridian section,
// held along x on the plane x = 0 and radially on the axis.
double LameSphereRadial(double radius) {
    const double a = 0.1, b = 0.2, p = 100e6, e = static_cast<double>(200e9f);
    const double nu = static_cast<double>(0.3f);
    const double k = p * a * a * a / (e * (b * b * b - a * a * a));
    return k * ((1 - 2 * nu) * radius + (1 + nu) * b * b * b / (2 * radius * radius));
}

LameResult SolveQuarterSphere(const std::string& folder, double h,
                              const std::function<int(CProblemDoc&)>& solve) {
    ProblemBuilder b(folder, kStress, 1);
    b.Edge({0.1, 0}, {0.2, 0}).Edge({0.2, 0}, {0, 0.2}, kPi / 2);
    b.Edge({0, 0.2}, {0, 0.1}).Edge({0.1, 0}, {0, 0.1}, kPi / 2).Spacing(h);
    b.BlockLabel({0.1, 0.1}, "Steel");
    b.EdgeLabel("Axis", Examples::OnLineY(0)).EdgeLabel("Plane", Examples::OnLineX(0));
    b.EdgeLabel("Inner", Examples::OnCircle(0.1));
    b.Data(CDataDoc::kAreaList, "Steel", Steel());
    b.Data(CDataDoc::kEdgeList, "Axis", HeldEdge(false, true));
    b.Data(CDataDoc::kEdgeList, "Plane", HeldEdge(true, false));
    b.Data(CDataDoc::kEdgeList, "Inner", Pressure(100e6f));
    b.Mesh();
    OpenedProblem problem(b.Write("sphere"));
    LameResult out;
    if (solve(*problem) != 0) {
        ADD_FAILURE() << problem->m_SolveResult.GetText();
        return out;
    }
    const Nodal r = ReadResults(*problem);
    int innerCount = 0;
    for (std::size_t i = 0; i < r.at.size(); ++i) {
        const double radius = Examples::Radius(r.at[i]);
        const double ur = (r.u[i] * r.at[i].x + r.v[i] * r.at[i].y) / radius;
        out.worst = std::max(out.worst, std::fabs(ur - LameSphereRadial(radius)));
        if (std::fabs(radius - 0.1) < 1e-6) {
            out.inner += ur;
            ++innerCount;
        }
    }
    out.inner /= innerCount;
    out.nodes = r.at.size();
    return out;
}

TEST_F(StressRun, LameSphereConvergesWithOrderTwo) {
    EXPECT_NEAR(LameSphereRadial(0.1), 4.000e-5, 5e-10);
    const auto solve = [this](CProblemDoc& p) { return Solve(p); };
    std::vector<LameResult> runs;
    for (const double h : {0.01, 0.005, 0.0025}) {
        test_support::TempDir dir;
        runs.push_back(SolveQuarterSphere(dir.Path(), h, solve));
    }
    const double exact = LameSphereRadial(0.1);
    EXPECT_NEAR(runs.back().inner, exact, 1e-3 * exact);
    // Halving the spacing divides the error of u(a) by about 4 (second
    // order: 3.3e-7, 8.5e-8, 1.9e-8 m on these meshes); the meshes are not
    // nested, so each step is allowed some slack. The largest nodal error
    // falls a little more slowly, as on the cylinder.
    const double e0 = std::fabs(runs[0].inner - exact), e2 = std::fabs(runs[2].inner - exact);
    const double order = std::log2(e0 / e2) / 2.0;
    EXPECT_GT(order, 1.7) << e0 << " " << std::fabs(runs[1].inner - exact) << " " << e2;
    EXPECT_LT(order, 2.6) << runs[0].nodes << " " << runs[1].nodes << " " << runs[2].nodes;
    EXPECT_GT(std::log2(runs[0].worst / runs[2].worst) / 2.0, 1.5)
        << runs[0].worst << " " << runs[1].worst << " " << runs[2].worst;
    EXPECT_GT(runs[2].nodes, 3 * runs[1].nodes);
}

// Symmetry planes held in the polar frame (tangential component 0), and
// the isotropic material given in polar axes, give the same cylinder.
TEST_F(StressRun, LameCylinderWithPolarHoldsAndAxes) {
    const auto solve = [this](CProblemDoc& p) { return Solve(p); };
    test_support::TempDir cartesian, polar;
    const LameResult plain = SolveQuarterCylinder(cartesian.Path(), 0.005, true, solve);
    const LameResult r = SolveQuarterCylinder(polar.Path(), 0.005, true, solve, true, true);
    EXPECT_NEAR(r.inner, 9.533e-5, 2e-3 * 9.533e-5);
    EXPECT_LT(r.worst, 4e-3 * 9.533e-5);
    // The same mesh: the same answer to rounding.
    EXPECT_EQ(r.nodes, plain.nodes);
    EXPECT_NEAR(r.inner, plain.inner, 1e-6 * plain.inner);
}

// The quarter cylinder held radially on its outer arc (a polar hold that
// meets the Cartesian symmetry holds at two corners), pressed from inside
// in plane strain: u = A r + B / r with u(b) = 0 and sigma_r(a) = -p gives
// A = -p / (2 (lambda + mu) + 2 mu b^2 / a^2), B = -A b^2 and u(a) = 3.0e-5 m.
TEST_F(StressRun, CylinderHeldAtItsOuterRadius) {
    ProblemBuilder b(m_dir.Path(), kStress);
    b.Edge({0.1, 0}, {0.2, 0}).Edge({0.2, 0}, {0, 0.2}, kPi / 2);
    b.Edge({0, 0.2}, {0, 0.1}).Edge({0.1, 0}, {0, 0.1}, kPi / 2).Spacing(0.005);
    b.BlockLabel({0.1, 0.1}, "Steel");
    b.EdgeLabel("AlongX", Examples::OnLineY(0)).EdgeLabel("AlongY", Examples::OnLineX(0));
    b.EdgeLabel("Inner", Examples::OnCircle(0.1)).EdgeLabel("Outer", Examples::OnCircle(0.2));
    SAEdgeBody radial = HeldEdge(true, false);
    radial.frame = 1;
    b.Data(CDataDoc::kAreaList, "Steel", Steel());
    b.Data(CDataDoc::kEdgeList, "AlongX", HeldEdge(false, true));
    b.Data(CDataDoc::kEdgeList, "AlongY", HeldEdge(true, false));
    b.Data(CDataDoc::kEdgeList, "Inner", Pressure(100e6f));
    b.Data(CDataDoc::kEdgeList, "Outer", radial);
    b.Mesh();
    OpenedProblem problem(b.Write("held"));
    problem->m_nFlags |= kProblemPlaneStrain;
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    const double e = static_cast<double>(200e9f), nu = static_cast<double>(0.3f);
    const double lambda = e * nu / ((1 + nu) * (1 - 2 * nu)), mu = e / (2 * (1 + nu));
    const double a = 0.1, outer = 0.2;
    const double big = -100e6 / (2 * (lambda + mu) + 2 * mu * outer * outer / (a * a));
    const double small = -big * outer * outer;
    EXPECT_NEAR(big * a + small / a, 3.0e-5, 1e-8);
    const Nodal r = ReadResults(*problem);
    double worst = 0;
    for (std::size_t i = 0; i < r.at.size(); ++i) {
        const double radius = Examples::Radius(r.at[i]);
        const double ur = (r.u[i] * r.at[i].x + r.v[i] * r.at[i].y) / radius;
        const double ut = (-r.u[i] * r.at[i].y + r.v[i] * r.at[i].x) / radius;
        worst = std::max(worst, std::fabs(ur - (big * radius + small / radius)));
        EXPECT_NEAR(ut, 0.0, 3e-3 * 3.0e-5);
        if (std::fabs(radius - outer) < 1e-6) {
            EXPECT_NEAR(ur, 0.0, 1e-12);  // held
        }
    }
    EXPECT_LT(worst, 3e-3 * 3.0e-5);
}

// The cylinder as an axisymmetric body held along the axis at both ends
// is in plane strain: u(a) = 9.533e-5 m.
TEST_F(StressRun, AxisymmetricCylinderMatchesLame) {
    ProblemBuilder b(m_dir.Path(), kStress, 1);
    b.Polygon({{0, 0.1}, {0.05, 0.1}, {0.05, 0.2}, {0, 0.2}}).Spacing(0.005);
    b.BlockLabel({0.025, 0.15}, "Steel");
    b.EdgeLabel("Ends",
                [](Point p) { return std::fabs(p.x) < 1e-9 || std::fabs(p.x - 0.05) < 1e-9; });
    b.EdgeLabel("Inner", Examples::OnLineY(0.1));
    b.Data(CDataDoc::kAreaList, "Steel", Steel());
    b.Data(CDataDoc::kEdgeList, "Ends", HeldEdge(true, false));
    b.Data(CDataDoc::kEdgeList, "Inner", Pressure(100e6f));
    b.Mesh();
    OpenedProblem problem(b.Write("axi"));
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    const Nodal r = ReadResults(*problem);
    double worst = 0;
    for (std::size_t i = 0; i < r.at.size(); ++i)
        worst = std::max(worst, std::fabs(r.v[i] - LameRadial(r.at[i].y, true)));
    EXPECT_LT(worst, 3e-3 * 9.533e-5);
    for (std::size_t i = 0; i < r.at.size(); ++i) {
        if (std::fabs(r.at[i].y - 0.1) < 1e-9) {
            EXPECT_NEAR(r.v[i], 9.533e-5, 3e-3 * 9.533e-5);
        }
    }
}

// A thin annular disc spinning at omega (plane stress): the centrifugal body
// force rho omega^2 (x, y) is a linear body force, and the radial
// displacement is u = r (sigma_theta - nu sigma_r) / E with
// sigma_r = (3 + nu)/8 rho omega^2 (a^2 + b^2 - a^2 b^2 / r^2 - r^2),
// sigma_theta = (3 + nu)/8 rho omega^2 (a^2 + b^2 + a^2 b^2 / r^2
//               - (1 + 3 nu)/(3 + nu) r^2).
TEST_F(StressRun, RotatingDiscMatchesTheClosedForm) {
    const double a = 0.1, b = 0.2, rho = 7850, omega = 300;
    const double e = static_cast<double>(200e9f), nu = static_cast<double>(0.3f);
    const float load = static_cast<float>(rho * omega * omega);
    const double k = (3 + nu) / 8 * static_cast<double>(load);
    auto radial = [&](double r) {
        const double sr = k * (a * a + b * b - a * a * b * b / (r * r) - r * r);
        const double st =
            k * (a * a + b * b + a * a * b * b / (r * r) - (1 + 3 * nu) / (3 + nu) * r * r);
        return r * (st - nu * sr) / e;
    };
    ProblemBuilder builder(m_dir.Path(), kStress);
    builder.Edge({a, 0}, {b, 0}).Edge({b, 0}, {0, b}, kPi / 2);
    builder.Edge({0, b}, {0, a}).Edge({a, 0}, {0, a}, kPi / 2).Spacing(0.004);
    builder.BlockLabel({0.1, 0.1}, "Steel");
    builder.EdgeLabel("AlongX", Examples::OnLineY(0)).EdgeLabel("AlongY", Examples::OnLineX(0));
    StressAreaBody steel = Steel();
    steel.bodyForce.SubItem(0).SetLinear(0, load, 0);
    steel.bodyForce.SubItem(1).SetLinear(0, 0, load);
    builder.Data(CDataDoc::kAreaList, "Steel", steel);
    builder.Data(CDataDoc::kEdgeList, "AlongX", HeldEdge(false, true));
    builder.Data(CDataDoc::kEdgeList, "AlongY", HeldEdge(true, false));
    builder.Mesh();
    OpenedProblem problem(builder.Write("disc"));
    ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
    const Nodal r = ReadResults(*problem);
    const double scale = radial(a);
    ASSERT_GT(scale, 0);
    double worst = 0, worstTangential = 0;
    for (std::size_t i = 0; i < r.at.size(); ++i) {
        const double radius = Examples::Radius(r.at[i]);
        const double ur = (r.u[i] * r.at[i].x + r.v[i] * r.at[i].y) / radius;
        const double ut = (-r.u[i] * r.at[i].y + r.v[i] * r.at[i].x) / radius;
        worst = std::max(worst, std::fabs(ur - radial(radius)));
        worstTangential = std::max(worstTangential, std::fabs(ut));
    }
    EXPECT_LT(worst, 2e-3 * scale);
    EXPECT_LT(worstTangential, 2e-3 * scale) << "the disc only stretches";
}

// ---------------------------------------------------------------------------
// Springs, point forces and body forces: a body whose only hold along x is
// one spring carries the whole x load in it, so the spring's vertex moves by
// (load) / k whatever the body's deformation. Axisymmetric forces and springs
// are given for the whole circle (both are divided by 2 pi), and a body
// force acts on the swept volume.

struct SpringCase {
    const char* name;
    int coordinateClass;
    std::vector<Point> outline;
    Point spring;                // the spring's vertex
    bool polarSpring;            // the spring is tangential at a vertex on the y axis
    std::vector<Point> rollers;  // vertices held along y
    Point force;                 // where the point force acts
    float forceX;                // N (axisymmetric: for the whole circle)
    float bodyX;                 // N/m^3
    double expected;             // x displacement of the spring's vertex, m
};

TEST_F(StressRun, SpringsCarryTheLoadTheyHold) {
    // The model keeps coordinates as floats.
    const auto f = [](double v) { return static_cast<double>(static_cast<float>(v)); };
    const double swept = kPi * (f(0.15) * f(0.15) - f(0.05) * f(0.05)) * f(0.1);  // m^3
    const SpringCase cases[] = {
        {"plane, point force",
         0,
         {{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}},
         {0, 0},
         false,
         {{1, 0}, {0, 0.5}},
         {1, 0.5},
         1000.0f,
         0.0f,
         1e-5},
        {"plane, polar spring",
         0,
         {{0, 0.5}, {0.5, 0.5}, {1, 0.5}, {1, 1}, {0, 1}},
         {0, 0.5},
         true,
         {{0.5, 0.5}, {1, 0.5}},
         {1, 1},
         1000.0f,
         0.0f,
         1e-5},
        {"axisymmetric, point force",
         1,
         {{0, 0.05}, {0.1, 0.05}, {0.1, 0.15}, {0, 0.15}},
         {0, 0.05},
         false,
         {},
         {0.1, 0.15},
         1000.0f,
         0.0f,
         1e-5},
        {"axisymmetric, body force",
         1,
         {{0, 0.05}, {0.1, 0.05}, {0.1, 0.15}, {0, 0.15}},
         {0, 0.05},
         false,
         {},
         {0.1, 0.15},
         0.0f,
         1e6f,
         1e6 * swept / 1e8},
    };
    int index = 0;
    for (const SpringCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProblemBuilder b(m_dir.Path(), kStress, c.coordinateClass);
        b.Polygon(c.outline).Spacing(0.05);
        b.BlockLabel({0.05, c.coordinateClass == 1 ? 0.1 : c.outline[0].y + 0.2}, "Steel");
        StressAreaBody steel = Steel();
        steel.bodyForce.SubItem(0).SetValue(c.bodyX);
        b.Data(CDataDoc::kAreaList, "Steel", steel);
        SANodeBody spring;
        spring.frame = c.polarSpring ? 1 : 0;
        if (c.polarSpring)
            spring.springKY = 1e8f;  // tangential: along -x at a vertex on the y axis
        else
            spring.springKX = 1e8f;
        b.VertexLabel(c.spring, "Spring").Data(CDataDoc::kVertexList, "Spring", spring);
        for (std::size_t r = 0; r < c.rollers.size(); ++r) {
            const std::string name = "Roller" + std::to_string(r);
            b.VertexLabel(c.rollers[r], name.c_str());
            b.Data(CDataDoc::kVertexList, name.c_str(), HeldVertex(false, true));
        }
        if (c.forceX != 0) {
            SANodeBody force;
            force.force.SubItem(0).SetValue(c.forceX);
            b.VertexLabel(c.force, "Force").Data(CDataDoc::kVertexList, "Force", force);
        }
        b.Mesh();
        OpenedProblem problem(b.Write("spring" + std::to_string(index++)));
        ASSERT_EQ(Solve(*problem), 0) << problem->m_SolveResult.GetText();
        const Nodal r = ReadResults(*problem);
        bool found = false;
        for (std::size_t i = 0; i < r.at.size(); ++i) {
            if (std::hypot(r.at[i].x - c.spring.x, r.at[i].y - c.spring.y) > 1e-9) continue;
            EXPECT_NEAR(r.u[i], c.expected, 1e-9 * c.expected);
            found = true;
        }
        EXPECT_TRUE(found);
    }
}

// ---------------------------------------------------------------------------
// Failures: -1, the message recorded (and shown: these solves are
// interactive), no results file.

TEST_F(StressRun, RefusalsLeaveNoResults) {
    struct Case {
        const char* name;
        std::function<void(ProblemBuilder&)> build;
        std::function<void(CProblemDoc&)> before;
        std::string message;  // a part of the recorded text
    };
    const auto square = [](ProblemBuilder& b) {
        b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.25);
        b.BlockLabel({0.5, 0.5}, "Steel").VertexLabel({0, 0}, "Pin");
        b.EdgeLabel("Pull", Examples::OnLineX(1));
        b.Data(CDataDoc::kEdgeList, "Pull", Traction(1e6f, 0));
    };
    const Case cases[] = {
        {"held at one point only",
         [&](ProblemBuilder& b) {
             square(b);
             b.Data(CDataDoc::kAreaList, "Steel", Steel());
             b.Data(CDataDoc::kVertexList, "Pin", HeldVertex(true, true));
         },
         {},
         "can turn about (0, 0)"},
        {"held along y on one line: slides along x",
         [&](ProblemBuilder& b) {
             square(b);
             b.EdgeLabel("Floor", Examples::OnLineY(0));
             b.Data(CDataDoc::kAreaList, "Steel", Steel());
             b.Data(CDataDoc::kVertexList, "Pin", HeldVertex(false, true));
             b.Data(CDataDoc::kEdgeList, "Floor", HeldEdge(false, true));
         },
         {},
         "move along the direction (1, 0)"},
        {"vertex label missing",
         [&](ProblemBuilder& b) {
             square(b);
             b.Data(CDataDoc::kAreaList, "Steel", Steel());
         },
         {},
         LoadResString(3013) + "Pin"},
        {"no elastic block",
         [&](ProblemBuilder& b) {
             square(b);
             b.Data(CDataDoc::kAreaList, "Steel", StressAreaBody{});
             b.Data(CDataDoc::kVertexList, "Pin", HeldVertex(true, true));
         },
         {},
         LoadResString(3019)},
        {"links",
         [&](ProblemBuilder& b) {
             square(b);
             b.Data(CDataDoc::kAreaList, "Steel", Steel());
             b.Data(CDataDoc::kVertexList, "Pin", HeldVertex(true, true));
         },
         // A link of no known tag: named as the link it is, not as a stage
         // this build lacks.
         [](CProblemDoc& p) {
             p.m_nLinks = 1;
             p.m_Links[0].m_szFile.Assign("/nowhere/heat.pbm");
             p.m_Links[0].m_nSourceKind = 2;
         },
         "The link to heat.pbm cannot be used: a problem of the kind \"Heat transfer\""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        ProblemBuilder b(m_dir.Path(), kStress);
        c.build(b);
        b.Mesh();
        const std::string path = b.Write("refused" + std::to_string(index++));
        OpenedProblem problem(path);
        if (c.before) c.before(*problem);
        EXPECT_EQ(Solve(*problem), -1);
        EXPECT_TRUE(problem->m_SolveResult.Failed());
        const std::string text = problem->m_SolveResult.GetText();
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(m_boxes[0].find(c.message), std::string::npos) << m_boxes[0];
        EXPECT_FALSE(std::filesystem::exists(Results(path)));
    }
}

// Refused by their model: a labelled block left without mesh (3018, with
// the label's name), an axisymmetric model reaching below the axis (3017).
TEST_F(StressRun, ModelsThatCannotBeSolved) {
    {
        SCOPED_TRACE("block without mesh");
        ProblemBuilder b(m_dir.Path(), kStress);
        b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Polygon({{2, 0}, {3, 0}, {3, 1}, {2, 1}});
        b.Spacing(0.25).BlockLabel({0.5, 0.5}, "Meshed").VertexLabel({0, 0}, "Pin");
        b.Data(CDataDoc::kAreaList, "Meshed", Steel());
        b.Data(CDataDoc::kAreaList, "Bare", Steel());
        b.Data(CDataDoc::kVertexList, "Pin", HeldVertex(true, true));
        b.Mesh();
        b.BlockLabel({2.5, 0.5}, "Bare");
        const std::string path = b.Write("bare");
        OpenedProblem problem(path);
        m_boxes.clear();
        EXPECT_EQ(Solve(*problem), -1);
        EXPECT_EQ(problem->m_SolveResult.GetText(), FormatResString(3018, {"Bare"}));
        EXPECT_EQ(m_boxes.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(Results(path)));
    }
    {
        SCOPED_TRACE("below the axis");
        ProblemBuilder b(m_dir.Path(), kStress, 1);
        b.Polygon({{0, -0.001}, {1, -0.001}, {1, 1}, {0, 1}}).Spacing(0.25);
        b.BlockLabel({0.5, 0.5}, "Steel").VertexLabel({0, 1}, "Pin");
        b.Data(CDataDoc::kAreaList, "Steel", Steel());
        b.Data(CDataDoc::kVertexList, "Pin", HeldVertex(true, true));
        b.Mesh();
        const std::string path = b.Write("below");
        OpenedProblem problem(path);
        m_boxes.clear();
        EXPECT_EQ(Solve(*problem), -1);
        EXPECT_EQ(problem->m_SolveResult.GetMessageId(), 3017u);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0], LoadResString(3017));
        EXPECT_FALSE(std::filesystem::exists(Results(path)));
    }
}

// Damaged model files fail the solve with the file's or archive's message
// and leave no results: cut short, a mesh link naming no mesh tip, missing.
TEST_F(StressRun, DamagedModelFilesAreRefused) {
    struct Case {
        const char* name;
        std::function<void(const std::string& model)> damage;
        const char* message;  // a part of the recorded text
    };
    const Case cases[] = {
        {"cut short in the mesh section",
         [](const std::string& model) {
             std::uint64_t meshStart = 0;
             {
                 CFile file(model, CFile::modeRead);
                 ModelSpace::ModelTopology topology;
                 topology.Read(file, model);
                 meshStart = topology.MeshStart();
             }
             std::filesystem::resize_file(model, meshStart + 10);
         },
         ""},
        {"mesh link out of range",
         [](const std::string& model) {
             CFile file(model, CFile::modeRead);
             ModelSpace::ModelTopology topology;
             topology.Read(file, model);
             std::uint64_t at = topology.MeshStart();
             for (const auto& e : topology.Edges()) at += 8u * e.InnerCount();
             file.Close();
             CFile out(model, CFile::modeReadWrite);
             out.Seek(static_cast<std::int64_t>(at), CFile::begin);
             const std::uint8_t link[2] = {0xFF, 0x7F};
             out.Write(link, 2);
         },
         "mesh edge 0 names mesh tip 32767"},
        {"missing", [](const std::string& model) { std::filesystem::remove(model); }, ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProblemBuilder b(m_dir.Path(), kStress);
        const std::string path = UniaxialPlate(b, "damaged" + std::to_string(index++));
        OpenedProblem problem(path);
        c.damage(problem->m_szFile[kSlotModel].str());
        m_boxes.clear();
        EXPECT_EQ(Solve(*problem), -1);
        EXPECT_TRUE(problem->m_SolveResult.Failed());
        EXPECT_EQ(m_boxes.size(), 1u);
        EXPECT_NE(problem->m_SolveResult.GetText().find(c.message), std::string::npos)
            << problem->m_SolveResult.GetText();
        EXPECT_FALSE(std::filesystem::exists(Results(path)));
    }
}

TEST_F(StressRun, StopsAndClosesEndSilently) {
    ProblemBuilder b(m_dir.Path(), kStress);
    const std::string path = UniaxialPlate(b, "stop");
    struct Case {
        const char* name;
        std::function<void(CProblemDoc&, SolveDialog&)> before;
        int answer;
        int expected;
        std::size_t boxes;
        unsigned message;
    };
    const Case cases[] = {
        {"stop button, answered No", [](CProblemDoc&, SolveDialog& d) { d.OnCancel(); }, kIdNo, 0,
         1, 0},
        {"stop button, answered Yes", [](CProblemDoc&, SolveDialog& d) { d.OnCancel(); }, kIdYes,
         -1, 1, ProblemSpace::kIdsSolveStopped},
        {"automation stop", [](CProblemDoc&, SolveDialog& d) { d.RequestStop(); }, kIdYes, -1, 0,
         ProblemSpace::kIdsSolveStopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_answer = c.answer;
        std::filesystem::remove(Results(path));
        OpenedProblem problem(path);
        SolveDialog dialog;
        c.before(*problem, dialog);
        EXPECT_EQ(Solve(*problem, &dialog), c.expected);
        EXPECT_EQ(m_boxes.size(), c.boxes);
        EXPECT_EQ(std::filesystem::exists(Results(path)), c.expected == 0);
        if (c.expected != 0) {
            EXPECT_EQ(problem->m_SolveResult.GetMessageId(), c.message);
        }
    }

    OpenedProblem problem(path);
    problem->m_bSolving = false;  // cleared by a close during the solve
    m_boxes.clear();
    EXPECT_EQ(SolverSpaceStress::SolveStressProblem(*problem, nullptr), -1);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(problem->m_SolveResult.GetMessageId(), ProblemSpace::kIdsSolveClosed);
    EXPECT_FALSE(std::filesystem::exists(Results(path)));
}

TEST(StressTolerance, PrecisionLevels) {
    EXPECT_EQ(SolverSpaceStress::StressTolerance(0), 1e-10);
    EXPECT_EQ(SolverSpaceStress::StressTolerance(1), 1e-17);
    EXPECT_EQ(SolverSpaceStress::StressTolerance(2), 1e-30);
    EXPECT_EQ(SolverSpaceStress::StressTolerance(7), 1e-30);
    EXPECT_EQ(SolverSpaceStress::StressTolerance(-1), 1e-10);
}

}  // namespace
