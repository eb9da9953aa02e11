#pragma once
// Cell references in A1 and R1C1 notation, and the conversion of a
// formula's references between the two relative to the formula's cell.
//
// A1: column letters A..XFD and beyond (up to three letters), row digits,
// each part absolute when preceded by '$'. R1C1: "R" and "C", each followed
// by an absolute number, a relative offset in brackets ("R[-1]") or nothing
// (the formula's own row or column). Text in double quotes and quoted sheet
// names are left as they stand.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Spreadsheet {

// "A" for 1, "Z" for 26, "AA" for 27; the empty text below 1.
std::string ColumnLetters(std::int32_t column);

struct CellAddress {
    std::int32_t row = 0;
    std::int32_t column = 0;
};

// A whole text that is one A1 cell ("B3", "$b$3"), or none.
std::optional<CellAddress> ParseA1(std::string_view text);
// A whole text that is one absolute R1C1 cell ("R3C2"), or none.
std::optional<CellAddress> ParseAbsoluteR1C1(std::string_view text);

// Rewrites the references of `formula` (as stored in the cell at row, column)
// from A1 to R1C1 notation, and back. A relative reference that falls
// outside the sheet becomes "#REF!".
std::string FormulaA1ToR1C1(std::string_view formula, std::int32_t row, std::int32_t column);
std::string FormulaR1C1ToA1(std::string_view formula, std::int32_t row, std::int32_t column);

}  // namespace Spreadsheet
