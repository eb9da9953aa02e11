#pragma once
// The standard pictures of controls drawn by a program that paints a
// control itself: the box of a check box, the circle of a radio button and
// a push button's face, in their states, as the toolkit's style draws them.

#include "platform/win/win_defs.h"

class CDC;

inline constexpr UINT DFC_BUTTON = 4;
inline constexpr UINT DFCS_BUTTONCHECK = 0x0000;
inline constexpr UINT DFCS_BUTTONRADIO = 0x0004;
inline constexpr UINT DFCS_BUTTONPUSH = 0x0010;
inline constexpr UINT DFCS_INACTIVE = 0x0100;
inline constexpr UINT DFCS_PUSHED = 0x0200;
inline constexpr UINT DFCS_CHECKED = 0x0400;

// Draws the picture in `rect` (logical units of `dc`, which must draw on a
// surface); false when the kind is not one of the above or there is
// nothing to draw on.
bool DrawFrameControl(CDC* dc, const RECT* rect, UINT type, UINT state);

// The size of one check-box (or radio-button) picture in pixels.
CSize GetCheckBoxImageSize();
