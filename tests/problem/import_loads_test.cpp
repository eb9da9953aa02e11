// The load formulas of the import stages against independent references:
// closed forms of the thermal stress, and numerical quadrature of the
// integrals each formula stands for.

#include "solver/import/import_loads.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace {

using namespace SolverSpace::ImportLoads;

// A 7-point rule of degree 5 on the reference triangle (weights sum to 1/2).
struct QuadPoint {
    double a, b, w;  // barycentric l1 = a, l2 = b, l0 = 1 - a - b
};
const QuadPoint kRule[7] = {
    {1.0 / 3, 1.0 / 3, 0.225 / 2},
    {0.0597158717, 0.4701420641, 0.1323941527 / 2},
    {0.4701420641, 0.0597158717, 0.1323941527 / 2},
    {0.4701420641, 0.4701420641, 0.1323941527 / 2},
    {0.7974269853, 0.1012865073, 0.1259391805 / 2},
    {0.1012865073, 0.7974269853, 0.1259391805 / 2},
    {0.1012865073, 0.1012865073, 0.1259391805 / 2},
};

// Integral over the triangle of f(l0, l1, l2) dA.
double Integrate(const std::array<Vec2, 3>& p,
                 const std::function<double(double, double, double)>& f) {
    const double twoA = TwiceArea(p);
    double sum = 0.0;
    for (const QuadPoint& q : kRule) sum += q.w * f(1 - q.a - q.b, q.a, q.b);
    return sum * twoA;
}

struct TriangleCase {
    const char* name;
    bool axisymmetric;
    std::array<Vec2, 3> p;
};
const TriangleCase kTriangles[] = {
    {"plane right", false, {{{0, 0}, {1, 0}, {0, 1}}}},
    {"plane skew", false, {{{0.3, 0.2}, {1.7, 0.5}, {0.9, 1.6}}}},
    {"axisymmetric off axis", true, {{{0.3, 0.5}, {1.2, 0.8}, {0.6, 2.1}}}},
    {"axisymmetric on the axis", true, {{{0.0, 0.0}, {1.0, 0.0}, {0.4, 0.9}}}},
};

TEST(ImportLoads, TriangleHeatIsTheWeightedIntegralOfTheQuadraticForm) {
    // X linear over the triangle (a vector), Q(X) = 3 X_x^2 + 0.5 X_y^2.
    const std::array<Vec2, 3> x{{{1.0, -2.0}, {0.5, 3.0}, {-1.5, 0.25}}};
    const auto q = [](Vec2 v) { return 3 * v.x * v.x + 0.5 * v.y * v.y; };
    for (const TriangleCase& row : kTriangles) {
        SCOPED_TRACE(row.name);
        std::array<double, 3> corner, side;
        for (int k = 0; k < 3; ++k) {
            const Vec2 a = x[k], b = x[(k + 1) % 3];
            corner[k] = q(a);
            side[k] = q({a.x + b.x, a.y + b.y});
        }
        std::array<double, 3> load{0, 0, 0};
        AddTriangleHeat(row.axisymmetric, row.p, corner, side, load);
        for (int n = 0; n < 3; ++n) {
            const double expected = Integrate(row.p, [&](double l0, double l1, double l2) {
                const double l[3] = {l0, l1, l2};
                const Vec2 v{l0 * x[0].x + l1 * x[1].x + l2 * x[2].x,
                             l0 * x[0].y + l1 * x[1].y + l2 * x[2].y};
                const double r = l0 * row.p[0].y + l1 * row.p[1].y + l2 * row.p[2].y;
                return q(v) * l[n] * (row.axisymmetric ? r : 1.0);
            });
            EXPECT_NEAR(load[n], expected, 1e-9 * (1 + std::fabs(expected))) << "node " << n;
        }
    }
}

TEST(ImportLoads, ThermalStressOfAnIsotropicSteel) {
    // E = 200 GPa, nu = 0.3, alpha = 12e-6 per K; 100 K.
    const std::array<double, 6> e{200e9, 200e9, 200e9, 0.3, 0.3, 0.3};
    const std::array<double, 3> alpha{12e-6, 12e-6, 12e-6};
    const ThermalStress planeStress = ThermalStressPerDegree(e, alpha, true);
    EXPECT_NEAR(planeStress.x * 100, 3.4286e8, 1e4);  // E alpha dT / (1 - nu)
    EXPECT_NEAR(planeStress.y * 100, planeStress.x * 100, 1.0);
    const ThermalStress strain = ThermalStressPerDegree(e, alpha, false);
    EXPECT_NEAR(strain.x * 100, 6.0e8, 1e3);  // E alpha dT / (1 - 2 nu)
    EXPECT_NEAR(strain.y * 100, 6.0e8, 1e3);
    EXPECT_NEAR(strain.z * 100, 6.0e8, 1e3);
}

TEST(ImportLoads, UniformRiseGivesTheAreaTimesStressAlongEachGradient) {
    const ThermalStress sigma{5.0, 2.0, 7.0};
    for (const TriangleCase& row : kTriangles) {
        SCOPED_TRACE(row.name);
        // A rise of 3 everywhere: twice 3 at each side's midpoint.
        std::array<Vec2, 3> load{};
        AddTriangleThermalLoads(row.axisymmetric, false, row.p, {6.0, 6.0, 6.0}, sigma, load);
        const double twoA = TwiceArea(row.p);
        double sumX = 0.0, sumY = 0.0;
        for (int n = 0; n < 3; ++n) {
            // grad N_n times 2A.
            const Vec2 b = row.p[(n + 1) % 3], c = row.p[(n + 2) % 3];
            const Vec2 g{b.y - c.y, c.x - b.x};
            // The weight r is integrated by the midpoint rule, exact for the
            // linear radius: the area integral of r N_n's gradient term is
            // A r_centroid, and the hoop term A/3 per node times r-free
            // sigma_z.
            const double rBar = row.axisymmetric ? (row.p[0].y + row.p[1].y + row.p[2].y) / 3 : 1.0;
            double ex = 3 * sigma.x * g.x / 2 * rBar;
            double ey = 3 * sigma.y * g.y / 2 * rBar;
            if (row.axisymmetric) ey += 3 * sigma.z * twoA / 6;
            EXPECT_NEAR(load[n].x, ex, 1e-12 * (1 + std::fabs(ex)));
            EXPECT_NEAR(load[n].y, ey, 1e-12 * (1 + std::fabs(ey)));
            sumX += load[n].x;
            sumY += load[n].y;
        }
        // A uniform stress carries no net force (the hoop part aside).
        EXPECT_NEAR(sumX, 0.0, 1e-12);
        if (!row.axisymmetric) {
            EXPECT_NEAR(sumY, 0.0, 1e-12);
        }
    }
}

TEST(ImportLoads, MaxwellTensorOfUniformFields) {
    // eps0 E^2 / 2 at 1e6 V/m and B^2 / (2 mu0) at 1 T, as tension along
    // the field.
    const double eps0 = 8.854187817e-12;
    const StressTensor e = MaxwellTensor({eps0, eps0, 0}, {1e6, 0});
    EXPECT_NEAR(e.xx, 4.427, 1e-3);
    EXPECT_NEAR(e.yy, -4.427, 1e-3);
    EXPECT_NEAR(e.xy, 0.0, 1e-12);
    const double mu0 = 4e-7 * 3.14159265358979323846;
    const StressTensor b = MaxwellTensor({1 / mu0, 1 / mu0, 0}, {0, 1.0});
    EXPECT_NEAR(b.yy, 397887.36, 0.5);
    EXPECT_NEAR(b.xx, -397887.36, 0.5);
}

TEST(ImportLoads, VolumeForcesAreTheWeakDivergence) {
    // A field linear over the triangle and a constant anisotropic material:
    // the load is -integral (T grad N_n w + [axisymmetric] N_n T_hoop e_r).
    const std::array<Vec2, 3> v{{{2.0, -1.0}, {0.5, 1.5}, {-1.0, 0.75}}};
    const MaterialTensor m{1.5, 0.5, 0.25};
    for (const TriangleCase& row : kTriangles) {
        SCOPED_TRACE(row.name);
        std::array<Vec2, 3> load{};
        AddTriangleMaxwellForces(row.axisymmetric, row.p, v, m, load);
        const double twoA = TwiceArea(row.p);
        for (int n = 0; n < 3; ++n) {
            const Vec2 b = row.p[(n + 1) % 3], c = row.p[(n + 2) % 3];
            const Vec2 g{(b.y - c.y) / twoA, (c.x - b.x) / twoA};
            const auto at = [&](double l0, double l1, double l2) {
                return MaxwellTensor(m, {l0 * v[0].x + l1 * v[1].x + l2 * v[2].x,
                                         l0 * v[0].y + l1 * v[1].y + l2 * v[2].y});
            };
            const auto radius = [&](double l0, double l1, double l2) {
                return row.axisymmetric ? l0 * row.p[0].y + l1 * row.p[1].y + l2 * row.p[2].y : 1.0;
            };
            const double fx = -Integrate(row.p, [&](double l0, double l1, double l2) {
                const StressTensor t = at(l0, l1, l2);
                return (t.xx * g.x + t.xy * g.y) * radius(l0, l1, l2);
            });
            const double fy = -Integrate(row.p, [&](double l0, double l1, double l2) {
                const StressTensor t = at(l0, l1, l2);
                const double l[3] = {l0, l1, l2};
                return (t.xy * g.x + t.yy * g.y) * radius(l0, l1, l2) +
                       (row.axisymmetric ? l[n] * t.hoop : 0.0);
            });
            EXPECT_NEAR(load[n].x, fx, 1e-9 * (1 + std::fabs(fx))) << "node " << n;
            EXPECT_NEAR(load[n].y, fy, 1e-9 * (1 + std::fabs(fy))) << "node " << n;
        }
    }
}

TEST(ImportLoads, SegmentTractionIsTheWeightedIntegralOfTheStress) {
    const MaterialTensor m{2.0, 3.0, 0.5};
    const Vec2 vp{1.0, -0.5}, vc{-0.25, 2.0};
    struct Row {
        const char* name;
        bool axisymmetric;
        Vec2 p, c;
    };
    const Row rows[] = {{"plane", false, {0.2, 0.1}, {1.1, 0.7}},
                        {"axisymmetric", true, {0.2, 0.4}, {1.1, 1.9}},
                        {"axisymmetric from the axis", true, {0.5, 0.0}, {0.5, 1.0}}};
    // Gauss-Legendre with 4 points on [0, 1] (exact to degree 7).
    const double gx[4] = {0.0694318442, 0.3300094782, 0.6699905218, 0.9305681558};
    const double gw[4] = {0.1739274226, 0.3260725774, 0.3260725774, 0.1739274226};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Vec2 normal{row.c.y - row.p.y, -(row.c.x - row.p.x)};
        Vec2 fp, fc;
        AddSegmentTraction(row.axisymmetric, row.p, row.c, normal, vp, vc, m, fp, fc);
        Vec2 ep, ec;
        for (int i = 0; i < 4; ++i) {
            const double s = gx[i];
            const StressTensor t =
                MaxwellTensor(m, {(1 - s) * vp.x + s * vc.x, (1 - s) * vp.y + s * vc.y});
            const double w = gw[i] * (row.axisymmetric ? (1 - s) * row.p.y + s * row.c.y : 1.0);
            const Vec2 tn{t.xx * normal.x + t.xy * normal.y, t.xy * normal.x + t.yy * normal.y};
            ep.x += w * (1 - s) * tn.x;
            ep.y += w * (1 - s) * tn.y;
            ec.x += w * s * tn.x;
            ec.y += w * s * tn.y;
        }
        EXPECT_NEAR(fp.x, ep.x, 1e-8);
        EXPECT_NEAR(fp.y, ep.y, 1e-8);
        EXPECT_NEAR(fc.x, ec.x, 1e-8);
        EXPECT_NEAR(fc.y, ec.y, 1e-8);
    }
}

}  // namespace
