#pragma once
// Where a process serves the calls its peers make: one call at a time.
//
// A serving program gives the queue its GUI thread's poster
// (WinApp::PostTask): every incoming call, whichever connection it came
// on, runs there, after the one before it has returned. A call that pumps
// the event loop while it runs (a synchronous solve) does not let a second
// call in: the queue holds the rest until the running one returns. Only
// calls of the running call's own chain (its callbacks, answered by the
// thread that waits for them, connection.h) go past the queue.
//
// Without a poster the queue runs its calls on a thread of its own (a
// client library's objects called back after the client's call has
// returned, and the releases of its objects).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Remote {

// Runs a task on the serving thread, some time later.
using Poster = std::function<void(std::function<void()> task)>;

class CallQueue : public std::enable_shared_from_this<CallQueue> {
  public:
    // With a poster the calls run through it; with none, on the queue's own
    // thread, which the destructor ends (calls still queued are dropped).
    static std::shared_ptr<CallQueue> Create(Poster poster = nullptr);
    ~CallQueue();
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Queues a call; it runs after every call queued before it has returned.
    void Push(std::function<void()> call);
    // Whether a call of the queue is running now.
    bool IsRunning() const;

  private:
    // What the queue's own thread shares with it: the thread keeps it
    // alive, so a call that drops the queue's last owner is safe.
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> calls;
        bool running = false;
        bool stopping = false;
    };

    explicit CallQueue(Poster poster);
    void RunPosted();
    static void ThreadLoop(std::shared_ptr<Shared> shared);

    Poster m_poster;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_thread;
};

}  // namespace Remote
