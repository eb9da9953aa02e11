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
#include "platform/com/class_objects.h"
#include "platform/com/com_ptr.h"
#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/doc_manager.h"
#include "platform/recent_file_list.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/file_dialog.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "tests/app/calvex_runs.h"
#include "tests/app/program_environment.h"
#include "tests/automation/automation_test_support.h"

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

// The files a client opens and saves in a program started for it (a
// study's points, a label varier's generated problems) are the client's:
// they enter neither the user's recent files nor, through them, what a
// plain start reopens, and the program leaves the user's window position
// alone. Once the user takes the program over, what the user opens is
// listed and written at once. Opened and saved through the object model as
// a client does, the problem and then its model.
TEST(UserControl, AClientsFilesStayOutOfTheUsersRecentFiles) {
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    struct Row {
        const char* name;
        const char* startSwitch;
        bool userTakesOver;
    } rows[] = {
        {"automation start, ends with its client", "/Automation", false},
        {"embedding start, ends with its client", "/Embedding", false},
        {"automation start, the user takes it over", "/Automation", true},
    };
    const auto listed = [](int n) {
        return AppProfile().GetProfileString(CRecentFileList::kSection, "File" + std::to_string(n));
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::ProgramEnvironment environment;
        const std::string folder = environment.dir.File("coaxial");
        test_support::CopyExample(*coaxial, folder);
        const std::string problemPath = coaxial->ProblemPath(folder);
        const std::string savedPath = environment.dir.File("generated-1.pbm");
        // The user's own list and window position, from earlier work.
        const std::string usersFile = environment.dir.File("users.pbm");
        std::filesystem::copy_file(problemPath, usersFile);
        CCalvoraApp app;
        std::ostringstream err;
        app.SetErrorStream(err);
        const char* argv[] = {"Calvex", row.startSwitch};
        ASSERT_TRUE(app.InitInstance(2, argv)) << err.str();
        ASSERT_FALSE(CoCalvoraApp::Instance().HasUserControl());
        app.GetRecentFileList()->Add(usersFile);
        const std::string settings = LoadResString(CMainFrame::kIdsSettingsSection);
        AppProfile().WriteProfileString(settings, "AppPosition", "(11,22,733,544)");
        {
            void* raw = nullptr;
            ASSERT_EQ(CoCreateInstance(Corvane::CLSID_Application, nullptr, CLSCTX_LOCAL_SERVER,
                                       IID_IDispatch, &raw),
                      S_OK);
            ComPtr<IDispatch> application;
            application.Attach(static_cast<IDispatch*>(raw));
            // Three points' worth of openings, and a generated copy saved.
            for (int point = 0; point < 3; ++point) {
                Variant problems = test_support::Get(application.Get(), "Problems");
                ASSERT_EQ(problems.vt, VT_DISPATCH);
                Variant problem =
                    test_support::Get(problems.pdispVal, "Open", {Variant(problemPath)});
                ASSERT_EQ(problem.vt, VT_DISPATCH) << err.str();
                ASSERT_EQ(test_support::Call(problem.pdispVal, "LoadModel"), S_OK);
                Variant model = test_support::Get(problem.pdispVal, "Model");
                ASSERT_EQ(model.vt, VT_DISPATCH);
                if (point == 2)
                    ASSERT_EQ(test_support::Call(problem.pdispVal, "SaveAs", {Variant(savedPath)}),
                              S_OK)
                        << err.str();
                for (IDispatch* d : {model.pdispVal, problem.pdispVal})
                    ASSERT_EQ(test_support::Call(d, "Close", {Variant(false), Variant("")}), S_OK);
            }
            WinApp::PumpUntilIdle();
            ASSERT_TRUE(std::filesystem::exists(savedPath));
            // Neither listed for the menu nor written.
            const CRecentFileList& recent = *app.GetRecentFileList();
            ASSERT_EQ(recent.GetSize(), 1);
            EXPECT_EQ(std::filesystem::path(recent[0]), std::filesystem::path(usersFile));
            EXPECT_EQ(std::filesystem::path(listed(1)), std::filesystem::path(usersFile));
            EXPECT_EQ(listed(2), "");

            if (row.userTakesOver) {
                // File > Open: the program is the user's, and what the user
                // opens is listed and written at once.
                const FileDialogPresenter previous = SetFileDialogPresenter(
                    [&problemPath](FileDialogRequest&) { return problemPath; });
                app.GetMainFrame()->SendMessage(WM_COMMAND, 57601);
                WinApp::PumpUntilIdle();
                SetFileDialogPresenter(previous);
                ASSERT_TRUE(CoCalvoraApp::Instance().HasUserControl());
                EXPECT_EQ(std::filesystem::path(listed(1)), std::filesystem::path(problemPath));
                EXPECT_EQ(std::filesystem::path(listed(2)), std::filesystem::path(usersFile));
                app.GetDocManager()->CloseAllDocuments(true);
            }
            test_support::Call(application.Get(), "Quit");
        }
        WinApp::PumpUntilIdle();
        if (CMainFrame* main = app.GetMainFrame()) main->SendMessage(WM_CLOSE);
        WinApp::PumpUntilIdle();
        app.ExitInstance();
        // The next start finds the user's list, and a program that served
        // only clients left the user's window position alone.
        CRecentFileList next(AppProfile());
        next.ReadList();
        const std::vector<std::string> expected =
            row.userTakesOver ? std::vector<std::string>{problemPath, usersFile}
                              : std::vector<std::string>{usersFile};
        ASSERT_EQ(next.GetSize(), static_cast<int>(expected.size())) << err.str();
        for (int i = 0; i < next.GetSize(); ++i)
            EXPECT_EQ(std::filesystem::path(next[i]), std::filesystem::path(expected[i]));
        const std::string position = AppProfile().GetProfileString(settings, "AppPosition");
        if (row.userTakesOver)
            EXPECT_NE(position, "(11,22,733,544)") << "the user's program writes its place";
        else
            EXPECT_EQ(position, "(11,22,733,544)") << "a program of clients wrote its place";
    }
}

}  // namespace
