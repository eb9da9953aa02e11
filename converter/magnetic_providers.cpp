// The block provider of magnetostatics (and transient magnetics): relative
// permeabilities or a B-H curve, the coercive force of a magnet in polar
// form, the loading as a number or a formula, three switches and the
// conductivity. The curve is checked against the coercive force before it
// is written, for the content's curve always starts at (B 0, H -Hc) and
// refuses points whose B is not above 0 or whose H is not above -Hc.

#include <cmath>

#include "converter/automation_link.h"
#include "converter/label_providers.h"
#include "converter/spline.h"
#include "converter/value_checks.h"
#include "platform/spreadsheet/workbook.h"

namespace Morphadex {

namespace {

constexpr int kMsMsgNegative = 1105;
constexpr int kMsMsgZeroOne = 1106;
constexpr int kMsMsgStartPoint = 1107;
constexpr int kMsMsgNegativeB = 1108;
constexpr int kMsMsgBelowStart = 1109;
constexpr int kMsMsgAdjustCoercive = 1151;
constexpr int kMsMsgTotalCurrent = 1152;
constexpr int kMsMsgLoading = 1153;
constexpr int kMsMsgConductivity = 1159;
constexpr int kMsMsgRadialCurrent = 1160;
constexpr int kMsMsgSerialConductors = 1161;

// The content keeps the coercive force in single precision and reports its
// magnitude from those values, so H values equal to -Hc as the user wrote
// them compare equal when they round to the same single-precision number.
bool MagneticSameSingle(double a, double b) {
    return static_cast<float>(a) == static_cast<float>(b);
}

bool MagneticBelow(double a, double b) { return a < b && !MagneticSameSingle(a, b); }

class ProvMSBlock : public LabelProvider {
  public:
    using LabelProvider::LabelProvider;

  protected:
    std::vector<Slot> Slots() const override {
        const PropValue no = PropValue::Text(ValueChecks::YesNoText(false));
        return {{3021, true, PropValue::Number(0)},
                {3031, true, PropValue::Number(0)},
                {3071, false, PropValue::Text(ValueChecks::CoordText(false))},
                {3101, false, PropValue::Number(0)},
                {3111, false, no},
                {3081, false, PropValue::Number(0)},
                {3091, false, PropValue::Number(0)},
                {3121, false, no},
                {3131, false, no},
                {3221, false, PropValue::Number(0)}};
    }

    void ReadContent(IDispatch* content) override {
        using namespace Automation;
        if (Boolean(Get(content, "Empty"))) return;
        if (Boolean(Get(content, "Nonlinear"))) {
            const ComPtr<IDispatch> curve = GetObject(content, "Spline");
            SlotOf(3021).SetValue(PropValue::Object(ReadCurve(curve.Get())));
            SlotOf(3031).SetValue(PropValue::Number(0));
        } else {
            SlotOf(3021).SetValue(PropValue::Number(SingleReciprocalDecimal(
                Number(Get(content, "PermeabilityX", {Variant(false)})), kVacuumPermeability)));
            SlotOf(3031).SetValue(PropValue::Number(SingleReciprocalDecimal(
                Number(Get(content, "PermeabilityY", {Variant(false)})), kVacuumPermeability)));
        }
        SlotOf(3071).SetValue(
            PropValue::Text(ValueChecks::CoordText(Boolean(Get(content, "Polar")))));
        SlotOf(3111).SetValue(
            PropValue::Text(ValueChecks::YesNoText(Boolean(Get(content, "TotalCurrent")))));
        const ComPtr<IDispatch> coercive = GetObject(content, "CoerciveForce");
        SlotOf(3081).SetValue(PropValue::Number(Number(Get(coercive.Get(), "R"))));
        SlotOf(3091).SetValue(PropValue::Number(Number(Get(coercive.Get(), "Angle"))));
        SlotOf(3121).SetValue(
            PropValue::Text(ValueChecks::YesNoText(Boolean(Get(content, "RadialCurrent")))));
        SlotOf(3131).SetValue(
            PropValue::Text(ValueChecks::YesNoText(Boolean(Get(content, "SerialConductors")))));
        SlotOf(3101).SetValue(ToPropValue(Get(content, "Loading")));
        SlotOf(3221).SetValue(PropValue::Number(SingleNumber(Get(content, "Conductivity"))));
    }

    bool WriteContent(IDispatch* content, const std::string& label) override {
        using namespace Automation;
        if (!Checks().CheckNumeric(SlotOf(3081), label, 0)) return false;
        if (!Checks().CheckNumeric(SlotOf(3091), label, 0)) return false;
        SetCoercive(content, SlotOf(3081).Value().ToNumber());
        MatProp& x = SlotOf(3021);
        MatProp& y = SlotOf(3031);
        if (!Checks().CheckPairValuesOrSpline(x, y, kMsMsgNegative, kMsMsgZeroOne, label))
            return false;
        if (x.Value().IsObject()) {
            if (!WriteCurveSlot(content, label)) return false;
        } else {
            PutIndexed(content, "PermeabilityX", {Variant(false), Variant(x.Value().ToNumber())});
            PutIndexed(content, "PermeabilityY", {Variant(false), Variant(y.Value().ToNumber())});
        }
        bool polar = false;
        if (!Checks().ParseCoordText(&polar, SlotOf(3071), label)) return false;
        Put(content, "Polar", Variant(polar));
        if (!WriteValueTrapped(content, "Loading", SlotOf(3101), kMsMsgLoading, label))
            return false;
        MatProp& conductivity = SlotOf(3221);
        if (!Checks().CheckPositive(conductivity, kMsMsgConductivity, label, 0)) return false;
        Put(content, "Conductivity", Variant(conductivity.Value().ToNumber()));
        bool total = false, radial = false, serial = false;
        if (!Checks().ParseYesNoText(&total, SlotOf(3111), label)) return false;
        if (!Checks().ParseYesNoText(&radial, SlotOf(3121), label)) return false;
        if (!Checks().ParseYesNoText(&serial, SlotOf(3131), label)) return false;
        // A conducting block of a transient problem carries eddy currents:
        // the source switches are questioned, the loading itself is kept.
        const struct {
            bool* flag;
            int message;
        } transient[] = {{&total, kMsMsgTotalCurrent},
                         {&radial, kMsMsgRadialCurrent},
                         {&serial, kMsMsgSerialConductors}};
        for (const auto& check : transient) {
            if (!*check.flag || Number(Get(content, "Conductivity")) <= 0) continue;
            if (Checks().ReportValueError(check.message, label) == kAnswerSkip) return false;
            *check.flag = false;
        }
        Put(content, "TotalCurrent", Variant(total));
        Put(content, "RadialCurrent", Variant(radial));
        Put(content, "SerialConductors", Variant(serial));
        return true;
    }

  private:
    // The coercive force from a magnitude and the direction slot, built by
    // the application so that angles on the axes give exact components.
    void SetCoercive(IDispatch* content, double magnitude) {
        const ComPtr<IDispatch> point =
            Automation::GetObject(Application().Get(), "PointRA",
                                  {Variant(magnitude), Variant(SlotOf(3091).Value().ToNumber())});
        Automation::Put(content, "CoerciveForce", Variant(point.Get()));
    }

    static double Coercive(IDispatch* content) {
        const ComPtr<IDispatch> point = Automation::GetObject(content, "CoerciveForce");
        return Automation::Number(Automation::Get(point.Get(), "R"));
    }

    // Removes every point for which `drop` holds, walking from the last.
    template <typename Drop>
    static void RemoveWhere(MySpline& list, Drop drop) {
        for (std::int32_t i = list.Count(); i >= 1; --i)
            if (drop(*list.Item(i))) list.Remove(i);
    }

    static double B(const MyPoint& p) { return p.First().ToNumber(); }
    static double H(const MyPoint& p) { return p.Second().ToNumber(); }

    // The position of the point with the smallest B, the last of equals.
    static std::int32_t LowestB(const MySpline& list) {
        std::int32_t at = 1;
        for (std::int32_t i = 2; i <= list.Count(); ++i)
            if (B(*list.Item(i)) <= B(*list.Item(at))) at = i;
        return at;
    }

    bool WriteCurveSlot(IDispatch* content, const std::string& label) {
        using namespace Automation;
        MatProp& slot = SlotOf(3021);
        if (!Checks().CheckSplinePoints(slot, label)) return false;
        // The list is the slot's own: corrections change what the slot holds.
        MySpline& list = *slot.Value().Spline();
        bool coerciveCorrected = false;
        for (std::int32_t i = 1; i <= list.Count(); ++i) {
            const MyPoint& p = *list.Item(i);
            if (B(p) >= 0) continue;
            if (Checks().ReportValueError(kMsMsgNegativeB, label, p.First().ToText(),
                                          p.Second().ToText()) == kAnswerSkip)
                return false;
            RemoveWhere(list, [](const MyPoint& q) { return B(q) < 0; });
            break;
        }
        for (std::int32_t i = 1; i <= list.Count(); ++i) {
            const MyPoint& p = *list.Item(i);
            const double hc = Coercive(content);
            if (!MagneticBelow(H(p), -hc)) continue;
            if (Checks().ReportValueError(kMsMsgBelowStart, label,
                                          Spreadsheet::ShortestNumberText(hc), p.First().ToText(),
                                          p.Second().ToText()) == kAnswerSkip)
                return false;
            double lowest = H(*list.Item(1));
            for (std::int32_t k = 2; k <= list.Count(); ++k)
                if (H(*list.Item(k)) < lowest) lowest = H(*list.Item(k));
            SetCoercive(content, -lowest);
            coerciveCorrected = true;
            break;
        }
        // A list that was or became empty has no start to look at: it asks
        // as a value that is no curve, and correct saves the block empty.
        if (list.Count() == 0) {
            if (!Checks().CheckNumericOrSpline(slot, label, 0)) return false;
            PutIndexed(content, "PermeabilityX", {Variant(false), Variant(0.0)});
            PutIndexed(content, "PermeabilityY", {Variant(false), Variant(0.0)});
            return true;
        }
        double hc = Coercive(content);
        auto isStart = [&](const MyPoint& p) { return B(p) == 0 && MagneticSameSingle(H(p), -hc); };
        bool haveStart = false;
        // The start point's cubic (of a curve carried exactly) goes to the
        // curve's own start node, which the points below never replace.
        std::shared_ptr<MyPoint> start;
        for (std::int32_t i = list.Count(); i >= 1 && !haveStart; --i) {
            haveStart = isStart(*list.Item(i));
            if (haveStart) start = list.Item(i);
        }
        if (!haveStart) {
            RemoveWhere(list, [&](const MyPoint& p) { return MagneticSameSingle(H(p), -hc); });
            if (!coerciveCorrected && list.Count() > 0) {
                // Found again after the removal, so that it names a point.
                const MyPoint& low = *list.Item(LowestB(list));
                bool lowestH = true;
                for (const auto& p : list.Points()) lowestH &= !(H(*p) < H(low));
                const std::string hcText = Spreadsheet::ShortestNumberText(hc);
                const std::string bText = low.First().ToText(), hText = low.Second().ToText();
                if (B(low) == 0 && lowestH) {
                    if (Checks().ReportValueError(kMsMsgAdjustCoercive, label, hcText, bText,
                                                  hText) == kAnswerSkip)
                        return false;
                    SetCoercive(content, -H(low));
                    hc = Coercive(content);
                } else if (Checks().ReportValueError(kMsMsgStartPoint, label, hcText, bText,
                                                     hText) == kAnswerSkip) {
                    return false;
                }
            }
        }
        // Points at or below the start would be refused by the curve: the
        // start point itself comes with the curve.
        RemoveWhere(list, [&](const MyPoint& p) {
            return B(p) == 0 || MagneticSameSingle(H(p), -hc) || H(p) < -hc;
        });
        // The cubics hold only as the whole curve: the start point's and
        // each written point's, every one meeting the next point.
        MySpline whole;
        const auto wholeStart = whole.Add(PropValue::Number(0), PropValue::Number(-hc));
        if (start && start->HasCubic()) wholeStart->SetCubic(start->Cubic());
        for (const auto& p : list.Points()) {
            const auto copy = whole.Add(p->First(), p->Second());
            if (p->HasCubic()) copy->SetCubic(p->Cubic());
        }
        bool cubics = false;
        if (!CheckCubics(whole, slot, label, &cubics, &list)) return false;
        ComPtr<IDispatch> target;
        if (Boolean(Get(content, "Empty")) || !Boolean(Get(content, "Nonlinear")))
            target = GetObject(content, "NewSpline");
        else
            target = GetObject(content, "Spline");
        if (!target) throw AutomationFailure("NewSpline: no curve", E_FAIL);
        WriteCurve(target.Get(), list, 1, cubics, {wholeStart->Cubic()});
        Put(content, "Spline", Variant(target.Get()));
        return true;
    }
};

}  // namespace

std::unique_ptr<LabelProvider> MakeMagneticBlockProvider(ValueChecks* checks) {
    return std::make_unique<ProvMSBlock>(checks);
}

}  // namespace Morphadex
