// The import stages of linked problems on real problems: a current-flow
// problem heats a heat problem (import file and the solved temperature
// against the analytic answers), temperature fields and static fields load
// a stress problem (import file against closed forms), and the failures
// leave no import file behind.

#include "solver/import/import_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/file_header.h"
#include "data/labels_ac.h"
#include "data/labels_magnetic.h"
#include "data/labels_stress.h"
#include "examples/example_set.h"
#include "examples/problem_builder.h"
#include "model/model_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/stage_table.h"
#include "solver/ac/ac_install.h"
#include "solver/install.h"
#include "solver/post_solve_stage.h"
#include "tests/problem/problem_fixture.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OnLineX;
using Examples::OnLineY;
using Examples::Point;
using Examples::ProblemBuilder;

using problem_test::kEps0;
using problem_test::kMu0;
namespace ImportLoads = SolverSpace::ImportLoads;

// The stages and solvers of the scalar chain, installed for one test.
class ImportStageTest : public ::testing::Test {
  protected:
    ImportStageTest() : m_table(ProblemSpace::GetStageTable()) {
        SolverSpace::InstallSolvers();
        SolverSpace::InstallPostSolveStage();
        SolverSpace::InstallImportStages();
        SolverSpaceEddy::InstallHarmonicSolver();
    }

    std::string File(const std::string& name) const { return dir.File(name); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(File(name)); }

    test_support::TempDir dir;
    ProblemSpace::ScopedStageTable m_table;
    ProblemSpace::ScopedUnattended m_quiet{true};
};

// Points the problem file at another model file (the source's), so that the
// two problems share one model and one mesh.
void UseModel(const std::string& problemPath, const std::string& modelPath) {
    Examples::OpenedProblem p(problemPath);
    p->m_szFile[kSlotModel].Assign(modelPath);
    ASSERT_TRUE(p->OnSaveDocument(problemPath));
}

void SetLink(CProblemDoc& problem, int index, std::int32_t tag, const std::string& source,
             std::int32_t sourceKind, float time = -1.0f) {
    ProblemLink& link = problem.m_Links[index];
    link.m_nTag = tag;
    link.m_szFile.Assign(source);
    link.m_nSourceKind = sourceKind;
    link.m_fTime = time;
    problem.m_nLinks = std::max(problem.m_nLinks, index + 1);
}

// The whole chain of the problem's kind, as the solver procedure runs it
// (the solving flag set: a problem without it counts as closed).
int SolveChain(CProblemDoc& problem) {
    SolveDialog dialog;
    problem.m_bSolving = true;
    const int result = ProblemSpace::RunSolveChain(problem, dialog);
    problem.m_bSolving = false;
    return result;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

float F32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= std::uint32_t(b[at + i]) << (8 * i);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// The nodes of a model in the mesh order of results and import files
// (every area of the models here is solved and included): their positions.
std::vector<Point> MeshNodes(const std::string& modelPath) {
    CFile file(modelPath, CFile::modeRead);
    ModelSpace::ModelTopology topology;
    topology.Read(file, modelPath);
    std::vector<Point> nodes;
    for (const auto& v : topology.Vertices()) nodes.push_back({v.x, v.y});
    for (const auto& e : topology.Edges()) {
        for (int i = 0; i < e.InnerCount(); ++i) {
            std::uint8_t b[8];
            ReadFileExact(file, b, 8);
            std::vector<std::uint8_t> v(b, b + 8);
            nodes.push_back({F32At(v, 0), F32At(v, 4)});
        }
    }
    for (const auto& a : topology.Areas()) {
        file.Seek(4 * std::int64_t{a.meshEdgeCount}, CFile::current);
        for (int j = 0; j < a.interiorCount; ++j) {
            std::uint8_t b[10];
            ReadFileExact(file, b, 10);
            std::vector<std::uint8_t> v(b, b + 10);
            nodes.push_back({F32At(v, 0), F32At(v, 4)});
        }
    }
    return nodes;
}

// ---------------------------------------------------------------------------
// Joule heating.

// A slab of length L along x and height H, at distance `y0` from the axis
// (axisymmetric: radii y0 .. y0 + H), with the current driven along x.
void DrawSlab(ProblemBuilder& b, double L, double y0, double H) {
    b.Polygon({{0, y0}, {L, y0}, {L, y0 + H}, {0, y0 + H}}).Spacing(H / 5);
    b.BlockLabel({L / 2, y0 + H / 2}, "Slab");
    b.EdgeLabel("Left", OnLineX(0)).EdgeLabel("Right", OnLineX(L));
}

struct HeatCase {
    const char* name;
    int coordinateClass;
    double y0;
};

TEST_F(ImportStageTest, JouleHeatOfACurrentFlowTotalsSigmaESquaredOverTheSlab) {
    const HeatCase rows[] = {{"plane", 0, 0.0}, {"axisymmetric", 1, 0.5}};
    const double L = 2.0, H = 1.0, rho = 0.25, V = 3.0;
    for (const HeatCase& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string tag = row.coordinateClass == 0 ? "p" : "a";
        ProblemBuilder flow(dir.Path().string(), 5, row.coordinateClass);
        DrawSlab(flow, L, row.y0, H);
        flow.Data(CDataDoc::kAreaList, "Slab", Examples::Resistivity(rho));
        flow.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedEdge(0));
        flow.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedEdge(V));
        flow.Mesh();
        const std::string flowPath = flow.Write("flow" + tag);
        ProblemBuilder heat(dir.Path().string(), 2, row.coordinateClass);
        DrawSlab(heat, L, row.y0, H);
        heat.Data(CDataDoc::kAreaList, "Slab", Examples::Conductivity(1.0f));
        heat.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
        heat.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(0));
        heat.Mesh();
        const std::string heatPath = heat.Write("heat" + tag);
        UseModel(heatPath, File("flow" + tag + ".mod"));
        {
            Examples::OpenedProblem source(flowPath);
            ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
        }
        Examples::OpenedProblem problem(heatPath);
        SetLink(*problem, 0, kLinkTagHeat, flowPath, 5);
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
            << problem->m_SolveResult.GetText();

        const std::vector<Point> nodes = MeshNodes(File("flow" + tag + ".mod"));
        const std::vector<std::uint8_t> file = ReadBytes(File("heat" + tag + ".res"));
        ASSERT_EQ(file.size(), 44 + 4 * nodes.size());
        EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "KR 310");
        double total = 0.0;
        for (std::size_t i = 0; i < nodes.size(); ++i) total += F32At(file, 44 + 4 * i);
        const double q = (V / L) * (V / L) / rho;
        const double expected = row.coordinateClass == 0
                                    ? q * L * H
                                    : q * L * ((row.y0 + H) * (row.y0 + H) - row.y0 * row.y0) / 2;
        EXPECT_NEAR(total, expected, 1e-4 * expected);
    }
}

TEST_F(ImportStageTest, DamagedFieldsInsideOneMaterialAreRefused) {
    // A current-flow slab of four blocks of one label meeting at its centre:
    // every vertex, edge and interior node there is fitted from the values
    // around it and nothing corrects the fit. A field that is not that fit
    // (one damaged float gave a heat source of 1e15 K) is refused, as is a
    // value that the fields around it deny.
    const double L = 2.0, H = 1.0, rho = 0.25, V = 3.0;
    ProblemBuilder flow(dir.Path().string(), 5);
    for (const auto& [x0, y0] :
         std::vector<std::pair<double, double>>{{0, 0}, {L / 2, 0}, {0, H / 2}, {L / 2, H / 2}}) {
        flow.Polygon({{x0, y0}, {x0 + L / 2, y0}, {x0 + L / 2, y0 + H / 2}, {x0, y0 + H / 2}})
            .Spacing(H / 8);
        flow.BlockLabel({x0 + L / 4, y0 + H / 4}, "Slab");
    }
    flow.EdgeLabel("Left", OnLineX(0)).EdgeLabel("Right", OnLineX(L));
    flow.Data(CDataDoc::kAreaList, "Slab", Examples::Resistivity(rho));
    flow.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedEdge(0));
    flow.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedEdge(V));
    flow.Mesh();
    const std::string flowPath = flow.Write("quads");
    ProblemBuilder heat(dir.Path().string(), 2);
    DrawSlab(heat, L, 0.0, H);
    heat.Data(CDataDoc::kAreaList, "Slab", Examples::Conductivity(1.0f));
    heat.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
    heat.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(0));
    heat.Mesh();
    const std::string heatPath = heat.Write("quadsheat");
    UseModel(heatPath, File("quads.mod"));
    {
        Examples::OpenedProblem source(flowPath);
        ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
    }
    const std::string results = ResultsPathOf(flowPath).str();
    const std::vector<std::uint8_t> solved = ReadBytes(results);

    // The nodes by kind; every record holds a value and one field (three
    // floats): no edge inside the slab is two-sided, no vertex has two
    // sectors.
    std::size_t vertexCount = 0, edgeNodeCount = 0;
    {
        CFile model(File("quads.mod"), CFile::modeRead);
        ModelSpace::ModelTopology topology;
        topology.Read(model, File("quads.mod"));
        vertexCount = topology.Vertices().size();
        for (const auto& e : topology.Edges()) edgeNodeCount += e.InnerCount();
    }
    const std::vector<Point> nodes = MeshNodes(File("quads.mod"));
    ASSERT_EQ(solved.size(), 44 + 12 * nodes.size());
    const auto find = [&](std::size_t from, std::size_t to, auto&& wanted) {
        for (std::size_t i = from; i < to; ++i)
            if (wanted(nodes[i])) return i;
        ADD_FAILURE() << "no such node";
        return from;
    };
    const std::size_t centre = find(0, vertexCount, [&](Point p) {
        return std::fabs(p.x - L / 2) < 1e-6 && std::fabs(p.y - H / 2) < 1e-6;
    });
    const std::size_t onInnerEdge = find(vertexCount, vertexCount + edgeNodeCount, [&](Point p) {
        return std::fabs(p.x - L / 2) < 1e-6 && p.y > 0.1 && p.y < H / 2 - 0.1;
    });
    const std::size_t inside = find(vertexCount + edgeNodeCount, nodes.size(), [&](Point p) {
        return p.x > 0.2 && p.x < L / 2 - 0.2 && p.y > 0.1 && p.y < H / 2 - 0.1;
    });

    struct Row {
        const char* name;
        std::size_t node;
        int component;  // 0 the value, 1 and 2 the field
        float value;
        bool refused;
    };
    const float potential = F32At(solved, 44 + 12 * inside);
    const Row rows[] = {
        {"undamaged", inside, 1, F32At(solved, 44 + 12 * inside + 4), false},
        {"field across the slab at the centre vertex", centre, 2, -1.4332303e15f, true},
        {"field on the edge between two blocks", onInnerEdge, 1, 1.07374182e11f, true},
        {"field inside a block", inside, 1, 1.07374182e11f, true},
        {"field inside a block a tenth off", inside, 1, 1.1f * F32At(solved, 44 + 12 * inside + 4),
         true},
        {"potential inside a block", inside, 0, potential + 0.05f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> bytes = solved;
        std::uint32_t bits;
        std::memcpy(&bits, &row.value, 4);
        const std::size_t at = 44 + 12 * row.node + 4 * static_cast<std::size_t>(row.component);
        for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(bits >> (8 * k));
        std::ofstream(results, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        Examples::OpenedProblem problem(heatPath);
        SetLink(*problem, 0, kLinkTagHeat, flowPath, 5);
        SolveDialog dialog;
        const int ran = SolverSpace::RunScalarImportStage(*problem, &dialog);
        const std::string text = problem->m_SolveResult.GetText();
        if (row.refused) {
            EXPECT_EQ(ran, -1);
            // A damaged field is named at its node; a damaged value shows
            // in the fields of its neighbours.
            if (row.component != 0)
                EXPECT_NE(text.find("node " + std::to_string(row.node)), std::string::npos) << text;
            EXPECT_NE(text.find("not the fit"), std::string::npos) << text;
        } else {
            EXPECT_EQ(ran, 0) << text;
        }
    }
}

TEST_F(ImportStageTest, LinkedHeatProblemSolvesToTheUniformlyHeatedSlab) {
    const double L = 2.0, H = 0.5, rho = 0.5, V = 4.0, k = 3.0;
    ProblemBuilder flow(dir.Path().string(), 5);
    DrawSlab(flow, L, 0.0, H);
    flow.Data(CDataDoc::kAreaList, "Slab", Examples::Resistivity(rho));
    flow.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedEdge(0));
    flow.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedEdge(V));
    flow.Mesh();
    const std::string flowPath = flow.Write("flow");
    ProblemBuilder heat(dir.Path().string(), 2);
    DrawSlab(heat, L, 0.0, H);
    heat.Data(CDataDoc::kAreaList, "Slab", Examples::Conductivity(static_cast<float>(k)));
    heat.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
    heat.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(0));
    heat.Mesh();
    const std::string heatPath = heat.Write("heat");
    UseModel(heatPath, File("flow.mod"));
    {
        Examples::OpenedProblem source(flowPath);
        ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
    }
    {
        // The link as the properties sheet adds it.
        Examples::OpenedProblem problem(heatPath);
        std::string text;
        ASSERT_EQ(problem->AddLink(3, flowPath, &text, 0.0f), 0) << text;
        ASSERT_TRUE(problem->OnSaveDocument(heatPath));
    }
    Examples::OpenedProblem problem(heatPath);
    ASSERT_EQ(problem->m_nLinks, 1);
    // The solver procedure of a batch solve: its checks (the link's results
    // current) and the whole chain on the calling thread.
    ProblemSpace::RunSolver(*problem);
    ASSERT_FALSE(problem->m_SolveResult.Failed()) << problem->m_SolveResult.GetText();
    // The solver took the import file and removed it; the final results
    // remain: T(x) = q x (L - x) / (2 k) at every vertex node (12 bytes each:
    // the value and one field vector).
    EXPECT_FALSE(Exists("0001.res"));
    const std::vector<std::uint8_t> file = ReadBytes(File("heat.res"));
    CFile model(File("flow.mod"), CFile::modeRead);
    ModelSpace::ModelTopology topology;
    topology.Read(model, File("flow.mod"));
    const double q = (V / L) * (V / L) / rho;
    const double peak = q * L * L / (8 * k);
    ASSERT_GE(file.size(), 44 + 12 * topology.Vertices().size());
    int checked = 0;
    for (std::size_t v = 0; v < topology.Vertices().size(); ++v) {
        const double x = topology.Vertices()[v].x;
        const double t = F32At(file, 44 + 12 * v);
        EXPECT_NEAR(t, q * x * (L - x) / (2 * k), 0.01 * peak) << "x = " << x;
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

TEST_F(ImportStageTest, HeatOfAnACConductionIsTheTimeAverage) {
    // J = 1e6 A/m^2 in copper (5.8e7 S/m): |J|^2 / (2 sigma) = 8620.7 W/m^3.
    const double L = 1.0, H = 0.5, sigma = 5.8e7, J = 1e6;
    ProblemBuilder flow(dir.Path().string(), 8);
    DrawSlab(flow, L, 0.0, H);
    flow.Data(CDataDoc::kAreaList, "Slab",
              Examples::AcConduction(8.854e-12f, static_cast<float>(sigma)));
    flow.Data(CDataDoc::kEdgeList, "Left", Examples::AcPrescribed(0));
    flow.Data(CDataDoc::kEdgeList, "Right",
              Examples::AcPrescribed(static_cast<float>(J / sigma * L), 30.0f));
    flow.Mesh();
    const std::string flowPath = flow.Write("ac");
    ProblemBuilder heat(dir.Path().string(), 2);
    DrawSlab(heat, L, 0.0, H);
    heat.Data(CDataDoc::kAreaList, "Slab", Examples::Conductivity(400.0f));
    heat.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
    heat.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(0));
    heat.Mesh();
    const std::string heatPath = heat.Write("heat");
    UseModel(heatPath, File("ac.mod"));
    {
        Examples::OpenedProblem source(flowPath);
        ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
    }
    Examples::OpenedProblem problem(heatPath);
    SetLink(*problem, 0, kLinkTagHeat, flowPath, 8);
    SolveDialog dialog;
    ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
        << problem->m_SolveResult.GetText();
    const std::vector<Point> nodes = MeshNodes(File("ac.mod"));
    const std::vector<std::uint8_t> file = ReadBytes(File("heat.res"));
    ASSERT_EQ(file.size(), 44 + 4 * nodes.size());
    double total = 0.0;
    for (std::size_t i = 0; i < nodes.size(); ++i) total += F32At(file, 44 + 4 * i);
    EXPECT_NEAR(J * J / (2 * sigma), 8620.7, 0.05);
    EXPECT_NEAR(total, 8620.7 * L * H, 1e-3 * 8620.7 * L * H);
}

TEST_F(ImportStageTest, TransientHeatTakesItsInitialTemperatureAndItsHeat) {
    // A heat problem solved with T = 10 at x = 0 and 30 at x = 2 (linear in
    // x) and a current-flow problem on the same model; a transient heat
    // problem takes the temperature as its initial value, with or without
    // the heat, one float per node each.
    const double L = 2.0, H = 1.0;
    ProblemBuilder flow(dir.Path().string(), 5);
    DrawSlab(flow, L, 0.0, H);
    flow.Data(CDataDoc::kAreaList, "Slab", Examples::Resistivity(1.0f));
    flow.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedEdge(0));
    flow.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedEdge(2.0f));
    flow.Mesh();
    const std::string flowPath = flow.Write("flow");
    const std::string model = File("flow.mod");
    const auto heatProblem = [&](int kind, const std::string& name) {
        ProblemBuilder b(dir.Path().string(), kind);
        DrawSlab(b, L, 0.0, H);
        b.Data(CDataDoc::kAreaList, "Slab",
               kind == 3 ? Examples::HeatCapacity(1.0f, 1.0f, 1.0f) : Examples::Conductivity(1.0f));
        b.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(10));
        b.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(30));
        b.Mesh();
        const std::string path = b.Write(name);
        UseModel(path, model);
        return path;
    };
    const std::string steadyPath = heatProblem(2, "steady");
    const std::string transientPath = heatProblem(3, "transient");
    for (const std::string& path : {flowPath, steadyPath}) {
        Examples::OpenedProblem source(path);
        ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
    }
    const std::vector<Point> nodes = MeshNodes(model);
    struct Row {
        const char* name;
        bool heat;
    };
    for (const Row row : {Row{"initial temperature alone", false}, Row{"with the heat", true}}) {
        SCOPED_TRACE(row.name);
        Examples::OpenedProblem problem(transientPath);
        SetLink(*problem, 0, kLinkTagTemperature, steadyPath, 2);
        if (row.heat) SetLink(*problem, 1, kLinkTagHeat, flowPath, 5);
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
            << problem->m_SolveResult.GetText();
        const std::vector<std::uint8_t> file = ReadBytes(File("transient.res"));
        const std::size_t per = row.heat ? 8 : 4;
        ASSERT_EQ(file.size(), 44 + per * nodes.size());
        double heat = 0.0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const std::size_t at = 44 + per * i + (row.heat ? 4 : 0);
            EXPECT_NEAR(F32At(file, at), 10 + 10 * nodes[i].x, 1e-3) << "node " << i;
            if (row.heat) heat += F32At(file, 44 + per * i);
        }
        // Heat first: sigma E^2 L H with E = 1 V/m, sigma = 1 S/m.
        if (row.heat) {
            EXPECT_NEAR(heat, L * H, 1e-4);
        }
    }
}

// ---------------------------------------------------------------------------
// Thermal loads from a hand-made temperature source.

// A stress plate [0, L] x [0, H] and a heat problem on the same model; the
// heat problem's results file is written by the test: every node of every
// layer holds a uniform temperature (value, then a zero field vector).
struct PlateSet {
    std::string stressPath;
    std::string heatPath;
    std::string modelPath;
    std::vector<Point> nodes;
};

PlateSet MakePlate(const std::filesystem::path& folder, int heatKind, std::int32_t flags) {
    const double L = 1.0, H = 1.0;
    PlateSet set;
    ProblemBuilder stress(folder.string(), 4);
    stress.Polygon({{0, 0}, {L, 0}, {L, H}, {0, H}}).Spacing(0.25);
    stress.BlockLabel({L / 2, H / 2}, "Plate");
    StressAreaBody body;
    body.elasticity =
        ElasticityData{200e9f, 200e9f, 200e9f, 0.3f, 0.3f, 0.3f, static_cast<float>(200e9 / 2.6)};
    body.thermalStrain.Expansion() = {12e-6f, 12e-6f, 12e-6f};
    stress.Data(CDataDoc::kAreaList, "Plate", body);
    stress.Flags(flags);
    stress.Mesh();
    set.stressPath = stress.Write("plate");
    set.modelPath = stress.File("plate.mod");
    ProblemBuilder heat(folder.string(), heatKind);
    heat.Polygon({{0, 0}, {L, 0}, {L, H}, {0, H}}).Spacing(0.25);
    heat.BlockLabel({L / 2, H / 2}, "Plate");
    heat.Data(CDataDoc::kAreaList, "Plate", Examples::Conductivity(1.0f));
    heat.Mesh();
    set.heatPath = heat.Write("heat");
    UseModel(set.heatPath, set.modelPath);
    set.nodes = MeshNodes(set.modelPath);
    return set;
}

// Writes the heat problem's results: `times` (empty: one layer without a
// time list), a uniform temperature per layer, and `extraNodes` more node
// records than the mesh has.
// `created` is the header's creation time of a file of one layer: 0 (1970)
// makes its results older than any model.
void WriteTemperatures(const std::string& path, std::size_t nodes, const std::vector<float>& times,
                       const std::vector<float>& temperatures, int extraNodes = 0,
                       std::int32_t created = 0) {
    const std::size_t count = nodes + static_cast<std::size_t>(extraNodes);
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    const auto record = static_cast<std::int32_t>(12 * count);
    if (times.empty()) {
        ResultsHeader header;
        header.layerCount = 1;
        header.creationTime = created;
        WriteResultsHeader(file, header);
    } else {
        FinalResultsLayout::WriteHead(file, times, record);
    }
    for (float t : temperatures) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < count; ++i) {
            const float v[3] = {t, 0.0f, 0.0f};
            for (float f : v) {
                std::uint32_t bits;
                std::memcpy(&bits, &f, 4);
                for (int k = 0; k < 4; ++k)
                    bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
            }
        }
        file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
}

// The loads of a stress import file: per node (x, y).
struct Loads {
    double rightX = 0.0;  // sum of x loads on the edge x = 1
    double sumX = 0.0;
    double sumY = 0.0;
    double interiorMax = 0.0;  // largest load magnitude off the boundary
};
Loads ReadLoads(const std::string& path, const std::vector<Point>& nodes) {
    const std::vector<std::uint8_t> file = ReadBytes(path);
    Loads out;
    EXPECT_EQ(file.size(), 44 + 8 * nodes.size());
    if (file.size() != 44 + 8 * nodes.size()) return out;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const double fx = F32At(file, 44 + 8 * i), fy = F32At(file, 48 + 8 * i);
        const Point p = nodes[i];
        out.sumX += fx;
        out.sumY += fy;
        if (std::fabs(p.x - 1.0) < 1e-6) out.rightX += fx;
        const bool boundary = std::fabs(p.x) < 1e-6 || std::fabs(p.y) < 1e-6 ||
                              std::fabs(p.x - 1.0) < 1e-6 || std::fabs(p.y - 1.0) < 1e-6;
        if (!boundary) out.interiorMax = std::max(out.interiorMax, std::hypot(fx, fy));
    }
    return out;
}

TEST_F(ImportStageTest, UniformTemperatureRiseLoadsOnlyTheEdgesOfThePlate) {
    struct Row {
        const char* name;
        std::int32_t flags;
        double sigma;  // thermal stress of 100 K
    };
    const Row rows[] = {{"plane stress", 0, 3.4286e8},
                        {"plane strain", kProblemPlaneStrain, 6.0e8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir folder;
        const PlateSet set = MakePlate(folder.Path(), 2, row.flags);
        WriteTemperatures(ResultsPathOf(set.heatPath).str(), set.nodes.size(), {}, {100.0f});
        Examples::OpenedProblem problem(set.stressPath);
        SetLink(*problem, 0, kLinkTagTemperature, set.heatPath, 2);
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), 0)
            << problem->m_SolveResult.GetText();
        const Loads loads = ReadLoads(ResultsPathOf(set.stressPath).str(), set.nodes);
        // The right edge carries sigma* dT times its length (1 m).
        EXPECT_NEAR(loads.rightX, row.sigma, 1e-4 * row.sigma);
        EXPECT_NEAR(loads.sumX, 0.0, 1e-5 * row.sigma);
        EXPECT_NEAR(loads.sumY, 0.0, 1e-5 * row.sigma);
        EXPECT_LT(loads.interiorMax, 1e-5 * row.sigma);
    }
}

TEST_F(ImportStageTest, TransientSourceGivesTheLayerNearestToTheLinkTime) {
    // Layers at 0, 0.25, 0.5, 0.75 with temperatures 10, 20, 30, 40 above
    // the reference 0: the right edge's load tells which was taken.
    struct Row {
        const char* name;
        float time;
        double temperature;
    };
    const Row rows[] = {{"0.4 takes 0.5", 0.4f, 30.0},
                        {"0.375 takes the first of the two nearest, 0.25", 0.375f, 20.0},
                        {"after the end takes the last", 2.0f, 40.0},
                        {"0 takes the first", 0.0f, 10.0}};
    test_support::TempDir folder;
    const PlateSet set = MakePlate(folder.Path(), 3, 0);
    WriteTemperatures(ResultsPathOf(set.heatPath).str(), set.nodes.size(),
                      {0.0f, 0.25f, 0.5f, 0.75f}, {10.0f, 20.0f, 30.0f, 40.0f});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Examples::OpenedProblem problem(set.stressPath);
        SetLink(*problem, 0, kLinkTagTemperature, set.heatPath, 3, row.time);
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), 0)
            << problem->m_SolveResult.GetText();
        const Loads loads = ReadLoads(ResultsPathOf(set.stressPath).str(), set.nodes);
        const double perDegree = 3.4286e8 / 100;
        EXPECT_NEAR(loads.rightX / perDegree, row.temperature, 1e-3 * row.temperature);
    }
}

TEST_F(ImportStageTest, SingleLayerTransientSourceHasNoTimeList) {
    test_support::TempDir folder;
    const PlateSet set = MakePlate(folder.Path(), 3, 0);
    WriteTemperatures(ResultsPathOf(set.heatPath).str(), set.nodes.size(), {}, {50.0f});
    Examples::OpenedProblem problem(set.stressPath);
    SetLink(*problem, 0, kLinkTagTemperature, set.heatPath, 3, 0.3f);
    SolveDialog dialog;
    ASSERT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), 0)
        << problem->m_SolveResult.GetText();
    const Loads loads = ReadLoads(ResultsPathOf(set.stressPath).str(), set.nodes);
    EXPECT_NEAR(loads.rightX, 3.4286e8 / 2, 1e-4 * 3.4286e8);
}

// ---------------------------------------------------------------------------
// Failures: each leaves no import file and says why.

// Overwrites float `index` of the node records of a single-layer results
// file (three floats per node: value, field x, field y).
void PatchResultsFloat(const std::string& path, std::size_t index, float value) {
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    const std::size_t at = 44 + 4 * index;
    ASSERT_LE(at + 4, bytes.size());
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int k = 0; k < 4; ++k)
        bytes[at + static_cast<std::size_t>(k)] = std::uint8_t(bits >> (8 * k));
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

TEST_F(ImportStageTest, FailuresLeaveNoImportFile) {
    struct Row {
        const char* name;
        std::function<void(const PlateSet&, CProblemDoc&, SolveDialog&)> arrange;
        unsigned message;              // expected at the start of the recorded text; 0: any
        const char* detail = nullptr;  // part of the recorded text
    };
    const auto results = [](const PlateSet& set) { return ResultsPathOf(set.heatPath).str(); };
    // The plate's last node lies inside it; its neighbours are nodes of the
    // plate, several of them inside as well.
    const auto lastNode = [](const PlateSet& set) { return set.nodes.size() - 1; };
    const Row rows[] = {
        // Values that no solve writes.
        {"a temperature that is not a number",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {20.0f});
             PatchResultsFloat(results(set), 3 * lastNode(set), std::nanf(""));
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
         },
         0, "not finite"},
        {"an infinite field",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {20.0f});
             PatchResultsFloat(results(set), 3 * lastNode(set) + 2, INFINITY);
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
         },
         0, "not finite"},
        {"a field inside the plate that its temperatures do not give",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {20.0f});
             PatchResultsFloat(results(set), 3 * lastNode(set) + 1, 1.07e11f);
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
         },
         0, "not the fit"},
        {"a temperature inside the plate that its neighbours' fields deny",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {20.0f});
             PatchResultsFloat(results(set), 3 * lastNode(set), 20.5f);
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
         },
         0, "not the fit"},
        {"source on another mesh (one node more)",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {1.0f}, 1);
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
         },
         SolverSpace::ImportMessage::kOtherMesh},
        {"source on another mesh (one node less)",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {1.0f}, -1);
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
         },
         SolverSpace::ImportMessage::kOtherMesh},
        // Results written after the model was saved were solved on its mesh:
        // another size is damage.
        {"current results cut off (one node less)",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {1.0f}, -1, ResultsTimeNow());
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
         },
         SolverSpace::ImportMessage::kResultsDamaged},
        {"current results cut inside a value",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {1.0f}, 0, ResultsTimeNow());
             std::filesystem::resize_file(results(set),
                                          std::filesystem::file_size(results(set)) - 3);
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
         },
         SolverSpace::ImportMessage::kResultsDamaged},
        {"current results with bytes to spare",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {1.0f}, 1, ResultsTimeNow());
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
         },
         SolverSpace::ImportMessage::kResultsDamaged},
        {"source without results",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
         },
         0},
        {"source problem file missing",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             SetLink(p, 0, kLinkTagTemperature, set.heatPath + ".gone", 2);
         },
         SolverSpace::ImportMessage::kSourceUnopened},
        {"a current-flow problem gives no forces",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {1.0f});
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
             SetLink(p, 1, kLinkTagForces, set.heatPath, 5);
         },
         kMsgLinkUnusable},
        {"an initial magnetic state does not load a stress problem",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             SetLink(p, 0, kLinkTagMagneticState, set.heatPath, 1);
         },
         kMsgLinkUnusable},
        {"stopped by automation",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog& dialog) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {1.0f});
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
             dialog.RequestStop();
         },
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir folder;
        const PlateSet set = MakePlate(folder.Path(), 2, 0);
        Examples::OpenedProblem problem(set.stressPath);
        SolveDialog dialog;
        row.arrange(set, *problem, dialog);
        std::vector<std::string> boxes;
        ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned style) {
            boxes.push_back(text);
            return DefaultMessageBoxAnswer(style);
        });
        EXPECT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), -1);
        EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(set.stressPath).str()));
        // An unattended solve asks nobody.
        EXPECT_TRUE(boxes.empty());
        if (row.detail != nullptr)
            EXPECT_NE(problem->m_SolveResult.GetText().find(row.detail), std::string::npos)
                << problem->m_SolveResult.GetText();
        if (row.message != 0) {
            const std::string text = problem->m_SolveResult.GetText();
            // The message's text up to its first argument.
            const std::string message = LoadResString(row.message);
            EXPECT_EQ(text.rfind(message.substr(0, message.find('%')), 0), 0u) << text;
        }
    }
}

TEST_F(ImportStageTest, InteractiveSolveShowsTheFailureOnce) {
    test_support::TempDir folder;
    const PlateSet set = MakePlate(folder.Path(), 2, 0);
    Examples::OpenedProblem problem(set.stressPath);
    SetLink(*problem, 0, kLinkTagTemperature, set.heatPath + ".gone", 2);
    ProblemSpace::ScopedUnattended interactive(false);
    const bool wasQuiet = SetMessageBoxQuiet(false);
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned style) {
        boxes.push_back(text);
        return DefaultMessageBoxAnswer(style);
    });
    SolveDialog dialog;
    EXPECT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), -1);
    SetMessageBoxQuiet(wasQuiet);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], problem->m_SolveResult.GetText());
    EXPECT_NE(boxes[0].find("heat.pbm.gone"), std::string::npos) << boxes[0];
    EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(set.stressPath).str()));
}

TEST_F(ImportStageTest, MissingSourceLabelFailsWithItsName) {
    test_support::TempDir folder;
    const PlateSet set = MakePlate(folder.Path(), 2, 0);
    WriteTemperatures(ResultsPathOf(set.heatPath).str(), set.nodes.size(), {}, {1.0f});
    {
        // The heat problem's data lose the label.
        Examples::OpenedProblem heat(set.heatPath);
        CDataDoc* data = heat->GetDataDoc1();
        ASSERT_NE(data, nullptr);
        ASSERT_TRUE(data->GetLabelList(CDataDoc::kAreaList)->RemoveByName("Plate"));
        ASSERT_TRUE(data->OnSaveDocument(data->GetPathName()));
    }
    Examples::OpenedProblem problem(set.stressPath);
    SetLink(*problem, 0, kLinkTagTemperature, set.heatPath, 2);
    SolveDialog dialog;
    EXPECT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), -1);
    const std::string text = problem->m_SolveResult.GetText();
    EXPECT_EQ(text, LoadResString(SolverSpace::ImportMessage::kSourceLabel) + "Plate");
    EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(set.stressPath).str()));
}

// ---------------------------------------------------------------------------
// Maxwell stress of static fields on a body beside the field's region.

// The iron of the iron_slab example without its current: H = a B + k B^3 as
// one cubic segment from B = 0 continued by the second point.
LabelBody IronBody() {
    MSAreaBody iron;
    iron.nonlinear = 1;
    const float b1 = 4.0f, a = Examples::Setup::kIronA, k = Examples::Setup::kIronK;
    SplineMisc::splineNode start, end;
    start.b = a;
    start.d = k;
    end.x = b1;
    end.y = a * b1 + k * b1 * b1 * b1;
    end.b = a + 3 * k * b1 * b1;
    end.c = 3 * k * b1;
    end.d = k;
    iron.curve.AppendNode(start);
    iron.curve.AppendNode(end);
    LabelBody body;
    iron.Encode(body);
    return body;
}

TEST_F(ImportStageTest, UniformFieldPullsOnTheBodyWithTheMaxwellTraction) {
    struct Row {
        const char* name;
        int kind;
        LabelBody material;  // of the air, and of the body unless `body` says otherwise
        // The potentials of the two prescribed edges and the lines they lie on.
        bool alongX;
        LabelBody low, high;
        double traction;  // expected x force on the body, per metre
        LabelBody body = {};
    };
    // An AC magnetic body of relative permeability 5 beside air (mu_r = 1):
    // no currents, so the whole force is the jump of the time-averaged
    // stress on the common edge, (T_air - T_body) n. A field of amplitude B
    // normal to the edge (B continuous) gives B^2 (nu_air - nu_body) / 4; a
    // field along it (H continuous, the potential's drop V shared in the
    // ratio of the permeabilities, H = V / (mu0 (1 + mu_r))) gives
    // H^2 (mu_body - mu_air) / 4. Both pull the more permeable body into the
    // air.
    const double muR = 5.0;
    const double tangentialH = 1.0 / (kMu0 * (1 + muR));
    const Row rows[] = {
        {"electrostatic 1e6 V/m", 0, Examples::Permittivity(static_cast<float>(kEps0)), true,
         Examples::PrescribedEdge(0), Examples::PrescribedEdge(-2e6f), kEps0 * 1e12 / 2},
        {"magnetostatic 1 T", 1, Examples::Permeability(1.0), false, Examples::PrescribedEdge(0),
         Examples::PrescribedEdge(1.0f), 1.0 / (2 * kMu0)},
        // The time average of a field of amplitude 1e6 V/m: half the static
        // traction.
        {"AC conduction 1e6 V/m amplitude", 8,
         Examples::AcConduction(static_cast<float>(kEps0), 1.0f), true, Examples::AcPrescribed(0),
         Examples::AcPrescribed(2e6f, 30.0f), kEps0 * 1e12 / 4},
        {"AC magnetic 1 T amplitude normal to the interface", 6, Examples::AcMaterial(1.0f, 0.0f),
         false, Examples::AcPrescribed(0), Examples::AcPrescribed(1.0f, 30.0f),
         (1.0 - 1.0 / muR) / (4 * kMu0), Examples::AcMaterial(static_cast<float>(muR), 0.0f)},
        {"AC magnetic field along the interface", 6, Examples::AcMaterial(1.0f, 0.0f), true,
         Examples::AcPrescribed(0), Examples::AcPrescribed(1.0f, -45.0f),
         tangentialH * tangentialH * kMu0 * (muR - 1) / 4,
         Examples::AcMaterial(static_cast<float>(muR), 0.0f)},
        // The same material on both sides: the time average of the field is
        // free of divergence and nothing changes at the edge.
        {"AC magnetic without a change of material", 6, Examples::AcMaterial(1.0f, 0.0f), false,
         Examples::AcPrescribed(0), Examples::AcPrescribed(1.0f, 30.0f), 0.0},
        // Iron with H = a B + k B^3: at 1 T the stress along B is B H / 2 with
        // H = a + k from the curve, not with the initial permeability.
        {"nonlinear magnetostatic 1 T", 1, IronBody(), false, Examples::PrescribedEdge(0),
         Examples::PrescribedEdge(1.0f),
         (static_cast<double>(Examples::Setup::kIronA) + Examples::Setup::kIronK) / 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir folder;
        const std::string root = folder.Path().string();
        const auto draw = [](ProblemBuilder& b) {
            b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}});
            b.Spacing(0.2).BlockLabel({0.5, 0.5}, "Body").BlockLabel({1.5, 0.5}, "Air");
        };
        ProblemBuilder source(root, row.kind);
        draw(source);
        if (row.alongX) {
            source.EdgeLabel("Low", OnLineX(0)).EdgeLabel("High", OnLineX(2));
        } else {
            source.EdgeLabel("Low", OnLineY(0)).EdgeLabel("High", OnLineY(1));
        }
        source.Data(CDataDoc::kAreaList, "Body", row.body.empty() ? row.material : row.body);
        source.Data(CDataDoc::kAreaList, "Air", row.material);
        source.Data(CDataDoc::kEdgeList, "Low", row.low);
        source.Data(CDataDoc::kEdgeList, "High", row.high);
        source.Mesh();
        const std::string sourcePath = source.Write("field");
        {
            Examples::OpenedProblem p(sourcePath);
            // The curve makes the problem nonlinear.
            p->CheckConsistency();
            ASSERT_EQ(SolveChain(*p), 0) << p->m_SolveResult.GetText();
        }
        ProblemBuilder stress(root, 4);
        draw(stress);
        stress.Data(CDataDoc::kAreaList, "Body", Examples::ElasticBlock(200e9f, 0.3f));
        stress.Data(CDataDoc::kAreaList, "Air", StressAreaBody{});
        stress.Mesh();
        const std::string stressPath = stress.Write("body");
        UseModel(stressPath, folder.File("field.mod"));
        Examples::OpenedProblem problem(stressPath);
        SetLink(*problem, 0, kLinkTagForces, sourcePath, row.kind);
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), 0)
            << problem->m_SolveResult.GetText();
        // Only the body's nodes are in the file: vertex nodes at the ends
        // of the body's edges, the inner nodes of those edges and the body's
        // interior nodes.
        const std::vector<std::uint8_t> file = ReadBytes(ResultsPathOf(stressPath).str());
        std::size_t bodyNodes = 0;
        for (const Point& n : MeshNodes(folder.File("field.mod"))) bodyNodes += n.x <= 1 + 1e-6;
        ASSERT_EQ(file.size(), 44 + 8 * bodyNodes);
        double fx = 0.0, fy = 0.0;
        for (std::size_t at = 44; at < file.size(); at += 8) {
            fx += F32At(file, at);
            fy += F32At(file, at + 4);
        }
        // (Without a change of material: against the scale of the others.)
        const double scale = row.traction != 0.0 ? row.traction : 1.0 / (4 * kMu0);
        EXPECT_NEAR(fx, row.traction, 1e-3 * scale);
        EXPECT_NEAR(fy, 0.0, 1e-3 * scale);
    }
}

// Sums the x and y loads of a stress import file.
ImportLoads::Vec2 TotalLoad(const std::vector<std::uint8_t>& file) {
    ImportLoads::Vec2 total;
    for (std::size_t at = 44; at + 8 <= file.size(); at += 8) {
        total.x += F32At(file, at);
        total.y += F32At(file, at + 4);
    }
    return total;
}

TEST_F(ImportStageTest, CurrentInAFieldFeelsTheLorentzForce) {
    // A strip (0.2 x 0.1) carrying J = 1e5 A/m^2 in air, in a field B0 = 1 T
    // along x (A = B0 y, from the walls y = 0 and y = 1): the force is
    // J x B0 times the area, (0, J B0) 0.02 = 2000 N/m, for AC amplitudes
    // the time average 1/2 Re(J B0*) times the area: 500 N/m with B0 at a
    // phase of 60 degrees, none at 90 degrees. The strip's own field adds
    // nothing (the walls' images cancel). A magnetostatic source loads the
    // strip with the Maxwell stress on its edges, from the fitted fields
    // beside it, first order in the spacing (6 % short at h = 0.01); an AC
    // magnetic one with the Lorentz force J x B inside it, exact for the
    // uniform current in a uniform field, and for a current that varies
    // linearly across the strip. A conductor (sigma = 1e4 S/m,
    // skin depth 0.7 m at 50 Hz) at a total current of J times its area
    // feels the same force: the current's distribution does not matter.
    const double J = 1e5, B0 = 1.0, area = 0.2 * 0.1;
    const auto F = [](double v) { return static_cast<float>(v); };
    // A source that grows across the strip, 0 .. 2 J (mean J): it is taken
    // where the force is integrated, not at the origin (where it is -9 J).
    const LabelBody growing = [] {
        HEAreaBody body;
        body.Decode(Examples::AcMaterial(1.0f, 0.0f));
        body.source.Amplitude().SetFormulaText("1e6*(x-0.9)");
        LabelBody out;
        body.Encode(out);
        return out;
    }();
    struct Row {
        const char* name;
        int kind;
        LabelBody strip, air, low, high;
        double expected;
        double tolerance;  // absolute, N/m
    };
    const double half = J * B0 * area / 2;
    const Row rows[] = {
        {"magnetostatic", 1, Examples::Permeability(1.0, F(J)), Examples::Permeability(1.0),
         Examples::PrescribedEdge(0), Examples::PrescribedEdge(F(B0)), J * B0 * area,
         0.08 * J * B0 * area},
        {"AC magnetic, field at 60 degrees", 6, Examples::AcMaterial(1.0f, 0.0f, F(J)),
         Examples::AcMaterial(1.0f, 0.0f), Examples::AcPrescribed(0),
         Examples::AcPrescribed(F(B0), 60.0f), half * 0.5, 5e-3 * half},
        {"AC magnetic, field in quadrature", 6, Examples::AcMaterial(1.0f, 0.0f, F(J)),
         Examples::AcMaterial(1.0f, 0.0f), Examples::AcPrescribed(0),
         Examples::AcPrescribed(F(B0), 90.0f), 0.0, 5e-3 * half},
        {"AC magnetic, current against the field", 6, Examples::AcMaterial(1.0f, 0.0f, F(J)),
         Examples::AcMaterial(1.0f, 0.0f), Examples::AcPrescribed(0),
         Examples::AcPrescribed(F(B0), 180.0f), -half, 5e-3 * half},
        {"AC magnetic, source growing across the strip", 6, growing,
         Examples::AcMaterial(1.0f, 0.0f), Examples::AcPrescribed(0),
         Examples::AcPrescribed(F(B0), 60.0f), half * 0.5, 5e-3 * half},
        {"AC conductor at its total current", 6,
         Examples::AcMaterial(1.0f, 1e4f, F(J * area), true), Examples::AcMaterial(1.0f, 0.0f),
         Examples::AcPrescribed(0), Examples::AcPrescribed(F(B0), 60.0f), half * 0.5, 1e-2 * half},
    };
    const auto draw = [](ProblemBuilder& b) {
        b.Polygon({{0.9, 0.45}, {1.1, 0.45}, {1.1, 0.55}, {0.9, 0.55}}).Spacing(0.01);
        b.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
        for (const Point p : {Point{0, 0}, Point{2, 0}, Point{2, 1}, Point{0, 1}})
            b.VertexSpacing(p, 0.08);
        b.BlockLabel({1.0, 0.5}, "Strip").BlockLabel({0.3, 0.5}, "Air");
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir folder;
        const std::string root = folder.Path().string();
        ProblemBuilder source(root, row.kind);
        draw(source);
        source.EdgeLabel("Low", OnLineY(0)).EdgeLabel("High", OnLineY(1));
        source.Data(CDataDoc::kAreaList, "Strip", row.strip);
        source.Data(CDataDoc::kAreaList, "Air", row.air);
        source.Data(CDataDoc::kEdgeList, "Low", row.low);
        source.Data(CDataDoc::kEdgeList, "High", row.high);
        source.Mesh();
        const std::string sourcePath = source.Write("field");
        {
            Examples::OpenedProblem p(sourcePath);
            ASSERT_EQ(SolveChain(*p), 0) << p->m_SolveResult.GetText();
        }
        ProblemBuilder stress(root, 4);
        draw(stress);
        stress.Data(CDataDoc::kAreaList, "Strip", Examples::ElasticBlock(100e9f, 0.3f));
        stress.Data(CDataDoc::kAreaList, "Air", StressAreaBody{});
        stress.Mesh();
        const std::string stressPath = stress.Write("strip");
        UseModel(stressPath, folder.File("field.mod"));
        Examples::OpenedProblem problem(stressPath);
        SetLink(*problem, 0, kLinkTagForces, sourcePath, row.kind);
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), 0)
            << problem->m_SolveResult.GetText();
        const ImportLoads::Vec2 total = TotalLoad(ReadBytes(ResultsPathOf(stressPath).str()));
        EXPECT_NEAR(total.y, row.expected, row.tolerance);
        EXPECT_NEAR(total.x, 0.0, row.tolerance);
    }
}

TEST_F(ImportStageTest, WireInItsOwnFieldIsPinchedWithoutNetForce) {
    // The round_wire example's copper wire at 1 A (amplitude, 50 Hz) in
    // air: its own field pulls it together and, the wire being round, not
    // sideways. Radius a = 5 mm is about half the skin depth, so the current
    // is nearly uniform and the pinch nearly its low-frequency value: with
    // B = mu0 I r / (2 pi a^2) the time-averaged inward force density is
    // J B / 2, and sum_n f_n . x_n (the integral of f . r) is
    // -mu0 I^2 / (8 pi), the same for any radius.
    const double a = Examples::Setup::kWireA, R = Examples::Setup::kWireR,
                 I = Examples::Setup::kWireI;
    const float sigma = static_cast<float>(Examples::Setup::kCopperSigma);
    const auto draw = [&](ProblemBuilder& b) {
        b.Circle(a).Circle(R).Spacing(4e-4);
        b.VertexSpacing({R, 0}, 1.2e-3).VertexSpacing({-R, 0}, 1.2e-3);
        b.BlockLabel({0, 0}, "Wire").BlockLabel({(a + R) / 2, 0}, "Air");
        b.EdgeLabel("Far", Examples::OnCircle(R));
    };
    ProblemBuilder ac(dir.Path().string(), 6);
    draw(ac);
    ac.Data(CDataDoc::kAreaList, "Wire",
            Examples::AcMaterial(1.0f, sigma, static_cast<float>(I), true));
    ac.Data(CDataDoc::kAreaList, "Air", Examples::AcMaterial(1.0f, 0.0f));
    ac.Data(CDataDoc::kEdgeList, "Far", Examples::AcPrescribed(0.0f));
    ac.Mesh();
    const std::string acPath = ac.Write("wire");
    ProblemBuilder stress(dir.Path().string(), 4);
    draw(stress);
    stress.Data(CDataDoc::kAreaList, "Wire", Examples::ElasticBlock(110e9f, 0.34f));
    stress.Data(CDataDoc::kAreaList, "Air", StressAreaBody{});
    stress.Mesh();
    const std::string stressPath = stress.Write("stress");
    UseModel(stressPath, File("wire.mod"));
    {
        Examples::OpenedProblem source(acPath);
        ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
    }
    Examples::OpenedProblem problem(stressPath);
    SetLink(*problem, 0, kLinkTagForces, acPath, 6);
    SolveDialog dialog;
    ASSERT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), 0)
        << problem->m_SolveResult.GetText();
    // The wire's nodes in file order: vertex nodes, edge inner nodes and
    // interior nodes of the wire (the far circle's nodes are not included).
    std::vector<Point> nodes;
    for (const Point& n : MeshNodes(File("wire.mod")))
        if (std::hypot(n.x, n.y) <= a * (1 + 1e-6)) nodes.push_back(n);
    const std::vector<std::uint8_t> file = ReadBytes(ResultsPathOf(stressPath).str());
    ASSERT_EQ(file.size(), 44 + 8 * nodes.size());
    double fx = 0, fy = 0, virial = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const double x = F32At(file, 44 + 8 * i), y = F32At(file, 48 + 8 * i);
        fx += x;
        fy += y;
        virial += x * nodes[i].x + y * nodes[i].y;
    }
    const double pinch = -kMu0 * I * I / (8 * 3.141592653589793);
    EXPECT_NEAR(virial, pinch, 0.03 * std::fabs(pinch));
    // No net force: against the pinch's force scale, |pinch| / a.
    EXPECT_NEAR(fx, 0.0, 1e-3 * std::fabs(pinch) / a);
    EXPECT_NEAR(fy, 0.0, 1e-3 * std::fabs(pinch) / a);
}

TEST_F(ImportStageTest, EddyCurrentsPressTheCopperSlabInwards) {
    // The ac_slab example (copper -d < x < d at 50 Hz, A = 1 on both faces,
    // A = cosh(k x) / cosh(k d), k = (1 + j) / delta) carries only induced
    // current, J = -j omega sigma A. Its time-averaged force density is the
    // gradient of the magnetic pressure, f_x = -d/dx |B|^2 / (4 mu0), so
    // sum_n f_n . x_n, the integral of x f_x, is
    // h / (4 mu0) (integral of |B|^2 - 2 d |B(d)|^2) with, for u = 2 d / delta,
    // the integral of |B|^2 = (2 / delta) (sinh u - sin u) / (cosh u + cos u)
    // and |B(d)|^2 = (2 / delta^2) (cosh u - cos u) / (cosh u + cos u);
    // the two faces' pressures cancel.
    const double d = Examples::Setup::kAcSlabD, h = Examples::Setup::kAcSlabH;
    const double sigma = Examples::Setup::kCopperSigma, delta = Examples::Setup::SkinDepth();
    const auto draw = [&](ProblemBuilder& b, const char* material) {
        b.Polygon({{-d, 0}, {d, 0}, {d, h}, {-d, h}}).Spacing(5e-4);
        b.BlockLabel({0, h / 2}, material);
        b.EdgeLabel("Faces", OnLineX(-d)).EdgeLabel("Faces", OnLineX(d));
    };
    ProblemBuilder ac(dir.Path().string(), 6);
    draw(ac, "Copper");
    ac.Data(CDataDoc::kAreaList, "Copper", Examples::AcMaterial(1.0f, static_cast<float>(sigma)));
    ac.Data(CDataDoc::kEdgeList, "Faces", Examples::AcPrescribed(1.0f));
    ac.Mesh();
    const std::string acPath = ac.Write("slab");
    ProblemBuilder stress(dir.Path().string(), 4);
    draw(stress, "Copper");
    stress.Data(CDataDoc::kAreaList, "Copper", Examples::ElasticBlock(110e9f, 0.34f));
    stress.Mesh();
    const std::string stressPath = stress.Write("stress");
    UseModel(stressPath, File("slab.mod"));
    {
        Examples::OpenedProblem source(acPath);
        ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
    }
    Examples::OpenedProblem problem(stressPath);
    SetLink(*problem, 0, kLinkTagForces, acPath, 6);
    SolveDialog dialog;
    ASSERT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), 0)
        << problem->m_SolveResult.GetText();
    const std::vector<Point> nodes = MeshNodes(File("slab.mod"));
    const std::vector<std::uint8_t> file = ReadBytes(ResultsPathOf(stressPath).str());
    ASSERT_EQ(file.size(), 44 + 8 * nodes.size());
    double fx = 0, fy = 0, virial = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const double x = F32At(file, 44 + 8 * i), y = F32At(file, 48 + 8 * i);
        fx += x;
        fy += y;
        virial += x * nodes[i].x + y * nodes[i].y;
    }
    const double u = 2 * d / delta;
    const double squareIntegral =
        2 / delta * (std::sinh(u) - std::sin(u)) / (std::cosh(u) + std::cos(u));
    const double faceSquare =
        2 / (delta * delta) * (std::cosh(u) - std::cos(u)) / (std::cosh(u) + std::cos(u));
    const double expected = h / (4 * kMu0) * (squareIntegral - 2 * d * faceSquare);
    ASSERT_LT(expected, 0.0);
    EXPECT_NEAR(virial, expected, 1e-2 * std::fabs(expected));
    // The face pressure times the face, the scale of the cancelling forces.
    const double face = h * faceSquare / (4 * kMu0);
    EXPECT_NEAR(fx, 0.0, 1e-3 * face);
    EXPECT_NEAR(fy, 0.0, 1e-3 * face);
}

TEST_F(ImportStageTest, RingInAnAxialFieldIsPushedOutwards) {
    // Axisymmetric: a ring of square section (radii 0.04 .. 0.06, axially
    // 0.04 .. 0.06) carrying J = 1e4 A/m^2 in a uniform axial field B0 =
    // 1 T (r A = B0 r^2 / 2 on the outer faces): the time-averaged radial
    // force per radian is 1/2 Re(J B0*) times the integral of r over the
    // section, area times the mean radius 0.05. The ring's own field is 1e-4
    // of B0 and its force, quadratic in J, far below the tolerance.
    const double J = 1e4, B0 = 1.0, side = 0.02, rc = 0.05;
    const double perRadian = J * B0 / 2 * side * side * rc;
    struct Row {
        const char* name;
        float phase;  // of the field against the current, degrees
        double expected;
    };
    const Row rows[] = {{"in phase", 0.0f, perRadian},
                        {"at 60 degrees", 60.0f, perRadian / 2},
                        {"in quadrature", 90.0f, 0.0}};
    const auto draw = [&](ProblemBuilder& b) {
        b.Polygon({{0.04, 0.04}, {0.06, 0.04}, {0.06, 0.06}, {0.04, 0.06}}).Spacing(0.002);
        b.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}});
        for (const Point p : {Point{0, 0}, Point{0.1, 0}, Point{0.1, 0.1}, Point{0, 0.1}})
            b.VertexSpacing(p, 0.008);
        b.BlockLabel({0.05, 0.05}, "Ring").BlockLabel({0.02, 0.08}, "Air");
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::TempDir folder;
        const std::string root = folder.Path().string();
        ProblemBuilder source(root, 6, 1);
        draw(source);
        source.EdgeLabel("Outer", OnLineY(0.1))
            .EdgeLabel("Outer", OnLineX(0))
            .EdgeLabel("Outer", OnLineX(0.1));
        HEEdgeBody outer;
        outer.kind = HEEdgeBody::dirichlet;
        outer.dirichletValue.SetLinear(0.0f, 0.0f, static_cast<float>(B0));
        outer.dirichletValue.Phase().SetValue(row.phase);
        source.Data(CDataDoc::kAreaList, "Ring",
                    Examples::AcMaterial(1.0f, 0.0f, static_cast<float>(J)));
        source.Data(CDataDoc::kAreaList, "Air", Examples::AcMaterial(1.0f, 0.0f));
        source.Data(CDataDoc::kEdgeList, "Outer", outer);
        source.Mesh();
        const std::string sourcePath = source.Write("field");
        {
            Examples::OpenedProblem p(sourcePath);
            ASSERT_EQ(SolveChain(*p), 0) << p->m_SolveResult.GetText();
        }
        ProblemBuilder stress(root, 4, 1);
        draw(stress);
        stress.Data(CDataDoc::kAreaList, "Ring", Examples::ElasticBlock(100e9f, 0.3f));
        stress.Data(CDataDoc::kAreaList, "Air", StressAreaBody{});
        stress.Mesh();
        const std::string stressPath = stress.Write("ring");
        UseModel(stressPath, folder.File("field.mod"));
        Examples::OpenedProblem problem(stressPath);
        SetLink(*problem, 0, kLinkTagForces, sourcePath, 6);
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::RunStressImportStage(*problem, &dialog), 0)
            << problem->m_SolveResult.GetText();
        const ImportLoads::Vec2 total = TotalLoad(ReadBytes(ResultsPathOf(stressPath).str()));
        EXPECT_NEAR(total.y, row.expected, 5e-3 * perRadian);
        EXPECT_NEAR(total.x, 0.0, 5e-3 * perRadian);
    }
}

TEST_F(ImportStageTest, NonlinearSourceGivesItsMagneticStateAsInitialValues) {
    // The iron_slab example (nonlinear magnetostatics, H = a B + k B^3):
    // a transient magnetic problem on its model starts from its potential,
    // which follows the closed form A(y) = (G(J h / 2) - G(H(y))) / J.
    const Examples::Example* example = Examples::FindExample("iron_slab");
    ASSERT_NE(example, nullptr);
    const std::string folder = dir.Path().string();
    example->Build(folder, example->spacing);
    {
        Examples::OpenedProblem source(example->ProblemPath(folder));
        source->CheckConsistency();
        ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
    }
    const double w = Examples::Setup::kIronSlabW, h = Examples::Setup::kIronSlabH;
    ProblemBuilder transient(folder, 7);
    transient.Polygon({{0, 0}, {w, 0}, {w, h}, {0, h}}).BlockLabel({w / 2, h / 2}, "Iron");
    transient.Data(CDataDoc::kAreaList, "Iron", Examples::Permeability(1000.0, 0.0f, false, 1e6f));
    transient.Mesh();
    const std::string transientPath = transient.Write("transient");
    UseModel(transientPath, example->ModelPath(folder));
    Examples::OpenedProblem problem(transientPath);
    SetLink(*problem, 0, kLinkTagMagneticState, example->ProblemPath(folder), 1);
    SolveDialog dialog;
    ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
        << problem->m_SolveResult.GetText();
    const std::vector<Point> nodes = MeshNodes(example->ModelPath(folder));
    const std::vector<std::uint8_t> file = ReadBytes(File("transient.res"));
    ASSERT_EQ(file.size(), 44 + 4 * nodes.size());
    const double scale = Examples::Setup::IronSlabValue({0, h / 2});
    double worst = 0.0;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        worst = std::max(
            worst, std::fabs(F32At(file, 44 + 4 * i) - Examples::Setup::IronSlabValue(nodes[i])));
    EXPECT_LT(worst, 3e-3 * scale);
}

// ---------------------------------------------------------------------------
// Eddy-current heat of AC magnetic sources.

// The sum of the heat loads of a scalar import file with one float per node.
double TotalHeat(const std::string& importPath, std::size_t nodes) {
    const std::vector<std::uint8_t> file = ReadBytes(importPath);
    EXPECT_EQ(file.size(), 44 + 4 * nodes);
    if (file.size() != 44 + 4 * nodes) return 0.0;
    double total = 0.0;
    for (std::size_t i = 0; i < nodes; ++i) total += F32At(file, 44 + 4 * i);
    return total;
}

TEST_F(ImportStageTest, EddyHeatOfTheCopperSlabIsTheSkinEffectLoss) {
    // The ac_slab example: copper -d < x < d at 50 Hz with A = 1 on both
    // faces, A(x) = cosh(k x) / cosh(k d), k = (1 + j) / delta. The loss
    // omega^2 sigma |A|^2 / 2 integrates over the height h to
    // omega^2 sigma h (delta / 2) (sinh u + sin u) / (cosh u + cos u), u = 2 d / delta.
    const double d = Examples::Setup::kAcSlabD, h = Examples::Setup::kAcSlabH;
    const double sigma = Examples::Setup::kCopperSigma, delta = Examples::Setup::SkinDepth();
    const double omega = 2 * Examples::kPi * Examples::Setup::kAcFrequency;
    const auto draw = [&](ProblemBuilder& b, const char* material) {
        b.Polygon({{-d, 0}, {d, 0}, {d, h}, {-d, h}}).Spacing(5e-4);
        b.BlockLabel({0, h / 2}, material);
        b.EdgeLabel("Faces", OnLineX(-d)).EdgeLabel("Faces", OnLineX(d));
    };
    ProblemBuilder ac(dir.Path().string(), 6);
    draw(ac, "Copper");
    ac.Data(CDataDoc::kAreaList, "Copper", Examples::AcMaterial(1.0f, static_cast<float>(sigma)));
    ac.Data(CDataDoc::kEdgeList, "Faces", Examples::AcPrescribed(1.0f));
    ac.Mesh();
    const std::string acPath = ac.Write("slab");
    ProblemBuilder heat(dir.Path().string(), 2);
    draw(heat, "Copper");
    heat.Data(CDataDoc::kAreaList, "Copper", Examples::Conductivity(400.0f));
    heat.Data(CDataDoc::kEdgeList, "Faces", Examples::PrescribedTemperature(0));
    heat.Mesh();
    const std::string heatPath = heat.Write("heat");
    UseModel(heatPath, File("slab.mod"));
    {
        Examples::OpenedProblem source(acPath);
        ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
    }
    Examples::OpenedProblem problem(heatPath);
    SetLink(*problem, 0, kLinkTagHeat, acPath, 6);
    SolveDialog dialog;
    ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
        << problem->m_SolveResult.GetText();
    const double u = 2 * d / delta;
    const double expected = omega * omega * sigma * h * (delta / 2) * (std::sinh(u) + std::sin(u)) /
                            (std::cosh(u) + std::cos(u));
    const double total = TotalHeat(File("heat.res"), MeshNodes(File("slab.mod")).size());
    EXPECT_NEAR(total, expected, 5e-3 * expected);
}

TEST_F(ImportStageTest, EddyHeatOfAWireAtItsTotalCurrentIsItsResistiveLoss) {
    // The round_wire example: 1 A (amplitude) prescribed in a copper wire of
    // radius a at 50 Hz; the conductor value of the results (the source
    // current density) adds to the induced current. The time-averaged loss
    // per metre is |I|^2 Re Z / 2 with the wire's internal resistance
    // Re Z = Re(k' J0(k' a) / (2 pi a sigma J1(k' a))) = 2.199e-4 ohm/m.
    const double a = Examples::Setup::kWireA, R = Examples::Setup::kWireR,
                 I = Examples::Setup::kWireI;
    const float sigma = static_cast<float>(Examples::Setup::kCopperSigma);
    const auto draw = [&](ProblemBuilder& b) {
        b.Circle(a).Circle(R).Spacing(4e-4);
        b.VertexSpacing({R, 0}, 1.2e-3).VertexSpacing({-R, 0}, 1.2e-3);
        b.BlockLabel({0, 0}, "Wire").BlockLabel({(a + R) / 2, 0}, "Air");
        b.EdgeLabel("Far", Examples::OnCircle(R));
    };
    ProblemBuilder ac(dir.Path().string(), 6);
    draw(ac);
    ac.Data(CDataDoc::kAreaList, "Wire",
            Examples::AcMaterial(1.0f, sigma, static_cast<float>(I), true));
    ac.Data(CDataDoc::kAreaList, "Air", Examples::AcMaterial(1.0f, 0.0f));
    ac.Data(CDataDoc::kEdgeList, "Far", Examples::AcPrescribed(0.0f));
    ac.Mesh();
    const std::string acPath = ac.Write("wire");
    ProblemBuilder heat(dir.Path().string(), 2);
    draw(heat);
    heat.Data(CDataDoc::kAreaList, "Wire", Examples::Conductivity(400.0f));
    heat.Data(CDataDoc::kAreaList, "Air", Examples::Conductivity(0.025f));
    heat.Data(CDataDoc::kEdgeList, "Far", Examples::PrescribedTemperature(0));
    heat.Mesh();
    const std::string heatPath = heat.Write("heat");
    UseModel(heatPath, File("wire.mod"));
    {
        Examples::OpenedProblem source(acPath);
        ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
    }
    Examples::OpenedProblem problem(heatPath);
    SetLink(*problem, 0, kLinkTagHeat, acPath, 6);
    SolveDialog dialog;
    ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
        << problem->m_SolveResult.GetText();
    const double resistance = Examples::Setup::WireImpedance().real();
    EXPECT_NEAR(resistance, 2.199e-4, 1e-7);
    const double expected = I * I * resistance / 2;
    const double total = TotalHeat(File("heat.res"), MeshNodes(File("wire.mod")).size());
    EXPECT_NEAR(total, expected, 1e-2 * expected);
}

TEST_F(ImportStageTest, EddyHeatOfAVoltageDrivenConductorFollowsItsSource) {
    // A conductor whose source item is a voltage V: J_s = sigma V / depth in
    // plane problems, sigma V / (2 pi r) in axisymmetric ones. With sigma =
    // 1e3 S/m at 50 Hz the skin depth (2.25 m) is far beyond the 0.1 m body,
    // so the induced current is negligible and the loss per metre (per
    // radian) is sigma V^2 L H / (2 depth^2), or sigma V^2 L ln(b / a) / (8 pi^2).
    const double L = 0.1, H = 0.1, sigma = 1e3, V = 10.0, depth = 2.0, a = 0.1;
    struct Row {
        const char* name;
        int coordinateClass;
        double y0;
        double expected;
    };
    const Row rows[] = {
        {"plane", 0, 0.0, sigma * V * V * L * H / (2 * depth * depth)},
        {"axisymmetric", 1, a,
         sigma * V * V * L * std::log((a + H) / a) / (8 * Examples::kPi * Examples::kPi)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string tag = row.coordinateClass == 0 ? "p" : "a";
        const double y0 = row.y0;
        const auto draw = [&](ProblemBuilder& b) {
            b.Polygon({{0, y0}, {L, y0}, {L, y0 + H}, {0, y0 + H}}).Spacing(H / 10);
            b.BlockLabel({L / 2, y0 + H / 2}, "Bar");
            b.EdgeLabel("Zero", OnLineY(y0)).EdgeLabel("Zero", OnLineY(y0 + H));
        };
        ProblemBuilder ac(dir.Path().string(), 6, row.coordinateClass);
        draw(ac);
        ac.Data(CDataDoc::kAreaList, "Bar",
                Examples::AcMaterial(1.0f, static_cast<float>(sigma), static_cast<float>(V)));
        ac.Data(CDataDoc::kEdgeList, "Zero", Examples::AcPrescribed(0.0f));
        ac.Depth(static_cast<float>(depth));
        ac.Mesh();
        const std::string acPath = ac.Write("bar" + tag);
        ProblemBuilder heat(dir.Path().string(), 2, row.coordinateClass);
        draw(heat);
        heat.Data(CDataDoc::kAreaList, "Bar", Examples::Conductivity(1.0f));
        heat.Data(CDataDoc::kEdgeList, "Zero", Examples::PrescribedTemperature(0));
        heat.Depth(static_cast<float>(depth));
        heat.Mesh();
        const std::string heatPath = heat.Write("heat" + tag);
        UseModel(heatPath, File("bar" + tag + ".mod"));
        {
            Examples::OpenedProblem source(acPath);
            ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
        }
        Examples::OpenedProblem problem(heatPath);
        SetLink(*problem, 0, kLinkTagHeat, acPath, 6);
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
            << problem->m_SolveResult.GetText();
        const double total =
            TotalHeat(File("heat" + tag + ".res"), MeshNodes(File("bar" + tag + ".mod")).size());
        EXPECT_NEAR(total, row.expected, 3e-3 * row.expected);
    }
}

// ---------------------------------------------------------------------------
// Joule heat of transient magnetic sources.

// One layer of a transient magnetic source written by hand: the rate
// dA/dt = a + b x at every node and the conductor value c of every block.
struct RateLayer {
    double a, b, c;
};

// Writes the final results of a transient magnetic problem on `model`, whose
// blocks all carry one conducting label (one-sided edges, one field per
// vertex): per vertex and edge node value, field and rate, then per block
// its conductor value and per interior node value, field and rate. Without
// `times` one layer without a time list.
void WriteTransientMagnetic(const std::string& path, const std::string& model,
                            const std::vector<float>& times, const std::vector<RateLayer>& layers) {
    const std::vector<Point> nodes = MeshNodes(model);
    CFile modelFile(model, CFile::modeRead);
    ModelSpace::ModelTopology topology;
    topology.Read(modelFile, model);
    std::vector<std::vector<std::uint8_t>> records;
    for (const RateLayer& layer : layers) {
        std::vector<float> values;
        const auto node = [&](const Point& n) {
            for (float f : {0.0f, 0.0f, 0.0f, static_cast<float>(layer.a + layer.b * n.x)})
                values.push_back(f);
        };
        std::size_t next = topology.Vertices().size();
        for (const auto& e : topology.Edges()) next += static_cast<std::size_t>(e.InnerCount());
        for (std::size_t i = 0; i < next; ++i) node(nodes[i]);
        for (const auto& area : topology.Areas()) {
            if (area.interiorCount == 0 && area.label < 0) continue;
            values.push_back(static_cast<float>(layer.c));
            for (int j = 0; j < area.interiorCount; ++j) node(nodes[next++]);
        }
        std::vector<std::uint8_t> bytes;
        for (float f : values) {
            std::uint32_t bits;
            std::memcpy(&bits, &f, 4);
            for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
        }
        records.push_back(std::move(bytes));
    }
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    if (times.empty()) {
        ResultsHeader header;
        header.layerCount = 1;
        WriteResultsHeader(file, header);
    } else {
        FinalResultsLayout::WriteHead(file, times, static_cast<std::int32_t>(records[0].size()));
    }
    for (const auto& bytes : records) file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
}

TEST_F(ImportStageTest, TransientEddyHeatIsSigmaTimesTheElectricTermSquared) {
    // A conducting slab 0 < x < L, 0 < y < H of a transient magnetic problem
    // whose results (written here) hold the rate dA/dt = a + b x at every
    // node and the conductor value c: the heat sigma (a + b x - c)^2
    // integrates to sigma H ((a - c + b L)^3 - (a - c)^3) / (3 b).
    const double L = 2.0, H = 0.5, sigma = 3e4, a = 0.2, b = -0.15, c = 0.05;
    ProblemBuilder magnetic(dir.Path().string(), 7);
    DrawSlab(magnetic, L, 0.0, H);
    magnetic.Data(CDataDoc::kAreaList, "Slab",
                  Examples::Permeability(1.0, 0.0f, false, static_cast<float>(sigma)));
    magnetic.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedEdge(0));
    magnetic.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedEdge(0));
    magnetic.Mesh();
    const std::string magneticPath = magnetic.Write("magnetic");
    ProblemBuilder heat(dir.Path().string(), 2);
    DrawSlab(heat, L, 0.0, H);
    heat.Data(CDataDoc::kAreaList, "Slab", Examples::Conductivity(1.0f));
    heat.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
    heat.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(0));
    heat.Mesh();
    const std::string heatPath = heat.Write("heat");
    const std::string model = File("magnetic.mod");
    UseModel(heatPath, model);

    WriteTransientMagnetic(ResultsPathOf(magneticPath).str(), model, {}, {{a, b, c}});
    const std::vector<Point> nodes = MeshNodes(model);
    Examples::OpenedProblem problem(heatPath);
    SetLink(*problem, 0, kLinkTagHeat, magneticPath, 7);
    SolveDialog dialog;
    ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
        << problem->m_SolveResult.GetText();
    const double e0 = a - c, e1 = a - c + b * L;
    const double expected = sigma * H * (e1 * e1 * e1 - e0 * e0 * e0) / (3 * b);
    EXPECT_NEAR(TotalHeat(File("heat.res"), nodes.size()), expected, 1e-5 * expected);
}

TEST_F(ImportStageTest, SettledConductorHeatsWithItsDirectCurrentLoss) {
    // A conductor of a transient magnetic problem carrying 1000 A
    // (prescribed total current) from t = 0: long after its diffusion time
    // mu0 sigma H^2 the current has settled and the heat comes from the
    // conductor value alone (the rate is 0). Plane: a slab L x H with a
    // uniform current, I^2 / (sigma L H) per metre. Axisymmetric: a ring
    // a < r < b of length L whose current density falls as 1 / r,
    // I^2 / (sigma L ln(b / a)) per radian.
    const double L = 0.1, H = 0.1, sigma = 1e3, I = 1000.0, r0 = 0.1;
    struct Row {
        const char* name;
        int coordinateClass;
        double y0;
        double expected;
    };
    const Row rows[] = {
        {"plane", 0, 0.0, I * I / (sigma * L * H)},
        {"axisymmetric", 1, r0, I * I / (sigma * L * std::log((r0 + H) / r0))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string tag = row.coordinateClass == 0 ? "p" : "a";
        const double y0 = row.y0;
        ProblemBuilder magnetic(dir.Path().string(), 7, row.coordinateClass);
        magnetic.Polygon({{0, y0}, {L, y0}, {L, y0 + H}, {0, y0 + H}}).Spacing(H / 10);
        magnetic.BlockLabel({L / 2, y0 + H / 2}, "Slab");
        magnetic.EdgeLabel("Zero", OnLineY(y0)).EdgeLabel("Zero", OnLineY(y0 + H));
        magnetic.Data(
            CDataDoc::kAreaList, "Slab",
            Examples::Permeability(1.0, static_cast<float>(I), true, static_cast<float>(sigma)));
        magnetic.Data(CDataDoc::kEdgeList, "Zero", Examples::PrescribedEdge(0));
        magnetic.Times({1e-3f, 2e-3f, 1e-3f, 0}, {0.0f, 2e-3f, 1e-4f, 0});
        magnetic.Mesh();
        const std::string magneticPath = magnetic.Write("magnetic" + tag);
        ProblemBuilder heat(dir.Path().string(), 2, row.coordinateClass);
        DrawSlab(heat, L, y0, H);
        heat.Data(CDataDoc::kAreaList, "Slab", Examples::Conductivity(1.0f));
        heat.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
        heat.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(0));
        heat.Mesh();
        const std::string heatPath = heat.Write("heat" + tag);
        UseModel(heatPath, File("magnetic" + tag + ".mod"));
        {
            Examples::OpenedProblem source(magneticPath);
            ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
        }
        Examples::OpenedProblem problem(heatPath);
        SetLink(*problem, 0, kLinkTagHeat, magneticPath, 7, 2e-3f);
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
            << problem->m_SolveResult.GetText();
        const double total = TotalHeat(File("heat" + tag + ".res"),
                                       MeshNodes(File("magnetic" + tag + ".mod")).size());
        EXPECT_NEAR(total, row.expected, 2e-3 * row.expected);
    }
}

TEST_F(ImportStageTest, TransientHeatProblemTakesTheEddyHeatOfEveryStep) {
    // Source layers at t = 0, 1, 2, 3 with uniform rates 0.01, 0.02, 0.03,
    // 0.04 (sigma 1e4: heat densities 1, 4, 9, 16 W/m^3). The insulated
    // heat problem (rho c = 1) steps by 0.5 from 0 to 3: its solves at 0.5,
    // 1, ..., 3 take the nearest layers (the first of equally near ones):
    // 1, 4, 4, 9, 9, 16; the first import layer also holds the initial
    // temperature, the later ones the heat alone. Implicit steps of a uniform
    // heat end at T = 0.5 (1 + 4 + 4 + 9 + 9 + 16) = 21.5 K.
    const double L = 2.0, H = 0.5, sigma = 1e4;
    ProblemBuilder magnetic(dir.Path().string(), 7);
    DrawSlab(magnetic, L, 0.0, H);
    magnetic.Data(CDataDoc::kAreaList, "Slab",
                  Examples::Permeability(1.0, 0.0f, false, static_cast<float>(sigma)));
    magnetic.Mesh();
    const std::string magneticPath = magnetic.Write("magnetic");
    const std::string model = File("magnetic.mod");
    WriteTransientMagnetic(ResultsPathOf(magneticPath).str(), model, {0.0f, 1.0f, 2.0f, 3.0f},
                           {{0.01, 0, 0}, {0.02, 0, 0}, {0.03, 0, 0}, {0.04, 0, 0}});
    ProblemBuilder start(dir.Path().string(), 2);
    DrawSlab(start, L, 0.0, H);
    start.Data(CDataDoc::kAreaList, "Slab", Examples::Conductivity(1.0f));
    start.Data(CDataDoc::kEdgeList, "Left", Examples::PrescribedTemperature(0));
    start.Data(CDataDoc::kEdgeList, "Right", Examples::PrescribedTemperature(0));
    start.Mesh();
    const std::string startPath = start.Write("start");
    UseModel(startPath, model);
    {
        Examples::OpenedProblem p(startPath);
        ASSERT_EQ(SolveChain(*p), 0) << p->m_SolveResult.GetText();
    }
    const auto heatProblem = [&](const std::string& name, float step) {
        ProblemBuilder heat(dir.Path().string(), 3);
        DrawSlab(heat, L, 0.0, H);
        heat.Data(CDataDoc::kAreaList, "Slab", Examples::HeatCapacity(1.0f, 1.0f, 1.0f));
        heat.Data(CDataDoc::kEdgeList, "Left", Examples::Convection(0.0f, 0.0f));
        heat.Data(CDataDoc::kEdgeList, "Right", Examples::Convection(0.0f, 0.0f));
        heat.Times({0.5f, 3.0f, 0.5f, 0}, {0.0f, 3.0f, step, 0});
        heat.Mesh();
        const std::string path = heat.Write(name);
        UseModel(path, model);
        return path;
    };
    const std::vector<Point> nodes = MeshNodes(model);
    const std::size_t n = nodes.size();
    {
        const std::string heatPath = heatProblem("heat", 0.5f);
        Examples::OpenedProblem problem(heatPath);
        SetLink(*problem, 0, kLinkTagHeat, magneticPath, 7);
        SetLink(*problem, 1, kLinkTagTemperature, startPath, 2);
        SolveDialog dialog;
        ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
            << problem->m_SolveResult.GetText();
        const std::vector<std::uint8_t> file = ReadBytes(File("heat.res"));
        const double density[] = {1, 4, 4, 9, 9, 16};
        ASSERT_EQ(file.size(), 44 + 8 * n + 5 * 4 * n);
        for (std::size_t layer = 0; layer < 6; ++layer) {
            SCOPED_TRACE(layer);
            const std::size_t base = layer == 0 ? 44 : 44 + 8 * n + (layer - 1) * 4 * n;
            const std::size_t stride = layer == 0 ? 8 : 4;
            double total = 0.0;
            for (std::size_t i = 0; i < n; ++i) total += F32At(file, base + stride * i);
            EXPECT_NEAR(total, density[layer] * L * H, 1e-5 * density[layer] * L * H);
        }
    }
    {
        // The whole chain: the solver reads one layer per step.
        const std::string heatPath = heatProblem("solved", 0.5f);
        Examples::OpenedProblem problem(heatPath);
        SetLink(*problem, 0, kLinkTagHeat, magneticPath, 7);
        problem->CheckConsistency();
        ASSERT_EQ(SolveChain(*problem), 0) << problem->m_SolveResult.GetText();
        CFile file(ResultsPathOf(heatPath).str(), CFile::modeRead);
        const FinalResultsLayout layout(file);
        ASSERT_EQ(layout.GetTimes().size(), 6u);
        layout.SeekLayer(file, 5);
        std::uint8_t first[4];
        ReadFileExact(file, first, 4);
        EXPECT_NEAR(F32At(std::vector<std::uint8_t>(first, first + 4), 0), 21.5, 1e-3);
    }
    {
        // Automatic steps go to the source's times: the first one is clipped
        // at the first output time 0.5 (where the layers at 0 and 1 are
        // equally near and the first is taken), then 1, 2 and 3, each with
        // its own layer: one import layer per step, the heat ending at
        // T = 0.5 * 1 + 0.5 * 4 + 1 * 9 + 1 * 16 = 27.5 K.
        const std::string heatPath = heatProblem("automatic", -1.0f);
        {
            Examples::OpenedProblem problem(heatPath);
            SetLink(*problem, 0, kLinkTagHeat, magneticPath, 7);
            SolveDialog dialog;
            ASSERT_EQ(SolverSpace::RunScalarImportStage(*problem, &dialog), 0)
                << problem->m_SolveResult.GetText();
            const std::vector<std::uint8_t> file = ReadBytes(File("automatic.res"));
            const double density[] = {1, 4, 9, 16};
            ASSERT_EQ(file.size(), 44 + 4 * 4 * n);
            for (std::size_t layer = 0; layer < 4; ++layer) {
                SCOPED_TRACE(layer);
                double total = 0.0;
                for (std::size_t i = 0; i < n; ++i) total += F32At(file, 44 + 4 * (layer * n + i));
                EXPECT_NEAR(total, density[layer] * L * H, 1e-5 * density[layer] * L * H);
            }
            std::filesystem::remove(File("automatic.res"));
        }
        Examples::OpenedProblem problem(heatPath);
        SetLink(*problem, 0, kLinkTagHeat, magneticPath, 7);
        problem->CheckConsistency();
        ASSERT_EQ(SolveChain(*problem), 0) << problem->m_SolveResult.GetText();
        CFile file(ResultsPathOf(heatPath).str(), CFile::modeRead);
        const FinalResultsLayout layout(file);
        EXPECT_EQ(layout.GetTimes(), (std::vector<float>{0.5f, 1.0f, 2.0f, 3.0f}));
        layout.SeekLayer(file, 3);
        std::uint8_t first[4];
        ReadFileExact(file, first, 4);
        EXPECT_NEAR(F32At(std::vector<std::uint8_t>(first, first + 4), 0), 27.5, 1e-3);
    }
}

// The temperatures of every node in the last layer of a solved heat problem
// whose model has one block and no two-sided edge: each node's record is
// its temperature and one field vector (12 bytes).
std::vector<double> LastLayerTemperatures(const std::string& resultsPath, std::size_t nodes) {
    CFile file(resultsPath, CFile::modeRead);
    const FinalResultsLayout layout(file);
    EXPECT_EQ(layout.GetRecordSize(), 12 * nodes);
    layout.SeekLayer(file, layout.GetLayerCount() - 1);
    std::vector<std::uint8_t> bytes(12 * nodes);
    ReadFileExact(file, bytes.data(), bytes.size());
    std::vector<double> t;
    for (std::size_t i = 0; i < nodes; ++i) t.push_back(F32At(bytes, 12 * i));
    return t;
}

TEST_F(ImportStageTest, CoilWithAutomaticStepsHeatsWithItsJouleEnergy) {
    // A conductor of a transient magnetic problem with automatic steps
    // carries I = 1000 A (prescribed total current) from t = 0 to t_end =
    // 20 ms; a transient heat problem on its model, insulated, with
    // automatic steps, imports its Joule heat. The diffusion time mu0 sigma
    // H^2 = 12.6 us is 1/1600 of t_end: after it the current is the direct
    // current and its loss P = I^2 R (plane: a slab L x H, R = 1 / (sigma L
    // H) per metre; axisymmetric: a ring a < r < b of length L, R = 1 /
    // (sigma L ln(b / a)) per radian), and the extra loss of the first
    // microseconds is of the order of P mu0 sigma H^2, below 0.1 % of the
    // energy P t_end. The heat problem (rho c = 1 J/(m^3 K), k = 1000
    // W/(m K): its diffusion time H^2 rho c / k = 10 us keeps it uniform)
    // stores its layers at the source's accepted steps and ends at the
    // temperature rise P t_end / (rho c V).
    const double L = 0.1, H = 0.1, sigma = 1e3, I = 1000.0, r0 = 0.1, tEnd = 0.02;
    const double rhoC = 1.0;
    struct Row {
        const char* name;
        int coordinateClass;
        double y0;
        double power;   // W per metre or per radian
        double volume;  // m^3 per metre or per radian
    };
    const Row rows[] = {
        {"plane", 0, 0.0, I * I / (sigma * L * H), L * H},
        {"axisymmetric", 1, r0, I * I / (sigma * L * std::log((r0 + H) / r0)),
         L * ((r0 + H) * (r0 + H) - r0 * r0) / 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string tag = row.coordinateClass == 0 ? "p" : "a";
        const double y0 = row.y0;
        const TimeRecord automatic{0.0f, static_cast<float>(tEnd), -1.0f, 0};
        ProblemBuilder magnetic(dir.Path().string(), 7, row.coordinateClass);
        magnetic.Polygon({{0, y0}, {L, y0}, {L, y0 + H}, {0, y0 + H}}).Spacing(H / 10);
        magnetic.BlockLabel({L / 2, y0 + H / 2}, "Coil");
        magnetic.EdgeLabel("Zero", OnLineY(y0)).EdgeLabel("Zero", OnLineY(y0 + H));
        magnetic.Data(
            CDataDoc::kAreaList, "Coil",
            Examples::Permeability(1.0, static_cast<float>(I), true, static_cast<float>(sigma)));
        magnetic.Data(CDataDoc::kEdgeList, "Zero", Examples::PrescribedEdge(0));
        magnetic.Times(automatic, automatic);
        magnetic.Mesh();
        const std::string magneticPath = magnetic.Write("coil" + tag);
        const std::string model = File("coil" + tag + ".mod");
        ProblemBuilder heat(dir.Path().string(), 3, row.coordinateClass);
        heat.Polygon({{0, y0}, {L, y0}, {L, y0 + H}, {0, y0 + H}}).Spacing(H / 10);
        heat.BlockLabel({L / 2, y0 + H / 2}, "Coil");
        heat.EdgeLabel("Zero", OnLineY(y0)).EdgeLabel("Zero", OnLineY(y0 + H));
        heat.Data(CDataDoc::kAreaList, "Coil",
                  Examples::HeatCapacity(1000.0f, 1.0f, static_cast<float>(rhoC)));
        heat.Data(CDataDoc::kEdgeList, "Zero", Examples::Convection(0.0f, 0.0f));
        heat.Times(automatic, automatic);
        heat.Mesh();
        const std::string heatPath = heat.Write("heat" + tag);
        UseModel(heatPath, model);
        {
            Examples::OpenedProblem source(magneticPath);
            ASSERT_EQ(SolveChain(*source), 0) << source->m_SolveResult.GetText();
        }
        Examples::OpenedProblem problem(heatPath);
        SetLink(*problem, 0, kLinkTagHeat, magneticPath, 7);
        problem->CheckConsistency();
        ASSERT_EQ(SolveChain(*problem), 0) << problem->m_SolveResult.GetText();

        // The heat problem's layers are the source's: the initial state at
        // 0, then one per accepted step of the magnetic solve.
        const std::vector<float> sourceTimes = ReadResultsTimes(ResultsPathOf(magneticPath).str());
        const std::vector<float> heatTimes = ReadResultsTimes(ResultsPathOf(heatPath).str());
        EXPECT_GT(sourceTimes.size(), 10u);
        EXPECT_EQ(heatTimes, sourceTimes);
        EXPECT_EQ(heatTimes.back(), static_cast<float>(tEnd));

        // Energy balance: rho c V times the (uniform) temperature rise.
        const std::vector<double> t =
            LastLayerTemperatures(ResultsPathOf(heatPath).str(), MeshNodes(model).size());
        const auto [low, high] = std::minmax_element(t.begin(), t.end());
        const double expected = row.power * tEnd / (rhoC * row.volume);
        EXPECT_LT(*high - *low, 1e-3 * expected);
        const double mean = (*high + *low) / 2;
        EXPECT_NEAR(mean, expected, 1e-2 * expected);
        EXPECT_GT(mean, expected);  // the eddy currents of the start only add loss
    }
}

}  // namespace
