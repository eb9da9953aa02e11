// The field fit and the correction arithmetic, against closed forms: linear
// fields on irregular neighbourhoods, the flux density of plane and
// axisymmetric vector potentials, and the tolerance rules at their bounds.

#include "solver/field_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using namespace SolverSpace;

// Checks the field helpers of the solver one group at a time, without a mesh or a solve. The fit
// tests sample a known linear potential at a node and its neighbours, pass the samples through
// AccumulateGradientSums and then SolveGradient, and compare with derivatives worked out by hand;
// with a default FitClass the expected result is the negated gradient. The later tests call the
// tolerance, angle and side-transform helpers directly. The tests share no state, and the
// table-driven ones name the failing row through SCOPED_TRACE.
struct LinearRow {
    const char* name;
    FloatPoint node;
    std::vector<FloatPoint> neighbours;
};

// v = a x + b y + e evaluated in double at the float coordinates.
double Linear(FloatPoint p, double a, double b, double e) { return a * p.x + b * p.y + e; }

TEST(FieldFit, LinearFieldIsReproducedOnIrregularNeighbourhoods) {
    // Two neighbours in independent directions are the least that fixes both components. In the
    // last row the offsets are around 2e-4, so their squares are near 4e-8 and must still not
    // count as a singular fit.
    const LinearRow rows[] = {
        {"interior, six uneven neighbours",
         {0.3f, 0.7f},
         {{0.9f, 0.75f}, {0.55f, 1.2f}, {-0.1f, 1.05f}, {-0.2f, 0.6f}, {0.1f, 0.2f}, {0.7f, 0.1f}}},
        {"boundary, neighbours on one side",
         {1.0f, 0.0f},
         {{0.8f, 0.0f}, {0.85f, 0.3f}, {1.0f, 0.25f}}},
        {"two neighbours at a right angle", {2.0f, 2.0f}, {{2.5f, 2.0f}, {2.0f, 1.7f}}},
        {"tiny element sizes",
         {1e-3f, 2e-3f},
         {{1.2e-3f, 2.1e-3f}, {0.9e-3f, 2.3e-3f}, {0.8e-3f, 1.9e-3f}}},
    };
    const double a = 3.25, b = -1.5, e = 7.0;
    for (const LinearRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<double> values;
        for (FloatPoint p : row.neighbours) values.push_back(Linear(p, a, b, e));
        const GradientSums sums =
            AccumulateGradientSums(row.node, Linear(row.node, a, b, e), row.neighbours, values);
        // The last argument is the node's own potential. It is passed as 0.0 although the first
        // row's node holds 6.925, so the plain gradient must not depend on it.
        const FieldVector g = SolveGradient(sums, FitClass{}, row.node.y, 0.0);
        // Coordinate differences are taken in single precision.
        EXPECT_NEAR(g.x, -a, 1e-6 * std::fabs(a));
        EXPECT_NEAR(g.y, -b, 1e-6 * std::fabs(a));
        // A node whose neighbours all carry its own value has no field.
        std::vector<double> flat(row.neighbours.size(), 5.0);
        const FieldVector zero =
            SolveGradient(AccumulateGradientSums(row.node, 5.0, row.neighbours, flat), FitClass{},
                          row.node.y, 5.0);
        // Exact comparison is possible because every difference from the node's value is 5.0 -
        // 5.0.
        EXPECT_EQ(zero.x, 0.0);
        EXPECT_EQ(zero.y, 0.0);
    }
}

TEST(FieldFit, MagneticKindsGiveTheFluxDensity) {
    // A = c + a x + b y: plane B = (dA/dy, -dA/dx); axisymmetric (y the
    // radius, x the axis) B = (dA/dr + A/r, -dA/dx), and on the axis 2 dA/dr.
    const double a = 0.5, b = 2.0, c = 0.25;
    const std::vector<FloatPoint> around = {
        {1.5f, 1.0f}, {1.0f, 1.25f}, {0.75f, 0.5f}, {1.25f, 0.75f}};
    struct Row {
        const char* name;
        FitClass cls;
        FloatPoint node;
        // Off the axis A is 0.25 + 0.5 + 2 = 2.75 at radius 1, so bx is 2 + 2.75 = 4.75; on the
        // axis it is 4. by is -0.5 in all three rows.
        double bx, by;
    } rows[] = {
        {"plane", {true, false}, {1.0f, 1.0f}, b, -a},
        {"axisymmetric off the axis", {true, true}, {1.0f, 1.0f}, b + (c + a + b) / 1.0, -a},
        {"axisymmetric on the axis", {true, true}, {1.0f, 0.0f}, 2.0 * b, -a},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<FloatPoint> pts;
        std::vector<double> values;
        for (FloatPoint p : around) {
            // Moves the neighbourhood along with the node. On the axis some neighbours get a
            // negative y, which leaves the linear fit unchanged, so only the formula applied to
            // the gradient differs between rows.
            const FloatPoint q{p.x, p.y + (row.node.y - 1.0f)};
            pts.push_back(q);
            values.push_back(c + a * q.x + b * q.y);
        }
        const double value = c + a * row.node.x + b * row.node.y;
        const FieldVector field = SolveGradient(
            AccumulateGradientSums(row.node, value, pts, values), row.cls, row.node.y, value);
        EXPECT_NEAR(field.x, row.bx, 1e-6);
        EXPECT_NEAR(field.y, row.by, 1e-6);
    }
}

TEST(FieldFit, CollinearNeighboursGiveNoField) {
    // All three points lie on y = x through the node, so the slope across that line is
    // undetermined. The values do vary along it, yet the expected field is zero in both
    // components.
    const std::vector<FloatPoint> line = {{1.0f, 1.0f}, {2.0f, 2.0f}, {-1.0f, -1.0f}};
    const std::vector<double> values = {1.0, 2.0, -1.0};
    const GradientSums sums = AccumulateGradientSums({0.0f, 0.0f}, 0.0, line, values);
    EXPECT_TRUE(IsSingularFit(sums));
    const FieldVector g = SolveGradient(sums, FitClass{}, 0.0f, 0.0);
    EXPECT_EQ(g.x, 0.0);
    EXPECT_EQ(g.y, 0.0);
    // Sums with no neighbour accumulated count as singular too.
    EXPECT_TRUE(IsSingularFit(GradientSums{}));
}

TEST(FieldFit, ToleranceRulesAtTheirBounds) {
    // The rows agree with a difference measured against |a| + |b|: 0.0019 / 2.0019 is just under
    // 0.001, 0.0021 / 2.0021 just over.
    struct Row {
        const char* name;
        double a, b;
        bool equal;
    } equalRows[] = {
        {"identical", 2.0, 2.0, true},
        {"inside 0.001", 1.0, 1.0019, true},
        {"outside 0.001", 1.0, 1.0021, false},
        {"opposite signs", 1.0, -1.0, false},
    };
    for (const Row& row : equalRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RelativelyEqual(row.a, row.b), row.equal);
    }
    // The same measure fits the 5 percent rows: 0.09 / 2.09 is about 0.043, 0.11 / 2.11 about
    // 0.052. With a jump, b - jump is what gets compared: 3.05 - 2 = 1.05 is close to 1, their
    // mean 1.025 becomes a, and b becomes 3.025.
    struct PairRow {
        const char* name;
        double a, b, jump;
        bool averaged, jumped;
        double a1, b1;  // component 1 after the jump rule
    } pairRows[] = {
        {"within 5 percent", 1.0, 1.09, 0.0, true, true, 1.045, 1.045},
        {"beyond 5 percent", 1.0, 1.11, 0.0, false, false, 1.0, 1.11},
        {"jump fits", 1.0, 3.05, 2.0, false, true, 1.025, 3.025},
        {"jump does not fit", 1.0, 3.5, 2.0, false, false, 1.0, 3.5},
    };
    for (const PairRow& row : pairRows) {
        SCOPED_TRACE(row.name);
        // Both components start from the same pair, so averaging component 0 and applying the jump
        // to component 1 can be checked independently.
        double a[2] = {row.a, row.a};
        double b[2] = {row.b, row.b};
        EXPECT_EQ(AverageIfClose(0, a, b), row.averaged);
        if (row.averaged) {
            EXPECT_DOUBLE_EQ(a[0], (row.a + row.b) / 2);
            EXPECT_DOUBLE_EQ(b[0], a[0]);
        } else {
            // A rejected pair must come back untouched, hence the exact comparison.
            EXPECT_EQ(a[0], row.a);
            EXPECT_EQ(b[0], row.b);
        }
        EXPECT_EQ(ApplyJumpIfClose(1, a, b, row.jump), row.jumped);
        EXPECT_NEAR(a[1], row.a1, 1e-12);
        EXPECT_NEAR(b[1], row.b1, 1e-12);
        if (row.jumped) {
            EXPECT_NEAR(b[1] - a[1], row.jump, 1e-12);
        }
    }
}

TEST(FieldFit, AnglesBetweenEdgeDirections) {
    const double pi = std::numbers::pi;
    EXPECT_NEAR(BoundaryAngle({1, 0}, {-1, 0}), pi, 1e-12);
    EXPECT_NEAR(BoundaryAngle({1, 0}, {0, 1}), pi / 2, 1e-12);
    // The angle runs counter-clockwise from the first direction to the second and may exceed pi;
    // it is not the smaller angle between them.
    EXPECT_NEAR(BoundaryAngle({1, 0}, {0, -1}), 3 * pi / 2, 1e-12);
    // Two opposite interface edges pass the correction test, three never do.
    const std::vector<FloatPoint> two = {{1, 0.1f}, {-1, 0}};
    // The first edge is tilted by atan(0.1), about 0.1 rad, so the smaller of the two angles is
    // about 3.04 rather than pi.
    EXPECT_GT(MinInterfaceAngle(two), kLowCorrectionAngle);
    const std::vector<FloatPoint> three = {{1, 0}, {-0.5f, -0.866f}, {-0.5f, 0.866f}};
    // The angles around a point add up to a full turn, so the smallest of three cannot exceed a
    // third of it.
    EXPECT_LE(MinInterfaceAngle(three), 2 * pi / 3 + 1e-6);
    EXPECT_NEAR(ClockwiseAngle({0, 1}, {1, 0}), pi / 2, 1e-12);
}

TEST(FieldFit, SideTransformSeparatesNormalAndTangentialParts) {
    // The normal is (0.6, 0.8) and the tangent (-0.8, 0.6). The unequal tensor entries turn K v
    // away from v, so weighting the wrong component would show.
    const FieldVector n = Normalized(3.0, 4.0);
    const MaterialTensor k{2.0, 5.0, 0.0};
    const FieldVector v{1.5, -0.5};
    for (bool magnetic : {false, true}) {
        SCOPED_TRACE(magnetic ? "magnetic" : "non-magnetic");
        const SideTransform t = MakeSideTransform(n, k, magnetic);
        // Stops here on failure, since Apply and Back below need a valid transform.
        ASSERT_TRUE(t.valid);
        double c[2];
        t.Apply(v, c);
        const double tx = -n.y, ty = n.x;
        // The tensor weights the normal part in one case and the tangential part in the other,
        // matching what is continuous across a source-free interface. Here c is (-0.2, -1.5) when
        // non-magnetic and (0.5, -3.9) when magnetic.
        if (!magnetic) {
            EXPECT_NEAR(c[0], n.x * k.xx * v.x + n.y * k.yy * v.y, 1e-12);  // (K v) . n
            EXPECT_NEAR(c[1], tx * v.x + ty * v.y, 1e-12);
        } else {
            EXPECT_NEAR(c[0], n.x * v.x + n.y * v.y, 1e-12);
            EXPECT_NEAR(c[1], tx * k.xx * v.x + ty * k.yy * v.y, 1e-12);  // (K v) . t
        }
        const FieldVector back = t.Back(c);
        EXPECT_NEAR(back.x, v.x, 1e-12);
        EXPECT_NEAR(back.y, v.y, 1e-12);
    }
    // A zero tensor sends every vector to a zero normal part, so there is no inverse for Back to
    // use.
    EXPECT_FALSE(MakeSideTransform(n, MaterialTensor{0.0, 0.0, 0.0}, false).valid);
}

}  // namespace
