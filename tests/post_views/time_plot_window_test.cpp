// The time plot window on the slab heated at one face: the ordinate spans
// the analytic temperatures of its points, a zoomed time span rescales it
// to that span, the family menu, the point dialog and the legend act on
// the curves; a transient magnetic result's six families; a steady result
// leaves the time commands disabled.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <vector>

#include "base/numeric.h"
#include "base/text_utils.h"
#include "platform/resources.h"
#include "platform/win/clipboard.h"
#include "platform/win/dc.h"
#include "platform/win/menu.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/print_dc.h"
#include "platform/win/surface.h"
#include "post/views/local_values_chapter.h"
#include "post/views/time_legend_wnd.h"
#include "post/views/time_plot_view.h"
#include "post/views/time_point_dialog.h"
#include "post/views/time_table_view.h"
#include "post/views/values_chapter.h"
#include "post/views/values_wnd.h"
#include "tests/post_views/time_windows_fixture.h"
#include "ui/view_palette.h"

namespace {

using namespace ShowSpace;
using time_windows_test::kTimes;
using time_windows_test::SlabTemperature;

class TimePlotTest : public time_windows_test::TimeWindowsTest {
  protected:
    // The plot at a clicked point of the field picture (command 35610 of
    // the field window).
    TimePlotView* PlotAt(double x, double y) {
        ClickField(x, y);
        FieldCommand(TimeCommand::kTimePlot);
        TimePlotView* plot = FindView<TimePlotView>();
        if (plot != nullptr) plotFrame = plot->GetPlotFrame();
        return plot;
    }
    // The client pixel of a plot's world point (time, value).
    static CPoint PlotPixel(TimePlotView* plot, float t, float v) {
        const CPoint d = plot->WorldToDevice(FloatPoint{t, v});
        CRect client;
        plot->GetClientRect(&client);
        return CPoint(d.x, client.Height() - 1 - d.y);
    }
    // The plot drawn as on the screen: the pixels of a colour.
    static int CountPixels(TimePlotView* plot, COLORREF colour) {
        CRect client;
        plot->GetClientRect(&client);
        CSurface surface(client.Width(), client.Height());
        CDC dc;
        dc.AttachSurface(&surface);
        dc.FillSolidRect(&client, RGB(255, 255, 255));
        plot->PrepareDC(&dc);
        plot->OnDraw(&dc);
        int n = 0;
        for (int y = 0; y < client.Height(); ++y)
            for (int x = 0; x < client.Width(); ++x)
                if (surface.GetPixel(x, y) == colour) ++n;
        return n;
    }
    // The entries of the plot's context menu, opened by the right button;
    // `choose` (0: none) is then clicked.
    std::vector<MenuInput::OpenItem> ContextMenu(TimePlotView* plot, UINT choose) {
        std::vector<MenuInput::OpenItem> items;
        WinApp::PostTask([&items, choose] {
            items = MenuInput::Items();
            if (choose != 0)
                MenuInput::ClickItem(choose);
            else
                MenuInput::PressKey(VK_ESCAPE);
        });
        CRect client;
        plot->GetClientRect(&client);
        InputSim::Click(plot, client.CenterPoint(), true);
        WinApp::PumpUntilIdle();
        return items;
    }
    static std::vector<UINT> FamilyIds(const std::vector<MenuInput::OpenItem>& items) {
        std::vector<UINT> ids;
        for (const MenuInput::OpenItem& item : items)
            if (item.id >= TimePlotCommand::kFirstFamily && item.id <= TimePlotCommand::kLastFamily)
                ids.push_back(item.id);
        return ids;
    }
    double T(int point, int layer) {
        TimePlotView* plot = FindView<TimePlotView>();
        return plot->GetPoint(point)->at.ValueAt(*doc, 0, layer);
    }

    CTimePlotFrame* plotFrame = nullptr;
};

TEST_F(TimePlotTest, TheOrdinateSpansThePointsTemperatures) {
    TimePlotView* plot = PlotAt(0.05, 0.025);
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->PointCount(), 1);
    // Heat transfer: the potential, its gradient and the flux density.
    ASSERT_EQ(plot->GetFamilies().Count(), 3);
    EXPECT_EQ(plot->CurrentFamilyIndex(), 0);
    const TimePlotView::Point& point = *plot->GetPoint(0);
    EXPECT_EQ(point.mask, plot->AllFamiliesMask());
    // The family's range is what the curve spans: 60 s to 300 s.
    const CTimeCurveFamily& family = *plot->GetCurrentFamily();
    EXPECT_NEAR(family.min, SlabTemperature(0.05, 60.0), 0.005 * 65.14);
    EXPECT_NEAR(family.max, SlabTemperature(0.05, 300.0), 0.005 * 65.14);
    // The abscissa covers the output times (rounded out to the axis's
    // ticks), and keeps its span however often the plot is updated.
    const FloatRect world = plot->GetWorldRect();
    EXPECT_LE(world.x0, 60.0f);
    EXPECT_GE(world.x1, 300.0f);
    EXPECT_LT(world.x1 - world.x0, 300.0f);
    EXPECT_EQ(world.y0, family.min);
    EXPECT_EQ(world.y1, family.max);
    for (int i = 0; i < 3; ++i) plot->OnPointsChanged();
    EXPECT_EQ(plot->GetWorldRect().x0, world.x0);
    EXPECT_EQ(plot->GetWorldRect().x1, world.x1);
    EXPECT_EQ(plot->GetAxes().CaptionText(0), LoadResString(kIdsTimeCaption) + " (s)");
    EXPECT_EQ(plot->GetAxes().CaptionText(1), "T (K)");
    // The same point again (within the tolerance) is the same curve, and
    // the one plot of the result is the one shown.
    ClickField(0.05, 0.025);
    FieldCommand(TimeCommand::kTimePlotPoint);
    EXPECT_EQ(plot->PointCount(), 1);
    EXPECT_EQ(FindView<TimePlotView>(), plot);
    EXPECT_TRUE(messages.empty());
}

TEST_F(TimePlotTest, AZoomedTimeSpanRescalesTheOrdinateToIt) {
    TimePlotView* plot = PlotAt(0.05, 0.025);
    ASSERT_NE(plot, nullptr);
    ClickField(0.01, 0.025);
    FieldCommand(TimeCommand::kTimePlot);
    ASSERT_EQ(plot->PointCount(), 2);
    // Near the face the slab is warmer from the start: the range reaches
    // higher than the middle's.
    EXPECT_GT(plot->GetCurrentFamily()->max, SlabTemperature(0.05, 300.0) + 10.0);

    // A band over the last three output times, dragged in zoom mode.
    plot->SendMessage(WM_COMMAND, ViewCommand::kZoom, 0);
    ASSERT_TRUE(plot->IsZoomMode());
    const FloatRect before = plot->GetVisibleRect();
    const CPoint from = PlotPixel(plot, 150.0f, before.y1);
    const CPoint to = PlotPixel(plot, before.x1, before.y0);
    const CPoint a(from.x, from.y + 1), b(to.x - 1, to.y - 1);
    test_support::ModalScript::Run({[plot, b] { InputSim::MouseMove(plot, b, true); },
                                    [plot, b] { InputSim::MouseUp(plot, b, false); }});
    InputSim::MouseDown(plot, a, false);
    WinApp::PumpUntilIdle();
    const FloatRect zoomed = plot->GetWorldRect();
    ASSERT_GT(zoomed.x0, 120.0f);
    ASSERT_LT(zoomed.x0, 180.0f);
    EXPECT_EQ(plot->GetZoomHistory().Count(), 1);

    // Removing the point near the face rescales the ordinate to the middle
    // point's values inside the span: 180 s to 300 s, not from 60 s.
    ASSERT_TRUE(plot->RemovePoint(1));
    plot->OnPointsChanged();
    const CTimeCurveFamily& family = *plot->GetCurrentFamily();
    EXPECT_FLOAT_EQ(family.min, static_cast<float>(T(0, 2)));
    EXPECT_FLOAT_EQ(family.max, static_cast<float>(T(0, 4)));
    EXPECT_NEAR(family.min, SlabTemperature(0.05, 180.0), 0.005 * 65.14);
    const FloatRect after = plot->GetWorldRect();
    EXPECT_EQ(after.x0, zoomed.x0);
    EXPECT_EQ(after.x1, zoomed.x1);
    EXPECT_EQ(after.y0, family.min);
    EXPECT_EQ(after.y1, family.max);
    // Escape leaves zoom mode; zoom back returns to the whole time span.
    plot->SetFocus();
    InputSim::PressKey(plot, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(plot->IsZoomMode());
    plot->SendMessage(WM_COMMAND, ViewCommand::kZoomBack, 0);
    WinApp::PumpUntilIdle();
    EXPECT_LE(plot->GetWorldRect().x0, 60.0f);
}

TEST_F(TimePlotTest, TheFamilyMenuListsTheKeyZeroFamilyFirst) {
    TimePlotView* plot = PlotAt(0.05, 0.025);
    ASSERT_NE(plot, nullptr);
    std::vector<MenuInput::OpenItem> items = ContextMenu(plot, TimePlotCommand::kFirstFamily + 2);
    // The first family takes the entry, the others follow it reversed,
    // each with the id of its own index.
    EXPECT_EQ(FamilyIds(items), (std::vector<UINT>{35655, 35657, 35656}));
    for (const MenuInput::OpenItem& item : items)
        if (item.id == TimePlotCommand::kFirstFamily) {
            EXPECT_TRUE(item.checked);
            EXPECT_EQ(item.text.find('{'), std::string::npos);
        }
    EXPECT_EQ(plot->CurrentFamilyIndex(), 2);
    EXPECT_EQ(plot->GetCurrentFamily()->key, 4);
    EXPECT_EQ(plot->GetAxes().Y().caption, doc->GetQuantitySymbol(4) + " ");
    EXPECT_EQ(plot->GetAxes().Y().unit, "(" + doc->GetQuantityUnit(4) + ")");
    // Three curves now: the flux density's magnitude and its components,
    // spanning the analytic flux of the middle at the layers.
    EXPECT_EQ(plot->CurveOrder().size(), 3u);
    items = ContextMenu(plot, 0);
    for (const MenuInput::OpenItem& item : items)
        if (item.id != 0) EXPECT_EQ(item.checked, item.id == TimePlotCommand::kFirstFamily + 2);
}

TEST_F(TimePlotTest, ThePointDialogAddsMovesSwitchesAndRemoves) {
    TimePlotView* plot = PlotAt(0.05, 0.025);
    ASSERT_NE(plot, nullptr);
    plot->SendMessage(WM_COMMAND, TimePlotCommand::kPointDialog, 0);
    WinApp::PumpUntilIdle();
    CTimePointDialog* dialog = plot->GetPointDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(StateOf(plot, TimePlotCommand::kPointDialog).m_nCheck, 1);
    CListBoxFlags& list = dialog->GetPointList();
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetText(0), LoadResString(CTimePointDialog::kIdsNewPoint));
    // The potential's family: one check column, for T.
    EXPECT_EQ(dialog->GetColumn(2).kind, 0);
    EXPECT_EQ(dialog->GetColumn(3).kind, -1);
    EXPECT_FALSE(dialog->GetDlgItem(2101)->IsWindowVisible());
    // Every coordinate field and column says its unit.
    const std::string unit = "(" + GetStringListItem(plot->GetShowDoc()->GetLengthUnit()) + ")";
    for (int id : {CTimePointDialog::kHeaderX, CTimePointDialog::kHeaderY,
                   CTimePointDialog::kCaptionX, CTimePointDialog::kCaptionY}) {
        SCOPED_TRACE(id);
        EXPECT_NE(dialog->GetDlgItemText(id).find(unit), std::string::npos)
            << dialog->GetDlgItemText(id);
    }

    const auto click = [&](int id) {
        CWnd* button = dialog->GetDlgItem(id);
        CRect r;
        button->GetClientRect(&r);
        InputSim::Click(button, r.CenterPoint());
        WinApp::PumpUntilIdle();
    };
    // Typed into an edit as the user types: its whole text replaced.
    const auto type = [&](int id, const std::string& text) {
        CWnd* edit = dialog->GetDlgItem(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(edit, text);
        WinApp::PumpUntilIdle();
    };
    const auto clickRow = [&](int line, CPoint at) {
        InputSim::Click(&list, at.x < 0 ? list.GetItemRect(line).CenterPoint() : at);
        WinApp::PumpUntilIdle();
    };
    // The new-point line: a point typed and added.
    clickRow(0, CPoint(-1, -1));
    EXPECT_EQ(dialog->GetDlgItemText(CTimePointDialog::kAddMove), "&Add");
    type(CTimePointDialog::kEditX, UnitsText(0.02));
    type(CTimePointDialog::kEditY, UnitsText(0.01));
    click(CTimePointDialog::kAddMove);
    ASSERT_EQ(plot->PointCount(), 2);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_NEAR(T(1, 4), SlabTemperature(0.02, 300.0), 0.005 * 84.8);
    // Outside the slab: refused with the point's coordinates.
    type(CTimePointDialog::kEditX, UnitsText(0.3));
    click(CTimePointDialog::kAddMove);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(NumberToFixedText(Units(0.3), -8, 5)), std::string::npos);
    EXPECT_EQ(plot->PointCount(), 2);

    // A point's line shows its place; Move takes the typed one.
    clickRow(2, CPoint(-1, -1));
    EXPECT_EQ(dialog->GetDlgItemText(CTimePointDialog::kAddMove), "&Move");
    EXPECT_EQ(dialog->GetDlgItemText(CTimePointDialog::kEditX), UnitsText(0.02));
    EXPECT_FALSE(dialog->GetDlgItem(CTimePointDialog::kAddMove)->IsWindowEnabled());
    type(CTimePointDialog::kEditX, UnitsText(0.08));
    EXPECT_TRUE(dialog->GetDlgItem(CTimePointDialog::kAddMove)->IsWindowEnabled());
    click(CTimePointDialog::kAddMove);
    EXPECT_EQ(plot->PointCount(), 2);
    EXPECT_NEAR(T(1, 4), SlabTemperature(0.08, 300.0), 0.005 * 65.14);

    // The check box of T on the first point's line hides its curve.
    ASSERT_EQ(plot->CurveOrder().size(), 2u);
    clickRow(1, dialog->CheckRect(1, 2).CenterPoint());
    EXPECT_EQ(plot->GetPoint(0)->mask & 1u, 0u);
    ASSERT_EQ(plot->CurveOrder().size(), 1u);
    EXPECT_EQ(plot->CurveOrder()[0].point, 1);
    // Beside the box the click only selects.
    const CRect box = dialog->CheckRect(1, 2);
    clickRow(1, CPoint(box.right + 3, box.CenterPoint().y));
    EXPECT_EQ(plot->GetPoint(0)->mask & 1u, 0u);

    // Another family in the drop list: its codes are the columns and the
    // plot shows it.
    CWnd* box1233 = dialog->GetDlgItem(CTimePointDialog::kFamilyBox);
    box1233->SendMessage(CB_SETCURSEL, 1);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(CTimePointDialog::kFamilyBox, CBN_SELCHANGE),
                        reinterpret_cast<LPARAM>(box1233->m_hWnd));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(plot->CurrentFamilyIndex(), 1);
    EXPECT_EQ(dialog->GetColumn(2).kind, 1);
    EXPECT_EQ(dialog->GetColumn(4).kind, 3);
    EXPECT_EQ(dialog->GetColumn(5).kind, -1);

    // Remove takes the selected point; Close hides the dialog, and the
    // command shows it again.
    clickRow(1, CPoint(-1, -1));
    click(CTimePointDialog::kRemove);
    EXPECT_EQ(plot->PointCount(), 1);
    EXPECT_EQ(list.GetCount(), 2);
    click(IDCANCEL);
    EXPECT_FALSE(dialog->IsWindowVisible());
    EXPECT_EQ(StateOf(plot, TimePlotCommand::kPointDialog).m_nCheck, 0);
    plot->SendMessage(WM_COMMAND, TimePlotCommand::kPointDialog, 0);
    WinApp::PumpUntilIdle();
    ASSERT_NE(plot->GetPointDialog(), nullptr);
    EXPECT_TRUE(plot->GetPointDialog()->IsWindowVisible());
}

TEST_F(TimePlotTest, TheLegendNamesTheCurvesHighlightsAndRemovesThem) {
    TimePlotView* plot = PlotAt(0.05, 0.025);
    ASSERT_NE(plot, nullptr);
    ClickField(0.02, 0.025);
    FieldCommand(TimeCommand::kTimePlot);
    plot->SendMessage(WM_COMMAND, TimePlotCommand::kLegend, 0);
    WinApp::PumpUntilIdle();
    CLegendWndTime* legend = plotFrame->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    CTreeCtrl& tree = legend->GetTreeCtrl();
    // The potential alone: a line per point, no children.
    EXPECT_EQ(tree.GetCount(), 2u);
    HTREEITEM first = tree.GetRootItem();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(tree.ItemHasChildren(first));
    const TimePlotView::Point& p0 = *plot->GetPoint(0);
    EXPECT_EQ(tree.GetItemText(first),
              FormatResString(CLegendWndTime::kIdsLine, {"T", NumberToFixedText(p0.at.x, -9, 5),
                                                         NumberToFixedText(p0.at.y, -9, 5)}));
    // Selecting a line highlights its curve, drawn twice as wide.
    const COLORREF first_colour = ScreenColourPalette().SeriesPen(1).Value().colour;
    const int plain = CountPixels(plot, first_colour);
    ASSERT_GT(plain, 0);
    tree.SelectItem(first);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(plot->GetHighlight().point, 0);
    EXPECT_EQ(plot->GetHighlight().code, 0);
    EXPECT_GT(CountPixels(plot, first_colour), 3 * plain / 2);

    // The gradient's family: each point with its three curves.
    plot->SelectCurve(1);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(tree.GetCount(), 8u);
    first = tree.GetRootItem();
    HTREEITEM child = tree.GetChildItem(first);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(tree.GetItemData(child), 1u);
    HTREEITEM second = tree.GetNextSiblingItem(child);
    tree.SelectItem(second);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(plot->GetHighlight().code, 2);
    // Delete on a curve hides it for that point only.
    legend->SetFocus();
    InputSim::PressKey(legend, VK_DELETE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(plot->GetPoint(0)->mask & (1u << 2), 0u);
    EXPECT_NE(plot->GetPoint(1)->mask & (1u << 2), 0u);
    EXPECT_EQ(tree.GetCount(), 7u);
    // Delete on a point removes it with its curves.
    tree.SelectItem(tree.GetRootItem());
    InputSim::PressKey(legend, VK_DELETE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(plot->PointCount(), 1);
    EXPECT_EQ(tree.GetCount(), 4u);
    // The pane goes with its command; the plot forgets it.
    plot->SendMessage(WM_COMMAND, TimePlotCommand::kLegend, 0);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(plotFrame->GetLegendPane(), nullptr);
    EXPECT_EQ(plot->GetHighlight().point, -1);
}

TEST_F(TimePlotTest, ACopiedLegendKeepsThePanesShareOfTheFrame) {
    TimePlotView* plot = PlotAt(0.05, 0.025);
    ASSERT_NE(plot, nullptr);
    CLegendWndTime* legend = plotFrame->OpenLegendPane();
    ASSERT_NE(legend, nullptr);
    WinApp::PumpUntilIdle();
    CRect own, whole;
    legend->GetClientRect(&own);
    plotFrame->GetClientRect(&whole);
    ASSERT_GT(own.Width(), 0);
    legend->SendMessage(WM_COMMAND, ViewCommand::kCopy, 0);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(OpenClipboard(nullptr));
    const std::optional<ClipboardBytes> emf = GetClipboardData(CF_ENHMETAFILE);
    const bool pict = GetClipboardData(CF_METAFILEPICT).has_value();
    CloseClipboard();
    ASSERT_TRUE(emf.has_value());
    EXPECT_TRUE(pict);
    const auto picture = CMetaFile::FromEmf(emf->data(), emf->size());
    ASSERT_TRUE(picture.has_value());
    // Four inches high; six inches times the pane's share of the frame wide
    // (a third of the frame gives 2 by 4 inches).
    const double width = 15240.0 * own.Width() / whole.Width();
    EXPECT_NEAR(picture->Frame().Width(), width, 30.0);
    EXPECT_NEAR(picture->Frame().Height(), 10160.0, 30.0);
    bool named = false;
    const std::string x = NumberToFixedText(plot->GetPoint(0)->at.x, -9, 5);
    for (const GdiRecord& r : picture->Records())
        if (r.op == GdiOp::ExtTextOut && r.text.find(x) != std::string::npos) named = true;
    EXPECT_TRUE(named);
    // A copy read after the legend went has nothing to give.
    legend->SendMessage(WM_COMMAND, ViewCommand::kCopy, 0);
    plotFrame->CloseLegendPane();
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(OpenClipboard(nullptr));
    const std::optional<ClipboardBytes> late = GetClipboardData(CF_ENHMETAFILE);
    CloseClipboard();
    EXPECT_TRUE(!late.has_value() || late->empty());
}

TEST_F(TimePlotTest, TheValuesPaneAddsOneQuantitysCurve) {
    view->SendMessage(WM_COMMAND, FieldCommand::kPickPoint, 0);
    WinApp::PumpUntilIdle();
    ClickField(0.05, 0.025);
    auto* values = dynamic_cast<CValuesWnd*>(field->GetPane(FieldFrame::kValuesPane));
    ASSERT_NE(values, nullptr);
    // The gradient's magnitude selected in the pane.
    CValuesItem* item = values->FindFormattedItem(1);
    ASSERT_NE(item, nullptr);
    values->GetTreeCtrl().SelectItem(item->GetTreeItem());
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(StateOf(values, TimeCommand::kTimePlotPoint).m_bEnabled);
    values->SendMessage(WM_COMMAND, TimeCommand::kTimePlotPoint, 0);
    WinApp::PumpUntilIdle();
    TimePlotView* plot = FindView<TimePlotView>();
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->PointCount(), 1);
    EXPECT_EQ(plot->GetPoint(0)->mask, 1u << 1);
    EXPECT_EQ(plot->CurrentFamilyIndex(), 1);
    ASSERT_EQ(plot->CurveOrder().size(), 1u);
    EXPECT_EQ(plot->CurveOrder()[0].code, 1);
    EXPECT_NEAR(plot->GetPoint(0)->at.x, Units(0.05), 1e-3 * Units(0.1));
}

TEST_F(TimePlotTest, TheResultsCommandOpensThePlotWithItsPointDialog) {
    FieldCommand(TimeCommand::kTimeTable);
    auto* table = FindView<TimeTableView>();
    ASSERT_NE(table, nullptr);
    // From the table's window the result's command 35610 opens the plot and
    // its point dialog.
    CWnd* tableFrame = table->GetParentFrameWindow();
    EXPECT_TRUE(StateOf(tableFrame, TimeCommand::kTimePlot).m_bEnabled);
    tableFrame->SendMessage(WM_COMMAND, TimeCommand::kTimePlot, 0);
    WinApp::PumpUntilIdle();
    TimePlotView* plot = FindView<TimePlotView>();
    ASSERT_NE(plot, nullptr);
    ASSERT_NE(plot->GetPointDialog(), nullptr);
    EXPECT_TRUE(plot->GetPointDialog()->IsWindowVisible());
    EXPECT_EQ(plot->PointCount(), 0);
    // Without points the ordinate runs from 0 to 1.
    EXPECT_EQ(plot->GetCurrentFamily()->min, 0.0f);
    EXPECT_EQ(plot->GetCurrentFamily()->max, 1.0f);
    const std::string title = plot->GetParentFrameWindow()->GetWindowText();
    EXPECT_EQ(title, GetTextLine(LoadResString(kTimePlotResource), 0) + " " +
                         std::filesystem::path(doc->GetPathName()).filename().string());
}

TEST_F(TimePlotTest, ANewWindowCopiesThePointsAndTheFamily) {
    TimePlotView* plot = PlotAt(0.05, 0.025);
    ASSERT_NE(plot, nullptr);
    plot->GetPoint(0)->mask &= ~(1u << 5);
    plot->SelectCurve(2);
    plotFrame->SendMessage(WM_COMMAND, TimePlotCommand::kNewWindow, 0);
    WinApp::PumpUntilIdle();
    TimePlotView* second = nullptr;
    for (CView* v : doc->GetViews())
        if (auto* p = dynamic_cast<TimePlotView*>(v); p && p != plot) second = p;
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->PointCount(), 1);
    EXPECT_EQ(second->GetPoint(0)->mask, plot->GetPoint(0)->mask);
    EXPECT_EQ(second->CurrentFamilyIndex(), 2);
    EXPECT_EQ(second->CurveOrder().size(), 2u);
}

// ---------------------------------------------------------------------------
// Other results

class OtherResultsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 1200, 800);
        main.ShowWindow(SW_SHOW);
        RegisterShowTemplates(manager);
        ASSERT_TRUE(InstallTimeWindowTemplates(&main));
    }
    void TearDown() override {
        for (HWND h : frames)
            if (CWnd* f = CWnd::FromHandlePermanent(h); f != nullptr && CWnd::IsWindow(h))
                f->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
        ForgetShowTemplates();
    }
    FieldFrame* OpenField(ShowDoc& doc) {
        FieldFrame* frame = CreateFieldWindow(&doc, &main);
        if (frame == nullptr) return nullptr;
        frames.push_back(frame->m_hWnd);
        frame->InitialUpdateFrame(&doc, true);
        WinApp::PumpUntilIdle();
        return frame;
    }
    static CCmdUI StateOf(CWnd* target, UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }

    post_views_test::MainFrame main;
    CDocManager manager;
    std::vector<HWND> frames;
};

TEST_F(OtherResultsTest, TransientMagneticsHasSixFamiliesAndFourteenColumns) {
    post_test::SolvedExample coil("coil_circuit", 10e-3);
    ASSERT_TRUE(coil.Ok()) << coil.Error();
    ShowDoc& doc = coil.Doc();
    FieldFrame* field = OpenField(doc);
    ASSERT_NE(field, nullptr);
    TimePlotView* plot = OpenTimePlot(doc);
    ASSERT_NE(plot, nullptr);
    frames.push_back(plot->GetParentFrameWindow()->m_hWnd);
    ASSERT_EQ(plot->GetFamilies().Count(), 6);
    // The plot starts with the current densities (key 14).
    EXPECT_EQ(plot->GetCurrentFamily()->key, 14);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kTimePlotContextMenu));
    CMenu* popup = menu.GetSubMenu(0);
    plot->AddFamilyCommands(popup);
    std::vector<UINT> ids;
    for (int i = 0; i < popup->GetMenuItemCount(); ++i) {
        const UINT id = popup->GetMenuItemID(i);
        if (id >= TimePlotCommand::kFirstFamily && id <= TimePlotCommand::kLastFamily)
            ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<UINT>{35655, 35660, 35659, 35658, 35657, 35656}));
    TimeTableView* table = OpenTimeTable(doc);
    ASSERT_NE(table, nullptr);
    frames.push_back(table->GetParentFrameWindow()->m_hWnd);
    ASSERT_EQ(table->GetColumnCount(), 14);
    const int codes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 14, 15, 16, 17, 18, 7};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(table->GetColumnInfo(i).code, codes[i]);
    // At the conductor's middle height the current density of the last
    // layer is the steady one, I / S = 5e5 A/m^2.
    ASSERT_TRUE(table->AddPoint(static_cast<float>(0.1 * doc.GetUnitsPerMetre()),
                                static_cast<float>(0.05 * doc.GetUnitsPerMetre())));
    const int last = table->GetRowCount() - 1;
    EXPECT_NEAR(std::strtod(table->GetCellText(last, 8).c_str(), nullptr), 5e5, 0.01 * 5e5);
}

TEST_F(OtherResultsTest, ASteadyResultLeavesTheTimeCommandsDisabled) {
    post_test::SolvedExample coax("coaxial", 4e-3);
    ASSERT_TRUE(coax.Ok()) << coax.Error();
    FieldFrame* field = OpenField(coax.Doc());
    ASSERT_NE(field, nullptr);
    for (UINT id : {TimeCommand::kTimePlot, TimeCommand::kTimePlotPoint,
                    TimeCommand::kTimeTablePoint, TimeCommand::kTimeTable}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(StateOf(field, id).m_bEnabled);
        field->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    for (CView* v : coax.Doc().GetViews()) {
        EXPECT_EQ(dynamic_cast<TimePlotView*>(v), nullptr);
        EXPECT_EQ(dynamic_cast<TimeTableView*>(v), nullptr);
    }
}

}  // namespace

namespace {

TEST_F(TimePlotTest, APrintedPageShowsTheLegendBesideThePlot) {
    TimePlotView* plot = PlotAt(0.05, 0.025);
    ASSERT_NE(plot, nullptr);
    const auto page = [plot](bool legend, CTimePlotFrame* frame) {
        if (legend)
            frame->OpenLegendPane();
        else
            frame->CloseLegendPane();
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
    const auto count = [curve](const CSurface& s, int x0, int x1, bool dark) {
        int n = 0;
        for (int y = 0; y < s.Height(); ++y)
            for (int x = x0; x < x1; ++x) {
                const COLORREF c = s.GetPixel(x, y);
                if (dark ? (GetRValue(c) < 60 && GetGValue(c) < 60 && GetBValue(c) < 60)
                         : c == curve)
                    ++n;
            }
        return n;
    };
    // Alone, the curve reaches the page's right part.
    const CSurface alone = page(false, plotFrame);
    ASSERT_GT(alone.Width(), 0);
    const int w = alone.Width();
    EXPECT_GT(count(alone, 3 * w / 4, w - 100, false), 0);
    // With the legend, the plot is narrowed by the pane's share and the
    // legend's line (its pen sample, then its text) stands there.
    const CSurface both = page(true, plotFrame);
    CLegendWndTime* legend = plotFrame->GetLegendPane();
    ASSERT_NE(legend, nullptr);
    CRect own, whole;
    legend->GetClientRect(&own);
    plotFrame->GetClientRect(&whole);
    const int mx = 100;  // a margin of an inch, the printer having no offset
    const int legendLeft = mx + (w - 2 * mx) - (w - 2 * mx) * own.Width() / whole.Width();
    const int g = 100 * 6 / 72;
    EXPECT_EQ(count(both, legendLeft + g + 20, w, false), 0);
    EXPECT_GT(count(both, legendLeft, legendLeft + g + 20, false), 0);
    EXPECT_GT(count(both, legendLeft + g + 20, w, true), 0);
    EXPECT_GT(count(both, mx, legendLeft, false), 0);
}

}  // namespace

namespace {

TEST_F(TimePlotTest, TheLegendsMenuOffersTheFamiliesAndInsertOpensThePoints) {
    TimePlotView* plot = PlotAt(0.05, 0.025);
    ASSERT_NE(plot, nullptr);
    CLegendWndTime* legend = plotFrame->OpenLegendPane();
    ASSERT_NE(legend, nullptr);
    WinApp::PumpUntilIdle();
    CTreeCtrl& tree = legend->GetTreeCtrl();
    CRect item;
    ASSERT_TRUE(tree.GetItemRect(tree.GetRootItem(), &item, true));
    std::vector<MenuInput::OpenItem> items;
    WinApp::PostTask([&items] {
        items = MenuInput::Items();
        MenuInput::ClickItem(TimePlotCommand::kFirstFamily + 1);
    });
    InputSim::Click(legend, item.CenterPoint(), true);
    WinApp::PumpUntilIdle();
    // The item under the pointer was selected first: Remove is offered.
    bool remove = false;
    std::vector<UINT> families;
    for (const MenuInput::OpenItem& i : items) {
        if (i.id == TimePlotCommand::kRemoveCurve) remove = i.enabled;
        if (i.id >= TimePlotCommand::kFirstFamily && i.id <= TimePlotCommand::kLastFamily)
            families.push_back(i.id);
    }
    EXPECT_TRUE(remove);
    EXPECT_EQ(families, (std::vector<UINT>{35655, 35657, 35656}));
    EXPECT_EQ(plot->CurrentFamilyIndex(), 1);
    // Insert: the plot's point dialog.
    legend->SetFocus();
    InputSim::PressKey(legend, VK_INSERT);
    WinApp::PumpUntilIdle();
    ASSERT_NE(plot->GetPointDialog(), nullptr);
    EXPECT_TRUE(plot->GetPointDialog()->IsWindowVisible());
}

}  // namespace
