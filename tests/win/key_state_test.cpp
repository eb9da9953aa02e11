// The key state long steps look at (async_key_state.h): a key stays down
// only while the program holds the keyboard, a release held back from the
// windows during a busy step still lets the key up, and each watch of a
// key's presses sees the presses made after it was armed, whatever other
// readers of the key do meanwhile.

#include "platform/win/async_key_state.h"

#include <gtest/gtest.h>

#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "platform/win/win_defs.h"
#include "platform/win/wnd.h"

namespace {

constexpr int kEscape = static_cast<int>(VK_ESCAPE);
constexpr short kDown = static_cast<short>(0x8000);

// A window that counts the key-down messages it receives.
class KeyCountingWnd : public CWnd {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_KEYDOWN) ++keyDowns;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int keyDowns = 0;
};

class KeyStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        for (KeyCountingWnd* w : {&first, &second}) {
            ASSERT_TRUE(w->CreateEx(0, kCustomWindowClass, w == &first ? "First" : "Second",
                                    WS_OVERLAPPED, CRect(0, 0, 200, 150), nullptr, 0));
            w->ShowWindow(SW_SHOW);
        }
        first.SetFocus();
        WinApp::PumpUntilIdle();
        // Nothing held from an earlier test.
        if (IsKeyDown(VK_ESCAPE)) InputSim::KeyUp(&first, VK_ESCAPE);
        WinApp::PumpUntilIdle();
        ASSERT_FALSE(IsKeyDown(VK_ESCAPE));
    }
    void TearDown() override {
        for (KeyCountingWnd* w : {&first, &second})
            if (w->m_hWnd != nullptr) w->DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    KeyCountingWnd first;
    KeyCountingWnd second;
};

// Escape pressed in one window (a dialog that the press closes), its
// release going where the program does not hear it: once another window
// has the keyboard, the key is up, for the window's own handling and for a
// long step's look at it alike.
TEST_F(KeyStateTest, AKeyHeldWhenTheKeyboardMovesOnIsUp) {
    InputSim::KeyDown(&first, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(IsKeyDown(VK_ESCAPE));
    ASSERT_NE(GetAsyncKeyState(kEscape) & kDown, 0);
    second.SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(IsKeyDown(VK_ESCAPE));
    EXPECT_EQ(GetAsyncKeyState(kEscape) & kDown, 0);
    // A key pressed in the window that has the keyboard now is down as
    // usual.
    InputSim::KeyDown(&second, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(IsKeyDown(VK_ESCAPE));
    InputSim::KeyUp(&second, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(IsKeyDown(VK_ESCAPE));
}

// A busy step delivers the waiting events but holds the user's keys back
// from the windows: a press made then counts for the step, and the release
// that came with it lets the key up, also for a key that was down before
// the step.
TEST_F(KeyStateTest, AReleaseHeldBackDuringABusyStepLetsTheKeyUp) {
    InputSim::KeyDown(&first, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    ASSERT_TRUE(IsKeyDown(VK_ESCAPE));
    const int before = first.keyDowns;
    AsyncKeyState::KeyPressWatch watch(kEscape);
    InputSim::QueueKey(&first, VK_ESCAPE);
    AsyncKeyState::StartBusyStep();
    AsyncKeyState::DeliverKeysWhileBusy();
    EXPECT_EQ(first.keyDowns, before) << "the key was held back from the window";
    EXPECT_TRUE(watch.Pressed());
    EXPECT_FALSE(IsKeyDown(VK_ESCAPE));
    EXPECT_EQ(GetAsyncKeyState(kEscape) & kDown, 0);
}

// Two long steps look at Escape, one inside the other (a redraw during a
// mesh build): each sees the presses made after it was armed, whichever
// reads first, and a reader of the shared state takes nothing from them.
// A key held down from before a watch (the press that closed a dialog) is
// no press for it.
TEST_F(KeyStateTest, EachWatchSeesThePressesMadeSinceItWasArmed) {
    AsyncKeyState::KeyPressWatch outer(kEscape);
    InputSim::PressKey(&first, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    AsyncKeyState::KeyPressWatch inner(kEscape);
    EXPECT_FALSE(inner.Pressed()) << "pressed before it was armed";
    EXPECT_EQ(GetAsyncKeyState(kEscape), 1);  // the shared bit, taken here
    EXPECT_TRUE(outer.Pressed());
    EXPECT_TRUE(outer.TakePress());
    EXPECT_FALSE(outer.TakePress()) << "a press is taken once";

    InputSim::PressKey(&first, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(inner.Pressed());
    EXPECT_TRUE(outer.TakePress());
    EXPECT_TRUE(inner.Pressed()) << "the other watch took nothing from it";

    InputSim::KeyDown(&first, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    AsyncKeyState::KeyPressWatch held(kEscape);
    EXPECT_FALSE(held.Pressed());
    InputSim::KeyUp(&first, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(held.Pressed()) << "its release is no press";
    InputSim::PressKey(&first, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(held.Pressed());
    // Another key is another count.
    AsyncKeyState::KeyPressWatch enter(static_cast<int>(VK_RETURN));
    InputSim::PressKey(&first, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_FALSE(enter.Pressed());
}

}  // namespace
