// The model properties sheet worked as a user works it: labels typed or
// chosen, spacings typed, radio buttons and tabs clicked, OK and Escape
// pressed; then what the model holds (labels, spacings, the one undo step)
// and the messages shown. The model is a 2 x 1 rectangle cut in two blocks
// by the edge x = 1, the left block labelled "iron" and the right one
// "copper", with a free-standing vertex at (3, 0.5).

#include "model/views/model_props.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/undo.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/controls.h"
#include "platform/win/input_sim.h"
#include "platform/win/property_sheet.h"
#include "platform/win/win_app.h"
#include "tests/model_views/model_edit_fixture.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"
#include "ui/number_edits.h"

namespace {

using namespace ModelSpace;
using namespace ModelOnlySpace;

// Drives the modal properties sheet with simulated input and compares the document before and
// after. The fixture builds a labelled model through undoable operations; a test then selects
// parts of it, hands input steps to ModalScript and calls EditModelProperties, which holds the
// test until the sheet closes. The steps therefore copy what the sheet shows into locals, and most
// checks follow the call. The script must be handed over before that call. The state shared
// between steps and checks is the fixture's document, its history count at the end of SetUp and
// the list of message texts.
maNode* Vertex(CModelDocImpl& doc, double x, double y) {
    doc.BeginOperation(std::make_unique<AddNodeOperation>(), views_test::InteractiveContext());
    maNode* v = doc.FindOrAddNode(x, y, 1e-3, views_test::InteractiveContext());
    doc.EndOperation();
    return v;
}

// Joins two existing vertices inside an operation of its own. The default angle 0 gives a straight
// edge, a non-zero one an arc of that sweep in radians.
void Edge(CModelDocImpl& doc, maNode* a, maNode* b, double angle = 0.0) {
    doc.BeginOperation(std::make_unique<AddNodeOperation>(), views_test::InteractiveContext());
    doc.InsertEdge(a, b, angle, 1e-3);
    doc.EndOperation();
}

// Returns the first top-level area with a contour for which Locate gives 2, or null when there is
// none. Pass a point well inside a block, such as (0.5, 0.5), not one on an edge.
maArea* BlockAt(CModelDocImpl& doc, float x, float y) {
    for (maArea& a : doc.areas) {
        if (a.IsTopLevel() && a.contour != nullptr && a.Locate(FloatPoint{x, y}) == 2) return &a;
    }
    return nullptr;
}

// Looks the vertex up by position with a 1e-5 tolerance and gives null when nothing is that close.
// Many checks use the result without a null test, so the coordinates must be those of a vertex
// that exists.
maNode* VertexAt(CModelDocImpl& doc, double x, double y) {
    for (maNode& v : doc.nodes) {
        if (std::hypot(v.x - x, v.y - y) < 1e-5) return &v;
    }
    return nullptr;
}

// Matches the two ends in either direction. If two edges join the same vertices, the first one in
// the document's list is returned, so a test that needs a particular edge must keep the pair
// unique.
maEdge* EdgeBetween(CModelDocImpl& doc, const maNode* a, const maNode* b) {
    for (maEdge& e : doc.edges) {
        if ((e.Start() == a && e.End() == b) || (e.Start() == b && e.End() == a)) return &e;
    }
    return nullptr;
}

// Turns a null name into an empty text, so that an unlabelled block compares equal to "" and no
// std::string is built from null.
std::string AreaLabel(CModelDocImpl& doc, float x, float y) {
    const char* name = doc.AreaLabelName(BlockAt(doc, x, y));
    return name != nullptr ? name : "";
}

std::string NodeLabel(CModelDocImpl& doc, double x, double y) {
    const char* name = doc.NodeLabelName(VertexAt(doc, x, y));
    return name != nullptr ? name : "";
}

// Holds the document, the recorded messages and the helpers that find and operate the controls of
// the open sheet. The static helpers start from the window that has the focus, so they work only
// inside a script step, while the sheet is up.
class ModelPropsTest : public ::testing::Test {
  protected:
    // Some tests call this again for each row to get a fresh document and a new historyBefore; it
    // does not empty boxes. The outline takes six edges and the edge b to e cuts it in two, so the
    // model has 7 edges and, with the free-standing vertex, 7 vertices. An ASSERT that fails in
    // such a direct call leaves only SetUp, not the calling test.
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        doc = std::make_unique<CModelDocImpl>();
        doc->OnNewDocument();
        maNode* a = Vertex(*doc, 0, 0);
        maNode* b = Vertex(*doc, 1, 0);
        maNode* c = Vertex(*doc, 2, 0);
        maNode* d = Vertex(*doc, 2, 1);
        maNode* e = Vertex(*doc, 1, 1);
        maNode* f = Vertex(*doc, 0, 1);
        Edge(*doc, a, b);
        Edge(*doc, b, c);
        Edge(*doc, c, d);
        Edge(*doc, d, e);
        Edge(*doc, e, f);
        Edge(*doc, f, a);
        Edge(*doc, b, e);
        Vertex(*doc, 3, 0.5);
        ASSERT_NE(BlockAt(*doc, 0.5f, 0.5f), nullptr);
        ASSERT_NE(BlockAt(*doc, 1.5f, 0.5f), nullptr);
        LabelBlock(0.5f, 0.5f, "iron");
        LabelBlock(1.5f, 0.5f, "copper");
        // The labelling above has changed the document. Clearing the flag and then reading the
        // history count makes this state the zero point for the later checks of "not modified" and
        // "one step more".
        doc->SetModifiedFlag(false);
        historyBefore = doc->history.count;
    }
    void TearDown() override {
        // The label source is set outside the document, so it would outlive the test that
        // installed it and add its entries to the label lists of later tests.
        SetProblemLabelSource(nullptr);
        WinApp::PumpUntilIdle();
    }

    // SetAreaLabel takes no block and works on the selection, so the block has to be the only
    // thing selected while the operation runs. The selection is cleared again at the end, which
    // lets each test start with nothing selected.
    void LabelBlock(float x, float y, const char* name) {
        doc->ClearSelection(views_test::InteractiveContext());
        doc->SetBlockSelected(BlockAt(*doc, x, y), true, views_test::InteractiveContext());
        doc->BeginOperation(std::make_unique<SetPropertiesOperation>(),
                            views_test::InteractiveContext());
        doc->SetAreaLabel(name, views_test::InteractiveContext());
        doc->EndOperation();
        doc->ClearSelection(views_test::InteractiveContext());
    }
    // Adds to the selection and does not clear it first: two calls for different blocks give a
    // selection with mixed labels.
    void SelectBlock(float x, float y) {
        doc->SetBlockSelected(BlockAt(*doc, x, y), true, views_test::InteractiveContext());
    }
    void SelectVertex(double x, double y) {
        doc->SetVertexSelected(VertexAt(*doc, x, y), true, views_test::InteractiveContext());
    }

    // The open sheet: the top window of the focus.
    static CWnd* Sheet() {
        // Climbs from the focused window to the one without a parent. The result is null when
        // nothing has the focus, and most callers use it unchecked.
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetParent() != nullptr) w = w->GetParent();
        return w;
    }
    // A control of the page that is shown.
    static CWnd* Item(int id) {
        // The pages use the same ids for their label and spacing controls, so hidden pages are
        // skipped and the id is looked up on the visible one. The tab control is a child of the
        // sheet too and is passed over. Null means that the shown page has no such control.
        for (CWnd* page = Sheet()->GetWindow(GW_CHILD); page != nullptr;
             page = page->GetWindow(GW_HWNDNEXT)) {
            if (!page->IsWindowVisible() || page->GetDlgCtrlID() == kSheetTabId) continue;
            if (CWnd* control = page->GetDlgItem(id)) return control;
        }
        return nullptr;
    }
    static std::string Text(int id) {
        CWnd* w = Item(id);
        // A missing control gives a text that no expectation matches, so the test fails with a
        // readable message and does not dereference null.
        return w != nullptr ? w->GetWindowText() : "<missing>";
    }
    static CWnd* Tabs() { return Sheet()->GetDlgItem(kSheetTabId); }
    static int TabCount() { return static_cast<int>(Tabs()->SendMessage(TCM_GETITEMCOUNT)); }
    // Asks the tab control where the tab lies and clicks its centre, so the page changes through
    // mouse input as it does for a user. The index counts from 0 in the order of the tabs shown,
    // which depends on what is selected.
    static void ClickTab(int index) {
        CRect r;
        Tabs()->SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index),
                            reinterpret_cast<LPARAM>(&r));
        InputSim::Click(Tabs(), r.CenterPoint());
    }
    // Ctrl+A selects the old text first, so the typed text replaces it; without that, "250" would
    // be added to what the box already holds. The control must be on the shown page, as Item's
    // result is not checked.
    static void Type(int id, const std::string& text) {
        CWnd* box = Item(id);
        box->SetFocus();
        InputSim::PressKey(box, 'A', InputSim::kControl);
        InputSim::TypeText(box, text);
    }
    static void Click(int id) { Item(id)->SendMessage(BM_CLICK); }
    static bool Checked(int id) { return Item(id)->SendMessage(BM_GETCHECK) == BST_CHECKED; }
    // Return goes to whichever control has the focus, not to the OK button, so the focus must
    // still be inside the sheet.
    static void PressOk() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }

    std::unique_ptr<CModelDocImpl> doc;
    int historyBefore = 0;
    std::vector<std::string> boxes;
    // Records each message text and answers OK at once, so a refused input does not stop the test
    // at a real box. The lambda writes to boxes, which is why presenter is declared after it:
    // members are destroyed in reverse order, so the presenter goes first.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

// Checks the decision alone, without a sheet. Here current is -2 for a mixed selection, -1 for an
// unlabelled one and otherwise the number of the label.
TEST(ResolveLabelChange, NoLabelEntryAndEmptyTextSwapMeanings) {
    CModelDocImpl doc;
    doc.OnNewDocument();
    const int32_t iron = doc.FindOrAddLabel("iron");
    const std::string none = LoadResString(kIdsNoLabelEntry);
    // If the entry's text were empty, the rows for the empty box and for the no-label entry would
    // pass the same input and expect opposite results.
    ASSERT_FALSE(none.empty());
    struct Row {
        const char* name;
        std::string page;
        int32_t current;
        // No value means that the labels stay as they are; an empty string is a change, to no
        // label. On a mixed selection the empty box gives no value and the no-label entry gives
        // "", while on an unlabelled one it is the other way round.
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"empty box on a mixed selection", "", -2, std::nullopt},
        {"no-label entry on a mixed selection", none, -2, std::string()},
        {"a name on a mixed selection", "iron", -2, std::string("iron")},
        {"no-label entry on unlabelled", none, -1, std::nullopt},
        {"empty box on unlabelled", "", -1, std::string()},
        {"the same name", "iron", iron, std::nullopt},
        {"another name", "copper", iron, std::string("copper")},
        {"the no-label entry removes the label", none, iron, std::string()},
        {"case counts", "Iron", iron, std::string("Iron")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ResolveLabelChange(doc, row.page, row.current), row.expected);
    }
}

// The blocks carry "iron" and "copper", so the label box has no common text to show and stays
// empty. OK must read that emptiness as "leave alone"; taken as a new label it would wipe both
// names.
TEST_F(ModelPropsTest, MixedLabelsAndAnUntouchedOkChangeNothing) {
    SelectBlock(0.5f, 0.5f);
    SelectBlock(1.5f, 0.5f);
    std::string caption;
    int tabs = 0;
    std::string labelText = "<unread>";
    test_support::ModalScript::Run({[&] {
        caption = Sheet()->GetWindowText();
        tabs = TabCount();
        labelText = Text(CModelPropertyPage::kLabelId);
        // The several-areas page counts the model and the selection.
        EXPECT_EQ(Text(1072), "2");
        EXPECT_EQ(Text(1040), "2");
        EXPECT_EQ(Text(1031), "2");
        EXPECT_EQ(Text(1083), LoadResString(kIdsNoMeshNodes));
        // Two blocks of 1 m by 1 m make 2, and {+2} is the markup for the exponent.
        EXPECT_EQ(Text(1073), "2 m{+2}");
        // No Apply button.
        EXPECT_FALSE(Sheet()->GetDlgItem(ID_APPLY_NOW)->IsWindowVisible());
        PressOk();
    }});
    EXPECT_FALSE(EditModelProperties(*doc, views_test::InteractiveContext()));
    EXPECT_EQ(caption, LoadResString(kIdsModelPropsCaption));
    EXPECT_EQ(tabs, 2);  // areas and the model
    EXPECT_EQ(labelText, "");
    EXPECT_EQ(AreaLabel(*doc, 0.5f, 0.5f), "iron");
    EXPECT_EQ(AreaLabel(*doc, 1.5f, 0.5f), "copper");
    EXPECT_EQ(doc->history.count, historyBefore);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(boxes.empty());
}

// Typing the entry's text and picking it from the list must have the same effect on a mixed
// selection: both labels go, in a single undo step.
TEST_F(ModelPropsTest, TheNoLabelEntryRemovesTheLabels) {
    struct Row {
        const char* name;
        std::function<void()> choose;
    };
    const Row rows[] = {
        {"typed", [] { Type(CModelPropertyPage::kLabelId, LoadResString(kIdsNoLabelEntry)); }},
        {"chosen from the list",
         [] {
             // Nothing is chosen for a mixed selection; the entry stands
             // at the top of the list, the first one Down reaches.
             CWnd* box = Item(CModelPropertyPage::kLabelId);
             box->SetFocus();
             InputSim::PressKey(box, VK_DOWN);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row removes the labels, so the second needs a new document; historyBefore is
        // taken again with it.
        SetUp();
        SelectBlock(0.5f, 0.5f);
        SelectBlock(1.5f, 0.5f);
        std::string shown;
        test_support::ModalScript::Run({[&] {
            row.choose();
            shown = Text(CModelPropertyPage::kLabelId);
            PressOk();
        }});
        EXPECT_TRUE(EditModelProperties(*doc, views_test::InteractiveContext()));
        EXPECT_EQ(shown, LoadResString(kIdsNoLabelEntry));
        EXPECT_EQ(AreaLabel(*doc, 0.5f, 0.5f), "");
        EXPECT_EQ(AreaLabel(*doc, 1.5f, 0.5f), "");
        EXPECT_EQ(doc->history.count, historyBefore + 1);
    }
}

// The list starts with the no-label entry, goes on with the model's own labels and ends with those
// the problem adds. The source offers "air", "iron" and "Iron": "iron" is in the model already and
// is not repeated, while "Iron" differs in case and stays. "ground" is given only for other kinds
// than areas, so it must not appear.
TEST_F(ModelPropsTest, TheLabelBoxOffersTheModelsAndTheProblemsLabelsOnce) {
    SetProblemLabelSource([](CModelDocImpl&, int kind) {
        return kind == kAreaLabels ? std::vector<std::string>{"air", "iron", "Iron"}
                                   : std::vector<std::string>{"ground"};
    });
    SelectBlock(0.5f, 0.5f);
    std::vector<std::string> entries;
    std::string text;
    test_support::ModalScript::Run({[&] {
        auto* box = static_cast<CComboBox*>(Item(CModelPropertyPage::kLabelId));
        for (int i = 0; i < box->GetCount(); ++i) entries.push_back(box->GetLBText(i));
        text = box->GetWindowText();
        PressEscape();
    }});
    EXPECT_FALSE(EditModelProperties(*doc, views_test::InteractiveContext()));
    const std::vector<std::string> expected = {LoadResString(kIdsNoLabelEntry), "iron", "copper",
                                               "air", "Iron"};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(text, "iron");
}

// Twenty-one letters are typed and the box keeps the first sixteen, a to p. The cut text is then
// stored as the label of the selected block alone.
TEST_F(ModelPropsTest, ALabelLongerThanSixteenCharactersCannotBeTyped) {
    SelectBlock(0.5f, 0.5f);
    std::string shown;
    test_support::ModalScript::Run({[&] {
        Type(CModelPropertyPage::kLabelId, "abcdefghijklmnopqrstu");
        shown = Text(CModelPropertyPage::kLabelId);
        PressOk();
    }});
    EXPECT_TRUE(EditModelProperties(*doc, views_test::InteractiveContext()));
    EXPECT_EQ(shown, "abcdefghijklmnop");
    EXPECT_EQ(AreaLabel(*doc, 0.5f, 0.5f), "abcdefghijklmnop");
    EXPECT_EQ(AreaLabel(*doc, 1.5f, 0.5f), "copper");
}

TEST_F(ModelPropsTest, ZeroSpacingSwitchesToAutomatic) {
    // The left block's corners have their own spacing 0.3 m.
    SelectBlock(0.5f, 0.5f);
    doc->BeginOperation(std::make_unique<SetPropertiesOperation>(),
                        views_test::InteractiveContext());
    // Works on the selection, as SetAreaLabel does, and marks the four corner vertices as having
    // their own spacing. The sheet can then open with the own value chosen.
    doc->SetSelectionSpacing(0.3, views_test::InteractiveContext());
    doc->EndOperation();
    ASSERT_TRUE(VertexAt(*doc, 0, 0)->HasFlag(FlagUserSpacing));
    // Each flag starts at the opposite of what is expected, so a step that does not run makes the
    // test fail.
    bool ownAtStart = false, automaticAfter = false, enabledAfter = true;
    std::string shownAtStart;
    test_support::ModalScript::Run({
        [&] {
            ownAtStart = Checked(CModelPropertyPage::kOwnValueId);
            shownAtStart = Text(CModelPropertyPage::kSpacingId);
            Type(CModelPropertyPage::kSpacingId, "0");
            // Leaving the box.
            Item(CModelPropertyPage::kLabelId)->SetFocus();
        },
        [&] {
            // Read in a second step, because the switch to automatic follows from the spacing box
            // losing the focus at the end of the first.
            automaticAfter = Checked(CModelPropertyPage::kAutomaticId);
            enabledAfter = Item(CModelPropertyPage::kSpacingId)->IsWindowEnabled();
            PressOk();
        },
    });
    EXPECT_TRUE(EditModelProperties(*doc, views_test::InteractiveContext()));
    EXPECT_TRUE(ownAtStart);
    EXPECT_EQ(shownAtStart, "0.3");
    EXPECT_TRUE(automaticAfter);
    EXPECT_FALSE(enabledAfter);
    for (FloatPoint p : {FloatPoint{0, 0}, FloatPoint{1, 0}, FloatPoint{1, 1}, FloatPoint{0, 1}})
        EXPECT_FALSE(VertexAt(*doc, p.x, p.y)->HasFlag(FlagUserSpacing));
    EXPECT_TRUE(boxes.empty());
}

// The spacing choice is shared by the area, edge and vertex pages, unlike the label. It is typed
// on the first page, must show unchanged on the next two, and is applied to the vertices of all
// three selections when OK is pressed on the last.
TEST_F(ModelPropsTest, SwitchingPagesKeepsTheTypedSpacing) {
    doc->coordinates.lengthUnit = 1;  // millimetre
    SelectBlock(0.5f, 0.5f);
    doc->SetEdgeSelected(EdgeBetween(*doc, VertexAt(*doc, 2, 0), VertexAt(*doc, 2, 1)), true,
                         views_test::InteractiveContext());
    SelectVertex(3, 0.5);
    int tabs = 0;
    bool ownOnEdgePage = false, ownOnNodePage = false;
    std::string edgeText, nodeText, unit;
    test_support::ModalScript::Run({
        [&] {
            tabs = TabCount();
            unit = Text(CModelPropertyPage::kSpacingUnitId);
            // The own value has to be chosen first, since the spacing box is disabled while
            // automatic is on.
            Click(CModelPropertyPage::kOwnValueId);
            Type(CModelPropertyPage::kSpacingId, "250");
            ClickTab(1);
        },
        [&] {
            ownOnEdgePage = Checked(CModelPropertyPage::kOwnValueId);
            edgeText = Text(CModelPropertyPage::kSpacingId);
            ClickTab(2);
        },
        [&] {
            ownOnNodePage = Checked(CModelPropertyPage::kOwnValueId);
            nodeText = Text(CModelPropertyPage::kSpacingId);
            PressOk();
        },
    });
    EXPECT_TRUE(EditModelProperties(*doc, views_test::InteractiveContext()));
    // One tab each for areas, edges and vertices, and one for the model.
    EXPECT_EQ(tabs, 4);
    EXPECT_EQ(unit, "(mm)");
    EXPECT_TRUE(ownOnEdgePage);
    EXPECT_TRUE(ownOnNodePage);
    EXPECT_EQ(edgeText, "250");
    EXPECT_EQ(nodeText, "250");
    // Every vertex the selection covers: the block's corners, the edge's
    // ends and the free-standing vertex; 250 mm.
    for (FloatPoint p : {FloatPoint{0, 0}, FloatPoint{1, 0}, FloatPoint{1, 1}, FloatPoint{0, 1},
                         FloatPoint{2, 0}, FloatPoint{2, 1}, FloatPoint{3, 0.5f}}) {
        const maNode* v = VertexAt(*doc, p.x, p.y);
        EXPECT_TRUE(v->HasFlag(FlagUserSpacing)) << p.x << ", " << p.y;
        // The box shows the model's unit but the vertex stores metres: 250 mm becomes 0.25.
        EXPECT_NEAR(v->spacing, 0.25, 1e-6) << p.x << ", " << p.y;
    }
    EXPECT_EQ(doc->history.count, historyBefore + 1);
}

// OK with a bad text must show one message and leave the sheet up, so that the second step can
// correct the value. The value 0.5 is then accepted on the same sheet, and the call reports a
// change.
TEST_F(ModelPropsTest, RefusedSpacingTextsKeepTheSheetOpen) {
    struct Row {
        const char* name;
        const char* text;
        unsigned message;
    };
    const Row rows[] = {
        {"negative", "-2", kIdsSpacingNegative},
        {"not a number", "2 cm", kIdsInvalidNumber},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // SetUp does not empty the list, and the message of the first row would spoil the exact
        // comparison of the second.
        boxes.clear();
        SelectBlock(0.5f, 0.5f);
        bool stillOpen = false;
        test_support::ModalScript::Run({
            [&] {
                Click(CModelPropertyPage::kOwnValueId);
                Type(CModelPropertyPage::kSpacingId, row.text);
                PressOk();
            },
            [&] {
                stillOpen = Sheet() != nullptr && Sheet()->IsWindowVisible();
                Type(CModelPropertyPage::kSpacingId, "0.5");
                PressOk();
            },
        });
        EXPECT_TRUE(EditModelProperties(*doc, views_test::InteractiveContext()));
        EXPECT_TRUE(stillOpen);
        // Compares the whole list, so a repeated message or one about the corrected value fails as
        // well.
        EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(row.message)});
        EXPECT_NEAR(VertexAt(*doc, 0, 0)->spacing, 0.5, 1e-6);
    }
}

// A negative value is reported when OK is pressed with the own value chosen. Going back to
// automatic first must discard the text, so neither the click nor the later OK reports it.
TEST_F(ModelPropsTest, ChoosingAutomaticDropsARefusedSpacing) {
    SelectBlock(0.5f, 0.5f);
    bool enabled = true;
    test_support::ModalScript::Run({
        [&] {
            Click(CModelPropertyPage::kOwnValueId);
            Type(CModelPropertyPage::kSpacingId, "-1");
            Click(CModelPropertyPage::kAutomaticId);
        },
        [&] {
            // Starts as true and must come back false: the box is disabled again once automatic is
            // chosen.
            enabled = Item(CModelPropertyPage::kSpacingId)->IsWindowEnabled();
            PressOk();
        },
    });
    // Automatic was the state already: nothing to change, nothing reported.
    EXPECT_FALSE(EditModelProperties(*doc, views_test::InteractiveContext()));
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(VertexAt(*doc, 0, 0)->HasFlag(FlagUserSpacing));
    EXPECT_EQ(doc->history.count, historyBefore);
}

// SetUp leaves the selection empty, so the tabs for areas, edges and vertices are absent and the
// model's page is the only one.
TEST_F(ModelPropsTest, NothingSelectedShowsOnlyTheModelPage) {
    int tabs = 0;
    std::string areas, edges, vertices, lowerLeftX, upperRightY;
    test_support::ModalScript::Run({[&] {
        tabs = TabCount();
        areas = Text(1039);
        edges = Text(1074);
        vertices = Text(1043);
        lowerLeftX = Text(1054);
        upperRightY = Text(1052);
        PressOk();
    }});
    EXPECT_FALSE(EditModelProperties(*doc, views_test::InteractiveContext()));
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(areas, "2");
    // Six edges around the outline and the one at x = 1; the 7 vertices are six on the rectangle
    // and the free-standing one.
    EXPECT_EQ(edges, "7");
    EXPECT_EQ(vertices, "7");
    EXPECT_EQ(lowerLeftX, "0 m");
    EXPECT_EQ(upperRightY, "1 m");
    EXPECT_EQ(doc->history.count, historyBefore);
    EXPECT_FALSE(doc->IsModified());
}

// Changes made on two pages, a block label, a vertex label and a common spacing, must end up in
// one SetPropertiesOperation, so that a single Undo takes all of them back.
TEST_F(ModelPropsTest, OneUndoStepRestoresLabelsAndSpacing) {
    SelectBlock(0.5f, 0.5f);
    SelectVertex(3, 0.5);
    std::string nodeX;
    test_support::ModalScript::Run({
        [&] {
            Type(CModelPropertyPage::kLabelId, "steel");
            Click(CModelPropertyPage::kOwnValueId);
            Type(CModelPropertyPage::kSpacingId, "0.4");
            ClickTab(1);
        },
        [&] {
            nodeX = Text(1076);
            Type(CModelPropertyPage::kLabelId, "tip");
            PressOk();
        },
    });
    EXPECT_TRUE(EditModelProperties(*doc, views_test::InteractiveContext()));
    EXPECT_EQ(nodeX, "3 m");
    EXPECT_EQ(AreaLabel(*doc, 0.5f, 0.5f), "steel");
    EXPECT_EQ(NodeLabel(*doc, 3, 0.5), "tip");
    // The spacing was typed on the area page, yet the selected vertex receives it too.
    EXPECT_TRUE(VertexAt(*doc, 3, 0.5)->HasFlag(FlagUserSpacing));
    EXPECT_EQ(doc->history.count, historyBefore + 1);
    EXPECT_NE(dynamic_cast<SetPropertiesOperation*>(doc->GetCurrentUndoOperation()), nullptr);

    ASSERT_TRUE(doc->Undo());
    EXPECT_EQ(AreaLabel(*doc, 0.5f, 0.5f), "iron");
    EXPECT_EQ(NodeLabel(*doc, 3, 0.5), "");
    for (FloatPoint p : {FloatPoint{0, 0}, FloatPoint{1, 1}, FloatPoint{3, 0.5f}})
        EXPECT_FALSE(VertexAt(*doc, p.x, p.y)->HasFlag(FlagUserSpacing));
    // The flag was cleared in SetUp, before the sheet's one step, so undoing that step brings the
    // document back to its unmodified state.
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(doc->Redo());
    EXPECT_EQ(AreaLabel(*doc, 0.5f, 0.5f), "steel");
    EXPECT_EQ(NodeLabel(*doc, 3, 0.5), "tip");
}

// Both rows use the same document without a new SetUp, which works only because each must leave
// labels and history untouched.
TEST_F(ModelPropsTest, CancelAndQuietContextsChangeNothingAndClearTheMarks) {
    struct Row {
        const char* name;
        bool interactive;
    };
    for (const Row& row : {Row{"Escape", true}, Row{"not interactive", false}}) {
        SCOPED_TRACE(row.name);
        SelectBlock(0.5f, 0.5f);
        EditContext context = views_test::InteractiveContext();
        context.interactive = row.interactive ? 1 : 0;
        // A context that is not interactive gets no script: the call has to return false without
        // opening a sheet.
        if (row.interactive) {
            test_support::ModalScript::Run({[&] {
                Type(CModelPropertyPage::kLabelId, "lead");
                PressEscape();
            }});
        }
        EXPECT_FALSE(EditModelProperties(*doc, context));
        EXPECT_EQ(AreaLabel(*doc, 0.5f, 0.5f), "iron");
        EXPECT_EQ(doc->history.count, historyBefore);
        // FlagMark must be off on all vertices after either way out, the cancelled sheet as well
        // as the early return.
        for (const maNode& v : doc->nodes) EXPECT_FALSE(v.HasFlag(FlagMark));
    }
}

TEST_F(ModelPropsTest, OneEdgePageShowsItsGeometry) {
    struct Row {
        const char* name;
        double angle;  // sweep of the new edge (radians)
        std::vector<std::pair<int, std::string>> texts;
        // These controls must exist on the page and be invisible. The script calls IsWindowVisible
        // on what Item finds without a null check, so an id the page lacks would not count as
        // hidden.
        std::vector<int> hidden;
    };
    // The edge runs from (4, 0) to (4, 2). Straight, it is 2 m long and stands at 90 degrees. As a
    // half circle its chord of 2 m gives radius 1 m and the centre (4, 1), with a sweep of pi
    // shown as 180 degrees.
    const Row rows[] = {
        {"straight",
         0.0,
         {{1053, "4 m"}, {1157, "0 m"}, {1158, "4 m"}, {1159, "2 m"}, {1049, "2 m"}, {1050, "90"}},
         {1056, 1160, 1178}},
        {"half circle",
         3.141592653589793,
         {{1056, "1 m"}, {1160, "4 m"}, {1161, "1 m"}, {1178, "180"}},
         {1049, 1050}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows join the same two points. On a shared document EdgeBetween could return the
        // straight edge of the first row when the arc is wanted.
        SetUp();
        maNode* a = Vertex(*doc, 4, 0);
        maNode* b = Vertex(*doc, 4, 2);
        Edge(*doc, a, b, row.angle);
        maEdge* edge = EdgeBetween(*doc, a, b);
        ASSERT_NE(edge, nullptr);
        doc->SetEdgeSelected(edge, true, views_test::InteractiveContext());
        std::vector<std::string> texts;
        std::vector<bool> visible;
        test_support::ModalScript::Run({[&] {
            for (const auto& [id, text] : row.texts) texts.push_back(Text(id));
            for (int id : row.hidden) visible.push_back(Item(id)->IsWindowVisible());
            PressEscape();
        }});
        EditModelProperties(*doc, views_test::InteractiveContext());
        for (std::size_t i = 0; i < row.texts.size(); ++i)
            EXPECT_EQ(texts[i], row.texts[i].second) << row.texts[i].first;
        for (std::size_t i = 0; i < row.hidden.size(); ++i)
            EXPECT_FALSE(visible[i]) << row.hidden[i];
    }
}

// A block's surface and an edge's length show the digits their values need,
// in the model's unit: magnitudes from 1e-7 to 1e6 in metres and in other
// units (the coaxial example's ring, 9.42e-4 m², once read "0."). Each text
// is the unit's value to four significant digits at least, with the unit's
// name after it.
TEST_F(ModelPropsTest, SurfacesAndLengthsShowTheDigitsTheirValuesNeed) {
    struct Row {
        const char* name;
        double width, height;  // metres: a rectangle of one block
        int unit;              // the model's length unit
        const char* unitName;
        double factor;  // metres per unit
    } const rows[] = {
        {"the coaxial ring's surface in metres", 0.0314, 0.03, 0, "m", 1.0},
        {"near 1e-7 m\xC2\xB2", 3.2e-4, 3.2e-4, 0, "m", 1.0},
        {"0.5 mm by 1 mm in metres", 5e-4, 1e-3, 0, "m", 1.0},
        {"1e6 m\xC2\xB2", 1000.0, 1000.0, 0, "m", 1.0},
        {"0.5 mm square in millimetres", 5e-4, 5e-4, 1, "mm", 1e-3},
        {"a metre square in millimetres", 1.0, 1.0, 1, "mm", 1e-3},
        {"an inch square in inches", 0.0254, 0.0254, 4, "in", 0.0254},
        {"3 by 7 micrometres", 3e-6, 7e-6, 7, "{gm}m", 1e-6},  // markup: the Greek mu
        {"two kilometres by one in kilometres", 2000.0, 1000.0, 3, "km", 1000.0},
    };
    // "<number> <unit>" (a surface's unit is followed by its exponent's
    // markup): the number and the unit.
    const auto parse = [](const std::string& text, double& number, std::string& unit) {
        char* end = nullptr;
        number = std::strtod(text.c_str(), &end);
        // A text without a leading number, such as the "<not shown>" the results start with, stops
        // strtod at its first character and is rejected. So is a number not followed by a space.
        if (end == text.c_str() || *end != ' ') return false;
        unit = std::string(end + 1);
        return true;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Replaces the fixture's model with an empty one, so the rectangle of this row is all
        // there is.
        doc = std::make_unique<CModelDocImpl>();
        doc->OnNewDocument();
        doc->coordinates.lengthUnit = row.unit;
        // The distance passed on scales with the shorter side: 3 by 7 micrometres gives 3e-10. The
        // fixed 1e-3 of the helpers at the top is larger than that whole rectangle, which is why
        // Vertex and Edge are not used here.
        const double t = 1e-4 * std::min(row.width, row.height);
        const auto vertex = [&](double x, double y) {
            doc->BeginOperation(std::make_unique<AddNodeOperation>(),
                                views_test::InteractiveContext());
            maNode* v = doc->FindOrAddNode(x, y, t, views_test::InteractiveContext());
            doc->EndOperation();
            return v;
        };
        maNode* corners[4] = {vertex(0, 0), vertex(row.width, 0), vertex(row.width, row.height),
                              vertex(0, row.height)};
        for (int i = 0; i < 4; ++i) {
            doc->BeginOperation(std::make_unique<AddNodeOperation>(),
                                views_test::InteractiveContext());
            // The index wraps, so the fourth edge runs from the last corner back to the first and
            // closes the block.
            doc->InsertEdge(corners[i], corners[(i + 1) % 4], 0.0, t);
            doc->EndOperation();
        }
        maArea* block =
            BlockAt(*doc, static_cast<float>(row.width / 2), static_cast<float>(row.height / 2));
        ASSERT_NE(block, nullptr);
        maEdge* bottom = EdgeBetween(*doc, corners[0], corners[1]);
        ASSERT_NE(bottom, nullptr);

        std::string surface = "<not shown>", length = "<not shown>";
        doc->SetBlockSelected(block, true, views_test::InteractiveContext());
        test_support::ModalScript::Run({[&] {
            surface = Text(1044);
            PressEscape();
        }});
        EditModelProperties(*doc, views_test::InteractiveContext());
        // The block must be deselected first; otherwise the sheet would open with both an area and
        // an edge page, and the length would be looked up on whichever is shown.
        doc->ClearSelection(views_test::InteractiveContext());
        doc->SetEdgeSelected(bottom, true, views_test::InteractiveContext());
        test_support::ModalScript::Run({[&] {
            length = Text(1049);
            PressEscape();
        }});
        EditModelProperties(*doc, views_test::InteractiveContext());

        // A surface is divided by the unit factor twice, a length once. For 3 by 7 micrometres
        // that is 2.1e-11 / 1e-12 = 21, and a square of one inch gives 1.
        const double area = row.width * row.height / (row.factor * row.factor);
        const double side = row.width / row.factor;
        double number = 0;
        std::string unit;
        ASSERT_TRUE(parse(surface, number, unit)) << surface;
        // The tolerance is relative, half a unit in the fourth digit for a value that starts with
        // 1. For the ring's 9.42e-4 it allows about 4.7e-7, so a text rounded to 0 or to 0.001
        // fails.
        EXPECT_NEAR(number, area, 5e-4 * area) << surface;
        EXPECT_EQ(unit, std::string(row.unitName) + "{+2}") << surface;
        ASSERT_TRUE(parse(length, number, unit)) << length;
        EXPECT_NEAR(number, side, 5e-4 * side) << length;
        EXPECT_EQ(unit, row.unitName) << length;
    }
}

}  // namespace
