#pragma once
// The tool-bar pictures of the resource module, in the window layer's
// format (platform/resources/bitmap_template.h).
//
// The tables live in bitmaps_<area>.cpp; an id names one strip.

#include <cstddef>

#include "platform/resources/bitmap_template.h"

namespace Lexipack {

using Resources::ToolbarBitmap;

struct ToolbarBitmapTable {
    const ToolbarBitmap* entries;
    std::size_t count;
};

ToolbarBitmapTable ShellBitmaps();
// The images of add-in commands' buttons.
ToolbarBitmapTable AddinBitmaps();

}  // namespace Lexipack
