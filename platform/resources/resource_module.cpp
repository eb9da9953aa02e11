#include "platform/resources/resource_module.h"

#include <atomic>

namespace Resources {
namespace {

// Constant-initialised, so a module registered by a static initialiser is
// never overwritten by this file's own initialisation.
std::atomic<const ModuleTable*> g_loaded{nullptr};
std::atomic<const ModuleTable*> g_builtIn{nullptr};

}  // namespace

const ModuleTable* LoadedModule() { return g_loaded.load(); }
void SetLoadedModule(const ModuleTable* module) { g_loaded.store(module); }

const ModuleTable* BuiltInModule() { return g_builtIn.load(); }
void SetBuiltInModule(const ModuleTable* module) { g_builtIn.store(module); }

const ModuleTable* CurrentModule() {
    if (const ModuleTable* loaded = g_loaded.load()) return loaded;
    return g_builtIn.load();
}

const char* FindString(unsigned id) { return AskCurrentModule(&ModuleTable::loadString, id); }

}  // namespace Resources
