// The add-in manager over a hive the tests write: which records load, the
// order and command numbers they get, edits that keep the old record when
// the hive refuses the write, menus and context menus, shortcuts, prompts,
// tips, and running commands of automation and program add-ins.

#include "app/addin_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/class_objects.h"
#include "platform/com/guid.h"
#include "platform/message_box.h"
#include "platform/registry/registry.h"
#include "platform/resources.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"
#include "tests/app/scoped_env.h"
#include "tests/com_remote/script_object.h"
#include "tests/temp_dir.h"

namespace {

// One command of a record as a test wants it in the hive. The constructor's defaults let a braced
// row stop after the values that matter: {"Command0", "First", "Tools"} is a command for every
// view, without pop-up, shortcut or prompt.
struct FixtureCommand {
    FixtureCommand(std::string subkey_, std::string menuText_, std::string inMenu_ = {},
                   std::int32_t viewFlags_ = -1, bool showInPopup_ = false,
                   std::int32_t popupFlags_ = -1, bool useShortcut_ = false, std::int32_t key_ = 0,
                   std::int32_t modifiers_ = 0, std::string statusLine_ = {})
        : subkey(std::move(subkey_)),
          menuText(std::move(menuText_)),
          inMenu(std::move(inMenu_)),
          viewFlags(viewFlags_),
          showInPopup(showInPopup_),
          popupFlags(popupFlags_),
          useShortcut(useShortcut_),
          key(key_),
          modifiers(modifiers_),
          statusLine(std::move(statusLine_)) {}
    // The key name decides the command's place when the manager reads it, not the position in the
    // test's list.
    std::string subkey;
    std::string menuText;  // empty: no "MenuText" value
    std::string inMenu;    // empty: no value
    // Bits of view kinds, with -1 for every view: 4 is bit 2 and offers the command in view kind
    // 2, but not in kind 3.
    std::int32_t viewFlags;
    bool showInPopup;
    // Restricts the context menus in the same manner: 1 leaves the Problem menu alone, -1 leaves
    // them all.
    std::int32_t popupFlags;
    bool useShortcut;
    std::int32_t key;
    // 2 stands for Ctrl; it becomes FCONTROL in the accelerator table.
    std::int32_t modifiers;
    std::string statusLine;
};

// Fixture for the manager without its dialogs. Tests write records with WriteAddin first and then
// load a CAddinManager of their own, because LoadAll takes in what the hive holds at that moment.
// The host's view kind comes from m_viewKind, and messages are collected in m_messages for the
// test to compare.
class AddinManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        m_oldPresenter = SetMessageBoxPresenter([this](const std::string& text, unsigned) {
            m_messages.push_back(text);
            return IDOK;
        });
        GetAddinHost() = AddinHost{};
        // Asked through the fixture each time, so a test that changes m_viewKind needs no further
        // call before it offers a menu again.
        GetAddinHost().currentViewKind = [this] { return m_viewKind; };
    }
    void TearDown() override {
        SetMessageBoxPresenter(m_oldPresenter);
        // Host callbacks hold this fixture and, in some tests, references to locals that are
        // already gone. They are dropped before the queue is pumped, so that no late task can call
        // them.
        GetAddinHost() = AddinHost{};
        WinApp::PumpUntilIdle();
    }

    // Writes an add-in key in one write of the hive; an empty server leaves
    // "Server" out.
    void WriteAddin(const std::string& key, int type, const std::string& server,
                    const std::string& friendly, bool enabled,
                    const std::vector<FixtureCommand>& commands) {
        std::vector<RegistryStore::KeyedValue> values;
        const std::string path = std::string(AddinsKeyPath()) + "\\" + key;
        // A registry string is stored with its closing zero, which is added after the characters
        // are copied.
        auto text = [&](const std::string& k, const char* name, const std::string& t) {
            RegistryValue v{name, RegType::String, {t.begin(), t.end()}};
            v.data.push_back(0);
            values.push_back({k, v});
        };
        // Stores the number as four bytes, lowest first: 4 becomes 04 00 00 00 and -1 becomes FF
        // FF FF FF. It is made unsigned before the shifts so that negative flags split cleanly.
        auto number = [&](const std::string& k, const char* name, std::int32_t n) {
            const auto u = static_cast<std::uint32_t>(n);
            values.push_back({k, RegistryValue{name,
                                               RegType::Dword,
                                               {std::uint8_t(u), std::uint8_t(u >> 8),
                                                std::uint8_t(u >> 16), std::uint8_t(u >> 24)}}});
        };
        number(path, "Type", type);
        // An empty text means the value is not written at all, which is how tests build incomplete
        // records; the numbers further down are written in any case.
        if (!server.empty()) text(path, "Server", server);
        if (!friendly.empty()) text(path, "FriendlyName", friendly);
        number(path, "LoadBehavior", enabled ? 1 : 0);
        for (const FixtureCommand& c : commands) {
            const std::string sub = path + "\\" + c.subkey;
            if (!c.menuText.empty()) text(sub, "MenuText", c.menuText);
            if (!c.inMenu.empty()) text(sub, "InMenu", c.inMenu);
            if (!c.statusLine.empty()) text(sub, "StatusLine", c.statusLine);
            number(sub, "ViewFlags", c.viewFlags);
            number(sub, "ShowInPopup", c.showInPopup ? 1 : 0);
            number(sub, "PopupFlags", c.popupFlags);
            number(sub, "UseShortcut", c.useShortcut ? 1 : 0);
            number(sub, "ShortcutKey", c.key);
            number(sub, "ShortcutModifiers", c.modifiers);
        }
        // One call for the whole record keeps the tests with a hundred add-ins from rewriting the
        // hive for each value.
        ASSERT_EQ(RegistryStoreFor(RegistryHive::LocalMachine)->SetValues(values), RegStatus::Ok);
    }

    // Turns a menu into lines a test can compare: "Run=15000" for an item with its id and "-" for
    // a separator. Items are addressed by position, since separators have no id of their own to
    // ask for.
    std::vector<std::string> MenuTexts(CMenu& menu) {
        std::vector<std::string> out;
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            if (menu.GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR)
                out.push_back("-");
            else
                out.push_back(menu.GetMenuString(static_cast<UINT>(i), MF_BYPOSITION) + "=" +
                              std::to_string(menu.GetMenuItemID(i)));
        }
        return out;
    }

    // The folder comes before the variable that points into it, so it is also the last of the two
    // to go.
    test_support::TempDir m_dir;
    test_support::ScopedEnv m_root{"CALVORA_REGISTRY_ROOT", m_dir.File("registry").c_str()};
    MessageBoxPresenter m_oldPresenter;
    std::vector<std::string> m_messages;
    // The tests treat kind 2 as the model view.
    int m_viewKind = 2;
};

TEST_F(AddinManagerTest, LoadsSortsAndNumbersTheRecordsItCanUse) {
    // The friendly name wins over the server as the display name, so this add-in is listed as
    // "beta tools"; the one after it has none and shows its server.
    WriteAddin("Zeta.Addin", 0, "Zeta.Addin", "beta tools", true,
               {{"Command0", "First", "Tools"}, {"any name", "Second", "Tools"}});
    WriteAddin("Alpha.Addin", 0, "Alpha.Addin", "", true, {{"Command0", "Only", ""}});
    // A command without a menu text cannot be used, and an add-in left with no usable command is
    // not loaded. The next record has a command but no server and is left out too.
    WriteAddin("NoText", 0, "NoText.Addin", "", true, {{"Command0", "", "Tools"}});
    WriteAddin("NoServer", 0, "", "", true, {{"Command0", "Lost", "Tools"}});
    // A number stored as text is ignored in favour of the default.
    RegistryKey::Open(RegistryHive::LocalMachine,
                      std::string(AddinsKeyPath()) + "\\Alpha.Addin\\Command0")
        .SetString("ViewFlags", "4");

    CAddinManager manager;
    manager.LoadAll();
    ASSERT_EQ(manager.Addins().size(), 2u);
    EXPECT_EQ(manager.Addins()[0].DisplayName(), "Alpha.Addin");
    EXPECT_EQ(manager.Addins()[1].DisplayName(), "beta tools");
    // The text "4" stored above has the wrong type, so the flags fall back to -1, every view, and
    // not to the number the text spells.
    EXPECT_EQ(manager.Addins()[0].m_commands[0].m_nViewFlags, -1);
    // The record has no "InMenu" value; such a command goes to the Tools menu.
    EXPECT_EQ(manager.Addins()[0].m_commands[0].m_strInMenu, "Tools");
    ASSERT_EQ(manager.Addins()[1].m_commands.size(), 2u);

    // A command id and what it should decode to. The last three fields count only where decodes is
    // true.
    struct Row {
        const char* name;
        int id;
        bool decodes;
        int addin, command;
        bool context;
    };
    // An id is 15000 + 40 * add-in + 2 * command, plus 1 for the context menu. So 15043 is add-in
    // 1, command 1, context: 15000 + 40 + 2 + 1. With room for 100 add-ins, 19000 is the first
    // number past the range.
    const Row rows[] = {
        {"first of first", 15000, true, 0, 0, false},
        {"first of first, context", 15001, true, 0, 0, true},
        {"beyond first's commands", 15002, false, 0, 0, false},
        {"first of second", 15040, true, 1, 0, false},
        {"second of second, context", 15043, true, 1, 1, true},
        {"beyond second's commands", 15044, false, 0, 0, false},
        {"beyond the add-ins", 15080, false, 0, 0, false},
        {"below the range", 14999, false, 0, 0, false},
        {"above the range", 19000, false, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int a = -1, c = -1;
        bool context = false;
        ASSERT_EQ(manager.DecodeCommandId(row.id, &a, &c, &context), row.decodes);
        // A refused id promises nothing about the output values, so they are not looked at.
        if (!row.decodes) continue;
        EXPECT_EQ(a, row.addin);
        EXPECT_EQ(c, row.command);
        EXPECT_EQ(context, row.context);
        // The record keeps the even id, the one for ordinary menus; the context id is formed by
        // adding 1.
        EXPECT_EQ(manager.Addins()[static_cast<std::size_t>(a)]
                      .m_commands[static_cast<std::size_t>(c)]
                      .m_nCommandId,
                  row.id - (row.context ? 1 : 0));
    }
    // Unusable records are left out silently, unlike those that go over a limit in the next test.
    EXPECT_TRUE(m_messages.empty());
}

// Goes over all three limits at once: 20 commands in an add-in, 100 add-ins and 100 shortcuts. The
// limits on commands and add-ins are what keep the ids distinct, since an add-in has 40 numbers,
// two per command.
TEST_F(AddinManagerTest, KeepsWithinTheNumberingAndSaysWhatItLeftOut) {
    std::vector<FixtureCommand> many;
    // 21 commands, one more than an add-in can have, each with a shortcut.
    for (int i = 0; i < 21; ++i)
        many.push_back({"Command" + std::to_string(i), "C" + std::to_string(i), "Tools", -1, false,
                        -1, true, 0x41 + (i % 26), 2});
    // The name begins with a digit so that it sorts ahead of the A names. It is therefore among
    // the 100 that stay, and the message about its commands comes up.
    WriteAddin("0Big", 0, "0Big.Addin", "", true, many);
    // With the big one this makes 101 add-ins, one too many.
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%03d", i);
        WriteAddin(name, 0, std::string(name) + ".Addin", "", true,
                   {{"Command0", "X", "Tools", -1, false, -1, true, 0x42, 4}});
    }
    CAddinManager manager;
    manager.LoadAll();
    ASSERT_EQ(manager.Addins().size(), 100u);
    // Every id the list hands out is distinct and decodes back to its command.
    std::set<int> ids;
    // By reference, because the address of the command is compared below.
    for (const CAddin& addin : manager.Addins()) {
        EXPECT_LE(addin.m_commands.size(), 20u);
        for (const CAddinCommand& c : addin.m_commands) {
            // The insert fails for an id that is already in the set, which is how a duplicate
            // shows.
            EXPECT_TRUE(ids.insert(c.m_nCommandId).second) << c.m_nCommandId;
            EXPECT_EQ(manager.CommandOfId(c.m_nCommandId), &c);
        }
    }
    // 20 shortcuts of the big add-in and 99 of the others make 119, cut to 100.
    EXPECT_EQ(CopyAcceleratorTable(manager.GetAcceleratorTable()).size(), 100u);
    ASSERT_EQ(m_messages.size(), 3u);  // one add-in, its commands, the shortcuts
    EXPECT_NE(m_messages[0].find("0Big.Addin"), std::string::npos) << m_messages[0];
    EXPECT_NE(m_messages[1].find("100 add-ins"), std::string::npos) << m_messages[1];
    EXPECT_NE(m_messages[2].find("100 add-in shortcuts"), std::string::npos) << m_messages[2];

    // Adding beyond the limits is refused before anything is written.
    CAddin extra;
    extra.m_strServer = "Extra.Addin";
    extra.m_commands.push_back(CAddinCommand::MakeNew());
    // The list already holds 100; -1 is returned in place of an index, and the hive gets no key.
    EXPECT_EQ(manager.AddAddin(extra), -1);
    EXPECT_FALSE(RegistryKey::Open(RegistryHive::LocalMachine,
                                   std::string(AddinsKeyPath()) + "\\Extra.Addin"));
    CAddin full = manager.Addins()[0];
    // Filled up to exactly 20, so that the next command is the first one too many.
    full.m_commands.resize(20);
    EXPECT_EQ(full.AddCommand(CAddinCommand::MakeNew(), false), -1);
    EXPECT_EQ(full.m_commands.size(), 20u);
}

// Commands are read in their saved order whatever order the store lists
// their subkeys in (numbers by value: "Command2" before "Command10"), so a
// record read, saved, read and saved again keeps its order and its keys.
TEST_F(AddinManagerTest, CommandsKeepTheirOrderThroughSaves) {
    // A set of subkey names and the order they should be read in. Because command i has the text
    // "M" + i, the texts read back show which name came where.
    struct Row {
        const char* name;
        std::vector<std::string> subkeys;   // as written, command i named "M" + i
        std::vector<std::string> order;     // the menu texts as read
    };
    // Eleven are needed to tell the two orders apart: sorted as plain text, "Command10" would come
    // before "Command2".
    std::vector<std::string> eleven, elevenTexts;
    for (int i = 0; i <= 10; ++i) {
        eleven.push_back("Command" + std::to_string(i));
        elevenTexts.push_back("M" + std::to_string(i));
    }
    // In the second row "a9" and "A09" are equal when case is ignored and digits are taken by
    // value, so the one with fewer leading zeros comes first; then a10, b and Command1 follow. The
    // third row does the same: 9 first, then 010 before 0010.
    const Row rows[] = {
        {"eleven saved commands", eleven, elevenTexts},
        {"names of any kind", {"b", "Command1", "a10", "a9", "A09"}, {"M3", "M4", "M2", "M0", "M1"}},
        {"leading zeros", {"Command010", "Command9", "Command0010"}, {"M1", "M0", "M2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the records of the row before, so that the manager finds a single add-in.
        RegistryKey::Open(RegistryHive::LocalMachine, "software\\Norvelle\\Calvora 5.5 Professional")
            .DeleteSubkeyTree("AddIns");
        std::vector<FixtureCommand> commands;
        for (std::size_t i = 0; i < row.subkeys.size(); ++i)
            commands.push_back({row.subkeys[i], "M" + std::to_string(i), "Tools"});
        WriteAddin("Eleven.Commands", 0, "Eleven.Commands", "", true, commands);
        std::vector<std::string> written;
        // The first round reads the names as the test wrote them and saves; the second reads what
        // that save produced and saves again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "as written" : "as saved");
            CAddinManager manager;
            manager.LoadAll();
            // Fatal, since the next lines use the first add-in.
            ASSERT_EQ(manager.Addins().size(), 1u);
            std::vector<std::string> texts;
            for (const CAddinCommand& c : manager.Addins()[0].m_commands)
                texts.push_back(c.m_strMenuText);
            EXPECT_EQ(texts, row.order);
            // Saving the record unchanged is enough to give its commands the manager's own key
            // names.
            ASSERT_TRUE(manager.UpdateAddin(0, manager.Addins()[0]));
            std::vector<std::string> now;
            const std::string key = std::string(AddinsKeyPath()) + "\\Eleven.Commands";
            for (const std::string& sub :
                 RegistryKey::Open(RegistryHive::LocalMachine, key).SubkeyNames())
                now.push_back(sub + "=" +
                              RegistryKey::Open(RegistryHive::LocalMachine, key + "\\" + sub)
                                  .GetString("MenuText")
                                  .value_or(""));
            // In the first round there is nothing to compare with yet. Key names and texts are
            // joined, so a command that moved to another key would show.
            if (round == 1) EXPECT_EQ(now, written) << "the second save changes nothing";
            written = now;
        }
    }
}

// Takes one record through a shortened edit, a write that fails and a change of server. The rule
// is that the old record disappears only after the new one is written, so a failure at any point
// leaves a whole record in the hive.
TEST_F(AddinManagerTest, EditsWriteTheNewRecordBeforeRemovingTheOld) {
    WriteAddin(
        "Old.Addin", 0, "Old.Addin", "", true,
        {{"Command0", "One", "Tools"}, {"Command1", "Two", "Tools"}, {"Other", "Three", "Tools"}});
    CAddinManager manager;
    manager.LoadAll();
    ASSERT_EQ(manager.Addins().size(), 1u);
    const std::string oldKey = std::string(AddinsKeyPath()) + "\\Old.Addin";

    // Same server, fewer commands: no stale command stays behind.
    CAddin edit = manager.Addins()[0];
    // Drops the second and third commands; their subkeys, one of them with a name of its own, must
    // go from the hive as well.
    edit.m_commands.resize(1);
    ASSERT_TRUE(manager.UpdateAddin(0, edit));
    std::vector<std::string> subkeys =
        RegistryKey::Open(RegistryHive::LocalMachine, oldKey).SubkeyNames();
    EXPECT_EQ(subkeys, std::vector<std::string>{"Command0"});

    // A hive that refuses writes keeps the old record whole.
    const std::string lock = RegistryStoreFor(RegistryHive::LocalMachine)->FilePath() + ".lock";
    // A folder in place of the lock file makes the store unable to take its lock, so the write
    // fails. The file has to go first, since a folder cannot be created over it.
    std::filesystem::remove(lock);
    std::filesystem::create_directories(lock);
    CAddin moved = manager.Addins()[0];
    // The backslash separates levels in a registry path. The key is therefore named "New/Addin",
    // while the "Server" value keeps the text as it was given.
    moved.m_strServer = "New\\Addin";
    EXPECT_FALSE(manager.UpdateAddin(0, moved));
    EXPECT_TRUE(RegistryKey::Open(RegistryHive::LocalMachine, oldKey));
    // The manager's own list must stay as it was too, or it would differ from the hive after the
    // failure.
    EXPECT_EQ(manager.Addins()[0].m_strServer, "Old.Addin");
    // With the folder gone the same edit can be tried again and now succeeds.
    std::filesystem::remove_all(lock);

    // A new server moves the record to its own key.
    ASSERT_TRUE(manager.UpdateAddin(0, moved));
    EXPECT_FALSE(RegistryKey::Open(RegistryHive::LocalMachine, oldKey));
    // A second manager reads the hive afresh, so the checks see what was stored and not what the
    // first one remembers.
    CAddinManager reread;
    reread.LoadAll();
    ASSERT_EQ(reread.Addins().size(), 1u);
    EXPECT_EQ(reread.Addins()[0].m_strKeyName, "New/Addin");
    EXPECT_EQ(reread.Addins()[0].m_strServer, "New\\Addin");

    // Another add-in with the same server, in any case, is refused.
    CAddin twin = moved;
    twin.m_strServer = "new\\ADDIN";
    // The index names the record that is being edited and is left out of the comparison. With -1
    // none is left out and the twin clashes; with 0 it is compared with no other and passes.
    EXPECT_FALSE(reread.IsServerUnique(twin, -1));
    EXPECT_TRUE(reread.IsServerUnique(twin, 0));
    // One message for everything above: the failed write reported itself through its result alone.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], FormatResString(5034, {"new\\ADDIN"}));
}

TEST_F(AddinManagerTest, OffersCommandsToMenusByViewAndContext) {
    // The four commands differ in one respect each: one view, one context menu, another menu, and
    // one view with all pop-up flags set. Ids go up by two, so they are 15000, 15002, 15004 and
    // 15006.
    WriteAddin("M", 0, "M.Addin", "", true,
               {{"Command0", "Model only", "&Tools", 4},
                {"Command1", "Problem pop-up", "Tools", -1, true, 1},
                {"Command2", "Every pop-up", "Show", -1, true, -1},
                {"Command3", "Circuit pop-up", "Tools", 16, true, -1}});
    // Has a command for Tools in every view; it must not turn up in any of the menus, since the
    // add-in is switched off.
    WriteAddin("Off", 0, "Off.Addin", "", false, {{"Command0", "Disabled", "Tools"}});
    CAddinManager manager;
    manager.LoadAll();

    // A menu to fill, the view or context it belongs to, and the lines it should then have.
    struct Row {
        const char* name;
        bool context;
        int viewKind;
        const char* menuName;
        std::vector<std::string> expected;
    };
    // A separator parts existing items from those of the add-ins. In context menus the ids are
    // odd. "Circuit pop-up" has pop-up flags -1, but its view flags 16 still keep it out of the
    // Problem and Field menus. The "T&ools" row shows that the place of the ampersand does not
    // matter.
    const std::vector<Row> rows = {
        {"tools menu in the model view",
         false,
         2,
         "T&ools",
         {"Existing=100", "-", "Model only=15000", "Problem pop-up=15002"}},
        {"tools menu in another view",
         false,
         3,
         "Tools",
         {"Existing=100", "-", "Problem pop-up=15002"}},
        {"show menu", false, 3, "Show", {"Existing=100", "-", "Every pop-up=15004"}},
        {"problem context menu",
         true,
         0,
         "Problem",
         {"Existing=100", "-", "Problem pop-up=15003", "Every pop-up=15005"}},
        {"field context menu", true, 0, "Field", {"Existing=100", "-", "Every pop-up=15005"}},
        {"circuit context menu",
         true,
         0,
         "Circuit",
         {"Existing=100", "-", "Every pop-up=15005", "Circuit pop-up=15007"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Must be set before the menu is filled, as the host is asked for the view kind then.
        m_viewKind = row.viewKind;
        CMenu menu;
        ASSERT_TRUE(menu.CreatePopupMenu());
        menu.AppendMenu(MF_STRING, 100, "Existing");
        manager.PopulateMenu(&menu, row.menuName, row.context);
        EXPECT_EQ(MenuTexts(menu), row.expected);
        // Offering again replaces the items instead of adding more.
        manager.PopulateMenu(&menu, row.menuName, row.context);
        EXPECT_EQ(MenuTexts(menu), row.expected);
    }
}

TEST_F(AddinManagerTest, MenuBarPopupsTakeTheirBarItemsName) {
    WriteAddin("M", 0, "M.Addin", "", true, {{"Command0", "Run", "&Tools"}});
    CAddinManager manager;
    manager.LoadAll();
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    CMenu file, tools, nested;
    ASSERT_TRUE(file.CreatePopupMenu() && tools.CreatePopupMenu() && nested.CreatePopupMenu());
    // Once appended, a pop-up belongs to the bar and is destroyed with it. Detaching takes it from
    // its CMenu, which would otherwise destroy the same handle a second time.
    HMENU fileHandle = file.Detach();
    HMENU toolsHandle = tools.Detach();
    bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(fileHandle), "&File");
    bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(toolsHandle), "&Tools");
    manager.OnInitMenuPopup(&bar, CMenu::FromHandle(fileHandle), false);
    // The command is meant for Tools, so the File pop-up stays empty.
    EXPECT_EQ(CMenu::FromHandle(fileHandle)->GetMenuItemCount(), 0);
    manager.OnInitMenuPopup(&bar, CMenu::FromHandle(toolsHandle), false);
    // There is no separator in front, as the menu had no items of its own.
    EXPECT_EQ(MenuTexts(*CMenu::FromHandle(toolsHandle)), std::vector<std::string>{"Run=15000"});
    // A pop-up the bar does not hold is named after the bar's last item.
    manager.OnInitMenuPopup(&bar, &nested, false);
    EXPECT_EQ(MenuTexts(nested), std::vector<std::string>{"Run=15000"});
    // With the last argument true the pop-up is offered nothing, and the item from the call before
    // is taken out again.
    manager.OnInitMenuPopup(&bar, &nested, true);
    EXPECT_EQ(nested.GetMenuItemCount(), 0);
}

// What is shown for a command follows its record: the tip from the menu text, the prompt from the
// status line, the accelerator from the key and modifiers, until the add-in is switched off.
TEST_F(AddinManagerTest, PromptsTipsAndShortcutsFollowTheEnabledAddins) {
    WriteAddin(
        "K", 0, "K.Addin", "", true,
        {{"Command0", "Item\\tCtrl+H", "Tools", -1, false, -1, true, 'H', 2, "Does the item"}});
    CAddinManager manager;
    manager.LoadAll();

    std::string tip;
    ASSERT_TRUE(manager.GetToolTipText(15000, &tip));
    // The menu text holds a backslash and a "t" as two characters, the written form of a tab. The
    // tip ends before them, so the shortcut is not part of it.
    EXPECT_EQ(tip, "Item");
    // A long text is cut to 79 bytes, never inside a character.
    manager.GetAddin(0).m_commands[0].m_strMenuText = std::string(78, 'x') + "\xc3\xa9 more";
    ASSERT_TRUE(manager.GetToolTipText(15000, &tip));
    EXPECT_EQ(tip, std::string(78, 'x'));
    // 15002 would be the second command, which this add-in does not have.
    EXPECT_FALSE(manager.GetToolTipText(15002, &tip));
    // The context menu's id must find the same prompt as 15000. The id is set to 0 once the prompt
    // is supplied.
    UINT id = 15001;
    std::string prompt;
    ASSERT_TRUE(manager.GetStatusPrompt(&id, &prompt));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(prompt, "Does the item");
    id = 15040;
    EXPECT_FALSE(manager.GetStatusPrompt(&id, &prompt));
    // An id that belongs to no command is left as it was, so the caller can go on with it.
    EXPECT_EQ(id, 15040u);

    // The shortcut's table entry: Ctrl+H gives the command.
    const std::vector<ACCEL> table = CopyAcceleratorTable(manager.GetAcceleratorTable());
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].fVirt, FVIRTKEY | FCONTROL);
    EXPECT_EQ(table[0].key, 'H');
    // The table holds the ordinary menu's id, not the odd one for context menus.
    EXPECT_EQ(table[0].cmd, 15000);

    // Switching the add-in off takes its shortcut and items away at once.
    manager.GetAddin(0).m_bEnabled = false;
    // Setting the switch alone does not change the table, which has to be built again.
    // PopulateMenu further down looks at the switch itself and needs no such step.
    manager.BuildAcceleratorTable();
    EXPECT_EQ(manager.GetAcceleratorTable(), nullptr);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    manager.PopulateMenu(&menu, "Tools", false);
    EXPECT_EQ(menu.GetMenuItemCount(), 0);
}

// A class is offered if it has a ProgID and one of two marks: a "Programmable" subkey or the
// category of that meaning. The tests of the dialogs see the same list in their class picker.
TEST_F(AddinManagerTest, ProgrammableClassesAreListedOnceWithoutTheirVersion) {
    struct Row {
        const char* clsid;
        const char* progId;
        const char* mark;  // subkey that marks the class, or null
    };
    // The first two classes differ in their version and in the kind of mark, and still give one
    // name. The third has no mark, and the fifth gets no ProgID key below.
    const Row rows[] = {
        {"{00000000-0000-0000-0000-000000000001}", "Sketch.Import.1", "Programmable"},
        {"{00000000-0000-0000-0000-000000000002}", "Sketch.Import.2",
         "Implemented Categories\\{40FC6ED5-2438-11CF-A3DB-080036F12502}"},
        {"{00000000-0000-0000-0000-000000000003}", "Hidden.Class", nullptr},
        {"{00000000-0000-0000-0000-000000000004}", "alpha.Tool.12", "Programmable"},
        {"{00000000-0000-0000-0000-000000000005}", "", "Programmable"},
    };
    for (const Row& row : rows) {
        RegistryKey key =
            RegistryKey::Create(RegistryHive::ClassesRoot, std::string("CLSID\\") + row.clsid);
        if (*row.progId != 0) key.CreateSubkey("ProgID").SetString("", row.progId);
        if (row.mark != nullptr) key.CreateSubkey(row.mark);
    }
    // A version of one digit is taken off, while ".12" stays part of the name. The order ignores
    // case: by character code the capital S would come before the small a.
    EXPECT_EQ(ProgrammableProgIds(), (std::vector<std::string>{"alpha.Tool.12", "Sketch.Import"}));
}

TEST_F(AddinManagerTest, TextsAndLinesSplitAsTheUserWroteThem) {
    struct Row {
        const char* name;
        std::string line;
        std::vector<std::string> args;
    };
    // A quote opens or closes a stretch in which blanks do not split, wherever it stands: pro"g
    // a"b is one argument, "prog ab". A quote after a backslash is an ordinary character. An empty
    // pair still counts as an argument, while a line of blanks gives none.
    const Row rows[] = {
        {"plain words", "prog a b", {"prog", "a", "b"}},
        {"runs of blanks and tabs", "  prog \t a   b  ", {"prog", "a", "b"}},
        {"quoted blanks", "\"/x y/prog\" \"a b\"", {"/x y/prog", "a b"}},
        {"escaped quote", "prog a\\\"b", {"prog", "a\"b"}},
        {"quotes inside a word", "pro\"g a\"b", {"prog ab"}},
        {"empty quotes", "prog \"\"", {"prog", ""}},
        {"nothing", "   ", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SplitAddinCommandLine(row.line), row.args);
    }
    struct TextRow {
        const char* a;
        const char* b;
        bool equal;
    };
    // A single ampersand marks the access key and is ignored, so "&" equals an empty text. A
    // doubled one stands for a real ampersand, which makes "&&Tools" differ from "Tools". Case
    // counts here, unlike in the comparison of servers.
    const TextRow texts[] = {{"&Tools", "Tools", true}, {"T&ools", "&Tools", true},
                             {"Tools", "Tool", false},  {"&&Tools", "Tools", false},
                             {"", "&", true},           {"Show", "show", false}};
    for (const TextRow& t : texts) {
        SCOPED_TRACE(std::string(t.a) + " / " + t.b);
        EXPECT_EQ(AddinMenuTextsEqual(t.a, t.b), t.equal);
    }
}

// ---------------------------------------------------------------------------
// Running commands.

constexpr CLSID kFixtureAddinClass{
    0x5b1d7a10, 0x2c4e, 0x4f11, {0x9a, 0x31, 0x6e, 0x2d, 0x10, 0x77, 0x41, 0x0c}};

// The class factory of the fixture add-in: objects with the members the
// test gives, each call written to a log.
class FixtureAddinFactoryImpl : public IClassFactory {
  public:
    // Reference counting and the interface query stay abstract here; the class is created through
    // ComObject, which has to supply them before an object can exist.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    // Names the interfaces this object answers to. Both lead to the same base pointer, and null
    // means not supported.
    void* GetInterface(const IID& iid) noexcept {
        return iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this)
                                                               : nullptr;
    }
    // Builds a new script object for each call, with members as the settings stand at that moment.
    // Changing a setting afterwards does not affect objects already made.
    HRESULT CreateInstance(IUnknown*, const IID& riid, void** ppv) override {
        auto object = remotetest::ScriptObject::Create();
        // Copied to a local so that the lambdas hold the log itself and not the factory, which the
        // object may outlive. The log must outlive both.
        std::vector<std::string>* log = this->log;
        // Left out when not wanted, so that a test can see the manager cope with an add-in that
        // has no such member.
        if (withOnStart)
            object->Add("OnStart", [log](const remotetest::ScriptArgs& args, VARIANT*) {
                // Logs the number of arguments and the variant type of the first: "OnStart 1 9" is
                // a single argument of type 9, VT_DISPATCH, the application object.
                log->push_back("OnStart " + std::to_string(args.size()) + " " +
                               std::to_string(args[0]->vt));
                return S_OK;
            });
        const HRESULT result = commandResult;
        object->Add("OnCommand", [log, result](const remotetest::ScriptArgs& args, VARIANT*) {
            // Guards the indexing below, and a call with the wrong number of arguments then shows
            // as a failed command.
            if (args.size() != 3) return E_INVALIDARG;
            // Logs the type of the first argument, the menu text as the record has it, and the
            // number that tells a context menu (1) from an ordinary one (0).
            log->push_back("OnCommand " + std::to_string(args[0]->vt) + " " +
                           Utf8FromBstr(args[1]->bstrVal) + " " + std::to_string(args[2]->lVal));
            return result;
        });
        // The query takes the caller's reference; the local one is given up on return.
        return object->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(bool) override { return S_OK; }

    // Not owned. It has to be set before the first command runs, as the members write to it
    // without a check.
    std::vector<std::string>* log = nullptr;
    bool withOnStart = true;
    HRESULT commandResult = S_OK;
};

// Runs the same command twice, from a context menu and from an ordinary one, in each of four
// situations. The log shows that the object is created and started once and then reused for the
// second call.
TEST_F(AddinManagerTest, AutomationAddinsStartOnceAndGetEachCommand) {
    auto app = remotetest::ScriptObject::Create();
    // Hands out a counted reference: AddRef comes before the raw pointer is returned, and the
    // receiver has to release it.
    GetAddinHost().application = [&app]() -> IDispatch* {
        app->AddRef();
        return app.Get();
    };
    // Two names lead to the one fixture class, so the rows can differ in server name while a
    // single factory serves them.
    RegistryKey::Create(RegistryHive::ClassesRoot, "Fixture.Addin\\CLSID")
        .SetString("", GuidToString(kFixtureAddinClass));
    RegistryKey::Create(RegistryHive::ClassesRoot, "Fixture.Quiet\\CLSID")
        .SetString("", GuidToString(kFixtureAddinClass));

    struct Row {
        const char* name;
        const char* server;
        bool withOnStart;
        HRESULT commandResult;
        std::vector<std::string> log;
        std::string message;
    };
    // OnStart appears once in front of two OnCommand lines. The last number follows the id: 15001
    // gives 1 and 15000 gives 0. "Missing.Addin" has no class registered under it, so its log
    // stays empty and a message names it.
    const std::vector<Row> rows = {
        {"with OnStart",
         "Fixture.Addin",
         true,
         S_OK,
         {"OnStart 1 9", "OnCommand 9 Run\\tCtrl+R 1", "OnCommand 9 Run\\tCtrl+R 0"},
         ""},
        {"without OnStart",
         "Fixture.Quiet",
         false,
         S_OK,
         {"OnCommand 9 Run\\tCtrl+R 1", "OnCommand 9 Run\\tCtrl+R 0"},
         ""},
        {"failing command",
         "Fixture.Addin",
         false,
         E_FAIL,
         {"OnCommand 9 Run\\tCtrl+R 1", "OnCommand 9 Run\\tCtrl+R 0"},
         FormatResString(5008, {"Fixture.Addin", "OnCommand"})},
        {"unregistered class",
         "Missing.Addin",
         true,
         S_OK,
         {},
         FormatResString(5004, {"Missing.Addin", "Missing.Addin"})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> log;
        // A new factory for each row, since its settings and its log belong to that row.
        auto factory = ComObject<FixtureAddinFactoryImpl>::Create();
        factory->log = &log;
        factory->withOnStart = row.withOnStart;
        factory->commandResult = row.commandResult;
        std::uint32_t cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(kFixtureAddinClass, factory.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        // Takes away the record of the row before, so no value of it is left under the new one.
        RegistryKey::Open(RegistryHive::LocalMachine, AddinsKeyPath()).DeleteSubkeyTree("A");
        WriteAddin("A", 0, row.server, "", true, {{"Command0", "Run\\tCtrl+R", "Tools"}});
        CAddinManager manager;
        manager.LoadAll();
        // Whatever loading may have reported is not part of what the row checks.
        m_messages.clear();
        // The result says that the id was taken care of, not that the add-in succeeded: the
        // failing and the unregistered row return true as well and report by message.
        EXPECT_TRUE(manager.ExecuteCommand(15001, 1));
        EXPECT_TRUE(manager.ExecuteCommand(15000, 2));
        EXPECT_EQ(log, row.log);
        if (row.message.empty()) {
            EXPECT_TRUE(m_messages.empty());
        } else {
            ASSERT_FALSE(m_messages.empty());
            // Two commands were run and both may have complained; the first message is the one
            // compared.
            EXPECT_EQ(m_messages[0], row.message);
        }
        // The manager lets go of the add-in object while the log it writes to is still alive, and
        // before the class is revoked.
        manager.ReleaseAll();
        CoRevokeClassObject(cookie);
    }
}

// A class whose library file is open to writing by everyone must not be created, and the user is
// told why.
TEST_F(AddinManagerTest, LibrariesOthersCanChangeAreNotLoaded) {
    const std::string library = m_dir.Make("shared addin.so", "not a library");
    // Gives everyone write permission, which is what the check is about; the contents of the file
    // do not matter as it is not to be loaded.
    std::filesystem::permissions(library, std::filesystem::perms::all);
    RegistryKey::Create(RegistryHive::ClassesRoot, "Open.Addin\\CLSID")
        .SetString("", GuidToString(kFixtureAddinClass));
    RegistryKey::Create(RegistryHive::ClassesRoot,
                        "CLSID\\" + GuidToString(kFixtureAddinClass) + "\\InprocServer32")
        .SetString("", library);
    std::vector<std::string> log;
    auto factory = ComObject<FixtureAddinFactoryImpl>::Create();
    factory->log = &log;
    std::uint32_t cookie = 0;
    // The class is registered in the process as well, so it could be created without the library.
    // The empty log and the null object below therefore show that the file's permissions were
    // decisive.
    ASSERT_EQ(CoRegisterClassObject(kFixtureAddinClass, factory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    WriteAddin("Open", 0, "Open.Addin", "", true, {{"Command0", "Run", "Tools"}});
    CAddinManager manager;
    manager.LoadAll();
    // The refusal counts as handled, so the result is true and the reason is in the message.
    EXPECT_TRUE(manager.ExecuteCommand(15000, 2));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(manager.GetAddin(0).GetObject(), nullptr);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("can be changed by other users"), std::string::npos)
        << m_messages[0];
    CoRevokeClassObject(cookie);
}

// Three refusals that stay silent, then a start that fails with a message. A command has to be
// offered in the given view, exist, and find the main window ready for input before the add-in is
// touched.
TEST_F(AddinManagerTest, CommandsRunOnlyWhereTheyAreOfferedAndWhileTheWindowTakesInput) {
    bool enabled = true;
    // Refers to the local flag, so the test can switch the window's state between two calls.
    GetAddinHost().mainWindowEnabled = [&enabled] { return enabled; };
    // Type 1 is a program add-in, whose server is a command line. View flags 4 offer the command
    // in view kind 2, but not in 3.
    WriteAddin("P", 1, "\"/no/such/program\"", "Prog", true, {{"Command0", "Run", "Tools", 4}});
    CAddinManager manager;
    manager.LoadAll();
    EXPECT_FALSE(manager.ExecuteCommand(15000, 3));  // not offered in this view
    EXPECT_FALSE(manager.ExecuteCommand(15002, 2));  // no such command
    enabled = false;
    EXPECT_FALSE(manager.ExecuteCommand(15000, 2));
    // Shows that none of the refused calls got as far as starting the program, which would have
    // brought up the message below.
    EXPECT_TRUE(m_messages.empty());
    enabled = true;
    EXPECT_TRUE(manager.ExecuteCommand(15000, 2));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], FormatResString(5003, {"Prog", "\"/no/such/program\""}));
}

// Follows a command line from the record to the running program, then replaces the program with
// one that others can write to. A real copy is used because any argument split or altered on the
// way would leave the target file missing.
TEST_F(AddinManagerTest, ProgramAddinsGetExactlyTheirArgumentVector) {
    // The copy program proves the vector: it copies only when both paths
    // arrive whole, blanks and quotes included.
    const std::filesystem::path folder = m_dir.Path() / "a b \"c\" 'd'";
    std::filesystem::create_directories(folder);
    const std::string from = (folder / "in put.txt").string();
    const std::string to = (folder / "out \"put\".txt").string();
    // The stream is a temporary that closes at the end of this line, so the text is in the file
    // before the copy starts.
    std::ofstream(from) << "payload";
    // Writes an argument the way the splitter reads it: the whole in quotes, with a backslash
    // before each quote inside. The name out "put".txt becomes "out \"put\".txt".
    auto quote = [](const std::string& s) {
        std::string out = "\"";
        for (char ch : s) out += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        return out + "\"";
    };
    const std::string line = "/bin/cp " + quote(from) + " " + quote(to);
    // Checks the splitting by itself first, so a failure further down points to how the program is
    // started.
    EXPECT_EQ(SplitAddinCommandLine(line), (std::vector<std::string>{"/bin/cp", from, to}));

    WriteAddin("Copy", 1, line, "Copy", true, {{"Command0", "Copy", "Tools"}});
    CAddinManager manager;
    manager.LoadAll();
    ASSERT_TRUE(manager.ExecuteCommand(15000, 2));
    const int pid = manager.GetAddin(0).LastStartedProcess();
    // Fatal, because waitpid gives zero and negative numbers a different meaning.
    ASSERT_GT(pid, 0);
    int status = -1;
    // Waits for the copy to end before the file is read, and collects the child process.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string copied;
    std::getline(std::ifstream(to), copied);
    EXPECT_EQ(copied, "payload");
    EXPECT_TRUE(m_messages.empty());

    // A program others may change is not run.
    const std::string open = m_dir.Make("open program", "#!/bin/true\n");
    std::filesystem::permissions(open, std::filesystem::perms::all);
    RegistryKey::Open(RegistryHive::LocalMachine, std::string(AddinsKeyPath()) + "\\Copy")
        .SetString("Server", quote(open));
    // Loaded again to take in the server changed in the hive. The record is then a new one, which
    // has started no process.
    manager.LoadAll();
    EXPECT_TRUE(manager.ExecuteCommand(15000, 2));
    // 0 means that no process was started, although the command itself counts as handled.
    EXPECT_EQ(manager.GetAddin(0).LastStartedProcess(), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("can be changed by other users"), std::string::npos)
        << m_messages[0];
}

}  // namespace
