// The mesh node limit from the memory the process may use: half the
// physical memory, its address-space limit and its control group's cap, the
// least of them winning; the control groups' files as the kernel writes
// them (cgroup v2 and v1, "max" and v1's "unlimited" figure); and the words
// of a refusal naming the figure that set the limit.

#include "mesh/node_limit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mesh/mesh_driver.h"
#include "tests/temp_dir.h"

namespace {

using namespace MeshSpace;

// One set of memory readings and the limit they must give, with sizes in bytes. Physical memory
// counts for half; address space and control groups count for what their use leaves of the cap.
// The smallest of these, at 400 bytes a node, gives the limit unless the ceiling of 50,000,000 is
// lower.
struct LimitRow {
    const char* name;
    // 0 stands for no figure; with no other source given, the ceiling then decides.
    uint64_t physical;
    uint64_t asLimit;  // 0: none
    // The use may exceed the cap: 2 GB used of 1 GB must give 0 nodes, not the huge figure an
    // unsigned subtraction would wrap to.
    uint64_t asUsed;
    // Each level holds the raw text of limit, use and statistics, in that order. The level with
    // the least left decides: a parent capped at 2.0 GB with 0.4 GB used leaves 1.6 GB, or
    // 4,000,000 nodes, although the process's own group says max.
    std::vector<CgroupMemoryFiles> cgroups;  // own group first
    // Nodes the model already has. Their memory is part of asUsed, so they are added back: 6 GB
    // less 2 GB used leaves room for 10,000,000 nodes, and the 1,000,000 held make 11,000,000.
    int64_t held;
    int64_t nodes;  // expected: worked by hand at 400 bytes a node
    MeshLimitBound bound;
    // A fragment matched as it stands, so a rounded figure such as 5.2 GB has to agree to the
    // digit.
    const char* words;  // in the refusal's text
};

// Decimal, not a power of two, so that the quotients come out whole: half of 16 GB is
// 8,000,000,000 bytes, or 20,000,000 nodes.
constexpr uint64_t GB = 1'000'000'000;

// The capped cgroup rows also fix what counts as use: inactive file cache is taken off, since the
// kernel can reclaim it. In the v1 row the total_ figure, which includes the groups below, is
// preferred to the plain one: 1.0 GB less 0.4 GB is 0.6 GB used, leaving 3.4 of 4.0 GB and
// 8,500,000 nodes.
TEST(MeshNodeLimit, TheLeastOfPhysicalMemoryAddressSpaceAndControlGroupWins) {
    // Where all three sources are given and the group wins, half of 32 GB would allow 40,000,000
    // nodes, the 8 GB of address space left 20,000,000, and the group's 5 GB 12,500,000. Damaged
    // text such as 12x or -1 must count as no cap, not as 12 or as nothing left.
    const LimitRow rows[] = {
        {"half of 16 GB",
         16 * GB,
         0,
         0,
         {},
         0,
         20'000'000,
         MeshLimitBound::Physical,
         "half of its 16.0 GB of memory at 400 bytes a node"},
        {"half of 64 GB passes the ceiling",
         64 * GB,
         0,
         0,
         {},
         0,
         50'000'000,
         MeshLimitBound::Ceiling,
         "never more than 50,000,000"},
        {"no figure for the memory",
         0,
         0,
         0,
         {},
         0,
         50'000'000,
         MeshLimitBound::Ceiling,
         "never more than 50,000,000"},
        // The reported machine: 25 GB, capped at 6 GB, 1 GB taken.
        {"address space capped at 6 GB",
         25 * GB,
         6 * GB,
         1 * GB,
         {},
         0,
         12'500'000,
         MeshLimitBound::AddressSpace,
         "the 5.0 GB left of the 6.0 GB of address space this program may use"},
        {"address-space cap above half the memory",
         8 * GB,
         64 * GB,
         1 * GB,
         {},
         0,
         10'000'000,
         MeshLimitBound::Physical,
         "half of its 8.0 GB"},
        {"address space used past its cap",
         16 * GB,
         1 * GB,
         2 * GB,
         {},
         0,
         0,
         MeshLimitBound::AddressSpace,
         "the 0.0 GB left of the 1.0 GB of address space"},
        {"the model's nodes are in the use and count again",
         25 * GB,
         6 * GB,
         2 * GB,
         {},
         1'000'000,
         11'000'000,
         MeshLimitBound::AddressSpace,
         "besides the 1,000,000 nodes"},
        {"cgroup v2 without cap",
         16 * GB,
         0,
         0,
         {{"max\n", "123456789\n", "anon 1\n"}},
         0,
         20'000'000,
         MeshLimitBound::Physical,
         "half of its 16.0 GB"},
        {"cgroup v2 capped at 6 GB, inactive cache not counted",
         25 * GB,
         0,
         0,
         {{"6000000000\n", "1000000000\n", "anon 800000000\ninactive_file 200000000\n"}},
         0,
         13'000'000,
         MeshLimitBound::ControlGroup,
         "the 5.2 GB left of the 6.0 GB of memory its control group may use"},
        {"cgroup v1 unlimited",
         16 * GB,
         0,
         0,
         {{"9223372036854771712\n", "2528493568\n", "total_inactive_file 0\n"}},
         0,
         20'000'000,
         MeshLimitBound::Physical,
         "half of its 16.0 GB"},
        {"cgroup v1 capped at 4 GB, the groups below counted",
         16 * GB,
         0,
         0,
         {{"4000000000\n", "1000000000\n",
           "inactive_file 100000000\ntotal_inactive_file 400000000\n"}},
         0,
         8'500'000,
         MeshLimitBound::ControlGroup,
         "the 3.4 GB left of the 4.0 GB of memory"},
        {"a parent group tighter than the process's own",
         16 * GB,
         0,
         0,
         {{"max\n", "500\n", ""}, {"2000000000\n", "400000000\n", ""}},
         0,
         4'000'000,
         MeshLimitBound::ControlGroup,
         "the 1.6 GB left of the 2.0 GB"},
        {"all three, the group least",
         32 * GB,
         10 * GB,
         2 * GB,
         {{"6000000000\n", "1000000000\n", ""}},
         0,
         12'500'000,
         MeshLimitBound::ControlGroup,
         "control group"},
        {"all three, the address space least",
         32 * GB,
         3 * GB,
         1 * GB,
         {{"6000000000\n", "1000000000\n", ""}},
         0,
         5'000'000,
         MeshLimitBound::AddressSpace,
         "address space"},
        {"unreadable and damaged files are no cap",
         16 * GB,
         0,
         0,
         {{"", "", ""}, {"12x\n", "5\n", ""}, {"-1\n", "5\n", ""}},
         0,
         20'000'000,
         MeshLimitBound::Physical,
         "half of its 16.0 GB"},
    };
    for (const LimitRow& row : rows) {
        SCOPED_TRACE(row.name);
        MemoryReadings readings;
        readings.physicalBytes = row.physical;
        readings.addressSpaceLimit = row.asLimit;
        readings.addressSpaceUsed = row.asUsed;
        readings.cgroupLevels = row.cgroups;
        readings.nodesHeld = row.held;
        const MeshNodeLimit limit = MeshNodeLimitFrom(readings);
        EXPECT_EQ(limit.nodes, row.nodes);
        EXPECT_EQ(limit.bound, row.bound);
        // The first three arguments are the same for each row, so the texts differ through the
        // limit alone.
        const std::string text = MeshRefusedText(1e9, 0.001, 1, limit);
        EXPECT_NE(text.find(row.words), std::string::npos) << text;
        // The ceiling is named whichever source set the limit.
        EXPECT_NE(text.find("never more than 50,000,000"), std::string::npos) << text;
    }
}

struct CgroupRow {
    const char* name;
    // Lines read number:controllers:path, and v2 has number 0 and no controllers. In the v1 row
    // the memory line's path, /process_api/ab41, must be followed, not the bare / of the v2 line.
    std::string procSelfCgroup;
    std::string mountInfo;
    // Written as path=contents and split at the first '=', so a path must not contain that sign.
    std::vector<std::string> limitFiles;  // relative to the fake root, with their contents
    // The texts come back unparsed, newline and "max" included. A level without a limit file gives
    // no entry, as at the top of the mount in the nested v2 row.
    std::vector<std::string> expected;    // the limits read, own group first
};

// Files laid out as the kernel shows them, under a folder standing for "/".
TEST(MeshNodeLimit, ControlGroupFilesAreFoundForTheProcessAndTheGroupsAboveIt) {
    // The fourth field is the part of the hierarchy that is mounted, the fifth the place it is
    // mounted at. A group's folder is its path less the mounted part: with /docker/abc for both,
    // nothing is left and memory.max lies directly in /sys/fs/cgroup.
    const std::string v2Mount = "41 31 0:38 / /sys/fs/cgroup rw,relatime - cgroup2 cgroup2 rw\n";
    const CgroupRow rows[] = {
        {"v2, a container's own namespace",
         "0::/\n",
         v2Mount,
         {"sys/fs/cgroup/memory.max=6000000000\n"},
         {"6000000000\n"}},
        {"v2, a nested group under a mount of the whole tree",
         "0::/user.slice/app.scope\n",
         v2Mount,
         {"sys/fs/cgroup/user.slice/app.scope/memory.max=max\n",
          "sys/fs/cgroup/user.slice/memory.max=3000000000\n"},
         {"max\n", "3000000000\n"}},
        {"v2, a mount of the group's own subtree",
         "0::/docker/abc\n",
         "41 31 0:38 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         {"sys/fs/cgroup/memory.max=2000000000\n"},
         {"2000000000\n"}},
        {"v1 memory beside a v2 tree without the memory controller",
         "4:memory:/process_api/ab41\n1:cpu:/\n0::/\n",
         "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
         "32 31 0:29 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
         "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
         "41 31 0:38 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n",
         {"sys/fs/cgroup/memory/process_api/ab41/memory.limit_in_bytes=4000000000\n",
          "sys/fs/cgroup/memory/process_api/memory.limit_in_bytes=9223372036854771712\n",
          "sys/fs/cgroup/memory/memory.limit_in_bytes=9223372036854771712\n",
          "sys/fs/cgroup/cpu/process_api/ab41/memory.limit_in_bytes=1\n"},
         {"4000000000\n", "9223372036854771712\n", "9223372036854771712\n"}},
        {"no control group at all", "", "", {}, {}},
        {"a path climbing out of the mount is not followed",
         "0::/../../etc\n",
         v2Mount,
         {"sys/fs/cgroup/memory.max=1000\n"},
         {"1000\n"}},
    };
    for (const CgroupRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A folder for each row, because several rows use the same paths and a file left by one
        // would be read as a level of another.
        test_support::TempDir root;
        for (const std::string& file : row.limitFiles) {
            const std::size_t eq = file.find('=');
            const std::filesystem::path path = root.Path() / file.substr(0, eq);
            std::filesystem::create_directories(path.parent_path());
            root.Make(path.lexically_relative(root.Path()).string(), file.substr(eq + 1));
        }
        // The root goes before the mount points, so /sys/fs/cgroup is looked up in the folder and
        // not on the machine running the test.
        const std::vector<CgroupMemoryFiles> levels =
            ReadCgroupMemoryFiles(row.procSelfCgroup, row.mountInfo, root.Path().string());
        std::vector<std::string> limits;
        for (const CgroupMemoryFiles& level : levels) limits.push_back(level.limit);
        // Comparing whole vectors checks order and count too: the cpu hierarchy's limit of 1, or a
        // level read twice, would fail here.
        EXPECT_EQ(limits, row.expected);
    }
}

}  // namespace
