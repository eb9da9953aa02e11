// The tree control through its messages and through a user's clicks and
// keys: building and walking the item hierarchy, handles that outlive their
// items, the notifications a parent hears (and the answers it can give), label
// editing, geometry, and the items' custom drawing read back as pixels.

#include "platform/win/tree_ctrl.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/input_sim.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"

namespace {

// Drives a tree control inside a real parent window and judges it by three things: what its calls
// return, what the parent was told, and what it paints. The fixture gives each test a fresh parent
// and tree. Ordinary notifications land in the parent's `notes` and are answered from `answers`,
// while custom drawing goes to a callback, so most tests clear the notes, act, and compare the
// codes that arrived. Several tables are applied in order to one tree, so a row there starts from
// the state the rows before it left.
constexpr UINT kTreeId = 40;
// The tests lean on these bits: TVS_EDITLABELS lets F2 open an edit, and TVS_HASBUTTONS with
// TVS_LINESATROOT gives top-level items the button column that ButtonCentre aims at.
constexpr DWORD kTreeStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                             TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS;

// One notification as the parent saw it.
struct TreeNote {
    UINT code = 0;
    UINT action = 0;
    HTREEITEM oldItem = nullptr;
    HTREEITEM newItem = nullptr;
    // The item's own data. It stays 0 for label edit notes, which do not copy it.
    LPARAM param = 0;
    UINT newState = 0;
    // Keeps a null text apart from an empty one: a cancelled edit reports null, and `text` is ""
    // in both cases.
    bool hasText = false;
    std::string text;
    CPoint point;
};

// A parent that records its tree's notifications and answers them as a
// test asks (by code; unlisted codes answer 0).
class TreeParent : public CWnd {
  public:
    // Returns true for every code, so the value put in `result` is the parent's answer even when
    // that answer is 0.
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Custom draw messages are answered but not recorded; otherwise a repaint at any moment
        // would add codes to the sequences the tests compare exactly.
        if (header->code == NM_CUSTOMDRAW) {
            *result = onCustomDraw ? onCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(lParam)) : 0;
            return true;
        }
        TreeNote note;
        note.code = header->code;
        switch (header->code) {
            case TVN_SELCHANGING:
            case TVN_SELCHANGED:
            case TVN_ITEMEXPANDING:
            case TVN_ITEMEXPANDED:
            case TVN_BEGINDRAG:
            case TVN_BEGINRDRAG:
            case TVN_DELETEITEM: {
                const auto* tv = reinterpret_cast<const NMTREEVIEW*>(lParam);
                note.action = tv->action;
                note.oldItem = tv->itemOld.hItem;
                note.newItem = tv->itemNew.hItem;
                // A deletion describes its item in itemOld, the other codes here in itemNew, so
                // the data has to be read from the matching side.
                note.param =
                    header->code == TVN_DELETEITEM ? tv->itemOld.lParam : tv->itemNew.lParam;
                note.newState = tv->itemNew.state;
                note.point = tv->ptDrag;
                break;
            }
            case TVN_BEGINLABELEDIT:
            case TVN_ENDLABELEDIT: {
                const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
                note.newItem = info->item.hItem;
                note.hasText = info->item.pszText != nullptr;
                // Copied into a string because the notes are read long after the message, and its
                // text pointer, has gone.
                if (note.hasText) note.text = info->item.pszText;
                // Asks the sending tree while it is still waiting for the answer. The end of an
                // edit overwrites this value too, so a test that wants the state at the beginning
                // must read it before finishing the edit.
                editDuringBegin = CWnd::IsWindow(
                    reinterpret_cast<HWND>(::SendMessage(header->hwndFrom, TVM_GETEDITCONTROL)));
                break;
            }
            default:
                break;
        }
        // Recorded before the answer is looked up, so a request the parent refuses is still in the
        // list.
        notes.push_back(note);
        const auto it = answers.find(header->code);
        *result = it != answers.end() ? it->second : 0;
        return true;
    }

    // Key notes are left out by default, so a test can compare what a key led to without listing
    // the key itself.
    std::vector<UINT> Codes(bool keepKeys = false) const {
        std::vector<UINT> codes;
        for (const TreeNote& n : notes)
            if (keepKeys || n.code != TVN_KEYDOWN) codes.push_back(n.code);
        return codes;
    }
    // Searches from the newest note backwards and gives null when the code never came. The pointer
    // leads into `notes`, so it must not be used after another note arrives or the list is
    // cleared.
    const TreeNote* Last(UINT code) const {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            if (it->code == code) return &*it;
        return nullptr;
    }

    // Counts before passing the press on, so a click the tree let through to its parent would show
    // up in `presses`.
    void OnLButtonDown(UINT flags, CPoint point) override {
        ++presses;
        CWnd::OnLButtonDown(flags, point);
    }

    std::vector<TreeNote> notes;
    int presses = 0;  // mouse presses that reached the parent itself
    // What a nonzero answer means depends on the code: it refuses TVN_SELCHANGING,
    // TVN_ITEMEXPANDING and TVN_BEGINLABELEDIT, but accepts the new text for TVN_ENDLABELEDIT.
    std::map<UINT, LRESULT> answers;
    // While this is empty the parent answers 0, which is CDRF_DODEFAULT: the tree draws itself and
    // sends no item stages.
    std::function<LRESULT(NMTVCUSTOMDRAW*)> onCustomDraw;
    bool editDuringBegin = false;
};

class TreeCtrlTest : public ::testing::Test {
  protected:
    // The parent window must exist before the tree, which is created as its child. The closing
    // pump drains the messages of creation and showing before a test starts.
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "Tree", WS_OVERLAPPED,
                                    CRect(0, 0, 320, 400), nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        ASSERT_TRUE(tree.Create(kTreeStyle, CRect(10, 10, 300, 380), &parent, kTreeId));
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        // The tree goes first, while its parent still has a window to receive the deletion notes.
        tree.DestroyWindow();
        parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    // The client point in the middle of an item's label.
    CPoint LabelCentre(HTREEITEM item) {
        // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT. An
        // item in a collapsed branch has no rectangle and fails here, so its branch must be
        // expanded first.
        CRect r;
        EXPECT_TRUE(tree.GetItemRect(item, &r, true));
        return r.CenterPoint();
    }
    // The client point in the middle of an item's button (the indent just
    // left of its label).
    CPoint ButtonCentre(HTREEITEM item) {
        CRect r;
        EXPECT_TRUE(tree.GetItemRect(item, &r, true));
        // Half an indent left of the label is the middle of the button column. With an indent of
        // 20 and a label starting at 40, x is 40 - 10 = 30.
        return CPoint(r.left - static_cast<int>(tree.GetIndent()) / 2, r.CenterPoint().y);
    }

    // Declared before the tree, so the tree object is destroyed first and never outlives its
    // parent object.
    TreeParent parent;
    CTreeCtrl tree;
};

// ---------------------------------------------------------------------------
// Building and walking.

TEST_F(TreeCtrlTest, InsertedItemsAreWalkedInTheirPlaces) {
    const HTREEITEM a = tree.InsertItem("A");
    const HTREEITEM b = tree.InsertItem("B");
    const HTREEITEM c = tree.InsertItem("C", TVI_ROOT, TVI_LAST);
    // The insertion order differs from the final order on purpose: a1, a2, then a0 at the front,
    // then a1b after a1 leaves a0, a1, a1b, a2.
    const HTREEITEM a1 = tree.InsertItem("a1", a);
    const HTREEITEM a2 = tree.InsertItem("a2", a);
    const HTREEITEM a0 = tree.InsertItem("a0", a, TVI_FIRST);
    const HTREEITEM a1b = tree.InsertItem("a1b", a, a1);
    // Inserted as delta, Alpha, charlie; sorting without regard to case must leave Alpha, charlie,
    // delta.
    const HTREEITEM delta = tree.InsertItem("delta", b, TVI_SORT);
    const HTREEITEM alpha = tree.InsertItem("Alpha", b, TVI_SORT);
    const HTREEITEM charlie = tree.InsertItem("charlie", b, TVI_SORT);
    // Gives a1 a child that stays hidden, so the walk over visible items has a collapsed branch to
    // skip inside an expanded one.
    const HTREEITEM deep = tree.InsertItem("deep", a1);
    ASSERT_NE(deep, nullptr);
    // Three top-level items, four under A, three under B and one under a1.
    EXPECT_EQ(tree.GetCount(), 11u);

    // A is expanded, B and a1 are not.
    ASSERT_TRUE(tree.Expand(a, TVE_EXPAND));

    // One step of the walk: asking for `code` from `item` must give `expected`.
    struct Row {
        const char* name;
        HTREEITEM item;
        UINT code;
        HTREEITEM expected;
    };
    // With A expanded and B and a1 collapsed, the rows shown are A, a0, a1, a1b, a2, B, C, and the
    // visible steps follow that list. Nothing has been selected, hence no caret.
    const Row rows[] = {
        {"the root is the first top-level item", nullptr, TVGN_ROOT, a},
        {"TVI_ROOT's child is the first top-level item", TVI_ROOT, TVGN_CHILD, a},
        {"next top-level item", a, TVGN_NEXT, b},
        {"last top-level item has no next", c, TVGN_NEXT, nullptr},
        {"first item has no previous", a, TVGN_PREVIOUS, nullptr},
        {"TVI_FIRST puts a child first", a, TVGN_CHILD, a0},
        {"TVI_LAST keeps insertion order", a0, TVGN_NEXT, a1},
        {"after a named sibling", a1, TVGN_NEXT, a1b},
        {"the sibling after it moved down", a1b, TVGN_NEXT, a2},
        {"TVI_SORT ignores case: Alpha first", b, TVGN_CHILD, alpha},
        {"TVI_SORT: charlie after Alpha", alpha, TVGN_NEXT, charlie},
        {"TVI_SORT: delta last", charlie, TVGN_NEXT, delta},
        {"parent of a child", a2, TVGN_PARENT, a},
        {"a top-level item has no parent", b, TVGN_PARENT, nullptr},
        {"an item without children has no child", c, TVGN_CHILD, nullptr},
        {"next visible enters an expanded item", a, TVGN_NEXTVISIBLE, a0},
        {"next visible skips a collapsed branch", a1, TVGN_NEXTVISIBLE, a1b},
        {"next visible leaves the branch", a2, TVGN_NEXTVISIBLE, b},
        {"next visible skips B's collapsed children", b, TVGN_NEXTVISIBLE, c},
        {"previous visible of B is A's last child", b, TVGN_PREVIOUSVISIBLE, a2},
        {"previous visible of a first child is its parent", a0, TVGN_PREVIOUSVISIBLE, a},
        {"an item in a collapsed branch has no next visible", alpha, TVGN_NEXTVISIBLE, nullptr},
        {"last visible", nullptr, TVGN_LASTVISIBLE, c},
        {"first visible at the top", nullptr, TVGN_FIRSTVISIBLE, a},
        {"no caret yet", nullptr, TVGN_CARET, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HTREEITEM got = tree.GetNextItem(row.item, row.code);
        EXPECT_EQ(got, row.expected);
        // Siblings walk both ways; visible items too.
        if (got != nullptr && row.code == TVGN_NEXT) {
            // Walks back from the item just found, so a link set in only one direction fails even
            // when the forward step is right.
            EXPECT_EQ(tree.GetPrevSiblingItem(got), row.item);
        }
        if (got != nullptr && row.code == TVGN_NEXTVISIBLE) {
            EXPECT_EQ(tree.GetPrevVisibleItem(got), row.item);
        }
        // TVI_ROOT is left out because the parent of a top-level item is reported as null, not as
        // TVI_ROOT.
        if (got != nullptr && row.code == TVGN_CHILD && row.item != TVI_ROOT) {
            EXPECT_EQ(tree.GetParentItem(got), row.item);
        }
    }
    EXPECT_EQ(tree.GetItemText(a1b), "a1b");
    // Having children does not depend on showing them: a1 is collapsed and still answers yes.
    EXPECT_TRUE(tree.ItemHasChildren(a1));
    EXPECT_FALSE(tree.ItemHasChildren(a1b));
}

TEST_F(TreeCtrlTest, ItemFieldsAndStatesRoundTrip) {
    // The mask names the fields that count: images 3 and 4, item data 1234, and bold given both as
    // the state and as the bit to change.
    const HTREEITEM a =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE,
                        "Feld\xC3\xA4nge", 3, 4, TVIS_BOLD, TVIS_BOLD, 1234, TVI_ROOT, TVI_LAST);
    EXPECT_EQ(tree.GetItemData(a), 1234u);
    // The selected bit is asked for as well, to show that it is clear and that bold alone comes
    // back.
    EXPECT_EQ(tree.GetItemState(a, TVIS_BOLD | TVIS_SELECTED), TVIS_BOLD);
    int image = 0, selected = 0;
    EXPECT_TRUE(tree.GetItemImage(a, image, selected));
    EXPECT_EQ(image, 3);
    EXPECT_EQ(selected, 4);
    // The second argument gives the values and the third the bits to change. Bold is in the mask
    // but not in the values, so it is switched off while selected is switched on.
    EXPECT_TRUE(tree.SetItemState(a, TVIS_SELECTED, TVIS_SELECTED | TVIS_BOLD));
    EXPECT_EQ(tree.GetItemState(a, 0xFFFF), TVIS_SELECTED) << "the mask clears bold";
    EXPECT_TRUE(tree.SetItemData(a, 99));
    EXPECT_EQ(tree.GetItemData(a), 99u);
    EXPECT_EQ(tree.GetItemText(a), "Feld\xC3\xA4nge");

    // A buffer too small for the text gets a whole-character prefix.
    char small[7] = {};
    TVITEM query;
    query.mask = TVIF_TEXT;
    query.hItem = a;
    query.pszText = small;
    // Six bytes must also hold the terminator, so five are left for text. "Feld" takes four, and
    // the next character needs two (C3 A4), so the copy stops after four rather than split it.
    query.cchTextMax = 6;
    ASSERT_TRUE(tree.GetItem(&query));
    EXPECT_STREQ(small, "Feld") << "the two bytes of a-umlaut do not fit after 'Feld'";
    EXPECT_TRUE(tree.SetItemText(a, "plain"));
    EXPECT_EQ(tree.GetItemText(a), "plain");
}

TEST_F(TreeCtrlTest, DeletedHandlesAnswerNothing) {
    // A chain three deep, A over a1 over a2, with data 11, 12 and 13 so each deletion note can be
    // matched to its item.
    const HTREEITEM a =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "A", 0, 0, 0, 0, 11, TVI_ROOT, TVI_LAST);
    const HTREEITEM a1 = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "a1", 0, 0, 0, 0, 12, a, TVI_LAST);
    const HTREEITEM a2 =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "a2", 0, 0, 0, 0, 13, a1, TVI_LAST);
    // A live item that answers every question below.
    const HTREEITEM b = tree.InsertItem("B");
    // This item has a text, nonzero data, a parent, a next sibling ("after") and a child, so no
    // question in the table can come back empty for it by accident.
    const HTREEITEM live =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "live", 0, 0, 0, 0, 77, b, TVI_LAST);
    tree.InsertItem("after", b);
    const HTREEITEM child = tree.InsertItem("child", live);
    ASSERT_TRUE(tree.Expand(b, TVE_EXPAND));
    parent.notes.clear();
    ASSERT_TRUE(tree.DeleteItem(a));
    // The owner hears of every deleted item, children before their parent.
    ASSERT_EQ(parent.notes.size(), 3u);
    EXPECT_EQ(parent.notes[0].oldItem, a2);
    EXPECT_EQ(parent.notes[0].param, 13);
    EXPECT_EQ(parent.notes[1].oldItem, a1);
    EXPECT_EQ(parent.notes[2].oldItem, a);
    for (const TreeNote& n : parent.notes) EXPECT_EQ(n.code, TVN_DELETEITEM);
    // Left over are B, live, after and child.
    EXPECT_EQ(tree.GetCount(), 4u);

    // A handle that belongs to another tree must be treated like a deleted one, although its item
    // is alive there.
    CTreeCtrl other;
    ASSERT_TRUE(other.Create(kTreeStyle, CRect(0, 0, 50, 50), &parent, kTreeId + 1));
    const HTREEITEM foreign = other.InsertItem("elsewhere");

    // The predicate is true when the tree gave nothing for the handle. It must hold for the stale
    // handles and fail for the live one, which proves the question can be answered at all.
    struct Row {
        const char* name;
        std::function<bool(HTREEITEM)> answersNothing;
    };
    // The order matters: each row is also run on the live item, and deleting that item comes last
    // because no row could use it afterwards.
    const Row rows[] = {
        {"text", [&](HTREEITEM h) { return tree.GetItemText(h).empty(); }},
        {"data", [&](HTREEITEM h) { return tree.GetItemData(h) == 0; }},
        {"next sibling", [&](HTREEITEM h) { return tree.GetNextSiblingItem(h) == nullptr; }},
        {"parent", [&](HTREEITEM h) { return tree.GetParentItem(h) == nullptr; }},
        {"child", [&](HTREEITEM h) { return tree.GetChildItem(h) == nullptr; }},
        {"select", [&](HTREEITEM h) { return !tree.SelectItem(h); }},
        {"expand", [&](HTREEITEM h) { return !tree.Expand(h, TVE_EXPAND); }},
        {"rectangle",
         [&](HTREEITEM h) {
             CRect r;
             return !tree.GetItemRect(h, &r, true);
         }},
        {"set text", [&](HTREEITEM h) { return !tree.SetItemText(h, "live"); }},
        {"edit",
         [&](HTREEITEM h) {
             const bool none = tree.EditLabel(h) == nullptr;
             // For the live item an edit really opens; cancelling it here keeps it from staying
             // open into the next rows.
             tree.EndEditLabelNow(true);
             return none;
         }},
        {"insert under it", [&](HTREEITEM h) { return tree.InsertItem("x", h) == nullptr; }},
        {"insert after it", [&](HTREEITEM h) { return tree.InsertItem("x", b, h) == nullptr; }},
        {"delete", [&](HTREEITEM h) { return !tree.DeleteItem(h); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Taken afresh for each row, since the insert rows add an item when they run on the live
        // handle.
        const UINT count = tree.GetCount();
        // The stale handles go first and the count is compared before the live item is tried; a
        // live insert or delete changes the count and would spoil the comparison.
        for (HTREEITEM stale : {a, a1, a2, foreign}) EXPECT_TRUE(row.answersNothing(stale));
        EXPECT_EQ(tree.GetCount(), count) << "nothing was added or removed";
        EXPECT_FALSE(row.answersNothing(live)) << "a live item still answers";
    }
    // The last row deleted the live item, so its child's handle must have gone stale with it.
    EXPECT_EQ(tree.GetItemText(child), "") << "deleting an item takes its children";
    // The foreign handle was passed to the wrong tree in every row, delete included, and its own
    // tree must not have noticed.
    EXPECT_EQ(other.GetItemText(foreign), "elsewhere");
}

TEST_F(TreeCtrlTest, DestroyingTheTreeDeletesEveryItem) {
    const HTREEITEM a =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "A", 0, 0, 0, 0, 1, TVI_ROOT, TVI_LAST);
    tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "a1", 0, 0, 0, 0, 2, a, TVI_LAST);
    tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "B", 0, 0, 0, 0, 3, TVI_ROOT, TVI_LAST);
    // Puts the caret on an item about to be deleted. Deleting it in a living tree would move the
    // caret and notify, which must not happen during destruction.
    tree.SelectItem(a);
    parent.notes.clear();
    tree.DestroyWindow();
    std::vector<LPARAM> deleted;
    for (const TreeNote& n : parent.notes) {
        EXPECT_EQ(n.code, TVN_DELETEITEM) << "no selection change while the tree goes";
        deleted.push_back(n.param);
    }
    // Children come before their parent and siblings in order: a1 (2), A (1), then B (3).
    EXPECT_EQ(deleted, (std::vector<LPARAM>{2, 1, 3}));
}

TEST_F(TreeCtrlTest, DeletingTheCaretMovesItToANeighbour) {
    const HTREEITEM a = tree.InsertItem("A");
    const HTREEITEM b = tree.InsertItem("B");
    const HTREEITEM c = tree.InsertItem("C");
    // Makes it possible for the caret to sit below the item being deleted, not only on it.
    const HTREEITEM b1 = tree.InsertItem("b1", b);
    struct Row {
        const char* name;
        HTREEITEM select;
        HTREEITEM remove;
        HTREEITEM caretAfter;
    };
    // Applied in order on the same tree.
    const Row rows[] = {
        {"the next sibling takes over", a, a, b},
        {"a caret inside the deleted branch moves on", b1, b, c},
        {"the last item leaves no caret", c, c, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(tree.SelectItem(row.select));
        // Cleared after the selection, so a change found below comes from the deletion alone.
        parent.notes.clear();
        ASSERT_TRUE(tree.DeleteItem(row.remove));
        EXPECT_EQ(tree.GetSelectedItem(), row.caretAfter);
        const TreeNote* changed = parent.Last(TVN_SELCHANGED);
        // When no item is left the caret must be empty, but the test asks nothing about a
        // notification.
        if (row.caretAfter != nullptr) {
            ASSERT_NE(changed, nullptr);
            // Neither the mouse nor a key caused this change.
            EXPECT_EQ(changed->action, TVC_UNKNOWN);
            EXPECT_EQ(changed->newItem, row.caretAfter);
            EXPECT_EQ(tree.GetItemState(row.caretAfter, TVIS_SELECTED), TVIS_SELECTED);
        }
    }
}

TEST_F(TreeCtrlTest, ProgrammaticExpandNotifiesUntilExpandedOnce) {
    const HTREEITEM a = tree.InsertItem("A");
    const HTREEITEM a1 = tree.InsertItem("a1", a);
    const HTREEITEM empty = tree.InsertItem("empty");
    parent.notes.clear();
    ASSERT_TRUE(tree.Expand(a, TVE_EXPAND));
    EXPECT_EQ(parent.Codes(), (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
    // The second bit records that the item has been expanded before; it decides whether later
    // calls to Expand notify.
    EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED | TVIS_EXPANDEDONCE),
              TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    parent.notes.clear();
    ASSERT_TRUE(tree.Expand(a, TVE_COLLAPSE));
    // Toggling the collapsed item expands it again, so the state ends as it was before the two
    // calls.
    ASSERT_TRUE(tree.Expand(a, TVE_TOGGLE));
    EXPECT_TRUE(parent.notes.empty()) << "expanded once: no more notes";
    EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), TVIS_EXPANDED);

    // Collapsing the branch that holds the caret moves the caret up.
    ASSERT_TRUE(tree.SelectItem(a1));
    parent.notes.clear();
    ASSERT_TRUE(tree.Expand(a, TVE_COLLAPSE));
    // Only the caret's move is announced. The collapse itself stays silent because A has been
    // expanded once.
    EXPECT_EQ(parent.Codes(), (std::vector<UINT>{TVN_SELCHANGING, TVN_SELCHANGED}));
    EXPECT_EQ(tree.GetSelectedItem(), a);
    EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), 0u);
    EXPECT_FALSE(tree.Expand(empty, TVE_EXPAND)) << "nothing to expand";

    // Selecting an item in a collapsed branch shows it.
    ASSERT_TRUE(tree.SelectItem(a1));
    EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), TVIS_EXPANDED);

    // A refused expansion leaves the item as it was.
    const HTREEITEM b = tree.InsertItem("B");
    tree.InsertItem("b1", b);
    // Needs an item that has never been expanded: for A the parent would no longer be asked and
    // could not refuse.
    parent.answers[TVN_ITEMEXPANDING] = 1;
    EXPECT_FALSE(tree.Expand(b, TVE_EXPAND));
    EXPECT_EQ(tree.GetItemState(b, TVIS_EXPANDED), 0u);
}

// ---------------------------------------------------------------------------
// Geometry.

TEST_F(TreeCtrlTest, RectanglesAndHitTestsAgree) {
    const HTREEITEM a = tree.InsertItem("Alpha");
    const HTREEITEM a1 = tree.InsertItem("alpha one", a);
    const HTREEITEM b = tree.InsertItem("B");
    CRect row, label, client;
    tree.GetClientRect(&client);
    // The last argument chooses between the whole row (false) and the label alone (true).
    ASSERT_TRUE(tree.GetItemRect(a, &row, false));
    ASSERT_TRUE(tree.GetItemRect(a, &label, true));
    EXPECT_FALSE(tree.GetItemRect(a1, &label, true)) << "a collapsed branch shows no row";
    // Read again because the failing call above was handed the same rectangle, and `label` is used
    // from here on.
    ASSERT_TRUE(tree.GetItemRect(a, &label, true));
    EXPECT_EQ(row.Height(), tree.GetItemHeight());
    EXPECT_EQ(label.top, row.top);
    EXPECT_GE(label.left, static_cast<LONG>(tree.GetIndent())) << "root items have a button column";
    CRect rowB;
    ASSERT_TRUE(tree.GetItemRect(b, &rowB, false));
    // B follows A directly, as A's child is still hidden.
    EXPECT_EQ(rowB.top, row.bottom) << "rows follow each other";

    ASSERT_TRUE(tree.Expand(a, TVE_EXPAND));
    CRect child;
    ASSERT_TRUE(tree.GetItemRect(a1, &child, true));
    // Refreshed because expanding A pushed B down one row; the height check at the end measures
    // from this position.
    ASSERT_TRUE(tree.GetItemRect(b, &rowB, false));
    // One level deeper moves the label right by exactly one indent.
    EXPECT_EQ(child.left - label.left, static_cast<LONG>(tree.GetIndent()));

    struct Row {
        const char* name;
        CPoint point;
        UINT flags;
        HTREEITEM item;
    };
    // The right edge of a rectangle is exclusive, so right - 1 is the label's last pixel. The
    // indent point lies one indent and two pixels left of the child's label, just past its button
    // column. The point below the items relies on three rows not filling the window.
    const Row rows[] = {
        {"label", label.CenterPoint(), TVHT_ONITEMLABEL, a},
        {"last pixel of the label", CPoint(label.right - 1, label.top), TVHT_ONITEMLABEL, a},
        {"right of the label", CPoint(label.right + 2, label.top + 1), TVHT_ONITEMRIGHT, a},
        {"button", ButtonCentre(a), TVHT_ONITEMBUTTON, a},
        {"indent of a child",
         CPoint(child.left - static_cast<int>(tree.GetIndent()) - 2, child.CenterPoint().y),
         TVHT_ONITEMINDENT, a1},
        {"below the last item", CPoint(label.left, client.bottom - 4), TVHT_NOWHERE, nullptr},
        {"left of the window", CPoint(-3, label.top), TVHT_TOLEFT, nullptr},
        {"above the window", CPoint(5, -1), TVHT_ABOVE, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        UINT flags = 0;
        // The item and the flags must agree: the points in the indent and right of the label still
        // name the row's item, and those off the rows name none.
        EXPECT_EQ(tree.HitTest(r.point, &flags), r.item);
        EXPECT_EQ(flags, r.flags);
    }

    // A taller item height moves every row.
    const int before = tree.GetItemHeight();
    // Setting a height returns the previous one.
    EXPECT_EQ(tree.SetItemHeight(before + 9), before);
    CRect tall;
    ASSERT_TRUE(tree.GetItemRect(b, &tall, false));
    EXPECT_EQ(tall.Height(), before + 9);
    // A and its child stand above B, and each grew by 9, so B moves down by 18.
    EXPECT_EQ(tall.top - rowB.top, 2 * 9) << "the two rows above B grew";
    // -1 brings back the default height.
    tree.SetItemHeight(-1);
    EXPECT_EQ(tree.GetItemHeight(), before);
}

// ---------------------------------------------------------------------------
// The user's mouse and keys.

TEST_F(TreeCtrlTest, ClicksNotifyAndMoveTheCaret) {
    const HTREEITEM a =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "Alpha", 0, 0, 0, 0, 7, TVI_ROOT, TVI_LAST);
    const HTREEITEM a1 = tree.InsertItem("alpha one", a);
    const HTREEITEM b = tree.InsertItem("Beta");
    // Focus starts on the parent, so the first click on the tree has to bring NM_SETFOCUS. The
    // pump settles this before the first row runs.
    parent.SetFocus();
    WinApp::PumpUntilIdle();

    // A stays collapsed until its button is clicked, then expanded until the last double click.
    // The caret reaches A in the first row and stays there to the end.
    struct Row {
        const char* name;
        // The points are worked out when the action runs, not when the table is built. That is
        // needed for a1, which has no rectangle until an earlier row has expanded A, and for rows
        // that expansion moves.
        std::function<void()> act;
        std::map<UINT, LRESULT> answers;
        std::vector<UINT> codes;
        HTREEITEM caret;
        UINT expandedA;
    };
    // Applied in order on the same tree.
    const Row rows[] = {
        {"a click selects by mouse",
         [&] { InputSim::Click(&tree, LabelCentre(a)); },
         {},
         {NM_SETFOCUS, NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED},
         a,
         0},
        {"a click the parent handles selects nothing",
         [&] { InputSim::Click(&tree, LabelCentre(b)); },
         {{NM_CLICK, 1}},
         {NM_CLICK},
         a,
         0},
        {"a refused change keeps the caret",
         [&] { InputSim::Click(&tree, LabelCentre(b)); },
         {{TVN_SELCHANGING, 1}},
         {NM_CLICK, TVN_SELCHANGING},
         a,
         0},
        {"the button expands",
         [&] { InputSim::Click(&tree, ButtonCentre(a)); },
         {},
         {TVN_ITEMEXPANDING, TVN_ITEMEXPANDED},
         a,
         TVIS_EXPANDED},
        {"a refused expansion",
         [&] { InputSim::Click(&tree, ButtonCentre(a)); },
         {{TVN_ITEMEXPANDING, 1}},
         {TVN_ITEMEXPANDING},
         a,
         TVIS_EXPANDED},
        {"clicking the caret item again notifies",
         [&] { InputSim::Click(&tree, LabelCentre(a)); },
         {},
         {NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED},
         a,
         TVIS_EXPANDED},
        {"a right click selects nothing",
         [&] { InputSim::Click(&tree, LabelCentre(a1), true); },
         {},
         {NM_RCLICK},
         a,
         TVIS_EXPANDED},
        {"a click on empty space",
         [&] { InputSim::Click(&tree, CPoint(40, 300)); },
         {},
         {NM_CLICK},
         a,
         TVIS_EXPANDED},
        {"a double click the parent handles does not collapse",
         [&] { InputSim::DoubleClick(&tree, LabelCentre(a)); },
         {{NM_DBLCLK, 1}},
         {NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED, NM_DBLCLK},
         a,
         TVIS_EXPANDED},
        {"a double click collapses",
         [&] { InputSim::DoubleClick(&tree, LabelCentre(a)); },
         {},
         {NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED, NM_DBLCLK, TVN_ITEMEXPANDING,
          TVN_ITEMEXPANDED},
         a,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        parent.notes.clear();
        // Replaces the whole map, so a refusal from one row does not reach the next.
        parent.answers = row.answers;
        row.act();
        WinApp::PumpUntilIdle();
        EXPECT_EQ(parent.Codes(), row.codes);
        EXPECT_EQ(tree.GetSelectedItem(), row.caret);
        EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), row.expandedA);
        // The caret and the selected mark must stay together, after refused changes too.
        EXPECT_EQ(tree.GetItemState(row.caret, TVIS_SELECTED), TVIS_SELECTED);
    }
    EXPECT_EQ(parent.presses, 0) << "the tree's clicks stay the tree's";
    parent.answers.clear();
    parent.notes.clear();
    // The table leaves the caret on A, so this click is a real move and both ends of the change
    // can be checked.
    InputSim::Click(&tree, LabelCentre(b));
    const TreeNote* changed = parent.Last(TVN_SELCHANGED);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->action, TVC_BYMOUSE);
    EXPECT_EQ(changed->oldItem, a);
    EXPECT_EQ(changed->newItem, b);
    EXPECT_EQ(tree.GetItemState(a, TVIS_SELECTED), 0u) << "the old caret lost its mark";
}

TEST_F(TreeCtrlTest, APressAndMoveStartsADrag) {
    const HTREEITEM a =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "Alpha", 0, 0, 0, 0, 5, TVI_ROOT, TVI_LAST);
    const HTREEITEM b = tree.InsertItem("Beta");
    // Computed once; nothing below expands or adds items, so A's label stays put.
    const CPoint start = LabelCentre(a);
    struct Row {
        const char* name;
        bool right;
        int distance;
        std::vector<UINT> codes;
    };
    // The first two rows pin the limit from both sides: a move of exactly kDragDistance is still a
    // click, one pixel more is a drag.
    const Row rows[] = {
        {"a small move is still a click",
         false,
         CTreeCtrl::kDragDistance,
         {NM_CLICK, TVN_SELCHANGING, TVN_SELCHANGED}},
        {"past the drag distance", false, CTreeCtrl::kDragDistance + 1, {TVN_BEGINDRAG}},
        {"with the right button", true, 12, {TVN_BEGINRDRAG}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts the caret back on B, so the click row has a change to make and the drag rows can
        // show that they make none.
        tree.SelectItem(b);
        parent.notes.clear();
        InputSim::MouseDown(&tree, start, row.right);
        // The last argument is true only for the left button; a right button move is sent
        // separately below with MK_RBUTTON set.
        InputSim::MouseMove(&tree, CPoint(start.x + row.distance, start.y), !row.right);
        if (row.right) {
            // The right button held: the move carries it.
            tree.SendMessage(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(start.x + row.distance, start.y));
        }
        InputSim::MouseUp(&tree, CPoint(start.x + row.distance, start.y), row.right);
        std::vector<UINT> codes = parent.Codes();
        // Right click and focus notes are dropped so that the table needs to list only click,
        // selection and drag codes.
        codes.erase(std::remove(codes.begin(), codes.end(), NM_RCLICK), codes.end());
        codes.erase(std::remove(codes.begin(), codes.end(), NM_SETFOCUS), codes.end());
        EXPECT_EQ(codes, row.codes);
        // A first code other than NM_CLICK marks the rows where a drag was expected.
        if (row.codes.front() != NM_CLICK) {
            const TreeNote* drag = parent.Last(row.codes.front());
            ASSERT_NE(drag, nullptr);
            EXPECT_EQ(drag->newItem, a);
            EXPECT_EQ(drag->param, 5);
            // The parent gets the point of the press, not the point where the move passed the
            // limit.
            EXPECT_EQ(drag->point, start) << "the drag starts where the button went down";
            EXPECT_EQ(tree.GetSelectedItem(), b) << "a drag selects nothing by itself";
        }
    }
}

TEST_F(TreeCtrlTest, KeysMoveTheCaretOverTheItemsShown) {
    const HTREEITEM a = tree.InsertItem("Alpha");
    const HTREEITEM a1 = tree.InsertItem("apple", a);
    const HTREEITEM a2 = tree.InsertItem("avocado", a);
    const HTREEITEM b = tree.InsertItem("Beta");
    const HTREEITEM c = tree.InsertItem("Cherry");
    // Focus is settled before the table, and each row clears the notes, so the focus note cannot
    // come ahead of a key note.
    tree.SetFocus();
    WinApp::PumpUntilIdle();
    struct Row {
        const char* name;
        // Letters have the same value as a virtual key and as an upper case character, so one
        // field serves both ways of sending.
        UINT key;
        HTREEITEM caret;
        UINT expandedA;
        UINT modifiers = 0;
    };
    // Applied in order.
    const Row rows[] = {
        {"Down without a caret takes the first item", VK_DOWN, a, 0},
        {"Down skips a collapsed branch", VK_DOWN, b, 0},
        {"End", VK_END, c, 0},
        {"Home", VK_HOME, a, 0},
        {"Right expands", VK_RIGHT, a, TVIS_EXPANDED},
        {"Right again enters", VK_RIGHT, a1, TVIS_EXPANDED},
        {"Down", VK_DOWN, a2, TVIS_EXPANDED},
        {"Left goes to the parent", VK_LEFT, a, TVIS_EXPANDED},
        {"Left collapses", VK_LEFT, a, 0},
        {"keypad plus expands", VK_ADD, a, TVIS_EXPANDED, InputSim::kKeypad},
        {"Up at the top stays", VK_UP, a, TVIS_EXPANDED},
        {"a letter finds the next item starting with it", 'C', c, TVIS_EXPANDED},
        {"the search wraps around", 'A', a, TVIS_EXPANDED},
        {"and goes on from the caret", 'A', a1, TVIS_EXPANDED},
    };
    // For the letters, C goes from Alpha to Cherry, A wraps round to Alpha, and a second A moves
    // on to apple, the next row shown that starts with it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        parent.notes.clear();
        // Letters go in as typed text because the search works on characters; the other keys are
        // pressed as keys.
        if (row.key >= 'A' && row.key <= 'Z') {
            InputSim::TypeText(&tree, std::string(1, static_cast<char>(row.key)));
        } else {
            InputSim::PressKey(&tree, row.key, row.modifiers);
        }
        EXPECT_EQ(tree.GetSelectedItem(), row.caret);
        EXPECT_EQ(tree.GetItemState(a, TVIS_EXPANDED), row.expandedA);
        // The filter has to be off here, as key notes are otherwise left out.
        EXPECT_EQ(parent.Codes(true).front(), TVN_KEYDOWN) << "every key is told first";
        // Checked only when the caret moved: expanding, collapsing, or Up on the first item leaves
        // it in place.
        if (const TreeNote* changed = parent.Last(TVN_SELCHANGED)) {
            EXPECT_EQ(changed->action, TVC_BYKEYBOARD);
        }
    }
    parent.notes.clear();
    InputSim::PressKey(&tree, VK_RETURN);
    EXPECT_EQ(parent.Codes(), std::vector<UINT>{NM_RETURN});
    parent.notes.clear();
    InputSim::PressKey(&tree, VK_DOWN, InputSim::kControl);
    // The last row left the caret on a1, and it must still be there.
    EXPECT_EQ(tree.GetSelectedItem(), a1) << "Ctrl with an arrow scrolls only";
    EXPECT_EQ(parent.Last(TVN_SELCHANGING), nullptr);
}

// ---------------------------------------------------------------------------
// Label editing.

TEST_F(TreeCtrlTest, LabelEditsEndAsTheUserAndTheParentSay) {
    const HTREEITEM a =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "name", 0, 0, 0, 0, 3, TVI_ROOT, TVI_LAST);
    // F2 edits the caret item, so there must be one.
    tree.SelectItem(a);
    struct Row {
        const char* name;
        // Nonzero refuses the edit at the start; for `endAnswer` nonzero takes the new text.
        LRESULT beginAnswer;
        LRESULT endAnswer;
        // Ends the edit in the row's own way. Null means the edit was refused and there is no
        // window to act on.
        std::function<void(CWnd* edit)> finish;
        bool ended;
        bool textGiven;
        std::string given;
        // The label after the row, which is also the label the next row starts with.
        std::string label;
    };
    // The label goes name, new, new (refused), new (cancelled), ew, focus, focus. Typing replaces
    // the old text entirely, so the edit must open with all of it selected.
    const Row rows[] = {
        {"Enter ends with the text, the parent takes it", 0, 1,
         [](CWnd* e) {
             InputSim::TypeText(e, "new");
             InputSim::PressKey(e, VK_RETURN);
         },
         true, true, "new", "new"},
        {"the parent may refuse the text", 0, 0,
         [](CWnd* e) {
             InputSim::TypeText(e, "other");
             InputSim::PressKey(e, VK_RETURN);
         },
         true, true, "other", "new"},
        {"Escape cancels", 0, 1,
         [](CWnd* e) {
             InputSim::TypeText(e, "gone");
             InputSim::PressKey(e, VK_ESCAPE);
         },
         true, false, "", "new"},
        {"a Delete key sent to the edit deletes", 0, 1,
         [](CWnd* e) {
             // Drops the selection and puts the insertion point before the first character. Delete
             // then takes only the n of "new" and leaves "ew"; with everything selected it would
             // empty the edit.
             e->SendMessage(EM_SETSEL, 0, 0);
             e->SendMessage(WM_KEYDOWN, VK_DELETE);
             e->SendMessage(WM_KEYUP, VK_DELETE);
             e->SendMessage(WM_KEYDOWN, VK_RETURN);
         },
         true, true, "ew", "ew"},
        {"losing the focus ends with the text", 0, 1,
         [this](CWnd* e) {
             InputSim::TypeText(e, "focus");
             // Moving the focus to the tree is all that ends this edit; no key is pressed.
             tree.SetFocus();
         },
         true, true, "focus", "focus"},
        {"a refused edit never starts", 1, 1, nullptr, false, false, "", "focus"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        parent.notes.clear();
        parent.answers = {{TVN_BEGINLABELEDIT, row.beginAnswer}, {TVN_ENDLABELEDIT, row.endAnswer}};
        InputSim::PressKey(&tree, VK_F1 + 1);  // F2
        const TreeNote* begin = parent.Last(TVN_BEGINLABELEDIT);
        // `begin` points into the notes, so it is read only up to here and the lines just below,
        // before finishing the edit adds another note.
        ASSERT_NE(begin, nullptr);
        EXPECT_EQ(begin->newItem, a);
        EXPECT_EQ(begin->text, tree.GetItemText(a));
        EXPECT_TRUE(parent.editDuringBegin) << "the edit exists while the parent is asked";
        // Asked after the parent has answered: a refused edit existed during the question and must
        // be gone by now.
        CWnd* edit = tree.GetEditControl();
        if (row.finish == nullptr) {
            EXPECT_EQ(edit, nullptr);
        } else {
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(CWnd::GetFocus(), edit);
            // This may destroy the edit window, so `edit` is not touched afterwards.
            row.finish(edit);
            WinApp::PumpUntilIdle();
        }
        const TreeNote* end = parent.Last(TVN_ENDLABELEDIT);
        // A refused edit must not report an end, as it never started for the user.
        EXPECT_EQ(end != nullptr, row.ended);
        if (end != nullptr) {
            EXPECT_EQ(end->newItem, a);
            // On Escape the parent is still told, but with a null text.
            EXPECT_EQ(end->hasText, row.textGiven);
            EXPECT_EQ(end->text, row.given);
        }
        EXPECT_EQ(tree.GetEditControl(), nullptr);
        EXPECT_EQ(tree.GetItemText(a), row.label);
    }
}

// ---------------------------------------------------------------------------
// Custom drawing.

TEST_F(TreeCtrlTest, CustomDrawPaintsOnTheItemsRow) {
    const HTREEITEM a =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "Alpha", 0, 0, 0, 0, 21, TVI_ROOT, TVI_LAST);
    const HTREEITEM b =
        tree.InsertItem(TVIF_TEXT | TVIF_PARAM, "Beta", 0, 0, 0, 0, 22, TVI_ROOT, TVI_LAST);
    // Selects one of the two items, so the item states passed to the callback can be told apart.
    tree.SelectItem(b);
    std::vector<DWORD> stages;
    std::map<HTREEITEM, UINT> itemStates;
    std::map<HTREEITEM, LPARAM> itemParams;
    // Each answer opens the next stage: item drawing is requested at the start, and a later call
    // only for B. A is therefore asked about but never painted over.
    parent.onCustomDraw = [&](NMTVCUSTOMDRAW* cd) -> LRESULT {
        stages.push_back(cd->nmcd.dwDrawStage);
        // In the item stages this field carries the item's handle; before the whole tree is
        // painted it is not used.
        const auto item = reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec);
        switch (cd->nmcd.dwDrawStage) {
            case CDDS_PREPAINT:
                return CDRF_NOTIFYITEMDRAW;
            case CDDS_ITEMPREPAINT:
                itemStates[item] = cd->nmcd.uItemState;
                itemParams[item] = cd->nmcd.lItemlParam;
                return item == b ? CDRF_NOTIFYPOSTPAINT : CDRF_DODEFAULT;
            case CDDS_ITEMPOSTPAINT: {
                // Drawn in client coordinates, over what the control drew.
                CRect label;
                tree.GetItemRect(item, &label, true);
                // Paints through the DC the tree handed over, so the red ends up in the same
                // surface as the tree's own drawing.
                cd->nmcd.dc->FillSolidRect(&label, RGB(255, 0, 0));
                return CDRF_DODEFAULT;
            }
            default:
                return CDRF_DODEFAULT;
        }
    };
    CSurface shown;
    ASSERT_TRUE(tree.RenderToSurface(shown));
    EXPECT_EQ(stages.front(), CDDS_PREPAINT);
    // Looks for the stage anywhere in the list and leaves the order of the item stages open.
    EXPECT_NE(std::find(stages.begin(), stages.end(), CDDS_ITEMPOSTPAINT), stages.end());
    EXPECT_EQ(itemStates[b] & CDIS_SELECTED, CDIS_SELECTED);
    EXPECT_EQ(itemStates[a] & CDIS_SELECTED, 0u);
    EXPECT_EQ(itemParams[a], 21);
    // The label centres are used unchanged as surface coordinates, which ties the rendered picture
    // to the tree's client area.
    const CPoint inB = LabelCentre(b), inA = LabelCentre(a);
    EXPECT_EQ(shown.GetPixel(inB.x, inB.y), RGB(255, 0, 0));
    EXPECT_NE(shown.GetPixel(inA.x, inA.y), RGB(255, 0, 0));
    CRect labelB;
    tree.GetItemRect(b, &labelB, true);
    // One pixel past the label must not be red, so the fill neither spread nor landed at an
    // offset.
    EXPECT_NE(shown.GetPixel(labelB.right + 1, inB.y), RGB(255, 0, 0)) << "only the label";

    // Without item notifications no item stage is asked for.
    stages.clear();
    // Replaces the painting callback, so nothing here draws red any more.
    parent.onCustomDraw = [&](NMTVCUSTOMDRAW* cd) -> LRESULT {
        stages.push_back(cd->nmcd.dwDrawStage);
        return CDRF_DODEFAULT;
    };
    ASSERT_TRUE(tree.RenderToSurface(shown));
    EXPECT_EQ(stages, std::vector<DWORD>{CDDS_PREPAINT});
    // The same surface is rendered again, and the red from the first pass must not survive in it.
    EXPECT_NE(shown.GetPixel(inB.x, inB.y), RGB(255, 0, 0));
}

}  // namespace

namespace {

// An owner's band shows as a dotted outline over the rows, in the text
// colour, and goes when removed; the rows under it keep their drawing.
TEST_F(TreeCtrlTest, AnOwnersBandIsDrawnOverTheRowsUntilRemoved) {
    tree.InsertItem("Alpha");
    // The label uses this colour too, which is why the band is placed away from it: pixels of this
    // colour along its top edge can then only be the band's.
    tree.SetTextColor(RGB(0, 0, 200));
    const CRect band(150, 60, 230, 140);  // clear of the label
    // Renders afresh on every call and returns two readings: how many pixels of the top edge have
    // the text colour, and the colour at the band's centre, (190, 100).
    const auto outlined = [&] {
        CSurface shown;
        EXPECT_TRUE(tree.RenderToSurface(shown));
        int marked = 0;
        for (int x = band.left; x < band.right; ++x)
            if (shown.GetPixel(x, band.top) == RGB(0, 0, 200)) ++marked;
        return std::make_pair(marked, shown.GetPixel(band.CenterPoint().x, band.CenterPoint().y));
    };
    // Taken before there is a band, as the reference for the colour inside it.
    const auto [before, inside] = outlined();
    tree.SetBandRect(&band);
    WinApp::PumpUntilIdle();
    const auto [drawn, insideDrawn] = outlined();
    // A null rectangle removes the band.
    tree.SetBandRect(nullptr);
    WinApp::PumpUntilIdle();
    const auto [after, insideAfter] = outlined();
    EXPECT_EQ(before, 0);
    // Dotted: about every other pixel of the top edge.
    EXPECT_GT(drawn, band.Width() / 3);
    // The edge is 80 pixels wide. A solid line would give 80, while the lower limit is 26, so the
    // accepted range fits a dotted line near 40 without fixing where its dots begin.
    EXPECT_LT(drawn, band.Width());
    EXPECT_EQ(insideDrawn, inside) << "the band is an outline";
    EXPECT_EQ(after, 0);
    // Removing the band brings back what was underneath, not only a clean edge.
    EXPECT_EQ(insideAfter, inside);
}

}  // namespace
