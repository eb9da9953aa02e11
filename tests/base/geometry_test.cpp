/*
 * Checks the geometry helpers against values worked out by hand, mostly in tables whose rows are
 * run under a trace that names the failing case. Rectangle tests compare exactly, because their
 * results are picked or formed from floats without rounding. Angle, distance and vector tests
 * allow a small tolerance, except where a result has to be exact, such as the cosine of 90 degrees
 * or the unit vector of zero. Several loops add a second check that does not use the expected
 * column, such as containment, the length of a vector or a projection.
 */
#include "base/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// The decimal rounds to the largest finite float, so it can be compared for equality; it is not
// infinity.
constexpr float kBig = 3.4028235e38f;
const FloatRect kEmpty{kBig, kBig, kBig, kBig};

// ---------------------------------------------------------------------------
// FloatRect

TEST(GeometryTest, DefaultFloatRectIsTheEmptyRectangle) {
    const FloatRect r;
    EXPECT_EQ(r, kEmpty);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_TRUE(FloatRect::Empty().IsEmpty());
    // Only all four at the largest float make it empty.
    EXPECT_FALSE((FloatRect{0, kBig, kBig, kBig}.IsEmpty()));
    // A rectangle with all sides at zero is the point at the origin. It has no area but still
    // counts in unions, so it must not be taken for empty.
    EXPECT_FALSE((FloatRect{0, 0, 0, 0}.IsEmpty()));
}

struct RectPairRow {
    const char* name;
    FloatRect a;
    FloatRect b;
    FloatRect unite;
    FloatRect intersect;
};

// Emptiness means the special value, not zero area. For the touching edge, x runs from max(0, 1) =
// 1 to min(1, 2) = 1 and y from 0 to 1, which leaves the line {1, 0, 1, 1}. The two points still
// unite to the box they span, but their intersection would start at x = 5 and end at x = 1, so it
// becomes the empty rectangle.
const RectPairRow kRectPairRows[] = {
    {"overlapping", {0, 0, 2, 2}, {1, 1, 3, 4}, {0, 0, 3, 4}, {1, 1, 2, 2}},
    {"contained", {0, 0, 10, 10}, {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},
    {"disjoint_in_x", {0, 0, 1, 1}, {2, 0, 3, 1}, {0, 0, 3, 1}, kEmpty},
    {"disjoint_in_y", {0, 0, 1, 1}, {0, -3, 1, -2}, {0, -3, 1, 1}, kEmpty},
    {"touching_edge_is_degenerate", {0, 0, 1, 1}, {1, 0, 2, 1}, {0, 0, 2, 1}, {1, 0, 1, 1}},
    {"first_empty", kEmpty, {-1, -2, 3, 4}, {-1, -2, 3, 4}, kEmpty},
    {"second_empty", {-1, -2, 3, 4}, kEmpty, {-1, -2, 3, 4}, kEmpty},
    {"both_empty", kEmpty, kEmpty, kEmpty, kEmpty},
    {"point_rectangles", {1, 1, 1, 1}, {5, -2, 5, -2}, {1, -2, 5, 1}, kEmpty},
    {"negative_coordinates", {-5, -5, -1, -1}, {-3, -4, 0, 2}, {-5, -5, 0, 2}, {-3, -4, -1, -1}},
};

// Both operations are run in both orders, so an implementation that treats an empty first and an
// empty second argument differently fails here.
TEST(GeometryTest, FloatRectUnionAndIntersectTable) {
    for (const RectPairRow& row : kRectPairRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FloatRect::Union(row.a, row.b), row.unite);
        EXPECT_EQ(FloatRect::Union(row.b, row.a), row.unite);
        EXPECT_EQ(FloatRect::Intersect(row.a, row.b), row.intersect);
        EXPECT_EQ(FloatRect::Intersect(row.b, row.a), row.intersect);
        // The union holds both corners of each non-empty input; the
        // intersection lies in both.
        for (const FloatRect& r : {row.a, row.b}) {
            // An empty input has its corners at the largest float, which a union with a normal
            // rectangle does not contain.
            if (r.IsEmpty()) continue;
            EXPECT_TRUE(row.unite.Contains({r.x0, r.y0}));
            EXPECT_TRUE(row.unite.Contains({r.x1, r.y1}));
        }
        if (!row.intersect.IsEmpty()) {
            EXPECT_TRUE(row.a.Contains({row.intersect.x0, row.intersect.y0}));
            EXPECT_TRUE(row.b.Contains({row.intersect.x1, row.intersect.y1}));
        }
    }
}

// The two axes are put in order independently: {1, 5, 3, 2} has only its y values swapped and
// becomes {1, 2, 3, 5}.
TEST(GeometryTest, FloatRectNormalizeSwapsInvertedSides) {
    FloatRect r{3, 4, 1, 2};
    r.Normalize();
    EXPECT_EQ(r, (FloatRect{1, 2, 3, 4}));
    FloatRect onlyY{1, 5, 3, 2};
    onlyY.Normalize();
    EXPECT_EQ(onlyY, (FloatRect{1, 2, 3, 5}));
    FloatRect ordered{1, 2, 3, 4};
    ordered.Normalize();
    EXPECT_EQ(ordered, (FloatRect{1, 2, 3, 4}));
}

struct ContainsRow {
    const char* name;
    FloatPoint p;
    bool inside;
};

// The outside points are the floats directly next to each side, so the test fails if Contains uses
// any tolerance, and the corner rows fail if it uses strict comparisons.
TEST(GeometryTest, FloatRectContainsIncludesTheBoundary) {
    const FloatRect r{-1, 2, 3, 5};
    const ContainsRow rows[] = {
        {"interior", {0, 3}, true},
        {"lower_left_corner", {-1, 2}, true},
        {"upper_right_corner", {3, 5}, true},
        {"just_left", {std::nextafter(-1.0f, -2.0f), 3}, false},
        {"just_right", {std::nextafter(3.0f, 4.0f), 3}, false},
        {"just_below", {0, std::nextafter(2.0f, 1.0f)}, false},
        {"just_above", {0, std::nextafter(5.0f, 6.0f)}, false},
    };
    for (const ContainsRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(r.Contains(row.p), row.inside);
    }
}

TEST(GeometryTest, FloatRectInflatedAndClamp) {
    const FloatRect r{0, 0, 4, 2};
    EXPECT_EQ(r.Inflated(1, 0.5f), (FloatRect{-1, -0.5f, 5, 2.5f}));
    // Floats of this size lie so far apart that adding or subtracting 1 gives the same number
    // again, so the empty value survives being inflated by a small amount.
    EXPECT_TRUE(kEmpty.Inflated(1, 1).IsEmpty());

    const FloatPoint inside = r.Clamp({1, 1});
    EXPECT_EQ(inside.x, 1);
    EXPECT_EQ(inside.y, 1);
    // Each coordinate is limited on its own: x = -3 rises to 0 and y = 7 drops to 2, which gives a
    // corner here.
    const FloatPoint outside = r.Clamp({-3, 7});
    EXPECT_EQ(outside.x, 0);
    EXPECT_EQ(outside.y, 2);
}

// ---------------------------------------------------------------------------
// Angles

struct ExactAngleRow {
    double degrees;
    double cosine;
    double sine;
};

// Equality is exact on purpose. Converting 90 degrees to radians and calling std::cos gives about
// 6e-17 instead of 0. Angles outside one turn must reduce first: 900 is two turns plus 180, hence
// -1 and 0. A negative zero would still pass, since it compares equal to zero.
TEST(GeometryTest, CosDegAndSinDegAreExactAtRightAngles) {
    const ExactAngleRow rows[] = {
        {0, 1, 0},     {90, 0, 1},   {180, -1, 0}, {270, 0, -1}, {360, 1, 0},  {-90, 0, -1},
        {-180, -1, 0}, {-270, 0, 1}, {450, 0, 1},  {-720, 1, 0}, {900, -1, 0}, {-450, 0, -1},
    };
    for (const ExactAngleRow& row : rows) {
        SCOPED_TRACE(row.degrees);
        EXPECT_EQ(CosDeg(row.degrees), row.cosine);
        EXPECT_EQ(SinDeg(row.degrees), row.sine);
    }
}

TEST(GeometryTest, CosDegAndSinDegMatchClosedFormsElsewhere) {
    const double h = std::sqrt(3.0) / 2.0;
    const double q = std::sqrt(0.5);
    // The last row has no simple closed form. Its pair of zeros marks that, which is unambiguous
    // because sine and cosine are never zero together; such a row is compared with the standard
    // library only.
    const ExactAngleRow rows[] = {
        {30, h, 0.5},   {45, q, q},     {60, 0.5, h},    {120, -0.5, h}, {135, -q, q},
        {-30, h, -0.5}, {-135, -q, -q}, {210, -h, -0.5}, {330, h, -0.5}, {44.99, 0, 0},
    };
    for (const ExactAngleRow& row : rows) {
        SCOPED_TRACE(row.degrees);
        const double c = CosDeg(row.degrees);
        const double s = SinDeg(row.degrees);
        const double radians = row.degrees * std::numbers::pi / 180.0;
        EXPECT_NEAR(c, std::cos(radians), 1e-15);
        EXPECT_NEAR(s, std::sin(radians), 1e-15);
        if (row.cosine != 0 || row.sine != 0) {
            EXPECT_NEAR(c, row.cosine, 1e-15);
            EXPECT_NEAR(s, row.sine, 1e-15);
        }
        EXPECT_NEAR(c * c + s * s, 1.0, 1e-15);
    }
}

struct PositiveAngleRow {
    double x, y, expected;
};

// The arguments come as x, y, the reverse of std::atan2. For (0, -1) atan2 would give -π/2, which
// has to be lifted by one turn to 3π/2. Zero belongs to the range and 2π does not.
TEST(GeometryTest, PositiveAngleLiesInZeroToTwoPi) {
    const double pi = std::numbers::pi;
    const PositiveAngleRow rows[] = {
        {1, 0, 0},           {0, 1, pi / 2},      {-1, 0, pi},
        {0, -1, 3 * pi / 2}, {1, -1, 7 * pi / 4}, {-1, -1, 5 * pi / 4},
    };
    for (const PositiveAngleRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << "," << row.y);
        const double a = PositiveAngle(row.x, row.y);
        EXPECT_DOUBLE_EQ(a, row.expected);
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 2 * pi);
    }
    // Just below the positive x axis: close to, but below, 2π.
    const double below = PositiveAngle(1.0, -1e-12);
    EXPECT_LT(below, 2 * pi);
    EXPECT_GT(below, 2 * pi - 1e-11);
}

// The result travels in a FloatPoint: x holds the magnitude and y the angle in degrees. Unlike
// PositiveAngle, this keeps the signed range, so (1, -1) gives -45 and not 315, and zero gives
// angle 0.
TEST(GeometryTest, ComplexToPolarDeg) {
    struct Row {
        FloatPoint z;
        float magnitude;
        float degrees;
    };
    const Row rows[] = {
        {{0, 0}, 0, 0},
        {{0, 2}, 2, 90},
        {{-1, 0}, 1, 180},
        {{1, -1}, std::sqrt(2.0f), -45},
        {{3, 4}, 5, 53.130102354155978f},  // atan(4/3)
        {{0, -3}, 3, -90},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.z.x << "," << row.z.y);
        const FloatPoint polar = ComplexToPolarDeg(row.z);
        EXPECT_FLOAT_EQ(polar.x, row.magnitude);
        EXPECT_FLOAT_EQ(polar.y, row.degrees);
    }
}

// ---------------------------------------------------------------------------
// Distances, rectangles, grid

TEST(GeometryTest, PointDistance) {
    EXPECT_DOUBLE_EQ(PointDistance({0, 0}, {3, 4}), 5.0);
    EXPECT_DOUBLE_EQ(PointDistance({-1, 1}, {2, 5}), 5.0);
    EXPECT_DOUBLE_EQ(PointDistance({7, 7}, {7, 7}), 0.0);
    // The difference is rounded to float: 1e8 + 1 is not a float.
    EXPECT_DOUBLE_EQ(PointDistance({0, 0}, {1e8f, 0}), 1e8);
}

// The inverted pairs are x = 10, -5 and y = 20, 3. Top ends up as the smaller y, as in a
// coordinate system where y grows downwards.
TEST(GeometryTest, NormalizeRectOrdersTheSides) {
    const IntRect r = NormalizeRect(IntRect{10, 20, -5, 3});
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.bottom, 20);
}

// The distance is measured from the origin: for the first rectangle the corner (-3, -4) is
// farthest, at 5. The last one has its y sides inverted, which must not matter.
TEST(GeometryTest, FarthestCornerDistance) {
    EXPECT_DOUBLE_EQ(FarthestCornerDistance(FloatRect{-3, -4, 1, 1}), 5.0);
    EXPECT_DOUBLE_EQ(FarthestCornerDistance(FloatRect{0, 0, 6, 8}), 10.0);
    EXPECT_DOUBLE_EQ(FarthestCornerDistance(FloatRect{-6, 8, 6, -8}), 10.0);
}

struct SnapRow {
    const char* name;
    SnapGrid grid;
    FloatPoint p;
    FloatPoint expected;
};

// Ties go towards positive infinity, so -0.5 snaps to 0, where std::round would give -1. The steps
// count from the grid's origin: with origin 0.5, x = 1.2 is 0.7 steps along, rounds to one step
// and lands on 1.5.
const SnapRow kSnapRows[] = {
    {"unit_grid", {0, 0, 1, 1}, {1.2f, -0.7f}, {1, -1}},
    {"shifted_origin", {0.5, 0.25, 1, 1}, {1.2f, 0.4f}, {1.5f, 0.25f}},
    {"half_rounds_up", {0, 0, 1, 1}, {0.5f, -0.5f}, {1, 0}},
    {"different_steps", {0, 0, 0.5, 2}, {0.7f, 2.9f}, {0.5f, 2}},
    {"large_origin", {1000000, 0, 0.25, 0.25}, {1000000.125f, 0.3f}, {1000000.25f, 0.25f}},
};

TEST(GeometryTest, SnapToGridTable) {
    for (const SnapRow& row : kSnapRows) {
        SCOPED_TRACE(row.name);
        const FloatPoint snapped = SnapToGrid(row.grid, row.p);
        EXPECT_FLOAT_EQ(snapped.x, row.expected.x);
        EXPECT_FLOAT_EQ(snapped.y, row.expected.y);
        // Never farther than half a step from the point.
        EXPECT_LE(std::fabs(snapped.x - row.p.x), row.grid.stepX / 2 + 1e-6);
        // The tie rows lie exactly at half a step, so the small slack is there for float rounding.
        EXPECT_LE(std::fabs(snapped.y - row.p.y), row.grid.stepY / 2 + 1e-6);
    }
}

// ---------------------------------------------------------------------------
// Vectors

TEST(GeometryTest, UnitVector) {
    const FloatPoint u = UnitVector({3, 4});
    EXPECT_FLOAT_EQ(u.x, 0.6f);
    EXPECT_FLOAT_EQ(u.y, 0.8f);
    // The square of 1e-30 is 1e-60, below the float range. A length taken from float squares would
    // be zero, and the vector would wrongly be handled like the zero vector below.
    const FloatPoint small = UnitVector({0, -1e-30f});
    EXPECT_FLOAT_EQ(small.x, 0.0f);
    EXPECT_FLOAT_EQ(small.y, -1.0f);
    const FloatPoint zero = UnitVector({0, 0});
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
}

// Only the direction's angle counts, not its length: (2, 2) and (0, 5) turn by exactly 45 and 90
// degrees. Where zero is expected the test uses an absolute tolerance, because EXPECT_FLOAT_EQ
// scales with the value and would accept almost no rounding error there.
TEST(GeometryTest, RotatePointByDirection) {
    const float r2 = std::sqrt(2.0f);
    // Sense +1: the point in axes turned by 45 degrees.
    FloatPoint p = RotatePointByDirection({1, 1}, {1, 1}, 1);
    EXPECT_FLOAT_EQ(p.x, r2);
    EXPECT_NEAR(p.y, 0.0f, 1e-7);
    // Sense -1: the point turned by 45 degrees.
    p = RotatePointByDirection({1, 0}, {2, 2}, -1);
    EXPECT_FLOAT_EQ(p.x, r2 / 2);
    EXPECT_FLOAT_EQ(p.y, r2 / 2);
    // Turned by 90 degrees.
    p = RotatePointByDirection({1, 0}, {0, 5}, -1);
    EXPECT_NEAR(p.x, 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(p.y, 1.0f);
    // Zero direction: unchanged.
    p = RotatePointByDirection({3, -2}, {0, 0}, 1);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, -2.0f);

    // Round trip and length for an arbitrary direction.
    const FloatPoint q{2.5f, -1.25f};
    const FloatPoint dir{-0.3f, 0.7f};
    const FloatPoint there = RotatePointByDirection(q, dir, 1);
    // The same direction with the opposite sense has to undo the first rotation.
    const FloatPoint back = RotatePointByDirection(there, dir, -1);
    EXPECT_NEAR(back.x, q.x, 1e-6);
    EXPECT_NEAR(back.y, q.y, 1e-6);
    EXPECT_NEAR(std::hypot(there.x, there.y), std::hypot(q.x, q.y), 1e-6);
    // Independent check: the coordinates are the projections on the turned
    // axes u = dir/|dir| and its left normal.
    const double len = std::hypot(dir.x, dir.y);
    const double ux = dir.x / len, uy = dir.y / len;
    // The left normal of u is (-uy, ux), which gives the minus sign in the second projection. With
    // these inputs the result is about (-2.134, -1.805).
    EXPECT_NEAR(there.x, q.x * ux + q.y * uy, 1e-6);
    EXPECT_NEAR(there.y, -q.x * uy + q.y * ux, 1e-6);
}

}  // namespace
