// Scroll bars: a window's own bars beside its client area, the scroll bar
// control, the values they keep, the notifications a user's clicks and
// drags send, and ScrollWindow moving the backing store's pixels.

#include "platform/win/scroll_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

struct ScrollNote {
    UINT message;
    UINT code;
    int pos;
    bool fromControl;
};

// A self-drawn window that logs its scroll messages and sizes, and moves
// its vertical bar by a line as a program would.
class ScrolledWnd : public CWnd {
  public:
    std::vector<ScrollNote> notes;
    std::vector<CSize> sizes;
    bool follow = false;  // the program moves the thumb on line steps
    CScrollBar* sharedVertical = nullptr;

    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) override {
        notes.push_back({WM_VSCROLL, code, static_cast<int>(pos), bar != nullptr});
        if (follow && code == SB_LINEDOWN) SetScrollPos(SB_VERT, GetScrollPos(SB_VERT) + 1);
    }
    void OnHScroll(UINT code, UINT pos, CScrollBar* bar) override {
        notes.push_back({WM_HSCROLL, code, static_cast<int>(pos), bar != nullptr});
    }
    void OnSize(UINT type, int cx, int cy) override {
        sizes.emplace_back(cx, cy);
        CWnd::OnSize(type, cx, cy);
    }
    CScrollBar* GetScrollBarCtrl(int bar) const override {
        return bar == SB_VERT ? sharedVertical : nullptr;
    }

    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const ScrollNote& n : notes) codes.push_back(n.code);
        return codes;
    }
};

class ScrollBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(top.CreateEx(0, kCustomWindowClass, "Top", WS_OVERLAPPED | WS_VISIBLE,
                                 CRect(0, 0, 400, 300), nullptr, 0));
    }
    void TearDown() override {
        top.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // A child with both bars over 200 x 150 pixels.
    void MakeScrolled(DWORD scrollStyle = WS_HSCROLL | WS_VSCROLL) {
        ASSERT_TRUE(view.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE | scrollStyle,
                                CRect(10, 10, 210, 160), &top, 1));
        WinApp::PumpUntilIdle();
    }

    static SCROLLINFO Info(int minPos, int maxPos, UINT page, int pos) {
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = minPos;
        info.nMax = maxPos;
        info.nPage = page;
        info.nPos = pos;
        return info;
    }

    CRect Client() const {
        CRect r;
        view.GetClientRect(&r);
        return r;
    }

    CWnd top;
    ScrolledWnd view;
};

TEST_F(ScrollBarTest, BarsTakeTheirWidthFromTheClientArea) {
    MakeScrolled();
    CRect window;
    view.GetWindowRect(&window);
    EXPECT_EQ(window.Width(), 200);
    EXPECT_EQ(window.Height(), 150);
    const CRect client = Client();
    const int extent = 200 - client.Width();
    EXPECT_GT(extent, 8);
    EXPECT_LT(extent, 30);
    EXPECT_EQ(150 - client.Height(), extent);
    ASSERT_NE(view.GetSurface(), nullptr);
    EXPECT_EQ(view.GetSurface()->Width(), client.Width());
    EXPECT_EQ(view.GetSurface()->Height(), client.Height());
    EXPECT_EQ(view.GetStyle() & (WS_HSCROLL | WS_VSCROLL), WS_HSCROLL | WS_VSCROLL);
}

TEST_F(ScrollBarTest, ValuesAreKeptWithinTheRangeAndPage) {
    MakeScrolled();
    struct Row {
        const char* name;
        SCROLLINFO in;
        int pos, page, limit;
    } rows[] = {
        {"inside", Info(0, 99, 10, 40), 40, 10, 90},
        {"position past the limit", Info(0, 99, 10, 95), 90, 10, 90},
        {"position before the minimum", Info(-20, 20, 5, -50), -20, 5, 16},
        {"no page", Info(0, 50, 0, 50), 50, 0, 50},
        {"page wider than the range", Info(0, 9, 40, 3), 0, 10, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(view.SetScrollInfo(SB_HORZ, row.in), row.pos);
        SCROLLINFO out;
        ASSERT_TRUE(view.GetScrollInfo(SB_HORZ, &out));
        EXPECT_EQ(out.nPos, row.pos);
        EXPECT_EQ(static_cast<int>(out.nPage), row.page);
        EXPECT_EQ(out.nMin, row.in.nMin);
        EXPECT_EQ(out.nTrackPos, row.pos);
        EXPECT_EQ(view.GetScrollLimit(SB_HORZ), row.limit);
    }
    // SetScrollPos answers the position before; GetScrollRange the range.
    view.SetScrollInfo(SB_VERT, Info(0, 200, 20, 7));
    EXPECT_EQ(view.SetScrollPos(SB_VERT, 30), 7);
    EXPECT_EQ(view.GetScrollPos(SB_VERT), 30);
    int low = -1, high = -1;
    view.GetScrollRange(SB_VERT, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 200);
}

TEST_F(ScrollBarTest, ARangeThatFitsHidesTheBarUnlessAskedToKeepIt) {
    MakeScrolled();
    const CRect withBars = Client();
    view.sizes.clear();

    // Everything fits: the vertical bar goes, with its style bit, and the
    // client area (and WM_SIZE) grows by its width.
    view.SetScrollInfo(SB_VERT, Info(0, 9, 10, 0));
    EXPECT_EQ(view.GetStyle() & WS_VSCROLL, 0u);
    EXPECT_GT(Client().Width(), withBars.Width());
    ASSERT_FALSE(view.sizes.empty());
    EXPECT_EQ(view.sizes.back().cx, Client().Width());

    // More than a page: the bar is back.
    view.SetScrollInfo(SB_VERT, Info(0, 99, 10, 0));
    EXPECT_NE(view.GetStyle() & WS_VSCROLL, 0u);
    EXPECT_EQ(Client().Width(), withBars.Width());

    // Fitting with SIF_DISABLENOSCROLL: shown (disabled), the client area
    // keeps its size.
    SCROLLINFO keep = Info(0, 9, 10, 0);
    keep.fMask |= SIF_DISABLENOSCROLL;
    view.SetScrollInfo(SB_VERT, keep);
    EXPECT_NE(view.GetStyle() & WS_VSCROLL, 0u);
    EXPECT_EQ(Client().Width(), withBars.Width());

    // ShowScrollBar and EnableScrollBarCtrl (without a control) hide and show.
    view.ShowScrollBar(SB_BOTH, false);
    EXPECT_EQ(Client(), CRect(0, 0, 200, 150));
    view.EnableScrollBarCtrl(SB_HORZ, true);
    EXPECT_EQ(Client().Height(), withBars.Height());
}

TEST_F(ScrollBarTest, SettingARangeGivesAPlainWindowItsBar) {
    MakeScrolled(0);
    EXPECT_EQ(Client(), CRect(0, 0, 200, 150));
    view.SetScrollInfo(SB_HORZ, Info(0, 999, 100, 0));
    EXPECT_NE(view.GetStyle() & WS_HSCROLL, 0u);
    EXPECT_EQ(Client().Width(), 200);
    EXPECT_LT(Client().Height(), 150);
    CRect window;
    view.GetWindowRect(&window);
    CRect parentWindow;
    top.GetWindowRect(&parentWindow);
    EXPECT_EQ(window.left - parentWindow.left, 10);
    EXPECT_EQ(window.Height(), 150);
    ASSERT_NE(view.GetSurface(), nullptr);
    EXPECT_EQ(view.GetSurface()->Height(), Client().Height());
}

TEST_F(ScrollBarTest, ClicksOnTheArrowSendLineStepsAndTheThumbStaysWithTheProgram) {
    MakeScrolled(WS_VSCROLL);
    view.SetScrollInfo(SB_VERT, Info(0, 99, 10, 0));
    const CRect client = Client();
    const CPoint downArrow(client.right + 4, client.bottom - 4);

    // The window does not move the thumb: the step is reported, the
    // position stays.
    InputSim::WindowMouseDown(&view, downArrow);
    InputSim::WindowMouseUp(&view, downArrow);
    EXPECT_EQ(view.Codes(), (std::vector<UINT>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(view.notes[0].message, static_cast<UINT>(WM_VSCROLL));
    EXPECT_FALSE(view.notes[0].fromControl);
    EXPECT_EQ(view.GetScrollPos(SB_VERT), 0);

    // A window that follows moves it by one per click.
    view.notes.clear();
    view.follow = true;
    for (int i = 0; i < 3; ++i) {
        InputSim::WindowMouseDown(&view, downArrow);
        InputSim::WindowMouseUp(&view, downArrow);
    }
    EXPECT_EQ(view.GetScrollPos(SB_VERT), 3);
    EXPECT_EQ(view.notes.size(), 6u);

    // The up arrow at the other end.
    view.notes.clear();
    InputSim::WindowMouseDown(&view, CPoint(client.right + 4, 4));
    InputSim::WindowMouseUp(&view, CPoint(client.right + 4, 4));
    ASSERT_FALSE(view.notes.empty());
    EXPECT_EQ(view.notes[0].code, SB_LINEUP);
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksAndDropsIt) {
    MakeScrolled(WS_VSCROLL);
    view.SetScrollInfo(SB_VERT, Info(0, 99, 10, 0));
    const CRect client = Client();
    const int x = client.right + 4;
    const int extent = 200 - client.Width();
    // The thumb starts just below the up arrow at position 0.
    const CPoint grab(x, extent + 4);
    InputSim::WindowMouseDown(&view, grab);
    InputSim::WindowMouseMove(&view, CPoint(x, grab.y + 40));
    ASSERT_FALSE(view.notes.empty());
    EXPECT_EQ(view.notes.back().code, SB_THUMBTRACK);
    const int tracked = view.notes.back().pos;
    EXPECT_GT(tracked, 10);
    SCROLLINFO info;
    ASSERT_TRUE(view.GetScrollInfo(SB_VERT, &info, SIF_POS | SIF_TRACKPOS));
    EXPECT_EQ(info.nTrackPos, tracked);
    EXPECT_EQ(info.nPos, 0);  // the program has not moved it

    InputSim::WindowMouseUp(&view, CPoint(x, grab.y + 40));
    ASSERT_GE(view.notes.size(), 3u);
    const ScrollNote& drop = view.notes[view.notes.size() - 2];
    EXPECT_EQ(drop.code, SB_THUMBPOSITION);
    EXPECT_EQ(drop.pos, tracked);
    EXPECT_EQ(view.notes.back().code, SB_ENDSCROLL);
    ASSERT_TRUE(view.GetScrollInfo(SB_VERT, &info, SIF_POS | SIF_TRACKPOS));
    EXPECT_EQ(info.nTrackPos, 0);
}

// A scroll bar control that keeps its page steps to itself.
class OwnStepsBar : public CScrollBar {
  public:
    int taken = 0;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT*) override {
        if (message == WM_HSCROLL && LOWORD(wParam) == SB_PAGERIGHT) {
            ++taken;
            return true;
        }
        return false;
    }
};

TEST_F(ScrollBarTest, AControlNotifiesItsParentAfterItsOwnTurn) {
    MakeScrolled(0);
    OwnStepsBar bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE | SBS_HORZ, CRect(0, 100, 200, 116), &view, 7));
    bar.SetScrollRange(0, 50);
    EXPECT_EQ(bar.SetScrollPos(20), 0);
    EXPECT_EQ(bar.GetScrollPos(), 20);
    EXPECT_FALSE(bar.IsVertical());
    WinApp::PumpUntilIdle();

    // The right arrow: the parent hears of it, with the control.
    InputSim::WindowMouseDown(&bar, CPoint(195, 8));
    InputSim::WindowMouseUp(&bar, CPoint(195, 8));
    ASSERT_EQ(view.notes.size(), 2u);
    EXPECT_EQ(view.notes[0].message, static_cast<UINT>(WM_HSCROLL));
    EXPECT_EQ(view.notes[0].code, SB_LINERIGHT);
    EXPECT_TRUE(view.notes[0].fromControl);
    EXPECT_EQ(view.notes[1].code, SB_ENDSCROLL);
    EXPECT_EQ(bar.GetScrollPos(), 20);

    // A click in the groove right of the thumb is a page step, which the
    // control takes for itself.
    view.notes.clear();
    InputSim::WindowMouseDown(&bar, CPoint(170, 8));
    InputSim::WindowMouseUp(&bar, CPoint(170, 8));
    EXPECT_EQ(bar.taken, 1);
    for (const ScrollNote& n : view.notes) EXPECT_NE(n.code, SB_PAGERIGHT);
}

TEST_F(ScrollBarTest, AWindowsBarCanBeAControlElsewhere) {
    MakeScrolled(0);
    CScrollBar shared;
    ASSERT_TRUE(shared.Create(WS_VISIBLE | SBS_VERT, CRect(380, 0, 396, 200), &top, 9));
    view.sharedVertical = &shared;
    view.SetScrollInfo(SB_VERT, Info(0, 99, 10, 30));
    EXPECT_EQ(shared.GetScrollPos(), 30);
    EXPECT_EQ(shared.GetScrollLimit(), 90);
    EXPECT_EQ(view.GetScrollPos(SB_VERT), 30);
    // The window's own bar did not appear.
    EXPECT_EQ(view.GetStyle() & WS_VSCROLL, 0u);
    view.EnableScrollBarCtrl(SB_VERT, false);
    EXPECT_FALSE(shared.IsWindowEnabled());
}

// Paints each row in a colour of its own, and records what it is asked to
// paint.
class StripedWnd : public CWnd {
  public:
    std::vector<CRect> painted;
    void OnPaint() override {
        const CRect part = BeginPaint();
        painted.push_back(part);
        CSurface* s = GetPaintSurface();
        for (int y = part.top; y < part.bottom; ++y)
            for (int x = part.left; x < part.right; ++x) s->SetPixel(x, y, RGB(y, 255 - y, x));
        EndPaint();
    }
};

TEST_F(ScrollBarTest, ScrollWindowMovesThePixelsAndRepaintsWhatItUncovers) {
    StripedWnd striped;
    ASSERT_TRUE(striped.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 80),
                               &top, 3));
    CWnd child;
    ASSERT_TRUE(child.Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(5, 5, 25, 25),
                             &striped, 4));
    striped.UpdateWindow();
    ASSERT_NE(striped.GetSurface(), nullptr);
    const COLORREF row30 = striped.GetSurface()->GetPixel(50, 30);
    striped.painted.clear();

    striped.ScrollWindow(0, 10);
    // Row 30's pixels are now at row 40; rows 0 to 9 are to be painted.
    EXPECT_EQ(striped.GetSurface()->GetPixel(50, 40), row30);
    striped.UpdateWindow();
    ASSERT_EQ(striped.painted.size(), 1u);
    EXPECT_EQ(striped.painted[0], CRect(0, 0, 100, 10));
    CRect childRect;
    child.GetWindowRect(&childRect);
    striped.ScreenToClient(&childRect);
    EXPECT_EQ(childRect.TopLeft(), CPoint(5, 15));

    // Within a rectangle: only that part moves, children stay.
    striped.painted.clear();
    const CRect part(50, 0, 100, 80);
    const COLORREF left = striped.GetSurface()->GetPixel(10, 50);
    striped.ScrollWindow(-20, 0, &part);
    EXPECT_EQ(striped.GetSurface()->GetPixel(10, 50), left);
    striped.UpdateWindow();
    ASSERT_EQ(striped.painted.size(), 1u);
    EXPECT_EQ(striped.painted[0], CRect(80, 0, 100, 80));
    child.GetWindowRect(&childRect);
    striped.ScreenToClient(&childRect);
    EXPECT_EQ(childRect.TopLeft(), CPoint(5, 15));
}

}  // namespace
