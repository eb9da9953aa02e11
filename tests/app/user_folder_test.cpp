// The program's folders as a user meets them: a start never moves the
// working folder (into the build tree or anywhere); File > Open and the
// new-problem wizard start in the user's last folder, kept in the profile
// across sessions, else in the home folder; the help's example links find
// the shipped examples. The program is started with its own wiring; the
// file-dialog presenter stands in for the user and reads where each dialog
// starts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "app/help_pane.h"
#include "app/main_frame.h"
#include "examples/example_check.h"
#include "examples/example_set.h"
#include "platform/doc_manager.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/file_dialog.h"
#include "platform/win/html_view.h"
#include "platform/win/input_sim.h"
#include "platform/win/tool_bar.h"
#include "platform/win/win_app.h"
#include "problem/problem_doc.h"
#include "problem/solver_threads.h"
#include "problem/views/new_problem_dialog.h"
#include "problem/views/problem_sheet.h"
#include "problem/views/problem_tree_view.h"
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
        for (const fs::path& folder : readOnly)
            fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    }

    // A start as the user makes one (with a file to open, as the file
    // manager starts the program), the working folder it left.
    fs::path Start(const std::string& file = {}) {
        app = std::make_unique<CCalvoraApp>();
        app->SetErrorStream(err);
        const char* argv[] = {"Calvex", file.c_str()};
        EXPECT_TRUE(app->InitInstance(file.empty() ? 1 : 2, argv)) << err.str();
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

    // The coaxial example in "shipped/coaxial", a folder whose solve cannot
    // write there: its mode is read-only and, for the super-user (whom a
    // mode does not stop), the results' name is held by a folder. The
    // folder is made writable again when the test ends.
    fs::path ReadOnlyExample(const std::string& parent = "shipped") {
        const fs::path example = dir.Path() / parent / "coaxial";
        fs::create_directories(example);
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            fs::copy_file(kFolderExampleDir + "/coaxial/" + name, example / name);
        if (::geteuid() == 0) fs::create_directory(example / "coaxial.res");
        fs::permissions(example, fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        readOnly.push_back(example);
        return example;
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
    std::vector<fs::path> readOnly;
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

// An example in a folder the user cannot write (an installed package's,
// read-only) opens from the start page as a copy in the user's folder,
// which the status bar names; F5 solves the copy there, against the
// example's analytic answer, and the shipped folder is left as it was.
// Opening the example again opens that copy, with what was solved in it.
TEST_F(UserFolderTest, AnExampleTheUserCannotWriteSolvesInTheirCopy) {
    const fs::path shipped = dir.Path() / "shipped";
    const fs::path example = ReadOnlyExample();
    const bool superUser = ::geteuid() == 0;

    // The examples folder is the package's, as the profile names it.
    Start();
    AppProfile().WriteProfileString(LoadResString(CMainFrame::kIdsSettingsSection),
                                    LoadResString(570), shipped.string());
    Stop();
    test_support::ScopedEnv shippedHelp{
        "CALVORA_HELP_DIR", (std::string(CALVORA_FIXTURES_DIR) + "/../../help").c_str()};
    Start();
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    // A link of the help pane's page clicked as a user clicks it.
    const auto clickLink = [&](const std::string& href) {
        CEmbeddedHelpFrame* pane = frame->GetHelpPane();
        if (pane == nullptr) return false;
        CHtmlView& view = pane->GetControl().GetView();
        for (int i = 0; i < view.GetLinkCount(); ++i) {
            HVLINK link{};
            if (!view.GetLink(i, &link) || href != link.href) continue;
            const CRect r(link.rect);
            const CPoint at(r.left + 1, r.top + r.Height() / 2);
            InputSim::WindowMouseDown(&view, at);
            InputSim::WindowMouseUp(&view, at);
            WinApp::PumpUntilIdle();
            return true;
        }
        return false;
    };
    // The example's link on the start page, reached from the contents
    // page, which the pane's Home button shows.
    const auto clickExample = [&] {
        if (frame->GetHelpPane() == nullptr) frame->ToggleHelpPane();
        WinApp::PumpUntilIdle();
        CEmbeddedHelpFrame* pane = frame->GetHelpPane();
        if (pane == nullptr) return false;
        CToolBar* bar = pane->GetControl().GetToolBar();
        if (bar == nullptr) return false;
        CRect home;
        bar->GetItemRect(bar->CommandToIndex(ID_HELP_HOME), &home);
        InputSim::Click(bar, home.CenterPoint());
        WinApp::PumpUntilIdle();
        const std::string example = "examplepath:coaxial/coaxial.pbm";
        return clickLink(example) || (clickLink("start.htm") && clickLink(example));
    };
    const auto openProblem = [&]() -> CProblemDoc* {
        for (CDocument* doc : app->GetProblemTemplate()->GetDocuments())
            if (auto* problem = dynamic_cast<CProblemDoc*>(doc)) return problem;
        return nullptr;
    };
    const fs::path copy = dir.Path() / "home" / "Calvora" / "coaxial";

    ASSERT_TRUE(clickExample()) << "the start page links the coaxial example: "
                                << (frame->GetHelpPane() != nullptr
                                        ? frame->GetHelpPane()->GetControl().GetView().GetAddress()
                                        : std::string("no help pane"))
                                << "\n"
                                << err.str();
    CProblemDoc* problem = openProblem();
    ASSERT_NE(problem, nullptr) << err.str();
    EXPECT_EQ(problem->GetPathName(), (copy / "coaxial.pbm").string());
    // The status bar names the copy's folder from home, as the user knows it.
    const std::string note = frame->GetStatusBar().GetPaneText(0);
    EXPECT_EQ(note.rfind("Working on a copy in ~/Calvora/coaxial ", 0), 0u) << note;
    for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_regular_file(copy / name));
    }

    // F5 in the problem's tree, as the user presses it.
    CProblemTreeView* tree = nullptr;
    for (CView* view : problem->GetViews())
        if ((tree = dynamic_cast<CProblemTreeView*>(view)) != nullptr) break;
    ASSERT_NE(tree, nullptr);
    tree->SetFocus();
    WinApp::PumpUntilIdle();
    InputSim::PressKey(tree, VK_F5);
    ProblemSpace::WaitForSolverThreads();
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(problem->m_SolveResult.Failed()) << problem->m_SolveResult.GetText();
    const Examples::Example* coaxial = Examples::FindExample("coaxial");
    ASSERT_NE(coaxial, nullptr);
    EXPECT_TRUE(Examples::CheckExample(*coaxial, copy.string(), stderr))
        << "the copy's results against the analytic answer";
    // Nothing was written where the example lies.
    EXPECT_EQ(fs::is_directory(example / "coaxial.res"), superUser);
    int shippedFiles = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(example)) ++shippedFiles;
    EXPECT_EQ(shippedFiles, superUser ? 4 : 3);

    // Again from the start page: the user's copy, as they left it.
    app->GetDocManager()->CloseAllDocuments(true);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(clickExample());
    problem = openProblem();
    ASSERT_NE(problem, nullptr) << err.str();
    EXPECT_EQ(problem->GetPathName(), (copy / "coaxial.pbm").string());
    EXPECT_TRUE(fs::is_regular_file(copy / "coaxial.res"));
    EXPECT_EQ(
        frame->GetStatusBar().GetPaneText(0).rfind("Working on your copy in ~/Calvora/coaxial ", 0),
        0u)
        << frame->GetStatusBar().GetPaneText(0);
}

// With no room for the copy at home (a file holds the name of its
// folder), File > Open of such a problem asks where the copy goes; the copy
// made there opens. Cancelling that question opens nothing.
TEST_F(UserFolderTest, WithNoRoomAtHomeTheUserSaysWhereTheCopyGoes) {
    const fs::path example = ReadOnlyExample();
    fs::create_directories(dir.Path() / "home");
    std::ofstream(dir.Path() / "home" / "Calvora") << "a file, not a folder";
    Start();
    struct Row {
        const char* name;
        std::string copyTo;  // the answer to the question; empty: Cancel
        std::string opened;
    };
    const std::string mine = (dir.Path() / "mine" / "coaxial.pbm").string();
    const Row rows[] = {
        {"a folder chosen", mine, mine},
        {"cancelled", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app->GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
        std::vector<FileDialogRequest> asked;
        std::vector<std::string> answers = {(example / "coaxial.pbm").string(), row.copyTo};
        FileDialogPresenter before = SetFileDialogPresenter([&](FileDialogRequest& request) {
            asked.push_back(request);
            if (answers.empty()) return std::string();
            std::string path = answers.front();
            answers.erase(answers.begin());
            return path;
        });
        // Before the question the user is told why the copy is not at home.
        std::vector<std::string> boxes;
        std::size_t asksBeforeBox = 0;
        {
            ScopedMessageBoxPresenter told{[&](const std::string& text, unsigned style) {
                boxes.push_back(text);
                asksBeforeBox = asked.size();
                return DefaultMessageBoxAnswer(style);
            }};
            app->GetMainFrame()->SendMessage(WM_COMMAND, 57601, 0);
            WinApp::PumpUntilIdle();
        }
        SetFileDialogPresenter(std::move(before));
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes[0].find("cannot be solved where it is, and no copy was made in your "
                                "folder"),
                  std::string::npos)
            << boxes[0];
        EXPECT_NE(boxes[0].find("Calvora"), std::string::npos) << boxes[0];
        EXPECT_EQ(asksBeforeBox, 1u) << "the reason comes between File > Open and the question";
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_TRUE(asked[1].save);
        EXPECT_EQ(asked[1].title, "Copy the problem to");
        EXPECT_EQ(asked[1].fileName, "coaxial.pbm");
        std::string opened;
        for (CDocument* doc : app->GetProblemTemplate()->GetDocuments())
            opened = doc->GetPathName();
        EXPECT_EQ(opened, row.opened);
        if (!row.opened.empty()) {
            EXPECT_TRUE(fs::is_regular_file(dir.Path() / "mine" / "coaxial.mod"));
            EXPECT_NE(app->GetMainFrame()->GetStatusBar().GetPaneText(0).find(
                          (dir.Path() / "mine").string()),
                      std::string::npos);
        }
    }
}

// A problem that cannot be solved where it lies, named on the command line
// (a double-click in the file manager), opens as the user's copy too.
TEST_F(UserFolderTest, AFileManagersProblemOpensAsTheUsersCopyToo) {
    const fs::path example = ReadOnlyExample();
    Start((example / "coaxial.pbm").string());
    std::string opened;
    for (CDocument* doc : app->GetProblemTemplate()->GetDocuments()) opened = doc->GetPathName();
    EXPECT_EQ(opened, (dir.Path() / "home" / "Calvora" / "coaxial" / "coaxial.pbm").string())
        << err.str();
}

// A problem another user made in a folder also named "coaxial", opened
// after the example: it gets a copy folder of its own, which the status bar
// names, and never the user's copy of the example; each opens its own copy
// again.
TEST_F(UserFolderTest, AnotherProblemOfTheSameNamesGetsACopyOfItsOwn) {
    const fs::path example = ReadOnlyExample();
    const fs::path theirs = ReadOnlyExample("theirs");
    const fs::path calvora = dir.Path() / "home" / "Calvora";
    Start();
    struct Row {
        const char* name;
        fs::path problem;
        fs::path opened;
        const char* note;
    };
    const Row rows[] = {
        {"the example", example / "coaxial.pbm", calvora / "coaxial" / "coaxial.pbm",
         "Working on a copy in ~/Calvora/coaxial "},
        {"another problem of the same names", theirs / "coaxial.pbm",
         calvora / "coaxial-2" / "coaxial.pbm", "Working on a copy in ~/Calvora/coaxial-2 "},
        {"the example again", example / "coaxial.pbm", calvora / "coaxial" / "coaxial.pbm",
         "Working on your copy in ~/Calvora/coaxial "},
        {"the other again", theirs / "coaxial.pbm", calvora / "coaxial-2" / "coaxial.pbm",
         "Working on your copy in ~/Calvora/coaxial-2 "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        app->GetDocManager()->CloseAllDocuments(true);
        WinApp::PumpUntilIdle();
        OpenDialogFolder(row.problem.string());
        std::string opened;
        for (CDocument* doc : app->GetProblemTemplate()->GetDocuments())
            opened = doc->GetPathName();
        EXPECT_EQ(opened, row.opened.string()) << err.str();
        const std::string note = app->GetMainFrame()->GetStatusBar().GetPaneText(0);
        EXPECT_EQ(note.rfind(row.note, 0), 0u) << note;
    }
}

}  // namespace
