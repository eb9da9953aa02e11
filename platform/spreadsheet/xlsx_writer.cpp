// The .xlsx writer over libxlsxwriter, and the choice of format by a file's
// extension.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/spreadsheet/references.h"
#include "platform/spreadsheet/utf8_text.h"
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

// Why a text cannot be written as it stands, or the empty text: bytes that
// are not UTF-8 (the format is UTF-8 throughout, and a reader refuses the
// part), with the byte's place.
std::string XlsxWriterNotUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8CharLength(text, i);
        if (length == 0)
            return "holds bytes that are not UTF-8 (at byte " + std::to_string(i + 1) + ")";
        i += length;
    }
    return {};
}

// U+FFFE and U+FFFF, the two characters of the encodings that XML 1.0
// cannot hold (the control characters aside, and surrogates, which UTF-8
// cannot carry).
bool XlsxWriterIsNonCharacter(const std::string& text, std::size_t at) {
    return at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xEF &&
           static_cast<unsigned char>(text[at + 1]) == 0xBF &&
           (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE;
}

// A text as the format stores it, so that a reader's decoding gives it back:
// each control character other than tab and line feed, and U+FFFE and
// U+FFFF, become "_xHHHH_" (a carriage return would come back as a line
// feed, the others cannot stand in XML, and a NUL would end the library's C
// string), and an underscore that would start such a run in what is
// written becomes "_x005F_". The underscores are decided from the end
// backwards, so that each is judged against the text that follows it as
// written: a literal "_x00" before a control character's "_x0001_" would
// otherwise read as the escape "_x00_x0..." does not make, and "_xABCD"
// before one would read as the character U+ABCD. The text must be UTF-8
// (XlsxWriterNotUtf8).
std::string XlsxWriterEscapeText(const std::string& text) {
    std::vector<std::string> pieces;
    pieces.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "_x%04X_", static_cast<unsigned>(byte));
            pieces.emplace_back(escaped);
        } else if (XlsxWriterIsNonCharacter(text, i)) {
            pieces.emplace_back((static_cast<unsigned char>(text[i + 2]) & 1) != 0 ? "_xFFFF_"
                                                                                   : "_xFFFE_");
            i += 2;
        } else {
            pieces.emplace_back(1, c);
        }
    }
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    // What follows the piece at `i` as written, up to six characters.
    std::string after;
    for (std::size_t i = pieces.size(); i-- > 0;) {
        if (pieces[i] == "_" && after.size() >= 6 && after[0] == 'x' && hex(after[1]) &&
            hex(after[2]) && hex(after[3]) && hex(after[4]) && after[5] == '_')
            pieces[i] = "_x005F_";
        after = (pieces[i] + after).substr(0, 6);
    }
    std::string out;
    out.reserve(text.size());
    for (const std::string& piece : pieces) out += piece;
    return out;
}

// Why a formula or a sheet name cannot be written, or the empty text: they
// are stored as they stand (no "_xHHHH_" escape is read in them), so a
// character XML cannot hold would make the part unreadable, and a reader's
// XML takes a carriage return for a line feed.
std::string XlsxWriterUnwritable(const std::string& text) {
    if (std::string why = XlsxWriterNotUtf8(text); !why.empty()) return why;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n')
            return "holds a control character";
        if (XlsxWriterIsNonCharacter(text, i))
            return "holds U+FFFE or U+FFFF, characters an .xlsx file cannot hold";
    }
    return {};
}

// The value shown with a formula, for readers that compute nothing: the
// characters an XML text cannot hold are left out.
std::string XlsxWriterShownText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8CharLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        const char c = text[i];
        const bool control =
            static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
        if (!control && !XlsxWriterIsNonCharacter(text, i)) out.append(text, i, length);
        i += length;
    }
    return out;
}

// Whether libxlsxwriter's number text (16 significant digits) reads back as
// the value.
bool XlsxWriterKeepsNumber(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.16G", value);
    const std::optional<double> back = ReadNumberText(text);
    return back && *back == value;
}

// Rewrites the number texts of the listed cells (by sheet index, then
// "A1" address) in the written archive in their shortest exact form.
bool XlsxWriterExactNumbers(const std::string& archive,
                            const std::map<std::size_t, std::map<std::string, double>>& cells) {
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), 0, &error);
    if (!zip) return false;
    bool ok = true;
    for (const auto& [sheet, numbers] : cells) {
        const std::string part = "xl/worksheets/sheet" + std::to_string(sheet + 1) + ".xml";
        const zip_int64_t index = zip_name_locate(zip, part.c_str(), 0);
        zip_stat_t st;
        if (index < 0 || zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0) {
            ok = false;
            break;
        }
        std::string data(static_cast<std::size_t>(st.size), '\0');
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
        const bool read = file && zip_fread(file, data.data(), data.size()) ==
                                      static_cast<zip_int64_t>(data.size());
        if (file) zip_fclose(file);
        xmlDoc* doc =
            read ? xmlReadMemory(data.data(), static_cast<int>(data.size()), part.c_str(), nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)
                 : nullptr;
        if (!doc) {
            ok = false;
            break;
        }
        std::vector<xmlNode*> stack{xmlDocGetRootElement(doc)};
        while (!stack.empty()) {
            xmlNode* node = stack.back();
            stack.pop_back();
            for (xmlNode* c = node ? node->children : nullptr; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE) stack.push_back(c);
            if (!node || std::strcmp(reinterpret_cast<const char*>(node->name), "c") != 0) continue;
            xmlChar* r = xmlGetProp(node, reinterpret_cast<const xmlChar*>("r"));
            const auto it = r ? numbers.find(reinterpret_cast<const char*>(r)) : numbers.end();
            if (r) xmlFree(r);
            if (it == numbers.end()) continue;
            for (xmlNode* v = node->children; v; v = v->next)
                if (v->type == XML_ELEMENT_NODE &&
                    std::strcmp(reinterpret_cast<const char*>(v->name), "v") == 0)
                    xmlNodeSetContent(v, reinterpret_cast<const xmlChar*>(
                                             ShortestNumberText(it->second).c_str()));
        }
        xmlChar* out = nullptr;
        int size = 0;
        xmlDocDumpMemoryEnc(doc, &out, &size, "UTF-8");
        xmlFreeDoc(doc);
        void* copy = out ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
        if (copy) std::memcpy(copy, out, static_cast<std::size_t>(size));
        if (out) xmlFree(out);
        zip_source_t* source =
            copy ? zip_source_buffer(zip, copy, static_cast<zip_uint64_t>(size), 1) : nullptr;
        if (!source || zip_file_replace(zip, static_cast<zip_uint64_t>(index), source, 0) != 0) {
            if (source)
                zip_source_free(source);
            else
                std::free(copy);
            ok = false;
            break;
        }
    }
    if (!ok) {
        zip_discard(zip);
        return false;
    }
    return zip_close(zip) == 0;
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
    // Numbers that 16 significant digits do not keep: rewritten after.
    std::map<std::size_t, std::map<std::string, double>> exact;
    for (std::size_t i = 0; i < book.SheetCount(); ++i) {
        const Worksheet& sheet = book.Sheet(i);
        if (const std::string why = XlsxWriterUnwritable(sheet.Name()); !why.empty())
            fail("the name of sheet \"" + sheet.Name() + "\" " + why);
        lxw_worksheet* ws = workbook_add_worksheet(out, sheet.Name().c_str());
        if (!ws) fail("sheet \"" + sheet.Name() + "\" cannot be added");
        for (const auto& [pos, cell] : sheet.Cells()) {
            const std::string where = "sheet \"" + sheet.Name() + "\", cell " +
                                      ColumnLetters(pos.column) + std::to_string(pos.row);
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
                    if (!XlsxWriterKeepsNumber(cell.number))
                        exact[i][ColumnLetters(pos.column) + std::to_string(pos.row)] = cell.number;
                    break;
                case CellType::Text:
                    if (const std::string why = XlsxWriterNotUtf8(cell.text); !why.empty())
                        fail(where + ": the text " + why);
                    error = worksheet_write_string(
                        ws, row, column, XlsxWriterEscapeText(cell.text).c_str(), nullptr);
                    break;
                case CellType::Boolean:
                    error = worksheet_write_boolean(ws, row, column, cell.boolean ? 1 : 0, nullptr);
                    break;
                case CellType::Formula: {
                    if (const std::string why = XlsxWriterUnwritable(cell.text); !why.empty())
                        fail(where + ": a formula " + why);
                    // The file keeps a formula without its '=', and a reader
                    // puts one before what it finds unless it starts so.
                    if (cell.text.size() < 2 || cell.text[1] == '=')
                        fail(where + ": a formula must hold something after its single '='");
                    // The value the formula shows is stored with it, so that a
                    // reader that computes nothing shows it too.
                    const std::optional<Reference> target =
                        book.Resolve(std::string_view(cell.text).substr(1), &sheet);
                    const Cell* shown =
                        target ? &target->sheet->At(target->row, target->column) : nullptr;
                    if (shown && shown->type == CellType::Number)
                        error = worksheet_write_formula_num(ws, row, column, cell.text.c_str(),
                                                            nullptr, shown->number);
                    else
                        error = worksheet_write_formula_str(
                            ws, row, column, cell.text.c_str(), nullptr,
                            XlsxWriterShownText(book.DisplayText(sheet, pos.row, pos.column))
                                .c_str());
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
    if (!exact.empty() && !XlsxWriterExactNumbers(temporary, exact)) {
        std::filesystem::remove(temporary, ec);
        throw SpreadsheetError(path + ": the numbers of the workbook cannot be written exactly");
    }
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
        throw SpreadsheetError(path +
                               ": an .xls workbook can be read but not written; save as .xlsx");
    throw SpreadsheetError(path + ": not a workbook (.xlsx or .txt)");
}

}  // namespace Spreadsheet
