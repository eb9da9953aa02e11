#include "study/sondara/model_to_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using sondara::ModelPoint;

// Arcs of a circle of radius 2 around (1, -1), by the angle swept counter-
// clockwise from the start; the expected angle is the sweep itself.
TEST(SondaraModelToCode, ArcAngleIsTheCounterClockwiseSweep) {
    constexpr double pi = std::numbers::pi;
    const ModelPoint center{1, -1};
    const double radius = 2;
    struct Row {
        const char* name;
        double startAngle;
        double sweep;
    };
    const Row rows[] = {
        {"quarter", 0, pi / 2},
        {"half", 0, pi},
        {"three quarters", 0, 3 * pi / 2},
        {"quarter across the x axis", -pi / 4, pi / 2},
        {"half from the top", pi / 2, pi},
        {"three quarters from below", -3 * pi / 4, 3 * pi / 2},
        {"a sliver", 0.3, 1e-6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ModelPoint start{center.x + radius * std::cos(row.startAngle),
                               center.y + radius * std::sin(row.startAngle)};
        const double endAngle = row.startAngle + row.sweep;
        const ModelPoint end{center.x + radius * std::cos(endAngle),
                             center.y + radius * std::sin(endAngle)};
        const double angle = sondara::ModelArcAngle(start, end, center, radius);
        EXPECT_NEAR(angle, row.sweep, 1e-9);
        EXPECT_GE(angle, 0);
        EXPECT_LT(angle, 2 * pi);
    }
    // Exactly opposite ends on an axis: the cross product is exactly 0.
    EXPECT_EQ(sondara::ModelArcAngle({3, -1}, {-1, -1}, center, radius), pi);
    // A straight edge, and an edge whose ends coincide.
    EXPECT_EQ(sondara::ModelArcAngle({0, 0}, {1, 0.5}, {0, 0}, 0), 0);
    EXPECT_EQ(sondara::ModelArcAngle({3, -1}, {3, -1}, center, radius), 0);
}

}  // namespace
