/*
 * Rounds a point to the grid, then corrects x and y independently, each by at most one step.
 */
#include "views/view_grid.h"

#include <algorithm>

#include "base/nice_number.h"

FloatPoint ViewGrid::Snap(const ViewGrid& grid, FloatPoint point, const FloatRect& bounds) {
    FloatPoint p = SnapToGrid(grid, point);
    // A longer side of 1000 gives about 0.0012, so float rounding at an edge doesn't push an edge
    // point inwards.
    const double tol = std::max(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0) * 10.0 * 1.1920929e-7;
    if (p.x < bounds.x0 - tol) {
        p.x = static_cast<float>(p.x + grid.stepX);
    } else if (p.x > bounds.x1 + tol) {
        p.x = static_cast<float>(p.x - grid.stepX);
    }
    if (p.y < bounds.y0 - tol) {
        p.y = static_cast<float>(p.y + grid.stepY);
    } else if (p.y > bounds.y1 + tol) {
        p.y = static_cast<float>(p.y - grid.stepY);
    }
    return p;
}

ViewGrid ViewGrid::NiceSteps(const ViewGrid& source) {
    return ViewGrid(0.0, 0.0, RoundToNiceNumber(source.stepX), RoundToNiceNumber(source.stepY));
}
