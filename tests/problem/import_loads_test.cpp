// The load formulas of the import stages against independent references:
// closed forms of the thermal stress, and numerical quadrature of the
// integrals each formula stands for.

#include "solver/import/import_loads.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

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

TEST(ImportLoads, EddyHeatOfAUniformCurrentDensityIsItsLossTimesTheArea) {
    // J = 1e6 A/m^2 in copper (5.8e7 S/m) with no potential: the time
    // average |J|^2 / (2 sigma) = 8620.7 W/m^3, the same for any phase.
    const double sigma = 5.8e7, J = 1e6;
    const double loss = J * J / (2 * sigma);
    EXPECT_NEAR(loss, 8620.7, 0.05);
    const std::array<Vec2, 3> p{{{0.3, 0.2}, {1.7, 0.5}, {0.9, 1.6}}};
    const std::array<Vec2, 3> zero{};
    const double c = std::cos(0.7), s = std::sin(0.7);
    const std::array<Vec2, 3> js{{{J * c, J * s}, {J * c, J * s}, {J * c, J * s}}};
    std::array<double, 3> load{0, 0, 0};
    AddTriangleEddyHeat(false, p, zero, js, 2 * 3.141592653589793 * 50, sigma, load);
    const double area = TwiceArea(p) / 2;
    for (int n = 0; n < 3; ++n) EXPECT_NEAR(load[n], loss * area / 3, 1e-9 * loss * area);
}

TEST(ImportLoads, EddyHeatOfALinearPotentialIsTheIntegralOfOmegaSigmaASquared) {
    // A linear over the triangle, no source: J = -j omega sigma A, so the
    // loss density is (omega sigma)^2 |A|^2 / (2 sigma); its integral with a
    // linear A is (area / 6) (sum of the squares plus the sum of the
    // products of the corner values), here for each of re and im.
    const double sigma = 1e6, omega = 2 * 3.141592653589793 * 60;
    const std::array<Vec2, 3> a{{{1e-3, -2e-3}, {3e-3, 0.5e-3}, {-1e-3, 1e-3}}};
    const std::array<Vec2, 3> none{};
    const auto squareIntegral = [](double a0, double a1, double a2, double area) {
        return area / 6 * (a0 * a0 + a1 * a1 + a2 * a2 + a0 * a1 + a1 * a2 + a2 * a0);
    };
    for (const TriangleCase& row : kTriangles) {
        SCOPED_TRACE(row.name);
        std::array<double, 3> load{0, 0, 0};
        AddTriangleEddyHeat(row.axisymmetric, row.p, a, none, omega, sigma, load);
        const double total = load[0] + load[1] + load[2];
        const double k = omega * omega * sigma / 2;
        double expected = 0;
        if (!row.axisymmetric) {
            const double area = TwiceArea(row.p) / 2;
            expected = k * (squareIntegral(a[0].x, a[1].x, a[2].x, area) +
                            squareIntegral(a[0].y, a[1].y, a[2].y, area));
        } else {
            // Weighted by the radius: the cubic integrand by quadrature.
            expected = Integrate(row.p, [&](double l0, double l1, double l2) {
                const double re = l0 * a[0].x + l1 * a[1].x + l2 * a[2].x;
                const double im = l0 * a[0].y + l1 * a[1].y + l2 * a[2].y;
                const double r = l0 * row.p[0].y + l1 * row.p[1].y + l2 * row.p[2].y;
                return k * (re * re + im * im) * r;
            });
        }
        EXPECT_NEAR(total, expected, 1e-9 * expected);
    }
}

TEST(ImportLoads, EddyHeatCombinesTheInducedAndTheSourceCurrent) {
    // A = 1e-4 (uniform, real) and J_s = omega sigma 1e-4 j: the induced
    // current -j omega sigma A cancels the source, nothing is lost; with the
    // source's sign turned the two add to 2 omega sigma 1e-4.
    const double sigma = 2e7, omega = 2 * 3.141592653589793 * 50;
    const std::array<Vec2, 3> p{{{0, 0}, {2, 0}, {0, 1}}};
    const std::array<Vec2, 3> a{{{1e-4, 0}, {1e-4, 0}, {1e-4, 0}}};
    const double js = omega * sigma * 1e-4;
    struct Row {
        const char* name;
        double sign;
        double density;  // expected |J|
    };
    for (const Row row : {Row{"cancelling", 1.0, 0.0}, Row{"adding", -1.0, 2 * js}}) {
        SCOPED_TRACE(row.name);
        const Vec2 s{0, row.sign * js};
        std::array<double, 3> load{0, 0, 0};
        AddTriangleEddyHeat(false, p, a, {s, s, s}, omega, sigma, load);
        const double expected = row.density * row.density / (2 * sigma) * 1.0;
        EXPECT_NEAR(load[0] + load[1] + load[2], expected, 1e-9 * (1 + expected));
    }
    // No conductivity: no loss, whatever the source.
    std::array<double, 3> load{0, 0, 0};
    AddTriangleEddyHeat(false, p, a, {Vec2{1e6, 0}, Vec2{1e6, 0}, Vec2{1e6, 0}}, omega, 0.0, load);
    EXPECT_EQ(load[0] + load[1] + load[2], 0.0);
}

TEST(ImportLoads, MaxwellTensorOfAPairMatchesTheMaterialForm) {
    // W = M V reproduces the material form (anisotropic, with a shear term);
    // a nonlinear H = nu B is the isotropic material nu.
    struct Row {
        const char* name;
        MaterialTensor m;
        Vec2 v;
    };
    const Row rows[] = {
        {"isotropic", {2.0, 2.0, 0.0}, {0.3, -1.2}},
        {"anisotropic", {5.0, 0.5, 0.0}, {1.1, 0.7}},
        {"turned axes", {3.0, 1.0, -0.8}, {-0.4, 2.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const StressTensor a = MaxwellTensor(row.m, row.v);
        const StressTensor b = MaxwellTensorOfPair(row.v, ApplyMaterial(row.m, row.v));
        EXPECT_NEAR(a.xx, b.xx, 1e-12);
        EXPECT_NEAR(a.yy, b.yy, 1e-12);
        EXPECT_NEAR(a.xy, b.xy, 1e-12);
        EXPECT_NEAR(a.hoop, b.hoop, 1e-12);
    }
    // B = (1, 0) T with H = 1295.8 A/m: the stress along B is B H / 2.
    const StressTensor t = MaxwellTensorOfPair({1.0, 0.0}, {1295.8, 0.0});
    EXPECT_DOUBLE_EQ(t.xx, 647.9);
    EXPECT_DOUBLE_EQ(t.xy, 0.0);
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

// The time average of J x B for a complex J along z and a complex B in the
// plane, from complex arithmetic: (1/2) Re(J conj(B)) turned a quarter.
Vec2 AveragedLorentz(std::complex<double> j, std::complex<double> bx, std::complex<double> by) {
    return {-0.5 * (j * std::conj(by)).real(), 0.5 * (j * std::conj(bx)).real()};
}

std::complex<double> Polar(double amplitude, double degrees) {
    return std::polar(amplitude, degrees * 3.141592653589793 / 180);
}

TEST(ImportLoads, LorentzForceOfAUniformCurrentInAUniformFieldIsHalfReJBStarTimesTheArea) {
    // Uniform J and B on a few meshes: the loads add up to the force density
    // times the area (plane) or times the integral of r (axisymmetric, per
    // radian). Shapes: a skew triangle, a square of two triangles, an
    // axisymmetric ring section of two triangles, a triangle on the axis.
    struct Shape {
        const char* name;
        bool axisymmetric;
        std::vector<std::array<Vec2, 3>> triangles;
        double weight;  // area, or integral of r dA
    };
    const std::array<Vec2, 3> skew{{{0.3, 0.2}, {1.7, 0.5}, {0.9, 1.6}}};
    const Shape shapes[] = {
        {"plane triangle", false, {skew}, TwiceArea(skew) / 2},
        {"plane square", false, {{{{0, 0}, {2, 0}, {2, 2}}}, {{{0, 0}, {2, 2}, {0, 2}}}}, 4.0},
        // Radii 0.4 .. 0.6, axially 1 .. 1.5: area 0.1 at mean radius 0.5.
        {"axisymmetric ring",
         true,
         {{{{1, 0.4}, {1.5, 0.4}, {1.5, 0.6}}}, {{{1, 0.4}, {1.5, 0.6}, {1, 0.6}}}},
         0.1 * 0.5},
        // From the axis: area 0.5, centroid at r = 1/3.
        {"axisymmetric on the axis", true, {{{{0, 0}, {1, 0}, {0, 1}}}}, 0.5 / 3},
    };
    struct Phase {
        const char* name;
        double current, fieldX, fieldY;  // phases in degrees
        bool vanishes;
    };
    const Phase phases[] = {{"in phase", 0, 0, 0, false},
                            {"field at 60 degrees", 0, 60, 60, false},
                            {"field in quadrature", 30, 120, 120, true},
                            {"components at other phases", 10, -50, 100, false}};
    const double J = 2e5, bx = 0.8, by = -0.3;
    for (const Shape& shape : shapes) {
        for (const Phase& phase : phases) {
            SCOPED_TRACE(std::string(shape.name) + ", " + phase.name);
            const std::complex<double> j = Polar(J, phase.current);
            const std::complex<double> cbx = Polar(bx, phase.fieldX), cby = Polar(by, phase.fieldY);
            const Vec2 density = AveragedLorentz(j, cbx, cby);
            const ComplexVec2 b{{cbx.real(), cby.real()}, {cbx.imag(), cby.imag()}};
            const Vec2 current{j.real(), j.imag()};
            Vec2 total;
            for (const auto& p : shape.triangles) {
                std::array<Vec2, 3> load{};
                AddTriangleLorentzForces(shape.axisymmetric, p, {current, current, current},
                                         {b, b, b}, load);
                for (const Vec2& f : load) {
                    total.x += f.x;
                    total.y += f.y;
                }
            }
            const double scale = J * std::hypot(bx, by) * shape.weight;
            EXPECT_NEAR(total.x, density.x * shape.weight, 1e-12 * scale);
            EXPECT_NEAR(total.y, density.y * shape.weight, 1e-12 * scale);
            if (phase.vanishes) {
                EXPECT_NEAR(total.x, 0.0, 1e-12 * scale);
                EXPECT_NEAR(total.y, 0.0, 1e-12 * scale);
            } else {
                EXPECT_GT(std::hypot(total.x, total.y), 0.1 * scale);
            }
        }
    }
}

TEST(ImportLoads, LorentzForcesAreTheWeightedIntegralForLinearFields) {
    // J and B linear over the triangle (complex): each corner's load is the
    // integral of N_n times the time-averaged J x B (times r, axisymmetric).
    const std::array<std::complex<double>, 3> j{Polar(1.0, 0), Polar(2.5, 40), Polar(-0.5, 170)};
    const std::array<std::complex<double>, 3> bx{Polar(0.3, 10), Polar(-1.2, 80), Polar(0.7, -30)};
    const std::array<std::complex<double>, 3> by{Polar(1.1, 0), Polar(0.4, 200), Polar(-0.9, 45)};
    std::array<Vec2, 3> current;
    std::array<ComplexVec2, 3> b;
    for (std::size_t k = 0; k < 3; ++k) {
        current[k] = {j[k].real(), j[k].imag()};
        b[k] = {{bx[k].real(), by[k].real()}, {bx[k].imag(), by[k].imag()}};
    }
    for (const TriangleCase& row : kTriangles) {
        SCOPED_TRACE(row.name);
        std::array<Vec2, 3> load{};
        AddTriangleLorentzForces(row.axisymmetric, row.p, current, b, load);
        for (int n = 0; n < 3; ++n) {
            const auto density = [&](double l0, double l1, double l2) {
                const auto mix = [&](const std::array<std::complex<double>, 3>& v) {
                    return l0 * v[0] + l1 * v[1] + l2 * v[2];
                };
                return AveragedLorentz(mix(j), mix(bx), mix(by));
            };
            const auto weight = [&](double l0, double l1, double l2) {
                const double l[3] = {l0, l1, l2};
                const double r = l0 * row.p[0].y + l1 * row.p[1].y + l2 * row.p[2].y;
                return l[n] * (row.axisymmetric ? r : 1.0);
            };
            const double fx = Integrate(row.p, [&](double l0, double l1, double l2) {
                return density(l0, l1, l2).x * weight(l0, l1, l2);
            });
            const double fy = Integrate(row.p, [&](double l0, double l1, double l2) {
                return density(l0, l1, l2).y * weight(l0, l1, l2);
            });
            EXPECT_NEAR(load[n].x, fx, 1e-9 * (1 + std::fabs(fx))) << "node " << n;
            EXPECT_NEAR(load[n].y, fy, 1e-9 * (1 + std::fabs(fy))) << "node " << n;
        }
    }
}

TEST(ImportLoads, ConductorInItsOwnFieldIsPinchedWithoutNetForce) {
    // A uniform J in the square [-1, 1]^2 of four triangles around its
    // centre, with the field B = c (-y, x) of a round conductor (linear, so
    // exact here): the force density -(J c / 2) (x, y) pulls inwards and
    // sums to nothing; sum_n f_n . x_n, the integral of f . x, is
    // -(J c / 2) times the integral of x^2 + y^2, 8 / 3.
    const double J = 3e5, c = 0.2;
    const std::array<Vec2, 4> corners{{{1, -1}, {1, 1}, {-1, 1}, {-1, -1}}};
    const Vec2 centre{0, 0};
    const auto field = [&](Vec2 p) { return ComplexVec2{{-c * p.y, c * p.x}, {0, 0}}; };
    Vec2 total;
    double virial = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::array<Vec2, 3> p{centre, corners[k], corners[(k + 1) % 4]};
        std::array<Vec2, 3> load{};
        AddTriangleLorentzForces(false, p, {Vec2{J, 0}, Vec2{J, 0}, Vec2{J, 0}},
                                 {field(p[0]), field(p[1]), field(p[2])}, load);
        for (std::size_t n = 0; n < 3; ++n) {
            total.x += load[n].x;
            total.y += load[n].y;
            virial += load[n].x * p[n].x + load[n].y * p[n].y;
        }
    }
    const double expected = -(J * c / 2) * 8.0 / 3;
    EXPECT_NEAR(virial, expected, 1e-12 * std::fabs(expected));
    EXPECT_NEAR(total.x, 0.0, 1e-12 * std::fabs(expected));
    EXPECT_NEAR(total.y, 0.0, 1e-12 * std::fabs(expected));
}

TEST(ImportLoads, SidesWithTheirOwnCurrentAddUpToTheTriangle) {
    // A current the same at both ends of every side gives, side by side,
    // what the triangle gives with that current at its corners; a current
    // that differs from side to side weights each side's share.
    const std::array<Vec2, 3> p{{{0.3, 0.5}, {1.2, 0.8}, {0.6, 2.1}}};
    const std::array<ComplexVec2, 3> b{ComplexVec2{{0.5, -0.2}, {0.1, 0.3}},
                                       ComplexVec2{{-0.4, 0.6}, {0.2, 0.0}},
                                       ComplexVec2{{0.9, 0.1}, {-0.3, 0.4}}};
    const Vec2 j{2.0, -1.0};
    for (const bool axisymmetric : {false, true}) {
        SCOPED_TRACE(axisymmetric ? "axisymmetric" : "plane");
        std::array<Vec2, 3> whole{}, bySide{}, doubled{};
        AddTriangleLorentzForces(axisymmetric, p, {j, j, j}, b, whole);
        for (int k = 0; k < 3; ++k) {
            AddSideLorentzForces(axisymmetric, p, k, j, j, b, bySide);
            // Twice the current on side 0 only.
            const double f = k == 0 ? 2.0 : 1.0;
            AddSideLorentzForces(axisymmetric, p, k, {f * j.x, f * j.y}, {f * j.x, f * j.y}, b,
                                 doubled);
        }
        std::array<Vec2, 3> sideZero{};
        AddSideLorentzForces(axisymmetric, p, 0, j, j, b, sideZero);
        for (std::size_t n = 0; n < 3; ++n) {
            EXPECT_NEAR(bySide[n].x, whole[n].x, 1e-12);
            EXPECT_NEAR(bySide[n].y, whole[n].y, 1e-12);
            EXPECT_NEAR(doubled[n].x, whole[n].x + sideZero[n].x, 1e-12);
            EXPECT_NEAR(doubled[n].y, whole[n].y + sideZero[n].y, 1e-12);
        }
    }
}

}  // namespace
