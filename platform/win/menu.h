#pragma once
// Menus and accelerator tables of the window layer.
//
// A menu is our own object behind a handle (HMENU): an ordered list of
// entries, each a command (id, text, grayed and checked flags), a
// separator or a pop-up (another menu). Texts use "&" for the access key
// ("&&" is an ampersand) and a tab before the shortcut text shown at the
// right. The toolkit's menus are built from this list each time a menu
// opens, so changes made while it is closed (or by the owner's
// WM_INITMENUPOPUP handler just before it opens) are what the user sees.
//
// Ownership: a menu made by CreateMenu, CreatePopupMenu or LoadMenu
// belongs to the CMenu that made it, until it becomes a pop-up of another
// menu (AppendMenu/InsertMenu with MF_POPUP) or a window's menu (SetMenu);
// from then on it lives as long as that menu or window. DestroyMenu always
// destroys (a pop-up's entry leaves its parent menu, a window loses its
// menu). Handles are never reused: a destroyed menu's handle stays invalid,
// so IsMenu and every call on it answer "no menu" instead of reaching
// freed memory.
//
// Pop-up menus (TrackPopupMenu). Before a menu opens, and before each of
// its sub-menus opens, the owner window gets WM_INITMENUPOPUP (wParam: the
// menu's handle, lParam: its position in the parent) unless TPM_NONOTIFY is
// given; an owner that wants command states (CCmdUI) calls
// UpdateMenuCommandUI from there. The choice reaches the owner as a posted
// WM_COMMAND (id, 0), or, with TPM_RETURNCMD, is answered instead. The call
// runs a nested event loop while the menu is open (other windows keep
// working). A quit (PostQuitMessage) while the menu is open closes it and
// answers 0; the quit still ends the loops around the menu, and is posted
// again when no loop ran around it, so it is never lost.
//
// Menu bars. SetMenu on a top-level window shows the menu as its menu bar:
// a child control bar at the top edge, which CFrameWindow::RecalcLayout
// gives the first place (the bar goes first among the window's children).
// The bar's entries change when DrawMenuBar is called; its pop-ups are
// built when they open, after WM_INITMENUPOPUP to the window; a chosen
// command is posted to the window as WM_COMMAND (id, 0). Destroying the
// window destroys its menu.
//
// Accelerator tables map keys to commands; TranslateAccelerator turns a key
// message into WM_COMMAND (id, 1) sent to a window.
//
// Everything here runs on the GUI thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/wnd.h"

namespace Resources {
struct MenuTemplate;
struct AccelTemplate;
}  // namespace Resources

struct HMENU__;
using HMENU = HMENU__*;
struct HACCEL__;
using HACCEL = HACCEL__*;

// ---------------------------------------------------------------------------
// Flags of menu entries and menu calls.

inline constexpr UINT MF_BYCOMMAND = 0x0000;   // the entry is named by its command id
inline constexpr UINT MF_BYPOSITION = 0x0400;  // the entry is named by its position
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
// Answered by EnableMenuItem, CheckMenuItem and GetMenuState when the entry
// does not exist.
inline constexpr UINT kNoMenuEntry = 0xFFFFFFFF;

// TrackPopupMenu flags. The left edge of the menu is at the point unless
// centred or right-aligned; both mouse buttons choose entries whatever
// TPM_RIGHTBUTTON says.
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

// Commands from this id on are the system's (window menu, framework
// internals); a menu update never disables them for want of a handler.
inline constexpr UINT kFirstSystemCommand = 0xF000;

// The code of OnCmdMsg for a command-state query (`extra` is a CCmdUI*).
inline constexpr int CN_UPDATE_COMMAND_UI = -1;
inline constexpr int CN_COMMAND = 0;

// The control id of a window's menu bar (a child control bar).
inline constexpr UINT kMenuBarId = 59391;

// ---------------------------------------------------------------------------

class CMenu {
  public:
    CMenu() = default;
    // Destroys the menu it owns (see the header comment).
    virtual ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }

    // An object for the menu that lives as long as the menu and does not
    // own it; null for a dead handle.
    static CMenu* FromHandle(HMENU menu);

    // ---- Making and ending ----

    // An empty menu bar, or an empty pop-up.
    bool CreateMenu();
    bool CreatePopupMenu();
    // The menu of template `id` of the resource module; false (and no menu)
    // when there is none or it is malformed.
    bool LoadMenu(UINT id);
    bool LoadMenuIndirect(const Resources::MenuTemplate& menuTemplate);
    bool DestroyMenu();
    // Takes (and owns) an existing menu; false when the object already has
    // one or the handle is dead.
    bool Attach(HMENU menu);
    HMENU Detach();

    // ---- Entries ----

    // The pop-up at a position, or null.
    CMenu* GetSubMenu(int position) const;
    // -1 for a dead menu.
    int GetMenuItemCount() const;
    // The command at a position; 0 for a separator, and -1 (as UINT) for a
    // pop-up or a position that does not exist.
    UINT GetMenuItemID(int position) const;
    // The entry's flags (MF_GRAYED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, ...);
    // kNoMenuEntry when there is no such entry.
    UINT GetMenuState(UINT item, UINT flags) const;
    // The entry's text as given (access-key marks and tab included); empty
    // when there is no such entry.
    std::string GetMenuString(UINT item, UINT flags) const;

    // `idOrPopup` is the command id, or with MF_POPUP the pop-up's handle
    // (which then belongs to this menu). False for a dead menu or pop-up,
    // or a pop-up that already belongs to a menu or window, or would
    // contain this menu.
    bool AppendMenu(UINT flags, std::uintptr_t idOrPopup = 0, const std::string& text = {});
    // Inserts before the entry named by `item` (by command or position);
    // a position past the end, or -1, appends.
    bool InsertMenu(UINT item, UINT flags, std::uintptr_t idOrPopup = 0,
                    const std::string& text = {});
    // Changes an entry in place (same arguments as InsertMenu).
    bool ModifyMenu(UINT item, UINT flags, std::uintptr_t idOrPopup = 0,
                    const std::string& text = {});
    // Removes an entry; DeleteMenu also destroys its pop-up, RemoveMenu
    // hands the pop-up back (its owner is then whoever holds the handle).
    bool DeleteMenu(UINT item, UINT flags);
    bool RemoveMenu(UINT item, UINT flags);
    // Each answers the entry's previous state (MF_GRAYED | MF_DISABLED bits,
    // or MF_CHECKED), or kNoMenuEntry. By command, the pop-ups are searched
    // too.
    UINT EnableMenuItem(UINT item, UINT enable);
    UINT CheckMenuItem(UINT item, UINT check);

    // Shows the menu at a screen point until the user chooses or dismisses
    // it (see the header comment). With TPM_RETURNCMD: the chosen command,
    // 0 when none. Otherwise: nonzero when the menu was shown (the command,
    // if any, is posted to `owner`).
    UINT TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);

  private:
    bool m_owner = false;  // the object made or attached the menu
};

// Command states of a menu's entries through `target`'s command routing: for
// each command entry (not separators or pop-ups) a CCmdUI query
// (OnCmdMsg with CN_UPDATE_COMMAND_UI) sets what the handlers say: enabled,
// checked, text. With `disableUnhandled`, an entry below kFirstSystemCommand
// whose query no handler answered, and that nothing enabled, is grayed.
void UpdateMenuCommandUI(CMenu* menu, CWnd* target, bool disableUnhandled);

bool IsMenu(HMENU menu);
bool DestroyMenu(HMENU menu);

// The menu bar of a top-level window (false for child windows and dead
// handles); null removes it. The window's old menu is not destroyed.
bool SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
// Shows the window's menu bar as its menu now is. In a program nobody
// sees (SetWindowsUnseen) a bar already shown waits instead: documents a
// client opens and closes change the bar at every activation, and a bar
// rebuilt each time nobody looks at is wasted work. A waiting bar is
// rebuilt when the program is seen again, before any picture is taken and
// before a pop-up of it opens.
bool DrawMenuBar(HWND window);
// Rebuilds the bars that wait (see DrawMenuBar).
void ShowWaitingMenuBars();
// Whether the window's menu bar waits to show its menu as it now is.
bool MenuBarWaits(HWND window);

// ---------------------------------------------------------------------------
// Accelerators.

inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt = 0;  // FVIRTKEY: `key` is a virtual key, else a character
    WORD key = 0;
    WORD cmd = 0;
};

// The table of template `id` of the resource module, or null.
HACCEL LoadAccelerators(UINT id);
HACCEL LoadAcceleratorsIndirect(const Resources::AccelTemplate& accelTemplate);
// Null for no entries.
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
bool DestroyAcceleratorTable(HACCEL table);
// The entries of a table (empty for a dead handle).
std::vector<ACCEL> CopyAcceleratorTable(HACCEL table);
// A key-down (WM_KEYDOWN, WM_SYSKEYDOWN) of a virtual-key entry whose
// Shift, Ctrl and Alt match the keys held exactly, or a character message
// (WM_CHAR, WM_SYSCHAR) of a character entry, sends WM_COMMAND (command, 1)
// to `window` and answers true; anything else answers false.
bool TranslateAccelerator(HWND window, HACCEL table, const MSG* msg);
// The command TranslateAccelerator would send for the key message, 0 when
// no entry of the table matches it.
UINT AcceleratorCommand(HACCEL table, const MSG* msg);
// Whether the window with the keyboard focus uses the key of a key message
// itself, so that the shortcuts of the windows around it should leave the
// key alone: a text field keeps its editing keys (Ctrl+Z, Ctrl+A, Delete,
// the arrows, a typed character).
bool FocusUsesKey(const MSG* msg);

// ---------------------------------------------------------------------------
// Input to the open pop-up menu, as a user makes it: key presses and clicks
// delivered to the menu as real toolkit events. Tests script a menu's
// choice with them from a task posted before the menu opens
// (WinApp::PostTask), which runs while the menu waits.

namespace MenuInput {

struct OpenItem {
    std::string text;  // as shown (access-key marks kept, shortcut after a tab)
    UINT id = 0;       // 0 for separators and sub-menus
    bool enabled = true;
    bool checked = false;
    bool separator = false;
    bool popup = false;
};

// Whether a pop-up menu is open.
bool IsOpen();
// The entries of the innermost open pop-up (empty when none is open).
std::vector<OpenItem> Items();
// Presses and releases a key in the innermost open pop-up: VK_DOWN, VK_UP,
// VK_RIGHT (opens a sub-menu), VK_LEFT, VK_RETURN, VK_ESCAPE, or an access
// key 'A'-'Z' / '0'-'9'. False when no menu is open.
bool PressKey(UINT virtualKey);
// Clicks the entry of the command in the innermost open pop-up; false when
// there is no open menu or no such entry.
bool ClickItem(UINT id);
// Opens the pop-up at `position` of a window's menu bar, as a click on its
// title does (the menu stays open until chosen from or dismissed). False
// when the window has no menu bar or no pop-up there.
bool OpenMenuBarEntry(HWND window, int position);
// Where a user clicks, on the screen: the entry of the command in the
// innermost open pop-up, and the entry at `position` of a window's menu bar
// (a test's clicks through the window system land there). False when there
// is no such entry.
bool ItemScreenRect(UINT id, RECT* rect);
bool MenuBarEntryScreenRect(HWND window, int position, RECT* rect);

}  // namespace MenuInput
