// Programs started from an argument vector: the exit code reads 259 while
// a program runs and its own code afterwards, a time limit ends a program
// that overruns it, and no child is left behind. Another instance counts
// only when it is this user's and works on the same registry.

#include "study/atelion/process.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "study/atelion/usable_processors.h"
#include "tests/temp_dir.h"

namespace {

TEST(Process, ExitCodesTimeLimitsAndEnding) {
    EXPECT_EQ(Atelion::GetExitCode(0), -1);
    EXPECT_EQ(Atelion::StartProgram({"/nonexistent/program"}), 0);
    int code = 0;
    EXPECT_FALSE(Atelion::RunAndWait({"/nonexistent/program"}, 0, &code));
    EXPECT_EQ(code, -1);

    struct Row {
        const char* name;
        std::vector<std::string> argv;
        int limitMs;
        bool inTime;
        int code;
    } rows[] = {
        {"success", {"true"}, 0, true, 0},
        {"failure", {"sh", "-c", "exit 3"}, 0, true, 3},
        {"over the limit", {"sleep", "30"}, 200, false, Atelion::kStillActive},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Atelion::RunAndWait(row.argv, row.limitMs, &code), row.inTime);
        EXPECT_EQ(code, row.code);
    }

    const pid_t pid = Atelion::StartProgram({"sleep", "30"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Atelion::GetExitCode(pid), Atelion::kStillActive);
    Atelion::EndProgram(pid);
    EXPECT_EQ(Atelion::GetExitCode(pid), 128 + SIGTERM);
    // Every child was reaped: none is left to wait for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// Stands in for a second instance of the program: this test program
// started again on this case alone, waiting until it is ended.
TEST(OtherInstance, DISABLED_WaitsUntilEnded) {
    for (;;) ::pause();
}

// Sets an environment variable (or removes it, nullopt) for a scope.
class ProcessTestEnv {
  public:
    ProcessTestEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ProcessTestEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    ProcessTestEnv(const ProcessTestEnv&) = delete;
    ProcessTestEnv& operator=(const ProcessTestEnv&) = delete;

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

TEST(OtherInstance, CountsOnlyInstancesOnTheSameRegistry) {
    namespace fs = std::filesystem;
    test_support::TempDir dir;
    const fs::path ours = dir.Path() / "registry";
    fs::create_directories(ours);
    fs::create_directories(dir.Path() / "elsewhere");
    fs::create_symlink(ours, dir.Path() / "link");
    const fs::path config = dir.Path() / "config";
    fs::create_directories(config / "calvora" / "registry");
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    struct Row {
        const char* name;
        std::string ownRoot;                  // this process's registry root
        std::optional<std::string> theirRoot;  // the other's, unset: nullopt
        std::string theirConfig;              // the other's XDG_CONFIG_HOME
        std::string theirFolder;              // the other's working folder
        bool counted;
    } rows[] = {
        {"the same registry", ours.string(), ours.string(), "", "", true},
        {"the same registry through a link", ours.string(), (dir.Path() / "link").string(), "",
         "", true},
        {"the same registry named relative to its folder", ours.string(), "registry", "",
         dir.Path().string(), true},
        {"the default registry of the same configuration folder",
         (config / "calvora" / "registry").string(), std::nullopt, config.string(), "", true},
        {"another registry", ours.string(), (dir.Path() / "elsewhere").string(), "", "", false},
        {"the default registry of another configuration folder", ours.string(), std::nullopt,
         (dir.Path() / "elsewhere").string(), "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pid_t other = 0;
        {
            ProcessTestEnv root("CALVORA_REGISTRY_ROOT", row.theirRoot);
            ProcessTestEnv configHome("XDG_CONFIG_HOME",
                                      row.theirConfig.empty() ? std::optional<std::string>()
                                                              : row.theirConfig);
            other = Atelion::StartProgram({self, "--gtest_filter=OtherInstance.DISABLED_*",
                                           "--gtest_also_run_disabled_tests"},
                                          row.theirFolder, "/dev/null");
        }
        ASSERT_GT(other, 0);
        {
            ProcessTestEnv root("CALVORA_REGISTRY_ROOT", row.ownRoot);
            EXPECT_EQ(Atelion::OtherInstanceRunning(), row.counted);
        }
        Atelion::EndProgram(other, 2000);
        EXPECT_EQ(Atelion::GetExitCode(other), 128 + SIGTERM);
    }
    // With no other instance left, none is counted.
    ProcessTestEnv root("CALVORA_REGISTRY_ROOT", ours.string());
    EXPECT_FALSE(Atelion::OtherInstanceRunning());
}

}  // namespace

namespace usable_processors {

namespace fs = std::filesystem;

cpu_set_t Mask(const std::vector<int>& processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int p : processors) CPU_SET(p, &set);
    return set;
}

// The mount tables' lines, as /proc/self/mountinfo writes them.
const char* kV2Mount = "30 24 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
const char* kHybridMounts =
    "30 24 0:26 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
    "31 24 0:27 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
    "32 24 0:28 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n";
// A container's view: the mount shows its own group, /docker/c1, at the
// mount point.
const char* kContainerV1Mount =
    "40 24 0:27 /docker/c1 /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n";
const char* kEscapedV2Mount = "30 24 0:26 / /my\\040cgroups rw - cgroup2 cgroup2 rw\n";

// The number of processors this process may keep busy: its affinity
// bounded by the CPU quota of its group and of every group above it, a
// part of a processor counting as one. Fake cgroup trees in a folder of
// their own, with the mount table and /proc/self/cgroup that name them.
TEST(UsableProcessors, AffinityBoundedByTheGroupsQuota) {
    struct Row {
        const char* name;
        std::vector<int> affinity;
        const char* mounts;
        const char* cgroups;
        // Files of the fake tree (relative to its folder) and their text.
        std::vector<std::pair<const char*, const char*>> files;
        int expected;
    } rows[] = {
        {"no cgroup mounted: the affinity", {0, 1, 2, 3, 4, 5, 6, 7}, "", "0::/\n", {}, 8},
        {"affinity of two processors of eight (taskset -c 0,1)", {0, 1}, "", "", {}, 2},
        {"affinity not from 0", {3, 5, 6}, "", "", {}, 3},
        {"v2 without a quota",
         {0, 1, 2, 3, 4, 5, 6, 7},
         kV2Mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "max 100000\n"}},
         8},
        {"v2 quota of two processors",
         {0, 1, 2, 3, 4, 5, 6, 7},
         kV2Mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "200000 100000\n"}},
         2},
        {"v2 quota of one and a half processors counts two",
         {0, 1, 2, 3, 4, 5, 6, 7},
         kV2Mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "150000 100000\n"}},
         2},
        {"v2 quota of half a processor counts one",
         {0, 1, 2, 3},
         kV2Mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "50000 100000\n"}},
         1},
        {"v2 quota of a group above",
         {0, 1, 2, 3, 4, 5, 6, 7},
         kV2Mount,
         "0::/slice/job\n",
         {{"sys/fs/cgroup/slice/cpu.max", "300000 100000\n"},
          {"sys/fs/cgroup/slice/job/cpu.max", "max 100000\n"}},
         3},
        {"the least quota on the way up",
         {0, 1, 2, 3, 4, 5, 6, 7},
         kV2Mount,
         "0::/slice/job\n",
         {{"sys/fs/cgroup/slice/cpu.max", "300000 100000\n"},
          {"sys/fs/cgroup/slice/job/cpu.max", "500000 100000\n"}},
         3},
        {"affinity below the quota",
         {0, 1},
         kV2Mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "400000 100000\n"}},
         2},
        {"v2 group the mount does not show: the mount's own",
         {0, 1, 2, 3, 4, 5, 6, 7},
         kV2Mount,
         "0::/elsewhere\n",
         {{"sys/fs/cgroup/cpu.max", "200000 100000\n"}},
         2},
        {"v1 quota (hybrid system)",
         {0, 1, 2, 3, 4, 5, 6, 7},
         kHybridMounts,
         "4:memory:/job\n2:cpu,cpuacct:/job\n0::/job\n",
         {{"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "200000\n"},
          {"sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n"}},
         2},
        {"v1 without a quota",
         {0, 1, 2, 3, 4, 5, 6, 7},
         kHybridMounts,
         "2:cpu,cpuacct:/\n0::/\n",
         {{"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         8},
        {"v1 in a container: its group at the mount point",
         {0, 1, 2, 3, 4, 5, 6, 7},
         kContainerV1Mount,
         "3:cpu:/docker/c1\n",
         {{"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         1},
        {"a mount point with a blank",
         {0, 1, 2, 3},
         kEscapedV2Mount,
         "0::/\n",
         {{"my cgroups/cpu.max", "200000 100000\n"}},
         2},
        {"an unreadable quota bounds nothing",
         {0, 1, 2, 3},
         kV2Mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "two processors\n"}},
         4},
        {"a quota of nothing bounds nothing",
         {0, 1, 2, 3},
         kV2Mount,
         "0::/job\n",
         {{"sys/fs/cgroup/job/cpu.max", "0 100000\n"}},
         4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const test_support::TempDir tree;
        for (const auto& [file, text] : row.files) {
            const fs::path path = tree.Path() / file;
            fs::create_directories(path.parent_path());
            std::ofstream(path) << text;
        }
        EXPECT_EQ(Atelion::UsableProcessorsFrom(Mask(row.affinity), row.cgroups, row.mounts,
                                                tree.Path().string()),
                  row.expected);
    }
}

// This process's own figure follows its affinity, as taskset sets it.
TEST(UsableProcessors, FollowsThisProcesssAffinity) {
    cpu_set_t own;
    CPU_ZERO(&own);
    ASSERT_EQ(::sched_getaffinity(0, sizeof own, &own), 0);
    const int before = Atelion::UsableProcessors();
    EXPECT_GE(before, 1);
    EXPECT_LE(before, CPU_COUNT(&own));
    int first = -1;
    for (int p = 0; p < CPU_SETSIZE && first < 0; ++p)
        if (CPU_ISSET(p, &own)) first = p;
    const cpu_set_t one = Mask({first});
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(Atelion::UsableProcessors(), 1);
    ASSERT_EQ(::sched_setaffinity(0, sizeof own, &own), 0);
    EXPECT_EQ(Atelion::UsableProcessors(), before);
}

}  // namespace usable_processors
