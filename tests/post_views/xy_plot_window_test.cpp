// The XY plot window on the solved coaxial capacitor: opened by the field
// view's command with its legend, the drawing recorded (curves on the
// analytic potential and field, markers staggered every 72 units), the
// hints it follows, closing on a contour of several branches, the legend's
// buttons and its copied picture, the settings dialog through its
// controls, and a new window that copies the shown curves.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/file_dialog.h"
#include "platform/win/gdi_record.h"
#include "platform/win/input_sim.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/print_dc.h"
#include "platform/win/surface.h"
#include "post/result_family.h"
#include "post/views/legend_xy.h"
#include "post/views/xy_plot_dialog.h"
#include "tests/post_views/result_windows_fixture.h"
#include "tests/win/modal_script.h"
#include "ui/docking_wnd.h"
#include "ui/side_dock_bars.h"
#include "ui/view_palette.h"

namespace xy_plot_window_test {

using namespace ShowSpace;
using result_windows_test::ResultWindows;

// Keeps the lines, ellipses, rectangles and polygons drawn, with the pen
// and brush colours they were drawn in.
class PlotRecorder : public CDC {
  public:
    explicit PlotRecorder(CSurface& surface) {
        AttachSurface(&surface);
        SetRecording(true);
    }
    struct Segment {
        POINT from, to;
        COLORREF colour;
    };
    struct Shape {
        GdiOp op;
        POINT centre;
        COLORREF fill;
    };
    std::vector<Segment> segments;
    std::vector<Shape> shapes;

  protected:
    void OnRecord(const GdiRecord& r) override {
        if (r.op == GdiOp::MoveTo && !r.points.empty()) m_at = r.points[0];
        if (r.op == GdiOp::LineTo && !r.points.empty()) {
            segments.push_back({m_at, r.points[0], GetCurrentPenValue().colour});
            m_at = r.points[0];
        }
        if ((r.op == GdiOp::Ellipse || r.op == GdiOp::Rectangle) && r.points.size() >= 2)
            shapes.push_back(
                {r.op,
                 POINT{(r.points[0].x + r.points[1].x) / 2, (r.points[0].y + r.points[1].y) / 2},
                 GetCurrentBrushValue().colour});
        if (r.op == GdiOp::Polygon && !r.points.empty())
            shapes.push_back({r.op, r.points[0], GetCurrentBrushValue().colour});
    }

  private:
    POINT m_at{};
};

COLORREF SeriesColour(int position) {
    LOGPEN pen;
    ScreenColourPalette().SeriesPen(position + 1).GetLogPen(&pen);
    return pen.lopnColor;
}

class XYPlotWindow : public ResultWindows {
  protected:
};

TEST_F(XYPlotWindow, TheCommandOpensOnePlotWithItsLegend) {
    EXPECT_EQ(OpenPlot(), nullptr) << "no contour, no plot";
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->GetFieldView(), view);
    EXPECT_EQ(OpenPlot(), plot);
    EXPECT_EQ(CountViews(false), 1);
    CXYPlotFrame* plotFrame = plot->GetPlotFrame();
    ASSERT_NE(plotFrame, nullptr);
    EXPECT_NE(plotFrame->GetLegendPane(), nullptr);
    // Electrostatics: six groups, the potential's first and shown alone.
    ASSERT_EQ(plot->GetGroups().size(), 6u);
    EXPECT_EQ(plot->CurrentGroup()->Key(), 0);
    EXPECT_EQ(plot->CurrentGroup()->mask, 1u);
    EXPECT_EQ(plot->GetVisibleCurves(), 1);
    // The abscissa is the contour's length; the ordinate the potential's
    // range rounded out.
    const FloatRect world = plot->GetWorldRect();
    EXPECT_EQ(world.x0, 0.0f);
    EXPECT_EQ(world.x1, static_cast<float>(view->GetContour().TotalLength()));
    EXPECT_LE(plot->CurrentGroup()->min, Potential(0.018));
    EXPECT_GE(plot->CurrentGroup()->max, Potential(0.012));
    EXPECT_EQ(plot->GetAxes().Y().caption, "Potential (");
    EXPECT_EQ(plot->GetAxes().Y().unit, "V)");
}

TEST_F(XYPlotWindow, TheRecordedCurvesFollowTheAnalyticField) {
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    struct Row {
        const char* name;
        int key;
        std::uint32_t mask;
        double (*value)(double);
        double tolerance;  // relative to the value
    };
    const Row rows[] = {
        {"potential", 0, 1u << 0, &ResultWindows::Potential, 0.01},
        {"field strength", 1, 1u << 1, &ResultWindows::Field, 0.03},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        plot->SelectCurves(row.key, row.mask);
        CRect client;
        plot->GetClientRect(&client);
        CSurface surface(client.Width(), client.Height());
        PlotRecorder dc(surface);
        plot->PrepareDC(&dc);
        plot->OnDraw(&dc);
        int n = 0;
        for (const auto& s : dc.segments) {
            if (s.colour != SeriesColour(0) || s.from.x == s.to.x) continue;
            for (const POINT& p : {s.from, s.to}) {
                const FloatPoint w = plot->DeviceToWorld(CPoint(p.x, p.y));
                const double r = 0.012 + w.x / k;
                // A pixel of the plot is the tolerance's floor.
                const double pixel = (plot->GetVisibleRect().y1 - plot->GetVisibleRect().y0) /
                                     std::max<LONG>(client.Height(), 1);
                EXPECT_NEAR(w.y, row.value(r), row.tolerance * row.value(r) + 2 * pixel);
                ++n;
            }
        }
        EXPECT_GT(n, 4);
    }
}

TEST_F(XYPlotWindow, MarkersOfThreeCurvesSitAt24And48And72PlusMultiplesOf72) {
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    // The field's magnitude and its two components.
    plot->SelectCurves(1, (1u << 1) | (1u << 2) | (1u << 3));
    ASSERT_EQ(plot->GetVisibleCurves(), 3);
    ASSERT_TRUE(plot->GetOptions() & XYOption::kMarkers);
    CRect client;
    plot->GetClientRect(&client);
    ASSERT_GT(client.Width(), 3 * 72);
    CSurface surface(client.Width(), client.Height());
    PlotRecorder dc(surface);
    plot->PrepareDC(&dc);
    plot->OnDraw(&dc);
    std::map<COLORREF, std::set<int>> byCurve;
    for (const auto& s : dc.shapes)
        if (s.op == GdiOp::Ellipse) byCurve[s.fill].insert(static_cast<int>(s.centre.x));
    ASSERT_EQ(byCurve.size(), 3u);
    const int offsets[3] = {24, 48, 72};
    for (int curve = 0; curve < 3; ++curve) {
        SCOPED_TRACE(curve);
        const std::set<int>& xs = byCurve[SeriesColour(curve)];
        ASSERT_GE(xs.size(), 2u);
        for (int x : xs) EXPECT_EQ(x % 72, offsets[curve] % 72) << x;
        // One marker per multiple of 72 along the whole plot.
        const int first = *xs.begin(), last = *xs.rbegin();
        EXPECT_EQ(static_cast<int>(xs.size()), (last - first) / 72 + 1);
        EXPECT_LT(first, offsets[curve] + 72);
    }
    // A vertical line marks the start of the free part and the end.
    int verticals = 0;
    for (const auto& s : dc.segments)
        if (s.from.x == s.to.x && s.colour == GetSysColor(COLOR_BTNSHADOW)) ++verticals;
    EXPECT_EQ(verticals, 2);
}

TEST_F(XYPlotWindow, BlackAndWhiteMarkersByStyle) {
    CSurface surface(60, 60);
    struct Row {
        const char* name;
        int style;
        GdiOp op;
        COLORREF fill;
    };
    const Row rows[] = {
        {"position 0: black circle", 0, GdiOp::Ellipse, RGB(0, 0, 0)},
        {"position 2: light grey circle", 2, GdiOp::Ellipse, RGB(192, 192, 192)},
        {"position 4: black square", 4, GdiOp::Rectangle, RGB(0, 0, 0)},
        {"position 9: grey triangle", 9, GdiOp::Polygon, RGB(128, 128, 128)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlotRecorder dc(surface);
        XYPlotView::DrawCurveMarker(dc, CPoint(30, 30), row.style, true, true);
        ASSERT_EQ(dc.shapes.size(), 1u);
        EXPECT_EQ(dc.shapes[0].op, row.op);
        EXPECT_EQ(dc.shapes[0].fill, row.fill);
    }
}

TEST_F(XYPlotWindow, HintsThatRefreshAndAContourOfSeveralBranches) {
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    FieldFrame* other = CreateFieldWindow(doc, &main);
    ASSERT_NE(other, nullptr);
    other->InitialUpdateFrame(doc, true);
    WinApp::PumpUntilIdle();
    struct Row {
        const char* name;
        bool own;
        std::intptr_t hint;
        bool refreshes;
    };
    const Row rows[] = {
        {"first pass of the field view's picture", true, Hint::kPictureChanged | Hint::kFirstPass,
         false},
        {"another field view's picture", false, Hint::kPictureChanged | Hint::kSecondPass, false},
        {"the field view's picture", true, Hint::kPictureChanged | Hint::kSecondPass, true},
        {"time layer of any view", false, Hint::kTimeLayer | Hint::kSecondPass, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A zoom shows whether the plot was refreshed: a refresh starts the
        // zoom history anew.
        plot->SendMessage(WM_COMMAND, XYCommand::kZoomIn, 0);
        ASSERT_GT(plot->GetZoomHistory().Count(), 0);
        plot->OnUpdate(row.own ? static_cast<CView*>(view) : other->GetCurrentView(), row.hint,
                       nullptr);
        EXPECT_EQ(plot->GetZoomHistory().Count() == 0, row.refreshes);
    }
    other->DestroyWindow();
    WinApp::PumpUntilIdle();
    // The region of the air is the annulus: two more branches.
    for (PostBlock& block : doc->m_Blocks)
        if (block.IsSolved()) view->ContourFromRegion(&block);
    WinApp::PumpUntilIdle();
    ASSERT_GT(view->GetContour().BranchCount(), 1);
    EXPECT_EQ(FindPlot(), nullptr) << "a contour of several branches closes the plot";
}

TEST_F(XYPlotWindow, TheLegendsButtonsChooseTheCurves) {
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    CLegendWndXY* legend = plot->GetPlotFrame()->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    CTreeCtrl& tree = legend->GetTreeCtrl();
    // A top item per group, a child per quantity.
    int groups = 0;
    for (HTREEITEM top = tree.GetRootItem(); top != nullptr; top = tree.GetNextSiblingItem(top))
        ++groups;
    EXPECT_EQ(groups, 6);
    const auto itemOf = [&](LPARAM data) -> HTREEITEM {
        for (const auto& [item, text] : legend->Items())
            if (static_cast<LPARAM>(tree.GetItemData(item)) == data) return item;
        return nullptr;
    };
    const auto clickButton = [&](HTREEITEM item) {
        CRect text;
        ASSERT_TRUE(tree.GetItemRect(item, &text, true));
        InputSim::Click(legend, CPoint(text.left - 11, (text.top + text.bottom) / 2));
        WinApp::PumpUntilIdle();
    };
    // The radio of the field's group shows it with its key.
    clickButton(itemOf(CLegendWndXY::kGroupBase + 1));
    EXPECT_EQ(plot->CurrentGroup()->Key(), 1);
    EXPECT_EQ(plot->CurrentGroup()->mask, 1u << 1);
    // The check box of its x component draws that curve too; again hides it.
    HTREEITEM ex = itemOf(2);
    ASSERT_NE(ex, nullptr);
    clickButton(ex);
    EXPECT_EQ(plot->CurrentGroup()->mask, (1u << 1) | (1u << 2));
    EXPECT_EQ(plot->GetVisibleCurves(), 2);
    clickButton(ex);
    EXPECT_EQ(plot->CurrentGroup()->mask, 1u << 1);
    // Space on a selected quantity switches it as well.
    tree.SelectItem(ex);
    InputSim::PressKey(legend, VK_SPACE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(plot->CurrentGroup()->mask, (1u << 1) | (1u << 2));
    // Texts on request: the symbols without markup.
    EXPECT_EQ(tree.GetItemText(itemOf(CLegendWndXY::kGroupBase + 0)), "Potential");
}

TEST_F(XYPlotWindow, ALegendAThirdOfTheFrameCopiesAsTwoByFourInches) {
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    CXYPlotFrame* plotFrame = plot->GetPlotFrame();
    CLegendWndXY* legend = plotFrame->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    // A frame whose client width divides by three.
    plotFrame->MoveWindow(0, 0, 906, 500);
    WinApp::PumpUntilIdle();
    {
        CRect c;
        plotFrame->GetClientRect(&c);
        plotFrame->MoveWindow(0, 0, 906 - c.Width() % 3, 500);
        WinApp::PumpUntilIdle();
    }
    auto* side = plotFrame->GetSideDockBars().GetSide(true);
    ASSERT_NE(side, nullptr);
    CRect frameClient;
    plotFrame->GetClientRect(&frameClient);
    const int third = frameClient.Width() / 3;
    // The pane's window is wider than the legend by its borders.
    for (int attempt = 0; attempt < 3; ++attempt) {
        CRect own;
        legend->GetClientRect(&own);
        side->SetDockedWidth(side->GetDockedSize().cx + third - own.Width());
        plotFrame->RecalcLayout();
        WinApp::PumpUntilIdle();
    }
    CRect own;
    legend->GetClientRect(&own);
    plotFrame->GetClientRect(&frameClient);
    ASSERT_EQ(own.Width() * 3, frameClient.Width());
    legend->SendMessage(WM_COMMAND, CLegendWndXY::kCmdCopy, 0);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto emf = GetClipboardData(CF_ENHMETAFILE);
    const bool hasPicture = GetClipboardData(CF_METAFILEPICT).has_value();
    CloseClipboard();
    ASSERT_TRUE(emf.has_value());
    EXPECT_TRUE(hasPicture);
    const auto picture = CMetaFile::FromEmf(emf->data(), emf->size());
    ASSERT_TRUE(picture.has_value());
    // 2 by 4 inches in 0.01 mm.
    EXPECT_NEAR(picture->Frame().Width(), 5080, 1);
    EXPECT_NEAR(picture->Frame().Height(), 10160, 1);
    // It names the group and draws the curve's pen.
    bool named = false;
    for (const GdiRecord& r : picture->Records())
        if (r.op == GdiOp::ExtTextOut && r.text.find("Potential") != std::string::npos)
            named = true;
    EXPECT_TRUE(named);
    // Once the legend is gone, nothing is rendered any more.
    plotFrame->CloseLegendPane();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(plotFrame->GetLegendPane(), nullptr);
}

TEST_F(XYPlotWindow, APrintedPageShowsTheLegendBesideThePlot) {
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    CXYPlotFrame* plotFrame = plot->GetPlotFrame();
    // The page through the print command's own drawing, at 100 pixels an
    // inch.
    const auto page = [plot, plotFrame](bool legend) {
        if (legend)
            plotFrame->OpenLegendPane();
        else
            plotFrame->CloseLegendPane();
        WinApp::PumpUntilIdle();
        CPrintDC dc;
        CPrintDC::PageSetup setup;
        setup.dpi = 100;
        EXPECT_TRUE(dc.StartPreview("plot", setup));
        EXPECT_TRUE(dc.StartPage());
        plot->PrintPageWithLegend(dc);
        dc.EndPage();
        std::vector<CSurface> pages = dc.TakePreviewPages();
        dc.AbortDoc();
        return pages.empty() ? CSurface() : std::move(pages.front());
    };
    CViewPalette print(false, 100);
    const COLORREF curve = print.SeriesPen(1).Value().colour;
    struct Found {
        int curve = 0, dark = 0, lowest = -1, highest = -1;
    };
    const auto scan = [curve](const CSurface& s, int x0, int x1) {
        Found f;
        for (int y = 0; y < s.Height(); ++y)
            for (int x = x0; x < x1; ++x) {
                const COLORREF c = s.GetPixel(x, y);
                if (c == curve) {
                    ++f.curve;
                    if (f.lowest < 0) f.lowest = y;
                    f.highest = y;
                }
                if (GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60) ++f.dark;
            }
        return f;
    };
    // Alone, the potential's curve runs over the whole page's width.
    const CSurface alone = page(false);
    ASSERT_GT(alone.Width(), 0);
    const int w = alone.Width();
    const int mx = 100;  // a margin of an inch, the previewed printer having no offset
    EXPECT_GT(scan(alone, 3 * w / 4, w - mx).curve, 0);
    // With the legend the plot is narrowed by the pane's share of the frame;
    // in that strip stand the group's name and the curve's pen sample, one
    // line of it, and nothing of the plot.
    const CSurface both = page(true);
    CLegendWndXY* legend = plotFrame->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    CRect own, whole;
    legend->GetClientRect(&own);
    plotFrame->GetClientRect(&whole);
    const int usable = w - 2 * mx;
    const int legendLeft = mx + usable - usable * own.Width() / whole.Width();
    const Found strip = scan(both, legendLeft + 2, w);
    EXPECT_GT(strip.dark, 0);
    ASSERT_GT(strip.curve, 0);
    // The sample line: e = 8 points at 1.5 times (16 pixels), drawn at
    // 4e + e below the page's top margin, with its marker (1 mm, 4 pixels,
    // either side) in its middle.
    const int e = static_cast<int>(100 / 72.0 * 8 * 1.5);
    EXPECT_NEAR(strip.lowest, 100 + 5 * e, 5);
    EXPECT_NEAR(strip.highest, 100 + 5 * e, 5);
    EXPECT_GT(scan(both, mx, legendLeft - 2).curve, 0);
    // The print command's page leaves the screen palette as it was.
    EXPECT_EQ(&CurrentPalette(), &ScreenColourPalette());
    // The window's print command prints that page to the file chosen.
    const std::filesystem::path pdf = std::filesystem::temp_directory_path() /
                                      ("calvora_xy_print_" + std::to_string(::getpid()) + ".pdf");
    const FileDialogPresenter previous =
        SetFileDialogPresenter([&pdf](FileDialogRequest&) { return pdf.string(); });
    plotFrame->SendMessage(WM_COMMAND, ViewCommand::kPrint, 0);
    WinApp::PumpUntilIdle();
    SetFileDialogPresenter(previous);
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(pdf, ec), 0u);
    std::filesystem::remove(pdf, ec);
}

TEST_F(XYPlotWindow, TheSettingsDialogThroughItsControls) {
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    plot->SelectCurves(1, 1u << 1);
    const float fieldMax = plot->CurrentGroup()->max;
    bool hiddenRadio = false, enabledRemoveAll = true, enabledAddAll = false;
    int firstHidden = -2;
    std::string unit;
    test_support::ModalScript::Run({
        [&] {
            auto* dialog = dynamic_cast<XYPlotDialog*>(Dialog());
            ASSERT_NE(dialog, nullptr);
            // Six groups: the seventh radio is hidden.
            hiddenRadio = !Item(XYPlotDialog::kFirstRadioId + 6)->IsWindowVisible();
            unit = Item(XYPlotDialog::kMaxUnitId)->GetWindowText();
            Press(XYPlotDialog::kAddAllId);
            Press(XYPlotDialog::kRemoveAllId);
            enabledRemoveAll = Item(XYPlotDialog::kRemoveAllId)->IsWindowEnabled();
            enabledAddAll = Item(XYPlotDialog::kAddAllId)->IsWindowEnabled();
            firstHidden = dialog->m_hiddenSelection;
            // The magnitude back; a maximum typed, then the computed one.
            Press(XYPlotDialog::kAddAllId);
            Type(XYPlotDialog::kMinId, "-5");
            Type(XYPlotDialog::kMaxId, "3");
            Press(XYPlotDialog::kComputedId);
            Press(XYPlotDialog::kMarkersId);
            Press(IDOK);
        },
    });
    plot->SendMessage(WM_COMMAND, XYCommand::kSettings, 0);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(hiddenRadio);
    EXPECT_EQ(unit, "(V/m)");
    EXPECT_FALSE(enabledRemoveAll);
    EXPECT_TRUE(enabledAddAll);
    EXPECT_EQ(firstHidden, 0);
    // Every quantity of the group is drawn; the typed minimum stays, the
    // maximum is the computed one (rounded out by the plot).
    EXPECT_EQ(plot->CurrentGroup()->mask,
              (1u << 1) | (1u << 2) | (1u << 3) | (1u << 19) | (1u << 20));
    EXPECT_EQ(plot->CurrentGroup()->min, -5.0f);
    EXPECT_GE(plot->CurrentGroup()->max, fieldMax * 0.9f);
    EXPECT_FALSE(plot->GetOptions() & XYOption::kMarkers);
    // Cancel changes nothing.
    test_support::ModalScript::Run({[&] {
        Press(XYPlotDialog::kRemoveAllId);
        Press(IDCANCEL);
    }});
    plot->SendMessage(WM_COMMAND, XYCommand::kSettings, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(plot->GetVisibleCurves(), 5);
}

TEST_F(XYPlotWindow, ANewWindowCopiesTheShownCurves) {
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    plot->SelectCurves(4, (1u << 4) | (1u << 21));
    plot->SendMessage(WM_COMMAND, XYCommand::kMonochrome, 0);
    plot->GetPlotFrame()->SendMessage(WM_COMMAND, CXYPlotFrame::kCmdNewWindow, 0);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(CountViews(false), 2);
    for (CView* v : doc->GetViews()) {
        auto* copy = dynamic_cast<XYPlotView*>(v);
        if (copy == nullptr || copy == plot) continue;
        EXPECT_EQ(copy->GetFieldView(), view);
        EXPECT_EQ(copy->CurrentGroup()->Key(), 4);
        EXPECT_EQ(copy->CurrentGroup()->mask, (1u << 4) | (1u << 21));
        EXPECT_TRUE(copy->IsBlackAndWhite());
        // The other groups start with their key only.
        EXPECT_EQ(copy->GetGroups()[1].mask, 1u << 1);
        EXPECT_NE(copy->GetPlotFrame()->GetWindowText().find(":2"), std::string::npos);
    }
    // The field window closing closes both.
    frame->DestroyWindow();
    frame = nullptr;
    WinApp::PumpUntilIdle();
    EXPECT_EQ(CountViews(false), 0);
}

// The y caption of the longest quantity name, in smaller and smaller
// windows: its line stands above the plot and inside the picture's top
// edge, and a name too long for the picture's width gives way to "..."
// while the unit stays; the line is drawn where it is placed.
TEST_F(XYPlotWindow, TheYCaptionStandsWholeAboveThePlotInSmallWindows) {
    AddRadialContour();
    XYPlotView* plot = OpenPlot();
    ASSERT_NE(plot, nullptr);
    plot->SelectCurves(9, 0xFFFF);  // the first normal field gradient
    WinApp::PumpUntilIdle();
    const std::string unit = plot->GetAxes().Y().unit;
    ASSERT_FALSE(unit.empty());
    ASSERT_GT(plot->GetAxes().Y().caption.size(), 30u);
    CXYPlotFrame* frame = plot->GetPlotFrame();
    ASSERT_NE(frame, nullptr);
    struct Row {
        std::string name;
        int width, height;
    };
    // Where the top tick carries a label the label's room lifts the plot
    // anyway: every height of a range, so that some have none there.
    std::vector<Row> rows = {{"roomy", 1000, 560}};
    for (int height = 220; height <= 330; height += 10) {
        rows.push_back({"480 x " + std::to_string(height), 480, height});
        rows.push_back({"400 x " + std::to_string(height), 400, height});
    }
    // The legend leaves the plot half of a narrow window.
    rows.push_back({"280 x 180", 280, 180});
    std::vector<std::string> shortened;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        frame->MoveWindow(0, 0, row.width, row.height);
        WinApp::PumpUntilIdle();
        ASSERT_TRUE(frame->decorationsShown);
        const int w = frame->plotWidth, h = frame->plotHeight;
        CClientDC dc(frame);
        const PlotAxes::CaptionPlace place = plot->GetAxes().PlaceCaption(1, dc, w, h);
        ASSERT_FALSE(place.text.empty());
        // Shortened exactly when the whole caption would run past the edge.
        const PlotAxes::CaptionPlace whole = plot->GetAxes().PlaceCaption(1, dc, 1 << 20, h);
        const bool cut = place.text.find("...") != std::string::npos;
        EXPECT_EQ(cut, whole.x + whole.width > w) << place.text;
        if (cut) shortened.push_back(row.name);
        EXPECT_EQ(place.text.substr(place.text.size() - unit.size()), unit) << place.text;
        // The picture's client pixels: y runs down from its lower edge.
        const int top = frame->plotTop + h + place.mainTop;
        const int bottom = frame->plotTop + h + place.mainBottom;
        const int left = frame->plotLeft + place.x;
        const int right = left + place.width;
        CRect plotArea;
        plot->GetWindowRect(&plotArea);
        frame->ScreenToClient(&plotArea);
        EXPECT_GE(top, frame->plotTop) << "inside the top edge";
        EXPECT_LE(bottom, plotArea.top) << "above the plot";
        EXPECT_LE(right, frame->plotLeft + w) << "inside the picture";
        // Drawn there: dark pixels in the line's box.
        CSurface shown;
        ASSERT_TRUE(frame->RenderToSurface(shown));
        int ink = 0;
        for (int y = std::max(top, 0); y < bottom && y < shown.Height(); ++y)
            for (int x = std::max(left, 0); x < right && x < shown.Width(); ++x) {
                const COLORREF c = shown.GetPixel(x, y);
                if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) ++ink;
            }
        EXPECT_GT(ink, place.width / 2);
        CRect client;
        frame->GetClientRect(&client);
        EXPECT_GE(w, client.Width() / 2 - 1) << "the plot's share of the window";
    }
    EXPECT_FALSE(shortened.empty()) << "some windows are too narrow for the whole caption";
    EXPECT_TRUE(std::find(shortened.begin(), shortened.end(), "roomy") == shortened.end());
}

}  // namespace xy_plot_window_test
