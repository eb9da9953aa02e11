/*
 * Converts between kinetic energy and speed, finds the real roots of polynomials up to degree
 * three, and evaluates a trajectory piece as a cubic in time. The root finder uses the closed form
 * for the degree at hand, then refines cubic and real quadratic roots with Newton steps. The piece
 * evaluators build on one another: path length samples the speed, which comes from the velocity
 * and, in axisymmetric problems, also from the radius.
 */
#include "post/particle_piece.h"

#include <algorithm>
#include <cmath>

namespace ShowSpace {

double SpeedFromEnergy(double energy, double mass) {
    constexpr double c = Particle::kSpeedOfLight;
    const double k = energy / (mass * c * c);
    if (k < 1e-6) return std::sqrt(2.0 * energy / mass);
    // 1 - 1/(k + 1)^2 written without the difference of nearly equal terms.
    return c * std::sqrt(k * (k + 2.0)) / (k + 1.0);
}

// At 0.6 c, beta2 is 0.36 and root 0.8, so g = 0.36 / (0.8 * 1.8) = 0.25, a quarter of the rest
// energy. At c itself root is zero and the result is no longer finite.
double EnergyFromSpeed(double speed, double mass) {
    constexpr double c = Particle::kSpeedOfLight;
    const double beta2 = (speed / c) * (speed / c);
    const double root = std::sqrt(1.0 - beta2);
    // gamma - 1 = 1/root - 1, written without the difference.
    const double g = beta2 / (root * (1.0 + root));
    if (g < 1e-6) return 0.5 * mass * speed * speed;
    return g * mass * c * c;
}

namespace {

double Cubic(const double a[4], double x) { return ((a[3] * x + a[2]) * x + a[1]) * x + a[0]; }
double CubicSlope(const double a[4], double x) { return (3.0 * a[3] * x + 2.0 * a[2]) * x + a[1]; }

// A few Newton steps; a step that does not lower the residual is not taken
// (near a double root the slope vanishes and the closed form is the better
// answer).
double Polish(const double a[4], double x) {
    double r = std::fabs(Cubic(a, x));
    for (int i = 0; i < 4 && r > 0.0; ++i) {
        const double s = CubicSlope(a, x);
        if (s == 0.0 || !std::isfinite(s)) break;
        const double next = x - Cubic(a, x) / s;
        const double rn = std::fabs(Cubic(a, next));
        // Written as a negation so that a NaN residual also ends the loop and x keeps its last
        // good value.
        if (!(rn < r)) break;
        x = next;
        r = rn;
    }
    return x;
}

double SignedCubeRoot(double v) { return v == 0.0 ? 0.0 : std::cbrt(v); }

}  // namespace

int SolvePolynomial3(double a0, double a1, double a2, double a3, double roots[3]) {
    const double a[4] = {a0, a1, a2, a3};
    for (double v : a)
        if (!std::isfinite(v)) return 0;
    int count = 0;
    if (a3 != 0.0) {
        // Substituting x = t - r/3 removes the square term and leaves t^3 + p t + q = 0; the sign
        // of D then tells one real root from three.
        const double r = a2 / a3, s = a1 / a3, u = a0 / a3;
        const double q = 2.0 * r * r * r / 27.0 - r * s / 3.0 + u;
        const double p = s - r * r / 3.0;
        const double D = q * q / 4.0 + p * p * p / 27.0;
        if (std::isnan(D)) return 0;
        if (D > 0.0) {
            const double sd = std::sqrt(D);
            roots[0] = SignedCubeRoot(-q / 2.0 + sd) + SignedCubeRoot(-q / 2.0 - sd) - r / 3.0;
            count = 1;
        } else {
            // D <= 0 implies p <= 0, so both square roots are real. For x^3 - 6x^2 + 11x - 6, p =
            // -1 and q = 0, and the roots come out as 3, 1, 2: they are not sorted, and a repeated
            // root is listed repeatedly.
            const double m = 2.0 * std::sqrt(-p / 3.0);
            const double denominator = std::sqrt(-p * p * p / 27.0);
            const double c =
                denominator > 0.0 ? std::clamp(-q / 2.0 / denominator, -1.0, 1.0) : 1.0;
            const double phi = std::acos(c) / 3.0;
            roots[0] = m * std::cos(phi) - r / 3.0;
            roots[1] = m * std::cos(phi + 2.0943951023931953) - r / 3.0;
            roots[2] = m * std::cos(phi + 4.1887902047863905) - r / 3.0;
            count = 3;
        }
    } else if (a2 != 0.0) {
        const double p = a1 / a2;
        const double D = p * p - 4.0 * a0 / a2;
        if (D < 0.0) {
            roots[0] = -p / 2.0;
            roots[1] = std::sqrt(-D) / 2.0;
            return -2;
        }
        // The root of the larger magnitude first, the other from the
        // product of the roots: no digits lost to cancellation.
        const double big = -(p + std::copysign(std::sqrt(D), p)) / 2.0;
        // For x^2 - 3x + 2, p = -3 and D = 1 give big = 2 and the other root 2 / 2 = 1; the swap
        // then leaves them ascending.
        roots[0] = big;
        roots[1] = big != 0.0 ? (a0 / a2) / big : 0.0;
        if (roots[0] > roots[1]) std::swap(roots[0], roots[1]);
        count = 2;
    } else if (a1 != 0.0) {
        roots[0] = -a0 / a1;
        return 1;
    } else {
        if (a0 != 0.0) return 0;
        roots[0] = 0.0;
        return 1;
    }
    for (int i = 0; i < count; ++i) roots[i] = Polish(a, roots[i]);
    return count;
}

void CParabolicPiece::PositionAt(double t, double out[3]) const {
    for (int c = 0; c < 3; ++c) out[c] = p0[c] + t * (v0[c] + t * (a[c] / 2.0 + t * j[c] / 6.0));
}

void CParabolicPiece::VelocityAt(double t, double out[3]) const {
    for (int c = 0; c < 3; ++c) out[c] = v0[c] + t * (a[c] + t * j[c] / 2.0);
}

void CParabolicPiece::AccelerationAt(double t, double out[3]) const {
    for (int c = 0; c < 3; ++c) out[c] = a[c] + t * j[c];
}

double CParabolicPiece::SpeedAt(double t, bool axisymmetric) const {
    double v[3];
    VelocityAt(t, v);
    double w = v[2];
    if (axisymmetric) {
        double p[3];
        PositionAt(t, p);
        w = p[1] * v[2];
    }
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + w * w);
}

// Simpson's rule needs an even n. At constant speed v the weighted sum is 96 v, and 96 v * (t /
// 32) / 3 gives v t. A negative or NaN t gives 0.
double CParabolicPiece::LengthTo(double t, bool axisymmetric) const {
    if (!(t > 0.0)) return 0.0;
    constexpr int n = 32;
    const double step = t / n;
    double sum = SpeedAt(0.0, axisymmetric) + SpeedAt(t, axisymmetric);
    for (int i = 1; i < n; ++i) sum += (i % 2 != 0 ? 4.0 : 2.0) * SpeedAt(i * step, axisymmetric);
    return sum * step / 3.0;
}

}  // namespace ShowSpace
