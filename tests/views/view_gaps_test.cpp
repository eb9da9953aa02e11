// The views on what the window layer gives them: the XY plot frame's least
// width, the keypad's arrows and the mouse cursor following a keyboard
// rubber band, and the table list drawing its own rows in the live list.

#include <gtest/gtest.h>

#include "../temp_dir.h"
#include "../win/modal_script.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/image_list.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/print_preview.h"
#include "platform/win/surface.h"
#include "views/axes_frame.h"
#include "views/axes_view.h"
#include "views/axes_view_alone.h"
#include "views/list_view_ex.h"
#include "views/rubber_band.h"
#include "views/view_grid.h"
#include "views_test_support.h"

namespace {

// Runs the views in windows on an offscreen platform, sends them keys, clicks and messages, and
// then measures window sizes, corner positions or pixels. Each case starts the platform, builds a
// frame with its view or list, and pumps messages until idle, so that pending layout and painting
// are done before anything is measured. The keyboard and table cases share fixtures that build
// these windows; the plot cases build their own. Print preview is opened by a command message and
// read back as a page picture.
class MdiFrame : public CMDIFrameWindow {
  public:
    // The tests own their frames as locals or fixture members, so this override does nothing;
    // deleting the object here, as MFC frame classes do, would free memory that was never
    // allocated with new.
    void PostNcDestroy() override {}
};

class PlotFrame : public CAxesFrame {
  public:
    void PostNcDestroy() override {}
};

CSize WindowSize(const CWnd& wnd) {
    CRect r;
    wnd.GetWindowRect(&r);
    return CSize(r.Width(), r.Height());
}

TEST(ViewGaps, PlotFramesNarrowToAHundredPixelsAndAnyHeight) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    MdiFrame main;
    // The main frame comes first because the plot frame is created as its child; at the end they
    // are destroyed in the opposite order.
    ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
    main.MoveWindow(0, 0, 800, 600);
    main.ShowWindow(SW_SHOW);
    PlotFrame plot;
    ASSERT_TRUE(plot.LoadFrame(0, WS_CHILD | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, &main));
    plot.ActivateFrame();
    WinApp::PumpUntilIdle();
    struct Case {
        const char* name;
        int width, height;
        CSize expected;
    } cases[] = {
        {"narrower than the least width", 40, 200, CSize(100, 200)},
        {"low", 300, 12, CSize(300, 12)},
        {"roomy", 500, 400, CSize(500, 400)},
    };
    // One frame goes through all the rows, so each resize starts from the former size. A width of
    // 40 is raised to 100, while a height of 12 is kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plot.MoveWindow(0, 0, c.width, c.height);
        EXPECT_EQ(WindowSize(plot), c.expected);
    }
    plot.DestroyWindow();
    main.DestroyWindow();
    WinApp::PumpUntilIdle();
}

// A plot of a red line across its world rectangle.
class RedLinePlot : public CAxesView {
  public:
    RedLinePlot() : CAxesView(3, "x", "(m)", "y", "(m)") {}
    void OnDraw(CDC* dc) override {
        CAxesView::OnDraw(dc);
        PlotCurve curve;
        curve.SetStyle(CurvePenStyle{-1, RGB(200, 0, 0), 3, PS_SOLID});
        const FloatRect w = GetWorldRect();
        // With the world rectangle 0..10 the line runs from (0, 5) to (10, 5), the full width at
        // half height.
        curve.points = {{w.x0, 0.5f * (w.y0 + w.y1)}, {w.x1, 0.5f * (w.y0 + w.y1)}};
        curve.Draw(*this);
    }
    void PostNcDestroy() override {}
};

TEST(ViewGaps, PlotPrintPreviewShowsThePlotAndLeavesTheScreenAlone) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    PlotFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Plot", WS_OVERLAPPED, CRect(0, 0, 520, 400),
                               nullptr, 0));
    RedLinePlot view;
    ASSERT_TRUE(view.CreateView(&frame, nullptr));
    frame.ShowWindow(SW_SHOW);
    view.OnInitialUpdate();
    view.SetWorldRect(FloatRect{0.0f, 0.0f, 10.0f, 10.0f}, true);
    WinApp::PumpUntilIdle();
    // Taken before the preview opens. The same point is mapped again afterwards, and a page scale
    // left behind in the view would show as a different pixel.
    const CPoint before = view.WorldToDevice({5.0f, 5.0f});
    CCmdUI state;
    // The code -1 is MFC's CN_UPDATE_COMMAND_UI: this asks whether the command is enabled and does
    // not run it. The WM_COMMAND below does.
    ASSERT_TRUE(view.OnCmdMsg(ViewCommand::kPrintPreview, -1, &state, nullptr));
    EXPECT_TRUE(state.m_bEnabled);
    view.SendMessage(WM_COMMAND, ViewCommand::kPrintPreview);
    WinApp::PumpUntilIdle();
    CPrintPreviewWnd* preview = CPrintPreviewWnd::Current();
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->GetPageCount(), 1);
    // The line crosses the sheet: red pixels in its middle column.
    const CSurface& sheet = preview->GetPagePicture(0);
    int red = 0;
    // The line is horizontal, so scanning one column from top to bottom must meet it at whatever
    // height the page layout puts it.
    for (int y = 0; y < sheet.Height(); ++y)
        if (sheet.GetPixel(sheet.Width() / 2, y) == RGB(200, 0, 0)) ++red;
    EXPECT_GT(red, 0);
    EXPECT_EQ(view.WorldToDevice({5.0f, 5.0f}), before);
    preview->DestroyWindow();
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
}

// A drawing view over 0..10 in both directions with a blue square in the
// middle.
class GridView : public CFloatView {
  public:
    GridView() : CFloatView(0.05, 0.05, kIsotropic, true) {}
    FloatRect GetDocumentExtent() const override { return FloatRect{0.0f, 0.0f, 10.0f, 10.0f}; }
    void OnDraw(CDC* dc) override {
        CBrush brush(RGB(0, 0, 255));
        // The square goes through the view's mapping at the time of drawing, so the same code
        // serves the window and the preview page. It spans 4..6, centred on (5, 5), the middle of
        // the 0..10 extent.
        const CRect r = WorldRectToDevice(FloatRect{4.0f, 4.0f, 6.0f, 6.0f});
        dc->FillRect(&r, &brush);
    }
    void PostNcDestroy() override {}
};

class KeyboardBandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Drawing", WS_OVERLAPPED,
                                   CRect(0, 0, 460, 380), nullptr, 0));
        ASSERT_TRUE(view.CreateView(&frame, nullptr));
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        // Pending layout is worked off before OnInitialUpdate, so the view already has its
        // laid-out size at its first update.
        WinApp::PumpUntilIdle();
        view.OnInitialUpdate();
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        // Num Lock goes back on while the view still exists, because SetNumLock sends its key
        // press to that view.
        SetNumLock(true);
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    void SetNumLock(bool on) {
        // Bit 0 of GetKeyState is the toggle state and a press flips it, so the key is pressed
        // only when the state differs: asking for on when the bit is already 1 presses nothing.
        if (((GetKeyState(static_cast<int>(VK_NUMLOCK)) & 1) != 0) != on)
            InputSim::PressKey(&view, VK_NUMLOCK);
    }

    views_test::TestFrame frame;
    GridView view;
};

TEST_F(KeyboardBandTest, KeypadArrowsCountOnlyWhileNumLockIsOff) {
    struct Case {
        UINT key;
        bool numLock;
        bool arrow;
    } cases[] = {
        {VK_LEFT, true, true},     {VK_DOWN, false, true},    {VK_NUMPAD4, false, true},
        {VK_NUMPAD8, false, true}, {VK_NUMPAD4, true, false}, {VK_NUMPAD0 + 5, false, false},
        {VK_ESCAPE, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + (c.numLock ? " on" : " off"));
        // IsArrowKey takes only the key, so the toggle has to be set beforehand. VK_LEFT counts
        // even with Num Lock on, VK_NUMPAD4 only with it off, and the middle key, VK_NUMPAD0 + 5,
        // does not count even then.
        SetNumLock(c.numLock);
        EXPECT_EQ(IsArrowKey(c.key), c.arrow);
    }
    EXPECT_EQ(ArrowOfKey(VK_NUMPAD6), VK_RIGHT);
    EXPECT_EQ(ArrowOfKey(VK_NUMPAD2), VK_DOWN);
    EXPECT_EQ(ArrowOfKey(VK_UP), VK_UP);
}

TEST_F(KeyboardBandTest, KeypadStepsTheCornerAndTheCursorFollowsIt) {
    const ViewGrid grid(0.0, 0.0, 1.0, 1.0);
    const CPoint anchor = view.WorldToDevice(2.3f, 2.3f);
    // The band takes its start with y counted up from the bottom client row: in a view 300 pixels
    // high, a device y of 100 becomes 300 - 1 - 100 = 199.
    const CPoint start(anchor.x, view.ClientHeight() - 1 - anchor.y);
    CRubberBand band(start, CRect());
    band.SetGrid(&grid);
    struct Step {
        CPoint corner;
        CPoint cursor;  // client coordinates
    };
    std::vector<Step> steps;
    auto record = [&] {
        // GetCursorPos answers in screen coordinates while the corner is in client coordinates, so
        // the cursor is converted before the two are stored side by side.
        CPoint cursor = GetCursorPos();
        view.ScreenToClient(&cursor);
        steps.push_back({CPoint(band.right, band.bottom), cursor});
    };
    SetNumLock(false);
    // The script is handed over before Track is called, since Track returns only when the band
    // ends; the steps run while it waits for input. The last step, the release of Shift, ends the
    // tracking.
    test_support::ModalScript::Run({
        [&] { InputSim::PressKey(&view, VK_NUMPAD6); },  // right, to x = 3
        record,
        [&] { InputSim::PressKey(&view, VK_NUMPAD8); },  // up, to y = 3
        record,
        [&] { SetNumLock(true); },
        [&] { InputSim::PressKey(&view, VK_NUMPAD6); },  // a digit now: no step
        record,
        [&] { view.SendMessage(WM_KEYUP, VK_SHIFT, 0); },
    });
    EXPECT_EQ(band.Track(&view, true), 1);
    // Stops the test if a step is missing, because the lines below index steps 0 to 2.
    ASSERT_EQ(steps.size(), 3u);
    // Corners are whole pixels, so a world position may be off by up to the size of one pixel: at
    // 30 pixels per unit that is 1 / 30, about 0.033.
    const float pixel = 1.0f / view.ScaleX();
    const FloatPoint first = view.ClientToWorld(steps[0].corner);
    EXPECT_NEAR(first.x, 3.0f, pixel);
    // The right key moves x from 2.3 to the grid line at 3 and leaves y off the grid; y reaches 3
    // only with the up key.
    EXPECT_NEAR(first.y, 2.3f, pixel);
    const FloatPoint second = view.ClientToWorld(steps[1].corner);
    EXPECT_NEAR(second.x, 3.0f, pixel);
    EXPECT_NEAR(second.y, 3.0f, pixel);
    EXPECT_EQ(steps[2].corner, steps[1].corner);
    // After each step the mouse cursor sits on the corner.
    EXPECT_EQ(steps[0].cursor, steps[0].corner);
    EXPECT_EQ(steps[1].cursor, steps[1].corner);
}

TEST_F(KeyboardBandTest, PrintPreviewShowsTheViewsPageAndPrintsFromThere) {
    CCmdUI state;
    state.m_nID = ViewCommand::kPrintPreview;
    ASSERT_TRUE(view.OnCmdMsg(ViewCommand::kPrintPreview, -1, &state, nullptr));
    EXPECT_TRUE(state.m_bEnabled);

    view.SendMessage(WM_COMMAND, ViewCommand::kPrintPreview);
    WinApp::PumpUntilIdle();
    CPrintPreviewWnd* preview = CPrintPreviewWnd::Current();
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->GetPageCount(), 1);
    // The square is in the middle of the printable area (1-inch margins).
    const CSurface& sheet = preview->GetPagePicture(0);
    EXPECT_EQ(sheet.GetPixel(sheet.Width() / 2, sheet.Height() / 2), RGB(0, 0, 255));
    EXPECT_EQ(sheet.GetPixel(10, 10), RGB(255, 255, 255));
    CSurface shot;
    // The page picture above is the sheet itself. This is the preview window as shown, with the
    // sheet at GetPageRect, so the blue is looked for at that rectangle's centre.
    ASSERT_TRUE(preview->RenderToSurface(shot));
    const CPoint middle = preview->GetPageRect().CenterPoint();
    EXPECT_EQ(shot.GetPixel(middle.x, middle.y), RGB(0, 0, 255));

    // Print goes on to printing: the file dialog, then the PDF.
    test_support::TempDir dir;
    const std::string path = dir.File("preview.pdf");
    int asked = 0;
    // The presenter answers in place of the file dialog. It holds references to locals of this
    // test, so the former one is put back as soon as the printing is done.
    FileDialogPresenter previous = SetFileDialogPresenter([&](FileDialogRequest&) {
        ++asked;
        return path;
    });
    CWnd* print = preview->GetDlgItem(static_cast<int>(AFX_ID_PREVIEW_PRINT));
    ASSERT_NE(print, nullptr);
    CRect r;
    print->GetClientRect(&r);
    InputSim::Click(print, r.CenterPoint());
    WinApp::PumpUntilIdle();
    SetFileDialogPresenter(previous);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(CPrintPreviewWnd::Current(), nullptr);
    const auto bytes = views_test::ReadBytes(path);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "%PDF");
}

class TableList : public CListViewEx {
  public:
    void PostNcDestroy() override {}
};

class TableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Table", WS_OVERLAPPED,
                                   CRect(0, 0, 360, 200), nullptr, 0));
        ASSERT_TRUE(list.CreateView(&frame, nullptr));
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        WinApp::PumpUntilIdle();
        LVCOLUMN column;
        column.mask = LVCF_FMT | LVCF_WIDTH;
        // The pixel checks count on these widths: from the label's left edge the first column
        // covers offsets 0 to 109 and the second 110 to 149.
        column.cx = 110;
        list.SendMessage(LVM_INSERTCOLUMN, 0, reinterpret_cast<LPARAM>(&column));
        column.cx = 40;
        column.fmt = LVCFMT_RIGHT;
        list.SendMessage(LVM_INSERTCOLUMN, 1, reinterpret_cast<LPARAM>(&column));
        Insert(0, "Magnetic flux density in the yoke");
        Insert(1, "B");
        SetText(1, 1, "1.25");
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    void Insert(int index, const char* text) {
        LVITEM item;
        item.mask = LVIF_TEXT;
        item.iItem = index;
        item.pszText = const_cast<char*>(text);
        list.SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
    }
    void SetText(int index, int column, const char* text) {
        LVITEM item;
        item.iSubItem = column;
        item.pszText = const_cast<char*>(text);
        list.SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&item));
    }
    void SetState(int index, UINT state, UINT mask) {
        LVITEM item;
        item.state = state;
        // Only bits in the mask change, so selecting a row leaves its state picture alone.
        item.stateMask = mask;
        list.SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                         reinterpret_cast<LPARAM>(&item));
    }
    CRect ItemRect(int index, int part) {
        // LVM_GETITEMRECT reads the wanted part from the rectangle's left field, then overwrites
        // the rectangle with the answer.
        CRect r(part, 0, 0, 0);
        list.SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // The pixels of a colour in a part of the shown list.
    static int Count(const CSurface& shot, const CRect& area, COLORREF colour) {
        int n = 0;
        // Right and bottom are exclusive, so adjoining areas share no pixel and an empty area
        // counts 0.
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (shot.GetPixel(x, y) == colour) ++n;
        return n;
    }

    views_test::TestFrame frame;
    TableList list;
};

TEST_F(TableTest, TheLiveListIsDrawnByTheRowPainter) {
    EXPECT_NE(list.GetStyle() & LVS_OWNERDRAWFIXED, 0u);
    list.SetFocus();
    SetState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    WinApp::PumpUntilIdle();
    CSurface shot;
    ASSERT_TRUE(list.RenderToSurface(shot));
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    CRect client;
    list.GetClientRect(&client);
    const CRect row0 = ItemRect(0, LVIR_BOUNDS), row1 = ItemRect(1, LVIR_BOUNDS);
    // The selected row is highlighted over the whole client width, beyond
    // its last column; the other row is not.
    const CRect beyond(row1.right + 5, row1.top + 2, client.right - 2, row1.bottom - 2);
    ASSERT_GT(beyond.Width(), 10);
    // The count must equal the whole area, so a single gap in the highlight fails.
    EXPECT_EQ(Count(shot, beyond, highlight), beyond.Width() * beyond.Height());
    EXPECT_EQ(Count(shot, CRect(row0.left, row0.top, client.right, row0.bottom), highlight), 0);

    // The long label is cut with "...": its text stays inside the first
    // column (less the 2-pixel margin), and ink reaches near its end.
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    const CRect label = ItemRect(0, LVIR_LABEL);
    // Row 0 has no text in the second column, so text colour from offset 109 on could come only
    // from the label running over.
    EXPECT_EQ(Count(shot, CRect(label.left + 110 - 1, row0.top, row0.right, row0.bottom), text), 0);
    EXPECT_GT(Count(shot, CRect(label.left + 60, row0.top, label.left + 108, row0.bottom), text),
              0);
    // The right-aligned value ends 6 pixels before its column's edge.
    const COLORREF highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    // 110 + 40 = 150 is the right edge of the second column. Ink is wanted at offsets 136 to 143
    // and forbidden at 145 to 149.
    const int valueRight = label.left + 150;
    EXPECT_GT(
        Count(shot, CRect(valueRight - 14, row1.top, valueRight - 6, row1.bottom), highlightText),
        0);
    EXPECT_EQ(Count(shot, CRect(valueRight - 5, row1.top + 2, valueRight, row1.bottom - 2),
                    highlightText),
              0);
}

TEST_F(TableTest, StatePicturesStandBeforeTheLabel) {
    CImageList states;
    ASSERT_TRUE(states.Create(12, 12));
    CSurface strip(12, 12);
    strip.Fill(RGB(0, 150, 0));
    ASSERT_EQ(states.Add(strip), 0);
    list.SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(LVSIL_STATE),
                     reinterpret_cast<LPARAM>(&states));
    EXPECT_EQ(list.stateImageOffset, 12);
    // State pictures are numbered from 1, with 0 meaning none, so 1 selects the picture added at
    // index 0. Row 0 is given no state and must show no green.
    SetState(1, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
    WinApp::PumpUntilIdle();
    CSurface shot;
    ASSERT_TRUE(list.RenderToSurface(shot));
    const CRect row0 = ItemRect(0, LVIR_BOUNDS), row1 = ItemRect(1, LVIR_BOUNDS);
    const CRect picture1(row1.left, row1.top, row1.left + 12, row1.bottom);
    // A row lower than the picture can show only part of it: a height of 16 needs at least 12 * 12
    // = 144 green pixels, a height of 10 needs 120.
    EXPECT_GE(Count(shot, picture1, RGB(0, 150, 0)), 12 * std::min(12, row1.Height()));
    EXPECT_EQ(Count(shot, CRect(row0.left, row0.top, row0.left + 12, row0.bottom), RGB(0, 150, 0)),
              0);
    EXPECT_EQ(ItemRect(1, LVIR_LABEL).left, row1.left + 12);
    // The list was given a pointer to a local object and lives on until TearDown, so the pictures
    // are detached before that object goes out of scope.
    list.SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(LVSIL_STATE), 0);
    EXPECT_EQ(list.stateImageOffset, 0);
}

}  // namespace
