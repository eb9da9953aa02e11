// Floating control bars: a bar taken out of its frame lives in an owned tool
// window of its own and gives its edge back to the pane; docking puts it
// back at an edge in its old place among the frame's bars; the mini-frame's
// size reaches the bar; the close box decides what closing does; the
// mini-frame goes with its owner.

#include "platform/win/mini_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/win/win_app.h"

namespace {

// A bar with a fixed docked size that remembers the floating size it is
// told, and records what reaches it.
class RecordingBar : public CControlBar {
  public:
    RecordingBar(DWORD align, CSize docked, CSize floating)
        : m_docked(docked), m_floating(floating) {
        m_dwStyle = align;
    }
    CSize CalcDynamicLayout(int length, DWORD mode) override {
        if (!IsFloating()) return m_docked;
        requests.push_back({length, mode});
        if ((mode & LM_MRUWIDTH) == 0 && length > 0) {
            if (mode & LM_LENGTHY) {
                m_floating.cy = length;
            } else {
                m_floating.cx = length;
            }
        }
        return m_floating;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DOCKSTATECHANGED) states.push_back(static_cast<int>(wParam));
        return CControlBar::WindowProc(message, wParam, lParam);
    }
    void OnClose() override {
        ++closeAsked;
        if (!refuseClose) CControlBar::OnClose();
    }
    void OnDestroy() override {
        ++destroyed;
        CControlBar::OnDestroy();
    }

    struct Request {
        int length;
        DWORD mode;
        bool operator==(const Request&) const = default;
    };
    std::vector<Request> requests;
    std::vector<int> states;  // WM_DOCKSTATECHANGED, in order
    int closeAsked = 0;
    int destroyed = 0;
    bool refuseClose = false;

  private:
    CSize m_docked;
    CSize m_floating;
};

class MiniTestFrame : public CFrameWindow {
  public:
    void PostNcDestroy() override {}
};

CRect MiniChildRect(const CWnd& parent, const CWnd& child) {
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

CRect ScreenRect(const CWnd& wnd) {
    CRect r;
    wnd.GetWindowRect(&r);
    return r;
}

// The toolkit's window the user sees with this title (the only shown one).
QWidget* ShownTopLevel(const std::string& title) {
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowTitle() != QString::fromStdString(title)) continue;
        EXPECT_EQ(found, nullptr) << "two windows titled " << title;
        found = w;
    }
    return found;
}

// A 400 x 300 frame with two bars docked at its left edge, A (60 wide,
// 40 high docked at the top or bottom) before B (80 wide), and a pane.
class MiniFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED,
                                   CRect(0, 0, 400, 300), nullptr, 0));
        ASSERT_TRUE(
            a.Create(kCustomWindowClass, "Bar A", WS_CHILD | WS_VISIBLE, CRect(), &frame, 1));
        ASSERT_TRUE(
            b.Create(kCustomWindowClass, "Bar B", WS_CHILD | WS_VISIBLE, CRect(), &frame, 2));
        pane = new CViewWindow();
        ASSERT_TRUE(pane->CreateView(&frame, nullptr));
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        ASSERT_EQ(MiniChildRect(frame, *pane), CRect(140, 0, 400, 300));
    }
    void TearDown() override {
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    MiniTestFrame frame;
    RecordingBar a{CBRS_ALIGN_LEFT, {60, 40}, {150, 90}};
    RecordingBar b{CBRS_ALIGN_LEFT, {80, 40}, {170, 110}};
    CViewWindow* pane = nullptr;  // owned by its window
};

TEST_F(MiniFrameTest, AFloatingBarLivesInAToolWindowOwnedByItsFrame) {
    CMiniFrameWnd* mini = FloatControlBar(&b, CPoint(500, 120));
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(b.IsFloating());
    EXPECT_EQ(CMiniFrameWnd::FromBar(&b), mini);
    EXPECT_EQ(CMiniFrameWnd::DockSiteOf(&b), &frame);
    EXPECT_EQ(CMiniFrameWnd::FromBar(&a), nullptr);
    EXPECT_EQ(CMiniFrameWnd::DockSiteOf(&a), &frame);

    // A top-level tool window owned by the frame, holding the bar.
    EXPECT_EQ(b.GetParent(), mini);
    EXPECT_EQ(b.GetTopLevelParent(), mini);
    EXPECT_EQ(mini->GetControlBar(), &b);
    EXPECT_EQ(mini->GetWindow(GW_OWNER), &frame);
    EXPECT_EQ(mini->GetStyle() & WS_CHILD, 0u);
    EXPECT_EQ(mini->GetStyle() & CMiniFrameWnd::kStyle, CMiniFrameWnd::kStyle);
    EXPECT_NE(mini->GetExStyle() & WS_EX_TOOLWINDOW, 0u);
    EXPECT_TRUE(mini->IsWindowVisible());
    EXPECT_EQ(mini->GetWindowText(), "Bar B");
    QWidget* shown = ShownTopLevel("Bar B");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowType(), Qt::Tool);
    EXPECT_TRUE(shown->windowFlags().testFlag(Qt::WindowCloseButtonHint));

    // At the point, with the bar's floating size, the bar filling it.
    EXPECT_EQ(ScreenRect(*mini), CRect(500, 120, 500 + 170, 120 + 110));
    EXPECT_EQ(MiniChildRect(*mini, b), CRect(0, 0, 170, 110));
    EXPECT_EQ(b.requests.front(), (RecordingBar::Request{-1, LM_HORZ | LM_MRUWIDTH}));
    EXPECT_EQ(b.states, std::vector<int>{1});

    // The frame lays out without it: the pane takes its edge.
    EXPECT_EQ(MiniChildRect(frame, a), CRect(0, 0, 60, 300));
    EXPECT_EQ(MiniChildRect(frame, *pane), CRect(60, 0, 400, 300));

    // Floating a floating bar moves its mini-frame.
    EXPECT_EQ(FloatControlBar(&b, CPoint(20, 30)), mini);
    EXPECT_EQ(ScreenRect(*mini), CRect(20, 30, 20 + 170, 30 + 110));
    EXPECT_EQ(b.states, std::vector<int>{1});
}

TEST_F(MiniFrameTest, DockingPutsTheBarBackAtAnEdgeInItsOldPlaceAmongTheBars) {
    struct Row {
        const char* name;
        DWORD side;
        CRect a, b, pane;  // frame client coordinates afterwards
    };
    // A goes first in the layout again, as before it floated.
    const Row rows[] = {
        {"where it was (left)", 0, {0, 0, 60, 300}, {60, 0, 140, 300}, {140, 0, 400, 300}},
        {"left", CBRS_ALIGN_LEFT, {0, 0, 60, 300}, {60, 0, 140, 300}, {140, 0, 400, 300}},
        {"right", CBRS_ALIGN_RIGHT, {340, 0, 400, 300}, {0, 0, 80, 300}, {80, 0, 340, 300}},
        {"top: the full width",
         CBRS_ALIGN_TOP,
         {0, 0, 400, 40},
         {0, 40, 80, 300},
         {80, 40, 400, 300}},
        {"bottom: the full width",
         CBRS_ALIGN_BOTTOM,
         {0, 260, 400, 300},
         {0, 0, 80, 260},
         {80, 0, 400, 260}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        a.SetBarStyle(CBRS_ALIGN_LEFT);
        a.states.clear();
        CMiniFrameWnd* mini = FloatControlBar(&a, CPoint(600, 50));
        ASSERT_NE(mini, nullptr);
        const HWND miniHandle = mini->m_hWnd;
        EXPECT_EQ(MiniChildRect(frame, b), CRect(0, 0, 80, 300));

        ASSERT_TRUE(DockControlBar(&a, row.side));
        EXPECT_FALSE(CWnd::IsWindow(miniHandle));
        EXPECT_FALSE(a.IsFloating());
        EXPECT_EQ(a.GetParent(), &frame);
        EXPECT_TRUE(a.IsWindowVisible());
        EXPECT_EQ(a.GetBarStyle() & CBRS_ALIGN_ANY, row.side != 0 ? row.side : CBRS_ALIGN_LEFT);
        EXPECT_EQ(a.states, (std::vector<int>{1, 0}));
        EXPECT_EQ(MiniChildRect(frame, a), row.a);
        EXPECT_EQ(MiniChildRect(frame, b), row.b);
        EXPECT_EQ(MiniChildRect(frame, *pane), row.pane);
        EXPECT_EQ(ShownTopLevel("Bar A"), nullptr);
    }
    // A docked bar moves to another edge without floating (above A, which
    // stayed at the bottom).
    b.states.clear();
    ASSERT_TRUE(DockControlBar(&b, CBRS_ALIGN_RIGHT));
    EXPECT_EQ(MiniChildRect(frame, b), CRect(320, 0, 400, 260));
    EXPECT_EQ(b.states, std::vector<int>{0});
}

TEST_F(MiniFrameTest, ResizingTheMiniFrameTellsTheBarItsFloatingSize) {
    CMiniFrameWnd* mini = FloatControlBar(&b, CPoint(500, 120));
    ASSERT_NE(mini, nullptr);
    b.requests.clear();
    mini->MoveWindow(480, 100, 210, 130);
    EXPECT_EQ(MiniChildRect(*mini, b), CRect(0, 0, 210, 130));
    EXPECT_EQ(b.requests,
              (std::vector<RecordingBar::Request>{{210, LM_HORZ}, {130, LM_HORZ | LM_LENGTHY}}));
    // Docked and floated again, it opens at the size the bar kept.
    ASSERT_TRUE(DockControlBar(&b, 0));
    EXPECT_EQ(MiniChildRect(frame, b), CRect(60, 0, 140, 300));
    mini = FloatControlBar(&b, CPoint(10, 20));
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(ScreenRect(*mini), CRect(10, 20, 10 + 210, 20 + 130));
}

TEST_F(MiniFrameTest, TheCloseBoxDecidesWhetherClosingReachesTheBar) {
    struct Row {
        const char* name;
        bool closeBox;
        bool barRefuses;
        bool gone;  // the mini-frame and the bar
    };
    const Row rows[] = {
        {"close box, the bar agrees: both go", true, false, true},
        {"close box, the bar refuses: both stay", true, true, false},
        {"no close box: the bar is not asked", false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RecordingBar bar(CBRS_ALIGN_RIGHT, {50, 40}, {120, 80});
        ASSERT_TRUE(
            bar.Create(kCustomWindowClass, "Closing", WS_CHILD | WS_VISIBLE, CRect(), &frame, 3));
        bar.refuseClose = row.barRefuses;
        CMiniFrameWnd* mini = FloatControlBar(&bar, CPoint(300, 300));
        ASSERT_NE(mini, nullptr);
        const HWND miniHandle = mini->m_hWnd;
        mini->EnableCloseBox(row.closeBox);
        EXPECT_EQ(mini->HasCloseBox(), row.closeBox);
        EXPECT_EQ((mini->GetStyle() & WS_SYSMENU) != 0, row.closeBox);
        QWidget* shown = ShownTopLevel("Closing");
        ASSERT_NE(shown, nullptr) << "still shown after its decoration changed";
        EXPECT_EQ(shown->windowFlags().testFlag(Qt::WindowCloseButtonHint), row.closeBox);

        // What the user's close does (the toolkit's close event).
        shown->close();
        WinApp::PumpUntilIdle();
        EXPECT_EQ(bar.closeAsked, row.closeBox ? 1 : 0);
        EXPECT_EQ(CWnd::IsWindow(miniHandle), !row.gone);
        EXPECT_EQ(CWnd::IsWindow(bar.m_hWnd), !row.gone);
        EXPECT_EQ(bar.destroyed, row.gone ? 1 : 0);
        if (!row.gone) {
            EXPECT_EQ(bar.GetParent(), mini);
            EXPECT_TRUE(mini->IsWindowVisible());
            EXPECT_TRUE(DockControlBar(&bar, 0));
            bar.DestroyWindow();
        }
        frame.RecalcLayout();
        EXPECT_EQ(MiniChildRect(frame, *pane), CRect(140, 0, 400, 300));
    }
}

TEST_F(MiniFrameTest, TheMiniFrameAndItsBarGoWithTheFrame) {
    CMiniFrameWnd* mini = FloatControlBar(&b, CPoint(500, 120));
    ASSERT_NE(mini, nullptr);
    const HWND miniHandle = mini->m_hWnd;
    frame.DestroyWindow();
    EXPECT_FALSE(CWnd::IsWindow(miniHandle));
    EXPECT_FALSE(CWnd::IsWindow(b.m_hWnd));
    EXPECT_EQ(b.destroyed, 1);
    EXPECT_EQ(a.destroyed, 1);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(ShownTopLevel("Bar B"), nullptr);
    // Neither floats nor docks without a window.
    EXPECT_EQ(FloatControlBar(&b, CPoint(0, 0)), nullptr);
    EXPECT_FALSE(DockControlBar(&b, CBRS_ALIGN_LEFT));
}

}  // namespace
