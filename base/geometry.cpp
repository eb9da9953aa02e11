/*
 * Works out lengths, angles, grid nodes and rectangle combinations from float coordinates, keeping
 * no state between calls. Inflated, Union and Intersect test for the empty rectangle before any
 * arithmetic, because its four largest-float values would otherwise count as a real extent. CosDeg
 * and SinDeg share ReduceDegrees and the two quadrant tables, so a change to what the quadrant
 * means touches both.
 */
#include "base/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numeric.h"

bool FloatRect::IsEmpty() const {
    return x0 == kEmptyValue && y0 == kEmptyValue && x1 == kEmptyValue && y1 == kEmptyValue;
}

void FloatRect::Normalize() {
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
}

bool FloatRect::Contains(FloatPoint p) const {
    return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1;
}

FloatRect FloatRect::Inflated(float dx, float dy) const {
    // Moving the sentinel could destroy it: with dx = 1e38 the left side would become 2.4e38 and
    // the right side infinity, and IsEmpty would no longer recognise the result.
    if (IsEmpty()) return *this;
    return FloatRect{x0 - dx, y0 - dy, x1 + dx, y1 + dy};
}

FloatPoint FloatRect::Clamp(FloatPoint p) const {
    // max before min: for an inverted rectangle the upper bound wins.
    return FloatPoint{std::min(std::max(p.x, x0), x1), std::min(std::max(p.y, y0), y1)};
}

FloatRect FloatRect::Union(const FloatRect& a, const FloatRect& b) {
    // The sentinel would win each max below: joined with (0, 0, 1, 1) it would give (0, 0, 3.4e38,
    // 3.4e38) instead of the other rectangle.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return FloatRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1),
                     std::max(a.y1, b.y1)};
}

FloatRect FloatRect::Intersect(const FloatRect& a, const FloatRect& b) {
    if (a.IsEmpty() || b.IsEmpty()) return Empty();
    const FloatRect common{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                           std::min(a.y1, b.y1)};
    if (common.x0 > common.x1 || common.y0 > common.y1) return Empty();
    return common;
}

bool operator==(const FloatRect& a, const FloatRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

namespace {

// Quadrant tables for k mod 4.
constexpr double kQuadrantCos[4] = {1.0, 0.0, -1.0, 0.0};
constexpr double kQuadrantSin[4] = {0.0, 1.0, 0.0, -1.0};

struct ReducedAngle {
    double remainder;  // radians, within ±π/4
    int quadrant;      // k mod 4
};

// Splits the angle into k right angles and a rest. 100 degrees is 1.11 quarters, so k = 1 and the
// rest is 10 degrees in radians; -90 gives k = -1, rest 0 and quadrant 3. The rest is taken in
// quarters before π comes in, which makes it exactly zero at multiples of 90.
ReducedAngle ReduceDegrees(double degrees) {
    const double quarters = degrees / 90.0;
    const double k = std::floor(quarters + 0.5);
    const double remainder = (quarters - k) * (std::numbers::pi / 2.0);
    // k mod 4 with the result in 0..3 for negative k as well.
    double m = std::fmod(k, 4.0);
    if (m < 0) m += 4.0;
    return ReducedAngle{remainder, static_cast<int>(m)};
}

}  // namespace

double CosDeg(double degrees) {
    // An infinite angle would reduce to NaN, and converting NaN to the integer quadrant is
    // undefined.
    if (!std::isfinite(degrees)) return std::nan("");
    const ReducedAngle r = ReduceDegrees(degrees);
    // The addition theorem for rest plus quadrant. One table factor is 0 and the other ±1, so at
    // 90 degrees the sum is exactly 1·0 - 0·1 = 0.
    return std::cos(r.remainder) * kQuadrantCos[r.quadrant] -
           std::sin(r.remainder) * kQuadrantSin[r.quadrant];
}

double SinDeg(double degrees) {
    if (!std::isfinite(degrees)) return std::nan("");
    const ReducedAngle r = ReduceDegrees(degrees);
    return std::sin(r.remainder) * kQuadrantCos[r.quadrant] +
           std::cos(r.remainder) * kQuadrantSin[r.quadrant];
}

double PositiveAngle(double x, double y) {
    const double angle = std::atan2(y, x);
    return angle < 0 ? angle + 2.0 * std::numbers::pi : angle;
}

double PointDistance(FloatPoint a, FloatPoint b) {
    const float dx = static_cast<float>(static_cast<double>(b.x) - a.x);
    const float dy = static_cast<float>(static_cast<double>(b.y) - a.y);
    return std::hypot(static_cast<double>(dx), static_cast<double>(dy));
}

IntRect NormalizeRect(const IntRect& rect) {
    IntRect r = rect;
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    return r;
}

double FarthestCornerDistance(const FloatRect& rect) {
    const double first = std::hypot(static_cast<double>(rect.x0), static_cast<double>(rect.y0));
    const double second = std::hypot(static_cast<double>(rect.x1), static_cast<double>(rect.y1));
    return first > second ? first : second;
}

FloatPoint SnapToGrid(const SnapGrid& grid, FloatPoint p) {
    // The same rounded origin is subtracted and added back, so nodes stay aligned to it. With
    // origin 0.5, step 1 and p.x = 2.2 the offset 1.7 becomes 2 and the result 2.5.
    const float ox = static_cast<float>(grid.originX);
    const float oy = static_cast<float>(grid.originY);
    const double dx = RoundToStep(static_cast<float>(static_cast<double>(p.x) - ox), grid.stepX);
    const double dy = RoundToStep(static_cast<float>(static_cast<double>(p.y) - oy), grid.stepY);
    return FloatPoint{static_cast<float>(dx + ox), static_cast<float>(dy + oy)};
}

FloatPoint UnitVector(FloatPoint v) {
    const double length = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
    if (length == 0.0) return v;
    return FloatPoint{static_cast<float>(v.x / length), static_cast<float>(v.y / length)};
}

FloatPoint RotatePointByDirection(FloatPoint p, FloatPoint direction, int sense) {
    const double length =
        std::hypot(static_cast<double>(direction.x), static_cast<double>(direction.y));
    if (length == 0.0) return p;
    const double c = direction.x / length;
    // The sense enters through the sine alone. For p = (1, 0) and direction (0, 2), sense +1 gives
    // (0, -1) and sense -1 gives (0, 1); the length of the direction cancels out.
    const double t = direction.y / length * sense;
    return FloatPoint{static_cast<float>(c * p.x + t * p.y), static_cast<float>(c * p.y - t * p.x)};
}

FloatPoint ComplexToPolarDeg(FloatPoint z) {
    // Negative zeros compare equal to 0 and are caught here too; atan2 would turn a real part of
    // -0 into 180 degrees.
    if (z.x == 0.0f && z.y == 0.0f) return FloatPoint{0.0f, 0.0f};
    const double magnitude = std::hypot(static_cast<double>(z.x), static_cast<double>(z.y));
    const double degrees =
        std::atan2(static_cast<double>(z.y), static_cast<double>(z.x)) * (180.0 / std::numbers::pi);
    return FloatPoint{static_cast<float>(magnitude), static_cast<float>(degrees)};
}
