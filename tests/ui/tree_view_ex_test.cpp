// The tree view of item objects, driven through its tree control by clicks
// and keys: notifications reach the item objects, the context menu shows the
// item's commands as the item enables them, focus asks the main frame for
// its context bar, and the edit commands go to the label edit while a label
// is edited.

#include "ui/tree_view_ex.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/resources/menu_template.h"
#include "platform/win/clipboard.h"
#include "platform/win/input_sim.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"

namespace {

// Drives a live tree view in a frame window with simulated clicks, keys and command messages, and
// checks what reaches the item objects behind the tree's entries. The fixture builds the frame and
// the view; a test inserts recording items, acts on the view, then compares the recorded lists
// with the expected ones. The hooks to the main frame and the add-in manager sit in one shared
// TreeViewShell, which is reset before and after each test. A real pop-up menu waits in a loop of
// its own, so the task that makes the choice has to be posted before the click that opens it.
constexpr UINT kItemCommand = 33001;
constexpr UINT kOtherItemCommand = 33002;
constexpr UINT kNobodysCommand = 32900;
constexpr UINT kSystemCommand = 0xF120;
// Has to lie between kFirstAddinCommand and kLastAddinCommand, otherwise choosing it would never
// reach executeAddinCommand.
constexpr UINT kAddinCommand = 15003;

class TestItem : public CTreeViewItem {
  public:
    explicit TestItem(int menu = 0, bool editable = false)
        : CTreeViewItem(menu), m_editable(editable) {}

    void BeginDrag(NMTREEVIEW*) override { ++drags; }
    // Answering 0 lets the edit go on; the base class refuses it. The edit control already exists
    // at this point, so its text limit can be set before the first key arrives.
    int BeginLabelEdit(NMTVDISPINFO* info) override {
        if (!m_editable) return CTreeViewItem::BeginLabelEdit(info);
        // Label items allow 16 characters.
        m_pTree->GetEditControl()->SendMessage(EM_LIMITTEXT, 16);
        return 0;
    }
    // A null text means the edit was cancelled. It is recorded under a marker of its own, so that
    // a cancel differs from an edit ended with an empty text.
    void EndLabelEdit(NMTVDISPINFO* info) override {
        ended.push_back(info->item.pszText != nullptr ? info->item.pszText : "<cancelled>");
    }
    // Ids outside `enabled` go to the base class, whose answer is to disable them. The menu test
    // relies on that for the grayed entry.
    void UpdateCommandUI(CCmdUI* cmdUI) override {
        if (enabled.count(cmdUI->m_nID) != 0) {
            cmdUI->Enable(true);
        } else {
            CTreeViewItem::UpdateCommandUI(cmdUI);
        }
    }
    void OnCommand(UINT id) override { commands.push_back(id); }
    int DefaultAction() override {
        ++actions;
        return actionAnswer;
    }

    bool m_editable;
    int drags = 0;
    int actions = 0;
    // Nonzero tells the tree that the double click is used up, so the item is not expanded.
    int actionAnswer = 0;
    std::set<UINT> enabled;
    std::vector<UINT> commands;
    std::vector<std::string> ended;
};

struct MenuCall {
    UINT menu;
    std::string context;
};

class TestView : public CTreeViewEx {
  public:
    void PostNcDestroy() override {}  // owned by the test
    bool realMenus = false;
    std::vector<MenuCall> menus;

  protected:
    // The call is recorded before the base class opens the menu, since that call comes back only
    // when the menu has closed. With realMenus false no menu opens, so a test that posts no choice
    // cannot hang in one.
    void TrackItemMenu(UINT menuId, const std::string& context, CPoint screen) override {
        menus.push_back({menuId, context});
        if (realMenus) CTreeViewEx::TrackItemMenu(menuId, context, screen);
    }
    // The menu id is ignored: whichever id an item carries, it gets this table. The first number
    // of an entry is its depth, so the four commands at depth 1 belong to the pop-up at depth 0.
    bool LoadItemMenu(UINT, CMenu& menu) override {
        static const Resources::MenuEntry entries[] = {
            {0, "Item", 0, Resources::kMenuPopup}, {1, "&Rename", kItemCommand, 0},
            {1, "&Other", kOtherItemCommand, 0},   {1, "&Nobody's", kNobodysCommand, 0},
            {1, "&System", kSystemCommand, 0},
        };
        static const Resources::MenuTemplate menuTemplate{900, entries, std::size(entries)};
        return menu.LoadMenuIndirect(menuTemplate);
    }
};

class TestFrame : public CFrameWindow {
  public:
    // The frame is a member of the fixture, so the end of its window must not delete the object.
    void PostNcDestroy() override {}
};

class TreeViewExTest : public ::testing::Test {
  protected:
    // The frame comes first because the view is created as its child, and RecalcLayout gives the
    // view its size, without which clicks would find no rows. The final pump clears messages left
    // from the creation, so they cannot show up in a test's records.
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, "Tree", WS_OVERLAPPED,
                                   CRect(0, 0, 320, 300), nullptr, 0));
        ASSERT_TRUE(view.CreateView(&frame, nullptr));
        frame.ShowWindow(SW_SHOW);
        frame.RecalcLayout();
        view.OnInitialUpdate();
        GetTreeViewShell() = TreeViewShell{};
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        // The hooks hold references to locals of the test body, which are gone by now. They are
        // dropped before the frame is destroyed, because focus changes during the destruction
        // could call them.
        GetTreeViewShell() = TreeViewShell{};
        frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // Appends the item as the last child of `parent`. The view stores the object's address and
    // fills in its m_hItem and m_pTree, so the object has to stay alive while the tree is used.
    HTREEITEM Insert(TestItem& item, const std::string& text, HTREEITEM parent = TVI_ROOT) {
        return view.InsertItemWithData(&item, TVIF_TEXT, text, 0, 0, 0, 0, parent, TVI_LAST);
    }
    // The last argument asks for the rectangle of the label alone, not of the whole row, so a
    // click on the centre hits the text. A row hidden in a collapsed branch has no rectangle and
    // fails the expectation.
    CPoint LabelCentre(HTREEITEM item) {
        CRect r;
        EXPECT_TRUE(view.GetTreeCtrl().GetItemRect(item, &r, true));
        return r.CenterPoint();
    }

    TestFrame frame;
    TestView view;
};

TEST_F(TreeViewExTest, TheViewIsATreeWithItsStyles) {
    EXPECT_EQ(view.GetClassName(), "SysTreeView32");
    const DWORD style = view.GetStyle();
    for (DWORD bit : {TVS_HASBUTTONS, TVS_HASLINES, TVS_LINESATROOT, TVS_EDITLABELS,
                      static_cast<DWORD>(WS_BORDER), static_cast<DWORD>(WS_CHILD)})
        EXPECT_EQ(style & bit, bit);
    // The control's font is a copy with the default character set.
    const auto* font = reinterpret_cast<const CFont*>(view.SendMessage(WM_GETFONT));
    // A null answer to WM_GETFONT would mean that no font was set and the system font is in use.
    ASSERT_NE(font, nullptr);
    LOGFONT lf;
    ASSERT_TRUE(font->GetLogFont(&lf));
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
}

TEST_F(TreeViewExTest, InsertedObjectsKnowTheirItems) {
    TestItem a, b;
    const HTREEITEM ha = Insert(a, "A");
    // B takes the second way in: the entry is made through the control without an object, and
    // SetItemWithData attaches object and images later.
    const HTREEITEM hb = view.GetTreeCtrl().InsertItem("B");
    view.SetItemWithData(hb, &b, 2, 3);
    EXPECT_EQ(a.m_hItem, ha);
    EXPECT_EQ(a.m_pTree, &view.GetTreeCtrl());
    EXPECT_EQ(b.m_hItem, hb);
    EXPECT_EQ(view.GetItemObject(hb), &b);
    int image = 0, selected = 0;
    view.GetTreeCtrl().GetItemImage(hb, image, selected);
    EXPECT_EQ(image, 2);
    EXPECT_EQ(selected, 3);
    // Inserting entries selects none of them, so there is no selected object until SelectItem.
    EXPECT_EQ(view.GetSelectedItemData(), nullptr);
    view.GetTreeCtrl().SelectItem(ha);
    EXPECT_EQ(view.GetSelectedItemData(), &a);

    // Deleting children: of an item, and of the root.
    TestItem c1, c2, c3;
    Insert(c1, "c1", ha);
    Insert(c2, "c2", ha);
    Insert(c3, "c3", hb);
    // Five entries exist before this: A with c1 and c2, B with c3. Three are left after it: A, B
    // and c3.
    view.DeleteChildren(ha);
    EXPECT_EQ(view.GetTreeCtrl().GetChildItem(ha), nullptr);
    EXPECT_EQ(view.GetTreeCtrl().GetCount(), 3u);
    // The free function answers whether it deleted anything: true for c3, then false. A null item
    // stands for the root, so the next such call removes A and B themselves.
    EXPECT_TRUE(TreeDeleteChildren(view.GetTreeCtrl(), hb));
    EXPECT_FALSE(TreeDeleteChildren(view.GetTreeCtrl(), hb)) << "none left";
    EXPECT_TRUE(TreeDeleteChildren(view.GetTreeCtrl(), nullptr));
    EXPECT_EQ(view.GetTreeCtrl().GetCount(), 0u);
    EXPECT_FALSE(TreeDeleteChildren(view.GetTreeCtrl(), nullptr));
}

TEST_F(TreeViewExTest, NotificationsReachTheItemObjects) {
    TestItem a, child, b(0, true), fixed;
    const HTREEITEM ha = Insert(a, "Alpha");
    // Alpha needs a child, since an item without children has nothing to expand and the checks on
    // TVIS_EXPANDED would prove nothing.
    Insert(child, "child", ha);
    const HTREEITEM hb = Insert(b, "Beta");
    const HTREEITEM hf = Insert(fixed, "Fixed");
    CTreeCtrl& tree = view.GetTreeCtrl();

    // A double click on an item whose action answers nonzero keeps it
    // closed; answering 0 lets the tree expand it.
    a.actionAnswer = 1;
    InputSim::DoubleClick(&view, LabelCentre(ha));
    EXPECT_EQ(a.actions, 1);
    EXPECT_EQ(tree.GetItemState(ha, TVIS_EXPANDED), 0u);
    a.actionAnswer = 0;
    InputSim::DoubleClick(&view, LabelCentre(ha));
    EXPECT_EQ(a.actions, 2);
    EXPECT_EQ(tree.GetItemState(ha, TVIS_EXPANDED), TVIS_EXPANDED);
    // The point keeps the label's x but lies below the last row, so no item is hit.
    InputSim::DoubleClick(&view, CPoint(LabelCentre(ha).x, 280));
    EXPECT_EQ(a.actions, 2) << "a double click on empty space runs no action";

    // Enter runs the selected item's action.
    InputSim::PressKey(&view, VK_RETURN);
    EXPECT_EQ(a.actions, 3);

    // A drag selects the dragged item and tells it.
    const CPoint start = LabelCentre(hb);
    // A move of 20 pixels is far enough from the press to count as a drag and not as a click.
    InputSim::MouseDown(&view, start);
    InputSim::MouseMove(&view, CPoint(start.x + 20, start.y), true);
    InputSim::MouseUp(&view, CPoint(start.x + 20, start.y));
    EXPECT_EQ(b.drags, 1);
    EXPECT_EQ(tree.GetSelectedItem(), hb);

    // The default item never enters label editing.
    tree.SelectItem(hf);
    // VK_F1 + 1 is the F2 key, which starts the label edit of the selected item.
    InputSim::PressKey(&view, VK_F1 + 1);
    EXPECT_EQ(tree.GetEditControl(), nullptr);
    EXPECT_TRUE(fixed.ended.empty());

    // An editable item limits the edit and takes the text itself.
    tree.SelectItem(hb);
    InputSim::PressKey(&view, VK_F1 + 1);
    CWnd* edit = tree.GetEditControl();
    ASSERT_NE(edit, nullptr);
    // 31 characters are typed and the limit of 16 set in BeginLabelEdit cuts them to "a label far
    // long".
    InputSim::TypeText(edit, "a label far longer than sixteen");
    EXPECT_EQ(edit->GetWindowText(), "a label far long");
    InputSim::PressKey(edit, VK_RETURN);
    EXPECT_EQ(b.ended, std::vector<std::string>{"a label far long"});
    EXPECT_EQ(tree.GetItemText(hb), "Beta") << "the control never takes the text itself";
}

TEST_F(TreeViewExTest, FocusAsksForTheContextBarAndSwitchesColours) {
    TreeSelectionColours system;
    system.TakeFromSystem();
    TestView fresh;
    // `fresh` has no window yet, so this reads the colours set by the constructor.
    EXPECT_EQ(fresh.GetCurrentColours()[1], system.UnfocusedAlways()[1]) << "as constructed";
    // Focus is parked on the frame and the queue emptied before the hook is installed. That makes
    // view.SetFocus a real change of focus, and `bars` then holds nothing but the calls it caused.
    frame.SetFocus();
    WinApp::PumpUntilIdle();
    std::vector<UINT> bars;
    GetTreeViewShell().showContextBar = [&bars](UINT id) { bars.push_back(id); };
    view.SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(bars, std::vector<UINT>{0}) << "no bar of its own: the frame hides its bars";
    EXPECT_EQ(view.GetCurrentColours()[0], system.Focused()[0]);
    EXPECT_EQ(view.GetCurrentColours()[1], system.Focused()[1]);
    frame.SetFocus();
    WinApp::PumpUntilIdle();
    // Without TVS_SHOWSELALWAYS the unfocused selection looks plain.
    EXPECT_EQ(view.GetCurrentColours()[0], system.UnfocusedPlain()[0]);
    EXPECT_EQ(view.GetCurrentColours()[1], system.UnfocusedPlain()[1]);
}

TEST_F(TreeViewExTest, ARightClickShowsTheItemsMenu) {
    TestItem problem(kProblemItemMenu), label(kLabelItemMenu), other(555), plain, editable(0, true);
    const HTREEITEM hp = Insert(problem, "Problem");
    const HTREEITEM hl = Insert(label, "Label");
    const HTREEITEM ho = Insert(other, "Other");
    const HTREEITEM hn = Insert(plain, "Plain");
    const HTREEITEM he = Insert(editable, "Editable");
    CTreeCtrl& tree = view.GetTreeCtrl();
    struct Row {
        const char* name;
        HTREEITEM item;  // null: empty space
        // True starts a label edit on `he` in the middle of the click.
        bool editing;
        std::vector<std::string> contexts;
        HTREEITEM selectedAfter;
    };
    // The menu id decides the context: kProblemItemMenu gives "Problem", kLabelItemMenu gives
    // "Label", another nonzero id such as 555 gives "OtherTreeView", and 0 opens no menu. The
    // first two rows expect `hn` because it is selected before the loop.
    const Row rows[] = {
        {"empty space does nothing", nullptr, false, {}, hn},
        {"an item without a menu is only selected", hn, false, {}, hn},
        {"a problem item", hp, false, {"Problem"}, hp},
        {"a label item", hl, false, {"Label"}, hl},
        {"any other menu", ho, false, {"OtherTreeView"}, ho},
        {"nothing while a label is edited", hp, true, {}, he},
    };
    tree.SelectItem(hn);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        view.menus.clear();
        const CPoint at = row.item != nullptr ? LabelCentre(row.item) : CPoint(30, 270);
        if (row.editing) {
            // A press ends an edit: the edit starts between press and
            // release, so the click's notification comes while it runs.
            InputSim::MouseDown(&view, at, true);
            // The selection is moved to the item to be edited after the press on `hp`. Finding it
            // still on `he` at the end shows that the release changed neither the selection nor
            // opened a menu.
            tree.SelectItem(he);
            ASSERT_NE(tree.EditLabel(he), nullptr);
            InputSim::MouseUp(&view, at, true);
            // True cancels the edit, so none is left open when the test goes on.
            tree.EndEditLabelNow(true);
        } else {
            InputSim::Click(&view, at, true);
        }
        std::vector<std::string> contexts;
        for (const MenuCall& call : view.menus) contexts.push_back(call.context);
        EXPECT_EQ(contexts, row.contexts);
        EXPECT_EQ(tree.GetSelectedItem(), row.selectedAfter);
    }
}

TEST_F(TreeViewExTest, TheItemMenuShowsTheItemsCommandStates) {
    TestItem item(555);
    item.enabled = {kItemCommand};
    const HTREEITEM h = Insert(item, "Item");
    view.realMenus = true;
    // The hook appends to the menu already loaded, which is why the add-in's entry is expected
    // last. The context in its text shows that the view passed it on.
    GetTreeViewShell().addContextMenuCommands = [](CMenu* popup, const std::string& context) {
        popup->AppendMenu(MF_STRING, kAddinCommand, "Add-in for " + context);
    };
    std::vector<UINT> addinRuns;
    GetTreeViewShell().executeAddinCommand = [&addinRuns](CTreeViewEx&, UINT id) {
        addinRuns.push_back(id);
    };
    struct Row {
        const char* name;
        UINT click;
        std::vector<UINT> itemCommands;
        std::vector<UINT> addinRuns;
    };
    const Row rows[] = {
        {"the item's command reaches the item", kItemCommand, {kItemCommand}, {}},
        {"an add-in command reaches the add-in manager", kAddinCommand, {}, {kAddinCommand}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        item.commands.clear();
        addinRuns.clear();
        std::vector<MenuInput::OpenItem> shown;
        // Posted before the click, because the click does not return while the menu is open. The
        // task runs inside the menu's loop: it first copies the entries with their states, then
        // makes the choice that closes the menu.
        WinApp::PostTask([&shown, &row] {
            shown = MenuInput::Items();
            MenuInput::ClickItem(row.click);
        });
        InputSim::Click(&view, LabelCentre(h), true);
        WinApp::PumpUntilIdle();
        // A missing entry gets a word of its own, so that it is not mistaken for a grayed one. The
        // answers are C strings, hence the comparisons by content with EXPECT_STREQ.
        const auto state = [&shown](UINT id) {
            for (const auto& entry : shown)
                if (entry.id == id) return entry.enabled ? "enabled" : "grayed";
            return "absent";
        };
        EXPECT_STREQ(state(kItemCommand), "enabled") << "the item enables it";
        EXPECT_STREQ(state(kOtherItemCommand), "grayed") << "the item's default disables";
        EXPECT_STREQ(state(kNobodysCommand), "grayed") << "nothing handles it";
        EXPECT_STREQ(state(kSystemCommand), "enabled") << "system commands are left alone";
        EXPECT_STREQ(state(kAddinCommand), "enabled");
        // Calling back() on an empty vector is undefined, so the test stops here if the menu
        // showed nothing.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.back().text, "Add-in for OtherTreeView");
        EXPECT_EQ(item.commands, row.itemCommands);
        EXPECT_EQ(addinRuns, row.addinRuns);
    }
}

TEST_F(TreeViewExTest, AddinCommandsAreTheirRangeOnly) {
    std::vector<UINT> runs;
    GetTreeViewShell().executeAddinCommand = [&runs](CTreeViewEx&, UINT id) { runs.push_back(id); };
    // Both ends belong to the range: of the four ids, the one just below and the one just above
    // must not run.
    for (UINT id :
         {kFirstAddinCommand - 1, kFirstAddinCommand, kLastAddinCommand, kLastAddinCommand + 1})
        view.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(runs, (std::vector<UINT>{kFirstAddinCommand, kLastAddinCommand}));
}

// The clipboard holds `text` (CF_TEXT), or nothing when `text` is null.
void PutOnClipboard(const char* text) {
    // In a helper function a failed ASSERT leaves the helper, not the test that called it.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying removes the data of every format, so a null `text` leaves the clipboard with
    // nothing to paste.
    EmptyClipboard();
    if (text != nullptr) {
        std::string bytes(text);
        // CF_TEXT data ends with a null character, which the copy from `text` does not include.
        bytes.push_back('\0');
        SetClipboardData(CF_TEXT, ClipboardBytes(bytes.begin(), bytes.end()));
    }
    CloseClipboard();
}

TEST_F(TreeViewExTest, EditCommandsGoToTheLabelEditWhileALabelIsEdited) {
    TestItem item(0, true);
    item.enabled = {ID_EDIT_COPY, kItemCommand};
    const HTREEITEM h = Insert(item, "label");
    CTreeCtrl& tree = view.GetTreeCtrl();
    tree.SelectItem(h);
    // Each question gets a fresh CCmdUI, so no state carries over from the one before. The view
    // has to answer true for a disabled command as well: it handled the question, and the answer
    // was no.
    const auto enabled = [this](UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        EXPECT_TRUE(view.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        return ui.m_bEnabled;
    };

    // No edit: the selected item decides.
    EXPECT_TRUE(enabled(ID_EDIT_COPY));
    EXPECT_FALSE(enabled(ID_EDIT_PASTE));
    // Paste has just been reported as disabled, yet the command still reaches the item: the
    // enabled state is not checked again when a command is sent.
    view.OnCmdMsg(ID_EDIT_PASTE, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(item.commands, std::vector<UINT>{ID_EDIT_PASTE});
    item.commands.clear();

    CWnd* edit = tree.EditLabel(h);
    ASSERT_NE(edit, nullptr);
    struct Row {
        const char* name;
        std::function<void()> setUp;
        UINT id;
        bool enabled;
    };
    // The rows run in order on one edit and build on each other: each Cut row uses the selection
    // made by the Copy row above it. None of them changes the text, so Undo is still disabled when
    // its row comes.
    const Row rows[] = {
        {"Copy without a selection", [edit] { edit->SendMessage(EM_SETSEL, 2, 2); }, ID_EDIT_COPY,
         false},
        {"Cut without a selection", [] {}, ID_EDIT_CUT, false},
        {"Copy with text selected", [edit] { edit->SendMessage(EM_SETSEL, 0, 3); }, ID_EDIT_COPY,
         true},
        {"Cut with text selected", [] {}, ID_EDIT_CUT, true},
        {"Paste with an empty clipboard", [] { PutOnClipboard(nullptr); }, ID_EDIT_PASTE, false},
        {"Paste with text on the clipboard", [] { PutOnClipboard("pasted"); }, ID_EDIT_PASTE, true},
        {"Clear always", [] {}, ID_EDIT_CLEAR, true},
        {"Select All always", [] {}, ID_EDIT_SELECT_ALL, true},
        {"Undo before any change", [] {}, ID_EDIT_UNDO, false},
        {"another command of the range asks the item", [] {}, kItemCommand, true},
        {"and one the item does not enable", [] {}, kOtherItemCommand, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.setUp();
        EXPECT_EQ(enabled(row.id), row.enabled);
    }

    // The commands act on the edit.
    view.OnCmdMsg(ID_EDIT_SELECT_ALL, CN_COMMAND, nullptr, nullptr);
    view.OnCmdMsg(ID_EDIT_COPY, CN_COMMAND, nullptr, nullptr);
    ASSERT_TRUE(OpenClipboard(nullptr));
    const auto copied = GetClipboardData(CF_TEXT);
    CloseClipboard();
    ASSERT_TRUE(copied.has_value());
    // The length of 6 keeps the terminating null in the expected string: five letters and the
    // null.
    EXPECT_EQ(std::string(copied->begin(), copied->end()), std::string("label\0", 6));
    // Copying left everything selected, so Clear has the whole label to remove.
    view.OnCmdMsg(ID_EDIT_CLEAR, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(edit->GetWindowText(), "") << "Delete took the selected text";
    EXPECT_TRUE(enabled(ID_EDIT_UNDO));
    PutOnClipboard("new");
    view.OnCmdMsg(ID_EDIT_PASTE, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(edit->GetWindowText(), "new");
    view.OnCmdMsg(kItemCommand, CN_COMMAND, nullptr, nullptr);
    // The list was emptied before the edit began. One entry now also shows that Select All, Copy,
    // Clear and Paste went to the edit and not to the item.
    EXPECT_EQ(item.commands, std::vector<UINT>{kItemCommand});
    // False keeps the text instead of cancelling, so the item is handed "new".
    tree.EndEditLabelNow(false);
    EXPECT_EQ(item.ended, std::vector<std::string>{"new"});
}

}  // namespace
