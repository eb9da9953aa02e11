#pragma once
// Pixel pictures of the resource module: strips of small pictures drawn
// pixel by pixel (the images of trees and lists), as opposed to the named
// tool-bar pictures of bitmap_template.h.
//
// A strip holds `count` pictures of `width` x `height` pixels. Each picture
// is one text of width * height characters, rows from the top, one
// character a pixel; the character names a colour of the strip's palette.
// An id names one strip.

#include <cstddef>

namespace Lexipack {

struct PictureColour {
    char code;
    unsigned colour;  // 0x00BBGGRR
};

struct PictureStrip {
    unsigned id;
    int width;
    int height;
    const char* const* pictures;
    std::size_t count;
    const PictureColour* palette;
    std::size_t paletteCount;
};

struct PictureStripTable {
    const PictureStrip* entries;
    std::size_t count;
};

// The strip of an id, or null when the module has none.
const PictureStrip* FindPictureStrip(unsigned id);

// The strips of the values window (bitmap 192).
PictureStripTable ValuesWindowPictures();

}  // namespace Lexipack
