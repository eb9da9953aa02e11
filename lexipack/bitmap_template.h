#pragma once
// Tool-bar pictures of the resource module.
//
// A tool-bar bitmap is a strip of 16 x 16 pictures, one per button in the
// order of the bar's buttons (separators take none). Each picture is named
// by what it shows ("new", "open", "solve", ...); the window layer draws
// the picture of that name in the look of the desktop. An empty name leaves
// the button with its text.
//
// The tables live in bitmaps_<area>.cpp; an id names one strip.

#include <cstddef>

namespace Lexipack {

struct ToolbarBitmap {
    unsigned id;
    const char* const* pictures;
    std::size_t count;
};

struct ToolbarBitmapTable {
    const ToolbarBitmap* entries;
    std::size_t count;
};

// The strip of an id, or null when the module has none.
const ToolbarBitmap* FindToolbarBitmap(unsigned id);

ToolbarBitmapTable ShellBitmaps();

}  // namespace Lexipack
