#pragma once
// Workbooks on disk: the .xlsx workbook (read and written), the old binary
// .xls workbook (read only) and the workbook's text form (read and written).
//
// Every reader refuses bad input with a SpreadsheetError that names the file
// and, where it can, the part and place ("book.xlsx: xl/worksheets/sheet1.xml:
// cell XFE1 is outside the sheet"); none reads past what it was given. A
// workbook keeps values and formulas only: formats, pictures and charts of a
// file are not read and not written.
//
// The text form, UTF-8:
//   [Sheet name]            a section per sheet, in the workbook's order
//   cell<TAB>cell<TAB>...   one line per row from row 1; an empty line is an
//                           empty row, an empty field an empty cell
// A field is a number when it reads as one in its shortest exact form, TRUE
// or FALSE for a Boolean, a formula when it starts with '=', and a text
// otherwise; a text that would read as one of the others starts with an
// apostrophe, which is not part of it. Tab, line break, carriage return and
// backslash are written \t, \n, \r and \\. A line that breaks these rules
// is refused with its number.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/spreadsheet/workbook.h"

class CFile;

namespace Spreadsheet {

// What a reader takes on, beyond which it refuses the file: the size of one
// part of an .xlsx archive once unpacked, and the number of cells.
constexpr std::size_t kMaxPartBytes = 256u << 20;
constexpr std::size_t kMaxCells = 4u << 20;
// The largest sheet an .xlsx or .xls file can hold.
constexpr std::int32_t kMaxXlsxRows = 1048576;
constexpr std::int32_t kMaxXlsxColumns = 16384;

// `name` is the file's name for messages. A number in a date or time format
// reads as the text the format shows, an error cell as its text, both
// marked (CellForm).
Workbook ReadXlsx(std::span<const std::uint8_t> bytes, const std::string& name);
Workbook ReadXlsxFile(const std::string& path);
// Writes beside the file and renames, so a failed write leaves the old file.
// Texts are written so that they read back as they are (control characters
// and U+FFFE, U+FFFF as "_xHHHH_"); a text that is not UTF-8, and a sheet
// name or formula holding a character XML cannot hold, is refused in words
// naming the sheet and cell, and nothing is written.
void WriteXlsxFile(const Workbook& book, const std::string& path);

// The Excel 97-2003 form (an older one is refused in words): numbers,
// texts, Booleans, an error cell as its text ("#DIV/0!", marked
// CellForm::Error), a number in a date or time format as "2021-03-04",
// "13:45:10" or both (marked CellForm::Date). A formula made of cell and
// range references (on its own sheet or another of the workbook),
// constants and operators reads as its text ("=Splines!$A$1", "=1+2");
// any other (functions, names, shared and array formulas, references to
// other workbooks) reads as the formula "=Sheet!C2 (a formula of an .xls
// workbook that is not read: ...)", which resolves to nothing, so that it
// is reported rather than taken as empty. A password-protected workbook is
// refused.
Workbook ReadXlsFile(const std::string& path);

Workbook ReadTextForm(std::string_view text, const std::string& name);
std::string WriteTextForm(const Workbook& book);
Workbook ReadTextFormFile(const std::string& path);
// Writes beside the file and renames; a text that is not UTF-8 is refused
// in words naming its sheet and cell, and nothing is written.
void WriteTextFormFile(const Workbook& book, const std::string& path);

// How every workbook reader opens its file: through the open that refuses
// what is not a regular file (a FIFO, a device) in words, before opening it
// for reading, so that a name standing for one is never waited on. Throws
// SpreadsheetError naming the file; `file` is then left closed.
void OpenWorkbookFile(const std::string& path, CFile& file);
// The whole of `file`, opened so on `path`, from its start.
std::string ReadWorkbookBytes(CFile& file, const std::string& path);
// The whole file, opened so.
std::string ReadWorkbookBytes(const std::string& path);

// By the file's extension, without regard to case: .xlsx, .xls (read only;
// writing one is refused with a message that names .xlsx) and .txt.
Workbook ReadWorkbookFile(const std::string& path);
void WriteWorkbookFile(const Workbook& book, const std::string& path);

}  // namespace Spreadsheet
