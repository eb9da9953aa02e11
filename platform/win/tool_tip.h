#pragma once
// The tip window of a control: window class "tooltips_class32" and its
// wrapper CToolTipCtrl.
//
// A control that shows tips over its items (the tree view, TVM_GETTOOLTIPS)
// owns one: a top-level window without a frame that never takes the focus
// or the mouse. The control places it over the item the pointer rests on,
// gives it the item's text (its window text) and shows it; it hides it when
// the pointer leaves the item, a button or key is pressed, or the items
// move. The window paints its text in the tip colours (COLOR_INFOBK,
// COLOR_INFOTEXT) with the font it was given (WM_SETFONT: the control's),
// 2 pixels in from its left edge and vertically centred, inside a
// one-pixel frame.
//
// An owner that paints the tip itself subclasses the window (SubclassWindow
// of the control's tip) and handles WM_PAINT with BeginPaint / CPaintDC:
// what it paints is shown instead of the text. It finds the item by the
// cursor position (GetCursorPos, in the control's client coordinates), and
// may move and size the window while it paints (MoveWindow, SetWindowPos);
// the next paint fills the new size.

//
// Tools. A tip window made on its own (CToolTipCtrl::Create) holds tools:
// each is a rectangle of a window (its client coordinates; the whole
// client area when none is given) with a text, named by the window and an
// id the caller chooses. When the mouse rests in a tool's rectangle, its
// text shows as the tip; the rectangle is the caller's to keep current
// (TTM_NEWTOOLRECT when what it covers moves). The tips show on the
// toolkit's own resting-mouse event, so relaying the window's mouse
// messages (TTM_RELAYEVENT) is accepted and needs nothing more.

#include <cstdint>
#include <string>

#include "platform/win/wnd.h"

inline constexpr UINT TTM_ACTIVATE = WM_USER + 1;       // wParam: TRUE shows tips, FALSE not
inline constexpr UINT TTM_ADDTOOL = WM_USER + 4;        // lParam: const TOOLINFO*; TRUE added
inline constexpr UINT TTM_DELTOOL = WM_USER + 5;        // lParam: const TOOLINFO* (hwnd, uId)
inline constexpr UINT TTM_NEWTOOLRECT = WM_USER + 6;    // lParam: const TOOLINFO* (+ rect)
inline constexpr UINT TTM_RELAYEVENT = WM_USER + 7;     // lParam: const MSG*
inline constexpr UINT TTM_GETTOOLINFO = WM_USER + 8;    // lParam: TOOLINFO* (hwnd, uId in)
inline constexpr UINT TTM_UPDATETIPTEXT = WM_USER + 12; // lParam: const TOOLINFO* (+ text)
inline constexpr UINT TTM_GETTOOLCOUNT = WM_USER + 13;

struct TOOLINFO {
    UINT uFlags = 0;           // TTF_IDISHWND: the tool is the window's whole client area
    HWND hwnd = nullptr;       // the window the tool lies on
    std::uintptr_t uId = 0;    // the caller's id of the tool
    RECT rect{};               // client coordinates of hwnd
    std::string text;
};

class CToolTipCtrl : public CWnd {
  public:
    // A tip window of its own for tools on `parent`'s windows.
    bool Create(CWnd* parent, DWORD style = 0);
    // A tool on `wnd`: `rect` in its client coordinates (null: the whole
    // client area, however it is sized).
    bool AddTool(CWnd* wnd, const std::string& text, const RECT* rect = nullptr,
                 std::uintptr_t id = 0);
    void DelTool(CWnd* wnd, std::uintptr_t id = 0);
    void SetToolRect(CWnd* wnd, std::uintptr_t id, const RECT* rect);
    void UpdateTipText(const std::string& text, CWnd* wnd, std::uintptr_t id = 0);
    // The tool's text; false when there is no such tool.
    bool GetToolText(CWnd* wnd, std::uintptr_t id, std::string* text) const;
    int GetToolCount() const;
    void Activate(bool active);
    void RelayEvent(const MSG* msg);
};
