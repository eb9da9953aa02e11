#pragma once
// Input as a user makes it: key presses and mouse clicks delivered to a
// window as real toolkit events, so they take the same road as the user's
// (the window's messages, its handlers, the toolkit's own behaviour). Tests
// drive windows with it; so does the screenshot gallery.

#include <string>

#include "platform/win/wnd.h"

namespace InputSim {

// Modifier bits for the calls below.
inline constexpr UINT kShift = 1;
inline constexpr UINT kControl = 2;
inline constexpr UINT kAlt = 4;
inline constexpr UINT kKeypad = 8;

// Types the text into the window (its focus widget), one key press and
// release per character.
void TypeText(CWnd* wnd, const std::string& text);
// Presses and releases one virtual key. kKeypad makes it the keypad's key
// of that meaning (its arrows, Enter, operators). VK_NUMPAD0 to VK_NUMPAD9
// are always the keypad's digit keys: digits while NumLock is on
// (GetKeyState), the movement keys under them while it is off. VK_NUMLOCK
// toggles NumLock.
void PressKey(CWnd* wnd, UINT virtualKey, UINT modifiers = 0);
// A key pressed and released as the window system delivers it: to the
// active window, whose focus widget (or the window itself, when no widget
// has the focus) the toolkit gives it, as it gives a user's key. False when
// no window of the program is active (the key reaches nothing).
bool PressKeyInActiveWindow(UINT virtualKey, UINT modifiers = 0);
// The press alone and the release alone (a key held while something else
// happens).
void KeyDown(CWnd* wnd, UINT virtualKey);
void KeyUp(CWnd* wnd, UINT virtualKey);
// A key pressed and released while the program is busy: the two events
// wait in the window system's queue and reach the window only when the
// program next delivers its events.
void QueueKey(CWnd* wnd, UINT virtualKey);
// A left (or right) click at a client point: press and release.
void Click(CWnd* wnd, CPoint point, bool right = false, UINT modifiers = 0);
void DoubleClick(CWnd* wnd, CPoint point);
// A double click as the window system delivers it: two presses and releases
// at the window's top-level window, close in time and place, which the
// toolkit itself recognises as a double click and routes to the widget under
// the point (inner widgets included), as it does a user's.
void SystemDoubleClick(CWnd* wnd, CPoint point);
void MouseDown(CWnd* wnd, CPoint point, bool right = false, UINT modifiers = 0);
void MouseUp(CWnd* wnd, CPoint point, bool right = false, UINT modifiers = 0);
// A move with the left button held (`dragging`) or none.
void MouseMove(CWnd* wnd, CPoint point, bool dragging = false, UINT modifiers = 0);
// The pointer leaves the window (to the desktop or another window).
void MouseLeave(CWnd* wnd);
// The mouse wheel turned with the pointer at a client point: `delta` in
// eighths of a degree, 120 a notch, positive away from the user.
void Wheel(CWnd* wnd, CPoint point, int delta, UINT modifiers = 0);

// The same at a point of the whole window (the origin of its window
// rectangle at 0, 0), reaching whatever part of it lies there: one of its
// scroll bars, a child window, the client area.
void WindowMouseDown(CWnd* wnd, CPoint point);
void WindowMouseUp(CWnd* wnd, CPoint point);
void WindowMouseMove(CWnd* wnd, CPoint point, bool dragging = true);

// The window system asks the window's top-level window to close, as the
// window manager does on Alt+F4 or a click on the title bar's close box:
// the program answers it as it answers WM_CLOSE, and may refuse.
void WindowManagerClose(CWnd* wnd);

// Rests the mouse at a client point until the tool tip shows; answers the
// tip's text, empty when none shows.
std::string ShowToolTip(CWnd* wnd, CPoint point);

}  // namespace InputSim
