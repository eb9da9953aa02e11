// The splitter window through the layer's real events: static grids laid
// out from their rows' and columns' sizes, split bars dragged with the
// mouse, dynamic splits and joins that make and destroy views of the
// document, the shared scroll bars and their notifications, scrolling in
// step, the frame's active view among the panes, and the painted bars.

#include "platform/win/splitter.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/document.h"
#include "platform/win/input_sim.h"
#include "platform/win/scroll_bar.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

// A pane view that records what reaches it. Its scrolling moves the bar it
// scrolls with by 10 for a line down (right) and by the distance for a
// scroll by pixels, from the position it finds.
class PaneView : public CViewWindow {
  public:
    PaneView() { Live().insert(this); }
    ~PaneView() override { Live().erase(this); }
    // The pane views that exist (they delete themselves with their window).
    static std::set<const PaneView*>& Live() {
        static std::set<const PaneView*> live;
        return live;
    }

    struct Seen {
        int bar;     // SB_HORZ or SB_VERT
        UINT code;   // SB_ code, or SB_ENDSCROLL + 100 for a scroll by pixels
        int before;  // the bar's position when the pane got it
        HWND from;   // the scroll bar control of a notification
    };
    std::vector<Seen> seen;
    std::vector<Seen> asked;  // scroll queries (doScroll false)
    int initialUpdates = 0;

    void OnInitialUpdate() override { ++initialUpdates; }
    void OnHScroll(UINT code, UINT, CScrollBar* bar) override { Notified(SB_HORZ, code, bar); }
    void OnVScroll(UINT code, UINT, CScrollBar* bar) override { Notified(SB_VERT, code, bar); }
    bool OnScroll(UINT scrollCode, UINT, bool doScroll) override {
        bool scrolls = false;
        for (const int bar : {SB_HORZ, SB_VERT}) {
            const UINT code = bar == SB_HORZ ? scrollCode & 0xFF : (scrollCode >> 8) & 0xFF;
            if (code != SB_LINEDOWN) continue;
            scrolls = true;
            Move(bar, code, 10, doScroll);
        }
        return scrolls;
    }
    bool OnScrollBy(CSize size, bool doScroll) override {
        if (size.cx != 0) Move(SB_HORZ, SB_ENDSCROLL + 100, size.cx, doScroll);
        if (size.cy != 0) Move(SB_VERT, SB_ENDSCROLL + 100, size.cy, doScroll);
        return size.cx != 0 || size.cy != 0;
    }

  private:
    void Notified(int bar, UINT code, CScrollBar* control) {
        const int before = GetScrollPos(bar);
        seen.push_back({bar, code, before, control != nullptr ? control->m_hWnd : nullptr});
        if (code == SB_LINEDOWN) SetScrollPos(bar, before + 10);
    }
    void Move(int bar, UINT code, int by, bool doScroll) {
        const int before = GetScrollPos(bar);
        (doScroll ? seen : asked).push_back({bar, code, before, nullptr});
        if (doScroll) SetScrollPos(bar, before + by);
    }
};

class SplitterFrame : public CFrameWindow {
  public:
    void PostNcDestroy() override {}
};

CSplitterWnd::ViewFactory PaneFactory() {
    return [] { return new PaneView; };
}

CRect SplitterChildRect(const CWnd& parent, const CWnd& child) {
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

PaneView* Pane(const CSplitterWnd& splitter, int row, int col) {
    return dynamic_cast<PaneView*>(splitter.GetPane(row, col));
}

class SplitterTest : public ::testing::Test {
  protected:
    static constexpr int kWidth = 400, kHeight = 300;

    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED,
                                   CRect(0, 0, kWidth, kHeight), nullptr, 0));
        frame.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(PaneView::Live().empty()) << "every pane view went with its window";
    }

    // A static grid of PaneViews of the document; every pane asks for
    // `size`.
    void MakeStatic(int rows, int cols, DWORD scrollStyle, CSize size = CSize(120, 120)) {
        ASSERT_TRUE(splitter.CreateStatic(&frame, rows, cols, WS_CHILD | WS_VISIBLE | scrollStyle));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_TRUE(splitter.CreateView(r, c, PaneFactory(), size, &doc));
        frame.InitialUpdateFrame(&doc, true);
        WinApp::PumpUntilIdle();
    }

    // A rectangle of the pane in the splitter's client coordinates.
    CRect PaneRect(int row, int col) const {
        const CWnd* pane = splitter.GetPane(row, col);
        return pane != nullptr ? SplitterChildRect(splitter, *pane) : CRect();
    }

    // Presses at `from`, drags to `to` and lets go (splitter coordinates).
    void Drag(CPoint from, CPoint to) {
        InputSim::MouseMove(&splitter, from);
        InputSim::MouseDown(&splitter, from);
        ASSERT_TRUE(splitter.IsTracking());
        EXPECT_EQ(CWnd::GetCapture(), &splitter);
        InputSim::MouseMove(&splitter, to, true);
        InputSim::MouseUp(&splitter, to);
        EXPECT_FALSE(splitter.IsTracking());
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        WinApp::PumpUntilIdle();
    }

    CDocument doc;
    SplitterFrame frame;
    CSplitterWnd splitter;
};

TEST_F(SplitterTest, AStaticGridFillsTheFrameWithRowsOfTheirIdealHeight) {
    // Three rows, each asking for a third of the height: the first two get
    // it, the last what is left after the two bars.
    const int third = kHeight / 3;
    MakeStatic(3, 1, 0, CSize(0, third));
    EXPECT_EQ(SplitterChildRect(frame, splitter), CRect(0, 0, kWidth, kHeight));
    EXPECT_EQ(splitter.GetRowCount(), 3);
    EXPECT_EQ(splitter.GetColumnCount(), 1);

    const CRect r0 = PaneRect(0, 0), r1 = PaneRect(1, 0), r2 = PaneRect(2, 0);
    EXPECT_EQ(r0, CRect(0, 0, kWidth, third));
    EXPECT_EQ(r1.Height(), third);
    const int gap = r1.top - r0.bottom;
    EXPECT_GT(gap, 0);
    EXPECT_LE(gap, 8) << "a bar of a few pixels";
    EXPECT_EQ(r2.top - r1.bottom, gap);
    EXPECT_EQ(r2.bottom, kHeight);
    EXPECT_EQ(r2.Height(), kHeight - 2 * third - 2 * gap);
    for (const CRect& r : {r0, r1, r2}) EXPECT_EQ(r.Width(), kWidth);
    int current = 0, min = -1;
    splitter.GetRowInfo(1, current, min);
    EXPECT_EQ(current, third);
    EXPECT_EQ(min, 0);

    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        PaneView* pane = Pane(splitter, r, 0);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->GetDlgCtrlID(), 0xE900 + r * 16);
        EXPECT_EQ(CSplitterWnd::IdFromRowCol(r, 0), 0xE900u + static_cast<UINT>(r) * 16);
        EXPECT_TRUE(doc.HasView(pane));
        EXPECT_EQ(pane->initialUpdates, 1) << "the frame's initial update reaches the panes";
        EXPECT_EQ(pane->GetParentFrameWindow(), &frame);
        int row = -1, col = -1;
        EXPECT_TRUE(splitter.IsChildPane(pane, &row, &col));
        EXPECT_EQ(row, r);
        EXPECT_EQ(col, 0);
    }
    EXPECT_EQ(splitter.GetPane(3, 0), nullptr);
    EXPECT_EQ(splitter.GetPane(0, 1), nullptr);
    EXPECT_FALSE(splitter.IsChildPane(&splitter));
    EXPECT_FALSE(splitter.IsChildPane(&frame));

    // The first pane became the frame's active view.
    EXPECT_EQ(frame.GetActiveViewWindow(), splitter.GetPane(0, 0));
    int row = -1, col = -1;
    EXPECT_EQ(splitter.GetActivePane(&row, &col), splitter.GetPane(0, 0));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);

    // A static splitter neither splits nor joins.
    EXPECT_FALSE(splitter.SplitRow(50));
    EXPECT_FALSE(splitter.DeleteRow(0));
    EXPECT_EQ(splitter.GetRowCount(), 3);

    // A taller frame: the first rows keep their height, the last grows.
    frame.MoveWindow(0, 0, kWidth, kHeight + 60);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(PaneRect(0, 0).Height(), third);
    EXPECT_EQ(PaneRect(1, 0).Height(), third);
    EXPECT_EQ(PaneRect(2, 0).bottom, kHeight + 60);
}

TEST_F(SplitterTest, PanesAreWalkedRowByRow) {
    MakeStatic(2, 3, 0);
    std::vector<CWnd*> walked;
    for (CWnd* p = GetFirstSplitterPane(splitter.GetPane(1, 2)); p != nullptr;
         p = GetNextSplitterPane(p))
        walked.push_back(p);
    const std::vector<CWnd*> expected = {splitter.GetPane(0, 0), splitter.GetPane(0, 1),
                                         splitter.GetPane(0, 2), splitter.GetPane(1, 0),
                                         splitter.GetPane(1, 1), splitter.GetPane(1, 2)};
    EXPECT_EQ(walked, expected);

    // A view in no splitter is its own first pane and has no next.
    PaneView* lone = new PaneView;
    ASSERT_TRUE(lone->CreateView(&frame, &doc, 1234));
    EXPECT_EQ(GetFirstSplitterPane(lone), lone);
    EXPECT_EQ(GetNextSplitterPane(lone), nullptr);
    EXPECT_EQ(GetFirstSplitterPane(nullptr), nullptr);
    EXPECT_EQ(GetNextSplitterPane(nullptr), nullptr);
}

TEST_F(SplitterTest, TheCursorShowsWhichWayABarMoves) {
    MakeStatic(2, 2, WS_HSCROLL | WS_VSCROLL);
    const CRect a = PaneRect(0, 0), d = PaneRect(1, 1);
    const int rowBarY = (a.bottom + d.top) / 2, colBarX = (a.right + d.left) / 2;
    CRect client;
    splitter.GetClientRect(&client);
    struct Row {
        const char* name;
        CPoint at;
        int cursor;
    };
    const Row rows[] = {
        {"row bar", CPoint(a.CenterPoint().x, rowBarY), IDC_SIZENS},
        {"column bar", CPoint(colBarX, a.CenterPoint().y), IDC_SIZEWE},
        {"where they cross", CPoint(colBarX, rowBarY), IDC_SIZEALL},
        {"the scroll bars' corner", CPoint(client.right - 2, client.bottom - 2), IDC_ARROW},
        {"row bar again", CPoint(d.CenterPoint().x, rowBarY), IDC_SIZENS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputSim::MouseMove(&splitter, row.at);
        EXPECT_EQ(splitter.GetWindowCursor(), row.cursor);
    }
}

TEST_F(SplitterTest, DraggingABarMovesTheBoundaryOfItsTwoRows) {
    enum class End { Release, Enter, Escape, CaptureTaken };
    struct Row {
        const char* name;
        int bar;  // the bar below this row
        int dy;   // how far the bar's top moves
        End end;
        bool moves;
        int collapsed;  // the row left without height, -1 for none
    };
    // Row 0 asks for at least 40 pixels, row 2 for at least 50.
    const Row rows[] = {
        {"down, released", 0, 30, End::Release, true, -1},
        {"up, Enter", 0, -30, End::Enter, true, -1},
        {"up to the first row's minimum", 0, 40 - 100, End::Release, true, -1},
        {"one pixel under the minimum: the first row collapses", 0, 39 - 100, End::Release, true,
         0},
        {"Escape takes it back", 0, 30, End::Escape, false, -1},
        {"another window takes the mouse", 0, 30, End::CaptureTaken, false, -1},
        {"second bar into the last row's minimum: that row collapses", 1, 60, End::Release, true,
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeStatic(3, 1, 0, CSize(0, 100));
        splitter.SetRowInfo(0, 100, 40);
        splitter.SetRowInfo(2, 0, 50);
        splitter.RecalcLayout();
        const CRect above = PaneRect(row.bar, 0), below = PaneRect(row.bar + 1, 0);
        const CRect other = PaneRect(row.bar == 0 ? 2 : 0, 0);
        ASSERT_EQ(above.Height(), 100);
        // Press inside the bar, off its top edge by a little.
        const CPoint press(kWidth / 2, above.bottom + 2);
        const CPoint to(press.x, press.y + row.dy);
        InputSim::MouseMove(&splitter, press);
        InputSim::MouseDown(&splitter, press);
        ASSERT_TRUE(splitter.IsTracking());
        EXPECT_EQ(CWnd::GetFocus(), &splitter) << "the splitter takes the keys while dragging";
        InputSim::MouseMove(&splitter, to, true);
        EXPECT_EQ(PaneRect(row.bar, 0), above) << "the panes wait for the release";
        CWnd thief;
        switch (row.end) {
            case End::Release:
                InputSim::MouseUp(&splitter, to);
                break;
            case End::Enter:
                InputSim::PressKey(&splitter, VK_RETURN);
                break;
            case End::Escape:
                InputSim::PressKey(&splitter, VK_ESCAPE);
                break;
            case End::CaptureTaken:
                ASSERT_TRUE(thief.Create(kCustomWindowClass, "", WS_CHILD, CRect(), &frame, 7));
                thief.SetCapture();
                break;
        }
        EXPECT_FALSE(splitter.IsTracking());
        if (row.end == End::CaptureTaken) {
            CWnd::ReleaseCapture();
            thief.DestroyWindow();
        }
        WinApp::PumpUntilIdle();

        const CRect nowAbove = PaneRect(row.bar, 0), nowBelow = PaneRect(row.bar + 1, 0);
        EXPECT_EQ(PaneRect(row.bar == 0 ? 2 : 0, 0), other) << "the third row stays";
        EXPECT_EQ(nowAbove.top, above.top);
        EXPECT_EQ(nowBelow.bottom, below.bottom);
        EXPECT_EQ(nowBelow.top - nowAbove.bottom, below.top - above.bottom) << "the bar keeps";
        if (!row.moves) {
            EXPECT_EQ(nowAbove, above);
        } else if (row.collapsed == row.bar) {
            EXPECT_EQ(nowAbove.Height(), 0);
        } else if (row.collapsed == row.bar + 1) {
            EXPECT_EQ(nowBelow.Height(), 0);
        } else {
            // The bar lies where it was dragged: its top moved by dy.
            EXPECT_EQ(nowAbove.bottom, above.bottom + row.dy);
        }
        EXPECT_EQ(CWnd::GetFocus(), frame.GetActiveViewWindow())
            << "the keys go back to the active pane";
        splitter.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
}

TEST_F(SplitterTest, BarsArePaintedRaisedInTheFaceColours) {
    MakeStatic(2, 1, 0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW);
    ASSERT_NE(light, shadow);
    ASSERT_NE(face, shadow);
    const int top = PaneRect(0, 0).bottom, bottom = PaneRect(1, 0).top;
    ASSERT_GE(bottom - top, 3);
    splitter.UpdateWindow();
    const CSurface* surface = splitter.GetSurface();
    ASSERT_NE(surface, nullptr);
    const int x = kWidth / 2;
    EXPECT_EQ(surface->GetPixel(x, top), light);
    EXPECT_EQ(surface->GetPixel(x, (top + bottom) / 2), face);
    EXPECT_EQ(surface->GetPixel(x, bottom - 1), shadow);

    // As the user sees it: the bar between the two panes.
    CSurface seen;
    ASSERT_TRUE(frame.RenderToSurface(seen));
    EXPECT_EQ(seen.GetPixel(x, top), light);
    EXPECT_EQ(seen.GetPixel(x, bottom - 1), shadow);
}

TEST_F(SplitterTest, PanesScrollWithTheSharedBarsOfTheirRowAndColumn) {
    MakeStatic(2, 2, WS_HSCROLL | WS_VSCROLL);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            SCOPED_TRACE(r * 10 + c);
            PaneView* pane = Pane(splitter, r, c);
            CScrollBar* h = pane->GetScrollBarCtrl(SB_HORZ);
            CScrollBar* v = pane->GetScrollBarCtrl(SB_VERT);
            ASSERT_NE(h, nullptr);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(h->GetDlgCtrlID(), 0xEA00 + c);
            EXPECT_EQ(v->GetDlgCtrlID(), 0xEA10 + r);
            EXPECT_FALSE(h->IsVertical());
            EXPECT_TRUE(v->IsVertical());
            // The column's bar lies under the column, the row's right of it.
            const CRect bar = SplitterChildRect(splitter, *h), column = PaneRect(1, c);
            EXPECT_EQ(bar.right, column.right);
            EXPECT_GE(bar.top, column.bottom);
            const CRect vbar = SplitterChildRect(splitter, *v), row = PaneRect(r, 1);
            EXPECT_EQ(vbar.bottom, row.bottom);
            EXPECT_GE(vbar.left, row.right);
        }
    }
    EXPECT_NE(Pane(splitter, 0, 0)->GetScrollBarCtrl(SB_HORZ),
              Pane(splitter, 0, 1)->GetScrollBarCtrl(SB_HORZ));
    EXPECT_EQ(Pane(splitter, 0, 0)->GetScrollBarCtrl(SB_HORZ),
              Pane(splitter, 1, 0)->GetScrollBarCtrl(SB_HORZ));

    // What a view sets on its bar is what the other panes of its column read.
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = 999;
    info.nPage = 100;
    info.nPos = 200;
    for (PaneView* pane : {Pane(splitter, 0, 1), Pane(splitter, 0, 0)}) {
        pane->SetScrollInfo(SB_HORZ, info);
        pane->SetScrollInfo(SB_VERT, info);
    }
    EXPECT_EQ(Pane(splitter, 1, 1)->GetScrollPos(SB_HORZ), 200);
    EXPECT_EQ(Pane(splitter, 1, 1)->GetScrollLimit(SB_HORZ), 900);

    struct Row {
        const char* name;
        int bar;
        int index;  // column of a horizontal bar, row of a vertical one
    };
    const Row rows[] = {{"second column's bar", SB_HORZ, 1}, {"first row's bar", SB_VERT, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c) Pane(splitter, r, c)->seen.clear();
        const bool horizontal = row.bar == SB_HORZ;
        PaneView* first = horizontal ? Pane(splitter, 0, row.index) : Pane(splitter, row.index, 0);
        CScrollBar* bar = first->GetScrollBarCtrl(row.bar);
        const int before = bar->GetScrollPos();
        // The user clicks the bar's arrow at its far end: one line on.
        CRect r;
        bar->GetClientRect(&r);
        const CPoint arrow =
            horizontal ? CPoint(r.right - 3, r.bottom / 2) : CPoint(r.right / 2, r.bottom - 3);
        InputSim::Click(bar, arrow);
        WinApp::PumpUntilIdle();
        for (int pr = 0; pr < 2; ++pr) {
            for (int pc = 0; pc < 2; ++pc) {
                SCOPED_TRACE(pr * 10 + pc);
                const PaneView* pane = Pane(splitter, pr, pc);
                const bool shares = (horizontal ? pc : pr) == row.index;
                if (!shares) {
                    EXPECT_TRUE(pane->seen.empty());
                    continue;
                }
                ASSERT_FALSE(pane->seen.empty());
                EXPECT_EQ(pane->seen.front().bar, row.bar);
                EXPECT_EQ(pane->seen.front().code, SB_LINEDOWN);
                EXPECT_EQ(pane->seen.front().from, bar->m_hWnd);
                EXPECT_EQ(pane->seen.front().before, before)
                    << "each pane scrolls from where the bar was";
            }
        }
        EXPECT_EQ(bar->GetScrollPos(), before + 10) << "the panes moved it together once";
    }
}

TEST_F(SplitterTest, WithoutScrollStylesPanesHaveNoSharedBars) {
    MakeStatic(2, 2, 0);
    EXPECT_EQ(Pane(splitter, 0, 0)->GetScrollBarCtrl(SB_HORZ), nullptr);
    EXPECT_EQ(Pane(splitter, 1, 1)->GetScrollBarCtrl(SB_VERT), nullptr);
    EXPECT_EQ(splitter.GetPaneScrollBar(Pane(splitter, 0, 0), SB_VERT), nullptr);
    // The panes fill the splitter: nothing is kept for bars.
    EXPECT_EQ(PaneRect(1, 1).right, kWidth);
    EXPECT_EQ(PaneRect(1, 1).bottom, kHeight);
}

TEST_F(SplitterTest, DoScrollMovesThePanesThatShareABar) {
    struct Row {
        const char* name;
        UINT code;  // DoScroll's code; 0 for DoScrollBy
        CSize by;   // DoScrollBy's distance
        bool doScroll;
        int horzMoved[2];   // how far the bar of column 0, 1 moves
        int vertMoved[2];   // and of row 0, 1
        const char* panes;  // which panes scroll: (0,0) (0,1) (1,0) (1,1), h/v/b/-
    };
    const Row rows[] = {
        {"down: the row follows",
         MakeScrollCode(kNoScrollCode, SB_LINEDOWN),
         {},
         true,
         {0, 0},
         {10, 0},
         "vv--"},
        {"right: the column follows",
         MakeScrollCode(SB_LINERIGHT, kNoScrollCode),
         {},
         true,
         {10, 0},
         {0, 0},
         "h-h-"},
        {"both ways",
         MakeScrollCode(SB_LINERIGHT, SB_LINEDOWN),
         {},
         true,
         {10, 0},
         {10, 0},
         "bvh-"},
        {"by pixels", 0, CSize(0, 25), true, {0, 0}, {25, 0}, "vv--"},
        {"only asked: nothing moves",
         MakeScrollCode(SB_LINERIGHT, SB_LINEDOWN),
         {},
         false,
         {0, 0},
         {0, 0},
         "----"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeStatic(2, 2, WS_HSCROLL | WS_VSCROLL);
        SCROLLINFO info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMax = 999;
        info.nPage = 100;
        info.nPos = 300;
        for (PaneView* pane : {Pane(splitter, 0, 0), Pane(splitter, 1, 1)}) {
            pane->SetScrollInfo(SB_HORZ, info);
            pane->SetScrollInfo(SB_VERT, info);
        }
        PaneView* from = Pane(splitter, 0, 0);
        const bool scrolled = row.code != 0 ? splitter.DoScroll(from, row.code, row.doScroll)
                                            : splitter.DoScrollBy(from, row.by, row.doScroll);
        EXPECT_TRUE(scrolled);
        EXPECT_EQ(from->asked.size(), row.doScroll ? 0u : 2u) << "a query asks the view only";
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(Pane(splitter, 0, i)->GetScrollBarCtrl(SB_HORZ)->GetScrollPos(),
                      300 + row.horzMoved[i]);
            EXPECT_EQ(Pane(splitter, i, 0)->GetScrollBarCtrl(SB_VERT)->GetScrollPos(),
                      300 + row.vertMoved[i]);
        }
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            const PaneView* pane = Pane(splitter, k / 2, k % 2);
            const char want = row.panes[k];
            bool h = false, v = false;
            for (const PaneView::Seen& s : pane->seen) {
                EXPECT_EQ(s.before, 300) << "every pane starts from the position before";
                (s.bar == SB_HORZ ? h : v) = true;
            }
            EXPECT_EQ(h, want == 'h' || want == 'b');
            EXPECT_EQ(v, want == 'v' || want == 'b');
        }
        // A view of another window is not the splitter's to scroll.
        PaneView* lone = new PaneView;
        ASSERT_TRUE(lone->CreateView(&frame, &doc, 1234));
        EXPECT_FALSE(splitter.DoScroll(lone, MakeScrollCode(kNoScrollCode, SB_LINEDOWN), true));
        EXPECT_FALSE(splitter.DoScroll(nullptr, MakeScrollCode(kNoScrollCode, SB_LINEDOWN), true));
        lone->DestroyWindow();
        splitter.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
}

TEST_F(SplitterTest, TheActivePaneIsTheFramesActiveView) {
    MakeStatic(2, 2, 0);
    splitter.SetActivePane(1, 0);
    EXPECT_EQ(frame.GetActiveViewWindow(), splitter.GetPane(1, 0));
    EXPECT_EQ(CWnd::GetFocus(), splitter.GetPane(1, 0));
    int row = -1, col = -1;
    EXPECT_EQ(splitter.GetActivePane(&row, &col), splitter.GetPane(1, 0));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(frame.GetActiveDocument(), &doc);

    // A click in a pane makes it the active one.
    InputSim::Click(splitter.GetPane(0, 1), CPoint(5, 5));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(splitter.GetActivePane(&row, &col), splitter.GetPane(0, 1));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 1);

    // Destroying the splitter leaves the frame without an active view
    // rather than with a destroyed one.
    splitter.DestroyWindow();
    EXPECT_EQ(frame.GetActiveViewWindow(), nullptr);
}

// A dynamic splitter in the frame, with or without scroll bars.
class DynamicSplitterTest : public SplitterTest {
  protected:
    static constexpr int kMin = 30;

    void MakeDynamic(bool scrollBars) {
        const DWORD style =
            WS_CHILD | WS_VISIBLE | SPLS_DYNAMIC_SPLIT | (scrollBars ? WS_HSCROLL | WS_VSCROLL : 0);
        ASSERT_TRUE(splitter.Create(&frame, 2, 2, CSize(kMin, kMin), PaneFactory(), &doc, style));
        frame.InitialUpdateFrame(&doc, true);
        WinApp::PumpUntilIdle();
        first = Pane(splitter, 0, 0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->initialUpdates, 1);
        EXPECT_EQ(frame.GetActiveViewWindow(), first);
    }

    // A point on the split box that adds rows (or columns): above the first
    // row's vertical bar (left of the first column's horizontal bar), or,
    // without bars, on the strip above (left of) the first pane.
    CPoint SplitBox(bool rows) const {
        const CRect pane = PaneRect(0, 0);
        if (CScrollBar* bar = first->GetScrollBarCtrl(rows ? SB_VERT : SB_HORZ)) {
            const CRect r = SplitterChildRect(splitter, *bar);
            return rows ? CPoint(r.CenterPoint().x, r.top - 2)
                        : CPoint(r.left - 2, r.CenterPoint().y);
        }
        return rows ? CPoint(pane.CenterPoint().x, pane.top - 2)
                    : CPoint(pane.left - 2, pane.CenterPoint().y);
    }

    PaneView* first = nullptr;
};

TEST_F(DynamicSplitterTest, DraggingTheSplitBoxAddsAPaneOfTheDocument) {
    struct Row {
        const char* name;
        bool scrollBars;
        bool rows;
        int dropAt;  // the pane coordinate the box is dropped at
        bool splits;
    };
    const Row rows[] = {
        {"rows, with bars", true, true, 120, true},
        {"columns, with bars", true, false, 150, true},
        {"rows, without bars", false, true, 120, true},
        {"columns, without bars", false, false, 150, true},
        {"rows, dropped within the minimum of the top", true, true, kMin - 10, false},
        {"columns, dropped within the minimum of the right", false, false, kWidth - 5, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeDynamic(row.scrollBars);
        const CRect before = PaneRect(0, 0);
        const CPoint box = SplitBox(row.rows);
        InputSim::MouseMove(&splitter, box);
        EXPECT_EQ(splitter.GetWindowCursor(), row.rows ? IDC_SIZENS : IDC_SIZEWE);
        const CPoint drop = row.rows ? CPoint(box.x, row.dropAt) : CPoint(row.dropAt, box.y);
        Drag(box, drop);

        const int views = static_cast<int>(doc.GetViews().size());
        EXPECT_EQ(Pane(splitter, 0, 0), first);
        if (!row.splits) {
            EXPECT_EQ(splitter.GetRowCount(), 1);
            EXPECT_EQ(splitter.GetColumnCount(), 1);
            EXPECT_EQ(views, 1);
            EXPECT_EQ(PaneRect(0, 0), before);
        } else {
            EXPECT_EQ(splitter.GetRowCount(), row.rows ? 2 : 1);
            EXPECT_EQ(splitter.GetColumnCount(), row.rows ? 1 : 2);
            PaneView* added = row.rows ? Pane(splitter, 1, 0) : Pane(splitter, 0, 1);
            ASSERT_NE(added, nullptr);
            EXPECT_NE(added, first);
            EXPECT_TRUE(doc.HasView(added)) << "the new view shows the first pane's document";
            EXPECT_EQ(views, 2);
            EXPECT_EQ(added->initialUpdates, 1);
            EXPECT_EQ(added->GetDlgCtrlID(), row.rows ? 0xE910 : 0xE901);
            // The bar lies where the box was dropped, between the two panes.
            const CRect a = PaneRect(0, 0), b = PaneRect(row.rows ? 1 : 0, row.rows ? 0 : 1);
            if (row.rows) {
                EXPECT_LE(a.bottom, row.dropAt);
                EXPECT_GT(b.top, row.dropAt);
                EXPECT_EQ(b.bottom, before.bottom);
                EXPECT_EQ(a.left, b.left);
            } else {
                EXPECT_LE(a.right, row.dropAt);
                EXPECT_GT(b.left, row.dropAt);
                EXPECT_EQ(b.right, before.right);
                EXPECT_EQ(a.top, b.top);
            }
            if (row.scrollBars) {
                // The new pane has a bar of its own one way, shares the other.
                const int own = row.rows ? SB_VERT : SB_HORZ, shared = row.rows ? SB_HORZ : SB_VERT;
                EXPECT_NE(added->GetScrollBarCtrl(own), nullptr);
                EXPECT_NE(added->GetScrollBarCtrl(own), first->GetScrollBarCtrl(own));
                EXPECT_EQ(added->GetScrollBarCtrl(shared), first->GetScrollBarCtrl(shared));
            }
            // That way is split as far as it goes: its box has gone, and the
            // panes (and with bars, the bar beside them) reach the edge.
            if (CScrollBar* own = first->GetScrollBarCtrl(row.rows ? SB_VERT : SB_HORZ)) {
                const CRect bar = SplitterChildRect(splitter, *own);
                EXPECT_EQ(row.rows ? bar.top : bar.left, 0);
            }
            EXPECT_EQ(row.rows ? a.top : a.left, 0);
        }
        EXPECT_EQ(frame.GetActiveViewWindow(), first);
        splitter.DestroyWindow();
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(doc.GetViews().empty());
    }
}

TEST_F(DynamicSplitterTest, DraggingTheBarToAnEdgeJoinsThePanes) {
    struct Row {
        const char* name;
        bool rows;
        bool fromFarEdge;  // `at` counts from the far edge of the panes' area
        int at;
        bool firstStays;   // else the added pane stays
        bool addedActive;  // the added pane is the active view before the join
    };
    const Row rows[] = {
        {"rows, past the bottom edge, the added pane active", true, true, 20, true, true},
        {"rows, to the top edge, the first pane active", true, false, 0, false, false},
        {"rows, into the lower pane's minimum", true, true, -kMin, true, false},
        {"rows, just outside the lower pane's minimum", true, true, -kMin - 10, true, false},
        {"columns, to the right edge", false, true, 0, true, false},
        {"columns, into the left pane's minimum, the added pane active", false, false, kMin - 4,
         false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeDynamic(true);
        ASSERT_TRUE(row.rows ? splitter.SplitRow(150) : splitter.SplitColumn(150));
        WinApp::PumpUntilIdle();
        PaneView* added = row.rows ? Pane(splitter, 1, 0) : Pane(splitter, 0, 1);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->initialUpdates, 1);
        EXPECT_EQ(doc.GetViews().size(), 2u);
        if (row.addedActive) splitter.SetActivePane(row.rows ? 1 : 0, row.rows ? 0 : 1);
        const CRect a = PaneRect(0, 0), b = row.rows ? PaneRect(1, 0) : PaneRect(0, 1);
        EXPECT_EQ(row.rows ? a.Height() : a.Width(), 150);
        const int far = row.rows ? b.bottom : b.right;
        const CPoint press = row.rows ? CPoint(a.CenterPoint().x, a.bottom + 2)
                                      : CPoint(a.right + 2, a.CenterPoint().y);
        const int at = row.fromFarEdge ? far + row.at : row.at;
        const CPoint drop = row.rows ? CPoint(press.x, at) : CPoint(at, press.y);
        Drag(press, drop);

        // The bar ends 2 pixels above (left of) the drop; the pane beyond
        // it gets what is left after the bar.
        const int beyond = far - (at - 2) - CSplitterWnd::kSplitBarSize;
        if (!row.fromFarEdge || beyond < kMin) {
            EXPECT_EQ(splitter.GetRowCount(), 1);
            EXPECT_EQ(splitter.GetColumnCount(), 1);
        } else {
            // Not far enough: still split, the bar where it was dropped.
            EXPECT_EQ(splitter.GetRowCount() * splitter.GetColumnCount(), 2);
            EXPECT_EQ(row.rows ? PaneRect(1, 0).Height() : PaneRect(0, 1).Width(), beyond);
            splitter.DestroyWindow();
            WinApp::PumpUntilIdle();
            continue;
        }
        PaneView* survivor = row.firstStays ? first : added;
        const PaneView* gone = row.firstStays ? added : first;
        EXPECT_EQ(PaneView::Live().count(gone), 0u) << "the other pane's view is destroyed";
        EXPECT_EQ(Pane(splitter, 0, 0), survivor);
        EXPECT_EQ(survivor->GetDlgCtrlID(), 0xE900);
        EXPECT_EQ(doc.GetViews(), std::vector<CView*>{survivor});
        EXPECT_EQ(frame.GetActiveViewWindow(), survivor) << "the active view is never a dead one";
        // The survivor fills the panes' area again.
        EXPECT_EQ(PaneRect(0, 0), CRect(0, 0, row.rows ? a.right : b.right, b.bottom));
        // And it can be split again.
        first = survivor;
        EXPECT_EQ(
            splitter.HitTest(SplitBox(row.rows)).kind,
            row.rows ? CSplitterWnd::HitKind::RowSplitBox : CSplitterWnd::HitKind::ColumnSplitBox);
        splitter.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
}

TEST_F(DynamicSplitterTest, SplitsRespectTheMinimumAndTheMostPanes) {
    MakeDynamic(false);
    const int height = PaneRect(0, 0).Height();
    EXPECT_FALSE(splitter.SplitRow(kMin - 1)) << "the upper pane would be too small";
    EXPECT_FALSE(splitter.SplitRow(height)) << "the lower pane would be too small";
    EXPECT_EQ(doc.GetViews().size(), 1u);
    ASSERT_TRUE(splitter.SplitRow(100));
    EXPECT_FALSE(splitter.SplitRow(50)) << "two rows at most";
    ASSERT_TRUE(splitter.SplitColumn(100));
    EXPECT_EQ(splitter.GetRowCount(), 2);
    EXPECT_EQ(splitter.GetColumnCount(), 2);
    EXPECT_EQ(doc.GetViews().size(), 4u) << "a column of two rows adds two panes";
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_NE(Pane(splitter, r, c), nullptr);

    // Without a scroll bar, the split boxes are gone once both ways are
    // split: the panes reach the edges.
    EXPECT_EQ(PaneRect(0, 0).top, 0);
    EXPECT_EQ(PaneRect(0, 0).left, 0);
    EXPECT_EQ(PaneRect(0, 0).Height(), 100);
    EXPECT_EQ(PaneRect(0, 0).Width(), 100);

    EXPECT_FALSE(splitter.DeleteRow(2));
    EXPECT_TRUE(splitter.DeleteColumn(0));
    EXPECT_TRUE(splitter.DeleteRow(1));
    EXPECT_FALSE(splitter.DeleteRow(0)) << "the last pane stays";
    EXPECT_EQ(doc.GetViews().size(), 1u);
}

}  // namespace
