// The embedded help pane in a docking window of a frame: following the help
// context through the modes (0x20435 shows the topic of 0x70435 in mode 1),
// the mode and switch commands with their profile values, the tool bar,
// and the links the pane handles itself: "examplepath" only from its own
// pages and only inside the examples folder, "mainhelp" to the browser.

#include "app/help_pane.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"
#include "ui/cv_dialog.h"
#include "ui/docking_wnd.h"
#include "ui/help_context.h"

using test_support::TempDir;

namespace {

// The frame doubles as the dock host and owns the help context. Open hands the pane a pointer to
// that same context, so a test can change it directly and the pane reacts.
class HostFrame : public CFrameWindow, public CDockHost {
  public:
    void SetActiveDockingFrame(CDockingFrame* frame) override { active = frame; }
    CDockingFrame* GetActiveDockingFrame() const override { return active; }
    // An id set through the frame lands in the same context that the pane is given, just as a
    // direct call to context.SetContext does.
    void SetHelpContextId(DWORD id) override { context.SetContext(id); }
    // The frame is a member of the fixture, so nothing may delete it when its window is destroyed;
    // the empty body leaves its lifetime to the fixture.
    void PostNcDestroy() override {}
    CDockingFrame* active = nullptr;
    CEmbeddedHelpContext context;
};

// Builds a small help folder, an examples folder and a host window for each test, and records what
// the pane would hand to the program or the browser. SetUp does not open the pane: tests first set
// the context or profile they need, then call Open.
class HelpPaneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        namespace fs = std::filesystem;
        fs::create_directories(dir.Path() / "help");
        fs::create_directories(dir.Path() / "outside");
        fs::create_directories(dir.Path() / "examples" / "magnet");
        fs::create_directories(dir.Path() / "examples" / "magnet_x");
        example = dir.Make("examples/magnet/magnet.pbm", "problem");
        dir.Make("examples/magnet_x/x.pbm", "problem");
        // This file really exists one level above the examples folder. The links with ".." reach
        // it, so their refusal cannot be explained by a missing file.
        dir.Make("secret.pbm", "not an example");
        // Each link stands for one case and ClickLink finds it by its exact href. The escapes are
        // %5C for a backslash, %2F for a slash and %22 for a quote. "magnet/../../secret.pbm"
        // starts inside the examples folder but ends at secret.pbm above it.
        dir.Make("help/index.htm",
                 "<p><a href=\"examplepath:magnet/magnet.pbm\">Magnet</a></p>"
                 "<p><a href=\"examplepath:magnet%5Cmagnet.pbm\">Backslash</a></p>"
                 "<p><a href=\"examplepath:../secret.pbm\">Up</a></p>"
                 "<p><a href=\"examplepath:magnet/../../secret.pbm\">Up inside</a></p>"
                 "<p><a href=\"examplepath:%2Fetc%2Fpasswd\">Absolute</a></p>"
                 "<p><a href=\"examplepath:magnet/a%22b.pbm\">Quote</a></p>"
                 "<p><a href=\"examplepath:magnet/none.pbm\">Missing</a></p>"
                 "<p><a href=\"mainhelp:topic.htm#part\">Main help</a></p>"
                 "<p><a href=\"mainhelp:../secret.htm\">Main help outside</a></p>"
                 "<p><a href=\"its:Calvex.help::/topic.htm\">Its topic</a></p>"
                 "<p><a href=\"topic.htm\">Topic</a></p><p>Index text</p>");
        dir.Make("help/topic.htm", "<p>Topic text</p>");
        // The three dialog pages differ in text, so the text in the pane tells which of the ids
        // ending in 0435 was looked up.
        dir.Make("help/dialog.htm", "<p>Dialog in contents</p>");
        dir.Make("help/ctxdialog.htm", "<p>Dialog in context help</p>");
        dir.Make("help/startdialog.htm", "<p>Dialog in start mode</p>");
        dir.Make("help/window.htm", "<p>Window text</p>");
        dir.Make("help/picture.htm", "<p>Picture options</p>");
        dir.Make("help/start.htm", "<p>Start text</p>");
        // Carries the same link as the index page but lies beside the help folder, so that only
        // the page it is clicked on makes the difference.
        outsidePage = dir.Make("outside/page.htm",
                               "<p><a href=\"examplepath:magnet/magnet.pbm\">Magnet</a></p>");
        // The leading digit of an id goes with the mode and the rest names the window or dialog:
        // 0x7 for mode 1, 0x2 for mode 2, 0x8 for mode 3. The id 0x20435 thus leads to 0x70435,
        // 0x20435 or 0x80435. The ids ending in 0082 share one page.
        ASSERT_TRUE(WriteHelpTables(dir.File("help"), {{0x70080, "/index.htm"},
                                                       {0x70435, "/dialog.htm"},
                                                       {0x20435, "/ctxdialog.htm"},
                                                       {0x80435, "/startdialog.htm"},
                                                       {0x70082, "/window.htm"},
                                                       {0x20082, "/window.htm"},
                                                       {0x80082, "/window.htm"},
                                                       {0x20080, "/topic.htm"},
                                                       {0x70000 + 1149, "/picture.htm"}}));
        ASSERT_TRUE(host.CreateEx(0, kCustomWindowClass, "Main", WS_OVERLAPPED,
                                  CRect(0, 0, 900, 600), nullptr, 0));
        host.ShowWindow(SW_SHOW);
        ASSERT_TRUE(dock.Create(&host, CBRS_ALIGN_RIGHT, AFX_IDW_DOCKING_RIGHT));
        // The docking window is a fixture member too, so it must not delete itself with its
        // window.
        dock.SetSelfDestroying(false);
        // Records the address in place of starting a browser. The previous handler is kept because
        // this one captures the fixture and has to be replaced before the fixture goes.
        shellOpen = SetShellOpenHandler([this](const std::string& address) {
            opened.push_back(address);
            // By the ShellExecute convention a result above 32 means success, so 33 reports an
            // opened page.
            return 33;
        });
    }
    void TearDown() override {
        // The windows go first and pending messages are drained while the fixture's members still
        // exist, since the callbacks given to the pane write to them.
        host.DestroyWindow();
        WinApp::PumpUntilIdle();
        SetShellOpenHandler(shellOpen);
    }

    // Opens the pane over the test's help folder.
    CEmbeddedHelpFrame* Open() {
        HelpPaneServices services;
        // The services point into the fixture, so profile and context have to outlive the pane.
        services.profile = &profile;
        services.context = &host.context;
        services.examplesFolder = dir.File("examples");
        services.openExample = [this](const std::string& path) {
            examples.push_back(path);
            return true;
        };
        // Clears the fixture's pointer when the pane closes, so a test can check for null and no
        // later call goes through a stale pointer.
        services.onClosed = [this] { pane = nullptr; };
        pane = new CEmbeddedHelpFrame(services);
        if (!pane->Create(&host, &dock, dir.File("help"))) {
            // After a failed Create the frame still belongs to the caller, which has to delete it.
            // After a successful one the fixture does not delete it.
            delete pane;
            pane = nullptr;
            return nullptr;
        }
        // Lays out the frame with the new pane and drains the queue, so that texts and link
        // rectangles are read from a settled window.
        host.RecalcLayout();
        WinApp::PumpUntilIdle();
        return pane;
    }
    std::string Text() { return pane->GetControl().GetView().GetPlainText(); }
    std::string Address() { return pane->GetControl().GetView().GetAddress(); }
    // Clicks the first link with exactly this href, using real mouse input to the view. False
    // means that the page has no such link, which keeps a missing link apart from one the pane
    // refused; hence the ASSERT_TRUE around the calls.
    bool ClickLink(const std::string& href) {
        CHtmlView& view = pane->GetControl().GetView();
        for (int i = 0; i < view.GetLinkCount(); ++i) {
            HVLINK link{};
            if (!view.GetLink(i, &link) || href != link.href) continue;
            const CRect r(link.rect);
            // One pixel in from the left edge at half height lies within the link's rectangle
            // whatever the length of its text.
            const CPoint at(r.left + 1, r.top + r.Height() / 2);
            InputSim::WindowMouseDown(&view, at);
            InputSim::WindowMouseUp(&view, at);
            WinApp::PumpUntilIdle();
            return true;
        }
        return false;
    }
    // Asks for the state of the mode commands the way a menu or tool bar does, through
    // CN_UPDATE_COMMAND_UI. The three ids must be consecutive: a check on ID_HELP_MODE_CONTENTS +
    // 1 gives mode 2. Returns 0 if none is checked.
    int ModeChecked() {
        for (UINT id = ID_HELP_MODE_CONTENTS; id <= ID_HELP_MODE_START; ++id) {
            CCmdUI ui;
            ui.m_nID = id;
            pane->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
            if (ui.m_nCheck == 1) return static_cast<int>(id - ID_HELP_MODE_CONTENTS) + 1;
        }
        return 0;
    }

    TempDir dir;
    // Declared after dir because its path comes from there. Members are built in this order and
    // destroyed in reverse, so the temporary folder outlives the rest.
    test_support::ScopedEnv registry{"CALVORA_REGISTRY_ROOT", dir.File("registry").c_str()};
    HostFrame host;
    CDockingWnd dock;
    Profile profile{"Calvora", "Calvex"};
    // Set by Open and cleared by onClosed; null means there is no pane.
    CEmbeddedHelpFrame* pane = nullptr;
    std::string example, outsidePage;
    // The first list is filled by openExample, the second by the shell handler.
    std::vector<std::string> examples, opened;
    ShellOpenHandler shellOpen;
};

TEST_F(HelpPaneTest, FollowsTheContextThroughDialogsInContentsMode) {
    // Set before the pane exists: opening has to show the current context, not wait for the next
    // change.
    host.context.SetContext(0x20082);
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(pane->IsOpen());
    EXPECT_EQ(pane->GetMode(), 1);
    EXPECT_EQ(Text(), "Window text") << "the window's id maps to 0x70082";

    // A dialog of template 1077 opens: 0x20435 shows the topic of 0x70435.
    host.context.Push();
    // 1077 is 0x435, which makes the id 0x20435.
    host.context.SetContext(0x20000 + 1077);
    EXPECT_EQ(pane->GetControl().GetLastContext(), 0x70435u);
    EXPECT_EQ(Text(), "Dialog in contents");
    // The pane's own frame never becomes the context.
    host.context.SetContext(CEmbeddedHelpContext::kPaneFrameId);
    EXPECT_EQ(Text(), "Dialog in contents");
    // Closing the dialog shows the window below again.
    EXPECT_EQ(host.context.Pop(), 0x20082u);
    EXPECT_EQ(Text(), "Window text");
    // An id without a topic keeps the page.
    host.context.SetContext(0x20999);
    EXPECT_EQ(Text(), "Window text");
}

TEST_F(HelpPaneTest, AModalDialogShowsItsTopicUntilItCloses) {
    host.context.SetContext(0x20082);
    // Makes the host's context the one that dialogs report to. It is reset after DoModal because
    // it points into the fixture.
    SetHelpContext(&host.context);
    ASSERT_NE(Open(), nullptr);
    ASSERT_EQ(Text(), "Window text");
    // 1149 is 0x47D, so the dialog's id 0x2047D becomes 0x7047D in mode 1, the table entry for the
    // picture page.
    CCVDialog dialog(1149, &host);  // the picture options
    std::string shown;
    // DoModal does not return until the dialog closes, so the steps are set up beforehand and run
    // inside its loop: the first reads the pane, the second cancels the dialog.
    test_support::ModalScript::Run(
        {[&] { shown = Text(); }, [&] { dialog.SendMessage(WM_COMMAND, IDCANCEL); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    SetHelpContext(nullptr);
    EXPECT_EQ(shown, "Picture options");
    EXPECT_EQ(Text(), "Window text") << "the window below is shown again";
}

TEST_F(HelpPaneTest, ModeCommandsMapTheContextAndKeepTheFlags) {
    host.context.SetContext(0x20435);
    ASSERT_NE(Open(), nullptr);
    const std::string section = LoadResString(kIdsHelpPaneSection);
    const std::string modeKey = LoadResString(kIdsHelpPaneMode);
    const struct {
        UINT command;
        int mode;
        const char* text;
    } rows[] = {
        {ID_HELP_MODE_CONTEXT, 2, "Dialog in context help"},
        {ID_HELP_MODE_START, 3, "Dialog in start mode"},
        {ID_HELP_MODE_CONTENTS, 1, "Dialog in contents"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        pane->SendMessage(WM_COMMAND, row.command);
        EXPECT_EQ(ModeChecked(), row.mode);
        EXPECT_EQ(Text(), row.text);
        // The default of -1 tells a missing value from a stored one. Mode 2 gives 0x1102; the
        // 0x100 in it is the follow switch, which is on here.
        EXPECT_EQ(profile.GetProfileInt(section, modeKey, -1), 0x1100 + row.mode);
    }

    // Follow off: the pane stays; the switch is written with the next mode.
    pane->SendMessage(WM_COMMAND, ID_HELP_FOLLOW);
    EXPECT_FALSE(pane->IsFollowing());
    host.context.SetContext(0x20082);
    EXPECT_EQ(Text(), "Dialog in contents");
    EXPECT_EQ(profile.GetProfileInt(section, modeKey, -1), 0x1101);
    pane->SendMessage(WM_COMMAND, ID_HELP_MODE_CONTEXT);
    // Mode 2 is now stored without the 0x100 of the follow switch: 0x1002 where the loop saw
    // 0x1102.
    EXPECT_EQ(profile.GetProfileInt(section, modeKey, -1), 0x1002);

    // The start-page switch is written at once.
    const std::string startKey = LoadResString(kIdsHelpPaneStartPage);
    EXPECT_TRUE(HelpPaneWantsStartPage(&profile));
    pane->SendMessage(WM_COMMAND, ID_HELP_START_PAGE);
    EXPECT_EQ(profile.GetProfileInt(section, startKey, -1), 0);
    EXPECT_FALSE(HelpPaneWantsStartPage(&profile));
}

TEST_F(HelpPaneTest, TheOptionsButtonOpensTheMenuWithTheStatesChecked) {
    host.context.SetContext(0x20435);
    ASSERT_NE(Open(), nullptr);
    CToolBar* bar = pane->GetControl().GetToolBar();
    ASSERT_NE(bar, nullptr);
    std::vector<MenuInput::OpenItem> items;
    // Waits (a bounded number of turns) for the menu, reads it, chooses.
    std::function<void(int)> choose = [&](int turns) {
        if (!MenuInput::IsOpen()) {
            if (turns > 0) WinApp::PostTask([&, turns] { choose(turns - 1); });
            return;
        }
        // The items are read before the click, so they hold the states from before the choice:
        // contents is still checked although the pane ends in mode 2.
        items = MenuInput::Items();
        MenuInput::ClickItem(ID_HELP_MODE_CONTEXT);
    };
    // Posted before the click on the button, so that the task is already waiting when the menu
    // opens.
    WinApp::PostTask([&] { choose(50); });
    CRect r;
    bar->GetItemRect(bar->CommandToIndex(ID_HELP_OPTIONS), &r);
    InputSim::Click(bar, r.CenterPoint());
    WinApp::PumpUntilIdle();
    ASSERT_EQ(items.size(), 6u);
    auto checked = [&](UINT id) {
        for (const auto& item : items)
            if (item.id == id) return item.checked;
        return false;
    };
    EXPECT_TRUE(checked(ID_HELP_MODE_CONTENTS));
    EXPECT_FALSE(checked(ID_HELP_MODE_CONTEXT));
    EXPECT_TRUE(checked(ID_HELP_START_PAGE));
    EXPECT_TRUE(checked(ID_HELP_FOLLOW));
    EXPECT_EQ(pane->GetMode(), 2) << "the choice reached the pane";
    EXPECT_EQ(Text(), "Dialog in context help");
}

TEST_F(HelpPaneTest, FlagsFromTheProfileChooseTheModeAndHome) {
    // Written before Open, which reads it. The value 3 is mode 3 without the 0x100 of the follow
    // switch.
    profile.WriteProfileInt(LoadResString(kIdsHelpPaneSection), LoadResString(kIdsHelpPaneMode), 3);
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(pane->GetMode(), 3);
    EXPECT_FALSE(pane->IsFollowing());
    EXPECT_EQ(Text(), "Start text") << "no context: the start page (string 20070)";
    host.context.SetContext(0x20435);
    EXPECT_EQ(Text(), "Start text") << "not following";
    // A direct request works even when the pane does not follow the context; in mode 3 it leads to
    // 0x80435.
    EXPECT_EQ(pane->ShowContext(0x20435), S_OK);
    EXPECT_EQ(Text(), "Dialog in start mode");
}

TEST_F(HelpPaneTest, ToolBarGoesHomeBackAndForwardAndCloses) {
    ASSERT_NE(Open(), nullptr);
    CToolBar* bar = pane->GetControl().GetToolBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetCount(), 6);
    // Finds the button by command id, not by position, and drains the queue so the page and button
    // states are current for the next check.
    auto click = [&](UINT id) {
        CRect r;
        bar->GetItemRect(bar->CommandToIndex(id), &r);
        InputSim::Click(bar, r.CenterPoint());
        WinApp::PumpUntilIdle();
    };
    EXPECT_EQ(Text().find("Index text") != std::string::npos, true) << "home of mode 1";
    EXPECT_FALSE(bar->IsButtonEnabled(ID_HELP_BACK));
    ASSERT_TRUE(ClickLink("topic.htm"));
    EXPECT_EQ(Text(), "Topic text");
    EXPECT_TRUE(bar->IsButtonEnabled(ID_HELP_BACK));
    // Going back keeps the topic page in the history, which is what enables the forward button.
    click(ID_HELP_BACK);
    EXPECT_NE(Text().find("Index text"), std::string::npos);
    EXPECT_TRUE(bar->IsButtonEnabled(ID_HELP_FORWARD));
    click(ID_HELP_FORWARD);
    EXPECT_EQ(Text(), "Topic text");
    click(ID_HELP_HOME);
    EXPECT_NE(Text().find("Index text"), std::string::npos);

    const std::string pdf = dir.File("page.pdf");
    // Supplies the path for the printed file in place of asking the user.
    pane->GetControl().askPrintPath = [&] { return pdf; };
    click(ID_HELP_PRINT);
    // file_size throws when the file does not exist, so the test also fails if printing wrote
    // nothing.
    EXPECT_TRUE(std::filesystem::file_size(pdf) > 0);

    // Closing comes last: afterwards pane is null, and neither Text nor the bar pointer may be
    // used.
    click(ID_HELP_CLOSE);
    EXPECT_EQ(pane, nullptr) << "the owner was told the pane is gone";
}

TEST_F(HelpPaneTest, ExampleLinksOpenOnlySafePathsFromHelpPages) {
    ASSERT_NE(Open(), nullptr);
    std::vector<std::string> messages;
    // Collects message texts instead of showing boxes that would wait for a user.
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        messages.push_back(text);
        return kIdOk;
    });
    const std::string index = Address();
    ASSERT_TRUE(ClickLink("examplepath:magnet/magnet.pbm"));
    ASSERT_TRUE(ClickLink("examplepath:magnet%5Cmagnet.pbm"));
    // The pane passes on the resolved path, so the expected one is made canonical too, in case the
    // temporary folder is reached through a symbolic link. The backslash form must yield the same
    // file, hence two equal entries.
    const std::vector<std::string> expected = {std::filesystem::canonical(example).string(),
                                               std::filesystem::canonical(example).string()};
    EXPECT_EQ(examples, expected);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Address(), index) << "the pane keeps its page";

    const char* refused[] = {"examplepath:../secret.pbm", "examplepath:magnet/../../secret.pbm",
                             "examplepath:%2Fetc%2Fpasswd", "examplepath:magnet/a%22b.pbm",
                             "examplepath:magnet/none.pbm"};
    for (const char* href : refused) {
        SCOPED_TRACE(href);
        // Counting from the current size shows that each refused link gives exactly one message.
        const std::size_t before = messages.size();
        ASSERT_TRUE(ClickLink(href));
        EXPECT_EQ(examples.size(), 2u) << "nothing opened";
        EXPECT_EQ(messages.size(), before + 1) << "the refusal is told";
        EXPECT_EQ(Address(), index);
    }

    // The same link on a page that is not the program's help opens nothing.
    ASSERT_TRUE(pane->GetControl().Navigate(outsidePage));
    ASSERT_TRUE(ClickLink("examplepath:magnet/magnet.pbm"));
    EXPECT_EQ(examples.size(), 2u);
    EXPECT_EQ(Address(), "file://" + outsidePage);
}

TEST_F(HelpPaneTest, MainHelpLinksOpenStoreTopicsInTheBrowser) {
    ASSERT_NE(Open(), nullptr);
    std::vector<std::string> messages;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        messages.push_back(text);
        return kIdOk;
    });
    const std::string index = Address();
    ASSERT_TRUE(ClickLink("mainhelp:topic.htm#part"));
    ASSERT_EQ(opened.size(), 1u);
    // The topic is resolved against the store's folder, and the "#part" anchor is kept in the
    // address.
    EXPECT_EQ(opened[0], "file://" + pane->GetStore().GetFolder() + "/topic.htm#part");
    EXPECT_EQ(Address(), index);
    ASSERT_TRUE(ClickLink("mainhelp:../secret.htm"));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(messages.size(), 1u);

    // A compiled-help address shows the topic of our store in the pane.
    ASSERT_TRUE(ClickLink("its:Calvex.help::/topic.htm"));
    EXPECT_EQ(Text(), "Topic text");
    // Both counts are unchanged, so the topic was shown without the browser and without a message.
    EXPECT_TRUE(opened.size() == 1u && messages.size() == 1u);
}

TEST_F(HelpPaneTest, AMissingHelpStoreIsReportedAndNoPaneIsMade) {
    std::vector<std::string> messages;
    ScopedMessageBoxPresenter presenter([&](const std::string& text, unsigned) {
        messages.push_back(text);
        return kIdOk;
    });
    // No profile and no onClosed are given; Create has to fail cleanly without them.
    HelpPaneServices services;
    services.context = &host.context;
    auto* frame = new CEmbeddedHelpFrame(services);
    EXPECT_FALSE(frame->Create(&host, &dock, dir.File("nohelp")));
    EXPECT_FALSE(frame->IsOpen());
    delete frame;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(dir.File("nohelp")), std::string::npos);
    // The frame is already deleted here, so a callback left in the context would lead to a dead
    // object at the next change.
    EXPECT_FALSE(host.context.onChanged) << "nothing follows the context";
}

}  // namespace
