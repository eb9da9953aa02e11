// A report list's custom draw as its parent hears it while the list
// paints (the stages, the rows and cells asked, the colours taken from the
// answers, read back from the rendered list), and a tip window's tools:
// rectangles of a window whose text shows when the mouse rests in them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/surface.h"
#include "platform/win/tool_tip.h"
#include "platform/win/win_app.h"

namespace {

// One stage of a paint: the stage, the row and the column asked.
struct CustomDrawStage {
    DWORD stage = 0;
    int row = -1;
    int column = -1;
};

// Asks for every row, and for the cells of row 1 only; colours row 1's
// second cell red on yellow.
class CustomDrawParent : public CWnd {
  public:
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code != NM_CUSTOMDRAW) return false;
        auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
        const int row = static_cast<int>(draw->nmcd.dwItemSpec);
        switch (draw->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
                stages.push_back({CDDS_PREPAINT, -1, -1});
                *result = askRows ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
                break;
            case CDDS_ITEMPREPAINT:
                stages.push_back({CDDS_ITEMPREPAINT, row, -1});
                *result = row == 1 ? CDRF_NOTIFYSUBITEMDRAW : CDRF_DODEFAULT;
                break;
            case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
                stages.push_back({draw->nmcd.dwDrawStage, row, draw->iSubItem});
                if (draw->iSubItem == 1) {
                    draw->clrText = RGB(255, 0, 0);
                    draw->clrTextBk = RGB(255, 255, 0);
                }
                *result = CDRF_DODEFAULT;
                break;
            default:
                break;
        }
        return true;
    }
    std::vector<CustomDrawStage> stages;
    bool askRows = true;
};

class ListCustomDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "List", WS_OVERLAPPED,
                                    CRect(0, 0, 420, 200), nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 400, 180),
                                &parent, 7));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
        list.InsertColumn(1, "Value", LVCFMT_RIGHT, 100);
        for (int i = 0; i < 3; ++i) {
            list.InsertItem(i, "Row " + std::to_string(i));
            list.SetItemText(i, 1, "8888");
        }
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        list.DestroyWindow();
        parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // Pixels of a cell, rendered, that are `colour`.
    int CellPixels(int row, int column, COLORREF colour) {
        CSurface picture;
        EXPECT_TRUE(list.RenderToSurface(picture));
        CRect bounds{LVIR_BOUNDS, 0, 0, 0};
        list.GetItemRect(row, &bounds, LVIR_BOUNDS);
        const int left = column == 0 ? 0 : list.GetColumnWidth(0);
        const int right = left + list.GetColumnWidth(column);
        int count = 0;
        for (int y = bounds.top + 1; y < bounds.bottom - 1; ++y)
            for (int x = left + 2; x < right - 2; ++x)
                if (picture.GetPixel(x, y) == colour) ++count;
        return count;
    }

    CustomDrawParent parent;
    CListCtrl list;
};

TEST_F(ListCustomDrawTest, StagesAskedAndColoursTaken) {
    parent.stages.clear();
    CSurface picture;
    ASSERT_TRUE(list.RenderToSurface(picture));
    // A paint starts with the paint's stage; every row drawn follows, and
    // only row 1, which asked for them, has its cells asked.
    ASSERT_FALSE(parent.stages.empty());
    EXPECT_EQ(parent.stages.front().stage, CDDS_PREPAINT);
    std::vector<int> rows, cellsOfRow1;
    for (const CustomDrawStage& s : parent.stages) {
        if (s.stage == CDDS_ITEMPREPAINT) rows.push_back(s.row);
        if (s.stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
            EXPECT_EQ(s.row, 1);
            cellsOfRow1.push_back(s.column);
        }
    }
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(cellsOfRow1, (std::vector<int>{0, 1}));

    const struct {
        const char* name;
        int row, column;
        bool coloured;
    } cells[] = {{"the coloured cell", 1, 1, true},
                 {"its row's first cell", 1, 0, false},
                 {"the same column, another row", 0, 1, false}};
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        EXPECT_EQ(CellPixels(cell.row, cell.column, RGB(255, 255, 0)) > 0, cell.coloured);
        EXPECT_EQ(CellPixels(cell.row, cell.column, RGB(255, 0, 0)) > 0, cell.coloured);
    }
    // A parent that asks for nothing more hears only the paint's stage.
    parent.askRows = false;
    parent.stages.clear();
    ASSERT_TRUE(list.RenderToSurface(picture));
    for (const CustomDrawStage& s : parent.stages) EXPECT_EQ(s.stage, CDDS_PREPAINT);
    EXPECT_EQ(CellPixels(1, 1, RGB(255, 255, 0)), 0);
}

TEST_F(ListCustomDrawTest, TipToolsShowTheirTextsInTheirRectangles) {
    CToolTipCtrl tips;
    ASSERT_TRUE(tips.Create(&parent));
    const CRect left(0, 0, 100, 50), right(100, 0, 200, 50);
    ASSERT_TRUE(tips.AddTool(&parent, "left tool", &left, 1));
    ASSERT_TRUE(tips.AddTool(&parent, "right tool", &right, 2));
    EXPECT_EQ(tips.GetToolCount(), 2);
    const struct {
        const char* name;
        CPoint point;
        std::string tip;
    } rows[] = {{"inside the first", CPoint(10, 10), "left tool"},
                {"last pixel of the first", CPoint(99, 49), "left tool"},
                {"first pixel of the second", CPoint(100, 0), "right tool"},
                {"below both", CPoint(50, 50), ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(InputSim::ShowToolTip(&parent, row.point), row.tip);
    }
    // A moved rectangle, a new text, a removed tool, an inactive window.
    const CRect lower(0, 60, 100, 100);
    tips.SetToolRect(&parent, 1, &lower);
    tips.UpdateTipText("moved tool", &parent, 1);
    EXPECT_EQ(InputSim::ShowToolTip(&parent, CPoint(10, 10)), "");
    EXPECT_EQ(InputSim::ShowToolTip(&parent, CPoint(10, 70)), "moved tool");
    tips.DelTool(&parent, 2);
    EXPECT_EQ(tips.GetToolCount(), 1);
    EXPECT_EQ(InputSim::ShowToolTip(&parent, CPoint(150, 10)), "");
    std::string text;
    EXPECT_FALSE(tips.GetToolText(&parent, 2, &text));
    ASSERT_TRUE(tips.GetToolText(&parent, 1, &text));
    EXPECT_EQ(text, "moved tool");
    tips.Activate(false);
    EXPECT_EQ(InputSim::ShowToolTip(&parent, CPoint(10, 70)), "");
    tips.DestroyWindow();
}

}  // namespace
