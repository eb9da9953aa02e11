/*
 * Keeps one scroll handler per window handle in a shared map, asks it during a drag, and works out
 * which edge band a point lies in.
 */
#include "platform/win/drag_scroll.h"

#include <unordered_map>
#include <utility>

namespace {

std::unordered_map<HWND, DragScrollHandler>& Handlers() {
    static std::unordered_map<HWND, DragScrollHandler> handlers;  // GUI thread only
    return handlers;
}

}  // namespace

void SetDragScrollHandler(HWND hwnd, DragScrollHandler handler) {
    if (hwnd == nullptr) return;
    if (handler)
        Handlers()[hwnd] = std::move(handler);
    else
        Handlers().erase(hwnd);
}

DROPEFFECT DragScrollAnswer(HWND registered, CWnd* wnd, DWORD keyState, CPoint point) {
    const auto it = Handlers().find(registered);
    if (it == Handlers().end()) return DROPEFFECT_NONE;
    // A window gone, whose handle a new window may have taken, answers
    // nothing: its handler goes.
    if (!CWnd::IsWindow(registered)) {
        Handlers().erase(it);
        return DROPEFFECT_NONE;
    }
    // Called through a copy, because the handler may set or remove its own entry while it runs,
    // which would destroy the function being executed.
    const DragScrollHandler handler = it->second;
    return handler(wnd, keyState, point);
}

CSize DragScrollZoneOf(CWnd* wnd, CPoint point) {
    CSize zone(0, 0);
    if (wnd == nullptr) return zone;
    CRect client;
    wnd->GetClientRect(&client);
    if (!client.PtInRect(point)) return zone;
    // The two axes are judged apart, so a corner can scroll both ways. At a width of 100, x 0 to
    // 10 gives -1 and 89 to 99 gives 1; a width of exactly 22 has no band.
    if (client.Width() > 2 * kDragScrollInset) {
        if (point.x < client.left + kDragScrollInset)
            zone.cx = -1;
        else if (point.x >= client.right - kDragScrollInset)
            zone.cx = 1;
    }
    if (client.Height() > 2 * kDragScrollInset) {
        if (point.y < client.top + kDragScrollInset)
            zone.cy = -1;
        else if (point.y >= client.bottom - kDragScrollInset)
            zone.cy = 1;
    }
    return zone;
}
