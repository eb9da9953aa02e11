// The model view's mouse and keyboard: the rubber bands that zoom, select
// and draw edges, the clicks and keys that place vertices and select, the
// keyboard cursor, and the clipboard commands.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/numeric.h"
#include "model/model_clipboard.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/selection.h"
#include "model/undo.h"
#include "model/views/model_clipboard_format.h"
#include "model/views/model_primitives.h"
#include "model/views/model_view.h"
#include "platform/exceptions.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/win_app.h"
#include "ui/view_palette.h"
#include "views/view_data_source.h"
#include "views/view_hooks.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

// Key flags of mouse messages.
constexpr int kLeft = 0x0001;
constexpr int kRight = 0x0002;
constexpr int kShift = 0x0004;
constexpr int kCtrl = 0x0008;
// Shift, Ctrl and the flag Alt gives: what is left tells a mouse button.
constexpr int kModifierMask = 0x2C;

// Tells a mouse gesture from a keyboard one, since OnEditKey passes at most kShift. Shift with the
// left button is 0x05, which leaves 0x01 after the mask and answers true; Shift alone is 0x04,
// which leaves 0 and answers false.
bool HoldsButton(int flags) { return (flags & ~kModifierMask) != 0; }

// A band may be dragged up or to the left, and a change between y-down and y-up coordinates swaps
// top and bottom. PtInRect and the zoom need left <= right and top <= bottom, so such rectangles
// pass through here first.
CRect Ordered(const RECT& r) {
    return CRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom));
}

// The same for two world corners in any order: (3, 1) and (0, 2) give the rectangle 0, 1, 3, 2.
// The members are filled as smallest x, smallest y, largest x, largest y.
FloatRect OrderedWorld(FloatPoint a, FloatPoint b) {
    return FloatRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                     std::max(a.y, b.y)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Rubber bands

// A band of the model view: shows its corners in the status bar while it
// moves, and steps along `grid` under the arrow keys.
class ModelRubberBand : public CRubberBand {
  public:
    // Without a grid the band steps along the view's current snapping grid. The status pane
    // widened here is narrowed again in the destructor with the same argument, so a band must live
    // as a scoped object for the two calls to stay paired.
    ModelRubberBand(CPoint start, CModelView& view, const ViewGrid* grid)
        : CRubberBand(start, CRect()), m_view(view) {
        SetGrid(grid != nullptr ? grid : &view.GetSnappingGrid());
        m_view.UpdateCoordinateFormat();
        m_view.GetStringizer().WidenPane(-1);
    }
    ~ModelRubberBand() override { m_view.GetStringizer().NarrowPane(-1); }

    // The band is itself the rectangle being tracked, so it passes itself on as the corners to
    // show. Erasing the last outline and drawing the new one is left to the base class.
    void Draw(CDC* dc, const RECT& last, bool hasLast, bool visible) override {
        m_view.ShowBandCoordinates(dc, *this);
        CRubberBand::Draw(dc, last, hasLast, visible);
    }

  protected:
    CModelView& m_view;
};

// The band of a new edge: the edge as it would be inserted (line or arc),
// the placement marker on its start and an end marker on its snapped end.
class ModelInsertRubberBand : public ModelRubberBand {
  public:
    // Marker size and colour are read from the palette once, when the band starts; the marker
    // itself is created at the first Draw, when a drawing context is at hand.
    ModelInsertRubberBand(CPoint start, CModelView& view, const ViewGrid* grid)
        : ModelRubberBand(start, view, grid),
          m_end(PaletteRole::MarkSize(CurrentPalette()),
                PaletteRole::MarkerColour(CurrentPalette())) {}
    // A band can end with its end marker still on the screen, so it is taken off here, while the
    // view's drawing context can still be reached through the base part of the object.
    ~ModelInsertRubberBand() override {
        if (CDC* dc = m_view.GetDrawDC(); dc != nullptr && m_end.IsShown()) m_end.Hide(*dc);
    }

    // Each call first removes what the previous one drew, then draws the new state. With hasLast
    // false there is nothing to remove; with visible false nothing new is drawn, which leaves the
    // view without the band.
    void Draw(CDC* dc, const RECT& last, bool hasLast, bool visible) override {
        if (dc == nullptr) return;
        m_view.ShowBandCoordinates(dc, *this);
        if (!m_created) m_created = m_end.Create(*dc);
        // The drawing mode is put back at the end, because the context is also used by other
        // drawing that does not expect XOR.
        const int oldRop = dc->GetROP2();
        // Drawing the same line a second time with an XOR pen restores the pixels below it, so the
        // old line must be drawn from exactly the corners of last time. The markers go before the
        // line does.
        if (hasLast) {
            const POINT old[2] = {{last.left, last.top}, {last.right, last.bottom}};
            HideMarkers(*dc, visible);
            m_view.DrawRubberLine(dc, old, R2_XORPEN);
        }
        if (visible) {
            const POINT now[2] = {{left, top}, {right, bottom}};
            m_view.DrawRubberLine(dc, now, R2_XORPEN);
            ShowMarkers(*dc, hasLast);
        }
        dc->SetROP2(oldRop);
    }

  private:
    // The end marker moves with the pointer and is hidden at each step. The placement marker
    // stands on the fixed start of the edge, so it goes only when the band is not drawn again.
    void HideMarkers(CDC& dc, bool drawing) {
        if (m_end.IsShown()) m_end.Hide(dc);
        if (!drawing) m_view.HidePlacementMarker();
    }

    // `erased` is false at the first drawing, when no earlier band was there to remove. The start
    // corner stays put after that, so the placement marker is set once and just the end marker
    // follows.
    void ShowMarkers(CDC& dc, bool erased) {
        if (!erased) {
            const FloatPoint start = m_view.ClientToWorldPoint(TopLeft());
            const CPoint at = m_view.WorldToClient(start);
            m_view.GetPlacementMarker().MoveTo(dc, at.x, at.y);
        }
        // The marker goes where SnapToGridOrNode puts the end, the same call TrackInsertEdge makes
        // on release, so it shows the grid point or vertex the edge would get even while the
        // pointer is beside it.
        const FloatPoint end = m_view.ClientToWorldPoint(BottomRight());
        const SnapResult snapped = m_view.SnapToGridOrNode(end.x, end.y);
        const CPoint at = m_view.WorldToClient(snapped.point);
        if (m_created) m_end.MoveTo(dc, at.x, at.y);
    }

    ModelMarker m_end;
    bool m_created = false;
};

// ---------------------------------------------------------------------------
// Conversions

CPoint CModelView::WorldToClient(FloatPoint world) const {
    // WorldToDevice answers y-up units. The drawing context turns them into client pixels when
    // there is one; otherwise y is mirrored by hand. With m_cy 600, y 0 becomes the bottom row 599
    // and y 599 becomes row 0.
    CPoint p = WorldToDevice(world.x, world.y);
    if (CDC* dc = GetDrawDC()) {
        dc->LPtoDP(&p);
    } else {
        p.y = m_cy - 1 - p.y;
    }
    return p;
}

FloatPoint CModelView::ClientToWorldPoint(CPoint client) const { return ClientToWorld(client); }

void CModelView::ShowBandCoordinates(CDC* dc, const RECT& rect) {
    // Both corners are snapped before they are shown, so the status bar gives grid points and not
    // the raw pointer position. The corners come in client coordinates and keep their order, which
    // matters for an edge with a start and an end.
    const FloatPoint a =
        SnapToGrid(GetSnappingGrid(), ClientToWorld(CPoint(rect.left, rect.top), dc));
    const FloatPoint b =
        SnapToGrid(GetSnappingGrid(), ClientToWorld(CPoint(rect.right, rect.bottom), dc));
    // An edge being drawn shows its start and end; other bands a rectangle.
    const bool edge = m_insertMode && IsActiveModelView();
    m_stringizer.ShowRect(a, b, 0, !edge);
}

// ---------------------------------------------------------------------------
// Snapping

SnapResult CModelView::SnapToGridOrNode(float x, float y, const ViewGrid* grid) const {
    // The grid point is found first, because NodeNearCursor needs both it and the raw point to
    // decide whether a vertex wins. Without a document the grid point is the answer, with a null
    // vertex.
    const ViewGrid& g = grid != nullptr ? *grid : GetSnappingGrid();
    const FloatPoint raw{x, y};
    const FloatPoint snapped = ViewGrid::Snap(g, raw, GetVisibleWorldRect());
    SnapResult result{snapped, nullptr};
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return result;
    // The context carries the view's current snapping grid. It is replaced by the grid used for
    // the snap above, or the vertex search would measure with another step than the caller asked
    // for.
    EditContext context = GetEditContext();
    context.grid = g;
    if (maNode* v = doc->NodeNearCursor(raw, snapped, context)) {
        // The vertex's own coordinates replace the grid point, so an edge drawn to it meets it
        // exactly even when it lies off the grid.
        result.point = v->Point();
        result.vertex = v;
    }
    return result;
}

FloatPoint CModelView::SnapPoint(FloatPoint world) const {
    return SnapToGridOrNode(world.x, world.y).point;
}

// ---------------------------------------------------------------------------
// Gestures

void CModelView::SelectAtPoint(bool rightButton, bool toggle, FloatPoint point) {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    const EditContext context = GetEditContext();
    // This returns before any operation is opened, so a right click on an object adds no undo step
    // and leaves a selection of several objects whole for the menu.
    const double t = m_tolerance;
    // A right click on an object keeps the selection for its menu.
    if (rightButton && doc->PickAt(point.x, point.y, t, -1.0).kind != kObjectNothing) return;
    const ObjectListEntry hit = doc->PickAt(point.x, point.y, t, -1.0);
    const auto& counters = doc->selectedInView;
    // A plain click replaces the selection, so there is something to clear when the three counters
    // add up to more than zero. A toggling click keeps the rest: on empty ground it has neither a
    // hit nor anything to clear and ends at the next test without an operation.
    const bool clearFirst = !toggle && (counters[0] + counters[1] + counters[2]) != 0;
    if (hit.kind == kObjectNothing && !clearFirst) return;
    doc->BeginOperation(std::make_unique<SelectOperation>(ModelUndoText::kSelect, FlagSelected),
                        context);
    if (clearFirst) doc->ClearSelection(context);
    // A state of -1 flips the object, 1 selects it. Clearing and selecting share one operation, so
    // a single undo brings back the former selection.
    if (hit.kind != kObjectNothing)
        doc->SelectObject(hit.kind, hit.object, toggle ? -1 : 1, context);
    doc->EndOperation();
}

void CModelView::SelectInRect(bool add, const FloatRect& rect) {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    const EditContext context = GetEditContext();
    // The operation is opened by the first step that changes something. A rectangle that clears
    // and selects thus makes one operation, and one that does neither makes none.
    bool recorded = false;
    auto record = [&] {
        if (recorded) return;
        doc->BeginOperation(std::make_unique<SelectOperation>(ModelUndoText::kSelect, FlagSelected),
                            context);
        recorded = true;
    };
    const auto& counters = doc->selectedInView;
    if (!add && (counters[0] + counters[1] + counters[2]) != 0) {
        record();
        doc->ClearSelection(context);
    }
    // One kind per rectangle: vertices first, then whole areas, then edges.
    const ObjectListEntry first = doc->FirstUnselectedInRect(rect, context);
    // The search comes after the clearing on purpose: when the selection is replaced, objects that
    // were selected before count as unselected again and can be found. Searching first would pass
    // them over.
    if (first.kind != kObjectNothing) {
        record();
        doc->SelectKindInRect(first.kind, rect, context);
    }
    if (recorded) doc->EndOperation();
}

void CModelView::AddEdge(const EdgeRequest& request) {
    // An edge needs two different vertices. The test stands before BeginOperation, so a drag that
    // ends on its own start vertex leaves both undo and selection untouched.
    if (request.startVertex != nullptr && request.startVertex == request.endVertex) return;
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    const EditContext context = GetEditContext();
    doc->BeginOperation(std::make_unique<AddEdgeOperation>(), context);
    doc->ClearSelection(context);
    try {
        maNode* a = request.startVertex;
        // A given vertex is used as it is; otherwise FindOrAddNode takes one within the tolerance
        // of the point or makes a new one. Any vertex made here belongs to the same operation as
        // the edge, so one undo removes both.
        if (a == nullptr)
            a = doc->FindOrAddNode(request.start.x, request.start.y, request.tolerance, context);
        maNode* b = request.endVertex;
        if (b == nullptr)
            b = doc->FindOrAddNode(request.end.x, request.end.y, request.tolerance, context);
        // Two free ends can still resolve to the same vertex when they lie close together, which
        // the test at the top cannot see. No edge is inserted then.
        if (a != nullptr && b != nullptr && a != b)
            doc->InsertEdge(a, b, request.arcAngle, request.tolerance);
    } catch (const std::exception& e) {
        // The operation is closed before the failure is reported: the message box runs its own
        // message loop, and messages that reach the view meanwhile must not meet an open
        // operation.
        doc->EndOperation();
        ReportEditFailure(e.what());
        return;
    }
    doc->EndOperation();
}

void CModelView::PlaceNodeAtCursor(const SnapResult& at) {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    const EditContext context = GetEditContext();
    const FloatPoint p = SnapToGrid(GetSnappingGrid(), at.point);
    // Whether a vertex is already there decides which operation is opened, so the lookup comes
    // before BeginOperation: picking an existing vertex is undone as a selection, placing one as
    // an added vertex.
    maNode* v = doc->NodeWithin(p.x, p.y, m_tolerance);
    if (v != nullptr) {
        doc->BeginOperation(std::make_unique<SelectOperation>(ModelUndoText::kSelect, FlagSelected),
                            context);
        doc->ClearSelection(context);
    } else {
        doc->BeginOperation(std::make_unique<AddNodeOperation>(), context);
        doc->ClearSelection(context);
        v = doc->AddNodeAt(p.x, p.y, m_tolerance, context);
    }
    // AddNodeAt may give no vertex. The operation is still ended in that case, with the selection
    // cleared.
    if (v != nullptr) doc->SelectObject(kObjectVertex, v, 1, context);
    doc->EndOperation();
}

void CModelView::PlaceNode(CPoint devicePoint) {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    // Unlike PlaceNodeAtCursor, this trusts the snap result to tell an existing vertex from a free
    // point, and it does not select a vertex it adds.
    const FloatPoint world = ClientToWorldPoint(devicePoint);
    const SnapResult at = SnapToGridOrNode(world.x, world.y);
    HidePlacementMarker();
    const EditContext context = GetEditContext();
    if (at.vertex != nullptr) {
        doc->BeginOperation(std::make_unique<SelectOperation>(ModelUndoText::kSelect, FlagSelected),
                            context);
        doc->ClearSelection(context);
        doc->SelectObject(kObjectVertex, at.vertex, 1, context);
    } else {
        doc->BeginOperation(std::make_unique<AddNodeOperation>(), context);
        doc->ClearSelection(context);
        doc->FindOrAddNode(at.point.x, at.point.y, m_tolerance, context);
    }
    doc->EndOperation();
}

void CModelView::TrackZoomBand(int keyFlags, CPoint point) {
    ModelRubberBand band(point, *this, &GetSnappingGrid());
    // The second argument tells Track that the keyboard drives the band, which is so when no
    // button is held. A result other than 1 means the band was given up, and the zoom stays as it
    // is.
    if (band.Track(this, !HoldsButton(keyFlags)) != 1) return;
    TrackDeviceRect(band, keyFlags, &m_fineGrid, &GetSnappingGrid());
    // Ordered twice: the first call covers the case without a drawing context, and the second is
    // needed because DPtoLP can turn y around and leave top and bottom swapped.
    CRect r = Ordered(band);
    if (CDC* dc = GetDrawDC()) {
        dc->DPtoLP(&r);
        r = Ordered(r);
    }
    OnRubberBandDone(ViewCommand::kZoom, r);
}

void CModelView::TrackInsertEdge(int keyFlags, CPoint point, const ViewGrid* grid) {
    const FloatPoint pressed = ClientToWorldPoint(point);
    // The band starts at the snapped point, not where the button went down, so the line on the
    // screen begins where the edge will.
    const SnapResult start = SnapToGridOrNode(pressed.x, pressed.y);
    HidePlacementMarker();
    ModelInsertRubberBand band(WorldToClient(start.point), *this, grid);
    if (band.Track(this, false) != 1) return;
    TrackDeviceRect(band, keyFlags, &m_fineGrid, &GetSnappingGrid());
    const FloatPoint released = ClientToWorldPoint(band.BottomRight());
    const SnapResult end = SnapToGridOrNode(released.x, released.y);
    const double distance = std::hypot(static_cast<double>(end.point.x) - start.point.x,
                                       static_cast<double>(end.point.y) - start.point.y);
    // Two vertices may be joined however close they are; AddEdge turns away the case where both
    // are the same. With a free end the drag must exceed the tolerance: at a tolerance of 0.02,
    // ends 0.01 apart add nothing, so a click without a drag leaves no tiny edge.
    if ((start.vertex != nullptr && end.vertex != nullptr) || distance > m_tolerance) {
        AddEdge(EdgeRequest{start.vertex, end.vertex, start.point, end.point, GetArcAngle(),
                            m_tolerance});
    }
}

void CModelView::TrackKeyboardEdge(const SnapResult& start) {
    // The arrow keys move by the user grid while snapping to it, else by the coarse grid, as in
    // StepCursor; the fine grid would move about a pixel at a time.
    const ViewGrid& step = m_snapToUserGrid ? m_userGrid : m_coarseGrid;
    ModelInsertRubberBand band(WorldToClient(start.point), *this, &step);
    if (band.Track(this, true) != 1) return;
    FloatPoint e = SnapToGrid(GetSnappingGrid(), ClientToWorldPoint(band.BottomRight()));
    // An end that fell outside the window comes back one step.
    const CPoint device = WorldToClient(e);
    CRect client;
    GetClientRect(&client);
    // The right and bottom limits lie outside the client area, hence >= there and < on the other
    // sides. In a client area 800 wide, x 800 moves one step to the left. World y grows upwards,
    // so an end below the window gets a larger y.
    if (device.x < client.left) e.x += static_cast<float>(step.stepX);
    if (device.x >= client.right) e.x -= static_cast<float>(step.stepX);
    if (device.y >= client.bottom) e.y += static_cast<float>(step.stepY);
    if (device.y < client.top) e.y -= static_cast<float>(step.stepY);
    const CPoint endPoint = WorldToClient(e);
    const CPoint startPoint = WorldToClient(start.point);
    // Measured in pixels after the correction above: an end within two pixels of the start in both
    // directions counts as not moved, and no edge is added.
    if (std::abs(endPoint.x - startPoint.x) <= 2 && std::abs(endPoint.y - startPoint.y) <= 2)
        return;
    const SnapResult end = SnapToGridOrNode(e.x, e.y);
    AddEdge(
        EdgeRequest{start.vertex, end.vertex, start.point, end.point, GetArcAngle(), m_tolerance});
}

// Answers where the band ended, so that OnRightPress can open its menu there. A band that was
// given up answers the point it started from and leaves the selection alone.
CPoint CModelView::TrackSelectBand(int keyFlags, CPoint point, const ViewGrid* grid) {
    ModelRubberBand band(point, *this, grid);
    const bool keyboard = !HoldsButton(keyFlags);
    if (band.Track(this, keyboard) != 1) return point;
    TrackDeviceRect(band, keyFlags, keyboard ? &m_coarseGrid : &m_fineGrid, &GetSnappingGrid());
    const FloatPoint a = SnapToGrid(m_fineGrid, ClientToWorldPoint(band.TopLeft()));
    const FloatPoint b = SnapToGrid(m_fineGrid, ClientToWorldPoint(band.BottomRight()));
    const bool right = (keyFlags & kRight) != 0;
    const bool modified = (keyFlags & (kShift | kCtrl)) != 0;
    // More than two pixels in either direction makes a rectangle; anything smaller is a click at
    // the start corner, which forgives a slightly unsteady hand.
    if (std::abs(band.right - band.left) > 2 || std::abs(band.bottom - band.top) > 2) {
        // The right button adds to the selection with or without a modifier; the left button and
        // the keyboard add with Shift or Ctrl. Flags 0x01 (left) replace the selection, 0x05 (left
        // with Shift) add to it, 0x02 (right) adds.
        SelectInRect(right || ((keyFlags & kLeft) != 0 && modified) || (keyboard && modified),
                     OrderedWorld(a, b));
    } else {
        SelectAtPoint(right, !right && modified, a);
    }
    return band.BottomRight();
}

void CModelView::ClickSelect(int keyFlags, CPoint point) {
    // Runs when a press on an object did not become a drag. Shift or Ctrl toggles the object in
    // the selection; without them it replaces the selection.
    const FloatPoint p = SnapToGrid(m_fineGrid, ClientToWorldPoint(point));
    const CRect click(point.x, point.y, point.x, point.y);
    TrackDeviceRect(click, keyFlags, &m_fineGrid, &GetSnappingGrid());
    SelectAtPoint(false, (keyFlags & (kShift | kCtrl)) != 0, p);
}

CPoint CModelView::StepCursor(UINT key, int x, int y, bool ctrl) const {
    // Ctrl moves by one logical unit and ignores the grid. Y grows upwards here, so Up adds to y.
    if (ctrl) {
        switch (key) {
            case VK_LEFT:
                return CPoint(x - 1, y);
            case VK_UP:
                return CPoint(x, y + 1);
            case VK_RIGHT:
                return CPoint(x + 1, y);
            case VK_DOWN:
                return CPoint(x, y - 1);
            default:
                return CPoint(x, y);
        }
    }
    const ViewGrid& step = m_snapToUserGrid ? m_userGrid : m_coarseGrid;
    const FloatPoint w = DeviceToWorld(x, y);
    // When the nearest grid line already lies ahead in the direction of the key, the cursor goes
    // there and no further. With step 10 and x 17, Right stops at 20; adding a full step first
    // would jump to 30.
    const FloatPoint nearest = SnapToGrid(step, w);
    const CPoint n = WorldToDevice(nearest.x, nearest.y);
    auto gridLine = [](double value, double origin, double s, int dir) {
        return origin + s * std::floor((value + dir * s - origin) / s + 0.5);
    };
    FloatPoint next = w;
    switch (key) {
        case VK_LEFT:
            if (n.x < x) return CPoint(n.x, y);
            next.x = static_cast<float>(gridLine(w.x, step.originX, step.stepX, -1));
            break;
        case VK_RIGHT:
            if (n.x > x) return CPoint(n.x, y);
            next.x = static_cast<float>(gridLine(w.x, step.originX, step.stepX, 1));
            break;
        case VK_UP:
            if (n.y > y) return CPoint(x, n.y);
            next.y = static_cast<float>(gridLine(w.y, step.originY, step.stepY, 1));
            break;
        case VK_DOWN:
            if (n.y < y) return CPoint(x, n.y);
            next.y = static_cast<float>(gridLine(w.y, step.originY, step.stepY, -1));
            break;
        default:
            return CPoint(x, y);
    }
    const CPoint d = WorldToDevice(next.x, next.y);
    // Just the coordinate along the key's direction is taken from the grid. The other stays as it
    // was, so a cursor between grid lines does not drift sideways.
    const bool horizontal = key == VK_LEFT || key == VK_RIGHT;
    return horizontal ? CPoint(d.x, y) : CPoint(x, d.y);
}

// ---------------------------------------------------------------------------
// Messages

LRESULT CModelView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // While a band is tracked, messages bypass the handlers below, so no second gesture, key
    // command or marker change can start in the middle of one.
    if (GetTrackingBand() != nullptr) return CFloatView::WindowProc(message, wParam, lParam);
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const int flags = static_cast<int>(wParam);
    switch (message) {
        case WM_LBUTTONDOWN:
            OnLeftPress(flags, point);
            return 0;
        case WM_RBUTTONDOWN:
            OnRightPress(flags, point);
            return 0;
        case WM_LBUTTONDBLCLK:
            OnLeftDoubleClick(flags, point);
            return 0;
        case WM_MOUSEMOVE:
            // A move over the view ends the state set by WM_MOUSELEAVE. It must be cleared before
            // OnPointerMove, which may show the marker again.
            m_pointerAway = false;
            OnPointerMove(flags, point);
            break;
        case WM_MOUSELEAVE:
            // To another window, a menu or off the program: the marker
            // shows where a click would place a vertex, and no click here
            // will come from where the pointer is now.
            m_pointerAway = true;
            HidePlacementMarker();
            break;
        case WM_KILLFOCUS:
            // A menu or another window takes the keyboard: the marker goes
            // until the pointer moves over the view again.
            HidePlacementMarker();
            break;
        case WM_SETFOCUS:
            // The model bar shows the arc angle of the view being worked in.
            if (const auto& show = GetViewHooks().showArcAngle) show(m_arcAngleDegrees);
            break;
        case WM_KEYDOWN:
            // The answer is not used: the base class gets the key as well, whether or not it did
            // something here.
            OnEditKey(static_cast<UINT>(wParam));
            break;
        case WM_CHAR:
            if (wParam == VK_ESCAPE) {
                // Escape ends zoom-band mode and is swallowed otherwise.
                if (m_zoomBandMode) SetMode(ViewCommand::kZoom);
                return 0;
            }
            break;
        case WM_CLOSE:
            // The modes are dropped before the base class handles the closing, so the view no
            // longer acts as if it were inserting or zooming, and the cursor is the plain arrow.
            m_zoomBandMode = m_insertMode = m_savedInsertMode = false;
            SetWindowCursor(IDC_ARROW);
            break;
        case WM_SETCURSOR: {
            // The base class goes first, since it may set a cursor of its own that UpdateCursor
            // then replaces. Its result is kept and returned.
            const LRESULT result = CFloatView::WindowProc(message, wParam, lParam);
            if (IsActiveModelView() && (m_insertMode || m_zoomBandMode)) {
                UpdateCursor();
                if (m_insertMode && !m_zoomBandMode) {
                    RestoreMarker();
                } else {
                    HidePlacementMarker();
                }
            }
            return result;
        }
        case WM_HSCROLL:
        case WM_VSCROLL: {
            // The marker is off the screen while the base class scrolls, so it is not carried
            // along with the picture, and is put back at its place afterwards.
            PrepareCommand();
            const LRESULT result = CFloatView::WindowProc(message, wParam, lParam);
            RestoreMarker();
            return result;
        }
        default:
            break;
    }
    return CFloatView::WindowProc(message, wParam, lParam);
}

void CModelView::OnLeftPress(int flags, CPoint point) {
    // The marker must be gone and no operation open before a gesture starts, since the gestures
    // open operations of their own. SetFocus brings the following keys to this view.
    PrepareCommand();
    SetFocus();
    if (m_zoomBandMode) {
        TrackZoomBand(flags, point);
    } else if (m_insertMode) {
        TrackInsertEdge(flags, point);
    } else {
        CModelDocImpl* doc = GetModelDocument();
        const FloatPoint world = ClientToWorldPoint(point);
        const bool onSomething =
            doc != nullptr &&
            doc->PickAt(world.x, world.y, m_tolerance, -1.0).kind != kObjectNothing;
        if (!onSomething) {
            TrackSelectBand(flags, point);
        } else {
            // Dragging is tried before selecting. If the click were handled first, pressing on one
            // of several selected objects would reduce the selection to that object before it
            // could be dragged along with the others.
            const SnapResult start = SnapToGridOrNode(world.x, world.y);
            const bool dragged =
                m_dropHandler != nullptr && m_dropHandler->StartDrag(flags, start.point, point);
            if (!dragged) ClickSelect(flags, point);
        }
    }
    RestoreMarker();
}

void CModelView::OnRightPress(int flags, CPoint point) {
    PrepareCommand();
    // Zoom-band mode takes no right press: neither a selection nor a menu comes of it.
    if (m_zoomBandMode) return;
    if (m_insertMode) {
        TrackContextMenu(ModelContextMenu::kInsert, point, false);
        return;
    }
    CModelDocImpl* doc = GetModelDocument();
    const FloatPoint world = ClientToWorldPoint(point);
    const bool onSomething =
        doc != nullptr && doc->PickAt(world.x, world.y, m_tolerance, -1.0).kind != kObjectNothing;
    CPoint menuPoint = point;
    if (!onSomething) {
        // The menu opens where the button was released. By then the band or click has already
        // changed the selection, so the menu's commands act on the new one.
        menuPoint = TrackSelectBand(flags, point);
    } else {
        const SnapResult start = SnapToGridOrNode(world.x, world.y);
        // After a drag with the right button the selection menu would come on top of a finished
        // drop, so it is left out.
        if (m_dropHandler != nullptr && m_dropHandler->StartDrag(flags, start.point, point)) return;
    }
    TrackContextMenu(ModelContextMenu::kSelect, menuPoint, false);
}

void CModelView::OnLeftDoubleClick(int /*flags*/, CPoint point) {
    PrepareCommand();
    if (!m_insertMode) {
        // In select mode the first press of the double click has already selected the object
        // through OnLeftPress, so the properties opened here are those of what was clicked.
        OpenProperties();
        return;
    }
    HidePlacementMarker();
    // The first press of the double click went through TrackInsertEdge, which adds no edge without
    // a drag, so placing the vertex is the one change the double click makes.
    PlaceNode(point);
    RestoreMarker();
}

void CModelView::OnPointerMove(int flags, CPoint point) {
    const bool active = IsActiveModelView();
    FloatPoint world;
    // In insert mode the point may snap to a vertex, as a click would, so the marker and the
    // coordinates agree with what would be placed. Otherwise the grid alone counts.
    if (m_insertMode && active) {
        const FloatPoint raw = ClientToWorldPoint(point);
        world = SnapToGridOrNode(raw.x, raw.y).point;
    } else {
        world = ViewGrid::Snap(GetSnappingGrid(), ClientToWorldPoint(point), GetVisibleWorldRect());
    }
    if (m_insertMode && !m_zoomBandMode && !m_skipMarker) {
        if (active) {
            // The marker takes the drawing context's logical point.
            const CPoint at = WorldToDevice(world.x, world.y);
            if (CDC* dc = GetDrawDC()) m_marker->MoveTo(*dc, at.x, at.y);
        } else {
            HidePlacementMarker();
        }
    }
    // The request to skip the marker holds for a single move and is used up here, even when the
    // mode would not have shown a marker.
    m_skipMarker = false;
    m_tracker.TrackPoint(world.x, world.y, flags, &m_fineGrid, &GetSnappingGrid());
    m_stringizer.ShowPoint(world);
}

// Answers whether the key was used. The mouse pointer serves as the keyboard's cursor, so keys do
// nothing here unless it is over the client area.
bool CModelView::OnEditKey(UINT key) {
    const bool enterOrShift = key == VK_RETURN || key == VK_SHIFT;
    if (!enterOrShift && !IsArrowKey(key)) return false;
    if (!IsCursorOverClient()) return false;
    PrepareCommand();
    const bool shift = IsKeyDown(VK_SHIFT);
    const bool ctrl = IsKeyDown(VK_CONTROL);
    const int flags = shift ? kShift : 0;
    CPoint cursor = GetCursorPos();
    ScreenToClient(&cursor);
    if (!enterOrShift) {
        CPoint logical = cursor;
        // StepCursor works in logical units with y up, so the pointer position is converted before
        // the step and, when it stays in view, back again after it.
        if (CDC* dc = GetDrawDC()) dc->DPtoLP(&logical);
        const CPoint next = StepCursor(ArrowOfKey(key), logical.x, logical.y, ctrl);
        // PtInRect leaves out the right and bottom edges. Widening by one lets the cursor reach
        // the last visible column and row without scrolling.
        CRect visible = Ordered(GetVisibleDeviceRect());
        visible.right += 1;
        visible.bottom += 1;
        if (!visible.PtInRect(next)) {
            // A step out of the visible part scrolls by the length of the step. The pointer keeps
            // its place on the screen, and the picture moves below it instead.
            ScrollToPoint(logical, next);
        } else {
            CPoint client = next;
            if (CDC* dc = GetDrawDC()) dc->LPtoDP(&client);
            CPoint screen = client;
            ClientToScreen(&screen);
            SetCursorPos(screen.x, screen.y);
            // Called directly, so that the marker and the coordinates follow at once and need not
            // wait for the mouse message of SetCursorPos.
            OnPointerMove(flags, client);
        }
        return true;
    }
    const FloatPoint world = ClientToWorldPoint(cursor);
    if (m_insertMode && IsActiveModelView()) {
        HidePlacementMarker();
        const SnapResult at = SnapToGridOrNode(world.x, world.y);
        if (key == VK_RETURN) {
            PlaceNodeAtCursor(at);
        } else {
            TrackKeyboardEdge(at);
        }
    } else if (m_zoomBandMode) {
        TrackZoomBand(flags, cursor);
    } else if (key == VK_RETURN) {
        // Enter acts as a click at the pointer and then opens the properties; with Shift or Ctrl
        // held it toggles the object first.
        SelectAtPoint(false, shift || ctrl, SnapToGrid(m_fineGrid, world));
        OpenProperties();
    } else {
        // Shift is the key that starts this rectangle, so it does not mean adding: the selection
        // is replaced. A band of two pixels or less in both directions is dropped and, unlike in
        // TrackSelectBand, does not count as a click.
        ModelRubberBand band(cursor, *this, &m_coarseGrid);
        if (band.Track(this, true) == 1 &&
            (std::abs(band.right - band.left) > 2 || std::abs(band.bottom - band.top) > 2)) {
            const FloatPoint a = SnapToGrid(m_fineGrid, ClientToWorldPoint(band.TopLeft()));
            const FloatPoint b = SnapToGrid(m_fineGrid, ClientToWorldPoint(band.BottomRight()));
            SelectInRect(false, OrderedWorld(a, b));
        }
    }
    RestoreMarker();
    return true;
}

void CModelView::ScrollToPoint(CPoint from, CPoint to) {
    HidePlacementMarker();
    // Both points are in logical units, so their difference is how far to scroll. UpdateWindow
    // paints the uncovered part at once, which keeps the picture in step while a key repeats.
    OnScrollBy(CSize(to.x - from.x, to.y - from.y), true);
    UpdateWindow();
}

// ---------------------------------------------------------------------------
// Clipboard

void CModelView::CopyToClipboard() {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    const EditContext context = GetEditContext();
    CViewDataSource source(this);
    // With nothing selected the payload is empty and the model format is left out, so the
    // clipboard then holds just what OfferFormats gives.
    const ModelPayload payload = ModelClipboard::WriteSelection(*doc, context);
    if (!payload.empty()) OfferModelPayload(source, payload);
    source.OfferFormats();
    source.SetClipboard();
}

void CModelView::Cut() {
    CModelDocImpl* doc = GetModelDocument();
    // Tested before copying, so that a cut with nothing selected does not overwrite the clipboard.
    if (doc == nullptr || !doc->AnySelected(GetEditContext(), 7)) return;
    // The copy must come first, because it is written from the selection that the deletion
    // removes. Only the deletion is part of the undoable operation; an undo does not bring back
    // the former clipboard.
    CopyToClipboard();
    doc->BeginOperation(std::make_unique<CutOperation>(), GetEditContext());
    // The quiet context keeps message boxes from coming up while the operation is open.
    doc->DeleteSelection(GetQuietContext());
    doc->EndOperation();
}

void CModelView::Paste() {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    std::string error;
    // A paste can fail without a text, and then nothing is shown; a message appears only when
    // there is a reason to give.
    if (!PasteModelFromClipboard(*doc, GetEditContext(), &error) && !error.empty())
        ReportEditFailure(error);
}

void CModelView::ReportEditFailure(const std::string& text) {
    // The box is modal and returns when the user closes it, so a caller must have ended its
    // operation before, as AddEdge does.
    ShowMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace ModelSpace
