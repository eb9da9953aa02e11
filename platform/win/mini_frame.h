#pragma once
// Floating control bars: a bar taken out of the frame it docks in lives in
// a mini-frame of its own, a small top-level tool window owned by that frame
// (its dock site), with a title and a sizable border, whose client area the
// bar fills. While it floats the bar is a child of the mini-frame, owned by
// the dock site (unless it had an owner already), its IsFloating() is true
// and the dock site's layout leaves it out, so the pane gets its room back.
// The bar keeps its alignment bits (the edge it docked at last) while it
// floats, so it can go back there.
//
// Resizing the mini-frame tells the bar its new floating size through
// CalcDynamicLayout (the width as a horizontal request, then the height as
// a LM_LENGTHY request), so a bar can remember it; floating asks the bar for
// its most recent floating size (LM_MRUWIDTH) and opens at that size.
//
// FloatControlBar and DockControlBar send the bar WM_DOCKSTATECHANGED
// (wParam 1 floating, 0 docked) once it is in its new place and size, so it
// can lay its content out for where it is now.
//
// Closing the mini-frame (WM_CLOSE, the user's close box) sends WM_CLOSE to
// the bar, which decides (the default destroys it); the mini-frame goes when
// the bar has gone. A mini-frame without a close box (no WS_SYSMENU) cannot
// be closed that way at all.
//
// Lifetime: the mini-frame object owns itself (deleted with its window). It
// is destroyed when the bar docks again, and with its owner, which takes
// the bar with it. A floating bar is destroyed by destroying its
// mini-frame: nothing tells a mini-frame that its bar has gone.

#include <cstddef>
#include <string>

#include "platform/win/frame_window.h"

class CMiniFrameWnd : public CWnd {
  public:
    // A mini-frame's window style: an owned pop-up with a caption, a sizing
    // border and (until EnableCloseBox(false)) a close box.
    static constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;

    // Creates the hidden tool window owned by `owner`; `rect` is its
    // client area in screen coordinates. The object must come from new:
    // once created, destroying the window deletes it.
    bool Create(CWnd* owner, const std::string& title, const RECT& rect);

    // The bar it holds (its first child), or null.
    CControlBar* GetControlBar() const;
    // The close box; without it, WM_CLOSE leaves the mini-frame alone.
    void EnableCloseBox(bool enable);
    bool HasCloseBox() const { return (GetStyle() & WS_SYSMENU) != 0; }
    // Sizes the bar to the client area and tells it its floating size.
    void RecalcLayout();

    // The mini-frame a bar floats in, or null when it is docked.
    static CMiniFrameWnd* FromBar(const CControlBar* bar);
    // The window whose layout holds the bar: its parent while docked, the
    // mini-frame's owner while floating. Null for a dead bar.
    static CWnd* DockSiteOf(const CControlBar* bar);

    void OnSize(UINT type, int cx, int cy) override;
    void OnClose() override;
    void PostNcDestroy() override;

  private:
    friend CMiniFrameWnd* FloatControlBar(CControlBar* bar, CPoint point);
    friend bool DockControlBar(CControlBar* bar, DWORD side);

    // Where the bar stood among its dock site's children, so that docking
    // back keeps the order the site lays its bars out in.
    std::size_t m_nDockIndex = 0;
    // Set once created: from then on the window owns the object. A Create
    // that fails leaves the object to its caller.
    bool m_bOwned = false;
};

// Takes `bar` out of its dock site into a new mini-frame whose client area
// has its top-left corner at `point` (screen coordinates) and the bar's
// floating size. A bar that floats already only moves there. Answers the
// mini-frame, or null when the bar has no window or no dock site.
CMiniFrameWnd* FloatControlBar(CControlBar* bar, CPoint point);

// Docks `bar` at `side` of its dock site (CBRS_ALIGN_LEFT, _TOP, _RIGHT or
// _BOTTOM; 0: the edge it docked at last, the left one when it never
// docked). A floating bar goes back into the dock site and its mini-frame
// is destroyed. The site lays out again. False when the bar has no window
// or no dock site.
bool DockControlBar(CControlBar* bar, DWORD side);
