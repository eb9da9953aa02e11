// Where a program looks for its help: the variable alone when set; else
// beside the program, above it, the installed share folder, and the source
// tree only for a program inside the build folder it was configured with.

#include "platform/program_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Works on the text of the path alone, so the folders need not exist: "a/b/../c" becomes "a/c".
std::string Normal(const fs::path& path) { return path.lexically_normal().string(); }

TEST(ProgramFolders, HelpIsLookedForInItsOrder) {
    // The build folder of these tests is the one the library was built in.
    const fs::path build = fs::path(CALVORA_BUILT_MODULE_DIR).parent_path();
    // Two levels above the fixtures folder, then help. It is normalised because the expected lists
    // are compared as plain strings.
    const std::string sourceHelp = Normal(fs::path(CALVORA_FIXTURES_DIR) / ".." / ".." / "help");
    // The "-copy" row rules out a bare text prefix test: with a build folder /b, "/b-copy/calvex"
    // starts with "/b" but is not inside it, so the source help must be absent. The variable's
    // value comes back untouched, trailing slash included.
    struct Row {
        const char* name;
        // Null leaves the variable unset, while "" sets it to empty; both must give the same
        // folders.
        const char* variable;
        std::string program;
        std::vector<std::string> expected;
    } rows[] = {
        {"an installed program",
         nullptr,
         "/opt/calvora/bin",
         {"/opt/calvora/bin/help", "/opt/calvora/help", "/opt/calvora/share/calvora/help"}},
        {"a program in the build folder also reaches the source tree",
         nullptr,
         Normal(build / "calvex"),
         {Normal(build / "calvex" / "help"), Normal(build / "help"),
          Normal(build / "share" / "calvora" / "help"), sourceHelp}},
        {"the build folder itself",
         nullptr,
         Normal(build),
         {Normal(build / "help"), Normal(build.parent_path() / "help"),
          Normal(build.parent_path() / "share" / "calvora" / "help"), sourceHelp}},
        {"a folder whose name only begins like the build folder's",
         nullptr,
         build.string() + "-copy/calvex",
         {build.string() + "-copy/calvex/help", build.string() + "-copy/help",
          build.string() + "-copy/share/calvora/help"}},
        {"the variable is the only place", "/srv/help/", Normal(build / "calvex"), {"/srv/help/"}},
        {"an empty variable counts as unset",
         "",
         "/opt/calvora/bin",
         {"/opt/calvora/bin/help", "/opt/calvora/help", "/opt/calvora/share/calvora/help"}},
        {"no program folder", nullptr, "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared inside the loop, so each row's setting ends before the next one begins.
        test_support::ScopedEnv variable("CALVORA_HELP_DIR", row.variable);
        EXPECT_EQ(HelpSearchFolders(row.program), row.expected);
    }
}

TEST(ProgramFolders, TheMessageNamesEveryPlace) {
    test_support::ScopedEnv variable("CALVORA_HELP_DIR", nullptr);
    // Commas join the places and "or" comes before the last; a single place, as below, stands
    // alone.
    EXPECT_EQ(DescribeHelpSearchFolders("/opt/calvora/bin"),
              "/opt/calvora/bin/help, /opt/calvora/help or /opt/calvora/share/calvora/help");
    variable.Set("/srv/help");
    EXPECT_EQ(DescribeHelpSearchFolders("/opt/calvora/bin"), "/srv/help");
}

TEST(ProgramFolders, TheProgramFolderIsTheRunningTestsOwn) {
    // On Linux this link names the running executable. The file name is written out here, so
    // renaming the test program means changing it too.
    EXPECT_EQ(fs::path(CurrentProgramFolder()) / "calvora_platform_tests",
              fs::read_symlink("/proc/self/exe"));
}

}  // namespace
