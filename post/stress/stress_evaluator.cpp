// The stress family's local evaluation: Hooke's law with the block's
// coefficients, the principal values, the equivalent-stress criteria, the
// 21 values of a point and the value of one code, directional codes
// included.

#include <algorithm>
#include <cmath>

#include "base/geometry.h"
#include "base/tensor.h"
#include "post/stress/stress_results.h"

namespace ShowSpaceStress {

using ShowSpace::FieldPoint;
using ShowSpace::PostBlock;

// The meaning of the label's thermal item depends on the document. Unlinked, the item is itself
// the temperature difference; linked, it is the reference taken off the sample's temperature, so a
// temperature of 80 with an item of 20 gives 60. A label without kHeatLinked in a linked document
// gives 0. Results go through float even though the return type is double.
double ShowDoc::TemperatureDifference(const StressSample& s, const StressLabel& label, float x,
                                      float y) const {
    const double item = label.body.thermalStrain.SubItem(0).ValueAt(0.0, x, y, -3.402823466e38);
    if (!m_bLinked) return static_cast<float>(item);
    if (!(label.flags & StressLabel::kHeatLinked)) return 0.0;
    return static_cast<float>(s.temperature - item);
}

namespace {

// Component `which` of a symmetric tensor (xx, yy, xy) against the unit
// direction n: 0 the normal component on n, 1 the normal component across
// it, 2 the shear.
double DirectionalComponent(int which, double xx, double yy, double xy, FloatPoint n) {
    // With n = (1, 0) the three cases give xx, yy and xy back; with n = (0, 1) they give yy, xx
    // and -xy. For a unit n, cases 0 and 1 add up to xx + yy.
    const double nx = n.x, ny = n.y;
    switch (which) {
        case 0:
            return nx * nx * xx + ny * ny * yy + 2.0 * nx * ny * xy;
        case 1:
            return ny * ny * xx + nx * nx * yy - 2.0 * nx * ny * xy;
        default:
            return (nx * nx - ny * ny) * xy + nx * ny * (yy - xx);
    }
}

}  // namespace

// The three values may come in any order, since only the largest and smallest count: 100, 50 and
// -30 give 130.
double TrescaStress(double a, double b, double c) {
    return std::max({a, b, c}) - std::min({a, b, c});
}

// Only differences enter, so equal values give 0, and a single value comes back as its size: 100,
// 0, 0 gives sqrt(20000 / 2) = 100.
double VonMisesStress(double a, double b, double c) {
    return std::sqrt(((a - b) * (a - b) + (b - c) * (b - c) + (c - a) * (c - a)) / 2.0);
}

double MohrCoulombStress(double a, double b, double c, double k) {
    return std::max({a, b, c}) - k * std::min({a, b, c});
}

double DruckerPragerStress(double a, double b, double c, double k, float xc) {
    const double v = VonMisesStress(a, b, c);
    if (k == 1.0) return v;
    const double q = std::sqrt(k);
    const double e = ((a + b + c) / 3.0) * (q - 1.0) / (q + 1.0);
    return e * (q + (xc != 0.0f ? e / xc : 0.0)) + (q + 1.0) * v;
}

// Each limit is picked by the sign of its stress, entries 0 to 2 for positive values and 3 to 5
// otherwise. A limit of 0 drops its term instead of dividing by zero. With sx = 50, sy = 20, txy =
// 0, X = 100 and Y = 50 the sum is 0.15 + 0.16 = 0.31. The stresses must be in the axes the limits
// refer to.
double TsaiHillCriterion(double sx, double sy, double txy, const std::array<float, 6>& s) {
    const double X = sx > 0 ? s[0] : s[3];
    const double Y = sy > 0 ? s[1] : s[4];
    const double S = txy > 0 ? s[2] : s[5];
    double sum = 0.0;
    if (X != 0.0) sum += sx * (sx - sy) / (X * X);
    if (Y != 0.0) sum += sy * sy / (Y * Y);
    if (S != 0.0) sum += txy * txy / (S * S);
    return sum;
}

// The strains e must already be in the axes of the label's coefficients, and the stresses come out
// in those same axes: rotation before and after is the caller's job.
ShowDoc::PlaneStress ShowDoc::StressFromStrain(const StressSample& s, const StressLabel& label,
                                               const float e[3], float x, float y) const {
    const ProblemSummary& summary = GetSummary();
    const bool axisymmetric = summary.coordinateClass == 1;
    // Plane stress needs both class 0 and a clear lowest flag bit; class 0 with the bit set is
    // handled as plane strain.
    const bool planeStress = summary.coordinateClass == 0 && !(summary.flags & 0x1);
    const bool thermal = (label.flags & StressLabel::kThermal) != 0;
    const double dT = thermal ? TemperatureDifference(s, label, x, y) : 0.0;
    // The hoop strain u_r / r (r = y); on the axis the radial strain.
    const double hoop = axisymmetric ? (y != 0.0f ? double(s.u[1]) / y : double(e[1])) : 0.0;
    PlaneStress out;
    out.sx = label.C11 * e[0] + label.C12 * e[1];
    out.sy = label.C12 * e[0] + label.C22 * e[1];
    // e[2] is the tensor shear, half the engineering angle, hence the factor 2: a tensor shear of
    // 0.001 gives g times 0.002.
    out.txy = 2.0 * label.body.elasticity.g * e[2];
    // The beta coefficients are stresses per degree: the part of the strain that is free expansion
    // carries no stress and is taken off again here.
    if (thermal) {
        out.sx -= label.beta[0] * dT;
        out.sy -= label.beta[1] * dT;
    }
    if (axisymmetric) {
        out.sx += label.C13 * hoop;
        out.sy += label.C23 * hoop;
    }
    // In plane stress sz is left as PlaneStress initialises it. Otherwise the out-of-plane
    // direction is held, or is the hoop direction, and carries a stress of its own.
    if (!planeStress) {
        out.sz = label.C13 * e[0] + label.C23 * e[1];
        if (thermal) out.sz -= label.beta[2] * dT;
        if (axisymmetric) out.sz += label.C33 * hoop;
    }
    // The out-of-plane strain: the hoop strain, 0 in plane strain, in
    // plane stress the contraction under the in-plane stresses plus the
    // free thermal strain (a heated plate thickens: leaving the thermal
    // term out would show it thinning).
    if (axisymmetric) {
        out.ez = hoop;
    } else if (planeStress) {
        // This reads sx and sy after their thermal terms were subtracted, so it must stay below
        // those steps.
        out.ez = label.pa * out.sx + label.pb * out.sy;
        if (thermal) out.ez += label.body.thermalStrain.Expansion()[2] * dT;
    }
    return out;
}

// The result is in Cartesian axes whatever coordinate system is shown, which the contour integrals
// and the directional codes rely on. A block without a label or material gives a
// default-constructed tensor.
StressTensor ShowDoc::StressAt(const StressSample& s, const PostBlock& block, float x,
                               float y) const {
    StressTensor out;
    const StressLabel* label = LabelOf(block);
    if (label == nullptr || !(label->flags & StressLabel::kMaterial)) return out;
    const bool polar = (label->flags & StressLabel::kPolarElastic) != 0;
    const FloatPoint direction{x, y};
    SymTensor2F e{s.strain[0], s.strain[1], s.strain[2]};
    if (polar) e = RotateTensor(e, direction, +1);
    const float strain[3] = {e.xx, e.yy, e.xy};
    const PlaneStress p = StressFromStrain(s, *label, strain, x, y);
    // The axes turn within the plane, so sz needs no rotation back.
    out.sz = p.sz;
    if (polar) {
        const SymTensor2F back =
            RotateTensor(SymTensor2F{static_cast<float>(p.sx), static_cast<float>(p.sy),
                                     static_cast<float>(p.txy)},
                         direction, -1);
        out.sx = back.xx;
        out.sy = back.yy;
        out.txy = back.xy;
    } else {
        out.sx = p.sx;
        out.sy = p.sy;
        out.txy = p.txy;
    }
    return out;
}

// Computes the whole table at once; ValueOfCode works out a single entry by the same steps, so a
// change to one has to be made in the other too. Without a label or material each entry stays
// kNoValue.
StressValues ShowDoc::LocalValuesOf(const StressSample& s, const PostBlock& block, float x,
                                    float y) const {
    StressValues v;
    v.fill(ShowSpace::kNoValue);
    const StressLabel* label = LabelOf(block);
    if (label == nullptr || !(label->flags & StressLabel::kMaterial)) return v;
    const bool polarShown = GetCoordinatesMode() == 1;
    // Materials whose polar axes matter are evaluated in those axes; the
    // components are turned into the system shown.
    const bool materialPolar =
        (label->flags & (StressLabel::kPolarElastic | StressLabel::kPolarStrength)) != 0;
    // The turn takes components from the evaluation axes to the shown ones: 0 when they agree, +1
    // from Cartesian to polar, -1 from polar to Cartesian. A polar material in a Cartesian view is
    // thus rotated +1 for the law and -1 for display.
    const int turn = materialPolar == polarShown ? 0 : (polarShown ? +1 : -1);
    const FloatPoint direction{x, y};
    SymTensor2F e{s.strain[0], s.strain[1], s.strain[2]};
    if (materialPolar) e = RotateTensor(e, direction, +1);
    const float strain[3] = {e.xx, e.yy, e.xy};
    const PlaneStress p = StressFromStrain(s, *label, strain, x, y);
    const auto f = [](double d) { return static_cast<float>(d); };

    v[0] = f(std::hypot(double(s.u[0]), double(s.u[1])));
    v[12] = s.u[0];
    v[13] = s.u[1];
    SymTensor2F stress{f(p.sx), f(p.sy), f(p.txy)};
    const PrincipalPairF principal = PrincipalValues2(stress);
    v[6] = principal.major;
    v[7] = principal.minor;
    v[8] = f(p.sz);
    // The criteria start from the values already rounded to float, as ValueOfCode does, so both
    // paths feed them the same numbers.
    const double s1 = v[6], s2 = v[7], s3 = v[8];
    v[1] = f(TrescaStress(s1, s2, s3));
    v[2] = f(VonMisesStress(s1, s2, s3));
    v[3] = f(MohrCoulombStress(s1, s2, s3, label->k));
    v[4] = f(DruckerPragerStress(s1, s2, s3, label->k, label->body.limits.value[3]));
    // Tsai-Hill depends on the axes, so it takes the stresses as evaluated, before the turn into
    // the shown system.
    v[5] = f(TsaiHillCriterion(p.sx, p.sy, p.txy, label->body.limits.value));
    v[14] = f(TemperatureDifference(s, *label, x, y));
    const PrincipalPairF strains = PrincipalValues2(e);
    v[18] = strains.major;
    v[19] = strains.minor;
    v[20] = f(p.ez);
    // The sample's displacement is Cartesian and never passed through the material axes, so it
    // follows the shown system alone and not the turn.
    if (polarShown) {
        const FloatPoint u = RotatePointByDirection(FloatPoint{s.u[0], s.u[1]}, direction, +1);
        v[12] = u.x;
        v[13] = u.y;
    }
    // The principal values do not change with the axes, so only the components are turned.
    if (turn != 0) {
        stress = RotateTensor(stress, direction, turn);
        e = RotateTensor(e, direction, turn);
    }
    v[9] = stress.xx;
    v[10] = stress.yy;
    v[11] = stress.xy;
    v[15] = e.xx;
    v[16] = e.yy;
    // The shear strain is shown as the engineering angle, twice the tensor component; ValueOfCode
    // doubles code 17 likewise.
    v[17] = 2.0f * e.xy;
    return v;
}

// The direction n is read only by codes 21 to 28. A code out of range gives 0, while a block
// without a material gives kNoValue, even for the displacement.
double ShowDoc::ValueOfCode(int code, const StressSample& s, const PostBlock& block, float x,
                            float y, FloatPoint n) const {
    if (code < 0 || code >= kStressCodeCount) return 0.0;
    const StressLabel* label = LabelOf(block);
    if (label == nullptr || !(label->flags & StressLabel::kMaterial)) return ShowSpace::kNoValue;
    const bool polarShown = GetCoordinatesMode() == 1;
    const FloatPoint direction{x, y};
    const auto f = [](double d) { return static_cast<float>(d); };
    switch (code) {
        case 0:
            return f(std::hypot(double(s.u[0]), double(s.u[1])));
        case 12:
        case 13: {
            FloatPoint u{s.u[0], s.u[1]};
            if (polarShown) u = RotatePointByDirection(u, direction, +1);
            return code == 12 ? u.x : u.y;
        }
        case 14:
            return f(TemperatureDifference(s, *label, x, y));
        case 21:
        case 22:
        case 23: {
            // StressAt is used because n is given in Cartesian components, so the shown coordinate
            // system plays no part.
            const StressTensor t = StressAt(s, block, x, y);
            return DirectionalComponent(code - 21, t.sx, t.sy, t.txy, n);
        }
        case 24:
        case 25:
        case 26:
            // The shear, code 26, stays the tensor component and is not doubled as code 17 is.
            return DirectionalComponent(code - 24, s.strain[0], s.strain[1], s.strain[2], n);
        case 27:
            return double(s.u[0]) * n.x + double(s.u[1]) * n.y;
        case 28:
            // This is the displacement along n turned a quarter counter-clockwise: n = (1, 0)
            // gives u[1].
            return double(s.u[1]) * n.x - double(s.u[0]) * n.y;
        default:
            break;
    }
    // The material's polar axes matter for the stresses when its elastic
    // constants differ by direction, for Tsai-Hill when its strengths do
    // too; the strains are then taken in those axes.
    const bool elasticPolar = (label->flags & StressLabel::kPolarElastic) != 0;
    // Codes 15 to 17 stay out of the material axes because they need no material law; they go
    // straight from the sample's strains to the shown system.
    const bool inMaterialAxes =
        code == 5 ? (label->flags & (StressLabel::kPolarElastic | StressLabel::kPolarStrength)) != 0
                  : elasticPolar && code != 15 && code != 16 && code != 17;
    const int turn = inMaterialAxes == polarShown ? 0 : (polarShown ? +1 : -1);
    SymTensor2F e{s.strain[0], s.strain[1], s.strain[2]};
    if (inMaterialAxes) e = RotateTensor(e, direction, +1);
    if (code >= 15) {
        if (code == 15 || code == 16 || code == 17) {
            if (turn != 0) e = RotateTensor(e, direction, turn);
            return code == 15 ? e.xx : code == 16 ? e.yy : 2.0f * e.xy;
        }
        if (code == 18 || code == 19) {
            const PrincipalPairF p = PrincipalValues2(e);
            return code == 18 ? p.major : p.minor;
        }
        const float strain[3] = {e.xx, e.yy, e.xy};
        // Code 20 is what remains here, and needs the full law because in plane stress it follows
        // from the stresses.
        return f(StressFromStrain(s, *label, strain, x, y).ez);
    }
    const float strain[3] = {e.xx, e.yy, e.xy};
    const PlaneStress p = StressFromStrain(s, *label, strain, x, y);
    // Codes 1 to 11 remain from here on. Codes 5 and 8 return before the turn, as they are not
    // components in the shown system.
    SymTensor2F stress{f(p.sx), f(p.sy), f(p.txy)};
    if (code == 5) return f(TsaiHillCriterion(p.sx, p.sy, p.txy, label->body.limits.value));
    if (code == 8) return f(p.sz);
    if (code >= 9) {
        if (turn != 0) stress = RotateTensor(stress, direction, turn);
        return code == 9 ? stress.xx : code == 10 ? stress.yy : stress.xy;
    }
    const PrincipalPairF principal = PrincipalValues2(stress);
    if (code == 6) return principal.major;
    if (code == 7) return principal.minor;
    const double s1 = principal.major, s2 = principal.minor, s3 = f(p.sz);
    switch (code) {
        case 1:
            return f(TrescaStress(s1, s2, s3));
        case 2:
            return f(VonMisesStress(s1, s2, s3));
        case 3:
            return f(MohrCoulombStress(s1, s2, s3, label->k));
        default:
            return f(DruckerPragerStress(s1, s2, s3, label->k, label->body.limits.value[3]));
    }
}

// Tells whether a value has no meaning for the block, so it can be left out of lists. A null
// block, or for code 5 one without a label, counts as not missing.
bool ShowDoc::IsValueMissing(int code, const PostBlock* block) const {
    if (block == nullptr) return false;
    if (code == 14) return m_bLinked && !IsHeatLinked(*block);
    if (code == 5) {
        const StressLabel* label = LabelOf(*block);
        if (label == nullptr) return false;
        const std::array<float, 6>& s = label->body.limits.value;
        return s[0] == 0.0f && s[1] == 0.0f && s[2] == 0.0f;
    }
    return false;
}
}  // namespace ShowSpaceStress
