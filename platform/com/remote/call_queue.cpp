/*
 * Runs queued calls one at a time and in order, either on a thread of its own or, when a poster is
 * given, from callbacks handed to that poster. The mutex guards the shared block with the waiting
 * calls and the running and stopping flags. With a poster, a finished call posts another run if
 * more are waiting, and the running flag keeps one call from starting inside another.
 */
#include "platform/com/remote/call_queue.h"

namespace Remote {

CallQueue::CallQueue(Poster poster, SocketWatcher watcher)
    : m_poster(std::move(poster)), m_watcher(m_poster ? std::move(watcher) : nullptr) {}

std::shared_ptr<CallQueue> CallQueue::Create(Poster poster, SocketWatcher watcher) {
    std::shared_ptr<CallQueue> queue(new CallQueue(std::move(poster), std::move(watcher)));
    // The thread gets only the shared state, not the queue, so it neither keeps the queue alive
    // nor touches it after destruction.
    if (!queue->m_poster) queue->m_thread = std::thread(&CallQueue::ThreadLoop, queue->m_shared);
    return queue;
}

CallQueue::~CallQueue() {
    {
        std::lock_guard lock(m_shared->mutex);
        // ThreadLoop tests this flag before it takes the next call, so calls still waiting are
        // dropped.
        m_shared->stopping = true;
    }
    m_shared->wake.notify_all();
    if (m_thread.joinable()) {
        // The last owner may let go inside one of the queue's own calls.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void CallQueue::Push(std::function<void()> call) {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->calls.push_back(std::move(call));
    }
    WakeRunner();
}

bool CallQueue::IsRunning() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->running;
}

void CallQueue::RunNowOrPush(std::function<void()> call) {
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_poster || m_shared->running || !m_shared->calls.empty()) {
            // Queued behind the others (or the own thread runs it).
            m_shared->calls.push_back(std::move(call));
            // A moved-from function is in an unspecified state, so it is emptied explicitly; the
            // test below reads empty as queued.
            call = nullptr;
        } else {
            m_shared->running = true;
        }
    }
    if (!call) {
        WakeRunner();
        return;
    }
    RunMarked(std::move(call));
}

void CallQueue::RunPosted() {
    std::function<void()> call;
    {
        std::lock_guard lock(m_shared->mutex);
        // A call is running further down this thread's stack (it pumps the
        // event loop): the rest wait until it returns, which posts again.
        if (m_shared->running || m_shared->calls.empty()) return;
        call = std::move(m_shared->calls.front());
        m_shared->calls.pop_front();
        m_shared->running = true;
    }
    RunMarked(std::move(call));
}

void CallQueue::RunMarked(std::function<void()> call) {
    // The queue may lose its last owner inside the call.
    std::shared_ptr<CallQueue> self = shared_from_this();
    call();
    // Captured objects are destroyed before the mutex is taken, since their destructors may use
    // the queue.
    call = nullptr;
    bool more;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->running = false;
        more = !m_shared->calls.empty();
    }
    if (more) PostRun();
}

void CallQueue::PostRun() {
    // A posted callback can outlive the queue, and the weak pointer then makes it do nothing.
    std::weak_ptr<CallQueue> weak = weak_from_this();
    m_poster([weak] {
        if (auto queue = weak.lock()) queue->RunPosted();
    });
}

void CallQueue::WakeRunner() {
    if (m_poster)
        PostRun();
    else
        m_shared->wake.notify_all();
}

void CallQueue::ThreadLoop(std::shared_ptr<Shared> shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return shared->stopping || !shared->calls.empty(); });
        if (shared->stopping) return;
        std::function<void()> call = std::move(shared->calls.front());
        shared->calls.pop_front();
        shared->running = true;
        lock.unlock();
        call();
        // The call may hold the last reference to the queue, whose destructor locks this mutex, so
        // it is released while unlocked.
        call = nullptr;
        lock.lock();
        shared->running = false;
    }
}

}  // namespace Remote
