/*
 * Keeps one folder in a profile string and tests it both when writing and when reading, since it
 * may vanish between two runs.
 */
#include "ui/user_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/registry/profile.h"
#include "platform/resources.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kIdsSettingsSection = 550;
constexpr const char* kLastFolderKey = "LastFolder";

// With the error_code overload, a path that can't be examined counts as no folder instead of
// throwing.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

}  // namespace

std::string GetUserStartFolder() {
    const std::string kept =
        AppProfile().GetProfileString(LoadResString(kIdsSettingsSection), kLastFolderKey);
    if (IsFolder(kept)) return kept;
    if (const char* home = std::getenv("HOME"); home != nullptr && IsFolder(home)) return home;
    return "/";
}

void RememberUserFolder(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    // Made absolute, because a relative path would name another folder after a start elsewhere.
    fs::path folder = fs::absolute(fs::path(path), ec);
    if (ec) return;
    // A file, or a path that doesn't exist, gives its parent: /work/a.txt keeps /work.
    if (!fs::is_directory(folder, ec)) folder = folder.parent_path();
    if (!IsFolder(folder.string())) return;
    AppProfile().WriteProfileString(LoadResString(kIdsSettingsSection), kLastFolderKey,
                                    folder.lexically_normal().string());
}
