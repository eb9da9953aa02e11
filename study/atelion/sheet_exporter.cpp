/*
 * Lays out the results of a session as formatted sheets and writes them to one xlsx file. The
 * iteration count picks the layout: two iterators give a grid sheet for each chosen result, one
 * iterator gives a single table of points, and anything else a plain list of names and values.
 * Each sheet gets its head in the top rows first, then its table below. The session is only read,
 * and all sheets are built in memory before the file is written, so an exception while building
 * them leaves the target path untouched.
 */
#include "study/atelion/sheet_exporter.h"

#include "platform/spreadsheet/formatted_sheet.h"
#include "study/atelion/atelion_texts.h"

namespace Atelion {

namespace {

using Spreadsheet::CellRange;
using Spreadsheet::Edge;
using Spreadsheet::FormattedSheet;
using Spreadsheet::HAlign;

// The pale blue of the default spreadsheet palette's entry 37.
constexpr std::uint32_t kSheetShade = 0x99CCFF;

// A box is drawn edge by edge in this order.
constexpr Edge kSheetEdgeOrder[] = {Edge::Bottom, Edge::Left, Edge::Right, Edge::Top};

// Ranges are first row, first column, last row, last column, all counted from 1.
void SheetBox(FormattedSheet& sheet, const CellRange& range) {
    for (const Edge e : kSheetEdgeOrder) sheet.ThinEdge(range, e);
}

// Result positions count from 1, while SheetVaryName counts variables from 0. Both give an empty
// text when there is no such entry.
std::string SheetResultName(const SessionDoc& doc, int position) {
    const auto item = doc.ResNames ? doc.ResNames->Item(static_cast<long>(position)) : nullptr;
    return item ? item->Description : std::string();
}

std::string SheetVaryName(const SessionDoc& doc, int index) {
    const auto v = doc.Vary(index);
    return v ? v->Description : std::string();
}

void SheetHead(FormattedSheet& sheet, const std::string& appTitle, const SessionDoc& doc) {
    sheet.SetDefaultAlignment(HAlign::Left);
    sheet.Merge({1, 1, 1, 8});
    sheet.SetFont({1, 1, 1, 8}, "Arial", 14);
    sheet.SetAlignment({1, 1, 1, 8}, HAlign::Center);
    sheet.SetNumberFormat({2, 1, 5, 8}, "0.00");
    sheet.SetFont({2, 1, 5, 8}, "Arial", 12);
    sheet.SetItalic({2, 1, 5, 8}, true);
    sheet.Merge({2, 1, 2, 8});
    sheet.SetAlignment({2, 1, 2, 8}, HAlign::Center);
    // Row 2 lies in the range made italic above, so this has to come after it.
    sheet.SetItalic({2, 1, 2, 8}, false);
    sheet.SetText(1, 1, appTitle);
    sheet.SetText(2, 1, Text(204));
    sheet.SetText(3, 2, Text(205));
    sheet.SetText(3, 4, doc.ExpObj ? doc.ExpObj->Name() : doc.ObjectName);
    sheet.SetText(4, 2, Text(206));
    sheet.SetText(4, 4, doc.ExpObj ? doc.ExpObj->Version() : doc.ObjectVersion);
}

void SheetNoIteration(FormattedSheet& sheet, const SessionDoc& doc) {
    const int m = doc.ResNames ? static_cast<int>(doc.ResNames->Count()) : 0;
    sheet.SetColumnWidth(1, 30);
    sheet.SetColumnWidth(2, 12);
    // Row 6 holds the headings and each result has one row below: with m = 3 the box covers rows 6
    // to 9.
    SheetBox(sheet, {6, 1, m + 6, 2});
    sheet.ThinEdge({6, 1, m + 6, 1}, Edge::Right);
    sheet.ThinEdge({6, 1, 6, 2}, Edge::Bottom);
    sheet.SetText(6, 1, Text(201));
    sheet.SetText(6, 2, Text(202));
    const auto& list = *doc.ResValues;
    // Before anything is computed there is no point; the names are then listed with empty value
    // cells.
    const auto point = list.Count() >= 1 ? list.Item(1L)->Item(1L) : nullptr;
    for (int i = 1; i <= m; ++i) {
        sheet.SetText(6 + i, 1, SheetResultName(doc, i));
        if (point) sheet.SetNumber(6 + i, 2, point->Value(i));
    }
}

void SheetOneIterator(FormattedSheet& sheet, const SessionDoc& doc) {
    const int m = doc.ResNames ? static_cast<int>(doc.ResNames->Count()) : 0;
    const int v = doc.VaryCount;
    const auto& list = *doc.ResValues;
    const int n = static_cast<int>(list.Count());
    for (int c = 1; c <= v + m + 2; ++c) sheet.SetColumnWidth(c, 15);
    SheetBox(sheet, {6, 1, n + 6, v + m + 2});
    for (int c = 1; c <= m; ++c) sheet.SetColumnWidth(c, 12);
    // Without a variable the range would end at column 0, which does not exist.
    if (v >= 1) {
        sheet.ThinEdge({6, 1, n + 6, v}, Edge::Right);
        sheet.Shade({6, 1, n + 6, v}, kSheetShade);
    }
    sheet.ThinEdge({6, 1, 6, v + m + 2}, Edge::Bottom);
    for (int j = 1; j <= v; ++j) sheet.SetText(6, j, SheetVaryName(doc, j - 1));
    for (int i = 1; i <= m; ++i) sheet.SetText(6, v + i, SheetResultName(doc, i));
    for (int r = 1; r <= n; ++r) {
        // One iterator gives one point per row, so the first is taken. With v = 1 its parameter
        // goes to column 1 and its results start in column 2.
        const auto p = list.Item(static_cast<long>(r))->Item(1L);
        for (int j = 1; j <= v; ++j) sheet.SetNumber(6 + r, j, p->Param(j - 1));
        for (int i = 1; i <= m; ++i) sheet.SetNumber(6 + r, v + i, p->Value(i));
    }
}

// The first variable runs down column 2 and the second across row 8, with their names in column 1
// and row 7. With n = 3 and h = 4 the box covers rows 7 to 11 and columns 1 to 6.
void SheetTwoIterators(FormattedSheet& sheet, const SessionDoc& doc, int w) {
    const auto& list = *doc.ResValues;
    const int n = static_cast<int>(list.Count());
    const int h = static_cast<int>(list.HeadCount());
    sheet.SetText(5, 2, "Displaying:");
    sheet.SetText(5, 4, SheetResultName(doc, w));
    SheetBox(sheet, {7, 1, n + 8, h + 2});
    for (int c = 2; c <= h + 1; ++c) sheet.SetColumnWidth(c, 12);
    sheet.ThinEdge({7, 1, n + 8, 1}, Edge::Right);
    sheet.ThinEdge({8, 2, n + 8, 2}, Edge::Right);
    sheet.Shade({8, 2, n + 8, 2}, kSheetShade);
    sheet.ThinEdge({7, 1, 7, h + 2}, Edge::Bottom);
    sheet.ThinEdge({8, 2, 8, h + 2}, Edge::Bottom);
    sheet.Shade({8, 2, 8, h + 2}, kSheetShade);
    sheet.Merge({7, 2, 7, h + 2});
    sheet.SetAlignment({7, 2, 7, h + 2}, HAlign::Center);
    sheet.SetText(7, 2, SheetVaryName(doc, 1));
    sheet.Merge({8, 1, n + 8, 1});
    sheet.SetAlignment({8, 1, n + 8, 1}, HAlign::Center);
    sheet.SetVerticalCenter({8, 1, n + 8, 1});
    sheet.SetUpward({8, 1, n + 8, 1});
    sheet.SetText(8, 1, SheetVaryName(doc, 0));
    for (int c = 1; c <= h; ++c)
        sheet.SetNumber(8, 2 + c, list.Header(static_cast<long>(c))->Value);
    for (int r = 1; r <= n; ++r) {
        const auto row = list.Item(static_cast<long>(r));
        sheet.SetNumber(8 + r, 2, row->Item(1L)->Param(0));
        // Runs to the row's own count and not to `h`, so a row with fewer points leaves its last
        // cells empty.
        for (long c = 1; c <= row->Count(); ++c)
            sheet.SetNumber(8 + r, 2 + static_cast<int>(c), row->Item(c)->Value(w));
    }
}

}  // namespace

bool Exporter::Export(const std::string& appTitle, const SessionDoc& doc,
                      const std::vector<int>& results, const std::string& path,
                      std::string& errMsg) {
    // With nothing chosen no file is written and the call succeeds. With fewer than two iterators
    // the choice matters only here, since the single sheet shows all results.
    if (results.empty()) return true;
    std::vector<FormattedSheet> sheets;
    std::vector<std::string> names;
    try {
        if (doc.IterCount == 2) {
            for (const int w : results) {
                // The argument is evaluated before the name is added, so CleanSheetName gets just
                // the names of the earlier sheets.
                names.push_back(
                    Spreadsheet::CleanSheetName(SheetResultName(doc, w), names, Text(203)));
                sheets.emplace_back(names.back());
                SheetHead(sheets.back(), appTitle, doc);
                SheetTwoIterators(sheets.back(), doc, w);
            }
        } else {
            sheets.emplace_back(Text(203));
            SheetHead(sheets.back(), appTitle, doc);
            if (doc.IterCount == 1)
                SheetOneIterator(sheets.back(), doc);
            else
                SheetNoIteration(sheets.back(), doc);
        }
        Spreadsheet::WriteFormattedXlsxFile(sheets, path);
    } catch (const std::exception& e) {
        errMsg = Text(503) + e.what();
        return false;
    }
    return true;
}

}  // namespace Atelion
