#include "base/spline_curve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using SplineMisc::splineNode;

struct KnotXY {
    double x, y;
};

SplineCurve CurveThrough(const std::vector<KnotXY>& points) {
    SplineCurve curve;
    for (const KnotXY& p : points) curve.SetPoint(p.x, p.y);
    return curve;
}

// The segment cubic of a node and its derivatives at t = x - node.x.
double At(const splineNode& n, double t) { return n.y + t * (n.b + t * (n.c + t * n.d)); }
double SlopeAt(const splineNode& n, double t) { return n.b + t * (2.0 * n.c + 3.0 * t * n.d); }
double CurvatureAt(const splineNode& n, double t) { return 2.0 * n.c + 6.0 * n.d * t; }

bool Near(double actual, double expected, double scale) {
    return std::fabs(actual - expected) <= 2e-5 * std::max(1.0, scale);
}

// Checks the conditions that define the curve through `points`, with the
// segment weights computed here from the points: it interpolates, value and
// slope are continuous, w_(k-1) y''(x_k-) = w_k y''(x_k+) at inner nodes,
// y'' = 0 at both ends and a straight continuation beyond the last point.
// When the end slope was raised to pass through the origin, the last
// segment is checked as the Hermite cubic of the raised slope instead.
void ExpectWeightedNaturalSpline(const SplineCurve& curve, const std::vector<KnotXY>& points,
                                 bool endRaised) {
    const int n = static_cast<int>(points.size());
    ASSERT_EQ(curve.Count(), n);
    std::vector<double> h(n - 1), s(n - 1), w(n - 1);
    double sum = 0;
    for (int i = 0; i + 1 < n; ++i) {
        h[i] = points[i + 1].x - points[i].x;
        s[i] = (points[i + 1].y - points[i].y) / h[i];
        sum += h[i] * s[i] * s[i];
    }
    const double scale = sum == 0 ? 1 : sum / (points[n - 1].x - points[0].x);
    for (int i = 0; i + 1 < n; ++i) w[i] = 1 / std::pow(scale + s[i] * s[i], 2.5);

    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("node " + std::to_string(i));
        EXPECT_EQ(curve.At(i).x, static_cast<float>(points[i].x));
        EXPECT_EQ(curve.At(i).y, static_cast<float>(points[i].y));
    }
    for (int i = 0; i + 1 < n; ++i) {
        SCOPED_TRACE("segment " + std::to_string(i));
        const splineNode& node = curve.At(i);
        const splineNode& next = curve.At(i + 1);
        EXPECT_TRUE(Near(At(node, h[i]), points[i + 1].y, std::fabs(points[i + 1].y)))
            << At(node, h[i]) << " vs " << points[i + 1].y;
        EXPECT_TRUE(Near(SlopeAt(node, h[i]), next.b, std::fabs(next.b)))
            << SlopeAt(node, h[i]) << " vs " << next.b;
    }
    const int checkedInner = endRaised ? n - 2 : n - 1;
    for (int k = 1; k < checkedInner; ++k) {
        SCOPED_TRACE("inner node " + std::to_string(k));
        const double left = w[k - 1] * CurvatureAt(curve.At(k - 1), h[k - 1]);
        const double right = w[k] * CurvatureAt(curve.At(k), 0);
        EXPECT_NEAR(left, right, 2e-5 * std::max(std::fabs(left), std::fabs(right)) + 1e-300);
    }
    EXPECT_NEAR(curve.At(0).c, 0, 1e-6);
    const splineNode& last = curve.At(n - 1);
    EXPECT_EQ(last.c, 0);
    EXPECT_EQ(last.d, 0);
    if (endRaised) {
        EXPECT_FLOAT_EQ(last.b, points[n - 1].y / points[n - 1].x);
    } else if (n > 2) {
        const double endCurvature = CurvatureAt(curve.At(n - 2), h[n - 2]);
        EXPECT_NEAR(endCurvature, 0, 2e-5 * std::max(1.0, std::fabs(double{curve.At(n - 2).c})));
        EXPECT_GE(last.b, points[n - 1].y / points[n - 1].x);
    }
}

TEST(SplineCurveTest, TwoPointsGiveTheLine) {
    const SplineCurve curve = CurveThrough({{0, 0}, {1, 2}});
    EXPECT_DOUBLE_EQ(curve.Value(0.5), 1);
    EXPECT_DOUBLE_EQ(curve.Value(2), 4);
    EXPECT_DOUBLE_EQ(curve.Value(-1), -2);
    EXPECT_EQ(curve.At(0).b, 2);
    EXPECT_EQ(curve.At(0).c, 0);
    EXPECT_EQ(curve.At(0).d, 0);
}

TEST(SplineCurveTest, DefiningConditions) {
    struct Row {
        const char* name;
        std::vector<KnotXY> points;
        bool endRaised;
    } rows[] = {
        {"three points of x squared", {{0, 0}, {1, 1}, {2, 4}}, false},
        {"squares", {{0, 0}, {1, 1}, {2, 4}, {3, 9}}, false},
        {"cubic samples, uneven steps",
         {{0, 1}, {0.5, 0.625}, {1.5, 2.875}, {2, 7}, {3.5, 40.375}},
         false},
        {"line with negative intercept", {{1, 1}, {2, 3}, {3.5, 6}, {5, 9}}, false},
        {"line with positive intercept", {{0, 1}, {1, 3}, {2, 5}, {3, 7}}, true},
        {"square roots", {{0, 0}, {1, 1}, {4, 2}, {9, 3}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectWeightedNaturalSpline(CurveThrough(row.points), row.points, row.endRaised);
    }
}

TEST(SplineCurveTest, ExactForLinearData) {
    // y = 2x - 1: the end slope 2 already exceeds y/x = 1.8 at the last point.
    const SplineCurve curve = CurveThrough({{1, 1}, {5, 9}, {2, 3}, {3.5, 6}});
    for (double x : {-1.0, 0.0, 1.0, 1.3, 2.0, 2.9, 3.5, 4.2, 5.0, 8.0}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(curve.Value(x), 2 * x - 1, 1e-5);
    }
    for (int i = 0; i < curve.Count(); ++i) EXPECT_NEAR(curve.At(i).b, 2, 1e-6);
}

TEST(SplineCurveTest, EndSlopeRaisedThroughTheOrigin) {
    // y = 2x + 1: beyond x = 3 the curve follows the line through the origin
    // and (3, 7), and the last segment still meets the neighbouring one with
    // the same value and slope.
    const SplineCurve curve = CurveThrough({{0, 1}, {1, 3}, {2, 5}, {3, 7}});
    EXPECT_FLOAT_EQ(curve.At(3).b, 7.0f / 3);
    for (double x : {3.0, 4.0, 6.0, 10.0}) EXPECT_NEAR(curve.Value(x), x * 7 / 3, 1e-5);
    EXPECT_NEAR(curve.At(2).b, 2, 1e-6);
    // The other segments are untouched: still the straight line.
    EXPECT_NEAR(curve.Value(0.5), 2, 1e-6);
    EXPECT_NEAR(curve.Value(1.5), 4, 1e-6);
}

TEST(SplineCurveTest, ThreePointExample) {
    const SplineCurve curve = CurveThrough({{0, 0}, {1, 1}, {2, 4}});
    EXPECT_NEAR(curve.Value(1), 1, 1e-6);
    EXPECT_NEAR(curve.Value(2), 4, 1e-6);
    const double endSlope = curve.At(2).b;
    EXPECT_GE(endSlope, 2);
    EXPECT_NEAR(curve.Value(3) - curve.Value(2.5), 0.5 * endSlope, 1e-5);
    EXPECT_NEAR(curve.Value(5) - curve.Value(2), 3 * endSlope, 1e-5);
}

TEST(SplineCurveTest, SetPointInsertsOrChanges) {
    struct Step {
        const char* name;
        double x, y;
        int index;
        std::vector<float> xs;
    } steps[] = {
        {"first point", 2, 1, 0, {2}},
        {"append", 5, 2, 1, {2, 5}},
        {"between", 3, 7, 1, {2, 3, 5}},
        {"below all becomes first", 0, 0, 0, {0, 2, 3, 5}},
        {"same x changes y", 3, 8, 2, {0, 2, 3, 5}},
        {"after the last", 9, 1, 4, {0, 2, 3, 5, 9}},
        {"x that is not exact in float", 0.1, 1, 1, {0, 0.1f, 2, 3, 5, 9}},
        {"the same x again changes it", 0.1, 2, 1, {0, 0.1f, 2, 3, 5, 9}},
        {"x that rounds to the stored float", 0.100000001, 3, 1, {0, 0.1f, 2, 3, 5, 9}},
    };
    SplineCurve curve;
    EXPECT_FALSE(curve.IsChanged());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        curve.SetChanged(false);
        EXPECT_EQ(curve.SetPoint(step.x, step.y), step.index);
        EXPECT_TRUE(curve.IsChanged());
        ASSERT_EQ(curve.Count(), static_cast<int>(step.xs.size()));
        for (int i = 0; i < curve.Count(); ++i) EXPECT_EQ(curve.At(i).x, step.xs[i]);
        EXPECT_EQ(curve.At(step.index).y, static_cast<float>(step.y));
        EXPECT_NEAR(curve.Value(step.x), static_cast<float>(step.y), 1e-5);
    }
}

TEST(SplineCurveTest, SetPointRefusesValuesThatAreNotFinite) {
    SplineCurve curve = CurveThrough({{0, 0}, {1, 2}});
    curve.SetChanged(false);
    const double inf = std::numeric_limits<double>::infinity();
    for (KnotXY p : {KnotXY{std::nan(""), 1}, KnotXY{1, std::nan("")}, KnotXY{inf, 1},
                     KnotXY{0.5, -inf}, KnotXY{1e300, 1}, KnotXY{0.5, 1e300}}) {
        SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
        EXPECT_EQ(curve.SetPoint(p.x, p.y), -1);
        EXPECT_EQ(curve.Count(), 2);
        EXPECT_FALSE(curve.IsChanged());
    }
    EXPECT_DOUBLE_EQ(curve.Value(0.5), 1);
}

TEST(SplineCurveTest, RemovePoint) {
    const std::vector<KnotXY> all{{0, 0}, {1, 1}, {2, 3}, {4, 4}, {5, 7}};
    struct Row {
        const char* name;
        int index;
        std::vector<KnotXY> rest;
    } rows[] = {
        {"first", 0, {{1, 1}, {2, 3}, {4, 4}, {5, 7}}},
        {"inner", 2, {{0, 0}, {1, 1}, {4, 4}, {5, 7}}},
        {"last", 4, {{0, 0}, {1, 1}, {2, 3}, {4, 4}}},
        {"below the range", -1, all},
        {"past the range", 5, all},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SplineCurve curve = CurveThrough(all);
        curve.SetChanged(false);
        curve.RemovePoint(row.index);
        EXPECT_EQ(curve.IsChanged(), row.rest.size() != all.size());
        // The curve is the one through the remaining points, whatever its
        // history.
        const SplineCurve fresh = CurveThrough(row.rest);
        ASSERT_EQ(curve.Count(), fresh.Count());
        for (int i = 0; i < curve.Count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(curve.At(i).x, fresh.At(i).x);
            EXPECT_EQ(curve.At(i).y, fresh.At(i).y);
            EXPECT_EQ(curve.At(i).b, fresh.At(i).b);
            EXPECT_EQ(curve.At(i).c, fresh.At(i).c);
            EXPECT_EQ(curve.At(i).d, fresh.At(i).d);
        }
    }
}

TEST(SplineCurveTest, OnePointAndEmptyCurves) {
    SplineCurve curve;
    curve.SetEmptyValue(7.5f);
    EXPECT_EQ(curve.Value(3), 7.5);
    EXPECT_EQ(curve.FindSegment(3), SplineCurve::kNoSegment);

    EXPECT_EQ(curve.SetPoint(1, 3), 0);  // one point: a constant
    for (double x : {-10.0, 1.0, 4.0}) EXPECT_DOUBLE_EQ(curve.Value(x), 3);

    curve.SetChanged(false);
    curve.RemovePoint(0);
    EXPECT_TRUE(curve.IsChanged());
    EXPECT_EQ(curve.Count(), 0);
    EXPECT_EQ(curve.Value(1), 7.5);
    EXPECT_THROW(curve.At(0), std::out_of_range);

    curve = CurveThrough({{0, 0}, {1, 2}, {2, 3}});
    curve.SetEmptyValue(7.5f);
    curve.SetChanged(false);
    curve.Clear();
    EXPECT_EQ(curve.Count(), 0);
    EXPECT_EQ(curve.Value(1), 7.5);
    EXPECT_FALSE(curve.IsChanged());
    double low = 0, high = 0;
    curve.GetRange(0, 1, &low, &high);
    EXPECT_EQ(low, 7.5);
    EXPECT_EQ(high, 7.5);
}

TEST(SplineCurveTest, FindSegmentAndNodes) {
    const SplineCurve curve = CurveThrough({{0, 0}, {1, 2}, {3, 3}});
    struct Row {
        const char* name;
        double x;
        int segment;
    } rows[] = {
        {"below first", -0.5, SplineCurve::kBelowFirst},
        {"first x", 0, 0},
        {"inside first", 0.999, 0},
        {"inner x", 1, 1},
        {"last x", 3, 2},
        {"beyond", 100, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(curve.FindSegment(row.x), row.segment);
    }
    // The list is circular: one more link after the last is the first.
    EXPECT_EQ(curve.At(2).x, 3);
    EXPECT_EQ(curve.At(3).x, 0);
    EXPECT_EQ(curve.At(4).x, 1);
    EXPECT_THROW(curve.At(-1), std::out_of_range);
}

TEST(SplineCurveTest, IndexOfComparesToSixDigits) {
    const SplineCurve curve = CurveThrough({{-2, 0}, {0, 1}, {1, 2}, {1000, 3}});
    struct Row {
        const char* name;
        double x;
        int index;
    } rows[] = {
        {"exact", 1, 2},
        {"within 6 digits", 1.0000001, 2},
        {"outside 6 digits", 1.00001, -1},
        {"large value", 1000.0004, 3},
        {"negative", -2.0000001, 0},
        {"opposite sign", 2, -1},
        {"zero", 0, 1},
        {"absent", 0.5, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(curve.IndexOf(row.x), row.index);
    }
}

TEST(SplineCurveTest, GetRangeFindsInteriorExtremes) {
    // A hump whose peak lies inside a segment, and a valley.
    const SplineCurve hump = CurveThrough({{0, 0}, {1, 2}, {2, 2}, {3, 0.5}, {4, 4}});
    // A high first point outside the asked range must not count.
    const SplineCurve dip = CurveThrough({{0, 5}, {1, 0}, {2, 1}, {3, 3}});
    struct Row {
        const char* name;
        const SplineCurve* curve;
        double a, b;
    } rows[] = {
        {"whole hump", &hump, 0, 4},
        {"peak segment only", &hump, 1.2, 1.8},
        {"across the valley", &hump, 1.5, 3.7},
        {"beyond the last point", &hump, 3.5, 6},
        {"below the first point", &hump, -2, 0.5},
        {"node before the range", &dip, 0.8, 1.9},
        {"whole dip", &dip, 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Brute force: the curve sampled finely from a to b.
        double low = row.curve->Value(row.a);
        double high = low;
        const int steps = 200000;
        for (int i = 1; i <= steps; ++i) {
            const double v = row.curve->Value(row.a + (row.b - row.a) * i / steps);
            low = std::min(low, v);
            high = std::max(high, v);
        }
        double minimum = 0, maximum = 0;
        row.curve->GetRange(row.a, row.b, &minimum, &maximum);
        EXPECT_NEAR(minimum, low, 1e-6);
        EXPECT_NEAR(maximum, high, 1e-6);
        EXPECT_LE(minimum, low + 1e-12);
        EXPECT_GE(maximum, high - 1e-12);
    }
    // The peak of the hump lies above both of its nodes.
    double maximum = 0;
    hump.GetRange(0, 4, nullptr, &maximum);
    EXPECT_GT(maximum, 2.01);
}

}  // namespace

namespace {

// The lowest slope of the curve over its points, sampled densely.
double LowestSampledSlope(const SplineCurve& curve) {
    double lowest = std::numeric_limits<double>::infinity();
    for (int k = 0; k + 1 < curve.Count(); ++k) {
        const double h = static_cast<double>(curve.At(k + 1).x) - curve.At(k).x;
        for (int i = 0; i <= 400; ++i) lowest = std::min(lowest, SlopeAt(curve.At(k), h * i / 400));
    }
    return lowest;
}

TEST(SplineCurveTest, RisingPointsGiveARisingCurve) {
    // Soft-iron magnetisation curves stored as H(B) (B in T, H in A/m): the
    // weighted spline alone undershoots below the knee, where the steep
    // saturated end dominates the weights.
    const std::vector<std::vector<KnotXY>> curves = {
        {{0, 0}, {0.5, 100}, {1, 300}, {1.4, 1000}, {1.7, 5000}, {1.95, 20000}},
        {{0, 0},
         {0.2, 40},
         {0.6, 90},
         {1.0, 160},
         {1.3, 400},
         {1.5, 1500},
         {1.7, 9000},
         {1.9, 40000}},
        // A steep middle segment: the weighted spline dips below 0 before it.
        {{0, 0}, {1, 0.5}, {1.25, 6}, {3, 30}},
    };
    for (const auto& points : curves) {
        SCOPED_TRACE(points.size());
        const SplineCurve curve = CurveThrough(points);
        EXPECT_GE(LowestSampledSlope(curve), 0);
        // Still through every point, with a continuous slope.
        for (int k = 0; k + 1 < curve.Count(); ++k) {
            const splineNode& node = curve.At(k);
            const splineNode& next = curve.At(k + 1);
            const double h = static_cast<double>(next.x) - node.x;
            EXPECT_TRUE(Near(At(node, h), next.y, std::fabs(next.y)));
            EXPECT_TRUE(Near(SlopeAt(node, h), next.b, std::fabs(next.b)));
        }
    }
}

TEST(SplineCurveTest, ARisingSplineAndFallingPointsAreLeftAsTheyAre) {
    // Gentle rising data: the weighted spline rises already and keeps its
    // defining conditions; points that fall somewhere are not the limiter's
    // business either.
    const std::vector<KnotXY> gentle = {{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}};
    ExpectWeightedNaturalSpline(CurveThrough(gentle), gentle, false);
    const std::vector<KnotXY> bump = {{0, 0}, {1, 3}, {2, 1}, {3, 4}};
    ExpectWeightedNaturalSpline(CurveThrough(bump), bump, false);
}

}  // namespace
