#include "study/atelion/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace Atelion {

namespace {

// Exit codes of reaped children (a reaped pid cannot be asked again).
std::mutex& ProcessTableMutex() {
    static std::mutex m;
    return m;
}
std::map<pid_t, int>& ProcessTable() {
    static std::map<pid_t, int> table;
    return table;
}
// The signals that ended reaped children.
std::map<pid_t, int>& ProcessSignals() {
    static std::map<pid_t, int> table;
    return table;
}

int ProcessCodeOfStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Polls the child once; updates the table.
int ProcessPoll(pid_t pid) {
    std::lock_guard<std::mutex> lock(ProcessTableMutex());
    auto it = ProcessTable().find(pid);
    if (it == ProcessTable().end()) return -1;
    if (it->second != kStillActive) return it->second;
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
        it->second = ProcessCodeOfStatus(status);
        if (WIFSIGNALED(status)) ProcessSignals()[pid] = WTERMSIG(status);
    } else if (r < 0)
        it->second = -1;
    return it->second;
}

}  // namespace

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& workDir,
                   const std::string& stdoutFile, int channelFd, bool ownGroup,
                   const std::vector<int>& processors) {
    if (argv.empty()) return 0;
    // Made before the fork: the child only hands it to the system.
    cpu_set_t keep;
    CPU_ZERO(&keep);
    for (const int p : processors)
        if (p >= 0 && p < CPU_SETSIZE) CPU_SET(p, &keep);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A pipe closed on exec tells the parent whether exec succeeded.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return 0;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return 0;
    }
    if (pid == 0) {
        if (ownGroup) setpgid(0, 0);
        // Processors that cannot be had leave the child where the
        // scheduler puts it: slower at worst, never a failed start.
        if (CPU_COUNT(&keep) > 0) (void)sched_setaffinity(0, sizeof keep, &keep);
        close(fds[0]);
        // The channel takes descriptor 3: the exec report moves out of its way.
        int report = fds[1];
        if (channelFd >= 0 && channelFd != 3 && report == 3) report = fcntl(3, F_DUPFD_CLOEXEC, 4);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
            const char bad = 1;
            (void)!write(report, &bad, 1);
            _exit(127);
        }
        if (!stdoutFile.empty()) {
            // A link under the name is not followed to a file elsewhere.
            const int out =
                open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
                close(out);
            }
        }
        if (channelFd >= 0) {
            // dup2 onto itself would keep the close-on-exec mark.
            if (channelFd == 3)
                fcntl(3, F_SETFD, 0);
            else
                dup2(channelFd, 3);
        }
        execvp(args[0], args.data());
        const char bad = 1;
        (void)!write(report, &bad, 1);
        _exit(127);
    }
    close(fds[1]);
    char flag = 0;
    ssize_t n;
    do {
        n = read(fds[0], &flag, 1);
    } while (n < 0 && errno == EINTR);
    close(fds[0]);
    if (n == 1) {
        int status = 0;
        waitpid(pid, &status, 0);
        return 0;
    }
    // Set on both sides, so the group exists whichever runs first.
    if (ownGroup) setpgid(pid, pid);
    std::lock_guard<std::mutex> lock(ProcessTableMutex());
    ProcessTable()[pid] = kStillActive;
    return pid;
}

int GetExitCode(pid_t pid) {
    if (pid <= 0) return -1;
    return ProcessPoll(pid);
}

int GetEndSignal(pid_t pid) {
    if (GetExitCode(pid) == kStillActive) return 0;
    std::lock_guard<std::mutex> lock(ProcessTableMutex());
    const auto it = ProcessSignals().find(pid);
    return it != ProcessSignals().end() ? it->second : 0;
}

std::string EndText(pid_t pid) {
    const int code = GetExitCode(pid);
    if (const int signal = GetEndSignal(pid); signal != 0)
        return "ended by signal " + std::to_string(signal);
    return "exit code " + std::to_string(code);
}

bool WaitProgram(pid_t pid, int timeLimitMs, int* exitCode) {
    const auto start = std::chrono::steady_clock::now();
    int code = GetExitCode(pid);
    // A process descriptor becomes readable when the child ends: the wait
    // sleeps until then or until the limit, whichever comes first.
    const int pidfd =
        code == kStillActive ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
    while (code == kStillActive) {
        int left = -1;
        if (timeLimitMs > 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            if (spent >= timeLimitMs) break;
            left = static_cast<int>(timeLimitMs - spent);
        }
        if (pidfd >= 0) {
            pollfd end{pidfd, POLLIN, 0};
            poll(&end, 1, left);
        } else {
            // A kernel without process descriptors: the child is looked at
            // again after a short nap.
            poll(nullptr, 0, left < 0 || left > 10 ? 10 : left);
        }
        code = GetExitCode(pid);
    }
    if (pidfd >= 0) close(pidfd);
    if (exitCode) *exitCode = code;
    return code != kStillActive;
}

void EndProgram(pid_t pid, int graceMs) {
    if (GetExitCode(pid) != kStillActive) return;
    kill(pid, SIGTERM);
    int code = 0;
    if (WaitProgram(pid, graceMs, &code)) return;
    kill(pid, SIGKILL);
    WaitProgram(pid, 0, &code);
}

void EndGroup(pid_t group, int graceMs) {
    if (group <= 1 || GetExitCode(group) == kStillActive) return;
    namespace fs = std::filesystem;
    // The members left: processes whose group is `group`.
    std::vector<pollfd> ends;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::FILE* f = std::fopen((entry.path() / "stat").c_str(), "r");
        if (f == nullptr) continue;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        // "pid (comm) state ppid pgrp ...": the command may hold blanks.
        const char* close = read ? std::strrchr(line, ')') : nullptr;
        char state = 0;
        int ppid = 0, pgrp = 0;
        if (close == nullptr || std::sscanf(close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3 ||
            pgrp != group || state == 'Z')
            continue;
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(name), 0));
        if (fd >= 0) ends.push_back({fd, POLLIN, 0});
    }
    if (ends.empty()) return;
    kill(-group, SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        bool waiting = false;
        for (const pollfd& p : ends) waiting = waiting || p.fd >= 0;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (!waiting || left <= 0) break;
        if (poll(ends.data(), ends.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (pollfd& p : ends)
            if (p.fd >= 0 && p.revents != 0) {
                close(p.fd);
                p.fd = -1;
            }
    }
    for (const pollfd& p : ends)
        if (p.fd >= 0) close(p.fd);
}

bool RunAndWait(const std::vector<std::string>& argv, int timeLimitMs, int* exitCode) {
    const pid_t pid = StartProgram(argv);
    if (pid == 0) {
        if (exitCode) *exitCode = -1;
        return false;
    }
    int code = 0;
    if (WaitProgram(pid, timeLimitMs, &code)) {
        if (exitCode) *exitCode = code;
        return true;
    }
    EndProgram(pid, 1000);
    if (exitCode) *exitCode = kStillActive;
    return false;
}

namespace {

// A folder as a path that names it one way only: made absolute against
// `base` (the process's own working folder), with links and ".." resolved
// where the folder exists.
std::filesystem::path ComparableFolder(const std::string& folder,
                                       const std::filesystem::path& base) {
    std::filesystem::path path(folder);
    if (path.is_relative()) path = base / path;
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

// The environment a process started with ("NAME=value" entries), read from
// /proc; false when it cannot be read.
bool ProcessEnvironmentOf(const std::filesystem::path& process,
                          std::map<std::string, std::string>* environment) {
    std::FILE* f = std::fopen((process / "environ").c_str(), "rb");
    if (f == nullptr) return false;
    std::string all;
    char chunk[4096];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) all.append(chunk, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return false;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\0', at);
        if (end == std::string::npos) end = all.size();
        const std::string entry = all.substr(at, end - at);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos && eq > 0)
            environment->emplace(entry.substr(0, eq), entry.substr(eq + 1));
        at = end + 1;
    }
    return true;
}

}  // namespace

bool OtherInstanceRunning() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    const std::string own = std::to_string(::getpid());
    const uid_t user = ::geteuid();
    const fs::path here = fs::current_path(ec);
    const fs::path ownRoot = ComparableFolder(RegistryRootFolder(), here);
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name == own || name.find_first_not_of("0123456789") != std::string::npos) continue;
        // Another user's instances keep their reports in their own
        // registry: they are not counted.
        struct stat owner {};
        if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != user) continue;
        std::error_code unreadable;
        if (fs::read_symlink(entry.path() / "exe", unreadable) != self || unreadable) continue;
        // Only an instance that reads the same registry can own a report
        // of it. One whose environment cannot be read is counted: its
        // reports are left alone rather than deleted under it.
        std::map<std::string, std::string> environment;
        if (!ProcessEnvironmentOf(entry.path(), &environment)) return true;
        const std::string root = RegistryRootFolderWith([&environment](const char* variable) {
            const auto it = environment.find(variable);
            return it != environment.end() ? it->second.c_str() : nullptr;
        });
        std::error_code noFolder;
        const fs::path theirs = fs::read_symlink(entry.path() / "cwd", noFolder);
        if (ComparableFolder(root, noFolder ? here : theirs) == ownRoot) return true;
    }
    return false;
}

}  // namespace Atelion
