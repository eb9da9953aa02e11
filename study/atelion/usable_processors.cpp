#include "study/atelion/usable_processors.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Atelion {

namespace {

namespace fs = std::filesystem;

// A quota file is a line; a mount table a few hundred (a busy container
// host's some thousands). What lies past these sizes is not read.
constexpr std::streamsize kLineFileLimit = 1 << 12;
constexpr std::streamsize kTableFileLimit = 1 << 22;

std::string ReadSmallFile(const fs::path& path, std::streamsize limit = kLineFileLimit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(static_cast<std::size_t>(limit), '\0');
    in.read(text.data(), limit);
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, at);) parts.push_back(part);
    return parts;
}

// The mount table writes a blank, tab, newline or backslash of a path as
// an octal escape ("\040").
std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() &&
            text.find_first_not_of("01234567", i + 1) >= i + 4) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 3).c_str(), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool WholeNumber(const std::string& text, long long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 10);
    return end != nullptr && *end == '\0';
}

// Processors a quota of `quota` per `period` keeps busy, rounded up; 0 for
// no quota.
int QuotaProcessors(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    const long long n = (quota + period - 1) / period;
    return static_cast<int>(std::min<long long>(n, INT_MAX));
}

// The quota of one group folder; 0 for none (or none readable).
int GroupQuota(const fs::path& group, bool v2) {
    long long quota = 0, period = 0;
    if (v2) {
        const std::vector<std::string> words = Words(ReadSmallFile(group / "cpu.max"));
        if (words.size() < 2 || words[0] == "max" || !WholeNumber(words[0], &quota) ||
            !WholeNumber(words[1], &period))
            return 0;
    } else {
        const std::vector<std::string> q = Words(ReadSmallFile(group / "cpu.cfs_quota_us"));
        const std::vector<std::string> p = Words(ReadSmallFile(group / "cpu.cfs_period_us"));
        if (q.size() != 1 || p.size() != 1 || !WholeNumber(q[0], &quota) ||
            !WholeNumber(p[0], &period))
            return 0;
    }
    return QuotaProcessors(quota, period);
}

// A mounted hierarchy that holds the CPU controller.
struct CpuHierarchy {
    bool v2 = false;
    std::string root;   // the group the mount shows at its mount point
    std::string point;  // where it is mounted
};

std::vector<CpuHierarchy> CpuHierarchies(const std::string& mounts) {
    std::vector<CpuHierarchy> found;
    std::istringstream lines(mounts);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> words = Words(line);
        const auto dash = std::find(words.begin(), words.end(), "-");
        if (words.size() < 5 || dash == words.end() || words.end() - dash < 4) continue;
        const std::string& type = *(dash + 1);
        CpuHierarchy h;
        if (type == "cgroup2") {
            h.v2 = true;
        } else if (type == "cgroup") {
            const std::vector<std::string> options = Split(*(dash + 3), ',');
            if (std::find(options.begin(), options.end(), "cpu") == options.end()) continue;
        } else {
            continue;
        }
        h.root = Unescaped(words[3]);
        h.point = Unescaped(words[4]);
        found.push_back(h);
    }
    return found;
}

// This process's group in the v2 hierarchy ("0::/path") or in the v1
// hierarchy that holds the CPU controller ("4:cpu,cpuacct:/path"); empty
// when it names none.
std::string OwnGroup(const std::string& cgroups, bool v2) {
    std::istringstream lines(cgroups);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (v2 && id == "0" && controllers.empty()) return path;
        if (!v2) {
            const std::vector<std::string> names = Split(controllers, ',');
            if (std::find(names.begin(), names.end(), "cpu") != names.end()) return path;
        }
    }
    return {};
}

// The least quota of this process's group in `h` and of the groups above
// it, up to the mount point; 0 for none.
int HierarchyQuota(const CpuHierarchy& h, const std::string& cgroups, const std::string& treeRoot) {
    const std::string group = OwnGroup(cgroups, h.v2);
    if (group.empty()) return 0;
    const fs::path top = fs::path(treeRoot + h.point).lexically_normal();
    // The mount shows the hierarchy from its root group on (a container's
    // own group): the process's group lies below it.
    std::string below = group;
    if (h.root != "/" && !h.root.empty()) {
        if (below.rfind(h.root, 0) == 0 &&
            (below.size() == h.root.size() || below[h.root.size()] == '/'))
            below = below.substr(h.root.size());
        else
            below.clear();
    }
    fs::path at = (top / fs::path(below).relative_path()).lexically_normal();
    std::error_code ec;
    // A group this mount does not show (another namespace's path): the
    // mount's own group is the nearest one known.
    if (!fs::is_directory(at, ec)) at = top;
    int least = 0;
    for (;;) {
        const int quota = GroupQuota(at, h.v2);
        if (quota > 0) least = least == 0 ? quota : std::min(least, quota);
        if (at.native().size() <= top.native().size() || !at.has_parent_path()) break;
        at = at.parent_path();
    }
    return least;
}

}  // namespace

int UsableProcessorsFrom(const cpu_set_t& affinity, const std::string& cgroups,
                         const std::string& mounts, const std::string& treeRoot) {
    int usable = std::max(1, CPU_COUNT(&affinity));
    for (const CpuHierarchy& h : CpuHierarchies(mounts)) {
        const int quota = HierarchyQuota(h, cgroups, treeRoot);
        if (quota > 0) usable = std::min(usable, quota);
    }
    return std::max(1, usable);
}

int UsableProcessors() {
    cpu_set_t affinity;
    CPU_ZERO(&affinity);
    if (::sched_getaffinity(0, sizeof affinity, &affinity) != 0) {
        // Without a mask, every processor the machine has.
        const long online = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
        for (long p = 0; p < online && p < CPU_SETSIZE; ++p)
            CPU_SET(static_cast<int>(p), &affinity);
    }
    return UsableProcessorsFrom(affinity, ReadSmallFile("/proc/self/cgroup", kTableFileLimit),
                                ReadSmallFile("/proc/self/mountinfo", kTableFileLimit));
}

}  // namespace Atelion
