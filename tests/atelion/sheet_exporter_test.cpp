// The spreadsheet export read back cell by cell by another program
// (openpyxl): values, merges, thin borders, shading, widths, fonts and
// orientation for no, one and two iterators; sheet names cleaned; nothing
// written when no result is chosen; a failed write reported.

#include "study/atelion/sheet_exporter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "study/atelion/atelion_texts.h"
#include "tests/temp_dir.h"

namespace {

// What openpyxl reads of a workbook: per sheet (in order) its merged
// ranges, column widths (whole characters) and every cell that holds a
// value or a border or a fill, as "value|borders|fill|h|v|rotation|font|
// size|italic|format" with borders as the letters B, L, R, T.
struct SheetDump {
    // Kept as a list because the maps below sort by name and would lose the order of the tabs,
    // which the tests compare.
    std::vector<std::string> names;
    // A sheet without merged ranges has no entry, so at() throws for it; the same holds for
    // widths.
    std::map<std::string, std::vector<std::string>> merges;
    std::map<std::string, std::map<std::string, int>> widths;
    std::map<std::string, std::map<std::string, std::string>> cells;
};

// Prints one tab-separated line per fact, tagged S, M, W or C, with each sheet's S line ahead of
// its others. Border letters come in the order B, L, R, T, so expected strings must keep it. Whole
// floats are printed as integers (20.0 as 20), widths lose their fraction, and a colour keeps its
// last six digits. A cell with no value, thin border or solid fill is skipped, even if it has a
// font or alignment.
const char* kSheetDumpScript = R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
for ws in wb.worksheets:
    print('S\t' + ws.title)
    for m in sorted(str(r) for r in ws.merged_cells.ranges):
        print('M\t' + m)
    for k, d in sorted(ws.column_dimensions.items()):
        if d.width and d.customWidth:
            print('W\t%s\t%d' % (k, int(d.width)))
    for row in ws.iter_rows():
        for c in row:
            b = ''.join(l for l, s in (('B', c.border.bottom), ('L', c.border.left),
                                       ('R', c.border.right), ('T', c.border.top))
                        if s is not None and s.style == 'thin')
            fill = c.fill.fgColor.rgb[-6:] if c.fill.fill_type == 'solid' else ''
            if c.value is None and not b and not fill:
                continue
            v = c.value
            if isinstance(v, float) and v.is_integer(): v = int(v)
            a = c.alignment
            print('C\t%s\t%s|%s|%s|%s|%s|%s|%s|%s|%s|%s' % (
                c.coordinate, '' if v is None else v, b, fill, a.horizontal or '',
                a.vertical or '', a.textRotation or 0, c.font.name, c.font.sz,
                int(bool(c.font.i)), c.number_format))
)";

// Runs the script on the workbook and parses its output. Paths stand in single quotes in the
// command, so they may hold blanks but no single quote. Sheet names and cell texts must hold no
// tab or line break, since those separate the fields and records.
SheetDump ReadSheets(const test_support::TempDir& dir, const std::string& path) {
    const std::string script = dir.File("dump.py");
    const std::string out = dir.File("dump.out");
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python starts.
    std::ofstream(script) << kSheetDumpScript;
    const std::string command =
        std::string(CALVORA_SYSTEM_PYTHON) + " '" + script + "' '" + path + "' > '" + out + "'";
    // ASSERT cannot be used in a function that returns a value. After a failure the parsing goes
    // on with whatever was printed, and the callers' ASSERT on the sheet names stops the test.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    SheetDump dump;
    std::string line, sheet;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string part; std::getline(s, part, '\t');) f.push_back(part);
        // Remembers the sheet as well as listing it: the M, W and C lines that follow are filed
        // under the latest S line.
        if (f.size() == 2 && f[0] == "S") dump.names.push_back(sheet = f[1]);
        if (f.size() == 2 && f[0] == "M") dump.merges[sheet].push_back(f[1]);
        if (f.size() == 3 && f[0] == "W") dump.widths[sheet][f[1]] = std::stoi(f[2]);
        if (f.size() == 3 && f[0] == "C") dump.cells[sheet][f[1]] = f[2];
    }
    return dump;
}

// One field of a dumped cell (0 value, 1 borders, 2 fill, 3 horizontal,
// 4 vertical, 5 rotation, 6 font, 7 size, 8 italic, 9 format); "-" for a
// cell with nothing in it.
std::string CellField(const SheetDump& d, const std::string& sheet, const std::string& cell,
                      int field) {
    const auto s = d.cells.find(sheet);
    // An unknown sheet answers like an empty cell; the tests compare the sheet names first, so a
    // wrong name shows up there.
    if (s == d.cells.end()) return "-";
    const auto c = s->second.find(cell);
    if (c == s->second.end()) return "-";
    std::vector<std::string> f;
    std::stringstream in(c->second);
    for (std::string part; std::getline(in, part, '|');) f.push_back(part);
    // Makes the indices 0 to 9 valid even if the last parts are missing. A blank part stays "",
    // which differs from "-": "" as fill means a cell that holds something but is not shaded.
    f.resize(10);
    return f[static_cast<std::size_t>(field)];
}

// The vector counts from 0 and the point's results from 1, so values[0] becomes result 1. Pass
// AK::kNoValue for an iterator that is not in use.
std::shared_ptr<AK::ResultPoint> SheetPoint(double p0, double p1, std::vector<double> values) {
    auto pt = std::make_shared<AK::ResultPoint>();
    pt->Init(static_cast<int>(values.size()), p0, p1);
    for (std::size_t i = 0; i < values.size(); ++i)
        pt->SetValue(static_cast<int>(i + 1), values[i]);
    return pt;
}

// The index counts from 0: 0 is the outer iterator, 1 the inner. Only the description is set, as
// that is the label the sheets show.
void SheetVary(Atelion::SessionDoc& doc, int index, const std::string& description) {
    auto v = std::make_shared<AK::VarParameter>();
    v->Description = description;
    doc.SetVary(index, v);
}

struct CellCheck {
    const char* cell;
    int field;
    std::string want;
};

// Uses EXPECT, so one run reports all the wrong cells, each traced with its address and field
// number.
void CheckCells(const SheetDump& d, const std::string& sheet, const std::vector<CellCheck>& rows) {
    for (const CellCheck& c : rows) {
        SCOPED_TRACE(std::string(c.cell) + " field " + std::to_string(c.field));
        EXPECT_EQ(CellField(d, sheet, c.cell, c.field), c.want);
    }
}

// With no iterator the results are listed downwards, one row each. Only result 1 is chosen, yet
// Torque is expected too: the choice does not narrow this list.
TEST(SheetExporter, NoIterationListsEveryResultUnderTheHead) {
    test_support::TempDir dir;
    Atelion::SessionDoc doc;
    doc.ResNames = std::make_shared<AK::Parameters>();
    doc.ObjectName = "Coax";
    doc.ObjectVersion = "1.2";
    doc.ResNames->AddResult("Force");
    doc.ResNames->AddResult("Torque");
    // A single point without iterator values; its two results become B7 and B8.
    doc.ResValues->Add(SheetPoint(AK::kNoValue, AK::kNoValue, {2.5, -0.125}), true);
    const std::string path = dir.File("session.xlsx");
    std::string err;
    ASSERT_TRUE(Atelion::Exporter::Export("Title v1", doc, {1}, path, err)) << err;
    const SheetDump d = ReadSheets(dir, path);
    ASSERT_EQ(d.names, std::vector<std::string>{"Result"});
    EXPECT_EQ(d.merges.at("Result"), (std::vector<std::string>{"A1:H1", "A2:H2"}));
    // The whole map is compared, so a width set on any further column fails as well.
    EXPECT_EQ(d.widths.at("Result"), (std::map<std::string, int>{{"A", 30}, {"B", 12}}));
    // The line between the columns belongs to column A: A6 has all four sides while B6 lacks L.
    // Rows inside the table have no horizontal lines, so A7 is LR, and only the last row adds the
    // B that closes the box. A9 and C6 check that nothing spills past it.
    CheckCells(d, "Result",
               {
                   // The head.
                   {"A1", 0, "Title v1"},
                   {"A1", 3, "center"},
                   {"A1", 6, "Arial"},
                   {"A1", 7, "14.0"},
                   {"A2", 0, "Result data"},
                   {"A2", 3, "center"},
                   {"A2", 8, "0"},
                   {"B3", 0, "Name:"},
                   {"B3", 8, "1"},
                   {"B3", 7, "12.0"},
                   {"B3", 9, "0.00"},
                   {"D3", 0, "Coax"},
                   {"B4", 0, "Version:"},
                   {"D4", 0, "1.2"},
                   {"B3", 3, "left"},
                   // The table and its lines.
                   {"A6", 0, "Description"},
                   {"B6", 0, "Value"},
                   {"A7", 0, "Force"},
                   {"B7", 0, "2.5"},
                   {"A8", 0, "Torque"},
                   {"B8", 0, "-0.125"},
                   {"A6", 1, "BLRT"},
                   {"B6", 1, "BRT"},
                   {"A7", 1, "LR"},
                   {"B7", 1, "R"},
                   {"A8", 1, "BLR"},
                   {"B8", 1, "BR"},
                   {"A6", 3, "left"},
                   {"A9", 0, "-"},
                   {"C6", 0, "-"},
               });
}

TEST(SheetExporter, OneIteratorWritesARowPerPointInABoxTwoColumnsWider) {
    test_support::TempDir dir;
    Atelion::SessionDoc doc;
    doc.ResNames = std::make_shared<AK::Parameters>();
    doc.IterCount = 1;
    doc.VaryCount = 1;
    SheetVary(doc, 0, "Radius");
    doc.ResNames->AddResult("C");
    doc.ResNames->AddResult("L");
    // Point r lands in row 6 + r: r = 2 puts 10 * 2 = 20 in B8, and r = 3 puts 0.5 * 3 = 1.5 in
    // C9.
    for (int r = 1; r <= 3; ++r)
        doc.ResValues->Add(SheetPoint(r, AK::kNoValue, {10.0 * r, 0.5 * r}), true);
    const std::string path = dir.File("one.xlsx");
    std::string err;
    ASSERT_TRUE(Atelion::Exporter::Export("T", doc, {1}, path, err)) << err;
    const SheetDump d = ReadSheets(dir, path);
    ASSERT_EQ(d.names, std::vector<std::string>{"Result"});
    // One parameter and two results fill A to C; the box goes two columns further, so D and E have
    // widths although they hold no values.
    EXPECT_EQ(d.widths.at("Result"),
              (std::map<std::string, int>{{"A", 12}, {"B", 12}, {"C", 15}, {"D", 15}, {"E", 15}}));
    // D7 is wholly empty because the extra columns carry only the outline and the header line: D9
    // has the bottom line, E6 and E9 the right one. Result 2 is written in column C although only
    // result 1 was chosen.
    CheckCells(d, "Result",
               {
                   {"A6", 0, "Radius"},
                   {"B6", 0, "C"},
                   {"C6", 0, "L"},
                   {"A7", 0, "1"},
                   {"B8", 0, "20"},
                   {"C9", 0, "1.5"},
                   {"A9", 0, "3"},
                   {"A10", 0, "-"},
                   {"D7", 0, "-"},
                   // Parameter block shaded with its right line; the box
                   // and the header line reach column E.
                   {"A6", 2, "99CCFF"},
                   {"A9", 2, "99CCFF"},
                   {"B7", 2, ""},
                   {"A7", 1, "LR"},
                   {"A9", 1, "BLR"},
                   {"B6", 1, "BT"},
                   {"E6", 1, "BRT"},
                   {"E9", 1, "BR"},
                   {"D9", 1, "B"},
                   {"F6", 0, "-"},
               });
}

// Here the choice does count: each chosen result gets a sheet of its own, and the tabs follow the
// order of the choice {3, 1, 2}, not that of the results.
TEST(SheetExporter, TwoIteratorsGiveAGridPerChosenResult) {
    test_support::TempDir dir;
    Atelion::SessionDoc doc;
    doc.ResNames = std::make_shared<AK::Parameters>();
    doc.IterCount = 2;
    doc.VaryCount = 2;
    SheetVary(doc, 0, "Outer");
    SheetVary(doc, 1, "Inner");
    // The slash, both brackets and the colon each become an underscore, giving "Flux_Length
    // _Wb_m_".
    doc.ResNames->AddResult("Flux/Length [Wb:m]");
    // Cut after 31 characters, the longest tab name Excel takes, which leaves "A result named far
    // beyond the l".
    doc.ResNames->AddResult("A result named far beyond the limit of a tab");
    doc.ResNames->AddResult("Energy");
    // Outer values 1 to 4 and inner values 101 to 106, with a new row of points started at c = 1.
    // Results 1 and 3 differ in every cell, so a swapped row or column would show; result 2 is -1
    // throughout.
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 6; ++c)
            doc.ResValues->Add(SheetPoint(r, 100 + c, {10.0 * r + c, -1, 1000.0 * r + c}), c == 1);
    const std::string path = dir.File("two.xlsx");
    std::string err;
    ASSERT_TRUE(Atelion::Exporter::Export("T", doc, {3, 1, 2}, path, err)) << err;
    const SheetDump d = ReadSheets(dir, path);
    ASSERT_EQ(d.names, (std::vector<std::string>{"Energy", "Flux_Length _Wb_m_",
                                                 "A result named far beyond the l"}));
    for (const std::string& s : d.names) {
        SCOPED_TRACE(s);
        // Below the two head lines, the outer name is merged down A8:A12 beside the grid and the
        // inner name across B7:H7 above it.
        EXPECT_EQ(d.merges.at(s), (std::vector<std::string>{"A1:H1", "A2:H2", "A8:A12", "B7:H7"}));
        EXPECT_EQ(d.widths.at(s).size(), 6u);
        EXPECT_EQ(d.widths.at(s).at("B"), 12);
        EXPECT_EQ(d.widths.at(s).at("G"), 12);
        // Inner values stand in C8 to H8 and outer values in B9 to B12, both shaded. C10 is inside
        // the grid: it holds a value but neither border nor fill, so "" is expected and not "-".
        CheckCells(d, s,
                   {
                       {"B5", 0, "Displaying:"},
                       {"B7", 0, "Inner"},
                       {"B7", 3, "center"},
                       {"A8", 0, "Outer"},
                       {"A8", 3, "center"},
                       {"A8", 4, "center"},
                       {"A8", 5, "90"},
                       {"C8", 0, "101"},
                       {"H8", 0, "106"},
                       {"B9", 0, "1"},
                       {"B12", 0, "4"},
                       {"I8", 0, "-"},
                       {"A13", 0, "-"},
                       // The box A7:H12 and the inner lines.
                       {"A7", 1, "BLRT"},
                       {"H7", 1, "BRT"},
                       {"H12", 1, "BR"},
                       {"A12", 1, "BLR"},
                       {"C7", 1, "BT"},
                       {"B8", 1, "BR"},
                       {"B8", 2, "99CCFF"},
                       {"D8", 1, "B"},
                       {"D8", 2, "99CCFF"},
                       {"B10", 1, "R"},
                       {"B10", 2, "99CCFF"},
                       {"C10", 1, ""},
                       {"C10", 2, ""},
                   });
    }
    // Pairs each cleaned tab name with its result number, counted from 1, because the name can no
    // longer be looked up among the results.
    const std::vector<std::pair<std::string, int>> chosen = {
        {"Energy", 3}, {"Flux_Length _Wb_m_", 1}, {"A result named far beyond the l", 2}};
    for (const auto& [sheet, w] : chosen) {
        SCOPED_TRACE(sheet);
        // The sheet shows the full description here, so what the tab name lost by cleaning or
        // cutting can still be read.
        EXPECT_EQ(CellField(d, sheet, "D5", 0), doc.ResNames->Item(long(w))->Description);
        for (int r = 1; r <= 4; ++r)
            for (int c = 1; c <= 6; ++c) {
                // For r = 2, c = 3 the first result is 23 and the third 2003.
                const double v = w == 1 ? 10.0 * r + c : w == 2 ? -1 : 1000.0 * r + c;
                // The column is 'B' + c, so c = 1 is C and c = 6 is H; the row is 8 + r. The point
                // r = 2, c = 3 is read from E10.
                const std::string cell =
                    std::string(1, static_cast<char>('B' + c)) + std::to_string(8 + r);
                EXPECT_EQ(CellField(d, sheet, cell, 0), std::to_string(static_cast<int>(v)))
                    << cell;
            }
    }
}

TEST(SheetExporter, NothingChosenWritesNothingAndAFailedWriteSaysWhy) {
    test_support::TempDir dir;
    Atelion::SessionDoc doc;
    doc.ResNames = std::make_shared<AK::Parameters>();
    doc.IterCount = 2;
    std::string err;
    // An empty choice counts as success, so the return value alone does not say that a file
    // exists.
    EXPECT_TRUE(Atelion::Exporter::Export("T", doc, {}, dir.File("none.xlsx"), err));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.xlsx")));
    // Back to no iterator and with a result to list, so that the export gets as far as writing;
    // the directory in the path does not exist.
    doc.IterCount = 0;
    doc.ResNames->AddResult("Force");
    EXPECT_FALSE(Atelion::Exporter::Export("T", doc, {1}, dir.File("no/such/dir/x.xlsx"), err));
    // rfind with position 0 matches only at the start, so this asks whether the message begins
    // with the text. The next check wants something after it, the reason for the failure.
    EXPECT_EQ(err.rfind(Atelion::Text(503), 0), 0u) << err;
    EXPECT_GT(err.size(), Atelion::Text(503).size());
}

}  // namespace
