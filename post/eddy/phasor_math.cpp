#include "post/eddy/phasor_math.h"

#include <algorithm>
#include <cmath>

#include "base/geometry.h"

namespace ShowSpaceEddy {

Phase Phase::FromDegrees(double degrees) { return {CosDeg(degrees), SinDeg(degrees)}; }

double Instantaneous(ComplexD x, Phase phase) { return x.real() * phase.c + x.imag() * phase.s; }

double PhasorPart(ComplexD x, int part, Phase phase) {
    switch (part) {
        case 0:
            return Instantaneous(x, phase);
        case 1:
            return std::abs(x) * kRmsFactor;
        case 2:
            return std::abs(x);
        default:
            return 0.0;
    }
}

std::array<double, 2> InstantaneousVector(const CVector& v, Phase phase) {
    return {Instantaneous(v[0], phase), Instantaneous(v[1], phase)};
}

double ComplexVectorNorm(const CVector& v) { return std::sqrt(std::norm(v[0]) + std::norm(v[1])); }

std::array<double, 2> EllipsePeakVector(const CVector& v) {
    const double rr = v[0].real() * v[0].real() + v[1].real() * v[1].real();
    const double ii = v[0].imag() * v[0].imag() + v[1].imag() * v[1].imag();
    const double ri = v[0].real() * v[0].imag() + v[1].real() * v[1].imag();
    const double a = 2.0 * ri, b = rr - ii;
    if (a == 0.0 && b == 0.0) return {v[0].real(), v[1].real()};
    const double theta = 0.5 * std::atan2(a, b);
    const double c = std::cos(theta), s = std::sin(theta);
    return {v[0].real() * c + v[0].imag() * s, v[1].real() * c + v[1].imag() * s};
}

double VectorPart(const CVector& v, int part, Phase phase) {
    switch (part) {
        case 0: {
            const auto w = InstantaneousVector(v, phase);
            return std::hypot(w[0], w[1]);
        }
        case 1:
            return ComplexVectorNorm(v) * kRmsFactor;
        case 2: {
            const auto w = EllipsePeakVector(v);
            return std::hypot(w[0], w[1]);
        }
        default:
            return 0.0;
    }
}

ComplexD NormalComponent(std::array<double, 2> n, const CVector& v) {
    return n[0] * v[0] + n[1] * v[1];
}

ComplexD TangentialComponent(std::array<double, 2> n, const CVector& v) {
    return n[0] * v[1] - n[1] * v[0];
}

double Product::At(Phase phase) const {
    // cos 2φ and sin 2φ from the phase's cosine and sine.
    return mean + cos2 * (2.0 * phase.c * phase.c - 1.0) + sin2 * (2.0 * phase.c * phase.s);
}

double Product::Peak() const { return std::abs(mean) + std::hypot(cos2, sin2); }

Product ProductPower(ComplexD u, ComplexD v) {
    const ComplexD uv = u * v;
    return {0.5 * (u * std::conj(v)).real(), 0.5 * uv.real(), 0.5 * uv.imag()};
}

Product ProductPower(const CVector& u, const CVector& v) {
    const Product a = ProductPower(u[0], v[0]), b = ProductPower(u[1], v[1]);
    return {a.mean + b.mean, a.cos2 + b.cos2, a.sin2 + b.sin2};
}

double ProductPart(const Product& p, int part, Phase phase) {
    switch (part) {
        case 0:
            return p.At(phase);
        case 1:
            return p.mean;
        case 2:
            return p.Peak();
        default:
            return 0.0;
    }
}

namespace {

// |S(ψ)|^2 with ψ = 2φ: S = M + P cos ψ + Q sin ψ.
double ProductVectorNorm2(const ProductVector& v, double psi) {
    const double c = std::cos(psi), s = std::sin(psi);
    const double x = v[0].mean + v[0].cos2 * c + v[0].sin2 * s;
    const double y = v[1].mean + v[1].cos2 * c + v[1].sin2 * s;
    return x * x + y * y;
}

// The largest |S| over a period: |S|^2 is a trigonometric polynomial of
// degree 2 in psi, with at most two maxima 180 degrees apart or fewer; a
// scan of 16 steps finds the hill of the largest and Newton's method on the
// derivative climbs it (S' = -P sin psi + Q cos psi, S'' = -P cos psi -
// Q sin psi), keeping the best value seen.
double ProductVectorPeak(const ProductVector& v) {
    constexpr int kSteps = 16;
    constexpr double kTwoPi = 6.283185307179586;
    const double h = kTwoPi / kSteps;
    double psi = 0.0;
    double best = ProductVectorNorm2(v, 0.0);
    for (int i = 1; i < kSteps; ++i) {
        const double f = ProductVectorNorm2(v, i * h);
        if (f > best) {
            best = f;
            psi = i * h;
        }
    }
    const double m[2] = {v[0].mean, v[1].mean};
    const double p[2] = {v[0].cos2, v[1].cos2};
    const double q[2] = {v[0].sin2, v[1].sin2};
    double x = psi;
    for (int i = 0; i < 8; ++i) {
        const double c = std::cos(x), s = std::sin(x);
        double d1 = 0.0, d2 = 0.0;
        for (int k = 0; k < 2; ++k) {
            const double sv = m[k] + p[k] * c + q[k] * s;
            const double s1 = -p[k] * s + q[k] * c;
            const double s2 = -p[k] * c - q[k] * s;
            d1 += sv * s1;
            d2 += s1 * s1 + sv * s2;
        }
        // Only a step towards a maximum (a concave neighbourhood) and no
        // farther than half a scan step.
        if (!(d2 < 0.0)) break;
        const double step = std::clamp(-d1 / d2, -h / 2, h / 2);
        x += step;
        best = std::max(best, ProductVectorNorm2(v, x));
        if (std::fabs(step) < 1e-12) break;
    }
    return std::sqrt(best);
}

}  // namespace

double ProductVectorPart(const ProductVector& v, int part, Phase phase) {
    switch (part) {
        case 0:
            return std::hypot(v[0].At(phase), v[1].At(phase));
        case 1:
            return std::hypot(v[0].mean, v[1].mean);
        case 2:
            return ProductVectorPeak(v);
        default:
            return 0.0;
    }
}

CVector RotateComplexVector(const CVector& v, std::array<double, 2> direction, int sense) {
    const double len = std::hypot(direction[0], direction[1]);
    if (len == 0.0) return v;
    const double c = direction[0] / len;
    const double t = direction[1] / len * sense;
    // (c x + t y, c y - t x), for the real and the imaginary parts at once.
    return {c * v[0] + t * v[1], c * v[1] - t * v[0]};
}

}  // namespace ShowSpaceEddy
