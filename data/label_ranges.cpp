/*
 * Tests the numbers held by decoded label records against physical limits and reports the first
 * that fails, with its name, unit, value and rule, or nothing. Each check of a label passes its
 * fields in turn to a local RangeCheck, which keeps only the first refusal, so the order of the
 * calls decides what the user is told. Fields that the label's flags or kind leave out of use are
 * skipped, and so are items whose value comes from a formula or a curve in use. Magnitude limits
 * are found by the text of the unit, which ties the unit strings here to the table in
 * LargestMagnitude.
 */
#include "data/label_ranges.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "data/label_body.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_stress.h"
#include "data/scalar_labels.h"
#include "platform/resources.h"

namespace {

using namespace LabelRange;

// The third entry serves only the stress block's moduli and expansion coefficients; the other
// checks stop at two axes.
const char* const kAxis[3] = {"X", "Y", "Z"};

// The permeability of free space (H/m), which relative permeabilities are
// relative to.
constexpr double kRangeMu0 = 1.2566370614359173e-6;

// Gives texts such as "permittivity in X". The axis is not checked and must be 0 to 2.
std::string InAxis(const std::string& property, int axis) {
    return property + " in " + kAxis[axis];
}

// Collects the first value out of its range; later checks do nothing once
// one was found, so the answer names the first in field order.
class RangeCheck {
  public:
    // A finite value of a magnitude that some material or load can have.
    void Finite(double value, const std::string& property, const char* unit) {
        // Must come before the magnitude test: a NaN compares false with every bound and would
        // pass it.
        if (!std::isfinite(value)) {
            Refuse(property, unit, value, kNotFinite);
            return;
        }
        const double most = LargestMagnitude(unit);
        // The test of m_result protects an earlier refusal: Refuse would leave that one alone, but
        // the line that sets `most` would still write this bound into it.
        if (std::fabs(value) > most && !m_result) {
            Refuse(property, unit, value, kBeyondAnyMaterial);
            m_result->most = most;
        }
    }
    // A finite value of at least 0; `rule` states why.
    void NotNegative(double value, const std::string& property, const char* unit, unsigned rule) {
        // Finite runs first, so minus infinity is reported as not finite and a huge negative value
        // as beyond any material; `rule` is left for ordinary negative values. Zero passes.
        Finite(value, property, unit);
        if (value < 0) Refuse(property, unit, value, rule);
    }
    // A finite value above 0, and a material constant no smaller than
    // kSmallestMaterialConstant.
    void Positive(double value, const std::string& property, const char* unit, unsigned rule) {
        Finite(value, property, unit);
        // Zero is refused here, under the caller's rule. The negated comparison also catches a
        // NaN, but Finite has already recorded that one.
        if (!(value > 0)) Refuse(property, unit, value, rule);
        // Only tiny positive values get this far, so zero and negative values keep the caller's
        // rule instead of being reported against the smallest constant.
        if (value > 0 && value < kSmallestMaterialConstant && !m_result) {
            Refuse(property, unit, value, kBeyondAnyMaterial);
            m_result->least = kSmallestMaterialConstant;
        }
    }
    // A single value stored as a number (not a formula, not a curve in use)
    // that is finite.
    void PlainFinite(const DataItemSingleRW<float>& item, const std::string& property,
                     const char* unit) {
        // A formula or a curve in use is passed over without a refusal, because its stored number
        // is not the value that counts.
        if (IsPlain(item)) Finite(item.PlainValue(), property, unit);
    }
    // A value a0 + ax x + ay y stored as numbers, each finite.
    void LinearFinite(const DataItemLinearRW& item, const std::string& property, const char* unit) {
        float ax = 0, ay = 0;
        // With stored coefficients, all three numbers are tested against the bound of the value's
        // own unit, the constant term first. Otherwise the item is treated as a single value, and
        // a formula is passed over.
        if (item.StoredCoefficients(ax, ay)) {
            Finite(item.PlainValue(), property, unit);
            Finite(ax, property + " (its x coefficient)", unit);
            Finite(ay, property + " (its y coefficient)", unit);
        } else {
            PlainFinite(item, property, unit);
        }
    }
    // A material tensor of two principal values: both finite and above 0.
    // A first value of 0 is no material and never reaches here.
    void Tensor(const float (&values)[2], const std::string& property, const char* unit,
                unsigned rule) {
        for (int axis = 0; axis < 2; ++axis)
            Positive(values[axis], InAxis(property, axis), unit, rule);
    }
    // The same of a tensor stored as reluctivities, named and shown as the
    // permeabilities they are the reciprocals of.
    void Reluctivities(float x, float y) {
        // Relative permeability is 1 / (mu0 nu): a stored reluctivity of about 795775 gives 1, and
        // one of about 795.775 gives 1000. A large reluctivity therefore meets the lower
        // permeability limit and a small one the upper limit.
        const float values[2] = {x, y};
        for (int axis = 0; axis < 2; ++axis) {
            const float nu = values[axis];
            // A reluctivity of 0 would be an infinite permeability, so it is refused as not
            // finite, while a finite negative one falls under the permeability rule. The value
            // shown is the reciprocal in both cases.
            if (!std::isfinite(nu) || !(nu > 0)) {
                Refuse(InAxis("permeability", axis), "H/m", 1.0 / static_cast<double>(nu),
                       std::isfinite(nu) && nu < 0 ? kPermeability : kNotFinite);
                // Leaves out the relative tests, which would divide by the value just refused; the
                // other axis is still visited.
                continue;
            }
            // Compared at the precision the file stores: the page's 1e-6,
            // a float turned into a float reluctivity, reads back within a
            // few float steps of 1e-6, on either side.
            const double relative = 1.0 / (kRangeMu0 * static_cast<double>(nu));
            // Four float steps are a relative slack of about 4.8e-7. It is granted at the lower
            // limit only; the upper limit is compared as it stands.
            const double storageSteps = 4.0 * std::numeric_limits<float>::epsilon();
            if (relative < kLeastRelativePermeability * (1.0 - storageSteps) && !m_result) {
                Refuse(InAxis("relative permeability", axis), "", relative, kRelativePermeability);
                m_result->least = kLeastRelativePermeability;
            }
            if (relative > kLargestRelativePermeability && !m_result) {
                Refuse(InAxis("relative permeability", axis), "", relative, kBeyondAnyMaterial);
                m_result->most = kLargestRelativePermeability;
            }
        }
    }

    // Refuses `value` by `rule` (unless an earlier value was refused).
    void Refuse(const std::string& property, const char* unit, double value, unsigned rule) {
        // The first refusal wins. A caller that adds `least` or `most` must make sure beforehand
        // that no result exists, or it would change the bounds of an earlier refusal.
        if (!m_result) m_result = ValueRefusal{property, unit, value, rule};
    }

    // Empty when nothing was refused.
    std::optional<ValueRefusal> Result() const { return m_result; }

    // Tests the curve-in-use bit and not the curve-present bit: an item that merely keeps a curve
    // still has its number as the value, and that number is checked.
    static bool IsPlain(const DataItemSingleRW<float>& item) {
        return (item.CodeWord() & (ItemFlags::kFormula | ItemFlags::kCurveInUse)) == 0;
    }

  private:
    std::optional<ValueRefusal> m_result;
};

// Names of the scalar kinds' values, by kind.
struct ScalarNames {
    const char* material;
    const char* materialUnit;
    // Rule reported when the material constant is zero or negative.
    unsigned materialRule;
    const char* source;
    const char* sourceUnit;
    const char* prescribed;
    const char* prescribedUnit;
    const char* surface;
    const char* surfaceUnit;
};

// The values are listed in the order of the struct's fields. Nearly all are strings, so a swapped
// pair would still compile and would label a value with the wrong name or unit, and the unit also
// selects the magnitude bound.
ScalarNames NamesOf(int problemKind) {
    switch (problemKind) {
        case 0:
            return {"permittivity", "F/m",       kPermittivity, "charge density",
                    "C/m^3",        "potential", "V",           "surface charge density",
                    "C/m^2"};
        case 1:
        case 7:
            // The material entries are not used for blocks of these kinds, since their tensors
            // hold reluctivities and go through Reluctivities, which has its own names.
            return {"permeability", "H/m",
                    kPermeability,  "current density",
                    "A/m^2",        "vector potential",
                    "Wb/m",         "surface current density",
                    "A/m"};
        case 2:
        case 3:
            return {"thermal conductivity", "W/(m K)", kThermalConductivity, "heat source", "W/m^3",
                    "temperature",          "K",       "heat flux",          "W/m^2"};
        // Takes every kind not listed above. The source has an empty unit, so its magnitude is
        // held only to the general bound of 1e30.
        default:
            return {"conductivity", "S/m", kFlowConductivity, "source", "",
                    "voltage",      "V",   "current density", "A/m^2"};
    }
}

// Marks the kinds whose block tensor is stored as reluctivities and whose source may be a total
// current.
bool Magnetic(int problemKind) { return problemKind == 1 || problemKind == 7; }

}  // namespace

// The unit must match an entry exactly: "V" gives 1e15. A unit spelled differently raises no error
// but falls through to the general bound, so a new unit string needs an entry here if it is to
// have a tighter one.
double LabelRange::LargestMagnitude(const std::string& unit) {
    static const struct {
        const char* unit;
        double most;
    } kBounds[] = {
        {"F/m", 1e12},       {"C/m^3", 1e20},    {"C/m^2", 1e20},     {"V", 1e15},
        {"A/m^2", 1e20},     {"A/m", 1e15},      {"A", 1e15},         {"Wb/m", 1e12},
        {"W/(m K)", 1e15},   {"W/m^3", 1e25},    {"W/m^2", 1e22},     {"K", 1e12},
        {"W/(m^2 K)", 1e15}, {"J/(kg K)", 1e12}, {"kg/m^3", 1e15},    {"S/m", 1e25},
        {"Pa", 1e20},        {"N/m^2", 1e20},    {"N/m^3", 1e22},     {"N", 1e20},
        {"N/m", 1e25},       {"m", 1e12},        {"1/K", 1e6},        {"degrees", 1e12},
    };
    for (const auto& bound : kBounds)
        if (unit == bound.unit) return bound.most;
    // Reached by units outside the table, among them the empty one of ratios, emissivity and point
    // sources.
    return 1e30;
}

std::string ShownRefusedValue(const ValueRefusal& refusal) {
    // The shortest form first; more digits while the text, read back, would
    // not lie beyond the bound (a value just below 1e-06 shows as "1e-06").
    std::string text = FormatText("%g", {refusal.value});
    // Only a refusal that carries a bound needs more digits; others, such as a negative density,
    // keep the short form.
    const bool bounded = refusal.least > -std::numeric_limits<double>::infinity() ||
                         refusal.most < std::numeric_limits<double>::infinity();
    // With a least of 1e-6, the value 9.999999e-7 first shows as "1e-06", which reads back as not
    // below the limit; seven digits give "9.999999e-07", and the next pass stops. Seventeen digits
    // always tell one double from another, so the loop needs no more. Infinities and NaN skip it.
    for (int digits = 7; bounded && std::isfinite(refusal.value) && digits <= 17; ++digits) {
        const double shown = std::strtod(text.c_str(), nullptr);
        // `least` bounds the signed value but `most` bounds the magnitude, hence fabs on one side
        // only.
        if (shown < refusal.least || std::fabs(shown) > refusal.most) break;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*g", digits, refusal.value);
        text = buffer;
    }
    // Added after the loop, because each pass replaces the whole text.
    if (!refusal.unit.empty()) text += " " + refusal.unit;
    return text;
}

std::optional<ValueRefusal> RefuseScalarBlock(int problemKind, const ScalarBlockLabel& block) {
    RangeCheck check;
    // A block without material is accepted whole: its source, magnet and other numbers are not
    // looked at.
    if (!block.material) return std::nullopt;
    const ScalarNames names = NamesOf(problemKind);
    // With a curve, the tensor is not tested. The curve's own points are not examined here either.
    if (!block.curve) {
        if (Magnetic(problemKind))
            check.Reluctivities(block.tensor[0], block.tensor[1]);
        else
            check.Tensor(block.tensor, names.material, names.materialUnit, names.materialRule);
    }
    if (block.magnet)
        for (int axis = 0; axis < 2; ++axis)
            check.Finite(block.coercive[axis], InAxis("coercive force", axis), "A/m");
    // Magnetostatics takes no conductivity; transient magnetics does.
    if (problemKind == 7)
        check.NotNegative(block.conductivity, "conductivity", "S/m", kConductivity);
    if (block.source) {
        // The flag changes both the name and the limit: a total current is held to 1e15 A, a
        // density to 1e20 A/m^2. Outside the magnetic kinds it is ignored.
        const bool current = Magnetic(problemKind) && block.totalCurrent;
        check.PlainFinite(block.sourceItem, current ? "total current" : names.source,
                          current ? "A" : names.sourceUnit);
    }
    if (problemKind == 2 || problemKind == 3) {
        // When specific heat is a curve, the plain number is not tested; density is tested either
        // way. Zero is accepted for both.
        if (!block.specificHeatIsCurve)
            check.NotNegative(block.specificHeat, "specific heat", "J/(kg K)", kSpecificHeat);
        check.NotNegative(block.density, "density", "kg/m^3", kDensity);
    }
    return check.Result();
}

// The conditions are tested independently, so an edge with both convection and radiation has both
// checked, convection first.
std::optional<ValueRefusal> RefuseScalarEdge(int problemKind, const ScalarEdgeLabel& edge) {
    RangeCheck check;
    const ScalarNames names = NamesOf(problemKind);
    if (edge.prescribed) check.LinearFinite(edge.value, names.prescribed, names.prescribedUnit);
    if (edge.surfaceSource) check.PlainFinite(edge.surfaceValue, names.surface, names.surfaceUnit);
    if (edge.convection) {
        const DataItemSingleRW<float>& h = edge.convectionItem.Coefficient();
        // NotNegative takes a bare number, so the caller must first rule out a formula or a curve
        // in use, which PlainFinite does by itself.
        if (RangeCheck::IsPlain(h))
            check.NotNegative(h.PlainValue(), "heat transfer coefficient", "W/(m^2 K)",
                              kConvection);
        check.PlainFinite(edge.convectionItem.Temperature(), "ambient temperature", "K");
    }
    if (edge.radiation) {
        const DataItemSingleRW<float>& e = edge.radiationItem.Coefficient();
        if (RangeCheck::IsPlain(e)) {
            check.NotNegative(e.PlainValue(), "emissivity", "", kEmissivity);
            // Together with the line above this keeps emissivity within 0 to 1, both ends allowed:
            // 1 passes and 1.2 is refused.
            if (e.PlainValue() > 1) check.Refuse("emissivity", "", e.PlainValue(), kEmissivity);
        }
        check.PlainFinite(edge.radiationItem.Temperature(), "radiation's ambient temperature", "K");
    }
    return check.Result();
}

// A vertex that is neither dirichlet nor loading has no number to test and gives no refusal.
std::optional<ValueRefusal> RefuseScalarVertex(int problemKind, const NodeBody& vertex) {
    RangeCheck check;
    const ScalarNames names = NamesOf(problemKind);
    if (vertex.kind == NodeBody::dirichlet)
        check.PlainFinite(vertex.value, names.prescribed, names.prescribedUnit);
    else if (vertex.kind == NodeBody::loading)
        check.PlainFinite(vertex.source, "point source", "");
    return check.Result();
}

namespace {

// The determinant conditions of the stress solver's material law: the
// plane-stress law 1 - nu_xy^2 Ex / Ey, and for plane strain and
// axisymmetric problems also the three-dimensional law's denominator.
bool HasStiffness(const ElasticityData& e, bool planeStress) {
    // Works in double from float fields. The caller must have found all the moduli positive, since
    // they are divisors here.
    const double e1 = e.ex, e2 = e.ey, e3 = e.ez;
    const double nu1 = e.nux, nu2 = e.nuy, nu3 = e.nuz;
    // With Ex = Ey and nu_xy = 0.3 this is 0.91. With Ex ten times Ey and nu_xy = 0.4 it is 1 -
    // 1.6 = -0.6, so a ratio that is within range by itself can still be refused.
    const double t = 1.0 - nu1 * nu1 * e1 / e2;
    // Written as a negation so that a NaN counts as no stiffness.
    if (!(t > 0)) return false;
    // Plane stress ends here, so the z modulus and the other two ratios play no part in its
    // answer.
    if (planeStress) return true;
    const double i = e2 * nu3 * nu3 / e3;
    const double k = e1 * nu2 * nu2 / e3;
    // For equal moduli and all ratios 0.3 this is 0.91 - 0.09 - 0.09 - 0.054 = 0.676, which is
    // accepted. With all ratios 0.5 it is 0.75 - 0.25 - 0.25 - 0.25 = 0, which is refused.
    const double delta = t - i - k - 2.0 * e1 * nu1 * nu2 * nu3 / e3;
    return delta > 0 && 1.0 - i > 0 && 1.0 - k > 0;
}

}  // namespace

std::optional<ValueRefusal> RefuseStressBlock(const StressAreaBody& block, bool planeStress) {
    RangeCheck check;
    const ElasticityData& e = block.elasticity;
    // Without defined elasticity nothing else in the block is tested, including body force and
    // allowable stresses.
    if (!e.IsDefined()) return std::nullopt;
    const float moduli[3] = {e.ex, e.ey, e.ez};
    for (int axis = 0; axis < 3; ++axis)
        check.Positive(moduli[axis], InAxis("Young's modulus", axis), "Pa", kYoungsModulus);
    const float ratios[3] = {e.nux, e.nuy, e.nuz};
    const char* const ratioNames[3] = {"Poisson's ratio nu_xy", "Poisson's ratio nu_yz",
                                       "Poisson's ratio nu_zx"};
    for (int i = 0; i < 3; ++i) {
        check.Finite(ratios[i], ratioNames[i], "");
        // Ratios must lie above -1 and, except in plane stress, below 0.5, with both ends
        // excluded. A ratio of 0.5 thus passes here in plane stress only.
        if (ratios[i] <= -1 || (!planeStress && ratios[i] >= 0.5))
            check.Refuse(ratioNames[i], "", ratios[i], kPoissonRatio);
    }
    check.Positive(e.g, "shear modulus", "Pa", kShearModulus);
    // Runs only while nothing has been refused, which guarantees HasStiffness nonzero moduli. The
    // refusal names nu_xy even when the other ratios contribute to the failure, because the
    // condition belongs to the whole set.
    if (!check.Result() && !HasStiffness(e, planeStress))
        check.Refuse("Poisson's ratio nu_xy", "", e.nux, kNoStiffness);
    const std::array<float, 3>& alpha = block.thermalStrain.Expansion();
    for (int axis = 0; axis < 3; ++axis)
        check.Finite(alpha[axis], InAxis("thermal expansion coefficient", axis), "1/K");
    // The temperature difference is tested only when the strain item reports a nonzero value in
    // its first part; the expansion coefficients above are tested in any case.
    if (block.thermalStrain.IsNonZeroIn(0))
        check.PlainFinite(block.thermalStrain.SubItem(0), "temperature difference", "K");
    for (int axis = 0; axis < 2; ++axis)
        check.LinearFinite(block.bodyForce.SubItem(axis), InAxis("body force", axis), "N/m^3");
    // A limit of 0 is accepted; only negative, non-finite or excessive ones are refused.
    for (float limit : block.limits.value)
        check.NotNegative(limit, "allowable stress", "Pa", kAllowableStress);
    return check.Result();
}

std::optional<ValueRefusal> RefuseStressEdge(const SAEdgeBody& edge) {
    RangeCheck check;
    // Each axis is either fixed, and then its displacement is tested, or free, and then its
    // surface force is. Numbers left over from the other choice cannot cause a refusal.
    const bool fixed[2] = {edge.fixedX != 0, edge.fixedY != 0};
    const std::array<float, 3>* displacement[2] = {&edge.displacementX, &edge.displacementY};
    for (int axis = 0; axis < 2; ++axis) {
        if (!fixed[axis]) continue;
        // All three terms of the displacement are held to the same bound in metres.
        for (float term : *displacement[axis])
            check.Finite(term, InAxis("displacement", axis), "m");
    }
    // Pressure is skipped only when both axes are fixed; with one axis free it is still tested.
    if (!(fixed[0] && fixed[1])) check.LinearFinite(edge.pressure, "pressure", "Pa");
    for (int axis = 0; axis < 2; ++axis)
        if (!fixed[axis])
            check.PlainFinite(edge.force.SubItem(axis), InAxis("surface force", axis), "N/m^2");
    return check.Result();
}

std::optional<ValueRefusal> RefuseStressVertex(const SANodeBody& vertex) {
    RangeCheck check;
    const bool constrained[2] = {vertex.constrainedX != 0, vertex.constrainedY != 0};
    const float displacement[2] = {vertex.displacementX, vertex.displacementY};
    const float stiffness[2] = {vertex.springKX, vertex.springKY};
    const float springDisplacement[2] = {vertex.springDX, vertex.springDY};
    for (int axis = 0; axis < 2; ++axis) {
        if (constrained[axis]) {
            check.Finite(displacement[axis], InAxis("displacement", axis), "m");
            // On a constrained axis the spring and the force are not tested, so leftover values
            // there do no harm.
            continue;
        }
        check.Finite(stiffness[axis], InAxis("spring stiffness", axis), "N/m");
        check.Finite(springDisplacement[axis], InAxis("spring displacement", axis), "m");
        check.PlainFinite(vertex.force.SubItem(axis), InAxis("force", axis), "N");
    }
    return check.Result();
}

std::optional<ValueRefusal> RefuseHarmonicBlock(const HEAreaBody& block) {
    RangeCheck check;
    // An empty block is accepted before the reluctivity test, which would otherwise refuse zeros.
    if (block.IsEmpty()) return std::nullopt;
    check.Reluctivities(block.reluctivityX, block.reluctivityY);
    check.NotNegative(block.conductivity, "conductivity", "S/m", kAcConductivity);
    // A zero source skips the phase as well as the amplitude.
    if (!block.source.IsZero()) {
        const char* amplitude = block.totalCurrent ? "total current" : "current density";
        check.PlainFinite(block.source.Amplitude(), amplitude, block.totalCurrent ? "A" : "A/m^2");
        check.PlainFinite(block.source.Phase(), "source phase", "degrees");
    }
    return check.Result();
}

std::optional<ValueRefusal> RefuseHarmonicBlock(const ECAreaBody& block) {
    RangeCheck check;
    // As for the other block type, emptiness is settled first, because Tensor refuses zero
    // permittivities.
    if (block.IsEmpty()) return std::nullopt;
    const float permittivity[2] = {block.permittivityX, block.permittivityY};
    check.Tensor(permittivity, "permittivity", "F/m", kPermittivity);
    // The pair is tested axis by axis and then together: (0, 0) and (5, 2) pass, while (5, 0) is
    // refused for Y with the value 0. The comparison with zero is exact, so any positive
    // conductivity, however small, counts as conduction.
    const float sigma[2] = {block.conductivityX, block.conductivityY};
    for (int axis = 0; axis < 2; ++axis)
        check.NotNegative(sigma[axis], InAxis("conductivity", axis), "S/m", kAcConductivity);
    // No conduction at all is a dielectric; conduction along one axis only
    // is no material the page lets a user enter.
    for (int axis = 0; axis < 2; ++axis)
        if (sigma[axis] == 0 && sigma[1 - axis] != 0)
            check.Refuse(InAxis("conductivity", axis), "S/m", 0, kAcConductivity);
    return check.Result();
}

std::optional<ValueRefusal> RefuseHarmonicEdge(const HEEdgeBody& edge) {
    RangeCheck check;
    if (edge.kind == HEEdgeBody::dirichlet) {
        // The amplitude may vary linearly along the edge and has its coefficients tested; the
        // phase is a single value. The unit is left empty because AC magnetics and AC conduction
        // share this record, so the general bound of 1e30 applies.
        check.LinearFinite(edge.dirichletValue.Amplitude(), "potential amplitude", "");
        check.PlainFinite(edge.dirichletValue.Phase(), "potential phase", "degrees");
    } else if (edge.kind == HEEdgeBody::neumann) {
        // Part 0 holds the amplitude and part 1 the phase; the vertex values below use the same
        // order.
        check.PlainFinite(edge.neumannValue.SubItem(0), "surface source amplitude", "");
        check.PlainFinite(edge.neumannValue.SubItem(1), "surface source phase", "degrees");
    }
    return check.Result();
}

std::optional<ValueRefusal> RefuseHarmonicVertex(const HENodeBody& vertex) {
    RangeCheck check;
    // Points into `vertex` without copying, and is null for a vertex of another kind, which then
    // passes with nothing tested.
    const DataItemMultiRW<2>* value = vertex.kind == HENodeBody::dirichlet ? &vertex.dirichletValue
                                      : vertex.kind == HENodeBody::loading ? &vertex.loadingValue
                                                                           : nullptr;
    if (value != nullptr) {
        check.PlainFinite(value->SubItem(0), "amplitude", "");
        check.PlainFinite(value->SubItem(1), "phase", "degrees");
    }
    return check.Result();
}
