/*
 * Holds a curve as points with strictly increasing x, each carrying the cubic y + b·t + c·t² +
 * d·t³ with t = x - point.x, valid up to the next point. Points come from a vector, a stored byte
 * item or a stream; each way checks them completely before replacing the members, so refused input
 * never leaves a half-filled curve. Evaluation, inversion and integration then rely on that order
 * without checking it again, and answer 0 when there are no points. The header bytes after the
 * count are kept uninterpreted and written back.
 */
#include "base/material_curve.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "base/numeric.h"
#include "base/stream_read.h"
#include "platform/byte_order.h"
#include "platform/exceptions.h"

namespace {

// Values compare to this many significant digits where the curve looks for
// a point's value or for two equal moduli.
constexpr int kCompareDigits = 5;

// Assembles the bits from little-endian bytes, so the result depends neither on the host's byte
// order nor on the alignment of the record.
float FloatAt(const std::uint8_t* bytes) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(LoadLittleEndian(bytes, 4)));
}

void PutFloat(std::uint8_t* bytes, float value) {
    StoreLittleEndian(bytes, std::bit_cast<std::uint32_t>(value), 4);
}

// The order x, y, b, c, d must match the offsets WriteToStream uses.
CurvePoint DecodePoint(const std::uint8_t* record) {
    return CurvePoint{FloatAt(record), FloatAt(record + 4), FloatAt(record + 8),
                      FloatAt(record + 12), FloatAt(record + 16)};
}

// Empty when every x is finite and strictly increasing, else what is wrong.
std::string CheckArguments(const std::vector<CurvePoint>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].x))
            return "material curve point " + std::to_string(i) + " has no finite x";
        // The negated less-than refuses equal neighbours as well: x values 0, 1, 1 fail at point
        // 2.
        if (i > 0 && !(points[i - 1].x < points[i].x))
            return "material curve point " + std::to_string(i) + " does not follow point " +
                   std::to_string(i - 1) + " in x";
    }
    return {};
}

void CheckStoredPoints(const std::vector<CurvePoint>& points, const std::string& sourceName) {
    if (std::string fault = CheckArguments(points); !fault.empty())
        ThrowBadIndex(sourceName, fault);
}

[[noreturn]] void ThrowTooFewPoints(const std::string& sourceName, unsigned count) {
    ThrowBadIndex(sourceName, "material curve holds " + std::to_string(count) +
                                  " points, at least 2 are needed");
}

// Reads a whole record byte by byte; a record cut short by the end or a
// failure of the stream is refused, never used.
void ReadExact(std::istream& in, std::span<std::uint8_t> record, const std::string& sourceName) {
    if (StreamReadBytes(in, record) != record.size()) ThrowEndOfFile(sourceName);
}

// Bytes left in a seekable stream, nothing for a stream that cannot tell.
// The stream's state and position are left as they were.
std::optional<std::uint64_t> RemainingBytes(std::istream& in) {
    // Asks the buffer directly, because the stream's own seekg would clear its end-of-file flag.
    std::streambuf* buffer = in.rdbuf();
    if (buffer == nullptr) return std::nullopt;
    const std::streampos failed(std::streamoff(-1));
    const std::streampos here = buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (here == failed) return std::nullopt;
    const std::streampos end = buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    if (end == failed) return std::nullopt;
    // If the way back fails the reading position is lost, so the stream is marked broken; this is
    // the one case in which its state changes.
    if (buffer->pubseekpos(here, std::ios_base::in) == failed) {
        in.setstate(std::ios_base::badbit);
        return std::nullopt;
    }
    // A position past the end counts as nothing left; the unsigned conversion would otherwise make
    // a huge number of a negative difference.
    return end >= here ? static_cast<std::uint64_t>(end - here) : 0;
}

// Integral of the cubic of p from p.x to p.x + t.
double CubicIntegral(const CurvePoint& p, double t) {
    // The antiderivative y·t + b·t²/2 + c·t³/3 + d·t⁴/4 in nested form. With y = 1, b = 2, c = d =
    // 0 and t = 3 it gives 3·(1 + 3·1) = 12. A negative t is allowed and integrates backwards.
    return t * (p.y + t * (p.b / 2.0 + t * (p.c / 3.0 + t * (p.d / 4.0))));
}

}  // namespace

MaterialCurve::MaterialCurve(std::vector<CurvePoint> points) {
    // The upper limit is what the two-byte count in the stored header can express.
    if (points.empty() || points.size() > 0xFFFF)
        throw std::invalid_argument("a material curve holds 1 to 65535 points");
    if (std::string fault = CheckArguments(points); !fault.empty())
        throw std::invalid_argument(fault);
    m_points = std::move(points);
}

MaterialCurve::MaterialCurve(std::span<const std::uint8_t> item) {
    const std::size_t pointsAt = kItemHeaderOffset + kHeaderSize;
    // Must come before the size calculation further down, where the unsigned subtraction would
    // wrap for an item shorter than the header.
    if (item.size() < pointsAt)
        ThrowBadIndex({}, "stored material curve of " + std::to_string(item.size()) +
                              " bytes has no complete header");
    const std::uint8_t* header = item.data() + kItemHeaderOffset;
    const auto count = static_cast<unsigned>(LoadLittleEndian(header, 2));
    if (count < 2) ThrowTooFewPoints({}, count);
    // Counts the whole records that fit: with 20-byte records, 59 bytes hold 2 points, so a count
    // of 3 is refused. Bytes after the last point are ignored.
    if ((item.size() - pointsAt) / kPointSize < count)
        ThrowBadIndex({}, "stored material curve of " + std::to_string(item.size()) +
                              " bytes cannot hold its " + std::to_string(count) + " points");
    std::vector<CurvePoint> points;
    points.reserve(count);
    for (unsigned i = 0; i < count; ++i)
        points.push_back(DecodePoint(item.data() + pointsAt + i * kPointSize));
    CheckStoredPoints(points, {});
    m_points = std::move(points);
    std::copy(header + 2, header + kHeaderSize, m_headerTail.begin());
}

std::istream& MaterialCurve::ReadFromStream(std::istream& in, const std::string& sourceName) {
    std::array<std::uint8_t, kHeaderSize> header;
    ReadExact(in, header, sourceName);
    const auto count = static_cast<unsigned>(LoadLittleEndian(header.data(), 2));
    if (count < 2) ThrowTooFewPoints(sourceName, count);

    // The count is checked against what the stream still holds before
    // anything is allocated for it; a stream that cannot tell is read point
    // by point, so memory only grows with bytes actually read.
    const std::optional<std::uint64_t> remaining = RemainingBytes(in);
    if (remaining && *remaining / kPointSize < count) ThrowEndOfFile(sourceName);

    std::vector<CurvePoint> points;
    if (remaining) points.reserve(count);
    std::array<std::uint8_t, kPointSize> record;
    for (unsigned i = 0; i < count; ++i) {
        ReadExact(in, record, sourceName);
        points.push_back(DecodePoint(record.data()));
    }
    CheckStoredPoints(points, sourceName);

    // Nothing has been assigned up to here, so an exception leaves the curve as it was, although
    // the stream has already moved on.
    m_points = std::move(points);
    std::copy(header.begin() + 2, header.end(), m_headerTail.begin());
    return in;
}

// Mirrors the layout ReadFromStream expects. A failed write does not necessarily throw; the caller
// finds it in the state of the returned stream.
std::ostream& MaterialCurve::WriteToStream(std::ostream& out) const {
    std::array<std::uint8_t, kHeaderSize> header;
    StoreLittleEndian(header.data(), static_cast<std::uint16_t>(m_points.size()), 2);
    std::copy(m_headerTail.begin(), m_headerTail.end(), header.begin() + 2);
    out.write(reinterpret_cast<const char*>(header.data()), header.size());
    std::array<std::uint8_t, kPointSize> record;
    for (const CurvePoint& p : m_points) {
        PutFloat(record.data(), p.x);
        PutFloat(record.data() + 4, p.y);
        PutFloat(record.data() + 8, p.b);
        PutFloat(record.data() + 12, p.c);
        PutFloat(record.data() + 16, p.d);
        out.write(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return out;
}

int MaterialCurve::FindSegment(double x) const {
    if (m_points.empty()) return -1;
    // A negative answer from the search becomes segment 0, which leaves -1 to mean an empty curve
    // alone.
    return std::max(0, CurveSegmentAt(m_points, x));
}

double MaterialCurve::Value(double x) const {
    return m_points.empty() ? 0.0 : CurveValueAt(m_points, x);
}

void MaterialCurve::ValueAndSlope(double x, double& value, double& slope) const {
    if (m_points.empty()) {
        value = slope = 0;
        return;
    }
    CurveValueAndSlopeAt(m_points, x, value, slope);
}

void MaterialCurve::ValueAndNonPositiveSlope(double x, double& value, double& slope) const {
    ValueAndSlope(x, value, slope);
    if (slope > 0) slope = 0;
}

double MaterialCurve::RatioOfVector(double vx, double vy) const {
    if (m_points.empty()) return 0;
    const double r = PairMagnitude(vx, vy);
    // Avoids 0/0. The first point's slope is the limit of value over magnitude when the curve
    // starts at (0, 0).
    if (r == 0) return m_points.front().b;
    return Value(r) / r;
}

double MaterialCurve::RatioOfComplex(std::complex<float> z) const {
    if (m_points.empty()) return 0;
    const double r = ComplexMagnitude(z);
    if (r == 0) return m_points.front().b;
    return Value(r) / r;
}

// Takes s as the square of the magnitude r and gives f(r)/r with its derivative by s. By the chain
// rule that is (f'(r) - f(r)/r) / (2s): for f = r² and s = 4, ratio is 2, slope 4 and derivative
// 2/8 = 0.25. s must not be negative.
void MaterialCurve::ValueAndSlopeOfSquare(double s, double& ratio, double& derivative) const {
    if (m_points.empty()) {
        ratio = derivative = 0;
        return;
    }
    if (s == 0) {
        ratio = m_points.front().b;
        derivative = 0;
        return;
    }
    const double r = std::sqrt(s);
    double value = 0;
    double slope = 0;
    CurveValueAndSlopeAt(m_points, r, value, slope);
    ratio = value / r;
    derivative = (slope - ratio) / (2.0 * s);
    // Limits a falling ratio so that ratio + 5·s·derivative does not drop below 0. With ratio 2, s
    // = 4 and slope 0.4 the derivative is -0.2 and the sum -2, so it is raised to -2/20 = -0.1,
    // where the sum is 0.
    if (derivative < 0 && ratio + 5.0 * s * derivative < 0) derivative = -ratio / (5.0 * s);
}

// Solves the segment for v and stores the first root, in the solver's order, that lies within it;
// x is untouched when the answer is false. The degree follows the highest non-zero coefficient,
// since each equation is divided by it. For segment x = 1, y = 0, c = 1, b = d = 0 and v = 4 the
// roots ±2 give candidates -1 and 3, and only 3 can be accepted. A null next means no upper limit.
bool MaterialCurve::InverseInSegment(double& x, double v, const CurvePoint* next,
                                     const CurvePoint& segment) {
    // d t³ + c t² + b t + (y - v) = 0 with t = x - segment.x.
    const double constant = segment.y - v;
    std::array<double, 3> roots{};
    int count = 0;
    if (segment.d != 0) {
        count = SolveCubic(segment.c / static_cast<double>(segment.d),
                           segment.b / static_cast<double>(segment.d), constant / segment.d, roots);
    } else if (segment.c != 0) {
        std::array<double, 2> quadratic{};
        count = SolveQuadratic(segment.b / static_cast<double>(segment.c), constant / segment.c,
                               quadratic);
        roots[0] = quadratic[0];
        roots[1] = quadratic[1];
    } else if (segment.b != 0) {
        roots[0] = (v - segment.y) / segment.b;
        count = 1;
    } else {
        // A constant segment has no single x for a value; InverseOfMagnitude has compared v with
        // the points' own values before it comes here.
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const double candidate = segment.x + roots[i];
        if (candidate >= segment.x && (next == nullptr || candidate <= next->x)) {
            x = candidate;
            return true;
        }
    }
    return false;
}

double MaterialCurve::InverseOfMagnitude(float vx, float vy) const {
    const double v = PairMagnitude(static_cast<double>(vx), static_cast<double>(vy));
    // Points go first, so a value that matches one returns its stored x without solving; with
    // equal y values the lowest x wins.
    for (const CurvePoint& p : m_points)
        if (NearlyEqual(v, p.y, kCompareDigits)) return p.x;

    // Segments bracket the value when their end values do, compared in single
    // precision like the stored values.
    const float vf = static_cast<float>(v);
    double x = 0;
    for (std::size_t i = 0; i + 1 < m_points.size(); ++i) {
        const CurvePoint& p = m_points[i];
        const CurvePoint& next = m_points[i + 1];
        if (p.y <= vf && vf <= next.y && InverseInSegment(x, v, &next, p)) return x;
    }
    // Above the last point its cubic continues without limit, as in RatioOfComplexPair. When that
    // has no root either, the answer is 0.
    if (!m_points.empty() && InverseInSegment(x, v, nullptr, m_points.back())) return x;
    return 0;
}

// Yields the signed integral of the curve from |z1| to |z2|, not a quotient. The range is cut at
// the points and integrated piece by piece. On the line y = 2x, z1 = 0 and z2 = 3 + 4i give 25,
// and exchanging them gives -25.
double MaterialCurve::RatioOfComplexPair(std::complex<float> z1, std::complex<float> z2) const {
    const double r1 = ComplexMagnitude(z1);
    const double r2 = ComplexMagnitude(z2);
    if (m_points.empty() || NearlyEqual(r1, r2, kCompareDigits)) return 0;
    const double lo = std::min(r1, r2);
    const double hi = std::max(r1, r2);

    double sum = 0;
    // Below the first x the curve is the straight continuation of the first
    // point, as Value evaluates it.
    const CurvePoint& first = m_points.front();
    if (lo < first.x) {
        // Dropping c and d leaves the straight line. Offsets here are zero or negative: with first
        // point (1, 2), b = 2 and a range from 0 to at least 1, the part is 0 - (-1) = 1. The min
        // covers a range that ends before the first point.
        const CurvePoint line{first.x, first.y, first.b, 0, 0};
        sum += CubicIntegral(line, std::min(hi, static_cast<double>(first.x)) - first.x) -
               CubicIntegral(line, lo - first.x);
    }
    for (std::size_t i = 0; i + 1 < m_points.size(); ++i) {
        const CurvePoint& p = m_points[i];
        const double end = m_points[i + 1].x;
        if (end < lo) continue;
        // Since x increases, no later segment can reach the range either.
        if (p.x > hi) break;
        const double g = std::max(lo, static_cast<double>(p.x));
        const double h = std::min(end, hi);
        sum += CubicIntegral(p, h - p.x) - CubicIntegral(p, g - p.x);
    }
    // Beyond the last x the last point's cubic continues.
    const CurvePoint& last = m_points.back();
    // The loop stops before the last point, so this part is not counted twice; it also serves a
    // curve of one point.
    if (hi > last.x) {
        const double g = std::max(lo, static_cast<double>(last.x));
        sum += CubicIntegral(last, hi - last.x) - CubicIntegral(last, g - last.x);
    }
    return r2 >= r1 ? sum : -sum;
}

double MaterialCurve::RatioOfComplexZero(std::complex<float> z) const {
    // With 0 as the first magnitude the integral runs upwards from 0 to |z|, so its sign is never
    // turned.
    return RatioOfComplexPair(std::complex<float>(0, 0), z);
}

double ComplexMagnitude(std::complex<float> z) {
    // Squares of large floats cannot overflow here, as the parts are widened to double first.
    return std::hypot(static_cast<double>(z.real()), static_cast<double>(z.imag()));
}

double PairMagnitude(double x, double y) { return std::hypot(x, y); }
