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

// Where a window of `size` (its outer frame) goes beside `avoid` (a
// client's own window, on the screen): on the screen that holds most of
// `avoid`, in the largest of the four strips around it (right, left,
// below, above; the first of these on a tie), as large as the strip lets it
// be up to `size`, never smaller than `minimum` where the strip is larger,
// and lined up with `avoid`'s top (or left) edge. When no strip holds even
// `minimum`, the window keeps its size and lies on the side with the most
// room, against the screen's far edge: it covers as little of `avoid` as
// the screen allows. Without screens `avoid` stays uncovered on its right.
CRect PlaceBeside(CSize size, const CRect& avoid, const std::vector<CRect>& screens,
                  CSize minimum = CSize(320, 240));
