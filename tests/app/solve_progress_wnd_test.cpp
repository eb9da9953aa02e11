// The solve progress window on the screen: what the solver thread reports
// shows in the window on the GUI thread, the Stop button reaches the solve
// as its stop request, and the window goes with the solve. Then the whole
// road from the program's window: Solve on an opened problem shows the
// progress window, solves, and asks whether to open the results.

#include "app/solve_progress_wnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/win/controls.h"
#include "platform/win/dialog.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "problem/app_services.h"
#include "problem/problem_doc.h"
#include "problem/solve_dialog.h"
#include "problem/solve_driver.h"
#include "problem/stage_services.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"
#include "views/view_hooks.h"

namespace fs = std::filesystem;

namespace {

// Runs `step` on a thread of its own, as the solver thread would, and
// waits for it.
void OnWorker(const std::function<void()>& step) {
    std::thread worker(step);
    worker.join();
}

bool ShowsControl(CWnd& window, int id) {
    CWnd* control = window.GetDlgItem(id);
    return control != nullptr && control->IsWindowVisible();
}

class SolveProgressWndTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        m_previous = SolveDialog::SetObserverFactory({});
        InstallSolveProgressWindows(nullptr);
    }
    void TearDown() override {
        SolveDialog::SetObserverFactory(std::move(m_previous));
        WinApp::PumpUntilIdle();
    }
    SolveDialog::ObserverFactory m_previous;
};

TEST_F(SolveProgressWndTest, TheWindowMirrorsTheSolversReportsAndItsStopReachesTheSolve) {
    std::unique_ptr<SolveDialog> dialog;
    OnWorker([&] {
        dialog = std::make_unique<SolveDialog>("Solving coaxial.pbm");
        dialog->ShowIterationLines();
        dialog->SetLine(SolveDialog::kFirstIterationLine, "Pass 1");
        dialog->SetLine(SolveDialog::kSecondIterationLine, "Iteration 12 of 40");
        dialog->SetProgressPercent(150, SolveDialog::kFirstIterationBar);
        dialog->SetProgressPercent(30, SolveDialog::kSecondIterationBar);
    });
    WinApp::PumpUntilIdle();
    CWnd* window = FindSolveProgressWindow(*dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(window->GetWindowText(), "Solving coaxial.pbm");
    EXPECT_EQ(window->GetDlgItem(SolveDialog::kFirstIterationLine)->GetWindowText(), "Pass 1");
    EXPECT_EQ(window->GetDlgItem(SolveDialog::kSecondIterationLine)->GetWindowText(),
              "Iteration 12 of 40");
    EXPECT_EQ(window->GetDlgItem(SolveDialog::kFirstIterationBar)->SendMessage(PBM_GETPOS), 100);
    EXPECT_EQ(window->GetDlgItem(SolveDialog::kSecondIterationBar)->SendMessage(PBM_GETPOS), 30);
    // The iteration-lines layout: the status line and its bar are hidden.
    EXPECT_TRUE(ShowsControl(*window, SolveDialog::kFirstIterationLine));
    EXPECT_FALSE(ShowsControl(*window, SolveDialog::kStatusLine));
    EXPECT_FALSE(ShowsControl(*window, SolveDialog::kStatusBar));

    // Stop, pressed on the GUI thread, is taken once by the solver thread.
    window->GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK);
    bool first = false;
    bool second = true;
    OnWorker([&] {
        first = dialog->TakeStopRequest();
        second = dialog->TakeStopRequest();
    });
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_TRUE(window->IsWindowVisible()) << "Stop asks; the solve ends the window";

    // Hidden and shown again as automation does, then gone with the model.
    OnWorker([&] { dialog->ShowWindowLocked(false); });
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(window->IsWindowVisible());
    const SolveDialog* identity = dialog.get();
    OnWorker([&] { dialog.reset(); });
    WinApp::PumpUntilIdle();
    for (HWND handle : TopLevelWindows()) {
        CWnd* wnd = CWnd::FromHandlePermanent(handle);
        EXPECT_FALSE(wnd != nullptr && wnd->GetWindowText() == "Solving coaxial.pbm");
    }
    (void)identity;
}

TEST_F(SolveProgressWndTest, ASolveThatEndsBeforeTheGuiLoopRunsLeavesNoWindow) {
    OnWorker([] {
        SolveDialog dialog("Quick");
        dialog.SetStatusText("Reading");
    });
    WinApp::PumpUntilIdle();
    for (HWND handle : TopLevelWindows()) {
        CWnd* wnd = CWnd::FromHandlePermanent(handle);
        EXPECT_FALSE(wnd != nullptr && wnd->GetWindowText() == "Quick");
    }
}

// ---------------------------------------------------------------------------
// Solve from the program's window.

const std::string kCoaxialDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";

TEST(SolveFromWindow, SolveShowsProgressSolvesAndAsksToOpenTheResults) {
    test_support::TempDir dir;
    test_support::TempDir registry;
    test_support::ScopedEnv registryRoot("CALVORA_REGISTRY_ROOT", registry.Path().c_str());
    test_support::ScopedEnv help("CALVORA_HELP_DIR", dir.Path().c_str());
    // The single-instance channel of this run is its own.
    test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().c_str());
    for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
        fs::copy_file(kCoaxialDir + "/" + name, dir.File(name));
    const std::string results = dir.File("coaxial.res");

    // Every question is recorded; the one after the solve says No.
    std::vector<std::string> asked;
    ScopedMessageBoxPresenter responder([&](const std::string& text, unsigned style) {
        asked.push_back(text);
        return (style & 0xF) == MB_YESNO ? kIdNo : DefaultMessageBoxAnswer(style);
    });
    std::vector<std::string> progressTitles;
    {
        std::ostringstream err;
        CCalvoraApp app;
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        ASSERT_TRUE(app.InitInstance(1, argv)) << err.str();
        // Watch for the progress window while the solve runs.
        SolveDialog::ObserverFactory shows = SolveDialog::SetObserverFactory({});
        SolveDialog::SetObserverFactory([&, shows](SolveDialog& dialog) {
            const std::string title = dialog.GetTitle();
            WinApp::PostTask([&progressTitles, title] { progressTitles.push_back(title); });
            return shows(dialog);
        });
        // The views reach the main frame through their hooks.
        ViewHooks& views = GetViewHooks();
        ASSERT_TRUE(views.statusBar && views.newPoint);
        EXPECT_EQ(views.statusBar(), static_cast<CStatusBar*>(&app.GetMainFrame()->GetStatusBar()));
        IDispatch* point = nullptr;
        EXPECT_EQ(views.newPoint(1.5, 2.5, &point), S_OK);
        ASSERT_NE(point, nullptr);
        point->Release();

        auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(dir.File("coaxial.pbm")));
        ASSERT_NE(problem, nullptr);
        WinApp::PumpUntilIdle();

        // Problem > Solve, as the menu sends it to the main frame.
        CCmdUI ui;
        ui.m_nID = kCmdSolve;
        ASSERT_TRUE(app.GetMainFrame()->OnCmdMsg(kCmdSolve, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        EXPECT_TRUE(ui.m_bEnabled);
        app.GetMainFrame()->SendMessage(WM_COMMAND, kCmdSolve);
        ProblemSpace::WaitForSolverThreads();
        WinApp::PumpUntilIdle();

        EXPECT_FALSE(problem->m_SolveResult.Failed()) << problem->m_SolveResult.GetText();
        EXPECT_TRUE(fs::exists(results));
        EXPECT_EQ(problem->CheckStatus(nullptr, true), ResultStatus::kCurrent);
        app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
        SolveDialog::SetObserverFactory({});
        EXPECT_FALSE(GetViewHooks().statusBar) << "nothing reaches the program once it ends";
    }
    ASSERT_EQ(progressTitles.size(), 1u);
    EXPECT_NE(progressTitles[0].find("coaxial"), std::string::npos) << progressTitles[0];
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().find("result"), std::string::npos) << asked.back();
}

}  // namespace
