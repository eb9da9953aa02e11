#include "problem/solver_threads.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/message_box.h"
#include "problem/problem_doc.h"

namespace ProblemSpace {
namespace {

// Set by the worker as its very last step, after it has released whatever
// its work held: from then on the join is immediate.
class WorkerEnd {
  public:
    void Signal() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_cv.notify_all();
    }
    bool Ended() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended;
    }
    // Waits for the end, answering the worker's message boxes meanwhile.
    // The wait wakes at the end at once; the periodic wake is only for the
    // boxes, which arrive through another road.
    void WaitServingBoxes() {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_ended) {
            lock.unlock();
            ServeWaitingMessageBoxes();
            lock.lock();
            m_cv.wait_for(lock, std::chrono::milliseconds(5), [this] { return m_ended; });
        }
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ended = false;
};

struct SolverThread {
    std::thread thread;
    CProblemDoc* problem = nullptr;  // alive while registered (its destructor joins)
    std::shared_ptr<WorkerEnd> end;
};

// Stops the solve of a thread that has not ended: the solver's next cancel
// check aborts it, as when the user closes the problem.
void StopUnlessEnded(SolverThread& t) {
    if (t.end->Ended() || t.problem == nullptr) return;
    t.problem->m_bSolving = false;
    t.problem->m_bAutomationSolve = false;
}

void Join(std::vector<SolverThread>& threads, bool stop) {
    if (stop)
        for (SolverThread& t : threads) StopUnlessEnded(t);
    for (SolverThread& t : threads) {
        t.end->WaitServingBoxes();
        t.thread.join();
    }
}

class Registry {
  public:
    Registry() = default;
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    void Add(SolverThread thread) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.push_back(std::move(thread));
    }

    // Removes and answers the entries `pick` selects, except the calling
    // thread's own.
    template <class Pick>
    std::vector<SolverThread> Take(Pick pick) {
        std::vector<SolverThread> taken;
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::thread::id self = std::this_thread::get_id();
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (it->thread.get_id() != self && pick(*it)) {
                taken.push_back(std::move(*it));
                it = m_threads.erase(it);
            } else {
                ++it;
            }
        }
        return taken;
    }

    std::size_t Count(const CProblemDoc* problem) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::size_t count = 0;
        for (const SolverThread& t : m_threads)
            if (problem == nullptr || t.problem == problem) ++count;
        return count;
    }

  private:
    std::mutex m_mutex;
    std::vector<SolverThread> m_threads;
};

// The registry is never destroyed: a problem destroyed late in the
// program's end (a static one) still finds it. The last resort runs at exit
// instead, where a thread left joinable would otherwise end the program with
// an abort.
Registry& TheRegistry() {
    static Registry* const registry = [] {
        auto* made = new Registry;
        std::atexit([] { StopAndJoinSolverThreads(); });
        return made;
    }();
    return *registry;
}

}  // namespace

void StartSolverThread(CProblemDoc& problem,
                       std::function<void(const std::function<void()>& begun)> work) {
    Registry& registry = TheRegistry();
    // Finished threads are past their last touch of anything shared.
    std::vector<SolverThread> finished =
        registry.Take([](SolverThread& t) { return t.end->Ended(); });
    Join(finished, false);

    auto end = std::make_shared<WorkerEnd>();
    std::promise<void> begun;
    std::future<void> begunFuture = begun.get_future();
    std::thread worker([work = std::move(work), end, begun = std::move(begun)]() mutable {
        bool signalled = false;
        const std::function<void()> signal = [&] {
            if (signalled) return;
            signalled = true;
            begun.set_value();
        };
        try {
            work(signal);
        } catch (...) {
            // The solve chain keeps its stages' failures inside; what is
            // left is running out of memory around it. The solve just ends.
        }
        signal();
        work = nullptr;  // what the work held goes before the thread counts as ended
        end->Signal();
    });
    registry.Add({std::move(worker), &problem, end});
    begunFuture.wait();
}

void WaitForSolverThreads() {
    std::vector<SolverThread> all = TheRegistry().Take([](const SolverThread&) { return true; });
    Join(all, false);
}

void StopAndJoinSolverThreads() {
    std::vector<SolverThread> all = TheRegistry().Take([](const SolverThread&) { return true; });
    Join(all, true);
}

void StopAndJoinSolverThreads(CProblemDoc& problem) {
    std::vector<SolverThread> own =
        TheRegistry().Take([&problem](const SolverThread& t) { return t.problem == &problem; });
    Join(own, true);
}

std::size_t CountSolverThreads(const CProblemDoc* problem) { return TheRegistry().Count(problem); }

}  // namespace ProblemSpace
