#pragma once
// Dialog templates of the resource module: a dialog's caption, size and
// controls, laid out in dialog units (a quarter of the dialog font's average
// character width across, an eighth of its height down), as the window
// layer builds them into dialogs and property pages.
//
// The tables live in dialogs_<area>.cpp, one file per area; an id names one
// template.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Lexipack {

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

struct DialogTable {
    const DialogTemplate* entries;
    std::size_t count;
};

// The template of an id, or null when the module has none.
const DialogTemplate* FindDialogTemplate(unsigned id);

// The tables (dialogs_<area>.cpp).
DialogTable ShellDialogs();
DialogTable ProblemSheetDialogs();
DialogTable ProblemTreeDialogs();
DialogTable HelpDialogs();
DialogTable ViewsDialogs();
DialogTable AutomationDialogs();
DialogTable NonlinearDialogs();
DialogTable CircuitDialogs();
DialogTable ModelPropsDialogs();
DialogTable CurveEditorDialogs();
DialogTable LabelPagesDialogs();
DialogTable DataTreeDialogs();
DialogTable MagneticPagesDialogs();
DialogTable HeatPagesDialogs();
DialogTable StressPagesDialogs();
DialogTable AcPagesDialogs();
DialogTable SolveWindowDialogs();
DialogTable StartupDialogs();
DialogTable MainFrameDialogs();
DialogTable FieldWindowDialogs();
DialogTable PictureDialogsDialogs();
DialogTable ValuesWindowDialogs();

// Every table above, in lookup order (an id names one template: no two
// tables hold the same id).
std::vector<DialogTable> AllDialogTables();

}  // namespace Lexipack
