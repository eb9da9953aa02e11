/*
 * Checks that RoundToNiceNumber picks 1, 2 or 5 times a power of ten, whichever is nearest on a
 * logarithmic scale. Table rows sit close to both sides of the switching points, and nonzero
 * results are also tested against that rule without using the expected column. Infinity and NaN
 * have a test of their own.
 */
#include "base/nice_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct NiceRow {
    const char* name;
    double x;
    double expected;
};

const NiceRow kNiceRows[] = {
    {"zero", 0.0, 0.0},
    {"small_rounds_to_one", 0.0013, 0.001},
    {"small_rounds_to_two", 0.0015, 0.002},
    {"above_sqrt10_gives_five", 3.2, 5.0},
    {"above_sqrt50_gives_ten", 7.5, 10.0},
    {"negative_keeps_sign", -30.0, -20.0},
    {"exact_one", 1.0, 1.0},
    {"exact_power_of_ten", 1000.0, 1000.0},
    {"exact_tenth", 0.1, 0.1},
    {"just_below_sqrt2", 1.414, 1.0},
    {"just_above_sqrt2", 1.415, 2.0},
    {"just_below_sqrt10", 3.162, 2.0},
    {"just_above_sqrt10", 3.163, 5.0},
    {"just_below_sqrt50", 7.07, 5.0},
    {"just_above_sqrt50", 7.072, 10.0},
    {"nine_point_nine_nine", 9.99, 10.0},
    {"negative_small", -0.0015, -0.002},
    {"large", 4.2e15, 5e15},
    {"subnormal", 1.3e-310, 1e-310},
};

TEST(NiceNumberTest, RoundToNiceNumberTable) {
    for (const NiceRow& row : kNiceRows) {
        SCOPED_TRACE(row.name);
        const double nice = RoundToNiceNumber(row.x);
        EXPECT_DOUBLE_EQ(nice, row.expected);
        // Zero has no logarithm and no decade, so only its table value is compared.
        if (row.x == 0.0) continue;
        // Independent check: 1, 2 or 5 times a power of ten, same sign, and
        // within a factor of sqrt(2.5) of the input on the logarithmic scale.
        EXPECT_EQ(std::signbit(nice), std::signbit(row.x));
        // The 1e-9 holds a logarithm that lands just under a whole number in its own decade; floor
        // would otherwise go one lower and give mantissa 10 instead of 1.
        const double mantissa =
            std::fabs(nice) / std::pow(10.0, std::floor(std::log10(std::fabs(nice)) + 1e-9));
        const bool oneTwoFive = std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                                std::fabs(mantissa - 5) < 1e-9;
        EXPECT_TRUE(oneTwoFive) << mantissa;
        // For 3.2 the result 5 is off by a factor of 1.5625, just inside sqrt(2.5), about 1.581.
        EXPECT_LE(std::fabs(std::log(nice / row.x)), std::log(std::sqrt(2.5)) + 1e-9);
    }
}

TEST(NiceNumberTest, NonFiniteInputIsReturned) {
    EXPECT_TRUE(std::isnan(RoundToNiceNumber(std::nan(""))));
    EXPECT_EQ(RoundToNiceNumber(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}

}  // namespace
