#pragma once
// Tool-bar pictures.
//
// A tool-bar bitmap is a strip of 16 x 16 pictures, one per button in the
// order of the bar's buttons (separators take none). Each picture is the
// body of an SVG drawing in a 16 x 16 user space (its elements, without the
// svg element around them); the window layer renders it at the screen's
// scale, and greys it for a disabled button. A null or empty picture leaves
// the button with its text. The program's strips come from its resource
// module (resource_module.h); an id names one strip.

#include <cstddef>

namespace Resources {

struct ToolbarBitmap {
    unsigned id;
    const char* const* pictures;
    std::size_t count;
};

// The strip of an id in the program's resource module, or null when the
// module has none.
const ToolbarBitmap* FindToolbarBitmap(unsigned id);

}  // namespace Resources
