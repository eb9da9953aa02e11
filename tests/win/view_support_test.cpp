// What drawing views ask of the layer beyond the plain window: tracking
// limits (WM_GETMINMAXINFO) of top-level and document windows, the mouse
// cursor put by program, the keypad bit and NumLock's state in key messages,
// image lists, and list rows drawn by the parent and state images beside
// the label.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/image_list.h"
#include "platform/win/input_sim.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/mdi.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

// A window answering WM_GETMINMAXINFO with the limits it is given.
class LimitedWnd : public CWnd {
  public:
    // Copied into every answer; 0 on an axis means no least size on that axis.
    POINT minTrack{0, 0};
    POINT maxTrack{0, 0};  // 0: the layer's own
    int asked = 0;
    // What the layer passed in, saved before the answer overwrites it. It holds nothing meaningful
    // until `asked` is at least 1.
    MINMAXINFO offered;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_GETMINMAXINFO) {
            ++asked;
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // The copy must come before the writes below, or `offered` would show this window's
            // own limits instead of the layer's.
            offered = *info;
            info->ptMinTrackSize = minTrack;
            // Only x decides: with `maxTrack.x` at 0 both offered values stay, whatever y is.
            if (maxTrack.x > 0) info->ptMaxTrackSize = maxTrack;
            // The base class is left out here, so nothing after this can change the limits just
            // written.
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// The outer size of a window. The rectangle is in screen coordinates, so just its differences are
// used and the window's place does not matter.
CSize WindowSize(const CWnd& wnd) {
    CRect r;
    wnd.GetWindowRect(&r);
    return CSize(r.Width(), r.Height());
}

// Starts the application before each test and drains the message queue after it, so that messages
// left by one test's windows are not handled during the next.
class ViewSupportTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
    void TearDown() override { WinApp::PumpUntilIdle(); }
};

TEST_F(ViewSupportTest, TopLevelWindowsKeepWithinTheLimitsTheyAnswer) {
    LimitedWnd wnd;
    // The limits are set before CreateEx because the window is asked while it is being made; set
    // later, they would not count until the user next takes hold of it.
    wnd.minTrack = POINT{200, 150};
    wnd.maxTrack = POINT{400, 300};
    ASSERT_TRUE(wnd.CreateEx(0, kCustomWindowClass, "Limited", WS_OVERLAPPED, CRect(0, 0, 300, 200),
                             nullptr, 0));
    EXPECT_GE(wnd.asked, 1);  // asked when made
    // The layer offers no limits of its own.
    EXPECT_EQ(wnd.offered.ptMinTrackSize.x, 0);
    EXPECT_EQ(wnd.offered.ptMinTrackSize.y, 0);
    EXPECT_GE(wnd.offered.ptMaxTrackSize.x, 10000);
    wnd.ShowWindow(SW_SHOW);
    WinApp::PumpUntilIdle();

    struct Case {
        const char* name;
        int width, height;
        CSize expected;
    } cases[] = {
        {"too small", 50, 40, CSize(200, 150)},
        {"within", 320, 220, CSize(320, 220)},
        {"too large", 1000, 900, CSize(400, 300)},
    };
    // Each axis is held between its own limits: 50x40 rises to 200x150, 320x220 passes unchanged,
    // and 1000x900 falls to 400x300.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wnd.MoveWindow(0, 0, c.width, c.height);
        EXPECT_EQ(WindowSize(wnd), c.expected);
    }

    // A new answer counts from the next time the user takes hold of the
    // window.
    wnd.minTrack = POINT{260, 0};
    // A zero greatest size leaves the layer's offered one in place, so the old 400x300 limit goes
    // as well.
    wnd.maxTrack = POINT{0, 0};
    // The click is what makes the layer ask again. With the old limits still in force, the 100x100
    // below would become 200x150.
    InputSim::Click(&wnd, CPoint(10, 10));
    WinApp::PumpUntilIdle();
    wnd.MoveWindow(0, 0, 100, 100);
    // The width rises to the new least of 260; the height stays 100 because its least is now 0.
    EXPECT_EQ(WindowSize(wnd), CSize(260, 100));
    wnd.DestroyWindow();
}

TEST_F(ViewSupportTest, WindowsThatDoNotAnswerSizeFreely) {
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, kCustomWindowClass, "Free", WS_OVERLAPPED | WS_VISIBLE,
                             CRect(0, 0, 300, 200), nullptr, 0));
    WinApp::PumpUntilIdle();
    wnd.MoveWindow(0, 0, 30, 20);
    // The plain CWnd sets no limits, so even a size smaller than a usual title bar is taken as
    // given.
    EXPECT_EQ(WindowSize(wnd), CSize(30, 20));
    wnd.DestroyWindow();
}

TEST_F(ViewSupportTest, AGreatestSizeBelowTheLeastIsRaisedToIt) {
    LimitedWnd wnd;
    // Least and greatest contradict each other on both axes, 180 against 100 and 120 against 50;
    // the least has to win.
    wnd.minTrack = POINT{180, 120};
    wnd.maxTrack = POINT{100, 50};
    ASSERT_TRUE(wnd.CreateEx(0, kCustomWindowClass, "Odd", WS_OVERLAPPED | WS_VISIBLE,
                             CRect(0, 0, 300, 200), nullptr, 0));
    WinApp::PumpUntilIdle();
    wnd.MoveWindow(0, 0, 500, 500);
    // 500x500 is above both limits, so without the raise it would end at 100x50.
    EXPECT_EQ(WindowSize(wnd), CSize(180, 120));
    wnd.DestroyWindow();
}

// A document window with a least width.
class LimitedChild : public CMDIChildWindow {
  public:
    int asked = 0;
    // A LONG like the members of POINT, so the braced POINT in WindowProc needs no narrowing
    // conversion.
    LONG minWidth = 220;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_GETMINMAXINFO) {
            ++asked;
            // Only the least size is answered: a height of 0 leaves the height free, and the
            // offered greatest size is not touched.
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{minWidth, 0};
            return 0;
        }
        return CMDIChildWindow::WindowProc(message, wParam, lParam);
    }
    // Empty because the test keeps this object on its stack: the end of the window must not delete
    // it.
    void PostNcDestroy() override {}
};

class MdiFrame : public CMDIFrameWindow {
  public:
    // Kept empty for the same reason as in LimitedChild, as the frame is a local variable too.
    void PostNcDestroy() override {}
};

TEST_F(ViewSupportTest, DocumentWindowsKeepTheLeastWidthTheyAnswer) {
    MdiFrame frame;
    ASSERT_TRUE(frame.LoadFrame(0, WS_OVERLAPPED, nullptr));
    frame.MoveWindow(0, 0, 800, 600);
    frame.ShowWindow(SW_SHOW);
    LimitedChild child;
    ASSERT_TRUE(child.LoadFrame(0, WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, &frame));
    child.ActivateFrame();
    WinApp::PumpUntilIdle();
    EXPECT_GE(child.asked, 1);
    child.MoveWindow(0, 0, 400, 300);
    WinApp::PumpUntilIdle();
    // Makes sure the window really is wide first, so that the 220 below comes from the limit and
    // not from an earlier size.
    ASSERT_EQ(WindowSize(child).cx, 400);

    // By program the window stops at its least width.
    child.MoveWindow(0, 0, 50, 40);
    // 50 is raised to 220, while 40 stays because the answer gives no least height.
    EXPECT_EQ(WindowSize(child), CSize(220, 40));
    // A new answer counts once the user takes hold of the window's frame
    // (its caption) to size or move it.
    child.minWidth = 300;
    // Changing `minWidth` alone does not resize the window, so this is still 220x40 and the press
    // lands at (110, 3), in the caption.
    const CSize size = WindowSize(child);
    InputSim::WindowMouseDown(&child, CPoint(size.cx / 2, 3));
    InputSim::WindowMouseUp(&child, CPoint(size.cx / 2, 3));
    WinApp::PumpUntilIdle();
    child.MoveWindow(0, 0, 50, 40);
    EXPECT_EQ(WindowSize(child).cx, 300);
    child.DestroyWindow();
    frame.DestroyWindow();
}

TEST_F(ViewSupportTest, TheCursorGoesWhereTheProgramPutsIt) {
    ASSERT_TRUE(SetCursorPos(123, 45));
    EXPECT_EQ(GetCursorPos(), CPoint(123, 45));
    // The user's next move of the mouse takes over.
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, kCustomWindowClass, "", WS_OVERLAPPED | WS_VISIBLE,
                             CRect(0, 0, 100, 100), nullptr, 0));
    WinApp::PumpUntilIdle();
    InputSim::MouseMove(&wnd, CPoint(20, 30));
    CPoint client = GetCursorPos();
    // GetCursorPos answers in screen coordinates, while MouseMove was given a client point; the
    // conversion in place makes the two comparable.
    wnd.ScreenToClient(&client);
    EXPECT_EQ(client, CPoint(20, 30));
    wnd.DestroyWindow();
}

// Records the key messages it gets.
class KeyRecordingWnd : public CWnd {
  public:
    struct Key {
        UINT message;
        WPARAM key;
        LPARAM flags;
    };
    std::vector<Key> keys;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Recorded before the base class handles the message, so the order in `keys` is the order
        // of arrival: the key down first, then its character if there is one.
        if (message == WM_KEYDOWN || message == WM_CHAR) keys.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Turns NumLock on or off by pressing its key as often as needed.
void SetNumLock(CWnd* wnd, bool on) {
    // The low bit of GetKeyState is the toggle state; the other bits, such as the one for a key
    // held down, are masked off. One press flips the toggle, so at most one is sent.
    if (((GetKeyState(static_cast<int>(VK_NUMLOCK)) & 1) != 0) != on)
        InputSim::PressKey(wnd, VK_NUMLOCK);
}

TEST_F(ViewSupportTest, KeypadKeysCarryTheirBitAndShowNumLock) {
    KeyRecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, kCustomWindowClass, "", WS_OVERLAPPED | WS_VISIBLE,
                             CRect(0, 0, 100, 100), nullptr, 0));
    wnd.SetFocus();
    WinApp::PumpUntilIdle();

    // NumLock's key toggles its state.
    const short before = GetKeyState(static_cast<int>(VK_NUMLOCK));
    InputSim::PressKey(&wnd, VK_NUMLOCK);
    EXPECT_NE(GetKeyState(static_cast<int>(VK_NUMLOCK)) & 1, before & 1);
    InputSim::PressKey(&wnd, VK_NUMLOCK);
    EXPECT_EQ(GetKeyState(static_cast<int>(VK_NUMLOCK)) & 1, before & 1);

    // `pressed` is the key sent and `expectedKey` the one that arrives. With NumLock off, keypad 4
    // arrives as VK_LEFT, just like the separate Left key, and only the keypad bit tells the two
    // apart.
    struct Case {
        const char* name;
        bool numLock;
        UINT pressed;
        UINT modifiers;
        UINT expectedKey;
        bool keypad;
        UINT expectedChar;  // 0: none
    } cases[] = {
        {"keypad 4, NumLock on", true, VK_NUMPAD4, 0, VK_NUMPAD4, true, '4'},
        {"keypad 4, NumLock off", false, VK_NUMPAD4, 0, VK_LEFT, true, 0},
        {"keypad 8, NumLock off", false, VK_NUMPAD8, 0, VK_UP, true, 0},
        {"separate Left key", false, VK_LEFT, 0, VK_LEFT, false, 0},
        {"keypad plus", true, VK_ADD, InputSim::kKeypad, VK_ADD, true, '+'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetNumLock(&wnd, c.numLock);
        // Must follow SetNumLock: its key press is recorded too and would otherwise stand in
        // `keys[0]` in place of the key under test.
        wnd.keys.clear();
        InputSim::PressKey(&wnd, c.pressed, c.modifiers);
        ASSERT_FALSE(wnd.keys.empty());
        EXPECT_EQ(wnd.keys[0].message, WM_KEYDOWN);
        EXPECT_EQ(wnd.keys[0].key, c.expectedKey);
        EXPECT_EQ((wnd.keys[0].flags & KF_KEYPAD_BIT) != 0, c.keypad);
        // The size is checked first because a key without a character may leave just one entry.
        // Such a row then compares 0 with its expected 0.
        const bool hasChar = wnd.keys.size() > 1 && wnd.keys[1].message == WM_CHAR;
        EXPECT_EQ(hasChar ? static_cast<UINT>(wnd.keys[1].key) : 0u, c.expectedChar);
        // The tested key itself must leave the toggle as SetNumLock put it.
        EXPECT_EQ((GetKeyState(static_cast<int>(VK_NUMLOCK)) & 1) != 0, c.numLock);
    }
    // Ends with NumLock on, whatever state the test found at its start.
    SetNumLock(&wnd, true);
    wnd.DestroyWindow();
}

// A strip of pictures: red, a green square on the mask colour, blue.
CSurface PictureStrip(int side) {
    CSurface strip(3 * side, side);
    // The lists in these tests are created without naming a mask colour, so this has to equal the
    // default one of CImageList::Create for the transparent drawing to work.
    const COLORREF mask = RGB(255, 0, 255);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            strip.SetPixel(x, y, RGB(255, 0, 0));
            // The middle half on each axis: for side 8, x and y from 2 to 5, which is 16 pixels;
            // for side 16, from 4 to 11, which is 64.
            const bool inner =
                x >= side / 4 && x < 3 * side / 4 && y >= side / 4 && y < 3 * side / 4;
            strip.SetPixel(side + x, y, inner ? RGB(0, 160, 0) : mask);
            strip.SetPixel(2 * side + x, y, RGB(0, 0, 255));
        }
    }
    return strip;
}

TEST_F(ViewSupportTest, ImageListsCutStripsAndDrawTransparently) {
    CImageList list;
    EXPECT_FALSE(list.Create(0, 8));
    ASSERT_TRUE(list.Create(8, 8));
    EXPECT_EQ(list.Add(CSurface(7, 8)), -1);  // narrower than one picture
    // The 24 pixel wide strip is cut into three pictures and the index of the first is returned.
    // It is 0 because the refused strip before added nothing.
    EXPECT_EQ(list.Add(PictureStrip(8)), 0);
    EXPECT_EQ(list.GetImageCount(), 3);
    EXPECT_EQ(list.GetIconSize(), CSize(8, 8));

    CSurface target(20, 20);
    // A colour that no picture contains, so each pixel read later tells whether the list drew
    // there.
    target.Fill(RGB(250, 250, 0));
    CDC dc;
    dc.AttachSurface(&target);
    // One past the end: the valid indexes are 0 to 2.
    EXPECT_FALSE(list.Draw(&dc, 3, POINT{0, 0}, ILD_TRANSPARENT));
    ASSERT_TRUE(list.Draw(&dc, 1, POINT{4, 4}, ILD_TRANSPARENT));
    EXPECT_EQ(target.GetPixel(4, 4), RGB(250, 250, 0));  // mask: the target shows
    // With the picture placed at (4, 4), this is its own pixel (4, 4), inside the green square;
    // the pixel checked before is its masked corner (0, 0).
    EXPECT_EQ(target.GetPixel(8, 8), RGB(0, 160, 0));    // the picture
    ASSERT_TRUE(list.Draw(&dc, 1, POINT{12, 12}, ILD_NORMAL));
    EXPECT_EQ(target.GetPixel(12, 12), RGB(255, 0, 255));  // drawn as it is
    ASSERT_TRUE(list.Draw(&dc, 2, POINT{0, 12}, ILD_TRANSPARENT));
    EXPECT_EQ(target.GetPixel(3, 15), RGB(0, 0, 255));
}

// The parent of a list, drawing owner-drawn rows in a colour per row.
class DrawingParent : public CWnd {
  public:
    // Copies, so that a test can check the values after the message has returned.
    std::vector<DRAWITEMSTRUCT> items;
    // Selection wins over the row's own colour, so a selected row 0 is blue and not red.
    static COLORREF RowColour(UINT id, bool selected) {
        if (selected) return RGB(0, 0, 200);
        return id == 0 ? RGB(200, 0, 0) : RGB(0, 200, 0);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DRAWITEM) {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            items.push_back(*item);
            CDC dc;
            // Drawing goes to the surface handed over with the item, and `rcItem` is in that
            // surface's coordinates; the parent does not need to know where the row lies in the
            // list.
            dc.AttachSurface(item->surface);
            const CRect area(item->rcItem);
            dc.FillSolidRect(&area, RowColour(item->itemID, (item->itemState & ODS_SELECTED) != 0));
            // Answers that the row was drawn, without passing the message to the base class.
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class ListDrawingTest : public ViewSupportTest {
  protected:
    void Make(DWORD style) {
        ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "", WS_OVERLAPPED | WS_VISIBLE,
                                    CRect(0, 0, 320, 200), nullptr, 0));
        ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | style, CRect(0, 0, 300, 180),
                                &parent, 7));
        list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
        list.InsertColumn(1, "Value", LVCFMT_LEFT, 100);
        // The item data is 501 plus the row number, which lets the owner-draw test match each
        // drawn row with its data.
        list.InsertItem(LVIF_TEXT | LVIF_PARAM, 0, "first", 0, 0, 0, 501);
        list.InsertItem(LVIF_TEXT | LVIF_PARAM, 1, "second", 0, 0, 0, 502);
        list.SetItemText(1, 1, "2.5");
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        // Takes the list's window with it, as its child, before the base class drains the queue.
        parent.DestroyWindow();
        ViewSupportTest::TearDown();
    }
    COLORREF Probe(const CSurface& shot, int item, int dx) {
        CRect bounds;
        // CLR_INVALID for a row that does not exist, so a check for a drawn colour fails instead
        // of reading a stray pixel.
        if (!list.GetItemRect(item, &bounds, LVIR_BOUNDS)) return CLR_INVALID;
        return shot.GetPixel(bounds.left + dx, (bounds.top + bounds.bottom) / 2);
    }

    DrawingParent parent;
    CListCtrl list;
};

TEST_F(ListDrawingTest, OwnerDrawnRowsAreDrawnByTheParent) {
    Make(LVS_OWNERDRAWFIXED);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    // Drops what was drawn during setup, when row 1 was not yet selected; such records would fail
    // the selection check below.
    parent.items.clear();
    CSurface shot;
    ASSERT_TRUE(list.RenderToSurface(shot));
    ASSERT_GE(parent.items.size(), 2u);
    for (const DRAWITEMSTRUCT& item : parent.items) {
        SCOPED_TRACE(item.itemID);
        EXPECT_EQ(item.CtlType, ODT_LISTVIEW);
        EXPECT_EQ(item.CtlID, 7u);
        EXPECT_EQ(item.hwndItem, list.m_hWnd);
        EXPECT_EQ(item.itemData, 501u + item.itemID);
        EXPECT_EQ((item.itemState & ODS_SELECTED) != 0, item.itemID == 1);
        CRect bounds;
        ASSERT_TRUE(list.GetItemRect(static_cast<int>(item.itemID), &bounds, LVIR_BOUNDS));
        EXPECT_EQ(item.rcItem.left, bounds.left);
        EXPECT_EQ(item.rcItem.right, bounds.right);
        // The top is 0 and not the row's top in the list, because the surface covers one row; left
        // and right do match the list's coordinates.
        EXPECT_EQ(item.rcItem.top, 0);
        EXPECT_EQ(item.rcItem.bottom, bounds.Height());
    }
    // What the parent drew is what the list shows, in both columns.
    EXPECT_EQ(Probe(shot, 0, 5), RGB(200, 0, 0));
    // The first column is 120 wide, so an offset of 150 lies in the second.
    EXPECT_EQ(Probe(shot, 0, 150), RGB(200, 0, 0));
    EXPECT_EQ(Probe(shot, 1, 5), RGB(0, 0, 200));
}

TEST_F(ListDrawingTest, ListsWithoutTheStyleDrawTheirOwnRows) {
    Make(0);
    parent.items.clear();
    CSurface shot;
    ASSERT_TRUE(list.RenderToSurface(shot));
    EXPECT_TRUE(parent.items.empty());
    EXPECT_NE(Probe(shot, 0, 5), RGB(200, 0, 0));
}

TEST_F(ListDrawingTest, StateImagesShowBesideTheLabel) {
    Make(0);
    CImageList states;
    ASSERT_TRUE(states.Create(16, 16));
    ASSERT_EQ(states.Add(PictureStrip(16)), 0);
    CRect labelBefore;
    // Measured before the list is attached, as the base for the shift of 16 checked below.
    ASSERT_TRUE(list.GetItemRect(0, &labelBefore, LVIR_LABEL));
    EXPECT_EQ(list.SetImageList(&states, LVSIL_STATE), nullptr);
    EXPECT_EQ(list.GetImageList(LVSIL_STATE), &states);
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), nullptr) << "the state list is no small list";
    // State images are numbered from 1, with 0 for none: 3 shows the picture at index 2 and 2 the
    // one at index 1.
    list.SetItemState(0, INDEXTOSTATEIMAGEMASK(3), LVIS_STATEIMAGEMASK);  // blue
    list.SetItemState(1, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);  // green square
    WinApp::PumpUntilIdle();
    EXPECT_EQ(list.GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(3));
    CRect label;
    ASSERT_TRUE(list.GetItemRect(0, &label, LVIR_LABEL));
    EXPECT_EQ(label.left, labelBefore.left + 16);

    CSurface shot;
    ASSERT_TRUE(list.RenderToSurface(shot));
    // Find the pictures in the first column of each row.
    auto count = [&](int item, COLORREF colour) {
        CRect bounds;
        list.GetItemRect(item, &bounds, LVIR_BOUNDS);
        // 40 pixels from the row's left edge leave room for the 16 pixel picture and some margin.
        // `shot` is captured by reference, so a later call counts in the newest rendering.
        int n = 0;
        for (int y = bounds.top; y < bounds.bottom; ++y)
            for (int x = bounds.left; x < bounds.left + 40; ++x)
                if (shot.GetPixel(x, y) == colour) ++n;
        return n;
    };
    // A whole picture has 256 blue pixels and the green square 64; the lower bounds leave room for
    // a picture cut off by the row.
    EXPECT_GE(count(0, RGB(0, 0, 255)), 100);
    EXPECT_GE(count(1, RGB(0, 160, 0)), 40);
    EXPECT_EQ(count(1, RGB(255, 0, 255)), 0);  // the mask colour is not shown
    // Taking the state away takes the picture away.
    list.SetItemState(0, 0, LVIS_STATEIMAGEMASK);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(list.RenderToSurface(shot));
    EXPECT_EQ(count(0, RGB(0, 0, 255)), 0);
    // `states` is local to this test and ends before `list`, a member of the fixture, so the list
    // must let go of it first.
    list.SetImageList(nullptr, LVSIL_STATE);
}

}  // namespace
