#include "study/point/point_solver.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/client/activation.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/runtime_folder.h"
#include "study/ak/ak_types.h"
#include "study/ak/cvak.h"
#include "study/atelion/async_requests.h"
#include "study/atelion/atelion_texts.h"
#include "study/atelion/com/com_bridges.h"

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

void RequestPointStop() { g_pointStop = true; }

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
    for (pid_t child : PointOwnChildren()) ::kill(child, SIGTERM);
    for (int waited = 0; waited < graceMs; waited += 20) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        bool alive = false;
        for (pid_t child : PointOwnChildren()) alive = alive || ::kill(child, 0) == 0;
        if (!alive) return;
        poll(nullptr, 0, 20);
    }
    for (pid_t child : PointOwnChildren()) ::kill(child, SIGKILL);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

struct PointSlot::State {
    std::string folder;
    std::FILE* log = nullptr;
    std::string library;  // the library the slot's object came from
    std::shared_ptr<ExploringObject> object;
    std::shared_ptr<AK::Messenger> messenger;
    std::shared_ptr<UnattendedSink> sink;
    PointResult current;
};

PointSlot::PointSlot(const std::string& folder, std::FILE* log) : m(std::make_unique<State>()) {
    m->folder = folder;
    m->log = log;
}

PointSlot::~PointSlot() { Close(); }

PointResult PointSlot::Solve(const PointRequest& request) {
    namespace fs = std::filesystem;
    PointResult& result = m->current;
    result = PointResult{};
    result.number = request.number;
    result.status = PointStatus::kFailed;
    std::FILE* log = m->log;
    const auto fail = [&](const std::string& text) {
        if (result.text.empty()) result.text = text;
        if (log) std::fprintf(log, "FAILED %s\n", result.text.c_str()), std::fflush(log);
        return result;
    };
    if (m->object && m->library != request.library)
        return fail("This point solver serves '" + m->library + "', not '" + request.library +
                    "'.");
    if (!m->object) {
        std::error_code ec;
        const fs::path work = fs::path(m->folder) / "work";
        const fs::path run = fs::path(m->folder) / "run";
        fs::create_directories(work, ec);
        fs::create_directories(run, ec);
        ::chmod(run.c_str(), 0700);
        // A runtime folder of its own: Calvora.Application starts a Calvex
        // for this slot alone, which serves every point the slot solves.
        ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
        const fs::path library(request.library);
        const fs::path copy = work / library.filename();
        std::string error;
        if (!PointCopy(library, copy, &error)) return fail(error);
        const fs::path files = library.parent_path() / (request.dllName + "_Files");
        if (fs::is_directory(files, ec) && !PointCopy(files, work / files.filename(), &error))
            return fail(error);

        CLSID clsid{};
        if (FAILED(ComClient::ClassIdFromProgId("ExpObj." + request.dllName, &clsid)))
            return fail("ExpObj." + request.dllName + " is not registered.");
        void* module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) return fail(std::string("Cannot load the object's library: ") + dlerror());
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
            !typed)
            return fail(Text(561) + "'" + request.dllName + "'" + Text(562));
        factory = nullptr;
        m->object = WrapComExploringObject(typed.Get());
        typed = nullptr;
        m->library = request.library;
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
        if (raised || result.critical) return fail(result.text);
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
    if (!m->object && !m->messenger) return;
    m->object.reset();
    m->messenger.reset();
    m->sink.reset();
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

int ServeSlot(const std::string& folder, std::FILE* log) {
    namespace fs = std::filesystem;
    std::string why;
    if (!RuntimeFolder::IsPrivateFolder(folder, &why)) {
        // Another user who can write here would choose the library this
        // process loads and the file its result replaces.
        if (log) std::fprintf(log, "REFUSED %s\n", why.c_str()), std::fflush(log);
        return 1;
    }
    const pid_t parent = ::getppid();
    PointSlot slot(folder, log);
    const fs::path next = fs::path(folder) / kSlotNextFile;
    const fs::path quit = fs::path(folder) / kSlotQuitFile;
    std::error_code ec;
    while (!g_pointStop && ::getppid() == parent && !fs::exists(quit, ec)) {
        std::string bytes, error;
        if (!fs::exists(next, ec) || !ReadTextFile(next.string(), &bytes, &error)) {
            poll(nullptr, 0, 20);
            continue;
        }
        fs::remove(next, ec);
        // Two lines: the request file and the result file.
        const auto cut = bytes.find('\n');
        const std::string requestFile = bytes.substr(0, cut);
        std::string resultFile = cut == std::string::npos ? "" : bytes.substr(cut + 1);
        while (!resultFile.empty() && (resultFile.back() == '\n' || resultFile.back() == '\r'))
            resultFile.pop_back();
        if (resultFile.empty()) continue;
        if (!PathInsideFolder(folder, requestFile) || !PathInsideFolder(folder, resultFile)) {
            if (log)
                std::fprintf(log, "REFUSED a request or result outside %s\n", folder.c_str()),
                    std::fflush(log);
            slot.Close();
            return 1;
        }
        PointRequest request;
        PointResult result;
        if (!ReadTextFile(requestFile, &bytes, &error) ||
            !ReadPointRequest(bytes, &request, &error))
            result.text = error;
        else
            result = slot.Solve(request);
        if (!WriteTextFile(resultFile, WritePointResult(result), &error)) {
            if (log) std::fprintf(log, "FAILED %s\n", error.c_str()), std::fflush(log);
            slot.Close();
            return 1;
        }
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
