#include "mesh/smoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/advancing_front.h"
#include "tests/mesh/front_test_support.h"

namespace {

using namespace front_test;
using MeshSpace::AreaMesh;
using MeshSpace::SmoothingTolerance;
using MeshSpace::SmoothMesh;

// A wheel: the boundary ring `rim` (counterclockwise) and one inner node at
// `hub` joined to every rim node.
void BuildWheel(maAreaCache& mesh, const std::vector<FloatPoint>& rim, FloatPoint hub) {
    AreaMesh::AppendBoundaryPoints(mesh, rim);
    AreaMesh::LinkBoundaryRing(mesh);
    AreaMesh::SetFrontLinks(mesh);
    std::vector<miNode*> nodes;
    for (miNode& n : mesh.boundaryNodes) nodes.push_back(&n);
    miNode* centre = mesh.meshNodes.New();
    centre->x = hub.x;
    centre->y = hub.y;
    std::vector<miEdge*> spokes;
    for (miNode* n : nodes) {
        miEdge* e = mesh.meshEdges.New();
        e->tips[0].node = centre;
        e->tips[1].node = n;
        // Into the rim node's ring between its two boundary tips.
        e->tips[0].next = n->ring->next;
        n->ring->next = &e->tips[0];
        spokes.push_back(e);
    }
    // The hub's ring runs clockwise: rim nodes in falling order.
    const std::size_t k = spokes.size();
    for (std::size_t i = 0; i < k; ++i) spokes[i]->tips[1].next = &spokes[(i + k - 1) % k]->tips[1];
    centre->ring = &spokes[0]->tips[1];
}

std::vector<FloatPoint> Diamond(float r) { return {{r, 0}, {0, r}, {-r, 0}, {0, -r}}; }

TEST(MeshSmoothing, WheelIsSound) {
    Cache c;
    BuildWheel(*c.mesh, Diamond(1.0f), FloatPoint{0.2f, 0.1f});
    const MeshView view = ReadMesh(*c.mesh);
    ASSERT_TRUE(view.sound);
    EXPECT_EQ(view.triangles.size(), 4u);
    for (const auto& t : view.triangles) {
        EXPECT_GT(TriangleArea(view.points[t[0]], view.points[t[1]], view.points[t[2]]), 0.0);
    }
}

TEST(MeshSmoothing, ToleranceIsAHundredthOfTheShortestBoundaryEdge) {
    struct Row {
        const char* name;
        std::vector<FloatPoint> ring;
        double expected;
    } rows[] = {
        {"quarter edges", Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25), 0.0625 * 0.0001},
        {"one short edge", {{0, 0}, {1, 0}, {1, 1}, {0.5f, 1}, {0, 1}}, 0.25 * 0.0001},
        // 1e-4 of a squared edge of 2e-4 m^2: far below the 2^-23 that a
        // floor in metres would give.
        {"centimetre ring has no floor", Diamond(0.01f), 2e-8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cache c;
        AreaMesh::AppendBoundaryPoints(*c.mesh, row.ring);
        AreaMesh::LinkBoundaryRing(*c.mesh);
        EXPECT_NEAR(SmoothingTolerance(*c.mesh), row.expected, row.expected * 1e-6);
    }
}

TEST(MeshSmoothing, HubMovesToTheCentroidOfItsRim) {
    // A rim of radius 50 has squared edges of 5000 and so the tolerance 0.5
    // on squared moves (exactly: 5000 times 1e-4 rounds to 0.5); a move of
    // 0.5 in x and y is exactly that.
    const float q = 0.5f;
    struct Row {
        const char* name;
        std::vector<FloatPoint> rim;
        FloatPoint hub;
        FloatPoint expected;
        int32_t sweeps;
    } rows[] = {
        {"symmetric stencil stays", Diamond(50.0f), {0, 0}, {0, 0}, 1},
        {"move equal to the tolerance converges", Diamond(50.0f), {-q, -q}, {0, 0}, 1},
        {"move above the tolerance sweeps again", Diamond(50.0f), {-q, -2 * q}, {0, 0}, 2},
        {"uneven rim",
         {{100.0f, 0}, {0, 50.0f}, {-50.0f, 0}, {0, -50.0f}},
         {0, 0},
         {(100.0f + -50.0f) / 4, 0},
         2},
        // Centimetre pieces: a move of 0.3 mm (under the old floor of
        // 0.35 mm) is a tenth of the rim and must not end the smoothing.
        {"centimetre rim keeps sweeping", Diamond(0.003f), {0.0003f, 0}, {0, 0}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cache c;
        BuildWheel(*c.mesh, row.rim, row.hub);
        const MeshSpace::SmoothResult r = SmoothMesh(*c.mesh);
        EXPECT_TRUE(r.converged);
        EXPECT_EQ(r.sweeps, row.sweeps);
        const miNode& hub = *c.mesh->meshNodes.begin();
        EXPECT_FLOAT_EQ(hub.x, row.expected.x);
        EXPECT_FLOAT_EQ(hub.y, row.expected.y);
        // The rim never moves.
        int i = 0;
        for (const miNode& n : c.mesh->boundaryNodes) {
            EXPECT_EQ(n.x, row.rim[i].x);
            EXPECT_EQ(n.y, row.rim[i].y);
            ++i;
        }
    }
}

TEST(MeshSmoothing, MeshWithoutInnerNodesIsLeftAlone) {
    Cache c;
    const std::vector<FloatPoint> ring = {{0, 0}, {1, 0}, {0.3f, 0.7f}};
    ASSERT_EQ(MeshRing(*c.mesh, ring), 0);
    const MeshSpace::SmoothResult r = SmoothMesh(*c.mesh);
    EXPECT_EQ(r.sweeps, 0);
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(c.mesh->meshEdges.GetCount(), 3);
    int i = 0;
    for (const miNode& n : c.mesh->boundaryNodes) {
        EXPECT_EQ(n.x, ring[i].x);
        EXPECT_EQ(n.y, ring[i].y);
        ++i;
    }
}

TEST(MeshSmoothing, SweepLimitEndsSmoothing) {
    const std::vector<FloatPoint> ring = Circle(1.0, 64);
    Cache full;
    ASSERT_GE(MeshRing(*full.mesh, ring), 0);
    const MeshSpace::SmoothResult all = SmoothMesh(*full.mesh);
    ASSERT_TRUE(all.converged);
    ASSERT_GT(all.sweeps, 3);
    EXPECT_LT(all.sweeps, MeshSpace::kSmoothSweepLimit);

    struct Row {
        const char* name;
        int32_t limit;
        int32_t sweeps;
        bool converged;
    } rows[] = {
        {"limit 3", 3, 3, false},
        {"limit 0 still sweeps once", 0, 1, false},
        {"limit just short", all.sweeps - 1, all.sweeps - 1, false},
        {"limit reached exactly", all.sweeps, all.sweeps, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cache c;
        ASSERT_GE(MeshRing(*c.mesh, ring), 0);
        const MeshSpace::SmoothResult r = SmoothMesh(*c.mesh, row.limit);
        EXPECT_EQ(r.sweeps, row.sweeps);
        EXPECT_EQ(r.converged, row.converged);
    }
}

std::vector<std::pair<std::string, std::vector<FloatPoint>>> SmoothingShapes() {
    return {
        {"square", Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.05)},
        {"L-shape", Polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0.1)},
        {"circle", Circle(1.0, 64)},
        {"half annulus", HalfAnnulus(0.01, 0.02, 0.001)},
        {"thin rectangle", Polygon({{0, 0}, {3, 0}, {3, 0.2}, {0, 0.2}}, 0.05)},
    };
}

TEST(MeshSmoothing, NoSweepInvertsATriangle) {
    for (const auto& [name, ring] : SmoothingShapes()) {
        SCOPED_TRACE(name);
        Cache full;
        ASSERT_GE(MeshRing(*full.mesh, ring), 0);
        const int32_t sweeps = SmoothMesh(*full.mesh).sweeps;
        for (int32_t k = 1; k <= sweeps; ++k) {
            SCOPED_TRACE(k);
            Cache c;
            ASSERT_GE(MeshRing(*c.mesh, ring), 0);
            SmoothMesh(*c.mesh, k);
            const MeshView view = ReadMesh(*c.mesh);
            ASSERT_TRUE(view.sound);
            int inverted = 0;
            double sum = 0.0;
            for (const auto& t : view.triangles) {
                const double a =
                    TriangleArea(view.points[t[0]], view.points[t[1]], view.points[t[2]]);
                if (!(a > 0.0)) ++inverted;
                sum += a;
            }
            EXPECT_EQ(inverted, 0);
            EXPECT_NEAR(sum, RingArea(ring), 1e-9 * RingArea(ring));
            for (int i = 0; i < view.boundaryCount; ++i) {
                EXPECT_EQ(view.points[i].x, ring[i].x);
                EXPECT_EQ(view.points[i].y, ring[i].y);
            }
        }
    }
}

TEST(MeshSmoothing, SettledNodesSitAtTheirNeighboursCentroid) {
    for (const auto& [name, ring] : SmoothingShapes()) {
        SCOPED_TRACE(name);
        Cache c;
        ASSERT_GE(MeshRing(*c.mesh, ring), 0);
        ASSERT_TRUE(SmoothMesh(*c.mesh).converged);
        const double tolerance = SmoothingTolerance(*c.mesh);
        const MeshView view = ReadMesh(*c.mesh);
        // Neighbours from the edge list, centroids in double precision: after
        // the last sweep no neighbour moved by more than the tolerance's root.
        std::vector<std::vector<int>> around(view.points.size());
        for (const auto& e : view.edges) {
            around[e[0]].push_back(e[1]);
            around[e[1]].push_back(e[0]);
        }
        const double bound = std::pow(std::sqrt(tolerance) + 1e-6, 2.0);
        for (std::size_t i = view.boundaryCount; i < view.points.size(); ++i) {
            double cx = 0.0, cy = 0.0;
            for (int j : around[i]) {
                cx += view.points[j].x;
                cy += view.points[j].y;
            }
            cx /= around[i].size();
            cy /= around[i].size();
            const double dx = cx - view.points[i].x, dy = cy - view.points[i].y;
            EXPECT_LE(dx * dx + dy * dy, bound) << "inner node " << i;
        }
    }
}

TEST(MeshSmoothing, TwoRunsAgreeBitForBit) {
    for (const auto& [name, ring] : SmoothingShapes()) {
        SCOPED_TRACE(name);
        Cache a, b;
        ASSERT_GE(MeshRing(*a.mesh, ring), 0);
        ASSERT_GE(MeshRing(*b.mesh, ring), 0);
        SmoothMesh(*a.mesh);
        // The piece-level entry smooths the piece's cache the same way.
        ModelOnlySpace::maArea piece;
        piece.cache = b.mesh.get();
        AreaMesh::Smooth(piece);
        piece.cache = nullptr;
        EXPECT_EQ(MeshBits(ReadMesh(*a.mesh)), MeshBits(ReadMesh(*b.mesh)));
    }
}

// Pieces in millimetres and centimetres sweep until their nodes settle to
// their own scale: the last sweep moves no node by more than one per cent of
// the shortest boundary edge. (A tolerance with a floor of 2^-23 square
// metres, a move of 0.35 mm, let every such piece stop after its first
// sweep.)
TEST(MeshSmoothing, SmallPiecesSweepUntilSettled) {
    struct Row {
        const char* name;
        double size;  // of the square, metres
    } rows[] = {
        {"1 cm square", 0.01},
        {"1 mm square", 0.001},
        {"1 m square", 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double a = row.size;
        Cache c;
        ASSERT_GE(MeshRing(*c.mesh, Polygon({{0, 0}, {a, 0}, {a, a}, {0, a}}, a / 20)), 0);
        ASSERT_GT(c.mesh->meshNodes.GetCount(), 100);
        const MeshSpace::SmoothResult r = SmoothMesh(*c.mesh);
        EXPECT_TRUE(r.converged);
        EXPECT_GT(r.sweeps, 1);
        // One more sweep moves nothing noticeably.
        const MeshSpace::SmoothResult again = SmoothMesh(*c.mesh, 1);
        EXPECT_TRUE(again.converged);
        EXPECT_NEAR(SmoothingTolerance(*c.mesh), 1e-4 * (a / 20) * (a / 20), 1e-6 * a * a / 400);
    }
}

}  // namespace
