#include "study/point/point_solver.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/runtime_folder.h"
#include "study/ak/ak_types.h"
#include "study/ak/cvak.h"
#include "study/atelion/async_requests.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/calvex_rehearsal.h"
#include "study/atelion/com/com_bridges.h"
#include "study/atelion/slot_channel.h"

namespace Atelion {

namespace {

std::atomic<bool> g_pointStop{false};

// The questions of an object answered with nobody to ask.
class UnattendedSink : public AK::MessengerEvents {
  public:
    UnattendedSink(std::FILE* log, PointResult* result) : m_log(log), m_result(result) {}
    // The next point's failures go to `result`, its questions counted anew.
    void Begin(PointResult* result) {
        m_result = result;
        m_asked.clear();
    }
    void State(const std::string& text, bool& cancel) override {
        if (m_log) std::fprintf(m_log, "STATE %s\n", text.c_str()), std::fflush(m_log);
        if (g_pointStop) cancel = true;
    }
    void Error(std::int32_t& number, const std::string& text, bool& cancel) override {
        const std::int32_t code = number & AK::AKErr::akErrorCode;
        if (code == AK::AKErr::akNoError) return;
        if (m_log)
            std::fprintf(m_log, "ERROR %d %s\n", static_cast<int>(code), text.c_str()),
                std::fflush(m_log);
        const bool critical = (static_cast<std::uint32_t>(number) & 0xFFFF8000u) != 0 ||
                              code == AK::AKErr::akErrorCVLaunch ||
                              code == AK::AKErr::akNoWorkFolder ||
                              code == AK::AKErr::akNoBasicModel || code == AK::AKErr::akNoBasicData;
        int& asked = m_asked[code];
        ++asked;
        switch (code) {
            case AK::AKErr::akProblemNotSolved:
            case AK::AKErr::akModelNotLoaded:
            case AK::AKErr::akModelNotSaved:
            case AK::AKErr::akShapesNotMeshed:
                // Try again once, then give the point up.
                cancel = asked > 1;
                break;
            case AK::AKErr::akProblemAlreadyOpened:
            case AK::AKErr::akModelAlreadyOpened:
                // Close the document (this Calvex is the point's own) and
                // let the object look again, once.
                cancel = asked > 1 || !CloseDocument(code == AK::AKErr::akProblemAlreadyOpened);
                break;
            default:
                cancel = true;
                break;
        }
        if (cancel || critical) {
            m_result->code = code;
            m_result->critical = m_result->critical || critical;
            m_result->text = !text.empty() ? text : DefaultText(code);
        }
    }
    void Done() override { done = true; }
    // An asynchronous object's requests, carried out by `requests` while a
    // point runs (an empty name stands for the object's Name).
    void AsyncSolve(const std::string& name) override {
        if (requests) requests->Solve(NameOr(name));
    }
    void AsyncBuildMesh(const std::string& name) override {
        if (requests) requests->StartRunner(NameOr(name), 2, "");
    }
    void AsyncLoadModel(const std::string& name) override {
        if (requests) requests->StartRunner(NameOr(name), 3, "");
    }
    void AsyncSaveModel(const std::string& name) override {
        if (requests) requests->StartRunner(NameOr(name), 4, "");
    }
    void AsyncIntegral(const std::vector<std::int32_t>& list, const std::string& name) override {
        if (requests) requests->Integral(list, NameOr(name));
    }
    std::string objectName;
    AsyncRequests* requests = nullptr;
    bool done = false;

  private:
    std::string NameOr(const std::string& name) const { return name.empty() ? objectName : name; }
    static std::string DefaultText(std::int32_t code) {
        const std::map<std::int32_t, int> texts = {{1, 537},  {2, 538},  {17, 543}, {18, 544},
                                                   {19, 545}, {34, 546}, {35, 547}, {65, 548},
                                                   {66, 549}, {68, 550}, {69, 551}};
        const auto it = texts.find(code);
        return it != texts.end() ? Atelion::Text(it->second)
                                 : "Error " + std::to_string(code) + ".";
    }
    bool CloseDocument(bool problem) {
        ComPtr<IDispatch> app;
        if (FAILED(ComClient::CreateObject("Calvora.Application", app.Receive(), nullptr)) || !app)
            return false;
        const auto docs = ComClient::LateGet(app.Get(), problem ? "Problems" : "Models");
        if (!docs.Ok() || docs.value.vt != VT_DISPATCH) return false;
        const auto doc = ComClient::LateCall(docs.value.pdispVal, "Item", DISPATCH_METHOD,
                                             {Variant(objectName)});
        if (!doc.Ok() || doc.value.vt != VT_DISPATCH || !doc.value.pdispVal) return false;
        return ComClient::LateCall(doc.value.pdispVal, "Close", DISPATCH_METHOD,
                                   {Variant(false), Variant("")})
            .Ok();
    }
    std::FILE* m_log;
    PointResult* m_result;
    std::map<std::int32_t, int> m_asked;
};

bool PointCopy(const std::filesystem::path& from, const std::filesystem::path& to,
               std::string* error) {
    std::error_code ec;
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing,
                          ec);
    if (ec) *error = "Cannot copy '" + from.string() + "': " + ec.message();
    return !ec;
}

using GetClassObjectFn = HRESULT (*)(const CLSID&, const IID&, void**);

// The runner program beside this one.
std::string PointRunnerPath() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("Atelpump") : (self.parent_path() / "Atelpump").string();
}

// Runs one point of an asynchronous object to its Done: each request is
// carried out in turn (the main program solves without blocking; the
// runner, which reaches this slot's Calvex through the runtime folder it
// inherits, meshes, loads, saves and integrates), polled every 100 ms, and
// answered with the object's completion call. No busy question: this
// point's Calvex is its own. False with `text` when the point failed.
bool RunAsyncPoint(AsynchronousObject& object, UnattendedSink& sink, const AK::Parameters& inputs,
                   std::FILE* log, const std::atomic<bool>& stop, std::string* text) {
    bool failed = false, timer = false;
    const auto fail = [&](const std::string& why) {
        if (!failed && text->empty()) *text = why;
        failed = true;
    };
    AsyncRequests::Hooks hooks;
    hooks.timer = [&](bool on) { timer = on; };
    hooks.progress = [&](const std::string& state) {
        if (log) std::fprintf(log, "STATE %s\n", state.c_str()), std::fflush(log);
    };
    hooks.failed = fail;
    hooks.stopped = [&] { fail("Stopped."); };
    hooks.completed = [&](int code, const std::vector<double>& values) {
        try {
            switch (code) {
                case 1:
                    object.Solved();
                    break;
                case 2:
                    object.Meshed();
                    break;
                case 3:
                    object.Loaded();
                    break;
                case 4:
                    object.Saved();
                    break;
                default:
                    object.Calculated(values);
                    break;
            }
        } catch (const std::exception& e) {
            fail(e.what());
        }
    };
    AsyncRequests requests(std::move(hooks), AutomationMainSolve());
    requests.SetRunner(PointRunnerPath());
    sink.requests = &requests;
    sink.done = false;
    try {
        object.Solve(inputs);
    } catch (const std::exception& e) {
        fail(e.what());
    }
    while (!sink.done && !failed && !stop && text->empty()) {
        if (!timer) {
            fail("The exploring object asked for nothing more and did not finish the point.");
            break;
        }
        poll(nullptr, 0, 100);
        requests.OnTimer();
    }
    requests.Abandon();
    sink.requests = nullptr;
    return sink.done && !failed && text->empty();
}

}  // namespace

namespace {

// The pipe that wakes a slot asleep on its channel when the point stops.
struct PointStopPipe {
    int fds[2] = {-1, -1};
    PointStopPipe() {
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
    }
};

PointStopPipe& StopPipe() {
    static PointStopPipe pipe;
    return pipe;
}

}  // namespace

void RequestPointStop() {
    g_pointStop = true;
    if (StopPipe().fds[1] >= 0) (void)!::write(StopPipe().fds[1], "x", 1);
}

int PointStopFd() { return StopPipe().fds[0]; }

namespace {

std::vector<pid_t> PointOwnChildren() {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::FILE* f = std::fopen((entry.path() / "stat").c_str(), "r");
        if (!f) continue;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        if (!read) continue;
        // "pid (comm) state ppid ...": the command may hold blanks.
        const char* close = std::strrchr(line, ')');
        char state = 0;
        int ppid = 0;
        if (close && std::sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid())
            out.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return out;
}

}  // namespace

void EndOwnChildren(int graceMs) {
    const std::vector<pid_t> children = PointOwnChildren();
    std::vector<pollfd> ends;
    for (const pid_t child : children) {
        ::kill(child, SIGTERM);
        // A process descriptor becomes readable at the child's end, so the
        // grace is a deadline that each end wakes, not a nap.
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
        if (fd >= 0) ends.push_back({fd, POLLIN, 0});
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    for (;;) {
        const bool waiting =
            std::any_of(ends.begin(), ends.end(), [](const pollfd& p) { return p.fd >= 0; });
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (!waiting || left <= 0) break;
        if (::poll(ends.data(), ends.size(), static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (pollfd& p : ends)
            if (p.fd >= 0 && p.revents != 0) {
                ::close(p.fd);
                p.fd = -1;
            }
    }
    for (const pollfd& p : ends)
        if (p.fd >= 0) ::close(p.fd);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    for (const pid_t child : PointOwnChildren()) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

struct PointSlot::State {
    std::string folder;
    std::FILE* log = nullptr;
    std::string library;  // the library the slot's object came from
    std::shared_ptr<ExploringObject> object;
    std::shared_ptr<AK::Messenger> messenger;
    std::shared_ptr<UnattendedSink> sink;
    // The slot's own Calvex, started with the object and held until Close.
    ComPtr<IDispatch> app;
    PointResult current;
    // Why the object could not be had: its text, code and critical mark.
    PointResult openFailure;
};

PointSlot::PointSlot(const std::string& folder, std::FILE* log) : m(std::make_unique<State>()) {
    m->folder = folder;
    m->log = log;
}

PointSlot::~PointSlot() { Close(); }

bool PointSlot::Open(const SlotObject& object, std::string* error) {
    m->openFailure = PointResult{};
    const bool opened = OpenObject(object, error);
    if (!opened) {
        // An error the object raised while it was initialised keeps its
        // code and critical mark.
        if (m->current.text.empty() || m->current.text != *error) m->current = PointResult{};
        m->openFailure = m->current;
        m->openFailure.text = *error;
    }
    return opened;
}

bool PointSlot::OpenObject(const SlotObject& object, std::string* error) {
    namespace fs = std::filesystem;
    if (m->object) {
        if (m->library == object.library) return true;
        *error = "This point solver serves '" + m->library + "', not '" + object.library + "'.";
        return false;
    }
    PointResult& result = m->current;
    result = PointResult{};
    std::FILE* log = m->log;
    std::error_code ec;
    const fs::path work = fs::path(m->folder) / "work";
    const fs::path run = fs::path(m->folder) / "run";
    fs::create_directories(work, ec);
    fs::create_directories(run, ec);
    ::chmod(run.c_str(), 0700);
    // A runtime folder of its own: Calvora.Application starts a Calvex
    // for this slot alone, which serves every point the slot solves.
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    const fs::path library(object.library);
    const fs::path copy = work / library.filename();
    if (!PointCopy(library, copy, error)) return false;
    const fs::path files = library.parent_path() / (object.dllName + "_Files");
    if (fs::is_directory(files, ec) && !PointCopy(files, work / files.filename(), error))
        return false;

    CLSID clsid{};
    if (FAILED(ComClient::ClassIdFromProgId("ExpObj." + object.dllName, &clsid))) {
        *error = "ExpObj." + object.dllName + " is not registered.";
        return false;
    }
    void* module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        *error = std::string("Cannot load the object's library: ") + dlerror();
        return false;
    }
    const auto getClassObject =
        reinterpret_cast<GetClassObjectFn>(dlsym(module, "DllGetClassObject"));
    ComPtr<IClassFactory> factory;
    ComPtr<CVAK::_ExploringObject> typed;
    if (!getClassObject ||
        FAILED(getClassObject(clsid, IClassFactory::kIid,
                              reinterpret_cast<void**>(factory.Receive()))) ||
        !factory ||
        FAILED(factory->CreateInstance(nullptr, CVAK::_ExploringObject::kIid,
                                       reinterpret_cast<void**>(typed.Receive()))) ||
        !typed) {
        *error = Text(561) + "'" + object.dllName + "'" + Text(562);
        return false;
    }
    factory = nullptr;
    m->object = WrapComExploringObject(typed.Get());
    typed = nullptr;
    m->library = object.library;
    m->messenger = std::make_shared<AK::Messenger>();
    m->sink = std::make_shared<UnattendedSink>(log, &result);
    m->messenger->Connect(m->sink);
    m->sink->Begin(&result);
    bool raised = false;
    try {
        m->object->Init(m->messenger);
        m->sink->objectName = m->object->Name();
    } catch (const std::exception& e) {
        raised = true;
        if (result.text.empty()) result.text = e.what();
    }
    if (raised || result.critical) {
        *error = result.text;
        m->object.reset();
        return false;
    }
    // The slot's Calvex starts now; the object's own request for the
    // application reaches this running one (the runtime folder is the
    // slot's).
    std::string why;
    if (FAILED(ComClient::CreateObject("Calvora.Application", m->app.Receive(), &why)) && log)
        std::fprintf(log, "STATE Calvora.Application: %s\n", why.c_str()), std::fflush(log);
    // What the slot's Calvex does the first time it opens, meshes, solves
    // and analyses a problem is done now, on a shipped example in the
    // slot's folder, rather than in its first point. A rehearsal that
    // cannot run costs the first point that time, nothing else.
    if (m->app) {
        // A worker's Calvex is out of sight: the study's show/hide button
        // speaks for the study's own main program, and a worker's window
        // coming up over the user's work would say otherwise.
        const ComClient::LateCallResult main = ComClient::LateGet(m->app.Get(), "MainWindow");
        if (main.Ok() && main.value.vt == VT_DISPATCH && main.value.pdispVal != nullptr)
            ComClient::LatePut(main.value.pdispVal, "Visible", Variant(false));
        std::string failed;
        if (!RehearseCalvex(m->app.Get(), (fs::path(m->folder) / "rehearsal").string(), &failed) &&
            log)
            std::fprintf(log, "STATE rehearsal: %s\n", failed.c_str()), std::fflush(log);
        // Calvex serves a call as a task posted to its window thread, in
        // turn with what its start and the rehearsal's closing posted
        // there: once this call is answered, that work is not left to run
        // beside the slot's first point.
        ComClient::LateGet(m->app.Get(), "NameAndVersion");
    }
    return true;
}

PointResult PointSlot::Solve(const PointRequest& request) {
    std::string error;
    const bool opened = Open(SlotObject{request.dllName, request.library}, &error);
    PointResult& result = m->current;
    result = opened ? PointResult{} : m->openFailure;
    result.number = request.number;
    result.status = PointStatus::kFailed;
    std::FILE* log = m->log;
    if (!opened) {
        if (log) std::fprintf(log, "FAILED %s\n", result.text.c_str()), std::fflush(log);
        return result;
    }
    m->sink->Begin(&result);
    try {
        AK::ResultPoint point;
        point.Init(static_cast<int>(
                       std::max<long>(1, request.resultNames ? request.resultNames->Count() : 1)),
                   request.param0, request.param1);
        std::shared_ptr<AsynchronousObject> async;
        try {
            async = m->object->Asynchronous();
        } catch (const std::exception&) {
        }
        if (async &&
            !RunAsyncPoint(*async, *m->sink, *request.inputs, log, g_pointStop, &result.text)) {
            if (g_pointStop) {
                result.status = PointStatus::kStopped;
                result.text = "Stopped.";
            } else if (log) {
                std::fprintf(log, "FAILED %s\n", result.text.c_str()), std::fflush(log);
            }
            return result;
        }
        m->object->GetResult(*request.inputs, point);
        if (g_pointStop) {
            result.status = PointStatus::kStopped;
            result.text = "Stopped.";
        } else if (result.text.empty() || !result.critical) {
            result.status = PointStatus::kSolved;
            result.text.clear();
            for (int i = 1; i <= point.Count(); ++i) result.values.push_back(point.Value(i));
        }
    } catch (const std::exception& e) {
        if (g_pointStop) {
            result.status = PointStatus::kStopped;
            result.text = "Stopped.";
        } else {
            if (result.text.empty()) result.text = e.what();
            if (log) std::fprintf(log, "FAILED %s\n", result.text.c_str()), std::fflush(log);
        }
    }
    return result;
}

void PointSlot::Close() {
    if (!m->object && !m->messenger && !m->app) return;
    m->object.reset();
    m->messenger.reset();
    m->sink.reset();
    m->app = nullptr;
    // The slot's own Calvex ends with it.
    ComPtr<IDispatch> app;
    if (SUCCEEDED(ComClient::GetActiveObject("Calvora.Application", app.Receive(), nullptr)) && app)
        ComClient::LateCall(app.Get(), "Quit", DISPATCH_METHOD);
    app = nullptr;
    ComClient::DisconnectAll();
    EndOwnChildren(10000);
}

PointResult SolvePoint(const PointRequest& request, const std::string& folder, std::FILE* log) {
    PointSlot slot(folder, log);
    PointResult result = slot.Solve(request);
    slot.Close();
    return result;
}

int ServeSlot(const std::string& folder, int channelFd, std::FILE* log) {
    const auto say = [log](const char* what, const std::string& text) {
        if (log) std::fprintf(log, "%s %s\n", what, text.c_str()), std::fflush(log);
    };
    std::string why;
    if (!RuntimeFolder::IsPrivateFolder(folder, &why)) {
        // Another user who can write here would choose the library this
        // process loads and the file its result replaces.
        say("REFUSED", why);
        return 1;
    }
    // The channel is this slot's alone: Calvex and the runner started from
    // here do not inherit it, so it closes when this process ends.
    ::fcntl(channelFd, F_SETFD, FD_CLOEXEC);
    const int stopFd = PointStopFd();
    PointSlot slot(folder, log);
    SlotChannel channel(channelFd);
    // Any file the slot is handed lies inside its folder.
    const auto inside = [&](const std::string& path) {
        if (PathInsideFolder(folder, path)) return true;
        say("REFUSED", "a file outside " + folder + ": " + path);
        return false;
    };
    std::string objectError;
    // The messages taken from the channel and not yet acted on: a point
    // handed over while the one before it was solved waits here, and a
    // withdrawal behind it is seen before it is begun.
    // Withdrawals among them are counted as they come and go, so a long
    // queue is not searched again for each point.
    std::deque<std::string> waiting;
    std::size_t withdrawalsWaiting = 0;
    const auto isWithdrawal = [](const std::string& l) {
        return SlotFields(l)[0] == kSlotWithdrawMessage;
    };
    const auto takeWaiting = [&] {
        std::vector<std::string> lines;
        channel.Take(&lines);
        for (std::string& l : lines) {
            if (isWithdrawal(l)) ++withdrawalsWaiting;
            waiting.push_back(std::move(l));
        }
    };
    const auto withdrawnLater = [&] { return withdrawalsWaiting > 0; };
    for (;;) {
        if (g_pointStop) break;
        if (waiting.empty()) {
            // Asleep on the channel until a message comes, the study goes
            // (the channel closes) or the point stops.
            std::string next;
            if (!channel.Next(&next, stopFd)) {
                // A line no message can be: whoever sent it is not the
                // study this slot serves as it should be.
                if (!channel.Error().empty()) {
                    say("FAILED", channel.Error());
                    slot.Close();
                    return 1;
                }
                break;
            }
            if (isWithdrawal(next)) ++withdrawalsWaiting;
            waiting.push_back(std::move(next));
        }
        const std::string line = std::move(waiting.front());
        waiting.pop_front();
        const std::vector<std::string> fields = SlotFields(line);
        if (fields[0] == kSlotWithdrawMessage) --withdrawalsWaiting;
        if (fields[0] == kSlotQuitMessage) break;
        // A withdrawal with no point before it concerns points already
        // answered.
        if (fields[0] == kSlotWithdrawMessage && fields.size() == 1) continue;
        if (fields[0] == kSlotObjectMessage && fields.size() == 2) {
            if (!inside(fields[1])) {
                slot.Close();
                return 1;
            }
            std::string bytes;
            SlotObject object;
            objectError.clear();
            if (!ReadTextFile(fields[1], &bytes, &objectError) ||
                !ReadSlotObject(bytes, &object, &objectError) || !slot.Open(object, &objectError)) {
                say("FAILED", objectError);
                SendSlotLine(channelFd, SlotMessage({kSlotFailedMessage, objectError}));
            } else {
                SendSlotLine(channelFd, kSlotReadyMessage);
            }
            continue;
        }
        if (fields[0] != kSlotPointMessage || fields.size() != 3) {
            say("REFUSED", "the message '" + line + "'");
            slot.Close();
            return 1;
        }
        const std::string& requestFile = fields[1];
        const std::string& resultFile = fields[2];
        if (!inside(requestFile) || !inside(resultFile)) {
            slot.Close();
            return 1;
        }
        // Whatever came while the point before was solved is looked at
        // before this one is begun.
        takeWaiting();
        if (withdrawnLater()) {
            SendSlotLine(channelFd, kSlotWithdrawnMessage);
            continue;
        }
        std::string bytes, error;
        PointRequest request;
        PointResult result;
        if (!ReadTextFile(requestFile, &bytes, &error) ||
            !ReadPointRequest(bytes, &request, &error))
            result.text = error;
        else
            result = slot.Solve(request);
        if (!WriteTextFile(resultFile, WritePointResult(result), &error)) {
            say("FAILED", error);
            slot.Close();
            return 1;
        }
        SendSlotLine(channelFd, kSlotDoneMessage);
        // A failed point may have left the object or its Calvex unusable:
        // the slot ends, and the next point gets a fresh one.
        if (result.status != PointStatus::kSolved) {
            slot.Close();
            return result.status == PointStatus::kStopped ? 2 : 1;
        }
    }
    slot.Close();
    return g_pointStop ? 2 : 0;
}

}  // namespace Atelion
