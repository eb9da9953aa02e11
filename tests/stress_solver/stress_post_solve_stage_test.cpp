// The post-solve stage of stress problems: the strain fit against linear
// fields, and real problems solved and post-processed end to end: a
// uniform strain (every node's strain exact), two blocks of different
// Poisson ratios side by side (one strain per side on the interface edge
// and per sector at its ends, each the exact strain of its block), and the
// failure of a label missing at the stage (no results file, no numbered
// copy).

#include "solver/stress/stress_post_solve_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
#include "problem/stage_table.h"
#include "solver/field_fit.h"
#include "solver/stress/stress_solver.h"
#include "tests/temp_dir.h"

namespace {

using Examples::OpenedProblem;
using Examples::Point;
using Examples::ProblemBuilder;
using SolverSpaceStress::StrainSums;
using SolverSpaceStress::StrainTriple;

TEST(StressStrainFit, ReproducesTheStrainOfALinearDisplacement) {
    // u = 2e-4 x + 3e-4 y, v = -1e-4 x + 5e-4 y around (1, 2).
    const auto u = [](double x, double y) { return 2e-4 * x + 3e-4 * y; };
    const auto v = [](double x, double y) { return -1e-4 * x + 5e-4 * y; };
    const FloatPoint node{1.0f, 2.0f};
    const FloatPoint around[] = {{1.5f, 2.0f}, {1.2f, 2.6f}, {0.6f, 2.3f}, {0.7f, 1.5f}};
    StrainSums sums;
    for (const FloatPoint& p : around) {
        SolverSpace::AddNeighbour(sums.u, node, u(node.x, node.y), p, u(p.x, p.y));
        SolverSpace::AddNeighbour(sums.v, node, v(node.x, node.y), p, v(p.x, p.y));
    }
    const StrainTriple e = SolverSpaceStress::SolveStrain(sums);
    EXPECT_NEAR(e.xx, 2e-4, 1e-12);
    EXPECT_NEAR(e.yy, 5e-4, 1e-12);
    EXPECT_NEAR(e.xy, 1e-4, 1e-12);  // half of 3e-4 - 1e-4

    // Neighbours on one line through the node determine nothing.
    StrainSums line;
    for (const float d : {-1.0f, 1.0f, 2.0f}) {
        const FloatPoint p{1.0f + d, 2.0f};
        SolverSpace::AddNeighbour(line.u, node, 0, p, d);
        SolverSpace::AddNeighbour(line.v, node, 0, p, d);
    }
    const StrainTriple zero = SolverSpaceStress::SolveStrain(line);
    EXPECT_EQ(zero.xx, 0.0);
    EXPECT_EQ(zero.yy, 0.0);
}

StressAreaBody Material(float e, float nu) {
    StressAreaBody body;
    body.elasticity =
        ElasticityData{e, e, e, nu, nu, nu, static_cast<float>(e / (2.0 * (1.0 + nu)))};
    return body;
}

// One node of the final file.
struct FinalNode {
    Point at;
    float u = 0, v = 0;
    std::vector<StrainTriple> strains;
};

FinalNode NodeAt(Point p) {
    FinalNode node;
    node.at = p;
    return node;
}

// Reads the final file: positions from the model file (every block is
// elastic), the number of strain triples of each node from `triples`
// (vertex: its position and no edge; inner node: the edge's two ends).
std::vector<FinalNode> ReadFinal(const std::string& modelPath, const std::string& resultsPath,
                                 const std::function<int(Point, Point, bool)>& triples) {
    CFile model(modelPath, CFile::modeRead);
    ModelSpace::ModelTopology topology;
    topology.Read(model, modelPath);
    std::vector<FinalNode> nodes;
    const auto vertexAt = [&](int32_t v) {
        const auto& r = topology.Vertices()[static_cast<std::size_t>(v)];
        return Point{r.x, r.y};
    };
    std::vector<int> counts;
    std::vector<bool> onEdge(static_cast<std::size_t>(topology.VertexCount()), false);
    for (const int32_t v : topology.TipVertex()) onEdge[static_cast<std::size_t>(v)] = true;
    for (int32_t v = 0; v < topology.VertexCount(); ++v) {
        if (!onEdge[static_cast<std::size_t>(v)]) continue;
        nodes.push_back(NodeAt(vertexAt(v)));
        counts.push_back(triples(vertexAt(v), vertexAt(v), true));
    }
    const auto f32 = [](CFile& file) {
        float value = 0;
        EXPECT_EQ(file.Read(&value, 4), 4u);
        return value;
    };
    for (std::size_t e = 0; e < topology.Edges().size(); ++e) {
        const Point a = vertexAt(topology.TipVertex()[2 * e]);
        const Point b = vertexAt(topology.TipVertex()[2 * e + 1]);
        for (int k = 0; k < topology.Edges()[e].InnerCount(); ++k) {
            const double x = f32(model), y = f32(model);
            nodes.push_back(NodeAt({x, y}));
            counts.push_back(triples(a, b, false));
        }
    }
    for (const auto& area : topology.Areas()) {
        model.Seek(4 * int64_t{area.meshEdgeCount}, CFile::current);
        for (int j = 0; j < area.interiorCount; ++j) {
            const double x = f32(model), y = f32(model);
            model.Seek(2, CFile::current);
            nodes.push_back(NodeAt({x, y}));
            counts.push_back(1);
        }
    }
    CFile results(resultsPath, CFile::modeRead);
    const ResultsHeader header = ReadResultsHeader(results);
    EXPECT_EQ(header.layerCount, 0);
    std::uintmax_t floats = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].u = f32(results);
        nodes[i].v = f32(results);
        for (int t = 0; t < counts[i]; ++t) {
            StrainTriple s;
            s.xx = f32(results);
            s.yy = f32(results);
            s.xy = f32(results);
            nodes[i].strains.push_back(s);
        }
        floats += 2 + 3 * static_cast<std::uintmax_t>(counts[i]);
    }
    EXPECT_EQ(std::filesystem::file_size(resultsPath), ResultsFormat::kHeaderSize + 4 * floats);
    return nodes;
}

bool NumberedCopyLeft(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 8 && name.substr(4) == ".res") return true;
    }
    return false;
}

class StressPostSolve : public ::testing::Test {
  protected:
    void SetUp() override { setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1); }

    // The solver, then the stage, as the solve chain runs them.
    int SolveAndPost(CProblemDoc& problem) {
        problem.m_bSolving = true;
        problem.m_SolveResult.Clear();
        int result = SolverSpaceStress::SolveStressProblem(problem, nullptr);
        if (result == 0) result = SolverSpaceStress::RunStressPostSolveStage(problem, nullptr);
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

// A 1 x 0.5 plate pulled by 100 MPa: every node carries the displacement
// and the exact strain (5.0e-4, -1.5e-4, 0), one triple each.
TEST_F(StressPostSolve, UniformStrainAtEveryNode) {
    ProblemBuilder b(m_dir.Path(), 4);
    b.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}).Spacing(0.1);
    b.BlockLabel({0.5, 0.25}, "Steel");
    b.EdgeLabel("Roller", Examples::OnLineX(0)).EdgeLabel("Pull", Examples::OnLineX(1));
    b.VertexLabel({0, 0}, "Pin");
    b.Data(CDataDoc::kAreaList, "Steel", Material(200e9f, 0.3f));
    SAEdgeBody roller;
    roller.fixedX = 1;
    SAEdgeBody pull;
    pull.force.SubItem(0).SetValue(100e6f);
    SANodeBody pin;
    pin.constrainedY = 1;
    b.Data(CDataDoc::kEdgeList, "Roller", roller).Data(CDataDoc::kEdgeList, "Pull", pull);
    b.Data(CDataDoc::kVertexList, "Pin", pin);
    b.Mesh();
    const std::string path = b.Write("plate");
    OpenedProblem problem(path);
    ASSERT_EQ(SolveAndPost(*problem), 0) << problem->m_SolveResult.GetText();
    const double ex = 100e6 / static_cast<double>(200e9f), ey = -static_cast<double>(0.3f) * ex;
    const std::vector<FinalNode> nodes =
        ReadFinal(problem->m_szFile[kSlotModel].str(), ResultsPathOf(path).str(),
                  [](Point, Point, bool) { return 1; });
    ASSERT_GT(nodes.size(), 20u);
    for (const FinalNode& n : nodes) {
        SCOPED_TRACE(std::to_string(n.at.x) + " " + std::to_string(n.at.y));
        EXPECT_NEAR(n.u, ex * n.at.x, 1e-10);
        EXPECT_NEAR(n.v, ey * n.at.y, 1e-10);
        ASSERT_EQ(n.strains.size(), 1u);
        EXPECT_NEAR(n.strains[0].xx, ex, 1e-9);
        EXPECT_NEAR(n.strains[0].yy, ey, 1e-9);
        EXPECT_NEAR(n.strains[0].xy, 0.0, 1e-9);
    }
    EXPECT_FALSE(NumberedCopyLeft(m_dir.Path()));
    EXPECT_TRUE(m_boxes.empty());
}

// Steel (nu 0.3) below aluminium (nu 0.33), both stretched by the same
// 5e-4 along x: each block contracts by its own ratio, so the strain jumps
// across y = 0.5. The interface edge's inner nodes carry both blocks'
// strains, its end vertices one per sector (the steel and the aluminium
// one); every other node the strain of its block.
TEST_F(StressPostSolve, InterfaceKeepsEachSidesStrain) {
    ProblemBuilder b(m_dir.Path(), 4);
    b.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}).Polygon({{0, 0.5}, {1, 0.5}, {1, 1}, {0, 1}});
    b.Spacing(0.125);
    b.BlockLabel({0.5, 0.25}, "Steel").BlockLabel({0.5, 0.75}, "Aluminium");
    b.EdgeLabel("Left", Examples::OnLineX(0)).EdgeLabel("Right", Examples::OnLineX(1));
    b.VertexLabel({0, 0}, "Pin");
    b.Data(CDataDoc::kAreaList, "Steel", Material(200e9f, 0.3f));
    b.Data(CDataDoc::kAreaList, "Aluminium", Material(70e9f, 0.33f));
    const double stretch = 5e-4;
    SAEdgeBody left, right;
    left.fixedX = right.fixedX = 1;
    right.displacementX = {static_cast<float>(stretch), 0, 0};
    SANodeBody pin;
    pin.constrainedY = 1;
    b.Data(CDataDoc::kEdgeList, "Left", left).Data(CDataDoc::kEdgeList, "Right", right);
    b.Data(CDataDoc::kVertexList, "Pin", pin);
    b.Mesh();
    const std::string path = b.Write("layers");
    OpenedProblem problem(path);
    ASSERT_EQ(SolveAndPost(*problem), 0) << problem->m_SolveResult.GetText();

    const auto onInterface = [](Point p) { return std::fabs(p.y - 0.5) < 1e-7; };
    const std::vector<FinalNode> nodes =
        ReadFinal(problem->m_szFile[kSlotModel].str(), ResultsPathOf(path).str(),
                  [&](Point a, Point c, bool vertex) {
                      if (vertex) return onInterface(a) ? 2 : 1;
                      return onInterface(a) && onInterface(c) ? 2 : 1;
                  });
    const double ex = static_cast<double>(static_cast<float>(stretch));
    const double steel = -static_cast<double>(0.3f) * ex;
    const double aluminium = -static_cast<double>(0.33f) * ex;
    int interfaceNodes = 0;
    for (const FinalNode& n : nodes) {
        SCOPED_TRACE(std::to_string(n.at.x) + " " + std::to_string(n.at.y));
        const double expectedV =
            n.at.y <= 0.5 ? steel * n.at.y : steel * 0.5 + aluminium * (n.at.y - 0.5);
        EXPECT_NEAR(n.u, ex * n.at.x, 1e-10);
        EXPECT_NEAR(n.v, expectedV, 1e-10);
        for (const StrainTriple& s : n.strains) {
            EXPECT_NEAR(s.xx, ex, 1e-9);
            EXPECT_NEAR(s.xy, 0.0, 1e-9);
        }
        if (onInterface(n.at)) {
            ++interfaceNodes;
            ASSERT_EQ(n.strains.size(), 2u);
            const double low = std::min(n.strains[0].yy, n.strains[1].yy);
            const double high = std::max(n.strains[0].yy, n.strains[1].yy);
            EXPECT_NEAR(low, aluminium, 1e-9);
            EXPECT_NEAR(high, steel, 1e-9);
        } else {
            ASSERT_EQ(n.strains.size(), 1u);
            EXPECT_NEAR(n.strains[0].yy, n.at.y < 0.5 ? steel : aluminium, 1e-9);
        }
    }
    EXPECT_GE(interfaceNodes, 9);  // two vertices and the inner nodes
}

// A label that is gone when the stage runs: message 3011 with its name, no
// results file and no numbered copy left.
TEST_F(StressPostSolve, MissingLabelLeavesNoFiles) {
    ProblemBuilder b(m_dir.Path(), 4);
    b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.25);
    b.BlockLabel({0.5, 0.5}, "Steel").EdgeLabel("Held", Examples::OnLineX(0));
    b.Data(CDataDoc::kAreaList, "Steel", Material(200e9f, 0.3f));
    SAEdgeBody held;
    held.fixedX = held.fixedY = 1;
    b.Data(CDataDoc::kEdgeList, "Held", held);
    b.Mesh();
    const std::string path = b.Write("gone");
    OpenedProblem problem(path);
    problem->m_bSolving = true;
    ASSERT_EQ(SolverSpaceStress::SolveStressProblem(*problem, nullptr), 0);
    ASSERT_TRUE(problem->GetDataDoc1()->DeleteLabel("Steel", CDataDoc::kAreaList));
    EXPECT_EQ(SolverSpaceStress::RunStressPostSolveStage(*problem, nullptr), -1);
    problem->m_bSolving = false;
    // The data file read, in full.
    EXPECT_EQ(problem->m_SolveResult.GetText(),
              LoadResString(3011) + "Steel. Data files read: " + m_dir.File("gone.dsa"));
    EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(path).str()));
    EXPECT_FALSE(NumberedCopyLeft(m_dir.Path()));
}

// The installed entries are the ones the solve chain calls for kind 4:
// the solver, then the stage, through the stage table.
TEST_F(StressPostSolve, InstalledEntriesSolveAndPostProcess) {
    ProblemSpace::ScopedStageTable scoped{ProblemSpace::StageTable{}};
    EXPECT_FALSE(ProblemSpace::GetStage(ProblemSpace::StageSlot::StressSolver));
    SolverSpaceStress::InstallStressSolver();
    const ProblemSpace::StageEntry solve =
        ProblemSpace::GetStage(ProblemSpace::StageSlot::StressSolver);
    const ProblemSpace::StageEntry post =
        ProblemSpace::GetStage(ProblemSpace::StageSlot::StressPostSolve);
    ASSERT_TRUE(solve);
    ASSERT_TRUE(post);

    ProblemBuilder b(m_dir.Path(), 4);
    b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.25);
    b.BlockLabel({0.5, 0.5}, "Steel").EdgeLabel("Held", Examples::OnLineX(0));
    b.EdgeLabel("Pushed", Examples::OnLineX(1));
    b.Data(CDataDoc::kAreaList, "Steel", Material(200e9f, 0.3f));
    SAEdgeBody held, pushed;
    held.fixedX = held.fixedY = 1;
    pushed.pressure.SetValue(1e6f);
    b.Data(CDataDoc::kEdgeList, "Held", held).Data(CDataDoc::kEdgeList, "Pushed", pushed);
    b.Mesh();
    const std::string path = b.Write("chain");
    OpenedProblem problem(path);
    SolveDialog dialog;
    problem->m_bSolving = true;
    EXPECT_EQ(solve(*problem, dialog), 0);
    EXPECT_EQ(post(*problem, dialog), 0);
    problem->m_bSolving = false;
    const std::vector<FinalNode> nodes =
        ReadFinal(problem->m_szFile[kSlotModel].str(), ResultsPathOf(path).str(),
                  [](Point, Point, bool) { return 1; });
    // Pushed from the right, the block is shortened along x.
    for (const FinalNode& n : nodes) {
        EXPECT_LE(n.u, 0.0f);
        EXPECT_LT(n.strains[0].xx, 0.0);
    }
}

}  // namespace
