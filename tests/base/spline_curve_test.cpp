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
// When the end slope was raised (to pass through the origin, or to level for
// falling points), the last segment is checked as the Hermite cubic of the
// raised slope instead.
enum class End { kNatural, kThroughOrigin, kLevel };

void ExpectWeightedNaturalSpline(const SplineCurve& curve, const std::vector<KnotXY>& points,
                                 End end) {
    const bool endRaised = end != End::kNatural;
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
    if (end == End::kLevel) {
        EXPECT_EQ(last.b, 0);
    } else if (end == End::kThroughOrigin) {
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
        End end;
    } rows[] = {
        {"three points of x squared", {{0, 0}, {1, 1}, {2, 4}}, End::kNatural},
        {"squares", {{0, 0}, {1, 1}, {2, 4}, {3, 9}}, End::kNatural},
        {"rising cubic samples, uneven steps",
         {{0, 1}, {0.5, 1.625}, {1.5, 5.875}, {2, 11}, {3.5, 47.375}},
         End::kNatural},
        {"line with negative intercept", {{1, 1}, {2, 3}, {3.5, 6}, {5, 9}}, End::kNatural},
        {"line with positive intercept", {{0, 1}, {1, 3}, {2, 5}, {3, 7}}, End::kThroughOrigin},
        {"square roots", {{0, 0}, {1, 1}, {4, 2}, {9, 3}}, End::kThroughOrigin},
        // Falling points: the spline falls already; only its end is levelled.
        {"falling squares", {{0, 16}, {1, 9}, {2, 4}, {3, 1}, {4, 0.5}}, End::kLevel},
        {"copper k(T)", {{200, 413}, {300, 401}, {400, 393}, {600, 379}, {800, 366}}, End::kLevel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectWeightedNaturalSpline(CurveThrough(row.points), row.points, row.end);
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
}

// A curve that keeps nodes as a file stored them (coefficients and all),
// as the data document's curves do.
class StoredCurve : public SplineCurve {
  public:
    explicit StoredCurve(std::vector<splineNode> nodes) { m_nodes = std::move(nodes); }
};

TEST(SplineCurveTest, GetRangeFindsTheExtremesOfStoredCubics) {
    // 3t - t² on [0, 2] peaks at 2.25 (t = 1.5), above both of its nodes;
    // then 2 - t + t² / 2 dips to 1.5 (t = 1) inside [2, 4].
    const StoredCurve stored({{0, 0, 3, -1, 0}, {2, 2, -1, 0.5f, 0}, {4, 2, 1, 0, 0}});
    struct Row {
        const char* name;
        double a, b, minimum, maximum;
    } rows[] = {
        {"whole curve", 0, 4, 0, 2.25},
        {"peak only", 1, 1.8, 2, 2.25},
        {"peak and dip", 1.2, 3.5, 1.5, 2.25},
        {"the range ends before the peak", 0.5, 1.4, 1.25, 2.24},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double minimum = 0, maximum = 0;
        stored.GetRange(row.a, row.b, &minimum, &maximum);
        EXPECT_NEAR(minimum, row.minimum, 1e-6);
        EXPECT_NEAR(maximum, row.maximum, 1e-6);
    }
}

}  // namespace

namespace {

// Which way the data go from point i to point i + 1: 1 up, -1 down, 0 level.
int DataDirection(const std::vector<KnotXY>& points, int i) {
    const double rise = points[i + 1].y - points[i].y;
    return rise > 0 ? 1 : (rise < 0 ? -1 : 0);
}

// Checks the curve against the data it was made from: it passes through
// every point, and between every pair of neighbouring points it goes the way
// the two points go (sampled densely: no sample steps back, a level pair
// gives a constant). Tolerances cover the rounding of the float
// coefficients only, a millionth of the values.
void ExpectThroughAndGoingTheWayOfTheData(const SplineCurve& curve,
                                          const std::vector<KnotXY>& points) {
    const int n = static_cast<int>(points.size());
    ASSERT_EQ(curve.Count(), n);
    double size = 0;
    for (const KnotXY& p : points) size = std::max(size, std::fabs(p.y));
    const double tolerance = 1e-6 * std::max(1.0, size);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("point " + std::to_string(i));
        EXPECT_NEAR(curve.Value(points[i].x), points[i].y, tolerance);
    }
    constexpr int kSamples = 2000;
    for (int i = 0; i + 1 < n; ++i) {
        SCOPED_TRACE("between points " + std::to_string(i) + " and " + std::to_string(i + 1));
        const int direction = DataDirection(points, i);
        const double x0 = points[i].x;
        const double x1 = points[i + 1].x;
        double previous = curve.Value(x0);
        double against = 0;  // the largest step against the data
        double away = 0;     // the farthest the level pair strays
        for (int k = 1; k <= kSamples; ++k) {
            const double value = curve.Value(x0 + (x1 - x0) * k / kSamples);
            if (direction != 0) against = std::max(against, direction * (previous - value));
            away = std::max(away, std::fabs(value - points[i].y));
            previous = value;
        }
        if (direction == 0)
            EXPECT_LE(away, tolerance);
        else
            EXPECT_LE(against, tolerance);
    }
}

TEST(SplineCurveTest, MonotoneDataGiveACurveGoingTheSameWay) {
    struct Row {
        const char* name;
        std::vector<KnotXY> points;
    } rows[] = {
        // Thermal conductivity of copper, W/(m K) over K.
        {"copper k(T) falling", {{200, 413}, {300, 401}, {400, 393}, {600, 379}, {800, 366}}},
        {"copper k(T) falling, 300 to 900 K",
         {{300, 401}, {400, 393}, {500, 386}, {600, 379}, {700, 372}, {800, 366}, {900, 359}}},
        // Soft iron, H in A/m over B in T, as the magnetostatic page keeps it.
        {"B-H curve rising",
         {{0, 0}, {0.5, 100}, {1, 300}, {1.4, 1000}, {1.7, 5000}, {1.95, 20000}}},
        {"B-H curve rising, eight points",
         {{0, 0},
          {0.2, 40},
          {0.6, 90},
          {1.0, 160},
          {1.3, 400},
          {1.5, 1500},
          {1.7, 9000},
          {1.9, 40000}}},
        // A conductivity that collapses over a few kelvin at a transition.
        {"falling with a steep step",
         {{300, 50}, {400, 48}, {450, 47}, {460, 12}, {500, 11}, {700, 10}}},
        {"rising with a steep step", {{0, 0}, {1, 0.5}, {1.25, 6}, {3, 30}}},
        {"falling through 0", {{0, 3}, {1, 1}, {2, -0.5}, {3, -4}, {5, -4.5}}},
        {"rising slowly from a high value", {{300, 100}, {400, 101}, {500, 102}}},
        {"rising with a level stretch", {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 5}}},
        {"falling with a level stretch", {{0, 9}, {1, 5}, {2, 5}, {3, 4}}},
        {"two points rising", {{0, 0}, {1, 2}}},
        {"two points falling", {{300, 401}, {800, 366}}},
        {"three points rising", {{0, 0}, {1, 1}, {2, 4}}},
        {"three points falling", {{300, 401}, {500, 386}, {800, 366}}},
        {"three points falling steeply at the end", {{300, 401}, {700, 390}, {800, 200}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectThroughAndGoingTheWayOfTheData(CurveThrough(row.points), row.points);
        // The points in another order make the same curve.
        std::vector<KnotXY> reversed(row.points.rbegin(), row.points.rend());
        ExpectThroughAndGoingTheWayOfTheData(CurveThrough(reversed), row.points);
    }
}

TEST(SplineCurveTest, ContinuationsGoTheWayOfTheData) {
    // Beyond the last point a falling curve of positive values continues
    // level: it never turns up and never runs down to 0. A rising one keeps
    // rising, at least along the line through the origin where the last
    // segment allows it. Below the first point the line of the first slope
    // goes the data's way too.
    struct Row {
        const char* name;
        std::vector<KnotXY> points;
        double endSlope;  // the slope beyond the last point
    } rows[] = {
        {"copper k(T)", {{200, 413}, {300, 401}, {400, 393}, {600, 379}, {800, 366}}, 0},
        {"falling with a steep step",
         {{300, 50}, {400, 48}, {450, 47}, {460, 12}, {500, 11}, {700, 10}},
         0},
        {"three points falling steeply at the end", {{300, 401}, {700, 390}, {800, 200}}, 0},
        // Negative values: the line through the origin falls, and is kept.
        {"falling negative values", {{1, -1}, {2, -3}, {3, -6}}, -2},
        {"B-H curve", {{0, 0}, {0.5, 100}, {1, 300}, {1.4, 1000}, {1.7, 5000}, {1.95, 20000}}, -1},
        // y/x = 0.204 would make the last segment dip; three chord slopes
        // (0.03) is the steepest that keeps it rising.
        {"rising slowly from a high value", {{300, 100}, {400, 101}, {500, 102}}, 0.03},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SplineCurve curve = CurveThrough(row.points);
        const KnotXY& first = row.points.front();
        const KnotXY& last = row.points.back();
        const int direction = last.y > first.y ? 1 : -1;
        const double endSlope = curve.At(curve.Count() - 1).b;
        if (row.endSlope >= 0 || direction < 0)
            EXPECT_NEAR(endSlope, row.endSlope, 1e-6 * std::fabs(last.y / last.x) + 1e-7);
        else  // at least y/x, the line through the origin
            EXPECT_GE(endSlope, static_cast<float>(last.y / last.x));
        const double extent = last.x - first.x;
        for (double beyond : {0.1, 1.0, 10.0, 1000.0}) {
            SCOPED_TRACE(beyond);
            const double value = curve.Value(last.x + beyond * extent);
            EXPECT_GE(direction * (value - last.y), -1e-9 * std::fabs(last.y));
            if (direction < 0 && last.y > 0) {
                EXPECT_GE(value, 0);
                EXPECT_LE(value, last.y);
            }
            const double below = curve.Value(first.x - beyond * extent);
            EXPECT_LE(direction * (below - first.y), 1e-9 * std::fabs(first.y));
        }
    }
}

TEST(SplineCurveTest, TheOldDipOfTheCopperCurveIsGone) {
    // Copper's k(T) falls from 413 to 366 W/(m K). Its curve once dipped to
    // about 355 near 750 K and climbed to 410 at 900 K.
    const SplineCurve curve =
        CurveThrough({{200, 413}, {300, 401}, {400, 393}, {600, 379}, {800, 366}});
    for (double t = 600; t <= 800; t += 10) {
        SCOPED_TRACE(t);
        EXPECT_GE(curve.Value(t), 366 - 1e-3);
        EXPECT_LE(curve.Value(t), 379 + 1e-3);
    }
    EXPECT_NEAR(curve.Value(900), 366, 1e-3);
}

TEST(SplineCurveTest, SplinesThatGoTheirWayAreLeftAsTheyAre) {
    // Gentle rising data: the weighted spline rises already and keeps its
    // defining conditions.
    const std::vector<KnotXY> gentle = {{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}};
    ExpectWeightedNaturalSpline(CurveThrough(gentle), gentle, End::kNatural);
}

TEST(SplineCurveTest, DataThatTurnGiveACurveThatTurnsAtThePoints) {
    // Rising, then falling, then rising: each stretch between two points
    // goes the way of its points, so the curve's tops and bottoms lie at
    // the data's; the slope there is 0 where the spline would have gone past.
    const std::vector<std::vector<KnotXY>> sets = {
        {{0, 0}, {1, 3}, {2, 1}, {3, 4}},
        {{0, 1}, {0.5, 0.625}, {1.5, 2.875}, {2, 7}, {3.5, 40.375}},
        {{0, 0}, {1, 2}, {2, 2}, {3, 0.5}, {4, 4}},
        // A peak of the conductivity of a pure metal at low temperature.
        {{2, 800}, {5, 2000}, {10, 5000}, {20, 3000}, {50, 600}, {100, 480}},
    };
    for (const auto& points : sets) {
        SCOPED_TRACE(points.size());
        const SplineCurve curve = CurveThrough(points);
        ExpectThroughAndGoingTheWayOfTheData(curve, points);
        double low = 0, high = 0;
        curve.GetRange(points.front().x, points.back().x, &low, &high);
        double dataLow = points[0].y, dataHigh = points[0].y;
        for (const KnotXY& p : points) {
            dataLow = std::min(dataLow, p.y);
            dataHigh = std::max(dataHigh, p.y);
        }
        EXPECT_NEAR(low, dataLow, 1e-6 * std::fabs(dataHigh));
        EXPECT_NEAR(high, dataHigh, 1e-6 * std::fabs(dataHigh));
    }
}

}  // namespace
