/*
 * Checks contexts bound to a window: they draw on the window's backing surface, and a paint
 * context is confined to the invalid part. The tests create a real window, draw or invalidate, and
 * read that surface back.
 */
#include <gtest/gtest.h>

#include "platform/win/dc.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "tests/win/dc_test_support.h"

namespace {

// A self-drawn window that fills its client area red when painted.
class RedWindow : public CWnd {
  public:
    int paints = 0;
    CRect lastPaint;
    void OnPaint() override {
        // Constructed first, because it fills in m_ps.rcPaint, which is read below.
        CPaintDC dc(this);
        ++paints;
        lastPaint = dc.m_ps.rcPaint;
        CRect all;
        GetClientRect(&all);
        // Fills the whole client area on purpose, so that the clip alone limits what turns red.
        dc.FillSolidRect(&all, RGB(255, 0, 0));
    }
};

TEST(DcWindow, ClientContextDrawsOnTheBackingStore) {
    RedWindow wnd;
    ASSERT_TRUE(
        wnd.CreateEx(0, kCustomWindowClass, "client", WS_POPUP, CRect(0, 0, 60, 40), nullptr, 0));
    ASSERT_NE(wnd.GetSurface(), nullptr);
    {
        // The block ends the context's life before the window is destroyed.
        CClientDC dc(&wnd);
        EXPECT_TRUE(dc.HasSurface());
        EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 60);
        dc.SetROP2(R2_XORPEN);
        dc.SelectStockObject(WHITE_PEN);
        const CSurface before = *wnd.GetSurface();
        dc.MoveTo(5, 5);
        dc.LineTo(50, 5);
        EXPECT_FALSE(wnd.GetSurface()->SamePixels(before));
        dc.MoveTo(5, 5);
        dc.LineTo(50, 5);
        EXPECT_TRUE(wnd.GetSurface()->SamePixels(before));
    }
    wnd.DestroyWindow();
}

TEST(DcWindow, PaintContextIsClippedToThePartToPaint) {
    RedWindow wnd;
    ASSERT_TRUE(wnd.CreateEx(0, kCustomWindowClass, "paint", WS_POPUP | WS_VISIBLE,
                             CRect(0, 0, 60, 40), nullptr, 0));
    // Lets the first full paint finish, so that it cannot colour the surface after it is filled
    // white.
    WinApp::PumpUntilIdle();
    wnd.UpdateWindow();
    CSurface* surface = wnd.GetSurface();
    ASSERT_NE(surface, nullptr);
    surface->Fill(RGB(255, 255, 255));
    const int before = wnd.paints;
    const RECT part{10, 10, 20, 15};
    wnd.InvalidateRect(&part, false);
    wnd.UpdateWindow();
    // Asks for more paints, not exactly one.
    EXPECT_GT(wnd.paints, before);
    EXPECT_EQ(wnd.lastPaint, CRect(10, 10, 20, 15));
    EXPECT_EQ(dc_test::CountColour(*surface, RGB(255, 0, 0)), 10 * 5);
    EXPECT_EQ(surface->GetPixel(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(surface->GetPixel(20, 10), RGB(255, 255, 255));
    wnd.DestroyWindow();
}

}  // namespace
