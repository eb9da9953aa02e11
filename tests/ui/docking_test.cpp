// Docking windows through the layer: the layout of stacked frames, collapse
// and expand (through calls and clicks on the caption buttons), the
// splitter drag by real mouse and key events with its XOR tracker, closing
// every frame through the documents, the default width, activation (menu,
// help id, the host's active frame, clicks), keys reaching the frame's and
// the main frame's accelerators, side docks, the caption symbols, and
// floating in a mini-frame (sizes, title, close box, docking back).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/document.h"
#include "platform/win/dc.h"
#include "platform/win/frame_window.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/mini_frame.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "ui/docking_frame.h"
#include "ui/docking_wnd.h"
#include "ui/side_dock_bars.h"

namespace {

// The main frame of the tests: it records what the docking frames tell it
// and translates its own accelerators.
class HostFrame : public CFrameWindow, public CDockHost {
  public:
    void SetActiveDockingFrame(CDockingFrame* frame) override { active = frame; }
    CDockingFrame* GetActiveDockingFrame() const override { return active; }
    void SetHelpContextId(DWORD id) override { helpId = id; }
    void RestoreOwnMenu() override { ++menuRestored; }
    // Without a table nothing is translated, and the message goes on to normal dispatch.
    bool PreTranslateMessage(MSG* msg) override {
        return accel != nullptr && TranslateAccelerator(m_hWnd, accel, msg);
    }
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override {
        // Recorded before the base class sees it, so a command counts whether or not it finds a
        // handler. Update queries carry another code and are left out.
        if (code == CN_COMMAND) commands.push_back(id);
        return CFrameWindow::OnCmdMsg(id, code, extra, handlerInfo);
    }
    // Left empty so that the end of the window does not delete the C++ object: the tests hold host
    // frames as a fixture member or a local, not from new.
    void PostNcDestroy() override {}

    CDockingFrame* active = nullptr;
    DWORD helpId = 0;
    int menuRestored = 0;
    HACCEL accel = nullptr;
    std::vector<UINT> commands;
};

// A pane view that records the commands and keys reaching it.
class PaneView : public CViewWindow {
  public:
    bool OnCmdMsg(UINT id, int code, void*, void*) override {
        // Update queries are declined so that they can travel on, while each real command is
        // recorded and stops here. A command that shows up in HostFrame::commands therefore did
        // not pass through this view first.
        if (code != CN_COMMAND) return false;
        commands.push_back(id);
        return true;
    }
    void OnKeyDown(UINT key, UINT, UINT) override { keys.push_back(key); }
    std::vector<UINT> commands;
    std::vector<UINT> keys;
};

// The width is offered through a second base class, beside the view itself; the side dock tests
// expect a dock to take it instead of the default width.
class WidthView : public CViewWindow, public CPreferredWidthView {
  public:
    explicit WidthView(int width) : m_width(width) {}
    int GetPreferredWidth() const override { return m_width; }

  private:
    int m_width;
};

// A document that counts its deletion, may refuse to close, and may close
// another frame while it closes.
class TestDoc : public CDocument {
  public:
    explicit TestDoc(int* deleted) : m_deleted(deleted) {}
    // Counting in the destructor proves that the document object itself is gone, not merely that
    // its frame was closed.
    ~TestDoc() override { ++*m_deleted; }
    bool CanCloseFrame(CFrameWnd* frame) override {
        // refuse is tested first, so a refusing document does not reach the base class's own
        // closing logic.
        return !refuse && CDocument::CanCloseFrame(frame);
    }
    void OnCloseDocument() override {
        // The other frame is destroyed before this document's own closing goes on, so the dock's
        // frame list changes in the middle of a CloseAllFrames walk. The frame is looked up from
        // its handle at that moment, and nothing happens when the lookup finds no window.
        if (CWnd* other = CWnd::FromHandlePermanent(alsoClose)) other->DestroyWindow();
        CDocument::OnCloseDocument();
    }
    bool refuse = false;
    HWND alsoClose = nullptr;

  private:
    int* m_deleted;
};

class StubbornFrame : public CDockingFrame {
  public:
    // Refuses whatever the document says, so a close request is stopped by the frame itself.
    bool CanClose() override { return false; }
};

// Goes through screen coordinates, so it compares windows at different depths: a dock in the host,
// a caption button in the dock, or a dock in its mini-frame.
CRect ChildRect(const CWnd& parent, const CWnd& child) {
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

class DockingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(MakeHost(host, 800));
        ASSERT_TRUE(dock.Create(&host, CBRS_ALIGN_LEFT, AFX_IDW_DOCKING_LEFT));
        // Makes the shared dock persistent: it has to survive the closing of its last frame, which
        // several tests check.
        dock.SetSelfDestroying(false);
    }
    void TearDown() override {
        // Destroying the host takes the docked windows along. The queue is drained afterwards so
        // that no posted message is left for the next test.
        host.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // Documents still open when a test ends are deleted by the teardown:
    // their counter must outlive the test's body.
    int deleted = 0;

    static bool MakeHost(HostFrame& frame, int width) {
        if (!frame.CreateEx(0, kCustomWindowClass, "Main", WS_OVERLAPPED, CRect(0, 0, width, 500),
                            nullptr, 0))
            return false;
        frame.ShowWindow(SW_SHOW);
        return true;
    }

    // A frame with a pane view showing `doc`, handed to `into`.
    static CDockingFrame* Add(CDockingWnd& into, CDocument* doc = nullptr, UINT resourceId = 0,
                              CDockingFrame* frame = nullptr) {
        // The frame comes from new and no test deletes it; its lifetime is tied to its window. A
        // test passes its own frame only when it needs another class, such as StubbornFrame.
        if (frame == nullptr) frame = new CDockingFrame();
        EXPECT_TRUE(frame->LoadFrame(resourceId, WS_VISIBLE, &into));
        auto* view = new PaneView();
        EXPECT_TRUE(view->CreateView(frame, doc));
        frame->InitialUpdateFrame(doc, true);
        // The view exists before the frame is handed over. A new frame goes to the front of the
        // list and becomes the active one: adding c, then b, then a gives the order a, b, c.
        into.AddFrame(frame);
        return frame;
    }
    static PaneView* ViewOf(CDockingFrame* frame) {
        // Gives null for a frame without a view as well as for a view of another class, so a
        // caller has to check the result.
        return dynamic_cast<PaneView*>(frame->GetPaneView());
    }

    HostFrame host;
    CDockingWnd dock;
};

// Every frame in list order: its caption row, then the frame one pixel
// below with an equal share of the free height when expanded, none when
// collapsed; buttons at the right end of the caption.
void ExpectStacked(const CDockingWnd& dock) {
    CRect client;
    dock.GetClientRect(&client);
    const CRect m = dock.GetMargins();
    // The area inside the margins; the frames and captions have to lie in it, and the splitter
    // strip has the wider margin on its side to itself.
    const CRect inner(m.left, m.top, client.right - m.right, client.bottom - m.bottom);
    const auto& frames = dock.GetFrames();
    const int n = static_cast<int>(frames.size());
    const int expanded = static_cast<int>(
        std::count_if(frames.begin(), frames.end(), [](auto* f) { return f->IsExpanded(); }));
    EXPECT_EQ(dock.GetExpandedCount(), expanded);
    const int caption = dock.GetCaptionHeight(), gap = dock.GetCaptionGap();
    // Each frame, open or not, costs its caption and one pixel; what remains is shared. With an
    // inner height of 400, three frames and captions of 20, 400 - 63 = 337 is free, and three open
    // frames get 112 each, one pixel being left over.
    const int freeHeight = std::max(0, inner.Height() - n * (caption + 1));
    // With nothing expanded the share is 0, which also avoids a division by zero.
    const int share = expanded > 0 ? freeHeight / expanded : 0;
    const int buttonWidth = dock.GetCaptionButtonWidth() - gap;
    int y = inner.top;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        CDockingFrame* frame = frames[static_cast<std::size_t>(i)];
        const bool open = frame->IsExpanded();
        const int height = open ? share : 0;
        // A collapsed frame keeps its place and full width and has height 0, so its rectangle is
        // checked like that of an open one.
        EXPECT_EQ(ChildRect(dock, *frame),
                  CRect(inner.left, y + caption + 1, inner.right, y + caption + 1 + height));
        EXPECT_EQ(dock.GetCaptionRect(frame), CRect(inner.left, y, inner.right, y + caption));
        const CRect close = ChildRect(dock, frame->m_btnClose);
        EXPECT_EQ(close, CRect(inner.right - buttonWidth, y + gap, inner.right, y + caption - gap));
        const CRect toggle = ChildRect(dock, frame->m_btnToggle);
        // The toggle is placed from the close button leftwards: one gap between them, the same
        // width, the same top and bottom.
        EXPECT_EQ(toggle,
                  CRect(close.left - gap - buttonWidth, close.top, close.left - gap, close.bottom));
        // A frame on its own may not be collapsed by the user, so its toggle is disabled; the
        // close button is available in either case.
        EXPECT_EQ(frame->m_btnToggle.IsWindowEnabled(), n > 1);
        EXPECT_TRUE(frame->m_btnClose.IsWindowEnabled());
        // The button's control id is the command it sends, so it has to change together with the
        // glyph whenever the frame opens or collapses.
        EXPECT_EQ(frame->m_btnToggle.GetDlgCtrlID(),
                  static_cast<int>(open ? ID_DOCKING_COLLAPSE : ID_DOCKING_EXPAND));
        EXPECT_EQ(frame->m_btnToggle.GetGlyph(), open ? 'u' : 't');
        EXPECT_EQ(frame->m_btnClose.GetGlyph(), 'r');
        // Frames may have no view. Where there is one, it must be hidden while collapsed, not
        // merely squeezed to height 0.
        if (CWnd* view = frame->GetPaneView()) {
            EXPECT_EQ((view->GetStyle() & WS_VISIBLE) != 0, open);
        }
        y += caption + 1 + height;
    }
    // The rounding of the share can leave a few pixels at the bottom, and with all frames
    // collapsed much more, hence less-or-equal and not equality.
    EXPECT_LE(y, inner.bottom);
}

TEST_F(DockingTest, ExpandedFramesShareTheFreeHeightAndCollapsedOnesShowTheirCaption) {
    struct Row {
        const char* name;
        int frames;
        std::vector<int> collapse;  // list positions, in this order
        bool force;
    };
    // Each row leaves at least one frame open, except the last, where force is needed because the
    // only frame is collapsed. The two rows with two collapsed frames run in opposite directions
    // through the list.
    const Row rows[] = {
        {"one frame", 1, {}, false},
        {"two frames", 2, {}, false},
        {"three frames (the share rounds down)", 3, {}, false},
        {"three, the middle one collapsed", 3, {1}, false},
        {"three, the first two collapsed", 3, {0, 1}, false},
        {"three, the last two collapsed", 3, {2, 1}, false},
        {"one frame collapsed by force: nothing is shared", 1, {0}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CDockingWnd d;
        ASSERT_TRUE(d.Create(&host, CBRS_ALIGN_LEFT, AFX_IDW_DOCKING_LEFT));
        for (int i = 0; i < row.frames; ++i) Add(d);
        host.RecalcLayout();
        // A copy of the list, so the positions in the row keep meaning the same frames while the
        // dock is changed.
        std::vector<CDockingFrame*> frames = d.GetFrames();
        for (int i : row.collapse) d.CollapseFrame(frames[static_cast<std::size_t>(i)], row.force);
        for (int i = 0; i < row.frames; ++i) {
            const bool collapsed = std::count(row.collapse.begin(), row.collapse.end(), i) != 0;
            EXPECT_EQ(frames[static_cast<std::size_t>(i)]->IsExpanded(), !collapsed);
        }
        ExpectStacked(d);
        // Docked at the left: the splitter strip runs along the right edge.
        CRect client;
        d.GetClientRect(&client);
        const CRect m = d.GetMargins();
        EXPECT_EQ(d.GetSplitterRect(),
                  CRect(client.right - (m.left + 1), 0, client.right, client.bottom));
        // The margin on the splitter's side is three times the other one and holds the strip of
        // m.left + 1 pixels. With a left margin of 2 the strip is 3 wide inside a right margin of
        // 6.
        EXPECT_EQ(m.right, 3 * m.left);
        EXPECT_EQ(m.bottom, 2 * m.top);
        d.DestroyWindow();
        // The layout is redone after the dock is gone, so the next row starts with the host's full
        // client area.
        host.RecalcLayout();
    }
}

TEST_F(DockingTest, CollapsingTheOnlyExpandedFrameOfThreeOpensAndActivatesItsNeighbour) {
    struct Row {
        const char* name;
        int open;      // the one expanded frame, by list position
        int expected;  // the frame that opens instead
        bool byClick;  // through the caption's toggle button
    };
    // The neighbour after the collapsed frame is preferred; the one before it is taken only when
    // the collapsed frame is the last in the list.
    const Row rows[] = {
        {"the first: the next one opens", 0, 1, false},
        {"the middle one: the next one opens", 1, 2, true},
        {"the last: the previous one opens", 2, 1, false},
        {"the last, by its button", 2, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CDockingWnd d;
        ASSERT_TRUE(d.Create(&host, CBRS_ALIGN_LEFT, AFX_IDW_DOCKING_LEFT));
        for (int i = 0; i < 3; ++i) Add(d);
        host.RecalcLayout();
        const std::vector<CDockingFrame*> frames = d.GetFrames();
        // Collapsing the other two leaves the wanted one open, because at each of these calls
        // another frame is still expanded and no neighbour has to step in.
        for (int i = 0; i < 3; ++i)
            if (i != row.open) d.CollapseFrame(frames[static_cast<std::size_t>(i)], false);
        ASSERT_EQ(d.GetExpandedCount(), 1);
        CDockingFrame* open = frames[static_cast<std::size_t>(row.open)];
        ASSERT_TRUE(open->IsExpanded());
        if (row.byClick) {
            CRect r;
            open->m_btnToggle.GetClientRect(&r);
            // The click takes the whole path of the button's command, where the other branch calls
            // the dock directly; both must end in the same state.
            InputSim::Click(&open->m_btnToggle, r.CenterPoint());
        } else {
            d.CollapseFrame(open, false);
        }
        CDockingFrame* expected = frames[static_cast<std::size_t>(row.expected)];
        EXPECT_FALSE(open->IsExpanded());
        EXPECT_TRUE(expected->IsExpanded());
        // The dock's own record and the host's are compared separately, since activating a frame
        // has to reach both.
        EXPECT_EQ(d.GetActiveFrame(), expected);
        EXPECT_EQ(host.active, expected) << "activated, not only marked";
        ExpectStacked(d);
        d.DestroyWindow();
        host.RecalcLayout();
    }
}

TEST_F(DockingTest, TheOnlyFrameCannotBeCollapsedUnlessForced) {
    CDockingFrame* frame = Add(dock);
    host.RecalcLayout();
    EXPECT_FALSE(frame->m_btnToggle.IsWindowEnabled());
    CRect r;
    frame->m_btnToggle.GetClientRect(&r);
    // The same collapse is tried by three routes: a click on the disabled button, the command sent
    // straight to the frame, and the dock's method without force. Each has to leave the frame
    // open.
    InputSim::Click(&frame->m_btnToggle, r.CenterPoint());
    EXPECT_TRUE(frame->IsExpanded());
    frame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_DOCKING_COLLAPSE, 0));
    EXPECT_TRUE(frame->IsExpanded());
    dock.CollapseFrame(frame, false);
    EXPECT_TRUE(frame->IsExpanded());

    // The command states say the same as the buttons.
    CCmdUI toggle, close;
    // The return value says that the frame answers the query; whether the command is available is
    // read from m_bEnabled below.
    EXPECT_TRUE(frame->OnCmdMsg(ID_DOCKING_COLLAPSE, CN_UPDATE_COMMAND_UI, &toggle, nullptr));
    EXPECT_TRUE(frame->OnCmdMsg(ID_DOCKING_CLOSE, CN_UPDATE_COMMAND_UI, &close, nullptr));
    EXPECT_FALSE(toggle.m_bEnabled);
    EXPECT_TRUE(close.m_bEnabled);

    // Force skips the rule that one frame stays open, and with no neighbour to take over, the
    // expanded count drops to 0.
    dock.CollapseFrame(frame, true);
    EXPECT_FALSE(frame->IsExpanded());
    EXPECT_EQ(dock.GetExpandedCount(), 0);
    ExpectStacked(dock);
}

TEST_F(DockingTest, ASplitterDragSetsTheWidthOnlyWhenTheUserCommits) {
    // The ways a drag can end. Enter and the release of the button commit the new width; the other
    // four have to leave the old one.
    enum class End { Escape, Enter, LeftUp, RightClick, CaptureTaken, CancelMode };
    struct Row {
        const char* name;
        DWORD side;
        int mouseX;  // dock client coordinates
        End end;
        bool commits;
        bool trackerInside;  // the tracker lies on the main window's client area
    };
    // mouseX counts from the dock's left edge, so a dock at the right is widened by a negative
    // value. Two rows push past the limits: -100 meets the lower one and 2000 the upper one.
    const Row rows[] = {
        {"left, Escape", CBRS_ALIGN_LEFT, 120, End::Escape, false, true},
        {"left, Enter", CBRS_ALIGN_LEFT, 120, End::Enter, true, true},
        {"left, button released", CBRS_ALIGN_LEFT, 260, End::LeftUp, true, true},
        {"left, right click", CBRS_ALIGN_LEFT, 260, End::RightClick, false, true},
        {"left, capture taken by another window", CBRS_ALIGN_LEFT, 120, End::CaptureTaken, false,
         true},
        {"left, cancel mode", CBRS_ALIGN_LEFT, 120, End::CancelMode, false, true},
        {"left, narrower than the margins allow", CBRS_ALIGN_LEFT, -100, End::Enter, true, true},
        {"left, wider than the main window allows", CBRS_ALIGN_LEFT, 2000, End::Enter, true, false},
        {"right, Enter", CBRS_ALIGN_RIGHT, -60, End::Enter, true, true},
        {"right, Escape", CBRS_ALIGN_RIGHT, -60, End::Escape, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CDockingWnd d;
        ASSERT_TRUE(d.Create(&host, row.side, AFX_IDW_DOCKING_LEFT));
        CDockingFrame* frame = Add(d);
        host.RecalcLayout();
        // The width before the drag is the base for both limits and the value an abandoned drag
        // has to come back to.
        const int before = d.GetDockedSize().cx;
        ASSERT_GT(before, 0);
        ASSERT_EQ(ChildRect(host, d).Width(), before);
        const CRect strip = d.GetSplitterRect();
        ASSERT_FALSE(strip.IsRectEmpty());
        EXPECT_EQ(d.HitTest(strip.CenterPoint()), CDockingWnd::kHitSplitter);
        // One pixel to the left of the strip is ordinary client area. For a dock at the right the
        // strip starts at x = 0, so the tested point is -1.
        EXPECT_EQ(d.HitTest(CPoint(strip.left - 1, 5)), CDockingWnd::kHitClient);

        // Independent of the code: the strip's inner edge follows the
        // mouse, within (docked width - the frame's width) and (docked
        // width + the main window's width).
        CRect frameRect, mainRect;
        frame->GetWindowRect(&frameRect);
        host.GetWindowRect(&mainRect);
        // For a left dock with a strip 3 wide, a mouse at 120 asks for 120 + 3 + 1 = 124. For a
        // right dock 200 wide, a mouse at -60 asks for 200 + 60 + 1 = 261, as moving left makes it
        // wider.
        const int wanted =
            row.side == CBRS_ALIGN_LEFT ? row.mouseX + strip.Width() + 1 : before - row.mouseX + 1;
        // With a docked width of 200, a frame 190 wide and a main window of 800, the result is
        // held within 10 and 1000: the mouse at -100 gives 10, at 2000 it gives 1000.
        const int expected = std::clamp(wanted, before - frameRect.Width(),
                                        before + static_cast<int>(mainRect.Width()));

        // A copy of the host's pixels taken before the press; the tracker is looked for, and later
        // its removal checked, against this picture.
        const CSurface untouched = *host.GetSurface();
        InputSim::MouseDown(&d, strip.CenterPoint());
        ASSERT_TRUE(d.IsDragging());
        // The dock needs the capture, since the mouse leaves it as soon as the drag makes it
        // narrower or wider.
        EXPECT_EQ(CWnd::GetCapture(), &d);
        InputSim::MouseMove(&d, CPoint(row.mouseX, 40), true);
        EXPECT_EQ(d.GetDragPosition(), expected);
        // During the drag the host's picture differs from the copy only if the tracker falls on
        // it. In the row with 2000 the tracker is beyond the client area, so the pixels stay
        // equal.
        EXPECT_EQ(host.GetSurface()->SamePixels(untouched), !row.trackerInside)
            << "the tracker shows where it lies on the main window";

        switch (row.end) {
            case End::Escape:
                InputSim::PressKey(&d, VK_ESCAPE);
                break;
            case End::Enter:
                InputSim::PressKey(&d, VK_RETURN);
                break;
            case End::LeftUp:
                InputSim::MouseUp(&d, CPoint(row.mouseX, 40));
                break;
            case End::RightClick:
                InputSim::MouseDown(&d, CPoint(row.mouseX, 40), true);
                InputSim::MouseUp(&d, CPoint(row.mouseX, 40), true);
                break;
            case End::CaptureTaken:
                // Another window taking the capture has to end the drag by itself. The host then
                // lets go of it, because the check below expects that nobody holds the capture.
                host.SetCapture();
                CWnd::ReleaseCapture();
                break;
            case End::CancelMode:
                d.SendMessage(WM_CANCELMODE);
                break;
        }
        EXPECT_FALSE(d.IsDragging());
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
        // An XOR tracker vanishes only when it is drawn again at exactly the same place; a missing
        // or misplaced second drawing leaves pixels that differ from the copy.
        EXPECT_TRUE(host.GetSurface()->SamePixels(untouched)) << "the tracker is gone";
        const int width = row.commits ? expected : before;
        // The stored width is the committed one even where the layout below shows less of it.
        EXPECT_EQ(d.GetDockedSize().cx, width);
        CRect client;
        host.GetClientRect(&client);
        // Shown at that width unless it would leave the pane less than its
        // share of the client area: then the dock gives way, down to its
        // minimum.
        const int share = client.Width() - client.Width() * kMinPaneShare / 100;
        // The minimum caps how far the dock gives way and does not widen it. With share 600 and a
        // minimum of 100, a width of 1000 is shown as 600, while a width of 10 stays 10, because
        // the inner min already yields 10.
        const int shown = std::min(width, std::max(share, std::min(width, kMinSideBarWidth)));
        EXPECT_EQ(ChildRect(host, d).Width(), std::min(shown, static_cast<int>(client.Width())));
        d.DestroyWindow();
        host.RecalcLayout();
    }
}

TEST_F(DockingTest, ClosingAllFramesStopsAtADocumentThatRefuses) {
    auto* a = new TestDoc(&deleted);
    auto* b = new TestDoc(&deleted);
    auto* c = new TestDoc(&deleted);
    // Added in reverse, so the list reads a, b, c and the walk meets a first.
    CDockingFrame* fc = Add(dock, c);
    CDockingFrame* fb = Add(dock, b);
    Add(dock, a);
    host.RecalcLayout();
    ASSERT_EQ(dock.GetFrames().size(), 3u);
    b->refuse = true;

    EXPECT_FALSE(dock.CloseAllFrames());
    // a was closed before b refused, and that is not undone; c comes after b and keeps its frame
    // and document.
    EXPECT_EQ(dock.GetFrames(), (std::vector<CDockingFrame*>{fb, fc}));
    EXPECT_EQ(deleted, 1) << "the first document closed, the others stay";
    EXPECT_TRUE(CWnd::IsWindow(dock.m_hWnd));
    ExpectStacked(dock);

    b->refuse = false;
    EXPECT_TRUE(dock.CloseAllFrames());
    // The second call starts afresh with what was left, so the earlier refusal has no lasting
    // effect.
    EXPECT_TRUE(dock.GetFrames().empty());
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(dock.GetActiveFrame(), nullptr);
    EXPECT_EQ(host.active, nullptr);
    EXPECT_TRUE(CWnd::IsWindow(dock.m_hWnd)) << "a persistent window stays";
    EXPECT_EQ(ChildRect(host, dock).Width(), 0) << "and takes no room";
}

TEST_F(DockingTest, AFrameClosedByAnotherFramesDocumentDoesNotBreakTheWalk) {
    auto* a = new TestDoc(&deleted);
    auto* b = new TestDoc(&deleted);
    auto* c = new TestDoc(&deleted);
    CDockingFrame* fc = Add(dock, c);
    CDockingFrame* fb = Add(dock, b);
    Add(dock, a);
    a->alsoClose = fb->m_hWnd;  // the first frame's close takes the second
    // The walk still reaches the third frame, whose document refuses.
    c->refuse = true;
    // The refusal can only come from c, so this false shows that the walk went past b's frame,
    // destroyed during a's close, and reached the last one.
    EXPECT_FALSE(dock.CloseAllFrames());
    EXPECT_EQ(dock.GetFrames(), std::vector<CDockingFrame*>{fc});
    // a was closed by the walk and b went with its frame, although the walk did not close it
    // itself.
    EXPECT_EQ(deleted, 2);
    c->refuse = false;
    EXPECT_TRUE(dock.CloseAllFrames());
    EXPECT_TRUE(dock.GetFrames().empty());
    EXPECT_EQ(deleted, 3);
}

TEST_F(DockingTest, ASelfDestroyingWindowGoesWhenItsFramesClose) {
    auto* d = new CDockingWnd();
    ASSERT_TRUE(d->Create(&host, CBRS_ALIGN_RIGHT, AFX_IDW_DOCKING_RIGHT));
    d->m_bAutoDelete = true;
    ASSERT_TRUE(d->IsSelfDestroying());
    Add(*d);
    // The handle is kept because the window may be gone, and the object with it, once its frames
    // are closed; d must not be used after the next line.
    const HWND handle = d->m_hWnd;
    EXPECT_TRUE(d->CloseAllFrames());
    EXPECT_FALSE(CWnd::IsWindow(handle));
}

TEST_F(DockingTest, TheDefaultWidthIsAQuarterOfTheOwnerButAtMostFortyCharacters) {
    struct Row {
        const char* name;
        int ownerWidth;
    };
    // With letters 8 pixels wide the limit is 320: an owner of 400 gives 100, its quarter, while
    // an owner of 4000 would give 1000 and is cut to 320.
    const Row rows[] = {
        {"a narrow owner: a quarter of it", 400},
        {"a wide owner: forty characters", 4000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostFrame owner;
        ASSERT_TRUE(MakeHost(owner, row.ownerWidth));
        CDockingWnd d;
        ASSERT_TRUE(d.Create(&owner, CBRS_ALIGN_LEFT, AFX_IDW_DOCKING_LEFT));
        CDockingFrame* frame = Add(d);
        owner.RecalcLayout();
        // The letter is measured in the pane view's own device context, so the limit depends on
        // what that view draws with and not on the owner.
        CClientDC dc(frame->GetPaneView());
        const int letter = dc.GetTextExtent("A").cx;
        ASSERT_GT(letter, 0);
        const int width = d.GetDockedSize().cx;
        EXPECT_EQ(width, std::min(row.ownerWidth / 4, 40 * letter));
        EXPECT_LE(width, 40 * letter);
        EXPECT_EQ(ChildRect(owner, d).Width(), width);
        // Done by hand before the locals go out of scope; the dock's window goes with its owner's,
        // so the next row starts without either.
        owner.DestroyWindow();
    }
}

TEST_F(DockingTest, AnActiveFrameGivesTheMainFrameItsMenuHelpIdAndCommands) {
    // The resource id gives the frame its menu and, with 0x20000 added, the help id: 1122 is
    // 0x462, so the host is told 0x20462.
    CDockingFrame* first = Add(dock, nullptr, 1122);
    ASSERT_NE(first->GetMenuHandle(), nullptr);
    host.RecalcLayout();
    EXPECT_EQ(GetMenu(host), first->GetMenuHandle());
    EXPECT_EQ(host.helpId, 1122u + 0x20000);
    EXPECT_EQ(host.active, first);

    CDockingFrame* second = Add(dock, nullptr, 128);
    // Adding the second frame was enough to activate it: the menu, help id and active frame switch
    // without a click.
    EXPECT_EQ(GetMenu(host), second->GetMenuHandle());
    EXPECT_EQ(host.helpId, 128u + 0x20000);
    EXPECT_EQ(host.active, second);
    EXPECT_EQ(dock.GetActiveFrame(), second);

    // A click in a frame's view activates that frame.
    InputSim::Click(first->GetPaneView(), CPoint(3, 3));
    EXPECT_EQ(dock.GetActiveFrame(), first);
    EXPECT_EQ(host.active, first);
    EXPECT_EQ(GetMenu(host), first->GetMenuHandle());
    // The click activates the frame and also lets the keyboard follow, to the view that was
    // clicked.
    EXPECT_EQ(CWnd::GetFocus(), first->GetPaneView());

    // A click on a caption activates its frame too.
    InputSim::Click(&dock, dock.GetCaptionRect(second).TopLeft() + CPoint(2, 2));
    EXPECT_EQ(host.active, second);

    // The frame the host knew goes: the host is told the new one, then none.
    second->DestroyWindow();
    EXPECT_EQ(host.active, first);
    EXPECT_EQ(dock.GetActiveFrame(), first);
    first->DestroyWindow();
    EXPECT_EQ(host.active, nullptr);
    // The own menu comes back once, when the last frame goes. When second was destroyed, first
    // took over and supplied its menu instead.
    EXPECT_EQ(host.menuRestored, 1);
    EXPECT_TRUE(dock.GetFrames().empty());
}

TEST_F(DockingTest, TheCaptionsShowWhichFrameIsActive) {
    const COLORREF active = GetSysColor(COLOR_ACTIVECAPTION), face = GetSysColor(COLOR_BTNFACE),
                   light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // The checks below tell the captions apart by these two colours, so a colour scheme that makes
    // them equal would render the test meaningless.
    ASSERT_NE(active, face);
    // Inside the upper grip line of a caption, clear of its 3-D edges.
    auto gripPixel = [&](CDockingFrame* frame) {
        // Five pixels in from the left and three above the middle: a caption from y = 1 to y = 15
        // is probed at y = 5.
        const CRect row = dock.GetCaptionRect(frame);
        return dock.GetSurface()->GetPixel(row.left + 5, (row.top + row.bottom) / 2 - 3);
    };
    CDockingFrame* older = Add(dock);
    host.RecalcLayout();
    // Marks the window as needing paint and paints it at once, so the pixels can be read without
    // running the message loop.
    dock.Invalidate();
    dock.UpdateWindow();
    ASSERT_NE(dock.GetSurface(), nullptr);
    EXPECT_EQ(gripPixel(older), face) << "one frame: no active colour";
    const CRect strip = dock.GetSplitterRect();
    EXPECT_EQ(dock.GetSurface()->GetPixel(strip.left, strip.top + 10), light);

    CDockingFrame* newer = Add(dock);
    // There is no Invalidate here or after ActivateFrame, unlike above: the dock itself has to
    // mark the captions for repainting when the active frame changes.
    dock.UpdateWindow();
    EXPECT_EQ(gripPixel(newer), active);
    EXPECT_EQ(gripPixel(older), face);
    dock.ActivateFrame(older);
    dock.UpdateWindow();
    EXPECT_EQ(gripPixel(older), active);
    EXPECT_EQ(gripPixel(newer), face);
}

TEST_F(DockingTest, CaptionButtonsCloseTheirFrameWhenItAgrees) {
    CDockingFrame* agrees = Add(dock);
    CDockingFrame* refuses = Add(dock, nullptr, 0, new StubbornFrame());
    host.RecalcLayout();
    CRect r;
    refuses->m_btnClose.GetClientRect(&r);
    InputSim::Click(&refuses->m_btnClose, r.CenterPoint());
    // The queue is emptied before counting, so a close that was put off until after the click
    // would also have taken effect by now.
    WinApp::PumpUntilIdle();
    EXPECT_EQ(dock.GetFrames().size(), 2u);

    agrees->m_btnClose.GetClientRect(&r);
    InputSim::Click(&agrees->m_btnClose, r.CenterPoint());
    WinApp::PumpUntilIdle();
    // Of the two frames only the one whose CanClose agreed has gone, and the other is laid out
    // again over the whole height.
    EXPECT_EQ(dock.GetFrames(), std::vector<CDockingFrame*>{refuses});
    ExpectStacked(dock);
}

TEST_F(DockingTest, KeysInAPaneReachTheFramesAcceleratorsThenTheMainFrames) {
    // Ctrl+N is in both tables on purpose: the frame's has to win, so 57600 arrives and the main
    // frame's 600 does not. Ctrl+K is only in the main frame's.
    const ACCEL mainKeys[] = {{FVIRTKEY | FCONTROL, 'N', 600}, {FVIRTKEY | FCONTROL, 'K', 601}};
    host.accel = CreateAcceleratorTable(mainKeys, 2);
    CDockingFrame* frame = Add(dock, nullptr, 128);  // its table maps Ctrl+N to 57600
    ASSERT_NE(frame->GetAcceleratorTable(), nullptr);
    PaneView* view = ViewOf(frame);
    ASSERT_NE(view, nullptr);

    InputSim::PressKey(view, 'N', InputSim::kControl);
    // The translated command ends in the view, which records it and claims it, so the host's list
    // stays empty.
    EXPECT_EQ(view->commands, std::vector<UINT>{57600});
    EXPECT_TRUE(host.commands.empty());
    InputSim::PressKey(view, 'K', InputSim::kControl);
    EXPECT_EQ(host.commands, std::vector<UINT>{601});
    InputSim::PressKey(view, 'N');
    // Without Ctrl no table matches, and the key arrives as an ordinary key press.
    EXPECT_EQ(view->keys, std::vector<UINT>{'N'});
    DestroyAcceleratorTable(host.accel);
    // Cleared so that PreTranslateMessage does not use the destroyed table for messages still
    // handled during the teardown.
    host.accel = nullptr;
}

TEST_F(DockingTest, PartnersPointAtEachOther) {
    CDockingWnd a, b, c;
    // One call sets both directions, and a window has at most one partner: linking a to c also has
    // to clear b's pointer back to a.
    a.Link(&b);
    EXPECT_EQ(a.GetPartner(), &b);
    EXPECT_EQ(b.GetPartner(), &a);
    c.Link(&a);  // a leaves b for c
    EXPECT_EQ(b.GetPartner(), nullptr);
    EXPECT_EQ(a.GetPartner(), &c);
    // Linking to null dissolves the pair from either end, and c is cleared as well.
    a.Link(nullptr);
    EXPECT_EQ(c.GetPartner(), nullptr);
    EXPECT_EQ(a.GetPartner(), nullptr);
}

TEST_F(DockingTest, SideDocksHoldPanesOfTheirFrame) {
    CFrameWindow* site = new CFrameWindow();
    ASSERT_TRUE(site->CreateEx(0, kCustomWindowClass, "Site", WS_OVERLAPPED, CRect(0, 0, 600, 400),
                               nullptr, 0));
    site->ShowWindow(SW_SHOW);
    {
        CSideDockBars bars(site);
        CDockingFrameChild* values = bars.AddPane(
            1122, true, [] { return new WidthView(137); }, true);
        ASSERT_NE(values, nullptr);
        CDockingWndChild* right = bars.GetSide(true);
        ASSERT_NE(right, nullptr);
        // Sides are made on demand: adding a pane at the right created that side alone.
        EXPECT_EQ(bars.GetSide(false), nullptr);
        EXPECT_EQ(right->GetDlgCtrlID(), static_cast<int>(AFX_IDW_DOCKING_RIGHT));
        EXPECT_EQ(right->GetDockSite(), site);
        EXPECT_FALSE(right->IsSelfDestroying());
        EXPECT_EQ(values->GetDockSite(), site);
        ASSERT_NE(values->GetPaneView(), nullptr);
        EXPECT_EQ(values->GetPaneView()->GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));
        EXPECT_EQ(bars.GetActivePane(), values);
        // The pane's view chose the width; the side docks at the right edge.
        EXPECT_EQ(right->GetDockedSize().cx, 137);
        // The dock begins at x = 600 - 137 = 463 and has the full height of the site.
        EXPECT_EQ(ChildRect(*site, *right), CRect(600 - 137, 0, 600, 400));

        // An empty factory is allowed and gives a frame without a view; that frame can still be
        // the active pane.
        CDockingFrameChild* plain = bars.AddPane(0, true, {}, true);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->GetPaneView(), nullptr);
        EXPECT_EQ(bars.GetActivePane(), plain);
        EXPECT_EQ(right->GetFrames(), (std::vector<CDockingFrame*>{plain, values}));
        plain->DestroyWindow();
        EXPECT_EQ(bars.GetActivePane(), values) << "its neighbour took over";
        values->DestroyWindow();
        EXPECT_EQ(bars.GetActivePane(), nullptr);
        EXPECT_TRUE(CWnd::IsWindow(right->m_hWnd)) << "the side stays when empty";

        bars.DestroySide(true);
        EXPECT_EQ(bars.GetSide(true), nullptr);
        // A side can also be made without a pane. The braces end the life of bars before the site
        // is destroyed below.
        ASSERT_TRUE(bars.CreateSide(false));
        EXPECT_EQ(bars.GetSide(false)->GetDlgCtrlID(), static_cast<int>(AFX_IDW_DOCKING_LEFT));
    }
    // The frame outlives its side-dock object here; its windows go with it.
    site->DestroyWindow();
}

TEST_F(DockingTest, CaptionSymbolsAreDrawnInTheButtonsState) {
    const COLORREF text = GetSysColor(COLOR_BTNTEXT), grey = GetSysColor(COLOR_GRAYTEXT),
                   face = GetSysColor(COLOR_BTNFACE), light = GetSysColor(COLOR_BTNHIGHLIGHT),
                   dark = GetSysColor(COLOR_BTNSHADOW);
    // The three checks make sure that ink, disabled ink, background and the two edge colours can
    // be told apart in the pixels read later.
    ASSERT_NE(text, grey);
    ASSERT_NE(text, face);
    ASSERT_NE(light, dark);
    struct Row {
        const char* name;
        char glyph;
        UINT state;
        CPoint inked;  // in the 7 x 7 symbol box
        CPoint clear;
    };
    // inked and clear are offsets in the symbol's box: one pixel the glyph has to cover and one it
    // must leave in the button's face colour.
    const Row rows[] = {
        {"close: a cross", 'r', 0, {3, 3}, {3, 0}},
        {"collapse: pointing up", 'u', 0, {3, 4}, {0, 0}},
        {"expand: pointing down", 't', 0, {3, 3}, {0, 6}},
        {"disabled: grey", 'r', ODS_DISABLED, {3, 3}, {3, 0}},
        {"pushed: one pixel right and down", 'u', ODS_SELECTED, {3, 4}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CDockingButton button;
        ASSERT_TRUE(button.Create(row.glyph, &host, ID_DOCKING_CLOSE, nullptr));
        CSurface surface(12, 12);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.itemState = row.state;
        item.hwndItem = button.m_hWnd;
        item.surface = &surface;
        item.rcItem = CRect(0, 0, 12, 12);
        // Called directly with a hand-made item, so the drawing lands on a small surface of its
        // own and no painting of the host is involved.
        button.DrawItem(&item);
        const bool pushed = (row.state & ODS_SELECTED) != 0;
        // The box: centred across, its top at y = 2, shifted when pushed.
        const CPoint box((12 - 7) / 2 + (pushed ? 1 : 0), 2 + (pushed ? 1 : 0));
        const COLORREF ink = (row.state & ODS_DISABLED) ? grey : text;
        // In the 12 pixel button the box starts at x = (12 - 7) / 2 = 2 and y = 2, or at (3, 3)
        // when pushed. The pushed 'u' is therefore probed at (6, 7).
        EXPECT_EQ(surface.GetPixel(box.x + row.inked.x, box.y + row.inked.y), ink);
        EXPECT_EQ(surface.GetPixel(box.x + row.clear.x, box.y + row.clear.y), face);
        // The edge is light at the top left and dark at the bottom right; pushing swaps the two,
        // so the button looks sunken.
        EXPECT_EQ(surface.GetPixel(0, 0), pushed ? dark : light);
        EXPECT_EQ(surface.GetPixel(11, 11), pushed ? light : dark);
    }
}

// ---- Floating ----

TEST_F(DockingTest, AFloatingWindowLivesInAMiniFrameAndGivesItsRoomBack) {
    auto* pane = new CViewWindow();  // owned by its window
    ASSERT_TRUE(pane->CreateView(&host, nullptr));
    auto* alpha = new TestDoc(&deleted);
    alpha->SetTitle("Alpha");
    auto* beta = new TestDoc(&deleted);
    beta->SetTitle("Beta");
    CDockingFrame* first = Add(dock, alpha, 1122);
    CDockingFrame* second = Add(dock, beta, 128);
    const ACCEL mainKeys[] = {{FVIRTKEY | FCONTROL, 'K', 601}};
    host.accel = CreateAcceleratorTable(mainKeys, 1);
    host.RecalcLayout();
    CRect client;
    host.GetClientRect(&client);
    // Kept for later: floating must not change the docked width, and docking again has to bring
    // this value back.
    const int docked = dock.GetDockedSize().cx;
    ASSERT_GT(docked, 0);
    // The room the menu bar leaves.
    const CRect area = ChildRect(host, *pane);
    ASSERT_EQ(area.left, docked);
    ASSERT_EQ(area.right, client.right);

    CMiniFrameWnd* mini = FloatControlBar(&dock, CPoint(300, 100));
    ASSERT_NE(mini, nullptr);
    // The handle is kept because the mini-frame is gone after docking; the pointer must not be
    // used then, but the handle can still be asked about.
    const HWND miniHandle = mini->m_hWnd;
    EXPECT_TRUE(dock.IsFloating());
    EXPECT_EQ(dock.GetParent(), mini);
    // The mini-frame is owned by the main frame without being its child, so it is not confined to
    // the client area yet still belongs to it.
    EXPECT_EQ(mini->GetWindow(GW_OWNER), &host);
    EXPECT_EQ(mini->GetStyle() & WS_CHILD, 0u);
    EXPECT_TRUE(mini->IsWindowVisible());

    // Independent of the code: a quarter of the main window, at most forty
    // letters of the pane's font, and as high as the main window.
    CClientDC dc(second->GetPaneView());
    const int letter = dc.GetTextExtent("A").cx;
    ASSERT_GT(letter, 0);
    const CSize expected(std::min<int>(client.Width() / 4, 40 * letter), client.Height());
    EXPECT_EQ(dock.GetFloatingSize(), expected);
    CRect miniRect;
    mini->GetWindowRect(&miniRect);
    EXPECT_EQ(miniRect.Size(), expected);
    EXPECT_EQ(ChildRect(*mini, dock), CRect(CPoint(0, 0), expected));
    // Afloat, the mini-frame's border sizes the window, so there is no splitter and the margins
    // shrink to one pixel on each side.
    EXPECT_TRUE(dock.GetSplitterRect().IsRectEmpty());
    EXPECT_EQ(dock.GetMargins(), CRect(1, 1, 1, 1));
    ExpectStacked(dock);
    // The pane starts at x = 0 again; its top stays where the host's menu bar puts it.
    EXPECT_EQ(ChildRect(host, *pane), CRect(0, area.top, client.right, area.bottom))
        << "the pane takes the room back";

    // The mini-frame's title follows the active frame's document; the main
    // frame keeps its title and still gets the menu, help id and keys.
    EXPECT_EQ(mini->GetWindowText(), "Beta");
    InputSim::Click(first->GetPaneView(), CPoint(3, 3));
    EXPECT_EQ(mini->GetWindowText(), "Alpha");
    EXPECT_EQ(host.GetWindowText(), "Main");
    EXPECT_EQ(host.active, first);
    EXPECT_EQ(host.helpId, 1122u + 0x20000);
    EXPECT_EQ(GetMenu(host), first->GetMenuHandle());
    EXPECT_EQ(GetMenu(*mini), nullptr);
    // Ctrl+K is not claimed by the frame's table, so it has to travel from the mini-frame to the
    // main frame, which is no longer the dock's parent.
    InputSim::PressKey(second->GetPaneView(), 'K', InputSim::kControl);
    EXPECT_EQ(host.commands, std::vector<UINT>{601});

    // Docked on the other side: the mini-frame goes, the docked width is
    // the one it had, the splitter runs along the new inner edge.
    ASSERT_TRUE(DockControlBar(&dock, CBRS_ALIGN_RIGHT));
    EXPECT_FALSE(CWnd::IsWindow(miniHandle));
    EXPECT_FALSE(dock.IsFloating());
    EXPECT_EQ(dock.GetParent(), &host);
    EXPECT_EQ(dock.GetDockedSize().cx, docked);
    EXPECT_EQ(ChildRect(host, dock),
              CRect(client.right - docked, area.top, client.right, area.bottom));
    EXPECT_EQ(ChildRect(host, *pane), CRect(0, area.top, client.right - docked, area.bottom));
    // At the right side the inner edge is the dock's left one, so the strip moves to x = 0.
    EXPECT_EQ(dock.GetSplitterRect().left, 0);
    EXPECT_FALSE(dock.GetSplitterRect().IsRectEmpty());
    ExpectStacked(dock);
    // Docked, activation changes no title.
    InputSim::Click(second->GetPaneView(), CPoint(3, 3));
    EXPECT_EQ(host.active, second);
    EXPECT_EQ(host.GetWindowText(), "Main");
    // The title is set on a mini-frame only; once docked, neither the host nor the dock itself
    // receives the document's name.
    EXPECT_EQ(dock.GetWindowText(), "");
    DestroyAcceleratorTable(host.accel);
    host.accel = nullptr;
}

TEST_F(DockingTest, FloatingAndDockedSizesAreRememberedApart) {
    struct Row {
        const char* name;
        DWORD dockAt;  // 0: where it docked last
        DWORD side;
    };
    const Row rows[] = {
        {"back where it docked last", 0, CBRS_ALIGN_LEFT},
        {"to the other side", CBRS_ALIGN_RIGHT, CBRS_ALIGN_RIGHT},
    };
    CRect client;
    host.GetClientRect(&client);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CDockingWnd d;
        ASSERT_TRUE(d.Create(&host, CBRS_ALIGN_LEFT, AFX_IDW_DOCKING_LEFT));
        d.SetSelfDestroying(false);
        Add(d);
        // A width set by hand, so neither the default width nor the size of the mini-frame can be
        // mistaken for it.
        d.SetDockedWidth(150);
        host.RecalcLayout();
        ASSERT_EQ(ChildRect(host, d), CRect(0, 0, 150, client.bottom));

        CMiniFrameWnd* mini = FloatControlBar(&d, CPoint(400, 60));
        ASSERT_NE(mini, nullptr);
        // The user sizes the mini-frame.
        mini->MoveWindow(400, 60, 260, 180);
        // Sizing the mini-frame changes the floating size at once and, as checked below, leaves
        // the docked width of 150 alone.
        EXPECT_EQ(d.GetFloatingSize(), CSize(260, 180));
        EXPECT_EQ(ChildRect(*mini, d), CRect(0, 0, 260, 180));
        ExpectStacked(d);
        EXPECT_EQ(d.GetDockedSize().cx, 150);

        ASSERT_TRUE(DockControlBar(&d, row.dockAt));
        const CRect expected = row.side == CBRS_ALIGN_LEFT
                                   ? CRect(0, 0, 150, client.bottom)
                                   : CRect(client.right - 150, 0, client.right, client.bottom);
        EXPECT_EQ(ChildRect(host, d), expected);
        // Docking does not forget the floating size; the second float below opens with it and not
        // with the default.
        EXPECT_EQ(d.GetFloatingSize(), CSize(260, 180));

        mini = FloatControlBar(&d, CPoint(30, 40));
        ASSERT_NE(mini, nullptr);
        const HWND miniHandle = mini->m_hWnd;
        CRect again;
        mini->GetWindowRect(&again);
        EXPECT_EQ(again.Size(), CSize(260, 180));
        // After a full round of floating, docking and floating again, both sizes are still the
        // ones set at the start of the row.
        EXPECT_EQ(d.GetDockedSize().cx, 150);

        // Destroying a floating window takes its mini-frame along.
        EXPECT_TRUE(d.DestroyWindow());
        EXPECT_FALSE(CWnd::IsWindow(miniHandle));
        host.RecalcLayout();
    }
}

TEST_F(DockingTest, OnlyASelfDestroyingWindowCanBeClosedFromItsMiniFrame) {
    struct Row {
        const char* name;
        bool selfDestroying;
    };
    const Row rows[] = {
        {"persistent: no close box, closing does nothing", false},
        {"self-destroying: closing closes its documents and the window", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Hides the fixture's counter of the same name, so each row starts from 0. It is declared
        // outside the inner scope because the documents are deleted as late as the end of d.
        int deleted = 0;
        HWND miniHandle = nullptr;
        {
            CDockingWnd d;
            ASSERT_TRUE(d.Create(&host, CBRS_ALIGN_RIGHT, AFX_IDW_DOCKING_RIGHT));
            d.SetSelfDestroying(row.selfDestroying);
            Add(d, new TestDoc(&deleted));
            Add(d, new TestDoc(&deleted));
            host.RecalcLayout();
            CMiniFrameWnd* mini = FloatControlBar(&d, CPoint(200, 200));
            ASSERT_NE(mini, nullptr);
            miniHandle = mini->m_hWnd;
            const HWND dockHandle = d.m_hWnd;
            // The close box is present exactly when closing would have an effect.
            EXPECT_EQ(mini->HasCloseBox(), row.selfDestroying);

            // What the close box (or the system's close key) sends.
            mini->SendMessage(WM_CLOSE);
            WinApp::PumpUntilIdle();
            const bool closed = row.selfDestroying;
            EXPECT_EQ(CWnd::IsWindow(miniHandle), !closed);
            EXPECT_EQ(CWnd::IsWindow(dockHandle), !closed);
            // The self-destroying window closed both documents with itself; the persistent one
            // ignored the message, so both are still open.
            EXPECT_EQ(deleted, closed ? 2 : 0);
            if (!closed) {
                EXPECT_EQ(d.GetFrames().size(), 2u);
                EXPECT_TRUE(mini->IsWindowVisible());
                EXPECT_TRUE(d.IsFloating());
                // The box follows the flag while the window floats.
                d.SetSelfDestroying(true);
                EXPECT_TRUE(mini->HasCloseBox());
                d.SetSelfDestroying(false);
                EXPECT_FALSE(mini->HasCloseBox());
            }
        }
        // A floating window that goes out of scope takes its mini-frame.
        EXPECT_FALSE(CWnd::IsWindow(miniHandle));
        // Two in both rows: the self-destroying window deleted them on closing, and in the
        // persistent row they went when d left its scope.
        EXPECT_EQ(deleted, 2);
        host.RecalcLayout();
    }
}

TEST_F(DockingTest, RemovingTheLastFrameOfAFloatingPersistentWindowDocksItBack) {
    struct Row {
        const char* name;
        DWORD created;  // the side it was docked at before floating
        bool selfDestroying;
        int frames;
        bool floats;  // afterwards
        DWORD side;   // where it docked back
    };
    const Row rows[] = {
        {"floated from the left: back to the left", CBRS_ALIGN_LEFT, false, 1, false,
         CBRS_ALIGN_LEFT},
        {"floated from the right: back to the right", CBRS_ALIGN_RIGHT, false, 1, false,
         CBRS_ALIGN_RIGHT},
        {"never docked at a side: the left side", 0, false, 1, false, CBRS_ALIGN_LEFT},
        {"a frame is left: it still floats", CBRS_ALIGN_RIGHT, false, 2, true, 0},
        {"self-destroying: it stays afloat", CBRS_ALIGN_RIGHT, true, 1, true, 0},
    };
    CRect client;
    host.GetClientRect(&client);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CDockingWnd d;
        // The row with 0 creates the dock without a side, so there is nothing to remember when it
        // floats and the left side has to serve.
        ASSERT_TRUE(d.Create(&host, row.created, AFX_IDW_DOCKING_LEFT));
        d.SetSelfDestroying(row.selfDestroying);
        CDockingFrame* newest = nullptr;
        // newest ends up as the frame added last, the active one at the front of the list; in the
        // row with two frames the older one stays.
        for (int i = 0; i < row.frames; ++i) newest = Add(d);
        host.RecalcLayout();
        // The host and its counter serve all rows, so the count is compared with the value before
        // this row's close.
        const int menusRestored = host.menuRestored;
        CMiniFrameWnd* mini = FloatControlBar(&d, CPoint(250, 150));
        ASSERT_NE(mini, nullptr);
        const HWND miniHandle = mini->m_hWnd;

        // The user closes the newest frame with its caption button.
        CRect r;
        newest->m_btnClose.GetClientRect(&r);
        InputSim::Click(&newest->m_btnClose, r.CenterPoint());
        WinApp::PumpUntilIdle();
        EXPECT_EQ(d.GetFrames().size(), static_cast<std::size_t>(row.frames - 1));
        // Losing the last frame docks only a persistent window back. The self-destroying one stays
        // afloat and empty here, since a single frame was closed and not the window.
        EXPECT_EQ(d.IsFloating(), row.floats);
        EXPECT_EQ(CWnd::IsWindow(miniHandle), row.floats);
        if (row.floats) {
            EXPECT_EQ(d.GetParent(), mini);
        } else {
            EXPECT_EQ(d.GetParent(), &host);
            EXPECT_EQ(d.GetBarStyle() & CBRS_ALIGN_ANY, row.side);
            // Empty, it takes no room at its edge.
            const int x = row.side == CBRS_ALIGN_LEFT ? 0 : client.right;
            // The rectangle has its left and right at the same x: 0 at the left side, the client's
            // right edge at the other, with the full height kept.
            EXPECT_EQ(ChildRect(host, d), CRect(x, 0, x, client.bottom));
            // The last frame took the menu with it, so the host was told once to restore its own
            // and now has no active frame.
            EXPECT_EQ(host.menuRestored, menusRestored + 1);
            EXPECT_EQ(host.active, nullptr);
        }
        d.DestroyWindow();
        host.RecalcLayout();
    }
}

TEST_F(DockingTest, ASideDockFloatsForItsFrameAndDocksBackWhenItsLastPaneGoes) {
    CFrameWindow* site = new CFrameWindow();
    ASSERT_TRUE(site->CreateEx(0, kCustomWindowClass, "Site", WS_OVERLAPPED, CRect(0, 0, 600, 400),
                               nullptr, 0));
    site->ShowWindow(SW_SHOW);
    {
        CSideDockBars bars(site);
        CDockingFrameChild* values = bars.AddPane(
            1122, true, [] { return new WidthView(137); }, true);
        ASSERT_NE(values, nullptr);
        CDockingWndChild* right = bars.GetSide(true);
        CMiniFrameWnd* mini = FloatControlBar(right, CPoint(100, 100));
        ASSERT_NE(mini, nullptr);
        const HWND miniHandle = mini->m_hWnd;
        EXPECT_EQ(mini->GetWindow(GW_OWNER), site);
        // Afloat, the dock's parent is the mini-frame, yet the dock and its pane still name the
        // frame they belong to as their site.
        EXPECT_EQ(right->GetDockSite(), site);
        EXPECT_EQ(values->GetDockSite(), site);
        EXPECT_FALSE(mini->HasCloseBox()) << "side docks are persistent";
        // The pane's view chose the width; as high as the site.
        CRect r;
        mini->GetWindowRect(&r);
        EXPECT_EQ(r.Size(), CSize(137, 400));
        // Activating the pane still makes it the site's active pane.
        bars.SetActivePane(nullptr);
        // The active pane was cleared just before, so it can only be set again if the activation
        // finds its way from the mini-frame to the site's bars.
        values->ActivateFrame();
        EXPECT_EQ(bars.GetActivePane(), values);

        values->DestroyWindow();
        EXPECT_FALSE(CWnd::IsWindow(miniHandle));
        EXPECT_FALSE(right->IsFloating());
        EXPECT_EQ(right->GetParent(), site);
        // Back at the right edge with width 0: from x = 600 to x = 600 over the site's full height
        // of 400.
        EXPECT_EQ(ChildRect(*site, *right), CRect(600, 0, 600, 400));
    }
    site->DestroyWindow();
}

}  // namespace
