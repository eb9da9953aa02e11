/*
 * Wraps a dlopen handle in an owning object and finds module files in an ordered list of folders.
 * FindProgramModule only yields a path; Open loads one, and Symbol then looks names up in it.
 */
#include "platform/loadable_module.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

std::unique_ptr<LoadableModule> LoadableModule::Open(const std::string& path, std::string* error) {
    // Clears any message left by an earlier loader call.
    dlerror();
    // Never unmapped: windows and tables made from a module's data may keep
    // pointers into it until the process ends.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        if (error != nullptr) {
            const char* reason = dlerror();
            *error = reason != nullptr ? reason : "the library cannot be loaded";
        }
        return nullptr;
    }
    return std::unique_ptr<LoadableModule>(new LoadableModule(handle, path));
}

LoadableModule::~LoadableModule() {
    if (m_handle != nullptr) dlclose(m_handle);
}

void* LoadableModule::Symbol(const char* name) const {
    return m_handle != nullptr ? dlsym(m_handle, name) : nullptr;
}

std::string FindProgramModule(const std::string& fileName, const std::string& programFolder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> folders;
    // A variable that is set but empty counts as unset. Its folder is only tried first; the
    // program's folders still follow.
    if (const char* dir = std::getenv("CALVORA_MODULE_DIR"); dir != nullptr && *dir != '\0')
        folders.emplace_back(dir);
    if (!programFolder.empty()) {
        folders.emplace_back(programFolder);
        folders.emplace_back(fs::path(programFolder) / ".." / "lib" / "calvora");
    }
    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path candidate = folder / fileName;
        // With the error code, a missing or unreadable folder does not throw and the search goes
        // on. Normalising works on the text alone: "/opt/app/../lib/calvora/x.so" becomes
        // "/opt/lib/calvora/x.so".
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    }
    return {};
}
