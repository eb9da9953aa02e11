// The main frame's time-layer box and the field window: the box lists the
// layers of a transient result, an entry picked in the show bar moves the
// document to that time (picture and local values follow the analytic
// temperature of the slab heated at one face), a steady result disables the
// box, activation refills it, and a layer that cannot be read is reported
// and leaves the document on the layer it showed.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/context_bars.h"
#include "platform/message_box.h"
#include "platform/win/dc.h"
#include "platform/win/mdi.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/results_reader.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/local_values_chapter.h"
#include "post/views/values_wnd.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "views/view_hooks.h"

namespace {

using namespace ShowSpace;
namespace Setup = Examples::Setup;

using post_views_test::MainFrame;

// The distance from the heated face (metres) at which the slab is at
// `temperature` at time t: the analytic profile falls monotonically from
// the face, so bisection finds it.
double AnalyticIsotherm(double temperature, double t) {
    double lo = 0.0, hi = Setup::kTransientL;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (Setup::TransientSlabTemperature(mid, t) > temperature ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

class FieldTimeLayerTest : public ::testing::Test {
  protected:
    static post_test::SolvedExample& Slab() {
        static post_test::SolvedExample slab("transient_slab", 5e-3);
        return slab;
    }
    static post_test::SolvedExample& Coax() {
        static post_test::SolvedExample coax("coaxial", 2e-3);
        return coax;
    }

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 1200, 800);
        ASSERT_TRUE(show.Create(&main));
        main.ShowWindow(SW_SHOW);
        main.RecalcLayout();
        savedHook = GetViewHooks().timeLayerBox;
        // As the program's start-up does: the views reach the show bar's box.
        GetViewHooks().timeLayerBox = [this]() -> CComboBox* { return &show.GetValueBox(); };
        savedShown = GetViewHooks().timeLayerShown;
        GetViewHooks().timeLayerShown = [this](float time) { show.NoteShownValue(time); };
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        for (FieldFrame* frame : frames)
            if (frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
        GetViewHooks().timeLayerBox = savedHook;
        GetViewHooks().timeLayerShown = savedShown;
    }

    FieldView* Open(ShowDoc* doc) {
        FieldFrame* frame = post_views_test::OpenFieldFrame(doc, main);
        if (frame == nullptr) return nullptr;
        frames.push_back(frame);
        FieldView* view = frame->GetCurrentView();
        if (view != nullptr) view->ZoomToFit();
        WinApp::PumpUntilIdle();
        return view;
    }

    CComboTool& Box() { return show.GetValueBox(); }
    float EntryTime(int entry) {
        return std::bit_cast<float>(static_cast<std::uint32_t>(Box().GetItemData(entry)));
    }
    // The entry after the title that stands for time t, or -1.
    int EntryOf(double t) {
        for (int entry = 1; entry < Box().GetCount(); ++entry)
            if (EntryTime(entry) == static_cast<float>(t)) return entry;
        return -1;
    }
    // The user picks entry `entry` of the show bar's box: the bar sends the
    // choice to the active view of the active document window.
    void Pick(int entry) {
        Box().SetCurSel(entry);
        show.SendMessage(WM_COMMAND,
                         MAKEWPARAM(static_cast<int>(ContextBars::kShowValueBoxId), CBN_SELCHANGE),
                         reinterpret_cast<LPARAM>(Box().m_hWnd));
        WinApp::PumpUntilIdle();
    }

    static double CurrentTime(const ShowDoc& doc) {
        const TimeLayer* layer = doc.GetResult()->GetCurrentLayer();
        return layer != nullptr ? layer->time : -1.0;
    }

    // The colour map alone, two classes split at 50 degrees.
    static void HalfwayBands(FieldView* view) {
        PictureSettings s = view->GetPictureSettings();
        s.levels = 4;
        s.range[0][0] = 0.0f;
        s.range[0][1] = 100.0f;
        view->ApplyPictureSettings(FieldView::kColourMap, 0, 0, 0, s);
    }
    // Where the bands' colour changes along the slab's middle line: the
    // distance from the heated face (metres) of the first pixel whose colour
    // differs from the picture's 4 mm from the face.
    static double BandEdge(FieldView* view, double unitsPerMetre) {
        CSurface surface(view->ClientWidth(), view->ClientHeight());
        CDC dc;
        dc.AttachSurface(&surface);
        dc.FillSolidRect(CRect(0, 0, view->ClientWidth(), view->ClientHeight()),
                         RGB(255, 255, 255));
        view->PrepareDC(&dc);
        view->OnDraw(&dc);
        const auto at = [&](double x) {
            const CPoint d =
                view->WorldToDevice(static_cast<float>(x * unitsPerMetre),
                                    static_cast<float>(0.5 * Setup::kTransientH * unitsPerMetre));
            return CPoint(d.x, view->ClientHeight() - 1 - d.y);
        };
        const CPoint start = at(0.004), end = at(Setup::kTransientL - 0.004);
        const auto hot = surface.GetPixel(start.x, start.y);
        for (int x = start.x; x <= end.x; ++x) {
            if (surface.GetPixel(x, start.y) == hot) continue;
            const FloatPoint w = view->DeviceToWorld(x, view->ClientHeight() - 1 - start.y);
            return w.x / unitsPerMetre;
        }
        return -1.0;
    }

    MainFrame main;
    CShowBar show;
    std::vector<FieldFrame*> frames;
    std::function<CComboBox*()> savedHook;
    std::function<void(float)> savedShown;
    std::unique_ptr<post_test::SolvedExample> own;
};

TEST_F(FieldTimeLayerTest, TheBoxListsTheLayersAndItsChoiceMovesTheDocument) {
    ASSERT_TRUE(Slab().Ok()) << Slab().Error();
    ShowDoc& doc = Slab().Doc();
    ASSERT_TRUE(doc.HasTimeLayers());
    FieldView* view = Open(&doc);
    ASSERT_NE(view, nullptr);

    // Output every 60 s up to 300 s, each time as its entry's text and data.
    const std::vector<TimeLayer>& layers = doc.GetResult()->GetLayers();
    const char* const texts[] = {"       60", "      120", "      180", "      240", "      300"};
    ASSERT_EQ(layers.size(), std::size(texts));
    ASSERT_EQ(Box().GetCount(), 1 + static_cast<int>(std::size(texts)));
    for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Box().GetLBText(i + 1), texts[i]);
        EXPECT_EQ(EntryTime(i + 1), 60.0f * static_cast<float>(i + 1));
    }
    EXPECT_TRUE(Box().IsWindowEnabled());
    EXPECT_EQ(Box().GetCurSel(), EntryOf(CurrentTime(doc)));

    // A picked point in the values pane and the colour bands.
    HalfwayBands(view);
    view->OnPickPointMode();
    CValuesWnd* values = view->GetFieldFrame()->GetValuesPane();
    ASSERT_NE(values, nullptr);
    CLocalValuesChapter& local = *values->GetLocalChapter();
    const double k = doc.GetUnitsPerMetre();
    const double x = 0.02;
    ASSERT_TRUE(local.SetPoint(x * k, 0.5 * Setup::kTransientH * k));
    WinApp::PumpUntilIdle();

    for (double t : {60.0, 180.0, 120.0, 240.0}) {
        SCOPED_TRACE(t);
        const int entry = EntryOf(t);
        ASSERT_GE(entry, 1);
        Pick(entry);
        EXPECT_EQ(CurrentTime(doc), t);
        EXPECT_EQ(Box().GetCurSel(), entry);
        const CValuesItem* temperature = local.FindItem(0);
        ASSERT_NE(temperature, nullptr);
        EXPECT_NEAR(temperature->m_dValue, Setup::TransientSlabTemperature(x, t),
                    0.01 * Setup::kTransientT1);
        ASSERT_LT(Setup::TransientSlabTemperature(Setup::kTransientL, t), 50.0);
        EXPECT_NEAR(BandEdge(view, k), AnalyticIsotherm(50.0, t), 2e-3);
    }

    // A layer chosen elsewhere (as the object model does): the box follows.
    doc.SetTime(180.0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Box().GetCurSel(), EntryOf(180.0));
    // Picking the time picked last before that moves the document back.
    Pick(EntryOf(240.0));
    EXPECT_EQ(CurrentTime(doc), 240.0);
}

TEST_F(FieldTimeLayerTest, ASteadyResultEmptiesAndDisablesTheBox) {
    ASSERT_TRUE(Coax().Ok()) << Coax().Error();
    Box().EnableWindow(true);
    Box().AddValue("1", 1.0f);
    Box().AddValue("2", 2.0f);
    Box().SetCurSel(2);
    FieldView* view = Open(&Coax().Doc());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Box().GetCount(), 1);
    EXPECT_EQ(Box().GetCurSel(), 0);
    EXPECT_FALSE(Box().IsWindowEnabled());
    // The command changes nothing on a steady result.
    view->SendMessage(WM_COMMAND, FieldCommand::kSetTimeLayer, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Box().GetCount(), 1);
}

TEST_F(FieldTimeLayerTest, ActivatingAFieldWindowRefillsTheBoxFromItsResult) {
    ASSERT_TRUE(Slab().Ok()) << Slab().Error();
    ASSERT_TRUE(Coax().Ok()) << Coax().Error();
    ShowDoc& slab = Slab().Doc();
    FieldView* transient = Open(&slab);
    FieldView* steady = Open(&Coax().Doc());
    ASSERT_NE(transient, nullptr);
    ASSERT_NE(steady, nullptr);
    ASSERT_FALSE(Box().IsWindowEnabled());

    transient->GetFieldFrame()->MDIActivate();
    transient->SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(Box().IsWindowEnabled());
    EXPECT_EQ(Box().GetCount(), 1 + static_cast<int>(slab.GetResult()->GetLayers().size()));
    EXPECT_EQ(Box().GetCurSel(), EntryOf(CurrentTime(slab)));

    steady->GetFieldFrame()->MDIActivate();
    steady->SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(Box().IsWindowEnabled());
    EXPECT_EQ(Box().GetCount(), 1);
}

TEST_F(FieldTimeLayerTest, ALayerThatCannotBeReadIsReportedAndThePreviousOneStays) {
    // Its own solution: the file is cut below. Held by the fixture, so that
    // the windows close before the document goes.
    own = std::make_unique<post_test::SolvedExample>("transient_slab", 1e-2);
    post_test::SolvedExample& example = *own;
    ASSERT_TRUE(example.Ok()) << example.Error();
    ShowDoc& doc = example.Doc();
    FieldView* view = Open(&doc);
    ASSERT_NE(view, nullptr);
    Pick(EntryOf(60.0));
    ASSERT_EQ(CurrentTime(doc), 60.0);

    // The file ends where the second layer begins.
    const std::vector<TimeLayer>& layers = doc.GetResult()->GetLayers();
    ASSERT_GE(layers.size(), 4u);
    std::filesystem::resize_file(example.ResultsPath(),
                                 static_cast<std::uintmax_t>(layers[1].offset));

    std::vector<std::string> shown;
    ScopedMessageBoxPresenter responder{[&](const std::string& text, unsigned style) {
        shown.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    const double k = doc.GetUnitsPerMetre();
    Pick(EntryOf(240.0));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(std::filesystem::path(example.ResultsPath()).filename().string()),
              std::string::npos)
        << shown[0];
    EXPECT_EQ(CurrentTime(doc), 60.0);
    EXPECT_EQ(Box().GetCurSel(), EntryOf(60.0));
    // The node values are the first layer's again, not a half-read mixture.
    HalfwayBands(view);
    EXPECT_NEAR(BandEdge(view, k), AnalyticIsotherm(50.0, 60.0), 3e-3);
}

}  // namespace
