#include "model/pool_positions.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/model_doc.h"
#include "model/model_pools.h"
#include "model/model_records.h"
#include "undo_fixtures.h"

namespace {

using namespace undo_test;

TEST(PoolPositionsTest, PositionIsTheRunningIndexOfTheLiveRecords) {
    struct Row {
        const char* name;
        int freeEvery;  // every k-th record freed (0: none)
        bool freeLast;  // the last record freed (the carve point steps back)
        bool squeeze;   // the pool squeezed after the freeing
        bool dense;     // no free slot is left
    };
    const Row rows[] = {
        {"nothing freed", 0, false, false, true},
        {"the last record freed", 0, true, false, true},
        {"every other record freed", 2, false, false, false},
        {"every seventh record freed", 7, false, false, false},
        {"every third freed, then squeezed", 3, false, true, true},
    };
    constexpr int kRecords = 300;  // several chunks
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = NewModel();
        CMaNodePool& pool = doc->nodes;
        const int32_t before = pool.GetCount();
        std::vector<maNode*> made;
        for (int i = 0; i < kRecords; ++i) made.push_back(pool.NewNode());
        std::vector<maNode*> freed;
        for (int i = 0; i < kRecords; ++i) {
            const bool last = i == kRecords - 1;
            if ((row.freeEvery > 0 && i % row.freeEvery == 1) || (row.freeLast && last)) {
                freed.push_back(made[static_cast<std::size_t>(i)]);
            }
        }
        for (maNode* node : freed) pool.Delete(node);
        ASSERT_EQ(pool.GetCount(), before + kRecords - static_cast<int32_t>(freed.size()));
        if (row.squeeze) {
            pool.Squeeze();
            freed.clear();  // their slots now hold live records
        }
        ASSERT_EQ(!pool.HasFreeElements(), row.dense);

        const PoolPositions<CMaNodePool> positions(pool);
        // The oracle: the ordinal of each record in a walk of the pool.
        int32_t ordinal = 0;
        for (const maNode& node : pool) {
            EXPECT_EQ(positions.Of(&node), ordinal);
            const auto* inside = reinterpret_cast<const maNode*>(
                reinterpret_cast<const std::byte*>(&node) + 8);
            EXPECT_EQ(positions.Of(inside), -1);
            ++ordinal;
        }
        EXPECT_EQ(ordinal, pool.GetCount());
        // Asked in other orders (back to front, chunk to chunk and back,
        // with addresses inside records and freed slots in between), each
        // answer is still the walk's.
        std::vector<const maNode*> walked;
        for (const maNode& node : pool) walked.push_back(&node);
        const auto n = static_cast<int32_t>(walked.size());
        for (int32_t k = n - 1; k >= 0; --k) {
            EXPECT_EQ(positions.Of(walked[static_cast<std::size_t>(k)]), k);
        }
        for (int32_t k = 0; k < n; ++k) {
            const int32_t j = (k * 37) % n;
            const maNode* node = walked[static_cast<std::size_t>(j)];
            EXPECT_EQ(positions.Of(node), j);
            const auto* inside =
                reinterpret_cast<const maNode*>(reinterpret_cast<const std::byte*>(node) + 8);
            EXPECT_EQ(positions.Of(inside), -1);
            if (!freed.empty()) {
                EXPECT_EQ(positions.Of(freed[static_cast<std::size_t>(k) % freed.size()]), -1);
            }
        }
        for (const maNode* node : freed) EXPECT_EQ(positions.Of(node), -1);
        EXPECT_EQ(positions.Of(nullptr), -1);
        maNode stranger{};
        EXPECT_EQ(positions.Of(&stranger), -1);
    }
}

}  // namespace
