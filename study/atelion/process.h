#pragma once
// Starting and watching other programs: the registration tool, the point
// solver of parallel studies. Programs start from an argument vector (no
// shell, no quoting); every child this module starts is reaped, so none is
// left as a zombie, and its exit code stays readable afterwards.

#include <sys/types.h>

#include <string>
#include <vector>

namespace Atelion {

// The exit code GetExitCode reports while a program runs.
inline constexpr int kStillActive = 259;

// Starts argv[0] (found on PATH when it holds no slash) with argv; with
// `workDir` not empty the child runs there, with `stdoutFile` not empty
// its standard output (and error) go to that file; with `channelFd` not
// -1 the child inherits that descriptor as its descriptor 3 (and no other
// descriptor of this process that is marked close-on-exec); with
// `ownGroup` it leads a process group of its own, which the programs it
// starts join (see EndGroup); with `processors` not empty the child, and
// every program it starts, runs on those processors alone (set before the
// program begins, so no thread of it ever runs elsewhere). 0 on failure
// (the program cannot be found or started).
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& workDir = "",
                   const std::string& stdoutFile = "", int channelFd = -1, bool ownGroup = false,
                   const std::vector<int>& processors = {});
// The exit code of a child this module started: kStillActive while it runs,
// 128 + the signal for a child ended by a signal, -1 for 0 or an unknown
// process. Never blocks.
int GetExitCode(pid_t pid);
// The signal that ended a child this module started and has reaped; 0
// while it runs, after a plain exit, or for an unknown process.
int GetEndSignal(pid_t pid);
// How a reaped child ended, for a message: "exit code 3", "ended by signal
// 9".
std::string EndText(pid_t pid);
// Waits for the child's end at most `timeLimitMs` milliseconds (0 or less:
// no limit), woken by the end itself (a process descriptor), not by naps. True when it ended in
// time; `exitCode` (may be null) gets GetExitCode's answer either way.
bool WaitProgram(pid_t pid, int timeLimitMs, int* exitCode);
// Ends a child: SIGTERM, and SIGKILL when it has not ended after
// `graceMs`; returns once it is reaped.
void EndProgram(pid_t pid, int graceMs = 5000);
// Ends what is left of the process group `group` once its leader, a child
// started with `ownGroup`, has ended and been reaped: the programs it left
// behind (a Calvex whose client died) get SIGKILL, and the call waits at
// most `graceMs` until each has ended (process descriptors, no naps).
void EndGroup(pid_t group, int graceMs);
// Starts, waits at most `timeLimitMs`, and ends the program when the limit
// passes. True when it ended in time; `exitCode` gets its code (or
// kStillActive when it had to be ended, -1 when it never started).
bool RunAndWait(const std::vector<std::string>& argv, int timeLimitMs, int* exitCode);
// Whether another process of this user runs the same program file as
// this process on the same registry (the root folder its environment
// names, compared after resolving links and relative parts).
bool OtherInstanceRunning();

}  // namespace Atelion
