// The harmonics add-in inside the running program: registered from
// Spectrel.so, listed as an add-in for the field windows, made in process
// by the add-in manager and given its command, which checks the active
// window before it reads anything; in a field window with a contour it opens
// its own Harmonics dialog, which belongs to the program's main window.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/addin_manager.h"
#include "platform/registry/registry.h"
#include "platform/win/list_ctrl.h"
#include "tests/app/program_scenes.h"
#include "tests/automation/automation_test_support.h"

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
    // model window it stops at its first check, which says so through the
    // program's own message box (the add-in shares the window layer).
    CAddinManager& manager = GetAddinManager();
    ASSERT_EQ(manager.Addins().size(), 1u);
    EXPECT_NE(manager.GetAddin(0).GetObject(), nullptr);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0], "Current window should be a postprocessor window.");
    EXPECT_TRUE(seen.modals.empty());
}

TEST_F(SpectrelAddinTest, InAFieldWindowWithAContourItsDialogBelongsToTheMainWindow) {
    Enter(Scene::Field);
    // A circle round the axis as the field window's contour, drawn through
    // the object model as a script draws it: the add-in reads it back
    // through the same model.
    {
        ComPtr<IDispatch> app;
        app.Attach(GetAddinHost().application());
        ASSERT_TRUE(app);
        Variant problems = test_support::Get(app.Get(), "Problems");
        ASSERT_EQ(problems.vt, VT_DISPATCH);
        Variant problem =
            test_support::Get(problems.pdispVal, "Open", {Variant(dir.File("coaxial.pbm"))});
        ASSERT_EQ(problem.vt, VT_DISPATCH);
        Variant result = test_support::Get(problem.pdispVal, "Result");
        ASSERT_EQ(result.vt, VT_DISPATCH);
        Variant window = test_support::Get(result.pdispVal, "GetFieldWindow", {Variant(1)});
        ASSERT_EQ(window.vt, VT_DISPATCH);
        Variant contour = test_support::Get(window.pdispVal, "Contour");
        ASSERT_EQ(contour.vt, VT_DISPATCH);
        EXPECT_EQ(test_support::Call(contour.pdispVal, "Delete", {Variant(true)}), S_OK);
        auto point = [&](double x, double y) {
            return test_support::Get(app.Get(), "PointXY", {Variant(x), Variant(y)});
        };
        EXPECT_EQ(
            test_support::Call(contour.pdispVal, "AddLineTo", {point(0.015, 0), Variant(0.0)}),
            S_OK);
        EXPECT_EQ(
            test_support::Call(contour.pdispVal, "AddLineTo", {point(-0.015, 0), Variant(180.0)}),
            S_OK);
        EXPECT_EQ(
            test_support::Call(contour.pdispVal, "AddLineTo", {point(0.015, 0), Variant(180.0)}),
            S_OK);
    }
    HWND owner = nullptr;
    std::string forText;
    LRESULT rows = 0;
    onModal = [&](CWnd* dialog) {
        if (CWnd* wnd = dialog->GetOwner()) owner = wnd->GetSafeHwnd();
        if (CWnd* label = dialog->GetDlgItem(208)) forText = label->GetWindowText();
        if (CWnd* list = dialog->GetDlgItem(201)) rows = list->SendMessage(LVM_GETITEMCOUNT);
    };
    const Seen seen = Press('H', InputSim::kControl | InputSim::kShift);
    Press(VK_SHIFT, 0);
    onModal = nullptr;
    EXPECT_TRUE(seen.messages.empty()) << seen.messages.front();
    ASSERT_EQ(seen.modals.size(), 1u) << "the add-in's Harmonics dialog did not open";
    EXPECT_EQ(owner, Main()->GetSafeHwnd());
    EXPECT_EQ(forText, "Voltage");
    EXPECT_GT(rows, 1);
}

}  // namespace
