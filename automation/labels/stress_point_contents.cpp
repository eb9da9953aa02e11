// The vertex and edge label contents of stress analysis. Their condition is
// computed from the body: x and y fixed 7, x only 5, y only 6, else 2 when a
// load (force, pressure or spring) is there, else 0. Edge displacement
// constants cross in the problem's length unit (metres in the body); the
// slopes are not scaled.

#include <cmath>

#include "automation/labels/content_items.h"
#include "automation/labels/content_kinds.h"
#include "automation/labels/label_values.h"
#include "automation/problem_object.h"
#include "data/labels_stress.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

namespace {

// Condition codes made by StressCondition and taken apart again by StressFixedBy. A change to one
// has to be made in the other, or a label would not survive being read back.
constexpr std::int32_t kLabelConditionFixedX = 5;
constexpr std::int32_t kLabelConditionFixedY = 6;
constexpr std::int32_t kLabelConditionFixedXY = 7;
// The load of a stress vertex is its force: Loading put is refused.
constexpr std::uint32_t kIdsStressVertexLoading = 10063;

// The bound is the largest float to ten digits, so a value that passes can be cast to the body's
// single precision without overflow. NaN and infinities are refused as well.
bool StressPointIsFloat(double value) {
    return std::isfinite(value) && std::fabs(value) <= 3.402823466e38;
}
// Decides whether an item counts as a load, both for the condition code and for freeing a fixed
// direction. A zero item is the same as no load.
bool StressPointSet(const DataItemSingleRW<float>& item) { return !item.IsZero(); }

// A fixed direction takes precedence over a load. A label fixed in x with a force in y gives 5,
// which does not tell that the force exists, so the Read functions fetch loads whenever a
// direction is free and do not wait for the Neumann code.
std::int32_t StressCondition(bool fixedX, bool fixedY, bool loaded) {
    if (fixedX && fixedY) return kLabelConditionFixedXY;
    if (fixedX) return kLabelConditionFixedX;
    if (fixedY) return kLabelConditionFixedY;
    return loaded ? kLabelConditionNeumann : kLabelConditionNone;
}

HRESULT StressPointGet(double* out, double value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
}
HRESULT StressPointFlag(VARIANT_BOOL* out, bool on) {
    if (out == nullptr) return E_POINTER;
    *out = on ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
// Goes through the VARIANT form because an item need not hold a plain number; NumberOfVariant then
// turns whatever came back into a double. *value is written only if the item could be read.
HRESULT StressPointNumberOf(const DataItemSingleRW<float>& item, double* value) {
    Variant held;
    if (const HRESULT hr = GetItemVariant(item, &held); FAILED(hr)) return hr;
    *value = NumberOfVariant(held);
    return S_OK;
}
// A VARIANT that reads as a number in US English; false for anything else.
bool StressPointNumber(const VARIANT& value, double* number) {
    // The fixed locale makes the text "1.5" read as 1.5 even where the user's own locale writes a
    // decimal comma. An empty VARIANT converts to 0 and so counts as a number.
    Variant copy;
    if (FAILED(VariantChangeTypeEx(&copy, &value, LCID_ENGLISH_US, 0, VT_R8))) return false;
    *number = copy.dblVal;
    return true;
}
// Fills out as constant, x slope, y slope. It may be partly written when the call fails, so
// callers pass a local array and copy from it after S_OK.
HRESULT StressPointReadLinear(Corvane::LinFunc* value, const IID& iid, double out[3]) {
    if (FAILED(value->get_Constant(&out[0])) || FAILED(value->get_SlopeX(&out[1])) ||
        FAILED(value->get_SlopeY(&out[2])))
        return E_FAIL;
    for (int i = 0; i < 3; ++i)
        if (!StressPointIsFloat(out[i])) return ReportErrorId(iid, kIdsNotFinite);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Vertex.

using StressVertexIface = Corvane::LabelVertexSA;
const IID& StressVertexIid() { return StressVertexIface::kIid; }

// Each direction of the body can hold a displacement, a force and a spring at the same time;
// constrainedX and constrainedY decide which of them counts. Putting a displacement sets the flag,
// putting a non-zero force or any spring clears it, and the force getters show nothing for a fixed
// direction. The stored values that are hidden this way stay in the body.
class CoLabelNodeSA : public DispatchImpl<CoLabelNodeSA, StressVertexIface>,
                      public SupportErrorInfoImpl<StressVertexIface, Corvane::LabelVertex> {
  public:
    // Left pure, so the object made by NewContentObject has to be of a derived type that supplies
    // these three methods.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<StressVertexIface, Corvane::LabelVertex, ISupportErrorInfo>(this,
                                                                                          iid);
    }
    // A null record leaves the default body, which is how a label without stored data starts.
    void Load(const DataEditor::Item* record) {
        if (record != nullptr) m_body.Decode(*record);
    }

    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    HRESULT get_Kind(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 1;
        return S_OK;
    }
    HRESULT get_ProblemType(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 4;
        return S_OK;
    }
    // Empty is derived from the condition and not stored: no fixed direction, no non-zero force
    // and no stiffness. Polar and a spring's displacement do not count, so a vertex with these
    // alone is still empty.
    HRESULT get_Empty(VARIANT_BOOL* value) override {
        return StressPointFlag(value, Condition() == kLabelConditionNone);
    }
    HRESULT get_ConditionType(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = Condition();
        return S_OK;
    }
    // The displacement values stay in the body, but with the flags at 0 the getters report 0 for
    // them. Polar is not reset.
    HRESULT Clear() override {
        m_body.constrainedX = m_body.constrainedY = 0;
        m_body.springKX = m_body.springDX = m_body.springKY = m_body.springDY = 0;
        m_body.force.SubItem(0).SetValue(0.0f);
        m_body.force.SubItem(1).SetValue(0.0f);
        return S_OK;
    }
    // Reading gives the x displacement alone, while writing sets both directions. A vertex with
    // only y fixed therefore reads as 0 here.
    HRESULT get_DirichletValue(double* value) override { return get_DisplacementX(value); }
    // Fixes both directions at the same value, which gives condition 7. Both calls make the same
    // check, so a number refused for y has already been refused for x and no half-done state
    // arises.
    HRESULT put_DirichletValue(double value) override {
        if (const HRESULT hr = put_DisplacementX(value); hr != S_OK) return hr;
        return put_DisplacementY(value);
    }
    HRESULT get_LoadingValue(double* value) override { return get_ForceXValue(value); }
    // Puts the same force in both directions. A non-zero value also frees both of them through
    // PutForce.
    HRESULT put_LoadingValue(double value) override {
        if (const HRESULT hr = put_ForceXValue(value); hr != S_OK) return hr;
        return put_ForceYValue(value);
    }
    HRESULT get_Dirichlet(VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        double x = 0;
        // The result can be ignored: the getter fails only on a null pointer. A free x direction
        // leaves x at 0.
        get_DisplacementX(&x);
        value->vt = VT_R8;
        value->dblVal = x;
        return S_OK;
    }
    // A value that does not read as a number gives S_FALSE with no error recorded and changes
    // nothing. A number fixes both directions.
    HRESULT put_Dirichlet(VARIANT value) override {
        double number = 0;
        if (!StressPointNumber(value, &number)) return S_FALSE;
        return put_DirichletValue(number);
    }
    // Gives an empty VARIANT whatever forces are set; the forces are read through ForceX and
    // ForceY.
    HRESULT get_Loading(VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        return S_OK;
    }
    HRESULT put_Loading(VARIANT) override {
        return ReportErrorId(StressVertexIid(), kIdsStressVertexLoading);
    }
    HRESULT get_DisplacementX(double* value) override {
        return StressPointGet(value, m_body.constrainedX ? m_body.displacementX : 0.0f);
    }
    // Stored as given, with no length unit applied, in contrast to the edge content below.
    HRESULT put_DisplacementX(double value) override {
        return Fix(m_body.displacementX, m_body.constrainedX, value);
    }
    HRESULT get_DisplacementY(double* value) override {
        return StressPointGet(value, m_body.constrainedY ? m_body.displacementY : 0.0f);
    }
    HRESULT put_DisplacementY(double value) override {
        return Fix(m_body.displacementY, m_body.constrainedY, value);
    }
    HRESULT get_ForceXValue(double* value) override { return ForceNumber(0, value); }
    // Wraps the number and takes the VARIANT path, so the check and the freeing of the direction
    // are done in one place, PutForce.
    HRESULT put_ForceXValue(double value) override { return put_ForceX(NumberVariant(value)); }
    HRESULT get_ForceYValue(double* value) override { return ForceNumber(1, value); }
    HRESULT put_ForceYValue(double value) override { return put_ForceY(NumberVariant(value)); }
    HRESULT get_SpringX(Corvane::Spring** value) override {
        return SpringOf(m_body.springDX, m_body.springKX, value);
    }
    // The arguments are displacement first, then stiffness, both plain references to float.
    // Swapping them would still compile, so the order has to match PutSpring and SpringOf.
    HRESULT put_SpringX(Corvane::Spring* value) override {
        return PutSpring(value, m_body.springDX, m_body.springKX, m_body.constrainedX);
    }
    HRESULT get_SpringY(Corvane::Spring** value) override {
        return SpringOf(m_body.springDY, m_body.springKY, value);
    }
    HRESULT put_SpringY(Corvane::Spring* value) override {
        return PutSpring(value, m_body.springDY, m_body.springKY, m_body.constrainedY);
    }
    HRESULT get_Polar(VARIANT_BOOL* value) override {
        return StressPointFlag(value, m_body.frame != 0);
    }
    HRESULT put_Polar(VARIANT_BOOL value) override {
        m_body.frame = value != 0 ? 1 : 0;
        return S_OK;
    }
    HRESULT get_ForceX(VARIANT* value) override { return Force(0, m_body.constrainedX, value); }
    HRESULT put_ForceX(VARIANT value) override { return PutForce(0, m_body.constrainedX, value); }
    HRESULT get_ForceY(VARIANT* value) override { return Force(1, m_body.constrainedY, value); }
    HRESULT put_ForceY(VARIANT value) override { return PutForce(1, m_body.constrainedY, value); }

  private:
    // A spring counts as a load by its stiffness alone; a spring displacement with zero stiffness
    // leaves the vertex unloaded.
    std::int32_t Condition() const {
        const bool loaded = m_body.springKX != 0 || m_body.springKY != 0 ||
                            StressPointSet(m_body.force.SubItem(0)) ||
                            StressPointSet(m_body.force.SubItem(1));
        return StressCondition(m_body.constrainedX != 0, m_body.constrainedY != 0, loaded);
    }
    // Storing a displacement is what fixes the direction, even when the value is 0. The force of
    // that direction is not erased: it is hidden by the getters while the flag is set.
    static HRESULT Fix(float& field, int& fixed, double value) {
        if (!StressPointIsFloat(value)) return ReportErrorId(StressVertexIid(), kIdsNotFinite);
        field = static_cast<float>(value);
        fixed = 1;
        return S_OK;
    }
    // A fixed direction reports 0 and S_OK even when a force is still stored in the item, so a
    // client never sees a force beside a displacement of the same direction.
    HRESULT ForceNumber(int index, double* value) {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        const int fixed = index == 0 ? m_body.constrainedX : m_body.constrainedY;
        if (fixed) return S_OK;
        return Guarded(StressVertexIid(),
                       [&] { return StressPointNumberOf(m_body.force.SubItem(index), value); });
    }
    // The VARIANT form of the same rule: a fixed direction gives an empty VARIANT and not a 0, so
    // that a client can tell it from a free direction whose force is a number.
    HRESULT Force(int index, int fixed, VARIANT* value) {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        if (fixed) return S_OK;
        return Guarded(StressVertexIid(),
                       [&] { return GetItemVariant(m_body.force.SubItem(index), value); });
    }
    HRESULT PutForce(int index, int& fixed, const VARIANT& value) {
        return Guarded(StressVertexIid(), [&]() -> HRESULT {
            DataItemSingleRW<float>& item = m_body.force.SubItem(index);
            if (const HRESULT hr = PutItemChecked(item, value, StressVertexIid()); hr != S_OK)
                return hr;
            // A non-zero force frees its direction, but a zero force does not, so clearing the
            // force of a fixed direction keeps the displacement. The test has to follow the store
            // because it looks at the new item.
            if (StressPointSet(item)) fixed = 0;
            return S_OK;
        });
    }
    // With both directions fixed the spring reads as 0, 0. With one fixed, both springs are shown
    // as stored, including the one in the fixed direction. Any failure to create the object is
    // returned as E_FAIL.
    HRESULT SpringOf(float displacement, float stiffness, Corvane::Spring** value) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        const bool both = m_body.constrainedX && m_body.constrainedY;
        return SUCCEEDED(CoSpring::Create(both ? 0.0 : displacement, both ? 0.0 : stiffness, value))
                   ? S_OK
                   : E_FAIL;
    }
    // Both numbers are read and checked before the first write. Unlike a force, any accepted
    // spring frees its direction, also one with zero stiffness.
    static HRESULT PutSpring(Corvane::Spring* value, float& displacement, float& stiffness,
                             int& fixed) {
        if (value == nullptr) return E_POINTER;
        double d = 0, k = 0;
        if (FAILED(value->get_Displacement(&d)) || FAILED(value->get_Stiffness(&k))) return E_FAIL;
        if (!StressPointIsFloat(d) || !StressPointIsFloat(k))
            return ReportErrorId(StressVertexIid(), kIdsNotFinite);
        displacement = static_cast<float>(d);
        stiffness = static_cast<float>(k);
        fixed = 0;
        return S_OK;
    }

    SANodeBody m_body;
};

// The reading counterpart of PutSpring for a body under construction. It touches no fixed flag,
// because ReadStressVertex has already set the flags from the condition code.
HRESULT StressVertexSpring(Corvane::Spring* spring, float& displacement, float& stiffness) {
    if (spring == nullptr) return E_FAIL;
    double d = 0, k = 0;
    if (FAILED(spring->get_Displacement(&d)) || FAILED(spring->get_Stiffness(&k))) return E_FAIL;
    if (!StressPointIsFloat(d) || !StressPointIsFloat(k))
        return ReportErrorId(StressVertexIid(), kIdsNotFinite);
    displacement = static_cast<float>(d);
    stiffness = static_cast<float>(k);
    return S_OK;
}

// Which directions a condition code fixes; false for a code stress labels
// do not have.
bool StressFixedBy(std::int32_t condition, bool& x, bool& y) {
    // The inverse of StressCondition for the fixed part. None and Neumann both mean that nothing
    // is fixed; whether a load exists is left to the values themselves. For an unknown code x and
    // y are not written, and the caller has to report it.
    switch (condition) {
        case kLabelConditionNone:
        case kLabelConditionNeumann:
            x = y = false;
            return true;
        case kLabelConditionFixedX:
            x = true;
            y = false;
            return true;
        case kLabelConditionFixedY:
            x = false;
            y = true;
            return true;
        case kLabelConditionFixedXY:
            x = y = true;
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// Edge.

using StressEdgeIface = Corvane::LabelEdgeSA;
const IID& StressEdgeIid() { return StressEdgeIface::kIid; }

// Like the vertex content, it keeps displacements and loads side by side and lets fixedX and
// fixedY decide. Two things differ: pressure belongs to no single direction, so it gives way only
// when both are fixed, and the displacement constant is converted between the problem's unit and
// metres on every crossing.
class CoLabelEdgeSA : public DispatchImpl<CoLabelEdgeSA, StressEdgeIface>,
                      public SupportErrorInfoImpl<StressEdgeIface, Corvane::LabelEdge> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<StressEdgeIface, Corvane::LabelEdge, ISupportErrorInfo>(this, iid);
    }
    // The factor has to be in place before a displacement is read or put, and must not be 0, since
    // Shown divides by it. The record itself is already in metres and is not converted.
    void Load(const DataEditor::Item* record, double metresPerUnit) {
        m_metresPerUnit = metresPerUnit;
        if (record != nullptr) m_body.Decode(*record);
    }

    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    HRESULT get_Kind(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 2;
        return S_OK;
    }
    HRESULT get_ProblemType(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 4;
        return S_OK;
    }
    HRESULT get_Empty(VARIANT_BOOL* value) override {
        return StressPointFlag(value, Condition() == kLabelConditionNone);
    }
    HRESULT get_ConditionType(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = Condition();
        return S_OK;
    }
    // Clears the flags and the loads. The displacement arrays and Polar keep their contents; the
    // getters report zero displacements while the flags are off.
    HRESULT Clear() override {
        m_body.fixedX = m_body.fixedY = 0;
        m_body.pressure.SetValue(0.0f);
        m_body.force.SubItem(0).SetValue(0.0f);
        m_body.force.SubItem(1).SetValue(0.0f);
        return S_OK;
    }
    // As on the vertex, reading gives x and writing sets both directions.
    HRESULT get_DirichletValue(double* value) override { return get_DisplacementX(value); }
    HRESULT put_DirichletValue(double value) override {
        if (const HRESULT hr = put_DisplacementX(value); hr != S_OK) return hr;
        return put_DisplacementY(value);
    }
    HRESULT get_DirichletFunction(Corvane::LinFunc** value) override {
        return get_DisplacementXFunction(value);
    }
    // The object is read once for each direction, and x is already stored and fixed when the
    // reading for y starts.
    HRESULT put_DirichletFunction(Corvane::LinFunc* value) override {
        if (const HRESULT hr = put_DisplacementXFunction(value); hr != S_OK) return hr;
        return put_DisplacementYFunction(value);
    }
    // The Neumann properties of a general edge label are mapped to the pressure; the two force
    // components have their own properties.
    HRESULT get_NeumannValue(double* value) override { return get_PressureValue(value); }
    HRESULT put_NeumannValue(double value) override { return put_PressureValue(value); }
    // Floating conductor and the periodic conditions do not exist for this content. They read as
    // false, and putting them returns S_OK without effect, so code written for edge labels of any
    // problem type can run over it.
    HRESULT get_FloatingConductor(VARIANT_BOOL* value) override { return Never(value); }
    HRESULT put_FloatingConductor(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_EvenPeriodic(VARIANT_BOOL* value) override { return Never(value); }
    HRESULT put_EvenPeriodic(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_OddPeriodic(VARIANT_BOOL* value) override { return Never(value); }
    HRESULT put_OddPeriodic(VARIANT_BOOL) override { return S_OK; }
    HRESULT get_Dirichlet(VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        double x = 0;
        // The getter fails only on a null pointer, so its result is not looked at; x stays 0 when
        // the direction is free.
        get_DisplacementX(&x);
        value->vt = VT_R8;
        value->dblVal = x;
        return S_OK;
    }
    HRESULT put_Dirichlet(VARIANT value) override {
        double number = 0;
        if (!StressPointNumber(value, &number)) return S_FALSE;
        return put_DirichletValue(number);
    }
    HRESULT get_Neumann(VARIANT* value) override { return get_Pressure(value); }
    HRESULT put_Neumann(VARIANT value) override { return put_Pressure(value); }

    HRESULT get_DisplacementX(double* value) override {
        return StressPointGet(value, m_body.fixedX ? Shown(m_body.displacementX[0]) : 0.0);
    }
    HRESULT put_DisplacementX(double value) override {
        return FixConstant(m_body.displacementX, m_body.fixedX, value);
    }
    HRESULT get_DisplacementXFunction(Corvane::LinFunc** value) override {
        return FunctionOf(m_body.displacementX, m_body.fixedX, value);
    }
    // Replaces the constant and both slopes, in contrast to put_DisplacementX, which replaces the
    // constant alone.
    HRESULT put_DisplacementXFunction(Corvane::LinFunc* value) override {
        return FixFunction(m_body.displacementX, m_body.fixedX, value);
    }
    HRESULT get_DisplacementY(double* value) override {
        return StressPointGet(value, m_body.fixedY ? Shown(m_body.displacementY[0]) : 0.0);
    }
    HRESULT put_DisplacementY(double value) override {
        return FixConstant(m_body.displacementY, m_body.fixedY, value);
    }
    HRESULT get_DisplacementYFunction(Corvane::LinFunc** value) override {
        return FunctionOf(m_body.displacementY, m_body.fixedY, value);
    }
    HRESULT put_DisplacementYFunction(Corvane::LinFunc* value) override {
        return FixFunction(m_body.displacementY, m_body.fixedY, value);
    }
    // Reports 0 only when both directions are fixed. With one direction fixed, the pressure still
    // acts on the other and is shown.
    HRESULT get_PressureValue(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        if (BothFixed()) return S_OK;
        return Guarded(StressEdgeIid(),
                       [&] { return StressPointNumberOf(m_body.pressure, value); });
    }
    HRESULT put_PressureValue(double value) override { return put_Pressure(NumberVariant(value)); }
    HRESULT get_PressureFunction(Corvane::LinFunc** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(StressEdgeIid(), [&]() -> HRESULT {
            float c = 0, a = 0, b = 0;
            // With both directions fixed the coefficients stay 0, so the client receives a zero
            // function and not a null object. If the object cannot be created, the result is
            // S_FALSE with *value null.
            if (!BothFixed()) m_body.pressure.GetLinear(c, a, b);
            return SUCCEEDED(CoLinFunc::Create(c, a, b, value)) ? S_OK : S_FALSE;
        });
    }
    HRESULT put_PressureFunction(Corvane::LinFunc* value) override {
        if (value == nullptr) return E_POINTER;
        return Guarded(StressEdgeIid(), [&]() -> HRESULT {
            double v[3];
            if (const HRESULT hr = StressPointReadLinear(value, StressEdgeIid(), v); hr != S_OK)
                return hr;
            // All three coefficients have been checked at this point. The pressure has to be
            // stored before FreeForPressure runs, which decides by the stored item.
            m_body.pressure.SetLinear(static_cast<float>(v[0]), static_cast<float>(v[1]),
                                      static_cast<float>(v[2]));
            FreeForPressure();
            return S_OK;
        });
    }
    HRESULT get_Pressure(VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        if (BothFixed()) return S_OK;
        return Guarded(StressEdgeIid(), [&] { return GetItemVariant(m_body.pressure, value); });
    }
    // The number form, put_PressureValue, and Neumann both end here, so the rule that a pressure
    // frees a fully fixed edge holds for them too.
    HRESULT put_Pressure(VARIANT value) override {
        return Guarded(StressEdgeIid(), [&]() -> HRESULT {
            if (const HRESULT hr = PutItemChecked(m_body.pressure, value, StressEdgeIid());
                hr != S_OK)
                return hr;
            FreeForPressure();
            return S_OK;
        });
    }
    HRESULT get_ForceXValue(double* value) override { return ForceNumber(0, value); }
    HRESULT put_ForceXValue(double value) override { return put_ForceX(NumberVariant(value)); }
    HRESULT get_ForceYValue(double* value) override { return ForceNumber(1, value); }
    HRESULT put_ForceYValue(double value) override { return put_ForceY(NumberVariant(value)); }
    HRESULT get_ForceX(VARIANT* value) override { return Force(0, m_body.fixedX, value); }
    HRESULT put_ForceX(VARIANT value) override { return PutForce(0, m_body.fixedX, value); }
    HRESULT get_ForceY(VARIANT* value) override { return Force(1, m_body.fixedY, value); }
    HRESULT put_ForceY(VARIANT value) override { return PutForce(1, m_body.fixedY, value); }
    HRESULT get_Polar(VARIANT_BOOL* value) override {
        return StressPointFlag(value, m_body.frame != 0);
    }
    HRESULT put_Polar(VARIANT_BOOL value) override {
        m_body.frame = value != 0 ? 1 : 0;
        return S_OK;
    }

  private:
    bool BothFixed() const { return m_body.fixedX && m_body.fixedY; }
    // Differs from the vertex in its loads: pressure counts here, and there are no springs.
    std::int32_t Condition() const {
        const bool loaded = StressPointSet(m_body.pressure) ||
                            StressPointSet(m_body.force.SubItem(0)) ||
                            StressPointSet(m_body.force.SubItem(1));
        return StressCondition(m_body.fixedX != 0, m_body.fixedY != 0, loaded);
    }
    // Converts a stored constant to the problem's unit. With 0.001 metres per unit, 0.005 is shown
    // as 5. Slopes must not pass through here: they are a length over a length and do not depend
    // on the unit.
    double Shown(float metres) const { return metres / m_metresPerUnit; }
    // Accepts a null pointer and still returns S_OK, unlike the other flag getters.
    static HRESULT Never(VARIANT_BOOL* value) {
        if (value != nullptr) *value = VARIANT_FALSE;
        return S_OK;
    }
    // A non-zero pressure on an edge fixed in both directions frees both, since nothing tells
    // which one should give way. An edge fixed in one direction keeps it, and a zero pressure
    // frees nothing.
    void FreeForPressure() {
        if (StressPointSet(m_body.pressure) && BothFixed()) m_body.fixedX = m_body.fixedY = 0;
    }
    // Replaces field[0] and leaves the slopes in field[1] and field[2] as they are. The range
    // check is made on the converted value, because that is the number cast to float.
    HRESULT FixConstant(std::array<float, 3>& field, int& fixed, double value) {
        const double metres = value * m_metresPerUnit;
        if (!StressPointIsFloat(metres)) return ReportErrorId(StressEdgeIid(), kIdsNotFinite);
        field[0] = static_cast<float>(metres);
        fixed = 1;
        return S_OK;
    }
    HRESULT FunctionOf(const std::array<float, 3>& field, int fixed, Corvane::LinFunc** value) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // A free direction is shown as a zero function although its old coefficients may still be
        // stored.
        const bool on = fixed != 0;
        return SUCCEEDED(CoLinFunc::Create(on ? Shown(field[0]) : 0.0, on ? field[1] : 0.0,
                                           on ? field[2] : 0.0, value))
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT FixFunction(std::array<float, 3>& field, int& fixed, Corvane::LinFunc* value) {
        if (value == nullptr) return E_POINTER;
        return Guarded(StressEdgeIid(), [&]() -> HRESULT {
            double v[3];
            if (const HRESULT hr = StressPointReadLinear(value, StressEdgeIid(), v); hr != S_OK)
                return hr;
            // Only the constant is scaled. With 0.001 metres per unit, a function 5 + 0.1 x is
            // stored as 0.005 and 0.1. The array and the flag are written after the last check, so
            // a refused function changes nothing.
            const double metres = v[0] * m_metresPerUnit;
            if (!StressPointIsFloat(metres)) return ReportErrorId(StressEdgeIid(), kIdsNotFinite);
            field = {static_cast<float>(metres), static_cast<float>(v[1]),
                     static_cast<float>(v[2])};
            fixed = 1;
            return S_OK;
        });
    }
    // Gives 0 for a fixed direction without looking at the item, which may still hold an older
    // force.
    HRESULT ForceNumber(int index, double* value) {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        if (index == 0 ? m_body.fixedX : m_body.fixedY) return S_OK;
        return Guarded(StressEdgeIid(),
                       [&] { return StressPointNumberOf(m_body.force.SubItem(index), value); });
    }
    HRESULT Force(int index, int fixed, VARIANT* value) {
        if (value == nullptr) return E_POINTER;
        VariantInit(value);
        if (fixed) return S_OK;
        return Guarded(StressEdgeIid(),
                       [&] { return GetItemVariant(m_body.force.SubItem(index), value); });
    }
    // Follows the vertex rule: a non-zero force frees its own direction and leaves the other one
    // alone, and a zero force keeps the displacement.
    HRESULT PutForce(int index, int& fixed, const VARIANT& value) {
        return Guarded(StressEdgeIid(), [&]() -> HRESULT {
            DataItemSingleRW<float>& item = m_body.force.SubItem(index);
            if (const HRESULT hr = PutItemChecked(item, value, StressEdgeIid()); hr != S_OK)
                return hr;
            if (StressPointSet(item)) fixed = 0;
            return S_OK;
        });
    }

    SAEdgeBody m_body;
    // Metres in one length unit of the problem; the default of 1 means no conversion until Load
    // sets it.
    double m_metresPerUnit = 1.0;
};

}  // namespace

// Writes *out only on success, and Detach hands the object's reference to the caller.
HRESULT MakeStressVertex(const DataEditor::Item* record, IDispatch** out) {
    ComPtr<CoLabelNodeSA> made;
    if (const HRESULT hr = NewContentObject(made); FAILED(hr)) return hr;
    made->Load(record);
    *out = static_cast<IDispatch*>(static_cast<Corvane::LabelVertex*>(made.Detach()));
    return S_OK;
}

// Builds a fresh body from the interface, so any object offering StressVertexIface can be stored.
// The order matters: Empty decides whether anything is read, the condition code decides which
// directions are fixed, and the values follow. *out changes only in the final swap.
HRESULT ReadStressVertex(IDispatch* content, LabelBody* out) {
    ComPtr<StressVertexIface> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    SANodeBody body;
    VARIANT_BOOL flag = VARIANT_TRUE;
    if (const HRESULT hr = source->get_Empty(&flag); FAILED(hr)) return hr;
    // An empty vertex is encoded as a default body, so its Polar flag is not carried over.
    if (flag == VARIANT_FALSE) {
        if (const HRESULT hr = source->get_Polar(&flag); FAILED(hr)) return hr;
        body.frame = flag != 0 ? 1 : 0;
        std::int32_t condition = 0;
        if (const HRESULT hr = source->get_ConditionType(&condition); FAILED(hr)) return hr;
        bool fixX = false, fixY = false;
        // Refuses a code other than 0, 2, 5, 6 and 7, which an object made elsewhere could report.
        if (!StressFixedBy(condition, fixX, fixY))
            return ReportErrorId(StressVertexIid(), kIdsForeignCondition);
        double d = 0;
        if (fixX) {
            if (const HRESULT hr = source->get_DisplacementX(&d); FAILED(hr)) return hr;
            if (!StressPointIsFloat(d)) return ReportErrorId(StressVertexIid(), kIdsNotFinite);
            body.constrainedX = 1;
            body.displacementX = static_cast<float>(d);
        }
        if (fixY) {
            if (const HRESULT hr = source->get_DisplacementY(&d); FAILED(hr)) return hr;
            if (!StressPointIsFloat(d)) return ReportErrorId(StressVertexIid(), kIdsNotFinite);
            body.constrainedY = 1;
            body.displacementY = static_cast<float>(d);
        }
        // With both directions fixed, forces and springs have no effect and are left at their
        // defaults. With one fixed, both directions are read; the vertex content above gives an
        // empty VARIANT for the force of the fixed one.
        if (!(fixX && fixY)) {
            for (int i = 0; i < 2; ++i) {
                Variant force;
                const HRESULT got =
                    i == 0 ? source->get_ForceX(&force) : source->get_ForceY(&force);
                if (FAILED(got)) return got;
                if (const HRESULT hr =
                        PutItemVariant(body.force.SubItem(i), force, StressVertexIid());
                    hr != S_OK)
                    return hr;
            }
            ComPtr<Corvane::Spring> springX, springY;
            if (const HRESULT hr = source->get_SpringX(springX.Receive()); FAILED(hr)) return hr;
            if (const HRESULT hr = source->get_SpringY(springY.Receive()); FAILED(hr)) return hr;
            // The outputs are displacement, then stiffness. A null spring ends the reading with
            // E_FAIL, so a free vertex has to offer a spring object for each direction, if only
            // one of zeros.
            if (const HRESULT hr = StressVertexSpring(springX.Get(), body.springDX, body.springKX);
                hr != S_OK)
                return hr;
            if (const HRESULT hr = StressVertexSpring(springY.Get(), body.springDY, body.springKY);
                hr != S_OK)
                return hr;
        }
    }
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

// Needs the problem's summary because displacement constants cross in its length unit. The factor
// is taken once, when the object is made, and later changes to the summary do not reach it.
HRESULT MakeStressEdge(const DataEditor::Item* record, const ProblemSummary& summary,
                       IDispatch** out) {
    ComPtr<CoLabelEdgeSA> made;
    if (const HRESULT hr = NewContentObject(made); FAILED(hr)) return hr;
    made->Load(record, MetresPerUnit(summary.lengthUnit));
    *out = static_cast<IDispatch*>(static_cast<Corvane::LabelEdge*>(made.Detach()));
    return S_OK;
}

// Same course as ReadStressVertex, with displacements as functions and a pressure in place of the
// springs. The summary has to give the same length unit as the one the content was made with, or
// the constants would be scaled wrongly on the way back to metres.
HRESULT ReadStressEdge(IDispatch* content, const ProblemSummary& summary, LabelBody* out) {
    ComPtr<StressEdgeIface> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    const double metresPerUnit = MetresPerUnit(summary.lengthUnit);
    SAEdgeBody body;
    VARIANT_BOOL flag = VARIANT_TRUE;
    if (const HRESULT hr = source->get_Empty(&flag); FAILED(hr)) return hr;
    if (flag == VARIANT_FALSE) {
        if (const HRESULT hr = source->get_Polar(&flag); FAILED(hr)) return hr;
        body.frame = flag != 0 ? 1 : 0;
        std::int32_t condition = 0;
        if (const HRESULT hr = source->get_ConditionType(&condition); FAILED(hr)) return hr;
        bool fixX = false, fixY = false;
        if (!StressFixedBy(condition, fixX, fixY))
            return ReportErrorId(StressEdgeIid(), kIdsForeignCondition);
        for (int axis = 0; axis < 2; ++axis) {
            // A free direction is skipped, so its displacement and flag stay at the defaults of
            // the new body.
            if (!(axis == 0 ? fixX : fixY)) continue;
            ComPtr<Corvane::LinFunc> function;
            const HRESULT got = axis == 0 ? source->get_DisplacementXFunction(function.Receive())
                                          : source->get_DisplacementYFunction(function.Receive());
            if (FAILED(got)) return got;
            if (!function) return E_FAIL;
            double v[3];
            if (const HRESULT hr = StressPointReadLinear(function.Get(), StressEdgeIid(), v);
                hr != S_OK)
                return hr;
            // Undoes the division in Shown: a constant of 5 with 0.001 metres per unit is stored
            // as 0.005. The slopes are copied unscaled.
            const double metres = v[0] * metresPerUnit;
            if (!StressPointIsFloat(metres)) return ReportErrorId(StressEdgeIid(), kIdsNotFinite);
            auto& field = axis == 0 ? body.displacementX : body.displacementY;
            field = {static_cast<float>(metres), static_cast<float>(v[1]),
                     static_cast<float>(v[2])};
            (axis == 0 ? body.fixedX : body.fixedY) = 1;
        }
        // A fully fixed edge has no use for a pressure, in line with BothFixed in the edge
        // content.
        if (!(fixX && fixY)) {
            Variant pressure;
            if (const HRESULT hr = source->get_Pressure(&pressure); FAILED(hr)) return hr;
            if (const HRESULT hr = PutItemVariant(body.pressure, pressure, StressEdgeIid());
                hr != S_OK)
                return hr;
        }
        // Forces are asked for in both directions whatever is fixed. The edge content above
        // answers with an empty VARIANT for a fixed direction. The VARIANT is declared inside the
        // loop so that each direction starts with a fresh one.
        for (int i = 0; i < 2; ++i) {
            Variant force;
            const HRESULT got = i == 0 ? source->get_ForceX(&force) : source->get_ForceY(&force);
            if (FAILED(got)) return got;
            if (const HRESULT hr = PutItemVariant(body.force.SubItem(i), force, StressEdgeIid());
                hr != S_OK)
                return hr;
        }
    }
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

}  // namespace Automation
