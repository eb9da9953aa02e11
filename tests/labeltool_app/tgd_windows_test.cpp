// TGD's windows offscreen, driven through the program's own wiring: the
// command line's choice of analysis, the menus' commands, the new-analysis
// dialog, opening files and the recent files, the single-instance hand-over,
// the progress window and the view's lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "labeltool/app/analysis_dlg.h"
#include "labeltool/app/analysis_kinds.h"
#include "labeltool/app/app_strings.h"
#include "labeltool/app/progress_wnd.h"
#include "labeltool/app/repeat_dlg.h"
#include "labeltool/app/tgd_command_line.h"
#include "labeltool/app/tgd_frames.h"
#include "labeltool/app/tgd_kind_views.h"
#include "labeltool/app/tgd_program.h"
#include "labeltool/app/tgd_resources.h"
#include "labeltool/app/tgd_windows_app.h"
#include "labeltool/engine/engine_globals.h"
#include "labeltool/engine/engine_strings.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/resources/dialog_template.h"
#include "platform/win/clipboard.h"
#include "platform/win/controls.h"
#include "platform/win/file_dialog.h"
#include "platform/win/html_view.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "tests/app/scoped_env.h"

// Runs the application object inside the test process and checks what its windows, documents,
// stored settings and message boxes hold after simulated input. The fixture starts the window
// platform, clears the stored history and records message boxes while answering them; a test then
// starts the program with command-line words, sends commands or clicks, and reads the document or
// the controls. A modal window keeps its caller waiting, so a test posts a task first, which runs
// inside that window's loop, inspects it and ends it. Calls to the running program from a second
// start come from a thread while the test keeps processing events. Controls are read after the
// message queue has been pumped, and tests that start several programs tear the fixture down and
// set it up between them.
std::string TgdTestRoot();

namespace {

// A folder that exists already is accepted and is not emptied, so a test that relies on a file
// being absent has to remove it first.
std::string TgdWindowsFolder(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(TgdTestRoot()) / "windows" / name;
    std::filesystem::create_directories(folder);
    return folder.string();
}

// An analysis file of `kind` written without windows, with `values` value
// descriptions and the page it opens on.
std::string TgdWindowsSaveAnalysis(const std::string& path, int kind, int values, int page = 0) {
    // The document is made for its kind directly, without an application object, so files can be
    // prepared before the program starts or while it is running.
    std::unique_ptr<CTGDDoc> doc = MakeTgdDocument(kind);
    doc->OnNewDocument();
    for (int i = 0; i < values; ++i) {
        CLValDescr value;
        value.m_strName = "V" + std::to_string(i + 1);
        doc->m_values.push_back(value);
    }
    // The page is stored unchecked, which lets a test write a number beyond the last page and see
    // how the view copes.
    doc->m_nPage = page;
    // The check is an EXPECT because the fatal ASSERT forms only compile in functions returning
    // void. The path is returned even when saving failed, and the test goes on with the failure
    // recorded.
    EXPECT_TRUE(doc->OnSaveDocument(path));
    return path;
}

// Holds one program at a time. Start creates it, TearDown closes it through its main window, and
// the helpers between them act on whatever document and view it has at that moment. GoogleTest
// makes a new object for each test, but the tests that loop over rows call TearDown and SetUp on
// the same object, so fields that SetUp does not reset carry over from row to row.
class TgdWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        InstallTgdResources();
        // Installed before a program exists, so boxes shown during start-up are recorded too.
        // Without it a box would have no scripted answer.
        m_presenter = std::make_unique<ScopedMessageBoxPresenter>(
            [this](const std::string& text, unsigned style) {
                m_messages.push_back(text);
                // Zero leaves the choice to the default for the box's style. Another value answers
                // each box alike until it is changed, whatever the box asks, so a test sets it
                // just before the step it is meant for.
                return m_answer != 0 ? m_answer : DefaultMessageBoxAnswer(style);
            });
        // A start without a switch takes its analysis kind from this section, and the recent files
        // are read from the other one. Both are removed so that an earlier test or row cannot
        // influence the next start.
        TgdProfile().DeleteProfileSection("History");
        TgdProfile().DeleteProfileSection(CRecentFileList::kSection);
    }
    void TearDown() override {
        // Tests that never call Start, such as those of the progress window alone, have no program
        // to close.
        if (m_app) {
            // The main window may be gone already when a test closed it itself. Then only
            // ExitInstance is left to do, and the loop's quit has been consumed by that test.
            if (CTgdMainFrame* frame = m_app->GetMainFrame();
                frame != nullptr && CWnd::IsWindow(frame->m_hWnd)) {
                // Declines the question about unsaved changes. An IDCANCEL left over from the test
                // would let the user's refusal stop the close, and the window would stay.
                m_answer = IDNO;
                frame->SendMessage(WM_CLOSE);
                WinApp::PumpUntilIdle();
                // The main window's end asked the loop to quit.
                EXPECT_EQ(WinApp::Run(), 0);
            }
            // Leaving the instance comes after the windows are closed and before the object is
            // destroyed.
            m_app->ExitInstance();
            m_app.reset();
        }
        // A presenter set by a test captures that test's local variables by reference, and these
        // are gone once the test body has returned, so it must not outlive the test.
        SetFileDialogPresenter({});
        // Released last, so that the boxes shown while the program closes are still recorded and
        // answered.
        m_presenter.reset();
    }

    // Takes the words after the program's name and puts the name in front, as a real argument list
    // has it. A second start within one test needs TearDown first: the assignment to m_app would
    // otherwise destroy the old program without closing its window or calling its ExitInstance.
    CTGDApp& Start(std::vector<const char*> args) {
        args.insert(args.begin(), "TGD");
        CTGDCommandLineInfo info;
        ParseCommandLine(static_cast<int>(args.size()), args.data(), info);
        m_app = std::make_unique<CTGDApp>();
        EXPECT_TRUE(m_app->InitInstance(info));
        // Lets the messages queued during start-up be handled, so that the caller sees the
        // finished windows.
        WinApp::PumpUntilIdle();
        return *m_app;
    }

    // Sends a menu command to the main window, as the menu does.
    void Command(UINT id) {
        // SendMessage returns only when the command has been carried out. For a command that opens
        // a modal dialog this means after the dialog has ended, so the task that answers the
        // dialog has to be posted before calling this.
        m_app->GetMainFrame()->SendMessage(WM_COMMAND, id);
        WinApp::PumpUntilIdle();
    }

    // Asks the program for the view at each call, because replacing the analysis also replaces its
    // frame. A reference kept across such a command may point to the old view.
    CTGDView& View() {
        CTGDView* view = m_app->GetView();
        EXPECT_NE(view, nullptr);
        return *view;
    }

    // Clicks a form button of the view where the user sees it.
    void ClickFormButton(int id) {
        // The numbered buttons are shared by the pages and change their meaning with the page
        // shown: button 3 moves a value up on the values page but deletes from the steps tree on
        // the kind page. Select the page before clicking.
        CWnd* button = View().GetForm().GetDlgItem(id);
        // A fatal failure here leaves only this helper; the test that called it carries on.
        ASSERT_NE(button, nullptr);
        CRect rect;
        button->GetClientRect(&rect);
        InputSim::Click(button, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    // Clicks a page tab of the view.
    void ClickPage(int page) {
        CWnd* tabs = View().GetForm().GetDlgItem(CTGDView::kIdPages);
        CRect rect;
        // The page number serves as the zero-based tab index. The control fills in the tab's
        // rectangle in its own client coordinates, which is what the simulated click takes.
        tabs->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(page),
                          reinterpret_cast<LPARAM>(&rect));
        InputSim::Click(tabs, rect.CenterPoint());
        WinApp::PumpUntilIdle();
    }

    // Joins the titles of the menu bar with semicolons, ampersands included, so tests look for
    // texts such as "&Tools". Without a menu bar the result is empty.
    std::string MenuBarTitles() {
        CMenu* bar = CMenu::FromHandle(GetMenu(m_app->GetMainFrame()->m_hWnd));
        std::string titles;
        for (int i = 0; bar != nullptr && i < bar->GetMenuItemCount(); ++i)
            titles += bar->GetMenuString(static_cast<UINT>(i), MF_BYPOSITION) + ";";
        return titles;
    }

    // Null until Start is called and again after TearDown.
    std::unique_ptr<CTGDApp> m_app;
    std::unique_ptr<ScopedMessageBoxPresenter> m_presenter;
    // The texts of the boxes shown, in order. SetUp does not clear it, so a test that counts boxes
    // clears it right before the step it checks.
    std::vector<std::string> m_messages;
    // The button that answers the next boxes, or 0 for each box's default.
    int m_answer = 0;
};

// ---------------------------------------------------------------------------
// Resources.

TEST(TgdResources, TablesAreOrderedAndTheirOwn) {
    InstallTgdResources();
    unsigned previous = 0;
    int rows = 0;
    for (unsigned id = 1; id < 0x10000; ++id) {
        const char* own = TgdWindowString(id);
        // An empty text means that the table has no row for this id. The lookup has to return a
        // string for every id, since the result is read without a test for null.
        if (*own == '\0') continue;
        SCOPED_TRACE(id);
        ++rows;
        EXPECT_GT(id, previous);
        previous = id;
        // One text per id: the documents' and the engine's texts are theirs.
        EXPECT_STREQ(TgdAppString(static_cast<int>(id)), "");
        // A text found in two tables would make the answer depend on the order in which the tables
        // are searched.
        EXPECT_STREQ(TgdString(static_cast<int>(id)), "");
    }
    // Guards against an empty table, for which the loop above would check nothing and still pass.
    EXPECT_GT(rows, 50);
    // The module answers all three tables, the windows' own first.
    EXPECT_EQ(LoadResString(341), "Results");
    EXPECT_EQ(LoadResString(340), TgdAppString(340));
    EXPECT_EQ(LoadResString(277), TgdString(277));
}

TEST(TgdResources, MenusFormsAndPromptsAreThere) {
    // This test does not use the fixture, so it has to start the window platform itself before it
    // loads menus.
    ASSERT_TRUE(WinApp::EnsureStarted());
    InstallTgdResources();
    for (unsigned id : {kTgdIdrMainFrame, kTgdIdrSerial, kTgdIdrTolerance, kTgdIdrOptimization,
                        kTgdIdrResultsMenu, kTgdIdrValuesMenu, kTgdIdrStepsMenu}) {
        SCOPED_TRACE(id);
        CMenu menu;
        EXPECT_TRUE(menu.LoadMenu(id));
    }
    for (unsigned id : {kTgdIddAbout, kTgdIddNewAnalysis, kTgdIddSerialForm,
                        kTgdIddToleranceForm, kTgdIddOptimizationForm}) {
        SCOPED_TRACE(id);
        EXPECT_NE(Resources::FindDialogTemplate(id), nullptr);
    }
    // Every command of the frame's menus explains itself in the status bar.
    for (unsigned id : {kTgdCmdNew, kTgdCmdOpen, 57603u, 57604u, kTgdCmdCopy, kTgdCmdAbout,
                        kTgdCmdExit, kTgdCmdHelpTopics, kTgdCmdViewToolbar,
                        kTgdCmdViewStatusBar}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(LoadResString(id).empty());
    }
}

// ---------------------------------------------------------------------------
// Start-up and the frame.

TEST_F(TgdWindowsTest, SwitchesChooseTheAnalysisKind) {
    struct Row {
        const char* name;
        std::vector<const char*> args;
        int history;
        int kind;
    };
    // A switch outweighs the stored kind: "/TT" gives the tolerance analysis although the history
    // holds 0, and "/T" and "/TX" give the serial analysis although the history holds 1. Only the
    // two rows without a switch follow the history, where 1 leads to the tolerance analysis and 2
    // to the optimisation.
    const Row rows[] = {
        {"/TO", {"/TO"}, 0, kOptimization},   {"/to", {"/to"}, 0, kOptimization},
        {"/TT", {"/TT"}, 0, kToleranceAnalysis}, {"/TS", {"/TS"}, 2, kSerialAnalysis},
        {"/T", {"/T"}, 1, kSerialAnalysis},   {"/TX", {"/TX"}, 1, kSerialAnalysis},
        {"plain, history 1", {}, 1, kToleranceAnalysis},
        {"plain, history 2", {}, 2, kOptimization},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Has to lie between SetUp, which deletes the section, and Start, which reads it.
        TgdProfile().WriteProfileInt("History", "Analysis", row.history);
        CTGDApp& app = Start(row.args);
        ASSERT_NE(app.GetDocument(), nullptr);
        EXPECT_EQ(app.GetDocument()->GetAnalysisKind(), row.kind);
        // One maximised document frame with the kind's menu.
        bool maximised = false;
        EXPECT_NE(app.GetMainFrame()->MDIGetActive(&maximised), nullptr);
        EXPECT_TRUE(maximised);
        // Compares two truths, so the test fails both when the optimisation lacks the Tools menu
        // and when another kind shows it.
        EXPECT_EQ(MenuBarTitles().find("&Tools") != std::string::npos, row.kind == kOptimization)
            << MenuBarTitles();
        // Each row needs a program of its own. TearDown closes the current one and SetUp installs
        // the presenter again and clears the history for the next row.
        TearDown();
        SetUp();
    }
}

TEST_F(TgdWindowsTest, ViewMenuHidesAndShowsTheBars) {
    CTGDApp& app = Start({"/TS"});
    CTgdMainFrame& frame = *app.GetMainFrame();
    for (UINT id : {kTgdCmdViewToolbar, kTgdCmdViewStatusBar}) {
        SCOPED_TRACE(id);
        CControlBar& bar = id == kTgdCmdViewToolbar ? static_cast<CControlBar&>(frame.GetToolBar())
                                                    : static_cast<CControlBar&>(frame.GetStatusBar());
        // The bars are visible at the start, so the first command hides the bar and the second one
        // below brings it back.
        Command(id);
        EXPECT_FALSE(bar.IsWindowVisible());
        CCmdUI state;
        state.m_nID = id;
        // Asks the frame for the command's state the way a menu does before it is shown. The
        // handler writes into the state object, so a hidden bar must come back without a check
        // mark.
        EXPECT_TRUE(frame.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr));
        EXPECT_EQ(state.m_nCheck, 0);
        Command(id);
        EXPECT_TRUE(bar.IsWindowVisible());
    }
}

TEST_F(TgdWindowsTest, AboutShowsTheVersion) {
    Start({"/TS"});
    std::string version;
    // Posted before the command, because the command does not return while the About box is open.
    // The task runs in the box's own loop.
    WinApp::PostTask([&version] {
        for (CWnd* wnd : WinApp::RunningModalWindows()) {
            if (auto* about = dynamic_cast<CTgdAboutDlg*>(wnd)) {
                version = about->GetDlgItemText(1052);
                // Ends the box; without this the command below would never return.
                about->SendMessage(WM_COMMAND, IDOK);
            }
        }
    });
    Command(kTgdCmdAbout);
    // The search is confined to position 0 and so tests for a prefix. The rest of the version may
    // change without breaking the test.
    EXPECT_EQ(version.rfind("Calvora Tagdrift, version 5.", 0), 0u) << version;
}

TEST(TgdHelpFile, TheFirstOfTheFivePlacesWins) {
    namespace fs = std::filesystem;
    // The program lies in a/b/bin, so the first level up leads to a/b/Help and the second to
    // a/Help. Only the program's folder is created; the search works from the path and does not
    // need the program file.
    const fs::path root = fs::path(TgdWindowsFolder("help")) / "a" / "b";
    const fs::path program = root / "bin" / "TGD";
    fs::create_directories(program.parent_path());
    EXPECT_EQ(FindTgdHelpFile(program.string(), "Calvora Tagdrift"), "");
    struct Row {
        const char* name;
        fs::path file;
    };
    // Made from the last place to the first: each new file takes over.
    const Row rows[] = {
        {"..\\..\\Help, program name", root.parent_path() / "Help" / "TGD.htm"},
        {"..\\..\\Help, title", root.parent_path() / "Help" / "Calvora Tagdrift.htm"},
        {"..\\Help, title", root / "Help" / "Calvora Tagdrift.htm"},
        {"..\\Help, program name", root / "Help" / "TGD.htm"},
        {"beside the program", root / "bin" / "TGD.htm"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::create_directories(row.file.parent_path());
        std::FILE* file = std::fopen(row.file.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        // The expected path is made canonical because the search is to return a path without ".."
        // parts. Files from earlier rows stay in place, so each row also proves that its place
        // comes before those already filled.
        EXPECT_EQ(fs::path(FindTgdHelpFile(program.string(), "Calvora Tagdrift")),
                  fs::weakly_canonical(row.file));
    }
}

TEST_F(TgdWindowsTest, HelpWithoutAHelpFileSaysSo) {
    // A help folder without TGD's book.
    const std::string empty = TgdWindowsFolder("no-help");
    // Set before the program starts and kept in place until after the command, so both the direct
    // lookup and Help Topics see the same folder.
    test_support::ScopedEnv help("CALVORA_HELP_DIR", empty.c_str());
    CTGDApp& app = Start({"/TS"});
    // Fatal on purpose: if a book were found, the command below would open a modal help window
    // that nothing here closes, and the test would hang.
    ASSERT_EQ(app.FindHelpFile(), "");
    Command(kTgdCmdHelpTopics);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "The help file is not available in this build.");
}

// Help Topics opens the contents page of TGD's book, and every link of every
// page of the book leads to a page that exists (through the view itself,
// which reads the links as it shows them).
TEST_F(TgdWindowsTest, HelpOpensTheBookAndItsLinksLeadToItsPages) {
    namespace fs = std::filesystem;
    test_support::ScopedEnv help("CALVORA_HELP_DIR", CALVORA_HELP_SOURCE_DIR);
    CTGDApp& app = Start({"/TS"});
    const fs::path book = fs::weakly_canonical(fs::path(CALVORA_HELP_SOURCE_DIR) / "tgd");
    ASSERT_EQ(fs::path(app.FindHelpFile()), book / "index.htm");
    std::string address, text;
    // Starts at -1 so that a view that was never found can be told from a page without links.
    int links = -1;
    WinApp::PostTask([&] {
        for (CWnd* wnd : WinApp::RunningModalWindows()) {
            // The page view sits in the help window under the id after the placeholder's.
            // FromHandlePermanent yields the C++ object attached to the window, which the cast
            // needs; a window without such a control gives null and is passed over.
            auto* view = dynamic_cast<CHtmlView*>(CWnd::FromHandlePermanent(
                wnd->GetDlgItem(kTgdHelpPlaceholder + 1) != nullptr
                    ? wnd->GetDlgItem(kTgdHelpPlaceholder + 1)->m_hWnd
                    : nullptr));
            if (view != nullptr) {
                address = view->GetAddress();
                text = view->GetPlainText();
                links = view->GetLinkCount();
            }
            // Sent to every modal window, also to one without the view, so that the command
            // returns and the checks below can report the failure.
            wnd->SendMessage(WM_COMMAND, IDCANCEL);
        }
    });
    Command(kTgdCmdHelpTopics);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_NE(address.find("tgd/index.htm"), std::string::npos) << address;
    EXPECT_NE(text.find("Optimisation"), std::string::npos) << text;
    EXPECT_GT(links, 5);

    // Each page, shown in a view of its own: its links name pages of the book.
    CWnd* parent = app.GetMainFrame();
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(book)) {
        if (entry.path().extension() != ".htm") continue;
        ++pages;
        SCOPED_TRACE(entry.path().filename().string());
        CHtmlView view;
        ASSERT_TRUE(view.Create(WS_CHILD, CRect(0, 0, 400, 300), parent, 4000));
        ASSERT_TRUE(view.Navigate(entry.path().string()));
        WinApp::PumpUntilIdle();
        ASSERT_GT(view.GetLinkCount(), 0);
        for (int i = 0; i < view.GetLinkCount(); ++i) {
            HVLINK link{};
            ASSERT_TRUE(view.GetLink(i, &link));
            // The link is joined to the book's folder and must name a file there as it stands. A
            // web address or a link with a fragment such as "page.htm#part" would fail.
            EXPECT_TRUE(fs::is_regular_file(book / link.href)) << link.href;
        }
        // Removes the child window before the next page creates one with the same id under the
        // same parent.
        view.DestroyWindow();
    }
    // Proves that the loop found the whole book. The number has to be changed when a page is added
    // or removed.
    EXPECT_EQ(pages, 9);
}

// ---------------------------------------------------------------------------
// New and open.

TEST_F(TgdWindowsTest, NewAnalysisDialogReplacesTheAnalysis) {
    CTGDApp& app = Start({"/TS"});
    CLValDescr value;
    value.m_strName = "Charge";
    // A value that a fresh analysis would not have. Finding it in the new document shows that the
    // settings were carried over.
    app.GetDocument()->m_values.push_back(value);
    std::string firstText, chosenText;
    WinApp::PostTask([&] {
        for (CWnd* wnd : WinApp::RunningModalWindows()) {
            auto* dialog = dynamic_cast<CAnalysisDlg*>(wnd);
            if (dialog == nullptr) continue;
            // Lets the dialog finish handling its own messages before its text is read; the same
            // is done after the selection changes.
            WinApp::PumpUntilIdle();
            firstText = dialog->GetDescriptionText();
            CListCtrl& list = dialog->GetKindList();
            // The dialog opens with the current kind selected, here the serial analysis in row 0.
            // It is deselected first so that row 2, the optimisation, is the only choice. The last
            // argument is the mask of states to change.
            list.SetItemState(0, 0, LVIS_SELECTED);
            list.SetItemState(2, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            WinApp::PumpUntilIdle();
            chosenText = dialog->GetDescriptionText();
            dialog->SendMessage(WM_COMMAND, IDOK);
        }
    });
    m_answer = IDYES;  // use the current settings
    Command(kTgdCmdNew);
    EXPECT_NE(firstText.find("Serial analysis"), std::string::npos) << firstText;
    EXPECT_NE(chosenText.find("Optimization"), std::string::npos) << chosenText;
    ASSERT_NE(app.GetDocument(), nullptr);
    EXPECT_EQ(app.GetDocument()->GetAnalysisKind(), kOptimization);
    ASSERT_EQ(app.GetDocument()->m_values.size(), 1u);
    EXPECT_EQ(app.GetDocument()->m_values[0].m_strName, "Charge");
    // The confirmed kind is stored, so the next start without a switch would open an optimisation.
    EXPECT_EQ(TgdProfile().GetProfileInt("History", "Analysis", -1), kOptimization);
    EXPECT_NE(std::find(m_messages.begin(), m_messages.end(), TgdAppString(557)), m_messages.end());
    // The old analysis' frame went with it: one frame is left.
    EXPECT_EQ(MdiChildren(app.GetMainFrame()->m_hWndMDIClient).size(), 1u);
}

TEST_F(TgdWindowsTest, NewAnalysisDialogWithoutAChoiceStaysOpenAndCancelWritesNothing) {
    CTGDApp& app = Start({"/TT"});
    std::string emptyText;
    bool stayedOpen = false;
    WinApp::PostTask([&] {
        for (CWnd* wnd : WinApp::RunningModalWindows()) {
            auto* dialog = dynamic_cast<CAnalysisDlg*>(wnd);
            if (dialog == nullptr) continue;
            CListCtrl& list = dialog->GetKindList();
            // The dialog preselects a kind, so the rows are cleared to reach the state without a
            // choice.
            for (int i = 0; i < 3; ++i) list.SetItemState(i, 0, LVIS_SELECTED);
            WinApp::PumpUntilIdle();
            emptyText = dialog->GetDescriptionText();
            dialog->SendMessage(WM_COMMAND, IDOK);
            // The message has been handled when SendMessage returns, so this tells whether OK was
            // refused. Cancel follows in either case, or the command that opened the dialog would
            // not return.
            stayedOpen = WinApp::IsInModalLoop(dialog);
            dialog->SendMessage(WM_COMMAND, IDCANCEL);
        }
    });
    Command(kTgdCmdNew);
    EXPECT_NE(emptyText.find("Please select an analysis type."), std::string::npos) << emptyText;
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(app.GetDocument()->GetAnalysisKind(), kToleranceAnalysis);
    // SetUp deleted the section, so the default of -1 shows that neither the start with a switch
    // nor the cancelled dialog stored a kind.
    EXPECT_EQ(TgdProfile().GetProfileInt("History", "Analysis", -1), -1);
}

// An analysis the user cannot write where it lies (an installed example,
// its folder and file read-only) is worked on in a copy: Save asks where,
// and the recent files name only that copy, never the installed file.
TEST_F(TgdWindowsTest, RecentFilesNameTheCopyOfAnInstalledAnalysisOnly) {
    namespace fs = std::filesystem;
    const std::string installed = TgdWindowsFolder("installed");
    // The file has to be written before the permissions are taken away below.
    const std::string kva = TgdWindowsSaveAnalysis(installed + "/example.kva", kOptimization, 1);
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(kva, readOnly);
    // The folder keeps its execute bits, because without them it could not be entered and the file
    // could not even be opened for reading.
    fs::permissions(installed, readOnly | fs::perms::owner_exec | fs::perms::group_exec |
                                   fs::perms::others_exec);
    // Gives the owner the rights to the folder back in its destructor, so this happens also when
    // an ASSERT leaves the test early. Otherwise later runs could not write or delete there.
    struct Restore {
        std::string folder;
        ~Restore() { fs::permissions(folder, fs::perms::owner_all); }
    } restore{installed};
    const std::string copy = TgdWindowsFolder("mine") + "/example.kva";
    std::error_code ec;
    // Removes the copy of an earlier run, so that its existence after Save proves that Save wrote
    // it. The error code overload keeps a missing file from throwing.
    fs::remove(copy, ec);
    CTGDApp& app = Start({"/TS"});
    ASSERT_TRUE(app.OpenAnalysis(kva));
    EXPECT_EQ(app.GetRecentFiles().GetSize(), 0) << app.GetRecentFiles()[0];
    std::string proposed;
    // Stands in for the file dialog: it notes the file name the program suggests and returns the
    // path the user would have chosen.
    SetFileDialogPresenter([&](FileDialogRequest& request) {
        proposed = request.fileName;
        return copy;
    });
    Command(ID_FILE_SAVE);
    EXPECT_FALSE(proposed.empty()) << "Save asked where";
    ASSERT_TRUE(fs::exists(copy));
    ASSERT_NE(app.GetDocument(), nullptr);
    EXPECT_TRUE(SameDocumentPath(app.GetDocument()->GetPathName(), copy));
    ASSERT_EQ(app.GetRecentFiles().GetSize(), 1);
    EXPECT_TRUE(SameDocumentPath(app.GetRecentFiles()[0], copy)) << app.GetRecentFiles()[0];
    // The next start lists the copy alone too.
    CRecentFileList stored(TgdProfile(), 4);
    // A second list reads the stored entries while the program is still running, which shows that
    // they are written at once and not only at the end.
    stored.ReadList();
    ASSERT_EQ(stored.GetSize(), 1);
    EXPECT_TRUE(SameDocumentPath(stored[0], copy)) << stored[0];
}

TEST_F(TgdWindowsTest, OpenFileAndRecentFiles) {
    const std::string folder = TgdWindowsFolder("open");
    const std::string kta = TgdWindowsSaveAnalysis(folder + "/a.kta", kToleranceAnalysis, 2);
    const std::string kva = TgdWindowsSaveAnalysis(folder + "/b.kva", kOptimization, 1);
    CTGDApp& app = Start({"/TS"});
    std::string asked;
    SetFileDialogPresenter([&](FileDialogRequest& request) {
        asked = request.title;
        return kta;
    });
    Command(kTgdCmdOpen);
    EXPECT_EQ(asked, "Open Analysis");
    ASSERT_NE(app.GetDocument(), nullptr);
    EXPECT_EQ(app.GetDocument()->GetAnalysisKind(), kToleranceAnalysis);
    EXPECT_EQ(app.GetDocument()->m_values.size(), 2u);
    EXPECT_TRUE(app.OpenAnalysis(kva));
    ASSERT_EQ(app.GetRecentFiles().GetSize(), 2);
    // The newest file comes first: b.kva was opened after a.kta, so it takes place 0 and a.kta
    // moves to place 1. The checks of the menu below depend on this order.
    EXPECT_TRUE(SameDocumentPath(app.GetRecentFiles()[0], kva));
    // The File menu lists them when it opens.
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(kTgdIdrOptimization));
    CMenu* file = menu.GetSubMenu(0);
    // The menu was loaded separately from the frame's own. The message makes the frame fill in the
    // recent files for the popup it is given.
    app.GetMainFrame()->SendMessage(WM_INITMENUPOPUP,
                                    reinterpret_cast<WPARAM>(file->GetSafeHmenu()), 0);
    EXPECT_NE(file->GetMenuString(kTgdCmdMruFirst, MF_BYCOMMAND).find("b.kva"), std::string::npos);
    EXPECT_NE(file->GetMenuString(kTgdCmdMruFirst + 1, MF_BYCOMMAND).find("a.kta"),
              std::string::npos);
    // The second entry opens the tolerance analysis again.
    Command(kTgdCmdMruFirst + 1);
    EXPECT_EQ(app.GetDocument()->GetAnalysisKind(), kToleranceAnalysis);
    EXPECT_TRUE(SameDocumentPath(app.GetDocument()->GetPathName(), kta));
    // An analysis with unsaved changes is never replaced from outside.
    app.GetDocument()->SetModifiedFlag();
    const std::string other = TgdWindowsSaveAnalysis(folder + "/other.kva", kOptimization, 1);
    std::atomic<bool> done{false};
    int exitCode = -1;
    std::ostringstream err;
    // The thread plays the second start. It waits for an answer that the running program gives
    // from its event loop, so this thread must keep processing events; joining at once would block
    // both.
    std::thread second([&] {
        HandFileToRunningTgd(other, err, &exitCode);
        done = true;
    });
    while (!done) WinApp::ProcessEvents();
    second.join();
    // The exit code and the error text are written by the other thread and are read only after the
    // join.
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(err.str().find("not saved"), std::string::npos) << err.str();
    EXPECT_TRUE(SameDocumentPath(app.GetDocument()->GetPathName(), kta));
    // The refusal is reported to the second start alone; the user of the running program sees no
    // box.
    EXPECT_TRUE(m_messages.empty());
}

// A click on another kind's tab of the Start page, with the analysis
// changed and not saved: one question whether to save it, whatever the
// answer; Cancel keeps the analysis and its tab, No and Yes replace it by
// a new analysis of the clicked kind (Yes after saving it).
TEST_F(TgdWindowsTest, AnotherKindsTabAsksOnceWhetherToSave) {
    struct Row {
        const char* name;
        int answer;
        int kindAfter;
        bool savedAfter;  // the file holds the value added before the click
    };
    const Row rows[] = {
        {"no", IDNO, kOptimization, false},
        {"yes", IDYES, kOptimization, true},
        {"cancel", IDCANCEL, kSerialAnalysis, false},
    };
    const std::string folder = TgdWindowsFolder("kind_tabs");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row writes a file of its own with one value, so what one answer saves cannot affect
        // the next row.
        const std::string path =
            TgdWindowsSaveAnalysis(folder + "/" + row.name + ".tgd", kSerialAnalysis, 1);
        CTGDApp& app = Start({path.c_str()});
        ASSERT_NE(app.GetDocument(), nullptr);
        ASSERT_EQ(app.GetDocument()->GetAnalysisKind(), kSerialAnalysis);
        // A change the user has not saved.
        CLValDescr value;
        value.m_strName = "Added";
        app.GetDocument()->m_values.push_back(value);
        app.GetDocument()->SetModifiedFlag();
        // The tabs of the analysis kinds lie on the Start page, and a click needs them to be
        // visible.
        ClickPage(CTGDView::kStartPage);
        CWnd* kinds = View().GetForm().GetDlgItem(CTGDView::kIdKinds);
        ASSERT_NE(kinds, nullptr);
        ASSERT_TRUE(kinds->IsWindowVisible());
        CRect tab;
        // The kind's constant doubles as the index of its tab, here and when the selected tab is
        // read back below.
        kinds->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(kOptimization),
                           reinterpret_cast<LPARAM>(&tab));
        m_messages.clear();
        m_answer = row.answer;
        InputSim::Click(kinds, tab.CenterPoint());
        WinApp::PumpUntilIdle();
        // The question names the analysis: "Save changes to <title>?".
        const auto asked = std::count_if(
            m_messages.begin(), m_messages.end(),
            [](const std::string& text) { return text.rfind("Save changes to ", 0) == 0; });
        // Only boxes that ask about saving are counted. Others may appear in the same step and get
        // the same answer.
        EXPECT_EQ(asked, 1) << "the boxes shown: " << ::testing::PrintToString(m_messages);
        ASSERT_NE(app.GetDocument(), nullptr);
        EXPECT_EQ(app.GetDocument()->GetAnalysisKind(), row.kindAfter);
        // The tab shows the kind the program holds.
        EXPECT_EQ(static_cast<int>(
                      View().GetForm().GetDlgItem(CTGDView::kIdKinds)->SendMessage(TCM_GETCURSEL)),
                  row.kindAfter);
        // Reads the file from disk into a separate document. It began with one value, so 2 means
        // that the added one was saved and 1 means that it was not.
        std::unique_ptr<CTGDDoc> reread = MakeTgdDocument(kSerialAnalysis);
        ASSERT_TRUE(reread->OnOpenDocument(path));
        EXPECT_EQ(reread->m_values.size(), row.savedAfter ? 2u : 1u);
        // After the Cancel row the analysis still has its unsaved change, which TearDown discards
        // by answering No.
        TearDown();
        SetUp();
    }
}

TEST_F(TgdWindowsTest, AFailedOpenKeepsTheAnalysis) {
    const std::string folder = TgdWindowsFolder("broken");
    const std::string broken = folder + "/broken.tgd";
    {
        std::FILE* file = std::fopen(broken.c_str(), "wb");
        std::fputs("not an analysis", file);
        std::fclose(file);
    }
    CTGDApp& app = Start({"/TT"});
    CTGDDoc* before = app.GetDocument();
    EXPECT_FALSE(app.OpenAnalysis(broken));
    // The pointer is compared, so the document must be the very same object and not one that was
    // loaded again.
    EXPECT_EQ(app.GetDocument(), before);
    EXPECT_EQ(app.GetAnalysisKind(), kToleranceAnalysis);
    EXPECT_FALSE(m_messages.empty());
    EXPECT_FALSE(app.OpenAnalysis(folder + "/b.txt"));
}

TEST_F(TgdWindowsTest, ASecondStartHandsItsFileOver) {
    const std::string folder = TgdWindowsFolder("handover");
    const std::string kta = TgdWindowsSaveAnalysis(folder + "/handed.kta", kToleranceAnalysis, 1);
    CTGDApp& app = Start({"/TS"});
    struct Attempt {
        std::string path;
        int expected;
    };
    // Both attempts reach the running program, so both return true. The exit code tells whether
    // the file was opened: 0 for the existing file and 1 for the missing one, which leaves the
    // first file shown.
    for (const Attempt& attempt : {Attempt{kta, 0}, Attempt{folder + "/missing.kva", 1}}) {
        SCOPED_TRACE(attempt.path);
        std::atomic<bool> done{false};
        int exitCode = -1;
        bool handed = false;
        std::ostringstream err;
        std::thread second([&] {
            handed = HandFileToRunningTgd(attempt.path, err, &exitCode);
            done = true;
        });
        // The running program answers from its loop.
        while (!done) WinApp::ProcessEvents();
        second.join();
        EXPECT_TRUE(handed);
        EXPECT_EQ(exitCode, attempt.expected) << err.str();
    }
    EXPECT_TRUE(SameDocumentPath(app.GetDocument()->GetPathName(), kta));
}

// ---------------------------------------------------------------------------
// The progress window.

TEST_F(TgdWindowsTest, ProgressWindowCaptionCancelAndPosition) {
    // A known value, so that the position stored when the window is destroyed can be recognised
    // further down.
    TgdProfile().WriteProfileInt("Settings", "X", -1);
    CProgressWnd progress;
    // GoModal returns while the window is still open. The run keeps control and lets the window
    // react by calling PumpMessages.
    ASSERT_TRUE(progress.GoModal("Generating Problems"));
    progress.SetRange(200);
    // Of a range of 200, position 1 is half a percent, which is rounded down to 0 and leaves the
    // caption bare. Position 2 is 1 percent, and the caption then shows it.
    progress.SetPos(1);
    EXPECT_EQ(progress.GetWindowText(), "Generating Problems");
    progress.SetPos(2);
    EXPECT_EQ(progress.GetWindowText(), "Generating Problems [1%]");
    progress.SetText("Solving problem 3");
    EXPECT_EQ(progress.GetDlgItem(CProgressWnd::kIdText)->GetWindowText(), "Solving problem 3");
    EXPECT_EQ(CProgressWnd::Active(), &progress);
    // The key takes effect when the messages are pumped on the next line. Cancelling hides the
    // window but keeps it until it is destroyed.
    InputSim::PressKey(&progress, VK_ESCAPE);
    progress.PumpMessages();
    EXPECT_TRUE(progress.IsCancelled());
    EXPECT_FALSE(progress.IsWindowVisible());
    CRect where;
    // Has to be read before the window is destroyed, as there is no rectangle to compare
    // afterwards.
    progress.GetWindowRect(&where);
    progress.DestroyWindow();
    EXPECT_EQ(CProgressWnd::Active(), nullptr);
    EXPECT_EQ(TgdProfile().GetProfileInt("Settings", "X", -1), where.left);
    // A cancelled run never shows its window again.
    progress.SetPos(100);
    EXPECT_EQ(progress.m_hWnd, nullptr);
}

TEST_F(TgdWindowsTest, TheCancelButtonStopsTheRun) {
    CProgressWnd progress;
    ASSERT_TRUE(progress.GoModal("Solving All Problems"));
    CWnd* button = progress.GetDlgItem(CProgressWnd::kIdCancel);
    ASSERT_NE(button, nullptr);
    CRect rect;
    button->GetClientRect(&rect);
    InputSim::Click(button, rect.CenterPoint());
    progress.PumpMessages();
    EXPECT_TRUE(progress.IsCancelled());
}

TEST_F(TgdWindowsTest, ClosingTheMainWindowDuringARunCancelsIt) {
    CTGDApp& app = Start({"/TS"});
    // Held by a pointer so that the test can end the run at a chosen moment by destroying the
    // window.
    auto progress = std::make_unique<CProgressWnd>();
    ASSERT_TRUE(progress->GoModal("Generating and Solving Problems"));
    // While a run is active the close request only cancels it. The main window closes by itself
    // once the progress window is gone and the messages have been pumped.
    app.GetMainFrame()->SendMessage(WM_CLOSE);
    EXPECT_TRUE(progress->IsCancelled());
    // Still there while the run ends; closed afterwards.
    EXPECT_TRUE(CWnd::IsWindow(app.GetMainFrame()->m_hWnd));
    m_answer = IDNO;
    progress.reset();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    // Consumes the quit request of the closed window here, since TearDown skips that step when
    // there is no main window.
    EXPECT_EQ(WinApp::Run(), 0);
}

// ---------------------------------------------------------------------------
// The view.

TEST_F(TgdWindowsTest, AStoredPageBeyondTheLastOpensOnStart) {
    const std::string folder = TgdWindowsFolder("page");
    // Page 6 lies beyond the last page, so the view falls back to the Start page, while page 3 in
    // the other file is the results page and is shown as stored.
    const std::string tgd = TgdWindowsSaveAnalysis(folder + "/p6.tgd", kSerialAnalysis, 1, 6);
    const std::string tgd3 = TgdWindowsSaveAnalysis(folder + "/p3.tgd", kSerialAnalysis, 1, 3);
    CTGDApp& app = Start({tgd.c_str()});
    EXPECT_EQ(View().GetPage(), CTGDView::kStartPage);
    EXPECT_TRUE(View().IsControlVisible(CTGDView::kIdBaseButton));
    EXPECT_NE(View().GetStartText().find("Serial analysis"), std::string::npos);
    EXPECT_TRUE(app.OpenAnalysis(tgd3));
    EXPECT_EQ(View().GetPage(), CTGDView::kResultsPage);
    EXPECT_TRUE(View().IsControlVisible(CTGDView::kIdResults));
    EXPECT_FALSE(View().IsControlVisible(CTGDView::kIdBaseButton));
    // Clicking a page tab shows it and keeps it in the analysis.
    ClickPage(CTGDView::kValuesPage);
    EXPECT_EQ(View().GetPage(), CTGDView::kValuesPage);
    // The page is written to the document as well, so it is saved with the analysis and shown when
    // the file is opened again.
    EXPECT_EQ(app.GetDocument()->m_nPage, CTGDView::kValuesPage);
    EXPECT_EQ(View().GetControlText(CTGDView::kIdButton1), "E&dit Value...");
    EXPECT_TRUE(View().IsControlVisible(CTGDView::kIdValues));
}

TEST_F(TgdWindowsTest, CopyPutsTheSelectedProblemsOnTheClipboard) {
    CTGDApp& app = Start({"/TS"});
    CTGDDoc& doc = *app.GetDocument();
    for (const char* name : {"Charge", "Energy"}) {
        CLValDescr value;
        value.m_strName = name;
        doc.m_values.push_back(value);
    }
    for (int step = 0; step < 3; ++step) {
        CLProblem problem(&doc);
        problem.m_nStep = step;
        problem.m_nSubstep = step == 0 ? 0 : 1;
        // The values grow with the step: 1.5 and 10 for the first problem, 3 and 20 for the
        // second, 4.5 and 30 for the third. A wrong row on the clipboard therefore shows up in the
        // text.
        problem.m_results = {CLResult{0, 1.5 * (step + 1), kNoSecondValue},
                             CLResult{0, 10.0 * (step + 1), kNoSecondValue}};
        AddProblem(doc, problem);
    }
    // The problems were added directly to the document, so the view has to be told before its list
    // is read.
    doc.UpdateView();
    ClickPage(CTGDView::kResultsPage);
    CListCtrl& results = View().GetResultsList();
    ASSERT_EQ(results.GetItemCount(), 3);
    // Rows 0 and 2 are chosen and row 1 is left out, which shows that the copy follows the
    // selection and does not take the range between.
    results.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    results.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    Command(kTgdCmdCopy);
    ASSERT_TRUE(OpenClipboard(nullptr));
    auto bytes = GetClipboardData(CF_TEXT);
    CloseClipboard();
    ASSERT_TRUE(bytes.has_value());
    std::string text(bytes->begin(), bytes->end());
    // Cuts the text at its terminating zero, which CF_TEXT data carries and which would spoil the
    // comparison.
    text = text.c_str();
    // Column -1 is the problem's own label, and 0 and 1 are its values. Each cell is followed by a
    // tab, the last one too, so two rows of three cells hold 6 tabs.
    const std::string expected = doc.m_problems[0].GetValueText(-1) + "\t" +
                                 doc.m_problems[0].GetValueText(0) + "\t" +
                                 doc.m_problems[0].GetValueText(1) + "\t\r\n" +
                                 doc.m_problems[2].GetValueText(-1) + "\t" +
                                 doc.m_problems[2].GetValueText(0) + "\t" +
                                 doc.m_problems[2].GetValueText(1) + "\t\r\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 6);
    // Copying on the values page is refused with its message.
    ClickPage(CTGDView::kValuesPage);
    m_messages.clear();
    View().CopyToClipboard();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Copy operation is not supported for this page.");
}

TEST_F(TgdWindowsTest, ValuesMoveAndDeleteCarryTheirResults) {
    CTGDApp& app = Start({"/TS"});
    CTGDDoc& doc = *app.GetDocument();
    for (const char* name : {"A", "B", "C"}) {
        CLValDescr value;
        value.m_strName = name;
        doc.m_values.push_back(value);
    }
    CLProblem problem(&doc);
    // A short result list is lengthened before values move.
    problem.m_results = {CLResult{0, 1, kNoSecondValue}, CLResult{0, 2, kNoSecondValue}};
    AddProblem(doc, problem);
    doc.UpdateView();
    ClickPage(CTGDView::kValuesPage);
    CListCtrl& values = View().GetValuesList();
    // The first two values selected cannot move up: nothing moves.
    values.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    values.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    ClickFormButton(CTGDView::kIdButton3);
    EXPECT_EQ(doc.m_values[0].m_strName, "A");
    // B moves down past C, its result with it.
    values.SetItemState(0, 0, LVIS_SELECTED);
    ClickFormButton(CTGDView::kIdButton4);
    ASSERT_EQ(doc.m_values.size(), 3u);
    EXPECT_EQ(doc.m_values[1].m_strName, "C");
    EXPECT_EQ(doc.m_values[2].m_strName, "B");
    ASSERT_EQ(doc.m_problems[0].m_results.size(), 3u);
    EXPECT_EQ(doc.m_problems[0].m_results[2].m_dValue, 2);
    // Deleting asks, and the results close up.
    for (int i = 0; i < 3; ++i) values.SetItemState(i, 0, LVIS_SELECTED);
    // Removing A leaves C and B. The results lose their first entry, so B's result 2 moves from
    // place 2 back to place 1.
    values.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    m_answer = IDYES;
    m_messages.clear();
    ClickFormButton(CTGDView::kIdButton2);
    ASSERT_EQ(doc.m_values.size(), 2u);
    EXPECT_EQ(doc.m_values[0].m_strName, "C");
    EXPECT_EQ(doc.m_problems[0].m_results[1].m_dValue, 2);
    ASSERT_FALSE(m_messages.empty());
    EXPECT_EQ(m_messages[0], "Are you sure you want to remove value 'A'?");
    EXPECT_EQ(values.GetItemCount(), 2);
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(TgdWindowsTest, DeletingTheOnlyActionOfAStepRenumbersTheSteps) {
    CTGDApp& app = Start({"/TS"});
    auto& doc = *dynamic_cast<CSADoc*>(app.GetDocument());
    for (int i = 0; i < 3; ++i) {
        CLAction action;
        action.m_nKind = 1;
        action.m_nPropertyCode = 4;
        action.m_nOperation = kIncreaseByPercent;
        // The steps carry 10, 20 and 30, so the value tells after the deletion which step was
        // kept.
        action.m_dValue = 10 * (i + 1);
        CLLabel label;
        label.m_strName = "L" + std::to_string(i + 1);
        action.m_labels = {label};
        action.UpdateText();
        CLStep step;
        step.m_nStep = i + 1;
        step.m_actions = {action};
        doc.m_steps.push_back(step);
    }
    doc.UpdateView();
    ClickPage(CTGDView::kKindPage);
    auto& view = dynamic_cast<CSAView&>(View());
    CTreeCtrl& tree = view.GetStepsTree();
    HTREEITEM target = nullptr;
    // Walks the visible items in display order, so an action is found only when its step is
    // expanded. The later loop over siblings visits the steps alone.
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr;
         item = tree.GetNextItem(item, TVGN_NEXTVISIBLE)) {
        // A step's item carries its number times 1000, and its actions count up from there: 2001
        // is the first action of step 2, 2000 the step itself.
        if (tree.GetItemData(item) == 2001) target = item;
    }
    ASSERT_NE(target, nullptr);
    tree.SelectItem(target);
    m_answer = IDYES;
    ClickFormButton(CTGDView::kIdButton3);
    // Step 2 has lost its only action and disappears. The former step 3, recognisable by its value
    // 30, becomes step 2.
    ASSERT_EQ(doc.m_steps.size(), 2u);
    EXPECT_EQ(doc.m_steps[1].m_nStep, 2);
    EXPECT_EQ(doc.m_steps[1].m_actions[0].m_dValue, 30);
    // The tree shows the renumbered steps: no step 3 is left.
    bool step3 = false;
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr;
         item = tree.GetNextSiblingItem(item))
        step3 = step3 || tree.GetItemData(item) == 3000;
    EXPECT_FALSE(step3);
    EXPECT_TRUE(doc.IsModified());
}

// The entries of the menu a right click at `point` of `control` opens, and
// the command `choose` chosen from it (none: the menu is dismissed).
std::vector<MenuInput::OpenItem> RightClickMenu(CWnd* control, CPoint point, UINT choose) {
    // Filled by the posted task while the menu is open. The local variables captured by reference
    // stay valid because the click and the pumping end before the function returns.
    std::vector<MenuInput::OpenItem> shown;
    WinApp::PostTask([&] {
        shown = MenuInput::Items();
        // Escape also closes the menu when the wanted command could not be clicked; otherwise the
        // menu's loop would keep running.
        if (choose == 0 || !MenuInput::ClickItem(choose)) MenuInput::PressKey(VK_ESCAPE);
    });
    InputSim::Click(control, point, true);
    WinApp::PumpUntilIdle();
    return shown;
}

// "text=enabled" per command entry, in menu order.
std::vector<std::string> MenuStates(const std::vector<MenuInput::OpenItem>& items) {
    // Separators are left out, so the expected lists hold the commands alone. The texts keep their
    // ampersands.
    std::vector<std::string> states;
    for (const auto& item : items)
        if (!item.separator) states.push_back(item.text + (item.enabled ? "=on" : "=off"));
    return states;
}

TEST_F(TgdWindowsTest, TheStepsTreeOpensItsMenuOnTheItemUnderThePointer) {
    CTGDApp& app = Start({"/TS"});
    auto& doc = *dynamic_cast<CSADoc*>(app.GetDocument());
    for (int i = 0; i < 2; ++i) {
        CLAction action;
        action.m_nKind = 1;
        action.m_nPropertyCode = 4;
        action.m_nOperation = kIncreaseByPercent;
        action.m_dValue = 10 * (i + 1);
        CLLabel label;
        label.m_strName = "L" + std::to_string(i + 1);
        action.m_labels = {label};
        action.UpdateText();
        CLStep step;
        step.m_nStep = i + 1;
        step.m_actions = {action};
        doc.m_steps.push_back(step);
    }
    doc.UpdateView();
    ClickPage(CTGDView::kKindPage);
    auto& view = dynamic_cast<CSAView&>(View());
    CTreeCtrl& tree = view.GetStepsTree();
    HTREEITEM second = nullptr;
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr;
         item = tree.GetNextSiblingItem(item))
        if (tree.GetItemData(item) == 2000) second = item;
    ASSERT_NE(second, nullptr);

    // Beside the items: nothing is chosen, so only recording is offered.
    CRect client;
    tree.GetClientRect(&client);
    // Four pixels inside the lower right corner lies well below the two steps. The command 0 makes
    // the helper dismiss the menu.
    auto shown = RightClickMenu(&tree, CPoint(client.right - 4, client.bottom - 4), 0);
    EXPECT_EQ(MenuStates(shown),
              (std::vector<std::string>{"Record &Steps...=on", "E&dit...=off", "&Insert...=off",
                                        "Dele&te=off"}));
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);

    // On step 2: the item under the pointer is chosen and Delete removes it.
    CRect rect;
    // The last argument asks for the rectangle of the text alone, so its centre lies on the item
    // and not on the empty part of the row.
    ASSERT_TRUE(tree.GetItemRect(second, &rect, true));
    m_answer = IDYES;
    m_messages.clear();
    // Nothing was selected before this click, so the enabled entries show that the click itself
    // chose step 2. Command 146 then deletes it, and the step with the value 10 is left.
    shown = RightClickMenu(&tree, rect.CenterPoint(), 146);
    EXPECT_EQ(MenuStates(shown),
              (std::vector<std::string>{"Record &Steps...=on", "E&dit...=on", "&Insert...=on",
                                        "Dele&te=on"}));
    ASSERT_EQ(doc.m_steps.size(), 1u);
    EXPECT_EQ(doc.m_steps[0].m_actions[0].m_dValue, 10);
    ASSERT_FALSE(m_messages.empty());
    EXPECT_NE(m_messages[0].find("Step 2"), std::string::npos) << m_messages[0];
}

TEST_F(TgdWindowsTest, TheVariationsListOpensItsMenu) {
    Start({"/TT"});
    CTGDDoc* tolerance = m_app->GetDocument();
    ASSERT_NE(tolerance, nullptr);
    CLVariation variation;
    variation.m_strDescription = "Permittivity of Dielectric";
    tolerance->m_variations = {variation, variation};
    tolerance->m_variations[1].m_strDescription = "Permittivity of Air";
    tolerance->UpdateView();
    ClickPage(CTGDView::kKindPage);
    auto& variations = dynamic_cast<CVariationsView&>(View()).GetVariationsList();
    ASSERT_EQ(variations.GetItemCount(), 2);
    CRect row;
    ASSERT_TRUE(variations.GetItemRect(1, &row, LVIR_BOUNDS));
    m_answer = IDYES;
    // The click lies on the row with index 1, the variation for air. The command deletes it and
    // the one for the dielectric remains.
    const auto shown = RightClickMenu(&variations, CPoint(row.left + 20, row.CenterPoint().y), 32781);
    EXPECT_EQ(MenuStates(shown),
              (std::vector<std::string>{"Add Va&riations...=on", "&Edit...=on", "Dele&te=on"}));
    ASSERT_EQ(tolerance->m_variations.size(), 1u);
    EXPECT_EQ(tolerance->m_variations[0].m_strDescription, "Permittivity of Dielectric");
}

TEST_F(TgdWindowsTest, EditStepChangesItsRepetition) {
    CTGDApp& app = Start({"/TS"});
    auto& doc = *dynamic_cast<CSADoc*>(app.GetDocument());
    CLAction action;
    action.m_nKind = 1;
    action.m_nPropertyCode = 4;
    action.m_dValue = 10;
    action.UpdateText();
    CLStep step;
    step.m_nRepeat = 3;
    step.m_actions = {action};
    doc.m_steps = {step};
    doc.UpdateView();
    ClickPage(CTGDView::kKindPage);
    CTreeCtrl& tree = dynamic_cast<CSAView&>(View()).GetStepsTree();
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item))
        if (tree.GetItemData(item) == 1000) tree.SelectItem(item);
    struct Row {
        const char* name;
        bool whilePossible;
        const char* times;
        bool accepted;
        int repeat;
    };
    // The rows work on the same step one after another, so their order matters: the count stays 3
    // through both refusals, becomes 5, and is still 5 when the last row switches to repeating
    // while possible.
    const Row rows[] = {
        {"0 times refused", false, "0", false, 3},
        {"10001 times refused", false, "10001", false, 3},
        {"5 times", false, "5", true, 5},
        {"while possible keeps the count", true, "", true, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool stayed = false;
        bool timesEnabled = true;
        m_messages.clear();
        WinApp::PostTask([&] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) {
                auto* dialog = dynamic_cast<CRepeatDlg*>(wnd);
                if (dialog == nullptr) continue;
                if (row.whilePossible) {
                    CWnd* radio = dialog->GetDlgItem(CRepeatDlg::kIdWhilePossible);
                    CRect rect;
                    radio->GetClientRect(&rect);
                    // Clicks near the left edge, where the round mark of the radio button is
                    // drawn, at half its height.
                    InputSim::Click(radio, CPoint(6, rect.Height() / 2));
                    WinApp::PumpUntilIdle();
                } else {
                    dialog->SetDlgItemText(CRepeatDlg::kIdTimes, row.times);
                }
                // Read before OK is sent, because an accepted dialog may have no controls left
                // afterwards. Repeating while possible is to disable the count.
                timesEnabled = dialog->GetDlgItem(CRepeatDlg::kIdTimes)->IsWindowEnabled();
                dialog->SendMessage(WM_COMMAND, IDOK);
                stayed = WinApp::IsInModalLoop(dialog);
                // A refused entry leaves the dialog open. Without Cancel the click that opened it
                // would never return.
                if (stayed) dialog->SendMessage(WM_COMMAND, IDCANCEL);
            }
        });
        ClickFormButton(CTGDView::kIdButton1);
        EXPECT_EQ(stayed, !row.accepted);
        EXPECT_EQ(timesEnabled, !row.whilePossible);
        EXPECT_EQ(m_messages.empty(), row.accepted);
        EXPECT_EQ(doc.m_steps[0].m_nRepeat, row.repeat);
        EXPECT_EQ(doc.m_steps[0].m_bRepeatWhilePossible, row.whilePossible);
    }
    std::string stepText;
    // The item is looked up again by its number, because a handle from before the edits need not
    // survive an update of the tree.
    for (HTREEITEM item = tree.GetRootItem(); item != nullptr; item = tree.GetNextSiblingItem(item))
        if (tree.GetItemData(item) == 1000) stepText = tree.GetItemText(item);
    EXPECT_EQ(stepText, "Step 1 : Repeat while possible");
}

TEST_F(TgdWindowsTest, CommandsWithoutABaseProblemSaySo) {
    CTGDApp& app = Start({"/TS"});
    app.GetDocument()->m_strBaseProblem.clear();
    for (int id : {CTGDView::kIdAddValues, CTGDView::kIdKindButton}) {
        SCOPED_TRACE(id);
        m_messages.clear();
        ClickFormButton(id);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], "Please set the base problem first.");
    }
    // A refused command must leave the document untouched, so no step may have been added.
    EXPECT_TRUE(dynamic_cast<CSADoc&>(*app.GetDocument()).m_steps.empty());
}

// The step dialog's Insert needs a place to insert after.
TEST_F(TgdWindowsTest, InsertStepsWithoutAChosenStepSaysSo) {
    Start({"/TS"});
    ClickPage(CTGDView::kKindPage);
    CTreeCtrl& tree = dynamic_cast<CSAView&>(View()).GetStepsTree();
    // Makes sure that nothing is selected, so the Insert button has no place to work from.
    tree.SelectItem(nullptr);
    m_messages.clear();
    ClickFormButton(CTGDView::kIdButton2);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Please select some step or substep to insert after.");
}

}  // namespace
