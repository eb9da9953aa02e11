/*
 * Checks that workbooks survive being written and read as .xlsx and as text, that .xls files are
 * read, and that damaged or unsuitable input is refused with a message that tells what is wrong.
 * Most tests work in a temporary directory of their own: a file is written there by the code under
 * test or by a Python script, then read, and its cells are compared with expected ones. The
 * scripts play the other program, so agreement does not rest on our writer and reader sharing a
 * mistake. Refusals are expected as SpreadsheetError, and their words are compared as well.
 */
#include "platform/spreadsheet/workbook_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "tests/fifo_watchdog.h"
#include "tests/temp_dir.h"

namespace Spreadsheet {
namespace {

// Runs a Python script (the other side of the file formats: openpyxl and
// xlwt); answers its standard output. The test fails when the script fails.
std::string WorkbookRunPython(const test_support::TempDir& dir, const std::string& script) {
    const std::string scriptPath = dir.File("script.py");
    const std::string outPath = dir.File("script.out");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before Python is started on it.
    std::ofstream(scriptPath) << script;
    // The single quotes keep a blank in a path from splitting it in the shell; they hold only as
    // long as the path has no apostrophe itself.
    const std::string command =
        std::string(CALVORA_SYSTEM_PYTHON) + " '" + scriptPath + "' > '" + outPath + "'";
    const int status = std::system(command.c_str());
    // An ASSERT cannot stand in a function that returns a value, so a failed script is recorded
    // here and the caller goes on with whatever output there is. The script is printed with the
    // failure, since the temporary directory is its only other copy.
    EXPECT_EQ(status, 0) << script;
    std::ifstream in(outPath);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opened as binary and read through stream buffer iterators, which skip no white space, so the
// bytes arrive unchanged. A file that cannot be opened gives an empty vector and no error; a
// caller that loops over the bytes should check the size first.
std::vector<std::uint8_t> WorkbookReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}

// Every kind of cell, the references the converter writes, texts that look
// like other things, and a far row and column.
Workbook WorkbookSample() {
    Workbook book;
    Worksheet& blocks = book.Add("Blocks");
    blocks.Set(1, 2, Cell::Text("Permittivity, x"));
    blocks.Set(1, 3, Cell::Number(2021));
    blocks.Set(1, 4, Cell::Text("Grenzfläche µ₀"));
    blocks.Set(2, 1, Cell::Text("Air"));
    blocks.Set(2, 2, Cell::Number(1));
    blocks.Set(2, 3, Cell::Number(0.1));
    blocks.Set(2, 4, Cell::Boolean(false));
    // The type must survive, not just the characters: the text "12" may not come back as the
    // number 12, nor the text "TRUE" as a Boolean. The text that begins with '=' below does the
    // same for formulas.
    blocks.Set(3, 1, Cell::Text("12"));
    blocks.Set(3, 2, Cell::Number(-1.25e-20));
    blocks.Set(3, 3, Cell::Text("TRUE"));
    blocks.Set(3, 4, Cell::Text("tab\there\nline \\ back"));
    // Given in R1C1 form but kept in A1 form: the tests that use this workbook expect to find
    // "=Splines!$A$1" in the cell.
    blocks.SetFormulaR1C1(4, 2, "=Splines!R1C1");
    blocks.Set(4, 1, Cell::Text("=not a formula"));
    blocks.Set(5, 1, Cell::Text("[Edges]"));
    blocks.Set(5, 3, Cell::Text("'quoted"));
    // Far from the other cells, so that gaps are covered as well. In the text form this takes 992
    // empty lines after row 7 and 299 tabs before the 7; in .xlsx the column needs two letters,
    // KN.
    blocks.Set(1000, 300, Cell::Number(7));
    // Numbers that need all 17 digits to read back exactly.
    blocks.Set(6, 2, Cell::Number(0.1 + 0.2));
    blocks.Set(6, 3, Cell::Number(1e300 / 3));
    // A control character, and a literal text of the form .xlsx escapes with.
    blocks.Set(7, 2, Cell::Text("bell\x07 and _x0041_"));
    // The length is given because a string built from the bare literal would end at the NUL, as
    // "nul". The ten bytes are 3 before it, the NUL itself and 6 after it.
    blocks.Set(7, 3, Cell::Text(std::string("nul\0inside", 10)));
    // Left without cells on purpose of the comparison: a sheet that holds nothing must still come
    // back, in its place between the other two.
    book.Add("Edges");
    Worksheet& splines = book.Add("Splines");
    splines.Set(1, 1, Cell::Text("Permittivity, x spline"));
    splines.Set(2, 1, Cell::Number(0));
    splines.Set(2, 2, Cell::Number(2));
    splines.Set(3, 1, Cell::Number(1));
    splines.Set(3, 2, Cell::Number(3));
    return book;
}

TEST(SpreadsheetFiles, XlsxAndTextFormKeepEveryCell) {
    test_support::TempDir dir;
    const Workbook book = WorkbookSample();
    // The upper-case name shows that the extension is matched without regard to case.
    for (const char* name : {"book.xlsx", "book.txt", "BOOK.XLSX"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(name);
        WriteWorkbookFile(book, path);
        const Workbook back = ReadWorkbookFile(path);
        EXPECT_TRUE(back == book);
        // Also looked at by itself, because the equality above would hold just as well if both
        // workbooks kept the formula in some other form.
        EXPECT_EQ(back.Find("Blocks")->At(4, 2).text, "=Splines!$A$1");
        // Nothing is left beside the file.
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            ++files;
        EXPECT_EQ(files, 1u);
        // The count above allows one file in the directory, so each round must clear its own file
        // before the next one writes under another name.
        std::filesystem::remove(path);
    }
}

// Texts that hold what the .xlsx format decodes ("_xHHHH_" runs) next to
// what it must escape (control characters): each reads back as written.
TEST(SpreadsheetFiles, XlsxKeepsTextsThatLookLikeItsEscapes) {
    test_support::TempDir dir;
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"literal escape", "_x0041_"},
        {"literal escape of an underscore", "_x005F_"},
        {"escape run without its end", "_x0041"},
        {"lower-case hex", "_x00ff_"},
        {"underscore before a control character", std::string("_x00\x01", 5)},
        {"four hex digits before a control character", "_xABCD\x01"},
        {"three hex digits before a control character", "_xABC\x01 tail"},
        {"underscore before a NUL", std::string("a_x0000\0b", 9)},
        {"NUL", std::string("\0", 1)},
        {"carriage return", "line\r\nnext\r"},
        {"tab and line feed", "a\tb\nc"},
        {"every control character",
         [] {
             // Gives the 31 characters from 0x01 to 0x1F, then DEL, 32 in all. NUL has a row of
             // its own, as it needs a string with an explicit length.
             std::string s;
             for (int c = 1; c < 0x20; ++c) s += static_cast<char>(c);
             return s + "\x7F";
         }()},
        {"quote and apostrophe", "'x \"quoted\" 'y'"},
        {"doubled underscores", "__x0041__x0042_"},
        {"escape after a control character", "\x01_x0041_"},
        {"non-ASCII beside an escape", "µ_x00B5_µ"},
        {"U+FFFF, a character XML cannot hold", "Air\xEF\xBF\xBFX"},
        {"U+FFFE and U+FFFD", "\xEF\xBF\xBE\xEF\xBF\xBD"},
        {"underscore before U+FFFF", "_xFFF\xEF\xBF\xBF_"},
        {"the largest character", "\xF4\x8F\xBF\xBF"},
    };
    // Escaping only the control characters would not do. "_xABCD" followed by 0x01 would become
    // "_xABCD_x0001_", and a reader would take "_xABCD_" for one escape and leave "x0001_" as
    // text. The underscore at the front has to be escaped too, though the text as given holds no
    // complete escape.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Workbook book;
        book.Add("Texts").Set(1, 1, Cell::Text(row.text));
        const std::string path = dir.File("texts.xlsx");
        WriteXlsxFile(book, path);
        const Workbook back = ReadXlsxFile(path);
        // Asserted, not just expected, because the next line takes sheet 0 and must not run on a
        // workbook without one.
        ASSERT_EQ(back.SheetCount(), 1u);
        EXPECT_EQ(back.Sheet(0).At(1, 1).text, row.text);
        EXPECT_TRUE(back == book);
    }
    // A formula is stored as it stands, without its '=': one that would
    // read back as another is refused in words, and nothing is left. So are
    // a sheet name XML cannot hold and a text that is not UTF-8.
    const struct {
        const char* name;
        const char* sheet;
        Cell cell;
        const char* says;
    } formulas[] = {
        {"carriage return, read as a line feed", "Texts", Cell::Formula("=Sp\rlines!$A$1"),
         "a formula holds a control character"},
        {"two equals signs, read as one", "Texts", Cell::Formula("==Splines!$A$1"),
         "after its single '='"},
        {"nothing after the equals sign", "Texts", Cell::Formula("="), "after its single '='"},
        {"U+FFFF in a formula", "Texts", Cell::Formula("=Sp\xEF\xBF\xBFlines!$A$1"),
         "a formula holds U+FFFE or U+FFFF"},
        {"U+FFFF in a sheet name", "Te\xEF\xBF\xBFxts", Cell::Text("x"), "holds U+FFFE or U+FFFF"},
        {"a text that is not UTF-8", "Texts", Cell::Text("Air\xFFX"),
         "cell A1: the text holds bytes that are not UTF-8 (at byte 4)"},
        {"a text cut inside a character", "Texts", Cell::Text("Air\xC3"), "not UTF-8 (at byte 4)"},
        {"a surrogate in UTF-8 form", "Texts", Cell::Text("\xED\xA0\x80"), "not UTF-8"},
    };
    // The byte in the messages counts from 1: in "Air" followed by 0xFF the bad byte is the
    // fourth. A character cut short is reported where it begins, so "Air" followed by 0xC3 gives 4
    // as well.
    for (const auto& row : formulas) {
        SCOPED_TRACE(row.name);
        Workbook book;
        book.Add(row.sheet).Set(1, 1, row.cell);
        const std::string path = dir.File("formula.xlsx");
        try {
            WriteXlsxFile(book, path);
            ADD_FAILURE() << "written";
        } catch (const SpreadsheetError& e) {
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
        }
        // The rows share one path, and a refused write must not create it. Were a row written
        // after all, its file would stay and this check would fail for the later rows too; the
        // first failure is the one to look at.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // The text form is UTF-8 too: its writer refuses the same bytes.
    {
        Workbook bad;
        // Row 2, column 3, so that the C2 in the message shows the order: the column's letter
        // comes first although Set takes the row first.
        bad.Add("Texts").Set(2, 3, Cell::Text("Air\xFFX"));
        const std::string text = dir.File("bad.txt");
        try {
            WriteTextFormFile(bad, text);
            ADD_FAILURE() << "written";
        } catch (const SpreadsheetError& e) {
            EXPECT_NE(
                std::string(e.what()).find("cell C2: the text holds bytes that are not UTF-8"),
                std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(text));
    }
    // A workbook a fuzz run found: its texts hold both at once.
    const Workbook found = ReadTextFormFile(std::string(CALVORA_FIXTURES_DIR) +
                                            "/spreadsheet/xlsx-escapes-and-controls.txt");
    const std::string path = dir.File("found.xlsx");
    WriteXlsxFile(found, path);
    EXPECT_TRUE(ReadXlsxFile(path) == found);
}

TEST(SpreadsheetFiles, XlsIsReadOnlyAndNamesXlsx) {
    test_support::TempDir dir;
    try {
        WriteWorkbookFile(WorkbookSample(), dir.File("book.xls"));
        // FAIL leaves the test at once, unlike the ADD_FAILURE used in the table loops, which lets
        // the remaining rows run.
        FAIL() << "an .xls was written";
    } catch (const SpreadsheetError& e) {
        // The refusal has to mention .xlsx, so that the user learns which format can be written
        // instead.
        EXPECT_NE(std::string(e.what()).find(".xlsx"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("book.xls")));
    EXPECT_THROW(ReadWorkbookFile(dir.File("book.csv")), SpreadsheetError);
}

TEST(SpreadsheetFiles, OpenpyxlReadsWhatWeWrite) {
    test_support::TempDir dir;
    const std::string path = dir.File("book.xlsx");
    // The script reads this file, so it must be complete before Python starts. The path is spliced
    // into a raw Python string, where a backslash stays a backslash.
    WriteXlsxFile(WorkbookSample(), path);
    const std::string out = WorkbookRunPython(dir, R"(
import openpyxl
wb = openpyxl.load_workbook(r')" + path + R"(')
print(wb.sheetnames)
ws = wb['Blocks']
print(repr(ws['B1'].value), repr(ws['C1'].value), repr(ws['D2'].value), repr(ws['B4'].value))
print(repr(ws['A3'].value), repr(ws['C3'].value), repr(ws['D3'].value))
sp = wb['Splines']
print(sp['A1'].value, sp['A2'].value, sp['B2'].value, sp['A3'].value, sp['B3'].value)
)");
    // The repr calls make types visible: '12' in quotes is a text, a bare 12 would be a number.
    // They also print a tab or a line feed as a backslash and a letter, which is why the
    // backslashes are doubled here. openpyxl gives a formula as its text unless it is asked for
    // stored values, so B4 shows the reference and not what it points to.
    EXPECT_EQ(out,
              "['Blocks', 'Edges', 'Splines']\n"
              "'Permittivity, x' 2021 False '=Splines!$A$1'\n"
              "'12' 'TRUE' 'tab\\there\\nline \\\\ back'\n"
              "Permittivity, x spline 0 2 1 3\n");
}

TEST(SpreadsheetFiles, ReadsWorkbooksOthersWrite) {
    test_support::TempDir dir;
    const std::string xlsx = dir.File("openpyxl.xlsx");
    const std::string xls = dir.File("xlwt.xls");
    // openpyxl names cells as the sheet shows them, while xlwt counts rows and columns from 0:
    // sheet.write(0, 1, ...) fills B1, which is At(1, 2) below. The Splines sheet is added before
    // the formula that names it, since xlwt looks the sheet up when the cell is written.
    WorkbookRunPython(dir, R"(
import openpyxl, xlwt
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Blocks'
ws['B1'] = 'Density'
ws['C1'] = 2021
ws['A2'] = 'Iron'
ws['B2'] = 7.85
ws['C2'] = True
ws['D2'] = '=Splines!R1C1'
ws['B3'] = '=Splines!$A$4'
ws.cell(row=70000, column=2, value='far')
wb.create_sheet('Splines')['A1'] = 'Density spline'
wb.save(r')" + xlsx + R"(')
book = xlwt.Workbook()
sheet = book.add_sheet('Blocks')
sheet.write(0, 1, 'Density')
sheet.write(0, 2, 2021)
sheet.write(1, 0, 'Iron')
sheet.write(1, 1, 7.85)
sheet.write(2, 0, u'Grenzfläche')
book.add_sheet('Splines').write(0, 0, 'Density spline')
sheet.write(1, 2, xlwt.Formula('Splines!A1'))
book.save(r')" + xls + R"(')
)");
    const Workbook fromXlsx = ReadWorkbookFile(xlsx);
    const Workbook fromXls = ReadWorkbookFile(xls);
    // Only the cells that both scripts write alike are checked here; those found in one of the two
    // files follow after the loop.
    for (const Workbook* book : {&fromXlsx, &fromXls}) {
        SCOPED_TRACE(book == &fromXlsx ? "xlsx" : "xls");
        ASSERT_EQ(book->SheetCount(), 2u);
        const Worksheet& blocks = *book->Find("Blocks");
        EXPECT_TRUE(blocks.At(1, 2) == Cell::Text("Density"));
        EXPECT_TRUE(blocks.At(1, 3) == Cell::Number(2021));
        // The number is kept as a double, yet a whole one must be shown without a decimal point.
        EXPECT_EQ(book->DisplayText(blocks, 1, 3), "2021");
        EXPECT_TRUE(blocks.At(2, 1) == Cell::Text("Iron"));
        EXPECT_TRUE(blocks.At(2, 2) == Cell::Number(7.85));
        EXPECT_TRUE(book->Find("Splines")->At(1, 1) == Cell::Text("Density spline"));
    }
    const Worksheet& blocks = *fromXlsx.Find("Blocks");
    EXPECT_TRUE(blocks.At(2, 3) == Cell::Boolean(true));
    // An R1C1 text typed into openpyxl is an A1 formula naming column R1C.
    EXPECT_EQ(blocks.At(2, 4).text, "=Splines!R1C1");
    EXPECT_EQ(blocks.At(3, 2).text, "=Splines!$A$4");
    // Row 70000 can be tried in .xlsx only, as an .xls sheet ends at row 65536.
    EXPECT_TRUE(blocks.At(70000, 2) == Cell::Text("far"));
    EXPECT_TRUE(fromXls.Find("Blocks")->At(3, 1) == Cell::Text("Grenzfläche"));
    // An .xls reference formula reads as the reference it is, as in .xlsx.
    const Cell& formula = fromXls.Find("Blocks")->At(2, 3);
    EXPECT_EQ(formula.type, CellType::Formula);
    EXPECT_EQ(formula.text, "=Splines!A1");
    // DisplayText follows the reference to A1 of Splines and gives the text found there, not the
    // formula.
    EXPECT_EQ(fromXls.DisplayText(*fromXls.Find("Blocks"), 2, 3), "Density spline");
}

// An .xls of every kind of cell the reader knows, written by xlwt: shared
// strings (one long enough to be cut across records, one beyond the 16-bit
// plane), numbers stored both ways, Booleans, dates, times and both.
TEST(SpreadsheetFiles, ReadsEveryKindOfXlsCell) {
    test_support::TempDir dir;
    const std::string xls = dir.File("kinds.xls");
    // The 9000 characters cannot fit in one record, which holds at most 8224 bytes of data, even
    // at one byte each, so the string must be continued in another. The number 44259 is the very
    // serial that stands for 2021-03-04, the date in A2; the number format alone tells the two
    // apart.
    WorkbookRunPython(dir, R"(
import datetime, xlwt
book = xlwt.Workbook(encoding='utf-8')
s = book.add_sheet('Blocks')
s.write(0, 0, 'Iron')
s.write(0, 1, 7.85)
s.write(0, 2, 2021)
s.write(0, 3, True)
s.write(0, 4, False)
s.write(1, 0, datetime.date(2021, 3, 4), xlwt.easyxf(num_format_str='YYYY-MM-DD'))
s.write(1, 1, datetime.time(13, 45, 10), xlwt.easyxf(num_format_str='hh:mm:ss'))
s.write(1, 2, datetime.datetime(1999, 12, 31, 23, 59, 59),
        xlwt.easyxf(num_format_str='yyyy-mm-dd hh:mm:ss'))
s.write(1, 3, 44259, xlwt.easyxf(num_format_str='0.00 "days"'))
s.write(2, 0, u'\u00b5' * 9000)
s.write(3, 0, u'Grenzfl\u00e4che \U0001F600')
for i in range(300):
    s.write(4 + i, 1, 'label %d' % i)
s.write(400, 255, -12345)
s.write(401, 5, 1.5e-300)
book.add_sheet('Splines').write(0, 0, 'Density spline')
book.save(r')" + xls + R"(')
)");
    const Workbook book = ReadXlsFile(xls);
    ASSERT_EQ(book.SheetCount(), 2u);
    const Worksheet& blocks = *book.Find("Blocks");
    // Rows and columns are one more than in the script: label 299 is written at 4 + 299 = 303
    // there and is read from row 304. Column 256 is the last that an .xls sheet has.
    const struct {
        const char* name;
        std::int32_t row, column;
        Cell cell;
    } rows[] = {
        {"shared string", 1, 1, Cell::Text("Iron")},
        {"fraction", 1, 2, Cell::Number(7.85)},
        {"integer", 1, 3, Cell::Number(2021)},
        {"true", 1, 4, Cell::Boolean(true)},
        {"false", 1, 5, Cell::Boolean(false)},
        {"date", 2, 1, Cell::Date("2021-03-04")},
        {"time", 2, 2, Cell::Date("13:45:10")},
        {"date and time", 2, 3, Cell::Date("1999-12-31 23:59:59")},
        {"a quoted d is no date", 2, 4, Cell::Number(44259)},
        {"text cut across records", 3, 1, Cell::Text([] {
             // The expected text is UTF-8, where each µ takes two bytes: 18000 bytes for 9000
             // characters.
             std::string s;
             for (int i = 0; i < 9000; ++i) s += "µ";
             return s;
         }())},
        {"beyond the 16-bit plane", 4, 1, Cell::Text("Grenzfläche \xF0\x9F\x98\x80")},
        {"first of many strings", 5, 2, Cell::Text("label 0")},
        {"last of many strings", 304, 2, Cell::Text("label 299")},
        {"last column", 401, 256, Cell::Number(-12345)},
        {"tiny", 402, 6, Cell::Number(1.5e-300)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Cell& cell = blocks.At(row.row, row.column);
        // Type, form and text are compared one by one before the whole cell, so that a failure
        // says which part differs. The form matters for dates: it marks a cell as a date beside
        // the text it shows.
        EXPECT_EQ(cell.type, row.cell.type);
        EXPECT_EQ(cell.form, row.cell.form);
        EXPECT_EQ(cell.text, row.cell.text);
        EXPECT_TRUE(cell == row.cell) << cell.text;
    }
    EXPECT_TRUE(book.Find("Splines")->At(1, 1) == Cell::Text("Density spline"));
}

// Formulas of an .xls as xlwt stores them (parsed, as tokens): a formula of
// references, constants and operators reads as its text, so that a
// reference to a curve's table resolves as it does in an .xlsx; any other
// formula reads as one that resolves to nothing. Error cells read as their
// text, marked.
TEST(SpreadsheetFiles, ReadsXlsFormulasOfReferencesAndArithmetic) {
    test_support::TempDir dir;
    const std::string xls = dir.File("formulas.xls");
    // The sheets are added before the formulas that name them, as xlwt resolves sheet names on
    // writing. Columns count from 0 here and from 1 in the table below, so the formula written at
    // (0, 1) is the one in column 2.
    WorkbookRunPython(dir, R"(
import xlwt
book = xlwt.Workbook(encoding='utf-8')
s = book.add_sheet('Blocks')
splines = book.add_sheet('Splines')
other = book.add_sheet('My sheet')
splines.write(0, 0, 'Permeability, x spline')
splines.write(3, 0, 'Second spline')
other.write(0, 0, 'far')
s.write(0, 1, xlwt.Formula('Splines!A1'))
s.write(0, 2, xlwt.Formula('Splines!$A$4'))
s.write(0, 3, xlwt.Formula('Splines!A4:C6'))
s.write(0, 4, xlwt.Formula("'My sheet'!B1"))
s.write(0, 5, xlwt.Formula('A1'))
s.write(0, 6, xlwt.Formula('1+2'))
s.write(0, 7, xlwt.Formula('-(2.5*B1)^2%'))
s.write(0, 8, xlwt.Formula('"a""b"&"c"'))
s.write(0, 9, xlwt.Formula('SUM(1,2)'))
s.write(0, 10, xlwt.Formula('TRUE'))
s.row(0).set_cell_error(11, '#DIV/0!')
s.row(0).set_cell_error(12, 0x2A)  # #N/A, which xlwt knows by its code only
book.save(r')" + xls + R"(')
)");
    const Workbook book = ReadXlsFile(xls);
    const Worksheet& blocks = *book.Find("Blocks");
    const struct {
        const char* name;
        std::int32_t column;
        const char* text;
        const char* sheet;  // the sheet the formula resolves to; null: none
        std::int32_t row, at;
    } rows[] = {
        {"reference to another sheet", 2, "=Splines!A1", "Splines", 1, 1},
        {"absolute reference", 3, "=Splines!$A$4", "Splines", 4, 1},
        {"range: its first cell", 4, "=Splines!A4:C6", "Splines", 4, 1},
        {"quoted sheet name", 5, "='My sheet'!B1", "My sheet", 1, 2},
        {"reference on its own sheet", 6, "=A1", "Blocks", 1, 1},
        {"sum of two numbers", 7, "=1+2", nullptr, 0, 0},
        {"operators and a fraction", 8, "=-(2.5*B1)^2%", nullptr, 0, 0},
        {"texts", 9, "=\"a\"\"b\"&\"c\"", nullptr, 0, 0},
        {"Boolean constant", 11, "=TRUE", nullptr, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Cell& cell = blocks.At(1, row.column);
        ASSERT_EQ(cell.type, CellType::Formula);
        EXPECT_EQ(cell.text, row.text);
        // Resolve takes the reference without its '='. The sheet passed along is the one meant
        // when the formula names none: "=A1" resolves to Blocks. That cell was never written, so a
        // reference to an empty cell still has a target.
        const auto target = book.Resolve(std::string_view(cell.text).substr(1), &blocks);
        // Asserted so that the lines below never look into a missing target. A row without a sheet
        // is done once both sides agree that there is none.
        ASSERT_EQ(target.has_value(), row.sheet != nullptr);
        if (!target) continue;
        EXPECT_EQ(target->sheet->Name(), row.sheet);
        EXPECT_EQ(target->row, row.row);
        EXPECT_EQ(target->column, row.at);
    }
    EXPECT_EQ(book.DisplayText(blocks, 1, 2), "Permeability, x spline");
    // A function is not read: the cell names itself and resolves to nothing.
    const Cell& function = blocks.At(1, 10);
    ASSERT_EQ(function.type, CellType::Formula);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. The script's column 9 is the tenth column, J.
    EXPECT_EQ(function.text.rfind("=Blocks!J1 (a formula of an .xls workbook that is not read", 0),
              0u)
        << function.text;
    EXPECT_FALSE(book.Resolve(std::string_view(function.text).substr(1), &blocks));
    // An error is kept as a text cell with a form of its own, so code that looks only at the type
    // sees the text "#DIV/0!". The columns are the script's 11 and 12 plus one.
    for (const auto& [column, code] : {std::pair{12, "#DIV/0!"}, std::pair{13, "#N/A"}}) {
        const Cell& error = blocks.At(1, column);
        EXPECT_EQ(error.type, CellType::Text);
        EXPECT_EQ(error.form, CellForm::Error);
        EXPECT_EQ(error.text, code);
    }
}

// Dates, times and error values of an .xlsx as openpyxl writes them: a
// number in a date or time format reads as the text it shows, marked; a
// number in another format stays a number.
TEST(SpreadsheetFiles, ReadsXlsxDatesAndErrorValues) {
    test_support::TempDir dir;
    // The two systems count days from different starts, so one date is stored as numbers 1462
    // apart. The expected texts are the same in both rounds, which holds only if the reader takes
    // the system from the workbook. The plain numbers must not shift with it.
    for (const bool from1904 : {false, true}) {
        SCOPED_TRACE(from1904 ? "1904 date system" : "1900 date system");
        const std::string xlsx = dir.File("dates.xlsx");
        // The script is built anew in each round and saves over the file of the round before.
        // Assigning the text '#N/A' is enough to get an error cell, as openpyxl recognises the
        // error codes.
        WorkbookRunPython(
            dir, R"(
import datetime, openpyxl
wb = openpyxl.Workbook()
wb.epoch = openpyxl.utils.datetime.)" +
                     std::string(from1904 ? "CALENDAR_MAC_1904" : "CALENDAR_WINDOWS_1900") + R"(
ws = wb.active
ws.title = 'Edges'
ws['A1'] = datetime.date(2024, 3, 1)
ws['A1'].number_format = 'yyyy-mm-dd'
ws['B1'] = datetime.datetime(1999, 12, 31, 23, 59, 59)
ws['B1'].number_format = 'yyyy-mm-dd hh:mm:ss'
ws['C1'] = datetime.time(13, 45, 10)
ws['C1'].number_format = 'hh:mm:ss'
ws['D1'] = 44259
ws['D1'].number_format = '0.00 "days"'
ws['E1'] = 41.5
ws['F1'] = '#N/A'
ws['G1'] = 'plain text'
wb.save(r')" + xlsx + R"(')
)");
        const Workbook book = ReadXlsxFile(xlsx);
        const Worksheet& edges = *book.Find("Edges");
        const struct {
            const char* name;
            std::int32_t column;
            Cell cell;
        } rows[] = {
            {"date", 1, Cell::Date("2024-03-01")},
            {"date and time", 2, Cell::Date("1999-12-31 23:59:59")},
            {"time", 3, Cell::Date("13:45:10")},
            {"a quoted d is no date", 4, Cell::Number(44259)},
            {"number", 5, Cell::Number(41.5)},
            {"error value", 6, Cell::Error("#N/A")},
            {"text", 7, Cell::Text("plain text")},
        };
        // The cell in D1 must remain a number: the only d in its format stands inside quotes and
        // is literal text, not a day.
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            const Cell& cell = edges.At(1, row.column);
            EXPECT_EQ(cell.type, row.cell.type);
            EXPECT_EQ(cell.form, row.cell.form);
            EXPECT_TRUE(cell == row.cell) << cell.text;
        }
    }
}

// Damaged .xls files: each is refused in words naming the file, and none
// is read past its bytes (the sanitizer build checks that). The damages are
// made on a sound workbook by xlwt where its records lie; the first is a
// file a fuzz run found, whose directory entry claims a name longer than
// the entry.
TEST(SpreadsheetFiles, HostileXlsIsRefusedWithWhere) {
    test_support::TempDir dir;
    // damage() overwrites bytes in place and keeps the length, so nothing else in the file moves.
    // Offsets count from the start of a record, whose header is 4 bytes. In LABELSST the row,
    // column and XF take 2 bytes each, so the string's index lies at 4 + 6 = 10. In the shared
    // string table two 4-byte counts follow the header: the second is at 8, and the first string's
    // length at 12.
    WorkbookRunPython(dir, R"(
import os, re, struct, xlwt
os.chdir(r')" + dir.Path().string() +
                               R"(')
book = xlwt.Workbook(encoding='utf-8')
s = book.add_sheet('Blocks')
s.write(0, 0, 'Iron')
s.write(0, 1, 'Copper')
s.write(1, 1, 2.5)
book.save('good.xls')
good = open('good.xls', 'rb').read()
def damage(name, at, new):
    open(name, 'wb').write(good[:at] + new + good[at + len(new):])
# LABELSST of A1: row 0, column 0, its XF, then the string's index.
label = good.index(b'\xfd\x00\x0a\x00\x00\x00\x00\x00')
damage('string.xls', label + 10, struct.pack('<I', 7))
# The shared strings' count: far more than the file holds.
sst = re.search(b'\xfc\x00..\x02\x00\x00\x00\x02\x00\x00\x00', good, re.S).start()
damage('count.xls', sst + 8, struct.pack('<I', 0x7fffffff))
# The first string's length past the end of its record.
damage('length.xls', sst + 12, struct.pack('<H', 60000))
# A record that claims more than the format allows.
damage('record.xls', sst + 2, b'\xff\xff')
# The sheet's records said to start past the stream's end.
sheet = good.index(b'\x85\x00\x0e\x00')
damage('sheet.xls', sheet + 4, struct.pack('<I', 0x7fffff00))
# A workbook of Excel 95: its stream's name (and the name's length).
name = 'Workbook\0'.encode('utf-16-le')
entry = good.index(name)
damage('biff5.xls', entry, 'Book\0'.encode('utf-16-le').ljust(64, b'\0') + struct.pack('<H', 10))
# The number of B2 (an RK record) made a NaN.
rk = good.index(b'\x7e\x02\x0a\x00\x01\x00\x01\x00')
damage('nan.xls', rk + 10, struct.pack('<I', 0x7ff80000))
# A password's record in place of the date mode.
damage('password.xls', good.index(b'\x22\x00\x02\x00'), b'\x2f\x00')
# The directory's sector outside the file.
damage('directory.xls', 48, struct.pack('<I', 0x00ffffff))
open('empty.xls', 'wb').write(b'')
open('notcfb.xls', 'wb').write(b'\xd0\xcf\x11\xe0 not really')
)");
    // The undamaged file is read first. It shows that the base is sound, so a refusal below comes
    // from the damage and not from the way the script made the workbook.
    EXPECT_TRUE(ReadXlsFile(dir.File("good.xls")).Find("Blocks")->At(1, 2) == Cell::Text("Copper"));
    // Copied under a short name into the same directory, so the loop can treat it like the files
    // the script made and look for that name in the message.
    std::filesystem::copy_file(
        std::string(CALVORA_FIXTURES_DIR) + "/spreadsheet/directory-name-longer-than-entry.xls",
        dir.File("found.xls"));
    const struct {
        const char* file;
        const char* says;
    } rows[] = {
        {"found.xls", "no workbook stream"},
        {"string.xls", "names shared string 7 of 2"},
        {"count.xls", "more shared strings than the file holds"},
        {"length.xls", "runs past its record"},
        {"record.xls", "runs past its end"},
        {"sheet.xls", "its records are not where the workbook says"},
        {"biff5.xls", "Excel 95 or older is not read"},
        {"nan.xls", "cell B2: not a number"},
        {"password.xls", "protected by a password"},
        {"directory.xls", "no workbook stream"},
        {"empty.xls", "no sound compound file"},
        {"notcfb.xls", "no sound compound file"},
    };
    // The expected words pin each refusal to its own cause. "shared string 7 of 2", for example,
    // counts Iron and Copper, the only two texts in the workbook, against the index 7 that was put
    // in A1.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        try {
            ReadXlsFile(dir.File(row.file));
            ADD_FAILURE() << "read";
        } catch (const SpreadsheetError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(row.says), std::string::npos) << what;
            EXPECT_NE(what.find(row.file), std::string::npos) << what;
        }
    }
}

// Every prefix of a real .xls, and the file with each of many bytes
// changed, is refused in words or read; none crashes or reads past its
// bytes.
TEST(SpreadsheetFiles, EveryTruncationAndFlipOfAnXlsIsHandled) {
    test_support::TempDir dir;
    const std::string path = dir.File("book.xls");
    WorkbookRunPython(dir, R"(
import xlwt
book = xlwt.Workbook(encoding='utf-8')
s = book.add_sheet('Blocks')
for r in range(40):
    s.write(r, 0, 'label %d' % r)
    s.write(r, 1, r * 0.5)
    s.write(r, 2, r)
s.write(0, 3, u'\u00b5' * 5000)
book.add_sheet('Splines').write(0, 0, 'Density spline')
book.save(r')" + path + R"(')
)");
    const std::vector<std::uint8_t> bytes = WorkbookReadBytes(path);
    // Without this, a script that failed would leave an empty vector, and the loops below would
    // run no rounds at all.
    ASSERT_GT(bytes.size(), 4096u);
    const std::string cut = dir.File("cut.xls");
    std::size_t refused = 0, read = 0;
    // Writes the bytes and reads them back through the file reader, counting how it ended. Only
    // SpreadsheetError is caught: an exception of another type leaves the lambda and fails the
    // test, which is how an unforeseen failure shows up. The refusal must name the file.
    auto attempt = [&](const std::vector<std::uint8_t>& data) {
        // The old contents are discarded on opening, so a short prefix is not followed by the tail
        // of the longer data tried before it. The unnamed stream is closed at the end of the
        // statement, before the reader opens the file.
        std::ofstream(cut, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        try {
            ReadXlsFile(cut);
            ++read;
        } catch (const SpreadsheetError& e) {
            EXPECT_NE(std::string(e.what()).find("cut.xls"), std::string::npos) << e.what();
            ++refused;
        }
    };
    // Sizes 0, 97, 194 and so on, short of the full length. The step shares no factor with the
    // 512-byte sectors of the container, so the cuts drift through a sector instead of falling at
    // the same few places.
    for (std::size_t size = 0; size < bytes.size(); size += 97)
        attempt(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + size));
    for (std::size_t at = 0; at < bytes.size(); at += 61) {
        std::vector<std::uint8_t> flipped = bytes;
        // Inverting all eight bits changes the byte whatever its value: 0x00 becomes 0xFF, 0x0F
        // becomes 0xF0.
        flipped[at] ^= 0xFF;
        attempt(flipped);
    }
    // Both outcomes must occur. If nothing were refused, the damage would be going unnoticed; if
    // nothing were read, the changes would never get beyond the first checks.
    EXPECT_GT(refused, 0u);
    EXPECT_GT(read, 0u);

    // A workbook of formulas, each of its bytes changed in turn: the
    // formulas' tokens (their lengths, sheet numbers and references) are
    // read as carefully as the records that hold them.
    const std::string formulas = dir.File("formulas.xls");
    WorkbookRunPython(dir, R"(
import xlwt
book = xlwt.Workbook(encoding='utf-8')
s = book.add_sheet('Blocks')
book.add_sheet('Splines').write(0, 0, 'Density spline')
book.add_sheet('My sheet').write(3, 2, 1.5)
for r, f in enumerate(['Splines!A1', 'Splines!$A$1:C3', "'My sheet'!C4", 'B2', '1+2*3',
                       '-(2.5^2)%', '"t"&"u"', 'SUM(1,2)', 'TRUE', 'A1:B2']):
    s.write(r, 1, xlwt.Formula(f))
book.save(r')" + formulas + R"(')
)");
    const std::vector<std::uint8_t> formulaBytes = WorkbookReadBytes(formulas);
    // The lambda holds the counters by reference, so they are cleared here to let the last check
    // speak for the formulas alone.
    refused = read = 0;
    for (std::size_t at = 0; at < formulaBytes.size(); at += 3) {
        std::vector<std::uint8_t> flipped = formulaBytes;
        // With a step of 3 the offsets alternate between even and odd: 0 is inverted, 3 has its
        // lowest bit changed, 6 is inverted again. The small change turns a 2 into a 3, a value
        // that may still look valid and so gets further into the reader than an inverted byte
        // would.
        flipped[at] ^= at % 2 == 0 ? 0xFF : 0x01;
        attempt(flipped);
    }
    EXPECT_GT(read, 0u);
}

// Hostile archives, made by Python's zipfile so that each is refused for
// the reason its name gives, not for a broken archive.
TEST(SpreadsheetFiles, HostileXlsxIsRefusedWithWhere) {
    test_support::TempDir dir;
    // The archives hold the bare minimum: a workbook, its relationships and one sheet. There is no
    // shared string part, hence "3 of 0". XFE is column 16385 and 1048577 is a row, each one past
    // the last of the format. The truncated file is cut from good.xlsx, which must therefore be
    // made first; the 30 bytes taken off include the whole 22-byte record that ends a ZIP archive.
    WorkbookRunPython(dir, R"(
import zipfile, os
os.chdir(r')" + dir.Path().string() +
                               R"(')
rels = '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>'
book = '<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Blocks" sheetId="1" r:id="rId1"/></sheets></workbook>'
def make(name, sheet, extra=None, workbook=book):
    with zipfile.ZipFile(name, 'w') as z:
        z.writestr('xl/workbook.xml', workbook)
        z.writestr('xl/_rels/workbook.xml.rels', rels)
        z.writestr('xl/worksheets/sheet1.xml', '<worksheet><sheetData>' + sheet + '</sheetData></worksheet>')
        for k, v in (extra or {}).items():
            z.writestr(k, v)
make('good.xlsx', '<row r="2"><c r="B2"><v>4</v></c></row>')
make('column.xlsx', '<row r="1"><c r="XFE1"><v>1</v></c></row>')
make('row.xlsx', '<row r="1048577"><c><v>1</v></c></row>')
make('string.xlsx', '<row r="1"><c r="A1" t="s"><v>3</v></c></row>')
make('number.xlsx', '<row r="1"><c r="A1"><v>1x</v></c></row>')
make('boolean.xlsx', '<row r="1"><c r="A1" t="b"><v>2</v></c></row>')
make('notxml.xlsx', '<row r="1"><c r="A1"><v>1</v></row>')
make('shared.xlsx', '<row r="1"><c r="A1"><f t="shared" si="0"/></c></row>')
make('cellrow.xlsx', '<row r="1"><c r="A2"><v>1</v></c></row>')
make('duplicate.xlsx', '', workbook=book.replace('</sheets>', '<sheet name="BLOCKS" sheetId="2" r:id="rId1"/></sheets>'))
with zipfile.ZipFile('nobook.xlsx', 'w') as z:
    z.writestr('xl/other.xml', '<a/>')
open('truncated.xlsx', 'wb').write(open('good.xlsx', 'rb').read()[:-30])
open('notzip.xlsx', 'wb').write(b'PK\x03\x04 not really')
)");
    // Shows that so small an archive is enough for the reader, so the refusals below are due to
    // what each file changes.
    EXPECT_TRUE(ReadXlsxFile(dir.File("good.xlsx")).Find("Blocks")->At(2, 2) == Cell::Number(4));
    const struct {
        const char* file;
        const char* says;
    } rows[] = {
        {"column.xlsx", "cell XFE1 is outside the sheet"},
        {"row.xlsx", "row 1048577 is outside the sheet"},
        {"string.xlsx", "names shared string 3 of 0"},
        {"number.xlsx", "bad number \"1x\""},
        {"boolean.xlsx", "bad Boolean"},
        {"notxml.xlsx", "not well-formed XML"},
        {"shared.xlsx", "shares formula 0, which no cell holds"},
        {"cellrow.xlsx", "cell A2 is not in row 1"},
        {"duplicate.xlsx", "already has a sheet"},
        {"nobook.xlsx", "the workbook part is missing"},
        {"truncated.xlsx", "is not an .xlsx workbook"},
        {"notzip.xlsx", "is not an .xlsx workbook"},
    };
    // The sheet names in duplicate.xlsx are "Blocks" and "BLOCKS": names that differ only in case
    // count as the same one. In cellrow.xlsx the cell's own name disagrees with the row around it.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        try {
            ReadXlsxFile(dir.File(row.file));
            ADD_FAILURE() << "read";
        } catch (const SpreadsheetError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(row.says), std::string::npos) << what;
            EXPECT_NE(what.find(row.file), std::string::npos) << what;
        }
    }
}

// Every prefix of a real workbook is refused cleanly (or, when the archive
// index survives, read); none crashes or reads past its bytes (the
// sanitizer build checks the latter).
TEST(SpreadsheetFiles, EveryTruncationOfAnXlsxIsHandled) {
    test_support::TempDir dir;
    const std::string path = dir.File("book.xlsx");
    WriteXlsxFile(WorkbookSample(), path);
    const std::vector<std::uint8_t> bytes = WorkbookReadBytes(path);
    std::size_t refused = 0;
    for (std::size_t size = 0; size < bytes.size(); size += 37) {
        try {
            // Read from memory, with no file for each prefix; "cut.xlsx" is only the name given to
            // the reader. Size 0 is the first case, an empty span.
            ReadXlsx(std::span(bytes.data(), size), "cut.xlsx");
        } catch (const SpreadsheetError&) {
            ++refused;
        }
    }
    // The right side is the number of sizes tried, bytes.size() / 37 rounded up: for 100 bytes
    // they are 0, 37 and 74, and (100 + 36) / 37 = 3. Equality thus asks for a refusal of each
    // prefix. A ZIP archive is found through the record at its end, which a prefix lacks.
    EXPECT_EQ(refused, (bytes.size() + 36) / 37);
}

TEST(SpreadsheetFiles, TextFormLayout) {
    Workbook book;
    Worksheet& blocks = book.Add("Blocks");
    blocks.Set(1, 2, Cell::Text("Permittivity, x"));
    blocks.Set(3, 1, Cell::Text("Air"));
    blocks.Set(3, 2, Cell::Number(0.1));
    blocks.Set(3, 4, Cell::Text("1e3"));
    book.Add("Edges");
    book.Add("Splines").Set(1, 1, Cell::Formula("=Blocks!$A$3"));
    // A line stands for a row and a tab for a step to the next column: the empty row 2 is an empty
    // line, and the empty C3 leaves two tabs in a row. The text "1e3" gets an apostrophe in front,
    // as it would otherwise read as the number 1000. The number 0.1 is written in its short form.
    EXPECT_EQ(WriteTextForm(book),
              "[Blocks]\n"
              "\tPermittivity, x\n"
              "\n"
              "Air\t0.1\t\t'1e3\n"
              "[Edges]\n"
              "[Splines]\n"
              "=Blocks!$A$3\n");
    // Carriage returns before line breaks and a byte-order mark are read too.
    const Workbook back = ReadTextForm(
        "\xEF\xBB\xBF[Blocks]\r\n\tPermittivity, x\r\n\r\nAir\t0.1\t\t'1e3\r\n"
        "[Edges]\n[Splines]\n=Blocks!$A$3",
        "book.txt");
    // Equality shows that the carriage returns did not end up in the last cell of a line, such as
    // "1e3", nor the byte-order mark in the name of the first section. The input also mixes both
    // kinds of line break and has none after its last line.
    EXPECT_TRUE(back == book);
}

TEST(SpreadsheetFiles, BadTextFormLinesAreRefusedWithTheirNumber) {
    const struct {
        const char* name;
        const char* text;
        const char* says;
    } rows[] = {
        {"row before a section", "a\tb\n[Blocks]\n", "book.txt: line 1: a row before"},
        {"unknown escape", "[Blocks]\nx\n\\q\n", "book.txt: line 3: unknown escape \\q"},
        {"backslash at the end", "[Blocks]\nab\\\n", "book.txt: line 2: a backslash ends a field"},
        {"empty formula", "[Blocks]\n\t=\n", "book.txt: line 2: an empty formula"},
        {"section twice", "[Blocks]\n[blocks]\n", "book.txt: line 2: the workbook already has"},
        {"bad section name", "[a:b]\n", "book.txt: line 1: sheet name"},
        {"not UTF-8", "[Blocks]\n\xC3(\n", "book.txt: the text is not UTF-8"},
        {"overlong UTF-8", "[Blocks]\n\xC0\xAF\n", "book.txt: the text is not UTF-8"},
        {"cut UTF-8", "[Blocks]\n\xE2\x82", "book.txt: the text is not UTF-8"},
    };
    // Lines count from 1. The UTF-8 refusals are expected without a line number. 0xC3 needs a
    // continuation byte, which '(' is not; 0xC0 0xAF would decode to 0x2F, a '/', spelt in two
    // bytes where one is required; and 0xE2 0x82 lacks its third byte.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            ReadTextForm(row.text, "book.txt");
            ADD_FAILURE() << "read";
        } catch (const SpreadsheetError& e) {
            EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
        }
    }
}

// A workbook name that stands for a FIFO is refused in the open's words,
// before it is opened for reading: never waited on, whichever reader takes
// it. No writer ever comes to these FIFOs.
TEST(SpreadsheetFiles, AFifoIsRefusedInWordsAndNeverWaitedOn) {
    test_support::TempDir dir;
    // The std::function lets one table hold all the readers, so the same check and the same
    // expected words apply to each.
    struct Row {
        const char* name;
        const char* file;
        std::function<Workbook(const std::string&)> read;
    };
    const Row rows[] = {
        {"xlsx", "book.xlsx", ReadXlsxFile},
        {"xls", "book.xls", ReadXlsFile},
        {"text form", "book.txt", ReadTextFormFile},
        {"by extension", "other.xlsx", ReadWorkbookFile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string fifo = dir.File(row.file);
        // Each row has a file name of its own, since mkfifo fails on a path that exists. Asserted,
        // because without the FIFO the reader would be refusing a missing file instead.
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::string refusal;
        // Opening a FIFO for reading normally blocks until a writer opens it, so a reader that
        // went ahead would hang the test. The watchdog is given the path and tells whether that
        // happened.
        const bool waited = test_support::ReaderWaitedOnFifo({fifo}, [&] {
            try {
                row.read(fifo);
                // A read that succeeds leaves the word "read" here, so the comparison below fails
                // and shows what happened.
                refusal = "read";
            } catch (const SpreadsheetError& e) {
                refusal = e.what();
            }
        });
        EXPECT_FALSE(waited);
        // The whole message is compared, path included, so the readers must refuse a FIFO in the
        // same words.
        EXPECT_EQ(refusal, fifo + " is a named pipe (FIFO), not a regular file");
    }
}

}  // namespace
}  // namespace Spreadsheet
