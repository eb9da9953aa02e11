// The program on a screen of device-pixel ratio 2 (the toolkit started with
// QT_SCALE_FACTOR=2 before anything else): the model window's backing store
// holds twice the pixels each way, its one-pixel edges are two device
// pixels wide, its rubber bands drawn twice leave every device pixel as it
// was, scrolling moves device pixels, and tool-bar pictures show pixel for
// pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/context_bars.h"
#include "app/main_frame.h"
#include "model/model_doc.h"
#include "model/views/model_view.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/tool_bar.h"
#include "platform/win/tool_bar_pictures.h"
#include "platform/win/win_app.h"
#include "tests/app/program_environment.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;

// The scale is the toolkit's at its start: it is set before the first test
// starts the toolkit, whatever the calling environment says.
class ScreenScaleTwo : public testing::Environment {
  public:
    void SetUp() override {
        setenv("QT_SCALE_FACTOR", "2", 1);
        setenv("CALVORA_QPA", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
    }
};

testing::Environment* const kScaleTwo = testing::AddGlobalTestEnvironment(new ScreenScaleTwo);

const std::string kCoaxialDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

// The edge pens of the screen palette (an edge, a selected edge).
constexpr COLORREF kEdgeColours[] = {RGB(0, 80, 220), RGB(255, 0, 0)};

bool IsEdgeColour(COLORREF c) {
    return std::find(std::begin(kEdgeColours), std::end(kEdgeColours), c) != std::end(kEdgeColours);
}

// The program with the coaxial example's model open in its model window.
class ModelViewScaleTwo : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kCoaxialDir + "/" + name, dir.File(name));
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        app.GetMainFrame()->MoveWindow(0, 0, 1000, 760);
        CDocument* opened = app.OpenDocumentFile(dir.File("coaxial.mod"));
        doc = dynamic_cast<ModelSpace::CModelDocImpl*>(opened);
        ASSERT_NE(doc, nullptr) << (shown.empty() ? err.str() : shown.front());
        for (CView* v : doc->GetViews())
            if ((view = dynamic_cast<ModelSpace::CModelView*>(v)) != nullptr) break;
        ASSERT_NE(view, nullptr);
        WinApp::PumpUntilIdle();
        ASSERT_NE(view->GetSurface(), nullptr);
        ASSERT_EQ(view->GetSurface()->DevicePixelRatio(), 2.0)
            << "the toolkit did not take the scale factor";
    }
    void TearDown() override {
        if (app.GetMainFrame() != nullptr) app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }

    // The client pixel of a world point.
    CPoint At(float x, float y) const {
        const CPoint d = view->WorldToDevice(x, y);
        return CPoint(d.x, view->ClientHeight() - 1 - d.y);
    }
    // The client pixel where the editor puts a point placed at (x, y).
    CPoint Snapped(float x, float y) const {
        const FloatPoint p = view->SnapToGridOrNode(x, y).point;
        return At(p.x, p.y);
    }
    void Command(UINT id) {
        view->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    // A left drag with the button held, as the user makes it.
    void Drag(CPoint from, CPoint to) {
        test_support::ModalScript::Run({
            [=, this] { InputSim::MouseMove(view, to, true); },
            [=, this] { InputSim::MouseUp(view, to, false); },
        });
        InputSim::MouseDown(view, from, false);
        WinApp::PumpUntilIdle();
    }
    // A point of the world at fractions of the model's extent.
    FloatPoint InExtent(double fx, double fy) const {
        const FloatRect e = doc->GetExtentRect();
        return FloatPoint{static_cast<float>(e.x0 + fx * (e.x1 - e.x0)),
                          static_cast<float>(e.y0 + fy * (e.y1 - e.y0))};
    }

    std::vector<std::string> shown;
    ScopedMessageBoxPresenter responder{[this](const std::string& text, unsigned style) {
        shown.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    std::ostringstream err;
    CCalvoraApp app;
    ModelSpace::CModelDocImpl* doc = nullptr;
    ModelSpace::CModelView* view = nullptr;
};

TEST_F(ModelViewScaleTwo, TheBackingStoreHoldsTwiceThePixelsEachWay) {
    CWnd* child = view->GetParentFrameWindow();
    ASSERT_NE(child, nullptr);
    for (const CSize size : {CSize(620, 480), CSize(357, 291), CSize(800, 600)}) {
        SCOPED_TRACE(testing::Message() << size.cx << " x " << size.cy);
        child->MoveWindow(0, 0, size.cx, size.cy);
        WinApp::PumpUntilIdle();
        CRect client;
        view->GetClientRect(&client);
        const CSurface* store = view->GetSurface();
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->Width(), client.Width()) << "measured in logical pixels";
        EXPECT_EQ(store->Height(), client.Height());
        EXPECT_EQ(store->DeviceWidth(), 2 * client.Width());
        EXPECT_EQ(store->DeviceHeight(), 2 * client.Height());
        // What the screen shows of the window is the store pixel for pixel.
        CSurface shownPicture;
        ASSERT_TRUE(view->RenderAtScreenRatio(shownPicture));
        EXPECT_EQ(shownPicture.DeviceWidth(), store->DeviceWidth());
        EXPECT_TRUE(shownPicture.SamePixels(*store));
    }
}

TEST_F(ModelViewScaleTwo, AOnePixelEdgeIsTwoDevicePixelsWide) {
    Command(ModelViewCommand::kInsertMode);
    // Edges drawn by mouse in the corners of the model's extent, outside
    // its round conductors.
    struct Row {
        const char* name;
        FloatPoint from, to;
    };
    const Row rows[] = {
        {"horizontal", InExtent(0.03, 0.97), InExtent(0.2, 0.97)},
        {"vertical", InExtent(0.97, 0.03), InExtent(0.97, 0.2)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CPoint a = Snapped(row.from.x, row.from.y), b = Snapped(row.to.x, row.to.y);
        const bool horizontal = a.y == b.y;
        ASSERT_TRUE(horizontal || a.x == b.x) << "the ends snap to one row or column";
        ASSERT_GT(std::abs(b.x - a.x) + std::abs(b.y - a.y), 20);
        Drag(At(row.from.x, row.from.y), At(row.to.x, row.to.y));
        const CSurface& store = *view->GetSurface();
        // Along the middle third of the edge, away from its end marks.
        int checked = 0;
        const int length = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int step = length / 3; step <= 2 * length / 3; ++step) {
            const CPoint p = horizontal ? CPoint(std::min(a.x, b.x) + step, a.y)
                                        : CPoint(a.x, std::min(a.y, b.y) + step);
            const COLORREF ink = store.GetPixel(p.x, p.y);
            ASSERT_TRUE(IsEdgeColour(ink)) << "at " << p.x << ", " << p.y;
            // Across the edge: the two device pixels of its logical pixel,
            // and not the ones beside them.
            const int along = 2 * (horizontal ? p.x : p.y);
            const int across = 2 * (horizontal ? p.y : p.x);
            auto device = [&](int alongAt, int acrossAt) {
                return horizontal ? store.GetDevicePixel(alongAt, acrossAt)
                                  : store.GetDevicePixel(acrossAt, alongAt);
            };
            for (int k : {0, 1}) {
                EXPECT_EQ(device(along + k, across), ink);
                EXPECT_EQ(device(along + k, across + 1), ink);
                EXPECT_NE(device(along + k, across - 1), ink);
                EXPECT_NE(device(along + k, across + 2), ink);
            }
            ++checked;
        }
        EXPECT_GT(checked, 5);
    }
}

TEST_F(ModelViewScaleTwo, RubberBandsDrawnTwiceRestoreEveryDevicePixel) {
    struct Row {
        const char* name;
        UINT mode;
    };
    // The selection rectangle (halftone frame) and a new edge's rubber line
    // (XOR, with its end markers over saved pixels).
    const Row rows[] = {{"selection rectangle", ModelViewCommand::kSelectMode},
                        {"new edge's rubber line", ModelViewCommand::kInsertMode}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Command(row.mode);
        const CPoint start = At(InExtent(0.1, 0.9).x, InExtent(0.1, 0.9).y);
        const CPoint p1 = At(InExtent(0.6, 0.35).x, InExtent(0.6, 0.35).y);
        const CPoint p2 = At(InExtent(0.35, 0.6).x, InExtent(0.35, 0.6).y);
        InputSim::MouseMove(view, start);
        WinApp::PumpUntilIdle();
        const CSurface before = *view->GetSurface();
        CSurface atFirst, atSecond, backAtFirst;
        test_support::ModalScript::Run({
            [=, this] { InputSim::MouseMove(view, p1, true); },
            [&] {
                atFirst = *view->GetSurface();
                InputSim::MouseMove(view, p2, true);
            },
            [&] {
                atSecond = *view->GetSurface();
                InputSim::MouseMove(view, p1, true);
            },
            [&] {
                backAtFirst = *view->GetSurface();
                InputSim::PressKey(view, VK_ESCAPE);
            },
        });
        InputSim::MouseDown(view, start, false);
        WinApp::PumpUntilIdle();
        ASSERT_FALSE(atFirst.IsNull());
        EXPECT_EQ(atFirst.DevicePixelRatio(), 2.0);
        EXPECT_FALSE(atFirst.SamePixels(before)) << "the band shows";
        EXPECT_FALSE(atSecond.SamePixels(atFirst)) << "the band follows the pointer";
        EXPECT_TRUE(backAtFirst.SamePixels(atFirst))
            << "the band at its first place again: every device pixel it crossed came back";
        if (row.mode == ModelViewCommand::kSelectMode)
            EXPECT_TRUE(view->GetSurface()->SamePixels(before)) << "the cancelled band is gone";
        InputSim::MouseUp(view, start, false);
        WinApp::PumpUntilIdle();
    }
}

TEST_F(ModelViewScaleTwo, ScrollingMovesDevicePixelsAsARepaintDrawsThem) {
    const CPoint middle(view->ClientWidth() / 2, view->ClientHeight() / 2);
    struct Row {
        const char* name;
        int delta;
        UINT modifiers;
    };
    const Row rows[] = {{"down", -120, 0}, {"up", 120, 0}, {"right", -120, InputSim::kShift}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CSurface before = *view->GetSurface();
        InputSim::Wheel(view, middle, row.delta, row.modifiers);
        WinApp::PumpUntilIdle();
        const CSurface scrolled = *view->GetSurface();
        EXPECT_FALSE(scrolled.SamePixels(before)) << "the view scrolled";
        view->Invalidate(true);
        view->UpdateWindow();
        EXPECT_TRUE(view->GetSurface()->SamePixels(scrolled));
    }
}

TEST_F(ModelViewScaleTwo, ToolBarPicturesShowPixelForPixel) {
    EXPECT_EQ(ToolbarPictureScale(), 2);
    // Every bar of the program, each shown as the frame lays it out.
    const UINT bars[] = {CMainFrame::kIdToolBar, CMainFrame::kIdModelBar, CMainFrame::kIdShowBar,
                         CMainFrame::kIdCircuitBar};
    CMainFrame* frame = app.GetMainFrame();
    int pictures = 0;
    for (const UINT id : bars) {
        SCOPED_TRACE(testing::Message() << "bar " << id);
        auto* bar = dynamic_cast<CToolBar*>(frame->GetBarOfCommand(id));
        ASSERT_NE(bar, nullptr);
        if (auto* context = dynamic_cast<CContextBar*>(bar)) CContextBarSet::ShowBar(context, true);
        frame->RecalcLayout();
        WinApp::PumpUntilIdle();
        const CSurface* store = bar->GetSurface();
        ASSERT_NE(store, nullptr);
        ASSERT_EQ(store->DevicePixelRatio(), 2.0);
        for (int i = 0; i < bar->GetCount(); ++i) {
            if (!bar->HasPicture(i) || bar->IsButtonHidden(i)) continue;
            SCOPED_TRACE(testing::Message() << "button " << bar->GetItemID(i));
            // Plain buttons: a checked one is drawn pressed in, a drop-down
            // one beside its arrow.
            if (bar->IsButtonChecked(bar->GetItemID(i)) ||
                (bar->GetButtonStyle(i) & TBSTYLE_DROPDOWN) != 0)
                continue;
            const bool enabled = bar->IsButtonEnabled(bar->GetItemID(i));
            const std::vector<std::uint32_t> pixels = bar->GetPicturePixels(i, enabled);
            const int side = 2 * kToolbarPictureSize;
            ASSERT_EQ(pixels.size(), static_cast<std::size_t>(side * side));
            CRect r;
            bar->GetItemRect(i, &r);
            const CPoint at(r.left + (r.Width() - kToolbarPictureSize) / 2,
                            r.top + (r.Height() - kToolbarPictureSize) / 2);
            int wrong = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) {
                    const std::uint32_t p = pixels[static_cast<std::size_t>(y * side + x)];
                    const COLORREF expected = RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                    wrong += store->GetDevicePixel(2 * at.x + x, 2 * at.y + y) != expected;
                }
            EXPECT_EQ(wrong, 0);
            ++pictures;
        }
    }
    EXPECT_GT(pictures, 20) << "the pictures of the four bars";
}

}  // namespace
