/*
 * Shows AC results as a picture and keeps the legend and values pane in step with it. The layers,
 * colour code, vector kind and settings record together define the picture: OnInitialUpdate fills
 * them from a sibling view or from defaults, ApplyAcSettings checks and replaces them, and
 * DrawFieldPicture packs them into a request for BuildAcFieldPicture. Legend, tables and saved
 * files read the same fields. Code that needs results goes through GetAcDoc and has its own answer
 * when that is null. The values pane is reached through the frame, which may be absent or have the
 * pane closed.
 */
#include "post/eddy/views/ac_field_window.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/win/dc.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/colour_legend.h"
#include "post/contour.h"
#include "post/eddy/ac_field_picture.h"
#include "post/eddy/ac_quantities.h"
#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/views/ac_picture_dialog.h"
#include "post/eddy/views/ac_values_chapter.h"
#include "post/picture_settings.h"
#include "post/views/escape_watch.h"
#include "post/views/field_frame.h"
#include "post/views/field_picture_painter.h"
#include "post/views/legend_wnd.h"
#include "post/views/values_wnd.h"
#include "ui/view_palette.h"

namespace ShowSpaceEddy {

namespace {

// The painter of the AC picture: the quadrature isolines and arrows in the
// palette's second pens.
class AcFieldWindowPainter : public ShowSpace::FieldPicturePainter {
  public:
    using FieldPicturePainter::FieldPicturePainter;

  protected:
    // Layer() is asked at each call, so the pen follows the layer being painted: 25 for the
    // isolines 90 degrees later, 24 for any other layer.
    CPen& IsolinePen() override {
        return Layer() == kAcLayerIsolines90 ? Palette().Pen(25) : Palette().Pen(24);
    }
    CPen& VectorPen() override {
        return Layer() == kAcLayerVectors90 ? Palette().Pen(21) : Palette().Pen(20);
    }
};

}  // namespace

// Null when the view has no document or one of another type; callers treat both as having no
// results.
ShowDoc* FieldView::GetAcDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

// Does not open the pane: with no frame or a closed pane the result is null. Index 0 relies on the
// order in which NewValuesPane pushes the chapters, and a chapter of another type also gives null.
CLocalValuesChapterHE* FieldView::GetLocalChapter() const {
    ShowSpace::FieldFrame* frame = GetFieldFrame();
    ShowSpace::CValuesWnd* values = frame != nullptr ? frame->GetValuesPane() : nullptr;
    return values != nullptr ? dynamic_cast<CLocalValuesChapterHE*>(values->GetChapter(0))
                             : nullptr;
}

// Index 1 is the second chapter pushed by NewValuesPane; changing the order there makes this cast
// and the one in GetLocalChapter fail.
CIntegralValuesChapterHE* FieldView::GetIntegralChapter() const {
    ShowSpace::FieldFrame* frame = GetFieldFrame();
    ShowSpace::CValuesWnd* values = frame != nullptr ? frame->GetValuesPane() : nullptr;
    return values != nullptr ? dynamic_cast<CIntegralValuesChapterHE*>(values->GetChapter(1))
                             : nullptr;
}

bool FieldView::ApplyAcSettings(int layers, int colourCode, int vectorKind,
                                const AcPictureSettings& settings, bool openLegend) {
    // All checks come before the first assignment, so a refused call leaves the old picture whole.
    // The mask test rejects any bit outside kAcLayerAll, and the code's upper bound keeps it a
    // valid index into the per-code ranges.
    if ((layers & ~kAcLayerAll) != 0 || colourCode < 0 || colourCode >= kLocalValueCount ||
        vectorKind < 0 || vectorKind >= kAcVectorKinds || !CheckAcPictureSettings(settings).empty())
        return false;
    // Has to be read before m_colourCode is overwritten. Going from code 7 (quantity 2, part 1) to
    // code 8 (quantity 2, part 2) changes the part and updates the other views; going from 7 to 1
    // (quantity 0, part 1) does not.
    const int partBefore = GetShownValuePart();
    m_layers = layers;
    m_colourCode = colourCode;
    m_vectorKind = vectorKind;
    m_settings = settings;
    RefreshLegend(openLegend);
    if (m_hWnd != nullptr) Invalidate(true);
    // The tables made from this view show the part its colour map shows.
    if (GetShownValuePart() != partBefore)
        if (ShowDoc* doc = GetAcDoc())
            doc->UpdateAllViews(this, ShowSpace::Hint::kPictureChanged, nullptr);
    return true;
}

// Without results the answer is part 1, the RMS value or time mean.
int FieldView::GetShownValuePart() const {
    const ShowDoc* doc = GetAcDoc();
    if (doc == nullptr) return 1;
    // The remainder of the code by 3 would not do, because component codes interleave. In problem
    // kind 6, code 10 is part 0 of quantity 4, since 3 * 4 + 2 * (0 - 1) = 10, although 10 % 3 is
    // 1.
    return SplitLocalValueCode(m_colourCode, doc->GetProblemKind()).p;
}

bool FieldView::FillLegendContent(ShowSpace::LegendContent& content) const {
    const ShowDoc* doc = GetAcDoc();
    if (doc == nullptr || (m_layers & kAcLayerColourMap) == 0) return false;
    const QuantityPart qp = SplitLocalValueCode(m_colourCode, doc->GetProblemKind());
    // Ranges are stored per code, not per quantity, so the instantaneous, RMS and peak parts of
    // one quantity each keep their own limits.
    content = ShowSpace::FillLegend(m_settings.levels, m_settings.range[m_colourCode][0],
                                    m_settings.range[m_colourCode][1],
                                    AcQuantityPartName(*doc, qp.q, qp.p),
                                    AcQuantitySymbol(*doc, qp.q), AcQuantityUnit(*doc, qp.q));
    return true;
}

// Closes the legend when the colour map layer is off, whatever `open` says. Otherwise it links the
// pane to this view, installs the content source and redraws it.
void FieldView::RefreshLegend(bool open) {
    ShowSpace::FieldFrame* frame = GetFieldFrame();
    if (frame == nullptr) return;
    if ((m_layers & kAcLayerColourMap) == 0) {
        frame->ClosePane(ShowSpace::FieldFrame::kLegendPane);
        return;
    }
    // This test must precede GetPane below, which opens a closed pane; GetLegendPane only reports
    // one that is already there.
    if (!open && frame->GetLegendPane() == nullptr) return;
    auto* legend =
        dynamic_cast<ShowSpace::CLegendWnd*>(frame->GetPane(ShowSpace::FieldFrame::kLegendPane));
    if (legend == nullptr) return;
    if (GetLinkedLegend() != legend) SetLinkedLegend(legend);
    PrepareLegendPane(*legend);
    legend->Refresh(true);
}

void FieldView::PrepareLegendPane(ShowSpace::CLegendWnd& legend) {
    // Whichever AC view of the frame is current.
    ShowSpace::FieldFrame* frame = GetFieldFrame();
    if (frame == nullptr) return;
    // The callback captures the frame and not this view, so it still works after another pane
    // becomes current. The frame pointer is not owned and must stay valid for as long as the
    // legend holds the callback. A current view that is not an AC view yields no content.
    legend.SetContentSource([frame](ShowSpace::LegendContent& content) {
        const auto* view = dynamic_cast<const FieldView*>(frame->GetCurrentView());
        return view != nullptr && view->FillLegendContent(content);
    });
}

// On false the four outputs are left untouched, so callers must test the result before using them.
bool FieldView::ColourMapOf(int& code, int& levels, double& minimum, double& maximum) const {
    if ((m_layers & kAcLayerColourMap) == 0) return false;
    code = m_colourCode;
    levels = m_settings.levels;
    minimum = m_settings.range[m_colourCode][0];
    maximum = m_settings.range[m_colourCode][1];
    return true;
}

void FieldView::SetColourRange(float minimum, float maximum) {
    // Edits a copy, so that ApplyAcSettings can refuse the new limits without m_settings having
    // changed. The range is marked fixed only after it was accepted.
    AcPictureSettings record = m_settings;
    record.range[m_colourCode][0] = minimum;
    record.range[m_colourCode][1] = maximum;
    // An empty or reversed range makes no picture: the view keeps its own.
    if (ApplyAcSettings(m_layers, m_colourCode, m_vectorKind, record)) FixRange(m_colourCode);
}

// A code outside 0-58 counts as not fixed, which also guards the array index.
bool FieldView::IsRangeFixed(int code) const {
    return code >= 0 && code < kLocalValueCount && m_fixedRange[static_cast<std::size_t>(code)];
}

void FieldView::SetRangeFixed(int code, bool fixed) {
    if (code >= 0 && code < kLocalValueCount) m_fixedRange[static_cast<std::size_t>(code)] = fixed;
}

void FieldView::ResetColourRanges() {
    ShowDoc* doc = GetAcDoc();
    if (doc == nullptr) return;
    m_fixedRange.fill(false);
    // Automatic ranges are derived anew for the region now visible, while the number of levels is
    // carried over from the current settings.
    AcPictureSettings record = DefaultAcPictureSettings(*doc, GetVisibleWorldRect());
    record.levels = m_settings.levels;
    ApplyAcSettings(m_layers, m_colourCode, m_vectorKind, record);
}

void FieldView::DrawFieldPicture(CDC* dc) {
    ShowDoc* doc = GetAcDoc();
    if (dc == nullptr || doc == nullptr) return;
    AcPictureRequest request;
    request.layers = m_layers;
    request.colourCode = m_colourCode;
    request.vectorKind = m_vectorKind;
    request.settings = m_settings;
    request.visible = GetVisibleWorldRect();
    // Only an Escape pressed while the picture is drawn stops it.
    if (!dc->IsPrinting() && !IsExporting())
        request.stop = [watch = std::make_shared<ShowSpace::CEscapeWatch>()] {
            return watch->Fired();
        };
    // The second argument is the reciprocal of the horizontal scale, for example 0.25 at a scale
    // of 4; a scale of zero or less gives 0 instead of a division by zero.
    AcFieldWindowPainter painter([this](float x, float y) { return PictureToDevice(x, y); },
                                 ScaleX() > 0.0f ? 1.0 / ScaleX() : 0.0, *dc, CurrentPalette(),
                                 m_settings.levels);
    m_lastStatus = static_cast<int>(BuildAcFieldPicture(*doc, request, painter));
}

void FieldView::OnInitialUpdate() {
    // A new window of the result shows what the window it was made from
    // shows; a pane made by a split what its sibling shows.
    const FieldView* sibling = dynamic_cast<FieldView*>(GetSourceView());
    // A source view that is this view itself or shows another document has no picture worth
    // copying.
    if (sibling != nullptr && (sibling == this || sibling->GetDocument() != GetDocument()))
        sibling = nullptr;
    ShowSpace::FieldView::OnInitialUpdate();
    ShowDoc* doc = GetAcDoc();
    if (doc == nullptr) return;
    if (ShowSpace::FieldFrame* frame = GetFieldFrame())
        frame->ForEachView([&](ShowSpace::FieldView* view) {
            // Takes the first view of the frame that already has its settings, and only if no
            // source view was accepted above.
            auto* ac = dynamic_cast<FieldView*>(view);
            if (ac != nullptr && ac != this && ac->m_ready && sibling == nullptr) sibling = ac;
        });
    if (sibling != nullptr && !sibling->m_ready) sibling = nullptr;
    if (sibling != nullptr) {
        m_layers = sibling->m_layers;
        m_colourCode = sibling->m_colourCode;
        m_vectorKind = sibling->m_vectorKind;
        m_settings = sibling->m_settings;
    } else {
        // The RMS magnitude of the field and the potential's isolines.
        m_layers = kAcLayerColourMap | kAcLayerIsolines;
        // Quantity 2 with part 1 is code 3 * 2 + 1 = 7, the same value m_colourCode starts with.
        m_colourCode = MakeLocalValueCode(2, 1, doc->GetProblemKind());
        m_vectorKind = 0;
        m_settings = DefaultAcPictureSettings(*doc, {});
    }
    // Set only once the settings exist. An OnUpdate arriving earlier neither scales gridStep nor
    // touches the legend.
    m_ready = true;
    RefreshLegend();
}

void FieldView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    // The low 8 bits hold the kind of hint; the pass is read from the full value by
    // UpdateHintPhase. Skipping the second pass keeps the factor from being applied twice: with a
    // factor of 1000 a gridStep of 0.02 becomes 20, and a second pass would make it 20000.
    const std::intptr_t kind = hint & 0xFF;
    if (GetAcDoc() != nullptr && m_ready &&
        ShowSpace::UpdateHintPhase(hint) != ShowSpace::Hint::kSecondPass &&
        kind == ShowSpace::Hint::kLengthUnit && object != nullptr) {
        // A new length unit: the lengths the AC settings keep follow it (the
        // general view scales the region shown and the contour).
        const double f = *static_cast<const double*>(object);
        // A zero, negative or non-finite factor would spoil gridStep for good, as the old value is
        // not kept.
        if (std::isfinite(f) && f > 0.0)
            m_settings.gridStep = static_cast<float>(m_settings.gridStep * f);
    }
    ShowSpace::FieldView::OnUpdate(sender, hint, object);
    if (m_ready) RefreshLegend();
}

ShowSpace::CValuesWnd* FieldView::NewValuesPane() {
    auto* values = new ShowSpace::CValuesWnd();
    // The factory hands over the chapters in a fixed order, local values first and integrals
    // second, which GetLocalChapter and GetIntegralChapter depend on.
    values->SetChapterFactory([](ShowSpace::CValuesWnd& wnd) {
        std::vector<std::unique_ptr<ShowSpace::CValuesChapter>> chapters;
        chapters.push_back(std::make_unique<CLocalValuesChapterHE>(&wnd));
        chapters.push_back(std::make_unique<CIntegralValuesChapterHE>(&wnd));
        return chapters;
    });
    return values;
}

void FieldView::ShowLocalValuesAt(double x, double y) {
    ShowSpace::FieldFrame* frame = GetFieldFrame();
    if (frame == nullptr) return;
    // The pane has to be requested before GetLocalChapter is called, since that method finds
    // nothing while the pane is closed.
    auto* values =
        dynamic_cast<ShowSpace::CValuesWnd*>(frame->GetPane(ShowSpace::FieldFrame::kValuesPane));
    CLocalValuesChapterHE* local = GetLocalChapter();
    if (values == nullptr || local == nullptr) return;
    local->SetPoint(x, y);
    local->Expand(nullptr, true);
    // The pane widens for the names and values it now shows.
    values->FitWidth();
}

void FieldView::ListIntegrals(bool open) {
    ShowSpace::FieldFrame* frame = GetFieldFrame();
    if (frame == nullptr) return;
    // With `open` false only an existing pane is used, so a closed one stays closed and the method
    // returns without listing anything.
    auto* values = open ? dynamic_cast<ShowSpace::CValuesWnd*>(
                              frame->GetPane(ShowSpace::FieldFrame::kValuesPane))
                        : frame->GetValuesPane();
    CIntegralValuesChapterHE* integrals = GetIntegralChapter();
    if (values == nullptr || integrals == nullptr) return;
    integrals->ShowIntegralsOf(GetContour());
    // The integrals take the pane's room from the local values.
    if (CLocalValuesChapterHE* local = GetLocalChapter()) local->Expand(nullptr, false);
    integrals->Expand(nullptr, true);
    values->FitWidth();
}

void FieldView::OnContourEdited() { ListIntegrals(true); }

bool FieldView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    namespace Cmd = ShowSpace::FieldCommand;
    const bool update = code == CN_UPDATE_COMMAND_UI && extra != nullptr;
    if (id == Cmd::kPictureSettings) {
        if (update)
            static_cast<CCmdUI*>(extra)->Enable(GetAcDoc() != nullptr);
        else if (code == CN_COMMAND)
            RunAcPictureSettingsDialog(*this);
        // The command counts as handled for every notification code, so the general view never
        // sees it.
        return true;
    }
    // The integral chapter is the AC one: the general command lists the
    // contour's AC integrals.
    if (id == Cmd::kShowIntegrals && code == CN_COMMAND) {
        ListIntegrals(true);
        return true;
    }
    return ShowSpace::FieldView::OnCmdMsg(id, code, extra, handlerInfo);
}

AcPictureState FieldView::MakeState() {
    AcPictureState s;
    ShowDoc* doc = GetAcDoc();
    if (doc != nullptr) {
        s.problemType = doc->GetProblemKind();
        s.unitsPerMetre = doc->GetUnitsPerMetre();
        s.modelRect = doc->GetExtent();
        s.phaseCos = doc->GetPhase().c;
        s.phaseSin = doc->GetPhase().s;
        s.offered = OfferedAcCodes(*doc);
        s.doc = doc;
        // The contour goes into the file while the view edits it.
        s.contour = &GetContour();
        // An empty contour is therefore saved only in contour mode.
        s.saveContour = IsContourMode() || GetContour().BranchCount() > 0;
        s.pickTolerance = GetPickTolerance();
    }
    s.visibleRect = GetVisibleWorldRect();
    s.monochrome = m_bMonochrome;
    s.layers = static_cast<std::uint16_t>(m_layers);
    s.colourQuantity = static_cast<std::uint16_t>(m_colourCode);
    s.vectorKind = static_cast<std::uint16_t>(m_vectorKind);
    s.settings = m_settings;
    return s;
}

bool FieldView::SavePictureState(const std::string& path, std::string* error) {
    if (GetAcDoc() == nullptr) {
        if (error != nullptr) *error = "No results are open in this window.";
        return false;
    }
    AcPictureState state = MakeState();
    CStatus status(state, path);
    const bool ok = status.Save();
    if (!ok && error != nullptr) *error = status.LastError();
    return ok;
}

bool FieldView::LoadPictureState(const std::string& path, std::string* error) {
    ShowDoc* doc = GetAcDoc();
    if (doc == nullptr) {
        if (error != nullptr) *error = "No results are open in this window.";
        return false;
    }
    AcPictureState state = MakeState();
    // Read into a copy: the view changes only when the whole file was read.
    ShowSpace::CContour loaded(doc);
    loaded.CopyFrom(GetContour());
    loaded.SetPickTolerance(GetPickTolerance());
    // Redirects the restore from the live contour to the local one, so a file that fails halfway
    // cannot alter what is on screen.
    state.contour = &loaded;
    CStatus status(state, path);
    if (!status.Restore()) {
        if (error != nullptr) *error = status.LastError();
        return false;
    }
    m_layers = state.layers;
    m_colourCode = state.colourQuantity;
    m_vectorKind = state.vectorKind;
    m_settings = state.settings;
    // Turns the stored cosine and sine back into an angle between -180 and 180 degrees: cosine 0
    // and sine -1 give -90.
    doc->SetPhaseDegrees(std::atan2(state.phaseSin, state.phaseCos) * 180.0 / 3.141592653589793);
    if (status.LoadInfo().visibleRectFound) {
        // The file's picture, with the file's settings.
        const AcPictureSettings kept = m_settings;
        CFloatView::SetWorldRect(state.visibleRect, true);
        ShowSpace::FieldView::SetWorldRect(GetVisibleWorldRect(), true);
        m_settings = kept;
    }
    if (status.LoadInfo().contourFound) {
        // Every pane of the frame receives the contour; a view without a frame updates just its
        // own. The copying must come before ListIntegrals, which reads this view's contour.
        if (ShowSpace::FieldFrame* frame = GetFieldFrame())
            frame->ForEachView(
                [&loaded](ShowSpace::FieldView* view) { view->GetContour().CopyFrom(loaded); });
        else
            GetContour().CopyFrom(loaded);
        ListIntegrals(false);
    }
    doc->UpdateAllViews(nullptr, ShowSpace::Hint::kGeneral, nullptr);
    RefreshLegend();
    if (m_hWnd != nullptr) Invalidate(true);
    return true;
}

// ---------------------------------------------------------------------------
// The AC field window.

ShowSpace::FieldFrame* CreateAcFieldWindow(ShowDoc* doc, CMDIFrameWindow* main) {
    if (doc == nullptr || main == nullptr) return nullptr;
    // The factory makes a new AC view whenever the frame asks for a pane, so panes added by a
    // split are AC views too.
    ShowSpace::FieldFrame* frame =
        ShowSpace::CreateFieldWindow(doc, main, [] { return new FieldView(); });
    if (frame == nullptr) return nullptr;
    return frame;
}

bool InstallFieldWindowTemplate(CMDIFrameWindow* main) {
    CDocTemplate* field = GetFieldTemplate();
    if (field == nullptr || main == nullptr) return false;
    // A document that is not an AC result casts to null, and CreateAcFieldWindow then returns null
    // instead of a frame. `main` is captured as a bare pointer and must outlive the template's use
    // of this factory.
    field->SetFrameFactory([main](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
        return CreateAcFieldWindow(dynamic_cast<ShowDoc*>(doc), main);
    });
    return true;
}

}  // namespace ShowSpaceEddy
