// The string lookup of the resource module over every subsystem's table.

#include "lexipack/string_table.h"

#include <unordered_map>
#include <vector>

#include "lexipack/module.h"

namespace {

const std::unordered_map<unsigned, const char*>& Strings() {
    static const std::unordered_map<unsigned, const char*> strings = [] {
        std::unordered_map<unsigned, const char*> map;
        for (Lexipack::StringTable table : Lexipack::AllStringTables()) {
            for (std::size_t i = 0; i < table.count; ++i)
                if (table.entries[i].id != 0)
                    map.emplace(table.entries[i].id, table.entries[i].text);
        }
        return map;
    }();
    return strings;
}

}  // namespace

namespace Lexipack {

std::vector<StringTable> AllStringTables() {
    return {
        ApplicationStrings(),   ProblemStrings(),     StageStrings(),       ProgressStrings(),
        DriverStrings(),        SolverInputStrings(), SolverStrings(),      AssemblyStrings(),
        PostStrings(),          FrameworkStrings(),   ShellStrings(),       FrameStrings(),
        ProblemSheetStrings(),  ProblemTreeStrings(), HelpStrings(),        StartupStrings(),
        MainFrameStrings(),     ViewsStrings(),       AutomationStrings(),  NonlinearStrings(),
        CircuitStrings(),       SolveWindowStrings(), PeriodicStrings(),    ModelEditorStrings(),
        ModelPropsStrings(),    CurveEditorStrings(), LabelPagesStrings(),  DataTreeStrings(),
        MagneticPagesStrings(), HeatPagesStrings(),   StressPagesStrings(), AcPagesStrings(),
        FieldWindowStrings(),   PictureDialogsStrings(), ValuesWindowStrings(), CircuitEditorStrings(),
        BeamStrings(),
        WizardStrings(),
        TimeWindowStrings(),
        ResultTablesStrings(),
        // The label automation objects.
        LabelStrings(),
        // The circuit window of a result.
        CircuitResultStrings(),
        // The AC results windows.
        AcResultsStrings(),
        // The add-in manager and add-in runtime.
        AddinStrings()};
}

const char* BuiltInString(unsigned id) {
    auto it = Strings().find(id);
    return it == Strings().end() ? nullptr : it->second;
}

}  // namespace Lexipack
