// The field window of stress results, opened as the program opens it (the
// stress field template with its frames): the first picture (von Mises
// over the deformed shape, with its legend), the picture's pixels, the
// length unit, the legend's range drag and reset, the contour table and
// the XY plot through the stress family, the picture state through the
// commands and the file dialog, and the stress values pane: its layout,
// values at picked points, commands and integrals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/contour.h"
#include "post/field_levels.h"
#include "post/local_values.h"
#include "post/stress/stress_family.h"
#include "post/stress/views/stress_field_view.h"
#include "post/stress/views/stress_settings_dialog.h"
#include "post/stress/views/stress_values_wnd.h"
#include "post/views/field_frame.h"
#include "post/views/integral_chapter.h"
#include "post/views/legend_wnd.h"
#include "post/views/legend_xy.h"
#include "post/views/result_windows.h"
#include "post/views/table_view.h"
#include "post/views/wizard_sheet.h"
#include "post/views/xy_plot_dialog.h"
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

// Fixture that opens a solved thick cylinder as a stress result, through the registered family and
// templates and not by building a view directly. SetUp leaves the document, its stress field view
// and the frame in doc, view and frame, and the tests drive these with commands, clicks and direct
// calls. The solved problem is shared by the tests while the windows are made anew for each, so
// whatever a test changes on the problem has to be put back.
class StressFieldWindow : public ::testing::Test {
  protected:
    // The function-local static is solved on the first call and then kept for the rest of the
    // process. Each test therefore gets the same Problem object, with any flag, length unit or
    // result pointer that the previous test left on it.
    static SolvedFamily<ShowSpaceStress::ShowDoc>& Cylinder() {
        static SolvedFamily<ShowSpaceStress::ShowDoc> cylinder("thick_cylinder");
        return cylinder;
    }

    // The order matters: the application runs before any window is made, the main frame exists
    // before templates are installed for it, and family and templates are registered before the
    // result is opened. A failed ASSERT returns from here with the later pointers still null, and
    // TearDown runs all the same.
    void SetUp() override {
        // The last argument 0 keeps a platform that the environment already names; the offscreen
        // one is only the fallback. It has to be set before EnsureStarted.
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
        // The document's views are of several classes, so the stress field view is found by its
        // type. If there were more than one, the last would be kept.
        for (CView* v : doc->GetViews())
            if (auto* field = dynamic_cast<ShowSpaceStress::FieldView*>(v)) view = field;
        ASSERT_NE(view, nullptr) << "the stress field template made stress field views";
        frame = view->GetFieldFrame();
        ASSERT_NE(frame, nullptr);
        frame->MoveWindow(0, 0, 700, 560);
        WinApp::PumpUntilIdle();
        // The fit comes after the frame has its final size and the resize messages are handled, so
        // that the pixel positions of the tests belong to the window they draw and click in.
        view->ZoomToFit();
        WinApp::PumpUntilIdle();
    }
    // Undoes SetUp in reverse: document, main window, then the registered templates, which belong
    // to this test's manager. Test bodies that close the result themselves set doc to null, and
    // the first block is then skipped.
    void TearDown() override {
        if (doc != nullptr) {
            // The shared problem outlives the document, so its pointer is cleared before the
            // document closes and the next test does not find a closed result there.
            Cylinder().Problem().m_pResultDoc = nullptr;
            doc->OnCloseDocument();
        }
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
        ShowSpaceStress::ForgetStressTemplates();
        ShowSpace::ForgetShowTemplates();
        // The length unit is a setting of the shared problem; without this the millimetres test
        // would change the scale of the tests that run after it. The polar flag is not reset here,
        // so tests that switch to polar components clear it themselves.
        Cylinder().Problem().m_nLengthUnit = 0;
        Cylinder().Problem().SetModifiedFlag(false);
    }

    // Draws the view into a surface of its client size, so a client pixel and a surface pixel have
    // the same coordinates. The fill gives each pixel a known value first, and PrepareDC must come
    // before OnDraw because it sets up the mapping. Drawing also renews the value of
    // GetLastStressStatus, which is why some tests call this and drop the picture.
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
    // Turns metres into a client point for GetPixel and for clicks. The metres are scaled to the
    // document's length unit, mapped by the view, and then flipped, because the view's device rows
    // count from the bottom and client rows from the top: with a client height of 400, device row
    // 0 becomes row 399.
    CPoint AtMetres(double x, double y) const {
        const double u = doc->GetUnitsPerMetre();
        const CPoint d = view->WorldToDevice(static_cast<float>(x * u), static_cast<float>(y * u));
        return CPoint(d.x, view->ClientHeight() - 1 - d.y);
    }
    // Asks the view for the state of a command without running it. The code -1 is the update
    // notification that ValuesState spells CN_UPDATE_COMMAND_UI; the handler writes the enabled
    // state and check mark into the returned object.
    CCmdUI State(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, -1, &ui, nullptr);
        return ui;
    }

    MainFrame main;
    CDocManager manager;
    // Null means there is nothing left to close. A test that destroys the last window must set it
    // to null, or TearDown would use a document that is gone.
    ShowSpaceStress::ShowDoc* doc = nullptr;
    ShowSpaceStress::FieldView* view = nullptr;
    ShowSpace::FieldFrame* frame = nullptr;
};

// Checks the state straight after opening, before any command. Quantity code 2 is the von Mises
// stress, and the legend's limits are compared without tolerance because they have to be the very
// numbers in the view's settings.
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
    // The common factor of Lame's solution. The ranges expected in the polar test, 166.67e6 at the
    // bore and 66.67e6 outside, fit b = 2a and p = 100e6: A = p / (4 - 1) = 33.33e6, so the hoop
    // stress is 5A at the bore and 2A outside.
    const double A = p * a * a / (b * b - a * a);
    const auto vonMises = [&](double r) {
        const double rr = A * (1 - b * b / (r * r)), tt = A * (1 + b * b / (r * r));
        // The third principal stress is the axial one of plane strain, nu times the sum of the
        // other two. The b * b / (r * r) terms cancel in that sum, so it is the same at every
        // radius.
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
        // The expected level uses the view's own range and level count, so the check holds for
        // whatever range the picture opened with.
        const int level =
            ShowSpace::ValueToLevelIndex(vonMises(row.r), s.Minimum(2), s.Maximum(2), s.levels);
        // The pixel or one of its neighbours (a grid line may cross it)
        // shows the level of the analytic stress, or the next one.
        bool found = false;
        // Searches a square of 5 by 5 pixels around the point and accepts three levels at each,
        // the computed one and its two neighbours. The spare level covers a stress close to a
        // boundary between colours, where a small solution error tips it over.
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
    // The point (0.04, 0.04) lies about 0.057 m from the axis, well inside the bore, so its pixel
    // can be compared exactly and needs no neighbourhood.
    EXPECT_EQ(picture.GetPixel(hole.x, hole.y), ScreenColourPalette().m_background);
}

TEST_F(StressFieldWindow, MillimetresScaleTheLengthRangesOnly) {
    // This has to be a copy. The unit command changes the settings held by the view, and a
    // reference would compare the new values with themselves.
    const ShowSpaceStress::StressPictureSettings before = view->GetStressSettings();
    doc->OnLengthUnit(ShowSpace::ShowCommand::kFirstLengthUnit + 1);
    WinApp::PumpUntilIdle();
    const ShowSpaceStress::StressPictureSettings& after = view->GetStressSettings();
    for (int code = 0; code < ShowSpaceStress::kStressValueCount; ++code) {
        SCOPED_TRACE(code);
        // Codes 0, 12 and 13 are the displacement and its two components, the lengths among the
        // quantities; stresses, strains and the rest must keep their numbers. A displacement of
        // 0.00002 m becomes 0.02 mm. The tolerances are relative, so a limit of exactly zero has
        // to stay exactly zero.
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
    // Quantity 17 and the lone colour map differ from the opening state, which has quantity 2 and
    // three layers. A second window that merely opened with its defaults would fail the checks
    // below.
    view->ApplyStressSettings(ShowSpaceStress::kStressColourMap, 17, 0, 1, s);
    frame->SendMessage(WM_COMMAND, ShowSpace::FieldFrame::kCmdNewWindow, 0);
    WinApp::PumpUntilIdle();
    ShowSpaceStress::FieldView* second = nullptr;
    // Both windows show the same document, so the new view is the stress view in its list that is
    // not the first one.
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
    // Takes the polar flag off the shared problem as soon as the command has been handled. The
    // open window keeps its polar ranges, as the checks below show, while later tests start from a
    // problem without the flag.
    Cylinder().Problem().m_nFlags &= ~kProblemPolar;
    Cylinder().Problem().SetModifiedFlag(false);
    const ShowSpaceStress::StressPictureSettings& s = view->GetStressSettings();
    const double p = Setup::kCylinderP;
    // At the bore the radial stress balances the pressure: A * (1 - 4) = -3A = -p. The tolerance
    // of 0.05 p is 5e6, much less than the 100e6 between the smallest and the largest hoop stress.
    EXPECT_NEAR(s.Minimum(9), -p, 0.05 * p);
    EXPECT_NEAR(s.Maximum(10), 166.67e6, 0.05 * p);
    EXPECT_NEAR(s.Minimum(10), 66.67e6, 0.05 * p);
    Picture();
    EXPECT_EQ(view->GetLastStressStatus(), 0);
    doc->OnCoordinates(ShowSpace::ShowCommand::kCartesian);
    WinApp::PumpUntilIdle();
    Cylinder().Problem().m_nFlags &= ~kProblemPolar;
    Cylinder().Problem().SetModifiedFlag(false);
    // In Cartesian components code 10 is the y stress. On the y axis that is the radial stress,
    // which is compressive at the bore, so the minimum falls far below the 66.67e6 of the hoop
    // stress. A view that kept its polar ranges would fail here.
    EXPECT_LT(view->GetStressSettings().Minimum(10), 10e6);
}

TEST_F(StressFieldWindow, CalculatorWizardsAreDisabled) {
    // The calculator wizards serve other kinds of problem.
    EXPECT_FALSE(State(ShowSpace::WizardCommand::kCalculator).m_bEnabled);
    EXPECT_FALSE(State(ShowSpace::WizardCommand::kImpedance).m_bEnabled);
}

// Command 34002 runs the stress picture settings; OK changes the picture
// and its legend.
TEST_F(StressFieldWindow, PictureSettingsCommandChangesThePicture) {
    std::vector<std::string> shown;
    // Answers any message box at once and keeps its text. A box nobody expects then shows up as a
    // failed check with its wording, and the test does not wait for a user.
    ScopedMessageBoxPresenter presenter([&shown](const std::string& text, unsigned) {
        shown.push_back(text);
        return kIdOk;
    });
    using SD = ShowSpaceStress::CViewDialogSA;
    // Climbs from the focused control to the nearest window that has an OK button, taken to be the
    // dialog, and returns its control with this id. The result is null if no such window holds the
    // focus.
    const auto item = [](int id) {
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetDlgItem(IDOK) == nullptr) w = w->GetParent();
        return w != nullptr ? w->GetDlgItem(id) : nullptr;
    };
    // Clicks four pixels in from the left edge at mid-height, which hits the box of a radio button
    // or check box even when the control is much wider than its label.
    const auto click = [&item](int id) {
        CWnd* button = item(id);
        CRect r;
        button->GetClientRect(&r);
        InputSim::Click(button, CPoint(r.left + 4, (r.top + r.bottom) / 2));
    };
    // The script is set up before the command is sent, because SendMessage does not return until
    // the modal dialog closes. The first step makes the choices, the second accepts them with
    // Enter.
    test_support::ModalScript::Run({
        [&] {
            click(SD::kGroupId + 1);  // the strains: the first is the strain along x
            click(SD::kCrossesId);
        },
        [&] { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); },
    });
    view->SendMessage(WM_COMMAND, Cmd::kPictureSettings, 0);
    WinApp::PumpUntilIdle();
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty vector.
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
    // The range was set on the view directly, so the legend is told to take it over before its
    // content is compared.
    legend->Refresh(true);
    EXPECT_EQ(view->GetStressSettings().Minimum(2), 0.0f);
    EXPECT_EQ(legend->GetContent().max, 100e6);
    // An empty range is refused.
    view->SetColourRange(5.0f, 5.0f);
    // Equal limits leave no width to divide into levels. The earlier maximum of 100e6 must still
    // stand, which shows that the call changed nothing.
    EXPECT_EQ(view->GetStressSettings().Maximum(2), 100e6f);
    // The legend's reset takes the ranges of the region shown.
    legend->SendMessage(WM_COMMAND, ShowSpace::CLegendWnd::kCmdResetRange, 0);
    WinApp::PumpUntilIdle();
    const ShowSpaceStress::StressPictureSettings expected =
        ShowSpaceStress::ShownRegionStressDefaults(*doc, view->GetStressSettings(),
                                                   view->GetVisibleWorldRect());
    EXPECT_EQ(view->GetStressSettings().Maximum(2), expected.Maximum(2));
    // Guards against a reset that leaves the 100e6 set above. With 166.67e6 hoop and -100e6 radial
    // stress at the bore, the von Mises stress there is at least 0.866 * 266.67e6 = 230.9e6
    // whatever the axial stress, so 200e6 leaves room for the error of the solution.
    EXPECT_GT(view->GetStressSettings().Maximum(2), 200e6f);
}

// A contour's table opens through the field view's command and shows the
// stress family's 32 columns.
TEST_F(StressFieldWindow, ContourTableShowsTheStressColumns) {
    const double c = std::cos(0.7), s = std::sin(0.7);
    // AddContourPiece takes world units. They are metres here because the window opens with length
    // unit 0, so no factor from GetUnitsPerMetre is needed; after a change of unit it would be.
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
    // The result closed with its last window, so both pointers to it are cleared and TearDown does
    // not close it again. From here on view and frame must not be used either.
    Cylinder().Problem().m_pResultDoc = nullptr;
    doc = nullptr;
}

TEST_F(StressFieldWindow, PictureStateThroughTheCommands) {
    test_support::TempDir dir;
    const std::string path = dir.File("cylinder.pst");
    // Stands in for the file dialog and returns the same path for saving and for loading. It stays
    // installed until it is replaced, so the test must reach the call with an empty presenter
    // further down; a failed ASSERT in between would hand this path to later tests.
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
    // Changes each value that is checked after loading: layers, quantity (9 to 2) and level count
    // (9 to 20). If the load command did nothing, the checks would see these values and fail.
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

// The XY plot along a radius of the thick cylinder, opened by the field
// view's command: five groups, the von Mises curve shown alone in the
// stress group, the curves on Lame's solution.
namespace {

// A device context that draws on a surface and also keeps each straight line with the colour of
// its pen, so a test can pick out one curve by colour and check its points. The points are in
// device coordinates, and the surface has to outlive the recorder.
class StressPlotRecorder : public CDC {
  public:
    explicit StressPlotRecorder(CSurface& surface) {
        AttachSurface(&surface);
        SetRecording(true);
    }
    struct Segment {
        POINT from, to;
        COLORREF colour;
    };
    std::vector<Segment> segments;

  protected:
    // Joins moves and lines into segments: a move sets the start, and each line ends at its own
    // point, which becomes the start of the next. A move followed by two lines gives two segments.
    // The colour is read at once, because the pen may change before drawing ends.
    void OnRecord(const GdiRecord& r) override {
        if (r.op == GdiOp::MoveTo && !r.points.empty()) m_at = r.points[0];
        if (r.op == GdiOp::LineTo && !r.points.empty()) {
            segments.push_back({m_at, r.points[0], GetCurrentPenValue().colour});
            m_at = r.points[0];
        }
    }

  private:
    POINT m_at{};
};

// Lame's thick cylinder under internal pressure p (plane strain): the
// polar stresses at radius r and the von Mises stress.
double LameRadial(double r) {
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    // Gives -p at the bore and 0 at the outside, where b * b / (r * r) is 1 and nothing presses on
    // the wall.
    return p * a * a / (b * b - a * a) * (1.0 - b * b / (r * r));
}
double LameHoop(double r) {
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    // Largest at the bore. With b = 2a it falls from 5p/3 there to 2p/3 at the outside, and it is
    // tensile all through the wall.
    return p * a * a / (b * b - a * a) * (1.0 + b * b / (r * r));
}
double LameAxial(double) {
    const double a = Setup::kCylinderA, b = Setup::kCylinderB, p = Setup::kCylinderP;
    // Plane strain makes this nu times the sum of radial and hoop stress, in which the terms with
    // r cancel. The parameter is unnamed but needed: the tables of the tests hold these functions
    // as pointers of one type.
    return 2.0 * Setup::kSteelNu * p * a * a / (b * b - a * a);
}
double LameVonMises(double r) {
    const double sr = LameRadial(r), st = LameHoop(r), sz = LameAxial(r);
    // Uses the three principal stresses directly. Radial, hoop and axial directions are principal
    // ones in this load case, so there is no shear term.
    return std::sqrt(0.5 * ((sr - st) * (sr - st) + (st - sz) * (st - sz) + (sz - sr) * (sz - sr)));
}

}  // namespace

TEST_F(StressFieldWindow, XYPlotAlongARadiusFollowsLame) {
    // Polar components, so that codes 9 and 10 are the radial and hoop
    // stresses.
    doc->OnCoordinates(ShowSpace::ShowCommand::kPolar);
    WinApp::PumpUntilIdle();
    // Cleared here and not only at the end, because the ASSERTs below can leave the test early and
    // TearDown does not touch this flag. The plot opened later still shows polar components.
    Cylinder().Problem().m_nFlags &= ~kProblemPolar;
    Cylinder().Problem().SetModifiedFlag(false);
    const double c = std::cos(0.7), s = std::sin(0.7);
    const double a = Setup::kCylinderA, b = Setup::kCylinderB;
    // The contour starts on the bore, so the plot's abscissa is the distance from it. The curve
    // check below relies on this when it takes r as a + w.x.
    view->AddContourPiece(static_cast<float>(a * c), static_cast<float>(a * s), 0, nullptr,
                          static_cast<float>(b * c), static_cast<float>(b * s), 0, nullptr, 0.0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(view->GetContour().BranchCount(), 1);
    EXPECT_TRUE(State(Cmd::kXYPlot).m_bEnabled);
    view->SendMessage(WM_COMMAND, Cmd::kXYPlot, 0);
    WinApp::PumpUntilIdle();
    ShowSpace::XYPlotView* plot = nullptr;
    for (CView* v : doc->GetViews())
        if (auto* p = dynamic_cast<ShowSpace::XYPlotView*>(v)) plot = p;
    ASSERT_NE(plot, nullptr) << "the XY plot opened";
    // Displacements, strains, stresses, Tsai-Hill, temperature: all 29
    // codes, the longest group with its 13 curves.
    const std::vector<std::size_t> sizes = {5, 9, 13, 1, 1};
    // An ASSERT, since the loop below indexes the groups by the expected count and would read past
    // the end if there were fewer.
    ASSERT_EQ(plot->GetGroups().size(), sizes.size());
    std::size_t curves = 0;
    for (std::size_t g = 0; g < sizes.size(); ++g) {
        EXPECT_EQ(plot->GetGroups()[g].codes.size(), sizes[g]) << "group " << g;
        curves += plot->GetGroups()[g].codes.size();
    }
    EXPECT_EQ(curves, 29u);
    // Its legend lists the five groups with their 29 curves.
    ShowSpace::CLegendWndXY* legend = plot->GetPlotFrame()->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    CTreeCtrl& tree = legend->GetTreeCtrl();
    int legendGroups = 0, legendCurves = 0;
    // Walks two levels of the tree: the top items are the groups and their direct children the
    // curves.
    for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top)) {
        ++legendGroups;
        for (HTREEITEM c = tree.GetChildItem(top); c != nullptr; c = tree.GetNextSiblingItem(c))
            ++legendCurves;
    }
    EXPECT_EQ(legendGroups, 5);
    EXPECT_EQ(legendCurves, 29);
    // The field view shows von Mises (2): its group, that curve alone.
    EXPECT_EQ(plot->GetCurrentGroup(), 2);
    EXPECT_EQ(plot->CurrentGroup()->mask, 1u << 2);
    EXPECT_EQ(plot->GetVisibleCurves(), 1);
    // The ordinate is named after the group's first quantity.
    EXPECT_EQ(plot->GetAxes().Y().caption, plot->GetFamily()->QuantityName(9) + " (");

    // The ranges along the radius (polar components): within 1 % off the
    // bore and 3 % at it, of the largest stress.
    const ShowSpace::FloatRange* ranges = plot->GetCodeRanges();
    struct RangeRow {
        const char* name;
        int code;
        double lo, hi;
    };
    // Each row gives the lower limit first, so the ends of the radius swap: the radial stress
    // rises outwards from -p to 0, while hoop and von Mises stress fall outwards. The axial stress
    // has the same value at both ends.
    const RangeRow rangeRows[] = {
        {"radial", 9, LameRadial(a), LameRadial(b)},
        {"hoop", 10, LameHoop(b), LameHoop(a)},
        {"axial", 8, LameAxial(a), LameAxial(b)},
        {"von Mises", 2, LameVonMises(b), LameVonMises(a)},
    };
    for (const RangeRow& row : rangeRows) {
        SCOPED_TRACE(row.name);
        // The tolerance needs the larger magnitude because a limit can be zero: the radial stress
        // is 0 at the outside, and a tolerance relative to that would demand an exact hit. For the
        // radial row it is 0.03 * 100e6 = 3e6.
        const double largest = std::max(std::fabs(row.lo), std::fabs(row.hi));
        EXPECT_NEAR(ranges[row.code].lo, row.lo, 0.03 * largest);
        EXPECT_NEAR(ranges[row.code].hi, row.hi, 0.03 * largest);
    }

    // The drawn curves: every recorded point of a curve lies on Lame's
    // value at its distance from the bore.
    struct CurveRow {
        const char* name;
        int code;
        double (*value)(double);
    };
    const CurveRow curveRows[] = {
        {"von Mises", 2, &LameVonMises},
        {"hoop", 10, &LameHoop},
        {"radial", 9, &LameRadial},
    };
    for (const CurveRow& row : curveRows) {
        SCOPED_TRACE(row.name);
        // The code picks the group and the mask the curves shown in it; for the hoop stress the
        // mask is 1 << 10. With a single curve visible, the segments in its colour can be told
        // from the others.
        plot->SelectCurves(row.code, 1u << row.code);
        ASSERT_EQ(plot->GetCurrentGroup(), 2);
        CRect client;
        plot->GetClientRect(&client);
        CSurface surface(client.Width(), client.Height());
        StressPlotRecorder dc(surface);
        plot->PrepareDC(&dc);
        plot->OnDraw(&dc);
        // The first curve of the group is drawn with the first series pen,
        // whatever its place in the list: here the shown curve's place.
        const auto& codes = plot->CurrentGroup()->codes;
        // The place of the code in the group's list chooses the pen, and SeriesPen counts from 1.
        // Code 9 leads the stress group, so its place is 0 and its pen number 1.
        const int position =
            static_cast<int>(std::find(codes.begin(), codes.end(), row.code) - codes.begin());
        LOGPEN pen;
        ASSERT_TRUE(ScreenColourPalette().SeriesPen(position + 1).GetLogPen(&pen));
        // Height of one pixel in units of the ordinate. Recorded points are whole pixels, so two
        // of these are added to the tolerance; the max avoids a division by zero for an empty
        // client area.
        const double pixel = (plot->GetVisibleRect().y1 - plot->GetVisibleRect().y0) /
                             std::max<LONG>(client.Height(), 1);
        int n = 0;
        for (const auto& seg : dc.segments) {
            // Leaves out lines in other colours and vertical lines, which hold one abscissa and so
            // trace no course along the radius.
            if (seg.colour != pen.lopnColor || seg.from.x == seg.to.x) continue;
            for (const POINT& pt : {seg.from, seg.to}) {
                const FloatPoint w = plot->DeviceToWorld(CPoint(pt.x, pt.y));
                const double r = a + w.x;
                // Measured against the stress at the bore, where all three curves have their
                // largest magnitude. For the hoop stress that is 1.67e6 in the wall and 5e6 within
                // 5 % of the bore radius, where the stress is steepest and the solution least
                // exact.
                const double tolerance = (r < 1.05 * a ? 0.03 : 0.01) * std::fabs(row.value(a));
                EXPECT_NEAR(w.y, row.value(r), tolerance + 2 * pixel) << "at r = " << r;
                ++n;
            }
        }
        // Without this the test would pass if no segment had the expected colour. Each segment
        // adds two points, so more than 4 means at least three segments.
        EXPECT_GT(n, 4) << "the curve was drawn";
    }

    // The settings dialog offers the five groups (no more radios shown);
    // choosing the temperature difference's makes it current.
    using ShowSpace::XYPlotDialog;
    std::vector<bool> radiosShown;
    // Runs while the settings dialog is open. An ASSERT inside returns only from this lambda, not
    // from the test. A radio button that does not exist is recorded as not shown, so the list has
    // an entry for each possible id.
    test_support::ModalScript::Run({[&] {
        const std::vector<CWnd*> modal = WinApp::RunningModalWindows();
        ASSERT_FALSE(modal.empty());
        auto* dialog = dynamic_cast<XYPlotDialog*>(modal.back());
        ASSERT_NE(dialog, nullptr);
        for (int i = 0; i < XYPlotDialog::kRadioCount; ++i) {
            CWnd* radio = dialog->GetDlgItem(XYPlotDialog::kFirstRadioId + i);
            radiosShown.push_back(radio != nullptr && radio->IsWindowVisible());
        }
        CWnd* last = dialog->GetDlgItem(XYPlotDialog::kFirstRadioId + 4);
        ASSERT_NE(last, nullptr);
        CRect r;
        last->GetClientRect(&r);
        InputSim::Click(last, CPoint(r.left + 4, (r.top + r.bottom) / 2));
        WinApp::PumpUntilIdle();
        dialog->SendMessage(WM_COMMAND, IDOK, 0);
    }});
    plot->SendMessage(WM_COMMAND, ShowSpace::XYCommand::kSettings, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(radiosShown, (std::vector<bool>{true, true, true, true, true, false, false}));
    EXPECT_EQ(plot->GetCurrentGroup(), 4);
    // The group of the temperature difference holds one quantity, code 14, and is known by it.
    EXPECT_EQ(plot->CurrentGroup()->Key(), 14);

    // Puts the document back to Cartesian components while it is still open, then clears the flag
    // and the modified mark again, since the command has run once more on the shared problem.
    doc->OnCoordinates(ShowSpace::ShowCommand::kCartesian);
    WinApp::PumpUntilIdle();
    Cylinder().Problem().m_nFlags &= ~kProblemPolar;
    Cylinder().Problem().SetModifiedFlag(false);
}

// ---------------------------------------------------------------------------
// The values pane of stress results.

namespace {

// The top-level items of a chapter below its root and, for each, the keys
// of its children, in tree order.
std::vector<std::pair<int, std::vector<int>>> StressValuesLayout(
    ShowSpace::CValuesWnd& values, ShowSpace::CValuesChapter& chapter) {
    // Records keys in display order, so a comparison covers grouping and order together. An item
    // without children gets an empty list, as the temperature does, and levels further down are
    // not visited. Each tree item must be known to the pane, because the lookup results are used
    // without a check.
    std::vector<std::pair<int, std::vector<int>>> layout;
    CTreeCtrl& tree = values.GetTreeCtrl();
    const HTREEITEM root = chapter.GetRootItem()->GetTreeItem();
    for (HTREEITEM top = tree.GetChildItem(root); top != nullptr;
         top = tree.GetNextSiblingItem(top)) {
        std::vector<int> children;
        for (HTREEITEM c = tree.GetChildItem(top); c != nullptr; c = tree.GetNextSiblingItem(c))
            children.push_back(values.FindItemByKey(c)->GetKey());
        layout.emplace_back(values.FindItemByKey(top)->GetKey(), children);
    }
    return layout;
}

}  // namespace

// Adds an open values pane, in polar components, to the stress field window. Tests pick a point
// with a click in the picture, select items by key, and send commands to the pane, which act on
// the field view it belongs to.
class StressValuesPane : public StressFieldWindow {
  protected:
    void SetUp() override {
        StressFieldWindow::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function. Without this check
        // the code below would go on with a null document or view.
        if (HasFatalFailure()) return;
        // Polar components: codes 9 and 10 are the radial and hoop stresses.
        doc->OnCoordinates(ShowSpace::ShowCommand::kPolar);
        WinApp::PumpUntilIdle();
        Cylinder().Problem().m_nFlags &= ~kProblemPolar;
        Cylinder().Problem().SetModifiedFlag(false);
        EXPECT_TRUE(State(Cmd::kShowValues).m_bEnabled);
        view->SendMessage(WM_COMMAND, Cmd::kShowValues, 0);
        WinApp::PumpUntilIdle();
        values = dynamic_cast<ShowSpaceStress::CValuesWnd*>(frame->GetValuesPane());
        ASSERT_NE(values, nullptr) << "the command opened the stress values pane";
    }
    // Runs before the base TearDown because it needs the document open: it goes back to Cartesian
    // components and clears the polar flag that the base leaves alone.
    void TearDown() override {
        if (doc != nullptr) {
            doc->OnCoordinates(ShowSpace::ShowCommand::kCartesian);
            WinApp::PumpUntilIdle();
            Cylinder().Problem().m_nFlags &= ~kProblemPolar;
            Cylinder().Problem().SetModifiedFlag(false);
        }
        StressFieldWindow::TearDown();
    }
    // Picks the point at radius r on the ray at 0.7 rad with a click in the
    // picture.
    void PickAtRadius(double r) {
        // Sent only while the mode is off, so several picks in one test leave it on.
        if (!view->IsLocalValuesMode()) view->SendMessage(WM_COMMAND, Cmd::kPickPoint, 0);
        WinApp::PumpUntilIdle();
        InputSim::Click(view, AtMetres(r * std::cos(0.7), r * std::sin(0.7)));
        WinApp::PumpUntilIdle();
    }
    // Quantity items are keyed by their code, for example 10 for the hoop stress, and groups by
    // numbers of their own. A missing item fails the test but returns only from this helper, so
    // the caller carries on with the old selection.
    void Select(int key) {
        ShowSpace::CValuesItem* item = values->FindFormattedItem(key);
        ASSERT_NE(item, nullptr) << "key " << key;
        values->GetTreeCtrl().SelectItem(item->GetTreeItem());
    }
    // Like State, but asks the pane, whose answer depends on the selected item; Select therefore
    // has to come first.
    CCmdUI ValuesState(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        values->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }

    ShowSpaceStress::CValuesWnd* values = nullptr;
};

TEST_F(StressValuesPane, TwoChaptersAndTheStressLayout) {
    ASSERT_EQ(values->GetChapterCount(), 2) << "no wizard chapter";
    auto* local = dynamic_cast<ShowSpaceStress::CLocalValuesChapter*>(values->GetChapter(0));
    ASSERT_NE(local, nullptr);
    ASSERT_NE(values->GetIntegralChapter(), nullptr);
    PickAtRadius(0.15);
    ASSERT_TRUE(local->IsOpen());
    using Layout = std::vector<std::pair<int, std::vector<int>>>;
    // Compared in tree order, so a moved item fails as well as a missing one. The codes 0 to 20
    // each appear once: the displacement is an item of its own with its components 12 and 13 below
    // it, and the temperature, 14, stands alone at the end.
    const Layout expected = {
        {35112, {-10, -9, -8, -7}},
        {35119, {9, 10, 11, 6, 7, 8}},
        {34021, {15, 16, 17, 18, 19, 20}},
        {34022, {1, 2, 3, 4, 5}},
        {0, {12, 13}},
        {14, {}},
    };
    EXPECT_EQ(StressValuesLayout(*values, *local), expected);
    // The quantity items carry the stress texts.
    EXPECT_EQ(values->FindFormattedItem(2)->m_strName, "Von Mises equivalent stress");
    EXPECT_EQ(values->FindFormattedItem(35119)->m_strName, "Stresses");
}

// Values at points picked in the picture against Lame's thick cylinder
// (plane strain, polar components).
TEST_F(StressValuesPane, ValuesAtAPickedPointFollowLame) {
    const double a = Setup::kCylinderA;
    struct Row {
        const char* name;
        int key;
        double (*value)(double);
    };
    const Row rows[] = {
        {"radial", 9, &LameRadial},
        {"hoop", 10, &LameHoop},
        {"axial", 8, &LameAxial},
        {"von Mises", 2, &LameVonMises},
    };
    for (const double r : {0.12, 0.15, 0.19}) {
        PickAtRadius(r);
        ASSERT_NE(values->GetLocalChapter(), nullptr);
        ASSERT_TRUE(values->GetLocalChapter()->IsOpen()) << "r = " << r;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " at r = " + std::to_string(r));
            // Looked up again after each pick, so no item pointer is carried over from the point
            // before. As an example of the values, at r = 0.15 in a wall from 0.1 to 0.2 m, b * b
            // / (r * r) is 1.778, which gives -25.9e6 radial and 92.6e6 hoop stress.
            const ShowSpace::CValuesItem* item = values->FindFormattedItem(row.key);
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(item->HasValue());
            // 1 % of the largest stress of the wall, the hoop stress at the
            // bore (the picked pixel moves the point a little too).
            EXPECT_NEAR(item->m_dValue, row.value(r), 0.01 * LameHoop(a));
        }
    }
    // A point in the bore is in no solved block.
    PickAtRadius(0.05);
    EXPECT_NE(values->FindFormattedItem(ShowSpace::ValuesKey::kOutside), nullptr);
}

// The commands of the selected item switch the stress picture's layers.
TEST_F(StressValuesPane, CommandsOfTheSelectedItemSwitchTheLayers) {
    namespace VC = ShowSpace::ValuesCommand;
    PickAtRadius(0.15);
    // Fixes the starting point of the table below: colour map alone, von Mises, stress crosses
    // selected. The rows depend on each other, as each begins with the picture the previous one
    // left, so they cannot be reordered freely.
    view->ApplyStressSettings(ShowSpaceStress::kStressColourMap, 2, 0, 0,
                              view->GetStressSettings());
    struct Row {
        const char* name;
        int key;
        UINT command;
        bool enabled;
        int layersAfter;    // -1: not sent
        int quantityAfter;  // the colour-map code
        int principalAfter;
    };
    using namespace ShowSpaceStress;
    const int map = kStressColourMap;
    // A command on the quantity already shown switches its layer off; on another one it changes
    // the quantity or selector and keeps the layer on. So the first row goes from code 2 to 10
    // with the map still on, and the second turns the map off but keeps code 10. Crosses work the
    // same way: a strain replaces the stress crosses by setting the selector to 1, and the next
    // strain turns them off.
    const Row rows[] = {
        {"colour map of the hoop stress", 10, VC::kColourMap, true, map, 10, 0},
        {"the same again switches it off", 10, VC::kColourMap, true, 0, 10, 0},
        {"displacement arrows from the displacement", 0, VC::kVectors, true, kStressDisplacements,
         10, 0},
        {"again from its x component: off", 12, VC::kVectors, true, 0, 10, 0},
        {"no arrows for a stress", 9, VC::kVectors, false, -1, 10, 0},
        {"stress crosses", 9, VC::kSpare3, true, kStressPrincipalCrosses, 10, 0},
        {"strain crosses replace them", 15, VC::kSpare3, true, kStressPrincipalCrosses, 10, 1},
        {"strain crosses again: off", 20, VC::kSpare3, true, 0, 10, 1},
        {"no crosses for Tsai-Hill", 5, VC::kSpare3, false, -1, 10, 1},
        {"no crosses for the temperature", 14, VC::kSpare3, false, -1, 10, 1},
        {"deformed edges", 3, VC::kSpare1, true, kStressDeformedEdges, 10, 1},
        {"deformed grid", 3, VC::kSpare2, true, kStressDeformedEdges | kStressDeformedGrid, 10, 1},
        {"isolines: nothing", 3, VC::kIsolines, true, kStressDeformedEdges | kStressDeformedGrid,
         10, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Select(row.key);
        EXPECT_EQ(ValuesState(row.command).m_bEnabled, row.enabled);
        // Rows with a disabled command check only that state. Their last two columns repeat the
        // current values and are not compared.
        if (row.layersAfter < 0) continue;
        values->SendMessage(WM_COMMAND, row.command, 0);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(view->GetStressLayers(), row.layersAfter);
        EXPECT_EQ(view->GetStressQuantity(), row.quantityAfter);
        EXPECT_EQ(view->GetPrincipalSelector(), row.principalAfter);
        // The check mark follows what the picture shows.
        int bit = 0;
        // Isolines match none of these, so the bit stays 0 and the check mark is expected to be
        // off, in line with a command that changes nothing here.
        if (row.command == VC::kColourMap) bit = kStressColourMap;
        if (row.command == VC::kVectors) bit = kStressDisplacements;
        if (row.command == VC::kSpare1) bit = kStressDeformedEdges;
        if (row.command == VC::kSpare2) bit = kStressDeformedGrid;
        if (row.command == VC::kSpare3) bit = kStressPrincipalCrosses;
        EXPECT_EQ(ValuesState(row.command).m_nCheck, (row.layersAfter & bit) != 0 ? 1 : 0);
    }
    // The context menu of a strain: its entries brought up to date,
    // "Principal Crosses" chosen.
    ShowSpace::CValuesItem* strain = values->FindFormattedItem(16);
    ASSERT_NE(strain, nullptr);
    // The item's rectangle is needed for the click, and a tree item has one only while its parent
    // is expanded.
    values->GetTreeCtrl().Expand(
        values->FindFormattedItem(ShowSpaceStress::CValuesWnd::kStrainGroup)->GetTreeItem(),
        TVE_EXPAND);
    WinApp::PumpUntilIdle();
    CRect strainRect;
    ASSERT_TRUE(values->GetTreeCtrl().GetItemRect(strain->GetTreeItem(), &strainRect, true));
    std::vector<MenuInput::OpenItem> shown;
    // Posted before the click, because the menu runs its own loop and the click returns only after
    // it closes. The task runs while the menu is open, copies its entries and then chooses one,
    // which closes it.
    WinApp::PostTask([&] {
        shown = MenuInput::Items();
        MenuInput::ClickItem(VC::kSpare3);
    });
    InputSim::Click(values, strainRect.CenterPoint(), true);
    WinApp::PumpUntilIdle();
    // An absent entry comes back as a default object with id 0, which is how the check for
    // isolines tells a missing entry from a disabled one.
    const auto entry = [&shown](UINT id) {
        for (const auto& item : shown)
            if (item.id == id) return item;
        return MenuInput::OpenItem{};
    };
    EXPECT_EQ(entry(VC::kSpare3).id, VC::kSpare3) << "the stress menu lists the crosses";
    EXPECT_TRUE(entry(VC::kSpare3).enabled);
    EXPECT_FALSE(entry(VC::kVectors).enabled) << "a strain has no arrows";
    EXPECT_EQ(entry(VC::kIsolines).id, 0u) << "no isolines in the stress menu";
    EXPECT_NE(view->GetStressLayers() & kStressPrincipalCrosses, 0);
    EXPECT_EQ(view->GetPrincipalSelector(), 1);

    // A double click on an item makes its code the colour map.
    ShowSpace::CValuesItem* tresca = values->FindFormattedItem(1);
    CRect r;
    ASSERT_TRUE(values->GetTreeCtrl().GetItemRect(tresca->GetTreeItem(), &r, true));
    InputSim::DoubleClick(values, r.CenterPoint());
    WinApp::PumpUntilIdle();
    // The second row of the table had switched the colour map off, so the double click must both
    // set the code and turn the layer on again. The pane's own record of the mapped quantity has
    // to follow.
    EXPECT_EQ(view->GetStressQuantity(), 1);
    EXPECT_NE(view->GetStressLayers() & kStressColourMap, 0);
    EXPECT_EQ(values->GetColourMapQuantity(), 1);
}

// The integral chapter of a cut through the wall: the geometric entries
// and the force, torque and elongation; the force is p a per metre of
// depth.
TEST_F(StressValuesPane, TheForceThroughACutOfTheWall) {
    const double a = Setup::kCylinderA, b = Setup::kCylinderB;
    view->AddContourPiece(0.0f, static_cast<float>(a), 0, nullptr, 0.0f, static_cast<float>(b), 0,
                          nullptr, 0.0);
    WinApp::PumpUntilIdle();
    view->SendMessage(WM_COMMAND, Cmd::kShowIntegrals, 0);
    WinApp::PumpUntilIdle();
    ShowSpace::CIntegralValuesChapter& integrals = *values->GetIntegralChapter();
    // Collects the integrals offered, with the base taken off their keys, and skips items that are
    // not subtrees. They are sorted because the test is about which ones are offered, not their
    // order.
    std::vector<int> keys;
    for (int i = 0; i < integrals.ItemCount(); ++i)
        if (auto* sub = dynamic_cast<ShowSpace::CValuesSubTree*>(integrals.ItemAt(i)))
            keys.push_back(sub->GetKey() - ShowSpace::ValuesKey::kIntegralBase);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<int>{22, 23, 24, 100, 101})) << "a line offers no region";
    auto* force = dynamic_cast<ShowSpace::CValuesSubTree*>(
        integrals.FindItem(ShowSpace::ValuesKey::kIntegralBase + 22));
    ASSERT_NE(force, nullptr);
    CRect r;
    ASSERT_TRUE(values->GetTreeCtrl().GetItemRect(force->GetTreeItem(), &r, true));
    // The double click on the entry has it computed; its results are the children read below, so
    // the messages have to be handled first.
    InputSim::DoubleClick(values, r.CenterPoint());
    WinApp::PumpUntilIdle();
    ASSERT_EQ(force->Children().size(), 4u) << "length, direction, x, y";
    EXPECT_EQ(force->Children()[0]->m_strComment, "") << "no integration error";
    const double depth = ShowSpace::ContextOf(*doc).depth;
    const double expected = Setup::kCylinderP * a * depth;
    EXPECT_NEAR(force->Children()[0]->m_dValue, expected, 0.01 * expected);
    // The magnitude is compared because the sign of the x component depends on which side of the
    // cut the force is taken to act.
    EXPECT_NEAR(std::fabs(force->Children()[2]->m_dValue), expected, 0.01 * expected);
    // By symmetry there is no shear on the axis, so no force along the cut. Zero offers no scale
    // of its own, and the tolerance is taken from the whole force.
    EXPECT_NEAR(force->Children()[3]->m_dValue, 0.0, 0.01 * expected);
}
