/*
 * Keeps one shared module pointer, null until set; the atomic covers the pointer, not the module's
 * lifetime.
 */
#include <atomic>

#include "lexipack/module.h"

namespace Lexipack {
namespace {
std::atomic<const ModuleTable*> g_loaded{nullptr};
}  // namespace

const ModuleTable* LoadedModule() { return g_loaded.load(); }
void SetLoadedModule(const ModuleTable* module) { g_loaded.store(module); }

}  // namespace Lexipack
