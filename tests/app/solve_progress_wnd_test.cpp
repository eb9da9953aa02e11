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
#include "platform/win/wnd.h"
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

// What a progress window shows: its title and visibility, and each
// control's text, visibility and bar position.
std::string Picture(CWnd& window) {
    std::ostringstream out;
    out << window.GetWindowText() << (window.IsWindowVisible() ? " shown" : " hidden") << "\n";
    for (int id : {SolveDialog::kStatusLine, SolveDialog::kStatusBar, SolveDialog::kElapsedText,
                   SolveDialog::kFirstIterationLine, SolveDialog::kSecondIterationLine,
                   SolveDialog::kFirstIterationBar, SolveDialog::kSecondIterationBar}) {
        CWnd* control = window.GetDlgItem(id);
        if (control == nullptr) {
            out << id << " none\n";
            continue;
        }
        out << id << " '" << control->GetWindowText() << "' "
            << (control->IsWindowVisible() ? "shown" : "hidden") << " "
            << control->SendMessage(PBM_GETPOS) << "\n";
    }
    return out.str();
}

bool HasTopLevelTitled(const std::string& title) {
    for (HWND handle : TopLevelWindows()) {
        CWnd* wnd = CWnd::FromHandlePermanent(handle);
        if (wnd != nullptr && wnd->GetWindowText() == title) return true;
    }
    return false;
}

// Without a display, a program no user has taken over makes no progress
// window while nobody can look: the window is made when it is asked for or
// the user takes the program over, and then shows what a window made at the
// solve's start shows after the same reports.
TEST_F(SolveProgressWndTest, AnUnseenProgramWithoutADisplayMakesTheWindowWhenSomebodyCanLook) {
    if (!WinApp::IsHeadless()) GTEST_SKIP() << "a display: the window is made at once";
    enum class Reach { Asked, TakenOver, Ends };
    struct Row {
        const char* name;
        bool hiddenByClient;  // the client hid the window (SolvingState.Visible)
        Reach reach;
    };
    const Row rows[] = {
        {"asked for", false, Reach::Asked},
        {"user takes over", false, Reach::TakenOver},
        {"hidden by the client, then asked for", true, Reach::Asked},
        {"hidden by the client, then the user takes over", true, Reach::TakenOver},
        {"the solve ends first", false, Reach::Ends},
    };
    // The same reports for the window made at once and the one that waits;
    // the bar moves and the layout changes, so only the latest values stay.
    const auto report = [](SolveDialog& dialog, bool hide) {
        dialog.SetStatusText("Reading the model");
        dialog.SetProgressPercent(20, SolveDialog::kStatusBar);
        dialog.ShowIterationLines();
        dialog.SetLine(SolveDialog::kFirstIterationLine, "Pass 1");
        dialog.SetLine(SolveDialog::kSecondIterationLine, "Iteration 3 of 40");
        dialog.SetProgressPercent(40, SolveDialog::kFirstIterationBar);
        dialog.SetLine(SolveDialog::kSecondIterationLine, "Iteration 12 of 40");
        dialog.SetProgressPercent(30, SolveDialog::kSecondIterationBar);
        if (hide) dialog.ShowWindowLocked(false);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string title = std::string("Solving ") + row.name;
        std::string seen;
        {
            std::unique_ptr<SolveDialog> dialog;
            OnWorker([&] {
                dialog = std::make_unique<SolveDialog>(title);
                report(*dialog, row.hiddenByClient);
            });
            WinApp::PumpUntilIdle();
            CWnd* window = FindSolveProgressWindow(*dialog);
            ASSERT_NE(window, nullptr);
            seen = Picture(*window);
            OnWorker([&] { dialog.reset(); });
            WinApp::PumpUntilIdle();
        }

        SetWindowsUnseen(true);
        std::unique_ptr<SolveDialog> dialog;
        OnWorker([&] {
            dialog = std::make_unique<SolveDialog>(title);
            report(*dialog, row.hiddenByClient);
        });
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(HasTopLevelTitled(title)) << "made while nobody can look";
        if (row.reach == Reach::Ends) {
            OnWorker([&] { dialog.reset(); });
            WinApp::PumpUntilIdle();
            SetWindowsUnseen(false);
            MakeWaitingSolveProgressWindows();
            WinApp::PumpUntilIdle();
            EXPECT_FALSE(HasTopLevelTitled(title)) << "a window for a solve that has ended";
            continue;
        }
        if (row.reach == Reach::TakenOver) {
            SetWindowsUnseen(false);
            MakeWaitingSolveProgressWindows();
            WinApp::PumpUntilIdle();
            EXPECT_TRUE(HasTopLevelTitled(title));
        }
        CWnd* window = FindSolveProgressWindow(*dialog);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(Picture(*window), seen);
        // Made, it follows the solve as one made at once does, and goes
        // with it.
        OnWorker([&] { dialog->SetProgressPercent(55, SolveDialog::kSecondIterationBar); });
        WinApp::PumpUntilIdle();
        EXPECT_EQ(window->GetDlgItem(SolveDialog::kSecondIterationBar)->SendMessage(PBM_GETPOS),
                  55);
        SetWindowsUnseen(false);
        OnWorker([&] { dialog.reset(); });
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(HasTopLevelTitled(title));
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
