#include "solver/parallel_chunks.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace SolverSpace {

int ThreadsFromEnvironment(const char* environment, int processors) {
    processors = std::max(processors, 1);
    if (environment == nullptr || *environment == '\0') return processors;
    int64_t count = 0;
    for (const char* c = environment; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return processors;
        count = count * 10 + (*c - '0');
        // Anything beyond the processors is capped, however long the number.
        if (count > processors) count = processors + 1;
    }
    if (count < 1) return processors;
    return static_cast<int>(std::min<int64_t>(count, processors));
}

namespace {

// Runs of tasks per thread in ParallelTasks: enough that a thread the
// system schedules late leaves little for the others to wait for.
constexpr int kTaskRunsPerSlot = 128;

int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int count = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
    if (count < 1) count = static_cast<int>(std::thread::hardware_concurrency());
    return ThreadsFromEnvironment(std::getenv("CALVORA_THREADS"), std::clamp(count, 1, kMaxSlots));
}

// One loop: its chunks are handed out one at a time to whichever thread
// asks next, so a thread the system has not yet scheduled delays no one; the
// caller waits for the chunks to be done, not for the threads. A worker that
// wakes after the loop has ended finds no chunk left and touches nothing
// else (the loop is shared, and lives as long as any thread holds it).
struct Loop {
    const std::function<void(int64_t, int)>* body = nullptr;
    int64_t chunks = 0;
    std::atomic<int64_t> next{0};
    std::atomic<int64_t> done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;  // under the pool's lock
};

// A run of phases: the threads take chunks of the current phase; the one
// that ends its last chunk runs the phase's `after` and opens the next. A
// thread without a chunk waits on `phase` itself. As with a Loop, a worker
// that wakes after the run has ended finds nothing left to do.
struct PhaseRun {
    explicit PhaseRun(const std::vector<ParallelPhase>& list)
        : phases(&list), count(static_cast<int>(list.size())), next(list.size()), done(list.size()) {
        // A phase without chunks still has one turn, to run its after.
        for (const ParallelPhase& phase : list) chunks.push_back(std::max<int64_t>(phase.chunks, 1));
    }
    // The caller's list: read only by a thread holding a chunk of the
    // current phase, which the run cannot end without.
    const std::vector<ParallelPhase>* phases;
    const int count;
    std::vector<int64_t> chunks;
    std::vector<std::atomic<int64_t>> next, done;
    std::atomic<int> phase{0};
    std::atomic<bool> failed{false};
    std::mutex errorLock;
    std::exception_ptr error;
};

class Pool {
  public:
    Pool() : m_processors(ProcessorCount()) {
        for (int i = 1; i < m_processors; ++i) m_threads.emplace_back([this, i] { Work(i); });
    }

    int Slots() const {
        const int limit = m_limit.load();
        return limit >= 1 ? std::min(limit, m_processors) : m_processors;
    }
    void SetLimit(int slots) { m_limit = slots; }

    void Run(int64_t chunks, const std::function<void(int64_t, int)>& body) {
        const int slots = Slots();
        std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
        if (slots <= 1 || chunks <= 1 || !busy.owns_lock()) {
            for (int64_t c = 0; c < chunks; ++c) body(c, 0);
            return;
        }
        auto loop = std::make_shared<Loop>();
        loop->body = &body;
        loop->chunks = chunks;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_phases.reset();
            m_loop = loop;
            m_helpers = std::min<int64_t>(slots, chunks) - 1;
            ++m_generation;
        }
        m_wake.notify_all();
        Take(*loop, 0);
        std::unique_lock<std::mutex> hold(m_lock);
        m_done.wait(hold, [&] { return loop->done.load() == chunks; });
        m_loop.reset();
        if (loop->error) std::rethrow_exception(loop->error);
    }

    void RunPhases(const std::vector<ParallelPhase>& phases) {
        const int slots = Slots();
        std::unique_lock<std::mutex> busy(m_busy, std::try_to_lock);
        if (slots <= 1 || !busy.owns_lock()) {
            RunPhasesAlone(phases);
            return;
        }
        int64_t widest = 1;
        for (const ParallelPhase& phase : phases) widest = std::max(widest, phase.chunks);
        auto run = std::make_shared<PhaseRun>(phases);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_loop.reset();
            m_phases = run;
            m_helpers = std::min<int64_t>(slots, widest) - 1;
            ++m_generation;
        }
        m_wake.notify_all();
        TakePhases(*run, 0);
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_phases.reset();
        }
        if (run->error) std::rethrow_exception(run->error);
    }

    static void RunPhasesAlone(const std::vector<ParallelPhase>& phases) {
        for (const ParallelPhase& phase : phases) {
            for (int64_t c = 0; c < phase.chunks; ++c) phase.body(c, 0);
            if (phase.after && !phase.after()) return;
        }
    }

  private:
    static void Fail(PhaseRun& run) {
        std::lock_guard<std::mutex> hold(run.errorLock);
        if (!run.error) run.error = std::current_exception();
        run.failed = true;
    }

    // Works chunks of the current phase, waits for each phase's end and
    // returns once the last one has ended (or the run was cut short).
    static void TakePhases(PhaseRun& run, int slot) {
        const int count = run.count;
        for (;;) {
            const int p = run.phase.load(std::memory_order_acquire);
            if (p >= count) return;
            const int64_t chunks = run.chunks[static_cast<std::size_t>(p)];
            const int64_t c = run.next[static_cast<std::size_t>(p)].fetch_add(1);
            if (c >= chunks) {
                // Wait for the phase's end: a short spin (the phases of an
                // iteration step are short), then sleep on the counter.
                for (int spin = 0; spin < 4000 && run.phase.load(std::memory_order_acquire) == p;
                     ++spin) {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                }
                run.phase.wait(p, std::memory_order_acquire);
                continue;
            }
            const ParallelPhase& phase = (*run.phases)[static_cast<std::size_t>(p)];
            if (c < phase.chunks && !run.failed.load()) {
                try {
                    phase.body(c, slot);
                } catch (...) {
                    Fail(run);
                }
            }
            if (run.done[static_cast<std::size_t>(p)].fetch_add(1, std::memory_order_acq_rel) + 1 !=
                chunks)
                continue;
            bool go = true;
            if (phase.after && !run.failed.load()) {
                try {
                    go = phase.after();
                } catch (...) {
                    Fail(run);
                }
            }
            run.phase.store(go && !run.failed.load() ? p + 1 : count, std::memory_order_release);
            run.phase.notify_all();
        }
    }

    // Works chunks of the loop until none is left; after a failure the
    // rest are counted done without running.
    void Take(Loop& loop, int slot) {
        for (;;) {
            const int64_t c = loop.next.fetch_add(1);
            if (c >= loop.chunks) return;
            if (!loop.failed.load()) {
                try {
                    (*loop.body)(c, slot);
                } catch (...) {
                    std::lock_guard<std::mutex> hold(m_lock);
                    if (!loop.error) loop.error = std::current_exception();
                    loop.failed = true;
                }
            }
            if (loop.done.fetch_add(1) + 1 == loop.chunks) {
                std::lock_guard<std::mutex> hold(m_lock);
                m_done.notify_all();
            }
        }
    }

    void Work(int slot) {
        uint64_t seen = 0;
        for (;;) {
            std::shared_ptr<Loop> loop;
            std::shared_ptr<PhaseRun> phases;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_wake.wait(hold, [&] { return m_generation != seen; });
                seen = m_generation;
                if (slot > m_helpers) continue;
                if (m_phases != nullptr) {
                    phases = m_phases;
                } else if (m_loop != nullptr) {
                    loop = m_loop;
                } else {
                    continue;
                }
            }
            if (phases) {
                TakePhases(*phases, slot);
                continue;
            }
            Take(*loop, slot);
        }
    }

    const int m_processors;
    std::atomic<int> m_limit{0};
    std::vector<std::thread> m_threads;
    std::mutex m_busy;  // one loop at a time
    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::shared_ptr<Loop> m_loop;
    std::shared_ptr<PhaseRun> m_phases;
    int64_t m_helpers = 0;
    uint64_t m_generation = 0;
};

Pool& ThePool() {
    // Never destroyed: its threads wait until the process ends.
    static Pool* pool = new Pool;
    return *pool;
}

}  // namespace

void ParallelChunks(int64_t chunks, const std::function<void(int64_t, int)>& body) {
    if (chunks <= 0) return;
    if (chunks == 1) {
        body(0, 0);
        return;
    }
    ThePool().Run(chunks, body);
}

void ParallelPhases(const std::vector<ParallelPhase>& phases, bool parallel) {
    if (phases.empty()) return;
    if (!parallel) {
        for (const ParallelPhase& phase : phases) {
            for (int64_t c = 0; c < phase.chunks; ++c) phase.body(c, 0);
            if (phase.after && !phase.after()) return;
        }
        return;
    }
    ThePool().RunPhases(phases);
}

namespace {
std::atomic<int64_t> g_parallelWork{kParallelWork};
}  // namespace

void SetParallelWork(int64_t work) { g_parallelWork = work < 0 ? kParallelWork : work; }

void ParallelChunks(int64_t chunks, int64_t work, const std::function<void(int64_t, int)>& body) {
    if (work >= g_parallelWork.load()) {
        ParallelChunks(chunks, body);
        return;
    }
    for (int64_t c = 0; c < chunks; ++c) body(c, 0);
}

void ParallelTasks(int64_t tasks, bool parallel, const std::function<void(int64_t)>& body) {
    if (!parallel || tasks <= 1 || SlotCount() <= 1) {
        for (int64_t t = 0; t < tasks; ++t) body(t);
        return;
    }
    // Tasks are handed out in runs, a few per thread, so that small tasks
    // do not all meet at the pool's counters; which thread runs a task
    // changes nothing of its result.
    const int64_t chunks = std::min<int64_t>(tasks, int64_t{kTaskRunsPerSlot} * SlotCount());
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(tasks));
    ParallelChunks(chunks, [&](int64_t chunk, int) {
        const int64_t end = ChunkBegin(tasks, chunks, chunk + 1);
        for (int64_t t = ChunkBegin(tasks, chunks, chunk); t < end; ++t) {
            try {
                body(t);
            } catch (...) {
                failures[static_cast<std::size_t>(t)] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

namespace {
std::atomic<int64_t> g_parallelUnknowns{kParallelUnknowns};
}  // namespace

void SetParallelUnknowns(int64_t unknowns) {
    g_parallelUnknowns = unknowns < 0 ? kParallelUnknowns : unknowns;
}

namespace {
std::atomic<int64_t> g_parallelBatchNodes{kParallelBatchNodes};
}  // namespace

int64_t ParallelBatchNodes() { return g_parallelBatchNodes.load(); }

void SetParallelBatchNodes(int64_t nodes) {
    g_parallelBatchNodes = nodes <= 0 ? kParallelBatchNodes : nodes;
}

bool LargeSolve(int64_t unknowns) { return unknowns >= g_parallelUnknowns.load(); }

bool UseThreads(int64_t unknowns) { return LargeSolve(unknowns) && SlotCount() > 1; }

int SlotCount() { return ThePool().Slots(); }

void SetSlotLimit(int slots) { ThePool().SetLimit(slots); }

}  // namespace SolverSpace
