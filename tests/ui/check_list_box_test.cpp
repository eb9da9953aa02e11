// The check list (the batch-solve dialog's, the table columns dialog's): what it draws for checked,
// unchecked and selected rows, toggling by mouse and keys, and scrolling a
// list longer than the window.

#include "ui/check_list_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

// The list as a child of a parent that records its notifications.
class Parent : public CWnd {
  public:
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == CLBN_CHKCHANGE) {
            ++toggles;
            return true;
        }
        return CWnd::OnCommand(wParam, lParam);
    }
    int toggles = 0;
};

class CheckListBoxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(m_parent.CreateEx(0, kCustomWindowClass, "Parent", WS_OVERLAPPED | WS_VISIBLE,
                                      CRect(0, 0, 400, 400), nullptr, 0));
    }
    void TearDown() override {
        m_parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    void MakeList(int rows, DWORD style = 0) {
        ASSERT_TRUE(m_list.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE | style,
                                  CRect(10, 10, 210, 10 + rows * 20), &m_parent, 1043));
    }
    CSurface Shown() {
        WinApp::PumpUntilIdle();
        CSurface shown;
        EXPECT_TRUE(m_list.RenderToSurface(shown));
        return shown;
    }
    // Whether the pixels of two rectangles of the same size are equal.
    static bool SamePixels(const CSurface& s, const CRect& a, const CRect& b) {
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (s.GetPixel(a.left + x, a.top + y) != s.GetPixel(b.left + x, b.top + y))
                    return false;
        return true;
    }

    Parent m_parent;
    CCheckListBox m_list;
};

TEST_F(CheckListBoxTest, DrawsEachRowsCheckAndTheSelection) {
    MakeList(6);
    for (const char* text : {"one", "two", "three", "four"}) m_list.AddString(text);
    m_list.SetCheck(0, 1);
    m_list.SetCheck(2, 1);
    m_list.SetCurSel(3);
    const CSurface shown = Shown();
    const CRect box0 = m_list.GetCheckBoxRect(0), box1 = m_list.GetCheckBoxRect(1),
                box2 = m_list.GetCheckBoxRect(2);
    EXPECT_EQ(box0.Height(), box1.Height());
    EXPECT_EQ(box1.top - box0.top, m_list.GetItemHeight());
    // Checked and unchecked boxes differ; two checked boxes look alike.
    EXPECT_FALSE(SamePixels(shown, box0, box1));
    EXPECT_TRUE(SamePixels(shown, box0, box2));
    // The selected row is filled with the highlight colour beyond its text;
    // the others with the window colour, as is the space below the rows.
    const int h = m_list.GetItemHeight();
    EXPECT_EQ(shown.GetPixel(190, 3 * h + 1), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(shown.GetPixel(190, 1), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(shown.GetPixel(190, 5 * h), GetSysColor(COLOR_WINDOW));
    // Some text is drawn beside the boxes.
    bool inked = false;
    for (int x = box0.right + 4; x < box0.right + 30; ++x)
        for (int y = 0; y < h; ++y)
            if (shown.GetPixel(x, y) != GetSysColor(COLOR_WINDOW)) inked = true;
    EXPECT_TRUE(inked);
}

TEST_F(CheckListBoxTest, ClicksOnTheBoxAndSpaceToggleAndTellTheParent) {
    MakeList(6);
    for (const char* text : {"one", "two", "three"}) m_list.AddString(text);
    const CRect box = m_list.GetCheckBoxRect(1);
    const CPoint centre((box.left + box.right) / 2, (box.top + box.bottom) / 2);
    InputSim::Click(&m_list, centre);
    EXPECT_EQ(m_list.GetCheck(1), 1);
    EXPECT_EQ(m_list.GetCurSel(), 1);
    EXPECT_EQ(m_parent.toggles, 1);
    InputSim::Click(&m_list, centre);
    EXPECT_EQ(m_list.GetCheck(1), 0);
    // A click on the text selects without toggling.
    InputSim::Click(&m_list, CPoint(150, 2 * m_list.GetItemHeight() + 3));
    EXPECT_EQ(m_list.GetCurSel(), 2);
    EXPECT_EQ(m_list.GetCheck(2), 0);
    EXPECT_EQ(m_parent.toggles, 2);
    // Keys: Up selects the row above, Space toggles it.
    InputSim::PressKey(&m_list, VK_UP);
    InputSim::PressKey(&m_list, VK_SPACE);
    EXPECT_EQ(m_list.GetCurSel(), 1);
    EXPECT_EQ(m_list.GetCheck(1), 1);
    EXPECT_EQ(m_parent.toggles, 3);
    // Below the last row nothing happens.
    InputSim::Click(&m_list, CPoint(centre.x, 5 * m_list.GetItemHeight()));
    EXPECT_EQ(m_list.GetCurSel(), 1);
    EXPECT_EQ(m_parent.toggles, 3);
    // Out-of-range indexes are refused.
    EXPECT_EQ(m_list.GetCheck(3), -1);
    EXPECT_FALSE(m_list.SetCheck(-1, 1));
    EXPECT_FALSE(m_list.SetCurSel(3));
}

TEST_F(CheckListBoxTest, ALongListScrollsAndKeepsTheSelectionInView) {
    MakeList(4, WS_VSCROLL);
    for (int i = 0; i < 30; ++i) m_list.AddString("problem " + std::to_string(i));
    RECT client{};
    m_list.GetClientRect(&client);
    const int shownRows = client.bottom / m_list.GetItemHeight();
    ASSERT_GT(shownRows, 0);
    ASSERT_LT(shownRows, 30);
    SCROLLINFO info;
    ASSERT_TRUE(m_list.GetScrollInfo(SB_VERT, &info));
    EXPECT_EQ(info.nMax, 29);
    EXPECT_EQ(static_cast<int>(info.nPage), shownRows);

    // Down to the last row: the list follows.
    m_list.SetCurSel(0);
    for (int i = 0; i < 29; ++i) InputSim::PressKey(&m_list, VK_DOWN);
    EXPECT_EQ(m_list.GetCurSel(), 29);
    EXPECT_EQ(m_list.GetTopIndex(), 30 - shownRows);
    EXPECT_EQ(m_list.GetScrollPos(SB_VERT), 30 - shownRows);
    // The last row's box is in view and a click there toggles row 29.
    const CRect box = m_list.GetCheckBoxRect(29);
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.bottom, client.bottom);
    InputSim::Click(&m_list, CPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2));
    EXPECT_EQ(m_list.GetCheck(29), 1);
    EXPECT_EQ(m_list.GetCheck(29 - shownRows), 0);

    // The bar and the wheel scroll within bounds.
    m_list.SendMessage(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(m_list.GetTopIndex(), 0);
    m_list.SendMessage(WM_VSCROLL, SB_LINEUP);
    EXPECT_EQ(m_list.GetTopIndex(), 0);
    m_list.SendMessage(WM_VSCROLL, SB_PAGEDOWN);
    EXPECT_EQ(m_list.GetTopIndex(), shownRows);
    m_list.SendMessage(WM_VSCROLL, SB_BOTTOM);
    EXPECT_EQ(m_list.GetTopIndex(), 30 - shownRows);
    m_list.SendMessage(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(m_list.GetTopIndex(), 30 - shownRows);
    m_list.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
    EXPECT_EQ(m_list.GetTopIndex(), 27 - shownRows);
    m_list.ResetContent();
    EXPECT_EQ(m_list.GetTopIndex(), 0);
    EXPECT_EQ(m_list.GetCurSel(), -1);
}

}  // namespace
