#pragma once
// CScrollBar: the scroll bar control ("ScrollBar"), horizontal unless made
// with SBS_VERT. It keeps a range, a page and a position as a window's own
// bars do (wnd.h); what the user does with it reaches its parent as
// WM_HSCROLL or WM_VSCROLL (by its orientation) with the control's handle
// as lParam, offered to the control itself first (reflection).

#include "platform/win/wnd.h"

class CScrollBar : public CWnd {
  public:
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    int SetScrollInfo(const SCROLLINFO& info, bool redraw = true);
    bool GetScrollInfo(SCROLLINFO* info, UINT mask = SIF_ALL) const;
    int SetScrollPos(int pos, bool redraw = true);
    int GetScrollPos() const;
    void SetScrollRange(int minPos, int maxPos, bool redraw = true);
    void GetScrollRange(int* minPos, int* maxPos) const;
    int GetScrollLimit() const;
    // ESB_ENABLE_BOTH or ESB_DISABLE_BOTH.
    bool EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH);
    bool IsVertical() const { return (GetStyle() & SBS_VERT) != 0; }
};
