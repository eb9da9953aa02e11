/*
 * Checks the conversion between column numbers and letters, the parsing of single cells, and the
 * rewriting of formulas between the A1 and R1C1 forms. Tables of cases drive the tests, and where
 * a conversion has an inverse the result is fed back through it. Rows and columns count from 1,
 * and a relative reference is measured from the cell that holds the formula, which is why the
 * formula converters also take a row and a column.
 */
#include "platform/spreadsheet/references.h"

#include <gtest/gtest.h>

namespace Spreadsheet {
namespace {

TEST(SpreadsheetReferences, ColumnLettersAtEachCarry) {
    const struct {
        std::int32_t column;
        const char* letters;
    } rows[] = {{0, ""},    {1, "A"},    {26, "Z"},    {27, "AA"},    {52, "AZ"},
                {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.column);
        EXPECT_EQ(ColumnLetters(row.column), row.letters);
        // Column 0 has no letters, so it cannot be parsed back. The carries follow from the
        // letters running from 1 to 26 with no zero: ZZ is 26 * 26 + 26 = 702, and XFD is 24 * 676
        // + 6 * 26 + 4 = 16384.
        if (row.column > 0) {
            const auto parsed = ParseA1(std::string(row.letters) + "7");
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->column, row.column);
            EXPECT_EQ(parsed->row, 7);
        }
    }
}

TEST(SpreadsheetReferences, ParsesOnlyWholeCells) {
    const struct {
        const char* name;
        const char* text;
        bool a1;
        bool r1c1;
    } rows[] = {
        {"plain", "B3", true, false},
        {"absolute", "$B$3", true, false},
        {"lower case", "b3", true, false},
        {"row 0", "A0", false, false},
        {"four letters", "ABCD1", false, false},
        {"trailing", "B3x", false, false},
        {"r1c1", "R3C2", false, true},
        {"relative r1c1", "R[1]C2", false, false},
        {"r1c1 row 0", "R0C1", false, false},
        {"too large", "A99999999999", false, false},
        {"empty", "", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ParseA1(row.text).has_value(), row.a1);
        EXPECT_EQ(ParseAbsoluteR1C1(row.text).has_value(), row.r1c1);
    }
}

// Each row converts both ways from the cell at row 5, column 3 (C5): the
// R1C1 form is what the A1 form gives, and converting back gives the A1
// form again.
TEST(SpreadsheetReferences, FormulasConvertBothWays) {
    const struct {
        const char* name;
        const char* a1;
        const char* r1c1;
    } rows[] = {
        {"absolute on another sheet", "=Splines!$A$1", "=Splines!R1C1"},
        {"relative", "=B3", "=R[-2]C[-1]"},
        {"same cell row", "=C$2+$A5", "=R2C+RC1"},
        {"quoted sheet", "='My sheet'!$D$4", "='My sheet'!R4C4"},
        {"text stays", "=\"A1\"&B5", "=\"A1\"&RC[-1]"},
        {"function names stay", "=LOG10(A1)", "=LOG10(R[-4]C[-2])"},
        {"numbers stay", "=1.5E3+A5", "=1.5E3+RC[-2]"},
        {"range", "=SUM($A$1:B2)", "=SUM(R1C1:R[-3]C[-1])"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // For "=B3" seen from C5 the offsets are 3 - 5 = -2 rows and 2 - 3 = -1 columns, hence
        // R[-2]C[-1]. An offset of zero is written without brackets.
        EXPECT_EQ(FormulaA1ToR1C1(row.a1, 5, 3), row.r1c1);
        EXPECT_EQ(FormulaR1C1ToA1(row.r1c1, 5, 3), row.a1);
    }
}

TEST(SpreadsheetReferences, RelativeReferenceOffTheSheetIsRefError) {
    // From row 5, an offset of -5 gives row 0, which does not exist, while -4 gives row 1, the
    // first one that does.
    EXPECT_EQ(FormulaR1C1ToA1("=R[-5]C", 5, 3), "=#REF!");
    EXPECT_EQ(FormulaR1C1ToA1("=R[-4]C", 5, 3), "=C1");
}

}  // namespace
}  // namespace Spreadsheet
