// Particle kinematics without a mesh: the energy and speed of the particle
// presets against the relativistic formulas written out independently, the
// polynomial roots against polynomials built from known roots, and a
// piece's path length against motions whose length is known.

#include "post/particle_piece.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace particle_piece_test {
namespace {

using namespace ShowSpace;
namespace P = ShowSpace::Particle;

constexpr double eV = P::kElementaryCharge;
constexpr double c = P::kSpeedOfLight;

// The speed of kinetic energy E by the textbook route, in long double:
// gamma = 1 + E / (m c^2), v = c sqrt(1 - 1 / gamma^2).
double TextbookSpeed(double energy, double mass) {
    const long double gamma =
        1.0L + static_cast<long double>(energy) / (static_cast<long double>(mass) * c * c);
    return static_cast<double>(c * std::sqrt(1.0L - 1.0L / (gamma * gamma)));
}

TEST(ParticleKinematics, SpeedAndEnergyAgreeWithRelativity) {
    struct Row {
        const char* name;
        double energy;
        double mass;
        double speed;      // expected, 0 to take the textbook speed
        double tolerance;  // relative
    };
    const Row rows[] = {
        // 1 eV is 1.957e-6 of the electron's rest energy: the relativistic
        // branch, 593,096 m/s.
        {"1 eV electron", eV, P::kElectronMass, 593096.0, 1e-6},
        // Below 1e-6 of the rest energy: the classical sqrt(2E/m) exactly.
        {"0.1 eV electron", 0.1 * eV, P::kElectronMass,
         std::sqrt(2.0 * 0.1 * eV / P::kElectronMass), 1e-15},
        {"72.13 eV electron", 72.13 * eV, P::kElectronMass, 0.0, 1e-12},
        {"1 MeV electron", 1e6 * eV, P::kElectronMass, 0.0, 1e-12},
        {"1 keV proton", 1e3 * eV, P::kProtonMass, 0.0, 1e-9},
        {"5 MeV alpha", 5e6 * eV, P::kAlphaMass, 0.0, 1e-12},
        {"at rest", 0.0, P::kElectronMass, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double expected = row.speed > 0.0 ? row.speed : TextbookSpeed(row.energy, row.mass);
        const double v = SpeedFromEnergy(row.energy, row.mass);
        EXPECT_NEAR(v, expected, row.tolerance * expected + (row.speed > 1e5 ? 1.0 : 0.0));
        EXPECT_LT(v, c);
        // Back to the energy: the round trip loses nothing worth a digit.
        EXPECT_NEAR(EnergyFromSpeed(v, row.mass), row.energy, 1e-9 * row.energy);
    }
}

TEST(ParticleKinematics, EnergyOfSpeedsFromRestToNearLight) {
    struct Row {
        const char* name;
        double speed;
    };
    const Row rows[] = {{"at rest", 0.0},
                        {"1 km/s (classical branch)", 1e3},
                        {"a tenth of c", 0.1 * c},
                        {"0.999 c", 0.999 * c}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // gamma - 1 by its series where the difference of 1/sqrt(1 - b^2)
        // and 1 would lose the digits.
        const long double b2 = (row.speed / c) * (row.speed / c);
        const long double g = b2 < 1e-6L
                                  ? b2 / 2.0L + 3.0L * b2 * b2 / 8.0L + 5.0L * b2 * b2 * b2 / 16.0L
                                  : 1.0L / std::sqrt(1.0L - b2) - 1.0L;
        const double expected = static_cast<double>(g * P::kElectronMass * c * c);
        EXPECT_NEAR(EnergyFromSpeed(row.speed, P::kElectronMass), expected,
                    1e-9 * expected + 1e-40);
    }
}

// The polynomial with the given real roots and leading coefficient `lead`,
// lowest coefficient first.
std::vector<double> FromRoots(double lead, const std::vector<double>& roots) {
    std::vector<double> p = {lead};
    for (double r : roots) {
        std::vector<double> q(p.size() + 1, 0.0);
        for (std::size_t i = 0; i < p.size(); ++i) {
            q[i + 1] += p[i];
            q[i] -= r * p[i];
        }
        p = q;
    }
    return p;
}

TEST(ParticleKinematics, PolynomialRootsOfEveryDegree) {
    struct Row {
        const char* name;
        double a[4];
        int count;
        std::vector<double> roots;  // ascending
        double tolerance;
    };
    auto cubic = [](double lead, std::vector<double> r) {
        const std::vector<double> p = FromRoots(lead, r);
        return std::vector<double>{p[0], p[1], p[2], p[3]};
    };
    const std::vector<double> three = cubic(1.0, {1.0, 2.0, 3.0});
    const std::vector<double> scaled = cubic(-4e-3, {-0.5, 0.25, 7.0});
    const std::vector<double> close = cubic(1.0, {0.1, 0.1000001, 5.0});
    const Row rows[] = {
        {"cubic with three roots", {three[0], three[1], three[2], three[3]}, 3, {1, 2, 3}, 1e-12},
        {"scaled cubic", {scaled[0], scaled[1], scaled[2], scaled[3]}, 3, {-0.5, 0.25, 7.0}, 1e-12},
        {"two roots a hair apart",
         {close[0], close[1], close[2], close[3]},
         3,
         {0.1, 0.1000001, 5.0},
         1e-7},
        {"cubic with one real root", {-8.0, 0.0, 0.0, 1.0}, 1, {2.0}, 1e-14},
        {"quadratic", {-10.0, 3.0, 1.0, 0.0}, 2, {-5.0, 2.0}, 1e-14},
        // The small root of a quadratic whose roots differ by 1e8: the
        // schoolbook formula loses half its digits.
        {"quadratic with far apart roots",
         {-1.0, 1.0, 1e-8, 0.0},
         2,
         {(-1.0 - std::sqrt(1.0 + 4e-8)) / 2e-8, 2.0 / (1.0 + std::sqrt(1.0 + 4e-8))},
         1e-14},
        {"linear", {-4.0, 2.0, 0.0, 0.0}, 1, {2.0}, 0.0},
        {"zero polynomial", {0.0, 0.0, 0.0, 0.0}, 1, {0.0}, 0.0},
        {"non-zero constant", {5.0, 0.0, 0.0, 0.0}, 0, {}, 0.0},
        {"not a number", {std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0, 1.0}, 0, {}, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double roots[3] = {0, 0, 0};
        const int n = SolvePolynomial3(row.a[0], row.a[1], row.a[2], row.a[3], roots);
        ASSERT_EQ(n, row.count);
        std::vector<double> found(roots, roots + n);
        std::sort(found.begin(), found.end());
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(found[i], row.roots[i],
                        row.tolerance * std::max(1.0, std::fabs(row.roots[i])))
                << i;
    }
}

TEST(ParticleKinematics, QuadraticWithoutRealRootsGivesItsComplexPair) {
    double roots[3];
    // x^2 - 2x + 5: 1 +- 2i.
    ASSERT_EQ(SolvePolynomial3(5.0, -2.0, 1.0, 0.0, roots), -2);
    EXPECT_DOUBLE_EQ(roots[0], 1.0);
    EXPECT_DOUBLE_EQ(roots[1], 2.0);
}

TEST(ParticleKinematics, PiecePolynomialAndPathLength) {
    struct Row {
        const char* name;
        CParabolicPiece piece;
        bool axisymmetric;
        double t;
        double length;  // analytic
        double position[3];
    };
    CParabolicPiece straight;  // 3-4-5 at constant velocity
    straight.v0[0] = 3.0;
    straight.v0[1] = 4.0;
    CParabolicPiece fall;  // from rest under a = 10 along y: s = a t^2 / 2
    fall.p0[0] = 1.0;
    fall.a[1] = 10.0;
    CParabolicPiece jerk;  // from rest with constant jerk 6: s = t^3
    jerk.j[2] = 6.0;
    CParabolicPiece circle;  // radius 2, angular rate 3 about the axis: s = 6 t
    circle.p0[1] = 2.0;
    circle.v0[2] = 3.0;
    const Row rows[] = {
        {"constant velocity", straight, false, 2.0, 10.0, {6.0, 8.0, 0.0}},
        {"uniform acceleration from rest", fall, false, 3.0, 45.0, {1.0, 45.0, 0.0}},
        {"constant jerk", jerk, false, 2.0, 8.0, {0.0, 0.0, 8.0}},
        {"azimuthal motion at a fixed radius", circle, true, 0.5, 3.0, {0.0, 2.0, 1.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(row.piece.LengthTo(row.t, row.axisymmetric), row.length, 1e-12 * row.length);
        double p[3];
        row.piece.PositionAt(row.t, p);
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(p[i], row.position[i]) << i;
        EXPECT_EQ(row.piece.LengthTo(0.0, row.axisymmetric), 0.0);
    }
}

}  // namespace
}  // namespace particle_piece_test
