// The number texts of forms against hand-worked values: the invariant text
// files hold, Val's reading of any text, the user's-locale reading and the
// display patterns.

#include "platform/forms/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using Forms::NumberLocale;

// The first member is the decimal sign, the second the group separator. The two locales swap them,
// so one text can read as two values: "2,5" is 2.5 in German, while the comma of "2,500" groups
// thousands in English.
const NumberLocale kEnglish{U'.', U','};
const NumberLocale kGerman{U',', U'.'};

// Values from 1e-4 up to but not including 1e15 are written in fixed form, others with E, a sign
// and at least two exponent digits. The mantissa is cut to 15 significant digits, so 0.1 + 0.2,
// which a double holds as 0.30000000000000004, comes out as ".3".
TEST(InvariantNumberText, WritesTheFormFilesHold) {
    struct Row {
        const char* name;
        double value;
        const char* text;
    } rows[] = {
        {"zero", 0.0, "0"},
        {"integer", 42.0, "42"},
        {"half without leading zero", 0.5, ".5"},
        {"negative fraction", -0.25, "-.25"},
        {"mixed", 1234.5, "1234.5"},
        {"smallest fixed", 1e-4, ".0001"},
        {"just below fixed", 1e-5, "1E-05"},
        {"largest fixed", 999999999999999.0, "999999999999999"},
        {"first exponent", 1e15, "1E+15"},
        {"the no-value mark", 1.7e308, "1.7E+308"},
        {"fifteen digits", 0.1 + 0.2, ".3"},
        {"negative exponent mantissa", -2.5e-7, "-2.5E-07"},
        {"three digit exponent", 1e-100, "1E-100"},
        {"not finite", std::numeric_limits<double>::infinity(), "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Forms::InvariantNumberText(row.value), row.text);
        // Whatever is written reads back as the value to 15 digits.
        if (std::isfinite(row.value) && row.value != 0) {
            // Dividing by the value makes the tolerance relative, so one bound serves 1e-100 and
            // 1.7e308 alike. Rounding to 15 digits shifts a value by at most 5 parts in 1e15,
            // which 1e-14 covers. Zero would divide by itself, and infinity is written as "0".
            EXPECT_NEAR(Forms::Val(row.text) / row.value, 1.0, 1e-14);
        }
    }
}

// The form of files that are read again: the invariant layout with the
// digits a value needs to read back (through Val) as the same double.
TEST(InvariantExactNumberText, WritesTheDigitsTheValueNeeds) {
    // The choice between fixed and E depends on the size of the value, not on its digit count:
    // 123456789012345.67 needs 17 digits and still stays fixed. No more digits are written than
    // reading back needs, so 9.9999999777777779e+19 loses its last digit and ends in 778.
    struct Row {
        const char* name;
        double value;
        const char* text;
    } rows[] = {
        {"zero", 0.0, "0"},
        {"integer", 42.0, "42"},
        {"half without leading zero", 0.5, ".5"},
        {"negative fraction", -0.25, "-.25"},
        {"smallest fixed", 1e-4, ".0001"},
        {"just below fixed", 1e-5, "1E-05"},
        {"largest fixed", 999999999999999.0, "999999999999999"},
        {"first exponent", 1e15, "1E+15"},
        {"sixteen digits", 0.1 + 0.2, ".30000000000000004"},
        {"seventeen digits", 9.9999999777777779e+19, "9.999999977777778E+19"},
        {"a third", -1.0 / 3, "-.3333333333333333"},
        {"fixed with seventeen digits", 123456789012345.67, "123456789012345.67"},
        {"smallest subnormal", 5e-324, "5E-324"},
        {"largest", 1.7976931348623157e308, "1.7976931348623157E+308"},
        {"not finite", std::numeric_limits<double>::infinity(), "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Forms::InvariantExactNumberText(row.value), row.text);
        // Compared for equality, without a tolerance: the smallest subnormal and the largest
        // double must survive the trip through text. Zero can take part because nothing is divided
        // here.
        if (std::isfinite(row.value)) EXPECT_EQ(Forms::Val(row.text), row.value);
    }
}

// Reading stops at the first character that can't continue the number and keeps what came before.
// An exponent counts only once it has a digit, so "3e+" is 3, while "2d2" is 2 * 10^2 = 200. A
// text with no number gives 0, and a value out of range is held at the largest double instead of
// becoming infinite.
TEST(Val, ReadsTheLongestLeadingNumber) {
    struct Row {
        const char* name;
        const char* text;
        double value;
    } rows[] = {
        {"exponent then junk", " 1.5e3x", 1500},
        {"no number", "x", 0},
        {"empty", "", 0},
        {"comma ends it", "4,5", 4},
        {"negative", "-2", -2},
        {"exponent without digits", "3e", 3},
        {"exponent sign only", "3e+", 3},
        {"blanks inside are skipped", "1 2 . 5", 12.5},
        {"leading point", ".25", 0.25},
        {"negative leading point", "-.5", -0.5},
        {"d as exponent", "2d2", 200},
        {"plus sign", "+7", 7},
        {"lone sign", "-", 0},
        {"lone point", ".", 0},
        {"overflow saturates", "1e999", std::numeric_limits<double>::max()},
        {"negative overflow", "-1e999", -std::numeric_limits<double>::max()},
        {"underflow is zero", "1e-999", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Forms::Val(row.text), row.value);
    }
}

// Unlike Val, leftover text refuses the whole input: "1.5x" has no value here. Blanks at the ends
// are allowed, and a group separator needs digits on both sides, so "2." fails in German while
// "1.000,5" gives 1000.5.
TEST(ParseUserNumber, AcceptsOnlyAWholeNumberOfTheLocale) {
    struct Row {
        const char* name;
        const char* text;
        const NumberLocale* locale;
        bool numeric;
        double value;
    } rows[] = {
        {"german decimal comma", "2,5", &kGerman, true, 2.5},
        {"german group point", "1.000,5", &kGerman, true, 1000.5},
        {"english group comma", "2,500", &kEnglish, true, 2500},
        {"english point", "2.5", &kEnglish, true, 2.5},
        {"german point is a group only between digits", "2.", &kGerman, false, 0},
        {"blanks around", "  -3.5e2 ", &kEnglish, true, -350},
        {"empty", "", &kEnglish, false, 0},
        {"blank only", "   ", &kEnglish, false, 0},
        {"trailing junk", "1.5x", &kEnglish, false, 0},
        {"exponent without digits", "1e", &kEnglish, false, 0},
        {"two points", "1.2.3", &kEnglish, false, 0},
        {"leading group separator", ",5", &kEnglish, false, 0},
        {"sign only", "-", &kEnglish, false, 0},
        {"beyond the range", "1e999", &kEnglish, false, 0},
        {"leading decimal", ",5", &kGerman, true, 0.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto value = Forms::ParseUserNumber(row.text, *row.locale);
        EXPECT_EQ(value.has_value(), row.numeric);
        // IsNumeric must agree with the parser on each row, or a text could pass the check and
        // then yield no value.
        EXPECT_EQ(Forms::IsNumeric(row.text, *row.locale), row.numeric);
        // The test on value keeps an empty result from being dereferenced when a row fails. The
        // one on numeric skips rows whose value column is just a filler 0.
        if (value && row.numeric) EXPECT_DOUBLE_EQ(*value, row.value);
    }
}

// Zeros before the point set the integer digits: with "00.00e+00" the value 1234.5 becomes
// 12.345e+02 and rounds to "12.35e+02". Halves round away from zero. A carry may add a digit,
// 99.995 giving "100.00", or raise the exponent, 9.9999 giving "1.00e+01". A result that rounds to
// zero drops its minus sign, and a pattern that isn't understood falls back on the invariant text.
TEST(FormatNumber, FillsThePatterns) {
    struct Row {
        const char* name;
        double value;
        const char* pattern;
        const NumberLocale* locale;
        const char* text;
    } rows[] = {
        {"result table", 1234.5, "0.0000e+00", &kEnglish, "1.2345e+03"},
        {"german separator", 1234.5, "0.0000e+00", &kGerman, "1,2345e+03"},
        {"zero", 0.0, "0.0000e+00", &kEnglish, "0.0000e+00"},
        {"negative small", -0.00125, "0.00e+00", &kEnglish, "-1.25e-03"},
        {"rounding carries", 9.9999, "0.00e+00", &kEnglish, "1.00e+01"},
        {"graphs", 0.5, "0.000e+00", &kEnglish, "5.000e-01"},
        {"sign only when negative", 1234.5, "0.0E-00", &kEnglish, "1.2E03"},
        {"three exponent digits", 1e-100, "0.0e+00", &kEnglish, "1.0e-100"},
        {"two integer digits", 1234.5, "00.00e+00", &kEnglish, "12.35e+02"},
        {"fixed", 2.345, "0.00", &kEnglish, "2.35"},
        {"fixed german", -2.5, "0.0", &kGerman, "-2,5"},
        {"fixed negative zero", -0.001, "0.00", &kEnglish, "0.00"},
        {"integer pattern", 7.6, "0", &kEnglish, "8"},
        {"padded integer", 7.0, "000", &kEnglish, "007"},
        {"unknown pattern", 0.5, "#,##0", &kEnglish, ".5"},
        {"half rounds away", 2.5, "0", &kEnglish, "3"},
        {"half below the first place", 0.5, "0", &kEnglish, "1"},
        {"far below the places", 0.004, "0.00", &kEnglish, "0.00"},
        {"half of the last place", 0.005, "0.00", &kEnglish, "0.01"},
        {"carry into a new digit", 99.995, "0.00", &kEnglish, "100.00"},
        {"large fixed", 123456789.0, "0.0", &kEnglish, "123456789.0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Forms::FormatNumber(row.value, row.pattern, *row.locale), row.text);
    }
}

TEST(UserNumberLocale, FollowsTheEnvironment) {
    struct Row {
        const char* name;
        const char* lcAll;
        char32_t decimal;
    } rows[] = {
        {"german", "de_DE.UTF-8", U','},
        {"english", "en_US.UTF-8", U'.'},
        {"c", "C", U'.'},
        {"unknown", "xx_YY", U'.'},
    };
    const char* saved = std::getenv("LC_ALL");
    // Copied before the loop because setenv may invalidate the pointer getenv returned. After
    // this, saved tells only whether the variable was set.
    const std::string keep = saved != nullptr ? saved : "";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setenv("LC_ALL", row.lcAll, 1);
        // Each row expects a new answer within one process, so the locale has to be looked up on
        // each call and can't be cached.
        EXPECT_EQ(Forms::UserNumberLocale().decimal, row.decimal);
    }
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // The overloads without a locale argument take the one of the environment, here German.
    EXPECT_TRUE(Forms::IsNumeric("2,5"));
    EXPECT_EQ(Forms::FormatNumber(0.5, "0.0000e+00"), "5,0000e-01");
    if (saved != nullptr) {
        setenv("LC_ALL", keep.c_str(), 1);
    } else {
        // An unset variable is removed again rather than set to an empty text, so later tests
        // start from the environment this one found.
        unsetenv("LC_ALL");
    }
}

}  // namespace
