// The solvers' worker pool: the thread count that CALVORA_THREADS asks for,
// and the tasks of ParallelTasks (each run once, the lowest failure
// reported whatever the threads).

#include "solver/parallel_chunks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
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
