// A client that shows or hides the main window of a program started for it
// shows or hides the program. Shown, what the program holds is seen: the
// problem's window that a client's opening had put off, the progress window
// of a running solve. Hidden again, with no user controlling it, no new
// window of it comes up. A study's exploring object shows and hides the
// main program this way (its Visible), and the study's button says which;
// the windows must say the same.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_automation.h"
#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "corvane/corvane.h"
#include "examples/example_set.h"
#include "platform/com/class_objects.h"
#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/document.h"
#include "platform/message_box.h"
#include "platform/view.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "problem/problem_doc.h"
#include "problem/solve_dialog.h"
#include "problem/solver_threads.h"
#include "problem/views/problem_tree_view.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/program_environment.h"
#include "tests/automation/automation_test_support.h"

namespace {

using test_support::Get;
using test_support::Object;
using test_support::Put;

// Runs `step` on a thread of its own, as the solver thread does.
void OnSolverThread(const std::function<void()>& step) {
    std::thread worker(step);
    worker.join();
}

bool ShowsWindowTitled(const std::string& title) {
    for (HWND handle : TopLevelWindows()) {
        CWnd* wnd = CWnd::FromHandlePermanent(handle);
        if (wnd != nullptr && wnd->GetWindowText() == title) return true;
    }
    return false;
}

CProblemTreeView* TreeOfTheProblem(CCalvoraApp& app) {
    for (CDocument* doc : app.GetProblemTemplate()->GetDocuments())
        for (CView* view : doc->GetViews())
            if (auto* tree = dynamic_cast<CProblemTreeView*>(view)) return tree;
    return nullptr;
}

TEST(ClientShowsProgram, WhatTheProgramHoldsShowsAndHidesWithItsMainWindow) {
    test_support::ProgramEnvironment environment;
    std::vector<std::string> asked;
    ScopedMessageBoxPresenter responder{[&asked](const std::string& text, unsigned style) {
        asked.push_back(text);
        return DefaultMessageBoxAnswer(style);
    }};
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    const std::string folder = environment.dir.File("coaxial");
    test_support::CopyExample(*coaxial, folder);
    std::ostringstream err;
    CCalvoraApp app;
    app.SetErrorStream(err);
    const char* argv[] = {"Calvex", "/Automation"};
    ASSERT_TRUE(app.InitInstance(2, argv)) << err.str();
    WinApp::PumpUntilIdle();
    CMainFrame* main = app.GetMainFrame();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(WindowsUnseen());
    {
        void* raw = nullptr;
        ASSERT_EQ(CoCreateInstance(Corvane::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER,
                                   IID_IDispatch, &raw),
                  S_OK);
        ComPtr<IDispatch> application;
        application.Attach(static_cast<IDispatch*>(raw));
        IDispatch* a = application.Get();
        const ComPtr<IDispatch> problem =
            Object(Object(a, "Problems").Get(), "Open", {Variant(coaxial->ProblemPath(folder))});
        ASSERT_TRUE(problem);
        // The tool keeps the program out of sight (a study's worker, an
        // exploring object whose Visible is False).
        const ComPtr<IDispatch> mainWindow = Object(a, "MainWindow");
        ASSERT_TRUE(mainWindow);
        ASSERT_EQ(Put(mainWindow.Get(), "Visible", Variant(false)), S_OK);
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(main->IsWindowVisible());
        EXPECT_EQ(TreeOfTheProblem(app), nullptr) << "the problem's window waits, unseen";

        // A solve's progress, reported as the solver thread reports it.
        const auto solving = [](const std::string& title) {
            std::unique_ptr<SolveDialog> dialog;
            OnSolverThread([&] {
                dialog = std::make_unique<SolveDialog>(title);
                dialog->SetProgressPercent(40, SolveDialog::kStatusBar);
            });
            WinApp::PumpUntilIdle();
            return dialog;
        };
        const auto ended = [](std::unique_ptr<SolveDialog>& dialog) {
            OnSolverThread([&] { dialog.reset(); });
            WinApp::PumpUntilIdle();
        };
        std::unique_ptr<SolveDialog> first = solving("Solving while hidden");
        EXPECT_FALSE(ShowsWindowTitled("Solving while hidden")) << "nobody looks";

        // The client shows the main window (an exploring object's Visible).
        ASSERT_EQ(Put(mainWindow.Get(), "Visible", Variant(true)), S_OK);
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(main->IsWindowVisible());
        EXPECT_FALSE(WindowsUnseen());
        EXPECT_TRUE(ShowsWindowTitled("Solving while hidden")) << "the running solve shows";
        EXPECT_NE(TreeOfTheProblem(app), nullptr) << "the problem's window shows";
        ended(first);
        std::unique_ptr<SolveDialog> second = solving("Solving while shown");
        EXPECT_TRUE(ShowsWindowTitled("Solving while shown"));
        ended(second);
        // Showing it gave the user no control of the program.
        const Variant control = Get(a, "UserControl");
        ASSERT_EQ(control.vt, VT_BOOL);
        EXPECT_EQ(control.boolVal, VARIANT_FALSE);

        // Hidden again: the next solve's window does not come up.
        ASSERT_EQ(Put(mainWindow.Get(), "Visible", Variant(false)), S_OK);
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(main->IsWindowVisible());
        EXPECT_TRUE(WindowsUnseen());
        std::unique_ptr<SolveDialog> third = solving("Solving hidden again");
        EXPECT_FALSE(ShowsWindowTitled("Solving hidden again"));
        ended(third);

        test_support::Call(problem.Get(), "Close", {Variant(false), Variant("")});
        WinApp::PumpUntilIdle();
        test_support::Call(a, "Quit");
    }
    ProblemSpace::WaitForSolverThreads();
    if (CMainFrame* frame = app.GetMainFrame()) frame->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    app.ExitInstance();
    EXPECT_TRUE(asked.empty()) << asked.front();
}

}  // namespace
