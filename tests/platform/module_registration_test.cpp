// The registration of in-process servers: the entry points called in this
// process and through calvora-regsvr in a process of its own, and each way
// it can fail.

#include "platform/com/module_registration.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/temp_dir.h"

namespace {

// A log that does not exist reads as empty text, which the rows that never reach an entry point
// rely on.
std::string RegistrationLog(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ModuleRegistration, CallsTheEntryPointsAndReportsFailures) {
    test_support::TempDir dir;
    const std::string log = dir.File("log.txt");
    // The test library is loaded into this process, so it sees these variables. The failure switch
    // is cleared first in case it was inherited.
    setenv("CALVORA_TEST_SERVER_LOG", log.c_str(), 1);
    unsetenv("CALVORA_TEST_SERVER_FAIL");
    std::string message;
    // The second argument chooses the direction: false registers, true unregisters. The log
    // gathers both calls in order.
    EXPECT_EQ(CallModuleRegistration(CALVORA_TEST_SERVER, false, &message), ModuleRegistrationResult::kDone);
    EXPECT_EQ(CallModuleRegistration(CALVORA_TEST_SERVER, true, &message), ModuleRegistrationResult::kDone);
    EXPECT_EQ(RegistrationLog(log), "register\nunregister\n");
    setenv("CALVORA_TEST_SERVER_FAIL", "1", 1);
    // The library loads and its entry point is found, but the call itself returns an error, which
    // the message must name.
    EXPECT_EQ(CallModuleRegistration(CALVORA_TEST_SERVER, false, &message),
              ModuleRegistrationResult::kEntryPointFailed);
    EXPECT_NE(message.find("E_FAIL"), std::string::npos) << message;
    unsetenv("CALVORA_TEST_SERVER_FAIL");
    // A file that cannot be loaded is a different result from one that loads but lacks the entry
    // point, as the libm case below shows.
    EXPECT_EQ(CallModuleRegistration(dir.File("missing.so"), false, &message),
              ModuleRegistrationResult::kCannotLoad);
    EXPECT_NE(message.find("missing.so"), std::string::npos);
    // A library that is no server: the C library itself.
    EXPECT_EQ(CallModuleRegistration("libm.so.6", false, &message), ModuleRegistrationResult::kNoEntryPoint);
    EXPECT_NE(message.find("DllRegisterServer"), std::string::npos);
    unsetenv("CALVORA_TEST_SERVER_LOG");
}

TEST(ModuleRegistration, TheToolRunsInAProcessOfItsOwn) {
    test_support::TempDir dir;
    const std::string log = dir.File("log.txt");
    // The exit code tells the failures apart: 1 for no library named, 3 for one that cannot be
    // loaded, 5 for an entry point that failed. The failing server still logs "register", because
    // it was called before it reported the error.
    struct Row {
        const char* name;
        std::string arguments;
        bool fail;
        int exitCode;
        const char* logged;
    } rows[] = {
        {"register", std::string(" /s ") + CALVORA_TEST_SERVER, false, 0, "register\n"},
        {"unregister", std::string(" /u /s ") + CALVORA_TEST_SERVER, false, 0, "unregister\n"},
        {"failing server", std::string(" /s ") + CALVORA_TEST_SERVER, true, 5, "register\n"},
        {"no library", " /s", false, 1, ""},
        {"missing library", " /s " + dir.File("missing.so"), false, 3, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row must start without a log, or lines from the row before would be compared again.
        // A missing file is harmless here.
        std::remove(log.c_str());
        // Assignments in front of a command apply to that command alone, so the failure switch of
        // one row cannot reach the next or this process.
        const std::string command = std::string("CALVORA_TEST_SERVER_LOG=") + log +
                                    (row.fail ? " CALVORA_TEST_SERVER_FAIL=1" : "") + " " +
                                    CALVORA_REGSVR + row.arguments + " 2>/dev/null";
        // std::system returns a wait status, not the exit code, so it has to be unpacked after
        // checking that the command ended normally.
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), row.exitCode);
        EXPECT_EQ(RegistrationLog(log), row.logged);
    }
}

}  // namespace
