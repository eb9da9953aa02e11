// The element layer of the stress solver against hand computations: the
// material laws' closed forms, the constant-strain triangle's symmetry, its
// rigid-body modes and a hand-computed matrix, the loads of a free thermal
// strain (which the stiffness must balance exactly) and segment loads.

#include "solver/stress/stress_element.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "data/labels_stress.h"

namespace {

using namespace SolverSpaceStress;

// Fills the three moduli and the three Poisson ratios with the same values and derives the shear
// modulus e / (2 (1 + nu)), about 76.9e9 for 200e9 and 0.3. The data holds floats, so expected
// values computed in double can only be met to a relative tolerance.
ElasticityData Isotropic(double e, double nu) {
    const auto f = static_cast<float>(e), n = static_cast<float>(nu);
    return ElasticityData{f, f, f, n, n, n, static_cast<float>(e / (2.0 * (1.0 + nu)))};
}

// The error is measured against b, so the expected value goes second. The tiny floor avoids a
// division by zero when b is 0.
double Relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); }

TEST(StressMaterialLaw, IsotropicClosedForms) {
    const double e = 200e9, nu = 0.3;
    const double lambda = e * nu / ((1 + nu) * (1 - 2 * nu)), mu = e / (2 * (1 + nu));
    const std::array<float, 3> alpha{1e-5f, 1e-5f, 1e-5f};
    // Widened back from the float, so the expected thermal terms use the same rounded expansion as
    // the law.
    const double a = static_cast<double>(alpha[0]);

    const MaterialLaw stress = MakeMaterialLaw(Isotropic(e, nu), alpha, Formulation::kPlaneStress);
    EXPECT_LT(Relative(stress.d[0][0], e / (1 - nu * nu)), 1e-6);
    EXPECT_LT(Relative(stress.d[0][1], nu * e / (1 - nu * nu)), 1e-6);
    EXPECT_LT(Relative(stress.d[2][2], mu), 1e-6);
    EXPECT_LT(Relative(stress.thermal[0], e * a / (1 - nu)), 1e-6);
    // Index 3 is the out-of-plane direction, which plane stress leaves at an exact zero.
    EXPECT_EQ(stress.d[3][3], 0.0);

    // Holding the third direction stiffens the plate: d[0][0] rises from about 219.8e9 in plane
    // stress to about 269.2e9, and the thermal term from about 2.86e6 to 5e6.
    const MaterialLaw strain = MakeMaterialLaw(Isotropic(e, nu), alpha, Formulation::kPlaneStrain);
    EXPECT_LT(Relative(strain.d[0][0], lambda + 2 * mu), 1e-6);
    EXPECT_LT(Relative(strain.d[0][1], lambda), 1e-6);
    EXPECT_LT(Relative(strain.thermal[0], (3 * lambda + 2 * mu) * a), 1e-6);
    EXPECT_EQ(strain.d[0][3], 0.0);

    const MaterialLaw axi = MakeMaterialLaw(Isotropic(e, nu), alpha, Formulation::kAxisymmetric);
    EXPECT_LT(Relative(axi.d[3][3], lambda + 2 * mu), 1e-6);
    EXPECT_LT(Relative(axi.d[0][3], lambda), 1e-6);
    EXPECT_LT(Relative(axi.d[1][3], lambda), 1e-6);
    EXPECT_LT(Relative(axi.thermal[3], (3 * lambda + 2 * mu) * a), 1e-6);
}

TEST(StressMaterialLaw, TurningIsotropicChangesNothingAndOrthotropicSwapsAtRightAngle) {
    const std::array<float, 3> alpha{1e-5f, 2e-5f, 3e-5f};
    const MaterialLaw iso =
        MakeMaterialLaw(Isotropic(70e9, 0.33), alpha, Formulation::kAxisymmetric);
    const double c = std::cos(0.7), s = std::sin(0.7);
    // Only the stiffness is compared. The expansions differ by direction, so the thermal terms do
    // change with the turn.
    const MaterialLaw turned = TurnMaterialLaw(iso, c, s);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(i * 10 + j);
            // The tolerance is scaled by the largest stiffness because many entries are zero and
            // have no relative error of their own.
            EXPECT_NEAR(turned.d[i][j], iso.d[i][j], 1e-6 * iso.d[0][0]);
        }

    const ElasticityData ortho{100e9f, 50e9f, 80e9f, 0.1f, 0.2f, 0.25f, 20e9f};
    const MaterialLaw law = MakeMaterialLaw(ortho, alpha, Formulation::kPlaneStress);
    // The turn is given by cosine and sine, here a quarter turn. The moduli of 100e9 and 50e9
    // differ, so a turn that did nothing would fail the swap below.
    const MaterialLaw quarter = TurnMaterialLaw(law, 0.0, 1.0);
    EXPECT_NEAR(quarter.d[0][0], law.d[1][1], 1e-6 * law.d[0][0]);
    EXPECT_NEAR(quarter.d[1][1], law.d[0][0], 1e-6 * law.d[0][0]);
    EXPECT_NEAR(quarter.d[0][1], law.d[0][1], 1e-6 * law.d[0][0]);
    EXPECT_NEAR(quarter.d[2][2], law.d[2][2], 1e-6 * law.d[0][0]);
    EXPECT_NEAR(quarter.thermal[0], law.thermal[1], 1e-9 * std::fabs(law.thermal[0]));
    // Normal and shear terms are uncoupled along the material axes, and a quarter turn puts the
    // axes back on the coordinates.
    EXPECT_NEAR(quarter.d[0][2], 0.0, 1e-6 * law.d[0][0]);
}

TEST(StressTriangle, HandComputedPlaneStressMatrix) {
    // Unit right triangle, E = 1, nu = 0, G = 1/2: D = diag(1, 1, 1/2).
    const Triangle t{{0, 1, 0}, {0, 0, 1}};
    const MaterialLaw law =
        MakeMaterialLaw(ElasticityData{1, 1, 1, 0, 0, 0, 0.5f}, {}, Formulation::kPlaneStress);
    // Rows and columns run x, y for node 0, then node 1, then node 2. For example k[0][0] = 1/2 (1
    // * 1 + 1/2 * 1) = 0.75, and k[0][1] comes from shear alone: 1/2 * 1/2 * (-1)(-1) = 0.25.
    const ElementMatrix k = TriangleStiffness(t, law, Formulation::kPlaneStress);
    // b = (-1, 1, 0), c = (-1, 0, 1), A = 1/2: K = 1/2 B^T D B (2A = 1).
    const double expected[6][6] = {
        {0.75, 0.25, -0.5, -0.25, -0.25, 0.0}, {0.25, 0.75, 0.0, -0.25, -0.25, -0.5},
        {-0.5, 0.0, 0.5, 0.0, 0.0, 0.0},       {-0.25, -0.25, 0.0, 0.25, 0.25, 0.0},
        {-0.25, -0.25, 0.0, 0.25, 0.25, 0.0},  {0.0, -0.5, 0.0, 0.0, 0.0, 0.5},
    };
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            SCOPED_TRACE(i * 10 + j);
            EXPECT_NEAR(k[i][j], expected[i][j], 1e-15);
        }
}

struct RigidRow {
    const char* name;
    Formulation formulation;
    Triangle triangle;
    // When set, the law is turned before the stiffness is built, which fills the normal-shear
    // terms that are zero otherwise.
    bool polar;
};

TEST(StressTriangle, SymmetricAndBlindToRigidMotions) {
    const RigidRow rows[] = {
        {"plane stress", Formulation::kPlaneStress, {{0.1, 0.9, 0.3}, {0.2, 0.4, 1.1}}, false},
        {"plane strain clockwise", Formulation::kPlaneStrain, {{0, 0, 2}, {0, 1, 0}}, false},
        {"plane stress polar", Formulation::kPlaneStress, {{1, 2, 1.5}, {1, 1, 2}}, true},
        {"axisymmetric", Formulation::kAxisymmetric, {{0, 0.01, 0.0}, {0.1, 0.1, 0.12}}, false},
        {"axisymmetric at the axis", Formulation::kAxisymmetric, {{0, 1, 0}, {0, 0, 1}}, false},
    };
    const ElasticityData ortho{100e9f, 50e9f, 80e9f, 0.1f, 0.2f, 0.25f, 20e9f};
    for (const RigidRow& row : rows) {
        SCOPED_TRACE(row.name);
        MaterialLaw law = MakeMaterialLaw(ortho, {}, row.formulation);
        // 0.36 + 0.64 = 1, so the pair is a valid cosine and sine.
        if (row.polar) law = TurnMaterialLaw(law, 0.6, 0.8);
        const ElementMatrix k = TriangleStiffness(row.triangle, law, row.formulation);
        double largest = 0;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) {
                // Exact equality: both halves of the matrix must come out bit for bit the same, so
                // summing them in different orders could fail here.
                EXPECT_EQ(k[i][j], k[j][i]);
                largest = std::max(largest, std::fabs(k[i][j]));
            }
        // Each mode lists x and y displacements node by node. A shift along x is rigid in every
        // formulation, since x is the axis in the axisymmetric one.
        std::vector<std::array<double, 6>> modes = {{1, 0, 1, 0, 1, 0}};
        if (row.formulation != Formulation::kAxisymmetric) {
            modes.push_back({0, 1, 0, 1, 0, 1});
            std::array<double, 6> turn{};
            for (int i = 0; i < 3; ++i) {
                // A small rotation about the origin moves (x, y) by (-y, x): the node at (0.9,
                // 0.4) moves by (-0.4, 0.9).
                turn[2 * i] = -row.triangle.y[i];
                turn[2 * i + 1] = row.triangle.x[i];
            }
            modes.push_back(turn);
        }
        for (const auto& mode : modes) {
            for (int i = 0; i < 6; ++i) {
                double f = 0;
                for (int j = 0; j < 6; ++j) f += k[i][j] * mode[j];
                // The nodal forces of a rigid motion cancel only up to rounding, which grows with
                // the largest stiffness entry.
                EXPECT_NEAR(f, 0.0, 1e-12 * largest);
            }
        }
        // A radial motion strains an axisymmetric body: it is not a mode.
        if (row.formulation == Formulation::kAxisymmetric) {
            // The odd indices are the radial displacements. Summing their block gives m^T K m for
            // a unit radial shift of all nodes, twice its strain energy, which hoop strain keeps
            // above zero.
            double energy = 0;
            for (int i = 1; i < 6; i += 2)
                for (int j = 1; j < 6; j += 2) energy += k[i][j];
            EXPECT_GT(energy, 1e-3 * largest);
        }
    }
}

// A free thermal strain alpha T in every direction: the displacement
// alpha T (x, y) meets exactly the thermal load, so no stress is left.
TEST(StressTriangle, FreeThermalExpansionBalancesItsLoad) {
    const Formulation forms[] = {Formulation::kPlaneStress, Formulation::kPlaneStrain,
                                 Formulation::kAxisymmetric};
    const Triangle t{{0.0, 0.3, 0.1}, {0.2, 0.25, 0.6}};
    const double temperature = 80.0;
    for (const Formulation f : forms) {
        SCOPED_TRACE(static_cast<int>(f));
        const std::array<float, 3> alpha{1.2e-5f, 1.2e-5f, 1.2e-5f};
        const MaterialLaw law = MakeMaterialLaw(Isotropic(200e9, 0.3), alpha, f);
        const ElementMatrix k = TriangleStiffness(t, law, f);
        const ElementVector load = TriangleThermalLoad(t, law, temperature, f);
        // 1.2e-5 * 80 = 9.6e-4. In plane strain the growth becomes 1.3 times that, about 1.248e-3.
        const double a = static_cast<double>(alpha[0]) * temperature;
        // In plane strain the held third direction adds (1 + nu) to the
        // in-plane expansion.
        const double grow =
            f == Formulation::kPlaneStrain ? a * (1.0 + static_cast<double>(0.3f)) : a;
        ElementVector u{};
        for (int i = 0; i < 3; ++i) {
            u[2 * i] = grow * t.x[i];
            u[2 * i + 1] = grow * t.y[i];
        }
        for (int i = 0; i < 6; ++i) {
            double ku = 0;
            for (int j = 0; j < 6; ++j) ku += k[i][j] * u[j];
            // Both sides are nodal forces, so the tolerance is a stiffness times the growth.
            EXPECT_NEAR(ku, load[i], 1e-9 * std::fabs(k[0][0]) * grow);
        }
        const std::array<double, 4> sigma = TriangleStress(t, law, u, temperature, f);
        // The fourth component is left out: in plane strain the held third direction does carry
        // stress.
        for (int m = 0; m < 3; ++m) EXPECT_NEAR(sigma[m], 0.0, 1e-6 * law.thermal[0] * temperature);
    }
}

TEST(StressTriangle, BodyForceAndSegmentLoadsSumToTheirResultants) {
    const Triangle t{{0, 2, 0}, {1, 1, 4}};  // area 3, centroid radius 2
    const ElementVector plane = TriangleBodyForce(t, 5, -7, Formulation::kPlaneStress);
    const ElementVector axi = TriangleBodyForce(t, 5, -7, Formulation::kAxisymmetric);
    for (int i = 0; i < 3; ++i) {
        // Force times area, shared by three nodes: 5 * 3 / 3 = 5. The axisymmetric load is also
        // multiplied by the centroid radius 2, giving 10 with no factor of 2 pi.
        EXPECT_DOUBLE_EQ(plane[2 * i], 5.0);
        EXPECT_DOUBLE_EQ(plane[2 * i + 1], -7.0);
        EXPECT_DOUBLE_EQ(axi[2 * i], 10.0);
    }
    // A uniform pressure of 3 on a segment of length 2 along x, the body
    // above it: 6 upward, half at each end, whichever way the inward hint is
    // scaled.
    const std::array<double, 4> p =
        SegmentLoad(0, 0, 2, 0, 0.3, 5.0, {0, 0}, {0, 0}, 3, 3, Formulation::kPlaneStress);
    // The result lists x and y at the first end, then at the second. The hint (0.3, 5) is not
    // perpendicular to the segment, yet the pressure must leave no x force.
    EXPECT_DOUBLE_EQ(p[0], 0.0);
    EXPECT_DOUBLE_EQ(p[1], 3.0);
    EXPECT_DOUBLE_EQ(p[3], 3.0);
    // Traction linear from 0 to 6 along a segment of length 1: resultant 3,
    // 1 at the first end and 2 at the second.
    const std::array<double, 4> q =
        SegmentLoad(1, 0, 1, 1, -1, 0, {0, 0}, {6, 0}, 0, 0, Formulation::kPlaneStress);
    // The linear shape functions give L/6 (2 * 0 + 6) = 1 and L/6 (0 + 2 * 6) = 2.
    EXPECT_DOUBLE_EQ(q[0], 1.0);
    EXPECT_DOUBLE_EQ(q[2], 2.0);
    // Axisymmetric: weighted by the radius at each end.
    const std::array<double, 4> r =
        SegmentLoad(0, 2, 1, 2, 0, -1, {0, 0}, {0, 0}, 1, 1, Formulation::kAxisymmetric);
    // Pressure 1 * length 1 * radius 2 gives 2, negative because the body lies toward the axis,
    // again without 2 pi.
    EXPECT_DOUBLE_EQ(r[1] + r[3], -2.0);
}

}  // namespace
