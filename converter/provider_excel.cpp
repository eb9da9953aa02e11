/*
 * Moves a label's values between a Material and one sheet of a workbook. Init must come first: it
 * binds the sheet and fills the slots, the label list and two maps, from property name to column
 * and from label name to row, through which Load and Save find their cells. Load copies a row into
 * the slots, and Save writes the slots back to a row, adding one for a new label. Plain values go
 * cell by cell; a curve goes through a table on the splines sheet, with a reference formula in the
 * data cell.
 */
#include "converter/provider_excel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "converter/spline.h"
#include "converter/string_table.h"
#include "converter/value_checks.h"
#include "platform/message_box.h"

namespace Morphadex {

namespace {

using Spreadsheet::Cell;
using Spreadsheet::CellType;

// An empty cell gives an empty value, and a formula gives the text it displays, not the formula
// itself.
PropValue ExcelCellValue(const Spreadsheet::Workbook& book, const Spreadsheet::Worksheet& sheet,
                         std::int32_t row, std::int32_t column) {
    const Cell& cell = sheet.At(row, column);
    PropValue value;
    switch (cell.type) {
        case CellType::Empty:
            break;
        case CellType::Number:
            value = PropValue::Number(cell.number);
            break;
        case CellType::Text:
            value = PropValue::Text(cell.text);
            break;
        case CellType::Boolean:
            value = PropValue::Boolean(cell.boolean);
            break;
        case CellType::Formula:
            value = PropValue::Text(book.DisplayText(sheet, row, column));
            break;
    }
    // The cell goes with the value, so that the data side can name it when
    // it refuses a date, an error value or a Boolean.
    value.FromCell({sheet.Name(), row, column, cell.form});
    return value;
}

// The way back from a value to a cell. An object gives a default cell here, because Save sends
// curves through WriteSplineTable instead.
Cell ExcelCellOf(const PropValue& value) {
    switch (value.GetKind()) {
        case PropValue::Kind::Number:
            return Cell::Number(value.AsNumberRaw());
        case PropValue::Kind::Text:
            return Cell::Text(value.AsTextRaw());
        case PropValue::Kind::Boolean:
            return Cell::Boolean(value.AsBooleanRaw());
        case PropValue::Kind::Empty:
        case PropValue::Kind::Object:
            return {};
    }
    return {};
}

// The text right of a table's anchor that says three more rows follow the
// two of the points: per point, the coefficients of d, d^2 and d^3 of the
// cubic that starts there (a curve its points alone do not give).
constexpr const char* kExcelCubicsMark = "with cubics";
// Also the length of the coefficient array of a point: ReadSplineTable fills an array of three by
// this count, so the two must change together.
constexpr std::int32_t kExcelCubicRows = 3;

// The anchor is the title cell of a table. For a title in row 4, column 1, the mark is looked for
// in row 4, column 2.
bool ExcelHasCubicsMark(const Spreadsheet::Workbook& book, const Spreadsheet::Worksheet& sheet,
                        std::int32_t row, std::int32_t column) {
    return Spreadsheet::EqualNoCase(book.DisplayText(sheet, row, column + 1), kExcelCubicsMark);
}

// The empty text answers false, so that Save does not hand std::stoi a text without digits.
bool ExcelAllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

}  // namespace

// Orders by lower-cased characters, so the maps treat "Density" and "density" as one key. The
// casts matter: std::tolower is undefined for a negative char.
bool ProviderExcel::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

ProviderExcel::ProviderExcel(Spreadsheet::Workbook& book, std::string bookName, bool* stopFlag)
    : m_book(book), m_bookName(std::move(bookName)), m_stopFlag(stopFlag) {}

// The sheet is kept by pointer and must outlive its use here. It is bound before the names are
// read, so a refused sheet stays bound too.
bool ProviderExcel::Init(Spreadsheet::Worksheet& sheet, LabelKind kind) {
    m_sheet = &sheet;
    m_columns.clear();
    m_material.RemoveAll();
    m_rows.clear();
    m_labels.clear();
    // A label of the sheet is named by its kind ("edge label"), not as a
    // material whatever its kind.
    std::string kindWords = LabelKindPhrase(kind);
    kindWords[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(kindWords[0])));
    // Answers false so that a refusal can be returned in one step; the stop flag may be null.
    auto refuse = [&](int message, const std::string& text) {
        ShowMessageBox(FormatResString(message, text, m_bookName, kindWords), MB_OK | MB_ICONERROR);
        if (m_stopFlag) *m_stopFlag = true;
        return false;
    };
    for (const Spreadsheet::CellPos& pos : sheet.ConstantCellsOfRow(1)) {
        const std::string text = m_book.DisplayText(sheet, pos.row, pos.column);
        if (text.empty()) continue;
        // The map catches a header repeated on this sheet; the catch below covers a name that the
        // Material itself holds as taken. Both end in the same message.
        if (m_columns.count(text)) return refuse(Str::MsgDuplicateProperty, text);
        try {
            // A header that reads as a number is a name, never a string id.
            m_material.AddName(text, false);
        } catch (const MaterialError&) {
            return refuse(Str::MsgDuplicateProperty, text);
        }
        m_columns[text] = pos.column;
    }
    // The list and the map are filled together: m_labels keeps the order in which the cells come,
    // m_rows leads from a name to its row.
    for (const Spreadsheet::CellPos& pos : sheet.ConstantCellsOfColumn(1)) {
        const std::string text = m_book.DisplayText(sheet, pos.row, pos.column);
        if (text.empty()) continue;
        if (m_rows.count(text)) return refuse(Str::MsgDuplicateLabel, text);
        m_rows[text] = pos.row;
        m_labels.push_back(text);
    }
    return true;
}

std::int32_t ProviderExcel::ColumnOf(const std::string& name) const {
    const auto it = m_columns.find(name);
    return it == m_columns.end() ? 0 : it->second;
}

std::int32_t ProviderExcel::RowOf(const std::string& name) const {
    const auto it = m_rows.find(name);
    return it == m_rows.end() ? 0 : it->second;
}

// One past the largest known column; gaps are not filled. Columns 2 and 5 give 6, and an empty map
// gives 2, since column 1 belongs to the label names.
std::int32_t ProviderExcel::NextColumn() const {
    std::int32_t column = 1;
    for (const auto& entry : m_columns) column = std::max(column, entry.second);
    return column + 1;
}

// The same for rows: labels in rows 2 and 7 give 8, and no labels give 2, below the header.
std::int32_t ProviderExcel::NextRow() const {
    std::int32_t row = 1;
    for (const auto& entry : m_rows) row = std::max(row, entry.second);
    return row + 1;
}

// Does nothing when a slot already answers to the name. Without a bound sheet the column is still
// reserved in the map, but no header is written.
void ProviderExcel::AddProperty(const std::string& name) {
    if (!m_material.Find(name, false).empty()) return;
    m_material.AddName(name, false);
    const std::int32_t column = NextColumn();
    m_columns[name] = column;
    if (m_sheet) m_sheet->Set(1, column, Cell::Text(name));
}

bool ProviderExcel::DelProperty(const std::string& name) {
    const std::string def = m_material.Find(name, false);
    if (def.empty()) return false;
    try {
        m_material.Remove(def);
    } catch (const MaterialError&) {
    }
    const auto it = m_columns.find(name);
    if (it != m_columns.end()) {
        // Only the header cell is cleared; the values of the labels below it stay on the sheet.
        if (m_sheet) m_sheet->Clear(1, it->second);
        m_columns.erase(it);
    }
    return true;
}

bool ProviderExcel::RenameProperty(const std::string& name1, const std::string& name2) {
    if (m_material.Find(name1, false).empty()) return false;
    const auto it = m_columns.find(name1);
    if (it != m_columns.end()) {
        // The column is copied out because the erase ends the iterator. Erasing before inserting
        // also lets a change of case alone take effect: the map would otherwise find the old key
        // and keep its spelling.
        const std::int32_t column = it->second;
        if (m_sheet) m_sheet->Set(1, column, Cell::Text(name2));
        m_columns.erase(it);
        m_columns[name2] = column;
    }
    return true;
}

// Each slot gets a value, even an empty one, so nothing is left over from the label loaded before.
// An unknown label or property is read from the row or column just past the known ones.
void ProviderExcel::Load(const std::string& name) {
    if (!m_sheet) return;
    std::int32_t row = RowOf(name);
    if (row == 0) row = NextRow();
    for (const auto& slot : m_material.Slots()) {
        std::int32_t column = ColumnOf(slot->Name());
        if (column == 0) column = NextColumn();
        const Cell& cell = m_sheet->At(row, column);
        // A formula in a data cell is taken as the reference to a curve's table; other cells are
        // plain values.
        if (cell.type != CellType::Formula) {
            slot->SetValue(ExcelCellValue(m_book, *m_sheet, row, column));
            continue;
        }
        auto spline = std::make_shared<MySpline>();
        // A reference that cannot be read becomes an object without a curve, which Save recognises
        // and answers by clearing the cell.
        if (ReadSplineTable(*spline, cell.text, slot->Name()))
            slot->SetValue(PropValue::Object(spline));
        else
            slot->SetValue(PropValue::Object(nullptr));
    }
}

// A table takes one column per point, starting in the anchor's own column. With the anchor in row
// 5, the first values are in row 6, the second values in row 7 and any coefficients in rows 8 to
// 10.
bool ProviderExcel::ReadSplineTable(MySpline& spline, const std::string& reference,
                                    const std::string& property) {
    const std::string ref =
        !reference.empty() && reference.front() == '=' ? reference.substr(1) : reference;
    const std::optional<Spreadsheet::Reference> at = m_book.Resolve(ref, m_sheet);
    if (!at) {
        if (!m_quiet)
            ShowMessageBox(FormatResString(Str::MsgBadSplineReference, ref, property),
                           MB_OK | MB_ICONWARNING);
        return false;
    }
    const Spreadsheet::Worksheet& sheet = *at->sheet;
    const std::int32_t last = sheet.MaxColumn();
    const bool cubics = ExcelHasCubicsMark(m_book, sheet, at->row, at->column);
    for (std::int32_t column = at->column; column <= last; ++column) {
        // The first column without a first value ends the table, so a table of no points reads as
        // an empty curve and still succeeds.
        if (m_book.DisplayText(sheet, at->row + 1, column).empty()) break;
        const auto point = spline.Add(ExcelCellValue(m_book, sheet, at->row + 1, column),
                                      ExcelCellValue(m_book, sheet, at->row + 2, column));
        if (!cubics) continue;
        // A point whose three cells are not all numbers has no cubic; the
        // data side then asks about the curve instead of guessing.
        std::array<double, 3> cubic{};
        bool numeric = true;
        for (std::int32_t k = 0; k < kExcelCubicRows && numeric; ++k) {
            const PropValue v = ExcelCellValue(m_book, sheet, at->row + 3 + k, column);
            // Emptiness is tested apart, because an empty value counts as numeric and would pass
            // as a coefficient.
            numeric = !v.IsEmpty() && v.IsNumeric();
            cubic[static_cast<std::size_t>(k)] = v.ToNumber();
        }
        if (numeric) point->SetCubic(cubic);
    }
    return true;
}

// Without a bound sheet there is nothing to write, and that counts as success.
bool ProviderExcel::Save(const std::string& name) {
    if (!m_sheet) return true;
    std::int32_t row = RowOf(name);
    if (row == 0) {
        // List, map and sheet all learn of the new label, so a later Save of the same name finds
        // this row again.
        m_labels.push_back(name);
        row = NextRow();
        m_rows[name] = row;
        m_sheet->Set(row, 1, Cell::Text(name));
    }
    const std::string splinesName = LoadConverterString(Str::SheetSplines);
    for (const auto& slot : m_material.Slots()) {
        const std::int32_t column = ColumnOf(slot->Name());
        // Save adds no columns; a slot whose name has none is passed over.
        if (column < 1) continue;
        if (m_sheet->HasFormula(row, column)) {
            // A formula of the form ...R<n>C<m> names an old spline table:
            // its three rows on "Splines" go with it.
            const std::string r1c1 = m_sheet->FormulaR1C1(row, column);
            // Searching from the end keeps capitals in the sheet name out of it. "=Splines!R12C1"
            // gives row text "12" and column text "1"; a relative reference such as "R[2]C[1]"
            // fails the digit test.
            const std::size_t c = r1c1.rfind('C');
            const std::size_t r = r1c1.rfind('R');
            if (c != std::string::npos && r != std::string::npos && r < c) {
                const std::string rowText = r1c1.substr(r + 1, c - r - 1);
                const std::string columnText = r1c1.substr(c + 1);
                // At most nine digits are converted, so the number fits in 32 bits. A longer
                // column text becomes 0 below, which only means that the mark is not looked for.
                if (ExcelAllDigits(rowText) && ExcelAllDigits(columnText) && rowText.size() < 10) {
                    m_sheet->Clear(row, column);
                    const std::int32_t tableRow = std::stoi(rowText);
                    const std::int32_t tableColumn =
                        columnText.size() < 10 ? std::stoi(columnText) : 0;
                    if (Spreadsheet::Worksheet* splines = m_book.Find(splinesName)) {
                        // The mark sits in the table's first row, so the rows must be counted
                        // before the loop clears them: six with the mark, three without.
                        const std::int32_t rows =
                            tableRow > 0 && tableColumn > 0 &&
                                    ExcelHasCubicsMark(m_book, *splines, tableRow, tableColumn)
                                ? 3 + kExcelCubicRows
                                : 3;
                        for (std::int32_t k = 0; k < rows && tableRow + k > 0; ++k)
                            splines->ClearRow(tableRow + k);
                    }
                }
            }
        }
        const PropValue& value = slot->Value();
        if (value.IsObject()) {
            if (value.Spline())
                WriteSplineTable(*value.Spline(), row, column, slot->Name());
            else
                m_sheet->Clear(row, column);  // a reference that could not be read
        } else {
            m_sheet->Set(row, column, ExcelCellOf(value));
        }
    }
    return true;
}

// Finds room on the splines sheet, creating the sheet when missing, writes the table there and
// then points the data cell at it.
void ProviderExcel::WriteSplineTable(const MySpline& spline, std::int32_t row, std::int32_t column,
                                     const std::string& property) {
    const std::string splinesName = LoadConverterString(Str::SheetSplines);
    Spreadsheet::Worksheet* splines = m_book.Find(splinesName);
    if (!splines) splines = &m_book.Add(splinesName);
    // The first empty cell of column 1 that no table's three rows take: a
    // table of no points still owns its two empty rows.
    std::int32_t anchor = 1;
    std::int32_t reservedUntil = 0;
    // A title in row 1 reserves rows 2 and 3, so the next table starts at row 4 at the earliest;
    // with the cubics mark it reserves up to row 6, and the next starts at 7.
    for (;; ++anchor) {
        const Cell& cell = splines->At(anchor, 1);
        if (cell.type == CellType::Empty && anchor > reservedUntil) break;
        const std::string text = m_book.DisplayText(*splines, anchor, 1);
        // " spline" has seven characters; the length test keeps the subtraction from wrapping
        // round on a shorter text.
        if (text.size() >= 7 && text.compare(text.size() - 7, 7, " spline") == 0)
            reservedUntil = std::max(
                reservedUntil,
                anchor + 2 +
                    (ExcelHasCubicsMark(m_book, *splines, anchor, 1) ? kExcelCubicRows : 0));
    }
    splines->Set(anchor, 1, Cell::Text(property + " spline"));
    // The cubics travel only for a curve that has them at every point, so
    // that the table reads back as the same curve.
    const bool cubics =
        spline.Count() > 0 && std::all_of(spline.Points().begin(), spline.Points().end(),
                                          [](const auto& point) { return point->HasCubic(); });
    if (cubics) splines->Set(anchor, 2, Cell::Text(kExcelCubicsMark));
    std::int32_t k = 0;
    for (const auto& point : spline.Points()) {
        splines->Set(anchor + 1, 1 + k, ExcelCellOf(point->First()));
        splines->Set(anchor + 2, 1 + k, ExcelCellOf(point->Second()));
        if (cubics) {
            for (std::int32_t order = 0; order < kExcelCubicRows; ++order)
                splines->Set(anchor + 3 + order, 1 + k,
                             Cell::Number(point->Cubic()[static_cast<std::size_t>(order)]));
        }
        ++k;
    }
    // Tables start in column 1, hence the fixed C1. For anchor 4 and a sheet named Splines this
    // gives "=Splines!R4C1", the form that Save takes apart when it replaces the curve.
    m_sheet->SetFormulaR1C1(row, column, "=" + splinesName + "!R" + std::to_string(anchor) + "C1");
}

}  // namespace Morphadex
