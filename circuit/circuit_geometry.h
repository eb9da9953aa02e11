#pragma once
// The integer geometry of circuits: world points on the circuit grid (y
// upwards, as in every drawing view), rectangles with half-open hit tests,
// quarter-turn rotations, grid snapping and the grid's dot spacing, and the
// small text helpers the editor shares with its pages.
//
// Rectangles are base's IntRect (left, top, right, bottom). A point lies in
// one when left <= x < right and top <= y < bottom: the left and top edges
// belong to it, the right and bottom edges do not.

#include <cstdint>
#include <functional>
#include <string>

#include "base/geometry.h"

struct CircuitPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const CircuitPoint&, const CircuitPoint&) = default;
    friend bool operator<(const CircuitPoint& a, const CircuitPoint& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    }
};

inline CircuitPoint operator+(CircuitPoint a, CircuitPoint b) { return {a.x + b.x, a.y + b.y}; }
inline CircuitPoint operator-(CircuitPoint a, CircuitPoint b) { return {a.x - b.x, a.y - b.y}; }

// World coordinates a circuit file or payload may hold. Everything the
// editor computes from them (pins, boxes, paste offsets, rotations) then
// stays far inside the int32 range.
inline constexpr std::int32_t kCircuitCoordinateLimit = 100000000;
bool IsCircuitCoordinate(std::int32_t v);

// The four rotations (and directions) of circuits: (1, 0), (0, 1), (-1, 0),
// (0, -1).
bool IsAxisUnit(CircuitPoint p);

// Complex product: (x, y) x (c, s) = (c x - s y, c y + s x).
CircuitPoint RotateBy(CircuitPoint v, CircuitPoint rotation);
// centre + rotation x (p - centre).
CircuitPoint RotatePointAbout(CircuitPoint p, CircuitPoint rotation, CircuitPoint centre);
// Both corners turned, then reordered so that left <= right, top <= bottom.
IntRect RotateRectAbout(const IntRect& r, CircuitPoint rotation, CircuitPoint centre);
IntRect TranslateRect(const IntRect& r, CircuitPoint delta);
IntRect InflateRect(const IntRect& r, std::int32_t dx, std::int32_t dy);
// Half-open test, see above.
bool PtInRect(const IntRect& r, CircuitPoint p);
FloatRect ToFloatRect(const IntRect& r);
// The centre of a rectangle, each coordinate (a + b) / 2 truncated toward 0.
CircuitPoint RectCentre(const IntRect& r);

// The circuit grid: world points are integers on it.
struct CircuitGrid {
    std::int32_t step = 10;
    std::int32_t majorEvery = 5;

    // Each coordinate becomes step x floor(trunc(v) / step + 0.5): the value
    // is cut toward zero first, then rounded to the nearest multiple (-14.9
    // gives -10, 15 gives 20). Answers float coordinates; callers cut them
    // to integers.
    FloatPoint Snap(FloatPoint p) const;
    // The same, cut to integers, as the editor places points.
    CircuitPoint SnapToInt(FloatPoint p) const;

    // The spacing of drawn dots at `pixelsPerUnit` (device pixels per world
    // unit along x): the step doubled while a step spans fewer than 4 whole
    // pixels. 0 when no grid can be drawn: a scale that is not a positive
    // finite number (a client of one pixel or less gives such scales) or so
    // small that no spacing in int32 spans 4 pixels.
    std::int32_t DotSpacing(double pixelsPerUnit) const;
    // The spacing of the plus signs: dot spacing x majorEvery.
    std::int32_t MajorSpacing(double pixelsPerUnit) const {
        return DotSpacing(pixelsPerUnit) * majorEvery;
    }
    // Calls `dot` for every grid dot of the (normalised) world rectangle:
    // x from spacing x (int)(x0 / spacing), y likewise, in steps of the
    // spacing up to x1 and y1; `major` is true where both coordinates are
    // multiples of the major spacing (a plus sign is drawn there). Nothing
    // when DotSpacing is 0 or the rectangle is empty. Answers the number of
    // dots visited.
    std::int64_t ForEachDot(
        const FloatRect& world, double pixelsPerUnit,
        const std::function<void(std::int32_t x, std::int32_t y, bool major)>& dot) const;
};

// The text between the n-th new-line character and the next one (n = 0 is
// the first line). A line with no new-line after it is empty: resource texts
// of the circuit kinds end each line with one.
std::string GetNthLine(const std::string& text, int n);

// Modifier flags of mouse gestures.
inline constexpr int kCircuitModControl = 8;
inline constexpr int kCircuitModShift = 4;
inline constexpr int kCircuitModAlt = 32;

// True when both members equal `value`.
bool IsUniformPair(FloatPoint p, float value);

// (x - h, y - h, x + h, y + h), h first rounded to a float.
FloatRect CircuitRectFromCenter(float x, float y, double halfSize);

// Number of characters of a UTF-8 text (bytes that do not continue a
// character).
int CountCharacters(const std::string& text);
