/*
 * Lets the user drag a rectangle over a window, by mouse or arrow keys, inside a modal loop. Track
 * captures the mouse, registers the band with its host and runs the loop; OnTrackMessage moves the
 * corner and calls Finish, which ends the loop with 1 for accepted or 0 for cancelled. The
 * left/top corner is the anchor and right/bottom the moving one, so the rectangle may be inverted
 * while it is tracked. Because the band is drawn over the picture, it has to be erased before the
 * picture scrolls. Near the edge of a scrollable window a timer drives AutoScroll.
 */
#include "views/rubber_band.h"

#include <algorithm>
#include <cmath>

#include "base/numeric.h"
#include "platform/win/dc.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "views/float_view.h"
#include "views/view_grid.h"

namespace {

// The band may run left or up from its anchor, while drawing and hit tests need left <= right and
// top <= bottom.
CRect OrderedRect(const RECT& r) {
    return CRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom));
}

}  // namespace

// The four arrow codes are consecutive, so a range test covers them. Keypad digits count only with
// Num Lock off; the low bit of GetKeyState is the toggle state.
bool IsArrowKey(UINT virtualKey) {
    if (virtualKey >= VK_LEFT && virtualKey <= VK_DOWN) return true;
    const bool keypadArrow = virtualKey == VK_NUMPAD2 || virtualKey == VK_NUMPAD4 ||
                             virtualKey == VK_NUMPAD6 || virtualKey == VK_NUMPAD8;
    return keypadArrow && (GetKeyState(static_cast<int>(VK_NUMLOCK)) & 1) == 0;
}

UINT ArrowOfKey(UINT virtualKey) {
    switch (virtualKey) {
        case VK_NUMPAD4:
            return VK_LEFT;
        case VK_NUMPAD6:
            return VK_RIGHT;
        case VK_NUMPAD8:
            return VK_UP;
        case VK_NUMPAD2:
            return VK_DOWN;
        default:
            return virtualKey;
    }
}

// Bit 1 means top, 2 bottom, 4 right and 8 left. An axis takes part only if the window has its
// scroll bar; -1 switches it off. Positions beyond the edge count too, as a captured mouse can
// report y = -5. In a window too small for both margins, top and left win.
int EdgeFlags(const CWnd* window, int x, int y) {
    if (window == nullptr) return 0;
    CRect client;
    window->GetClientRect(&client);
    const DWORD style = window->GetStyle();
    const int vMargin = (style & WS_VSCROLL) ? 2 * CRubberBand::kScrollBarExtent : -1;
    const int hMargin = (style & WS_HSCROLL) ? 2 * CRubberBand::kScrollBarExtent : -1;
    int flags = 0;
    if (vMargin >= 0) {
        if (y <= vMargin) {
            flags |= 1;
        } else if (y >= client.bottom - vMargin) {
            flags |= 2;
        }
    }
    if (hMargin >= 0) {
        if (x <= hMargin) {
            flags |= 8;
        } else if (x >= client.right - hMargin) {
            flags |= 4;
        }
    }
    return flags;
}

// Each axis is decided on its own, so a corner position scrolls both ways at once; opposite flags
// on one axis cancel out.
UINT EdgeScrollCode(int flags) {
    UINT h = kNoScrollCode, v = kNoScrollCode;
    if ((flags & 8) && !(flags & 4)) h = SB_LINELEFT;
    if ((flags & 4) && !(flags & 8)) h = SB_LINERIGHT;
    if ((flags & 1) && !(flags & 2)) v = SB_LINEUP;
    if ((flags & 2) && !(flags & 1)) v = SB_LINEDOWN;
    return MakeScrollCode(h, v);
}

// Starts the timer on entering the edge zone and stops it on leaving; repeated calls inside the
// zone keep the running one. With keyboardOnly the flags are 0, so a running timer is stopped.
int UpdateAutoScrollTimer(CWnd* window, std::uintptr_t& timerId, CPoint corner, bool keyboardOnly) {
    const int flags = keyboardOnly ? 0 : EdgeFlags(window, corner.x, corner.y);
    if (flags != 0) {
        if (timerId == 0)
            timerId = window->SetTimer(CRubberBand::kTimerId, CRubberBand::kTimerPeriodMs);
    } else if (timerId != 0) {
        window->KillTimer(timerId);
        timerId = 0;
    }
    return flags;
}

CRubberBand::CRubberBand(CPoint start, const RECT& limit)
    : CRect(start.x, start.y, start.x, start.y), m_limit(limit) {}

CRubberBand::~CRubberBand() {
    // Unregisters only itself: another band that has taken over the host stays registered.
    if (m_pHost != nullptr && m_pHost->GetTrackingBand() == this) m_pHost->SetTrackingBand(nullptr);
}

void CRubberBand::Draw(CDC* dc, const RECT& last, bool hasLast, bool visible) {
    if (dc == nullptr) return;
    const CRect now = OrderedRect(*this);
    const CRect before = OrderedRect(last);
    // DrawDragRect undoes the previous frame while drawing the new one. A thickness of 0 draws
    // nothing new, which turns the call into an erase. The last size must match the 1 pixel the
    // frame was drawn with, or traces remain.
    dc->DrawDragRect(&now, CSize(visible ? 1 : 0, visible ? 1 : 0), hasLast ? &before : nullptr,
                     CSize(1, 1));
}

void CRubberBand::ClampCorner() {
    // An empty limit means no limit. The test also turns away inverted rectangles, for which
    // std::clamp would be undefined.
    if (m_limit.IsRectEmpty()) return;
    right = std::clamp<LONG>(right, m_limit.left, m_limit.right);
    bottom = std::clamp<LONG>(bottom, m_limit.top, m_limit.bottom);
}

void CRubberBand::Redraw() {
    Draw(m_dc.get(), m_drawn, m_bDrawn, true);
    // Keeps exactly what is on the screen, since the corners may change before the next erase.
    m_drawn = *this;
    m_bDrawn = true;
}

void CRubberBand::Erase() {
    if (!m_bDrawn) return;
    Draw(m_dc.get(), m_drawn, true, false);
    m_bDrawn = false;
}

void CRubberBand::Finish(int result) {
    // The first result wins; later messages cannot end the loop a second time.
    if (m_bDone) return;
    m_bDone = true;
    WinApp::EndModalLoop(m_pWnd, result);
}

int CRubberBand::Track(CFloatView* view, bool keyboardOnly) {
    return Track(static_cast<CTrackingHost*>(view), keyboardOnly);
}

int CRubberBand::Track(CTrackingHost* host, bool keyboardOnly) {
    CWnd* wnd = host != nullptr ? host->GetTrackingWindow() : nullptr;
    // Refuses to start while any window of this thread holds the capture, and answers 0 as for a
    // cancel.
    if (wnd == nullptr || wnd->m_hWnd == nullptr || CWnd::GetCapture() != nullptr) return 0;
    m_pHost = host;
    m_pWnd = wnd;
    m_pView = dynamic_cast<CFloatView*>(wnd);
    m_bKeyboardOnly = keyboardOnly;
    m_bDone = false;
    wnd->SetCapture();
    wnd->SetFocus();
    // Pending painting has to be done before the first frame; painting over it later would leave
    // the next erase drawing a frame instead of removing one.
    wnd->UpdateWindow();
    m_dc = std::make_unique<CClientDC>(wnd);
    m_bDrawn = false;
    Redraw();
    // The drag may start inside the edge zone, where scrolling must begin without a mouse move.
    if (EdgeFlags(wnd, right, bottom) != 0 && m_timer == 0) {
        m_timer = wnd->SetTimer(kTimerId, kTimerPeriodMs);
    }
    host->SetTrackingBand(this);
    const int result = WinApp::RunModalLoop(wnd);
    host->SetTrackingBand(nullptr);
    if (m_timer != 0) {
        wnd->KillTimer(m_timer);
        m_timer = 0;
    }
    m_dc.reset();
    // Released only if still ours, and after the band is unregistered from its host.
    if (CWnd::GetCapture() == wnd) CWnd::ReleaseCapture();
    m_bDone = true;
    // Movement of up to 2 pixels in both directions counts as a click: (100,100)-(102,99)
    // collapses to the point (100,100).
    if (std::abs(right - left) <= 2 && std::abs(bottom - top) <= 2) {
        right = left;
        bottom = top;
    }
    m_pView = nullptr;
    m_pWnd = nullptr;
    m_pHost = nullptr;
    return result;
}

bool CRubberBand::OnTrackMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_bDone || m_pWnd == nullptr) return false;
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            if (m_bKeyboardOnly) return true;
            // The signed macros matter: with the capture held, positions left of or above the
            // client area are negative.
            right = GET_X_LPARAM(lParam);
            bottom = GET_Y_LPARAM(lParam);
            ClampCorner();
            if (message != WM_MOUSEMOVE) {
                // Erases while m_dc still exists; Track drops it once the loop has ended.
                Erase();
                Finish(1);
                return true;
            }
            Redraw();
            UpdateAutoScrollTimer(m_pWnd, m_timer, CPoint(right, bottom), false);
            return true;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
            Erase();
            SetRectEmpty();
            Finish(0);
            return true;
        case WM_KEYUP:
            // The other Shift key may still be held, so the band is accepted only when neither is
            // down.
            if (wParam == VK_SHIFT && !IsKeyDown(VK_SHIFT)) {
                Erase();
                Finish(1);
                return true;
            }
            return false;
        case WM_KEYDOWN:
            // Arrow keys step only with a grid and a float view. Other keys are swallowed, so they
            // trigger nothing else during tracking.
            if (m_pGrid != nullptr && m_pView != nullptr && IsArrowKey(static_cast<UINT>(wParam))) {
                StepByKey(static_cast<UINT>(wParam));
                return true;
            }
            if (wParam == VK_ESCAPE) {
                Erase();
                SetRectEmpty();
                Finish(0);
                return true;
            }
            return true;
        case WM_TIMER:
            if (wParam != kTimerId) return false;
            AutoScroll();
            return true;
        case WM_CAPTURECHANGED:
            // The capture went elsewhere: the band is cancelled.
            if (CWnd::GetCapture() != m_pWnd) {
                // The corners stay as they were, unlike after Escape or a button press; only the 0
                // tells of the cancel.
                Erase();
                Finish(0);
            }
            return false;
        default:
            return false;
    }
}

void CRubberBand::AutoScroll() {
    const int flags =
        UpdateAutoScrollTimer(m_pWnd, m_timer, CPoint(right, bottom), m_bKeyboardOnly);
    if (flags == 0 || m_pView == nullptr) return;
    const float ox = m_pView->OriginX(), oy = m_pView->OriginY();
    // Must precede the scroll, which would otherwise carry the frame's pixels away from m_drawn.
    Erase();
    m_pView->OnScroll(EdgeScrollCode(flags), 0, true);
    // The anchor follows the picture so that it stays on its world point
    // (device y runs down while the origin's y runs up).
    left += static_cast<LONG>(std::floor(m_pView->OriginX() - ox + 0.5f));
    top -= static_cast<LONG>(std::floor(m_pView->OriginY() - oy + 0.5f));
    m_dc = std::make_unique<CClientDC>(m_pView);
    Redraw();
}

// Moves the corner to the next grid line in the key's direction, or by one logical unit with Ctrl.
// Needs m_pGrid and m_pView, which the WM_KEYDOWN case checks. Steps are worked out in logical
// units, where y runs up, and converted back to device pixels for the band.
void CRubberBand::StepByKey(UINT pressed) {
    const UINT key = ArrowOfKey(pressed);
    CFloatView& view = *m_pView;
    CDC* dc = view.GetDrawDC();
    if (dc == nullptr) return;
    CPoint corner(right, bottom);
    dc->DPtoLP(&corner);
    const FloatPoint w = view.DeviceToWorld(corner.x, corner.y);
    const FloatPoint g = SnapToGrid(*m_pGrid, w);
    // If the snapped point already lies in the key's direction, the corner goes there; otherwise
    // it goes one line further. Comparing whole logical units lets a corner that was rounded onto
    // a line count as being on it.
    const CPoint p = view.WorldToDevice(g.x, g.y);
    const bool ctrl = IsKeyDown(VK_CONTROL);
    CPoint next = corner;
    // Lines lie at origin plus multiples of step, so the origin is taken off before rounding. With
    // origin 2, step 5 and value 12, a step of -1 rounds 5 and gives 7.
    auto gridLine = [&](double value, double origin, double step, int dir) {
        return RoundToStep(value - origin + dir * step, step) + origin;
    };
    switch (key) {
        case VK_LEFT:
            if (ctrl) {
                next.x = corner.x - 1;
            } else if (p.x < corner.x) {
                next.x = p.x;
            } else {
                next.x =
                    view.WorldToDevice(
                            static_cast<float>(gridLine(w.x, m_pGrid->originX, m_pGrid->stepX, -1)),
                            w.y)
                        .x;
            }
            break;
        case VK_RIGHT:
            if (ctrl) {
                next.x = corner.x + 1;
            } else if (p.x > corner.x) {
                next.x = p.x;
            } else {
                next.x =
                    view.WorldToDevice(
                            static_cast<float>(gridLine(w.x, m_pGrid->originX, m_pGrid->stepX, 1)),
                            w.y)
                        .x;
            }
            break;
        case VK_UP:
            if (ctrl) {
                next.y = corner.y + 1;
            } else if (p.y > corner.y) {
                next.y = p.y;
            } else {
                next.y = view.WorldToDevice(w.x, static_cast<float>(gridLine(w.y, m_pGrid->originY,
                                                                             m_pGrid->stepY, 1)))
                             .y;
            }
            break;
        case VK_DOWN:
            if (ctrl) {
                next.y = corner.y - 1;
            } else if (p.y < corner.y) {
                next.y = p.y;
            } else {
                next.y = view.WorldToDevice(w.x, static_cast<float>(gridLine(w.y, m_pGrid->originY,
                                                                             m_pGrid->stepY, -1)))
                             .y;
            }
            break;
        default:
            return;
    }
    Erase();
    CPoint device = next;
    dc->LPtoDP(&device);
    right = device.x;
    bottom = device.y;
    ClampCorner();
    // Outside the visible part the view scrolls by the step, and band and
    // anchor move back with the picture.
    CRect visible = OrderedRect(view.GetVisibleDeviceRect());
    // PtInRect leaves out the right and bottom edges; the extra unit lets a corner exactly on them
    // count as visible.
    visible.right += 1;
    visible.bottom += 1;
    CPoint logical(right, bottom);
    dc->DPtoLP(&logical);
    if (!visible.PtInRect(logical)) {
        const bool horizontal = key == VK_LEFT || key == VK_RIGHT;
        const CSize by =
            horizontal ? CSize(logical.x - corner.x, 0) : CSize(0, logical.y - corner.y);
        const float ox = view.OriginX(), oy = view.OriginY();
        if (view.OnScrollBy(by, true)) {
            view.UpdateWindow();
            // Here both corners shift, while AutoScroll leaves the moving one under the mouse. If
            // OriginX goes from 100 to 80, sx is -20 and both move left by 20.
            const int sx = static_cast<int>(std::floor(view.OriginX() - ox + 0.5f));
            const int sy = static_cast<int>(std::floor(view.OriginY() - oy + 0.5f));
            right += sx;
            bottom -= sy;
            left += sx;
            top -= sy;
        }
    }
    m_dc = std::make_unique<CClientDC>(m_pView);
    Redraw();
    // The mouse cursor goes with the corner, so a drag can go on from there.
    CPoint screen(right, bottom);
    // SetCursorPos takes screen coordinates. Left where it was, the cursor would pull the corner
    // back at the next mouse move.
    view.ClientToScreen(&screen);
    SetCursorPos(screen.x, screen.y);
}
