// Generated problems shown in a real Calvex started by the test: a serial
// analysis of the parallel plate run from TGD's window, then its View
// Field command, its contour results (tables and X-Y plots) and the double
// click on its results cells, each checked by asking Calvex through
// automation which windows it opened.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/crt_random.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/progress_wnd.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/problem_record.h"
#include "labeltool/engine/result_showing.h"
#include "platform/com/client/activation.h"
#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/status_bar.h"
#include "platform/win/win_app.h"

std::string TgdTestRoot();

namespace {

// Calvex's window kinds (Window.Type) the tests look for.
constexpr long kShowTestFieldKind = 3;
constexpr long kShowTestPlotKind = 4;
constexpr long kShowTestTableKind = 5;

int ShowTestRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ShowTestWindow {
    long type = 0;
    std::string caption;
};

// The windows Calvex shows for the results of the problem at `path`, as
// it answers through automation (none when its results are not open).
std::vector<ShowTestWindow> ShowTestResultWindows(const std::string& path) {
    std::vector<ShowTestWindow> shown;
    const CvObject problems = GetCvApplication().Object("Problems");
    const long count = problems.Long("Count");
    for (long i = 1; i <= count; ++i) {
        const CvObject problem = problems.Object("Item", {Variant(std::int32_t(i))});
        if (!SameCvPath(problem.Text("FullName"), path)) continue;
        const CvObject result = problem.Object("Result");
        if (!result) return shown;
        const CvObject windows = result.Object("Windows");
        for (long w = 1; w <= windows.Long("Count"); ++w) {
            const CvObject window = windows.Object("Item", {Variant(std::int32_t(w))});
            shown.push_back({window.Long("Type"), window.Text("Caption")});
        }
    }
    return shown;
}

long ShowTestCount(const std::vector<ShowTestWindow>& windows, long type) {
    return std::count_if(windows.begin(), windows.end(),
                         [type](const ShowTestWindow& w) { return w.type == type; });
}

class TgdShowResultsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(ShowTestRun({CALVORA_CALVEX, "/Regserver"}), 0); }
    static void TearDownTestSuite() {
        try {
            if (CvObject app = GetCvApplication()) app.Call("Quit");
        } catch (const ComError&) {
        }
        DisconnectCvApplication();
        ComClient::DisconnectAll();
    }

    // A copy of the parallel plate (its results left behind, so unsolved)
    // with the top-left corner labelled "P" and a square hole in the
    // dielectric, whose boundary is then in two parts.
    static std::string ShowTestPlate(const std::string& name) {
        namespace fs = std::filesystem;
        const fs::path folder = fs::path(TgdTestRoot()) / name;
        fs::create_directories(folder);
        for (const auto& entry :
             fs::directory_iterator(fs::path(CALVORA_EXAMPLES_DIR) / "parallel_plate")) {
            if (entry.path().extension() == ".res") continue;
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
        const std::string problemPath = (folder / "parallel_plate.pbm").string();
        const CvObject app = GetCvApplication();
        const CvObject problem = OpenCvProblem(problemPath);
        problem.Call("LoadModel");
        const CvObject model = problem.Object("Model");
        model.Object("Shapes")
            .Object("Vertices")
            .Object("Nearest",
                    {Variant(app.Object("PointXY", {Variant(0.0), Variant(0.01)}).Get())})
            .Put("Label", Variant("P"));
        const CvObject shapes = model.Object("Shapes");
        auto point = [&app](double x, double y) {
            return app.Object("PointXY", {Variant(x), Variant(y)});
        };
        const double square[][2] = {{0.04, 0.003}, {0.06, 0.003}, {0.06, 0.007}, {0.04, 0.007}};
        for (int i = 0; i < 4; ++i) {
            const double* from = square[i];
            const double* to = square[(i + 1) % 4];
            shapes.Call("AddEdge", {Variant(point(from[0], from[1]).Get()),
                                    Variant(point(to[0], to[1]).Get()), Variant(0.0)});
        }
        shapes
            .Object("InRectangle",
                    {Variant(point(0.039, 0.0029).Get()), Variant(point(0.061, 0.0071).Get())})
            .Object("Blocks")
            .Put("Label", Variant(""));
        model.Call("Save");
        const CvObject data = problem.Object("DataDoc");
        data.Object("Labels", {Variant(std::int32_t{kVertexLabel})})
            .Object("Add")
            .Put("Name", Variant("P"));
        data.Call("Save");
        model.Call("Close", {Variant(false), Variant("")});
        problem.Call("Close", {Variant(false), Variant("")});
        return problemPath;
    }

    static CLLabel ShowTestLabel(const char* name, int kind) {
        CLLabel label;
        label.m_nOwner = kOwnerDataLabel;
        label.m_strName = name;
        label.m_nKind = kind;
        return label;
    }

    // |D| (quantity 7) at P, along the plate's edge, and around the
    // dielectric (a contour of two parts: its outline and the hole's).
    static std::vector<CLValDescr> ShowTestValues() {
        CLValDescr atP;
        atP.m_bPointValue = true;
        atP.m_nQuantityCode = 7;
        atP.m_label = ShowTestLabel("P", kVertexLabel);
        atP.m_strName = "D at P";
        CLValDescr alongPlate;
        alongPlate.m_nQuantityCode = 7;
        alongPlate.m_label = ShowTestLabel("Plate", kEdgeLabel);
        alongPlate.m_strName = "D on Plate";
        CLValDescr aroundDielectric = alongPlate;
        aroundDielectric.m_label = ShowTestLabel("Dielectric", kBlockLabel);
        aroundDielectric.m_strName = "D around Dielectric";
        return {atP, alongPlate, aroundDielectric};
    }

    // The ground edge reversed: "Ground+change direction".
    static CLContour ShowTestReversedGround() {
        CLContour contour;
        CLContourAction ground;
        ground.m_nAction = kContourAdd;
        ground.m_label = ShowTestLabel("Ground", kEdgeLabel);
        CLContourAction reverse;
        reverse.m_nAction = kContourReverse;
        reverse.m_label.m_nKind = 0;
        contour.m_actions = {ground, reverse};
        return contour;
    }

    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        g_nAnalysisKind = kSerialAnalysis;
        m_presenter = std::make_unique<ScopedMessageBoxPresenter>(
            [this](const std::string& text, unsigned style) {
                m_messages.push_back(text);
                return DefaultMessageBoxAnswer(style);
            });
    }

    void TearDown() override {
        if (m_app != nullptr) {
            if (CTGDDoc* doc = m_app->GetDocument()) doc->SetModifiedFlag(false);
            m_app->GetMainFrame()->SendMessage(WM_CLOSE);
            WinApp::PumpUntilIdle();
            EXPECT_EQ(WinApp::Run(), 0);
            m_app->ExitInstance();
            m_app.reset();
        }
        m_presenter.reset();
    }

    // TGD on a serial analysis of one step (+10 % permittivity) of a fresh
    // plate, its problems not generated yet, on the Results page.
    CTGDView& StartSerial(const std::string& name) {
        std::string tgd;
        {
            CSADoc doc;
            doc.m_bAutoDelete = false;
            EXPECT_TRUE(doc.OnNewDocument());
            doc.m_problems.clear();
            doc.m_strBaseProblem = ShowTestPlate(name);
            doc.m_strWorkingFolder = WorkingFolderFor(doc.m_strBaseProblem);
            doc.AddBaseProblemRecord();
            doc.m_values = ShowTestValues();
            doc.m_contours = {ShowTestReversedGround()};
            CLAction action;
            action.m_nKind = 1;
            action.m_nPropertyCode = 4;  // relative permittivity
            action.m_nOperation = kIncreaseByPercent;
            action.m_dValue = 10;
            action.m_labels = {ShowTestLabel("Dielectric", kBlockLabel)};
            action.UpdateText();
            CLStep step;
            step.m_actions = {action};
            doc.m_steps = {step};
            tgd = (std::filesystem::path(doc.m_strBaseProblem).parent_path() / "show.tgd").string();
            EXPECT_TRUE(doc.OnSaveDocument(tgd));
        }
        return OpenOnResults(tgd);
    }

    // TGD on the analysis file `path`, on the Results page.
    CTGDView& OpenOnResults(const std::string& path) {
        CTGDCommandLineInfo info;
        const char* args[] = {"TGD", path.c_str()};
        ParseCommandLine(2, args, info);
        m_app = std::make_unique<CTGDApp>();
        EXPECT_TRUE(m_app->InitInstance(info));
        WinApp::PumpUntilIdle();
        CTGDView& view = *m_app->GetView();
        CWnd* tabs = view.GetForm().GetDlgItem(CTGDView::kIdPages);
        CRect tab;
        tabs->SendMessage(TCM_GETITEMRECT, CTGDView::kResultsPage, reinterpret_cast<LPARAM>(&tab));
        InputSim::Click(tabs, tab.CenterPoint());
        WinApp::PumpUntilIdle();
        EXPECT_EQ(view.GetPage(), CTGDView::kResultsPage);
        return view;
    }

    void ClickButton(CTGDView& view, int id) {
        CWnd* button = view.GetForm().GetDlgItem(id);
        CRect rect;
        button->GetClientRect(&rect);
        InputSim::Click(button, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    void SelectOnly(CTGDView& view, int row) {
        CListCtrl& results = view.GetResultsList();
        for (int i = 0; i < results.GetItemCount(); ++i)
            results.SetItemState(i, i == row ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }

    void DoubleClickCell(CTGDView& view, int row, int column) {
        CListCtrl& results = view.GetResultsList();
        CRect bounds;
        results.GetItemRect(row, &bounds, LVIR_BOUNDS);
        int x = 10;
        for (int c = 0; c < column; ++c) x += results.GetColumnWidth(c);
        InputSim::DoubleClick(&results, CPoint(x, bounds.CenterPoint().y));
        WinApp::PumpUntilIdle();
    }

    std::string StatusText() { return m_app->GetMainFrame()->GetStatusBar().GetPaneText(0); }

    std::unique_ptr<CTGDApp> m_app;
    std::unique_ptr<ScopedMessageBoxPresenter> m_presenter;
    std::vector<std::string> m_messages;
};

TEST(TgdResultCaptions, TheResultsTitleOrTheOlderNameMakesTheCaption) {
    struct Row {
        const char* name;
        std::string caption;
        bool matches;
    };
    const std::string older =
        "\xD0\xA0\xD0\xB5\xD0\xB7\xD1\x83\xD0\xBB\xD1\x8C\xD1\x82"
        "\xD0\xB0\xD1\x82 \xD1\x80\xD0\xB0\xD1\x81\xD1\x87\xD0\xB5"
        "\xD1\x82\xD0\xB0";
    const Row rows[] = {
        {"the first window", "1_2.pbm", true},
        {"a further window", "1_2.pbm:2", true},
        {"a colon alone", "1_2.pbm:", false},
        {"more than a number", "1_2.pbm:2a", false},
        {"another problem's", "1_2.pbm.bak", false},
        {"a shorter one", "1_2.pb", false},
        {"a table of them", "Table 1_2.pbm", false},
        {"the older name with more", older + " - 1", true},
        {"the older name alone", older, false},
        {"empty", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(IsResultWindowCaption(row.caption, "1_2.pbm"), row.matches);
    }
    // Results without a title match only the older name.
    EXPECT_FALSE(IsResultWindowCaption("x", ""));
}

// View Field before the run: the base problem is not solved and says so;
// after it, the generated problem's results open in Calvex with a field
// window whose caption the contour search recognises.
TEST_F(TgdShowResultsTest, ViewFieldOpensTheGeneratedProblemsResults) {
    CTGDView& view = StartSerial("show_fields");
    CTGDDoc& doc = *m_app->GetDocument();
    ASSERT_EQ(view.GetResultsList().GetItemCount(), 1);
    SelectOnly(view, 0);
    ClickButton(view, CTGDView::kIdButton2);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Base problem is not solved.");
    EXPECT_EQ(StatusText(), "Results for 0 problems displayed");
    m_messages.clear();

    ClickButton(view, CTGDView::kIdRun);
    ASSERT_TRUE(m_messages.empty()) << m_messages.front();
    ASSERT_EQ(doc.m_problems.size(), 2u);
    const std::string generated = doc.m_problems[1].GetProblemPath();
    CloseCvDocument(GetCvApplication().Object("Problems"), generated);
    EXPECT_TRUE(ShowTestResultWindows(generated).empty());

    SelectOnly(view, 1);
    ClickButton(view, CTGDView::kIdButton2);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(StatusText(), "Results for 1 problem displayed");
    const std::vector<ShowTestWindow> shown = ShowTestResultWindows(generated);
    ASSERT_EQ(ShowTestCount(shown, kShowTestFieldKind), 1);
    for (const ShowTestWindow& window : shown) {
        SCOPED_TRACE(window.caption);
        if (window.type == kShowTestFieldKind)
            EXPECT_TRUE(IsResultWindowCaption(window.caption, "1.pbm"));
    }
}

// Contour results of a label as a table and as an X-Y plot; a compound
// contour found by its text; the dielectric's outline and hole (two parts)
// have a table but no X-Y plot (message 166).
TEST_F(TgdShowResultsTest, ContourResultsOpenTablesAndPlots) {
    CTGDView& view = StartSerial("show_contours");
    CTGDDoc& doc = *m_app->GetDocument();
    ASSERT_EQ(doc.m_contours[0].GetText(), "Ground+change direction");
    ClickButton(view, CTGDView::kIdRun);
    ASSERT_TRUE(m_messages.empty()) << m_messages.front();
    ASSERT_EQ(doc.m_problems.size(), 2u);
    const std::string generated = doc.m_problems[1].GetProblemPath();
    SelectOnly(view, 1);

    struct Row {
        const char* name;
        std::string contour;
        bool asTable;
        long tables;
        long plots;
        std::string message;
        std::string status;
    };
    const Row rows[] = {
        {"label as a table", "Plate", true, 1, 0, "",
         "Results on contours for 1 problem displayed"},
        {"label as a plot", "Plate", false, 0, 1, "",
         "Results on contours for 1 problem displayed"},
        {"compound contour as a plot", "Ground+change direction", false, 0, 1, "",
         "Results on contours for 1 problem displayed"},
        {"two parts as a table", "Dielectric", true, 1, 0, "",
         "Results on contours for 1 problem displayed"},
        {"two parts as a plot", "Dielectric", false, 0, 0,
         "Sorry, impossible to show X-Y plot.\n\nContour should not conist of several "
         "disconnected parts.",
         "Results on contours for 0 problems displayed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_messages.clear();
        view.ViewContourResults(row.asTable, row.contour);
        WinApp::PumpUntilIdle();
        if (row.message.empty()) {
            EXPECT_TRUE(m_messages.empty()) << m_messages.front();
        } else {
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0], row.message);
        }
        EXPECT_EQ(StatusText(), row.status);
        // Each showing starts from freshly opened results: one field
        // window and what this showing added.
        const std::vector<ShowTestWindow> shown = ShowTestResultWindows(generated);
        EXPECT_EQ(ShowTestCount(shown, kShowTestFieldKind), 1);
        EXPECT_EQ(ShowTestCount(shown, kShowTestTableKind), row.tables);
        EXPECT_EQ(ShowTestCount(shown, kShowTestPlotKind), row.plots);
    }
}

// The double click on a value cell: a value along the plate's edge opens an
// X-Y plot showing the value's quantity; around the dielectric (two parts)
// message 166 and no plot.
TEST_F(TgdShowResultsTest, DoubleClickOnAValueShowsItsPlot) {
    CTGDView& view = StartSerial("show_cells");
    CTGDDoc& doc = *m_app->GetDocument();
    ClickButton(view, CTGDView::kIdRun);
    ASSERT_TRUE(m_messages.empty()) << m_messages.front();
    ASSERT_EQ(doc.m_problems.size(), 2u);
    const std::string generated = doc.m_problems[1].GetProblemPath();

    DoubleClickCell(view, 1, 2);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    std::vector<ShowTestWindow> shown = ShowTestResultWindows(generated);
    EXPECT_EQ(ShowTestCount(shown, kShowTestFieldKind), 1);
    ASSERT_EQ(ShowTestCount(shown, kShowTestPlotKind), 1);
    {
        const CvObject result = OpenCvProblem(generated).Object("Result");
        const CvObject windows = result.Object("Windows");
        for (long w = 1; w <= windows.Long("Count"); ++w) {
            const CvObject window = windows.Object("Item", {Variant(std::int32_t(w))});
            if (window.Long("Type") != kShowTestPlotKind) continue;
            const CvObject picture = window.Object("Picture");
            // |D| is line 4 of electrostatics' local values (Voltage,
            // Strength, Strength X, Strength Y, Displacement, ...).
            EXPECT_EQ(picture.Long("CurrentQuantity"), 4);
            EXPECT_TRUE(picture.Bool("CurveVisible", {Variant(std::int32_t{4})}));
        }
    }

    DoubleClickCell(view, 1, 3);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0],
              "Sorry, impossible to show X-Y plot.\n\nContour should not conist of several "
              "disconnected parts.");
    shown = ShowTestResultWindows(generated);
    // No plot was made along two parts. The plot along the first value goes
    // when the field window's contour is rebuilt for the second, but Calvex
    // closes it through its own message queue, so it may still be listed.
    EXPECT_EQ(ShowTestCount(shown, kShowTestFieldKind), 1);
    EXPECT_LE(ShowTestCount(shown, kShowTestPlotKind), 1);
}

}  // namespace

namespace {

// Calvex's window comes forward through its own object: a minimised main
// window is restored and shown.
TEST_F(TgdShowResultsTest, CalvexComesForwardThroughItsMainWindow) {
    const CvObject window = GetCvApplication().Object("MainWindow");
    ASSERT_TRUE(window);
    window.Put("Visible", Variant(true));
    window.Put("WindowState", Variant(std::int32_t{0}));
    ASSERT_EQ(window.Long("WindowState"), 0) << "minimised";
    BringCvWindowForward();
    EXPECT_EQ(window.Long("WindowState"), 2);
    EXPECT_TRUE(window.Bool("Visible"));
    // Already forward, it stays as it is.
    window.Put("WindowState", Variant(std::int32_t{1}));
    BringCvWindowForward();
    EXPECT_EQ(window.Long("WindowState"), 1);
    EXPECT_TRUE(window.Bool("Visible"));
}

}  // namespace

namespace {

// The tolerance view's double click: the variation column views the model,
// a value column shows the run's results and the value's X-Y plot.
TEST_F(TgdShowResultsTest, ToleranceRunsShowTheirValuesPlot) {
    g_nAnalysisKind = kToleranceAnalysis;
    std::string kta;
    {
        CTADoc doc;
        doc.m_bAutoDelete = false;
        ASSERT_TRUE(doc.OnNewDocument());
        doc.m_problems.clear();
        doc.m_strBaseProblem = ShowTestPlate("show_tolerance");
        doc.m_strWorkingFolder = WorkingFolderFor(doc.m_strBaseProblem);
        doc.m_values = {ShowTestValues()[1]};
        CLVariation variation;
        variation.m_nKind = 1;
        variation.m_nPropertyCode = 4;  // relative permittivity
        variation.m_dMaxOrTo = 9;
        variation.m_bInPercent = true;
        variation.m_labels = {ShowTestLabel("Dielectric", kBlockLabel)};
        variation.UpdateTexts();
        doc.m_variations = {variation};
        ProcessRandom().Seed(20261215);
        ASSERT_TRUE(doc.RunSimulation("1 run"));
        ASSERT_EQ(doc.m_problems.size(), 2u);
        kta = (std::filesystem::path(doc.m_strBaseProblem).parent_path() / "show.kta").string();
        ASSERT_TRUE(doc.OnSaveDocument(kta));
    }
    CTGDView& view = OpenOnResults(kta);
    CTGDDoc& doc = *m_app->GetDocument();
    ASSERT_EQ(view.GetResultsList().GetItemCount(), 2);
    const std::string run = doc.m_problems[1].GetProblemPath();

    DoubleClickCell(view, 1, 1);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(StatusText(), "1 model opened");

    DoubleClickCell(view, 1, 2);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    const std::vector<ShowTestWindow> shown = ShowTestResultWindows(run);
    EXPECT_EQ(ShowTestCount(shown, kShowTestFieldKind), 1);
    EXPECT_EQ(ShowTestCount(shown, kShowTestPlotKind), 1);

    // A simulation started from the Results page ends on its statistics.
    view.GetForm().SetDlgItemText(CVariationsView::kIdRuns, "1");
    ClickButton(view, CTGDView::kIdRun);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(doc.m_nPage, CTGDView::kStatisticsPage);
    EXPECT_TRUE(view.IsControlVisible(CTAView::kIdStatistics));
}

}  // namespace
