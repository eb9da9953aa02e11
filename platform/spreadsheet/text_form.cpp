// The workbook's text form (the rules are in workbook_files.h).

#include <filesystem>
#include <system_error>

#include "platform/exceptions.h"
#include "platform/file.h"
#include "platform/spreadsheet/references.h"
#include "platform/spreadsheet/utf8_text.h"
#include "platform/spreadsheet/workbook_files.h"
#include "platform/temporary_file.h"

namespace Spreadsheet {

namespace {

// Whether a text written as it stands would read back as something else.
bool TextFormNeedsMark(const std::string& text) {
    if (text.empty()) return true;  // an empty field is an empty cell
    // A row whose first field starts with '[' could pass for a sheet header line, so such a text
    // gets the mark in whatever column it stands.
    if (text.front() == '\'' || text.front() == '=' || text.front() == '[') return true;
    if (text == "TRUE" || text == "FALSE") return true;
    // The text "12" is written as '12, since without the mark it would come back as a number.
    return ReadNumberText(text).has_value();
}

// A raw tab or newline would split the field or the row, and ReadTextForm drops a carriage return
// at the end of a line. The backslash is doubled so that TextFormUnescape does not take it for the
// start of an escape.
void TextFormEscape(const std::string& text, std::string* out) {
    for (const char c : text) {
        switch (c) {
            case '\t':
                *out += "\\t";
                break;
            case '\n':
                *out += "\\n";
                break;
            case '\r':
                *out += "\\r";
                break;
            case '\\':
                *out += "\\\\";
                break;
            default:
                out->push_back(c);
        }
    }
}

[[noreturn]] void TextFormFail(const std::string& name, std::size_t line, const std::string& what) {
    throw SpreadsheetError(name + ": line " + std::to_string(line) + ": " + what);
}

// Runs on a field already cut out of its line, so the tabs and newlines it restores cannot act as
// separators. An escape other than the four that TextFormEscape writes is an error rather than
// being passed through.
std::string TextFormUnescape(std::string_view field, const std::string& name, std::size_t line) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out.push_back(field[i]);
            continue;
        }
        if (i + 1 >= field.size()) TextFormFail(name, line, "a backslash ends a field");
        switch (field[++i]) {
            case 't':
                out.push_back('\t');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case '\\':
                out.push_back('\\');
                break;
            default:
                TextFormFail(name, line, std::string("unknown escape \\") + field[i]);
        }
    }
    return out;
}

// The order of the tests matters: the apostrophe comes first, so a marked "=A1", "TRUE" or "12"
// stays text. They look at the unescaped text, just as TextFormNeedsMark looks at the text before
// escaping.
Cell TextFormCell(std::string_view raw, const std::string& name, std::size_t line) {
    if (raw.empty()) return {};
    std::string text = TextFormUnescape(raw, name, line);
    // A field that is not empty unescapes to at least one character or throws, so front() is
    // valid. Only one apostrophe is removed: the text 'a is stored as ''a and comes back whole.
    if (text.front() == '\'') return Cell::Text(text.substr(1));
    if (text.front() == '=') {
        if (text.size() == 1) TextFormFail(name, line, "an empty formula");
        return Cell::Formula(std::move(text));
    }
    if (text == "TRUE") return Cell::Boolean(true);
    if (text == "FALSE") return Cell::Boolean(false);
    if (const auto number = ReadNumberText(text)) return Cell::Number(*number);
    return Cell::Text(std::move(text));
}

}  // namespace

// Position is expressed by separators alone, so the cells must arrive by row and then by column:
// `row` and `column` only move forward, except that a new row sets the column back to 1.
std::string WriteTextForm(const Workbook& book) {
    std::string out;
    for (std::size_t i = 0; i < book.SheetCount(); ++i) {
        const Worksheet& sheet = book.Sheet(i);
        out += "[" + sheet.Name() + "]\n";
        std::int32_t row = 1;
        std::int32_t column = 1;
        for (const auto& [pos, cell] : sheet.Cells()) {
            // Skipped rows become empty lines and skipped columns empty fields. If the first cell
            // is at row 3, column 2, two newlines and one tab come before it.
            for (; row < pos.row; ++row, column = 1) out.push_back('\n');
            for (; column < pos.column; ++column) out.push_back('\t');
            switch (cell.type) {
                case CellType::Empty:
                    break;
                case CellType::Number:
                    out += ShortestNumberText(cell.number);
                    break;
                case CellType::Boolean:
                    out += cell.boolean ? "TRUE" : "FALSE";
                    break;
                case CellType::Formula:
                    TextFormEscape(cell.text, &out);
                    break;
                case CellType::Text:
                    if (TextFormNeedsMark(cell.text)) out.push_back('\'');
                    TextFormEscape(cell.text, &out);
                    break;
            }
        }
        // Ends the last row so that the next header starts on its own line. A sheet without cells
        // needs nothing more, as its header already ended with a newline.
        if (!sheet.Cells().empty()) out.push_back('\n');
    }
    return out;
}

// Splits the text into lines and the lines into fields in one pass, with `sheet` pointing at the
// sheet of the latest header. Any error throws, so the caller never receives a partly filled
// workbook.
Workbook ReadTextForm(std::string_view text, const std::string& name) {
    if (!IsUtf8Text(text)) throw SpreadsheetError(name + ": the text is not UTF-8");
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Workbook book;
    Worksheet* sheet = nullptr;
    std::int32_t row = 0;
    std::size_t cellCount = 0;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A final newline adds no row, because the loop stops once `start` reaches the end; a last
        // line without a newline is still read.
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // One character cannot be both '[' and ']', so the line has at least two here and size() -
        // 2 cannot wrap below zero.
        if (!line.empty() && line.front() == '[' && line.back() == ']') {
            try {
                sheet = &book.Add(std::string(line.substr(1, line.size() - 2)));
            } catch (const SpreadsheetError& e) {
                // Rethrown so that the message carries the file name and line.
                TextFormFail(name, lineNumber, e.what());
            }
            row = 0;
            continue;
        }
        if (!sheet) {
            // Empty lines are skipped only ahead of the first header. Inside a sheet an empty line
            // is a row without cells and must still advance `row`, or the rows below would move
            // up.
            if (line.empty()) continue;
            TextFormFail(name, lineNumber, "a row before the first [sheet] line");
        }
        // Tested before the increment, so row kMaxXlsxRows itself is still accepted; the column
        // test below works the same way.
        if (row == kMaxXlsxRows) TextFormFail(name, lineNumber, "more rows than a sheet holds");
        ++row;
        std::int32_t column = 0;
        std::size_t fieldStart = 0;
        for (;;) {
            std::size_t fieldEnd = line.find('\t', fieldStart);
            const bool last = fieldEnd == std::string_view::npos;
            if (last) fieldEnd = line.size();
            if (column == kMaxXlsxColumns)
                TextFormFail(name, lineNumber, "more cells than a row holds");
            ++column;
            Cell cell =
                TextFormCell(line.substr(fieldStart, fieldEnd - fieldStart), name, lineNumber);
            // Empty fields take up a column but are neither stored nor counted towards kMaxCells.
            if (cell.type != CellType::Empty) {
                if (++cellCount > kMaxCells)
                    TextFormFail(name, lineNumber,
                                 "more than " + std::to_string(kMaxCells) + " cells");
                sheet->Set(row, column, std::move(cell));
            }
            // The last field ends at the end of the line, not at a tab, so the loop leaves after
            // storing it. A line without tabs is thus one field.
            if (last) break;
            fieldStart = fieldEnd + 1;
        }
    }
    return book;
}

void OpenWorkbookFile(const std::string& path, CFile& file) {
    CFileException error;
    if (file.Open(path, CFile::modeRead | CFile::shareDenyWrite, &error)) return;
    // A name that is no regular file is told as the open tells it.
    if (error.m_lOsError <= 0) throw SpreadsheetError(error.what());
    throw SpreadsheetError(path + ": the file cannot be opened");
}

std::string ReadWorkbookBytes(CFile& file, const std::string& path) {
    std::string bytes;
    try {
        constexpr unsigned kPiece = 1u << 20;
        // The caller may already have read from the open file, so reading starts again from the
        // beginning.
        file.SeekToBegin();
        for (;;) {
            const std::size_t at = bytes.size();
            bytes.resize(at + kPiece);
            const unsigned n = file.Read(bytes.data() + at, kPiece);
            // Cuts the buffer back to what was really read. A short piece does not end the loop;
            // only a read of 0 bytes does, and by then the unused space is gone.
            bytes.resize(at + n);
            if (n == 0) break;
        }
    } catch (const CFileException&) {
        throw SpreadsheetError(path + ": the file cannot be read");
    }
    return bytes;
}

std::string ReadWorkbookBytes(const std::string& path) {
    CFile file;
    OpenWorkbookFile(path, file);
    return ReadWorkbookBytes(file, path);
}

Workbook ReadTextFormFile(const std::string& path) {
    return ReadTextForm(ReadWorkbookBytes(path), path);
}

void WriteTextFormFile(const Workbook& book, const std::string& path) {
    // The form is UTF-8 and its reader refuses anything else: a text that is
    // not is refused here, before the file is touched.
    for (std::size_t i = 0; i < book.SheetCount(); ++i) {
        const Worksheet& sheet = book.Sheet(i);
        if (!IsUtf8Text(sheet.Name()))
            throw SpreadsheetError(path + ": the name of a sheet holds bytes that are not UTF-8");
        // The text of each cell is checked, whatever the cell's type. The message gives the
        // position in A1 form, so row 3, column 28 is reported as AB3.
        for (const auto& [pos, cell] : sheet.Cells())
            if (!IsUtf8Text(cell.text))
                throw SpreadsheetError(path + ": sheet \"" + sheet.Name() + "\", cell " +
                                       ColumnLetters(pos.column) + std::to_string(pos.row) +
                                       ": the text holds bytes that are not UTF-8");
    }
    try {
        // The whole text is built in memory before ReplaceContents is called. Only a
        // CFileException is turned into a SpreadsheetError; other exceptions pass through.
        TemporaryFile::ReplaceContents(path, WriteTextForm(book));
    } catch (const CFileException& e) {
        throw SpreadsheetError(std::string(e.what()) + ": the file cannot be written");
    }
}

}  // namespace Spreadsheet
