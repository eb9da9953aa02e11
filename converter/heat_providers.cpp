// The block and edge providers of heat transfer (the vertices share the
// plain-condition class). A block carries the thermal conductivity as a
// pair or a curve over temperature, the heat source as a number, a formula
// or a curve, the specific heat as a number or a curve, and the density;
// an edge a temperature, or any of a heat flux, a convection and a
// radiation, or a floating-conductor or periodic condition.

#include "converter/automation_link.h"
#include "converter/label_providers.h"
#include "converter/spline.h"
#include "converter/value_checks.h"
#include "platform/com/client/late_call.h"

namespace Morphadex {

namespace {

// The numbers select the question the checks ask about a wrong value. An answer of kAnswerSkip
// abandons the label; after other answers the code goes on with a corrected value.
constexpr int kHtMsgNegative = 1113;
constexpr int kHtMsgZeroOne = 1114;
constexpr int kHtMsgConductivityT = 1115;
constexpr int kHtMsgConductivityValue = 1116;
constexpr int kHtMsgSourceT = 1117;
constexpr int kHtMsgSpecificHeat = 1118;
constexpr int kHtMsgDensity = 1119;
constexpr int kHtMsgSpecificHeatT = 1120;
constexpr int kHtMsgSpecificHeatValue = 1121;
constexpr int kHtMsgEdgeCondition = 1122;
constexpr int kHtMsgSourceFormula = 1156;
constexpr int kHtMsgConvection = 1157;
constexpr int kHtMsgRadiation = 1162;
constexpr int kHtMsgFlux = 1163;
constexpr int kHtMsgTemperature = 1171;

// One scan of a curve: the temperatures (First) must not be negative; the
// conductivity and specific heat values (Second) must be above 0, as the
// main program's curves take them.
struct HeatScan {
    // True tests First() and objects below 0, so a temperature of 0 passes. False tests Second()
    // and objects at 0 as well.
    bool temperature;
    int message;
};

// Both directions go through the slots: ReadContent fills them from the content object,
// WriteContent checks them and puts them back. Three of the quantities may be curves and share
// WriteCurveSlot, whose `written` result tells the caller whether a plain number is still to be
// put.
class ProvHTBlock : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    // SlotOf dereferences whatever it finds under an id, so an id used in ReadContent or
    // WriteContent has to be listed here. The kind of the default matters too: RefuseNoNumberCells
    // looks at slots whose default is a number, which leaves the coordinate slot 4041 out.
    std::vector<Slot> Slots() const override {
        return {{4021, true, PropValue::Number(0)},
                {4031, true, PropValue::Number(0)},
                {4041, false, PropValue::Text(ValueChecks::CoordText(false))},
                {4051, false, PropValue::Number(0)},
                {4061, false, PropValue::Number(0)},
                {4071, false, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        using namespace Automation;
        // The slots keep the defaults that Load has just set, so an empty content shows zeros and
        // the non-polar coordinate text.
        if (Boolean(Get(content, "Empty"))) return;
        if (Boolean(Get(content, "Nonlinear"))) {
            // A conductivity curve takes the place of the whole pair: it sits in 4021, and 4031 is
            // set to 0 so that it holds no second value.
            SlotOf(4021).SetValue(PropValue::Object(ReadCurve(GetObject(content, "Spline").Get())));
            SlotOf(4031).SetValue(PropValue::Number(0));
        } else {
            SlotOf(4021).SetValue(PropValue::Number(SingleNumber(Get(content, "ConductivityX"))));
            SlotOf(4031).SetValue(PropValue::Number(SingleNumber(Get(content, "ConductivityY"))));
        }
        SlotOf(4041).SetValue(
            PropValue::Text(ValueChecks::CoordText(Boolean(Get(content, "Polar")))));
        // Without a curve the source passes through ToPropValue and not SingleNumber, because it
        // may be a formula and need not be a number.
        if (Boolean(Get(content, "HeatSourceNonlinear")))
            SlotOf(4051).SetValue(
                PropValue::Object(ReadCurve(GetObject(content, "HeatSourceSpline").Get())));
        else
            SlotOf(4051).SetValue(ToPropValue(Get(content, "HeatSource")));
        if (Boolean(Get(content, "SpecificHeatNonlinear")))
            SlotOf(4061).SetValue(
                PropValue::Object(ReadCurve(GetObject(content, "SpecificHeatSpline").Get())));
        else
            SlotOf(4061).SetValue(PropValue::Number(SingleNumber(Get(content, "SpecificHeat"))));
        SlotOf(4071).SetValue(PropValue::Number(SingleNumber(Get(content, "VolumeDensity"))));
    }

    // Puts happen as the checks proceed, so a skip at the density comes after the conductivity has
    // already been put into `content`. Save assigns the content to the label only after this
    // method returns true, so a false result must end the label's write.
    bool WriteContent(IDispatch* content, const std::string& label) override {
        using namespace Automation;
        MatProp& x = SlotOf(4021);
        MatProp& y = SlotOf(4031);
        // The pair is checked together because what counts as right for 4031 depends on whether
        // 4021 holds a curve.
        if (!Checks().CheckPairValuesOrSpline(x, y, kHtMsgNegative, kHtMsgZeroOne, label))
            return false;
        bool written = false;
        if (!WriteCurveSlot(content, x,
                            {{true, kHtMsgConductivityT}, {false, kHtMsgConductivityValue}},
                            "Nonlinear", "Spline", "NewSpline", label, &written))
            return false;
        // Reached with a plain pair, and also when the scans removed all points of the curve: 4021
        // then holds a number again, and the pair is written in the curve's place.
        if (!written) {
            Put(content, "ConductivityX", Variant(x.Value().ToNumber()));
            Put(content, "ConductivityY", Variant(y.Value().ToNumber()));
        }
        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(4041), label)) return false;
        Put(content, "Polar", Variant(polar));

        MatProp& source = SlotOf(4051);
        // Only the temperatures are scanned here. A heat source of 0 or below is accepted on a
        // curve, unlike a conductivity or a specific heat.
        if (!WriteCurveSlot(content, source, {{true, kHtMsgSourceT}}, "HeatSourceNonlinear",
                            "HeatSourceSpline", "NewHeatSourceSpline", label, &written))
            return false;
        // Whether a formula is valid is left to the content: WriteValueTrapped tries the put and
        // asks with the formula message when it is refused.
        if (!written &&
            !WriteValueTrapped(content, "HeatSource", source, kHtMsgSourceFormula, label))
            return false;

        MatProp& specific = SlotOf(4061);
        // This runs before WriteCurveSlot so that text which is neither number nor curve is dealt
        // with first. The test for a positive number waits until it is known that no curve was
        // written.
        if (!Checks().CheckNumericOrSpline(specific, label, 0)) return false;
        if (!WriteCurveSlot(content, specific,
                            {{true, kHtMsgSpecificHeatT}, {false, kHtMsgSpecificHeatValue}},
                            "SpecificHeatNonlinear", "SpecificHeatSpline", "NewSpecificHeatSpline",
                            label, &written))
            return false;
        if (!written) {
            if (!Checks().CheckPositive(specific, kHtMsgSpecificHeat, label, 0)) return false;
            Put(content, "SpecificHeat", Variant(specific.Value().ToNumber()));
        }
        MatProp& density = SlotOf(4071);
        if (!Checks().CheckPositive(density, kHtMsgDensity, label, 0)) return false;
        Put(content, "VolumeDensity", Variant(density.Value().ToNumber()));
        return true;
    }

  private:
    // Checks and writes the curve of `slot` when it holds one (*written
    // true). A curve the scans empty asks as a value that is no curve:
    // correct leaves the number 0 in the slot for the caller to write.
    bool WriteCurveSlot(IDispatch* content, MatProp& slot, std::vector<HeatScan> scans,
                        const char* nonlinear, const char* member, const char* fresh,
                        const std::string& label, bool* written) {
        using namespace Automation;
        *written = false;
        // True here means "carry on", not "written": *written stays false and the caller puts the
        // number itself.
        if (!slot.Value().IsObject()) return true;
        if (!Checks().CheckSplinePoints(slot, label)) return false;
        // This refers to the slot's own list, so points removed by a scan are gone from the slot
        // too, which the check for an emptied curve further down relies on.
        MySpline& list = *slot.Value().Spline();
        // Each scan asks once, about its first wrong point, and one correction covers them all.
        // With temperatures -10, -5, 20 and 40 the question names -10, then both negative points
        // go and two remain. The second scan sees only what the first left.
        for (const HeatScan& scan : scans) {
            auto wrong = [&](const MyPoint& p) {
                return scan.temperature ? p.First().ToNumber() < 0 : p.Second().ToNumber() <= 0;
            };
            for (std::int32_t i = 1; i <= list.Count(); ++i) {
                const MyPoint& p = *list.Item(i);
                if (!wrong(p)) continue;
                if (Checks().ReportValueError(scan.message, label, p.First().ToText(),
                                              p.Second().ToText()) == kAnswerSkip)
                    return false;
                // Going from the end keeps the positions still to be visited unchanged when a
                // point is removed.
                for (std::int32_t k = list.Count(); k >= 1; --k)
                    if (wrong(*list.Item(k))) list.Remove(k);
                // The list has changed and `p` may refer to a removed point, so the search stops;
                // nothing wrong for this scan is left anyway.
                break;
            }
        }
        if (list.Count() == 0) return Checks().CheckNumericOrSpline(slot, label, 0);
        bool cubics = false;
        // This has to follow the scans, since a removed point can leave a cubic that misses its
        // new neighbour. Take (10, 1), (20, -1), (30, 2) with a first cubic of slope -0.2: once
        // the middle point is dropped, it gives 1 - 0.2 * 20 = -3 at 30 instead of 2.
        if (!CheckCubics(list, slot, label, &cubics)) return false;
        ComPtr<IDispatch> target;
        // An existing curve is refilled if the content is already nonlinear in this quantity;
        // otherwise `fresh` supplies a new one. "Empty" is tested first, so the nonlinear flag is
        // not read from an empty content.
        if (Boolean(Get(content, "Empty")) || !Boolean(Get(content, nonlinear)))
            target = GetObject(content, fresh);
        else
            target = GetObject(content, member);
        // Thrown and not answered with false, because this is no wrong value to ask about. Save
        // removes a label it created and passes the failure on.
        if (!target) throw AutomationFailure(std::string(fresh) + ": no curve", E_FAIL);
        WriteCurve(target.Get(), list, 0, cubics);
        // The curve is assigned to the content after WriteCurve has filled it, with keep 0 so that
        // none of its earlier points survive.
        Put(content, member, Variant(target.Get()));
        *written = true;
        return true;
    }
};

// A heat-transfer edge keeps a heat flux, a convection and a radiation as
// parts of its own, each present or not, under the condition "Neumann".
struct HeatPart {
    // Holds the yes/no text that decides whether the part is present.
    int switchSlot;
    // In the order of the call's value arguments, for reading and writing alike. The first two are
    // also the values named in a question.
    std::vector<int> valueSlots;
    const char* get;      // out-parameters: the values, then present
    const char* set;      // present, then the values (numbers or formulas)
    const char* setZero;  // present, then the values as numbers
    int message;
};

// ReadContent and WriteParts both walk this table. WriteParts keeps its switches in an array of
// three, so a further row needs that size and its loops changed as well.
const HeatPart kHeatParts[] = {
    {4121, {4131}, "GetHeatFlux", "SetHeatFlux", "SetHeatFluxValue", kHtMsgFlux},
    {4141, {4151, 4161}, "GetConvection", "SetConvection", "SetConvectionValues", kHtMsgConvection},
    {4171, {4181, 4191}, "GetRadiation", "SetRadiation", "SetRadiationValues", kHtMsgRadiation}};

// The condition slot picks one branch of WriteContent. The three parts are written for code 2
// alone; the temperature in 4091 is written for code 1.
class ProvHTEdge : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    std::vector<Slot> Slots() const override {
        const PropValue no = PropValue::Text(ValueChecks::YesNoText(false));
        return {{4081, true, PropValue::Text(ValueChecks::BCTypeText(0))},
                {4091, false, PropValue::Number(0)},
                {4121, false, no},
                {4131, false, PropValue::Number(0)},
                {4141, false, no},
                {4151, false, PropValue::Number(0)},
                {4161, false, PropValue::Number(0)},
                {4171, false, no},
                {4181, false, PropValue::Number(0)},
                {4191, false, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        using namespace Automation;
        if (Boolean(Get(content, "Empty"))) return;
        const int code = static_cast<int>(Number(Get(content, "ConditionType")));
        // The code is kept as text, which ParseBCTypeText turns back into a code when the edge is
        // saved.
        SlotOf(4081).SetValue(PropValue::Text(ValueChecks::BCTypeText(code)));
        SlotOf(4091).SetValue(ToPropValue(Get(content, "Dirichlet")));
        for (const HeatPart& part : kHeatParts) {
            // Sized before the loop and not resized afterwards, since the arguments hold pointers
            // to these elements during the call.
            std::vector<Variant> values(part.valueSlots.size());
            Variant present;
            std::vector<Variant> args;
            for (Variant& v : values) args.push_back(HeatOut(&v));
            args.push_back(HeatOut(&present));
            Call(content, part.get, std::move(args));
            // An absent part keeps the defaults, "no" and 0, whatever the call left in its values.
            if (!Boolean(present)) continue;
            SlotOf(part.switchSlot).SetValue(PropValue::Text(ValueChecks::YesNoText(true)));
            for (std::size_t i = 0; i < values.size(); ++i)
                SlotOf(part.valueSlots[i]).SetValue(ToPropValue(values[i]));
        }
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        using namespace Automation;
        int code = 0;
        MatProp& condition = SlotOf(4081);
        if (!Checks().ParseBCTypeText(&code, condition, label)) return false;
        switch (code) {
            case 0:
                Call(content, "Clear");
                return true;
            case 1:
                return WriteValueTrapped(content, "Dirichlet", SlotOf(4091), kHtMsgTemperature,
                                         label);
            case 2:
                return WriteParts(content, label);
            case 3:
                Put(content, "FloatingConductor", Variant(true));
                return true;
            // Codes 8 and 9 clear the content before setting their flag, so that the periodic
            // condition does not meet one the edge held earlier.
            case 8:
                Call(content, "Clear");
                Put(content, "EvenPeriodic", Variant(true));
                return true;
            case 9:
                Call(content, "Clear");
                Put(content, "OddPeriodic", Variant(true));
                return true;
            // Takes any code the parser lets through that has no case above. Correcting it leaves
            // the edge without a condition.
            default:
                if (Checks().ReportValueError(kHtMsgEdgeCondition, label,
                                              condition.Value().ToText()) == kAnswerSkip)
                    return false;
                Call(content, "Clear");
                return true;
        }
    }

  private:
    // The result merely points at `target`, through which the called method hands its value back,
    // so `target` must outlive the call.
    static Variant HeatOut(Variant* target) {
        Variant ref;
        ref.vt = VT_BYREF | VT_VARIANT;
        ref.pvarVal = target;
        return ref;
    }

    bool WriteParts(IDispatch* content, const std::string& label) {
        using namespace Automation;
        bool on[3] = {false, false, false};
        // All three switches are parsed before anything is written, because the case with no part
        // at all must be known first.
        for (int i = 0; i < 3; ++i)
            if (!Checks().ParseYesNoText(&on[i], SlotOf(kHeatParts[i].switchSlot), label))
                return false;
        // "Neumann" without any part is no condition at all, whatever the
        // edge held before.
        if (!on[0] && !on[1] && !on[2]) {
            Call(content, "Clear");
            return true;
        }
        // Parts that are off are sent too, with present false, so a part the edge had before is
        // switched off and does not linger.
        for (int i = 0; i < 3; ++i) {
            const HeatPart& part = kHeatParts[i];
            std::vector<Variant> args{Variant(on[i])};
            std::vector<std::string> texts;
            for (const int slot : part.valueSlots) {
                // The value slots of a part that is off may still hold something; an empty value
                // goes out instead, so leftovers cannot make the call fail.
                const PropValue value = on[i] ? SlotOf(slot).Value() : PropValue();
                args.push_back(FromPropValue(value));
                texts.push_back(value.ToText());
            }
            // LateCall returns a result that can be tested, which lets a refused number or formula
            // become a question about this part.
            if (ComClient::LateCall(content, part.set, DISPATCH_METHOD, std::move(args)).Ok())
                continue;
            if (Checks().ReportValueError(part.message, label, texts[0],
                                          texts.size() > 1 ? texts[1] : std::string()) ==
                kAnswerSkip)
                return false;
            // The correction keeps the part present with zeros: a refused convection becomes
            // (true, 0.0, 0.0). This goes through Call, so a second refusal is not turned into
            // another question.
            std::vector<Variant> zero{Variant(true)};
            for (std::size_t k = 0; k < part.valueSlots.size(); ++k) zero.push_back(Variant(0.0));
            Call(content, part.setZero, std::move(zero));
        }
        return true;
    }
};

}  // namespace

// Any kind other than Blocks gets the edge provider, so vertices must not be requested here.
std::unique_ptr<LabelProvider> MakeHeatProvider(LabelKind kind, ValueChecks* checks) {
    if (kind == LabelKind::Blocks) return std::make_unique<ProvHTBlock>(checks);
    return std::make_unique<ProvHTEdge>(checks);
}

}  // namespace Morphadex
