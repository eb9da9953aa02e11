// Add-ins in the running program: the hive's commands show in the menus of
// the windows they are meant for, their prompts in the status bar, and
// their shortcut, pressed in the model window, starts the add-in program.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/addin_manager.h"
#include "app/main_frame.h"
#include "platform/registry/registry.h"
#include "platform/resources/bitmap_template.h"
#include "platform/win/list_ctrl.h"
#include "platform/win/menu.h"
#include "platform/win/tool_bar.h"
#include "tests/app/program_scenes.h"

namespace {

// Command n of the add-in gets two ids: 15000 + 2n for menus, toolbar and shortcut, and the next
// odd number for its context menu entry. Command1's button would thus be 15002, and Command2's
// context entry is 15005.
constexpr UINT kFirstCommand = 15000;

// Gives each test a hive with one add-in, which the tests reach as GetAddin(0), and a file for it
// to copy.
class AddinProgramTest : public test_support::ProgramScenes {
  protected:
    void SetUp() override {
        // The hive is written before the program starts, as an installer does.
        from = dir.File("sketch in.txt");
        // The blank in one name and the quotes in the other make the copy succeed only if the
        // server command line is split correctly.
        to = dir.File("sketch \"out\".txt");
        // The temporary stream closes at the end of this statement, so the payload is on disk
        // before cp can read it.
        std::ofstream(from) << "payload";
        RegistryKey key = RegistryKey::Create(RegistryHive::LocalMachine,
                                              std::string(AddinsKeyPath()) + "\\Copier");
        key.SetDword("Type", 1);
        key.SetString("Server", "/bin/cp \"" + from + "\" \"" + Escaped(to) + "\"");
        key.SetString("FriendlyName", "Copier");
        key.SetDword("LoadBehavior", 1);
        RegistryKey command = key.CreateSubkey("Command0");
        // The hive holds a backslash and a t as two characters; the menu text is expected to have
        // a real tab there.
        command.SetString("MenuText", "Copy &Sketch\\tCtrl+Shift+J");
        command.SetString("InMenu", "&View");
        command.SetString("StatusLine", "Copies the sketch");
        command.SetDword("ViewFlags", 4);
        command.SetDword("UseShortcut", 1);
        command.SetDword("ShortcutKey", 'J');
        command.SetDword("ShortcutModifiers", 3);
        command.SetDword("ShowInToolbar", 1);
        command.SetDword("ToolbarIconIndex", 40);  // beyond the images: the last one
        // Without bit 1 of its problem flags a command gets no button.
        RegistryKey other = key.CreateSubkey("Command1");
        other.SetString("MenuText", "Elsewhere");
        other.SetDword("ShowInToolbar", 1);
        other.SetDword("ProblemFlags", 1);
        // Offered in every context menu.
        RegistryKey everywhere = key.CreateSubkey("Command2");
        everywhere.SetString("MenuText", "Copy from &Here");
        everywhere.SetDword("ShowInPopup", 1);
        ProgramScenes::SetUp();
    }
    // Puts a backslash before each double quote so that the path can stand inside a quoted
    // argument: a"b becomes a\"b. Other characters, backslashes included, pass unchanged.
    static std::string Escaped(const std::string& text) {
        std::string out;
        for (char ch : text) out += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        return out;
    }
    std::string from, to;
};

TEST_F(AddinProgramTest, CommandsShowWhereTheyBelongAndTheirShortcutRunsThem) {
    Enter(Scene::Empty);
    EXPECT_EQ(MenuText(kFirstCommand), "") << "offered to the model view only";

    Enter(Scene::Model);
    EXPECT_EQ(MenuText(kFirstCommand), "Copy &Sketch\tCtrl+Shift+J");

    Main()->SendMessage(WM_SETMESSAGESTRING, kFirstCommand);
    EXPECT_EQ(Main()->GetStatusBar().GetPaneText(0), "Copies the sketch");

    const Seen seen = Press('J', InputSim::kControl | InputSim::kShift);
    EXPECT_TRUE(seen.messages.empty());
    const int pid = GetAddinManager().GetAddin(0).LastStartedProcess();
    // Zero means nothing was started. Stopping here also matters because waitpid given 0 or -1
    // would wait for other children instead.
    ASSERT_GT(pid, 0);
    int status = -1;
    // cp runs on its own, so the target is read only after it has ended; this also reaps the
    // child.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::string copied;
    std::getline(std::ifstream(to), copied);
    EXPECT_EQ(copied, "payload");
}

TEST_F(AddinProgramTest, ButtonsSitOnTheirBarWithTheirTipAndGoWhenTheAddinIsSwitchedOff) {
    Enter(Scene::Model);
    auto* modelBar = dynamic_cast<CToolBar*>(Main()->FindContextBar(CMainFrame::kIdModelBar));
    ASSERT_NE(modelBar, nullptr);
    const int count = modelBar->GetCount();
    // The separator and the button are the last two items, so at least one item of the bar's own
    // must come before them.
    ASSERT_GE(count, 3);
    EXPECT_EQ(modelBar->GetItemID(count - 1), kFirstCommand);
    EXPECT_EQ(modelBar->GetItemID(count - 2), static_cast<UINT>(ID_SEPARATOR));
    EXPECT_TRUE(modelBar->HasPicture(count - 1));
    const Resources::ToolbarBitmap* images = Resources::FindToolbarBitmap(133);
    ASSERT_NE(images, nullptr);
    ASSERT_EQ(images->count, 27u);
    // The expected pixels come from a scratch toolbar holding image 26, the last of the 27, which
    // is where the index of 40 must end up. They are fetched before the scratch window is
    // destroyed.
    EXPECT_EQ(modelBar->GetPicturePixels(count - 1, true), [&] {
        CToolBar probe;
        probe.Create(Main());
        probe.AddButton(kFirstCommand, 133, 26);
        std::vector<std::uint32_t> pixels = probe.GetPicturePixels(0, true);
        probe.DestroyWindow();
        return pixels;
    }()) << "the icon index beyond the images shows the last image";
    EXPECT_EQ(Main()->GetToolBar().CommandToIndex(kFirstCommand + 2), -1);

    TOOLTIPTEXT tip;
    tip.hdr.hwndFrom = modelBar->m_hWnd;
    tip.hdr.idFrom = kFirstCommand;
    tip.hdr.code = TTN_NEEDTEXT;
    // Stands in for the tooltip control asking the frame for text; the answer comes back in the
    // structure. The tip is the menu text up to the tab, with its ampersand kept.
    Main()->SendMessage(WM_NOTIFY, kFirstCommand, reinterpret_cast<LPARAM>(&tip));
    EXPECT_EQ(tip.text, "Copy &Sketch");

    // What the manager's closing does after an add-in was switched off.
    CAddinManager& manager = GetAddinManager();
    manager.GetAddin(0).m_bEnabled = false;
    manager.BuildAcceleratorTable();
    // Takes the separator away along with the button, hence two items fewer.
    manager.MergeToolbarButtons();
    EXPECT_EQ(modelBar->GetCount(), count - 2);
    EXPECT_EQ(modelBar->CommandToIndex(kFirstCommand), -1);
    EXPECT_EQ(MenuText(kFirstCommand), "");
    const Seen seen = Press('J', InputSim::kControl | InputSim::kShift);
    // The shortcut was not pressed earlier in this test, so zero shows that this press started
    // nothing.
    EXPECT_EQ(manager.GetAddin(0).LastStartedProcess(), 0);
}

TEST_F(AddinProgramTest, TheManagerCommandOpensTheManagerAndItsClosingRebuildsTheButtons) {
    Enter(Scene::Model);
    auto* modelBar = dynamic_cast<CToolBar*>(Main()->FindContextBar(CMainFrame::kIdModelBar));
    ASSERT_NE(modelBar, nullptr);
    const int count = modelBar->GetCount();
    // The user unticks the add-in and presses OK.
    onModal = [](CWnd* dialog) {
        CWnd* list = dialog->GetDlgItem(1003);
        if (list == nullptr) return;
        CRect bounds, label;
        // LVM_GETITEMRECT reads from the left field which part of the item is wanted, then
        // overwrites the rectangle with the result. It must be set before each call.
        bounds.left = LVIR_BOUNDS;
        list->SendMessage(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds));
        label.left = LVIR_LABEL;
        list->SendMessage(LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&label));
        // The check box lies between the item's left edge and its label, so the click goes
        // halfway: with edges at 0 and 20, x is 10.
        InputSim::Click(list, CPoint((bounds.left + label.left) / 2, label.CenterPoint().y));
        InputSim::Click(dialog->GetDlgItem(IDOK), CPoint(3, 3));
    };
    const Seen seen = Menu(1115);
    onModal = nullptr;
    ASSERT_EQ(seen.modals.size(), 1u);
    EXPECT_EQ(seen.modals[0], "Add-in Manager");
    EXPECT_TRUE(seen.messages.empty());
    EXPECT_FALSE(GetAddinManager().GetAddin(0).m_bEnabled);
    EXPECT_EQ(modelBar->GetCount(), count - 2) << "the add-in's button and separator went";
    EXPECT_EQ(MenuText(kFirstCommand), "");
}

TEST_F(AddinProgramTest, TheModelAndFieldViewsOfferTheCommandInTheirContextMenusAndRunIt) {
    constexpr UINT kEverywhere = kFirstCommand + 2 * 2;
    for (const Scene scene : {Scene::Model, Scene::Field}) {
        SCOPED_TRACE(scene == Scene::Model ? "model view" : "field view");
        Enter(scene);
        std::vector<MenuInput::OpenItem> items;
        // Must be queued before the click, since the task has to run while the context menu is
        // open. It fills the local list by reference, so the loop is pumped until idle before the
        // list is read.
        WinApp::PostTask([&items] {
            items = MenuInput::Items();
            MenuInput::ClickItem(kEverywhere + 1);
        });
        CRect client;
        focus->GetClientRect(&client);
        InputSim::Click(focus, client.CenterPoint(), true);
        WinApp::PumpUntilIdle();
        bool offered = false;
        for (const MenuInput::OpenItem& item : items)
            if (item.id == kEverywhere + 1 && item.text == "Copy from &Here" && item.enabled)
                offered = true;
        EXPECT_TRUE(offered) << items.size() << " entries";
        const int pid = GetAddinManager().GetAddin(0).LastStartedProcess();
        ASSERT_GT(pid, 0) << "the chosen entry ran the add-in";
        int status = -1;
        // A process id left over from the first round would fail here, because that child has
        // already been reaped.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(std::filesystem::exists(to));
        // Without this the second round would find the first round's copy and pass even if nothing
        // had been copied.
        std::filesystem::remove(to);
        CloseAll();
    }
}

}  // namespace
