/*
 * Serves automation clients that work on field windows, and fills the hook table through which
 * result objects find or open result windows. Requests start from a frame and narrow it to its
 * active field view or to the field frame itself; where that finds nothing, the answer is S_FALSE.
 * Pictures travel as value records: reading fills a record from the view, and applying checks a
 * record before the view takes it. Contours are live instead: a host forwards calls to the view
 * and compares handle and address to learn whether the view still exists.
 */
#include "app/result_window_automation.h"

#include <cmath>
#include <memory>
#include <string>

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "app/result_frame_objects.h"
#include "app/window_automation.h"
#include "automation/automation_errors.h"
#include "automation/results/contour_object.h"
#include "automation/results/field_picture_object.h"
#include "automation/results/result_object.h"
#include "automation/value_objects.h"
#include "base/path_utils.h"
#include "platform/com/bstr.h"
#include "platform/com/com_ptr.h"
#include "platform/com/hresult.h"
#include "platform/resources.h"
#include "platform/view.h"
#include "platform/win/mdi.h"
#include "post/contour.h"
#include "post/eddy/ac_field_picture.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/views/ac_field_window.h"
#include "post/show_doc.h"
#include "post/stress/stress_picture.h"
#include "post/stress/views/stress_field_view.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/legend_wnd.h"
#include "post/views/result_windows.h"
#include "post/views/table_view.h"
#include "post/views/time_plot_view.h"
#include "post/views/time_table_view.h"
#include "post/views/xy_plot_view.h"
#include "problem/problem_doc.h"
#include "ui/child_frame.h"

namespace {

// No field view of the results has a contour branch to tabulate.
constexpr std::uint32_t kIdsResultNoTableContour = 10023;
// No field view of the results has a contour of one branch to plot along.
constexpr std::uint32_t kIdsResultNoPlotContour = 10022;

// A field view's contour. The view is a window: the host holds its handle
// and its address, and takes the view for alive only while that handle
// still names that view.
class FieldViewContourHost : public Automation::ContourHost {
  public:
    // The handle is taken once, here. A host made for a view that has no window yet holds a null
    // handle and stays not alive, even if the view gets its window later.
    explicit FieldViewContourHost(ShowSpace::FieldView& view)
        : m_view(&view), m_hwnd(view.m_hWnd) {}

    // The order of the tests matters. Windows may give a destroyed window's handle to a new one,
    // so IsWindow alone proves nothing; the permanent map must also lead from the handle to the
    // same address. That comparison does not dereference m_view, which may dangle by then, and the
    // document is asked for only once the view is known to exist.
    bool Alive() const override {
        return m_hwnd != nullptr && CWnd::IsWindow(m_hwnd) &&
               CWnd::FromHandlePermanent(m_hwnd) == m_view && m_view->GetShowDoc() != nullptr;
    }
    // The view's own contour, not a copy, so changes made in the window show at once. This and the
    // forwarding members below use m_view without a test; callers must have had true from Alive
    // first.
    ShowSpace::CContour& Contour() override { return m_view->GetContour(); }
    ShowSpace::FieldView& View() const { return *m_view; }
    // The dereference relies on Alive, which answers false for a view without a document.
    ShowSpace::ShowDoc& Document() override { return *m_view->GetShowDoc(); }
    // The edits below go through the view's own functions, not through the reference Contour()
    // hands out. Kinds and reference pointers are passed on as given, so each pointer must fit the
    // kind beside it.
    void AddPiece(FloatPoint from, int fromKind, void* fromRef, FloatPoint to, int toKind,
                  void* toRef, double sweep) override {
        m_view->AddContourPiece(from.x, from.y, fromKind, fromRef, to.x, to.y, toKind, toRef,
                                sweep);
    }
    void CloseWithArc(double sweep) override { m_view->CloseContourWithArc(sweep); }
    void Reverse() override { m_view->ReverseContour(); }
    void Clear() override { m_view->DeleteContour(); }
    void UndoStep() override { m_view->UndoContourStep(); }
    void AddEdge(ShowSpace::EdgeTip& tip) override { m_view->AddEdgeToContour(&tip); }
    void ToggleRegion(ShowSpace::PostBlock& block) override { m_view->ContourFromRegion(&block); }
    // The same number that the activeValuePart hook reads from a field view, so both speak of
    // parts in one numbering.
    int ValuePart() const override { return m_view->GetShownValuePart(); }
    // Goes from the view to its frame, to the frame's automation link, to the window object. A
    // break anywhere in that chain, or a window object that is no FieldWindow, gives S_FALSE with
    // a null result. On S_OK the caller owns the reference that QueryInterface added. The out
    // pointer itself must not be null.
    HRESULT ParentWindow(Corvane::FieldWindow** out) override {
        *out = nullptr;
        auto* frame = dynamic_cast<CChildFrame*>(m_view->GetParentFrame());
        FrameAutomationLink* link = frame != nullptr ? AutomationLinkOf(*frame) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        return SUCCEEDED(window->QueryInterface(Corvane::FieldWindow::kIid,
                                                reinterpret_cast<void**>(out)))
                   ? S_OK
                   : S_FALSE;
    }

  private:
    // Observed, not owned: the host does not keep the view from being destroyed, so this may only
    // be followed after Alive.
    ShowSpace::FieldView* m_view;
    // A copy, because the view's own m_hWnd cannot be read once the view is gone.
    HWND m_hwnd;
};

// A table needs a contour branch of some length (the table closes itself
// on a contour of none).
bool HasTableContour(const ShowSpace::FieldView& view) {
    // The second test catches a contour that has a branch but no extent: one branch of length 0
    // passes the first and fails here.
    return view.GetContour().BranchCount() > 0 && view.GetContour().TotalLength() > 0.0;
}

// Makes a new host at each call. Two hosts of one view are separate objects but act on the same
// contour.
std::shared_ptr<Automation::ContourHost> ResultWindowHostOf(ShowSpace::FieldView& view) {
    return std::make_shared<FieldViewContourHost>(view);
}

}  // namespace

// The view is chosen at the time of the call. The contour object stays bound to it, even if the
// frame later makes another view active.
HRESULT FieldFrameContour(CFrameWindow* frame, Corvane::Contour** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The cast gives null for an active view of another type as well as for no view at all, so
    // both end in the S_FALSE below.
    auto* view = frame != nullptr
                     ? dynamic_cast<ShowSpace::FieldView*>(frame->GetActiveViewWindow())
                     : nullptr;
    if (view == nullptr || view->GetShowDoc() == nullptr) return S_FALSE;
    return Automation::NewContourObject(ResultWindowHostOf(*view), out);
}

namespace {

// The frame's field frame and active field view; null when it shows none.
ShowSpace::FieldView* ResultFieldViewOf(CFrameWindow* frame) {
    // A view without a document counts as none, which lets the callers use GetShowDoc() of the
    // result without testing it.
    auto* view = frame != nullptr
                     ? dynamic_cast<ShowSpace::FieldView*>(frame->GetActiveViewWindow())
                     : nullptr;
    return view != nullptr && view->GetShowDoc() != nullptr ? view : nullptr;
}
// Casts the frame itself, so the legend functions work whatever view is active. A null frame
// passes through the cast as null.
ShowSpace::FieldFrame* ResultFieldFrameOf(CFrameWindow* frame) {
    return dynamic_cast<ShowSpace::FieldFrame*>(frame);
}

// False means "no usable point" and leaves *out untouched; callers treat an unreadable object just
// like a missing one.
bool ResultReadPoint(IDispatch* point, FloatPoint* out) {
    if (point == nullptr) return false;
    ComPtr<Corvane::Point> given = ComPtr<IDispatch>(point).As<Corvane::Point>();
    double x = 0.0;
    double y = 0.0;
    // The tests run left to right, so the coordinates are not asked of an object without the Point
    // interface. NaN and infinity are refused here, before they could reach a zoom rectangle.
    if (!given || FAILED(given->get_X(&x)) || FAILED(given->get_Y(&y)) || !std::isfinite(x) ||
        !std::isfinite(y))
        return false;
    *out = FloatPoint{static_cast<float>(x), static_cast<float>(y)};
    return true;
}

// The FieldWindow object of a view's frame.
HRESULT ResultParentWindowOf(ShowSpace::FieldView& view, Corvane::FieldWindow** out) {
    *out = nullptr;
    // The view is used at once, so the caller must already know that it exists;
    // FieldViewPictureSource checks that through the handle.
    auto* frame = dynamic_cast<CChildFrame*>(view.GetParentFrame());
    FrameAutomationLink* link = frame != nullptr ? AutomationLinkOf(*frame) : nullptr;
    Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
    if (window == nullptr) return S_FALSE;
    return SUCCEEDED(
               window->QueryInterface(Corvane::FieldWindow::kIid, reinterpret_cast<void**>(out)))
               ? S_OK
               : S_FALSE;
}

// A picture's window, observed through the view's handle.
class FieldViewPictureSource : public Automation::FieldPictureSource {
  public:
    // Keeps handle and address for the same reason as the contour host. The picture's settings
    // live in its record, so only the way back to the window depends on the view.
    explicit FieldViewPictureSource(ShowSpace::FieldView& view)
        : m_view(&view), m_hwnd(view.m_hWnd) {}
    HRESULT ParentWindow(Corvane::FieldWindow** out) override {
        *out = nullptr;
        // The handle must still lead to the same view before m_view is followed. The document is
        // not tested, since only the view's frame is needed.
        if (m_hwnd == nullptr || !CWnd::IsWindow(m_hwnd) ||
            CWnd::FromHandlePermanent(m_hwnd) != m_view)
            return S_FALSE;
        return ResultParentWindowOf(*m_view, out);
    }

  private:
    ShowSpace::FieldView* m_view;
    HWND m_hwnd;
};

// Kinds 4, 6 and 8 are not general; any other number, such as 0 or 5, is. The view must have a
// document. Both callers ask this only after the casts to the AC and stress views have failed.
bool ResultIsGeneralPicture(const ShowSpace::FieldView& view) {
    const int kind = view.GetShowDoc()->GetProblemKind();
    return kind != 4 && kind != 6 && kind != 8;
}

}  // namespace

// The rectangle depends on how many points can be read: with none the view gets a null rectangle,
// with one both corners are that point, with two they are the corners.
HRESULT FieldFrameZoom(CFrameWindow* frame, IDispatch* point1, IDispatch* point2) {
    ShowSpace::FieldView* view = ResultFieldViewOf(frame);
    if (view == nullptr) return S_FALSE;
    FloatPoint a;
    FloatPoint b;
    // A point that is given but unreadable, such as one with a NaN coordinate, counts as absent.
    // Together with a good second point it makes a one-point zoom.
    const bool hasA = ResultReadPoint(point1, &a);
    const bool hasB = ResultReadPoint(point2, &b);
    if (!hasA && !hasB) {
        view->ZoomForAutomation(nullptr);
        return S_OK;
    }
    // At least one point was read, so at most one of these two lines acts, and neither a nor b is
    // used unset. The point (2, 3) alone gives the rectangle 2, 3, 2, 3.
    if (!hasA) a = b;
    if (!hasB) b = a;
    // The corners keep the order given: (5, 1) and (2, 4) become 5, 1, 2, 4, not sorted by size.
    const FloatRect rect{a.x, a.y, b.x, b.y};
    view->ZoomForAutomation(&rect);
    return S_OK;
}

// A legend pane that exists counts as visible. The value is already false when a frame of another
// type answers S_FALSE; the pointer must not be null.
HRESULT FieldFrameLegendVisible(CFrameWindow* frame, VARIANT_BOOL* value) {
    *value = VARIANT_FALSE;
    ShowSpace::FieldFrame* field = ResultFieldFrameOf(frame);
    if (field == nullptr) return S_FALSE;
    *value = field->GetLegendPane() != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT FieldFrameShowLegend(CFrameWindow* frame, bool show) {
    ShowSpace::FieldFrame* field = ResultFieldFrameOf(frame);
    if (field == nullptr) return S_FALSE;
    // GetPane is called for its effect and its result is dropped, so S_OK says that the request
    // reached a field frame, not that a pane appeared.
    if (show)
        field->GetPane(ShowSpace::FieldFrame::kLegendPane);
    else
        field->ClosePane(ShowSpace::FieldFrame::kLegendPane);
    return S_OK;
}

// Does not open a legend to copy it. No field frame, no pane and a failed copy all answer S_FALSE,
// so a client cannot tell them apart.
HRESULT FieldFrameCopyLegend(CFrameWindow* frame) {
    ShowSpace::FieldFrame* field = ResultFieldFrameOf(frame);
    ShowSpace::CLegendWnd* legend = field != nullptr ? field->GetLegendPane() : nullptr;
    if (legend == nullptr) return S_FALSE;
    return legend->CopyToClipboard() ? S_OK : S_FALSE;
}

// The value of what picks the kind of tracking: 0 a point, 1 a rectangle, anything else a click.
// Only the rectangle uses point2. Without a field view only result is written, as false; the
// points and keys keep what the caller put there.
HRESULT FieldFrameMouse(CFrameWindow* frame, int what, VARIANT_BOOL snapped, IDispatch** point1,
                        IDispatch** point2, std::int32_t* keys, VARIANT_BOOL* result) {
    *result = VARIANT_FALSE;
    ShowSpace::FieldView* view = ResultFieldViewOf(frame);
    if (view == nullptr) return S_FALSE;
    // Starts at zero so that keys has a defined value even if the view reports no flags.
    int flags = 0;
    HRESULT hr = S_FALSE;
    switch (what) {
        case 0:
            // This call has no result parameter, so the result is taken from the code. The
            // comparison is with S_OK exactly: S_FALSE passes SUCCEEDED but means that no point
            // was given.
            hr = view->GetTrackedPoint(snapped, &flags, point1);
            *result = hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case 1:
            hr = view->GetTrackedRect(snapped, point1, point2, &flags, result);
            break;
        default:
            hr = view->GetTrackedClick(snapped, point1, &flags, result);
            break;
    }
    // The caller may pass null for keys when it does not want the flags.
    if (keys != nullptr) *keys = flags;
    return hr;
}

// Saves or loads through one path so that both directions build the file name alike. What they
// differ in is the view function called, the wording and the refusal code.
HRESULT FieldFramePictureState(CFrameWindow* frame, BSTR fileName, bool save) {
    ShowSpace::FieldView* view = ResultFieldViewOf(frame);
    // A state that cannot be saved fails in words (a client must not take
    // a file that was never written for saved); one that cannot be loaded
    // answers S_FALSE, with the reason.
    const HRESULT refused = save ? STG_E_CANTSAVE : S_FALSE;
    if (view == nullptr) {
        // Only leaves the reason for the client; the code returned is refused, which for loading
        // is a success code.
        Automation::ReportError(
            Corvane::FieldWindow::kIid, refused,
            std::string("The window shows no field picture yet whose state "
                        "could be ") +
                (save ? "saved (show the window first)." : "loaded (show the window first)."));
        return refused;
    }
    const std::string given = Utf8FromBstr(fileName);
    CProblemDoc* problem = view->GetShowDoc()->GetProblem();
    // A document without a problem gives an empty base, and the name is then merged with that.
    const std::string base = problem != nullptr ? problem->GetPathName() : std::string();
    // The extension of picture-state files: the filter text's first
    // pattern, "*.pst".
    const std::string filter = LoadResString(35550);
    // Skips the bar and the asterisk and takes four characters. In "A|*.pst" the bar is at 1 and
    // the size is 7, so 1 + 6 fits and substr(3, 4) gives ".pst". A text without a bar, or too
    // short behind it, falls back to the literal. A longer extension would be cut to four
    // characters.
    const std::size_t bar = filter.find('|');
    const std::string extension =
        bar != std::string::npos && bar + 6 <= filter.size() ? filter.substr(bar + 2, 4) : ".pst";
    std::string path = MergePath(given, base, "pn").str();
    path = MergePath(path, extension, "e").str();
    std::string error;
    // The view may explain a failure in error; its text is preferred to the general sentence
    // below, which is used only when error stays empty.
    const bool ok =
        save ? view->SavePictureState(path, &error) : view->LoadPictureState(path, &error);
    if (ok) return S_OK;
    Automation::ReportError(Corvane::FieldWindow::kIid, refused,
                            error.empty()
                                ? "The picture state file " + path +
                                      (save ? " could not be written." : " could not be read.")
                                : error);
    return refused;
}

// Takes a snapshot: later changes in the window do not reach the record. The AC and stress casts
// come first because such a view is also a ShowSpace::FieldView and would otherwise end in the
// general branch.
HRESULT FieldFramePicture(CFrameWindow* frame, Corvane::FieldPicture** out) {
    *out = nullptr;
    ShowSpace::FieldView* view = ResultFieldViewOf(frame);
    if (view == nullptr) return S_FALSE;
    // Only the fields of one family are filled. The ac and stress flags say which, and
    // FieldFrameApplyPicture relies on them to refuse a picture of another family.
    Automation::FieldPictureRecord record;
    record.problemKind = view->GetShowDoc()->GetProblemKind();
    if (auto* ac = dynamic_cast<ShowSpaceEddy::FieldView*>(view)) {
        ShowSpaceEddy::ShowDoc* doc = ac->GetAcDoc();
        if (doc == nullptr) return S_FALSE;
        record.ac = true;
        record.acLayers = ac->GetAcLayers();
        record.acColourCode = ac->GetColourCode();
        record.acVectorKind = ac->GetAcVectorKind();
        record.acSettings = ac->GetAcSettings();
        // Computed for the region visible now; zooming the window afterwards does not renew it in
        // this record.
        record.acAutomatic =
            ShowSpaceEddy::DefaultAcPictureSettings(*doc, ac->GetVisibleWorldRect());
        // The phase is kept as cosine and sine. Applying the picture turns them back into degrees
        // with atan2, which needs both signs to find the quadrant: cosine 0 and sine 1 give 90,
        // cosine -1 and sine 0 give 180.
        record.phaseCos = doc->GetPhase().c;
        record.phaseSin = doc->GetPhase().s;
        return Automation::NewFieldPictureObject(
            record, std::make_shared<FieldViewPictureSource>(*view), out);
    }
    if (auto* stress = dynamic_cast<ShowSpaceStress::FieldView*>(view)) {
        ShowSpaceStress::ShowDoc* doc = stress->GetStressDoc();
        if (doc == nullptr) return S_FALSE;
        record.stress = true;
        record.stressLayers = stress->GetStressLayers();
        record.stressCode = stress->GetStressQuantity();
        record.stressVectorKind = stress->GetStressVectorKind();
        record.stressTensor = stress->GetPrincipalSelector();
        // Must be filled before stressAutomatic, which is worked out from these settings.
        record.stressSettings = stress->GetStressSettings();
        // What the view's "automatic" choice gives for the region shown.
        record.stressAutomatic = ShowSpaceStress::ShownRegionStressDefaults(
            *doc, record.stressSettings, stress->GetVisibleWorldRect());
        return Automation::NewFieldPictureObject(
            record, std::make_shared<FieldViewPictureSource>(*view), out);
    }
    // Reached only by a view that is neither AC nor stress; problem kinds 4, 6 and 8 have no
    // description in the general fields.
    if (!ResultIsGeneralPicture(*view))
        return Automation::ReportError(Corvane::FieldWindow::kIid, E_FAIL,
                                       "The window shows results of an unknown kind.");
    record.colourCode = view->GetColourQuantity();
    record.vectorChoice = view->GetVectorKind();
    record.thirdSelection = view->GetThirdSelection();
    record.layers = view->GetPictureLayers();
    // Has to precede the automatic range below, which takes these settings as input.
    record.settings = view->GetPictureSettings();
    record.automatic = ShowSpace::GetPictureRange(*view->GetShowDoc(), record.settings,
                                                  view->GetVisibleWorldRect());
    return Automation::NewFieldPictureObject(record,
                                             std::make_shared<FieldViewPictureSource>(*view), out);
}

// Finds the view's family, checks that the record belongs to it, validates the settings and only
// then hands them to the view. A refused check therefore leaves the window as it was.
HRESULT FieldFrameApplyPicture(CFrameWindow* frame, Corvane::FieldPicture* picture) {
    Automation::FieldPictureRecord record;
    // Comes before the search for a view, so a foreign object is E_INVALIDARG even when the window
    // shows no field picture.
    if (!Automation::FieldPictureRecordOf(picture, &record))
        return Automation::ReportError(Corvane::FieldWindow::kIid, E_INVALIDARG,
                                       "The picture is not a field picture of this program.");
    ShowSpace::FieldView* view = ResultFieldViewOf(frame);
    if (view == nullptr) return S_FALSE;
    if (auto* ac = dynamic_cast<ShowSpaceEddy::FieldView*>(view)) {
        ShowSpaceEddy::ShowDoc* doc = ac->GetAcDoc();
        if (doc == nullptr) return S_FALSE;
        // Stricter than the general branch: besides the AC flag, the problem kind must be the same
        // as the document's.
        if (!record.ac || record.problemKind != doc->GetProblemKind())
            return Automation::ReportError(Corvane::FieldWindow::kIid, E_INVALIDARG,
                                           "The picture is of results of another kind.");
        // An empty text means that the settings are acceptable. This has to be known before the
        // phase is set, because that change reaches beyond this window.
        const std::string problem = ShowSpaceEddy::CheckAcPictureSettings(record.acSettings);
        if (!problem.empty())
            return Automation::ReportError(Corvane::FieldWindow::kIid, E_INVALIDARG, problem);
        // The phase governs every view of the result.
        doc->SetPhaseDegrees(std::atan2(record.phaseSin, record.phaseCos) * 180.0 /
                             3.141592653589793);
        if (!ac->ApplyAcSettings(record.acLayers, record.acColourCode, record.acVectorKind,
                                 record.acSettings, false))
            return Automation::ReportError(Corvane::FieldWindow::kIid, E_INVALIDARG,
                                           "The picture cannot be shown by this window.");
        ShowSpace::FieldFrame* field = ResultFieldFrameOf(frame);
        // Without the colour map layer the legend is closed. The reverse does not hold: a picture
        // with that layer does not open one.
        if ((record.acLayers & ShowSpaceEddy::kAcLayerColourMap) == 0 && field != nullptr &&
            field->GetLegendPane() != nullptr)
            field->ClosePane(ShowSpace::FieldFrame::kLegendPane);
        return S_OK;
    }
    if (auto* stress = dynamic_cast<ShowSpaceStress::FieldView*>(view)) {
        if (!record.stress || stress->GetStressDoc() == nullptr)
            return Automation::ReportError(Corvane::FieldWindow::kIid, E_INVALIDARG,
                                           "The picture is of results of another kind.");
        // Checked against the region visible now, not the one shown when the picture was taken, so
        // zooming in between can matter to the outcome.
        const ShowSpaceStress::StressSettingsProblem problem =
            ShowSpaceStress::ValidateStressPictureSettings(record.stressSettings,
                                                           stress->GetVisibleWorldRect());
        if (!problem.Ok())
            return Automation::ReportError(Corvane::FieldWindow::kIid, E_INVALIDARG,
                                           ShowSpace::PictureSettingsMessage(problem.message));
        if (!stress->ApplyClientStressSettings(record.stressLayers, record.stressCode,
                                               record.stressVectorKind, record.stressTensor,
                                               record.stressSettings))
            return Automation::ReportError(Corvane::FieldWindow::kIid, E_INVALIDARG,
                                           "The picture cannot be shown by this window.");
        // Paints what is waiting to be redrawn before returning to the client, instead of at the
        // next paint message.
        if (view->m_hWnd != nullptr) view->UpdateWindow();
        return S_OK;
    }
    // General pictures may pass between general kinds: a record of kind 1 is taken by a view of
    // kind 2. A record flagged AC or stress, or one of kind 4, is refused.
    if (!ResultIsGeneralPicture(*view) || record.ac || record.stress || record.problemKind == 4)
        return Automation::ReportError(Corvane::FieldWindow::kIid, E_INVALIDARG,
                                       "The picture is of results of another kind.");
    const ShowSpace::SettingsProblem problem =
        ShowSpace::ValidatePictureSettings(record.settings, view->GetVisibleWorldRect());
    if (!problem.Ok())
        return Automation::ReportError(Corvane::FieldWindow::kIid, E_INVALIDARG,
                                       ShowSpace::PictureSettingsMessage(problem.message));
    // Unlike the AC and stress calls, this one has no result that is tested, so refusals must come
    // from the checks above.
    view->ApplyPictureSettings(record.layers, record.colourCode, record.vectorChoice,
                               record.thirdSelection, record.settings);
    if (view->m_hWnd != nullptr) {
        // Marks the whole view as out of date, background included. UpdateWindow paints only what
        // is marked, so without this it could leave the old picture standing.
        view->Invalidate(true);
        view->UpdateWindow();
    }
    return S_OK;
}

// For callers that already hold the view; it skips the search through a frame and otherwise works
// as FieldFrameContour does.
HRESULT FieldViewContourObject(ShowSpace::FieldView* view, Corvane::Contour** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (view == nullptr || view->GetShowDoc() == nullptr) return S_FALSE;
    return Automation::NewContourObject(ResultWindowHostOf(*view), out);
}

// Writes into the one shared hook table. The functions capture nothing and get the document with
// each call, so installing them again changes nothing.
void InstallResultWindowHooks() {
    Automation::ResultViewHooks& hooks = Automation::GetResultViewHooks();
    // Answers -1 when the active window does not show this document's results, and otherwise the
    // value part shown there.
    hooks.activeValuePart = [](ShowSpace::ShowDoc& doc) {
        CMainFrame* main = GetMainFrame();
        CMDIChildWindow* active = main != nullptr ? main->MDIGetActive() : nullptr;
        // A window automation closed stays, hidden, until its last client
        // lets it go: it shows the user nothing.
        if (active == nullptr || !active->IsWindowVisible()) return -1;
        CWnd* shown = active->GetActiveViewWindow();
        // A plot or a table shows the part of the field view it was made from.
        const ShowSpace::FieldView* field = dynamic_cast<ShowSpace::FieldView*>(shown);
        // A plot or table may have no field view to name; field then becomes null and the test
        // below answers -1.
        if (auto* plot = dynamic_cast<ShowSpace::XYPlotView*>(shown)) field = plot->GetFieldView();
        if (auto* table = dynamic_cast<ShowSpace::TableView*>(shown)) field = table->GetOwner();
        // Compares addresses, so an active window of another open document does not decide the
        // part for this one.
        if (field == nullptr || field->GetShowDoc() != &doc) return -1;
        return field->GetShownValuePart();
    };
    // Takes the first view in the document's order whose contour has a branch. Length is not asked
    // for, so a contour found here may still be refused a table.
    hooks.firstContour = [](ShowSpace::ShowDoc& doc) -> std::shared_ptr<Automation::ContourHost> {
        for (CView* v : doc.GetViews()) {
            auto* view = dynamic_cast<ShowSpace::FieldView*>(v);
            if (view != nullptr && view->GetContour().BranchCount() > 0)
                return ResultWindowHostOf(*view);
        }
        return nullptr;
    };
    hooks.fieldWindow = [](ShowSpace::ShowDoc& doc, std::int32_t index,
                           Corvane::FieldWindow** out) -> HRESULT {
        ShowSpace::FieldView* first = nullptr;
        ShowSpace::FieldView* chosen = nullptr;
        int count = 0;
        // Turns the 1-based index into a 0-based one. Index 3 looks for view 2; 1, 0 and negative
        // numbers all give 0, the first view.
        const int wanted = index > 1 ? index - 1 : 0;
        for (CView* v : doc.GetViews()) {
            auto* view = dynamic_cast<ShowSpace::FieldView*>(v);
            if (view == nullptr) continue;
            if (first == nullptr) first = view;
            // The count is compared before it grows and only field views are counted, so plots and
            // tables in the list do not shift the index.
            if (count++ == wanted) {
                chosen = view;
                break;
            }
        }
        // An index past the end falls back to the first field view: with two views, index 5 looks
        // for number 4, finds none and gets the first. Only a document without field views gives
        // S_FALSE.
        if (chosen == nullptr) chosen = first;
        if (chosen == nullptr) return S_FALSE;
        auto* frame = dynamic_cast<CChildFrame*>(chosen->GetParentFrame());
        FrameAutomationLink* link = frame != nullptr ? AutomationLinkOf(*frame) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        return SUCCEEDED(window->QueryInterface(Corvane::FieldWindow::kIid,
                                                reinterpret_cast<void**>(out)))
                   ? S_OK
                   : S_FALSE;
    };
    // A given host limits the choice to its own view: if that one is unsuitable the request fails,
    // and no other view is tried. Only without a host is the document searched.
    hooks.tableWindow = [](ShowSpace::ShowDoc& doc, std::shared_ptr<Automation::ContourHost> host,
                           Corvane::TableWindow** out) -> HRESULT {
        ShowSpace::FieldView* view = nullptr;
        if (host != nullptr) {
            // A host of another class casts to null and ends in the error below. Alive must come
            // before View(), which dereferences the view.
            auto* own = dynamic_cast<FieldViewContourHost*>(host.get());
            if (own != nullptr && own->Alive() && HasTableContour(own->View())) view = &own->View();
        } else {
            for (CView* v : doc.GetViews()) {
                auto* field = dynamic_cast<ShowSpace::FieldView*>(v);
                if (field != nullptr && HasTableContour(*field)) {
                    view = field;
                    break;
                }
            }
        }
        // Reported before anything is opened, so a refused request leaves no window behind.
        if (view == nullptr)
            return Automation::ReportErrorId(Corvane::IResult::kIid, kIdsResultNoTableContour);
        CFrameWnd* frame = ShowSpace::OpenContourTable(*view);
        auto* child = dynamic_cast<CChildFrame*>(frame);
        FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        return SUCCEEDED(window->QueryInterface(Corvane::TableWindow::kIid,
                                                reinterpret_cast<void**>(out)))
                   ? S_OK
                   : S_FALSE;
    };
    // Chooses the view as the table hook does, but asks CanOpenXYPlot, whose demands on the
    // contour are its own.
    hooks.xyPlotWindow = [](ShowSpace::ShowDoc& doc, std::shared_ptr<Automation::ContourHost> host,
                            Corvane::XYPlotWindow** out) -> HRESULT {
        ShowSpace::FieldView* view = nullptr;
        if (host != nullptr) {
            auto* own = dynamic_cast<FieldViewContourHost*>(host.get());
            if (own != nullptr && own->Alive() && ShowSpace::CanOpenXYPlot(own->View()))
                view = &own->View();
        } else {
            for (CView* v : doc.GetViews()) {
                auto* field = dynamic_cast<ShowSpace::FieldView*>(v);
                if (field != nullptr && ShowSpace::CanOpenXYPlot(*field)) {
                    view = field;
                    break;
                }
            }
        }
        if (view == nullptr)
            return Automation::ReportErrorId(Corvane::IResult::kIid, kIdsResultNoPlotContour);
        CFrameWnd* frame = ShowSpace::OpenXYPlot(*view);
        auto* child = dynamic_cast<CChildFrame*>(frame);
        FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        return SUCCEEDED(window->QueryInterface(Corvane::XYPlotWindow::kIid,
                                                reinterpret_cast<void**>(out)))
                   ? S_OK
                   : S_FALSE;
    };
    // Needs no field view or contour, only the document. The opener returns the view, so its frame
    // has to be looked up before the link.
    hooks.timePlotWindow = [](ShowSpace::ShowDoc& doc, Corvane::TimePlotWindow** out) -> HRESULT {
        ShowSpace::TimePlotView* view = ShowSpace::OpenTimePlot(doc);
        auto* child =
            view != nullptr ? dynamic_cast<CChildFrame*>(view->GetParentFrame()) : nullptr;
        FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        if (window == nullptr) return S_FALSE;
        return SUCCEEDED(window->QueryInterface(Corvane::TimePlotWindow::kIid,
                                                reinterpret_cast<void**>(out)))
                   ? S_OK
                   : S_FALSE;
    };
    hooks.timeTableWindow = [](ShowSpace::ShowDoc& doc, bool withPoint, float x, float y,
                               Corvane::TimeTableWindow** out) -> HRESULT {
        ShowSpace::TimeTableView* view = ShowSpace::OpenTimeTable(doc);
        auto* child =
            view != nullptr ? dynamic_cast<CChildFrame*>(view->GetParentFrame()) : nullptr;
        FrameAutomationLink* link = child != nullptr ? AutomationLinkOf(*child) : nullptr;
        Corvane::Window* window = link != nullptr ? link->GetWindow() : nullptr;
        // On success *out already holds the caller's reference, and the point is set through it
        // below.
        if (window == nullptr || FAILED(window->QueryInterface(Corvane::TimeTableWindow::kIid,
                                                               reinterpret_cast<void**>(out))))
            return S_FALSE;
        // The coordinates count only when withPoint is true. The result of put_Point is not passed
        // on: the client gets its window with S_OK even if the table did not take the point. The
        // local ComPtr gives up its own reference at the end of the block.
        if (withPoint) {
            ComPtr<Corvane::Point> point;
            if (SUCCEEDED(Automation::NewPointObject(x, y, point.Receive())))
                (*out)->put_Point(point.Get());
        }
        return S_OK;
    };
}
