// Mesh text export of hand-meshed models, compared with files written by
// hand from the format: node numbering, triangles from the mesh rings,
// label block, boundary segments and vertex labels.

#include "model/mesh_text_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "model/area_mesh_io.h"
#include "model/dxf_export.h"
#include "model/model_records.h"
#include "platform/com/com_error.h"
#include "platform/exceptions.h"
#include "tests/model/model_edit_fixture.h"
#include "tests/model/undo_fixtures.h"
#include "tests/temp_dir.h"

namespace {

using namespace undo_test;
using model_edit_test::ReadAll;
using test_support::TempDir;

std::string MeshTextFixture(const std::string& name) {
    return ReadAll(std::string(CALVORA_FIXTURES_DIR) + "/mesh_text/" + name);
}

int16_t AddLabel(CModelDocImpl& doc, const char* name) {
    maLabel* label = doc.labels.NewLabel();
    std::strncpy(label->name, name, 16);
    return static_cast<int16_t>(doc.labels.IndexOf(label));
}

// Gives the triangle's edges their own mesh nodes: edge 0 the listed ones,
// edges 1 and 2 none.
void OwnNodes(Triangle& t, const MeshNodeList& first) {
    t.e[0]->meshNodes = first;
    for (maEdge* e : t.e) {
        e->flags |= FlagOwnNodes;
        e->innerCount = static_cast<int32_t>(e->meshNodes.size());
    }
}

// A fan mesh of the block around one interior node: boundary nodes in
// contour order, mesh edge i from boundary node i to i + 1 (the first B
// edges), then spoke i from boundary node i to the centre. Every node's
// ring holds the tips leaving it ordered clockwise, as the model's rings.
void MeshFan(maArea* block, FloatPoint centre) {
    maAreaCache& mesh = *block->cache;
    AreaMesh::CollectBoundaryNodes(mesh, block->ContourTip());
    std::vector<miNode*> b;
    for (miNode& node : mesh.boundaryNodes) b.push_back(&node);
    const std::size_t n = b.size();
    miNode* c = mesh.meshNodes.New();
    c->x = centre.x;
    c->y = centre.y;
    std::vector<miEdge*> edges;
    for (std::size_t i = 0; i < n; ++i) {
        miEdge* side = mesh.meshEdges.New();
        side->tips[1].node = b[i];
        side->tips[0].node = b[(i + 1) % n];
        edges.push_back(side);
    }
    for (std::size_t i = 0; i < n; ++i) {
        miEdge* spoke = mesh.meshEdges.New();
        spoke->tips[1].node = b[i];
        spoke->tips[0].node = c;
        edges.push_back(spoke);
    }
    std::map<miNode*, std::vector<miTip*>> leaving;
    for (miEdge* e : edges) {
        leaving[e->tips[1].node].push_back(&e->tips[0]);
        leaving[e->tips[0].node].push_back(&e->tips[1]);
    }
    for (auto& [centre, tips] : leaving) {
        miNode* node = centre;
        const auto angle = [node](const miTip* t) {
            return std::atan2(t->node->y - node->y, t->node->x - node->x);
        };
        std::sort(tips.begin(), tips.end(),
                  [&angle](const miTip* a, const miTip* b) { return angle(a) > angle(b); });
        for (std::size_t i = 0; i < tips.size(); ++i) tips[i]->next = tips[(i + 1) % tips.size()];
        node->ring = tips[0];
    }
    block->flags |= FlagMesh;
}

struct FanModel {
    std::unique_ptr<CModelDocImpl> doc;
    Triangle first;
    Triangle second;
};

// Triangle (0,0)-(1,0)-(0,1) whose first edge owns the node (0.5, 0),
// meshed as a fan around (0.25, 0.25); labels "Unused" (used by nothing),
// "Iron" (the block), "Rim" (edge 1), "Pin" (vertex 2). With `second`, the
// same at (5, 0) labelled "Copper".
//
// The export drops "Unused" and squeezes the label pool, which moves the
// last label into the freed first slot: the file's label block reads Pin,
// Iron, Rim (Copper, Iron, Rim, Pin with the second block).
FanModel BuildFans(bool second) {
    FanModel m;
    m.doc = NewModel();
    CModelDocImpl& doc = *m.doc;
    AddLabel(doc, "Unused");
    m.first = AddTriangle(doc, 0, 0, 1);
    OwnNodes(m.first, {{0.5f, 0.0f, 0.1f}});
    MeshFan(m.first.block, FloatPoint{0.25f, 0.25f});
    m.first.block->label = AddLabel(doc, "Iron");
    m.first.e[1]->label = AddLabel(doc, "Rim");
    m.first.v[2]->label = AddLabel(doc, "Pin");
    if (second) {
        m.second = AddTriangle(doc, 5, 0, 1);
        OwnNodes(m.second, {{5.5f, 0.0f, 0.1f}});
        MeshFan(m.second.block, FloatPoint{5.25f, 0.25f});
        m.second.block->label = AddLabel(doc, "Copper");
    }
    return m;
}

bool ExportMeshText(CModelDocImpl& doc, const std::string& path, bool whole,
                    const EditContext& context) {
    ExportRequest request;
    request.path = path;
    request.kind = kExportMeshText;
    request.wholeModel = whole;
    return doc.RunMeshTextExport(request, context);
}

// The numbers of the header line.
std::vector<double> HeaderOf(const std::string& text) {
    std::istringstream line(text.substr(0, text.find("\r\n")));
    std::vector<double> values;
    for (double v; line >> v;) values.push_back(v);
    return values;
}

// Every mesh tip back to index 0 or 1, every mesh node head 0.
void ExpectMeshesRestored(CModelDocImpl& doc) {
    for (maArea& a : doc.areas) {
        for (const miEdge& e : a.cache->meshEdges) {
            EXPECT_EQ(e.tips[0].index, 0);
            EXPECT_EQ(e.tips[1].index, 1);
        }
        for (const miNode& n : a.cache->boundaryNodes) EXPECT_EQ(n.head, 0u);
        for (const miNode& n : a.cache->meshNodes) EXPECT_EQ(n.head, 0u);
    }
    for (maNode& v : doc.nodes) EXPECT_FALSE(v.HasFlag(FlagMark));
    for (maEdge& e : doc.edges) EXPECT_FALSE(e.HasFlag(FlagMark));
    for (maArea& a : doc.areas) EXPECT_FALSE(a.HasFlag(FlagMark));
}

TEST(MeshTextExportTest, WholeModelMatchesTheHandWrittenFile) {
    FanModel m = BuildFans(false);
    TempDir dir;
    ASSERT_TRUE(ExportMeshText(*m.doc, dir.File("fan.txt"), true, ViewContext()));
    EXPECT_EQ(ReadAll(dir.File("fan.txt")), MeshTextFixture("fan_triangle.txt"));
    ExpectMeshesRestored(*m.doc);
    // A second export of the same mesh gives the same file.
    ASSERT_TRUE(ExportMeshText(*m.doc, dir.File("again.txt"), true, ViewContext()));
    EXPECT_EQ(ReadAll(dir.File("again.txt")), ReadAll(dir.File("fan.txt")));
}

TEST(MeshTextExportTest, ASelectedBlockIsWrittenAloneAndNumberedFromZero) {
    FanModel m = BuildFans(true);
    const EditContext automation = ViewContext();  // no owner: the shape selection
    InOperation(*m.doc, automation,
                [&] { m.doc->SetBlockSelected(m.second.block, true, automation); });
    TempDir dir;
    ASSERT_TRUE(ExportMeshText(*m.doc, dir.File("sel.txt"), false, automation));
    EXPECT_EQ(ReadAll(dir.File("sel.txt")), MeshTextFixture("second_block_selected.txt"));
    ExpectMeshesRestored(*m.doc);
}

TEST(MeshTextExportTest, CountsOfUnmeshedModels) {
    struct Row {
        const char* name;
        MeshNodeList firstEdgeNodes;
        bool ownNodes;
        int unit;
        std::vector<double> header;
        int lines;
        const char* blockLabel = "Air";
        const char* labelLines = "\r\nAir\r\nPin\r\n";
    };
    const Row rows[] = {
        // Without own mesh nodes nothing but the labels is written.
        {"no mesh", {}, false, 1, {0, 0, -1, 2, 0, 0, -1, -1, 0.001}, 1 + 2},
        // Edge 0 with 3 nodes: 4 segments; edges 1 and 2 with none: one
        // each. Nodes: 3 vertices and 3 edge nodes; vertex 2's label.
        {"three inner nodes",
         {{0.25f, 0, 0}, {0.5f, 0, 0}, {0.75f, 0, 0}},
         true,
         0,
         {6, 0, -1, 2, 6, 1, -1, -1, 1},
         1 + 6 + 2 + 6 + 1},
        // A name keeps to its one line whatever bytes it holds.
        {"a line end in a label name",
         {},
         false,
         1,
         {0, 0, -1, 2, 0, 0, -1, -1, 0.001},
         1 + 2,
         "Ai\r\nr",
         "\r\nAi  r\r\nPin\r\n"},
        {"a lone line feed in a label name",
         {},
         false,
         1,
         {0, 0, -1, 2, 0, 0, -1, -1, 0.001},
         1 + 2,
         "\nAir",
         "\r\n Air\r\nPin\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        doc->SetCoordinates(0, row.unit, false);
        Triangle t = AddTriangle(*doc, 0, 0, 1);
        if (row.ownNodes) OwnNodes(t, row.firstEdgeNodes);
        t.block->label = AddLabel(*doc, row.blockLabel);
        t.v[2]->label = AddLabel(*doc, "Pin");
        TempDir dir;
        ASSERT_TRUE(ExportMeshText(*doc, dir.File("m.txt"), true, ViewContext()));
        const std::string text = ReadAll(dir.File("m.txt"));
        EXPECT_EQ(HeaderOf(text), row.header);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), row.lines);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), row.lines);
        EXPECT_NE(text.find(row.labelLines), std::string::npos);
    }
}

TEST(MeshTextExportTest, AFileThatCannotBeCreatedIsReported) {
    FanModel m = BuildFans(false);
    TempDir dir;
    const std::string path = dir.File("no-such-folder/m.txt");
    try {
        ExportMeshText(*m.doc, path, true, ViewContext());
        ADD_FAILURE() << "not reported";
    } catch (const CComException& e) {
        EXPECT_EQ(e.GetMessageId(), 30017u);
        EXPECT_NE(e.GetText().find(path), std::string::npos);
    }
    std::vector<std::string> reported;
    GetDxfHooks().fileError = [&reported](const CFileException& e) {
        reported.push_back(e.m_strFileName);
    };
    EditContext interactive = ViewContext();
    interactive.interactive = 1;
    EXPECT_FALSE(ExportMeshText(*m.doc, path, true, interactive));
    GetDxfHooks() = DxfHooks{};
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], path);
}

TEST(MeshTextExportTest, BoundaryNumbersFollowTheContourInEachDirection) {
    FanModel m = BuildFans(false);
    CModelDocImpl& doc = *m.doc;
    MacroIndexer numbers(doc.nodes, doc.edges);
    numbers.Reset();
    numbers.SetVertexNumber(m.first.v[0], 10);
    numbers.SetVertexNumber(m.first.v[1], 11);
    numbers.SetVertexNumber(m.first.v[2], 12);
    numbers.SetFirstInnerNumber(m.first.e[0], 20);
    struct Row {
        const char* name;
        maTip* start;
        std::vector<uint32_t> heads;
    };
    // Walked from the block's side: A, the node of edge 0, B, C. From the
    // outside (tip 1 of edge 0, against the edge): B, the node, A, C.
    const Row rows[] = {
        {"along the edges", &m.first.e[0]->tips[0], {10, 20, 11, 12}},
        {"against the edges", &m.first.e[0]->tips[1], {11, 20, 10, 12}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        maAreaCache& mesh = *m.first.block->cache;
        NumberBoundaryNodes(mesh, row.start, numbers);
        std::vector<uint32_t> heads;
        for (const miNode& n : mesh.boundaryNodes) heads.push_back(n.head);
        EXPECT_EQ(heads, row.heads);
        int i = 0;
        for (const miEdge& e : mesh.meshEdges) {
            const bool boundary = i++ < 4;
            EXPECT_EQ(e.tips[1].index, boundary ? 3 : 1);
            EXPECT_EQ(e.tips[0].index, 0);
        }
    }
}

}  // namespace
