/*
 * Shows the field picture of a results document in one pane and carries out the commands on it,
 * from zooming and picking to contours, printing and state files. Picture settings come from steps
 * that need the document's value ranges; while those ranges are pending the steps queue up in
 * m_owedSteps, and Settings() runs them in order before it hands the record out. A change of
 * region passes through SetWorldRect, which derives a new step, so code that must keep its
 * settings calls KeepSettings before zooming and RestoreSettings after. Panes of one splitter
 * share modes and contour, while the colour legend follows the frame's current view.
 */
#include "post/views/field_view.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/math_constants.h"
#include "base/nice_number.h"
#include "base/numeric.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/local_values.h"
#include "post/picture_state_file.h"
#include "post/results_reader.h"
#include "post/show_doc.h"
#include "post/views/beam_mode.h"
#include "post/views/field_frame.h"
#include "post/views/grid_export_wizard.h"
#include "post/views/legend_wnd.h"
#include "post/views/lines_dialog.h"
#include "post/views/picture_settings_dialog.h"
#include "post/views/wizard_sheet.h"
#include "post/views/time_table_view.h"
#include "post/views/time_windows.h"
#include "post/views/result_windows.h"
#include "post/views/values_wnd.h"
#include "ui/addin_context_menu.h"
#include "ui/view_palette.h"
#include "views/view_hooks.h"

namespace ShowSpace {

namespace {

// WorldToDevice gives the pixel that holds a point (floor). A filled
// polygon covers the pixels whose centres lie inside it, so its corners go
// to the nearest pixel boundary instead: half a pixel further in x, and in
// y half a pixel less (the y-up mapping puts logical row 0 at the bottom
// pixel row, whose centre lies half a unit below the row's number).
constexpr double kPictureOffsetX = 0.5;
// A coordinate that scales to 3.2 becomes floor(3.7) = 3 in x but floor(2.7) = 2 in y; one that
// scales to 3.6 becomes 4 in x and 3 in y.
constexpr double kPictureOffsetY = -0.5;

}  // namespace

// ---------------------------------------------------------------------------
// Construction and access

FieldView::FieldView()
    : CFloatView(0.1, 0.5, kIsotropic, true),
      m_snapGrid(0.0, 0.0, 1.0, 1.0),
      m_contour(std::make_unique<CContour>()) {}

// The contour is emptied while the view is still whole, before the members go.
FieldView::~FieldView() {
    if (m_contour) m_contour->Clear();
    // DeriveSettings may have left a callback with the document that captures this view; withdrawn
    // here, it cannot run on a destroyed view.
    if (const ShowDoc* doc = GetShowDoc()) doc->ForgetRangeRead(this);
}

// The cast gives null both without a document and for a document of another class, so callers test
// the result before they use it.
ShowDoc* FieldView::GetShowDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

// Before the window exists there is no parent chain to search, so the answer is null. The
// const_cast is there because FromPane takes a non-const window.
FieldFrame* FieldView::GetFieldFrame() const {
    return m_hWnd != nullptr ? FieldFrame::FromPane(const_cast<FieldView*>(this)) : nullptr;
}

// Mode 1 is the polar one; a view without results counts as not polar.
bool FieldView::IsPolar() const {
    const ShowDoc* doc = GetShowDoc();
    return doc != nullptr && doc->GetCoordinatesMode() == 1;
}

namespace {

// One angle shared by all field views for as long as the program runs, starting at 0. Being a
// function-local static, it is made on first use.
double& ContourArcAngleDegrees() {
    static double degrees = 0.0;
    return degrees;
}

}  // namespace

// An infinite or NaN angle is stored as 0, so GetArcAngle hands CloseContourWithArc a finite
// value.
void FieldView::SetContourArcAngleDegrees(double degrees) {
    ContourArcAngleDegrees() = std::isfinite(degrees) ? degrees : 0.0;
}

double FieldView::GetContourArcAngleDegrees() { return ContourArcAngleDegrees(); }

// The angle is kept in degrees and converted on each call: 90 gives about 1.5708.
double FieldView::GetArcAngle() const { return ContourArcAngleDegrees() * kPi / 180.0; }

// Visits the frame's views in pane order and notes whether this view was among them. If it was
// not, or there is no frame, it is visited afterwards, so `fn` reaches this view exactly once in
// either case.
void FieldView::ForEachSplitterView(const std::function<void(FieldView&)>& fn) {
    FieldFrame* frame = GetFieldFrame();
    bool self = false;
    if (frame != nullptr)
        frame->ForEachView([&](FieldView* view) {
            self = self || view == this;
            fn(*view);
        });
    if (!self) fn(*this);
}

// ---------------------------------------------------------------------------
// Initial update and zoom

void FieldView::OnInitialUpdate() {
    // The order matters: the contour is bound to the document and the first settings are derived
    // before the base class runs; then the view either copies a source view or fits the model to
    // its window. The frame learns of the current view first, so that NotifyLegend accepts it.
    ShowDoc* doc = GetShowDoc();
    FieldFrame* frame = GetFieldFrame();
    if (frame != nullptr) frame->SetCurrentView(this);
    if (doc == nullptr) {
        CFloatView::OnInitialUpdate();
        return;
    }
    // The contour evaluates on this document and keeps the frame open while
    // it is in use.
    m_contour = std::make_unique<CContour>(doc, frame != nullptr ? &frame->GetLocker() : nullptr);
    // Half a percent of the longer side of the model: an extent of 200 by 80 gives a tolerance of
    // 1. It serves until SetWorldRect sees a positive scale and replaces it with one tied to the
    // pixel size.
    const FloatRect extent = doc->GetExtent();
    m_pickTolerance = 0.005 * std::max<double>(extent.x1 - extent.x0, extent.y1 - extent.y0);
    m_contour->SetPickTolerance(m_pickTolerance);

    // What a result of this field kind shows at first; a source view found below overrides all
    // three.
    const InitialPicture initial = InitialPictureOf(doc->GetFieldKind());
    m_layers = initial.layers;
    m_colourQuantity = initial.colourQuantity;
    m_vectorKind = initial.vectorKind;

    // DeriveSettings calls copy this flag into the step they make. It marks the steps that may set
    // the colour ranges, and it stays on until the end of this method.
    m_initialising = true;
    RebuildSettingsFromGlobal(false);
    CFloatView::OnInitialUpdate();

    // A new pane of a split window shares the modes of its sibling.
    FieldView* sibling = nullptr;
    // The first other view in pane order is taken as the sibling, which is enough because mode
    // changes such as picking are applied to all panes together.
    if (frame != nullptr)
        frame->ForEachView([&](FieldView* view) {
            if (view != this && sibling == nullptr) sibling = view;
        });
    if (sibling != nullptr) {
        m_localValuesMode = sibling->m_localValuesMode;
        m_contourMode = sibling->m_contourMode;
        m_savedContourMode = sibling->m_savedContourMode;
        m_legend = frame->GetLegendPane();
        if (m_source == nullptr) m_source = sibling;
    }
    // The source must still be a live field view of this document.
    FieldView* source = m_source;
    // Steps still owed and the contour belong to one document, so a source on another document, or
    // the view itself, counts as no source at all.
    if (source == this || (source != nullptr && source->GetDocument() != doc)) source = nullptr;
    if (source != nullptr) {
        // A sibling already shares this frame's side panes. Only a source in another frame makes
        // this frame open the same panes as that one has.
        const bool siblingSource = source->GetFieldFrame() == frame && frame != nullptr;
        TakeSettingsFrom(*source);
        SetWorldRect(source->GetVisibleWorldRect(), true);
        if (!siblingSource && frame != nullptr) {
            FieldFrame* sourceFrame = source->GetFieldFrame();
            if (sourceFrame != nullptr && sourceFrame->GetValuesPane() != nullptr)
                frame->GetPane(FieldFrame::kValuesPane);
            if (sourceFrame != nullptr && sourceFrame->GetLegendPane() != nullptr)
                frame->GetPane(FieldFrame::kLegendPane);
        }
        // The settings again: the zoom rebuilt the steps from the region.
        TakeSettingsFrom(*source);
        // A fitted source is followed here too: this window fits its own
        // size.
        m_followsWindow = source->m_followsWindow;
        // This view's zoom history did not start with a fit of its own, so zooming back to its
        // start must not switch window following on.
        m_historyFromFit = false;
    } else {
        // Without a source the legend opens on its own account, but only when the first picture
        // has a colour map for it to explain.
        if (ShowsColourMap() && frame != nullptr)
            frame->GetPane(FieldFrame::kLegendPane);
        // The fit comes after the legend pane has taken its room. The settings are then derived
        // again, because the step carries the visible region and that has just changed.
        FitToWindow();
        m_initialising = true;
        RebuildSettingsFromGlobal(false);
    }
    FillTimeLayerCombo();
    // The beam mode is kept only when it is available, so a null m_beam is what disables its
    // command and skips its drawing and updates elsewhere.
    if (m_beam == nullptr) {
        auto beam = std::make_unique<CBeamMode>(*this);
        if (beam->IsAvailable()) m_beam = std::move(beam);
    }
    m_initialising = false;
    // Only the initial update copies; the source may go any time after.
    m_source = nullptr;
    // The notification waits until modes, region and settings are final, so the legend is not told
    // of a half-made picture.
    NotifyLegend();
}

// Copies layers, quantities, settings, monochrome state and contour points from a view of the same
// document. Settings go over together with the steps still owed, so nothing has to be read from
// the results here. A contour is not copied onto itself.
void FieldView::TakeSettingsFrom(const FieldView& source) {
    m_layers = source.m_layers;
    m_colourQuantity = source.m_colourQuantity;
    m_vectorKind = source.m_vectorKind;
    m_thirdSelection = source.m_thirdSelection;
    // Of the same document: the steps the source still owes are this
    // view's too.
    RestoreSettings(source.KeepSettings());
    m_bMonochrome = source.IsMonochrome();
    if (&source != this && m_contour && source.m_contour) m_contour->CopyFrom(*source.m_contour);
}

// The step holds the region and the initialising flag as they are now. If it has to wait, it later
// gives what it would have given at once, even if the view has been zoomed meanwhile.
void FieldView::RebuildSettingsFromGlobal(bool keepLevelCount) {
    DeriveSettings({true, GetVisibleWorldRect(), m_initialising, keepLevelCount});
}

// Turns one step into a change of `settings`. A global step takes its ranges from the whole
// document, the other kind from the step's region.
void FieldView::ApplySettingsStep(const ShowDoc& doc, PictureSettings& settings,
                                  const SettingsStep& step) {
    const PictureSettings record = step.global
                                       ? GlobalPictureDefaults(doc, settings, step.visible)
                                       : GetPictureRange(doc, settings, step.visible);
    // The qualified name picks the free function; inside the class the member ApplyPictureSettings
    // would hide it.
    ShowSpace::ApplyPictureSettings(settings, record, step.initialising, step.keepLevelCount);
}

// Runs a step at once only when nothing is owed and the document has neither ranges nor
// derivatives pending. Otherwise it joins the queue, even if the ranges are ready by now, because
// each step works on the record its predecessor left.
void FieldView::DeriveSettings(const SettingsStep& step) {
    const ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return;
    if (m_owedSteps.empty() && !doc->RangesPending() && !doc->DerivativesPending()) {
        ApplySettingsStep(*doc, m_settings, step);
        return;
    }
    // Only the first owed step registers the callback; the later ones are settled by the same
    // call.
    if (m_owedSteps.empty()) doc->OweRangeRead(this, [this] { SettleSettings(); });
    m_owedSteps.push_back(step);
}

// Runs the owed steps in the order they were derived. It is const so that readers of the settings
// can trigger it, which is why the record and the queue change in a const method.
void FieldView::SettleSettings() const {
    if (m_owedSteps.empty()) return;
    // The queue is emptied before the steps run, so a call that comes back here meanwhile finds
    // nothing owed and returns. Without a document the steps are simply dropped.
    const std::vector<SettingsStep> steps = std::move(m_owedSteps);
    m_owedSteps.clear();
    const ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return;
    // The work is being done now, so the document no longer needs to call this view for it.
    doc->ForgetRangeRead(this);
    for (const SettingsStep& step : steps) ApplySettingsStep(*doc, m_settings, step);
}

// Code that reads m_settings directly may see a record with steps still missing; go through here
// unless the queue is handled too, as KeepSettings and OwedColourSettings do.
const PictureSettings& FieldView::Settings() const {
    SettleSettings();
    return m_settings;
}

// Settling first also protects the caller's edits: a step that was still owed would otherwise run
// after the edit and could overwrite it.
PictureSettings& FieldView::Settings() {
    SettleSettings();
    return m_settings;
}

// Puts back a record together with the steps it still owes. The rule kept here is that the
// document holds this view's callback exactly while the queue is not empty, so each branch brings
// the registration into line.
void FieldView::RestoreSettings(SettingsState kept) {
    m_settings = kept.settings;
    m_owedSteps = std::move(kept.owed);
    const ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return;
    if (m_owedSteps.empty())
        doc->ForgetRangeRead(this);
    else
        doc->OweRangeRead(this, [this] { SettleSettings(); });
}

// A complete record replaces the old one and its queue: the empty step list stops earlier owed
// steps from running over the new values.
void FieldView::ReplaceSettings(const PictureSettings& settings) {
    RestoreSettings({settings, {}});
}

// Maps a world point to the nearest pixel boundary, computing in double so that the half-pixel
// offsets are not lost in large coordinates.
CPoint FieldView::PictureToDevice(float wx, float wy) const {
    const double dx = std::floor(static_cast<double>(m_sx) * wx + m_ox + kPictureOffsetX);
    const double dy = std::floor(static_cast<double>(m_sy) * wy + m_oy + kPictureOffsetY);
    // A point far outside a strongly zoomed window can exceed the range of int, and such a
    // conversion is undefined. The limit of 2.0e9 lies just below the largest 32-bit value,
    // 2147483647.
    auto clampInt = [](double v) { return static_cast<int>(std::clamp(v, -2.0e9, 2.0e9)); };
    return CPoint(clampInt(dx), clampInt(dy));
}

// An extent without width or height cannot be fitted, so the base class answers instead. The
// negated comparisons catch a NaN bound as well, which a plain <= would let through.
FloatRect FieldView::GetDocumentExtent() const {
    const ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return CFloatView::GetDocumentExtent();
    const FloatRect& e = doc->GetExtent();
    if (!(e.x1 > e.x0) || !(e.y1 > e.y0)) return CFloatView::GetDocumentExtent();
    return e;
}

// Beyond the base class's mapping, this brings everything that depends on the scale up to date:
// snap grid, pick tolerance, number formats, the region's settings step and the legend.
void FieldView::SetWorldRect(const FloatRect& rect, bool invalidate) {
    CFloatView::SetWorldRect(rect, invalidate);
    // The code below divides by both scales. Written this way, the test also turns away a NaN.
    if (!(m_sx > 0.0f) || !(m_sy > 0.0f)) return;
    // The grid step is about one pixel in world units, rounded to a nice number: at 100 pixels per
    // unit the rounding starts from 0.01.
    m_snapGrid = ViewGrid(0.0, 0.0, RoundToNiceNumber(1.0 / m_sx), RoundToNiceNumber(1.0 / m_sy));
    // Twice the finer grid step: with steps of 0.01 and 0.02 a pick reaches 0.02. The contour must
    // get the same value, or its picks would differ from the view's.
    m_pickTolerance = 2.0 * std::min(m_snapGrid.stepX, m_snapGrid.stepY);
    if (m_contour) m_contour->SetPickTolerance(m_pickTolerance);
    m_stringizer.SetRanges(m_sx, m_sy);
    const ShowDoc* doc = GetShowDoc();
    if (doc != nullptr && doc->GetProblem() != nullptr) {
        // The vector grid and the isoline step follow the region shown; the
        // colour ranges stay (they change only while initialising).
        DeriveSettings({false, GetVisibleWorldRect(), m_initialising, true});
    }
    NotifyLegend();
}

// m_legend may point to a pane that has been destroyed, so it is only compared with the frame's
// own pointer until the two agree. A pointer that no longer matches is replaced by the frame's
// legend or by null.
void FieldView::NotifyLegend() {
    if (m_legend == nullptr) return;
    // The legend pane may have gone with its docking pane.
    FieldFrame* frame = GetFieldFrame();
    if (frame == nullptr || frame->GetLegendPane() != m_legend) {
        m_legend = frame != nullptr ? frame->GetLegendPane() : nullptr;
        if (m_legend == nullptr) return;
    }
    // Several panes share one legend, and it shows the current view; a change in another pane must
    // not take it over.
    if (frame->GetCurrentView() == this) m_legend->OnViewChanged(this);
}

// m_followsWindow makes OnSize fit the model again when the window changes size. m_historyFromFit
// records that the zoom history starts at a fitted picture, so that zooming all the way back
// restores the following.
void FieldView::FitToWindow() {
    ZoomToFit();
    m_followsWindow = true;
    m_historyFromFit = true;
}

// Null fits the whole model. A given rectangle may name its corners in any order and then takes
// the same path as a zoom drawn with the mouse, so it enters the history and can be undone.
void FieldView::ZoomForAutomation(const FloatRect* world) {
    if (world == nullptr) {
        FitToWindow();
        return;
    }
    FloatRect ordered = *world;
    if (ordered.x0 > ordered.x1) std::swap(ordered.x0, ordered.x1);
    if (ordered.y0 > ordered.y1) std::swap(ordered.y0, ordered.y1);
    CRect rect = WorldRectToDevice(ordered);
    // Ordered again in device units, because the order of the world corners does not settle which
    // row comes first.
    rect.NormalizeRect();
    UserZoom(ViewCommand::kZoom, rect);
}

// The one path for user zooms, because it compares the history before and after. With one stored
// picture, zooming back leaves a count of 0 and, if the history began with a fit, following
// resumes; zooming in ends it.
void FieldView::UserZoom(UINT command, const RECT& rect) {
    const int before = GetZoomHistory().Count();
    // A full history drops its oldest picture: its start is no longer the
    // fitted one.
    if (command == ViewCommand::kZoom && before == ZoomHistory::kSize) m_historyFromFit = false;
    OnRubberBandDone(command, rect);
    // Back at the start of the history: the fitted picture, when it was one.
    m_followsWindow = command == ViewCommand::kZoomBack && before > 0 &&
                      GetZoomHistory().Count() == 0 && m_historyFromFit;
}

// Fits the model to the new size while the view follows its window. Degenerate sizes are passed
// over, and so are sizes that arrive during an export or a print, when the view's mapping serves
// the output and not the window.
void FieldView::OnSize(UINT type, int cx, int cy) {
    CFloatView::OnSize(type, cx, cy);
    if (!m_followsWindow || cx <= 1 || cy <= 1 || GetShowDoc() == nullptr || IsExporting() ||
        m_pDrawDC != nullptr)
        return;
    // Narrowed by a side pane (values, legend) of a frame that kept its
    // size: the picture stays where it is, anchored at its bottom-left
    // corner as a zoomed picture is.
    if (const FieldFrame* frame = GetFieldFrame(); frame != nullptr && frame->KeepsPictures())
        return;
    // The region is still the whole model: the steps the picture was drawn
    // with (perhaps the user's) stay.
    const SettingsState kept = KeepSettings();
    // ZoomToFit goes through SetWorldRect, which derives a step for the region and would replace
    // the user's grid and isoline steps; hence the pair of KeepSettings and RestoreSettings around
    // it.
    ZoomToFit();
    RestoreSettings(kept);
}

bool FieldView::OnScroll(UINT scrollCode, UINT pos, bool doScroll) {
    const bool moved = CFloatView::OnScroll(scrollCode, pos, doScroll);
    // After a scroll the region is no longer the fitted one, so resizing must not fit again and
    // the start of the history no longer counts as fitted.
    if (moved) m_followsWindow = m_historyFromFit = false;
    return moved;
}

bool FieldView::OnScrollBy(CSize sizeScroll, bool doScroll) {
    const bool moved = CFloatView::OnScrollBy(sizeScroll, doScroll);
    // With doScroll false the call only asks whether a scroll is possible; nothing has moved, and
    // following stays on.
    if (moved && doScroll) m_followsWindow = m_historyFromFit = false;
    return moved;
}

void FieldView::OnActivated() {
    // The box shows the layers of the result this view belongs to.
    FillTimeLayerCombo();
    if (FieldFrame* frame = GetFieldFrame()) {
        // The current view is set before the notification, because NotifyLegend passes on a change
        // only from the view the frame names as current.
        frame->SetCurrentView(this);
        NotifyLegend();
    }
}

void FieldView::OnSetFocus(CWnd* oldWnd) {
    CFloatView::OnSetFocus(oldWnd);
    OnActivated();
}

// ---------------------------------------------------------------------------
// Time layers

namespace {

// The box of views/view_hooks.h, when the main frame has one.
CComboBox* TimeLayerBox() {
    const auto& hook = GetViewHooks().timeLayerBox;
    CComboBox* box = hook ? hook() : nullptr;
    // A box whose window is not made or already gone counts as none, so callers need a single null
    // test.
    return box != nullptr && box->m_hWnd != nullptr ? box : nullptr;
}

// The entry's data holds the bits of the float, not a number: time 1.0 is stored as 0x3F800000.
// The time comes back exactly, while the entry's text is rounded.
float EntryTime(const CComboBox& box, int entry) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(box.GetItemData(entry)));
}

}  // namespace

// Both conditions are needed: this view must be the current pane of its frame, and that frame the
// active window. The time layer box belongs to the main frame, so a background view must not
// refill it.
bool FieldView::IsShownInActiveWindow() const {
    FieldFrame* frame = GetFieldFrame();
    if (frame == nullptr || frame->GetCurrentView() != this) return false;
    const CMDIFrameWindow* main = frame->GetMDIFrame();
    return main != nullptr && main->MDIGetActive() == frame;
}

void FieldView::FillTimeLayerCombo() {
    CComboBox* box = TimeLayerBox();
    if (box == nullptr) return;
    // Entry 0 is the box's title and stays. Deleting from the end keeps the remaining indices
    // valid.
    for (int entry = box->GetCount() - 1; entry >= 1; --entry) box->DeleteString(entry);
    const ShowDoc* doc = GetShowDoc();
    if (doc == nullptr || !doc->HasTimeLayers()) {
        // Without time layers the box falls back to its title and takes no input.
        box->SetCurSel(0);
        box->EnableWindow(false);
        return;
    }
    const CResult& result = *doc->GetResult();
    for (const TimeLayer& layer : result.GetLayers()) {
        const int entry = box->AddString(NumberToFixedText(layer.time, 9, 5));
        // AddString reports failure with a negative index; such a layer gets no data. The index it
        // returns is used rather than a running count, so the data lands on the entry just made.
        if (entry >= 0) box->SetItemData(entry, std::bit_cast<std::uint32_t>(layer.time));
    }
    // The first entry after the title that holds the current layer's time
    // exactly; without a current layer, the entry of time 0 if any.
    const TimeLayer* current = result.GetCurrentLayer();
    const float now = current != nullptr ? current->time : 0.0f;
    const int count = box->GetCount();
    for (int entry = 1; entry < count; ++entry) {
        // An exact comparison works here because the entry data is a bit copy of the layer's time.
        // The hook is told of the time only when an entry matched.
        if (EntryTime(*box, entry) != now) continue;
        box->SetCurSel(entry);
        if (const auto& shown = GetViewHooks().timeLayerShown) shown(now);
        break;
    }
    box->EnableWindow(true);
}

// Switches the document to the layer picked in the box. The box is filled again at the end whether
// that worked or not, so it shows the layer the document is really at.
void FieldView::OnTimeLayerChosen() {
    ShowDoc* doc = GetShowDoc();
    CComboBox* box = TimeLayerBox();
    if (doc == nullptr || box == nullptr || !doc->HasTimeLayers()) return;
    const int entry = box->GetCurSel();
    // This covers both the title at 0 and a box with no selection, which reports a negative index.
    if (entry < 1) return;
    const float chosen = EntryTime(*box, entry);
    // Only a time the result holds: any other time would give the label
    // data a time the field values are not at.
    const std::vector<TimeLayer>& layers = doc->GetResult()->GetLayers();
    // The search allows a small difference, but the time passed on below is the layer's own and
    // not the one from the box.
    const auto layer = std::find_if(layers.begin(), layers.end(), [&](const TimeLayer& l) {
        return NearlyEqual5(l.time, chosen);
    });
    if (layer == layers.end()) {
        FillTimeLayerCombo();
        return;
    }
    const TimeLayer* before = doc->GetResult()->GetCurrentLayer();
    // The old time is copied now because SetTime changes the current layer; afterwards `before` is
    // only tested for null and not read through.
    const float previous = before != nullptr ? before->time : 0.0f;
    try {
        doc->SetTime(layer->time);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), MB_OK | MB_ICONEXCLAMATION);
        // The node values may be half read: the layer shown before is read
        // again so that the picture and the values stay consistent.
        if (before != nullptr) {
            // The reread can fail as well, so it has its own handler; otherwise that exception
            // would leave the command handler.
            try {
                doc->SetTime(previous);
            } catch (const std::exception& again) {
                ShowMessageBox(again.what(), MB_OK | MB_ICONEXCLAMATION);
            }
        }
    }
    FillTimeLayerCombo();
}

// ---------------------------------------------------------------------------
// Picture settings

void FieldView::ApplyPictureSettings(int layers, int colourQuantity, int vectorKind,
                                     int thirdSelection, const PictureSettings& settings) {
    // Bits that name no layer are masked off. A quantity or vector kind outside its range leaves
    // the present choice as it is, so a caller can change part of the picture.
    m_layers = layers & kLayerAll;
    if (colourQuantity >= 0 && colourQuantity < kPictureRangeCount)
        m_colourQuantity = colourQuantity;
    if (vectorKind == 0 || vectorKind == 1) m_vectorKind = vectorKind;
    m_thirdSelection = thirdSelection;
    PictureSettings record = settings;
    // Both isoline step fields take the caller's value. The change is made on a copy, so the
    // caller's record stays untouched and the check below sees the final one.
    record.isolineStepRaw = record.isolineStep;
    // A record with a zero, negative or tiny step or an empty range would
    // divide by zero or never finish drawing: the view keeps its own.
    if (ValidatePictureSettings(record, GetVisibleWorldRect()).Ok()) ReplaceSettings(record);
    if (FieldFrame* frame = GetFieldFrame()) {
        // Turning the colour map off closes the legend, which would have nothing to explain.
        // Turning it on refreshes an open legend but does not open one.
        if ((m_layers & kColourMap) != 0) {
            if (CLegendWnd* legend = frame->GetLegendPane()) legend->Refresh(true);
        } else {
            frame->ClosePane(FieldFrame::kLegendPane);
        }
    }
    if (m_hWnd != nullptr) Invalidate(true);
}

// Bit 1 of `flags` addresses the colour map, bit 2 the isolines, bit 4 the vectors; arguments
// without their bit are ignored. A valid value turns the layer on, a negative one turns it off.
// Flags 5 with quantity 3 and vector kind -1 shows quantity 3, hides the vectors and leaves the
// isolines alone.
void FieldView::SetPictureLayers(int flags, int colourQuantity, const float* range, int vectorKind,
                                 int isolines) {
    bool redraw = false;
    if ((flags & 1) != 0) {
        if (colourQuantity >= 0 && colourQuantity < kPictureRangeCount) {
            if ((m_layers & kColourMap) == 0 || m_colourQuantity != colourQuantity ||
                range != nullptr)
                redraw = true;
            m_layers |= kColourMap;
            m_colourQuantity = colourQuantity;
            // A range that CheckRange rejects is dropped while the choice of quantity still holds.
            // Settings() runs the owed steps first, so none of them can replace the range written
            // here.
            if (range != nullptr && CheckRange(range[0], range[1]) == 0) {
                PictureSettings& settings = Settings();
                settings.range[colourQuantity][0] = range[0];
                settings.range[colourQuantity][1] = range[1];
            }
        } else if (colourQuantity < 0) {
            m_layers &= ~kColourMap;
            redraw = true;
        }
    }
    if ((flags & 4) != 0) {
        if (vectorKind == 0 || vectorKind == 1) {
            if ((m_layers & kVectors) == 0 || m_vectorKind != vectorKind) redraw = true;
            m_layers |= kVectors;
            m_vectorKind = vectorKind;
        } else if (vectorKind < 0) {
            m_layers &= ~kVectors;
            redraw = true;
        }
    }
    if ((flags & 2) != 0) {
        // Isolines have no kinds to choose from: zero or more means on, a negative value means
        // off.
        const bool on = isolines >= 0;
        if (on != ((m_layers & kIsolines) != 0)) redraw = true;
        m_layers = on ? (m_layers | kIsolines) : (m_layers & ~kIsolines);
    }
    // The legend is told after the quantity and range are stored, since it is the view's new state
    // it has to show.
    if ((flags & 1) != 0) NotifyLegend();
    if (redraw && m_hWnd != nullptr) Invalidate(true);
}

CValuesWnd* FieldView::NewValuesPane() { return new CValuesWnd(); }

// The four results are written only when the method returns true. While steps are owed it first
// tries to find the range of this one quantity alone; only if that fails does Settings() settle
// all of them, which may make the document read every pending range.
bool FieldView::ColourMapOf(int& code, int& levels, double& minimum, double& maximum) const {
    if ((m_layers & kColourMap) == 0) return false;
    code = std::clamp(m_colourQuantity, 0, kPictureRangeCount - 1);
    PictureSettings owed;
    const PictureSettings& settings = OwedColourSettings(code, owed) ? owed : Settings();
    levels = settings.levels;
    minimum = settings.Minimum(code);
    maximum = settings.Maximum(code);
    return true;
}

namespace {

// Bit for bit (records of floats without padding), so that -0 and +0 are
// told apart and a NaN matches itself.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

// Tells how many of the owed steps the stored answer already covers, or 0 when it cannot be used.
// An answer made from steps A and B, with A, B and C owed now, gives 2, so only C has to run; with
// only A owed it gives 0, because B is already worked into it.
std::size_t FieldView::OwedColourStepsKept(const OwedColourAnswer& answer, const void* doc,
                                           std::uint64_t generation, std::uint32_t offered,
                                           int code) const {
    // The answer depends on all of these: document, mesh generation, offered quantities, colour
    // quantity and the record the steps started from. A difference in one of them makes the stored
    // result useless.
    if (answer.doc != doc || answer.generation != generation || answer.offered != offered ||
        answer.code != code || !SameBits(answer.from, m_settings) ||
        answer.steps.size() > m_owedSteps.size())
        return 0;
    for (std::size_t i = 0; i < answer.steps.size(); ++i) {
        const SettingsStep& a = answer.steps[i];
        const SettingsStep& b = m_owedSteps[i];
        if (a.global != b.global || a.initialising != b.initialising ||
            a.keepLevelCount != b.keepLevelCount || !SameBits(a.visible, b.visible))
            return 0;
    }
    return answer.steps.size();
}

// Works out levels and range of one colour quantity without settling the queue: m_settings and
// m_owedSteps stay as they are, and the full derivation still follows later. Returns false when
// nothing is owed or a step's range cannot be found alone. Only the levels and the range of `code`
// in `out` may be relied on.
bool FieldView::OwedColourSettings(int code, PictureSettings& out) const {
    const ShowDoc* doc = GetShowDoc();
    if (m_owedSteps.empty() || doc == nullptr) return false;
    const std::uint32_t offered = doc->OfferedQuantityMask();
    const std::uint64_t generation = doc->MeshGeneration();
    // A step's range of a quantity and its colour count follow from that
    // quantity's ranges alone: the steps run on a copy with only its
    // ranges found, and only what they make of it is read. They run one
    // after the other on the same copy, so the last answer stands for the
    // steps it was made from when they are the first of those owed now.
    PictureSettings settings = m_settings;
    std::size_t kept = 0;
    if (m_owedColourAnswer != nullptr) {
        kept = OwedColourStepsKept(*m_owedColourAnswer, doc, generation, offered, code);
        if (kept > 0) settings = m_owedColourAnswer->made;
    }
    // Starts after the steps the stored answer covers, working on the record those steps produced.
    for (std::size_t i = kept; i < m_owedSteps.size(); ++i) {
        const SettingsStep& step = m_owedSteps[i];
        float a = 0.0f, b = 0.0f;
        // Null stands for the whole document, as a global step requires; otherwise the range is
        // searched in the region the step was made for, not the one shown now.
        if (!QuantityRangeAlone(*doc, code, step.global ? nullptr : &step.visible, a, b))
            return false;
        LocalValues lo, hi;
        // Quantities other than `code` keep the fill values as a sign that no range was found for
        // them.
        lo.Fill(kNoValue);
        hi.Fill(-kNoValue);
        lo[code] = a;
        hi[code] = b;
        const PictureSettings record =
            DefaultPictureSettings(settings, step.visible, lo, hi, offered);
        ShowSpace::ApplyPictureSettings(settings, record, step.initialising,
                                        step.keepLevelCount);
    }
    // Stored only when a step was run; a full match leaves the answer as it is. `from` takes the
    // untouched m_settings, the starting point, and `made` the record after the last step.
    if (kept < m_owedSteps.size()) {
        if (m_owedColourAnswer == nullptr)
            m_owedColourAnswer = std::make_unique<OwedColourAnswer>();
        OwedColourAnswer& answer = *m_owedColourAnswer;
        answer.doc = doc;
        answer.generation = generation;
        answer.offered = offered;
        answer.code = code;
        answer.from = m_settings;
        answer.steps = m_owedSteps;
        answer.made = settings;
    }
    out = settings;
    return true;
}

// Asks ColourMapOf instead of testing the layer bit itself, so the two cannot give different
// answers; the values it returns are not needed.
bool FieldView::ShowsColourMap() const {
    int code = 0, levels = 0;
    double minimum = 0.0, maximum = 0.0;
    return ColourMapOf(code, levels, minimum, maximum);
}

void FieldView::ShowLocalValuesAt(double x, double y) {
    FieldFrame* frame = GetFieldFrame();
    if (frame == nullptr) return;
    // GetPane opens the pane when it is not there yet. The cast turns both a failed creation and a
    // window of another class into null.
    if (auto* values = dynamic_cast<CValuesWnd*>(frame->GetPane(FieldFrame::kValuesPane)))
        values->ShowLocalValuesAt(x, y);
}

void FieldView::SetColourRange(float minimum, float maximum) {
    const float range[2] = {minimum, maximum};
    // Flag 1 restricts the call to the colour map, so the two zeros at the end do not touch
    // vectors or isolines.
    SetPictureLayers(1, m_colourQuantity, range, 0, 0);
}

void FieldView::ResetColourRanges() {
    const ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return;
    // The new ranges are those of the region shown now, not of the whole document. The number of
    // levels is carried over so that only the ranges change.
    PictureSettings record = GetPictureRange(*doc, Settings(), GetVisibleWorldRect());
    record.levels = Settings().levels;
    ApplyPictureSettings(m_layers, m_colourQuantity, m_vectorKind, m_thirdSelection, record);
}

// ---------------------------------------------------------------------------
// Document updates

void FieldView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    // An update can arrive in two phases; acting in one of them avoids doing the work twice.
    if (UpdateHintPhase(hint) == Hint::kSecondPass) return;
    // Only the low byte names the kind of change: 0x203 leaves 3. Phase and other bits are cut
    // off.
    const std::intptr_t kind = hint & 0xFF;
    switch (kind) {
        case Hint::kPictureChanged:
        case Hint::kCircuitSelection:
            return;
        case Hint::kCoordinates: {
            // Changing between Cartesian and polar coordinates changes the components of the
            // field, so their ranges are derived anew. A colour map is repainted here only when it
            // shows one of the quantities in the list below.
            RebuildSettingsFromGlobal(false);
            static constexpr int kPolarQuantities[] = {2, 3, 5, 6, 9, 10, 11};
            if ((m_layers & kColourMap) != 0 &&
                std::find(std::begin(kPolarQuantities), std::end(kPolarQuantities),
                          m_colourQuantity) != std::end(kPolarQuantities) &&
                m_hWnd != nullptr)
                Invalidate(true);
            NotifyLegend();
            if (m_beam != nullptr) m_beam->OnDocumentUpdate(static_cast<int>(kind));
            return;
        }
        case Hint::kLengthUnit: {
            // `object` points to the factor from the old length unit to the new one; null counts
            // as 1. With a factor of 1000 a visible width of 0.2 becomes 200 and the picture looks
            // the same. Zero, negative, infinite and NaN factors are refused before anything is
            // scaled.
            const double f = object != nullptr ? *static_cast<const double*>(object) : 1.0;
            if (!(f > 0.0) || !std::isfinite(f)) return;
            m_snapGrid = ViewGrid(m_snapGrid.originX * f, m_snapGrid.originY * f,
                                  m_snapGrid.stepX * f, m_snapGrid.stepY * f);
            m_initialising = false;
            // The region is read before SetWorldRect changes it; all later lengths are scaled from
            // their old values exactly once.
            FloatRect visible = GetVisibleWorldRect();
            visible =
                FloatRect{static_cast<float>(visible.x0 * f), static_cast<float>(visible.y0 * f),
                          static_cast<float>(visible.x1 * f), static_cast<float>(visible.y1 * f)};
            // Grid steps are lengths and scale with the unit. Settings() is used so that steps
            // still owed are applied before the scaling.
            PictureSettings& settings = Settings();
            settings.gridStep = static_cast<float>(settings.gridStep * f);
            settings.gridStepRaw = static_cast<float>(settings.gridStepRaw * f);
            SetWorldRect(visible, true);
            RebuildSettingsFromGlobal(false);
            if (m_contour) m_contour->Scale(f);
            NotifyLegend();
            if (m_beam != nullptr) m_beam->OnDocumentUpdate(static_cast<int>(kind));
            return;
        }
        default:
            if (m_beam != nullptr) m_beam->OnDocumentUpdate(static_cast<int>(kind));
            NotifyLegend();
            CFloatView::OnUpdate(sender, hint, object);
            // Other kinds of change may alter anything in the picture, so the whole client area is
            // painted again.
            if (m_hWnd != nullptr) Invalidate(true);
            // A layer chosen elsewhere (the object model, another window of
            // this result): the box follows while this view is the one the
            // main frame shows.
            if (kind == Hint::kTimeLayer && IsShownInActiveWindow()) FillTimeLayerCombo();
            return;
    }
}

void FieldView::OnDestroy() {
    // The beam mode is told first, while the view's window and document are still there for it.
    if (m_beam != nullptr) m_beam->OnViewDestroyed();
    if (GetDocument() != nullptr && m_contour) {
        // Clearing the contour ends its use, and with it the hold it has on the frame through the
        // locker. The other views are then told, with this one named as the sender.
        m_contour->Clear();
        if (ShowDoc* doc = GetShowDoc()) doc->UpdateAllViews(this, Hint::kPictureChanged, nullptr);
    }
    CFloatView::OnDestroy();
}

// ---------------------------------------------------------------------------
// Drawing

void FieldView::OnDraw(CDC* dc) {
    if (dc == nullptr || GetShowDoc() == nullptr) return;
    // While a picture is exported or printed the screen waits.
    if (IsExporting() && dc != GetDrawDC()) return;
    CRect box;
    dc->GetClipBox(&box);
    // In a y-up mapping the top can be larger than the bottom, and IsRectEmpty counts such a box
    // as empty: top 400 and bottom 0 would draw nothing without this step.
    box.NormalizeRect();
    if (box.IsRectEmpty()) return;
    // The palette pointer is global, so the previous one is put back at the end. The early returns
    // above come before the switch and need no restoring. When printing, the caller has already
    // set a palette for the printer.
    CViewPalette* previous = g_pCurrentPalette;
    if (!dc->IsPrinting()) {
        g_pCurrentPalette = m_bMonochrome ? &ScreenBlackAndWhitePalette() : &ScreenColourPalette();
        // The picture covers the solved blocks only: the rest is background.
        dc->FillSolidRect(&box, CurrentPalette().m_background);
    }
    // The order is the stacking order: the contour lies over the field picture, and the beam over
    // both.
    DrawFieldPicture(dc);
    DrawContour(dc);
    if (m_beam != nullptr) m_beam->Draw(*dc);
    g_pCurrentPalette = previous;
}

void FieldView::OnPrint(CDC* dc) {
    FieldFrame* frame = GetFieldFrame();
    CLegendWnd* legend = frame != nullptr ? frame->GetLegendPane() : nullptr;
    // Without an open legend or a colour map there is nothing to place beside the picture, and the
    // base class prints the page alone.
    if (dc == nullptr || legend == nullptr || !ShowsColourMap()) {
        CFloatView::OnPrint(dc);
        return;
    }
    // Leaves one inch to the edge of the paper. At 600 dots per inch with an unprintable strip of
    // 100, the margin is 500 pixels, and a printable width of 4760 leaves 3760. A strip wider than
    // an inch gives a margin of 0.
    const int mx = std::max(0, dc->GetDeviceCaps(LOGPIXELSX) - dc->GetDeviceCaps(PHYSICALOFFSETX));
    const int my = std::max(0, dc->GetDeviceCaps(LOGPIXELSY) - dc->GetDeviceCaps(PHYSICALOFFSETY));
    const int w = std::max(4, dc->GetDeviceCaps(HORZRES) - 2 * mx);
    const int h = std::max(2, dc->GetDeviceCaps(VERTRES) - 2 * my);
    // The page shows what the window shows: the picture with the legend at
    // its right, in the proportions they have on the screen, as large as
    // the page allows (a legend stretched over a portrait page's height
    // would not read as the one on the screen).
    CRect legendClient;
    legend->GetClientRect(&legendClient);
    const double vw = std::max(1, ClientWidth()), vh = std::max(1, ClientHeight());
    const double gw = std::max<LONG>(1, legendClient.Width());
    const double gh = std::max<LONG>(1, legendClient.Height());
    // One scale for both parts, limited by width or height. A view of 800 by 600 with a legend of
    // 200 by 600 on 3760 by 5000 gives min(3.76, 8.33) = 3.76: a picture of 3008 by 2256 and,
    // unless its texts need more, a legend 752 wide.
    const double s = std::min(w / (vw + gw), h / std::max(vh, gh));
    // Its texts are as large on paper as on the screen: it takes the room
    // they need when its share of the page is smaller, up to half the page.
    const int L =
        std::min(w / 2, std::max(static_cast<int>(std::lround(s * gw)), legend->PageWidth(dc)));
    const int pictureW = std::max(2, std::min(w - L, static_cast<int>(std::lround(s * vw))));
    const int pictureH = std::clamp(static_cast<int>(std::lround(s * vh)), 2, h);
    const int legendH = std::clamp(static_cast<int>(std::lround(s * gh)), 2, h);
    PrintPictureInto(dc, mx, my, pictureW, pictureH);

    // Pens and texts are made for the printer's resolution; a screen palette would come out far
    // too thin on paper.
    CViewPalette palette(m_bMonochrome, dc->GetDeviceCaps(LOGPIXELSX));
    CViewPalette* previous = g_pCurrentPalette;
    g_pCurrentPalette = &palette;
    const int legendSaved = dc->SaveDC();
    // PrintPictureInto leaves the context in its y-up mapping, so the legend's own one is set
    // here: plain pixels, with the origin at the top right corner of the picture. SaveDC and
    // RestoreDC keep this from reaching the caller.
    dc->SetMapMode(MM_TEXT);
    dc->SetWindowOrg(0, 0);
    dc->SetViewportOrg(mx + pictureW, my);
    legend->Print(dc, CRect(0, 0, L, legendH));
    dc->RestoreDC(legendSaved);
    g_pCurrentPalette = previous;
}

// Borrows the view's own mapping for the page: scale, offset and region are saved, set for the
// target rectangle, used by OnDraw and put back. While m_pDrawDC is set, OnSize leaves the mapping
// alone.
void FieldView::PrintPictureInto(CDC* dc, int left, int top, int width, int height) {
    // As the drawing view prints a whole page, into the given part of it.
    m_pDrawDC = dc;
    SaveViewState();
    // One logical unit is one device pixel, with y pointing up and row 0 on the bottom row. With
    // top 500 and height 2256 the origin is row 2755, and logical row 2255 lands on 500.
    dc->SetMapMode(MM_ANISOTROPIC);
    dc->SetWindowExt(1000, 1000);
    dc->SetViewportExt(1000, -1000);
    dc->SetViewportOrg(left, top + height - 1);
    const FloatRect extent = GetDocumentExtent();
    // A window that shows the whole model usually has empty margins. Cutting the region to the
    // extent lets the model use all of the given area.
    const bool whole = m_visible.x0 <= extent.x0 && m_visible.y0 <= extent.y0 &&
                       m_visible.x1 >= extent.x1 && m_visible.y1 >= extent.y1;
    if (whole) m_visible = extent;
    const FloatRect R = m_visible;
    if (R.x1 > R.x0 && R.y1 > R.y0 && width > 1 && height > 1) {
        const float sx = static_cast<float>(width - 1) / (R.x1 - R.x0);
        const float sy = static_cast<float>(height - 1) / (R.y1 - R.y0);
        // The smaller scale keeps circles round and the offsets centre the region. For a region of
        // 10 by 5 on 1001 by 1001 pixels, sx is 100 and sy 200, so s is 100; m_ox becomes 500 -
        // 500 = 0 and m_oy 500 - 250 = 250.
        const float s = std::min(sx, sy);
        m_sx = m_sy = s;
        m_ox = static_cast<float>(width / 2) - s * ((R.x0 + R.x1) * 0.5f);
        m_oy = static_cast<float>(height / 2) - s * ((R.y0 + R.y1) * 0.5f);
    }
    const int saved = dc->SaveDC();
    CRect clip = WorldRectToDevice(m_visible);
    clip.NormalizeRect();
    // 1/36 of an inch, 16 pixels at 600 dots per inch, so lines at the rim of a zoomed region are
    // not cut in half. A whole model needs no clipping.
    const int grow = dc->GetDeviceCaps(LOGPIXELSX) / 36;
    clip.InflateRect(grow, grow);
    if (!whole) dc->IntersectClipRect(&clip);
    CViewPalette palette(m_bMonochrome, dc->GetDeviceCaps(LOGPIXELSX));
    CViewPalette* previous = g_pCurrentPalette;
    g_pCurrentPalette = &palette;
    OnDraw(dc);
    g_pCurrentPalette = previous;
    dc->RestoreDC(saved);
    // The saved state comes back first, then SetWorldRect recomputes what hangs on the scale for
    // the window. m_pDrawDC is cleared last, so the view counts as drawing until its own mapping
    // is in place again.
    RestoreViewState();
    SetWorldRect(m_visible, true);
    m_pDrawDC = nullptr;
}

// ---------------------------------------------------------------------------
// Commands

bool FieldView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    // Code 0 is the command itself and -1 the request to update its menu item or button, with
    // `extra` pointing to a CCmdUI. Add-in entries are tried first, then the calculator wizards,
    // then this view's commands; what none of them takes goes to the base class.
    if (HandleAddinContextCommand(id, code, extra, 3)) return true;
    if (id == WizardCommand::kCalculator || id == WizardCommand::kImpedance) {
        if (code == -1 && extra != nullptr) {
            UpdateCalculatorWizard(GetShowDoc(), static_cast<CCmdUI*>(extra));
            return true;
        }
        if (code == 0) {
            RunCalculatorWizard(this, id, 0, 0);
            return true;
        }
    }
    if (code == -1) {
        if (auto* ui = static_cast<CCmdUI*>(extra); ui != nullptr && UpdateCommand(id, ui))
            return true;
        return CFloatView::OnCmdMsg(id, code, extra, handlerInfo);
    }
    if (code == 0 && RunCommand(id)) return true;
    return CFloatView::OnCmdMsg(id, code, extra, handlerInfo);
}

// Zooming and drawing a contour both use the mouse, so contour mode is put aside while zoom mode
// is on. With contour mode on, the first call saves true and switches it off, and the second
// brings it back.
void FieldView::OnZoomMode() {
    m_initialising = false;
    m_zoomMode = !m_zoomMode;
    if (m_zoomMode) {
        m_savedContourMode = m_contourMode;
        m_contourMode = false;
    } else {
        m_contourMode = m_savedContourMode;
    }
}

void FieldView::LeaveZoomMode() {
    // Outside zoom mode the saved contour mode may be out of date; restoring it then would undo a
    // later choice.
    if (!m_zoomMode) return;
    m_zoomMode = false;
    m_contourMode = m_savedContourMode;
}

// The new state follows from this view alone and is then set in all panes, so they agree even if
// they differed before. The saved contour mode is cleared too; otherwise leaving zoom mode would
// switch contour drawing on beside picking.
void FieldView::OnPickPointMode() {
    const bool on = !m_localValuesMode;
    FieldFrame* frame = GetFieldFrame();
    ForEachSplitterView([on](FieldView& view) {
        view.m_localValuesMode = on;
        if (on) {
            view.m_contourMode = false;
            view.m_savedContourMode = false;
        }
    });
    if (on && frame != nullptr) frame->GetPane(FieldFrame::kValuesPane);
    // Turning the mode off does not close the values pane; an open pane is told of the change
    // either way.
    if (frame != nullptr)
        if (CValuesWnd* values = frame->GetValuesPane()) values->OnPickPointModeChanged(on);
}

// Returns true for each command it knows, even when there is nothing to do, so that it is not
// offered to another handler. The conditions for contour commands match those in UpdateCommand and
// have to be changed together.
bool FieldView::RunCommand(UINT id) {
    FieldFrame* frame = GetFieldFrame();
    switch (id) {
        case FieldCommand::kZoomMode:
            OnZoomMode();
            return true;
        case FieldCommand::kSetTimeLayer:
            OnTimeLayerChosen();
            return true;
        case FieldCommand::kZoomOut: {
            LeaveZoomMode();
            UserZoom(ViewCommand::kZoomBack, CRect());
            return true;
        }
        case FieldCommand::kZoomFit:
            LeaveZoomMode();
            FitToWindow();
            return true;
        case FieldCommand::kZoomIn: {
            // A rectangle without area in the middle of the window stands for a click there
            // instead of a dragged frame.
            const CPoint c(ClientWidth() / 2, ClientHeight() / 2);
            UserZoom(ViewCommand::kZoom, CRect(c.x, c.y, c.x, c.y));
            return true;
        }
        case FieldCommand::kShowValues:
        case FieldCommand::kHideValues:
            if (frame == nullptr) return true;
            // Both command ids close an open pane; only the show command opens a missing one. The
            // legend below works the same way but also needs a colour map before it opens.
            if (frame->GetValuesPane() != nullptr)
                frame->ClosePane(FieldFrame::kValuesPane);
            else if (id == FieldCommand::kShowValues)
                frame->GetPane(FieldFrame::kValuesPane);
            return true;
        case FieldCommand::kShowLegend:
        case FieldCommand::kHideLegend:
            if (frame == nullptr) return true;
            if (frame->GetLegendPane() != nullptr)
                frame->ClosePane(FieldFrame::kLegendPane);
            else if (id == FieldCommand::kShowLegend && ShowsColourMap())
                frame->GetPane(FieldFrame::kLegendPane);
            return true;
        case FieldCommand::kPickPoint:
            OnPickPointMode();
            return true;
        case FieldCommand::kPictureSettings:
            m_initialising = false;
            RunPictureSettingsDialog(*this);
            return true;
        case FieldCommand::kContourByCoordinates: {
            const int s = ContourState(GetContour());
            if (s >= 1 && s <= 3) RunLinesDialog(*this);
            return true;
        }
        case FieldCommand::kContourMode:
            OnContourMode();
            return true;
        case FieldCommand::kContourReverse:
            if (GetContour().BranchCount() == 1) ReverseContour();
            return true;
        case FieldCommand::kContourDelete:
            if (GetContour().BranchCount() > 0) DeleteContour();
            return true;
        case FieldCommand::kContourCloseArc: {
            const int s = ContourState(GetContour());
            if (s == 2 || s == 3) CloseContourWithArc(GetArcAngle());
            return true;
        }
        case FieldCommand::kContourUndo:
            if (GetContour().EditState() >= 3) UndoContourStep();
            return true;
        case FieldCommand::kShowIntegrals: {
            // Opens the values pane when needed; an open integral chapter
            // collapses instead.
            if (frame == nullptr) return true;
            // GetPane creates the pane if it is missing, so the chapter can be opened in the same
            // step.
            auto* values = dynamic_cast<CValuesWnd*>(frame->GetPane(FieldFrame::kValuesPane));
            if (values == nullptr) return true;
            if (values->IsIntegralChapterOpen())
                values->ExpandChapter(1, false);
            else
                values->ShowIntegrals();
            return true;
        }
        case FieldCommand::kMonochrome:
            // The setting belongs to this view, so only its own picture is repainted; the legend
            // is refreshed to match.
            m_bMonochrome = !m_bMonochrome;
            if (m_hWnd != nullptr) Invalidate(true);
            if (frame != nullptr)
                if (CLegendWnd* legend = frame->GetLegendPane()) legend->Refresh(true);
            return true;
        case FieldCommand::kSaveState:
        case FieldCommand::kLoadState:
            RunStateCommand(id == FieldCommand::kSaveState);
            return true;
        case FieldCommand::kParticleBeam:
            if (m_beam != nullptr) m_beam->Toggle();
            return true;
        case TimeCommand::kTimePlot:
        case TimeCommand::kTimePlotPoint:
        case TimeCommand::kTimeTablePoint:
            // The time windows at the point of the last click. Before any
            // click there is no point to take: the plot asks for one with
            // its point dialog, the table opens with its own point entry.
            if (ShowDoc* doc = GetShowDoc(); doc != nullptr && doc->HasTimeLayers()) {
                if (!m_hasClick) {
                    if (id == TimeCommand::kTimeTablePoint)
                        OpenTimeTable(*doc);
                    else
                        OpenTimePlotWithPoints(*doc);
                } else if (id == TimeCommand::kTimeTablePoint)
                    AddPointToTimeTable(*doc, m_lastClick.x, m_lastClick.y);
                else
                    AddPointToTimePlot(*doc, m_lastClick.x, m_lastClick.y);
            }
            return true;
        case FieldCommand::kXYPlot:
            OpenXYPlot(*this);
            return true;
        case FieldCommand::kContourTable:
            OpenContourTable(*this);
            return true;
        case FieldCommand::kGridExport:
            if (ShowDoc* doc = GetShowDoc()) RunGridExport(*doc, this, GetShownValuePart());
            return true;
        default:
            return false;
    }
}

// Sets state and text for each command RunCommand knows and returns false for the rest, which the
// caller hands to the base class. A new command needs an entry in both methods.
bool FieldView::UpdateCommand(UINT id, CCmdUI* ui) {
    FieldFrame* frame = GetFieldFrame();
    const CContour& contour = GetContour();
    const int state = ContourState(contour);
    switch (id) {
        case FieldCommand::kZoomMode:
            ui->Enable(true);
            ui->SetCheck(m_zoomMode ? 1 : 0);
            return true;
        case FieldCommand::kZoomOut:
        case FieldCommand::kZoomFit:
        case FieldCommand::kZoomIn:
            ui->Enable(GetShowDoc() != nullptr);
            return true;
        case FieldCommand::kShowLegend:
        case FieldCommand::kHideLegend:
            // The legend commands are available only with a colour map, while the check mark shows
            // whether the pane is open.
            ui->Enable(ShowsColourMap());
            ui->SetCheck(frame != nullptr && frame->GetLegendPane() != nullptr ? 1 : 0);
            return true;
        case FieldCommand::kShowValues:
        case FieldCommand::kHideValues:
            ui->Enable(frame != nullptr);
            ui->SetCheck(frame != nullptr && frame->GetValuesPane() != nullptr ? 1 : 0);
            return true;
        case FieldCommand::kPickPoint:
            ui->Enable(true);
            ui->SetCheck(m_localValuesMode ? 1 : 0);
            return true;
        case FieldCommand::kContourReverse:
            ui->Enable(contour.BranchCount() == 1);
            return true;
        case FieldCommand::kContourDelete:
            ui->Enable(contour.BranchCount() > 0);
            return true;
        case FieldCommand::kContourCloseArc:
            ui->Enable(state == 2 || state == 3);
            return true;
        case FieldCommand::kContourMode: {
            ui->Enable(state >= 1 && state <= 4);
            // During zoom mode contour drawing is suspended, so its item is shown unchecked. The
            // text follows the contour's state and stays as it was when the resource has no line
            // for it.
            ui->SetCheck(!m_zoomMode && m_contourMode ? 1 : 0);
            const std::string text = ResourceLine(kStrContourModeTexts, state);
            if (!text.empty()) ui->SetText(text);
            return true;
        }
        case FieldCommand::kContourUndo: {
            const int edit = contour.EditState();
            const bool enabled = edit >= 3;
            ui->Enable(enabled);
            const std::string text =
                enabled ? ResourceLine(kStrUndoTexts, 1) + ResourceLine(kStrUndoSteps, edit - 3)
                        : ResourceLine(kStrUndoTexts, 0);
            if (!text.empty()) ui->SetText(text);
            return true;
        }
        case FieldCommand::kContourByCoordinates:
            ui->Enable(state >= 1 && state <= 3);
            return true;
        case FieldCommand::kPictureSettings:
            ui->Enable(GetShowDoc() != nullptr);
            return true;
        case FieldCommand::kShowIntegrals: {
            ui->Enable(contour.BranchCount() > 0);
            const CValuesWnd* values = frame != nullptr ? frame->GetValuesPane() : nullptr;
            ui->SetCheck(values != nullptr && values->IsIntegralChapterOpen() ? 1 : 0);
            return true;
        }
        case FieldCommand::kMonochrome:
            ui->Enable(true);
            ui->SetCheck(m_bMonochrome ? 1 : 0);
            return true;
        case FieldCommand::kSaveState:
        case FieldCommand::kLoadState:
            ui->Enable(GetShowDoc() != nullptr);
            return true;
        case FieldCommand::kParticleBeam:
            ui->Enable(m_beam != nullptr);
            ui->SetCheck(m_beam != nullptr && m_beam->IsOn() ? 1 : 0);
            return true;
        case TimeCommand::kTimePlot:
        case TimeCommand::kTimePlotPoint:
        case TimeCommand::kTimeTablePoint:
            ui->Enable(GetShowDoc() != nullptr && GetShowDoc()->HasTimeLayers());
            return true;
        case FieldCommand::kXYPlot:
            ui->Enable(CanOpenXYPlot(*this));
            return true;
        case FieldCommand::kContourTable:
            ui->Enable(CanOpenContourTable(*this));
            return true;
        case FieldCommand::kGridExport:
            ui->Enable(GetShowDoc() != nullptr);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// Picture state file

namespace {

// Collects what a state file holds. The state points at the view's own contour and does not copy
// it, so it must not outlive the view; loading redirects that pointer to a copy.
PictureState StateOf(FieldView& view, ShowDoc& doc) {
    PictureState state = MakePictureState(doc, &view.GetContour(), view.GetVisibleWorldRect(),
                                          view.GetPickTolerance());
    state.monochrome = view.IsMonochrome();
    state.layers = static_cast<std::uint16_t>(view.GetPictureLayers());
    state.colourQuantity = static_cast<std::uint16_t>(view.GetColourQuantity());
    state.vectorKind = static_cast<std::uint16_t>(view.GetVectorKind());
    state.thirdSelection = static_cast<std::uint16_t>(view.GetThirdSelection());
    state.settings = view.GetPictureSettings();
    return state;
}

}  // namespace

// `error` may be null when the caller does not want the text; it is written only on failure.
bool FieldView::SavePictureState(const std::string& path, std::string* error) {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr || !m_contour) {
        if (error != nullptr) *error = "No results are open in this window.";
        return false;
    }
    PictureState state = StateOf(*this, *doc);
    CStatus status(state, path);
    if (status.Save()) return true;
    if (error != nullptr) *error = status.LastError();
    return false;
}

bool FieldView::LoadPictureState(const std::string& path, std::string* error) {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr || !m_contour) {
        if (error != nullptr) *error = "No results are open in this window.";
        return false;
    }
    // Read into a copy: the view changes only when the whole file was read.
    PictureState state = StateOf(*this, *doc);
    // The loader works on this copy of the contour. It starts with the view's points, and a file
    // that fails half way leaves the view's contour as it was.
    CContour loaded(doc);
    loaded.CopyFrom(*m_contour);
    loaded.SetPickTolerance(m_pickTolerance);
    state.contour = &loaded;
    CStatus status(state, path);
    if (!status.Load()) {
        if (error != nullptr) *error = status.LastError();
        return false;
    }
    const PictureStateLoadInfo& info = status.LoadInfo();
    // Only the parts found in the file are taken over. Numbers beyond their range are ignored, and
    // settings that fail the check leave the view's record in place.
    if (info.settingsFound) {
        m_layers = state.layers & kLayerAll;
        if (state.colourQuantity < kPictureRangeCount) m_colourQuantity = state.colourQuantity;
        if (state.vectorKind <= 1) m_vectorKind = state.vectorKind;
        if (ValidatePictureSettings(state.settings, state.visibleRect).Ok())
            ReplaceSettings(state.settings);
    }
    if (info.visibleRectFound) {
        // The file's picture is kept as it was saved, whatever the window.
        m_followsWindow = m_historyFromFit = false;
        // Zooming rebuilds the steps from the region: keep the file's.
        const SettingsState kept = KeepSettings();
        // The base call sets up the file's region first; the second call passes the region then
        // visible through this class, which updates the snap grid, tolerance and legend.
        CFloatView::SetWorldRect(state.visibleRect, true);
        SetWorldRect(GetVisibleWorldRect(), true);
        RestoreSettings(kept);
    }
    if (info.contourFound)
        ForEachSplitterView([&loaded](FieldView& view) { view.m_contour->CopyFrom(loaded); });
    // With no sender named, this view gets the update as well, just as the other views of the
    // document do.
    doc->UpdateAllViews(nullptr, Hint::kGeneral, nullptr);
    if (FieldFrame* frame = GetFieldFrame()) {
        // The loaded layers decide about the legend: without a colour map it is closed, with one
        // an open legend is redrawn.
        if ((m_layers & kColourMap) == 0)
            frame->ClosePane(FieldFrame::kLegendPane);
        else if (CLegendWnd* legend = frame->GetLegendPane())
            legend->Refresh(true);
    }
    if (m_hWnd != nullptr) Invalidate(true);
    return true;
}

void FieldView::RunStateCommand(bool save) {
    ShowDoc* doc = GetShowDoc();
    if (doc == nullptr) return;
    FileDialogRequest request;
    request.save = save;
    request.filter = LoadResString(kStrPictureStateFilter);
    const std::string ext = PictureStateFileExtension();
    // The dialog wants the extension without its dot: ".abc" becomes "abc", and text without a
    // leading dot passes unchanged.
    request.defaultExtension = !ext.empty() && ext[0] == '.' ? ext.substr(1) : ext;
    std::string base = doc->GetPathName();
    // Proposes the document's name without its extension: "C:/runs/motor.res" gives
    // "C:/runs/motor". A dot in a folder name is left alone, so "runs.v2/motor" stays whole.
    if (const std::size_t dot = base.find_last_of('.');
        dot != std::string::npos && base.find_last_of("/\\") < dot)
        base.erase(dot);
    request.fileName = base;
    request.title = ResourceLine(kStrPictureStateTitles, save ? 1 : 0);
    request.overwritePrompt = save;
    const std::string path = ShowFileDialog(request);
    // An empty path means that no file was chosen, so the command ends without a message.
    if (path.empty()) return;
    std::string error;
    const bool ok = save ? SavePictureState(path, &error) : LoadPictureState(path, &error);
    if (!ok && !error.empty()) ShowMessageBox(error, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace ShowSpace
