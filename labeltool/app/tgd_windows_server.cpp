#include "labeltool/app/tgd_windows_server.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "labeltool/app/analysis_doc.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/progress_wnd.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_program.h"
#include "labeltool/app/tgd_windows_app.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_objects.h"
#include "platform/com/remote/endpoint.h"
#include "platform/document.h"
#include "platform/win/win_app.h"

namespace {

// The signals that close the program, and the one that wakes their waiter
// when the program ends by itself.
sigset_t TgdWindowsEndSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGUSR1);
    return signals;
}

}  // namespace

struct TgdWindowsServer::Serving {
    std::uint32_t cookie = 0;
    std::unique_ptr<Remote::Server> server;
    std::thread signalWaiter;
};

TgdWindowsServer::TgdWindowsServer(CTGDApp& app) : m_app(app) { SetTgdServerHost(this); }

TgdWindowsServer::~TgdWindowsServer() {
    SetTgdServerHost(nullptr);
    if (!m_serving) return;
    // Clients lose their objects before the class goes.
    m_serving->server.reset();
    if (m_serving->cookie != 0) CoRevokeClassObject(m_serving->cookie);
    if (m_serving->signalWaiter.joinable()) {
        // The waiter still waits when the user closed the program: wake it.
        ::kill(::getpid(), SIGUSR1);
        m_serving->signalWaiter.join();
    }
}

void TgdWindowsServer::BlockEndSignals() {
    const sigset_t signals = TgdWindowsEndSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool TgdWindowsServer::Start(std::string* error) {
    auto serving = std::make_unique<Serving>();
    ComPtr<IClassFactory> factory = CreateTgdSimpleInterfaceFactory();
    if (FAILED(CoRegisterClassObject(CLSID_TGDSimpleInterface, factory.Get(),
                                     CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                     &serving->cookie))) {
        if (error) *error = "the class of TGD.SimpleInterface could not be registered";
        return false;
    }
    // Calls run on the windows' thread, between the user's messages. The
    // user has the program in hand: it does not end with its last client.
    serving->server = std::make_unique<Remote::Server>(Remote::CallQueue::Create(
        [](std::function<void()> task) { WinApp::PostTask(std::move(task)); }));
    if (!serving->server->Start(error)) {
        CoRevokeClassObject(serving->cookie);
        return false;
    }
    serving->server->PublishClass(CLSID_TGDSimpleInterface);
    // SIGTERM and SIGINT close the main window as the user would (the
    // framework then asks about unsaved changes); SIGUSR1 only wakes the
    // waiter at the end.
    CTGDApp* app = &m_app;
    serving->signalWaiter = std::thread([app] {
        const sigset_t signals = TgdWindowsEndSignals();
        int signal = 0;
        sigwait(&signals, &signal);
        if (signal == SIGUSR1) return;
        WinApp::PostTask([app] {
            if (CTgdMainFrame* frame = app->GetMainFrame()) frame->PostMessage(WM_CLOSE);
        });
    });
    m_serving = std::move(serving);
    return true;
}

CTGDDoc* TgdWindowsServer::ActiveDocument() { return m_app.GetDocument(); }

bool TgdWindowsServer::OpenAnalysisFile(const std::string& path) {
    // Never under the user's dialog or run.
    if (IsBusy()) return false;
    CTGDDoc* held = m_app.GetDocument();
    // A client never costs the user an edit: an analysis with unsaved
    // changes stays (the client's Open fails), since nobody is asked.
    if (held != nullptr && held->IsModified() && !SameDocumentPath(held->GetPathName(), path))
        return false;
    return m_app.OpenAnalysis(path);
}

void TgdWindowsServer::ShowMainWindow() {
    if (CTgdMainFrame* frame = m_app.GetMainFrame(); frame != nullptr && !frame->IsWindowVisible())
        frame->ShowWindow(SW_SHOW);
}

bool TgdWindowsServer::IsBusy() const {
    if (WinApp::IsAnyModalLoopRunning()) return true;
    // A run of the user's own shows its progress window; a client's series
    // shows one too, and is not the user's.
    const auto* optimisation = dynamic_cast<const COPDoc*>(m_app.GetDocument());
    return CProgressWnd::Active() != nullptr &&
           (optimisation == nullptr || !optimisation->m_bClientCall);
}
