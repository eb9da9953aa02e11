#pragma once
// CRubberBand: the rectangle the user drags in a drawing view to zoom,
// select or place something. Track runs the whole drag in a loop of its
// own: the view holds the mouse capture, the band is drawn inverted (a
// second drawing restores the pixels), follows the mouse, or the arrow keys
// (and the keypad's with NumLock off) stepping along a grid with the mouse
// cursor on the corner, and scrolls the view every 200 ms while its corner
// sits near a window edge, keeping the anchor on its world point.
//
// The rectangle: left and top are the anchor, right and bottom the moving
// corner, in client pixels (y down). A band of at most 2 x 2 pixels ends as
// a click: the corner on the anchor. Escape, the other mouse button or a
// lost capture cancel it (result 0).

#include <memory>

#include "platform/win/win_defs.h"

class CDC;
class CClientDC;
class CFloatView;
class CRubberBand;
class CWnd;
struct ViewGrid;

// A window a rubber band can track in: while the band runs, the window
// hands its messages to the band first (its WindowProc asks
// GetTrackingBand()).
class CTrackingHost {
  public:
    virtual CWnd* GetTrackingWindow() = 0;
    virtual void SetTrackingBand(CRubberBand* band) = 0;
    virtual CRubberBand* GetTrackingBand() const = 0;

  protected:
    ~CTrackingHost() = default;
};

class CRubberBand : public CRect {
  public:
    static constexpr UINT kTimerId = 239;
    static constexpr UINT kTimerPeriodMs = 200;
    // Pixels of the edge zone per scroll bar width.
    static constexpr int kScrollBarExtent = 16;

    CRubberBand(CPoint start, const RECT& limit);
    virtual ~CRubberBand();

    // Draws the band (corners ordered) with a frame of 1 pixel when
    // `visible`, erasing `last` first when `hasLast`.
    virtual void Draw(CDC* dc, const RECT& last, bool hasLast, bool visible);
    // Answers 1 when the band was completed, 0 when cancelled or when
    // another window holds the capture.
    int Track(CFloatView* view, bool keyboardOnly);
    // The same in any tracking window; auto-scroll and the arrow keys' grid
    // steps work in drawing views (CFloatView) only.
    int Track(CTrackingHost* host, bool keyboardOnly);

    // The message the view got while tracking; true when the band took it.
    bool OnTrackMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void SetGrid(const ViewGrid* grid) { m_pGrid = grid; }
    // Whether the band still follows the mouse (its loop may be unwinding
    // when this turns false).
    bool IsTracking() const { return !m_bDone; }
    const CRect& Limit() const { return m_limit; }

  protected:
    void Finish(int result);
    void ClampCorner();
    void Redraw();
    void Erase();
    void StepByKey(UINT key);
    void AutoScroll();

    CRect m_limit;
    const ViewGrid* m_pGrid = nullptr;
    CTrackingHost* m_pHost = nullptr;
    CWnd* m_pWnd = nullptr;
    CFloatView* m_pView = nullptr;  // the host when it is a drawing view
    std::unique_ptr<CClientDC> m_dc;
    CRect m_drawn;
    bool m_bDrawn = false;
    bool m_bKeyboardOnly = false;
    bool m_bDone = true;
    std::uintptr_t m_timer = 0;
};

// The arrow keys (37 to 40), and the keypad's 2, 4, 6 and 8 (98, 100, 102,
// 104) while NumLock is off (GetKeyState(VK_NUMLOCK) not toggled). The
// keypad's arrows with NumLock off arrive from the layer as the arrow keys
// themselves, with the keypad bit in lParam.
bool IsArrowKey(UINT virtualKey);
// The arrow key a cursor-movement key stands for (the keypad's 4 is Left).
UINT ArrowOfKey(UINT virtualKey);
// Bits: 1 near the top, 2 near the bottom, 4 near the right, 8 near the
// left edge of the client area (zones twice a scroll bar wide, only on the
// sides along which the window scrolls).
int EdgeFlags(const CWnd* window, int x, int y);
// The scroll code of OnScroll for edge flags: SB_LINELEFT / SB_LINERIGHT in
// the low byte, SB_LINEUP / SB_LINEDOWN in the high byte, 0xFF for none.
UINT EdgeScrollCode(int flags);
// Starts or stops the auto-scroll timer by the corner's edge flags (0 in
// keyboard mode); answers the flags.
int UpdateAutoScrollTimer(CWnd* window, std::uintptr_t& timerId, CPoint corner, bool keyboardOnly);
