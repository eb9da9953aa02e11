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

#include "platform/win/wnd.h"

class CToolTipCtrl : public CWnd {};
