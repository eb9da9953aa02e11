#pragma once
// Twips: the unit forms lay out in, 1440 to the inch. They convert to the
// layer's pixels at the screen's logical dots per inch, so a form follows
// the desktop's text scaling (15 twips a pixel at 96 dpi, 10 at 144 dpi).

#include "platform/win/win_defs.h"

namespace Forms {

// The screen's logical dots per inch across and down (96 before the toolkit
// starts or without a screen).
int LogicalDpiX();
int LogicalDpiY();

// Twips to pixels and back, rounded to the nearest.
int TwipsToPixelsX(int twips);
int TwipsToPixelsY(int twips);
int PixelsToTwipsX(int pixels);
int PixelsToTwipsY(int pixels);
// A rectangle given by its left, top, width and height in twips, in pixels.
CRect TwipsRect(int left, int top, int width, int height);

}  // namespace Forms
