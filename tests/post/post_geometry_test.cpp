// The post-processor's planar geometry: segment and edge proximity, the
// crossing-count block test, hit tests, edge spans, lengths, distances and
// bounding rectangles, block areas, and locating points on a block's mesh;
// on hand-built documents and on the solved coaxial example (arcs, many
// mesher blocks).

#include "post/post_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "base/math_constants.h"
#include "post/contour.h"
#include "post/point_location.h"
#include "tests/post/hand_mesh.h"
#include "tests/post/post_fixture.h"

namespace {

using namespace ShowSpace;
using hand_mesh::GridBlock;
using hand_mesh::HandDoc;

TEST(PostGeometry, SegmentNearPoint) {
    struct Row {
        const char* name;
        FloatPoint p;
        double t;
        bool near;
        FloatPoint snapped;
    };
    // Segment (0, 0) - (10, 0).
    const Row rows[] = {
        {"on the segment", {5, 0}, 0.1, true, {5, 0}},
        {"within t above", {5, 0.09f}, 0.1, true, {5, 0}},
        {"beyond t above", {5, 0.11f}, 0.1, false, {5, 0.11f}},
        {"within t of the line past the end", {10.05f, 0.01f}, 0.1, false, {10.05f, 0.01f}},
        {"near an end, angle below 90 degrees", {-0.05f, 0.01f}, 0.1, false, {-0.05f, 0.01f}},
        {"both ends far to one side", {20, 0}, 0.1, false, {20, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FloatPoint p = row.p;
        EXPECT_EQ(SegmentNearPoint(p, {0, 0}, {10, 0}, row.t, true), row.near);
        EXPECT_FLOAT_EQ(p.x, row.snapped.x);
        EXPECT_FLOAT_EQ(p.y, row.snapped.y);
    }
    FloatPoint p{3, 4};
    ProjectOntoLine(p, {0, 0}, {2, 2});
    EXPECT_FLOAT_EQ(p.x, 3.5f);
    EXPECT_FLOAT_EQ(p.y, 3.5f);
}

TEST(PostGeometry, BlockContainsPointCountsCrossings) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    const PostBlock& block = hd.Doc().m_Blocks[0];
    struct Row {
        const char* name;
        FloatPoint p;
        int expected;
    };
    const Row rows[] = {
        {"inside", {0.3f, 0.3f}, 1},
        {"inside at a vertex's height", {0.3f, 0.5f}, 1},
        {"on an edge", {1.25f, 0.0f}, 0},
        {"on a vertex", {1.5f, 1.0f}, 0},
        {"on the right side", {2.0f, 0.7f}, 0},
        {"left, at a vertex's height", {-0.5f, 0.5f}, -1},
        {"outside the box", {3.0f, 0.5f}, -1},
        {"just outside", {2.0001f, 0.5f}, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BlockContainsPoint(block, row.p), row.expected);
    }
    PostBlock noRing;
    EXPECT_EQ(BlockContainsPoint(noRing, {0.3f, 0.3f}), -1);
}

TEST(PostGeometry, HitTestOrder) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    ShowDoc& doc = hd.Doc();
    struct Row {
        const char* name;
        FloatPoint p;
        int flags;
        FloatPoint snapped;
    };
    // a = 0.01: vertices within 0.02, edges within 0.01.
    const Row rows[] = {
        {"vertex within 2a", {0.515f, 0.005f}, HitRecord::kVertex, {0.5f, 0.0f}},
        {"edge beside a vertex", {0.7f, 0.005f}, HitRecord::kEdge, {0.7f, 0.0f}},
        {"block", {0.7f, 0.3f}, HitRecord::kBlock, {0.7f, 0.3f}},
        {"nothing", {5.0f, 5.0f}, HitRecord::kNothing, {5.0f, 5.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FloatPoint p = row.p;
        const HitRecord hit = GeometryHitTest(doc, p, 0.01, 0.01, true);
        EXPECT_EQ(hit.flags, row.flags);
        EXPECT_NEAR(p.x, row.snapped.x, 1e-7);
        EXPECT_NEAR(p.y, row.snapped.y, 1e-7);
        if (row.flags == HitRecord::kVertex) {
            EXPECT_EQ(hit.Vertex(), &doc.m_Vertices[1]);
        }
        if (row.flags == HitRecord::kBlock) {
            EXPECT_EQ(hit.Block(), &doc.m_Blocks[0]);
        }
    }
    // Two vertices within 2a: the first in array order wins.
    FloatPoint between{0.3f, 0.0f};
    const HitRecord first = GeometryHitTest(doc, between, 0.3, 0.3, false);
    EXPECT_EQ(first.Vertex(), &doc.m_Vertices[0]);
    // Without snap the point stays.
    FloatPoint p{0.515f, 0.005f};
    GeometryHitTest(doc, p, 0.01, 0.01, false);
    EXPECT_EQ(p.x, 0.515f);
    EXPECT_EQ(FindBlockAtPoint(doc, {1.0f, 0.5f}), &doc.m_Blocks[0]);
    EXPECT_EQ(FindBlockAtPoint(doc, {3.0f, 0.5f}), nullptr);
}

TEST(PostGeometry, LocateOnBlock) {
    HandDoc hd({{0, 0, 0.5f, 0.5f, 4, 2}});
    ShowDoc& doc = hd.Doc();
    PostBlock& block = doc.m_Blocks[0];
    doc.BuildBoundaryRing(block);
    struct Row {
        const char* name;
        FloatPoint p;
        int flags;
    };
    const Row rows[] = {
        {"at a vertex", {1.0f, 0.005f}, 2},
        {"on a boundary edge", {1.2f, 0.004f}, 1},
        {"in a triangle", {1.2f, 0.3f}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FloatPoint p = row.p;
        const HitRecord hit = GeometryHitTest(doc, p, 0.01, 0.01, false);
        const MeshLocation loc = LocateOnBlock(p, block, hit, 0.01, true);
        EXPECT_EQ(loc.flags, row.flags);
        if (loc.flags == 2) {
            ASSERT_NE(loc.node, nullptr);
            EXPECT_EQ(loc.node->x, 1.0f);
            EXPECT_EQ(p.y, 0.0f);
        }
        if (loc.flags == 1) {
            ASSERT_NE(loc.half, nullptr);
            EXPECT_EQ(loc.half->node->x, 1.0f);
            EXPECT_EQ(loc.half->EndNode()->x, 1.5f);
            EXPECT_EQ(p.y, 0.0f);
        }
        if (loc.flags == 4) {
            EXPECT_TRUE(IsPointInTriangle(loc.half, p.x, p.y));
        }
    }
}

// A lone arc edge for the edge operations: centre (0, 0), radius 1, from
// `from` degrees counter-clockwise to `to` degrees.
struct ArcEdge {
    PostVertex s, e;
    PostEdge edge;
    ArcEdge(double from, double to, bool straight = false) {
        s.point.x = float(std::cos(from * kPi / 180));
        s.point.y = float(std::sin(from * kPi / 180));
        e.point.x = float(std::cos(to * kPi / 180));
        e.point.y = float(std::sin(to * kPi / 180));
        edge.tip[0].vertex = &s;
        edge.tip[1].vertex = &e;
        edge.radius = straight ? 0.0f : 1.0f;
    }
};

TEST(PostGeometry, EdgeSpansLengthsDistancesAndRectangles) {
    ArcEdge quarter(0, 90);
    ArcEdge major(0, 270);
    ArcEdge chord(0, 90, true);
    struct Row {
        const char* name;
        const PostEdge* edge;
        FloatPoint p;
        bool inSpan;
        double distance;
    };
    const Row rows[] = {
        {"quarter, outside on the bisector", &quarter.edge, {2, 2}, true, std::sqrt(8.0) - 1},
        {"quarter, beyond its end", &quarter.edge, {-1, 1}, false, 1.0},
        {"major arc, third quadrant", &major.edge, {-0.5f, -0.5f}, true, 1 - std::sqrt(0.5)},
        {"major arc, fourth quadrant", &major.edge, {0.5f, -2}, false, std::hypot(0.5, 1.0)},
        {"chord, above its middle", &chord.edge, {1, 1}, true, std::sqrt(0.5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EdgeSpanContains(*row.edge, row.p), row.inSpan);
        EXPECT_NEAR(DistanceToEdge(*row.edge, row.p), row.distance, 1e-6);
    }
    EXPECT_NEAR(EdgeLength(quarter.edge), kPi / 2, 1e-6);
    EXPECT_NEAR(EdgeLength(major.edge), 1.5 * kPi, 1e-6);
    EXPECT_NEAR(EdgeLength(chord.edge), std::sqrt(2.0), 1e-6);
    const FloatRect q = EdgeBoundingRect(quarter.edge);
    EXPECT_NEAR(q.x0, 0.0, 1e-7);
    EXPECT_NEAR(q.y1, 1.0, 1e-7);
    const FloatRect m = EdgeBoundingRect(major.edge);
    EXPECT_FLOAT_EQ(m.x0, -1.0f);
    EXPECT_FLOAT_EQ(m.y0, -1.0f);
    EXPECT_FLOAT_EQ(m.x1, 1.0f);
    EXPECT_FLOAT_EQ(m.y1, 1.0f);
    // Directions where the arc leaves its vertices.
    const EdgeDirection d0 = EdgeDirectionAt(quarter.edge.tip[0], quarter.s);
    EXPECT_NEAR(d0.direction.y, 1.0, 1e-7);
    EXPECT_DOUBLE_EQ(d0.curvature, 1.0);
    const EdgeDirection d1 = EdgeDirectionAt(quarter.edge.tip[1], quarter.e);
    EXPECT_NEAR(d1.direction.x, 1.0, 1e-7);
    EXPECT_DOUBLE_EQ(d1.curvature, -1.0);
    const FloatRect moved = OffsetFloatRect(FloatRect{0, 0, 1, 1}, {2, 3});
    EXPECT_EQ(moved.x0, 2.0f);
    EXPECT_EQ(moved.y1, 4.0f);
    EXPECT_TRUE(OffsetFloatRect(FloatRect{}, {2, 3}).IsEmpty());
}

// ---------------------------------------------------------------------------
// On the solved coaxial example.

class CoaxGeometry : public post_test::SolvedCoaxSuite {};

TEST_F(CoaxGeometry, SolvedBlocksAddUpToTheAnnulus) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    double area = 0.0;
    for (const PostBlock& b : doc.m_Blocks) {
        if (!b.IsSolved()) continue;
        const double a = BlockSignedArea(b);
        EXPECT_GT(a, 0.0);
        area += a;
    }
    EXPECT_NEAR(area, kPi * (0.02 * 0.02 - 0.01 * 0.01), 1e-6 * area);
    // The inner conductor is an unsolved block with a ring.
    PostBlock* inner = FindBlockAtPoint(doc, {0.001f, 0.002f});
    ASSERT_NE(inner, nullptr);
    EXPECT_FALSE(inner->IsSolved());
    EXPECT_NEAR(std::fabs(BlockSignedArea(*inner)), kPi * 1e-4, 1e-10);
    // The hit test reports it too (an unsolved block with a ring and no
    // chain head); a point on the solved region's boundary gives the solved
    // block beside it.
    FloatPoint p{0.001f, 0.002f};
    EXPECT_EQ(GeometryHitTest(doc, p, 1e-6, 1e-6, false).Block(), inner);
    FloatPoint onCircle{0.02f, 0.0f};
    const HitRecord atVertex = GeometryHitTest(doc, onCircle, 1e-6, 1e-6, false);
    EXPECT_EQ(atVertex.flags, HitRecord::kVertex);
    const PostEdge* edge = FindEdgeNearPoint(doc, {0.0f, 0.0195f}, 0.001);
    ASSERT_NE(edge, nullptr);
    EXPECT_NEAR(edge->radius, 0.02f, 1e-7);
    // Half a millimetre from the nearest (radial) edge of the mesher.
    EXPECT_NE(FindEdgeNearPoint(doc, {0.0f, 0.015f}, 0.001), nullptr);
    EXPECT_EQ(FindEdgeNearPoint(doc, {0.0f, 0.015f}, 1e-5), nullptr);
}

TEST_F(CoaxGeometry, PointLocationAgreesWithBruteForce) {
    ASSERT_TRUE(s_example->Ok()) << s_example->Error();
    ShowDoc& doc = s_example->Doc();
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(-0.021f, 0.021f);
    for (int i = 0; i < 300; ++i) {
        const FloatPoint p{u(gen), u(gen)};
        SCOPED_TRACE(::testing::Message() << "point " << p.x << ", " << p.y);
        // Brute force: every triangle of every solved block.
        int holders = 0;
        for (PostBlock& b : doc.m_Blocks) {
            if (!b.IsSolved()) continue;
            doc.BuildBoundaryRing(b);
            for (MeshEdge& e : b.meshEdges) {
                for (HalfEdge& h : e.half) {
                    const std::size_t k = static_cast<std::size_t>(&e - b.meshEdges.data());
                    if (k < b.boundaryCount && &h == &e.half[1]) continue;
                    const HalfEdge* h1 = NextInTriangle(&h);
                    const HalfEdge* h2 = NextInTriangle(h1);
                    // Count each triangle from its half with the lowest address.
                    if (h1 < &h || h2 < &h) continue;
                    if (IsPointInTriangle(&h, p.x, p.y)) ++holders;
                }
            }
        }
        FieldPoint rec;
        PostBlock* block = nullptr;
        const bool found = LocatePoint(doc, p.x, p.y, rec, &block);
        EXPECT_EQ(found, holders > 0);
        if (found) {
            const HalfEdge* t = FindTriangleInBlock(*block, p);
            ASSERT_NE(t, nullptr);
            // The point lies in the triangle found (within rounding).
            const HalfEdge* h = t;
            for (int k = 0; k < 3; ++k) {
                const FieldPoint* a = h->node;
                const FieldPoint* b = h->EndNode();
                const double c = (double(b->x) - a->x) * (double(p.y) - a->y) -
                                 (double(b->y) - a->y) * (double(p.x) - a->x);
                EXPECT_GE(c, 0.0);
                h = NextInTriangle(h);
            }
            // The potential is the analytic one within the discretisation.
            const double r = std::hypot(double(p.x), double(p.y));
            const double v = 100.0 * std::log(0.02 / r) / std::log(2.0);
            EXPECT_NEAR(rec.U, v, 1.5);
        }
    }
}

// Two hubs A and B joined by edge E, each with three more edges leaving it
// (a1..a3 at A, b1..b3 at B) to leaves of their own. The hub rings run E,
// x1, x2, x3 and back to E.
struct TwoHubs {
    std::vector<PostVertex> v = std::vector<PostVertex>(8);
    std::vector<PostEdge> e = std::vector<PostEdge>(7);  // E, a1..a3, b1..b3

    PostEdge& E() { return e[0]; }
    PostEdge& A(int i) { return e[static_cast<std::size_t>(i)]; }      // i = 1..3
    PostEdge& B(int i) { return e[static_cast<std::size_t>(3 + i)]; }  // i = 1..3

    TwoHubs() {
        v[0].point.x = 0.0f;  // hub A
        v[1].point.x = 1.0f;  // hub B
        for (int i = 0; i < 6; ++i) {
            v[static_cast<std::size_t>(2 + i)].point.x = float(i < 3 ? -1 : 2);
            v[static_cast<std::size_t>(2 + i)].point.y = float(i % 3 - 1);
        }
        E().tip[0].vertex = &v[0];
        E().tip[1].vertex = &v[1];
        for (int i = 1; i <= 6; ++i) {
            PostEdge& x = e[static_cast<std::size_t>(i)];
            x.tip[0].vertex = i <= 3 ? &v[0] : &v[1];
            x.tip[1].vertex = &v[static_cast<std::size_t>(1 + i)];
            x.tip[1].next = &x.tip[1];  // a leaf: a ring of one
            x.nodes = std::vector<EdgeNode>(2);
        }
        const auto ring = [](std::vector<EdgeTip*> tips) {
            for (std::size_t k = 0; k < tips.size(); ++k)
                tips[k]->next = tips[(k + 1) % tips.size()];
        };
        ring({&E().tip[0], &A(1).tip[0], &A(2).tip[0], &A(3).tip[0]});
        ring({&E().tip[1], &B(1).tip[0], &B(2).tip[0], &B(3).tip[0]});
        v[0].ring = &E().tip[0];
        v[1].ring = &E().tip[1];
        E().flags = PostEdge::kSolved;
        E().radius = 0.75f;
        E().centreX = 0.5f;
        E().centreY = -0.25f;
        E().count = 1;
        E().nodes = std::vector<EdgeNode>(3);
    }
    void Exclude(PostEdge& x) { x.flags |= PostEdge::kFileFlag; }
};

TEST(CopyGeometryRecord, RingLinksSkipExcludedEdgesInBothRings) {
    // Expected link: 0 the tip's own original (no other included tip),
    // 1..3 the first tip of edge x1..x3 of that hub.
    struct Row {
        const char* name;
        unsigned excludedA;  // bit i-1: edge ai excluded
        unsigned excludedB;
        bool excludeE;
        int linkA;
        int linkB;
    } rows[] = {
        {"nothing excluded", 0, 0, false, 1, 1},
        {"first excluded at A only", 1, 0, false, 2, 1},
        {"two excluded at B", 0, 3, false, 1, 3},
        {"walks past two on both ends", 3, 3, false, 3, 3},
        {"middle excluded does not matter", 2, 2, false, 1, 1},
        {"all others excluded", 7, 7, false, 0, 0},
        {"the copied edge's own flag does not matter", 1, 0, true, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TwoHubs h;
        for (int i = 1; i <= 3; ++i) {
            if ((row.excludedA >> (i - 1) & 1u) != 0) h.Exclude(h.A(i));
            if ((row.excludedB >> (i - 1) & 1u) != 0) h.Exclude(h.B(i));
        }
        if (row.excludeE) h.Exclude(h.E());
        PostEdge copy;
        CopyGeometryRecord(h.E(), copy);
        const EdgeTip* wantA = row.linkA == 0 ? &h.E().tip[0] : &h.A(row.linkA).tip[0];
        const EdgeTip* wantB = row.linkB == 0 ? &h.E().tip[1] : &h.B(row.linkB).tip[0];
        EXPECT_EQ(copy.tip[0].next, wantA);
        EXPECT_EQ(copy.tip[1].next, wantB);
        // The original is untouched.
        EXPECT_EQ(h.E().tip[0].next, &h.A(1).tip[0]);
        EXPECT_EQ(h.E().tip[1].next, &h.B(1).tip[0]);
    }
}

TEST(CopyGeometryRecord, CopiesTheRecordWithoutNodes) {
    TwoHubs h;
    h.E().tip[0].V[1] = 2.5f;
    h.E().tip[1].T[2] = -1.5f;
    PostEdge copy;
    CopyGeometryRecord(h.E(), copy);
    EXPECT_TRUE(copy.nodes.empty());
    EXPECT_EQ(h.E().nodes.size(), 3u);
    EXPECT_EQ(copy.flags, PostEdge::kSolved);
    EXPECT_EQ(copy.radius, 0.75f);
    EXPECT_EQ(copy.centreX, 0.5f);
    EXPECT_EQ(copy.centreY, -0.25f);
    EXPECT_EQ(copy.count, 1);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(copy.tip[k].edge, &copy);
        EXPECT_EQ(copy.tip[k].side, k);
        EXPECT_EQ(copy.tip[k].vertex, h.E().tip[k].vertex);
    }
    EXPECT_EQ(copy.tip[0].Twin(), &copy.tip[1]);
    EXPECT_EQ(copy.tip[0].V[1], 2.5f);
    EXPECT_EQ(copy.tip[1].T[2], -1.5f);
}

TEST(CopyGeometryRecord, BrokenRingsGiveNoLink) {
    // A null link, and a ring of excluded tips that never comes back.
    TwoHubs h;
    h.A(1).tip[0].next = nullptr;
    h.Exclude(h.A(1));
    h.Exclude(h.B(1));
    h.Exclude(h.B(2));
    h.B(2).tip[0].next = &h.B(1).tip[0];
    PostEdge copy;
    CopyGeometryRecord(h.E(), copy);
    EXPECT_EQ(copy.tip[0].next, nullptr);
    EXPECT_EQ(copy.tip[1].next, nullptr);
}

TEST(CopyGeometryRecord, StepOfAnEdgeContinuesPastExcludedEdges) {
    // E's step runs on through hub B when B carries the model file's flag,
    // along the first edge of B's ring that is not excluded.
    struct Row {
        const char* name;
        bool flagB;
        unsigned excludedB;
        int partEdge;  // the b edge the branch follows
        bool used;
    } rows[] = {
        {"b1 continues E", true, 0, 1, true},
        {"excluded b1 skipped, b2 continues E", true, 1, 2, true},
        {"b2 is not the continuation", true, 0, 2, false},
        {"b3 after two excluded", true, 3, 3, true},
        {"only b1 beside E", true, 6, 1, true},
        {"an unflagged hub ends the step", false, 0, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TwoHubs h;
        if (row.flagB) h.v[1].flags |= PostVertex::kFileFlag;
        for (int i = 1; i <= 3; ++i) {
            if ((row.excludedB >> (i - 1) & 1u) != 0) h.Exclude(h.B(i));
        }
        CContour c;
        CBranch* b = c.AddBranch();
        CLinePart* p = b->NewLinePart();
        p->tip = &h.B(row.partEdge).tip[0];
        EXPECT_EQ(EdgeUsedByContour(*b, h.E().tip[0]), row.used);
        EXPECT_EQ(EdgeUsedByContour(*b, h.E().tip[1]), row.used);
        // Where E and the b edge are the only edges of the hub that are not
        // excluded (a vertex splitting a model edge), the step seen from the
        // b edge reaches E as well.
        if (row.excludedB == 6 || row.excludedB == 3) {
            CBranch* onE = c.AddBranch();
            onE->NewLinePart()->tip = &h.E().tip[1];
            EXPECT_TRUE(EdgeUsedByContour(*onE, h.B(row.partEdge).tip[0]));
        }
    }
}

}  // namespace
