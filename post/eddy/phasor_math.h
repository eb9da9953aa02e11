#pragma once
// Phasor arithmetic of the AC family. A phasor X stands for the real
// quantity x(φ) = Re X cos φ + Im X sin φ at the phase angle φ; a complex
// 2-vector holds one phasor per component. Everything is double precision.

#include <array>
#include <complex>

namespace ShowSpaceEddy {

using ComplexD = std::complex<double>;
using CVector = std::array<ComplexD, 2>;  // x, y

// The RMS factor of a sinusoid, 1 / sqrt 2.
inline constexpr double kRmsFactor = 0.7071067811865;

// The phase of the instantaneous values: cos φ and sin φ.
struct Phase {
    double c = 1.0;
    double s = 0.0;
    static Phase FromDegrees(double degrees);
};

// Part 0 instantaneous, 1 RMS, 2 amplitude of a phasor; any other part 0.
double PhasorPart(ComplexD x, int part, Phase phase);
double Instantaneous(ComplexD x, Phase phase);
std::array<double, 2> InstantaneousVector(const CVector& v, Phase phase);
// sqrt(|Re V|^2 + |Im V|^2).
double ComplexVectorNorm(const CVector& v);
// The real vector V(θ) = Re V cos θ + Im V sin θ of largest length, θ half
// the angle atan2(2 Re V·Im V, |Re V|^2 - |Im V|^2); Re V when both are 0.
std::array<double, 2> EllipsePeakVector(const CVector& v);
// Part 0 |V(φ)|, part 1 the RMS magnitude, part 2 the peak magnitude.
double VectorPart(const CVector& v, int part, Phase phase);

// n·V and n×V (n_x V_y - n_y V_x) with a real unit direction n.
ComplexD NormalComponent(std::array<double, 2> n, const CVector& v);
ComplexD TangentialComponent(std::array<double, 2> n, const CVector& v);

// The product u(φ) v(φ) of two phasors as its constant part and the cosine
// and sine coefficients of its double-frequency part:
//   u v = mean + cos2 cos 2φ + sin2 sin 2φ,
// mean = ½ Re(U V*), cos2 = ½ Re(U V), sin2 = ½ Im(U V). Vector arguments
// take the dot product over the components.
struct Product {
    double mean = 0.0;
    double cos2 = 0.0;
    double sin2 = 0.0;

    double At(Phase phase) const;
    // The largest |value| over a period: |mean| + hypot(cos2, sin2).
    double Peak() const;
    Product operator*(double k) const { return {mean * k, cos2 * k, sin2 * k}; }
};
Product ProductPower(ComplexD u, ComplexD v);
Product ProductPower(const CVector& u, const CVector& v);
// Part 0 the value at the phase, 1 the mean, 2 the peak.
double ProductPart(const Product& p, int part, Phase phase);

// A product vector: one Product per component.
using ProductVector = std::array<Product, 2>;
// Part 0 |S(φ)|, part 1 the length of the mean vector, part 2 the largest
// |S(φ)| over a period.
double ProductVectorPart(const ProductVector& v, int part, Phase phase);

// Turns both the real and the imaginary vector by RotatePointByDirection
// with `direction` (sense +1 into the axes of the direction, -1 back).
CVector RotateComplexVector(const CVector& v, std::array<double, 2> direction, int sense);

}  // namespace ShowSpaceEddy
