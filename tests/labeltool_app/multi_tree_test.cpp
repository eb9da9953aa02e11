// The multi-selection tree under a user's mouse and keys: Ctrl and Shift
// clicks, the rubber band with and without modifiers, arrow keys, and a
// collapse that takes the caret's branch away; what the parent hears.

#include "labeltool/app/multi_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"

namespace {

constexpr UINT kMultiTreeId = 41;

// Records the selection notices of its tree (and lets a test refuse them).
class MultiTreeParent : public CWnd {
  public:
    bool OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        *result = 0;
        if (header->code == TVN_SELCHANGED) {
            const auto* tv = reinterpret_cast<const NMTREEVIEW*>(lParam);
            // A caret move names the old and the new caret; a change of one
            // item's selected state names that item alone.
            if ((tv->itemNew.hItem != nullptr) != (tv->itemOld.hItem != nullptr)) {
                changes.push_back(tv->itemNew.hItem != nullptr ? tv->itemNew.hItem
                                                               : tv->itemOld.hItem);
            }
        } else if (header->code == TVN_SELCHANGING) {
            const auto* tv = reinterpret_cast<const NMTREEVIEW*>(lParam);
            if (tv->action == 0 && tv->itemNew.hItem != nullptr && tv->itemNew.hItem == refuse)
                *result = 1;
        } else if (header->code == NM_CLICK) {
            ++clicks;
        } else if (header->code == TVN_BEGINDRAG) {
            ++drags;
        }
        return true;
    }
    std::vector<HTREEITEM> changes;  // items whose selected state changed alone
    HTREEITEM refuse = nullptr;      // an item the parent will not let be selected
    int clicks = 0;
    int drags = 0;
};

class MultiTreeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(parent.CreateEx(0, kCustomWindowClass, "Multi", WS_OVERLAPPED,
                                    CRect(0, 0, 320, 420), nullptr, 0));
        parent.ShowWindow(SW_SHOW);
        ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES |
                                    TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                                CRect(10, 10, 300, 400), &parent, kMultiTreeId));
        // Blocks: B1 B2 B3; Edges: E1 E2; Vertices: V1.
        groups[0] = tree.InsertItem("Blocks");
        groups[1] = tree.InsertItem("Edges");
        groups[2] = tree.InsertItem("Vertices");
        for (const char* name : {"B1", "B2", "B3"})
            items.push_back(tree.InsertItem(name, groups[0]));
        for (const char* name : {"E1", "E2"}) items.push_back(tree.InsertItem(name, groups[1]));
        items.push_back(tree.InsertItem("V1", groups[2]));
        for (HTREEITEM group : groups) tree.Expand(group, TVE_EXPAND);
        WinApp::PumpUntilIdle();
    }
    void TearDown() override {
        tree.DestroyWindow();
        parent.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    CPoint Label(HTREEITEM item) {
        CRect r;
        EXPECT_TRUE(tree.GetItemRect(item, &r, true));
        return r.CenterPoint();
    }
    // A point of the item's row right of its label: away from the items.
    CPoint RightOf(HTREEITEM item) {
        CRect r;
        EXPECT_TRUE(tree.GetItemRect(item, &r, true));
        return CPoint(r.right + 60, r.CenterPoint().y);
    }
    std::vector<std::string> Selected() {
        std::vector<std::string> names;
        for (HTREEITEM item = tree.GetFirstSelectedItem(); item != nullptr;
             item = tree.GetNextSelectedItem(item))
            names.push_back(tree.GetItemText(item));
        return names;
    }
    // Starts from exactly `names` selected and the caret on the first.
    void Choose(const std::vector<int>& indexes) {
        tree.ClearSelection();
        for (int i : indexes)
            tree.SetItemState(items[static_cast<std::size_t>(i)], TVIS_SELECTED, TVIS_SELECTED);
        if (!indexes.empty())
            tree.SetItemState(items[static_cast<std::size_t>(indexes.front())],
                              CMultiTree::kFocused, CMultiTree::kFocused);
        WinApp::PumpUntilIdle();
        parent.changes.clear();
    }
    void Band(CPoint from, CPoint to, UINT modifiers) {
        InputSim::MouseDown(&tree, from, false, modifiers);
        InputSim::MouseMove(&tree, CPoint(from.x, (from.y + to.y) / 2), true, modifiers);
        InputSim::MouseMove(&tree, to, true, modifiers);
        InputSim::MouseUp(&tree, to, false, modifiers);
        WinApp::PumpUntilIdle();
    }

    MultiTreeParent parent;
    CMultiTree tree;
    HTREEITEM groups[3] = {};
    std::vector<HTREEITEM> items;  // B1 B2 B3 E1 E2 V1
};

using Names = std::vector<std::string>;

TEST_F(MultiTreeTest, ClicksWithCtrlAndShiftChangeTheSelection) {
    struct Row {
        const char* name;
        std::vector<int> before;  // selected items, the first the caret
        int clicked;
        UINT modifiers;
        Names after;
        int caret;
    };
    const Row rows[] = {
        {"Ctrl click on a selected item deselects it alone",
         {0, 2, 3},
         2,
         InputSim::kControl,
         {"B1", "E1"},
         2},
        {"Ctrl click on an unselected item adds it", {0}, 4, InputSim::kControl, {"B1", "E2"}, 4},
        {"Shift click without an anchor selects from the caret",
         {1},
         4,
         InputSim::kShift,
         {"B2", "B3", "Edges", "E1", "E2"},
         4},
        {"Shift click upwards from the caret",
         {4},
         1,
         InputSim::kShift,
         {"B2", "B3", "Edges", "E1", "E2"},
         1},
        {"Ctrl+Shift click keeps what was selected",
         {5, 0},
         1,
         InputSim::kShift | InputSim::kControl,
         {"B1", "B2", "B3", "Edges", "E1", "E2", "Vertices", "V1"},
         1},
        {"a plain click selects the item alone", {0, 2, 3}, 5, 0, {"V1"}, 5},
        {"a plain click on a selected item keeps it alone", {0, 2, 3}, 2, 0, {"B3"}, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A plain click leaves no anchor; then the row's start.
        InputSim::Click(&tree, Label(items[static_cast<std::size_t>(row.before.front())]));
        Choose(row.before);
        InputSim::Click(&tree, Label(items[static_cast<std::size_t>(row.clicked)]), false,
                        row.modifiers);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(Selected(), row.after);
        EXPECT_EQ(tree.GetSelectedItem(), items[static_cast<std::size_t>(row.caret)]);
        EXPECT_EQ(tree.GetSelectedCount(), static_cast<int>(row.after.size()));
    }
    // The parent heard of the one item a Ctrl click changed.
    Choose({0, 2});
    InputSim::Click(&tree, Label(items[2]), false, InputSim::kControl);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(parent.changes, std::vector<HTREEITEM>{items[2]});
    // A refused selection stays off.
    Choose({0});
    parent.refuse = items[3];
    InputSim::Click(&tree, Label(items[3]), false, InputSim::kControl);
    WinApp::PumpUntilIdle();
    parent.refuse = nullptr;
    EXPECT_EQ(Selected(), (Names{"B1"}));
}

TEST_F(MultiTreeTest, TheBandSelectsWhatItMeets) {
    struct Row {
        const char* name;
        std::vector<int> before;
        int from, to;  // rows (items) the band runs between, from right of their labels
        UINT modifiers;
        Names after;
    };
    const Row rows[] = {
        {"a plain band selects what it meets, nothing else",
         {5},
         1,
         3,
         0,
         {"B2", "B3", "Edges", "E1"}},
        {"with Ctrl the selected items it meets are deselected, exactly those",
         {0, 1, 2, 5},
         1,
         2,
         InputSim::kControl,
         {"B1", "V1"}},
        {"with Ctrl unselected ones it meets are selected",
         {1},
         1,
         3,
         InputSim::kControl,
         {"B3", "Edges", "E1"}},
        {"with Shift what was selected stays", {5}, 0, 1, InputSim::kShift, {"B1", "B2", "V1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Choose(row.before);
        const CPoint from = RightOf(items[static_cast<std::size_t>(row.from)]);
        CRect label;
        ASSERT_TRUE(tree.GetItemRect(items[static_cast<std::size_t>(row.to)], &label, true));
        // The band ends left of the labels, on the last row's middle.
        Band(from, CPoint(label.left + 2, label.CenterPoint().y), row.modifiers);
        EXPECT_EQ(Selected(), row.after);
    }
    // A press and release away from the items clears the selection.
    Choose({0, 3});
    const int clicks = parent.clicks;
    InputSim::Click(&tree, RightOf(items[1]));
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(parent.clicks, clicks + 1);
    // Escape during a band ends it with nothing selected.
    Choose({0});
    InputSim::MouseDown(&tree, RightOf(items[3]));
    InputSim::MouseMove(&tree, Label(items[4]), true);
    EXPECT_EQ(Selected(), (Names{"E1", "E2"})) << "the band is live while the button is held";
    InputSim::PressKey(&tree, VK_ESCAPE);
    InputSim::MouseUp(&tree, Label(items[4]));
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(Selected().empty());
}

TEST_F(MultiTreeTest, ArrowKeysMoveTheCaretAndExtendTheRange) {
    struct Row {
        const char* name;
        UINT key;
        UINT modifiers;
        int presses;
        Names after;
        int caret;
    };
    const Row rows[] = {
        {"Down selects the next item alone", VK_DOWN, 0, 1, {"B3"}, 2},
        {"Shift+Down extends from the anchor",
         VK_DOWN,
         InputSim::kShift,
         2,
         {"B2", "B3", "Edges"},
         -1},
        {"Ctrl+Down moves the caret only", VK_DOWN, InputSim::kControl, 1, {"B2"}, 2},
        {"Shift+Up extends upwards", VK_UP, InputSim::kShift, 1, {"B1", "B2"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        InputSim::Click(&tree, Label(items[1]));  // B2 alone, the anchor cleared
        WinApp::PumpUntilIdle();
        for (int i = 0; i < row.presses; ++i) InputSim::PressKey(&tree, row.key, row.modifiers);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(Selected(), row.after);
        if (row.caret >= 0)
            EXPECT_EQ(tree.GetSelectedItem(), items[static_cast<std::size_t>(row.caret)]);
    }
    EXPECT_EQ(tree.GetSelectedItem(), items[0]);
    EXPECT_EQ(tree.GetItemState(items[0], CMultiTree::kFocused), CMultiTree::kFocused);
}

TEST_F(MultiTreeTest, CollapsingTheCaretsBranchMovesTheCaretUp) {
    Choose({3, 4, 0});  // E1 the caret, E2 and B1 selected too
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(groups[1], &label, true));
    // The branch's button, left of its label.
    InputSim::Click(
        &tree, CPoint(label.left - static_cast<int>(tree.GetIndent()) / 2, label.CenterPoint().y));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(tree.GetItemState(groups[1], TVIS_EXPANDED), 0u);
    EXPECT_EQ(tree.GetSelectedItem(), groups[1]);
    EXPECT_EQ(Selected(), (Names{"B1"})) << "the hidden items are deselected, others stay";
    EXPECT_EQ(tree.GetItemState(items[3], TVIS_SELECTED), 0u);
    // Collapsing a branch without the caret moves nothing.
    tree.Expand(groups[1], TVE_EXPAND);
    Choose({5, 1});
    ASSERT_TRUE(tree.GetItemRect(groups[0], &label, true));
    InputSim::Click(
        &tree, CPoint(label.left - static_cast<int>(tree.GetIndent()) / 2, label.CenterPoint().y));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(tree.GetItemState(items[1], TVIS_SELECTED), 0u);
    EXPECT_EQ(tree.GetSelectedItem(), items[5]);
    EXPECT_EQ(Selected(), (Names{"V1"}));
}

TEST_F(MultiTreeTest, APressAndMoveOnAnItemDragsIt) {
    Choose({0, 2});
    const CPoint start = Label(items[4]);
    InputSim::MouseDown(&tree, start);
    InputSim::MouseMove(&tree, CPoint(start.x + CTreeCtrl::kDragDistance + 2, start.y), true);
    InputSim::MouseUp(&tree, CPoint(start.x + CTreeCtrl::kDragDistance + 2, start.y));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(parent.drags, 1);
    EXPECT_EQ(Selected(), (Names{"E2"}));
    EXPECT_EQ(tree.GetSelectedItem(), items[4]);
}

// A band dragged below the window scrolls the rows up, one a move, and
// takes the rows it brings in.
TEST_F(MultiTreeTest, ABandBelowTheWindowScrollsAndTakesTheRowsItBringsIn) {
    std::vector<HTREEITEM> more;
    for (int i = 0; i < 40; ++i) more.push_back(tree.InsertItem("R" + std::to_string(i)));
    WinApp::PumpUntilIdle();
    CRect client;
    tree.GetClientRect(&client);
    const CPoint start = RightOf(items[0]);
    InputSim::MouseDown(&tree, start);
    const CPoint below(30, client.bottom + 10);
    InputSim::MouseMove(&tree, below, true);
    const HTREEITEM firstShown = tree.GetFirstVisibleItem();
    InputSim::MouseMove(&tree, CPoint(31, client.bottom + 10), true);
    InputSim::MouseMove(&tree, CPoint(32, client.bottom + 10), true);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(tree.GetNextVisibleItem(tree.GetNextVisibleItem(firstShown)),
              tree.GetFirstVisibleItem())
        << "two more moves, two more rows";
    InputSim::MouseUp(&tree, CPoint(32, client.bottom + 10));
    WinApp::PumpUntilIdle();
    // Every row from B1 down to the last one the band reaches (10 pixels
    // below the window) is taken.
    HTREEITEM last = nullptr;
    for (HTREEITEM item = tree.GetFirstVisibleItem(); item != nullptr;
         item = tree.GetNextVisibleItem(item)) {
        CRect row;
        if (!tree.GetItemRect(item, &row, false) || row.top > client.bottom + 10) break;
        last = item;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(tree.IsSelected(last));
    EXPECT_TRUE(tree.IsSelected(items[0]));
    EXPECT_FALSE(tree.IsSelected(groups[0])) << "the band starts on B1's row";
    int selected = 0;
    for (HTREEITEM item = items[0]; item != nullptr; item = tree.GetNextVisibleItem(item)) {
        if (tree.IsSelected(item)) ++selected;
        if (item == last) break;
    }
    EXPECT_EQ(selected, tree.GetSelectedCount()) << "one run of rows, nothing past it";
}

}  // namespace
