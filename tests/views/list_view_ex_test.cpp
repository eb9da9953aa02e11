// The table list view: texts cut with "..." to their column, and rows
// highlighted only when the list may show its selection.

#include "views/list_view_ex.h"

#include <gtest/gtest.h>

#include "platform/win/dc.h"
#include "platform/win/surface.h"
#include "views_test_support.h"

namespace {

// Every row takes one of three outcomes: the whole text, a cut text ending in dots, or nothing.
// The room for dots is measured as "...x", so the cut form needs one more character's width than
// the dots alone. The rows sit on the borders: full + 3 pixels at offset 4 is one pixel short, and
// dots + 11 at offset 12 is one pixel too narrow even for the dots.
TEST(ListViewEx, ShortenTextCutsToTheColumn) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    const std::string text = "Magnetic flux density";
    const int full = dc.GetTextExtent(text).cx;
    const int dots = dc.GetTextExtent("...x").cx;
    struct Row {
        const char* name;
        int width, offset;
    } rows[] = {
        {"fits", full + 4, 4},
        {"just too narrow", full + 3, 4},
        {"half", full / 2, 12},
        {"room for the dots only", dots + 12, 12},
        {"narrower than the dots", dots + 11, 12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string shown = CListViewEx::ShortenText(dc, text, row.width, row.offset);
        if (full + row.offset <= row.width) {
            EXPECT_EQ(shown, text);
        } else if (dots + row.offset > row.width) {
            EXPECT_EQ(shown, "");
        } else {
            // Leaves the test before size() - 3 can wrap round on a shorter string.
            ASSERT_GE(shown.size(), 3u);
            EXPECT_EQ(shown.substr(shown.size() - 3), "...");
            // What stands before the dots must be an unchanged beginning of the text.
            EXPECT_EQ(text.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
            EXPECT_LE(dc.GetTextExtent(shown.substr(0, shown.size() - 3)).cx + dots + row.offset,
                      row.width);
        }
    }
    // A cut never splits a character of several bytes.
    const std::string greek = "\xCE\xB1\xCE\xB2\xCE\xB3\xCE\xB4\xCE\xB5\xCE\xB6";
    // Half the width plus the room for dots forces a cut near the middle of six characters of two
    // bytes each.
    const std::string cut =
        CListViewEx::ShortenText(dc, greek, dc.GetTextExtent(greek).cx / 2 + dots, 0);
    ASSERT_GE(cut.size(), 3u);
    // Three whole letters and the dots make 9 bytes, and 9 - 3 = 6 is even; a letter cut in half
    // would leave an odd number.
    EXPECT_EQ((cut.size() - 3) % 2, 0u);
}

class TestList : public CListViewEx {
  public:
    // The list is a local of the test, so the end of its window must not delete it, as an MFC view
    // does by default.
    void PostNcDestroy() override {}
};

TEST(ListViewEx, SelectedRowWithoutFocusIsHighlightedOnlyWhenShownAlways) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    for (bool always : {false, true}) {
        SCOPED_TRACE(always);
        views_test::TestFrame frame;
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Table", WS_OVERLAPPED,
                                   CRect(0, 0, 300, 200), nullptr, 0));
        TestList list;
        ASSERT_TRUE(list.CreateView(&frame, nullptr, AFX_IDW_PANE_FIRST,
                                    WS_CHILD | WS_VISIBLE | (always ? LVS_SHOWSELALWAYS : 0)));
        list.clientWidth = 200;
        CSurface surface(220, 20);
        CDC dc;
        dc.AttachSurface(&surface);
        CListViewEx::Row row;
        row.texts = {"a", "1.5"};
        row.widths = {60, 60};
        row.selected = true;
        // The draw without focus comes first, because a highlight left at x = 190 by the other
        // draw could be mistaken for its own.
        list.DrawRow(dc, row, CRect(0, 0, 120, 18), false);
        // The highlight reaches the client width.
        const COLORREF at = surface.GetPixel(190, 10);
        EXPECT_EQ(at == GetSysColor(COLOR_HIGHLIGHT), always);
        list.DrawRow(dc, row, CRect(0, 0, 120, 18), true);
        EXPECT_EQ(surface.GetPixel(190, 10), GetSysColor(COLOR_HIGHLIGHT));
        // Destroying the frame takes the child list's window along while both objects are still in
        // scope.
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
}

}  // namespace
