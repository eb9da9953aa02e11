// The .xlsx writer over libxlsxwriter, and the choice of format by a file's
// extension.

#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <system_error>

#include "platform/spreadsheet/references.h"
#include "platform/spreadsheet/workbook_files.h"

namespace Spreadsheet {

namespace {

std::string XlsxWriterLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string XlsxWriterExtension(const std::string& path) {
    return XlsxWriterLower(std::filesystem::path(path).extension().string());
}

// The temporary file beside `path` that a save writes before renaming.
std::string XlsxWriterBeside(const std::string& path) {
    const std::filesystem::path p(path);
    return (p.parent_path() / ("~" + p.stem().string() + "." + std::to_string(::getpid()) + ".tmp" +
                               p.extension().string()))
        .string();
}

}  // namespace

void WriteXlsxFile(const Workbook& book, const std::string& path) {
    const std::string temporary = XlsxWriterBeside(path);
    lxw_workbook* out = workbook_new(temporary.c_str());
    if (!out) throw SpreadsheetError(path + ": the workbook cannot be created");
    auto fail = [&](const std::string& what) {
        // Closing frees what libxlsxwriter holds; the half-written file goes.
        workbook_close(out);
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw SpreadsheetError(path + ": " + what);
    };
    for (std::size_t i = 0; i < book.SheetCount(); ++i) {
        const Worksheet& sheet = book.Sheet(i);
        lxw_worksheet* ws = workbook_add_worksheet(out, sheet.Name().c_str());
        if (!ws) fail("sheet \"" + sheet.Name() + "\" cannot be added");
        for (const auto& [pos, cell] : sheet.Cells()) {
            const std::string where = "sheet \"" + sheet.Name() + "\", cell " + ColumnLetters(pos.column) +
                                      std::to_string(pos.row);
            if (pos.row > kMaxXlsxRows || pos.column > kMaxXlsxColumns)
                fail(where + " is outside what an .xlsx sheet holds");
            const auto row = static_cast<lxw_row_t>(pos.row - 1);
            const auto column = static_cast<lxw_col_t>(pos.column - 1);
            lxw_error error = LXW_NO_ERROR;
            switch (cell.type) {
                case CellType::Empty:
                    break;
                case CellType::Number:
                    error = worksheet_write_number(ws, row, column, cell.number, nullptr);
                    break;
                case CellType::Text:
                    error = worksheet_write_string(ws, row, column, cell.text.c_str(), nullptr);
                    break;
                case CellType::Boolean:
                    error = worksheet_write_boolean(ws, row, column, cell.boolean ? 1 : 0, nullptr);
                    break;
                case CellType::Formula: {
                    // The value the formula shows is stored with it, so that a
                    // reader that computes nothing shows it too.
                    const std::optional<Reference> target =
                        book.Resolve(std::string_view(cell.text).substr(1), &sheet);
                    const Cell* shown = target ? &target->sheet->At(target->row, target->column) : nullptr;
                    if (shown && shown->type == CellType::Number)
                        error = worksheet_write_formula_num(ws, row, column, cell.text.c_str(), nullptr,
                                                            shown->number);
                    else
                        error = worksheet_write_formula_str(ws, row, column, cell.text.c_str(), nullptr,
                                                            book.DisplayText(sheet, pos.row, pos.column).c_str());
                    break;
                }
            }
            if (error != LXW_NO_ERROR) fail(where + ": " + lxw_strerror(error));
        }
    }
    const lxw_error closed = workbook_close(out);
    if (closed != LXW_NO_ERROR) {
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw SpreadsheetError(path + ": " + lxw_strerror(closed));
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw SpreadsheetError(path + ": the workbook cannot be put in place");
    }
}

Workbook ReadWorkbookFile(const std::string& path) {
    const std::string extension = XlsxWriterExtension(path);
    if (extension == ".xlsx") return ReadXlsxFile(path);
    if (extension == ".xls") return ReadXlsFile(path);
    if (extension == ".txt") return ReadTextFormFile(path);
    throw SpreadsheetError(path + ": not a workbook (.xlsx, .xls or .txt)");
}

void WriteWorkbookFile(const Workbook& book, const std::string& path) {
    const std::string extension = XlsxWriterExtension(path);
    if (extension == ".xlsx") return WriteXlsxFile(book, path);
    if (extension == ".txt") return WriteTextFormFile(book, path);
    if (extension == ".xls")
        throw SpreadsheetError(path + ": an .xls workbook can be read but not written; save as .xlsx");
    throw SpreadsheetError(path + ": not a workbook (.xlsx or .txt)");
}

}  // namespace Spreadsheet
