// The main frame: its parts and their ids, where commands go, the context
// bars views show and hide, the prompts its status bar shows, what closing
// writes to the profile, and the stored window position read back at the
// next start.

#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/window_placement.h"
#include "platform/registry/profile.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"

namespace {

using test_support::TempDir;

// A context bar of a fixed height.
class Bar : public CControlBar {
  public:
    // The alignment is written straight into m_dwStyle while no window exists yet; Make creates
    // the window later, under the id kept here.
    explicit Bar(UINT id) : m_id(id) { m_dwStyle = CBRS_ALIGN_TOP; }
    // The window is created visible and with an empty rectangle. Its size is left to
    // CalcDynamicLayout, and the hidden start that the tests expect has to come from the frame,
    // not from this class.
    bool Make(CWnd* parent) {
        return Create(kCustomWindowClass, "", WS_CHILD | WS_VISIBLE, CRect(), parent, m_id);
    }
    // The offered length is taken as the width whatever the layout mode, so the bar fills the row
    // it is given and takes 24 pixels of height.
    CSize CalcDynamicLayout(int length, DWORD) override { return {length, 24}; }

  private:
    UINT m_id;
};

// A view that handles command 700 and counts it.
class CommandCountingView : public CViewWindow {
  public:
    // Returning true claims the command and ends its routing. Other ids, and other codes for 700
    // such as a query for the menu state, are refused without being counted, so the count grows by
    // one for each command delivered.
    bool OnCmdMsg(UINT id, int code, void*, void*) override {
        if (code != CN_COMMAND || id != 700) return false;
        ++commands;
        return true;
    }
    // Nothing resets this count, so a test that sends several commands compares running totals.
    int commands = 0;
};

// A document window with that view.
class CountingChild : public CChildFrame {
  public:
    // Null until OpenChild attaches a view. A child loaded without one, as in the hidden window
    // test, reports 0 commands.
    CommandCountingView* view = nullptr;
    int Commands() const { return view != nullptr ? view->commands : 0; }
};

// Each test gets a fresh main frame, profile folder and set of context bars. The bars are members
// of the fixture while the frame lives on the heap and deletes itself with its window, so TearDown
// must destroy the frame before the members go.
class MainFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        // The profile is pointed at the test's own temporary folder before the frame is loaded, so
        // that what a closing frame writes ends there and the next test starts from an empty
        // store.
        setenv("CALVORA_REGISTRY_ROOT", m_registry.Path().c_str(), 1);
        AppProfile().SetRegistryKey("Calvora");
        AppProfile().SetApplicationName("Calvex");
        // The factory is static state of CMainFrame and captures this fixture. It must be set
        // before LoadFrame for the bars to be there, and cleared in TearDown, or a later frame
        // would call into a fixture that no longer exists.
        CMainFrame::SetContextBarFactory([this](CMainFrame* frame) {
            std::vector<CControlBar*> bars;
            // Only bars whose window could be created are handed over. The pointers lead to
            // fixture members, so the frame must not delete them.
            for (Bar* bar : {&m_model, &m_show, &m_circuit})
                if (bar->Make(frame)) bars.push_back(bar);
            return bars;
        });
        m_frame = new CMainFrame();
        ASSERT_TRUE(m_frame->LoadFrame(128, WS_OVERLAPPED | WS_CAPTION, nullptr));
        SetMainWnd(m_frame);
        m_frame->MoveWindow(40, 30, 800, 600);
        m_frame->ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        // No longer the main window first: destroying the main window ends
        // the program's loop, which would end the next test's loops too.
        SetMainWnd(nullptr);
        // A test may have closed the frame already. It then sets m_frame to null, m_hFrame() gives
        // a null handle, and the destroy is skipped instead of reaching a deleted object.
        if (CWnd::IsWindow(m_hFrame())) m_frame->DestroyWindow();
        CMainFrame::SetContextBarFactory({});
        WinApp::PumpUntilIdle();
        unsetenv("CALVORA_REGISTRY_ROOT");
    }
    HWND m_hFrame() const { return m_frame != nullptr ? m_frame->m_hWnd : nullptr; }

    // Opens a document window with its counting view and makes it the active one. The window is
    // loaded first because the view needs it as parent, and the view is stored in the child before
    // activation so that Commands() can count from the first command. Gives null when the window
    // cannot be loaded.
    CountingChild* OpenChild() {
        auto* child = new CountingChild();
        if (!child->LoadFrame(0, WS_CHILD | WS_VISIBLE, m_frame)) return nullptr;
        child->view = new CommandCountingView();
        child->view->CreateView(child, nullptr);
        child->InitialUpdateFrame(nullptr, true);
        child->ActivateFrame();
        WinApp::PumpUntilIdle();
        return child;
    }

    TempDir m_registry;
    Bar m_model{CMainFrame::kIdModelBar};
    Bar m_show{CMainFrame::kIdShowBar};
    Bar m_circuit{CMainFrame::kIdCircuitBar};
    // Not owned by the fixture: the frame deletes itself when its window is destroyed, so a test
    // that closes it must set this to null.
    CMainFrame* m_frame = nullptr;
};

TEST_F(MainFrameTest, ThePartsHaveTheirIdsAndPlaces) {
    struct Row {
        const char* name;
        UINT id;
    } rows[] = {
        {"standard tool bar", CMainFrame::kIdToolBar},
        {"status bar", CMainFrame::kIdStatusBar},
        {"left docking window", AFX_IDW_DOCKING_LEFT},
        {"right docking window", AFX_IDW_DOCKING_RIGHT},
        {"document area", AFX_IDW_PANE_FIRST},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(m_frame->GetDlgItem(static_cast<int>(row.id)), nullptr);
    }
    EXPECT_EQ(m_frame->GetDlgItem(AFX_IDW_PANE_FIRST), m_frame->GetMDIClient());
    EXPECT_EQ(m_frame->GetLeftDockingWnd()->GetPartner(), m_frame->GetRightDockingWnd());
    // The menu bar of resource 128, and it is the frame's default.
    CMenu* menu = CMenu::FromHandle(GetMenu(m_frame->m_hWnd));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetMenuString(0, MF_BYPOSITION), "&File");
    EXPECT_EQ(m_frame->m_hMenuDefault, menu->m_hMenu);
    // The context bars start hidden; the tool bar spans the width at the top.
    for (Bar* bar : {&m_model, &m_show, &m_circuit}) EXPECT_FALSE(bar->IsWindowVisible());
    CRect client, tools;
    m_frame->GetClientRect(&client);
    m_frame->GetToolBar().GetWindowRect(&tools);
    // GetWindowRect answers in screen coordinates, so the rectangle is brought into the frame's
    // client area. The width, the one measure compared below, is the same in both.
    m_frame->ScreenToClient(&tools);
    EXPECT_EQ(tools.Width(), client.Width());
}

TEST_F(MainFrameTest, TheStatusBarExplainsTheButtonUnderThePointer) {
    CToolBar& tools = m_frame->GetToolBar();
    const auto prompt = [this] { return m_frame->GetStatusBar().GetPaneText(0); };
    EXPECT_EQ(prompt(), "Ready");
    CRect solve, open;
    // The buttons are found by command id and not by position, so rearranging the tool bar does
    // not break the test.
    tools.GetItemRect(tools.CommandToIndex(32701), &solve);
    tools.GetItemRect(tools.CommandToIndex(57601), &open);
    // An empty rectangle would put the pointer at a meaningless point, and the prompt checks below
    // would then fail for the wrong reason.
    ASSERT_FALSE(solve.IsRectEmpty());
    InputSim::MouseMove(&tools, solve.CenterPoint());
    WinApp::PumpUntilIdle();
    EXPECT_EQ(prompt(), "Solve the problem");
    // To the next button, then off the buttons (still over the bar), then
    // off the bar.
    InputSim::MouseMove(&tools, open.CenterPoint());
    WinApp::PumpUntilIdle();
    // The resource string holds the prompt before its line break. Without a break, find gives npos
    // and substr keeps the whole string.
    EXPECT_EQ(prompt(), LoadResString(57601).substr(0, LoadResString(57601).find('\n')));
    InputSim::MouseLeave(&tools);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(prompt(), "Ready");
    InputSim::MouseMove(&tools, solve.CenterPoint());
    CRect bar;
    tools.GetClientRect(&bar);
    // Two pixels from the right end lies past the last button as long as the buttons do not fill
    // the bar, which is as wide as the frame's client area.
    InputSim::MouseMove(&tools, CPoint(bar.right - 2, bar.CenterPoint().y));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(prompt(), "Ready");
}

TEST_F(MainFrameTest, TheStatusBarExplainsTheHighlightedMenuEntry) {
    const auto prompt = [this] { return m_frame->GetStatusBar().GetPaneText(0); };
    // The View menu, whose bar toggles the frame handles itself.
    CMenu* bar = CMenu::FromHandle(GetMenu(m_frame->m_hWnd));
    ASSERT_NE(bar, nullptr);
    int view = 0;
    // The entry is searched by its text, ampersand included. If there is none, the loop stops with
    // view equal to the item count, which is no valid position.
    while (view < bar->GetMenuItemCount() && bar->GetMenuString(view, MF_BYPOSITION) != "&View")
        ++view;
    ASSERT_TRUE(MenuInput::OpenMenuBarEntry(m_frame->m_hWnd, view));
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(MenuInput::IsOpen());
    // Down the menu: each command entry shows its prompt (its string's
    // first line) as it is highlighted.
    std::vector<UINT> commands;
    // The list must follow the stops of the Down key, since the loop below pairs the first press
    // with commands[0] and the second with commands[1]. A pop-up entry placed among the first two
    // stops would break that pairing.
    for (const MenuInput::OpenItem& item : MenuInput::Items())
        if (!item.separator && !item.popup && item.enabled) commands.push_back(item.id);
    ASSERT_GE(commands.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(commands[i]);
        MenuInput::PressKey(VK_DOWN);
        WinApp::PumpUntilIdle();
        const std::string text = LoadResString(commands[i]);
        EXPECT_EQ(prompt(), text.substr(0, text.find('\n')));
        EXPECT_NE(prompt(), "Ready");
    }
    // The first Escape closes the pop-up and leaves the menu bar entry highlighted; the second
    // leaves the menu bar, and only then does the idle text return.
    MenuInput::PressKey(VK_ESCAPE);
    MenuInput::PressKey(VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(prompt(), "Ready");
}

TEST_F(MainFrameTest, SetMessageStringShowsAPromptOrAGivenText) {
    const auto prompt = [this] { return m_frame->GetStatusBar().GetPaneText(0); };
    struct Row {
        const char* name;
        WPARAM id;
        const char* text;
        std::string shown;
    } rows[] = {
        {"a command's prompt, its first line", 32701, nullptr, "Solve the problem"},
        {"a text given by whoever knows the command (an add-in)", 0,
         "Run the add-in's second command", "Run the add-in's second command"},
        {"the idle text", AFX_IDS_IDLEMESSAGE, nullptr, "Ready"},
    };
    // The message returns the id set before it, so the rows depend on their order: the expected
    // answers are the idle id, then 32701, then 0 for the row that gave its own text.
    WPARAM last = AFX_IDS_IDLEMESSAGE;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const LRESULT previous = m_frame->SendMessage(WM_SETMESSAGESTRING, row.id,
                                                      reinterpret_cast<LPARAM>(row.text));
        EXPECT_EQ(prompt(), row.shown);
        EXPECT_EQ(static_cast<WPARAM>(previous), last);
        last = row.id;
    }
}

TEST_F(MainFrameTest, ContextBarsShowOneAtATime) {
    struct Row {
        const char* name;
        UINT id;
        bool model, show, circuit;
    } rows[] = {
        {"show bar", CMainFrame::kIdShowBar, false, true, false},
        {"model bar", CMainFrame::kIdModelBar, true, false, false},
        {"circuit bar", CMainFrame::kIdCircuitBar, false, false, true},
        {"an id that names none hides all", 1234, false, false, false},
    };
    // The rows run on one frame without a reset, so each also checks that the bar of the row
    // before has gone. The last one starts with the circuit bar visible and must leave none.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CMainFrame::ShowContextBar(row.id);
        EXPECT_EQ(m_model.IsWindowVisible(), row.model);
        EXPECT_EQ(m_show.IsWindowVisible(), row.show);
        EXPECT_EQ(m_circuit.IsWindowVisible(), row.circuit);
    }
    CMainFrame::ShowContextBar(CMainFrame::kIdShowBar);
    // Hiding names a bar that is not the one shown, so the show bar must stay.
    CMainFrame::HideContextBar(CMainFrame::kIdModelBar);
    EXPECT_TRUE(m_show.IsWindowVisible());
}

// A closing document hides its bar; the bars stay with the window the user
// works in: while the view that asked for a bar lives (the document that
// closed was somebody else's), or, once that view has gone with its
// document, the bar the active document window's view asked for comes
// back.
TEST_F(MainFrameTest, AClosingDocumentLeavesTheBarsToTheWindowTheUserWorksIn) {
    // In the second row the user's view asks for the model bar, then the closing view takes over
    // with the show bar. Hiding the show bar and destroying its window must bring the model bar
    // back. In the first row no closing window is opened, so the hide request alone must leave the
    // model bar in place.
    struct Row {
        const char* name;
        UINT usersBar;      // asked for by the view of the user's window
        UINT closingBar;    // the closing document's
        bool closingAsked;  // the closing document's view asked last
        bool model, show;   // the bars shown once the document has gone
    } rows[] = {
        {"a document without a window closes beside the user's model view", CMainFrame::kIdModelBar,
         CMainFrame::kIdModelBar, false, true, false},
        {"a document whose view took the bars closes: the user's model view gets its bar back",
         CMainFrame::kIdModelBar, CMainFrame::kIdShowBar, true, true, false},
        {"a model window whose view took the bars closes beside the user's results",
         CMainFrame::kIdShowBar, CMainFrame::kIdModelBar, true, false, true},
        {"the user's own model window closes with nothing else open", 0, CMainFrame::kIdModelBar,
         true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CountingChild* users = row.usersBar != 0 ? OpenChild() : nullptr;
        if (users != nullptr) {
            // ShowContextBar takes only an id and no view, so the test gives the view the focus
            // first to make it the one that asks.
            users->view->SetFocus();
            CMainFrame::ShowContextBar(row.usersBar);
        }
        CountingChild* closing = row.closingAsked ? OpenChild() : nullptr;
        if (closing != nullptr) {
            closing->view->SetFocus();
            ASSERT_EQ(CWnd::GetFocus(), closing->view);
            CMainFrame::ShowContextBar(row.closingBar);
        }
        // The document closes: it hides its bar, then its window goes.
        CMainFrame::HideContextBar(row.closingBar);
        if (closing != nullptr) closing->DestroyWindow();
        if (users != nullptr) users->ActivateFrame();
        WinApp::PumpUntilIdle();
        EXPECT_EQ(m_model.IsWindowVisible(), row.model);
        EXPECT_EQ(m_show.IsWindowVisible(), row.show);
        EXPECT_FALSE(m_circuit.IsWindowVisible());
        if (users != nullptr) users->DestroyWindow();
        // Id 0 names no bar and so hides them all; with the child windows destroyed too, the next
        // row starts clean.
        CMainFrame::ShowContextBar(0);
        WinApp::PumpUntilIdle();
    }
}

TEST_F(MainFrameTest, CommandsGoToTheActiveDocumentWindowUnlessTheFrameKeepsThem) {
    CountingChild* child = OpenChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(m_frame->GetActiveFrame(), child);
    EXPECT_TRUE(CMainFrame::IsOwnCommand(57664));
    EXPECT_FALSE(CMainFrame::IsOwnCommand(700));

    m_frame->SendMessage(WM_COMMAND, 700);
    EXPECT_EQ(child->Commands(), 1);
    // The focus elsewhere in the frame (its tool bar) changes nothing.
    m_frame->GetToolBar().SetFocus();
    m_frame->SendMessage(WM_COMMAND, 700);
    EXPECT_EQ(child->Commands(), 2);
    // While a docking frame has the user's attention, the document window
    // keeps out of the routing.
    m_frame->SetFrameActivationHwnd(m_frame->GetLeftDockingWnd()->m_hWnd);
    // The child is asked directly, not through the frame, to show that it refuses the command
    // itself: false comes back and the view's count stays at 2.
    EXPECT_FALSE(child->OnCmdMsg(700, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(child->Commands(), 2);
    // Activating the document window takes the routing back.
    child->ActivateFrame();
    EXPECT_EQ(m_frame->GetFrameActivationHwnd(), nullptr);
    m_frame->SendMessage(WM_COMMAND, 700);
    EXPECT_EQ(child->Commands(), 3);
}

TEST_F(MainFrameTest, AWindowOpenedHiddenStaysHiddenUntilActivated) {
    auto* hidden = new CountingChild();
    ASSERT_TRUE(hidden->LoadFrame(0, WS_CHILD, m_frame));
    // Loaded without WS_VISIBLE and marked as not to be shown. The mark is what counts: the plain
    // ShowWindow below does not clear it, so activating another window hides this one again, while
    // its own activation lifts it.
    hidden->SetMadeVisible(false);
    CountingChild* shown = OpenChild();
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(hidden->IsWindowVisible());
    hidden->ShowWindow(SW_SHOW);
    shown->ActivateFrame();
    EXPECT_FALSE(hidden->IsWindowVisible()) << "the walk after an activation hides it again";
    hidden->ActivateFrame();
    EXPECT_TRUE(hidden->MayShow());
    EXPECT_TRUE(hidden->IsWindowVisible());
}

TEST_F(MainFrameTest, ClosingWritesThePlacementFolderAndMaximisedFlag) {
    // A place other than the one SetUp chose, so the stored text must come from the moment of
    // closing.
    m_frame->MoveWindow(50, 60, 700, 500);
    WINDOWPLACEMENT placement;
    // The placement must be read now, since the window is gone once the close message has been
    // handled.
    ASSERT_TRUE(m_frame->GetWindowPlacement(&placement));
    const CRect normal(placement.rcNormalPosition);
    // The frame deletes itself with its window: only its handle is asked.
    const HWND handle = m_frame->m_hWnd;
    m_frame->SendMessage(WM_CLOSE);
    m_frame = nullptr;
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(CWnd::IsWindow(handle));
    const std::string section = LoadResString(CMainFrame::kIdsSettingsSection);
    const Profile& profile = AppProfile();
    // Room enough: four ints of at most 11 characters, five signs of punctuation and the final
    // zero make 50.
    char expected[64];
    std::snprintf(expected, sizeof expected, "(%d,%d,%d,%d)", static_cast<int>(normal.left),
                  static_cast<int>(normal.top), static_cast<int>(normal.right),
                  static_cast<int>(normal.bottom));
    // The numbers are corners, not sizes: a window at 50,60 that is 700 wide and 500 high has its
    // right edge at 750 and its bottom at 560.
    EXPECT_EQ(profile.GetProfileString(section, "AppPosition"), expected);
    // The default of -1 tells a value that was never written from a stored 0.
    EXPECT_EQ(profile.GetProfileInt(section, "AppMaximized", -1), 0);
    EXPECT_FALSE(profile.GetProfileString(section, "Folder").empty());
    EXPECT_EQ(profile.GetProfileInt(section, "MDIMaximized", -1), 1);
}

TEST_F(MainFrameTest, ARefusedCloseKeepsTheProgram) {
    // The refusal concerns WM_CLOSE. TearDown still gets rid of the frame because it calls
    // DestroyWindow, which sends no close message.
    m_frame->SetCanCloseHook([] { return false; });
    m_frame->SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(CWnd::IsWindow(m_hFrame()));
}

TEST(WindowPosition, StoredPositionsAreReadStrictlyAndKeptOnTheScreens) {
    const std::vector<CRect> one = {CRect(0, 0, 1280, 1024)};
    const std::vector<CRect> two = {CRect(0, 0, 1280, 1024), CRect(1280, 0, 3200, 1200)};
    struct Row {
        const char* name;
        const char* text;
        const std::vector<CRect>* screens;
        bool ok;
        // Compared only when ok is true; the refused rows leave it empty.
        CRect rect;
    } rows[] = {
        {"on the screen", "(10,20,810,620)", &one, true, CRect(10, 20, 810, 620)},
        {"three numbers", "(10,20,810)", &one, false, {}},
        {"text after it", "(10,20,810,620)x", &one, false, {}},
        {"not numbers", "(a,b,c,d)", &one, false, {}},
        {"empty", "", &one, false, {}},
        {"no width", "(100,100,100,400)", &one, false, {}},
        {"reversed", "(500,500,100,100)", &one, false, {}},
        {"left of every screen", "(-3000,0,-2000,500)", &one, false, {}},
        {"partly off: cut to the screen", "(1000,900,1600,1300)", &one, true,
         CRect(1000, 900, 1280, 1024)},
        {"negative corner, partly on", "(-50,-20,600,400)", &one, true, CRect(0, 0, 600, 400)},
        {"on the second screen", "(1500,100,2500,900)", &two, true, CRect(1500, 100, 2500, 900)},
        {"a screen that has gone", "(1500,100,2500,900)", &one, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Arbitrary numbers that no row expects, so that a write by a refused parse would show.
        RECT rect{1, 2, 3, 4};
        const bool ok = ParseWindowPosition(row.text, *row.screens, &rect);
        EXPECT_EQ(ok, row.ok);
        // A refused text leaves the rectangle alone.
        EXPECT_EQ(CRect(rect), row.ok ? row.rect : CRect(1, 2, 3, 4));
    }
    // The default leaves an eighth of the screen free on each side: 1280 / 8 = 160 and 1024 / 8 =
    // 128, which gives 960 by 768. With no screen known it is 640 by 480 at the origin.
    EXPECT_EQ(DefaultWindowRect(one), CRect(160, 128, 1120, 896));
    EXPECT_EQ(DefaultWindowRect({}), CRect(0, 0, 640, 480));
}

// A window shown for a client goes beside the client's window, on its
// screen, covering none of it wherever the screen has room.
TEST(WindowPosition, AWindowShownForAClientGoesBesideTheClientsWindow) {
    const std::vector<CRect> one = {CRect(0, 0, 1600, 1000)};
    const std::vector<CRect> two = {CRect(0, 0, 1600, 1000), CRect(1600, 0, 3520, 1200)};
    // In the second row 1600 - 900 leaves 700 on the right, so a width of 960 is cut to 700. In
    // the fifth, lining up with the client's top at 800 would end at 1300, so the window moves up
    // to 500 to end at 1000. In the last, the left strip of 100 is the widest; the window would
    // start at -700, is held at 0 and so covers the client.
    struct Row {
        const char* name;
        CSize size;
        CRect client;
        const std::vector<CRect>* screens;
        CRect placed;
        bool covers;
    } rows[] = {
        {"room on the right, the whole window", CSize(800, 600), CRect(0, 100, 500, 700), &one,
         CRect(500, 100, 1300, 700), false},
        {"narrower on the right: as wide as the room", CSize(960, 750), CRect(0, 0, 900, 1000),
         &one, CRect(900, 0, 1600, 750), false},
        {"more room below than on the right", CSize(960, 750), CRect(0, 0, 900, 400), &one,
         CRect(0, 400, 960, 1000), false},
        {"client on the right: the left strip", CSize(800, 600), CRect(1000, 300, 1600, 900), &one,
         CRect(200, 300, 1000, 900), false},
        {"lined up but inside the screen", CSize(600, 500), CRect(0, 800, 800, 1000), &one,
         CRect(800, 500, 1400, 1000), false},
        {"a wide client at the top: below it", CSize(800, 600), CRect(0, 0, 1500, 300), &one,
         CRect(0, 300, 800, 900), false},
        {"a wide client at the bottom: above it", CSize(800, 600), CRect(100, 650, 1600, 1000),
         &one, CRect(100, 50, 900, 650), false},
        {"on the client's screen, the second", CSize(800, 600), CRect(1600, 0, 2400, 1200), &two,
         CRect(2400, 0, 3200, 600), false},
        {"no room anywhere: the side with the most, at the screen's edge", CSize(800, 600),
         CRect(100, 50, 1550, 950), &one, CRect(0, 50, 800, 650), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CRect placed = PlaceBeside(row.size, row.client, *row.screens);
        EXPECT_EQ(placed, row.placed);
        CRect common;
        // IntersectRect is true only for a common area that is not empty. Windows that merely
        // touch, such as one starting at x = 500 beside a client ending there, do not count as
        // covering.
        EXPECT_EQ(common.IntersectRect(placed, row.client), row.covers);
    }
    // Without screens nothing limits the place: the window keeps its full size, starts at the
    // client's right edge and lines up with its top, so 110 + 300 = 410 and 20 + 200 = 220.
    EXPECT_EQ(PlaceBeside(CSize(300, 200), CRect(10, 20, 110, 120), {}), CRect(110, 20, 410, 220));
}

}  // namespace
