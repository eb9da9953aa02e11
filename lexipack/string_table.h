#pragma once
// The string tables of the resource module, one file per area
// (strings_<area>.cpp). An id means one text: no two tables hold the same
// id (a test checks it; the lookup would take the first table's).

#include <cstddef>
#include <vector>

namespace Lexipack {

struct StringEntry {
    unsigned id;
    const char* text;
};

struct StringTable {
    const StringEntry* entries;
    std::size_t count;
};

StringTable ApplicationStrings();
StringTable ProblemStrings();
StringTable StageStrings();
StringTable ProgressStrings();
StringTable DriverStrings();
StringTable SolverInputStrings();
StringTable SolverStrings();
StringTable AssemblyStrings();
StringTable PostStrings();
StringTable WizardStrings();
StringTable FrameworkStrings();
StringTable ShellStrings();
StringTable FrameStrings();
StringTable ProblemSheetStrings();
StringTable ProblemTreeStrings();
StringTable HelpStrings();
StringTable StartupStrings();
StringTable MainFrameStrings();
StringTable ViewsStrings();
StringTable AutomationStrings();
StringTable NonlinearStrings();
StringTable CircuitStrings();
StringTable CircuitEditorStrings();
StringTable ModelPropsStrings();
StringTable ModelEditorStrings();
StringTable CurveEditorStrings();
StringTable LabelPagesStrings();
StringTable DataTreeStrings();
StringTable MagneticPagesStrings();
StringTable HeatPagesStrings();
StringTable StressPagesStrings();
StringTable AcPagesStrings();
StringTable SolveWindowStrings();
StringTable PeriodicStrings();
StringTable FieldWindowStrings();
StringTable PictureDialogsStrings();
StringTable ValuesWindowStrings();
StringTable BeamStrings();
StringTable TimeWindowStrings();
StringTable ResultTablesStrings();
// The label automation objects.
StringTable LabelStrings();
// The circuit window of a result.
StringTable CircuitResultStrings();
// The AC results windows.
StringTable AcResultsStrings();
// The add-in manager and add-in runtime.
StringTable AddinStrings();

// Every table above, in lookup order.
std::vector<StringTable> AllStringTables();

}  // namespace Lexipack
