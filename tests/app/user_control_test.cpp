// Who controls the program: an automated or embedded start leaves the
// program to its clients (it ends with their last object) until the user
// opens or creates a document; a plain start is the user's from the first.
// Every windowed start publishes its classes for other processes; only an
// automated one also its running application.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_automation.h"
#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "app/recent_file_menu.h"
#include "corvane/corvane.h"
#include "examples/example_set.h"
#include "platform/com/guid.h"
#include "platform/doc_manager.h"
#include "platform/recent_file_list.h"
#include "platform/win/wnd.h"
#include "platform/win/file_dialog.h"
#include "platform/win/win_app.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/program_environment.h"

namespace {

TEST(UserControl, AnAutomatedStartIsTheClientsUntilTheUserOpensADocument) {
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    struct Row {
        const char* name;
        std::vector<const char*> argv;
        bool userControlAtStart;
        bool runningEntry;
    } rows[] = {
        {"plain start", {"Calvex"}, true, false},
        {"automation start", {"Calvex", "/Automation"}, false, true},
        {"embedding start", {"Calvex", "/Embedding"}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::ProgramEnvironment environment;
        const std::string folder = environment.dir.File("coaxial");
        test_support::CopyExample(*coaxial, folder);
        CCalvoraApp app;
        std::ostringstream err;
        app.SetErrorStream(err);
        ASSERT_TRUE(app.InitInstance(static_cast<int>(row.argv.size()), row.argv.data())) << err.str();
        EXPECT_EQ(CoCalvoraApp::Instance().HasUserControl(), row.userControlAtStart);

        const std::filesystem::path entries = environment.dir.Path() / "calvora" / "com";
        const std::string clsid = GuidToString(Corvane::CLSID_Application);
        EXPECT_TRUE(std::filesystem::is_symlink(entries / ("class-" + clsid))) << err.str();
        EXPECT_EQ(std::filesystem::is_symlink(entries / ("running-" + clsid)), row.runningEntry);

        // File > Open, the user choosing the problem in the dialog.
        const FileDialogPresenter previous =
            SetFileDialogPresenter([&](FileDialogRequest&) { return coaxial->ProblemPath(folder); });
        app.GetMainFrame()->SendMessage(WM_COMMAND, 57601);
        WinApp::PumpUntilIdle();
        SetFileDialogPresenter(previous);
        EXPECT_TRUE(CoCalvoraApp::Instance().HasUserControl());

        app.GetDocManager()->CloseAllDocuments(true);
        app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
        // The program withdrew its entries as it ended.
        EXPECT_FALSE(std::filesystem::exists(entries / ("class-" + clsid)));
    }
}

// Every way the user opens a document, not only File > Open, hands an
// automated program to the user; the document opens too.
TEST(UserControl, EveryOpeningByTheUserTakesOverAnAutomatedProgram) {
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    struct Row {
        const char* name;
        void (*open)(CCalvoraApp& app, const std::string& path);
    } rows[] = {
        {"a file dropped on the main window",
         [](CCalvoraApp& app, const std::string& path) {
             DropFiles files;
             files.paths.push_back(path);
             app.GetMainFrame()->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&files), 0);
         }},
        {"the first recent file",
         [](CCalvoraApp& app, const std::string& path) {
             app.GetRecentFileList()->Add(path);
             app.GetMainFrame()->SendMessage(WM_COMMAND, kIdFileMruFirst);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::ProgramEnvironment environment;
        const std::string folder = environment.dir.File("coaxial");
        test_support::CopyExample(*coaxial, folder);
        CCalvoraApp app;
        std::ostringstream err;
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex", "/Automation"};
        ASSERT_TRUE(app.InitInstance(2, argv)) << err.str();
        ASSERT_FALSE(CoCalvoraApp::Instance().HasUserControl());

        row.open(app, coaxial->ProblemPath(folder));
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(CoCalvoraApp::Instance().HasUserControl());
        EXPECT_NE(app.GetDocManager()->FindOpenDocument(coaxial->ProblemPath(folder)), nullptr)
            << err.str();

        app.GetDocManager()->CloseAllDocuments(true);
        app.GetMainFrame()->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
    }
}

}  // namespace
