// Frame layout: bars take their edges in creation order, the pane the rest;
// commands reach the active view before the frame.

#include "platform/win/frame_window.h"

#include <gtest/gtest.h>

#include "platform/win/win_app.h"

namespace {

// Builds a frame with three bars of known size and a view, then checks the layout arithmetic and
// the command route. A FixedBar carries its edge in m_dwStyle and answers a constant size, so the
// rectangles after RecalcLayout can be worked out by hand; ChildRect turns them into the frame's
// client coordinates. The view counts the commands it handles, which shows that one sent to the
// frame reached it.
class FixedBar : public CControlBar {
  public:
    FixedBar(DWORD align, CSize size) : m_size(size) { m_dwStyle = align; }
    CSize CalcDynamicLayout(int, DWORD) override { return m_size; }

  private:
    CSize m_size;
};

class CommandView : public CViewWindow {
  public:
    bool OnCmdMsg(UINT id, int code, void*, void*) override {
        if (code != 0 || id != 500) return false;
        ++handled;
        return true;
    }
    void PostNcDestroy() override {}  // owned by the test
    int handled = 0;
};

class TestFrame : public CFrameWindow {
  public:
    // The frame is a local of the test, so nothing may delete it when its window goes.
    void PostNcDestroy() override {}
};

CRect ChildRect(CWnd& parent, CWnd& child) {
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

TEST(FrameWindow, BarsTakeTheirEdgesAndThePaneTheRest) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    TestFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED, CRect(0, 0, 400, 300),
                               nullptr, 0));
    FixedBar top(CBRS_ALIGN_TOP, {0, 30}), left(CBRS_ALIGN_LEFT, {80, 0}),
        right(CBRS_ALIGN_RIGHT, {50, 0});
    ASSERT_TRUE(top.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(), &frame, 1));
    ASSERT_TRUE(left.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(), &frame, 2));
    ASSERT_TRUE(right.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(), &frame, 3));
    CommandView view;
    ASSERT_TRUE(view.CreateView(&frame, nullptr));
    frame.ShowWindow(SW_SHOW);
    frame.RecalcLayout();
    EXPECT_EQ(ChildRect(frame, top), CRect(0, 0, 400, 30));
    EXPECT_EQ(ChildRect(frame, left), CRect(0, 30, 80, 300));
    EXPECT_EQ(ChildRect(frame, right), CRect(350, 30, 400, 300));
    // The bars leave x from 80 to 400 - 50 = 350 and y from 30 down. The side bars start at 30
    // because top was created first and took the full width.
    EXPECT_EQ(ChildRect(frame, view), CRect(80, 30, 350, 300));

    // A hidden bar gives its edge back.
    left.ShowWindow(SW_HIDE);
    frame.RecalcLayout();
    EXPECT_EQ(ChildRect(frame, view), CRect(0, 30, 350, 300));

    frame.SetActiveView(&view);
    EXPECT_TRUE(frame.OnCmdMsg(500, 0, nullptr, nullptr));
    EXPECT_FALSE(frame.OnCmdMsg(501, 0, nullptr, nullptr));
    EXPECT_EQ(view.handled, 1);
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
}

}  // namespace
