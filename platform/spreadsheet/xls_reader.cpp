// The old binary .xls reader over libfreexl.

#include <freexl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file.h"
#include "platform/spreadsheet/references.h"
#include "platform/spreadsheet/workbook_files.h"
#include "platform/spreadsheet/xls_formulas.h"

namespace Spreadsheet {

namespace {

struct XlsHandle {
    const void* handle = nullptr;
    ~XlsHandle() {
        if (handle) freexl_close(handle);
    }
};

}  // namespace

Workbook ReadXlsFile(const std::string& path) {
    // libfreexl opens the file by name itself. It is given the file this
    // reader opened (and checked to be a regular one) by its descriptor's
    // name, so that a FIFO put under the name meanwhile is never waited on;
    // without /proc it is given the name.
    CFile file;
    OpenWorkbookFile(path, file);
    std::string opensAs = "/proc/self/fd/" + std::to_string(file.GetHandle());
    std::error_code ec;
    if (!std::filesystem::exists(opensAs, ec)) opensAs = path;
    XlsHandle xls;
    const int opened = freexl_open(opensAs.c_str(), &xls.handle);
    if (opened != FREEXL_OK)
        throw SpreadsheetError(path + ": not an .xls workbook (libfreexl error " +
                               std::to_string(opened) + ")");
    unsigned int sheets = 0;
    if (freexl_get_info(xls.handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        throw SpreadsheetError(path + ": the sheets cannot be listed");
    // Where the formulas are: libfreexl reads none of them.
    XlsFormulaCells formulas;
    {
        const std::string text = ReadWorkbookBytes(file, path);
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        formulas = FindXlsFormulaCells(bytes);
    }
    Workbook book;
    std::size_t cellCount = 0;
    for (unsigned int s = 0; s < sheets && s <= 0xFFFF; ++s) {
        const auto index = static_cast<unsigned short>(s);
        const char* name = nullptr;
        if (freexl_get_worksheet_name(xls.handle, index, &name) != FREEXL_OK || !name)
            throw SpreadsheetError(path + ": sheet " + std::to_string(s + 1) + " has no name");
        Worksheet* sheet = nullptr;
        try {
            sheet = &book.Add(name);
        } catch (const SpreadsheetError& e) {
            throw SpreadsheetError(path + ": " + e.what());
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_select_active_worksheet(xls.handle, index) != FREEXL_OK ||
            freexl_worksheet_dimensions(xls.handle, &rows, &columns) != FREEXL_OK)
            throw SpreadsheetError(path + ": sheet \"" + sheet->Name() + "\" cannot be read");
        if (rows > static_cast<unsigned int>(kMaxXlsxRows) || columns > kMaxXlsxColumns)
            throw SpreadsheetError(path + ": sheet \"" + sheet->Name() +
                                   "\" is larger than a sheet can be");
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(xls.handle, r, c, &value) != FREEXL_OK)
                    throw SpreadsheetError(path + ": sheet \"" + sheet->Name() + "\", cell " +
                                           ColumnLetters(c + 1) + std::to_string(r + 1) +
                                           " cannot be read");
                Cell cell;
                switch (value.type) {
                    case FREEXL_CELL_INT:
                        cell = Cell::Number(value.value.int_value);
                        break;
                    case FREEXL_CELL_DOUBLE:
                        cell = Cell::Number(value.value.double_value);
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        if (value.value.text_value) cell = Cell::Text(value.value.text_value);
                        break;
                    default:
                        break;
                }
                if (cell.type == CellType::Empty) continue;
                if (++cellCount > kMaxCells)
                    throw SpreadsheetError(path + ": the workbook holds more than " +
                                           std::to_string(kMaxCells) + " cells");
                sheet->Set(static_cast<std::int32_t>(r + 1), c + 1, std::move(cell));
            }
        }
        // A formula cell is kept as a formula that names itself and resolves
        // to nothing, so that a reader reports it instead of taking it as empty.
        const auto found = formulas.find(s);
        if (found == formulas.end()) continue;
        for (const auto& [row, column] : found->second) {
            if (row > static_cast<std::int32_t>(rows) || column > columns) continue;
            if (++cellCount > kMaxCells)
                throw SpreadsheetError(path + ": the workbook holds more than " +
                                       std::to_string(kMaxCells) + " cells");
            sheet->Set(
                row, column,
                Cell::Formula("=" + sheet->Name() + "!" + ColumnLetters(column) +
                              std::to_string(row) + " (a formula of an .xls workbook, not read)"));
        }
    }
    return book;
}

}  // namespace Spreadsheet
