/*
 * Runs the Excel provider on workbooks held in memory. Init turns the header row into property
 * slots and the first column into labels; after that, Load fills the slots from a label's row and
 * Save writes them back. Curves live as tables on the sheet "Splines", and the data cell holds a
 * formula that points to its table, so saving can change two sheets. Message boxes are recorded
 * instead of shown, and the stop flag passed to the provider tells when the run must end.
 */
#include "converter/provider_excel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "converter/spline.h"
#include "platform/message_box.h"
#include "platform/spreadsheet/workbook_files.h"
#include "tests/temp_dir.h"

namespace Morphadex {
namespace {

using Spreadsheet::Cell;

// Records the message boxes the provider shows.
struct ExcelMessages {
    std::vector<std::pair<std::string, unsigned>> shown;
    // The presenter's function captures this object, so the object must stay where it was built.
    // The list is declared first so that it exists before the presenter and outlives it.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned style) {
        shown.emplace_back(text, style);
        return 1;  // OK
    }};
};

// The order of the members matters: the sheet reference needs the workbook, and the provider takes
// both the workbook and the address of the flag, so these must be built before it. A copy would
// still refer to the first object's sheet.
struct ExcelBook {
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet& blocks = book.Add("Blocks");
    bool stop = false;
    ProviderExcel provider{book, "book.xlsx", &stop};
};

// An empty list gives a spline without points, which is still a spline and not an empty value.
std::shared_ptr<MySpline> ExcelSpline(std::initializer_list<std::pair<double, double>> points) {
    auto spline = std::make_shared<MySpline>();
    for (const auto& [a, b] : points) spline->Add(PropValue::Number(a), PropValue::Number(b));
    return spline;
}

TEST(ConverterProviderExcel, DuplicateNamesStopTheRun) {
    // Headers repeat along row 1 and labels down column 1. The second spelling met is the one the
    // message names, and the label kind chooses its wording.
    const struct {
        const char* name;
        LabelKind kind;
        int row1, column1, row2, column2;
        const char* says;
    } rows[] = {
        {"header in two cases", LabelKind::Blocks, 1, 2, 1, 3,
         "Wrong property name \"DENSITY\" encountered in \"book.xlsx\" file."},
        {"label in two cases", LabelKind::Blocks, 2, 1, 3, 1,
         "Wrong block label name \"DENSITY\" encountered in \"book.xlsx\" file."},
        {"edge label in two cases", LabelKind::Edges, 2, 1, 3, 1,
         "Wrong edge label name \"DENSITY\" encountered in \"book.xlsx\" file."},
        {"vertex label in two cases", LabelKind::Vertices, 2, 1, 3, 1,
         "Wrong vertex label name \"DENSITY\" encountered in \"book.xlsx\" file."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExcelMessages messages;
        ExcelBook b;
        Spreadsheet::Worksheet& sheet = row.kind == LabelKind::Blocks  ? b.blocks
                                        : row.kind == LabelKind::Edges ? b.book.Add("Edges")
                                                                       : b.book.Add("Vertices");
        sheet.Set(row.row1, row.column1, Cell::Text("Density"));
        sheet.Set(row.row2, row.column2, Cell::Text("DENSITY"));
        // A duplicate shows in three ways: Init returns false, the stop flag is set, and exactly
        // one box appears.
        EXPECT_FALSE(b.provider.Init(sheet, row.kind));
        EXPECT_TRUE(b.stop);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].first, row.says);
        // The mask keeps only the icon bits of the style, so the choice of buttons does not matter
        // here.
        EXPECT_EQ(messages.shown[0].second & 0xF0u, MB_ICONERROR);
    }
}

TEST(ConverterProviderExcel, HeaderAndLabelsAreConstantCells) {
    ExcelMessages messages;
    ExcelBook b;
    // The corner cell belongs to both row 1 and column 1, so its text becomes a property and a
    // label.
    b.blocks.Set(1, 1, Cell::Text("Corner"));
    b.blocks.Set(1, 2, Cell::Number(2021));
    // A formula in the header row or label column is passed over, even where it refers to a
    // constant. That leaves two properties and two labels.
    b.blocks.Set(1, 3, Cell::Formula("=B1"));
    b.blocks.Set(2, 1, Cell::Text("12"));
    b.blocks.Set(3, 1, Cell::Formula("=A2"));
    ASSERT_TRUE(b.provider.Init(b.blocks, LabelKind::Blocks));
    Material& m = b.provider.GetMaterial();
    ASSERT_EQ(m.Count(), 2);
    EXPECT_EQ(m.Item(1)->Name(), "Corner");
    // A numeric header is a name, never the string id 2021.
    EXPECT_EQ(m.Item(2)->Name(), "2021");
    EXPECT_EQ(b.provider.Labels(), (std::vector<std::string>{"Corner", "12"}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST(ConverterProviderExcel, SplineTableWrittenAndReadBack) {
    ExcelMessages messages;
    ExcelBook b;
    b.blocks.Set(1, 2, Cell::Text("X"));
    b.blocks.Set(1, 3, Cell::Text("Y"));
    ASSERT_TRUE(b.provider.Init(b.blocks, LabelKind::Blocks));
    Material& m = b.provider.GetMaterial();
    m.Item("X")->SetValue(PropValue::Object(ExcelSpline({{0, 1}, {2, 3}})));
    m.Item("Y")->SetValue(PropValue::Object(ExcelSpline({})));
    // Iron is not on the sheet yet, so saving adds it in row 2; Air follows in row 3.
    EXPECT_TRUE(b.provider.Save("Iron"));
    m.Item("X")->SetValue(PropValue::Object(ExcelSpline({{5, 6}})));
    m.Item("Y")->SetValue(PropValue::Number(7));
    EXPECT_TRUE(b.provider.Save("Air"));

    const Spreadsheet::Worksheet& splines = *b.book.Find("Splines");
    // A table takes three rows: a title, the first values and the second values, with one point
    // per column. The points (0, 1) and (2, 3) therefore read 0, 2 in row 2 and 1, 3 in row 3.
    EXPECT_TRUE(splines.At(1, 1) == Cell::Text("X spline"));
    EXPECT_TRUE(splines.At(2, 1) == Cell::Number(0));
    EXPECT_TRUE(splines.At(2, 2) == Cell::Number(2));
    EXPECT_TRUE(splines.At(3, 1) == Cell::Number(1));
    EXPECT_TRUE(splines.At(3, 2) == Cell::Number(3));
    // A spline of no points still takes its three rows.
    EXPECT_TRUE(splines.At(4, 1) == Cell::Text("Y spline"));
    EXPECT_TRUE(splines.At(7, 1) == Cell::Text("X spline"));
    // Each reference names the title cell of its table. The tables start at rows 1, 4 and 7, three
    // rows apart.
    EXPECT_EQ(b.blocks.FormulaR1C1(2, 2), "=Splines!R1C1");
    EXPECT_EQ(b.blocks.FormulaR1C1(2, 3), "=Splines!R4C1");
    EXPECT_EQ(b.blocks.FormulaR1C1(3, 2), "=Splines!R7C1");
    EXPECT_TRUE(b.blocks.At(3, 3) == Cell::Number(7));
    EXPECT_TRUE(b.blocks.At(2, 1) == Cell::Text("Iron"));

    // Loading finds the label in any case and replaces the slots' values, which by now were those
    // of Air.
    b.provider.Load("iron");
    const auto x = m.Item("X")->Value().Spline();
    ASSERT_TRUE(x);
    ASSERT_EQ(x->Count(), 2);
    EXPECT_EQ(x->Item(2)->First().AsNumberRaw(), 2);
    EXPECT_EQ(x->Item(2)->Second().AsNumberRaw(), 3);
    // The table without points comes back as a spline of zero points, not as an empty value.
    EXPECT_EQ(m.Item("Y")->Value().Spline()->Count(), 0);

    // A number saved over a spline reference clears that table's rows; the
    // spline saved again takes the first free rows, here the ones just
    // cleared, and its old rows are cleared too.
    m.Item("X")->SetValue(PropValue::Number(1));
    // Y still holds the empty spline that Load gave it. X frees rows 1 to 3, Y's table moves
    // there, and its old rows 4 to 6 become free.
    b.provider.Save("Iron");
    EXPECT_TRUE(b.blocks.At(2, 2) == Cell::Number(1));
    EXPECT_TRUE(splines.At(1, 1) == Cell::Text("Y spline"));
    EXPECT_EQ(splines.At(3, 2).type, Spreadsheet::CellType::Empty);
    EXPECT_EQ(splines.At(4, 1).type, Spreadsheet::CellType::Empty);
    // Air's table stays at row 7. If tables moved up to close the gap, the reference in Air's row
    // would point to the wrong rows.
    EXPECT_TRUE(splines.At(7, 1) == Cell::Text("X spline"));
    EXPECT_EQ(b.blocks.FormulaR1C1(2, 3), "=Splines!R1C1");
    EXPECT_TRUE(messages.shown.empty());

    // Another program reads the reference as a formula on the sheet Splines.
    test_support::TempDir dir;
    const std::string path = dir.File("book.xlsx");
    Spreadsheet::WriteXlsxFile(b.book, path);
    const std::string out = dir.File("out.txt");
    const std::string command = std::string(CALVORA_SYSTEM_PYTHON) +
                                " -c \"import openpyxl; ws = openpyxl.load_workbook('" + path +
                                "')['Blocks']; print(ws['B3'].value, ws['C2'].value)\" > '" + out +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out);
    // openpyxl gives the references in A1 style, so R7C1 reads as $A$7. B3 is Air's X and C2 is
    // Iron's Y after its move.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
              "=Splines!$A$7 =Splines!$A$1\n");
}

TEST(ConverterProviderExcel, ComputingFormulaIsReportedNotGuessed) {
    ExcelMessages messages;
    ExcelBook b;
    b.blocks.Set(1, 2, Cell::Text("Loading"));
    b.blocks.Set(2, 1, Cell::Text("Glass"));
    b.blocks.Set(2, 2, Cell::Formula("=1+2"));
    ASSERT_TRUE(b.provider.Init(b.blocks, LabelKind::Blocks));
    b.provider.Load("Glass");
    const auto slot = b.provider.GetMaterial().Item("Loading");
    // The slot holds an object without a spline, so the cell is neither taken as the number 3 nor
    // mistaken for an empty one.
    EXPECT_TRUE(slot->Value().IsObject());
    EXPECT_FALSE(slot->Value().Spline());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first,
              "\"1+2\" - error - a cell may contain a numeric value or '='-prefixed reference to "
              "the spline "
              "data. Skipping \"Loading\" property.");
}

TEST(ConverterProviderExcel, NewLabelsAndPropertiesTakeTheNextRowAndColumn) {
    ExcelMessages messages;
    // With labels down to row 5 and headers up to column 4, the next free places are row 6 and
    // column 5. On an empty sheet they are row 2 and column 2, because row 1 and column 1 are kept
    // for headers and labels.
    const struct {
        const char* name;
        int lastLabelRow, lastColumn;
        int newRow, newColumn;
    } rows[] = {{"labels in rows 2 to 5, header to column 4", 5, 4, 6, 5},
                {"empty sheet", 0, 0, 2, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ExcelBook b;
        for (int r = 2; r <= row.lastLabelRow; ++r)
            b.blocks.Set(r, 1, Cell::Text("L" + std::to_string(r)));
        for (int c = 2; c <= row.lastColumn; ++c)
            b.blocks.Set(1, c, Cell::Text("P" + std::to_string(c)));
        ASSERT_TRUE(b.provider.Init(b.blocks, LabelKind::Blocks));
        b.provider.AddProperty("New");
        b.provider.AddProperty("NEW");  // known: nothing changes
        EXPECT_EQ(b.provider.ColumnOf("new"), row.newColumn);
        // The slot gets a value first so that the load below has something to empty; it is set
        // again afterwards for the save.
        b.provider.GetMaterial().Item("New")->SetValue(PropValue::Text("v"));
        b.provider.Load("Missing");  // a label the sheet does not list reads empty
        EXPECT_TRUE(b.provider.GetMaterial().Item("New")->Value().IsEmpty());
        b.provider.GetMaterial().Item("New")->SetValue(PropValue::Text("v"));
        b.provider.Save("Fresh");
        EXPECT_TRUE(b.blocks.At(row.newRow, 1) == Cell::Text("Fresh"));
        EXPECT_TRUE(b.blocks.At(row.newRow, row.newColumn) == Cell::Text("v"));
        // Saving an unknown label also appends it to the provider's own list, so no new Init is
        // needed to see it.
        EXPECT_EQ(b.provider.Labels().back(), "Fresh");
    }
}

}  // namespace
}  // namespace Morphadex
