#pragma once
// AsyncRequests: the long operations an asynchronous exploring object asks
// its host for, one at a time. A solve runs in the main program without
// blocking (a MainSolve watched tick by tick); a mesh, load, save or
// integrals request starts the runner Atelpump, which reports in the
// registry under "Async\I <pid>" below the study key; a tick that finds the
// runner ended reads that key, deletes it and passes the outcome on.
//
// States: 0 idle; 1 to 5 a request of that code runs; -1 a stop waits for
// the runner's end (its outcome is dropped); -2 to -6 the request of code
// 1 to 5 is postponed until no run key is left (the bitwise complement of
// the code). Every member runs on the host's one thread; the host calls
// OnTimer while it keeps the timer on (the `timer` hook) and the hooks may
// start the next request from inside (a completion call that asks again).

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Atelion {

// A solve running in the main program without blocking.
class MainSolve {
  public:
    virtual ~MainSolve() = default;
    // The progress window's stage; 0 once the solve has ended or stopped.
    virtual int Stage() = 0;
    // The progress text, or after the end the last text kept.
    virtual std::string StateText() = 0;
    // After the end: whether the problem's results are current (the solve
    // succeeded).
    virtual bool ResultsCurrent() = 0;
    virtual void SetWindowVisible(bool visible) = 0;
    // Asks the solve to stop at its next check.
    virtual void Stop() = 0;
};

// Starts a non-blocking solve of the main program's open problem `name`;
// null with `error` saying why when it cannot.
using StartMainSolveFn =
    std::function<std::unique_ptr<MainSolve>(const std::string& name, std::string* error)>;
// The running main program reached through the automation client
// (Problems, Item, SolveProblem with do-not-wait).
StartMainSolveFn AutomationMainSolve();

class AsyncRequests {
  public:
    struct Hooks {
        // Whether requests may run now (a session is open). Null: always.
        std::function<bool()> allowed;
        // The busy question with the running operation's text: kIdYes
        // waits, kIdNo starts at once, kIdCancel drops the request. Null:
        // start at once without asking.
        std::function<int(const std::string& deal)> askBusy;
        // The host's 100 ms timer on or off.
        std::function<void(bool on)> timer;
        // The main program's progress text, each tick of a solve.
        std::function<void(const std::string& text)> progress;
        // A request failed: the message to show. Solving ends.
        std::function<void(const std::string& message)> failed;
        // A request ended without an outcome to pass on (Stop, a dropped
        // request): solving ends.
        std::function<void()> stopped;
        // A request succeeded: its code (1 solved, 2 meshed, 3 loaded, 4
        // saved, 5 calculated) and, for 5, the integrals in id order.
        std::function<void(int code, const std::vector<double>& values)> completed;
    };

    AsyncRequests(Hooks hooks, StartMainSolveFn startSolve);
    // Ends the runners still running for it and deletes their run keys.
    ~AsyncRequests();
    AsyncRequests(const AsyncRequests&) = delete;
    AsyncRequests& operator=(const AsyncRequests&) = delete;

    // The runner program (Atelpump) by path.
    void SetRunner(std::string path) { m_runner = std::move(path); }
    const std::string& Runner() const { return m_runner; }
    int State() const { return m_state; }
    pid_t RunnerPid() const { return m_runnerPid; }
    const std::string& PendingList() const { return m_pendingList; }

    // The requests; each is ignored unless the state is 0 and requests are
    // allowed.
    void Solve(const std::string& name);
    void StartRunner(const std::string& name, int code, const std::string& list);
    // The ids at positions 1 and up of `list` (position 0 is not sent).
    void Integral(const std::vector<std::int32_t>& list, const std::string& name);
    // One tick of the timer.
    void OnTimer();
    // Stop pressed: a solve stops at once (true: solving ended), a mesh,
    // load or save becomes -1 and ends at the runner's end, a postponed
    // request is dropped (true); integrals and idle go on (false).
    bool Stop();
    // Lets go of the running request without any outcome (solving ended
    // for another reason): the solve is stopped; a runner runs to its end
    // and its run key is deleted once it has ended.
    void Abandon();

    // The integrals of the run key of `pid` for the ids of `list`
    // (";12;14"), in list order; a value missing or not a number reads as
    // the no-value mark.
    static std::vector<double> ReadIntegrals(pid_t pid, const std::string& list);
    // ";12;14" for the ids at positions 1 and up.
    static std::string IntegralList(const std::vector<std::int32_t>& list);
    // The runner's arguments after its path: the command part and the
    // name, separate ("/BuildMesh", name; "/Integrals;12;14", name).
    static std::vector<std::string> RunnerArguments(int code, const std::string& list,
                                                    const std::string& name);
    // The text of a request (strings 556 to 559, and the solve's).
    static std::string RequestText(int code);

  private:
    bool CheckRunnerBusy(int code, const std::string& name, const std::string& list);
    void ReapAbandoned();
    void Timer(bool on);
    void EndRunnerTick();

    Hooks m_hooks;
    StartMainSolveFn m_startSolve;
    std::string m_runner;
    int m_state = 0;
    pid_t m_runnerPid = 0;
    std::unique_ptr<MainSolve> m_solving;
    std::string m_pendingName;
    std::string m_pendingList;
    std::vector<pid_t> m_abandoned;
};

}  // namespace Atelion
