// Round axis ticks: a table of ranges against steps worked out by hand,
// each row also held to what every choice guarantees (the ticks cover the
// range, lie at least the gap apart, and the step is 0.5, 1 or 5 times a
// power of ten).

#include "base/axis_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// The step's leading digit: 1 or 5 for every round step.
int Mantissa(double step) {
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    return static_cast<int>(std::lround(step / power));
}

TEST(AxisTicks, RoundStepsOverATableOfRanges) {
    struct Row {
        const char* name;
        double lo, hi;
        int length, gap;
        double step, first;
        int count, majorEvery;
    } rows[] = {
        // 33 steps at most: 250000/33 gives 0.5e4 = 5000 (50 steps of 8
        // pixels), doubled once to 10000 (25 steps of 16).
        {"a quarter million on 400 pixels", 0, 250000, 400, 12, 10000, 0, 25, 1},
        // 20 steps at most: 0.5 takes 0 to 10.5 in 21 steps of 11, too
        // close; doubled to 1: 0 to 11 in 11 steps of 22.
        {"doubled once", 0.2, 10.2, 250, 12, 1, 0, 11, 1},
        // 10 steps at most: 0.5 (20 steps of 6), 1 (11 steps of 10), then
        // five times that: 0 to 15 in 3 steps of 40.
        {"doubled, then five times", 0.5, 10.4, 120, 12, 5, 0, 3, 2},
        // 33 steps at most: 10/33 gives the start value 0.5, 20 steps of 20.
        {"the start value kept", 0, 10, 400, 12, 0.5, 0, 20, 2},
        // 10 steps at most: 16.1/10 gives 5; floor and ceiling take -5 to 15.
        {"across zero", -3.7, 12.4, 1000, 100, 5, -5, 4, 2},
        // A study's result over a graph's y axis (twips, labels two lines
        // apart): 6 steps at most, 0.1/6 gives 0.05.
        {"a narrow range far from zero", 7.2, 7.3, 2460, 380, 0.05, 7.2, 2, 2},
        // 10 steps at most: 0.0031/10 gives 0.0005; -0.0045 to -0.001.
        {"small negative values", -0.0042, -0.0011, 600, 60, 0.0005, -0.0045, 7, 2},
        // 6 steps at most: 3e9/6 gives 0.5e9; 1e9 to 4e9 in 6 steps.
        {"large values", 1e9, 4e9, 3000, 500, 5e8, 1e9, 6, 2},
        // Shorter than one gap: one step at most, the start value stays.
        {"shorter than the gap", 7.2, 7.3, 5, 12, 0.05, 7.2, 2, 2},
        // Widened to 5 +- 10·2^-23·5·33 first (about 2e-4): 0.5e-4 steps
        // from 4.9998 to 5.0002.
        {"an empty range", 5, 5, 400, 12, 5e-5, 4.9998, 8, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AxisTicks t = ChooseAxisTicks(row.lo, row.hi, row.length, row.gap);
        EXPECT_NEAR(t.step, row.step, row.step * 1e-12);
        EXPECT_NEAR(t.first, row.first, row.step * 1e-9);
        EXPECT_EQ(t.count, row.count);
        EXPECT_EQ(t.majorEvery, row.majorEvery);
        // What every choice guarantees.
        const int m = Mantissa(t.step);
        EXPECT_TRUE(m == 1 || m == 5) << t.step;
        EXPECT_LE(t.first, row.lo + row.step * 1e-9);
        EXPECT_GE(t.Last(), row.hi - row.step * 1e-9);
        if (row.length >= row.gap) EXPECT_GE(row.length / t.count, row.gap);
        // Each tick is a whole multiple of the step.
        for (int i = 0; i <= t.count; ++i) {
            const double k = t.Tick(i) / t.step;
            EXPECT_NEAR(k, std::round(k), 1e-9) << "tick " << i;
        }
        EXPECT_DOUBLE_EQ(t.Tick(0), t.first);
    }
}

TEST(AxisTicks, RangesThatAreNoRangesGiveAUsableStep) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        double lo, hi;
        double saneLo, saneHi;  // after SanitizeAxisRange
    } rows[] = {
        {"zero width at zero", 0, 0, -0.5, 0.5},
        {"zero width below zero", -3, -3, -3 - 3e-6, -3 + 3e-6},
        {"inverted", 2, 1, 1, 2},
        {"low end not a number", nan, 1, 0, 1},
        {"high end infinite", 4, inf, 4, 5},
        {"both infinite", -inf, inf, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        double lo = row.lo, hi = row.hi;
        SanitizeAxisRange(lo, hi);
        EXPECT_DOUBLE_EQ(lo, row.saneLo);
        EXPECT_DOUBLE_EQ(hi, row.saneHi);
        for (int length : {400, 12, 1, 0, -5}) {
            SCOPED_TRACE("length " + std::to_string(length));
            const AxisTicks t = ChooseAxisTicks(row.lo, row.hi, length, 12);
            EXPECT_GT(t.step, 0.0);
            EXPECT_TRUE(std::isfinite(t.step));
            EXPECT_GE(t.count, 1);
            EXPECT_LE(t.first, lo);
            EXPECT_GE(t.Last(), hi);
        }
    }
}

}  // namespace
