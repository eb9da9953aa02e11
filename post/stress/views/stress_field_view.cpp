// The stress field view: its settings, commands, picture state and the
// stress field template.

#include "post/stress/views/stress_field_view.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/float_doc.h"
#include "platform/doc_manager.h"
#include "platform/resources.h"
#include "platform/win/mdi.h"
#include "platform/win/wnd.h"
#include "post/contour.h"
#include "post/picture_settings.h"
#include "post/stress/stress_picture_state.h"
#include "post/stress/views/stress_settings_dialog.h"
#include "post/stress/views/stress_values_wnd.h"
#include "post/views/field_frame.h"
#include "post/views/legend_wnd.h"
#include "post/views/wizard_sheet.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"

namespace ShowSpaceStress {

namespace {

// The slot is returned by reference so that RegisterStressTemplates can fill it and
// ForgetStressTemplates can empty it. It starts as null, which its readers take to mean that no
// template is registered. The pointer is borrowed: the template itself is handed to the document
// manager.
CDocTemplate*& StressFieldTemplate() {
    static CDocTemplate* slot = nullptr;
    return slot;
}

}  // namespace

// The unqualified name resolves in ShowSpaceStress, so the general window gets the stress pane
// through a pointer to the general pane class.
ShowSpace::CValuesWnd* FieldView::NewValuesPane() { return new CValuesWnd(); }

// Null when the view has no document or one of another type; the methods here test for that before
// they use the result.
ShowDoc* FieldView::GetStressDoc() const { return dynamic_cast<ShowDoc*>(GetDocument()); }

// Each argument is judged on its own: a quantity of 21 keeps the former code while the layers of
// the same call are still taken. The legend is refreshed last, when the new layers, code and
// settings are in place.
void FieldView::ApplyStressSettings(int layers, int quantity, int vectorKind, int principal,
                                    const StressPictureSettings& settings) {
    // Unknown bits are dropped here, not refused: 0x47 becomes 0x07.
    m_layers = layers & 0x3F;
    if (quantity >= 0 && quantity < kStressValueCount) m_quantity = quantity;
    if (vectorKind >= 0) m_vectorKind = vectorKind;
    if (principal == 0 || principal == 1) m_principal = principal;
    // A record with a zero, negative or tiny step or scale would divide by
    // zero or never finish drawing: the view keeps its own.
    if (ValidateStressPictureSettings(settings, GetVisibleWorldRect()).Ok()) m_settings = settings;
    RefreshLegend();
    if (m_hWnd != nullptr) Invalidate(true);
}

bool FieldView::ApplyClientStressSettings(int layers, int quantity, int vectorKind, int principal,
                                          const StressPictureSettings& settings) {
    // Every test comes before the first assignment, which is what makes the call all or nothing.
    // The mask test finds bits above the six layers: 0x40 & ~0x3F leaves 0x40, so that call is
    // refused.
    if ((layers & ~0x3F) != 0 || quantity < 0 || quantity >= kStressValueCount || vectorKind < 0 ||
        (principal != 0 && principal != 1) ||
        !ValidateStressPictureSettings(settings, GetVisibleWorldRect()).Ok())
        return false;
    m_layers = layers;
    m_quantity = quantity;
    m_vectorKind = vectorKind;
    m_principal = principal;
    m_settings = settings;
    RefreshLegend(false);
    if (m_hWnd != nullptr) Invalidate(true);
    return true;
}

// Brings the legend pane in line with the colour-map layer: without the layer the pane is closed,
// with it the pane is linked to this view and refreshed. Does nothing while the view has no field
// frame.
void FieldView::RefreshLegend(bool open) {
    ShowSpace::FieldFrame* frame = GetFieldFrame();
    if (frame == nullptr) return;
    if ((m_layers & kStressColourMap) == 0) {
        frame->ClosePane(ShowSpace::FieldFrame::kLegendPane);
        return;
    }
    // Must come before GetPane, which is the call that opens a closed pane; a caller that passed
    // false leaves here if no legend is showing.
    if (!open && frame->GetLegendPane() == nullptr) return;
    auto* legend =
        dynamic_cast<ShowSpace::CLegendWnd*>(frame->GetPane(ShowSpace::FieldFrame::kLegendPane));
    if (legend == nullptr) return;
    if (GetLinkedLegend() != legend) SetLinkedLegend(legend);
    legend->Refresh(true);
}

// Reports the colour map as this view draws it. On false the four output arguments are left
// untouched, so a caller has to test the result before reading them.
bool FieldView::ColourMapOf(int& code, int& levels, double& minimum, double& maximum) const {
    if ((m_layers & kStressColourMap) == 0) return false;
    code = m_quantity;
    levels = m_settings.levels;
    minimum = m_settings.Minimum(m_quantity);
    maximum = m_settings.Maximum(m_quantity);
    return true;
}

// Changes the pair of the quantity now shown; the ranges of the other codes stay. A range that
// CheckRange refuses leaves the picture as it is, without a message.
void FieldView::SetColourRange(float minimum, float maximum) {
    if (ShowSpace::CheckRange(minimum, maximum) != 0) return;
    m_settings.range[m_quantity][0] = minimum;
    m_settings.range[m_quantity][1] = maximum;
    if (m_hWnd != nullptr) Invalidate(true);
}

// Takes a whole new record computed for the visible region, so the grid step and the scales are
// renewed along with the ranges.
void FieldView::ResetColourRanges() {
    const ShowDoc* doc = GetStressDoc();
    if (doc == nullptr) return;
    StressPictureSettings record =
        ShownRegionStressDefaults(*doc, m_settings, GetVisibleWorldRect());
    // The user's colour count is carried over before the check, so that the record is validated
    // exactly as it would be used.
    record.levels = m_settings.levels;
    if (ValidateStressPictureSettings(record, GetVisibleWorldRect()).Ok()) m_settings = record;
    if (m_hWnd != nullptr) Invalidate(true);
}

// The settings come from the first source that fits: the view this one was made from, then another
// ready stress view in the same frame, then the document's global defaults. The source has to show
// the same document, because ranges and scales of another result would not suit this one.
void FieldView::OnInitialUpdate() {
    // A new window of the result shows what the window it was made from
    // shows; a pane made by a split what its sibling shows.
    const FieldView* sibling = dynamic_cast<FieldView*>(GetSourceView());
    if (sibling != nullptr && (sibling == this || sibling->GetDocument() != GetDocument()))
        sibling = nullptr;
    ShowSpace::FieldView::OnInitialUpdate();
    ShowDoc* doc = GetStressDoc();
    if (doc == nullptr) return;
    // The search takes the first ready stress view and skips this one, which is already being
    // initialised but has no settings of its own yet.
    if (ShowSpace::FieldFrame* frame = GetFieldFrame())
        frame->ForEachView([&](ShowSpace::FieldView* view) {
            auto* stress = dynamic_cast<FieldView*>(view);
            if (stress != nullptr && stress != this && stress->m_ready && sibling == nullptr)
                sibling = stress;
        });
    // A source that has not finished its own initial update still holds constructor values, so the
    // defaults are built instead of copying them.
    if (sibling != nullptr && !sibling->m_ready) sibling = nullptr;
    if (sibling != nullptr) {
        m_layers = sibling->m_layers;
        m_quantity = sibling->m_quantity;
        m_vectorKind = sibling->m_vectorKind;
        m_principal = sibling->m_principal;
        m_settings = sibling->m_settings;
    } else {
        m_settings = GlobalStressDefaults(*doc, m_settings, GetVisibleWorldRect());
    }
    // From here on SetWorldRect may rebuild the steps and scales. Calls that arrive earlier move
    // the region but leave the settings alone, since there is no document-based record to adjust
    // yet.
    m_ready = true;
    RefreshLegend();
}

// The base class moves the region first, because the new record is computed from
// GetVisibleWorldRect and would otherwise describe the old region.
void FieldView::SetWorldRect(const FloatRect& rect, bool invalidate) {
    ShowSpace::FieldView::SetWorldRect(rect, invalidate);
    const ShowDoc* doc = GetStressDoc();
    if (doc == nullptr || !m_ready) return;
    // The grid and the scales follow the region shown; the colour ranges
    // and the colour count stay.
    StressPictureSettings record =
        ShownRegionStressDefaults(*doc, m_settings, GetVisibleWorldRect());
    // Copies the range table as one run of floats, two for each code: 42 values for 21 codes. This
    // relies on the two-dimensional array being contiguous.
    std::copy(&m_settings.range[0][0], &m_settings.range[0][0] + 2 * kStressValueCount,
              &record.range[0][0]);
    record.levels = m_settings.levels;
    // If the region gives a record the checks refuse, the former steps and scales stay in use.
    if (ValidateStressPictureSettings(record, GetVisibleWorldRect()).Ok()) m_settings = record;
}

// Handles two kinds of change itself, the length unit and the coordinate components, and leaves
// the others to the general view. The kind is the low byte of the hint; the phase is read
// separately.
void FieldView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    const ShowDoc* doc = GetStressDoc();
    const std::intptr_t kind = hint & 0xFF;
    // The second pass of a hint goes straight to the base class. Without this exit a unit change
    // would multiply the ranges twice.
    if (doc == nullptr || ShowSpace::UpdateHintPhase(hint) == ShowSpace::Hint::kSecondPass) {
        ShowSpace::FieldView::OnUpdate(sender, hint, object);
        return;
    }
    if (kind == ShowSpace::Hint::kLengthUnit) {
        // A hint without an object counts as factor 1 and changes nothing. With a factor of 1000 a
        // range of 0.002 to 0.005 becomes 2 to 5, so the colours stay on the same places.
        const double f = object != nullptr ? *static_cast<const double*>(object) : 1.0;
        // A zero, negative or infinite factor would ruin the ranges and the grid step for good, as
        // they are scaled in place.
        if (f > 0.0 && std::isfinite(f)) {
            // The values with the dimension of a length follow the unit.
            for (int code : {0, 12, 13})
                for (float& v : m_settings.range[code]) v = static_cast<float>(v * f);
            m_settings.gridStep = static_cast<float>(m_settings.gridStep * f);
            m_settings.gridStepRaw = static_cast<float>(m_settings.gridStepRaw * f);
        }
        ShowSpace::FieldView::OnUpdate(sender, hint, object);
        return;
    }
    if (kind == ShowSpace::Hint::kCoordinates) {
        ShowSpace::FieldView::OnUpdate(sender, hint, object);
        // Runs after the base class has dealt with the change. Ranges can't be converted by a
        // factor here, since the components themselves differ, so they are taken anew from the
        // document.
        m_settings = GlobalStressDefaults(*doc, m_settings, GetVisibleWorldRect());
        RefreshLegend();
        if (m_hWnd != nullptr) Invalidate(true);
        return;
    }
    ShowSpace::FieldView::OnUpdate(sender, hint, object);
}

// Answers the picture settings and the two calculator commands and passes the rest on. Returning
// true ends the routing, so no later handler can enable the calculator items again.
bool FieldView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    namespace Cmd = ShowSpace::FieldCommand;
    // Code -1 with an object is the framework asking for the state of a menu item or button; code
    // 0 is the command itself.
    const bool update = code == -1 && extra != nullptr;
    // The calculator wizards serve other problem kinds.
    if (id == ShowSpace::WizardCommand::kCalculator || id == ShowSpace::WizardCommand::kImpedance) {
        if (update) static_cast<CCmdUI*>(extra)->Enable(false);
        return true;
    }
    if (id == Cmd::kPictureSettings) {
        if (update)
            static_cast<CCmdUI*>(extra)->Enable(true);
        else if (code == 0)
            RunStressPictureSettings(*this);
        return true;
    }
    return ShowSpace::FieldView::OnCmdMsg(id, code, extra, handlerInfo);
}

// Collects the view's fields into a plain state record and lets SaveStressPictureState write it
// together with the contour. The error text is optional: a null pointer just drops it.
bool FieldView::SavePictureState(const std::string& path, std::string* error) {
    ShowDoc* doc = GetStressDoc();
    if (doc == nullptr) {
        if (error != nullptr) *error = "No results are open in this window.";
        return false;
    }
    StressViewState state;
    state.modelRect = doc->GetExtent();
    state.visibleRect = GetVisibleWorldRect();
    state.pickTolerance = GetPickTolerance();
    state.layers = m_layers;
    state.colourQuantity = m_quantity;
    state.vectorKind = m_vectorKind;
    state.principal = m_principal;
    state.settings = m_settings;
    return SaveStressPictureState(*doc, state, &GetContour(), path, error);
}

// Starts from the view's current state, so whatever the file does not set keeps its present value.
// The contour is likewise loaded into a copy, and a failed read returns before anything in the
// view has changed.
bool FieldView::LoadPictureState(const std::string& path, std::string* error) {
    ShowDoc* doc = GetStressDoc();
    if (doc == nullptr) {
        if (error != nullptr) *error = "No results are open in this window.";
        return false;
    }
    StressViewState state;
    state.visibleRect = GetVisibleWorldRect();
    state.pickTolerance = GetPickTolerance();
    state.layers = m_layers;
    state.colourQuantity = m_quantity;
    state.vectorKind = m_vectorKind;
    state.principal = m_principal;
    state.settings = m_settings;
    // Read into a copy: the view changes only when the whole file was read.
    ShowSpace::CContour loaded(doc);
    loaded.CopyFrom(GetContour());
    loaded.SetPickTolerance(GetPickTolerance());
    const int branchesBefore = loaded.BranchCount();
    bool visible = false;
    if (!LoadStressPictureState(*doc, state, &loaded, path, error, &visible)) return false;
    // The qualified calls bypass this class's SetWorldRect, which would replace the steps and
    // scales by values computed from the region.
    if (visible) {
        // The file's picture, with the file's settings (zooming rebuilds
        // the steps from the region).
        CFloatView::SetWorldRect(state.visibleRect, true);
        ShowSpace::FieldView::SetWorldRect(GetVisibleWorldRect(), true);
    }
    m_layers = state.layers;
    m_quantity = state.colourQuantity;
    m_vectorKind = state.vectorKind;
    m_settings = state.settings;
    // Copies the contour when the file brought branches or emptied an existing contour: 3 before
    // and 0 after clears it, 0 before and 0 after skips the work. All panes of the frame get the
    // same contour.
    if (loaded.BranchCount() != branchesBefore || loaded.BranchCount() > 0) {
        if (ShowSpace::FieldFrame* frame = GetFieldFrame())
            frame->ForEachView(
                [&loaded](ShowSpace::FieldView* view) { view->GetContour().CopyFrom(loaded); });
        else
            GetContour().CopyFrom(loaded);
    }
    doc->UpdateAllViews(nullptr, ShowSpace::Hint::kGeneral, nullptr);
    RefreshLegend();
    if (m_hWnd != nullptr) Invalidate(true);
    return true;
}

// ---------------------------------------------------------------------------
// The stress field template.

CDocTemplate* RegisterStressTemplates(CDocManager& manager) {
    // The manager receives the template, and the slot keeps the returned pointer for the functions
    // below. No frame factory is set yet; InstallStressFieldWindowTemplate adds it.
    StressFieldTemplate() = manager.AddDocTemplate(std::make_unique<CChidDocTemplate>(
        ShowSpace::FieldFrame::kResourceId,
        []() -> std::unique_ptr<CDocument> { return std::make_unique<ShowDoc>(); }));
    return StressFieldTemplate();
}

bool InstallStressFieldWindowTemplate(CMDIFrameWindow* main) {
    CDocTemplate* field = StressFieldTemplate();
    if (field == nullptr || main == nullptr) return false;
    // The factory keeps the bare pointer to the main window, which therefore has to outlive the
    // template's use.
    field->SetFrameFactory([main](CDocument* doc, CFrameWnd*) -> CFrameWnd* {
        return ShowSpace::CreateFieldWindow(doc, main,
                                            [] { return new ShowSpaceStress::FieldView(); });
    });
    return true;
}

void ForgetStressTemplates() { StressFieldTemplate() = nullptr; }

// A result document already attached to the problem is returned at once, so the file is opened
// once per problem.
ShowDoc* OpenStressResultWindow(CProblemDoc& problem) {
    if (auto* open = dynamic_cast<ShowDoc*>(problem.m_pResultDoc)) return open;
    CDocTemplate* field = StressFieldTemplate();
    if (field == nullptr) return nullptr;
    // The document finds its problem by the path: make sure it is the
    // current one.
    ProblemSpace::AppServices::Instance().SetLoadingDocument(&problem);
    auto* doc = dynamic_cast<ShowDoc*>(field->OpenDocumentFile(problem.GetPathName(), true));
    // Stored only on success, so a failed open leaves the problem's former result pointer as it
    // was and can be tried again.
    if (doc != nullptr) problem.m_pResultDoc = doc;
    return doc;
}

}  // namespace ShowSpaceStress
