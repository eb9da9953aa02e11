// The physical ranges of label values, read from label bytes as the solvers
// read them: each row a label of one kind and list, and the value the range
// check refuses (with its rule and the value as stored) or nothing. The
// boundary rows sit just inside each range.

#include "data/label_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "data/label_body.h"
#include "data/labels_ac.h"
#include "data/labels_electro.h"
#include "data/labels_stress.h"
#include "data/scalar_labels.h"
#include "tests/data/label_test_bytes.h"

namespace {

using LabelTestBytes::Bytes;
using LabelTestBytes::P;
namespace R = LabelRange;

// NaN compares unequal to everything, itself included, so a row that expects it is checked with
// std::isnan instead of EXPECT_EQ.
constexpr float kRangeNaN = std::numeric_limits<float>::quiet_NaN();
// Unlike NaN, infinity equals itself, so rows that expect it go through the ordinary EXPECT_EQ.
constexpr float kRangeInf = std::numeric_limits<float>::infinity();
// The check divides by this constant again: item 130 holding 1.5f * kRangeSigma is refused as an
// emissivity of about 1.5, and one holding kRangeSigma itself passes as 1. Item 131 rows store the
// emissivity undivided, so -0.1f is expected back as it is.
constexpr float kRangeSigma = 5.6703e-8f;  // a plain radiation item stores emissivity x sigma
// The largest float below 0.5 (0.5 - 1e-9 rounds to 0.5 itself as a float).
const float kRangeBelowHalf = std::nextafter(0.5f, 0.0f);

// Reaches the check only for stress blocks, as the flag "is it Plane". The limit on Poisson's
// ratio depends on it: 0.5 is refused for PlaneStrain and accepted for Plane.
enum class RangeLaw { Plane, PlaneStrain };

// An aggregate filled by position. The defaults let an accepted row end at nullptr, but a row that
// needs the last field must write the rule and value before it, which is why some accepted rows
// read "nullptr, 0, 0, RangeLaw::Plane".
struct RangeRow {
    const char* name;
    // Chooses the decoder and the check in RefusalOf: 4 takes the stress bodies, 6 and 8 the
    // harmonic ones, anything else the scalar ones.
    int kind;
    // 0 is a block, 1 an edge; RefusalOf treats any other number as a vertex, and the rows use 2.
    int list;
    Bytes body;
    const char* property;  // nullptr: accepted
    // Not looked at when property is nullptr; the same holds for value.
    unsigned rule = 0;
    // Compared exactly, so a value read from a float must be written with the f suffix: -0.0305f
    // widened to double is not the double -0.0305, and the row would fail without it.
    double value = 0;
    RangeLaw law = RangeLaw::PlaneStrain;
};

// Builds an item around the row's bytes, decodes it with the body type of its kind and list, and
// hands the result to the matching check. An empty optional means the label was accepted. Decoding
// comes first in each branch because the checks take decoded bodies, not bytes.
std::optional<ValueRefusal> RefusalOf(const RangeRow& row) {
    DataEditor::Item label;
    label.list = row.list;
    label.name = "L";
    label.body = row.body.v;
    // Taken after the list, name and body are set, since LabelWhere is given the whole item; the
    // Decode calls below all share the result.
    const std::string where = LabelCodec::LabelWhere(label);
    // Each case returns on every path, so none runs on into the next. A new branch has to keep
    // that up, or a label would be decoded as another kind's body.
    switch (row.kind) {
        case 4:
            if (row.list == 0) {
                StressAreaBody block;
                block.Decode(label.body, where);
                // The law becomes a bool here, so anything other than Plane counts as plane
                // strain, the default of a row.
                return RefuseStressBlock(block, row.law == RangeLaw::Plane);
            }
            if (row.list == 1) {
                SAEdgeBody edge;
                edge.Decode(label.body, where);
                return RefuseStressEdge(edge);
            } else {
                SANodeBody vertex;
                vertex.Decode(label.body, where);
                return RefuseStressVertex(vertex);
            }
        // Kinds 6 and 8 share their edge and vertex bodies and differ only in the block, hence the
        // extra test on the kind for list 0.
        case 6:
        case 8:
            if (row.list == 0 && row.kind == 6) {
                HEAreaBody block;
                block.Decode(label.body, where);
                return RefuseHarmonicBlock(block);
            }
            // Only kind 8 gets here with list 0, as kind 6 has returned above. RefuseHarmonicBlock
            // is called with either block type.
            if (row.list == 0) {
                ECAreaBody block;
                block.Decode(label.body, where);
                return RefuseHarmonicBlock(block);
            }
            if (row.list == 1) {
                HEEdgeBody edge;
                edge.Decode(label.body, where);
                return RefuseHarmonicEdge(edge);
            } else {
                HENodeBody vertex;
                vertex.Decode(label.body, where);
                return RefuseHarmonicVertex(vertex);
            }
        // The scalar kinds, which in the table are 0, 1, 2, 3, 5 and 7. The kind is passed both to
        // decode and to check, because the same item codes mean different quantities: item 0 holds
        // permittivities for kind 0 and reluctivities for kind 1.
        default:
            if (row.list == 0)
                return RefuseScalarBlock(row.kind, DecodeScalarBlock(row.kind, label));
            if (row.list == 1) return RefuseScalarEdge(row.kind, DecodeScalarEdge(row.kind, label));
            // The vertex body decodes without the kind; only the check needs it, to name the
            // quantity. This declaration sits directly in the switch, so a case label added below
            // it may not compile unless the branch gets its own braces.
            NodeBody vertex;
            vertex.Decode(label.body, where);
            return RefuseScalarVertex(row.kind, vertex);
    }
}

// One item holding two floats, X first and then Y, as most block materials are stored. It returns
// the Bytes so that a row can chain further items, such as a source or a conductivity, onto a
// valid material.
Bytes PairItem(int code, float x, float y) { return Bytes().item(code, P().floats({x, y})); }

// Each row expects either no refusal or one exact property, rule and value. Rows that aim at a
// source or a secondary constant carry a valid material first, so that the material itself is not
// what gets refused.
TEST(LabelRanges, EveryFamilyRefusesValuesOutsideTheirRange) {
    // An isotropic material that passes: the shear modulus is E / (2 (1 + nu)) = 2e11 / 2.6 =
    // 7.6923e10. It is const, so rows that add item 60 or 91 start from a copy, Bytes(steel).
    const Bytes steel =
        Bytes().item(50, P().floats({2e11f, 2e11f, 2e11f, 0.3f, 0.3f, 0.3f, 7.6923e10f}));
    // Writes the same E and nu for all three directions, in the stored order of three moduli,
    // three ratios and the shear modulus. A bad value is therefore reported under the first name,
    // "in X" or "nu_xy".
    const auto elastic = [](float e, float nu, float g) {
        return Bytes().item(50, P().floats({e, e, e, nu, nu, nu, g}));
    };
    // Magnetic rows store reluctivity, but refusals speak of permeability: 7.97e11 gives 1 / (mu0
    // * 7.97e11) = 9.985e-7, below 1e-6 and refused, while 7.95e11 gives 1.00097e-6 and passes. A
    // negative one is reported as the absolute 1 / nu, so -1000 shows as -0.001. These expected
    // values are computed in double and must match to the last bit, so keep the order of the
    // operations. A zero X permittivity or Young's modulus means no material, and what follows it
    // is not checked; a zero in Y alone is refused.
    const RangeRow rows[] = {
        // Electrostatics.
        {"permittivity", 0, 0, PairItem(0, 1e-11f, 2e-11f), nullptr},
        {"negative permittivity", 0, 0, PairItem(0, -1e-11f, -1e-11f), "permittivity in X",
         R::kPermittivity, -1e-11f},
        {"permittivity 0 in Y only", 0, 0, PairItem(0, 1e-11f, 0), "permittivity in Y",
         R::kPermittivity, 0},
        {"permittivity not a number", 0, 0, PairItem(1, 1e-11f, kRangeNaN), "permittivity in Y",
         R::kNotFinite, kRangeNaN},
        {"no material: nothing is taken", 0, 0, PairItem(0, 0, -5), nullptr},
        {"charge density infinite", 0, 0, PairItem(0, 1, 1).item(20, P().f32(kRangeInf)),
         "charge density", R::kNotFinite, kRangeInf},
        {"charge density formula: evaluated where it is used", 0, 0,
         PairItem(0, 1, 1).item(21 | LabelTestBytes::kFormula, P().text("-1/0")), nullptr},
        {"potential not a number", 0, 1, Bytes().item(100, P().floats({kRangeNaN, 0, 0})),
         "potential", R::kNotFinite, kRangeNaN},
        {"potential's x coefficient infinite", 0, 1,
         Bytes().item(100, P().floats({1, kRangeInf, 0})), "potential (its x coefficient)",
         R::kNotFinite, kRangeInf},
        {"vertex potential not a number", 0, 2, Bytes().item(200, P().f32(kRangeNaN)), "potential",
         R::kNotFinite, kRangeNaN},
        // Magnetics.
        {"reluctivity", 1, 0, PairItem(0, 795.8f, 795.8f), nullptr},
        {"negative reluctivity is a negative permeability", 1, 0, PairItem(0, -1000, 1000),
         "permeability in X", R::kPermeability, 1.0 / -1000.0},
        {"reluctivity 0 in Y is an infinite permeability", 1, 0, PairItem(0, 1000, 0),
         "permeability in Y", R::kNotFinite, kRangeInf},
        // Relative permeability 1e-6 is reluctivity 1 / (1e-6 mu0) = 7.9577e11 m/H.
        {"relative permeability just above the least", 1, 0, PairItem(0, 7.95e11f, 795.8f),
         nullptr},
        {"relative permeability just below the least", 1, 0, PairItem(0, 795.8f, 7.97e11f),
         "relative permeability in Y", R::kRelativePermeability,
         1.0 / (1.2566370614359173e-6 * 7.97e11f)},
        {"a damaged reluctivity of air (3.3e12 m/H)", 7, 0, PairItem(0, 3.33772e12f, 3.33772e12f),
         "relative permeability in X", R::kRelativePermeability,
         1.0 / (1.2566370614359173e-6 * 3.33772e12f)},
        {"AC reluctivity below the least", 6, 0, PairItem(0, 795.8f, 1e13f),
         "relative permeability in Y", R::kRelativePermeability,
         1.0 / (1.2566370614359173e-6 * 1e13f)},
        {"coercive force not a number", 1, 0,
         PairItem(0, 1, 1).item(40, P().floats({kRangeNaN, 1})), "coercive force in X",
         R::kNotFinite, kRangeNaN},
        {"magnetostatics takes no conductivity", 1, 0, PairItem(0, 1, 1).item(50, P().f32(-5)),
         nullptr},
        {"transient conductivity negative", 7, 0, PairItem(0, 1, 1).item(50, P().f32(-5)),
         "conductivity", R::kConductivity, -5},
        {"transient conductivity 0", 7, 0, PairItem(0, 1, 1).item(50, P().f32(0)), nullptr},
        {"total current infinite", 7, 0, PairItem(0, 1, 1).item(65, P().u16(1).f32(kRangeInf)),
         "total current", R::kNotFinite, kRangeInf},
        // Heat transfer.
        {"negative thermal conductivity", 2, 0, PairItem(0, -50, -50), "thermal conductivity in X",
         R::kThermalConductivity, -50},
        {"specific heat negative", 3, 0,
         PairItem(0, 50, 50).item(31, P().f32(7800)).item(32, P().f32(-1)), "specific heat",
         R::kSpecificHeat, -1},
        {"density negative", 3, 0, PairItem(0, 50, 50).item(31, P().f32(-7800)), "density",
         R::kDensity, -7800},
        {"capacity 0", 3, 0, PairItem(0, 50, 50).item(31, P().f32(0)).item(32, P().f32(0)),
         nullptr},
        {"heat source not a number", 2, 0, PairItem(0, 50, 50).item(20, P().f32(kRangeNaN)),
         "heat source", R::kNotFinite, kRangeNaN},
        {"convection coefficient negative", 2, 1, Bytes().item(121, P().floats({20, -0.0305f})),
         "heat transfer coefficient", R::kConvection, -0.0305f},
        {"convection coefficient 0", 2, 1, Bytes().item(121, P().floats({20, 0})), nullptr},
        {"convection ambient not a number", 3, 1, Bytes().item(121, P().floats({kRangeNaN, 10})),
         "ambient temperature", R::kNotFinite, kRangeNaN},
        {"convection coefficient formula", 2, 1, Bytes().item(122, P().u16(0x8).f32(20).text("-5")),
         nullptr},
        {"emissivity above 1", 2, 1, Bytes().item(130, P().floats({300, 1.5f * kRangeSigma})),
         "emissivity", R::kEmissivity, 1.5f * kRangeSigma / kRangeSigma},
        {"emissivity below 0", 2, 1, Bytes().item(131, P().u16(0).floats({300, -0.1f})),
         "emissivity", R::kEmissivity, -0.1f},
        {"emissivity 1", 2, 1, Bytes().item(130, P().floats({300, kRangeSigma})), nullptr},
        {"emissivity 0", 2, 1, Bytes().item(131, P().u16(0).floats({300, 0})), nullptr},
        {"temperature infinite", 2, 1, Bytes().item(100, P().floats({kRangeInf, 0, 0})),
         "temperature", R::kNotFinite, kRangeInf},
        {"heat flux not a number", 2, 1, Bytes().item(110, P().f32(kRangeNaN)), "heat flux",
         R::kNotFinite, kRangeNaN},
        // Current flow: the conductivities of the stored resistivities.
        {"conductivity along one axis only", 5, 0, PairItem(0, 0.5f, 0), "conductivity in Y",
         R::kFlowConductivity, 0},
        {"resistivities", 5, 0, PairItem(1, 0.5f, 0.25f), nullptr},
        // Stress.
        {"steel", 4, 0, steel, nullptr},
        {"Young's modulus negative", 4, 0, elastic(-2e11f, 0.3f, 7.7e10f), "Young's modulus in X",
         R::kYoungsModulus, -2e11f},
        {"Young's modulus 0: no material", 4, 0, elastic(0, 0.3f, 7.7e10f), nullptr},
        {"Poisson's ratio just below 0.5 (plane strain)", 4, 0,
         elastic(2e11f, kRangeBelowHalf, 7e10f), nullptr},
        {"Poisson's ratio 0.5 (plane strain)", 4, 0, elastic(2e11f, 0.5f, 7e10f),
         "Poisson's ratio nu_xy", R::kPoissonRatio, 0.5f},
        {"Poisson's ratio 0.5 (plane stress)", 4, 0, elastic(2e11f, 0.5f, 7e10f), nullptr, 0, 0,
         RangeLaw::Plane},
        {"Poisson's ratio 0", 4, 0, elastic(2e11f, 0, 1e11f), nullptr},
        {"Poisson's ratio -1", 4, 0, elastic(2e11f, -1, 1e11f), "Poisson's ratio nu_xy",
         R::kPoissonRatio, -1, RangeLaw::Plane},
        {"Poisson's ratio just above -1", 4, 0, elastic(2e11f, -0.999f, 1e11f), nullptr, 0, 0,
         RangeLaw::Plane},
        {"Poisson's ratio 1 leaves no plane stiffness", 4, 0, elastic(2e11f, 1, 1e11f),
         "Poisson's ratio nu_xy", R::kNoStiffness, 1, RangeLaw::Plane},
        {"orthotropic ratios that leave no stiffness", 4, 0,
         Bytes().item(50, P().floats({2e11f, 1e9f, 1e9f, 0.45f, 0.1f, 0.1f, 1e9f})),
         "Poisson's ratio nu_xy", R::kNoStiffness, 0.45f, RangeLaw::Plane},
        {"shear modulus 0", 4, 0, elastic(2e11f, 0.3f, 0), "shear modulus", R::kShearModulus, 0},
        {"expansion not a number", 4, 0,
         Bytes(steel).item(60, P().floats({kRangeNaN, 1e-5f, 1e-5f, 100, 0})),
         "thermal expansion coefficient in X", R::kNotFinite, kRangeNaN},
        {"temperature difference infinite", 4, 0,
         Bytes(steel).item(60, P().floats({1e-5f, 1e-5f, 1e-5f, kRangeInf, 0})),
         "temperature difference", R::kNotFinite, kRangeInf},
        {"allowable stress negative", 4, 0,
         Bytes(steel).item(91, P().floats({100, 100, 0, -80, 80, 0})), "allowable stress",
         R::kAllowableStress, -80},
        {"pressure not a number", 4, 1, Bytes().item(170, P().floats({kRangeNaN, 0, 0})),
         "pressure", R::kNotFinite, kRangeNaN},
        {"fixed displacement infinite", 4, 1, Bytes().item(150, P().floats({kRangeInf, 0, 0})),
         "displacement in X", R::kNotFinite, kRangeInf},
        {"force of a free direction not a number", 4, 1,
         Bytes().item(150, P().floats({0, 0, 0})).item(160, P().floats({1, kRangeNaN})),
         "surface force in Y", R::kNotFinite, kRangeNaN},
        {"force of a fixed direction is not taken", 4, 1,
         Bytes().item(150, P().floats({0, 0, 0})).item(160, P().floats({kRangeNaN, 1})), nullptr},
        {"spring stiffness infinite", 4, 2, Bytes().item(240, P().floats({kRangeInf, 0})),
         "spring stiffness in X", R::kNotFinite, kRangeInf},
        {"vertex displacement not a number", 4, 2, Bytes().item(221, P().f32(kRangeNaN)),
         "displacement in Y", R::kNotFinite, kRangeNaN},
        // AC magnetics and AC conduction.
        {"AC reluctivity", 6, 0, PairItem(0, 795.8f, 795.8f).item(50, P().f32(5.8e7f)), nullptr},
        {"AC reluctivity negative", 6, 0, PairItem(0, -795.8f, 795.8f), "permeability in X",
         R::kPermeability, 1.0 / -795.8f},
        {"AC conductivity negative", 6, 0, PairItem(0, 795.8f, 795.8f).item(50, P().f32(-1)),
         "conductivity", R::kAcConductivity, -1},
        {"AC current density not a number", 6, 0,
         PairItem(0, 795.8f, 795.8f).item(65, P().u16(0).floats({kRangeNaN, 0})), "current density",
         R::kNotFinite, kRangeNaN},
        {"AC conduction permittivity negative", 8, 0, PairItem(0, -1e-11f, 1e-11f),
         "permittivity in X", R::kPermittivity, -1e-11f},
        {"AC conduction along one axis only", 8, 0,
         PairItem(0, 1e-11f, 1e-11f).item(50, P().floats({5, 0})), "conductivity in Y",
         R::kAcConductivity, 0},
        {"AC conduction without conduction", 8, 0,
         PairItem(0, 1e-11f, 1e-11f).item(50, P().floats({0, 0})), nullptr},
        {"AC potential amplitude infinite", 6, 1,
         Bytes().item(100, P().floats({kRangeInf, 0, 0, 0})), "potential amplitude", R::kNotFinite,
         kRangeInf},
        {"AC vertex phase not a number", 8, 2, Bytes().item(200, P().floats({1, kRangeNaN})),
         "phase", R::kNotFinite, kRangeNaN},
        // Magnitudes a float holds but nothing real has, each beside the
        // largest real value of its kind.
        {"charge density -1.7e38 C/m^3", 0, 0,
         PairItem(0, 1e-11f, 1e-11f).item(20, P().f32(-1.7e38f)), "charge density",
         R::kBeyondAnyMaterial, -1.7e38f},
        {"charge density 1e15 C/m^3", 0, 0,
         PairItem(0, 1e-11f, 1e-11f).item(20, P().f32(1e15f)), nullptr},
        {"potential 3e15 V", 0, 1, Bytes().item(100, P().floats({3e15f, 0, 0})), "potential",
         R::kBeyondAnyMaterial, 3e15f},
        {"potential 1e9 V", 0, 1, Bytes().item(100, P().floats({1e9f, 0, 0})), nullptr},
        {"permittivity 1 F/m, a problem in scaled units", 0, 0, PairItem(0, 1, 1), nullptr},
        {"permittivity 1e30 F/m", 0, 0, PairItem(0, 1e30f, 1e-11f), "permittivity in X",
         R::kBeyondAnyMaterial, 1e30f},
        {"relative permeability 1e12", 1, 0, PairItem(0, 7.9577e-7f, 795.8f),
         "relative permeability in X", R::kBeyondAnyMaterial,
         1.0 / (1.2566370614359173e-6 * 7.9577e-7f)},
        {"relative permeability 1e6", 1, 0, PairItem(0, 0.79577f, 795.8f), nullptr},
        {"Young's modulus 9.2e36 Pa", 4, 0, elastic(9.2e36f, 0.3f, 3.5e36f),
         "Young's modulus in X", R::kBeyondAnyMaterial, 9.2e36f},
        {"Young's modulus of diamond", 4, 0, elastic(1.2e12f, 0.2f, 5e11f), nullptr},
        // 2e11 Pa with the top bit of its exponent flipped.
        {"Young's modulus 5.9e-28 Pa", 4, 0, elastic(5.877472e-28f, 0.3f, 2.26e-28f),
         "Young's modulus in X", R::kBeyondAnyMaterial, 5.877472e-28f},
        {"Young's modulus of a gel (1 kPa)", 4, 0, elastic(1e3f, 0.45f, 345), nullptr},
        {"thermal conductivity 1.5e-37 W/(m K)", 2, 0, PairItem(0, 1.469368e-37f, 50),
         "thermal conductivity in X", R::kBeyondAnyMaterial, 1.469368e-37f},
        {"thermal conductivity 1e-3 W/(m K) (an aerogel)", 2, 0, PairItem(0, 1e-3f, 1e-3f),
         nullptr},
    };
    for (const RangeRow& row : rows) {
        // Adds the row's name to any failure in this pass of the loop; without it a failure would
        // point only at the shared lines below.
        SCOPED_TRACE(row.name);
        const std::optional<ValueRefusal> refusal = RefusalOf(row);
        if (row.property == nullptr) {
            // The streamed message is evaluated only when the expectation fails, which is when
            // refusal holds a value, so an accepted row does not dereference an empty optional.
            EXPECT_FALSE(refusal) << refusal->property << " " << refusal->value;
            continue;
        }
        // ASSERT rather than EXPECT, because the lines below dereference the optional. The price
        // is that a missing refusal ends the whole test and the later rows are not run.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->property, row.property);
        // The property alone does not settle the reason: "Young's modulus in X" is refused under
        // kYoungsModulus when negative and under kBeyondAnyMaterial when merely far too large or
        // too small.
        EXPECT_EQ(refusal->rule, row.rule);
        if (std::isnan(row.value))
            EXPECT_TRUE(std::isnan(refusal->value)) << refusal->value;
        else
            EXPECT_EQ(refusal->value, row.value);
    }
}

}  // namespace

namespace {

// The value a refusal shows lies beyond its bound: a relative permeability
// refused below 1e-6 never shows as "1e-06"; one refused for its size shows
// above the bound; values without a bound show as %g does.
TEST(LabelRanges, ARefusedValueShowsBeyondItsBound) {
    // These refusals are built by hand, with no label bytes or range check involved, so only the
    // formatting by ShownRefusedValue is under test.
    struct Row {
        const char* name;
        ValueRefusal refusal;
        const char* shown;
    };
    // With six digits, as %g prints, 9.9999994e-07 would round to "1e-06", the bound itself. Seven
    // digits give "9.999999e-07", which lies below it. 5e-7 is clear of the bound already and
    // stays short.
    const auto below = [](double value) {
        ValueRefusal r{"relative permeability in X", "", value, R::kRelativePermeability};
        r.least = 1e-6;
        return r;
    };
    // The same at an upper bound: 1.0000001e12 needs eight digits, since any fewer would show it
    // as 1e+12, equal to most.
    ValueRefusal large{"temperature", "K", 1.0000001e12, R::kBeyondAnyMaterial};
    large.most = 1e12;
    const Row rows[] = {
        {"just below 1e-6", below(9.99999940e-07), "9.999999e-07"},
        {"far below 1e-6", below(5e-7), "5e-07"},
        {"just above 1e12 K", large, "1.0000001e+12 K"},
        {"no bound", ValueRefusal{"density", "kg/m^3", -7800, R::kDensity}, "-7800 kg/m^3"},
        {"far below the least material constant",
         [] {
             // 5.877472e-28 is far below its bound of 1e-25, so having a bound does not by itself
             // lengthen the text: six digits are enough.
             ValueRefusal r{"Young's modulus in X", "Pa", 5.877472e-28, R::kBeyondAnyMaterial};
             r.least = 1e-25;
             return r;
         }(),
         "5.87747e-28 Pa"},
        {"not a number", ValueRefusal{"potential", "V", kRangeNaN, R::kNotFinite}, "nan V"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ShownRefusedValue(row.refusal), row.shown);
    }
}

// The least relative permeability is compared at the single precision the
// file stores it in: the page's 1e-6 (a float turned into a float
// reluctivity) and the reluctivities a float step or two from it are 1e-6;
// sixteen steps up are below it, and show so.
TEST(LabelRanges, TheLeastRelativePermeabilityIsComparedAsStored) {
    constexpr double kMu0 = 1.2566370614359173e-6;
    // 1e-6f widened to double is not quite 1e-6. The gap is far smaller than a float step of the
    // reluctivity, so after rounding page and exact, both near 7.9577e11, are the same float or
    // neighbours.
    const float page = static_cast<float>(1.0 / (static_cast<double>(1e-6f) * kMu0));
    const float exact = static_cast<float>(1.0 / (1e-6 * kMu0));
    // Moves up by whole float steps; 1e30f only gives nextafter its direction. A step here is
    // 65536, about 8e-8 of the value. Raising the reluctivity lowers the permeability, so steps up
    // lead towards refusal.
    const auto stepsUp = [](float nu, int steps) {
        for (int i = 0; i < steps; ++i) nu = std::nextafter(nu, 1e30f);
        return nu;
    };
    // Puts the reluctivity under test in X of a kind 1 block. The 795.8 in Y is a relative
    // permeability of about 1000, well inside the range, so a refusal can come only from X.
    const auto refusalOf = [](float nu) {
        DataEditor::Item label;
        label.list = 0;
        label.name = "L";
        label.body = PairItem(0, nu, 795.8f).v;
        return RefuseScalarBlock(1, DecodeScalarBlock(1, label));
    };
    for (float nu : {page, exact, stepsUp(page, 1), stepsUp(page, 2)})
        EXPECT_FALSE(refusalOf(nu)) << nu;
    // Starts from the larger of the two, so that the result is at least sixteen steps above both.
    // That lowers the permeability by about 1.3e-6 of itself, to roughly 0.9999987e-6.
    const std::optional<ValueRefusal> refusal = refusalOf(stepsUp(std::max(page, exact), 16));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->rule, R::kRelativePermeability);
    // Parses the text back into a number, since the point is what the reader sees after rounding;
    // strtod stops at the first character that is not part of the number.
    const double shown = std::strtod(ShownRefusedValue(*refusal).c_str(), nullptr);
    EXPECT_LT(shown, 1e-6);
    // The floor shows that the refused value is still within a ten-thousandth of the bound, so the
    // test exercises the close case and not some far smaller permeability.
    EXPECT_GT(shown, 0.9999e-6);
}

}  // namespace
