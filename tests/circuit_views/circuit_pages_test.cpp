// The property pages of the circuit editor, opened from the editor with its
// properties command and worked as a user does: typed values checked as
// they are typed (non-positive numbers refused with 30024), names and
// labels checked when the page is left, the phase row shown only where a
// phase means something, the selection page, and the undo depth dialog.

#include "circuit/views/circuit_pages.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "circuit/circuit_undo.h"
#include "circuit/views/circuit_undo_dialog.h"
#include "platform/win/controls.h"
#include "platform/win/property_sheet.h"
#include "problem/circuit_block_check.h"
#include "problem/problem_doc.h"
#include "tests/circuit_views/circuit_window_fixture.h"

namespace {

using namespace circuit_views_test;
namespace Cmd = CircuitCommand;
namespace Ids = CircuitPageIds;
using Element = CircuitFileElement;

// The sheet is modal, so the command that opens it does not return until it is closed. The tests
// therefore hand over their actions as steps that run inside the sheet, and carry results out
// through captured variables.
class CircuitPagesTest : public CircuitWindowTest {
  protected:
    // The open sheet (or dialog): the modal window that runs.
    static CWnd* Sheet() {
        // Null when no modal window runs and also when several do, as when a message box lies over
        // the sheet. The callers use that to tell whether the sheet is still open.
        const std::vector<CWnd*> modal = WinApp::RunningModalWindows();
        return modal.size() == 1 ? modal.front() : nullptr;
    }
    static CWnd* Item(int id) {
        CWnd* sheet = Sheet();
        if (sheet == nullptr) return nullptr;
        // The controls belong to the pages, which are children of the sheet, so each page is asked
        // in turn.
        for (CWnd* page = sheet->GetWindow(GW_CHILD); page != nullptr;
             page = page->GetWindow(GW_HWNDNEXT)) {
            // Hidden pages are passed over: a control counts as present only if its page is
            // showing. The tab control is a child of the sheet too but is no page.
            if (!page->IsWindowVisible() || page->GetDlgCtrlID() == kSheetTabId) continue;
            if (CWnd* control = page->GetDlgItem(id)) return control;
        }
        return nullptr;
    }
    static std::string Text(int id) {
        CWnd* w = Item(id);
        // A marker text instead of an empty one keeps an absent control apart from a control that
        // is there and empty.
        return w != nullptr ? w->GetWindowText() : "<missing>";
    }
    static void Type(int id, const std::string& text) {
        CWnd* box = Item(id);
        // A failed assertion leaves just this helper. The calling step goes on, so it has to cope
        // with nothing having been typed.
        ASSERT_NE(box, nullptr) << id;
        box->SetFocus();
        // The range from 0 to -1 selects the whole text, so what is typed replaces the old value
        // instead of being added to it.
        box->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(box, text);
    }
    static void TypeInBox(int id, const std::string& text) {
        CWnd* box = Item(id);
        ASSERT_NE(box, nullptr) << id;
        box->SetFocus();
        // A combo box takes both ends of the range packed in the last parameter, unlike an edit
        // control, which is why this helper is separate from Type.
        box->SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
        InputSim::TypeText(box, text);
    }
    // The key goes to the control that has the focus, as a user's would, so leaving a field by
    // Enter passes through its checks.
    static void PressOk() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }

    // Opens the properties of the element at `p` by a double click and
    // runs `steps` in the sheet.
    void Properties(FloatPoint p, std::vector<Step> steps) {
        // The click selects the element the command will describe. The steps are handed over
        // before the command, since no code after it runs while the sheet is open.
        ClickAt(p);
        test_support::ModalScript::Run(std::move(steps));
        Command(Cmd::kProperties);
    }
};

TEST_F(CircuitPagesTest, TheValueIsANumberAboveZeroOrAFormula) {
    struct Row {
        const char* name;
        const char* typed;
        bool refused;
        const char* kept;  // the value text after OK (refused: the old one)
    };
    // The value is kept as text: "0.010" stays as it was typed and is not shortened to 0.01. A
    // refused entry leaves the loaded "5".
    const Row rows[] = {
        {"zero", "0", true, "5"},
        {"a negative number", "-5", true, "5"},
        {"a positive number, as typed", "0.010", false, "0.010"},
        {"a formula of time", "2*t+1", false, "2*t+1"},
        {"a formula that does not parse", "2*(t", true, "5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        Load({Element::Device(1, "R1", "5", {0, 0})});
        Show();
        // Filled in by the step and checked after the sheet has closed. It starts as false, so the
        // test also fails if the step never ran.
        bool offered = false;
        std::string shownName;
        Properties({30, 2}, {[&] {
                                 shownName = Text(Ids::kName);
                                 offered = Text(Ids::kValue) == "5";
                                 Type(Ids::kValue, row.typed);
                                 PressOk();
                             },
                             [&] {
                                 // A refusal keeps the sheet open on the
                                 // value: let it go.
                                 if (Sheet() != nullptr && Item(Ids::kValue) != nullptr)
                                     PressEscape();
                             }});
        EXPECT_TRUE(offered);
        EXPECT_EQ(shownName, "R1");
        EXPECT_EQ(DeviceNamed("R1")->value, row.kept);
        // Refused input must leave no trace in the undo history, and accepted input takes one
        // step.
        EXPECT_EQ(Steps(), row.refused ? 0u : 1u);
        // The two plain numbers have to give the message for non-positive values. For the formula
        // that does not parse, the check below asks only that some message appeared.
        if (std::string(row.typed) == "0" || std::string(row.typed) == "-5") {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], LoadResString(CircuitPageText::kValuePositive));
        }
        EXPECT_EQ(boxes.empty(), !row.refused);
    }
}

TEST_F(CircuitPagesTest, NamesAreCheckedWhenThePageIsLeft) {
    struct Row {
        const char* name;
        const char* typed;
        unsigned message;  // 0: accepted
        const char* result;
    };
    // The last row types seventeen letters, A to Q, and sixteen remain, A to P. The box stops the
    // extra letter, so there is no message to expect.
    const Row rows[] = {
        {"another device's name is refused", "C1", CircuitPageText::kNameTaken, "R1"},
        {"a block's name is accepted", "Copper", 0, "Copper"},
        {"an empty name is refused", "   ", CircuitPageText::kEnterName, "R1"},
        {"spaces around a name go", "  R7 ", 0, "R7"},
        {"a seventeenth character cannot be typed", "ABCDEFGHIJKLMNOPQ", 0, "ABCDEFGHIJKLMNOP"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        Load({Element::Device(1, "R1", "5", {0, 0}), Element::Device(3, "C1", "1", {0, 100}),
              Element::Device(6, "Copper", "", {0, 200})});
        Show();
        Properties({30, 2}, {[&] {
                                 Type(Ids::kName, row.typed);
                                 PressOk();
                             },
                             [&] {
                                 if (Sheet() != nullptr && Item(Ids::kName) != nullptr) {
                                     // A refused name puts the focus back in its box, ready for
                                     // correction. Escape then closes the sheet without the
                                     // change.
                                     EXPECT_EQ(CWnd::GetFocus(), Item(Ids::kName));
                                     PressEscape();
                                 }
                             }});
        if (row.message != 0) {
            ASSERT_EQ(boxes.size(), 1u);
            // The message is built with the text exactly as typed, including the three spaces of
            // the empty name.
            EXPECT_EQ(boxes[0], FormatResString(row.message, {std::string(row.typed)}));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // Looked up by index, because the name is what may have changed.
        const CCircDevice* device = doc->GetDevice(0);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->name, row.result);
    }
}

TEST_F(CircuitPagesTest, ThePhaseShowsForSourcesOfACProblemsAndOfCircuitsNoProblemUses) {
    struct Row {
        const char* name;
        std::int32_t code;
        int problemKind;  // -1: no problem uses the circuit
        bool phase;
    };
    // The source rows differ in the problem's kind, and the last row has a device for which a
    // phase has no meaning even when no problem rules it out.
    const Row rows[] = {
        {"a voltage source of a transient magnetic problem", 4, 7, false},
        {"a voltage source of an AC magnetic problem", 4, 6, true},
        {"a current source without a problem", 5, -1, true},
        {"a resistor without a problem", 1, -1, false},
    };
    // The circuit's pages learn the problem's kind as the program wires them.
    InstallCircuitBlockCheck();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        CProblemDoc problem;
        // A local object, like the circuit used for the clipboard test: it must not delete itself.
        problem.m_bAutoDelete = false;
        // A kind of -1 is a mark of this table and not a real value. The problem then gets 0 and
        // is never attached to the circuit.
        problem.m_nKind = row.problemKind < 0 ? 0 : row.problemKind;
        if (row.problemKind >= 0) doc->SetCurrentProblem(&problem);
        Load({Element::Device(row.code, "S1", "10", {0, 0})});
        // Set after loading and before the sheet opens, so the page has a phase to keep or to
        // drop.
        doc->GetDevice(0)->third = "45";
        Show();
        bool shown = false;
        Properties({30, 2}, {[&] {
                       CWnd* phase = Item(Ids::kPhase);
                       // Either way of leaving the row out is accepted: no such control on the
                       // page, or one that is hidden.
                       shown = phase != nullptr && phase->IsWindowVisible();
                       PressOk();
                   }});
        EXPECT_EQ(shown, row.phase);
        // A source whose phase does not show keeps none.
        EXPECT_EQ(doc->GetDevice(0)->third, row.phase ? "45" : "0");
        // Detached before the problem goes out of scope at the end of this pass, so the circuit
        // does not keep a pointer to a destroyed object.
        doc->SetCurrentProblem(nullptr);
    }
}

TEST_F(CircuitPagesTest, ABlocksLabelMustBeGivenAndUnique) {
    struct Row {
        const char* name;
        const char* typed;
        // A finished string instead of a message number, because one of the messages takes the
        // label as an argument and the other takes none.
        std::string message;  // empty: accepted
        const char* result;
    };
    // Labels must differ among blocks only, so the name of a resistor is free to use. The single
    // space shows that blanks alone count as empty.
    const Row rows[] = {
        {"another block's label", "Iron", FormatResString(CircuitPageText::kBlockExists, {"Iron"}),
         "Copper"},
        {"an empty label", " ", LoadResString(CircuitPageText::kEnterLabel), "Copper"},
        {"a resistor's name may be a block's label", "R1", "", "R1"},
        {"a seventeenth character cannot be typed", "ABCDEFGHIJKLMNOPQ", "", "ABCDEFGHIJKLMNOP"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        Load({Element::Device(6, "Copper", "", {0, 0}), Element::Device(6, "Iron", "", {0, 100}),
              Element::Device(1, "R1", "1", {0, 200})});
        Show();
        std::string note;
        Properties({30, 2}, {[&] {
                                 note = Text(Ids::kNote);
                                 // The label is typed into a combo box, which needs the other way
                                 // of selecting its text.
                                 TypeInBox(Ids::kLabel, row.typed);
                                 PressOk();
                             },
                             [&] {
                                 if (Sheet() != nullptr && Item(Ids::kLabel) != nullptr)
                                     PressEscape();
                             }});
        // Without a problem the page says the labels cannot be listed.
        EXPECT_EQ(note, LoadResString(CircuitPageText::kNoProblem));
        if (row.message.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            // The count is asserted before the first message is read, so a missing one fails here
            // and not by reading past the end.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], row.message);
        }
        EXPECT_EQ(doc->GetDevice(0)->name, row.result);
    }
}

TEST_F(CircuitPagesTest, SeveralElementsShowTheSelectionPageAndChangeNothing) {
    Load({Element::Device(1, "R1", "1", {0, 0}), Element::Wire({0, 60}, {60, 60})});
    Show();
    Command(Cmd::kSelectAll);
    ASSERT_EQ(view->CountSelected(), 2);
    std::string shown;
    bool focused = false;
    test_support::ModalScript::Run({[&] {
        // Read while the sheet is open, because its controls are gone once the command returns.
        shown = Text(Ids::kSelectionText);
        // The keys go to the sheet at once.
        focused = CWnd::GetFocus() != nullptr && CWnd::GetFocus()->GetTopLevelParent() == Sheet();
        // If the focus were elsewhere, Enter would not reach the sheet and the command would never
        // return. The other branch ends the modal loop directly, so the test fails at the check
        // below instead of hanging.
        if (focused)
            PressOk();
        else
            WinApp::EndModalLoop(Sheet(), IDCANCEL);
    }});
    Command(Cmd::kProperties);
    EXPECT_TRUE(focused);
    EXPECT_EQ(shown, FormatResString(CircuitPageText::kSelectedCount, {2}));
    // The sheet was closed with OK, not Escape, so this shows that confirming the page records
    // nothing.
    EXPECT_EQ(Steps(), 0u);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(CircuitPagesTest, TheUndoDepthIsSetInItsDialog) {
    Load({});
    Show();
    struct Row {
        const char* name;
        const char* typed;
        bool ok;
        int depth;
    };
    // The rows build on each other: after Cancel the depth must still be the 2 that the first row
    // set, not the 7 that was typed.
    const Row rows[] = {
        {"2 taken", "2", true, 2},
        {"Cancel keeps it", "7", false, 2},
        {"0 taken", "0", true, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test_support::ModalScript::Run({[&] {
            CWnd* dialog = Sheet();
            // Inside the step a failed assertion ends the step and not the test.
            ASSERT_NE(dialog, nullptr);
            CWnd* edit = dialog->GetDlgItem(CCircUndoSettingsDlg::kDepthId);
            ASSERT_NE(edit, nullptr);
            edit->SetFocus();
            edit->SendMessage(EM_SETSEL, 0, -1);
            InputSim::TypeText(edit, row.typed);
            if (row.ok)
                PressOk();
            else
                PressEscape();
        }});
        Command(Cmd::kUndoDepth);
        EXPECT_EQ(doc->GetUndoManager().GetDepth(), row.depth);
    }
    // Depth 0 keeps one step: two placements, one undo, nothing more.
    Command(Cmd::kPlaceFirst);
    // The two clicks are far enough apart that the second does not hit the first resistor and adds
    // another one.
    ClickAt({0, 0});
    ClickAt({0, 100});
    Command(Cmd::kUndo);
    // Two resistors were placed and one is undone. The other stays for good, because its step was
    // dropped when the second placement was recorded.
    EXPECT_EQ(Devices(1), 1);
    EXPECT_FALSE(State(Cmd::kUndo).m_bEnabled);
}

}  // namespace
