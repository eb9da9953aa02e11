// The entry point of the shared resource module: the table of its own
// lookups. Only this symbol leaves the module (see CMakeLists.txt).

#include "lexipack/module.h"

extern "C" __attribute__((visibility("default"))) const Resources::ModuleTable*
CalvoraLexipackModule() {
    return Lexipack::TablesModule();
}
