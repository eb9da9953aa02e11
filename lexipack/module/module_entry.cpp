// The entry point of the shared resource module: the table of its own
// lookups. Only this symbol leaves the module (see CMakeLists.txt).

#include "lexipack/module.h"

extern "C" __attribute__((visibility("default"))) const Lexipack::ModuleTable*
CalvoraLexipackModule() {
    static const Lexipack::ModuleTable table = {
        Lexipack::kModuleVersion, &Lexipack::BuiltInString,       &Lexipack::BuiltInDialog,
        &Lexipack::BuiltInMenu,   &Lexipack::BuiltInAccelerators, &Lexipack::BuiltInBitmap,
    };
    return &table;
}
