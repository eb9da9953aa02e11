#pragma once
// The geometry the wizard reads from a basic model when it converts the
// model into code: each edge becomes a statement that adds the edge again
// from its two ends and the angle of its arc.

namespace sondara {

struct ModelPoint {
    double x = 0;
    double y = 0;
};

// The angle in radians, 0 <= angle < 2 pi, of the arc that runs counter-
// clockwise from `start` to `end` around `center`: 0 for a straight edge
// (radius 0) and for an edge whose ends coincide; pi when the ends lie on
// one line through the centre (exactly opposite). The main program reports
// an arc's ends in that direction, so adding an edge from `start` to `end`
// with this angle rebuilds the same arc.
double ModelArcAngle(ModelPoint start, ModelPoint end, ModelPoint center, double radius);

}  // namespace sondara
