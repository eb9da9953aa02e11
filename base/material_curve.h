#pragma once
// Piecewise-cubic material curves (a B-H curve, a temperature-dependent
// conductivity) as the solvers and post-processors evaluate them.

#include <array>
#include <complex>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "base/curve_point.h"

// A curve of ready-made cubic segments. The coefficients are computed by the
// data document when the curve is entered (SplineCurve); the curve only
// evaluates them, through the same functions as SplineCurve (curve_point.h).
//
// Every curve that comes from stored bytes (a property body or a stream) has
// at least two points with finite values and strictly increasing x; anything
// else is refused when it is read. A curve built in memory needs at least one
// point. A default-constructed curve is empty until it is read; every
// evaluation of an empty curve answers 0.
class MaterialCurve {
  public:
    // Bytes of a stored curve: the header (point count, then 16 bytes that
    // belong to the data document's format and are kept as they are) and the
    // size of one point record.
    static constexpr std::size_t kHeaderSize = 18;
    static constexpr std::size_t kPointSize = 20;
    // Offset of the curve header inside a stored property body.
    static constexpr std::size_t kItemHeaderOffset = 4;

    MaterialCurve() = default;

    // A curve of the given points (at least 1, at most 65535; x strictly
    // increasing). Throws std::invalid_argument otherwise.
    explicit MaterialCurve(std::vector<CurvePoint> points);

    // A copy of the curve stored in a property body: the curve header starts
    // kItemHeaderOffset bytes into `item`, the points follow it. Throws
    // CArchiveException(badIndex) when the body is shorter than its point
    // count says, holds fewer than two points, or holds points whose x are
    // not finite and strictly increasing.
    explicit MaterialCurve(std::span<const std::uint8_t> item);

    // Replaces the curve by the one read from `in`: the 18-byte header, then
    // point-count records of 20 bytes. Throws CFileException(endOfFile) with
    // `sourceName` when the stream ends or fails early (also when, on a
    // seekable stream, fewer bytes remain than the count needs; nothing is
    // allocated then), and CArchiveException(badIndex) for fewer than two
    // points or x not finite and strictly increasing. On a throw the curve is
    // unchanged. Returns `in`.
    std::istream& ReadFromStream(std::istream& in, const std::string& sourceName = {});

    // Writes the curve in the layout ReadFromStream reads (the header's
    // trailing 16 bytes as read, zeros for a curve built in memory). Returns
    // `out`; a failed write shows in its state.
    std::ostream& WriteToStream(std::ostream& out) const;

    int Count() const { return static_cast<int>(m_points.size()); }
    const std::vector<CurvePoint>& Points() const { return m_points; }

    // Index of the point that starts the segment holding x: the point with
    // the largest x not above the argument, the first point for arguments
    // below the first x, the last point from the last x on. -1 for an empty
    // curve.
    int FindSegment(double x) const;

    // y(x). Up to the first x the straight continuation y0 + (x - x0) b0;
    // beyond the last x the last point's cubic continues.
    double Value(double x) const;

    // y(x) and dy/dx (b0 up to the first x).
    void ValueAndSlope(double x, double& value, double& slope) const;

    // As ValueAndSlope, with a positive slope replaced by 0.
    void ValueAndNonPositiveSlope(double x, double& value, double& slope) const;

    // y(r)/r with r the length of (vx, vy); b0, the limit at 0, when r is 0.
    double RatioOfVector(double vx, double vy) const;

    // y(r)/r with r the modulus of z; b0 when r is 0.
    double RatioOfComplex(std::complex<float> z) const;

    // For s = r²: ratio = y(r)/r and derivative = d(ratio)/ds, with y and y'
    // as ValueAndSlope gives them (so also the straight line below the first
    // x, as the curve editor draws it). At s = 0: b0 and 0. A
    // negative derivative is limited so that ratio + 5 s · derivative stays
    // at least 0, which keeps the nonlinear solvers' Newton steps stable.
    void ValueAndSlopeOfSquare(double s, double& ratio, double& derivative) const;

    // The x at which the curve reaches the length of (vx, vy): the x of the
    // first point whose y agrees with it to 5 significant digits; else a root
    // in the first segment whose end values bracket it; else a root on the
    // continuation beyond the last point; else 0.
    double InverseOfMagnitude(float vx, float vy) const;

    // Solves the segment cubic of `segment` for the value v. The roots are
    // tried in the order the polynomial solvers give them; the first x with
    // x >= segment.x and, when `next` is given, x <= next->x is stored in `x`
    // and the answer is true. False when no root qualifies.
    static bool InverseInSegment(double& x, double v, const CurvePoint* next,
                                 const CurvePoint& segment);

    // The signed integral of y from |z1| to |z2|: positive when |z2| >= |z1|,
    // 0 when the two moduli agree to 5 significant digits. Each segment is
    // integrated exactly; below the first x the straight continuation and
    // beyond the last x the last cubic are integrated, as Value evaluates.
    double RatioOfComplexPair(std::complex<float> z1, std::complex<float> z2) const;

    // The integral of y from 0 to |z| (for a B-H curve given as H over B, the
    // magnetic energy density ∫ H dB).
    double RatioOfComplexZero(std::complex<float> z) const;

  private:
    std::vector<CurvePoint> m_points;
    std::array<std::uint8_t, kHeaderSize - 2> m_headerTail{};
};

// The modulus of z, without overflow for large parts.
double ComplexMagnitude(std::complex<float> z);

// The length of (x, y), without overflow for large parts.
double PairMagnitude(double x, double y);
