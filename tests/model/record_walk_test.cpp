// LinkWalk against lists whose shape is known: closed rings, chains that end
// at null, and "rho" shapes (a tail running into a cycle that misses the
// start) of every small tail and cycle length.

#include "model/record_walk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ModelOnlySpace::FindAlongLinks;
using ModelOnlySpace::LinksClose;
using ModelOnlySpace::LinkWalk;

struct Item {
    Item* next = nullptr;
    int visits = 0;
};

// `tail` items, then `cycle` items whose last links back to the first of the
// cycle; cycle 0: the last item links to null. A tail of 0 makes the start
// part of the cycle (a closed ring).
std::vector<Item> Shape(int tail, int cycle) {
    std::vector<Item> items(static_cast<std::size_t>(tail + cycle));
    for (std::size_t i = 0; i + 1 < items.size(); ++i) items[i].next = &items[i + 1];
    if (cycle > 0) items.back().next = &items[static_cast<std::size_t>(tail)];
    return items;
}

TEST(LinkWalkTest, EveryWalkEndsAndSoundOnesVisitEachItemOnce) {
    for (int tail = 0; tail <= 40; ++tail) {
        for (int cycle = 0; cycle <= 40; ++cycle) {
            if (tail + cycle == 0) continue;
            SCOPED_TRACE("tail " + std::to_string(tail) + " cycle " + std::to_string(cycle));
            std::vector<Item> items = Shape(tail, cycle);
            LinkWalk<Item> walk(&items[0]);
            long steps = 1;
            do {
                ++walk.Current()->visits;
                ASSERT_LE(steps, 3L * static_cast<long>(items.size()) + 2);
                ++steps;
            } while (walk.Step(walk.Current()->next));
            const bool ring = tail == 0 && cycle > 0;
            const bool chain = cycle == 0;
            EXPECT_EQ(walk.Broken(), !ring && !chain);
            EXPECT_EQ(LinksClose(&items[0], [](Item* i) { return i->next; }), ring);
            // Every item is reached; a sound walk visits each once.
            for (std::size_t i = 0; i < items.size(); ++i) {
                EXPECT_GE(items[i].visits, 1) << i;
                if (!walk.Broken()) {
                    EXPECT_EQ(items[i].visits, 1) << i;
                }
            }
        }
    }
}

TEST(LinkWalkTest, FindAlongLinksAnswersTheFirstAcceptedItem) {
    std::vector<Item> items = Shape(3, 4);  // 0 1 2 | 3 4 5 6 -> 3
    const auto next = [](Item* i) { return i->next; };
    Item* const base = items.data();
    EXPECT_EQ(FindAlongLinks(base, next, [&](Item* i) { return i == base + 5; }), base + 5);
    EXPECT_EQ(FindAlongLinks(base, next, [](Item*) { return false; }), nullptr);
    EXPECT_EQ(FindAlongLinks<Item>(nullptr, next, [](Item*) { return true; }), nullptr);
}

}  // namespace
