#pragma once
// The string tables of the resource module, one file per area
// (strings_<area>.cpp). An id means one text: when two tables hold the same
// id, the first table listed in resources.cpp wins.

#include <cstddef>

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

}  // namespace Lexipack
