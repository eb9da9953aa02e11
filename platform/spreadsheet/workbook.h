#pragma once
// An in-memory workbook: named worksheets of cells, each cell empty or
// holding a number, a text, a Boolean or a formula's text.
//
// Rows and columns are numbered from 1, as 32-bit signed numbers. The layer
// computes no formula: a formula that is a plain reference to one cell
// ("=Splines!$A$1", "=B3") shows that cell, any other formula shows an empty
// text and cannot be resolved. Formulas are stored in A1 notation and can be
// read and written in R1C1 notation relative to their cell.
//
// Sheet names and the names of cells compare without regard to case
// (ASCII), as a spreadsheet program compares them.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Spreadsheet {

// Bad input: an unreadable file, a refused name, a cell outside the limits.
// The text says what and where ("book.xlsx: xl/worksheets/sheet1.xml: ...").
class SpreadsheetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class CellType { Empty, Number, Text, Boolean, Formula };

// What a file said of a text cell beyond its text: that it is a number the
// file shows in a date or time format (the text is what the format shows,
// "2024-03-01"), or an error value the file stores as such ("#N/A"). Whoever
// wants a number refuses such a cell instead of reading its text as one.
// Writers keep the text, not the mark, and comparisons ignore it.
enum class CellForm : std::uint8_t { Plain, Date, Error };

struct Cell {
    CellType type = CellType::Empty;
    CellForm form = CellForm::Plain;
    double number = 0;     // Number
    bool boolean = false;  // Boolean
    std::string text;      // Text; for a Formula its text with the leading '='

    static Cell Number(double value);
    static Cell Text(std::string value);
    static Cell Boolean(bool value);
    // A Text marked CellForm::Date or CellForm::Error.
    static Cell Date(std::string shown);
    static Cell Error(std::string code);
    // `formula` with or without its leading '='; stored with it.
    static Cell Formula(std::string formula);

    bool IsConstant() const { return type != CellType::Empty && type != CellType::Formula; }
    bool operator==(const Cell& other) const;
};

struct CellPos {
    std::int32_t row = 0;
    std::int32_t column = 0;
    bool operator<(const CellPos& o) const {
        return row != o.row ? row < o.row : column < o.column;
    }
    bool operator==(const CellPos& o) const { return row == o.row && column == o.column; }
};

class Worksheet {
  public:
    explicit Worksheet(std::string name) : m_name(std::move(name)) {}

    const std::string& Name() const { return m_name; }

    // The cell at (row, column); an empty cell for any position not stored,
    // also outside the sheet's limits.
    const Cell& At(std::int32_t row, std::int32_t column) const;
    // Stores the cell (an empty cell, or an empty text, removes it). A
    // position below 1 is a SpreadsheetError.
    void Set(std::int32_t row, std::int32_t column, Cell cell);
    void Clear(std::int32_t row, std::int32_t column) { Set(row, column, Cell{}); }
    // Empties every cell of the row.
    void ClearRow(std::int32_t row);

    bool HasFormula(std::int32_t row, std::int32_t column) const {
        return At(row, column).type == CellType::Formula;
    }
    // The formula in R1C1 notation relative to its cell; the empty text for
    // a cell without a formula.
    std::string FormulaR1C1(std::int32_t row, std::int32_t column) const;
    // Stores an R1C1 formula (converted to A1); the empty text clears the cell.
    void SetFormulaR1C1(std::int32_t row, std::int32_t column, std::string_view formula);
    // What a user typed to get the cell: a formula's text, a constant's
    // display text, empty for an empty cell.
    std::string InputText(std::int32_t row, std::int32_t column) const;

    // The positions of the cells of a row (by column) or of a column (by
    // row) that hold constants.
    std::vector<CellPos> ConstantCellsOfRow(std::int32_t row) const;
    std::vector<CellPos> ConstantCellsOfColumn(std::int32_t column) const;

    // The first row below `after` in the column whose input text equals
    // `what` as a whole, without regard to case (an empty `what` finds the
    // first empty cell); none when the search passes the last used row and
    // `what` is not empty.
    std::optional<std::int32_t> FindInColumn(std::int32_t column, std::string_view what,
                                             std::int32_t after = 1) const;

    // The largest used row and column, 0 for an empty sheet.
    std::int32_t MaxRow() const;
    std::int32_t MaxColumn() const;

    // Every stored cell, row by row.
    const std::map<CellPos, Cell>& Cells() const { return m_cells; }
    bool operator==(const Worksheet& other) const {
        return m_name == other.m_name && m_cells == other.m_cells;
    }

  private:
    friend class Workbook;
    std::string m_name;
    std::map<CellPos, Cell> m_cells;
};

// A resolved reference: a cell of a sheet of the workbook.
struct Reference {
    const Worksheet* sheet = nullptr;
    std::int32_t row = 0;
    std::int32_t column = 0;
};

class Workbook {
  public:
    Workbook() = default;
    Workbook(const Workbook& other);
    Workbook& operator=(const Workbook& other);
    Workbook(Workbook&&) = default;
    Workbook& operator=(Workbook&&) = default;

    std::size_t SheetCount() const { return m_sheets.size(); }
    // By position from 0, in the workbook's order.
    Worksheet& Sheet(std::size_t index) { return *m_sheets.at(index); }
    const Worksheet& Sheet(std::size_t index) const { return *m_sheets.at(index); }
    // By name without regard to case; null when there is none.
    Worksheet* Find(std::string_view name);
    const Worksheet* Find(std::string_view name) const;
    // Appends a sheet. A name that is empty, longer than 31 characters,
    // holds one of []:*?/\ or a control character, or is taken is a
    // SpreadsheetError.
    Worksheet& Add(const std::string& name);
    void Rename(Worksheet& sheet, const std::string& name);

    // Resolves a reference text without its '=': an optional sheet name
    // (quoted with ' when it needs to be) and '!', then one cell in A1 form
    // ("B3", "$B$3") or absolute R1C1 form ("R3C2"), or a range of them whose
    // first cell is taken ("A1:C3"). A reference without a sheet is to
    // `current`. Anything else, a computing formula included, resolves to
    // nothing.
    std::optional<Reference> Resolve(std::string_view reference, const Worksheet* current) const;

    // What the cell shows: a number in its shortest exact form, a text as it
    // stands, TRUE or FALSE, a reference formula the text of the cell it
    // refers to, any other formula the empty text.
    std::string DisplayText(const Worksheet& sheet, std::int32_t row, std::int32_t column) const;

    bool operator==(const Workbook& other) const;

  private:
    std::string DisplayTextDepth(const Worksheet& sheet, std::int32_t row, std::int32_t column,
                                 int depth) const;
    static void CheckSheetName(const std::string& name);
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
};

// The shortest text that reads back as exactly `value` ("0.1", "2021",
// "1e-20"); "inf", "-inf" and "nan" for the values that have no number.
std::string ShortestNumberText(double value);
// Reads a whole text as a number (the C locale's form, no blanks); none when
// any of it is left over.
std::optional<double> ReadNumberText(std::string_view text);

bool EqualNoCase(std::string_view a, std::string_view b);

}  // namespace Spreadsheet
