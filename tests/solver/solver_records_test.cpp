// The solver's block array: made in chunks, on the worker pool or on the
// caller, every block as SolverBlock() makes it, whatever the count's place
// against the chunk size; moved without copying and given back when reset.

#include "solver/solver_records.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "solver/parallel_chunks.h"

namespace {

using SolverSpace::SolverBlock;
using SolverSpace::SolverBlocks;

class SolverBlocksTest : public ::testing::Test {
  protected:
    void TearDown() override { SolverSpace::SetSlotLimit(0); }
};

void ExpectAsConstructed(const SolverBlock& block) {
    EXPECT_EQ(block.flags, 0);
    EXPECT_EQ(block.interiorCount, 0);
    EXPECT_EQ(block.meshEdgeCount, 0);
    EXPECT_EQ(block.boundaryCount, 0);
    EXPECT_EQ(block.firstTip, nullptr);
    EXPECT_EQ(block.labelIndex, SolverSpace::SolverLabel::kNone);
    EXPECT_EQ(block.blockData, nullptr);
    EXPECT_EQ(block.boundaryCopies, nullptr);
    EXPECT_EQ(block.interiorNodes, nullptr);
    EXPECT_EQ(block.outer, nullptr);
    EXPECT_EQ(block.conductor, nullptr);
    EXPECT_FALSE(block.HasCompactInterior());
    // Each sentinel is a ring of its own: a block made by another block's
    // constructor would point into that block.
    EXPECT_TRUE(block.activeRing.RingEmpty());
    EXPECT_TRUE(block.eliminatedList.RingEmpty());
}

TEST_F(SolverBlocksTest, EveryBlockIsAsConstructedOnThePoolAndOnTheCaller) {
    struct Row {
        const char* name;
        std::size_t count;
        bool parallel;
        int slots;
    };
    // Chunks are 512 blocks: one block, one short of a chunk, a chunk, one
    // past it, several chunks with a short last one.
    const Row rows[] = {
        {"one block, caller", 1, false, 1},         {"one block, pool", 1, true, 4},
        {"just under a chunk, pool", 511, true, 4}, {"one chunk, pool", 512, true, 4},
        {"just over a chunk, pool", 513, true, 4},  {"several chunks, caller", 2600, false, 4},
        {"several chunks, pool", 2600, true, 4},    {"several chunks, one slot", 2600, true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SolverSpace::SetSlotLimit(row.slots);
        const SolverBlocks blocks = SolverBlocks::Make(row.count, row.parallel);
        ASSERT_EQ(blocks.size(), row.count);
        ASSERT_NE(blocks.get(), nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks.get()) % alignof(SolverBlock), 0u);
        for (std::size_t i = 0; i < row.count; ++i) {
            ExpectAsConstructed(blocks[i]);
            EXPECT_EQ(blocks[i].activeRing.ringNext, &blocks[i].activeRing);
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "block " << i;
                break;
            }
        }
    }
}

TEST_F(SolverBlocksTest, NoBlocksIsEmptyAndMovingHandsTheArrayOver) {
    const SolverBlocks none = SolverBlocks::Make(0, true);
    EXPECT_EQ(none.get(), nullptr);
    EXPECT_EQ(none.size(), 0u);

    SolverSpace::SetSlotLimit(4);
    SolverBlocks made = SolverBlocks::Make(700, true);
    SolverBlock* const items = made.get();
    made[699].interiorCount = 12;
    SolverBlocks taken(std::move(made));
    EXPECT_EQ(made.get(), nullptr);
    EXPECT_EQ(made.size(), 0u);
    EXPECT_EQ(taken.get(), items);
    EXPECT_EQ(taken.size(), 700u);
    EXPECT_EQ(taken[699].interiorCount, 12);

    SolverBlocks other = SolverBlocks::Make(3, false);
    other = std::move(taken);
    EXPECT_EQ(other.get(), items);
    EXPECT_EQ(other.size(), 700u);
    other.reset();
    EXPECT_EQ(other.get(), nullptr);
    EXPECT_EQ(other.size(), 0u);
}

}  // namespace
