/*
 * Checks reference lookup, displayed text, cell searches, sheet naming and number parsing of a
 * workbook against tables of inputs and expected outcomes. The tests that need linked sheets build
 * their own copy of a small two-sheet book and add cells to it, so nothing carries over from one
 * test to the next. Sheets are reached through references or pointers into the book, which
 * therefore has to stay alive while they are used. Failing table rows are named through a scoped
 * trace.
 */
#include "platform/spreadsheet/workbook.h"

#include <gtest/gtest.h>

namespace Spreadsheet {
namespace {

// Blocks gets 2021 in B1, "Iron" in A2 and a link to Splines!A1 in B2, with A1 left empty. Splines
// gets a title in A1 and two rows of number pairs below it. The expected rows and columns in the
// tests depend on this layout.
Workbook SplineBook() {
    Workbook book;
    Worksheet& blocks = book.Add("Blocks");
    // The blocks reference is written through after this second Add, so the fixture relies on Add
    // keeping earlier sheet references valid.
    Worksheet& splines = book.Add("Splines");
    splines.Set(1, 1, Cell::Text("Permeability spline"));
    splines.Set(2, 1, Cell::Number(0));
    splines.Set(2, 2, Cell::Number(2));
    splines.Set(3, 1, Cell::Number(1));
    splines.Set(3, 2, Cell::Number(3));
    blocks.Set(1, 2, Cell::Number(2021));
    blocks.Set(2, 1, Cell::Text("Iron"));
    blocks.SetFormulaR1C1(2, 2, "=Splines!R1C1");
    return book;
}

TEST(SpreadsheetWorkbook, ResolvesReferencesOrNothing) {
    const Workbook book = SplineBook();
    const Worksheet* blocks = book.Find("blocks");
    ASSERT_NE(blocks, nullptr);
    const struct {
        const char* name;
        const char* reference;
        const char* sheet;  // null: nothing resolves
        std::int32_t row, column;
    } rows[] = {
        {"A1 on a sheet", "Splines!A1", "Splines", 1, 1},
        {"absolute A1, sheet in another case", "SPLINES!$B$3", "Splines", 3, 2},
        {"R1C1", "Splines!R2C1", "Splines", 2, 1},
        {"the current sheet", "B2", "Blocks", 2, 2},
        {"range takes its first cell", "Splines!B2:C3", "Splines", 2, 2},
        {"quoted name", "'Splines'!A2", "Splines", 2, 1},
        {"computing formula", "1+2", nullptr, 0, 0},
        {"missing sheet", "Nowhere!A1", nullptr, 0, 0},
        {"relative R1C1", "Splines!R[1]C1", nullptr, 0, 0},
        {"half a range", "A1:", nullptr, 0, 0},
        {"unclosed quote", "'Splines!A1", nullptr, 0, 0},
        {"empty", "", nullptr, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The second argument is the sheet for references that name none: "B2" resolves to Blocks,
        // while "Splines!A1" ignores it.
        const auto ref = book.Resolve(row.reference, blocks);
        // A fatal check, because the lines below read row.sheet, which is null in the rows that
        // must not resolve.
        ASSERT_EQ(ref.has_value(), row.sheet != nullptr);
        if (!ref) continue;
        EXPECT_EQ(ref->sheet->Name(), row.sheet);
        EXPECT_EQ(ref->row, row.row);
        EXPECT_EQ(ref->column, row.column);
    }
}

TEST(SpreadsheetWorkbook, DisplayTextFollowsReferencesAndComputesNothing) {
    Workbook book = SplineBook();
    Worksheet& blocks = *book.Find("Blocks");
    blocks.Set(3, 2, Cell::Formula("=1+2"));
    blocks.Set(4, 2, Cell::Formula("=B5"));  // a cycle of two cells
    // B4 and B5 point at each other, so following references has to stop by itself and show an
    // empty text.
    blocks.Set(5, 2, Cell::Formula("=B4"));
    blocks.Set(6, 2, Cell::Boolean(true));
    blocks.Set(7, 2, Cell::Number(0.1));
    const struct {
        const char* name;
        std::int32_t row, column;
        const char* shown;
    } rows[] = {
        {"numeric header", 1, 2, "2021"},
        {"reference", 2, 2, "Permeability spline"},
        {"computing formula", 3, 2, ""},
        {"cycle", 4, 2, ""},
        {"Boolean", 6, 2, "TRUE"},
        {"shortest number", 7, 2, "0.1"},
        {"empty", 9, 9, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(book.DisplayText(blocks, row.row, row.column), row.shown);
    }
    // Showing B2 leaves its formula in place. It was entered in R1C1 form and is kept as absolute
    // A1 text, so both spellings are checked.
    EXPECT_EQ(blocks.FormulaR1C1(2, 2), "=Splines!R1C1");
    EXPECT_EQ(blocks.At(2, 2).text, "=Splines!$A$1");
}

TEST(SpreadsheetWorkbook, ConstantCellsLeaveFormulasOut) {
    Workbook book = SplineBook();
    Worksheet& blocks = *book.Find("Blocks");
    // C1 refers to a constant but is itself a formula, so row 1 yields only B1 and D1, in column
    // order.
    blocks.Set(1, 3, Cell::Formula("=B1"));
    blocks.Set(1, 4, Cell::Text("Charge density"));
    blocks.Set(3, 1, Cell::Formula("=A2"));
    const auto header = blocks.ConstantCellsOfRow(1);
    ASSERT_EQ(header.size(), 2u);
    EXPECT_EQ(header[0].column, 2);
    EXPECT_EQ(header[1].column, 4);
    const auto labels = blocks.ConstantCellsOfColumn(1);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].row, 2);
}

TEST(SpreadsheetWorkbook, FindInColumn) {
    Workbook book = SplineBook();
    Worksheet& splines = *book.Find("Splines");
    // Column 1 holds rows 1 to 3: the first empty cell below row 1 is row 4.
    EXPECT_EQ(splines.FindInColumn(1, ""), 4);
    splines.Set(5, 1, Cell::Text("Second spline"));
    // The new text in row 5 leaves a gap at row 4. An empty search text stops at that gap, while
    // the next search passes over it to row 5.
    EXPECT_EQ(splines.FindInColumn(1, ""), 4);
    EXPECT_EQ(splines.FindInColumn(1, "SECOND SPLINE"), 5);
    EXPECT_EQ(splines.FindInColumn(1, "Permeability spline"),
              std::nullopt);  // row 1 is not searched
    EXPECT_EQ(splines.FindInColumn(1, "missing"), std::nullopt);
}

TEST(SpreadsheetWorkbook, RowsAreThirtyTwoBitAndClearRowEmptiesOneRow) {
    Workbook book;
    Worksheet& sheet = book.Add("Blocks");
    // 40000 does not fit a signed 16-bit number and 70000 not even an unsigned one. The cells in
    // rows 39999 and 40001 would show a clear that reaches a neighbour.
    sheet.Set(40000, 70000, Cell::Number(1));
    sheet.Set(40001, 1, Cell::Number(2));
    sheet.Set(39999, 2, Cell::Number(3));
    EXPECT_EQ(sheet.MaxRow(), 40001);
    EXPECT_EQ(sheet.MaxColumn(), 70000);
    sheet.ClearRow(40000);
    EXPECT_EQ(sheet.At(40000, 70000).type, CellType::Empty);
    EXPECT_EQ(sheet.At(40001, 1).number, 2);
    EXPECT_EQ(sheet.At(39999, 2).number, 3);
    // Rows count from 1, so row 0 is refused with an exception.
    EXPECT_THROW(sheet.Set(0, 1, Cell::Number(1)), SpreadsheetError);
}

TEST(SpreadsheetWorkbook, SheetNames) {
    Workbook book;
    Worksheet& blocks = book.Add("Blocks");
    const struct {
        const char* name;
        const char* sheet;
    } refused[] = {{"taken in another case", "BLOCKS"},
                   {"empty", ""},
                   {"too long", "abcdefghijklmnopqrstuvwxyz012345"},
                   {"bracket", "a[b"},
                   {"slash", "a/b"},
                   {"tab", "a\tb"}};
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(book.Add(row.sheet), SpreadsheetError);
    }
    // The refused names must not leave a half-added sheet behind.
    EXPECT_EQ(book.SheetCount(), 1u);
    book.Add("abcdefghijklmnopqrstuvwxyz01234");  // 31 characters
    book.Rename(blocks, "blocks");                // its own name in another case
    EXPECT_EQ(book.Sheet(0).Name(), "blocks");
    // This name has the permitted 31 characters, so it is refused for matching the other sheet's
    // name in another case.
    EXPECT_THROW(book.Rename(blocks, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"), SpreadsheetError);
}

TEST(SpreadsheetWorkbook, NumberTexts) {
    const struct {
        const char* text;
        bool number;
        double value;
    } rows[] = {{"2021", true, 2021}, {"0.1", true, 0.1},  {"-1e-20", true, -1e-20},
                {"+3", true, 3},      {"+-3", false, 0},   {"1,5", false, 0},
                {" 1", false, 0},     {"inf", false, 0},   {"nan", false, 0},
                {"", false, 0},       {"1e999", false, 0}, {"0x10", false, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // The whole text has to be a finite decimal number: a leading space, a decimal comma or a
        // hex prefix refuses it, and 1e999 is beyond the range of a double.
        const auto value = ReadNumberText(row.text);
        ASSERT_EQ(value.has_value(), row.number);
        if (value) {
            EXPECT_EQ(*value, row.value);
            // Compared without tolerance: the shortest text must read back as the very same
            // double.
            EXPECT_EQ(ReadNumberText(ShortestNumberText(*value)), *value);
        }
    }
}

}  // namespace
}  // namespace Spreadsheet
