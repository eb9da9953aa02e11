#pragma once
// A real X server (Xvfb, on a display it picks itself) with a window
// manager (openbox) for one test, and the test run again on it: the
// program's toolkit starts once per process on one platform, so the test
// that needs the desktop runs in a child of its own with CALVORA_QPA=xcb.
// Input goes through the X server with xdotool, as a user's does; an
// xdotool that types while the program runs is started with StartXTools and
// waited for with XToolEnded, from inside the program's event loop. A test
// that runs its own server or programs beside it keeps each in a
// ChildProcess, ended and reaped with it.
//
// Usage, in a test:
//   if (!test_support::OnTheTestsDisplay()) return test_support::RunOnOwnDisplay();
//   ... the test, on its own display ...

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/temp_dir.h"

extern char** environ;

namespace test_support {

// Set in the run on the test's own display.
inline constexpr const char* kXDesktopVariable = "CALVORA_X_DESKTOP_RUN";

inline std::string FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// This process's environment with `changes` (NAME=value) in place of their
// names.
inline std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || change.substr(0, change.find('=')) == name;
        if (!replaced) out.push_back(entry);
    }
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
}

// Starts `argv` with `env`; standard output and error into `output` (none:
// /dev/null), the error output into `errors` instead when given. -1 when it
// cannot start.
inline pid_t StartProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& output = {}, const std::string& errors = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string sink = output.empty() ? "/dev/null" : output;
    posix_spawn_file_actions_addopen(&actions, 1, sink.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors.empty())
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), vars.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for `pid` until `deadline`: its exit status, or -1 when it did not
// end in time (it is then killed and reaped) or did not end normally.
inline int WaitForProgram(pid_t pid, std::chrono::steady_clock::time_point deadline) {
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A process a test started, ended and reaped when it goes.
class ChildProcess {
  public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { End(); }

    // Starts `argv` with `env` (its whole environment); standard output and
    // error go to `output` (appended). `keepFd` becomes descriptor 3 of the
    // child: where Xvfb writes its display (-displayfd 3).
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& output, int keepFd = -1) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
        std::vector<char*> args, vars;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
        vars.push_back(nullptr);
        if (posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), vars.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return m_pid > 0;
    }
    // SIGTERM, then SIGKILL when it has not ended within 10 s; reaped.
    void End() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Kill();
    }
    // SIGKILL, reaped.
    void Kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // False once it has ended (it is reaped then).
    bool Running() {
        if (m_pid <= 0) return false;
        if (::waitpid(m_pid, nullptr, WNOHANG) == 0) return true;
        m_pid = -1;
        return false;
    }
    // Whether it has ended, without waiting: then reaped, with its exit
    // status (-1 when it did not end normally) in `status`.
    bool Ended(int* status) {
        if (m_pid <= 0) return true;
        int raw = 0;
        const pid_t done = ::waitpid(m_pid, &raw, WNOHANG);
        if (done == 0) return false;
        *status = done == m_pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        m_pid = -1;
        return true;
    }
    // Waits for its end until `deadline`: the exit status, or -1 when it did
    // not end normally or in time (it is ended then).
    int Wait(std::chrono::steady_clock::time_point deadline) {
        int status = 0;
        while (m_pid > 0) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (done < 0 || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        End();
        return -1;
    }
    pid_t Pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
};

// Runs a program to its end (at most 20 s): its exit status; its output,
// last line ends cut, into `output` when given.
inline int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr) {
    TempDir scratch;
    const std::string file = scratch.File("out");
    const pid_t pid = StartProgram(argv, EnvironmentWith({}), file);
    if (pid < 0) return -1;
    const int status =
        WaitForProgram(pid, std::chrono::steady_clock::now() + std::chrono::seconds(20));
    if (output != nullptr) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        *output = text.str();
        while (!output->empty() && output->back() == '\n') output->pop_back();
    }
    return status;
}

// xdotool on this run's display, to its end.
inline int XTool(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<std::string> argv = {FindOnPath("xdotool")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, output);
}

// The windows an xdotool search with `args` finds on this run's display.
// A window that goes while the search walks the window tree (a worker's
// out-of-sight windows come and go all through a sweep) ends xdotool with
// an X error, after part of the list or none of it: such a search is made
// again until one walks the whole tree, so that the list neither holds the
// error's lines nor misses a window that stayed (at most 60 s of searches;
// then the ids the last one found).
inline std::vector<unsigned long> SearchWindows(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {FindOnPath("xdotool"), "search"};
    argv.insert(argv.end(), args.begin(), args.end());
    TempDir scratch;
    const std::string outFile = scratch.File("out");
    const std::string errFile = scratch.File("err");
    const auto read = [](const std::string& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<unsigned long> ids;
    while (true) {
        const pid_t pid = StartProgram(argv, EnvironmentWith({}), outFile, errFile);
        // 0: found some; 1: found none, or cut short by an X error.
        const int status =
            pid < 0
                ? -1
                : WaitForProgram(pid, std::chrono::steady_clock::now() + std::chrono::seconds(20));
        ids.clear();
        std::stringstream lines(read(outFile));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
                ids.push_back(std::stoul(line));
        const bool whole = (status == 0 || status == 1) && read(errFile).empty();
        if (whole || std::chrono::steady_clock::now() > deadline) return ids;
    }
}

// The visible top-level windows of process `pid` whose title holds
// `title`, as xdotool finds them on this run's display.
inline std::vector<unsigned long> VisibleWindowsOf(pid_t pid, const std::string& title) {
    return SearchWindows({"--onlyvisible", "--pid", std::to_string(pid), "--name", title});
}

// xdotool runs one after the other on this run's display, each given its
// arguments, with `pauseMs` before each but the first (the user's pace),
// started and left to run while the program takes its events; XToolEnded
// reaps them. A run per step: xdotool's "type" takes every word after it.
inline pid_t StartXTools(const std::vector<std::vector<std::string>>& runs, int pauseMs) {
    const auto quoted = [](const std::string& word) {
        std::string q = "'";
        for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    const std::string xdotool = FindOnPath("xdotool");
    std::string script = "set -e";
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0 && pauseMs > 0) script += "; sleep " + std::to_string(pauseMs / 1000.0);
        script += "; " + quoted(xdotool);
        for (const std::string& word : runs[i]) script += " " + quoted(word);
    }
    return StartProgram({"/bin/sh", "-c", script}, EnvironmentWith({}));
}

// Whether the xdotool runs `pid` have ended (reaped); their status into
// `status`.
inline bool XToolEnded(pid_t pid, int* status) {
    int raw = 0;
    const pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == 0) return false;
    *status = done == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

// The title of the window with the X server's keyboard focus.
inline std::string FocusedTitle() {
    std::string title;
    if (XTool({"getwindowfocus", "getwindowname"}, &title) != 0) return {};
    return title;
}

// An X server with openbox, both ended with the object.
class XSession {
  public:
    // When many servers start at once (tests side by side, other sessions
    // sharing the temporary folder and its display locks), openbox now and
    // then cannot open the display its server named. A server whose openbox
    // does not come up is ended and another started, a few times; Why()
    // then says what each of them said.
    XSession(const std::string& xvfb, const std::string& openbox, const std::string& xdotool,
             const std::string& screen)
        : m_xdotool(xdotool) {
        std::string whyNot;
        for (int attempt = 1; attempt <= 5 && !m_ready; ++attempt) {
            if (attempt > 1) {
                End();
                whyNot += "\n";
            }
            Start(xvfb, openbox, screen);
            if (!m_ready) whyNot += "attempt " + std::to_string(attempt) + ": " + m_why;
        }
        m_why = whyNot;
    }
    ~XSession() { End(); }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Display() const { return m_display; }
    // Why the session is not ready: what the programs said.
    const std::string& Why() const { return m_why; }

  private:
    void Start(const std::string& xvfb, const std::string& openbox, const std::string& screen) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        // The server writes the display number it took to the pipe.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string xvfbLog = m_home.File("xvfb.txt");
        posix_spawn_file_actions_addopen(&actions, 2, xvfbLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {xvfb.c_str(),   "-displayfd", fd.c_str(), "-screen", "0",
                              screen.c_str(), "-nolisten",  "tcp",      nullptr};
        if (posix_spawn(&m_xvfb, xvfb.c_str(), &actions, nullptr, const_cast<char**>(argv),
                        environ) != 0)
            m_xvfb = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_xvfb > 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            m_why = "Xvfb gave no display number: " + ReadText(xvfbLog);
            return;
        }
        m_display = ":" + number;
        // openbox with a home of its own: none of the user's settings.
        const std::string openboxLog = m_home.File("openbox.txt");
        m_openbox =
            StartProgram({openbox},
                         EnvironmentWith({"DISPLAY=" + m_display, "HOME=" + m_home.Path().string(),
                                          "XDG_CONFIG_HOME=" + m_home.Path().string()}),
                         openboxLog);
        // It runs once it answers the desktops' count, which only a window
        // manager sets.
        const auto wmDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string answer;
        while (m_openbox > 0 && std::chrono::steady_clock::now() < wmDeadline) {
            std::vector<std::string> query = {m_xdotool, "get_num_desktops"};
            TempDir scratch;
            const pid_t pid =
                StartProgram(query, EnvironmentWith({"DISPLAY=" + m_display}), scratch.File("out"));
            if (pid > 0 && WaitForProgram(pid, std::chrono::steady_clock::now() +
                                                   std::chrono::seconds(20)) == 0) {
                m_ready = true;
                return;
            }
            answer = ReadText(scratch.File("out"));
            int status = 0;
            if (::waitpid(m_openbox, &status, WNOHANG) == m_openbox) {
                m_openbox = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_why = "openbox on " + m_display + (m_openbox < 0 ? " ended" : " did not answer in 30 s") +
                "; it said: " + ReadText(openboxLog) + "; xdotool said: " + answer +
                "; Xvfb said: " + ReadText(xvfbLog);
    }
    void End() {
        for (pid_t* pid : {&m_openbox, &m_xvfb}) {
            if (*pid <= 0) continue;
            ::kill(*pid, SIGTERM);
            WaitForProgram(*pid, std::chrono::steady_clock::now() + std::chrono::seconds(10));
            *pid = -1;
        }
        m_display.clear();
    }
    static std::string ReadText(const std::string& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_xdotool;
    TempDir m_home;
    pid_t m_xvfb = -1;
    pid_t m_openbox = -1;
    std::string m_display;
    std::string m_why;
    bool m_ready = false;
};

// Whether this run is the one on the test's own display.
inline bool OnTheTestsDisplay() { return std::getenv(kXDesktopVariable) != nullptr; }

// Runs the current test again on a display of its own, with openbox; the
// screen is a common laptop's (1600x1000) unless CALVORA_WM_SCREEN names
// another as Xvfb takes it ("900x600x24", for a developer's pictures). The
// test is skipped, saying why, when a program it needs is missing. The run
// gets `moreEnvironment` (NAME=value) too and ends within `limit`.
inline void RunOnOwnDisplay(const std::vector<std::string>& moreEnvironment = {},
                            std::chrono::seconds limit = std::chrono::seconds(300)) {
    const char* size = std::getenv("CALVORA_WM_SCREEN");
    const std::string screen = size != nullptr && *size != '\0' ? size : "1600x1000x24";
    std::vector<std::string> missing;
    std::string programs[3];
    const char* names[] = {"Xvfb", "openbox", "xdotool"};
    for (int i = 0; i < 3; ++i)
        if ((programs[i] = FindOnPath(names[i])).empty()) missing.push_back(names[i]);
    if (!missing.empty()) {
        std::string list;
        for (const std::string& name : missing) list += " " + name;
        GTEST_SKIP() << "needs Xvfb, openbox and xdotool (scripts/setup installs them);"
                     << " missing:" << list;
    }
    XSession session(programs[0], programs[1], programs[2], screen);
    ASSERT_TRUE(session.Ready()) << "Xvfb and openbox did not start: " << session.Why();
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    TempDir scratch;
    const std::string output = scratch.File("run.txt");
    std::vector<std::string> changes = {std::string(kXDesktopVariable) + "=1",
                                        "DISPLAY=" + session.Display(), "CALVORA_QPA=xcb"};
    changes.insert(changes.end(), moreEnvironment.begin(), moreEnvironment.end());
    const pid_t pid = StartProgram({"/proc/self/exe", filter, "--gtest_brief=0"},
                                   EnvironmentWith(changes), output);
    ASSERT_GT(pid, 0);
    const int status = WaitForProgram(pid, std::chrono::steady_clock::now() + limit);
    std::ifstream in(output);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << "the run on the test's display:\n" << text.str();
    EXPECT_NE(text.str().find("[  PASSED  ] 1 test"), std::string::npos) << text.str();
}

}  // namespace test_support
