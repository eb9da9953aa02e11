// The grid dialog worked through its controls: steps and origin typed in
// the model's length unit, check boxes clicked, OK and Escape pressed; the
// grid it gives back in metres, its flags and the refused steps.

#include "model/views/model_grid_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"
#include "ui/number_edits.h"

namespace {

using ModelSpace::ModelCoordinates;

// Length unit 1 makes the dialog show metres times 1000 and label them "(mm)"; a default
// ModelCoordinates takes typed numbers as metres.
ModelCoordinates Millimetres() {
    ModelCoordinates c;
    c.lengthUnit = 1;
    return c;
}

class GridDialogTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running without the offscreen platform.
    void SetUp() override { ASSERT_TRUE(views_test::UseOffscreenPlatform()); }
    // Messages still queued are handled here, so that none is left over for the next test.
    void TearDown() override { WinApp::PumpUntilIdle(); }

    static CWnd* Dialog() {
        // Climbs from the focus window to its topmost parent. The result is null when nothing has
        // the focus, and Item() does not check for that, so the helpers below belong inside script
        // steps, while the dialog is open.
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetParent() != nullptr) w = w->GetParent();
        return w;
    }
    static CWnd* Item(int id) { return Dialog()->GetDlgItem(id); }
    static std::string Text(int id) { return Item(id)->GetWindowText(); }
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        edit->SetFocus();
        // Selecting everything first makes the typed text replace the old number instead of being
        // inserted into it.
        edit->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(edit, text);
    }
    static void Click(int id) { Item(id)->SendMessage(BM_CLICK); }
    static bool Checked(int id) { return Item(id)->SendMessage(BM_GETCHECK) == BST_CHECKED; }
    // Enter goes to whichever control has the focus, so the dialog's own key handling is exercised
    // and not just the OK button.
    static void PressOk() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }

    // Declared before the presenter, whose callback appends to it, so it is built earlier and
    // destroyed later.
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

TEST_F(GridDialogTest, ShowsTheGridInTheLengthUnitAndGivesItBackInMetres) {
    // Steps 10 mm, origin (2 mm, -5 mm).
    CGridDialog dialog(ViewGrid(0.002, -0.005, 0.01, 0.01), Millimetres(),
                       CGridDialog::kShowGrid | CGridDialog::kAutomaticGrid);
    std::vector<std::string> shown;
    // Each start value is the opposite of what is expected below, so a script that did not run
    // cannot pass.
    bool show = false, snap = true, automatic = false, separate = true;
    // The script is handed over before DoModal, which returns only once the dialog is closed. It
    // captures locals by reference, so they must live until then.
    test_support::ModalScript::Run({[&] {
        for (int id : {1052, 1053, 1159, 1166, 1185, 1188}) shown.push_back(Text(id));
        show = Checked(CGridDialog::kShowId);
        snap = Checked(CGridDialog::kSnapId);
        automatic = Checked(CGridDialog::kAutomaticId);
        separate = Checked(CGridDialog::kSeparateId);
        // Equal steps: the y step follows the x step.
        Type(CGridDialog::kStepXId, "25");
        // 7.5 mm comes back as 0.0075 m; the x origin is not touched and must return as 0.002.
        Type(CGridDialog::kOriginYId, "7.5");
        Click(CGridDialog::kSnapId);
        PressOk();
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, (std::vector<std::string>{"10", "10", "2", "-5", "(mm)", "(mm)"}));
    EXPECT_TRUE(show);
    EXPECT_FALSE(snap);
    EXPECT_TRUE(automatic);
    EXPECT_FALSE(separate);
    const ViewGrid grid = dialog.GetGrid();
    // The step passes through millimetres and back, hence a tolerance instead of an exact
    // comparison.
    EXPECT_NEAR(grid.stepX, 0.025, 1e-9);
    EXPECT_NEAR(grid.stepY, 0.025, 1e-9);
    EXPECT_NEAR(grid.originX, 0.002, 1e-9);
    EXPECT_NEAR(grid.originY, 0.0075, 1e-9);
    // The click added the snap flag; typing a step left the automatic flag set.
    EXPECT_EQ(dialog.GetFlags(),
              CGridDialog::kShowGrid | CGridDialog::kSnapToGrid | CGridDialog::kAutomaticGrid);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GridDialogTest, SeparateStepsAreKeptApart) {
    // The steps 1 and 2 differ, and that alone must open the dialog with the separate box checked:
    // no flag asks for it.
    CGridDialog dialog(ViewGrid(0, 0, 1, 2), ModelCoordinates{}, CGridDialog::kShowGrid);
    bool separate = false;
    std::string yAfterJoin;
    test_support::ModalScript::Run({[&] {
        separate = Checked(CGridDialog::kSeparateId);
        Type(CGridDialog::kStepYId, "3");
        PressOk();
    }});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(separate);
    EXPECT_TRUE(dialog.SeparateSteps());
    EXPECT_DOUBLE_EQ(dialog.GetGrid().stepX, 1.0);
    EXPECT_DOUBLE_EQ(dialog.GetGrid().stepY, 3.0);

    // Joining the steps makes y equal to x.
    CGridDialog joined(ViewGrid(0, 0, 1, 2), ModelCoordinates{}, CGridDialog::kShowGrid);
    test_support::ModalScript::Run({[&] {
        Click(CGridDialog::kSeparateId);
        // Read before OK, to show that y changes at the click and not only when the dialog closes.
        yAfterJoin = Text(CGridDialog::kStepYId);
        PressOk();
    }});
    ASSERT_EQ(joined.DoModal(), IDOK);
    // The x step wins: y goes from 2 to 1.
    EXPECT_EQ(yAfterJoin, "1");
    EXPECT_DOUBLE_EQ(joined.GetGrid().stepY, 1.0);
}

TEST_F(GridDialogTest, NonPositiveStepsAreRefused) {
    struct Row {
        const char* name;
        const char* text;
        unsigned message;
    };
    // Zero and negative numbers parse but break the rule for steps; "1,5" already fails as a
    // number, because a comma is no decimal point here. The two cases have different messages.
    const Row rows[] = {
        {"zero", "0", CGridDialog::kIdsStepNotPositive},
        {"negative", "-1", CGridDialog::kIdsStepNotPositive},
        {"not a number", "1,5", kIdsInvalidNumber},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one fixture, so messages of the previous row must go before the exact
        // comparison below.
        boxes.clear();
        CGridDialog dialog(ViewGrid(0, 0, 0.01, 0.01), Millimetres(), CGridDialog::kShowGrid);
        bool stillOpen = false;
        // Two steps are needed: the first OK is refused, and the second step finds the dialog
        // still open and corrects the number.
        test_support::ModalScript::Run({
            [&] {
                Type(CGridDialog::kStepXId, row.text);
                PressOk();
            },
            [&] {
                stillOpen = Dialog() != nullptr && Dialog()->IsWindowVisible();
                // A valid step lets the second OK end the modal loop; 5 mm gives 0.005 m.
                Type(CGridDialog::kStepXId, "5");
                PressOk();
            },
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_TRUE(stillOpen);
        // Exactly one message: the refused OK reports once and the accepted one adds nothing.
        EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(row.message)});
        EXPECT_NEAR(dialog.GetGrid().stepX, 0.005, 1e-9);
    }
    // If the resource had no text, the comparison above could hold between two empty strings.
    EXPECT_FALSE(LoadResString(CGridDialog::kIdsStepNotPositive).empty());
}

TEST_F(GridDialogTest, AHiddenGridDisablesItsControlsAndKeepsPositiveSteps) {
    CGridDialog dialog(ViewGrid(0, 0, 2, 2), ModelCoordinates{}, CGridDialog::kShowGrid);
    bool enabledBefore = false, enabledAfter = true, snapAfter = true;
    test_support::ModalScript::Run({
        [&] {
            enabledBefore = Item(CGridDialog::kStepXId)->IsWindowEnabled();
            // A refused step, then the grid is hidden: the error goes.
            Type(CGridDialog::kStepXId, "0");
            // The box starts checked, so this click clears it and hides the grid.
            Click(CGridDialog::kShowId);
        },
        [&] {
            enabledAfter = Item(CGridDialog::kStepXId)->IsWindowEnabled();
            snapAfter = Item(CGridDialog::kSnapId)->IsWindowEnabled();
            // The step edit that was typed into is disabled by now, so OK is clicked directly
            // instead of sending Enter through the focus window.
            Item(IDOK)->SendMessage(BM_CLICK);
        },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(enabledBefore);
    EXPECT_FALSE(enabledAfter);
    EXPECT_FALSE(snapAfter);
    // Showing was the only flag passed in, so clearing it leaves 0.
    EXPECT_EQ(dialog.GetFlags(), 0);
    // The step the grid had: a hidden grid keeps usable steps.
    EXPECT_DOUBLE_EQ(dialog.GetGrid().stepX, 2.0);
    // The "0" typed earlier is not reported, since steps are not checked against the user while
    // the grid is hidden.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GridDialogTest, EscapeLeavesTheGrid) {
    CGridDialog dialog(ViewGrid(0, 0, 1, 1), ModelCoordinates{}, CGridDialog::kShowGrid);
    test_support::ModalScript::Run({[&] {
        Type(CGridDialog::kStepXId, "4");
        PressEscape();
    }});
    // Escape ends the dialog with IDCANCEL even though an edited step is pending.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

}  // namespace
