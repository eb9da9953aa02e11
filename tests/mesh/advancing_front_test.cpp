#include "mesh/advancing_front.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mesh/front_index.h"
#include "tests/mesh/front_test_support.h"
#include "tests/model/undo_fixtures.h"

namespace {

using namespace front_test;
using MeshSpace::AngleValue;
using MeshSpace::AreaMesh;
using MeshSpace::ClockwiseAngle;
using MeshSpace::FrontOptions;
using MeshSpace::FrontSearch;

// ---------------------------------------------------------------------------
// Angle values

TEST(AdvancingFrontAngles, ClockwiseAngleTurnsClockwise) {
    struct Row {
        const char* name;
        FloatPoint u, v;
        double expected;
    } rows[] = {
        {"east to south", {1, 0}, {0, -1}, kPi / 2},
        {"east to north", {1, 0}, {0, 1}, 3 * kPi / 2},
        {"east to west", {1, 0}, {-1, 0}, kPi},
        {"same direction", {2, 0}, {1, 0}, 0.0},
        {"north to east", {0, 1}, {1, 0}, kPi / 2},
        {"sixty degrees", {1, 0}, {0.5f, -0.866025404f}, kPi / 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(ClockwiseAngle(row.u, row.v), row.expected, 1e-7);
        const double a = ClockwiseAngle(row.u, row.v);
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * kPi);
    }
}

TEST(AdvancingFrontAngles, ValuesMapPiTo30000AndBlockTheRest) {
    struct Row {
        const char* name;
        double angle;
        int32_t expected;
    } rows[] = {
        {"right angle", kPi / 2, 15000},
        {"sixty degrees", kPi / 3, 10000},
        {"75 degrees", 75.0 * kPi / 180.0, 12500},
        {"89.7 degrees", 89.7 * kPi / 180.0, 14950},
        {"rounds half up", (14950.5 + 1e-6) / 9549.29658551372, 14951},
        {"just below pi", kPi * (1.0 - 1e-12), 30000},
        {"pi", kPi, MeshSpace::kAngleBlocked},
        {"zero", 0.0, MeshSpace::kAngleBlocked},
        {"reflex", 1.5 * kPi, MeshSpace::kAngleBlocked},
        {"tiny", 1e-9, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AngleValue(row.angle), row.expected);
    }
}

// The mesher's angle values without atan2 must be the very integers that
// atan2 gives, or the meshes would change: checked against the plain
// composition (itself checked against the angles above) on named cases, on
// angles placed right at the boundaries between two values and near pi,
// and on a large sweep of arbitrary vectors.
TEST(AdvancingFrontAngles, ValuesWithoutAtan2AreThoseOfAtan2) {
    using MeshSpace::ClockwiseAngleValue;
    using MeshSpace::kAngleBlocked;
    const auto plain = [](FloatPoint u, FloatPoint v) { return AngleValue(ClockwiseAngle(u, v)); };
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        FloatPoint u, v;
        int32_t expected;
    } rows[] = {
        {"east to south", {1, 0}, {0, -1}, 15000},
        {"north to east", {0, 1}, {1, 0}, 15000},
        {"forty-five degrees", {1, 0}, {1, -1}, 7500},
        {"135 degrees", {1, 0}, {-1, -1}, 22500},
        {"east to west: pi", {1, 0}, {-1, 0}, kAngleBlocked},
        {"east to north: reflex", {1, 0}, {0, 1}, kAngleBlocked},
        {"same direction", {2, 0}, {1, 0}, kAngleBlocked},
        {"zero vector", {0, 0}, {1, -1}, kAngleBlocked},
        {"both zero", {0, 0}, {0, 0}, kAngleBlocked},
        {"1e-4 short of pi", {1, 0}, {-1, -1e-4f}, 29999},
        {"closer to pi than a double tells", {1, 0}, {-1, -1e-30f}, kAngleBlocked},
        {"a hair past zero", {1, 0}, {1, -1e-30f}, 0},
        {"huge and tiny", {3e38f, 0}, {1e-38f, -1e-38f}, 7500},
        {"infinite", {kInf, 0}, {0, -1}, plain({kInf, 0}, {0, -1})},
        {"not a number", {kNan, 0}, {0, -1}, kAngleBlocked},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ClockwiseAngleValue(row.u, row.v), row.expected);
        EXPECT_EQ(ClockwiseAngleValue(row.u, row.v), plain(row.u, row.v));
    }

    // Angles at the boundary between values k and k + 1 (and at pi): the
    // float vectors land within about 1e-4 of a value of the boundary, where
    // the approximation alone cannot decide.
    int boundaries = 0;
    for (int k = 0; k <= 30000; k += 7) {
        const double theta = (k + 0.5) / 9549.29658551372;
        for (const double nudge : {-2e-7, -1e-8, 0.0, 1e-8, 2e-7}) {
            const double a = theta + nudge;
            for (const float r : {1.0f, 3.7f, 1e-3f}) {
                const FloatPoint u{r, 0.0f};
                const FloatPoint v{static_cast<float>(r * std::cos(a)),
                                   static_cast<float>(-r * std::sin(a))};
                ASSERT_EQ(ClockwiseAngleValue(u, v), plain(u, v)) << "k " << k << " nudge " << nudge;
                // The same angle turned away from the axes.
                const float c = 0.6f, s = 0.8f;
                const FloatPoint ru{u.x * c - u.y * s, u.x * s + u.y * c};
                const FloatPoint rv{v.x * c - v.y * s, v.x * s + v.y * c};
                ASSERT_EQ(ClockwiseAngleValue(ru, rv), plain(ru, rv)) << "k " << k;
                ++boundaries;
            }
        }
    }
    EXPECT_GT(boundaries, 60000);

    // Arbitrary vectors of mixed magnitudes (a fixed pseudo-random sequence).
    uint64_t state = 0x2545F4914F6CDD1DULL;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    };
    const auto coordinate = [&] {
        const double scale = std::pow(10.0, std::floor(next() * 12.0) - 6.0);
        return static_cast<float>((2.0 * next() - 1.0) * scale);
    };
    for (int i = 0; i < 1000000; ++i) {
        const FloatPoint u{coordinate(), coordinate()}, v{coordinate(), coordinate()};
        ASSERT_EQ(ClockwiseAngleValue(u, v), plain(u, v))
            << "u (" << u.x << ", " << u.y << ") v (" << v.x << ", " << v.y << ")";
    }
}

// ---------------------------------------------------------------------------
// Segment test of the front

TEST(AdvancingFrontSegments, CrossingRulesIncludeTouching) {
    // Segment from a = (2, 0) to b = (0, 0).
    struct Row {
        const char* name;
        FloatPoint p, q;
        bool crosses;
    } rows[] = {
        {"proper crossing", {1, -1}, {1, 1}, true},
        {"crossing at b", {0, -1}, {0, 1}, true},
        {"crossing at a", {2, -1}, {2, 1}, true},
        {"just past a", {2.001f, -1}, {2.001f, 1}, false},
        {"touching from above", {1, 0}, {1, 1}, true},
        {"above the line", {1, 0.001f}, {1, 1}, false},
        {"one side", {-1, 1}, {3, 1}, false},
        {"collinear overlap", {1, 0}, {3, 0}, true},
        {"collinear touching at a point", {2, 0}, {3, 0}, true},
        {"collinear beyond", {2.5f, 0}, {3, 0}, false},
        {"collinear covering", {-1, 0}, {3, 0}, true},
        {"line crossing beyond b", {-1, -1}, {-0.5f, 1}, false},
        {"box both left", {-2, -1}, {-1, 1}, false},
    };
    const MeshSpace::detail::FrontSegmentTest test(FloatPoint{2, 0}, FloatPoint{0, 0});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(test.Crosses(row.p, row.q), row.crosses);
        // The edge's direction does not matter.
        EXPECT_EQ(test.Crosses(row.q, row.p), row.crosses);
    }
    EXPECT_TRUE(test.HoldsPoint(FloatPoint{1, 0}));
    EXPECT_TRUE(test.HoldsPoint(FloatPoint{2, 0}));
    EXPECT_TRUE(test.HoldsPoint(FloatPoint{0, 0}));
    EXPECT_FALSE(test.HoldsPoint(FloatPoint{2.5f, 0}));
    EXPECT_FALSE(test.HoldsPoint(FloatPoint{1, 0.01f}));
}

// ---------------------------------------------------------------------------
// Search structures

TEST(AdvancingFrontIndex, MinimumFollowsRingOrderFromTheStart) {
    MeshSpace::detail::FrontMinimumIndex index;
    index.Reset(7);
    const int32_t values[7] = {50, 20, 30, 20, 40, 20, 60};
    for (uint32_t k = 0; k < 7; ++k) index.Set(k, values[k]);
    struct Row {
        uint32_t start, expected;
    } rows[] = {{0, 1}, {1, 1}, {2, 3}, {4, 5}, {6, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.start);
        EXPECT_EQ(index.FirstMinimumFrom(row.start), row.expected);
    }
    index.Set(1, MeshSpace::detail::FrontMinimumIndex::kVacant);
    index.Set(3, 25);
    EXPECT_EQ(index.Minimum(), 20);
    EXPECT_EQ(index.FirstMinimumFrom(0), 5u);
    EXPECT_EQ(index.FirstMinimumFrom(6), 5u);
    for (uint32_t k = 0; k < 7; ++k) index.Set(k, MeshSpace::detail::FrontMinimumIndex::kVacant);
    EXPECT_EQ(index.FirstMinimumFrom(0), MeshSpace::detail::FrontMinimumIndex::kNone);
}

TEST(AdvancingFrontIndex, GridFindsEveryEdgeWhoseBoxMeetsTheQuery) {
    MeshSpace::detail::FrontEdgeGrid grid;
    grid.Reset(0, 0, 10, 10, 1.0, 1000);
    grid.Insert(1, 0.5f, 0.5f, 0.7f, 0.6f);    // one cell
    grid.Insert(2, 1.0f, 1.0f, 9.0f, 3.0f);    // many cells
    grid.Insert(3, 12.0f, 5.0f, 13.0f, 5.0f);  // beyond the grid: border cells
    auto found = [&](float x0, float y0, float x1, float y1) {
        std::vector<uint32_t> keys;
        grid.AnyInBox(x0, y0, x1, y1, [&](uint32_t k) {
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
            return false;
        });
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    EXPECT_EQ(found(0.6f, 0.55f, 0.65f, 0.58f), (std::vector<uint32_t>{1}));
    EXPECT_EQ(found(5.0f, 2.0f, 5.0f, 2.0f), (std::vector<uint32_t>{2}));
    EXPECT_EQ(found(9.99f, 5.0f, 11.0f, 5.0f), (std::vector<uint32_t>{3}));
    // Touching boxes share a cell: the box of edge 2 ends at x = 9.
    EXPECT_EQ(found(9.0f, 3.0f, 9.5f, 3.5f), (std::vector<uint32_t>{2}));
    grid.Remove(2, 1.0f, 1.0f, 9.0f, 3.0f);
    EXPECT_TRUE(found(5.0f, 2.0f, 5.0f, 2.0f).empty());
    // Freed entries are reused.
    grid.Insert(4, 5.0f, 2.0f, 5.5f, 2.5f);
    EXPECT_EQ(found(5.0f, 2.0f, 5.0f, 2.0f), (std::vector<uint32_t>{4}));
}

TEST(AdvancingFrontIndex, GridKeepsWithinItsCellBudget) {
    MeshSpace::detail::FrontEdgeGrid grid;
    grid.Reset(0, 0, 100, 1, 0.001, 5000);
    EXPECT_LE(static_cast<int64_t>(grid.ColumnCount()) * grid.RowCount(), 5000);
    EXPECT_GE(grid.ColumnCount(), 1);
    grid.Reset(0, 0, 0, 0, 0.0, 100);  // a single point
    EXPECT_EQ(grid.ColumnCount(), 1);
    EXPECT_EQ(grid.RowCount(), 1);
}

// ---------------------------------------------------------------------------
// The boundary ring

TEST(AdvancingFrontRing, BoundaryEdgesLinkNeighbours) {
    Cache c;
    const std::vector<FloatPoint> ring = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.5);
    AreaMesh::AppendBoundaryPoints(*c.mesh, ring);
    AreaMesh::LinkBoundaryRing(*c.mesh);
    AreaMesh::SetFrontLinks(*c.mesh);
    std::vector<miNode*> nodes;
    std::vector<miEdge*> edges;
    for (miNode& n : c.mesh->boundaryNodes) nodes.push_back(&n);
    for (miEdge& e : c.mesh->meshEdges) edges.push_back(&e);
    const std::size_t n = nodes.size();
    ASSERT_EQ(n, 8u);
    ASSERT_EQ(edges.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(edges[i]->tips[0].node, nodes[(i + 1) % n]);
        EXPECT_EQ(edges[i]->tips[1].node, nodes[i]);
        // The front link leads to node i-1; the tip after it to node i+1.
        miTip* link = nodes[i]->ring;
        EXPECT_EQ(link, &edges[(i + n - 1) % n]->tips[1]);
        EXPECT_EQ(link->node, nodes[(i + n - 1) % n]);
        EXPECT_EQ(link->next, &edges[i]->tips[0]);
        EXPECT_EQ(link->next->next, link);
    }
}

// ---------------------------------------------------------------------------
// Meshes of whole rings

struct ShapeRow {
    std::string name;
    std::vector<FloatPoint> ring;
};

std::vector<ShapeRow> Shapes() {
    return {
        {"triangle", Polygon({{0, 0}, {1, 0}, {0.5, 0.8}}, 0.1)},
        {"square", Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.05)},
        {"L-shape", Polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0.1)},
        {"circle", Circle(1.0, 64)},
        {"half annulus", HalfAnnulus(0.01, 0.02, 0.001)},
        {"annulus quarter",
         [] {
             std::vector<FloatPoint> r;
             AppendLine(r, 1.0, 0.0, 2.0, 0.0, 0.08);
             AppendArc(r, 0.0, 0.0, 2.0, 0.0, kPi / 2, 0.08);
             AppendLine(r, 0.0, 2.0, 0.0, 1.0, 0.08);
             AppendArc(r, 0.0, 0.0, 1.0, kPi / 2, 0.0, 0.08);
             return r;
         }()},
        {"thin rectangle", Polygon({{0, 0}, {3, 0}, {3, 0.2}, {0, 0.2}}, 0.05)},
    };
}

// Boundary spacing of a ring: shortest and longest edge.
std::array<double, 2> SpacingRange(const std::vector<FloatPoint>& ring) {
    double lo = 1e300, hi = 0.0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const FloatPoint& a = ring[i];
        const FloatPoint& b = ring[(i + 1) % ring.size()];
        const double l = std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
        lo = std::min(lo, l);
        hi = std::max(hi, l);
    }
    return {lo, hi};
}

// Every property a finished mesh of a simple ring must have.
void CheckMesh(const std::vector<FloatPoint>& ring, const maAreaCache& mesh, int32_t result,
               int32_t counterIn, bool checkSpacing = true) {
    const MeshView view = ReadMesh(mesh);
    ASSERT_TRUE(view.sound);
    const int nb = view.boundaryCount;
    const int ni = static_cast<int>(view.points.size()) - nb;
    ASSERT_EQ(nb, static_cast<int>(ring.size()));
    // One counter step per inner node.
    EXPECT_EQ(result, counterIn + ni);

    // Boundary nodes unchanged, the first N edges join them in order.
    for (int i = 0; i < nb; ++i) {
        EXPECT_EQ(view.points[i].x, ring[i].x) << "boundary node " << i;
        EXPECT_EQ(view.points[i].y, ring[i].y) << "boundary node " << i;
        EXPECT_EQ(view.edges[i][0], i);
        EXPECT_EQ(view.edges[i][1], (i + 1) % nb);
    }

    // Euler for a disc, and every edge between one (boundary) or two
    // (interior) triangles.
    const long v = static_cast<long>(view.points.size());
    const long e = static_cast<long>(view.edges.size());
    const long f = static_cast<long>(view.triangles.size());
    EXPECT_EQ(v - e + f, 1);
    EXPECT_EQ(3 * f, 2 * e - nb);

    // Positive triangles that tile the ring exactly; every node is a corner.
    std::vector<int> corners(view.points.size(), 0);
    double sum = 0.0;
    int inverted = 0;
    for (const auto& t : view.triangles) {
        const double a = TriangleArea(view.points[t[0]], view.points[t[1]], view.points[t[2]]);
        if (!(a > 0.0)) ++inverted;
        sum += a;
        for (int k : t) ++corners[k];
    }
    EXPECT_EQ(inverted, 0);
    const double area = RingArea(ring);
    EXPECT_NEAR(sum, area, 1e-10 * area);
    EXPECT_EQ(std::count(corners.begin(), corners.end(), 0), 0) << "a node belongs to no triangle";

    if (!checkSpacing) return;
    // Spacing: the front places nodes at the boundary's spacing, so the bulk
    // of the edges has about that length; a few edges where the front closes
    // differ more, none is degenerate or spans a gap.
    const auto [lo, hi] = SpacingRange(ring);
    std::vector<double> lengths;
    for (const auto& ed : view.edges) {
        const FloatPoint& a = view.points[ed[0]];
        const FloatPoint& b = view.points[ed[1]];
        lengths.push_back(
            std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y));
    }
    std::sort(lengths.begin(), lengths.end());
    const std::size_t n = lengths.size();
    EXPECT_GE(lengths[n / 2], 0.55 * lo) << "median";
    EXPECT_LE(lengths[n / 2], 1.25 * hi) << "median";
    EXPECT_GE(lengths[n / 20], 0.3 * lo) << "5th percentile";
    EXPECT_LE(lengths[n - 1 - n / 20], 1.6 * hi) << "95th percentile";
    EXPECT_GE(lengths.front(), 0.02 * lo) << "shortest";
    EXPECT_LE(lengths.back(), 2.5 * hi) << "longest";
}

TEST(AdvancingFrontMesh, ShapesTileTheirRings) {
    for (const ShapeRow& row : Shapes()) {
        SCOPED_TRACE(row.name);
        Cache c;
        const int32_t result = MeshRing(*c.mesh, row.ring);
        ASSERT_GE(result, 0);
        CheckMesh(row.ring, *c.mesh, result, 0);
    }
}

TEST(AdvancingFrontMesh, LargerRingUsesTheIndexedSearch) {
    // Big enough for the edge grid to matter (400 boundary nodes, about
    // 12000 inner nodes).
    const std::vector<FloatPoint> ring = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.01);
    Cache c;
    AreaMesh::AppendBoundaryPoints(*c.mesh, ring);
    FrontOptions options;
    options.search = FrontSearch::Indexed;
    const int32_t result = AreaMesh::MeshBoundaryRing(*c.mesh, 11, options);
    ASSERT_GE(result, 0);
    CheckMesh(ring, *c.mesh, result, 11);
}

TEST(AdvancingFrontMesh, ThreeNodeRingIsOneTriangle) {
    Cache c;
    const std::vector<FloatPoint> ring = {{0, 0}, {1, 0}, {0, 1}};
    EXPECT_EQ(MeshRing(*c.mesh, ring), 0);
    const MeshView view = ReadMesh(*c.mesh);
    EXPECT_EQ(view.points.size(), 3u);
    EXPECT_EQ(view.edges.size(), 3u);
    ASSERT_EQ(view.triangles.size(), 1u);
    EXPECT_DOUBLE_EQ(TriangleArea(view.points[0], view.points[1], view.points[2]), 0.5);
}

TEST(AdvancingFrontMesh, EqualValuesPickTheFirstNodeFromTheStart) {
    // Four right angles of equal value: node 0 (where the walk starts) wins
    // and gets the first inner node at its ideal point, R + L (1, 1) with
    // L = (sqrt(2)/1.73205081 + 1 + 1) / 3.
    Cache c;
    ASSERT_GE(MeshRing(*c.mesh, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}), 1);
    const double l = (std::sqrt(2.0) / 1.73205081 + 2.0) / 3.0;
    const miNode& first = *c.mesh->meshNodes.begin();
    EXPECT_NEAR(first.x, l, 1e-6);
    EXPECT_NEAR(first.y, l, 1e-6);
}

// A ring whose node 0 lies at the origin with the given angle (degrees)
// between node 1 at (1, 0) and its last node at distance `side`; `middle`
// holds the nodes in between.
std::vector<FloatPoint> Corner(double degrees, double side, std::vector<FloatPoint> middle) {
    const double a = degrees * kPi / 180.0;
    const FloatPoint last{static_cast<float>(side * std::cos(a)),
                          static_cast<float>(side * std::sin(a))};
    if (middle.empty()) middle.push_back(FloatPoint{1.0f + last.x, last.y});  // parallelogram
    std::vector<FloatPoint> ring = {{0, 0}, {1, 0}};
    ring.insert(ring.end(), middle.begin(), middle.end());
    ring.push_back(last);
    return ring;
}

TEST(AdvancingFrontMesh, ThresholdValuesAreStrict) {
    // Node 0 holds the smallest value (ties are won by node 0, where the
    // walk starts); the first step either cuts its ear (an edge from node 1
    // to the last node) or places a node between its neighbours.
    const std::vector<FloatPoint> pentagon = {{1, 1}, {0, 1}};
    struct Row {
        const char* name;
        std::vector<FloatPoint> ring;
        int32_t value;  // node 0's angle value
        bool ear;       // the first step cuts node 0's ear
    } rows[] = {
        // Neighbours' ear angles near 45 degrees: only the first rule.
        {"89.7 degrees cuts the ear", Corner(89.7, 1.0, {}), 14950, true},
        {"89.8 degrees places a node", Corner(89.8, 1.0, {}), 14967, false},
        // Cutting the ear would leave about 17 degrees at node 1.
        {"75 degrees cuts the ear", Corner(75.0, 0.3, pentagon), 12500, true},
        {"75.1 degrees places a node", Corner(75.1, 0.3, pentagon), 12517, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int nb = static_cast<int>(row.ring.size());
        const FloatPoint& p = row.ring[0];
        const FloatPoint& next = row.ring[nb - 1];
        const FloatPoint& prev = row.ring[1];
        ASSERT_EQ(
            AngleValue(ClockwiseAngle({next.x - p.x, next.y - p.y}, {prev.x - p.x, prev.y - p.y})),
            row.value);
        Cache c;
        const int32_t result = MeshRing(*c.mesh, row.ring);
        ASSERT_GE(result, 0);
        CheckMesh(row.ring, *c.mesh, result, 0, false);
        const MeshView view = ReadMesh(*c.mesh);
        ASSERT_GT(view.edges.size(), static_cast<std::size_t>(nb));
        const std::array<int, 2> first = view.edges[nb];
        if (row.ear) {
            EXPECT_EQ(first, (std::array<int, 2>{nb - 1, 1}));
        } else {
            // The new node's first edge joins it to node 0's next neighbour.
            EXPECT_EQ(first, (std::array<int, 2>{nb - 1, nb}));
        }
    }
}

TEST(AdvancingFrontMesh, TwoRunsAndBothSearchesAgreeBitForBit) {
    std::vector<ShapeRow> shapes = Shapes();
    shapes.push_back({"fine square", Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.02)});
    for (const ShapeRow& row : shapes) {
        SCOPED_TRACE(row.name);
        Cache a, b, linear, indexed;
        const int32_t ra = MeshRing(*a.mesh, row.ring);
        const int32_t rb = MeshRing(*b.mesh, row.ring);
        const int32_t rl = MeshRing(*linear.mesh, row.ring, FrontSearch::Linear);
        const int32_t ri = MeshRing(*indexed.mesh, row.ring, FrontSearch::Indexed);
        EXPECT_EQ(ra, rb);
        EXPECT_EQ(rl, ri);
        EXPECT_EQ(ra, rl);
        const std::vector<uint32_t> bits = MeshBits(ReadMesh(*a.mesh));
        EXPECT_EQ(bits, MeshBits(ReadMesh(*b.mesh)));
        EXPECT_EQ(bits, MeshBits(ReadMesh(*linear.mesh)));
        EXPECT_EQ(bits, MeshBits(ReadMesh(*indexed.mesh)));
    }
}

// ---------------------------------------------------------------------------
// Failures

TEST(AdvancingFrontFailure, BlockedFrontsFailWithTheNegatedCounter) {
    struct Row {
        const char* name;
        std::vector<FloatPoint> ring;
    } rows[] = {
        // Clockwise: every corner is reflex, every side node straight.
        {"clockwise square",
         [] {
             std::vector<FloatPoint> r = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25);
             std::reverse(r.begin(), r.end());
             return r;
         }()},
        {"collinear points", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"two nodes", {{0, 0}, {1, 0}}},
        {"coincident nodes", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Cache c;
        AreaMesh::AppendBoundaryPoints(*c.mesh, row.ring);
        EXPECT_EQ(AreaMesh::MeshBoundaryRing(*c.mesh, 5), -5);
        // The partial mesh (the boundary ring) stays.
        EXPECT_EQ(c.mesh->meshEdges.GetCount(), static_cast<int32_t>(row.ring.size()));
        EXPECT_EQ(c.mesh->meshNodes.GetCount(), 0);
    }
}

TEST(AdvancingFrontFailure, NonFiniteCoordinatesEndTheFront) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        FloatPoint bad;
    } rows[] = {
        {"infinite x", {inf, 0.5f}},
        {"infinite y", {0.5f, -inf}},
        {"not a number", {nan, 0.5f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Big enough for the indexed search.
        std::vector<FloatPoint> ring = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.02);
        ring[70] = row.bad;
        Cache c;
        AreaMesh::AppendBoundaryPoints(*c.mesh, ring);
        const int32_t result = AreaMesh::MeshBoundaryRing(*c.mesh, 5);
        // Nodes next to the bad one are blocked; the front gives up once
        // nothing else is left, never placing a node that is not finite.
        EXPECT_LT(result, 0);
        EXPECT_EQ(result, -(5 + c.mesh->meshNodes.GetCount()));
        for (const miNode& n : c.mesh->meshNodes) {
            EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y));
        }
    }
}

TEST(AdvancingFrontFailure, NodeBoundStopsTheFront) {
    const std::vector<FloatPoint> ring = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.05);
    Cache c;
    AreaMesh::AppendBoundaryPoints(*c.mesh, ring);
    FrontOptions options;
    options.maxInnerNodes = 10;
    EXPECT_EQ(AreaMesh::MeshBoundaryRing(*c.mesh, 3, options), -13);
    EXPECT_TRUE(MeshSpace::LastFrontStatistics().hitNodeBound);
    EXPECT_EQ(c.mesh->meshNodes.GetCount(), 10);

    // The derived bound lets a sound mesh through.
    Cache d;
    ASSERT_GE(MeshRing(*d.mesh, ring), 0);
    EXPECT_FALSE(MeshSpace::LastFrontStatistics().hitNodeBound);
}

TEST(AdvancingFrontFailure, MeshedCacheIsRefused) {
    Cache c;
    const std::vector<FloatPoint> ring = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25);
    const int32_t first = MeshRing(*c.mesh, ring);
    ASSERT_GT(first, 0);
    const int32_t edges = c.mesh->meshEdges.GetCount();
    EXPECT_EQ(AreaMesh::MeshBoundaryRing(*c.mesh, 4), -4);
    EXPECT_EQ(c.mesh->meshEdges.GetCount(), edges);
    EXPECT_EQ(c.mesh->meshNodes.GetCount(), first);
}

TEST(AdvancingFrontFailure, SecondFrontOnTheSameRingIsRefused) {
    Cache c;
    const std::vector<FloatPoint> ring = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25);
    const int32_t first = MeshRing(*c.mesh, ring);
    ASSERT_GT(first, 0);
    const int32_t edges = c.mesh->meshEdges.GetCount();
    EXPECT_EQ(AreaMesh::AdvanceFront(*c.mesh, 4), -4);
    EXPECT_EQ(c.mesh->meshEdges.GetCount(), edges);
    EXPECT_EQ(c.mesh->meshNodes.GetCount(), first);

    // A ring without its boundary edges is refused too.
    Cache bare;
    AreaMesh::AppendBoundaryPoints(*bare.mesh, ring);
    EXPECT_EQ(AreaMesh::AdvanceFront(*bare.mesh, 4), -4);
    EXPECT_EQ(bare.mesh->meshEdges.GetCount(), 0);
}

TEST(AdvancingFrontFailure, EmptyRingIsNothingToDo) {
    Cache c;
    EXPECT_EQ(AreaMesh::MeshBoundaryRing(*c.mesh, 9), 9);
    EXPECT_EQ(c.mesh->meshEdges.GetCount(), 0);
}

// ---------------------------------------------------------------------------
// Pieces of a model

TEST(AdvancingFrontGenerate, CountsEveryModelNodeOnceAndFlagsThePieces) {
    using namespace undo_test;
    // Two unit squares side by side sharing the edge x = 1; every vertex has
    // the spacing 0.25, so every edge carries three inner nodes.
    auto doc = NewModel();
    InOperation(*doc, ViewContext(), [&] {
        const float points[6][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};
        std::vector<maNode*> v;
        for (const auto& p : points) {
            v.push_back(AddLoneVertex(*doc, p[0], p[1]));
            v.back()->spacing = 0.25f;
        }
        for (int k = 0; k < 6; ++k) LinkNewEdge(*doc, v[k], v[(k + 1) % 6]);
        LinkNewEdge(*doc, v[1], v[4]);
    });
    maArea* left = doc->AreaAt(0.5, 0.5);
    maArea* right = doc->AreaAt(1.5, 0.5);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, right);
    ASSERT_NE(left->cache, nullptr);
    ASSERT_NE(right->cache, nullptr);

    int32_t afterLeft = 0, afterRight = 0;
    InOperation(*doc, ViewContext(), [&] {
        afterLeft = AreaMesh::Generate(*left, 7);
        afterRight = AreaMesh::Generate(*right, afterLeft);
    });
    ASSERT_GE(afterLeft, 0);
    ASSERT_GE(afterRight, 0);
    for (maArea* piece : {left, right}) {
        EXPECT_TRUE(piece->HasFlag(FlagMesh));
        EXPECT_EQ(piece->cache->boundaryNodes.GetCount(), 16);
        const MeshView view = ReadMesh(*piece->cache);
        ASSERT_TRUE(view.sound);
        double sum = 0.0;
        for (const auto& t : view.triangles) {
            const double a = TriangleArea(view.points[t[0]], view.points[t[1]], view.points[t[2]]);
            EXPECT_GT(a, 0.0);
            sum += a;
        }
        EXPECT_NEAR(sum, 1.0, 1e-9);
        EXPECT_EQ(static_cast<long>(view.points.size()) - static_cast<long>(view.edges.size()) +
                      static_cast<long>(view.triangles.size()),
                  1);
    }
    int edgeNodes = 0;
    for (maEdge& e : doc->edges) {
        EXPECT_TRUE(e.HasFlag(FlagOwnNodes));
        edgeNodes += static_cast<int>(e.meshNodes.size());
    }
    EXPECT_EQ(edgeNodes, 7 * 3);
    for (maNode& v : doc->nodes) EXPECT_TRUE(v.HasFlag(FlagFixedNode));
    // The shared vertices and the shared edge count once.
    const int32_t innerLeft = left->cache->meshNodes.GetCount();
    const int32_t innerRight = right->cache->meshNodes.GetCount();
    EXPECT_EQ(afterLeft, 7 + 4 + 4 * 3 + innerLeft);
    EXPECT_EQ(afterRight, 7 + 6 + 7 * 3 + innerLeft + innerRight);

    // The flags were recorded for undo.
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(left->HasFlag(FlagMesh));
    EXPECT_FALSE(right->HasFlag(FlagMesh));
    for (maNode& v : doc->nodes) EXPECT_FALSE(v.HasFlag(FlagFixedNode));
    for (maEdge& e : doc->edges) EXPECT_FALSE(e.HasFlag(FlagOwnNodes));
}

TEST(AdvancingFrontGenerate, PieceWithAMeshIsRefused) {
    using namespace undo_test;
    auto doc = NewModel();
    InOperation(*doc, ViewContext(), [&] {
        maNode* a = AddLoneVertex(*doc, 0, 0);
        maNode* b = AddLoneVertex(*doc, 1, 0);
        maNode* c = AddLoneVertex(*doc, 0, 1);
        for (maNode* v : {a, b, c}) v->spacing = 0.5f;
        LinkNewEdge(*doc, a, b);
        LinkNewEdge(*doc, b, c);
        LinkNewEdge(*doc, c, a);
    });
    maArea* block = doc->AreaAt(0.2, 0.2);
    ASSERT_NE(block, nullptr);
    int32_t first = 0;
    InOperation(*doc, ViewContext(), [&] { first = AreaMesh::Generate(*block, 0); });
    ASSERT_GT(first, 0);
    const int32_t edges = block->cache->meshEdges.GetCount();
    EXPECT_EQ(AreaMesh::Generate(*block, first), -first);
    EXPECT_EQ(block->cache->meshEdges.GetCount(), edges);
}

}  // namespace
