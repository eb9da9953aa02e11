#pragma once
// Charged-particle kinematics shared by the tracer (post/particle_beam.h)
// and the beam's property sheet: the constants of the particle presets, the
// relativistic conversion between kinetic energy and speed, the real roots
// of a polynomial of degree three or less, and `CParabolicPiece`, the part
// of a trajectory inside one mesh triangle as a cubic polynomial in time.
//
// Units: SI throughout (metres, seconds, metres per second, coulombs,
// kilograms, joules).

#include <cstdint>

namespace ShowSpace {

struct HalfEdge;
struct PostBlock;

namespace Particle {
inline constexpr double kElementaryCharge = 1.602177334e-19;  // C
inline constexpr double kElectronMass = 9.109389754e-31;      // kg
inline constexpr double kSpeedOfLight = 299792458.0;          // m/s
// The masses of the second and third presets (1845 and 1848 electron
// masses): the proton and the neutron of the particle sheet's units.
inline constexpr double kProtonMass = 1.6806824096130002e-27;
inline constexpr double kNeutronMass = 1.6834152265392e-27;
// Two of each: the alpha particle's mass; its charge is twice the
// elementary charge.
inline constexpr double kAlphaMass = 2.0 * kNeutronMass + 2.0 * kProtonMass;
}  // namespace Particle

// The speed of a particle of mass m (> 0) with kinetic energy E (>= 0),
// relativistic: with k = E / (m c^2), c sqrt(1 - 1/(k + 1)^2); below
// k = 1e-6 the classical sqrt(2 E / m), which there agrees to 1e-6 and
// keeps the digits the relativistic form loses.
double SpeedFromEnergy(double energy, double mass);
// The kinetic energy of a particle of mass m at speed v (0 <= v < c):
// (gamma - 1) m c^2, or m v^2 / 2 while gamma - 1 is below 1e-6.
double EnergyFromSpeed(double speed, double mass);

// The real roots of a0 + a1 x + a2 x^2 + a3 x^3 = 0 (the highest non-zero
// coefficient decides the degree), each polished by Newton steps on the
// polynomial. Returns the number of roots written to `roots` (0 to 3), or
// -2 for a quadratic with a complex pair (roots[0] its real part, roots[1]
// its imaginary part). All coefficients zero: one root, 0. A coefficient
// that is not finite: 0 roots.
int SolvePolynomial3(double a0, double a1, double a2, double a3, double roots[3]);

// One piece of a trajectory: the motion inside one triangle of one block
// from time 0 to T, as the cubic p(t) = p0 + v0 t + a t^2/2 + j t^3/6 in
// each of the three state coordinates (plane problems: x, y and the
// out-of-plane coordinate z in metres; axisymmetric problems: the axial
// coordinate, the radius and the azimuth angle in radians).
struct CParabolicPiece {
    double p0[3] = {0.0, 0.0, 0.0};  // start position
    double v0[3] = {0.0, 0.0, 0.0};  // start velocity
    double a[3] = {0.0, 0.0, 0.0};   // acceleration at the start
    double j[3] = {0.0, 0.0, 0.0};   // rate of change of the acceleration
    double T = 0.0;                  // duration (s)
    double length = 0.0;             // path length (m)
    double p1[3] = {0.0, 0.0, 0.0};  // end position
    double v1[3] = {0.0, 0.0, 0.0};  // end velocity
    HalfEdge* entry = nullptr;       // the half naming the triangle (its entry edge)
    PostBlock* block = nullptr;
    std::uint32_t flags = 0;

    static constexpr std::uint32_t kValid = 0x1;
    static constexpr std::uint32_t kLeftTriangle = 0x2;  // it ends on an edge of its triangle
    static constexpr std::uint32_t kStartsOnEdge = 0x4;  // it starts on its entry edge

    bool IsValid() const { return (flags & kValid) != 0; }

    void PositionAt(double t, double out[3]) const;
    void VelocityAt(double t, double out[3]) const;
    void AccelerationAt(double t, double out[3]) const;
    // The speed at time t: the plain norm, or in an axisymmetric problem
    // with the azimuthal speed radius x angular rate.
    double SpeedAt(double t, bool axisymmetric) const;
    // The path length from 0 to t along the polynomial (Simpson's rule on
    // 32 intervals; the speed is smooth on a piece).
    double LengthTo(double t, bool axisymmetric) const;
};

}  // namespace ShowSpace
