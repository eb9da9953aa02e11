// Programs started from an argument vector: the exit code reads 259 while
// a program runs and its own code afterwards, a time limit ends a program
// that overruns it, and no child is left behind. Another instance counts
// only when it is this user's and works on the same registry.

#include "study/atelion/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
