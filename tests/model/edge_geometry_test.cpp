/*
 * Checks the edge geometry of the model against results worked out by hand: shape, distances,
 * intersections, mesh nodes along an edge, and copies of an edge split at mesher vertices. Tests
 * obtain nodes and edges from a local Topology, call one family of edge methods and compare with
 * literal values. Where many cases share one check, a table of rows drives the loop and
 * SCOPED_TRACE puts the row name into a failure message. Angles are in radians, arcs run
 * counterclockwise from start to end, and a sweep of 0 stands for a straight edge. Edge state is
 * set up directly through flags, spacings and node lists, so the order of those writes and the
 * calls after them matters.
 */
#include "model/edge_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "record_topology.h"
#include "tests/model/model_edit_fixture.h"

namespace {

using namespace ModelOnlySpace;
using model_edit_test::kPi;
using record_test::Topology;

// Bound for node positions and spacings between 1 and 3 that are stored as float. One float step
// at 2 is about 2.4e-7, so this leaves room for a few roundings.
constexpr float kFloatTol = 2e-6f;

// Both the differences and the hypot are evaluated in float and only the result is widened. A
// tolerance such as 1e-9 therefore works only with coordinates that float holds exactly, like 0
// and 2.
double Dist(FloatPoint a, FloatPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// ---------------------------------------------------------------------------
// Shape

struct ArcRow {
    const char* name;
    FloatPoint s, e;
    // Counterclockwise angle from s to e, in radians. Together with the two ends it fixes the
    // centre and radius, which the fields below hold as expected values.
    double sweep;
    FloatPoint centre;
    double radius;
};

// The centre changes sides of the chord once the sweep exceeds a half turn. From (1, 0) to (0, 1)
// a quarter has its centre at (0, 0), but three quarters has it at (1, 1): seen from there the
// start is at -90 degrees and the end at 180, which is 270 degrees counterclockwise.
const ArcRow kArcs[] = {
    {"quarter", {1, 0}, {0, 1}, kPi / 2, {0, 0}, 1.0},
    {"half", {2, 0}, {-2, 0}, kPi, {0, 0}, 2.0},
    {"three quarters", {1, 0}, {0, 1}, 1.5 * kPi, {1, 1}, 1.0},
    {"quarter, other way round", {0, 1}, {1, 0}, kPi / 2, {1, 1}, 1.0},
    {"sixth of a circle", {3, 0}, {1.5f, 2.598076211f}, kPi / 3, {0, 0}, 3.0},
};

TEST(EdgeGeometryShape, ArcCentreAndRadiusFromSweep) {
    for (const ArcRow& row : kArcs) {
        SCOPED_TRACE(row.name);
        Topology topo;
        // The edge is given only its ends and sweep, so centre and radius must be derived from
        // them.
        maEdge* e = topo.Arc(topo.Node(row.s.x, row.s.y), topo.Node(row.e.x, row.e.y), row.sweep);
        EXPECT_NEAR(e->centreX, row.centre.x, 1e-5);
        EXPECT_NEAR(e->centreY, row.centre.y, 1e-5);
        EXPECT_NEAR(e->radius, row.radius, 1e-5);
        EXPECT_NEAR(e->SweepAngle(), row.sweep, 1e-5);
        // A half circle sits exactly between minor and major, where rounding of the stored
        // geometry could tip the answer, so it is left out. Comparing doubles with != works
        // because the table uses the same constant.
        if (row.sweep != kPi) {
            EXPECT_EQ(e->IsMinorArc(), row.sweep < kPi);
        }
        // Arc length is radius times sweep: the half circle of radius 2 gives 2 * pi = 6.283, not
        // its chord of 4.
        EXPECT_NEAR(e->LengthBetween(e->Start()->Point(), e->End()->Point()),
                    row.radius * row.sweep, 1e-4);
        // The midpoint lies on the circle, half way round.
        const FloatPoint mid = e->MidPoint();
        EXPECT_NEAR(Dist(mid, e->Centre()), row.radius, 1e-5);
        // With two arguments SweepAngle measures from the first point to the second, so start to
        // midpoint must be half the sweep.
        EXPECT_NEAR(e->SweepAngle(e->Start()->Point(), mid), row.sweep / 2, 1e-5);
    }
}

// Flattening an arc changes how it is measured but leaves the old centre in its fields, which is
// why the centre is compared exactly with the value saved before the call.
TEST(EdgeGeometryShape, ZeroSweepMakesStraightKeepingCentre) {
    Topology topo;
    maEdge* e = topo.Arc(topo.Node(1, 0), topo.Node(0, 1), kPi / 2);
    const FloatPoint centre = e->Centre();
    e->SetArcAngle(0.0);
    EXPECT_FALSE(e->IsArc());
    EXPECT_EQ(e->centreX, centre.x);
    EXPECT_EQ(e->centreY, centre.y);
    EXPECT_EQ(e->SweepAngle(), 0.0);
    EXPECT_TRUE(e->IsMinorArc());
    // The points need not lie on the edge: once straight, the length is the plain distance, here 5
    // for a 3-4-5 triangle.
    EXPECT_NEAR(e->LengthBetween({0, 0}, {3, 4}), 5.0, 1e-12);
    EXPECT_EQ(e->MidPoint().x, 0.5f);
}

// A stored sweep is not negative. Going clockwise from a to b is the same curve as going
// counterclockwise from b to a, so the ends are exchanged and the sign dropped: (1, 0) to (0, 1)
// is a quarter about the origin.
TEST(EdgeGeometryShape, ReshapeWithNegativeSweepTurnsEdgeRound) {
    Topology topo;
    maNode* a = topo.Node(0, 1);
    maNode* b = topo.Node(1, 0);
    maEdge* e = topo.Line(topo.Node(5, 5), topo.Node(6, 6));
    // Fills the edge with state from an earlier use, so the checks below can tell a real reset
    // from fields that happened to be at their defaults.
    e->flags |= FlagSelected | FlagOwnNodes | FlagMesh;
    e->label = 3;
    e->innerCount = 2;
    e->meshNodes = {{1, 1, 0}, {2, 2, 0}};
    e->Reshape(a, b, -kPi / 2);
    EXPECT_EQ(e->Start(), b);
    EXPECT_EQ(e->End(), a);
    EXPECT_NEAR(e->SweepAngle(), kPi / 2, 1e-6);
    EXPECT_NEAR(e->centreX, 0.0, 1e-6);
    EXPECT_NEAR(e->centreY, 0.0, 1e-6);
    // Compares the whole flag word, so the selection, own-node and mesh bits must be gone as well
    // as the two expected ones being set.
    EXPECT_EQ(e->flags, FlagLinked | FlagNew);
    EXPECT_EQ(e->label, -1);
    EXPECT_EQ(e->innerCount, 0);
    EXPECT_TRUE(e->meshNodes.empty());

    // With no sweep there is no direction to correct, so the ends stay in the order given.
    e->Reshape(a, b, 0.0);
    EXPECT_EQ(e->Start(), a);
    EXPECT_FALSE(e->IsArc());
}

// The two arcs complete one circle between them. A direction strictly inside one is outside the
// other, while the two shared end directions belong to both.
struct SpanRow {
    const char* name;
    FloatPoint p;
    bool inMinor;  // quarter arc (1,0) -> (0,1) around the origin
    bool inMajor;  // three-quarter arc (0,1) -> (1,0) around the origin
};

// Only the direction from the centre counts, not the distance: (2, 0) and (0, 0.5) are off the
// unit circle and still lie on the end directions.
const SpanRow kSpans[] = {
    {"inside the quarter", {1, 1}, true, false},     {"on the start direction", {2, 0}, true, true},
    {"on the end direction", {0, 0.5f}, true, true}, {"opposite quadrant", {-1, -1}, false, true},
    {"second quadrant", {-1, 1}, false, true},       {"fourth quadrant", {1, -1}, false, true},
};

TEST(EdgeGeometryShape, InSpanOfMinorAndMajorArcs) {
    Topology topo;
    maNode* east = topo.Node(1, 0);
    maNode* north = topo.Node(0, 1);
    // The same two nodes and centre give both arcs. Since travel is counterclockwise, exchanging
    // start and end selects the remaining three quarters of the circle.
    maEdge* minor = topo.ArcAbout(east, north, 0, 0);
    maEdge* major = topo.ArcAbout(north, east, 0, 0);
    for (const SpanRow& row : kSpans) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(minor->InSpan(row.p), row.inMinor);
        EXPECT_EQ(major->InSpan(row.p), row.inMajor);
    }
    // Straight: the projection onto the segment, ends included.
    maEdge* line = topo.Line(topo.Node(0, 0), topo.Node(2, 0));
    // The height of 5 is irrelevant, as the point projects onto the start at x = 0, which is
    // included.
    EXPECT_TRUE(line->InSpan({0, 5}));
    EXPECT_TRUE(line->InSpan({2, -5}));
    EXPECT_TRUE(line->InSpan({1, 1}));
    EXPECT_FALSE(line->InSpan({-0.01f, 0}));
    EXPECT_FALSE(line->InSpan({2.01f, 0}));
}

TEST(EdgeGeometryShape, BoundingRectIncludesExtremesInSpan) {
    Topology topo;
    maNode* east = topo.Node(1, 0);
    maNode* north = topo.Node(0, 1);
    // The box covers the two ends plus those axis extremes of the circle that the arc passes. This
    // quarter passes none beyond its ends, so the box is the unit square.
    EXPECT_EQ(topo.ArcAbout(east, north, 0, 0)->GetBoundingRect(false), (FloatRect{0, 0, 1, 1}));
    // The long way round passes (-1, 0) and (0, -1), which pulls the lower left corner to (-1, -1)
    // although no vertex lies there.
    EXPECT_EQ(topo.ArcAbout(north, east, 0, 0)->GetBoundingRect(false), (FloatRect{-1, -1, 1, 1}));
    // Upper half of the circle about (1, 1) of radius 2.
    EXPECT_EQ(topo.ArcAbout(topo.Node(3, 1), topo.Node(-1, 1), 1, 1)->GetBoundingRect(false),
              (FloatRect{-1, 1, 3, 3}));
    // Marks widen the boxes of user-spaced ends.
    north->flags |= FlagUserSpacing;
    north->spacing = 0.5f;
    maEdge* line = topo.Line(topo.Node(-2, 0), north);
    EXPECT_EQ(line->GetBoundingRect(false), (FloatRect{-2, 0, 0, 1}));
    // The mark around (0, 1) reaches 0.5 each way, giving x up to 0.5 and y up to 1.5. The other
    // end carries no user spacing and stays a bare point at x = -2.
    EXPECT_EQ(line->GetBoundingRect(true), (FloatRect{-2, 0, 0.5f, 1.5f}));
}

// ---------------------------------------------------------------------------
// Distances and hits

struct DistanceRow {
    const char* name;
    bool arc;  // the quarter arc (1,0) -> (0,1) about the origin, else the
               // segment (0,0) -> (4,0)
    FloatPoint p;
    double distance;
    // Expected point on the edge itself: the foot of the perpendicular or radius when that is in
    // span, otherwise the closer end vertex.
    FloatPoint nearest;
};

// Past the end of the segment the distance goes to the vertex: (7, 4) is 3 across and 4 up from
// (4, 0), hence 5. For the arc, (0.3, 0.4) has length 0.5 and is scaled out to (0.6, 0.8), while
// (2, -1) is out of span and measures sqrt(2) to the start.
const DistanceRow kDistances[] = {
    {"segment, above the middle", false, {1, 3}, 3.0, {1, 0}},
    {"segment, below", false, {3, -2}, 2.0, {3, 0}},
    {"segment, beyond the end", false, {7, 4}, 5.0, {4, 0}},
    {"segment, before the start", false, {-3, -4}, 5.0, {0, 0}},
    {"segment, on it", false, {2, 0}, 0.0, {2, 0}},
    {"segment, far above", false, {3, 4}, 4.0, {3, 0}},
    {"arc, outside in span", true, {3, 3}, 3 * std::numbers::sqrt2 - 1, {0.70710677f, 0.70710677f}},
    {"arc, inside in span", true, {0.3f, 0.4f}, 0.5, {0.6f, 0.8f}},
    {"arc, out of span near start", true, {2, -1}, std::numbers::sqrt2, {1, 0}},
    {"arc, out of span near end", true, {-1, 3}, std::sqrt(5.0), {0, 1}},
    {"arc, at the centre: nearer end, start on a tie", true, {0, 0}, 1.0, {1, 0}},
};

TEST(EdgeGeometryDistance, DistanceToPoint) {
    Topology topo;
    maEdge* segment = topo.Line(topo.Node(0, 0), topo.Node(4, 0));
    maEdge* arc = topo.ArcAbout(topo.Node(1, 0), topo.Node(0, 1), 0, 0);
    for (const DistanceRow& row : kDistances) {
        SCOPED_TRACE(row.name);
        const maEdge* e = row.arc ? arc : segment;
        FloatPoint nearest{};
        EXPECT_NEAR(e->DistanceToPoint(row.p, &nearest), row.distance, 1e-6);
        EXPECT_NEAR(nearest.x, row.nearest.x, 1e-6);
        EXPECT_NEAR(nearest.y, row.nearest.y, 1e-6);
        // The answer is the distance to the reported point.
        EXPECT_NEAR(Dist(row.p, nearest), row.distance, 1e-6);
    }
}

// The first output point lies on the edge the method is called on, the second on the edge passed
// in. Exchanging the two edges must exchange the points and keep the distance.
TEST(EdgeGeometryDistance, DistanceBetweenEdges) {
    Topology topo;
    // Parallel segments 2 apart, overlapping in x.
    maEdge* lower = topo.Line(topo.Node(0, 0), topo.Node(4, 0));
    maEdge* upper = topo.Line(topo.Node(1, 2), topo.Node(6, 2));
    FloatPoint p{}, q{};
    EXPECT_NEAR(lower->DistanceToEdge(*upper, &p, &q), 2.0, 1e-9);
    EXPECT_NEAR(Dist(p, q), 2.0, 1e-9);
    // Only the height is checked, because every x from 1 to 4 gives an equally near pair on these
    // parallel segments.
    EXPECT_NEAR(q.y, 2.0, 1e-9);

    // Upper unit semicircle below the segment y = 2: nearest points (0, 1)
    // and (0, 2), whichever edge is asked.
    maEdge* arc = topo.Arc(topo.Node(1, 0), topo.Node(-1, 0), kPi);
    maEdge* over = topo.Line(topo.Node(-1, 2), topo.Node(1, 2));
    EXPECT_NEAR(arc->DistanceToEdge(*over, &p, &q), 1.0, 1e-6);
    EXPECT_NEAR(p.y, 1.0, 1e-6);
    EXPECT_NEAR(q.y, 2.0, 1e-6);
    EXPECT_NEAR(over->DistanceToEdge(*arc, &p, &q), 1.0, 1e-6);
    EXPECT_NEAR(p.y, 2.0, 1e-6);
    EXPECT_NEAR(q.y, 1.0, 1e-6);

    // Segment far to the right of the arc: end-vertex distances decide.
    maEdge* right = topo.Line(topo.Node(4, 0), topo.Node(4, 5));
    EXPECT_NEAR(arc->DistanceToEdge(*right, &p, &q), 3.0, 1e-6);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(q.x, 4.0f);
}

TEST(EdgeGeometryDistance, PassesNearAndCarriesNode) {
    Topology topo;
    maNode* s = topo.Node(0, 0);
    maNode* e = topo.Node(10, 0);
    maEdge* line = topo.Line(s, e);
    // The offset of 0.01 is within the tolerance of 0.02 and the point projects inside the
    // segment; both conditions are needed.
    EXPECT_TRUE(line->PassesNear({5, 0.01f}, 0.02));
    EXPECT_FALSE(line->PassesNear({5, 0.03f}, 0.02));
    EXPECT_FALSE(line->PassesNear({10.01f, 0}, 0.02));  // beyond the end
    EXPECT_FALSE(line->PassesNear({-0.5f, 0}, 0.02));
    // Near an auxiliary end counts even beyond it.
    e->flags |= FlagMesh;
    // The same point as in the rejected case above: 0.01 from the end is close enough, and the
    // mesh flag on that end lifts the demand to project inside.
    EXPECT_TRUE(line->PassesNear({10.01f, 0}, 0.02));
    // The flag is taken off again so the CarriesNode checks further down see an ordinary end.
    e->flags &= static_cast<uint16_t>(~FlagMesh);

    maEdge* arc = topo.ArcAbout(topo.Node(1, 0), topo.Node(0, 1), 0, 0);
    // 0.7072 * sqrt(2) is 1.00013, so the point is about 0.00013 off the circle. With 0.72 it is
    // 0.018 off, well past the tolerance.
    EXPECT_TRUE(arc->PassesNear({0.7072f, 0.7072f}, 1e-3));
    EXPECT_FALSE(arc->PassesNear({0.72f, 0.72f}, 1e-3));
    EXPECT_FALSE(arc->PassesNear({-0.7071f, -0.7071f}, 1e-3));  // on the circle, out of span

    // CarriesNode narrows the tolerance near the ends.
    maNode* nearEnd = topo.Node(9.9f, 0.05f);  // 0.1 from the end: tolerance 0.01
    // The offset of 0.05 would fit the full tolerance of 0.1, as the next check shows, but not the
    // narrowed one.
    EXPECT_FALSE(line->CarriesNode(*nearEnd, 0.1));
    EXPECT_TRUE(line->PassesNear(nearEnd->Point(), 0.1));
    maNode* middle = topo.Node(5, 0.05f);
    EXPECT_TRUE(line->CarriesNode(*middle, 0.1));
    EXPECT_TRUE(middle->LiesOnEdge(*line, 0.1));
    // An end has distance 0 to its own edge, so the tolerance alone would accept it; it has to be
    // excluded by identity.
    EXPECT_FALSE(s->LiesOnEdge(*line, 0.1));  // its own end
}

TEST(EdgeGeometryDistance, NearAuxiliaryEnd) {
    Topology topo;
    maNode* s = topo.Node(0, 0);
    maNode* e = topo.Node(1, 0);
    maEdge* line = topo.Line(s, e);
    // The point coincides with the start vertex, yet the answer is no because neither end carries
    // the mesh flag.
    EXPECT_FALSE(line->NearAuxiliaryEnd({0, 0}, 0.1));
    s->flags |= FlagMesh;
    EXPECT_TRUE(line->NearAuxiliaryEnd({0.05f, 0}, 0.1));
    EXPECT_FALSE(line->NearAuxiliaryEnd({0.1f, 0}, 0.1));  // strictly closer
    // This is exactly the other end, which is still unflagged, so nearness to it does not count.
    EXPECT_FALSE(line->NearAuxiliaryEnd({1, 0}, 0.1));
}

TEST(EdgeGeometryDistance, InsideCircleAndRect) {
    Topology topo;
    maEdge* line = topo.Line(topo.Node(-1, 0), topo.Node(1, 0));
    EXPECT_TRUE(line->InsideCircle({0, 0}, 1.1, 0.0));
    EXPECT_FALSE(line->InsideCircle({0, 0}, 1.0, 0.0));  // ends must be strictly closer
    EXPECT_TRUE(line->InsideCircle({0, 0}, 1.0, 0.01));

    // Upper semicircle of radius 1: its top (0, 1) decides.
    maEdge* arc = topo.ArcAbout(topo.Node(1, 0), topo.Node(-1, 0), 0, 0);
    EXPECT_TRUE(arc->InsideCircle({0, 0}, 1.0, 0.01));      // concentric
    // From (0, 0.5) both ends are 1.118 away and the top only 0.5, so a radius of 1.2 holds the
    // arc.
    EXPECT_TRUE(arc->InsideCircle({0, 0.5f}, 1.2, 0.0));    // whole circle inside
    // The ends alone would pass, being 1.118 away, but the top is 1.5 away. Testing vertices is
    // not enough when the point farthest from the circle's centre lies in span.
    EXPECT_FALSE(arc->InsideCircle({0, -0.5f}, 1.2, 0.0));  // the top sticks out
    EXPECT_TRUE(arc->InsideCircle({0, 1.0f}, 1.5, 0.0));    // far point (0,-1) not in span

    // Touching the border counts as inside: both ends and the top of the arc lie exactly on this
    // rectangle.
    EXPECT_TRUE(arc->InsideRect(FloatRect{-1, 0, 1, 1}, 0.0));
    EXPECT_FALSE(arc->InsideRect(FloatRect{-1, 0, 1, 0.9f}, 0.0));
    EXPECT_TRUE(arc->InsideRect(FloatRect{-1, 0, 1, 0.9f}, 0.1));
    EXPECT_TRUE(line->InsideRect(FloatRect{-1, -1, 1, 1}, 0.0));
    EXPECT_FALSE(line->InsideRect(FloatRect{-0.9f, -1, 1, 1}, 0.0));
}

struct HitRow {
    const char* name;
    FloatPoint s, e;
    double sweep;
    // True when some part of the edge reaches into the rectangle; an edge that merely surrounds it
    // does not hit.
    bool hits;
};

// Against the rectangle [0, 2] x [0, 1].
const HitRow kHits[] = {
    {"one end inside", {1, 0.5f}, {5, 5}, 0, true},
    {"crossing through", {-1, 0.5f}, {3, 0.5f}, 0, true},
    {"diagonal through", {-1, -1}, {3, 2}, 0, true},
    {"both ends left of it", {-1, -5}, {-2, 5}, 0, false},
    {"both ends above it", {-5, 2}, {5, 3}, 0, false},
    {"passing a corner", {1.5f, 1.6f}, {2.6f, 0.5f}, 0, false},
    {"arc dipping through the top side", {0, 1.5f}, {2, 1.5f}, kPi, true},
    {"arc bulging away", {2, 1.5f}, {0, 1.5f}, kPi, false},
    {"arc round the rectangle", {3, 0.5f}, {-1, 0.5f}, kPi, false},
};

// The rows cover cases a box comparison would get wrong. The line x + y = 3.1 passes 0.07 outside
// the corner (2, 1), and the counterclockwise half circle from (0, 1.5) to (2, 1.5) dips to (1,
// 0.5) although both its ends are above the rectangle. Run in reverse, that half circle rises to
// (1, 2.5) and misses.
TEST(EdgeGeometryDistance, HitsRect) {
    const FloatRect rect{0, 0, 2, 1};
    for (const HitRow& row : kHits) {
        SCOPED_TRACE(row.name);
        Topology topo;
        maEdge* e = topo.Arc(topo.Node(row.s.x, row.s.y), topo.Node(row.e.x, row.e.y), row.sweep);
        EXPECT_EQ(e->HitsRect(rect, 0.0), row.hits);
    }
    // The margin widens the rectangle.
    Topology topo;
    // The line runs 0.05 above the top side, so a margin of 0.1 reaches it and a margin of 0 does
    // not.
    maEdge* close = topo.Line(topo.Node(-1, 1.05f), topo.Node(3, 1.05f));
    EXPECT_FALSE(close->HitsRect(rect, 0.0));
    EXPECT_TRUE(close->HitsRect(rect, 0.1));
}

// The second argument ends a stretch that begins at the edge's start, and the first is tested
// against it. On the arc the stretch to (0, 1) covers 0 to 90 degrees, so 45 degrees hits and 135
// does not.
TEST(EdgeGeometryDistance, HitTestAlongStretch) {
    Topology topo;
    maEdge* line = topo.Line(topo.Node(0, 0), topo.Node(10, 0));
    EXPECT_TRUE(line->HitTest({3, 0}, {5, 0}));
    EXPECT_FALSE(line->HitTest({6, 0}, {5, 0}));
    maEdge* arc = topo.ArcAbout(topo.Node(1, 0), topo.Node(-1, 0), 0, 0);
    EXPECT_TRUE(arc->HitTest({0.7071f, 0.7071f}, {0, 1}));
    EXPECT_FALSE(arc->HitTest({-0.7071f, 0.7071f}, {0, 1}));
}

TEST(EdgeGeometryDistance, CoincidesWith) {
    Topology topo;
    maNode* a = topo.Node(0, 0);
    maNode* b = topo.Node(2, 0);
    maEdge* line = topo.Line(a, b);
    maEdge* back = topo.Line(b, a);
    // Direction plays no part for straight edges: the same two vertices in reverse order still
    // coincide.
    EXPECT_TRUE(line->CoincidesWith(*back, 1e-3));
    maEdge* other = topo.Line(a, topo.Node(3, 0));
    EXPECT_FALSE(line->CoincidesWith(*other, 1e-3));

    // Bulge of a shallow arc over its chord about chord^2/(8R).
    maEdge* shallow = topo.Arc(a, b, 2e-3);               // R = 1000: bulge 0.0005
    // With R = 1000 the limit is 4 * R * tolerance, which amounts to keeping the bulge of 0.0005
    // below half the tolerance: 0.00055 here, 0.00045 in the next line.
    EXPECT_TRUE(line->CoincidesWith(*shallow, 1.1e-3));   // chord^2 = 4 < 4.4
    EXPECT_FALSE(line->CoincidesWith(*shallow, 0.9e-3));  // 4 >= 3.6
    EXPECT_TRUE(shallow->CoincidesWith(*line, 1.1e-3));

    // Two arcs joining a and b the same way with close centres.
    maEdge* arc1 = topo.Arc(a, b, kPi / 2);
    maEdge* arc2 = topo.Arc(a, b, kPi / 2 + 1e-4);
    // Changing the sweep by 1e-4 moves the centre from (1, 1) by about 1e-4, inside the tolerance.
    // A sweep of pi / 3 puts it at height 1.73, so that arc is a different one.
    EXPECT_TRUE(arc1->CoincidesWith(*arc2, 1e-3));
    maEdge* arc3 = topo.Arc(a, b, kPi / 3);
    EXPECT_FALSE(arc1->CoincidesWith(*arc3, 1e-3));
    // Opposite directions: two minor arcs bulge to opposite sides.
    maEdge* flatA = topo.Arc(a, b, 1e-3);
    maEdge* flatB = topo.Arc(b, a, 1e-3);
    // The radius is about 2000 and each arc bulges 0.00025 to its own side, so they are 0.0005
    // apart at most. Two quarters bulge 0.414 each and clearly differ.
    EXPECT_TRUE(flatA->CoincidesWith(*flatB, 1e-3));
    EXPECT_FALSE(arc1->CoincidesWith(*topo.Arc(b, a, kPi / 2), 1e-3));
}

// ---------------------------------------------------------------------------
// Intersections

struct CrossRow {
    const char* name;
    FloatPoint s1, e1;
    double sweep1;
    FloatPoint s2, e2;
    double sweep2;
    double tolerance;
    // Number of points expected, 0 to 2. It decides how many of the two points below are compared;
    // the rest stay empty.
    int count;
    FloatPoint first, second;
};

// sqrt(1 - 0.25): the other coordinate of a point on the unit circle when one coordinate is 0.5.
const float kHalfRoot3 = 0.8660254f;

// The order of two results is part of the expectation. With a line involved, points follow the
// line's direction, even when the arc is the first edge. Touching within tolerance gives one
// point: for a line it lies on the line, (0, 1.0001), and for two arcs on the first arc's circle.
// An end merely touching another edge gives none, nor do concentric arcs.
const CrossRow kCrossings[] = {
    {"lines crossing", {0, 0}, {2, 2}, 0, {0, 2}, {2, 0}, 0, 1e-6, 1, {1, 1}, {}},
    {"lines apart", {0, 0}, {1, 1}, 0, {2, 0}, {3, -5}, 0, 1e-6, 0, {}, {}},
    {"parallel lines", {0, 0}, {2, 0}, 0, {0, 1}, {2, 1}, 0, 1e-6, 0, {}, {}},
    {"end touching a line", {0, 0}, {2, 0}, 0, {1, 0}, {1, 3}, 0, 1e-6, 0, {}, {}},
    {"line through a semicircle",
     {-2, 0.5f},
     {2, 0.5f},
     0,
     {1, 0},
     {-1, 0},
     kPi,
     1e-6,
     2,
     {-kHalfRoot3, 0.5f},
     {kHalfRoot3, 0.5f}},
    {"line through a semicircle, other way",
     {2, 0.5f},
     {-2, 0.5f},
     0,
     {1, 0},
     {-1, 0},
     kPi,
     1e-6,
     2,
     {kHalfRoot3, 0.5f},
     {-kHalfRoot3, 0.5f}},
    {"line crossing a quarter once",
     {-2, 0.5f},
     {2, 0.5f},
     0,
     {1, 0},
     {0, 1},
     kPi / 2,
     1e-6,
     1,
     {kHalfRoot3, 0.5f},
     {}},
    {"line ending inside the circle",
     {0, 0.5f},
     {2, 0.5f},
     0,
     {1, 0},
     {-1, 0},
     kPi,
     1e-6,
     1,
     {kHalfRoot3, 0.5f},
     {}},
    {"line missing the circle", {-2, 1.1f}, {2, 1.1f}, 0, {1, 0}, {-1, 0}, kPi, 1e-3, 0, {}, {}},
    {"line tangent within tolerance",
     {-2, 1.0001f},
     {2, 1.0001f},
     0,
     {1, 0},
     {-1, 0},
     kPi,
     1e-3,
     1,
     {0, 1.0001f},
     {}},
    {"arc then line (roles swap)",
     {1, 0},
     {-1, 0},
     kPi,
     {-2, 0.5f},
     {2, 0.5f},
     0,
     1e-6,
     2,
     {-kHalfRoot3, 0.5f},
     {kHalfRoot3, 0.5f}},
    {"two half circles crossing twice",
     {0, -1},
     {0, 1},
     kPi,
     {1, 1},
     {1, -1},
     kPi,
     1e-6,
     2,
     {0.5f, kHalfRoot3},
     {0.5f, -kHalfRoot3}},
    {"upper halves crossing once",
     {1, 0},
     {-1, 0},
     kPi,
     {2, 0},
     {0, 0},
     kPi,
     1e-6,
     1,
     {0.5f, kHalfRoot3},
     {}},
    {"concentric arcs", {1, 0}, {-1, 0}, kPi, {0, -2}, {0, 2}, kPi, 1e-6, 0, {}, {}},
    {"arcs apart", {1, 0}, {-1, 0}, kPi, {5, 0}, {3, 0}, kPi, 1e-6, 0, {}, {}},
    {"small arc inside a large one",
     {0, -3},
     {0, 3},
     kPi,
     {1.5f, 0},
     {0.5f, 0},
     kPi,
     1e-6,
     0,
     {},
     {}},
    {"arcs touching outside within tolerance",
     {0, -1},
     {0, 1},
     kPi,
     {2.00001f, 1},
     {2.00001f, -1},
     kPi,
     1e-3,
     1,
     {1.0f, 0},
     {}},
    {"arcs touching inside within tolerance",
     {0, -2},
     {0, 2},
     kPi,
     {1.00001f, -1},
     {1.00001f, 1},
     kPi,
     1e-3,
     1,
     {2.0f, 0},
     {}},
};

TEST(EdgeGeometryIntersect, ClosedForms) {
    for (const CrossRow& row : kCrossings) {
        SCOPED_TRACE(row.name);
        Topology topo;
        // Straight edges are built through the same call, as a sweep of 0 makes the edge a line.
        // One table can thus mix lines and arcs.
        maEdge* a =
            topo.Arc(topo.Node(row.s1.x, row.s1.y), topo.Node(row.e1.x, row.e1.y), row.sweep1);
        maEdge* b =
            topo.Arc(topo.Node(row.s2.x, row.s2.y), topo.Node(row.e2.x, row.e2.y), row.sweep2);
        std::array<FloatPoint, 2> out{};
        // A wrong count ends the whole test, since the point comparisons below depend on it. Rows
        // after the failing one are then not run.
        ASSERT_EQ(a->Intersect(*b, out, row.tolerance), row.count);
        if (row.count >= 1) {
            EXPECT_NEAR(out[0].x, row.first.x, 2e-5);
            EXPECT_NEAR(out[0].y, row.first.y, 2e-5);
        }
        if (row.count == 2) {
            EXPECT_NEAR(out[1].x, row.second.x, 2e-5);
            EXPECT_NEAR(out[1].y, row.second.y, 2e-5);
        }
    }
}

TEST(EdgeGeometryIntersect, SharedVerticesDoNotCount) {
    Topology topo;
    maNode* o = topo.Node(0, 0);
    maNode* p = topo.Node(2, 2);
    maEdge* l1 = topo.Line(o, p);
    maEdge* l2 = topo.Line(o, topo.Node(2, -1));
    std::array<FloatPoint, 2> out{};
    EXPECT_EQ(l1->Intersect(*l2, out, 1e-6), 0);

    // A line from the arc's start crosses the circle once more, at (-0.6, 0.8).
    maNode* east = topo.Node(1, 0);
    maNode* west = topo.Node(-1, 0);
    maEdge* upper = topo.Arc(east, west, kPi);
    maEdge* chordish = topo.Line(east, topo.Node(-1, 1));
    // On the line (1 - 2t, t) the circle equation becomes 5t^2 - 4t = 0. The root t = 0 is the
    // shared vertex and is dropped; t = 0.8 gives (-0.6, 0.8).
    ASSERT_EQ(chordish->Intersect(*upper, out, 1e-6), 1);
    EXPECT_NEAR(out[0].x, -0.6, 1e-6);
    EXPECT_NEAR(out[0].y, 0.8, 1e-6);
    // The chord itself shares both vertices.
    maEdge* chord = topo.Line(west, east);
    // Both roots are shared vertices here, so nothing remains.
    EXPECT_EQ(chord->Intersect(*upper, out, 1e-6), 0);
    // A line tangent at the shared vertex crosses nothing.
    maEdge* tangent = topo.Line(east, topo.Node(1, 2));
    EXPECT_EQ(tangent->Intersect(*upper, out, 1e-6), 0);

    // An arc of radius 2 about (-1, 0) from the shared vertex (1, 0).
    maEdge* other = topo.Arc(east, topo.Node(-1, 2), kPi / 2);
    // Confirms the layout first: the tangency check below means something only if the centre
    // really is at (-1, 0).
    ASSERT_NEAR(other->centreX, -1.0, 1e-5);
    ASSERT_NEAR(other->centreY, 0.0, 1e-5);
    // Circles |p| = 1 and |p - (-1, 0)| = 2 meet only at (1, 0): internal
    // tangency at the shared vertex gives nothing.
    EXPECT_EQ(upper->Intersect(*other, out, 1e-4), 0);
    // Both arcs of the same circle joined at both ends: nothing.
    maEdge* underside = topo.Arc(west, east, kPi);
    EXPECT_EQ(upper->Intersect(*underside, out, 1e-6), 0);
}

// When two circles touch only within tolerance, there is a choice of which circle the reported
// point lies on. The FlagNew bit on the first arc moves the point to the other one, so the
// existing arc is met exactly.
TEST(EdgeGeometryIntersect, NewArcTakesTouchingPointFromOlderCircle) {
    Topology topo;
    // Circles of radius 1 around (0,0) and (2.0005,0), tangent within 1e-3.
    maEdge* right = topo.Arc(topo.Node(0, -1), topo.Node(0, 1), kPi);
    maEdge* left = topo.Arc(topo.Node(2.0005f, 1), topo.Node(2.0005f, -1), kPi);
    std::array<FloatPoint, 2> out{};
    // The gap between the circles is 0.0005, below the tolerance of 0.001, and so counts as
    // touching.
    ASSERT_EQ(right->Intersect(*left, out, 1e-3), 1);
    EXPECT_NEAR(out[0].x, 1.0, 1e-6);  // on the first arc's circle
    right->flags |= FlagNew;
    ASSERT_EQ(right->Intersect(*left, out, 1e-3), 1);
    // 2.0005 - 1 = 1.0005. The tolerance of 1e-6 is fine enough to tell this from the 1.0 expected
    // before the flag was set.
    EXPECT_NEAR(out[0].x, 1.0005, 1e-6);  // on the older (other) circle
    EXPECT_NEAR(Dist(out[0], left->Centre()), 1.0, 1e-6);
}

// ---------------------------------------------------------------------------
// Mesh nodes

struct CountRow {
    const char* name;
    float length;
    float sa, sb;
    // Nodes strictly between the ends, one less than the number of segments.
    int32_t count;
};

const CountRow kCounts[] = {
    {"L/s = 10", 10, 1, 1, 9},
    {"L/s = 3.33 rounds down", 10, 3, 3, 2},
    {"L/s = 2.5 rounds up", 10, 4, 4, 2},
    {"L/s = 2.4", 12, 5, 5, 1},
    {"spacing at twice the length", 10, 20, 20, 0},
    {"spacing just below twice the length", 10, 19.9f, 19.9f, 0},
    {"spacing longer than the edge", 10, 11, 11, 0},
    {"one spacing beyond twice the length", 10, 25, 1, 0},
    // e = ln(10) / (2 asinh(0.045)) = 25.593: 26 segments, 25 nodes.
    {"graded 0.1 to 1", 10, 0.1f, 1, 25},
    {"graded 1 to 0.1", 10, 1, 0.1f, 25},
};

TEST(EdgeGeometryMesh, CountBetween) {
    for (const CountRow& row : kCounts) {
        SCOPED_TRACE(row.name);
        Topology topo;
        maEdge* e = topo.Line(topo.Node(0, 0, row.sa), topo.Node(row.length, 0, row.sb));
        EXPECT_EQ(e->CountBetween({0, 0}, row.sa, {row.length, 0}, row.sb), row.count);
        // Without intermediate entries the edge is a single stretch, so the whole-edge count must
        // agree with the count between its end points.
        EXPECT_EQ(e->GetSegmentCount(), row.count);
    }
}

TEST(EdgeGeometryMesh, SegmentCountDefaultsAndOwnNodes) {
    Topology topo;
    maNode* s = topo.Node(0, 0, 0.0f);
    maNode* e = topo.Node(10, 0, 1.0f);
    maEdge* edge = topo.Line(s, e);
    // A spacing of 0 means not set. The count is then unknown and reported as -1, which differs
    // from a known count of 0.
    EXPECT_EQ(edge->GetSegmentCount(), -1);
    // The default stands in only for the missing spacing: 10 / 1 gives 10 segments and 9 nodes.
    EXPECT_EQ(edge->GetSegmentCount(1.0f), 9);
    // An intermediate entry is a fixed node with its own spacing.
    s->spacing = 1.0f;
    edge->meshNodes = {{5, 0, 1.0f}};
    // The fixed node splits the edge into two stretches of length 5, each with 5 segments and 4
    // nodes, and is itself counted once.
    EXPECT_EQ(edge->GetSegmentCount(), 4 + 1 + 4);
    // With own nodes the list decides, whatever the spacings.
    edge->flags |= FlagOwnNodes;
    s->spacing = 0.0f;
    // The start spacing has just been cleared, which would give -1 by the spacing rule. The
    // own-node flag takes precedence and the single list entry is counted.
    EXPECT_EQ(edge->GetSegmentCount(), 1);
    // Degenerate spacings never blow the count up.
    edge->flags &= static_cast<uint16_t>(~FlagOwnNodes);
    s->spacing = 1e-30f;
    e->spacing = 1e-30f;
    edge->meshNodes.clear();
    // 10 / 1e-30 is far beyond the range of int32_t, so the count has to be limited before
    // conversion; this is the limit.
    EXPECT_EQ(edge->GetSegmentCount(), 16777215);
}

// For a ratio of last to first spacing and a number of steps n, q is the n-th root of the ratio
// and f the share of the first step in the total. Ratio 8 in 3 steps gives q = 2 and steps 1, 2,
// 4, so f = 1 / 7.
TEST(EdgeGeometryMesh, GradingStepsLaw) {
    const GradingStepsResult uniform = GradingSteps(1.0, 4);
    EXPECT_DOUBLE_EQ(uniform.q, 1.0);
    EXPECT_DOUBLE_EQ(uniform.f, 0.25);
    const GradingStepsResult graded = GradingSteps(8.0, 3);
    EXPECT_NEAR(graded.q, 2.0, 1e-12);
    EXPECT_NEAR(graded.f, 1.0 / 7.0, 1e-12);  // steps 1, 2, 4 of 7
    const GradingStepsResult shrinking = GradingSteps(1.0 / 8.0, 3);
    EXPECT_NEAR(shrinking.q, 0.5, 1e-12);
    EXPECT_NEAR(shrinking.f, 4.0 / 7.0, 1e-12);  // steps 4, 2, 1 of 7
    const GradingStepsResult nearlyUniform = GradingSteps(1.0 + 1e-7, 2);
    // The geometric formula would give about 0.49999999 here. Exactly 0.5 shows that ratios very
    // close to 1 are treated as uniform, where (q - 1) / (q^n - 1) would divide two nearly
    // vanishing numbers.
    EXPECT_DOUBLE_EQ(nearlyUniform.f, 0.5);
    // A ratio of 0 has no usable progression and falls back to even steps.
    const GradingStepsResult noRatio = GradingSteps(0.0, 4);
    EXPECT_DOUBLE_EQ(noRatio.q, 1.0);
    EXPECT_DOUBLE_EQ(noRatio.f, 0.25);
}

// The step lengths of graded nodes form a geometric progression whose terms
// add up to the stretch, and the node spacings follow a·q^k.
void CheckGraded(const maEdge& e, const MeshNodeList& nodes, double sa, double sb) {
    const FloatPoint s = e.Start()->Point();
    const FloatPoint end = e.End()->Point();
    const auto n = static_cast<int>(nodes.size());
    // A failed ASSERT returns from this helper only, so the calling test carries on after it.
    ASSERT_GT(n, 2);
    // n nodes make n + 1 steps, so q is the (n + 1)-th root of the ratio. With 25 nodes from 0.1
    // to 1 that is the 26th root of 10, about 1.093.
    const double q = std::pow(sb / sa, 1.0 / (n + 1));
    std::vector<double> steps;
    FloatPoint previous = s;
    for (const MeshNodeEntry& node : nodes) {
        // Measured along the edge rather than straight, so the same check serves lines and arcs.
        steps.push_back(e.LengthBetween(previous, {node.x, node.y}));
        previous = {node.x, node.y};
    }
    // The end vertex is not in the list, so the last step has to be added separately or the total
    // would fall short.
    steps.push_back(e.LengthBetween(previous, end));
    double total = 0;
    for (double step : steps) total += step;
    EXPECT_NEAR(total, e.LengthBetween(s, end), 1e-4);
    for (std::size_t k = 1; k < steps.size(); ++k) {
        EXPECT_NEAR(steps[k] / steps[k - 1], q, 2e-3) << "step " << k;
    }
    for (int k = 0; k < n; ++k) {
        // Node 0 is already one step away from the start, hence the exponent k + 1. The next value
        // after the last node would be sb itself.
        EXPECT_NEAR(nodes[k].spacing, sa * std::pow(q, k + 1), 1e-5 * sb) << "node " << k;
    }
}

TEST(EdgeGeometryMesh, GradedNodesAlongStraightEdge) {
    Topology topo;
    maEdge* e = topo.Line(topo.Node(0, 0, 0.1f), topo.Node(10, 0, 1.0f));
    // Counts the nodes from the spacings, builds the list and marks it as the edge's own, all in
    // one call.
    e->UpdateSegmentCount();
    EXPECT_TRUE(e->HasFlag(FlagOwnNodes));
    ASSERT_EQ(e->innerCount, 25);
    ASSERT_EQ(e->meshNodes.size(), 25u);
    for (const MeshNodeEntry& node : e->meshNodes) EXPECT_EQ(node.y, 0.0f);
    CheckGraded(*e, e->meshNodes, 0.1, 1.0);
}

// On an arc the grading has to follow arc length. Nodes must stay on the circle of radius 5 and
// their angles must rise strictly between 0 and pi / 2, which shows they run from start to end
// without repeating a vertex.
TEST(EdgeGeometryMesh, GradedNodesLieOnTheArc) {
    Topology topo;
    maEdge* e = topo.Arc(topo.Node(5, 0, 0.05f), topo.Node(0, 5, 0.4f), kPi / 2);
    e->UpdateSegmentCount();
    ASSERT_GT(e->innerCount, 5);
    ASSERT_EQ(e->meshNodes.size(), static_cast<std::size_t>(e->innerCount));
    double lastAngle = 0;
    for (const MeshNodeEntry& node : e->meshNodes) {
        EXPECT_NEAR(std::hypot(node.x, node.y), 5.0, 5e-6);
        const double angle = std::atan2(node.y, node.x);
        EXPECT_GT(angle, lastAngle);
        lastAngle = angle;
    }
    EXPECT_LT(lastAngle, kPi / 2);
    CheckGraded(*e, e->meshNodes, 0.05, 0.4);
}

TEST(EdgeGeometryMesh, EqualSpacingsGiveEvenNodes) {
    Topology topo;
    maEdge* e = topo.Line(topo.Node(0, 0, 1), topo.Node(0, 4, 1));
    MeshNodeList list;
    // The caller sets the count here instead of having it derived from the spacings.
    // kNoDefaultSpacing leaves each end with the spacing of its own vertex, so length 4 and 3
    // nodes give y = 1, 2, 3.
    e->BuildNodeList(list, 3, kNoDefaultSpacing, kNoDefaultSpacing);
    ASSERT_EQ(list.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(list[k].y, k + 1.0, kFloatTol);
        EXPECT_NEAR(list[k].spacing, 1.0, kFloatTol);
    }
    // The spacing override replaces the vertex's own.
    list.clear();
    e->BuildNodeList(list, 1, 1.0f, 3.0f);
    ASSERT_EQ(list.size(), 1u);
    // The ratio 3 over two steps gives q = sqrt(3), so the first step is 4 / 2.732 = 1.464, nearer
    // the end with the smaller spacing.
    EXPECT_NEAR(list[0].y, 4.0 / (1 + std::sqrt(3.0)), 1e-5);  // steps 1 : sqrt 3
}

TEST(EdgeGeometryMesh, UpdateWithTooFewNodesEmptiesList) {
    Topology topo;
    // The spacing of 5 is more than twice the length of 1, so the spacing rule alone asks for no
    // nodes.
    maEdge* e = topo.Line(topo.Node(0, 0, 5), topo.Node(1, 0, 5));
    e->meshNodes = {{0.5f, 0, 0}};
    e->innerCount = 1;
    // The stale entry counts as a fixed node: 0 + 1 + 0 nodes.
    e->UpdateSegmentCount();
    EXPECT_EQ(e->innerCount, 1);
    // Clears the list, the flag and the count together. Otherwise the leftover node would be
    // counted again by the next update.
    e->DropMeshNodes();
    EXPECT_FALSE(e->HasFlag(FlagOwnNodes));
    EXPECT_EQ(e->innerCount, 0);
    e->UpdateSegmentCount();
    // The flag is set even though the list is empty: the edge now has a settled answer of no
    // nodes.
    EXPECT_TRUE(e->HasFlag(FlagOwnNodes));
    EXPECT_EQ(e->innerCount, 0);
    EXPECT_TRUE(e->meshNodes.empty());
    // Missing spacing: -1 nodes, nothing built.
    maEdge* bare = topo.Line(topo.Node(0, 0), topo.Node(1, 0));
    bare->UpdateSegmentCount();
    // The unknown count of -1 is not stored; it ends up as 0.
    EXPECT_EQ(bare->innerCount, 0);
    EXPECT_TRUE(bare->HasFlag(FlagOwnNodes));
}

TEST(EdgeGeometryMesh, CollectIntoPools) {
    Topology topo;
    maEdge* e = topo.Line(topo.Node(0, 0, 1), topo.Node(4, 0, 1));
    MemPoolT<FloatPoint> points;
    e->CollectMeshNodes(points, 3, kNoDefaultSpacing, kNoDefaultSpacing);
    ASSERT_EQ(points.GetCount(), 3);
    // Three nodes on a length of 4 fall at 1, 2 and 3, and index 1 is the middle one.
    EXPECT_NEAR(points.At(1)->x, 2.0, kFloatTol);

    MemPoolT<MeshNodeEntry> spaced;
    // A marker entry that would raise the count to 4 if the pool were appended to instead of
    // emptied.
    spaced.New(MeshNodeEntry{99, 99, 99});
    e->FillSpacedNodes(spaced);  // emptied first
    ASSERT_EQ(spaced.GetCount(), 3);
    EXPECT_NEAR(spaced.At(0)->x, 1.0, kFloatTol);
    EXPECT_NEAR(spaced.At(0)->spacing, 1.0, kFloatTol);

    // Own nodes are copied as they stand, with spacing 0.
    e->meshNodes = {{0.5f, 0, 7}, {3.5f, 0, 7}};
    e->flags |= FlagOwnNodes;
    MeshNodeList list;
    // The requested count of 99 is ignored, since the edge's own list takes precedence.
    e->BuildNodeList(list, 99, kNoDefaultSpacing, kNoDefaultSpacing);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].x, 3.5f);
    EXPECT_EQ(list[1].spacing, 0.0f);
    e->FillSpacedNodes(spaced);
    EXPECT_EQ(spaced.GetCount(), 2);
    // No nodes for a count of 0 without own nodes.
    e->flags &= static_cast<uint16_t>(~FlagOwnNodes);
    MemPoolT<FloatPoint> none;
    e->CollectMeshNodes(none, 0, kNoDefaultSpacing, kNoDefaultSpacing);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST(EdgeGeometryMesh, InterpolateSpacing) {
    Topology topo;
    maEdge* e = topo.Line(topo.Node(0, 0, 1), topo.Node(4, 0, 3));
    EXPECT_FLOAT_EQ(e->InterpolateSpacing({2, 0}), 2.0f);
    // Spacing varies linearly with the position along the edge: a quarter of the way from 1 to 3
    // is 1.5.
    EXPECT_FLOAT_EQ(e->InterpolateSpacing({1, 0}), 1.5f);
    EXPECT_FLOAT_EQ(e->InterpolateSpacing({0, 0}), 1.0f);
}

struct PrepareRow {
    const char* name;
    // Count before the call. A negative value means unknown and leaves the edge without own nodes,
    // whereas 0 is a valid count and still sets the flag.
    int32_t innerCount;
    bool own;
    int32_t countAfter;
    std::size_t entries;
};

const PrepareRow kPrepare[] = {
    {"no own nodes", -1, false, 0, 0},
    {"own, none", 0, true, 0, 0},
    {"own, three", 3, true, 3, 3},
};

TEST(EdgeGeometryMesh, PrepareInnerNodes) {
    for (const PrepareRow& row : kPrepare) {
        SCOPED_TRACE(row.name);
        maEdge e;
        e.innerCount = row.innerCount;
        // Two old entries, a size no row expects, so each row shows that the list is rebuilt
        // rather than kept.
        e.meshNodes = {{1, 1, 1}, {2, 2, 2}};
        e.PrepareInnerNodes();
        EXPECT_EQ(e.HasFlag(FlagOwnNodes), row.own);
        EXPECT_EQ(e.innerCount, row.countAfter);
        ASSERT_EQ(e.meshNodes.size(), row.entries);
        // Entries are made blank for someone to fill in later; none of the old coordinates may
        // survive.
        for (const MeshNodeEntry& n : e.meshNodes) EXPECT_EQ(n.x, 0.0f);
    }
}

TEST(EdgeGeometryMesh, SplittingNodeLists) {
    maEdge source;
    source.meshNodes = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    EXPECT_EQ(source.FindMeshNode(2, 0) - source.meshNodes.begin(), 1);
    // Coordinates are matched exactly, with no tolerance: an offset of 1e-7 is already not found
    // and gives the end iterator.
    EXPECT_EQ(source.FindMeshNode(2, 1e-7f), source.meshNodes.end());

    maEdge taker;
    // Takes what follows the matching entry but not the entry itself, so splitting at (1, 0) hands
    // over (2, 0) and (3, 0). The source keeps its list, as the size check further down relies on.
    taker.TakeNodesAfter(source, 1, 0);
    ASSERT_EQ(taker.meshNodes.size(), 2u);
    EXPECT_EQ(taker.meshNodes[0].x, 2.0f);
    EXPECT_EQ(taker.innerCount, 2);
    taker.TakeNodesAfter(source, 3, 0);  // nothing follows
    EXPECT_TRUE(taker.meshNodes.empty());
    EXPECT_EQ(taker.innerCount, 0);
    taker.meshNodes = {{5, 5, 5}};
    taker.TakeNodesAfter(source, 9, 9);  // not found
    // A split point that is not in the list also clears the taker's earlier nodes instead of
    // leaving them stale.
    EXPECT_TRUE(taker.meshNodes.empty());

    // The iterator must come from the same list. The end iterator keeps everything, so a failed
    // search leaves the nodes alone.
    source.KeepNodesBefore(source.meshNodes.end());
    EXPECT_EQ(source.meshNodes.size(), 3u);
    source.KeepNodesBefore(source.FindMeshNode(3, 0));
    // The entry at the iterator is removed along with those after it, and innerCount follows the
    // new size.
    EXPECT_EQ(source.meshNodes.size(), 2u);
    EXPECT_EQ(source.innerCount, 2);
    source.KeepNodesBefore(source.meshNodes.begin());
    EXPECT_TRUE(source.meshNodes.empty());
    EXPECT_EQ(source.innerCount, 0);
}

// ---------------------------------------------------------------------------
// User-level copies across mesher vertices

// A user edge A -> B split at the mesher vertex M into A -> M and M -> B,
// with an auxiliary edge from M to X in M's ring.
struct SplitEdge {
    // The pointers below refer to nodes and edges obtained from this object and are valid only
    // while it lives.
    Topology topo;
    maNode *a, *m, *b, *x;
    maEdge *first, *second, *aux;
    SplitEdge() {
        a = topo.Node(0, 0, 1);
        m = topo.Node(5, 0, 1);
        b = topo.Node(10, 0, 1);
        x = topo.Node(5, 5, 1);
        // Marks the middle vertex as made by the mesher, which is what lets the copies pass
        // through it to A and B.
        m->flags |= FlagMesh;
        first = topo.Line(a, m);
        second = topo.Line(m, b);
        aux = topo.Line(m, x);
        // Marked as auxiliary so that, of the edges meeting at M, only the two pieces continue
        // each other.
        aux->flags |= FlagMesh;
        // Comes last, when the edges and their flags are complete, because the chain tests follow
        // the links between edges around a vertex.
        topo.LinkRings();
    }
};

TEST(EdgeGeometryChain, InitFollowsPiecesToRealVertices) {
    SplitEdge s;
    for (const maEdge* piece : {s.first, s.second}) {
        maEdge copy;
        // Starting from either piece must give the same full edge, so the search has to run both
        // backwards and forwards through M.
        piece->Init(copy);
        EXPECT_EQ(copy.Start(), s.a);
        EXPECT_EQ(copy.End(), s.b);
        // 4 nodes on each piece plus the mesher vertex between them.
        EXPECT_EQ(copy.innerCount, 9);
        EXPECT_FALSE(copy.HasFlag(FlagLinked));
    }
    // One missing spacing makes the whole count unknown.
    s.b->spacing = 0;
    maEdge copy;
    s.first->Init(copy);
    // The missing spacing is at B, which the first piece does not touch. The -1 shows that the
    // count covers the whole chain.
    EXPECT_EQ(copy.innerCount, -1);
}

TEST(EdgeGeometryChain, CopyToLinksBackToRealTips) {
    SplitEdge s;
    maEdge copy;
    s.second->CopyTo(copy);
    EXPECT_EQ(copy.Start(), s.a);
    EXPECT_EQ(copy.End(), s.b);
    EXPECT_EQ(copy.tips[0].next, &s.first->tips[0]);   // leaves A along the user edge
    EXPECT_EQ(copy.tips[1].next, &s.second->tips[1]);  // leaves B against it
    // The head of the chain is the tip at the real start vertex: from the second piece it is
    // reached back through M, and the first piece is already its own head.
    EXPECT_EQ(s.second->tips[0].ChainHead(), &s.first->tips[0]);
    EXPECT_EQ(s.first->tips[0].ChainHead(), &s.first->tips[0]);

    // A plain edge A -> B coincides with the split one.
    maEdge* direct = s.topo.Line(s.a, s.b);
    EXPECT_TRUE(direct->CoincidesWith(*s.first, 1e-3));
    EXPECT_TRUE(direct->CoincidesWith(*s.second, 1e-3));
}

TEST(EdgeGeometryScratch, ScratchEdgeOwnsItsVertices) {
    ScratchEdge scratch = maEdge::MakeScratch({1, 2}, {3, 4}, 0.0f);
    // Comparing addresses shows that the edge refers to the nodes inside this very object.
    // Pointers to nodes of a temporary in MakeScratch would dangle after the return.
    EXPECT_EQ(scratch.edge.Start(), &scratch.start);
    EXPECT_EQ(scratch.edge.End(), &scratch.end);
    EXPECT_EQ(scratch.start.x, 1.0f);
    EXPECT_EQ(scratch.end.y, 4.0f);
    EXPECT_EQ(scratch.start.spacing, 0.0f);
    EXPECT_EQ(scratch.edge.innerCount, -1);
    // The third argument gives the nodes spacing 0, which means not set, so the count is unknown.
    EXPECT_EQ(scratch.edge.GetSegmentCount(), -1);
}

}  // namespace
