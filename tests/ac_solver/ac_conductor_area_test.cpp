// Conductor areas along edges against closed forms: the area of a polygon
// and the integral of dA / r over it.

#include "solver/ac/ac_conductor_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/ac/ac_element_terms.h"
#include "solver/solver.h"

namespace {

using namespace SolverSpaceEddy;

// A closed polygon with every side cut into `pieces` segments.
std::vector<FloatPoint> Refined(const std::vector<FloatPoint>& corners, int pieces) {
    // Each side contributes its start corner (t = 0) and the cut points after it, but not its end,
    // which the next side supplies. No corner is doubled that way: four corners with three pieces
    // give 12 points, plus the closing one. `corners` must not be empty, since front() is read at
    // the end.
    std::vector<FloatPoint> points;
    for (std::size_t c = 0; c < corners.size(); ++c) {
        const FloatPoint a = corners[c];
        const FloatPoint b = corners[(c + 1) % corners.size()];
        for (int k = 0; k < pieces; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(pieces);
            points.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
        }
    }
    // Repeating the first point makes the list itself hold the closing segment.
    points.push_back(points.front());
    return points;
}

TEST(AcConductorAreaTest, ClosedBoundariesGiveTheAreaAndTheRadialIntegral) {
    struct Row {
        const char* name;
        std::vector<FloatPoint> corners;  // counter-clockwise
        double area;
        double byRadius;  // integral of dA / r
    };
    // The square has width 1 at every radius from 1 to 2, so dA / r integrates to ln 2. The
    // slanted triangle has width 3 - r from 0.5 to 3: area 2.5 * 2.5 / 2 = 3.125, and 3 ln(3 /
    // 0.5) - 2.5 by radius.
    const Row rows[] = {
        {"square off the axis", {{1, 1}, {2, 1}, {2, 2}, {1, 2}}, 1.0, std::log(2.0)},
        // Width 2 r at radius r: the integral is 2 over r in [0, 1].
        {"triangle touching the axis in a corner", {{0, 0}, {1, 1}, {-1, 1}}, 1.0, 2.0},
        // Radii 0.5 .. 3 under a slanted top: integral of (3 - r) / r.
        {"triangle with a slanted side",
         {{0, 0.5f}, {2.5f, 0.5f}, {0, 3}},
         3.125,
         3.0 * std::log(6.0) - 2.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Cutting the sides must not change either integral, so both subdivisions share one
        // expected value.
        for (int pieces : {1, 3}) {
            const std::vector<FloatPoint> p = Refined(row.corners, pieces);
            const EdgeAreaShare s = EdgeAreaIntegrals(p.data(), p.size(), true);
            EXPECT_NEAR(s.area, row.area, 1e-6);
            EXPECT_NEAR(s.areaByRadius, row.byRadius, 1e-6);
            const EdgeAreaShare plane = EdgeAreaIntegrals(p.data(), p.size(), false);
            EXPECT_EQ(plane.areaByRadius, 0.0);
        }
    }
    // Along the axis the integral diverges.
    const std::vector<FloatPoint> onAxis = Refined({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2);
    // Here the width stays 1 down to radius 0, so the integral grows like ln r without bound. The
    // triangle above narrows as 2 r and stays finite. The check wants an infinity, not a NaN.
    EXPECT_TRUE(std::isinf(EdgeAreaIntegrals(onAxis.data(), onAxis.size(), true).areaByRadius));
}

// A square conductor [1, 2] x [1, 2] bounded by four edges with chain nodes.
struct SquareEdges {
    // The edges keep pointers to these elements, so the vector must not be resized once the
    // constructor has run.
    std::vector<VertexNode> corners = std::vector<VertexNode>(4);
    std::vector<SolverEdge> edges = std::vector<SolverEdge>(4);

    SquareEdges(bool clockwise, float y0) {
        const FloatPoint c[4] = {{1, y0}, {2, y0}, {2, y0 + 1}, {1, y0 + 1}};
        for (int k = 0; k < 4; ++k) {
            corners[static_cast<std::size_t>(k)].x = c[k].x;
            corners[static_cast<std::size_t>(k)].y = c[k].y;
        }
        for (int k = 0; k < 4; ++k) {
            SolverEdge& e = edges[static_cast<std::size_t>(k)];
            // Edge k stays on the same side of the square and only its direction changes: edge 1
            // runs from corner 1 to 2, or from 2 to 1 when clockwise. This puts the square on the
            // left or on the right of every edge.
            const int a = clockwise ? (k + 1) % 4 : k;
            const int b = clockwise ? k : (k + 1) % 4;
            e.startVertex = &corners[static_cast<std::size_t>(a)];
            e.endVertex = &corners[static_cast<std::size_t>(b)];
            e.AllocateChain(2);
            for (int i = 0; i < 2; ++i) {
                // The two chain nodes sit at 1/3 and 2/3 of the way from a to b, so their order
                // follows the edge's direction and the end vertices are not repeated.
                const float t = static_cast<float>(i + 1) / 3.0f;
                e.Node(static_cast<std::size_t>(i)).x = c[a].x + t * (c[b].x - c[a].x);
                e.Node(static_cast<std::size_t>(i)).y = c[a].y + t * (c[b].y - c[a].y);
            }
        }
    }
};

TEST(AcConductorAreaTest, EdgesAddToTheConductorsOnTheirSides) {
    namespace F = AcBlockFlags;
    struct Row {
        const char* name;
        uint16_t flags;
        bool axisymmetric;
        bool conductorOnTheRight;  // the edges run clockwise round it
        double expected;
    };
    // The square spans radii 1 to 2, so its plain area is 1 and its dA / r is ln 2. In the plane
    // class a separate conductor gets the plain area, and adding kOuterSource leaves the sum at 0.
    const Row rows[] = {
        {"total current, plain area", F::kTotalCurrent, true, false, 1.0},
        {"separate conductor, dA / r", F::kSeparateConductor, true, false, std::log(2.0)},
        {"area by radius, seen from the right", F::kAreaByRadius, true, true, std::log(2.0)},
        {"separate conductor in the plane class", F::kSeparateConductor, false, false, 1.0},
        {"elements build the area", F::kTotalCurrent | F::kOuterSource, true, false, 0.0},
    };
    int conductor = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SquareEdges square(row.conductorOnTheRight, 1.0f);
        // The edges accumulate into this sum, so it starts afresh for each row, and only the total
        // of all four is compared.
        double area = 0.0;
        EdgeConductorSide inside{row.flags, &conductor, &area};
        EdgeConductorSide outside{};
        for (const SolverEdge& e : square.edges) {
            // The side on the left of the edge is passed first and the right one second. Both
            // directions must give the same positive area.
            if (row.conductorOnTheRight) {
                AddEdgeConductorAreas(e, outside, inside, row.axisymmetric);
            } else {
                AddEdgeConductorAreas(e, inside, outside, row.axisymmetric);
            }
        }
        EXPECT_NEAR(area, row.expected, 1e-6);
    }
    // Both sides of one conductor: nothing.
    SquareEdges square(false, 1.0f);
    double area = 0.0;
    const EdgeConductorSide same{F::kTotalCurrent, &conductor, &area};
    AddEdgeConductorAreas(square.edges[0], same, same, true);
    EXPECT_EQ(area, 0.0);
}

TEST(AcConductorAreaTest, ConductorAlongTheAxisIsRefused) {
    // With y0 = 0, edge 0 runs along the axis from x = 1 to x = 2, where dA / r diverges.
    SquareEdges square(false, 0.0f);
    int conductor = 0;
    double area = 0.0;
    const EdgeConductorSide inside{AcBlockFlags::kSeparateConductor, &conductor, &area};
    EXPECT_THROW(AddEdgeConductorAreas(square.edges[0], inside, EdgeConductorSide{}, true),
                 SolverSpace::SolverTextError);
    // A uniform density does not divide by the radius: the plain area is
    // sound on the axis.
    const EdgeConductorSide uniform{AcBlockFlags::kTotalCurrent, &conductor, &area};
    EXPECT_NO_THROW(AddEdgeConductorAreas(square.edges[0], uniform, EdgeConductorSide{}, true));
}

}  // namespace
