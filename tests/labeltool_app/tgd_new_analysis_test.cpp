// A new analysis made from the shipped optimisation in a profile that has
// never held a base problem: File > New > Serial with the current settings
// takes the base problem with its working folder, and Get Results in TGD's
// window generates and solves in a real Calvex. A generation that cannot
// make its problems says so, leaves no result standing, and the next Get
// Results generates again. The tolerance and the optimisation run end the
// same way at the first problem they cannot make. |D| at P is eps0 eps_r U / d.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "labeltool/app/analysis_dlg.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/app_strings.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_view.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/engine/common_helpers.h"
#include "labeltool/engine/cv_connection.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/value_descr.h"
#include "platform/com/client/activation.h"
#include "platform/command_ids.h"
#include "platform/message_box.h"
#include "platform/recent_file_list.h"
#include "platform/registry/profile.h"
#include "platform/win/controls.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

std::string TgdTestRoot();

namespace {

int NewAnalysisRun(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// |D| = eps0 eps_r U / d for the shipped plate (U / d = 1e4 V/m).
double NewAnalysisFlux(double relativePermittivity) {
    return 8.8541878128e-12 * relativePermittivity * 1e4;
}

class TgdNewAnalysisTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(NewAnalysisRun({CALVORA_CALVEX, "/Regserver"}), 0); }
    static void TearDownTestSuite() {
        try {
            if (CvObject app = GetCvApplication()) app.Call("Quit");
        } catch (const ComError&) {
        }
        DisconnectCvApplication();
        ComClient::DisconnectAll();
    }

    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        InstallTgdResources();
        m_presenter = std::make_unique<ScopedMessageBoxPresenter>(
            [this](const std::string& text, unsigned style) {
                m_messages.push_back(text);
                // "Use the current settings?": Yes; everything else its
                // default.
                return text == TgdAppString(557) ? IDYES : DefaultMessageBoxAnswer(style);
            });
        // A profile that never held a base problem or a working folder.
        TgdProfile().DeleteProfileSection("History");
        TgdProfile().DeleteProfileSection(CRecentFileList::kSection);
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

    // The shipped example folder, copied.
    static std::string CopyOfTheExample(const std::string& name) {
        namespace fs = std::filesystem;
        const fs::path folder = fs::path(TgdTestRoot()) / name;
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(fs::path(CALVORA_EXAMPLES_DIR) / "tgd"))
            fs::copy_file(entry.path(), folder / entry.path().filename());
        return folder.string();
    }

    void Start(const std::string& path) {
        CTGDCommandLineInfo info;
        const char* args[] = {"TGD", path.c_str()};
        ParseCommandLine(2, args, info);
        m_app = std::make_unique<CTGDApp>();
        ASSERT_TRUE(m_app->InitInstance(info));
        WinApp::PumpUntilIdle();
    }

    // File > New, the serial analysis chosen in the dialog, OK.
    void NewSerialAnalysis() { NewAnalysis(0); }

    // File > New, the analysis of list row `kind` (0 serial, 1 tolerance,
    // 2 optimisation) chosen in the dialog, OK.
    void NewAnalysis(int kind) {
        bool chosen = false;
        WinApp::PostTask([&] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                auto* dialog = dynamic_cast<CAnalysisDlg*>(wnd);
                if (dialog == nullptr) continue;
                CListCtrl& list = dialog->GetKindList();
                for (int i = 0; i < 3; ++i)
                    list.SetItemState(i, i == kind ? LVIS_SELECTED | LVIS_FOCUSED : 0,
                                      LVIS_SELECTED | LVIS_FOCUSED);
                WinApp::PumpUntilIdle();
                chosen = true;
                dialog->SendMessage(WM_COMMAND, IDOK);
            }
        });
        m_app->GetMainFrame()->SendMessage(WM_COMMAND, kTgdCmdNew);
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(chosen);
    }

    void ClickPage(int page) {
        CWnd* tabs = m_app->GetView()->GetForm().GetDlgItem(CTGDView::kIdPages);
        CRect rect;
        tabs->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(page),
                          reinterpret_cast<LPARAM>(&rect));
        InputSim::Click(tabs, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    void ClickGetResults() {
        CWnd* button = m_app->GetView()->GetForm().GetDlgItem(CTGDView::kIdRun);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->IsWindowVisible());
        CRect rect;
        button->GetClientRect(&rect);
        InputSim::Click(button, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    std::unique_ptr<CTGDApp> m_app;
    std::unique_ptr<ScopedMessageBoxPresenter> m_presenter;
    std::vector<std::string> m_messages;
};

TEST_F(TgdNewAnalysisTest, ASerialAnalysisFromTheShippedOptimisationInAFreshProfile) {
    namespace fs = std::filesystem;
    const std::string folder = CopyOfTheExample("fresh_profile");
    Start(folder + "/plate_permittivity.kva");
    ASSERT_NE(m_app->GetDocument(), nullptr);
    ASSERT_EQ(m_app->GetDocument()->GetAnalysisKind(), kOptimization);

    NewSerialAnalysis();
    auto* doc = dynamic_cast<CSADoc*>(m_app->GetDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(fs::equivalent(doc->m_strBaseProblem, folder + "/parallel_plate.pbm"));
    const fs::path working = fs::path(folder) / "parallel_plate_TGD_Files";
    EXPECT_EQ(fs::path(doc->m_strWorkingFolder).lexically_normal(), working.lexically_normal());
    ASSERT_EQ(doc->m_steps.size(), 1u) << "the variation became a step";
    ASSERT_EQ(doc->m_values.size(), 1u);

    // A file where the working folder should be: the problems cannot be
    // made. The run says so and answers no value.
    { std::ofstream(working) << "in the way"; }
    m_messages.clear();
    ClickPage(CTGDView::kResultsPage);
    ClickGetResults();
    ASSERT_FALSE(m_messages.empty()) << "a failed generation is reported";
    EXPECT_NE(m_messages.front().find("parallel_plate_TGD_Files"), std::string::npos)
        << m_messages.front();
    EXPECT_FALSE(doc->m_bGenerationOk);
    for (const CLProblem& problem : doc->m_problems) {
        SCOPED_TRACE("step " + std::to_string(problem.m_nStep));
        EXPECT_TRUE(problem.m_results.empty()) << "no value stands for a problem not made";
    }

    // With the way clear, the next Get Results generates again and solves
    // both problems.
    fs::remove(working);
    m_messages.clear();
    ClickGetResults();
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_TRUE(doc->m_bGenerationOk);
    ASSERT_EQ(doc->m_problems.size(), 2u);
    EXPECT_TRUE(fs::is_directory(working));
    const double expected[] = {NewAnalysisFlux(2), NewAnalysisFlux(5)};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE("step " + std::to_string(k));
        const CLProblem& problem = doc->m_problems[k];
        EXPECT_EQ(problem.m_nStep, static_cast<int>(k));
        ASSERT_EQ(problem.m_results.size(), 1u);
        EXPECT_NEAR(problem.m_results[0].m_dValue, expected[k], 0.002 * expected[k]);
    }
    EXPECT_EQ(m_app->GetView()->GetResultsList().GetItemCount(), 2);
}

// The shipped optimisation and a tolerance analysis made from it, with a
// file where their working folder should be: each run solves its nominal
// problem (the base problem itself), then cannot make the first problem it
// generates. The run ends there with the reason, counts no failed run and
// shows no run as a result (no row, no statistics).
TEST_F(TgdNewAnalysisTest, ToleranceAndOptimisationRunsEndWhenTheirProblemsCannotBeMade) {
    namespace fs = std::filesystem;
    const std::string folder = CopyOfTheExample("runs_not_made");
    Start(folder + "/plate_permittivity.kva");
    ASSERT_NE(m_app->GetDocument(), nullptr);
    const std::string working = m_app->GetDocument()->m_strWorkingFolder;
    ASSERT_FALSE(working.empty());
    { std::ofstream(working) << "in the way"; }

    struct Row {
        const char* name;
        int kind;  // the new analysis made first; -1: the shipped one
    } rows[] = {{"optimisation", -1}, {"tolerance", 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.kind >= 0) NewAnalysis(row.kind);
        CTGDDoc* doc = m_app->GetDocument();
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->GetAnalysisKind(), row.kind >= 0 ? row.kind : kOptimization);
        ASSERT_EQ(fs::path(doc->m_strWorkingFolder), fs::path(working));
        ASSERT_FALSE(doc->m_variations.empty());
        m_messages.clear();
        ClickPage(CTGDView::kResultsPage);
        ClickGetResults();
        ASSERT_EQ(m_messages.size(), 1u) << "the reason, once";
        EXPECT_NE(m_messages.front().find(fs::path(working).filename().string()), std::string::npos)
            << m_messages.front();
        EXPECT_FALSE(doc->m_bGenerationOk);
        EXPECT_TRUE(doc->m_problems.empty()) << "no run stands as a result";
        EXPECT_EQ(doc->m_nFailedRuns, 0);
        EXPECT_EQ(m_app->GetView()->GetResultsList().GetItemCount(), 0);
        if (auto* tolerance = dynamic_cast<CTADoc*>(doc)) {
            for (const CLValDescr& value : tolerance->m_values) {
                SCOPED_TRACE(value.m_strName);
                EXPECT_EQ(value.m_dAverage, kNoValue) << "no statistics of runs not made";
            }
        }
    }
    fs::remove(working);
}

}  // namespace
