// The common drawing view through the window layer: zoom history, the free
// axis of an isotropic view, scroll positions, resizing, rubber bands,
// picture export and printing.

#include "views/float_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "../temp_dir.h"
#include "../win/modal_script.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/image_io.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "ui/canvas.h"
#include "ui/canvas_options.h"
#include "ui/picture_export.h"
#include "ui/side_dock_bars.h"
#include "views/rubber_band.h"
#include "views/view_data_source.h"
#include "views/view_grid.h"
#include "views_test_support.h"

namespace {

using views_test::TestFrame;

// A view over a fixed extent that draws a filled square and a diagonal.
class TestView : public CFloatView {
  public:
    TestView() : CFloatView(0.05, 0.05, kIsotropic, true) {}
    // The extent is what the view fits and scrolls within. It is a public member, so a test can
    // exchange it before a mapping is worked out.
    FloatRect GetDocumentExtent() const override { return extent; }
    void OnDraw(CDC* dc) override {
        // Counts the drawing passes, which shows that printing draws the view again.
        ++draws;
        CBrush brush(RGB(0, 0, 255));
        const CRect r = WorldRectToDevice(FloatRect{2.0f, 2.0f, 6.0f, 6.0f});
        dc->FillRect(&r, &brush);
        CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
        // The previous pen is kept and selected again at the end, because the local pen is
        // destroyed on return and must not stay selected in the context.
        CPen* old = dc->SelectObject(&pen);
        dc->MoveTo(WorldToDevice(extent.x0, extent.y0));
        dc->LineTo(WorldToDevice(extent.x1, extent.y1));
        dc->SelectObject(old);
    }
    void PostNcDestroy() override {}
    FloatRect extent{0.0f, 0.0f, 10.0f, 10.0f};
    int draws = 0;
};

class FloatViewTest : public ::testing::Test {
  protected:
    // The order matters: the frame is laid out and its messages handled first, so the view knows
    // its client size when OnInitialUpdate works out the first mapping.
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Drawing", WS_OVERLAPPED,
                                   CRect(0, 0, 460, 380), nullptr, 0));
        ASSERT_TRUE(view.CreateView(&frame, nullptr));
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        WinApp::PumpUntilIdle();
        view.OnInitialUpdate();
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // Sets the client size the mapping uses (a view's algorithms take it
    // from OnSize).
    void Resize(int cx, int cy) {
        // The size is that of the frame's window; the view gets what the layout leaves of it.
        // Pumping makes sure the new size has arrived before a test reads the mapping.
        frame.MoveWindow(0, 0, cx, cy);
        frame.RecalcLayout();
        WinApp::PumpUntilIdle();
    }

    TestFrame frame;
    TestView view;
};

TEST_F(FloatViewTest, ZoomHistoryKeepsTheLastTenAndAnEmptyHistoryZoomsOutByTwo) {
    std::vector<FloatRect> pushed;
    // Each band is large enough to count as a rectangle; the last one runs from (20, 20) to (190,
    // 140). The visible rectangle is noted before each zoom, which is what the history should
    // hold.
    for (int i = 0; i < 11; ++i) {
        pushed.push_back(view.GetVisibleWorldRect());
        view.OnRubberBandDone(ViewCommand::kZoom, CRect(10 + i, 10 + i, 200 - i, 150 - i));
    }
    ZoomHistory history = view.GetZoomHistory();
    EXPECT_EQ(history.Count(), 10);
    // Entries come back newest first, from pushed[10] down to pushed[1].
    for (int i = 10; i >= 1; --i) {
        FloatRect r;
        ASSERT_TRUE(history.Pop(&r));
        EXPECT_EQ(r, pushed[i]) << "entry " << i;
    }
    EXPECT_FALSE(history.Pop(nullptr));  // the first one was overwritten

    // Ten steps back use up the ten entries, so the next zoom back meets an empty history.
    for (int i = 0; i < 10; ++i) view.OnRubberBandDone(ViewCommand::kZoomBack, CRect());
    EXPECT_EQ(view.GetZoomHistory().Count(), 0);
    // With nothing left, zoom back shows twice the visible area around its
    // centre.
    const FloatRect before = view.GetVisibleWorldRect();
    view.OnRubberBandDone(ViewCommand::kZoomBack, CRect());
    const FloatRect after = view.GetVisibleWorldRect();
    EXPECT_LE(after.x0, before.x0);
    EXPECT_GE(after.x1, before.x1);
    EXPECT_LE(after.y0, before.y0);
    EXPECT_GE(after.y1, before.y1);
    const float wb = before.x1 - before.x0, wa = after.x1 - after.x0;
    const float hb = before.y1 - before.y0, ha = after.y1 - after.y0;
    // The larger of the two ratios is tested, as the view has one scale for both axes and the axis
    // that limits the fit decides it.
    EXPECT_NEAR(std::max(wa / wb, ha / hb), 2.0f, 0.02f);
    EXPECT_TRUE(std::isfinite(after.x0) && std::isfinite(after.y1));
}

TEST_F(FloatViewTest, SmallBandZoomsInByTwoAroundItsCentre) {
    const FloatRect before = view.GetVisibleWorldRect();
    const CRect band(100, 80, 102, 82);
    // The band's corners are (100, 80) and (102, 82), so its centre is (101, 81), taken to world
    // units before the zoom changes the mapping.
    const FloatPoint c = view.DeviceToWorld(101, 81);
    view.OnRubberBandDone(ViewCommand::kZoom, band);
    const FloatRect after = view.GetVisibleWorldRect();
    const float wb = before.x1 - before.x0, wa = after.x1 - after.x0;
    const float hb = before.y1 - before.y0, ha = after.y1 - after.y0;
    EXPECT_NEAR(std::max(wb / wa, hb / ha), 2.0f, 0.02f);
    // The clicked point stays inside the new view.
    EXPECT_TRUE(after.Contains(c));

    // A narrow but tall band is a rectangle zoom, not a click: its height
    // decides the new scale.
    FloatRect band2 = view.DeviceRectToWorld(CRect(100, 20, 102, 200));
    // Makes y1 - y0 positive whichever way the device corners map, since the height is used as a
    // divisor below.
    band2.Normalize();
    view.OnRubberBandDone(ViewCommand::kZoom, CRect(100, 20, 102, 200));
    const FloatRect tall = view.GetVisibleWorldRect();
    EXPECT_NEAR((tall.y1 - tall.y0) / (band2.y1 - band2.y0), 1.0f, 0.02f);
}

TEST_F(FloatViewTest, FreeAxisIsCentredOrPinnedToTheExtent) {
    // The window is 401 pixels square, so the 4 units of width span 400 pixels and give a scale of
    // 100. That one scale applies to both axes; what is left open is where the picture sits
    // vertically, which the last column expects.
    struct Row {
        const char* name;
        FloatRect extent;
        FloatRect rect;
        float oy;
    } rows[] = {
        // Width decides (100 pixels a unit); the extent fits: centred.
        {"extent fits", {0, 0, 4, 2}, {0, 0, 4, 2}, 100.0f},
        // The extent is taller than the window: bottom edge pinned.
        {"pinned at the bottom", {0, 0, 4, 40}, {0, 0, 4, 2}, 0.5f},
        // Near the top: top edge on the top row.
        {"pinned at the top", {0, 0, 4, 40}, {0, 38, 4, 40}, 401.0f - 0.5f - 4000.0f},
        // In the middle: the rectangle centred.
        {"centred rectangle", {0, 0, 4, 40}, {0, 19, 4, 21}, 200.0f - 2000.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view.extent = row.extent;
        view.FitRectToSize(row.rect, CSize(401, 401), false);
        EXPECT_FLOAT_EQ(view.ScaleX(), 100.0f);
        EXPECT_FLOAT_EQ(view.ScaleY(), 100.0f);
        EXPECT_FLOAT_EQ(view.OriginX(), 0.5f);
        // An origin is the device position of world 0. Two units take 200 of 400 pixels, so half
        // the rest, 100, lies below them. Pinned at the top, y = 40 lands on 4000 - 3599.5 =
        // 400.5. Centred, y = 20 lands on 2000 - 1800 = 200.
        EXPECT_FLOAT_EQ(view.OriginY(), row.oy);
    }
    // Degenerate rectangles leave the mapping alone.
    const float sx = view.ScaleX();
    // A rectangle without width has no scale that would fit it, and neither has an empty one. Both
    // calls must return without touching the mapping.
    view.SetWorldRect(FloatRect{1, 1, 1, 5}, false);
    view.SetWorldRect(FloatRect{}, false);
    EXPECT_FLOAT_EQ(view.ScaleX(), sx);
}

TEST_F(FloatViewTest, ScrollPositionsFollowTheVisibleRectangle) {
    ASSERT_TRUE(view.GetStyle() & WS_HSCROLL);
    view.OnRubberBandDone(ViewCommand::kZoom, CRect(100, 100, 180, 160));
    // At the left end of the scrollable area the horizontal position is 0.
    view.OnScroll(MakeScrollCode(SB_LEFT, kNoScrollCode), 0, true);
    // One pixel in world units is 1 / scale, which is the tolerance because scrolling moves by
    // whole pixels.
    EXPECT_NEAR(view.GetVisibleWorldRect().x0, view.GetScrollArea().x0, 1.0f / view.ScaleX());
    EXPECT_EQ(view.GetScrollPos(SB_HORZ), 0);
    // At the bottom the vertical position is minus the page.
    view.OnScroll(MakeScrollCode(kNoScrollCode, SB_BOTTOM), 0, true);
    SCROLLINFO info;
    // Only the page and the position are asked for. With a page of 300 the position at the bottom
    // is -300 or -299.
    view.GetScrollInfo(SB_VERT, &info, SIF_PAGE | SIF_POS);
    // Scrolling moves by whole pixels, so the bottom may keep a rest below
    // one pixel: the position is minus the page, or one above it.
    EXPECT_GE(info.nPos, -static_cast<int>(info.nPage));
    EXPECT_LE(info.nPos, -static_cast<int>(info.nPage) + 1);
    // One line right moves the picture by 10 pixels.
    const float x0 = view.GetVisibleWorldRect().x0;
    EXPECT_TRUE(view.OnScroll(MakeScrollCode(SB_LINERIGHT, kNoScrollCode), 0, true));
    // The world distance times the scale gives pixels, which makes the step comparable at any
    // zoom.
    EXPECT_NEAR((view.GetVisibleWorldRect().x0 - x0) * view.ScaleX(), 10.0f, 1.0f);
    // Past the right end nothing moves.
    view.OnScroll(MakeScrollCode(SB_RIGHT, kNoScrollCode), 0, true);
    EXPECT_FALSE(view.OnScroll(MakeScrollCode(SB_LINERIGHT, kNoScrollCode), 0, true));
}

TEST_F(FloatViewTest, TheWheelScrollsALinePerNotchShiftHorizontally) {
    // Zooming in first makes the picture larger than the window, as otherwise there would be
    // nothing to scroll.
    view.OnRubberBandDone(ViewCommand::kZoom, CRect(100, 100, 180, 160));
    // Starts at the top left, with room to the right and below. The rows that go up or left rely
    // on the rows before them having moved away from that corner.
    view.OnScroll(MakeScrollCode(SB_LEFT, SB_TOP), 0, true);
    WinApp::PumpUntilIdle();
    // State carries over from row to row. Half a notch, -60, moves nothing by itself; the next -60
    // completes -120 and scrolls one line.
    struct Row {
        const char* name;
        int delta;
        UINT modifiers;
        float dx, dy;  // pixels the visible rectangle moves
    } rows[] = {
        {"one notch towards the user: a line down", -WHEEL_DELTA, 0, 0.0f, -10.0f},
        {"two notches in one turn: two lines", -2 * WHEEL_DELTA, 0, 0.0f, -20.0f},
        {"one notch away: a line up", WHEEL_DELTA, 0, 0.0f, 10.0f},
        {"with Shift: a line right", -WHEEL_DELTA, InputSim::kShift, 10.0f, 0.0f},
        {"with Shift, away: a line left", WHEEL_DELTA, InputSim::kShift, -10.0f, 0.0f},
        {"half a notch: nothing yet", -WHEEL_DELTA / 2, 0, 0.0f, 0.0f},
        {"the other half: a line", -WHEEL_DELTA / 2, 0, 0.0f, -10.0f},
    };
    const CPoint at(200, 150);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FloatRect before = view.GetVisibleWorldRect();
        const int hpos = view.GetScrollPos(SB_HORZ);
        InputSim::Wheel(&view, at, row.delta, row.modifiers);
        WinApp::PumpUntilIdle();
        const FloatRect after = view.GetVisibleWorldRect();
        EXPECT_NEAR((after.x0 - before.x0) * view.ScaleX(), row.dx, 1.0f);
        // World y grows upwards, so scrolling down lowers y0 and the expected value is negative.
        EXPECT_NEAR((after.y0 - before.y0) * view.ScaleY(), row.dy, 1.0f);
        // The bars follow, as when their arrows are pressed.
        if (row.dx != 0.0f) EXPECT_NE(view.GetScrollPos(SB_HORZ), hpos);
    }
}

TEST_F(FloatViewTest, CtrlWheelZoomsAboutThePointerAndZoomBackUndoesIt) {
    const FloatRect start = view.GetVisibleWorldRect();
    const float scale = view.ScaleX();
    struct Row {
        const char* name;
        CPoint at;
        int delta;
        float zoom;
    } rows[] = {
        {"away from the user zooms in", CPoint(120, 90), WHEEL_DELTA, CFloatView::kWheelZoom},
        {"again, elsewhere", CPoint(300, 200), WHEEL_DELTA, CFloatView::kWheelZoom},
        {"towards the user zooms out", CPoint(200, 250), -WHEEL_DELTA,
         1.0f / CFloatView::kWheelZoom},
    };
    std::vector<FloatRect> before;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // `at` is where the pointer is in the window (y downwards).
        const FloatPoint under = view.ClientToWorld(row.at);
        // Taken again for each row, since the previous zoom has changed it: the factor holds from
        // one step to the next, not from the start.
        const float s = view.ScaleX();
        before.push_back(view.GetVisibleWorldRect());
        InputSim::Wheel(&view, row.at, row.delta, InputSim::kControl);
        WinApp::PumpUntilIdle();
        // A higher scale means more pixels per unit, so zooming in gives a ratio above 1 and
        // zooming out the reciprocal.
        EXPECT_NEAR(view.ScaleX() / s, row.zoom, 0.01f);
        // The world point under the pointer stays under it (within a pixel).
        const FloatPoint after = view.ClientToWorld(row.at);
        EXPECT_LE(std::abs(after.x - under.x) * view.ScaleX(), 1.0f);
        EXPECT_LE(std::abs(after.y - under.y) * view.ScaleY(), 1.0f);
    }
    // Zoom back walks the steps back.
    for (std::size_t i = before.size(); i-- > 0;) {
        SCOPED_TRACE(i);
        view.OnRubberBandDone(ViewCommand::kZoomBack, CRect());
        EXPECT_NEAR(view.GetVisibleWorldRect().x0, before[i].x0, 1.0f / view.ScaleX());
        EXPECT_NEAR(view.GetVisibleWorldRect().y1, before[i].y1, 1.0f / view.ScaleY());
    }
    // Two steps in and one out, then three steps back through the history, must end at the first
    // scale to within a thousandth.
    EXPECT_NEAR(view.ScaleX(), scale, scale * 1e-3f);
    EXPECT_NEAR(view.GetVisibleWorldRect().x1, start.x1, 1.0f / scale);
}

TEST_F(FloatViewTest, ResizingKeepsTheScaleAndTheBottomLeftWorldPoint) {
    const float sx = view.ScaleX();
    // Device y counts upwards, so (0, 0) is the bottom left corner of the view.
    const FloatPoint corner = view.DeviceToWorld(0, 0);
    const FloatRect before = view.GetVisibleWorldRect();
    Resize(360, 300);
    EXPECT_FLOAT_EQ(view.ScaleX(), sx);
    const FloatPoint after = view.DeviceToWorld(0, 0);
    EXPECT_FLOAT_EQ(after.x, corner.x);
    EXPECT_FLOAT_EQ(after.y, corner.y);
    const FloatRect visible = view.GetVisibleWorldRect();
    EXPECT_FLOAT_EQ(visible.x0, before.x0);
    // With the scale and the bottom left corner fixed, a smaller window loses its share at the
    // right and at the top.
    EXPECT_LT(visible.x1, before.x1);
    EXPECT_LT(visible.y1, before.y1);
}

TEST_F(FloatViewTest, RubberBandReturnsItsCornersAndTurnsSmallDragsIntoClicks) {
    // The first row moves 100 by 70 pixels and keeps its corner. In the second the release is 2
    // pixels away in both directions, so the corner falls back to the anchor and the band has no
    // size.
    struct Row {
        const char* name;
        CPoint anchor, release;
        CPoint corner;
    } rows[] = {
        {"drag", {40, 50}, {140, 120}, {140, 120}},
        {"two pixels is a click", {40, 50}, {42, 52}, {40, 50}},
        {"no movement", {40, 50}, {40, 50}, {40, 50}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The empty rectangle as second argument means that no limit applies to the corner.
        CRubberBand band(row.anchor, CRect());
        // Track runs its own loop and returns when the band ends, so the mouse input has to be
        // queued before it is called.
        test_support::ModalScript::Run({
            [&] { InputSim::MouseMove(&view, row.release, true); },
            [&] { InputSim::MouseUp(&view, row.release); },
        });
        EXPECT_EQ(band.Track(&view, false), 1);
        EXPECT_EQ(band.TopLeft(), row.anchor);
        // Right and bottom hold the moving corner and left and top the anchor; the rectangle is
        // not put in order for a drag up or to the left.
        EXPECT_EQ(CPoint(band.right, band.bottom), row.corner);
        EXPECT_EQ(CWnd::GetCapture(), nullptr);
    }
}

TEST_F(FloatViewTest, EscapeCancelsTheBandAndEmptiesIt) {
    CRubberBand band(CPoint(40, 50), CRect());
    test_support::ModalScript::Run({
        [&] { InputSim::MouseMove(&view, CPoint(120, 100), true); },
        [&] { InputSim::PressKey(&view, VK_ESCAPE); },
    });
    // The result 0 tells a cancelled band from a finished one, which answers 1.
    EXPECT_EQ(band.Track(&view, false), 0);
    EXPECT_TRUE(band.IsRectEmpty());
}

TEST_F(FloatViewTest, BandWithALimitKeepsItsCornerInside) {
    CRubberBand band(CPoint(40, 50), CRect(20, 20, 100, 90));
    test_support::ModalScript::Run({
        [&] { InputSim::MouseMove(&view, CPoint(300, 200), true); },
        [&] { InputSim::MouseUp(&view, CPoint(300, 200)); },
    });
    EXPECT_EQ(band.Track(&view, false), 1);
    // The pointer goes to (300, 200), but the corner stops at the limit's right and bottom, with
    // those two values themselves still allowed.
    EXPECT_EQ(CPoint(band.right, band.bottom), CPoint(100, 90));
}

TEST_F(FloatViewTest, AutoScrollKeepsTheAnchorOnItsWorldPoint) {
    // Zoomed in, the view has room to scroll; at the full extent the tick could move nothing.
    view.OnRubberBandDone(ViewCommand::kZoom, CRect(100, 100, 160, 150));
    const CPoint anchor(60, 40);
    const FloatPoint anchorWorld = view.ClientToWorld(anchor);
    CRubberBand band(anchor, CRect());
    // Three pixels above the lower edge, near enough for a timer tick to scroll the view down.
    const int nearBottom = view.ClientHeight() - 3;
    // Filled in by the script while Track is running. These values have to be taken during the
    // drag, when the anchor has just been moved.
    FloatPoint movedAnchor{};
    float originBefore = 0, originAfter = 0;
    test_support::ModalScript::Run({
        [&] { InputSim::MouseMove(&view, CPoint(120, nearBottom), true); },
        [&] {
            originBefore = view.OriginY();
            // The timer's tick, delivered at once instead of after 200 ms.
            view.SendMessage(WM_TIMER, CRubberBand::kTimerId, 0);
            originAfter = view.OriginY();
            movedAnchor = view.ClientToWorld(band.TopLeft());
        },
        [&] { InputSim::MouseUp(&view, CPoint(120, nearBottom)); },
    });
    EXPECT_EQ(band.Track(&view, false), 1);
    // The view scrolled down by one line (10 pixels)...
    EXPECT_NEAR(originAfter - originBefore, 10.0f, 1.0f);
    // ...and the anchor moved with the picture.
    EXPECT_NEAR(movedAnchor.x, anchorWorld.x, 1.0f / view.ScaleX());
    // The anchor is kept in client pixels, so it must shift with the picture to stay on its world
    // point. Left alone, it would be one line, 10 pixels, away from it.
    EXPECT_NEAR(movedAnchor.y, anchorWorld.y, 1.0f / view.ScaleY());
}

TEST_F(FloatViewTest, KeyboardBandStepsAlongTheGridAndEndsWithShift) {
    const ViewGrid grid(0.0, 0.0, 1.0, 1.0);
    // The start at 2.3 lies between grid lines, so the first step is a partial one to 3 and the
    // second a full one to 4.
    const CPoint anchor = view.WorldToDevice(2.3f, 2.3f);
    // The band's rectangle is in client pixels (y down).
    const CPoint start(anchor.x, view.ClientHeight() - 1 - anchor.y);
    CRubberBand band(start, CRect());
    // The band is given the address of the grid, which therefore has to outlive the tracking.
    band.SetGrid(&grid);
    std::vector<float> xs;
    int bottom = 0;
    // Reads the band's corner at the moment of the call, so each script step records the place the
    // key before it led to.
    auto cornerX = [&] { return view.ClientToWorld(CPoint(band.right, band.bottom)).x; };
    test_support::ModalScript::Run({
        [&] { InputSim::MouseMove(&view, CPoint(10, 10), true); },  // ignored
        [&] { bottom = band.bottom; },
        [&] { InputSim::PressKey(&view, VK_RIGHT); },
        [&] { xs.push_back(cornerX()); },
        [&] { InputSim::PressKey(&view, VK_RIGHT); },
        [&] { xs.push_back(cornerX()); },
        [&] { InputSim::PressKey(&view, VK_LEFT, InputSim::kControl); },
        [&] { xs.push_back(cornerX()); },
        [&] { view.SendMessage(WM_KEYUP, VK_SHIFT, 0); },
    });
    // The second argument starts the band in keyboard mode: mouse moves are ignored, and releasing
    // Shift finishes the band with the result 1.
    EXPECT_EQ(band.Track(&view, true), 1);
    EXPECT_EQ(bottom, start.y);  // the mouse move changed nothing
    // Asserted before the entries are used, as a band that ended early would leave fewer of them.
    ASSERT_EQ(xs.size(), 3u);
    const float pixel = 1.0f / view.ScaleX();
    EXPECT_NEAR(xs[0], 3.0f, pixel);               // the next grid line
    EXPECT_NEAR(xs[1], 4.0f, pixel);               // and from a grid line the following one
    EXPECT_NEAR(xs[2], xs[1] - pixel, pixel / 2);  // Ctrl: one pixel
}

TEST_F(FloatViewTest, LosingTheCaptureCancelsTheBand) {
    CRubberBand band(CPoint(40, 50), CRect());
    bool stillTracking = false;
    test_support::ModalScript::Run({
        [&] { InputSim::MouseMove(&view, CPoint(120, 100), true); },
        [&] { CWnd::ReleaseCapture(); },
        [&] {
            // Reached only if the loss did not end the band: Escape ends it
            // so the test cannot hang.
            stillTracking = band.IsTracking();
            if (stillTracking) InputSim::PressKey(&view, VK_ESCAPE);
        },
    });
    EXPECT_EQ(band.Track(&view, false), 0);
    WinApp::PumpUntilIdle();  // the script's last step, while the band lives
    EXPECT_FALSE(stillTracking);
    // Tracking does not start while another window holds the capture.
    views_test::TestFrame other;
    ASSERT_TRUE(other.CreateEx(0, kCustomWindowClass, "Other", WS_OVERLAPPED, CRect(0, 0, 50, 50),
                               nullptr, 0));
    // The capture is taken before Track is called. No script is queued here, so Track has to
    // return 0 at once instead of waiting for input.
    other.SetCapture();
    CRubberBand second(CPoint(10, 10), CRect());
    EXPECT_EQ(second.Track(&view, false), 0);
    CWnd::ReleaseCapture();
    other.DestroyWindow();
}

TEST_F(FloatViewTest, RubberLineDrawnTwiceInXorLeavesNoTrace) {
    view.Invalidate(true);
    // Paints now whatever is outstanding, so that no repaint comes between the copy and the
    // comparisons.
    view.UpdateWindow();
    const CSurface before = *view.GetSurface();
    CDC* dc = view.GetDrawDC();
    ASSERT_NE(dc, nullptr);
    const POINT ends[2] = {{20, 30}, {200, 150}};
    // R2_NOT inverts the pixels under the line, so the same line drawn again restores them. The
    // check in between makes sure that the first call drew something; without it, a call that does
    // nothing would pass.
    view.DrawRubberLine(dc, ends, R2_NOT);
    EXPECT_FALSE(view.GetSurface()->SamePixels(before));
    view.DrawRubberLine(dc, ends, R2_NOT);
    EXPECT_TRUE(view.GetSurface()->SamePixels(before));
}

TEST_F(FloatViewTest, EdgeFlagsAndScrollCodes) {
    const int h = view.ClientHeight(), w = view.ClientWidth();
    // The flags are bits that can be combined: 1 for the top edge, 2 for the bottom, 4 for the
    // right and 8 for the left; 0 means the point is near no edge.
    EXPECT_EQ(EdgeFlags(&view, w / 2, h / 2), 0);
    EXPECT_EQ(EdgeFlags(&view, w / 2, 0), 1);
    EXPECT_EQ(EdgeFlags(&view, w / 2, h - 1), 2);
    EXPECT_EQ(EdgeFlags(&view, w - 1, h / 2), 4);
    EXPECT_EQ(EdgeFlags(&view, 0, h / 2), 8);
    EXPECT_EQ(EdgeScrollCode(2), MakeScrollCode(kNoScrollCode, SB_LINEDOWN));
    EXPECT_EQ(EdgeScrollCode(8 | 1), MakeScrollCode(SB_LINELEFT, SB_LINEUP));
    // Left and right together cancel out, and no scrolling is asked for in that direction.
    EXPECT_EQ(EdgeScrollCode(8 | 4), MakeScrollCode(kNoScrollCode, kNoScrollCode));
    EXPECT_TRUE(IsArrowKey(VK_LEFT));
    EXPECT_TRUE(IsArrowKey(VK_DOWN));
    EXPECT_FALSE(IsArrowKey(VK_ESCAPE));
}

TEST_F(FloatViewTest, BandDrawnTwiceLeavesThePixelsUnchanged) {
    view.Invalidate(true);
    view.UpdateWindow();
    ASSERT_NE(view.GetSurface(), nullptr);
    const CSurface before = *view.GetSurface();
    CRubberBand band(CPoint(30, 30), CRect());
    // The corner is set by hand, so Draw is tested without tracking or input.
    band.right = 150;
    band.bottom = 120;
    CClientDC dc(&view);
    // The flags false and true put the band on the surface; true and false below take it off
    // again, leaving the pixels as they were.
    band.Draw(&dc, band, false, true);
    EXPECT_FALSE(view.GetSurface()->SamePixels(before));
    band.Draw(&dc, band, true, false);
    EXPECT_TRUE(view.GetSurface()->SamePixels(before));
}

TEST_F(FloatViewTest, PicturesInEveryFormatAtTwiceTheClientSize) {
    test_support::TempDir dir;
    CViewDataSourceImpl source(&view);
    const CSize client = view.GetClientSize();
    for (const ExportFormatEntry& entry : kExportFormats) {
        SCOPED_TRACE(entry.code);
        // The name has no extension, so the format must follow from the code that is passed along.
        const std::string path = dir.File("picture" + std::to_string(entry.code));
        std::string error;
        ASSERT_TRUE(source.SaveToPath(path, entry.code, CSize(), &error)) << error;
        const auto bytes = views_test::ReadBytes(path);
        // The fields read below end at byte 25 in the longest case, so this check keeps the reads
        // inside the data.
        ASSERT_GT(bytes.size(), 32u);
        if (entry.code == kPictureBmp) {
            EXPECT_EQ(bytes[0], 'B');
            // The width of a BMP is at byte 18, after the 14-byte file header and the 4-byte size
            // of the info header; the height follows at 22.
            EXPECT_EQ(views_test::LittleEndian32(bytes, 18), std::uint32_t(2 * client.cx));
            EXPECT_EQ(views_test::LittleEndian32(bytes, 22), std::uint32_t(2 * client.cy));
        } else if (entry.code == kPicturePng) {
            EXPECT_EQ(bytes[1], 'P');
            EXPECT_EQ(views_test::BigEndian32(bytes, 16), std::uint32_t(2 * client.cx));
            EXPECT_EQ(views_test::BigEndian32(bytes, 20), std::uint32_t(2 * client.cy));
        } else if (entry.code == kPictureEmf) {
            EXPECT_EQ(views_test::LittleEndian32(bytes, 0), 1u);  // EMR_HEADER
        }
    }
    // The view's own mapping is back after every export.
    EXPECT_EQ(view.GetClientSize(), client);
    EXPECT_FALSE(view.IsExporting());
}

TEST_F(FloatViewTest, SavePictureCommandWritesTheChosenFileAtTwiceTheClientSize) {
    test_support::TempDir dir;
    const std::string path = dir.File("view.png");
    CCanvas::SetExportFilterIndex(1);
    // Filter indices in the dialog count from 1, hence the position in the table plus one. An
    // index of 0 would mean that PNG was not found.
    int pngIndex = 0;
    for (std::size_t i = 0; i < kExportFormats.size(); ++i)
        if (kExportFormats[i].code == kPicturePng) pngIndex = static_cast<int>(i) + 1;
    // Stands in for the file dialog: it picks the PNG filter and answers the path. It refers to
    // locals of this test, so the previous presenter is put back before they go out of scope.
    FileDialogPresenter previous = SetFileDialogPresenter([&](FileDialogRequest& request) {
        request.filterIndex = pngIndex;
        return path;
    });
    // The picture options dialog follows the file choice; OK keeps the size.
    test_support::ModalScript::Run({[] {
        // The options dialog is reached through the window that has the focus: its top-level
        // parent should be that dialog, and the cast gives null for anything else.
        CWnd* focus = CWnd::GetFocus();
        auto* options =
            focus != nullptr ? dynamic_cast<CCanvasOptions*>(focus->GetTopLevelParent()) : nullptr;
        // Inside the lambda this returns from the script step, not from the test.
        ASSERT_NE(options, nullptr);
        options->GetDlgItem(IDOK)->SendMessage(BM_CLICK);
    }});
    EXPECT_TRUE(view.OnCmdMsg(ViewCommand::kSavePicture, 0, nullptr, nullptr));
    SetFileDialogPresenter(previous);
    const auto bytes = views_test::ReadBytes(path);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(views_test::BigEndian32(bytes, 16), std::uint32_t(2 * view.GetClientSize().cx));
    EXPECT_EQ(views_test::BigEndian32(bytes, 20), std::uint32_t(2 * view.GetClientSize().cy));
}

TEST_F(FloatViewTest, CopyPutsEveryPictureFormatOnTheClipboard) {
    EXPECT_TRUE(view.OnCmdMsg(ViewCommand::kCopy, 0, nullptr, nullptr));
    for (UINT format : {CF_ENHMETAFILE, CF_METAFILEPICT, CF_DIB}) {
        SCOPED_TRACE(format);
        EXPECT_TRUE(IsClipboardFormatAvailable(format));
    }
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto dib = GetClipboardData(CF_DIB);
    // The data is held in a local and the clipboard closed before the next assertion, so a failure
    // there cannot leave it open for later tests.
    CloseClipboard();
    ASSERT_TRUE(dib.has_value());
    std::vector<unsigned char> b(dib->begin(), dib->end());
    ASSERT_GE(b.size(), 12u);
    // A DIB begins with its info header: 4 bytes of header size, then the width. The copy has the
    // client size itself, where a saved file has twice that.
    EXPECT_EQ(views_test::LittleEndian32(b, 4), std::uint32_t(view.GetClientSize().cx));
}

TEST_F(FloatViewTest, ExportRefusesLongPathsAndCapsClientSizes) {
    test_support::TempDir dir;
    CViewDataSourceImpl source(&view);
    // The name alone is 304 characters long, so the limit is exceeded wherever the temporary
    // directory lies.
    std::string longPath = dir.File(std::string(300, 'a') + ".png");
    std::string error;
    EXPECT_FALSE(source.SaveToPath(longPath, kPicturePng, CSize(), &error));
    EXPECT_NE(error.find("longer than 259"), std::string::npos);
    // Nothing was written under a shortened name either.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    // A huge square keeps its shape within both the side and the pixel caps.
    source.SetOptions(1 << 30, 1 << 30, 24);
    EXPECT_EQ(source.Width(), source.Height());
    EXPECT_LE(source.Width(), CViewDataSourceImpl::kMaxPictureSide);
    // Widened before multiplying, as the product of two large sides could overflow an int.
    EXPECT_LE(static_cast<long long>(source.Width()) * source.Height(),
              CViewDataSourceImpl::kMaxPicturePixels);
    // Twice the chosen area no longer fits, so the size is not cut down much further than the cap
    // demands.
    EXPECT_GT(2LL * source.Width() * source.Height(), CViewDataSourceImpl::kMaxPicturePixels);
    source.SetOptions(-5, 10, 7);
    // A negative side becomes 0 instead of being passed on.
    EXPECT_EQ(source.Width(), 0);
    EXPECT_EQ(source.Depth(), 24);  // 7 is no depth: unchanged
}

TEST_F(FloatViewTest, AutomationBitmapOf800x600At8BitsIsA16BitPicture) {
    CViewDataSourceImpl source(&view);
    // Depth 8 is accepted but is not rendered as such: the header read below says 16 bits per
    // pixel.
    source.SetOptions(800, 600, 8);
    const auto dib = source.RenderFormat(CF_DIB);
    ASSERT_TRUE(dib.has_value());
    ASSERT_GE(dib->size(), 40u);
    std::vector<unsigned char> b(dib->begin(), dib->end());
    EXPECT_EQ(views_test::LittleEndian32(b, 4), 800u);
    EXPECT_EQ(views_test::LittleEndian32(b, 8), 600u);
    // The bit depth is a two-byte value at offset 14, low byte first, after header size, width,
    // height and the two bytes for planes.
    EXPECT_EQ(b[14] | (b[15] << 8), 16);
    EXPECT_FALSE(source.RenderFormat(CF_TEXT).has_value());
}

TEST_F(FloatViewTest, PrintsToAPdfFile) {
    test_support::TempDir dir;
    const std::string path = dir.File("view.pdf");
    const int draws = view.draws;
    const FloatRect visible = view.GetVisibleWorldRect();
    ASSERT_TRUE(view.PrintToPdf(path));
    // Printing has to call OnDraw again for the page; sending the stored screen picture would
    // leave the count unchanged.
    EXPECT_GT(view.draws, draws);
    const auto bytes = views_test::ReadBytes(path);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "%PDF");
    const FloatRect after = view.GetVisibleWorldRect();
    // The page has its own mapping, so the visible area must be back to within a pixel afterwards.
    EXPECT_NEAR(after.x0, visible.x0, 1.0f / view.ScaleX());
    EXPECT_NEAR(after.y1, visible.y1, 1.0f / view.ScaleY());
}

}  // namespace

namespace {

class TestFloatFrame : public CFloatFrame {
  public:
    void PostNcDestroy() override {}
};

class CommandView : public TestView {
  public:
    bool OnCmdMsg(UINT id, int code, void* extra, void* info) override {
        // The comma counts the command and then answers true, which marks it as handled. Other
        // commands go on to the base class.
        if (code == 0 && id == 40001) return ++handled, true;
        return TestView::OnCmdMsg(id, code, extra, info);
    }
    int handled = 0;
};

TEST(FloatFrame, CommandsReachTheActiveViewFirstAndSideBarsAreMade) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    TestFloatFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Drawing", WS_OVERLAPPED,
                               CRect(0, 0, 400, 300), nullptr, 0));
    CommandView view;
    ASSERT_TRUE(view.CreateView(&frame, nullptr));
    // The frame passes commands to its active view, so the view has to be made active before the
    // first command is sent.
    frame.SetActiveView(&view);
    EXPECT_TRUE(frame.OnCmdMsg(40001, 0, nullptr, nullptr));
    EXPECT_EQ(view.handled, 1);
    // Neither the view nor the frame knows this command, so the answer is false and the view's
    // counter is not touched.
    EXPECT_FALSE(frame.OnCmdMsg(40002, 0, nullptr, nullptr));
    EXPECT_TRUE(frame.EnableDockingBars());
    ASSERT_NE(frame.GetSideDockBars().GetSide(false), nullptr);
    EXPECT_EQ(frame.GetSideDockBars().GetSide(false)->GetDlgCtrlID(), 59424);
    EXPECT_EQ(frame.GetSideDockBars().GetSide(true)->GetDlgCtrlID(), 59425);
    EXPECT_TRUE(frame.CopyActiveView());
    // Destroyed here, while the view object still exists; on return the view, declared later,
    // would go before the frame.
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
}

}  // namespace

namespace {

// The bitmap the object model copies reaches other programs as PNG too,
// and it holds what the view draws.
TEST_F(FloatViewTest, ACopiedPictureIsOfferedAsPngToOtherPrograms) {
    ASSERT_TRUE(view.CopyPictureToClipboard(120, 90, 24));
    WinApp::PumpUntilIdle();
    const std::vector<std::string> types = ClipboardOfferedTypes();
    EXPECT_NE(std::find(types.begin(), types.end(), "image/png"), types.end());
    const std::optional<ClipboardBytes> png = GetClipboardType("image/png");
    ASSERT_TRUE(png.has_value());
    CSurface picture;
    // Decoding the bytes proves that they are a picture, not merely data listed under the right
    // type.
    ASSERT_TRUE(DecodePicture(png->data(), png->size(), &picture));
    EXPECT_EQ(picture.Width(), 120);
    EXPECT_EQ(picture.Height(), 90);
    // Each exact match adds 1. If the 10 units of the extent took up the 90 rows, the square of 4
    // units would be about 36 pixels a side, some 1300 in all, so the bound of 100 allows for
    // margins and the diagonal across it.
    int blue = 0;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x) blue += picture.GetPixel(x, y) == RGB(0, 0, 255);
    EXPECT_GT(blue, 100) << "the view's square is in the picture";
}

}  // namespace
