/*
 * Turns menu commands, zoom changes and document updates into actions on one model view, and
 * installs the hooks through which the model code reaches its views. OnCmdMsg offers a command to
 * the add-ins, then to UpdateCommand or RunCommand, and last to the base class. Editing commands
 * run between PrepareCommand, which hides the placement marker and ends an open batch, and
 * RestoreMarker, which puts the marker back. SetWorldRect is where a zoom takes effect: it limits
 * the resolution, then derives the grids, the pick tolerance and the coordinate format from the
 * new scale. Views register in a shared list that GetActiveModelView searches.
 */
#include "model/views/model_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/nice_number.h"
#include "model/dxf_export.h"
#include "model/dxf_import.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/selection.h"
#include "model/undo.h"
#include "model/views/copy_move_dialog.h"
#include "model/views/model_clipboard_format.h"
#include "model/views/model_drop_handler.h"
#include "model/views/model_extent.h"
#include "model/views/model_grid_dialog.h"
#include "model/views/model_nodes_dialog.h"
#include "model/views/model_primitives.h"
#include "model/views/model_props.h"
#include "platform/resources.h"
#include "platform/win/menu.h"
#include "platform/win/splitter.h"
#include "ui/addin_context_menu.h"
#include "ui/view_palette.h"
#include "views/view_hooks.h"

using namespace ModelOnlySpace;

namespace {

// A zoom may not make a pixel smaller than this fraction of the extent's
// size: single-precision coordinates stop resolving it.
constexpr double kFinestPixel = 1.1920929e-6;

// 1, 2 or 5 times a power of ten nearest to v on a logarithmic scale (on a
// tie the earlier of 1, 10, 5, 2).
double NiceStep(double v) {
    // Zero and non-finite input give 0, since the logarithm below has no use for them; UpdateGrids
    // takes a step of 0 as "no usable step".
    if (v == 0.0 || !std::isfinite(v)) return 0.0;
    const double a = std::fabs(v);
    const double l = std::log10(a);
    const double k = std::floor(l);
    // The fraction f lies in [0, 1), so 1.0 among the choices stands for the next power of ten.
    // For v = 30, k is 1 and f is 0.477; log10(2) = 0.301 is nearer than log10(5) = 0.699, so the
    // result is 20. For v = 8, f is 0.903 and the result is 10.
    const double f = l - k;
    const double choices[4] = {0.0, 1.0, std::log10(5.0), std::log10(2.0)};
    double best = choices[0];
    for (double c : choices)
        if (std::fabs(f - c) < std::fabs(f - best)) best = c;
    // The search ran on the absolute value; the sign of v is put back here.
    return std::copysign(std::pow(10.0, k + best), v);
}

}  // namespace

void InstallModelViewHooks() {
    // The hooks go into one shared object, so installing them again just replaces them. The two
    // that take a view accept null: there is then nothing to zoom, and the pick distance is 0.
    ModelSpace::ModelHooks& hooks = ModelSpace::GetModelHooks();
    hooks.updateViews = [](ModelSpace::CModelDocImpl& doc, int hint, void* object) {
        doc.UpdateAllViews(nullptr, hint, object);
    };
    hooks.zoomToFit = [](ModelSpace::CModelView* view) {
        if (view != nullptr) view->ZoomToModel();
    };
    hooks.viewPickDistance = [](const ModelSpace::CModelDocImpl&,
                                const ModelSpace::CModelView* view) {
        return view != nullptr ? view->GetTolerance() : 0.0;
    };
}

namespace ModelSpace {

namespace {

// Every model view alive, to find the active one.
std::vector<ModelSpace::CModelView*>& LiveViews() {
    // Built on first use, so a view may register however early it is created. The pointers do not
    // own the views: the constructor adds one and the destructor removes it.
    static std::vector<ModelSpace::CModelView*> views;
    return views;
}

// The state bits the mesh commands ask of some area: needed, forbidden.
struct MeshCommandRule {
    UINT id;
    int needed;
    int forbidden;
};
// UpdateCommand enables a mesh command when AnyBlockWith finds an area for the masks of its row.
// Each id has one row; a new mesh command needs a row here, or it stays disabled.
constexpr MeshCommandRule kMeshRules[] = {
    {32811, 1, 0}, {32812, 1, 0}, {32813, 4, 0}, {32814, 0, 2}, {32815, 4, 2},
    {32816, 8, 0}, {32817, 2, 0}, {32818, 2, 0}, {32819, 2, 4}, {32820, 10, 0},
};

}  // namespace

CModelView::CModelView()
    : CFloatView(0.1, 0.9, kIsotropic, true),
      m_marker(std::make_unique<ModelMarker>(PaletteRole::MarkSize(CurrentPalette()),
                                             PaletteRole::MarkerColour(CurrentPalette()))) {
    LiveViews().push_back(this);
}

// Without this removal GetActiveModelView would call into a destroyed view.
CModelView::~CModelView() { std::erase(LiveViews(), this); }

// Null when the view has no document or one of another type. Callers test for it before use.
CModelDocImpl* CModelView::GetModelDocument() const {
    return dynamic_cast<CModelDocImpl*>(GetDocument());
}

EditContext CModelView::GetEditContext() const {
    EditContext context;
    context.interactive = 1;
    // The context holds a non-const owner, while this method is const so that state queries such
    // as AnythingSelected can use it.
    context.owner = const_cast<CModelView*>(this);
    context.grouping = 1;
    // Taken from the view at this moment: build a new context for each command instead of keeping
    // one across a grid change.
    context.grid = GetSnappingGrid();
    context.snap = 0;
    return context;
}

EditContext CModelView::GetQuietContext() const {
    // Same owner, grid and grouping as the normal context, but not interactive;
    // EditModelProperties, for one, runs its sheet for interactive contexts only.
    EditContext context = GetEditContext();
    context.interactive = 0;
    return context;
}

void CModelView::SetArcAngleDegrees(double degrees) {
    // NaN and infinity become 0 here, so GetArcAngle gives a finite angle in radians; 90 degrees
    // become about 1.5708.
    m_arcAngleDegrees = std::isfinite(degrees) ? degrees : 0.0;
}

double CModelView::GetArcAngle() const { return m_arcAngleDegrees * 3.141592653589793 / 180.0; }

bool CModelView::SetViewOption(int bit, bool on) {
    // Returns whether the option bits changed and does not redraw; RunCommand invalidates the view
    // itself. Switching the mesh on also sets the boundaries, and switching the boundaries off
    // also clears the mesh. Switching the mesh off leaves the boundaries as they are.
    int options = on ? (m_options | bit) : (m_options & ~bit);
    // The mesh is drawn inside the piece boundaries: one needs the other.
    if (on && bit == ModelViewOption::kMesh) options |= ModelViewOption::kMeshBoundaries;
    if (!on && bit == ModelViewOption::kMeshBoundaries) options &= ~ModelViewOption::kMesh;
    if (options == m_options) return false;
    m_options = options;
    return true;
}

bool CModelView::IsPolar() const {
    const CModelDocImpl* doc = GetModelDocument();
    return doc != nullptr && doc->coordinates.polar;
}

FloatRect CModelView::GetModelExtent() const {
    const CModelDocImpl* doc = GetModelDocument();
    // Without a document a square of side 2 around the origin serves, so callers get a rectangle
    // with a positive size.
    if (doc == nullptr) return FloatRect{-1.0f, -1.0f, 1.0f, 1.0f};
    return ComputeModelExtent(*doc, HasViewOption(ModelViewOption::kSpacingCircles));
}

void CModelView::ZoomToModel() {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    // The extent is computed without the spacing circles even when they are shown, unlike
    // GetModelExtent, so they do not widen the area stored for the fit.
    doc->SetViewParameters(ComputeModelExtent(*doc, false));
    ZoomToFit();
}

void CModelView::ChangeLengthUnit(int32_t unit) {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr || unit < 0 || unit > 7) return;
    // Must be read before the unit changes, as the comparison below decides whether the window has
    // to follow.
    const FloatRect before = GetModelExtent();
    PrepareCommand();
    doc->ChangeLengthUnit(unit);
    UpdateCoordinateFormat();
    const FloatRect after = GetModelExtent();
    // An empty model's extent is one unit around the origin: it changes
    // with the unit and the window follows; a drawing keeps its zoom.
    if (after.x0 != before.x0 || after.y0 != before.y0 || after.x1 != before.x1 ||
        after.y1 != before.y1) {
        doc->SetViewParameters(ComputeModelExtent(*doc, false));
        ZoomToFit();
    }
    RestoreMarker();
}

void CModelView::SetWorldRect(const FloatRect& rect, bool invalidate) {
    // The old rectangle and scale are kept because the base class call replaces them: the
    // rectangle is needed to go back, the scale to resize the user grid.
    const FloatRect old = m_visible;
    const float oldScaleX = m_sx;
    CFloatView::SetWorldRect(rect, invalidate);
    // The scales are pixels per world unit, so this is the smaller world size of a pixel in the
    // two directions.
    const double pixel = std::min(1.0 / m_sx, 1.0 / m_sy);
    const FloatRect e = GetDocumentExtent();
    // The distance of the farthest corner from the origin, not the width of the extent: the
    // resolution of a float falls with the size of the coordinate itself, so a small model far
    // from the origin reaches the limit earlier.
    const double size = std::max({std::hypot(e.x0, e.y0), std::hypot(e.x0, e.y1),
                                  std::hypot(e.x1, e.y0), std::hypot(e.x1, e.y1)});
    // The zoom is made first and taken back if it was too fine. With a farthest corner at 1000 the
    // limit is about 0.0012 per pixel, so a zoom to 0.001 returns to the old rectangle. An empty
    // old rectangle, as before the first zoom, is not restored.
    if (size * kFinestPixel > pixel && old.x1 > old.x0 && old.y1 > old.y0)
        CFloatView::SetWorldRect(old, invalidate);
    // Runs after a possible return to the old rectangle, so that the grids and the format match
    // the scale really in force.
    UpdateGrids(oldScaleX);
    UpdateCoordinateFormat();
}

void CModelView::UpdateGrids(float oldScaleX) {
    // The factor by which a pixel grew in world units: zooming in to twice the scale gives 0.5.
    const double r = m_sx > 0.0f ? static_cast<double>(oldScaleX) / m_sx : 1.0;
    // The fine grid has steps of about one pixel, the coarse one about ten; the pick tolerance is
    // twice the smaller fine step, so picking feels alike at any zoom.
    m_fineGrid = ViewGrid(0.0, 0.0, RoundToNiceNumber(1.0 / m_sx), RoundToNiceNumber(1.0 / m_sy));
    m_coarseGrid = ViewGrid(0.0, 0.0, RoundToNiceNumber(10.0 * m_fineGrid.stepX),
                            RoundToNiceNumber(10.0 * m_fineGrid.stepY));
    m_tolerance = 2.0 * std::min(m_fineGrid.stepX, m_fineGrid.stepY);
    // The user's grid follows the zoom only with automatic steps on. Both steps must be positive,
    // as the ratio below divides by the smaller one.
    if (!m_autoGridSteps || !(m_userGrid.stepX > 0.0) || !(m_userGrid.stepY > 0.0)) return;
    const double smaller = std::min(m_userGrid.stepX, m_userGrid.stepY);
    const double q = std::max(m_userGrid.stepX, m_userGrid.stepY) / smaller;
    const CModelDocImpl* doc = GetModelDocument();
    const double f = LengthUnitFactor(doc != nullptr ? doc->coordinates.lengthUnit : 0);
    // The step is rounded in the displayed length unit and then turned back into world units. With
    // f = 0.001, a smaller step of 0.02 and r = 0.5, d is 10 and the step 0.01. At 300 pixels per
    // unit that is 3 pixels, so d doubles to 20 and the step becomes 0.02, about 6 pixels.
    double d = smaller * r / f;
    double step = NiceStep(d) * f;
    const double scale = std::min(m_sx, m_sy);
    // Grid lines at least five pixels apart (bounded: a step doubles).
    for (int k = 0; k < 2000 && step > 0.0 && std::floor(scale * step) < 5.0; ++k) {
        d *= 2.0;
        step = NiceStep(d) * f;
    }
    // Leaves the user's grid as it was when no usable step came out.
    if (!(step > 0.0) || !std::isfinite(step)) return;
    // The new step goes to the direction that had the smaller one and the other gets q times as
    // much, so the proportion of the grid cells survives the rounding. Equal steps take the second
    // branch with q = 1.
    if (m_userGrid.stepX < m_userGrid.stepY) {
        m_userGrid.stepX = step;
        m_userGrid.stepY = step * q;
    } else {
        m_userGrid.stepY = step;
        m_userGrid.stepX = step * q;
    }
}

void CModelView::SetUserGrid(const ViewGrid& grid, bool visible, bool snap, bool automaticSteps) {
    // Compared before anything is assigned. A change of snapping or of the automatic steps alone
    // does not cause a redraw.
    const bool changed = visible != m_gridVisible || grid.originX != m_userGrid.originX ||
                         grid.originY != m_userGrid.originY || grid.stepX != m_userGrid.stepX ||
                         grid.stepY != m_userGrid.stepY;
    // A grid with a zero, negative or non-finite step is not taken over and the former one stays,
    // but the three switches below still apply.
    if (grid.stepX > 0.0 && grid.stepY > 0.0 && std::isfinite(grid.stepX) &&
        std::isfinite(grid.stepY))
        m_userGrid = grid;
    // Snapping is kept only together with a visible grid: asking for snap with the grid hidden
    // turns it off.
    m_snapToUserGrid = visible && snap;
    m_gridVisible = visible;
    m_autoGridSteps = automaticSteps;
    if (changed && m_hWnd != nullptr) Invalidate(true);
}

void CModelView::UpdateCoordinateFormat() {
    const CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    const double f = LengthUnitFactor(doc->coordinates.lengthUnit);
    // The scale times the unit factor is pixels per displayed unit, so this must run again after a
    // zoom or a change of unit; the coordinate settings on the next line also cover the switch to
    // polar.
    m_stringizer.SetRanges(m_sx * f, m_sy * f);
    m_stringizer.SetCoordinates(doc->coordinates);
}

void CModelView::OnInitialUpdate() {
    // Starts the user's grid at about ten pixels per step. The steps must be positive before
    // UpdateGrids can adapt them.
    m_userGrid = ViewGrid(0.0, 0.0, RoundToNiceNumber(10.0 / m_sx), RoundToNiceNumber(10.0 / m_sy));
    CFloatView::OnInitialUpdate();
    if (const auto& enable = GetViewHooks().enableArcAngleBox) enable();
    if (const auto& show = GetViewHooks().showArcAngle) show(m_arcAngleDegrees);
    // A later pane of a split window opens on what the first one shows.
    if (auto* first = dynamic_cast<CModelView*>(GetFirstSplitterPane(this));
        first != nullptr && first != this) {
        const FloatRect shown = first->GetVisibleWorldRect();
        SetVisibleWorldRect(shown);
        SetWorldRect(shown, true);
        // The area is chosen: the refit a new view of a maximised window
        // makes at its first resize does not apply.
        m_bWasMaximized = false;
    }
    if (CDC* dc = GetDrawDC()) m_marker->Create(*dc);
    // A handler set before the first update is kept.
    if (m_dropHandler == nullptr && m_hWnd != nullptr) InstallModelDropHandler(*this);
    m_zoomBandMode = m_insertMode = m_savedInsertMode = false;
    SetWindowCursor(IDC_ARROW);
    m_options = ModelViewOption::kInitial;
    const FloatRect e = GetDocumentExtent();
    // A starting tolerance of 0.5 percent of the longer side of the extent, for instance 0.05 for
    // a side of 10. The next SetWorldRect replaces it with the value of UpdateGrids.
    m_tolerance = 0.005 * std::max(e.x1 - e.x0, e.y1 - e.y0);
    m_snapToUserGrid = true;
    UpdateCoordinateFormat();
}

void CModelView::OnUpdate(CView* sender, std::intptr_t hint, void* object) {
    // The partial redraw is used only when no part of the window is waiting to be painted.
    // Otherwise UpdateWindow would paint that older region with the hint set and draw just the
    // changed objects there; such updates go to the base class below.
    if ((hint == 3 || hint == 4 || hint == 5) && m_hWnd != nullptr && !GetUpdateRect(nullptr)) {
        // A partial redraw paints only what the operation changed, at once
        // and without erasing.
        const bool markerShown = IsPlacementMarkerShown();
        // The marker goes before the picture changes, because the pixels it saved would otherwise
        // be put back over the new drawing.
        HidePlacementMarker();
        // OnDraw reads these two fields while UpdateWindow paints, before that call returns. They
        // are reset right after it, so a later paint draws the whole model and the caller's object
        // is not used beyond this update.
        m_redrawHint = hint;
        m_redrawObject = object;
        CRect visible = GetVisibleDeviceRect();
        // InvalidateRect expects client pixels, hence the conversion from the logical coordinates
        // of the drawing context.
        if (CDC* dc = GetDrawDC()) dc->LPtoDP(&visible);
        InvalidateRect(&visible, false);
        UpdateWindow();
        m_redrawHint = 0;
        m_redrawObject = nullptr;
        if (markerShown) RestoreMarker();
        return;
    }
    CFloatView::OnUpdate(sender, hint, object);
}

void CModelView::OnDraw(CDC* dc) {
    CModelDocImpl* doc = GetModelDocument();
    if (dc == nullptr || doc == nullptr) return;
    CRect box;
    dc->GetClipBox(&box);
    // Nothing to paint in an empty clip box; leaving here also keeps the marker's state untouched.
    if (box.left == box.right || box.top == box.bottom) return;
    // The marker's saved pixels belong to the old picture.
    if (!IsExporting() && dc == GetDrawDC()) m_marker->Forget();
    DrawModel(*doc, *this, *dc, m_redrawHint, m_redrawObject);
}

void CModelView::BeginMetafileExport(CDC* dc, int width, int height) {
    CFloatView::BeginMetafileExport(dc, width, height);
    // Paints what is still pending at once, without waiting for the next paint message; the bitmap
    // export does the same.
    UpdateWindow();
}

void CModelView::BeginBitmapExport(CDC* dc, int width, int height) {
    CFloatView::BeginBitmapExport(dc, width, height);
    UpdateWindow();
}

// ---- Markers and command frame ----

void CModelView::HidePlacementMarker() {
    if (!m_marker->IsShown()) return;
    // With a context and a window the marker is taken off the screen; without them there is
    // nothing to restore and only its state is dropped.
    if (CDC* dc = GetDrawDC(); dc != nullptr && m_hWnd != nullptr) {
        m_marker->Hide(*dc);
    } else {
        m_marker->Forget();
    }
}

bool CModelView::IsPlacementMarkerShown() const { return m_marker->IsShown(); }

void CModelView::PrepareCommand() {
    if (m_insertMode) HidePlacementMarker();
    CModelDocImpl* doc = GetModelDocument();
    // An automation batch left open ends before the user changes the model.
    if (doc != nullptr && doc->batchOpen) doc->batchOpen = false;
}

void CModelView::RestoreMarker() {
    // Does nothing unless the view is in insert mode with the pointer over it and the marker
    // hidden, so it may follow any command, including one that left insert mode.
    if (!m_insertMode || m_marker->IsShown() || m_hWnd == nullptr || m_pointerAway) return;
    const CPoint at = m_marker->Position();
    // A marker that has not been placed yet has no position to return to.
    if (at.x == ModelMarker::kNoPosition) return;
    if (CDC* dc = GetDrawDC()) m_marker->MoveTo(*dc, at.x, at.y);
}

void CModelView::SetDropHandler(std::unique_ptr<ModelDropHandlerBase> handler) {
    // Takes ownership; a handler set earlier is destroyed.
    m_dropHandler = std::move(handler);
}

// ---- Modes ----

void CModelView::SetMode(UINT id) {
    CModelDocImpl* doc = GetModelDocument();
    if (doc != nullptr && doc->batchOpen) doc->batchOpen = false;
    HidePlacementMarker();
    // The zoom command toggles: the first call starts the band mode, the second ends it and
    // returns to the insert or select mode in force before. Any other mode command ends the band
    // mode too, but sets its own mode.
    if (id == ViewCommand::kZoom) {
        if (m_zoomBandMode) {
            m_zoomBandMode = false;
            m_insertMode = m_savedInsertMode;
        } else {
            m_zoomBandMode = true;
        }
        UpdateCursor();
        return;
    }
    m_zoomBandMode = false;
    if (id == ModelViewCommand::kToggleInsert) {
        m_insertMode = !m_insertMode;
    } else {
        // Both select commands end up here and switch insert mode off.
        m_insertMode = id == ModelViewCommand::kInsertMode;
    }
    // Updated on each change outside the band mode, so that leaving a zoom has the right mode to
    // return to.
    m_savedInsertMode = m_insertMode;
    UpdateCursor();
}

void CModelView::UpdateCursor() {
    if (m_hWnd == nullptr) return;
    // The zoom band is tested first because the insert flag can stay set while a band is being
    // drawn.
    if (m_zoomBandMode) {
        SetWindowCursor(CursorFromResource(kZoomCursor));
    } else {
        SetWindowCursor(m_insertMode ? IDC_CROSS : IDC_ARROW);
    }
}

// ---- Commands ----

bool CModelView::AnythingSelected() const {
    const CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return false;
    return doc->AnySelected(GetEditContext(), 7);
}

UINT CModelView::ResolveBuildMeshCommand() const {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return 32812;
    // A selection takes precedence over the labels; 32812 is left for when neither test applies.
    if (doc->AnySelected(GetEditContext(), 1)) return 32816;
    // Some area without a label: only the labelled ones are remeshed.
    if (doc->AnyBlockWith(1, 4)) return 32813;
    return 32812;
}

void CModelView::RunMeshCommand(UINT id) {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    const EditContext context = GetEditContext();
    // From 32817 on the commands remove meshes and go straight to the document, with no operation
    // opened here. The lower ones are wrapped in one BuildMeshOperation, so the meshing and the
    // clearing of the selection belong to the same operation.
    if (id >= 32817) {
        doc->RemoveMeshCommand(static_cast<int32_t>(id), context);
        return;
    }
    if (id == ModelViewCommand::kBuildMesh) id = ResolveBuildMeshCommand();
    doc->BeginOperation(std::make_unique<BuildMeshOperation>(), context);
    doc->MeshCommand(static_cast<int32_t>(id), context);
    doc->ClearSelection(context);
    doc->EndOperation();
}

bool CModelView::UpdateCommand(UINT id, CCmdUI* ui) {
    using namespace ModelViewCommand;
    CModelDocImpl* doc = GetModelDocument();
    // With a null ui the method just reports whether the view knows the command. False lets
    // OnCmdMsg ask the base class.
    auto enable = [&](bool on) {
        if (ui != nullptr) ui->Enable(on);
    };
    auto check = [&](bool on) {
        if (ui != nullptr) ui->SetCheck(on ? 1 : 0);
    };
    if (id >= kToggleMesh && id <= kToggleSpacingCircles) {
        enable(true);
        // The distance of the id from the first toggle is the bit number: the third toggle command
        // stands for bit value 4. RunCommand uses the same mapping, so ids and option bits must
        // stay in step.
        check(HasViewOption(1 << (id - kToggleMesh)));
        return true;
    }
    if (id >= kBuildMesh && id <= kRemoveMeshLast) {
        // Stays false for an id without a row in the rule table.
        bool on = false;
        for (const MeshCommandRule& rule : kMeshRules)
            if (rule.id == id)
                on = doc != nullptr && doc->AnyBlockWith(rule.needed, rule.forbidden);
        enable(on);
        return true;
    }
    if (id >= kUnitFirst && id <= kUnitLast) {
        enable(true);
        check(doc != nullptr &&
              doc->coordinates.lengthUnit == static_cast<int32_t>(id - kUnitFirst));
        return true;
    }
    const bool hasVertex = doc != nullptr && doc->nodes.GetCount() > 0;
    switch (id) {
        case kToggleInsert:
        case kInsertMode:
            enable(true);
            check(m_insertMode);
            // State queries arrive repeatedly while the program is idle, which makes them a chance
            // to remove a marker left behind by the pointer.
            HideMarkerWhenMouseAway();
            return true;
        case kSelectMode:
            enable(true);
            check(!m_insertMode);
            HideMarkerWhenMouseAway();
            return true;
        case kSelectMode2:
        case kNodesDialog:
        case kGridDialog:
        case kProperties:
        case kExport:
        case kImportDxf:
        case ViewCommand::kZoomBack:
        case ViewCommand::kZoomFit:
        case ViewCommand::kZoomIn:
            enable(true);
            return true;
        case kSelectAll:
            enable(hasVertex);
            return true;
        // A clear with nothing selected would change nothing and make no
        // undo step: offered only when there is a selection to clear.
        case kClearSelection:
        case kMoveSelection:
        case kCopySelection:
        case kDelete:
            enable(AnythingSelected());
            return true;
        case kCopy:
        case kCut:
            // Copy and copy picture have opposite conditions, so at most one of them is enabled;
            // both run CopyToClipboard.
            enable(doc != nullptr &&
                   (doc->selectedInView[0] + doc->selectedInView[1] + doc->selectedInView[2]) != 0);
            return true;
        case kCopyPicture:
            enable(doc != nullptr &&
                   (doc->selectedInView[0] + doc->selectedInView[1] + doc->selectedInView[2]) == 0);
            return true;
        case kPaste:
            enable(IsModelPayloadOnClipboard());
            return true;
        case ViewCommand::kZoom:
            enable(true);
            check(m_zoomBandMode);
            return true;
        case kCartesian:
        case kPolar:
            enable(true);
            // Exactly one of the pair is checked; without a document it is the Cartesian one.
            check(IsPolar() == (id == kPolar));
            return true;
        case kDropKeepConnections:
            enable(doc != nullptr && doc->copier != nullptr);
            return true;
        case kDropMove:
        case kDropCopy:
        case kDropCancel:
            enable(true);
            return true;
        default:
            return false;
    }
}

void CModelView::HideMarkerWhenMouseAway() {
    if (m_hWnd == nullptr) return;
    const bool over = IsCursorOverClient();
    if (!over || !m_insertMode || m_zoomBandMode) HidePlacementMarker();
    // The cursor is set only while the pointer is over the view, so as not to change it over other
    // windows.
    if (over) UpdateCursor();
}

bool CModelView::IsCursorOverClient() const {
    // The pointer's last known position is where it left the view; after
    // a leave it is elsewhere until it moves over the view again.
    if (m_hWnd == nullptr || !IsWindowVisible() || m_pointerAway) return false;
    CPoint point = GetCursorPos();
    ScreenToClient(&point);
    CRect client;
    GetClientRect(&client);
    return client.PtInRect(point) != 0;
}

bool CModelView::RunCommand(UINT id) {
    using namespace ModelViewCommand;
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return false;
    // The toggles, units and modes return before PrepareCommand: a toggle repaints the whole view,
    // while ChangeLengthUnit and SetMode deal with the marker and an open batch themselves.
    if (id >= kToggleMesh && id <= kToggleSpacingCircles) {
        const int bit = 1 << (id - kToggleMesh);
        SetViewOption(bit, !HasViewOption(bit));
        Invalidate(true);
        return true;
    }
    if (id >= kUnitFirst && id <= kUnitLast) {
        ChangeLengthUnit(static_cast<int32_t>(id - kUnitFirst));
        return true;
    }
    switch (id) {
        case kToggleInsert:
        case kSelectMode:
        case kInsertMode:
        case kSelectMode2:
        case ViewCommand::kZoom:
            SetMode(id);
            return true;
        default:
            break;
    }
    if (id == ViewCommand::kZoomBack || id == ViewCommand::kZoomFit) {
        // SetMode toggles, so it is called only while the band mode is on; otherwise this would
        // start it.
        if (m_zoomBandMode) SetMode(ViewCommand::kZoom);
    }
    PrepareCommand();
    // Built after PrepareCommand and shared by the cases below that edit the document directly.
    const EditContext context = GetEditContext();
    bool handled = true;
    switch (id) {
        case kSelectAll:
            // The selection is changed inside an operation, which makes it a step that can be
            // undone.
            doc->BeginOperation(
                std::make_unique<SelectOperation>(ModelUndoText::kSelectAll, FlagSelected),
                context);
            doc->SelectAll(context);
            doc->EndOperation();
            break;
        case kClearSelection:
            doc->BeginOperation(
                std::make_unique<SelectOperation>(ModelUndoText::kClearSelection, FlagSelected),
                context);
            doc->ClearSelection(context);
            doc->EndOperation();
            break;
        case kMoveSelection:
        case kCopySelection:
            RunCopyMove(id == kCopySelection);
            break;
        case kNodesDialog:
        case kGridDialog:
        case kProperties:
            if (!RunDialogCommand(id)) handled = false;
            break;
        case kExport: {
            ExportRequest request;
            doc->Export(request, context);
            break;
        }
        case kImportDxf: {
            DxfImportRequest request;
            doc->ImportDxf(request, context);
            break;
        }
        case kDelete:
            doc->DeleteSelection(context);
            break;
        case kCopy:
        case kCopyPicture:
            CopyToClipboard();
            break;
        case kCut:
            Cut();
            break;
        case kPaste:
            Paste();
            break;
        case ViewCommand::kZoomBack:
            OnRubberBandDone(ViewCommand::kZoomBack, CRect());
            break;
        case ViewCommand::kZoomFit:
            ZoomToModel();
            break;
        case ViewCommand::kZoomIn: {
            const int cx = m_cx / 2, cy = m_cy / 2;
            // Passes a rectangle of one pixel at the middle of the view in place of a dragged
            // band: for m_cx = 800 and m_cy = 600 it is (400, 300, 401, 301).
            OnRubberBandDone(ViewCommand::kZoom, CRect(cx, cy, cx + 1, cy + 1));
            break;
        }
        case kCartesian:
        case kPolar:
            if (CModelDocImpl* d = GetModelDocument()) {
                // Only the polar flag changes; the first setting and the length unit are handed
                // back as they were.
                d->SetCoordinates(d->coordinates.first, d->coordinates.lengthUnit, id == kPolar);
            }
            UpdateCoordinateFormat();
            break;
        default:
            if (id >= kBuildMesh && id <= kRemoveMeshLast) {
                RunMeshCommand(id);
            } else {
                handled = false;
            }
            break;
    }
    // Cases must break rather than return, or the marker hidden by PrepareCommand stays away.
    RestoreMarker();
    return handled;
}

void CModelView::RunCopyMove(bool copy) {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    if (copy) {
        CopySelectionWithDialog(*doc, GetEditContext(), this);
    } else {
        MoveSelectionWithDialog(*doc, GetEditContext(), this);
    }
}

bool CModelView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    if (HandleAddinContextCommand(id, code, extra, 2)) return true;
    // Code -1 asks for the state of a command, with extra pointing to its CCmdUI; code 0 carries
    // it out. Whatever the view does not handle goes on to the base class.
    if (code == -1) {
        if (UpdateCommand(id, static_cast<CCmdUI*>(extra))) return true;
        return CFloatView::OnCmdMsg(id, code, extra, handlerInfo);
    }
    if (code == 0 && RunCommand(id)) return true;
    return CFloatView::OnCmdMsg(id, code, extra, handlerInfo);
}

UINT CModelView::TrackContextMenu(int subMenu, CPoint point, bool wantResult) {
    CMenu menu;
    if (!menu.LoadMenu(ModelContextMenu::kResource)) return 0;
    CMenu* popup = menu.GetSubMenu(subMenu);
    if (popup == nullptr) return 0;
    // The states are set before the menu is shown, through the same UpdateCommand as for the main
    // menu.
    UpdateMenuCommandUI(popup, this, true);
    // A caller that acts on the choice itself gets only the editor's own.
    if (!wantResult) OfferAddinContextCommands(popup, "Model");
    // The point comes in client coordinates, while TrackPopupMenu needs screen coordinates.
    CPoint screen = point;
    ClientToScreen(&screen);
    // With wantResult the chosen id is returned and no command message is sent, so the caller must
    // act on it; 0 means that nothing was chosen or the menu could not be loaded. Otherwise the
    // choice arrives as an ordinary command.
    const UINT flags =
        wantResult ? (TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON) : TPM_RIGHTBUTTON;
    return popup->TrackPopupMenu(flags, screen.x, screen.y, this);
}

FloatRect CModelView::GetSelectionExtent() const {
    // Stays the empty rectangle when there is no document.
    FloatRect extent = FloatRect::Empty();
    if (CModelDocImpl* doc = GetModelDocument()) doc->GetSelectionExtent(&extent, GetEditContext());
    return extent;
}

bool CModelView::IsActiveModelView() const {
    if (m_hWnd == nullptr) return false;
    CFrameWindow* frame = GetParentFrameWindow();
    if (frame == nullptr || frame->GetActiveViewWindow() != this) return false;
    // In an MDI program each child frame has an active view of its own, so the child must also be
    // the active one of the main frame.
    if (auto* child = dynamic_cast<CMDIChildWindow*>(frame)) {
        if (CMDIFrameWindow* main = child->GetMDIFrame()) return main->MDIGetActive() == child;
    }
    return true;
}

CModelView* GetActiveModelView() {
    // Searches in order of creation; null when no view is both active and visible.
    for (CModelView* view : LiveViews())
        if (view->IsActiveModelView() && view->IsWindowVisible()) return view;
    return nullptr;
}

}  // namespace ModelSpace

namespace ModelSpace {

void CModelView::OpenProperties() {
    // RunDialogCommand leaves the marker and an open batch alone, so this direct way to the sheet
    // needs the same frame that RunCommand puts around it.
    PrepareCommand();
    RunDialogCommand(ModelViewCommand::kProperties);
    RestoreMarker();
}

// True means that the command was recognised, not that the user confirmed the dialog.
bool CModelView::RunDialogCommand(UINT id) {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return false;
    switch (id) {
        case ModelViewCommand::kProperties:
            EditModelProperties(*doc, GetEditContext(), this);
            return true;
        case ModelViewCommand::kNodesDialog: {
            NodesDialog dialog(*doc, GetEditContext(), this);
            dialog.DoModal();
            return true;
        }
        case ModelViewCommand::kGridDialog:
            OnGridDialog();
            return true;
        default:
            return false;
    }
}

void CModelView::OnGridDialog() {
    int flags = 0;
    if (m_gridVisible) flags |= CGridDialog::kShowGrid;
    if (m_snapToUserGrid) flags |= CGridDialog::kSnapToGrid;
    if (m_autoGridSteps) flags |= CGridDialog::kAutomaticGrid;
    const CModelDocImpl* doc = GetModelDocument();
    CGridDialog dialog(m_userGrid, doc != nullptr ? doc->coordinates : ModelCoordinates{}, flags,
                       this);
    // Cancel leaves the grid and its switches unchanged.
    if (dialog.DoModal() != IDOK) return;
    const int chosen = dialog.GetFlags();
    // SetUserGrid has the last word on the choice: snapping chosen without a shown grid is dropped
    // there.
    SetUserGrid(dialog.GetGrid(), (chosen & CGridDialog::kShowGrid) != 0,
                (chosen & CGridDialog::kSnapToGrid) != 0,
                (chosen & CGridDialog::kAutomaticGrid) != 0);
}

}  // namespace ModelSpace
