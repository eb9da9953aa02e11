#pragma once
// The copper rod of the `ac_rod` example worked out from its Bessel-function
// solution, for the tests of what the AC wizards take from its results.
//
// The rod (radius a, length l along the axis x, conductivity sigma, vacuum
// permeability) carries r A = Psi I1(k r) r / (a I1(k a)) with
// k^2 = j omega mu0 sigma, so that A = Psi I1(k r) / (a I1(k a)),
// B_z = Psi k I0(k r) / (a I1(k a)) and the azimuthal eddy current density
// J = -j omega sigma A. The modified Bessel functions are summed here from
// their power series (|k a| is about 3, where the series converges fast),
// and the radial integrals taken by Simpson's rule on a fine grid; nothing
// of the program or of the example generator is used.

#include <cmath>
#include <complex>
#include <numbers>

#include "examples/example_set.h"

namespace ac_rod_reference {

using Complex = std::complex<double>;

inline constexpr double kA = Examples::Setup::kAcRodA;
inline constexpr double kL = Examples::Setup::kAcRodL;
inline constexpr double kPsi = Examples::Setup::kAcRodPsi;
inline constexpr double kSigma = Examples::Setup::kCopperSigma;
inline constexpr double kF = Examples::Setup::kAcFrequency;
inline constexpr double kMu = 4e-7 * std::numbers::pi;
inline constexpr double kOmega = 2 * std::numbers::pi * kF;

// I_n(z) = sum over m of (z/2)^(2m+n) / (m! (m+n)!).
inline Complex ModifiedBesselI(int n, Complex z) {
    Complex term = 1.0;
    for (int i = 1; i <= n; ++i) term *= z / 2.0 / static_cast<double>(i);
    Complex sum = term;
    const Complex q = z * z / 4.0;
    for (int m = 1; m < 200; ++m) {
        term *= q / (static_cast<double>(m) * static_cast<double>(m + n));
        sum += term;
        if (std::abs(term) < 1e-18 * std::abs(sum)) break;
    }
    return sum;
}

inline Complex K() { return std::sqrt(Complex(0.0, kOmega * kMu * kSigma)); }

// The azimuthal potential A(r) (Wb/m) and the axial field B_z(r) (T).
inline Complex Potential(double r) {
    return kPsi * ModifiedBesselI(1, K() * r) / (kA * ModifiedBesselI(1, K() * kA));
}
inline Complex Field(double r) {
    return kPsi * K() * ModifiedBesselI(0, K() * r) / (kA * ModifiedBesselI(1, K() * kA));
}

// Simpson's rule of f over [a, b] with 2000 intervals.
template <class Fn>
auto Simpson(Fn f, double a, double b) -> decltype(f(0.0)) {
    constexpr int n = 2000;
    const double h = (b - a) / n;
    auto sum = f(a) + f(b);
    for (int i = 1; i < n; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * f(a + i * h);
    return sum * (h / 3.0);
}

// The total eddy current through the rod's axial section (A).
inline Complex TotalCurrent() {
    return kL *
           Simpson([](double r) { return Complex(0.0, -kOmega * kSigma) * Potential(r); }, 0.0, kA);
}

// The flux linked with one turn spread over the part r1 <= r <= r2 of the
// rod's axial section: the mean of 2 pi r A over it (Wb).
inline Complex MeanTurnFlux(double r1, double r2) {
    return Simpson([](double r) { return 2 * std::numbers::pi * r * Potential(r); }, r1, r2) /
           (r2 - r1);
}

// The time-averaged magnetic energy in the rod: 1/(4 mu0) of |B|^2 over
// its volume (J).
inline double MeanEnergy() {
    return kL / (4 * kMu) *
           Simpson([](double r) { return std::norm(Field(r)) * 2 * std::numbers::pi * r; }, 0.0,
                   kA);
}

}  // namespace ac_rod_reference
