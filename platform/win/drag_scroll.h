#pragma once
// Scrolling a window while a drag rests near its edges. A window that
// scrolls during drags registers a handler; at every move of a drag over it
// (after the move that entered it) the handler is asked before the window's
// drop target: when it scrolled it answers the effect with DROPEFFECT_SCROLL
// and that move goes no further (a drop takes the effect answered);
// DROPEFFECT_NONE passes the move on to the drop target's OnDragOver.
// GUI thread only.

#include <functional>

#include "platform/win/clipboard.h"
#include "platform/win/wnd.h"

using DragScrollHandler = std::function<DROPEFFECT(CWnd* wnd, DWORD keyState, CPoint point)>;

// Sets (or, with an empty handler, removes) the handler of `hwnd`; it goes
// with the window.
void SetDragScrollHandler(HWND hwnd, DragScrollHandler handler);
// The answer of the handler of `registered` (the window whose drop target
// takes the drag) for a move at `point` of `wnd`'s client area;
// DROPEFFECT_NONE when it has none.
DROPEFFECT DragScrollAnswer(HWND registered, CWnd* wnd, DWORD keyState, CPoint point);

// The width of the band along a window's client edges in which a drag
// scrolls, in pixels.
inline constexpr int kDragScrollInset = 11;
// Where `point` lies in that band: cx -1 near the left edge, 1 near the
// right one, else 0; cy -1 near the top, 1 near the bottom, else 0. A point
// outside the client area is in none, and a side narrower than two bands
// has none.
CSize DragScrollZoneOf(CWnd* wnd, CPoint point);
