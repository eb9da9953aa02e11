// The list view through its messages and through a user's clicks and keys:
// item indexes that shift on insert and delete, subitem texts under
// inserted and deleted columns, the selection and focus states with the
// notifications a parent hears for them, the header's column clicks, texts
// and pictures asked of the parent (owner data too), small pictures, and
// the start of a drag.

#include "platform/win/list_ctrl.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/win/image_list.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

constexpr UINT kListId = 41;
// Report view is what gives the list its columns and header. The selection is to stay visible even
// when another window has the keyboard.
constexpr DWORD kBaseStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS;

// One notification as the parent saw it.
struct Note {
    // Fields that a notification does not carry keep these defaults, so an item of -1 means that
    // no item was named or that the list itself sent -1.
    UINT code = 0;
    int item = -1;
    int subItem = 0;
    UINT oldState = 0;
    UINT newState = 0;
    UINT changed = 0;
    LPARAM param = 0;
    WORD key = 0;
    CPoint point;  // LVN_BEGINDRAG: where the drag started
};

// One request for a text or picture (LVN_GETDISPINFO).
struct Asked {
    // The mask is copied as the list sent it, so a test can tell requests for texts from requests
    // for pictures.
    int item = -1;
    int subItem = 0;
    UINT mask = 0;
};

// Records what the list tells its parent and supplies the answers that a test has set up. It
// outlives the lists of a table test, so settings such as `answers` and `keep` last until they are
// put back.
class ListParent : public CWnd {
  public:
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->code == LVN_GETDISPINFO) {
            // Answered, counted apart from the other notifications: item
            // n's subitem s reads "n.s", its picture is `image`.
            auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
            // Recorded before the answer is filled in, because `keep` adds a bit to the same mask
            // further down.
            asked.push_back({info->item.iItem, info->item.iSubItem, info->item.mask});
            if (info->item.mask & LVIF_TEXT) {
                const std::string text =
                    std::to_string(info->item.iItem) + "." + std::to_string(info->item.iSubItem);
                // Leaves room for the NUL in the list's buffer: with a limit of 4, "12345.2" is
                // cut to "123".
                const std::size_t n =
                    std::min(text.size(), static_cast<std::size_t>(info->item.cchTextMax - 1));
                text.copy(info->item.pszText, n);
                info->item.pszText[n] = '\0';
            }
            if (info->item.mask & LVIF_IMAGE) info->item.iImage = image;
            // Asks the list to store the answer as the item's own, after which it need not ask
            // again.
            if (keep) info->item.mask |= LVIF_DI_SETITEM;
            *result = 0;
            return true;
        }
        Note note;
        note.code = header->code;
        switch (header->code) {
            case LVN_ITEMCHANGING:
            case LVN_ITEMCHANGED:
            case LVN_INSERTITEM:
            case LVN_DELETEITEM:
            case LVN_DELETEALLITEMS:
            case LVN_COLUMNCLICK:
            case LVN_BEGINDRAG: {
                // These notifications share one structure, so a single cast serves them all; a
                // field that a code does not use is recorded as the list left it.
                const auto* lv = reinterpret_cast<const NMLISTVIEW*>(lParam);
                note.point = lv->ptAction;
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
                // The mouse notifications use a larger structure with the same leading fields,
                // which is why they are read separately.
                const auto* act = reinterpret_cast<const NMITEMACTIVATE*>(lParam);
                note.item = act->iItem;
                note.subItem = act->iSubItem;
                note.param = act->lParam;
                break;
            }
            case LVN_KEYDOWN:
                note.key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
                break;
            // Other codes, such as NM_RETURN and the focus changes, are recorded by their code
            // alone.
            default:
                break;
        }
        // Recorded whatever the answer turns out to be, so a change that the parent refuses still
        // leaves its LVN_ITEMCHANGING note.
        notes.push_back(note);
        // A code without an entry is answered with 0, which lets the change go ahead. An entry of
        // 1 refuses for LVN_ITEMCHANGING and declines the item notes for LVN_DELETEALLITEMS.
        const auto it = answers.find(header->code);
        *result = it != answers.end() ? it->second : 0;
        return true;
    }

    // Keeps the order of arrival, which the tests use to check that the old item hears of a change
    // before the new one.
    std::vector<Note> Of(UINT code) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.code == code) out.push_back(n);
        return out;
    }
    // The focus notes are left out because they depend on which window had the keyboard before;
    // the rest can then be compared as an exact sequence.
    std::vector<UINT> Codes() const {
        std::vector<UINT> out;
        for (const Note& n : notes)
            if (n.code != NM_SETFOCUS && n.code != NM_KILLFOCUS) out.push_back(n.code);
        return out;
    }

    std::vector<Note> notes;
    std::map<UINT, LRESULT> answers;
    std::vector<Asked> asked;
    int image = 0;
    bool keep = false;
};

// Sets up just the parent window. A test makes its list with Make, or directly when it must not
// have items of its own.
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
        // The list goes first, while its parent still exists to hear of the items being deleted.
        // The handle is null if a test has already destroyed the list or never made one.
        if (list.m_hWnd != nullptr) list.DestroyWindow();
        parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // A list with three columns and the items named, each item's data its
    // first letter.
    void Make(DWORD extraStyle, const std::vector<std::string>& items) {
        // Lets a table test call Make once per row: each row starts with a new window and carries
        // over no items, states or styles.
        if (list.m_hWnd != nullptr) list.DestroyWindow();
        // An ASSERT in this helper ends the helper, not the test that called it, so a later check
        // may fail as a consequence.
        ASSERT_TRUE(
            list.Create(kBaseStyle | extraStyle, CRect(10, 10, 400, 300), &parent, kListId));
        ASSERT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 100), 0);
        ASSERT_EQ(list.InsertColumn(1, "Value", LVCFMT_RIGHT, 80), 1);
        ASSERT_EQ(list.InsertColumn(2, "Unit", LVCFMT_LEFT, 60), 2);
        for (const std::string& text : items) {
            // Each item goes to the current end, and the list has to answer with just that index.
            const int at = list.GetItemCount();
            ASSERT_EQ(list.InsertItem(LVIF_TEXT | LVIF_PARAM, at, text, 0, 0, 0,
                                      text.empty() ? 0 : text[0]),
                      at);
        }
        WinApp::PumpUntilIdle();
        // The notes of building the list are dropped, so a test sees nothing but what its own
        // steps cause.
        parent.notes.clear();
    }

    std::vector<std::string> Labels() const {
        std::vector<std::string> labels;
        for (int i = 0; i < list.GetItemCount(); ++i) labels.push_back(list.GetItemText(i, 0));
        return labels;
    }
    std::set<int> Selected() const {
        std::set<int> out;
        // Each search starts after the item found last, and -1 starts before the first; the list
        // answers -1 when there are no more, which ends the walk.
        for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0;
             i = list.GetNextItem(i, LVNI_SELECTED))
            out.insert(i);
        return out;
    }
    CPoint LabelCentre(int index) const {
        CRect r;
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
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
    // The labels before and after are single letters, and each letter is also the item's data, so
    // one row checks that both move together.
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
            // The answer is the index where the item really landed: 7 in a list of one item gives
            // 1, and a negative index gives -1 and no item.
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
        // Make cleared the notes, so any found here come from this row's one operation.
        const auto deleted = parent.Of(LVN_DELETEITEM);
        // Tells whether the list should have changed. An insert succeeds with any index from 0 up,
        // a delete with an answer of 1.
        const bool done = row.op == Op::Insert ? row.answer >= 0 : row.answer == 1;
        const auto& heard = row.op == Op::Insert ? inserted : deleted;
        // A refused operation must be silent, and one that worked is told exactly once. This also
        // guards the access to the first note below.
        ASSERT_EQ(heard.size(), done ? 1u : 0u);
        if (done) {
            // For an insert past the end the note must carry the index reached and not the one
            // asked for.
            EXPECT_EQ(heard[0].item, row.op == Op::Insert ? row.answer : row.index);
            if (row.op == Op::Delete) {
                // The note has to carry the deleted item's own data, so it is compared with the
                // label that stood at that index before the deletion.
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
    // Takes a pointer and a count because the tables differ in length. The first table is used a
    // second time once the extra column is gone.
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
    // The widths move with their columns: the new one has 50, and "Value" keeps its 80 at index 2.
    EXPECT_EQ(list.GetColumnWidth(1), 50);
    EXPECT_EQ(list.GetColumnWidth(2), 80);

    // Deleting it moves them back.
    ASSERT_TRUE(list.DeleteColumn(1));
    check(set, std::size(set));
    // Three columns are left, so the last valid index is 2.
    EXPECT_FALSE(list.DeleteColumn(3)) << "just past the last column";
    EXPECT_TRUE(list.SetColumnWidth(2, 33));
    EXPECT_EQ(list.GetColumnWidth(2), 33);

    // A buffer too small takes what fits; the answer is what was copied.
    char buffer[3] = {'x', 'x', 'x'};
    LVITEM query;
    query.iSubItem = 2;
    query.pszText = buffer;
    // A room of 2 holds one character and the NUL, so "mm" comes back as "m" with an answer of 1.
    // The third byte of the buffer is there to stay untouched.
    query.cchTextMax = 2;
    // The message's first parameter names the item, here 0, while the subitem and the buffer
    // travel in the structure.
    EXPECT_EQ(list.SendMessage(LVM_GETITEMTEXT, 0, reinterpret_cast<LPARAM>(&query)), 1);
    EXPECT_STREQ(buffer, "m");
    EXPECT_FALSE(list.SetItemText(2, 1, "x")) << "no item 2";
}

// ---------------------------------------------------------------------------
// States.

TEST_F(ListCtrlTest, ProgramStateChangesNotifyAsTheUsersDo) {
    Make(0, {"a", "b", "c"});
    ASSERT_TRUE(list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    // Two states set in one call make one pair of notes, the question before the change and the
    // report after it.
    ASSERT_EQ(parent.Codes(), (std::vector<UINT>{LVN_ITEMCHANGING, LVN_ITEMCHANGED}));
    const Note changed = parent.Of(LVN_ITEMCHANGED)[0];
    EXPECT_EQ(changed.item, 1);
    // Both the old and the new state are complete values, so a parent can work out the difference
    // without asking the list.
    EXPECT_EQ(changed.oldState, 0u);
    EXPECT_EQ(changed.newState, LVIS_SELECTED | LVIS_FOCUSED);
    EXPECT_EQ(changed.changed, LVIF_STATE);
    EXPECT_EQ(changed.param, 'b');

    // The same state again changes nothing and says nothing.
    parent.notes.clear();
    // The mask names the selection alone. Item 1 has it already, so nothing is left to change and
    // the parent is not even asked.
    ASSERT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_TRUE(parent.notes.empty());

    // The focus moves: the old item loses it first.
    ASSERT_TRUE(list.SetItemState(2, LVIS_FOCUSED, LVIS_FOCUSED));
    auto heard = parent.Of(LVN_ITEMCHANGED);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].item, 1);
    // Item 1 loses the focus but stays selected, so its new state is the selection by itself.
    EXPECT_EQ(heard[0].newState, LVIS_SELECTED);
    EXPECT_EQ(heard[1].item, 2);
    EXPECT_EQ(heard[1].newState, LVIS_FOCUSED);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
    // Moving the focus by program does not touch the selection; item 2 has the focus without being
    // selected.
    EXPECT_EQ(Selected(), (std::set<int>{1}));

    // A refusal keeps the state.
    parent.answers[LVN_ITEMCHANGING] = 1;
    // The 1 set for LVN_ITEMCHANGING makes the list drop the change and report the failure to its
    // caller.
    EXPECT_FALSE(list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(list.GetItemState(0, LVIS_SELECTED), 0u);
    // Without this the changes to all items below would be refused as well.
    parent.answers.clear();

    // -1 names every item.
    ASSERT_TRUE(list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(Selected(), (std::set<int>{0, 1, 2}));
    EXPECT_EQ(list.GetSelectedCount(), 3u);
    // A value of 0 under the selection mask takes the state away from every item, and the mask
    // keeps the focus out of it.
    ASSERT_TRUE(list.SetItemState(-1, 0, LVIS_SELECTED));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(ListCtrlTest, SingleSelectionKeepsOneItemSelected) {
    Make(LVS_SINGLESEL, {"a", "b", "c"});
    ASSERT_TRUE(list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED));
    parent.notes.clear();
    ASSERT_TRUE(list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED));
    const auto heard = parent.Of(LVN_ITEMCHANGED);
    // Selecting item 2 changes two items: item 0 is told that it lost its selection before item 2
    // is told that it gained one.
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
    // Item 3 gets both states while item 1 has just the selection, so the rows can tell a search
    // for either state from a search for both.
    ASSERT_TRUE(list.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    struct Row {
        const char* name;
        int start;
        UINT flags;
        int expected;
    };
    // The start index is not examined itself, so passing the last result finds the next one.
    // Several flags must all hold: selected and focused skips item 1 and finds 3.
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
    // The position is moved on by each call and becomes 0 after the last selected item, which ends
    // the loop.
    for (std::uintptr_t pos = list.GetFirstSelectedItemPosition(); pos != 0;)
        walked.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(walked, (std::vector<int>{1, 3}));
    // States move with their items.
    ASSERT_EQ(list.InsertItem(0, "z"), 0);
    // The insert at 0 moves the selected items from 1 and 3 to 2 and 4, and the focus from 3 to 4.
    // Deleting the unselected item at 1 then moves the selection back to 1 and 3.
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 4);
    ASSERT_TRUE(list.DeleteItem(1));
    EXPECT_EQ(Selected(), (std::set<int>{1, 3}));
}

// ---------------------------------------------------------------------------
// The user.

TEST_F(ListCtrlTest, ClicksSelectAndNotify) {
    Make(0, {"a", "b", "c"});
    // A plain click has to do three things: select the item, give it the focus and tell the
    // parent.
    InputSim::Click(&list, LabelCentre(1));
    EXPECT_EQ(Selected(), (std::set<int>{1}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    auto changed = parent.Of(LVN_ITEMCHANGED);
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed[0].item, 1);
    // Masked, because the focus may be reported together with the selection; only the selection
    // bit matters here.
    EXPECT_EQ(changed[0].newState & LVIS_SELECTED, LVIS_SELECTED);
    auto clicks = parent.Of(NM_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].item, 1);
    EXPECT_EQ(clicks[0].param, 'b');

    // Another item: the old one is deselected first, then the new selected.
    parent.notes.clear();
    InputSim::Click(&list, LabelCentre(2));
    changed = parent.Of(LVN_ITEMCHANGED);
    // At least two, since focus changes may add notes of their own; the first two have to be the
    // loss and then the gain of the selection.
    ASSERT_GE(changed.size(), 2u);
    EXPECT_EQ(changed[0].item, 1);
    EXPECT_EQ(changed[0].oldState & LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(changed[0].newState & LVIS_SELECTED, 0u);
    EXPECT_EQ(changed[1].item, 2);
    EXPECT_EQ(changed[1].newState & LVIS_SELECTED, LVIS_SELECTED);
    // A parent that handles the click by reading the selection must already find the new one.
    EXPECT_EQ(parent.Codes().back(), NM_CLICK) << "the click is told after the selection";

    // Double and right clicks.
    parent.notes.clear();
    InputSim::DoubleClick(&list, LabelCentre(0));
    auto doubles = parent.Of(NM_DBLCLK);
    ASSERT_EQ(doubles.size(), 1u);
    EXPECT_EQ(doubles[0].item, 0);
    parent.notes.clear();
    // The third argument makes it a click with the right button, which is told by its own code and
    // selects the item as well.
    InputSim::Click(&list, LabelCentre(2), true);
    auto rights = parent.Of(NM_RCLICK);
    ASSERT_EQ(rights.size(), 1u);
    EXPECT_EQ(rights[0].item, 2);
    EXPECT_EQ(Selected(), (std::set<int>{2}));

    // Hit tests agree with the rectangles.
    UINT flags = 0;
    EXPECT_EQ(list.HitTest(LabelCentre(2), &flags), 2);
    // Masked with the bits for parts of an item, so the answer tells the label apart from the icon
    // and the state box.
    EXPECT_EQ(flags & LVHT_ONITEM, LVHT_ONITEMLABEL);
    CRect last;
    ASSERT_TRUE(list.GetItemRect(2, &last, LVIR_BOUNDS));
    // Five pixels below the last row is still inside the list window but on no item, so the index
    // is -1 and the flag says nowhere.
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
    // Shift selects from the last item clicked without it. In the sequence 0, Ctrl 4, Shift 2 that
    // item is 4, so the range is 2 to 4 and 0 is dropped; with Ctrl held as well, 0 stays. A click
    // below the items clears the selection but leaves the focus.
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
            // The empty place lies 20 pixels below the last row, at the same horizontal position
            // as the labels.
            const CPoint at = click.item >= 0 ? LabelCentre(click.item)
                                              : CPoint(last.CenterPoint().x, last.bottom + 20);
            InputSim::Click(&list, at, false, click.modifiers);
        }
        EXPECT_EQ(Selected(), row.selected);
        EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), row.focused);
        // Every state the parent heard of is the state the list holds.
        std::map<int, UINT> heard;
        // Later notes overwrite earlier ones, so the map ends with the last state reported for
        // each item. A change made without a note, or a note with a wrong state, would then differ
        // from the list.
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
    // Without the full-row style a press beside the label counts as a press on empty space, so
    // nothing is selected.
    const Row rows[] = {
        {"without full-row select a subitem is no hit", 0, {}},
        {"with full-row select it is", LVS_EX_FULLROWSELECT, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(0, {"a", "b", "c"});
        // The grid lines are set in both rows to check that the list returns all the style bits it
        // was given and not just the one it acts on.
        list.SetExtendedStyle(row.exStyle | LVS_EX_GRIDLINES);
        EXPECT_EQ(list.GetExtendedStyle(), row.exStyle | LVS_EX_GRIDLINES);
        CRect label;
        ASSERT_TRUE(list.GetItemRect(1, &label, LVIR_LABEL));
        // The label ends where column 1 begins, so half that column's width further right is the
        // middle of the subitem, on the same row.
        const CPoint subitem(label.right + list.GetColumnWidth(1) / 2, label.CenterPoint().y);
        InputSim::Click(&list, subitem);
        EXPECT_EQ(Selected(), row.selected);
        LVHITTESTINFO info;
        info.pt = subitem;
        // In contrast to the click, this test finds row 1 and column 1 with either style.
        EXPECT_EQ(list.SubItemHitTest(&info), 1);
        EXPECT_EQ(info.iSubItem, 1);
    }
}

TEST_F(ListCtrlTest, KeysMoveTheFocusAndTellTheParent) {
    Make(0, {"a", "b", "c", "d"});
    // Gives the list the keyboard and puts both focus and selection on item 0, where the following
    // keys start.
    InputSim::Click(&list, LabelCentre(0));
    parent.notes.clear();
    InputSim::PressKey(&list, VK_DOWN);
    // The order matters to a parent that looks at the list in its key handler: it still sees the
    // state from before the key.
    EXPECT_EQ(parent.Codes().front(), LVN_KEYDOWN) << "the key is told before it acts";
    EXPECT_EQ(parent.Of(LVN_KEYDOWN)[0].key, VK_DOWN);
    EXPECT_EQ(Selected(), (std::set<int>{1}));
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    InputSim::PressKey(&list, VK_DOWN, InputSim::kShift);
    // Shift extends from item 1, where the plain Down left the selection, to the item that now has
    // the focus.
    EXPECT_EQ(Selected(), (std::set<int>{1, 2}));
    InputSim::PressKey(&list, VK_END);
    // End without Shift drops the range and selects the last item by itself.
    EXPECT_EQ(Selected(), (std::set<int>{3}));
    InputSim::PressKey(&list, VK_DOWN);
    EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3) << "the last item stays";
    parent.notes.clear();
    // Return has its own notification in addition to the key note, so the count is taken for that
    // code alone.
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
        // Columns have no rectangle of their own here, so the place is worked out from the first
        // row's left edge and the widths. For column 2 that is 100 + 80 and half of 60, 210 pixels
        // to the right.
        int x = first.left;
        for (int c = 0; c < row.column; ++c) x += list.GetColumnWidth(c);
        // The header fills the space above the first row, so half the row's top is a point inside
        // it.
        const CPoint at(x + list.GetColumnWidth(row.column) / 2, first.top / 2 + 1);
        InputSim::Click(&list, at);
        const auto heard = parent.Of(LVN_COLUMNCLICK);
        // Must be an ASSERT, as the note is read just below when one is expected.
        ASSERT_EQ(heard.size(), row.notes);
        if (row.notes == 1) {
            EXPECT_EQ(heard[0].subItem, row.column);
            // The column is told as the subitem, and -1 says that no item is meant.
            EXPECT_EQ(heard[0].item, -1);
        }
        EXPECT_TRUE(parent.Of(NM_CLICK).empty()) << "a header click is no item click";
    }
}

TEST_F(ListCtrlTest, DeletingAllTellsEachItemUnlessTheParentDeclines) {
    struct Row {
        const char* name;
        // What the parent answers when asked about deleting all: 1 spares it the note for each
        // item, but the items go in either case.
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
        // Compared as a whole sequence, so the note for the list has to come before those for the
        // items and nothing else may be mixed in.
        EXPECT_EQ(parent.Codes(), row.codes);
        EXPECT_EQ(list.GetItemCount(), 0);
        EXPECT_EQ(parent.Of(LVN_DELETEALLITEMS)[0].item, -1);
        // Put back because the parent lives on, and the check after the loop expects its items to
        // be told.
        parent.answers.clear();
    }
    // Destroying the window deletes what is left the same way.
    Make(0, {"a", "b"});
    // Make dropped all earlier notes, so the two counted below come from the two items still
    // present when the window goes.
    list.DestroyWindow();
    EXPECT_EQ(parent.Of(LVN_DELETEITEM).size(), 2u);
}

// ---------------------------------------------------------------------------
// Texts and pictures on request.

TEST_F(ListCtrlTest, OwnerDataAsksOnlyForTheRowsItShows) {
    // Made directly and not with Make, whose items an owner data list would refuse.
    ASSERT_TRUE(list.Create(kBaseStyle | LVS_OWNERDATA, CRect(10, 10, 400, 300), &parent, kListId));
    ASSERT_EQ(list.InsertColumn(0, "Name", LVCFMT_LEFT, 100), 0);
    ASSERT_EQ(list.InsertColumn(1, "Value", LVCFMT_RIGHT, 80), 1);
    ASSERT_EQ(list.InsertColumn(2, "Unit", LVCFMT_LEFT, 60), 2);
    EXPECT_EQ(list.InsertItem(0, "kept"), -1) << "owner data keeps no items";
    ASSERT_TRUE(list.SetItemCount(100000));
    EXPECT_EQ(list.GetItemCount(), 100000);
    WinApp::PumpUntilIdle();
    const int perPage = list.GetCountPerPage();
    // The bounds make sure that the window shows a real page but only a tiny part of the 100000
    // rows, without which the checks below would prove little.
    ASSERT_GT(perPage, 5);
    ASSERT_LT(perPage, 100);

    struct Row {
        const char* name;
        int shown;  // the item made visible first
    };
    const Row rows[] = {
        {"the top of the list", 0},
        {"scrolled to the middle", 50000},
        {"scrolled to the last item", 99999},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Scrolling alone may paint and ask, so the requests are cleared again before the picture
        // is taken.
        ASSERT_TRUE(list.EnsureVisible(row.shown));
        WinApp::PumpUntilIdle();
        const int top = list.GetTopIndex();
        EXPECT_LE(top, row.shown);
        // With the check above this places the item in the page that starts at the top index and
        // is `perPage` rows long.
        EXPECT_GT(top + perPage, row.shown);
        parent.asked.clear();
        CSurface shot;
        // Paints the list into a surface at once, so the requests recorded are those of one full
        // painting.
        ASSERT_TRUE(list.RenderToSurface(shot));
        // Each cell of each row in the window, once; nothing else.
        std::set<int> items;
        std::set<int> columns;
        for (const Asked& a : parent.asked) {
            EXPECT_GE(a.item, top);
            EXPECT_LE(a.item, top + perPage) << "one row may show in part below the page";
            EXPECT_EQ(a.mask & LVIF_TEXT, LVIF_TEXT);
            // Sets of the rows and columns asked for, to be compared with the number of requests
            // afterwards.
            items.insert(a.item);
            columns.insert(a.subItem);
        }
        // Near the end there may be fewer rows than a page, so the smaller of the two numbers is
        // expected.
        EXPECT_GE(static_cast<int>(items.size()), std::min(perPage, 100000 - top));
        EXPECT_EQ(columns, (std::set<int>{0, 1, 2}));
        // Three columns allow three requests per row; one cell asked for twice would push the
        // total over that if every other cell was asked for once.
        EXPECT_LE(parent.asked.size(), 3 * items.size());
    }

    // A text the program reads is asked for that one cell.
    parent.asked.clear();
    // The row is far from those shown, so the text cannot come from a painting and has to be
    // requested there and then.
    EXPECT_EQ(list.GetItemText(12345, 2), "12345.2");
    ASSERT_EQ(parent.asked.size(), 1u);
    EXPECT_EQ(parent.asked[0].item, 12345);
    EXPECT_FALSE(list.SetItemText(12345, 1, "x")) << "owner data keeps no texts";

    // The list keeps the states: a click on a row far down selects it.
    ASSERT_TRUE(list.EnsureVisible(70000));
    WinApp::PumpUntilIdle();
    // Two rows below the top one, so the row clicked is well inside the page whatever its height.
    const int pick = list.GetTopIndex() + 2;
    parent.notes.clear();
    InputSim::Click(&list, LabelCentre(pick));
    EXPECT_EQ(Selected(), (std::set<int>{pick}));
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    ASSERT_EQ(parent.Of(NM_CLICK).size(), 1u);
    EXPECT_EQ(parent.Of(NM_CLICK)[0].item, pick);

    // Fewer items: the states past the end go.
    ASSERT_TRUE(list.SetItemCount(10));
    EXPECT_EQ(list.GetItemCount(), 10);
    // The selected row was near 70000, beyond the new count of 10, so its state must not survive.
    EXPECT_EQ(list.GetSelectedCount(), 0u);
    ASSERT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
    // The notes were last cleared before the click, so this covers both the shortening to 10 items
    // and the deletion of all.
    EXPECT_TRUE(parent.Of(LVN_DELETEITEM).empty()) << "owner data: no item to tell of";
}

TEST_F(ListCtrlTest, TextsOnRequestAreAskedEachTimeUnlessKept) {
    // Each row chooses which of item 1's texts the list holds and which it must request, and then
    // counts the requests of two identical rounds of reading.
    struct Row {
        const char* name;
        bool labelOnRequest;
        bool subitemOnRequest;  // item 1's column 2
        bool keep;              // the parent answers with LVIF_DI_SETITEM
        std::string label;      // item 1's label
        std::string subitem;
        std::size_t asksFirst;  // for reading both texts once
        std::size_t asksAgain;  // for reading them a second time
    };
    // A request is repeated for each reading, hence equal counts in both rounds. With `keep` the
    // list stores the first answers, so the second round makes none.
    const Row rows[] = {
        {"kept texts are never asked for", false, false, false, "b", "", 0, 0},
        {"a label on request", true, false, false, "1.0", "", 1, 1},
        {"a subitem on request", false, true, false, "b", "1.2", 1, 1},
        {"both on request", true, true, false, "1.0", "1.2", 2, 2},
        {"an answer kept is asked once", true, true, true, "1.0", "1.2", 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts without items, because Make would give each of them a fixed text.
        Make(0, {});
        for (const char* text : {"a", "b", "c"}) {
            LVITEM item;
            item.mask = LVIF_TEXT;
            item.iItem = list.GetItemCount();
            // The special pointer takes the place of a text and tells the list to ask its parent
            // whenever it needs one.
            item.pszText = row.labelOnRequest ? LPSTR_TEXTCALLBACK : const_cast<char*>(text);
            ASSERT_GE(list.InsertItem(&item), 0);
        }
        if (row.subitemOnRequest) {
            LVITEM change;
            change.iSubItem = 2;
            change.pszText = LPSTR_TEXTCALLBACK;
            // The message's first parameter is the item, so just item 1 gets a subitem on request.
            ASSERT_NE(list.SendMessage(LVM_SETITEMTEXT, 1, reinterpret_cast<LPARAM>(&change)), 0);
        }
        parent.keep = row.keep;
        parent.asked.clear();
        EXPECT_EQ(list.GetItemText(1, 0), row.label);
        EXPECT_EQ(list.GetItemText(1, 2), row.subitem);
        // An empty subitem differs from one on request: reading it gives an empty string and must
        // not add to the count checked next.
        EXPECT_EQ(list.GetItemText(1, 1), "") << "a subitem never set is not asked for";
        EXPECT_EQ(parent.asked.size(), row.asksFirst);
        for (const Asked& a : parent.asked) EXPECT_EQ(a.item, 1);
        parent.asked.clear();
        EXPECT_EQ(list.GetItemText(1, 0), row.label);
        EXPECT_EQ(list.GetItemText(1, 2), row.subitem);
        // Reading the same texts again shows whether the list remembered the first answers.
        EXPECT_EQ(parent.asked.size(), row.asksAgain);
        // The parent outlives this row's list, so the setting is put back.
        parent.keep = false;

        // Painting asks for the texts on request of every row it draws.
        if (row.labelOnRequest && !row.keep) {
            parent.asked.clear();
            CSurface shot;
            ASSERT_TRUE(list.RenderToSurface(shot));
            // A set, because it matters which rows were asked for and not how often.
            std::set<int> labels;
            for (const Asked& a : parent.asked)
                if (a.subItem == 0) labels.insert(a.item);
            EXPECT_EQ(labels, (std::set<int>{0, 1, 2}));
        }
    }
}

// Three pictures of 16 x 16 (red, green, blue), each with its top left
// 4 x 4 corner in the mask colour.
constexpr int kListPictureSide = 16;
// A colour that no picture uses, so treating it as transparent clears the corner and nothing else.
constexpr COLORREF kListMask = RGB(255, 0, 255);
constexpr COLORREF kListPictures[] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200)};

CSurface ListPictureStrip() {
    CSurface strip(3 * kListPictureSide, kListPictureSide);
    // The pictures lie side by side, the n-th starting at n * 16, so picture 2 covers the columns
    // 32 to 47.
    for (int n = 0; n < 3; ++n)
        for (int y = 0; y < kListPictureSide; ++y)
            for (int x = 0; x < kListPictureSide; ++x)
                strip.SetPixel(n * kListPictureSide + x, y,
                               x < 4 && y < 4 ? kListMask : kListPictures[n]);
    return strip;
}

TEST_F(ListCtrlTest, SmallPicturesShowBeforeTheLabel) {
    Make(0, {"a", "b", "c", "d"});
    // The label's place without pictures, against which the shift is measured afterwards.
    CRect labelBefore;
    ASSERT_TRUE(list.GetItemRect(0, &labelBefore, LVIR_LABEL));
    CImageList pictures;
    ASSERT_TRUE(pictures.Create(kListPictureSide, kListPictureSide, kListMask));
    // The strip is 48 pixels wide and is cut into three pictures; the answer is the index of the
    // first, 0 in an empty image list.
    ASSERT_EQ(pictures.Add(ListPictureStrip()), 0);
    // The answer is the image list used before, of which there was none.
    EXPECT_EQ(list.SetImageList(&pictures, LVSIL_SMALL), nullptr);
    EXPECT_EQ(list.GetImageList(LVSIL_SMALL), &pictures);
    // Small pictures and state pictures are kept apart, so setting the one leaves the other unset.
    EXPECT_EQ(list.GetImageList(LVSIL_STATE), nullptr);

    // Item 0 shows picture 2, item 1 asks its parent (who answers 1), item 2
    // names a picture the list does not have, item 3 keeps picture 0.
    const int images[] = {2, I_IMAGECALLBACK, 7, 0};
    for (int i = 0; i < 4; ++i) {
        LVITEM change;
        change.mask = LVIF_IMAGE;
        change.iItem = i;
        change.iImage = images[i];
        ASSERT_TRUE(list.SetItem(&change));
    }
    // Set before the list is painted; it is the answer item 1 gets when the list asks for its
    // picture.
    parent.image = 1;
    WinApp::PumpUntilIdle();

    CRect icon, label;
    ASSERT_TRUE(list.GetItemRect(0, &icon, LVIR_ICON));
    ASSERT_TRUE(list.GetItemRect(0, &label, LVIR_LABEL));
    EXPECT_EQ(icon.left, labelBefore.left);
    EXPECT_EQ(icon.Width(), kListPictureSide);
    // The picture takes over the label's old place, and the label starts one picture width further
    // right.
    EXPECT_EQ(label.left, labelBefore.left + kListPictureSide);
    EXPECT_GE(icon.Height(), kListPictureSide) << "rows hold a whole picture";
    UINT flags = 0;
    EXPECT_EQ(list.HitTest(icon.CenterPoint(), &flags), 0);
    // The same row is hit as by its label, but the flag tells that the point lies on the picture.
    EXPECT_EQ(flags & LVHT_ONITEM, LVHT_ONITEMICON);

    parent.asked.clear();
    CSurface shot;
    ASSERT_TRUE(list.RenderToSurface(shot));
    // Rows without a picture, and the masked corners, have to show the plain window colour.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    struct Probe {
        const char* name;
        int item;
        int dx, dy;  // from the picture's top left
        COLORREF expected;
    };
    // The point (8, 8) lies well outside the 4 x 4 masked corner and (1, 1) inside it; (15, 15) is
    // the last pixel of a picture, so it also shows that none is cut off.
    const Probe probes[] = {
        {"item 0's picture", 0, 8, 8, kListPictures[2]},
        {"its masked corner shows the row", 0, 1, 1, window},
        {"the picture the parent named", 1, 8, 8, kListPictures[1]},
        {"a picture the list lacks shows nothing", 2, 8, 8, window},
        {"picture 0", 3, 15, 15, kListPictures[0]},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        CRect place;
        ASSERT_TRUE(list.GetItemRect(p.item, &place, LVIR_ICON));
        // Pictures are centred in the height of their row: a row of 20 pixels leaves 2 above and 2
        // below.
        const int top = place.top + (place.Height() - kListPictureSide) / 2;
        EXPECT_EQ(shot.GetPixel(place.left + p.dx, top + p.dy), p.expected);
    }
    // Only the item on request was asked for its picture.
    std::set<int> asked;
    // Labels were given as texts, so a request with the picture bit can come just from the item
    // that left its picture to the parent.
    for (const Asked& a : parent.asked)
        if (a.mask & LVIF_IMAGE) asked.insert(a.item);
    EXPECT_EQ(asked, (std::set<int>{1}));
    LVITEM query;
    query.mask = LVIF_IMAGE;
    query.iItem = 1;
    ASSERT_TRUE(list.GetItem(&query));
    EXPECT_EQ(query.iImage, 1) << "reading the picture asks for it too";
    // The image list is local to this test while the list view belongs to the fixture, so it is
    // taken out before it is destroyed.
    list.SetImageList(nullptr, LVSIL_SMALL);
}

// ---------------------------------------------------------------------------
// Dragging.

TEST_F(ListCtrlTest, ADragStartsPastTheDragDistanceAndKeepsTheSelection) {
    struct Row {
        const char* name;
        std::set<int> selectedBefore;
        // Small values stay within one label, so the release falls on the same row as the press.
        int move;  // pixels right of the press, button held
        bool drag;
        std::set<int> selectedAfter;
    };
    const int d = CListCtrl::kDragDistance;
    // A distance of exactly `d` still counts as a click; one pixel more starts the drag. The last
    // two rows start from the same selection: a drag keeps all three items so that they can be
    // dragged together, while a click reduces them to the one clicked.
    const Row rows[] = {
        {"a move within the distance is a click", {}, d, false, {1}},
        {"a move past it starts a drag", {}, d + 1, true, {1}},
        {"a drag from a selected item keeps the others", {0, 1, 2}, 3 * d, true, {0, 1, 2}},
        {"a click on a selected item selects it alone", {0, 1, 2}, 0, false, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(0, {"a", "b", "c", "d"});
        // The selection is made by program, so no click takes part in setting up the row.
        for (int i : row.selectedBefore)
            ASSERT_TRUE(list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED));
        parent.notes.clear();
        const CPoint press = LabelCentre(1);
        const CPoint to(press.x + row.move, press.y);
        InputSim::MouseDown(&list, press);
        // The last argument says that the button is held during the move; without it this would be
        // a plain move of the mouse.
        InputSim::MouseMove(&list, to, true);
        InputSim::MouseUp(&list, to);
        const auto drags = parent.Of(LVN_BEGINDRAG);
        // Even a long move tells of one drag, not one per step.
        ASSERT_EQ(drags.size(), row.drag ? 1u : 0u);
        if (row.drag) {
            EXPECT_EQ(drags[0].item, 1);
            EXPECT_EQ(drags[0].param, 'b');
            // The press point is reported and not the place where the distance was exceeded, so a
            // parent can tell what was picked up.
            EXPECT_EQ(drags[0].point, press) << "the point where the drag started";
        }
        // Each press ends as one of the two, never as both.
        EXPECT_EQ(parent.Of(NM_CLICK).size(), row.drag ? 0u : 1u) << "a drag is no click";
        EXPECT_EQ(Selected(), row.selectedAfter);
        // The item pressed has the focus afterwards, whichever of the two it was.
        EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 1);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Check boxes.

namespace {

// The number of the state picture sits above bit 12 of the item's state. For a check box 1 is the
// empty box and 2 the ticked one, so 0x2000 gives 2.
int ListCheckState(const CListCtrl& list, int index) {
    return static_cast<int>(list.GetItemState(index, LVIS_STATEIMAGEMASK) >> 12);
}

}  // namespace

TEST_F(ListCtrlTest, CheckBoxesToggleByTheBoxAndBySpaceAndTellTheParent) {
    Make(0, {"a", "b"});
    CRect labelBefore;
    ASSERT_TRUE(list.GetItemRect(0, &labelBefore, LVIR_LABEL));
    // Set while two items exist, and a third is added after it, so both the items already there
    // and the new ones must get a box.
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    ASSERT_EQ(list.InsertItem(2, "c"), 2);
    WinApp::PumpUntilIdle();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ListCheckState(list, i), 1) << "items old and new start with an empty box";
        EXPECT_FALSE(list.GetCheck(i));
    }
    CRect label, bounds;
    ASSERT_TRUE(list.GetItemRect(1, &label, LVIR_LABEL));
    ASSERT_TRUE(list.GetItemRect(1, &bounds, LVIR_BOUNDS));
    EXPECT_GT(label.left, labelBefore.left) << "the box takes its place before the label";
    // The box lies between the left edge of the row and that of the label, so the middle of that
    // gap is on it.
    const CPoint box(bounds.left + (label.left - bounds.left) / 2, label.CenterPoint().y);
    UINT flags = 0;
    EXPECT_EQ(list.HitTest(box, &flags), 1);
    // The box counts as the state picture, which is how a press on it is told from one on the
    // label although both hit item 1.
    EXPECT_EQ(flags & LVHT_ONITEM, LVHT_ONITEMSTATEICON);

    // A press on the box ticks it and tells the parent; one on the label does not.
    parent.notes.clear();
    InputSim::Click(&list, box);
    EXPECT_TRUE(list.GetCheck(1));
    bool told = false;
    // The click may also bring notes about selection and focus, so all are searched for the one
    // that goes from box 1 to box 2.
    for (const Note& n : parent.Of(LVN_ITEMCHANGED))
        if (n.item == 1 && (n.oldState & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(1) &&
            (n.newState & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2))
            told = true;
    EXPECT_TRUE(told);
    InputSim::Click(&list, label.CenterPoint());
    // The label click selects and focuses item 1 without ticking it, which leaves the focus where
    // the space key needs it below.
    EXPECT_TRUE(list.GetCheck(1)) << "a click on the label leaves the box";

    // The ticked box shows a tick: dark pixels inside it that the empty
    // box of row 0 lacks.
    CSurface shot;
    ASSERT_TRUE(list.RenderToSurface(shot));
    // Counts dark pixels in a square of 7 x 7 around the centre of a row's box, small enough to
    // stay clear of the frame. The horizontal position is the same for all rows.
    auto darkInBox = [&](int row) {
        CRect r;
        EXPECT_TRUE(list.GetItemRect(row, &r, LVIR_BOUNDS));
        const int cx = box.x, cy = r.CenterPoint().y;
        int dark = 0;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                if (GetRValue(shot.GetPixel(cx + dx, cy + dy)) < 100) ++dark;
        return dark;
    };
    EXPECT_GT(darkInBox(1), 0);
    // The empty box is the control sample: if the frame or the row's colour were counted, this
    // would not be 0.
    EXPECT_EQ(darkInBox(0), 0);

    // Space toggles the focused item; the program's SetCheck too, and a
    // parent that refuses the change keeps the box as it was.
    InputSim::PressKey(&list, VK_SPACE);
    // Item 1 was ticked by the click on its box, so one press of the space key clears it.
    EXPECT_FALSE(list.GetCheck(1));
    EXPECT_TRUE(list.SetCheck(2));
    EXPECT_TRUE(list.GetCheck(2));
    parent.answers[LVN_ITEMCHANGING] = 1;
    // A press on the box of item 2, at the same horizontal position as before, with the height
    // taken from that row's own rectangle.
    InputSim::Click(&list, CPoint(box.x, [&] {
                        CRect r;
                        list.GetItemRect(2, &r, LVIR_BOUNDS);
                        return r.CenterPoint().y;
                    }()));
    // The tick set by program is still there, since the parent answered the question with a
    // refusal.
    EXPECT_TRUE(list.GetCheck(2));
    parent.answers.clear();
}
