/*
 * Reads and writes one property of a data label, of the problem or of a circuit device through the
 * main program's object model. CopyProblem has to come first, then Bind, then GetValue or
 * SetValue: Bind finds the owner's object and splits the code into property and component, which
 * the later calls use. For a label, MembersOfProperty maps the property id to a rule and member
 * names, and ReadLabelProperty or WriteLabelProperty carries the rule out on the label's content.
 * Changed parts are put back from the inside outwards, ending with the label. ProblemNominalReader
 * runs the sequence for a single read.
 */
#include "labeltool/engine/label_property_access.h"

#include <string_view>
#include <vector>

#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_ui.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/property_family.h"

namespace {

// Degrees per radian. Reading a direction multiplies by it and writing divides, so 90 degrees is
// stored as about 1.5708.
constexpr double kPropertyDegrees = 57.29577951308232;

// How a property reaches its number in a label's content.
enum class PropertyRule {
    none,        // no label member (problem and circuit properties)
    material,    // ids 1, 4, 20, 46: X and Y, relative or absolute
    scalar,      // one member for every component
    xyPair,      // component 0 or 1 the X member, 2 the Y member
    phasePair,   // component 0 the amplitude, 1 the phase
    linear,      // a linear function c + a x + b y (component 4: a phase)
    coercive,    // a polar point: magnitude and direction in degrees
    spring,      // the X and Y elastic supports of a stress vertex
    vector3,     // component 0 a scalar, 1..3 X, Y, Z of a vector
    shear,       // component 0 the isotropic modulus, else the orthotropic one
    allowable,   // a tensor of allowable stresses
    convection,  // the convection or radiation of a heat edge
};

// One property's members in this program's object model. `first` and
// `second` name the members by the rule: the X and Y members, the
// amplitude and phase, the function and phase, the scalar and vector.
struct PropertyMembers {
    // Stays none for ids without a label member; GetValue and SetValue test this before they fetch
    // the label's content.
    PropertyRule rule = PropertyRule::none;
    const char* first = nullptr;
    const char* second = nullptr;
    // Formula check: a variant member that holds a text for a formula.
    const char* formula = nullptr;
    // Nonlinear check: a Boolean member that is true for a curve.
    const char* nonlinear = nullptr;
    // Writing one component of an isotropic pair writes both.
    bool anisotropyRule = false;
};

// The braces fill PropertyMembers in its order (rule, first, second, formula, nonlinear,
// anisotropyRule), so an unused place in the middle needs a nullptr. The names are string
// literals, and the returned pointers stay valid.
PropertyMembers MembersOfProperty(int id, int problemKind) {
    using R = PropertyRule;
    // Matters for ids 9 and 11 alone: in the other problem kinds their formula member stays null
    // and the number is read without a formula check.
    const bool magneticOrHeat = problemKind == 1 || problemKind == 2 || problemKind == 3;
    switch (id) {
        case 1:
        case 20:
            return {R::material, "PermeabilityX", "PermeabilityY", nullptr, "Nonlinear"};
        case 4:
        case 46:
            return {R::material, "PermittivityX", "PermittivityY", nullptr, "Nonlinear"};
        case 2:
            return {R::scalar, "LoadingValue", nullptr, "Loading"};
        case 3:
            return {R::coercive, "CoerciveForce"};
        case 5:
            return {R::scalar, "LoadingValue"};
        case 6:
            // The final true ties X and Y together: while the content is not anisotropic, writing
            // one of them writes both. Ids 23 and 47 do the same.
            return {R::xyPair, "ConductivityX", "ConductivityY", nullptr, nullptr, true};
        case 7:
            return {R::scalar, "HeatSourceValue", nullptr, nullptr, "HeatSourceNonlinear"};
        case 8:
            return {R::linear, "DirichletFunction"};
        case 9:
            return {R::scalar, "NeumannValue", nullptr, magneticOrHeat ? "Neumann" : nullptr};
        case 10:
            return {R::scalar, "DirichletValue"};
        case 11:
            return {R::scalar, "LoadingValue", nullptr, magneticOrHeat ? "Loading" : nullptr};
        case 12:
            // Under this rule the places hold method names: first is the getter of the numbers,
            // second the setter, and formula a getter whose results can be texts.
            return {R::convection, "GetConvectionValues", "SetConvectionValues", "GetConvection"};
        case 13:
            return {R::convection, "GetRadiationValues", "SetRadiationValues", "GetRadiation"};
        case 14:
            return {R::scalar, "SpecificHeat", nullptr, nullptr, "SpecificHeatNonlinear"};
        case 15:
            return {R::scalar, "VolumeDensity"};
        case 16:
        case 42:
            return {R::phasePair, "DirichletValue", "DirichletPhaseValue"};
        case 17:
        case 43:
            return {R::phasePair, "LoadingValue", "LoadingPhaseValue"};
        case 18:
        case 44:
            // The second name is the phase and is reached as component 4. Linear entries without
            // it, such as id 8, have no component 4.
            return {R::linear, "DirichletFunction", "DirichletPhaseValue"};
        case 19:
        case 45:
            return {R::phasePair, "NeumannValue", "NeumannPhaseValue"};
        case 21:
        case 41:
            return {R::scalar, "Conductivity"};
        case 22:
            return {R::phasePair, "LoadingValue", "PhaseValue"};
        case 23:
            return {R::xyPair, "ResistivityX", "ResistivityY", nullptr, nullptr, true};
        case 24:
            return {R::xyPair, "DisplacementX", "DisplacementY"};
        case 25:
        case 31:
            return {R::xyPair, "ForceXValue", "ForceYValue"};
        case 26:
            return {R::spring, "Displacement"};
        case 27:
            return {R::spring, "Stiffness"};
        case 28:
            return {R::linear, "DisplacementXFunction"};
        case 29:
            return {R::linear, "DisplacementYFunction"};
        case 30:
            return {R::linear, "PressureFunction"};
        case 32:
            return {R::vector3, "YoungModulus", "Young"};
        case 33:
            return {R::vector3, "PoissonRatio", "Poisson"};
        case 34:
            return {R::shear, "ShearModulus", "Shear"};
        case 35:
            return {R::vector3, "ThermalExpansion", "ThermalExpansion3D"};
        case 36:
            return {R::scalar, "TemperatureDifference"};
        case 37:
            return {R::linear, "BodyForceXFunction"};
        case 38:
            return {R::linear, "BodyForceYFunction"};
        case 39:
            return {R::allowable, "AllowableStress", nullptr};
        case 40:
            // Ids 39 and 40 read the same member. The rule looks only at whether second is null,
            // which gives index 0 for id 39 and 1 for id 40; the text itself is not used as a
            // member name.
            return {R::allowable, "AllowableStress", "compression"};
        case 47:
            return {R::xyPair, "ConductivityX", "ConductivityY", nullptr, nullptr, true};
        // Problem ids 48 and 49 and circuit ids 50..55 end here as well; GetValue and SetValue
        // handle those by owner.
        default:
            return {};
    }
}

// The member of a linear function for a component: 0 and 1 the constant
// term, 2 the x coefficient, 3 the y coefficient; null for the others.
const char* LinearMember(int component) {
    // For the function 5 + 2 x - 3 y, components 0 and 1 select the 5, component 2 the 2 and
    // component 3 the -3. Component 4 gives null, so callers have to treat the phase themselves.
    switch (component) {
        case 0:
        case 1:
            return "Constant";
        case 2:
            return "SlopeX";
        case 3:
            return "SlopeY";
        default:
            return nullptr;
    }
}

// Young's moduli and Poisson ratios live in the content's Elast object,
// the thermal expansion vector in the content itself.
bool PropertyVectorInElasticity(const PropertyMembers& m) {
    // The comparison is by text, not by address. It needs a second name that is not null, which
    // holds for the three vector3 entries (ids 32, 33 and 35).
    return std::string_view(m.second) != "ThermalExpansion3D";
}

// Without a member name there is nothing to check, and the result is false before a call is made.
bool PropertyHoldsFormula(const CvObject& content, const char* variantMember) {
    return variantMember != nullptr && content.Call(variantMember).vt == VT_BSTR;
}

// The main program's reading of a circuit device's value text: a number,
// 0 for an empty text, a formula for anything else.
double CircuitValueOf(const Variant& value, bool& isNumber) {
    // Set in advance, so that the exits for a number and an empty text can return directly; the
    // two formula exits clear it.
    isNumber = true;
    Variant text;
    if (FAILED(text.ChangeType(VT_BSTR, &value))) {
        isNumber = false;
        return kFormulaValue;
    }
    double number = 0;
    // The result has three meanings: 0 is an empty text, a negative one a text that is no number,
    // and a positive one a number in the second argument.
    const int parsed = ParseDouble(Utf8FromBstr(text.bstrVal), number);
    if (parsed == 0) return 0;
    if (parsed < 0) {
        isNumber = false;
        return kFormulaValue;
    }
    return number;
}

// Reads component k of a label property from the label's content. False
// when the component selects no member (the value is then untouched).
bool ReadLabelProperty(const PropertyMembers& m, const CvObject& content, int k, double& value) {
    using R = PropertyRule;
    // This comes before the rules because a curve has no single number to give: whichever
    // component is asked, the result is kNonlinearValue. It counts as a successful read, so
    // callers tell it by the value.
    if (m.nonlinear != nullptr && content.Bool(m.nonlinear)) {
        value = kNonlinearValue;
        return true;
    }
    switch (m.rule) {
        case R::material:
            if (k < 0 || k > 4) return false;
            // Components 1 and 2 are X and Y with the index false (relative), 3 and 4 the same
            // pair with true (absolute). Component 0 reads like component 1.
            value = content.Double(k == 2 || k == 4 ? m.second : m.first, {Variant(k >= 3)});
            return true;
        case R::scalar:
            // The formula is looked for first, because the number member that follows has no way
            // to report one through a double.
            if (PropertyHoldsFormula(content, m.formula)) {
                value = kFormulaValue;
                return true;
            }
            value = content.Double(m.first);
            return true;
        case R::xyPair:
            if (k < 0 || k > 2) return false;
            value = content.Double(k == 2 ? m.second : m.first);
            return true;
        case R::phasePair:
            if (k < 0 || k > 1) return false;
            value = content.Double(k == 1 ? m.second : m.first);
            return true;
        case R::linear:
            // The phase lies beside the function in the content and not inside it, so it is
            // handled before LinearMember, which has no name for component 4.
            if (k == 4 && m.second != nullptr) {
                value = content.Double(m.second);
                return true;
            }
            if (LinearMember(k) == nullptr) return false;
            value = content.Object(m.first).Double(LinearMember(k));
            return true;
        case R::coercive: {
            if (k < 0 || k > 2) return false;
            const CvObject force = content.Object(m.first);
            // Components 0 and 1 both give the magnitude; component 2 gives the direction,
            // converted from radians.
            value = k == 2 ? force.Double("Angle") * kPropertyDegrees : force.Double("R");
            return true;
        }
        case R::spring:
            if (k < 0 || k > 2) return false;
            // Here the axis picks the object and the member name is the same in both: component 2
            // of id 27 reads Stiffness of SpringY.
            value = content.Object(k == 2 ? "SpringY" : "SpringX").Double(m.first);
            return true;
        case R::vector3: {
            if (k == 0) {
                value = content.Double(m.first);
                return true;
            }
            if (k < 1 || k > 3) return false;
            const char* axis = k == 1 ? "X" : k == 2 ? "Y" : "Z";
            // Ids 32 and 33 go one level deeper than id 35, through the Elasticity object.
            const CvObject vector = PropertyVectorInElasticity(m) ? content.Object("Elasticity").Object(m.second)
                                                     : content.Object(m.second);
            value = vector.Double(axis);
            return true;
        }
        case R::shear:
            // There is a single orthotropic modulus, so components other than 0 lead to the same
            // member.
            value = k == 0 ? content.Double(m.first) : content.Object("Elasticity").Double(m.second);
            return true;
        case R::allowable: {
            // The index chooses between the two allowable matrices, 0 for id 39 and 1 for id 40.
            // Within a matrix, components other than 2 and 3 read XX.
            const CvObject matrix = content.Object(
                m.first, {Variant(std::int32_t{m.second != nullptr ? 1 : 0})});
            value = matrix.Double(k == 2 ? "YY" : k == 3 ? "XY" : "XX");
            return true;
        }
        case R::convection: {
            if (k < 0 || k > 2) return false;
            // The three results are the coefficient, the temperature and a switch that is nonzero
            // when the condition is on.
            const std::vector<Variant> values = content.CallWithOuts(m.first, {}, 3);
            const bool on = CvObject::ToDouble(values[2]) != 0;
            // The second getter is asked only for a condition that is on. A text in the slot of
            // the requested component is reported as kFormulaValue; otherwise the number fetched
            // above is used.
            if (on) {
                const std::vector<Variant> held = content.CallWithOuts(m.formula, {}, 3);
                if (held[k == 2 ? 1 : 0].vt == VT_BSTR) {
                    value = kFormulaValue;
                    return true;
                }
            }
            value = CvObject::ToDouble(values[k == 2 ? 1 : 0]);
            return true;
        }
        case R::none:
            return false;
    }
    return false;
}

// Writes component k of a label property into the content; the caller
// puts the content back into the label.
void WriteLabelProperty(const PropertyMembers& m, const CvObject& content, int k, double value) {
    using R = PropertyRule;
    const Variant number(value);
    switch (m.rule) {
        case R::material: {
            // With an isotropic material both axes have to stay equal, so writing Y alone
            // (component 2 or 4) also sets X. With an anisotropic one the components 1..4 write a
            // single axis, and component 0 writes both as relative values.
            const bool anisotropic = content.Bool("Anisotropic");
            auto put = [&](const char* member, bool absolute) {
                content.PutIndexed(member, {Variant(absolute)}, number);
            };
            if (anisotropic) {
                if (k == 0) {
                    put(m.first, false);
                    put(m.second, false);
                } else if (k >= 1 && k <= 4) {
                    put(k == 2 || k == 4 ? m.second : m.first, k >= 3);
                }
            } else if (k >= 0 && k <= 4) {
                // The component still decides between relative and absolute: 0..2 write the pair
                // with false, 3 and 4 with true.
                put(m.first, k >= 3);
                put(m.second, k >= 3);
            }
            return;
        }
        case R::scalar:
            content.Put(m.first, number);
            return;
        case R::xyPair: {
            // Component 0 writes both members in each xyPair property. Anisotropic is asked only
            // where anisotropyRule is set, so ids 24, 25 and 31 do not need that member in their
            // content.
            const bool both = k == 0 || (m.anisotropyRule && !content.Bool("Anisotropic"));
            if (both && k >= 0 && k <= 2) {
                content.Put(m.first, number);
                content.Put(m.second, number);
            } else if (k == 1 || k == 2) {
                content.Put(k == 2 ? m.second : m.first, number);
            }
            return;
        }
        case R::phasePair:
            if (k == 0 || k == 1) content.Put(k == 1 ? m.second : m.first, number);
            return;
        case R::linear: {
            // For component 4 this is the whole change; the function fetched next is put back with
            // the values it had.
            if (k == 4 && m.second != nullptr) content.Put(m.second, number);
            const CvObject function = content.Object(m.first);
            if (LinearMember(k) != nullptr) function.Put(LinearMember(k), number);
            // The function was changed in an object of its own, and this Put hands it back to the
            // content.
            content.Put(m.first, Variant(function.Get()));
            return;
        }
        case R::coercive: {
            const CvObject force = content.Object(m.first);
            if (k == 0 || k == 1) force.Put("R", number);
            // The inverse of the reading: the caller passes degrees and the member takes radians.
            if (k == 2) force.Put("Angle", Variant(value / kPropertyDegrees));
            content.Put(m.first, Variant(force.Get()));
            return;
        }
        case R::spring: {
            const CvObject springX = content.Object("SpringX");
            const CvObject springY = content.Object("SpringY");
            if (k == 0 || k == 1) springX.Put(m.first, number);
            if (k == 2) springY.Put(m.first, number);
            // Both springs are put back although one of them was changed; the other returns with
            // its old values.
            content.Put("SpringX", Variant(springX.Get()));
            content.Put("SpringY", Variant(springY.Get()));
            return;
        }
        case R::vector3: {
            if (k == 0) {
                content.Put(m.first, number);
                return;
            }
            if (k < 1 || k > 3) return;
            const char* axis = k == 1 ? "X" : k == 2 ? "Y" : "Z";
            if (PropertyVectorInElasticity(m)) {
                const CvObject elast = content.Object("Elasticity");
                const CvObject vector = elast.Object(m.second);
                vector.Put(axis, number);
                // The order is from the inside outwards: the vector goes into Elasticity first and
                // Elasticity then into the content. Put the other way round, the content would
                // receive Elasticity before the new vector is in it.
                elast.Put(m.second, Variant(vector.Get()));
                content.Put("Elasticity", Variant(elast.Get()));
            } else {
                const CvObject vector = content.Object(m.second);
                vector.Put(axis, number);
                content.Put(m.second, Variant(vector.Get()));
            }
            return;
        }
        case R::shear:
            if (k == 0) {
                content.Put(m.first, number);
            } else {
                const CvObject elast = content.Object("Elasticity");
                elast.Put(m.second, number);
                content.Put("Elasticity", Variant(elast.Get()));
            }
            return;
        case R::allowable: {
            // The same index has to be used for fetching and for putting back, otherwise the
            // change to one matrix would land in the other.
            const Variant kind(std::int32_t{m.second != nullptr ? 1 : 0});
            const CvObject matrix = content.Object(m.first, {kind});
            matrix.Put(k == 2 ? "YY" : k == 3 ? "XY" : "XX", number);
            content.PutIndexed(m.first, {kind}, Variant(matrix.Get()));
            return;
        }
        case R::convection: {
            // The setter takes coefficient and temperature together, so both are read first and
            // one is replaced. With 10 and 300 stored, writing 20 to component 1 sends 20 and 300.
            std::vector<Variant> values = content.CallWithOuts(m.first, {}, 3);
            double coefficient = CvObject::ToDouble(values[0]);
            double temperature = CvObject::ToDouble(values[1]);
            if (k == 0 || k == 1) coefficient = value;
            if (k == 2) temperature = value;
            content.Call(m.second, {Variant(true), Variant(coefficient), Variant(temperature)});
            return;
        }
        case R::none:
            return;
    }
}

}  // namespace

// Despite the name this keeps the address and no copy, so the problem has to outlive this object.
void LabelPropertyAccess::CopyProblem(CLProblem& problem) { m_problem = &problem; }

// On false the object must not be used for reading or writing: m_owner is already set by then,
// while m_code, m_component and m_property may still be those of an earlier call. Owners other
// than a label or a circuit element need no object of their own and go straight to the property.
bool LabelPropertyAccess::Bind(const CLLabel& label, int code) {
    m_owner = label.m_nOwner;
    const CvObject& problem = m_problem->m_pProblem;
    if (m_owner == kOwnerDataLabel) {
        CvObject data;
        // A ComError is swallowed here on purpose of the test that follows: a failed call and an
        // empty result both leave data empty and lead to the same message.
        try {
            data = problem.Object("DataDoc");
        } catch (const ComError&) {
        }
        if (!data) {
            MessageBoxFormat(145);
            return false;
        }
        try {
            // The label is looked up by kind first and by name within that kind.
            m_label = data.Object("Labels", {Variant(std::int32_t(label.m_nKind))})
                          .Object("Item", {Variant(label.m_strName)});
        } catch (const ComError&) {
        }
        if (!m_label) {
            MessageBoxFormat(146, label.m_strName.c_str());
            return false;
        }
    } else if (m_owner == kOwnerCircuitElement) {
        // Devices are reached from version 5.4 on. GetValue and SetValue repeat the test before
        // they touch m_device.
        if (!CvVersionAtLeast(5, 4)) {
            MessageBoxFormat(150, "5.4");
            return false;
        }
        CvObject circuit;
        try {
            // The circuit is loaded before it is asked for; a failure of either call leaves
            // circuit empty.
            problem.Call("LoadCircuit");
            circuit = problem.Object("Circuit");
        } catch (const ComError&) {
        }
        if (!circuit) {
            MessageBoxFormat(810);
            return false;
        }
        const std::string own = m_problem->GetCircuitPath();
        // In a step other than 0, a circuit that the problem references under another path is
        // saved under the problem's own circuit path before its devices are fetched. These calls
        // stand outside the try blocks, so a ComError from them passes to the caller.
        if (m_problem->m_nStep != 0 &&
            !SameCvPath(problem.Text("ReferencedFile", {Variant(std::int32_t{3})}), own)) {
            SaveCvCircuitAs(problem, circuit, own);
        }
        CvObject devices;
        try {
            devices = circuit.Object("Devices");
        } catch (const ComError&) {
        }
        if (!devices) {
            MessageBoxFormat(810);
            return false;
        }
        try {
            m_device = devices.Object("Item", {Variant(label.m_strName)});
        } catch (const ComError&) {
        }
        if (!m_device) {
            MessageBoxFormat(811, label.m_strName.c_str());
            return false;
        }
    }
    m_code = code;
    m_component = ComponentOfCode(code);
    // A code whose id has no property gives null, which ends the binding with a message; GetValue
    // and SetValue use m_property without testing it.
    m_property = CreateProperty(PropertyIdOfCode(code));
    if (m_property == nullptr) {
        MessageBoxFormat(147, code);
        return false;
    }
    return true;
}

// The ok pointer may be null. When nothing could be read, the result is kCannotCalculate and ok is
// false; kNonlinearValue and kFormulaValue come back with ok true.
double LabelPropertyAccess::GetValue(bool* ok) {
    if (ok != nullptr) *ok = true;
    const int id = m_property->GetId();
    const int k = m_component;
    double value = kCannotCalculate;
    bool written = false;
    if (m_owner == kOwnerDataLabel) {
        // The problem kind comes from a global and not from the bound problem, so the two have to
        // agree for ids 9 and 11 to get the right formula check.
        const PropertyMembers members = MembersOfProperty(id, g_nProblemType);
        if (members.rule != PropertyRule::none) {
            written = ReadLabelProperty(members, m_label.Object("Content"), k, value);
        }
    } else if (m_owner == kOwnerProblem && id == 48) {
        value = m_problem->m_pProblem.Double("Frequency");
        written = true;
    } else if (m_owner == kOwnerProblem && id == 49) {
        // A main program without Z-length works with a depth of 100.
        value = CvVersionAtLeast(5, 4) ? m_problem->m_pProblem.Double("Depth") : 100.0;
        written = true;
    } else if (m_owner == kOwnerCircuitElement && id >= 50 && id <= 55) {
        if (!CvVersionAtLeast(5, 4)) {
            if (ok != nullptr) *ok = false;
            return kCannotCalculate;
        }
        if (id == 55) {
            // The second value is converted directly, while the first goes through CircuitValueOf,
            // where an empty text counts as 0 and a formula is recognised.
            value = CvObject::ToDouble(m_device.Call("SecondValue"));
        } else {
            bool isNumber = true;
            value = CircuitValueOf(m_device.Call("Value"), isNumber);
        }
        written = true;
    } else {
        // A property of another owner than the one bound (a label property
        // asked of the problem, say): nothing to read.
        if (ok != nullptr) *ok = false;
        return kCannotCalculate;
    }
    // Reached with nothing written when a label property has no rule or the component selects no
    // member; value then still holds kCannotCalculate.
    if (!written && ok != nullptr) *ok = false;
    return value;
}

// Needs a successful Bind. False means that the property does not belong to the bound owner or
// that the version has no device access; a ComError from a refused value is not caught here.
bool LabelPropertyAccess::SetValue(double value) {
    const int id = m_property->GetId();
    const int k = m_component;
    if (m_owner == kOwnerDataLabel) {
        const PropertyMembers members = MembersOfProperty(id, g_nProblemType);
        // A problem or circuit property bound to a label: nothing to write.
        if (members.rule == PropertyRule::none) return false;
        // The content is a copy: the label changes when it is put back, and
        // a refused value leaves the label as it was.
        const CvObject content = m_label.Object("Content");
        WriteLabelProperty(members, content, k, value);
        // The last step of the chain, after the rule has put the inner objects back into the
        // content. If the rule throws, this line is not reached.
        m_label.Put("Content", Variant(content.Get()));
        return true;
    }
    if (m_owner == kOwnerProblem && id == 48) {
        m_problem->m_pProblem.Put("Frequency", Variant(value));
        return true;
    }
    if (m_owner == kOwnerProblem && id == 49) {
        // Before version 5.4 nothing is stored and the result is still true; GetValue keeps
        // reporting the fixed depth of 100 there.
        if (CvVersionAtLeast(5, 4)) m_problem->m_pProblem.Put("Depth", Variant(value));
        return true;
    }
    if (m_owner == kOwnerCircuitElement && id >= 50 && id <= 55) {
        if (!CvVersionAtLeast(5, 4)) return false;
        // The value goes in as a number, in place of the text that Value may have held.
        m_device.Put(id == 55 ? "SecondValue" : "Value", Variant(value));
        return true;
    }
    return false;
}

// Works on a temporary access object, so nothing stays bound afterwards. If Bind fails, value is
// untouched; if the read fails, value becomes kCannotCalculate and the result is false.
bool ProblemNominalReader::ReadNominal(const CLLabel& label, int propertyCode, double& value) {
    LabelPropertyAccess access;
    access.CopyProblem(m_problem);
    if (!access.Bind(label, propertyCode)) return false;
    bool ok = true;
    value = access.GetValue(&ok);
    return ok;
}
