// Programs started from an argument vector: the exit code reads 259 while
// a program runs and its own code afterwards, a time limit ends a program
// that overruns it, and no child is left behind.

#include "study/atelion/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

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

}  // namespace
