/*
 * Runs a callback on the application's thread whenever a descriptor has something to read, by way
 * of a Qt socket notifier. A watch may be made and destroyed on another thread, so its state lives
 * in a shared record that posted tasks keep alive, while signals and timers hold it only weakly.
 * Stopping marks that record, which turns late signals and timers into nothing; destroying the
 * watch also closes the descriptor.
 */
#include "platform/win/socket_watch.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

#include "platform/win/win_app.h"

namespace WinApp {

namespace {

bool OnGuiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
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
    // A notifier belongs to the thread that makes it and needs that thread's event loop, which is
    // why the constructor posts this step when it runs elsewhere.
    watched->notifier =
        new QSocketNotifier(static_cast<qintptr>(watched->fd), QSocketNotifier::Read);
    // A strong reference in the connection would keep the record and its callback alive for as
    // long as the notifier.
    std::weak_ptr<Watched> weak = watched;
    QObject::connect(watched->notifier, &QSocketNotifier::activated, watched->notifier, [weak] {
        auto alive = weak.lock();
        if (!alive || alive->stopped) return;
        // A copy: the call may stop the watch.
        std::function<void()> readable = alive->readable;
        readable();
        DeferIdleAfterRequest();
    });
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
            // Closed only after the notifier is off, so the loop does not poll a number the system
            // may already have given to another file.
            if (watched->fd >= 0) ::close(watched->fd);
            watched->fd = -1;
        };
        // Without an application there is no loop left to run a posted task, so the end happens in
        // place.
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
        // The notifier is the timer's context: once it is deleted the call is dropped, and the
        // stopped flag covers the time until then.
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
