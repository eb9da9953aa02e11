#pragma once
// The program's resource module: where every text, dialog, menu,
// accelerator and picture the program shows is looked up by id.
//
// The layer owns the formats (dialog_template.h, menu_template.h,
// bitmap_template.h, picture_strip.h) and the lookup; a module is a table
// of lookup functions over its own tables. Two modules may be set:
//  - the built-in module, the tables linked into the program, which
//    register themselves as the program starts, before any static
//    initialiser of ordinary priority runs;
//  - the loaded module, the shared module the program loads at start.
// While a loaded module is set every lookup asks it alone, so a module
// built from other tables (another language) changes what the program
// shows without rebuilding the program; else the built-in module answers.
// With neither set every lookup finds nothing.

namespace Resources {

struct DialogTemplate;
struct MenuTemplate;
struct AccelTemplate;
struct ToolbarBitmap;
struct PictureStrip;

// Each lookup gives null for an id the module does not hold; a null
// lookup means the module holds nothing of that kind.
struct ModuleTable {
    unsigned version;  // kModuleVersion of the module's build
    // The text of a string id, UTF-8.
    const char* (*loadString)(unsigned id);
    const DialogTemplate* (*findDialog)(unsigned id);
    const MenuTemplate* (*findMenu)(unsigned id);
    const AccelTemplate* (*findAccelerators)(unsigned id);
    const ToolbarBitmap* (*findBitmap)(unsigned id);
    const PictureStrip* (*findPictureStrip)(unsigned id);
};

// Bumped whenever the table or a format's layout changes: a module of
// another layout is refused at load.
inline constexpr unsigned kModuleVersion = 2;

// The module the program loaded; null: the built-in module answers.
const ModuleTable* LoadedModule();
// Sets (or, with null, clears) the loaded module. The module must stay
// loaded while it is set.
void SetLoadedModule(const ModuleTable* module);

// The tables linked into the program; null when none are.
const ModuleTable* BuiltInModule();
// Sets the built-in module; the table must live as long as the program.
void SetBuiltInModule(const ModuleTable* module);

// The module that answers lookups now: the loaded one, else the built-in
// one; null when neither is set.
const ModuleTable* CurrentModule();

// The answer of the current module's `lookup` for `id`; null when no module
// is set or it has no lookup of that kind.
template <typename T>
const T* AskCurrentModule(const T* (*ModuleTable::*lookup)(unsigned), unsigned id) {
    const ModuleTable* module = CurrentModule();
    if (module == nullptr || module->*lookup == nullptr) return nullptr;
    return (module->*lookup)(id);
}

// The text of a string id, or null when the module has none
// (platform/resources.h has the text functions over it).
const char* FindString(unsigned id);

}  // namespace Resources
