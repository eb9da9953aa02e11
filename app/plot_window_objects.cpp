// The XY plot window's own members and its PlotPicture object.

#include <cfloat>
#include <cmath>
#include <vector>

#include "app/child_frame.h"
#include "app/result_frame_objects.h"
#include "app/window_automation.h"
#include "automation/automation_errors.h"
#include "automation/results/window_quantity_ids.h"
#include "automation/value_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "platform/win/gdi_objects.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "post/views/legend_xy.h"
#include "post/views/xy_plot_view.h"

namespace {

using ShowSpace::XYPlotView;

// An XY plot view observed through its window.
class PlotViewRef {
  public:
    PlotViewRef() = default;
    // The handle is taken once, here: a view that has no window yet gives a reference whose Get()
    // stays null even after the window is made.
    explicit PlotViewRef(XYPlotView* view)
        : m_view(view), m_hwnd(view != nullptr ? view->m_hWnd : nullptr) {}
    // Windows can give a destroyed window's handle to a new one, so a live handle alone proves
    // nothing. The permanent map must still tie the handle to this same object before the pointer
    // is handed out; otherwise the answer is null.
    XYPlotView* Get() const {
        return m_hwnd != nullptr && CWnd::IsWindow(m_hwnd) &&
                       CWnd::FromHandlePermanent(m_hwnd) == static_cast<CWnd*>(m_view)
                   ? m_view
                   : nullptr;
    }

  private:
    XYPlotView* m_view = nullptr;
    HWND m_hwnd = nullptr;
};

// Null for a null frame, for a frame of another kind and for a plot frame without a view, so
// callers need one test for "no plot here".
XYPlotView* PlotViewOfFrame(CFrameWindow* frame) {
    auto* plot = dynamic_cast<ShowSpace::CXYPlotFrame*>(frame);
    return plot != nullptr ? plot->GetPlotView() : nullptr;
}

// Goes from the frame to its automation link, to the link's window object, and asks that object
// for `Itf`. A break anywhere on the way is S_FALSE, not an error, and the early exits leave
// `*out` as it was, so callers set it to null first. On S_OK the caller owns a reference.
template <class Itf>
HRESULT PlotFrameObjectAs(CFrameWnd* frame, Itf** out) {
    auto* child = dynamic_cast<CChildFrame*>(frame);
    FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
    Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
    if (window == nullptr) return S_FALSE;
    return SUCCEEDED(window->QueryInterface(Itf::kIid, reinterpret_cast<void**>(out))) ? S_OK
                                                                                       : S_FALSE;
}

// This program's own PlotPicture objects answer it; nothing else does.
struct IPlotPictureIdentity : IUnknown {
    static constexpr IID kIid{
        0x6a1f3c02, 0x5b7e, 0x4d19, {0x8e, 0x44, 0x2f, 0x90, 0x1c, 0x6b, 0xd3, 0x5a}};
    // Refers to the picture's own vector: hold a reference to the picture for as long as the
    // result is in use.
    virtual const std::vector<ShowSpace::XYCurveGroup>& PictureGroups() const = 0;
    virtual int PictureCurrent() const = 0;
    virtual int PictureOptions() const = 0;

  protected:
    // Protected, so nobody can delete a picture through this interface; its life ends through
    // Release.
    ~IPlotPictureIdentity() = default;
};

// A snapshot of a plot's settings. The put methods change this copy alone; the plot takes settings
// from it when the picture is handed to XYPlotFramePutPicture. The picture may outlive the plot's
// window.
class CoPlotPicture : public DispatchImpl<CoPlotPicture, Corvane::PlotPicture>,
                      public IPlotPictureIdentity,
                      public SupportErrorInfoImpl<Corvane::PlotPicture> {
  public:
    // Several bases each bring in IUnknown. Declaring its three methods again gives calls inside
    // and on this class one unambiguous target; ComObject<CoPlotPicture> supplies the bodies.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    // IPlotPictureIdentity has to stay in this list: XYPlotFramePutPicture recognises a picture by
    // asking for it.
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::PlotPicture, IPlotPictureIdentity, ISupportErrorInfo>(this,
                                                                                             iid);
    }
    // Copies everything but the view, which is kept as a checked reference. A picture that was
    // never filled has no groups, so Current() is null and the getters fall back to their
    // defaults.
    void Fill(XYPlotView& view) {
        m_view = PlotViewRef(&view);
        m_options = view.GetOptions();
        m_groups = view.GetGroups();
        m_current = view.GetCurrentGroup();
        // The distances the plot was asked to span (the contour's length,
        // or a zoomed band), not the axis rounded out to whole ticks, which
        // may reach past the contour's end.
        const FloatRect spanned = view.GetWorldRect();
        m_x0 = spanned.x0;
        m_x1 = spanned.x1;
        // The problem kind decides how quantity ids and curve codes translate into each other, so
        // it is kept with the copy and needs no living document later. It is 0 when the view has
        // no document.
        ShowSpace::ShowDoc* doc = view.GetShowDoc();
        m_kind = doc != nullptr ? doc->GetProblemKind() : 0;
    }

    const std::vector<ShowSpace::XYCurveGroup>& PictureGroups() const override { return m_groups; }
    int PictureCurrent() const override { return m_current; }
    int PictureOptions() const override { return m_options; }

    HRESULT get_Parent(Corvane::XYPlotWindow** value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        // The window may have closed since the picture was taken; the answer is then S_FALSE with
        // a null parent.
        XYPlotView* view = m_view.Get();
        if (view == nullptr) return S_FALSE;
        return PlotFrameObjectAs(view->GetParentFrame(), value);
    }
    HRESULT get_ShowMarkers(VARIANT_BOOL* value) override {
        return Flag(value, ShowSpace::XYOption::kMarkers);
    }
    HRESULT put_ShowMarkers(VARIANT_BOOL value) override {
        return SetFlag(ShowSpace::XYOption::kMarkers, value != 0);
    }
    HRESULT get_ShowGrid(VARIANT_BOOL* value) override {
        return Flag(value, ShowSpace::XYOption::kGrid);
    }
    HRESULT put_ShowGrid(VARIANT_BOOL value) override {
        return SetFlag(ShowSpace::XYOption::kGrid, value != 0);
    }
    HRESULT get_CurrentQuantity(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = -1;
        const ShowSpace::XYCurveGroup* group = Current();
        if (group == nullptr) return S_FALSE;
        *value = Automation::WindowQuantityIdOfCode(m_kind, group->Key());
        return S_OK;
    }
    // Picks the first group that lists the quantity's code. With groups holding codes {0, 1} and
    // {4, 5}, code 5 makes group 1 current. An id without a code of its own, or one that no group
    // lists, gives S_FALSE and leaves the current group alone.
    HRESULT put_CurrentQuantity(std::int32_t value) override {
        const int code = Automation::WindowCodeOfQuantityId(m_kind, value);
        if (code < 0) return S_FALSE;
        for (std::size_t g = 0; g < m_groups.size(); ++g)
            for (int c : m_groups[g].codes)
                if (c == code) {
                    m_current = static_cast<int>(g);
                    return S_OK;
                }
        return S_FALSE;
    }
    HRESULT get_CurveVisible(std::int32_t quantityId, VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = VARIANT_FALSE;
        int code = 0;
        if (const HRESULT hr = CodeOf(quantityId, &code); hr != S_OK) return hr;
        const ShowSpace::XYCurveGroup* group = Current();
        if (group == nullptr) return S_OK;
        // A negative code asks whether the group shows any curve at all. With mask 5 (bits 0 and
        // 2), code 2 is shown, code 1 is not, and -1 answers true. The shift is within range
        // because CodeOf has refused codes of 32 and up.
        const bool shown = code < 0 ? group->mask != 0 : (group->mask & (1u << code)) != 0;
        *value = shown ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_CurveVisible(std::int32_t quantityId, VARIANT_BOOL shown) override {
        int code = 0;
        if (const HRESULT hr = CodeOf(quantityId, &code); hr != S_OK) return hr;
        ShowSpace::XYCurveGroup* group = Current();
        if (group == nullptr) return S_OK;
        for (int c : group->codes) {
            // Codes outside 0-31 have no mask bit, and shifting by them would be undefined. A code
            // of -1 lets every other curve of the group through. With codes {0, 1, 2} and mask 7,
            // hiding code 1 leaves 5 and hiding -1 leaves 0; a code the group does not list
            // changes nothing.
            if (c < 0 || c >= 32 || (code >= 0 && c != code)) continue;
            group->mask = shown != 0 ? (group->mask | (1u << c)) : (group->mask & ~(1u << c));
        }
        return S_OK;
    }
    // End 0 is the first end; any other number means the second. The Y range reads its `end` the
    // same way.
    HRESULT get_XRange(std::int32_t end, double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = end == 0 ? m_x0 : m_x1;
        return S_OK;
    }
    HRESULT put_XRange(std::int32_t end, double value) override {
        if (!std::isfinite(value)) return Refuse("The end of the range is not a finite number.");
        (end == 0 ? m_x0 : m_x1) = value;
        return S_OK;
    }
    HRESULT get_YRange(std::int32_t end, double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0.0;
        const ShowSpace::XYCurveGroup* group = Current();
        if (group == nullptr) return S_FALSE;
        *value = end == 0 ? group->min : group->max;
        return S_OK;
    }
    // Changes the current group's range only; the other groups keep theirs. The value is stored as
    // a float, so reading it back may differ in the last digits.
    HRESULT put_YRange(std::int32_t end, double value) override {
        if (!std::isfinite(value)) return Refuse("The end of the range is not a finite number.");
        ShowSpace::XYCurveGroup* group = Current();
        if (group == nullptr) return S_FALSE;
        (end == 0 ? group->min : group->max) = static_cast<float>(value);
        return S_OK;
    }
    HRESULT get_Reserved1(std::int32_t* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return S_OK;
    }
    // Accepts and drops the value; the getter goes on answering 0.
    HRESULT put_Reserved1(std::int32_t) override { return S_OK; }
    HRESULT get_Reserved2(double* value) override {
        if (value == nullptr) return E_POINTER;
        *value = 0.0;
        return S_OK;
    }
    HRESULT put_Reserved2(double) override { return S_OK; }

  private:
    static const IID& Iid() { return Corvane::PlotPicture::kIid; }
    // Returns E_INVALIDARG and leaves the text as COM error information under the PlotPicture
    // interface.
    static HRESULT Refuse(const char* text) {
        return Automation::ReportError(Iid(), E_INVALIDARG, text);
    }
    // The group code of an id: -1 (every curve of the group) or 0-31;
    // E_INVALIDARG for the integral ids, whose codes the shown mask has no
    // bit for.
    HRESULT CodeOf(std::int32_t id, int* code) const {
        *code = Automation::WindowCodeOfQuantityId(m_kind, id);
        if (*code >= 32) return Refuse("The quantity has no curve in the plot.");
        return S_OK;
    }
    // Null when the index lies outside the groups, which includes a picture with none, so callers
    // test it before use. The pointer leads into m_groups and is good until that vector is
    // replaced.
    ShowSpace::XYCurveGroup* Current() {
        return m_current >= 0 && m_current < static_cast<int>(m_groups.size())
                   ? &m_groups[static_cast<std::size_t>(m_current)]
                   : nullptr;
    }
    // Shares the range test of the other overload; the cast is harmless because the result is
    // const again.
    const ShowSpace::XYCurveGroup* Current() const {
        return const_cast<CoPlotPicture*>(this)->Current();
    }
    HRESULT Flag(VARIANT_BOOL* value, int bit) const {
        if (value == nullptr) return E_POINTER;
        *value = (m_options & bit) != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // `bit` is a mask, not a bit number: with options 5, clearing 4 leaves 1 and the other options
    // stay as they were.
    HRESULT SetFlag(int bit, bool on) {
        m_options = on ? (m_options | bit) : (m_options & ~bit);
        return S_OK;
    }

    PlotViewRef m_view;
    int m_kind = 0;
    int m_options = 0;
    std::vector<ShowSpace::XYCurveGroup> m_groups;
    int m_current = 0;
    double m_x0 = 0.0;
    double m_x1 = 0.0;
};

// False when the object does not answer as a Point; `*out` is then untouched, and XYPlotFrameZoom
// treats that corner as not given.
bool ReadZoomPoint(IDispatch* given, FloatPoint* out) {
    ComPtr<Corvane::Point> point = ComPtr<IDispatch>(given).As<Corvane::Point>();
    if (!point) return false;
    double x = 0.0, y = 0.0;
    Automation::GetPointCoordinates(point.Get(), &x, &y);
    *out = FloatPoint{static_cast<float>(x), static_cast<float>(y)};
    return true;
}

}  // namespace

HRESULT XYPlotFrameZoom(CFrameWindow* frame, IDispatch* first, IDispatch* second) {
    XYPlotView* view = PlotViewOfFrame(frame);
    if (view == nullptr) return S_OK;
    FloatPoint a, b;
    const bool hasA = ReadZoomPoint(first, &a);
    const bool hasB = ReadZoomPoint(second, &b);
    // Without any usable point the call steps the zoom back; the empty rectangle only fills the
    // parameter.
    if (!hasA && !hasB) {
        view->OnRubberBandDone(ViewCommand::kZoomBack, CRect());
        return S_OK;
    }
    // A single point serves as both corners, giving a band without extent at that point.
    if (!hasA) a = b;
    if (!hasB) b = a;
    CRect band = view->WorldRectToDevice(FloatRect{a.x, a.y, b.x, b.y});
    // The corners may come in any order: x from 8 to 2 would leave the left edge right of the
    // right one. Turning world heights into device rows can swap top and bottom as well.
    band.NormalizeRect();
    view->OnRubberBandDone(ViewCommand::kZoom, band);
    return S_OK;
}

HRESULT XYPlotFrameContour(CFrameWindow* frame, Corvane::Contour** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    XYPlotView* view = PlotViewOfFrame(frame);
    return FieldViewContourObject(view != nullptr ? view->GetFieldView() : nullptr, out);
}

HRESULT XYPlotFrameFieldWindow(CFrameWindow* frame, Corvane::FieldWindow** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    XYPlotView* view = PlotViewOfFrame(frame);
    // The field window that the plot's view refers to; a plot without one answers S_FALSE and
    // null.
    ShowSpace::FieldView* field = view != nullptr ? view->GetFieldView() : nullptr;
    if (field == nullptr) return S_FALSE;
    return PlotFrameObjectAs(field->GetParentFrame(), out);
}

HRESULT XYPlotFrameGetPicture(CFrameWindow* frame, Corvane::PlotPicture** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoPlotPicture>* object = nullptr;
    if (FAILED(ComObject<CoPlotPicture>::CreateInstance(&object))) return S_FALSE;
    // Holds the object while it is filled and queried. On success the caller's pointer has its own
    // reference; on failure the object goes when this one is released.
    ComPtr<CoPlotPicture> held(object);
    // A frame without a plot still yields a picture, just an empty one.
    if (XYPlotView* view = PlotViewOfFrame(frame)) held->Fill(*view);
    return SUCCEEDED(
               held->QueryInterface(Corvane::PlotPicture::kIid, reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
}

HRESULT XYPlotFramePutPicture(CFrameWindow* frame, Corvane::PlotPicture* picture) {
    if (picture == nullptr) return E_POINTER;
    // The settings are read through the identity interface, so a foreign PlotPicture cannot be
    // used. This is checked before the view is looked up: such a picture is refused even when the
    // frame has no plot.
    ComPtr<IPlotPictureIdentity> own =
        ComPtr<Corvane::PlotPicture>(picture).As<IPlotPictureIdentity>();
    if (!own)
        return Automation::ReportError(Corvane::XYPlotWindow::kIid, E_INVALIDARG,
                                       "The picture is not a plot picture of this program.");
    XYPlotView* view = PlotViewOfFrame(frame);
    if (view == nullptr) return S_OK;
    // As many groups as the plot holds; a picture of another plot may
    // bring more or fewer.
    std::vector<ShowSpace::XYCurveGroup> groups = view->GetGroups();
    const std::vector<ShowSpace::XYCurveGroup>& given = own->PictureGroups();
    // Starts from the plot's own groups and overwrites those the picture also has. Three groups in
    // the plot and two in the picture: 0 and 1 are replaced, 2 stays. With five in the picture,
    // the last two are ignored.
    for (std::size_t g = 0; g < groups.size() && g < given.size(); ++g) groups[g] = given[g];
    int current = own->PictureCurrent();
    // The picture's index may count groups this plot lacks; the first group is taken instead.
    if (current < 0 || current >= static_cast<int>(groups.size())) current = 0;
    view->ApplySettings(groups, current, own->PictureOptions());
    view->Invalidate(true);
    return S_OK;
}

HRESULT XYPlotFrameGetLegend(CFrameWindow* frame, VARIANT_BOOL* out) {
    if (out == nullptr) return E_POINTER;
    auto* plot = dynamic_cast<ShowSpace::CXYPlotFrame*>(frame);
    *out = plot != nullptr && plot->GetPlotView() != nullptr && plot->GetLegendPane() != nullptr
               ? VARIANT_TRUE
               : VARIANT_FALSE;
    return S_OK;
}

HRESULT XYPlotFramePutLegend(CFrameWindow* frame, VARIANT_BOOL visible) {
    auto* plot = dynamic_cast<ShowSpace::CXYPlotFrame*>(frame);
    if (plot == nullptr) return S_OK;
    // Any nonzero value opens the pane, not just VARIANT_TRUE (-1), since clients may pass 1.
    if (visible != 0)
        plot->OpenLegendPane();
    else
        plot->CloseLegendPane();
    return S_OK;
}

// Copies from the open legend pane; with no pane, or when the copy fails, the answer is S_FALSE.
HRESULT XYPlotFrameCopyLegend(CFrameWindow* frame) {
    auto* plot = dynamic_cast<ShowSpace::CXYPlotFrame*>(frame);
    ShowSpace::CLegendWndXY* legend =
        plot != nullptr && plot->GetPlotView() != nullptr ? plot->GetLegendPane() : nullptr;
    if (legend == nullptr) return S_FALSE;
    return legend->OnEditCopy() ? S_OK : S_FALSE;
}
