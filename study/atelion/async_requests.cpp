/*
 * Carries out one long operation at a time for a host that only lends its timer and a set of
 * hooks. A request first passes the busy check, then either starts a solve through late-bound
 * automation or launches a runner process. OnTimer moves m_state forward until the work has ended
 * and hands the outcome to a hook. The run keys in the registry serve twice: as the runner's
 * report and as the sign that some run is going on. State, timer and handles are reset before an
 * outcome hook is called, so the hook can start the next request.
 */
#include "study/atelion/async_requests.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/message_box.h"
#include "study/ak/ak_types.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/process.h"
#include "study/atelion/study_registry.h"

namespace Atelion {

namespace {

constexpr const char* kAsyncKey = "Async";

// The process id is the one link between a request and its report: for process 4711 the key is
// "Async\I 4711".
std::string AsyncRunKey(pid_t pid) { return "Async\\I " + std::to_string(pid); }

// A solving state of the main program, polled by late-bound calls.
class AutomationSolve : public MainSolve {
  public:
    AutomationSolve(ComPtr<IDispatch> problem, ComPtr<IDispatch> state)
        : m_problem(std::move(problem)), m_state(std::move(state)) {}
    int Stage() override {
        const auto r = ComClient::LateGet(m_state.Get(), "Stage");
        Variant v;
        // A solving state that no longer answers (the main program ended)
        // counts as ended.
        if (!r.Ok() || FAILED(VariantChangeType(&v, &r.value, 0, VT_I4))) return 0;
        return v.lVal;
    }
    std::string StateText() override {
        const auto r = ComClient::LateGet(m_state.Get(), "StatusText");
        return r.Ok() && r.value.vt == VT_BSTR ? Utf8FromBstr(r.value.bstrVal) : std::string();
    }
    // Asks the problem, not the solving state. A failed call or an answer that is not a boolean
    // counts as not current, so OnTimer reports a failure rather than a success it cannot confirm.
    bool ResultsCurrent() override {
        const auto r = ComClient::LateGet(m_problem.Get(), "Solved");
        return r.Ok() && r.value.vt == VT_BOOL && r.value.boolVal != VARIANT_FALSE;
    }
    void SetWindowVisible(bool visible) override {
        ComClient::LatePut(m_state.Get(), "Visible", Variant(visible));
    }
    void Stop() override { ComClient::LateCall(m_state.Get(), "Stop", DISPATCH_METHOD); }

  private:
    ComPtr<IDispatch> m_problem;
    ComPtr<IDispatch> m_state;
};

ComPtr<IDispatch> AsyncDispatchOf(const ComClient::LateCallResult& r) {
    if (!r.Ok() || r.value.vt != VT_DISPATCH || r.value.pdispVal == nullptr) return {};
    return ComPtr<IDispatch>(r.value.pdispVal);
}

}  // namespace

StartMainSolveFn AutomationMainSolve() {
    return [](const std::string& name, std::string* error) -> std::unique_ptr<MainSolve> {
        ComPtr<IDispatch> app;
        std::string why;
        if (FAILED(ComClient::CreateObject("Calvora.Application", app.Receive(), &why)) || !app) {
            if (error) *error = why.empty() ? "Calvora.Application cannot be created." : why;
            return nullptr;
        }
        const auto problems = AsyncDispatchOf(ComClient::LateGet(app.Get(), "Problems"));
        // Both flags are passed because a collection's Item may be offered as a method or as a
        // property. Without a Problems object a default result stands in, and the test below turns
        // it into a message.
        const auto item =
            problems ? ComClient::LateCall(problems.Get(), "Item",
                                           DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(name)})
                     : ComClient::LateCallResult{};
        const auto problem = AsyncDispatchOf(item);
        if (!problem) {
            // A name the main program refused (two open problems have it)
            // is told in its words.
            if (error)
                *error = problems && !item.error.empty()
                             ? item.error
                             : "No problem '" + name + "' is open in Calvora.";
            return nullptr;
        }
        // The argument true asks the main program not to wait, so the call returns a solving state
        // to poll.
        const auto started =
            ComClient::LateCall(problem.Get(), "SolveProblem", DISPATCH_METHOD, {Variant(true)});
        const auto state = AsyncDispatchOf(started);
        if (!state) {
            if (error)
                *error = started.Ok() ? "SolveProblem gave no solving state." : started.error;
            return nullptr;
        }
        return std::make_unique<AutomationSolve>(problem, state);
    };
}

AsyncRequests::AsyncRequests(Hooks hooks, StartMainSolveFn startSolve)
    : m_hooks(std::move(hooks)), m_startSolve(std::move(startSolve)) {}

AsyncRequests::~AsyncRequests() {
    // Runners nobody will read any more are ended, and their keys go, so
    // that no other request takes the main program for busy.
    if (m_runnerPid != 0) m_abandoned.push_back(m_runnerPid);
    // The current runner has joined the list, so one loop serves both kinds. A live runner is
    // ended before its key is deleted, as it could otherwise still write there.
    for (const pid_t pid : m_abandoned) {
        if (GetExitCode(pid) == kStillActive) EndProgram(pid, 2000);
        DeleteRegTree(AsyncRunKey(pid));
    }
}

std::string AsyncRequests::RequestText(int code) {
    switch (code) {
        case 1:
            return Text(591);
        case 2:
            return Text(556);
        case 3:
            return Text(557);
        case 4:
            return Text(558);
        case 5:
            return Text(559);
        default:
            return {};
    }
}

// A list of 0, 12, 14 gives ";12;14", and a list of one element or none gives an empty text. The
// leading semicolon matters: ReadIntegrals finds each id by the semicolon before it.
std::string AsyncRequests::IntegralList(const std::vector<std::int32_t>& list) {
    std::string text;
    for (std::size_t k = 1; k < list.size(); ++k) text += ";" + std::to_string(list[k]);
    return text;
}

std::vector<std::string> AsyncRequests::RunnerArguments(int code, const std::string& list,
                                                        const std::string& name) {
    switch (code) {
        case 2:
            return {"/BuildMesh", name};
        case 3:
            return {"/LoadModel", name};
        case 4:
            return {"/SaveModel", name};
        case 5:
            return {"/Integrals" + list, name};
        default:
            return {};
    }
}

// Walks from semicolon to semicolon. In ";12;14" the first pass has at = 0 and next = 3 and cuts
// out "12"; the second starts at 3, finds no further semicolon and takes the rest, "14". Each id
// adds exactly one value, so the positions match the list even when a value is missing.
std::vector<double> AsyncRequests::ReadIntegrals(pid_t pid, const std::string& list) {
    std::vector<double> values;
    std::size_t at = list.find(';');
    while (at != std::string::npos) {
        const std::size_t next = list.find(';', at + 1);
        const std::string id =
            list.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        at = next;
        const std::string text = RegText(ReadRegValue(AsyncRunKey(pid), "i" + id));
        double value = AK::kNoValue;
        // The number begins at the second character, so a text of one character or none keeps the
        // no-value mark.
        if (text.size() > 1) {
            // The runner writes the invariant form, whatever the locale.
            const char* begin = text.data() + 1;
            const char* end = text.data() + text.size();
            double parsed = 0;
            const auto [ptr, ec] = std::from_chars(begin, end, parsed);
            // The parse must reach the end of the text: digits followed by anything else keep the
            // mark.
            if (ec == std::errc() && ptr == end) value = parsed;
        }
        values.push_back(value);
    }
    return values;
}

void AsyncRequests::Timer(bool on) {
    if (m_hooks.timer) m_hooks.timer(on);
}

// Deletes the keys of let-go runners that have ended and keeps those still running for a later
// call. It runs before the key list is read, so that a finished runner's leftover key does not
// pass for a busy one.
void AsyncRequests::ReapAbandoned() {
    for (auto it = m_abandoned.begin(); it != m_abandoned.end();) {
        if (GetExitCode(*it) == kStillActive) {
            ++it;
            continue;
        }
        DeleteRegTree(AsyncRunKey(*it));
        it = m_abandoned.erase(it);
    }
}

// True means the caller may start now; false means the request was refused, postponed or dropped.
// Apart from the refusal, each path stores the list, because EndRunnerTick later reads the
// integrals by m_pendingList and not by an argument.
bool AsyncRequests::CheckRunnerBusy(int code, const std::string& name, const std::string& list) {
    if (m_hooks.allowed && !m_hooks.allowed()) return false;
    ReapAbandoned();
    const std::vector<std::string> runs = ListRegSubkeys(kAsyncKey);
    if (runs.empty() || !m_hooks.askBusy) {
        m_pendingList = list;
        return true;
    }
    const std::string deal =
        RegText(ReadRegValue(std::string(kAsyncKey) + "\\" + runs.front(), "Deal"));
    const int answer = m_hooks.askBusy(deal);
    if (answer == kIdYes) {
        // The complement maps code 1 to -2 and code 5 to -6, which leaves -1 free for a stop that
        // waits. The name is kept because OnTimer issues the request again later.
        m_state = ~code;
        m_pendingName = name;
        m_pendingList = list;
        Timer(true);
        return false;
    }
    if (answer == kIdNo) {
        // Going ahead beside the other run: the request starts with its
        // own list, as if nothing else ran.
        m_pendingList = list;
        return true;
    }
    // Cancel drops the request; the object would wait for ever, so solving
    // ends as Stop would end it.
    m_pendingList = list;
    if (m_hooks.stopped) m_hooks.stopped();
    return false;
}

void AsyncRequests::Solve(const std::string& name) {
    if (m_state != 0 || (m_hooks.allowed && !m_hooks.allowed())) return;
    if (!CheckRunnerBusy(1, name, "")) return;
    std::string error;
    m_solving = m_startSolve ? m_startSolve(name, &error) : nullptr;
    if (!m_solving) {
        // Nothing runs: the state stays 0 and the request fails.
        if (m_hooks.failed) m_hooks.failed(RequestText(1) + ": " + error);
        return;
    }
    m_state = 1;
    // The main program's own window stays hidden; the host shows the
    // progress.
    m_solving->SetWindowVisible(false);
    Timer(true);
}

void AsyncRequests::StartRunner(const std::string& name, int code, const std::string& list) {
    if (m_state != 0 || (m_hooks.allowed && !m_hooks.allowed())) return;
    if (!CheckRunnerBusy(code, name, list)) return;
    m_state = code;
    std::vector<std::string> argv = RunnerArguments(code, list, name);
    argv.insert(argv.begin(), m_runner);
    // Without a runner path the process id stays 0 and nothing fails here. The next tick then
    // finds no process and no result, and reports the failure through the hook.
    m_runnerPid = m_runner.empty() ? 0 : StartProgram(argv);
    Timer(true);
}

void AsyncRequests::Integral(const std::vector<std::int32_t>& list, const std::string& name) {
    StartRunner(name, 5, IntegralList(list));
}

void AsyncRequests::OnTimer() {
    if (m_hooks.allowed && !m_hooks.allowed()) return;
    switch (m_state) {
        case 0:
            Timer(false);
            return;
        case 1: {
            if (m_solving && m_solving->Stage() != 0) {
                if (m_hooks.progress) m_hooks.progress(m_solving->StateText());
                return;
            }
            // The outcome and its text must be read before m_solving is released below.
            const bool current = m_solving && m_solving->ResultsCurrent();
            const std::string why = m_solving ? m_solving->StateText() : std::string();
            m_state = 0;
            m_solving.reset();
            Timer(false);
            // A solve that ended without current results failed (or was
            // stopped in the main program): the object is never told
            // Solved then.
            if (!current) {
                if (m_hooks.failed)
                    m_hooks.failed(RequestText(1) + (why.empty() ? "." : ": " + why));
                return;
            }
            if (m_hooks.completed) m_hooks.completed(1, {});
            return;
        }
        case -2:
        case -3:
        case -4:
        case -5:
        case -6: {
            ReapAbandoned();
            // Any run key holds the request back, also one left by another instance; the timer
            // stays on and the next tick looks again.
            if (!ListRegSubkeys(kAsyncKey).empty()) return;
            const int code = ~m_state;
            // Solve and StartRunner ignore a call unless the state is 0, so it is cleared first.
            // They repeat the busy check and turn the timer on again themselves.
            Timer(false);
            m_state = 0;
            if (code == 1)
                Solve(m_pendingName);
            else
                StartRunner(m_pendingName, code, code == 5 ? m_pendingList : std::string());
            return;
        }
        default:
            EndRunnerTick();
            return;
    }
}

void AsyncRequests::EndRunnerTick() {
    if (m_runnerPid != 0 && GetExitCode(m_runnerPid) == kStillActive) return;
    Timer(false);
    const std::string key = AsyncRunKey(m_runnerPid);
    const std::string result =
        m_runnerPid != 0 ? RegText(ReadRegValue(key, "Result")) : std::string();
    // The main program's own words with a failure, when it gave any.
    const std::string reason =
        m_runnerPid != 0 ? RegText(ReadRegValue(key, "Reason")) : std::string();
    std::vector<double> values;
    // The integrals lie in the run key, so they are read before it is deleted.
    if (m_state == 5 && m_runnerPid != 0) values = ReadIntegrals(m_runnerPid, m_pendingList);
    if (m_runnerPid != 0) DeleteRegTree(key);
    m_runnerPid = 0;
    const int code = m_state;
    m_state = 0;
    // After a stop the runner's outcome is dropped, even if it reported success.
    if (code == -1) {
        if (m_hooks.stopped) m_hooks.stopped();
        return;
    }
    // No result means that the runner never started or ended without reporting.
    if (result.empty()) {
        if (m_hooks.failed) m_hooks.failed(RequestText(code) + ".");
        return;
    }
    if (result != "Ok") {
        if (m_hooks.failed)
            m_hooks.failed(RequestText(code) + ": " + result +
                           (reason.empty() ? std::string() : " (" + reason + ")"));
        return;
    }
    if (m_hooks.completed) m_hooks.completed(code, values);
}

// True tells the caller that solving has ended now; the stopped hook is not called from here.
bool AsyncRequests::Stop() {
    if (m_state == 1) {
        Timer(false);
        if (m_solving) m_solving->Stop();
        m_solving.reset();
        m_state = 0;
        return true;
    }
    if (m_state >= 2 && m_state <= 4) {
        // The timer and the process id stay as they are, so that EndRunnerTick can wait for the
        // runner, delete its key and call the stopped hook.
        m_state = -1;
        return false;
    }
    if (m_state <= -2) {
        // A postponed request waits for another program; Stop drops it.
        Timer(false);
        m_state = 0;
        return true;
    }
    return false;
}

// Moving the process id to the abandoned list frees the state for a new request at once. Until
// that runner ends, its key still makes the next request ask the busy question. Apart from the
// timer's, no hook is called.
void AsyncRequests::Abandon() {
    if (m_solving) m_solving->Stop();
    m_solving.reset();
    if (m_runnerPid != 0) m_abandoned.push_back(m_runnerPid);
    m_runnerPid = 0;
    m_state = 0;
    Timer(false);
    ReapAbandoned();
}

}  // namespace Atelion
