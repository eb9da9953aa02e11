#pragma once
// ParallelChunks: the loops of a large solve (the stress solver's matrix
// products, sweeps and multigrid set-up; the scalar and AC solvers' blocks in
// their factorization and in every product of the skeleton iteration; the
// post-solve stages' field fit) split into chunks that run on a pool of
// worker threads and the calling thread.
//
// A loop is always cut into the same chunks for the same size, whatever the
// number of threads, and each chunk is worked by one thread in its own
// order: the numbers of a solve are therefore the same on any machine and
// with any number of threads (sums over chunks are added in chunk order by
// the caller).
//
// The pool is made on first use, with one thread per processor the process
// may run on (at most kMaxSlots, the caller included), fewer when the
// environment variable CALVORA_THREADS holds a smaller positive count (1: the
// caller alone), and lives until the process ends. One loop runs on it at a time; a loop started
// while another runs (a second solve on another thread, or a loop inside a chunk) is worked by its
// caller alone. Between loops its threads watch for the next one for a few tens of microseconds
// and then sleep: loops back to back are handed over without a system call, and an idle pool
// takes no processor.

#include <cstdint>
#include <functional>
#include <vector>

namespace SolverSpace {

inline constexpr int kMaxSlots = 64;

// The threads a solve may use, the caller included: the count that
// `environment` (the value of CALVORA_THREADS, or null when unset) names
// when it is a positive decimal integer with nothing else around it, capped
// at `processors`; else `processors`. `processors` is at least 1.
int ThreadsFromEnvironment(const char* environment, int processors);

// Runs body(chunk, slot) for every chunk in [0, chunks), each exactly once,
// and returns when all have ended. `slot` (0 .. SlotCount() - 1) tells
// apart the threads running at the same time, for scratch memory of the
// caller's. An exception thrown by a body skips the chunks not yet started
// and is rethrown here (the first one).
void ParallelChunks(int64_t chunks, const std::function<void(int64_t chunk, int slot)>& body);

// As above when the loop's `work` (entries or values it passes over) is
// worth handing out to threads, else every chunk on the caller, in order:
// a loop of a small level finishes faster alone than by waking threads and
// waiting for the last of them, the more so on a busy machine. The chunks,
// and so the numbers, are the same either way.
inline constexpr int64_t kParallelWork = int64_t{1} << 19;
void ParallelChunks(int64_t chunks, int64_t work,
                    const std::function<void(int64_t chunk, int slot)>& body);

// Sets the work from which loops use threads (kParallelWork when negative;
// 0: every loop of more than one chunk). For tests, which reach the
// threaded paths with small systems.
void SetParallelWork(int64_t work);

// Runs body(task) for every task in [0, tasks) on the pool when `parallel`,
// else on the caller in order. Every task runs (a failing task does not stop
// the others when they run at once), and the failure of the lowest task is
// rethrown: the same error whatever the threads and their timing.
void ParallelTasks(int64_t tasks, bool parallel, const std::function<void(int64_t task)>& body);

// One phase of ParallelPhases: `chunks` chunks of `body`, then `after` (when
// set) once, on one of the threads, when every chunk has ended and before
// any chunk of the next phase starts. `after` returning false ends the run
// there (the later phases do not run).
struct ParallelPhase {
    int64_t chunks = 0;
    std::function<void(int64_t chunk, int slot)> body;
    std::function<bool()> after;
};

// Runs the phases in order as one loop of the pool when `parallel` (the
// threads are woken once for all of them; a thread that finds no chunk
// left in a phase waits for the phase's end, not for the other threads),
// else on the caller in order. Each phase's chunks are those of
// ParallelChunks, and anything an `after` adds up it adds in its own fixed
// order: the numbers are the same with any number of threads. An exception
// thrown by a body or an `after` skips the chunks and phases not yet
// started and is rethrown here (the first one).
void ParallelPhases(const std::vector<ParallelPhase>& phases, bool parallel);

// Solves of at least this many unknowns use the threads (when there is
// more than one): below it, waking threads costs more than they save.
inline constexpr int64_t kParallelUnknowns = 20000;
// Whether a solve of `unknowns` unknowns is large: the size alone decides,
// never the thread count, so that a large solve may take summation orders of
// its own (fixed chunks, partial sums from 0) and give the same numbers on
// one thread as on many, while smaller solves keep their one-loop order.
bool LargeSolve(int64_t unknowns);
// Whether a solve of `unknowns` unknowns uses the threads: a large solve
// with more than one thread.
bool UseThreads(int64_t unknowns);
// Sets the unknowns from which solves are large and use threads
// (kParallelUnknowns when negative, 0: every solve). For tests, which reach the threaded paths with
// small problems.
void SetParallelUnknowns(int64_t unknowns);

// The interior unknowns of the blocks whose factorizations one batch hands
// out to the threads during an assembly: enough for every thread to have
// blocks, few enough that the batch's assembly couplings stay small.
inline constexpr int64_t kParallelBatchNodes = int64_t{1} << 17;
int64_t ParallelBatchNodes();
// Sets the batch's interior unknowns (kParallelBatchNodes when not
// positive). For tests, which reach several batches with small problems.
void SetParallelBatchNodes(int64_t nodes);

// Threads a loop may run on (the caller included): at least 1.
int SlotCount();

// Limits the threads of later loops to `slots` (1 runs every loop on its
// caller; 0 or less restores the processors' count). For measurements and
// for tests that compare thread counts.
void SetSlotLimit(int slots);

// The first index of chunk `chunk` of `chunks` over [0, n).
inline int64_t ChunkBegin(int64_t n, int64_t chunks, int64_t chunk) {
    return chunks == 0 ? 0 : n * chunk / chunks;
}

// The chunk count for n items in chunks of about `size`: at least 1.
inline int64_t ChunkCount(int64_t n, int64_t size) { return n <= size ? 1 : (n + size - 1) / size; }

}  // namespace SolverSpace
