#include "labeltool/engine/optimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/crt_random.h"
#include "labeltool/engine/value_descr.h"

namespace {

CLValDescr Goal(int type, double target = 0) {
    CLValDescr goal;
    goal.m_nGoalType = type;
    goal.m_dGoalTarget = target;
    return goal;
}

TEST(Optimizer, BrentFindsTheMinimumOfAParabola) {
    FunctionTrials trials([](const std::vector<double>& x) { return (x[0] - 0.3) * (x[0] - 0.3); },
                          {0}, {1}, {0.9});
    CLValDescr goal = Goal(kMinimize);
    CrtRandom random(1);
    OptimizationContext context{&trials, &goal, &random, 200};
    ASSERT_TRUE(RunOptimizer(context));
    EXPECT_NEAR(context.bestObjective, 0, 4e-6);
    const auto& points = trials.Points();
    double best = points[0][0];
    for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_GE(points[i][0], 0);
        ASSERT_LE(points[i][0], 1);
        if (trials.Values()[i] < (best - 0.3) * (best - 0.3)) best = points[i][0];
    }
    EXPECT_NEAR(best, 0.3, 0.002);
    EXPECT_LT(points.size(), 40u);
}

TEST(Optimizer, SimplexStaysInTheBoxAndConverges) {
    // The stop rule accepts a simplex whose vertices lie within 0.03 of the
    // range's width (2) of the lowest one once the objectives agree to 1 %,
    // so the best point lies within 0.06 of the minimum in each coordinate.
    auto f = [](const std::vector<double>& x) {
        return (x[0] - 0.3) * (x[0] - 0.3) + 2 * (x[1] + 0.2) * (x[1] + 0.2);
    };
    for (unsigned seed : {1u, 5u, 7u}) {
        for (double start : {0.8, 0.0, -0.9}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " start " << start);
            FunctionTrials trials(f, {-1, -1}, {1, 1}, {start, start});
            CLValDescr goal = Goal(kMinimize);
            CrtRandom random(seed);
            OptimizationContext context{&trials, &goal, &random, 500};
            ASSERT_TRUE(RunOptimizer(context));
            std::size_t bestIndex = 0;
            for (std::size_t i = 0; i < trials.Points().size(); ++i) {
                const auto& p = trials.Points()[i];
                ASSERT_GE(p[0], -1);
                ASSERT_LE(p[0], 1);
                ASSERT_GE(p[1], -1);
                ASSERT_LE(p[1], 1);
                if (trials.Values()[i] < trials.Values()[bestIndex]) bestIndex = i;
            }
            EXPECT_NEAR(trials.Points()[bestIndex][0], 0.3, 0.06);
            EXPECT_NEAR(trials.Points()[bestIndex][1], -0.2, 0.06);
            EXPECT_LT(trials.Points().size(), 500u);  // converged before the run limit
            EXPECT_DOUBLE_EQ(context.bestObjective, trials.Values()[bestIndex]);
        }
    }
}

TEST(Optimizer, FoldingReflectsAtTheBounds) {
    struct Row {
        const char* name;
        double x, lower, upper, expected;
    };
    const Row rows[] = {
        {"inside", 0.4, 0, 1, 0.4},        {"just_below", -0.25, 0, 1, 0.25},
        {"just_above", 1.25, 0, 1, 0.75},  {"two_and_a_half_widths_out", 3.5, 0, 1, 0.5},
        {"far_below", -2.25, 0, 1, 0.25},  {"bounds_reversed", 1.25, 1, 0, 0.75},
        {"zero_width", 5, 2, 2, 2},        {"nan", NAN, -1, 1, -1},
        {"infinite", INFINITY, -1, 1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<double> x{row.x};
        FoldIntoBox(x, {row.lower}, {row.upper});
        EXPECT_DOUBLE_EQ(x[0], row.expected);
    }
}

TEST(Optimizer, ZeroWidthVariableStaysAtItsBound) {
    FunctionTrials trials(
        [](const std::vector<double>& x) { return (x[0] - 0.3) * (x[0] - 0.3) + x[1]; }, {0, 0.5},
        {1, 0.5}, {0.9, 0.5});
    CLValDescr goal = Goal(kMinimize);
    CrtRandom random(3);
    OptimizationContext context{&trials, &goal, &random, 300};
    ASSERT_TRUE(RunOptimizer(context));
    for (const auto& p : trials.Points()) ASSERT_EQ(p[1], 0.5);
    EXPECT_GT(trials.Points().size(), 5u);  // the free variable was searched
}

TEST(Optimizer, RunLimitFailedRunsAndRefusals) {
    // MaxRuns 1: the nominal problem and one trial.
    FunctionTrials two([](const std::vector<double>& x) { return x[0]; }, {0}, {1}, {0.5});
    CLValDescr minimize = Goal(kMinimize);
    CrtRandom random(1);
    OptimizationContext limited{&two, &minimize, &random, 1};
    ASSERT_TRUE(RunOptimizer(limited));
    EXPECT_EQ(two.RunCount(), 2);

    // A failed trial scores 1e100 and never becomes the best, even for
    // Maximize, and neither does a run whose value is a sentinel.
    int calls = 0;
    FunctionTrials failing(
        [&calls](const std::vector<double>& x) {
            ++calls;
            if (calls == 2) throw std::runtime_error("solve failed");
            if (calls == 3) return -123456.0;
            return x[0];
        },
        {0}, {1}, {0.5});
    CLValDescr maximize = Goal(kMaximize);
    OptimizationContext context{&failing, &maximize, &random, 30};
    ASSERT_TRUE(RunOptimizer(context));
    EXPECT_EQ(context.failedRuns, 2);
    double bestSolved = -1;
    for (double v : failing.Values()) {
        if (!std::isnan(v) && v != -123456.0) bestSolved = std::max(bestSolved, v);
    }
    EXPECT_EQ(context.bestValue, bestSolved);
    EXPECT_EQ(context.bestObjective, -bestSolved);

    // A failed nominal run stores the failure objective for reuse.
    FunctionTrials nominalFails(
        [](const std::vector<double>&) -> double { throw std::runtime_error("no"); }, {0, 0},
        {1, 1}, {0.5, 0.5});
    OptimizationContext failedNominal{&nominalFails, &minimize, &random, 3};
    failedNominal.nominalObjective = 0;
    ASSERT_TRUE(RunOptimizer(failedNominal));
    EXPECT_EQ(failedNominal.nominalObjective, kFailedObjective);
    EXPECT_EQ(failedNominal.bestObjective, -123456.0);

    // A trial whose problem cannot be made ends the search there: no run
    // after it, and it is no failed run (the caller drops the runs).
    struct NotMadeRow {
        const char* name;
        int madeRuns;  // runs made before the one that cannot be
        std::vector<double> lower, upper, nominal;
    } notMadeRows[] = {
        {"the nominal run", 0, {0}, {1}, {0.5}},
        {"the first trial, line method", 1, {0}, {1}, {0.5}},
        {"the third trial, simplex", 3, {0, 0}, {1, 1}, {0.5, 0.5}},
    };
    for (const NotMadeRow& row : notMadeRows) {
        SCOPED_TRACE(row.name);
        int made = 0;
        FunctionTrials notMade(
            [&](const std::vector<double>& x) {
                if (made == row.madeRuns) throw FunctionTrials::NotMade{};
                ++made;
                return x[0];
            },
            row.lower, row.upper, row.nominal);
        OptimizationContext ended{&notMade, &minimize, &random, 30};
        ASSERT_TRUE(RunOptimizer(ended));
        EXPECT_TRUE(ended.notMade);
        EXPECT_EQ(notMade.RunCount(), row.madeRuns);
        EXPECT_EQ(ended.failedRuns, 0);
    }
    // A search whose problems are all made never says otherwise.
    EXPECT_FALSE(limited.notMade);
    EXPECT_FALSE(context.notMade);

    // More than 100 variables are refused before anything runs.
    std::vector<double> bounds(101, 0), upper(101, 1);
    FunctionTrials wide([](const std::vector<double>&) { return 0.0; }, bounds, upper, bounds);
    OptimizationContext tooWide{&wide, &minimize, &random, 10};
    EXPECT_FALSE(RunOptimizer(tooWide));
    EXPECT_EQ(wide.RunCount(), 0);
}

}  // namespace
