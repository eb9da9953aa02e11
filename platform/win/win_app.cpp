#include "platform/win/win_app.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime_folder.h"
#include "platform/win/frame_window.h"
#include "platform/win/shared_icon_style.h"
#include "platform/win/window_record.h"
#include "platform/win/wnd.h"

namespace {

std::atomic<int> g_pendingTasks{0};
bool g_headless = false;
bool g_inIdle = false;
// Running while requests of other processes come in: the idle pass waits
// for it. Started when a request is served (never from aboutToBlock: a
// timer started there may not be in the wait the loop is preparing, which
// would then sleep past it).
QTimer* g_idleAfterRequests = nullptr;
// How long a client's calls must pause before the idle pass runs: a script
// calls many times a millisecond, and a user sees no command state change
// late by this much.
constexpr int kIdleAfterRequestsMs = 20;

struct ModalState {
    QEventLoop* loop = nullptr;
    int result = 0;
    bool ended = false;
};
std::map<const CWnd*, ModalState>& ModalStates() {
    static std::map<const CWnd*, ModalState> states;
    return states;
}

// The program's icon on its windows' captions: rings of a field picture,
// drawn rather than read, so no window ever shows the toolkit's own logo.
QIcon ProgramIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const int rings = 5;
        for (int i = 0; i < rings; ++i) {
            const double r = side / 2.0 * (1.0 - static_cast<double>(i) / (rings + 1));
            painter.setBrush(QColor::fromHsv(30 + i * 50, 230, 240));
            painter.drawEllipse(QPointF(side / 2.0, side / 2.0), r, r);
        }
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(side / 2.0, side / 2.0), side / 7.0, side / 7.0);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

namespace WinApp {

bool EnsureStarted() {
    if (qApp != nullptr) return qobject_cast<QApplication*>(qApp) != nullptr;
    const char* requested = std::getenv("CALVORA_QPA");
    const bool display =
        std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    if (requested != nullptr && *requested != '\0') {
        setenv("QT_QPA_PLATFORM", requested, 1);
    } else if (!display) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The toolkit wants a private runtime folder: the single-instance
    // channel's when there is one (so both agree on it); else one of its own,
    // so that a session without a usable folder (a test run, a batch job, a
    // folder another user made) gets no warning from the toolkit. The
    // channel then tells once that it cannot run (platform/runtime_folder.h).
    {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string folder = RuntimeFolder::ChannelFolder();
        if (folder.empty()) folder = RuntimeFolder::MakeToolkitRuntimeFolder();
        if (!folder.empty() && (runtime == nullptr || folder != runtime))
            setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    g_headless = platform != nullptr && std::string(platform) == "offscreen";

    static int argc = 1;
    static char name[] = "Calvex";
    static char* argv[] = {name, nullptr};
    // The application object lives for the rest of the process.
    new QApplication(argc, argv);
    // The toolkit set the process locale from the environment: numbers are
    // read and written with a decimal point whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    // Fusion, with its standard icons made once (shared_icon_style.h).
    if (QStyle* fusion = QStyleFactory::create("Fusion"))
        QApplication::setStyle(new SharedIconStyle(fusion));
    else
        QApplication::setStyle("Fusion");
    // A fixed dialog font keeps dialog units, and so every dialog's layout,
    // the same on every machine.
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    QApplication::setFont(font);
    QApplication::setWindowIcon(ProgramIcon());
    // The loop is idle when it is about to wait for events.
    QObject::connect(QAbstractEventDispatcher::instance(qApp->thread()),
                     &QAbstractEventDispatcher::aboutToBlock, qApp, [] {
                         // The timer runs the pass when it fires.
                         if (g_idleAfterRequests != nullptr && g_idleAfterRequests->isActive())
                             return;
                         RunIdle();
                     });
    return true;
}

namespace {

// The frames among the descendants of `window`, parents before children.
void CollectFrames(HWND window, std::vector<HWND>& frames) {
    const HWND__* r = WindowLayer::Live(window);
    if (r == nullptr) return;
    for (HWND child : r->children) {
        if (dynamic_cast<CFrameWindow*>(CWnd::FromHandlePermanent(child)) != nullptr)
            frames.push_back(child);
        CollectFrames(child, frames);
    }
}

void IdlePass(bool bars) {
    if (g_inIdle) return;
    g_inIdle = true;
    for (HWND window : TopLevelWindows()) {
        CWnd* wnd = CWnd::FromHandle(window);
        if (wnd == nullptr || !wnd->IsWindowVisible()) continue;
        wnd->SendMessage(WM_IDLEUPDATECMDUI, 1);
        if (bars) {
            wnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1);
            continue;
        }
        // A handler may create or destroy windows: the frames are listed
        // first, and those gone meanwhile are skipped.
        std::vector<HWND> frames;
        CollectFrames(window, frames);
        for (HWND frame : frames)
            if (CWnd::IsWindow(frame)) ::SendMessage(frame, WM_IDLEUPDATECMDUI, 1, 0);
    }
    g_inIdle = false;
}

}  // namespace

void RunIdle() { IdlePass(!WindowsUnseen()); }

void UpdateBarsNow() { IdlePass(true); }

void DeferIdleAfterRequest() {
    if (qApp == nullptr) return;
    if (g_idleAfterRequests == nullptr) {
        g_idleAfterRequests = new QTimer(qApp);
        g_idleAfterRequests->setSingleShot(true);
        QObject::connect(g_idleAfterRequests, &QTimer::timeout, qApp, [] { RunIdle(); });
    }
    g_idleAfterRequests->start(kIdleAfterRequestsMs);
}

bool ScreenAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "CALVORA_QPA", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

bool IsHeadless() {
    // A toolkit started elsewhere in the process (the program that loaded
    // this module) says itself which platform it runs.
    if (!g_headless && qApp != nullptr)
        return QGuiApplication::platformName() == QLatin1String("offscreen");
    return g_headless;
}

namespace {
// A quit asked for while the program's message loop does not run: the next
// Run ends with it at once. Handing it to the toolkit then would be worse:
// Qt remembers it per thread and ends every later event loop at once, a
// modal dialog's too.
std::optional<int> g_pendingQuit;
// Whether Run's loop runs now.
bool g_inRun = false;
// What a dialog that a quit ended answers: Cancel (IDCANCEL).
constexpr int kQuitDeclines = 2;
}  // namespace

int Run() {
    if (!EnsureStarted()) return -1;
    if (g_pendingQuit) {
        const int code = *g_pendingQuit;
        g_pendingQuit.reset();
        return code;
    }
    g_inRun = true;
    const int code = QApplication::exec();
    g_inRun = false;
    return code;
}

void Quit(int exitCode) {
    if (g_inRun) {
        QCoreApplication::exit(exitCode);
        return;
    }
    // The program's loop does not run: it ends at once when it starts. A
    // quit that comes while a dialog's loop runs before it (a box shown
    // during start-up, a client's Quit served in that box's loop) also ends
    // the dialogs, declined, so that the start goes on to that end instead
    // of waiting for an answer nobody will give. The toolkit's own quit
    // would end them too, but it would also end every later loop at once
    // and be forgotten when the program's loop begins.
    const std::vector<CWnd*> dialogs = RunningModalWindows();
    if (dialogs.empty() && QThread::currentThread()->loopLevel() > 0) {
        // Another nested loop (a pop-up menu's) ends with the toolkit's quit
        // and hands the quit on to the loop that runs next.
        QCoreApplication::exit(exitCode);
        return;
    }
    g_pendingQuit = exitCode;
    for (CWnd* wnd : dialogs) EndModalLoop(wnd, kQuitDeclines);
}

bool IsGuiThread() { return qApp != nullptr && QThread::currentThread() == qApp->thread(); }

void ProcessEvents() {
    if (IsGuiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitForEvents(const std::vector<int>& readFds) {
    if (qApp == nullptr || !IsGuiThread()) {
        std::vector<pollfd> wait;
        for (const int fd : readFds) wait.push_back({fd, POLLIN, 0});
        if (!wait.empty()) poll(wait.data(), wait.size(), -1);
        return;
    }
    // A readable descriptor is an event of its notifier, so the wait ends
    // for it as for any window event.
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (const int fd : readFds)
        notifiers.push_back(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void PumpUntilIdle() {
    if (qApp == nullptr) return;
    for (int round = 0; round < 10000; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (g_pendingTasks.load() == 0) break;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int RunModalLoop(CWnd* wnd) {
    ModalState& state = ModalStates()[wnd];
    if (!state.ended) {
        QEventLoop loop;
        state.loop = &loop;
        loop.exec(QEventLoop::DialogExec);
    }
    const int result = ModalStates()[wnd].result;
    ModalStates().erase(wnd);
    return result;
}

void ForgetModalState(const CWnd* wnd) {
    auto it = ModalStates().find(wnd);
    if (it != ModalStates().end() && it->second.loop == nullptr) ModalStates().erase(it);
}

void EndModalLoop(CWnd* wnd, int result) {
    ModalState& state = ModalStates()[wnd];
    state.result = result;
    state.ended = true;
    if (state.loop != nullptr) state.loop->exit(result);
}

bool IsInModalLoop(const CWnd* wnd) {
    auto it = ModalStates().find(wnd);
    return it != ModalStates().end() && it->second.loop != nullptr && !it->second.ended;
}

bool IsAnyModalLoopRunning() {
    for (const auto& [wnd, state] : ModalStates())
        if (state.loop != nullptr && !state.ended) return true;
    return false;
}

std::vector<CWnd*> RunningModalWindows() {
    std::vector<CWnd*> running;
    for (const auto& [wnd, state] : ModalStates())
        if (state.loop != nullptr && !state.ended) running.push_back(const_cast<CWnd*>(wnd));
    return running;
}

void PostTask(std::function<void()> task) {
    if (qApp == nullptr && !EnsureStarted()) return;
    ++g_pendingTasks;
    QMetaObject::invokeMethod(
        qApp,
        [task = std::move(task)] {
            --g_pendingTasks;
            task();
        },
        Qt::QueuedConnection);
}

}  // namespace WinApp

void PostQuitMessage(int exitCode) {
    WinApp::PostTask([exitCode] { WinApp::Quit(exitCode); });
}
