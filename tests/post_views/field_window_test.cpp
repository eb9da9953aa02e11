// The field window on solved examples: the picture checked pixel by pixel
// against the analytic field of the coaxial capacitor, zooming, splitting,
// contour editing by mouse and command, the commands' states, refused
// settings, and the picture state saved and loaded through the commands.

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/win/clipboard.h"
#include "platform/win/file_dialog.h"
#include "platform/win/image_io.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/print_dc.h"
#include "platform/win/print_preview.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/contour_integration.h"
#include "post/local_values.h"
#include "post/picture_settings.h"
#include "post/post_mesh.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/legend_wnd.h"
#include "post/views/local_values_chapter.h"
#include "post/views/values_wnd.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/win/modal_script.h"
#include "ui/docking_wnd.h"
#include "ui/view_palette.h"
#include "views/view_data_source.h"

namespace {

using namespace ShowSpace;
namespace Cmd = FieldCommand;

constexpr double kInnerRadius = 0.01, kOuterRadius = 0.02,
                 kU = 100.0;  // the coaxial example (metres, volts)

double CoaxRadiusAt(double volts) {
    return kOuterRadius * std::exp(-volts / kU * std::log(kOuterRadius / kInnerRadius));
}

// The four axis directions from the capacitor's axis (x right, y up).
constexpr int kRays[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

using post_views_test::MainFrame;

// A field window on a solved example inside a main frame, as the field
// template makes it.
class FieldWindowTest : public ::testing::Test {
  protected:
    static post_test::SolvedExample& Coax() {
        static post_test::SolvedExample coax("coaxial");
        return coax;
    }
    static post_test::SolvedExample& TwoLayers() {
        static post_test::SolvedExample layers("two_layers");
        return layers;
    }
    static post_test::SolvedExample& TwoLayerCapacitor() {
        static post_test::SolvedExample capacitor(post_test::TwoLayer::Example());
        return capacitor;
    }

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 900, 700);
        main.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    void Open(post_test::SolvedExample& example, CSize size = CSize(700, 560)) {
        ASSERT_TRUE(example.Ok()) << example.Error();
        doc = &example.Doc();
        frame = CreateFieldWindow(doc, &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(doc, true);
        frame->MoveWindow(0, 0, size.cx, size.cy);
        WinApp::PumpUntilIdle();
        view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
        view->ZoomToFit();
        WinApp::PumpUntilIdle();
    }

    // Metres to the document's display units and back.
    double Units() const { return doc->GetUnitsPerMetre(); }

    // The client pixel of a world point.
    CPoint At(FieldView* v, double x, double y) const {
        const CPoint d = v->WorldToDevice(static_cast<float>(x), static_cast<float>(y));
        return CPoint(d.x, v->ClientHeight() - 1 - d.y);
    }
    CPoint AtMetres(FieldView* v, double x, double y) const {
        return At(v, x * Units(), y * Units());
    }

    // The distance from the axis (metres) of a client pixel's centre.
    double RadiusOfPixel(CPoint client) const {
        const FloatPoint w = view->DeviceToWorld(client.x, view->ClientHeight() - 1 - client.y);
        return std::hypot(static_cast<double>(w.x), static_cast<double>(w.y)) / Units();
    }

    // The step along a ray from the centre pixel at which the view shows
    // the analytic isopotential of `volts` (the pixel it maps that point
    // to).
    int Step(const int d[2], CPoint centre, double volts) const {
        const double r = CoaxRadiusAt(volts);
        const CPoint at = AtMetres(view, d[0] * r, d[1] * r);
        return d[0] != 0 ? (at.x - centre.x) * d[0] : (centre.y - at.y) * d[1];
    }

    // The picture of a view as it paints (monochrome off, the screen
    // palette).
    CSurface Picture(FieldView* v) {
        CSurface surface(v->ClientWidth(), v->ClientHeight());
        CDC dc;
        dc.AttachSurface(&surface);
        dc.FillSolidRect(CRect(0, 0, v->ClientWidth(), v->ClientHeight()), RGB(255, 255, 255));
        v->PrepareDC(&dc);
        v->OnDraw(&dc);
        return surface;
    }

    CCmdUI State(FieldView* v, UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        v->OnCmdMsg(id, -1, &ui, nullptr);
        return ui;
    }
    void Command(FieldView* v, UINT id) { v->SendMessage(WM_COMMAND, id, 0); }

    // A left press at `from` and release at `to` (client pixels), as the
    // user makes it: the press starts a band that waits for the release.
    void Drag(FieldView* v, CPoint from, CPoint to) {
        test_support::ModalScript::Run({
            [=] { InputSim::MouseMove(v, to, true); },
            [=] { InputSim::MouseUp(v, to, false); },
        });
        InputSim::MouseDown(v, from, false);
        WinApp::PumpUntilIdle();
    }
    // The point of the rectangle (metres) farthest from every model edge
    // (on a grid of 50 x 50 points), where a click in contour mode finds the
    // block and no edge.
    CPoint AtMetres(FieldView* v, FloatPoint metres) const {
        return AtMetres(v, metres.x, metres.y);
    }
    FloatPoint FarthestFromEdges(double x0, double x1, double y0, double y1) const {
        FloatPoint best{};
        double bestDistance = -1.0;
        for (int i = 1; i < 50; ++i)
            for (int j = 1; j < 50; ++j) {
                const double x = x0 + (x1 - x0) * i / 50.0, y = y0 + (y1 - y0) * j / 50.0;
                const FloatPoint p{static_cast<float>(x * Units()),
                                   static_cast<float>(y * Units())};
                double nearest = 1e300;
                for (const PostEdge& e : doc->m_Edges) {
                    if (e.StartVertex() == nullptr || e.EndVertex() == nullptr) continue;
                    CLinePart part;
                    part.start = {e.StartVertex()->point.x, e.StartVertex()->point.y};
                    part.end = {e.EndVertex()->point.x, e.EndVertex()->point.y};
                    nearest = std::min(nearest, DistanceToLinePart(p, part));
                }
                if (nearest > bestDistance) {
                    bestDistance = nearest;
                    best = FloatPoint{static_cast<float>(x), static_cast<float>(y)};
                }
            }
        return best;
    }
    void ClickAt(FieldView* v, CPoint at) {
        test_support::ModalScript::Run({[=] { InputSim::MouseUp(v, at, false); }});
        InputSim::MouseDown(v, at, false);
        WinApp::PumpUntilIdle();
    }

    // Puts the view in contour mode (through its command).
    void ContourMode(FieldView* v) {
        if (!v->IsContourMode()) Command(v, Cmd::kContourMode);
        ASSERT_TRUE(v->IsContourMode());
    }

    static int PartCount(const CContour& c) {
        int n = 0;
        c.ForEachBranch([&n](CBranch* b) { n += b->PartCount(); });
        return n;
    }

    MainFrame main;
    ShowDoc* doc = nullptr;
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;
};

// ---------------------------------------------------------------------------
// The picture against the analytic field

// The client radius (pixels, from the picture's centre pixel) at which the
// colour changes along the four axis rays, between the two conductors.
struct RayEdges {
    std::vector<double> radii;  // world radius (metres) of each colour change
};

// The window is small enough that a pixel (about 0.14 mm) is larger than
// the finite elements' error in the position of an isopotential (0.3 % of
// the voltage, about 0.05 mm here).
const CSize kProbeWindow(460, 380);

TEST_F(FieldWindowTest, ColourBandEdgesLieOnTheAnalyticIsopotentials) {
    Open(Coax(), kProbeWindow);
    // 12 levels over 0..100 V: ten classes 10 V wide, edges at 10, 20, ... 90 V.
    PictureSettings s = view->GetPictureSettings();
    s.levels = 12;
    s.range[0][0] = 0.0f;
    s.range[0][1] = 100.0f;
    view->ApplyPictureSettings(FieldView::kColourMap, 0, 0, 0, s);
    ASSERT_EQ(view->GetPictureSettings().levels, 12);
    const CSurface picture = Picture(view);
    EXPECT_EQ(view->GetLastPictureStatus(), 0);

    const double pixel = 1.0 / (view->ScaleX() / Units());  // metres per pixel
    ASSERT_LT(pixel, 2e-4) << "the window shows the capacitor large enough";
    const CPoint centre = AtMetres(view, 0.0, 0.0);
    for (const auto& d : kRays) {
        SCOPED_TRACE(testing::Message() << "ray " << d[0] << "," << d[1]);
        // Where the colour changes: between the centres of the last pixel of
        // one colour and the first of the next (metres from the axis).
        std::vector<double> changes;
        COLORREF last = CLR_INVALID;
        double lastRadius = 0.0;
        const int from = static_cast<int>(kInnerRadius / pixel) + 3,
                  to = static_cast<int>(kOuterRadius / pixel) - 3;
        for (int k = from; k <= to; ++k) {
            const CPoint at(centre.x + d[0] * k, centre.y - d[1] * k);
            const COLORREF c = picture.GetPixel(at.x, at.y);
            const double r = RadiusOfPixel(at);
            if (last != CLR_INVALID && c != last) changes.push_back(0.5 * (r + lastRadius));
            last = c;
            lastRadius = r;
        }
        ASSERT_EQ(changes.size(), 9u) << "one change per class edge";
        for (int i = 0; i < 9; ++i) {
            // Outwards the potential falls: 90 V first.
            const double volts = 90.0 - 10.0 * i;
            EXPECT_NEAR(changes[static_cast<std::size_t>(i)], CoaxRadiusAt(volts), pixel)
                << "edge of " << volts << " V";
        }
    }
}

TEST_F(FieldWindowTest, TheIsolineThroughFiftyVoltsIsTheAnalyticCircle) {
    Open(Coax(), kProbeWindow);
    // Lines lie at half-odd multiples of the step: step 20 V draws 10, 30,
    // 50, 70 and 90 V.
    PictureSettings s = view->GetPictureSettings();
    s.isolineStep = 20.0f;
    view->ApplyPictureSettings(FieldView::kIsolines, 0, 0, 0, s);
    const CSurface picture = Picture(view);
    const double pixel = 1.0 / (view->ScaleX() / Units());
    const CPoint centre = AtMetres(view, 0.0, 0.0);
    for (const auto& d : kRays) {
        SCOPED_TRACE(testing::Message() << "ray " << d[0] << "," << d[1]);
        // Lines on white: every pixel that is not white belongs to one (the
        // conductors' circles are left out).
        std::vector<int> hits;
        for (int k = static_cast<int>(kInnerRadius / pixel) + 3;
             k < static_cast<int>(kOuterRadius / pixel) - 3; ++k)
            if (picture.GetPixel(centre.x + d[0] * k, centre.y - d[1] * k) != RGB(255, 255, 255))
                hits.push_back(k);
        ASSERT_EQ(hits.size(), 5u) << "the lines of 10, 30, 50, 70 and 90 V";
        // Inwards: 10 V is the outermost.
        EXPECT_LE(std::abs(hits[2] - Step(d, centre, 50.0)), 1) << "the 50 V line";
        for (int i = 0; i < 5; ++i)
            EXPECT_LE(
                std::abs(hits[static_cast<std::size_t>(i)] - Step(d, centre, 90.0 - 20.0 * i)), 1);
    }
}

TEST_F(FieldWindowTest, ZoomKeepsColourRangesAndRederivesTheSteps) {
    Open(TwoLayers());
    PictureSettings s = view->GetPictureSettings();
    s.range[0][0] = 0.0f;
    s.range[0][1] = 10.0f;
    view->ApplyPictureSettings(FieldView::kColourMap | FieldView::kIsolines, 0, 0, 0, s);
    const PictureSettings before = view->GetPictureSettings();
    // A band over the second layer (x 60..90 mm), where the potential only
    // runs from 0 to 0.9 V.
    const CPoint a = AtMetres(view, 0.060, 0.005), b = AtMetres(view, 0.090, 0.015);
    Command(view, Cmd::kZoomMode);
    ASSERT_TRUE(view->IsZoomMode());
    Drag(view, a, b);
    const PictureSettings after = view->GetPictureSettings();
    EXPECT_LT(view->GetVisibleWorldRect().x1 - view->GetVisibleWorldRect().x0,
              0.5f * (doc->GetExtent().x1 - doc->GetExtent().x0));
    EXPECT_EQ(after.range[0][0], before.range[0][0]);
    EXPECT_EQ(after.range[0][1], before.range[0][1]);
    EXPECT_LT(after.gridStep, before.gridStep) << "the arrows' grid follows the region";
    EXPECT_LT(after.isolineStep, 0.5f * before.isolineStep) << "the isolines follow its values";
    EXPECT_TRUE(ValidatePictureSettings(after, view->GetVisibleWorldRect()).Ok());
    // Zoom to fit leaves zoom mode.
    Command(view, Cmd::kZoomFit);
    EXPECT_FALSE(view->IsZoomMode());
}

// The box of the pixels a view shows in its client area that differ from
// the picture's background (its scroll bars left out); empty when none.
CRect PictureBox(FieldView* v) {
    CSurface shown;
    EXPECT_TRUE(v->RenderToSurface(shown));
    const COLORREF background = ScreenColourPalette().m_background;
    CRect box;
    bool any = false;
    for (int y = 0; y < v->ClientHeight() && y < shown.Height(); ++y) {
        for (int x = 0; x < v->ClientWidth() && x < shown.Width(); ++x) {
            if (shown.GetPixel(x, y) == background) continue;
            if (!any) box = CRect(x, y, x, y);
            any = true;
            box.left = std::min<LONG>(box.left, x);
            box.right = std::max<LONG>(box.right, x);
            box.top = std::min<LONG>(box.top, y);
            box.bottom = std::max<LONG>(box.bottom, y);
        }
    }
    return box;
}

// A fitted picture leaves the fit margin (a tenth of the model's size on
// each side) on the axis that limits it and is centred on the other.
void ExpectFitted(FieldView* v) {
    const CRect box = PictureBox(v);
    ASSERT_FALSE(box.IsRectEmpty()) << "the view shows a picture";
    const int cx = v->ClientWidth(), cy = v->ClientHeight();
    const int left = box.left, right = cx - 1 - box.right;
    const int top = box.top, bottom = cy - 1 - box.bottom;
    EXPECT_LE(std::abs(left - right), 2) << "centred across: " << left << " " << right;
    EXPECT_LE(std::abs(top - bottom), 2) << "centred up and down: " << top << " " << bottom;
    // The coaxial model is as wide as it is high: the shorter side limits.
    const int side = std::min(cx, cy);
    const double margin = (side - 1) * 0.1 / 1.2;
    const int tight = cx <= cy ? std::min(left, right) : std::min(top, bottom);
    const int loose = cx <= cy ? std::min(top, bottom) : std::min(left, right);
    EXPECT_NEAR(tight, margin, 2.0) << "the picture meets the margins of the shorter side";
    EXPECT_GE(loose, margin - 2.0);
}

TEST_F(FieldWindowTest, AFittedPictureFollowsTheWindowAndAZoomedOneKeepsItsScale) {
    Open(Coax());
    EXPECT_TRUE(view->FollowsWindow()) << "a new window's picture is fitted";
    struct Shape {
        const char* name;
        CSize size;  // the frame's size; empty: maximised in the main window
    };
    const Shape shapes[] = {
        {"wider than high", CSize(820, 430)},
        {"higher than wide", CSize(430, 640)},
        {"maximised", CSize()},
        {"restored small", CSize(360, 300)},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        if (shape.size.cx == 0) {
            main.MDIMaximize(frame);
        } else {
            if (frame->IsZoomed()) frame->ShowWindow(SW_RESTORE);
            frame->MoveWindow(0, 0, shape.size.cx, shape.size.cy);
        }
        WinApp::PumpUntilIdle();
        if (shape.size.cx == 0) ASSERT_TRUE(frame->IsZoomed());
        ExpectFitted(view);
    }

    // Zoomed in on purpose: a resize keeps the scale and the bottom-left
    // point of the picture.
    const UINT zoomCommands[] = {Cmd::kZoomIn, Cmd::kZoomOut, Cmd::kZoomFit};
    for (UINT id : zoomCommands) EXPECT_TRUE(State(view, id).m_bEnabled) << id;
    Command(view, Cmd::kZoomIn);
    EXPECT_FALSE(view->FollowsWindow());
    const float scale = view->ScaleX();
    const FloatPoint corner = view->DeviceToWorld(0, 0);
    frame->MoveWindow(0, 0, 600, 520);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(view->ScaleX(), scale);
    const FloatPoint after = view->DeviceToWorld(0, 0);
    EXPECT_NEAR(after.x, corner.x, 1.0 / scale);
    EXPECT_NEAR(after.y, corner.y, 1.0 / scale);

    // Zooming back to the fitted picture follows the window again.
    Command(view, Cmd::kZoomOut);
    EXPECT_TRUE(view->FollowsWindow());
    frame->MoveWindow(0, 0, 640, 420);
    WinApp::PumpUntilIdle();
    ExpectFitted(view);

    // So does Zoom to Fit after a zoom the history no longer leads back from.
    Command(view, Cmd::kZoomIn);
    frame->MoveWindow(0, 0, 500, 600);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(view->FollowsWindow());
    Command(view, Cmd::kZoomFit);
    EXPECT_TRUE(view->FollowsWindow());
    ExpectFitted(view);
    frame->MoveWindow(0, 0, 700, 460);
    WinApp::PumpUntilIdle();
    ExpectFitted(view);
}

TEST_F(FieldWindowTest, MonochromeDrawsTheColourMapInGreysAndEscapeLeavesZoomMode) {
    Open(Coax());
    view->SetPictureLayers(1, 0, nullptr, -1, -1);
    const CPoint probe = AtMetres(view, 0.015, 0.0);
    auto isGrey = [](COLORREF c) {
        return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
    };
    EXPECT_FALSE(isGrey(Picture(view).GetPixel(probe.x, probe.y)));
    Command(view, Cmd::kMonochrome);
    EXPECT_EQ(State(view, Cmd::kMonochrome).m_nCheck, 1);
    const CSurface grey = Picture(view);
    EXPECT_TRUE(isGrey(grey.GetPixel(probe.x, probe.y)));
    EXPECT_NE(grey.GetPixel(probe.x, probe.y), RGB(255, 255, 255));
    Command(view, Cmd::kMonochrome);
    EXPECT_FALSE(isGrey(Picture(view).GetPixel(probe.x, probe.y)));

    Command(view, Cmd::kZoomMode);
    ASSERT_TRUE(view->IsZoomMode());
    view->SetFocus();
    InputSim::PressKey(view, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(view->IsZoomMode());
}

// The columns of a printed page that hold anything but white.
std::vector<bool> InkedColumns(const CSurface& page) {
    std::vector<bool> inked(static_cast<std::size_t>(page.Width()), false);
    for (int x = 0; x < page.Width(); ++x)
        for (int y = 0; y < page.Height() && !inked[static_cast<std::size_t>(x)]; ++y)
            inked[static_cast<std::size_t>(x)] = page.GetPixel(x, y) != RGB(255, 255, 255);
    return inked;
}

TEST_F(FieldWindowTest, APrintWithoutLegendTakesThePageAndWithOneLeavesItsShare) {
    Open(Coax());
    view->SetPictureLayers(1, 0, nullptr, -1, -1);
    frame->ClosePane(FieldFrame::kLegendPane);
    auto print = [this] {
        CSurface page(600, 800);
        CDC dc;
        dc.AttachSurface(&page, 72, 72);
        dc.FillSolidRect(CRect(0, 0, 600, 800), RGB(255, 255, 255));
        dc.SetPrinting(true);
        view->OnPrint(&dc);
        return page;
    };
    const FloatRect before = view->GetVisibleWorldRect();
    const std::vector<bool> alone = InkedColumns(print());
    EXPECT_EQ(view->GetVisibleWorldRect(), before) << "the screen keeps its zoom";
    int rightmostAlone = 0;
    for (int x = 0; x < 600; ++x)
        if (alone[static_cast<std::size_t>(x)]) rightmostAlone = x;
    EXPECT_GT(rightmostAlone, 450) << "the annulus spans the page width";

    ASSERT_NE(frame->GetPane(FieldFrame::kLegendPane), nullptr);
    WinApp::PumpUntilIdle();
    const std::vector<bool> shared = InkedColumns(print());
    // The picture is the first run of inked columns; the legend's bar and
    // labels lie right of it, after a gap.
    int x = 0;
    while (x < 600 && !shared[static_cast<std::size_t>(x)]) ++x;
    while (x < 600 && shared[static_cast<std::size_t>(x)]) ++x;
    const int pictureRight = x - 1;
    int legendInk = 0;
    for (; x < 600; ++x) legendInk += shared[static_cast<std::size_t>(x)] ? 1 : 0;
    EXPECT_LT(pictureRight, rightmostAlone - 20) << "the picture left room for the legend";
    EXPECT_GT(legendInk, 10) << "the legend printed beside it";
}

// The isolines crossed along rays from the centre of the annulus that a
// picture shows inside `area`: the runs of inked pixels between 0.6 and
// 0.95 of the outer radius (the conductors' circles left out), per ray.
std::vector<int> IsolinesOnRays(const CSurface& picture, const CRect& area) {
    const auto inked = [&](int x, int y) {
        const COLORREF c = picture.GetPixel(x, y);
        return std::min({GetRValue(c), GetGValue(c), GetBValue(c)}) < 235;
    };
    CRect box;
    bool any = false;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (inked(x, y)) {
                if (!any) box = CRect(x, y, x, y);
                any = true;
                box.left = std::min<LONG>(box.left, x);
                box.right = std::max<LONG>(box.right, x);
                box.top = std::min<LONG>(box.top, y);
                box.bottom = std::max<LONG>(box.bottom, y);
            }
    std::vector<int> counts;
    if (!any) return counts;
    const double cx = 0.5 * (box.left + box.right), cy = 0.5 * (box.top + box.bottom);
    const double outer = 0.25 * (box.Width() + box.Height());
    for (int ray = 0; ray < 24; ++ray) {
        const double a = 2 * 3.14159265358979 * (ray + 0.5) / 24;
        int runs = 0;
        bool in = false;
        for (double r = 0.6 * outer; r < 0.95 * outer; r += 0.25) {
            const bool now = inked(static_cast<int>(std::lround(cx + r * std::cos(a))),
                                   static_cast<int>(std::lround(cy - r * std::sin(a))));
            runs += now && !in ? 1 : 0;
            in = now;
        }
        counts.push_back(runs);
    }
    return counts;
}

// The print preview shows the picture whole: every isoline the screen
// shows crosses every ray of the previewed page too (a page shrunk into
// the preview window without losing the thin lines' pixels).
TEST_F(FieldWindowTest, PrintPreviewShowsTheIsolinesWhole) {
    Open(Coax());
    view->SetPictureLayers(3, -1, nullptr, -1, 0);  // isolines alone
    WinApp::PumpUntilIdle();
    ASSERT_EQ(view->GetPictureLayers(), FieldView::kIsolines);
    CSurface screen;
    ASSERT_TRUE(view->RenderToSurface(screen));
    const std::vector<int> onScreen =
        IsolinesOnRays(screen, CRect(0, 0, view->ClientWidth(), view->ClientHeight()));
    ASSERT_EQ(onScreen.size(), 24u);
    ASSERT_GE(*std::min_element(onScreen.begin(), onScreen.end()), 8) << "the lines to count";

    Command(view, ViewCommand::kPrintPreview);
    CPrintPreviewWnd* preview = CPrintPreviewWnd::Current();
    ASSERT_NE(preview, nullptr);
    CSurface shown;
    ASSERT_TRUE(preview->RenderToSurface(shown));
    const CRect page = preview->GetPageRect();
    ASSERT_LT(page.Height(), 1100) << "the page is shown smaller than it was drawn";
    CRect inside = page;
    inside.DeflateRect(2, 2);  // the page's outline left out
    // A ray's ends may meet a line or miss it by a pixel: one line either
    // way.
    const std::vector<int> previewed = IsolinesOnRays(shown, inside);
    ASSERT_EQ(previewed.size(), onScreen.size());
    for (std::size_t ray = 0; ray < onScreen.size(); ++ray)
        EXPECT_LE(std::abs(previewed[ray] - onScreen[ray]), 1)
            << "ray " << ray << ": " << previewed[ray] << " lines, the screen " << onScreen[ray];
    preview->DestroyWindow();
    WinApp::PumpUntilIdle();
}

// A page as the print command prints it: A4 at `dpi`.
CSurface PrintedPage(FieldView* v, int dpi) {
    CPrintDC dc;
    CPrintDC::PageSetup setup;
    setup.dpi = dpi;
    EXPECT_TRUE(dc.StartPreview("page", setup));
    EXPECT_TRUE(dc.StartPage());
    v->OnPrint(&dc);
    dc.EndPage();
    std::vector<CSurface> pages = dc.TakePreviewPages();
    dc.AbortDoc();
    return pages.empty() ? CSurface() : std::move(pages.front());
}

// The rows of a page that hold ink between two columns.
std::pair<int, int> InkedRows(const CSurface& page, int left, int right) {
    int top = -1, bottom = -1;
    for (int y = 0; y < page.Height(); ++y)
        for (int x = left; x <= right; ++x)
            if (page.GetPixel(x, y) != RGB(255, 255, 255)) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return {top, bottom};
}

// A printed page with the legend looks like the window: the legend at the
// picture's right, as high as beside the picture on the screen (not
// stretched over a portrait page), and its texts as large on paper as on
// the screen, whatever the printer's resolution.
TEST_F(FieldWindowTest, APrintedPageLaysOutPictureAndLegendAsTheWindowDoes) {
    Open(Coax());
    CLegendWnd* legend = frame->GetLegendPane();
    ASSERT_NE(legend, nullptr) << "a new window shows its legend";
    legend->Refresh(true);
    WinApp::PumpUntilIdle();
    const LegendLayout screen = legend->GetLayout();
    const double screenTitle = (screen.titleFirst.bottom - screen.titleFirst.top) / 96.0;
    const double screenPicture = PictureBox(view).Height();

    for (int dpi : {96, 300}) {
        SCOPED_TRACE(dpi);
        const CSurface page = PrintedPage(view, dpi);
        ASSERT_GT(page.Width(), 0);
        const LegendLayout printed = legend->GetLayout();
        // The title as high in inches as on the screen.
        const double title =
            (printed.titleFirst.bottom - printed.titleFirst.top) / static_cast<double>(dpi);
        EXPECT_NEAR(title, screenTitle, 0.15 * screenTitle);

        // The picture is the first run of inked columns, the legend lies
        // right of it.
        const std::vector<bool> inked = InkedColumns(page);
        int x = 0;
        while (x < page.Width() && !inked[static_cast<std::size_t>(x)]) ++x;
        const int pictureLeft = x;
        while (x < page.Width() && inked[static_cast<std::size_t>(x)]) ++x;
        const int pictureRight = x - 1;
        int legendInk = 0;
        for (; x < page.Width(); ++x) legendInk += inked[static_cast<std::size_t>(x)] ? 1 : 0;
        EXPECT_GT(legendInk, dpi / 4) << "the legend printed right of the picture";
        const auto [top, bottom] = InkedRows(page, pictureLeft, pictureRight);
        const double picture = bottom - top + 1;
        // The legend's bar beside the picture as on the screen: the same
        // height relative to the model's picture (the page prints the model
        // without the window's fit margins, a tenth on each side).
        const double bar = printed.bar.bottom - printed.bar.top;
        const double screenBar = screen.bar.bottom - screen.bar.top;
        EXPECT_NEAR(bar / picture, screenBar / screenPicture, 0.25 * screenBar / screenPicture);
    }
}

// ---------------------------------------------------------------------------
// Settings that must not reach a picture

TEST_F(FieldWindowTest, RefusedStepsNeverReachThePicture) {
    Open(Coax());
    const PictureSettings good = view->GetPictureSettings();
    struct Case {
        const char* name;
        void (*spoil)(PictureSettings&);
    } cases[] = {
        {"zero isoline step", [](PictureSettings& s) { s.isolineStep = 0.0f; }},
        {"negative isoline step", [](PictureSettings& s) { s.isolineStep = -5.0f; }},
        {"tiny isoline step", [](PictureSettings& s) { s.isolineStep = 1e-12f; }},
        {"not a number", [](PictureSettings& s) { s.isolineStep = std::nanf(""); }},
        {"zero grid step", [](PictureSettings& s) { s.gridStep = 0.0f; }},
        {"tiny grid step", [](PictureSettings& s) { s.gridStep = 1e-15f; }},
        {"two levels", [](PictureSettings& s) { s.levels = 2; }},
        {"empty range", [](PictureSettings& s) { s.range[0][1] = s.range[0][0]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureSettings bad = good;
        c.spoil(bad);
        view->ApplyPictureSettings(
            FieldView::kColourMap | FieldView::kIsolines | FieldView::kVectors, 0, 0, 0, bad);
        EXPECT_EQ(view->GetPictureSettings(), good) << "the view keeps its own record";
        Picture(view);
        EXPECT_EQ(view->GetLastPictureStatus(), 0);
    }
}

// ---------------------------------------------------------------------------
// Splitting and the shared contour

TEST_F(FieldWindowTest, ANewPaneTakesItsSiblingsModesSettingsAndContour) {
    Open(Coax());
    PictureSettings s = view->GetPictureSettings();
    s.levels = 15;
    view->ApplyPictureSettings(FieldView::kColourMap | FieldView::kVectors, 0, 1, 7, s);
    view->SendMessage(WM_COMMAND, Cmd::kMonochrome, 0);
    ContourMode(view);
    // One free piece between the conductors.
    view->AddContourPiece(static_cast<float>(0.012 * Units()), 0.0f, kRefNothing, nullptr,
                          static_cast<float>(0.018 * Units()), 0.0f, kRefNothing, nullptr, 0.0);
    ASSERT_EQ(PartCount(view->GetContour()), 1);
    ASSERT_TRUE(view->IsContourMode());

    ASSERT_TRUE(frame->GetSplitter().SplitColumn(300));
    WinApp::PumpUntilIdle();
    ASSERT_EQ(frame->ViewCount(), 2);
    FieldView* other = frame->ViewAt(1);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, view);
    EXPECT_EQ(other->GetPictureLayers(), view->GetPictureLayers());
    EXPECT_EQ(other->GetVectorKind(), 1);
    EXPECT_EQ(other->GetThirdSelection(), 7);
    EXPECT_EQ(other->GetPictureSettings().levels, 15);
    EXPECT_TRUE(other->IsMonochrome());
    EXPECT_TRUE(other->IsContourMode());
    EXPECT_EQ(PartCount(other->GetContour()), 1);
    EXPECT_NE(&other->GetContour(), &view->GetContour()) << "a copy, not the same contour";

    // A piece added in one pane shows in both.
    other->AddContourPiece(static_cast<float>(0.018 * Units()), 0.0f, kRefNothing, nullptr, 0.0f,
                           static_cast<float>(0.018 * Units()), kRefNothing, nullptr, 0.0);
    EXPECT_EQ(PartCount(view->GetContour()), 2);
    EXPECT_EQ(PartCount(other->GetContour()), 2);
    // The closing piece ends contour mode in both.
    view->AddContourPiece(0.0f, static_cast<float>(0.018 * Units()), kRefNothing, nullptr,
                          static_cast<float>(0.012 * Units()), 0.0f, kRefNothing, nullptr, 0.0);
    EXPECT_EQ(ContourState(view->GetContour()), 0) << "closed with free parts";
    EXPECT_TRUE(view->GetContour().GetFirstBranch()->IsClosed());
    EXPECT_TRUE(other->GetContour().GetFirstBranch()->IsClosed());
    EXPECT_FALSE(view->IsContourMode());
    EXPECT_FALSE(other->IsContourMode());
}

// ---------------------------------------------------------------------------
// Contour editing by mouse

TEST_F(FieldWindowTest, ClicksAndDragsEditTheContourByTheirSize) {
    Open(Coax());
    ContourMode(view);
    const double tolPixels = view->GetPickTolerance() * view->ScaleX();
    ASSERT_LT(tolPixels, 20.0);
    // Between the conductors, away from the model's edges.
    const CPoint p = AtMetres(view, 0.0, 0.015);
    struct Case {
        const char* name;
        CSize move;
        int parts;  // after the gesture, from an empty contour
    } cases[] = {
        {"2 units both ways is a click: the region", CSize(2, 2), -1},
        {"3 units vertically is a drag: a piece", CSize(0, 40), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->DeleteContour();
        ContourMode(view);
        ASSERT_EQ(view->GetContour().BranchCount(), 0);
        Drag(view, p, CPoint(p.x + c.move.cx, p.y + c.move.cy));
        if (c.parts < 0) {
            // A click inside the block takes the region's boundary: the two
            // circles.
            EXPECT_EQ(view->GetContour().EditState(), CContour::kEditRegion);
            EXPECT_EQ(ContourState(view->GetContour()), 4);
        } else {
            EXPECT_EQ(PartCount(view->GetContour()), c.parts);
            EXPECT_EQ(view->GetContour().EditState(), CContour::kEditPieceAdded);
        }
    }
}

TEST_F(FieldWindowTest, ADragWhoseLocatedEndComesBackToTheStartAddsNothing) {
    Open(Coax());
    // The tolerance follows the zoom (twice the snapping step, 1.4 to 2.8
    // pixels); a model vertex catches points within twice the tolerance.
    // Zoom until that is more than 4 pixels.
    const FloatRect fit = view->GetVisibleWorldRect();
    for (double f = 1.0; f < 3.0 && view->GetPickTolerance() * view->ScaleX() < 2.2; f *= 1.05)
        view->SetWorldRect(
            FloatRect{static_cast<float>(fit.x0 * f), static_cast<float>(fit.y0 * f),
                      static_cast<float>(fit.x1 * f), static_cast<float>(fit.y1 * f)},
            true);
    WinApp::PumpUntilIdle();
    ASSERT_GE(view->GetPickTolerance() * view->ScaleX(), 2.2);
    const PostVertex* vertex = nullptr;
    for (const PostVertex& v : doc->m_Vertices)
        if ((v.flags & PostVertex::kSolved) != 0) vertex = &v;
    ASSERT_NE(vertex, nullptr);
    const CPoint at = At(view, vertex->point.x, vertex->point.y);
    ContourMode(view);
    // 3 units is a drag, not a click; both ends are located on the vertex.
    Drag(view, at, CPoint(at.x, at.y + 3));
    EXPECT_EQ(view->GetContour().BranchCount(), 0);
    EXPECT_EQ(view->GetContour().EditState(), CContour::kEditNone);
    // A long drag from the vertex adds a piece that starts on it.
    Drag(view, at, CPoint(at.x, at.y + 40));
    ASSERT_EQ(PartCount(view->GetContour()), 1);
    const CLinePart* part = view->GetContour().GetFirstBranch()->first;
    EXPECT_EQ(part->startKind, kRefVertex);
    EXPECT_EQ(part->start.x, vertex->point.x);
    EXPECT_EQ(part->start.y, vertex->point.y);
}

// Clicks in contour mode on two blocks side by side (two layers of
// different materials) make one contour around both: the shared edge
// leaves it, and length, area and the region's integral are the union's.
// A click in a block the contour holds takes that block out again, and the
// undo of that click brings it back.
TEST_F(FieldWindowTest, ClicksOnAdjacentBlocksMakeOneContourAroundThem) {
    using namespace Examples::Setup;
    namespace C = post_test::TwoLayer;
    // The bar of two resistive layers (x < L1 and x > L1; power E J in
    // each) and the capacitor of two dielectric layers (y < D1 and y > D1;
    // energy eps E^2 / 2 in each), per the problem's depth.
    const double volume1 = kLayersL1 * kLayersW, volume2 = (kLayersL - kLayersL1) * kLayersW;
    const double p1 = kLayersE1 * kLayersJ * volume1, p2 = kLayersE2 * kLayersJ * volume2;
    const double w1 = 0.5 * C::kEr1 * Examples::kEps0 * C::kE1 * C::kE1 * C::kW * C::kD1;
    const double w2 = 0.5 * C::kEr2 * Examples::kEps0 * C::kE2 * C::kE2 * C::kW * (C::kD - C::kD1);
    // The capacitor's energy C U^2 / 2 with C = eps0 w / (d1 / er1 + d2 / er2).
    const double whole = 0.5 * C::kU * C::kU * Examples::kEps0 * C::kW /
                         (C::kD1 / C::kEr1 + (C::kD - C::kD1) / C::kEr2);
    ASSERT_NEAR(w1 + w2, whole, 1e-9 * whole);
    ASSERT_NEAR(p1 + p2, kLayersU * kLayersI / kLayersDepth, 1e-9 * p1);
    struct Step {
        double x0, x1, y0, y1;  // the layer clicked in (metres)
        double length, area, integral;
    };
    struct Row {
        const char* name;
        post_test::SolvedExample& (*example)();
        std::uint32_t code;  // the region integral checked
        std::vector<Step> steps;
    } rows[] = {
        {"two resistive layers, Joule power",
         &FieldWindowTest::TwoLayers,
         11,
         {{0, kLayersL1, 0, kLayersW, 0.14, 0.001, p1},
          {kLayersL1, kLayersL, 0, kLayersW, 0.24, 0.002, p1 + p2},
          {0, kLayersL1, 0, kLayersW, 0.14, 0.001, p2}}},
        {"two dielectric layers, field energy",
         &FieldWindowTest::TwoLayerCapacitor,
         12,
         {{0, C::kW, 0, C::kD1, 2 * (C::kW + C::kD1), C::kW * C::kD1, w1},
          {0, C::kW, C::kD1, C::kD, 2 * (C::kW + C::kD), C::kW * C::kD, whole},
          {0, C::kW, 0, C::kD1, 2 * (C::kW + C::kD - C::kD1), C::kW * (C::kD - C::kD1), w2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Open(row.example());
        if (frame == nullptr) return;
        const double u = Units();
        const double depth = ContextOf(*doc).depth;
        const auto check = [&](const Step& step, const char* when) {
            SCOPED_TRACE(when);
            const CContour& contour = view->GetContour();
            EXPECT_EQ(contour.BranchCount(), 1);
            EXPECT_EQ(ContourState(contour), 4);
            EXPECT_NEAR(contour.TotalLength() / u, step.length, 1e-6 * step.length);
            EXPECT_NEAR(contour.TotalArea() / (u * u), step.area, 1e-6 * step.area);
            IntegralResult r;
            const IntegrationOutcome outcome = IntegrateOverRegion(*doc, row.code, contour, r);
            ASSERT_TRUE(outcome.Ok()) << outcome.message;
            EXPECT_NEAR(r[0], step.integral * depth, 1e-3 * step.integral * depth);
        };
        ContourMode(view);
        for (const Step& step : row.steps) {
            ClickAt(view, AtMetres(view, FarthestFromEdges(step.x0, step.x1, step.y0, step.y1)));
            check(step, "after the click");
        }
        // The undo of the last click puts its block back.
        Command(view, Cmd::kContourUndo);
        check(row.steps[1], "after the undo");
        frame->DestroyWindow();
        frame = nullptr;
        WinApp::PumpUntilIdle();
    }
}

TEST_F(FieldWindowTest, InAClosedContourADragTakesARegionLikeAClick) {
    Open(Coax());
    ContourMode(view);
    const CPoint p = AtMetres(view, 0.0, 0.015);
    ClickAt(view, p);
    ASSERT_EQ(ContourState(view->GetContour()), 4);
    const int parts = PartCount(view->GetContour());
    ASSERT_GT(parts, 0);
    // A drag in state 4 is handled as a click: no free piece is added, and
    // the click on the block the contour holds takes the block out.
    Drag(view, p, CPoint(p.x + 60, p.y));
    EXPECT_EQ(view->GetContour().Flags() & CContour::kHasFreePart, 0u);
    EXPECT_EQ(PartCount(view->GetContour()), 0);
    // The next click takes it again, as the first did.
    ClickAt(view, p);
    EXPECT_EQ(PartCount(view->GetContour()), parts);
}

TEST_F(FieldWindowTest, ReverseThenUndoRemovesTheFormerFirstPart) {
    Open(Coax());
    const float u = static_cast<float>(Units());
    const FloatPoint p0{0.012f * u, 0.0f}, p1{0.018f * u, 0.0f}, p2{0.0f, 0.018f * u};
    view->AddContourPiece(p0.x, p0.y, kRefNothing, nullptr, p1.x, p1.y, kRefNothing, nullptr, 0.0);
    view->AddContourPiece(p1.x, p1.y, kRefNothing, nullptr, p2.x, p2.y, kRefNothing, nullptr, 0.0);
    ASSERT_EQ(PartCount(view->GetContour()), 2);
    EXPECT_TRUE(State(view, Cmd::kContourReverse).m_bEnabled);
    Command(view, Cmd::kContourReverse);
    const CBranch* branch = view->GetContour().GetFirstBranch();
    ASSERT_NE(branch, nullptr);
    EXPECT_EQ(branch->first->start.x, p2.x);
    EXPECT_EQ(branch->GetLastPart()->end.x, p0.x) << "the former first part is last";
    EXPECT_EQ(view->GetContour().EditState(), CContour::kEditPieceAdded);
    Command(view, Cmd::kContourUndo);
    ASSERT_EQ(PartCount(view->GetContour()), 1);
    branch = view->GetContour().GetFirstBranch();
    EXPECT_EQ(branch->first->start.x, p2.x);
    EXPECT_EQ(branch->first->end.x, p1.x) << "the remaining part is the former second, reversed";
}

// ---------------------------------------------------------------------------
// Command states

TEST_F(FieldWindowTest, CommandsAreEnabledByTheContourAndTheLayers) {
    Open(Coax());
    const float u = static_cast<float>(Units());
    struct Expect {
        UINT id;
        bool enabled;
    };
    auto check = [&](const char* stage, std::initializer_list<Expect> list) {
        SCOPED_TRACE(stage);
        for (const Expect& e : list)
            EXPECT_EQ(State(view, e.id).m_bEnabled, e.enabled) << "command " << e.id;
    };
    // Without a colour map there is no legend to show.
    view->SetPictureLayers(1, -1, nullptr, -1, -1);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(view->GetPictureLayers() & FieldView::kColourMap, 0);
    EXPECT_EQ(frame->GetLegendPane(), nullptr) << "the legend went with the colour map";
    check("empty contour", {{Cmd::kContourReverse, false},
                            {Cmd::kContourDelete, false},
                            {Cmd::kContourCloseArc, false},
                            {Cmd::kContourUndo, false},
                            {Cmd::kContourMode, true},
                            {Cmd::kContourByCoordinates, true},
                            {Cmd::kShowLegend, false}});
    view->AddContourPiece(0.012f * u, 0.0f, kRefNothing, nullptr, 0.018f * u, 0.0f, kRefNothing,
                          nullptr, 0.0);
    check("one open piece", {{Cmd::kContourReverse, true},
                             {Cmd::kContourDelete, true},
                             {Cmd::kContourCloseArc, true},
                             {Cmd::kContourUndo, true},
                             {Cmd::kContourByCoordinates, true}});
    EXPECT_EQ(State(view, Cmd::kContourUndo).m_strText, "Undo Line");
    view->CloseContourWithArc(3.14159265358979 / 2);
    check("closed by an arc", {{Cmd::kContourCloseArc, false},
                               {Cmd::kContourByCoordinates, false},
                               {Cmd::kContourUndo, true}});
    EXPECT_EQ(State(view, Cmd::kContourUndo).m_strText, "Undo Arc");
    Command(view, Cmd::kContourDelete);
    EXPECT_EQ(view->GetContour().BranchCount(), 0);
    // With a colour map the legend command opens and closes the pane.
    view->SetPictureLayers(1, 0, nullptr, -1, -1);
    check("colour map", {{Cmd::kShowLegend, true}});
    Command(view, Cmd::kShowLegend);
    EXPECT_NE(frame->GetLegendPane(), nullptr);
    EXPECT_EQ(State(view, Cmd::kShowLegend).m_nCheck, 1);
    Command(view, Cmd::kShowLegend);
    EXPECT_EQ(frame->GetLegendPane(), nullptr);
    // Zoom mode suspends contour mode and gives it back.
    ContourMode(view);
    Command(view, Cmd::kZoomMode);
    EXPECT_FALSE(view->IsContourMode());
    EXPECT_EQ(State(view, Cmd::kContourMode).m_nCheck, 0);
    Command(view, Cmd::kZoomMode);
    EXPECT_TRUE(view->IsContourMode());
}

TEST_F(FieldWindowTest, PanesOpenCloseAndAreFoundFromTheirWindows) {
    Open(Coax());
    EXPECT_EQ(frame->GetPane(2), nullptr);
    CWnd* values = frame->GetPane(FieldFrame::kValuesPane);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(frame->GetPane(FieldFrame::kValuesPane), values) << "one pane of a kind";
    EXPECT_EQ(FieldFrame::FromPane(values), frame);
    EXPECT_EQ(FieldFrame::ViewOfPane(values), view);
    view->SetPictureLayers(1, 0, nullptr, -1, -1);
    CWnd* legend = frame->GetPane(FieldFrame::kLegendPane);
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(view->GetLinkedLegend(), frame->GetLegendPane());
    // Picking points needs the values pane: closing it ends the mode.
    Command(view, Cmd::kPickPoint);
    EXPECT_TRUE(view->IsLocalValuesMode());
    frame->ClosePane(FieldFrame::kValuesPane);
    EXPECT_EQ(frame->GetValuesPane(), nullptr);
    frame->ClosePane(FieldFrame::kLegendPane);
    EXPECT_EQ(view->GetLinkedLegend(), nullptr);
    EXPECT_EQ(frame->GetLegendPane(), nullptr);
    // Picking a point opens the values pane again.
    if (!view->IsLocalValuesMode()) Command(view, Cmd::kPickPoint);
    ASSERT_TRUE(view->IsLocalValuesMode());
    ClickAt(view, AtMetres(view, 0.015, 0.0));
    EXPECT_NE(frame->GetValuesPane(), nullptr);
}

// Choosing the pick mode sizes the values pane once: the picks that follow
// show their values in it without widening it and shrinking the picture a
// second time.
TEST_F(FieldWindowTest, PicksShowTheirValuesInThePaneTheModeSized) {
    Open(Coax());
    view->SetPictureLayers(1, 0, nullptr, -1, -1);  // the legend shares the side
    WinApp::PumpUntilIdle();
    Command(view, Cmd::kPickPoint);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(view->IsLocalValuesMode());
    CValuesWnd* values = frame->GetValuesPane();
    ASSERT_NE(values, nullptr);
    CRect picture, pane;
    view->GetClientRect(&picture);
    values->GetClientRect(&pane);
    for (const double x : {0.015, 0.021, 0.0085}) {
        SCOPED_TRACE(x);
        ClickAt(view, AtMetres(view, x, 0.0));
        WinApp::PumpUntilIdle();
        CRect now;
        view->GetClientRect(&now);
        EXPECT_EQ(now.Width(), picture.Width()) << "the picture kept its size";
        values->GetClientRect(&now);
        EXPECT_EQ(now.Width(), pane.Width());
    }
}

// Until a point is picked the pane shows no value (the chapter's root and
// its groups show none at all), and the pane the mode opens is as wide as
// the values at a point need: no wider, so that the picture keeps the rest
// of the window, in a large window, in a small one and in the field window
// a 900x600 screen leaves beside another. The picture keeps the larger part
// at every size, and no text is cut: where the whole texts do not fit, the
// values show their symbols, values and units only.
TEST_F(FieldWindowTest, ThePickModeShowsNoValueBeforeAPickAndTheWidthItsValuesNeed) {
    Open(Coax());
    view->SetPictureLayers(1, 0, nullptr, -1, -1);  // the legend shares the side
    WinApp::PumpUntilIdle();
    struct Size {
        CSize size;
        bool wholeTexts;  // the components named in words
    } const sizes[] = {
        {CSize(1600, 1000), true},
        {CSize(900, 600), true},
        {CSize(445, 420), false},
    };
    for (const auto& [size, wholeTexts] : sizes) {
        SCOPED_TRACE(size.cx);
        frame->MoveWindow(0, 0, size.cx, size.cy);
        WinApp::PumpUntilIdle();
        if (view->IsLocalValuesMode()) Command(view, Cmd::kPickPoint);
        if (frame->GetValuesPane() != nullptr) frame->ClosePane(FieldFrame::kValuesPane);
        WinApp::PumpUntilIdle();
        Command(view, Cmd::kPickPoint);
        WinApp::PumpUntilIdle();
        CValuesWnd* values = frame->GetValuesPane();
        ASSERT_NE(values, nullptr);
        CTreeCtrl& tree = values->GetTreeCtrl();
        const auto shownTexts = [&] {
            std::vector<std::string> texts;
            for (HTREEITEM h = tree.GetRootItem(); h != nullptr; h = tree.GetNextVisibleItem(h))
                texts.push_back(tree.GetItemText(h));
            return texts;
        };
        for (const std::string& text : shownTexts())
            EXPECT_EQ(text.find('='), std::string::npos) << text;
        EXPECT_FALSE(values->GetLocalChapter()->GetRootItem()->HasValue());

        CRect before;
        values->GetClientRect(&before);
        ClickAt(view, AtMetres(view, 0.015, 0.0));
        WinApp::PumpUntilIdle();
        ASSERT_TRUE(values->GetLocalChapter()->IsOpen());
        const std::vector<std::string> picked = shownTexts();
        ASSERT_GT(picked.size(), 3u);
        EXPECT_EQ(picked[0].find('='), std::string::npos) << "the root: " << picked[0];
        CRect pane, frameClient;
        values->GetClientRect(&pane);
        frame->GetClientRect(&frameClient);
        EXPECT_EQ(pane.Width(), before.Width()) << "the pick did not widen it";
        const int needed = values->ItemsWidth();
        // The side dock around the pane (borders, caption, splitter) takes
        // its part of the most the pane may have.
        CDockingWnd* dock = nullptr;
        for (CWnd* w = values->GetParent(); w != nullptr && dock == nullptr; w = w->GetParent())
            dock = dynamic_cast<CDockingWnd*>(w);
        ASSERT_NE(dock, nullptr);
        const int around = static_cast<int>(dock->GetDockedSize().cx - pane.Width());
        const int most = static_cast<int>(frameClient.Width()) * CValuesWnd::kMostOfFrame / 100;
        EXPECT_GE(pane.Width(), std::min(needed, most - around) - 2);
        EXPECT_LE(dock->GetDockedSize().cx, most) << "the picture keeps the larger part";
        EXPECT_LE(pane.Width(), needed + 2 * static_cast<int>(tree.GetIndent()))
            << "wider than its values need";
        EXPECT_GT(view->ClientWidth(), frameClient.Width() / 2) << "the picture keeps the most";
        // No shown text is cut at the pane's edge.
        CRect treeClient;
        tree.GetClientRect(&treeClient);
        for (HTREEITEM h = tree.GetRootItem(); h != nullptr; h = tree.GetNextVisibleItem(h)) {
            CRect label;
            ASSERT_TRUE(tree.GetItemRect(h, &label, true));
            EXPECT_LE(label.right, treeClient.right) << tree.GetItemText(h);
        }
        // A component under its vector is named by what it adds, or in a
        // narrow pane by its symbol alone.
        const auto shown = [&](const char* start) {
            return std::find_if(picked.begin(), picked.end(), [start](const std::string& t) {
                       return t.rfind(start, 0) == 0;
                   }) != picked.end();
        };
        EXPECT_EQ(shown("first component"), wholeTexts);
        EXPECT_EQ(shown("Ex = "), !wholeTexts);
    }
}

// ---------------------------------------------------------------------------
// Opening a result

TEST_F(FieldWindowTest, OpeningAResultMakesAFieldWindowWithItsPicture) {
    post_test::SolvedExample solved("parallel_plate", 0.004);
    ASSERT_TRUE(solved.Ok()) << solved.Error();
    CDocManager manager;
    RegisterShowTemplates(manager);
    ASSERT_TRUE(InstallFieldWindowTemplate(&main));
    ShowDoc* opened = OpenResultWindow(solved.Problem());
    ASSERT_NE(opened, nullptr);
    WinApp::PumpUntilIdle();
    FieldView* first = nullptr;
    for (CView* v : opened->GetViews())
        if (auto* field = dynamic_cast<FieldView*>(v)) first = field;
    ASSERT_NE(first, nullptr) << "the field template made a field window";
    FieldFrame* made = first->GetFieldFrame();
    ASSERT_NE(made, nullptr);
    // Electrostatics opens with the colour map of the potential and its
    // isolines over the whole model, the legend beside it, with steps the
    // settings checks accept.
    EXPECT_EQ(first->GetPictureLayers(), FieldView::kColourMap | FieldView::kIsolines);
    EXPECT_EQ(first->GetColourQuantity(), 0);
    CLegendWnd* legend = made->GetLegendPane();
    ASSERT_NE(legend, nullptr) << "the legend pane opened with the colour map";
    EXPECT_EQ(first->GetLinkedLegend(), legend);
    EXPECT_TRUE(legend->IsWindowVisible());
    EXPECT_TRUE(
        ValidatePictureSettings(first->GetPictureSettings(), first->GetVisibleWorldRect()).Ok());
    const FloatRect shown = first->GetVisibleWorldRect();
    const FloatRect extent = opened->GetExtent();
    EXPECT_LE(shown.x0, extent.x0);
    EXPECT_GE(shown.x1, extent.x1);
    // A new window of the same result copies the first one's picture.
    PictureSettings s = first->GetPictureSettings();
    s.levels = 7;
    first->ApplyPictureSettings(FieldView::kColourMap, 0, 0, 0, s);
    made->SendMessage(WM_COMMAND, FieldFrame::kCmdNewWindow, 0);
    WinApp::PumpUntilIdle();
    int windows = 0;
    FieldView* second = nullptr;
    for (CView* v : opened->GetViews())
        if (auto* field = dynamic_cast<FieldView*>(v)) {
            ++windows;
            if (field != first) second = field;
        }
    ASSERT_EQ(windows, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->GetFieldFrame(), made);
    EXPECT_EQ(second->GetPictureLayers(), FieldView::kColourMap);
    EXPECT_EQ(second->GetPictureSettings().levels, 7);
    opened->OnCloseDocument();
    WinApp::PumpUntilIdle();
    ForgetShowTemplates();
}

TEST_F(FieldWindowTest, AnotherLengthUnitScalesTheContourTheGridAndTheZoom) {
    post_test::SolvedExample solved("parallel_plate", 0.004);
    Open(solved);
    const double before = doc->GetUnitsPerMetre();
    const int unit = doc->GetLengthUnit();
    const unsigned other = unit == 1 ? ShowCommand::kFirstLengthUnit + 2   // centimetres
                                     : ShowCommand::kFirstLengthUnit + 1;  // millimetres
    const float x0 = static_cast<float>(0.02 * before), y0 = static_cast<float>(0.002 * before);
    const float x1 = static_cast<float>(0.06 * before), y1 = static_cast<float>(0.008 * before);
    view->AddContourPiece(x0, y0, kRefNothing, nullptr, x1, y1, kRefNothing, nullptr, 0.0);
    const FloatRect shown = view->GetVisibleWorldRect();
    const PictureSettings settings = view->GetPictureSettings();
    doc->OnLengthUnit(other);
    const double f = doc->GetUnitsPerMetre() / before;
    ASSERT_NE(f, 1.0);
    const CLinePart* part = view->GetContour().GetFirstBranch()->first;
    EXPECT_NEAR(part->start.x, x0 * f, 1e-4 * std::abs(x0 * f));
    EXPECT_NEAR(part->end.y, y1 * f, 1e-4 * std::abs(y1 * f));
    const FloatRect now = view->GetVisibleWorldRect();
    EXPECT_NEAR(now.x1 - now.x0, (shown.x1 - shown.x0) * f, 0.02 * (shown.x1 - shown.x0) * f);
    // The potential's range and step do not depend on the length unit.
    EXPECT_EQ(view->GetPictureSettings().range[0][0], settings.range[0][0]);
    EXPECT_EQ(view->GetPictureSettings().range[0][1], settings.range[0][1]);
    EXPECT_TRUE(ValidatePictureSettings(view->GetPictureSettings(), now).Ok());
    frame->DestroyWindow();
    frame = nullptr;
    WinApp::PumpUntilIdle();
}

// ---------------------------------------------------------------------------
// Picture state through the commands

class StateFiles : public FieldWindowTest {
  protected:
    void TearDown() override {
        SetFileDialogPresenter({});
        SetMessageBoxPresenter({});
        std::error_code ec;
        std::filesystem::remove(path, ec);
        FieldWindowTest::TearDown();
    }
    void Choose(const std::string& chosen) {
        SetFileDialogPresenter([chosen](FileDialogRequest&) { return chosen; });
    }
    std::string path = (std::filesystem::temp_directory_path() /
                        ("calvora_field_state_" + std::to_string(::getpid()) + ".pst"))
                           .string();
};

TEST_F(StateFiles, SavedStateComesBackAndADamagedFileChangesNothing) {
    Open(Coax());
    PictureSettings s = view->GetPictureSettings();
    s.levels = 9;
    s.isolineStep = 5.0f;
    view->ApplyPictureSettings(FieldView::kColourMap | FieldView::kIsolines, 0, 0, 0, s);
    const float u = static_cast<float>(Units());
    view->AddContourPiece(0.012f * u, 0.0f, kRefNothing, nullptr, 0.018f * u, 0.0f, kRefNothing,
                          nullptr, 0.0);
    Choose(path);
    Command(view, Cmd::kSaveState);
    ASSERT_TRUE(std::filesystem::exists(path));

    // Change everything, then load.
    PictureSettings other = s;
    other.levels = 30;
    other.isolineStep = 10.0f;
    view->ApplyPictureSettings(FieldView::kVectors, 0, 1, 0, other);
    view->DeleteContour();
    Command(view, Cmd::kLoadState);
    EXPECT_EQ(view->GetPictureLayers(), FieldView::kColourMap | FieldView::kIsolines);
    EXPECT_EQ(view->GetPictureSettings().levels, 9);
    EXPECT_FLOAT_EQ(view->GetPictureSettings().isolineStep, 5.0f);
    EXPECT_EQ(PartCount(view->GetContour()), 1);

    // A damaged file: the view stays as it is and the user is told.
    {
        std::vector<char> bytes;
        {
            std::ifstream in(path, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        ASSERT_GT(bytes.size(), 40u);
        bytes.resize(bytes.size() - 7);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    view->ApplyPictureSettings(FieldView::kVectors, 0, 1, 0, other);
    view->DeleteContour();
    int messages = 0;
    SetMessageBoxPresenter([&messages](const std::string&, unsigned) {
        ++messages;
        return IDOK;
    });
    Command(view, Cmd::kLoadState);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(view->GetPictureLayers(), FieldView::kVectors);
    EXPECT_EQ(view->GetPictureSettings().levels, 30);
    EXPECT_EQ(view->GetContour().BranchCount(), 0);

    // Cancelling the file dialog does nothing.
    Choose("");
    Command(view, Cmd::kLoadState);
    EXPECT_EQ(messages, 1);
}

}  // namespace

namespace {

// Copy on the field window hands other programs the picture too: a PNG of
// the view's size and an SVG, beside the program's own metafile types.
TEST_F(FieldWindowTest, CopyOffersThePictureAsPngAndSvgToOtherPrograms) {
    Open(Coax());
    view->SetPictureLayers(1, 0, nullptr, -1, -1);
    Command(view, Cmd::kCopy);
    WinApp::PumpUntilIdle();

    const std::vector<std::string> types = ClipboardOfferedTypes();
    for (const char* type : {"image/png", "image/svg+xml", "application/x-calvora-cf_enhmetafile",
                             "application/x-calvora-cf_metafilepict"}) {
        SCOPED_TRACE(type);
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end());
    }

    const std::optional<ClipboardBytes> png = GetClipboardType("image/png");
    ASSERT_TRUE(png.has_value());
    CSurface pasted;
    std::string error;
    ASSERT_TRUE(DecodePicture(png->data(), png->size(), &pasted, &error)) << error;
    ASSERT_EQ(pasted.Width(), view->ClientWidth());
    ASSERT_EQ(pasted.Height(), view->ClientHeight());

    // The view drawing itself directly at that size, as it does for a
    // picture.
    CSurface direct(pasted.Width(), pasted.Height(), 24);
    {
        CDC dc;
        dc.AttachSurface(&direct);
        dc.SetPrinting(true);
        CViewDataSourceImpl own(view);
        own.DrawPicture(&dc, CSize(pasted.Width(), pasted.Height()));
    }
    EXPECT_TRUE(pasted.SamePixels(direct));
    // A real field picture: three radii between the conductors lie in three
    // different colour bands.
    std::vector<COLORREF> bands;
    for (double r : {0.012, 0.015, 0.019}) {
        const CPoint at = AtMetres(view, r, 0.0);
        bands.push_back(pasted.GetPixel(at.x, at.y));
    }
    EXPECT_NE(bands[0], bands[1]);
    EXPECT_NE(bands[1], bands[2]);
    EXPECT_NE(bands[0], RGB(255, 255, 255));

    const std::optional<ClipboardBytes> svg = GetClipboardType("image/svg+xml");
    ASSERT_TRUE(svg.has_value());
    CSize svgSize;
    ASSERT_TRUE(ReadSvgSize(std::string(svg->begin(), svg->end()), &svgSize, &error)) << error;
    EXPECT_NEAR(svgSize.cx, view->ClientWidth(), 1);
    EXPECT_NEAR(svgSize.cy, view->ClientHeight(), 1);

    // The program's own types are still there for its own paste.
    ASSERT_TRUE(OpenClipboard(nullptr));
    const std::optional<ClipboardBytes> emf = GetClipboardData(CF_ENHMETAFILE);
    CloseClipboard();
    ASSERT_TRUE(emf.has_value());
    EXPECT_TRUE(CMetaFile::FromEmf(emf->data(), emf->size()).has_value());
}

// Runs `argv` (no shell) while this program keeps serving its windows and
// its clipboard, and answers what it wrote on standard output; nullopt when
// it could not be started or failed.
std::optional<std::string> RunWhileServing(std::vector<std::string> argv) {
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (started != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string text;
    for (bool open = true; open;) {
        // The other program asks this one for the data through the X
        // server: answer it between reads.
        WinApp::PumpUntilIdle();
        pollfd fd{out[0], POLLIN, 0};
        if (poll(&fd, 1, 20) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else {
            open = false;
        }
    }
    close(out[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// On a real X server another client sees the copied picture's types. Runs
// where the program has a display (QT_QPA_PLATFORM=xcb, as
// scripts/screenshots runs it under Xvfb) and Debian's xclip is installed.
TEST_F(FieldWindowTest, AnotherClientOnTheDisplaySeesThePictureTypes) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string(platform) != "xcb")
        GTEST_SKIP() << "needs an X server: run with QT_QPA_PLATFORM=xcb under Xvfb";
    Open(Coax());
    view->SetPictureLayers(1, 0, nullptr, -1, -1);
    Command(view, Cmd::kCopy);
    WinApp::PumpUntilIdle();
    const std::optional<std::string> targets =
        RunWhileServing({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"});
    ASSERT_TRUE(targets.has_value()) << "xclip could not read the clipboard's types";
    for (const char* type : {"image/png", "image/svg+xml"}) {
        SCOPED_TRACE(type);
        EXPECT_NE(targets->find(type), std::string::npos) << *targets;
    }
    // And takes the PNG itself: the view's picture, whole.
    const std::optional<std::string> png =
        RunWhileServing({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
    ASSERT_TRUE(png.has_value());
    CSurface pasted;
    std::string error;
    ASSERT_TRUE(DecodePicture(reinterpret_cast<const unsigned char*>(png->data()), png->size(),
                              &pasted, &error))
        << error;
    EXPECT_EQ(pasted.Width(), view->ClientWidth());
    EXPECT_EQ(pasted.Height(), view->ClientHeight());
}

}  // namespace
