#pragma once
// The add-in's own pixel pictures (it runs inside the main program, whose
// resource module holds the program's pictures, not the add-in's).

#include "platform/resources/picture_strip.h"

// Bitmap 205: the Values dialog's tree images, 33 pictures of 16 x 16
// pixels, RGB(128, 0, 128) transparent.
inline constexpr unsigned kSpectrelValuesBitmap = 205;
const Resources::PictureStrip& SpectrelValuesPictures();
