#pragma once
// Dialog templates: a dialog's caption, size and controls, laid out in
// dialog units (a quarter of the dialog font's average character width
// across, an eighth of its height down), as the window layer builds them
// into dialogs and property pages. The program's templates come from its
// resource module (resource_module.h); an id names one template.

#include <cstddef>
#include <cstdint>

namespace Resources {

struct DialogControl {
    const char* className;  // "Button", "Edit", "Static", "ComboBox", "ListBox", ...
    const char* text;       // caption (may hold formatted-text markup)
    int id;                 // control id; -1 for static texts nobody addresses
    int x, y, cx, cy;       // dialog units
    std::uint32_t style;    // window and control style bits (WS_CHILD is implied)
    std::uint32_t exStyle;
};

struct DialogTemplate {
    unsigned id;
    const char* caption;
    int cx, cy;  // client size in dialog units
    std::uint32_t style;
    const DialogControl* controls;
    std::size_t count;
};

// The template of an id in the program's resource module, or null when the
// module has none.
const DialogTemplate* FindDialogTemplate(unsigned id);

}  // namespace Resources
