// Linking and unlinking edges: rings, contours and area records follow the
// edges that enter and leave the planar map, and every step undoes.

#include "model/linking.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "model/model_records.h"
#include "tests/model/model_edit_fixture.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using model_edit_test::Blocks;
using model_edit_test::CheckUndoRedo;

#define EXPECT_SOUND_MAP(doc) EXPECT_EQ(FaultText(PlanarMapFaults(doc)), "")

int CountAreas(CModelDocImpl& doc) { return doc.areas.GetCount(); }

// The block whose region holds the point strictly inside.
maArea* BlockAt(CModelDocImpl& doc, float x, float y) {
    for (maArea* b : Blocks(doc)) {
        if (b->Locate(FloatPoint{x, y}) != 2) continue;
        bool inHole = false;
        for (maArea* c : Children(*b)) {
            if (!c->HasFlag(FlagLoneNode) && c->Locate(FloatPoint{x, y}) == 2) inHole = true;
        }
        if (!inHole) return b;
    }
    return nullptr;
}

int16_t NewLabel(CModelDocImpl& doc, const char* text) {
    maLabel* l = doc.labels.NewLabel();
    std::strncpy(l->name, text, kLabelNameSize - 1);
    return static_cast<int16_t>(doc.labels.IndexOf(l));
}

// ---------------------------------------------------------------------------
// Closing a rectangle

struct RectangleRow {
    const char* name;
    int order[4];      // which side is drawn 1st, 2nd, ... (side k: corner k to k+1)
    bool reversed[4];  // side drawn from corner k+1 to corner k
};

const RectangleRow kRectangleRows[] = {
    {"counterclockwise sides", {0, 1, 2, 3}, {false, false, false, false}},
    {"clockwise sides", {0, 1, 2, 3}, {true, true, true, true}},
    {"mixed directions", {0, 1, 2, 3}, {false, true, false, true}},
    {"last side in the middle", {3, 0, 2, 1}, {true, false, false, true}},
};

TEST(LinkingTest, FourthSideOfRectangleMakesBlockAndAdoptsInnerVertex) {
    const float w = 3.0f, h = 2.0f;
    for (const RectangleRow& row : kRectangleRows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        maNode* corner[4] = {};
        maNode* inner = nullptr;
        maNode* outer = nullptr;
        InOperation(*doc, ViewContext(), [&] {
            const float xs[4] = {0.0f, w, w, 0.0f};
            const float ys[4] = {0.0f, 0.0f, h, h};
            for (int k = 0; k < 4; ++k) corner[k] = AddLoneVertex(*doc, xs[k], ys[k]);
            inner = AddLoneVertex(*doc, 1.0f, 1.0f);
            outer = AddLoneVertex(*doc, 5.0f, 1.0f);
        });
        const auto draw = [&](int step) {
            const int k = row.order[step];
            maNode* a = corner[k];
            maNode* b = corner[(k + 1) % 4];
            if (row.reversed[k]) std::swap(a, b);
            LinkNewEdge(*doc, a, b);
        };
        for (int step = 0; step < 3; ++step) {
            InOperation(*doc, ViewContext(), [&] { draw(step); });
            EXPECT_SOUND_MAP(*doc);
            EXPECT_TRUE(Blocks(*doc).empty());
        }
        CheckUndoRedo(*doc, [&] { draw(3); });

        const std::vector<maArea*> blocks = Blocks(*doc);
        ASSERT_EQ(blocks.size(), 1u);
        maArea* block = blocks[0];
        EXPECT_DOUBLE_EQ(block->SignedArea(), static_cast<double>(w) * h);
        EXPECT_EQ(block->label, -1);
        EXPECT_EQ(HostBlock(*inner), block);
        EXPECT_EQ(HostBlock(*outer), Region(*doc));
        // The outside of the rectangle is a clockwise child of the region.
        ASSERT_NE(block->ContourTip(), nullptr);
        maArea* outside = block->ContourTip()->Partner()->area;
        ASSERT_NE(outside, nullptr);
        EXPECT_EQ(outside->parent, Region(*doc));
        EXPECT_DOUBLE_EQ(outside->SignedArea(), -static_cast<double>(w) * h);
    }
}

// ---------------------------------------------------------------------------
// Splitting a block and merging it back

// A labelled block (0,0)-(4,2) with vertices halfway along the bottom and
// top, and lone vertices at (1,1) and (3,1).
struct SplitFixture {
    std::unique_ptr<CModelDocImpl> doc = NewModel();
    maNode* v[6] = {};
    maNode* left = nullptr;
    maNode* right = nullptr;
    maArea* block = nullptr;
    int16_t label = -1;

    SplitFixture() {
        InOperation(*doc, ViewContext(), [&] {
            const float xs[6] = {0, 2, 4, 4, 2, 0};
            const float ys[6] = {0, 0, 0, 2, 2, 2};
            for (int k = 0; k < 6; ++k) v[k] = AddLoneVertex(*doc, xs[k], ys[k]);
            for (int k = 0; k < 6; ++k) LinkNewEdge(*doc, v[k], v[(k + 1) % 6]);
            block = Blocks(*doc).at(0);
            label = NewLabel(*doc, "Iron");
            block->SetLabel(label);
            left = AddLoneVertex(*doc, 1, 1, block);
            right = AddLoneVertex(*doc, 3, 1, block);
        });
    }
};

TEST(LinkingTest, EdgeAcrossBlockSplitsItAndDistributesChildren) {
    SplitFixture f;
    CModelDocImpl& doc = *f.doc;
    maEdge* cut = nullptr;
    CheckUndoRedo(doc, [&] { cut = LinkNewEdge(doc, f.v[1], f.v[4]); });

    const std::vector<maArea*> blocks = Blocks(doc);
    ASSERT_EQ(blocks.size(), 2u);
    maArea* west = BlockAt(doc, 1.0f, 0.5f);
    maArea* east = BlockAt(doc, 3.0f, 0.5f);
    ASSERT_NE(west, nullptr);
    ASSERT_NE(east, nullptr);
    EXPECT_NE(west, east);
    EXPECT_DOUBLE_EQ(west->SignedArea(), 4.0);
    EXPECT_DOUBLE_EQ(east->SignedArea(), 4.0);
    EXPECT_EQ(west->label, f.label);
    EXPECT_EQ(east->label, f.label);
    EXPECT_EQ(HostBlock(*f.left), west);
    EXPECT_EQ(HostBlock(*f.right), east);
    // The new block is known to the attribute model.
    maArea* made = west == f.block ? east : west;
    EXPECT_NE(made->entity.id, 0);
    // The cut has a different block on each side.
    EXPECT_NE(cut->tips[0].area, cut->tips[1].area);
}

struct MergeRow {
    const char* name;
    const char* westLabel;  // null: no label
    const char* eastLabel;
    bool keepsLabel;  // the merged block keeps the west label
};

const MergeRow kMergeRows[] = {
    {"equal labels", "Iron", "Iron", true},
    {"different labels", "Iron", "Air", false},
    {"one side unlabelled", "Iron", nullptr, false},
    {"other side unlabelled", nullptr, "Iron", false},
    {"both unlabelled", nullptr, nullptr, true},
};

TEST(LinkingTest, RemovingSharedEdgeMergesBlocksAndTheirLabels) {
    for (const MergeRow& row : kMergeRows) {
        SCOPED_TRACE(row.name);
        SplitFixture f;
        CModelDocImpl& doc = *f.doc;
        maEdge* cut = nullptr;
        int16_t westLabel = -1;
        InOperation(doc, ViewContext(), [&] {
            cut = LinkNewEdge(doc, f.v[1], f.v[4]);
            westLabel = row.westLabel ? NewLabel(doc, row.westLabel) : int16_t{-1};
            // Equal names share one label record.
            const bool same =
                row.westLabel && row.eastLabel && std::strcmp(row.westLabel, row.eastLabel) == 0;
            const int16_t eastLabel = same            ? westLabel
                                      : row.eastLabel ? NewLabel(doc, row.eastLabel)
                                                      : int16_t{-1};
            BlockAt(doc, 1, 0.5f)->SetLabel(westLabel);
            BlockAt(doc, 3, 0.5f)->SetLabel(eastLabel);
        });
        const int areasBefore = CountAreas(doc);
        CheckUndoRedo(doc, [&] { doc.RemoveEdge(cut); });

        const std::vector<maArea*> blocks = Blocks(doc);
        ASSERT_EQ(blocks.size(), 1u);
        maArea* merged = blocks[0];
        EXPECT_DOUBLE_EQ(merged->SignedArea(), 8.0);
        EXPECT_DOUBLE_EQ(BlockArea(*merged), 8.0);
        EXPECT_EQ(merged->label, row.keepsLabel ? westLabel : int16_t{-1});
        EXPECT_EQ(HostBlock(*f.left), merged);
        EXPECT_EQ(HostBlock(*f.right), merged);
        EXPECT_EQ(CountAreas(doc), areasBefore - 1);
        EXPECT_EQ(doc.edges.GetCount(), 6);
    }
}

// ---------------------------------------------------------------------------
// Holes and bridges

// Outer block (0,0)-(10,8) with an inner block (3,2)-(6,5) drawn inside it.
struct HoleFixture {
    std::unique_ptr<CModelDocImpl> doc = NewModel();
    maNode* o[4] = {};
    maNode* i[4] = {};
    maArea* outer = nullptr;

    HoleFixture() {
        InOperation(*doc, ViewContext(), [&] {
            const float ox[4] = {0, 10, 10, 0}, oy[4] = {0, 0, 8, 8};
            for (int k = 0; k < 4; ++k) o[k] = AddLoneVertex(*doc, ox[k], oy[k]);
            for (int k = 0; k < 4; ++k) LinkNewEdge(*doc, o[k], o[(k + 1) % 4]);
            outer = Blocks(*doc).at(0);
            const float ix[4] = {3, 6, 6, 3}, iy[4] = {2, 2, 5, 5};
            for (int k = 0; k < 4; ++k) i[k] = AddLoneVertex(*doc, ix[k], iy[k], outer);
        });
    }

    void DrawInner() {
        InOperation(*doc, ViewContext(), [&] {
            for (int k = 0; k < 4; ++k) LinkNewEdge(*doc, i[k], i[(k + 1) % 4]);
        });
    }
};

TEST(LinkingTest, RectangleInsideRectangleBecomesHole) {
    HoleFixture f;
    CModelDocImpl& doc = *f.doc;
    InOperation(doc, ViewContext(), [&] {
        for (int k = 0; k < 3; ++k) LinkNewEdge(doc, f.i[k], f.i[k + 1]);
    });
    EXPECT_SOUND_MAP(doc);
    CheckUndoRedo(doc, [&] { LinkNewEdge(doc, f.i[3], f.i[0]); });

    ASSERT_EQ(Blocks(doc).size(), 2u);
    maArea* inner = BlockAt(doc, 4.5f, 3.5f);
    ASSERT_NE(inner, nullptr);
    EXPECT_NE(inner, f.outer);
    EXPECT_EQ(BlockAt(doc, 1.0f, 1.0f), f.outer);
    EXPECT_DOUBLE_EQ(f.outer->SignedArea(), 80.0);
    EXPECT_DOUBLE_EQ(BlockArea(*f.outer), 80.0 - 9.0);
    EXPECT_DOUBLE_EQ(BlockArea(*inner), 9.0);
    const std::vector<maArea*> holes = Children(*f.outer);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_DOUBLE_EQ(holes[0]->SignedArea(), -9.0);
    EXPECT_FALSE(holes[0]->HasFlag(FlagDegenerate));
}

struct BridgeRow {
    const char* name;
    bool fromOuter;  // the bridge starts at the outer contour
};

const BridgeRow kBridgeRows[] = {
    {"from the outer contour", true},
    {"from the hole", false},
};

TEST(LinkingTest, BridgeJoinsHoleToContourAndItsRemovalSplitsThemAgain) {
    for (const BridgeRow& row : kBridgeRows) {
        SCOPED_TRACE(row.name);
        HoleFixture f;
        f.DrawInner();
        CModelDocImpl& doc = *f.doc;
        maEdge* bridge = nullptr;
        CheckUndoRedo(doc, [&] {
            bridge =
                row.fromOuter ? LinkNewEdge(doc, f.o[0], f.i[0]) : LinkNewEdge(doc, f.i[0], f.o[0]);
        });
        // The hole's loop is now part of the outer contour.
        EXPECT_TRUE(Children(*f.outer).empty());
        EXPECT_EQ(bridge->tips[0].area, f.outer);
        EXPECT_EQ(bridge->tips[1].area, f.outer);
        EXPECT_DOUBLE_EQ(f.outer->SignedArea(), 80.0 - 9.0);

        CheckUndoRedo(doc, [&] { doc.RemoveEdge(bridge); });
        EXPECT_DOUBLE_EQ(f.outer->SignedArea(), 80.0);
        const std::vector<maArea*> holes = Children(*f.outer);
        ASSERT_EQ(holes.size(), 1u);
        EXPECT_DOUBLE_EQ(holes[0]->SignedArea(), -9.0);
        EXPECT_DOUBLE_EQ(BlockArea(*f.outer), 71.0);
    }
}

TEST(LinkingTest, RemovingInnerSideMergesInnerBlockIntoHole) {
    HoleFixture f;
    f.DrawInner();
    CModelDocImpl& doc = *f.doc;
    maEdge* side = nullptr;
    for (maEdge& e : doc.edges) {
        if (e.Start() == f.i[3] && e.End() == f.i[0]) side = &e;
    }
    ASSERT_NE(side, nullptr);
    CheckUndoRedo(doc, [&] { doc.RemoveEdge(side); });
    ASSERT_EQ(Blocks(doc).size(), 1u);
    EXPECT_DOUBLE_EQ(BlockArea(*f.outer), 80.0);
    const std::vector<maArea*> children = Children(*f.outer);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(children[0]->HasFlag(FlagDegenerate));
}

// ---------------------------------------------------------------------------
// Dangling edges

struct DanglingRow {
    const char* name;
    bool fromCorner;  // the edge starts at the block's corner
};

const DanglingRow kDanglingRows[] = {
    {"edge from the contour", true},
    {"edge to the contour", false},
};

TEST(LinkingTest, EdgeToLoneVertexAbsorbsItsRecordAndRemovalGivesItBack) {
    for (const DanglingRow& row : kDanglingRows) {
        SCOPED_TRACE(row.name);
        HoleFixture f;  // only the outer block and four lone vertices
        CModelDocImpl& doc = *f.doc;
        maNode* lone = f.i[0];
        const int areasBefore = CountAreas(doc);
        maEdge* spur = nullptr;
        CheckUndoRedo(doc, [&] {
            spur = row.fromCorner ? LinkNewEdge(doc, f.o[0], lone) : LinkNewEdge(doc, lone, f.o[0]);
        });
        EXPECT_FALSE(lone->HasFlag(FlagIsolated));
        EXPECT_EQ(CountAreas(doc), areasBefore - 1);
        EXPECT_EQ(spur->tips[0].area, f.outer);
        EXPECT_EQ(spur->tips[1].area, f.outer);
        EXPECT_DOUBLE_EQ(f.outer->SignedArea(), 80.0);
        EXPECT_EQ(Children(*f.outer).size(), 3u);

        CheckUndoRedo(doc, [&] { doc.RemoveEdge(spur); });
        ASSERT_EQ(Blocks(doc).size(), 1u);
        EXPECT_EQ(Blocks(doc)[0], f.outer);
        EXPECT_DOUBLE_EQ(f.outer->SignedArea(), 80.0);
        EXPECT_TRUE(lone->HasFlag(FlagIsolated));
        EXPECT_EQ(HostBlock(*lone), f.outer);
        EXPECT_EQ(CountAreas(doc), areasBefore);
    }
}

TEST(LinkingTest, RemovingLastEdgeOfTwoLoneEndsLeavesTwoLoneVertices) {
    auto doc = NewModel();
    maNode* a = nullptr;
    maNode* b = nullptr;
    maEdge* e = nullptr;
    InOperation(*doc, ViewContext(), [&] {
        a = AddLoneVertex(*doc, 0, 0);
        b = AddLoneVertex(*doc, 1, 0);
        e = LinkNewEdge(*doc, a, b);
    });
    EXPECT_SOUND_MAP(*doc);
    EXPECT_FALSE(a->HasFlag(FlagIsolated));
    CheckUndoRedo(*doc, [&] { doc->RemoveEdge(e); });
    EXPECT_EQ(HostBlock(*a), Region(*doc));
    EXPECT_EQ(HostBlock(*b), Region(*doc));
    EXPECT_EQ(doc->edges.GetCount(), 0);
}

// ---------------------------------------------------------------------------
// Ring order

TEST(LinkingTest, TangentArcsAreOrderedByCurvature) {
    auto doc = NewModel();
    maNode* v = nullptr;
    maEdge* line = nullptr;
    maEdge* wide = nullptr;
    maEdge* tight = nullptr;
    const double quarter = std::numbers::pi / 2;
    InOperation(*doc, ViewContext(), [&] {
        v = AddLoneVertex(*doc, 0, 0);
        maNode* west = AddLoneVertex(*doc, -1, 0);
        maNode* wideEnd = AddLoneVertex(*doc, 2, 2);
        maNode* tightEnd = AddLoneVertex(*doc, 1, 1);
        line = LinkNewEdge(*doc, v, west);
        // Both arcs leave v heading east and turn left; the tighter one turns
        // sooner, so it lies counterclockwise of the wider one.
        wide = LinkNewEdge(*doc, v, wideEnd, quarter);
        tight = LinkNewEdge(*doc, v, tightEnd, quarter);
    });
    EXPECT_SOUND_MAP(*doc);
    // Clockwise from the westward line: the tight arc, then the wide one.
    EXPECT_EQ(line->tips[0].next, &tight->tips[0]);
    EXPECT_EQ(tight->tips[0].next, &wide->tips[0]);
    EXPECT_EQ(wide->tips[0].next, &line->tips[0]);
}

struct DirectionRow {
    const char* name;
    CModelDocImpl::TipDirection a;
    CModelDocImpl::TipDirection b;
    int expected;
};

// Directions: {dx, dy, sign, radius}; ε = 1e-6.
const DirectionRow kDirectionRows[] = {
    {"lines, b counterclockwise of a", {1, 0, 0, 0}, {0, 1, 0, 0}, 1},
    {"lines, b clockwise of a", {1, 0, 0, 0}, {0, -1, 0, 0}, -1},
    {"lines along each other", {1, 0, 0, 0}, {2, 0, 0, 0}, 0},
    {"arc and line clearly apart", {0, 2, 1, 2}, {1, 0, 0, 0}, -1},
    {"left-turning arc tangent to a line", {2, 0, 1, 2}, {1, 0, 0, 0}, -1},
    {"right-turning arc tangent to a line", {2, 0, -1, 2}, {1, 0, 0, 0}, 1},
    {"line tangent to a left-turning arc", {1, 0, 0, 0}, {2, 0, 1, 2}, 1},
    {"tighter left turn against wider", {1, 0, 1, 1}, {2, 0, 1, 2}, -1},
    {"wider left turn against tighter", {2, 0, 1, 2}, {1, 0, 1, 1}, 1},
    {"left turn against right turn", {1, 0, 1, 1}, {1, 0, -1, 1}, -1},
};

TEST(LinkingTest, CompareDirectionsTable) {
    for (const DirectionRow& row : kDirectionRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CModelDocImpl::CompareDirections(row.a, row.b, 1e-6), row.expected);
        // Swapping the two directions reverses every strict answer.
        EXPECT_EQ(CModelDocImpl::CompareDirections(row.b, row.a, 1e-6), -row.expected);
    }
}

// ---------------------------------------------------------------------------
// Splitting an edge with its own mesh nodes

TEST(LinkingTest, SplitMeshedEdgeSharesTheNodeListAndRings) {
    SplitFixture f;  // bottom edges (0,0)->(2,0) and (2,0)->(4,0)
    CModelDocImpl& doc = *f.doc;
    maEdge* bottom = nullptr;
    for (maEdge& e : doc.edges) {
        if (e.Start() == f.v[1] && e.End() == f.v[2]) bottom = &e;
    }
    ASSERT_NE(bottom, nullptr);
    maNode* m = nullptr;
    InOperation(doc, ViewContext(), [&] {
        f.v[1]->SetSpacing(0.25f);
        f.v[2]->SetSpacing(0.75f);
        bottom->meshNodes = {{2.5f, 0, 0.3f}, {3.0f, 0, 0.5f}, {3.5f, 0, 0.7f}};
        bottom->innerCount = 3;
        bottom->flags |= FlagOwnNodes;
    });
    const int edgesBefore = doc.edges.GetCount();
    CheckUndoRedo(doc, [&] {
        m = doc.nodes.NewNode();
        m->x = 3.0f;
        m->y = 0.0f;
        m->flags |= FlagMesh;
        doc.SplitMeshedEdge(bottom, m);
    });
    EXPECT_EQ(doc.edges.GetCount(), edgesBefore + 1);
    EXPECT_EQ(bottom->Start(), f.v[1]);
    EXPECT_EQ(bottom->End(), m);
    ASSERT_EQ(bottom->meshNodes.size(), 1u);
    EXPECT_EQ(bottom->meshNodes[0].x, 2.5f);
    EXPECT_EQ(bottom->innerCount, 1);
    maTip* mRing = m->RingTip();
    ASSERT_NE(mRing, nullptr);
    maEdge* second = mRing->edge;
    EXPECT_EQ(second->Start(), m);
    EXPECT_EQ(second->End(), f.v[2]);
    ASSERT_EQ(second->meshNodes.size(), 1u);
    EXPECT_EQ(second->meshNodes[0].x, 3.5f);
    EXPECT_EQ(second->innerCount, 1);
    EXPECT_TRUE(second->HasFlag(FlagOwnNodes));
    // Interpolated at the middle: (1 × 0.75 + 1 × 0.25) / 2.
    EXPECT_FLOAT_EQ(m->spacing, 0.5f);
    // Both parts keep the block on their left.
    EXPECT_EQ(second->tips[0].area, bottom->tips[0].area);
    EXPECT_EQ(second->tips[1].area, bottom->tips[1].area);
}

}  // namespace
