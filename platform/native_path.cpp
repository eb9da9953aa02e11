#include "platform/native_path.h"

#include <algorithm>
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

// Names in `folder` equal to `name` but for the case of ASCII letters, in
// byte order. An unreadable folder has none.
std::vector<std::string> NamesMatchingIgnoringCase(const std::string& folder,
                                                   std::string_view name) {
    std::vector<std::string> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return found;
    const fs::directory_iterator end;
    while (it != end) {
        std::string entry = it->path().filename().string();
        if (EqualsIgnoringAsciiCase(entry, name)) found.push_back(std::move(entry));
        it.increment(ec);
        if (ec) break;
    }
    std::sort(found.begin(), found.end());
    return found;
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

    std::string result = absolute ? "/" : "";
    for (std::size_t k = 0; k < components.size(); ++k) {
        const std::string_view component = components[k];
        const bool moreFollow = k + 1 < components.size();
        std::string exact = result + std::string(component);
        if (component == "." || component == ".." || PathExists(exact)) {
            result = std::move(exact);
        } else {
            const std::string folder = result.empty() ? std::string(".") : result;
            const std::vector<std::string> names = NamesMatchingIgnoringCase(folder, component);
            if (names.empty()) return {};
            const std::string* chosen = &names.front();
            if (moreFollow) {
                for (const std::string& name : names) {
                    if (IsFolder(result + name)) {
                        chosen = &name;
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
