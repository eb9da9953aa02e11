#include "solver/substitution_rounds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace {

using namespace SolverSpace;

// A factor's structure: per unknown, the later unknowns its entries reach
// (each an ancestor in the elimination tree, as a factor's fill makes them).
using Columns = std::vector<std::vector<int>>;
// Per round, per task, the unknowns in the order the task works them.
using Rounds = std::vector<std::vector<std::vector<int>>>;

struct PlanRow {
    const char* name;
    Columns columns;
    int64_t pieceWork;
    Rounds rounds;
    std::vector<int> top;
};

// Worked by hand: an unknown's work is 1 + its entries, a subtree's the sum
// of its unknowns'; from the last unknown down, a subtree of at most the
// limit whose parent is above becomes a piece, and pieces (in the order
// their roots were found) are joined into tasks until one holds the limit.
const std::vector<PlanRow> kPlanRows = {
    {"no unknowns", {}, 4, {}, {}},
    {"one unknown without entries is one piece", {{}}, 4, {{{0}}}, {}},
    // Works 2 4 6 8 10 11: only the bottom two fit; the 7 left above is
    // less than two pieces' worth.
    {"path: one light piece at the bottom",
     {{1}, {2}, {3}, {4}, {5}, {}},
     4,
     {{{0, 1}}},
     {2, 3, 4, 5}},
    // Each round peels the lowest unknown of the path; the seventh round is
    // not made although 7 (two pieces' worth and more) is left above.
    {"long path: six rounds at the most",
     {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {}},
     2,
     {{{0}}, {{1}}, {{2}}, {{3}}, {{4}}, {{5}}},
     {6, 7, 8, 9}},
    {"two chains under a separator, a task each",
     {{1}, {4}, {3}, {4}, {5}, {}},
     4,
     {{{2, 3}, {0, 1}}},
     {4, 5}},
    // Leaves of work 2 found as 4 3 1 0; pairs of them reach the limit 4.
    {"binary tree: leaves joined in twos",
     {{2}, {2}, {6}, {5}, {5}, {6}, {}},
     4,
     {{{4, 3}, {1, 0}}},
     {2, 5, 6}},
    // Above the leaves 2, 5 (2 each) and 6 (5 in all) are left: two pieces'
    // worth and more, so the separators 5 and 2 make a second round.
    {"binary tree: separators in a second round",
     {{2}, {2}, {6}, {5}, {5}, {6}, {}},
     2,
     {{{4}, {3}, {1}, {0}}, {{5}, {2}}},
     {6}},
    {"binary tree: default limit, one piece",
     {{2}, {2}, {6}, {5}, {5}, {6}, {}},
     0,
     {{{0, 1, 2, 3, 4, 5, 6}}},
     {}},
    // Above the two leaves: 2, 3 and 4 of work 3 2 1, just two pieces'
    // worth at limit 3, so a second round takes the subtree of 2.
    {"separators of exactly two pieces' worth: another round",
     {{2}, {2}, {3, 4}, {4}, {}},
     3,
     {{{1, 0}}, {{2}}},
     {3, 4}},
    {"separators one short of two pieces' worth: left above",
     {{2}, {2}, {3}, {4}, {}},
     3,
     {{{1, 0}}},
     {2, 3, 4}},
    // 0 and 2 belong to the subtree of 3, 1 to a piece found after it.
    {"subtrees interleaved in elimination order",
     {{3}, {4}, {3}, {4}, {}},
     6,
     {{{0, 2, 3}, {1}}},
     {4}},
    {"three leaves: the last task closes short", {{3}, {3}, {3}, {}}, 4, {{{2, 1}, {0}}}, {3}},
    {"two components: each whole", {{1}, {}, {3}, {}}, 3, {{{2, 3}, {0, 1}}}, {}},
    {"two components: their roots above", {{1}, {}, {3}, {}}, 2, {{{2}, {0}}}, {1, 3}},
    // Works 3 6 8 9: every entry counts, the one reaching past the parent too.
    {"filled column: subtree of work 6 at limit 6",
     {{1, 3}, {2, 3}, {3}, {}},
     6,
     {{{0, 1}}},
     {2, 3}},
    {"filled column: subtree of work 6 over limit 5",
     {{1, 3}, {2, 3}, {3}, {}},
     5,
     {{{0}}},
     {1, 2, 3}},
};

template <class Index>
std::vector<int> AsInts(const SubstitutionVector<Index>& v, std::size_t from, std::size_t to) {
    std::vector<int> out;
    for (std::size_t i = from; i < to; ++i) out.push_back(static_cast<int>(v[i]));
    return out;
}

template <class Types>
class SubstitutionRoundsTest : public ::testing::Test {};

using IndexTypes = ::testing::Types<std::pair<int32_t, int64_t>, std::pair<uint32_t, std::size_t>>;
TYPED_TEST_SUITE(SubstitutionRoundsTest, IndexTypes);

// The plans worked by hand, and on each of them what the substitution on the
// threads relies on: every unknown planned once, and every entry's source
// worked before its target (an earlier round, earlier in the same task, or
// the target among the unknowns left for the end).
TYPED_TEST(SubstitutionRoundsTest, PlansTheRoundsWorkedByHand) {
    using Index = typename TypeParam::first_type;
    using Offset = typename TypeParam::second_type;
    for (const PlanRow& row : kPlanRows) {
        SCOPED_TRACE(row.name);
        const std::size_t n = row.columns.size();
        std::vector<Index> parent(n, static_cast<Index>(-1));
        std::vector<Offset> entryStart(n + 1, 0);
        for (std::size_t k = 0; k < n; ++k) {
            int first = -1;
            for (const int t : row.columns[k]) {
                ASSERT_GT(t, static_cast<int>(k)) << "a row of the table reaches back";
                if (first < 0 || t < first) first = t;
            }
            parent[k] = static_cast<Index>(first);
            entryStart[k + 1] = entryStart[k] + static_cast<Offset>(row.columns[k].size());
        }
        // Left over from an earlier plan: the planner starts afresh.
        SubstitutionVector<Index> pieces{Index{3}}, top{Index{1}};
        SubstitutionVector<std::size_t> taskStart{7}, roundStart{9};
        ASSERT_TRUE((PlanSubstitutionRounds<Index, Offset>(parent, entryStart, row.pieceWork,
                                                           pieces, taskStart, roundStart, top)));

        Rounds rounds;
        if (!roundStart.empty()) {
            ASSERT_GE(taskStart.size(), 2U);
            EXPECT_EQ(taskStart.front(), 0U);
            EXPECT_EQ(taskStart.back(), pieces.size());
            EXPECT_EQ(roundStart.front(), 0U);
            EXPECT_EQ(roundStart.back(), taskStart.size() - 1);
            for (std::size_t r = 0; r + 1 < roundStart.size(); ++r) {
                ASSERT_LT(roundStart[r], roundStart[r + 1]) << "an empty round";
                rounds.emplace_back();
                for (std::size_t t = roundStart[r]; t < roundStart[r + 1]; ++t) {
                    ASSERT_LT(taskStart[t], taskStart[t + 1]) << "an empty task";
                    rounds.back().push_back(AsInts(pieces, taskStart[t], taskStart[t + 1]));
                }
            }
        } else {
            EXPECT_TRUE(taskStart.empty());
            EXPECT_TRUE(pieces.empty());
        }
        EXPECT_EQ(rounds, row.rounds);
        EXPECT_EQ(AsInts(top, 0, top.size()), row.top);

        // Where each unknown is worked: round, task, step; the end's
        // unknowns after every round, in their order.
        struct Place {
            std::size_t round = SIZE_MAX, task = 0, step = 0;
        };
        std::vector<Place> place(n);
        std::vector<int> planned(n, 0);
        for (std::size_t r = 0; r < rounds.size(); ++r)
            for (std::size_t t = 0; t < rounds[r].size(); ++t)
                for (std::size_t s = 0; s < rounds[r][t].size(); ++s) {
                    const auto k = static_cast<std::size_t>(rounds[r][t][s]);
                    ASSERT_LT(k, n);
                    ++planned[k];
                    place[k] = {r, t, s};
                }
        for (std::size_t s = 0; s < top.size(); ++s) {
            const auto k = static_cast<std::size_t>(top[s]);
            ASSERT_LT(k, n);
            ++planned[k];
            place[k] = {rounds.size(), 0, s};
        }
        for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(planned[k], 1) << "unknown " << k;
        for (std::size_t k = 0; k < n; ++k)
            for (const int target : row.columns[k]) {
                const Place& from = place[k];
                const Place& to = place[static_cast<std::size_t>(target)];
                const bool before =
                    from.round < to.round ||
                    (from.round == to.round && from.task == to.task && from.step < to.step);
                EXPECT_TRUE(before) << "entry " << k << " -> " << target;
            }
    }
}

struct RefusedRow {
    const char* name;
    std::vector<int> parent;  // -1: a root
    std::vector<int> entryStart;
};

const RefusedRow kRefusedRows[] = {
    {"a parent before its unknown", {1, 0}, {0, 1, 2}},
    {"an unknown its own parent", {0}, {0, 1}},
    {"a parent past the last unknown", {2, -1}, {0, 1, 1}},
    {"a parent below the roots' mark", {-2, -1}, {0, 1, 1}},
    {"entry starts one short", {-1, -1}, {0, 0}},
    {"entry starts one over", {-1, -1}, {0, 0, 0, 0}},
    {"entry starts going down", {1, -1}, {0, 2, 1}},
};

// A tree the sums cannot follow is refused with nothing planned (the caller
// then substitutes on one thread), not read or written out of bounds.
TYPED_TEST(SubstitutionRoundsTest, RefusesATreeItCannotFollow) {
    using Index = typename TypeParam::first_type;
    using Offset = typename TypeParam::second_type;
    for (const RefusedRow& row : kRefusedRows) {
        SCOPED_TRACE(row.name);
        std::vector<Index> parent;
        for (const int p : row.parent) parent.push_back(static_cast<Index>(p));
        std::vector<Offset> entryStart;
        for (const int s : row.entryStart) entryStart.push_back(static_cast<Offset>(s));
        SubstitutionVector<Index> pieces{Index{0}}, top{Index{0}};
        SubstitutionVector<std::size_t> taskStart{0, 1}, roundStart{0, 1};
        EXPECT_FALSE((PlanSubstitutionRounds<Index, Offset>(parent, entryStart, 4, pieces,
                                                            taskStart, roundStart, top)));
        EXPECT_TRUE(pieces.empty());
        EXPECT_TRUE(taskStart.empty());
        EXPECT_TRUE(roundStart.empty());
        EXPECT_TRUE(top.empty());
    }
}

}  // namespace
