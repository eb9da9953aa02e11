#pragma once
// The points of a material curve and the one evaluation of them. The
// editable curve (SplineCurve, which the curve editor draws) and the curve
// the solvers and post-processors use (MaterialCurve, read from the stored
// coefficients) both evaluate through these functions, so the curve a user
// sees is the curve that is solved with.

#include <span>

// One point of a material curve and the cubic of the segment that starts at
// it: y(x) = y + b t + c t² + d t³ with t = x - this->x. The last point's
// coefficients describe the curve beyond its x. 20 bytes, five little-endian
// 32-bit floats in this order, in stored property bodies and in streams.
struct CurvePoint {
    float x = 0;  // argument at the start of the segment, strictly increasing
    float y = 0;  // value at x
    float b = 0;  // slope at x
    float c = 0;  // second-order coefficient
    float d = 0;  // third-order coefficient
};

// The cubic of `point` and its derivative at argument x (any x: the cubic is
// continued beyond its segment). Evaluated in double precision from the
// stored floats.
double CubicValueAt(const CurvePoint& point, double x);
double CubicSlopeAt(const CurvePoint& point, double x);

// Index of the point whose cubic gives the curve at x: the point with the
// largest x not above x (the last point from its x on, and for an x that is
// not a number); -1 when x lies below the first point or there is no point.
// `points` must have strictly increasing x.
int CurveSegmentAt(std::span<const CurvePoint> points, double x);

// y(x) of the curve of `points` (at least one, strictly increasing x): up to
// the first x the straight line y0 + (x - x0) b0, from there the cubic of the
// segment holding x, beyond the last x the last point's cubic.
double CurveValueAt(std::span<const CurvePoint> points, double x);

// y(x) and dy/dx as CurveValueAt evaluates them (slope b0 up to the first x).
void CurveValueAndSlopeAt(std::span<const CurvePoint> points, double x, double& value,
                          double& slope);
