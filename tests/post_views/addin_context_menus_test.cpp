// Add-in commands in the result windows' own context menus: each window
// asks for the commands of its own context name when its menu opens, and a
// command chosen there runs with the post-processor's view kind (3).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "post/views/legend_wnd.h"
#include "post/views/legend_xy.h"
#include "post/views/values_wnd.h"
#include "tests/post_views/result_windows_fixture.h"
#include "ui/addin_context_menu.h"
#include "ui/tree_view_ex.h"

namespace result_windows_test {
namespace {

// The add-in command as a context menu carries it (its id + 1).
constexpr UINT kContextCommand = kFirstAddinCommand + 1;

class AddinContextMenus : public ResultWindows {
  protected:
    void SetUp() override {
        ResultWindows::SetUp();
        AddinContextMenuHooks& hooks = GetAddinContextMenuHooks();
        m_oldHooks = hooks;
        hooks.addCommands = [this](CMenu* popup, const std::string& context) {
            m_contexts.push_back(context);
            popup->AppendMenu(MF_STRING, kContextCommand, "Add-in command");
        };
        hooks.execute = [this](UINT id, int viewKind) {
            m_runs.push_back({id, viewKind});
            return true;
        };
        hooks.exists = [](UINT id) { return id == kContextCommand; };
    }
    void TearDown() override {
        GetAddinContextMenuHooks() = m_oldHooks;
        ResultWindows::TearDown();
    }

    // Right-clicks the window, records the menu that opened and chooses the
    // add-in command in it when it is there.
    std::vector<MenuInput::OpenItem> RightClickAndChoose(CWnd* window, CPoint at) {
        std::vector<MenuInput::OpenItem> items;
        WinApp::PostTask([&] {
            items = MenuInput::Items();
            bool offered = false;
            for (const MenuInput::OpenItem& item : items) offered |= item.id == kContextCommand;
            if (offered)
                MenuInput::ClickItem(kContextCommand);
            else
                MenuInput::PressKey(VK_ESCAPE);
        });
        InputSim::Click(window, at, true);
        WinApp::PumpUntilIdle();
        return items;
    }

    struct Run {
        UINT id;
        int viewKind;
    };
    AddinContextMenuHooks m_oldHooks;
    std::vector<std::string> m_contexts;
    std::vector<Run> m_runs;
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
    ASSERT_NE(plotLegend, nullptr);

    PictureSettings s = view->GetPictureSettings();
    view->ApplyPictureSettings(FieldView::kColourMap, 0, 0, 0, s);
    WinApp::PumpUntilIdle();
    CLegendWnd* legend = frame->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    view->OnPickPointMode();
    WinApp::PumpUntilIdle();
    CValuesWnd* values = frame->GetValuesPane();
    ASSERT_NE(values, nullptr);

    auto middle = [](CWnd* w) {
        CRect r;
        w->GetClientRect(&r);
        return r.CenterPoint();
    };
    struct Row {
        const char* name;
        CWnd* window;
        CPoint at;
        const char* context;
    };
    const Row rows[] = {
        {"contour table rows", &table->List(), CPoint(20, 30), "Table"},
        {"XY plot", plot, middle(plot), "XYPlot"},
        {"XY plot legend", plotLegend, CPoint(10, 10), "LegendXY"},
        {"colour legend", legend, CPoint(10, 10), "Legend"},
        {"values pane", values, CPoint(10, 10), "Values"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_contexts.clear();
        m_runs.clear();
        const std::vector<MenuInput::OpenItem> items = RightClickAndChoose(row.window, row.at);
        ASSERT_EQ(m_contexts.size(), 1u);
        EXPECT_EQ(m_contexts[0], row.context);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items.back().id, kContextCommand) << "the add-in items follow the window's own";
        EXPECT_TRUE(items.back().enabled);
        ASSERT_EQ(m_runs.size(), 1u);
        EXPECT_EQ(m_runs[0].id, kContextCommand);
        EXPECT_EQ(m_runs[0].viewKind, 3);
    }
}

// Without the program's hooks the windows offer their own commands only
// and an add-in id reaching them runs nothing.
TEST_F(AddinContextMenus, WithoutHooksNothingIsOfferedOrRun) {
    GetAddinContextMenuHooks() = AddinContextMenuHooks{};
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    CRect r;
    plot->GetClientRect(&r);
    const std::vector<MenuInput::OpenItem> items = RightClickAndChoose(plot, r.CenterPoint());
    ASSERT_FALSE(items.empty());
    for (const MenuInput::OpenItem& item : items) EXPECT_NE(item.id, kContextCommand);
    plot->SendMessage(WM_COMMAND, kContextCommand, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(m_runs.empty());
}

}  // namespace
}  // namespace result_windows_test
