// Charged particles traced through solved examples and checked against the
// motion the analytic field gives: the parabola of an electron between
// parallel plates (where the pieces are exact), the circular orbit in the
// coaxial capacitor and between concentric spheres, two layers of
// different field, the circle of an electron in a uniform flux density;
// and the ways a trace must end: at the crossing limit, after too many
// steps in one triangle, when asked to stop, at the axis.

#include "post/particle_beam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "post/post_mesh.h"
#include "post/show_doc.h"
#include "tests/post/particle_models.h"
#include "tests/post/post_fixture.h"

namespace particle_beam_test {
namespace {

using namespace ShowSpace;
using post_test::SolvedExample;
namespace P = ShowSpace::Particle;

constexpr double eV = P::kElementaryCharge;
constexpr double kElectron = -P::kElementaryCharge;
constexpr double me = P::kElectronMass;
constexpr double kPi = 3.14159265358979323846;

class ParticleBeamTest : public ::testing::Test {
  protected:
    static SolvedExample& Plate() {
        static SolvedExample example("parallel_plate");
        return example;
    }
    static SolvedExample& Coax() {
        static SolvedExample example("coaxial");
        return example;
    }
    static SolvedExample& Spheres() {
        static SolvedExample example("spheres");
        return example;
    }
    static SolvedExample& Layers() {
        static SolvedExample example(post_test::TwoLayer::Example());
        return example;
    }
    static SolvedExample& UniformB() {
        static SolvedExample example(particle_test::UniformB::Example());
        return example;
    }

    // A beam of one electron (or `count`) with the given energy on the
    // example's results, emitter at (x, y) metres launched at `angle`.
    static std::unique_ptr<CPointSourceBeam> Beam(SolvedExample& example, double x, double y,
                                                  double energy, double angle, int count = 1) {
        EXPECT_TRUE(example.Ok()) << example.Error();
        if (!example.Ok()) return nullptr;
        auto beam = MakeBeamFor(example.Doc());
        EXPECT_NE(beam, nullptr);
        if (beam == nullptr) return nullptr;
        particle_test::SetOneParticle(*beam, kElectron, me, energy);
        beam->SetEmitter(x, y);
        beam->SetFan(angle, angle, 0.0);
        beam->SetTrajectoryCount(count);
        EXPECT_EQ(beam->LocateEmitter(x, y).code, EmitterLocation::kInside);
        return beam;
    }

    // Every piece starts where the one before it ended, each lasts a
    // non-negative time, and the totals are their sums.
    static void ExpectChained(const CMultiPieceTrajectory& t) {
        double time = 0.0, length = 0.0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const CParabolicPiece& piece = t[i];
            ASSERT_TRUE(piece.IsValid()) << i;
            ASSERT_GE(piece.T, 0.0) << i;
            time += piece.T;
            length += piece.length;
            if (i == 0) continue;
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(piece.p0[c], t[i - 1].p1[c], 1e-12 + 1e-12 * std::fabs(piece.p0[c]))
                    << "piece " << i << " component " << c;
                ASSERT_NEAR(piece.v0[c], t[i - 1].v1[c], 1e-9 * std::fabs(piece.v0[c]) + 1e-9)
                    << "piece " << i << " component " << c;
            }
        }
        EXPECT_DOUBLE_EQ(t.totalTime, time);
        EXPECT_DOUBLE_EQ(t.totalLength, length);
    }
};

// Mid-gap between the plates (the plate at y = 10 mm is at 100 V, the field
// is -10000 V/m along y), an electron of 1 eV along x: y rises by 5 mm
// under a = e E / m, so it lands after t = sqrt(2 d m / (e E)) = 2.3845 ns
// at v t = 1.41421 mm downstream.
TEST_F(ParticleBeamTest, ElectronBetweenThePlatesLandsWhereTheParabolaSays) {
    constexpr double x0 = 0.0123, y0 = 0.005, gap = 0.01, E = 10000.0;
    auto beam = Beam(Plate(), x0, y0, eV, 0.0);
    ASSERT_NE(beam, nullptr);
    ASSERT_TRUE(beam->Compute());
    const CMultiPieceTrajectory& t = beam->GetTrajectories().at(0);
    ExpectChained(t);
    EXPECT_EQ(t.endReason, TraceEnd::LeftDomain);
    ASSERT_FALSE(t.empty());

    const double v = beam->GetSpeed();
    EXPECT_NEAR(v, 593096.0, 1.0);
    const double a = eV * E / me;
    const double time = std::sqrt(2.0 * (gap - y0) / a);
    EXPECT_NEAR(time, 2.3845e-9, 1e-13);
    EXPECT_NEAR(t.totalTime, time, 1e-5 * time);
    const CParabolicPiece& last = t.back();
    EXPECT_NEAR(last.p1[0] - x0, v * time, 1e-5 * v * time);
    EXPECT_NEAR(v * time, 1.41421e-3, 1e-8);
    EXPECT_NEAR(last.p1[1], gap, 1e-9);
    // The arc length of the parabola, and the energy gained across 50 V.
    const double s = std::hypot(v, a * time);
    const double arc = (a * time * s + v * v * std::asinh(a * time / v)) / (2.0 * a);
    EXPECT_NEAR(t.totalLength, arc, 1e-5 * arc);
    const double speed = std::hypot(last.v1[0], last.v1[1]);
    EXPECT_NEAR(0.5 * me * speed * speed / eV, 51.0, 51e-5);
    // Every piece is on the parabola.
    for (const CParabolicPiece& piece : t) {
        const double tx = (piece.p1[0] - x0) / v;
        EXPECT_NEAR(piece.p1[1], y0 + a * tx * tx / 2.0, 1e-9);
    }
    EXPECT_TRUE(beam->IsTraced());
}

// Between two dielectric layers the field changes at y = 4 mm: a parabola
// of one curvature below and another above, joined at the interface the
// trajectory crosses from one block into the other.
TEST_F(ParticleBeamTest, TrajectoryPassesFromOneLayerIntoTheNext) {
    namespace L = post_test::TwoLayer;
    constexpr double x0 = 0.0071, y0 = 0.002;
    auto beam = Beam(Layers(), x0, y0, eV, 0.0);
    ASSERT_NE(beam, nullptr);
    ASSERT_TRUE(beam->Compute());
    const CMultiPieceTrajectory& t = beam->GetTrajectories().at(0);
    ExpectChained(t);
    EXPECT_EQ(t.endReason, TraceEnd::LeftDomain);
    const double v = beam->GetSpeed();
    const double a1 = eV * L::kE1 / me, a2 = eV * L::kE2 / me;
    const double t1 = std::sqrt(2.0 * (L::kD1 - y0) / a1);
    const double vy = a1 * t1;
    const double t2 = (-vy + std::sqrt(vy * vy + 2.0 * a2 * (L::kD - L::kD1))) / a2;
    EXPECT_NEAR(t.totalTime, t1 + t2, 1e-5 * (t1 + t2));
    EXPECT_NEAR(t.back().p1[0] - x0, v * (t1 + t2), 1e-5 * v * (t1 + t2));
    EXPECT_NEAR(t.back().p1[1], L::kD, 1e-9);
    // Both layers were visited.
    const ShowDoc& doc = Layers().Doc();
    const auto& visits = beam->GetVisitMarks();
    ASSERT_EQ(visits.size(), doc.m_Blocks.size());
    int below = 0, above = 0;
    for (std::size_t b = 0; b < visits.size(); ++b) {
        if (visits[b] == 0) continue;
        const double middle =
            (doc.m_Blocks[b].bounds.y0 + doc.m_Blocks[b].bounds.y1) / 2.0 / doc.GetUnitsPerMetre();
        (middle < L::kD1 ? below : above) += 1;
    }
    EXPECT_GT(below, 0);
    EXPECT_GT(above, 0);
}

// In the coaxial capacitor E = U / (r ln 2) pulls an electron inwards with
// e E: launched tangentially with m v^2 / 2 = e U / (2 ln 2) = 72.13 eV it
// circles at its radius, whatever the radius.
TEST_F(ParticleBeamTest, ElectronCirclesInTheCoaxialCapacitor) {
    constexpr double r0 = 0.015, phi0 = 0.3;
    const double energy = 100.0 * eV / (2.0 * std::log(2.0));
    EXPECT_NEAR(energy / eV, 72.13, 0.005);
    auto beam = Beam(Coax(), r0 * std::cos(phi0), r0 * std::sin(phi0), energy, phi0 + kPi / 2.0);
    ASSERT_NE(beam, nullptr);
    beam->SetMaxCrossings(5000);
    ASSERT_TRUE(beam->Compute());
    const CMultiPieceTrajectory& t = beam->GetTrajectories().at(0);
    ExpectChained(t);
    double turned = 0.0, previous = phi0, worst = 0.0, time = 0.0;
    double slowest = beam->GetSpeed(), fastest = beam->GetSpeed();
    for (const CParabolicPiece& piece : t) {
        const double phi = std::atan2(piece.p1[1], piece.p1[0]);
        double step = phi - previous;
        if (step > kPi) step -= 2.0 * kPi;
        if (step < -kPi) step += 2.0 * kPi;
        turned += step;
        previous = phi;
        worst = std::max(worst, std::fabs(std::hypot(piece.p1[0], piece.p1[1]) / r0 - 1.0));
        slowest = std::min(slowest, std::hypot(piece.v1[0], piece.v1[1]));
        fastest = std::max(fastest, std::hypot(piece.v1[0], piece.v1[1]));
        time += piece.T;
        if (turned >= 2.0 * kPi) break;
    }
    ASSERT_GE(turned, 2.0 * kPi) << "the trace ended after " << turned << " rad";
    EXPECT_LT(worst, 0.005);
    // On the circle the field does no work: the speed stays.
    EXPECT_GT(slowest, 0.995 * beam->GetSpeed());
    EXPECT_LT(fastest, 1.005 * beam->GetSpeed());
    // A turn takes 2 pi r / v.
    const double period = 2.0 * kPi * r0 / beam->GetSpeed();
    EXPECT_NEAR(time, period, 0.005 * period);
}

// Between concentric spheres the field is radial, E = U / (rho^2 (1/a -
// 1/b)); in the meridian plane an electron of e E rho / 2 = 66.67 eV
// launched across the radius at rho = 15 mm circles towards the axis, where
// the solved region ends: it must arrive there and stop, not divide by the
// radius 0.
TEST_F(ParticleBeamTest, AxisymmetricOrbitEndsAtTheAxis) {
    constexpr double rho = 0.015, U = 100.0, a = 0.01, b = 0.02, phi0 = 1.4;
    const double energy = eV * U / (2.0 * rho * (1.0 / a - 1.0 / b));
    EXPECT_NEAR(energy / eV, 66.667, 0.001);
    auto beam =
        Beam(Spheres(), rho * std::cos(phi0), rho * std::sin(phi0), energy, phi0 - kPi / 2.0);
    ASSERT_NE(beam, nullptr);
    EXPECT_TRUE(beam->IsAxisymmetric());
    ASSERT_TRUE(beam->Compute());
    const CMultiPieceTrajectory& t = beam->GetTrajectories().at(0);
    ExpectChained(t);
    EXPECT_EQ(t.endReason, TraceEnd::LeftDomain);
    double worst = 0.0;
    for (const CParabolicPiece& piece : t)
        worst = std::max(worst, std::fabs(std::hypot(piece.p1[0], piece.p1[1]) / rho - 1.0));
    EXPECT_LT(worst, 0.005);
    EXPECT_NEAR(t.back().p1[1], 0.0, 1e-9);
    EXPECT_NEAR(t.back().p1[0], rho, 0.005 * rho);
}

// With an out-of-plane launch the electron has angular momentum about the
// axis: L / r^2 grows without bound towards the axis, which it never
// reaches; the trace must stay finite and end on its own terms.
TEST_F(ParticleBeamTest, AngularMomentumKeepsTheTraceOffTheAxis) {
    struct Row {
        const char* name;
        double y;          // emitter radius (m)
        double elevation;  // rad
        double angle;      // in-plane launch angle
    };
    const Row rows[] = {
        {"towards the axis, elevation 30 degrees", 0.008, kPi / 6.0, -kPi / 2.0},
        {"near the axis, elevation 80 degrees", 0.001, 80.0 * kPi / 180.0, -kPi / 2.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto beam = Beam(Spheres(), 0.015, row.y, 30.0 * eV, row.angle);
        ASSERT_NE(beam, nullptr);
        beam->SetFan(row.angle, row.angle, row.elevation);
        ASSERT_TRUE(beam->Compute());
        const CMultiPieceTrajectory& t = beam->GetTrajectories().at(0);
        ExpectChained(t);
        EXPECT_NE(t.endReason, TraceEnd::NotFinite);
        EXPECT_NE(t.endReason, TraceEnd::NotTraced);
        ASSERT_FALSE(t.empty());
        double lowest = row.y;
        for (const CParabolicPiece& piece : t) lowest = std::min(lowest, piece.p1[1]);
        EXPECT_GT(lowest, 0.0);
        // The angular momentum per mass is kept: r^2 w' at the end as at
        // the start.
        const double L0 = row.y * row.y * t.startVelocity[2];
        EXPECT_NEAR(t.back().p1[1] * t.back().p1[1] * t.back().v1[2], L0, 1e-9 * std::fabs(L0));
    }
}

// In a uniform flux density B along y an electron launched along x turns
// in the x-z plane on the circle r = m v / (|q| B) (3.37 mm at 100 eV and
// 10 mT), its y never changing.
TEST_F(ParticleBeamTest, ElectronCirclesInAUniformFluxDensity) {
    namespace U = particle_test::UniformB;
    constexpr double x0 = 0.0103, y0 = 0.0101;
    auto beam = Beam(UniformB(), x0, y0, 100.0 * eV, 0.0);
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(dynamic_cast<CPointSourceBeamMS*>(beam.get()), nullptr);
    ASSERT_TRUE(beam->Compute());
    const CMultiPieceTrajectory& t = beam->GetTrajectories().at(0);
    ExpectChained(t);
    EXPECT_EQ(t.endReason, TraceEnd::CrossingLimit);
    const double v = beam->GetSpeed();
    const double r = me * v / (eV * U::kB0);
    EXPECT_NEAR(r, 3.372e-3, 1e-6);
    // q v x B with q < 0, v along x, B along y: the force is along -z, so
    // the centre lies at (x0, -r) in the x-z plane.
    double worst = 0.0, reach = 0.0;
    for (const CParabolicPiece& piece : t) {
        worst = std::max(worst, std::fabs(std::hypot(piece.p1[0] - x0, piece.p1[2] + r) / r - 1.0));
        reach = std::max(reach, piece.p1[0] - x0);
        EXPECT_NEAR(piece.p1[1], y0, 1e-5 * r);
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_NEAR(reach, r, 1e-4 * r);
    // Several turns, each 2 pi m / (|q| B).
    const double period = 2.0 * kPi * me / (eV * U::kB0);
    EXPECT_GT(t.totalTime, 2.0 * period);
}

// In an axisymmetric problem with a uniform axial flux density an electron
// whose azimuthal speed u puts it at the radius m u / (|q| B) spirals along
// the axis: in the meridian plane it keeps its radius and moves along the
// axis at its axial speed, turning about the axis at |q| B / m.
TEST_F(ParticleBeamTest, ElectronSpiralsAlongAnAxialFluxDensity) {
    namespace A = particle_test::AxialB;
    SolvedExample example(A::Example());
    ASSERT_TRUE(example.Ok()) << example.Error();
    const double energy = 100.0 * eV;
    const double v = SpeedFromEnergy(energy, me);
    const double u = v * std::sin(kPi / 4.0), axial = v * std::cos(kPi / 4.0);
    const double r0 = me * u / (eV * A::kB0), x0 = 0.004;
    auto beam = Beam(example, x0, r0, energy, 0.0);
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(dynamic_cast<CPointSourceBeamMS*>(beam.get()), nullptr);
    EXPECT_TRUE(beam->IsAxisymmetric());
    beam->SetFan(0.0, 0.0, kPi / 4.0);
    ASSERT_TRUE(beam->Compute());
    const CMultiPieceTrajectory& t = beam->GetTrajectories().at(0);
    ExpectChained(t);
    EXPECT_EQ(t.endReason, TraceEnd::LeftDomain);
    double worst = 0.0;
    for (const CParabolicPiece& piece : t) {
        worst = std::max(worst, std::fabs(piece.p1[1] / r0 - 1.0));
        // Along the axis at the axial speed; about it at |q| B / m.
        const double time = (piece.p1[0] - x0) / axial;
        EXPECT_NEAR(piece.p1[2], eV * A::kB0 / me * time, 1e-4 * (1.0 + piece.p1[2]));
    }
    EXPECT_LT(worst, 1e-4);
    EXPECT_NEAR(t.back().p1[0], A::kL, 1e-9);
    EXPECT_NEAR(t.totalTime, (A::kL - x0) / axial, 1e-4 * (A::kL - x0) / axial);
}

TEST_F(ParticleBeamTest, BeamFollowsTheFieldKind) {
    SolvedExample heat("heat_slab", 5e-3);
    ASSERT_TRUE(heat.Ok()) << heat.Error();
    ASSERT_TRUE(Plate().Ok() && UniformB().Ok());
    EXPECT_NE(dynamic_cast<CPointSourceBeamES*>(MakeBeamFor(Plate().Doc()).get()), nullptr);
    EXPECT_NE(dynamic_cast<CPointSourceBeamMS*>(MakeBeamFor(UniformB().Doc()).get()), nullptr);
    EXPECT_EQ(MakeBeamFor(heat.Doc()), nullptr);
}

// Every way a trace must end, each with a particle that would otherwise
// run on: the crossing limit (a limit of 0 would never be reached and is
// refused), a particle that never leaves its triangle (at rest, or
// circling inside it), and a stop request.
TEST_F(ParticleBeamTest, EveryTraceEnds) {
    struct Row {
        const char* name;
        SolvedExample& (*example)();
        double x, y, charge, energy;
        int maxCrossings;
        int stopAtPoll;  // 0 never
        TraceEnd end;
        int pieces;  // expected count, -1 any
        int crossings;
    };
    const Row rows[] = {
        {"crossing limit 1", &Plate, 0.0123, 0.005, kElectron, eV, 1, 0, TraceEnd::CrossingLimit,
         -1, 1},
        {"crossing limit 3", &Plate, 0.0123, 0.005, kElectron, eV, 3, 0, TraceEnd::CrossingLimit,
         -1, 3},
        {"no charge, at rest", &Plate, 0.0123, 0.005, 0.0, 0.0, 500, 0, TraceEnd::PieceLimit,
         CPointSourceBeam::kMaxStepsInTriangle, 0},
        {"circling inside one triangle", &UniformB, 0.0103, 0.0101, kElectron, 1e-6 * eV, 500, 0,
         TraceEnd::PieceLimit, CPointSourceBeam::kMaxStepsInTriangle, 0},
        {"stopped at the 10th step", &Plate, 0.0123, 0.005, kElectron, eV, 500, 10,
         TraceEnd::Stopped, 9, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto beam = Beam(row.example(), row.x, row.y, row.energy, 0.0, 3);
        ASSERT_NE(beam, nullptr);
        particle_test::SetOneParticle(*beam, row.charge, me, row.energy);
        beam->SetMaxCrossings(row.maxCrossings);
        int polls = 0;
        TraceCallbacks callbacks;
        int heard = 0;
        callbacks.pieceTraced = [&heard](int, const CParabolicPiece& piece) {
            EXPECT_TRUE(piece.IsValid());
            ++heard;
        };
        if (row.stopAtPoll > 0)
            callbacks.stop = [&polls, &row] { return ++polls >= row.stopAtPoll; };
        ASSERT_TRUE(beam->Compute(callbacks));
        const CArrayofTrajectories& all = beam->GetTrajectories();
        ASSERT_EQ(all.size(), 3u);
        const CMultiPieceTrajectory& t = all[0];
        ExpectChained(t);
        EXPECT_EQ(t.endReason, row.end);
        if (row.pieces >= 0) EXPECT_EQ(static_cast<int>(t.size()), row.pieces);
        if (row.crossings >= 0) EXPECT_EQ(t.crossings, row.crossings);
        // A stop ends the whole beam; otherwise every trajectory ends the
        // same way.
        for (std::size_t i = 1; i < all.size(); ++i)
            EXPECT_EQ(all[i].endReason, row.stopAtPoll > 0 ? TraceEnd::NotTraced : row.end) << i;
        std::size_t total = 0;
        for (const CMultiPieceTrajectory& each : all) total += each.size();
        EXPECT_EQ(static_cast<std::size_t>(heard), total);
    }
}

TEST_F(ParticleBeamTest, SettingsOutsideTheirRangeAreRefusedAndChangeNothing) {
    ASSERT_TRUE(Plate().Ok());
    CPointSourceBeamES beam(Plate().Doc());
    EXPECT_EQ(beam.GetMaxCrossings(), 500);
    EXPECT_EQ(beam.GetTrajectoryCount(), 11);
    EXPECT_DOUBLE_EQ(beam.GetEnergy(), eV);
    EXPECT_DOUBLE_EQ(beam.GetSpeed(), SpeedFromEnergy(eV, me));
    struct Row {
        const char* name;
        void (*set)(CPointSourceBeam& b);
    };
    const double nan = std::nan("");
    (void)nan;
    const Row rows[] = {
        {"crossing limit 0", [](CPointSourceBeam& b) { b.SetMaxCrossings(0); }},
        {"crossing limit -5", [](CPointSourceBeam& b) { b.SetMaxCrossings(-5); }},
        {"no trajectory", [](CPointSourceBeam& b) { b.SetTrajectoryCount(0); }},
        {"too many trajectories",
         [](CPointSourceBeam& b) { b.SetTrajectoryCount(CPointSourceBeam::kMaxTrajectories + 1); }},
        {"mass 0", [](CPointSourceBeam& b) { b.SetParticle(kElectron, 0.0, eV, 1e5); }},
        {"negative energy", [](CPointSourceBeam& b) { b.SetParticle(kElectron, me, -eV, 1e5); }},
        {"speed of light",
         [](CPointSourceBeam& b) { b.SetParticle(kElectron, me, eV, P::kSpeedOfLight); }},
        {"angle not a number", [](CPointSourceBeam& b) { b.SetFan(0.0, std::nan(""), 0.0); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(row.set(beam), std::invalid_argument);
        EXPECT_EQ(beam.GetMaxCrossings(), 500);
        EXPECT_EQ(beam.GetTrajectoryCount(), 11);
        EXPECT_DOUBLE_EQ(beam.GetMass(), me);
        EXPECT_DOUBLE_EQ(beam.GetEnergy(), eV);
        EXPECT_DOUBLE_EQ(beam.GetEndAngle(), kPi / 2.0);
    }
    beam.SetMaxCrossings(1);
    EXPECT_EQ(beam.GetMaxCrossings(), 1);
}

TEST_F(ParticleBeamTest, EmitterIsTracedOnlyStrictlyInsideATriangle) {
    ASSERT_TRUE(Plate().Ok());
    ShowDoc& doc = Plate().Doc();
    const double f = doc.GetUnitsPerMetre();
    // A node inside the first solved block.
    const PostBlock* meshed = nullptr;
    for (const PostBlock& b : doc.m_Blocks)
        if (b.IsSolved() && !b.inner.empty()) {
            meshed = &b;
            break;
        }
    ASSERT_NE(meshed, nullptr);
    const FieldPoint& node = meshed->inner.front();
    struct Row {
        const char* name;
        double x, y;
        int code;
    };
    const Row rows[] = {
        {"inside", 0.0123, 0.005, EmitterLocation::kInside},
        {"left of the plates", -0.01, 0.005, -1},
        {"beyond the plate", 0.05, 0.02, -1},
        {"on the grounded plate", 0.05, 0.0, EmitterLocation::kOnBoundary},
        {"on a mesh node", node.x / f, node.y / f, EmitterLocation::kOnNode},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPointSourceBeamES beam(doc);
        const EmitterLocation where = beam.LocateEmitter(row.x, row.y);
        EXPECT_EQ(where.code, row.code);
        EXPECT_EQ(where.triangle != nullptr, row.code >= 0);
        beam.SetEmitter(row.x, row.y);
        EXPECT_EQ(beam.Compute(), row.code == EmitterLocation::kInside);
        EXPECT_EQ(beam.IsTraced(), row.code == EmitterLocation::kInside);
    }
}

// A place to start near a point: the point when a trace accepts it, else
// the middle of a triangle near it (the middle of the plates lies on the
// mesh's lines; the middle of the coaxial capacitor in its hole).
TEST_F(ParticleBeamTest, EmitterFindsAPlaceToStart) {
    struct Row {
        const char* name;
        SolvedExample& (*example)();
        double x, y;
        double within;  // of the point asked for (m)
    };
    const Row rows[] = {
        {"inside a triangle", &Plate, 0.0123, 0.005, 0.0},
        {"the middle of the plates", &Plate, 0.05, 0.005, 0.001},
        {"the axis of the coaxial capacitor", &Coax, 0.0, 0.0, 0.02},
        {"outside everything", &Coax, 1.0, 1.0, 2.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.example().Ok());
        CPointSourceBeamES beam(row.example().Doc());
        ASSERT_TRUE(beam.PlaceEmitterNear(row.x, row.y));
        EXPECT_TRUE(beam.LocateEmitter(beam.GetEmitterX(), beam.GetEmitterY()).Traceable());
        EXPECT_LE(std::hypot(beam.GetEmitterX() - row.x, beam.GetEmitterY() - row.y), row.within);
        EXPECT_TRUE(beam.Compute());
    }
}

TEST_F(ParticleBeamTest, FanSpreadsFromTheStartToTheEndAngle) {
    struct Row {
        const char* name;
        int count;
        double start, end;
        std::vector<double> angles;
    };
    const Row rows[] = {
        {"one trajectory at the start angle", 1, 0.5, 1.5, {0.5}},
        {"three", 3, 0.0, kPi / 2.0, {0.0, kPi / 4.0, kPi / 2.0}},
        {"reversed", 2, 1.0, -1.0, {1.0, -1.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto beam = Beam(Plate(), 0.0123, 0.005, eV, 0.0, row.count);
        ASSERT_NE(beam, nullptr);
        beam->SetFan(row.start, row.end, 0.0);
        ASSERT_TRUE(beam->Compute());
        ASSERT_EQ(beam->GetTrajectories().size(), row.angles.size());
        for (std::size_t i = 0; i < row.angles.size(); ++i) {
            const CMultiPieceTrajectory& t = beam->GetTrajectories()[i];
            EXPECT_NEAR(t.launchAngle, row.angles[i], 1e-12) << i;
            EXPECT_NEAR(std::hypot(t.startVelocity[0], t.startVelocity[1]), beam->GetSpeed(),
                        1e-9 * beam->GetSpeed());
            EXPECT_NE(t.endReason, TraceEnd::NotTraced);
        }
    }
}

// Picking the point of the parabola reached after 1 ns: the time, path
// length and state there are those of the analytic motion.
TEST_F(ParticleBeamTest, PickedPointCarriesTheMotionThere) {
    constexpr double x0 = 0.0123, y0 = 0.005, E = 10000.0, tp = 1e-9;
    auto beam = Beam(Plate(), x0, y0, eV, 0.0);
    ASSERT_NE(beam, nullptr);
    beam->PickPoint(x0, y0, -1);  // not traced: nothing picked
    EXPECT_FALSE(beam->HasPick());
    ASSERT_TRUE(beam->Compute());
    const double v = beam->GetSpeed(), a = eV * E / me;
    beam->PickPoint(x0 + v * tp, y0 + a * tp * tp / 2.0, -1);
    ASSERT_TRUE(beam->HasPick());
    const PickedValues p = beam->GetPickedValues();
    EXPECT_EQ(p.trajectory, 0);
    EXPECT_NEAR(p.timeToPoint, tp, 1e-5 * tp);
    EXPECT_NEAR(p.position[0], x0 + v * tp, 1e-9);
    EXPECT_NEAR(p.position[1], y0 + a * tp * tp / 2.0, 1e-9);
    EXPECT_NEAR(p.velocity[0], v, 1e-5 * v);
    EXPECT_NEAR(p.velocity[1], a * tp, 1e-5 * a * tp);
    EXPECT_NEAR(p.acceleration[1], a, 1e-5 * a);
    EXPECT_NEAR(p.acceleration[0], 0.0, 1e-5 * a);
    const double s = std::hypot(v, a * tp);
    const double arc = (a * tp * s + v * v * std::asinh(a * tp / v)) / (2.0 * a);
    EXPECT_NEAR(p.lengthToPoint, arc, 1e-5 * arc);
    EXPECT_DOUBLE_EQ(p.totalTime, beam->GetTrajectories()[0].totalTime);
    EXPECT_THROW(beam->PickPoint(x0, y0, 1), std::invalid_argument);
    beam->Erase();
    EXPECT_FALSE(beam->IsTraced());
    EXPECT_FALSE(beam->HasPick());
    EXPECT_TRUE(beam->GetTrajectories().empty());
}

}  // namespace
}  // namespace particle_beam_test
