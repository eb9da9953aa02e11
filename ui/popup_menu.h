#pragma once
// Pop-up menus that answer the chosen command to their caller instead of
// sending it through the command routing (context menus whose caller acts
// on the choice itself).
//
// TrackPopupMenuModal shows the menu at a screen point, owned by a hidden
// window (CWndInvisible), and returns when the menu closes: the chosen
// command, or 0 when the menu was dismissed (Escape, a click elsewhere).
// The wait is the menu's own modal loop, which ends the moment the menu
// closes: no polling and no timer. The chosen command is also handed to the
// hidden window's command handling, where nothing acts on it, so no other
// window sees it. A quit (PostQuitMessage) while the menu is open closes it,
// answers 0 and still ends the program's loop (see CMenu::TrackPopupMenu).

#include "platform/win/menu.h"
#include "platform/win/wnd.h"

// The invisible owner of a modal pop-up menu. Its window is never shown
// (WS_VISIBLE is dropped even when asked for) and takes no part in any
// window's layout: a top-level window of its own.
class CWndInvisible : public CWnd {
  public:
    bool CreateEx(DWORD exStyle, const char* className, const std::string& text, DWORD style,
                  const RECT& rect, CWnd* parent, UINT id) override;
    // Makes the hidden window when needed, shows the menu and answers the
    // choice (0: none).
    UINT Track(CMenu* menu, CPoint screenPoint);
    // The command the last menu produced (0: none).
    UINT GetCommand() const { return m_command; }
    bool IsRunning() const { return m_running; }

    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    bool m_running = false;
    UINT m_command = 0;
};

// The chosen command of `menu` shown at `screenPoint`, or 0.
UINT TrackPopupMenuModal(CMenu* menu, CPoint screenPoint);
