#include "ui/popup_menu.h"

bool CWndInvisible::CreateEx(DWORD exStyle, const char* className, const std::string& text,
                             DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::CreateEx(exStyle, className, text, style & ~WS_VISIBLE, rect, parent, id);
}

UINT CWndInvisible::Track(CMenu* menu, CPoint screenPoint) {
    if (menu == nullptr || !CMenu::FromHandle(menu->GetSafeHmenu())) return 0;
    if (m_hWnd == nullptr && !CreateEx(0, kCustomWindowClass, "", WS_POPUP, CRect(), nullptr, 0))
        return 0;
    m_running = true;
    m_command = 0;
    const UINT chosen =
        menu->TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, screenPoint.x, screenPoint.y, this);
    m_running = false;
    // The menu told only this call; the hidden window's command handling
    // sees the choice as a menu command would reach it.
    if (chosen != 0) SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(chosen), 0), 0);
    return chosen;
}

bool CWndInvisible::OnCommand(WPARAM wParam, LPARAM lParam) {
    // A menu command (no control, high word 0) is remembered; the routing
    // after it finds no handler here.
    if (lParam == 0 && HIWORD(wParam) == 0) {
        m_running = false;
        m_command = LOWORD(wParam);
    }
    return CWnd::OnCommand(wParam, lParam);
}

UINT TrackPopupMenuModal(CMenu* menu, CPoint screenPoint) {
    CWndInvisible hidden;
    const UINT chosen = hidden.Track(menu, screenPoint);
    hidden.DestroyWindow();
    return chosen;
}
