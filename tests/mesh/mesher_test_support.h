#pragma once
// Models drawn through the editing kernel and meshed by the document's
// commands: the fixture that installs the mesher, drawing helpers, and
// counts of what the mesher left in the model's records.

#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <vector>

#include "mesh/area_cutting.h"
#include "mesh/mesh_driver.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "tests/model/undo_fixtures.h"

// The model's planar map holds all its invariants.
#define EXPECT_SOUND_MAP(doc) EXPECT_EQ(undo_test::FaultText(undo_test::PlanarMapFaults(doc)), "")

namespace mesher_test {

using namespace undo_test;

inline constexpr double kPick = 1e-4;

struct Pt {
    double x;
    double y;
};

// Installs the mesher; restores the program-wide hooks, the cancel poll and
// request and the cut limit afterwards.
class MesherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = GetModelHooks();
        MeshSpace::InstallMesher();
        MeshSpace::PollMeshCancel();
    }
    void TearDown() override {
        MeshSpace::SetMeshCancelPoll({});
        MeshSpace::AreaCutter::SetCutLimitOverride(-1.0);
        MeshSpace::SetMeshNodeLimitOverride(0);
        MeshSpace::PollMeshCancel();
        GetModelHooks() = saved;
    }
    ModelHooks saved;
};

// Straight edges through the editing kernel: a closed polygon, or an open
// chain.
inline void Draw(CModelDocImpl& doc, const std::vector<Pt>& points, bool closed) {
    InOperation(doc, ViewContext(), [&] {
        std::vector<maNode*> v;
        for (const Pt& p : points) v.push_back(doc.FindOrAddNode(p.x, p.y, kPick, ViewContext()));
        const std::size_t edges = closed ? v.size() : v.size() - 1;
        for (std::size_t k = 0; k < edges; ++k)
            doc.InsertEdge(v[k], v[(k + 1) % v.size()], 0.0, kPick);
    });
}

inline void DrawPolygon(CModelDocImpl& doc, const std::vector<Pt>& points) {
    Draw(doc, points, true);
}

// A circle about the origin from two half-circle arcs.
inline void DrawCircle(CModelDocImpl& doc, double r) {
    InOperation(doc, ViewContext(), [&] {
        maNode* a = doc.FindOrAddNode(r, 0.0, kPick, ViewContext());
        maNode* b = doc.FindOrAddNode(-r, 0.0, kPick, ViewContext());
        doc.InsertEdge(a, b, std::numbers::pi, kPick);
        doc.InsertEdge(b, a, std::numbers::pi, kPick);
    });
}

// A ring between circles of radius 1 and 2 about the origin.
inline void DrawAnnulus(CModelDocImpl& doc) {
    DrawCircle(doc, 2.0);
    DrawCircle(doc, 1.0);
}

inline std::vector<Pt> Rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// The top-level record of the block holding the point.
inline maArea* BlockAt(CModelDocImpl& doc, double x, double y) {
    maArea* a = doc.AreaAt(x, y);
    return a == nullptr ? nullptr : a->Owner();
}

// The block and its pieces.
inline std::vector<maArea*> Pieces(maArea* block) {
    std::vector<maArea*> pieces{block};
    for (maArea* p = block->next; p != nullptr && p->parent == block; p = p->next) {
        if (p->ContourTip() != nullptr) pieces.push_back(p);
    }
    return pieces;
}

// Vertices and edges that carry the mesher's flag.
inline int CountMesherRecords(CModelDocImpl& doc) {
    int n = 0;
    for (maNode& v : doc.nodes) n += v.HasFlag(FlagMesh) ? 1 : 0;
    for (maEdge& e : doc.edges) n += e.HasFlag(FlagMesh) ? 1 : 0;
    return n;
}

// Meshed blocks (top-level records).
inline int CountMeshedBlocks(CModelDocImpl& doc) {
    int n = 0;
    for (maArea& a : doc.areas) n += a.parent == nullptr && a.HasFlag(FlagMesh) ? 1 : 0;
    return n;
}

// The nodes the model's records account for: fixed vertices, own edge
// nodes and the inner nodes of every area mesh.
inline int32_t RecordNodeCount(CModelDocImpl& doc) {
    int32_t n = 0;
    for (maNode& v : doc.nodes) n += v.HasFlag(FlagFixedNode) ? 1 : 0;
    for (maEdge& e : doc.edges) {
        if (e.HasFlag(FlagOwnNodes)) n += static_cast<int32_t>(e.meshNodes.size());
    }
    for (maArea& a : doc.areas) {
        if (a.cache != nullptr) n += a.cache->meshNodes.GetCount();
    }
    return n;
}

// What a failed or cancelled build must leave: no meshed block, no mesher
// record, no block still marked, no mesh edge in any cache, the node count
// that the records account for, and a sound planar map.
inline void ExpectNoMeshOfTheBuildLeft(CModelDocImpl& doc) {
    EXPECT_EQ(CountMeshedBlocks(doc), 0);
    EXPECT_EQ(CountMesherRecords(doc), 0);
    for (maArea& a : doc.areas) {
        EXPECT_FALSE(a.HasFlag(FlagMark));
        if (a.cache != nullptr) {
            EXPECT_EQ(a.cache->meshEdges.GetCount(), 0);
        }
    }
    EXPECT_EQ(doc.meshNodeCount, RecordNodeCount(doc));
    EXPECT_SOUND_MAP(doc);
}

// The context of an edit made by the user (messages shown, not thrown).
inline EditContext Interactive() {
    EditContext c = ViewContext();
    c.interactive = 1;
    return c;
}

}  // namespace mesher_test
