/*
 * Checks the two-dimensional tensor and matrix routines against results worked out a second way.
 * Inputs are expanded by Full into plain 2×2 arrays of doubles, multiplied by Mul and compared
 * entry by entry, so the oracle shares no arithmetic with the routines under test. Rotation and
 * principal axes are also checked through properties that must hold whatever the formula, such as
 * kept invariants, undone turns and the eigenvector equation. Float results get looser tolerances
 * than double ones.
 */
#include "base/tensor.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace {

// Independent oracle: the full matrix of a tensor and plain products.
struct M2 {
    // The first index is the row and the second the column. Float components widen to double
    // exactly, so the expansion adds no error.
    double a[2][2];
};

// A symmetric tensor stores its off-diagonal component once, so it is written to both corners
// here.
M2 Full(const SymTensor2F& t) { return M2{{{t.xx, t.xy}, {t.xy, t.yy}}}; }
M2 Full(const SymTensor2& t) { return M2{{{t.xx, t.xy}, {t.xy, t.yy}}}; }
M2 Full(const Matrix2& m) { return M2{{{m.m00, m.m01}, {m.m10, m.m11}}}; }

M2 Mul(const M2& x, const M2& y) {
    // The zero initialisation matters because the loop adds each product to what the entry already
    // holds.
    M2 r{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) r.a[i][j] += x.a[i][k] * y.a[k][j];
    return r;
}

M2 Transpose(const M2& x) { return M2{{{x.a[0][0], x.a[1][0]}, {x.a[0][1], x.a[1][1]}}}; }

void ExpectMatrixNear(const M2& x, const M2& y, double tol) {
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NEAR(x.a[i][j], y.a[i][j], tol) << i << "," << j;
}

// ---------------------------------------------------------------------------
// Rotation

TEST(TensorTest, PureShearTurnedBy45DegreesIsDiagonal) {
    const float tau = 3.5f;
    const SymTensor2F shear{0, 0, tau};
    // The direction (1, 1) gives c = s = 1/√2, so xx becomes 2·c·s·tau = tau and yy becomes -tau.
    const SymTensor2F turned = RotateTensor(shear, {1, 1}, 1);
    EXPECT_FLOAT_EQ(turned.xx, tau);
    EXPECT_FLOAT_EQ(turned.yy, -tau);
    // The expected value is zero, where a relative comparison leaves practically no room for
    // rounding, hence the absolute tolerance.
    EXPECT_NEAR(turned.xy, 0.0f, 1e-6f);
    // The opposite sense turns the other way: the axes swap roles.
    const SymTensor2F back = RotateTensor(shear, {1, 1}, -1);
    EXPECT_FLOAT_EQ(back.xx, -tau);
    EXPECT_FLOAT_EQ(back.yy, tau);
    EXPECT_NEAR(back.xy, 0.0f, 1e-6f);
}

// A zero vector can't be normalised, so the tensor must come back as it went in. The comparisons
// are exact because no rounding is acceptable on this path.
TEST(TensorTest, RotateTensorWithZeroDirectionReturnsTheInput) {
    const SymTensor2F t{1.5f, -2.0f, 0.25f};
    const SymTensor2F r = RotateTensor(t, {0, 0}, 1);
    EXPECT_EQ(r.xx, t.xx);
    EXPECT_EQ(r.yy, t.yy);
    EXPECT_EQ(r.xy, t.xy);
}

struct RotationRow {
    const char* name;
    SymTensor2F t;
    // Need not have unit length; the rows include vectors such as (2, 7), and only the angle may
    // influence the result.
    FloatPoint direction;
    int sense;
};

// Components are listed as xx, yy, xy. In the quarter turn, (0, 3) gives c = 0 and s = 1, so {4,
// 9, 1} becomes {9, 4, -1}: the normal components swap and the shear changes sign.
const RotationRow kRotationRows[] = {
    {"uniaxial_30deg", {10, 0, 0}, {0.8660254f, 0.5f}, 1},
    {"general_unnormalised_direction", {3, -1, 2}, {2, 7}, 1},
    {"general_opposite_sense", {3, -1, 2}, {2, 7}, -1},
    {"quarter_turn_swaps_axes", {4, 9, 1}, {0, 3}, 1},
    {"half_turn_is_identity", {4, 9, 1}, {-1, 0}, 1},
    {"second_quadrant_direction", {-5, 2, -3}, {-1, 2}, 1},
    {"isotropic_unchanged", {2, 2, 0}, {1, 3}, -1},
};

TEST(TensorTest, RotateTensorTable) {
    for (const RotationRow& row : kRotationRows) {
        SCOPED_TRACE(row.name);
        const SymTensor2F r = RotateTensor(row.t, row.direction, row.sense);

        // Oracle: Q·T·Qᵀ with the rows of Q the turned axes (c, s·sense),
        // (-s·sense, c).
        const double len = std::hypot(row.direction.x, row.direction.y);
        // The sense only flips the sign of s, which turns Q into its transpose and therefore into
        // the inverse rotation.
        const double c = row.direction.x / len, s = row.direction.y / len * row.sense;
        const M2 q{{{c, s}, {-s, c}}};
        const M2 expected = Mul(Mul(q, Full(row.t)), Transpose(q));
        ExpectMatrixNear(Full(r), expected, 1e-5);

        // Invariants: trace and determinant.
        EXPECT_NEAR(r.xx + r.yy, row.t.xx + row.t.yy, 1e-5);
        // The determinant multiplies components together, which magnifies their rounding errors,
        // so it is allowed ten times the tolerance of the trace.
        EXPECT_NEAR(r.xx * r.yy - r.xy * r.xy, row.t.xx * row.t.yy - row.t.xy * row.t.xy, 1e-4);

        // Consistency with the point rotation: (T·p)' = T'·p'.
        const FloatPoint p{0.6f, -1.3f};
        const FloatPoint tp{row.t.xx * p.x + row.t.xy * p.y, row.t.xy * p.x + row.t.yy * p.y};
        // The left side applies the tensor first and then rotates; the right side rotates the
        // point and applies the rotated tensor. They agree only if both functions share one sign
        // convention for the sense.
        const FloatPoint lhs = RotatePointByDirection(tp, row.direction, row.sense);
        const FloatPoint pp = RotatePointByDirection(p, row.direction, row.sense);
        EXPECT_NEAR(lhs.x, r.xx * pp.x + r.xy * pp.y, 1e-5);
        EXPECT_NEAR(lhs.y, r.xy * pp.x + r.yy * pp.y, 1e-5);

        // The opposite sense undoes the rotation.
        const SymTensor2F undone = RotateTensor(r, row.direction, -row.sense);
        EXPECT_NEAR(undone.xx, row.t.xx, 1e-5);
        EXPECT_NEAR(undone.yy, row.t.yy, 1e-5);
        EXPECT_NEAR(undone.xy, row.t.xy, 1e-5);
    }
}

// ---------------------------------------------------------------------------
// Principal values and directions

struct PrincipalRow {
    const char* name;
    SymTensor2 t;
    // The algebraically larger value, not the one of larger magnitude: the compression row expects
    // about -2.76 as major and -7.24 as minor.
    double major;
    double minor;
};

// The expected values are p ± r, with p the mean of xx and yy and r = hypot((xx - yy) / 2, xy).
// For {-1, 6, -2.5} that is p = 2.5 and r = hypot(3.5, 2.5).
const PrincipalRow kPrincipalRows[] = {
    {"diagonal_xx_larger", {5, 2, 0}, 5, 2},
    {"diagonal_yy_larger", {2, 5, 0}, 5, 2},
    {"pure_shear", {0, 0, 3}, 3, -3},
    {"negative_shear", {0, 0, -3}, 3, -3},
    {"general", {4, 1, 2}, 2.5 + 2.5, 2.5 - 2.5},  // p = 2.5, r = hypot(1.5, 2) = 2.5
    {"general_yy_larger", {-1, 6, -2.5}, 2.5 + std::hypot(3.5, 2.5), 2.5 - std::hypot(3.5, 2.5)},
    {"compression", {-3, -7, 1}, -5 + std::hypot(2.0, 1.0), -5 - std::hypot(2.0, 1.0)},
};

void CheckEigenPair(const M2& t, double lambda, double ux, double uy, double tol) {
    // The unit length is checked first because a zero vector would satisfy both equations below
    // for any lambda. The overall sign of the vector is left free.
    EXPECT_NEAR(std::hypot(ux, uy), 1.0, tol);
    EXPECT_NEAR(t.a[0][0] * ux + t.a[0][1] * uy, lambda * ux, tol);
    EXPECT_NEAR(t.a[1][0] * ux + t.a[1][1] * uy, lambda * uy, tol);
}

TEST(TensorTest, PrincipalAxes2Table) {
    for (const PrincipalRow& row : kPrincipalRows) {
        SCOPED_TRACE(row.name);
        Matrix2 dirs;
        const PrincipalPair v = PrincipalAxes2(row.t, &dirs);
        EXPECT_NEAR(v.major, row.major, 1e-12);
        EXPECT_NEAR(v.minor, row.minor, 1e-12);
        EXPECT_GE(v.major, v.minor);
        // Eigenpairs: first row major, second row minor; orthogonal.
        CheckEigenPair(Full(row.t), v.major, dirs.m00, dirs.m01, 1e-12);
        CheckEigenPair(Full(row.t), v.minor, dirs.m10, dirs.m11, 1e-12);
        EXPECT_NEAR(dirs.m00 * dirs.m10 + dirs.m01 * dirs.m11, 0.0, 1e-12);
        // The major direction is the minor one turned by +90 degrees.
        EXPECT_DOUBLE_EQ(dirs.m00, -dirs.m11);
        EXPECT_DOUBLE_EQ(dirs.m01, dirs.m10);
        // Values without directions are the same.
        const PrincipalPair plain = PrincipalAxes2(row.t);
        EXPECT_EQ(plain.major, v.major);
        EXPECT_EQ(plain.minor, v.minor);
    }
}

TEST(TensorTest, PrincipalValues2TableInFloats) {
    for (const PrincipalRow& row : kPrincipalRows) {
        SCOPED_TRACE(row.name);
        // The table components are all exactly representable as floats, so the narrowing loses
        // nothing and the tolerance covers only the computation.
        const SymTensor2F t{static_cast<float>(row.t.xx), static_cast<float>(row.t.yy),
                            static_cast<float>(row.t.xy)};
        std::array<FloatPoint, 2> dirs{};
        const PrincipalPairF v = PrincipalValues2(t, &dirs);
        EXPECT_NEAR(v.major, row.major, 1e-5);
        EXPECT_NEAR(v.minor, row.minor, 1e-5);
        CheckEigenPair(Full(t), v.major, dirs[0].x, dirs[0].y, 1e-5);
        CheckEigenPair(Full(t), v.minor, dirs[1].x, dirs[1].y, 1e-5);
        // Turning the tensor into its major axis diagonalises it.
        const SymTensor2F turned = RotateTensor(t, dirs[0], 1);
        EXPECT_NEAR(turned.xx, v.major, 1e-5);
        EXPECT_NEAR(turned.yy, v.minor, 1e-5);
        EXPECT_NEAR(turned.xy, 0.0f, 1e-5);
        // Values without directions are the same bits.
        const PrincipalPairF plain = PrincipalValues2(t);
        // Comparing bits also separates +0 from -0, which == treats as equal; the row named
        // general has a minor value of zero.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(plain.major), std::bit_cast<std::uint32_t>(v.major));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(plain.minor), std::bit_cast<std::uint32_t>(v.minor));
    }
}

// With equal normal components and no shear, every direction is principal, so none is singled out
// and zero vectors are returned. Code that uses the directions must not assume unit length here.
// The 9s prove that the outputs are really written.
TEST(TensorTest, IsotropicTensorHasZeroDirections) {
    Matrix2 dirs{9, 9, 9, 9};
    const PrincipalPair v = PrincipalAxes2(SymTensor2{1, 1, 0}, &dirs);
    EXPECT_EQ(v.major, 1.0);
    EXPECT_EQ(v.minor, 1.0);
    EXPECT_EQ(dirs.m00, 0.0);
    EXPECT_EQ(dirs.m01, 0.0);
    EXPECT_EQ(dirs.m10, 0.0);
    EXPECT_EQ(dirs.m11, 0.0);

    std::array<FloatPoint, 2> fdirs{FloatPoint{9, 9}, FloatPoint{9, 9}};
    const PrincipalPairF fv = PrincipalValues2(SymTensor2F{1, 1, 0}, &fdirs);
    EXPECT_EQ(fv.major, 1.0f);
    EXPECT_EQ(fv.minor, 1.0f);
    EXPECT_EQ(fdirs[0].x, 0.0f);
    EXPECT_EQ(fdirs[0].y, 0.0f);
    EXPECT_EQ(fdirs[1].x, 0.0f);
    EXPECT_EQ(fdirs[1].y, 0.0f);
}

// ---------------------------------------------------------------------------
// Matrix algebra

const Matrix2 kA{1, 2, 3, 4};
// Neither matrix is symmetric, so swapped operands or a forgotten transposition change the
// products.
const Matrix2 kB{-2, 0.5, 7, 3};
// The determinant is 2·(-1) - 0.75² = -2.5625, well away from zero, as the inverse test needs.
const SymTensor2 kT{2, -1, 0.75};

TEST(TensorTest, MatrixProducts) {
    ExpectMatrixNear(Full(MultiplyMatrix2(kA, kB)), Mul(Full(kA), Full(kB)), 1e-14);
    // By hand: [1 2; 3 4]·[-2 0.5; 7 3] = [12 6.5; 22 13.5].
    const Matrix2 ab = MultiplyMatrix2(kA, kB);
    // Exact comparison works because these small binary fractions multiply and add without
    // rounding.
    EXPECT_EQ(ab.m00, 12);
    EXPECT_EQ(ab.m01, 6.5);
    EXPECT_EQ(ab.m10, 22);
    EXPECT_EQ(ab.m11, 13.5);

    // The operand order is part of the check: A·T starts with the row 3.5, -1.25, while T·A starts
    // with 4.25, 7.
    ExpectMatrixNear(Full(SymTensor2::MatrixTimesTensor(kA, kT)), Mul(Full(kA), Full(kT)), 1e-14);
    ExpectMatrixNear(Full(SymTensor2::MultiplyMatrix(kT, kA)), Mul(Full(kT), Full(kA)), 1e-14);
}

TEST(TensorTest, TensorsFromMatrixProducts) {
    // AᵀB is [19 9.5; 24 13], which isn't symmetric. The tensor keeps the upper right entry, 9.5,
    // as xy and has no place for the 24.
    const M2 atb = Mul(Transpose(Full(kA)), Full(kB));
    const SymTensor2 s = SymTensor2::FromMatrixProduct(kA, kB);
    EXPECT_DOUBLE_EQ(s.xx, atb.a[0][0]);
    EXPECT_DOUBLE_EQ(s.yy, atb.a[1][1]);
    EXPECT_DOUBLE_EQ(s.xy, atb.a[0][1]);

    // Here the transposition falls on the second factor: A·Bᵀ is [-1 13; -4 33], so xy is 13.
    const M2 abt = Mul(Full(kA), Transpose(Full(kB)));
    const SymTensor2 u = SymTensor2::FromMatrixProductTransposed(kA, kB);
    EXPECT_DOUBLE_EQ(u.xx, abt.a[0][0]);
    EXPECT_DOUBLE_EQ(u.yy, abt.a[1][1]);
    EXPECT_DOUBLE_EQ(u.xy, abt.a[0][1]);
}

TEST(TensorTest, InversesGiveTheIdentity) {
    const M2 identity{{{1, 0}, {0, 1}}};
    // The determinant is 2·0.5 - (-1)·3 = 4. The input is in floats but the inverse is held in
    // doubles, which is what makes a tolerance of 1e-14 reachable.
    const Matrix2F f{2, -1, 3, 0.5f};
    const Matrix2 inv = InvertMatrix2(f);
    const M2 full{{{f.m00, f.m01}, {f.m10, f.m11}}};
    ExpectMatrixNear(Mul(full, Full(inv)), identity, 1e-14);
    ExpectMatrixNear(Mul(Full(inv), full), identity, 1e-14);

    const SymTensor2 ti = kT.Inverse();
    ExpectMatrixNear(Mul(Full(kT), Full(ti)), identity, 1e-14);
    // The inverse of a symmetric tensor is symmetric too, so xy fills both off-diagonal places
    // when it is spelled out as a matrix.
    ExpectMatrixNear(Full(SymTensor2::MultiplyMatrix(kT, Matrix2{ti.xx, ti.xy, ti.xy, ti.yy})),
                     identity, 1e-14);
}

}  // namespace
