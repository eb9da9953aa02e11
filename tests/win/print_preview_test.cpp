// The print preview: pages drawn through the printer context in preview
// mode into sheet pictures, shown one at a time with Next and Prev, zoom,
// Print (handing over to the caller's printing) and Close, driven by clicks
// and keys.

#include "platform/win/print_preview.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win/dc.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

// Neighbouring pages differ in colour, so one pixel is enough to tell which page is shown. The
// table repeats after three pages, so a fourth page would look like the first.
const COLORREF kPageColours[] = {RGB(220, 0, 0), RGB(0, 180, 0), RGB(0, 0, 220)};

// A document of `pages` pages, each filled with its colour.
bool DrawColourPages(CPrintDC& dc, int pages) {
    // Stops at the first page that cannot be started or ended and reports false. With `pages` at 0
    // the loop is skipped and the result is still true.
    for (int i = 0; i < pages; ++i) {
        if (!dc.StartPage()) return false;
        // Fills just the printable area the context reports, so sheet margins stay unpainted and
        // the tests can look for white there.
        dc.FillSolidRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES),
                         kPageColours[i % 3]);
        if (!dc.EndPage()) return false;
    }
    return true;
}

class PrintPreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(owner.CreateEx(0, kCustomWindowClass, "Owner", WS_OVERLAPPED | WS_VISIBLE,
                                   CRect(0, 0, 200, 100), nullptr, 0));
    }
    void TearDown() override {
        // A test may end with its preview still open. It is closed before its owner, and while the
        // fixture its print callback points to still exists.
        if (CPrintPreviewWnd* open = CPrintPreviewWnd::Current()) open->DestroyWindow();
        owner.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    CPrintPreviewWnd* OpenColours(int pages) {
        PrintPreviewOptions options;
        options.title = "Colours";
        options.setup.marginMm = 10;
        // `pages` is captured by value because the callback is kept in the options instead of
        // being called here.
        options.drawPages = [pages](CPrintDC& dc) { return DrawColourPages(dc, pages); };
        options.print = [this] { ++prints; };
        CPrintPreviewWnd* preview = CPrintPreviewWnd::Open(&owner, options);
        WinApp::PumpUntilIdle();
        return preview;
    }
    // The colour in the middle of the shown page.
    static COLORREF PageMiddle(CPrintPreviewWnd* preview) {
        // Reads the colour from a rendering of the whole preview window, so it checks what is
        // displayed and not the stored sheet picture. A failed rendering gives CLR_INVALID, which
        // matches no page colour.
        CSurface shot;
        if (!preview->RenderToSurface(shot)) return CLR_INVALID;
        const CRect page = preview->GetPageRect();
        return shot.GetPixel(page.CenterPoint().x, page.CenterPoint().y);
    }
    static void ClickButton(CPrintPreviewWnd* preview, UINT id) {
        CWnd* button = preview->GetDlgItem(static_cast<int>(id));
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_NE(button, nullptr);
        CRect r;
        button->GetClientRect(&r);
        InputSim::Click(button, r.CenterPoint());
        // The click may have closed the preview, as Print and Close do, so neither `preview` nor
        // `button` is touched after this.
        WinApp::PumpUntilIdle();
    }

    CWnd owner;
    int prints = 0;
};

TEST_F(PrintPreviewTest, PagesAreWholeSheetsWithWhiteMargins) {
    CPrintPreviewWnd* preview = OpenColours(3);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(CPrintPreviewWnd::Current(), preview);
    EXPECT_EQ(preview->GetPageCount(), 3);
    const CSurface& sheet = preview->GetPagePicture(0);
    // A4 at 96 dpi, the 10 mm margins (38 pixels) white.
    EXPECT_EQ(sheet.Width(), 794);
    EXPECT_EQ(sheet.Height(), 1123);
    EXPECT_EQ(sheet.GetPixel(20, 20), RGB(255, 255, 255));
    // Two pixels inside the 38 pixel margin, so the fill must begin right at its edge. The far
    // corner probe at x = 774 lies beyond 794 - 38 = 756, in the white again.
    EXPECT_EQ(sheet.GetPixel(40, 40), kPageColours[0]);
    EXPECT_EQ(sheet.GetPixel(sheet.Width() - 20, sheet.Height() - 20), RGB(255, 255, 255));
    EXPECT_EQ(preview->GetPagePicture(2).GetPixel(400, 500), kPageColours[2]);
    EXPECT_EQ(preview->GetWindowText(), "Colours - Print Preview");
}

TEST_F(PrintPreviewTest, NextAndPrevWalkThePagesAndStopAtTheEnds) {
    CPrintPreviewWnd* preview = OpenColours(3);
    ASSERT_NE(preview, nullptr);
    CWnd* next = preview->GetDlgItem(static_cast<int>(AFX_ID_PREVIEW_NEXT));
    CWnd* prev = preview->GetDlgItem(static_cast<int>(AFX_ID_PREVIEW_PREV));
    ASSERT_NE(next, nullptr);
    ASSERT_NE(prev, nullptr);
    EXPECT_EQ(PageMiddle(preview), kPageColours[0]);
    EXPECT_FALSE(prev->IsWindowEnabled());
    EXPECT_TRUE(next->IsWindowEnabled());

    ClickButton(preview, AFX_ID_PREVIEW_NEXT);
    // Page numbers count from 0, so this is the second page.
    EXPECT_EQ(preview->GetCurrentPage(), 1);
    EXPECT_EQ(PageMiddle(preview), kPageColours[1]);
    EXPECT_TRUE(prev->IsWindowEnabled());
    InputSim::PressKey(preview, VK_NEXT);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    EXPECT_EQ(PageMiddle(preview), kPageColours[2]);
    EXPECT_FALSE(next->IsWindowEnabled());
    InputSim::PressKey(preview, VK_NEXT);  // past the end: stays
    EXPECT_EQ(preview->GetCurrentPage(), 2);
    // Two steps back from page 2, one by button and one by key, so both ways must work to reach
    // page 0.
    ClickButton(preview, AFX_ID_PREVIEW_PREV);
    InputSim::PressKey(preview, VK_PRIOR);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(preview->GetCurrentPage(), 0);
    EXPECT_EQ(PageMiddle(preview), kPageColours[0]);
}

TEST_F(PrintPreviewTest, ZoomDoublesThePageAndTogglesBack) {
    CPrintPreviewWnd* preview = OpenColours(1);
    ASSERT_NE(preview, nullptr);
    const CRect whole = preview->GetPageRect();
    // Without a real width the doubling check below would prove nothing: 0 is twice 0.
    ASSERT_GT(whole.Width(), 50);
    CRect client;
    preview->GetClientRect(&client);
    EXPECT_LE(whole.bottom, client.bottom);  // the whole page fits
    ClickButton(preview, AFX_ID_PREVIEW_ZOOMIN);
    EXPECT_TRUE(preview->IsZoomed());
    // The tolerance of one pixel leaves room for rounding: a page 301 wide may become 601 to 603.
    EXPECT_NEAR(preview->GetPageRect().Width(), 2 * whole.Width(), 1);
    EXPECT_EQ(preview->GetDlgItem(static_cast<int>(AFX_ID_PREVIEW_ZOOMIN))->GetWindowText(),
              "Zoom &Out");
    ClickButton(preview, AFX_ID_PREVIEW_ZOOMIN);
    EXPECT_FALSE(preview->IsZoomed());
    EXPECT_EQ(preview->GetPageRect(), whole);
}

TEST_F(PrintPreviewTest, PrintClosesThePreviewAndHandsOver) {
    CPrintPreviewWnd* preview = OpenColours(2);
    ASSERT_NE(preview, nullptr);
    // The handle is kept because the preview must not be reached through its pointer once it has
    // closed.
    const HWND hwnd = preview->m_hWnd;
    ClickButton(preview, AFX_ID_PREVIEW_PRINT);
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(CPrintPreviewWnd::Current(), nullptr);
    EXPECT_FALSE(CWnd::IsWindow(hwnd));
}

TEST_F(PrintPreviewTest, CloseAndEscapeCloseIt) {
    struct Case {
        const char* name;
        bool escape;
    } cases[] = {{"Close button", false}, {"Escape", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrintPreviewWnd* preview = OpenColours(1);
        ASSERT_NE(preview, nullptr);
        const HWND hwnd = preview->m_hWnd;
        if (c.escape) {
            InputSim::PressKey(preview, VK_ESCAPE);
            // Only the key needs pumping here; ClickButton does its own.
            WinApp::PumpUntilIdle();
        } else {
            ClickButton(preview, AFX_ID_PREVIEW_CLOSE);
        }
        EXPECT_FALSE(CWnd::IsWindow(hwnd));
        EXPECT_EQ(CPrintPreviewWnd::Current(), nullptr);
        // The counter runs on through both cases, so neither way of closing may call the print
        // callback.
        EXPECT_EQ(prints, 0);
    }
}

TEST_F(PrintPreviewTest, NoPreviewWithoutPagesOrWhenDrawingFails) {
    // The cases differ in what goes wrong: success with no page drawn, a complete page followed by
    // a reported failure, and an empty function. The second shows that pages already drawn do not
    // open a preview when drawing returns false.
    struct Case {
        const char* name;
        std::function<bool(CPrintDC&)> draw;
    } cases[] = {
        {"no pages", [](CPrintDC&) { return true; }},
        {"drawing fails", [](CPrintDC& dc) { return DrawColourPages(dc, 1) && false; }},
        {"no drawing", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintPreviewOptions options;
        options.drawPages = c.draw;
        EXPECT_EQ(CPrintPreviewWnd::Open(&owner, options), nullptr);
        EXPECT_EQ(CPrintPreviewWnd::Current(), nullptr);
    }
}

TEST_F(PrintPreviewTest, APreviewWritesNoFileAndADocumentNeedsAName) {
    CPrintDC dc;
    EXPECT_FALSE(dc.StartDoc("", "Nameless"));
    // The refused StartDoc must leave the context usable, since the same object starts a preview
    // here.
    ASSERT_TRUE(dc.StartPreview("Preview", CPrintDC::PageSetup{100, 50, 0, 72}));
    EXPECT_TRUE(dc.IsPrinting());
    ASSERT_TRUE(DrawColourPages(dc, 2));
    std::vector<CSurface> pages = dc.TakePreviewPages();
    ASSERT_EQ(pages.size(), 2u);
    // 100 / 25.4 * 72 = 283.46, which gives 283.
    EXPECT_EQ(pages[0].Width(), 283);  // 100 mm at 72 dpi
    EXPECT_EQ(pages[1].GetPixel(10, 10), kPageColours[1]);
    // Taking the pages empties the context, so a second call gets none, yet the job stays open
    // until EndDoc.
    EXPECT_TRUE(dc.TakePreviewPages().empty());
    EXPECT_TRUE(dc.EndDoc());
}

}  // namespace
