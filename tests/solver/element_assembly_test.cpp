// Element coefficients of first-order triangles, checked against closed forms
// and against an independent gradient-based computation written here.

#include "solver/element_assembly.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using ElementTerms::ElementClass;
using ElementTerms::ElementMatrix;
using ElementTerms::MaterialPair;

// The first flag selects the magnetic form and the second the axisymmetric one. Together they pick
// the triangle weight checked further down: 1 in the plane, the mean y of the three nodes for
// kAxiOther, and the inverse mean y of edge P-Q for kAxiMagnetic.
constexpr ElementClass kPlane{false, false};
constexpr ElementClass kPlaneMagnetic{true, false};
constexpr ElementClass kAxiOther{false, true};
constexpr ElementClass kAxiMagnetic{true, true};

// Y is the node facing edge P-Q, and the edge-based calls take the points in this order. The
// member y is a point, so t.y.y is the y coordinate of node Y, which serves as the radius in the
// axisymmetric cases. The nodes must run counter-clockwise, otherwise the signed area below turns
// negative.
struct Tri {
    FloatPoint y, p, q;
};

// Gradients of the three linear shape functions (node order Y, P, Q) and the
// area, from the inverse of the 3x3 coordinate matrix.
struct Gradients {
    // Derivatives of shape function i with respect to x and y. They are constant over a linear
    // triangle, and each triple sums to zero because the three functions add up to 1.
    double gx[3];
    double gy[3];
    double area;
};

// For node i the gradient comes from the opposite side j-k, taken cyclically. For (0,0), (1,0),
// (0,1) det is 1, so node Y gets (-1, -1), P gets (1, 0), Q gets (0, 1), and the area is 0.5. The
// area keeps the sign of det, and collinear points would divide by zero, so callers pass proper
// triangles.
Gradients ShapeGradients(const Tri& t) {
    const double x[3] = {t.y.x, t.p.x, t.q.x};
    const double y[3] = {t.y.y, t.p.y, t.q.y};
    const double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    Gradients g{};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        g.gx[i] = (y[j] - y[k]) / det;
        g.gy[i] = (x[k] - x[j]) / det;
    }
    g.area = det / 2.0;
    return g;
}

// Independent stiffness: integral of kx dNi/dx dNj/dx + ky dNi/dy dNj/dy,
// times the integral of r (three-point edge-midpoint rule, exact for
// quadratics) when `radiusWeighted`.
std::array<std::array<double, 3>, 3> OracleStiffness(const Tri& t, double kx, double ky,
                                                     bool radiusWeighted) {
    // The gradients are constant, so the integrand leaves the integral and one scalar weight
    // remains: the area, or the integral of r over the triangle. For radii 0, 0, 1 and area 0.5
    // the edge midpoints give 0, 0.5 and 0.5, hence a weight of 0.5 * 1 / 3 = 1/6. No factor 2 pi
    // enters, so the tested code must leave it out as well.
    const Gradients g = ShapeGradients(t);
    double weight = g.area;
    if (radiusWeighted) {
        const double m01 = (t.y.y + t.p.y) / 2.0, m12 = (t.p.y + t.q.y) / 2.0,
                     m20 = (t.q.y + t.y.y) / 2.0;
        weight = g.area * (m01 + m12 + m20) / 3.0;
    }
    std::array<std::array<double, 3>, 3> k{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            k[i][j] = weight * (kx * g.gx[i] * g.gx[j] + ky * g.gy[i] * g.gy[j]);
    return k;
}

// Zero row sums mean that a constant potential produces no load. This holds for stiffness matrices
// but not for mass matrices, so do not use it on the latter. The tolerance is absolute, which is
// why callers with large coefficients scale it themselves.
void ExpectSymmetricZeroRowSums(const ElementMatrix& m, double tol) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(m.k[i][0] + m.k[i][1] + m.k[i][2], 0.0, tol) << "row " << i;
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.k[i][j], m.k[j][i], tol) << i << "," << j;
    }
}

TEST(ElementTermsTest, RightTriangleWithUnitLegsGivesTheCotangentMatrix) {
    // Right angle at Y: the hypotenuse P-Q gets nothing, each leg k/2.
    const Tri t{{0, 0}, {1, 0}, {0, 1}};
    // Each off-diagonal entry is -k/2 times the cotangent of the angle facing that edge. With k =
    // 3 the 45 degree angles at P and Q give -1.5 for the two legs, the right angle at Y gives 0
    // for P-Q, and the diagonal restores the zero row sums: 3, 1.5, 1.5.
    const double k = 3.0;
    const ElementMatrix m =
        ElementTerms::LinearElementStiffness(kPlane, MaterialPair{k, k}, false, t.y, t.p, t.q);
    const double expected[3][3] = {{k, -k / 2, -k / 2}, {-k / 2, k / 2, 0}, {-k / 2, 0, k / 2}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(m.k[i][j], expected[i][j]) << i << "," << j;

    // Edge view: the coefficient of P-Q seen from Y is 0, a leg seen from
    // the far acute corner is k/2.
    const auto hyp = ElementTerms::MakeEdgeTriangle(t.y, t.p, t.q);
    // L is twice the triangle area, here 2 * 0.5 = 1. The edge view returns the coupling with a
    // positive sign, that is, the negative of the matrix entry: k/2 here against -k/2 above.
    EXPECT_DOUBLE_EQ(hyp.L, 1.0);
    EXPECT_DOUBLE_EQ(ElementTerms::LinearStiffness(hyp, MaterialPair{k, k}, 1.0), 0.0);
    // The first argument is the node facing the edge, so passing Q first asks for the leg Y-P.
    const auto leg = ElementTerms::MakeEdgeTriangle(t.q, t.y, t.p);
    EXPECT_DOUBLE_EQ(ElementTerms::LinearStiffness(leg, MaterialPair{k, k}, 1.0), k / 2);
}

struct StiffnessRow {
    const char* name;
    Tri t;
    float materialX, materialY;
};

// The rows aim at different numerical trouble. In the obtuse triangle the P-Q entry is positive
// (2.5), since the cotangent at Y is negative. The small and the distant triangle show that the
// result depends on coordinate differences and not on the size of the coordinates themselves.
const StiffnessRow kStiffnessRows[] = {
    {"unit right triangle, isotropic", {{0, 0}, {1, 0}, {0, 1}}, 1.0f, 1.0f},
    {"obtuse triangle, isotropic", {{0, 0}, {4, 0}, {-1, 0.5f}}, 2.5f, 2.5f},
    {"skew triangle, anisotropic", {{0.3f, -0.2f}, {1.7f, 0.4f}, {0.1f, 1.9f}}, 1.0f, 7.0f},
    {"small triangle, strong anisotropy",
     {{1e-3f, 2e-3f}, {4e-3f, 2.5e-3f}, {2e-3f, 6e-3f}},
     1e3f,
     1.0f},
    {"far from origin", {{100.0f, 200.0f}, {101.5f, 200.25f}, {100.5f, 201.0f}}, 5.0f, 0.5f},
};

TEST(ElementTermsTest, PlaneStiffnessMatchesGradientForm) {
    for (const auto& row : kStiffnessRows) {
        SCOPED_TRACE(row.name);
        // Non-magnetic: materialX belongs to the x derivatives.
        const MaterialPair c = ElementTerms::CoefficientPair(false, row.materialX, row.materialY);
        // CoefficientPair has already swapped the two values for this non-magnetic case, while the
        // reference below takes them unswapped as kx and ky. A missing or doubled swap therefore
        // shows up in the anisotropic rows; the isotropic ones cannot detect it.
        const ElementMatrix m =
            ElementTerms::LinearElementStiffness(kPlane, c, false, row.t.y, row.t.p, row.t.q);
        const auto oracle = OracleStiffness(row.t, row.materialX, row.materialY, false);
        // The entries grow with the larger coefficient, up to 1000 in the table, so both
        // tolerances are multiplied by it. The coordinates are floats, which rules out a
        // comparison at full double accuracy.
        const double scale = std::max(row.materialX, row.materialY);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m.k[i][j], oracle[i][j], 2e-5 * scale * (1 + std::abs(oracle[i][j])))
                    << i << "," << j;
        ExpectSymmetricZeroRowSums(m, 1e-9 * scale * 1e3);
    }
}

TEST(ElementTermsTest, MagneticPairTakesTheStoredOrder) {
    // The pair multiplies products of edge components, and the x extent of an edge belongs to the
    // y derivative. So cx is the coefficient of d/dy. A magnetic x value acts on Bx = dA/dy and
    // keeps its place, whereas a non-magnetic x value acts on d/dx and must move to cy: stored (2,
    // 5) becomes (5, 2).
    const MaterialPair magnetic = ElementTerms::CoefficientPair(true, 2.0f, 5.0f);
    EXPECT_EQ(magnetic.cx, 2.0);
    EXPECT_EQ(magnetic.cy, 5.0);
    const MaterialPair other = ElementTerms::CoefficientPair(false, 2.0f, 5.0f);
    EXPECT_EQ(other.cx, 5.0);
    EXPECT_EQ(other.cy, 2.0);
}

// Scaling by s divides each gradient by s and multiplies the area by s squared, so the plane
// entries do not change. For s = 8 the gradient product shrinks by 64 and the area grows by 64. An
// absolute length threshold in the element code would break this at one of the scales.
TEST(ElementTermsTest, PlaneStiffnessIsScaleInvariant) {
    for (const auto& row : kStiffnessRows) {
        SCOPED_TRACE(row.name);
        const MaterialPair c{row.materialX, row.materialY};
        const ElementMatrix m =
            ElementTerms::LinearElementStiffness(kPlane, c, false, row.t.y, row.t.p, row.t.q);
        for (const float s : {0.001f, 8.0f, 1000.0f}) {
            // The scaling is done in float and rounds the coordinates, for instance with 0.001,
            // which is not exact in binary. That is why the tolerance is looser than in the
            // comparison with the gradient form.
            const auto scaled = [s](FloatPoint v) { return FloatPoint{v.x * s, v.y * s}; };
            const ElementMatrix ms = ElementTerms::LinearElementStiffness(
                kPlane, c, false, scaled(row.t.y), scaled(row.t.p), scaled(row.t.q));
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_NEAR(ms.k[i][j], m.k[i][j], 1e-4 * (std::abs(m.k[i][j]) + 1.0))
                        << "scale " << s;
        }
    }
}

TEST(ElementTermsTest, AxisymmetricStiffnessIsRadiusWeighted) {
    // Here y is the radius, and no node lies below the axis. The first triangle has a whole edge
    // at radius 0 and still carries stiffness, because this weight averages all three nodes.
    const Tri rows[] = {
        {{1, 0}, {2, 0}, {1, 1}},
        {{0.5f, 0.0f}, {0.9f, 0.3f}, {0.2f, 1.4f}},
        {{0.0f, 2.0f}, {1.0f, 2.5f}, {-0.5f, 3.0f}},
    };
    for (const auto& t : rows) {
        SCOPED_TRACE(::testing::Message() << "Y=(" << t.y.x << "," << t.y.y << ")");
        const ElementMatrix m = ElementTerms::LinearElementStiffness(
            kAxiOther, MaterialPair{2.0, 3.0}, false, t.y, t.p, t.q);
        // cx = 2 multiplies x products: kx (for d/dx) = cy = 3, ky = cx = 2.
        const auto oracle = OracleStiffness(t, 3.0, 2.0, true);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(m.k[i][j], oracle[i][j], 1e-5) << i << "," << j;
        ExpectSymmetricZeroRowSums(m, 1e-9);
    }
}

TEST(ElementTermsTest, AxisymmetricMagneticWeightIsInverseMeanRadiusOfTheEdge) {
    // The radii 3, 1 and 2 are chosen so that the two averages differ: edge P-Q gives (1 + 2) / 2
    // = 1.5, all three nodes give 2. Mixing up the edge and the triangle average would be noticed.
    // An edge with both radii at 0 must yield 0 instead of dividing by zero.
    const FloatPoint y{0.5f, 3.0f}, p{0.0f, 1.0f}, q{1.0f, 2.0f};
    EXPECT_DOUBLE_EQ(ElementTerms::TriangleWeight(kAxiMagnetic, y, p, q), 1.0 / 1.5);
    EXPECT_DOUBLE_EQ(ElementTerms::TriangleWeight(kAxiOther, y, p, q), 2.0);
    EXPECT_DOUBLE_EQ(ElementTerms::TriangleWeight(kPlaneMagnetic, y, p, q), 1.0);
    // An edge on the axis carries no stiffness.
    EXPECT_EQ(ElementTerms::TriangleWeight(kAxiMagnetic, y, {0, 0}, {1, 0}), 0.0);
}

TEST(ElementTermsTest, PolarAxesWithEqualValuesChangeNothing) {
    const Tri t{{0.3f, -0.2f}, {1.7f, 0.4f}, {0.1f, 1.9f}};
    const MaterialPair c{4.0, 4.0};
    const ElementMatrix plain =
        ElementTerms::LinearElementStiffness(kPlane, c, false, t.y, t.p, t.q);
    const ElementMatrix polar =
        ElementTerms::LinearElementStiffness(kPlane, c, true, t.y, t.p, t.q);
    // EXPECT_EQ leaves no room for rounding, so with equal values the polar flag may not alter a
    // single bit of the result. The turned vectors checked afterwards do get a tolerance, while
    // their L must be carried over unchanged.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(plain.k[i][j], polar.k[i][j]);
    // The turned vectors keep their lengths and the area.
    auto e = ElementTerms::MakeEdgeTriangle(t.y, t.p, t.q);
    auto turned = ElementTerms::TurnToCentroidFrame(e, t.y, t.p, t.q);
    EXPECT_NEAR(turned.a.x * turned.a.x + turned.a.y * turned.a.y, e.a.x * e.a.x + e.a.y * e.a.y,
                1e-5);
    EXPECT_EQ(turned.L, e.L);
}

TEST(ElementTermsTest, PolarAxesFollowTheCentroidDirection) {
    // A triangle centred on the y axis: the radial direction is +y, so the
    // first value (materialX of a magnetic pair) acts along y.
    const Tri t{{-0.5f, 2.0f}, {0.5f, 2.0f}, {0.0f, 2.9f}};
    // The centroid is (0, 2.3), so the local first axis points along global y. The pair (1, 9) in
    // that frame is the same as (9, 1) in the fixed frame, which gives a reference computed
    // without any turning.
    const MaterialPair c{1.0, 9.0};
    const ElementMatrix polar =
        ElementTerms::LinearElementStiffness(kPlaneMagnetic, c, true, t.y, t.p, t.q);
    const ElementMatrix swapped = ElementTerms::LinearElementStiffness(
        kPlaneMagnetic, MaterialPair{9.0, 1.0}, false, t.y, t.p, t.q);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(polar.k[i][j], swapped.k[i][j], 1e-5);
}

TEST(ElementTermsTest, PreconditionerCoefficient) {
    // Unit right triangle, edge P-Q of length sqrt 2 seen from Y: L = 1.
    const auto t = ElementTerms::MakeEdgeTriangle({0, 0}, {1, 0}, {0, 1});
    // The value is L / (3 (ey^2 / cx + ex^2 / cy)), with e the vector of edge P-Q. For equal
    // coefficients this becomes L c / (3 |e|^2), here 1 * 2 / (3 * 2) = 1/3, the same as the
    // isotropic function gives.
    EXPECT_DOUBLE_EQ(ElementTerms::LinearPreconditioner(t, MaterialPair{2.0, 2.0}, 1.0),
                     1.0 * 2.0 / (3.0 * 2.0));
    EXPECT_DOUBLE_EQ(ElementTerms::IsotropicPreconditioner(t, 2.0, 1.0), 1.0 / 3.0);
    // Anisotropic: e = (-1, 1): 1 / (3 (1/cx + 1/cy)).
    EXPECT_DOUBLE_EQ(ElementTerms::LinearPreconditioner(t, MaterialPair{1.0, 3.0}, 1.0),
                     1.0 / (3.0 * (1.0 + 1.0 / 3.0)));
    // A horizontal edge does not see cx; a zero coefficient across the edge
    // blocks it; nothing is infinite or NaN.
    const auto flat = ElementTerms::MakeEdgeTriangle({0, 1}, {0, 0}, {2, 0});
    // With e = (2, 0) and L = 2 the cx term has a zero numerator, so cx = 0 must not matter: 2 /
    // (3 * 4 / 4) = 2/3. In the reverse case cy = 0 would make the remaining term infinite, and
    // the expected answer is 0.
    EXPECT_DOUBLE_EQ(ElementTerms::LinearPreconditioner(flat, MaterialPair{0.0, 4.0}, 1.0),
                     2.0 * 4.0 / (3.0 * 4.0));
    EXPECT_EQ(ElementTerms::LinearPreconditioner(flat, MaterialPair{4.0, 0.0}, 1.0), 0.0);
    // Three collinear points have no area. L is then exactly 0, and both the stiffness and the
    // preconditioner must return 0 rather than NaN.
    const auto degenerate = ElementTerms::MakeEdgeTriangle({0, 0}, {1, 1}, {2, 2});
    EXPECT_EQ(degenerate.L, 0.0);
    EXPECT_EQ(ElementTerms::LinearStiffness(degenerate, MaterialPair{1, 1}, 1.0), 0.0);
    EXPECT_EQ(ElementTerms::LinearPreconditioner(degenerate, MaterialPair{1, 1}, 1.0), 0.0);
}

TEST(ElementTermsTest, PlaneMassIsTheConsistentMassMatrix) {
    const Tri t{{0.3f, -0.2f}, {1.7f, 0.4f}, {0.1f, 1.9f}};
    const double area = ShapeGradients(t).area;
    // The two factors simply multiply, giving 4 * 0.5 = 2. The area is 1.53, so an off-diagonal
    // entry is 2 * 1.53 / 12 = 0.255 and a diagonal one 0.51. A row sums to 1.02, one third of the
    // factor times the area.
    const ElementMatrix m = ElementTerms::ElementMass(kPlane, 4.0, 0.5, t.y, t.p, t.q);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.k[i][j], 4.0 * 0.5 * area / 12.0 * (i == j ? 2.0 : 1.0), 1e-6);
}

TEST(ElementTermsTest, SourceLoadsAreTheIntegralsOfTheShapeFunctions) {
    const Tri rows[] = {
        {{1, 0}, {2, 0}, {1, 1}},
        {{0.5f, 0.0f}, {0.9f, 0.3f}, {0.2f, 1.4f}},
        {{0.0f, 2.0f}, {1.0f, 2.5f}, {-0.5f, 3.0f}},
    };
    for (const auto& t : rows) {
        const double s = 7.0;
        const Gradients g = ShapeGradients(t);
        const ElementMatrix plane = ElementTerms::ElementSource(kPlane, s, t.y, t.p, t.q);
        // The axisymmetric magnetic source takes no radius weight and must match the plane load,
        // unlike the kAxiOther case below. The unknown there is r A_phi, as the flux density test
        // notes.
        const ElementMatrix magnetic = ElementTerms::ElementSource(kAxiMagnetic, s, t.y, t.p, t.q);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(plane.f[i], s * g.area / 3.0, 1e-6);
            EXPECT_NEAR(magnetic.f[i], s * g.area / 3.0, 1e-6);
        }
        // Axisymmetric: integral of s r N_i by the edge-midpoint rule (exact
        // for quadratics): at a midpoint two shape functions are 1/2.
        const ElementMatrix axi = ElementTerms::ElementSource(kAxiOther, s, t.y, t.p, t.q);
        const double r[3] = {t.y.y, t.p.y, t.q.y};
        for (int i = 0; i < 3; ++i) {
            double sum = 0.0;
            // Midpoint m lies between nodes m and m+1, so node i receives half of the radius at
            // the two midpoints it touches and nothing from the third. For radii 0, 0, 1 node Y
            // sums to 0.25 and node Q to 0.5; with s = 7 and area 0.5 the loads are about 0.292
            // and 0.583.
            for (int m = 0; m < 3; ++m) {
                const int a = m, b = (m + 1) % 3;
                const double rm = (r[a] + r[b]) / 2.0;
                const double n = (i == a || i == b) ? 0.5 : 0.0;
                sum += rm * n;
            }
            EXPECT_NEAR(axi.f[i], s * g.area / 3.0 * sum, 1e-6) << "node " << i;
        }
    }
}

TEST(ElementTermsTest, MagnetShareOfASegment) {
    // Half the dot product of the segment vector and the magnet vector: (2 * 3 + (-1) * 4) / 2 =
    // 1. The negative component makes a lost sign visible.
    EXPECT_DOUBLE_EQ(ElementTerms::MagnetShare({2.0f, -1.0f}, 3.0, 4.0), (6.0 - 4.0) / 2.0);
}

TEST(ElementTermsTest, FluxDensityOfLinearPotentials) {
    const FloatPoint y{0.3f, 0.2f}, p{1.7f, 0.4f}, q{0.1f, 1.9f};
    // Plane: A = 1 + 2x - 3y gives B = (dA/dy, -dA/dx) = (-3, -2).
    const auto value = [](FloatPoint v) { return 1.0 + 2.0 * v.x - 3.0 * v.y; };
    const auto b = ElementTerms::FluxDensity(false, y, p, q, value(y), value(p), value(q));
    EXPECT_NEAR(b.x, -3.0, 1e-6);
    EXPECT_NEAR(b.y, -2.0, 1e-6);
    // Axisymmetric, uniform axial field B0: A_phi = B0 r / 2, unknown r A_phi.
    const double b0 = 1.25;
    // This psi is quadratic in the radius, but psi / r = 0.625 r is linear. Its derivative 0.625
    // and the quotient A_phi / r = 0.625 add up to 1.25 at any radius, so the axial component can
    // be compared closely and the radial one must vanish.
    const auto psi = [b0](FloatPoint v) { return b0 * v.y * v.y / 2.0; };
    const auto ba = ElementTerms::FluxDensity(true, y, p, q, psi(y), psi(p), psi(q));
    EXPECT_NEAR(ba.x, b0, 1e-6);
    EXPECT_NEAR(ba.y, 0.0, 1e-6);
    // A node on the axis counts 0 and does not divide by zero.
    const auto axis = ElementTerms::FluxDensity(true, {0, 0}, {1, 0}, {0, 1}, 0.0, 0.0, 0.5);
    EXPECT_TRUE(std::isfinite(axis.x) && std::isfinite(axis.y));
}

// Residual of one triangle for a reluctivity nu(s) = nu0 + nu1 s,
// r_i = Area nu(|B|^2) B . dB/du_i, by the plane gradient form.
std::array<double, 3> TriangleResidual(const Tri& t, const double u[3], double nu0, double nu1) {
    // The reluctivity depends on |B|^2 and through it on all three potentials, so the residual is
    // nonlinear in u. The test below relies on this when it differentiates the function
    // numerically.
    const Gradients g = ShapeGradients(t);
    double dAx = 0, dAy = 0;
    for (int i = 0; i < 3; ++i) {
        dAx += u[i] * g.gx[i];
        dAy += u[i] * g.gy[i];
    }
    const double bx = dAy, by = -dAx;
    const double nu = nu0 + nu1 * (bx * bx + by * by);
    std::array<double, 3> r{};
    // From B = (dA/dy, -dA/dx) follows dB/du_i = (gy[i], -gx[i]), which explains the minus sign in
    // the product.
    for (int i = 0; i < 3; ++i) r[i] = g.area * nu * (bx * g.gy[i] - by * g.gx[i]);
    return r;
}

TEST(ElementTermsTest, NonlinearMagneticJacobianIsTheResidualDerivative) {
    const Tri t{{0.3f, 0.2f}, {1.7f, 0.4f}, {0.1f, 1.9f}};
    const double u[3] = {0.2, -0.4, 0.9};
    const double nu0 = 2.0, nu1 = 0.7;
    const auto flux = ElementTerms::FluxDensity(false, t.y, t.p, t.q, u[0], u[1], u[2]);
    const double b2 = flux.x * flux.x + flux.y * flux.y;
    const auto e = ElementTerms::MakeEdgeTriangle(t.y, t.p, t.q);
    // The fourth argument is the slope of the reluctivity with respect to |B|^2, not |B|. The flux
    // has to come from the same potentials as the residual, otherwise the coefficients describe
    // another state. Here |B|^2 is about 0.356 and the reluctivity about 2.249.
    const auto c = ElementTerms::NonlinearMagneticCoefficients(e, flux, nu0 + nu1 * b2, nu1, 1.0);
    // dr_P / du_Q by central differences: the Jacobian entry of P-Q is -K'.
    const double h = 1e-6;
    // The potential of Q is shifted by h to both sides and the residual of P is read, hence index
    // 2 here and index 1 below. The central difference cancels the first-order error term.
    double up[3] = {u[0], u[1], u[2] + h}, um[3] = {u[0], u[1], u[2] - h};
    const double derivative =
        (TriangleResidual(t, up, nu0, nu1)[1] - TriangleResidual(t, um, nu0, nu1)[1]) / (2 * h);
    EXPECT_NEAR(c.jacobian, -derivative, 1e-6);
    // The secant stiffness alone gives the residual's off-diagonal at nu fixed.
    const auto linear =
        ElementTerms::NonlinearMagneticCoefficients(e, flux, nu0 + nu1 * b2, 0.0, 1.0);
    EXPECT_DOUBLE_EQ(linear.stiffness, c.stiffness);
    EXPECT_DOUBLE_EQ(linear.jacobian, linear.stiffness);
    EXPECT_NEAR(c.stiffness,
                ElementTerms::LinearStiffness(e, MaterialPair{nu0 + nu1 * b2, nu0 + nu1 * b2}, 1.0),
                1e-12);
    // The preconditioner uses the reluctivity plus half of slope times |B|^2, about 2.249 + 0.125
    // = 2.374, and then follows the isotropic formula.
    EXPECT_NEAR(c.preconditioner,
                ElementTerms::IsotropicPreconditioner(e, nu0 + nu1 * b2 + nu1 * b2 / 2.0, 1.0),
                1e-12);
}

}  // namespace

// ---------------------------------------------------------------------------
// Assembly into the records of a hand-built one-block patch.

#include "platform/exceptions.h"
#include "tests/solver/assembly_fixture.h"

namespace {

using AssemblyFixture::Dense;
using AssemblyFixture::PatchMesh;
using AssemblyFixture::PatchSolver;
using SolverSpace::SolverSetup;

// Fills in the kind and the coordinate class (1 is axisymmetric) and leaves the remaining fields
// at their defaults. Tests that need the residual form or time steps set nonlinear and
// outputInterval before they build the PatchSolver.
SolverSetup ProblemSetup(int kind, int coordinateClass) {
    SolverSetup s;
    s.kind = kind;
    s.coordinateClass = coordinateClass;
    return s;
}

// Shifts grid node (i, j) so that the triangles are irregular. For non-negative indices each
// remainder minus 2 lies in -2 .. 2, which limits the shift to 0.06 in x and 0.04 in y; node (1,
// 1) moves by (-0.06, -0.02). The pattern is fixed, so repeated builds give the same mesh.
FloatPoint Wobble(int i, int j) {
    return FloatPoint{0.03f * static_cast<float>((i * 7 + j * 3) % 5 - 2),
                      0.02f * static_cast<float>((i * 5 + j * 11) % 5 - 2)};
}

// Supplies the scale for tolerances that must follow the size of the matrix. An empty matrix gives
// 0.
double MaxAbsEntry(const Dense& k) {
    double m = 0.0;
    for (double v : k.a) m = std::max(m, std::abs(v));
    return m;
}

struct PatchRow {
    const char* name;
    int kind;
    int coordinateClass;
    float materialX, materialY;
    float x0, y0;
};

// The axisymmetric row starts at y = 0.5 because y is the radius there and must not become
// negative; the largest Wobble shift of 0.04 leaves ample room. The plane rows may be placed
// anywhere.
const PatchRow kPatchRows[] = {
    {"plane heat, isotropic", 2, 0, 1.5f, 1.5f, 0.0f, 0.0f},
    {"plane electrostatics, anisotropic", 0, 0, 1.0f, 4.0f, -0.3f, 0.2f},
    {"axisymmetric current flow", 5, 1, 2.0f, 0.5f, 0.0f, 0.5f},
};

TEST(ElementAssemblyTest, PatchOperatorMatchesTheDenseAssembly) {
    for (const auto& row : kPatchRows) {
        SCOPED_TRACE(row.name);
        const PatchMesh mesh = AssemblyFixture::GridPatch(4, 3, row.x0, row.y0, 1.2f, 0.9f, Wobble);
        PatchSolver patch(mesh, ProblemSetup(row.kind, row.coordinateClass), row.materialX,
                          row.materialY);
        // Reading and assembling must come before AssembledOperator, which collects the matrix
        // from the assembled records. The reference is built from the mesh alone, so an error in
        // the links or in the coupling storage shows up as a wrong entry.
        patch.ReadAndAssemble();
        const Dense assembled = patch.AssembledOperator();
        // Non-magnetic kinds: materialX acts on the x derivatives.
        const Dense oracle = AssemblyFixture::OracleStiffness(mesh, row.materialX, row.materialY,
                                                              row.coordinateClass == 1);
        const double tol = 1e-5 * MaxAbsEntry(oracle);
        for (int i = 0; i < oracle.n; ++i)
            for (int j = 0; j < oracle.n; ++j)
                EXPECT_NEAR(const_cast<Dense&>(assembled)(i, j), const_cast<Dense&>(oracle)(i, j),
                            tol)
                    << "entry " << i << "," << j;
    }
}

TEST(ElementAssemblyTest, LinearPotentialLeavesNoResidualInside) {
    for (const auto& row : kPatchRows) {
        SCOPED_TRACE(row.name);
        const PatchMesh mesh = AssemblyFixture::GridPatch(5, 4, row.x0, row.y0, 1.0f, 1.0f, Wobble);
        PatchSolver patch(mesh, ProblemSetup(row.kind, row.coordinateClass), row.materialX,
                          row.materialY);
        patch.ReadAndAssemble();
        Dense k = patch.AssembledOperator();
        std::vector<double> u(mesh.nodes.size());
        for (std::size_t n = 0; n < u.size(); ++n)
            u[n] = 3.0 - 2.0 * mesh.nodes[n].x + 0.5 * mesh.nodes[n].y;
        // The values of u reach about 4, so the largest entry times 4 is the size of a single
        // product in the sums. The residual is measured against that.
        const double scale = MaxAbsEntry(k) * 4.0;
        // Every row sums to zero (constants lie in the kernel).
        for (int i = 0; i < k.n; ++i) {
            double sum = 0.0;
            for (int j = 0; j < k.n; ++j) sum += k(i, j);
            EXPECT_NEAR(sum, 0.0, 1e-6 * scale) << "row " << i;
        }
        if (row.coordinateClass == 1) continue;  // r-weighted: linear fields are not in the kernel
        // A linear potential has a constant gradient, so the contributions around an interior node
        // cancel. Boundary rows lack the triangles on the other side and keep the boundary flux,
        // which is why they are left out.
        for (int n : mesh.interior) {
            double r = 0.0;
            for (int j = 0; j < k.n; ++j) r += k(n, j) * u[static_cast<std::size_t>(j)];
            EXPECT_NEAR(r, 0.0, 1e-6 * scale) << "interior node " << n;
        }
    }
}

TEST(ElementAssemblyTest, AxisymmetricMagneticSegmentsOnTheAxisCarryNothing) {
    // The grid has 3 cells along the axis and 2 in height, and it is built without Wobble.
    // Segments 0 to 2 therefore lie at radius 0, while position 4 starts a segment on the
    // right-hand side.
    const PatchMesh mesh = AssemblyFixture::GridPatch(3, 2, 0.0f, 0.0f, 1.0f, 1.0f);
    PatchSolver patch(mesh, ProblemSetup(1, 1), 1.0f, 1.0f);
    patch.ReadAndAssemble();
    // Loop positions 0 .. 2 run along the axis (y = 0) to the corner at 3.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(patch.Copy(c).nextCouplingTrue, 0.0) << "segment " << c;
        EXPECT_EQ(patch.Copy(c).nextCouplingApprox, 0.0) << "segment " << c;
    }
    // Off the axis the segments do couple.
    EXPECT_LT(patch.Copy(4).nextCouplingTrue, 0.0);
}

TEST(ElementAssemblyTest, UniformSourceLoadsOneThirdOfEachTriangle) {
    struct Row {
        const char* name;
        int kind;
        int coordinateClass;
    };
    const Row rows[] = {
        {"plane heat", 2, 0}, {"plane magnetostatics", 1, 0}, {"axisymmetric heat", 2, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PatchMesh mesh = AssemblyFixture::GridPatch(3, 3, 0.2f, 0.5f, 1.0f, 0.6f, Wobble);
        PatchSolver patch(mesh, ProblemSetup(row.kind, row.coordinateClass), 1.0f, 1.0f);
        auto& data = patch.solver->blockData[0];
        // The source has to be switched on twice, in the block data that holds the value and in
        // the block itself. Both must happen before assembly.
        data.flags |= SolverSpace::BlockDataFlags::kSource;
        data.sourceItem.SetValue(6.0f);
        patch.Block().flags |= SolverSpace::BlockFlags::kSource;
        patch.ReadAndAssemble();
        // Oracle: integral of s N_i (times r for axisymmetric heat) by the
        // edge-midpoint rule.
        std::vector<double> load(mesh.nodes.size(), 0.0);
        for (const auto& t : mesh.triangles) {
            const FloatPoint a = mesh.nodes[static_cast<std::size_t>(t[0])];
            const FloatPoint b = mesh.nodes[static_cast<std::size_t>(t[1])];
            const FloatPoint c = mesh.nodes[static_cast<std::size_t>(t[2])];
            const double area = ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
            const double r[3] = {a.y, b.y, c.y};
            for (int i = 0; i < 3; ++i) {
                double weight = 1.0;
                // Same midpoint rule as for a single element. With node radii 1, 2 and 3 the first
                // node gets 0.5 * 1.5 + 0.5 * 2 = 1.75, which multiplies the plane share 6 * area
                // / 3. In the plane the weight stays 1.
                if (row.coordinateClass == 1) {
                    weight = 0.0;
                    for (int m = 0; m < 3; ++m) {
                        const int p = m, q = (m + 1) % 3;
                        if (i == p || i == q) weight += 0.5 * (r[p] + r[q]) / 2.0;
                    }
                }
                load[static_cast<std::size_t>(t[i])] += 6.0 * area / 3.0 * weight;
            }
        }
        // Boundary loads are stored in the copies along the loop and interior loads in the node
        // records. copyNode leads from a loop position back to the mesh node.
        for (int c = 0; c < patch.LoopSize(); ++c)
            EXPECT_NEAR(patch.Copy(c).rightSide,
                        load[static_cast<std::size_t>(patch.copyNode[static_cast<std::size_t>(c)])],
                        1e-5);
        for (std::size_t j = 0; j < mesh.interior.size(); ++j)
            EXPECT_NEAR(patch.Interior(static_cast<int>(j)).rightSide,
                        load[static_cast<std::size_t>(mesh.interior[j])], 1e-5);
    }
}

TEST(ElementAssemblyTest, TransientTermIsTheMassMatrixOverTheStep) {
    const PatchMesh mesh = AssemblyFixture::GridPatch(3, 2, 0.0f, 0.0f, 1.5f, 1.0f, Wobble);
    SolverSetup setup = ProblemSetup(3, 0);
    setup.outputInterval = 1.0;
    PatchSolver patch(mesh, setup, 2.0f, 2.0f);
    auto& data = patch.solver->blockData[0];
    data.capacityFactor = 3.0f;  // c1
    data.capacity = 0.5f;        // c2
    // Fixed steps of 0.5 from 0: the first step ends at 0.5.
    patch.solver->timeStepper =
        TimeStepper(TimeStepper::Times{0.0, 1.0, 1.0, 0.0}, TimeStepper::Times{0.0, 1.0, 0.5, 0.0});
    // The capacity factor below divides by this step length. If the stepper started differently,
    // the assertion stops the test here instead of leaving a row of misleading matrix differences.
    ASSERT_DOUBLE_EQ(patch.solver->timeStepper.GetCurrentTime(), 0.5);
    // Reading and assembling are split here because the inner edge nodes exist only after the
    // edges have been read, and their previous values must be set before the block is assembled.
    patch.ReadEdges();
    // Previous values on the boundary only (the interior starts at 0).
    std::vector<double> previous(mesh.nodes.size(), 0.0);
    auto& s = *patch.solver;
    for (int e = 0; e < 4; ++e) {
        s.vertices[static_cast<std::size_t>(e)].previousValue = 1.0 + e;
        previous[static_cast<std::size_t>(mesh.loop[static_cast<std::size_t>(mesh.corners[e])])] =
            1.0 + e;
        auto& edge = s.edges[static_cast<std::size_t>(e)];
        for (int i = 0; i < edge.innerCount; ++i) {
            // Inner node i of edge e sits at loop position corners[e] + 1 + i, so the same value
            // goes into the edge record and into the reference vector. The bottom edge, with two
            // inner nodes, gets 0.25 and 0.5.
            edge.Inner(i).previousValue = 0.25 * (i + 1);
            previous[static_cast<std::size_t>(
                mesh.loop[static_cast<std::size_t>(mesh.corners[e] + 1 + i)])] = 0.25 * (i + 1);
        }
    }
    patch.AssembleTheBlock();
    Dense k = patch.AssembledOperator();
    Dense stiffness = AssemblyFixture::OracleStiffness(mesh, 2.0, 2.0, false);
    // Mass times c1 c2 / dt = 3 * 0.5 / 0.5.
    const double factor = 3.0 * 0.5 / 0.5;
    Dense mass(k.n);
    for (const auto& t : mesh.triangles) {
        const FloatPoint a = mesh.nodes[static_cast<std::size_t>(t[0])];
        const FloatPoint b = mesh.nodes[static_cast<std::size_t>(t[1])];
        const FloatPoint c = mesh.nodes[static_cast<std::size_t>(t[2])];
        const double area = ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                mass(t[i], t[j]) += factor * area / 12.0 * (i == j ? 2.0 : 1.0);
    }
    for (int i = 0; i < k.n; ++i)
        for (int j = 0; j < k.n; ++j)
            EXPECT_NEAR(k(i, j), stiffness(i, j) + mass(i, j), 1e-5) << i << "," << j;
    for (int c = 0; c < patch.LoopSize(); ++c) {
        const int n = patch.copyNode[static_cast<std::size_t>(c)];
        double expected = 0.0;
        for (int j = 0; j < k.n; ++j)
            expected += mass(n, j) * previous[static_cast<std::size_t>(j)];
        EXPECT_NEAR(patch.Copy(c).rightSide, expected, 1e-5) << "copy " << c;
    }
}

TEST(ElementAssemblyTest, ConductorAreaWeightsSumToTheArea) {
    const PatchMesh mesh = AssemblyFixture::GridPatch(3, 3, 0.0f, 0.0f, 2.0f, 1.5f, Wobble);
    PatchSolver patch(mesh, ProblemSetup(7, 0), 1.0f, 1.0f);
    auto& s = *patch.solver;
    // The block keeps a raw pointer into this vector. Resize first and take the address
    // afterwards, since a later resize could move the element.
    s.conductors.resize(1);
    patch.Block().conductor = &s.conductors[0];
    patch.Block().flags |= SolverSpace::BlockFlags::kPrescribedCurrent;
    patch.ReadAndAssemble();
    EXPECT_NEAR(s.conductors[0].section, 3.0, 1e-5);
    // The shape functions add up to 1 everywhere, so their integrals over all nodes add up to the
    // patch area, 2.0 * 1.5 = 3. Boundary copies and interior nodes both have to be counted.
    double weights = 0.0;
    for (int c = 0; c < patch.LoopSize(); ++c) weights += patch.Copy(c).areaWeight;
    for (std::size_t j = 0; j < mesh.interior.size(); ++j)
        weights += patch.Interior(static_cast<int>(j)).areaWeight;
    EXPECT_NEAR(weights, 3.0, 1e-5);
}

// Hostile mesh streams: every fault is refused with the file's exception.
TEST(ElementAssemblyTest, DamagedMeshStreamsAreRefused) {
    const PatchMesh mesh = AssemblyFixture::GridPatch(2, 2, 0.0f, 0.0f, 1.0f, 1.0f);
    struct Row {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&, std::size_t blockStart)> damage;
        int expected;  // 0 end of file, 1 bad index
    };
    // Links are 16-bit, low byte first. F0 00 reads as 240 and 00 7F as 32512, both beyond this
    // small mesh; FE FF reads as -2, while -1 is the one negative value allowed. The cuts must end
    // as end of file, the bad values as a bad index.
    const Row rows[] = {
        {"stream cut inside the links",
         [](std::vector<std::uint8_t>& b, std::size_t start) { b.resize(start + 6); }, 0},
        {"stream cut inside the last interior node",
         [](std::vector<std::uint8_t>& b, std::size_t) { b.pop_back(); }, 0},
        {"link beyond the items",
         [](std::vector<std::uint8_t>& b, std::size_t start) {
             b[start] = 0xF0;
             b[start + 1] = 0x00;
         },
         1},
        {"negative link other than -1",
         [](std::vector<std::uint8_t>& b, std::size_t start) {
             b[start] = 0xFE;
             b[start + 1] = 0xFF;
         },
         1},
        {"interior ring link beyond the items",
         [](std::vector<std::uint8_t>& b, std::size_t) {
             b[b.size() - 2] = 0x00;
             b[b.size() - 1] = 0x7F;
         },
         1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PatchSolver patch(mesh, ProblemSetup(2, 0), 1.0f, 1.0f);
        // The block is the last part of the stream, so its start is the total size minus its own
        // size. This must be computed before the damage, because two rows shorten the stream.
        const std::size_t blockStart = patch.stream.size() - patch.block.bytes.size();
        row.damage(patch.stream, blockStart);
        // The file is created again so that it covers the changed bytes and the new length.
        // ReadEdges then reads from it up to the block, and CopyInBoundary runs before the block
        // mesh is read, in the same order as in the ring test.
        patch.file = std::make_unique<CMemFile>(patch.stream.data(), patch.stream.size());
        patch.ReadEdges();
        patch.Block().CopyInBoundary();
        if (row.expected == 0) {
            // The exception is caught by hand because its cause is checked as well. An exception
            // of another type is not caught here and fails the test.
            try {
                patch.solver->ReadBlockMesh(patch.Block(), *patch.file);
                ADD_FAILURE() << "no exception";
            } catch (const CFileException& e) {
                EXPECT_EQ(e.m_cause, CFileException::endOfFile);
            }
        } else {
            try {
                patch.solver->ReadBlockMesh(patch.Block(), *patch.file);
                ADD_FAILURE() << "no exception";
            } catch (const CArchiveException& e) {
                EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            }
        }
    }
}

TEST(ElementAssemblyTest, RingThatDoesNotCloseIsRefused) {
    // Make one interior node's ring link point at a half of another ring
    // whose walk never comes back: a two-half cycle that excludes the tail.
    const PatchMesh mesh = AssemblyFixture::GridPatch(2, 2, 0.0f, 0.0f, 1.0f, 1.0f);
    PatchSolver patch(mesh, ProblemSetup(2, 0), 1.0f, 1.0f);
    const std::size_t blockStart = patch.stream.size() - patch.block.bytes.size();
    // Item 0's halves point to half 2 and half 3; item 1's halves back to
    // half 2 and 3: a closed cycle 2 -> 2 that never reaches half 0.
    std::vector<std::uint8_t>& b = patch.stream;
    const auto put = [&](std::size_t at, int v) {
        b[at] = static_cast<std::uint8_t>(v & 0xFF);
        b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    };
    // The links at offsets 0 and 4 are the first and the third 16-bit value. The first now leads
    // to half 2, and half 2 leads to itself, so a walk without a check for closure would go round
    // forever. Both values are small enough to pass as indices.
    put(blockStart + 0, 2);
    put(blockStart + 4, 2);
    patch.file = std::make_unique<CMemFile>(patch.stream.data(), patch.stream.size());
    patch.ReadEdges();
    patch.Block().CopyInBoundary();
    EXPECT_THROW(patch.solver->ReadBlockMesh(patch.Block(), *patch.file), CArchiveException);
}

TEST(ElementAssemblyTest, NegativeRadiusOnAnEdgeIsRefused) {
    PatchMesh mesh = AssemblyFixture::GridPatch(3, 2, 0.0f, 0.0f, 1.0f, 1.0f);
    mesh.nodes[1].y = -0.01f;  // an inner node of the bottom edge
    PatchSolver patch(mesh, ProblemSetup(0, 1), 1.0f, 1.0f);
    try {
        // The radius is checked while the edges are read, before any assembly. A radius of exactly
        // 0 is accepted, as the axis test shows; -0.01 must raise message 3017.
        patch.ReadEdges();
        ADD_FAILURE() << "no exception";
    } catch (const SolverSpace::SolverMessageError& e) {
        EXPECT_EQ(e.id, 3017);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Residual form (nonlinear family).

namespace {

// The values bend in both directions, so the residual does not vanish in the interior as it would
// for a linear field. A zero right side could hide a missing term.
std::vector<double> PatchValues(const PatchMesh& mesh, double scale) {
    std::vector<double> u(mesh.nodes.size());
    for (std::size_t n = 0; n < u.size(); ++n) {
        const double x = mesh.nodes[n].x, y = mesh.nodes[n].y;
        u[n] = scale * (0.3 + x * x - 0.7 * x * y + 0.2 * std::sin(3.0 * y));
    }
    return u;
}

TEST(ElementAssemblyTest, ResidualFormIsMinusTheOperatorOnTheValues) {
    struct Row {
        const char* name;
        int kind;
        bool transient;
    };
    const Row rows[] = {{"steady heat", 2, false},
                        {"transient heat, previous values equal to the values", 3, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const PatchMesh mesh = AssemblyFixture::GridPatch(3, 3, 0.0f, 0.0f, 1.0f, 1.0f, Wobble);
        SolverSetup setup = ProblemSetup(row.kind, 0);
        setup.nonlinear = true;
        if (row.transient) setup.outputInterval = 1.0;
        PatchSolver patch(mesh, setup, 2.0f, 2.0f);
        if (row.transient) {
            patch.solver->blockData[0].capacity = 4.0f;
            patch.solver->blockData[0].capacityFactor = 1.0f;
            patch.solver->timeStepper = TimeStepper(TimeStepper::Times{0.0, 1.0, 1.0, 0.0},
                                                    TimeStepper::Times{0.0, 1.0, 0.5, 0.0});
        }
        const std::vector<double> u = PatchValues(mesh, 1.0);
        // The second argument holds the previous values. Passing u for both cancels the capacity
        // term, M / dt times (u - u), so the steady and the transient row share the expected
        // result -K u.
        patch.AssembleWithValues(u, u);
        const std::vector<double> rhs = patch.RightSides();
        Dense k = AssemblyFixture::OracleStiffness(mesh, 2.0, 2.0, false);
        for (int i = 0; i < k.n; ++i) {
            double expected = 0.0;
            for (int j = 0; j < k.n; ++j) expected -= k(i, j) * u[static_cast<std::size_t>(j)];
            EXPECT_NEAR(rhs[static_cast<std::size_t>(i)], expected, 1e-5) << "node " << i;
        }
    }
}

TEST(ElementAssemblyTest, NonlinearMagneticMatrixIsTheJacobianOfTheResidual) {
    // H(B) = B + B^3 / 2: reluctivity 1 + B^2 / 2.
    const MaterialCurve curve(std::vector<CurvePoint>{{0.0f, 0.0f, 1.0f, 0.0f, 0.5f}});
    const PatchMesh mesh = AssemblyFixture::GridPatch(3, 3, 0.0f, 0.0f, 1.0f, 1.0f, Wobble);
    SolverSetup setup = ProblemSetup(1, 0);
    setup.nonlinear = true;
    // Each call builds a new PatchSolver, so nothing carries over from one set of values to the
    // next. The matrix is optional because the shifted runs need the right sides alone.
    const auto assemble = [&](const std::vector<double>& u, Dense* matrix) {
        PatchSolver patch(mesh, setup, 1.0f, 1.0f);
        auto& data = patch.solver->blockData[0];
        data.flags |= SolverSpace::BlockDataFlags::kMaterialCurve;
        data.materialCurve = curve;
        patch.AssembleWithValues(u, u);
        if (matrix != nullptr) *matrix = patch.AssembledOperator();
        return patch.RightSides();
    };
    const std::vector<double> u = PatchValues(mesh, 0.8);
    Dense jacobian(static_cast<int>(mesh.nodes.size()));
    assemble(u, &jacobian);
    const double h = 1e-6;
    double largest = 0.0;
    // Shifting node k yields column k of the matrix, at the cost of two assemblies per node. The
    // right side is minus the residual, so the difference quotient is negated before it is
    // compared.
    for (int k = 0; k < jacobian.n; ++k) {
        std::vector<double> up = u, um = u;
        up[static_cast<std::size_t>(k)] += h;
        um[static_cast<std::size_t>(k)] -= h;
        const auto rp = assemble(up, nullptr);
        const auto rm = assemble(um, nullptr);
        for (int i = 0; i < jacobian.n; ++i) {
            const double fd =
                -(rp[static_cast<std::size_t>(i)] - rm[static_cast<std::size_t>(i)]) / (2 * h);
            EXPECT_NEAR(jacobian(i, k), fd, 1e-5 * (1.0 + std::abs(fd))) << i << "," << k;
            largest = std::max(largest, std::abs(fd));
        }
    }
    EXPECT_GT(largest, 0.5);  // the field is strong enough for the slope to matter
}

}  // namespace
