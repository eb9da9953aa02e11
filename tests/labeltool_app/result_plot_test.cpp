// The Plots page's picture: the Y axis's ticks, the histogram's bins, and
// the plot as the user gets it in a running TGD (page tab clicked, axis
// choices made in the combos, markers clicked and painted).
#include "labeltool/app/result_plot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/engine_globals.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/win/controls.h"
#include "platform/win/image_io.h"
#include "platform/win/input_sim.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

TEST(ResultPlotAxis, TicksCoverTheValuesInRoundSteps) {
    struct Row {
        const char* name;
        double minY, maxY;
        int count;
        double start, step;
    };
    const Row rows[] = {
        {"tenths", 0.13, 0.87, 8, 0.1, 0.1},
        {"unit range", 0.0, 1.0, 5, 0.0, 0.2},
        {"q just below 1.6", 0.0, 1.5, 8, 0.0, 0.2},
        {"q at 1.6", 0.0, 1.6, 4, 0.0, 0.5},
        {"q at 4", 0.0, 4.0, 4, 0.0, 1.0},
        {"q above 8", 12.0, 95.0, 5, 0.0, 20.0},
        {"negative values", -0.87, -0.13, 8, -0.9, 0.1},
        {"all equal", 3.0, 3.0, 4, 3.0, 0.25},
        {"all zero", 0.0, 0.0, 4, 0.0, 0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TgdPlotAxis axis = ComputeTgdPlotAxis(row.minY, row.maxY);
        EXPECT_EQ(axis.count, row.count);
        EXPECT_NEAR(axis.start, row.start, 1e-12);
        EXPECT_NEAR(axis.step, row.step, 1e-12);
        EXPECT_NEAR(axis.span, axis.count * axis.step, 1e-12);
        // Every value lies on the axis.
        EXPECT_LE(axis.start, row.minY + 1e-12);
        EXPECT_GE(axis.start + axis.span, row.maxY - 1e-12);
    }
}

// The numbers under the X axis: as many decimals as the step has, an
// exponent for ticks that reach a million or stay under a thousandth.
TEST(ResultPlotAxis, TickTextsShowWhatTheStepResolves) {
    struct Row {
        const char* name;
        double step, first;
        int count;
        double value;
        const char* text;
    };
    const Row rows[] = {
        {"whole numbers", 1, 0, 3, 2, "2"},
        {"tenths", 0.1, 1.0, 4, 1.2, "1.2"},
        {"twentieths", 0.05, 1.0, 7, 1.05, "1.05"},
        {"zero among tenths", 0.1, -0.2, 4, 0.0, "0"},
        {"a rounding error from zero", 0.1, -0.2, 4, 1e-17, "0"},
        {"negative", 0.5, -1.0, 4, -0.5, "-0.5"},
        {"tens", 10, 0, 5, 40, "40"},
        {"permittivities", 5e-8, 1.5e-7, 6, 2.5e-7, "2.5e-7"},
        {"same decade", 1e-7, 1e-7, 4, 3e-7, "3e-7"},
        {"millions", 5e5, 1e6, 4, 1.5e6, "1.5e6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AxisTicks ticks;
        ticks.step = row.step;
        ticks.first = row.first;
        ticks.count = row.count;
        EXPECT_EQ(TgdPlotTickText(row.value, ticks), row.text);
    }
}

TEST(ResultPlotHistogram, BinTargetFollowsTheRunCount) {
    const std::pair<int, int> rows[] = {{1, 6},   {10, 6},  {11, 10}, {20, 10},
                                        {21, 16}, {30, 16}, {50, 16}, {51, 24}};
    for (const auto& [runs, bins] : rows) {
        SCOPED_TRACE(runs);
        EXPECT_EQ(TgdHistogramBinTarget(runs), bins);
    }
}

class ResultPlotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        InstallTgdResources();
        m_presenter = std::make_unique<ScopedMessageBoxPresenter>(
            [this](const std::string& text, unsigned style) {
                m_messages.push_back(text);
                return m_answer != 0 ? m_answer : DefaultMessageBoxAnswer(style);
            });
        TgdProfile().DeleteProfileSection("History");
    }
    void TearDown() override {
        if (m_app) {
            if (CTgdMainFrame* frame = m_app->GetMainFrame();
                frame != nullptr && CWnd::IsWindow(frame->m_hWnd)) {
                m_answer = IDNO;  // the test's changes are not kept
                frame->SendMessage(WM_CLOSE);
                WinApp::PumpUntilIdle();
                EXPECT_EQ(WinApp::Run(), 0);
            }
            m_app->ExitInstance();
            m_app.reset();
        }
        m_presenter.reset();
    }

    CTGDApp& Start(const char* kind) {
        std::vector<const char*> args = {"TGD", kind};
        CTGDCommandLineInfo info;
        ParseCommandLine(static_cast<int>(args.size()), args.data(), info);
        m_app = std::make_unique<CTGDApp>();
        EXPECT_TRUE(m_app->InitInstance(info));
        WinApp::PumpUntilIdle();
        return *m_app;
    }

    CTGDView& View() { return *m_app->GetView(); }
    CPlotButton& Plot() { return *View().GetPlot(); }

    // One value "Charge" and a problem per result (the first the base).
    void FillResults(CTGDDoc& doc, const std::vector<double>& results) {
        CLValDescr value;
        value.m_strName = "Charge";
        doc.m_values.assign(1, value);
        doc.m_problems.clear();
        for (std::size_t i = 0; i < results.size(); ++i) {
            CLProblem problem(&doc);
            problem.m_nStep = static_cast<int>(i);
            problem.m_nSubstep = i == 0 ? 0 : 1;
            problem.m_nIndex = static_cast<int>(i);
            CLResult result;
            result.m_dValue = results[i];
            problem.m_results.push_back(result);
            doc.m_problems.push_back(problem);
        }
        View().RebuildResultsTable();
        WinApp::PumpUntilIdle();
    }

    void ClickPage(int page) {
        CWnd* tabs = View().GetForm().GetDlgItem(CTGDView::kIdPages);
        CRect rect;
        tabs->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(page),
                          reinterpret_cast<LPARAM>(&rect));
        InputSim::Click(tabs, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    // Chooses an entry of an axis combo as the user does: the selection,
    // then the combo's own change notification to the form.
    void ChooseAxis(int comboId, int entry) {
        CWnd* combo = View().GetForm().GetDlgItem(comboId);
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(entry));
        View().GetForm().SendMessage(WM_COMMAND, MAKEWPARAM(comboId, CBN_SELCHANGE),
                                     reinterpret_cast<LPARAM>(combo->m_hWnd));
        WinApp::PumpUntilIdle();
    }

    std::vector<int> Selected() { return View().SelectedProblems(); }

    std::unique_ptr<CTGDApp> m_app;
    std::unique_ptr<ScopedMessageBoxPresenter> m_presenter;
    std::vector<std::string> m_messages;
    int m_answer = 0;
};

TEST_F(ResultPlotTest, OnlyTheBaseProblemShowsTheMessage) {
    CTGDApp& app = Start("/TS");
    FillResults(*app.GetDocument(), {1.0});
    ClickPage(CTGDView::kPlotsPage);
    EXPECT_TRUE(View().IsControlVisible(CTGDView::kIdPlot));
    EXPECT_FALSE(View().IsControlVisible(CTGDView::kIdNotice));
    EXPECT_FALSE(Plot().IsValid());
    EXPECT_EQ(Plot().GetPlotMessage(), "No results available yet.");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ResultPlotTest, SerialResultsArePlottedOverTheStepAndOverAValue) {
    CTGDApp& app = Start("/TS");
    CTGDDoc& doc = *app.GetDocument();
    FillResults(doc, {1.0, 1.1, 1.21, 1.331});
    ClickPage(CTGDView::kPlotsPage);
    ASSERT_TRUE(Plot().IsValid()) << Plot().GetPlotMessage();
    // Y: Charge from 1 to 1.331: range 0.331, q 3.31, step 0.05 from 1.0 over 7 intervals.
    EXPECT_EQ(Plot().GetAxis().count, 7);
    EXPECT_NEAR(Plot().GetAxis().step, 0.05, 1e-12);
    EXPECT_NEAR(Plot().GetAxis().start, 1.0, 1e-12);
    const std::vector<CRect> markers = Plot().GetMarkers();
    ASSERT_EQ(markers.size(), 4u);
    // The step grows left to right, the charge grows upwards, in proportion.
    for (std::size_t j = 1; j < markers.size(); ++j) {
        SCOPED_TRACE(j);
        EXPECT_GT(markers[j].CenterPoint().x, markers[j - 1].CenterPoint().x);
        EXPECT_LT(markers[j].CenterPoint().y, markers[j - 1].CenterPoint().y);
        EXPECT_EQ(markers[j].Width(), 9);
    }
    const double perStep = (markers[3].CenterPoint().x - markers[0].CenterPoint().x) / 3.0;
    EXPECT_NEAR(markers[1].CenterPoint().x - markers[0].CenterPoint().x, perStep, 1.0);
    const double rise = markers[0].CenterPoint().y - markers[3].CenterPoint().y;
    EXPECT_NEAR((markers[0].CenterPoint().y - markers[2].CenterPoint().y) / rise, 0.21 / 0.331,
                0.02);
    EXPECT_EQ(Plot().HoverTextAt(markers[2].CenterPoint()), "Problem 2: Charge = 1.21");

    // X: the charge itself; both combos go through the form's wiring.
    ChooseAxis(CTGDView::kIdPlotX, 1);
    EXPECT_EQ(doc.m_nPlotX, 0);
    ASSERT_TRUE(Plot().IsValid());
    EXPECT_EQ(Plot().HoverTextAt(Plot().GetMarkers()[1].CenterPoint()),
              "Problem 1: Charge = 1.1, Charge = 1.1");
}

TEST_F(ResultPlotTest, ClickingAMarkerSelectsOnlyItsProblem) {
    CTGDApp& app = Start("/TS");
    FillResults(*app.GetDocument(), {1.0, 3.0, 2.0, 4.0});
    ClickPage(CTGDView::kPlotsPage);
    ASSERT_TRUE(Plot().IsValid());
    CListCtrl& list = View().GetResultsList();
    list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
    const std::vector<CRect> markers = Plot().GetMarkers();
    // Between markers: nothing changes.
    const CPoint between((markers[1].right + markers[2].left) / 2, markers[0].bottom + 20);
    ASSERT_TRUE(Plot().HoverTextAt(between).empty());
    InputSim::Click(&Plot(), between);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Selected(), (std::vector<int>{0, 3}));
    InputSim::Click(&Plot(), markers[2].CenterPoint());
    WinApp::PumpUntilIdle();
    EXPECT_EQ(Selected(), (std::vector<int>{2}));

    // What the user sees: the selected marker is yellow, the others pale.
    CSurface picture;
    ASSERT_TRUE(Plot().RenderToSurface(picture));
    auto at = [&](const CRect& r) {
        return picture.GetPixel(r.CenterPoint().x, r.CenterPoint().y);
    };
    EXPECT_EQ(at(markers[2]), RGB(220, 220, 0));
    EXPECT_EQ(at(markers[1]), RGB(255, 255, 220));
}

TEST_F(ResultPlotTest, ToleranceRunsFillTheHistogram) {
    CTGDApp& app = Start("/TT");
    CTGDDoc& doc = *app.GetDocument();
    ASSERT_EQ(doc.GetAnalysisKind(), kToleranceAnalysis);
    // Nominal 10 and 30 runs from 9.0 to 10.45 in steps of 0.05.
    std::vector<double> results = {10.0};
    for (int r = 0; r < 30; ++r) results.push_back(9.0 + 0.05 * r);
    FillResults(doc, results);
    CLValDescr& value = doc.m_values[0];
    value.m_dNominal = 10.0;
    value.m_dMinimum = 9.0;
    value.m_dMaximum = 9.0 + 0.05 * 29;
    const double mean = std::accumulate(results.begin() + 1, results.end(), 0.0) / 30;
    double sq = 0;
    for (std::size_t i = 1; i < results.size(); ++i)
        sq += (results[i] - mean) * (results[i] - mean);
    value.m_dAverage = mean;
    value.m_dStandardDeviation = std::sqrt(sq / 29);
    value.m_dTolerance = 3 * value.m_dStandardDeviation;
    value.m_dLowerLimit = mean - value.m_dTolerance;
    value.m_dUpperLimit = mean + value.m_dTolerance;
    value.m_nMissingResults = 0;
    ClickPage(CTGDView::kPlotsPage);
    ASSERT_TRUE(Plot().IsHistogram());
    ASSERT_TRUE(Plot().IsValid()) << Plot().GetPlotMessage();
    const std::vector<int>& counts = Plot().GetBinCounts();
    const std::vector<double>& edges = Plot().GetBinEdges();
    // 30 runs aim at 16 bins; the width is 1.05 x the smaller of range/16 and 6 sd/16.
    const double width = 1.05 * std::min(1.45 / 16, 6 * value.m_dStandardDeviation / 16);
    ASSERT_EQ(static_cast<int>(counts.size()), static_cast<int>(1.45 / width) + 1);
    EXPECT_EQ(edges.size(), counts.size() + 1);
    EXPECT_NEAR(edges[0], 9.0 - 0.05 * width, 1e-12);
    // Every run is counted once, in the bin whose edges hold it.
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 30);
    for (int r = 1; r <= 30; ++r) {
        const double v = results[static_cast<std::size_t>(r)];
        std::size_t bin = 0;
        while (bin + 1 < counts.size() && edges[bin + 1] < v) ++bin;
        SCOPED_TRACE(r);
        EXPECT_GT(counts[bin], 0);
    }
    // Runs grouped by tens stand one pixel apart.
    const std::vector<CRect>& markers = Plot().GetMarkers();
    EXPECT_EQ(markers[1].top, markers[9].top);
    EXPECT_EQ(markers[10].top, markers[1].top - 1);
    // The nominal's diamond reaches below the run markers.
    EXPECT_EQ(Plot().HoverTextAt(CPoint(markers[0].CenterPoint().x, markers[0].bottom - 1)),
              "Nominal = 10");

    // All runs at the nominal: nothing to show but the reason.
    value.m_dTolerance = 0;
    View().UpdatePlot();
    EXPECT_EQ(Plot().GetPlotMessage(), "All results are equal to nominal value.");
}

TEST_F(ResultPlotTest, ToleranceChoosesBetweenHistogramAndXYPlot) {
    CTGDApp& app = Start("/TT");
    auto& doc = dynamic_cast<CTADoc&>(*app.GetDocument());
    FillResults(doc, {10.0, 9.5, 10.5});
    CLValDescr second;
    second.m_strName = "Force";
    doc.m_values.push_back(second);
    doc.m_nHistogramValue = 7;  // from a file: out of range
    ClickPage(CTGDView::kPlotsPage);
    EXPECT_EQ(doc.m_nHistogramValue, 0);
    EXPECT_TRUE(Plot().IsHistogram());
    EXPECT_TRUE(View().IsControlVisible(CTAView::kIdPlotKind));
    EXPECT_TRUE(View().IsControlVisible(CTAView::kIdHistogramValue));
    EXPECT_FALSE(View().IsControlVisible(CTGDView::kIdPlotX));
    // No statistics yet: the nominal was never computed.
    EXPECT_EQ(Plot().GetPlotMessage(), "Nominal was not calculated ().");

    ChooseAxis(CTAView::kIdHistogramValue, 1);
    EXPECT_EQ(doc.m_nHistogramValue, 1);
    ChooseAxis(CTAView::kIdPlotKind, 1);
    EXPECT_EQ(doc.m_nPlotKind, 1);
    EXPECT_FALSE(Plot().IsHistogram());
    EXPECT_TRUE(Plot().IsValid()) << Plot().GetPlotMessage();
    EXPECT_TRUE(View().IsControlVisible(CTGDView::kIdPlotX));
    EXPECT_FALSE(View().IsControlVisible(CTAView::kIdHistogramValue));

    ClickPage(CTGDView::kResultsPage);
    EXPECT_FALSE(View().IsControlVisible(CTAView::kIdPlotKind));
    EXPECT_FALSE(View().IsControlVisible(CTGDView::kIdPlot));
}

// The X axis of an X-Y plot carries round numbers, each centred on its
// tick, where the markers of those values stand: over the step number
// (whole numbers only) and over a value, as TGD opens and maximised. With
// CALVORA_TGD_PLOT_PICTURES set, each row's window is saved there as
// tgd-plot-x-axis-<row>.png for a developer to look at.
TEST_F(ResultPlotTest, TheXAxisCarriesRoundNumbersUnderTheirMarkers) {
    struct Row {
        const char* name;
        std::vector<double> results;
        int xEntry;  // the X combo's entry: 0 the step, 1 the value
        bool maximised;
        bool exponent;  // the numbers are written with an exponent
    };
    const std::vector<double> charges = {1.0, 1.1, 1.21, 1.331};
    // eps0 eps_r U / d of the parallel plate at eps_r = 2, 3, 4 and 5.
    const std::vector<double> fluxes = {1.7708e-7, 2.6563e-7, 3.5417e-7, 4.4271e-7};
    const Row rows[] = {
        {"steps", charges, 0, false, false},       {"charge", charges, 1, false, false},
        {"flux", fluxes, 1, false, true},          {"steps-maximised", charges, 0, true, false},
        {"flux-maximised", fluxes, 1, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTGDApp& app = Start("/TS");
        CTGDDoc& doc = *app.GetDocument();
        if (row.maximised) app.GetMainFrame()->ShowWindow(SW_MAXIMIZE);
        WinApp::PumpUntilIdle();
        FillResults(doc, row.results);
        ClickPage(CTGDView::kPlotsPage);
        if (row.xEntry != 0) ChooseAxis(CTGDView::kIdPlotX, row.xEntry);
        ASSERT_TRUE(Plot().IsValid()) << Plot().GetPlotMessage();
        CSurface picture;
        ASSERT_TRUE(Plot().RenderToSurface(picture));
        if (const char* folder = std::getenv("CALVORA_TGD_PLOT_PICTURES")) {
            CSurface window;
            std::string error;
            EXPECT_TRUE(app.GetMainFrame()->RenderToSurface(window) &&
                        SavePicture(window,
                                    std::string(folder) + "/tgd-plot-x-axis-" + row.name + ".png",
                                    PictureFormat::Png, PictureOptions{}, &error))
                << error;
        }

        const AxisTicks& ticks = Plot().GetXTicks();
        const std::vector<CPlotButton::TickLabel>& labels = Plot().GetXLabels();
        ASSERT_GE(labels.size(), 2u);
        // A round step: 1 or 5 times a power of ten, whole on the step axis.
        const double mantissa = ticks.step / std::pow(10.0, std::floor(std::log10(ticks.step)));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 5) < 1e-9) << ticks.step;
        if (row.xEntry == 0) EXPECT_GE(ticks.step, 1.0);
        std::vector<double> xs;
        for (std::size_t j = 0; j < row.results.size(); ++j)
            xs.push_back(row.xEntry == 0 ? static_cast<double>(j) : row.results[j]);
        EXPECT_LE(ticks.first, *std::min_element(xs.begin(), xs.end()));
        EXPECT_GE(ticks.Last(), *std::max_element(xs.begin(), xs.end()));

        CRect client;
        Plot().GetClientRect(&client);
        std::vector<double> values;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const CPlotButton::TickLabel& label = labels[i];
            SCOPED_TRACE(label.text);
            EXPECT_EQ(label.text.find('e') != std::string::npos, row.exponent);
            char* end = nullptr;
            const double value = std::strtod(label.text.c_str(), &end);
            ASSERT_EQ(*end, '\0') << "a number";
            // A multiple of the step, written without a rounding error.
            EXPECT_NEAR(value / ticks.step, std::round(value / ticks.step), 1e-6);
            if (!values.empty()) {
                EXPECT_GT(value, values.back());
                EXPECT_GT(label.tickX, labels[i - 1].tickX);
                EXPECT_GT(label.rect.left, labels[i - 1].rect.right) << "labels apart";
            }
            values.push_back(value);
            EXPECT_EQ(label.rect.CenterPoint().x, label.tickX);
            EXPECT_GE(label.rect.left, client.left);
            EXPECT_LE(label.rect.right, client.right);
            // Under the frame, below every marker's centre.
            for (const CRect& marker : Plot().GetMarkers())
                EXPECT_GT(label.rect.top, marker.CenterPoint().y);
            // Drawn: dark pixels inside the label's box.
            int dark = 0;
            for (int y = label.rect.top; y < label.rect.bottom; ++y)
                for (int x = label.rect.left; x < label.rect.right; ++x) {
                    const COLORREF c = picture.GetPixel(x, y);
                    if (GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128) ++dark;
                }
            EXPECT_GT(dark, 3) << "the number is drawn";
        }
        // Each marker stands where its value falls between the outer labels.
        const CPlotButton::TickLabel &low = labels.front(), &high = labels.back();
        const std::vector<CRect>& markers = Plot().GetMarkers();
        ASSERT_EQ(markers.size(), xs.size());
        for (std::size_t j = 0; j < xs.size(); ++j) {
            SCOPED_TRACE(j);
            const double expected = low.tickX + (xs[j] - values.front()) /
                                                    (values.back() - values.front()) *
                                                    (high.tickX - low.tickX);
            EXPECT_NEAR(markers[j].CenterPoint().x, expected, 1.5);
        }
        if (row.xEntry == 0) {
            ASSERT_EQ(values.size(), xs.size()) << "one number per step";
            for (std::size_t j = 0; j < xs.size(); ++j)
                EXPECT_EQ(markers[j].CenterPoint().x, labels[j].tickX);
        }
        TearDown();
        SetUp();
    }
}

// Bins at the edges of what the run values allow: no spread at all (a bin
// width of 0) and a largest value just past the last bin edge.
TEST_F(ResultPlotTest, HistogramBinsAtTheirLimits) {
    struct Row {
        const char* name;
        std::vector<double> runs;
        double sd;
        int bins;
        std::vector<int> counts;
    };
    const Row rows[] = {
        // Runs all at 9.5 against a nominal of 10: one bin holds them all.
        {"no spread", {9.5, 9.5, 9.5}, 0.0, 1, {3}},
        // Range 1 and width 1.05 sd = 1 / 5.97: 6 bins whose last edge
        // (5.95 widths, 0.9966) stops short of the largest run, which the
        // last bin takes.
        {"past the last edge", {0.0, 0.5, 1.0}, 1.0 / (5.97 * 1.05), 6, {1, 0, 0, 1, 0, 1}},
    };
    CTGDApp& app = Start("/TT");
    CTGDDoc& doc = *app.GetDocument();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<double> results = {10.0};
        results.insert(results.end(), row.runs.begin(), row.runs.end());
        FillResults(doc, results);
        CLValDescr& value = doc.m_values[0];
        value.m_dNominal = 10.0;
        value.m_dMinimum = *std::min_element(row.runs.begin(), row.runs.end());
        value.m_dMaximum = *std::max_element(row.runs.begin(), row.runs.end());
        value.m_dAverage = (value.m_dMinimum + value.m_dMaximum) / 2;
        value.m_dStandardDeviation = row.sd;
        value.m_dTolerance = 10.0 - value.m_dMinimum;
        value.m_dLowerLimit = value.m_dAverage - 3 * row.sd;
        value.m_dUpperLimit = value.m_dAverage + 3 * row.sd;
        View().SelectPage(CTGDView::kPlotsPage);
        WinApp::PumpUntilIdle();
        ASSERT_TRUE(Plot().IsValid()) << Plot().GetPlotMessage();
        EXPECT_EQ(static_cast<int>(Plot().GetBinCounts().size()), row.bins);
        EXPECT_EQ(Plot().GetBinCounts(), row.counts);
        // The picture of a degenerate histogram still paints.
        CSurface picture;
        EXPECT_TRUE(Plot().RenderToSurface(picture));
    }
}

}  // namespace
