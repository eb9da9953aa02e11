#include "study/sondara/model_to_code.h"

#include <cmath>
#include <numbers>

namespace sondara {

double ModelArcAngle(ModelPoint start, ModelPoint end, ModelPoint center, double radius) {
    if (radius == 0 || (start.x == end.x && start.y == end.y)) return 0;
    const double ux = start.x - center.x;
    const double uy = start.y - center.y;
    const double vx = end.x - center.x;
    const double vy = end.y - center.y;
    const double cross = ux * vy - uy * vx;
    if (cross == 0) return std::numbers::pi;
    double angle = std::atan2(cross, ux * vx + uy * vy);
    if (angle < 0) angle += 2 * std::numbers::pi;
    return angle;
}

}  // namespace sondara
