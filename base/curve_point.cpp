/*
 * Finds the segment holding an argument by bisection and evaluates its cubic in nested form, value
 * and slope from the same point.
 */
#include "base/curve_point.h"

double CubicValueAt(const CurvePoint& point, double x) {
    const double t = x - point.x;
    return point.y + t * (point.b + t * (point.c + t * static_cast<double>(point.d)));
}

double CubicSlopeAt(const CurvePoint& point, double x) {
    const double t = x - point.x;
    return point.b + t * (2.0 * point.c + 3.0 * t * point.d);
}

int CurveSegmentAt(std::span<const CurvePoint> points, double x) {
    const int n = static_cast<int>(points.size());
    if (n == 0) return -1;
    // Negated so that NaN, which fails every comparison, also ends here.
    if (!(x < points[n - 1].x)) return n - 1;
    if (x < points[0].x) return -1;
    // points[lo].x <= x < points[hi].x throughout.
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 1) {
        // With points at 0, 1, 2, 3 and x = 1.5, mid 1 raises lo, mid 2 lowers hi, and the answer
        // is 1.
        const int mid = lo + (hi - lo) / 2;
        if (x < points[mid].x)
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

double CurveValueAt(std::span<const CurvePoint> points, double x) {
    double value = 0;
    double slope = 0;
    CurveValueAndSlopeAt(points, x, value, slope);
    return value;
}

void CurveValueAndSlopeAt(std::span<const CurvePoint> points, double x, double& value,
                          double& slope) {
    const CurvePoint& first = points.front();
    // Catches each x for which CurveSegmentAt would answer -1, so the index below is valid.
    if (x <= first.x) {
        value = first.y + (x - first.x) * first.b;
        slope = first.b;
        return;
    }
    const CurvePoint& point = points[static_cast<std::size_t>(CurveSegmentAt(points, x))];
    value = CubicValueAt(point, x);
    slope = CubicSlopeAt(point, x);
}
