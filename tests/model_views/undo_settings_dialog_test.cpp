// The undo settings dialog worked through its controls: the depth typed or
// stepped with the spin control, OK and Escape pressed; refused texts keep
// the dialog open with the engine's message; the model's command takes the
// new depth through the hook start-up installs.

#include "model/views/undo_settings_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "model/model_doc.h"
#include "model/undo.h"
#include "platform/message_box.h"
#include "platform/registry/profile.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/model/undo_fixtures.h"
#include "tests/scoped_profile.h"
#include "tests/temp_dir.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"

namespace {

using ModelSpace::RunUndoSettingsDialog;
using ModelSpace::UndoSettings;

// Drives the real modal dialog from inside its own message loop. A test queues its steps first and
// then makes the call that opens the dialog, since that call does not return until a step closes
// it. The static helpers find the dialog through the keyboard focus, so they are for use inside
// such steps, while the dialog is up.
class UndoSettingsDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(views_test::UseOffscreenPlatform()); }
    // Handles messages still waiting, so that they do not reach the next test.
    void TearDown() override { WinApp::PumpUntilIdle(); }

    // The dialog up now: the top-level window of the focus.
    static CWnd* Dialog() {
        // Climbs from the focused control to the window without a parent. With no focus the result
        // is null, which Item does not check for.
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetParent() != nullptr) w = w->GetParent();
        return w;
    }
    static CWnd* Item(int id) { return Dialog()->GetDlgItem(id); }
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        edit->SetFocus();
        // Selects the whole text, so that what follows replaces the shown depth instead of being
        // added to it.
        edit->SendMessage(EM_SETSEL, 0, -1);
        if (text.empty()) {
            // Typing an empty text sends no keys and would leave the old number selected but in
            // place, so Delete clears it.
            InputSim::PressKey(edit, VK_DELETE);
        } else {
            InputSim::TypeText(edit, text);
        }
    }
    // The key goes to the focused control, not to the OK button, so this also covers the way Enter
    // travels from the edit field to the dialog.
    static void PressOk() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }

    // Texts of the message boxes in the order shown. Declared before the presenter, whose callback
    // fills it, so that it is built earlier and destroyed later.
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        // Answers at once, so a refusal does not wait for a user.
        return kIdOk;
    }};
};

// Each row starts at depth 25. A refused row ends with Escape in a second step, which is why it
// expects false and an unchanged 25.
TEST_F(UndoSettingsDialogTest, OkTakesTheTypedDepthAndRefusedTextsKeepTheDialogOpen) {
    struct Row {
        const char* name;
        const char* typed;
        bool escape;          // Escape instead of OK
        const char* refusal;  // the message of a refused text, or null
        bool result;
        int depth;
    };
    const Row rows[] = {
        {"inside the range", "40", false, nullptr, true, 40},
        {"zero switches undo off", "0", false, nullptr, true, 0},
        {"the largest", "100", false, nullptr, true, 100},
        {"blanks around the number", " 7 ", false, nullptr, true, 7},
        {"one above the largest", "101", false, "Please enter an integer between 0 and 100.", false,
         25},
        {"below the smallest", "-1", false, "Please enter an integer between 0 and 100.", false,
         25},
        {"not a number", "ten", false, "Please enter an integer.", false, 25},
        {"a fraction", "2.5", false, "Please enter an integer.", false, 25},
        {"empty", "", false, "Please enter an integer.", false, 25},
        {"escape leaves the depth", "40", true, nullptr, false, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        int depth = 25;
        std::string shown;
        // -1 differs from both expected limits, so a spin control that ignores the range message
        // fails the checks below.
        int lower = -1, upper = -1;
        bool stillOpen = false;
        std::string focusAfterRefusal;
        // The steps capture this iteration's locals by reference. That works because they run
        // before RunUndoSettingsDialog returns, within the same iteration.
        std::vector<std::function<void()>> steps = {[&] {
            shown = Item(UndoSettings::kDepthId)->GetWindowText();
            Item(UndoSettings::kSpinId)
                ->SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                              reinterpret_cast<LPARAM>(&upper));
            Type(UndoSettings::kDepthId, row.typed);
            if (row.escape) {
                PressEscape();
            } else {
                PressOk();
            }
        }};
        if (row.refusal != nullptr) {
            // After a refusal the modal loop is still running, and the dialog call would not
            // return without this Escape. Accepted rows must not get this step, as their dialog is
            // already gone.
            steps.push_back([&] {
                stillOpen = Dialog() != nullptr && Dialog()->IsWindowVisible();
                // Without a focus, "none" makes the later comparison fail instead of dereferencing
                // null.
                focusAfterRefusal = CWnd::GetFocus() != nullptr
                                        ? std::to_string(CWnd::GetFocus()->GetDlgCtrlID())
                                        : "none";
                PressEscape();
            });
        }
        test_support::ModalScript::Run(std::move(steps));
        EXPECT_EQ(RunUndoSettingsDialog(depth), row.result);
        EXPECT_EQ(depth, row.depth);
        EXPECT_EQ(shown, "25");
        EXPECT_EQ(lower, 0);
        EXPECT_EQ(upper, 100);
        if (row.refusal != nullptr) {
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(focusAfterRefusal, std::to_string(UndoSettings::kDepthId));
            // Compares the whole list, so a message shown twice fails as well as a wrong one.
            EXPECT_EQ(boxes, std::vector<std::string>{row.refusal});
        } else {
            EXPECT_TRUE(boxes.empty());
        }
    }
}

// The clicks run past the limits to show that the value stops there and does not wrap: three down
// from 1 end at 0, three up from 99 end at 100.
TEST_F(UndoSettingsDialogTest, TheSpinControlStepsTheDepthWithinTheRange) {
    struct Row {
        const char* name;
        int start;
        bool up;
        int clicks;
        int expected;
    };
    const Row rows[] = {
        {"up from the default", 25, true, 2, 27},
        {"down to zero stops there", 1, false, 3, 0},
        {"up to the largest stops there", 99, true, 3, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int depth = row.start;
        test_support::ModalScript::Run({[&] {
            CWnd* spin = Item(UndoSettings::kSpinId);
            CRect r;
            spin->GetClientRect(&r);
            // The up arrow is the upper half of the spin control and the down arrow the lower. The
            // point lies one pixel inside the top or bottom edge, clear of the line between them.
            const CPoint arrow(r.Width() / 2, row.up ? 1 : r.Height() - 2);
            for (int i = 0; i < row.clicks; ++i) InputSim::Click(spin, arrow);
            Item(IDOK)->SendMessage(BM_CLICK);
        }});
        // OK must be accepted before the depth is worth comparing.
        ASSERT_TRUE(RunUndoSettingsDialog(depth));
        EXPECT_EQ(depth, row.expected);
    }
    EXPECT_TRUE(boxes.empty());
}

// The program's registry in a scratch folder for the test's duration.
struct UndoDialogScratchRegistry : test_support::ScopedProfile {
    UndoDialogScratchRegistry() : ScopedProfile("CalvoraUndoDialogTest", "Model") {}
};

// Runs the undo settings command on a model, cancelling first and then confirming with the same
// depth, so the difference in outcome comes from the closing key alone.
TEST_F(UndoSettingsDialogTest, TheModelsCommandKeepsTheNewestStepsOnOkAndNothingChangesOnCancel) {
    UndoDialogScratchRegistry registry;
    auto& hook = ModelSpace::GetModelHooks().undoSettingsDialog;
    // The hook is shared by the whole program, so its former value is kept and put back at the
    // end.
    const auto previous = hook;
    hook = RunUndoSettingsDialog;
    auto doc = undo_test::NewModel();
    // Records "step 0" to "step 5", so the names later tell which end of the history was dropped.
    for (int i = 0; i < 6; ++i) {
        undo_test::InOperation(
            *doc, undo_test::ViewContext(), [] {}, undo_test::Op("step " + std::to_string(i)));
    }
    ASSERT_EQ(doc->history.count, 6);
    const auto run = [&doc](const std::string& typed, bool ok) {
        // Copies the text and the flag into the step, so it does not depend on the arguments of
        // run.
        test_support::ModalScript::Run({[typed, ok] {
            Type(UndoSettings::kDepthId, typed);
            if (ok) {
                PressOk();
            } else {
                PressEscape();
            }
        }});
        doc->OnCmdMsg(ModelSpace::kCommandUndoSettings, ModelSpace::kCommandExecute, nullptr,
                      nullptr);
    };

    run("2", false);
    EXPECT_EQ(doc->history.depth, ModelSpace::UndoHistory::kDefaultDepth);
    EXPECT_EQ(doc->history.count, 6);

    // Going from six steps to depth 2 drops "step 0" to "step 3" and leaves "step 4" and "step 5".
    run("2", true);
    EXPECT_EQ(doc->history.depth, 2);
    EXPECT_EQ(doc->history.count, 2);
    // The newest steps stay.
    EXPECT_EQ(doc->OnUpdateUndo().operationName, "step 5");
    // The fallback of -1 tells a missing entry from a stored depth of 2.
    EXPECT_EQ(AppProfile().GetProfileInt(
                  ModelSpace::ModelResourceText(ModelSpace::UndoTextId::kProfileSection),
                  ModelSpace::ModelResourceText(ModelSpace::UndoTextId::kUndoDepthEntry), -1),
              2);
    hook = previous;
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
