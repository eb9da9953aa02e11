// The old binary .xls reader: the workbook stream of the compound file, its
// records read here with every length and index checked against the record
// that holds it (no library is handed the file, so none can read past its
// buffers on a damaged one).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "platform/spreadsheet/compound_file.h"
#include "platform/spreadsheet/date_formats.h"
#include "platform/spreadsheet/references.h"
#include "platform/spreadsheet/workbook_files.h"

namespace Spreadsheet {

namespace {

// Record identifiers of the workbook stream.
constexpr std::uint16_t kXlsFormula = 0x0006;
constexpr std::uint16_t kXlsEof = 0x000A;
constexpr std::uint16_t kXlsFilePass = 0x002F;
constexpr std::uint16_t kXlsDateMode = 0x0022;
constexpr std::uint16_t kXlsContinue = 0x003C;
constexpr std::uint16_t kXlsBoundSheet = 0x0085;
constexpr std::uint16_t kXlsExternSheet = 0x0017;
constexpr std::uint16_t kXlsSupBook = 0x01AE;
constexpr std::uint16_t kXlsMulRk = 0x00BD;
constexpr std::uint16_t kXlsRString = 0x00D6;
constexpr std::uint16_t kXlsXf = 0x00E0;
constexpr std::uint16_t kXlsSst = 0x00FC;
constexpr std::uint16_t kXlsLabelSst = 0x00FD;
constexpr std::uint16_t kXlsNumber = 0x0203;
constexpr std::uint16_t kXlsLabel = 0x0204;
constexpr std::uint16_t kXlsBoolErr = 0x0205;
constexpr std::uint16_t kXlsRk = 0x027E;
constexpr std::uint16_t kXlsFormat = 0x041E;
constexpr std::uint16_t kXlsBof = 0x0809;
// A BOF's version for the Excel 97 to 2003 format, the only one read.
constexpr std::uint16_t kXlsBiff8 = 0x0600;
// The largest record body the format allows.
constexpr std::size_t kXlsMaxRecord = 8224;
// The most sheets read: far beyond any workbook of label data (each sheet's
// name is compared with every other's).
constexpr std::size_t kXlsMaxSheets = 4096;
// The largest file read: far beyond any workbook of label data.
constexpr std::size_t kXlsMaxFileBytes = 256u << 20;

// A record: its identifier and where its body lies in the stream.
struct XlsRecord {
    std::uint16_t id = 0;
    std::size_t at = 0;
    std::size_t size = 0;
};

// The records of a stream from `at` on; a record that claims more than the
// format allows or runs past the stream's end is an error.
class XlsRecords {
  public:
    XlsRecords(const std::vector<std::uint8_t>& stream, std::size_t at, const std::string& path)
        : m_s(stream), m_at(at), m_path(path) {}

    bool Next(XlsRecord* record) {
        if (m_at + 4 > m_s.size()) return false;
        record->id = CompoundU16(m_s, m_at);
        record->size = CompoundU16(m_s, m_at + 2);
        record->at = m_at + 4;
        if (record->size > kXlsMaxRecord || record->at + record->size > m_s.size())
            throw SpreadsheetError(m_path + ": the record at byte " + std::to_string(m_at) +
                                   " of the workbook stream runs past its end");
        m_at = record->at + record->size;
        return true;
    }
    // The next record's identifier, or none at the end.
    std::optional<std::uint16_t> PeekId() const {
        if (m_at + 4 > m_s.size()) return std::nullopt;
        return CompoundU16(m_s, m_at);
    }

  private:
    const std::vector<std::uint8_t>& m_s;
    std::size_t m_at;
    const std::string& m_path;
};

void XlsAppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD.
std::string XlsUtf8(const std::vector<std::uint16_t>& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            XlsAppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            XlsAppendUtf8(out, 0xFFFD);
        } else {
            XlsAppendUtf8(out, u);
        }
    }
    return out;
}

// Reads the bodies of a record and the CONTINUE records after it as one,
// with the format's rule for a text cut by a record boundary: its
// characters go on in the next record after a byte that says again whether
// they are one byte or two wide.
class XlsPieces {
  public:
    XlsPieces(const std::vector<std::uint8_t>& stream, std::vector<XlsRecord> pieces,
              const std::string& what)
        : m_s(stream), m_pieces(std::move(pieces)), m_what(what) {}

    std::uint8_t U8() {
        Fill();
        return m_s[m_pieces[m_piece].at + m_pos++];
    }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::uint32_t U32() {
        const std::uint32_t low = U16();
        return low | (static_cast<std::uint32_t>(U16()) << 16);
    }
    void Skip(std::uint64_t bytes) {
        while (bytes > 0) {
            Fill();
            const std::size_t here = std::min<std::uint64_t>(bytes, Left());
            m_pos += here;
            bytes -= here;
        }
    }
    // A text of `count` characters whose first ones are as wide as `flags`
    // says.
    std::string Characters(std::size_t count, std::uint8_t flags) {
        std::vector<std::uint16_t> units;
        units.reserve(std::min<std::size_t>(count, kXlsMaxRecord));
        bool wide = (flags & 1) != 0;
        while (units.size() < count) {
            if (Left() == 0) {
                // A text cut here goes on in a CONTINUE record, after its
                // own width byte.
                Fill();
                wide = (U8() & 1) != 0;
            }
            units.push_back(wide ? U16() : U8());
        }
        return XlsUtf8(units);
    }
    // An XLUnicodeRichExtendedString: the form of the shared strings.
    std::string RichString() {
        const std::uint16_t count = U16();
        const std::uint8_t flags = U8();
        const std::uint16_t runs = (flags & 0x08) != 0 ? U16() : 0;
        const std::uint32_t extension = (flags & 0x04) != 0 ? U32() : 0;
        std::string text = Characters(count, flags);
        Skip(std::uint64_t{4} * runs + extension);
        return text;
    }

  private:
    std::size_t Left() const {
        return m_piece < m_pieces.size() ? m_pieces[m_piece].size - m_pos : 0;
    }
    // Moves past exhausted pieces; there must be a byte to read.
    void Fill() {
        while (m_piece < m_pieces.size() && m_pos >= m_pieces[m_piece].size) {
            ++m_piece;
            m_pos = 0;
        }
        if (m_piece >= m_pieces.size()) throw SpreadsheetError(m_what + " runs past its record");
    }

    const std::vector<std::uint8_t>& m_s;
    std::vector<XlsRecord> m_pieces;
    std::size_t m_piece = 0, m_pos = 0;
    std::string m_what;
};

// A record's body alone: every read must lie inside it.
class XlsBody {
  public:
    XlsBody(const std::vector<std::uint8_t>& stream, const XlsRecord& record,
            const std::string& what)
        : m_pieces(stream, {record}, what) {}
    std::uint8_t U8() { return m_pieces.U8(); }
    std::uint16_t U16() { return m_pieces.U16(); }
    std::uint32_t U32() { return m_pieces.U32(); }
    double F64() {
        std::uint64_t bits = U32();
        bits |= static_cast<std::uint64_t>(U32()) << 32;
        double value = 0;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A text with a 16-bit (LABEL, FORMAT) or 8-bit (sheet name) count.
    std::string Text16() {
        const std::uint16_t count = U16();
        return m_pieces.Characters(count, U8());
    }
    std::string Text8() {
        const std::uint8_t count = U8();
        return m_pieces.Characters(count, U8());
    }

  private:
    XlsPieces m_pieces;
};

// An RK number: a 30-bit integer or the high 30 bits of a double, either
// perhaps to be divided by 100.
double XlsRkValue(std::uint32_t rk) {
    double value = 0;
    if ((rk & 2) != 0) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) != 0 ? value / 100 : value;
}

// The text of an error cell's code.
std::string XlsErrorText(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        default:
            return "#N/A";
    }
}

// A sheet name as a reference writes it: quoted with ' (a quote in it
// doubled) unless it is letters, digits, '_' and '.' not starting with a
// digit.
std::string XlsSheetPrefix(const std::string& name) {
    bool plain = !name.empty() && !(name.front() >= '0' && name.front() <= '9');
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '.'))
            plain = false;
    if (plain) return name + "!";
    std::string quoted = "'";
    for (const char c : name) {
        quoted.push_back(c);
        if (c == '\'') quoted.push_back('\'');
    }
    return quoted + "'!";
}

struct XlsSheetEntry {
    std::string name;
    std::uint32_t at = 0;
};

// What the workbook globals say: the sheets, the shared strings, the date
// kind of each cell format and the date system.
struct XlsGlobals {
    std::vector<XlsSheetEntry> sheets;
    // Every sheet's name in the workbook's order, charts and macro sheets
    // too: the sheet numbers of references count them all.
    std::vector<std::string> allSheetNames;
    // The references to sheets that formulas name by number: for each, the
    // first and last sheet (by number), or none for a sheet of another
    // workbook.
    std::vector<std::optional<std::pair<std::int32_t, std::int32_t>>> externSheets;
    std::vector<std::string> strings;
    std::vector<DateKind> xfKinds;
    bool from1904 = false;
};

// One corner of a reference in A1 form: the row and the column word of a
// BIFF8 reference (the column's low 14 bits, bit 14 set for a relative
// column, bit 15 for a relative row), with '$' before each absolute part.
std::string XlsCellText(std::uint16_t row, std::uint16_t columnWord) {
    const std::int32_t column = (columnWord & 0x3FFF) + 1;
    return ((columnWord & 0x4000) != 0 ? "" : "$") + ColumnLetters(column) +
           ((columnWord & 0x8000) != 0 ? "" : "$") + std::to_string(std::int32_t{row} + 1);
}

// The text of a cell's parsed formula (its tokens, `size` bytes at the
// body's place), or none for a formula of anything beyond references,
// constants and operators (functions, names, shared and array formulas):
// such a formula reads as one that resolves to nothing. Every token's
// length is checked against the formula's.
std::optional<std::string> XlsFormulaText(XlsBody& body, std::size_t size,
                                          const XlsGlobals& globals) {
    std::vector<std::string> stack;
    std::size_t used = 0;
    auto take = [&](std::size_t bytes) {
        if (used + bytes > size) throw SpreadsheetError("");
        used += bytes;
    };
    auto u8 = [&] {
        take(1);
        return body.U8();
    };
    auto u16 = [&] {
        take(2);
        return body.U16();
    };
    // The sheet a reference's sheet-reference number names, with its '!'.
    auto sheetOf = [&](std::uint16_t index) -> std::optional<std::string> {
        if (index >= globals.externSheets.size() || !globals.externSheets[index])
            return std::nullopt;
        const auto [first, last] = *globals.externSheets[index];
        // A reference across several sheets names no one table.
        if (first != last || static_cast<std::size_t>(first) >= globals.allSheetNames.size())
            return std::nullopt;
        return XlsSheetPrefix(globals.allSheetNames[static_cast<std::size_t>(first)]);
    };
    static const char* const kBinary[] = {
        "+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
    try {
        while (used < size) {
            const std::uint8_t token = u8();
            // Reference tokens come in three classes (0x20, 0x40, 0x60 set)
            // that differ only in how a function takes them.
            const std::uint8_t base = token >= 0x20 ? (token & 0x1F) | 0x20 : token;
            if (token >= 0x03 && token <= 0x11) {
                if (stack.size() < 2) return std::nullopt;
                std::string right = std::move(stack.back());
                stack.pop_back();
                stack.back() += kBinary[token - 0x03] + right;
            } else if (token >= 0x12 && token <= 0x15) {
                if (stack.empty()) return std::nullopt;
                std::string& top = stack.back();
                top = token == 0x12   ? "+" + top
                      : token == 0x13 ? "-" + top
                      : token == 0x14 ? top + "%"
                                      : "(" + top + ")";
            } else if (token == 0x17) {
                const std::uint8_t count = u8();
                const std::uint8_t flags = u8();
                const std::size_t bytes = (flags & 1) != 0 ? 2u * count : count;
                take(bytes);
                std::vector<std::uint16_t> units;
                for (std::uint8_t i = 0; i < count; ++i)
                    units.push_back((flags & 1) != 0 ? body.U16() : body.U8());
                std::string text = "\"";
                for (const char c : XlsUtf8(units)) {
                    text.push_back(c);
                    if (c == '"') text.push_back('"');
                }
                stack.push_back(text + "\"");
            } else if (token == 0x19) {
                // Attributes: spaces and volatility change nothing; the
                // others go with functions, which are not read.
                const std::uint8_t kind = u8();
                u16();
                if (kind != 0x40 && kind != 0x01 && kind != 0x00) return std::nullopt;
            } else if (token == 0x1C) {
                stack.push_back(XlsErrorText(u8()));
            } else if (token == 0x1D) {
                stack.push_back(u8() != 0 ? "TRUE" : "FALSE");
            } else if (token == 0x1E) {
                stack.push_back(std::to_string(u16()));
            } else if (token == 0x1F) {
                take(8);
                std::uint64_t bits = body.U32();
                bits |= static_cast<std::uint64_t>(body.U32()) << 32;
                double value = 0;
                std::memcpy(&value, &bits, sizeof value);
                if (!std::isfinite(value)) return std::nullopt;
                stack.push_back(ShortestNumberText(value));
            } else if (base == 0x24) {
                const std::uint16_t row = u16(), column = u16();
                stack.push_back(XlsCellText(row, column));
            } else if (base == 0x25) {
                const std::uint16_t row1 = u16(), row2 = u16(), column1 = u16(), column2 = u16();
                stack.push_back(XlsCellText(row1, column1) + ":" + XlsCellText(row2, column2));
            } else if (base == 0x3A) {
                const std::uint16_t index = u16(), row = u16(), column = u16();
                const auto sheet = sheetOf(index);
                if (!sheet) return std::nullopt;
                stack.push_back(*sheet + XlsCellText(row, column));
            } else if (base == 0x3B) {
                const std::uint16_t index = u16(), row1 = u16(), row2 = u16(), column1 = u16(),
                                    column2 = u16();
                const auto sheet = sheetOf(index);
                if (!sheet) return std::nullopt;
                stack.push_back(*sheet + XlsCellText(row1, column1) + ":" +
                                XlsCellText(row2, column2));
            } else {
                return std::nullopt;
            }
            // The longest formula a cell holds.
            if (!stack.empty() && stack.back().size() > 8192) return std::nullopt;
        }
    } catch (const SpreadsheetError&) {
        // A token that runs past the formula, or past the record.
        return std::nullopt;
    }
    if (stack.size() != 1) return std::nullopt;
    return "=" + stack.front();
}

XlsGlobals XlsReadGlobals(const std::vector<std::uint8_t>& stream, const std::string& path) {
    XlsRecords records(stream, 0, path);
    XlsRecord record;
    if (!records.Next(&record) || record.id != kXlsBof || record.size < 4)
        throw SpreadsheetError(path + ": the workbook stream does not start as a workbook does");
    {
        XlsBody bof(stream, record, path + ": the workbook's first record");
        if (bof.U16() != kXlsBiff8)
            throw SpreadsheetError(path +
                                   ": a workbook of Excel 95 or older is not read; save it as "
                                   ".xlsx or as an Excel 97-2003 workbook");
    }
    XlsGlobals globals;
    std::map<std::uint16_t, DateKind> formats;
    std::vector<std::uint16_t> xfFormats;
    std::vector<bool> supBookIsSelf;
    while (records.Next(&record)) {
        const std::string where = path + ": record " + std::to_string(record.id) + " at byte " +
                                  std::to_string(record.at - 4) + " of the workbook stream";
        if (record.id == kXlsEof) break;
        switch (record.id) {
            case kXlsFilePass:
                throw SpreadsheetError(path +
                                       ": the workbook is protected by a password and is not read");
            case kXlsDateMode: {
                XlsBody body(stream, record, where);
                globals.from1904 = body.U16() != 0;
                break;
            }
            case kXlsBoundSheet: {
                XlsBody body(stream, record, where);
                XlsSheetEntry entry;
                entry.at = body.U32();
                body.U8();  // visible, hidden or very hidden: all are read
                const std::uint8_t type = body.U8();
                entry.name = body.Text8();
                // Worksheets only: chart and macro sheets hold no cells.
                globals.allSheetNames.push_back(entry.name);
                if (type == 0) globals.sheets.push_back(std::move(entry));
                if (globals.sheets.size() > kXlsMaxSheets)
                    throw SpreadsheetError(path + ": the workbook has more than " +
                                           std::to_string(kXlsMaxSheets) + " sheets");
                break;
            }
            case kXlsSupBook: {
                // The workbook's own sheets are the book whose body is the
                // sheet count and the mark 0x0401; any other names a file.
                XlsBody body(stream, record, where);
                body.U16();
                supBookIsSelf.push_back(record.size == 4 && body.U16() == 0x0401);
                break;
            }
            case kXlsExternSheet: {
                std::vector<XlsRecord> pieces{record};
                while (records.PeekId() == kXlsContinue) {
                    records.Next(&record);
                    pieces.push_back(record);
                }
                XlsPieces body(stream, std::move(pieces), where + " (the sheet references)");
                const std::uint16_t count = body.U16();
                for (std::uint16_t i = 0; i < count; ++i) {
                    const std::uint16_t book = body.U16();
                    const auto first = static_cast<std::int16_t>(body.U16());
                    const auto last = static_cast<std::int16_t>(body.U16());
                    if (book < supBookIsSelf.size() && supBookIsSelf[book] && first >= 0 &&
                        last >= first)
                        globals.externSheets.emplace_back(std::pair{first, last});
                    else
                        globals.externSheets.emplace_back(std::nullopt);
                }
                break;
            }
            case kXlsFormat: {
                XlsBody body(stream, record, where);
                const std::uint16_t index = body.U16();
                formats[index] = NumberFormatDateKind(body.Text16());
                break;
            }
            case kXlsXf: {
                XlsBody body(stream, record, where);
                body.U16();  // the font
                xfFormats.push_back(body.U16());
                break;
            }
            case kXlsSst: {
                std::vector<XlsRecord> pieces{record};
                while (records.PeekId() == kXlsContinue) {
                    records.Next(&record);
                    pieces.push_back(record);
                }
                XlsPieces sst(stream, std::move(pieces), where + " (the shared strings)");
                sst.U32();  // uses of the strings in the workbook
                const std::uint32_t count = sst.U32();
                // Each string takes at least three bytes: the count cannot
                // promise more than the stream holds.
                if (count > stream.size() / 3)
                    throw SpreadsheetError(where + ": more shared strings than the file holds");
                globals.strings.reserve(count);
                for (std::uint32_t i = 0; i < count; ++i)
                    globals.strings.push_back(sst.RichString());
                break;
            }
            default:
                break;
        }
    }
    for (const std::uint16_t index : xfFormats) {
        const auto found = formats.find(index);
        globals.xfKinds.push_back(found != formats.end() ? found->second
                                                         : BuiltInFormatDateKind(index));
    }
    return globals;
}

}  // namespace

Workbook ReadXlsFile(const std::string& path) {
    CFile file;
    OpenWorkbookFile(path, file);
    std::vector<std::uint8_t> bytes;
    {
        const std::string text = ReadWorkbookBytes(file, path);
        if (text.size() > kXlsMaxFileBytes)
            throw SpreadsheetError(path + ": the file is larger than an .xls workbook is read (" +
                                   std::to_string(kXlsMaxFileBytes >> 20) + " MB)");
        bytes.assign(text.begin(), text.end());
    }
    CompoundFile compound(bytes);
    if (!compound.Open())
        throw SpreadsheetError(path + ": not an .xls workbook (no sound compound file)");
    std::vector<std::uint8_t> stream;
    if (!compound.Stream("Workbook", &stream)) {
        if (compound.Stream("Book", &stream))
            throw SpreadsheetError(path +
                                   ": a workbook of Excel 95 or older is not read; save it as "
                                   ".xlsx or as an Excel 97-2003 workbook");
        throw SpreadsheetError(path + ": not an .xls workbook (no workbook stream)");
    }
    const XlsGlobals globals = XlsReadGlobals(stream, path);
    Workbook book;
    std::size_t cellCount = 0;
    // Each sheet's records follow the last one's: a sheet that starts inside
    // another is refused, so that no record is walked twice.
    std::size_t walked = 0;
    for (const XlsSheetEntry& entry : globals.sheets) {
        Worksheet* sheet = nullptr;
        try {
            sheet = &book.Add(entry.name);
        } catch (const SpreadsheetError& e) {
            throw SpreadsheetError(path + ": " + e.what());
        }
        const std::string where = path + ": sheet \"" + sheet->Name() + "\"";
        if (entry.at < walked)
            throw SpreadsheetError(where + ": its records lie inside another sheet's");
        XlsRecords records(stream, entry.at, path);
        XlsRecord record;
        if (!records.Next(&record) || record.id != kXlsBof)
            throw SpreadsheetError(where + ": its records are not where the workbook says");
        auto put = [&](std::uint16_t row, std::uint16_t column, Cell cell) {
            if (++cellCount > kMaxCells)
                throw SpreadsheetError(path + ": the workbook holds more than " +
                                       std::to_string(kMaxCells) + " cells");
            sheet->Set(std::int32_t{row} + 1, std::int32_t{column} + 1, std::move(cell));
        };
        auto number = [&](std::uint16_t row, std::uint16_t column, std::uint16_t xf, double value) {
            // The format stores finite numbers only.
            if (!std::isfinite(value))
                throw SpreadsheetError(where + ", cell " + ColumnLetters(column + 1) +
                                       std::to_string(row + 1) + ": not a number");
            const DateKind kind =
                xf < globals.xfKinds.size() ? globals.xfKinds[xf] : DateKind::None;
            if (kind != DateKind::None) {
                if (const auto text = DateSerialText(value, kind, globals.from1904)) {
                    put(row, column, Cell::Date(*text));
                    return;
                }
            }
            put(row, column, Cell::Number(value));
        };
        // Embedded charts nest their own BOF and EOF inside the sheet's.
        int depth = 1;
        while (depth > 0 && records.Next(&record)) {
            walked = record.at + record.size;
            const std::string what = where + ", record " + std::to_string(record.id) + " at byte " +
                                     std::to_string(record.at - 4);
            if (record.id == kXlsBof) {
                ++depth;
                continue;
            }
            if (record.id == kXlsEof) {
                --depth;
                continue;
            }
            if (depth != 1) continue;
            switch (record.id) {
                case kXlsNumber: {
                    XlsBody body(stream, record, what);
                    const std::uint16_t row = body.U16(), column = body.U16(), xf = body.U16();
                    number(row, column, xf, body.F64());
                    break;
                }
                case kXlsRk: {
                    XlsBody body(stream, record, what);
                    const std::uint16_t row = body.U16(), column = body.U16(), xf = body.U16();
                    number(row, column, xf, XlsRkValue(body.U32()));
                    break;
                }
                case kXlsMulRk: {
                    XlsBody body(stream, record, what);
                    if (record.size < 6 || (record.size - 6) % 6 != 0)
                        throw SpreadsheetError(what + ": its length is not that of its cells");
                    const std::uint16_t row = body.U16(), first = body.U16();
                    const std::size_t cells = (record.size - 6) / 6;
                    for (std::size_t i = 0; i < cells; ++i) {
                        const std::uint16_t xf = body.U16();
                        const double value = XlsRkValue(body.U32());
                        if (first + i > 0xFF)
                            throw SpreadsheetError(what + ": its cells run past column IV");
                        number(row, static_cast<std::uint16_t>(first + i), xf, value);
                    }
                    break;
                }
                case kXlsLabelSst: {
                    XlsBody body(stream, record, what);
                    const std::uint16_t row = body.U16(), column = body.U16();
                    body.U16();
                    const std::uint32_t index = body.U32();
                    if (index >= globals.strings.size())
                        throw SpreadsheetError(what + ": it names shared string " +
                                               std::to_string(index) + " of " +
                                               std::to_string(globals.strings.size()));
                    put(row, column, Cell::Text(globals.strings[index]));
                    break;
                }
                case kXlsLabel:
                case kXlsRString: {
                    XlsBody body(stream, record, what);
                    const std::uint16_t row = body.U16(), column = body.U16();
                    body.U16();
                    put(row, column, Cell::Text(body.Text16()));
                    break;
                }
                case kXlsBoolErr: {
                    XlsBody body(stream, record, what);
                    const std::uint16_t row = body.U16(), column = body.U16();
                    body.U16();
                    const std::uint8_t value = body.U8();
                    if (body.U8() == 0)
                        put(row, column, Cell::Boolean(value != 0));
                    else
                        put(row, column, Cell::Error(XlsErrorText(value)));
                    break;
                }
                case kXlsFormula: {
                    // A formula of references, constants and operators is
                    // read as its text ("=Splines!$A$1" names a curve's
                    // table); any other is kept as a formula that names its
                    // own cell and resolves to nothing, so that a reader
                    // reports it instead of taking it as empty.
                    XlsBody body(stream, record, what);
                    const std::uint16_t row = body.U16(), column = body.U16();
                    std::optional<std::string> text;
                    // Format, cached value (8), flags, a reserved word (4),
                    // then the length of the tokens and the tokens.
                    constexpr std::size_t kTokensAt = 22;
                    if (record.size >= kTokensAt) {
                        for (std::size_t skip = 4; skip < kTokensAt - 2; ++skip) body.U8();
                        const std::uint16_t size = body.U16();
                        if (size <= record.size - kTokensAt)
                            text = XlsFormulaText(body, size, globals);
                    }
                    put(row, column,
                        Cell::Formula(text ? *text
                                           : "=" + XlsSheetPrefix(sheet->Name()) +
                                                 ColumnLetters(column + 1) +
                                                 std::to_string(row + 1) +
                                                 " (a formula of an .xls workbook that is not "
                                                 "read: only references and plain arithmetic "
                                                 "are)"));
                    break;
                }
                default:
                    break;
            }
        }
    }
    return book;
}

}  // namespace Spreadsheet
