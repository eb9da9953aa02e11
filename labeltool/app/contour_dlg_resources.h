#pragma once
// The texts and dialog forms of the compound-contour, choose-contour and
// view-contours dialogs, looked up by TGD's resource module.

namespace Resources {
struct DialogTemplate;
}

inline constexpr unsigned kTgdIddChooseContour = 133;
inline constexpr unsigned kTgdIddContour = 134;
inline constexpr unsigned kTgdIddViewContours = 140;

// Null for an id these dialogs do not own.
const char* TgdContourDialogString(unsigned id);
const Resources::DialogTemplate* TgdContourDialogTemplate(unsigned id);
