#pragma once
// CStatusBar: the bar along the bottom of a frame, a row of panes with a
// text each. The first pane of an indicator list whose id is ID_SEPARATOR
// stretches over the room the others leave; every other pane is as wide as
// its indicator text (the string resource of its id) asks. The bar paints
// itself: a sunken frame per pane and its text.

#include <string>
#include <vector>

#include "platform/win/frame_window.h"

inline constexpr UINT ID_SEPARATOR = 0;
inline constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
inline constexpr UINT SBPS_NORMAL = 0x0000;
inline constexpr UINT SBPS_NOBORDERS = 0x0100;
inline constexpr UINT SBPS_POPOUT = 0x0200;
inline constexpr UINT SBPS_DISABLED = 0x04000000;
inline constexpr UINT SBPS_STRETCH = 0x08000000;

class CStatusBar : public CControlBar {
  public:
    bool Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_BOTTOM,
                UINT id = AFX_IDW_STATUS_BAR);
    // One pane per id; ID_SEPARATOR panes start empty, the others show the
    // string resource of their id. False for an empty list.
    bool SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    virtual bool SetPaneText(int index, const char* text, bool update = true);
    std::string GetPaneText(int index) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    int CommandToIndex(UINT id) const;
    // The pane's rectangle in the bar's client coordinates (empty for an
    // index out of range).
    void GetItemRect(int index, RECT* rect) const;
    // Lays the panes out again (rectangles) and repaints (texts).
    void UpdateAllPanes(bool updateRects, bool updateText);

    // Asks `target` for each indicator pane's state (CCmdUI): a handler's
    // text becomes the pane's, a disabled pane shows its text grey. Panes
    // nothing answers for are disabled when `disableIfNoHandler`.
    void OnUpdateCmdUI(CFrameWindow* target, bool disableIfNoHandler) override;

    CSize CalcFixedLayout(bool stretch, bool horizontal) override;
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;

  protected:
    struct Pane {
        UINT id = 0;
        UINT style = SBPS_NORMAL;
        int width = 0;  // pixels of text room; the stretching pane's is computed
        std::string text;
        CRect rect;
    };
    // Paints the panes' frames and texts (what a derived bar draws over).
    void PaintPanes(class CDC& dc);
    int TextHeight() const;

    std::vector<Pane> m_panes;
};
