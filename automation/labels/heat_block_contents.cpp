// The block label content of heat transfer (steady and transient): the
// thermal conductivity as a pair or a curve over temperature, the heat
// source as a number, a formula or a curve, the specific heat as a number
// or a curve, and the volume density. Each curve is shown by at most one
// live curve object at a time.

#include <cmath>

#include "automation/labels/content_items.h"
#include "automation/labels/content_kinds.h"
#include "automation/labels/spline.h"
#include "data/labels_heat.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

namespace {

using HeatIface = Corvane::LabelBlockHT;
const IID& HeatIid() { return HeatIface::kIid; }

// The setters and ReadHeatBlock report the same ids, so a negative number gives the same message
// whether it is refused on entry or while the block is read.
constexpr std::uint32_t kIdsHeatConductivityNegative = 30007;
constexpr std::uint32_t kIdsHeatSpecificNegative = 30012;
constexpr std::uint32_t kIdsHeatDensityNegative = 30013;

// Tells whether a double can be narrowed to float: NaN, infinity and numbers such as 1e39 fail.
// The sign is not judged here, so -5 passes and is left to the caller's own test.
bool HeatIsFloat(double value) {
    return std::isfinite(value) && std::fabs(value) <= 3.402823466e38;
}
// The heat source keeps its curve mark as a flag inside the item, whereas conductivity and
// specific heat have a field of their own in the body.
bool HeatSourceIsCurve(const DataItemSingleRW<float>& item) {
    return (item.CodeWord() & ItemFlags::kCurveInUse) != 0;
}

// The three curves of a heat-transfer block.
enum HeatCurve { kHeatConductivity = 0, kHeatSource = 1, kHeatSpecific = 2 };

// The body is the state, and each curve in it has a mark telling whether the curve or the number
// counts. Curve objects work directly on the curves inside the body. They keep this object alive,
// while this object remembers them by plain pointers, so no cycle of references arises.
class CoLabelAreaHT : public DispatchImpl<CoLabelAreaHT, HeatIface>,
                      public SupportErrorInfoImpl<HeatIface, Corvane::LabelBlock>,
                      public SplineOwner {
  public:
    // Left pure here, so NewContentObject has to supply a derived class that implements the
    // reference counting.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<HeatIface, Corvane::LabelBlock, ISupportErrorInfo>(this, iid);
    }
    // Belongs before any curve object is handed out, since such an object points into the body
    // that is decoded here.
    void Load(const DataEditor::Item* record) {
        if (record != nullptr) m_body.Decode(*record);
    }
    // Forgets a curve object that is going away. Without this, Object would later add a reference
    // to a pointer that is no longer valid.
    void SplineGone(CoSpline* spline) override {
        for (CoSpline*& each : m_splines)
            if (each == spline) each = nullptr;
    }

    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    HRESULT get_Kind(std::int32_t* value) override { return Set(value, 3); }
    HRESULT get_ProblemType(std::int32_t* value) override { return Set(value, 2); }
    HRESULT get_Anisotropic(VARIANT_BOOL* value) override {
        return Flag(value, m_body.conductivity1 != m_body.conductivity2);
    }
    // Only the X conductivity and the curve mark are looked at. A heat source or a density alone
    // does not make the block count as filled, and ReadHeatBlock then keeps none of them.
    HRESULT get_Empty(VARIANT_BOOL* value) override {
        return Flag(value, m_body.conductivity1 == 0 && m_body.nonlinearConductivity == 0);
    }
    HRESULT get_Nonlinear(VARIANT_BOOL* value) override {
        return Flag(value, m_body.nonlinearConductivity != 0);
    }
    HRESULT get_Polar(VARIANT_BOOL* value) override { return Flag(value, m_body.frame != 0); }
    HRESULT put_Polar(VARIANT_BOOL value) override {
        m_body.frame = value != 0 ? 1 : 0;
        return S_OK;
    }
    // Makes the block empty in the sense of get_Empty. The nodes of the curves, the heat source,
    // the density and the specific heat stay in the body.
    HRESULT Clear() override {
        m_body.conductivity1 = m_body.conductivity2 = 0;
        m_body.nonlinearConductivity = 0;
        return S_OK;
    }

    HRESULT get_ConductivityX(double* value) override {
        return Number(value, m_body.conductivity1);
    }
    // Sets X alone; an isotropic block needs the same number in Y as well, or get_Anisotropic
    // answers true.
    HRESULT put_ConductivityX(double value) override {
        return PutConductivity(m_body.conductivity1, value);
    }
    HRESULT get_ConductivityY(double* value) override {
        return Number(value, m_body.conductivity2);
    }
    HRESULT put_ConductivityY(double value) override {
        return PutConductivity(m_body.conductivity2, value);
    }
    // While the numbers are in use this answers S_FALSE with a null pointer, even if the curve
    // still has nodes.
    HRESULT get_Spline(Corvane::Spline** value) override {
        return CurveIf(m_body.nonlinearConductivity != 0, kHeatConductivity, value);
    }
    // The lambda is the step that switches from number to curve; PutCurve runs it only after the
    // nodes are in place.
    HRESULT put_Spline(Corvane::Spline* value) override {
        return PutCurve(kHeatConductivity, value, [&] { m_body.nonlinearConductivity = 1; });
    }
    HRESULT get_HeatSourceValue(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return Guarded(HeatIid(), [&]() -> HRESULT {
            Variant held;
            if (const HRESULT hr = GetItemVariant(m_body.heatSource, &held); FAILED(hr)) return hr;
            *value = NumberOfVariant(held);
            return S_OK;
        });
    }
    HRESULT put_HeatSourceValue(double value) override {
        return put_HeatSource(NumberVariant(value));
    }
    HRESULT get_HeatSourceSpline(Corvane::Spline** value) override {
        return CurveIf(HeatSourceIsCurve(m_body.heatSource), kHeatSource, value);
    }
    HRESULT put_HeatSourceSpline(Corvane::Spline* value) override {
        return PutCurve(kHeatSource, value, [&] { m_body.heatSource.SetCurveInUse(true); });
    }
    HRESULT get_HeatSourceNonlinear(VARIANT_BOOL* value) override {
        return Flag(value, HeatSourceIsCurve(m_body.heatSource));
    }
    // The curve starts with the X conductivity as its value while it has no nodes. The
    // conductivity mark is not set here: a caller fills the curve and passes it to put_Spline to
    // put it in use.
    HRESULT NewSpline(Corvane::Spline** value) override {
        return Fresh(kHeatConductivity, m_body.conductivity1, value);
    }
    HRESULT NewHeatSourceSpline(Corvane::Spline** value) override {
        float base = 0;
        try {
            // The present source is evaluated before Fresh touches the curve, with none of the
            // variables given.
            base = m_body.heatSource.ValueAt(kNotGiven, kNotGiven, kNotGiven, kNotGiven);
        } catch (const std::exception&) {
            base = 0;  // a formula that does not evaluate starts the curve at 0
        }
        return Fresh(kHeatSource, base, value);
    }
    HRESULT get_VolumeDensity(double* value) override { return Number(value, m_body.density); }
    HRESULT put_VolumeDensity(double value) override {
        return PutChecked(m_body.density, value, kIdsHeatDensityNegative);
    }
    HRESULT get_SpecificHeat(double* value) override { return Number(value, m_body.specificHeat); }
    HRESULT put_SpecificHeat(double value) override {
        if (const HRESULT hr = PutChecked(m_body.specificHeat, value, kIdsHeatSpecificNegative);
            hr != S_OK)
            return hr;
        // A number takes over from the curve only once it has been accepted; a refused one leaves
        // the curve in use. The nodes are not deleted.
        m_body.nonlinearSpecificHeat = 0;
        return S_OK;
    }
    HRESULT get_SpecificHeatSpline(Corvane::Spline** value) override {
        return CurveIf(m_body.nonlinearSpecificHeat != 0, kHeatSpecific, value);
    }
    HRESULT put_SpecificHeatSpline(Corvane::Spline* value) override {
        return PutCurve(kHeatSpecific, value, [&] { m_body.nonlinearSpecificHeat = 1; });
    }
    HRESULT NewSpecificHeatSpline(Corvane::Spline** value) override {
        return Fresh(kHeatSpecific, m_body.specificHeat, value);
    }
    HRESULT get_SpecificHeatNonlinear(VARIANT_BOOL* value) override {
        return Flag(value, m_body.nonlinearSpecificHeat != 0);
    }
    HRESULT get_HeatSource(VARIANT* value) override {
        return Guarded(HeatIid(), [&] { return GetItemVariant(m_body.heatSource, value); });
    }
    HRESULT put_HeatSource(VARIANT value) override {
        return Guarded(HeatIid(),
                       [&] { return PutItemChecked(m_body.heatSource, value, HeatIid()); });
    }

  private:
    static HRESULT Set(std::int32_t* out, std::int32_t value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    static HRESULT Flag(VARIANT_BOOL* out, bool on) {
        if (out == nullptr) return E_POINTER;
        *out = on ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    static HRESULT Number(double* out, double value) {
        if (out == nullptr) return E_POINTER;
        *out = value;
        return S_OK;
    }
    // The test for a finite number has to come first, because NaN < 0 is false and NaN would pass
    // the second test. Zero is allowed, and the field changes only on success.
    static HRESULT PutChecked(float& field, double value, std::uint32_t negativeId) {
        if (!HeatIsFloat(value)) return ReportErrorId(HeatIid(), kIdsNotFinite);
        if (value < 0) return ReportErrorId(HeatIid(), negativeId);
        field = static_cast<float>(value);
        return S_OK;
    }
    // Either conductivity number ends the use of the curve for both directions, since there is one
    // mark for the pair.
    HRESULT PutConductivity(float& field, double value) {
        if (const HRESULT hr = PutChecked(field, value, kIdsHeatConductivityNegative); hr != S_OK)
            return hr;
        m_body.nonlinearConductivity = 0;
        return S_OK;
    }
    // Returns a reference into m_body, not a copy, because curve objects keep its address and
    // edits must land in the body. The return after the switch serves a value outside the
    // enumeration.
    LabelCurve& CurveOf(HeatCurve which) {
        switch (which) {
            case kHeatConductivity:
                return m_body.conductivityCurve;
            case kHeatSource:
                return m_body.heatSource.Curve();
            case kHeatSpecific:
                return m_body.specificHeatCurve;
        }
        return m_body.conductivityCurve;
    }
    // Must pair each curve with the kind that belongs to it in CurveOf, since Object passes both
    // to the same new curve object.
    static SplineKind KindOf(HeatCurve which) {
        switch (which) {
            case kHeatConductivity:
                return SplineKind::kConductivity;
            case kHeatSource:
                return SplineKind::kHeatSource;
            case kHeatSpecific:
                return SplineKind::kSpecificHeat;
        }
        return SplineKind::kConductivity;
    }
    // Gives the one curve object of a curve. A live one gets another reference for the new caller,
    // so two calls in a row return the same pointer and both callers see the same nodes.
    HRESULT Object(HeatCurve which, Corvane::Spline** value) {
        if (CoSpline* live = m_splines[which]) {
            live->AddRef();
            *value = live;
            return S_OK;
        }
        CoSpline* made = nullptr;
        if (const HRESULT hr =
                CoSpline::Create(&CurveOf(which), this, this, KindOf(which), 0.0, &made);
            FAILED(hr))
            return hr;
        // Only the plain pointer is noted. The reference that comes with the new object goes to
        // the caller, and SplineGone clears the entry later.
        m_splines[which] = made;
        *value = made;
        return S_OK;
    }
    // The result is nulled before the mark is tested, so the caller has a defined pointer in every
    // case where it gave a place for one.
    HRESULT CurveIf(bool on, HeatCurve which, Corvane::Spline** value) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        if (!on) return S_FALSE;
        return Guarded(HeatIid(), [&] { return Object(which, value); });
    }
    template <class Mark>
    HRESULT PutCurve(HeatCurve which, Corvane::Spline* value, Mark mark) {
        if (value == nullptr) return E_POINTER;
        return Guarded(HeatIid(), [&]() -> HRESULT {
            // If the caller hands back the live object of this very curve, its nodes are already
            // in the body, and copying a curve onto itself is avoided. Any other curve object is
            // copied, so later edits to it do not reach this block. The cast makes both sides the
            // same pointer type.
            if (static_cast<Corvane::Spline*>(m_splines[which]) != value) {
                bool stored = false;
                if (const HRESULT hr = CopySplineToCurve(value, CurveOf(which), &stored);
                    hr != S_OK)
                    return hr;
            }
            // Runs last, so a failed copy does not put the curve in use.
            mark();
            return S_OK;
        });
    }
    // Empties the curve in place rather than making a new one. An object handed out earlier for
    // the same curve is therefore the one returned, and its other holders see the nodes disappear
    // as well.
    HRESULT Fresh(HeatCurve which, float base, Corvane::Spline** value) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(HeatIid(), [&]() -> HRESULT {
            LabelCurve& curve = CurveOf(which);
            curve.ClearNodes();
            // The base is what the curve stands for until it has nodes: with a conductivity of 40,
            // a new curve starts out as 40.
            curve.SetEmptyValue(base);
            return Object(which, value) == S_OK ? S_OK : S_FALSE;
        });
    }

    // Live curve objects hold addresses inside this member, so it must not be moved or replaced as
    // long as one of them exists.
    HTAreaBody m_body;
    CoSpline* m_splines[3] = {nullptr, nullptr, nullptr};  // not held: each holds this
};

}  // namespace

// Loads the object before anyone else can see it, then gives its reference to the caller. If no
// object can be made, out is left untouched.
HRESULT MakeHeatBlock(const DataEditor::Item* record, IDispatch** out) {
    ComPtr<CoLabelAreaHT> made;
    if (const HRESULT hr = NewContentObject(made); FAILED(hr)) return hr;
    made->Load(record);
    *out = static_cast<IDispatch*>(static_cast<Corvane::LabelBlock*>(made.Detach()));
    return S_OK;
}

// Asks the content for each property through its interface and builds a new body from the answers,
// applying the limits of the setters once more.
HRESULT ReadHeatBlock(IDispatch* content, LabelBody* out) {
    ComPtr<HeatIface> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    HTAreaBody body;
    // A failed getter is passed on before the number is looked at. The tests are those of
    // PutChecked, in the same order.
    auto floatOf = [](HRESULT got, double value, float& field, std::uint32_t negativeId) {
        if (FAILED(got)) return got;
        if (!HeatIsFloat(value)) return ReportErrorId(HeatIid(), kIdsNotFinite);
        if (value < 0) return ReportErrorId(HeatIid(), negativeId);
        field = static_cast<float>(value);
        return S_OK;
    };
    // Takes the getter as a member pointer, so the three curves share one way of being read.
    auto curveOf = [&](HRESULT (HeatIface::*get)(Corvane::Spline**), LabelCurve& curve) {
        ComPtr<Corvane::Spline> spline;
        if (const HRESULT hr = (source.Get()->*get)(spline.Receive()); FAILED(hr)) return hr;
        // A curve getter may succeed with S_FALSE and give no object, which FAILED does not catch.
        // The caller asks only after the content has said that the curve is in use, so a missing
        // one counts as a failure.
        if (!spline) return E_FAIL;
        bool stored = false;
        if (const HRESULT hr = CopySplineToCurve(spline.Get(), curve, &stored); hr != S_OK)
            return hr;
        // The value for an empty curve is taken from the first node, so it fits the nodes: with
        // (300, 40) and (400, 35) it becomes 40. Without nodes there is no first one to read,
        // hence the test.
        if (curve.Count() > 0) curve.SetEmptyValue(curve.At(0).y);
        return S_OK;
    };
    VARIANT_BOOL flag = VARIANT_TRUE;
    if (const HRESULT hr = source->get_Empty(&flag); FAILED(hr)) return hr;
    // An empty block skips everything below and is stored as a default body.
    if (flag == VARIANT_FALSE) {
        double v = 0;
        if (const HRESULT hr = source->get_Nonlinear(&flag); FAILED(hr)) return hr;
        // Either the curve or the pair of numbers is read, never both, so with a curve the numbers
        // in the new body keep their defaults.
        if (flag != VARIANT_FALSE) {
            if (const HRESULT hr = curveOf(&HeatIface::get_Spline, body.conductivityCurve);
                hr != S_OK)
                return hr;
            body.nonlinearConductivity = 1;
        } else {
            if (const HRESULT hr = floatOf(source->get_ConductivityX(&v), v, body.conductivity1,
                                           kIdsHeatConductivityNegative);
                hr != S_OK)
                return hr;
            if (const HRESULT hr = floatOf(source->get_ConductivityY(&v), v, body.conductivity2,
                                           kIdsHeatConductivityNegative);
                hr != S_OK)
                return hr;
        }
        if (const HRESULT hr = source->get_HeatSourceNonlinear(&flag); FAILED(hr)) return hr;
        if (flag != VARIANT_FALSE) {
            if (const HRESULT hr =
                    curveOf(&HeatIface::get_HeatSourceSpline, body.heatSource.Curve());
                hr != S_OK)
                return hr;
            // The mark follows the copy here as in PutCurve. It lives in the item, so it is set
            // through a method and not by assigning a field.
            body.heatSource.SetCurveInUse(true);
        } else {
            Variant heat;
            if (const HRESULT hr = source->get_HeatSource(&heat); FAILED(hr)) return hr;
            // Goes through a VARIANT because the source may be a formula as well as a number, and
            // a plain double would lose the formula.
            if (const HRESULT hr = PutItemVariant(body.heatSource, heat, HeatIid()); hr != S_OK)
                return hr;
        }
        if (const HRESULT hr = source->get_Polar(&flag); FAILED(hr)) return hr;
        body.frame = flag != 0 ? 1 : 0;
        if (const HRESULT hr = source->get_SpecificHeatNonlinear(&flag); FAILED(hr)) return hr;
        if (flag != VARIANT_FALSE) {
            if (const HRESULT hr =
                    curveOf(&HeatIface::get_SpecificHeatSpline, body.specificHeatCurve);
                hr != S_OK)
                return hr;
            body.nonlinearSpecificHeat = 1;
        } else if (const HRESULT hr = floatOf(source->get_SpecificHeat(&v), v, body.specificHeat,
                                              kIdsHeatSpecificNegative);
                   hr != S_OK) {
            return hr;
        }
        if (const HRESULT hr =
                floatOf(source->get_VolumeDensity(&v), v, body.density, kIdsHeatDensityNegative);
            hr != S_OK)
            return hr;
    }
    LabelBody encoded;
    body.Encode(encoded);
    // Swapped in only when the whole block has been read, so any earlier return leaves the
    // caller's body as it was.
    out->swap(encoded);
    return S_OK;
}

}  // namespace Automation
