// Tool-bar pictures of the shell: the standard tool bar (128), the context
// bars of the model editor (148), the post-processor (189) and the circuit
// editor (145).

#include <iterator>

#include "lexipack/bitmap_template.h"
#include "lexipack/module.h"

namespace Lexipack {
namespace {

// Pictures are named as the desktop's icon themes name them; a name the
// desktop has no picture for leaves the button with its text.

// New, Open, Solve, About.
const char* const kStandard[] = {"document-new", "document-open", "media-playback-start",
                                 "help-about"};

// New window, select, insert, zoom band, zoom back, zoom to the model,
// build the mesh, remove meshes.
const char* const kModel[] = {"window-new",    "edit-select",   "list-add", "zoom-in",
                              "zoom-previous", "zoom-fit-best", "",         ""};

// New window, values pane, local values, integrals, zoom band, zoom back,
// zoom to all, legend, contour, XY plot, contour table, circuit window.
const char* const kShow[] = {"window-new",    "", "", "", "zoom-in", "zoom-previous",
                             "zoom-fit-best", "", "", "", "",        ""};

// New window, select, wires, the six elements, three rotations, zooms.
const char* const kCircuit[] = {"window-new",
                                "edit-select",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "",
                                "object-rotate-left",
                                "",
                                "object-rotate-right",
                                "zoom-in",
                                "zoom-previous",
                                "zoom-fit-best"};

const ToolbarBitmap kShellBitmaps[] = {
    {128, kStandard, std::size(kStandard)},
    {148, kModel, std::size(kModel)},
    {189, kShow, std::size(kShow)},
    {145, kCircuit, std::size(kCircuit)},
};

}  // namespace

ToolbarBitmapTable ShellBitmaps() { return {kShellBitmaps, std::size(kShellBitmaps)}; }

const ToolbarBitmap* BuiltInBitmap(unsigned id) {
    for (ToolbarBitmapTable table : {ShellBitmaps()})
        for (std::size_t i = 0; i < table.count; ++i)
            if (table.entries[i].id == id) return &table.entries[i];
    return nullptr;
}

}  // namespace Lexipack
