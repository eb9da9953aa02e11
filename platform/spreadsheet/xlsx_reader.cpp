// The .xlsx reader: the archive through libzip, its XML parts through
// libxml2 (no network, no external entities, libxml2's own limits on depth
// and entity expansion).

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <zip.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/spreadsheet/date_formats.h"
#include "platform/spreadsheet/references.h"
#include "platform/spreadsheet/workbook_files.h"

namespace Spreadsheet {

namespace {

// Turns the bytes of an .xlsx file into a Workbook. ReadXlsx opens an XlsxArchive over them and
// first loads what cells refer to by number, the shared strings and the date kinds of the cell
// formats, along with the date system. XlsxReadSheet then walks the rows of a worksheet and builds
// its cells from those tables, so they must be complete before the first sheet is read. Sheets are
// reached through the relationship ids that the workbook part gives. One cell count runs across
// all sheets, and input refused here leaves through XlsxArchive::Fail as a SpreadsheetError naming
// the file.
struct XlsxZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
// The xmlNode pointers used throughout point into their document, so they are good only while the
// XlsxDoc that owns it is in scope.
struct XlsxDocFreer {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using XlsxDoc = std::unique_ptr<xmlDoc, XlsxDocFreer>;

class XlsxArchive {
  public:
    // The archive reads from `bytes` in place (the 0 tells libzip not to free them), so the caller
    // must keep them alive as long as this object. Fail can be called from here because m_name is
    // already set by the initialiser list.
    XlsxArchive(std::span<const std::uint8_t> bytes, const std::string& name) : m_name(name) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!source) Fail("", "cannot be read as an archive");
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!archive) {
            // A failed open leaves the source with the caller; after a successful one the archive
            // owns it and frees it itself.
            zip_source_free(source);
            // The message belongs to `error`, so it is copied before zip_error_fini releases it.
            const std::string why = zip_error_strerror(&error);
            zip_error_fini(&error);
            Fail("", "is not an .xlsx workbook (" + why + ")");
        }
        zip_error_fini(&error);
        m_zip.reset(archive);
    }

    // Builds "file: part: what", or "file: what" when the part is empty, as in "book.xlsx:
    // xl/styles.xml: the part is missing". It throws and never returns, so callers go on without a
    // check, but must first release any handle that no owner holds.
    [[noreturn]] void Fail(const std::string& part, const std::string& what) const {
        throw SpreadsheetError(m_name + (part.empty() ? "" : ": " + part) + ": " + what);
    }

    bool Has(const std::string& part) const {
        // Index 0 is a valid entry; libzip reports a missing name with a negative number.
        return zip_name_locate(m_zip.get(), part.c_str(), 0) >= 0;
    }

    // The part unpacked; a part larger than kMaxPartBytes, damaged or
    // missing is refused.
    std::string Read(const std::string& part) const {
        const zip_int64_t index = zip_name_locate(m_zip.get(), part.c_str(), 0);
        if (index < 0) Fail(part, "the part is missing");
        zip_file_t* file = zip_fopen_index(m_zip.get(), static_cast<zip_uint64_t>(index), 0);
        if (!file) Fail(part, "the part cannot be unpacked");
        std::string data;
        char buffer[65536];
        for (;;) {
            const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
            if (got < 0) {
                zip_fclose(file);
                Fail(part, "the part is damaged");
            }
            if (got == 0) break;
            // Tested before the append, against the bytes really unpacked and not a size the
            // archive states, so `data` never grows past the limit. A part of exactly
            // kMaxPartBytes still passes.
            if (data.size() + static_cast<std::size_t>(got) > kMaxPartBytes) {
                zip_fclose(file);
                Fail(part,
                     "the part is larger than " + std::to_string(kMaxPartBytes >> 20) + " MB");
            }
            data.append(buffer, static_cast<std::size_t>(got));
        }
        // Closing can report an error too, so its result counts before the data is handed out.
        if (zip_fclose(file) != 0) Fail(part, "the part is damaged");
        return data;
    }

    XlsxDoc ReadXml(const std::string& part) const {
        const std::string data = Read(part);
        xmlDoc* doc =
            xmlReadMemory(data.data(), static_cast<int>(data.size()), part.c_str(), nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        // A document without a root element is refused along with one that does not parse. Callers
        // rely on this: they use the root element without testing it for null.
        if (!doc || !xmlDocGetRootElement(doc)) {
            if (doc) xmlFreeDoc(doc);
            Fail(part, "the part is not well-formed XML");
        }
        return XlsxDoc(doc);
    }

    const std::string& Name() const { return m_name; }

  private:
    std::string m_name;
    std::unique_ptr<zip_t, XlsxZipCloser> m_zip;
};

// Compares the local name, so a prefix in the file makes no difference: <x:row> matches "row" as
// <row> does. A null node gives false.
bool XlsxIs(const xmlNode* node, const char* localName) {
    return node && node->type == XML_ELEMENT_NODE &&
           std::strcmp(reinterpret_cast<const char*>(node->name), localName) == 0;
}

// An attribute by local name; `namespaced` picks the one in a namespace
// (r:id) or the one without.
std::optional<std::string> XlsxAttr(const xmlNode* node, const char* localName,
                                    bool namespaced = false) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), localName) != 0) continue;
        // An element may carry both a plain attribute and a prefixed one of the same local name;
        // the namespace test tells them apart.
        if ((a->ns != nullptr) != namespaced) continue;
        std::string value;
        // The value may be spread over several child nodes, so their contents are joined. An
        // attribute that is present but empty gives the empty text, unlike the nullopt of an
        // absent one.
        for (const xmlNode* t = a->children; t; t = t->next)
            if (t->content) value += reinterpret_cast<const char*>(t->content);
        return value;
    }
    return std::nullopt;
}

// Joins the element's own text and CDATA nodes; text inside child elements is left out, so callers
// must go down to the element that holds it.
std::string XlsxText(const xmlNode* node) {
    std::string text;
    for (const xmlNode* c = node->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
            text += reinterpret_cast<const char*>(c->content);
    return text;
}

// The cast is needed because std::isxdigit is undefined for negative values, which bytes of 0x80
// and up are where char is signed.
bool XlsxIsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Strings escape the characters XML cannot hold as "_xHHHH_" (and a
// literal "_x" of that form as "_x005F_xHHHH_"): each becomes its character.
std::string XlsxUnescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bound on i + 6 comes first, so the six characters after the underscore can be looked
        // at. Anything short of the full pattern is copied as it stands.
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && XlsxIsHex(text[i + 2]) &&
            XlsxIsHex(text[i + 3]) && XlsxIsHex(text[i + 4]) && XlsxIsHex(text[i + 5]) &&
            text[i + 6] == '_') {
            // Four hex digits are certain here, so std::stoul cannot throw and the code is at most
            // 0xFFFF, which takes three UTF-8 bytes at most.
            const unsigned code =
                static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
            if (code < 0x80) {
                out.push_back(static_cast<char>(code));
            } else if (code < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (code >> 6)));
                out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            } else {
                // For example "_x20AC_" gives E2 82 AC: 0x20AC >> 12 is 2, the middle six bits are
                // 02 and the last six 2C.
                out.push_back(static_cast<char>(0xE0 | (code >> 12)));
                out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            }
            // Six here and one from the loop skip all seven characters. In "_x005F_x0041_" the
            // first seven become "_" and the scan goes on at "x0041_", which no longer starts with
            // an underscore, so the result is the literal "_x0041_".
            i += 6;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

// The text of a shared or inline string: its <t>, or the <t> of each run
// <r>; phonetic runs are not part of it.
std::string XlsxStringItem(const xmlNode* item) {
    std::string text;
    // Phonetic runs have an element name of their own, <rPh>, which matches neither test and is
    // passed over.
    for (const xmlNode* c = item->children; c; c = c->next) {
        if (XlsxIs(c, "t")) {
            text += XlsxText(c);
        } else if (XlsxIs(c, "r")) {
            for (const xmlNode* t = c->children; t; t = t->next)
                if (XlsxIs(t, "t")) text += XlsxText(t);
        }
    }
    return XlsxUnescape(text);
}

// The first direct child of that name, or null; deeper elements are not searched. `node` itself
// must not be null.
const xmlNode* XlsxChild(const xmlNode* node, const char* localName) {
    for (const xmlNode* c = node->children; c; c = c->next)
        if (XlsxIs(c, localName)) return c;
    return nullptr;
}

// A relationship target relative to the folder of `from` ("xl/workbook.xml").
std::string XlsxResolveTarget(const std::string& from, const std::string& target) {
    // A leading slash means the root of the package, while archive entries carry no leading slash:
    // "/xl/styles.xml" names the entry "xl/styles.xml".
    if (!target.empty() && target.front() == '/') return target.substr(1);
    std::string folder =
        from.substr(0, from.rfind('/') == std::string::npos ? 0 : from.rfind('/') + 1);
    std::string rest = target;
    // Each "../" drops the last folder, whose closing slash is removed first so that rfind meets
    // the one before it. From "xl/worksheets/sheet1.xml", "../media/a.png" turns the folder
    // "xl/worksheets/" into "xl/" and gives "xl/media/a.png". Going above the root leaves the
    // folder empty.
    while (rest.rfind("../", 0) == 0) {
        rest.erase(0, 3);
        if (!folder.empty()) folder.pop_back();
        const std::size_t slash = folder.rfind('/');
        folder = slash == std::string::npos ? "" : folder.substr(0, slash + 1);
    }
    return folder + rest;
}

// Relationship id -> (type, target part) of one part's relationships.
std::map<std::string, std::pair<std::string, std::string>> XlsxRelationships(
    const XlsxArchive& zip, const std::string& part) {
    std::map<std::string, std::pair<std::string, std::string>> rels;
    const std::size_t slash = part.rfind('/');
    // The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels".
    const std::string relsPart = (slash == std::string::npos ? "" : part.substr(0, slash + 1)) +
                                 "_rels/" +
                                 part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
    // A part need not have relationships; without them the map is empty and no error is raised.
    if (!zip.Has(relsPart)) return rels;
    const XlsxDoc doc = zip.ReadXml(relsPart);
    for (const xmlNode* r = xmlDocGetRootElement(doc.get())->children; r; r = r->next) {
        if (!XlsxIs(r, "Relationship")) continue;
        const auto id = XlsxAttr(r, "Id");
        const auto type = XlsxAttr(r, "Type");
        const auto target = XlsxAttr(r, "Target");
        // An entry without an id or a target is of no use and is skipped, while a missing type is
        // kept as the empty text, which matches none of the endings looked for. When an id is
        // repeated, the last entry wins.
        if (!id || !target) continue;
        rels[*id] = {type.value_or(""), XlsxResolveTarget(part, *target)};
    }
    return rels;
}

// Relationship types are long URIs whose beginnings differ between variants of the format, so
// callers compare the last segment with its slash. The size test comes first because the
// subtraction would otherwise wrap around.
bool XlsxEndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Takes the whole text as a decimal number from 0 to INT32_MAX. An empty text, a space, a plus
// sign, trailing characters or a larger number is refused, with `what` naming the value in the
// message.
std::int32_t XlsxReadIndex(const XlsxArchive& zip, const std::string& part, const std::string& text,
                           const char* what) {
    std::int64_t value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < 0 || value > INT32_MAX)
        zip.Fail(part, std::string("bad ") + what + " \"" + text + "\"");
    return static_cast<std::int32_t>(value);
}

// What the styles part says of dates: the date kind of each cell format
// (by its index, the cells' "s"), and the date system.
struct XlsxDates {
    std::vector<DateKind> xfKinds;
    bool from1904 = false;
};

// The date kinds of the cell formats of the styles part; a workbook without
// one shows every number as a number.
std::vector<DateKind> XlsxCellFormatKinds(const XlsxArchive& zip, const std::string& part) {
    std::vector<DateKind> kinds;
    const XlsxDoc doc = zip.ReadXml(part);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // Collected before the cell formats are read, since those refer to these formats by id.
    std::map<std::uint32_t, DateKind> custom;
    if (const xmlNode* formats = XlsxChild(root, "numFmts")) {
        for (const xmlNode* f = formats->children; f; f = f->next) {
            if (!XlsxIs(f, "numFmt")) continue;
            const auto id = XlsxAttr(f, "numFmtId");
            const auto code = XlsxAttr(f, "formatCode");
            if (!id || !code) continue;
            custom[static_cast<std::uint32_t>(XlsxReadIndex(zip, part, *id, "number format"))] =
                NumberFormatDateKind(*code);
        }
    }
    if (const xmlNode* xfs = XlsxChild(root, "cellXfs")) {
        for (const xmlNode* xf = xfs->children; xf; xf = xf->next) {
            if (!XlsxIs(xf, "xf")) continue;
            const auto id = XlsxAttr(xf, "numFmtId");
            // A cell format without a number format id counts as format 0.
            const std::uint32_t index =
                id ? static_cast<std::uint32_t>(XlsxReadIndex(zip, part, *id, "number format")) : 0;
            // A format the file defines goes before the built-in one of the same id. One kind is
            // pushed for every <xf>, so that the position in `kinds` stays the index the cells
            // use.
            const auto found = custom.find(index);
            kinds.push_back(found != custom.end() ? found->second : BuiltInFormatDateKind(index));
        }
    }
    return kinds;
}

struct XlsxSharedFormula {
    std::int32_t row = 0, column = 0;
    std::string r1c1;  // the master's formula relative to its own cell
};

// Fills `sheet` from one worksheet part, throwing at the first cell it cannot accept. `strings`
// and `dates` must already be complete. `cellCount` is the running total of the whole workbook, so
// it is added to and not reset.
void XlsxReadSheet(const XlsxArchive& zip, const std::string& part,
                   const std::vector<std::string>& strings, const XlsxDates& dates,
                   Worksheet& sheet, std::size_t* cellCount) {
    const XlsxDoc doc = zip.ReadXml(part);
    const xmlNode* data = XlsxChild(xmlDocGetRootElement(doc.get()), "sheetData");
    if (!data) return;  // a sheet without cells
    // Keyed by the "si" text and made anew for each sheet, as these ids count within one sheet.
    std::map<std::string, XlsxSharedFormula> shared;
    std::int32_t rowNumber = 0;
    for (const xmlNode* rowNode = data->children; rowNode; rowNode = rowNode->next) {
        if (!XlsxIs(rowNode, "row")) continue;
        // The row number is optional: a row without one follows the row before it, so after r="5"
        // comes row 6. The range check below also keeps the increment from overflowing.
        if (const auto r = XlsxAttr(rowNode, "r"))
            rowNumber = XlsxReadIndex(zip, part, *r, "row number");
        else
            ++rowNumber;
        if (rowNumber < 1 || rowNumber > kMaxXlsxRows)
            zip.Fail(part, "row " + std::to_string(rowNumber) + " is outside the sheet");
        std::int32_t column = 0;
        for (const xmlNode* c = rowNode->children; c; c = c->next) {
            if (!XlsxIs(c, "c")) continue;
            std::int32_t row = rowNumber;
            // The reference is optional as well: after a cell at C4, one without a reference is at
            // D4. A given reference resets the count that later cells go on from.
            if (const auto r = XlsxAttr(c, "r")) {
                const auto address = ParseA1(*r);
                if (!address) zip.Fail(part, "bad cell reference \"" + *r + "\"");
                row = address->row;
                column = address->column;
            } else {
                ++column;
            }
            const std::string where = ColumnLetters(column) + std::to_string(row);
            if (row != rowNumber)
                zip.Fail(part, "cell " + where + " is not in row " + std::to_string(rowNumber));
            if (column < 1 || column > kMaxXlsxColumns)
                zip.Fail(part, "cell " + where + " is outside the sheet");
            const std::string type = XlsxAttr(c, "t").value_or("n");
            const xmlNode* f = XlsxChild(c, "f");
            const xmlNode* v = XlsxChild(c, "v");
            Cell cell;
            // A formula takes precedence over the cell's type and stored value, neither of which
            // is read here.
            if (f) {
                std::string text = XlsxText(f);
                const auto fType = XlsxAttr(f, "t");
                const auto si = XlsxAttr(f, "si");
                if (fType && *fType == "shared" && si) {
                    if (!text.empty()) {
                        // Kept relative to its own cell so that it can be moved. If C1 holds A1*2,
                        // that is the cell two columns to the left times 2, and a sharer at C5
                        // gets A5*2. The cell with the text must come before its sharers in the
                        // part.
                        shared[*si] = {row, column, FormulaA1ToR1C1(text, row, column)};
                    } else {
                        const auto master = shared.find(*si);
                        if (master == shared.end())
                            zip.Fail(part, "cell " + where + " shares formula " + *si +
                                               ", which no cell holds");
                        text = FormulaR1C1ToA1(master->second.r1c1, row, column);
                    }
                }
                // Also catches an empty formula that is not shared, or that gives no "si" to look
                // up.
                if (text.empty()) zip.Fail(part, "cell " + where + " holds an empty formula");
                cell = Cell::Formula(text);
            } else if (type == "inlineStr") {
                if (const xmlNode* is = XlsxChild(c, "is")) cell = Cell::Text(XlsxStringItem(is));
            } else if (v) {
                const std::string value = XlsxText(v);
                if (type == "s") {
                    // Indexes count from 0, so with 3 strings the last valid one is 2.
                    const std::int32_t index =
                        XlsxReadIndex(zip, part, value, "shared string index");
                    if (static_cast<std::size_t>(index) >= strings.size())
                        zip.Fail(part, "cell " + where + " names shared string " + value + " of " +
                                           std::to_string(strings.size()));
                    cell = Cell::Text(strings[static_cast<std::size_t>(index)]);
                } else if (type == "b") {
                    if (value != "0" && value != "1")
                        zip.Fail(part, "cell " + where + " holds a bad Boolean \"" + value + "\"");
                    cell = Cell::Boolean(value == "1");
                } else if (type == "str") {
                    cell = Cell::Text(value);
                } else if (type == "e") {
                    cell = Cell::Error(value);
                } else if (type == "d") {
                    cell = Cell::Date(value);
                } else if (type == "n") {
                    const auto number = ReadNumberText(value);
                    if (!number)
                        zip.Fail(part, "cell " + where + " holds a bad number \"" + value + "\"");
                    cell = Cell::Number(*number);
                    // A number in a date or time format is the date it shows.
                    if (const auto style = XlsxAttr(c, "s")) {
                        const auto xf =
                            static_cast<std::size_t>(XlsxReadIndex(zip, part, *style, "style"));
                        // A style index past the table, or a workbook without styles, means no
                        // date kind and not an error. If DateSerialText then gives no text, the
                        // cell stays the number set above.
                        const DateKind kind =
                            xf < dates.xfKinds.size() ? dates.xfKinds[xf] : DateKind::None;
                        if (const auto shown = DateSerialText(*number, kind, dates.from1904))
                            cell = Cell::Date(*shown);
                    }
                } else {
                    zip.Fail(part, "cell " + where + " has an unknown type \"" + type + "\"");
                }
            }
            // Cells with neither formula nor value, often there for their formatting alone, are
            // not stored and do not count towards the limit.
            if (cell.type == CellType::Empty) continue;
            if (++*cellCount > kMaxCells)
                zip.Fail(part,
                         "the workbook holds more than " + std::to_string(kMaxCells) + " cells");
            sheet.Set(row, column, std::move(cell));
        }
    }
}

}  // namespace

Workbook ReadXlsx(std::span<const std::uint8_t> bytes, const std::string& name) {
    // A static local is initialised once even when several threads arrive together, so libxml2 is
    // set up before the first parse.
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
    const XlsxArchive zip(bytes, name);

    std::string workbookPart = "xl/workbook.xml";
    for (const auto& [id, rel] : XlsxRelationships(zip, "_rels/.rels"))
        if (XlsxEndsWith(rel.first, "/officeDocument")) workbookPart = rel.second;
    if (!zip.Has(workbookPart)) zip.Fail(workbookPart, "the workbook part is missing");
    const auto rels = XlsxRelationships(zip, workbookPart);

    std::vector<std::string> strings;
    std::string stringsPart;
    for (const auto& [id, rel] : rels)
        if (XlsxEndsWith(rel.first, "/sharedStrings")) stringsPart = rel.second;
    // The usual name is tried when no relationship points to the strings. A part that a
    // relationship does name must exist, or ReadXml fails.
    if (stringsPart.empty() && zip.Has("xl/sharedStrings.xml"))
        stringsPart = "xl/sharedStrings.xml";
    if (!stringsPart.empty()) {
        const XlsxDoc doc = zip.ReadXml(stringsPart);
        // Other elements are skipped without taking a place, so a string's position equals its
        // index in the cells.
        for (const xmlNode* si = xmlDocGetRootElement(doc.get())->children; si; si = si->next)
            if (XlsxIs(si, "si")) strings.push_back(XlsxStringItem(si));
    }

    XlsxDates dates;
    std::string stylesPart;
    for (const auto& [id, rel] : rels)
        if (XlsxEndsWith(rel.first, "/styles")) stylesPart = rel.second;
    // Unlike the strings, a missing styles part is tolerated: xfKinds stays empty and numbers stay
    // numbers.
    if (!stylesPart.empty() && zip.Has(stylesPart))
        dates.xfKinds = XlsxCellFormatKinds(zip, stylesPart);

    Workbook book;
    std::size_t cellCount = 0;
    const XlsxDoc doc = zip.ReadXml(workbookPart);
    if (const xmlNode* pr = XlsxChild(xmlDocGetRootElement(doc.get()), "workbookPr")) {
        const auto system = XlsxAttr(pr, "date1904");
        // Must be set before the sheet loop, since XlsxReadSheet turns serial numbers into dates
        // with it. An absent attribute means false.
        dates.from1904 = system && (*system == "1" || *system == "true");
    }
    const xmlNode* sheets = XlsxChild(xmlDocGetRootElement(doc.get()), "sheets");
    if (!sheets) zip.Fail(workbookPart, "the workbook lists no sheets");
    for (const xmlNode* s = sheets->children; s; s = s->next) {
        if (!XlsxIs(s, "sheet")) continue;
        const auto sheetName = XlsxAttr(s, "name");
        // This is the prefixed r:id, the key into `rels`.
        const auto rid = XlsxAttr(s, "id", true);
        if (!sheetName || !rid) zip.Fail(workbookPart, "a sheet without a name or a part");
        const auto rel = rels.find(*rid);
        if (rel == rels.end()) zip.Fail(workbookPart, "sheet \"" + *sheetName + "\" names no part");
        Worksheet* sheet = nullptr;
        // Add's own error knows nothing of the file, so it is thrown again with the file and part
        // in front. The sheet is added whatever its type, so a chart sheet keeps its place in the
        // workbook as an empty sheet. The pointer is used only before the next Add.
        try {
            sheet = &book.Add(*sheetName);
        } catch (const SpreadsheetError& e) {
            zip.Fail(workbookPart, e.what());
        }
        // Chart sheets and dialog sheets hold no cells.
        if (XlsxEndsWith(rel->second.first, "/worksheet"))
            XlsxReadSheet(zip, rel->second.second, strings, dates, *sheet, &cellCount);
    }
    return book;
}

Workbook ReadXlsxFile(const std::string& path) {
    const std::string text = ReadWorkbookBytes(path);
    // ReadXlsx takes unsigned bytes, hence the copy; it lives until the call returns, as the
    // archive reads from it in place. The path serves as the name in error messages.
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return ReadXlsx(bytes, path);
}

}  // namespace Spreadsheet
