// The vertex dialog worked as a user works it: points typed, Add (Enter)
// pressed several times, Close; the vertices it made, one undo step each,
// polar entry in millimetres and degrees, refused numbers.

#include "model/views/model_nodes_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/model_records.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/model_views/model_edit_fixture.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"
#include "ui/number_edits.h"

namespace {

using namespace ModelSpace;
using namespace ModelOnlySpace;

using views_test::HasVertexAt;

class NodesDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        // A fresh document for each test, so vertex counts and undo steps start from nothing. As a
        // fixture member it outlives the dialogs, which are given a reference to it.
        doc = std::make_unique<CModelDocImpl>();
        doc->OnNewDocument();
    }
    void TearDown() override { WinApp::PumpUntilIdle(); }

    static CWnd* Dialog() {
        // Same climb from the focus window to the dialog; it needs an open dialog that holds the
        // focus.
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr && w->GetParent() != nullptr) w = w->GetParent();
        return w;
    }
    static CWnd* Item(int id) { return Dialog()->GetDlgItem(id); }
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        edit->SetFocus();
        // Without the selection, the second point's text would be added to the first point's
        // number still in the edit.
        edit->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(edit, text);
    }
    static void PressEnter() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }

    std::unique_ptr<CModelDocImpl> doc;
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        // Messages are collected and answered with OK at once, so a refused number cannot block
        // the script.
        boxes.push_back(text);
        return kIdOk;
    }};
};

TEST_F(NodesDialogTest, EachAddPutsOneVertexAndTheDialogStaysOpen) {
    NodesDialog dialog(*doc, views_test::InteractiveContext());
    std::vector<std::string> captions;
    bool openAfterFirst = false;
    // Each Enter ends its own step, so the following step sees what the dialog looks like after
    // that Add.
    test_support::ModalScript::Run({
        [&] {
            for (int id : {35040, 1048, 35041, 1045}) captions.push_back(Item(id)->GetWindowText());
            Type(1176, "1");
            Type(1177, "2");
            PressEnter();
        },
        [&] {
            openAfterFirst = Dialog() != nullptr && Dialog()->IsWindowVisible();
            Type(1176, "-3");
            Type(1177, "0.5");
            PressEnter();
        },
        [&] {
            // The same point again adds nothing.
            PressEnter();
        },
        [&] { PressEscape(); },
    });
    // Closing returns IDCANCEL although vertices were added; they are already in the document and
    // closing does not take them back.
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(captions, (std::vector<std::string>{"&x:", "(m)", "&y:", "(m)"}));
    EXPECT_TRUE(openAfterFirst);
    // Three Enters but two vertices, as the repeated point (-3, 0.5) is not counted.
    EXPECT_EQ(dialog.AddedCount(), 2);
    EXPECT_EQ(doc->nodes.GetCount(), 2);
    EXPECT_TRUE(HasVertexAt(*doc, 1, 2));
    EXPECT_TRUE(HasVertexAt(*doc, -3, 0.5));
    EXPECT_TRUE(doc->IsModified());
    // One undo step per vertex.
    ASSERT_TRUE(doc->Undo());
    // Undo takes the newest vertex first and leaves (1, 2) in place.
    EXPECT_FALSE(HasVertexAt(*doc, -3, 0.5));
    EXPECT_TRUE(HasVertexAt(*doc, 1, 2));
    ASSERT_TRUE(doc->Undo());
    EXPECT_FALSE(HasVertexAt(*doc, 1, 2));
    // A third undo finds nothing, which also proves that the repeated point left no empty undo
    // step behind.
    EXPECT_FALSE(doc->Undo());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(NodesDialogTest, PolarEntryTakesRadiusAndDegreesInTheLengthUnit) {
    // The entry mode and unit come from the document, so they are set before the dialog is built
    // on it.
    doc->coordinates.polar = true;
    doc->coordinates.lengthUnit = 1;  // millimetre
    NodesDialog dialog(*doc, views_test::InteractiveContext());
    std::string radiusUnit, angleUnit;
    test_support::ModalScript::Run({[&] {
        // The same two labels that both read "(m)" for x and y now differ: only the radius has a
        // length unit.
        radiusUnit = Item(1048)->GetWindowText();
        angleUnit = Item(1045)->GetWindowText();
        // 2000 mm at 90 degrees: (0, 2) metres.
        Type(1176, "2000");
        Type(1177, "90");
        // The Enter is handled before PressKey returns, so Escape can follow in the same step
        // without losing the vertex.
        PressEnter();
        PressEscape();
    }});
    dialog.DoModal();
    EXPECT_EQ(radiusUnit, "(mm)");
    EXPECT_EQ(angleUnit, "(" + LoadResString(810) + ")");
    ASSERT_EQ(doc->nodes.GetCount(), 1);
    EXPECT_TRUE(HasVertexAt(*doc, 0, 2));
}

TEST_F(NodesDialogTest, ARefusedNumberIsReportedAndAddsNothing) {
    NodesDialog dialog(*doc, views_test::InteractiveContext());
    test_support::ModalScript::Run({
        [&] {
            // A number followed by a unit is refused as a whole; the leading 1 is not used.
            Type(1176, "1 mm");
            PressEnter();
        },
        [&] {
            Type(1176, "1");
            PressEnter();
        },
        [&] { PressEscape(); },
    });
    dialog.DoModal();
    // One message for two Enters: the corrected number passes silently.
    EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(kIdsInvalidNumber)});
    ASSERT_EQ(doc->nodes.GetCount(), 1);
    // The second coordinate was not typed, and it counts as 0, giving (1, 0).
    EXPECT_TRUE(HasVertexAt(*doc, 1, 0));
}

}  // namespace
