/*
 * Checks number formatting, lenient number parsing, text lookup and the engine's user-interface
 * hook against fixed expected results. The formatting and floating-point parsing cases run from
 * tables, with each row's name attached to its failures. The last test swaps in a recording object
 * for the engine's current interface, drives the free functions, then reads back what reached the
 * object.
 */
#include "labeltool/engine/common_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "labeltool/engine/engine_strings.h"
#include "labeltool/engine/engine_ui.h"

namespace {

struct FormatNumberRow {
    const char* name;
    double value;
    const char* expected;
};

// Finite values keep at most five significant digits and lose trailing zeros, so -123456 gives
// -123460. Size alone does not pick the notation for small values: 0.00001 stays fixed, while the
// larger 0.000012345 becomes 1.2345e-5.
TEST(FormatNumber, FixedExponentAndAsterisks) {
    const FormatNumberRow rows[] = {
        {"zero", 0, "0"},
        {"integer", 100, "100"},
        {"rounded_to_five_digits", 12345.6, "12346"},
        {"rounds_up_a_digit", 99999.5, "100000"},
        {"rounds_to_next_power", 9.99996, "10"},
        {"large_goes_exponent", 123456789, "1.2346e+8"},
        {"half", 0.5, "0.5"},
        {"negative_half", -0.5, "-0.5"},
        {"small_fixed", -0.00012345, "-0.00012345"},
        {"small_exponent", 0.000012345, "1.2345e-5"},
        {"one_digit_keeps_point", 1e-10, "1.e-10"},
        {"huge", 1e300, "1.e+300"},
        {"exponent_sign_positive", 1e20, "1.e+20"},
        {"six_digits_keep_five", -123456, "-123460"},
        {"eight_integer_digits", 12345678, "12346000"},
        {"nine_integer_digits", 100000000, "1.e+8"},
        {"four_leading_zeros", 0.00001, "0.00001"},
        {"five_leading_zeros", 0.000001, "1.e-6"},
        {"three_leading_zeros", 0.0001, "0.0001"},
        {"negative_large", -1.23456789e-123, "-1.2346e-123"},
        {"infinity", INFINITY, "**************"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = FormatNumber(row.value);
        EXPECT_EQ(text, row.expected);
        // Infinity's fourteen asterisks fill this limit exactly.
        EXPECT_LE(text.size(), 14u);
    }
}

TEST(FormatNumber, SentinelTextsAndNumberToString) {
    EXPECT_EQ(NumberToString(-876543), "Empty contour");
    EXPECT_EQ(NumberToString(-123456), "");
    EXPECT_EQ(NumberToString(-654321), "Cannot calculate");
    EXPECT_EQ(NumberToString(-987654), "Unknown label");
    EXPECT_EQ(NumberToString(1.2345654321e121), "Block cannot be added to contour.");
    EXPECT_EQ(NumberToString(2.3456543211e121), "Edge cannot be added to contour.");
    // Sentinels match by exact value: -123456 gives empty text, but this close neighbour is
    // formatted as an ordinary number.
    EXPECT_EQ(NumberToString(-123456.00001), "-123460");
    EXPECT_TRUE(IsNoValue(-765432));
    EXPECT_FALSE(IsNoValue(0));
    EXPECT_TRUE(TgdStringTableIsSorted());
}

struct ParseDoubleRow {
    const char* name;
    const char* text;
    // 1 means the whole text was a number, 0 that it was blank, and -1 that something unparsable
    // remained.
    int result;
    double value;
};

TEST(ParseDouble, CommaBlanksAndRefusals) {
    const ParseDoubleRow rows[] = {
        {"decimal_comma", "2,5", 1, 2.5},
        {"blanks_around", "  7\t ", 1, 7},
        {"point", "-1.5e3", 1, -1500},
        {"two_commas", "2,5,1", -1, 2.5},
        {"letters", "abc", -1, 0},
        {"number_then_letters", "3x", -1, 3},
        {"empty", "", 0, 0},
        {"only_blanks", "   ", 0, 0},
        {"inner_blank_then_text", "3 x", -1, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The preset 99 appears in no row, so a call that left the output untouched would fail,
        // even for refused text.
        double value = 99;
        EXPECT_EQ(ParseDouble(row.text, value), row.result);
        EXPECT_DOUBLE_EQ(value, row.value);
    }
}

TEST(ParseInt, LeadingDigitsZeroAndEmpty) {
    int value = 5;
    EXPECT_EQ(ParseInt("0", value), 1);
    EXPECT_EQ(value, 0);
    value = 5;
    // Text without leading digits still overwrites the output with 0, whereas empty text leaves it
    // alone; hence the reset to 5 before each.
    EXPECT_EQ(ParseInt("x", value), 0);
    EXPECT_EQ(value, 0);
    value = 5;
    EXPECT_EQ(ParseInt("", value), 0);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(ParseInt(" 12abc ", value), 1);
    EXPECT_EQ(value, 12);
    // Overflow counts as success and saturates at the largest 32-bit int.
    EXPECT_EQ(ParseInt("99999999999", value), 1);
    EXPECT_EQ(value, 2147483647);
}

TEST(CommonHelpers, ResourceFormattingAndTextLines) {
    EXPECT_EQ(FormatResourceString(273, 3), "Step 3");
    EXPECT_EQ(FormatResourceString(99999), "");
    EXPECT_EQ(GetTextLine("V\nPotential\nV", 1), "Potential");
    EXPECT_EQ(GetTextLine("V\nPotential\nV", 2), "V");
    // Line indexes start at zero, so index 2 is past the end of two lines and yields empty text.
    EXPECT_EQ(GetTextLine("V\nPotential", 2), "");
}

// Records what the engine shows.
class RecordingUi : public EngineUi {
  public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void SetStatusText(const std::string& text) override { statuses.push_back(text); }
    void BeginBusy() override { ++busy; }
    void EndBusy() override { --busy; }
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    int busy = 0;
};

TEST(EngineUi, MessagesAndStatusGoThroughTheInstalledObject) {
    RecordingUi ui;
    EngineUi* previous = SetEngineUi(&ui);
    MessageBoxFormat(150, "5.1");
    ReportCvError("Cannot open problem 3.", "access denied");
    SetStatusText("Creating %s...", "problem 3");
    EndBusy();
    // Restored before the ASSERT checks, which return early on failure and would otherwise leave
    // the engine pointing at a destroyed local.
    SetEngineUi(previous);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0],
              "To use this version of Tagdrift you should have Calvora version 5.1 or more.");
    EXPECT_EQ(ui.messages[1], "Cannot open problem 3.\n\nError in Calvora: access denied");
    ASSERT_EQ(ui.statuses.size(), 2u);
    EXPECT_EQ(ui.statuses[0], "Creating problem 3...");
    EXPECT_EQ(ui.statuses[1], "");
    // Begin and end calls reaching the object must balance; a lone forwarded end would leave -1.
    EXPECT_EQ(ui.busy, 0);
}

}  // namespace
