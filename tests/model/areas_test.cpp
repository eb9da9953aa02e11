/*
 * Exercises maArea records on small hand-built topologies and compares their measures, rectangle
 * and circle tests, contour operations and child lists with values worked out by hand. The
 * geometry fixtures derive from Model, which holds the topology and one contourless unbounded
 * record under which outer contours are hung. Nodes and edges come first, then LinkRings, and only
 * then are records anchored on edge tips, because the contour walks depend on the linked rings.
 * The tree tests at the end need no geometry and work on bare records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model/model_records.h"
#include "record_topology.h"
#include "tests/model/model_edit_fixture.h"

namespace {

using namespace ModelOnlySpace;
using model_edit_test::kPi;
using record_test::Topology;

// Builds a polygon block and the clockwise contour around it, hung under the
// unbounded region.
struct Model {
    Topology topo;
    maArea* unbounded;
    // Made without a tip, so this record has no contour. The tests expect area 0 and Locate 2 from
    // it.
    Model() { unbounded = topo.Area(); }

    // A block whose counterclockwise contour starts with tip 0 of `first`,
    // and the outer contour (tip 1 of `first`) as a child of `host`.
    maArea* Block(maEdge* first, maArea* host) {
        // The two tips of one edge run along it in opposite directions, so a single edge anchors
        // both the block and the clockwise contour around it.
        maArea* block = topo.Area(&first->tips[0]);
        maArea* outer = topo.Area(&first->tips[1]);
        // Only the outer contour joins the host's list; the block stays top-level. Inserting after
        // a parent places the record first, so with one block host->next is its outer contour.
        host->InsertAfter(outer);
        return block;
    }
    // Corners run counterclockwise from (x0, y0), so edge i of a polygon made from them starts at
    // corner i: edge 2 starts at (x1, y1). Tests pick edges by that order.
    std::vector<maNode*> Rect(float x0, float y0, float x1, float y1, float spacing = 0) {
        return {topo.Node(x0, y0, spacing), topo.Node(x1, y0, spacing), topo.Node(x1, y1, spacing),
                topo.Node(x0, y1, spacing)};
    }
};

// A 10 x 10 block with a 2 x 2 hole in its middle (an inner block).
struct HoledBlock : Model {
    // The hole is a child of the block, reached through block->next, while the inner block is a
    // top-level record with a contour of its own.
    maArea* block;
    maArea* hole;
    maArea* inner;
    std::vector<maEdge*> outerEdges, innerEdges;
    HoledBlock() {
        outerEdges = topo.Polygon(Rect(0, 0, 10, 10));
        // Also wound counterclockwise, so tip 0 bounds the inner block and tip 1 runs clockwise as
        // the hole of the outer one.
        innerEdges = topo.Polygon(Rect(4, 4, 6, 6));
        topo.LinkRings();
        block = Block(outerEdges[0], unbounded);
        hole = topo.Area(&innerEdges[0]->tips[1]);
        block->InsertAfter(hole);
        inner = topo.Area(&innerEdges[0]->tips[0]);
    }
};

// A circle of radius R made of two half arcs about the origin.
struct Circle : Model {
    maArea* block;
    maEdge* upper;
    maEdge* lower;
    explicit Circle(float r) {
        maNode* east = topo.Node(r, 0);
        maNode* west = topo.Node(-r, 0);
        // Arcs run counterclockwise about the centre from the first node to the second, so east to
        // west is the upper half and west to east the lower one.
        upper = topo.ArcAbout(east, west, 0, 0);
        lower = topo.ArcAbout(west, east, 0, 0);
        topo.LinkRings();
        block = Block(upper, unbounded);
    }
};

// The square [-1, 1] x [0, 2] whose top side is an arc dipping down to
// (0, 1): the arc runs from (-1, 2) to (1, 2) counterclockwise about (0, 2)
// and the contour traverses it backwards (tip 1).
struct Bitten : Model {
    maArea* block;
    Bitten() {
        maNode* a = topo.Node(-1, 0);
        maNode* b = topo.Node(1, 0);
        maNode* c = topo.Node(1, 2);
        maNode* d = topo.Node(-1, 2);
        maEdge* bottom = topo.Line(a, b);
        topo.Line(b, c);
        // Created from d to c, against the direction of the contour, so that the walk has to take
        // this edge by its tip 1.
        topo.ArcAbout(d, c, 0, 2);
        topo.Line(d, a);
        topo.LinkRings();
        block = Block(bottom, unbounded);
    }
};

// Counts the tips on a contour by following NextOnContour back to the start. The cap of 1000 keeps
// a badly linked ring from hanging the test; the count then simply fails the comparison.
int LoopLength(maTip* start) {
    int n = 0;
    maTip* t = start;
    do {
        ++n;
        t = t->NextOnContour();
    } while (t != start && n < 1000);
    return n;
}

// ---------------------------------------------------------------------------
// Measures

TEST(AreasMeasure, SignedAreaClosedForms) {
    HoledBlock holed;
    EXPECT_DOUBLE_EQ(holed.block->SignedArea(), 100.0);
    EXPECT_DOUBLE_EQ(holed.inner->SignedArea(), 4.0);
    // A clockwise contour measures negative: the 2 x 2 hole gives -4 where the inner block along
    // the same edges gives 4.
    EXPECT_DOUBLE_EQ(holed.hole->SignedArea(), -4.0);
    EXPECT_DOUBLE_EQ(holed.unbounded->next->SignedArea(), -100.0);
    EXPECT_EQ(holed.unbounded->SignedArea(), 0.0);
    // The block's region is its contour minus its holes.
    double region = 0;
    // Starts at the block itself and follows next through its children: 100 from the contour plus
    // -4 from the hole makes 96.
    for (const maArea* r = holed.block; r != nullptr; r = r->next) region += r->SignedArea();
    EXPECT_DOUBLE_EQ(region, 96.0);

    Model rect;
    const auto edges = rect.topo.Polygon(rect.Rect(-1.5f, 2, 1.5f, 4));
    rect.topo.LinkRings();
    EXPECT_DOUBLE_EQ(rect.Block(edges[0], rect.unbounded)->SignedArea(), 6.0);

    Circle circle(2);
    EXPECT_NEAR(circle.block->SignedArea(), kPi * 4, 1e-12);
    EXPECT_NEAR(circle.unbounded->next->SignedArea(), -kPi * 4, 1e-12);

    Bitten bitten;
    // Three lines and one arc; the walk has to pass from tip 0 edges over the reversed arc and
    // back.
    EXPECT_EQ(LoopLength(bitten.block->ContourTip()), 4);
    // The 2 x 2 square loses a half disc of radius 1, which is pi / 2.
    EXPECT_NEAR(bitten.block->SignedArea(), 4.0 - kPi / 2, 1e-12);
}

struct LocateRow {
    const char* name;
    FloatPoint p;
    // 2 means strictly inside, 1 on the contour and 0 outside. Holes are ignored, so a point in
    // the hole still gives 2.
    int inBlock;      // Locate on the holed block's own contour
    // Unlike Locate, this respects the hole: (5, 5.5) is 0.5 below the hole's top side at y = 6.
    // Outside the corner (10, 10), the point (13, 14) is 3 and 4 away along the axes, so 5.
    double distance;  // DistanceFrom the holed block
};

const LocateRow kHoled[] = {
    {"inside", {2, 2}, 2, 0.0},
    {"in the hole", {5, 5.5f}, 2, 0.5},
    {"on the hole's edge", {5, 4}, 2, 0.0},
    {"on an outer vertex", {0, 0}, 1, 0.0},
    {"on an outer edge", {5, 0}, 1, 0.0},
    {"on the right edge", {10, 3}, 1, 0.0},
    {"outside right", {13, 5}, 0, 3.0},
    {"outside at a corner", {13, 14}, 0, 5.0},
    {"outside below, level with a vertex", {-2, 0}, 0, 2.0},
    {"level with the top, outside", {12, 10}, 0, 2.0},
};

TEST(AreasMeasure, LocateAndDistanceWithHole) {
    HoledBlock m;
    for (const LocateRow& row : kHoled) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m.block->Locate(row.p), row.inBlock);
        EXPECT_NEAR(m.block->DistanceFrom(row.p), row.distance, 1e-6);
    }
    // The hole record (clockwise) contains the hole, the unbounded region
    // everything, and children are not measured.
    EXPECT_EQ(m.hole->Locate({5, 5}), 2);
    // (2, 2) belongs to the block but lies outside the hole's own 2 x 2 square.
    EXPECT_EQ(m.hole->Locate({2, 2}), 0);
    EXPECT_EQ(m.unbounded->Locate({1e6f, -1e6f}), 2);
    // Only blocks have a distance. A clockwise hole record and the contourless unbounded region
    // answer kNoMeasure, even for a point they contain.
    EXPECT_EQ(m.hole->DistanceFrom({5, 5}), kNoMeasure);
    EXPECT_EQ(m.unbounded->DistanceFrom({5, 5}), kNoMeasure);
    EXPECT_EQ(m.inner->DistanceFrom({5, 5}), 0.0);
}

struct ArcLocateRow {
    const char* name;
    FloatPoint p;
    int circle;  // circle of radius 2
    int bitten;
};

const ArcLocateRow kArcLocate[] = {
    {"centre", {0, 0}, 2, 1},
    {"upper inside", {0.3f, 1.2f}, 2, 0},
    {"lower inside", {-1, -1}, 2, 0},
    {"just inside the rim", {1.99f, 0.1f}, 2, 0},
    {"just outside the rim", {1.42f, 1.42f}, 0, 0},
    {"far away", {5, 5}, 0, 0},
    {"on a vertex", {2, 0}, 1, 0},
    {"below the dip", {0, 0.9f}, 2, 2},
    {"inside the dip", {0, 1.1f}, 2, 0},
    {"beside the dip", {0.95f, 1.5f}, 2, 2},
    {"on the bitten square's bottom edge", {0.5f, 0}, 2, 1},
};

TEST(AreasMeasure, LocateWithArcs) {
    Circle circle(2);
    Bitten bitten;
    for (const ArcLocateRow& row : kArcLocate) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(circle.block->Locate(row.p), row.circle);
        EXPECT_EQ(bitten.block->Locate(row.p), row.bitten);
    }
    // Outside the circle the distance is to the rim.
    EXPECT_NEAR(circle.block->DistanceFrom({3, 4}), 3.0, 1e-6);
    // The point is 2.5 from the centre, and the radius takes off 2.
    EXPECT_NEAR(circle.block->DistanceFrom({0, -2.5f}), 0.5, 1e-6);
    // The point lies in the dip, 0.5 from the arc's centre and so 0.5 from its rim; the corners at
    // (-1, 2) and (1, 2) are farther away.
    EXPECT_NEAR(bitten.block->DistanceFrom({0, 1.5f}), 0.5, 1e-6);
}

TEST(AreasMeasure, DegenerateRecordsContainNothing) {
    Model m;
    maNode* a = m.topo.Node(0, 0);
    maNode* b = m.topo.Node(1, 0);
    maEdge* stick = m.topo.Line(a, b);
    m.topo.LinkRings();
    maArea* around = m.topo.Area(&stick->tips[0]);
    // The contour goes out along one side of the edge and back along the other, so one edge gives
    // two tips and encloses nothing.
    EXPECT_EQ(LoopLength(&stick->tips[0]), 2);
    EXPECT_TRUE(around->HasFlag(FlagDegenerate));
    // The point is on the edge itself, yet a degenerate record answers 0 rather than the 1 a real
    // contour would give.
    EXPECT_EQ(around->Locate({0.5f, 0}), 0);
    EXPECT_EQ(around->Locate({0.5f, 0.1f}), 0);
    EXPECT_EQ(around->SignedArea(), 0.0);

    maNode* lone = m.topo.Node(3, 4);
    maArea* holder = m.topo.LoneHolder(lone);
    EXPECT_TRUE(holder->HasFlag(FlagDegenerate));
    EXPECT_EQ(holder->Locate({3, 4}), 0);
    // A lone-node holder measures to its vertex: (3, 4) is 5 from the origin.
    EXPECT_NEAR(holder->DistanceFrom({0, 0}), 5.0, 1e-9);
    // A vertex of the mesher is not measured, so the holder has no distance left to give.
    lone->flags |= FlagMesh;
    EXPECT_EQ(holder->DistanceFrom({0, 0}), kNoMeasure);
}

TEST(AreasMeasure, BoundingRect) {
    Circle circle(2);
    // The nodes are at (-2, 0) and (2, 0) only; the y range of -2 to 2 has to come from the
    // extreme points of the arcs.
    EXPECT_EQ(circle.block->GetBoundingRect(false, false), (FloatRect{-2, -2, 2, 2}));
    EXPECT_TRUE(circle.unbounded->GetBoundingRect(false, true).IsEmpty());

    HoledBlock m;
    EXPECT_EQ(m.hole->GetBoundingRect(false, false), (FloatRect{4, 4, 6, 6}));
    // With the second argument set a hole answers for its whole family, so the parent's 10 x 10
    // contour decides the box.
    EXPECT_EQ(m.hole->GetBoundingRect(false, true), (FloatRect{0, 0, 10, 10}));
    // Marks widen user-spaced vertices.
    maNode* corner = m.outerEdges[2]->Start();  // (10, 10)
    corner->flags |= FlagUserSpacing;
    // The mark reaches one spacing beyond the vertex, which moves the upper limits from 10 to 11.
    // The lower limits stay at 0 because the other corners carry no FlagUserSpacing.
    corner->spacing = 1;
    EXPECT_EQ(m.block->GetBoundingRect(true, false), (FloatRect{0, 0, 11, 11}));

    // A meshed block taken whole includes the records after it and skips
    // the mesher's edges.
    Model meshed;
    const auto edges = meshed.topo.Polygon(meshed.Rect(0, 0, 2, 2));
    const auto pieceEdges = meshed.topo.Polygon(meshed.Rect(3, 3, 4, 4));
    // Leaves (0, 0) through the square's interior, so the block's contour runs out to (50, 50) and
    // back. It has to exist before LinkRings to take its place in the ring at (0, 0).
    maEdge* aux = meshed.topo.Line(edges[0]->Start(), meshed.topo.Node(50, 50));
    aux->flags |= FlagMesh;
    meshed.topo.LinkRings();
    maArea* block = meshed.Block(edges[0], meshed.unbounded);
    block->flags |= FlagMesh;
    maArea* piece = meshed.topo.Area(&pieceEdges[0]->tips[0]);
    block->InsertAfter(piece);
    EXPECT_EQ(block->GetBoundingRect(false, true), (FloatRect{0, 0, 4, 4}));
    // Taken alone, the block walks its own contour including the auxiliary edge, hence 50, and
    // leaves out the piece after it.
    EXPECT_EQ(block->GetBoundingRect(false, false), (FloatRect{0, 0, 50, 50}));
}

// ---------------------------------------------------------------------------
// Rectangle and circle tests

TEST(AreasMeasure, RectangleTests) {
    HoledBlock m;
    struct Row {
        const char* name;
        FloatRect rect;
        // In the two rows with a margin the gap is wider than the margin but narrower than twice
        // the margin: 0.5 against 0.3, and 0.2 against 0.15. The margin is therefore not a plain
        // limit on the gap.
        double margin;
        bool intersects;
        bool inside;
    } rows[] = {
        {"covering", {-1, -1, 11, 11}, 0, true, true},
        {"exactly its box", {0, 0, 10, 10}, 0, true, true},
        {"cutting off its right part", {5, -1, 11, 11}, 0, true, false},
        {"inside it, touching nothing", {1, 1, 2, 2}, 0, true, false},
        {"apart", {20, 20, 30, 30}, 0, false, false},
        {"apart, but within the margin", {10.5f, 2, 12, 3}, 0.3, true, false},
        {"nearly covering, margin closes the gap", {0.2f, 0.2f, 9.8f, 9.8f}, 0.15, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(m.block->IntersectsRect(row.rect, row.margin), row.intersects);
        EXPECT_EQ(m.block->InsideRect(row.rect, row.margin), row.inside);
    }
    // The unbounded region meets every rectangle and lies inside none.
    EXPECT_TRUE(m.unbounded->IntersectsRect(FloatRect{100, 100, 101, 101}, 0));
    EXPECT_FALSE(m.unbounded->InsideRect(FloatRect{-1e30f, -1e30f, 1e30f, 1e30f}, 0));

    // Arcs count with their extreme points.
    Circle circle(1);
    EXPECT_TRUE(circle.block->InsideRect(FloatRect{-1, -1, 1, 1}, 0));
    // The lower arc reaches y = -1 although both of its ends lie at y = 0, so a bottom side at
    // -0.9 cuts it.
    EXPECT_FALSE(circle.block->InsideRect(FloatRect{-1, -0.9f, 1, 1}, 0));
    EXPECT_TRUE(circle.block->IntersectsRect(FloatRect{-0.1f, -0.1f, 0.1f, 0.1f}, 0));
    // The circle's bounding box reaches (1, 1) and overlaps this rectangle, but the corner (0.8,
    // 0.8) is about 1.13 from the centre, so overlapping boxes are not enough.
    EXPECT_FALSE(circle.block->IntersectsRect(FloatRect{0.8f, 0.8f, 2, 2}, 0));
}

TEST(AreasMeasure, InsideCircle) {
    Circle circle(2);
    EXPECT_TRUE(circle.block->InsideCircle({0, 0}, 2, 0.01));
    EXPECT_FALSE(circle.block->InsideCircle({0, 0}, 1.5, 0.01));
    // The farthest point of the contour, (-2, 0), is 2.5 from this centre and within radius 3.
    EXPECT_TRUE(circle.block->InsideCircle({0.5f, 0}, 3, 0));
    EXPECT_FALSE(circle.block->InsideCircle({1.5f, 0}, 3, 0));  // (-2, 0) is 3.5 away
    EXPECT_FALSE(circle.unbounded->InsideCircle({0, 0}, 1e30, 0));

    HoledBlock m;
    // The corners are the square root of 50, about 7.07, from the centre, which separates radius
    // 7.1 from radius 7.0.
    EXPECT_TRUE(m.block->InsideCircle({5, 5}, 7.1, 0));
    EXPECT_FALSE(m.block->InsideCircle({5, 5}, 7.0, 0));
    // Mesher edges of the contour are not asked.
    m.outerEdges[1]->flags |= FlagMesh;
    // With the right and top edges marked, only the bottom and left edges are tested. Their
    // farthest ends are 10 from the origin, so 10.1 suffices although the corner (10, 10) is about
    // 14.1 away.
    m.outerEdges[2]->flags |= FlagMesh;
    EXPECT_TRUE(m.block->InsideCircle({0, 0}, 10.1, 0));
}

// ---------------------------------------------------------------------------
// Contours

TEST(AreasContour, RefreshStateAssignsLoopAndEmptiesBoundary) {
    HoledBlock m;
    for (maEdge* e : m.outerEdges) {
        EXPECT_EQ(e->tips[0].area, m.block);
        EXPECT_EQ(e->tips[1].area, m.unbounded->next);
        EXPECT_EQ(e->tips[0].Owner(), m.block);
        // Owner resolves a child record to its parent: tip 1 belongs to the outer contour's
        // record, whose owner is the unbounded region. A top-level block owns itself.
        EXPECT_EQ(e->tips[1].Owner(), m.unbounded);
    }
    EXPECT_FALSE(m.block->HasFlag(FlagDegenerate));
    // Stale state is planted here, a boundary node and a wrong degenerate flag, so that
    // RefreshState has something to clear.
    m.block->cache->boundaryNodes.New();
    m.block->flags |= FlagDegenerate;
    m.block->RefreshState();
    EXPECT_EQ(m.block->cache->boundaryNodes.GetCount(), 0);
    EXPECT_FALSE(m.block->HasFlag(FlagDegenerate));

    // Contour identity handed to another record.
    maArea* other = m.topo.Area();
    m.block->AssignContourTo(other);
    for (maEdge* e : m.outerEdges) EXPECT_EQ(e->tips[0].area, other);

    // AssignArea walks from a tip up to the old record's anchor.
    m.block->RefreshState();
    maArea* part = m.topo.Area();
    // The walk relabels edges 2 and 3, then stops on reaching edge 0, whose tip anchors the block.
    // Edges 0 and 1 therefore keep the old record.
    m.outerEdges[2]->tips[0].AssignArea(part);
    EXPECT_EQ(m.outerEdges[2]->tips[0].area, part);
    EXPECT_EQ(m.outerEdges[3]->tips[0].area, part);
    EXPECT_EQ(m.outerEdges[0]->tips[0].area, m.block);  // the anchor
    EXPECT_EQ(m.outerEdges[1]->tips[0].area, m.block);
}

TEST(AreasContour, LoneNodeHolderClaimsItsVertex) {
    Model m;
    maNode* v = m.topo.Node(1, 1);
    maArea* holder = m.topo.Area();
    holder->SetLoneNode(v);
    // Cleared on purpose so that RefreshState has to set it again. The cast is there because ~
    // promotes the flag to int.
    v->flags &= static_cast<uint16_t>(~FlagIsolated);
    holder->RefreshState();
    // An isolated vertex has no tips, so its ring refers to the record that holds it.
    EXPECT_EQ(v->ring, holder);
    EXPECT_TRUE(v->HasFlag(FlagIsolated));
    EXPECT_TRUE(holder->HasFlag(FlagDegenerate));
    maArea* host = m.topo.Area();
    holder->AssignContourTo(host);
    EXPECT_EQ(v->HostArea(), host);
    // Passing null lets go of the vertex and also drops both flags that described the holder.
    holder->SetLoneNode(nullptr);
    EXPECT_EQ(holder->contour, nullptr);
    EXPECT_FALSE(holder->HasFlag(FlagLoneNode));
    EXPECT_FALSE(holder->HasFlag(FlagDegenerate));
}

TEST(AreasContour, ReleaseTip) {
    // A stick from a to b: releasing the tip that is alone at b turns the
    // record into b's lone-node holder.
    Model m;
    maNode* a = m.topo.Node(0, 0);
    maNode* b = m.topo.Node(1, 0);
    maNode* c = m.topo.Node(0, 1);
    maEdge* ab = m.topo.Line(a, b);
    maEdge* ac = m.topo.Line(a, c);
    m.topo.LinkRings();
    maArea* around = m.topo.Area(&ab->tips[0]);
    // Tip 1 of ab starts at b, and no other edge meets there.
    around->ReleaseTip(&ab->tips[1]);
    EXPECT_TRUE(b->HasFlag(FlagIsolated));
    EXPECT_EQ(b->HostArea(), around);
    EXPECT_EQ(around->LoneVertex(), b);
    EXPECT_TRUE(around->HasFlag(FlagLoneNode));
    EXPECT_TRUE(around->HasFlag(FlagDegenerate));

    // At a, which holds two tips, the tip leaves the ring and the contour
    // moves to the tip after it.
    maArea* other = m.topo.Area(&ac->tips[0]);
    other->ReleaseTip(&ab->tips[0]);
    EXPECT_EQ(other->ContourTip(), &ac->tips[0]);
    // The ring at a held two tips, so after the release each is alone and links to itself. The
    // vertex keeps the tip that stayed.
    EXPECT_EQ(ab->tips[0].next, &ab->tips[0]);
    EXPECT_EQ(ac->tips[0].next, &ac->tips[0]);
    EXPECT_EQ(a->ring, &ac->tips[0]);
}

TEST(AreasContour, CountBoundaryNodesAndCollectMeshed) {
    Model m;
    const auto edges = m.topo.Polygon(m.Rect(0, 0, 4, 2, 1.0f));
    m.topo.LinkRings();
    maArea* block = m.Block(edges[0], m.unbounded);
    // 3 + 1 + 3 + 1 interior nodes and 4 vertices: the perimeter over the spacing.
    EXPECT_EQ(block->CountBoundaryNodes(), 12);
    // The vertex is (4, 0), so the bottom and right edges lose their count and then add nothing,
    // not even a vertex. The top edge gives 3 + 1 and the left edge 1 + 1, which makes 6.
    edges[1]->Start()->spacing = 0;  // two edges lose their count
    EXPECT_EQ(block->CountBoundaryNodes(), 3 + 1 + 1 + 1);

    maArea* piece = m.topo.Area();
    block->InsertAfter(piece);
    std::vector<maArea*> meshed;
    piece->CollectMeshed(meshed);
    EXPECT_TRUE(meshed.empty());
    block->flags |= FlagMesh;
    // Asked through a child, the search reports the meshed parent. FlagCollected then keeps the
    // direct call on the block from adding it twice.
    piece->CollectMeshed(meshed);
    block->CollectMeshed(meshed);
    ASSERT_EQ(meshed.size(), 1u);
    EXPECT_EQ(meshed[0], block);
    EXPECT_TRUE(block->HasFlag(FlagCollected));
}

TEST(AreasContour, Searches) {
    HoledBlock m;
    maNode* corner = m.outerEdges[2]->Start();  // (10, 10)
    EXPECT_EQ(m.block->MarkedVertex(), nullptr);
    EXPECT_NE(m.block->UnmarkedVertex(), nullptr);
    corner->flags |= FlagMarkA;
    EXPECT_EQ(m.block->MarkedVertex(), corner);
    corner->flags |= FlagMesh;  // mesher vertices never count
    EXPECT_EQ(m.block->MarkedVertex(), nullptr);
    corner->flags &= static_cast<uint16_t>(~(FlagMesh | FlagMarkA));

    // Of the block's four corners only (0, 0) lies in this rectangle.
    const FloatRect lowerLeft{-1, -1, 5, 5};
    maNode* inside = m.block->VertexInsideRect(lowerLeft, 0);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->x, 0.0f);
    EXPECT_EQ(inside->y, 0.0f);
    maNode* outside = m.block->VertexOutsideRect(lowerLeft, 0);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->x, 10.0f);
    // The margin of 6 moves the upper limits from 5 to 11, which takes in the corners at 10.
    EXPECT_EQ(m.block->VertexOutsideRect(lowerLeft, 6), nullptr);
    // Crosses only the right side at x = 10, which is edge 1.
    maTip* hit = m.block->EdgeHittingRect(FloatRect{9, 4, 11, 5}, 0);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->edge, m.outerEdges[1]);
    EXPECT_EQ(m.block->EdgeHittingRect(FloatRect{2, 2, 3, 3}, 0), nullptr);

    Circle circle(1);
    // Both nodes are inside the rectangle; only the lower arc's extreme point (0, -1) lies beyond
    // the bottom at -0.5.
    EXPECT_NE(circle.block->ArcOutsideRect(FloatRect{-1, -0.5f, 1, 1}, 0), nullptr);
    EXPECT_EQ(circle.block->ArcOutsideRect(FloatRect{-1, -1, 1, 1}, 0), nullptr);

    // Lone-node records answer with their vertex.
    maNode* v = m.topo.Node(2, 2);
    maArea* holder = m.topo.LoneHolder(v);
    EXPECT_EQ(holder->VertexInsideRect(lowerLeft, 0), v);
    EXPECT_EQ(holder->VertexOutsideRect(lowerLeft, 0), nullptr);
    EXPECT_EQ(holder->EdgeHittingRect(lowerLeft, 0), nullptr);

    // Tip searches.
    maTip* start = &m.outerEdges[0]->tips[0];
    EXPECT_EQ(start->FirstRealTip(), start);
    // The marked vertex is (10, 0). Edge 0 leads to it and is skipped, while edge 1 starts there
    // and is accepted, so a tip is judged by the vertex at its far end.
    m.outerEdges[0]->End()->flags |= FlagMesh;
    EXPECT_EQ(start->FirstRealTip(), &m.outerEdges[1]->tips[0]);
    EXPECT_EQ(start->FindOtherSide(), start);
}

// ---------------------------------------------------------------------------
// Tree of records

std::vector<maArea*> ChildrenOf(maArea* parent) {
    // Follows next from the parent to null. The limit of 100 stops a list that has been closed
    // into a cycle.
    std::vector<maArea*> result;
    for (maArea* c = parent->next; c != nullptr && result.size() < 100; c = c->next) {
        result.push_back(c);
    }
    return result;
}

// Checks the list invariants: children point back to the parent, prev links
// mirror next links, the parent's prev is the last child.
void CheckFamily(maArea* parent, const std::vector<maArea*>& expected) {
    EXPECT_EQ(parent->parent, nullptr);
    EXPECT_EQ(ChildrenOf(parent), expected);
    // The first child's prev is the parent itself, so the walk starts with it.
    maArea* before = parent;
    for (maArea* c : expected) {
        EXPECT_EQ(c->parent, parent);
        EXPECT_EQ(c->prev, before);
        before = c;
    }
    // A parent without children must have a null prev, not a pointer to itself or to a removed
    // child.
    EXPECT_EQ(parent->prev, expected.empty() ? nullptr : expected.back());
}

TEST(AreasTree, InsertAfterParentReversesOrder) {
    Topology topo;
    maArea* p = topo.Area();
    maArea* a = topo.Area();
    maArea* b = topo.Area();
    maArea* c = topo.Area();
    p->InsertAfter(a);
    p->InsertAfter(b);
    p->InsertAfter(c);
    CheckFamily(p, {c, b, a});
    // Inserting after a child places right behind it.
    maArea* d = topo.Area();
    b->InsertAfter(d);
    CheckFamily(p, {c, b, d, a});
    maArea* e = topo.Area();
    // Goes behind the last child, so the parent's prev has to move on to e; CheckFamily tests
    // that.
    a->InsertAfter(e);
    CheckFamily(p, {c, b, d, a, e});
}

TEST(AreasTree, UnlinkFirstMiddleLastAndOnly) {
    Topology topo;
    maArea* p = topo.Area();
    maArea* kids[4];
    for (maArea*& k : kids) {
        k = topo.Area();
        p->InsertAfter(k);
    }
    // Order is kids[3], kids[2], kids[1], kids[0].
    kids[2]->Unlink();  // middle
    CheckFamily(p, {kids[3], kids[1], kids[0]});
    EXPECT_EQ(kids[2]->next, nullptr);
    EXPECT_EQ(kids[2]->prev, nullptr);
    // Relink below takes no argument and relies on this pointer to find the parent again.
    EXPECT_EQ(kids[2]->parent, p);  // kept
    kids[3]->Unlink();              // first
    CheckFamily(p, {kids[1], kids[0]});
    kids[0]->Unlink();  // last
    CheckFamily(p, {kids[1]});
    kids[1]->Unlink();  // only
    CheckFamily(p, {});
    p->Unlink();  // top-level: nothing
    EXPECT_EQ(p->next, nullptr);

    // Relink puts a child back right after its parent.
    kids[1]->Relink();
    // Relinked second, so it ends up in front of kids[1].
    kids[0]->Relink();
    CheckFamily(p, {kids[0], kids[1]});
}

TEST(AreasTree, ReplaceWithRedirectsLinks) {
    Topology topo;
    maArea* p = topo.Area();
    maArea* a = topo.Area();
    maArea* b = topo.Area();
    maArea* c = topo.Area();
    p->InsertAfter(a);
    p->InsertAfter(b);
    p->InsertAfter(c);  // c, b, a
    maArea* b2 = topo.Area();
    b2->CopyFrom(*b);
    // Its neighbours c and a and the parent's list must now lead to b2. CheckFamily walks next and
    // compares prev and parent, so a link left on b would fail.
    b->ReplaceWith(b2);
    CheckFamily(p, {c, b2, a});
    maArea* a2 = topo.Area();
    a2->CopyFrom(*a);
    a->ReplaceWith(a2);  // the last child: the parent's prev follows
    CheckFamily(p, {c, b2, a2});
    maArea* p2 = topo.Area();
    p2->CopyFrom(*p);
    // Here the parent itself is replaced, so the parent pointer of each child and the first
    // child's prev have to change to p2.
    p->ReplaceWith(p2);
    CheckFamily(p2, {c, b2, a2});
}

TEST(AreasTree, AdoptChildrenAndBuildFamily) {
    Topology topo;
    maArea* p = topo.Area();
    maArea* q = topo.Area();
    maArea* p1 = topo.Area();
    maArea* q1 = topo.Area();
    maArea* q2 = topo.Area();
    p->InsertAfter(p1);
    q->InsertAfter(q2);
    q->InsertAfter(q1);  // q1, q2
    // The children of q are appended behind p1 in their own order, and q is left with an empty
    // list.
    p->AdoptChildren(q);
    CheckFamily(p, {p1, q1, q2});
    CheckFamily(q, {});

    // From a child: the records after it move, it becomes the last.
    maArea* r = topo.Area();
    p->AdoptChildren(p1);
    CheckFamily(p, {p1, q1, q2});  // adopting its own list changes nothing
    r->AdoptChildren(p1);
    CheckFamily(r, {q1, q2});
    CheckFamily(p, {p1});

    maArea* f = topo.Area();
    // The list names the parent first and then the children in order. These still belong to r and
    // p and are relinked under f.
    f->BuildFamily({f, q2, p1, q1});
    CheckFamily(f, {q2, p1, q1});
    f->BuildFamily({f});
    CheckFamily(f, {});
}

TEST(AreasTree, DetachAndReset) {
    Topology topo;
    maArea* p = topo.Area();
    maArea* a = topo.Area();
    a->flags |= FlagSelected | FlagShapeSelected | FlagMesh | FlagLoneNode;
    a->label = 3;
    // Despite its name this links the record under p, while clearing its selection and mesh flags
    // and its label. FlagLoneNode survives because it describes the contour.
    a->Detach(p);
    CheckFamily(p, {a});
    EXPECT_EQ(a->flags, FlagLinked | FlagLoneNode);
    EXPECT_EQ(a->label, -1);

    a->contour = p;  // anything
    a->flags |= FlagDegenerate | FlagMesh;
    // Goes further than Detach: FlagLoneNode, the contour and the record's own links are dropped
    // too, and only FlagLinked remains.
    a->Reset();
    EXPECT_EQ(a->flags, FlagLinked);
    EXPECT_EQ(a->contour, nullptr);
    EXPECT_EQ(a->parent, nullptr);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->prev, nullptr);
}

}  // namespace
