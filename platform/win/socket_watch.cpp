#include "platform/win/socket_watch.h"

#include <glib.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

#include "platform/com/remote/brief_wait.h"
#include "platform/win/win_app.h"

namespace WinApp {

namespace {

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Set when the loop's thread has run a peer's request, until the loop
// next sleeps: the peer's next request is then looked for first.
bool g_afterRequest = false;
Remote::BriefWait g_requestWait;
GPollFunc g_blockingPoll = nullptr;

// The loop's poll. A client running a script sends its next request soon
// after the last reply: after a request the loop looks at everything it
// waits on for a short while before it sleeps (as long as the client's last
// step was short), so that the next request finds it awake. What the loop
// waits for and what it runs when one is ready do not change: it polls the
// same descriptors, and only when it would block.
gint PollAfterRequests(GPollFD* fds, guint count, gint timeout) {
    if (timeout != 0 && g_afterRequest) {
        // glib's own poll passes its descriptors to poll() as they are.
        static_assert(sizeof(GPollFD) == sizeof(pollfd));
        const int ready = g_requestWait.Look(reinterpret_cast<pollfd*>(fds), count);
        if (ready != 0) return ready;
        g_afterRequest = false;
    }
    return g_blockingPoll(fds, count, timeout);
}

// Qt's event dispatcher on the main thread runs glib's default context;
// another dispatcher (QT_NO_GLIB) leaves the loop's waiting as it is.
void LookBeforeBlocking() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    GMainContext* context = g_main_context_default();
    g_blockingPoll = g_main_context_get_poll_func(context);
    if (g_blockingPoll != nullptr) g_main_context_set_poll_func(context, PollAfterRequests);
}

// What the loop's thread keeps of one watched socket; touched on that
// thread only, after the watch was made.
struct Watched {
    int fd = -1;
    std::function<void()> readable;
    QSocketNotifier* notifier = nullptr;
    bool stopped = false;
};

void StartWatching(const std::shared_ptr<Watched>& watched) {
    if (watched->stopped || watched->notifier != nullptr) return;
    watched->notifier =
        new QSocketNotifier(static_cast<qintptr>(watched->fd), QSocketNotifier::Read);
    std::weak_ptr<Watched> weak = watched;
    QObject::connect(watched->notifier, &QSocketNotifier::activated, watched->notifier, [weak] {
        auto alive = weak.lock();
        if (!alive || alive->stopped) return;
        // A copy: the call may stop the watch.
        std::function<void()> readable = alive->readable;
        g_requestWait.Ended();
        readable();
        DeferIdleAfterRequest();
        g_afterRequest = true;
    });
    LookBeforeBlocking();
}

void StopWatching(Watched& watched) {
    watched.stopped = true;
    if (watched.notifier != nullptr) {
        watched.notifier->setEnabled(false);
        // Possibly inside its own signal.
        watched.notifier->deleteLater();
        watched.notifier = nullptr;
    }
}

class LoopSocketWatch final : public Remote::SocketWatch {
  public:
    LoopSocketWatch(int fd, std::function<void()> readable)
        : m_watched(std::make_shared<Watched>()) {
        m_watched->fd = fd;
        m_watched->readable = std::move(readable);
        if (OnGuiThread()) {
            StartWatching(m_watched);
        } else {
            PostTask([watched = m_watched] { StartWatching(watched); });
        }
    }
    ~LoopSocketWatch() override {
        auto end = [](const std::shared_ptr<Watched>& watched) {
            StopWatching(*watched);
            if (watched->fd >= 0) ::close(watched->fd);
            watched->fd = -1;
        };
        if (OnGuiThread() || QCoreApplication::instance() == nullptr)
            end(m_watched);
        else
            PostTask([watched = m_watched, end] { end(watched); });
    }
    LoopSocketWatch(const LoopSocketWatch&) = delete;
    LoopSocketWatch& operator=(const LoopSocketWatch&) = delete;

    bool OnLoopThread() const override { return OnGuiThread(); }

    void WakeAfter(int ms) override {
        if (m_watched->stopped || m_watched->notifier == nullptr) return;
        std::weak_ptr<Watched> weak = m_watched;
        QTimer::singleShot(ms, m_watched->notifier, [weak] {
            auto alive = weak.lock();
            if (!alive || alive->stopped) return;
            std::function<void()> readable = alive->readable;
            readable();
        });
    }

    void Stop() override { StopWatching(*m_watched); }

  private:
    std::shared_ptr<Watched> m_watched;
};

}  // namespace

Remote::SocketWatcher LoopSocketWatcher() {
    return [](int fd, std::function<void()> readable) -> std::unique_ptr<Remote::SocketWatch> {
        return std::make_unique<LoopSocketWatch>(fd, std::move(readable));
    };
}

}  // namespace WinApp
