// ForEachAppended: the flat walk of a pool that is only appended to visits
// exactly the live items, in slot order, across chunk boundaries; a pool
// with freed items takes the general walk.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/coupling_pools.h"

namespace SolverSpace {
namespace {

std::vector<double> Walked(const MemPoolT<miEdge4>& pool) {
    std::vector<double> values;
    ForEachAppended(pool, [&](const miEdge4& r) { values.push_back(r.value); });
    return values;
}

std::vector<double> Iterated(const MemPoolT<miEdge4>& pool) {
    std::vector<double> values;
    for (const miEdge4& r : pool) values.push_back(r.value);
    return values;
}

struct WalkRow {
    const char* name;
    int appended;     // items appended
    int freedIndex;   // index of an item freed afterwards, -1 none
    bool resetFirst;  // fill, reset keeping chunks, then fill again
};

TEST(AppendedPoolWalk, VisitsTheLiveItemsInSlotOrder) {
    // 2048-byte chunks hold (2048 - 12) / 24 = 84 items of 24 bytes.
    const WalkRow rows[] = {
        {"empty", 0, -1, false},
        {"one item", 1, -1, false},
        {"one chunk less one", 83, -1, false},
        {"exactly one chunk", 84, -1, false},
        {"one past a chunk", 85, -1, false},
        {"three chunks and a bit", 3 * 84 + 7, -1, false},
        {"refilled after a reset keeping chunks", 200, -1, true},
        {"a freed item takes the general walk", 100, 40, false},
    };
    for (const WalkRow& row : rows) {
        SCOPED_TRACE(row.name);
        MemPoolT<miEdge4> pool(MemPool::kDefaultChunkSize);
        ASSERT_EQ(pool.ElementsPerChunk(), 84u);
        if (row.resetFirst) {
            for (int k = 0; k < 3 * row.appended; ++k) pool.Allocate()->value = -1.0 - k;
            pool.Reset(false);
        }
        std::vector<miEdge4*> items;
        for (int k = 0; k < row.appended; ++k) {
            miEdge4* item = pool.Allocate();
            // Without freed items the values get bit 0 of their first byte
            // set, as any double may: no walk may take it for a free mark.
            // With one, the general walk reads that bit, so the live items
            // keep it clear (as pooled items with a flag word do).
            const double value = 1.0 + k * (1.0 / 1024.0);
            item->value = row.freedIndex < 0 ? std::nextafter(value, 2.0) : value;
            items.push_back(item);
        }
        std::vector<double> expected;
        for (int k = 0; k < row.appended; ++k)
            if (k != row.freedIndex) expected.push_back(items[static_cast<std::size_t>(k)]->value);
        if (row.freedIndex >= 0) pool.Free(items[static_cast<std::size_t>(row.freedIndex)]);
        const std::vector<double> walked = Walked(pool);
        EXPECT_EQ(walked.size(), static_cast<std::size_t>(pool.GetCount()));
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(walked, Iterated(pool));
    }
}

}  // namespace
}  // namespace SolverSpace
