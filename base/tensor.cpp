/*
 * Computes products, inverses, rotations and principal values of 2×2 matrices and symmetric
 * tensors. A symmetric tensor's single off-diagonal value stands for both entries. Both
 * principal-value functions share one double-precision decomposition and differ in the width and
 * layout of what they return.
 */
#include "base/tensor.h"

#include <cmath>

// The result is a full matrix because M·T is in general not symmetric; passing it with the same M
// to FromMatrixProductTransposed gives M·T·Mᵀ, which is symmetric again.
Matrix2 SymTensor2::MatrixTimesTensor(const Matrix2& m, const SymTensor2& t) {
    return Matrix2{m.m00 * t.xx + m.m01 * t.xy, m.m00 * t.xy + m.m01 * t.yy,
                   m.m10 * t.xx + m.m11 * t.xy, m.m10 * t.xy + m.m11 * t.yy};
}

Matrix2 SymTensor2::MultiplyMatrix(const SymTensor2& t, const Matrix2& m) {
    return Matrix2{t.xx * m.m00 + t.xy * m.m10, t.xx * m.m01 + t.xy * m.m11,
                   t.xy * m.m00 + t.yy * m.m10, t.xy * m.m01 + t.yy * m.m11};
}

SymTensor2 SymTensor2::FromMatrixProduct(const Matrix2& a, const Matrix2& b) {
    // (AᵀB)_ij = sum_k A_ki B_kj.
    return SymTensor2{a.m00 * b.m00 + a.m10 * b.m10, a.m01 * b.m01 + a.m11 * b.m11,
                      a.m00 * b.m01 + a.m10 * b.m11};
}

// Entry (1,0) is not computed: the result stands for the whole product only when that is
// symmetric, as it is for a equal to b.
SymTensor2 SymTensor2::FromMatrixProductTransposed(const Matrix2& a, const Matrix2& b) {
    // (ABᵀ)_ij = sum_k A_ik B_jk.
    return SymTensor2{a.m00 * b.m00 + a.m01 * b.m01, a.m10 * b.m10 + a.m11 * b.m11,
                      a.m00 * b.m10 + a.m01 * b.m11};
}

SymTensor2 SymTensor2::Inverse() const {
    const double det = xx * yy - xy * xy;
    return SymTensor2{yy / det, xx / det, -xy / det};
}

Matrix2 MultiplyMatrix2(const Matrix2& a, const Matrix2& b) {
    return Matrix2{a.m00 * b.m00 + a.m01 * b.m10, a.m00 * b.m01 + a.m01 * b.m11,
                   a.m10 * b.m00 + a.m11 * b.m10, a.m10 * b.m01 + a.m11 * b.m11};
}

Matrix2 InvertMatrix2(const Matrix2F& m) {
    const double m00 = m.m00, m01 = m.m01, m10 = m.m10, m11 = m.m11;
    const double det = m00 * m11 - m10 * m01;
    return Matrix2{m11 / det, -m01 / det, -m10 / det, m00 / det};
}

SymTensor2F RotateTensor(const SymTensor2F& t, FloatPoint direction, int sense) {
    const double vx = direction.x;
    const double vy = direction.y;
    const double length2 = vx * vx + vy * vy;
    // Guards the divisions by length2; any other length cancels out, so the direction need not be
    // a unit vector.
    if (length2 == 0.0) return t;
    const double c2 = vx * vx / length2;
    const double s2 = vy * vy / length2;
    // Only q carries the sense, since the squares lose the direction's sign. For direction (1, 1),
    // sense 1 and tensor (2, 0, 0), c2 = s2 = q = 0.5 gives (1, 1, -1).
    const double q = vx * vy / length2 * sense;
    const double xx = t.xx, yy = t.yy, xy = t.xy;
    return SymTensor2F{static_cast<float>(c2 * xx + s2 * yy + 2.0 * q * xy),
                       static_cast<float>(s2 * xx + c2 * yy - 2.0 * q * xy),
                       static_cast<float>(q * (yy - xx) + (c2 - s2) * xy)};
}

namespace {

struct Principal {
    double major;
    double minor;
    double minorX;  // unit minor direction; (0, 0) for an isotropic tensor
    double minorY;
};

// The minor direction costs a second hypot and two divisions: it is taken
// only for a caller that asks for the directions (`withDirection`).
Principal Decompose(double xx, double yy, double xy, bool withDirection) {
    const double p = (xx + yy) / 2.0;
    const double r = std::hypot((xx - yy) / 2.0, xy);
    Principal result{p + r, p - r, 0.0, 0.0};
    if (!withDirection) return result;
    // Eigenvector of the minor value from the row whose diagonal entry is
    // farther from it, which is the better conditioned one.
    double ux, uy;
    // In the branch taken, the diagonal difference is a sum of two terms of like sign, so nothing
    // cancels. For (3, 1, 0): p = 2, r = 1, minor = 1, (ux, uy) = (0, -2), and the unit minor
    // direction is (0, -1).
    if (yy < xx) {
        ux = xy;
        uy = result.minor - xx;
    } else {
        ux = result.minor - yy;
        uy = xy;
    }
    const double length = std::hypot(ux, uy);
    if (length != 0.0) {
        result.minorX = ux / length;
        result.minorY = uy / length;
    }
    return result;
}

}  // namespace

PrincipalPairF PrincipalValues2(const SymTensor2F& t, std::array<FloatPoint, 2>* directions) {
    const Principal d = Decompose(t.xx, t.yy, t.xy, directions != nullptr);
    if (directions != nullptr) {
        (*directions)[0] = FloatPoint{static_cast<float>(-d.minorY), static_cast<float>(d.minorX)};
        (*directions)[1] = FloatPoint{static_cast<float>(d.minorX), static_cast<float>(d.minorY)};
    }
    return PrincipalPairF{static_cast<float>(d.major), static_cast<float>(d.minor)};
}

// For unit directions the matrix is symmetric and its own inverse, with determinant -1: a
// reflection, not a rotation.
PrincipalPair PrincipalAxes2(const SymTensor2& t, Matrix2* directions) {
    const Principal d = Decompose(t.xx, t.yy, t.xy, directions != nullptr);
    if (directions != nullptr) {
        *directions = Matrix2{-d.minorY, d.minorX, d.minorX, d.minorY};
    }
    return PrincipalPair{d.major, d.minor};
}
