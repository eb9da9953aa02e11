#include "base/float_rounding.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

// The double `steps` units in the last place away from `value` (towards
// +infinity for positive steps), one nextafter at a time.
double Step(double value, int steps) {
    const double towards = steps > 0 ? std::numeric_limits<double>::infinity()
                                     : -std::numeric_limits<double>::infinity();
    for (int i = 0; i < std::abs(steps); ++i) value = std::nextafter(value, towards);
    return value;
}

// Whether every double within `units` steps of `value` rounds to the float
// `value` rounds to: the property the check promises, taken by brute force.
bool AllRoundAlike(double value, int units) {
    const float f = static_cast<float>(value);
    for (int s = -units; s <= units; ++s)
        if (static_cast<float>(Step(value, s)) != f) return false;
    return true;
}

struct SettledRow {
    const char* name;
    double value;
    std::uint64_t units;
    bool settled;
};

// The float 1 + 2^-23 (1 and its next float) has its half-way double at
// 1 + 2^-24; a double's unit there is 2^-52.
constexpr double kHalfWay = 1.0 + 0x1p-24;
constexpr double kUnit = 0x1p-52;

const SettledRow kSettledRows[] = {
    {"a float itself", 1.5, 8, true},
    {"a negative float", -1.5, 8, true},
    {"the half-way double", kHalfWay, 8, false},
    {"the half-way double, no units", kHalfWay, 0, false},
    {"one unit past half-way, no units", kHalfWay + kUnit, 0, true},
    {"eight units past half-way, eight units", kHalfWay + 8 * kUnit, 8, false},
    {"nine units past half-way, eight units", kHalfWay + 9 * kUnit, 8, true},
    {"eight units short of half-way, eight units", kHalfWay - 8 * kUnit, 8, false},
    {"nine units short of half-way, eight units", kHalfWay - 9 * kUnit, 8, true},
    {"negative, nine units past half-way", -(kHalfWay + 9 * kUnit), 8, true},
    {"negative, at half-way", -kHalfWay, 8, false},
    {"the least normal float", 0x1p-126, 8, true},
    {"below the least normal float", 0x1.fffffp-127, 8, false},
    {"zero", 0.0, 8, false},
    {"just below 2^127", 0x1.fffffep126, 8, true},
    {"2^127", 0x1p127, 8, false},
    {"infinity", std::numeric_limits<double>::infinity(), 8, false},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), 8, false},
    {"just above a power of two", 0x1p10 + 0x1p-42, 1000, true},
    {"just below a power of two", 0x1p10 - 0x1p-42, 1000, true},
};

TEST(FloatRoundingTest, SettledTable) {
    for (const SettledRow& row : kSettledRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FloatRoundingSettled(row.value, row.units), row.settled);
        // A settled value keeps its float within the units, by brute force.
        if (row.settled) EXPECT_TRUE(AllRoundAlike(row.value, static_cast<int>(row.units)));
    }
}

TEST(FloatRoundingTest, SettledValuesRoundAlikeAcrossBinades) {
    // Doubles swept over one float step around several floats, in several
    // binades: whenever the check says settled, every double that near
    // rounds alike (the check never vouches for a value it should not).
    const double floats[] = {1.0, 0x1p-100, 0x1.8p60, 16781668.0, 0x1.fffffep0, 2.0};
    for (const double f : floats) {
        SCOPED_TRACE(f);
        const double step = std::ldexp(1.0, std::ilogb(f) - 23);
        int settled = 0;
        for (int i = -64; i <= 64; ++i) {
            const double value = f + step * i / 128.0;
            if (!FloatRoundingSettled(value, 16)) continue;
            ++settled;
            EXPECT_TRUE(AllRoundAlike(value, 16)) << value;
        }
        // Away from the half-way points nearly every value is settled.
        EXPECT_GT(settled, 120);
    }
}

// The reference FloatLength must give bit for bit.
float HypotAsFloat(float x, float y) {
    return static_cast<float>(std::hypot(static_cast<double>(x), static_cast<double>(y)));
}

void ExpectSameBits(float got, float want) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got));
        return;
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
        << got << " against " << want;
}

struct LengthRow {
    const char* name;
    float x;
    float y;
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const LengthRow kLengthRows[] = {
    {"zero", 0.0f, 0.0f},
    {"negative zeros", -0.0f, -0.0f},
    {"3-4-5", 3.0f, -4.0f},
    {"on an axis", 0.0f, -7.25f},
    // 388131^2 + 16777180^2 = 16781669^2: an odd length between 2^24 and
    // 2^25, half-way between two floats (ties go to the even one).
    {"a tie between two floats", 388131.0f, 16777180.0f},
    {"the same tie, legs swapped and negative", -16777180.0f, -388131.0f},
    {"a hair off the tie", 388131.0f, 16777181.0f},
    {"one leg far below the other", 1.0f, 0x1p-30f},
    {"subnormal legs", 0x1p-140f, 0x1p-141f},
    {"a subnormal length", 0x1p-149f, 0.0f},
    {"the least normal float", 0x1p-126f, 0.0f},
    {"large legs", 1e38f, 2e38f},
    {"a length past the floats", 3e38f, 3e38f},
    {"an infinite leg", kInf, 1.0f},
    {"an infinite and a NaN leg", kNaN, -kInf},
    {"a NaN leg", kNaN, 2.0f},
};

TEST(FloatRoundingTest, FloatLengthIsHypotsFloat) {
    for (const LengthRow& row : kLengthRows) {
        SCOPED_TRACE(row.name);
        ExpectSameBits(FloatLength(row.x, row.y), HypotAsFloat(row.x, row.y));
    }
    // The 3-4-5 triangle, by hand.
    EXPECT_EQ(FloatLength(3.0f, -4.0f), 5.0f);
}

TEST(FloatRoundingTest, FloatLengthIsHypotsFloatNearHalfWays) {
    // Legs chosen so that the length falls within a few billionths of a
    // float step of a half-way point, over 60 binades, and plain random legs.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(1.0, 2.0);
    for (int i = 0; i < 200000; ++i) {
        const int binade = static_cast<int>(random() % 60) - 30;
        const float x = static_cast<float>(std::ldexp(unit(random), binade));
        const double half = std::ldexp(1.0, std::ilogb(x) - 24);
        const double wobble = (static_cast<int>(random() % 2001) - 1000) * 1e-9;
        const double target = static_cast<double>(x) + half * (1.0 + wobble);
        float y = static_cast<float>(std::sqrt(target * target - static_cast<double>(x) * x));
        if (random() % 2 != 0) y = -y;
        ExpectSameBits(FloatLength(x, y), HypotAsFloat(x, y));
        if (HasFailure()) return;
    }
    std::uniform_real_distribution<float> any(-1e6f, 1e6f);
    for (int i = 0; i < 200000; ++i) {
        const float x = any(random), y = any(random);
        ExpectSameBits(FloatLength(x, y), HypotAsFloat(x, y));
        if (HasFailure()) return;
    }
}

}  // namespace
