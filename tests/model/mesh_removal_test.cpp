// Mesh removal before an edit: meshed blocks built by hand (auxiliary
// vertices and edges, pieces, fixed nodes, own mesh-node lists, mesh nodes
// in the caches) lose everything the mesher added and get their contours
// traced anew; undo gives the meshed state back.

#include "model/mesh_removal.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/linking.h"
#include "model/model_records.h"
#include "tests/model/model_edit_fixture.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using model_edit_test::Blocks;

#define EXPECT_SOUND_MAP(doc) EXPECT_EQ(FaultText(PlanarMapFaults(doc)), "")

// Restores the program-wide hooks when a test ends.
struct HooksGuard {
    ModelHooks saved = GetModelHooks();
    ~HooksGuard() { GetModelHooks() = saved; }
};

void CheckRebuildUndoRedo(CModelDocImpl& doc, const std::function<void()>& edit) {
    const std::string before = Snapshot(doc);
    InOperation(doc, ViewContext(), edit);
    EXPECT_SOUND_MAP(doc);
    const std::string after = Snapshot(doc);
    ASSERT_NE(before, after);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Snapshot(doc), before);
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(Snapshot(doc), after);
    EXPECT_SOUND_MAP(doc);
}

// An auxiliary edge of the mesher, linked in mesh mode.
maEdge* LinkAux(CModelDocImpl& doc, maNode* a, maNode* b) {
    maEdge* e = doc.edges.NewEdge();
    e->tips[1].node = a;
    e->tips[0].node = b;
    e->flags |= FlagMesh;
    doc.LinkEdge(e, 1);
    return e;
}

// Fixes an edge's mesh nodes by hand: one entry per given x (on y = 0) or
// at its midpoint.
void GiveOwnNodes(maEdge& e, std::vector<MeshNodeEntry> entries) {
    if (entries.empty()) {
        entries.push_back(
            MeshNodeEntry{(e.Start()->x + e.End()->x) / 2, (e.Start()->y + e.End()->y) / 2, 0});
    }
    e.meshNodes = std::move(entries);
    e.innerCount = static_cast<int32_t>(e.meshNodes.size());
    e.flags |= FlagOwnNodes;
}

void AddMeshNodes(maArea& a, int n) {
    for (int k = 0; k < n; ++k) a.cache->meshNodes.Allocate();
}

maEdge* DirectedEdge(CModelDocImpl& doc, const maNode* s, const maNode* e) {
    for (maEdge& edge : doc.edges) {
        if (edge.Start() == s && edge.End() == e) return &edge;
    }
    return nullptr;
}

// A block O (0,0)-(4,4) with a hole holding block I (1,2)-(2,3) and a lone
// vertex c at (3,1), then meshed by hand as the mesher leaves it: the
// bottom edge split at auxiliary vertex m (2,0), c hung on an auxiliary
// edge from m, the hole joined to the corner (0,0), and O cut into two
// pieces by an auxiliary edge from (4,4) to (2,3). Every contour vertex, m
// and c are fixed nodes, every edge of O has its own mesh nodes, and the
// two pieces hold interior mesh nodes.
struct MeshedFixture {
    std::unique_ptr<CModelDocImpl> doc = NewModel();
    maNode* p[4] = {};
    maNode* q[4] = {};
    maNode* c = nullptr;
    maNode* m = nullptr;
    maArea* outer = nullptr;
    maArea* inner = nullptr;
    maEdge* bottom = nullptr;
    int areasBeforeMesh = 0;
    int nodesBeforeMesh = 0;
    int edgesBeforeMesh = 0;
    static constexpr int kInteriorOuter = 5;
    static constexpr int kInteriorPiece = 3;

    MeshedFixture() {
        CModelDocImpl& d = *doc;
        InOperation(d, ViewContext(), [&] {
            const float px[4] = {0, 4, 4, 0}, py[4] = {0, 0, 4, 4};
            for (int k = 0; k < 4; ++k) p[k] = AddLoneVertex(d, px[k], py[k]);
            for (int k = 0; k < 4; ++k) LinkNewEdge(d, p[k], p[(k + 1) % 4]);
            outer = Blocks(d).at(0);
            const float qx[4] = {1, 2, 2, 1}, qy[4] = {2, 2, 3, 3};
            for (int k = 0; k < 4; ++k) q[k] = AddLoneVertex(d, qx[k], qy[k], outer);
            for (int k = 0; k < 4; ++k) LinkNewEdge(d, q[k], q[(k + 1) % 4]);
            c = AddLoneVertex(d, 3, 1, outer);
        });
        for (maArea* b : Blocks(d)) {
            if (b != outer) inner = b;
        }
        bottom = DirectedEdge(d, p[0], p[1]);
        areasBeforeMesh = d.areas.GetCount();
        nodesBeforeMesh = d.nodes.GetCount();
        edgesBeforeMesh = d.edges.GetCount();

        InOperation(d, ViewContext(), [&] {
            for (maEdge& e : d.edges) {
                if (&e == bottom) {
                    GiveOwnNodes(e, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
                } else {
                    GiveOwnNodes(e, {});
                }
            }
            outer->flags |= FlagMesh;
            m = d.nodes.NewNode();
            m->x = 2;
            m->y = 0;
            m->flags |= FlagMesh;
            d.SplitMeshedEdge(bottom, m);
            LinkAux(d, m, c);
            LinkAux(d, p[0], q[0]);
            LinkAux(d, p[2], q[2]);
            for (maNode* v : {p[0], p[1], p[2], p[3], q[0], q[1], q[2], q[3], m, c}) {
                v->flags |= FlagFixedNode;
            }
            AddMeshNodes(*outer, kInteriorOuter);
            ASSERT_NE(outer->next, nullptr);
            AddMeshNodes(*outer->next, kInteriorPiece);
            // Interior nodes, 10 fixed vertices and the own nodes of the
            // edges (2 on the split bottom edge, 1 on each other edge).
            d.meshNodeCount = kInteriorOuter + kInteriorPiece + 10 + 2 + 3 + 4;
        });
    }
};

TEST(MeshRemovalTest, HandBuiltMeshIsSoundBeforeRemoval) {
    MeshedFixture f;
    CModelDocImpl& doc = *f.doc;
    EXPECT_SOUND_MAP(doc);
    // The mesher's state: one piece under the block, no hole or lone-vertex
    // records, c on an auxiliary edge, the bottom edge in two pieces.
    const std::vector<maArea*> children = Children(*f.outer);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(children[0]->HasFlag(FlagMesh));
    EXPECT_FALSE(f.c->HasFlag(FlagIsolated));
    EXPECT_EQ(f.bottom->End(), f.m);
    EXPECT_EQ(doc.edges.GetCount(), f.edgesBeforeMesh + 4);
    EXPECT_DOUBLE_EQ(f.outer->SignedArea() + children[0]->SignedArea(), 15.0);
}

TEST(MeshRemovalTest, RemovalRestoresThePlainTopologyAndUndoes) {
    MeshedFixture f;
    CModelDocImpl& doc = *f.doc;
    CheckRebuildUndoRedo(doc, [&] { doc.RebuildAreasOf(f.outer); });

    EXPECT_EQ(doc.meshNodeCount, 0);
    EXPECT_FALSE(f.outer->HasFlag(FlagMesh));
    EXPECT_EQ(f.outer->cache->meshNodes.GetCount(), 0);
    EXPECT_EQ(doc.nodes.GetCount(), f.nodesBeforeMesh);
    EXPECT_EQ(doc.edges.GetCount(), f.edgesBeforeMesh);
    EXPECT_EQ(doc.areas.GetCount(), f.areasBeforeMesh);
    for (maNode& v : doc.nodes) {
        EXPECT_FALSE(v.HasFlag(FlagMesh));
        EXPECT_FALSE(v.HasFlag(FlagFixedNode));
    }
    for (maEdge& e : doc.edges) {
        EXPECT_FALSE(e.HasFlag(FlagMesh));
        EXPECT_FALSE(e.HasFlag(FlagOwnNodes));
        EXPECT_TRUE(e.meshNodes.empty());
    }
    // The bottom edge is one edge again between the vertices it joined.
    EXPECT_EQ(f.bottom->Start(), f.p[0]);
    EXPECT_EQ(f.bottom->End(), f.p[1]);
    // The lone vertex and the hole have their records back.
    EXPECT_TRUE(f.c->HasFlag(FlagIsolated));
    EXPECT_EQ(HostBlock(*f.c), f.outer);
    int holes = 0;
    for (maArea* child : Children(*f.outer)) {
        if (child->HasFlag(FlagLoneNode)) continue;
        ++holes;
        EXPECT_DOUBLE_EQ(child->SignedArea(), -1.0);
        EXPECT_FALSE(child->HasFlag(FlagDegenerate));
    }
    EXPECT_EQ(holes, 1);
    EXPECT_DOUBLE_EQ(f.outer->SignedArea(), 16.0);
    EXPECT_DOUBLE_EQ(BlockArea(*f.outer), 15.0);
    EXPECT_DOUBLE_EQ(BlockArea(*f.inner), 1.0);
}

TEST(MeshRemovalTest, EditsInsideAMeshedBlockRemoveItsMeshFirst) {
    enum class Edit { LinkToLoneVertex, RemoveBoundaryPiece };
    struct Row {
        const char* name;
        Edit edit;
    };
    const Row rows[] = {
        {"linking an edge to the hung vertex", Edit::LinkToLoneVertex},
        {"removing the second piece of a split edge", Edit::RemoveBoundaryPiece},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MeshedFixture f;
        CModelDocImpl& doc = *f.doc;
        maEdge* second = nullptr;
        for (maEdge& e : doc.edges) {
            if (e.Start() == f.m && e.End() == f.p[1]) second = &e;
        }
        ASSERT_NE(second, nullptr);
        CheckRebuildUndoRedo(doc, [&] {
            if (row.edit == Edit::LinkToLoneVertex) {
                LinkNewEdge(doc, f.p[1], f.c);
            } else {
                doc.RemoveEdge(second);
            }
        });
        EXPECT_EQ(doc.meshNodeCount, 0);
        for (maArea& a : doc.areas) EXPECT_FALSE(a.HasFlag(FlagMesh));
        for (maNode& v : doc.nodes) EXPECT_FALSE(v.HasFlag(FlagMesh));
        for (maEdge& e : doc.edges) EXPECT_FALSE(e.HasFlag(FlagMesh));
        if (row.edit == Edit::LinkToLoneVertex) {
            EXPECT_FALSE(f.c->HasFlag(FlagIsolated));
            EXPECT_DOUBLE_EQ(BlockArea(*f.outer), 15.0);
            EXPECT_EQ(doc.edges.GetCount(), f.edgesBeforeMesh + 1);
        } else {
            // The whole bottom edge went: the outer block merged with the
            // outside, which takes over the hole (now the outline of I) and
            // the lone vertex.
            EXPECT_EQ(doc.edges.GetCount(), f.edgesBeforeMesh - 1);
            EXPECT_EQ(Blocks(doc).size(), 1u);
            EXPECT_EQ(HostBlock(*f.c), Region(doc));
        }
    }
}

// Two meshed squares A (0,0)-(2,2) and B (2,0)-(4,2) sharing the edge from
// (2,0) to (2,2); every vertex fixed, every edge with one own node, two
// interior nodes in each block.
struct TwinFixture {
    std::unique_ptr<CModelDocImpl> doc = NewModel();
    maNode* v[6] = {};
    maArea* west = nullptr;
    maArea* east = nullptr;
    maEdge* shared = nullptr;

    TwinFixture() {
        CModelDocImpl& d = *doc;
        InOperation(d, ViewContext(), [&] {
            const float xs[6] = {0, 2, 4, 4, 2, 0}, ys[6] = {0, 0, 0, 2, 2, 2};
            for (int k = 0; k < 6; ++k) v[k] = AddLoneVertex(d, xs[k], ys[k]);
            for (int k = 0; k < 6; ++k) LinkNewEdge(d, v[k], v[(k + 1) % 6]);
            shared = LinkNewEdge(d, v[1], v[4]);
        });
        for (maArea* b : Blocks(d)) {
            (b->Locate(FloatPoint{1, 1}) == 2 ? west : east) = b;
        }
        InOperation(d, ViewContext(), [&] {
            for (maEdge& e : d.edges) GiveOwnNodes(e, {});
            for (maNode* n : v) n->flags |= FlagFixedNode;
            for (maArea* b : {west, east}) {
                b->flags |= FlagMesh;
                AddMeshNodes(*b, 2);
            }
            d.meshNodeCount = 2 + 2 + 6 + 7;
        });
    }
};

TEST(MeshRemovalTest, NeighbouringMeshKeepsTheSharedBoundary) {
    TwinFixture f;
    CModelDocImpl& doc = *f.doc;
    EXPECT_SOUND_MAP(doc);
    CheckRebuildUndoRedo(doc, [&] { doc.RebuildAreasOf(f.west); });
    // West's interior (2), its own corners (2) and its own edges (3) go.
    EXPECT_EQ(doc.meshNodeCount, 17 - 2 - 2 - 3);
    EXPECT_FALSE(f.west->HasFlag(FlagMesh));
    EXPECT_TRUE(f.east->HasFlag(FlagMesh));
    EXPECT_TRUE(f.shared->HasFlag(FlagOwnNodes));
    EXPECT_EQ(f.shared->innerCount, 1);
    EXPECT_TRUE(f.v[1]->HasFlag(FlagFixedNode));
    EXPECT_TRUE(f.v[4]->HasFlag(FlagFixedNode));
    EXPECT_FALSE(f.v[0]->HasFlag(FlagFixedNode));
    EXPECT_FALSE(f.v[5]->HasFlag(FlagFixedNode));
    EXPECT_FALSE(DirectedEdge(doc, f.v[0], f.v[1])->HasFlag(FlagOwnNodes));
    EXPECT_TRUE(DirectedEdge(doc, f.v[2], f.v[3])->HasFlag(FlagOwnNodes));
}

TEST(MeshRemovalTest, AreaCommandsChooseTheirBlocks) {
    struct Row {
        const char* name;
        int code;
        bool westRemoved;
        bool eastRemoved;
    };
    const Row rows[] = {
        {"all meshes", AreaCommand::kRemoveAllMeshes, true, true},
        {"unlabelled meshes", AreaCommand::kRemoveUnlabelledMeshes, false, true},
        {"selected meshes", AreaCommand::kRemoveSelectedMeshes, false, true},
        {"unknown code", 32821, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HooksGuard guard;
        TwinFixture f;
        CModelDocImpl& doc = *f.doc;
        InOperation(doc, ViewContext(), [&] {
            maLabel* l = doc.labels.NewLabel();
            l->name[0] = 'L';
            f.west->SetLabel(static_cast<int16_t>(doc.labels.IndexOf(l)));
            doc.SetBlockSelected(f.east, true, doc.GetEditContext());
        });
        std::vector<void*> updated;
        GetModelHooks().updateViews = [&](CModelDocImpl&, int hint, void* object) {
            if (hint == 4) updated.push_back(object);
        };
        InOperation(doc, ViewContext(), [&] { doc.RunAreaCommand(row.code, 0); });
        EXPECT_SOUND_MAP(doc);
        EXPECT_EQ(f.west->HasFlag(FlagMesh), !row.westRemoved);
        EXPECT_EQ(f.east->HasFlag(FlagMesh), !row.eastRemoved);
        const std::size_t removed = (row.westRemoved ? 1u : 0u) + (row.eastRemoved ? 1u : 0u);
        EXPECT_EQ(updated.size(), removed);
        for (maArea& a : doc.areas) EXPECT_FALSE(a.HasFlag(FlagCollected));
    }
}

TEST(MeshRemovalTest, EveryPassShowsItsTextAndTheBarGoesIdle) {
    HooksGuard guard;
    MeshedFixture f;
    CModelDocImpl& doc = *f.doc;
    GetModelHooks().loadString = [](int id) { return "T" + std::to_string(id); };
    std::vector<std::string> shown;
    GetModelHooks().showStatusMessage = [&](std::string_view text) { shown.emplace_back(text); };
    doc.BeginOperation(Op(), ViewContext());
    shown.clear();
    doc.RebuildAreasOf(f.outer);
    const std::vector<std::string> texts = shown;
    doc.EndOperation();

    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "");
    // The passes in order; a pass that lasts past a second shows more stars.
    std::vector<int> passes;
    for (std::size_t k = 0; k + 1 < texts.size(); ++k) {
        const std::string& t = texts[k];
        ASSERT_GE(t.size(), 7u) << t;
        const int id = std::stoi(t.substr(1, 5));
        EXPECT_EQ(t.substr(6).find_first_not_of('*'), std::string::npos) << t;
        if (t.substr(6) == "*") passes.push_back(id);
    }
    const std::vector<int> expected = {32856, 32857, 32858, 32859, 32860,
                                       32861, 32862, 32863, 32856};
    EXPECT_EQ(passes, expected);
}

TEST(MeshRemovalTest, ProgressTextRestartsEveryTwentySteps) {
    struct Row {
        int second;
        const char* text;
    };
    const Row rows[] = {
        {0, "P*"},  {1, "P**"},      {19, "P********************"},
        {20, "P*"}, {21, "P**"},     {39, "P********************"},
        {40, "P*"}, {45, "P******"},
    };
    ProgressText text(std::string("P"), "*", 20);
    int next = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.second);
        std::string last;
        for (; next <= row.second; ++next) last = text.Step(next, 0, 0);
        EXPECT_EQ(last, row.text);
    }
    // The start offset counts from the pass's own start; the set cycles
    // with the period.
    ProgressText cycling(std::string("Q"), "ab", 2);
    EXPECT_EQ(cycling.Step(5, 0, 5), "Qa");
    EXPECT_EQ(cycling.Step(6, 0, 5), "Qaa");
    EXPECT_EQ(cycling.Step(7, 0, 5), "Qb");
    EXPECT_EQ(cycling.Step(8, 0, 5), "Qbb");
    EXPECT_EQ(cycling.Step(9, 0, 5), "Qa");
}

}  // namespace
