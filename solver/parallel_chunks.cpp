#include "solver/parallel_chunks.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// How long a thread without work watches for the next loop or phase before
// it sleeps. The loops of an iteration step come back to back (tens to
// hundreds of microseconds apart): watching that long costs less than a
// sleep and a wake-up through the system, which on a virtual machine is
// dear; a pool with nothing to run sleeps after this and takes no processor.
constexpr std::chrono::microseconds kWatch{50};

// A loop or phase handed to the threads holds at most this many chunks: its
// next chunk shares one word with the loop's number. Larger loops run on
// their caller.
constexpr int64_t kMaxPooledChunks = int64_t{1} << 31;

int ProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int count = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
    if (count < 1) count = static_cast<int>(std::thread::hardware_concurrency());
    return ThreadsFromEnvironment(std::getenv("CALVORA_THREADS"), std::clamp(count, 1, kMaxSlots));
}

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The pool hands out work in turns: a plain loop is one turn, each phase of
// a phase run is one, and a run's end is one more turn without chunks. A
// turn is known by its number (`m_turn`, which only grows), and its chunk
// count and next chunk are kept in words that carry the turn's number too:
// a thread takes a chunk by raising the next chunk of the turn it saw, so
// that a thread that saw an older turn (it slept through the end of that
// one) takes nothing of a newer one. A thread that holds a chunk keeps its
// turn from ending, and only such a thread reads what the turn runs (the
// caller's body or phase list), so nothing it reads can go away under it.
//
// Only one thread starts turns at a time: the caller starts a run's first
// turn, and the thread that ends a turn's last chunk starts the next (after
// the phase's `after`) or the run's end. The caller returns once it sees the
// end: nothing of the run is touched after that but the pool's own words.
//
// Threads without a chunk watch `m_turn` for a short while (kWatch), then
// sleep on it; a new turn wakes sleepers only when there are any, so loops
// back to back cost no system call.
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
        if (slots <= 1 || chunks <= 1 || chunks >= kMaxPooledChunks || !Acquire()) {
            for (int64_t c = 0; c < chunks; ++c) body(c, 0);
            return;
        }
        m_body = &body;
        m_phases = nullptr;
        Serve(Start(static_cast<int>(std::min<int64_t>(slots, chunks)) - 1, chunks));
    }

    void RunPhases(const std::vector<ParallelPhase>& phases) {
        const int slots = Slots();
        int64_t widest = 1;
        for (const ParallelPhase& phase : phases) widest = std::max(widest, phase.chunks);
        if (slots <= 1 || widest <= 1 || widest >= kMaxPooledChunks || !Acquire()) {
            RunPhasesAlone(phases);
            return;
        }
        m_body = nullptr;
        m_phases = &phases;
        m_phase = 0;
        Serve(Start(static_cast<int>(std::min<int64_t>(slots, widest)) - 1,
                    TurnChunks(phases.front())));
    }

    static void RunPhasesAlone(const std::vector<ParallelPhase>& phases) {
        for (const ParallelPhase& phase : phases) {
            for (int64_t c = 0; c < phase.chunks; ++c) phase.body(c, 0);
            if (phase.after && !phase.after()) return;
        }
    }

  private:
    // A phase without chunks still has one turn, to run its after.
    static int64_t TurnChunks(const ParallelPhase& phase) {
        return std::max<int64_t>(phase.chunks, 1);
    }

    static uint64_t Word(uint32_t turn, int64_t value) {
        return (uint64_t{turn} << 32) | static_cast<uint64_t>(value);
    }
    static uint32_t TurnOf(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
    static int64_t ValueOf(uint64_t word) { return static_cast<int64_t>(word & 0xffffffffu); }

    // One run at a time; a loop started while another runs (a second solve
    // on another thread, or a loop inside a chunk) is worked by its caller.
    bool Acquire() { return !m_running.exchange(true, std::memory_order_acquire); }

    // Starts a run whose first turn has `chunks` chunks and returns that
    // turn. Threads beyond the first `helpers` workers stay out of it.
    uint32_t Start(int helpers, int64_t chunks) {
        m_failed.store(false, std::memory_order_relaxed);
        m_error = nullptr;
        m_helpers.store(helpers, std::memory_order_relaxed);
        const uint32_t turn = m_turn.load(std::memory_order_relaxed) + 1;
        Open(turn, chunks);
        return turn;
    }

    // Makes `turn` current with `chunks` chunks (0: the run's end) and
    // wakes the threads that sleep.
    void Open(uint32_t turn, int64_t chunks) {
        m_done.store(0, std::memory_order_relaxed);
        m_chunks.store(Word(turn, chunks), std::memory_order_release);
        m_next.store(Word(turn, 0), std::memory_order_release);
        m_turn.store(turn, std::memory_order_seq_cst);
        if (m_sleepers.load(std::memory_order_seq_cst) != 0) m_turn.notify_all();
    }

    // The caller's part: chunks of every turn of its run, then the end.
    void Serve(uint32_t turn) {
        for (;;) {
            Take(turn, 0);
            turn = AwaitTurnAfter(turn);
            if (m_chunks.load(std::memory_order_acquire) == Word(turn, 0)) break;
        }
        std::exception_ptr error = m_error;
        m_error = nullptr;
        m_running.store(false, std::memory_order_release);
        if (error) std::rethrow_exception(error);
    }

    void Work(int slot) {
        uint32_t turn = m_turn.load(std::memory_order_acquire);
        for (;;) {
            Take(turn, slot);
            turn = AwaitTurnAfter(turn);
        }
    }

    // Returns the current turn once it is not `turn`: watches for a while,
    // then sleeps.
    uint32_t AwaitTurnAfter(uint32_t turn) {
        uint32_t now = m_turn.load(std::memory_order_acquire);
        if (now != turn) return now;
        const auto until = std::chrono::steady_clock::now() + kWatch;
        for (int spin = 1;; ++spin) {
            Relax();
            now = m_turn.load(std::memory_order_acquire);
            if (now != turn) return now;
            if (spin % 64 == 0 && std::chrono::steady_clock::now() >= until) break;
        }
        // Counted before the last look, so that a turn opened after that
        // look sees the sleeper and wakes it.
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        while ((now = m_turn.load(std::memory_order_seq_cst)) == turn)
            m_turn.wait(turn, std::memory_order_seq_cst);
        m_sleepers.fetch_sub(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        return now;
    }

    // Works chunks of `turn` until none is left (or the turn has passed).
    // The helpers' count is read after the turn's chunk count, so that it is
    // at least as new: a slot is never beyond what the run's caller counted
    // on for its scratch memory.
    void Take(uint32_t turn, int slot) {
        const uint64_t limit = m_chunks.load(std::memory_order_acquire);
        if (TurnOf(limit) != turn || slot > m_helpers.load(std::memory_order_relaxed)) return;
        const int64_t chunks = ValueOf(limit);
        uint64_t next = m_next.load(std::memory_order_relaxed);
        for (;;) {
            if (TurnOf(next) != turn || ValueOf(next) >= chunks) return;
            if (!m_next.compare_exchange_weak(next, next + 1, std::memory_order_acquire,
                                              std::memory_order_relaxed))
                continue;
            RunChunk(turn, ValueOf(next), chunks, slot);
            next = m_next.load(std::memory_order_relaxed);
        }
    }

    void Fail() {
        std::lock_guard<std::mutex> hold(m_errorLock);
        if (!m_error) m_error = std::current_exception();
        m_failed.store(true, std::memory_order_relaxed);
    }

    // Runs one chunk of `turn`; the thread that ends its last chunk opens
    // the next turn. After a failure the rest are counted done unrun.
    void RunChunk(uint32_t turn, int64_t chunk, int64_t chunks, int slot) {
        const ParallelPhase* phase =
            m_phases != nullptr ? &(*m_phases)[static_cast<std::size_t>(m_phase)] : nullptr;
        if (!m_failed.load(std::memory_order_relaxed)) {
            try {
                if (phase == nullptr) {
                    (*m_body)(chunk, slot);
                } else if (chunk < phase->chunks) {
                    phase->body(chunk, slot);
                }
            } catch (...) {
                Fail();
            }
        }
        if (m_done.fetch_add(1, std::memory_order_acq_rel) + 1 != chunks) return;
        bool go = phase != nullptr;
        if (phase != nullptr && phase->after && !m_failed.load(std::memory_order_relaxed)) {
            try {
                go = phase->after();
            } catch (...) {
                Fail();
            }
        }
        const int next = m_phase + 1;
        if (go && !m_failed.load(std::memory_order_relaxed) &&
            next < static_cast<int>(m_phases->size())) {
            m_phase = next;
            Open(turn + 1, TurnChunks((*m_phases)[static_cast<std::size_t>(next)]));
            return;
        }
        Open(turn + 1, 0);
    }

    const int m_processors;
    std::atomic<int> m_limit{0};
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_running{false};

    // What the run works, read by threads holding one of its chunks.
    const std::function<void(int64_t, int)>* m_body = nullptr;
    const std::vector<ParallelPhase>* m_phases = nullptr;
    int m_phase = 0;
    std::atomic<int> m_helpers{0};
    std::atomic<bool> m_failed{false};
    std::mutex m_errorLock;
    std::exception_ptr m_error;  // under m_errorLock while the run goes on

    // The words every thread reads or raises, each on a cache line of its
    // own.
    alignas(64) std::atomic<uint32_t> m_turn{0};
    alignas(64) std::atomic<uint32_t> m_sleepers{0};
    alignas(64) std::atomic<uint64_t> m_chunks{0};  // turn, chunk count
    alignas(64) std::atomic<uint64_t> m_next{0};    // turn, next chunk
    alignas(64) std::atomic<int64_t> m_done{0};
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
