#pragma once
// Plane geometry shared by the model, the views and the field evaluators:
// points and vectors of 32-bit floats (the model stores its coordinates as
// floats, in metres), rectangles, grid snapping and angles. Computations run
// in double precision; results that are stored come back as floats.

#include <cstdint>

// A plane point or vector.
struct FloatPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Integer rectangle (pixels): left, top, right, bottom.
struct IntRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Float rectangle: x0 = left, y0 = top, x1 = right, y1 = bottom. In model
// coordinates a normalised rectangle has x0 <= x1 and y0 <= y1 (y0 is then the
// lower edge on screen). The empty rectangle has all four values equal to the
// largest float; a default-constructed rectangle is empty.
struct FloatRect {
    static constexpr float kEmptyValue = 3.4028235e38f;

    float x0 = kEmptyValue;
    float y0 = kEmptyValue;
    float x1 = kEmptyValue;
    float y1 = kEmptyValue;

    static FloatRect Empty() { return FloatRect{}; }

    // True when all four values are the largest float.
    bool IsEmpty() const;

    // Swaps x0 and x1 when x1 < x0, and y0 and y1 when y1 < y0.
    void Normalize();

    // True when x0 <= p.x <= x1 and y0 <= p.y <= y1.
    bool Contains(FloatPoint p) const;

    // The rectangle widened by dx on the left and right and by dy at the top
    // and bottom. The empty rectangle stays empty.
    FloatRect Inflated(float dx, float dy) const;

    // The point with x clamped into [x0, x1] and y into [y0, y1].
    FloatPoint Clamp(FloatPoint p) const;

    // The smallest rectangle holding both (normalised) rectangles; the union
    // with an empty rectangle is the other one.
    static FloatRect Union(const FloatRect& a, const FloatRect& b);

    // The common part of two normalised rectangles; empty when either is
    // empty or they do not overlap. Rectangles that only touch share a
    // degenerate (zero-width or zero-height) rectangle.
    static FloatRect Intersect(const FloatRect& a, const FloatRect& b);
};

bool operator==(const FloatRect& a, const FloatRect& b);

// A rectangular grid: origin and steps (doubles). Steps are positive.
struct SnapGrid {
    double originX = 0.0;
    double originY = 0.0;
    double stepX = 1.0;
    double stepY = 1.0;
};

// Cosine and sine of an angle in degrees, exact (0, 1, -1) at multiples of
// 90 degrees: the angle is reduced to the nearest right angle and a remainder
// within ±45 degrees.
double CosDeg(double degrees);
double SinDeg(double degrees);

// The angle of (x, y) in radians, in [0, 2π).
double PositiveAngle(double x, double y);

// Distance of two points; the coordinate differences are rounded to float
// first (as the model stores them), then the hypotenuse is taken in double.
double PointDistance(FloatPoint a, FloatPoint b);

// A copy with left <= right and top <= bottom.
IntRect NormalizeRect(const IntRect& rect);

// The larger of the distances of the corners (x0, y0) and (x1, y1) from the
// origin.
double FarthestCornerDistance(const FloatRect& rect);

// The grid node nearest to the point, computed per coordinate relative to
// the origin (rounded to float) so that large origins do not disturb the
// rounding.
FloatPoint SnapToGrid(const SnapGrid& grid, FloatPoint p);

// The vector divided by its length; a zero vector is returned unchanged.
FloatPoint UnitVector(FloatPoint v);

// With (c, s) the unit vector of `direction` and t = s·sense:
// (c·x + t·y, c·y - t·x). Sense +1 expresses p in axes turned by the angle of
// the direction; sense -1 turns p by that angle. A zero direction returns p.
FloatPoint RotatePointByDirection(FloatPoint p, FloatPoint direction, int sense);

// (magnitude, angle in degrees in (-180, 180]) of (x, y) seen as the complex
// number x + iy; (0, 0) gives (0, 0).
FloatPoint ComplexToPolarDeg(FloatPoint z);
