// The dialog engine driven as a user drives it: a number field that holds
// a refused value keeps the focus and warns once per attempt to leave it,
// OK keeps the dialog open, Cancel closes it; the help context is saved and
// restored exactly once however the dialog ends.

#include "ui/cv_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/win/modal_script.h"
#include "ui/help_context.h"
#include "ui/number_edits.h"

namespace {

constexpr UINT kTemplate = 1149;  // edits 1312, 1313, 1310; OK and Cancel
constexpr int kWidthEdit = 1312;
constexpr int kHeightEdit = 1313;

// A dialog with a float field that must lie in 12..32767.
class FloatDialog : public CCVDialog {
  public:
    // value is declared before m_edit, so it already holds 640 when the edit is given its address.
    // The edit writes through that pointer, which is why the tests can read dialog.value after
    // DoModal has returned.
    FloatDialog() : CCVDialog(kTemplate), m_edit(&value) {}
    bool OnInitDialog() override {
        // The template's control is attached first, so the base class initialises a dialog whose
        // m_edit is already bound to its window.
        m_edit.SubclassDlgItem(kWidthEdit, this);
        return CCVDialog::OnInitDialog();
    }
    bool OnCommand(WPARAM wParam, LPARAM lParam) override {
        // Just the text changes of the width field are handled here; OK, Cancel and the other
        // controls' messages go on to the base class.
        if (LOWORD(wParam) == kWidthEdit && HIWORD(wParam) == EN_CHANGE) {
            // The edit read the text already (reflection); the dialog adds
            // its own range.
            m_validation.invalid = m_edit.GetErrorText(&m_validation.errorText);
            // The range is checked only for text the edit accepted, because refused text leaves
            // the previous number in value. Typing 5 parses but fails here, since 5 < 12; "1e3"
            // gives 1000 and passes, and invalid stays 0.
            if (!m_validation.invalid && (value < 12 || value > 32767)) {
                m_validation.invalid = 1;
                m_validation.errorText = "out of range";
            }
            // The id is stored for accepted text too, so invalid alone tells whether the field is
            // refused.
            m_validation.invalidControl = kWidthEdit;
            return true;
        }
        return CCVDialog::OnCommand(wParam, lParam);
    }
    std::function<void()> onInit;
    // The starting number lies inside 12..32767, so the dialog opens with a valid field, and a
    // refused text can be recognised by value still being 640.
    float value = 640;

  private:
    CEditFloat m_edit;
};

class DialogEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        SetHelpContext(&context);
        context.SetContext(0x20000 + 7);  // the frame's topic
    }
    void TearDown() override {
        SetHelpContext(nullptr);
        WinApp::PumpUntilIdle();
    }
    // The steps run while DoModal blocks the test body, so a script has to be handed over before
    // the DoModal it drives. The steps capture locals by reference; these must live until the
    // dialog has ended.
    static void Script(std::vector<std::function<void()>> steps) {
        test_support::ModalScript::Run(std::move(steps));
    }

    CEmbeddedHelpContext context;
    std::vector<std::string> boxes;
    // Answers each message box at once with OK, so no box waits for a user, and keeps its text for
    // counting. boxes is declared earlier and so outlives the presenter that writes to it.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

TEST_F(DialogEngineTest, ARefusedNumberKeepsTheFocusAndWarnsOncePerAttempt) {
    FloatDialog dialog;
    CWnd* width = nullptr;
    CWnd* height = nullptr;
    Script({
        [&] {
            EXPECT_EQ(context.GetContext(), 0x20000u + kTemplate);
            width = dialog.GetDlgItem(kWidthEdit);
            height = dialog.GetDlgItem(kHeightEdit);
            EXPECT_EQ(width->GetWindowText(), "640");
            width->SetFocus();
            // Selecting the whole text makes the typed letters replace "640" instead of being
            // inserted into it.
            width->SendMessage(EM_SETSEL, 0, -1);
            InputSim::TypeText(width, "abc");
        },
        [&] {
            EXPECT_EQ(dialog.value, 640.0f) << "a refused text leaves the value";
            InputSim::Click(height, CPoint(3, 3));
        },
        [&] {
            // The focus came back, with the whole text selected, and the
            // warning was shown once.
            EXPECT_EQ(CWnd::GetFocus(), width);
            EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(kIdsInvalidNumber)});
            // A second attempt warns again.
            InputSim::Click(height, CPoint(3, 3));
        },
        [&] {
            EXPECT_EQ(boxes.size(), 2u);
            EXPECT_EQ(CWnd::GetFocus(), width);
            // OK reports instead of closing.
            InputSim::PressKey(width, VK_RETURN);
        },
        [&] {
            // Enter neither closed the dialog nor gave the help context back; the Escape below
            // needs the window to be still open.
            EXPECT_TRUE(dialog.IsWindowVisible());
            EXPECT_EQ(context.GetContext(), 0x20000u + kTemplate);
            InputSim::PressKey(width, VK_ESCAPE);
        },
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Escape ended the dialog although the field still held "abc", and the last accepted number
    // survived.
    EXPECT_EQ(dialog.value, 640.0f);
    EXPECT_EQ(context.GetContext(), 0x20007u);
    EXPECT_EQ(context.GetDepth(), 0u);
}

TEST_F(DialogEngineTest, AValidNumberIsTakenAndTheContextComesBackOnce) {
    struct Row {
        const char* name;
        std::function<void(FloatDialog&)> close;
        std::intptr_t result;
    };
    const Row rows[] = {
        {"OK", [](FloatDialog& d) { InputSim::PressKey(d.GetDlgItem(kWidthEdit), VK_RETURN); },
         IDOK},
        {"Cancel", [](FloatDialog& d) { d.GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK); }, IDCANCEL},
        {"close box", [](FloatDialog& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FloatDialog dialog;
        Script({
            [&] {
                CWnd* width = dialog.GetDlgItem(kWidthEdit);
                width->SetFocus();
                width->SendMessage(EM_SETSEL, 0, -1);
                InputSim::TypeText(width, "1e3");
            },
            [&] { row.close(dialog); },
        });
        EXPECT_EQ(dialog.DoModal(), row.result);
        // This holds for the Cancel and close box rows as well: cancelling does not roll the
        // variable back to 640.
        EXPECT_EQ(dialog.value, 1000.0f) << "the edit writes the variable as the user types";
        EXPECT_EQ(context.GetContext(), 0x20007u);
        EXPECT_EQ(context.GetDepth(), 0u);
    }
    // boxes collects over the whole loop, so one check at the end covers the three ways of
    // closing.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DialogEngineTest, AModelessDialogDestroyedWithoutClosingGivesTheContextBack) {
    {
        FloatDialog dialog;
        ASSERT_TRUE(dialog.Create(kTemplate));
        EXPECT_EQ(context.GetContext(), 0x20000u + kTemplate);
        EXPECT_EQ(context.GetDepth(), 1u);
        // Neither OK nor Cancel runs here, so the saved context has to come back through the
        // window's destruction. The scope then ends before the checks, so the destructor has had
        // its turn too.
        dialog.DestroyWindow();
    }
    EXPECT_EQ(context.GetContext(), 0x20007u);
    EXPECT_EQ(context.GetDepth(), 0u);
}

TEST_F(DialogEngineTest, NestedDialogsRestoreEachOthersContexts) {
    FloatDialog outer;
    FloatDialog inner;
    std::uint32_t seenInside = 0, seenAfterInner = 0;
    Script({
        [&] {
            // The inner script is queued from inside the outer dialog's step, just before the
            // inner DoModal that consumes it. That call returns only when the inner dialog is
            // closed, and the outer step then goes on.
            Script({
                [&] { seenInside = context.GetContext(); },
                [&] { inner.GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK); },
            });
            inner.DoModal();
            seenAfterInner = context.GetContext();
            outer.GetDlgItem(IDCANCEL)->SendMessage(BM_CLICK);
        },
    });
    outer.DoModal();
    EXPECT_EQ(seenInside, 0x20000u + kTemplate);
    // Both dialogs use one template, so their ids are equal. An inner dialog that restored one
    // level too many would show up here as 0x20007.
    EXPECT_EQ(seenAfterInner, 0x20000u + kTemplate);
    EXPECT_EQ(context.GetContext(), 0x20007u);
    EXPECT_EQ(context.GetDepth(), 0u);
}

TEST(HelpContext, SaveRestoreAndMapping) {
    CEmbeddedHelpContext context;
    context.Pop();
    EXPECT_EQ(context.GetContext(), 0u) << "restoring with nothing saved changes nothing";
    context.SetContext(0x20010);
    context.SetContext(CEmbeddedHelpContext::kPaneFrameId);
    EXPECT_EQ(context.GetContext(), 0x20010u) << "the pane never follows itself";
    context.Push();
    context.SetContext(0x20485);
    EXPECT_EQ(context.Pop(), 0x20010u);
    EXPECT_EQ(context.GetContext(), 0x20010u);

    struct Row {
        std::uint32_t id;
        int mode;
        std::uint32_t mapped;
    };
    // Mode 1 replaces the part above the low 16 bits with 0x70000 and mode 3 with 0x80000; mode 2
    // leaves the id alone. 0x70001 in mode 3 gives 0x80001, so the high part is replaced and not
    // added to. 0x90000 stays as it is even in mode 1.
    const Row rows[] = {
        {0x20485, 1, 0x70485}, {0x20485, 3, 0x80485}, {0x20485, 2, 0x20485},
        {0x00042, 1, 0x70042}, {0x90000, 1, 0x90000}, {0x70001, 3, 0x80001},
    };
    for (const Row& row : rows) {
        CEmbeddedHelpContext c;
        c.SetContext(row.id);
        EXPECT_EQ(c.MapContext(row.mode), row.mapped) << std::hex << row.id << " mode " << row.mode;
    }
}

}  // namespace
