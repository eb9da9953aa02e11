// Multiple-document frames: the MDI client fills the frame's pane, child
// frames are made through WM_MDICREATE (which a subclassed client sees
// first), activation moves with WM_MDIACTIVATE to both children, the
// window menu lists the children, commands reach the active child first,
// and a child's close box asks the child.

#include "platform/win/mdi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiSubWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"

namespace {

std::vector<std::string>* g_log = nullptr;

void Log(const std::string& line) {
    if (g_log != nullptr) g_log->push_back(line);
}

class Child : public CMDIChildWindow {
  public:
    explicit Child(std::string name) : m_name(std::move(name)) {}
    void OnMDIActivate(bool activate, CWnd* activated, CWnd* deactivated) override {
        Log(m_name + (activate ? " on" : " off"));
        CMDIChildWindow::OnMDIActivate(activate, activated, deactivated);
    }
    bool OnCmdMsg(UINT id, int code, void* extra, void* info) override {
        if (code == CN_COMMAND && id == 700) {
            Log(m_name + " command");
            return true;
        }
        return CMDIChildWindow::OnCmdMsg(id, code, extra, info);
    }
    void OnClose() override {
        Log(m_name + " close");
        if (!refuseClose) CMDIChildWindow::OnClose();
    }
    void PostNcDestroy() override {
        Log(m_name + " gone");
        CMDIChildWindow::PostNcDestroy();
    }
    bool refuseClose = false;

  private:
    std::string m_name;
};

class Frame : public CMDIFrameWindow {
  public:
    // The frame's own handlers come after the routing to the active child.
    bool OnCmdMsg(UINT id, int code, void* extra, void* info) override {
        if (CMDIFrameWindow::OnCmdMsg(id, code, extra, info)) return true;
        if (code != CN_COMMAND || (id != 700 && id != 701)) return false;
        Log("frame command " + std::to_string(id));
        return true;
    }
    void PostNcDestroy() override {}
};

// Subclasses the client as a program does to open every window maximised.
class MaximisingClient : public CWnd {
  public:
    bool maximise = false;
    int creates = 0;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_MDICREATE) {
            ++creates;
            if (maximise) reinterpret_cast<MDICREATESTRUCT*>(lParam)->style |= WS_MAXIMIZE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class MdiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        g_log = &log;
        ASSERT_TRUE(frame.LoadFrame(0, WS_OVERLAPPED, nullptr));
        frame.MoveWindow(0, 0, 640, 480);
        frame.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        client.UnsubclassWindow();
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
        g_log = nullptr;
    }

    Child* Open(const std::string& name, DWORD style = WS_VISIBLE) {
        auto* child = new Child(name);
        if (!child->LoadFrame(0, WS_CHILD | style | WS_CAPTION | WS_SYSMENU, &frame)) {
            delete child;
            return nullptr;
        }
        child->SetWindowText(name);
        child->ActivateFrame();
        WinApp::PumpUntilIdle();
        return child;
    }

    // The entries of the frame's first menu-bar pop-up as the user sees it
    // when it opens with the mouse (the window menu lists the windows only
    // then); the menu is closed again.
    std::vector<MenuInput::OpenItem> OpenedMenu() {
        std::vector<MenuInput::OpenItem> items;
        EXPECT_TRUE(MenuInput::OpenMenuBarEntry(frame.m_hWnd, 0));
        WinApp::PumpUntilIdle();
        if (!MenuInput::IsOpen()) {
            ADD_FAILURE() << "the menu did not open";
            return items;
        }
        items = MenuInput::Items();
        MenuInput::PressKey(VK_ESCAPE);
        MenuInput::PressKey(VK_ESCAPE);
        WinApp::PumpUntilIdle();
        return items;
    }

    std::vector<std::string> log;
    Frame frame;
    MaximisingClient client;
};

TEST_F(MdiTest, TheClientFillsThePaneAndHoldsTheChildren) {
    CWnd* mdi = frame.GetMDIClient();
    ASSERT_NE(mdi, nullptr);
    EXPECT_EQ(mdi->GetClassName(), kMdiClientClass);
    CRect pane, area;
    frame.GetClientRect(&pane);
    mdi->GetWindowRect(&area);
    frame.ScreenToClient(&area);
    EXPECT_EQ(area, pane);

    Child* a = Open("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetParent(), mdi);
    EXPECT_EQ(a->GetMDIFrame(), &frame);
    EXPECT_TRUE(a->IsWindowVisible());
    EXPECT_EQ(frame.MDIGetActive(), a);
    EXPECT_EQ(frame.GetActiveFrame(), a);
    // The caption takes room: the client area is smaller than the window.
    CRect window, client;
    a->GetWindowRect(&window);
    a->GetClientRect(&client);
    EXPECT_LT(client.Height(), window.Height());
    EXPECT_EQ(MdiChildren(frame.m_hWndMDIClient), (std::vector<CMDIChildWindow*>{a}));
}

TEST_F(MdiTest, ASubclassedClientSeesTheCreationFirstAndCanMaximise) {
    ASSERT_TRUE(client.SubclassWindow(frame.m_hWndMDIClient));
    client.maximise = true;
    Child* a = Open("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(client.creates, 1);
    bool maximized = false;
    EXPECT_EQ(frame.MDIGetActive(&maximized), a);
    EXPECT_TRUE(maximized);
    EXPECT_NE(a->GetStyle() & WS_MAXIMIZE, 0u);

    frame.MDIRestore(a);
    frame.MDIGetActive(&maximized);
    EXPECT_FALSE(maximized);
    EXPECT_EQ(a->GetStyle() & WS_MAXIMIZE, 0u);
}

TEST_F(MdiTest, ActivationIsAnnouncedToBothChildrenAndPassesOnWhenOneCloses) {
    Child* a = Open("A");
    Child* b = Open("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(frame.MDIGetActive(), b);
    log.clear();

    frame.MDIActivate(a);
    EXPECT_EQ(frame.MDIGetActive(), a);
    EXPECT_EQ(log, (std::vector<std::string>{"B off", "A on"}));

    // Activating the active one again says nothing.
    log.clear();
    a->MDIActivate();
    EXPECT_TRUE(log.empty());

    // The active child goes: the other one is active again.
    a->MDIDestroy();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame.MDIGetActive(), b);
    EXPECT_EQ(log, (std::vector<std::string>{"A off", "B on", "A gone"}));

    // The last one goes: none is active, and it heard so.
    log.clear();
    b->DestroyWindow();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame.MDIGetActive(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"B off", "B gone"}));
}

TEST_F(MdiTest, CommandsReachTheActiveChildBeforeTheFrame) {
    Child* a = Open("A");
    ASSERT_NE(a, nullptr);
    log.clear();
    frame.SendMessage(WM_COMMAND, 700);
    frame.SendMessage(WM_COMMAND, 701);
    EXPECT_EQ(log, (std::vector<std::string>{"A command", "frame command 701"}));
    a->DestroyWindow();
    log.clear();
    frame.SendMessage(WM_COMMAND, 700);
    EXPECT_EQ(log, (std::vector<std::string>{"frame command 700"}));
}

TEST_F(MdiTest, TheWindowMenuListsTheChildrenAndActivatesTheChosenOne) {
    CMenu bar, windows;
    ASSERT_TRUE(bar.CreateMenu());
    ASSERT_TRUE(windows.CreatePopupMenu());
    windows.AppendMenu(MF_STRING, ID_WINDOW_CASCADE, "&Cascade");
    const HMENU windowMenu = windows.Detach();
    bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(windowMenu), "&Window");
    const HMENU barMenu = bar.Detach();
    EXPECT_EQ(frame.MDISetMenu(barMenu, windowMenu), nullptr);
    EXPECT_EQ(GetMenu(frame.m_hWnd), barMenu);

    // What the menu holds is looked at as the user sees it, when it opens:
    // it lists the windows then, not as each one comes, goes or is renamed.
    Child* a = Open("Alpha");
    Child* b = Open("Beta");
    ASSERT_NE(b, nullptr);
    std::vector<MenuInput::OpenItem> shown = OpenedMenu();
    ASSERT_EQ(shown.size(), 4u);  // Cascade, separator, two windows
    EXPECT_TRUE(shown[1].separator);
    EXPECT_EQ(shown[2].text, "&1 Alpha");
    EXPECT_EQ(shown[3].text, "&2 Beta");
    EXPECT_EQ(shown[2].id, AFX_IDM_FIRST_MDICHILD);
    EXPECT_FALSE(shown[2].checked);
    EXPECT_TRUE(shown[3].checked) << "the active window";

    frame.SendMessage(WM_COMMAND, AFX_IDM_FIRST_MDICHILD);
    EXPECT_EQ(frame.MDIGetActive(), a);
    shown = OpenedMenu();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(shown[2].checked);
    EXPECT_FALSE(shown[3].checked);

    // One window fewer: the list shrinks; none: the separator goes too.
    a->DestroyWindow();
    WinApp::PumpUntilIdle();
    shown = OpenedMenu();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].text, "&1 Beta");
    b->DestroyWindow();
    WinApp::PumpUntilIdle();
    shown = OpenedMenu();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, ID_WINDOW_CASCADE);
}

// What each step costs in passes over every window, counted by the layer:
// a new window looks at the others once for its cascade place; activating,
// renaming, maximising in turn and closing one look at none (the window
// menu had listed every window at each of them, and the toolkit's
// restore-and-maximise at each activation had looked for a maximised one
// among all); the window menu lists them once as it opens.
TEST_F(MdiTest, StepsOnManyWindowsListThemAtMostOnce) {
    CMenu bar, windows;
    ASSERT_TRUE(bar.CreateMenu());
    ASSERT_TRUE(windows.CreatePopupMenu());
    windows.AppendMenu(MF_STRING, ID_WINDOW_CASCADE, "&Cascade");
    const HMENU windowMenu = windows.Detach();
    bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(windowMenu), "&Window");
    frame.MDISetMenu(bar.Detach(), windowMenu);
    std::vector<Child*> children;
    for (int i = 0; i < 60; ++i) children.push_back(Open("Window " + std::to_string(i)));
    ASSERT_NE(children.back(), nullptr);
    Child* added = nullptr;

    struct Row {
        const char* name;
        std::function<void()> step;
        std::uint64_t lists;
    };
    const Row rows[] = {
        {"a new window", [&] { added = Open("Added"); }, 1},
        {"another activated", [&] { frame.MDIActivate(children[3]); }, 0},
        {"its frame activated", [&] { children[7]->ActivateFrame(); }, 0},
        {"a new caption", [&] { children[5]->SetWindowText("Renamed"); }, 0},
        {"one maximised", [&] { frame.MDIMaximize(children[9]); }, 0},
        {"another activated while maximised", [&] { frame.MDIActivate(children[11]); }, 0},
        {"a new window while maximised", [&] { Open("Added maximised"); }, 1},
        {"one restored", [&] { frame.MDIRestore(frame.MDIGetActive()); }, 0},
        {"a window not active closed", [&] { children[2]->MDIDestroy(); }, 0},
        {"the window menu opened", [&] { EXPECT_EQ(OpenedMenu().size(), 11u); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WinApp::PumpUntilIdle();
        const std::uint64_t before = MdiChildListsMade();
        row.step();
        WinApp::PumpUntilIdle();
        EXPECT_EQ(MdiChildListsMade() - before, row.lists);
    }
    EXPECT_NE(added, nullptr);
}

TEST_F(MdiTest, AChildsOwnMenuShowsWhileItIsActive) {
    CMenu main, own;
    ASSERT_TRUE(main.CreateMenu());
    ASSERT_TRUE(own.CreateMenu());
    main.AppendMenu(MF_STRING, 1, "&File");
    own.AppendMenu(MF_STRING, 2, "&Model");
    const HMENU mainMenu = main.Detach();
    const HMENU ownMenu = own.Detach();
    frame.MDISetMenu(mainMenu, nullptr);
    frame.m_hMenuDefault = mainMenu;

    auto* a = new Child("A");
    a->SetSharedMenu(ownMenu);
    ASSERT_TRUE(a->LoadFrame(0, WS_CHILD | WS_VISIBLE, &frame));
    a->ActivateFrame();
    EXPECT_EQ(GetMenu(frame.m_hWnd), ownMenu);
    Child* b = Open("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetMenu(frame.m_hWnd), mainMenu);
    frame.MDIActivate(a);
    EXPECT_EQ(GetMenu(frame.m_hWnd), ownMenu);
    b->DestroyWindow();
    a->DestroyWindow();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(GetMenu(frame.m_hWnd), mainMenu);
    DestroyMenu(ownMenu);
}

// Each menu bar lists the windows in its own window pop-up: a child's
// menu brings its list along when it shows, and a menu that opens lists
// the windows under their captions of the moment.
TEST_F(MdiTest, EachMenuBarListsTheWindowsInItsOwnWindowPopup) {
    const auto makeBar = [](UINT windowCommand, HMENU* windowMenu) {
        CMenu bar, windows;
        EXPECT_TRUE(bar.CreateMenu());
        EXPECT_TRUE(windows.CreatePopupMenu());
        windows.AppendMenu(MF_STRING, windowCommand, "&Arrange");
        *windowMenu = windows.Detach();
        bar.AppendMenu(MF_STRING, 1, "&File");
        bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(*windowMenu), "&Window");
        return bar.Detach();
    };
    HMENU mainWindows = nullptr, ownWindows = nullptr;
    const HMENU mainMenu = makeBar(ID_WINDOW_CASCADE, &mainWindows);
    const HMENU ownMenu = makeBar(ID_WINDOW_NEW, &ownWindows);
    EXPECT_EQ(FindWindowMenuPopup(mainMenu), mainWindows);
    EXPECT_EQ(FindWindowMenuPopup(ownMenu), ownWindows);
    frame.MDISetMenu(mainMenu, nullptr);
    frame.m_hMenuDefault = mainMenu;

    const auto listed = [this](HMENU windowMenu) {
        // The menu opens.
        frame.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(windowMenu), 1);
        std::vector<std::string> texts;
        CMenu* menu = CMenu::FromHandle(windowMenu);
        for (int i = 0; i < menu->GetMenuItemCount(); ++i)
            if (menu->GetMenuItemID(i) >= AFX_IDM_FIRST_MDICHILD)
                texts.push_back(menu->GetMenuString(i, MF_BYPOSITION));
        return texts;
    };
    auto* a = new Child("A");
    a->SetSharedMenu(ownMenu);
    ASSERT_TRUE(a->LoadFrame(0, WS_CHILD | WS_VISIBLE, &frame));
    a->SetWindowText("Alpha");
    a->ActivateFrame();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(GetMenu(frame.m_hWnd), ownMenu);
    EXPECT_EQ(listed(ownWindows), std::vector<std::string>{"&1 Alpha"});
    Child* b = Open("Beta");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetMenu(frame.m_hWnd), mainMenu);
    EXPECT_EQ(listed(mainWindows), (std::vector<std::string>{"&1 Alpha", "&2 Beta"}));
    // A caption changed after the window was made.
    b->SetWindowText("Gamma");
    EXPECT_EQ(listed(mainWindows), (std::vector<std::string>{"&1 Alpha", "&2 Gamma"}));
    b->DestroyWindow();
    a->DestroyWindow();
    WinApp::PumpUntilIdle();
    DestroyMenu(ownMenu);
}

TEST_F(MdiTest, TheCloseBoxAsksTheChild) {
    Child* a = Open("A");
    ASSERT_NE(a, nullptr);
    a->refuseClose = true;
    CRect window;
    a->GetWindowRect(&window);
    // The close box sits at the right end of the caption.
    const CPoint closeBox(window.Width() - 10, 10);
    log.clear();
    InputSim::WindowMouseMove(a, closeBox, false);
    InputSim::WindowMouseDown(a, closeBox);
    InputSim::WindowMouseUp(a, closeBox);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"A close"}));
    EXPECT_TRUE(CWnd::IsWindow(a->m_hWnd));

    a->refuseClose = false;
    log.clear();
    InputSim::WindowMouseMove(a, closeBox, false);
    InputSim::WindowMouseDown(a, closeBox);
    InputSim::WindowMouseUp(a, closeBox);
    WinApp::PumpUntilIdle();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "A close");
    EXPECT_EQ(log.back(), "A gone");
    EXPECT_EQ(frame.MDIGetActive(), nullptr);
}

TEST_F(MdiTest, TileAndCascadeLayTheChildrenOut) {
    Child* a = Open("A");
    Child* b = Open("B");
    ASSERT_NE(b, nullptr);
    frame.SendMessage(WM_COMMAND, ID_WINDOW_TILE_HORZ);
    WinApp::PumpUntilIdle();
    CRect ra, rb;
    a->GetWindowRect(&ra);
    b->GetWindowRect(&rb);
    CRect overlap;
    EXPECT_FALSE(overlap.IntersectRect(ra, rb));
    frame.SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);
    WinApp::PumpUntilIdle();
    a->GetWindowRect(&ra);
    b->GetWindowRect(&rb);
    EXPECT_NE(ra.TopLeft(), rb.TopLeft());
    EXPECT_TRUE(overlap.IntersectRect(ra, rb));

    // Cascading maximised windows, and more of them than the area holds
    // steps for: each stays at least two thirds of the client area, inside
    // it, none maximised; the active one ends in front, where it was.
    std::vector<Child*> children = {a, b};
    for (int i = 0; i < 30; ++i) children.push_back(Open("More " + std::to_string(i)));
    frame.MDIMaximize(children.back());
    WinApp::PumpUntilIdle();
    frame.SendMessage(WM_COMMAND, ID_WINDOW_CASCADE);
    WinApp::PumpUntilIdle();
    CRect client;
    frame.GetMDIClient()->GetWindowRect(&client);
    for (Child* child : children) {
        ASSERT_NE(child, nullptr);
        CRect r;
        child->GetWindowRect(&r);
        EXPECT_FALSE(child->IsZoomed());
        EXPECT_GE(r.Width(), client.Width() * 2 / 3 - 1);
        EXPECT_GE(r.Height(), client.Height() * 2 / 3 - 1);
        EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                    r.bottom <= client.bottom);
    }
    EXPECT_EQ(frame.MDIGetActive(), children.back());
}

}  // namespace

namespace {

// A new window without a size of its own opens where the next window of a
// cascade would: below and right of the one before, most of the client
// area, never below two thirds of it and never outside it.
TEST_F(MdiTest, NewWindowsOpenInTheirCascadePlaces) {
    CRect client;
    frame.GetMDIClient()->GetWindowRect(&client);
    std::vector<CRect> places;
    for (int i = 0; i < 12; ++i) {
        Child* child = Open("W" + std::to_string(i));
        ASSERT_NE(child, nullptr);
        WinApp::PumpUntilIdle();
        CRect r;
        child->GetWindowRect(&r);
        SCOPED_TRACE(i);
        EXPECT_GE(r.Width(), client.Width() * 2 / 3 - 1);
        EXPECT_GE(r.Height(), client.Height() * 2 / 3 - 1);
        EXPECT_TRUE(r.left >= client.left && r.top >= client.top && r.right <= client.right &&
                    r.bottom <= client.bottom);
        places.push_back(r);
    }
    // The first fills all but a step; the second sits one step further in.
    EXPECT_GT(places[0].Width(), client.Width() * 3 / 4);
    EXPECT_GT(places[1].left, places[0].left);
    EXPECT_EQ(places[1].left - places[0].left, places[1].top - places[0].top);
}

// A document window keeps the rectangle it returns to while it is
// maximised or minimised, and a window minimised from maximised counts as
// minimised.
TEST_F(MdiTest, APlacementKeepsTheRestoredRectangleThroughMaximiseAndMinimise) {
    Child* a = Open("A");
    ASSERT_NE(a, nullptr);
    a->MoveWindow(20, 30, 200, 150);
    WinApp::PumpUntilIdle();
    WINDOWPLACEMENT normal;
    ASSERT_TRUE(a->GetWindowPlacement(&normal));
    EXPECT_EQ(normal.showCmd, SW_SHOWNORMAL);
    EXPECT_EQ(CRect(normal.rcNormalPosition), CRect(20, 30, 220, 180));

    struct Row {
        const char* name;
        int command;
        UINT showCmd;
        bool zoomed;
        bool iconic;
    };
    const Row rows[] = {
        {"maximised", SW_MAXIMIZE, SW_SHOWMAXIMIZED, true, false},
        {"minimised from maximised", SW_MINIMIZE, SW_SHOWMINIMIZED, false, true},
        {"restored", SW_RESTORE, SW_SHOWNORMAL, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        a->ShowWindow(row.command);
        WinApp::PumpUntilIdle();
        WINDOWPLACEMENT placement;
        ASSERT_TRUE(a->GetWindowPlacement(&placement));
        EXPECT_EQ(placement.showCmd, row.showCmd);
        EXPECT_EQ(CRect(placement.rcNormalPosition), CRect(20, 30, 220, 180));
        EXPECT_EQ(a->IsZoomed(), row.zoomed);
        EXPECT_EQ(a->IsIconic(), row.iconic);
    }
    // Writing back what was read while maximised restores the real size.
    a->ShowWindow(SW_MAXIMIZE);
    WinApp::PumpUntilIdle();
    WINDOWPLACEMENT read;
    ASSERT_TRUE(a->GetWindowPlacement(&read));
    read.showCmd = SW_SHOWNORMAL;
    a->SetWindowPlacement(read);
    WinApp::PumpUntilIdle();
    CRect window;
    a->GetWindowRect(&window);
    EXPECT_EQ(window.Size(), CSize(200, 150));
}

// Where nobody can look at the program (unseen, no display) a document
// window's title reaches its title bar only when a picture is taken or
// users see the program again: the frame's picture, the windows' places and
// their texts are then the seen program's, for titles given at the opening
// and changed later, with the active window in its cascade place or
// maximised.
TEST_F(MdiTest, AnUnseenProgramsTitleBarsShowWhatASeenProgramsShow) {
    if (!WinApp::IsHeadless()) GTEST_SKIP() << "a display: titles go to the title bars at once";
    enum class Then { Picture, SeenAgain };
    struct Row {
        const char* name;
        bool maximise;
        Then then;
    };
    const Row rows[] = {
        {"a picture of the frame", false, Then::Picture},
        {"users see the program again", false, Then::SeenAgain},
        {"a picture, the active window maximised", true, Then::Picture},
        {"seen again, the active window maximised", true, Then::SeenAgain},
    };
    struct Shown {
        std::vector<std::string> texts;
        std::vector<CRect> places;
        CSurface picture;
    };
    const auto run = [&](const Row& row, bool unseen, Shown* out) {
        SetWindowsUnseen(unseen);
        Child* a = Open("coaxial.mod");
        Child* b = Open("Field of coaxial.res, a title too long for its title bar to show whole");
        ASSERT_TRUE(a != nullptr && b != nullptr);
        a->SetWindowText("coaxial.mod (changed)");
        if (row.maximise) frame.MDIMaximize(b);
        WinApp::PumpUntilIdle();
        if (row.then == Then::SeenAgain) {
            SetWindowsUnseen(false);
            WinApp::PumpUntilIdle();
        }
        for (Child* child : {a, b}) {
            out->texts.push_back(child->GetWindowText());
            CRect rect;
            child->GetWindowRect(&rect);
            out->places.push_back(rect);
            child->GetClientRect(&rect);
            out->places.push_back(rect);
        }
        EXPECT_TRUE(frame.RenderToSurface(out->picture));
        SetWindowsUnseen(false);
        b->MDIDestroy();
        a->MDIDestroy();
        WinApp::PumpUntilIdle();
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shown seen, unseen;
        run(row, false, &seen);
        run(row, true, &unseen);
        EXPECT_EQ(unseen.texts, seen.texts);
        EXPECT_EQ(unseen.places, seen.places);
        ASSERT_EQ(unseen.picture.Width(), seen.picture.Width());
        ASSERT_EQ(unseen.picture.Height(), seen.picture.Height());
        int differing = 0;
        for (int y = 0; y < seen.picture.Height(); ++y)
            for (int x = 0; x < seen.picture.Width(); ++x)
                differing += seen.picture.GetPixel(x, y) != unseen.picture.GetPixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

// The title bar's text of the one document window open.
QString ShownDocumentTitle() {
    QString shown;
    int found = 0;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QMdiSubWindow*>(w) != nullptr) {
            shown = w->windowTitle();
            ++found;
        }
    EXPECT_EQ(found, 1);
    return shown;
}

// A title longer than a title bar or the window menu can show is cut once,
// as it is set, to 256 characters ending in an ellipsis, so what the
// toolkit lays out again whenever the windows change (each title bar, the
// window menu) does not grow with the title: 70,000 characters on each of
// 200 windows had kept a program busy for minutes as it was shown again.
// The window keeps its whole text. A character is never split.
TEST_F(MdiTest, ALongTitleIsShownCutOnce) {
    CMenu bar, windows;
    ASSERT_TRUE(bar.CreateMenu());
    ASSERT_TRUE(windows.CreatePopupMenu());
    windows.AppendMenu(MF_STRING, ID_WINDOW_CASCADE, "&Cascade");
    const HMENU windowMenu = windows.Detach();
    bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(windowMenu), "&Window");
    frame.MDISetMenu(bar.Detach(), windowMenu);
    const QString ellipsis(QChar(0x2026));
    std::string grin, eAcute;
    for (int i = 0; i < 1000; ++i) grin += "\xF0\x9F\x98\x80";  // two UTF-16 units each
    for (int i = 0; i < 70000; ++i) eAcute += "\xC3\xA9";
    struct Row {
        const char* name;
        std::string title;
        QString shown;
    } rows[] = {
        {"256 characters, whole", std::string(256, 'A'), QString(256, 'A')},
        {"257 characters", std::string(257, 'A'), QString(255, 'A') + ellipsis},
        {"70,000 characters", std::string(70000, 'B'), QString(255, 'B') + ellipsis},
        {"70,000 two-byte characters", eAcute, QString(255, QChar(0xE9)) + ellipsis},
        {"four-byte characters", grin, QString::fromUtf8(grin.data(), 127 * 4) + ellipsis},
    };
    for (const bool unseen : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (unseen ? ", set unseen and seen again" : ""));
            SetWindowsUnseen(unseen);
            Child* child = Open("short");
            ASSERT_NE(child, nullptr);
            child->SetWindowText(row.title);
            SetWindowsUnseen(false);
            WinApp::PumpUntilIdle();
            EXPECT_EQ(child->GetWindowText(), row.title);
            const QString shown = ShownDocumentTitle();
            EXPECT_LE(shown.size(), 256);
            EXPECT_EQ(shown, row.shown);
            // The window menu as it opens.
            const std::vector<MenuInput::OpenItem> menu = OpenedMenu();
            ASSERT_EQ(menu.size(), 3u);
            EXPECT_EQ(menu[2].text, "&1 " + row.shown.toStdString());
            child->MDIDestroy();
            WinApp::PumpUntilIdle();
        }
    }
}

}  // namespace
