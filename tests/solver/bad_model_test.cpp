// A model file whose meshed block is bounded by a loop that passes one
// vertex twice: the solve refuses it as a bad file and writes no result.
// Each boundary node of a mesh stands for a record of its own, so such a
// mesh would otherwise share one vertex's unknown between two places of the
// block's boundary.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/data_doc.h"
#include "examples/problem_builder.h"
#include "model/model_file.h"
#include "model/model_topology.h"
#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/message_box.h"
#include "problem/problem_doc.h"
#include "problem/results_file.h"
#include "problem/solve_dialog.h"
#include "solver/install.h"
#include "tests/temp_dir.h"

namespace {

using ModelSpace::ModelFileAreaRecord;
using ModelSpace::ModelFileEdgeRecord;
using ModelSpace::ModelFileHeader;
using ModelSpace::ModelFileNodeRecord;

// The records of a saved model file, read and written in place.
struct ModelRecords {
    ModelFileHeader header;
    uint64_t edgeStart = 0;
    std::vector<ModelFileEdgeRecord> edges;
    std::vector<ModelFileNodeRecord> vertices;
    std::vector<ModelFileAreaRecord> areas;

    explicit ModelRecords(const std::string& path) {
        CFile file(path, CFile::modeRead);
        header.Read(file);
        file.Seek(header.extensionLength, CFile::current);
        edgeStart = file.GetPosition();
        edges.resize(static_cast<std::size_t>(header.edgeCount));
        vertices.resize(static_cast<std::size_t>(header.nodeCount));
        areas.resize(static_cast<std::size_t>(header.areaCount));
        for (auto& e : edges) e.Read(file, header.wide);
        for (auto& v : vertices) v.Read(file, header.wide);
        for (auto& a : areas) a.Read(file, header.wide);
    }
    void Write(const std::string& path) const {
        CFile file(path, CFile::modeReadWrite);
        file.Seek(static_cast<int64_t>(edgeStart), CFile::begin);
        for (const auto& e : edges) e.Write(file, header.wide);
        for (const auto& v : vertices) v.Write(file, header.wide);
        for (const auto& a : areas) a.Write(file, header.wide);
    }
    int32_t& Next(int32_t tip) { return edges[static_cast<std::size_t>(tip / 2)].next[tip % 2]; }
};

// Joins the rings of the vertices that two tips of the meshed block's loop
// leave, so that one vertex record holds both: the loop then passes that
// vertex twice, while every ring and loop still closes. Swapping the two
// tips' ring links merges their rings; the block's own loop runs through
// the ring links of the tips' twins and keeps its tips and node count.
void PassOneVertexTwice(const std::string& modelPath) {
    ModelRecords m(modelPath);
    std::vector<int32_t> tipVertex(2 * m.edges.size(), -1);
    for (std::size_t v = 0; v < m.vertices.size(); ++v) {
        const int32_t first = m.vertices[v].ring;
        if (first < 0) continue;
        int32_t tip = first;
        do {
            tipVertex[static_cast<std::size_t>(tip)] = static_cast<int32_t>(v);
            tip = m.Next(tip);
        } while (tip != first);
    }
    std::vector<int32_t> loop;
    for (const auto& area : m.areas) {
        if ((area.flags & ModelSpace::ModelFile::kAreaMesh) == 0 || area.meshEdgeCount == 0)
            continue;
        int32_t tip = area.contour;
        do {
            loop.push_back(tip);
            tip = m.Next(tip ^ 1);
        } while (tip != area.contour);
        break;
    }
    ASSERT_GE(loop.size(), 4u) << "the builder's square has a meshed block of four sides";
    const int32_t a = loop[1];
    const int32_t b = loop[loop.size() / 2 + 1];
    const int32_t vb = tipVertex[static_cast<std::size_t>(b)];
    ASSERT_NE(tipVertex[static_cast<std::size_t>(a)], vb);
    std::swap(m.Next(a), m.Next(b));
    m.vertices[static_cast<std::size_t>(vb)].ring = -1;
    m.Write(modelPath);
}

TEST(BadModelTest, MeshedLoopPassingAVertexTwiceFailsTheSolve) {
    test_support::TempDir dir;
    test_support::TempDir registry;
    setenv("CALVORA_REGISTRY_ROOT", registry.Path().c_str(), 1);
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[&boxes](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};

    Examples::ProblemBuilder b(dir.Path(), 0);
    b.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).Spacing(0.2);
    b.BlockLabel({0.5, 0.5}, "Air");
    b.EdgeLabel("Ground", Examples::OnLine(0, 0, 0, 1));
    b.EdgeLabel("Plate", Examples::OnLine(1, 0, 1, 1));
    b.Data(CDataDoc::kAreaList, "Air", Examples::Permittivity(8.854e-12f));
    b.Data(CDataDoc::kEdgeList, "Ground", Examples::PrescribedEdge(0));
    b.Data(CDataDoc::kEdgeList, "Plate", Examples::PrescribedEdge(1));
    b.Mesh();
    const std::string problemPath = b.Write("pinched");
    const std::string modelPath = b.File("pinched.mod");
    PassOneVertexTwice(modelPath);

    // The damage is the one under test: the model's checked topology names
    // the vertex passed twice.
    try {
        CFile file(modelPath, CFile::modeRead);
        ModelSpace::ModelTopology topology;
        topology.Read(file);
        ADD_FAILURE() << "the patched model reads as sound";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        EXPECT_NE(std::string(e.what()).find("twice"), std::string::npos) << e.what();
    }

    Examples::OpenedProblem problem(problemPath);
    SolveDialog dialog;
    problem->m_bSolving = true;
    const int result = SolverSpace::SolveLinearProblem(*problem, &dialog);
    problem->m_bSolving = false;
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(problem->m_SolveResult.Failed());
    EXPECT_NE(problem->m_SolveResult.GetText().find("pinched.mod"), std::string::npos)
        << problem->m_SolveResult.GetText();
    EXPECT_FALSE(std::filesystem::exists(ResultsPathOf(problemPath).str()));
    EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
