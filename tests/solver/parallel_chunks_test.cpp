// The solvers' worker pool: the thread count that CALVORA_THREADS asks for,
// the hand-over of loops to the threads (loops back to back and after the
// threads slept, fewer chunks than threads, failures, loops inside chunks and
// from two callers at once, no processor taken while idle), the tasks of
// ParallelTasks (each run once, the lowest failure reported whatever the
// threads) and the phases of ParallelPhases (each chunk once, every phase
// after the one before has ended, failures rethrown).

#include "solver/parallel_chunks.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace SolverSpace;

TEST(ThreadsFromEnvironment, TakesAPositiveCountCappedAtTheProcessors) {
    struct Row {
        const char* name;
        const char* value;  // null: unset
        int processors;
        int expected;
    };
    const Row rows[] = {
        {"unset", nullptr, 8, 8},
        {"empty", "", 8, 8},
        {"one thread", "1", 8, 1},
        {"below the processors", "3", 8, 3},
        {"just the processors", "8", 8, 8},
        {"just above the processors", "9", 8, 8},
        {"far above, longer than any integer", "123456789012345678901234567890", 8, 8},
        {"leading zeros", "0004", 8, 4},
        {"zero", "0", 8, 8},
        {"negative", "-2", 8, 8},
        {"plus sign", "+2", 8, 8},
        {"blank before", " 2", 8, 8},
        {"blank after", "2 ", 8, 8},
        {"trailing letters", "4x", 8, 8},
        {"fraction", "2.5", 8, 8},
        {"word", "all", 8, 8},
        {"hexadecimal", "0x4", 8, 8},
        {"one processor", "4", 1, 1},
        {"processors not known", "3", 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ThreadsFromEnvironment(row.value, row.processors), row.expected);
    }
}

class ParallelChunksTest : public ::testing::Test {
  protected:
    void TearDown() override { SetSlotLimit(0); }
};

// What one loop saw: every chunk run once, every slot within the slot count
// and never held by two threads at once, and nothing of the loop still
// running when it returned.
struct LoopCheck {
    explicit LoopCheck(int64_t chunks) : runs(static_cast<std::size_t>(chunks)) {}
    std::vector<std::atomic<int>> runs;
    std::atomic<int> slotsInUse[kMaxSlots] = {};
    std::atomic<int> running{0};
    std::atomic<int> badSlots{0};
    std::atomic<int> sharedSlots{0};

    void Chunk(int64_t chunk, int slot, int slots) {
        ++running;
        if (slot < 0 || slot >= slots) {
            ++badSlots;
        } else if (slotsInUse[slot].exchange(1) != 0) {
            ++sharedSlots;
        }
        ++runs[static_cast<std::size_t>(chunk)];
        if (slot >= 0 && slot < slots) slotsInUse[slot] = 0;
        --running;
    }
    // Checks what the loop left behind; false (with a failure noted) on the
    // first fault.
    bool Ended() {
        EXPECT_EQ(running.load(), 0);
        EXPECT_EQ(badSlots.load(), 0);
        EXPECT_EQ(sharedSlots.load(), 0);
        for (std::size_t c = 0; c < runs.size(); ++c) {
            EXPECT_EQ(runs[c].load(), 1) << "chunk " << c;
            if (runs[c].load() != 1) return false;
        }
        return running.load() == 0 && badSlots.load() == 0 && sharedSlots.load() == 0;
    }
};

// Loops handed to the threads one after the other: back to back (the
// threads still watching for the next), after the threads have gone to
// sleep, with fewer chunks than threads, and with the thread count changed
// from one loop to the next (a slot beyond the count would overrun the
// caller's scratch memory).
TEST_F(ParallelChunksTest, HandsEveryLoopOverWhole) {
    struct Row {
        const char* name;
        int slots[2];  // alternated from loop to loop; 0: every processor
        int loops;
        int64_t chunks[2];  // alternated too
        bool pause;         // a pause between loops, long enough for the threads to sleep
    };
    const Row rows[] = {
        {"tiny loops back to back", {0, 0}, 20000, {16, 16}, false},
        {"two chunks for all threads", {0, 0}, 20000, {2, 3}, false},
        {"as many chunks as threads and one more", {0, 0}, 5000, {8, 9}, false},
        {"two threads", {2, 2}, 10000, {64, 5}, false},
        {"thread count changed between loops", {2, 0}, 10000, {64, 64}, false},
        {"fewer threads after more", {0, 3}, 10000, {7, 100}, false},
        {"after the threads slept", {0, 0}, 40, {16, 2}, true},
        {"one thread", {1, 1}, 100, {16, 16}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int loop = 0; loop < row.loops; ++loop) {
            SetSlotLimit(row.slots[loop % 2]);
            const int slots = SlotCount();
            LoopCheck check(row.chunks[loop % 2]);
            ParallelChunks(row.chunks[loop % 2],
                           [&](int64_t chunk, int slot) { check.Chunk(chunk, slot, slots); });
            ASSERT_TRUE(check.Ended()) << "loop " << loop;
            if (row.pause) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

// A failing chunk: its exception (the first one thrown) comes back to the
// caller, the chunks not yet started are counted done without running, none
// is left running, and the next loop runs whole, loop after loop.
TEST_F(ParallelChunksTest, RethrowsTheFirstFailureAndRunsTheNextLoop) {
    struct Row {
        const char* name;
        int slots;
        int64_t chunks;
        std::vector<int64_t> failing;
    };
    const Row rows[] = {
        {"first chunk, alone", 1, 50, {0}},
        {"first chunk, on threads", 0, 50, {0}},
        {"last chunk, on threads", 0, 50, {49}},
        {"every chunk, on threads", 0, 8, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"two of three chunks, two threads", 2, 3, {1, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetSlotLimit(row.slots);
        for (int round = 0; round < 500; ++round) {
            std::atomic<int> running{0};
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(row.chunks));
            std::string caught;
            try {
                ParallelChunks(row.chunks, [&](int64_t chunk, int) {
                    ++running;
                    ++runs[static_cast<std::size_t>(chunk)];
                    const bool fails = std::find(row.failing.begin(), row.failing.end(), chunk) !=
                                       row.failing.end();
                    --running;
                    if (fails) throw std::runtime_error(std::to_string(chunk));
                });
            } catch (const std::runtime_error& e) {
                caught = e.what();
            }
            ASSERT_EQ(running.load(), 0);
            // The reported failure is one that was thrown, by a chunk that ran.
            bool known = false;
            for (const int64_t chunk : row.failing)
                if (caught == std::to_string(chunk) && runs[static_cast<std::size_t>(chunk)] == 1)
                    known = true;
            ASSERT_TRUE(known) << "caught '" << caught << "' in round " << round;
            for (const std::atomic<int>& count : runs) ASSERT_LE(count.load(), 1);
            if (SlotCount() == 1) {
                // Alone the loop stops at the first failure.
                ASSERT_EQ(caught, std::to_string(row.failing.front()));
                for (int64_t c = row.failing.front() + 1; c < row.chunks; ++c)
                    ASSERT_EQ(runs[static_cast<std::size_t>(c)].load(), 0);
            }
            const int slots = SlotCount();
            LoopCheck check(40);
            ParallelChunks(40, [&](int64_t chunk, int slot) { check.Chunk(chunk, slot, slots); });
            ASSERT_TRUE(check.Ended()) << "round " << round;
        }
    }
}

// A loop started inside a chunk, or by a second thread while a loop runs,
// is worked by its own caller: every chunk of both runs once and neither
// waits for the other for ever.
TEST_F(ParallelChunksTest, RunsLoopsInsideChunksAndFromTwoCallers) {
    struct Row {
        const char* name;
        bool nested;
        int callers;
    };
    const Row rows[] = {
        {"loops inside chunks", true, 1},
        {"two callers at once", false, 2},
        {"two callers, loops inside chunks", true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        constexpr int kLoops = 2000;
        constexpr int64_t kOuter = 12;
        constexpr int64_t kInner = 5;
        std::atomic<int> faults{0};
        auto call = [&] {
            for (int loop = 0; loop < kLoops; ++loop) {
                std::vector<std::atomic<int>> runs(kOuter * kInner);
                ParallelChunks(kOuter, [&](int64_t outer, int) {
                    if (!row.nested) {
                        for (int64_t inner = 0; inner < kInner; ++inner)
                            ++runs[static_cast<std::size_t>(outer * kInner + inner)];
                        return;
                    }
                    ParallelChunks(kInner, [&](int64_t inner, int) {
                        ++runs[static_cast<std::size_t>(outer * kInner + inner)];
                    });
                });
                for (const std::atomic<int>& count : runs)
                    if (count.load() != 1) ++faults;
            }
        };
        std::vector<std::thread> others;
        for (int c = 1; c < row.callers; ++c) others.emplace_back(call);
        call();
        for (std::thread& other : others) other.join();
        EXPECT_EQ(faults.load(), 0);
    }
}

// Plain loops and phase runs alternated back to back: a thread late for
// one never takes a chunk of the next, and every phase still starts after
// the one before has ended.
TEST_F(ParallelChunksTest, AlternatesLoopsAndPhaseRuns) {
    for (const int slots : {0, 2}) {
        SCOPED_TRACE(slots);
        SetSlotLimit(slots);
        for (int round = 0; round < 3000; ++round) {
            const int count = SlotCount();
            LoopCheck plain(3 + round % 7);
            ParallelChunks(3 + round % 7,
                           [&](int64_t chunk, int slot) { plain.Chunk(chunk, slot, count); });
            ASSERT_TRUE(plain.Ended()) << round;
            std::atomic<int> ended{0}, early{0};
            LoopCheck first(1 + round % 11), second(5);
            std::vector<ParallelPhase> phases(3);
            phases[0].chunks = 1 + round % 11;
            phases[0].body = [&](int64_t chunk, int slot) {
                if (ended.load() != 0) ++early;
                first.Chunk(chunk, slot, count);
            };
            phases[0].after = [&] {
                ++ended;
                return true;
            };
            phases[1].chunks = 0;
            phases[1].after = [&] {
                ++ended;
                return true;
            };
            phases[2].chunks = 5;
            phases[2].body = [&](int64_t chunk, int slot) {
                if (ended.load() != 2) ++early;
                second.Chunk(chunk, slot, count);
            };
            ParallelPhases(phases, true);
            ASSERT_EQ(early.load(), 0) << round;
            ASSERT_EQ(ended.load(), 2) << round;
            ASSERT_TRUE(first.Ended()) << round;
            ASSERT_TRUE(second.Ended()) << round;
        }
    }
}

// Between loops the threads watch for the next only briefly and then sleep:
// an idle pool takes no processor (eight threads watching would take about
// eight times the wall clock).
TEST_F(ParallelChunksTest, TakesNoProcessorWhileIdle) {
    std::vector<std::atomic<int>> runs(64);
    for (int loop = 0; loop < 100; ++loop)
        ParallelChunks(64, [&](int64_t chunk, int) { ++runs[static_cast<std::size_t>(chunk)]; });
    for (const std::atomic<int>& count : runs) ASSERT_EQ(count.load(), 100);
    auto processorSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
    };
    // Well past the threads' watch, then a window in which nothing runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double before = processorSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double used = processorSeconds() - before;
    EXPECT_LT(used, 0.05) << "the pool's threads took processor time while idle";
}

class ParallelTasksTest : public ::testing::Test {
  protected:
    void TearDown() override { SetSlotLimit(0); }
};

TEST_F(ParallelTasksTest, RunsEveryTaskOnceOnAnyThreadCount) {
    struct Row {
        const char* name;
        int slots;
        bool parallel;
        int64_t tasks;
    };
    const Row rows[] = {
        {"no task", 4, true, 0},         {"one task", 4, true, 1},
        {"alone", 1, true, 1000},        {"asked not to", 4, false, 1000},
        {"fewer than runs", 4, true, 7}, {"many small", 4, true, 100000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetSlotLimit(row.slots);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(row.tasks));
        ParallelTasks(row.tasks, row.parallel,
                      [&](int64_t t) { ++runs[static_cast<std::size_t>(t)]; });
        for (int64_t t = 0; t < row.tasks; ++t)
            ASSERT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << t;
    }
}

TEST_F(ParallelTasksTest, ReportsTheLowestFailureAfterRunningTheRest) {
    for (const int slots : {1, 4}) {
        SCOPED_TRACE(slots);
        SetSlotLimit(slots);
        constexpr int64_t kTasks = 5000;
        std::vector<std::atomic<int>> runs(kTasks);
        std::string caught;
        try {
            ParallelTasks(kTasks, true, [&](int64_t t) {
                ++runs[static_cast<std::size_t>(t)];
                if (t == 4321 || t == 1234 || t == 3000)
                    throw std::runtime_error(std::to_string(t));
            });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, "1234");
        if (SlotCount() > 1) {
            // On threads every task still runs; alone the loop stops at the
            // first failure, which is the lowest.
            for (int64_t t = 0; t < kTasks; ++t)
                ASSERT_EQ(runs[static_cast<std::size_t>(t)].load(), 1);
        } else {
            EXPECT_EQ(runs[1234].load(), 1);
            EXPECT_EQ(runs[1235].load(), 0);
        }
    }
}

class ParallelPhasesTest : public ::testing::Test {
  protected:
    void TearDown() override { SetSlotLimit(0); }
};

// Three phases over one array: each chunk notes how many phases had ended
// when it started, the afters add the array up in index order. Any thread
// count gives the plain loops' sums, each chunk runs once and no chunk
// starts before the phase before it has ended with its after.
TEST_F(ParallelPhasesTest, RunsEachPhaseAfterTheOneBeforeWithTheSameSums) {
    struct Row {
        const char* name;
        int slots;
        int64_t chunks[3];
    };
    const Row rows[] = {
        {"alone", 1, {100, 7, 100}},
        {"two threads", 2, {100, 7, 100}},
        {"four threads", 4, {1000, 3, 1000}},
        {"all threads", 0, {1000, 64, 1000}},
        {"a phase without chunks", 4, {100, 0, 100}},
        {"single chunks", 4, {1, 1, 1}},
    };
    constexpr int64_t kValues = 5000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetSlotLimit(row.slots);
        for (int round = 0; round < 50; ++round) {
            std::vector<double> values(kValues, 0.0);
            std::atomic<int> ended{0};
            std::atomic<int> early{0};
            std::vector<std::vector<std::atomic<int>>> runs(3);
            for (int p = 0; p < 3; ++p)
                runs[static_cast<std::size_t>(p)] =
                    std::vector<std::atomic<int>>(static_cast<std::size_t>(row.chunks[p]));
            double sums[3] = {0, 0, 0};
            std::vector<ParallelPhase> phases(3);
            for (int p = 0; p < 3; ++p) {
                const int64_t chunks = row.chunks[p];
                phases[static_cast<std::size_t>(p)].chunks = chunks;
                phases[static_cast<std::size_t>(p)].body = [&, p, chunks](int64_t chunk, int) {
                    if (ended.load() != p) ++early;
                    ++runs[static_cast<std::size_t>(p)][static_cast<std::size_t>(chunk)];
                    for (int64_t i = ChunkBegin(kValues, chunks, chunk);
                         i < ChunkBegin(kValues, chunks, chunk + 1); ++i)
                        values[static_cast<std::size_t>(i)] =
                            values[static_cast<std::size_t>(i)] / 3.0 + static_cast<double>(i + p);
                };
                phases[static_cast<std::size_t>(p)].after = [&, p] {
                    double sum = 0.0;
                    for (const double v : values) sum += v;
                    sums[p] = sum;
                    ++ended;
                    return true;
                };
            }
            ParallelPhases(phases, true);
            ASSERT_EQ(early.load(), 0);
            ASSERT_EQ(ended.load(), 3);
            // The plain loops' values and sums.
            std::vector<double> expected(kValues, 0.0);
            for (int p = 0; p < 3; ++p) {
                if (row.chunks[p] > 0)
                    for (int64_t i = 0; i < kValues; ++i)
                        expected[static_cast<std::size_t>(i)] =
                            expected[static_cast<std::size_t>(i)] / 3.0 + static_cast<double>(i + p);
                double sum = 0.0;
                for (const double v : expected) sum += v;
                ASSERT_EQ(sums[p], sum) << p;
                for (const std::atomic<int>& count : runs[static_cast<std::size_t>(p)])
                    ASSERT_EQ(count.load(), 1);
            }
        }
    }
}

// An after that returns false ends the run: the later phases do not start.
TEST_F(ParallelPhasesTest, AnAfterReturningFalseEndsTheRun) {
    for (const int slots : {1, 4, 0}) {
        SCOPED_TRACE(slots);
        SetSlotLimit(slots);
        std::atomic<int> first{0}, second{0}, afters{0};
        std::vector<ParallelPhase> phases(2);
        phases[0].chunks = 40;
        phases[0].body = [&](int64_t, int) { ++first; };
        phases[0].after = [&] {
            ++afters;
            return false;
        };
        phases[1].chunks = 40;
        phases[1].body = [&](int64_t, int) { ++second; };
        phases[1].after = [&] {
            ++afters;
            return true;
        };
        ParallelPhases(phases, true);
        EXPECT_EQ(first.load(), 40);
        EXPECT_EQ(second.load(), 0);
        EXPECT_EQ(afters.load(), 1);
    }
}

// A failure in a body or an after is rethrown once the run has ended, the
// later phases do not run, and the pool runs the next loop as usual.
TEST_F(ParallelPhasesTest, RethrowsAFailureAndSkipsTheLaterPhases) {
    struct Row {
        const char* name;
        int slots;
        bool inAfter;
    };
    const Row rows[] = {
        {"body, alone", 1, false},
        {"body, on threads", 4, false},
        {"after, alone", 1, true},
        {"after, on threads", 4, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetSlotLimit(row.slots);
        std::atomic<int> later{0};
        std::vector<ParallelPhase> phases(3);
        phases[0].chunks = 100;
        phases[0].body = [](int64_t, int) {};
        phases[1].chunks = 100;
        phases[1].body = [&](int64_t chunk, int) {
            if (!row.inAfter && chunk == 17) throw std::runtime_error("body");
        };
        phases[1].after = [&]() -> bool {
            if (row.inAfter) throw std::runtime_error("after");
            return true;
        };
        phases[2].chunks = 100;
        phases[2].body = [&](int64_t, int) { ++later; };
        std::string caught;
        try {
            ParallelPhases(phases, true);
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        EXPECT_EQ(caught, row.inAfter ? "after" : "body");
        EXPECT_EQ(later.load(), 0);
        std::vector<std::atomic<int>> runs(1000);
        ParallelChunks(1000, [&](int64_t chunk, int) { ++runs[static_cast<std::size_t>(chunk)]; });
        for (const std::atomic<int>& count : runs) ASSERT_EQ(count.load(), 1);
    }
}

// A solve's order follows its size alone: the same answer on one thread as
// on several, on each side of the threshold.
TEST(LargeSolve, FollowsTheSizeAloneWhateverTheThreads) {
    struct Row {
        const char* name;
        int64_t unknowns;
        bool large;
    };
    const Row rows[] = {{"just below", kParallelUnknowns - 1, false},
                        {"at the threshold", kParallelUnknowns, true},
                        {"far above", kParallelUnknowns * 50, true},
                        {"none", 0, false}};
    SetParallelUnknowns(-1);
    for (const int slots : {1, 2, 8}) {
        SetSlotLimit(slots);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " on " + std::to_string(slots));
            EXPECT_EQ(LargeSolve(row.unknowns), row.large);
            EXPECT_EQ(UseThreads(row.unknowns), row.large && SlotCount() > 1);
        }
    }
    SetSlotLimit(0);
}

TEST(UseThreads, FollowsTheSizeAndTheThreadCount) {
    SetParallelUnknowns(-1);
    SetSlotLimit(1);
    EXPECT_FALSE(UseThreads(kParallelUnknowns * 10));
    SetSlotLimit(2);
    if (SlotCount() > 1) {
        EXPECT_TRUE(UseThreads(kParallelUnknowns));
        EXPECT_FALSE(UseThreads(kParallelUnknowns - 1));
        SetParallelUnknowns(0);
        EXPECT_TRUE(UseThreads(1));
    }
    SetParallelUnknowns(-1);
    SetSlotLimit(0);
}

}  // namespace
