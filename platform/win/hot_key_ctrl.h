#pragma once
// The hot-key control: window class "msctls_hotkey32" and its wrapper
// CHotKeyCtrl. The user presses a key combination in it and the control
// keeps it: a virtual key and the modifiers held with it (HOTKEYF_SHIFT,
// HOTKEYF_CONTROL, HOTKEYF_ALT), and shows it as text ("Ctrl + Shift + J";
// "None" for no key).
//
// A key press of Shift, Ctrl or Alt alone keeps those modifiers with key 0
// until a key follows; any other key is kept with the modifiers held at the
// press. Backspace or Delete without a modifier clear it. Each change tells
// the parent EN_CHANGE (WM_COMMAND). Tab, Enter and Escape stay the
// dialog's keys.
//
// HKM_SETHOTKEY: wParam's low byte the key, next byte the modifiers.
// HKM_GETHOTKEY answers them in the same form.

#include <string>

#include "platform/win/wnd.h"

inline constexpr UINT HKM_SETHOTKEY = WM_USER + 1;
inline constexpr UINT HKM_GETHOTKEY = WM_USER + 2;
inline constexpr WORD HOTKEYF_SHIFT = 0x01;
inline constexpr WORD HOTKEYF_CONTROL = 0x02;
inline constexpr WORD HOTKEYF_ALT = 0x04;

class CHotKeyCtrl : public CWnd {
  public:
    bool Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
        return CWnd::Create("msctls_hotkey32", "", style, rect, parent, id);
    }
    void SetHotKey(WORD virtualKey, WORD modifiers);
    void GetHotKey(WORD& virtualKey, WORD& modifiers) const;
    DWORD GetHotKey() const;
};

// The text the control shows for a key and its modifiers.
std::string HotKeyText(WORD virtualKey, WORD modifiers);
