// The hot-key control: what a user's key presses leave in it, what it shows,
// and what its parent hears.

#include "platform/win/hot_key_ctrl.h"

#include <gtest/gtest.h>

#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

namespace {

// Presses keys on a hot-key control that has the focus and checks the key and modifiers it keeps,
// the text it shows and the EN_CHANGE its parent counts. The rows share one control, so each press
// replaces what the one before left. The second test sets the value from the program and reads it
// back packed in one word.
constexpr UINT kHotKeyId = 77;

class HotKeyParent : public CWnd {
  public:
    bool OnCommand(WPARAM wParam, LPARAM) override {
        if (LOWORD(wParam) == kHotKeyId && HIWORD(wParam) == EN_CHANGE) ++changes;
        return true;
    }
    int changes = 0;
};

class HotKeyCtrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "Keys", WS_OVERLAPPED,
                                    CRect(0, 0, 300, 100), nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        ASSERT_TRUE(hot.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 200, 34), &parent,
                               kHotKeyId));
        hot.SetFocus();
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        // The control is a child window, so it goes with its parent.
        parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    HotKeyParent parent;
    CHotKeyCtrl hot;
};

TEST_F(HotKeyCtrlTest, KeepsWhatThePressesMakeAndShowsIt) {
    struct Row {
        const char* name;
        UINT key;
        UINT modifiers;  // InputSim's bits
        WORD keptKey;
        WORD keptModifiers;
        const char* shown;
    };
    const Row rows[] = {
        {"a letter with Ctrl and Shift", 'J', InputSim::kControl | InputSim::kShift, 'J',
         HOTKEYF_CONTROL | HOTKEYF_SHIFT, "Ctrl + Shift + J"},
        {"a function key alone", VK_F5, 0, VK_F5, 0, "F5"},
        {"a digit with Alt", '7', InputSim::kAlt, '7', HOTKEYF_ALT, "Alt + 7"},
        {"Backspace alone clears it", VK_BACK, 0, 0, 0, "None"},
        {"Delete with Ctrl is a key like others", VK_DELETE, InputSim::kControl, VK_DELETE,
         HOTKEYF_CONTROL, "Ctrl + Delete"},
        {"a typed letter does not become text", 'q', 0, 'Q', 0, "Q"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = parent.changes;
        // As a key code 'q' is 0x71, which is VK_F2, so this row has to be typed as a character.
        // The control must keep the key 'Q'.
        if (row.key == 'q')
            InputSim::TypeText(&hot, "q");
        else
            InputSim::PressKey(&hot, row.key, row.modifiers);
        // Start values that no row expects, so both must have been written by GetHotKey.
        WORD key = 0xFFFF, modifiers = 0xFFFF;
        hot.GetHotKey(key, modifiers);
        EXPECT_EQ(key, row.keptKey);
        EXPECT_EQ(modifiers, row.keptModifiers);
        EXPECT_EQ(hot.GetWindowText(), row.shown);
        EXPECT_GT(parent.changes, before) << "the parent hears of the change";
    }
}

TEST_F(HotKeyCtrlTest, TheProgramsValueShowsAndReadsBackInOneWord) {
    hot.SetHotKey('H', HOTKEYF_CONTROL | HOTKEYF_ALT);
    // The key is in the low byte and the modifiers in the next: 'H' is 0x48 and Ctrl with Alt is
    // 6, which gives 0x0648.
    EXPECT_EQ(hot.GetHotKey(), static_cast<DWORD>('H' | ((HOTKEYF_CONTROL | HOTKEYF_ALT) << 8)));
    EXPECT_EQ(hot.GetWindowText(), "Ctrl + Alt + H");
    hot.SetHotKey(0, 0);
    EXPECT_EQ(hot.GetHotKey(), 0u);
    EXPECT_EQ(hot.GetWindowText(), "None");
}

}  // namespace
