// One problem solved through the object model from another process, as a
// script solves it: Calvex started by activation (in a private registry and
// runtime folder), Problems.Open, SolveProblem(False), Quit. Timed from
// outside against the headless batch solve of the same file:
//   farm-bench --timeout 600 -- calvora_automation_solve examples/transient_slab/transient_slab.pbm
//   \
//       --vs 'Calvex -SolveAndExit examples/transient_slab/transient_slab.pbm'
// Exit status 0 when the problem solved, 1 with the reason on standard error.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_process.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"

extern char** environ;

namespace {

int AutomationSolveFail(const std::string& what) {
    std::fprintf(stderr, "calvora_automation_solve: %s\n", what.c_str());
    return 1;
}

int AutomationSolveRun(const std::string& problemPath) {
    ComPtr<IDispatch> application;
    std::string error;
    if (FAILED(ComClient::CreateObject("Calvora.Application", application.Receive(), &error)))
        return AutomationSolveFail(error);
    ComClient::LateCallResult problems = ComClient::LateGet(application.Get(), "Problems");
    if (!problems.Ok() || problems.value.vt != VT_DISPATCH)
        return AutomationSolveFail(problems.error);
    ComClient::LateCallResult problem = ComClient::LateCall(
        problems.value.pdispVal, "Open", DISPATCH_METHOD, {Variant(problemPath.c_str())});
    if (!problem.Ok() || problem.value.vt != VT_DISPATCH) return AutomationSolveFail(problem.error);
    ComClient::LateCallResult solved = ComClient::LateCall(problem.value.pdispVal, "SolveProblem",
                                                           DISPATCH_METHOD, {Variant(false)});
    if (!solved.Ok()) return AutomationSolveFail(solved.error);
    ComClient::LateCallResult done = ComClient::LateGet(problem.value.pdispVal, "Solved");
    const bool ok = done.Ok() && done.value.vt == VT_BOOL && done.value.boolVal == VARIANT_TRUE;
    ComClient::LateCall(application.Get(), "Quit", DISPATCH_METHOD);
    return ok ? 0 : AutomationSolveFail("the problem did not solve");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: calvora_automation_solve PROBLEM.pbm\n", stderr);
        return 2;
    }
    const std::string problemPath = std::filesystem::absolute(argv[1]).string();
    const std::filesystem::path folder = BenchProcess::MakeTempFolder("calvora-autosolve-");
    ::setenv("CALVORA_REGISTRY_ROOT", (folder / "registry").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string calvex = CALVORA_CALVEX, regserver = "/Regserver";
    char* regArgv[] = {calvex.data(), regserver.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, regArgv[0], nullptr, nullptr, regArgv, environ) == 0)
        ::waitpid(pid, nullptr, 0);
    const int status = AutomationSolveRun(problemPath);
    ComClient::DisconnectAll();
    // The server ends with its last client; its folder goes after it.
    if (const pid_t server = ComClient::LastStartedServer(); server != 0)
        ::waitpid(server, nullptr, 0);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return status;
}
