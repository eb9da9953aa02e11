// Modal pop-up menus: the choice comes back to the caller (and to the hidden
// window only), Escape answers 0, and a quit while the menu is open ends
// the wait without being lost. Choices are made with real key presses and
// clicks in the open menu, from tasks that run while it waits.

#include "ui/popup_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/win/win_app.h"

namespace {

constexpr UINT kFirst = 301, kGrayed = 302, kSecond = 303;

// A window that would act on any command reaching it.
class MainWnd : public CWnd {
  public:
    bool OnCommand(WPARAM wParam, LPARAM) override {
        commands.push_back(LOWORD(wParam));
        return true;
    }
    std::vector<UINT> commands;
};

class PopupMenuModalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(main.CreateEx(0, kCustomWindowClass, "Main", WS_OVERLAPPED,
                                  CRect(0, 0, 300, 200), nullptr, 0));
        main.ShowWindow(SW_SHOW);
        ASSERT_TRUE(menu.CreatePopupMenu());
        ASSERT_TRUE(menu.AppendMenu(MF_STRING, kFirst, "&First"));
        ASSERT_TRUE(menu.AppendMenu(MF_STRING | MF_GRAYED, kGrayed, "&Grayed"));
        ASSERT_TRUE(menu.AppendMenu(MF_SEPARATOR));
        ASSERT_TRUE(menu.AppendMenu(MF_STRING, kSecond, "&Second"));
    }
    void TearDown() override { WinApp::PumpUntilIdle(); }

    MainWnd main;
    CMenu menu;
};

TEST_F(PopupMenuModalTest, TheChoiceComesBackAndNoOtherWindowSeesIt) {
    struct Row {
        const char* name;
        std::vector<UINT> keys;
        UINT click;
        UINT answer;
    };
    const Row rows[] = {
        {"Down and Return", {VK_DOWN, VK_RETURN}, 0, kFirst},
        {"past the grayed entry", {VK_DOWN, VK_DOWN, VK_RETURN}, 0, kSecond},
        {"an access key", {'S'}, 0, kSecond},
        {"a click", {}, kSecond, kSecond},
        {"the grayed entry's access key does nothing", {'G', VK_ESCAPE}, 0, 0},
        {"Escape", {VK_ESCAPE}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        main.commands.clear();
        bool open = false;
        WinApp::PostTask([&] {
            open = MenuInput::IsOpen();
            for (UINT key : row.keys) MenuInput::PressKey(key);
            if (row.click != 0) MenuInput::ClickItem(row.click);
        });
        EXPECT_EQ(TrackPopupMenuModal(&menu, CPoint(20, 20)), row.answer);
        EXPECT_TRUE(open);
        EXPECT_FALSE(MenuInput::IsOpen());
        WinApp::PumpUntilIdle();
        EXPECT_TRUE(main.commands.empty());
    }
}

TEST_F(PopupMenuModalTest, TheHiddenWindowsCommandHandlingSeesTheChoice) {
    CWndInvisible hidden;
    bool visible = true, running = false;
    WinApp::PostTask([&] {
        visible = hidden.IsWindowVisible();
        running = hidden.IsRunning();
        MenuInput::PressKey('F');
    });
    EXPECT_EQ(hidden.Track(&menu, CPoint(20, 20)), kFirst);
    EXPECT_FALSE(visible);
    EXPECT_TRUE(running);
    EXPECT_FALSE(hidden.IsRunning());
    EXPECT_EQ(hidden.GetCommand(), kFirst);
    // Asked to be visible, it stays hidden.
    CWndInvisible other;
    ASSERT_TRUE(
        other.CreateEx(0, kCustomWindowClass, "", WS_POPUP | WS_VISIBLE, CRect(), nullptr, 0));
    EXPECT_FALSE(other.GetStyle() & WS_VISIBLE);
    hidden.DestroyWindow();
    other.DestroyWindow();
}

TEST_F(PopupMenuModalTest, AQuitWhileTheMenuIsOpenEndsTheWaitAndStillEndsTheProgramsLoop) {
    UINT answer = 99;
    bool openWhenQuit = false;
    WinApp::PostTask([&] { answer = TrackPopupMenuModal(&menu, CPoint(20, 20)); });
    WinApp::PostTask([&] {
        openWhenQuit = MenuInput::IsOpen();
        PostQuitMessage(7);
    });
    EXPECT_EQ(WinApp::Run(), 7);
    EXPECT_TRUE(openWhenQuit);
    EXPECT_EQ(answer, 0u);
    EXPECT_FALSE(MenuInput::IsOpen());
}

TEST_F(PopupMenuModalTest, AQuitWithNoLoopAroundTheMenuIsPostedAgain) {
    bool openWhenQuit = false;
    WinApp::PostTask([&] {
        openWhenQuit = MenuInput::IsOpen();
        PostQuitMessage(5);
    });
    EXPECT_EQ(TrackPopupMenuModal(&menu, CPoint(20, 20)), 0u);
    EXPECT_TRUE(openWhenQuit);
    EXPECT_FALSE(MenuInput::IsOpen());
    // The program's loop that starts now ends with the quit at once; a
    // second quit behind it keeps a lost one from hanging the test.
    WinApp::PostTask([] { PostQuitMessage(6); });
    const int first = WinApp::Run();
    EXPECT_EQ(first, 5);
    if (first == 5) {
        EXPECT_EQ(WinApp::Run(), 6);
    }
}

}  // namespace
