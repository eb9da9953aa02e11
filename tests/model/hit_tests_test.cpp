// Hit tests, collections, rectangle selection and the model statistics, on
// models drawn through the editing kernel.

#include "model/hit_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "model/model_records.h"
#include "model/selection.h"
#include "tests/model/model_edit_fixture.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace undo_test;
using model_edit_test::Edge;
using model_edit_test::EdgeBetween;
using model_edit_test::Polygon;
using model_edit_test::TwoBlocks;
using model_edit_test::Vertex;
using model_edit_test::VertexAt;

// The automation selection (no owner): FlagShapeSelected.
EditContext Shapes() { return ViewContext(); }

// The block whose region holds the point strictly inside (an independent
// test: the contour minus the holes).
maArea* BlockHolding(CModelDocImpl& doc, float x, float y) {
    // Only areas that can be blocks are tried: one with a parent is a hole or a lone vertex of
    // another area, and one without a contour bounds nothing. Locate answers 2 for a point
    // strictly inside, so a point on a contour finds no block.
    for (maArea& b : doc.areas) {
        if (b.parent != nullptr || b.contour == nullptr) continue;
        if (b.Locate(FloatPoint{x, y}) != 2) continue;
        bool inHole = false;
        for (maArea* c : Children(b)) {
            // A child that stands for a lone vertex is passed over because it cuts nothing out of
            // the block. Real holes exclude the point when it lies strictly inside them.
            if (!c->HasFlag(FlagLoneNode) && c->Locate(FloatPoint{x, y}) == 2) inHole = true;
        }
        // A point in a hole does not end the search. For (1.5, 1) in the framed square the frame
        // is rejected, and the loop goes on until it meets the square as a block of its own.
        if (!inHole) return &b;
    }
    return nullptr;
}

// A 4 × 2 rectangle with a 1 × 1 square block inside it at (1, 0.5).
std::unique_ptr<CModelDocImpl> FramedSquare() {
    // The result has 8 vertices, 8 edges and 2 blocks. The square takes 1 out of the rectangle's
    // area of 8, so the frame itself has 7; the tests below count on these numbers.
    auto doc = NewModel();
    Polygon(*doc, {{0, 0}, {4, 0}, {4, 2}, {0, 2}});
    Polygon(*doc, {{1, 0.5f}, {2, 0.5f}, {2, 1.5f}, {1, 1.5f}});
    return doc;
}

// Copies the entries in list order, so that tests can index and count them.
std::vector<ObjectListEntry> Entries(ObjectList& list) {
    std::vector<ObjectListEntry> out;
    for (ObjectListEntry& e : list) out.push_back(e);
    return out;
}

// ---------------------------------------------------------------------------
// Points

TEST(HitTests, AreaAtFindsTheBlockHoldingThePoint) {
    auto doc = FramedSquare();
    ASSERT_EQ(FaultText(PlanarMapFaults(*doc)), "");
    maArea* frame = BlockHolding(*doc, 0.5f, 0.5f);
    maArea* square = BlockHolding(*doc, 1.5f, 1.0f);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(square, nullptr);
    // If both lookups gave the same block, the rows below could no longer tell the frame from its
    // hole.
    ASSERT_NE(frame, square);
    struct Row {
        const char* name;
        double x, y;
        maArea* expected;
    };
    // The point (1, 1) lies on the left side of the square, which borders the frame and the square
    // alike. The frame is expected there, so a contour counts for the area around it and not for
    // the block within.
    const Row rows[] = {
        {"in the frame", 0.5, 0.5, frame},
        {"in the square (the frame's hole)", 1.5, 1.0, square},
        {"on the hole's contour", 1.0, 1.0, frame},
        // The unbounded region comes first and holds its children's
        // contours as it holds every hole's.
        {"on the outer contour", 4.0, 1.0, Region(*doc)},
        {"outside everything", 5.0, 1.0, Region(*doc)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(doc->AreaAt(row.x, row.y), row.expected);
    }
}

TEST(HitTests, PickAtWithTolerances) {
    auto doc = TwoBlocks();
    constexpr double c = 0.01;  // edge tolerance; vertices within 2c
    maArea* left = BlockHolding(*doc, 1, 1);
    struct Row {
        const char* name;
        double x, y;
        int32_t kind;
    };
    // A vertex goes before an edge and an edge before a block. At x = 0.0198 the point lies
    // exactly on the bottom edge, yet the corner wins; at 0.0202 the edge does. Outside all blocks
    // the answer is nothing, not the unbounded region.
    const Row rows[] = {
        {"vertex just inside 2c", 2 * c * 0.99, 0, kObjectVertex},
        {"edge beyond 2c of the vertex", 2 * c * 1.01, 0, kObjectEdge},
        {"edge just inside c", 1, c * 0.99, kObjectEdge},
        {"block just outside c", 1, c * 1.01, kObjectBlock},
        {"nothing outside", 1, -c * 1.01, kObjectNothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The last argument is the vertex radius, and -1 asks for the default of twice the edge
        // tolerance. With the explicit 0.01 used at the end, a point 0.015 from the corner gives
        // the edge, where the default of 0.02 would give the vertex.
        const ObjectListEntry hit = doc->PickAt(row.x, row.y, c, -1);
        EXPECT_EQ(hit.kind, row.kind);
        // Stays null for the row that hits nothing, so that row also demands an empty object
        // pointer.
        const void* expected = nullptr;
        if (row.kind == kObjectVertex) expected = VertexAt(*doc, 0, 0);
        if (row.kind == kObjectEdge) {
            expected = EdgeBetween(*doc, VertexAt(*doc, 0, 0), VertexAt(*doc, 2, 0));
        }
        if (row.kind == kObjectBlock) expected = left;
        EXPECT_EQ(hit.object, expected);
    }
    // An explicit vertex radius replaces 2c.
    EXPECT_EQ(doc->PickAt(0.015, 0, c, 0.01).kind, kObjectEdge);
}

TEST(HitTests, NearestEdgeAtAVertexTakesTheEdgeOnThePointsSide) {
    auto doc = TwoBlocks();
    struct Row {
        const char* name;
        double x, y;
        FloatPoint far;  // the far end of the expected edge
    };
    // For the first row the point lies at about -22 degrees from the corner (4, 0). The side
    // leaves at 90 degrees, 112 away, and the bottom at 180 degrees, 158 away, so the side wins.
    // In the second row the point is at about -68 degrees and the two differences change places.
    const Row rows[] = {
        // Beyond a corner no edge has the point in its span: the corner
        // vertex is nearest and the edge angularly nearer the point wins.
        {"beyond the corner, nearer the side", 4.05, -0.02, {4, 2}},
        {"beyond the corner, nearer the bottom", 4.02, -0.05, {2, 0}},
        {"beyond the top-left corner", -0.02, 2.05, {2, 2}},
        {"beside the middle edge", 2.01, 1, {2, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const maEdge* e = doc->NearestEdge(row.x, row.y, 0);
        ASSERT_NE(e, nullptr);
        const maNode* far = VertexAt(*doc, row.far.x, row.far.y);
        // The edge may run either way between its vertices, so the far vertex is accepted at both
        // ends.
        EXPECT_TRUE(e->Start() == far || e->End() == far);
    }
    // The third argument limits the distance, with 0 for no limit as in the rows above. The bottom
    // edge is 0.3 away in this call and 0.19 in the next, on either side of 0.2.
    EXPECT_EQ(doc->NearestEdge(1, 0.3, 0.2), nullptr);
    EXPECT_NE(doc->NearestEdge(1, 0.19, 0.2), nullptr);
}

TEST(HitTests, HasSelectedAt) {
    auto doc = TwoBlocks();
    int viewObject = 0;
    EditContext view = ViewContext();
    // A context with an owner changes the selection of the views, one without an owner the
    // automation selection. The int is there only for its address and is never read as a view.
    view.owner = reinterpret_cast<CModelView*>(&viewObject);
    maArea* right = BlockHolding(*doc, 3, 1);
    maEdge* top = EdgeBetween(*doc, VertexAt(*doc, 0, 2), VertexAt(*doc, 2, 2));
    EXPECT_FALSE(doc->HasSelectedAt(3, 1, 0.01));
    doc->SetBlockSelected(right, true, view);
    doc->SetEdgeSelected(top, true, view);
    EXPECT_TRUE(doc->HasSelectedAt(3, 1, 0.01));
    EXPECT_FALSE(doc->HasSelectedAt(1, 1, 0.01));
    // The point is above both blocks, so only the selected top edge can answer: 0.009 from it is
    // within the tolerance of 0.01, and 0.011 is not.
    EXPECT_TRUE(doc->HasSelectedAt(1, 2.009, 0.01));
    EXPECT_FALSE(doc->HasSelectedAt(1, 2.011, 0.01));
    // The automation selection does not count.
    doc->SetBlockSelected(BlockHolding(*doc, 1, 1), true, Shapes());
    EXPECT_FALSE(doc->HasSelectedAt(1, 1, 0.01));
}

// ---------------------------------------------------------------------------
// Collections

TEST(HitTests, CollectAtAVertexWithThreeEdges) {
    auto doc = TwoBlocks();
    doc->SetViewParameters(FloatRect{0, 0, 4, 2});
    ObjectList list;
    // No owner, no snap: the pick tolerance is ε.
    doc->CollectAt(FloatPoint{2, 0}, list, Shapes());
    const auto got = Entries(list);
    // One vertex, the three edges that meet there and the two blocks beside them, listed in that
    // order of kinds. Each block appears once although several of the edges border it.
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].kind, kObjectVertex);
    EXPECT_EQ(got[0].object, VertexAt(*doc, 2, 0));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(got[i].kind, kObjectEdge);
    EXPECT_EQ(got[4].kind, kObjectBlock);
    EXPECT_EQ(got[5].kind, kObjectBlock);
    // The order of the two blocks is left open; the test only asks that they differ.
    EXPECT_NE(got[4].object, got[5].object);
}

TEST(HitTests, CollectAtFarFromEverythingListsNearestVertexEdgeAndBlock) {
    auto doc = TwoBlocks();
    ObjectList list;
    doc->CollectAt(FloatPoint{1.0f, 0.9f}, list, Shapes());
    const auto got = Entries(list);
    // With nothing in reach, the nearest object of each kind is listed instead. The vertices (0,
    // 0) and (2, 0) are equally far from the point, so for the vertex only the kind is checked.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].kind, kObjectVertex);
    EXPECT_EQ(got[1].kind, kObjectEdge);
    EXPECT_EQ(got[2].kind, kObjectBlock);
    EXPECT_EQ(got[2].object, BlockHolding(*doc, 1, 0.9f));
}

TEST(HitTests, CollectionsOfAllAndBySides) {
    auto doc = TwoBlocks();
    ObjectList all;
    doc->CollectAll(true, true, true, all);
    int counts[3] = {};
    // The kind serves as the index, so this works only while vertex, edge and block are numbered
    // from 0 to 2.
    for (const ObjectListEntry& e : Entries(all)) ++counts[e.kind];
    EXPECT_EQ(counts[kObjectVertex], 6);
    // Two blocks with four sides each share the middle edge: 4 + 4 - 1 = 7.
    EXPECT_EQ(counts[kObjectEdge], 7);
    EXPECT_EQ(counts[kObjectBlock], 2);

    maArea* left = BlockHolding(*doc, 1, 1);
    maArea* right = BlockHolding(*doc, 3, 1);
    struct Row {
        const char* name;
        bool selectRight;
        bool inner, boundary;
        int expected;
    };
    // An edge is inner when the blocks on both its sides are selected, and boundary when just one
    // of them is. With the left block alone all 4 sides are boundary; with both blocks the middle
    // edge turns inner and 6 remain.
    const Row rows[] = {
        {"one block, boundary", false, false, true, 4},
        {"one block, inner", false, true, false, 0},
        {"both blocks, inner", true, true, false, 1},
        {"both blocks, boundary", true, false, true, 6},
        {"both blocks, both", true, true, true, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one document, so the selection of the row before has to go first.
        doc->ClearSelection(Shapes());
        doc->SetBlockSelected(left, true, Shapes());
        if (row.selectRight) doc->SetBlockSelected(right, true, Shapes());
        ObjectList list;
        doc->CollectEdgesBySides(row.inner, row.boundary, list, Shapes());
        EXPECT_EQ(static_cast<int>(Entries(list).size()), row.expected);
    }
}

TEST(HitTests, CollectInnerVerticesOfSelectedBlocks) {
    auto doc = TwoBlocks();
    maNode* inside = Vertex(*doc, 1, 1);
    Vertex(*doc, 3, 1);
    // The point coincides with the lone vertex. BlockHolding still finds the block, because it
    // does not treat a lone vertex as a hole.
    doc->SetBlockSelected(BlockHolding(*doc, 1, 1), true, Shapes());
    ObjectList list;
    doc->CollectInnerVertices(list, Shapes());
    const auto got = Entries(list);
    // Neither the lone vertex of the unselected right block nor the corners of the left block may
    // be listed.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].object, inside);
}

TEST(HitTests, CollectEdgesAlongAPath) {
    auto doc = TwoBlocks();
    struct Row {
        const char* name;
        FloatPoint from, to;
        double angle;
        int expected;
    };
    // The value -0.0 compares equal to 0.0, so the reversed path is still straight and finds the
    // same two edges. The point (0.5, 0) lies on an edge but is no vertex, and a path has to start
    // at one.
    const Row rows[] = {
        {"the bottom, two pieces", {0, 0}, {4, 0}, 0.0, 2},
        {"the bottom, reversed by the angle's sign", {4, 0}, {0, 0}, -0.0, 2},
        {"half the bottom", {0, 0}, {2, 0}, 0.0, 1},
        {"no vertex at the start", {0.5f, 0}, {4, 0}, 0.0, 0},
        {"an arc path finds no straight edge", {0, 0}, {4, 0}, 1.0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ObjectList list;
        doc->CollectEdgesAlong(row.from, row.to, row.angle, list);
        EXPECT_EQ(static_cast<int>(Entries(list).size()), row.expected);
    }
}

// ---------------------------------------------------------------------------
// Rectangles and the selection

TEST(HitTests, SelectInRectTakesWhatLiesWhollyInside) {
    struct Row {
        const char* name;
        // Despite its name this is a choice and not a threshold: 2 takes vertices, edges and
        // blocks, 0 takes edges and blocks, 1 takes edges alone, and 3 takes nothing.
        int lowestKind;
        FloatRect rect;
        std::array<int32_t, 3> counters;  // vertices, edges, blocks
    };
    // The frame reaches beyond the small rectangles, so only the square is counted there. With the
    // right bound at 1.5 just the left side of the square and its two vertices fit, hence 2, 1 and
    // 0.
    const Row rows[] = {
        {"around the square", 2, {0.9f, 0.4f, 2.1f, 1.6f}, {4, 4, 1}},
        {"exactly the square (bounds count)", 2, {1, 0.5f, 2, 1.5f}, {4, 4, 1}},
        {"blocks and edges", 0, {0.9f, 0.4f, 2.1f, 1.6f}, {0, 4, 1}},
        {"edges only", 1, {0.9f, 0.4f, 2.1f, 1.6f}, {0, 4, 0}},
        {"half the square: crossing edges stay", 2, {0.9f, 0.4f, 1.5f, 1.6f}, {2, 1, 0}},
        {"given upside down", 2, {2.1f, 1.6f, 0.9f, 0.4f}, {4, 4, 1}},
        {"unknown kind", 3, {-1, -1, 5, 5}, {0, 0, 0}},
        {"everything", 2, {-1, -1, 5, 5}, {8, 8, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = FramedSquare();
        doc->SelectInRect(row.lowestKind, row.rect, true, Shapes());
        EXPECT_EQ(doc->selectedInShapes, row.counters);
        // The context has no owner, so the counters of the view selection must stay at zero.
        EXPECT_EQ(doc->selectedInView, (std::array<int32_t, 3>{0, 0, 0}));
        // Deselecting with the same rectangle gives everything back.
        doc->SelectInRect(row.lowestKind, row.rect, false, Shapes());
        EXPECT_EQ(doc->selectedInShapes, (std::array<int32_t, 3>{0, 0, 0}));
    }
}

TEST(HitTests, FirstUnselectedInRect) {
    auto doc = FramedSquare();
    const FloatRect rect{0.9f, 0.4f, 2.1f, 1.6f};
    // Nothing is selected yet, and vertices come before the other kinds, so the first answer is a
    // vertex.
    ObjectListEntry first = doc->FirstUnselectedInRect(rect, Shapes());
    EXPECT_EQ(first.kind, kObjectVertex);
    doc->SelectInRect(2, rect, true, Shapes());
    EXPECT_EQ(doc->FirstUnselectedInRect(rect, Shapes()).kind, kObjectNothing);
    // Only the square is released; its vertices and edges stay selected and are passed over. The
    // frame is unselected too, but it does not fit in the rectangle.
    doc->SetBlockSelected(BlockHolding(*doc, 1.5f, 1), false, Shapes());
    first = doc->FirstUnselectedInRect(rect, Shapes());
    EXPECT_EQ(first.kind, kObjectBlock);
    EXPECT_EQ(first.object, BlockHolding(*doc, 1.5f, 1));
}

TEST(HitTests, SelectionExtentInDisplayUnits) {
    auto doc = FramedSquare();
    FloatRect box;
    doc->GetSelectionExtent(&box, Shapes());
    // Without a selection the box comes back empty.
    EXPECT_TRUE(box.IsEmpty());
    doc->coordinates.lengthUnit = 1;  // millimetres
    doc->SetBlockSelected(BlockHolding(*doc, 1.5f, 1), true, Shapes());
    doc->SetVertexSelected(VertexAt(*doc, 4, 2), true, Shapes());
    // The square spans (1, 0.5) to (2, 1.5), and the vertex (4, 2) widens the box to (1, 0.5) to
    // (4, 2). In millimetres each value is multiplied by 1000.
    doc->GetSelectionExtent(&box, Shapes());
    EXPECT_FLOAT_EQ(box.x0, 1000.0f);
    EXPECT_FLOAT_EQ(box.y0, 500.0f);
    EXPECT_FLOAT_EQ(box.x1, 4000.0f);
    EXPECT_FLOAT_EQ(box.y1, 2000.0f);
}

TEST(HitTests, AnyBlockWith) {
    auto doc = TwoBlocks();
    int viewObject = 0;
    EditContext view = ViewContext();
    view.owner = reinterpret_cast<CModelView*>(&viewObject);
    doc->SetBlockSelected(BlockHolding(*doc, 1, 1), true, view);
    struct Row {
        const char* name;
        int required, excluded;
        bool expected;
    };
    // The numbers are bit masks: 1 fits any block, 2 a meshed, 4 a labelled and 8 a selected one.
    // One and the same block must have the required bits and none of the excluded, so 8 with 8 can
    // never match, while the right block satisfies 1 without 8.
    const Row rows[] = {
        {"any block", 1, 0, true},           {"a selected block", 8, 0, true},
        {"an unselected block", 1, 8, true}, {"a meshed block", 2, 0, false},
        {"a labelled block", 4, 0, false},   {"selected and not selected", 8, 8, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(doc->AnyBlockWith(row.required, row.excluded), row.expected);
    }
}

// ---------------------------------------------------------------------------
// Statistics

TEST(HitTests, RectangularBlockReportsItsArea) {
    struct Row {
        const char* name;
        float w, h;
    };
    const Row rows[] = {{"unit square", 1, 1}, {"flat", 3, 0.25f}, {"tall", 0.5f, 7}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        Polygon(*doc, {{0, 0}, {row.w, 0}, {row.w, row.h}, {0, row.h}});
        ModelStatistics s;
        doc->GetStatistics(&s, Shapes());
        EXPECT_EQ(s.blocks, 1);
        // The width is widened before the multiplication, so the expected area is a double
        // product, for instance 3 · 0.25 = 0.75.
        EXPECT_NEAR(s.blockArea, static_cast<double>(row.w) * row.h, 1e-6);
        EXPECT_EQ(s.edges, 4);
        EXPECT_EQ(s.vertices, 4);
        EXPECT_EQ(s.selectedBlocks, 0);
        EXPECT_EQ(s.selectedBlockArea, 0.0);
    }
}

TEST(HitTests, StatisticsOfModelAndSelection) {
    auto doc = FramedSquare();
    maArea* frame = BlockHolding(*doc, 0.5f, 0.5f);
    maArea* square = BlockHolding(*doc, 1.5f, 1);
    maLabel* label = doc->labels.NewLabel();
    std::strcpy(label->name, "iron");
    // A block refers to its label by index, and 0 is the first label, the one just made.
    frame->label = 0;
    maNode* lone = Vertex(*doc, 3, 1);
    lone->flags |= FlagUserSpacing;
    // The value counts as the user's own only together with FlagUserSpacing, so both are set. The
    // corners keep a spacing of 0 without the flag.
    lone->spacing = 0.5f;

    ModelStatistics s;
    doc->GetStatistics(&s, Shapes());
    EXPECT_EQ(s.blocks, 2);
    EXPECT_EQ(s.labelledBlocks, 1);
    // The frame (8), its hole (-1) and the square (1).
    EXPECT_NEAR(s.blockArea, 8.0, 1e-6);
    // Four corners of the rectangle, four of the square and the lone vertex.
    EXPECT_EQ(s.vertices, 9);
    EXPECT_EQ(s.isolatedVertices, 1);
    EXPECT_EQ(s.userSpacingVertices, 1);
    // The common values have special answers: -3 when there is nothing to compare and -2 when the
    // values differ. Once the frame alone is selected, its label index 0 is the common one.
    EXPECT_EQ(s.commonBlockLabel, -3);
    EXPECT_EQ(s.commonUserSpacing, -3);

    doc->SetBlockSelected(frame, true, Shapes());
    doc->GetStatistics(&s, Shapes());
    EXPECT_EQ(s.selectedBlocks, 1);
    EXPECT_EQ(s.selectedLabelledBlocks, 1);
    // The selected frame counts without its hole: 8 - 1 = 7. Adding the square below brings the
    // sum back to 8.
    EXPECT_NEAR(s.selectedBlockArea, 7.0, 1e-6);
    EXPECT_EQ(s.commonBlockLabel, 0);

    doc->SetBlockSelected(square, true, Shapes());
    doc->SetVertexSelected(lone, true, Shapes());
    // This has to run before the statistics, because the common vertex values are taken from the
    // marked vertices. It also marks the corners of the selected blocks, which do not count as
    // selected vertices themselves.
    ModelSelection::ForEachSelected(*doc, Shapes(), true);
    doc->GetStatistics(&s, Shapes());
    EXPECT_NEAR(s.selectedBlockArea, 8.0, 1e-6);
    EXPECT_EQ(s.commonBlockLabel, -2);
    EXPECT_EQ(s.selectedVertices, 1);
    EXPECT_EQ(s.selectedIsolatedVertices, 1);
    EXPECT_EQ(s.commonVertexLabel, -1);
    // The marked vertices: the lone one with 0.5 and the corners with 0.
    EXPECT_EQ(s.commonSpacing, -1.0);
    // The lone vertex has a spacing set by the user and the marked corners have none, so the
    // values differ.
    EXPECT_EQ(s.commonUserSpacing, -2);
}

TEST(HitTests, MeshNodeCounts) {
    auto doc = TwoBlocks();
    maArea* left = BlockHolding(*doc, 1, 1);
    maArea* right = BlockHolding(*doc, 3, 1);
    // Interior nodes of the right block's mesh, own nodes of the middle
    // edge and fixed nodes at two corners of the right block.
    for (int i = 0; i < 5; ++i) right->cache->meshNodes.Allocate();
    maEdge* middle = EdgeBetween(*doc, VertexAt(*doc, 2, 0), VertexAt(*doc, 2, 2));
    // The flag, the node list and the count describe the same nodes and are set together by hand,
    // since no mesh is generated here.
    middle->flags |= FlagOwnNodes;
    middle->meshNodes.resize(3);
    middle->innerCount = 3;
    VertexAt(*doc, 4, 0)->flags |= FlagFixedNode;
    VertexAt(*doc, 4, 2)->flags |= FlagFixedNode;
    // Five nodes inside the right block, three on the middle edge and two at fixed corners. The
    // left block adds none.
    EXPECT_EQ(doc->CountMeshNodes(false, Shapes()), 5 + 3 + 2);
    EXPECT_EQ(doc->CountMeshNodes(true, Shapes()), 0);
    doc->SetBlockSelected(left, true, Shapes());
    // The middle edge borders the left block.
    EXPECT_EQ(doc->CountMeshNodes(true, Shapes()), 3);
    doc->SetBlockSelected(right, true, Shapes());
    // The middle edge now borders two selected blocks, but its nodes count once: 5 + 3 + 2 = 10.
    EXPECT_EQ(doc->CountMeshNodes(true, Shapes()), 10);
    right->cache->meshNodes.Reset(false);
    middle->meshNodes.clear();
    middle->innerCount = 0;
    // The complement is computed as int, so it is cast back to the 16 bits of the flags. The edge
    // again claims no nodes of its own, in step with the emptied list and the zero count.
    middle->flags &= static_cast<uint16_t>(~FlagOwnNodes);
}

}  // namespace
