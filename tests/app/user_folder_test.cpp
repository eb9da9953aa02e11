// The program's folders as a user meets them: a start never moves the
// working folder (into the build tree or anywhere); File > Open and the
// new-problem wizard start in the user's last folder, kept in the profile
// across sessions, else in the home folder; the help's example links find
// the shipped examples. The program is started with its own wiring; the
// file-dialog presenter stands in for the user and reads where each dialog
// starts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/main_frame.h"
#include "platform/doc_manager.h"
#include "platform/message_box.h"
#include "platform/win/file_dialog.h"
#include "platform/win/win_app.h"
#include "problem/views/new_problem_dialog.h"
#include "problem/views/problem_sheet.h"
#include "tests/app/program_environment.h"
#include "tests/app/scoped_env.h"
#include "tests/win/modal_script.h"

namespace {

namespace fs = std::filesystem;

const std::string kFolderExampleDir = std::string(CALVORA_FIXTURES_DIR) + "/../../examples";

class UserFolderTest : public ::testing::Test, protected test_support::ProgramEnvironment {
  protected:
    void SetUp() override {
        fs::create_directories(dir.Path() / "home");
        fs::create_directories(dir.Path() / "work" / "sub");
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kFolderExampleDir + "/coaxial/" + name,
                          dir.Path() / "work" / "sub" / name);
    }
    void TearDown() override {
        Stop();
        SetFileDialogPresenter(std::move(previousDialogs));
    }

    // A start as the user makes one, the working folder it left.
    fs::path Start() {
        app = std::make_unique<CCalvoraApp>();
        app->SetErrorStream(err);
        const char* argv[] = {"Calvex"};
        EXPECT_TRUE(app->InitInstance(1, argv)) << err.str();
        WinApp::PumpUntilIdle();
        return fs::current_path();
    }
    void Stop() {
        if (app == nullptr) return;
        if (app->GetMainFrame() != nullptr) {
            app->GetDocManager()->CloseAllDocuments(true);
            app->GetMainFrame()->SendMessage(WM_CLOSE);
        }
        WinApp::PumpUntilIdle();
        app->ExitInstance();
        app.reset();
    }
    // File > Open; the folder its dialog starts in. `choose` is what the
    // user picks (empty: Cancel).
    std::string OpenDialogFolder(const std::string& choose = {}) {
        requests.clear();
        answer = choose;
        app->GetMainFrame()->SendMessage(WM_COMMAND, 57601, 0);
        WinApp::PumpUntilIdle();
        return requests.size() == 1 ? requests[0].initialFolder : std::string("(no dialog)");
    }
    // File > New; the folder the wizard's Name page proposes (the wizard is
    // then cancelled).
    std::string WizardFolder() {
        std::string folder = "(no wizard)";
        test_support::ModalScript::Run({[&folder] {
            for (CWnd* w = CWnd::GetFocus(); w != nullptr; w = w->GetParent())
                if (auto* sheet = dynamic_cast<CProblemProps*>(w)) {
                    if (CProblemPropsName* name = sheet->GetNamePage())
                        if (CWnd* edit = name->GetDlgItem(1146)) folder = edit->GetWindowText();
                    sheet->GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK);
                    return;
                }
        }});
        app->GetMainFrame()->SendMessage(WM_COMMAND, 57600, 0);
        WinApp::PumpUntilIdle();
        return folder;
    }

    test_support::ScopedEnv home{"HOME", (dir.Path() / "home").c_str()};
    std::string answer;
    std::vector<FileDialogRequest> requests;
    FileDialogPresenter previousDialogs =
        SetFileDialogPresenter([this](FileDialogRequest& request) {
            requests.push_back(request);
            return answer;
        });
    ScopedMessageBoxPresenter responder{
        [](const std::string&, unsigned style) { return DefaultMessageBoxAnswer(style); }};
    std::ostringstream err;
    std::unique_ptr<CCalvoraApp> app;
};

// Whatever the profile holds, a start leaves the working folder where the
// program was started (a build's programs used to move it into the build
// tree's examples folder).
TEST_F(UserFolderTest, AStartLeavesTheWorkingFolderAlone) {
    const fs::path startedIn = fs::current_path();
    EXPECT_EQ(Start(), startedIn) << "a first start";
    // The user works in a folder of their own; the next start stays put too.
    OpenDialogFolder((dir.Path() / "work" / "sub" / "coaxial.pbm").string());
    EXPECT_EQ(fs::current_path(), startedIn) << "opening a file";
    Stop();
    EXPECT_EQ(Start(), startedIn) << "a start after a session";
}

// The open dialog and the wizard start at home until the user has worked in
// a folder, then there, also in the next session; a kept folder that has
// gone gives home again.
TEST_F(UserFolderTest, TheDialogsStartInTheLastFolderElseAtHome) {
    const std::string homeFolder = (dir.Path() / "home").string();
    const std::string work = (dir.Path() / "work" / "sub").string();
    Start();
    EXPECT_EQ(OpenDialogFolder(), homeFolder) << "nothing kept yet";
    EXPECT_EQ(WizardFolder(), homeFolder);
    // A cancelled dialog keeps nothing; a chosen file moves the folder.
    EXPECT_EQ(OpenDialogFolder(), homeFolder);
    OpenDialogFolder(work + "/coaxial.pbm");
    EXPECT_EQ(OpenDialogFolder(), work);
    EXPECT_EQ(WizardFolder(), work);
    Stop();

    Start();
    EXPECT_EQ(OpenDialogFolder(), work) << "kept for the next session";
    Stop();

    fs::remove_all(dir.Path() / "work");
    Start();
    EXPECT_EQ(OpenDialogFolder(), homeFolder) << "the kept folder has gone";
    EXPECT_EQ(WizardFolder(), homeFolder);
}

// The start page's example links name problems that the examples folder
// the program finds (from a build, the source tree's, where
// scripts/run-example keeps them) holds.
TEST_F(UserFolderTest, TheHelpsExampleLinksFindTheShippedExamples) {
    Start();
    const fs::path examples = GetDefaultExamplesFolder();
    ASSERT_FALSE(examples.empty());
    EXPECT_EQ(fs::weakly_canonical(examples), fs::weakly_canonical(kFolderExampleDir));
    std::ifstream page(std::string(CALVORA_FIXTURES_DIR) + "/../../help/start.htm");
    const std::string html{std::istreambuf_iterator<char>(page), {}};
    const std::regex link("examplepath:([^\"]+)\"");
    int links = 0;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), link);
         it != std::sregex_iterator(); ++it, ++links) {
        SCOPED_TRACE((*it)[1].str());
        EXPECT_TRUE(fs::is_regular_file(examples / (*it)[1].str()));
    }
    EXPECT_GE(links, 1);
}

}  // namespace
