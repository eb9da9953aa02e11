// Linked into the suites that start programs (Calvex, TGD, Atelpoint,
// Morphadex, ...) as processes: a program a test started must be gone by
// the end of its test suite. An automated Calvex that outlives its last
// client, or a helper nobody reaped, otherwise piles up unseen, one per
// run, on every developer's machine.
//
// The run marks its own environment with a variable of its own before any
// test starts; every process started from it inherits the mark, whatever
// its session or parent (activation starts servers in a session of their
// own). At the end of each test suite the processes of this user that
// carry the mark are given some seconds to end (a server ends after its
// last client has let go); any left is a failure of the suite that names
// it, and it is ended (by its process id: the run started it) so that the
// next suite starts clean.
//
// Nothing here is timed: the grace only bounds the wait for a process that
// would otherwise be waited for without end.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/proc_text.h"

namespace {

constexpr const char* kLeakCheckMarkVariable = "CALVORA_TEST_RUN_MARK";
// How long a process of the run may take to end after its suite: a server
// that lost its last client closes its documents and windows first.
constexpr auto kLeakCheckGrace = std::chrono::seconds(10);

struct LeakCheckProcess {
    pid_t pid;
    std::string command;
};

// The live processes of this user, other than this one, whose environment
// carries `entry` ("NAME=value").
std::vector<LeakCheckProcess> LeakCheckProcessesOfRun(const std::string& entry) {
    std::vector<LeakCheckProcess> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    const uid_t me = ::getuid();
    while (dirent* item = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(item->d_name, &end, 10);
        if (end == item->d_name || *end != '\0' || pid == ::getpid()) continue;
        const std::string base = std::string("/proc/") + item->d_name;
        struct stat info {};
        if (::stat(base.c_str(), &info) != 0 || info.st_uid != me) continue;
        // A process that has ended but is not reaped yet is no longer there
        // to end: its reaper sees to it.
        const std::string stat = test_support::ProcText(base + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') continue;
        const std::string environment = test_support::ProcText(base + "/environ");
        std::size_t at = 0;
        bool marked = false;
        while (at < environment.size()) {
            const std::size_t zero = environment.find('\0', at);
            const std::size_t stop = zero == std::string::npos ? environment.size() : zero;
            if (environment.compare(at, stop - at, entry) == 0) {
                marked = true;
                break;
            }
            at = stop + 1;
        }
        if (!marked) continue;
        std::string command = test_support::ProcText(base + "/cmdline");
        for (char& c : command)
            if (c == '\0') c = ' ';
        found.push_back({static_cast<pid_t>(pid), command});
    }
    ::closedir(proc);
    return found;
}

class ProcessLeakCheck : public ::testing::EmptyTestEventListener {
  public:
    explicit ProcessLeakCheck(std::string entry) : m_entry(std::move(entry)) {}

    void OnTestSuiteEnd(const ::testing::TestSuite& suite) override {
        const auto deadline = std::chrono::steady_clock::now() + kLeakCheckGrace;
        std::vector<LeakCheckProcess> left = LeakCheckProcessesOfRun(m_entry);
        while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
            // Reaps what this process started and has ended meanwhile.
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            // Waiting for other processes to end: there is no event to wait
            // on for a process that is not a child.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            left = LeakCheckProcessesOfRun(m_entry);
        }
        for (const LeakCheckProcess& process : left) {
            ADD_FAILURE() << "process " << process.pid << " (" << process.command
                          << ") started by the suite " << suite.name()
                          << " is still running after it ended; it is ended now";
            ::kill(process.pid, SIGKILL);
        }
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }

  private:
    std::string m_entry;
};

// Marks the run and installs the check before the first test starts. A
// test program that a test of the run started (a probe client) keeps the
// run's mark and checks nothing itself: what it starts belongs to the run,
// and the run itself is marked too.
const bool g_installed = [] {
    if (const char* inherited = std::getenv(kLeakCheckMarkVariable); inherited != nullptr && *inherited != '\0')
        return false;
    std::random_device random;
    const std::string mark = std::to_string(::getpid()) + "-" + std::to_string(random()) + "-" +
                             std::to_string(random());
    ::setenv(kLeakCheckMarkVariable, mark.c_str(), 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new ProcessLeakCheck(std::string(kLeakCheckMarkVariable) + "=" + mark));
    return true;
}();

}  // namespace
