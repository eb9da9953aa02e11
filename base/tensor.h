#pragma once
// 2×2 matrix and symmetric plane-tensor algebra for the field evaluators and
// the stress post-processing. Tensors are (xx, yy, xy); matrices are stored
// in row order (m00, m01, m10, m11).

#include <array>

#include "base/geometry.h"

struct Matrix2 {
    double m00 = 0.0;
    double m01 = 0.0;
    double m10 = 0.0;
    double m11 = 0.0;
};

// A matrix as stored in 32-bit records.
struct Matrix2F {
    float m00 = 0.0f;
    float m01 = 0.0f;
    float m10 = 0.0f;
    float m11 = 0.0f;
};

// A symmetric tensor of 32-bit floats, as stored in results.
struct SymTensor2F {
    float xx = 0.0f;
    float yy = 0.0f;
    float xy = 0.0f;
};

// A symmetric tensor in double precision.
struct SymTensor2 {
    double xx = 0.0;
    double yy = 0.0;
    double xy = 0.0;

    // M·T.
    static Matrix2 MatrixTimesTensor(const Matrix2& m, const SymTensor2& t);
    // T·M.
    static Matrix2 MultiplyMatrix(const SymTensor2& t, const Matrix2& m);
    // Entries (0,0), (1,1), (0,1) of Aᵀ·B (symmetric when Aᵀ·B is).
    static SymTensor2 FromMatrixProduct(const Matrix2& a, const Matrix2& b);
    // Entries (0,0), (1,1), (0,1) of A·Bᵀ.
    static SymTensor2 FromMatrixProductTransposed(const Matrix2& a, const Matrix2& b);

    // The inverse tensor (yy, xx, -xy) / (xx·yy - xy²). The tensor must be
    // invertible; a singular one gives infinite or NaN components.
    SymTensor2 Inverse() const;
};

// A·B.
Matrix2 MultiplyMatrix2(const Matrix2& a, const Matrix2& b);

// The inverse (m11, -m01, -m10, m00) / (m00·m11 - m10·m01) in double
// precision. The matrix must be invertible.
Matrix2 InvertMatrix2(const Matrix2F& m);

// The plane stress transformation: the tensor expressed in axes turned by the
// angle of `direction` (sense +1), or turned by that angle (sense -1). With
// c² = vx²/|v|², s² = vy²/|v|², q = vx·vy/|v|²·sense:
//   xx' = c²·xx + s²·yy + 2q·xy, yy' = s²·xx + c²·yy - 2q·xy,
//   xy' = q·(yy - xx) + (c² - s²)·xy.
// A zero direction returns the tensor unchanged. The trace and the
// determinant are invariant.
SymTensor2F RotateTensor(const SymTensor2F& t, FloatPoint direction, int sense);

struct PrincipalPairF {
    float major = 0.0f;
    float minor = 0.0f;
};

struct PrincipalPair {
    double major = 0.0;
    double minor = 0.0;
};

// Principal values p ± r with p = (xx + yy)/2, r = hypot((xx - yy)/2, xy).
// When `directions` is given it receives the unit major direction and the
// unit minor direction (in that order); the major direction is the minor one
// turned by +90 degrees. An isotropic tensor (xx == yy, xy == 0) has no
// distinguished axes and gives two zero vectors.
PrincipalPairF PrincipalValues2(const SymTensor2F& t,
                                std::array<FloatPoint, 2>* directions = nullptr);

// The same in double precision; `directions` receives the major direction as
// its first row and the minor direction as its second row.
PrincipalPair PrincipalAxes2(const SymTensor2& t, Matrix2* directions = nullptr);
