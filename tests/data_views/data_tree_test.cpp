// The data tree, driven as a user drives it: keys, clicks, the context
// menu, in-place renaming and drags between two data windows. Each check
// reads the document (its label lists, its modified flag) and the tree the
// user sees.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/data_docs.h"
#include "data/label_kinds.h"
#include "data/views/data_tree_view.h"
#include "platform/message_box.h"
#include "platform/win/clipboard.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/menu.h"
#include "platform/win/win_app.h"

namespace {

// Drives real tree windows with simulated input and compares the labels held by the document with
// the nodes the tree displays. The fixture starts the window platform and swaps the process-wide
// hooks; a test then calls Open on one or both of its windows, sends keys, clicks or commands, and
// pumps the message queue so that posted work finishes before the checks. Context menus and drags
// run inside the call that starts them, so their input is queued with PostTask beforehand. Frames
// and documents belong to the tests rather than to themselves, and the frame goes before the
// document it shows.
class TreeFrame : public CFrameWindow {
  public:
    // A frame that deleted itself here, as MFC frames do, would free memory that is part of a
    // Window. The empty body leaves the lifetime to that member.
    void PostNcDestroy() override {}  // owned by the test
};

using Names = std::vector<std::string>;

constexpr UINT kKeyF2 = VK_F1 + 1;

// One data window: a document of its own and its tree in a frame.
struct Window {
    // Owned here and released by Close, after the frame and its view are gone.
    std::unique_ptr<CDataDoc> doc;
    TreeFrame frame;
    // Not owned. It is set by Open and means something only until Close, which leaves the pointer
    // as it is.
    CDataTreeView* view = nullptr;

    // Labels go straight into list 0 before the view exists, and the modified flag is still clear
    // afterwards, which the tests that expect an unmodified document rely on. A fatal assertion in
    // here leaves only Open; the calling test goes on.
    void Open(int kind, const std::string& title, const Names& areas, CRect where) {
        doc = CreateDataDocument(kind);
        // An MFC-style document deletes itself when its last view closes. With the unique_ptr as
        // owner that would be a second delete.
        doc->m_bAutoDelete = false;
        doc->SetTitle(title);
        for (const std::string& name : areas) {
            // A label with one item, so it has properties: a material pair
            // of 1 and 1 in the polar frame (item 1).
            LabelBody body = {10, 0, 1, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F};
            doc->GetLabelList(0)->Add(name, std::move(body));
        }
        ASSERT_TRUE(frame.CreateEx(0, kCustomWindowClass, title, WS_OVERLAPPED, where, nullptr, 0));
        view = CreateDataTreeView(frame, *doc);
        ASSERT_NE(view, nullptr);
        frame.InitialUpdateFrame(doc.get(), true);
        frame.ShowWindow(SW_SHOW);
        WinApp::PumpUntilIdle();
    }
    // The frame is destroyed and the queue drained while the document still exists, because the
    // view refers to it. Calling this twice, or on a window that was never opened, does nothing
    // harmful: the handle is tested and resetting an empty pointer is allowed. TearDown depends on
    // that after tests that close their own windows.
    void Close() {
        if (frame.m_hWnd != nullptr) frame.DestroyWindow();
        WinApp::PumpUntilIdle();
        doc.reset();
    }

    CTreeCtrl& Tree() { return view->GetTreeCtrl(); }
    HTREEITEM Head(int kind) { return view->GetKindNode(kind); }
    // Walks the direct children in the order the tree shows them. A placeholder is a node like the
    // others, so a kind without labels gives one text, "(no labels)", and not an empty list.
    Names Children(HTREEITEM item) {
        Names texts;
        for (HTREEITEM c = Tree().GetChildItem(item); c != nullptr;
             c = Tree().GetNextSiblingItem(c))
            texts.push_back(Tree().GetItemText(c));
        return texts;
    }
    // The names are sorted, so a window opened with "Iron", "Air" compares equal to "Air", "Iron"
    // and expected lists must be written in sorted order. Children does not sort; comparing it
    // with the same list therefore also checks the display order.
    Names Labels(int kind = 0) {
        Names names;
        for (const DataEditor::Item& item : *doc->GetLabelList(kind)) names.push_back(item.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Only the normal image is answered; the one for the selected state is read because the call
    // needs somewhere to put it.
    int Image(HTREEITEM item) {
        int image = -1, selected = -1;
        Tree().GetItemImage(item, image, selected);
        return image;
    }
    // Finds the nodes of missing labels as well as those of defined ones, so finding a node does
    // not prove that the document has the label. Check Labels or the image for that.
    HTREEITEM Item(const std::string& name, int kind = 0) {
        return view->FindItemByName(name, kind);
    }
    // Scrolling can move the item, so it is made visible and the queue drained before the
    // rectangle is read. The last argument asks for the text's rectangle alone, which puts the
    // point on the name and not on the icon or the empty row. Because it pumps, call it before
    // queuing tasks that must wait for a later step.
    CPoint Centre(HTREEITEM item) {
        Tree().EnsureVisible(item);
        WinApp::PumpUntilIdle();
        CRect r;
        EXPECT_TRUE(Tree().GetItemRect(item, &r, true));
        return r.CenterPoint();
    }
    void ExpandAll() {
        for (int kind = 0; kind < 3; ++kind) Tree().Expand(Head(kind), TVE_EXPAND);
        WinApp::PumpUntilIdle();
    }
    // SendMessage returns once the command is handled; the pump then runs whatever the handler
    // posted, such as the opening of an editor.
    void Command(UINT id) {
        view->SendMessage(WM_COMMAND, id, 0);
        WinApp::PumpUntilIdle();
    }
    // Selects the item and opens its context menu; answers what it showed
    // (command id -> "enabled"/"grayed") and clicks `choose` (0: dismiss).
    std::map<UINT, std::string> ContextMenu(HTREEITEM item, UINT choose) {
        std::map<UINT, std::string> shown;
        const CPoint at = Centre(item);
        // Queued before the click, because the menu runs its own loop and the code after the click
        // waits until it closes. Capturing `shown` by reference is sound since this function pumps
        // the queue before it returns.
        WinApp::PostTask([&shown, choose] {
            // Entries with id 0, such as separators, are left out of the map.
            for (const auto& entry : MenuInput::Items())
                if (entry.id != 0) shown[entry.id] = entry.enabled ? "enabled" : "grayed";
            // If the chosen item cannot be clicked, Escape closes the menu all the same; otherwise
            // its loop would keep the test waiting.
            if (choose == 0 || !MenuInput::ClickItem(choose)) MenuInput::PressKey(VK_ESCAPE);
        });
        InputSim::Click(view, at, true);
        WinApp::PumpUntilIdle();
        return shown;
    }
};

class DataTreeTest : public ::testing::Test {
  protected:
    // The hook getters return references to shared objects, so copies are taken before anything is
    // overwritten. The document hooks are emptied before the services are installed, so that
    // whatever the installation sets there survives. Tests that expect the "not available in this
    // build" message depend on no label sheet hook being left over.
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        savedDocHooks = GetDataDocHooks();
        savedTreeHooks = GetDataTreeHooks();
        GetDataDocHooks() = DataDocHooks{};
        InstallDataTreeServices();
        RegisterLabelKinds();
    }
    // The windows close while the test's hooks are still in place. Putting the saved ones back
    // afterwards also drops the sheet hook that refers to a local counter of its test.
    void TearDown() override {
        a.Close();
        b.Close();
        GetDataDocHooks() = savedDocHooks;
        GetDataTreeHooks() = savedTreeHooks;
    }

    DataDocHooks savedDocHooks;
    DataTreeHooks savedTreeHooks;
    Window a, b;
};

// A recorder of message boxes.
struct Boxes {
    // One entry for each box, in order. It is declared before the presenter, so it is built first
    // and destroyed last, and the callback never writes to a dead vector.
    Names texts;
    // Answers OK at once, so no modal box stops the test. The callback holds `this`, so a Boxes
    // object has to stay where it was created.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        texts.push_back(text);
        return kIdOk;
    }};
};

TEST_F(DataTreeTest, AnEmptyDocumentShowsThePlaceholderUnderEachKind) {
    a.Open(1, "motor.des", {}, CRect(0, 0, 300, 400));
    CTreeCtrl& tree = a.Tree();
    const HTREEITEM root = a.view->GetRootItem();
    EXPECT_EQ(tree.GetItemText(root), "motor.des - Magnetic data");
    EXPECT_EQ(a.Children(root), (Names{"Blocks", "Edges", "Vertices"}));
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(a.Children(a.Head(kind)), Names{"(no labels)"});
        EXPECT_EQ(a.Image(a.Head(kind)), kImageClosedFolder);
        // The placeholder wears the picture of an ordinary label of its kind; only its text tells
        // the two apart.
        EXPECT_EQ(a.Image(a.view->GetPlaceholder(kind)), LabelItemImage(kind));
    }
    EXPECT_FALSE(a.doc->IsModified());
}

TEST_F(DataTreeTest, ANewLabelTakesThePlaceholdersPlaceAndOpensTheEditor) {
    a.Open(0, "plates.des", {}, CRect(0, 0, 300, 400));
    a.Command(kCmdNewEdgeLabel);
    EXPECT_EQ(a.Labels(1), Names{"New label"});
    EXPECT_EQ(a.Children(a.Head(1)), Names{"New label"}) << "the placeholder has gone";
    EXPECT_EQ(a.view->GetPlaceholder(1), nullptr);
    EXPECT_EQ(a.Image(a.Head(1)), kImageOpenFolder) << "opened to show the new label";
    CWnd* edit = a.Tree().GetEditControl();
    ASSERT_NE(edit, nullptr) << "the editor is open on the new label";
    EXPECT_EQ(a.Tree().GetSelectedItem(), a.Item("New label", 1));
    EXPECT_EQ(a.Image(a.Item("New label", 1)), EmptyLabelImage(1)) << "no properties yet";
    // The result is "Ground" and not "New labelGround", which holds only if the editor opens with
    // the whole name selected.
    InputSim::TypeText(edit, "Ground");
    InputSim::PressKey(edit, VK_RETURN);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(a.Labels(1), Names{"Ground"});
    EXPECT_EQ(a.Children(a.Head(1)), Names{"Ground"});

    // The second label of the kind gets the suffix; deleting both brings the
    // placeholder back.
    a.Command(kCmdNewEdgeLabel);
    // Escape abandons the rename, not the label: it was added to the document before the editor
    // opened and stays as "New label".
    InputSim::PressKey(a.Tree().GetEditControl(), VK_ESCAPE);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(a.Labels(1), (Names{"Ground", "New label"}));
    for (const char* name : {"Ground", "New label"}) {
        a.Tree().SelectItem(a.Item(name, 1));
        a.Command(ID_EDIT_CLEAR);
    }
    EXPECT_TRUE(a.Labels(1).empty());
    EXPECT_EQ(a.Children(a.Head(1)), Names{"(no labels)"});
}

// Two limits act in turn: the edit box counts characters, then the name is trimmed and cut by
// bytes. Three blanks and "Transformer c" fill the sixteen characters, and trimming leaves
// thirteen. "Größere Eisenkern" loses its last letter in the box; the remaining sixteen characters
// take eighteen bytes, and the cut to sixteen bytes ends at "Größere Eisenk".
TEST_F(DataTreeTest, RenamingTrimsAndCutsTheTypedName) {
    struct Row {
        const char* name;
        const char* typed;
        Names labels;
        bool modified;
    };
    const Row rows[] = {
        {"blanks trimmed at both ends", "  Steel 1010 \t", {"Air", "Steel 1010"}, true},
        // The edit box takes sixteen characters, the blanks among them.
        {"the edit box holds sixteen characters",
         "   Transformer core steel",
         {"Air", "Transformer c"},
         true},
        // Sixteen characters can be more than sixteen bytes: the name is cut
        // to sixteen bytes, never inside a character.
        {"cut to sixteen bytes", "Größere Eisenkern", {"Air", "Größere Eisenk"}, true},
        {"blanks only change nothing", "    ", {"Air", "Iron"}, false},
        {"the same name changes nothing", " Iron ", {"Air", "Iron"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        a.Open(1, "rename.des", {"Iron", "Air"}, CRect(0, 0, 300, 400));
        a.ExpandAll();
        const HTREEITEM iron = a.Item("Iron");
        InputSim::Click(a.view, a.Centre(iron));
        InputSim::PressKey(a.view, kKeyF2);
        CWnd* edit = a.Tree().GetEditControl();
        ASSERT_NE(edit, nullptr);
        edit->SetWindowText(row.typed);
        InputSim::PressKey(edit, VK_RETURN);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(a.Labels(), row.labels);
        Names shown = a.Children(a.Head(0));
        EXPECT_EQ(shown, row.labels) << "the tree follows the document";
        EXPECT_EQ(a.doc->IsModified(), row.modified);
        if (row.modified) {
            // The renamed label is taken to be the last of the sorted names. That holds for these
            // rows because each new name sorts after "Air"; a row with an earlier name would need
            // another check.
            EXPECT_EQ(a.Tree().GetItemText(a.Tree().GetSelectedItem()), row.labels.back());
        }
        // Open builds a new document and creates the same frame object again, so the old window
        // must be gone before the next row.
        a.Close();
    }
}

// Here the trim comes before any limit, so "Transformer core" keeps its full sixteen bytes despite
// four leading blanks, unlike text cut by the edit box first. Fifteen letters and a two-byte "ö"
// make seventeen bytes, and the whole character is dropped, leaving fifteen; fourteen letters and
// "ö" make exactly sixteen and stay.
TEST(LabelNameTest, TypedNamesAreTrimmedAndCutAtACharacterBoundary) {
    struct Row {
        const char* name;
        const char* typed;
        const char* expected;
    };
    const Row rows[] = {
        {"plain", "Iron", "Iron"},
        {"blanks at both ends", " \t Iron \r\n", "Iron"},
        {"blanks inside stay", "Steel  1010", "Steel  1010"},
        {"trimmed before the cut", "    Transformer core steel", "Transformer core"},
        {"exactly sixteen", "abcdefghijklmnop", "abcdefghijklmnop"},
        {"seventeen", "abcdefghijklmnopq", "abcdefghijklmnop"},
        {"a two-byte character across the limit", "abcdefghijklmnoö", "abcdefghijklmno"},
        {"a two-byte character up to the limit", "abcdefghijklmnö", "abcdefghijklmnö"},
        {"only blanks", "   ", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TrimLabelName(row.typed), row.expected);
    }
}

TEST_F(DataTreeTest, ANameInUseIsRefusedAndTheEditorReopensWithTheTypedText) {
    a.Open(1, "clash.des", {"Iron", "Air"}, CRect(0, 0, 300, 400));
    a.ExpandAll();
    Boxes boxes;
    const HTREEITEM air = a.Item("Air");
    InputSim::Click(a.view, a.Centre(air));
    InputSim::PressKey(a.view, kKeyF2);
    CWnd* edit = a.Tree().GetEditControl();
    ASSERT_NE(edit, nullptr);
    edit->SetWindowText("Iron");
    InputSim::PressKey(edit, VK_RETURN);
    WinApp::PumpUntilIdle();
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("\"Iron\""), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(a.Labels(), (Names{"Air", "Iron"}));
    EXPECT_FALSE(a.doc->IsModified());
    // The editor is open again on the same item, the typed text selected.
    CWnd* again = a.Tree().GetEditControl();
    ASSERT_NE(again, nullptr);
    // Compares with the handle taken before the rename, so the refusal must also have kept the
    // same node.
    EXPECT_EQ(a.Tree().GetSelectedItem(), air);
    EXPECT_EQ(again->GetWindowText(), "Iron");
    // Neither expected position is 99, so a message that left the variables untouched would fail
    // the checks below. A selection from 0 to 4 covers all of "Iron".
    DWORD start = 99, end = 99;
    again->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 4u);
    // A free name now goes through.
    again->SetWindowText("Copper");
    InputSim::PressKey(again, VK_RETURN);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(a.Labels(), (Names{"Copper", "Iron"}));
}

TEST_F(DataTreeTest, DraggingALabelToAnotherDataWindowCopiesOrMovesIt) {
    struct Row {
        const char* name;
        bool sameWindow;
        Names targetBefore;
        UINT modifiers;
        Names sourceAfter, targetAfter;
    };
    const Row rows[] = {
        {"a copy by default", false, {}, 0, {"Air", "Iron"}, {"Iron"}},
        {"Shift moves", false, {}, InputSim::kShift, {"Air"}, {"Iron"}},
        {"Alt moves", false, {}, InputSim::kAlt, {"Air"}, {"Iron"}},
        {"a taken name is made unique", false, {"Iron"}, 0, {"Air", "Iron"}, {"Iron", "Iron (2)"}},
        {"the own window refuses", true, {}, 0, {"Air", "Iron"}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        a.Open(1, "source.des", {"Iron", "Air"}, CRect(0, 0, 250, 300));
        b.Open(1, "target.des", row.targetBefore, CRect(300, 0, 550, 300));
        a.ExpandAll();
        b.ExpandAll();
        Window& over = row.sameWindow ? a : b;
        // Both points are worked out before any task is queued, since Centre pumps and would run
        // the drag's moves too early.
        const CPoint at = over.Centre(over.Head(0));
        const CPoint start = a.Centre(a.Item("Iron"));  // pumps: before the drag's moves
        const UINT keys = row.modifiers;
        CDataTreeView* target = over.view;
        // The drag loop starts inside the MouseMove on the source and takes these tasks in order:
        // move over the target, move again, release. The second move is one pixel off, so that it
        // is a real change of position. The modifier keys are passed with each step, since they
        // decide between copy and move.
        WinApp::PostTask([target, at, keys] { InputSim::MouseMove(target, at, true, keys); });
        WinApp::PostTask([target, at, keys] {
            InputSim::MouseMove(target, CPoint(at.x + 1, at.y), true, keys);
        });
        WinApp::PostTask([target, at, keys] { InputSim::MouseUp(target, at, false, keys); });
        InputSim::MouseDown(a.view, start);
        // Twelve pixels is well past the Windows default drag threshold of four, so the press
        // becomes a drag and not a click.
        InputSim::MouseMove(a.view, CPoint(start.x + 12, start.y), true);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(a.Labels(), row.sourceAfter);
        EXPECT_EQ(b.Labels(), row.targetAfter);
        EXPECT_EQ(a.Children(a.Head(0)), row.sourceAfter);
        EXPECT_EQ(b.Children(b.Head(0)),
                  row.targetAfter.empty() ? Names{"(no labels)"} : row.targetAfter);
        EXPECT_FALSE(a.doc->IsDragSource()) << "the flag is cleared after the drag";
        // The copy carries the body.
        if (!row.sameWindow) {
            // The last sorted name is the label that arrived: "Iron", or "Iron (2)" where the
            // target already had an "Iron". Its body must have the twelve bytes given in Open.
            const DataEditor::Item* copied = b.doc->FindLabel(row.targetAfter.back(), 0);
            ASSERT_NE(copied, nullptr);
            EXPECT_EQ(copied->body.size(), 12u);
        }
        a.Close();
        b.Close();
    }
}

// An AC vertex label's body: a prescribed amplitude 1 and phase 0 (item 200).
const LabelBody kAcVertexBody = {10, 0, 200, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0};

// A label payload of `doc`'s clipboard format with `index` as its list word.
std::vector<std::uint8_t> PayloadWithIndex(std::uint32_t index, bool truncate = false,
                                           const LabelBody& body = kAcVertexBody) {
    DataEditor::Item record;
    // Only a filler; the loop below overwrites the list word in the finished payload, which allows
    // values that no real record would have.
    record.list = 0;
    record.name = "Foreign";
    record.body = body;
    std::vector<std::uint8_t> bytes = CDataDoc::MakeLabelPayload(record);
    // Writes the index into the first four bytes, lowest byte first: 3 becomes 03 00 00 00, and
    // 0xFFFFFFFF becomes four FF bytes, which read as -1 when signed.
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = (index >> (8 * i)) & 0xFF;
    // Only the end is cut. The list word at the start stays valid, so the refusal must come from
    // the missing bytes.
    if (truncate) bytes.resize(bytes.size() - 5);
    return bytes;
}

TEST_F(DataTreeTest, ForeignLabelDataThatCannotBeReadIsRefusedAndChangesNothing) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> payload;
        bool pasted;
    };
    // Lists 0 to 2 are the ones the tests use, so 3 is the first index beyond them. The payload
    // {1, 0} is shorter than the four-byte list word itself.
    const Row rows[] = {
        {"a vertex label", PayloadWithIndex(2), true},
        {"a reserved list", PayloadWithIndex(3), false},
        {"a list far out", PayloadWithIndex(0x7FFFFFFF), false},
        {"a negative list", PayloadWithIndex(0xFFFFFFFF), false},
        {"a truncated record", PayloadWithIndex(0, true), false},
        {"no record at all", {1, 0}, false},
        // Item 1 holds a material pair, which no vertex label has.
        {"a code the label's kind does not define",
         PayloadWithIndex(2, false, {6, 0, 1, 0, 0, 0, 0x80, 0x3F}), false},
    };
    // One window serves all rows and both ways of delivery, so each pass has to leave it with
    // "Iron" as its only label.
    a.Open(6, "ac.des", {"Iron"}, CRect(0, 0, 300, 400));
    const UINT format = a.doc->GetClipboardFormat();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const char* how : {"paste", "drop"}) {
            SCOPED_TRACE(how);
            // An accepted paste in an earlier pass may have set the flag; without this the check
            // after a refusal would see the old change.
            a.doc->SetModifiedFlag(false);
            Boxes boxes;
            COleDataSource data;
            data.CacheGlobalData(format, row.payload);
            if (std::string(how) == "paste") {
                ASSERT_TRUE(data.SetClipboard());
                a.Command(ID_EDIT_PASTE);
            } else {
                CDataTreeView* view = a.view;
                // The drop lands on the node of kind 0, yet an accepted vertex label is expected
                // in list 2: the payload's list word decides, not the node under the mouse.
                const CPoint at = a.Centre(a.Head(0));
                WinApp::PostTask([view, at] { InputSim::MouseMove(view, at, true); });
                WinApp::PostTask(
                    [view, at] { InputSim::MouseMove(view, CPoint(at.x + 1, at.y), true); });
                WinApp::PostTask([view, at] { InputSim::MouseUp(view, at); });
                // Returns only when the drag has ended, which is why the moves and the release are
                // queued above. Copy and move are both allowed, and without modifier keys an
                // accepted drop answers copy.
                const DROPEFFECT effect = data.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
                WinApp::PumpUntilIdle();
                EXPECT_EQ(effect, row.pasted ? DROPEFFECT_COPY : DROPEFFECT_NONE);
            }
            EXPECT_EQ(a.Labels(0), Names{"Iron"});
            if (row.pasted) {
                EXPECT_EQ(a.Labels(2).size(), 1u);
                EXPECT_TRUE(boxes.texts.empty());
                // Removes the pasted label for the next pass. Changing the list directly does not
                // go through the document's commands, so the views are updated by hand on the next
                // line.
                a.doc->GetLabelList(2)->Clear();
                a.doc->UpdateAllViewsWithProblems(nullptr, 0, {});
            } else {
                EXPECT_TRUE(a.Labels(1).empty());
                EXPECT_TRUE(a.Labels(2).empty());
                EXPECT_FALSE(a.doc->IsModified());
                ASSERT_EQ(boxes.texts.size(), 1u) << "refused with a message";
                EXPECT_NE(boxes.texts[0].find("cannot be pasted"), std::string::npos);
            }
        }
    }
}

TEST_F(DataTreeTest, CutPasteDeleteAndTheContextMenu) {
    a.Open(2, "a.des", {"Brick"}, CRect(0, 0, 250, 300));
    b.Open(2, "b.des", {}, CRect(300, 0, 550, 300));
    a.ExpandAll();
    b.ExpandAll();
    // Empty the clipboard of labels first.
    COleDataSource nothing;
    // The clipboard outlives a test, and a label left there by an earlier one would enable the
    // paste entry that is expected to be grayed.
    nothing.CacheGlobalData(CF_TEXT, {'x', 0});
    ASSERT_TRUE(nothing.SetClipboard());

    // The map records the menu as it was while open, before the cut took effect; the checks on
    // labels and children see the state after it.
    std::map<UINT, std::string> shown = a.ContextMenu(a.Item("Brick"), ID_EDIT_CUT);
    // Indexing the map with an id the menu did not show gives an empty string, so a missing entry
    // fails the comparison just as a wrong state does.
    EXPECT_EQ(shown[kCmdEditLabel], "enabled");
    EXPECT_EQ(shown[kCmdRenameLabel], "enabled");
    EXPECT_EQ(shown[ID_EDIT_CUT], "enabled");
    EXPECT_EQ(shown[ID_EDIT_PASTE], "grayed") << "no label on the clipboard";
    EXPECT_TRUE(a.Labels().empty()) << "cut";
    EXPECT_EQ(a.Children(a.Head(0)), Names{"(no labels)"});

    // The kind node of the other window: paste is offered, rename is not.
    shown = b.ContextMenu(b.Head(0), ID_EDIT_PASTE);
    EXPECT_EQ(shown[ID_EDIT_PASTE], "enabled");
    EXPECT_EQ(shown[kCmdRenameLabel], "grayed");
    EXPECT_EQ(shown[kCmdNewLabel], "enabled");
    EXPECT_EQ(b.Labels(), Names{"Brick"});
    // Pasting again gives a unique name; the label's menu has no undo.
    b.Command(ID_EDIT_PASTE);
    EXPECT_EQ(b.Labels(), (Names{"Brick", "Brick (2)"}));
    EXPECT_EQ(b.Children(b.Head(0)), (Names{"Brick", "Brick (2)"}));
    b.Tree().SelectItem(b.Item("Brick (2)"));
    b.Command(ID_EDIT_UNDO);
    EXPECT_EQ(b.Labels(), (Names{"Brick", "Brick (2)"})) << "label changes are not undone";
    shown = b.ContextMenu(b.Item("Brick (2)"), ID_EDIT_CLEAR);
    EXPECT_EQ(b.Labels(), Names{"Brick"});

    // While the name is edited the edit commands act on its text.
    InputSim::Click(b.view, b.Centre(b.Item("Brick")));
    InputSim::PressKey(b.view, kKeyF2);
    CWnd* edit = b.Tree().GetEditControl();
    ASSERT_NE(edit, nullptr);
    edit->SendMessage(EM_SETSEL, 0, -1);
    // The same command id deleted a label a few steps above; with the editor open it must reach
    // the selected text.
    b.Command(ID_EDIT_CLEAR);
    EXPECT_EQ(edit->GetWindowText(), "");
    EXPECT_EQ(b.Labels(), Names{"Brick"}) << "the label stays";
    // Leaves the editor without applying the emptied text as a name.
    InputSim::PressKey(edit, VK_ESCAPE);
    WinApp::PumpUntilIdle();
}

TEST_F(DataTreeTest, MissingLabelsOfTheProblemsAreShownAndDefinedByEditing) {
    // Set before Open, so that the tree is first filled with the hook in place. The answer holds
    // "Coil" twice and the already defined "Iron", which tests both ways a name could be shown
    // double.
    GetDataTreeHooks().collectMissingNames = [](CDataDoc&, int kind) {
        return kind == 0 ? Names{"Coil", "Iron", "Coil"} : Names{};
    };
    a.Open(1, "coil.des", {"Iron"}, CRect(0, 0, 300, 400));
    a.ExpandAll();
    EXPECT_EQ(a.Children(a.Head(0)), (Names{"Coil", "Iron"})) << "a defined name shows once";
    EXPECT_EQ(a.Image(a.Item("Coil")), MissingLabelImage(0));
    EXPECT_EQ(a.Image(a.Item("Iron")), LabelItemImage(0));

    // Without a label sheet the user is told so and nothing changes.
    {
        Boxes boxes;
        InputSim::DoubleClick(a.view, a.Centre(a.Item("Coil")));
        WinApp::PumpUntilIdle();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("not available in this build"), std::string::npos);
        EXPECT_EQ(a.Labels(), Names{"Iron"});
    }
    // With one, OK defines the label.
    int sheets = 0;
    // Returning true stands for the user's OK. The record's body is left untouched, so the new
    // label has no properties and gets the empty-label image.
    GetDataDocHooks().runLabelSheet = [&sheets](CDataDoc&, DataEditor::Item& record,
                                                LabelProperties&, const ProblemSummary&) {
        ++sheets;
        return record.name == "Coil";
    };
    InputSim::DoubleClick(a.view, a.Centre(a.Item("Coil")));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(a.Labels(), (Names{"Coil", "Iron"}));
    EXPECT_EQ(a.Image(a.Item("Coil")), EmptyLabelImage(0)) << "a label now";
    EXPECT_EQ(a.Tree().GetSelectedItem(), a.Item("Coil"));
    // Deleting it leaves the model's name as a missing label again.
    a.Command(ID_EDIT_CLEAR);
    EXPECT_EQ(a.Labels(), Names{"Iron"});
    // The hook still reports "Coil", so the node remains after the deletion and only its image
    // changes back.
    EXPECT_EQ(a.Image(a.Item("Coil")), MissingLabelImage(0));
}

// The document has no labels, but the placeholder gives the kind node a child, so there is
// something to expand. The state bit and the folder image are checked separately, as each could
// change without the other.
TEST_F(DataTreeTest, DoubleClickOnAKindNodeSwapsItsFolder) {
    a.Open(4, "beam.des", {}, CRect(0, 0, 300, 400));
    const HTREEITEM edges = a.Head(1);
    InputSim::DoubleClick(a.view, a.Centre(edges));
    WinApp::PumpUntilIdle();
    EXPECT_NE(a.Tree().GetItemState(edges, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_EQ(a.Image(edges), kImageOpenFolder);
    InputSim::DoubleClick(a.view, a.Centre(edges));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(a.Tree().GetItemState(edges, TVIS_EXPANDED) & TVIS_EXPANDED, 0u);
    EXPECT_EQ(a.Image(edges), kImageClosedFolder);
}

// The main frame is a local variable of its test, so it must not delete itself when its window is
// destroyed.
class MdiFrame : public CMDIFrameWindow {
  public:
    void PostNcDestroy() override {}
};

TEST_F(DataTreeTest, TheFrameFactoryMakesADataWindowWithItsTreeAndMenu) {
    MdiFrame main;
    ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
    main.MoveWindow(0, 0, 800, 600);
    main.ShowWindow(SW_SHOW);
    auto doc = CreateDataDocument(0);
    doc->m_bAutoDelete = false;
    doc->SetTitle("plates.des");
    doc->GetLabelList(2)->Add("Tip", LabelBody{});
    EXPECT_EQ(CreateDataTreeWindow(nullptr, &main), nullptr);
    // The factory's result is cast to the concrete frame type, so a window of another class would
    // give null and stop the test at the next line.
    auto* frame = dynamic_cast<CDataFrame*>(CreateDataTreeWindow(doc.get(), &main));
    ASSERT_NE(frame, nullptr);
    frame->InitialUpdateFrame(doc.get(), true);
    WinApp::PumpUntilIdle();
    CDataTreeView* view = frame->GetTreeView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDataDocument(), doc.get());
    EXPECT_EQ(view->GetTreeCtrl().GetItemText(view->GetRootItem()),
              "plates.des - Electrostatic data");
    EXPECT_NE(view->FindItemByName("Tip", 2), nullptr);
    ASSERT_NE(frame->GetSharedMenu(), nullptr);
    CMenu* bar = CMenu::FromHandle(frame->GetSharedMenu());
    // Menu positions count from zero: this is the first entry of the third menu on the bar.
    EXPECT_EQ(bar->GetSubMenu(2)->GetMenuItemID(0), kCmdNewAreaLabel);
    // The window's keys: Ctrl+C and Ctrl+V copy the selected label, Delete
    // deletes the selection (the pasted copy), Enter edits.
    view->GetTreeCtrl().Expand(view->GetKindNode(2), TVE_EXPAND);
    view->GetTreeCtrl().SelectItem(view->FindItemByName("Tip", 2));
    view->SetFocus();
    InputSim::PressKey(view, 'C', InputSim::kControl);
    InputSim::PressKey(view, 'V', InputSim::kControl);
    WinApp::PumpUntilIdle();
    Names names;
    for (const DataEditor::Item& item : *doc->GetLabelList(2)) names.push_back(item.name);
    // The names are not sorted here, so this also checks that the pasted copy comes after the
    // original in the list.
    EXPECT_EQ(names, (Names{"Tip", "Tip (2)"}));
    // The paste must select the copy, because the Delete key that follows acts on the selection
    // and the original has to survive.
    EXPECT_EQ(view->GetTreeCtrl().GetItemText(view->GetTreeCtrl().GetSelectedItem()), "Tip (2)");
    InputSim::PressKey(view, VK_DELETE);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(doc->GetLabelList(2)->GetCount(), 1);
    EXPECT_NE(doc->FindLabel("Tip", 2), nullptr);
    {
        Boxes boxes;
        view->GetTreeCtrl().SelectItem(view->FindItemByName("Tip", 2));
        // No label sheet is installed in this test, so the message is the sign that Enter reached
        // the edit command.
        InputSim::PressKey(view, VK_RETURN);
        WinApp::PumpUntilIdle();
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find("not available in this build"), std::string::npos);
    }
    // The child window goes first, then the main frame, with the queue drained after each. The
    // document is still alive through both and is freed when the test returns.
    frame->DestroyWindow();
    WinApp::PumpUntilIdle();
    main.DestroyWindow();
    WinApp::PumpUntilIdle();
}

}  // namespace
