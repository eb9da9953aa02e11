/*
 * Provides the arithmetic for placing circuit symbols and drawing their grid, plus small text
 * helpers. Turns are integer vectors multiplied in by RotateBy, which the point and rectangle
 * rotations share. Grid work starts from float positions: SnapToInt builds on Snap, and ForEachDot
 * takes its spacing from DotSpacing, where 0 means that no dots are drawn. The functions keep no
 * state between calls.
 */
#include "circuit/circuit_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

bool IsCircuitCoordinate(std::int32_t v) {
    return v >= -kCircuitCoordinateLimit && v <= kCircuitCoordinateLimit;
}

bool IsAxisUnit(CircuitPoint p) {
    return (p.x == 0 && (p.y == 1 || p.y == -1)) || (p.y == 0 && (p.x == 1 || p.x == -1));
}

// Treats r as the cosine and sine of the turn, so r must be an axis unit or the result is scaled
// too. Turning (30, 0) by (0, 1) gives (0, 30).
CircuitPoint RotateBy(CircuitPoint v, CircuitPoint r) {
    return {r.x * v.x - r.y * v.y, r.x * v.y + r.y * v.x};
}

CircuitPoint RotatePointAbout(CircuitPoint p, CircuitPoint rotation, CircuitPoint centre) {
    return centre + RotateBy(p - centre, rotation);
}

IntRect RotateRectAbout(const IntRect& r, CircuitPoint rotation, CircuitPoint centre) {
    const CircuitPoint a = RotatePointAbout({r.left, r.top}, rotation, centre);
    const CircuitPoint b = RotatePointAbout({r.right, r.bottom}, rotation, centre);
    // A turn can swap which corner is left or top, so the edges are sorted again. The rectangle
    // (0, 0, 60, 10) turned by (0, 1) about the origin has corners (0, 0) and (-10, 60) and
    // becomes (-10, 0, 0, 60).
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

IntRect TranslateRect(const IntRect& r, CircuitPoint d) {
    return {r.left + d.x, r.top + d.y, r.right + d.x, r.bottom + d.y};
}

IntRect InflateRect(const IntRect& r, std::int32_t dx, std::int32_t dy) {
    return {r.left - dx, r.top - dy, r.right + dx, r.bottom + dy};
}

// The right and bottom edges are outside, so a point on the border shared by two adjacent
// rectangles belongs to one of them.
bool PtInRect(const IntRect& r, CircuitPoint p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

FloatRect ToFloatRect(const IntRect& r) {
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

CircuitPoint RectCentre(const IntRect& r) {
    // Integer division cuts toward zero: edges 0 and 5 give 2, and -5 and 0 give -2.
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

namespace {

// Drops the fraction first, then takes the nearest multiple with halves going up; step must not be
// 0. With step 10, 14.9 gives 10, 15 gives 20 and -15 gives -10.
float SnapValue(float v, std::int32_t step) {
    const double cut = std::trunc(static_cast<double>(v));
    return static_cast<float>(step * std::floor(cut / step + 0.5));
}

std::int32_t ToInt(float v) {
    // Cut toward zero; values outside int32 (a view scrolled absurdly far)
    // are clamped instead of overflowing.
    if (!(v == v)) return 0;
    // A double holds both int32 limits exactly, so the comparisons below are exact and the final
    // cast only sees values that fit.
    const double d = std::trunc(static_cast<double>(v));
    if (d >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (d <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(d);
}

}  // namespace

FloatPoint CircuitGrid::Snap(FloatPoint p) const {
    return {SnapValue(p.x, step), SnapValue(p.y, step)};
}

CircuitPoint CircuitGrid::SnapToInt(FloatPoint p) const {
    const FloatPoint s = Snap(p);
    return {ToInt(s.x), ToInt(s.y)};
}

std::int32_t CircuitGrid::DotSpacing(double pixelsPerUnit) const {
    // The negated comparison also catches a NaN scale.
    if (!(pixelsPerUnit > 0.0) || !std::isfinite(pixelsPerUnit) || step <= 0) return 0;
    std::int64_t spacing = step;
    // Doubles the spacing until dots are at least 4 whole pixels apart. With step 10 and 0.25
    // pixels per unit, 10 gives 2 and 20 gives 5, so the answer is 20.
    while (static_cast<std::int64_t>(static_cast<double>(spacing) * pixelsPerUnit) < 4) {
        spacing *= 2;
        // Keeps spacing times majorEvery within 32 bits; the max avoids a division by zero.
        if (spacing > std::numeric_limits<std::int32_t>::max() / std::max(majorEvery, 1)) return 0;
    }
    return static_cast<std::int32_t>(spacing);
}

std::int64_t CircuitGrid::ForEachDot(
    const FloatRect& world, double pixelsPerUnit,
    const std::function<void(std::int32_t, std::int32_t, bool)>& dot) const {
    const std::int32_t spacing = DotSpacing(pixelsPerUnit);
    if (spacing == 0 || world.IsEmpty()) return 0;
    FloatRect r = world;
    r.Normalize();
    const std::int64_t major = static_cast<std::int64_t>(spacing) * majorEvery;
    // Cutting toward zero starts at or before a positive edge and at the first multiple inside a
    // negative one: with spacing 10, 25 gives 20 and -25 gives -20. No dot in view is skipped.
    const auto start = [spacing](float v) {
        return static_cast<std::int64_t>(spacing) *
               static_cast<std::int64_t>(std::trunc(static_cast<double>(v) / spacing));
    };
    std::int64_t count = 0;
    for (std::int64_t x = start(r.x0); x <= r.x1; x += spacing) {
        for (std::int64_t y = start(r.y0); y <= r.y1; y += spacing) {
            if (x < std::numeric_limits<std::int32_t>::min() ||
                x > std::numeric_limits<std::int32_t>::max() ||
                y < std::numeric_limits<std::int32_t>::min() ||
                y > std::numeric_limits<std::int32_t>::max())
                continue;
            // A major dot needs both coordinates on a major multiple. The test major > 0 comes
            // first so that a majorEvery of 0 never reaches the remainder.
            const bool isMajor = major > 0 && x % major == 0 && y % major == 0;
            // The callback may be empty; the dots are still counted.
            if (dot) dot(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), isMajor);
            ++count;
        }
    }
    return count;
}

// Lines count from 0, and a line needs its closing newline: for "a\nb", n = 0 gives "a" and n = 1
// gives an empty string.
std::string GetNthLine(const std::string& text, int n) {
    std::size_t begin = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t nl = text.find('\n', begin);
        if (nl == std::string::npos) return {};
        begin = nl + 1;
    }
    const std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) return {};
    return text.substr(begin, end - begin);
}

bool IsUniformPair(FloatPoint p, float value) { return p.x == value && p.y == value; }

FloatRect CircuitRectFromCenter(float x, float y, double halfSize) {
    const float h = static_cast<float>(halfSize);
    return {x - h, y - h, x + h, y + h};
}

// Counts UTF-8 characters by skipping continuation bytes, whose top bits are 10. The bytes C3 A9
// count as one.
int CountCharacters(const std::string& text) {
    int n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
