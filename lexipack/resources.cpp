// The lookup of the resource module over every subsystem's string table.

#include "platform/resources.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "lexipack/module.h"
#include "lexipack/string_table.h"

namespace {

const std::unordered_map<unsigned, const char*>& Strings() {
    // Built once, on the first lookup, and safe if threads race to it. The map keeps pointers to
    // the texts, not copies.
    static const std::unordered_map<unsigned, const char*> strings = [] {
        std::unordered_map<unsigned, const char*> map;
        for (Lexipack::StringTable table : Lexipack::AllStringTables()) {
            // Id 0 marks no string and is skipped. emplace keeps the first text of a repeated id,
            // so an id in both ProblemStrings and ShellStrings gets the former's text.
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

// The order decides which table wins for a repeated id: the earlier one.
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
        FieldWindowStrings(),   PictureDialogsStrings(), ValuesWindowStrings()};
}

const char* BuiltInString(unsigned id) {
    auto it = Strings().find(id);
    return it == Strings().end() ? nullptr : it->second;
}

}  // namespace Lexipack

namespace {

// A loaded module replaces the built-in strings completely: if it answers null, the built-in table
// is not tried.
const char* FindString(unsigned id) {
    if (const Lexipack::ModuleTable* module = Lexipack::LoadedModule())
        return module->loadString(id);
    return Lexipack::BuiltInString(id);
}

}  // namespace

// An unknown id gives an empty string, just as an entry with empty text would; HasResString tells
// the two apart.
std::string LoadResString(unsigned id) {
    const char* text = FindString(id);
    return text != nullptr ? std::string(text) : std::string();
}

bool HasResString(unsigned id) { return FindString(id) != nullptr; }
