/*
 * Integrates heat, Lorentz, thermal-stress and Maxwell-stress densities over triangles and
 * segments into loads at their corners. The Add functions walk a triangle's three sides, evaluate
 * a product at each side's ends and at the sum of the two end values, and combine these with fixed
 * weights. No state is kept: loads accumulate in the caller's arrays, which must be initialised
 * before the first call. With the axisymmetric flag, y is the radius and weights the integrals,
 * without a factor 2 pi. Corners are expected counter-clockwise, since the signed area and the
 * unscaled gradients set the sign of the results.
 */
#include "solver/import/import_loads.h"

#include <cmath>

namespace SolverSpace::ImportLoads {

namespace {

// The tensor (xx, yy, 0) given in polar axes, turned to x, y axes at the
// direction of the point (dx, dy) from the origin.
MaterialTensor PolarToAxes(double radial, double tangential, double dx, double dy) {
    const double r2 = dx * dx + dy * dy;
    // The origin has no radial direction, so the values are used unturned instead of dividing by
    // zero.
    if (r2 == 0.0) return {radial, tangential, 0.0};
    const double c2 = dx * dx / r2;
    const double s2 = dy * dy / r2;
    // At (1, 1) with radial 3 and tangential 1, q is -0.5 and the tensor becomes xx = 2, yy = 2,
    // xy = 1.
    const double q = -dx * dy / r2;
    return {c2 * radial + s2 * tangential, s2 * radial + c2 * tangential,
            q * (tangential - radial)};
}

// 2A times the gradient of corner i's shape function.
Vec2 ScaledGradient(const std::array<Vec2, 3>& p, int i) {
    // For corners (0,0), (1,0), (0,1) and i = 0 this gives (-1, -1), the gradient of 1 - x - y, as
    // 2A is 1. The three corners' vectors add up to zero.
    const Vec2& b = p[static_cast<std::size_t>((i + 1) % 3)];
    const Vec2& c = p[static_cast<std::size_t>((i + 2) % 3)];
    return {b.y - c.y, c.x - b.x};
}

Vec2 Apply(const StressTensor& t, Vec2 g) {
    return {t.xx * g.x + t.xy * g.y, t.xy * g.x + t.yy * g.y};
}

// The factor applies to b alone: the result is a + fb * b.
StressTensor Sum(const StressTensor& a, const StressTensor& b, double fb) {
    return {a.xx + fb * b.xx, a.yy + fb * b.yy, a.xy + fb * b.xy, a.hoop + fb * b.hoop};
}

StressTensor Scaled(const StressTensor& a, double f) {
    return {a.xx * f, a.yy * f, a.xy * f, a.hoop * f};
}

}  // namespace

// Signed: positive for counter-clockwise corners, negative for clockwise ones, zero when they lie
// on one line.
double TwiceArea(const std::array<Vec2, 3>& p) {
    return (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
}

namespace {

// What side k (corners t = k, w = k + 1, opposite v = k + 2) of a triangle
// adds to its three corners for a product density with the value f at the
// sum of the side's ends and d, c at its ends t and w: summed over the
// sides, the exact weighted integral of N_n times a density that is a
// quadratic (or bilinear) form of quantities linear over the triangle.
std::array<double, 3> SideShares(bool axisymmetric, const std::array<Vec2, 3>& p, int k, double f,
                                 double d, double c) {
    // One side's share is not an integral by itself; only the sum over k = 0, 1, 2 is.
    const double s = TwiceArea(p);
    const auto t = static_cast<std::size_t>(k);
    const auto w = static_cast<std::size_t>((k + 1) % 3);
    const auto v = static_cast<std::size_t>((k + 2) % 3);
    std::array<double, 3> share{};
    if (!axisymmetric) {
        // A constant density q has d = c = q and f = 4q, because doubling the arguments of a
        // quadratic form quadruples it. Each corner then collects (8 + 8 + 4) s q / 120 = s q / 6
        // over the three sides, a third of area times q.
        share[t] = s * (2 * f + d - c) / 120.0;
        share[w] = s * (2 * f + c - d) / 120.0;
        share[v] = s * f / 120.0;
    } else {
        const double yt = p[t].y, yw = p[w].y, yv = p[v].y;
        // The same integral with the radius, itself linear over the triangle, as an extra factor.
        // At constant radius y and density q a corner collects (24 + 24 + 12) s y q / 360 = s y q
        // / 6.
        share[t] = s * (f * (yv + 2 * yw + 3 * yt) + 3 * yt * d - (yv + 2 * yt) * c) / 360.0;
        share[w] = s * (f * (yv + 3 * yw + 2 * yt) + 3 * yw * c - (yv + 2 * yw) * d) / 360.0;
        share[v] = s * f * (yt + yw + yv) / 360.0;
    }
    return share;
}

}  // namespace

// qSide[k] belongs to the side from corner k to k + 1 and holds the density form evaluated at the
// sum of the end quantities, not at their mean: for a constant density it is four times the corner
// value.
void AddTriangleHeat(bool axisymmetric, const std::array<Vec2, 3>& p,
                     const std::array<double, 3>& qCorner, const std::array<double, 3>& qSide,
                     std::array<double, 3>& load) {
    for (int k = 0; k < 3; ++k) {
        const auto t = static_cast<std::size_t>(k);
        const auto w = static_cast<std::size_t>((k + 1) % 3);
        const std::array<double, 3> share =
            SideShares(axisymmetric, p, k, qSide[t], qCorner[t], qCorner[w]);
        for (std::size_t n = 0; n < 3; ++n) load[n] += share[n];
    }
}

void AddTriangleSquareHeat(bool axisymmetric, const std::array<Vec2, 3>& p,
                           const std::array<Vec2, 3>& x, double factor,
                           std::array<double, 3>& load) {
    const auto q = [factor](double re, double im) { return factor * (re * re + im * im); };
    std::array<double, 3> qCorner, qSide;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t l = (k + 1) % 3;
        qCorner[k] = q(x[k].x, x[k].y);
        // The sum is formed before squaring, which brings in the cross term of the two ends;
        // adding the two corner heats would lose it.
        qSide[k] = q(x[k].x + x[l].x, x[k].y + x[l].y);
    }
    AddTriangleHeat(axisymmetric, p, qCorner, qSide, load);
}

Vec2 EddyCurrentDensity(Vec2 potential, Vec2 source, double omega, double sigma) {
    const double ws = omega * sigma;
    // Vec2 holds a complex number here, x real and y imaginary: the result is source - i * omega *
    // sigma * potential.
    return {ws * potential.y + source.x, -ws * potential.x + source.y};
}

void AddTriangleEddyHeat(bool axisymmetric, const std::array<Vec2, 3>& p,
                         const std::array<Vec2, 3>& potential, const std::array<Vec2, 3>& source,
                         double omega, double sigma, std::array<double, 3>& load) {
    // Without conductivity nothing is added, whatever the source, and the division by sigma below
    // is avoided.
    if (sigma == 0.0) return;
    std::array<Vec2, 3> j;
    for (std::size_t k = 0; k < 3; ++k)
        j[k] = EddyCurrentDensity(potential[k], source[k], omega, sigma);
    // The factor one half makes |J|^2 / sigma the time average for peak amplitudes. J is linear
    // over the triangle because potential and source are, so the side formula is exact.
    AddTriangleSquareHeat(axisymmetric, p, j, 0.5 / sigma, load);
}

// Half the real part of J times conjugate B, for a current normal to the plane: the time average
// for peak amplitudes. A real current 2 in a real field (0, 3) gives the force density (-3, 0).
Vec2 LorentzForceDensity(Vec2 current, const ComplexVec2& b) {
    return {-(current.x * b.re.y + current.y * b.im.y) / 2,
            (current.x * b.re.x + current.y * b.im.x) / 2};
}

// Adds the share of one side only, also to the corner opposite it; all three sides are needed for
// the triangle's integral. The current is passed per side end, while b is indexed by corner.
void AddSideLorentzForces(bool axisymmetric, const std::array<Vec2, 3>& p, int side, Vec2 jStart,
                          Vec2 jEnd, const std::array<ComplexVec2, 3>& b,
                          std::array<Vec2, 3>& load) {
    const auto t = static_cast<std::size_t>(side);
    const auto w = static_cast<std::size_t>((side + 1) % 3);
    const ComplexVec2 sum{{b[t].re.x + b[w].re.x, b[t].re.y + b[w].re.y},
                          {b[t].im.x + b[w].im.x, b[t].im.y + b[w].im.y}};
    // The product of the summed current and the summed field, the bilinear counterpart of the
    // value at the sum that SideShares expects.
    const Vec2 fs = LorentzForceDensity({jStart.x + jEnd.x, jStart.y + jEnd.y}, sum);
    const Vec2 ft = LorentzForceDensity(jStart, b[t]);
    const Vec2 fw = LorentzForceDensity(jEnd, b[w]);
    const std::array<double, 3> x = SideShares(axisymmetric, p, side, fs.x, ft.x, fw.x);
    const std::array<double, 3> y = SideShares(axisymmetric, p, side, fs.y, ft.y, fw.y);
    for (std::size_t n = 0; n < 3; ++n) {
        load[n].x += x[n];
        load[n].y += y[n];
    }
}

void AddTriangleLorentzForces(bool axisymmetric, const std::array<Vec2, 3>& p,
                              const std::array<Vec2, 3>& current,
                              const std::array<ComplexVec2, 3>& b, std::array<Vec2, 3>& load) {
    for (int k = 0; k < 3; ++k)
        AddSideLorentzForces(axisymmetric, p, k, current[static_cast<std::size_t>(k)],
                             current[static_cast<std::size_t>((k + 1) % 3)], b, load);
}

// Stress that fully blocks the expansion of one degree: the stiffness matrix times alpha. e[0..2]
// act as moduli and e[3..5] as the coupling ratios. e[1] must not be zero, nor g in plane stress,
// nor e[2] and delta otherwise.
ThermalStress ThermalStressPerDegree(const std::array<double, 6>& e,
                                     const std::array<double, 3>& alpha, bool planeStress) {
    const double e1 = e[0], e2 = e[1], e3 = e[2], e4 = e[3], e5 = e[4], e6 = e[5];
    const double ax = alpha[0], ay = alpha[1], az = alpha[2];
    ThermalStress out;
    const double g = 1.0 - e4 * e4 * e1 / e2;
    if (planeStress) {
        // With e1 = e2 = 100, e4 = 0.5 and ax = ay = 0.01, g is 0.75 and both stresses are 2.
        // out.z keeps its initial value.
        out.x = e1 * (ax + e4 * ay) / g;
        out.y = e2 * ay / g + e4 * e1 * ax / g;
        return out;
    }
    const double m = e2 * e6 * e6 / e3;
    const double a = e1 * e5 * e5 / e3;
    const double delta = g - m - a - 2 * e1 * e4 * e5 * e6 / e3;
    const double t = e1 / delta;
    const double b = t * (e4 + e2 * e6 * e5 / e3);
    const double c = t * (e5 + e4 * e6);
    const double d = e2 / delta;
    const double h = d * (e6 + e1 * e4 * e5 / e2);
    // b, c and h are the off-diagonal stiffnesses, each used in two rows because the matrix is
    // symmetric. With all moduli 100 and all ratios 0.25, the diagonal is 120 and b = c = h = 40,
    // so equal alphas give 200 alpha in each direction.
    out.x = t * (1 - m) * ax + b * ay + c * az;
    out.y = d * (1 - a) * ay + b * ax + h * az;
    out.z = c * ax + h * ay + e3 * g * az / delta;
    return out;
}

// sideRise[k] is the sum of the temperature rises at the ends of side k, not their mean. Uses the
// side-midpoint rule, which is exact for quadratic integrands.
void AddTriangleThermalLoads(bool axisymmetric, bool polar, const std::array<Vec2, 3>& p,
                             const std::array<double, 3>& sideRise, const ThermalStress& sigma,
                             std::array<Vec2, 3>& load) {
    const double twoA = TwiceArea(p);
    std::array<Vec2, 3> g;
    for (int i = 0; i < 3; ++i) g[static_cast<std::size_t>(i)] = ScaledGradient(p, i);
    for (int k = 0; k < 3; ++k) {
        const auto a = static_cast<std::size_t>(k);
        const auto b = static_cast<std::size_t>((k + 1) % 3);
        const double twiceRise = sideRise[a];
        // The area cancels against the 2A in the scaled gradients. A uniform rise of 1 gives
        // twiceRise = 2 and 1/6 per side, so 1/2 in total; the axisymmetric form also takes the
        // radius at the midpoint.
        const double scale = axisymmetric ? twiceRise * (p[a].y + p[b].y) / 24.0 : twiceRise / 12.0;
        MaterialTensor s{sigma.x, sigma.y, 0.0};
        // Equal radial and tangential stresses look the same in every direction, so they need no
        // turning. Otherwise the direction is taken at the side's midpoint.
        if (polar && sigma.x != sigma.y)
            s = PolarToAxes(sigma.x, sigma.y, (p[a].x + p[b].x) / 2, (p[a].y + p[b].y) / 2);
        for (std::size_t n = 0; n < 3; ++n) {
            load[n].x += scale * (s.xx * g[n].x + s.xy * g[n].y);
            load[n].y += scale * (s.xy * g[n].x + s.yy * g[n].y);
        }
        if (axisymmetric) {
            // The hoop strain is radial displacement over radius, so the radius weight cancels and
            // only y gets a load. At a side's midpoint its two end shape functions are 1/2 and the
            // opposite one is 0.
            const double hoop = twoA * sigma.z * twiceRise / 24.0;
            load[a].y += hoop;
            load[b].y += hoop;
        }
    }
}

// Gives the same tensor as MaxwellTensorOfPair(v, ApplyMaterial(m, v)), so a change to one formula
// must be made in the other.
StressTensor MaxwellTensor(const MaterialTensor& m, Vec2 v) {
    StressTensor t;
    t.xx = (m.xx * v.x * v.x - m.yy * v.y * v.y) / 2;
    t.yy = -t.xx;
    t.xy = ((m.xx + m.yy) * v.x * v.y + m.xy * (v.x * v.x + v.y * v.y)) / 2;
    t.hoop = -(m.xx * v.x * v.x + m.yy * v.y * v.y) / 2 - m.xy * v.x * v.y;
    return t;
}

// Linear in v and in w, which the side sums rely on. For v = (2, 0) and w = (3, 0) it gives xx =
// 3, yy = -3 and hoop = -3.
StressTensor MaxwellTensorOfPair(Vec2 v, Vec2 w) {
    StressTensor t;
    t.xx = (v.x * w.x - v.y * w.y) / 2;
    t.yy = -t.xx;
    t.xy = (w.x * v.y + v.x * w.y) / 2;
    t.hoop = -(v.x * w.x + v.y * w.y) / 2;
    return t;
}

Vec2 ApplyMaterial(const MaterialTensor& m, Vec2 v) {
    return {m.xx * v.x + m.xy * v.y, m.xy * v.x + m.yy * v.y};
}

// One material for the whole triangle keeps the partner vector linear between the corners, as the
// overload with given partners requires.
void AddTriangleMaxwellForces(bool axisymmetric, const std::array<Vec2, 3>& p,
                              const std::array<Vec2, 3>& field, const MaterialTensor& m,
                              std::array<Vec2, 3>& load) {
    AddTriangleMaxwellForces(
        axisymmetric, p, field,
        {ApplyMaterial(m, field[0]), ApplyMaterial(m, field[1]), ApplyMaterial(m, field[2])}, load);
}

void AddSegmentTraction(bool axisymmetric, Vec2 p, Vec2 c, Vec2 normal, Vec2 vp, Vec2 vc,
                        const MaterialTensor& m, Vec2& loadP, Vec2& loadC) {
    AddSegmentTraction(axisymmetric, p, c, normal, vp, vc, ApplyMaterial(m, vp),
                       ApplyMaterial(m, vc), loadP, loadC);
}

void AddTriangleMaxwellForces(bool axisymmetric, const std::array<Vec2, 3>& p,
                              const std::array<Vec2, 3>& field, const std::array<Vec2, 3>& partner,
                              std::array<Vec2, 3>& load) {
    const auto tensor = [](Vec2 v, Vec2 w) { return MaxwellTensorOfPair(v, w); };
    const double twoA = TwiceArea(p);
    std::array<Vec2, 3> g;
    for (int i = 0; i < 3; ++i) g[static_cast<std::size_t>(i)] = ScaledGradient(p, i);
    for (int k = 0; k < 3; ++k) {
        const auto a = static_cast<std::size_t>(k);
        const auto b = static_cast<std::size_t>((k + 1) % 3);
        const auto o = static_cast<std::size_t>((k + 2) % 3);
        const StressTensor ts = tensor({field[a].x + field[b].x, field[a].y + field[b].y},
                                       {partner[a].x + partner[b].x, partner[a].y + partner[b].y});
        if (!axisymmetric) {
            for (std::size_t n = 0; n < 3; ++n) {
                const Vec2 f = Apply(ts, g[n]);
                // Subtracts the integral of the tensor times the shape function's gradient. For a
                // constant tensor T each ts is 4T, so the three sides give 12/24 = 1/2 of T times
                // g[n].
                load[n].x -= f.x / 24.0;
                load[n].y -= f.y / 24.0;
            }
            continue;
        }
        const StressTensor tp = tensor(field[a], partner[a]);
        const StressTensor tq = tensor(field[b], partner[b]);
        const double ya = p[a].y, yb = p[b].y, yo = p[o].y;
        // Radius-weighted form: the end difference corrects for the radius changing along the
        // side. At constant radius y it vanishes, and each side gives 4T * 5y / 120 = T y / 6.
        const StressTensor w =
            Scaled(Sum(Scaled(ts, 2 * (ya + yb) + yo), Sum(tp, tq, -1.0), ya - yb), 1.0 / 120.0);
        for (std::size_t n = 0; n < 3; ++n) {
            const Vec2 f = Apply(w, g[n]);
            load[n].x -= f.x;
            load[n].y -= f.y;
        }
        const double h = twoA / 120.0;
        // The hoop part has no radius weight, since it cancels as in the thermal loads. A constant
        // hoop value H gives each corner (8 + 8 + 4) h H = twoA * H / 6.
        load[a].y -= h * (2 * ts.hoop + tp.hoop - tq.hoop);
        load[b].y -= h * (2 * ts.hoop + tq.hoop - tp.hoop);
        load[o].y -= h * ts.hoop;
    }
}

// Integrates tensor times normal against the end shape functions. The segment's length enters only
// through normal, so its magnitude scales the load; p and c matter only for their radii.
void AddSegmentTraction(bool axisymmetric, Vec2 p, Vec2 c, Vec2 normal, Vec2 vp, Vec2 vc, Vec2 wp,
                        Vec2 wc, Vec2& loadP, Vec2& loadC) {
    const StressTensor ts =
        MaxwellTensorOfPair({vp.x + vc.x, vp.y + vc.y}, {wp.x + wc.x, wp.y + wc.y});
    const StressTensor tp = MaxwellTensorOfPair(vp, wp);
    const StressTensor tc = MaxwellTensorOfPair(vc, wc);
    StressTensor atP, atC;
    if (!axisymmetric) {
        // A constant tensor T gives (4 + 2) T / 12, half for each end.
        atP = Scaled(Sum(ts, tp, 2.0), 1.0 / 12.0);
        atC = Scaled(Sum(ts, tc, 2.0), 1.0 / 12.0);
    } else {
        const double yp = p.y, yc = c.y;
        // With equal radii y the last term drops out and a constant T gives (20 + 10) y T / 60 = y
        // T / 2.
        atP =
            Scaled(Sum(Sum(Scaled(ts, 2 * yc + 3 * yp), tp, yc + 9 * yp), tc, yc - yp), 1.0 / 60.0);
        atC =
            Scaled(Sum(Sum(Scaled(ts, 3 * yc + 2 * yp), tc, yp + 9 * yc), tp, yp - yc), 1.0 / 60.0);
    }
    const Vec2 fp = Apply(atP, normal);
    const Vec2 fc = Apply(atC, normal);
    loadP.x += fp.x;
    loadP.y += fp.y;
    loadC.x += fc.x;
    loadC.y += fc.y;
}

}  // namespace SolverSpace::ImportLoads
