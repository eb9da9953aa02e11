// The types of the Calvora type library (version 5.4).

#include "corvane/type_library.h"

#include <iterator>

namespace {

// The ids differ only in the last two digits of the first group. Adjacent literals join, so "50"
// gives {C0E82B50-2FCB-11D3-BEC8-0080AD0EBF00}.
#define CORVANE_GUID(last2) "{C0E82B" last2 "-2FCB-11D3-BEC8-0080AD0EBF00}"

// Types are looked up by name, so each name may occur only once.
const Corvane::TypeEntry kTypes[] = {
    // Coclasses.
    {"Application", CORVANE_GUID("50")},
    {"Problem", CORVANE_GUID("E1")},
    {"Model", CORVANE_GUID("E2")},
    {"DataDoc", CORVANE_GUID("E3")},
    {"Result", CORVANE_GUID("E4")},
    // Interfaces.
    {"IApplication", CORVANE_GUID("51")},
    {"Window", CORVANE_GUID("52")},
    {"Windows", CORVANE_GUID("53")},
    {"IDocument", CORVANE_GUID("54")},
    {"Documents", CORVANE_GUID("55")},
    {"IProblem", CORVANE_GUID("56")},
    {"IModel", CORVANE_GUID("57")},
    {"IDataDoc", CORVANE_GUID("58")},
    {"IResult", CORVANE_GUID("59")},
    {"Point", CORVANE_GUID("5F")},
    {"Grid", CORVANE_GUID("60")},
    {"ModelWindow", CORVANE_GUID("61")},
    {"Rectangle", CORVANE_GUID("96")},
    {"Constants", CORVANE_GUID("97")},
    {"SolvingState", CORVANE_GUID("B3")},
    {"Links", CORVANE_GUID("B4")},
    {"Link", CORVANE_GUID("B5")},
};

#undef CORVANE_GUID

}  // namespace

// C linkage keeps the symbol name unmangled and equal to kEntryPoint, and default visibility
// exports it from the module. Rename both together.
extern "C" __attribute__((visibility("default"))) const Corvane::TypeLibrary*
CalvoraCorvaneTypeLibrary() {
    // Static, so the returned pointer stays valid while the module is loaded. The values follow
    // the field order of TypeLibrary.
    static const Corvane::TypeLibrary library = {
        Corvane::kTypeLibraryLayout,
        "Calvora",
        "{C0E82B4F-2FCB-11D3-BEC8-0080AD0EBF00}",
        5,
        4,
        kTypes,
        std::size(kTypes),
    };
    return &library;
}
