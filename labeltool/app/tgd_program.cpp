#include "labeltool/app/tgd_program.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/remote/endpoint.h"
#include "platform/registry/registry.h"

namespace {

constexpr const char* kTgdClassName = "TGDSimpleInterface Class";

std::string TgdLowerExtension(const std::string& path) {
    std::size_t dot = path.find_last_of('.');
    std::size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

// The serving thread's tasks: the calls of every connection run here, one
// after another, and an armed wake-up (the end of the wait for a client
// after the last one) once its time has come.
class TgdTaskLoop {
  public:
    using Clock = std::chrono::steady_clock;

    void Post(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }
    void Quit() {
        Post([this] { m_quit = true; });
    }
    // On the loop's thread: `task` runs once `when` has come and no task
    // waits; arming again replaces it.
    void ArmWakeUp(Clock::time_point when, std::function<void()> task) {
        m_wakeUpAt = when;
        m_wakeUp = std::move(task);
    }
    void Run() {
        while (!m_quit) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                const auto ready = [this] { return !m_tasks.empty(); };
                if (m_wakeUp) {
                    if (!m_wake.wait_until(lock, m_wakeUpAt, ready)) {
                        task = std::move(m_wakeUp);
                        m_wakeUp = nullptr;
                    }
                } else {
                    m_wake.wait(lock, ready);
                }
                if (!task) {
                    task = std::move(m_tasks.front());
                    m_tasks.pop_front();
                }
            }
            task();
        }
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_quit = false;
    // Only touched on the loop's thread.
    Clock::time_point m_wakeUpAt;
    std::function<void()> m_wakeUp;
};

}  // namespace

int TgdAnalysisKindOfPath(const std::string& path) {
    std::string ext = TgdLowerExtension(path);
    if (ext == ".tgd") return kSerialAnalysis;
    if (ext == ".kta") return kToleranceAnalysis;
    if (ext == ".kva") return kOptimization;
    return -1;
}

std::unique_ptr<CTGDDoc> MakeTgdDocument(int kind) {
    std::unique_ptr<CTGDDoc> doc;
    switch (kind) {
        case kToleranceAnalysis:
            doc = std::make_unique<CTADoc>();
            break;
        case kOptimization:
            doc = std::make_unique<COPDoc>();
            break;
        default:
            doc = std::make_unique<CSADoc>();
            break;
    }
    // The program owns its one analysis; closing it never deletes it.
    doc->m_bAutoDelete = false;
    return doc;
}

std::vector<RegistryString> TgdServerRegistryEntries(const std::string& exePath) {
    const std::string clsid = GuidToString(CLSID_TGDSimpleInterface);
    const std::string clsidKey = "CLSID\\" + clsid;
    return {
        {"TGD.SimpleInterface.1", "", kTgdClassName},
        {"TGD.SimpleInterface.1\\CLSID", "", clsid},
        {"TGD.SimpleInterface", "", kTgdClassName},
        {"TGD.SimpleInterface\\CLSID", "", clsid},
        {"TGD.SimpleInterface\\CurVer", "", "TGD.SimpleInterface.1"},
        {clsidKey, "", kTgdClassName},
        {clsidKey, "AppID", GuidToString(kTgdAppId)},
        {clsidKey + "\\ProgID", "", "TGD.SimpleInterface.1"},
        {clsidKey + "\\VersionIndependentProgID", "", "TGD.SimpleInterface"},
        {clsidKey + "\\Programmable", "", ""},
        {clsidKey + "\\LocalServer32", "", "\"" + exePath + "\""},
        {clsidKey + "\\TypeLib", "", GuidToString(kTgdTypeLibId)},
        {"AppID\\" + GuidToString(kTgdAppId), "", "TGD"},
        {"AppID\\TGD", "AppID", GuidToString(kTgdAppId)},
    };
}

bool RegisterTgdServerIfChanged(const std::string& exePath) {
    const std::vector<RegistryString> entries = TgdServerRegistryEntries(exePath);
    if (RegistryStringsPresent(entries)) return true;
    return WriteRegistryStrings(entries);
}

bool UnregisterTgdServer() {
    const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, "");
    if (!root) return true;
    bool ok = true;
    for (const std::string& key :
         {std::string("TGD.SimpleInterface.1"), std::string("TGD.SimpleInterface"),
          "CLSID\\" + GuidToString(CLSID_TGDSimpleInterface),
          "AppID\\" + GuidToString(kTgdAppId), std::string("AppID\\TGD")}) {
        if (RegistryKey::Open(RegistryHive::ClassesRoot, key)) {
            ok = root.DeleteSubkeyTree(key) == RegStatus::Ok && ok;
        }
    }
    return ok;
}

int TgdIdleSeconds() {
    const char* text = std::getenv("CALVORA_TGD_IDLE_SECONDS");
    if (text == nullptr || *text == '\0') return kTgdDefaultIdleSeconds;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (*end != '\0' || seconds < 0) return kTgdDefaultIdleSeconds;
    return static_cast<int>(std::min<long>(seconds, 24L * 3600));
}

TgdProgram::TgdProgram() { SetTgdServerHost(this); }

TgdProgram::~TgdProgram() {
    SetTgdServerHost(nullptr);
    m_document.reset();
}

void TgdProgram::NewAnalysis(int kind) {
    auto doc = MakeTgdDocument(kind);
    doc->OnNewDocument();
    m_document = std::move(doc);
}

bool TgdProgram::OpenAnalysisFile(const std::string& path) {
    int kind = TgdAnalysisKindOfPath(path);
    if (kind < 0) return false;
    if (m_document && SameDocumentPath(m_document->GetPathName(), path)) return true;
    auto doc = MakeTgdDocument(kind);
    if (!doc->OnOpenDocument(path)) {
        // The program's kind follows the analysis it still holds.
        if (m_document) g_nAnalysisKind = m_document->GetAnalysisKind();
        return false;
    }
    doc->SetPathName(path, false);
    m_document = std::move(doc);
    m_bClientOpened = true;
    return true;
}

bool TgdProgram::ServeUntilReleased(std::string* error) {
    // The connections' reader threads may still hand tasks to the loop while
    // the server is taken down and after this function has returned (a peer's
    // end is queued on the serving thread): the queue keeps the loop alive,
    // and what arrives after the loop has ended is never run.
    const auto shared = std::make_shared<TgdTaskLoop>();
    TgdTaskLoop& loop = *shared;
    // SIGTERM and SIGINT end the serving loop in order (entries withdrawn,
    // the main program let go): a thread waits for them, since the loop's
    // wake-up cannot be called from a signal handler. Every thread started
    // from here on inherits the blocked set.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
    std::thread signalWaiter([&loop, endSignals] {
        int signal = 0;
        sigwait(&endSignals, &signal);
        loop.Quit();
    });
    std::uint32_t cookie = 0;
    ComPtr<IClassFactory> factory = CreateTgdSimpleInterfaceFactory();
    if (FAILED(CoRegisterClassObject(CLSID_TGDSimpleInterface, factory.Get(), CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie))) {
        if (error) *error = "the class of TGD.SimpleInterface could not be registered";
        return false;
    }
    bool ok = true;
    {
        auto server = std::make_unique<Remote::Server>(Remote::CallQueue::Create(
            [shared](std::function<void()> task) { shared->Post(std::move(task)); }));
        Remote::Server* raw = server.get();
        // Withdrawn first, so that a client arriving now starts the next
        // TGD instead of reaching this one as it goes.
        const auto end = [&loop, raw] {
            raw->EndServing();
            loop.Quit();
        };
        // The program ends with its last client's last object, as a server
        // started for clients does. An analysis a client opened is what the
        // next TGDCall of the same script works on: for that one the program
        // waits a while first, and a client coming back meanwhile keeps it.
        server->SetReleasedHook([this, &loop, raw, end] {
            if (raw->ExportCount() != 0) return;
            const int waitSeconds = TgdIdleSeconds();
            if (!m_bClientOpened || waitSeconds == 0) return end();
            loop.ArmWakeUp(TgdTaskLoop::Clock::now() + std::chrono::seconds(waitSeconds),
                           [raw, end] {
                               if (raw->ExportCount() == 0) end();
                           });
        });
        if (!server->Start(error)) {
            ok = false;
        } else {
            server->PublishClass(CLSID_TGDSimpleInterface);
            loop.Run();
        }
        server.reset();
    }
    CoRevokeClassObject(cookie);
    DisconnectCvApplication();
    // The waiter still waits when the clients ended the loop: wake it.
    ::kill(::getpid(), SIGUSR1);
    signalWaiter.join();
    return ok;
}
