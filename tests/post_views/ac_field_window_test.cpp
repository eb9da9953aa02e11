// The AC field window on the solved copper slab: the general field window
// with AC field views. The colour bands of the amplitude of A against
// |cosh kx / cosh kd| pixel by pixel, the legend beside it, the picture
// state saved and restored through the commands and the file dialog, the
// picture settings dialog worked through its controls, the values pane's
// phasors and integrals, and the contour's table and XY plot of |A| across
// the slab. The table, the grid export and the XY plot show the phasor part
// the colour map shows (the plot's own part buttons too), checked at the
// slab's centre against the skin-effect solution; a new quantity or phase
// takes its own colour range unless the user typed one.

#include "post/eddy/views/ac_field_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/property_sheet.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/colour_legend.h"
#include "post/contour.h"
#include "post/eddy/ac_family.h"
#include "post/eddy/ac_field_picture.h"
#include "post/eddy/harmonic_results.h"
#include "post/eddy/local_value_codes.h"
#include "post/eddy/views/ac_picture_dialog.h"
#include "post/eddy/views/ac_values_chapter.h"
#include "post/show_doc.h"
#include "post/views/field_frame.h"
#include "post/views/grid_export_wizard.h"
#include "post/views/legend_wnd.h"
#include "post/views/result_windows.h"
#include "post/views/table_view.h"
#include "post/views/values_chapter.h"
#include "post/views/values_wnd.h"
#include "post/views/xy_plot_dialog.h"
#include "post/views/xy_plot_view.h"
#include "tests/post/family_results_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"
#include "ui/check_list_box.h"
#include "ui/docking_wnd.h"
#include "views/text_export_options.h"

namespace {

namespace Setup = Examples::Setup;
using post_views_test::MainFrame;
namespace Cmd = ShowSpace::FieldCommand;

class AcFieldWindowTest : public ::testing::Test {
  protected:
    static family_test::SolvedFamily<ShowSpaceEddy::ShowDoc>& Slab() {
        static family_test::SolvedFamily<ShowSpaceEddy::ShowDoc> slab("ac_slab");
        return slab;
    }

    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(Slab().Ok()) << Slab().Error();
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 900, 700);
        main.ShowWindow(SW_SHOW);
        // The contour's tables and plots open in the general windows,
        // served by the AC family.
        ShowSpace::RegisterShowTemplates(manager);
        ASSERT_TRUE(ShowSpace::InstallResultWindowTemplates(&main));
        ShowSpaceEddy::RegisterAcResultFamily();
        doc = &Slab().Document();
        frame = ShowSpaceEddy::CreateAcFieldWindow(doc, &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(doc, true);
        frame->MoveWindow(0, 0, 760, 420);
        WinApp::PumpUntilIdle();
        view = dynamic_cast<ShowSpaceEddy::FieldView*>(frame->GetCurrentView());
        ASSERT_NE(view, nullptr);
        view->ZoomToFit();
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
        ShowSpace::ForgetShowTemplates();
        doc->SetPhaseDegrees(0.0);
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
    CPoint At(double x, double y) const {
        const CPoint d = view->WorldToDevice(static_cast<float>(x), static_cast<float>(y));
        return CPoint(d.x, view->ClientHeight() - 1 - d.y);
    }
    double XOfPixel(CPoint client) const {
        return view->DeviceToWorld(client.x, view->ClientHeight() - 1 - client.y).x;
    }

    MainFrame main;
    CDocManager manager;
    ShowSpaceEddy::ShowDoc* doc = nullptr;
    ShowSpace::FieldFrame* frame = nullptr;
    ShowSpaceEddy::FieldView* view = nullptr;
    test_support::TempDir dir;
};

// The dialog (or wizard) that holds the focus.
CWnd* FocusedDialog() {
    CWnd* w = CWnd::GetFocus();
    while (w != nullptr &&
           (w->GetDlgItem(IDCANCEL) == nullptr ||
            (w->GetDlgItem(IDOK) == nullptr && w->GetDlgItem(ID_WIZNEXT) == nullptr &&
             w->GetDlgItem(ID_WIZFINISH) == nullptr)))
        w = w->GetParent();
    return w;
}
// A control of the focused dialog, or of the page of a wizard, which is a
// child of its sheet.
CWnd* DialogItem(int id) {
    CWnd* dialog = FocusedDialog();
    if (CWnd* direct = dialog->GetDlgItem(id)) return direct;
    for (CWnd* child = dialog->GetWindow(GW_CHILD); child != nullptr;
         child = child->GetWindow(GW_HWNDNEXT))
        if (CWnd* found = child->GetDlgItem(id)) return found;
    return nullptr;
}
void TypeInto(int id, const std::string& text) {
    CWnd* edit = DialogItem(id);
    edit->SetFocus();
    edit->SendMessage(EM_SETSEL, 0, -1);
    InputSim::TypeText(edit, text);
}
void ClickOn(int id) {
    CWnd* item = DialogItem(id);
    CRect r;
    item->GetClientRect(&r);
    InputSim::Click(item, CPoint(r.left + 4, (r.top + r.bottom) / 2));
}
void PickListEntry(int id, int index) {
    CWnd* list = DialogItem(id);
    list->SetFocus();
    list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index));
    // The user's choice notifies the dialog as a click would.
    FocusedDialog()->SendMessage(WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE),
                                 reinterpret_cast<LPARAM>(list->m_hWnd));
}

double AmplitudeAt(double x) { return std::abs(Setup::AcSlabValue({x, 0})); }

// The x > 0 where |A| = v (|A| grows from the centre to the faces).
double XOfAmplitude(double v) {
    double lo = 0.0, hi = Setup::kAcSlabD;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (AmplitudeAt(mid) < v ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

TEST_F(AcFieldWindowTest, OpensWithTheRmsFieldAndItsLegend) {
    EXPECT_EQ(view->GetColourCode(), ShowSpaceEddy::MakeLocalValueCode(2, 1, 6));
    EXPECT_NE(view->GetAcLayers() & ShowSpaceEddy::kAcLayerColourMap, 0);
    Picture();
    EXPECT_EQ(view->GetLastAcStatus(), 0);
    ShowSpace::CLegendWnd* legend = frame->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    const ShowSpace::LegendContent& content = legend->GetContent();
    EXPECT_EQ(content.levels, 20);
    EXPECT_NE(content.title.first.find("RMS"), std::string::npos) << content.title.first;
    // The range holds the RMS flux density from the centre to the faces
    // (121.3 T there; the faces' nodes, fitted from one side, read a few
    // percent less, and the range ends on a round number).
    EXPECT_LE(content.min, 1.0);
    EXPECT_GE(content.max, 121.3 * 0.97);
    EXPECT_LE(content.max, 130.0);
    // Hide and show the legend by the frame's commands.
    frame->SendMessage(WM_COMMAND, Cmd::kHideLegend, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame->GetLegendPane(), nullptr);
    frame->SendMessage(WM_COMMAND, Cmd::kShowLegend, 0);
    WinApp::PumpUntilIdle();
    EXPECT_NE(frame->GetLegendPane(), nullptr);
}

// However narrow the window, the legend pane leaves the picture most of it:
// opened in a narrow window, and kept when the window narrows afterwards.
// Opened again by the frame's command, it names the AC quantity.
TEST_F(AcFieldWindowTest, TheLegendNeverCrowdsOutThePicture) {
    const auto dockOf = [](CWnd* pane) {
        CDockingWnd* dock = nullptr;
        for (CWnd* w = pane; w != nullptr && dock == nullptr; w = w->GetParent())
            dock = dynamic_cast<CDockingWnd*>(w);
        return dock;
    };
    struct Width {
        const char* name;
        int frameWidth;
        bool reopen;
    };
    for (const Width& row :
         {Width{"wide", 760, true}, Width{"narrow, reopened", 300, true},
          Width{"narrowed while open", 260, false}, Width{"very narrow, reopened", 180, true}}) {
        SCOPED_TRACE(row.name);
        frame->MoveWindow(0, 0, row.frameWidth, 420);
        WinApp::PumpUntilIdle();
        if (row.reopen) {
            frame->SendMessage(WM_COMMAND, Cmd::kHideLegend, 0);
            WinApp::PumpUntilIdle();
            frame->SendMessage(WM_COMMAND, Cmd::kShowLegend, 0);
            WinApp::PumpUntilIdle();
        }
        ShowSpace::CLegendWnd* legend = frame->GetLegendPane();
        ASSERT_NE(legend, nullptr);
        CDockingWnd* dock = dockOf(legend);
        ASSERT_NE(dock, nullptr);
        CRect client, side, own;
        frame->GetClientRect(&client);
        dock->GetWindowRect(&side);
        view->GetClientRect(&own);
        EXPECT_LE(side.Width(), client.Width() / 3 + 1);
        EXPECT_GE(own.Width(), client.Width() / 2);
        // Opened again, it still names the AC quantity and its part.
        EXPECT_EQ(legend->GetContent().title.first, "Flux density (RMS)");
    }
}

TEST_F(AcFieldWindowTest, AmplitudeBandEdgesLieOnTheAnalyticAmplitudeWithinAPixel) {
    ShowSpaceEddy::AcPictureSettings s = view->GetAcSettings();
    const int code = ShowSpaceEddy::MakeLocalValueCode(0, 2, 6);  // |A|
    // 12 colours over 0.7 .. 1.0: ten classes 0.03 wide.
    s.levels = 12;
    s.range[code][0] = 0.7f;
    s.range[code][1] = 1.0f;
    ASSERT_TRUE(view->ApplyAcSettings(ShowSpaceEddy::kAcLayerColourMap, code, 0, s));
    const CSurface picture = Picture();
    EXPECT_EQ(view->GetLastAcStatus(), 0);
    const double pixel = 1.0 / view->ScaleX();  // metres per pixel (the slab is in metres)
    ASSERT_LT(pixel, 1e-4);
    const double y = Setup::kAcSlabH / 2;
    const CPoint left = At(-Setup::kAcSlabD, y), right = At(Setup::kAcSlabD, y);
    std::vector<double> changes;
    COLORREF last = CLR_INVALID;
    double lastX = 0.0;
    for (int px = left.x + 2; px <= right.x - 2; ++px) {
        const COLORREF c = picture.GetPixel(px, left.y);
        const double x = XOfPixel(CPoint(px, left.y));
        if (last != CLR_INVALID && c != last) changes.push_back(0.5 * (x + lastX));
        last = c;
        lastX = x;
    }
    // Edges at 0.73 ... 0.97 on both sides of the centre: 9 a side.
    ASSERT_EQ(changes.size(), 18u);
    for (int i = 0; i < 9; ++i) {
        const double v = 0.73 + 0.03 * i;
        const double x = XOfAmplitude(v);
        // Where |A| is flat (next to the centre) the solution's own error
        // moves the edge further: 5e-4 of A over the slope.
        const double slope = (AmplitudeAt(x + 1e-6) - AmplitudeAt(x - 1e-6)) / 2e-6;
        const double tolerance = pixel + 5e-4 / slope;
        SCOPED_TRACE(v);
        EXPECT_NEAR(changes[static_cast<std::size_t>(8 - i)], -x, tolerance);
        EXPECT_NEAR(changes[static_cast<std::size_t>(9 + i)], x, tolerance);
    }
    // The legend follows the new settings.
    ShowSpace::CLegendWnd* legend = frame->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    EXPECT_EQ(legend->GetContent().levels, 12);
    // A record that cannot make a picture is not taken.
    ShowSpaceEddy::AcPictureSettings bad = s;
    bad.levels = 2;
    EXPECT_FALSE(view->ApplyAcSettings(ShowSpaceEddy::kAcLayerColourMap, code, 0, bad));
    EXPECT_EQ(view->GetAcSettings().levels, 12);
}

TEST_F(AcFieldWindowTest, PictureStateCommandsRoundTripThroughTheFileDialog) {
    const std::string path = dir.File("slab.pst");
    ShowSpaceEddy::AcPictureSettings s = view->GetAcSettings();
    s.levels = 9;
    s.isolineStep = 0.02f;
    ASSERT_TRUE(view->ApplyAcSettings(
        ShowSpaceEddy::kAcLayerColourMap | ShowSpaceEddy::kAcLayerVectors90, 34, 0, s));
    doc->SetPhaseDegrees(40.0);
    std::vector<std::string> titles;
    const auto previous = SetFileDialogPresenter([&](FileDialogRequest& request) {
        titles.push_back(request.title);
        return path;
    });
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter answer([&](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    });
    view->SendMessage(WM_COMMAND, Cmd::kSaveState, 0);
    WinApp::PumpUntilIdle();
    // Change everything, then restore.
    ShowSpaceEddy::AcPictureSettings other = s;
    other.levels = 20;
    ASSERT_TRUE(view->ApplyAcSettings(ShowSpaceEddy::kAcLayerMesh, 7, 1, other));
    doc->SetPhaseDegrees(0.0);
    view->SendMessage(WM_COMMAND, Cmd::kLoadState, 0);
    WinApp::PumpUntilIdle();
    SetFileDialogPresenter(previous);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(view->GetAcSettings().levels, 9);
    EXPECT_EQ(view->GetColourCode(), 34);
    EXPECT_EQ(view->GetAcLayers(),
              ShowSpaceEddy::kAcLayerColourMap | ShowSpaceEddy::kAcLayerVectors90);
    EXPECT_NEAR(doc->GetPhaseDegrees(), 40.0, 1e-3);
}

TEST_F(AcFieldWindowTest, AClickInLocalValuesModeShowsThePhasorsAtThePoint) {
    view->SendMessage(WM_COMMAND, Cmd::kPickPoint, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(view->IsLocalValuesMode());
    ASSERT_NE(frame->GetValuesPane(), nullptr) << "the mode opens the values pane";
    ShowSpaceEddy::CLocalValuesChapterHE* local = view->GetLocalChapter();
    ASSERT_NE(local, nullptr);
    doc->SetPhaseDegrees(90.0);
    // The slab's centre: A = 0.41503 - 0.59860j.
    InputSim::Click(view, At(0.0, Setup::kAcSlabH / 2));
    WinApp::PumpUntilIdle();
    using ShowSpaceEddy::AcValueKey;
    const auto valueOf = [&](int key) {
        const ShowSpace::CValuesItem* item = local->Find(key);
        EXPECT_NE(item, nullptr) << "key " << key;
        return item != nullptr ? item->m_dValue : 0.0;
    };
    // The click lands within a pixel of the centre.
    const double pixel = 1.0 / view->ScaleX();
    EXPECT_NEAR(valueOf(ShowSpace::ValuesKey::kX), 0.0, pixel);
    const double slope = 2 * pixel * 200.0;  // |dA/dx| is below 200 per metre here
    struct Row {
        const char* name;
        int key;
        double expected;
        double tolerance;
    };
    const Row rows[] = {
        {"real part", AcValueKey(0, ShowSpaceEddy::kRowReal), 0.41503, 2e-3 + slope},
        {"imaginary part", AcValueKey(0, ShowSpaceEddy::kRowImaginary), -0.59860, 2e-3 + slope},
        {"amplitude", AcValueKey(0, ShowSpaceEddy::kRowPeak), 0.72840, 2e-3 + slope},
        {"RMS", AcValueKey(0, ShowSpaceEddy::kRowRms), 0.72840 * 0.7071067811865, 2e-3 + slope},
        {"phase angle", AcValueKey(0, ShowSpaceEddy::kRowAngle), -55.27, 0.3},
        {"at 90 degrees, the imaginary part", AcValueKey(0, ShowSpaceEddy::kRowInstant), -0.59860,
         2e-3 + slope},
        {"conductivity", AcValueKey(19, ShowSpaceEddy::kRowQuantity), 5.8e7, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(valueOf(row.key), row.expected, row.tolerance);
    }
    // B's components are listed below it, each with its phasor rows.
    EXPECT_NE(local->Find(AcValueKey(4, ShowSpaceEddy::kRowReal)), nullptr);
    // Outside the slab there is nothing to show.
    InputSim::Click(view, At(Setup::kAcSlabD * 1.3, Setup::kAcSlabH / 2));
    WinApp::PumpUntilIdle();
    EXPECT_NE(local->Find(ShowSpace::ValuesKey::kOutside), nullptr);
    EXPECT_EQ(local->Find(AcValueKey(0, ShowSpaceEddy::kRowReal)), nullptr);
}

TEST_F(AcFieldWindowTest, AContourTakenByAClickInTheSlabListsItsIntegrals) {
    view->SendMessage(WM_COMMAND, Cmd::kContourMode, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(view->IsContourMode());
    // A click inside the slab takes its boundary as the contour (the
    // general window's contour editing).
    const double d = Setup::kAcSlabD, h = Setup::kAcSlabH;
    // The press starts the contour's band, which waits for the release.
    const CPoint at = At(0.3 * d, 0.4 * h);
    test_support::ModalScript::Run({[=, this] { InputSim::MouseUp(view, at, false); }});
    InputSim::MouseDown(view, at, false);
    WinApp::PumpUntilIdle();
    const ShowSpace::CContour& contour = view->GetContour();
    ASSERT_EQ(contour.BranchCount(), 1);
    ShowSpaceEddy::CIntegralValuesChapterHE* integrals = view->GetIntegralChapter();
    ASSERT_NE(integrals, nullptr) << "the edit opens the values pane with the AC chapters";
    const auto valueOf = [&](int key) {
        const ShowSpace::CValuesItem* item = integrals->Find(key);
        EXPECT_NE(item, nullptr) << "key " << key;
        return item != nullptr ? item->m_dValue : 0.0;
    };
    using ShowSpaceEddy::AcIntegralKey;
    // The solved cross-section the contour encloses (code 103) and the
    // slab's mean Joule loss (code 21, the time mean of the quadratic
    // result): (omega^2 sigma h delta / 2)(sinh x + sin x) / (cosh x + cos x).
    EXPECT_NEAR(valueOf(AcIntegralKey(103, ShowSpaceEddy::kIntegralValue)), 2 * d * h,
                1e-6 * 2 * d * h);
    EXPECT_NEAR(valueOf(AcIntegralKey(21, ShowSpaceEddy::kIntegralValue)), 7.1434e8,
                0.01 * 7.1434e8);
    // Its eddy current through the cross-section, a complex value with its
    // parts below.
    EXPECT_NE(integrals->Find(AcIntegralKey(20, ShowSpaceEddy::kIntegralReal)), nullptr);
    view->SendMessage(WM_COMMAND, Cmd::kContourDelete, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(contour.BranchCount(), 0);
    EXPECT_NE(integrals->Find(ShowSpace::ValuesKey::kNoContour), nullptr);
}

// A contour straight across the slab at half its height: the general
// contour table and XY plot open from the AC window, served by the AC
// family, and show the amplitude of A as |cosh kx / cosh kd|.
TEST_F(AcFieldWindowTest, TableAndPlotAlongAContourAcrossTheSlabFollowTheAnalyticAmplitude) {
    const double d = Setup::kAcSlabD, y = Setup::kAcSlabH / 2;
    // The window shows the amplitude of A: its table and plot follow.
    ASSERT_TRUE(view->ApplyAcSettings(view->GetAcLayers(),
                                      ShowSpaceEddy::MakeLocalValueCode(0, 2, 6),
                                      view->GetAcVectorKind(), view->GetAcSettings()));
    view->AddContourPiece(static_cast<float>(-d), static_cast<float>(y), 0, nullptr,
                          static_cast<float>(d), static_cast<float>(y), 0, nullptr, 0.0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(view->GetContour().BranchCount(), 1);
    const auto opened = [&]<class W>(W*) {
        W* found = nullptr;
        for (CView* v : doc->GetViews())
            if (auto* w = dynamic_cast<W*>(v)) found = w;
        return found;
    };
    // Both commands are offered on the AC window.
    for (const UINT id : {Cmd::kContourTable, Cmd::kXYPlot}) {
        CCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        SCOPED_TRACE(id);
        EXPECT_TRUE(ui.m_bEnabled);
    }

    view->SendMessage(WM_COMMAND, Cmd::kContourTable, 0);
    WinApp::PumpUntilIdle();
    ShowSpace::TableView* table = opened(static_cast<ShowSpace::TableView*>(nullptr));
    ASSERT_NE(table, nullptr) << "the contour table opened";
    ASSERT_GE(table->GetRowCount(), 10);
    // Column 0 is x, column 5 + 0 the family's code 0: A at the part shown.
    int checked = 0;
    for (int row = 0; row < table->GetRowCount(); ++row) {
        const std::vector<float>& values = table->RowValues(row);
        ASSERT_GT(values.size(), 5u);
        const double x = values[0];
        // The faces' nodes are fitted from one side only: the rows there
        // are left out.
        if (std::abs(x) > 0.95 * d) continue;
        SCOPED_TRACE(x);
        EXPECT_NEAR(values[5], AmplitudeAt(x), 2e-3);
        ++checked;
    }
    EXPECT_GE(checked, 8);

    view->SendMessage(WM_COMMAND, Cmd::kXYPlot, 0);
    WinApp::PumpUntilIdle();
    ShowSpace::XYPlotView* plot = opened(static_cast<ShowSpace::XYPlotView*>(nullptr));
    ASSERT_NE(plot, nullptr) << "the XY plot opened";
    ASSERT_NE(plot->GetCodeRanges(), nullptr);
    // |A| along the contour runs from the centre's 0.72840 to 1 at the faces.
    const ShowSpace::FloatRange& amplitude = plot->GetCodeRanges()[0];
    EXPECT_NEAR(amplitude.lo, std::abs(Setup::AcSlabValue({0.0, 0.0})), 2e-3);
    EXPECT_NEAR(amplitude.lo, 0.72840, 2e-3);
    EXPECT_NEAR(amplitude.hi, 1.0, 5e-3);
    // The directional products along the cut (normal n = (0, -1)): Poynting
    // S = E z x H and Lorentz f = J z x B run along x, so their normal parts
    // (codes 23, 25) vanish and their peaks along the cut (codes 24, 26),
    // 1/2 (Re(a b*) + |a b|) with a = E, b = -H_y and a = J, b = -B_y, span
    // the range of that curve.
    const std::complex<double> k = Setup::SkinWaveNumber();
    const double omega = 2 * Examples::kPi * Setup::kAcFrequency;
    const auto peakAt = [&](double x, bool lorentz) {
        const std::complex<double> e = std::complex<double>(0, -omega) * Setup::AcSlabValue({x, 0});
        const std::complex<double> by = -k * std::sinh(k * x) / std::cosh(k * d);
        const std::complex<double> a = lorentz ? Setup::kCopperSigma * e : e;
        const std::complex<double> b = lorentz ? -by : -by / Examples::kMu0;
        return 0.5 * ((a * std::conj(b)).real() + std::abs(a * b));
    };
    const ShowSpace::FloatRange* ranges = plot->GetCodeRanges();
    struct DirectionalRow {
        const char* name;
        int normalCode, tangentialCode, groupKey;
        bool lorentz;
    };
    for (const DirectionalRow& row : {DirectionalRow{"Poynting", 23, 24, 13, false},
                                      DirectionalRow{"Lorentz", 25, 26, 16, true}}) {
        SCOPED_TRACE(row.name);
        double lowest = 1e300, face = -1e300;
        for (int i = 0; i <= 200; ++i) {
            const double v = peakAt(-d + 2 * d * i / 200, row.lorentz);
            lowest = std::min(lowest, v);
            face = std::max(face, v);
        }
        ASSERT_GT(face, 0.0);
        const ShowSpace::FloatRange& tangential = ranges[row.tangentialCode];
        // The faces' nodal field is fitted from inside: a few percent.
        EXPECT_NEAR(tangential.hi, face, 0.05 * face);
        EXPECT_NEAR(tangential.lo, lowest, 0.01 * face);
        const ShowSpace::FloatRange& normal = ranges[row.normalCode];
        EXPECT_LT(std::max(std::abs(normal.lo), std::abs(normal.hi)), 0.01 * face);
        // Shown beside its group's key, the tangential part scales the axes.
        plot->SelectCurves(row.groupKey, (1u << row.groupKey) | (1u << row.tangentialCode));
        WinApp::PumpUntilIdle();
        ASSERT_NE(plot->CurrentGroup(), nullptr);
        EXPECT_EQ(plot->CurrentGroup()->Key(), row.groupKey);
        EXPECT_GE(plot->CurrentGroup()->max, tangential.hi);
        EXPECT_GE(plot->GetWorldRect().y1, tangential.hi);
        EXPECT_LT(plot->GetWorldRect().y1, 2 * tangential.hi);
    }
}

TEST_F(AcFieldWindowTest, ALengthUnitChangeKeepsThePicture) {
    view->AddContourPiece(0.0f, 0.005f, 0, nullptr, 0.005f, 0.005f, 0, nullptr, 0.0);
    const float step = view->GetAcSettings().gridStep;
    const FloatRect before = view->GetVisibleWorldRect();
    doc->OnLengthUnit(ShowSpace::ShowCommand::kFirstLengthUnit + 1);  // millimetres
    WinApp::PumpUntilIdle();
    EXPECT_FLOAT_EQ(view->GetAcSettings().gridStep, step * 1000.0f);
    // The same region, to the pixel the view lays it out on.
    EXPECT_NEAR(view->GetVisibleWorldRect().x0, before.x0 * 1000.0f, 2.0 / view->ScaleX());
    Picture();
    EXPECT_EQ(view->GetLastAcStatus(), 0);
    // The contour follows: 5 mm long in millimetres.
    EXPECT_NEAR(view->GetContour().TotalLength(), 5.0, 1e-3);
    doc->OnLengthUnit(ShowSpace::ShowCommand::kFirstLengthUnit);
    WinApp::PumpUntilIdle();
    EXPECT_NEAR(view->GetAcSettings().gridStep, step, 1e-6 * step);
    view->DeleteContour();
}

TEST_F(AcFieldWindowTest, PictureSettingsDialogSetsQuantityPartLayersAndPhase) {
    using D = ShowSpaceEddy::CViewDialogHE;
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter answer([&](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    });
    std::string minimumUnit, levelsShown;
    bool stillOpen = false;
    test_support::ModalScript::Run({
        [&] {
            levelsShown = DialogItem(D::kLevelsId)->GetWindowText();
            // Joule heat density (quantity 11), its time mean.
            PickListEntry(D::kQuantityListId, 11);
            ClickOn(1112);
        },
        [&] {
            minimumUnit = DialogItem(D::kMinimumUnitId)->GetWindowText();
            TypeInto(D::kLevelsId, "2");
            TypeInto(D::kMinimumId, "0");
            TypeInto(D::kMaximumId, "3e9");
            TypeInto(D::kPhaseId, "30");
            ClickOn(D::kVectors90Id);
            InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
        },
        [&] {
            // Two colours cannot make a picture: reported, the dialog stays.
            stillOpen = FocusedDialog() != nullptr;
            TypeInto(D::kLevelsId, "14");
            InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
        },
    });
    view->SendMessage(WM_COMMAND, Cmd::kPictureSettings, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(levelsShown, "20");
    EXPECT_EQ(minimumUnit, "W/m3") << "the unit of the chosen quantity";
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("colours"), std::string::npos) << boxes[0];
    const int code = ShowSpaceEddy::MakeLocalValueCode(11, 1, 6);
    EXPECT_EQ(view->GetColourCode(), code);
    EXPECT_EQ(view->GetAcSettings().levels, 14);
    EXPECT_FLOAT_EQ(view->GetAcSettings().range[code][1], 3e9f);
    EXPECT_EQ(view->GetAcLayers(), ShowSpaceEddy::kAcLayerColourMap |
                                       ShowSpaceEddy::kAcLayerIsolines |
                                       ShowSpaceEddy::kAcLayerVectors90);
    EXPECT_NEAR(doc->GetPhaseDegrees(), 30.0, 1e-9);
    // The legend names the new quantity and part.
    ShowSpace::CLegendWnd* legend = frame->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    EXPECT_NE(legend->GetContent().title.first.find("Joule"), std::string::npos);
    EXPECT_NE(legend->GetContent().title.first.find("mean"), std::string::npos);
}

// ---------------------------------------------------------------------------
// The part the colour map shows is the part of the tables, plots and exports
// made from the window.

// Chooses the vector potential at a part (radio 1107, 1112 or 1113) and a
// phase in the picture settings dialog; empty texts leave an edit alone.
void PickPotential(CWnd* view, int partRadio, const std::string& phase,
                   const std::string& minimum = {}, const std::string& maximum = {}) {
    using D = ShowSpaceEddy::CViewDialogHE;
    test_support::ModalScript::Run({[=] {
        PickListEntry(D::kQuantityListId, 0);
        ClickOn(partRadio);
        if (!phase.empty()) TypeInto(D::kPhaseId, phase);
        if (!minimum.empty()) TypeInto(D::kMinimumId, minimum);
        if (!maximum.empty()) TypeInto(D::kMaximumId, maximum);
        InputSim::PressKey(CWnd::GetFocus(), VK_RETURN);
    }});
    view->SendMessage(WM_COMMAND, Cmd::kPictureSettings, 0);
    WinApp::PumpUntilIdle();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST_F(AcFieldWindowTest, TheTableAndTheGridExportShowThePartTheColourMapShows) {
    const double d = Setup::kAcSlabD, h = Setup::kAcSlabH;
    const std::complex<double> centre = Setup::AcSlabValue({0.0, 0.0});  // 0.41503 - 0.59860j
    view->AddContourPiece(static_cast<float>(-d), static_cast<float>(h / 2), 0, nullptr,
                          static_cast<float>(d), static_cast<float>(h / 2), 0, nullptr, 0.0);
    WinApp::PumpUntilIdle();
    view->SendMessage(WM_COMMAND, Cmd::kContourTable, 0);
    WinApp::PumpUntilIdle();
    ShowSpace::TableView* table = nullptr;
    for (CView* v : doc->GetViews())
        if (auto* t = dynamic_cast<ShowSpace::TableView*>(v)) table = t;
    ASSERT_NE(table, nullptr);

    struct Row {
        const char* name;
        int radio;              // the part's radio in the picture settings
        double analytic;        // A at the centre, from the skin-effect solution
        double computed;        // what the solved slab gives there
        const char* titlePart;  // how the column title names the part
    };
    const Row rows[] = {
        {"instantaneous at 0 degrees (Re A)", 1107, centre.real(), 0.41505, "at 0"},
        {"RMS", 1112, std::abs(centre) / std::sqrt(2.0), 0.51516, "(RMS)"},
        {"amplitude", 1113, std::abs(centre), 0.72854, "(amplitude)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PickPotential(view, row.radio, "0");
        WinApp::PumpUntilIdle();
        ASSERT_EQ(ShowSpaceEddy::SplitLocalValueCode(view->GetColourCode(), 6).q, 0);

        // The table: the row at the centre of the cut, column 5 + 0 (A).
        ASSERT_GE(table->GetRowCount(), 3);
        int centreRow = 0;
        for (int r = 0; r < table->GetRowCount(); ++r)
            if (std::abs(table->RowValues(r)[0]) < std::abs(table->RowValues(centreRow)[0]))
                centreRow = r;
        ASSERT_LT(std::abs(table->RowValues(centreRow)[0]), 1e-6);
        const double shown = table->RowValues(centreRow)[5];
        EXPECT_NEAR(shown, row.computed, 5e-5);
        EXPECT_NEAR(shown, row.analytic, 2e-3);

        // The grid export from the window's command: the same value at the
        // centre of the default grid, and a title that names the part.
        ShowSpace::GridExportOptions() = TextExportOptions{};
        const std::string file = "export.txt";
        test_support::ModalScript::Run({
            [] { ClickOn(ID_WIZNEXT); },
            [] {
                auto* list = dynamic_cast<CCheckListBox*>(CWnd::FromHandlePermanent(
                    DialogItem(ShowSpace::CGridExportQuantities::kListId)->m_hWnd));
                ASSERT_NE(list, nullptr);
                for (int i = 0; i < list->GetCount(); ++i)
                    if (list->GetItemData(i) == 0)
                        InputSim::Click(list, list->GetCheckBoxRect(i).CenterPoint());
                ClickOn(ID_WIZNEXT);
            },
            [&] {
                TypeInto(ShowSpace::CGridExportFile::kFolderId, dir.Path().string());
                TypeInto(ShowSpace::CGridExportFile::kNameId, file);
                ClickOn(ShowSpace::CGridExportFile::kNameCheckId);  // names in the titles
                ClickOn(ID_WIZFINISH);
            },
        });
        view->SendMessage(WM_COMMAND, Cmd::kGridExport, 0);
        WinApp::PumpUntilIdle();
        const std::vector<std::string> lines = CrLfLines(ReadFile(dir.File(file)));
        ASSERT_GT(lines.size(), 2u);
        EXPECT_NE(lines[1].find(row.titlePart), std::string::npos) << lines[1];
        int found = 0;
        for (std::size_t i = 2; i < lines.size(); ++i) {
            std::istringstream in(lines[i]);
            double x = 1, y = 0, a = 0;
            in >> x >> y >> a;
            if (std::abs(x) > 1e-7 || std::abs(y - h / 2) > 1e-7) continue;
            EXPECT_NEAR(a, row.computed, 5e-5) << lines[i];
            EXPECT_NEAR(a, row.analytic, 2e-3) << lines[i];
            ++found;
        }
        EXPECT_EQ(found, 1) << "the grid's point at the centre of the slab";
        std::remove(dir.File(file).c_str());
    }
}

TEST_F(AcFieldWindowTest, TheXYPlotsPartButtonsRedrawTheCurvesAndTheirRange) {
    const double d = Setup::kAcSlabD, h = Setup::kAcSlabH;
    const std::complex<double> centre = Setup::AcSlabValue({0.0, 0.0});
    PickPotential(view, 1112, "0");  // the RMS potential
    view->AddContourPiece(static_cast<float>(-d), static_cast<float>(h / 2), 0, nullptr,
                          static_cast<float>(d), static_cast<float>(h / 2), 0, nullptr, 0.0);
    WinApp::PumpUntilIdle();
    view->SendMessage(WM_COMMAND, Cmd::kXYPlot, 0);
    WinApp::PumpUntilIdle();
    ShowSpace::XYPlotView* plot = nullptr;
    for (CView* v : doc->GetViews())
        if (auto* p = dynamic_cast<ShowSpace::XYPlotView*>(v)) plot = p;
    ASSERT_NE(plot, nullptr);
    // It starts with the part the window shows: |A| / sqrt 2 along the cut,
    // from the centre to the faces (where A = 1).
    EXPECT_EQ(plot->GetValuePart(), 1);
    EXPECT_NEAR(plot->GetCodeRanges()[0].lo, std::abs(centre) / std::sqrt(2.0), 2e-3);
    EXPECT_NEAR(plot->GetCodeRanges()[0].hi, 1.0 / std::sqrt(2.0), 5e-3);

    using P = ShowSpace::XYPlotDialog;
    std::string captions[3], minimumBefore, minimumAfter;
    test_support::ModalScript::Run({[&] {
        for (int k = 0; k < 3; ++k)
            captions[k] = DialogItem(P::kFirstPartId + k)->GetWindowText();
        minimumBefore = DialogItem(P::kMinId)->GetWindowText();
        ClickOn(P::kFirstPartId + 2);  // amplitude
        minimumAfter = DialogItem(P::kMinId)->GetWindowText();
        ClickOn(IDOK);
    }});
    plot->SendMessage(WM_COMMAND, ShowSpace::XYCommand::kSettings, 0);
    WinApp::PumpUntilIdle();
    EXPECT_NE(captions[0].find("at 0"), std::string::npos) << captions[0];
    EXPECT_EQ(captions[1], "RMS");
    EXPECT_EQ(captions[2], "amplitude");
    // The range edits follow the part chosen before OK.
    EXPECT_NEAR(std::stod(minimumBefore), std::abs(centre) / std::sqrt(2.0), 2e-3);
    EXPECT_NEAR(std::stod(minimumAfter), std::abs(centre), 2e-3);
    EXPECT_EQ(plot->GetValuePart(), 2);
    EXPECT_NEAR(plot->GetCodeRanges()[0].lo, std::abs(centre), 2e-3);
    EXPECT_NEAR(plot->GetCodeRanges()[0].hi, 1.0, 5e-3);
    ASSERT_NE(plot->GetFamily(), nullptr);
    EXPECT_NE(plot->GetFamily()->QuantityName(0).find("amplitude"), std::string::npos);
    // The window's own colour map is not the plot's to change.
    EXPECT_EQ(view->GetShownValuePart(), 1);
}

// ---------------------------------------------------------------------------
// A new quantity or phase gets its own colour range unless the user fixed it.

TEST_F(AcFieldWindowTest, ANewQuantityOrPhaseTakesItsOwnRangeUnlessTheUserFixedOne) {
    const double d = Setup::kAcSlabD, h = Setup::kAcSlabH;
    // Instantaneous A at 90 degrees is Im A: from Im A(0) = -0.5986 at the
    // centre to 0 on the faces.
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i <= 400; ++i) {
        const double v = Setup::AcSlabValue({-d + 2 * d * i / 400, 0.0}).imag();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    ASSERT_LT(lo, -0.59);
    struct Step {
        int radio;
        const char* phase;
        const char* minimum;
        const char* maximum;
    };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        bool fixed;  // the range the user typed stays
    };
    const Row rows[] = {
        {"quantity, part and phase at once", {{1107, "90", "", ""}}, false},
        {"the phase alone, after the quantity", {{1107, "0", "", ""}, {1107, "90", "", ""}}, false},
        {"a typed range stays", {{1107, "0", "-2", "2"}, {1107, "90", "", ""}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view->ResetColourRanges();  // the legend's automatic ranges: nothing fixed
        doc->SetPhaseDegrees(0.0);
        ASSERT_TRUE(view->ApplyAcSettings(ShowSpaceEddy::kAcLayerColourMap,
                                          ShowSpaceEddy::MakeLocalValueCode(2, 1, 6), 0,
                                          view->GetAcSettings()));
        for (const Step& step : row.steps) {
            PickPotential(view, step.radio, step.phase, step.minimum, step.maximum);
            WinApp::PumpUntilIdle();
        }
        ASSERT_EQ(view->GetColourCode(), ShowSpaceEddy::MakeLocalValueCode(0, 0, 6));
        ASSERT_NEAR(doc->GetPhaseDegrees(), 90.0, 1e-9);
        ShowSpace::CLegendWnd* legend = frame->GetLegendPane();
        ASSERT_NE(legend, nullptr);
        const double min = legend->GetContent().min, max = legend->GetContent().max;
        const CSurface picture = Picture();
        EXPECT_EQ(view->GetLastAcStatus(), 0);
        // Colours met across the slab along its middle.
        const CPoint left = At(-d, h / 2), right = At(d, h / 2);
        std::vector<COLORREF> seen;
        for (int px = left.x + 2; px <= right.x - 2; ++px) {
            const COLORREF c = picture.GetPixel(px, left.y);
            if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
        }
        if (row.fixed) {
            EXPECT_FLOAT_EQ(static_cast<float>(min), -2.0f);
            EXPECT_FLOAT_EQ(static_cast<float>(max), 2.0f);
        } else {
            // The range holds Im A and is not much wider (rounded out).
            EXPECT_LE(min, lo + 2e-3);
            EXPECT_GE(max, hi - 2e-3);
            EXPECT_LT(max - min, 2.0 * (hi - lo));
            // Ten and more bands across the slab, not one colour.
            EXPECT_GE(seen.size(), 10u);
        }
    }
}

}  // namespace
