// Makes the tables linked into a program its built-in resource module.
//
// Only the static library holds this file (the shared module is set as the
// loaded module by the program that loads it). Nothing calls it: the
// library asks the linker to keep it (CMakeLists.txt), and it runs before
// every static initialiser of ordinary priority, so no text is asked for
// before the tables are there.

#include "lexipack/module.h"

extern "C" __attribute__((constructor(101))) void CalvoraRegisterBuiltInResources() {
    Resources::SetBuiltInModule(Lexipack::TablesModule());
}
