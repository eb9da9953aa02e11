#include "labeltool/app/tgd_place_window.h"

#include <vector>

#include "platform/win/wnd.h"

void TgdPlaceWindow(CWnd& window, int fromRight, int fromTop) {
    if (window.m_hWnd == nullptr) return;
    const std::vector<CRect> screens = GetScreenRects();
    if (screens.empty()) return;
    const CRect& screen = screens.front();
    CRect rect;
    window.GetWindowRect(&rect);
    const int width = rect.Width();
    const int height = rect.Height();
    int left = screen.Width() - fromRight - width;
    if (left < 5 - width) {
        left = -width / 2;
    } else if (left > screen.Width() - 5) {
        left = screen.Width() - width / 2;
    }
    int top = fromTop;
    if (top < 0) {
        top = 0;
    } else if (top > screen.Height() - 5) {
        top = screen.Height() - height / 2;
    }
    window.SetWindowPos(nullptr, screen.left + left, screen.top + top, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER);
    // Half a window is still out of the user's reach: the whole frame is
    // brought back onto the free part of the screen.
    window.KeepOnWorkArea();
}
