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
//
// A serving program whose event loop can watch sockets also gives the
// queue a SocketWatcher: its connections then have no reader thread of
// their own. The loop reads a request when the socket has one and runs it
// at once when no call is running, and replies go out from that thread, so
// that a request wakes one thread instead of two.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Remote {

// Runs a task on the serving thread, some time later.
using Poster = std::function<void(std::function<void()> task)>;

// A socket watched by the serving thread's event loop. Made on any thread;
// the watching itself starts on the loop's thread.
class SocketWatch {
  public:
    virtual ~SocketWatch() = default;
    // Whether the calling thread is the loop's thread.
    virtual bool OnLoopThread() const = 0;
    // Runs `readable` once more after `ms` milliseconds (a message begun
    // must end within its limit even when no further byte comes). The
    // loop's thread only.
    virtual void WakeAfter(int ms) = 0;
    // Stops watching for good. The loop's thread only.
    virtual void Stop() = 0;
};
// The watch owns the socket from then on: destroying it stops the watching
// and closes the socket, on the loop's thread (later, when it is destroyed
// on another), so that the loop never watches a number closed or reused.
// Starts watching `fd`: `readable` runs on the loop's thread while the
// socket has bytes or has ended (level-triggered: until they are read).
using SocketWatcher =
    std::function<std::unique_ptr<SocketWatch>(int fd, std::function<void()> readable)>;

class CallQueue : public std::enable_shared_from_this<CallQueue> {
  public:
    // With a poster the calls run through it; with none, on the queue's own
    // thread, which the destructor ends (calls still queued are dropped).
    // A watcher (with a poster only) lets the connections of this queue be
    // read by the serving thread's loop.
    static std::shared_ptr<CallQueue> Create(Poster poster = nullptr,
                                             SocketWatcher watcher = nullptr);
    ~CallQueue();
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;

    // Queues a call; it runs after every call queued before it has returned.
    void Push(std::function<void()> call);
    // Whether a call of the queue is running now.
    bool IsRunning() const;
    // On the serving thread: runs `call` now when no call is running or
    // queued (the order stays that of Push), else queues it.
    void RunNowOrPush(std::function<void()> call);
    const SocketWatcher& Watcher() const { return m_watcher; }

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

    CallQueue(Poster poster, SocketWatcher watcher);
    void RunPosted();
    // Runs a call already marked as running, then hands the loop what came
    // in meanwhile.
    void RunMarked(std::function<void()> call);
    // Asks the loop to run the next queued call.
    void PostRun();
    // Whoever runs the queued calls (the loop or the queue's own thread)
    // learns that one is waiting.
    void WakeRunner();
    static void ThreadLoop(std::shared_ptr<Shared> shared);

    Poster m_poster;
    SocketWatcher m_watcher;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::thread m_thread;
};

}  // namespace Remote
