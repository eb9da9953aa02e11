// The copy, move and rotate dialog worked as a user works it: numbers typed
// into its fields, kinds chosen with the radio buttons, OK and Escape
// pressed; what the model's copy and move workers then did to the model
// (positions against closed forms), the refused numbers with their
// messages, the polar entry and the remembered settings. Also the model
// format through the clipboard.

#include "model/views/copy_move_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text_utils.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/views/model_clipboard_format.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/model_views/model_edit_fixture.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"

namespace {

using namespace ModelSpace;
using namespace ModelOnlySpace;

// Selecting, copying, moving and pasting in these tests all pass this same context, so the
// dialog's workers look for the selection under the grouping it was made with. Only the creation
// of the vertex uses a default context.
EditContext GroupedContext() {
    EditContext c;
    c.grouping = 1;
    return c;
}

std::unique_ptr<CModelDocImpl> ModelWithSelectedVertex(float x, float y) {
    auto doc = std::make_unique<CModelDocImpl>();
    doc->OnNewDocument();
    maNode* v = doc->FindOrAddNode(x, y, 1e-4, EditContext{});
    doc->SetVertexSelected(v, true, GroupedContext());
    // The flag is cleared last because creating and selecting the vertex may set it. The rows with
    // refused numbers expect an unmodified document, which then speaks for the dialog alone.
    doc->SetModifiedFlag(false);
    return doc;
}

using views_test::HasVertexAt;

class CopyMoveDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        // The last settings outlive a dialog, so a kind or an angle left by one test would preset
        // the fields of the next. They are forgotten both before and after each test.
        CopyMoveData::ResetRemembered();
    }
    void TearDown() override {
        CopyMoveData::ResetRemembered();
        WinApp::PumpUntilIdle();
    }

    // The dialog that is open now: the top window of the focus.
    static CWnd* Dialog() {
        // Climbs from the focused control to the window without a parent, so it depends on the
        // focus being inside the dialog. With no focus it gives null, which Item() does not check;
        // steps use Item() only while a dialog is up.
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetParent() != nullptr) w = w->GetParent();
        return w;
    }
    static CWnd* Item(int id) { return Dialog()->GetDlgItem(id); }
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        edit->SetFocus();
        // Selecting the whole text first makes the typed characters replace what the field holds.
        // Without it a remembered or default value would mix with the new one. The focus stays in
        // the field, which is where PressOk() then sends its key.
        edit->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(edit, text);
    }
    // BM_CLICK makes the button behave as if clicked and tell its parent, so the dialog gets the
    // chance to rearrange its fields. Setting the check mark alone would not notify it.
    static void Choose(int radio) { Item(radio)->SendMessage(BM_CLICK); }
    static void PressOk() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }
    static bool Shown(int id) { return Item(id)->IsWindowVisible() && Item(id)->IsWindowEnabled(); }

    // Declared before the presenter, whose lambda writes into it, so the list is destroyed after
    // the presenter. The presenter answers OK at once, and a refusal therefore never waits for a
    // user.
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

TEST_F(CopyMoveDialogTest, TranslationCopiesAreMadeAndCountsAreChecked) {
    struct Row {
        const char* name;
        const char* copies;
        bool accepted;
        std::vector<FloatPoint> images;  // (1, 0) shifted by i × (3, 0)
    };
    const Row rows[] = {
        {"2 copies", "2", true, {{4, 0}, {7, 0}}},
        {"2.0 is a whole number", "2.0", true, {{4, 0}, {7, 0}}},
        {"2.5 is refused", "2.5", false, {}},
        {"0 is refused", "0", false, {}},
        {"-1 is refused", "-1", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The list belongs to the fixture and not to the row, so a message from a refused row
        // would otherwise be counted against the next one.
        boxes.clear();
        auto doc = ModelWithSelectedVertex(1, 0);
        bool stillOpen = false;
        // The steps run while the modal dialog is up, inside the CopySelectionWithDialog call
        // further down. The locals they capture by reference have to live until that call returns.
        std::vector<std::function<void()>> steps = {
            [&] {
                EXPECT_EQ(Dialog()->GetWindowText(), "Copy");
                // Copy never offers scaling; translation shows vector and copies.
                EXPECT_FALSE(Item(1040)->IsWindowVisible());
                EXPECT_TRUE(Shown(1176) && Shown(1177) && Shown(1179));
                EXPECT_FALSE(Item(1160)->IsWindowVisible());
                EXPECT_FALSE(Item(1178)->IsWindowVisible());
                EXPECT_EQ(Item(32850)->GetWindowText(), "Shift in &x:");
                EXPECT_EQ(Item(1048)->GetWindowText(), "(m)");
                // Only the first shift is typed; the second keeps its value after the reset, and
                // the images stay at y = 0. With two copies the vertex (1, 0) gives (4, 0) and (7,
                // 0), three vertices in all.
                Type(1176, "3");
                Type(1179, row.copies);
                PressOk();
            },
        };
        // A refused number leaves the dialog open, so a second step has to close it or the modal
        // call would not return. Whether it is open is noted before Escape, while there is still a
        // dialog to ask.
        if (!row.accepted) {
            steps.push_back([&] {
                stillOpen = Dialog() != nullptr && Dialog()->IsWindowVisible();
                PressEscape();
            });
        }
        test_support::ModalScript::Run(std::move(steps));
        const bool changed = CopySelectionWithDialog(*doc, GroupedContext());
        EXPECT_EQ(changed, row.accepted);
        if (row.accepted) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(doc->nodes.GetCount(), 1 + static_cast<int>(row.images.size()));
            for (const FloatPoint& p : row.images) EXPECT_TRUE(HasVertexAt(*doc, p.x, p.y));
            EXPECT_TRUE(doc->IsModified());
        } else {
            EXPECT_TRUE(stillOpen);
            EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(30022)});
            EXPECT_EQ(doc->nodes.GetCount(), 1);
            EXPECT_FALSE(doc->IsModified());
        }
    }
}

TEST_F(CopyMoveDialogTest, MirrorMakesOneCopyWhateverTheCountSays) {
    auto doc = ModelWithSelectedVertex(0.5f, 3);
    test_support::ModalScript::Run({
        [&] {
            // The count is typed while its field is still shown, before the mirror kind hides it.
            // The 3 must then have no effect on the number of copies.
            Type(1179, "3");
            Choose(1038);
        },
        [&] {
            EXPECT_FALSE(Item(1179)->IsWindowVisible());
            EXPECT_TRUE(Shown(1160) && Shown(1161) && Shown(1181));
            EXPECT_FALSE(Item(1178)->IsWindowVisible());
            // One string resource holds several label texts, one to a line; the label has to show
            // the line picked for mirroring.
            EXPECT_EQ(Item(32855)->GetWindowText(), GetTextLine(LoadResString(32855), 3));
            // The mirror line x = 2: through (2, 0) at 90 degrees.
            Type(1160, "2");
            Type(1161, "0");
            Type(1181, "90");
            PressOk();
        },
    });
    EXPECT_TRUE(CopySelectionWithDialog(*doc, GroupedContext()));
    EXPECT_EQ(doc->nodes.GetCount(), 2);
    // Reflected in x = 2 the vertex keeps its y and gets x = 2 × 2 - 0.5 = 3.5.
    EXPECT_TRUE(HasVertexAt(*doc, 3.5, 3));
}

TEST_F(CopyMoveDialogTest, PolarEntryTakesRadiusAndAngle) {
    auto doc = ModelWithSelectedVertex(1, 0);
    // The coordinate settings belong to the document and are changed before the dialog opens,
    // since its labels and the conversion of the typed numbers follow them.
    doc->coordinates.polar = true;
    doc->coordinates.lengthUnit = 1;  // millimetre
    test_support::ModalScript::Run({
        [&] {
            EXPECT_EQ(Item(1048)->GetWindowText(), "(mm)");
            EXPECT_EQ(Item(1045)->GetWindowText(), "(" + LoadResString(810) + ")");
            EXPECT_EQ(Item(32850)->GetWindowText(), "Shift &radius:");
            // 2000 mm at 90 degrees: (0, 2) metres.
            Type(1176, "2000");
            Type(1177, "90");
            Type(1179, "1");
            PressOk();
        },
    });
    EXPECT_TRUE(CopySelectionWithDialog(*doc, GroupedContext()));
    EXPECT_EQ(doc->nodes.GetCount(), 2);
    // The shift is added to the vertex: (1, 0) + (0, 2) = (1, 2). A length taken as metres would
    // land 2000 away, and an angle left unused would put the image on the x axis.
    EXPECT_TRUE(HasVertexAt(*doc, 1, 2));
}

TEST_F(CopyMoveDialogTest, MoveOffersScalingAndRemembersTheRotationOfACopy) {
    auto doc = ModelWithSelectedVertex(2, 0);
    // A rotation copy: one copy turned 90 degrees about the origin.
    test_support::ModalScript::Run({
        [&] { Choose(1037); },
        [&] {
            EXPECT_TRUE(Shown(1160) && Shown(1161) && Shown(1178) && Shown(1179));
            EXPECT_FALSE(Item(1176)->IsWindowVisible());
            Type(1160, "0");
            Type(1161, "0");
            Type(1178, "90");
            Type(1179, "1");
            PressOk();
        },
    });
    EXPECT_TRUE(CopySelectionWithDialog(*doc, GroupedContext()));
    // A quarter turn about the origin takes (2, 0) to (0, 2).
    EXPECT_TRUE(HasVertexAt(*doc, 0, 2));

    // The move dialog opens on the rotation with the same centre and angle;
    // it offers scaling, not mirroring. A factor of 0 is refused; 2 is
    // taken and moves the selection (the copy at (0, 2)) to (0, 4).
    CopyMoveData move = CopyMoveData::ForMove(doc->coordinates);
    EXPECT_EQ(move.kind, CopyMoveData::kRotate);
    EXPECT_EQ(move.angle, 90.0);
    test_support::ModalScript::Run({
        [&] {
            EXPECT_EQ(Dialog()->GetWindowText(), "Move");
            EXPECT_EQ(Item(1178)->GetWindowText(), "90");
            EXPECT_FALSE(Item(1038)->IsWindowVisible());
            EXPECT_FALSE(Item(1179)->IsWindowVisible());
            Choose(1040);
        },
        [&] {
            EXPECT_TRUE(Shown(1180));
            Type(1180, "0");
            PressOk();
        },
        [&] {
            // The message of the refused 0 is checked one step later, when the dialog has taken
            // control again. Typing 2 into the same dialog shows that a refusal does not end the
            // entry.
            EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(30021)});
            Type(1180, "2");
            PressOk();
        },
    });
    EXPECT_TRUE(MoveSelectionWithDialog(*doc, GroupedContext()));
    EXPECT_TRUE(HasVertexAt(*doc, 0, 4));
    // The original vertex is still at (2, 0): after the copy the selection lies on the image, and
    // the move touches only that.
    EXPECT_TRUE(HasVertexAt(*doc, 2, 0));
    // A scaling move leaves the copy dialog's settings alone.
    EXPECT_EQ(CopyMoveData::ForCopy(doc->coordinates).kind, CopyMoveData::kRotate);
    EXPECT_EQ(CopyMoveData::ForMove(doc->coordinates).kind, CopyMoveData::kScale);
}

TEST_F(CopyMoveDialogTest, CancelAndZeroTranslationChangeNothing) {
    struct Row {
        const char* name;
        std::function<void()> finish;
    };
    const Row rows[] = {
        {"Escape", [] { PressEscape(); }},
        {"zero vector", [] { PressOk(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = ModelWithSelectedVertex(1, 0);
        test_support::ModalScript::Run({[&] {
            // The keys go to the focused control, so the focus is put into a field of the dialog
            // first. No number is typed, and OK therefore finishes with the shift of the reset
            // settings, (0, 0).
            Item(1176)->SetFocus();
            row.finish();
        }});
        EXPECT_FALSE(CopySelectionWithDialog(*doc, GroupedContext()));
        EXPECT_EQ(doc->nodes.GetCount(), 1);
        // Neither way out may leave an undo step behind, since the model did not change. OK on a
        // zero shift also closes the dialog without a message step, unlike a refused number.
        EXPECT_FALSE(doc->OnUpdateUndo().enabled);
    }
}

TEST_F(CopyMoveDialogTest, ModelFormatTravelsThroughTheClipboard) {
    // Registering a clipboard format by name gives the same number each time, and Windows takes
    // such numbers from 0xC000 upwards.
    EXPECT_EQ(GetModelClipboardFormat(), GetModelClipboardFormat());
    EXPECT_GE(GetModelClipboardFormat(), 0xC000u);
    auto source = ModelWithSelectedVertex(1, 2);
    ASSERT_TRUE(CopyModelSelectionToClipboard(*source, GroupedContext()));
    EXPECT_TRUE(IsModelPayloadOnClipboard());

    // Into an empty model the geometry lands where it was.
    auto empty = std::make_unique<CModelDocImpl>();
    empty->OnNewDocument();
    std::string error;
    ASSERT_TRUE(PasteModelFromClipboard(*empty, GroupedContext(), &error)) << error;
    EXPECT_TRUE(HasVertexAt(*empty, 1, 2));

    // A damaged block on the clipboard is refused with its reason.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying removes the valid block copied above, so the next paste can meet only the damaged
    // one.
    EmptyClipboard();
    SetClipboardData(GetModelClipboardFormat(), ClipboardBytes(30, 0));
    CloseClipboard();
    auto target = std::make_unique<CModelDocImpl>();
    target->OnNewDocument();
    EXPECT_FALSE(PasteModelFromClipboard(*target, GroupedContext(), &error));
    EXPECT_FALSE(error.empty());
    // A refused paste must be all or nothing: no partly read geometry in the model and no step in
    // the undo history.
    EXPECT_EQ(target->nodes.GetCount(), 0);
    EXPECT_FALSE(target->OnUpdateUndo().enabled);
}

}  // namespace
