/*
 * Searches a fixed sequence of folders for the add-in's help book and returns the first match, or
 * an empty string. SpectrelHelpFile finds the library's own path from the address of one of its
 * functions and passes folder and base name to FindSpectrelHelpFile, which collects all candidates
 * in order of preference before testing them. The answer is kept after the first call, so later
 * changes to the environment or the disk go unnoticed.
 */
#include "addins/spectrel/spectrel_help.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "addins/spectrel/spectrel_texts.h"
#include "platform/program_folders.h"

namespace {

namespace fs = std::filesystem;

std::string SpectrelHelpLower(std::string text) {
    // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A help book is there when its file or its folder of pages is.
bool SpectrelHelpBookExists(const fs::path& file) {
    std::error_code ec;
    if (fs::exists(fs::status(file, ec))) return true;
    // For Help/Spectrel.chm this is Help/spectrel. The caller gets the .chm path even when only
    // the folder exists.
    const fs::path folder = file.parent_path() / SpectrelHelpLower(file.stem().string());
    return fs::is_directory(folder, ec);
}

}  // namespace

std::string FindSpectrelHelpFile(const std::string& moduleFolder, const std::string& baseName,
                                 const std::string& title) {
    std::error_code ec;
    auto canonical = [&](const fs::path& p) {
        fs::path c = fs::weakly_canonical(p, ec);
        // If resolving fails, the path is tidied as text only, so the candidate is still tried.
        return ec ? p.lexically_normal() : c;
    };
    std::vector<std::pair<fs::path, std::string>> candidates;
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("CALVORA_HELP_DIR"); dir != nullptr && *dir != '\0')
        candidates.emplace_back(fs::path(dir), title);
    if (!moduleFolder.empty()) {
        const fs::path folder(moduleFolder);
        candidates.emplace_back(folder, baseName);
        for (const char* help : {"Help", "help"}) {
            const fs::path h1 = canonical(folder / ".." / help);
            const fs::path h2 = canonical(folder / ".." / ".." / help);
            candidates.emplace_back(h1, baseName);
            candidates.emplace_back(h1, title);
            candidates.emplace_back(h2, title);
            candidates.emplace_back(h2, baseName);
        }
        // An installed add-in lies in <prefix>/lib/calvora, its help in
        // <prefix>/share/calvora/help.
        const fs::path shared = canonical(folder / ".." / ".." / "share" / "calvora" / "help");
        candidates.emplace_back(shared, title);
        candidates.emplace_back(shared, baseName);
        // A module of a build folder outside the source tree: the help of
        // the tree it was configured from.
        if (const std::string source = ConfiguredSourceTree(moduleFolder); !source.empty())
            candidates.emplace_back(fs::path(source) / "help", title);
    }
    for (const auto& [dir, name] : candidates) {
        if (name.empty()) continue;
        fs::path file = dir / name;
        // Replaces whatever follows the last dot, so a name like a.b becomes a.chm.
        file.replace_extension(".chm");
        if (SpectrelHelpBookExists(file)) return file.string();
    }
    return {};
}

const std::string& SpectrelHelpFile() {
    static const std::string file = [] {
        Dl_info info{};
        // dladdr returns 0 on failure; with an empty module folder, CALVORA_HELP_DIR is then the
        // only place searched.
        if (dladdr(reinterpret_cast<void*>(&FindSpectrelHelpFile), &info) == 0 ||
            info.dli_fname == nullptr)
            return FindSpectrelHelpFile("", "", SpectrelText(kSpectrelTextTitle));
        const fs::path module(info.dli_fname);
        return FindSpectrelHelpFile(module.parent_path().string(), module.stem().string(),
                                    SpectrelText(kSpectrelTextTitle));
    }();
    return file;
}
