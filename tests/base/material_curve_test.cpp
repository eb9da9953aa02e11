/*
 * Checks a curve stored as points that each carry the coefficients of a cubic, y + b·t + c·t² +
 * d·t³ with t measured from the point's x. Test curves are built from polynomials or straight
 * pieces whose values, slopes, inverses and integrals are known independently, so the expected
 * numbers do not come from the class. The second half covers the byte layout: a curve is read from
 * a seekable stream, a pipe-like stream or an item in memory, written back and compared byte for
 * byte. Damaged input is made by cutting or patching one hand-written byte sequence, and the type
 * of exception tells short streams from invalid curves.
 */
#include "base/material_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/exceptions.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// y = 2x: the straight two-point curve.
MaterialCurve TwoPointCurve() { return MaterialCurve({{0, 0, 2, 0, 0}, {1, 2, 2, 0, 0}}); }

// p(x) = 1 + 2x - x² + x³/2, strictly increasing (p' = 1.5x² - 2x + 2 > 0),
// stored as its Taylor coefficients at 0, 1, 2 and 4. Every coefficient is
// exact in single precision, so the curve is p from 0 on.
double P(double x) { return 1 + 2 * x - x * x + 0.5 * x * x * x; }
double PSlope(double x) { return 2 - 2 * x + 1.5 * x * x; }
// The antiderivative that is zero at x = 0, so it directly gives the integral from zero and a
// difference of two calls gives any other range.
double PIntegral(double x) { return x + x * x - x * x * x / 3 + x * x * x * x / 8; }
// The Taylor coefficients at x are p, p', p''/2 = -1 + 1.5x and p'''/6 = 0.5. For x = 2 that makes
// the point {2, 5, 4, 2, 0.5}.
CurvePoint PPoint(float x) {
    return {x, static_cast<float>(P(x)), static_cast<float>(PSlope(x)),
            static_cast<float>(-1 + 1.5 * x), 0.5f};
}
// All points expand the same polynomial, so from 0 on the value does not depend on which segment
// is used. The choice of segment is checked separately through FindSegment.
MaterialCurve CubicCurve() { return MaterialCurve({PPoint(0), PPoint(1), PPoint(2), PPoint(4)}); }

// A piecewise linear curve (c = d = 0) through these points; the last point
// continues with slope 4.
struct XY {
    double x, y;
};
// The pieces have slopes 2, 0.5 and 4. They differ from one to the next so that a sum using the
// wrong piece gives a wrong integral.
const XY kPolyline[] = {{0, 0}, {1, 2}, {3, 3}, {4, 7}};
constexpr double kPolylineEndSlope = 4;

MaterialCurve PolylineCurve() {
    std::vector<CurvePoint> points;
    // A point stores the slope of the piece to its right. The last point has no right neighbour
    // and takes the end slope instead.
    for (std::size_t i = 0; i < std::size(kPolyline); ++i) {
        const double slope =
            i + 1 < std::size(kPolyline)
                ? (kPolyline[i + 1].y - kPolyline[i].y) / (kPolyline[i + 1].x - kPolyline[i].x)
                : kPolylineEndSlope;
        points.push_back({static_cast<float>(kPolyline[i].x), static_cast<float>(kPolyline[i].y),
                          static_cast<float>(slope), 0, 0});
    }
    return MaterialCurve(points);
}

// The polyline by interpolation, and its integral as a sum of trapezoids
// between consecutive breakpoints (the ends and every point in between).
double PolylineAt(double x) {
    const std::size_t n = std::size(kPolyline);
    if (x <= kPolyline[0].x) {
        const double slope = (kPolyline[1].y - kPolyline[0].y) / (kPolyline[1].x - kPolyline[0].x);
        return kPolyline[0].y + (x - kPolyline[0].x) * slope;
    }
    // An x that falls on a breakpoint is handled by the piece to its left; since the pieces meet
    // there, the right one would give the same value.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (x <= kPolyline[i + 1].x) {
            const double f = (x - kPolyline[i].x) / (kPolyline[i + 1].x - kPolyline[i].x);
            return kPolyline[i].y + f * (kPolyline[i + 1].y - kPolyline[i].y);
        }
    }
    return kPolyline[n - 1].y + (x - kPolyline[n - 1].x) * kPolylineEndSlope;
}
// Needs lo <= hi. The sum is exact up to rounding because the function is straight between cuts.
// From 0.5 to 3.5 the cuts are 0.5, 1, 3, 3.5 with values 1, 2, 3, 5, and the areas 0.75 + 5 + 2
// make 7.75.
double TrapezoidSum(double lo, double hi) {
    std::vector<double> cuts{lo};
    for (const XY& p : kPolyline)
        if (p.x > lo && p.x < hi) cuts.push_back(p.x);
    cuts.push_back(hi);
    double sum = 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        sum += (PolylineAt(cuts[i]) + PolylineAt(cuts[i + 1])) / 2 * (cuts[i + 1] - cuts[i]);
    return sum;
}

// The stored form of TwoPointCurve, written out by hand: count 2, header
// tail A0..AF, then the points (0, 0, 2, 0, 0) and (1, 2, 2, 0, 0) as
// little-endian floats.
Bytes TwoPointBytes() {
    // The total is 2 + 16 + 2 · 20 = 58 bytes: the first point starts at offset 18 and the second
    // at 38. Tests below cut and patch at these offsets, so a change here must be carried over to
    // them.
    Bytes bytes{0x02, 0x00};
    // Sixteen different, non-zero bytes, so a header tail that is lost, shifted or cleared on the
    // way through shows up in the comparison.
    for (std::uint8_t b = 0xA0; b <= 0xAF; ++b) bytes.push_back(b);
    static const std::uint8_t zero[4] = {0x00, 0x00, 0x00, 0x00};
    static const std::uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};
    static const std::uint8_t two[4] = {0x00, 0x00, 0x00, 0x40};
    for (const std::uint8_t* f : {zero, zero, two, zero, zero, one, two, two, zero, zero})
        bytes.insert(bytes.end(), f, f + 4);
    return bytes;
}

// Built from a pair of iterators, so zero bytes in the data do not end the string.
std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A stream that cannot seek, like a pipe: the reader cannot ask how much is
// left and must read point by point.
class PipeBuffer : public std::streambuf {
  public:
    // The buffer keeps its own copy, since the get area points into it for the whole life of the
    // object. Nothing overrides the seek functions, and the base class versions report failure;
    // once the copy is used up, the base class reports end of file.
    explicit PipeBuffer(const Bytes& bytes) : m_data(bytes.begin(), bytes.end()) {
        setg(m_data.data(), m_data.data(), m_data.data() + m_data.size());
    }

  private:
    std::vector<char> m_data;
};

// Exact comparison is right here, because the stored values 0, 1 and 2 pass through the four-byte
// form unchanged.
void ExpectPoint(const CurvePoint& actual, const CurvePoint& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.b, expected.b);
    EXPECT_EQ(actual.c, expected.c);
    EXPECT_EQ(actual.d, expected.d);
}

TEST(MaterialCurveTest, ValueOfTwoPointCurve) {
    const MaterialCurve curve = TwoPointCurve();
    EXPECT_DOUBLE_EQ(curve.Value(-1), -2);  // straight continuation below
    EXPECT_DOUBLE_EQ(curve.Value(3), 6);    // last cubic continued
    EXPECT_DOUBLE_EQ(curve.Value(0.25), 0.5);
    // At length zero y/x would be 0/0, so the ratio has to be the slope at the first point, which
    // is its limit for a curve through the origin.
    EXPECT_DOUBLE_EQ(curve.RatioOfVector(0, 0), 2);
    EXPECT_DOUBLE_EQ(curve.RatioOfComplex({0, 0}), 2);
    EXPECT_DOUBLE_EQ(curve.RatioOfVector(3, 4), 2);
}

// A segment includes its left end and excludes its right one, so x = 1 belongs to segment 1.
// Anything below the first point counts as segment 0, and from the last x on the answer is the
// last point's index, 3, whose cubic runs on without an end.
TEST(MaterialCurveTest, FindSegment) {
    const MaterialCurve curve = CubicCurve();  // x = 0, 1, 2, 4
    struct Row {
        const char* name;
        double x;
        int segment;
    } rows[] = {
        {"below first", -5, 0},     {"first x", 0, 0},
        {"inside first", 0.5, 0},   {"inner x", 1, 1},
        {"just below 2", 1.999, 1}, {"inner x 2", 2, 2},
        {"inside last", 3, 2},      {"just below last", 3.9999, 2},
        {"last x", 4, 3},           {"beyond last", 10, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(curve.FindSegment(row.x), row.segment);
    }
}

// The row below the first point separates the straight line from the cubic: the line gives 1 - 2 =
// -1 at x = -1, while p itself would give -2.5. Beyond the last point the cubic does continue, so
// p(5) = 48.5 is expected.
TEST(MaterialCurveTest, ValueAndSlopeFollowTheCubics) {
    const MaterialCurve curve = CubicCurve();
    struct Row {
        const char* name;
        double x, value, slope;
    } rows[] = {
        {"below first: line of point 0", -1, 1 - 2, 2},
        {"first point", 0, 1, 2},
        {"first segment", 0.5, P(0.5), PSlope(0.5)},
        {"inner point", 1, P(1), PSlope(1)},
        {"second segment", 1.75, P(1.75), PSlope(1.75)},
        {"last segment", 3.3, P(3.3), PSlope(3.3)},
        {"last point", 4, P(4), PSlope(4)},
        {"beyond last: last cubic continues", 5, P(5), PSlope(5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(curve.Value(row.x), row.value, 1e-9);
        double value = 0, slope = 0;
        curve.ValueAndSlope(row.x, value, slope);
        EXPECT_NEAR(value, row.value, 1e-9);
        EXPECT_NEAR(slope, row.slope, 1e-9);
    }
}

TEST(MaterialCurveTest, ValueAndNonPositiveSlope) {
    // Falls with slope -1 up to x = 1, then rises with slope 3.
    const MaterialCurve curve({{0, 0, -1, 0, 0}, {1, -1, 3, 0, 0}});
    double value = 0, slope = 0;
    curve.ValueAndNonPositiveSlope(0.5, value, slope);
    EXPECT_DOUBLE_EQ(value, -0.5);
    EXPECT_DOUBLE_EQ(slope, -1);
    // The value is the ordinary one, -1 + 3 · 1 = 2, but the slope of 3 is replaced by 0. Only
    // positive slopes are changed; the -1 above passes through.
    curve.ValueAndNonPositiveSlope(2, value, slope);
    EXPECT_DOUBLE_EQ(value, 2);
    EXPECT_DOUBLE_EQ(slope, 0);
}

TEST(MaterialCurveTest, Ratios) {
    const MaterialCurve curve = CubicCurve();
    EXPECT_NEAR(curve.RatioOfVector(3, 4), P(5) / 5, 1e-9);
    EXPECT_NEAR(curve.RatioOfComplex({3, 4}), P(5) / 5, 1e-9);
    EXPECT_NEAR(curve.RatioOfVector(0, -2), P(2) / 2, 1e-9);
    // This curve starts at y = 1, so dividing by a vanishing length would grow without limit. The
    // first slope, 2, is returned all the same.
    EXPECT_DOUBLE_EQ(curve.RatioOfVector(0, 0), 2);
    // Lengths beyond the float range of the squares do not overflow.
    EXPECT_NEAR(TwoPointCurve().RatioOfComplex({3e30f, 4e30f}), 2, 1e-9);
}

TEST(MaterialCurveTest, ValueAndSlopeOfSquare) {
    // y = 1 + 4x, so ratio = 1/r + 4 and d(ratio)/ds = -1 / (2 r³).
    const MaterialCurve line({{0, 1, 4, 0, 0}, {10, 41, 4, 0, 0}});
    // p restricted to x >= 1: below the first point the straight line of the
    // first point, as Value gives it (and the curve editor draws it).
    const MaterialCurve fromOne({PPoint(1), PPoint(2)});
    // Saturating: beyond x = 1 the slope is 0.1.
    const MaterialCurve saturating({{0, 0, 10, 0, 0}, {1, 10, 0.1f, 0, 0}});
    // With r = √s the derivative is (slope - ratio) / (2s), but not below -ratio / (5s). For s =
    // 1/16 on the line, r = 0.25 and the ratio is 2 / 0.25 = 8; the plain derivative would be -32,
    // so the limit -25.6 applies. At s = 1 the plain -0.5 is above the limit of -1 and stays. At s
    // = 0 no division is possible, and the derivative is 0.
    struct Row {
        const char* name;
        const MaterialCurve* curve;
        double s, ratio, derivative;
    } rows[] = {
        {"zero gives the first slope", &line, 0, 4, 0},
        {"negative derivative kept", &line, 1, 5, -0.5},
        {"negative derivative limited", &line, 1.0 / 16, 8, -8 / (5.0 / 16)},
        {"positive derivative", &fromOne, 4, P(2) / 2, (PSlope(2) - P(2) / 2) / 8},
        {"below first uses the first point's line, limited", &fromOne, 0.25,
         (P(1) - 0.5 * PSlope(1)) / 0.5, -((P(1) - 0.5 * PSlope(1)) / 0.5) / (5 * 0.25)},
        {"saturated, limited", &saturating, 4, 5.05, -5.05 / 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Values that no row expects, so an output left unwritten fails, even in the row whose
        // derivative is 0.
        double ratio = -99, derivative = -99;
        row.curve->ValueAndSlopeOfSquare(row.s, ratio, derivative);
        EXPECT_NEAR(ratio, row.ratio, 1e-6);
        EXPECT_NEAR(derivative, row.derivative, 1e-6);
        // The limit keeps the Newton steps stable.
        EXPECT_GE(ratio + 5 * row.s * derivative, -1e-9);
    }
}

TEST(MaterialCurveTest, InverseInSegment) {
    const CurvePoint cubic = PPoint(1);  // p on [1, 2]
    const CurvePoint cubicEnd = PPoint(2);
    // Its top is 2.25 at t = 1.5, so the value 3 has no real root. With the segment ending at 2,
    // the second root of 1 lies outside and the first is the answer.
    const CurvePoint hump{0, 0, 3, -1, 0};  // 3t - t²: roots of 1 at 0.382, 2.618
    const CurvePoint line{1, 1, 2, 0, 0};   // 1 + 2t
    const CurvePoint flat{0, 1, 0, 0, 0};
    // The end points carry only an x, because the expected results depend on where a segment ends
    // and not on the value there.
    const CurvePoint end2{2, 0, 0, 0, 0};
    const CurvePoint end1_5{1.5f, 0, 0, 0, 0};
    struct Row {
        const char* name;
        const CurvePoint* segment;
        // Null means that the segment has no upper end, as for the last point of a curve.
        const CurvePoint* next;
        // The argument found is absolute, not relative to the segment: 1 + 2t = 4 gives t = 1.5
        // and, starting from x = 1, the result 2.5. A flat segment reports no solution even for
        // the value it has everywhere, since no single argument can be named.
        double v;
        bool found;
        double x;
    } rows[] = {
        {"cubic inside", &cubic, &cubicEnd, 3, true, std::nan("")},
        {"cubic unbounded beyond", &cubic, nullptr, 30, true, std::nan("")},
        {"cubic root beyond next", &cubic, &cubicEnd, 30, false, 0},
        {"cubic root before segment", &cubic, nullptr, 1.5, false, 0},
        {"quadratic: first root in order", &hump, &end2, 1, true, (3 - std::sqrt(5.0)) / 2},
        {"quadratic: no real root", &hump, nullptr, 3, false, 0},
        {"linear", &line, nullptr, 4, true, 2.5},
        {"linear at the segment start", &line, &end1_5, 1, true, 1},
        {"linear past the bound", &line, &end1_5, 4.5, false, 0},
        {"flat has no solution", &flat, nullptr, 1, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double x = -99;
        ASSERT_EQ(MaterialCurve::InverseInSegment(x, row.v, row.next, *row.segment), row.found);
        if (!row.found) continue;
        // NaN marks rows without a handy closed form. They are checked by putting the result back
        // into p, which is increasing and so has only one argument for each value.
        if (std::isnan(row.x))
            EXPECT_NEAR(P(x), row.v, 1e-9);
        else
            EXPECT_NEAR(x, row.x, 1e-12);
    }
}

TEST(MaterialCurveTest, InverseOfMagnitude) {
    const MaterialCurve cubic = CubicCurve();
    // q(x) = 3x - x², rising to 2.25 at 1.5 and back to 0 at 3.
    const MaterialCurve hump({{0, 0, 3, -1, 0}, {2, 2, -1, -1, 0}, {3, 0, -3, -1, 0}});
    // 0..1 rising, flat at 1 from x = 1 to 2, rising again.
    const MaterialCurve flat({{0, 0, 1, 0, 0}, {1, 1, 0, 0, 0}, {2, 1, 1, 0, 0}, {3, 2, 1, 0, 0}});
    // The value searched for is the length of (vx, vy), so (3, 4) looks for 5 = p(2). Zero is also
    // the answer when nothing is found, as for 0.5, which lies below the curve's start at 1. The
    // hump does reach 2.2 between its points, but the stored values 0, 2, 0 do not enclose it, so
    // the search finds nothing there either.
    struct Row {
        const char* name;
        const MaterialCurve* curve;
        float vx, vy;
        double x;      // expected argument, NaN: check curve value instead
        double exact;  // tolerance
    } rows[] = {
        {"point value is exact", &cubic, 3, 4, 2, 0},
        {"another point value", &cubic, 1.5f, 2, 1, 0},
        {"inside a segment", &cubic, 0, 3, std::nan(""), 1e-6},
        {"beyond the last point", &cubic, 30, 0, std::nan(""), 1e-6},
        {"never reached", &cubic, 0.5f, 0, 0, 0},
        {"rising part of a hump", &hump, 1, 0, (3 - std::sqrt(5.0)) / 2, 1e-6},
        {"hump top: no segment brackets it", &hump, 2.2f, 0, 0, 0},
        {"flat piece: first point of the value", &flat, 0, 1, 1, 0},
        {"after the flat piece", &flat, 1.5f, 0, 2.5, 1e-6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double x = row.curve->InverseOfMagnitude(row.vx, row.vy);
        // Here the tolerance applies to the curve's value, not to the argument.
        if (std::isnan(row.x)) {
            EXPECT_NEAR(row.curve->Value(x), std::hypot(row.vx, row.vy), row.exact);
        } else if (row.exact == 0) {
            // A value that matches a stored point must give that point's x without rounding, which
            // is why the tolerance of 0 selects exact equality.
            EXPECT_EQ(x, row.x);
        } else {
            EXPECT_NEAR(x, row.x, row.exact);
        }
    }
}

TEST(MaterialCurveTest, IntegralsAgreeWithIndependentSums) {
    const MaterialCurve two = TwoPointCurve();
    const MaterialCurve polyline = PolylineCurve();
    const MaterialCurve cubic = CubicCurve();
    // y = 2x given from x = 1 on: below the first point the line continues.
    const MaterialCurve fromOne({{1, 2, 2, 0, 0}, {3, 6, 2, 0, 0}});
    // Despite its name, the function is expected to return the integral of the curve from |z1| to
    // |z2|; the directions of the two numbers play no part. For y = 2x from 0.5 to 1 that is 1 -
    // 0.25 = 0.75. In the row with nearly equal moduli the true integral is about 1.9e-6, more
    // than the tolerance, so the function really has to treat the two as equal.
    struct Row {
        const char* name;
        const MaterialCurve* curve;
        std::complex<float> z1, z2;
        double integral;
    } rows[] = {
        {"two points 0.5..1", &two, {0.5f, 0}, {0, 1}, 0.75},
        {"swapped changes the sign", &two, {0, 1}, {0.5f, 0}, -0.75},
        {"equal moduli", &two, {3, 4}, {0, 5}, 0},
        {"moduli equal to 5 digits", &two, {1, 0}, {1.000001f, 0}, 0},
        {"polyline inside one piece", &polyline, {1.5f, 0}, {2.5f, 0}, TrapezoidSum(1.5, 2.5)},
        {"polyline across pieces", &polyline, {0.5f, 0}, {3.5f, 0}, TrapezoidSum(0.5, 3.5)},
        {"polyline point to point", &polyline, {1, 0}, {4, 0}, TrapezoidSum(1, 4)},
        {"polyline beyond the last point", &polyline, {3.5f, 0}, {5, 0}, TrapezoidSum(3.5, 5)},
        {"polyline wholly beyond", &polyline, {5, 0}, {6, 0}, TrapezoidSum(5, 6)},
        {"cubic across pieces", &cubic, {0.5f, 0}, {0, 4.5f}, PIntegral(4.5) - PIntegral(0.5)},
        {"cubic downward", &cubic, {3, 0}, {1.25f, 0}, PIntegral(1.25) - PIntegral(3)},
        {"below the first point", &fromOne, {0.5f, 0}, {2, 0}, 4 - 0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(row.curve->RatioOfComplexPair(row.z1, row.z2), row.integral, 1e-6);
    }
    // The one-argument form integrates from zero to the modulus. For the polyline up to 3.5 that
    // is 1 + 5 + 2 = 8. The curve that starts at x = 1 needs its line continued down to zero to
    // reach 4.
    EXPECT_NEAR(polyline.RatioOfComplexZero({0, 3.5f}), TrapezoidSum(0, 3.5), 1e-6);
    EXPECT_NEAR(cubic.RatioOfComplexZero({3, 4}), PIntegral(5), 1e-6);
    EXPECT_NEAR(fromOne.RatioOfComplexZero({2, 0}), 4, 1e-6);
}

TEST(MaterialCurveTest, ReadsAndWritesTheStoredLayout) {
    const Bytes bytes = TwoPointBytes();
    for (bool seekable : {true, false}) {
        SCOPED_TRACE(seekable ? "seekable stream" : "pipe");
        std::istringstream file(AsString(bytes));
        PipeBuffer pipe(bytes);
        std::istream pipeStream(&pipe);
        std::istream& in = seekable ? static_cast<std::istream&>(file) : pipeStream;

        MaterialCurve curve;
        // The reader hands back the stream it was given, so that calls can be chained.
        EXPECT_EQ(&curve.ReadFromStream(in, "bh.dat"), &in);
        ASSERT_EQ(curve.Count(), 2);
        ExpectPoint(curve.Points()[0], {0, 0, 2, 0, 0});
        ExpectPoint(curve.Points()[1], {1, 2, 2, 0, 0});
        EXPECT_DOUBLE_EQ(curve.Value(0.5), 1);

        std::ostringstream out;
        // Writing after reading must reproduce the input completely, including the sixteen header
        // bytes that have no influence on the curve's values.
        curve.WriteToStream(out);
        EXPECT_EQ(out.str(), AsString(bytes));
    }
}

TEST(MaterialCurveTest, BuiltInMemoryWritesZeroHeaderTail) {
    Bytes expected = TwoPointBytes();
    // Offsets 2 to 17 are the header tail. A curve made from points never read one, so zeros are
    // written in its place.
    std::fill(expected.begin() + 2, expected.begin() + 18, 0);
    std::ostringstream out;
    TwoPointCurve().WriteToStream(out);
    EXPECT_EQ(out.str(), AsString(expected));
}

TEST(MaterialCurveTest, CopiesTheCurveOfAStoredItem) {
    // Four leading bytes belong to the item and not to the curve. They are non-zero so that
    // reading from the wrong offset gives a wrong count, and they must not appear when the curve
    // is written.
    Bytes item{0x11, 0x22, 0x33, 0x44};
    const Bytes curveBytes = TwoPointBytes();
    item.insert(item.end(), curveBytes.begin(), curveBytes.end());
    const MaterialCurve curve(item);
    ASSERT_EQ(curve.Count(), 2);
    ExpectPoint(curve.Points()[1], {1, 2, 2, 0, 0});
    std::ostringstream out;
    curve.WriteToStream(out);
    EXPECT_EQ(out.str(), AsString(curveBytes));
}

TEST(MaterialCurveTest, RefusesShortStreams) {
    const Bytes whole = TwoPointBytes();
    // A count far beyond what the stream holds: nothing is allocated for it.
    Bytes hugeCount = whole;
    // The count becomes 65535, which would need 1,310,700 bytes of points, while only 40 follow
    // the header.
    hugeCount[0] = 0xFF;
    hugeCount[1] = 0xFF;
    // The cuts lie at the edges of the layout: 18 bytes are a whole header and 38 add one whole
    // point, so 17 and 37 each miss a single byte. At 38 the data ends cleanly between points but
    // the count still promises two.
    struct Row {
        const char* name;
        Bytes bytes;
    } rows[] = {
        {"empty", {}},
        {"one byte", Bytes(whole.begin(), whole.begin() + 1)},
        {"header cut", Bytes(whole.begin(), whole.begin() + 17)},
        {"header only", Bytes(whole.begin(), whole.begin() + 18)},
        {"first point cut", Bytes(whole.begin(), whole.begin() + 37)},
        {"one point of two", Bytes(whole.begin(), whole.begin() + 38)},
        {"last byte missing", Bytes(whole.begin(), whole.end() - 1)},
        {"count beyond the stream", hugeCount},
    };
    for (const Row& row : rows) {
        for (bool seekable : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (seekable ? ", seekable" : ", pipe"));
            std::istringstream file(AsString(row.bytes));
            PipeBuffer pipe(row.bytes);
            std::istream pipeStream(&pipe);
            std::istream& in = seekable ? static_cast<std::istream&>(file) : pipeStream;
            // Starts with a usable curve, so that a failed read can be seen to leave it untouched.
            // A reader must therefore finish reading before it replaces the points.
            MaterialCurve curve = TwoPointCurve();
            try {
                curve.ReadFromStream(in, "bh.dat");
                ADD_FAILURE() << "short stream accepted";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.m_cause, CFileException::endOfFile);
                EXPECT_EQ(e.m_strFileName, "bh.dat");
            }
            // The curve keeps what it held.
            ASSERT_EQ(curve.Count(), 2);
            EXPECT_DOUBLE_EQ(curve.Value(3), 6);
        }
    }
}

TEST(MaterialCurveTest, RefusesBrokenCurves) {
    const Bytes whole = TwoPointBytes();
    Bytes noPoints = whole;
    noPoints[0] = 0;
    // Exactly the header and one point, with the count set to match. The data is complete, so the
    // refusal is about the number of points and not about missing bytes.
    Bytes onePoint(whole.begin(), whole.begin() + 38);
    onePoint[0] = 1;
    Bytes sameX = whole;  // second point's x = 0
    std::fill(sameX.begin() + 38, sameX.begin() + 42, 0);
    Bytes falling = whole;  // second point's x = -4
    // Changing the top byte turns the float 1.0, 0x3F800000, into 0xC0800000, which is -4.
    falling[41] = 0xC0;
    Bytes notANumber = whole;  // first point's x = NaN
    // Together with the next byte this makes 0x7FC00000, a NaN. Every ordering comparison with NaN
    // is false, so a check that only looks for a decreasing or equal x would let it pass.
    notANumber[20] = 0xC0;
    notANumber[21] = 0x7F;
    struct Row {
        const char* name;
        Bytes bytes;
    } rows[] = {
        {"no points", noPoints},   {"one point", onePoint},        {"equal x", sameX},
        {"decreasing x", falling}, {"x not a number", notANumber},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream in(AsString(row.bytes));
        MaterialCurve curve;
        try {
            curve.ReadFromStream(in, "bh.dat");
            ADD_FAILURE() << "broken curve accepted";
        } catch (const CArchiveException& e) {
            // A stream with enough bytes but invalid contents raises the archive exception, not
            // the file exception used for short streams.
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            EXPECT_EQ(e.m_strFileName, "bh.dat");
        }
        EXPECT_EQ(curve.Count(), 0);

        // The same damaged bytes behind a four-byte prefix go through the constructor for stored
        // items, which must refuse them by the same rules.
        Bytes item{0, 0, 0, 0};
        item.insert(item.end(), row.bytes.begin(), row.bytes.end());
        try {
            MaterialCurve stored(item);
            ADD_FAILURE() << "broken stored curve accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
    }
}

// The sizes include the four leading bytes: 5 ends inside the count, 21 is one byte short of the
// header, 22 has no points and 41 is one byte short of the first point. Unlike a short stream, a
// short item raises the archive exception.
TEST(MaterialCurveTest, RefusesShortStoredItems) {
    Bytes item{0, 0, 0, 0};
    const Bytes curveBytes = TwoPointBytes();
    item.insert(item.end(), curveBytes.begin(), curveBytes.end());
    for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{21}, std::size_t{22},
                             std::size_t{41}, item.size() - 1}) {
        SCOPED_TRACE(size);
        try {
            MaterialCurve curve(std::span<const std::uint8_t>(item.data(), size));
            ADD_FAILURE() << "short item accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
    }
}

TEST(MaterialCurveTest, InMemoryCurvesNeedIncreasingPoints) {
    EXPECT_THROW(MaterialCurve(std::vector<CurvePoint>{}), std::invalid_argument);
    EXPECT_THROW(MaterialCurve({{1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}}), std::invalid_argument);
    // One more than 0xFFFF, the largest count that fits the two bytes of the stored form.
    EXPECT_THROW(MaterialCurve(std::vector<CurvePoint>(0x10000)), std::invalid_argument);
}

TEST(MaterialCurveTest, OnePointAndEmptyCurvesAreSafe) {
    // A single point: its line below, its cubic beyond; the segment search
    // ends even below the point.
    const MaterialCurve single(std::vector<CurvePoint>{{1, 1, 2, 1, 0}});
    // One point is allowed for a curve built in memory, although the stored form with one point is
    // refused above.
    EXPECT_EQ(single.FindSegment(-3), 0);
    // The line below the point gives 1 + 2 · (0 - 1) = -1, without the quadratic term, which would
    // have made it 0.
    EXPECT_DOUBLE_EQ(single.Value(0), -1);
    EXPECT_DOUBLE_EQ(single.Value(2), 1 + 2 + 1);
    // ∫0..1 (2x - 1) = 0 on the line, ∫1..2 (1 + 2t + t²) = 7/3 on the cubic.
    EXPECT_NEAR(single.RatioOfComplexPair({0, 0}, {2, 0}), 7.0 / 3, 1e-6);

    const MaterialCurve empty;
    // There is no point to name, so the search returns -1. The functions that use it must handle
    // that before they index the points; the lines below expect 0 from them.
    EXPECT_EQ(empty.FindSegment(1), -1);
    EXPECT_EQ(empty.Value(1), 0);
    EXPECT_EQ(empty.RatioOfVector(0, 0), 0);
    EXPECT_EQ(empty.InverseOfMagnitude(1, 0), 0);
    EXPECT_EQ(empty.RatioOfComplexZero({1, 0}), 0);
}

}  // namespace
