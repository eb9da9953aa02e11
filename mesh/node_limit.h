#pragma once
// How many mesh nodes this process can hold, from what it may use of the
// computer's memory.
//
// Three figures bound a build, and the least of them wins:
// - half the physical memory (the rest is for the solve that follows, the
//   other programs and the system);
// - the address space the process may still take under its own limit
//   (RLIMIT_AS, set by `ulimit -v` or `prlimit --as`): the limit less the
//   process's present virtual size;
// - the memory its control group may still take (a container's cap:
//   cgroup v2 `memory.max`, v1 `memory.limit_in_bytes`, of the process's
//   group and every group above it): the cap less the group's present use,
//   where the inactive file cache (which the kernel gives back on demand)
//   does not count as use.
// The two process figures are headroom: the nodes a model already holds are
// inside the present use, so they are added back to what the headroom
// allows. Every figure is taken at kMeshBytesPerNode a node, and no build
// goes past kMeshNodeCeiling whatever the memory.

#include <cstdint>
#include <string>
#include <vector>

namespace MeshSpace {

// Memory a mesh node costs while a model is meshed (area-mesh nodes and
// edges, the edges' node lists, the front's work arrays and the undo
// records), measured on a built million-node mesh and rounded up.
inline constexpr int64_t kMeshBytesPerNode = 400;
// No build makes more nodes than this, whatever the memory: the model file
// and the solvers count nodes in 32-bit integers, and a mesh this large
// takes minutes to build and far more memory still to solve.
inline constexpr int64_t kMeshNodeCeiling = 50'000'000;

// Which figure set the limit.
enum class MeshLimitBound {
    Ceiling,       // kMeshNodeCeiling (or no figure for the memory at all)
    Physical,      // half the physical memory
    AddressSpace,  // the process's address-space limit
    ControlGroup,  // the control group's memory cap
    Override,      // the tests' override
};

struct MeshNodeLimit {
    int64_t nodes = 0;        // the limit: the least of the figures below
    int64_t memoryNodes = 0;  // half the physical memory / kMeshBytesPerNode
    int64_t ceiling = kMeshNodeCeiling;
    uint64_t memoryBytes = 0;  // the computer's physical memory (0: unknown)
    MeshLimitBound bound = MeshLimitBound::Ceiling;
    // For AddressSpace and ControlGroup: the cap in bytes, what of it was
    // still free when the limit was taken, and the nodes the model held
    // then (counted in the cap's use, added to what the free bytes allow).
    uint64_t capBytes = 0;
    uint64_t freeBytes = 0;
    int64_t nodesHeld = 0;
};

// The texts of one control group's memory files, as read: `limit` is
// memory.max ("max" or bytes; v1: memory.limit_in_bytes), `usage`
// memory.current (v1: memory.usage_in_bytes), `stat` memory.stat (whose
// "inactive_file", v1 "total_inactive_file", is not counted as use). An
// empty or unreadable limit is no cap.
struct CgroupMemoryFiles {
    std::string limit;
    std::string usage;
    std::string stat;
};

// What the limit is derived from.
struct MemoryReadings {
    uint64_t physicalBytes = 0;                   // 0: unknown
    uint64_t addressSpaceLimit = 0;               // RLIMIT_AS in bytes; 0: none
    uint64_t addressSpaceUsed = 0;                // the process's virtual size in bytes
    std::vector<CgroupMemoryFiles> cgroupLevels;  // its group and the groups above
    int64_t nodesHeld = 0;                        // mesh nodes the model holds already
};

// The limit from the readings (a pure function, no override applied).
MeshNodeLimit MeshNodeLimitFrom(const MemoryReadings& readings);

// The memory files of the process's control groups: `procSelfCgroup` and
// `mountInfo` are the texts of /proc/self/cgroup and /proc/self/mountinfo,
// `root` is put before every mount point (empty for the real system). The
// group's own files come first, then those of each group above it up to the
// mount's root; v2 and v1 memory hierarchies both count. Levels without a
// limit file are left out.
std::vector<CgroupMemoryFiles> ReadCgroupMemoryFiles(const std::string& procSelfCgroup,
                                                     const std::string& mountInfo,
                                                     const std::string& root = {});

// This process now.
MemoryReadings ReadMemoryReadings(int64_t nodesHeld = 0);

// The limit on this computer for this process (the tests' override
// replacing its node count). While a build runs (MeshBuildLimitScope) it is
// the figure the build started with: the process's own use grows as the
// build meshes, and that growth is what the limit allows for.
MeshNodeLimit CurrentMeshNodeLimit();
// Tests: a positive value replaces the limit's node count until it is set
// back to 0.
void SetMeshNodeLimitOverride(int64_t nodes);

// Takes the limit once for a build on this thread (with the nodes the model
// holds) and keeps it for CurrentMeshNodeLimit until the scope ends. Nested
// scopes keep the outer figure.
class MeshBuildLimitScope {
  public:
    explicit MeshBuildLimitScope(int64_t nodesHeld);
    ~MeshBuildLimitScope();
    MeshBuildLimitScope(const MeshBuildLimitScope&) = delete;
    MeshBuildLimitScope& operator=(const MeshBuildLimitScope&) = delete;

  private:
    bool owner = false;
};

// Gives memory freed by a build that did not finish back to the system
// where the allocators would keep it: the pages of the pool chunks' arena
// that no block uses (ChunkArena::ReleaseUnusedPages), and the heap's free
// pages (glibc's malloc_trim).
void ReturnFreedMemory();

}  // namespace MeshSpace
