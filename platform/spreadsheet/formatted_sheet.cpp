/*
 * Gathers cell values, formats, merges and column widths in memory and writes them as an .xlsx
 * file with libxlsxwriter. The setters here go through ForEach, which checks the range and gives
 * each cell in it an entry in m_formats; the writer walks those entries, so a cell with a value is
 * found there too. Rows and columns count from 1 in a sheet and from 0 in the library. The file is
 * built under a temporary name and renamed to its path once it is complete.
 */
#include "platform/spreadsheet/formatted_sheet.h"

#include <unistd.h>
#include <xlsxwriter.h>

#include <filesystem>
#include <system_error>
#include <tuple>

#include "platform/spreadsheet/workbook_files.h"

namespace Spreadsheet {

// Orders formats so that they can be keys of the writer's map. A field missing from either list
// would let two different formats pass for one, and the second would be written with the look of
// the first.
bool CellFormat::operator<(const CellFormat& o) const {
    return std::tie(horizontal, verticalCenter, upward, numberFormat, fontName, fontSize, italic,
                    thinEdge, shade) < std::tie(o.horizontal, o.verticalCenter, o.upward,
                                                o.numberFormat, o.fontName, o.fontSize, o.italic,
                                                o.thinEdge, o.shade);
}

// Calls `f` with the format, row and column of each cell, both ends of the range included. Looking
// a format up creates it when the cell has none yet.
template <class F>
void FormattedSheet::ForEach(const CellRange& range, F&& f) {
    // The whole range is checked before the loop, so a refused call leaves no cell changed.
    if (range.row1 < 1 || range.column1 < 1 || range.row2 < range.row1 ||
        range.column2 < range.column1 || range.row2 > kMaxXlsxRows ||
        range.column2 > kMaxXlsxColumns)
        throw SpreadsheetError("sheet \"" + m_name + "\": a range outside the sheet");
    for (std::int32_t r = range.row1; r <= range.row2; ++r)
        for (std::int32_t c = range.column1; c <= range.column2; ++c) f(m_formats[{r, c}], r, c);
}

void FormattedSheet::SetNumber(std::int32_t row, std::int32_t column, double value) {
    // The empty action is not idle: the call checks the position and creates the format entry
    // without which the writer would pass over this value.
    ForEach({row, column, row, column}, [](CellFormat&, int, int) {});
    m_values[{row, column}] = Cell::Number(value);
}

void FormattedSheet::SetText(std::int32_t row, std::int32_t column, std::string value) {
    ForEach({row, column, row, column}, [](CellFormat&, int, int) {});
    // Replaces whatever value the cell had, a number included.
    m_values[{row, column}] = Cell::Text(std::move(value));
}

const Cell& FormattedSheet::At(std::int32_t row, std::int32_t column) const {
    // One shared empty cell answers for positions without a value, so a lookup never adds an
    // entry.
    static const Cell empty;
    const auto it = m_values.find({row, column});
    return it == m_values.end() ? empty : it->second;
}

void FormattedSheet::SetAlignment(const CellRange& range, HAlign align) {
    ForEach(range, [&](CellFormat& f, int, int) { f.horizontal = align; });
}
void FormattedSheet::SetVerticalCenter(const CellRange& range) {
    ForEach(range, [](CellFormat& f, int, int) { f.verticalCenter = true; });
}
void FormattedSheet::SetUpward(const CellRange& range) {
    ForEach(range, [](CellFormat& f, int, int) { f.upward = true; });
}
void FormattedSheet::SetNumberFormat(const CellRange& range, const std::string& format) {
    ForEach(range, [&](CellFormat& f, int, int) { f.numberFormat = format; });
}
void FormattedSheet::SetFont(const CellRange& range, const std::string& name, double size) {
    ForEach(range, [&](CellFormat& f, int, int) {
        f.fontName = name;
        f.fontSize = size;
    });
}
void FormattedSheet::SetItalic(const CellRange& range, bool italic) {
    ForEach(range, [&](CellFormat& f, int, int) { f.italic = italic; });
}
void FormattedSheet::ThinEdge(const CellRange& range, Edge edge) {
    ForEach(range, [&](CellFormat& f, int r, int c) {
        // Only cells on the named side get the line: for rows 2 to 4 and Edge::Bottom, those in
        // row 4. The others still gain a format entry. Lines from earlier calls stay, so four
        // calls draw a box.
        const bool on = (edge == Edge::Bottom && r == range.row2) ||
                        (edge == Edge::Top && r == range.row1) ||
                        (edge == Edge::Left && c == range.column1) ||
                        (edge == Edge::Right && c == range.column2);
        if (on) f.thinEdge[static_cast<std::size_t>(edge)] = true;
    });
}
void FormattedSheet::Shade(const CellRange& range, std::uint32_t rgb) {
    ForEach(range, [&](CellFormat& f, int, int) { f.shade = rgb; });
}
void FormattedSheet::Merge(const CellRange& range) {
    // Creates the format entries the writer relies on when it looks up the range's first cell.
    ForEach(range, [](CellFormat&, int, int) {});
    m_merges.push_back(range);
}
void FormattedSheet::SetColumnWidth(std::int32_t column, double width) {
    // Row 1 stands in for the whole column, to have its number checked; that cell gains a format
    // entry.
    ForEach({1, column, 1, column}, [](CellFormat&, int, int) {});
    m_widths[column] = width;
}

namespace {

// For "out/report.xlsx" in process 1234 this gives "out/~report.1234.tmp.xlsx". The same folder
// keeps the later rename within one file system, and the process id keeps two programs writing the
// same path apart.
std::string FormattedBeside(const std::string& path) {
    const std::filesystem::path p(path);
    return (p.parent_path() /
            ("~" + p.stem().string() + "." + std::to_string(::getpid()) + ".tmp.xlsx"))
        .string();
}

// Passes on only what is set, leaving the library's defaults for the rest. The format belongs to
// the workbook, which frees it on closing.
lxw_format* FormattedMakeFormat(lxw_workbook* book, const CellFormat& f) {
    lxw_format* fmt = workbook_add_format(book);
    if (!fmt) return nullptr;
    if (f.horizontal)
        format_set_align(fmt, *f.horizontal == HAlign::Left ? LXW_ALIGN_LEFT : LXW_ALIGN_CENTER);
    // The library keeps horizontal and vertical alignment apart, so this does not undo the call
    // above.
    if (f.verticalCenter) format_set_align(fmt, LXW_ALIGN_VERTICAL_CENTER);
    if (f.upward) format_set_rotation(fmt, 90);
    if (!f.numberFormat.empty()) format_set_num_format(fmt, f.numberFormat.c_str());
    if (!f.fontName.empty()) format_set_font_name(fmt, f.fontName.c_str());
    if (f.fontSize > 0) format_set_font_size(fmt, f.fontSize);
    if (f.italic) format_set_italic(fmt);
    if (f.thinEdge[static_cast<std::size_t>(Edge::Bottom)]) format_set_bottom(fmt, LXW_BORDER_THIN);
    if (f.thinEdge[static_cast<std::size_t>(Edge::Left)]) format_set_left(fmt, LXW_BORDER_THIN);
    if (f.thinEdge[static_cast<std::size_t>(Edge::Right)]) format_set_right(fmt, LXW_BORDER_THIN);
    if (f.thinEdge[static_cast<std::size_t>(Edge::Top)]) format_set_top(fmt, LXW_BORDER_THIN);
    if (f.shade) {
        format_set_pattern(fmt, LXW_PATTERN_SOLID);
        format_set_bg_color(fmt, static_cast<lxw_color_t>(*f.shade));
    }
    return fmt;
}

}  // namespace

void WriteFormattedXlsxFile(const std::vector<FormattedSheet>& sheets, const std::string& path) {
    {
        // The same rules as the in-memory workbook, checked before any file.
        Workbook names;
        for (const FormattedSheet& s : sheets) {
            try {
                names.Add(s.Name());
            } catch (const SpreadsheetError& e) {
                // Adds the path, which the workbook's own message cannot know.
                throw SpreadsheetError(path + ": " + e.what());
            }
        }
    }
    const std::string temporary = FormattedBeside(path);
    lxw_workbook* out = workbook_new(temporary.c_str());
    if (!out) throw SpreadsheetError(path + ": the workbook cannot be created");
    // Never returns: it closes the workbook, which frees it and may leave a file, then removes
    // that file and throws. Code after a call to it can rely on the step having succeeded.
    auto fail = [&](const std::string& what) {
        workbook_close(out);
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        throw SpreadsheetError(path + ": " + what);
    };
    std::map<CellFormat, lxw_format*> formats;
    // Takes the format by value, so the sheet's own stays as it is. The default alignment goes in
    // before the lookup: a cell set to Left and one that gets Left by default then share one
    // library format.
    auto formatOf = [&](CellFormat f, const std::optional<HAlign>& fallback) {
        if (!f.horizontal) f.horizontal = fallback;
        auto it = formats.find(f);
        if (it == formats.end()) it = formats.emplace(f, FormattedMakeFormat(out, f)).first;
        return it->second;
    };
    for (const FormattedSheet& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(out, sheet.Name().c_str());
        if (!ws) fail("sheet \"" + sheet.Name() + "\" cannot be added");
        const std::string where = "sheet \"" + sheet.Name() + "\"";
        for (const auto& [column, width] : sheet.ColumnWidths())
            if (worksheet_set_column(ws, static_cast<lxw_col_t>(column - 1),
                                     static_cast<lxw_col_t>(column - 1), width,
                                     nullptr) != LXW_NO_ERROR)
                fail(where + ": a column width cannot be set");
        // Merges come before the cells, because merging writes the first cell as empty text and
        // blanks the others; values written earlier would be lost.
        for (const CellRange& m : sheet.Merges()) {
            // Cannot miss, as Merge has made an entry for each cell of the range.
            const CellFormat first = sheet.Formats().at({m.row1, m.column1});
            if (worksheet_merge_range(
                    ws, static_cast<lxw_row_t>(m.row1 - 1), static_cast<lxw_col_t>(m.column1 - 1),
                    static_cast<lxw_row_t>(m.row2 - 1), static_cast<lxw_col_t>(m.column2 - 1), "",
                    formatOf(first, sheet.DefaultAlignment())) != LXW_NO_ERROR)
                fail(where + ": a range cannot be merged");
        }
        // Every formatted or filled cell, with its own format; this also
        // gives the cells of a merged range their borders.
        for (const auto& [pos, f] : sheet.Formats()) {
            lxw_format* fmt = formatOf(f, sheet.DefaultAlignment());
            const auto row = static_cast<lxw_row_t>(pos.row - 1);
            const auto column = static_cast<lxw_col_t>(pos.column - 1);
            // A cell with a format but no value comes back empty and is written as a blank, which
            // keeps its borders and shade.
            const Cell& cell = sheet.At(pos.row, pos.column);
            lxw_error error = LXW_NO_ERROR;
            if (cell.type == CellType::Number)
                error = worksheet_write_number(ws, row, column, cell.number, fmt);
            else if (cell.type == CellType::Text)
                error = worksheet_write_string(ws, row, column, cell.text.c_str(), fmt);
            else
                error = worksheet_write_blank(ws, row, column, fmt);
            if (error != LXW_NO_ERROR) fail(where + ": " + lxw_strerror(error));
        }
    }
    // Writes the file and frees the workbook whether or not it succeeds. From here on `fail` must
    // not be used, since it would close the workbook a second time.
    const lxw_error closed = workbook_close(out);
    std::error_code ec;
    if (closed != LXW_NO_ERROR) {
        std::filesystem::remove(temporary, ec);
        throw SpreadsheetError(path + ": " + lxw_strerror(closed));
    }
    // Replaces a file already at the path in one step, so a reader finds either the old workbook
    // or the complete new one.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw SpreadsheetError(path + ": the workbook cannot be put in place: " + ec.message());
    }
}

// Makes a usable sheet name from any text: bad characters become "_", apostrophes at the ends go,
// the rest is cut to 31 bytes, and a number is added while the name is taken.
std::string CleanSheetName(const std::string& text, const std::vector<std::string>& taken,
                           const std::string& fallback) {
    std::string name;
    for (const char c : text) {
        // The cast matters: where char is signed, the bytes of a UTF-8 character are negative and
        // would count as control characters.
        const bool bad = c == ':' || c == '\\' || c == '/' || c == '?' || c == '*' || c == '[' ||
                         c == ']' || (static_cast<unsigned char>(c) < 0x20);
        name.push_back(bad ? '_' : c);
    }
    while (!name.empty() && name.front() == '\'') name.erase(0, 1);
    while (!name.empty() && name.back() == '\'') name.pop_back();
    // Cut to at most `limit` bytes, never inside a UTF-8 character: the
    // workbook's own check counts bytes, which keeps every writer content.
    auto cut = [](std::string s, std::size_t limit) {
        if (s.size() <= limit) return s;
        // Looks at the first byte left out. If a two-byte character fills bytes 30 and 31, byte 31
        // is a continuation byte, so the cut moves back to 30 and drops the whole character.
        std::size_t end = limit;
        while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
        return s.substr(0, end);
    };
    // The cut can bring an inner apostrophe to the end, so the end is stripped once more.
    name = cut(name, 31);
    while (!name.empty() && name.back() == '\'') name.pop_back();
    // Used as given, neither cleaned nor cut, so the caller must pass a valid name.
    if (name.empty()) name = fallback;
    auto isTaken = [&](const std::string& n) {
        // "Data" and "DATA" count as the same name.
        for (const std::string& t : taken)
            if (EqualNoCase(t, n)) return true;
        return false;
    };
    std::string candidate = name;
    // With "Data" and "Data (2)" taken, the result is "Data (3)".
    for (int k = 2; isTaken(candidate); ++k) {
        const std::string suffix = " (" + std::to_string(k) + ")";
        // Shortens the name itself, not the last candidate, so suffixes never pile up: " (2)"
        // takes 4 bytes and leaves 27 for the name.
        candidate = cut(name, 31 - suffix.size()) + suffix;
    }
    return candidate;
}

}  // namespace Spreadsheet
