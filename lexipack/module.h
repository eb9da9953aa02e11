#pragma once
// The resource module as a loadable library.
//
// Every table of this folder is built twice: into the static library the
// program's libraries link (so that they, their tests and the batch tools
// have their texts without loading anything), and into the shared module
// `Lexipack.so`, which `Calvex` loads at start and makes the resource
// module of the whole program. While a loaded module is set, every lookup
// (strings, dialogs, menus, accelerators, tool-bar pictures) asks it: a
// module built from other tables (another language) changes what the
// program shows without rebuilding the program.

#include "lexipack/bitmap_template.h"
#include "lexipack/dialog_template.h"
#include "lexipack/menu_template.h"

namespace Lexipack {

struct ModuleTable {
    unsigned version;  // kModuleVersion of the module's build
    // The text of a string id; null when the module has none.
    const char* (*loadString)(unsigned id);
    const DialogTemplate* (*findDialog)(unsigned id);
    const MenuTemplate* (*findMenu)(unsigned id);
    const AccelTemplate* (*findAccelerators)(unsigned id);
    const ToolbarBitmap* (*findBitmap)(unsigned id);
};

// Bumped whenever the table or a template's layout changes: a module of
// another layout is refused at load.
inline constexpr unsigned kModuleVersion = 1;

// The name of the entry point of the shared module.
inline constexpr const char* kModuleEntryPoint = "CalvoraLexipackModule";
using ModuleEntryPoint = const ModuleTable* (*)();

// The module the program loaded; null: the tables built into the program.
const ModuleTable* LoadedModule();
// Sets (or, with null, clears) the loaded module. The module must stay
// loaded while it is set.
void SetLoadedModule(const ModuleTable* module);

// The built-in lookups (what the loaded module's own table points to).
const char* BuiltInString(unsigned id);
const DialogTemplate* BuiltInDialog(unsigned id);
const MenuTemplate* BuiltInMenu(unsigned id);
const AccelTemplate* BuiltInAccelerators(unsigned id);
const ToolbarBitmap* BuiltInBitmap(unsigned id);

}  // namespace Lexipack
