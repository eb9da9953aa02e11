// The providers of stress analysis. A block carries the elastic constants
// of an orthotropic material (an Elast of Young's moduli and Poisson's
// ratios as Vector3Ds and a shear modulus), thermal expansion, a
// temperature difference, body forces (numbers or formulas) and allowable
// stresses (HMatrix sets for tension and compression). An edge may be
// fixed in x and y with a linear displacement function each and carries a
// pressure and a force; a vertex may be fixed with a plain displacement and
// carries a force and a spring in each direction.
//
// Every value object a content hands out is a copy: it is changed and put
// back through the member it came from, innermost first.

#include <cmath>

#include "converter/automation_link.h"
#include "converter/label_providers.h"
#include "converter/value_checks.h"

namespace Morphadex {

namespace {

// Message numbers handed to the checks when a value of a block or a condition is refused.
constexpr int kSaMsgYoungNegative = 1135;
constexpr int kSaMsgYoungZero = 1136;
constexpr int kSaMsgPoisson = 1137;
constexpr int kSaMsgShear = 1138;
constexpr int kSaMsgIsotropicShear = 1139;
constexpr int kSaMsgCompression = 1140;
constexpr int kSaMsgTension = 1141;
constexpr int kSaMsgAllowableShear = 1142;
constexpr int kSaMsgEdgeCondition = 1143;
constexpr int kSaMsgVertexCondition = 1144;
// The numbers from here on go to WriteValueTrapped instead, with the loads that are passed on as
// they stand rather than as checked numbers.
constexpr int kSaMsgBodyForceX = 1187;
constexpr int kSaMsgBodyForceY = 1188;
constexpr int kSaMsgEdgePressure = 1189;
constexpr int kSaMsgEdgeForceX = 1190;
constexpr int kSaMsgEdgeForceY = 1191;
constexpr int kSaMsgVertexForceX = 1192;
constexpr int kSaMsgVertexForceY = 1193;

// The block keeps its constants in single precision, so a shear modulus
// read back from a block differs from (E/2)/(1+nu) of the read-back E and
// nu in the last places; the isotropic test allows for that.
constexpr long double kSaShearTolerance = 1e-6L;

// For members that are plain numbers. Body forces, pressures and forces are read with ToPropValue
// instead, since they need not be numbers.
PropValue SaNumber(IDispatch* object, const char* member) {
    return PropValue::Number(Automation::SingleNumber(Automation::Get(object, member)));
}

// Sets the three components of a vector member of `owner` from three slots.
void SaPutVector(IDispatch* owner, const char* member, const double values[3]) {
    const ComPtr<IDispatch> vector = Automation::GetObject(owner, member);
    const char* const names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) Automation::Put(vector.Get(), names[i], Variant(values[i]));
    // The changes above were made to a copy; without this Put the owner would keep its old vector.
    Automation::Put(owner, member, Variant(vector.Get()));
}

// Carries a block's constants between slots, found by their string ids, and the content object.
// Slots, ReadContent and WriteContent use the same set of ids, so a property added to one has to
// be added to the other two.
class ProvSABlock : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    std::vector<Slot> Slots() const override {
        std::vector<Slot> slots;
        // The three Young's moduli are the only slots of a block that carry true here.
        for (const int id : {5021, 5031, 5041}) slots.push_back({id, true, PropValue::Number(0)});
        for (const int id : {5061, 5071, 5081, 5091})
            slots.push_back({id, false, PropValue::Number(0)});
        // The one text slot of a block; it starts as the text for coordinates that are not polar.
        slots.push_back({5101, false, PropValue::Text(ValueChecks::CoordText(false))});
        for (const int id :
             {5201, 5211, 5221, 5231, 5241, 5271, 5121, 5131, 5151, 5161, 5171, 5181})
            slots.push_back({id, false, PropValue::Number(0)});
        return slots;
    }

    void ReadContent(IDispatch* content) override {
        using namespace Automation;
        // An empty content is not read, and the slots stay as they are.
        if (Boolean(Get(content, "Empty"))) return;
        const ComPtr<IDispatch> elast = GetObject(content, "Elasticity");
        const ComPtr<IDispatch> young = GetObject(elast.Get(), "Young");
        const ComPtr<IDispatch> poisson = GetObject(elast.Get(), "Poisson");
        SlotOf(5021).SetValue(SaNumber(young.Get(), "X"));
        SlotOf(5031).SetValue(SaNumber(young.Get(), "Y"));
        SlotOf(5041).SetValue(SaNumber(young.Get(), "Z"));
        SlotOf(5061).SetValue(SaNumber(poisson.Get(), "X"));
        SlotOf(5071).SetValue(SaNumber(poisson.Get(), "Y"));
        SlotOf(5081).SetValue(SaNumber(poisson.Get(), "Z"));
        SlotOf(5091).SetValue(SaNumber(elast.Get(), "Shear"));
        SlotOf(5101).SetValue(
            PropValue::Text(ValueChecks::CoordText(Boolean(Get(content, "Polar")))));
        const ComPtr<IDispatch> expansion = GetObject(content, "ThermalExpansion3D");
        SlotOf(5201).SetValue(SaNumber(expansion.Get(), "X"));
        SlotOf(5211).SetValue(SaNumber(expansion.Get(), "Y"));
        SlotOf(5221).SetValue(SaNumber(expansion.Get(), "Z"));
        SlotOf(5231).SetValue(SaNumber(content, "TemperatureDifference"));
        // Body forces may be formulas, so they are not forced into a number on the way in.
        SlotOf(5241).SetValue(ToPropValue(Get(content, "BodyForceX")));
        SlotOf(5271).SetValue(ToPropValue(Get(content, "BodyForceY")));
        // Index 0 is the set for tension and index 1 the set for compression; WriteContent uses
        // the same two.
        const ComPtr<IDispatch> tension =
            GetObject(content, "AllowableStress", {Variant(std::int32_t{0})});
        const ComPtr<IDispatch> compression =
            GetObject(content, "AllowableStress", {Variant(std::int32_t{1})});
        SlotOf(5121).SetValue(SaNumber(tension.Get(), "XX"));
        SlotOf(5131).SetValue(SaNumber(tension.Get(), "YY"));
        SlotOf(5151).SetValue(SaNumber(compression.Get(), "XX"));
        SlotOf(5161).SetValue(SaNumber(compression.Get(), "YY"));
        // The shear limits are the XY members of the two sets: 5171 belongs to tension, 5181 to
        // compression.
        SlotOf(5171).SetValue(SaNumber(tension.Get(), "XY"));
        SlotOf(5181).SetValue(SaNumber(compression.Get(), "XY"));
    }

    // Works group by group: check the slots, read their values, put them into the content. The
    // elastic constants are gathered in a copy first, so a refusal among them leaves the content
    // untouched; a refusal further down leaves the groups before it already written.
    bool WriteContent(IDispatch* content, const std::string& label) override {
        using namespace Automation;
        if (!Checks().CheckTripleValues(SlotOf(5021), SlotOf(5031), SlotOf(5041),
                                        kSaMsgYoungNegative, kSaMsgYoungZero, label))
            return false;
        const ComPtr<IDispatch> elast = GetObject(content, "Elasticity");
        // Read only after the check has passed, since the check is given the slots themselves.
        const double young[3] = {Value(5021), Value(5031), Value(5041)};
        SaPutVector(elast.Get(), "Young", young);

        const int poissonIds[3] = {5061, 5071, 5081};
        // All three ratios must be numeric before their range is judged, because the range test
        // works on the converted number.
        for (const int id : poissonIds)
            if (!Checks().CheckNumeric(SlotOf(id), label, 0)) return false;
        bool outOfRange = false;
        // The three results are joined so that the user is asked once, with all three ratios in
        // the message, however many are out of range.
        for (const int id : poissonIds) outOfRange |= ValueChecks::PoissonOutOfRange(Value(id));
        if (outOfRange) {
            if (Checks().ReportValueError(kSaMsgPoisson, label, Text(5061), Text(5071),
                                          Text(5081)) == kAnswerSkip)
                return false;
            // The replacement is the first ratio that is in range, or 0 when none is. If 5061 and
            // 5081 are out of range and 5071 holds 0.3, all three end as 0.3.
            PropValue fill = PropValue::Number(0);
            for (const int id : poissonIds) {
                if (!ValueChecks::PoissonOutOfRange(Value(id))) {
                    fill = SlotOf(id).Value();
                    break;
                }
            }
            // Only the ratios out of range are replaced; the others keep what the user gave.
            for (const int id : poissonIds)
                if (ValueChecks::PoissonOutOfRange(Value(id))) SlotOf(id).SetValue(fill);
        }
        const double poisson[3] = {Value(5061), Value(5071), Value(5081)};
        SaPutVector(elast.Get(), "Poisson", poisson);

        if (!Checks().CheckPositive(SlotOf(5091), kSaMsgShear, label, 0)) return false;
        // The modulus must be in the copy before the isotropic test, which reads it from there and
        // not from the slot.
        Put(elast.Get(), "Shear", Variant(Value(5091)));
        if (!CheckIsotropicShear(elast.Get(), label)) return false;
        // Up to here only the copy has changed; this hands moduli, ratios and shear modulus to the
        // content in one step, after the isotropic test may have corrected the last.
        Put(content, "Elasticity", Variant(elast.Get()));

        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(5101), label)) return false;
        Put(content, "Polar", Variant(polar));

        for (const int id : {5201, 5211, 5221})
            if (!Checks().CheckNumeric(SlotOf(id), label, 0)) return false;
        const double expansion[3] = {Value(5201), Value(5211), Value(5221)};
        // This vector belongs to the content itself, so one Put back is enough, where Young and
        // Poisson need a second one through the elasticity object.
        SaPutVector(content, "ThermalExpansion3D", expansion);
        if (!Checks().CheckNumeric(SlotOf(5231), label, 0)) return false;
        Put(content, "TemperatureDifference", Variant(Value(5231)));

        // The slot goes over whole, without a numeric check before it, because a body force may be
        // a formula; each direction has its own message.
        if (!WriteValueTrapped(content, "BodyForceX", SlotOf(5241), kSaMsgBodyForceX, label))
            return false;
        if (!WriteValueTrapped(content, "BodyForceY", SlotOf(5271), kSaMsgBodyForceY, label))
            return false;

        // Both sets are fetched once and filled by the loop below. They are copies, so a refused
        // pair leaves the allowable stresses of the content as they were.
        const ComPtr<IDispatch> tension =
            GetObject(content, "AllowableStress", {Variant(std::int32_t{0})});
        const ComPtr<IDispatch> compression =
            GetObject(content, "AllowableStress", {Variant(std::int32_t{1})});
        // Each pair is checked together and names its own matrices, because the shear pair takes
        // one value from each set while the other two pairs stay within one.
        const struct {
            int first, second, message;
            IDispatch* firstMatrix;
            const char* firstMember;
            IDispatch* secondMatrix;
            const char* secondMember;
        } pairs[] = {
            {5121, 5131, kSaMsgTension, tension.Get(), "XX", tension.Get(), "YY"},
            {5151, 5161, kSaMsgCompression, compression.Get(), "XX", compression.Get(), "YY"},
            {5171, 5181, kSaMsgAllowableShear, tension.Get(), "XY", compression.Get(), "XY"}};
        for (const auto& pair : pairs) {
            if (!Checks().CheckNonNegativePair(SlotOf(pair.first), SlotOf(pair.second),
                                               pair.message, label, 0))
                return false;
            Put(pair.firstMatrix, pair.firstMember, Variant(Value(pair.first)));
            Put(pair.secondMatrix, pair.secondMember, Variant(Value(pair.second)));
        }
        // The index goes first and the new set last. Both sets are put back only after the three
        // pairs have passed.
        PutIndexed(content, "AllowableStress", {Variant(std::int32_t{0}), Variant(tension.Get())});
        PutIndexed(content, "AllowableStress",
                   {Variant(std::int32_t{1}), Variant(compression.Get())});
        return true;
    }

  private:
    // Converts without any check, so WriteContent calls it for a slot only after that slot's check
    // has passed.
    double Value(int id) const { return SlotOf(id).Value().ToNumber(); }
    std::string Text(int id) const { return SlotOf(id).Value().ToText(); }

    // An isotropic material's shear modulus is E / (2 (1 + nu)); a value
    // off by more than the block's single precision can explain asks 1139,
    // and correct stores the computed one.
    bool CheckIsotropicShear(IDispatch* elast, const std::string& label) {
        using namespace Automation;
        // The constants are read back from the object and not from the slots, so that both sides
        // of the comparison have the precision the block keeps.
        const ComPtr<IDispatch> young = GetObject(elast, "Young");
        const ComPtr<IDispatch> poisson = GetObject(elast, "Poisson");
        const double ex = Number(Get(young.Get(), "X"));
        const double nx = Number(Get(poisson.Get(), "X"));
        // One differing modulus or ratio makes the material orthotropic, and its shear modulus is
        // then free. Exact comparison will do, since equal inputs are stored alike.
        if (ex != Number(Get(young.Get(), "Y")) || ex != Number(Get(young.Get(), "Z")) ||
            nx != Number(Get(poisson.Get(), "Y")) || nx != Number(Get(poisson.Get(), "Z")))
            return true;
        const double g = Number(Get(elast, "Shear"));
        const double q = static_cast<double>((0.5L * ex) / (1.0L + nx));
        // The tolerance is relative to the computed modulus. With E = 200 and nu = 0.25 that
        // modulus is 100 / 1.25 = 80 and the allowance 0.00008, so 80.00005 passes and 80.001 is
        // asked about.
        if (std::fabs(static_cast<long double>(q) - g) <=
            kSaShearTolerance * std::fabs(static_cast<long double>(q)))
            return true;
        if (Checks().ReportValueError(kSaMsgIsotropicShear, label, PropValue::Number(ex).ToText(),
                                      PropValue::Number(nx).ToText(),
                                      PropValue::Number(g).ToText()) == kAnswerSkip)
            return false;
        // Corrects the caller's copy; it reaches the content when the caller puts the elasticity
        // back.
        Put(elast, "Shear", Variant(q));
        return true;
    }
};

// The condition codes of a stress edge or vertex; both are cleared before
// a fixed condition is written, so that the fixed flags follow the code
// alone.
class StressConditionProvider : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    // The check to pass before Value is used on the same slot.
    bool Numeric(int id, const std::string& label) {
        return Checks().CheckNumeric(SlotOf(id), label, 0);
    }
    double Value(int id) const { return SlotOf(id).Value().ToNumber(); }

    // False means that the label is to be skipped. Otherwise the content is cleared and the caller
    // goes on, so the label ends up without a condition but still gets its coordinate setting.
    bool RefuseCondition(IDispatch* content, int message, int slot, const std::string& label) {
        if (Checks().ReportValueError(message, label, SlotOf(slot).Value().ToText()) == kAnswerSkip)
            return false;
        Automation::Call(content, "Clear");
        return true;
    }
};

// The condition code decides what an edge writes: 0 and 2 carry loads only, 5 fixes x, 6 fixes y
// and 7 fixes both. A fixed direction takes a displacement function in place of its force.
class ProvSAEdge : public StressConditionProvider {
  public:
    using StressConditionProvider::StressConditionProvider;

  protected:
    std::vector<Slot> Slots() const override {
        // Only the condition slot carries true; it starts as the text of code 0.
        std::vector<Slot> slots{{5301, true, PropValue::Text(ValueChecks::BCTypeText(0))}};
        for (const int id : {5311, 5321, 5331, 5341, 5351, 5361, 5371, 5401, 5411})
            slots.push_back({id, false, PropValue::Number(0)});
        slots.push_back({5421, false, PropValue::Text(ValueChecks::CoordText(false))});
        return slots;
    }

    void ReadContent(IDispatch* content) override {
        using namespace Automation;
        if (Boolean(Get(content, "Empty"))) return;
        // The code is held in the slot as text, and WriteContent parses that text back into a
        // code.
        const int code = static_cast<int>(Number(Get(content, "ConditionType")));
        SlotOf(5301).SetValue(PropValue::Text(ValueChecks::BCTypeText(code)));
        // The three parts of a function lie ten ids apart in the order constant, x slope, y slope.
        // The helper Function counts on that spacing when it writes them.
        const ComPtr<IDispatch> fx = GetObject(content, "DisplacementXFunction");
        SlotOf(5311).SetValue(SaNumber(fx.Get(), "Constant"));
        SlotOf(5321).SetValue(SaNumber(fx.Get(), "SlopeX"));
        SlotOf(5331).SetValue(SaNumber(fx.Get(), "SlopeY"));
        const ComPtr<IDispatch> fy = GetObject(content, "DisplacementYFunction");
        SlotOf(5341).SetValue(SaNumber(fy.Get(), "Constant"));
        SlotOf(5351).SetValue(SaNumber(fy.Get(), "SlopeX"));
        SlotOf(5361).SetValue(SaNumber(fy.Get(), "SlopeY"));
        // Pressure and forces keep the form they have in the content, as they go back through
        // WriteValueTrapped.
        SlotOf(5371).SetValue(ToPropValue(Get(content, "Pressure")));
        SlotOf(5401).SetValue(ToPropValue(Get(content, "ForceX")));
        SlotOf(5411).SetValue(ToPropValue(Get(content, "ForceY")));
        SlotOf(5421).SetValue(
            PropValue::Text(ValueChecks::CoordText(Boolean(Get(content, "Polar")))));
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        using namespace Automation;
        int code = 0;
        if (!Checks().ParseBCTypeText(&code, SlotOf(5301), label)) return false;
        // Each accepted case clears the content first, so that loads and fixed directions from an
        // earlier condition do not linger beside the new ones.
        switch (code) {
            case 0:
            case 2:
                // A loaded edge without a fixed direction reads "Neumann":
                // it is written as the loads it carries.
                Call(content, "Clear");
                if (!Pressure(content, label) || !Force(content, 5401, "ForceX", label) ||
                    !Force(content, 5411, "ForceY", label))
                    return false;
                break;
            case 5:
                // With x fixed, slot 5401 is not written: the displacement function takes the
                // place of the force in x, while pressure and the force in y still apply.
                Call(content, "Clear");
                if (!Function(content, 5311, "DisplacementXFunction", label) ||
                    !Pressure(content, label) || !Force(content, 5411, "ForceY", label))
                    return false;
                break;
            case 6:
                // The mirror of the case above: y is fixed by its function and slot 5411 is left
                // out.
                Call(content, "Clear");
                if (!Function(content, 5341, "DisplacementYFunction", label) ||
                    !Pressure(content, label) || !Force(content, 5401, "ForceX", label))
                    return false;
                break;
            case 7:
                // With both directions fixed there is no load left to write, neither pressure nor
                // force.
                Call(content, "Clear");
                if (!Function(content, 5311, "DisplacementXFunction", label) ||
                    !Function(content, 5341, "DisplacementYFunction", label))
                    return false;
                break;
            default:
                // Periodic conditions included: a stress edge keeps none.
                if (!RefuseCondition(content, kSaMsgEdgeCondition, 5301, label)) return false;
                break;
        }
        // Shared by all conditions, the refused but corrected one included; a skip has returned
        // before this point.
        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(5421), label)) return false;
        Put(content, "Polar", Variant(polar));
        return true;
    }

  private:
    // The displacement function of slots `first`, `first`+10, `first`+20.
    bool Function(IDispatch* content, int first, const char* member, const std::string& label) {
        // All three slots are checked before the function is fetched, so a bad slope leaves the
        // content's function alone. For 5341 the loop visits 5341, 5351 and 5361.
        for (int id = first; id <= first + 20; id += 10)
            if (!Numeric(id, label)) return false;
        const ComPtr<IDispatch> f = Automation::GetObject(content, member);
        Automation::Put(f.Get(), "Constant", Variant(Value(first)));
        Automation::Put(f.Get(), "SlopeX", Variant(Value(first + 10)));
        Automation::Put(f.Get(), "SlopeY", Variant(Value(first + 20)));
        // The function was a copy too; this Put is what makes the three values count.
        Automation::Put(content, member, Variant(f.Get()));
        return true;
    }
    bool Pressure(IDispatch* content, const std::string& label) {
        return WriteValueTrapped(content, "Pressure", SlotOf(5371), kSaMsgEdgePressure, label);
    }
    bool Force(IDispatch* content, int slot, const char* member, const std::string& label) {
        // The message follows the slot, while the member comes from the caller, so the two must
        // name the same direction. Anything but 5401 gets the message for y.
        return WriteValueTrapped(content, member, SlotOf(slot),
                                 slot == 5401 ? kSaMsgEdgeForceX : kSaMsgEdgeForceY, label);
    }
};

// Works like the edge, with the same codes, but a fixed direction takes a plain displacement, and
// a free one can carry a spring besides its force. There is no pressure.
class ProvSAVertex : public StressConditionProvider {
  public:
    using StressConditionProvider::StressConditionProvider;

  protected:
    std::vector<Slot> Slots() const override {
        std::vector<Slot> slots{{5431, true, PropValue::Text(ValueChecks::BCTypeText(0))}};
        for (const int id : {5441, 5451, 5461, 5471, 5481, 5491, 5501, 5511})
            slots.push_back({id, false, PropValue::Number(0)});
        slots.push_back({5521, false, PropValue::Text(ValueChecks::CoordText(false))});
        return slots;
    }

    void ReadContent(IDispatch* content) override {
        using namespace Automation;
        // As with the other contents, an empty one leaves the slots as they are.
        if (Boolean(Get(content, "Empty"))) return;
        const int code = static_cast<int>(Number(Get(content, "ConditionType")));
        SlotOf(5431).SetValue(PropValue::Text(ValueChecks::BCTypeText(code)));
        SlotOf(5441).SetValue(SaNumber(content, "DisplacementX"));
        SlotOf(5451).SetValue(SaNumber(content, "DisplacementY"));
        SlotOf(5461).SetValue(ToPropValue(Get(content, "ForceX")));
        SlotOf(5471).SetValue(ToPropValue(Get(content, "ForceY")));
        // Stiffness and displacement of a spring lie ten ids apart, which is the spacing the
        // helper Spring relies on.
        const ComPtr<IDispatch> sx = GetObject(content, "SpringX");
        SlotOf(5481).SetValue(SaNumber(sx.Get(), "Stiffness"));
        SlotOf(5491).SetValue(SaNumber(sx.Get(), "Displacement"));
        const ComPtr<IDispatch> sy = GetObject(content, "SpringY");
        SlotOf(5501).SetValue(SaNumber(sy.Get(), "Stiffness"));
        SlotOf(5511).SetValue(SaNumber(sy.Get(), "Displacement"));
        SlotOf(5521).SetValue(
            PropValue::Text(ValueChecks::CoordText(Boolean(Get(content, "Polar")))));
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        using namespace Automation;
        int code = 0;
        if (!Checks().ParseBCTypeText(&code, SlotOf(5431), label)) return false;
        switch (code) {
            case 0:
                // Code 0 writes no loads here, unlike on an edge: forces and springs are written
                // for a free vertex only under code 2.
                Call(content, "Clear");
                break;
            case 2:
                // Both directions are free, so both forces and both springs are written.
                if (!Force(content, 5461, label) || !Force(content, 5471, label) ||
                    !Spring(content, 5481, "SpringX", label) ||
                    !Spring(content, 5501, "SpringY", label))
                    return false;
                break;
            case 5:
                Call(content, "Clear");
                // With x fixed, its force (5461) and its spring (5481) are left out; only y keeps
                // a force and a spring.
                if (!Fixed(content, 5441, "DisplacementX", label) || !Force(content, 5471, label) ||
                    !Spring(content, 5501, "SpringY", label))
                    return false;
                break;
            case 6:
                Call(content, "Clear");
                // With y fixed, the force 5471 and the spring 5501 are left out in the same way.
                if (!Force(content, 5461, label) || !Fixed(content, 5451, "DisplacementY", label) ||
                    !Spring(content, 5481, "SpringX", label))
                    return false;
                break;
            case 7:
                Call(content, "Clear");
                // Both displacements are given, so neither forces nor springs are written.
                if (!Fixed(content, 5441, "DisplacementX", label) ||
                    !Fixed(content, 5451, "DisplacementY", label))
                    return false;
                break;
            default:
                // Reached by the codes that parse but have no case above. After a correction the
                // vertex is left cleared, with only its coordinate setting to follow.
                if (!RefuseCondition(content, kSaMsgVertexCondition, 5431, label)) return false;
                break;
        }
        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(5521), label)) return false;
        Put(content, "Polar", Variant(polar));
        return true;
    }

  private:
    // A displacement must be a number here, unlike the forces, which go through WriteValueTrapped.
    bool Fixed(IDispatch* content, int slot, const char* member, const std::string& label) {
        if (!Numeric(slot, label)) return false;
        Automation::Put(content, member, Variant(Value(slot)));
        return true;
    }
    bool Force(IDispatch* content, int slot, const std::string& label) {
        // The slot alone decides both member and message: 5461 means x, and any other slot is
        // taken as y.
        return slot == 5461
                   ? WriteValueTrapped(content, "ForceX", SlotOf(slot), kSaMsgVertexForceX, label)
                   : WriteValueTrapped(content, "ForceY", SlotOf(slot), kSaMsgVertexForceY, label);
    }
    // The spring of stiffness slot `slot` and displacement slot `slot`+10.
    bool Spring(IDispatch* content, int slot, const char* member, const std::string& label) {
        // Both slots are checked before the spring is fetched, so a refusal changes nothing of it.
        // For 5481 the displacement slot is 5491.
        if (!Numeric(slot, label) || !Numeric(slot + 10, label)) return false;
        const ComPtr<IDispatch> spring = Automation::GetObject(content, member);
        Automation::Put(spring.Get(), "Stiffness", Variant(Value(slot)));
        Automation::Put(spring.Get(), "Displacement", Variant(Value(slot + 10)));
        // Puts the changed copy back; without this the vertex would keep its old spring.
        Automation::Put(content, member, Variant(spring.Get()));
        return true;
    }
};

}  // namespace

// The one way into the classes above, which are local to this source. The checks are handed on to
// the provider, which asks them about its values when it writes.
std::unique_ptr<LabelProvider> MakeStressProvider(LabelKind kind, ValueChecks* checks) {
    switch (kind) {
        case LabelKind::Blocks:
            return std::make_unique<ProvSABlock>(checks);
        case LabelKind::Edges:
            return std::make_unique<ProvSAEdge>(checks);
        case LabelKind::Vertices:
            return std::make_unique<ProvSAVertex>(checks);
    }
    // Reached only by a value outside the three kinds, such as a cast number; the caller then gets
    // null.
    return nullptr;
}

}  // namespace Morphadex
