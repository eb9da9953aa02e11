// Menus and accelerators through the layer: menus built from the resource
// module's templates (and malformed ones refused), entry editing, command
// states set by the owner's update handlers as the open menu shows them,
// choices made with real key presses and clicks in the open menu, menu
// bars in their frame's layout, and accelerator keys becoming commands.

#include "platform/win/menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "lexipack/menu_template.h"
#include "platform/resources/menu_template.h"
#include "platform/win/frame_window.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/win/access_keys.h"

namespace {

using Resources::MenuEntry;

// Fixture for the tests here that need the window layer running. Each test ends by draining the
// message queue, so a command or task that one test posted cannot run in the middle of the next.
class MenuTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test touches menus when
    // the layer did not start.
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
    void TearDown() override { WinApp::PumpUntilIdle(); }
};

// ---------------------------------------------------------------------------
// Templates.

// Compares `menu` with the template entries from `next` on that belong to
// one menu at `depth`, walking the flat list on its own terms.
void ExpectSameTree(const Resources::MenuTemplate& t, std::size_t& next, int depth, CMenu* menu) {
    // A fatal check returns from this call only. With a missing sub-menu the entries below it stay
    // unread, and the calling level then stops at the first deeper entry and fails its own count.
    ASSERT_NE(menu, nullptr);
    int position = 0;
    // The loop ends at an entry of another depth: a shallower one means this pop-up is finished
    // and belongs to a caller. For depths 0, 1, 2, 1, 0 the top call takes the first and last
    // entry, the call below it both entries of depth 1, and the innermost the one of depth 2.
    while (next < t.count && t.entries[next].depth == depth) {
        // `next` is shared by reference through the recursion, so entries read for a sub-menu are
        // already behind the caller when it goes on.
        const MenuEntry& e = t.entries[next++];
        SCOPED_TRACE("entry " + std::to_string(next - 1));
        const UINT state = menu->GetMenuState(static_cast<UINT>(position), MF_BYPOSITION);
        // The template's flags are compared directly with the MF_ bits of the menu state, so this
        // check depends on both sets using the same bit values.
        const UINT kind = e.flags & (Resources::kMenuPopup | Resources::kMenuSeparator);
        EXPECT_EQ(state & (MF_POPUP | MF_SEPARATOR), kind);
        EXPECT_EQ(state & MF_GRAYED, e.flags & Resources::kMenuGrayed);
        EXPECT_EQ(state & MF_CHECKED, e.flags & Resources::kMenuChecked);
        if (e.flags & Resources::kMenuPopup) {
            // A pop-up has no command of its own. The same answer stands for a missing entry, so
            // the text and the sub-menu are checked as well.
            EXPECT_EQ(menu->GetMenuItemID(position), kNoMenuEntry);
            EXPECT_EQ(menu->GetMenuString(static_cast<UINT>(position), MF_BYPOSITION), e.text);
            ExpectSameTree(t, next, depth + 1, menu->GetSubMenu(position));
        } else if (e.flags & Resources::kMenuSeparator) {
            EXPECT_EQ(menu->GetMenuItemID(position), 0u);
        } else {
            EXPECT_EQ(menu->GetMenuItemID(position), e.id);
            // The text is looked up by command here, not by position. Two entries with the same id
            // but different texts in one menu could not both pass.
            EXPECT_EQ(menu->GetMenuString(e.id, MF_BYCOMMAND), e.text);
        }
        ++position;
    }
    // The loop only visits what the template lists, so the count is what catches surplus entries
    // in the loaded menu.
    EXPECT_EQ(menu->GetMenuItemCount(), position);
}

TEST_F(MenuTest, EveryMenuOfTheModuleLoadsAsItsTemplateSays) {
    const Lexipack::MenuTable table = Lexipack::ShellMenus();
    // Without this check an empty table would let the test pass with no menu compared.
    ASSERT_GT(table.count, 0u);
    for (std::size_t i = 0; i < table.count; ++i) {
        const Resources::MenuTemplate& t = table.entries[i];
        SCOPED_TRACE("menu " + std::to_string(t.id));
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(t.id));
        std::size_t next = 0;
        ExpectSameTree(t, next, 0, &menu);
        // The walk stops early at an entry it cannot place, for instance one of depth 2 right
        // after a command of depth 0. Only reaching the count proves that nothing was left over.
        EXPECT_EQ(next, t.count) << "every entry has its place";
    }
    // An id without a template must fail to load and leave the object without a handle.
    CMenu missing;
    EXPECT_FALSE(missing.LoadMenu(4));
    EXPECT_EQ(missing.m_hMenu, nullptr);
}

// Every menu of the resource module, each level of it (a menu bar's titles,
// each pop-up's entries, a context menu's entries): no two entries share
// an access key, so that each key chooses its entry.
TEST_F(MenuTest, NoTwoEntriesOfAMenuLevelShareAnAccessKey) {
    int menus = 0;
    std::vector<std::string> clashes;
    // The search goes through all 65536 ids of 16 bits by lookup, so it does not depend on the
    // table that the loading test walks.
    for (unsigned id = 0; id <= 0xFFFF; ++id) {
        const Resources::MenuTemplate* t = Resources::FindMenuTemplate(id);
        if (t == nullptr) continue;
        ++menus;
        // The entries of each level, by the index of the pop-up they belong
        // to (-1: the menu's own).
        std::map<long, std::vector<std::string>> levels;
        // Holds the indices of the pop-ups that enclose the current entry, outermost first, so its
        // size equals the entry's depth once it has been trimmed.
        std::vector<long> parents;  // the pop-up above each depth
        for (std::size_t i = 0; i < t->count; ++i) {
            const MenuEntry& e = t->entries[i];
            // Trimming to the depth drops the pop-ups already left. For pop-up 0, pop-up 1 inside
            // it, a command of depth 2 and then an entry of depth 1, the list goes {}, {0}, {0,
            // 1}, {0}, so the last entry counts under pop-up 0 again. It relies on depths growing
            // only below a pop-up, since resize would otherwise pad with index 0.
            parents.resize(static_cast<std::size_t>(e.depth));
            const long parent = parents.empty() ? -1 : parents.back();
            // Separators may have no text, and a std::string must not be built from a null
            // pointer.
            if (e.text != nullptr) levels[parent].push_back(e.text);
            // The pop-up is pushed after its own title was filed, so the title competes for access
            // keys with its siblings and not with its own entries.
            if (e.flags & Resources::kMenuPopup) parents.push_back(static_cast<long>(i));
        }
        // The parent index also names the level in the message: -1 is the menu's own level, and
        // any other value is the index of the pop-up whose title is printed.
        for (const auto& [parent, texts] : levels)
            for (const std::string& clash : test_support::AccessKeyClashes(texts))
                clashes.push_back(
                    "menu " + std::to_string(id) + " under " +
                    (parent < 0 ? std::string("its bar") : std::string(t->entries[parent].text)) +
                    ": " + clash);
    }
    // Guards against a pass in which the lookup found few or no menus and so had nothing to clash.
    EXPECT_GT(menus, 20) << "the module's menus were found";
    // The clashes are joined into one message, so a single run shows them all instead of stopping
    // at the first.
    std::string list;
    for (const std::string& line : clashes) list += line + "\n";
    EXPECT_TRUE(clashes.empty()) << list;
}

TEST_F(MenuTest, MalformedTemplatesAreRefused) {
    constexpr std::uint32_t kPopup = Resources::kMenuPopup;
    constexpr std::uint32_t kSeparator = Resources::kMenuSeparator;
    const MenuEntry startsDeep[] = {{1, "A", 1, 0}};
    // The depth may rise by one at most, even below a pop-up; here it goes from 0 to 2.
    const MenuEntry jumpsTwo[] = {{0, "P", 0, kPopup}, {2, "B", 2, 0}};
    // Depth 1 is only valid below a pop-up, and the entry before it is a plain command.
    const MenuEntry underACommand[] = {{0, "A", 1, 0}, {1, "B", 2, 0}};
    const MenuEntry noText[] = {{0, "P", 0, kPopup}, {1, nullptr, 3, 0}};
    const MenuEntry negative[] = {{0, "P", 0, kPopup}, {-1, "B", 2, 0}};
    const MenuEntry separatorPopup[] = {{0, nullptr, 0, kSeparator | kPopup}};
    // A pop-up followed by an entry of its own depth has no children. That is valid, and the top
    // level then holds P and Q.
    const MenuEntry emptyPopup[] = {{0, "P", 0, kPopup}, {0, "Q", 7, 0}};
    // Goes down to depth 2 and back up one level at a time, with a separator at depth 1. Only P
    // and D are at the top, hence a count of 2.
    const MenuEntry backOut[] = {{0, "P", 0, kPopup},
                                 {1, "R", 0, kPopup},
                                 {2, "C", 3, 0},
                                 {1, nullptr, 0, kSeparator},
                                 {0, "D", 4, 0}};
    // One template and the expected outcome; `topCount` is checked only for templates that load.
    struct Row {
        const char* name;
        const MenuEntry* entries;
        std::size_t count;
        bool loads;
        int topCount;  // entries of the loaded menu
    };
    // A null entry pointer is refused with a count of 2 but accepted with a count of 0, which
    // gives a real menu with no entries.
    const Row rows[] = {
        {"first entry below the top", startsDeep, std::size(startsDeep), false, 0},
        {"a depth skipped", jumpsTwo, std::size(jumpsTwo), false, 0},
        {"a deeper entry under a command", underACommand, std::size(underACommand), false, 0},
        {"a command without text", noText, std::size(noText), false, 0},
        {"a negative depth", negative, std::size(negative), false, 0},
        {"a separator that is a pop-up", separatorPopup, std::size(separatorPopup), false, 0},
        {"entries missing", nullptr, 2, false, 0},
        {"an empty template", nullptr, 0, true, 0},
        {"an empty pop-up", emptyPopup, std::size(emptyPopup), true, 2},
        {"back out two levels", backOut, std::size(backOut), true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Resources::MenuTemplate t{1, row.entries, row.count};
        CMenu menu;
        EXPECT_EQ(menu.LoadMenuIndirect(t), row.loads);
        // A refused template must leave no handle behind, so a caller never holds a half-built
        // menu.
        EXPECT_EQ(menu.m_hMenu != nullptr, row.loads);
        if (row.loads) {
            EXPECT_EQ(menu.GetMenuItemCount(), row.topCount);
            // For the empty template the walk compares `next` with the count first, so the null
            // entry pointer is never read.
            std::size_t next = 0;
            ExpectSameTree(t, next, 0, &menu);
        }
    }
}

// ---------------------------------------------------------------------------
// Editing.

TEST_F(MenuTest, EntriesAreInsertedFoundAndChangedByCommandOrPosition) {
    CMenu bar, file;
    ASSERT_TRUE(bar.CreateMenu());
    ASSERT_TRUE(file.CreatePopupMenu());
    ASSERT_TRUE(file.AppendMenu(MF_STRING, 10, "&Open"));
    ASSERT_TRUE(file.AppendMenu(MF_SEPARATOR));
    ASSERT_TRUE(file.AppendMenu(MF_STRING | MF_GRAYED, 12, "E&xit"));
    ASSERT_TRUE(bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(file.m_hMenu), "&File"));
    ASSERT_TRUE(bar.AppendMenu(MF_STRING, 20, "&Help"));

    // By command, entries of pop-ups are found from the bar.
    EXPECT_TRUE(bar.InsertMenu(12, MF_BYCOMMAND | MF_CHECKED, 11, "&Save"));
    // The new entry goes in front of entry 12 inside the pop-up, although the call was made on the
    // bar. The pop-up now holds 10, a separator, 11 and 12, which puts 11 at position 2.
    EXPECT_EQ(file.GetMenuItemCount(), 4);
    EXPECT_EQ(file.GetMenuItemID(2), 11u);
    EXPECT_EQ(bar.GetMenuState(11, MF_BYCOMMAND), MF_CHECKED);
    // Position 0 pushes the others back, so the bar reads Edit, File, Help and the pop-up is now
    // at position 1.
    EXPECT_TRUE(bar.InsertMenu(0, MF_BYPOSITION, 5, "&Edit"));
    EXPECT_EQ(bar.GetMenuItemID(0), 5u);
    EXPECT_EQ(bar.GetMenuItemID(1), kNoMenuEntry) << "a pop-up";
    EXPECT_EQ(bar.GetSubMenu(1), CMenu::FromHandle(file.m_hMenu));
    EXPECT_TRUE(bar.InsertMenu(99, MF_BYPOSITION, 30, "Last"));
    EXPECT_EQ(bar.GetMenuItemID(bar.GetMenuItemCount() - 1), 30u) << "past the end appends";
    // An unknown command gives no place to insert, so the call fails, unlike a position past the
    // end.
    EXPECT_FALSE(bar.InsertMenu(77, MF_BYCOMMAND, 31, "Nowhere"));

    // Previous states are answered; a missing entry answers kNoMenuEntry.
    EXPECT_EQ(bar.EnableMenuItem(12, MF_ENABLED), MF_GRAYED);
    // MF_ENABLED and MF_BYCOMMAND are both zero, so these calls look entries up by command. Each
    // pair of calls also restores the entry: 12 ends grayed and 11 ends checked.
    EXPECT_EQ(bar.EnableMenuItem(12, MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(bar.CheckMenuItem(11, MF_UNCHECKED), MF_CHECKED);
    EXPECT_EQ(bar.CheckMenuItem(11, MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(bar.EnableMenuItem(77, MF_GRAYED), kNoMenuEntry);
    // The bar has four entries, at positions 0 to 3, so position 9 does not exist.
    EXPECT_EQ(bar.CheckMenuItem(9, MF_BYPOSITION | MF_CHECKED), kNoMenuEntry);
    EXPECT_EQ(bar.GetMenuState(77, MF_BYCOMMAND), kNoMenuEntry);
    EXPECT_EQ(bar.GetMenuString(77, MF_BYCOMMAND), "");
    // A separator answers id 0, which keeps it apart from a position with no entry.
    EXPECT_EQ(file.GetMenuItemID(1), 0u) << "a separator";
    EXPECT_EQ(file.GetMenuItemID(9), kNoMenuEntry);

    // Modifying replaces the id, the text and the state together, so the entry is found under 13
    // afterwards and no longer under 10.
    EXPECT_TRUE(bar.ModifyMenu(10, MF_BYCOMMAND | MF_GRAYED, 13, "&Open...\tCtrl+O"));
    EXPECT_EQ(bar.GetMenuString(13, MF_BYCOMMAND), "&Open...\tCtrl+O");
    EXPECT_EQ(bar.GetMenuState(13, MF_BYCOMMAND), MF_GRAYED);
    EXPECT_EQ(bar.GetMenuState(10, MF_BYCOMMAND), kNoMenuEntry);

    EXPECT_TRUE(bar.DeleteMenu(13, MF_BYCOMMAND));
    // The pop-up held four entries and loses one. The second deletion finds no 13 and changes
    // nothing.
    EXPECT_EQ(file.GetMenuItemCount(), 3);
    EXPECT_FALSE(bar.DeleteMenu(13, MF_BYCOMMAND));
}

TEST_F(MenuTest, PopupsBelongToTheirMenuAndDeadHandlesAnswerNothing) {
    CMenu bar;
    ASSERT_TRUE(bar.CreateMenu());
    // The raw handles are kept outside the block so that the menus can still be examined after
    // their CMenu objects are destroyed.
    HMENU kept = nullptr;
    HMENU deleted = nullptr;
    {
        CMenu a, b;
        ASSERT_TRUE(a.CreatePopupMenu());
        ASSERT_TRUE(b.CreatePopupMenu());
        ASSERT_TRUE(a.AppendMenu(MF_STRING, 1, "A1"));
        kept = a.m_hMenu;
        deleted = b.m_hMenu;
        ASSERT_TRUE(bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(kept), "A"));
        ASSERT_TRUE(bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(deleted), "B"));
        // A pop-up has one parent, and a menu cannot contain itself.
        EXPECT_FALSE(bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(kept), "again"));
        // The bar already contains this pop-up, so adding the bar to it would close a circle.
        EXPECT_FALSE(a.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(bar.m_hMenu), "loop"));
        EXPECT_FALSE(a.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(kept), "self"));
    }
    // Their objects are gone; the pop-ups live on in the bar.
    EXPECT_TRUE(IsMenu(kept));
    EXPECT_TRUE(IsMenu(deleted));
    EXPECT_EQ(bar.GetSubMenu(0)->GetMenuItemID(0), 1u);

    // The later position goes first, so that the other pop-up stays at position 0 for the
    // RemoveMenu call.
    EXPECT_TRUE(bar.DeleteMenu(1, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(deleted)) << "DeleteMenu destroys the pop-up";
    // Removing only detaches the pop-up. No menu owns it from then on, so the test has to destroy
    // it itself below.
    EXPECT_TRUE(bar.RemoveMenu(0, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(kept)) << "RemoveMenu hands it back";
    EXPECT_EQ(bar.GetMenuItemCount(), 0);

    // The object is fetched while the menu is alive, because FromHandle answers null for a dead
    // handle.
    CMenu* wrapper = CMenu::FromHandle(kept);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(DestroyMenu(kept));
    EXPECT_FALSE(IsMenu(kept));
    // The object a caller kept stays valid and answers "no menu".
    EXPECT_EQ(wrapper->m_hMenu, nullptr);
    // -1 tells "no menu" apart from an empty menu, which answers 0.
    EXPECT_EQ(wrapper->GetMenuItemCount(), -1);
    EXPECT_EQ(CMenu::FromHandle(kept), nullptr);
    // A dead handle is refused for attaching, for destroying again and for use as a pop-up. No
    // menu is created in between, so the handle's value cannot have been given to a new one.
    CMenu stale;
    EXPECT_FALSE(stale.Attach(kept));
    EXPECT_FALSE(DestroyMenu(kept));
    EXPECT_FALSE(bar.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(kept), "dead"));
}

// ---------------------------------------------------------------------------
// Pop-up menus.

constexpr UINT kOpen = 101, kUnhandled = 104, kCheck = 102, kRename = 103, kSystem = 0xF010,
               kRefused = 105, kDeep = 201;

// An owner window with update handlers for some commands; it asks for the
// command states when a menu opens and records what reaches it.
class OwnerWnd : public CWnd {
  public:
    // The message arrives before the pop-up is shown, with its handle in wParam. The handle is
    // recorded first, then the entries are updated, which comes back to OnCmdMsg below once for
    // each command asked about.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_INITMENUPOPUP) {
            opened.push_back(reinterpret_cast<HMENU>(wParam));
            // `disableUnhandled` is read at each opening, so a test can change it between two
            // openings of the same menu.
            UpdateMenuCommandUI(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), this,
                                disableUnhandled);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    // For an update, `extra` is the CCmdUI of the entry and the return value tells whether the
    // command has a handler. The switch answers every id, so the base class is not asked about
    // updates.
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override {
        if (code == CN_UPDATE_COMMAND_UI) {
            auto* ui = static_cast<CCmdUI*>(extra);
            switch (id) {
                case kOpen:
                    ui->Enable(true);
                    return true;
                case kCheck:
                    ui->SetCheck(1);
                    return true;
                case kRename:
                    ui->SetText("&Renamed");
                    return true;
                case kRefused:
                    ui->Enable(false);
                    return true;
                // Handled without changing anything: answering true is enough to keep the entry
                // from being grayed as unhandled.
                case kDeep:
                    return true;
                default:
                    return false;
            }
        }
        // Recorded before the base class routes it, so the list shows what arrived whether or not
        // anything handles it.
        if (code == CN_COMMAND) commands.push_back(id);
        return CWnd::OnCmdMsg(id, code, extra, handlerInfo);
    }
    bool disableUnhandled = true;
    std::vector<HMENU> opened;
    std::vector<UINT> commands;
};

// Builds a menu of eight entries for an owner window: four commands with different update
// handlers, two without one, a separator at position 2 and a sub-menu at position 7.
class PopupTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_TRUE(owner.CreateEx(0, kCustomWindowClass, "Owner", WS_OVERLAPPED,
                                   CRect(0, 0, 200, 100), nullptr, 0));
        ASSERT_TRUE(more.CreatePopupMenu());
        ASSERT_TRUE(more.AppendMenu(MF_STRING, kDeep, "&Deep"));
        ASSERT_TRUE(menu.CreatePopupMenu());
        // Starts grayed, so that seeing it enabled in the open menu proves that the owner's
        // handler ran.
        ASSERT_TRUE(menu.AppendMenu(MF_STRING | MF_GRAYED, kOpen, "&Open\tCtrl+O"));
        ASSERT_TRUE(menu.AppendMenu(MF_STRING, kUnhandled, "&Unhandled"));
        ASSERT_TRUE(menu.AppendMenu(MF_SEPARATOR));
        ASSERT_TRUE(menu.AppendMenu(MF_STRING, kCheck, "&Check"));
        ASSERT_TRUE(menu.AppendMenu(MF_STRING, kRename, "&Text"));
        ASSERT_TRUE(menu.AppendMenu(MF_STRING, kSystem, "&System"));
        ASSERT_TRUE(menu.AppendMenu(MF_STRING, kRefused, "R&efused"));
        // Detach takes the handle out of `more`, so that only the parent menu holds the sub-menu
        // from here on.
        ASSERT_TRUE(
            menu.AppendMenu(MF_POPUP, reinterpret_cast<std::uintptr_t>(more.Detach()), "&More"));
    }

    // Runs `script` inside the open menu, then answers what TrackPopupMenu
    // answered.
    UINT Track(UINT flags, const std::function<void()>& script) {
        // TrackPopupMenu does not return until the menu closes, so the script is posted first and
        // runs from the loop of the open menu. Each script must therefore close the menu, or Track
        // would not come back. Locals captured by reference stay valid for the same reason.
        WinApp::PostTask(script);
        return menu.TrackPopupMenu(flags, 40, 40, &owner);
    }

    OwnerWnd owner;
    CMenu menu, more;
};

TEST_F(PopupTest, TheOpenMenuShowsWhatTheUpdateHandlersSet) {
    // What one command entry must look like while the menu is open, with and without graying of
    // unhandled entries.
    struct Expected {
        UINT id;
        const char* text;
        bool enabledAsked;    // the owner grays unhandled entries
        bool enabledUnasked;  // it does not
        bool checked;
    };
    // kSystem gets no answer from the owner either, but unlike kUnhandled it stays enabled in both
    // passes. kRefused is grayed in both, because its handler says so explicitly.
    const Expected expected[] = {
        {kOpen, "&Open\tCtrl+O", true, true, false}, {kUnhandled, "&Unhandled", false, true, false},
        {kCheck, "&Check", true, true, true},        {kRename, "&Renamed", true, true, false},
        {kSystem, "&System", true, true, false},     {kRefused, "R&efused", false, false, false},
    };
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "owner grays unhandled entries" : "owner leaves them");
        owner.disableUnhandled = asked;
        std::vector<MenuInput::OpenItem> shown;
        EXPECT_EQ(Track(TPM_RETURNCMD,
                        [&] {
                            shown = MenuInput::Items();
                            MenuInput::PressKey(VK_ESCAPE);
                        }),
                  0u);
        // One message for one opening: the sub-menu is never entered, so it is not announced.
        ASSERT_EQ(owner.opened.size(), 1u);
        EXPECT_EQ(owner.opened.back(), menu.m_hMenu);
        owner.opened.clear();
        // Six commands, the separator and the sub-menu. The fixed indices below depend on this
        // count.
        ASSERT_EQ(shown.size(), 8u);
        EXPECT_TRUE(shown[2].separator);
        EXPECT_TRUE(shown[7].popup);
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.text);
            auto it =
                std::find_if(shown.begin(), shown.end(),
                             [&](const MenuInput::OpenItem& item) { return item.id == e.id; });
            ASSERT_NE(it, shown.end());
            EXPECT_EQ(it->text, e.text);
            EXPECT_EQ(it->enabled, asked ? e.enabledAsked : e.enabledUnasked);
            EXPECT_EQ(it->checked, e.checked);
        }
        // Put the entries back as they were for the second pass.
        menu.EnableMenuItem(kUnhandled, MF_ENABLED);
        menu.EnableMenuItem(kOpen, MF_GRAYED);
    }
}

TEST_F(PopupTest, TheScriptedChoiceIsAnsweredOrPostedToTheOwner) {
    struct Row {
        const char* name;
        UINT flags;
        std::vector<UINT> keys;
        UINT click;     // an entry clicked after the keys (0: none)
        UINT answer;    // what TrackPopupMenu answers
        UINT posted;    // the command the owner receives afterwards (0: none)
        size_t opened;  // WM_INITMENUPOPUP messages the owner saw
    };
    // Down first lands on kOpen; a second Down skips the grayed kUnhandled and the separator and
    // lands on kCheck. 'R' finds kRename only because the update set its text to "&Renamed". 'M'
    // opens the sub-menu with its first entry selected, so Return takes kDeep and the owner sees
    // two openings. Without TPM_RETURNCMD the answer is 1 even after Escape, so it says nothing
    // about a choice.
    const Row rows[] = {
        {"Down and Return choose the first entry",
         TPM_RETURNCMD,
         {VK_DOWN, VK_RETURN},
         0,
         kOpen,
         0,
         1},
        {"a grayed entry and the separator are passed over",
         TPM_RETURNCMD,
         {VK_DOWN, VK_DOWN, VK_RETURN},
         0,
         kCheck,
         0,
         1},
        {"the access key of the text the update set", TPM_RETURNCMD, {'R'}, 0, kRename, 0, 1},
        {"Escape chooses nothing", TPM_RETURNCMD, {VK_ESCAPE}, 0, 0, 0, 1},
        {"a click on an entry", TPM_RETURNCMD, {}, kSystem, kSystem, 0, 1},
        {"a click on a grayed entry chooses nothing", TPM_RETURNCMD, {}, kRefused, 0, 0, 1},
        {"an entry of a sub-menu", TPM_RETURNCMD, {'M', VK_RETURN}, 0, kDeep, 0, 2},
        {"without TPM_RETURNCMD the command is posted",
         TPM_RIGHTBUTTON,
         {VK_DOWN, VK_RETURN},
         0,
         1,
         kOpen,
         1},
        {"nothing chosen, nothing posted", 0, {VK_ESCAPE}, 0, 1, 0, 1},
        {"TPM_NONOTIFY leaves the owner out: nothing is grayed",
         TPM_RETURNCMD | TPM_NONOTIFY,
         {VK_DOWN, VK_RETURN},
         0,
         kUnhandled,
         0,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        owner.opened.clear();
        owner.commands.clear();
        // Changes made by the updates of one row stay in the menu, so the states are set again
        // before each row.
        menu.EnableMenuItem(kOpen, MF_ENABLED);
        menu.EnableMenuItem(kUnhandled, MF_ENABLED);
        menu.EnableMenuItem(kRefused, MF_GRAYED);
        // Grayed as the template has it; the owner's update enables it.
        if (row.flags & TPM_NONOTIFY) menu.EnableMenuItem(kOpen, MF_GRAYED);
        // Set inside the script, so it also proves that the script ran while the menu was up.
        bool wasOpen = false;
        const UINT answer = Track(row.flags, [&] {
            wasOpen = MenuInput::IsOpen();
            for (UINT key : row.keys) EXPECT_TRUE(MenuInput::PressKey(key));
            if (row.click != 0) {
                EXPECT_TRUE(MenuInput::ClickItem(row.click));
            }
            // A choice that closed nothing leaves the menu open: close it.
            if (MenuInput::IsOpen()) MenuInput::PressKey(VK_ESCAPE);
            // With a sub-menu open the first Escape closes only that level, and the second closes
            // the menu itself.
            if (MenuInput::IsOpen()) MenuInput::PressKey(VK_ESCAPE);
        });
        EXPECT_TRUE(wasOpen);
        EXPECT_FALSE(MenuInput::IsOpen());
        EXPECT_EQ(answer, row.answer);
        EXPECT_EQ(owner.opened.size(), row.opened);
        EXPECT_TRUE(owner.commands.empty()) << "a posted command waits for the loop";
        // Runs the queue so that a posted WM_COMMAND reaches the owner. The check before it shows
        // that the command did not arrive earlier.
        WinApp::PumpUntilIdle();
        const std::vector<UINT> posted =
            row.posted != 0 ? std::vector<UINT>{row.posted} : std::vector<UINT>{};
        EXPECT_EQ(owner.commands, posted);
    }
}

TEST_F(PopupTest, AnEmptyOrDeadMenuIsNotShown) {
    CMenu empty;
    ASSERT_TRUE(empty.CreatePopupMenu());
    // No script is posted here, so nothing would close the menu if it did open; the call has to
    // return 0 at once.
    EXPECT_EQ(empty.TrackPopupMenu(TPM_RETURNCMD, 0, 0, &owner), 0u);
    EXPECT_FALSE(MenuInput::IsOpen());
    // Read before DestroyMenu, since the test needs the value after the object has given it up.
    const HMENU gone = empty.m_hMenu;
    ASSERT_TRUE(empty.DestroyMenu());
    CMenu* stale = CMenu::FromHandle(gone);
    EXPECT_EQ(stale, nullptr);
    EXPECT_FALSE(MenuInput::PressKey(VK_DOWN)) << "no menu is open";
    EXPECT_FALSE(MenuInput::ClickItem(kOpen));
}

// ---------------------------------------------------------------------------
// Menu bars.

class CommandFrame : public CFrameWindow {
  public:
    // Grays every unhandled command whenever a pop-up opens, so only commands this frame or its
    // base class answers for can be chosen.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_INITMENUPOPUP) {
            UpdateMenuCommandUI(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), this, true);
            return 0;
        }
        return CFrameWindow::WindowProc(message, wParam, lParam);
    }
    bool OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override {
        // Only the update of 57601 is answered here; updates for other ids go on to the base
        // class.
        if (code == CN_UPDATE_COMMAND_UI && id == 57601) {
            static_cast<CCmdUI*>(extra)->Enable(true);
            return true;
        }
        if (code == CN_COMMAND) commands.push_back(id);
        return CFrameWindow::OnCmdMsg(id, code, extra, handlerInfo);
    }
    // The frame is a local variable of the test, so nothing may delete the object when its window
    // is destroyed.
    void PostNcDestroy() override {}
    std::vector<UINT> commands;
};

CRect MenuChildRect(CWnd& parent, CWnd& child) {
    // Window rectangles are in screen coordinates. Converting to the parent's client area makes
    // the results independent of where the frame stands.
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

TEST_F(MenuTest, AMenuBarTakesTheTopEdgeOfItsFrameAndGoesWithIt) {
    CommandFrame frame;
    ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Frame", WS_OVERLAPPED, CRect(0, 0, 400, 300),
                               nullptr, 0));
    auto* view = new CViewWindow();
    ASSERT_TRUE(view->CreateView(&frame, nullptr));
    frame.ShowWindow(SW_SHOW);
    frame.RecalcLayout();
    // The reference layout: without a menu bar the view fills the whole 400 by 300 client area.
    EXPECT_EQ(MenuChildRect(frame, *view), CRect(0, 0, 400, 300));

    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(128));
    const HMENU handle = menu.m_hMenu;
    ASSERT_TRUE(SetMenu(frame, handle));
    EXPECT_EQ(GetMenu(frame), handle);
    CWnd* bar = frame.GetDlgItem(kMenuBarId);
    ASSERT_NE(bar, nullptr);
    const CRect barRect = MenuChildRect(frame, *bar);
    EXPECT_EQ(barRect.top, 0);
    EXPECT_EQ(barRect.Width(), 400);
    EXPECT_GT(barRect.Height(), 0);
    // No RecalcLayout call follows SetMenu, so the frame must have laid itself out again. The view
    // now starts exactly where the bar ends.
    EXPECT_EQ(MenuChildRect(frame, *view), CRect(0, barRect.bottom, 400, 300));

    // A command chosen from the bar reaches the frame through its queue,
    // after the frame set the pop-up's command states.
    ASSERT_TRUE(MenuInput::OpenMenuBarEntry(frame, 0));
    ASSERT_TRUE(MenuInput::IsOpen());
    const std::vector<MenuInput::OpenItem> file = MenuInput::Items();
    ASSERT_GE(file.size(), 2u);
    EXPECT_FALSE(file[0].enabled) << "New has no handler in this frame";
    EXPECT_TRUE(file[1].enabled) << "Open has one";
    // New is grayed, so Down passes over it and selects Open, whose command is 57601.
    EXPECT_TRUE(MenuInput::PressKey(VK_DOWN));
    EXPECT_TRUE(MenuInput::PressKey(VK_RETURN));
    EXPECT_FALSE(MenuInput::IsOpen());
    WinApp::PumpUntilIdle();
    EXPECT_EQ(frame.commands, std::vector<UINT>{57601});

    // Removing the menu gives the edge back; the menu is the caller's again.
    ASSERT_TRUE(SetMenu(frame, nullptr));
    EXPECT_EQ(GetMenu(frame), nullptr);
    EXPECT_EQ(frame.GetDlgItemHandle(kMenuBarId), nullptr);
    EXPECT_EQ(MenuChildRect(frame, *view), CRect(0, 0, 400, 300));
    EXPECT_TRUE(IsMenu(handle));

    // A child window has no menu bar; a window's menu goes with the window.
    EXPECT_FALSE(SetMenu(*view, handle));
    // Given to the frame once more, so that destroying the window takes the menu with it. After
    // the earlier removal the handle had outlived its bar.
    ASSERT_TRUE(SetMenu(frame, handle));
    frame.DestroyWindow();
    EXPECT_FALSE(IsMenu(handle));
}

// ---------------------------------------------------------------------------
// Accelerators.

TEST_F(MenuTest, AcceleratorTablesOfTheModuleHoldTheirTemplates) {
    const Lexipack::AccelTable table = Lexipack::ShellAccelerators();
    ASSERT_GT(table.count, 0u);
    for (std::size_t i = 0; i < table.count; ++i) {
        const Resources::AccelTemplate& t = table.entries[i];
        SCOPED_TRACE("table " + std::to_string(t.id));
        const HACCEL loaded = LoadAccelerators(t.id);
        ASSERT_NE(loaded, nullptr);
        // The copy is compared entry by entry in template order, so a reordered table fails as
        // well as a changed one.
        const std::vector<ACCEL> entries = CopyAcceleratorTable(loaded);
        ASSERT_EQ(entries.size(), t.count);
        for (std::size_t k = 0; k < t.count; ++k) {
            EXPECT_EQ(entries[k].fVirt, t.entries[k].flags);
            EXPECT_EQ(entries[k].key, t.entries[k].key);
            EXPECT_EQ(entries[k].cmd, t.entries[k].command);
        }
        // After the first destroy the handle is dead: copying from it gives an empty list and
        // destroying it again fails.
        EXPECT_TRUE(DestroyAcceleratorTable(loaded));
        EXPECT_TRUE(CopyAcceleratorTable(loaded).empty());
        EXPECT_FALSE(DestroyAcceleratorTable(loaded));
    }
    EXPECT_EQ(LoadAccelerators(4), nullptr);
    // A null entry pointer with a count of 3 must be refused and not read.
    EXPECT_EQ(CreateAcceleratorTable(nullptr, 3), nullptr);
}

// A window that translates its keys through a table, as a frame does.
class KeyWnd : public CWnd {
  public:
    // True means that the key became a command and the message is used up, so OnKeyDown does not
    // see it. False lets it go on as an ordinary key.
    bool PreTranslateMessage(MSG* msg) override { return TranslateAccelerator(m_hWnd, table, msg); }
    bool OnCommand(WPARAM wParam, LPARAM) override {
        // The whole wParam is kept, not just the id, so that the test can check the high word too.
        commands.push_back(wParam);
        return true;
    }
    void OnKeyDown(UINT key, UINT, UINT) override { keys.push_back(key); }
    HACCEL table = nullptr;
    std::vector<WPARAM> commands;
    std::vector<UINT> keys;
};

TEST_F(MenuTest, KeysBecomeCommandsOnlyWithExactlyTheirModifiers) {
    // 'N' appears twice with different modifiers. A match that ignored extra modifiers would turn
    // Ctrl+Shift+N into 600, the earlier entry, instead of 601.
    const ACCEL entries[] = {
        {FVIRTKEY | FCONTROL, 'N', 600},     {FVIRTKEY | FCONTROL | FSHIFT, 'N', 601},
        {FVIRTKEY | FALT, 'X', 602},         {FVIRTKEY, VK_DELETE, 603},
        {FVIRTKEY | FCONTROL, VK_F1, 20060},
    };
    KeyWnd wnd;
    wnd.table = CreateAcceleratorTable(entries, static_cast<int>(std::size(entries)));
    ASSERT_NE(wnd.table, nullptr);
    ASSERT_TRUE(
        wnd.CreateEx(0, kCustomWindowClass, "", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0));
    struct Row {
        const char* name;
        UINT key;
        UINT modifiers;
        UINT command;  // 0: the key reaches the window as a key
    };
    // The rows with command 0 hold a key that is in the table but with a modifier missing or one
    // too many; each must arrive as a plain key.
    const Row rows[] = {
        {"Ctrl+N", 'N', InputSim::kControl, 600},
        {"Ctrl+Shift+N", 'N', InputSim::kControl | InputSim::kShift, 601},
        {"N alone", 'N', 0, 0},
        {"Shift+N", 'N', InputSim::kShift, 0},
        {"Ctrl+Alt+N", 'N', InputSim::kControl | InputSim::kAlt, 0},
        {"Alt+X", 'X', InputSim::kAlt, 602},
        {"X alone", 'X', 0, 0},
        {"Delete", VK_DELETE, 0, 603},
        {"Ctrl+Delete", VK_DELETE, InputSim::kControl, 0},
        {"Ctrl+F1 (the help pane's accelerator, 85596)", VK_F1, InputSim::kControl, 20060},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        wnd.commands.clear();
        wnd.keys.clear();
        InputSim::PressKey(&wnd, row.key, row.modifiers);
        if (row.command != 0) {
            // The high word 1 marks a command that came from an accelerator. For Ctrl+N the value
            // is 65536 + 600 = 66136.
            EXPECT_EQ(wnd.commands,
                      std::vector<WPARAM>{MAKEWPARAM(static_cast<int>(row.command), 1)});
            EXPECT_TRUE(wnd.keys.empty()) << "a translated key is not a key any more";
        } else {
            EXPECT_TRUE(wnd.commands.empty());
            EXPECT_EQ(wnd.keys, std::vector<UINT>{row.key});
        }
    }
    // 1 * 65536 + 20060 = 85596, the full wParam of the Ctrl+F1 row.
    EXPECT_EQ(MAKEWPARAM(20060, 1), 85596u);
    DestroyAcceleratorTable(wnd.table);
}

}  // namespace
