/*
 * Runs a mouse gesture from button press to release or cancel in a nested message loop, keeping
 * inverted feedback in step with the pointer. Track records the start, calls Begin, then loops
 * while the view hands messages to OnTrackMessage, which turns them into Move calls or into End.
 * Redraw and EraseFeedback share m_drawn; because a second identical drawing erases the first, the
 * geometry must not change between the two. Subclasses supply the point mapping, geometry and
 * drawing, and the wire and drag trackers hand their result to the document in Finish, after Track
 * has returned true.
 */
#include "circuit/views/circuit_trackers.h"

#include <algorithm>
#include <cstdlib>

#include "circuit/circuit_doc.h"
#include "circuit/circuit_element.h"
#include "circuit/views/circuit_drawing.h"
#include "circuit/views/circuit_palette.h"
#include "circuit/views/common_circuit_view.h"
#include "platform/resources.h"
#include "platform/win/dc.h"
#include "platform/win/frame_window.h"
#include "platform/win/status_bar.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "views/rubber_band.h"
#include "views/view_hooks.h"

namespace {

// The text is dropped when no status bar hook is set, the hook yields no bar, or the bar has no
// window yet.
void ShowStatusText(const std::string& text) {
    const auto& bar = GetViewHooks().statusBar;
    CStatusBar* status = bar ? bar() : nullptr;
    if (status != nullptr && status->m_hWnd != nullptr) status->SetPaneText(0, text.c_str());
}

}  // namespace

// ---------------------------------------------------------------------------
// CCommonCircTracker

CCommonCircTracker::CCommonCircTracker(CCommonCircuitView& view, CPoint start)
    : m_view(view), m_startClient(start) {}

// Clears the view's pointer only if it still names this object, so a different active tracker is
// left in place.
CCommonCircTracker::~CCommonCircTracker() {
    if (m_view.GetActiveTracker() == this) m_view.SetActiveTracker(nullptr);
}

CircuitPoint CCommonCircTracker::ToWorld(CPoint client) const {
    return m_view.ClientToWorldInt(client);
}

// Refuses to start while any capture is held, so one tracker cannot run inside another. A false
// result therefore means either a cancelled gesture or one that never began.
bool CCommonCircTracker::Track() {
    if (m_view.m_hWnd == nullptr || CWnd::GetCapture() != nullptr) return false;
    // Converted here and not in the constructor because ToWorld is virtual: during base
    // construction a subclass's snapping would not be used.
    m_start = m_current = ToWorld(m_startClient);
    // Must be read before Begin, since CDraggingTracker picks its starting mode from these flags.
    m_modifiers = GetModifierFlags();
    Begin();
    m_view.SetCapture();
    m_view.SetFocus();
    m_timer = m_view.SetTimer(kCircuitTrackerTimer, kCircuitTrackerPeriodMs);
    m_done = false;
    m_result = true;
    m_drawn = false;
    m_modifiers = GetModifierFlags();
    m_view.SetActiveTracker(this);
    // A drag is recognised only once the pointer has left the press point:
    // the tracker starts from where it is by then.
    CPoint cursor = GetCursorPos();
    m_view.ScreenToClient(&cursor);
    if (!(cursor == m_startClient)) MoveTo(cursor);
    if (!m_done) WinApp::RunModalLoop(&m_view);
    m_view.SetActiveTracker(nullptr);
    if (m_timer != 0) {
        m_view.KillTimer(m_timer);
        m_timer = 0;
    }
    // Releases the capture only if the view still has it; after a cancel caused by another window
    // taking the mouse, that window keeps it.
    if (CWnd::GetCapture() == &m_view) CWnd::ReleaseCapture();
    m_done = true;
    return m_result;
}

// The first call decides the result and later ones are ignored. As m_done starts out true, a call
// before Track has no effect either.
void CCommonCircTracker::End(bool result) {
    if (m_done) return;
    m_done = true;
    m_result = result;
    WinApp::EndModalLoop(&m_view, result ? 1 : 0);
}

void CCommonCircTracker::Cancel() {
    EraseFeedback();
    End(false);
}

bool CCommonCircTracker::OnTrackMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_done) return false;
    // The capture went elsewhere (another window took the mouse): nothing
    // of the gesture is kept.
    if (CWnd::GetCapture() != &m_view) {
        Cancel();
        return false;
    }
    // Modifiers are compared before the message is handled, so a key change first noticed on the
    // button release still switches the mode before the gesture ends.
    const int flags = GetModifierFlags();
    if (flags != m_modifiers) {
        m_modifiers = flags;
        ModifiersChanged();
    }
    const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
            Cancel();
            return true;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) Cancel();
            return true;
        case WM_CHAR:
            return true;
        // The feedback is erased while the geometry still matches what is on screen. The last step
        // to the release point is then applied without drawing, so the result covers a release
        // that had no mouse move before it.
        case WM_LBUTTONUP: {
            EraseFeedback();
            const CircuitPoint p = ToWorld(point);
            if (!(p == m_current)) {
                const CircuitPoint delta = p - m_current;
                m_current = p;
                Move(delta);
            }
            End(true);
            return true;
        }
        case WM_MOUSEMOVE:
            MoveTo(point);
            return false;
        case WM_TIMER:
            if (wParam != kCircuitTrackerTimer) return false;
            AutoScroll();
            return true;
        case WM_CAPTURECHANGED:
            if (CWnd::GetCapture() != &m_view) Cancel();
            return false;
        default:
            return false;
    }
}

// Works in tracker points, not pixels: with a snapping ToWorld, moves that land on the same grid
// point cause no redraw. Move receives only the step since the last point, and m_current already
// holds the new point when it runs.
void CCommonCircTracker::MoveTo(CPoint client) {
    const CircuitPoint p = ToWorld(client);
    if (p == m_current) return;
    const CircuitPoint delta = p - m_current;
    Redraw([&] {
        m_current = p;
        Move(delta);
    });
}

// Erases with the old state, applies the change, then draws the new state. Without a DC the change
// is still applied, so the geometry follows the pointer even when nothing can be drawn. A null
// change just draws.
void CCommonCircTracker::Redraw(const std::function<void()>& change) {
    CDC* dc = m_view.GetDrawDC();
    if (dc == nullptr) {
        if (change) change();
        return;
    }
    const int saved = dc->SaveDC();
    dc->SetROP2(R2_NOTXORPEN);
    CViewPalette& palette = CurrentPalette();
    CPen& pen = CircuitPaletteRole::TrackingPen(palette);
    CBrush brush(pen.Value().colour);
    dc->SelectObject(&pen);
    dc->SelectObject(&brush);
    if (m_drawn) DrawFeedback(*dc);
    if (change) change();
    DrawFeedback(*dc);
    m_drawn = true;
    // Restoring the DC deselects the local brush before it is destroyed at the end of the
    // function.
    dc->RestoreDC(saved);
}

void CCommonCircTracker::EraseFeedback() {
    if (!m_drawn) return;
    CDC* dc = m_view.GetDrawDC();
    m_drawn = false;
    if (dc == nullptr) return;
    const int saved = dc->SaveDC();
    dc->SetROP2(R2_NOTXORPEN);
    CViewPalette& palette = CurrentPalette();
    CPen& pen = CircuitPaletteRole::TrackingPen(palette);
    CBrush brush(pen.Value().colour);
    dc->SelectObject(&pen);
    dc->SelectObject(&brush);
    DrawFeedback(*dc);
    dc->RestoreDC(saved);
}

// Scrolling starts inside the window, in a margin of kScrollBarExtent along each edge. The right
// and bottom limits are exclusive: a cursor at zone.right scrolls, one at zone.right - 1 does not.
// In a corner both axes scroll at once.
void CCommonCircTracker::AutoScroll() {
    CRect zone;
    m_view.GetClientRect(&zone);
    m_view.ClientToScreen(&zone);
    zone.DeflateRect(CRubberBand::kScrollBarExtent, CRubberBand::kScrollBarExtent);
    const CPoint cursor = GetCursorPos();
    UINT h = kNoScrollCode, v = kNoScrollCode;
    if (cursor.x < zone.left) h = SB_LINELEFT;
    if (cursor.x >= zone.right) h = SB_LINERIGHT;
    if (cursor.y < zone.top) v = SB_LINEUP;
    if (cursor.y >= zone.bottom) v = SB_LINEDOWN;
    if (h == kNoScrollCode && v == kNoScrollCode) return;
    // The feedback must go before the scroll shifts the pixels under it, and UpdateWindow repaints
    // the uncovered area before anything is inverted again. The resting cursor then maps to a new
    // world point, so the gesture advances without a mouse move.
    EraseFeedback();
    m_view.OnScroll(MakeScrollCode(h, v), 0, true);
    m_view.UpdateWindow();
    CPoint client = cursor;
    m_view.ScreenToClient(&client);
    const CircuitPoint p = ToWorld(client);
    const CircuitPoint delta = p - m_current;
    Redraw([&] {
        m_current = p;
        Move(delta);
    });
}

// ---------------------------------------------------------------------------
// CRubberBandTracker

void CRubberBandTracker::Begin() {
    const auto x = static_cast<float>(m_start.x), y = static_cast<float>(m_start.y);
    m_rect = FloatRect{x, y, x, y};
}

// Rebuilds the rectangle from the two end points and ignores the delta. Dragging left leaves the
// corners reversed: from x 10 to x 4 it holds 10 then 4, which GetRect orders in a copy as 4 to
// 10.
void CRubberBandTracker::Move(CircuitPoint) {
    m_rect = FloatRect{static_cast<float>(m_start.x), static_cast<float>(m_start.y),
                       static_cast<float>(m_current.x), static_cast<float>(m_current.y)};
}

FloatRect CRubberBandTracker::GetRect() const {
    FloatRect r = m_rect;
    r.Normalize();
    return r;
}

void CRubberBandTracker::DrawFeedback(CDC&) {
    // The drag frame is drawn in client pixels, inverted with the halftone
    // brush.
    CClientDC dc(&m_view);
    const CRect r = m_view.WorldRectToClient(GetRect());
    // No previous rectangle is passed, so each call inverts one whole frame and the base class's
    // repeated call with the same corners removes it.
    dc.DrawDragRect(&r, CSize(1, 1), nullptr, CSize(1, 1));
}

// ---------------------------------------------------------------------------
// CCircTracker

CircuitPoint CCircTracker::ToWorld(CPoint client) const {
    return m_grid.SnapToInt(m_view.ClientToWorld(client));
}

// ---------------------------------------------------------------------------
// CWireDrawingTracker

void CWireDrawingTracker::Begin() { m_legs = CircuitWireLegs(m_start); }

void CWireDrawingTracker::DrawFeedback(CDC& dc) {
    CircuitDCPainter painter(m_view, dc);
    painter.SetFeedback(true);
    m_legs.First().DrawBody(painter);
    m_legs.Second().DrawBody(painter);
}

// Takes the absolute snapped point, so the legs depend only on the press and the current position,
// not on the path between.
void CWireDrawingTracker::Move(CircuitPoint) { m_legs.MoveTo(m_current); }

bool CWireDrawingTracker::Finish() {
    CCircuitDoc* doc = m_view.GetCircuitDoc();
    return doc != nullptr && m_legs.Finish(*doc, &m_view);
}

// ---------------------------------------------------------------------------
// CDraggingTracker

CDraggingTracker::CDraggingTracker(CCommonCircuitView& view, CPoint start, const CircuitGrid& grid)
    : CCircTracker(view, start, grid) {}

// The mode text stays up through Finish, because it is reset only when the tracker is destroyed,
// and only if Begin had set up a drag.
CDraggingTracker::~CDraggingTracker() {
    if (m_drag) ShowStatusText(LoadResString(AFX_IDS_IDLEMESSAGE));
}

CircuitDrag::Mode CDraggingTracker::GetMode() const {
    return m_drag ? m_drag->GetMode() : CircuitDrag::ModeOf(m_modifiers);
}

// Without a document m_drag stays empty: moves and drawing then do nothing and Finish returns
// false, though Track can still return true.
void CDraggingTracker::Begin() {
    CCircuitDoc* doc = m_view.GetCircuitDoc();
    if (doc == nullptr) return;
    m_drag = std::make_unique<CircuitDrag>(*doc, m_view.GetSelection(), m_start,
                                           CircuitDrag::ModeOf(m_modifiers));
    ShowModeText();
}

void CDraggingTracker::ShowModeText() {
    switch (GetMode()) {
        case CircuitDrag::Mode::kMove:
            ShowStatusText(LoadResString(kIdsDragMove));
            return;
        case CircuitDrag::Mode::kMoveOnePass:
            ShowStatusText(LoadResString(kIdsDragOnePass));
            return;
        case CircuitDrag::Mode::kCopy:
            ShowStatusText(LoadResString(kIdsDragCopy));
            return;
    }
}

void CDraggingTracker::DrawFeedback(CDC& dc) {
    if (!m_drag) return;
    CircuitDCPainter painter(m_view, dc);
    painter.SetFeedback(true);
    for (const auto& copy : m_drag->Copies())
        if (copy) copy->DrawBody(painter);
}

// Steps add up in the drag: going from (10,10) to (20,10) to (20,30) passes (10,0) and then
// (0,20), a total of (10,20).
void CDraggingTracker::Move(CircuitPoint delta) {
    if (m_drag) m_drag->MoveBy(delta);
}

// Acts only when the flags give a different mode. The old copies must be erased before SetMode,
// and since that clears m_drawn, Redraw(nullptr) only draws the new ones.
void CDraggingTracker::ModifiersChanged() {
    if (!m_drag) return;
    const CircuitDrag::Mode mode = CircuitDrag::ModeOf(m_modifiers);
    if (mode == m_drag->GetMode()) return;
    EraseFeedback();
    m_drag->SetMode(mode);
    m_view.UpdateWindow();
    Redraw(nullptr);
    ShowModeText();
}

bool CDraggingTracker::Finish() { return m_drag && m_drag->Finish(&m_view); }

// ---------------------------------------------------------------------------
// Drag detection

namespace {

// Reuses Track's capture and loop but replaces the message handling. ToWorld returns one constant
// point, so the base class sees no movement and draws no feedback.
class DragDetector final : public CCommonCircTracker {
  public:
    using CCommonCircTracker::CCommonCircTracker;
    bool Finish() override { return true; }

    bool OnTrackMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (IsDone()) return false;
        if (CWnd::GetCapture() != &m_view) {
            End(false);
            return false;
        }
        const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        switch (message) {
            case WM_MOUSEMOVE:
                // Either axis is enough, and the distance must be exceeded: from x 100, 104 is
                // still a click and 105 is a drag.
                if (std::abs(point.x - m_startClient.x) > kCircuitDragDistance ||
                    std::abs(point.y - m_startClient.y) > kCircuitDragDistance)
                    End(true);
                return true;
            case WM_LBUTTONUP:
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN:
                End(false);
                return true;
            case WM_KEYDOWN:
                if (wParam == VK_ESCAPE) End(false);
                return true;
            case WM_CHAR:
                return true;
            case WM_TIMER:
                // Takes the tracker's own timer message without scrolling, so the view stays still
                // while the press is undecided.
                return wParam == kCircuitTrackerTimer;
            case WM_CAPTURECHANGED:
                if (CWnd::GetCapture() != &m_view) End(false);
                return false;
            default:
                return false;
        }
    }

  protected:
    void Begin() override {}
    void DrawFeedback(CDC&) override {}
    void Move(CircuitPoint) override {}
    CircuitPoint ToWorld(CPoint) const override { return {}; }
};

}  // namespace

// Track has released the detector's capture by the time this returns, so the caller can start a
// real tracker at once. The answer is also false when Track could not start.
bool DetectDrag(CCommonCircuitView& view, CPoint start) {
    DragDetector detector(view, start);
    return detector.Track();
}
