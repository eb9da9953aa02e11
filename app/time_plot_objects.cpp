// The time plot window's own members and its picture: TimePlotPicture with
// its TimePlotPoints and TimePlotPoint objects.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "app/child_frame.h"
#include "app/result_frame_objects.h"
#include "app/window_automation.h"
#include "automation/automation_errors.h"
#include "automation/document_objects.h"
#include "automation/results/result_object.h"
#include "automation/results/window_quantity_ids.h"
#include "automation/value_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/variant.h"
#include "platform/win/gdi_objects.h"
#include "post/show_doc.h"
#include "post/views/time_legend_wnd.h"
#include "post/views/time_plot_view.h"

namespace {

using ShowSpace::TimePlotView;

class TimePlotViewRef {
  public:
    TimePlotViewRef() = default;
    explicit TimePlotViewRef(TimePlotView* view)
        : m_view(view), m_hwnd(view != nullptr ? view->m_hWnd : nullptr) {}
    TimePlotView* Get() const {
        return m_hwnd != nullptr && CWnd::IsWindow(m_hwnd) &&
                       CWnd::FromHandlePermanent(m_hwnd) == static_cast<CWnd*>(m_view)
                   ? m_view
                   : nullptr;
    }

  private:
    TimePlotView* m_view = nullptr;
    HWND m_hwnd = nullptr;
};

TimePlotView* TimePlotViewOfFrame(CFrameWindow* frame) {
    auto* plot = dynamic_cast<ShowSpace::CTimePlotFrame*>(frame);
    return plot != nullptr ? plot->GetTimePlotView() : nullptr;
}

constexpr int kTimeMaskBits = ShowSpace::CTimeCurveFamily::kMaskBits;
// The picture's option bits, as the XY plot's: grid lines, point markers.
constexpr int kTimeGridOption = 0x01;
constexpr int kTimeMarkersOption = 0x10;

const IID& PictureIid() { return Corvane::TimePlotPicture::kIid; }
const IID& PointsIid() { return Corvane::TimePlotPoints::kIid; }
const IID& TimePointIid() { return Corvane::TimePlotPoint::kIid; }

// One point of a picture; `serial` names it for its objects while the
// list changes.
struct TimePictureRecord {
    int serial = 0;
    ShowSpace::CTimePoint at;
    std::uint32_t mask = 1;
};

// This program's own time plot pictures answer it; nothing else does.
struct ITimePictureIdentity : IUnknown {
    static constexpr IID kIid{
        0x1d7c5e93, 0x2a40, 0x4b6f, {0xa1, 0x58, 0x73, 0x0e, 0x9b, 0x24, 0xc6, 0x11}};
    virtual void ApplyTo(TimePlotView& view) = 0;

  protected:
    ~ITimePictureIdentity() = default;
};

class CoTimePlotPicture;
HRESULT NewTimePlotPoints(CoTimePlotPicture* picture, Corvane::TimePlotPoints** out);
HRESULT NewTimePlotPoint(CoTimePlotPicture* picture, int serial, Corvane::TimePlotPoint** out);

class CoTimePlotPicture : public DispatchImpl<CoTimePlotPicture, Corvane::TimePlotPicture>,
                          public ITimePictureIdentity,
                          public SupportErrorInfoImpl<Corvane::TimePlotPicture> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::TimePlotPicture, Corvane::PlotPicture, ITimePictureIdentity,
                              ISupportErrorInfo>(this, iid);
    }

    void Fill(TimePlotView& view) {
        m_view = TimePlotViewRef(&view);
        if (ShowSpace::ShowDoc* doc = view.GetShowDoc())
            Automation::GetDocumentObject(*doc, m_result.Receive());
        for (int index : view.PointIndexes()) {
            const TimePlotView::Point* p = view.GetPoint(index);
            m_points.push_back(TimePictureRecord{++m_serial, p->at, p->mask});
        }
        m_families = view.GetFamilies();
        m_current = view.CurrentFamilyIndex();
        const FloatRect span = view.GetWorldRect();
        m_x0 = span.x0;
        m_x1 = span.x1;
        m_options = kTimeGridOption;
        m_autoRange = 3;
    }

    // ---- What the points ask ----
    ShowSpace::ShowDoc* Document() const { return Automation::ResultDocumentOf(m_result.Get()); }
    std::vector<TimePictureRecord>& Points() { return m_points; }
    TimePictureRecord* Find(int serial) {
        for (TimePictureRecord& r : m_points)
            if (r.serial == serial) return &r;
        return nullptr;
    }
    int NextSerial() { return ++m_serial; }
    const ShowSpace::CTimeCurveFamily* CurrentFamily() const { return m_families.GetAt(m_current); }
    // The mask bit of an id's code: 0 for code -1 (every curve); E_INVALIDARG
    // for a code without a bit.
    static HRESULT BitOf(std::int32_t id, const IID& iid, int* code) {
        *code = Automation::WindowCodeOfQuantityId(7, id);
        if (*code >= kTimeMaskBits)
            return Automation::ReportError(iid, E_INVALIDARG,
                                           "The quantity has no curve in the time plot.");
        return S_OK;
    }

    void ApplyTo(TimePlotView& view) override {
        ShowSpace::ShowDoc* doc = view.GetShowDoc();
        if (doc == nullptr) return;
        // The families first: the current one is chosen again at once, as
        // the view's pointer to its family went with the old list.
        view.GetFamilies().Assign(m_families);
        view.RemoveAllPoints();
        for (const TimePictureRecord& r : m_points) {
            const int index = view.AddPoint(r.at.x, r.at.y, r.mask != 0 ? r.mask : 1u);
            if (TimePlotView::Point* p = view.GetPoint(index)) p->mask = r.mask;
        }
        m_points.clear();
        view.SelectCurve(m_current >= 0 ? m_current : 0);
        const ShowSpace::CTimeCurveFamily* family = view.GetCurrentFamily();
        FloatRect span = view.GetWorldRect();
        span.x0 = static_cast<float>(m_x0);
        span.x1 = static_cast<float>(m_x1);
        if (family != nullptr && family->min <= family->max) {
            span.y0 = family->min;
            span.y1 = family->max;
        }
        view.SetWorldRect(span, true);
        if ((m_autoRange & 3) != 0) view.UpdateRanges(m_autoRange & 3);
        view.OnPointsChanged();
    }

    HRESULT get_Parent(Corvane::XYPlotWindow** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        TimePlotView* view = m_view.Get();
        auto* child =
            view != nullptr ? dynamic_cast<CChildFrame*>(view->GetParentFrame()) : nullptr;
        FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        // The time plot's window answers TimePlotWindow, which the
        // member's type stands for here.
        return SUCCEEDED(window->QueryInterface(Corvane::TimePlotWindow::kIid,
                                                reinterpret_cast<void**>(value)))
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT get_ShowMarkers(VARIANT_BOOL* value) override {
        return Flag(value, kTimeMarkersOption);
    }
    HRESULT put_ShowMarkers(VARIANT_BOOL value) override {
        return SetFlag(kTimeMarkersOption, value != 0);
    }
    HRESULT get_ShowGrid(VARIANT_BOOL* value) override { return Flag(value, kTimeGridOption); }
    HRESULT put_ShowGrid(VARIANT_BOOL value) override {
        return SetFlag(kTimeGridOption, value != 0);
    }
    HRESULT get_CurrentQuantity(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = -1;
        const ShowSpace::CTimeCurveFamily* family = CurrentFamily();
        if (family == nullptr) return S_FALSE;
        *value = Automation::WindowQuantityIdOfCode(7, family->key);
        return S_OK;
    }
    HRESULT put_CurrentQuantity(std::int32_t value) override {
        const int code = Automation::WindowCodeOfQuantityId(7, value);
        if (code < 0) return S_FALSE;
        for (int i = 0; i < m_families.Count(); ++i)
            if (m_families.GetAt(i)->Contains(code)) {
                m_current = i;
                return S_OK;
            }
        return S_FALSE;
    }
    HRESULT get_CurveVisible(std::int32_t quantityId, VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        int code = 0;
        if (const HRESULT hr = BitOf(quantityId, PictureIid(), &code); hr != S_OK) return hr;
        const ShowSpace::CTimeCurveFamily* family = CurrentFamily();
        const std::uint32_t wanted =
            code >= 0 ? (1u << code) : (family != nullptr ? family->mask : 0u);
        for (const TimePictureRecord& r : m_points)
            if ((r.mask & wanted) != 0) *value = VARIANT_TRUE;
        return S_OK;
    }
    HRESULT put_CurveVisible(std::int32_t quantityId, VARIANT_BOOL shown) override {
        int code = 0;
        if (const HRESULT hr = BitOf(quantityId, PictureIid(), &code); hr != S_OK) return hr;
        const ShowSpace::CTimeCurveFamily* family = CurrentFamily();
        if (code < 0 || family == nullptr || family->codes[0] < 0) return S_OK;
        for (TimePictureRecord& r : m_points)
            r.mask = shown != 0 ? (r.mask | (1u << code)) : (r.mask & ~(1u << code));
        return S_OK;
    }
    HRESULT get_XRange(std::int32_t end, double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = end == 0 ? m_x0 : m_x1;
        return S_OK;
    }
    HRESULT put_XRange(std::int32_t end, double value) override {
        if (!std::isfinite(value)) return Refuse("The end of the range is not a finite number.");
        (end == 0 ? m_x0 : m_x1) = value;
        m_autoRange &= ~1;
        return S_OK;
    }
    HRESULT get_YRange(std::int32_t end, double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0.0;
        const ShowSpace::CTimeCurveFamily* family = CurrentFamily();
        if (family == nullptr) return S_FALSE;
        *value = end == 0 ? family->min : family->max;
        return S_OK;
    }
    HRESULT put_YRange(std::int32_t end, double value) override {
        if (!std::isfinite(value)) return Refuse("The end of the range is not a finite number.");
        ShowSpace::CTimeCurveFamily* family = m_families.GetAt(m_current);
        if (family == nullptr) return S_FALSE;
        (end == 0 ? family->min : family->max) = static_cast<float>(value);
        m_autoRange &= ~2;
        return S_OK;
    }
    HRESULT get_Reserved1(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return S_OK;
    }
    HRESULT put_Reserved1(std::int32_t) override { return S_OK; }
    HRESULT get_Reserved2(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0.0;
        return S_OK;
    }
    HRESULT put_Reserved2(double) override { return S_OK; }
    HRESULT get_Points(Corvane::TimePlotPoints** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return NewTimePlotPoints(this, value);
    }
    HRESULT get_AutoRange(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = m_autoRange;
        return S_OK;
    }
    HRESULT put_AutoRange(std::int32_t value) override {
        m_autoRange = value;
        return S_OK;
    }

  private:
    static HRESULT Refuse(const char* text) {
        return Automation::ReportError(PictureIid(), E_INVALIDARG, text);
    }
    HRESULT Flag(VARIANT_BOOL* value, int bit) const {
        if (value == nullptr) return E_POINTER;
        *value = (m_options & bit) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT SetFlag(int bit, bool on) {
        m_options = on ? (m_options | bit) : (m_options & ~bit);
        return S_OK;
    }

    TimePlotViewRef m_view;
    ComPtr<Corvane::IResult> m_result;
    std::vector<TimePictureRecord> m_points;
    ShowSpace::CTimeCurveFamilyCollection m_families;
    int m_current = 0;
    int m_serial = 0;
    double m_x0 = 0.0;
    double m_x1 = 0.0;
    int m_options = 0;
    std::int32_t m_autoRange = 3;
};

// ---------------------------------------------------------------------------
// TimePlotPoint: a point record of a picture, found by its serial.

class CoTimePlotPoint : public DispatchImpl<CoTimePlotPoint, Corvane::TimePlotPoint>,
                        public SupportErrorInfoImpl<Corvane::TimePlotPoint> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::TimePlotPoint, Corvane::Point, ISupportErrorInfo>(this, iid);
    }
    void Set(CoTimePlotPicture* picture, int serial) {
        m_picture = ComPtr<CoTimePlotPicture>(picture);
        m_serial = serial;
    }

    HRESULT get_X(double* value) override {
        return Read(value, [](const TimePictureRecord& r) { return double{r.at.x}; });
    }
    HRESULT get_Y(double* value) override {
        return Read(value, [](const TimePictureRecord& r) { return double{r.at.y}; });
    }
    HRESULT get_R(double* value) override {
        return Read(value, [](const TimePictureRecord& r) {
            return std::hypot(double{r.at.x}, double{r.at.y});
        });
    }
    HRESULT get_Angle(double* value) override {
        return Read(value, [](const TimePictureRecord& r) {
            return r.at.x == 0.0f && r.at.y == 0.0f ? 0.0 : std::atan2(double{r.at.y}, r.at.x);
        });
    }
    HRESULT put_X(double value) override {
        return Move([&](double, double y) { return std::pair{value, y}; });
    }
    HRESULT put_Y(double value) override {
        return Move([&](double x, double) { return std::pair{x, value}; });
    }
    HRESULT put_R(double value) override {
        return Move([&](double x, double y) {
            const double a = x == 0.0 && y == 0.0 ? 0.0 : std::atan2(y, x);
            return std::pair{value * std::cos(a), value * std::sin(a)};
        });
    }
    HRESULT put_Angle(double value) override {
        return Move([&](double x, double y) {
            const double r = std::hypot(x, y);
            return std::pair{r * std::cos(value), r * std::sin(value)};
        });
    }
    HRESULT get_CurveVisible(std::int32_t quantityId, VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        TimePictureRecord* r = Record();
        if (r == nullptr) return S_FALSE;
        int code = 0;
        if (const HRESULT hr = CoTimePlotPicture::BitOf(quantityId, TimePointIid(), &code);
            hr != S_OK)
            return hr;
        const ShowSpace::CTimeCurveFamily* family = m_picture->CurrentFamily();
        const std::uint32_t wanted =
            code >= 0 ? (1u << code) : (family != nullptr ? family->mask : 0u);
        *value = (r->mask & wanted) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_CurveVisible(std::int32_t quantityId, VARIANT_BOOL shown) override {
        TimePictureRecord* r = Record();
        if (r == nullptr) return S_FALSE;
        int code = 0;
        if (const HRESULT hr = CoTimePlotPicture::BitOf(quantityId, TimePointIid(), &code);
            hr != S_OK)
            return hr;
        if (code < 0) return S_OK;
        r->mask = shown != 0 ? (r->mask | (1u << code)) : (r->mask & ~(1u << code));
        return S_OK;
    }

  private:
    TimePictureRecord* Record() const { return m_picture ? m_picture->Find(m_serial) : nullptr; }
    template <class F>
    HRESULT Read(double* value, F&& read) const {
        if (value == nullptr) return E_POINTER;
        *value = 0.0;
        const TimePictureRecord* r = Record();
        if (r == nullptr) return S_FALSE;
        *value = read(*r);
        return S_OK;
    }
    // Moves the record to the place `next` gives; S_FALSE, the record as it
    // was, outside the solved region.
    template <class F>
    HRESULT Move(F&& next) {
        return Automation::Guarded(TimePointIid(), [&]() -> HRESULT {
            TimePictureRecord* r = Record();
            ShowSpace::ShowDoc* doc = m_picture ? m_picture->Document() : nullptr;
            if (r == nullptr) return S_FALSE;
            if (doc == nullptr)
                return Automation::ReportErrorId(TimePointIid(), Automation::kIdsDocumentClosed);
            const auto [x, y] = next(double{r->at.x}, double{r->at.y});
            if (!std::isfinite(x) || !std::isfinite(y)) return S_FALSE;
            ShowSpace::CTimePoint moved;
            if (!moved.Locate(*doc, static_cast<float>(x), static_cast<float>(y))) return S_FALSE;
            r->at = moved;
            return S_OK;
        });
    }

    ComPtr<CoTimePlotPicture> m_picture;
    int m_serial = 0;
};

HRESULT NewTimePlotPoint(CoTimePlotPicture* picture, int serial, Corvane::TimePlotPoint** out) {
    ComObject<CoTimePlotPoint>* object = nullptr;
    if (FAILED(ComObject<CoTimePlotPoint>::CreateInstance(&object))) return S_FALSE;
    ComPtr<CoTimePlotPoint> held(object);
    held->Set(picture, serial);
    return SUCCEEDED(
               held->QueryInterface(Corvane::TimePlotPoint::kIid, reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
}

// ---------------------------------------------------------------------------
// The points' enumerator: the points as they were when it was made.

class CoTimePointsEnum : public IEnumVARIANT {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IEnumVARIANT>(this, iid); }

    static HRESULT Create(std::vector<ComPtr<IDispatch>> items, std::size_t at, IUnknown** out) {
        ComObject<CoTimePointsEnum>* object = nullptr;
        if (const HRESULT hr = ComObject<CoTimePointsEnum>::CreateInstance(&object); FAILED(hr))
            return hr;
        ComPtr<CoTimePointsEnum> held(object);
        held->m_items = std::move(items);
        held->m_at = at;
        *out = static_cast<IEnumVARIANT*>(held.Detach());
        return S_OK;
    }
    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) override {
        if (rgVar == nullptr) return E_POINTER;
        std::uint32_t fetched = 0;
        for (; fetched < celt && m_at < m_items.size(); ++fetched, ++m_at) {
            VariantInit(&rgVar[fetched]);
            rgVar[fetched].vt = VT_DISPATCH;
            rgVar[fetched].pdispVal = ComPtr<IDispatch>(m_items[m_at]).Detach();
        }
        for (std::uint32_t i = fetched; i < celt; ++i) VariantInit(&rgVar[i]);
        if (pCeltFetched != nullptr) *pCeltFetched = fetched;
        return fetched < celt ? S_FALSE : S_OK;
    }
    HRESULT Skip(std::uint32_t celt) override {
        const std::size_t left = m_items.size() - m_at;
        m_at += std::min<std::size_t>(celt, left);
        return celt > left ? S_FALSE : S_OK;
    }
    HRESULT Reset() override {
        m_at = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** ppEnum) override {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = nullptr;
        IUnknown* made = nullptr;
        if (FAILED(Create(m_items, m_at, &made))) return S_FALSE;
        *ppEnum = static_cast<IEnumVARIANT*>(made);
        return S_OK;
    }

  private:
    std::vector<ComPtr<IDispatch>> m_items;
    std::size_t m_at = 0;
};

// ---------------------------------------------------------------------------
// TimePlotPoints.

class CoTimePlotPoints : public DispatchImpl<CoTimePlotPoints, Corvane::TimePlotPoints>,
                         public SupportErrorInfoImpl<Corvane::TimePlotPoints> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::TimePlotPoints, ISupportErrorInfo>(this, iid);
    }
    void Set(CoTimePlotPicture* picture) { m_picture = ComPtr<CoTimePlotPicture>(picture); }

    HRESULT get__NewEnum(IUnknown** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Automation::Guarded(PointsIid(), [&]() -> HRESULT {
            std::vector<ComPtr<IDispatch>> items;
            for (const TimePictureRecord& r : m_picture->Points()) {
                ComPtr<Corvane::TimePlotPoint> point;
                if (NewTimePlotPoint(m_picture.Get(), r.serial, point.Receive()) == S_OK)
                    items.push_back(ComPtr<IDispatch>(point.Get()));
            }
            return CoTimePointsEnum::Create(std::move(items), 0, value);
        });
    }
    HRESULT Item(VARIANT index, Corvane::TimePlotPoint** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Automation::Guarded(PointsIid(), [&]() -> HRESULT {
            Variant copy;
            if (const HRESULT hr = VariantCopyInd(&copy, &index); FAILED(hr)) return hr;
            if (copy.vt == VT_EMPTY || copy.vt == VT_ERROR)
                return Automation::ReportErrorId(PointsIid(), Automation::kIdsIndexEmpty);
            if (copy.vt == VT_BSTR) return S_FALSE;  // points have no names
            Variant number;
            if (FAILED(VariantChangeType(&number, &copy, 0, VT_I4)))
                return Automation::ReportErrorId(PointsIid(), Automation::kIdsIndexEmpty);
            const auto& points = m_picture->Points();
            if (number.lVal < 1 || number.lVal > static_cast<std::int32_t>(points.size())) {
                Automation::ReportErrorId(PointsIid(), Automation::kIdsIndexOutOfRange);
                return S_FALSE;
            }
            return NewTimePlotPoint(
                m_picture.Get(), points[static_cast<std::size_t>(number.lVal - 1)].serial, value);
        });
    }
    HRESULT get_Count(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = static_cast<std::int32_t>(m_picture->Points().size());
        return S_OK;
    }
    HRESULT get_Application(Corvane::IApplication** value) override {
        return Automation::GetApplicationObject(value);
    }
    HRESULT get_Parent(Corvane::TimePlotPicture** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return SUCCEEDED(m_picture->QueryInterface(Corvane::TimePlotPicture::kIid,
                                                   reinterpret_cast<void**>(value)))
                   ? S_OK
                   : S_FALSE;
    }
    HRESULT Add(Corvane::Point* location, Corvane::TimePlotPoint** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Automation::Guarded(PointsIid(), [&]() -> HRESULT {
            ShowSpace::ShowDoc* doc = m_picture->Document();
            if (doc == nullptr)
                return Automation::ReportErrorId(PointsIid(), Automation::kIdsDocumentClosed);
            double x = 0.0, y = 0.0;
            ComPtr<Corvane::Point> given = ComPtr<Corvane::Point>(location).As<Corvane::Point>();
            if (given) Automation::GetPointCoordinates(given.Get(), &x, &y);
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);
            for (const TimePictureRecord& r : m_picture->Points())
                if (std::hypot(double{r.at.x} - fx, double{r.at.y} - fy) <= doc->GetTolerance())
                    return NewTimePlotPoint(m_picture.Get(), r.serial, value);
            TimePictureRecord record;
            if (!record.at.Locate(*doc, fx, fy)) return S_FALSE;
            record.serial = m_picture->NextSerial();
            record.mask = 1;  // the potential's curve
            m_picture->Points().push_back(std::move(record));
            return NewTimePlotPoint(m_picture.Get(), m_picture->Points().back().serial, value);
        });
    }
    HRESULT Remove(VARIANT index) override {
        Variant copy, number;
        if (FAILED(VariantCopyInd(&copy, &index)) ||
            FAILED(VariantChangeType(&number, &copy, 0, VT_I4)))
            return S_FALSE;
        auto& points = m_picture->Points();
        if (number.lVal < 1 || number.lVal > static_cast<std::int32_t>(points.size()))
            return S_FALSE;
        points.erase(points.begin() + (number.lVal - 1));
        return S_OK;
    }

  private:
    ComPtr<CoTimePlotPicture> m_picture;
};

HRESULT NewTimePlotPoints(CoTimePlotPicture* picture, Corvane::TimePlotPoints** out) {
    ComObject<CoTimePlotPoints>* object = nullptr;
    if (FAILED(ComObject<CoTimePlotPoints>::CreateInstance(&object))) return S_FALSE;
    ComPtr<CoTimePlotPoints> held(object);
    held->Set(picture);
    return SUCCEEDED(
               held->QueryInterface(Corvane::TimePlotPoints::kIid, reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
}

bool ReadTimeZoomPoint(IDispatch* given, FloatPoint* out) {
    ComPtr<Corvane::Point> point = ComPtr<IDispatch>(given).As<Corvane::Point>();
    if (!point) return false;
    double x = 0.0, y = 0.0;
    Automation::GetPointCoordinates(point.Get(), &x, &y);
    *out = FloatPoint{static_cast<float>(x), static_cast<float>(y)};
    return true;
}

}  // namespace

HRESULT TimePlotFrameZoom(CFrameWindow* frame, IDispatch* first, IDispatch* second) {
    TimePlotView* view = TimePlotViewOfFrame(frame);
    if (view == nullptr) return S_OK;
    FloatPoint a, b;
    const bool hasA = ReadTimeZoomPoint(first, &a);
    const bool hasB = ReadTimeZoomPoint(second, &b);
    if (!hasA && !hasB) {
        view->OnRubberBandDone(ViewCommand::kZoomBack, CRect());
        return S_OK;
    }
    if (!hasA) a = b;
    if (!hasB) b = a;
    CRect band = view->WorldRectToDevice(FloatRect{a.x, a.y, b.x, b.y});
    band.NormalizeRect();
    view->OnRubberBandDone(ViewCommand::kZoom, band);
    return S_OK;
}

HRESULT TimePlotFrameGetLegend(CFrameWindow* frame, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    auto* plot = dynamic_cast<ShowSpace::CTimePlotFrame*>(frame);
    *out = plot != nullptr && plot->GetTimePlotView() != nullptr && plot->GetLegendPane() != nullptr
               ? VARIANT_TRUE
               : VARIANT_FALSE;
    return S_OK;
}

HRESULT TimePlotFramePutLegend(CFrameWindow* frame, VARIANT_BOOL visible) {
    auto* plot = dynamic_cast<ShowSpace::CTimePlotFrame*>(frame);
    if (plot == nullptr) return S_OK;
    if (visible != 0)
        plot->OpenLegendPane();
    else
        plot->CloseLegendPane();
    return S_OK;
}

HRESULT TimePlotFrameCopyLegend(CFrameWindow* frame) {
    auto* plot = dynamic_cast<ShowSpace::CTimePlotFrame*>(frame);
    ShowSpace::CLegendWndTime* legend =
        plot != nullptr && plot->GetTimePlotView() != nullptr ? plot->GetLegendPane() : nullptr;
    if (legend == nullptr) return S_FALSE;
    return legend->CopyToClipboard() ? S_OK : S_FALSE;
}

HRESULT TimePlotFrameGetPicture(CFrameWindow* frame, Corvane::TimePlotPicture** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoTimePlotPicture>* object = nullptr;
    if (FAILED(ComObject<CoTimePlotPicture>::CreateInstance(&object))) return S_FALSE;
    ComPtr<CoTimePlotPicture> held(object);
    if (TimePlotView* view = TimePlotViewOfFrame(frame)) held->Fill(*view);
    return SUCCEEDED(
               held->QueryInterface(Corvane::TimePlotPicture::kIid, reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
}

HRESULT TimePlotFramePutPicture(CFrameWindow* frame, Corvane::TimePlotPicture* picture) {
    if (picture == nullptr) return E_POINTER;
    ComPtr<ITimePictureIdentity> own =
        ComPtr<Corvane::TimePlotPicture>(picture).As<ITimePictureIdentity>();
    if (!own)
        return Automation::ReportError(Corvane::TimePlotWindow::kIid, E_INVALIDARG,
                                       "The picture is not a time plot picture of this program.");
    TimePlotView* view = TimePlotViewOfFrame(frame);
    if (view == nullptr) return S_OK;
    own->ApplyTo(*view);
    return S_OK;
}
