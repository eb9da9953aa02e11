// XY plot windows through the window layer: the frame's margins and the
// view's plot area, zoom with its history, export that leaves the screen
// layout alone, the plot control's rubber band and the stand-alone view.

#include "views/axes_view.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "../temp_dir.h"
#include "../win/modal_script.h"
#include "platform/win/dc.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "ui/picture_export.h"
#include "ui/view_palette.h"
#include "views/axes_frame.h"
#include "views/axes_view_alone.h"
#include "views/view_data_source.h"
#include "views_test_support.h"

namespace {

// The curve test compares pixels with this exact value, and RedShape picks it out by its red
// excess: 200 against a largest other channel of 0.
constexpr COLORREF kCurveColour = RGB(200, 0, 0);

// Runs a program with its arguments (no shell) and answers its exit code;
// -1 when it cannot be started.
int RunProgram(std::vector<std::string> argv) {
    // posix_spawnp takes a null-terminated array of mutable char pointers. These point into argv's
    // own strings; argv is passed by value, so they stay valid until the function returns.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    // The program is looked up on PATH. The call returns its error number instead of setting
    // errno, so a non-zero result means there is no child to wait for.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit code. It is answered as -1 too, so a caller comparing
    // with 0 sees a crash as a failure.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> At(int x, int y) const {
        // Rows are stored top down, three bytes a pixel without padding. With width 4, pixel (2,
        // 1) starts at 3 * (1 * 4 + 2) = 18. Nothing checks the range: x and y must lie inside the
        // picture.
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// A binary PPM (P6, 8 bits per channel) as pdftoppm writes it.
bool ReadPpm(const std::string& path, Pixmap* out) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> out->width >> out->height >> maxValue) || magic != "P6" ||
        maxValue != 255 || out->width <= 0 || out->height <= 0)
        return false;
    // One whitespace byte separates the header from the pixels. Unformatted reading does not skip
    // it, so leaving it in would shift each channel by one byte.
    in.get();
    out->rgb.resize(3 * static_cast<std::size_t>(out->width) * out->height);
    // A file shorter than the header promises sets the stream's fail bit, so a truncated picture
    // answers false although the header was sound.
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out->rgb.data()),
                                     static_cast<std::streamsize>(out->rgb.size())));
}

// Where the red curve lies in a picture: how many pixels, how well their
// x grows with their height (correlation), and the width of their
// bounding box.
struct CurveShape {
    int count = 0;
    // Runs from -1 to 1: 1 is a straight rising line, -1 a falling one. It stays 0 with fewer than
    // two red pixels, or when they all share one column or one row.
    double rising = 0;
    int width = 0;  // of the bounding box
};

// One pass gathers the sums, and the statistics follow from them without storing the pixels. The
// pixel source is a callable that answers {red, green, blue}, so the PDF page and the screen
// surface are measured by the same code.
template <typename PixelAt>
CurveShape RedShape(int width, int height, PixelAt pixelAt) {
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    // The box starts inverted, so the first red pixel replaces both ends.
    int x0 = width, x1 = -1;
    CurveShape shape;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The test below uses the excess of red over the stronger other channel. Grey and
            // white give 0, a pink of (255, 200, 200) gives 55 and counts, a faint (255, 240, 240)
            // gives 15 and is skipped.
            const std::array<int, 3> c = pixelAt(x, y);
            // Red, or the pink of a thin anti-aliased red line.
            if (c[0] - std::max(c[1], c[2]) < 30) continue;
            // Rows count downwards, so they are turned into heights: in a picture 100 rows high,
            // row 0 becomes 99 and row 99 becomes 0. Without this a rising line would give a
            // negative correlation.
            const double up = height - 1 - y;
            ++shape.count;
            sx += x;
            sy += up;
            sxx += double(x) * x;
            syy += up * up;
            sxy += x * up;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
        }
    if (shape.count < 2) return shape;
    const double n = shape.count;
    // Covariance as the mean of the products minus the product of the means. For the points (0,0),
    // (1,1), (2,2) it is 5/3 - 1 = 2/3, both variances are 2/3 as well, and the correlation comes
    // out as 1.
    const double cov = sxy / n - (sx / n) * (sy / n);
    const double vx = sxx / n - (sx / n) * (sx / n);
    const double vy = syy / n - (sy / n) * (sy / n);
    // A vertical or horizontal line has no variance along one axis. The check keeps that case at 0
    // instead of dividing by zero.
    shape.rising = vx > 0 && vy > 0 ? cov / std::sqrt(vx * vy) : 0;
    shape.width = x1 - x0 + 1;
    return shape;
}

// A plot of the line y = x over the world rectangle.
class LineView : public CAxesView {
  public:
    LineView() : CAxesView(3, "x", "(m)", "y", "(m)") {}
    // The base class draws first and the curve goes on top. The line joins two corners of the
    // current world rectangle, so it crosses the plot from corner to corner after a zoom or in a
    // print as well.
    void OnDraw(CDC* dc) override {
        CAxesView::OnDraw(dc);
        PlotCurve curve;
        // Index -1 lies outside the palette, so the curve gets a pen of its own in kCurveColour; a
        // palette index would ignore the colour given here.
        curve.SetStyle(CurvePenStyle{-1, kCurveColour, 1, PS_SOLID});
        const FloatRect w = GetWorldRect();
        curve.points = {{w.x0, w.y0}, {w.x1, w.y1}};
        curve.Draw(*this);
    }
    // The view is a member of the fixture, which owns its lifetime. The empty override replaces
    // what the base class does once the window is gone.
    void PostNcDestroy() override {}
};

class TestAxesFrame : public CAxesFrame {
  public:
    void PostNcDestroy() override {}
};

// Holds a frame with a plot view in it, showing the world square from 0 to 10. The view is
// declared after the frame and so is destroyed before it; TearDown has taken the windows down by
// then.
class AxesViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Plot", WS_OVERLAPPED,
                                   CRect(0, 0, 520, 400), nullptr, 0));
        ASSERT_TRUE(view.CreateView(&frame, nullptr));
        frame.ShowWindow(SW_SHOW);
        view.OnInitialUpdate();
        view.SetWorldRect(FloatRect{0.0f, 0.0f, 10.0f, 10.0f}, true);
        // Handles the messages still queued, so the tests start from a settled layout.
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    TestAxesFrame frame;
    LineView view;
};

TEST_F(AxesViewTest, ViewCoversThePlotAreaAndTheFrameTheMargins) {
    CRect client;
    frame.GetClientRect(&client);
    EXPECT_EQ(frame.plotWidth, client.Width());
    EXPECT_EQ(frame.plotHeight, client.Height());
    EXPECT_TRUE(frame.decorationsShown);
    const PlotAxes& axes = view.GetAxes();
    CRect viewRect;
    view.GetWindowRect(&viewRect);
    frame.ScreenToClient(&viewRect);
    EXPECT_EQ(viewRect.left, axes.X().marginBefore);
    // The y axis runs upwards, so the margin after its end is the one at the top of the window;
    // the margin before its start lies at the bottom.
    EXPECT_EQ(viewRect.top, axes.Y().marginAfter);
    // An axis length is the distance between its first and last pixel, so the window is one pixel
    // larger: a length of 300 covers 301 columns.
    EXPECT_EQ(viewRect.Width(), axes.X().length + 1);
    EXPECT_EQ(viewRect.Height(), axes.Y().length + 1);
    // World corners at the axis ends.
    EXPECT_EQ(view.WorldToDevice({0.0f, 0.0f}), CPoint(0, 0));

    // The curve y = x runs through the middle of the plot area.
    CSurface shot;
    ASSERT_TRUE(view.RenderToSurface(shot));
    const CPoint mid = view.WorldToDevice({5.0f, 5.0f});
    // Plot pixels count up from the axis origin, surface rows down from the top. In a plot 301
    // pixels high, a device y of 100 is row 200.
    const int row = viewRect.Height() - 1 - mid.y;
    bool found = false;
    // The colour must match exactly, but the place may be one pixel off in either direction, since
    // rounding can move the line.
    for (int dx = -1; dx <= 1 && !found; ++dx)
        for (int dy = -1; dy <= 1 && !found; ++dy)
            found = shot.GetPixel(mid.x + dx, row + dy) == kCurveColour;
    EXPECT_TRUE(found);

    // The frame paints tick labels in the margin below the plot.
    CSurface whole;
    ASSERT_TRUE(frame.RenderToSurface(whole));
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    // Counts what differs from the window background. The scan starts two rows into the bottom
    // margin and stays within the plot's columns, so the labels beside the y axis do not add to
    // it.
    int dark = 0;
    for (int y = client.Height() - axes.Y().marginBefore + 2; y < client.Height(); ++y)
        for (int x = axes.X().marginBefore; x < client.Width() - axes.X().marginAfter; ++x)
            if (whole.GetPixel(x, y) != window) ++dark;
    EXPECT_GT(dark, 20);
}

TEST_F(AxesViewTest, ZoomHistoryOfTenAndNothingToGoBackTo) {
    std::vector<FloatRect> pushed;
    // Eleven zooms go into a history that holds ten. Each visible rectangle is noted before its
    // zoom, so the newest entry must be pushed[10], while pushed[0] has dropped out.
    for (int i = 0; i < 11; ++i) {
        pushed.push_back(view.GetVisibleRect());
        view.OnRubberBandDone(ViewCommand::kZoom, CRect(10, 10, 200 - 5 * i, 150 - 5 * i));
    }
    ZoomHistory history = view.GetZoomHistory();
    EXPECT_EQ(history.Count(), 10);
    FloatRect newest;
    ASSERT_TRUE(history.Pop(&newest));
    EXPECT_EQ(newest, pushed[10]);

    // Ends because each zoom back takes one entry off the history.
    while (view.GetZoomHistory().Count() > 0)
        view.OnRubberBandDone(ViewCommand::kZoomBack, CRect());
    // With an empty history, zoom back leaves this view as it is. CFloatView behaves differently:
    // there the same command shows twice the visible area.
    const FloatRect before = view.GetWorldRect();
    view.OnRubberBandDone(ViewCommand::kZoomBack, CRect());
    EXPECT_EQ(view.GetWorldRect(), before);
}

TEST_F(AxesViewTest, ClickHalvesTheVisibleAreaAndATallBandIsARectangle) {
    const FloatRect visible = view.GetVisibleRect();
    const CPoint click = view.WorldToDevice({4.0f, 6.0f});
    // A band of two by two pixels counts as a click. From a visible range of 0 to 10 on both axes,
    // a click at (4, 6) leads to x from 1.5 to 6.5 and y from 3.5 to 8.5.
    view.OnRubberBandDone(ViewCommand::kZoom, CRect(click.x, click.y, click.x + 2, click.y + 2));
    const FloatRect world = view.GetWorldRect();
    // The halving is measured from the visible rectangle, not from the world rectangle last asked
    // for.
    EXPECT_NEAR(world.x1 - world.x0, (visible.x1 - visible.x0) / 2, 0.05f);
    EXPECT_NEAR(world.y1 - world.y0, (visible.y1 - visible.y0) / 2, 0.05f);
    EXPECT_NEAR((world.x0 + world.x1) / 2, 4.0f, 0.05f);
    EXPECT_NEAR((world.y0 + world.y1) / 2, 6.0f, 0.05f);

    const CPoint a = view.WorldToDevice({3.0f, 4.0f});
    const CPoint b = view.WorldToDevice({3.1f, 7.0f});
    // Two pixels wide but three world units high: one short side alone does not make a click, so
    // the band's own narrow shape becomes the new range.
    view.OnRubberBandDone(ViewCommand::kZoom, CRect(a.x, a.y, a.x + 2, b.y));
    const FloatRect tall = view.GetWorldRect();
    EXPECT_GT(tall.y1 - tall.y0, 5.0f * (tall.x1 - tall.x0));
}

TEST_F(AxesViewTest, TheWheelMovesThePlotATickStepPerNotchShiftHorizontally) {
    // The rows run in order on one view. The last two belong together: the first half notch of -60
    // is kept, and the second completes -120, a full notch.
    struct Row {
        const char* name;
        int delta;
        UINT modifiers;
        int dx, dy;  // tick steps the shown range moves
    } rows[] = {
        {"one notch towards the user: a step down", -WHEEL_DELTA, 0, 0, -1},
        {"two notches in one turn: two steps", -2 * WHEEL_DELTA, 0, 0, -2},
        {"one notch away: a step up", WHEEL_DELTA, 0, 0, 1},
        {"with Shift: a step right", -WHEEL_DELTA, InputSim::kShift, 1, 0},
        {"with Shift, away: a step left", WHEEL_DELTA, InputSim::kShift, -1, 0},
        {"half a notch: nothing yet", -WHEEL_DELTA / 2, 0, 0, 0},
        {"the other half: a step", -WHEEL_DELTA / 2, 0, 0, -1},
    };
    const CPoint at(200, 150);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const FloatRect before = view.GetVisibleRect();
        // Pixels per tick step divided by pixels per world unit gives the step in world units: 50
        // pixels a step at 25 pixels a unit is 2 units. It is taken anew for each row, from the
        // mapping in force before the turn.
        const double stepX = view.GetAxes().X().pixelsPerStep / view.Mapping().scale[0];
        const double stepY = view.GetAxes().Y().pixelsPerStep / view.Mapping().scale[1];
        InputSim::Wheel(&view, at, row.delta, row.modifiers);
        WinApp::PumpUntilIdle();
        // What the window shows moves, by whole steps and never zooms.
        const FloatRect after = view.GetVisibleRect();
        EXPECT_NEAR((after.x0 - before.x0) / stepX, row.dx, 0.05);
        EXPECT_NEAR((after.y0 - before.y0) / stepY, row.dy, 0.05);
        EXPECT_NEAR(after.x1 - after.x0, before.x1 - before.x0, 1e-3f);
        EXPECT_NEAR(after.y1 - after.y0, before.y1 - before.y0, 1e-3f);
    }
    // Moving the plot with the wheel leaves no entries, so a later zoom back does not step through
    // scroll positions.
    EXPECT_EQ(view.GetZoomHistory().Count(), 0);
}

TEST_F(AxesViewTest, CtrlWheelZoomsAboutThePointerAndZoomBackUndoesIt) {
    const FloatRect start = view.GetVisibleRect();
    struct Row {
        const char* name;
        CPoint at;  // client pixels
        int delta;
        float zoom;
    } rows[] = {
        {"away from the user zooms in", CPoint(120, 90), WHEEL_DELTA, CAxesView::kWheelZoom},
        {"again, elsewhere", CPoint(300, 200), WHEEL_DELTA, CAxesView::kWheelZoom},
        {"towards the user zooms out", CPoint(200, 250), -WHEEL_DELTA,
         1.0f / CAxesView::kWheelZoom},
    };
    std::vector<FloatRect> before;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CRect client;
        view.GetClientRect(&client);
        // The plot's pixels run up from the axis origin.
        const FloatPoint under =
            view.DeviceToWorld(CPoint(row.at.x, client.Height() - 1 - row.at.y));
        // GetWorldRect answers the range asked for, GetVisibleRect the range the axes show. The
        // exact zoom factor holds for the first.
        const FloatRect asked = view.GetWorldRect();
        before.push_back(view.GetVisibleRect());
        InputSim::Wheel(&view, row.at, row.delta, InputSim::kControl);
        WinApp::PumpUntilIdle();
        // The range asked for shrinks or grows by the factor about the
        // point under the pointer; the axes show it rounded out to ticks.
        const FloatRect now = view.GetWorldRect();
        EXPECT_NEAR((asked.x1 - asked.x0) / (now.x1 - now.x0), row.zoom, 1e-3f);
        EXPECT_NEAR((asked.y1 - asked.y0) / (now.y1 - now.y0), row.zoom, 1e-3f);
        // The pointer keeps its relative place in the range. With the pointer at 4 in a range of 0
        // to 10 and a factor of 1.25, the new range is 0.8 to 8.8, and (4 - 0.8) / 8 is 0.4 as
        // before.
        EXPECT_NEAR((under.x - now.x0) / (now.x1 - now.x0),
                    (under.x - asked.x0) / (asked.x1 - asked.x0), 1e-3f);
        EXPECT_NEAR((under.y - now.y0) / (now.y1 - now.y0),
                    (under.y - asked.y0) / (asked.y1 - asked.y0), 1e-3f);
        const FloatRect shown = view.GetVisibleRect();
        EXPECT_LE(shown.x0, now.x0 + 1e-3f);
        EXPECT_GE(shown.x1, now.x1 - 1e-3f);
    }
    // Walks from the newest entry to the oldest. The index is tested before it is decremented, so
    // the unsigned counter stops after 0 without being used wrapped around.
    for (std::size_t i = before.size(); i-- > 0;) {
        SCOPED_TRACE(i);
        view.OnRubberBandDone(ViewCommand::kZoomBack, CRect());
        EXPECT_NEAR(view.GetVisibleRect().x0, before[i].x0, 0.05f);
        EXPECT_NEAR(view.GetVisibleRect().y1, before[i].y1, 0.05f);
    }
    EXPECT_NEAR(view.GetVisibleRect().x1, start.x1, 0.05f);
}

TEST_F(AxesViewTest, ExportKeepsTheScreenLayout) {
    const PlotMapping before = view.Mapping();
    const int lengthX = view.GetAxes().X().length;
    CRect viewRect;
    view.GetWindowRect(&viewRect);
    test_support::TempDir dir;
    CViewDataSourceImpl source(&view);
    std::string error;
    // One pixel format and one metafile format. After each export the mapping, the axis length and
    // the window position must be what they were before.
    for (int kind : {kPicturePng, kPictureEmf}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(
            source.SaveToPath(dir.File("plot" + std::to_string(kind)), kind, CSize(), &error))
            << error;
        EXPECT_FALSE(view.IsExporting());
        EXPECT_EQ(view.Mapping().scale[0], before.scale[0]);
        EXPECT_EQ(view.Mapping().offset[1], before.offset[1]);
        EXPECT_EQ(view.GetAxes().X().length, lengthX);
        CRect after;
        view.GetWindowRect(&after);
        EXPECT_EQ(after, viewRect);
    }
    const auto png = views_test::ReadBytes(dir.File("plot" + std::to_string(kPicturePng)));
    ASSERT_GT(png.size(), 24u);
    // A PNG has its width at byte 16, after the 8-byte signature and the length and type of the
    // first chunk. The empty CSize passed above leads to twice the plot width, which is that of
    // the frame's whole client area.
    EXPECT_EQ(views_test::BigEndian32(png, 16), std::uint32_t(2 * frame.plotWidth));
}

TEST_F(AxesViewTest, PrintsToAPdfFileAndKeepsTheScreenLayout) {
    test_support::TempDir dir;
    const PlotMapping before = view.Mapping();
    ASSERT_TRUE(view.PrintToPdf(dir.File("plot.pdf")));
    const auto bytes = views_test::ReadBytes(dir.File("plot.pdf"));
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "%PDF");
    EXPECT_EQ(view.Mapping().scale[1], before.scale[1]);
    EXPECT_EQ(view.Mapping().offset[0], before.offset[0]);

    // The printed page, rendered by a PDF reader, shows the screen's
    // picture laid out for the page: the curve y = x, a straight rising
    // line across the plot area, which fills most of the page's width.
    const std::string prefix = dir.File("page");
    // Renders page 1 at 100 dots per inch. With -singlefile no page number is added to the name,
    // so the result is the prefix plus .ppm, which is read below.
    ASSERT_EQ(RunProgram({"pdftoppm", "-r", "100", "-f", "1", "-l", "1", "-singlefile",
                          dir.File("plot.pdf"), prefix}),
              0)
        << "pdftoppm (poppler-utils, installed by scripts/setup) renders the page";
    Pixmap page;
    ASSERT_TRUE(ReadPpm(prefix + ".ppm", &page));
    const CurveShape printed =
        RedShape(page.width, page.height, [&](int x, int y) { return page.At(x, y); });
    CSurface screen;
    ASSERT_TRUE(view.RenderToSurface(screen));
    const CurveShape shown = RedShape(screen.Width(), screen.Height(), [&](int x, int y) {
        const COLORREF c = screen.GetPixel(x, y);
        return std::array<int, 3>{GetRValue(c), GetGValue(c), GetBValue(c)};
    });
    // The counts are asserted first, because a correlation over a handful of pixels says nothing
    // about the line.
    ASSERT_GT(printed.count, 50);
    ASSERT_GT(shown.count, 50);
    EXPECT_GT(printed.rising, 0.99) << "x and height grow together along the curve";
    EXPECT_GT(shown.rising, 0.99);
    EXPECT_GT(printed.width, page.width / 2);
    EXPECT_GT(shown.width, screen.Width() / 2);
}

TEST_F(AxesViewTest, TooSmallAWindowShowsOnlyThePlainPlot) {
    frame.MoveWindow(0, 0, 60, 50);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(frame.decorationsShown);
    // A window smaller than the margins must not lead to a negative axis length.
    EXPECT_GE(view.GetAxes().X().length, 0);
}

// ---------------------------------------------------------------------------
// The plot control

class NotifyParent : public views_test::TestFrame {
  public:
    // Takes the message to carry a PlotNotify, which holds here because the plot control is the
    // one child that reports to this parent. The data is copied, so the test can read it after the
    // call has returned.
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT*) override {
        last = *reinterpret_cast<const PlotNotify*>(lParam);
        ++count;
        return true;
    }
    PlotNotify last;
    int count = 0;
};

TEST(AxesCtrl, BandIsReportedInPlotPixelsFromTheAxisOrigin) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    NotifyParent parent;
    ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "Dialog", WS_OVERLAPPED,
                                CRect(0, 0, 420, 320), nullptr, 0));
    CAxesCtrl ctrl(3, "t", "(s)", "v", "(V)");
    ASSERT_TRUE(ctrl.Create(CRect(10, 10, 310, 230), &parent, 1200));
    parent.ShowWindow(SW_SHOW);
    WinApp::PumpUntilIdle();
    CRect window;
    ctrl.GetWindowRect(&window);
    // The control asked for is 300 by 220 pixels; its window comes out 4 larger in each direction.
    EXPECT_EQ(window.Width(), 304);
    EXPECT_EQ(window.Height(), 224);
    ASSERT_TRUE(ctrl.IsShown());

    const CRect limit = ctrl.BandLimit();
    // Both points are offsets from the limit's corner, so the press starts a band and the release
    // needs no clamping.
    const CPoint from(limit.left + 20, limit.top + 30), to(limit.left + 120, limit.top + 90);
    // The steps must be queued before the press: the press starts the band's own tracking, and the
    // script supplies the move and the release that end it.
    test_support::ModalScript::Run({
        [&] { InputSim::MouseMove(&ctrl, to, true); },
        [&] { InputSim::MouseUp(&ctrl, to); },
    });
    InputSim::MouseDown(&ctrl, from);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(parent.count, 1);
    EXPECT_EQ(parent.last.hdr.code, kPlotNotifyLeft);
    EXPECT_EQ(parent.last.hdr.idFrom, 1200u);
    const PlotAxes& axes = ctrl.GetAxes();
    const int h = ctrl.PlotSize().cy;
    EXPECT_EQ(parent.last.left, from.x - axes.X().marginBefore - 2);
    EXPECT_EQ(parent.last.right, to.x - axes.X().marginBefore - 2);
    // Reported heights count up from the axis origin. With h = 220, a bottom margin of 40 and a
    // press at y = 50, the top is 133. The release 60 pixels further down gives 73, so top is
    // greater than bottom here.
    EXPECT_EQ(parent.last.top, h - axes.Y().marginBefore - from.y + 3);
    EXPECT_EQ(parent.last.bottom, h - axes.Y().marginBefore - to.y + 3);

    // A press outside the plot area starts nothing.
    InputSim::Click(&ctrl, CPoint(1, 1));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(parent.count, 1);
    parent.DestroyWindow();
    WinApp::PumpUntilIdle();
}

// ---------------------------------------------------------------------------
// The stand-alone plot view and curves

class AloneView : public CAxesViewAlone {
  public:
    void PostNcDestroy() override {}
};

TEST(AxesViewAlone, ZoomBackTwiceAfterOneZoomDoesNothingTheSecondTime) {
    ASSERT_TRUE(views_test::UseOffscreenPlatform());
    views_test::TestFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Plot", WS_OVERLAPPED, CRect(0, 0, 480, 360),
                               nullptr, 0));
    AloneView view;
    view.SetAxisCaptions("t", "(s)", "i", "(A)");
    ASSERT_TRUE(view.CreateView(&frame, nullptr));
    frame.ShowWindow(SW_SHOW);
    frame.RecalcLayout();
    view.OnInitialUpdate();
    view.SetWorldRect(FloatRect{0, 0, 8, 4}, true);
    WinApp::PumpUntilIdle();
    const FloatRect start = view.GetWorldRect();
    view.OnRubberBandDone(ViewCommand::kZoom, CRect(100, 80, 200, 160));
    EXPECT_NE(view.GetWorldRect(), start);
    // Goes through the command route, while the zoom above was handed straight to the view; both
    // must work on the same history.
    view.OnCmdMsg(ViewCommand::kZoomBack, 0, nullptr, nullptr);
    EXPECT_EQ(view.GetWorldRect(), start);
    view.OnCmdMsg(ViewCommand::kZoomBack, 0, nullptr, nullptr);
    EXPECT_EQ(view.GetWorldRect(), start);

    // Zoom mode toggles with the command and leaves with Escape.
    view.OnCmdMsg(ViewCommand::kZoom, 0, nullptr, nullptr);
    EXPECT_TRUE(view.InZoomMode());
    InputSim::PressKey(&view, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(view.InZoomMode());

    // A window of 10 x 10 pixels: no decorations, but a painted background.
    frame.MoveWindow(0, 0, 10, 10);
    frame.RecalcLayout();
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(view.IsShown());
    // The window goes while both objects still exist. On return the view would be destroyed before
    // the frame, because locals are destroyed in reverse order.
    frame.DestroyWindow();
    WinApp::PumpUntilIdle();
}

TEST(PlotCurve, BoundsAndPens) {
    PlotCurve empty;
    // No points give an inverted rectangle: the largest float as minimum and its negative as
    // maximum. Any point taken into it with min and max replaces both ends.
    const FloatRect none = empty.GetBounds();
    EXPECT_EQ(none.x0, 3.4028235e38f);
    EXPECT_EQ(none.y0, 3.4028235e38f);
    EXPECT_EQ(none.x1, -3.4028235e38f);
    EXPECT_EQ(none.y1, -3.4028235e38f);

    PlotCurve curve;
    curve.points = {{1, 5}, {-2, 3}, {4, -1}};
    const FloatRect b = curve.GetBounds();
    EXPECT_EQ(b, (FloatRect{-2, -1, 4, 5}));

    // Indices 0 to 14 share the palette's pens, and an index on either side of that range gives
    // the curve a pen of its own.
    struct Row {
        const char* name;
        int index;
        bool own;
    } rows[] = {{"last palette pen", 14, false},
                {"first palette pen", 0, false},
                {"index 15", 15, true},
                {"index -1", -1, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CurvePenStyle style{row.index, RGB(1, 2, 3), 2, PS_SOLID};
        CCurvePen pen(style);
        EXPECT_EQ(pen.IsOwn(), row.own);
        curve.SetStyle(style);
        const CurvePenStyle read = curve.GetPenStyle();
        if (row.own) {
            // An index outside the palette is read back as -1, whatever it was: 15 does not
            // survive the round trip.
            EXPECT_EQ(read.index, -1);
            EXPECT_EQ(read.colour, RGB(1, 2, 3));
            EXPECT_EQ(pen.GetPen()->Value().colour, RGB(1, 2, 3));
        } else {
            // The same pen object, not an equal one. Series pens count from 1 and curve indices
            // from 0, so index 14 is SeriesPen(15).
            EXPECT_EQ(pen.GetPen(), &CurrentPalette().SeriesPen(row.index + 1));
            EXPECT_EQ(read.colour, CurrentPalette().SeriesPen(row.index + 1).Value().colour);
        }
    }
}

}  // namespace
