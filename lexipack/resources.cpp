// The lookup of the resource module over every subsystem's string table.

#include "platform/resources.h"

#include <mutex>
#include <unordered_map>

#include "lexipack/module.h"
#include "lexipack/string_table.h"

namespace {

const std::unordered_map<unsigned, const char*>& Strings() {
    static const std::unordered_map<unsigned, const char*> strings = [] {
        std::unordered_map<unsigned, const char*> map;
        for (Lexipack::StringTable table :
             {Lexipack::ApplicationStrings(),   Lexipack::ProblemStrings(),
              Lexipack::StageStrings(),         Lexipack::ProgressStrings(),
              Lexipack::DriverStrings(),        Lexipack::SolverInputStrings(),
              Lexipack::SolverStrings(),        Lexipack::AssemblyStrings(),
              Lexipack::PostStrings(),          Lexipack::FrameworkStrings(),
              Lexipack::ShellStrings(),         Lexipack::FrameStrings(),
              Lexipack::ProblemSheetStrings(),  Lexipack::ProblemTreeStrings(),
              Lexipack::HelpStrings(),          Lexipack::StartupStrings(),
              Lexipack::MainFrameStrings(),     Lexipack::ViewsStrings(),
              Lexipack::AutomationStrings(),    Lexipack::NonlinearStrings(),
              Lexipack::CircuitStrings(),       Lexipack::SolveWindowStrings(),
              Lexipack::PeriodicStrings(),      Lexipack::ModelEditorStrings(),
              Lexipack::ModelPropsStrings(),    Lexipack::CurveEditorStrings(),
              Lexipack::LabelPagesStrings(),    Lexipack::DataTreeStrings(),
              Lexipack::MagneticPagesStrings(), Lexipack::HeatPagesStrings(),
              Lexipack::StressPagesStrings(),   Lexipack::AcPagesStrings()}) {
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

const char* BuiltInString(unsigned id) {
    auto it = Strings().find(id);
    return it == Strings().end() ? nullptr : it->second;
}

}  // namespace Lexipack

namespace {

const char* FindString(unsigned id) {
    if (const Lexipack::ModuleTable* module = Lexipack::LoadedModule())
        return module->loadString(id);
    return Lexipack::BuiltInString(id);
}

}  // namespace

std::string LoadResString(unsigned id) {
    const char* text = FindString(id);
    return text != nullptr ? std::string(text) : std::string();
}

bool HasResString(unsigned id) { return FindString(id) != nullptr; }
