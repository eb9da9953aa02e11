// The list view through its messages and through a user's clicks and keys:
// item indexes that shift on insert and delete, subitem texts under
// inserted and deleted columns, the selection and focus states with the
// notifications a parent hears for them, and the header's column clicks.

#include "platform/win/list_ctrl.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

namespace {

constexpr UINT kListId = 41;
constexpr DWORD kBaseStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;

// One notification as the parent saw it.
struct Note {
    UINT code = 0;
    int item = -1;
    int subItem = 0;
    UINT oldState = 0;
    UINT newState = 0;
    UINT changed = 0;
    LPARAM param = 0;
    WORD key = 0;
};

class ListParent : public CWnd {
  public:
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        Note note;
        note.code = header->code;
        switch (header->code) {
            case LVN_ITEMCHANGING:
            case LVN_ITEMCHANGED:
            case LVN_INSERTITEM:
            case LVN_DELETEITEM:
            case LVN_DELETEALLITEMS:
            case LVN_COLUMNCLICK: {
                const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
                note.item = lv->iItem;
                note.subItem = lv->iSubItem;
                note.oldState = lv->uOldState;
                note.newState = lv->uNewState;
                note.changed = lv->uChanged;
                note.param = lv->lParam;
                break;
            }
            case NM_CLICK:
            case NM_DBLCLK:
            case NM_RCLICK: {
                const auto* act = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
                note.item = act->iItem;
                note.subItem = act->iSubItem;
                note.param = act->lParam;
                break;
            }
            case LVN_KEYDOWN:
                note.key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
                break;
            default:
                break;
        }
        notes.push_back(note);
        const auto it = answers.find(header->code);
        *result = it != answers.end() ? it->second : 0;
        return true;
    }

    std::vector<Note> Of(UINT code) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.code == code) out.push_back(n);
        return out;
    }
    std::vector<UINT> Codes() const {
        std::vector<UINT> out;
        for (const Note& n : notes)
            if (n.code != NM_SETFOCUS && n.code != NM_KILLFOCUS) out.push_back(n.code);
        return out;
    }

    std::vector<Note> notes;
    std::map<UINT, LRESULT> answers;
};

class ListCtrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "List", WS_OVERLAPPED,
                                    CRect(0, 0, 420, 320), nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        if (list.m_hWnd != nullptr) list.DestroyWindow();
        parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // A list with three columns and the items named, each item's data its
    // first letter.
    void Make(DWORD extraStyle, const std::vector<std::string>& items) {
        if (list.m_hWnd != nullptr) list.DestroyWindow();
        ASSERT_TRUE(
            list.Create(kBaseStyle | extraStyle, CRect(10, 10, 400, 300), &parent, kListId));
        ASSERT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 100), 0);
        ASSERT_EQ(list.InsertColumn(1, "Value", LVCFMT_RIGHT, 80), 1);
        ASSERT_EQ(list.InsertColumn(2, "Unit", LVCFMT_LEFT, 60), 2);
        for (const std::string& text : items) {
            const int at = list.GetItemCount();
            ASSERT_EQ(list.InsertItem(LVIF_TEXT | LVIF_PARAM, at, text, 0, 0, 0,
                                      text.empty() ? 0 : text[0]),
                      at);
        }
        WinApp::PumpUntilIdle();
        parent.notes.clear();
    }

    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (int i = 0; i < list.GetItemCount(); ++i) labels.push_back(list.GetItemText(i, 0));
        return labels;
    }
    std::set<int> Selected() const {
        std::set<int> out;
        for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0;
             i = list.GetNextItem(i, LVNI_SELECTED))
            out.insert(i);
        return out;
    }
    CPoint LabelCentre(int index) const {
        CRect r;
        EXPECT_TRUE(list.GetItemRect(index, &r, LVIR_LABEL));
        return r.CenterPoint();
    }

    ListParent parent;
    CListCtrl list;
};

// ---------------------------------------------------------------------------
// Items and indexes.

TEST_F(ListCtrlTest, IndexesShiftOnInsertAndDelete) {
    enum class Op { Insert, Delete };
    struct Row {
        const char* name;
        std::vector<std::string> before;
        Op op;
        int index;
        const char* text;
        int answer;  // Insert: the index; Delete: 1 or 0
        std::vector<std::string> after;
    };
    const Row rows[] = {
        {"insert into an empty list", {}, Op::Insert, 0, "a", 0, {"a"}},
        {"insert at the end", {"a"}, Op::Insert, 1, "b", 1, {"a", "b"}},
        {"insert past the end appends", {"a"}, Op::Insert, 7, "b", 1, {"a", "b"}},
        {"insert at the front moves all down", {"a", "b"}, Op::Insert, 0, "z", 0, {"z", "a", "b"}},
        {"insert in the middle", {"a", "b", "c"}, Op::Insert, 2, "m", 2, {"a", "b", "m", "c"}},
        {"a negative index is refused", {"a"}, Op::Insert, -1, "x", -1, {"a"}},
        {"delete the first moves all up", {"a", "b", "c"}, Op::Delete, 0, "", 1, {"b", "c"}},
        {"delete the last", {"a", "b", "c"}, Op::Delete, 2, "", 1, {"a", "b"}},
        {"delete just past the end is refused",
         {"a", "b", "c"},
         Op::Delete,
         3,
         "",
         0,
         {"a", "b", "c"}},
        {"delete -1 is refused", {"a", "b"}, Op::Delete, -1, "", 0, {"a", "b"}},
        {"delete from an empty list is refused", {}, Op::Delete, 0, "", 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(0, row.before);
        if (row.op == Op::Insert) {
            EXPECT_EQ(
                list.InsertItem(LVIF_TEXT | LVIF_PARAM, row.index, row.text, 0, 0, 0, row.text[0]),
                row.answer);
        } else {
            EXPECT_EQ(list.DeleteItem(row.index) ? 1 : 0, row.answer);
        }
        EXPECT_EQ(list.GetItemCount(), static_cast<int>(row.after.size()));
        EXPECT_EQ(Labels(), row.after);
        // Each item's data travelled with it.
        for (int i = 0; i < list.GetItemCount(); ++i)
            EXPECT_EQ(list.GetItemData(i), static_cast<std::uintptr_t>(row.after[i][0]));
        // The parent heard of what happened, with the index it happened at.
        const auto inserted = parent.Of(LVN_INSERTITEM);
        const auto deleted = parent.Of(LVN_DELETEITEM);
        const bool done = row.op == Op::Insert ? row.answer >= 0 : row.answer == 1;
        const auto& heard = row.op == Op::Insert ? inserted : deleted;
        ASSERT_EQ(heard.size(), done ? 1u : 0u);
        if (done) {
            EXPECT_EQ(heard[0].item, row.op == Op::Insert ? row.answer : row.index);
            if (row.op == Op::Delete) {
                EXPECT_EQ(heard[0].param, static_cast<LPARAM>(row.before[row.index][0]));
            }
        }
    }
}

TEST_F(ListCtrlTest, SubitemTextsFollowTheirColumns) {
    Make(0, {"a", "b"});
    ASSERT_TRUE(list.SetItemText(0, 1, "1.5"));
    ASSERT_TRUE(list.SetItemText(0, 2, "mm"));
    ASSERT_TRUE(list.SetItemText(1, 2, "kg"));

    struct Row {
        const char* name;
        int item;
        int subItem;
        const char* expected;
    };
    const auto check = [&](const Row* rows, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(rows[i].name);
            EXPECT_EQ(list.GetItemText(rows[i].item, rows[i].subItem), rows[i].expected);
        }
    };
    const Row set[] = {
        {"the label is subitem 0", 0, 0, "a"},
        {"subitem 1", 0, 1, "1.5"},
        {"subitem 2", 0, 2, "mm"},
        {"a subitem never set is empty", 1, 1, ""},
        {"another item's subitem", 1, 2, "kg"},
        {"an item past the end has no text", 2, 0, ""},
    };
    check(set, std::size(set));

    // A column inserted before "Value" moves the texts from there right.
    ASSERT_EQ(list.InsertColumn(1, "Note", LVCFMT_LEFT, 50), 1);
    const Row inserted[] = {
        {"the label stays", 0, 0, "a"},
        {"the new column starts empty", 0, 1, ""},
        {"Value's text moved right", 0, 2, "1.5"},
        {"Unit's text moved right", 0, 3, "mm"},
        {"the other item's too", 1, 3, "kg"},
    };
    check(inserted, std::size(inserted));
    EXPECT_EQ(list.GetColumnWidth(1), 50);
    EXPECT_EQ(list.GetColumnWidth(2), 80);

    // Deleting it moves them back.
    ASSERT_TRUE(list.DeleteColumn(1));
    check(set, std::size(set));
    EXPECT_FALSE(list.DeleteColumn(3)) << "just past the last column";
    EXPECT_TRUE(list.SetColumnWidth(2, 33));
    EXPECT_EQ(list.GetColumnWidth(2), 33);

    // A buffer too small takes what fits; the answer is what was copied.
    char buffer[3] = {'x', 'x', 'x'};
    LVITEM query;
    query.iSubItem = 2;
    query.pszText = buffer;
    query.cchTextMax = 2;
    EXPECT_EQ(list.SendMessage(LVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(&query)), 1);
    EXPECT_STREQ(buffer, "m");
    EXPECT_FALSE(list.SetItemText(2, 1, "x")) << "no item 2";
}

// ---------------------------------------------------------------------------
// States.

TEST_F(ListCtrlTest, ProgramStateChangesNotifyAsTheUsersDo) {
    Make(0, {"a", "b", "c"});
    ASSERT_TRUE(list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    ASSERT_EQ(parent.Codes(), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
    const Note changed = parent.Of(LVN_ITEMCHANGED)[0];
    EXPECT_EQ(changed.item, 1);
    EXPECT_EQ(changed.oldState, 0u);
    EXPECT_EQ(changed.newState, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(changed.changed, LVIF_STATE);
    EXPECT_EQ(changed.param, 'b');

    // The same state again changes nothing and says nothing.
    parent.notes.clear();
    ASSERT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_TRUE(parent.notes.empty());

    // The focus moves: the old item loses it first.
    ASSERT_TRUE(list.SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED));
    auto heard = parent.Of(LVN_ITEMCHANGED);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].item, 1);
    EXPECT_EQ(heard[0].newState, LVIS_SELECTED);
    EXPECT_EQ(heard[1].item, 2);
    EXPECT_EQ(heard[1].newState, LVIS_FOCUSED);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
    EXPECT_EQ(Selected(), (std::set<int>{1}));

    // A refusal keeps the state.
    parent.answers[LVN_ITEMCHANGING] = 1;
    EXPECT_FALSE(list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), 0u);
    parent.answers.clear();

    // -1 names every item.
    ASSERT_TRUE(list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(Selected(), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(list.GetSelectedCount(), 3u);
    ASSERT_TRUE(list.SetItemState(-1, 0, LVIS_SELECTED));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(ListCtrlTest, SingleSelectionKeepsOneItemSelected) {
    Make(LVS_SINGLESEL, {"a", "b", "c"});
    ASSERT_TRUE(list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
    parent.notes.clear();
    ASSERT_TRUE(list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED));
    const auto heard = parent.Of(LVN_ITEMCHANGED);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].item, 0);
    EXPECT_EQ(heard[0].oldState, LVIS_SELECTED);
    EXPECT_EQ(heard[0].newState, 0u);
    EXPECT_EQ(heard[1].item, 2);
    EXPECT_EQ(Selected(), (std::set<int>{2}));
}

TEST_F(ListCtrlTest, NextItemFindsStatesAfterTheStart) {
    Make(0, {"a", "b", "c", "d"});
    ASSERT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    ASSERT_TRUE(list.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    struct Row {
        const char* name;
        int start;
        UINT flags;
        int expected;
    };
    const Row rows[] = {
        {"first selected from -1", -1, LVNI_SELECTED, 1},
        {"the start itself is skipped", 1, LVNI_SELECTED, 3},
        {"none after the last selected", 3, LVNI_SELECTED, -1},
        {"the focused item", -1, LVNI_FOCUSED, 3},
        {"selected and focused", -1, LVNI_SELECTED | LVNI_FOCUSED, 3},
        {"any item after the start", 1, LVNI_ALL, 2},
        {"any item from -1 is the first", -1, LVNI_ALL, 0},
        {"nothing after the last item", 3, LVNI_ALL, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(list.GetNextItem(row.start, row.flags), row.expected);
    }
    // The selection walk sees the same items.
    std::vector<int> walked;
    for (std::uintptr_t pos = list.GetFirstSelectedItemPosition(); pos != 0;)
        walked.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(walked, (std::vector<int>{1, 3}));
    // States move with their items.
    ASSERT_EQ(list.InsertItem(0, "z"), 0);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 4);
    ASSERT_TRUE(list.DeleteItem(1));
    EXPECT_EQ(Selected(), (std::set<int>{1, 3}));
}

// ---------------------------------------------------------------------------
// The user.

TEST_F(ListCtrlTest, ClicksSelectAndNotify) {
    Make(0, {"a", "b", "c"});
    InputSim::Click(&list, LabelCentre(1));
    EXPECT_EQ(Selected(), (std::set<int>{1}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    auto changed = parent.Of(LVN_ITEMCHANGED);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed[0].item, 1);
    EXPECT_EQ(changed[0].newState & LVIS_SELECTED, LVIS_SELECTED);
    auto clicks = parent.Of(NM_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].item, 1);
    EXPECT_EQ(clicks[0].param, 'b');

    // Another item: the old one is deselected first, then the new selected.
    parent.notes.clear();
    InputSim::Click(&list, LabelCentre(2));
    changed = parent.Of(LVN_ITEMCHANGED);
    ASSERT_GE(changed.size(), 2u);
    EXPECT_EQ(changed[0].item, 1);
    EXPECT_EQ(changed[0].oldState & LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(changed[0].newState & LVIS_SELECTED, 0u);
    EXPECT_EQ(changed[1].item, 2);
    EXPECT_EQ(changed[1].newState & LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(parent.Codes().back(), NM_CLICK) << "the click is told after the selection";

    // Double and right clicks.
    parent.notes.clear();
    InputSim::DoubleClick(&list, LabelCentre(0));
    auto doubles = parent.Of(NM_DBLCLK);
    ASSERT_EQ(doubles.size(), 1u);
    EXPECT_EQ(doubles[0].item, 0);
    parent.notes.clear();
    InputSim::Click(&list, LabelCentre(2), true);
    auto rights = parent.Of(NM_RCLICK);
    ASSERT_EQ(rights.size(), 1u);
    EXPECT_EQ(rights[0].item, 2);
    EXPECT_EQ(Selected(), (std::set<int>{2}));

    // Hit tests agree with the rectangles.
    UINT flags = 0;
    EXPECT_EQ(list.HitTest(LabelCentre(2), &flags), 2);
    EXPECT_EQ(flags & LVHT_ONITEM, LVHT_ONITEMLABEL);
    CRect last;
    ASSERT_TRUE(list.GetItemRect(2, &last, LVIR_BOUNDS));
    EXPECT_EQ(list.HitTest(CPoint(last.left + 5, last.bottom + 5), &flags), -1);
    EXPECT_EQ(flags, LVHT_NOWHERE);
}

TEST_F(ListCtrlTest, ModifierClicksExtendTheSelection) {
    struct Click {
        int item;  // -1: below the items
        UINT modifiers;
    };
    struct Row {
        const char* name;
        DWORD style;
        std::vector<Click> clicks;
        std::set<int> selected;
        int focused;
    };
    const UINT ctrl = InputSim::kControl, shift = InputSim::kShift;
    const Row rows[] = {
        {"a plain click selects alone", 0, {{1, 0}, {3, 0}}, {3}, 3},
        {"Ctrl adds an item", 0, {{1, 0}, {3, ctrl}}, {1, 3}, 3},
        {"Ctrl on a selected item removes it", 0, {{1, 0}, {3, ctrl}, {1, ctrl}}, {3}, 1},
        {"Shift selects down to the item", 0, {{1, 0}, {3, shift}}, {1, 2, 3}, 3},
        {"Shift selects up to the item", 0, {{3, 0}, {0, shift}}, {0, 1, 2, 3}, 0},
        {"Shift starts at the last Ctrl click", 0, {{0, 0}, {4, ctrl}, {2, shift}}, {2, 3, 4}, 2},
        {"Ctrl+Shift keeps the others", 0, {{0, 0}, {4, ctrl}, {2, ctrl | shift}}, {0, 2, 3, 4}, 2},
        {"a click below the items clears", 0, {{1, 0}, {-1, 0}}, {}, 1},
        {"single: Ctrl does not add", LVS_SINGLESEL, {{1, 0}, {3, ctrl}}, {3}, 3},
        {"single: Shift selects no range", LVS_SINGLESEL, {{1, 0}, {3, shift}}, {3}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(row.style, {"a", "b", "c", "d", "e"});
        CRect last;
        ASSERT_TRUE(list.GetItemRect(4, &last, LVIR_LABEL));
        for (const Click& click : row.clicks) {
            const CPoint at = click.item >= 0 ? LabelCentre(click.item)
                                              : CPoint(last.CenterPoint().x, last.bottom + 20);
            InputSim::Click(&list, at, false, click.modifiers);
        }
        EXPECT_EQ(Selected(), row.selected);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), row.focused);
        // Every state the parent heard of is the state the list holds.
        std::map<int, UINT> heard;
        for (const Note& n : parent.Of(LVN_ITEMCHANGED)) heard[n.item] = n.newState;
        for (const auto& [item, state] : heard)
            EXPECT_EQ(list.GetItemState(item, LVIS_SELECTED | LVIS_FOCUSED), state) << item;
    }
}

TEST_F(ListCtrlTest, SubitemPressesHitTheRowOnlyWithFullRowSelect) {
    struct Row {
        const char* name;
        DWORD exStyle;
        std::set<int> selected;
    };
    const Row rows[] = {
        {"without full-row select a subitem is no hit", 0, {}},
        {"with full-row select it is", LVS_EX_FULLROWSELECT, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(0, {"a", "b", "c"});
        list.SetExtendedStyle(row.exStyle | LVS_EX_GRIDLINES);
        EXPECT_EQ(list.GetExtendedStyle(), row.exStyle | LVS_EX_GRIDLINES);
        CRect label;
        ASSERT_TRUE(list.GetItemRect(1, &label, LVIR_LABEL));
        const CPoint subitem(label.right + list.GetColumnWidth(1) / 2, label.CenterPoint().y);
        InputSim::Click(&list, subitem);
        EXPECT_EQ(Selected(), row.selected);
        LVHITTESTINFO info;
        info.pt = subitem;
        EXPECT_EQ(list.SubItemHitTest(&info), 1);
        EXPECT_EQ(info.iSubItem, 1);
    }
}

TEST_F(ListCtrlTest, KeysMoveTheFocusAndTellTheParent) {
    Make(0, {"a", "b", "c", "d"});
    InputSim::Click(&list, LabelCentre(0));
    parent.notes.clear();
    InputSim::PressKey(&list, VK_DOWN);
    EXPECT_EQ(parent.Codes().front(), LVN_KEYDOWN) << "the key is told before it acts";
    EXPECT_EQ(parent.Of(LVN_KEYDOWN)[0].key, VK_DOWN);
    EXPECT_EQ(Selected(), (std::set<int>{1}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    InputSim::PressKey(&list, VK_DOWN, InputSim::kShift);
    EXPECT_EQ(Selected(), (std::set<int>{1, 2}));
    InputSim::PressKey(&list, VK_END);
    EXPECT_EQ(Selected(), (std::set<int>{3}));
    InputSim::PressKey(&list, VK_DOWN);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3) << "the last item stays";
    parent.notes.clear();
    InputSim::PressKey(&list, VK_RETURN);
    EXPECT_EQ(parent.Of(NM_RETURN).size(), 1u);
}

TEST_F(ListCtrlTest, HeaderClicksNotifyTheColumn) {
    struct Row {
        const char* name;
        DWORD style;
        int column;
        std::size_t notes;
    };
    const Row rows[] = {
        {"the first column", 0, 0, 1},
        {"the last column", 0, 2, 1},
        {"a header without buttons says nothing", LVS_NOSORTHEADER, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(row.style, {"a", "b"});
        CRect first;
        ASSERT_TRUE(list.GetItemRect(0, &first, LVIR_LABEL));
        int x = first.left;
        for (int c = 0; c < row.column; ++c) x += list.GetColumnWidth(c);
        const CPoint at(x + list.GetColumnWidth(row.column) / 2, first.top / 2 + 1);
        InputSim::Click(&list, at);
        const auto heard = parent.Of(LVN_COLUMNCLICK);
        ASSERT_EQ(heard.size(), row.notes);
        if (row.notes == 1) {
            EXPECT_EQ(heard[0].subItem, row.column);
            EXPECT_EQ(heard[0].item, -1);
        }
        EXPECT_TRUE(parent.Of(NM_CLICK).empty()) << "a header click is no item click";
    }
}

TEST_F(ListCtrlTest, DeletingAllTellsEachItemUnlessTheParentDeclines) {
    struct Row {
        const char* name;
        LRESULT answer;
        std::vector<UINT> codes;
    };
    const Row rows[] = {
        {"each item is told",
         0,
         {LVN_DELETEALLITEMS, LVN_DELETEITEM, LVN_DELETEITEM, LVN_DELETEITEM}},
        {"TRUE declines the item notes", 1, {LVN_DELETEALLITEMS}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(0, {"a", "b", "c"});
        parent.answers[LVN_DELETEALLITEMS] = row.answer;
        ASSERT_TRUE(list.DeleteAllItems());
        EXPECT_EQ(parent.Codes(), row.codes);
        EXPECT_EQ(list.GetItemCount(), 0);
        EXPECT_EQ(parent.Of(LVN_DELETEALLITEMS)[0].item, -1);
        parent.answers.clear();
    }
    // Destroying the window deletes what is left the same way.
    Make(0, {"a", "b"});
    list.DestroyWindow();
    EXPECT_EQ(parent.Of(LVN_DELETEITEM).size(), 2u);
}

}  // namespace
