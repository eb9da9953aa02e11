// The formatted sheet: names made acceptable to the format, and a refused
// sheet that leaves an existing file as it was.

#include "platform/spreadsheet/formatted_sheet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/temp_dir.h"

namespace Spreadsheet {
namespace {

TEST(FormattedSheet, CleanSheetNameGivesANameTheFormatAccepts) {
    // The limit of 31 counts bytes: 30 x's and the two-byte é come to 32, so the é is dropped
    // whole and 30 x's remain. A number added for a taken name counts too: " (3)" is 4 bytes,
    // which leaves 27 x's.
    const std::string thirtyOne(31, 'x');
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> taken;
        std::string want;
    } rows[] = {
        {"plain", "Force", {}, "Force"},
        {"every refused character", "a:b\\c/d?e*f[g]h", {}, "a_b_c_d_e_f_g_h"},
        {"31 characters kept", thirtyOne, {}, thirtyOne},
        {"32 characters cut", thirtyOne + "y", {}, thirtyOne},
        {"cut at a character boundary",
         std::string(30, 'x') + "\xC3\xA9" + "z",
         {},
         std::string(30, 'x')},
        {"apostrophes at the ends", "'quoted'", {}, "quoted"},
        {"empty", "", {}, "Sheet"},
        {"taken without regard to case", "Force", {"FORCE"}, "Force (2)"},
        {"taken twice, long",
         thirtyOne,
         {thirtyOne, std::string(27, 'x') + " (2)"},
         std::string(27, 'x') + " (3)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = CleanSheetName(row.text, row.taken);
        EXPECT_EQ(name, row.want);
        // A fresh workbook takes the taken names first and then the cleaned one, so the result
        // must also pass the checks of Add, among them the one for a name already there.
        Workbook check;
        for (const std::string& t : row.taken) check.Add(t);
        EXPECT_NO_THROW(check.Add(name));
    }
}

TEST(FormattedSheet, ARefusedSheetLeavesTheOldFile) {
    test_support::TempDir dir;
    const std::string path = dir.Make("book.xlsx", "old");
    std::vector<FormattedSheet> sheets;
    sheets.emplace_back("a/b");
    sheets.back().SetText(1, 1, "x");
    EXPECT_THROW(WriteFormattedXlsxFile(sheets, path), SpreadsheetError);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    FormattedSheet sheet("ok");
    // The constructor took "a/b", which was refused only on writing; an index of 0 and a range
    // that runs backwards (3 to 2) are refused at the call itself.
    EXPECT_THROW(sheet.SetNumber(0, 1, 1), SpreadsheetError);
    EXPECT_THROW(sheet.Merge({3, 1, 2, 1}), SpreadsheetError);
}

}  // namespace
}  // namespace Spreadsheet
