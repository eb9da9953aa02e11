// The add-in manager's dialogs worked as a user works them: clicks on
// buttons, the list's check boxes and tabs, typed texts and pressed keys,
// with questions answered by the scripted message boxes. What the dialogs
// wrote is read back from the hive.

#include "app/addin_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/registry/registry.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/property_sheet.h"
#include "platform/win/win_app.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"
#include "tests/win/modal_script.h"
#include "ui/help_context.h"

namespace {

using Step = std::function<void()>;

// Fixture for scripted runs of the manager's dialogs. A test writes add-in records, calls
// manager.LoadAll itself, and hands RunManager a list of steps; each step finds its window by
// caption and works it through the static helpers. Message boxes go to a presenter that records
// the text and replies with the answer member, so a box needs no step of its own. Steps mostly
// copy what they see into the test's locals, and the checks follow once RunManager has returned.
class AddinDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        // The lambda reads the answer member when a question comes up, so a step can change the
        // reply between two clicks.
        m_oldPresenter = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            messages.push_back(text);
            return answer;
        });
        // A fresh host drops callbacks that an earlier test may have set.
        GetAddinHost() = AddinHost{};
    }
    void TearDown() override {
        // The presenter holds this fixture's pointer and has to be gone before the fixture is.
        SetMessageBoxPresenter(m_oldPresenter);
        // Runs what is still posted while the members that queued tasks may touch are alive.
        WinApp::PumpUntilIdle();
    }

    // Create rather than Open, so the helper serves both to write a new record and to change one
    // that is there already.
    static RegistryKey AddinKey(const std::string& name) {
        return RegistryKey::Create(RegistryHive::LocalMachine,
                                   std::string(AddinsKeyPath()) + "\\" + name);
    }
    // Writes a record whose key name equals its server, with a single command. The shortcut is 'U'
    // with modifiers 2, which stands for Ctrl; adding Shift makes 3, as the Ctrl + Shift + K test
    // shows. There is no friendly name, so the add-in is shown under its server name.
    static void WriteAddin(const std::string& server, const std::string& menuText,
                           bool enabled = true) {
        RegistryKey key = AddinKey(server);
        key.SetDword("Type", 0);
        key.SetString("Server", server);
        key.SetDword("LoadBehavior", enabled ? 1 : 0);
        RegistryKey command = key.CreateSubkey("Command0");
        command.SetString("MenuText", menuText);
        command.SetDword("UseShortcut", 1);
        command.SetDword("ShortcutKey", 'U');
        command.SetDword("ShortcutModifiers", 2);
    }
    // A missing key, a missing value and an empty value all read as empty text. The removal test
    // relies on this when it reads the server of a record that is gone.
    static std::string HiveText(const std::string& key, const char* value) {
        return RegistryKey::Open(RegistryHive::LocalMachine,
                                 std::string(AddinsKeyPath()) + "\\" + key)
            .GetString(value)
            .value_or(std::string());
    }
    // The fallback 0xDEAD is 57005, which no test expects, so a missing value fails the comparison
    // instead of passing as 0. The cast makes stored flags signed again: 0xFFFFFFFF reads as -1.
    static std::int32_t HiveNumber(const std::string& key, const char* value) {
        return static_cast<std::int32_t>(
            RegistryKey::Open(RegistryHive::LocalMachine, std::string(AddinsKeyPath()) + "\\" + key)
                .GetDword(value)
                .value_or(0xDEAD));
    }

    // The modal window of that caption, null when none runs.
    static CWnd* Modal(const std::string& caption) {
        // The caption is what tells the windows apart, so two running windows of the same caption
        // would give the first one listed. Tests also take a null result as proof that a dialog
        // has closed.
        for (CWnd* wnd : WinApp::RunningModalWindows())
            if (wnd->GetWindowText() == caption) return wnd;
        return nullptr;
    }
    // A control of a dialog, or of the shown page of a sheet.
    static CWnd* Item(CWnd* dialog, int id) {
        // Passing null through lets Click, Type and Choose fail on their own assertion when the
        // window was not found.
        if (dialog == nullptr) return nullptr;
        // Sheet pages are child dialogs, class "#32770", so the search goes one level down into
        // them. A control that sits directly on the dialog is matched by its id first, when the
        // walk reaches it.
        for (CWnd* page = dialog->GetWindow(GW_CHILD); page != nullptr;
             page = page->GetWindow(GW_HWNDNEXT)) {
            if (page->GetDlgCtrlID() == id && page->GetClassName() != "#32770") return page;
            // Hidden pages are skipped, so a control on another tab is not found until ClickTab
            // has shown its page.
            if (page->GetClassName() != "#32770" || !page->IsWindowVisible()) continue;
            if (CWnd* control = page->GetDlgItem(id)) return control;
        }
        return nullptr;
    }
    static void Click(CWnd* dialog, int id) {
        CWnd* control = Item(dialog, id);
        // A failed ASSERT leaves just this helper; the calling step goes on with its next line.
        ASSERT_NE(control, nullptr) << id;
        InputSim::Click(control, CPoint(3, 3));
    }
    // A click whose command opens a modal window: posted, so that the
    // script's next step runs inside that window's loop.
    static void ClickLater(CWnd* dialog, int id) {
        // The control is looked up when the task runs, not here. The dialog pointer is kept as it
        // is, so the dialog must still be open by then; a null one shows up as a failed lookup
        // inside Click.
        WinApp::PostTask([dialog, id] { Click(dialog, id); });
    }
    static void Type(CWnd* dialog, int id, const std::string& text) {
        CWnd* box = Item(dialog, id);
        ASSERT_NE(box, nullptr) << id;
        box->SetFocus();
        // Selecting from 0 to -1 marks the whole text, so the typing replaces what the box held
        // instead of adding to it.
        box->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(box, text);
    }
    // Moves a drop-down list's choice with the arrow keys until it shows `text`.
    static void Choose(CWnd* dialog, int id, const std::string& text) {
        CWnd* combo = Item(dialog, id);
        ASSERT_NE(combo, nullptr) << id;
        combo->SetFocus();
        // Home goes to the first entry, then Down is pressed at most once per entry. Keys are used
        // because setting the choice by message would, by the Win32 rules, send the dialog no
        // change notification, and the dialog reacts to the choice.
        InputSim::PressKey(combo, VK_HOME);
        const auto count = static_cast<int>(combo->SendMessage(CB_GETCOUNT));
        for (int i = 0; i < count && combo->GetWindowText() != text; ++i)
            InputSim::PressKey(combo, VK_DOWN);
        // Reached with another text showing when the list has no such entry.
        ASSERT_EQ(combo->GetWindowText(), text);
    }
    static CRect Row(CWnd* list, int row, int part) {
        CRect r;
        // LVM_GETITEMRECT reads the wanted part, such as LVIR_LABEL, from the left field and then
        // overwrites the rectangle, so this must be set before the message goes out.
        r.left = part;
        list->SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    // Reads one column from top to bottom; the buffer holds 255 characters and the closing zero.
    // Callers use the result both for the texts and for counting rows.
    static std::vector<std::string> Rows(CWnd* list, int column = 0) {
        std::vector<std::string> out;
        const auto count = static_cast<int>(list->SendMessage(LVM_GETITEMCOUNT));
        for (int i = 0; i < count; ++i) {
            char text[256] = {};
            LVITEM item;
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            list->SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(i),
                              reinterpret_cast<LPARAM>(&item));
            out.push_back(text);
        }
        return out;
    }
    static bool Ticked(CWnd* list, int row) {
        // The state image number sits in bits 12 to 15: image 1 is an empty check box and image 2
        // a ticked one. A ticked row gives 0x2000, and 0x2000 >> 12 is 2.
        return (list->SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(row),
                                  LVIS_STATEIMAGEMASK) >>
                12) == 2;
    }
    static void ClickTab(CWnd* sheet, int index) {
        CWnd* tabs = sheet->GetDlgItem(kSheetTabId);
        ASSERT_NE(tabs, nullptr);
        CRect r;
        // The tab's place is asked from the control, so the click lands on it whatever the width
        // of its label.
        tabs->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(&r));
        InputSim::Click(tabs, r.CenterPoint());
    }

    // Runs the manager with the steps. A step that fails leaves its window
    // open: the last step cancels what still runs, so the test ends.
    void RunManager(std::vector<Step> steps) {
        // The step goes at the end of the list, where it finds nothing left to cancel if the
        // script closed its windows. It goes through all of them because a sheet or command dialog
        // may still be open over the manager.
        steps.push_back([] {
            for (CWnd* wnd : WinApp::RunningModalWindows()) WinApp::EndModalLoop(wnd, IDCANCEL);
        });
        // The script has to be in place first: the next call does not return until the manager is
        // closed, and the steps run inside its modal loop.
        test_support::ModalScript::Run(std::move(steps));
        RunAddinManagerDialog(manager, nullptr);
        WinApp::PumpUntilIdle();
    }

    // Declared before m_root, whose initialiser needs the folder's path. Members are destroyed in
    // reverse order, so the folder outlives both the variable that points into it and the manager.
    test_support::TempDir m_dir;
    test_support::ScopedEnv m_root{"CALVORA_REGISTRY_ROOT", m_dir.File("registry").c_str()};
    MessageBoxPresenter m_oldPresenter;
    std::vector<std::string> messages;
    // The reply given to the next question; steps change it to IDNO and back.
    int answer = IDYES;
    CAddinManager manager;
};

// Follows one new add-in through four windows: manager, sheet, class list and command dialog. A
// step ends where its last click opens or closes a window, since the next step has to find the
// window that is then in front. The refusals on the way check that the sheet and the command
// dialog stay open with their contents.
TEST_F(AddinDialogsTest, ANewAddinIsCheckedPageByPageAndWrittenWithItsCommand) {
    WriteAddin("Alpha.Addin", "Alpha");
    for (const char* progId : {"Sketch.Import.1", "Sketch.Import.2"}) {
        // The version digit at the end of the ProgID completes the class id, so "Sketch.Import.2"
        // gets an id ending in 2 and the two classes stay distinct.
        const std::string clsid = std::string("{00000000-0000-0000-0000-00000000000") +
                                  progId[std::strlen(progId) - 1] + "}";
        RegistryKey key = RegistryKey::Create(RegistryHive::ClassesRoot, "CLSID\\" + clsid);
        key.CreateSubkey("ProgID").SetString("", progId);
        // This subkey is what gets the class into the list.
        key.CreateSubkey("Programmable");
    }
    manager.LoadAll();

    std::vector<std::string> listed, classes, commandRows, newRows;
    std::string description, label, server, shownKey;
    std::size_t messagesBeforeCommand = 0;
    RunManager({
        [&] {
            CWnd* dlg = Modal("Add-in Manager");
            ASSERT_NE(dlg, nullptr);
            // Control ids repeat between windows: 1003 is the add-in list here and the server box
            // on the sheet.
            listed = Rows(Item(dlg, 1003));
            EXPECT_TRUE(Ticked(Item(dlg, 1003), 0));
            description = Item(dlg, 1120)->GetWindowText();
            // Posted, because the new sheet runs its own modal loop; a direct click would not
            // return until that sheet closed. In the manager 1047 adds an add-in, on the sheet it
            // adds a command.
            ClickLater(dlg, 1047);
        },
        [&] {
            CWnd* sheet = Modal(LoadResString(5018));
            ASSERT_NE(sheet, nullptr);
            label = Item(sheet, 1271)->GetWindowText();
            ClickLater(sheet, 1002);
        },
        [&] {
            CWnd* dlg = Modal("Add-in Classes");
            ASSERT_NE(dlg, nullptr);
            CWnd* list = Item(dlg, 1037);
            for (int i = 0; i < static_cast<int>(list->SendMessage(LB_GETCOUNT)); ++i) {
                char text[128] = {};
                list->SendMessage(LB_GETTEXT, static_cast<WPARAM>(i),
                                  reinterpret_cast<LPARAM>(text));
                classes.push_back(text);
            }
            // The point lies in the first row. The double click picks the class and closes the
            // list, so the next step already finds the name in the sheet's server box.
            InputSim::SystemDoubleClick(list, CPoint(12, 8));
        },
        [&] {
            CWnd* sheet = Modal(LoadResString(5018));
            ASSERT_NE(sheet, nullptr);
            server = Item(sheet, 1003)->GetWindowText();
            // OK without a command is refused and keeps the sheet.
            Click(sheet, IDOK);
            EXPECT_NE(Modal(LoadResString(5018)), nullptr);
            // Taken before the command dialog opens, which shows that the first message came from
            // the sheet and the second from the dialog.
            messagesBeforeCommand = messages.size();
            ClickLater(sheet, 1047);
        },
        [&] {
            CWnd* dlg = Modal("Add-in Command");
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(Item(dlg, 1010)->GetWindowText(), LoadResString(5020));
            EXPECT_TRUE(Item(dlg, 1013)->IsWindowVisible())
                << "every view: the pop-up choice shows";
            Type(dlg, 1009, "Import &Sketch");
            Choose(dlg, 1010, LoadResString(5021));
            Click(dlg, IDOK);  // the Show menu wants view flags 8: refused
            EXPECT_NE(Modal("Add-in Command"), nullptr);
            // This view choice is stored as view flags 8, the value the Show menu asks for. Once a
            // single view is chosen the pop-up choice 1013 hides.
            Choose(dlg, 1006, LoadResString(5029));
            EXPECT_FALSE(Item(dlg, 1013)->IsWindowVisible());
            Item(dlg, 1016)->SetFocus();
            InputSim::PressKey(Item(dlg, 1016), 'K', InputSim::kControl | InputSim::kShift);
            shownKey = Item(dlg, 1016)->GetWindowText();
            // The icon list 1019 stays disabled until the toolbar box 1014 is ticked, so the click
            // has to come before the choice.
            EXPECT_FALSE(Item(dlg, 1019)->IsWindowEnabled());
            Click(dlg, 1014);
            EXPECT_TRUE(Item(dlg, 1019)->IsWindowEnabled());
            // The list counts from 1 and the hive from 0: choosing "3" is stored as
            // ToolbarIconIndex 2.
            Choose(dlg, 1019, "3");
            Click(dlg, IDOK);
        },
        [&] {
            CWnd* sheet = Modal(LoadResString(5018));
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(Modal("Add-in Command"), nullptr);
            CWnd* list = Item(sheet, 1035);
            // Columns 0, 1 and 2 hold the command's text, its menu and its view.
            commandRows = {Rows(list, 0)[0], Rows(list, 1)[0], Rows(list, 2)[0]};
            // The name and description boxes are on the second page, and Item finds nothing on a
            // page that is not shown.
            ClickTab(sheet, 1);
            Type(sheet, 1107, "Sketches");
            Type(sheet, 1039, "Brings sketches in");
            ClickTab(sheet, 0);
            Click(sheet, IDOK);
        },
        [&] {
            CWnd* dlg = Modal("Add-in Manager");
            ASSERT_NE(dlg, nullptr);
            newRows = Rows(Item(dlg, 1003));
            // Nothing was clicked in the list since the sheet closed, so this text also shows that
            // the new add-in became the selected one.
            description = Item(dlg, 1120)->GetWindowText();
            Click(dlg, IDOK);
        },
    });
    EXPECT_EQ(Modal("Add-in Manager"), nullptr) << "the script closed the manager";
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha.Addin"}));
    EXPECT_EQ(label, LoadResString(5016));
    EXPECT_EQ(classes, (std::vector<std::string>{"Sketch.Import"}))
        << "two versions of a class show once, without their version";
    EXPECT_EQ(server, "Sketch.Import");
    // Fatal, because the next lines index the first two messages.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0], LoadResString(5013));
    EXPECT_EQ(messagesBeforeCommand, 1u);
    EXPECT_EQ(messages[1], LoadResString(5002));
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(shownKey, "Ctrl + Shift + K");
    EXPECT_EQ(commandRows, (std::vector<std::string>{"Import &Sketch", LoadResString(5021),
                                                     LoadResString(5029)}));
    EXPECT_EQ(newRows, (std::vector<std::string>{"Alpha.Addin", "Sketches"}));
    EXPECT_EQ(description,
              "Brings sketches in\r\n" + FormatResString(5033, {std::string("Sketch.Import")}));

    // The hive holds the new add-in; the manager sorted and numbered it.
    EXPECT_EQ(HiveText("Sketch.Import", "FriendlyName"), "Sketches");
    EXPECT_EQ(HiveNumber("Sketch.Import", "LoadBehavior"), 1);
    EXPECT_EQ(HiveText("Sketch.Import\\Command0", "MenuText"), "Import &Sketch");
    EXPECT_EQ(HiveText("Sketch.Import\\Command0", "InMenu"), LoadResString(5021));
    EXPECT_EQ(HiveNumber("Sketch.Import\\Command0", "ViewFlags"), 8);
    EXPECT_EQ(HiveNumber("Sketch.Import\\Command0", "ShortcutKey"), 'K');
    // Ctrl counts 2 and Shift 1, together 3.
    EXPECT_EQ(HiveNumber("Sketch.Import\\Command0", "ShortcutModifiers"), 3);
    EXPECT_EQ(HiveNumber("Sketch.Import\\Command0", "UseShortcut"), 1);
    EXPECT_EQ(HiveNumber("Sketch.Import\\Command0", "ShowInToolbar"), 1);
    EXPECT_EQ(HiveNumber("Sketch.Import\\Command0", "ToolbarIconIndex"), 2);
    ASSERT_EQ(manager.Addins().size(), 2u);
    EXPECT_EQ(manager.Addins()[1].DisplayName(), "Sketches");
    // Ids start at 15000 and leave 40 for an add-in, so the first command of the second one, at
    // index 1, gets 15000 + 40.
    EXPECT_EQ(manager.Addins()[1].m_commands[0].m_nCommandId, 15040);
}

TEST_F(AddinDialogsTest, UntickingAndOkWritesOnlyTheSwitchAndDropsTheShortcut) {
    WriteAddin("Alpha.Addin", "Alpha");
    manager.LoadAll();
    // Shows that the shortcut was there at the start; without this the null table at the end would
    // prove nothing.
    ASSERT_NE(manager.GetAcceleratorTable(), nullptr);
    // Changed behind the manager's back: OK must not write it over.
    AddinKey("Alpha.Addin").SetString("FriendlyName", "Renamed elsewhere");
    RunManager({[&] {
        CWnd* dlg = Modal("Add-in Manager");
        ASSERT_NE(dlg, nullptr);
        CWnd* list = Item(dlg, 1003);
        const CRect bounds = Row(list, 0, LVIR_BOUNDS);
        const CRect label = Row(list, 0, LVIR_LABEL);
        // The check box lies between the left edge of the row and that of its label. With edges at
        // 0 and 20 the click goes to x = 10, at the label's middle height.
        InputSim::Click(list, CPoint((bounds.left + label.left) / 2, label.CenterPoint().y));
        EXPECT_FALSE(Ticked(list, 0));
        Click(dlg, IDOK);
    }});
    EXPECT_EQ(Modal("Add-in Manager"), nullptr);
    EXPECT_EQ(HiveNumber("Alpha.Addin", "LoadBehavior"), 0);
    EXPECT_EQ(HiveText("Alpha.Addin", "FriendlyName"), "Renamed elsewhere");
    // The switch has to change in the manager's own record as well as in the hive.
    EXPECT_FALSE(manager.GetAddin(0).m_bEnabled);
    EXPECT_EQ(manager.GetAcceleratorTable(), nullptr) << "the shortcut went with the add-in";
    EXPECT_TRUE(messages.empty());
}

// Goes through the refusals and questions in a fixed order, and the list at the end compares every
// message in that order. An extra, missing or swapped message therefore fails the test.
TEST_F(AddinDialogsTest, EditsAreRefusedWithTheirMessageAndRemovalAsksFirst) {
    WriteAddin("Alpha.Addin", "Alpha");
    WriteAddin("Beta.Addin", "Beta");
    manager.LoadAll();
    RunManager({
        [&] {
            CWnd* dlg = Modal("Add-in Manager");
            ASSERT_NE(dlg, nullptr);
            // Nothing selected: Properties and Remove say so.
            CWnd* list = Item(dlg, 1003);
            // Item -1 addresses all rows at once and clears their selection. The item is static
            // because its address is used after the lambda has returned.
            list->SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), [] {
                static LVITEM none;
                none.mask = LVIF_STATE;
                none.state = 0;
                none.stateMask = LVIS_SELECTED;
                return reinterpret_cast<LPARAM>(&none);
            }());
            // With no row selected both buttons just report through the presenter, so direct
            // clicks are enough; Properties is posted below, once it really opens a sheet.
            Click(dlg, 1002);
            Click(dlg, 4);
            // Beta's properties: Alpha's server (in other case) is refused.
            InputSim::Click(list, Row(list, 1, LVIR_LABEL).CenterPoint());
            ClickLater(dlg, 1002);
        },
        [&] {
            CWnd* sheet = Modal(LoadResString(5019));
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(Item(sheet, 1003)->GetWindowText(), "Beta.Addin");
            // Servers are compared without regard to case, so this clashes with "Alpha.Addin".
            Type(sheet, 1003, "ALPHA.addin");
            Click(sheet, IDOK);
            ASSERT_NE(Modal(LoadResString(5019)), nullptr);
            // A command deleted without a selection, then with one.
            CWnd* commands = Item(sheet, 1035);
            Click(sheet, 4);
            InputSim::Click(commands, Row(commands, 0, LVIR_LABEL).CenterPoint());
            // Set between the two clicks on the delete button: the first asks nothing for want of
            // a selection, the second asks and gets No.
            answer = IDNO;
            Click(sheet, 4);
            EXPECT_EQ(Rows(commands).size(), 1u) << "No keeps the command";
            Click(sheet, IDCANCEL);
        },
        [&] {
            CWnd* dlg = Modal("Add-in Manager");
            ASSERT_NE(dlg, nullptr);
            answer = IDYES;
            Click(dlg, 4);  // Beta is still selected
            EXPECT_EQ(Rows(Item(dlg, 1003)), (std::vector<std::string>{"Alpha.Addin"}));
            // The manager is left by Cancel, yet Beta is gone from the hive below: a removal is
            // written when it is confirmed, not on OK.
            Click(dlg, IDCANCEL);
        },
    });
    EXPECT_EQ(Modal("Add-in Manager"), nullptr);
    // In order: Properties and Remove without a selection, the clashing server, a command deletion
    // without a selection, the question about the command "Beta", and the question about the
    // add-in, named by its server as it has no friendly name.
    const std::vector<std::string> expected = {
        LoadResString(5009),
        LoadResString(5009),
        FormatResString(5034, {std::string("ALPHA.addin")}),
        LoadResString(5010),
        FormatResString(5015, {std::string("Beta")}),
        FormatResString(5014, {std::string("Beta.Addin")}),
    };
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(HiveText("Beta.Addin", "Server"), "") << "removed from the hive";
    EXPECT_EQ(HiveText("Alpha.Addin", "Server"), "Alpha.Addin");
    ASSERT_EQ(manager.Addins().size(), 1u);
}

TEST_F(AddinDialogsTest, AProgramIsPickedInTheFileDialogAndKeptAsOneArgument) {
    WriteAddin("Alpha.Addin", "Alpha");
    manager.LoadAll();
    std::vector<FileDialogRequest> requests;
    // The presenter stands in for the file dialog and returns at once, so the step can click the
    // browse button directly and read the server box on the next line.
    FileDialogPresenter previous = SetFileDialogPresenter([&requests](FileDialogRequest& r) {
        requests.push_back(r);
        return std::string("/opt/mesh tools/report");
    });
    std::string label, server;
    RunManager({
        [&] { ClickLater(Modal("Add-in Manager"), 1047); },
        [&] {
            CWnd* sheet = Modal(LoadResString(5018));
            ASSERT_NE(sheet, nullptr);
            // Switches the sheet to a program add-in; the label and what button 1002 opens change
            // with it, from the class list to the file dialog.
            Click(sheet, 1034);
            label = Item(sheet, 1271)->GetWindowText();
            Click(sheet, 1002);
            server = Item(sheet, 1003)->GetWindowText();
            Click(sheet, IDCANCEL);
        },
        [&] { Click(Modal("Add-in Manager"), IDCANCEL); },
    });
    // The presenter refers to the local requests list, so it is taken off before that goes out of
    // scope.
    SetFileDialogPresenter(std::move(previous));
    EXPECT_EQ(label, LoadResString(5017));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].filter, LoadResString(5026));
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(server, "\"/opt/mesh tools/report\"") << "a path with blanks stays one argument";
    // The quoted line must split back into the very path that was picked, with its blank kept.
    EXPECT_EQ(SplitAddinCommandLine(server), (std::vector<std::string>{"/opt/mesh tools/report"}));
    EXPECT_EQ(manager.Addins().size(), 1u) << "cancelled: nothing added";
}

}  // namespace

namespace {

// The properties sheet opens offset from where a sheet opens by default,
// below and right of the manager's centre, and its Help button asks for
// the help of the page shown.
TEST_F(AddinDialogsTest, ThePropertiesSheetOpensOffsetAndHelpsWithTheShownPage) {
    WriteAddin("Alpha.Addin", "Alpha");
    manager.LoadAll();
    std::vector<std::uint32_t> helpIds;
    // Collects the help ids instead of opening help; the second argument of the call is not looked
    // at.
    SetHelpViewer([&](std::uint32_t id, int) { helpIds.push_back(id); });
    CRect managerRect, sheetRect;
    bool helpShown = false;
    // No step closes the manager here; the cancelling step that RunManager adds does it.
    RunManager({
        [&] {
            CWnd* dlg = Modal("Add-in Manager");
            ASSERT_NE(dlg, nullptr);
            // Measured before the sheet opens, as the sheet's place is judged against the
            // manager's centre.
            dlg->GetWindowRect(&managerRect);
            CWnd* list = Item(dlg, 1003);
            InputSim::Click(list, Row(list, 0, LVIR_LABEL).CenterPoint());
            ClickLater(dlg, 1002);
        },
        [&] {
            CWnd* sheet = Modal(LoadResString(5019));
            ASSERT_NE(sheet, nullptr);
            sheet->GetWindowRect(&sheetRect);
            CWnd* help = sheet->GetDlgItem(ID_HELP);
            ASSERT_NE(help, nullptr);
            helpShown = help->IsWindowVisible() && help->IsWindowEnabled();
            Click(sheet, ID_HELP);
            ClickTab(sheet, 1);
            // The same button is pressed again after the tab change, so the second id can come
            // from nothing but the page now shown.
            Click(sheet, ID_HELP);
            Click(sheet, IDCANCEL);
        },
    });
    // The viewer writes to the local helpIds and must not outlive it.
    SetHelpViewer({});
    EXPECT_TRUE(helpShown);
    EXPECT_EQ(helpIds, (std::vector<std::uint32_t>{0x20000 + 1266, 0x20000 + 1265}))
        << "the general page, then the description page";
    // A sheet opens centred on its owner; this one 35 right and 25 down.
    const CPoint offset(sheetRect.CenterPoint().x - managerRect.CenterPoint().x,
                        sheetRect.CenterPoint().y - managerRect.CenterPoint().y);
    // One pixel of tolerance, since halving an odd width or height rounds: the middle of 0 to 401
    // is 200.
    EXPECT_NEAR(offset.x, CAddinPropSheet::kOffsetX, 1);
    EXPECT_NEAR(offset.y, CAddinPropSheet::kOffsetY, 1);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
