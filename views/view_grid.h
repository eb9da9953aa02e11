#pragma once
// ViewGrid: the user grid of the drawing views (origin and steps, doubles)
// and its snapping.

#include "base/geometry.h"

struct ViewGrid : SnapGrid {
    ViewGrid() = default;
    ViewGrid(double ox, double oy, double sx, double sy) : SnapGrid{ox, oy, sx, sy} {}

    // The grid point nearest to `point`, kept within `bounds`: a snap that
    // falls more than a rounding tolerance (10 float epsilons of the larger
    // side) outside moves one step back in.
    static FloatPoint Snap(const ViewGrid& grid, FloatPoint point, const FloatRect& bounds);
    // Origin (0, 0) and the source's steps rounded to 1, 2 or 5 times a
    // power of ten.
    static ViewGrid NiceSteps(const ViewGrid& source);
};
