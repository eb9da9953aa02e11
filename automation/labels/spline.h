#pragma once
// Spline: one material curve of a block label content as a collection of
// points a client reads, extends, edits and checks.
//
// The object is a live view of the content's curve (the content owns the
// curve; the object holds the content, so the curve lives as long as the
// object). Points cross as Point objects with X the abscissa and Y the stored
// value minus the shift (for a B-H curve: B, and H while the curve stores
// H + |Hc|). Add and SetValue check a point against the curve's limits
// (30023 a coordinate that must not be negative is, 30024 one that must be
// positive is not, 30029 a shifted value not positive while the shift is
// above 0) and refuse numbers that are not finite (10046); a refused point
// changes nothing. Check validates the whole curve (30025 a rising curve
// that does not rise or turns inside a segment, 30026 and 30027 a curve
// leaving its sign rule). Item out of range answers S_FALSE with error
// 10001 recorded; IndexAt reports the 1-based position of the last point at
// or below the abscissa. Reluctivity at B = 0 gives the curve's limit there
// (its slope), not a division by zero.
//
// A curve may be stored with cubics of its own (an analytic curve such as
// H = a B + k B^3 as one segment), which its points alone do not give:
// Fitted tells such a curve apart, and Coefficient reads and writes each
// segment's cubic as stored, so that a client can carry the curve exactly.
// Add, SetValue and Remove make the curve the spline of its points again.
//
// The object is its own enumerator; Item and Count leave the enumeration
// where it is.

#include <cstdint>

#include "corvane/corvane.h"
#include "data/label_body.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"

namespace Automation {

// The kinds of curves and their rules.
enum class SplineKind : std::int32_t {
    kMagnetisation = 0,  // H over B: rising, B > 0, H + shift > 0
    kConductivity = 1,   // over temperature: T >= 0, value > 0
    kHeatSource = 2,     // over temperature: T >= 0, any value
    kSpecificHeat = 3,   // over temperature: T >= 0, value > 0
};

class CoSpline;

// The content that owns a curve hears when its curve object goes, so that
// its next request makes a new one.
class SplineOwner {
  public:
    virtual void SplineGone(CoSpline* spline) = 0;

  protected:
    ~SplineOwner() = default;
};

class CoSpline : public DispatchImpl<CoSpline, Corvane::Spline>,
                 public IEnumVARIANT,
                 public SupportErrorInfoImpl<Corvane::Spline> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Spline, IEnumVARIANT, ISupportErrorInfo>(this, iid);
    }

    // A new object over `curve` of the content `owner` (held), with the
    // curve's kind and shift; one reference in *out, the object in *made.
    static HRESULT Create(LabelCurve* curve, Corvane::LabelBlock* owner, SplineOwner* hooks,
                          SplineKind kind, double shift, CoSpline** made);
    ~CoSpline();

    LabelCurve* Curve() const { return m_curve; }
    void SetShiftValue(double shift) { m_shift = shift; }
    double ShiftValue() const { return m_shift; }

    // IEnumVARIANT.
    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) override;
    HRESULT Skip(std::uint32_t celt) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** ppEnum) override;

    // Spline.
    HRESULT get__NewEnum(IUnknown** value) override;
    HRESULT get_Item(VARIANT index, Corvane::Point** value) override;
    HRESULT get_Count(std::int32_t* value) override;
    HRESULT get_Application(Corvane::IApplication** value) override;
    HRESULT get_ProblemType(std::int32_t* value) override;
    HRESULT get_Parent(Corvane::LabelBlock** value) override;
    HRESULT get_Kind(std::int32_t* value) override;
    HRESULT IndexAt(double abscissa, std::int32_t* value) override;
    HRESULT Add(Corvane::Point* point, std::int32_t* value) override;
    HRESULT Remove(std::int32_t position) override;
    HRESULT SetValue(std::int32_t position, double value) override;
    HRESULT Check() override;
    HRESULT Reluctivity(double abscissa, double* derivative, double* value) override;
    HRESULT get_Shift(double* value) override;
    HRESULT put_Shift(double value) override;
    HRESULT get_Monotonic(VARIANT_BOOL* value) override;
    HRESULT put_Monotonic(VARIANT_BOOL value) override;
    HRESULT get_Fitted(VARIANT_BOOL* value) override;
    HRESULT get_Coefficient(std::int32_t position, std::int32_t order, double* value) override;
    HRESULT put_Coefficient(std::int32_t position, std::int32_t order, double value) override;

  private:
    // S_OK when (x, shifted value v) keeps the curve's limits; else the
    // error, reported.
    HRESULT CheckPoint(double x, double v) const;
    int AbscissaLimit() const;
    int ValueLimit() const;

    LabelCurve* m_curve = nullptr;
    ComPtr<Corvane::LabelBlock> m_owner;
    SplineOwner* m_hooks = nullptr;
    SplineKind m_kind = SplineKind::kMagnetisation;
    double m_shift = 0.0;
    bool m_monotonic = false;
    int m_next = 0;  // the enumeration's next point
};

// Copies the points of any Spline object, read through its interface (Count,
// Shift, Item 1..n), into `curve` as (X, Y + shift), the curve then being the
// spline through them; a point that cannot be read is passed over. A curve
// object of this program gives its nodes with their coefficients instead.
// `curve` is emptied first; its empty value is kept. *stored: whether any
// point was stored.
HRESULT CopySplineToCurve(Corvane::Spline* spline, LabelCurve& curve, bool* stored);

}  // namespace Automation
