#include "platform/native_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// True when something is on disk under the path (following symbolic links).
bool PathExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::status(path, ec));
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::status(path, ec));
}

// A name of a folder and whether the listing said it is a regular file or
// a folder (a symbolic link, or an entry of unknown type, is neither).
struct ListedName {
    std::string name;
    bool fileOrFolder = false;
    bool operator<(const ListedName& other) const { return name < other.name; }
};

// Reads `folder` and keeps its names equal to `name` but for the case of
// ASCII letters, in byte order, in `found`. False when the folder cannot be
// opened as one (missing, not a folder, not readable); a read failing part
// of the way keeps what came before. The folder is read by its descriptor
// alone: a directory stream would first ask the kernel about the folder
// once more.
bool ListNamesMatchingIgnoringCase(const std::string& folder, std::string_view name,
                                   std::vector<ListedName>& found) {
    found.clear();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(dirent64) char buffer[16 * 1024];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view entryName(entry->d_name);
            // The listing's "." and ".." are no names of the folder's own.
            if (entryName == "." || entryName == "..") continue;
            if (EqualsIgnoringAsciiCase(entryName, name))
                found.push_back({std::string(entryName),
                                 entry->d_type == DT_REG || entry->d_type == DT_DIR});
        }
    }
    ::close(fd);
    std::sort(found.begin(), found.end());
    return true;
}

}  // namespace

std::string ToNativePath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    std::size_t i = 0;
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
        (path[0] == '\\' || path[1] == '\\')) {
        // Network name: \\srv\share\... lives under the root here.
        out = "/";
        i = 2;
    } else if (path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' &&
               IsSeparator(path[2])) {
        i = 2;  // drop the drive, keep its root separator
    }
    for (; i < path.size(); ++i) out.push_back(path[i] == '\\' ? '/' : path[i]);
    return out;
}

std::string ToStoredForm(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

std::string FindExistingPath(std::string_view path) {
    if (path.empty()) return {};
    std::string spelt(path);
    if (PathExists(spelt)) return spelt;

    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    const bool absolute = path.front() == '/';
    const bool trailingSeparator = path.back() == '/';

    // The usual miss is a file name stored with other capitals in a folder
    // that is there as spelt. When the folders of the path form a folder,
    // every one of them exists as spelt (the kernel went through each), so
    // the walk below would take each as spelt and then list the last
    // folder; that listing is all that is done here. The path as spelt was
    // just found missing, so its last name is not tried again.
    if (!trailingSeparator && !components.empty() && components.back() != "." &&
        components.back() != "..") {
        std::string folders = absolute ? "/" : "";
        for (std::size_t k = 0; k + 1 < components.size(); ++k) {
            folders += components[k];
            folders += '/';
        }
        // A listing that opens proves the folders a folder; one that does
        // not leaves the answer to the walk.
        std::vector<ListedName> names;
        if (ListNamesMatchingIgnoringCase(folders.empty() ? std::string(".") : folders,
                                          components.back(), names)) {
            if (names.empty()) return {};
            std::string found = folders + names.front().name;
            // A listed file or folder is there; a link may lead nowhere.
            if (names.front().fileOrFolder || PathExists(found)) return found;
            return {};
        }
    }

    std::string result = absolute ? "/" : "";
    for (std::size_t k = 0; k < components.size(); ++k) {
        const std::string_view component = components[k];
        const bool moreFollow = k + 1 < components.size();
        std::string exact = result + std::string(component);
        if (component == "." || component == ".." || PathExists(exact)) {
            result = std::move(exact);
        } else {
            const std::string folder = result.empty() ? std::string(".") : result;
            std::vector<ListedName> names;
            ListNamesMatchingIgnoringCase(folder, component, names);
            if (names.empty()) return {};
            const std::string* chosen = &names.front().name;
            if (moreFollow) {
                for (const ListedName& listed : names) {
                    if (IsFolder(result + listed.name)) {
                        chosen = &listed.name;
                        break;
                    }
                }
            }
            result += *chosen;
        }
        if (moreFollow) result += '/';
    }
    if (trailingSeparator && !components.empty()) result += '/';
    if (result.empty() || !PathExists(result)) return {};
    return result;
}
