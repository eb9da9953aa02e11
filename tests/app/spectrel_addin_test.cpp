// The harmonics add-in inside the running program: registered from
// Spectrel.so, listed as an add-in for the field windows, made in process
// by the add-in manager and given its command, which checks the active
// window before it reads anything.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/addin_manager.h"
#include "platform/registry/registry.h"
#include "tests/app/program_scenes.h"

namespace {

constexpr UINT kHarmonicsCommand = 15000;

class SpectrelAddinTest : public test_support::ProgramScenes {
  protected:
    void SetUp() override {
        // Registered and listed before the program starts, as an installer does.
        ASSERT_EQ(
            std::system((std::string(CALVORA_REGSVR) + " /s " + CALVORA_SPECTREL_MODULE).c_str()),
            0);
        RegistryKey key = RegistryKey::Create(RegistryHive::LocalMachine,
                                              std::string(AddinsKeyPath()) + "\\Spectrel");
        key.SetDword("Type", 0);
        key.SetString("Server", "CVAddin.Spectrel");
        key.SetString("FriendlyName", "Harmonics browser");
        key.SetDword("LoadBehavior", 1);
        RegistryKey command = key.CreateSubkey("Command0");
        command.SetString("MenuText", "&Harmonics...\\tCtrl+Shift+H");
        command.SetString("InMenu", "&View");
        command.SetDword("UseShortcut", 1);
        command.SetDword("ShortcutKey", 'H');
        command.SetDword("ShortcutModifiers", 3);
        ProgramScenes::SetUp();
    }
};

TEST_F(SpectrelAddinTest, TheCommandRunsInProcessAndEndsInOrderOutsideAFieldWindow) {
    Enter(Scene::Model);
    EXPECT_EQ(MenuText(kHarmonicsCommand), "&Harmonics...\tCtrl+Shift+H");
    const Seen seen = Press('H', InputSim::kControl | InputSim::kShift);
    // The user lets go of Ctrl and Shift: a simulated press leaves them held
    // for the program's key state until the next key without them.
    Press(VK_SHIFT, 0);
    // The add-in was made by its ProgID and its command ended without an
    // automation error (5004-5008 would be the manager's messages); in a
    // model window it stops at its first check.
    CAddinManager& manager = GetAddinManager();
    ASSERT_EQ(manager.Addins().size(), 1u);
    EXPECT_NE(manager.GetAddin(0).GetObject(), nullptr);
    EXPECT_TRUE(seen.messages.empty()) << seen.messages.front();
    EXPECT_TRUE(seen.modals.empty());
}

}  // namespace
