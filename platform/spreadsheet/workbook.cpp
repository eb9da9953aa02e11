/*
 * Keeps each worksheet as a sorted map of its non-empty cells, turns cells into text, searches
 * them and follows references between them. Cells are stored through Worksheet::Set alone, which
 * drops empty ones, so the other methods can take an absent position as an empty cell. DisplayText
 * goes through InputText for constants; for a formula it has Resolve turn the text into a sheet
 * and position, then repeats there. Add and Rename keep sheet names unique without regard to ASCII
 * case, because Find returns the first match.
 */
#include "platform/spreadsheet/workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/spreadsheet/references.h"

namespace Spreadsheet {

namespace {

// A reference formula that refers to another reference formula is followed
// this deep; a longer chain (or a cycle) shows nothing.
constexpr int kWorkbookReferenceDepth = 16;

char WorkbookLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (WorkbookLower(a[i]) != WorkbookLower(b[i])) return false;
    return true;
}

std::string ShortestNumberText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Without a precision argument to_chars picks the fewest digits that round-trip, at most 24
    // characters for a double, so the buffer cannot run out.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<double> ReadNumberText(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view s = text;
    // from_chars accepts no leading plus, so it is stripped here; a minus after it is refused, or
    // "+-5" would read as -5.
    if (s.front() == '+') {
        s.remove_prefix(1);
        if (s.empty() || s.front() == '-') return std::nullopt;
    }
    double value = 0;
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return std::nullopt;
    // from_chars also accepts "inf" and "nan", so those two texts of ShortestNumberText do not
    // read back as numbers.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

Cell Cell::Number(double value) {
    Cell c;
    c.type = CellType::Number;
    c.number = value;
    return c;
}

Cell Cell::Text(std::string value) {
    Cell c;
    c.type = CellType::Text;
    c.text = std::move(value);
    return c;
}

Cell Cell::Boolean(bool value) {
    Cell c;
    c.type = CellType::Boolean;
    c.boolean = value;
    return c;
}

Cell Cell::Date(std::string shown) {
    Cell c = Text(std::move(shown));
    c.form = CellForm::Date;
    return c;
}

Cell Cell::Error(std::string code) {
    Cell c = Text(std::move(code));
    c.form = CellForm::Error;
    return c;
}

Cell Cell::Formula(std::string formula) {
    Cell c;
    c.type = CellType::Formula;
    // Both "B3" and "=B3" are stored as "=B3". DisplayTextDepth relies on the sign being there
    // when it drops the first character.
    c.text = (!formula.empty() && formula.front() == '=') ? std::move(formula) : "=" + formula;
    return c;
}

bool Cell::operator==(const Cell& other) const {
    if (type != other.type) return false;
    switch (type) {
        case CellType::Empty:
            return true;
        case CellType::Number:
            // NaN is unequal to itself, so without the second test a sheet holding one would
            // differ from its own copy.
            return number == other.number || (std::isnan(number) && std::isnan(other.number));
        case CellType::Boolean:
            return boolean == other.boolean;
        case CellType::Text:
        case CellType::Formula:
            return text == other.text;
    }
    return false;
}

const Cell& Worksheet::At(std::int32_t row, std::int32_t column) const {
    // One shared empty cell stands for every absent position, so a lookup returns a reference
    // without adding anything to the map.
    static const Cell empty;
    const auto it = m_cells.find(CellPos{row, column});
    return it == m_cells.end() ? empty : it->second;
}

void Worksheet::Set(std::int32_t row, std::int32_t column, Cell cell) {
    if (row < 1 || column < 1)
        throw SpreadsheetError(m_name + ": no cell at row " + std::to_string(row) + ", column " +
                               std::to_string(column));
    // Keeping empty cells out of the map is what lets MaxRow, the search for an empty cell and the
    // comparison of sheets work from stored positions alone.
    if (cell.type == CellType::Empty || (cell.type == CellType::Text && cell.text.empty()))
        m_cells.erase(CellPos{row, column});
    else
        m_cells[CellPos{row, column}] = std::move(cell);
}

void Worksheet::ClearRow(std::int32_t row) {
    // Keys sort by row, then column, and stored columns start at 1, so the half-open span from (5,
    // 0) to (6, 0) is exactly row 5.
    m_cells.erase(m_cells.lower_bound(CellPos{row, 0}), m_cells.lower_bound(CellPos{row + 1, 0}));
}

std::string Worksheet::FormulaR1C1(std::int32_t row, std::int32_t column) const {
    const Cell& cell = At(row, column);
    if (cell.type != CellType::Formula) return {};
    return FormulaA1ToR1C1(cell.text, row, column);
}

void Worksheet::SetFormulaR1C1(std::int32_t row, std::int32_t column, std::string_view formula) {
    if (formula.empty()) {
        Clear(row, column);
        return;
    }
    Set(row, column, Cell::Formula(FormulaR1C1ToA1(formula, row, column)));
}

std::string Worksheet::InputText(std::int32_t row, std::int32_t column) const {
    const Cell& cell = At(row, column);
    switch (cell.type) {
        case CellType::Empty:
            return {};
        case CellType::Number:
            return ShortestNumberText(cell.number);
        case CellType::Boolean:
            return cell.boolean ? "TRUE" : "FALSE";
        case CellType::Text:
        case CellType::Formula:
            return cell.text;
    }
    return {};
}

std::vector<CellPos> Worksheet::ConstantCellsOfRow(std::int32_t row) const {
    std::vector<CellPos> cells;
    for (auto it = m_cells.lower_bound(CellPos{row, 0});
         it != m_cells.end() && it->first.row == row; ++it)
        if (it->second.IsConstant()) cells.push_back(it->first);
    return cells;
}

std::vector<CellPos> Worksheet::ConstantCellsOfColumn(std::int32_t column) const {
    std::vector<CellPos> cells;
    for (const auto& [pos, cell] : m_cells)
        if (pos.column == column && cell.IsConstant()) cells.push_back(pos);
    return cells;
}

std::optional<std::int32_t> Worksheet::FindInColumn(std::int32_t column, std::string_view what,
                                                    std::int32_t after) const {
    if (what.empty()) {
        // The first row below `after` that holds nothing in this column.
        std::int32_t row = after;
        for (;;) {
            if (row == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
            ++row;
            // Absence from the map means empty. With rows 2 and 3 filled and `after` 1 this gives
            // row 4, even when that lies below the last used row.
            if (m_cells.find(CellPos{row, column}) == m_cells.end()) return row;
        }
    }
    // Map order makes the first match the lowest row. Comparing input texts means "2021" finds the
    // number 2021 and "true" a Boolean, while a formula matches by its own text, not by what it
    // shows.
    for (const auto& [pos, cell] : m_cells)
        if (pos.column == column && pos.row > after &&
            EqualNoCase(InputText(pos.row, pos.column), what))
            return pos.row;
    return std::nullopt;
}

std::int32_t Worksheet::MaxRow() const { return m_cells.empty() ? 0 : m_cells.rbegin()->first.row; }

std::int32_t Worksheet::MaxColumn() const {
    std::int32_t column = 0;
    for (const auto& entry : m_cells) column = std::max(column, entry.first.column);
    return column;
}

Workbook::Workbook(const Workbook& other) {
    for (const auto& sheet : other.m_sheets)
        m_sheets.push_back(std::make_unique<Worksheet>(*sheet));
}

Workbook& Workbook::operator=(const Workbook& other) {
    if (this != &other) {
        // The copy is finished before m_sheets is replaced, so an exception while copying leaves
        // this workbook as it was. Afterwards the former sheets are gone, and pointers to them
        // dangle.
        Workbook copy(other);
        m_sheets = std::move(copy.m_sheets);
    }
    return *this;
}

Worksheet* Workbook::Find(std::string_view name) {
    for (auto& sheet : m_sheets)
        if (EqualNoCase(sheet->Name(), name)) return sheet.get();
    return nullptr;
}

const Worksheet* Workbook::Find(std::string_view name) const {
    return const_cast<Workbook*>(this)->Find(name);
}

void Workbook::CheckSheetName(const std::string& name) {
    if (name.empty()) throw SpreadsheetError("a sheet needs a name");
    if (name.size() > 31)
        throw SpreadsheetError("sheet name \"" + name + "\" is longer than 31 characters");
    if (name.find_first_of("[]:*?/\\") != std::string::npos)
        throw SpreadsheetError("sheet name \"" + name + "\" holds one of []:*?/\\");
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20)
            throw SpreadsheetError("sheet name \"" + name + "\" holds a control character");
}

Worksheet& Workbook::Add(const std::string& name) {
    CheckSheetName(name);
    if (Find(name)) throw SpreadsheetError("the workbook already has a sheet \"" + name + "\"");
    // The returned reference outlives later additions: when the vector grows, it moves the
    // pointers, not the worksheets.
    m_sheets.push_back(std::make_unique<Worksheet>(name));
    return *m_sheets.back();
}

void Workbook::Rename(Worksheet& sheet, const std::string& name) {
    CheckSheetName(name);
    const Worksheet* other = Find(name);
    // A match on the sheet itself is allowed, so "data" can become "Data".
    if (other && other != &sheet)
        throw SpreadsheetError("the workbook already has a sheet \"" + name + "\"");
    sheet.m_name = name;
}

// With a null `current`, only a reference that names its sheet resolves. The target need not be a
// stored cell: an empty position resolves as well.
std::optional<Reference> Workbook::Resolve(std::string_view reference,
                                           const Worksheet* current) const {
    std::string_view cellPart = reference;
    const Worksheet* sheet = current;
    if (!reference.empty() && reference.front() == '\'') {
        // 'Sheet name'!A1, with '' standing for one quote.
        std::string name;
        // For 'It''s'!A1 the loop collects It's and leaves i on the closing quote, so i + 1 must
        // be the '!' and A1 starts at i + 2. A missing closing quote resolves to nothing.
        std::size_t i = 1;
        for (;;) {
            if (i >= reference.size()) return std::nullopt;
            if (reference[i] == '\'') {
                if (i + 1 < reference.size() && reference[i + 1] == '\'') {
                    name.push_back('\'');
                    i += 2;
                    continue;
                }
                break;
            }
            name.push_back(reference[i++]);
        }
        if (i + 1 >= reference.size() || reference[i + 1] != '!') return std::nullopt;
        sheet = Find(name);
        cellPart = reference.substr(i + 2);
    } else if (const std::size_t bang = reference.find('!'); bang != std::string_view::npos) {
        sheet = Find(reference.substr(0, bang));
        cellPart = reference.substr(bang + 1);
    }
    if (!sheet) return std::nullopt;
    if (const std::size_t colon = cellPart.find(':'); colon != std::string_view::npos) {
        // A range: its second corner must be a cell too; the first is taken.
        const std::string_view second = cellPart.substr(colon + 1);
        if (!ParseA1(second) && !ParseAbsoluteR1C1(second)) return std::nullopt;
        cellPart = cellPart.substr(0, colon);
    }
    // A1 form goes first, so a text both parsers accept counts as A1.
    std::optional<CellAddress> address = ParseA1(cellPart);
    if (!address) address = ParseAbsoluteR1C1(cellPart);
    if (!address) return std::nullopt;
    return Reference{sheet, address->row, address->column};
}

std::string Workbook::DisplayText(const Worksheet& sheet, std::int32_t row,
                                  std::int32_t column) const {
    return DisplayTextDepth(sheet, row, column, 0);
}

std::string Workbook::DisplayTextDepth(const Worksheet& sheet, std::int32_t row,
                                       std::int32_t column, int depth) const {
    const Cell& cell = sheet.At(row, column);
    if (cell.type != CellType::Formula) return sheet.InputText(row, column);
    // Constants have already returned above, so sixteen formulas in a row still show the constant
    // they lead to; a seventeenth gives the empty text.
    if (depth >= kWorkbookReferenceDepth) return {};
    // The cell's own sheet is passed, so "=B3" reached through another sheet means B3 there, not
    // on the sheet where the display began.
    const std::optional<Reference> target = Resolve(std::string_view(cell.text).substr(1), &sheet);
    if (!target) return {};
    return DisplayTextDepth(*target->sheet, target->row, target->column, depth + 1);
}

bool Workbook::operator==(const Workbook& other) const {
    if (m_sheets.size() != other.m_sheets.size()) return false;
    // Sheets are compared position by position, so the same sheets in another order make an
    // unequal workbook.
    for (std::size_t i = 0; i < m_sheets.size(); ++i)
        if (!(*m_sheets[i] == *other.m_sheets[i])) return false;
    return true;
}

}  // namespace Spreadsheet
