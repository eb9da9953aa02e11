#pragma once
// Pixel pictures: strips of small pictures drawn pixel by pixel (the images
// of trees and lists), as opposed to the named tool-bar pictures of
// bitmap_template.h.
//
// A strip holds `count` pictures of `width` x `height` pixels. Each picture
// is one text of width * height characters, rows from the top, one
// character a pixel; the character names a colour of the strip's palette.
// The program's strips come from its resource module (resource_module.h);
// an id names one strip.

#include <cstddef>

namespace Resources {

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

// The strip of an id in the program's resource module, or null when the
// module has none.
const PictureStrip* FindPictureStrip(unsigned id);

}  // namespace Resources
