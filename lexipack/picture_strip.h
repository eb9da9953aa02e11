#pragma once
// The pixel pictures of the resource module, in the window layer's format
// (platform/resources/picture_strip.h).
//
// The tables live in bitmaps_<area>.cpp; an id names one strip.

#include <cstddef>

#include "platform/resources/picture_strip.h"

namespace Lexipack {

using Resources::PictureColour;
using Resources::PictureStrip;

struct PictureStripTable {
    const PictureStrip* entries;
    std::size_t count;
};

// The strips of the values window (bitmap 192).
PictureStripTable ValuesWindowPictures();
// The strips of the calculator wizards' label trees (bitmaps 1086 and 1088).
PictureStripTable WizardPictures();
// The strips of the contour table and the grid export (191, 1137, 1138).
PictureStripTable ResultTablesPictures();
// The circuit window of a result: its value tree (bitmap 147).
PictureStripTable CircuitResultPictures();

}  // namespace Lexipack
