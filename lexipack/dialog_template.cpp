/*
 * Gathers the dialog tables of all areas into one list and finds a template in them by its id.
 * BuiltInDialog builds the list anew on each call and scans it from front to back. The result
 * points into an area's own table, not into the temporary list.
 */
#include "lexipack/dialog_template.h"

#include <vector>

#include "lexipack/module.h"

namespace Lexipack {

std::vector<DialogTable> AllDialogTables() {
    return {
        ShellDialogs(),       ProblemSheetDialogs(), ProblemTreeDialogs(), HelpDialogs(),
        StartupDialogs(),     MainFrameDialogs(),    ViewsDialogs(),       AutomationDialogs(),
        NonlinearDialogs(),   CircuitDialogs(),      SolveWindowDialogs(), ModelPropsDialogs(),
        CurveEditorDialogs(), LabelPagesDialogs(),   DataTreeDialogs(),    MagneticPagesDialogs(),
        HeatPagesDialogs(),   StressPagesDialogs(),  AcPagesDialogs(),
        FieldWindowDialogs(), PictureDialogsDialogs(), ValuesWindowDialogs(), BeamDialogs(),
        WizardDialogs(),
        TimeWindowDialogs(),
        ResultTablesDialogs(),
        // The impedance wizard of AC results.
        ImpedanceWizardDialogs(),
        // The AC results windows.
        AcResultsDialogs(),
        // The add-in manager and its dialogs.
        AddinDialogs()};
}

const DialogTemplate* BuiltInDialog(unsigned id) {
    // The first match wins, so a duplicate id in a later table would never be reached.
    for (DialogTable table : AllDialogTables()) {
        for (std::size_t i = 0; i < table.count; ++i)
            if (table.entries[i].id == id) return &table.entries[i];
    }
    // Null means that no table holds the id.
    return nullptr;
}

}  // namespace Lexipack
