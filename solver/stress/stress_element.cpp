/*
 * Computes element matrices and load vectors of three-node triangles for linear elasticity, as
 * functions that share no state. A material law is made from the elastic constants, turned into x
 * and y where its axes are inclined, and then combined with the strain matrix, which the
 * stiffness, thermal load and strain functions rebuild from the corners. Stiffness, thermal load
 * and stress of one triangle must be given the same law and formulation, or free thermal expansion
 * no longer cancels to zero stress. Boundary segments get their nodal forces separately, from end
 * values and geometry alone.
 */
#include "solver/stress/stress_element.h"

#include <cmath>

#include "data/labels_stress.h"

namespace SolverSpaceStress {

namespace {

// The strain-displacement matrix of the triangle, 4 rows (the hoop row zero
// in plane problems), divided by nothing: rows 0-2 carry 1 / (2A).
using StrainMatrix = std::array<std::array<double, 6>, 4>;

// Linear shape functions make the strain constant over the triangle. For corners (0,0), (1,0),
// (0,1) the doubled area is 1 and node 0 gets bi = ci = -1, the slopes of 1 - x - y. The signed
// area is needed here: clockwise corners flip the sign of both the differences and the area, so
// the slopes come out right either way.
StrainMatrix MakeStrainMatrix(const Triangle& t, Formulation formulation) {
    StrainMatrix b{};
    const double twoA = t.DoubleArea();
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const double bi = (t.y[j] - t.y[k]) / twoA;  // d N_i / dx
        const double ci = (t.x[k] - t.x[j]) / twoA;  // d N_i / dy
        b[0][2 * i] = bi;
        b[1][2 * i + 1] = ci;
        b[2][2 * i] = ci;
        b[2][2 * i + 1] = bi;
    }
    if (formulation == Formulation::kAxisymmetric) {
        // Hoop strain is radial displacement over radius, taken at the centroid, so a centroid on
        // the axis would divide by zero.
        const double r = t.CentroidY();
        for (int i = 0; i < 3; ++i) b[3][2 * i + 1] = 1.0 / (3.0 * r);
    }
    return b;
}

}  // namespace

MaterialLaw MakeMaterialLaw(const ElasticityData& e, const std::array<float, 3>& alpha,
                            Formulation formulation) {
    const double e1 = e.ex, e2 = e.ey, e3 = e.ez;
    const double nu1 = e.nux, nu2 = e.nuy, nu3 = e.nuz;
    const double a1 = alpha[0], a2 = alpha[1], a3 = alpha[2];
    MaterialLaw law;
    auto& d = law.d;
    // Shear is uncoupled from the normal strains in the material axes, so this entry is shared by
    // the three formulations.
    d[2][2] = e.g;
    if (formulation == Formulation::kPlaneStress) {
        const double f = 1.0 / (1.0 - nu1 * nu1 * e1 / e2);
        d[0][0] = e1 * f;
        d[0][1] = d[1][0] = nu1 * e1 * f;
        d[1][1] = e2 * f;
        law.thermal[0] = d[0][0] * a1 + d[0][1] * a2;
        law.thermal[1] = d[1][0] * a1 + d[1][1] * a2;
        return law;
    }
    const double t = 1.0 - nu1 * nu1 * e1 / e2;
    const double i = e2 * nu3 * nu3 / e3;
    const double k = e1 * nu2 * nu2 / e3;
    // With unit moduli and all ratios 0.3, t is 0.91, i and k are 0.09 and delta is 0.676, so
    // d[0][0] becomes 0.91 / 0.676 = 1.346. The law stays finite only while delta is not zero.
    const double delta = t - i - k - 2.0 * e1 * nu1 * nu2 * nu3 / e3;
    d[0][0] = e1 * (1.0 - i) / delta;
    d[1][1] = e2 * (1.0 - k) / delta;
    d[0][1] = d[1][0] = e1 * (nu1 + e2 * nu3 * nu2 / e3) / delta;
    d[0][3] = d[3][0] = e1 * (nu2 + nu1 * nu3) / delta;
    d[1][3] = d[3][1] = e2 * (nu3 + e1 * nu1 * nu2 / e2) / delta;
    d[3][3] = e3 * t / delta;
    // These sums must come before the hoop row and column are cleared: under plane strain the
    // held-back expansion a3 still stresses the plane through d[0][3] and d[1][3].
    law.thermal[0] = d[0][0] * a1 + d[0][1] * a2 + d[0][3] * a3;
    law.thermal[1] = d[1][0] * a1 + d[1][1] * a2 + d[1][3] * a3;
    law.thermal[3] = d[3][0] * a1 + d[3][1] * a2 + d[3][3] * a3;
    if (formulation == Formulation::kPlaneStrain) {
        // The out-of-plane strain is held at zero: its stress is a result,
        // not an unknown, so the hoop row and column do not enter.
        for (int n = 0; n < 4; ++n) d[3][n] = d[n][3] = 0.0;
        law.thermal[3] = 0.0;
    }
    return law;
}

MaterialLaw TurnMaterialLaw(const MaterialLaw& law, double c, double s) {
    // eps_local = T eps_xy (engineering shear strain).
    const double cc = c * c, ss = s * s, cs = c * s;
    // The uneven factors of 2 come from engineering shear strain. With c = 0 and s = 1 the first
    // two rows swap, so the first material modulus acts along y.
    const double t[4][4] = {{cc, ss, cs, 0.0},
                            {ss, cc, -cs, 0.0},
                            {-2.0 * cs, 2.0 * cs, cc - ss, 0.0},
                            {0.0, 0.0, 0.0, 1.0}};
    MaterialLaw turned;
    double dt[4][4] = {};  // D_local T
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) dt[i][j] += law.d[i][k] * t[k][j];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += t[k][i] * dt[k][j];
            turned.d[i][j] = sum;
        }
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += t[k][i] * law.thermal[k];
        turned.thermal[i] = sum;
    }
    return turned;
}

double Triangle::DoubleArea() const {
    return (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
}

double ElementWeight(const Triangle& t, Formulation formulation) {
    return formulation == Formulation::kAxisymmetric ? t.CentroidY() : 1.0;
}

ElementMatrix TriangleStiffness(const Triangle& t, const MaterialLaw& law,
                                Formulation formulation) {
    const StrainMatrix b = MakeStrainMatrix(t, formulation);
    // The absolute area keeps the stiffness positive for clockwise corners.
    const double volume = ElementWeight(t, formulation) * std::fabs(t.DoubleArea()) / 2.0;
    const int rows = formulation == Formulation::kAxisymmetric ? 4 : 3;
    // D B, then B^T (D B).
    double db[4][6] = {};
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < 6; ++j)
            for (int k = 0; k < rows; ++k) db[i][j] += law.d[i][k] * b[k][j];
    ElementMatrix k{};
    for (int i = 0; i < 6; ++i) {
        // Computing the upper half and mirroring it makes the matrix exactly symmetric, which
        // conjugate gradients rely on.
        for (int j = i; j < 6; ++j) {
            double sum = 0.0;
            for (int m = 0; m < rows; ++m) sum += b[m][i] * db[m][j];
            k[i][j] = k[j][i] = volume * sum;
        }
    }
    return k;
}

ElementVector TriangleBodyForce(const Triangle& t, double fx, double fy, Formulation formulation) {
    // A third of the area is a sixth of the doubled area: with doubled area 1, weight 1 and fx =
    // 6, each node gets 1, in total 6 times the area 0.5.
    const double share = ElementWeight(t, formulation) * std::fabs(t.DoubleArea()) / 6.0;
    return {share * fx, share * fy, share * fx, share * fy, share * fx, share * fy};
}

ElementVector TriangleThermalLoad(const Triangle& t, const MaterialLaw& law, double temperature,
                                  Formulation formulation) {
    const StrainMatrix b = MakeStrainMatrix(t, formulation);
    const double volume = ElementWeight(t, formulation) * std::fabs(t.DoubleArea()) / 2.0;
    const int rows = formulation == Formulation::kAxisymmetric ? 4 : 3;
    ElementVector f{};
    for (int j = 0; j < 6; ++j) {
        double sum = 0.0;
        for (int m = 0; m < rows; ++m) sum += b[m][j] * law.thermal[m];
        f[j] = volume * sum * temperature;
    }
    return f;
}

std::array<double, 4> TriangleStrain(const Triangle& t, const ElementVector& u,
                                     Formulation formulation) {
    const StrainMatrix b = MakeStrainMatrix(t, formulation);
    std::array<double, 4> eps{};
    // The hoop row can be included for plane problems too, since it is zero there.
    for (int m = 0; m < 4; ++m)
        for (int j = 0; j < 6; ++j) eps[m] += b[m][j] * u[j];
    return eps;
}

std::array<double, 4> TriangleStress(const Triangle& t, const MaterialLaw& law,
                                     const ElementVector& u, double temperature,
                                     Formulation formulation) {
    const std::array<double, 4> eps = TriangleStrain(t, u, formulation);
    std::array<double, 4> sigma{};
    for (int m = 0; m < 4; ++m) {
        for (int k = 0; k < 4; ++k) sigma[m] += law.d[m][k] * eps[k];
        // When the strain equals expansion times temperature, this term cancels D eps and no
        // stress is left.
        sigma[m] -= law.thermal[m] * temperature;
    }
    return sigma;
}

std::array<double, 4> SegmentLoad(double xi, double yi, double xj, double yj, double inwardX,
                                  double inwardY, const std::array<double, 2>& tractionI,
                                  const std::array<double, 2>& tractionJ, double pressureI,
                                  double pressureJ, Formulation formulation) {
    // The segment's normal of its own length, turned to point into the body.
    double nx = yj - yi, ny = -(xj - xi);
    // For a segment from (0,0) to (2,0) with the body above, the first normal is (0,-2); its
    // product with (0,1) is negative, so it becomes (0,2).
    if (nx * inwardX + ny * inwardY < 0.0) {
        nx = -nx;
        ny = -ny;
    }
    const double length = std::hypot(nx, ny);
    const bool axisymmetric = formulation == Formulation::kAxisymmetric;
    const double wi = axisymmetric ? yi : 1.0;
    const double wj = axisymmetric ? yj : 1.0;
    // The normal already has the segment's length, so only the traction is multiplied by it. A
    // pressure of 3 on that 2 m segment gives fiy = fjy = 6 and 6/3 + 6/6 = 3 at each end, 6 in
    // total.
    const double fix = wi * (length * tractionI[0] + pressureI * nx);
    const double fiy = wi * (length * tractionI[1] + pressureI * ny);
    const double fjx = wj * (length * tractionJ[0] + pressureJ * nx);
    const double fjy = wj * (length * tractionJ[1] + pressureJ * ny);
    return {fix / 3.0 + fjx / 6.0, fiy / 3.0 + fjy / 6.0, fix / 6.0 + fjx / 3.0,
            fiy / 6.0 + fjy / 3.0};
}

}  // namespace SolverSpaceStress
