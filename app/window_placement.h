#pragma once
// The main window's place on the screens, as the profile keeps it between
// sessions ("AppPosition": "(left,top,right,bottom)").

#include <string>
#include <vector>

#include "platform/win/win_defs.h"

// Reads the four numbers of a stored position: all four must be there, in
// that form, with a positive width and height. A rectangle that reaches
// beyond the screen it mostly lies on is cut to it (a monitor that has
// gone, a smaller resolution); one on no screen at all is refused, so the
// window never opens where nobody can see it. False leaves `rect` alone.
bool ParseWindowPosition(const std::string& text, const std::vector<CRect>& screens, RECT* rect);

// The rectangle of a first start: three quarters of the primary screen,
// centred (640 x 480 when no screen is known).
CRect DefaultWindowRect(const std::vector<CRect>& screens);

// The screens' usable rectangles, the primary first.
std::vector<CRect> ScreenRects();
