// The geometry of stored edge nodes: where along an edge, straight or arc,
// an inner node may lie. Oracle: points placed on the edge by hand (the
// arc's at known angles round its centre), then moved just inside and just
// outside the slack or out of order.

#include "model/mesh_geometry_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using ModelSpace::EdgeNodesFault;
using ModelSpace::kEdgeNodeSlack;
using ModelSpace::StoredEdge;

// A point of the circle of radius r round c at `degrees`.
FloatPoint OnCircle(FloatPoint c, double r, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    return FloatPoint{static_cast<float>(c.x + r * std::cos(a)),
                      static_cast<float>(c.y + r * std::sin(a))};
}

TEST(EdgeNodes, InnerNodesRunAlongTheirEdgeInOrder) {
    // Straight: from (0, 0) to (2, 0); slack 1e-4 of the chord, 2e-4.
    const StoredEdge line{{0, 0}, {2, 0}, 0.0f, {0, 0}};
    // Arc: radius 1 round (0, 0), counterclockwise from 0 to 90 degrees.
    const FloatPoint c{0, 0};
    const StoredEdge arc{OnCircle(c, 1, 0), OnCircle(c, 1, 90), 1.0f, c};
    // A closed arc: a full circle from 180 degrees back to itself.
    const StoredEdge circle{OnCircle(c, 1, 180), OnCircle(c, 1, 180), 1.0f, c};
    const float inside = static_cast<float>(0.5 * kEdgeNodeSlack * 2);
    const float outside = static_cast<float>(2.0 * kEdgeNodeSlack * 2);
    struct Row {
        const char* name;
        StoredEdge edge;
        std::vector<FloatPoint> inner;
        const char* fault;  // part of the answer; empty: none
    };
    const Row rows[] = {
        {"straight, in order", line, {{0.5f, 0}, {1.0f, 0}, {1.5f, 0}}, ""},
        {"straight, just inside the slack", line, {{1.0f, inside}}, ""},
        {"straight, just outside the slack", line, {{1.0f, outside}}, "lies 0.0004 off the edge"},
        {"straight, two swapped",
         line,
         {{1.0f, 0}, {0.5f, 0}},
         "inner node 1 at (0.5, 0) is out of order"},
        {"straight, on the start vertex",
         line,
         {{0.0f, 0}},
         "inner node 0 at (0, 0) is out of order"},
        {"straight, beyond the end", line, {{2.5f, 0}}, "inner node 0 at (2.5, 0) is out of order"},
        {"straight, not a point", line, {{NAN, 0}}, "is not a point"},
        {"arc, in order", arc, {OnCircle(c, 1, 30), OnCircle(c, 1, 60)}, ""},
        {"arc, off the circle", arc, {OnCircle(c, 1.01, 30)}, "lies 0.00999999 off the edge"},
        {"arc, the other way round", arc, {OnCircle(c, 1, 60), OnCircle(c, 1, 30)}, "inner node 1"},
        {"arc, on the clockwise side", arc, {OnCircle(c, 1, -45)}, "out of order"},
        {"full circle, in order",
         circle,
         {OnCircle(c, 1, 270), OnCircle(c, 1, 0), OnCircle(c, 1, 90)},
         ""},
        {"no inner nodes", line, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string fault = EdgeNodesFault(row.edge, row.inner);
        if (std::string(row.fault).empty()) {
            EXPECT_EQ(fault, "");
        } else {
            EXPECT_NE(fault.find(row.fault), std::string::npos) << fault;
        }
    }
}

}  // namespace
