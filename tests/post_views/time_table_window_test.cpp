// The time table window on the slab heated at one face: a row per output
// time at the point typed into its bar, following the analytic series;
// the bar refusing what is not one number; points outside the solved
// region; copies, the text file and the windows that open it.

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/clipboard_format.h"
#include "platform/resources.h"
#include "platform/win/clipboard.h"
#include "platform/win/file_dialog.h"
#include "platform/win/menu.h"
#include "post/views/time_table_view.h"
#include "tests/post_views/time_windows_fixture.h"
#include "tests/temp_dir.h"

namespace {

using namespace ShowSpace;
using time_windows_test::kTimes;
using time_windows_test::SlabTemperature;

class TimeTableTest : public time_windows_test::TimeWindowsTest {
  protected:
    // The table opened by the result's own command, as the field window's
    // menu sends it.
    TimeTableView* OpenTable() {
        FieldCommand(TimeCommand::kTimeTable);
        TimeTableView* table = FindView<TimeTableView>();
        if (table != nullptr)
            tableFrame = dynamic_cast<CTimeTableFrame*>(table->GetParentFrameWindow());
        return table;
    }
    CPointBar& Bar() { return tableFrame->GetPointBar(); }
    // Types a point into the bar and clicks Apply.
    void TypePoint(const std::string& x, const std::string& y) {
        Bar().EditX().SetWindowText(x);
        Bar().EditY().SetWindowText(y);
        ClickApply();
    }
    void ClickApply() {
        // The bar shows the command's state as the idle update gives it.
        Bar().OnUpdateCmdUI(tableFrame, true);
        CRect r;
        Bar().GetItemRect(Bar().CommandToIndex(TimeTableCommand::kApplyPoint), &r);
        InputSim::Click(&Bar(), r.CenterPoint());
        WinApp::PumpUntilIdle();
    }
    static double Cell(TimeTableView* table, int row, int column) {
        return std::strtod(table->GetCellText(row, column).c_str(), nullptr);
    }
    static std::string ReadClipboard(UINT format) {
        if (!OpenClipboard(nullptr)) return {};
        const std::optional<ClipboardBytes> bytes = GetClipboardData(format);
        CloseClipboard();
        if (!bytes || bytes->empty()) return {};
        return std::string(bytes->begin(), bytes->end() - (bytes->back() == 0 ? 1 : 0));
    }

    CTimeTableFrame* tableFrame = nullptr;
};

TEST_F(TimeTableTest, RowsAtTheSlabsMiddleFollowTheSeries) {
    TimeTableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    ASSERT_NE(tableFrame, nullptr);
    // Heat transfer: time, then the codes 0-6 and 7.
    ASSERT_EQ(table->GetColumnCount(), 9);
    EXPECT_EQ(table->GetColumnInfo(0).code, TimeTableView::kTimeColumn);
    EXPECT_EQ(table->GetColumnInfo(1).title, "T (K)");
    EXPECT_EQ(table->GetColumnInfo(8).code, 7);

    TypePoint(UnitsText(0.05), UnitsText(0.025));
    EXPECT_TRUE(messages.empty());
    EXPECT_FLOAT_EQ(table->GetPointX(), Units(0.05));
    EXPECT_FLOAT_EQ(table->GetPointY(), Units(0.025));
    // A row per output time, its time as stored in the result.
    ASSERT_EQ(table->GetRowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        const double t = kTimes[static_cast<std::size_t>(row)];
        EXPECT_EQ(Cell(table, row, 0), t);
        const double T = SlabTemperature(0.05, t);
        EXPECT_NEAR(Cell(table, row, 1), T, 0.005 * T);
    }
    EXPECT_NEAR(Cell(table, 4, 1), 65.14, 0.005 * 65.14);
    // The rows follow the point, not the layer the field window shows.
    doc->SetTime(60.0);
    WinApp::PumpUntilIdle();
    EXPECT_NEAR(Cell(table, 4, 1), SlabTemperature(0.05, 300.0), 0.005 * 65.14);
}

TEST_F(TimeTableTest, TheBarTakesOneNumberAndNothingElse) {
    struct Row {
        const char* name;
        const char* text;
        bool taken;
        float value;
    } const rows[] = {
        {"a number", "25", true, 25.0f},          {"blanks around it", "  12.5 ", true, 12.5f},
        {"exponent", "1e-3", true, 0.001f},       {"empty is 0", "", true, 0.0f},
        {"a unit after it", "1 mm", false, 0.0f}, {"two numbers", "2 3", false, 0.0f},
        {"a word", "abc", false, 0.0f},           {"infinite", "inf", false, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        float value = -1.0f;
        EXPECT_EQ(CPointBar::ReadCoordinate(row.text, value), row.taken);
        EXPECT_EQ(value, row.taken ? row.value : -1.0f);
    }
}

TEST_F(TimeTableTest, OneMillimetreIsRefusedAndFocusGoesToTheEdit) {
    TimeTableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    TypePoint(UnitsText(0.05), UnitsText(0.025));
    ASSERT_TRUE(messages.empty());
    const std::string before = table->GetCellText(4, 1);
    // A unit after the number marks the edit; Apply says why and puts the
    // focus there, and the table keeps its point.
    TypePoint(UnitsText(0.02), "1 mm");
    EXPECT_EQ(Bar().GetErrorMark(), CPointBar::kBadY);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(kIdsNotANumber));
    EXPECT_EQ(CWnd::GetFocus(), &Bar().EditY());
    int start = -1, end = -1;
    Bar().EditY().GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    EXPECT_FLOAT_EQ(table->GetPointX(), Units(0.05));
    EXPECT_EQ(table->GetCellText(4, 1), before);
    // Corrected, the point is taken.
    Bar().EditY().SetWindowText(UnitsText(0.01));
    EXPECT_EQ(Bar().GetErrorMark(), CPointBar::kNoError);
    ClickApply();
    EXPECT_FLOAT_EQ(table->GetPointX(), Units(0.02));
    EXPECT_NEAR(std::strtod(table->GetCellText(4, 1).c_str(), nullptr),
                SlabTemperature(0.02, 300.0), 0.005 * 84.8);
}

TEST_F(TimeTableTest, APointOutsideTheSlabIsRefusedAndTheBarShowsTheTablesPoint) {
    TimeTableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    TypePoint(UnitsText(0.05), UnitsText(0.025));
    ASSERT_TRUE(messages.empty());
    TypePoint(UnitsText(0.2), UnitsText(0.025));
    ASSERT_EQ(messages.size(), 1u);
    const std::string expected = FormatResString(
        kIdsPointOutside,
        {NumberToFixedText(Units(0.2), -8, 5), NumberToFixedText(Units(0.025), -8, 5)});
    EXPECT_EQ(messages[0], expected);
    EXPECT_FLOAT_EQ(table->GetPointX(), Units(0.05));
    EXPECT_FLOAT_EQ(Bar().GetX(), Units(0.05));
    EXPECT_EQ(Bar().EditX().GetWindowText(), NumberToFixedText(Units(0.05), -8, 6));
    // Apply has nothing to do while the bar shows the table's point.
    EXPECT_FALSE(tableFrame->CanApply());
    EXPECT_FALSE(StateOf(tableFrame, TimeTableCommand::kApplyPoint).m_bEnabled);
}

TEST_F(TimeTableTest, CopiesStartWithThePointLineOnlyWhenEveryRowIsSelected) {
    TimeTableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    TypePoint(UnitsText(0.05), UnitsText(0.025));
    table->SendMessage(WM_COMMAND, TimeTableCommand::kSelectAll, 0);
    table->SendMessage(WM_COMMAND, TimeTableCommand::kCopy, 0);
    WinApp::PumpUntilIdle();
    const std::string text = ReadClipboard(CF_TEXT);
    const std::string csv = ReadClipboard(RegisterClipboardFormat("Csv"));
    struct Row {
        const char* name;
        const std::string& text;
        char separator;
    } const rows[] = {{"text", text, '\t'}, {"Csv", csv, ';'}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> lines;
        std::size_t at = 0;
        while (true) {
            const std::size_t end = row.text.find("\r\n", at);
            lines.push_back(row.text.substr(at, end == std::string::npos ? end : end - at));
            if (end == std::string::npos) break;
            at = end + 2;
        }
        // The point line ends with a separator; the titles; five rows.
        ASSERT_EQ(lines.size(), 7u);
        const std::string point = FormatResString(
            kIdsPointLine,
            {NumberToFixedText(Units(0.05), -12, 6), NumberToFixedText(Units(0.025), -12, 6)});
        std::string trimmed = point;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        EXPECT_EQ(lines[0], trimmed + row.separator);
        EXPECT_EQ(lines[1].substr(0, lines[1].find(row.separator)), table->GetColumnInfo(0).title);
        EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), row.separator), 8);
        EXPECT_EQ(lines[6].substr(0, lines[6].find(row.separator)), "300");
        EXPECT_EQ(std::count(lines[6].begin(), lines[6].end(), row.separator), 8);
    }
    // One row alone comes without the header.
    for (int i = 0; i < table->GetRowCount(); ++i) {
        LVITEM item;
        item.state = i == 2 ? LVIS_SELECTED : 0;
        item.stateMask = LVIS_SELECTED;
        table->SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(i),
                           reinterpret_cast<LPARAM>(&item));
    }
    EXPECT_EQ(table->ClipboardText('\t').substr(0, 4), "180\t");
    EXPECT_EQ(table->ClipboardText('\t').find("\r\n"), std::string::npos);
}

TEST_F(TimeTableTest, SaveWritesAlignedCellsAndReportsAFileThatCannotBeWritten) {
    TimeTableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    TypePoint(UnitsText(0.05), UnitsText(0.025));
    test_support::TempDir dir;
    std::string answer = dir.File("slab table.txt");
    std::string proposed;
    const FileDialogPresenter previous = SetFileDialogPresenter([&](FileDialogRequest& request) {
        proposed = request.fileName;
        return answer;
    });
    table->SendMessage(WM_COMMAND, TimeTableCommand::kSaveText, 0);
    WinApp::PumpUntilIdle();
    // The dialog proposes the result's name without its extension.
    EXPECT_EQ(proposed, std::filesystem::path(doc->GetPathName()).replace_extension().string());
    std::ifstream in(answer, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    const std::string text = read.str();
    EXPECT_EQ(text, table->FileText());
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.back(), '\0');
    // Every cell right-aligned in 16 characters, one blank between.
    const std::size_t last = text.rfind("\r\n");
    ASSERT_NE(last, std::string::npos);
    const std::string row = text.substr(last + 2);
    EXPECT_EQ(row.size(), 9u * 16u + 8u);
    EXPECT_EQ(row.substr(0, 16), std::string(13, ' ') + "300");
    EXPECT_TRUE(messages.empty());

    // A folder that does not exist: the file's name in the message, and
    // nothing written.
    answer = dir.File("missing/table.txt");
    table->SendMessage(WM_COMMAND, TimeTableCommand::kSaveText, 0);
    WinApp::PumpUntilIdle();
    SetFileDialogPresenter(previous);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], FormatResString(kIdsSaveFailed, {"table.txt"}));
    EXPECT_FALSE(std::filesystem::exists(answer));
}

TEST_F(TimeTableTest, TheFieldWindowAndTheValuesPaneShowTheirPoint) {
    // The clicked point of the field picture.
    ClickField(0.03, 0.02);
    FieldCommand(TimeCommand::kTimeTablePoint);
    TimeTableView* table = FindView<TimeTableView>();
    ASSERT_NE(table, nullptr);
    EXPECT_NEAR(table->GetPointX(), Units(0.03), 1e-3 * Units(0.1));
    EXPECT_NEAR(std::strtod(table->GetCellText(2, 1).c_str(), nullptr),
                SlabTemperature(0.03, 180.0), 0.5);
    // The values pane's point, picked in the picture.
    view->SendMessage(WM_COMMAND, FieldCommand::kPickPoint, 0);
    WinApp::PumpUntilIdle();
    ClickField(0.07, 0.01);
    CWnd* values = field->GetPane(FieldFrame::kValuesPane);
    ASSERT_NE(values, nullptr);
    EXPECT_TRUE(StateOf(values, TimeCommand::kTimeTablePoint).m_bEnabled);
    values->SendMessage(WM_COMMAND, TimeCommand::kTimeTablePoint, 0);
    WinApp::PumpUntilIdle();
    // The one time table shows the new point.
    EXPECT_EQ(FindView<TimeTableView>(), table);
    EXPECT_NEAR(table->GetPointX(), Units(0.07), 1e-3 * Units(0.1));
    EXPECT_NEAR(table->GetPointY(), Units(0.01), 1e-3 * Units(0.1));
    EXPECT_TRUE(messages.empty());
    // Outside the slab the field window says so and the table stays.
    ClickField(0.12, 0.02);
    FieldCommand(TimeCommand::kTimeTablePoint);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_NEAR(table->GetPointX(), Units(0.07), 1e-3 * Units(0.1));
}

TEST_F(TimeTableTest, ANewWindowShowsTheSamePointAndIsNumbered) {
    TimeTableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    TypePoint(UnitsText(0.04), UnitsText(0.01));
    tableFrame->SendMessage(WM_COMMAND, TimeTableCommand::kNewWindow, 0);
    WinApp::PumpUntilIdle();
    TimeTableView* second = nullptr;
    for (CView* v : doc->GetViews())
        if (auto* t = dynamic_cast<TimeTableView*>(v); t && t != table) second = t;
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(second->GetPointX(), Units(0.04));
    EXPECT_EQ(second->GetCellText(4, 1), table->GetCellText(4, 1));
    const std::string title = second->GetParentFrameWindow()->GetWindowText();
    EXPECT_EQ(title.substr(title.size() - 2), ":2");
    EXPECT_EQ(title.rfind(GetTextLine(LoadResString(kTimeTableResource), 0), 0), 0u);
}

}  // namespace

namespace {

TEST_F(TimeTableTest, ANewLengthUnitMovesThePointWithTheModel) {
    TimeTableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    TypePoint(UnitsText(0.05), UnitsText(0.025));
    const std::string value = table->GetCellText(4, 1);
    const int unit = doc->GetLengthUnit();
    const double before = doc->GetUnitsPerMetre();
    // Millimetres, or centimetres when the result shows millimetres.
    const unsigned other =
        unit == 1 ? ShowCommand::kFirstLengthUnit + 2 : ShowCommand::kFirstLengthUnit + 1;
    doc->OnLengthUnit(other);
    WinApp::PumpUntilIdle();
    const double f = doc->GetUnitsPerMetre() / before;
    EXPECT_NEAR(table->GetPointX(), Units(0.05), 1e-5 * Units(0.05));
    EXPECT_EQ(Bar().EditX().GetWindowText(), NumberToFixedText(table->GetPointX(), -8, 6));
    EXPECT_EQ(table->GetCellText(4, 1), value);
    // Apply has nothing new to show at the same place.
    EXPECT_FALSE(tableFrame->CanApply());
    doc->OnLengthUnit(ShowCommand::kFirstLengthUnit + static_cast<unsigned>(unit));
    WinApp::PumpUntilIdle();
    EXPECT_NE(f, 1.0);
    EXPECT_NEAR(table->GetPointX(), Units(0.05), 1e-5 * Units(0.05));
}

}  // namespace
