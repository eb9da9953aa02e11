/*
 * Gives clients a COM view of a curve that lives inside a label content. The object holds the
 * owning content, which keeps the raw curve pointer valid, and edits the nodes in place. Stored
 * values include the shift: it is added to what comes in and subtracted from what is shown. Single
 * points are checked for sign as they are added, while Check judges the shape of the whole curve
 * on request. One cursor serves the enumeration, and CopySplineToCurve carries any spline object
 * into a content's own curve.
 */
#include "automation/labels/spline.h"

#include <cmath>

#include "automation/automation_errors.h"
#include "automation/value_objects.h"
#include "base/curve_point.h"

namespace Automation {

namespace {

constexpr std::uint32_t kIdsCurveNegative = 30023;
constexpr std::uint32_t kIdsCurveNotPositive = 30024;
constexpr std::uint32_t kIdsCurveNotRising = 30025;
constexpr std::uint32_t kIdsCurveLeavesPositive = 30026;
constexpr std::uint32_t kIdsCurveLeavesNotNegative = 30027;
// Takes the place of the plain "not positive" message when a shift is in force, since the value
// the client typed is then not the one that failed.
constexpr std::uint32_t kIdsCurveShiftedNotPositive = 30029;

// Sign rules of a coordinate.
constexpr int kSplineAnySign = 0;
// Zero is allowed.
constexpr int kSplineNotNegative = 1;
// Zero is refused as well.
constexpr int kSplinePositive = 2;

const IID& SplineIid() { return Corvane::Spline::kIid; }

// Makes a free-standing point: changing it later does not touch the curve, which is edited through
// Add and SetValue.
HRESULT SplineNewPoint(double x, double y, Corvane::Point** out) {
    ComObject<CoPoint>* point = nullptr;
    if (const HRESULT hr = ComObject<CoPoint>::CreateInstance(&point); FAILED(hr)) return hr;
    ComPtr<CoPoint> held(point);
    held->Set(x, y);
    *out = held.Detach();
    return S_OK;
}

// The bound is the float range, because node numbers are narrowed to float; a larger finite double
// is refused too.
bool SplineFinite(double value) {
    return std::isfinite(value) && std::fabs(value) <= 3.402823466e38;
}

}  // namespace

HRESULT CoSpline::Create(LabelCurve* curve, Corvane::LabelBlock* owner, SplineOwner* hooks,
                         SplineKind kind, double shift, CoSpline** made) {
    ComObject<CoSpline>* object = nullptr;
    if (const HRESULT hr = ComObject<CoSpline>::CreateInstance(&object); FAILED(hr)) return hr;
    // This first reference belongs to the caller, who gets it through made.
    object->AddRef();
    object->m_curve = curve;
    object->m_owner = owner;
    object->m_hooks = hooks;
    object->m_kind = kind;
    object->m_shift = shift;
    // A B-H curve starts with the rising test on, the other kinds with the sign test;
    // put_Monotonic can change that.
    object->m_monotonic = kind == SplineKind::kMagnetisation;
    *made = object;
    return S_OK;
}

// Tells the content to forget this object. Clones carry no hook and go silently, so they cannot
// clear the slot of the object they were copied from.
CoSpline::~CoSpline() {
    // The owner is still held here: members go after this body.
    if (m_hooks != nullptr) m_hooks->SplineGone(this);
}

// A B-H curve takes no point at or below x = 0; the other kinds accept zero.
int CoSpline::AbscissaLimit() const {
    return m_kind == SplineKind::kMagnetisation ? kSplinePositive : kSplineNotNegative;
}

int CoSpline::ValueLimit() const {
    switch (m_kind) {
        case SplineKind::kMagnetisation:
        case SplineKind::kConductivity:
        case SplineKind::kSpecificHeat:
            return kSplinePositive;
        case SplineKind::kHeatSource:
            return kSplineAnySign;
    }
    // Reached only by a kind value outside the cases above, which then has no sign rule.
    return kSplineAnySign;
}

// Expects v with the shift already added, as it will be stored. With a shift of 1000 on a B-H
// curve, a shown H of -400 is checked as 600 and passes, while -1000 becomes 0 and is refused.
HRESULT CoSpline::CheckPoint(double x, double v) const {
    if (!SplineFinite(x) || !SplineFinite(v)) return ReportErrorId(SplineIid(), kIdsNotFinite);
    const int xLimit = AbscissaLimit();
    if (xLimit == kSplineNotNegative && x < 0) return ReportErrorId(SplineIid(), kIdsCurveNegative);
    if (xLimit == kSplinePositive && x <= 0)
        return ReportErrorId(SplineIid(), kIdsCurveNotPositive);
    const int vLimit = ValueLimit();
    if (vLimit == kSplineNotNegative && v < 0) return ReportErrorId(SplineIid(), kIdsCurveNegative);
    if (vLimit == kSplinePositive && v <= 0)
        return ReportErrorId(SplineIid(),
                             m_shift > 0 ? kIdsCurveShiftedNotPositive : kIdsCurveNotPositive);
    return S_OK;
}

// --- enumeration ---

HRESULT CoSpline::Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) {
    if (rgVar == nullptr) return E_POINTER;
    if (pCeltFetched != nullptr) *pCeltFetched = 0;
    // All slots are initialised first, so those beyond the last point are valid empty variants the
    // caller can clear.
    for (std::uint32_t i = 0; i < celt; ++i) VariantInit(&rgVar[i]);
    return Guarded(SplineIid(), [&]() -> HRESULT {
        std::uint32_t fetched = 0;
        while (fetched < celt && m_next < m_curve->Count()) {
            const SplineMisc::splineNode& node = m_curve->At(m_next++);
            Corvane::Point* point = nullptr;
            if (FAILED(SplineNewPoint(node.x, node.y - m_shift, &point))) break;
            rgVar[fetched].vt = VT_DISPATCH;
            // The variant takes over the point's reference; the caller releases it by clearing the
            // variant.
            rgVar[fetched].pdispVal = point;
            ++fetched;
        }
        if (pCeltFetched != nullptr) *pCeltFetched = fetched;
        // S_FALSE marks a short batch: asking for 4 with 3 points left gives 3 and S_FALSE.
        return fetched < celt ? S_FALSE : S_OK;
    });
}

HRESULT CoSpline::Skip(std::uint32_t celt) {
    const int remaining = m_curve->Count() - m_next;
    // Compared in 64 bits because remaining can be negative when points were removed behind the
    // cursor; a mixed 32-bit comparison would read that as a huge count. Such a cursor is brought
    // back to the end.
    if (static_cast<std::int64_t>(celt) > remaining) {
        m_next = m_curve->Count();
        return S_FALSE;
    }
    m_next += static_cast<int>(celt);
    return S_OK;
}

HRESULT CoSpline::Reset() {
    m_next = 0;
    return S_OK;
}

// Gives an enumerator with its own cursor over the same nodes: edits made through either object
// show in both. The shift and the rising flag are copied as they stand now.
HRESULT CoSpline::Clone(IEnumVARIANT** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    CoSpline* copy = nullptr;
    // The copy does not stand in the owner's slot: it tells nobody when it goes.
    if (const HRESULT hr = Create(m_curve, m_owner.Get(), nullptr, m_kind, m_shift, &copy);
        FAILED(hr))
        return hr;
    copy->m_monotonic = m_monotonic;
    copy->m_next = m_next;
    *ppEnum = static_cast<IEnumVARIANT*>(copy);
    return S_OK;
}

// --- Spline ---

HRESULT CoSpline::get__NewEnum(IUnknown** value) {
    if (value == nullptr) return E_POINTER;
    // The object is its own enumerator, so each new enumeration moves the one cursor back to the
    // start, also for one still under way. Clone gives a separate cursor.
    m_next = 0;
    *value = static_cast<IEnumVARIANT*>(this);
    AddRef();
    return S_OK;
}

HRESULT CoSpline::get_Item(VARIANT index, Corvane::Point** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return Guarded(SplineIid(), [&]() -> HRESULT {
        Variant copy;
        // Resolves a by-reference variant, as script callers pass, so the tests below see the
        // value itself.
        if (const HRESULT hr = VariantCopyInd(&copy, &index); FAILED(hr)) return hr;
        if (copy.vt == VT_EMPTY || (copy.vt == VT_BSTR && SysStringLen(copy.bstrVal) == 0))
            return ReportErrorId(SplineIid(), kIdsIndexEmpty);
        Variant number;
        // Text that reads as a number is accepted, so "2" finds the second point; other text
        // answers S_FALSE without an error.
        if (FAILED(VariantChangeType(&number, &copy, 0, VT_I4))) return S_FALSE;  // no names
        if (number.lVal < 1 || number.lVal > m_curve->Count()) {
            // Recorded for the client, answered as a thing that does not exist.
            ReportErrorId(SplineIid(), kIdsIndexOutOfRange);
            return S_FALSE;
        }
        // Positions count from 1 for clients and from 0 in the curve.
        const SplineMisc::splineNode& node = m_curve->At(number.lVal - 1);
        return SplineNewPoint(node.x, node.y - m_shift, value);
    });
}

HRESULT CoSpline::get_Count(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = m_curve->Count();
    return S_OK;
}

HRESULT CoSpline::get_Application(Corvane::IApplication** value) {
    return GetApplicationObject(value);
}

HRESULT CoSpline::get_ProblemType(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = 9;
    // Without an owner the preset 9 stays in place and S_FALSE marks it.
    if (!m_owner) return S_FALSE;
    return m_owner->get_ProblemType(value);
}

HRESULT CoSpline::get_Parent(Corvane::LabelBlock** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (!m_owner) return S_FALSE;
    *value = ComPtr<Corvane::LabelBlock>(m_owner).Detach();
    return S_OK;
}

HRESULT CoSpline::get_Kind(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = static_cast<std::int32_t>(m_kind);
    return S_OK;
}

// Position of the last point at or below the abscissa, counted from 1. With points at 0.5, 1 and
// 1.5, 1.2 gives 2, while 0.3 lies before them all and gives 0 with S_FALSE.
HRESULT CoSpline::IndexAt(double abscissa, std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = 0;
    int found = 0;
    for (int i = 0; i < m_curve->Count(); ++i)
        if (m_curve->At(i).x <= abscissa) found = i + 1;
    *value = found;
    return found > 0 ? S_OK : S_FALSE;
}

// The client's y is the shown value, so the shift is added before both the check and the store.
// The position returned is where the curve placed the point, not necessarily the end.
HRESULT CoSpline::Add(Corvane::Point* point, std::int32_t* value) {
    if (point == nullptr || value == nullptr) return E_POINTER;
    *value = 0;
    return Guarded(SplineIid(), [&]() -> HRESULT {
        if (m_curve == nullptr) return S_FALSE;
        double x = 0, y = 0;
        if (const HRESULT hr = point->get_X(&x); FAILED(hr)) return hr;
        if (const HRESULT hr = point->get_Y(&y); FAILED(hr)) return hr;
        if (const HRESULT hr = CheckPoint(x, y + m_shift); hr != S_OK) return hr;
        const int at = m_curve->SetPoint(x, y + m_shift);
        // A negative index is how SetPoint refuses a point.
        if (at < 0) return ReportErrorId(SplineIid(), kIdsNotFinite);
        *value = at + 1;
        return S_OK;
    });
}

// A position outside the curve is ignored and still answers S_OK.
HRESULT CoSpline::Remove(std::int32_t position) {
    if (position >= 1 && position <= m_curve->Count()) m_curve->RemovePoint(position - 1);
    return S_OK;
}

HRESULT CoSpline::SetValue(std::int32_t position, double value) {
    return Guarded(SplineIid(), [&]() -> HRESULT {
        if (position < 1 || position > m_curve->Count())
            return ReportErrorId(SplineIid(), kIdsIndexOutOfRange);
        // The node's own x goes back into SetPoint, which replaces the value there, so the
        // abscissa cannot move by this call.
        const double x = m_curve->At(position - 1).x;
        if (const HRESULT hr = CheckPoint(x, value + m_shift); hr != S_OK) return hr;
        if (m_curve->SetPoint(x, value + m_shift) < 0)
            return ReportErrorId(SplineIid(), kIdsNotFinite);
        return S_OK;
    });
}

// Judges the stored cubics, not just the points, since a curve through rising points can still dip
// between them. It changes nothing and reports the first fault found.
HRESULT CoSpline::Check() {
    const int count = m_curve->Count();
    if (m_monotonic) {
        for (int i = 0; i + 1 < count; ++i) {
            const SplineMisc::splineNode& p = m_curve->At(i);
            const SplineMisc::splineNode& q = m_curve->At(i + 1);
            // Written as a negation so that equal values, and any that do not compare, fail too.
            if (!(p.y < q.y)) return ReportErrorId(SplineIid(), kIdsCurveNotRising);
            // Where the cubic's slope b + 2 c t + 3 d t^2 vanishes inside the
            // segment, it turns.
            const double length = static_cast<double>(q.x) - p.x;
            // The coefficients count from the segment's left node, so t runs from 0 to length and
            // the roots are compared with that range.
            const double b = p.b, c = p.c, d = p.d;
            double roots[2];
            int n = 0;
            if (d == 0) {
                // Without a cubic term the slope is linear and has one zero at most; with c zero
                // as well the segment is straight and needs no test.
                if (c != 0) roots[n++] = -b / (2 * c);
            } else {
                const double disc = c * c - 3 * d * b;
                // A negative discriminant means the slope has no real zero, so the segment cannot
                // turn.
                if (disc >= 0) {
                    roots[n++] = (-c + std::sqrt(disc)) / (3 * d);
                    roots[n++] = (-c - std::sqrt(disc)) / (3 * d);
                }
            }
            // A zero slope counts only where the curve really turns. With b = 3, c = -3, d = 1 the
            // slope is 3(t - 1)^2: the root is 1, but c + 3d is 0 there, so it is a level
            // inflection and passes.
            for (int k = 0; k < n; ++k)
                if (roots[k] > 0 && roots[k] < length && c + 3 * d * roots[k] != 0)
                    return ReportErrorId(SplineIid(), kIdsCurveNotRising);
        }
        return S_OK;
    }
    const int vLimit = ValueLimit();
    // Fewer than two points leave no segment to examine.
    if (vLimit == kSplineAnySign || count < 2) return S_OK;
    const std::uint32_t id =
        vLimit == kSplineNotNegative ? kIdsCurveLeavesNotNegative : kIdsCurveLeavesPositive;
    auto below = [&](double v) { return vLimit == kSplinePositive ? v <= 0 : v < 0; };
    const double atZero = m_curve->Value(0.0);
    // The curve must also hold at x = 0, left of a first point that lies further up. A value of
    // exactly 0 is refused for conductivity and specific heat but let through for a B-H curve.
    if (atZero < 0 ||
        (AbscissaLimit() == kSplineNotNegative && vLimit == kSplinePositive && atZero == 0))
        return ReportErrorId(SplineIid(), id);
    for (int i = 0; i + 1 < count; ++i) {
        double lowest = 0;
        // Asks for the lowest value over the whole segment, because a cubic can sink below both of
        // its end points.
        m_curve->GetRange(m_curve->At(i).x, m_curve->At(i + 1).x, &lowest, nullptr);
        if (below(lowest)) return ReportErrorId(SplineIid(), id);
    }
    // Beyond the last point there is no further node to stop a fall, so a negative slope there
    // would carry the curve down through zero.
    if (m_curve->At(count - 1).b < 0) return ReportErrorId(SplineIid(), id);
    return S_OK;
}

// Returns H/B from the stored nodes, shift included, and on request its derivative with respect to
// B squared.
HRESULT CoSpline::Reluctivity(double abscissa, double* derivative, double* value) {
    if (value == nullptr) return E_POINTER;
    *value = 0;
    if (derivative != nullptr) *derivative = 0;
    // Without points the material is linear: the constant empty value, with a derivative of 0.
    if (m_curve->Count() == 0) {
        *value = m_curve->EmptyValue();
        return S_OK;
    }
    int segment = m_curve->FindSegment(abscissa);
    if (segment < 0) segment = 0;  // below the first point: its cubic continued
    const SplineMisc::splineNode& node = m_curve->At(segment);
    const double s = CubicValueAt(node, abscissa);
    const double slope = CubicSlopeAt(node, abscissa);
    if (abscissa == 0) {
        // H/B has the curve's slope as its limit at B = 0 (through the
        // origin), and d(H/B)/d(B^2) the cubic's third coefficient where the
        // second vanishes.
        *value = slope;
        if (derivative != nullptr) *derivative = node.c == 0 ? node.d : 0.0;
        return S_OK;
    }
    *value = s / abscissa;
    // From d(H/B)/d(B^2) = (H' - H/B) / (2 B^2). For H = 100 B + 50 B^3 at B = 2: H is 600, the
    // ratio 300, the slope 700, and (700 - 300) / 8 = 50.
    if (derivative != nullptr) *derivative = (slope - *value) / (2 * abscissa * abscissa);
    return S_OK;
}

HRESULT CoSpline::get_Shift(double* value) {
    if (value == nullptr) return E_POINTER;
    *value = m_shift;
    return S_OK;
}

// Moves only what this object shows and how it reads new values; the stored nodes stay as they
// are.
HRESULT CoSpline::put_Shift(double value) {
    if (!std::isfinite(value)) return ReportErrorId(SplineIid(), kIdsNotFinite);
    m_shift = value;
    return S_OK;
}

HRESULT CoSpline::get_Monotonic(VARIANT_BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = m_monotonic ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CoSpline::put_Monotonic(VARIANT_BOOL value) {
    // Selects which of the two tests Check runs; the nodes are neither tested nor changed here.
    m_monotonic = value != 0;
    return S_OK;
}

// Tells whether the points alone are enough to rebuild this curve. A coefficient set by hand to
// something the fit would not give makes the answer false.
HRESULT CoSpline::get_Fitted(VARIANT_BOOL* value) {
    if (value == nullptr) return E_POINTER;
    *value = VARIANT_TRUE;
    return Guarded(SplineIid(), [&]() -> HRESULT {
        // The spline of the points, made the way Add makes it: a curve whose
        // stored cubics differ from it in any bit is not carried by its points.
        LabelCurve fitted(*m_curve);
        fitted.ClearNodes();
        for (int i = 0; i < m_curve->Count(); ++i)
            fitted.SetPoint(m_curve->At(i).x, m_curve->At(i).y);
        bool same = fitted.Count() == m_curve->Count();
        for (int i = 0; same && i < m_curve->Count(); ++i) {
            const SplineMisc::splineNode& a = m_curve->At(i);
            const SplineMisc::splineNode& b = fitted.At(i);
            // Exact float comparison is intended: a tolerance would hide a small difference in a
            // stored coefficient.
            same = a.x == b.x && a.y == b.y && a.b == b.b && a.c == b.c && a.d == b.d;
        }
        *value = same ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CoSpline::get_Coefficient(std::int32_t position, std::int32_t order, double* value) {
    if (value == nullptr) return E_POINTER;
    *value = 0;
    // Order 1, 2 and 3 stand for the linear, quadratic and cubic coefficient of the segment that
    // starts at the point.
    if (position < 1 || position > m_curve->Count() || order < 1 || order > 3)
        return ReportErrorId(SplineIid(), kIdsIndexOutOfRange);
    const SplineMisc::splineNode& node = m_curve->At(position - 1);
    *value = order == 1 ? node.b : order == 2 ? node.c : node.d;
    return S_OK;
}

HRESULT CoSpline::put_Coefficient(std::int32_t position, std::int32_t order, double value) {
    return Guarded(SplineIid(), [&]() -> HRESULT {
        if (position < 1 || position > m_curve->Count() || order < 1 || order > 3)
            return ReportErrorId(SplineIid(), kIdsIndexOutOfRange);
        if (!SplineFinite(value)) return ReportErrorId(SplineIid(), kIdsNotFinite);
        // The nodes are rebuilt in order with the one coefficient replaced:
        // the curve keeps every other stored number as it is.
        LabelCurve copy(*m_curve);
        copy.ClearNodes();
        for (int i = 0; i < m_curve->Count(); ++i) {
            SplineMisc::splineNode node = m_curve->At(i);
            if (i == position - 1)
                (order == 1 ? node.b : order == 2 ? node.c : node.d) = static_cast<float>(value);
            // Leaving here drops the copy and keeps the curve as it was, since the assignment
            // comes after the last node.
            if (!copy.AppendNode(node)) return ReportErrorId(SplineIid(), kIdsNotFinite);
        }
        copy.SetChanged(true);
        *m_curve = copy;
        return S_OK;
    });
}

// Replaces the nodes of curve with those of any spline object. The work is done on a copy assigned
// at the end, so a failure leaves the target alone, and a source that views the same curve, such
// as a clone, can still be read meanwhile.
HRESULT CopySplineToCurve(Corvane::Spline* spline, LabelCurve& curve, bool* stored) {
    if (stored != nullptr) *stored = false;
    if (spline == nullptr) return E_POINTER;
    std::int32_t count = 0;
    double shift = 0;
    if (const HRESULT hr = spline->get_Count(&count); FAILED(hr)) return hr;
    if (const HRESULT hr = spline->get_Shift(&shift); FAILED(hr)) return hr;
    LabelCurve copy(curve);
    copy.ClearNodes();
    // A curve object of this program hands over its nodes as they are: a
    // curve stored with its own coefficients (not the spline of its points)
    // stays that curve, and a content put back unchanged keeps its bytes.
    if (const auto* own = dynamic_cast<const CoSpline*>(spline);
        own != nullptr && own->Curve() != nullptr && shift == own->ShiftValue()) {
        for (int i = 0; i < own->Curve()->Count(); ++i) {
            if (!copy.AppendNode(own->Curve()->At(i)))
                return ReportErrorId(Corvane::Spline::kIid, kIdsNotFinite);
            if (stored != nullptr) *stored = true;
        }
        curve = copy;
        return S_OK;
    }
    for (std::int32_t i = 1; i <= count; ++i) {
        // Any other implementation is read point by point through its interface. Points it does
        // not deliver are passed over, and S_OK does not promise that any arrived; stored tells
        // that.
        ComPtr<Corvane::Point> point;
        Variant index(i);
        if (spline->get_Item(index, point.Receive()) != S_OK || !point) continue;
        double x = 0, y = 0;
        if (FAILED(point->get_X(&x)) || FAILED(point->get_Y(&y))) continue;
        // The source shows y without its shift, so adding it gives the value to store: 300 shown
        // with a shift of 200 becomes 500. A sum outside the float range ends the whole copy.
        if (!SplineFinite(x) || !SplineFinite(y + shift))
            return ReportErrorId(Corvane::Spline::kIid, kIdsNotFinite);
        if (copy.SetPoint(x, y + shift) >= 0 && stored != nullptr) *stored = true;
    }
    copy.SetChanged(true);
    curve = copy;
    return S_OK;
}

}  // namespace Automation
