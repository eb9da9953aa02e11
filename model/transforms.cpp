/*
 * Turns stored copy or move parameters into point images in two stages: StepValues reduces a step
 * number to two floats, and Apply, ApplyBack and LengthFactor read that pair according to the
 * kind. The pair must therefore come from a transform of the same kind, and one pair can serve
 * many points. Only rotation goes through the vector helpers.
 */
#include "model/transforms.h"

#include <cmath>

#include "model/model_doc.h"

namespace ModelSpace {

Vector2d NormalizeVector(Vector2d v) {
    const double length = std::hypot(v.x, v.y);
    // Only an exactly zero length skips the division, which would give NaN.
    if (length == 0.0) return v;
    return Vector2d{v.x / length, v.y / length};
}

Vector2d RotateByDirection(Vector2d v, Vector2d direction, int sign) {
    // Normalizing again removes the length error of a cosine and sine rounded to float, so that
    // turning does not also stretch v.
    const Vector2d u = NormalizeVector(direction);
    const double s = sign < 0 ? -u.y : u.y;
    return Vector2d{v.x * u.x - v.y * s, v.x * s + v.y * u.x};
}

CopyTransform::CopyTransform(const TransformParameters& parameters)
    : kind(parameters.kind),
      p{parameters.x, parameters.y},
      c{parameters.x2, parameters.y2},
      angle(parameters.angle),
      scale(parameters.scale),
      sine(parameters.sine),
      cosine(parameters.cosine) {}

TransformStep CopyTransform::StepValues(int32_t i) const {
    switch (kind) {
        case kTransformTranslate:
            return TransformStep{static_cast<float>(i * static_cast<double>(p.x)),
                                 static_cast<float>(i * static_cast<double>(p.y))};
        case kTransformRotate:
            return TransformStep{static_cast<float>(CosDeg(i * angle)),
                                 static_cast<float>(SinDeg(i * angle))};
        case kTransformScale: {
            const auto f = static_cast<float>(i > 0 ? scale : 1.0 / scale);
            return TransformStep{f, f};
        }
        case kTransformMirror:
            // Double-angle formulas: a vertical line (cosine 0, sine 1) gives (-1, 0), with which
            // Apply negates dx and keeps dy.
            return TransformStep{static_cast<float>(2.0 * cosine * cosine - 1.0),
                                 static_cast<float>(2.0 * sine * cosine)};
        default:
            return TransformStep{};
    }
}

FloatPoint CopyTransform::Apply(FloatPoint q, TransformStep step) const {
    const double dx = static_cast<double>(q.x) - c.x;
    const double dy = static_cast<double>(q.y) - c.y;
    const double s = step.s;
    const double t = step.t;
    switch (kind) {
        case kTransformTranslate:
            return FloatPoint{static_cast<float>(q.x + s), static_cast<float>(q.y + t)};
        case kTransformRotate: {
            // The sense of the rotation is already in the sign of t, so the sign argument stays 1.
            const Vector2d r = RotateByDirection(Vector2d{dx, dy}, Vector2d{s, t}, 1);
            return FloatPoint{static_cast<float>(c.x + r.x), static_cast<float>(c.y + r.y)};
        }
        case kTransformScale:
            return FloatPoint{static_cast<float>(c.x + dx * s), static_cast<float>(c.y + dy * t)};
        case kTransformMirror:
            return FloatPoint{static_cast<float>(c.x + dx * s + dy * t),
                              static_cast<float>(c.y + dx * t - dy * s)};
        default:
            return q;
    }
}

// Inverts the step values and reuses Apply. A mirror pair passes unchanged because mirroring twice
// restores the point; a scaling needs nonzero factors. The result is rounded to float again, so it
// can differ slightly from the starting point.
FloatPoint CopyTransform::ApplyBack(FloatPoint q, TransformStep step) const {
    TransformStep back = step;
    switch (kind) {
        case kTransformTranslate:
            back = TransformStep{-step.s, -step.t};
            break;
        case kTransformRotate:
            back.t = -step.t;
            break;
        case kTransformScale:
            back =
                TransformStep{static_cast<float>(1.0 / step.s), static_cast<float>(1.0 / step.t)};
            break;
        default:
            break;
    }
    return Apply(q, back);
}

double CopyTransform::LengthFactor(TransformStep step) const {
    return kind == kTransformScale ? static_cast<double>(step.s) : 1.0;
}

}  // namespace ModelSpace
