#pragma once
// The geometric transforms of copy and move: translation, rotation about a
// point, scaling about a point and mirroring in a line through a point.
//
// A transform is applied in steps. Step i of a copy places the i-th copy;
// the move applies step +1 and, to take a move back, step -1. The step
// values are a pair of floats whose meaning depends on the kind:
// - translation: the displacement i·p;
// - rotation: the cosine and sine of i·angle (exact at right angles);
// - scaling: (f, f), f = scale for i > 0 and 1 / scale otherwise, so every
//   copy gets the same factor;
// - mirroring: the cosine and sine of twice the mirror line's angle, the
//   same for every step (a mirror is its own inverse).
// Points are model coordinates (floats, metres); the arithmetic runs in
// double precision and the result is rounded to float once.

#include <cstdint>

#include "base/geometry.h"

namespace ModelSpace {

struct TransformParameters;

// A vector of two doubles.
struct Vector2d {
    double x = 0.0;
    double y = 0.0;
};

// The vector divided by its length (the hypotenuse); a zero vector is
// returned unchanged.
Vector2d NormalizeVector(Vector2d v);

// Turns `v` by the angle of `direction` (taken as a unit vector through
// NormalizeVector): counterclockwise for a positive sign, clockwise for a
// negative one. A zero direction gives the zero vector.
Vector2d RotateByDirection(Vector2d v, Vector2d direction, int sign);

// The kinds of a transform (signed 32-bit in TransformParameters).
enum TransformKind : int32_t {
    kTransformTranslate = 0,
    kTransformRotate = 1,
    kTransformScale = 2,
    kTransformMirror = 3,
};

// The step values of one step of a transform (see the file comment).
struct TransformStep {
    float s = 0.0f;
    float t = 0.0f;
};

// A copy of the TransformParameters of a copy or move: the kind, the point
// p (the displacement of a translation), the centre c (the same point
// again; the fixed point of rotation, scaling and mirroring), the angle in
// degrees, the scale and the sine and cosine of the angle.
struct CopyTransform {
    int32_t kind = kTransformTranslate;
    FloatPoint p;
    FloatPoint c;
    double angle = 0.0;
    double scale = 1.0;
    double sine = 0.0;
    double cosine = 1.0;

    CopyTransform() = default;
    explicit CopyTransform(const TransformParameters& parameters);

    // The step values of step i (i may be negative; see the file comment).
    TransformStep StepValues(int32_t i) const;

    // The image of q under the step: with d = q − c,
    // translation q + (s, t); rotation c + d turned by the direction (s, t);
    // scaling c + (d.x·s, d.y·t); mirroring c + (d.x·s + d.y·t, d.x·t − d.y·s).
    // A kind outside 0..3 leaves q unchanged.
    FloatPoint Apply(FloatPoint q, TransformStep step) const;

    // Takes a point placed by Apply with the same step back to where it
    // came from: the translation by (−s, −t), the rotation by the opposite
    // direction, the scaling by (1/s, 1/t) and the mirroring by itself.
    FloatPoint ApplyBack(FloatPoint q, TransformStep step) const;

    // What lengths (radii, spacings) are multiplied by under the step: the
    // factor s of a scaling, 1 for every other kind.
    double LengthFactor(TransformStep step) const;

    // Whether the transform turns the plane over (mirroring), so that a
    // counterclockwise arc becomes a clockwise one.
    bool Reverses() const { return kind == kTransformMirror; }
};

}  // namespace ModelSpace
