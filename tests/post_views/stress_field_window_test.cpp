// The field window of stress results, opened as the program opens it (the
// stress field template with its frames): the first picture (von Mises
// over the deformed shape, with its legend), the picture's pixels, the
// length unit, the commands that are not in this build, the legend's
// range drag and reset, the contour table through the stress family, and
// the picture state through the commands and the file dialog.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/field_levels.h"
#include "post/stress/stress_family.h"
#include "post/stress/views/stress_field_view.h"
#include "post/stress/views/stress_settings_dialog.h"
#include "post/views/field_frame.h"
#include "post/views/legend_wnd.h"
#include "post/views/result_windows.h"
#include "post/views/table_view.h"
#include "post/views/wizard_sheet.h"
#include "post/views/xy_plot_view.h"
#include "tests/post/family_results_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"
#include "ui/view_palette.h"

namespace {

using family_test::SolvedFamily;
using post_views_test::MainFrame;
namespace Cmd = ShowSpace::FieldCommand;
namespace Setup = Examples::Setup;

class StressFieldWindow : public ::testing::Test {
  protected:
    static SolvedFamily<ShowSpaceStress::ShowDoc>& Cylinder() {
        static SolvedFamily<ShowSpaceStress::ShowDoc> cylinder("thick_cylinder");
        return cylinder;
    }

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(Cylinder().Ok()) << Cylinder().Error();
        ShowSpaceStress::RegisterStressFamily();
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 900, 700);
        main.ShowWindow(SW_SHOW);
        ShowSpace::RegisterShowTemplates(manager);
        ASSERT_NE(ShowSpaceStress::RegisterStressTemplates(manager), nullptr);
        ASSERT_TRUE(ShowSpace::InstallResultWindowTemplates(&main));
        ASSERT_TRUE(ShowSpaceStress::InstallStressFieldWindowTemplate(&main));
        doc = ShowSpaceStress::OpenStressResultWindow(Cylinder().Problem());
        ASSERT_NE(doc, nullptr);
        WinApp::PumpUntilIdle();
        for (CView* v : doc->GetViews())
            if (auto* field = dynamic_cast<ShowSpaceStress::FieldView*>(v)) view = field;
        ASSERT_NE(view, nullptr) << "the stress field template made stress field views";
        frame = view->GetFieldFrame();
        ASSERT_NE(frame, nullptr);
        frame->MoveWindow(0, 0, 700, 560);
        WinApp::PumpUntilIdle();
        view->ZoomToFit();
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        if (doc != nullptr) {
            Cylinder().Problem().m_pResultDoc = nullptr;
            doc->OnCloseDocument();
        }
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
        ShowSpaceStress::ForgetStressTemplates();
        ShowSpace::ForgetShowTemplates();
        Cylinder().Problem().m_nLengthUnit = 0;
        Cylinder().Problem().SetModifiedFlag(false);
    }

    CSurface Picture() {
        CSurface surface(view->ClientWidth(), view->ClientHeight());
        CDC dc;
        dc.AttachSurface(&surface);
        dc.FillSolidRect(CRect(0, 0, view->ClientWidth(), view->ClientHeight()),
                         RGB(255, 255, 255));
        view->PrepareDC(&dc);
        view->OnDraw(&dc);
        return surface;
    }
    CPoint AtMetres(double x, double y) const {
        const double u = doc->GetUnitsPerMetre();
        const CPoint d = view->WorldToDevice(static_cast<float>(x * u), static_cast<float>(y * u));
        return CPoint(d.x, view->ClientHeight() - 1 - d.y);
    }
    CCmdUI State(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, -1, &ui, nullptr);
        return ui;
    }

    MainFrame main;
    CDocManager manager;
    ShowSpaceStress::ShowDoc* doc = nullptr;
    ShowSpaceStress::FieldView* view = nullptr;
    ShowSpace::FieldFrame* frame = nullptr;
};

TEST_F(StressFieldWindow, OpensWithVonMisesOverTheDeformedShapeAndItsLegend) {
    EXPECT_EQ(view->GetStressLayers(), ShowSpaceStress::kStressColourMap |
                                           ShowSpaceStress::kStressDeformedEdges |
                                           ShowSpaceStress::kStressDeformedGrid);
    EXPECT_EQ(view->GetStressQuantity(), 2);
    EXPECT_TRUE(ShowSpaceStress::ValidateStressPictureSettings(view->GetStressSettings(),
                                                               view->GetVisibleWorldRect())
                    .Ok());
    ShowSpace::CLegendWnd* legend = frame->GetLegendPane();
    ASSERT_NE(legend, nullptr) << "the legend pane opened with the colour map";
    EXPECT_EQ(legend->GetContent().title.first, "Von Mises equivalent stress");
    EXPECT_EQ(legend->GetContent().quantity, 2);
    EXPECT_EQ(legend->GetContent().min, view->GetStressSettings().Minimum(2));
    EXPECT_EQ(legend->GetContent().max, view->GetStressSettings().Maximum(2));
}

// The wall is coloured by the level of its von Mises stress (highest at
// the bore), the bore's hole is not painted.
TEST_F(StressFieldWindow, PictureColoursTheWallByItsStress) {
    const CSurface picture = Picture();
    EXPECT_EQ(view->GetLastStressStatus(), 0);
    const ShowSpaceStress::StressPictureSettings& s = view->GetStressSettings();
    const ShowSpace::ColourScale scale = ShowSpace::ColourScale::FromPalette(
        {ScreenColourPalette().m_scaleStartHue, ScreenColourPalette().m_scaleStartSaturation,
         ScreenColourPalette().m_scaleStartValue},
        {ScreenColourPalette().m_scaleEndHue, ScreenColourPalette().m_scaleEndSaturation,
         ScreenColourPalette().m_scaleEndValue});
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    const double A = p * a * a / (b * b - a * a);
    const auto vonMises = [&](double r) {
        const double rr = A * (1 - b * b / (r * r)), tt = A * (1 + b * b / (r * r));
        return ShowSpaceStress::VonMisesStress(rr, tt, Setup::kSteelNu * (rr + tt));
    };
    struct Row {
        const char* name;
        double r, degrees;
    };
    const Row rows[] = {{"near the bore", 0.104, 37.0},
                        {"mid-wall", 0.146, 52.0},
                        {"near the outside", 0.194, 23.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const double t = row.degrees * Examples::kPi / 180.0;
        const CPoint at = AtMetres(row.r * std::cos(t), row.r * std::sin(t));
        const int level =
            ShowSpace::ValueToLevelIndex(vonMises(row.r), s.Minimum(2), s.Maximum(2), s.levels);
        // The pixel or one of its neighbours (a grid line may cross it)
        // shows the level of the analytic stress, or the next one.
        bool found = false;
        for (int dx = -2; dx <= 2 && !found; ++dx)
            for (int dy = -2; dy <= 2 && !found; ++dy) {
                const COLORREF c = picture.GetPixel(at.x + dx, at.y + dy);
                for (int l = level - 1; l <= level + 1 && !found; ++l)
                    found = c == ShowSpace::LevelColor(s.levels, l, scale,
                                                       ScreenColourPalette().m_background);
            }
        EXPECT_TRUE(found) << "level " << level;
    }
    // Inside the bore nothing is drawn.
    const CPoint hole = AtMetres(0.04, 0.04);
    EXPECT_EQ(picture.GetPixel(hole.x, hole.y), ScreenColourPalette().m_background);
}

TEST_F(StressFieldWindow, MillimetresScaleTheLengthRangesOnly) {
    const ShowSpaceStress::StressPictureSettings before = view->GetStressSettings();
    doc->OnLengthUnit(ShowSpace::ShowCommand::kFirstLengthUnit + 1);
    WinApp::PumpUntilIdle();
    const ShowSpaceStress::StressPictureSettings& after = view->GetStressSettings();
    for (int code = 0; code < ShowSpaceStress::kStressValueCount; ++code) {
        SCOPED_TRACE(code);
        const double f = (code == 0 || code == 12 || code == 13) ? 1000.0 : 1.0;
        EXPECT_NEAR(after.Minimum(code), f * before.Minimum(code),
                    1e-5 * std::fabs(f * before.Minimum(code)));
        EXPECT_NEAR(after.Maximum(code), f * before.Maximum(code),
                    1e-5 * std::fabs(f * before.Maximum(code)));
    }
    EXPECT_NEAR(after.gridStep, 1000.0 * before.gridStep, 1e-3 * before.gridStep * 1000.0);
    EXPECT_TRUE(
        ShowSpaceStress::ValidateStressPictureSettings(after, view->GetVisibleWorldRect()).Ok());
    Picture();
    EXPECT_EQ(view->GetLastStressStatus(), 0);
}

// A new window of the result copies the picture of the window it was made
// from.
TEST_F(StressFieldWindow, NewWindowCopiesThePicture) {
    ShowSpaceStress::StressPictureSettings s = view->GetStressSettings();
    s.levels = 7;
    view->ApplyStressSettings(ShowSpaceStress::kStressColourMap, 17, 0, 1, s);
    frame->SendMessage(WM_COMMAND, ShowSpace::FieldFrame::kCmdNewWindow, 0);
    WinApp::PumpUntilIdle();
    ShowSpaceStress::FieldView* second = nullptr;
    for (CView* v : doc->GetViews())
        if (auto* field = dynamic_cast<ShowSpaceStress::FieldView*>(v); field && field != view)
            second = field;
    ASSERT_NE(second, nullptr) << "the new window holds a stress view";
    EXPECT_NE(second->GetFieldFrame(), frame);
    EXPECT_EQ(second->GetStressQuantity(), 17);
    EXPECT_EQ(second->GetStressLayers(), ShowSpaceStress::kStressColourMap);
    EXPECT_EQ(second->GetPrincipalSelector(), 1);
    EXPECT_EQ(second->GetStressSettings().levels, 7);
}

// Polar components: the view takes the document's ranges again, now of the
// radial and hoop stresses (from -p and up to the hoop stress at the bore).
TEST_F(StressFieldWindow, PolarComponentsTakeTheirRanges) {
    doc->OnCoordinates(ShowSpace::ShowCommand::kPolar);
    WinApp::PumpUntilIdle();
    Cylinder().Problem().m_nFlags &= ~kProblemPolar;
    Cylinder().Problem().SetModifiedFlag(false);
    const ShowSpaceStress::StressPictureSettings& s = view->GetStressSettings();
    const double p = Setup::kCylinderP;
    EXPECT_NEAR(s.Minimum(9), -p, 0.05 * p);
    EXPECT_NEAR(s.Maximum(10), 166.67e6, 0.05 * p);
    EXPECT_NEAR(s.Minimum(10), 66.67e6, 0.05 * p);
    Picture();
    EXPECT_EQ(view->GetLastStressStatus(), 0);
    doc->OnCoordinates(ShowSpace::ShowCommand::kCartesian);
    WinApp::PumpUntilIdle();
    Cylinder().Problem().m_nFlags &= ~kProblemPolar;
    Cylinder().Problem().SetModifiedFlag(false);
    EXPECT_LT(view->GetStressSettings().Minimum(10), 10e6);
}

TEST_F(StressFieldWindow, CommandsNotInThisBuildSaySo) {
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter presenter([&shown](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    for (const UINT id : {Cmd::kShowValues, Cmd::kXYPlot}) {
        SCOPED_TRACE(id);
        shown.clear();
        EXPECT_TRUE(State(id).m_bEnabled);
        view->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find("not available in this build"), std::string::npos);
    }
    EXPECT_EQ(frame->GetValuesPane(), nullptr);
    for (CView* v : doc->GetViews())
        EXPECT_EQ(dynamic_cast<ShowSpace::XYPlotView*>(v), nullptr) << "no XY plot opened";
    // The calculator wizards serve other kinds of problem.
    EXPECT_FALSE(State(ShowSpace::WizardCommand::kCalculator).m_bEnabled);
    EXPECT_FALSE(State(ShowSpace::WizardCommand::kImpedance).m_bEnabled);
}

// Command 34002 runs the stress picture settings; OK changes the picture
// and its legend.
TEST_F(StressFieldWindow, PictureSettingsCommandChangesThePicture) {
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter presenter([&shown](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    using SD = ShowSpaceStress::CViewDialogSA;
    const auto item = [](int id) {
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetDlgItem(IDOK) == nullptr) w = w->GetParent();
        return w != nullptr ? w->GetDlgItem(id) : nullptr;
    };
    const auto click = [&item](int id) {
        CWnd* button = item(id);
        CRect r;
        button->GetClientRect(&r);
        InputSim::Click(button, CPoint(r.left + 4, (r.top + r.bottom) / 2));
    };
    test_support::ModalScript::Run({
        [&] {
            click(SD::kGroupId + 1);  // the strains: the first is the strain along x
            click(SD::kCrossesId);
        },
        [&] { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); },
    });
    view->SendMessage(WM_COMMAND, Cmd::kPictureSettings, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(view->GetStressQuantity(), 15);
    EXPECT_NE(view->GetStressLayers() & ShowSpaceStress::kStressPrincipalCrosses, 0);
    ASSERT_NE(frame->GetLegendPane(), nullptr);
    EXPECT_EQ(frame->GetLegendPane()->GetContent().title.first, "Normal strain, first component");
    Picture();
    EXPECT_EQ(view->GetLastStressStatus(), 0);
}

TEST_F(StressFieldWindow, LegendSetsAndResetsTheStressRange) {
    ShowSpace::CLegendWnd* legend = frame->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    view->SetColourRange(0.0f, 100e6f);
    legend->Refresh(true);
    EXPECT_EQ(view->GetStressSettings().Minimum(2), 0.0f);
    EXPECT_EQ(legend->GetContent().max, 100e6);
    // An empty range is refused.
    view->SetColourRange(5.0f, 5.0f);
    EXPECT_EQ(view->GetStressSettings().Maximum(2), 100e6f);
    // The legend's reset takes the ranges of the region shown.
    legend->SendMessage(WM_COMMAND, ShowSpace::CLegendWnd::kCmdResetRange, 0);
    WinApp::PumpUntilIdle();
    const ShowSpaceStress::StressPictureSettings expected =
        ShowSpaceStress::ShownRegionStressDefaults(*doc, view->GetStressSettings(),
                                                   view->GetVisibleWorldRect());
    EXPECT_EQ(view->GetStressSettings().Maximum(2), expected.Maximum(2));
    EXPECT_GT(view->GetStressSettings().Maximum(2), 200e6f);
}

// A contour's table opens through the field view's command and shows the
// stress family's 32 columns.
TEST_F(StressFieldWindow, ContourTableShowsTheStressColumns) {
    const double c = std::cos(0.7), s = std::sin(0.7);
    view->AddContourPiece(static_cast<float>(0.1 * c), static_cast<float>(0.1 * s), 0, nullptr,
                          static_cast<float>(0.2 * c), static_cast<float>(0.2 * s), 0, nullptr,
                          0.0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(view->GetContour().BranchCount(), 1);
    view->SendMessage(WM_COMMAND, Cmd::kContourTable, 0);
    WinApp::PumpUntilIdle();
    ShowSpace::TableView* table = nullptr;
    for (CView* v : doc->GetViews())
        if (auto* t = dynamic_cast<ShowSpace::TableView*>(v)) table = t;
    ASSERT_NE(table, nullptr) << "the contour table opened";
    ASSERT_NE(table->GetFamily(), nullptr);
    EXPECT_EQ(table->GetFamily()->ColumnOrder().size(), 32u);
    EXPECT_EQ(table->GetFamily()->LocalCount(), 21);
    // The table follows its field view: closing the field window closes it
    // (and the result with its last window).
    const HWND tableWindow = table->m_hWnd;
    ASSERT_TRUE(CWnd::IsWindow(tableWindow));
    frame->DestroyWindow();
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(CWnd::IsWindow(tableWindow));
    Cylinder().Problem().m_pResultDoc = nullptr;
    doc = nullptr;
}

TEST_F(StressFieldWindow, PictureStateThroughTheCommands) {
    test_support::TempDir dir;
    const std::string path = dir.File("cylinder.pst");
    SetFileDialogPresenter([path](FileDialogRequest&) { return path; });
    std::vector<std::string> shown;
    ScopedMessageBoxPresenter presenter([&shown](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    ShowSpaceStress::StressPictureSettings changed = view->GetStressSettings();
    changed.levels = 9;
    view->ApplyStressSettings(
        ShowSpaceStress::kStressColourMap | ShowSpaceStress::kStressPrincipalCrosses, 9, 0, 1,
        changed);
    view->SendMessage(WM_COMMAND, Cmd::kSaveState, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(shown.empty()) << shown.front();
    // Back to the first picture, then the file's again.
    ShowSpaceStress::StressPictureSettings first = changed;
    first.levels = 20;
    view->ApplyStressSettings(ShowSpaceStress::kDefaultStressLayers, 2, 0, 0, first);
    view->SendMessage(WM_COMMAND, Cmd::kLoadState, 0);
    WinApp::PumpUntilIdle();
    SetFileDialogPresenter({});
    EXPECT_TRUE(shown.empty()) << shown.front();
    EXPECT_EQ(view->GetStressLayers(),
              ShowSpaceStress::kStressColourMap | ShowSpaceStress::kStressPrincipalCrosses);
    EXPECT_EQ(view->GetStressQuantity(), 9);
    EXPECT_EQ(view->GetStressSettings().levels, 9);
    ASSERT_NE(frame->GetLegendPane(), nullptr);
    EXPECT_EQ(frame->GetLegendPane()->GetContent().quantity, 9);
}

}  // namespace
