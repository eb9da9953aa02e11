// The list box of formatted texts: still a list (texts, data, selection),
// items as high as their rendered text, and items drawn in the colours of
// their state, read back from the list as the user sees it.

#include "ui/list_box_fmt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

constexpr UINT kListId = 77;
const std::vector<std::string> kItems = {"B{-r}", "E{+2}", "{gm}{-0}H", "plain"};

class ListBoxFmtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(parent.Create(kCustomWindowClass, "host", WS_OVERLAPPED | WS_VISIBLE,
                                  CRect(0, 0, 260, 200), nullptr, 0));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(10, 10, 210, 150),
                                &parent, kListId));
        for (const std::string& item : kItems) list.AddString(item);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    CRect ItemRect(int index) const {
        RECT r{};
        EXPECT_EQ(list.SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(&r)),
                  1);
        return CRect(r);
    }

    CWnd parent;
    CListBoxFmt list;
};

// The height of the dialog font's text (8-point "MS Sans Serif" on the
// 96 dpi screen) with a 3-pixel band above for superscripts and below for
// subscripts.
int ExpectedItemHeight() {
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CFont font;
    font.CreatePointFont(80, "MS Sans Serif", &dc);
    dc.SelectObject(&font);
    TEXTMETRIC tm{};
    dc.GetTextMetrics(&tm);
    return tm.tmHeight + 6;
}

TEST_F(ListBoxFmtTest, ItStaysAListOfTheMarkup) {
    ASSERT_EQ(list.GetCount(), static_cast<int>(kItems.size()));
    for (int i = 0; i < list.GetCount(); ++i) EXPECT_EQ(list.GetText(i), kItems[i]);
    list.SetItemData(2, 1234);
    EXPECT_EQ(list.GetItemData(2), 1234u);
    EXPECT_EQ(list.SetCurSel(3), 3);
    EXPECT_EQ(list.GetCurSel(), 3);
    EXPECT_NE(list.GetStyle() & LBS_OWNERDRAWVARIABLE, 0u);
}

TEST_F(ListBoxFmtTest, EachItemIsAsHighAsItsRenderedText) {
    const int expected = ExpectedItemHeight();
    ASSERT_GT(expected, 6);
    for (int i = 0; i < list.GetCount(); ++i) {
        SCOPED_TRACE(kItems[static_cast<std::size_t>(i)]);
        EXPECT_EQ(list.SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(i)), expected);
        const CRect r = ItemRect(i);
        EXPECT_EQ(r.Height(), expected);
        if (i > 0) {
            EXPECT_EQ(r.top, ItemRect(i - 1).bottom) << "items follow each other";
        }
    }
    // An item inserted later is measured too.
    list.InsertString(1, "x{+3}");
    WinApp::PumpUntilIdle();
    EXPECT_EQ(list.SendMessage(LB_GETITEMHEIGHT, 1), expected);
    EXPECT_EQ(list.GetText(1), "x{+3}");
}

// How far apart two colours are (sum of channel differences).
int Distance(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
}

TEST_F(ListBoxFmtTest, ItemsAreDrawnInTheColoursOfTheirState) {
    struct Row {
        const char* name;
        bool enabled;
        int item;
        bool selected;
        int background;  // system colour indexes
        int text;
    };
    const Row rows[] = {
        {"plain item", true, 0, false, COLOR_WINDOW, COLOR_WINDOWTEXT},
        {"selected item", true, 1, true, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT},
        {"item of a disabled list", false, 2, false, COLOR_WINDOW, COLOR_GRAYTEXT},
        {"selected item of a disabled list", false, 1, true, COLOR_HIGHLIGHT, COLOR_GRAYTEXT},
    };
    const int colours[] = {COLOR_WINDOWTEXT, COLOR_HIGHLIGHTTEXT, COLOR_GRAYTEXT};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list.EnableWindow(row.enabled);
        list.SetCurSel(row.selected ? row.item : -1);
        WinApp::PumpUntilIdle();
        CSurface shown;
        ASSERT_TRUE(list.RenderToSurface(shown));
        const CRect r = ItemRect(row.item);
        const COLORREF background = GetSysColor(row.background);
        // The item is filled to its right edge (inside the dotted focus
        // frame the list's current item may have); the text is at its left.
        EXPECT_EQ(shown.GetPixel(r.right - 3, r.top + 2), background);
        EXPECT_EQ(shown.GetPixel(r.right - 3, r.bottom - 3), background);
        // The pixel farthest from the background is the text's colour,
        // nearer to it than to the other text colours.
        COLORREF ink = background;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.left + 40; ++x)
                if (Distance(shown.GetPixel(x, y), background) > Distance(ink, background))
                    ink = shown.GetPixel(x, y);
        ASSERT_NE(ink, background) << "the text was drawn";
        for (const int other : colours) {
            if (GetSysColor(other) == GetSysColor(row.text)) continue;
            EXPECT_LT(Distance(ink, GetSysColor(row.text)), Distance(ink, GetSysColor(other)));
        }
    }
}

TEST_F(ListBoxFmtTest, TheFocusFrameBelongsToFullDrawsAndFocusActions) {
    struct Row {
        const char* name;
        UINT action;
        UINT state;
        bool filled;  // the item was painted in the window colour
        bool frame;   // the focus frame's dots were inverted
    };
    const Row rows[] = {
        {"full draw with the focus", ODA_DRAWENTIRE, ODS_FOCUS, true, true},
        {"full draw without the focus", ODA_DRAWENTIRE, 0, true, false},
        {"selection change with the focus", ODA_SELECT, ODS_FOCUS, true, false},
        {"focus only", ODA_FOCUS, ODS_FOCUS, false, true},
    };
    const COLORREF paper = RGB(10, 200, 30);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CSurface surface(120, 20);
        surface.Fill(paper);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_LISTBOX;
        item.CtlID = kListId;
        item.itemID = 3;  // "plain"
        item.itemAction = row.action;
        item.itemState = row.state;
        item.hwndItem = list.m_hWnd;
        item.surface = &surface;
        item.rcItem = CRect(0, 0, 120, 20);
        list.DrawItem(&item);
        // The right end of the middle row holds neither text nor frame.
        EXPECT_EQ(surface.GetPixel(110, 10) == GetSysColor(COLOR_WINDOW), row.filled);
        // The frame runs along the edges; its first dot is the corner.
        const COLORREF corner = surface.GetPixel(0, 0);
        const COLORREF plain = row.filled ? GetSysColor(COLOR_WINDOW) : paper;
        EXPECT_EQ(corner != plain, row.frame);
    }
}

}  // namespace
