#pragma once
// The pictures of tool-bar buttons and the program's cursors, rendered from
// the resource module's SVG drawings by the toolkit (internal to the window
// layer; no toolkit type appears here).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win_defs.h"

// A picture's size in logical pixels.
inline constexpr int kToolbarPictureSize = 16;

// Device pixels per logical pixel of the screen the bars are drawn for
// (the largest screen's ratio, rounded up; 1 without a display).
int ToolbarPictureScale();

// The pixels (0x00rrggbb, top row first) of the SVG drawing `body` (the
// elements of a 16 x 16 user space, see platform/resources/bitmap_template.h)
// at (16 * scale) x (16 * scale) pixels over the colour `face`, drawn
// normally or greyed (its lightness kept, lifted halfway to the face). False,
// and no pixels, for an empty or unreadable drawing.
bool RenderToolbarPicture(const std::string& body, bool enabled, COLORREF face, int scale,
                          std::vector<std::uint32_t>* pixels);
