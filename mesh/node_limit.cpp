/*
 * Works out how many mesh nodes a build may hold on this machine, and hands freed memory back to
 * the system. ReadMemoryReadings gathers the figures from the system (physical memory, address
 * space limit, control group files), and MeshNodeLimitFrom turns them into the smallest limit with
 * the reason for it, without touching the system itself. An override, shared by all threads,
 * replaces the result. While a MeshBuildLimitScope lives, its thread keeps the limit taken at the
 * scope's start, so the memory the build itself uses does not shrink the limit it is held to.
 */
#include "mesh/node_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "base/chunk_arena.h"

namespace MeshSpace {

namespace {

// Zero means no override. Atomic, as one thread may set it while another takes its limit.
std::atomic<int64_t>& NodeLimitOverride() {
    static std::atomic<int64_t> nodes{0};
    return nodes;
}

// Set only while a MeshBuildLimitScope lives on this thread; CurrentMeshNodeLimit answers it
// instead of reading the system again.
thread_local std::optional<MeshNodeLimit> t_buildLimit;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A byte count of a memory file: digits only; "max", an empty text or
// anything else is no figure.
std::optional<uint64_t> ByteCount(std::string_view text) {
    text = Trimmed(text);
    // The largest 64-bit value has 20 digits, so a longer text cannot be a valid figure.
    if (text.empty() || text.size() > 20) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so a 20-digit figure above the 64-bit range gives no value
        // instead of wrapping to a small one.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The value of a "key value" line of memory.stat (0 when absent).
uint64_t StatValue(const std::string& stat, std::string_view key) {
    std::istringstream lines(stat);
    std::string line;
    while (std::getline(lines, line)) {
        const std::string_view view(line);
        // The key must start the line and be followed by a space, so "inactive_file" matches
        // neither "total_inactive_file" nor a longer key that begins with it.
        if (view.size() > key.size() && view.substr(0, key.size()) == key &&
            view[key.size()] == ' ') {
            return ByteCount(view.substr(key.size() + 1)).value_or(0);
        }
    }
    return 0;
}

// At most 1 MB of a small system file; empty when it cannot be read.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text;
    char buffer[4096];
    while (text.size() < (std::size_t{1} << 20) && in.read(buffer, sizeof buffer))
        text.append(buffer, sizeof buffer);
    // The last, partly filled block makes read fail with end of file set, and its bytes are added
    // here. When the size cap ended the loop, end of file is not set and nothing more is added.
    if (in.eof())
        text.append(buffer, static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return text;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A mountinfo path with its octal escapes (\040 for a space) undone.
std::string Unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() &&
            std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
            // Three octal digits make one byte: \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space.
            out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                            (text[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Empty parts are kept, so positions stay meaningful and an empty text gives one empty part. The
// parts are views into the text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

struct Hierarchy {
    bool v2 = false;
    std::string groupPath;  // from /proc/self/cgroup
};

// Appends the memory files of the group at `groupPath` and of every group
// above it, under the mount at `mountPoint` whose root is `mountRoot`.
void CollectLevels(const std::string& mountPoint, const std::string& mountRoot,
                   const std::string& groupPath, bool v2, std::vector<CgroupMemoryFiles>& levels) {
    // The group's path relative to the mount. A mount of a group's own
    // subtree (a container's) shows it at the mount point.
    std::string relative = groupPath;
    // With mount root "/a", group "/a/b" becomes "/b", while "/ab" is no match because the
    // character after the root must be a slash. A group outside the root falls back to the mount
    // point itself.
    if (mountRoot != "/" && !mountRoot.empty()) {
        if (relative.compare(0, mountRoot.size(), mountRoot) == 0 &&
            (relative.size() == mountRoot.size() || relative[mountRoot.size()] == '/')) {
            relative.erase(0, mountRoot.size());
        } else {
            relative.clear();
        }
    }
    // A group outside the process's cgroup namespace is shown with "/.." steps; following them
    // would leave the mount, so only the mount point is read.
    if (relative.find("/..") != std::string::npos) relative.clear();
    while (!relative.empty() && relative.back() == '/') relative.pop_back();
    const char* limitName = v2 ? "/memory.max" : "/memory.limit_in_bytes";
    const char* usageName = v2 ? "/memory.current" : "/memory.usage_in_bytes";
    // For "/a/b" this reads "/a/b", then "/a", then the mount point. Every level counts, since a
    // group is also bound by the limits of those above it. A non-empty path starts with a slash
    // here, so rfind finds one and the loop ends.
    for (;;) {
        const std::string dir = mountPoint + relative;
        // A level without a limit file is passed over; the root group of v2 has none.
        if (FileExists(dir + limitName)) {
            levels.push_back(CgroupMemoryFiles{ReadSmallFile(dir + limitName),
                                               ReadSmallFile(dir + usageName),
                                               ReadSmallFile(dir + "/memory.stat")});
        }
        if (relative.empty()) return;
        relative.erase(relative.rfind('/'));
    }
}

MeshNodeLimit LimitNow(int64_t nodesHeld) {
    MeshNodeLimit limit = MeshNodeLimitFrom(ReadMemoryReadings(nodesHeld));
    // The override wins even when it is larger than the derived limit; the memory figures from the
    // readings stay in the result.
    if (const int64_t override = NodeLimitOverride().load(); override > 0) {
        limit.nodes = override;
        limit.bound = MeshLimitBound::Override;
    }
    return limit;
}

}  // namespace

MeshNodeLimit MeshNodeLimitFrom(const MemoryReadings& readings) {
    MeshNodeLimit limit;
    limit.memoryBytes = readings.physicalBytes;
    // Half the physical memory is granted to the mesh, whatever is in use at the moment.
    limit.memoryNodes = static_cast<int64_t>(readings.physicalBytes / 2 / kMeshBytesPerNode);
    limit.nodes = limit.ceiling;
    limit.bound = MeshLimitBound::Ceiling;
    // Without a figure for the memory the ceiling alone applies.
    if (readings.physicalBytes != 0 && limit.memoryNodes < limit.nodes) {
        limit.nodes = limit.memoryNodes;
        limit.bound = MeshLimitBound::Physical;
    }
    const int64_t held = std::max<int64_t>(readings.nodesHeld, 0);
    // Lowers the limit to the nodes already held plus those the free memory can take, as the held
    // ones are already part of the used bytes. With 200 held and room for 300 more, the limit
    // becomes 500 if it was higher. On a tie the earlier bound stays.
    const auto consider = [&](uint64_t cap, uint64_t used, MeshLimitBound bound) {
        const uint64_t free = cap > used ? cap - used : 0;
        const uint64_t freeNodes = free / static_cast<uint64_t>(kMeshBytesPerNode);
        // Leaving here keeps the cast and the sum below within range when the cap is huge.
        if (freeNodes >= static_cast<uint64_t>(limit.nodes)) return;
        const int64_t nodes = held + static_cast<int64_t>(freeNodes);
        if (nodes >= limit.nodes) return;
        limit.nodes = nodes;
        limit.bound = bound;
        limit.capBytes = cap;
        limit.freeBytes = free;
        limit.nodesHeld = held;
    };
    if (readings.addressSpaceLimit != 0)
        consider(readings.addressSpaceLimit, readings.addressSpaceUsed,
                 MeshLimitBound::AddressSpace);
    for (const CgroupMemoryFiles& level : readings.cgroupLevels) {
        const std::optional<uint64_t> cap = ByteCount(level.limit);
        if (!cap) continue;
        const uint64_t usage = ByteCount(level.usage).value_or(0);
        // v1 counts the groups below in its usage, and so in its "total_"
        // figures; v2 has only the plain ones, which count them too.
        uint64_t inactive = StatValue(level.stat, "total_inactive_file");
        // Also reached when the "total_" figure is present but zero.
        if (inactive == 0) inactive = StatValue(level.stat, "inactive_file");
        // Inactive file cache counts as free, since the kernel can reclaim it: usage 800 with 300
        // inactive is taken as 500. The min keeps the subtraction from wrapping if the files were
        // read at different moments.
        consider(*cap, usage - std::min(usage, inactive), MeshLimitBound::ControlGroup);
    }
    return limit;
}

// Works on the texts passed in; `root` is put before every mount point, so a directory tree other
// than the system's can be read.
std::vector<CgroupMemoryFiles> ReadCgroupMemoryFiles(const std::string& procSelfCgroup,
                                                     const std::string& mountInfo,
                                                     const std::string& root) {
    // The process's group in each hierarchy that carries memory.
    std::optional<std::string> v2Path;
    std::optional<std::string> v1Path;
    for (const std::string_view line : Split(procSelfCgroup, '\n')) {
        const std::size_t first = line.find(':');
        // Only the first two colons separate fields, so a path may itself contain colons.
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::string_view id = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string path(Trimmed(line.substr(second + 1)));
        if (path.empty() || path.front() != '/') continue;
        // The v2 entry has the form "0::/path", with no controllers named.
        if (id == "0" && controllers.empty()) {
            v2Path = path;
            continue;
        }
        for (const std::string_view c : Split(controllers, ','))
            if (c == "memory") v1Path = path;
    }

    std::vector<CgroupMemoryFiles> levels;
    for (const std::string_view line : Split(mountInfo, '\n')) {
        // The number of optional fields before this separator varies, so the fields after it are
        // counted from here: file system type first, super options third.
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos) continue;
        const std::vector<std::string_view> before = Split(line.substr(0, dash), ' ');
        const std::vector<std::string_view> after = Split(line.substr(dash + 3), ' ');
        if (before.size() < 5 || after.size() < 3) continue;
        const std::string mountRoot = Unescaped(before[3]);
        // For the mount point "/" the loop below leaves an empty string, to which CollectLevels
        // adds paths that start with a slash.
        std::string mountPoint = root + Unescaped(before[4]);
        while (!mountPoint.empty() && mountPoint.back() == '/') mountPoint.pop_back();
        if (after[0] == "cgroup2" && v2Path) {
            CollectLevels(mountPoint, mountRoot, *v2Path, true, levels);
            v2Path.reset();  // one mount is enough
        } else if (after[0] == "cgroup" && v1Path) {
            // Each v1 controller may have its own mount; the super options tell which one carries
            // memory.
            bool memory = false;
            for (const std::string_view option : Split(Trimmed(after[2]), ','))
                memory = memory || option == "memory";
            if (!memory) continue;
            CollectLevels(mountPoint, mountRoot, *v1Path, false, levels);
            v1Path.reset();
        }
    }
    return levels;
}

// A figure that cannot be read keeps its default, and MeshNodeLimitFrom skips a physical size or
// address space limit of 0.
MemoryReadings ReadMemoryReadings(int64_t nodesHeld) {
    MemoryReadings readings;
    readings.nodesHeld = nodesHeld;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        readings.physicalBytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    rlimit addressSpace{};
    if (getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
        // Zero stands for "no limit" in the readings, so a real limit of 0 is raised to 1 byte to
        // still count.
        readings.addressSpaceLimit = std::max<uint64_t>(addressSpace.rlim_cur, 1);
        // The first figure of statm is the virtual size in pages.
        const std::string statm = ReadSmallFile("/proc/self/statm");
        const std::optional<uint64_t> sizePages = ByteCount(statm.substr(0, statm.find(' ')));
        if (sizePages && pageSize > 0)
            readings.addressSpaceUsed = *sizePages * static_cast<uint64_t>(pageSize);
    }
    readings.cgroupLevels = ReadCgroupMemoryFiles(ReadSmallFile("/proc/self/cgroup"),
                                                  ReadSmallFile("/proc/self/mountinfo"));
    return readings;
}

// Outside a build scope each call reads the system afresh and counts no nodes as held.
MeshNodeLimit CurrentMeshNodeLimit() {
    if (t_buildLimit) return *t_buildLimit;
    return LimitNow(0);
}

// Zero or a negative count removes the override. A build scope already open keeps the limit it
// took.
void SetMeshNodeLimitOverride(int64_t nodes) {
    NodeLimitOverride().store(std::max<int64_t>(nodes, 0));
}

// An inner scope on the same thread changes nothing: the outer one's limit and node count stay in
// force, and only the scope that set the limit clears it.
MeshBuildLimitScope::MeshBuildLimitScope(int64_t nodesHeld) {
    if (t_buildLimit) return;
    t_buildLimit = LimitNow(nodesHeld);
    owner = true;
}

MeshBuildLimitScope::~MeshBuildLimitScope() {
    if (owner) t_buildLimit.reset();
}

void ReturnFreedMemory() {
    ChunkArena::ReleaseUnusedPages();
#if defined(__GLIBC__)
    // Asks glibc to give free heap memory back to the system, which it otherwise may keep for
    // later allocations.
    malloc_trim(0);
#endif
}

}  // namespace MeshSpace
