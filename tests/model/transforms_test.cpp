// The transforms of copy and move: step values per kind and step number,
// images of points against closed forms, the way back, and exact right
// angles.

#include "model/transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/model_doc.h"
#include "tests/model/model_edit_fixture.h"

namespace {

using namespace ModelSpace;
using model_edit_test::kPi;

// x and y are the displacement of a translation and the fixed point of the other kinds. value is
// an angle in radians for rotation and mirroring and the factor for scaling; translations pass 0.
CopyTransform Make(int32_t kind, float x, float y, double value) {
    TransformParameters p;
    p.Set(kind, x, y, value);
    return CopyTransform(p);
}

TEST(Transforms, NormalizeVector) {
    struct Row {
        const char* name;
        Vector2d in;
        Vector2d out;
    };
    // The last two rows rule out a plain sqrt(x*x + y*y): the square of 1e-300 underflows to 0 and
    // that of 3e300 overflows to infinity, so either length would lose the direction.
    const Row rows[] = {
        {"3-4-5", {3.0, 4.0}, {0.6, 0.8}},
        {"negative axis", {-2.0, 0.0}, {-1.0, 0.0}},
        {"zero stays zero", {0.0, 0.0}, {0.0, 0.0}},
        {"tiny keeps direction", {1e-300, -1e-300}, {std::sqrt(0.5), -std::sqrt(0.5)}},
        {"huge keeps direction", {3e300, 4e300}, {0.6, 0.8}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Vector2d v = NormalizeVector(row.in);
        EXPECT_NEAR(v.x, row.out.x, 1e-15);
        EXPECT_NEAR(v.y, row.out.y, 1e-15);
    }
}

TEST(Transforms, RotateByDirection) {
    struct Row {
        const char* name;
        Vector2d v;
        Vector2d direction;
        int sign;
        Vector2d out;
    };
    const double h = std::sqrt(0.5);
    // Only the angle of direction counts, not its length: (0, 2) turns like (0, 1), and (5, 5)
    // takes (2, 0) to (2h, 2h), still of length 2. A sign of -1 turns by the opposite angle. A
    // zero direction has no angle, and the result is then the zero vector, not v unchanged.
    const Row rows[] = {
        {"quarter turn counterclockwise", {1, 0}, {0, 2}, 1, {0, 1}},
        {"quarter turn clockwise", {1, 0}, {0, 2}, -1, {0, -1}},
        {"eighth turn", {2, 0}, {5, 5}, 1, {2 * h, 2 * h}},
        {"half turn", {1, 2}, {-3, 0}, 1, {-1, -2}},
        {"direction along x keeps v", {1, 2}, {7, 0}, -1, {1, 2}},
        {"zero direction gives zero", {1, 2}, {0, 0}, 1, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Vector2d r = RotateByDirection(row.v, row.direction, row.sign);
        EXPECT_NEAR(r.x, row.out.x, 1e-15);
        EXPECT_NEAR(r.y, row.out.y, 1e-15);
    }
}

TEST(Transforms, StepValues) {
    struct Row {
        const char* name;
        CopyTransform transform;
        int32_t step;
        double s;
        double t;
    };
    const double r3 = std::sqrt(3.0) / 2.0;
    // The meaning of s and t depends on the kind. A translation multiplies its displacement by the
    // step, while a rotation gives the cosine and sine of step times angle. Scaling puts the
    // factor in both, the same for steps 1 and 2, and its inverse for steps 0 and -1. A mirror
    // ignores the step and gives the cosine and sine of twice the line's angle, so 30 degrees
    // yields cos 60 = 0.5 and sin 60 = r3.
    const Row rows[] = {
        {"translation step 1", Make(kTransformTranslate, 10, -2, 0), 1, 10, -2},
        {"translation step 3", Make(kTransformTranslate, 10, -2, 0), 3, 30, -6},
        {"translation back", Make(kTransformTranslate, 10, -2, 0), -1, -10, 2},
        {"rotation 30 step 1", Make(kTransformRotate, 0, 0, kPi / 6), 1, r3, 0.5},
        {"rotation 30 step 2", Make(kTransformRotate, 0, 0, kPi / 6), 2, 0.5, r3},
        {"rotation 30 back", Make(kTransformRotate, 0, 0, kPi / 6), -1, r3, -0.5},
        {"rotation 90 step 3", Make(kTransformRotate, 0, 0, kPi / 2), 3, 0, -1},
        {"scaling step 1", Make(kTransformScale, 0, 0, 2.0), 1, 2, 2},
        {"scaling step 2: same factor", Make(kTransformScale, 0, 0, 2.0), 2, 2, 2},
        {"scaling step 0: inverse", Make(kTransformScale, 0, 0, 2.0), 0, 0.5, 0.5},
        {"scaling back", Make(kTransformScale, 0, 0, 4.0), -1, 0.25, 0.25},
        {"mirror 30: double angle", Make(kTransformMirror, 0, 0, kPi / 6), 1, 0.5, r3},
        {"mirror every step alike", Make(kTransformMirror, 0, 0, kPi / 6), -3, 0.5, r3},
        {"mirror 90", Make(kTransformMirror, 0, 0, kPi / 2), 1, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TransformStep v = row.transform.StepValues(row.step);
        EXPECT_NEAR(v.s, row.s, 1e-7);
        EXPECT_NEAR(v.t, row.t, 1e-7);
    }
}

TEST(Transforms, ApplyMatchesClosedForms) {
    struct Row {
        const char* name;
        CopyTransform transform;
        int32_t step;
        FloatPoint q;
        FloatPoint image;
    };
    // Rows about a centre can be checked by hand as offset, change, offset back. Scaling by 3
    // about (1, 1) takes (2, 3) to the offset (1, 2), then (3, 6), then (4, 7). The 180 degree row
    // is the 90 degree rotation at step 2.
    const Row rows[] = {
        // The centre plays no part in a translation.
        {"translation", Make(kTransformTranslate, 10, 0, 0), 2, {1, 2}, {21, 2}},
        {"rotation 90 about (1,1)", Make(kTransformRotate, 1, 1, kPi / 2), 1, {2, 1}, {1, 2}},
        {"rotation 180 about (1,1)", Make(kTransformRotate, 1, 1, kPi / 2), 2, {3, 1}, {-1, 1}},
        {"rotation back", Make(kTransformRotate, 1, 1, kPi / 2), -1, {2, 1}, {1, 0}},
        {"scaling 3 about (1,1)", Make(kTransformScale, 1, 1, 3.0), 1, {2, 3}, {4, 7}},
        {"scaling back about (1,1)", Make(kTransformScale, 1, 1, 2.0), -1, {5, 3}, {3, 2}},
        // The line y = x + 1 through (0, 1): (a, b) goes to (b - 1, a + 1).
        {"mirror 45 through (0,1)", Make(kTransformMirror, 0, 1, kPi / 4), 1, {2, 1}, {0, 3}},
        // The vertical line x = 2: (a, b) goes to (4 - a, b).
        {"mirror 90 through (2,0)", Make(kTransformMirror, 2, 0, kPi / 2), 1, {1, 5}, {3, 5}},
        {"mirror 0: the x axis", Make(kTransformMirror, 0, 0, 0.0), 1, {3, 4}, {3, -4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FloatPoint p = row.transform.Apply(row.q, row.transform.StepValues(row.step));
        // Coordinates are floats, and near 21, the largest one here, neighbouring floats lie about
        // 1.9e-6 apart. The tolerance therefore allows one such step of rounding.
        EXPECT_NEAR(p.x, row.image.x, 2e-6);
        EXPECT_NEAR(p.y, row.image.y, 2e-6);
    }
}

TEST(Transforms, ApplyBackUndoesApply) {
    const CopyTransform transforms[] = {
        Make(kTransformTranslate, 3.5f, -1.25f, 0), Make(kTransformRotate, 1, 2, 0.7),
        Make(kTransformScale, -1, 0.5f, 2.5), Make(kTransformMirror, 1, -1, 1.1)};
    const char* names[] = {"translation", "rotation", "scaling", "mirroring"};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(names[k]);
        const CopyTransform& x = transforms[k];
        // Counting starts at 1 because step 0 of a scaling is already the inverse factor: steps 0
        // and -0 would both shrink by 2.5 and not cancel.
        for (int32_t i = 1; i <= 3; ++i) {
            const TransformStep step = x.StepValues(i);
            // The point lies off every centre and off the mirror line. A point on them would stay
            // fixed and pass whatever the step values were.
            const FloatPoint q{1.75f, -0.5f};
            // ApplyBack takes the same step values that Apply used, not those of the negated step.
            const FloatPoint back = x.ApplyBack(x.Apply(q, step), step);
            EXPECT_NEAR(back.x, q.x, 1e-5);
            EXPECT_NEAR(back.y, q.y, 1e-5);
            // Step -i takes step i back as well (the move worker's rule).
            const FloatPoint undone = x.Apply(x.Apply(q, step), x.StepValues(-i));
            EXPECT_NEAR(undone.x, q.x, 1e-5);
            EXPECT_NEAR(undone.y, q.y, 1e-5);
        }
    }
}

TEST(Transforms, QuarterTurnsAreExact) {
    const CopyTransform x = Make(kTransformRotate, 0.5f, -0.25f, kPi / 2);
    const FloatPoint q{1.5f, 0.75f};
    // Closed form: d = (1, 1) turns to (-1, 1), (-1, -1), (1, -1), (1, 1).
    const FloatPoint expected[] = {{-0.5f, 0.75f}, {-0.5f, -1.25f}, {1.5f, -1.25f}, {1.5f, 0.75f}};
    // Each pass starts from q again, so i quarter turns are made in one step and no error is
    // carried over. The fourth turn must give q itself.
    for (int32_t i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const FloatPoint p = x.Apply(q, x.StepValues(i));
        // Exact comparison is possible because the centre, q and the images are multiples of 0.25,
        // which a float holds without rounding.
        EXPECT_EQ(p.x, expected[i - 1].x);
        EXPECT_EQ(p.y, expected[i - 1].y);
    }
}

TEST(Transforms, LengthFactorAndOrientation) {
    EXPECT_EQ(Make(kTransformScale, 0, 0, 3.0).LengthFactor(TransformStep{3, 3}), 3.0);
    // The pair (0.5, 0.8) is no true cosine and sine, since its squares add up to 0.89. The factor
    // of a rotation must be 1 from its kind alone, not from the length of the step.
    EXPECT_EQ(Make(kTransformRotate, 0, 0, 1.0).LengthFactor(TransformStep{0.5f, 0.8f}), 1.0);
    EXPECT_TRUE(Make(kTransformMirror, 0, 0, 1.0).Reverses());
    // A factor of -1 takes (x, y) to (-x, -y), which is a half turn in the plane and keeps the
    // orientation. Only the mirror swaps left and right.
    EXPECT_FALSE(Make(kTransformScale, 0, 0, -1.0).Reverses());
    // A kind outside 0..3 leaves points where they are.
    CopyTransform odd;
    odd.kind = 7;
    const FloatPoint p = odd.Apply(FloatPoint{1, 2}, odd.StepValues(1));
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
}

}  // namespace
