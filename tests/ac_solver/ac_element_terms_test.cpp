// Element terms of the AC solver against hand integrations of linear
// triangles (gradients from the inverse coordinate matrix, the exact mass
// matrix) and against the closed form of the skin effect in a slab.

#include "solver/ac/ac_element_terms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <string>
#include <vector>

#include "solver/ac/ac_elimination.h"
#include "solver/solver.h"
#include "tests/ac_solver/ac_test_support.h"

namespace {

using SolverSpaceEddy::AcBlockMaterial;
using SolverSpaceEddy::AcElementClass;
using SolverSpaceEddy::AcElementMatrix;
using SolverSpaceEddy::Complex;
using SolverSpaceEddy::kKindAcConduction;
using SolverSpaceEddy::kKindAcMagnetic;

using ac_test::kPi;

// Gradients of the three linear shape functions of a triangle and its area,
// from the inverse of the matrix [1 x y] (independent of the edge-wise
// cotangent form).
struct LinearTriangle {
    double area = 0.0;
    double gx[3] = {};
    double gy[3] = {};
    double r[3] = {};  // y of each corner (the radius when axisymmetric)

    explicit LinearTriangle(const FloatPoint p[3]) {
        const double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
        const double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        area = std::fabs(det) / 2.0;
        // Rows of the inverse of [[1, x0, y0], [1, x1, y1], [1, x2, y2]]:
        // N_i = a_i + b_i x + c_i y.
        gx[0] = (y1 - y2) / det;
        gx[1] = (y2 - y0) / det;
        gx[2] = (y0 - y1) / det;
        gy[0] = (x2 - x1) / det;
        gy[1] = (x0 - x2) / det;
        gy[2] = (x1 - x0) / det;
        for (int i = 0; i < 3; ++i) r[i] = p[i].y;
    }

    // Integral of grad N_i . diag(dxx, dyy) grad N_j times `weight`.
    double Stiffness(int i, int j, double dxx, double dyy, double weight) const {
        return area * weight * (dxx * gx[i] * gx[j] + dyy * gy[i] * gy[j]);
    }
    // Exact integral of N_i N_j.
    double Mass(int i, int j) const { return area * (i == j ? 2.0 : 1.0) / 12.0; }
    double CentroidRadius() const { return (r[0] + r[1] + r[2]) / 3.0; }
};

// Integral of f(N0, N1, N2, y) over a triangle: the edge-midpoint rule
// (exact for quadratics) on a refinement into n^2 sub-triangles.
template <class F>
double Quadrature(const FloatPoint p[3], int n, F f) {
    const double area = LinearTriangle(p).area;
    auto at = [&](double l1, double l2) {
        const double l0 = 1.0 - l1 - l2;
        const double y = l0 * p[0].y + l1 * p[1].y + l2 * p[2].y;
        return f(l0, l1, l2, y);
    };
    // A sub-triangle by its corners in (l1, l2) steps of 1 / n.
    auto sub = [&](double a1, double a2, double b1, double b2, double c1, double c2) {
        return (at((a1 + b1) / 2 / n, (a2 + b2) / 2 / n) +
                at((b1 + c1) / 2 / n, (b2 + c2) / 2 / n) +
                at((c1 + a1) / 2 / n, (c2 + a2) / 2 / n)) /
               3.0;
    };
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n - i; ++j) {
            sum += sub(i, j, i + 1, j, i, j + 1);
            if (i + j < n - 1) sum += sub(i + 1, j, i + 1, j + 1, i, j + 1);
        }
    return sum * area / (static_cast<double>(n) * n);
}

void ExpectRelative(double value, double expected, double tolerance, const char* what) {
    EXPECT_NEAR(value, expected, tolerance * std::max(1.0, std::fabs(expected))) << what;
}

AcBlockMaterial Material(int kind, float k1, float k2, float sigma, float s1, float s2, float omega,
                         bool polar = false) {
    return SolverSpaceEddy::MakeBlockMaterial(kind, k1, k2, sigma, s1, s2, omega, polar);
}

TEST(AcElementTermsTest, PlaneTrianglesMatchHandIntegration) {
    const FloatPoint tri[3] = {{0.1f, 0.2f}, {1.3f, 0.4f}, {0.5f, 1.7f}};
    const FloatPoint reversed[3] = {tri[0], tri[2], tri[1]};
    struct Row {
        const char* name;
        int kind;
        AcBlockMaterial material;
        const FloatPoint* corners;
        // Independent form: real part diag(dxx, dyy) stiffness + mass, imaginary
        // part massFactor x mass - diag(sxx, syy) stiffness / omega.
        double dxx, dyy, massFactor, sxx, syy, omega;
    };
    const Row rows[] = {
        {"magnetic isotropic", kKindAcMagnetic, Material(6, 2.0f, 2.0f, 0.0f, 0, 0, 314.0f), tri,
         2.0, 2.0, 0.0, 0, 0, 314.0},
        // k1 weights the x differences, which belong to the derivative along y.
        {"magnetic anisotropic with conductivity", kKindAcMagnetic,
         Material(6, 3.0f, 0.5f, 5.0f, 0, 0, 100.0f), tri, 0.5, 3.0, 500.0, 0, 0, 100.0},
        {"corners listed clockwise", kKindAcMagnetic, Material(6, 3.0f, 0.5f, 5.0f, 0, 0, 100.0f),
         reversed, 0.5, 3.0, 500.0, 0, 0, 100.0},
        // Kind 8 exchanges the pair: k1 and s1 belong to the derivative along x.
        {"conduction", kKindAcConduction, Material(8, 4.0f, 1.5f, 0.0f, 7.0f, 2.0f, 50.0f), tri,
         4.0, 1.5, 0.0, 7.0, 2.0, 50.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AcElementClass cls{row.kind, false};
        const AcElementMatrix e = SolverSpaceEddy::TriangleElementMatrix(
            cls, row.material, row.corners[0], row.corners[1], row.corners[2]);
        const LinearTriangle t(row.corners);
        for (int i = 0; i < 3; ++i) {
            double realRowSum = 0.0;
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(e.k[i][j], e.k[j][i]) << "symmetric, not Hermitian";
                const double re = t.Stiffness(i, j, row.dxx, row.dyy, 1.0);
                const double im =
                    row.massFactor * t.Mass(i, j) -
                    (row.omega != 0.0 ? t.Stiffness(i, j, row.sxx, row.syy, 1.0) / row.omega : 0.0);
                ExpectRelative(e.k[i][j].real(), re, 1e-6, "real part");
                ExpectRelative(e.k[i][j].imag(), im, 1e-6, "imaginary part");
                realRowSum += e.k[i][j].real();
            }
            EXPECT_NEAR(realRowSum, 0.0, 1e-12 * std::fabs(e.k[i][i].real()))
                << "stiffness rows sum to zero";
            // Load of a unit density and conductor weight: the integral of N_i.
            ExpectRelative(e.load[i], t.area / 3.0, 1e-6, "load");
            ExpectRelative(e.weight[i], t.area / 3.0, 1e-6, "weight");
        }
    }
}

TEST(AcElementTermsTest, ConsistentMassIsTheExactIntegral) {
    // j omega sigma times the integral of N_i N_j, for a sliver and a fat
    // triangle; no stiffness (zero reluctivity).
    const FloatPoint shapes[][3] = {{{0, 0}, {2, 0}, {0, 1}}, {{0, 0}, {5, 0.1f}, {2.5f, 0.3f}}};
    for (const auto& p : shapes) {
        const AcBlockMaterial m = Material(6, 0, 0, 2.0f, 0, 0, 3.0f);
        const AcElementMatrix e = SolverSpaceEddy::TriangleElementMatrix(
            AcElementClass{kKindAcMagnetic, false}, m, p[0], p[1], p[2]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const double exact =
                    Quadrature(p, 40, [&](double l0, double l1, double l2, double) {
                        const double n[3] = {l0, l1, l2};
                        return n[i] * n[j];
                    });
                EXPECT_EQ(e.k[i][j].real(), 0.0);
                ExpectRelative(e.k[i][j].imag(), 6.0 * exact, 1e-7, "mass");
            }
    }
}

TEST(AcElementTermsTest, AxisymmetricTermsApproachTheRadialIntegrals) {
    // A small triangle far from the axis: the 1 / r weights of kind 6 (one
    // mean radius per edge) are within (h / r)^2 of the integrals with 1 / r;
    // the centroid radius of kind 8 makes its radius-weighted stiffness and
    // total load exact.
    const FloatPoint p[3] = {{0.0f, 2.0f}, {0.1f, 2.05f}, {0.02f, 2.12f}};
    const LinearTriangle t(p);
    const double omega = 10.0;
    const double sigma = 3.0;

    const AcElementMatrix m6 = SolverSpaceEddy::TriangleElementMatrix(
        AcElementClass{kKindAcMagnetic, true}, Material(6, 1.0f, 1.0f, 3.0f, 0, 0, 10.0f), p[0],
        p[1], p[2]);
    const AcElementMatrix m8 = SolverSpaceEddy::TriangleElementMatrix(
        AcElementClass{kKindAcConduction, true}, Material(8, 2.0f, 5.0f, 0, 0, 0, 10.0f), p[0],
        p[1], p[2]);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double inverseR =
                Quadrature(p, 60, [](double, double, double, double y) { return 1.0 / y; });
            const double stiffness6 = t.Stiffness(i, j, 1.0, 1.0, inverseR / t.area);
            ExpectRelative(m6.k[i][j].real(), stiffness6, 1e-2, "kind 6 stiffness with 1 / r");
            const double mass6 =
                omega * sigma * Quadrature(p, 60, [&](double l0, double l1, double l2, double y) {
                    const double n[3] = {l0, l1, l2};
                    return n[i] * n[j] / y;
                });
            ExpectRelative(m6.k[i][j].imag(), mass6, 1e-2, "kind 6 mass with 1 / r");
            // Kind 8: (k1, k2) = (2, 5) on (d/dx, d/dy), weighted by r exactly.
            ExpectRelative(m8.k[i][j].real(), t.Stiffness(i, j, 2.0, 5.0, t.CentroidRadius()), 1e-6,
                           "kind 8 stiffness with r");
        }
        // Conductor weights: the lumped integral of N_i / r.
        ExpectRelative(m6.weight[i], t.area / 3.0 / t.r[i], 1e-6, "weight");
    }
    ExpectRelative(m8.load[0] + m8.load[1] + m8.load[2], t.area * t.CentroidRadius(), 1e-6,
                   "kind 8 total load = integral of r");
}

TEST(AcElementTermsTest, ConductorOnTheAxisStaysFinite) {
    // Axisymmetric AC magnetics, a conducting triangle with a corner on the
    // axis and one with an edge on it: no division by the radius 0.
    const AcBlockMaterial m = Material(6, 1.0f, 1.0f, 5.8e7f, 0, 0, 314.15927f);
    struct Row {
        const char* name;
        FloatPoint p[3];
        int onAxis[3];
    };
    const Row rows[] = {
        {"corner on the axis", {{0.0f, 0.0f}, {0.01f, 0.004f}, {0.0f, 0.01f}}, {1, 0, 0}},
        {"edge on the axis", {{0.0f, 0.0f}, {0.01f, 0.0f}, {0.005f, 0.01f}}, {1, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AcElementMatrix e = SolverSpaceEddy::TriangleElementMatrix(
            AcElementClass{kKindAcMagnetic, true}, m, row.p[0], row.p[1], row.p[2]);
        double area = 0.0;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_TRUE(std::isfinite(e.k[i][j].real()) && std::isfinite(e.k[i][j].imag()));
            }
            EXPECT_TRUE(std::isfinite(e.load[i]));
            if (row.onAxis[i]) {
                EXPECT_EQ(e.weight[i], 0.0);
            } else {
                EXPECT_GT(e.weight[i], 0.0);
            }
            area += e.weight[i];
        }
        EXPECT_TRUE(std::isfinite(area) && area > 0.0);
    }
    // The edge on the axis carries nothing (c = 0), instead of 0 / 0.
    const SolverSpaceEddy::AcEdgeShare s = SolverSpaceEddy::TriangleEdgeShare(
        AcElementClass{kKindAcMagnetic, true}, m, {0.0f, 0.0f}, {0.01f, 0.0f}, {0.005f, 0.01f});
    EXPECT_EQ(s.diagonal, Complex{});
    EXPECT_EQ(s.coupling, Complex{});
    EXPECT_EQ(s.weightU, 0.0);
    EXPECT_EQ(s.weightV, 0.0);
}

TEST(AcElementTermsTest, WritersPutTheShareIntoTheRecords) {
    const AcBlockMaterial m = Material(6, 2.0f, 2.0f, 1.0f, 0, 0, 4.0f);
    const FloatPoint u{1, 0}, v{0, 0}, t{0, 1};
    const SolverSpaceEddy::AcEdgeShare s =
        SolverSpaceEddy::TriangleEdgeShare(AcElementClass{kKindAcMagnetic, false}, m, u, v, t);
    // The right angle is at v: the edge u-v faces the 45 degree angle at t,
    // cot = 1, so a = k / 2 = 1; C = 1, mass omega sigma / 24.
    EXPECT_NEAR(s.diagonal.real(), 1.0, 1e-12);
    EXPECT_NEAR(s.coupling.real(), -1.0, 1e-12);
    EXPECT_NEAR(s.coupling.imag(), 4.0 / 24.0, 1e-12);
    // Preconditioner along the edge of length 1: k C / 3 = 2 / 3, plus half the mass.
    EXPECT_NEAR(s.secondDiagonal.real(), 2.0 / 3.0, 1e-7);
    EXPECT_NEAR(s.preconditionerCoupling.real(), -2.0 / 3.0, 1e-7);
    EXPECT_NEAR(s.preconditionerCoupling.imag(), 2.0 / 24.0, 1e-12);

    SolverSpaceEddy::EdgeNode nu, nv;
    double area = 0.0;
    SolverSpaceEddy::ApplyBoundarySegment(s, Complex(0, 12), nu, nv, true, &area);
    EXPECT_EQ(nv.matrixNext, s.coupling);
    EXPECT_EQ(nv.preconditionerNext, s.preconditionerCoupling);
    EXPECT_EQ(nu.matrixNext, Complex{});
    EXPECT_EQ(nu.diagonal, s.diagonal);
    EXPECT_EQ(nv.secondDiagonal, s.secondDiagonal);
    EXPECT_NEAR(std::abs(nu.rightSide - Complex(0, 1)), 0.0, 1e-12) << "C J / 12";
    EXPECT_NEAR(area, 2.0 / 12.0, 1e-12);
    EXPECT_NEAR(nu.weight, 1.0f / 12.0f, 1e-7);

    SolverSpaceEddy::miEdge item{};
    SolverSpaceEddy::NodePart pu, pv;
    SolverSpaceEddy::ApplyInteriorItem(s, Complex(12, 0), item, pu, pv, false, nullptr);
    EXPECT_EQ(item.value, s.coupling);
    EXPECT_EQ(pv.diagonal, s.diagonal);
    EXPECT_EQ(pu.weight, 0.0f);
    EXPECT_NEAR(pv.rightSide.real(), 1.0, 1e-12);
    // In a conductor interior nodes take the weights the boundary's take:
    // twice the area over 12 for each end (1/12; over the triangle's three
    // edges each corner gathers a third of its area), added to the area.
    SolverSpaceEddy::NodePart wu, wv;
    double interiorArea = 0.0;
    SolverSpaceEddy::ApplyInteriorItem(s, Complex(0, 12), item, wu, wv, true, &interiorArea);
    EXPECT_NEAR(interiorArea, 2.0 / 12.0, 1e-12);
    EXPECT_NEAR(wu.weight, 1.0f / 12.0f, 1e-7);
    EXPECT_NEAR(wv.weight, 1.0f / 12.0f, 1e-7);
    EXPECT_NEAR(std::abs(wv.rightSide - Complex(0, 1)), 0.0, 1e-12) << "C J / 12";
}

TEST(AcElementTermsTest, DegenerateTriangleGivesNothing) {
    const AcBlockMaterial m = Material(6, 1.0f, 1.0f, 1.0f, 0, 0, 1.0f);
    const SolverSpaceEddy::AcEdgeShare s = SolverSpaceEddy::TriangleEdgeShare(
        AcElementClass{kKindAcMagnetic, false}, m, {0, 0}, {1, 1}, {2, 2});
    EXPECT_EQ(s.diagonal, Complex{});
    EXPECT_EQ(s.coupling, Complex{});
    EXPECT_EQ(s.loadFactor, 0.0);
    EXPECT_EQ(s.weightU, 0.0);
}

TEST(AcElementTermsTest, PolarAxesFollowTheCentroidDirection) {
    // Polar axes on a triangle whose centroid lies along 30 degrees equal
    // Cartesian axes on the same triangle turned by -30 degrees (the radial
    // direction then lies along x).
    const double angle = kPi / 6.0;
    const FloatPoint base[3] = {{2.0f, -0.2f}, {2.4f, 0.1f}, {1.9f, 0.4f}};
    double cx = 0.0, cy = 0.0;
    for (const FloatPoint& q : base) {
        cx += q.x;
        cy += q.y;
    }
    const double baseAngle = std::atan2(cy, cx);
    FloatPoint turned[3];
    FloatPoint flat[3];
    for (int i = 0; i < 3; ++i) {
        const double a = angle - baseAngle;
        turned[i] = {static_cast<float>(base[i].x * std::cos(a) - base[i].y * std::sin(a)),
                     static_cast<float>(base[i].x * std::sin(a) + base[i].y * std::cos(a))};
        flat[i] = {
            static_cast<float>(base[i].x * std::cos(-baseAngle) - base[i].y * std::sin(-baseAngle)),
            static_cast<float>(base[i].x * std::sin(-baseAngle) +
                               base[i].y * std::cos(-baseAngle))};
    }
    const AcElementClass cls{kKindAcMagnetic, false};
    const AcElementMatrix polar = SolverSpaceEddy::TriangleElementMatrix(
        cls, Material(6, 5.0f, 1.0f, 0, 0, 0, 1.0f, true), turned[0], turned[1], turned[2]);
    const AcElementMatrix cartesian = SolverSpaceEddy::TriangleElementMatrix(
        cls, Material(6, 5.0f, 1.0f, 0, 0, 0, 1.0f, false), flat[0], flat[1], flat[2]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ExpectRelative(polar.k[i][j].real(), cartesian.k[i][j].real(), 1e-4, "polar");
}

TEST(AcElementTermsTest, BlockSourceDensity) {
    using SolverSpaceEddy::AcBlockSource;
    namespace F = SolverSpaceEddy::AcBlockFlags;
    const Complex given(6.0, -3.0);
    struct Row {
        const char* name;
        AcBlockSource setting;
        Complex expected;
        bool perEdge;
    };
    AcBlockSource circuit;
    circuit.circuit = true;
    circuit.sigma = 2.0;
    AcBlockSource total;
    total.blockFlags = F::kTotalCurrent;
    total.conductorArea = 3.0;
    AcBlockSource outer = total;
    outer.blockFlags |= F::kOuterSource;
    AcBlockSource voltage;
    voltage.sigma = 2.0;
    voltage.depth = 0.5;
    AcBlockSource shared = voltage;
    shared.labelFlags = SolverSpaceEddy::AcLabelFlags::kSharedSource;
    shared.conductorArea = 2.0;
    shared.labelReciprocalAreaSum = 1.5;
    AcBlockSource axisymmetric = voltage;
    axisymmetric.axisymmetric = true;
    AcBlockSource density;
    const Row rows[] = {
        {"circuit drives a conducting block", circuit, Complex{}, false},
        {"total current over the area", total, given / 3.0, false},
        {"total current from the outer iteration", outer, Complex{}, false},
        {"loop voltage, plane: sigma / depth", voltage, given * 4.0, false},
        {"shared loop voltage", shared, given / 3.0 * 4.0, false},
        {"loop voltage, axisymmetric: sigma / 2 pi", axisymmetric, given * (2.0 / (2.0 * kPi)),
         false},
        {"current density, evaluated per edge", density, given, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool perEdge = !row.perEdge;
        const Complex j = SolverSpaceEddy::BlockSourceDensity(given, row.setting, perEdge);
        EXPECT_NEAR(std::abs(j - row.expected), 0.0, 1e-12);
        EXPECT_EQ(perEdge, row.perEdge);
    }
    AcBlockSource noArea = total;
    noArea.conductorArea = 0.0;
    bool perEdge = false;
    EXPECT_THROW(SolverSpaceEddy::BlockSourceDensity(given, noArea, perEdge),
                 SolverSpace::SolverTextError);
}

TEST(AcElementTermsTest, ConductionAtFrequencyZeroIsRefused) {
    EXPECT_THROW(Material(8, 1.0f, 1.0f, 0, 5.0f, 5.0f, 0.0f), SolverSpace::SolverTextError);
    // Without conductivity, and for AC magnetics, frequency 0 is sound.
    EXPECT_NO_THROW(Material(8, 1.0f, 1.0f, 0, 0.0f, 0.0f, 0.0f));
    EXPECT_NO_THROW(Material(6, 1.0f, 1.0f, 5.0f, 0, 0, 0.0f));
}

// ---------------------------------------------------------------------------
// Skin effect: one-dimensional fields on a strip of triangles.

// A strip of n cells of size h along one coordinate (two rows of nodes,
// the strip's height h across), assembled with the element terms and solved
// by the sparse elimination. `along` gives the position of node row i:
// along x (radial = false) or along y (radial = true, the radius in the
// axisymmetric class). `fixed(i)` gives the prescribed value of the nodes at
// position i, or NaN for a free position; faces not held are natural (no
// flux through them). Returns the value at every position (the mean of the
// two nodes there, which agree to the discretization error).
template <class Fixed>
std::vector<Complex> SolveStrip(AcElementClass cls, const AcBlockMaterial& m, int n, double length,
                                bool radial, Fixed fixed) {
    const double h = length / n;
    std::vector<SolverSpaceEddy::NodePart> nodes(static_cast<std::size_t>(2 * (n + 1)));
    auto at = [n](int i, int j) { return static_cast<std::size_t>(j * (n + 1) + i); };
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i <= n; ++i) {
            const auto along = static_cast<float>(i * h);
            const auto across = static_cast<float>(j * h);
            nodes[at(i, j)].x = radial ? across : along;
            nodes[at(i, j)].y = radial ? along : across;
        }
    SolverSpaceEddy::edge2pool pool;
    auto addTriangle = [&](std::size_t a, std::size_t b, std::size_t c) {
        const std::size_t corner[3] = {a, b, c};
        for (int k = 0; k < 3; ++k) {
            SolverSpaceEddy::NodePart& u = nodes[corner[k]];
            SolverSpaceEddy::NodePart& v = nodes[corner[(k + 1) % 3]];
            const SolverSpaceEddy::NodePart& t = nodes[corner[(k + 2) % 3]];
            const SolverSpaceEddy::AcEdgeShare s =
                SolverSpaceEddy::TriangleEdgeShare(cls, m, {u.x, u.y}, {v.x, v.y}, {t.x, t.y});
            u.diagonal += s.diagonal;
            v.diagonal += s.diagonal;
            SolverSpaceEddy::AccumulateCoupling(pool, s.coupling, u, v);
        }
    };
    for (int i = 0; i < n; ++i) {
        addTriangle(at(i, 0), at(i + 1, 0), at(i + 1, 1));
        addTriangle(at(i, 0), at(i + 1, 1), at(i, 1));
    }
    // Held nodes: their couplings move to the right side of their
    // neighbours and leave the system.
    for (int i = 0; i <= n; ++i) {
        const Complex value = fixed(i);
        if (std::isnan(value.real())) continue;
        for (int j = 0; j < 2; ++j) {
            SolverSpaceEddy::NodePart& node = nodes[at(i, j)];
            node.fixed = 1;
            node.work = value;
            while (node.ring != nullptr) {
                SolverSpaceEddy::miEdge* item = SolverSpaceEddy::miEdge::Of(node.ring);
                node.ring->node->rightSide -= item->value * value;
                SolverSpaceEddy::FreeCoupling(pool, item);
            }
        }
    }
    SolverSpaceEddy::NodePart active, eliminated;
    active.MakeEmptyList();
    eliminated.MakeEmptyList();
    SolverSpaceEddy::NodePart* last = &active;
    for (SolverSpaceEddy::NodePart& node : nodes) {
        if (node.fixed != 0) continue;
        node.ringCount = 0;
        if (node.ring != nullptr) {
            SolverSpaceEddy::miHalfLink* h = node.ring;
            do {
                ++node.ringCount;
                h = h->next;
            } while (h != node.ring);
        }
        node.prev = last;
        last->next = &node;
        last = &node;
    }
    last->next = &active;
    active.prev = last;
    MemPoolT<SolverSpaceEddy::miEdge3> factor;
    SolverSpaceEddy::EliminateByMinimumDegree(eliminated, active, pool, factor);
    for (SolverSpaceEddy::NodePart& node : nodes)
        if (node.fixed == 0) node.work = node.rightSide;
    SolverSpaceEddy::SubstituteFactor(eliminated, factor);
    std::vector<Complex> values;
    double spread = 0.0;
    for (int i = 0; i <= n; ++i) {
        const Complex a = nodes[at(i, 0)].work;
        const Complex b = nodes[at(i, 1)].work;
        spread = std::max(spread, std::abs(a - b));
        values.push_back((a + b) / 2.0);
    }
    EXPECT_LT(spread, 1e-4 * std::abs(values.back()) + 1e-4 * std::abs(values.front()));
    return values;
}

using ac_test::kMu0;

// Copper at 50 Hz.
AcBlockMaterial Copper() {
    const auto omega = static_cast<float>(2.0 * kPi * 50.0);
    return Material(kKindAcMagnetic, static_cast<float>(1.0 / kMu0), static_cast<float>(1.0 / kMu0),
                    5.8e7f, 0, 0, omega);
}

// The value at the centre plane of a slab whose faces, 10 mm away, are at
// the surface value 1: the strip from a face (x = 0, held) to the centre
// plane (natural by symmetry).
Complex SlabCentreValue(int n, double depthToCentre) {
    const std::vector<Complex> v =
        SolveStrip(AcElementClass{kKindAcMagnetic, false}, Copper(), n, depthToCentre, false,
                   [](int i) { return i == 0 ? Complex(1.0, 0.0) : Complex(std::nan(""), 0.0); });
    return v.back();
}

// The modified Bessel function I1 of a complex argument by its series
// (|z| of a few units here).
Complex BesselI1(Complex z) {
    const Complex q = z * z / 4.0;
    Complex term = z / 2.0;
    Complex sum = term;
    for (int m = 1; m < 60; ++m) {
        term *= q / (static_cast<double>(m) * (m + 1));
        sum += term;
    }
    return sum;
}

TEST(AcElementTermsTest, SlabSkinEffectMatchesTheClosedForm) {
    // Copper, 50 Hz: skin depth delta = 1 / sqrt(pi f mu0 sigma) = 9.346 mm.
    // -nu A'' + j omega sigma A = 0 with A = 1 on the face and A' = 0 on the
    // centre plane 10 mm deeper: A(centre) = 1 / cosh((1 + j) 10 mm / delta)
    // = 0.41503 - 0.59860 j.
    const Complex exact(0.41502828189762375, -0.5986028247537234);
    const Complex coarse = SlabCentreValue(100, 0.010);
    const Complex fine = SlabCentreValue(200, 0.010);
    EXPECT_NEAR(std::abs(fine - exact), 0.0, 1e-5) << fine;
    // Linear elements converge at second order: halving h quarters the error.
    const double ratio = std::abs(coarse - exact) / std::abs(fine - exact);
    RecordProperty("error", std::to_string(std::abs(fine - exact)));
    RecordProperty("error_ratio", std::to_string(ratio));
    EXPECT_GT(ratio, 3.5);
    EXPECT_LT(ratio, 4.5);
}

TEST(AcElementTermsTest, CylinderSkinEffectMatchesTheBesselSolution) {
    // A copper cylinder of radius R = 10 mm on the axis, its surface held at
    // A(R) = 1, solved axisymmetrically for psi = r A, held at 0 on the axis:
    // A(r) = I1(k r) / I1(k R) with k = (1 + j) / delta. The conductor lies
    // on the axis: its mass term near the axis must stay finite.
    const double radius = 0.010;
    const double delta = 1.0 / std::sqrt(kPi * 50.0 * kMu0 * 5.8e7);
    const Complex k = Complex(1.0, 1.0) / delta;
    double previous = 0.0;
    for (int n : {100, 200}) {
        SCOPED_TRACE(n);
        const std::vector<Complex> psi = SolveStrip(AcElementClass{kKindAcMagnetic, true}, Copper(),
                                                    n, radius, true, [n, radius](int i) {
                                                        if (i == 0) return Complex(0.0, 0.0);
                                                        if (i == n) return Complex(radius, 0.0);
                                                        return Complex(std::nan(""), 0.0);
                                                    });
        double error = 0.0;
        for (int i = 1; i < n; ++i) {
            const double r = radius * i / n;
            const Complex exact = BesselI1(k * r) / BesselI1(k * radius);
            error = std::max(error, std::abs(psi[static_cast<std::size_t>(i)] / r - exact));
        }
        EXPECT_LT(error, n == 100 ? 4e-5 : 1e-5);
        if (previous != 0.0) {
            RecordProperty("cylinder_error", std::to_string(error));
            RecordProperty("cylinder_ratio", std::to_string(previous / error));
            EXPECT_GT(previous / error, 3.5) << "second order: halving h quarters the error";
        }
        previous = error;
    }
    // At half the radius: I1(k R / 2) / I1(k R).
    const Complex half = BesselI1(k * radius / 2.0) / BesselI1(k * radius);
    const std::vector<Complex> psi = SolveStrip(AcElementClass{kKindAcMagnetic, true}, Copper(),
                                                200, radius, true, [radius](int i) {
                                                    if (i == 0) return Complex(0.0, 0.0);
                                                    if (i == 200) return Complex(radius, 0.0);
                                                    return Complex(std::nan(""), 0.0);
                                                });
    EXPECT_NEAR(std::abs(psi[100] / (radius / 2.0) - half), 0.0, 1e-5) << half;
    RecordProperty("cylinder_half",
                   std::to_string(half.real()) + " " + std::to_string(half.imag()));
}

}  // namespace
