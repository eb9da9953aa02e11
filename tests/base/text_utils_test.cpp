/*
 * Runs tables of inputs and expected strings through the text helpers: picking a line, removing or
 * translating brace markup, trimming to a byte width, and replacing axis and unit placeholders.
 * The markup opens with a brace and a code character and ends at a closing brace. Some results,
 * such as unit names and axis names, contain that markup themselves, so the output of one helper
 * can be markup for another.
 */
#include "base/text_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LineRow {
    const char* name;
    const char* text;
    // Counts lines from zero.
    int n;
    const char* expected;
};

const LineRow kLineRows[] = {
    {"middle_line", "a\nb\nc", 1, "b"},
    {"first_line", "a\nb\nc", 0, "a"},
    {"last_line_without_newline", "a\nb\nc", 2, "c"},
    {"past_the_end", "a\nb\nc", 3, ""},
    {"no_newlines", "whole text", 0, "whole text"},
    {"no_newlines_second_line", "whole text", 1, ""},
    {"empty_line", "a\n\nc", 1, ""},
    {"trailing_newline_gives_empty_last_line", "a\n", 1, ""},
    {"negative_index", "a\nb", -1, ""},
    {"null_text", nullptr, 0, ""},
};

TEST(TextUtilsTest, GetTextLineTable) {
    for (const LineRow& row : kLineRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(GetTextLine(row.text, row.n), row.expected);
    }
}

struct StripRow {
    const char* name;
    const char* text;
    const char* expected;
};

// An opening brace goes together with the character after it, and the next closing brace ends the
// switch. There is no nesting: in "{a{bc}d}" the leading "{a" is dropped, "{bc" is copied as text,
// the first closing brace ends the switch, and "d}" follows unchanged, giving "{bcd}".
const StripRow kStripRows[] = {
    {"superscript", "B{+2}", "B2"},          {"greek_at_start", "{gr}=5", "r=5"},
    {"unterminated", "x{gab", "xab"},        {"no_markup", "plain text", "plain text"},
    {"two_switches", "{ia}b{+c}d", "abcd"},  {"brace_at_end", "x{", "x"},
    {"brace_and_letter_at_end", "x{g", "x"}, {"not_nested", "{a{bc}d}", "{bcd}"},
    {"empty_switch", "a{g}b", "ab"},         {"empty", "", ""},
};

TEST(TextUtilsTest, StripFormattingTable) {
    for (const StripRow& row : kStripRows) {
        SCOPED_TRACE(row.name);
        // The function edits its argument in place, so each row works on its own copy.
        std::string text = row.text;
        StripFormatting(text);
        EXPECT_EQ(text, row.expected);
    }
}

TEST(TextUtilsTest, MarkupToPlainTextTable) {
    // Unlike StripFormatting, this conversion honours nesting: in "x{+{gp}2}" the inner brace
    // closes only the Greek part, so the 2 is still raised. Characters without a raised form in
    // the table, such as x, pass through as they are.
    struct Row {
        const char* name;
        const char* markup;
        const char* plain;
    } const rows[] = {
        {"plain unit", "V/m", "V/m"},
        {"square metres", "C/m{+2}", "C/m\u00B2"},
        {"every figure and sign", "{+0123456789+-n}",
         "\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079\u207A\u207B\u207F"},
        {"letter in a superscript stays", "m{+x}", "mx"},
        {"per second squared", "m s{+-2}", "m s\u207B\u00B2"},
        {"subscript stays", "E{-x}", "Ex"},
        {"ohm", "{gW}", "\u03A9"},
        {"ohm metre", "{gW}m", "\u03A9m"},
        {"Symbol face letters", "{gabjqr}", "\u03B1\u03B2\u03D5\u03B8\u03C1"},
        {"Greek in a superscript", "x{+{gp}2}", "x\u03C0\u00B2"},
        {"access key", "&Width", "Width"},
        {"closing without opening", "a}b", "ab"},
        {"open to the end", "m{+2", "m\u00B2"},
        {"brace without a code drops its text", "a{xb}c", "ac"},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MarkupToPlainText(row.markup), row.plain);
    }
}

struct TrimRow {
    const char* name;
    const char* text;
    // Measured in bytes, not characters.
    std::size_t width;
    const char* expected;
};

// Blanks are trimmed before the cut, so "   abcdef" at width 3 gives "abc" and not blanks. A UTF-8
// sequence that would cross the limit is dropped whole: at width 2, "a" plus a two-byte letter
// leaves only "a".
const TrimRow kTrimRows[] = {
    {"both_sides", "  label 1 \t\r\n", 16, "label 1"},
    {"cut_to_width", "abcdefghijklmnopqrst", 16, "abcdefghijklmnop"},
    {"trim_before_cut", "   abcdef", 3, "abc"},
    {"all_blank", " \t ", 5, ""},
    {"width_zero", "abc", 0, ""},
    {"exact_width", "abc", 3, "abc"},
    {"utf8_not_split",
     "a\xC3\x84"
     "b",
     2, "a"},  // "aÄb": Ä is two bytes
    {"utf8_kept_whole",
     "a\xC3\x84"
     "b",
     3, "a\xC3\x84"},
    {"utf8_three_byte",
     "\xE2\x82\xAC"
     "x",
     2, ""},  // "€x"
};

TEST(TextUtilsTest, TrimmedFixedCopyTable) {
    for (const TrimRow& row : kTrimRows) {
        SCOPED_TRACE(row.name);
        const std::string out = TrimmedFixedCopy(row.text, row.width);
        EXPECT_EQ(out, row.expected);
        EXPECT_LE(out.size(), row.width);
    }
}

TEST(TextUtilsTest, ParenthesizeAndAppend) {
    EXPECT_EQ(Parenthesize("mm"), "(mm)");
    // Empty and null text give an empty result, not an empty pair of parentheses.
    EXPECT_EQ(Parenthesize(""), "");
    EXPECT_EQ(Parenthesize(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(Parenthesize(std::string("V/m")), "(V/m)");
    EXPECT_EQ(AppendCharacter("ab", 'c'), "abc");
    EXPECT_EQ(AppendCharacter("", ':'), ":");
}

TEST(TextUtilsTest, GetStringListItemNamesTheLengthUnits) {
    EXPECT_EQ(GetStringListItem(0), "m");
    EXPECT_EQ(GetStringListItem(1), "mm");
    EXPECT_EQ(GetStringListItem(4), "in");
    EXPECT_EQ(GetStringListItem(7), "{gm}m");
    // Index 8 is just past the last unit, and like a negative index it gives an empty string.
    EXPECT_EQ(GetStringListItem(8), "");
    EXPECT_EQ(GetStringListItem(-1), "");
}

struct AxisRow {
    const char* name;
    const char* text;
    // Zero selects the plane names; any other value selects the axisymmetric ones.
    int symmetry;
    bool polar;
    int unit;
    const char* expected;
};

// An ampersand directly before a placeholder survives only if the replacement starts with a plain
// character: "&@m" gives "&cm" for unit 2 but "{gm}m" for unit 7. Elsewhere ampersands stay, as
// does an @ that no placeholder letter follows.
const AxisRow kAxisRows[] = {
    {"accelerator_kept_before_plain_name", "&@x-coordinate", 0, false, 0, "&x-coordinate"},
    {"accelerator_dropped_before_markup", "&@x-coordinate", 1, true, 0, "{gr}-coordinate"},
    {"plane_cartesian", "@x @y @z", 0, false, 0, "x y z"},
    {"plane_polar", "@x @y @z", 0, true, 0, "r {gq} z"},
    {"axisymmetric_cartesian", "@x @y @z", 1, false, 0, "z r {gq}"},
    {"axisymmetric_polar", "@x @y @z", 1, true, 0, "{gr} {gj} {gq}"},
    {"any_nonzero_symmetry_is_axisymmetric", "@x", 2, false, 0, "z"},
    {"unit_and_repeats", "B@x, B@x [T/@m]", 0, false, 1, "Bx, Bx [T/mm]"},
    {"unit_in_markup_drops_accelerator", "&@m", 0, false, 7, "{gm}m"},
    {"unknown_unit_is_empty", "L (@m)", 0, false, 12, "L ()"},
    {"accelerator_on_plain_unit", "&@m", 0, false, 2, "&cm"},
    {"no_placeholders", "plain & text @", 1, true, 0, "plain & text @"},
    {"mixed_accelerators", "&@y and @y", 0, true, 0, "{gq} and {gq}"},
};

TEST(TextUtilsTest, SubstituteAxisNamesTable) {
    for (const AxisRow& row : kAxisRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SubstituteAxisNames(row.text, row.symmetry, row.polar, row.unit), row.expected);
    }
}

}  // namespace
