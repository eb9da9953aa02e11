// Add-in commands in the result windows' own context menus: each window
// asks for the commands of its own context name when its menu opens, and a
// command chosen there runs with the post-processor's view kind (3).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "post/views/legend_wnd.h"
#include "post/views/legend_xy.h"
#include "post/views/time_legend_wnd.h"
#include "post/views/time_plot_view.h"
#include "post/views/time_table_view.h"
#include "post/views/time_windows.h"
#include "post/views/values_wnd.h"
#include "tests/post_views/addin_menu_recorder.h"
#include "tests/post_views/result_windows_fixture.h"
#include "tests/post_views/time_windows_fixture.h"

namespace {

using post_views_test::AddinMenuRecorder;

// One window to right-click. `at` is in client coordinates of `window`, which the row does not
// own, and `context` is compared as text with the name the hook received.
struct AddinMenuRow {
    const char* name;
    CWnd* window;
    CPoint at;
    const char* context;
};

// The client rectangle starts at (0, 0), so its centre is already a client point: 300 by 200
// pixels gives (150, 100). It dereferences `w`, so callers assert the window first.
CPoint AddinMenuMiddle(CWnd* w) {
    CRect r;
    w->GetClientRect(&r);
    return r.CenterPoint();
}

// A failed ASSERT returns from this helper only: the remaining rows are skipped, while the calling
// test carries on after the call.
void CheckAddinMenus(AddinMenuRecorder& recorder, const std::vector<AddinMenuRow>& rows) {
    for (const AddinMenuRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NE(row.window, nullptr);
        // The recorder empties its lists before each click, so the counts below belong to this row
        // alone. The items are read while the menu is open, before the command is chosen.
        const std::vector<MenuInput::OpenItem> items =
            recorder.RightClickAndChoose(row.window, row.at);
        // Exactly one request per opening; the check also guards the index 0 below.
        ASSERT_EQ(recorder.contexts.size(), 1u);
        EXPECT_EQ(recorder.contexts[0], row.context);
        ASSERT_FALSE(items.empty());
        // The hook appends its command at the end, so it is last only if the window asks after
        // adding its own items.
        EXPECT_EQ(items.back().id, AddinMenuRecorder::kCommand)
            << "the add-in items follow the window's own";
        EXPECT_GT(items.size(), 1u) << "and the window's own stay";
        EXPECT_TRUE(items.back().enabled);
        ASSERT_EQ(recorder.runs.size(), 1u);
        EXPECT_EQ(recorder.runs[0].id, AddinMenuRecorder::kCommand);
        EXPECT_EQ(recorder.runs[0].viewKind, 3);
    }
}

}  // namespace

namespace result_windows_test {
namespace {

class AddinContextMenus : public ResultWindows {
  protected:
    // Built before SetUp and destroyed after TearDown, so the hooks stay installed for as long as
    // the test's windows open and close.
    AddinMenuRecorder recorder;
};

TEST_F(AddinContextMenus, EachResultWindowOffersItsContextAndRunsTheChoiceAsAPostWindow) {
    AddRadialContour();
    TableView* table = OpenTable();
    ASSERT_NE(table, nullptr);
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    CXYPlotFrame* plotFrame = plot->GetPlotFrame();
    ASSERT_NE(plotFrame, nullptr);
    CLegendWndXY* plotLegend = plotFrame->OpenLegendPane();
    WinApp::PumpUntilIdle();

    // The current settings are passed back unchanged with the new picture kind; the legend pane is
    // fetched only after the queue has run.
    PictureSettings s = view->GetPictureSettings();
    view->ApplyPictureSettings(FieldView::kColourMap, 0, 0, 0, s);
    WinApp::PumpUntilIdle();
    CLegendWnd* legend = frame->GetLegendPane();
    view->OnPickPointMode();
    WinApp::PumpUntilIdle();
    CValuesWnd* values = frame->GetValuesPane();

    // The click goes to the table's inner list, not to the view around it. A pane that failed to
    // open is null and fails its own row.
    CheckAddinMenus(recorder, {
                                  {"contour table rows", &table->List(), CPoint(20, 30), "Table"},
                                  {"XY plot", plot, AddinMenuMiddle(plot), "XYPlot"},
                                  {"XY plot legend", plotLegend, CPoint(10, 10), "LegendXY"},
                                  {"colour legend", legend, CPoint(10, 10), "Legend"},
                                  {"values pane", values, CPoint(10, 10), "Values"},
                              });
}

// Without the program's hooks the windows offer their own commands only
// and an add-in id reaching them runs nothing.
TEST_F(AddinContextMenus, WithoutHooksNothingIsOfferedOrRun) {
    // This replaces the hooks the recorder has just installed; its destructor still puts back the
    // ones from before the test.
    GetAddinContextMenuHooks() = AddinContextMenuHooks{};
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    // With no add-in item to choose, the recorder closes the menu with Escape.
    const std::vector<MenuInput::OpenItem> items =
        recorder.RightClickAndChoose(plot, AddinMenuMiddle(plot));
    // Without this an empty menu would pass the loop below unchecked.
    ASSERT_FALSE(items.empty());
    for (const MenuInput::OpenItem& item : items) EXPECT_NE(item.id, AddinMenuRecorder::kCommand);
    // Sent straight to the window because the menu does not carry this id.
    plot->SendMessage(WM_COMMAND, AddinMenuRecorder::kCommand, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(recorder.runs.empty());
}

}  // namespace
}  // namespace result_windows_test

namespace time_windows_test {
namespace {

class AddinTimeContextMenus : public TimeWindowsTest {
  protected:
    AddinMenuRecorder recorder;
};

TEST_F(AddinTimeContextMenus, TheTimeWindowsOfferTheirContextsAndRunTheChoiceAsPostWindows) {
    ClickField(0.02, 0.025);
    FieldCommand(ShowSpace::TimeCommand::kTimePlot);
    ShowSpace::TimePlotView* plot = FindView<ShowSpace::TimePlotView>();
    ASSERT_NE(plot, nullptr);
    ShowSpace::CLegendWndTime* legend = plot->GetPlotFrame()->OpenLegendPane();
    WinApp::PumpUntilIdle();
    FieldCommand(ShowSpace::TimeCommand::kTimeTable);
    ShowSpace::TimeTableView* table = FindView<ShowSpace::TimeTableView>();
    ASSERT_NE(table, nullptr);
    // The plot's centre is measured here, once the legend and table are open.
    CheckAddinMenus(recorder, {
                                  {"time plot", plot, AddinMenuMiddle(plot), "TimePlot"},
                                  {"time plot legend", legend, CPoint(10, 10), "LegendTime"},
                                  {"time table", table, CPoint(20, 30), "TimeTable"},
                              });
}

}  // namespace
}  // namespace time_windows_test
