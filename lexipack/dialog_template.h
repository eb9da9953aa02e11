#pragma once
// The dialog templates of the resource module, in the window layer's format
// (platform/resources/dialog_template.h).
//
// The tables live in dialogs_<area>.cpp, one file per area; an id names one
// template.

#include <cstddef>
#include <vector>

#include "platform/resources/dialog_template.h"

namespace Lexipack {

using Resources::DialogControl;
using Resources::DialogTemplate;

struct DialogTable {
    const DialogTemplate* entries;
    std::size_t count;
};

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
DialogTable BeamDialogs();
DialogTable WizardDialogs();
DialogTable TimeWindowDialogs();
DialogTable ResultTablesDialogs();
// The impedance wizard of AC results.
DialogTable ImpedanceWizardDialogs();
// The AC results windows.
DialogTable AcResultsDialogs();
// The add-in manager and its dialogs.
DialogTable AddinDialogs();

// Every table above, in lookup order (an id names one template: no two
// tables hold the same id).
std::vector<DialogTable> AllDialogTables();

}  // namespace Lexipack
