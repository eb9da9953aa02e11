// The block label content of magnetostatics (and transient magnetics): a
// permeability pair or a B-H curve, a current source, the coercive force of
// a magnet and the conductivity. The body holds the absolute reluctivity
// 1/mu (m/H); permeabilities cross as absolute or relative (to mu0) values.

#include <cmath>

#include "automation/labels/content_items.h"
#include "automation/labels/content_kinds.h"
#include "automation/labels/spline.h"
#include "automation/value_objects.h"
#include "data/labels_magnetic.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"

namespace Automation {

namespace {

using MagneticIface = Corvane::LabelBlockMS;
const IID& MagneticIid() { return MagneticIface::kIid; }

// Relative permeabilities are multiplied by this on the way in and divided by it on the way out,
// so both directions must use the same constant for a value to come back as it was put.
constexpr double kMagneticMu0 = 1.2566370614359173e-6;  // H/m
constexpr std::uint32_t kIdsPermeabilityNegative = 30006;

// Guards each narrowing to the body's float fields: a double beyond the float range must not be
// converted, so 1e39 is refused although it is finite as a double.
bool MagneticIsFloat(double value) {
    return std::isfinite(value) && std::fabs(value) <= 3.402823466e38;
}

// The permeability a reluctivity stands for (0 for 0).
double MagneticPermeability(float reluctivity, VARIANT_BOOL absolute) {
    // Zero has no reciprocal, so it crosses as 0; PutPermeability turns 0 back into 0, and an
    // unset direction survives being read and written again.
    if (reluctivity == 0) return 0.0;
    const double mu = 1.0 / reluctivity;
    // A stored 795.7747 gives about 0.00125664 H/m as an absolute value and about 1000 as a
    // relative one.
    return absolute != 0 ? mu : mu / kMagneticMu0;
}

// State lives in m_body: Load decodes it, the properties read and write it directly, and the curve
// object from CurveObject edits m_body.curve through a pointer. The nonlinear flag decides which
// material description counts: put_Spline sets it, PutPermeability and Clear take it down.
class CoLabelAreaMS : public DispatchImpl<CoLabelAreaMS, MagneticIface>,
                      public SupportErrorInfoImpl<MagneticIface, Corvane::LabelBlock>,
                      public SplineOwner {
  public:
    // The three IUnknown methods stay pure, so this class cannot be created by itself; a derived
    // class has to supply the reference count.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<MagneticIface, Corvane::LabelBlock, ISupportErrorInfo>(this, iid);
    }

    // Without a record the body keeps its constructed defaults, which is how a new content starts.
    void Load(const DataEditor::Item* record) {
        if (record != nullptr) m_body.Decode(*record);
    }
    // Called from the destructor of the curve object. Without it m_spline would keep pointing at
    // freed memory and the next CurveObject call would hand that out.
    void SplineGone(CoSpline* spline) override {
        if (m_spline == spline) m_spline = nullptr;
    }

    HRESULT get_Application(Corvane::IApplication** value) override {
        return GetApplicationObject(value);
    }
    HRESULT get_Kind(std::int32_t* value) override { return Set(value, 3); }
    HRESULT get_ProblemType(std::int32_t* value) override { return Set(value, 1); }
    // An exact comparison of the stored floats; the nonlinear flag plays no part in it.
    HRESULT get_Anisotropic(VARIANT_BOOL* value) override {
        return Flag(value, m_body.reluctivity1 != m_body.reluctivity2);
    }
    // Only the first reluctivity and the curve flag decide. ReadMagneticBlock asks this first and
    // reads none of the other properties when the answer is true.
    HRESULT get_Empty(VARIANT_BOOL* value) override {
        return Flag(value, m_body.reluctivity1 == 0 && m_body.nonlinear == 0);
    }
    HRESULT get_Nonlinear(VARIANT_BOOL* value) override {
        return Flag(value, m_body.nonlinear != 0);
    }
    HRESULT get_Polar(VARIANT_BOOL* value) override { return Flag(value, m_body.frame != 0); }
    HRESULT put_Polar(VARIANT_BOOL value) override {
        // VARIANT_TRUE is -1, so any nonzero value is brought to 1 before it goes into the body.
        m_body.frame = value != 0 ? 1 : 0;
        return S_OK;
    }
    // Only the material is reset. The nodes of the curve stay in the body with the flag down, and
    // the source, coercive force and conductivity are kept.
    HRESULT Clear() override {
        m_body.reluctivity1 = m_body.reluctivity2 = 0;
        m_body.nonlinear = 0;
        return S_OK;
    }

    HRESULT get_PermeabilityX(VARIANT_BOOL absolute, double* value) override {
        return Number(value, MagneticPermeability(m_body.reluctivity1, absolute));
    }
    HRESULT put_PermeabilityX(VARIANT_BOOL absolute, double value) override {
        return PutPermeability(m_body.reluctivity1, absolute, value);
    }
    HRESULT get_PermeabilityY(VARIANT_BOOL absolute, double* value) override {
        return Number(value, MagneticPermeability(m_body.reluctivity2, absolute));
    }
    HRESULT put_PermeabilityY(VARIANT_BOOL absolute, double value) override {
        return PutPermeability(m_body.reluctivity2, absolute, value);
    }
    HRESULT get_Spline(Corvane::Spline** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // A linear material answers S_FALSE with a null object, which a FAILED test does not
        // catch; callers must test the pointer as well.
        if (m_body.nonlinear == 0) return S_FALSE;
        return CurveObject(value);
    }
    HRESULT put_Spline(Corvane::Spline* value) override {
        if (value == nullptr) return E_POINTER;
        return Guarded(MagneticIid(), [&]() -> HRESULT {
            // This content's own curve object shows the curve already; any
            // other's points are copied in.
            if (m_spline == nullptr || static_cast<Corvane::Spline*>(m_spline) != value) {
                bool stored = false;
                if (const HRESULT hr = CopySplineToCurve(value, m_body.curve, &stored); hr != S_OK)
                    return hr;
            }
            // Set last, so a curve that could not be copied leaves the content linear or nonlinear
            // as it was.
            m_body.nonlinear = 1;
            return S_OK;
        });
    }
    HRESULT get_LoadingValue(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return Guarded(MagneticIid(), [&]() -> HRESULT {
            Variant held;
            if (const HRESULT hr = GetItemVariant(m_body.source, &held); FAILED(hr)) return hr;
            *value = NumberOfVariant(held);
            return S_OK;
        });
    }
    // Takes the same way as put_Loading, so a plain number passes the same check as any other
    // source value.
    HRESULT put_LoadingValue(double value) override { return put_Loading(NumberVariant(value)); }
    HRESULT get_TotalCurrent(VARIANT_BOOL* value) override {
        return Flag(value, m_body.totalCurrent != 0);
    }
    HRESULT put_TotalCurrent(VARIANT_BOOL value) override {
        m_body.totalCurrent = value != 0 ? 1 : 0;
        return S_OK;
    }
    HRESULT get_RadialCurrent(VARIANT_BOOL* value) override {
        return Flag(value, m_body.optionC != 0);
    }
    HRESULT put_RadialCurrent(VARIANT_BOOL value) override {
        m_body.optionC = value != 0 ? 1 : 0;
        return S_OK;
    }
    HRESULT get_SerialConductors(VARIANT_BOOL* value) override {
        return Flag(value, m_body.serial != 0);
    }
    HRESULT put_SerialConductors(VARIANT_BOOL value) override {
        m_body.serial = value != 0 ? 1 : 0;
        return S_OK;
    }
    HRESULT get_CoerciveForce(Corvane::Point** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(MagneticIid(), [&]() -> HRESULT {
            ComObject<CoPoint>* point = nullptr;
            if (const HRESULT hr = ComObject<CoPoint>::CreateInstance(&point); FAILED(hr))
                return hr;
            // The smart pointer owns the new point until Detach gives that reference to the
            // caller, so an early exit in between releases it.
            ComPtr<CoPoint> held(point);
            held->Set(m_body.coerciveX, m_body.coerciveY);
            *value = held.Detach();
            return S_OK;
        });
    }
    HRESULT put_CoerciveForce(Corvane::Point* value) override {
        if (value == nullptr) return E_POINTER;
        return Guarded(MagneticIid(), [&]() -> HRESULT {
            double x = 0, y = 0;
            if (const HRESULT hr = ReadPoint(value, x, y); hr != S_OK) return hr;
            m_body.coerciveX = static_cast<float>(x);
            m_body.coerciveY = static_cast<float>(y);
            // The nodes keep their stored H; only what the live curve object shows moves. With a
            // coercive force of (600, 800) the shift is 1000, and a stored H of 1500 is shown as
            // 500.
            if (m_spline != nullptr) m_spline->SetShiftValue(Shift());
            return S_OK;
        });
    }
    // Fills the curve but leaves the nonlinear flag alone: a linear content stays linear until the
    // client passes the object to put_Spline, which recognises it as its own and copies nothing.
    HRESULT NewSpline(Corvane::Spline** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(MagneticIid(), [&]() -> HRESULT {
            // The straight line H = nu B of the linear material.
            const float nu = m_body.reluctivity1;
            m_body.curve.ClearNodes();
            SplineMisc::splineNode origin;
            origin.b = nu;
            m_body.curve.AppendNode(origin);
            // The same slope is kept as the empty value, so Reluctivity still answers nu after the
            // client has removed the points.
            m_body.curve.SetEmptyValue(nu);
            return CurveObject(value) == S_OK ? S_OK : S_FALSE;
        });
    }
    HRESULT get_Loading(VARIANT* value) override {
        return Guarded(MagneticIid(), [&] { return GetItemVariant(m_body.source, value); });
    }
    HRESULT put_Loading(VARIANT value) override {
        return Guarded(MagneticIid(),
                       [&] { return PutItemChecked(m_body.source, value, MagneticIid()); });
    }
    HRESULT get_Conductivity(double* value) override { return Number(value, m_body.conductivity); }
    HRESULT put_Conductivity(double value) override {
        if (!MagneticIsFloat(value)) return ReportErrorId(MagneticIid(), kIdsNotFinite);
        m_body.conductivity = static_cast<float>(value);
        return S_OK;
    }

    // Public because ReadMagneticBlock uses it too. On S_OK both coordinates fit a float, which
    // the casts in the callers depend on.
    static HRESULT ReadPoint(Corvane::Point* point, double& x, double& y) {
        if (const HRESULT hr = point->get_X(&x); FAILED(hr)) return hr;
        if (const HRESULT hr = point->get_Y(&y); FAILED(hr)) return hr;
        if (!MagneticIsFloat(x) || !MagneticIsFloat(y))
            return ReportErrorId(MagneticIid(), kIdsNotFinite);
        return S_OK;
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
    // The magnitude of the coercive force vector, whatever its direction: (3, 4) gives 5.
    double Shift() const { return std::hypot(m_body.coerciveX, m_body.coerciveY); }
    // Turns a permeability into the stored reluctivity: 1000 relative is 0.00125664 H/m, stored as
    // about 795.77. Every check comes before the first write, so a refused value changes neither
    // the field nor the nonlinear flag.
    HRESULT PutPermeability(float& field, VARIANT_BOOL absolute, double value) {
        if (!std::isfinite(value)) return ReportErrorId(MagneticIid(), kIdsNotFinite);
        if (value < 0) return ReportErrorId(MagneticIid(), kIdsPermeabilityNegative);
        const double mu = absolute != 0 ? value : value * kMagneticMu0;
        const double nu = mu == 0 ? 0.0 : 1.0 / mu;
        // A finite input can still overflow here: an absolute 1e-40 gives a reluctivity of 1e40,
        // which no float holds.
        if (!MagneticIsFloat(nu)) return ReportErrorId(MagneticIid(), kIdsNotFinite);
        field = static_cast<float>(nu);
        m_body.nonlinear = 0;
        return S_OK;
    }
    // The one live object of the B-H curve, made when there is none.
    HRESULT CurveObject(Corvane::Spline** value) {
        // Sharing one object matters because put_CoerciveForce updates the shift of only the
        // object remembered here. The AddRef is the caller's reference.
        if (m_spline != nullptr) {
            m_spline->AddRef();
            *value = m_spline;
            return S_OK;
        }
        CoSpline* made = nullptr;
        // This content is passed twice: as the owner, which the curve object holds so that the
        // curve pointer stays valid, and as the hook that hears of its end.
        if (const HRESULT hr = CoSpline::Create(&m_body.curve, this, this,
                                                SplineKind::kMagnetisation, Shift(), &made);
            FAILED(hr))
            return hr;
        // The single reference from Create goes to the caller; m_spline only remembers the
        // address. Holding it too would make a cycle that is never released.
        m_spline = made;
        *value = made;
        return S_OK;
    }

    MSAreaBody m_body;
    CoSpline* m_spline = nullptr;  // not held: it holds this content
};

}  // namespace

// Makes a content from a stored record, or a default one for null. The reference passes to the
// caller, and out is written only on success.
HRESULT MakeMagneticBlock(const DataEditor::Item* record, IDispatch** out) {
    ComPtr<CoLabelAreaMS> made;
    if (const HRESULT hr = NewContentObject(made); FAILED(hr)) return hr;
    made->Load(record);
    *out = static_cast<IDispatch*>(static_cast<Corvane::LabelBlock*>(made.Detach()));
    return S_OK;
}

// The reverse of MakeMagneticBlock, but it reads through the interface rather than from m_body, so
// any object offering the interface will do. That is why values are checked again here. The result
// is built aside, and out stays untouched on every failure.
HRESULT ReadMagneticBlock(IDispatch* content, LabelBody* out) {
    ComPtr<MagneticIface> source;
    if (const HRESULT hr = ContentInterface(content, source, Corvane::Label::kIid); hr != S_OK)
        return hr;
    MSAreaBody body;
    VARIANT_BOOL flag = VARIANT_TRUE;
    if (const HRESULT hr = source->get_Empty(&flag); FAILED(hr)) return hr;
    if (flag == VARIANT_FALSE) {
        if (const HRESULT hr = source->get_Nonlinear(&flag); FAILED(hr)) return hr;
        if (flag != VARIANT_FALSE) {
            ComPtr<Corvane::Spline> curve;
            if (const HRESULT hr = source->get_Spline(curve.Receive()); FAILED(hr)) return hr;
            // Nonlinear said there is a curve, so a successful call without an object counts as a
            // failure.
            if (!curve) return E_FAIL;
            bool stored = false;
            // The copied H values already include the shift of the source curve, so the coercive
            // force read further down is not added to them.
            if (const HRESULT hr = CopySplineToCurve(curve.Get(), body.curve, &stored); hr != S_OK)
                return hr;
            // Keeps the starting slope as the reluctivity of the curve without points, matching
            // what NewSpline sets up.
            if (body.curve.Count() > 0) body.curve.SetEmptyValue(body.curve.At(0).b);
            body.nonlinear = 1;
        } else {
            float* fields[2] = {&body.reluctivity1, &body.reluctivity2};
            for (int i = 0; i < 2; ++i) {
                // Asked for as absolute values, so mu0 does not enter and only the reciprocal is
                // left to take. Zero stands for an unset direction and stays 0.
                double mu = 0;
                const HRESULT got = i == 0 ? source->get_PermeabilityX(VARIANT_TRUE, &mu)
                                           : source->get_PermeabilityY(VARIANT_TRUE, &mu);
                if (FAILED(got)) return got;
                if (!std::isfinite(mu) || mu < 0)
                    return ReportErrorId(MagneticIid(), kIdsPermeabilityNegative);
                const double nu = mu == 0 ? 0.0 : 1.0 / mu;
                if (!MagneticIsFloat(nu)) return ReportErrorId(MagneticIid(), kIdsNotFinite);
                *fields[i] = static_cast<float>(nu);
            }
        }
        Variant loading;
        if (const HRESULT hr = source->get_Loading(&loading); FAILED(hr)) return hr;
        if (const HRESULT hr = PutItemVariant(body.source, loading, MagneticIid()); hr != S_OK)
            return hr;
        ComPtr<Corvane::Point> coercive;
        if (const HRESULT hr = source->get_CoerciveForce(coercive.Receive()); FAILED(hr)) return hr;
        // A source may answer without a point; the coercive force then keeps its default.
        if (coercive) {
            double x = 0, y = 0;
            if (const HRESULT hr = CoLabelAreaMS::ReadPoint(coercive.Get(), x, y); hr != S_OK)
                return hr;
            body.coerciveX = static_cast<float>(x);
            body.coerciveY = static_cast<float>(y);
        }
        // Pairs each flag getter with the body field it fills, so one loop does the error check
        // and the reduction to 0 or 1. A further flag needs only another row.
        struct Switch {
            HRESULT (MagneticIface::*get)(VARIANT_BOOL*);
            int* field;
        };
        const Switch switches[] = {{&MagneticIface::get_Polar, &body.frame},
                                   {&MagneticIface::get_TotalCurrent, &body.totalCurrent},
                                   {&MagneticIface::get_SerialConductors, &body.serial},
                                   {&MagneticIface::get_RadialCurrent, &body.optionC}};
        for (const Switch& each : switches) {
            VARIANT_BOOL on = VARIANT_FALSE;
            if (const HRESULT hr = (source.Get()->*each.get)(&on); FAILED(hr)) return hr;
            *each.field = on != 0 ? 1 : 0;
        }
        double conductivity = 0;
        if (const HRESULT hr = source->get_Conductivity(&conductivity); FAILED(hr)) return hr;
        if (!MagneticIsFloat(conductivity)) return ReportErrorId(MagneticIid(), kIdsNotFinite);
        body.conductivity = static_cast<float>(conductivity);
    }
    LabelBody encoded;
    body.Encode(encoded);
    out->swap(encoded);
    return S_OK;
}

}  // namespace Automation
