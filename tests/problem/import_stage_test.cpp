// The import stages of linked problems on real problems: a current-flow
// problem heats a heat problem (import file and the solved temperature
// against the analytic answers), temperature fields and static fields load
// a stress problem (import file against closed forms), and the failures
// leave no import file behind.

#include "solver/import/import_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/file_header.h"
#include "data/labels_stress.h"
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
#include "tests/temp_dir.h"

namespace {

using Examples::OnLineX;
using Examples::OnLineY;
using Examples::Point;
using Examples::ProblemBuilder;

constexpr double kEps0 = 8.854187817e-12;
constexpr double kMu0 = 1.2566370614359173e-6;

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

std::vector<std::uint8_t> Bytes(const std::string& path) {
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
        const std::vector<std::uint8_t> file = Bytes(File("heat" + tag + ".res"));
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
    const std::vector<std::uint8_t> file = Bytes(File("heat.res"));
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
    const std::vector<std::uint8_t> file = Bytes(File("heat.res"));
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
        const std::vector<std::uint8_t> file = Bytes(File("transient.res"));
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
void WriteTemperatures(const std::string& path, std::size_t nodes, const std::vector<float>& times,
                       const std::vector<float>& temperatures, int extraNodes = 0) {
    const std::size_t count = nodes + static_cast<std::size_t>(extraNodes);
    CFile file(path, CFile::modeCreate | CFile::modeWrite);
    const auto record = static_cast<std::int32_t>(12 * count);
    if (times.empty()) {
        ResultsHeader header;
        header.layerCount = 1;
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
    const std::vector<std::uint8_t> file = Bytes(path);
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

TEST_F(ImportStageTest, FailuresLeaveNoImportFile) {
    struct Row {
        const char* name;
        std::function<void(const PlateSet&, CProblemDoc&, SolveDialog&)> arrange;
        unsigned message;  // expected at the start of the recorded text; 0: any
    };
    const auto results = [](const PlateSet& set) { return ResultsPathOf(set.heatPath).str(); };
    const Row rows[] = {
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
        {"forces of an AC problem are not built",
         [&](const PlateSet& set, CProblemDoc& p, SolveDialog&) {
             WriteTemperatures(results(set), set.nodes.size(), {}, {1.0f});
             SetLink(p, 0, kLinkTagTemperature, set.heatPath, 2);
             SetLink(p, 1, kLinkTagForces, set.heatPath, 6);
         },
         SolverSpace::ImportMessage::kNotAvailable},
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
        if (row.message != 0) {
            const std::string text = problem->m_SolveResult.GetText();
            const std::string start = LoadResString(row.message).substr(0, 12);
            EXPECT_NE(text.find(start.substr(0, start.find('%'))), std::string::npos) << text;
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

TEST_F(ImportStageTest, UniformFieldPullsOnTheBodyWithTheMaxwellTraction) {
    struct Row {
        const char* name;
        int kind;
        LabelBody material;
        // The potentials of the two prescribed edges and the lines they lie on.
        bool alongX;
        LabelBody low, high;
        double traction;  // expected x force on the body, per metre
    };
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
        source.Data(CDataDoc::kAreaList, "Body", row.material);
        source.Data(CDataDoc::kAreaList, "Air", row.material);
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
        const std::vector<std::uint8_t> file = Bytes(ResultsPathOf(stressPath).str());
        std::size_t bodyNodes = 0;
        for (const Point& n : MeshNodes(folder.File("field.mod"))) bodyNodes += n.x <= 1 + 1e-6;
        ASSERT_EQ(file.size(), 44 + 8 * bodyNodes);
        double fx = 0.0, fy = 0.0;
        for (std::size_t at = 44; at < file.size(); at += 8) {
            fx += F32At(file, at);
            fy += F32At(file, at + 4);
        }
        EXPECT_NEAR(fx, row.traction, 1e-3 * row.traction);
        EXPECT_NEAR(fy, 0.0, 1e-3 * row.traction);
    }
}

}  // namespace
