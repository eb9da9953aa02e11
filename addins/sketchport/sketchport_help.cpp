/*
 * Finds the help file by trying a fixed list of folder and name pairs and taking the first that
 * exists. HelpFile supplies the folder and name from the running library's own path and keeps the
 * answer, an empty one included, for the life of the process.
 */
#include "addins/sketchport/sketchport_help.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "addins/sketchport/insert_sketch.h"

namespace Sketchport {

std::string FindHelpFile(const std::string& moduleFolder, const std::string& baseName,
                         const std::string& title) {
    namespace fs = std::filesystem;
    const fs::path folder(moduleFolder);
    std::error_code ec;
    auto canonical = [&](const fs::path& p) {
        fs::path c = fs::weakly_canonical(p, ec);
        // The error code overload does not throw; a folder that cannot be resolved is still tried
        // with its dots removed by text alone.
        return ec ? p.lexically_normal() : c;
    };
    const fs::path h1 = canonical(folder / ".." / "Help");
    const fs::path h2 = canonical(folder / ".." / ".." / "Help");
    const std::pair<const fs::path*, const std::string*> candidates[] = {
        {&folder, &baseName}, {&h1, &baseName}, {&h1, &title}, {&h2, &title}, {&h2, &baseName}};
    for (const auto& [dir, name] : candidates) {
        if (name->empty()) continue;
        fs::path file = *dir / *name;
        file.replace_extension(".chm");
        if (fs::exists(fs::status(file, ec))) return file.string();
    }
    return {};
}

const std::string& HelpFile() {
    static const std::string file = [] {
        Dl_info info{};
        // An address inside this library makes dladdr answer the library's path rather than the
        // main program's.
        if (dladdr(reinterpret_cast<void*>(&FindHelpFile), &info) == 0 || info.dli_fname == nullptr)
            return std::string();
        const std::filesystem::path module(info.dli_fname);
        return FindHelpFile(module.parent_path().string(), module.stem().string(),
                            SketchportString(kIdsTitle));
    }();
    return file;
}

}  // namespace Sketchport
