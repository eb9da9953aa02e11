/*
 * Works out where a program's files lie, from the folder it runs in and two paths fixed at build
 * time. The help folders come from arithmetic on path texts, and the last of them depends on
 * whether the program's folder, with links resolved, lies inside the build folder. The describing
 * function formats that same list, so a message names exactly the folders a search would try.
 */
#include "platform/program_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Set for this file by the build: the source tree and the build folder it
// was configured with. Empty in a build that does not say.
#ifndef CALVORA_CONFIGURED_SOURCE_DIR
#define CALVORA_CONFIGURED_SOURCE_DIR ""
#endif
#ifndef CALVORA_CONFIGURED_BINARY_DIR
#define CALVORA_CONFIGURED_BINARY_DIR ""
#endif

// Whether `inner` is `outer` or lies below it (both absolute and normal).
bool IsInside(const fs::path& inner, const fs::path& outer) {
    if (outer.empty() || inner.empty()) return false;
    auto o = outer.begin();
    auto i = inner.begin();
    // Whole components are compared, not characters: "/b/build2" is not inside "/b/build", because
    // "build2" differs from "build".
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

fs::path Normal(const fs::path& path) {
    // Links are resolved in the part of the path that exists and the rest is kept, so a folder
    // reached through a link still matches; on an error the path is used as given.
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    return (ec ? path : canonical).lexically_normal();
}

}  // namespace

std::string CurrentProgramFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

std::string ConfiguredSourceTree(const std::string& folder) {
    const fs::path source = CALVORA_CONFIGURED_SOURCE_DIR;
    const fs::path build = CALVORA_CONFIGURED_BINARY_DIR;
    if (folder.empty() || source.empty() || build.empty()) return {};
    if (!IsInside(Normal(fs::path(folder).lexically_normal()), Normal(build))) return {};
    return source.lexically_normal().string();
}

std::vector<std::string> HelpSearchFolders(const std::string& programFolder) {
    if (const char* dir = std::getenv("CALVORA_HELP_DIR"); dir != nullptr && *dir != '\0')
        return {fs::path(dir).lexically_normal().string()};
    std::vector<std::string> folders;
    if (programFolder.empty()) return folders;
    const fs::path program = fs::path(programFolder).lexically_normal();
    folders.push_back((program / "help").lexically_normal().string());
    // The ".." is removed from the text without asking the disk: "/opt/x/bin" gives "/opt/x/help".
    folders.push_back((program / ".." / "help").lexically_normal().string());
    folders.push_back((program / ".." / "share" / "calvora" / "help").lexically_normal().string());
    if (const std::string source = ConfiguredSourceTree(program.string()); !source.empty())
        folders.push_back((fs::path(source) / "help").lexically_normal().string());
    return folders;
}

std::string DescribeHelpSearchFolders(const std::string& programFolder) {
    const std::vector<std::string> folders = HelpSearchFolders(programFolder);
    std::string text;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // With three folders, index 1 is preceded by ", " and index 2, the last, by " or ".
        if (i > 0) text += i + 1 == folders.size() ? " or " : ", ";
        text += folders[i];
    }
    return text;
}
