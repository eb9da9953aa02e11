/*
 * Checks the conversion of numbers to text, the tidying of such text, decimal rounding and
 * comparison, and the real roots of polynomials up to degree three. Most tests walk a constant
 * table and name the row with SCOPED_TRACE, so a failure points to its case. Many add a check that
 * does not rely on the expected column: text is parsed back, roots are substituted into the
 * polynomial, and symmetries are tried with swapped or negated arguments. The tests share no
 * changing state and can run in any order.
 */
#include "base/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// NumberToFixedText

struct FixedTextRow {
    const char* name;
    double value;
    // The magnitude is the largest number of characters allowed. A positive width also pads with
    // blanks on the left, a negative one does not: pi with four digits in -10 gives the bare
    // "3.142".
    int width;
    // Significant digits. With 0 pi is written with six digits; a negative count keeps trailing
    // zeros, so 2.5 with -4 becomes "2.500", while a positive count drops them.
    int digits;
    const char* expected;
};

// The limits in the row names count the exponent for a mantissa below one: 0.000012 is 0.12e-4 and
// stays fixed, 0.0000012 is 0.12e-5 and does not. When the field is short, digits go first:
// 12345678901 in 8 characters spends four on "e+10" and has four left for "1.23", three of the six
// digits asked for. Asterisks appear only when one digit is still too wide.
const FixedTextRow kFixedTextRows[] = {
    {"pi_default_digits", 3.14159265, 10, 0, "   3.14159"},
    {"pi_four_digits_no_fill", 3.14159265, -10, 4, "3.142"},
    {"integer_part_filled_with_zero", 1234567, 8, 6, " 1234570"},
    {"small_fixed", 0.00012345, 10, 3, "  0.000123"},
    {"tiny_uses_exponent", 1e-7, 10, 3, "      1e-7"},
    {"kept_zeros_write_point", 100, 8, -3, "    100."},
    {"large_drops_digits_to_fit", 12345678901.0, 8, 6, "1.23e+10"},
    {"zero_with_kept_zeros", 0, 6, -4, " 0.000"},
    {"negative", -2.5, 6, 0, "  -2.5"},
    {"exponent_beyond_fixed_range", 123456789, 6, 0, "1.2e+8"},
    {"nothing_fits_gives_asterisks", 123456789, 3, 0, "***"},
    {"nothing_fits_negative_width", 123456789, -3, 0, "***"},
    {"point_dropped_when_one_too_wide", 100, 3, -3, "100"},
    {"kept_zeros_fraction", 2.5, 8, -4, "   2.500"},
    {"zero_plain", 0, 4, 0, "   0"},
    {"negative_zero_has_no_sign", -0.0, 4, 0, "   0"},
    {"width_zero_is_empty", 5, 0, 0, ""},
    {"e_minus_4_still_fixed", 0.000012, 10, 6, "  0.000012"},
    {"e_minus_5_uses_exponent", 0.0000012, 10, 6, "    1.2e-6"},
    {"e_8_still_fixed", 12345678, 10, 8, "  12345678"},
    {"e_9_uses_exponent", 123456789, 13, 9, "1.23456789e+8"},
    {"e_9_one_digit_less_to_fit", 123456789, 12, 9, "1.2345679e+8"},
    {"two_digit_negative_exponent", 1.5e-12, -10, 0, "1.5e-12"},
    {"negative_exponent_needs_rounding", -0.000012345, 7, 6, "-1.2e-5"},
    {"single_digit_has_no_point", 9e9, -12, 0, "9e+9"},
    {"kept_zeros_single_digit_has_no_point", 9e9, -12, -1, "9e+9"},
    {"kept_zeros_in_exponent_form", 9e9, -12, -3, "9.00e+9"},
    // The narrow fields of the result windows (nine characters, five digits)
    // keep all five digits of a small or a large number.
    {"nine_characters_keep_five_digits_small", 1.2345e-7, -9, 5, "1.2345e-7"},
    {"nine_characters_keep_five_digits_large", -1.2345e9, 10, 5, "-1.2345e+9"},
    {"two_digit_exponent_needs_its_room", 1.2346e-12, 9, 5, "1.235e-12"},
    {"three_digit_exponent", 2.5e-300, -12, 0, "2.5e-300"},
    {"rounding_carries_into_new_digit", 9.9999999, 8, 3, "      10"},
    {"infinity", std::numeric_limits<double>::infinity(), 5, 0, "  inf"},
    {"nan_too_wide", std::nan(""), 2, 0, "**"},
};

TEST(NumericTest, NumberToFixedTextTable) {
    for (const FixedTextRow& row : kFixedTextRows) {
        SCOPED_TRACE(row.name);
        const std::string text = NumberToFixedText(row.value, row.width, row.digits);
        EXPECT_EQ(text, row.expected);
        // Invariants: never wider than |width|; a positive width fills it.
        EXPECT_LE(text.size(), static_cast<std::size_t>(std::abs(row.width)));
        // A negative width is just an upper limit, so its text may be shorter. Width 0 needs no
        // case here, since the bound above already leaves only the empty text.
        if (row.width > 0) {
            EXPECT_EQ(text.size(), static_cast<std::size_t>(row.width));
        }
    }
}

TEST(NumericTest, NumberToFixedTextReadsBackWithinItsDigits) {
    // Independent check: the text parses back to the value within half a unit
    // of its last written digit.
    const double values[] = {3.14159265,    -2.718281828,     1234.5678, 0.000987654,
                             6.02214076e23, -1.602176634e-19, 1.0,       99999.5};
    const int widths[] = {6, 8, 10, 14, -9};
    for (double value : values) {
        for (int width : widths) {
            const std::string text = NumberToFixedText(value, width, 6);
            SCOPED_TRACE(text);
            // A field of asterisks holds no number, and std::stod would throw on it, so it has to
            // be sorted out before parsing.
            if (text == std::string(static_cast<std::size_t>(std::abs(width)), '*')) {
                EXPECT_LE(std::abs(width), 6);  // only the narrowest fields overflow
                continue;
            }
            const double back = std::stod(text);
            // Significant digits written: mantissa digits without leading
            // zeros, and without the zeros that fill an integer part.
            const std::string mantissa = text.substr(0, text.find('e'));
            std::string digits;
            for (char c : mantissa) {
                // The test for an empty string skips leading zeros only: "0.000988" yields 988,
                // while a zero after the first nonzero digit is kept.
                if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits.push_back(c);
            }
            // Without a point, trailing zeros may only fill up the integer part: "1234570" from
            // six digits counts as six, not seven. Counting the filler would make the tolerance
            // below ten times too strict.
            if (mantissa.find('.') == std::string::npos) {
                while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
            }
            ASSERT_FALSE(digits.empty());
            const int written = static_cast<int>(digits.size());
            // The unit of the last written digit, taken from the decade of the value. For
            // 1234.5678 written as "1234.57" the exponent is 3 - 6 + 1 = -2, so the unit is 0.01
            // and the text may be off by 0.005; it is off by 0.0022.
            const double lastDigit =
                std::pow(10.0, std::floor(std::log10(std::fabs(value))) - written + 1);
            EXPECT_LE(std::fabs(back - value), 0.5 * lastDigit * (1 + 1e-9));
            EXPECT_EQ(std::signbit(back), std::signbit(value));
        }
    }
}

TEST(NumericTest, NumberToFixedTextIntoBufferNeverOverruns) {
    char buffer[8];
    // The filler makes a write past the stated size visible: the call below is told 6 bytes, so
    // the last two must still hold 'Z'.
    std::memset(buffer, 'Z', sizeof buffer);
    // Width 10 asked, but only 5 characters fit: formatted as width 5.
    NumberToFixedText(buffer, 6, 3.14159265, 10, 0);
    EXPECT_STREQ(buffer, "3.142");
    EXPECT_EQ(buffer[6], 'Z');
    EXPECT_EQ(buffer[7], 'Z');

    // Four bytes leave three characters beside the terminator. Even one digit, "1e+8", needs four,
    // so the field is filled with asterisks.
    NumberToFixedText(buffer, 4, 123456789, -10, 0);
    EXPECT_STREQ(buffer, "***");

    // One byte has room for the terminator alone, which gives the empty text. The next case
    // expects a null buffer to come back as null.
    NumberToFixedText(buffer, 1, 1.0, 10, 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(NumberToFixedText(nullptr, 10, 1.0, 5, 0), nullptr);
}

TEST(NumericTest, FormatSignificantLimitsTheWidthToItsField) {
    // A positive width fills its field, so the length of the result reveals the width really used:
    // 1000 is cut to 259. With -1000 nothing is padded and the limit does not show.
    EXPECT_EQ(FormatSignificant(1.5, 1000, 0).size(), 259u);
    EXPECT_EQ(FormatSignificant(1.5, -1000, 0), "1.5");
    EXPECT_EQ(FormatSignificant(-2.5, 6, 0), "  -2.5");
}

// ---------------------------------------------------------------------------
// Shortest texts: what the edits show must read back as what they hold.

// A text a C program reads back as a number: no point directly before the
// exponent, the exponent signed with no padding zeros, no blanks.
void ExpectPlainNumberText(const std::string& text) {
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find(".e"), std::string::npos);
    const std::size_t e = text.find('e');
    // Without an exponent the remaining rules have nothing to test, and e could not be used as an
    // index.
    if (e == std::string::npos) return;
    // Requires a sign and at least one digit after the 'e', so that both index reads below stay
    // inside the text. "9e+9" has e = 1 and size 4, and 4 < 5 holds. A failure here leaves only
    // this helper; the calling test goes on.
    ASSERT_LT(e + 3, text.size() + 1);
    EXPECT_TRUE(text[e + 1] == '+' || text[e + 1] == '-');
    // Rejects a padded exponent such as "1e-07".
    EXPECT_NE(text[e + 2], '0');
}

TEST(NumericTest, FloatToShortestTextReadsBackExactly) {
    const struct {
        const char* name;
        float value;
        // The fewest digits that still select the same float, not the digits of the literal.
        // 123456789.0f is stored as 123456792; eight digits give 123456790, which reads back to
        // it, while seven give 123456800, another float. The fixed range ends earlier here than in
        // the fixed-width table: 0.000012345 already takes an exponent.
        const char* expected;
    } rows[] = {
        {"nine billion", 9e9f, "9e+9"},
        {"one pico", 1e-12f, "1e-12"},
        {"a tenth", 0.1f, "0.1"},
        {"nine digits stored as float", 123456789.0f, "1.2345679e+8"},
        {"small with two digits", 1.5e-7f, "1.5e-7"},
        {"a third", 1.0f / 3.0f, "0.33333334"},
        {"negative", -2.5f, "-2.5"},
        {"zero", 0.0f, "0"},
        {"negative zero", -0.0f, "0"},
        {"one", 1.0f, "1"},
        {"thousand stays fixed", 1000.0f, "1000"},
        {"copper conductivity", 5.8e7f, "58000000"},
        {"vacuum permittivity", 8.854188e-12f, "8.854188e-12"},
        {"largest float", 3.4028235e38f, "3.4028235e+38"},
        {"smallest normal float", 1.17549435e-38f, "1.1754944e-38"},
        {"smallest subnormal float", 1e-45f, "1e-45"},
        {"just below fixed range", 0.00012345f, "0.00012345"},
        {"just beyond fixed range", 0.000012345f, "1.2345e-5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = FloatToShortestText(row.value);
        EXPECT_EQ(text, row.expected);
        ExpectPlainNumberText(text);
        // The comparison treats 0.0 and -0.0 as equal, so the row that drops the sign of negative
        // zero passes too.
        EXPECT_EQ(static_cast<float>(std::strtod(text.c_str(), nullptr)), row.value);
    }
}

TEST(NumericTest, EveryFloatOfASweepReadsBackFromItsShortestText) {
    // Bit patterns spread over every exponent, both signs and the subnormals;
    // an independent check: the shortest text parses back to the same float
    // and no text with one digit less does.
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the fixed seed gives the same
        // bit patterns in every run and a failure can be repeated.
        state = state * 1664525u + 1013904223u;
        float value;
        // Copying the bytes reinterprets the bits as a float; a cast of the value would convert
        // the integer instead.
        std::memcpy(&value, &state, sizeof value);
        // Patterns with all exponent bits set are infinities or NaN. They have no digits to check,
        // and NaN would not even equal itself.
        if (!std::isfinite(value)) continue;
        const std::string text = FloatToShortestText(value);
        SCOPED_TRACE(text);
        ASSERT_EQ(static_cast<float>(std::strtod(text.c_str(), nullptr)), value);
        ASSERT_EQ(text.find(".e"), std::string::npos);
        char shorter[64];
        // Significant digits: no leading zeros, nor the zeros that fill an
        // integer part.
        const std::string mantissa = text.substr(0, text.find('e'));
        std::string significant;
        for (char c : mantissa)
            if (c >= '0' && c <= '9' && !(significant.empty() && c == '0')) significant += c;
        // If the zeros of "58000000" stayed, it would count eight digits, and the supposedly
        // shorter "5.800000e+07" would read back the same and fail the check below.
        if (mantissa.find('.') == std::string::npos)
            while (significant.size() > 1 && significant.back() == '0') significant.pop_back();
        const int digits = static_cast<int>(significant.size());
        if (digits > 1 && value != 0.0f) {
            // The precision of %e counts digits after the point, so digits - 2 writes one
            // significant digit less in total. "0.33333334" has eight, and precision 6 gives
            // "3.333333e-01" with seven, which must be a different float. Texts of one digit are
            // left out because nothing shorter exists.
            std::snprintf(shorter, sizeof shorter, "%.*e", digits - 2, static_cast<double>(value));
            EXPECT_NE(static_cast<float>(std::strtod(shorter, nullptr)), value) << shorter;
        }
    }
}

TEST(NumericTest, DoubleToShortestTextReadsBackExactly) {
    const double values[] = {9e9, 1e-12, 0.1,      123456789,           1.5e-7, 1.0 / 3.0, -2.5,
                             0.0, 1e300, 4.9e-324, 8.85418781762039e-12};
    for (double value : values) {
        const std::string text = DoubleToShortestText(value);
        ExpectPlainNumberText(text);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
    EXPECT_EQ(DoubleToShortestText(9e9), "9e+9");
    EXPECT_EQ(DoubleToShortestText(0.1), "0.1");
    // A double holds 123456789 exactly and needs all nine digits, where the float above needed
    // eight.
    EXPECT_EQ(DoubleToShortestText(123456789), "1.23456789e+8");
}

// ---------------------------------------------------------------------------
// TidyNumberText

struct TidyRow {
    const char* name;
    const char* text;
    // The run of nines or zeros has to be longer than this. With 3, the three nines of "2.999"
    // stay and the four of "12.9999" round up to "13"; with 2, the three nines of "7.4999" are
    // enough.
    int n;
    const char* expected;
};

// Where both kinds of run occur, the nines win: "1.00009999" would shrink to 1 if cut at its
// zeros, but rounds to "1.0001". Text with an exponent or without a point passes unchanged, since
// its trailing digits carry magnitude.
const TidyRow kTidyRows[] = {
    {"nines_round_up_digit", "12.3499999", 3, "12.35"},
    {"nines_after_point_bump_integer", "12.9999", 3, "13"},
    {"negative_bumps_away_from_zero", "-12.9999", 3, "-13"},
    {"zeros_cut", "2.5000012", 3, "2.5"},
    {"short_run_unchanged", "2.999", 3, "2.999"},
    {"exponent_unchanged", "1.99999e+10", 3, "1.99999e+10"},
    {"no_point_unchanged", "129999", 3, "129999"},
    {"negative_below_one", "-0.99999", 3, "-1"},
    {"positive_below_one", "0.99999", 3, "1"},
    {"blank_aligned_negative", "  -12.9999", 3, "-13"},
    {"nines_in_integer_part_ignored", "99999.5", 3, "99999.5"},
    {"nines_preferred_over_zeros", "1.00009999", 3, "1.0001"},
    {"shorter_run_length", "7.4999", 2, "7.5"},
    // The leading zeros of a number below one are its magnitude: a surface
    // of 9.42e-4 m\xC2\xB2 once read "0.".
    {"leading_zeros_kept", "0.0009425", 3, "0.0009425"},
    {"leading_zeros_kept_short_run", "0.00032", 2, "0.00032"},
    {"zeros_after_a_significant_digit_cut", "0.000500000012", 3, "0.0005"},
    {"nines_after_leading_zeros_round_up", "0.00049999997", 3, "0.0005"},
    {"negative_below_one_leading_zeros_kept", "-0.0005", 3, "-0.0005"},
    {"all_zeros_cut_as_before", "0.0000", 3, "0."},
};

TEST(NumericTest, TidyNumberTextTable) {
    for (const TidyRow& row : kTidyRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TidyNumberText(row.text, row.n), row.expected);
    }
}

// ---------------------------------------------------------------------------
// RoundToSignificant

struct RoundRow {
    const char* name;
    double value;
    int digits;
    double expected;
};

// The half cases use 1.25 because binary stores it exactly, so it is a true tie. In the carry row
// 999.96 to four digits is 9999.6 tenths, which rounds to 10000 and so gains a digit: 1000.
const RoundRow kRoundRows[] = {
    {"negative_small", -0.0123456, 3, -0.0123},
    {"one_digit_small", 0.00074, 1, 0.0007},
    {"zero_stays_zero", 0.0, 3, 0.0},
    {"half_rounds_away_from_zero", 1.25, 2, 1.3},
    {"negative_half_rounds_away_from_zero", -1.25, 2, -1.3},
    {"carry_into_new_decade", 999.96, 4, 1000.0},
    {"exact_power_of_ten", 1000.0, 1, 1000.0},
    {"large_integer", 12345.0, 2, 12000.0},
    {"below_half_rounds_down", 0.0149, 1, 0.01},
    {"many_digits_identity", 0.1, 15, 0.1},
    {"huge", 6.02214076e23, 3, 6.02e23},
    {"tiny", 1.23456e-30, 2, 1.2e-30},
};

TEST(NumericTest, RoundToSignificantTable) {
    for (const RoundRow& row : kRoundRows) {
        SCOPED_TRACE(row.name);
        const double rounded = RoundToSignificant(row.value, row.digits);
        EXPECT_DOUBLE_EQ(rounded, row.expected);
        // One-digit rows run through RoundToOneDigit as well, which ties both functions to the
        // same expected values.
        if (row.digits == 1) {
            EXPECT_DOUBLE_EQ(RoundToOneDigit(row.value), row.expected);
        }
        // Rounding is odd-symmetric.
        EXPECT_DOUBLE_EQ(RoundToSignificant(-row.value, row.digits), -rounded);
    }
    // Exact, not only within a few ulps, where the decimal is the nearest
    // double of its literal.
    EXPECT_EQ(RoundToSignificant(-0.0123456, 3), -0.0123);
    EXPECT_EQ(RoundToOneDigit(0.00074), 0.0007);
}

// ---------------------------------------------------------------------------
// NearlyEqual

struct NearlyRow {
    const char* name;
    double a;
    double b;
    int digits;
    bool expected;
};

const NearlyRow kNearlyRows[] = {
    {"agree_to_five_digits", 1.000001, 1.000002, 5, true},
    {"differ_in_fifth_digit", 1.0001, 1.0002, 5, false},
    {"both_zero", 0.0, 0.0, 5, true},
    {"negative_zero_and_zero", -0.0, 0.0, 5, true},
    {"negative_first_different", -1.0, 5.0, 5, false},
    {"both_negative_different", -5.0, -1.0, 5, false},
    {"both_negative_equal", -2.000001, -2.000002, 5, true},
    {"opposite_signs_same_magnitude", -3.0, 3.0, 5, false},
    {"negative_against_zero", -2.0, 0.0, 5, false},
    {"zero_against_negative", 0.0, -2.0, 5, false},
    {"zero_against_tiny", 0.0, 1e-10, 5, false},
    {"six_digits_equal", 123456.4, 123456.1, 6, true},
    {"six_digits_boundary", 123456.4, 123456.6, 6, false},
    {"scale_invariant_small", 1.23456e-20, 1.23457e-20, 5, true},
    {"scale_invariant_small_differs", 1.2345e-20, 1.2346e-20, 5, false},
};

TEST(NumericTest, NearlyEqualTable) {
    for (const NearlyRow& row : kNearlyRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NearlyEqual(row.a, row.b, row.digits), row.expected);
        // Equality after rounding is symmetric.
        EXPECT_EQ(NearlyEqual(row.b, row.a, row.digits), row.expected);
        // And does not depend on the common sign.
        EXPECT_EQ(NearlyEqual(-row.a, -row.b, row.digits), row.expected);
    }
}

// ---------------------------------------------------------------------------
// Small helpers

TEST(NumericTest, MinOfAndMaxOfReturnTheFirstOnTies) {
    EXPECT_EQ(MinOf(1.0, 2.0), 1.0);
    EXPECT_EQ(MinOf(2.0, 1.0), 1.0);
    EXPECT_EQ(MaxOf(1.0, 2.0), 2.0);
    EXPECT_EQ(MaxOf(2.0, 1.0), 2.0);
    // 0.0 and -0.0 compare equal: the sign bit tells which one came back.
    EXPECT_FALSE(std::signbit(MinOf(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(MinOf(-0.0, 0.0)));
    EXPECT_FALSE(std::signbit(MaxOf(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(MaxOf(-0.0, 0.0)));
}

TEST(NumericTest, SignOf) {
    EXPECT_EQ(SignOf(-3.5), -1);
    EXPECT_EQ(SignOf(0.0), 0);
    EXPECT_EQ(SignOf(-0.0), 0);
    // No tolerance surrounds zero: even 1e-300 counts as positive.
    EXPECT_EQ(SignOf(1e-300), 1);
}

struct StepRow {
    const char* name;
    double value;
    double step;
    double expected;
};

// Halves go towards plus infinity, so -2.5 becomes -2, unlike RoundToSignificant, which rounds
// halves away from zero. For -7.4 and step 2 the quotient -3.7 rounds to -4, giving -8. Dividing
// by a zero or infinite step and multiplying back would give NaN, hence the rows that expect the
// value itself.
const StepRow kStepRows[] = {
    {"nearest_down", 1.2, 0.5, 1.0},
    {"nearest_up", 1.3, 0.5, 1.5},
    {"half_rounds_up", 2.5, 1.0, 3.0},
    {"negative_half_rounds_up", -2.5, 1.0, -2.0},
    {"negative_value", -7.4, 2.0, -8.0},
    {"zero_step_keeps_value", 7.3, 0.0, 7.3},
    {"infinite_step_keeps_value", 7.3, std::numeric_limits<double>::infinity(), 7.3},
};

TEST(NumericTest, RoundToStepTable) {
    for (const StepRow& row : kStepRows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(RoundToStep(row.value, row.step), row.expected);
    }
}

// ---------------------------------------------------------------------------
// Polynomial roots, checked by substitution and by Vieta's relations.

double Cubic(double a, double b, double c, double x) { return ((x + a) * x + b) * x + c; }

struct CubicRow {
    const char* name;
    // Coefficients of x³ + ax² + bx + c; the leading 1 is implied. The roots 1, 2 and 3 give a =
    // -6, b = 11, c = -6.
    double a, b, c;
    int expectedCount;  // 0: either, when rounding decides (near double root)
};

const CubicRow kCubicRows[] = {
    {"three_real_1_2_3", -6, 11, -6, 3},
    {"three_real_symmetric", 0, -1, 0, 3},
    {"three_real_spread", -1001.001, 1001.001 + 1.0, -1.0, 3},  // roots 1000, 1, 0.001
    {"one_real_cube_root_of_8", 0, 0, -8, 1},
    {"one_real_x3_x_1", 0, 1, 1, 1},
    {"one_real_negative", 3, 3, 2, 1},   // (x + 2)(x² + x + 1)
    {"double_root_exact", 0, -3, 2, 2},  // (x - 1)²(x + 2)
    {"triple_root_zero", 0, 0, 0, 2},
    {"double_root_rounded", -4, 5, -2, 0},  // (x - 1)²(x - 2)
};

TEST(NumericTest, SolveCubicTable) {
    for (const CubicRow& row : kCubicRows) {
        SCOPED_TRACE(row.name);
        std::array<double, 3> r{};
        // The count decides how r is read. With 3, all entries are real roots; with 2, r[0] is the
        // simple root and r[1] the double one; with 1, only r[0] is a root, and r[1] and r[2]
        // describe the complex pair. A triple root is reported as 2, with both values equal.
        const int count = SolveCubic(row.a, row.b, row.c, r);
        if (row.expectedCount != 0) {
            EXPECT_EQ(count, row.expectedCount);
        }
        ASSERT_GE(count, 1);
        ASSERT_LE(count, 3);
        const double scale = 1.0 + std::fabs(row.a) + std::fabs(row.b) + std::fabs(row.c);
        // The tolerance grows with the square of the coefficients, because the sums and products
        // below do not stay near 1. It is 1e-9 for the triple root at zero but about 0.004 for the
        // roots 1000, 1 and 0.001.
        const double tol = 1e-9 * scale * scale;

        // Substitution: every real root makes the polynomial vanish.
        for (int i = 0; i < (count == 1 ? 1 : count); ++i) {
            EXPECT_NEAR(Cubic(row.a, row.b, row.c, r[static_cast<std::size_t>(i)]), 0.0, tol)
                << "root " << i;
        }
        // Vieta: x1 + x2 + x3 = -a, sum of pairs = b, product = -c.
        double s1, s2, s3;
        if (count == 3) {
            s1 = r[0] + r[1] + r[2];
            s2 = r[0] * r[1] + r[0] * r[2] + r[1] * r[2];
            s3 = r[0] * r[1] * r[2];
        } else {
            // Root r0 and the pair re ± i·im (im = 0: the double root re).
            const double re = r[1], im = count == 2 ? 0.0 : r[2];
            if (count == 2) {
                EXPECT_EQ(r[2], 0.0);
            }
            EXPECT_GE(im, 0.0);
            s1 = r[0] + 2 * re;
            // The imaginary parts cancel in the sums, and the pair multiplies to re² + im². For x³
            // - 8 with r0 = 2, re = -1 and im² = 3 this gives -4 + 1 + 3 = 0, and the product
            // below is 2 * 4 = 8, which is -c.
            s2 = 2 * r[0] * re + re * re + im * im;
            s3 = r[0] * (re * re + im * im);
        }
        EXPECT_NEAR(s1, -row.a, tol);
        EXPECT_NEAR(s2, row.b, tol);
        EXPECT_NEAR(s3, -row.c, tol);
    }
}

TEST(NumericTest, SolveCubicKnownRoots) {
    std::array<double, 3> r{};
    ASSERT_EQ(SolveCubic(0, 0, -8, r), 1);
    EXPECT_DOUBLE_EQ(r[0], 2.0);
    EXPECT_DOUBLE_EQ(r[1], -1.0);
    EXPECT_DOUBLE_EQ(r[2], std::sqrt(3.0));

    ASSERT_EQ(SolveCubic(0, -3, 2, r), 2);
    EXPECT_DOUBLE_EQ(r[0], -2.0);
    EXPECT_DOUBLE_EQ(r[1], 1.0);

    ASSERT_EQ(SolveCubic(-6, 11, -6, r), 3);
    // Sorting keeps the test independent of the order in which three real roots arrive. The cases
    // above must not be sorted, since there the position tells what a value means.
    std::sort(r.begin(), r.end());
    EXPECT_NEAR(r[0], 1.0, 1e-12);
    EXPECT_NEAR(r[1], 2.0, 1e-12);
    EXPECT_NEAR(r[2], 3.0, 1e-12);
}

struct QuadraticRow {
    const char* name;
    // Coefficients of x² + ax + b, again with an implied leading 1.
    double a, b;
    int count;
    // Compared only as far as count reaches; the zeros beyond it are fillers, not expected
    // results.
    double r0, r1;
};

// The count is of distinct roots, so (x - 1)² reports 1 here, although SolveCubic gives a double
// root an entry beside the simple one.
const QuadraticRow kQuadraticRows[] = {
    {"double_root", -2, 1, 1, 1.0, 0.0},
    {"no_root", 0, 1, 0, 0.0, 0.0},
    {"two_roots_smaller_first", -3, 2, 2, 1.0, 2.0},
    {"symmetric_roots", 0, -4, 2, -2.0, 2.0},
    {"zero_and_negative", 5, 0, 2, -5.0, 0.0},
};

TEST(NumericTest, SolveQuadraticTable) {
    for (const QuadraticRow& row : kQuadraticRows) {
        SCOPED_TRACE(row.name);
        std::array<double, 2> r{};
        const int count = SolveQuadratic(row.a, row.b, r);
        // Stops at a wrong count, because the checks below choose the entries of r by it.
        ASSERT_EQ(count, row.count);
        if (count >= 1) {
            EXPECT_DOUBLE_EQ(r[0], row.r0);
        }
        if (count == 2) {
            EXPECT_DOUBLE_EQ(r[1], row.r1);
            EXPECT_LE(r[0], r[1]);
            // Vieta.
            EXPECT_NEAR(r[0] + r[1], -row.a, 1e-12);
            EXPECT_NEAR(r[0] * r[1], row.b, 1e-12);
        }
    }
}

struct GeneralRow {
    const char* name;
    double c3, c2, c1, c0;
    int count;
};

// Leading zeros lower the degree: 0, 1, -3, 2 is solved as t² - 3t + 2. The first row divided by 2
// is the cubic with roots 1, 2 and 3. Every t solves the zero polynomial, yet it reports 0 like a
// nonzero constant, so the count alone cannot tell the two apart.
const GeneralRow kGeneralRows[] = {
    {"scaled_cubic_three_roots", 2, -12, 22, -12, 3},
    {"scaled_cubic_one_root", -1, 0, 0, 8, 1},
    {"degenerate_to_quadratic", 0, 1, -3, 2, 2},
    {"degenerate_to_quadratic_no_root", 0, 2, 0, 2, 0},
    {"degenerate_to_quadratic_double_root", 0, 3, -6, 3, 1},
    {"degenerate_to_linear", 0, 0, 2, -4, 1},
    {"constant_has_no_root", 0, 0, 0, 5, 0},
    {"zero_polynomial_reports_none", 0, 0, 0, 0, 0},
};

TEST(NumericTest, SolveCubicEquationTable) {
    for (const GeneralRow& row : kGeneralRows) {
        SCOPED_TRACE(row.name);
        std::array<double, 3> r{};
        const int count = SolveCubicEquation(row.c3, row.c2, row.c1, row.c0, r);
        ASSERT_EQ(count, row.count);
        // Each entry below count must be a real root of the unscaled polynomial, so a mistake in
        // dividing by the leading coefficient shows up here.
        for (int i = 0; i < count; ++i) {
            const double t = r[static_cast<std::size_t>(i)];
            EXPECT_NEAR(((row.c3 * t + row.c2) * t + row.c1) * t + row.c0, 0.0, 1e-9)
                << "root " << i;
        }
    }
    std::array<double, 3> r{};
    ASSERT_EQ(SolveCubicEquation(0, 0, 2, -4, r), 1);
    EXPECT_DOUBLE_EQ(r[0], 2.0);
}

}  // namespace
