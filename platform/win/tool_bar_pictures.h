#pragma once
// The pictures of tool-bar buttons, drawn by the toolkit (internal to the
// window layer; no toolkit type appears here).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win_defs.h"

inline constexpr int kToolbarPictureSize = 16;

// The pixels (0x00rrggbb, top row first) of the picture named `name` (an
// icon-theme name such as "document-open") at 16 x 16 over the colour
// `face`, drawn normally or greyed. False, and no pixels, when the desktop
// has no picture of that name.
bool RenderToolbarPicture(const std::string& name, bool enabled, COLORREF face,
                          std::vector<std::uint32_t>* pixels);
