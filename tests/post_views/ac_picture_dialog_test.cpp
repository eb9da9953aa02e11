// The AC picture settings dialog worked as a user works it: a layer switched
// off disables the controls only it uses, and "Automatic" fills the one
// value edit that has the focus, at the phase typed in the dialog.

#include "post/eddy/views/ac_picture_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "post/eddy/local_value_codes.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"

namespace {

using ShowSpaceEddy::AcPictureDialogContext;
using ShowSpaceEddy::AcPictureDialogValues;
using ShowSpaceEddy::AcPictureSettings;
using AcDlg = ShowSpaceEddy::CViewDialogHE;

// Problem kind 6 is also the last argument of every MakeLocalValueCode call below, so the tests
// compute the same codes the dialog works with. No automatic function is set here; a test that
// needs one assigns it to its own context before it builds the dialog.
AcPictureDialogContext AcDialogContext() {
    AcPictureDialogContext c;
    c.problemKind = 6;
    c.quantityName = [](int q) { return "Quantity " + std::to_string(q); };
    c.quantityUnit = [](int q) { return "u" + std::to_string(q); };
    return c;
}

// The colour map and the isolines at the phase; no vectors.
AcPictureDialogValues AcDialogStart() {
    // Every number here is exact in binary (0.5, 1.5, 0.25, 2, 3), so the tests can compare the
    // floats that come back with EXPECT_EQ and no tolerance.
    AcPictureDialogValues v;
    v.layers = ShowSpaceEddy::kAcLayerColourMap | ShowSpaceEddy::kAcLayerIsolines;
    v.colourCode = ShowSpaceEddy::MakeLocalValueCode(0, 2, 6);  // |A|
    v.settings.levels = 12;
    // Ranges are kept per value code: index 0 is the minimum, index 1 the maximum. Only the code
    // shown at opening gets one here.
    v.settings.range[v.colourCode][0] = 0.5f;
    v.settings.range[v.colourCode][1] = 1.5f;
    v.settings.isolineStep = 0.25f;
    v.settings.gridStep = 2.0f;
    v.settings.vectorScale[0] = 3.0f;
    v.phaseDegrees = 10.0;
    return v;
}

// DoModal does not return until the dialog closes, so the tests work it from script steps that run
// meanwhile. The helpers are static and find the dialog anew from the focus on each call, so a
// step needs no pointer to it.
class AcPictureDialogTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no dialog is opened without
    // the offscreen platform.
    void SetUp() override { ASSERT_TRUE(views_test::UseOffscreenPlatform()); }
    // Messages still queued after a dialog has closed are handled here, before they can reach the
    // next test.
    void TearDown() override { WinApp::PumpUntilIdle(); }

    static CWnd* Dialog() {
        // Climbs from the focused window to the first one that holds both an OK and a Cancel item.
        // The result is null when nothing has the focus or no such window is above it, which is
        // how CancelIfStillOpen recognises a dialog already closed.
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr &&
               (w->GetDlgItem(IDOK) == nullptr || w->GetDlgItem(IDCANCEL) == nullptr))
            w = w->GetParent();
        return w;
    }
    // Needs the dialog open with the focus somewhere inside it, since the result of Dialog() is
    // used unchecked.
    static CWnd* Item(int id) { return Dialog()->GetDlgItem(id); }
    static bool Enabled(int id) { return Item(id)->IsWindowEnabled(); }
    // Selecting everything first (0 to -1) makes the typed text replace the old value instead of
    // joining it. The focus stays in the edit, so whatever the dialog does when an edit is left
    // happens only at a later step.
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(edit, text);
    }
    // Clicks four pixels in from the left edge at half height, where a check box or radio button
    // has its mark, rather than in the middle of a wide control.
    static void ClickItem(int id) {
        CWnd* item = Item(id);
        CRect r;
        item->GetClientRect(&r);
        InputSim::Click(item, CPoint(r.left + 4, (r.top + r.bottom) / 2));
    }
    // Enter goes to whichever control has the focus, as from a keyboard, so it also tries a value
    // that was typed and not yet left.
    static void PressEnter() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    // A click on a list's entry, as the user picks it.
    static void ClickEntry(int id, int index) {
        // The index counts from 0, and the tests rely on entry n being quantity n. The rectangle
        // is in the list's client coordinates, as the simulated mouse calls take it. A failed
        // lookup is reported and leaves this helper only; the script goes on.
        CWnd* list = Item(id);
        list->SetFocus();
        CRect r;
        ASSERT_NE(list->SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index),
                                    reinterpret_cast<LPARAM>(&r)),
                  LB_ERR);
        const CPoint centre((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        InputSim::WindowMouseDown(list, centre);
        InputSim::WindowMouseUp(list, centre);
    }
    static std::string Text(int id) { return Item(id)->GetWindowText(); }
    // The last step of every script: a dialog that refused to close is
    // cancelled, so that the test fails instead of waiting.
    static void CancelIfStillOpen() {
        // After a normal OK there is no dialog to find and this does nothing. Otherwise Cancel
        // ends DoModal with something other than IDOK, and the tests that assert IDOK fail there.
        if (CWnd* dialog = Dialog()) dialog->SendMessage(WM_COMMAND, IDCANCEL, 0);
    }

    // Declared before the presenter, whose function writes to it: members are built in this order
    // and destroyed in reverse, so the list exists for as long as the presenter does.
    std::vector<std::string> boxes;
    // Message boxes are answered with OK at once and their text kept, so that none waits for a
    // user and a test can assert that none appeared.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

// Each layer's controls, as the switches leave them after each click.
TEST_F(AcPictureDialogTest, LayerSwitchesDisableTheControlsOnlyTheyUse) {
    // The steps add up: each click acts on the state the one before left. The two lists name the
    // controls worth checking at that point, not the whole dialog.
    struct Step {
        const char* name;
        int click;  // 0: as opened
        std::vector<int> enabled;
        std::vector<int> disabled;
    };
    // The isoline step shows the rule for shared controls: it goes dark when the isolines are
    // switched off and comes back with the isolines 90 degrees later, because either layer uses
    // it. The phase stays enabled even with the colour map off, since the layers still on need it.
    const std::vector<Step> steps = {
        {"as opened: no vectors",
         0,
         {AcDlg::kIsolineStepId, AcDlg::kQuantityListId, AcDlg::kPartId, AcDlg::kLevelsId,
          AcDlg::kMinimumId, AcDlg::kMaximumId, AcDlg::kPhaseId, AcDlg::kMeshId, AcDlg::kVectorsId,
          AcDlg::kVectors90Id},
         {AcDlg::kVectorListId, AcDlg::kVectorScaleId, AcDlg::kGridStepId}},
        {"isolines off", AcDlg::kIsolinesId, {AcDlg::kIsolines90Id}, {AcDlg::kIsolineStepId}},
        {"isolines 90 degrees later on", AcDlg::kIsolines90Id, {AcDlg::kIsolineStepId}, {}},
        {"vectors 90 degrees later on",
         AcDlg::kVectors90Id,
         {AcDlg::kVectorListId, AcDlg::kVectorScaleId, AcDlg::kGridStepId},
         {}},
        {"colour map off",
         AcDlg::kColourMapId,
         {AcDlg::kIsolineStepId, AcDlg::kVectorScaleId, AcDlg::kPhaseId},
         {AcDlg::kQuantityListId, AcDlg::kPartId, 1112, 1113, AcDlg::kLevelsId, AcDlg::kMinimumId,
          AcDlg::kMaximumId}},
    };
    AcDlg dialog(AcDialogStart(), AcDialogContext());
    std::vector<std::function<void()>> script;
    // Collected inside the steps and reported after DoModal, with the step's name and the
    // control's id, so one run shows every wrong control.
    std::vector<std::string> failures;
    for (const Step& step : steps) {
        // The step is held by reference until DoModal runs the script. That holds because it
        // refers to an element of the steps vector, which outlives the dialog, and not to
        // something local to one turn of the loop.
        script.push_back([&step, &failures] {
            if (step.click != 0) ClickItem(step.click);
            // The enabled states are read only after the messages the click caused have been
            // handled.
            WinApp::PumpUntilIdle();
            for (int id : step.enabled)
                if (!Enabled(id))
                    failures.push_back(std::string(step.name) + ": " + std::to_string(id) +
                                       " disabled");
            for (int id : step.disabled)
                if (Enabled(id))
                    failures.push_back(std::string(step.name) + ": " + std::to_string(id) +
                                       " enabled");
        });
    }
    script.push_back([] { PressEnter(); });
    script.push_back([] { CancelIfStillOpen(); });
    // Run comes before DoModal and so can only queue the steps: they look for an open dialog, and
    // there is none until the next line.
    test_support::ModalScript::Run(script);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    // The start was colour map and isolines. The clicks took both away and added the two layers 90
    // degrees later, so exactly those two remain.
    EXPECT_EQ(dialog.GetResult().layers,
              ShowSpaceEddy::kAcLayerIsolines90 | ShowSpaceEddy::kAcLayerVectors90);
}

// A number no one can read in a layer being switched off goes back to the
// value it had: the dialog closes with it.
TEST_F(AcPictureDialogTest, AnUnreadableNumberOfALayerSwitchedOffGoesBack) {
    // At the start the isolines are the only layer using the step, so switching them off disables
    // the edit while it still holds "abc".
    AcDlg dialog(AcDialogStart(), AcDialogContext());
    std::string shown;
    test_support::ModalScript::Run({
        [&] { Type(AcDlg::kIsolineStepId, "abc"); },
        [&] { ClickItem(AcDlg::kIsolinesId); },
        [&] {
            // Read before Enter, so that the old value is seen to return at the click on the layer
            // and not only when the dialog closes.
            shown = Item(AcDlg::kIsolineStepId)->GetWindowText();
            PressEnter();
        },
        [] { CancelIfStillOpen(); },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(shown, "0.25");
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_EQ(dialog.GetResult().settings.isolineStep, 0.25f);
}

// "Automatic" is offered only in the five value edits and fills the focused
// one alone; the automatic record is computed again when the phase typed in
// the dialog changes.
TEST_F(AcPictureDialogTest, AutomaticFillsOnlyTheFocusedEdit) {
    AcPictureDialogContext context = AcDialogContext();
    // One entry for each call of the automatic function, so the test can tell how often and at
    // which phase the record was computed.
    std::vector<double> phases;
    const int code = AcDialogStart().colourCode;
    // Each value set here differs from the one the dialog starts with, so any edit filled by
    // mistake shows. The grid step depends on the phase: 4.5 at 30 degrees and 9 otherwise, so a
    // record kept from phase 10 would give "9".
    context.automatic = [&phases, code](double phase) {
        phases.push_back(phase);
        AcPictureSettings s;
        s.range[code][0] = 0.125f;
        s.range[code][1] = 7.5f;
        s.isolineStep = 0.0625f;
        s.gridStep = phase == 30.0 ? 4.5f : 9.0f;
        s.vectorScale[0] = 6.0f;
        s.levels = 99;
        return s;
    };
    AcDlg dialog(AcDialogStart(), context);
    struct Offer {
        const char* name;
        int focus;
        bool offered;
    };
    std::vector<std::string> failures;
    std::string minimum, maximum, step, grid, levels;
    // They start as true, the value the checks below reject, so a step that never ran cannot pass
    // for a correct one.
    bool offeredAtOpen = true, offeredAfterClick = true, offeredAfterChoice = true;
    test_support::ModalScript::Run({
        [&] {
            offeredAtOpen = Enabled(AcDlg::kAutomaticId);
            ClickItem(AcDlg::kVectorsId);  // the vector edits become reachable
        },
        [&] {
            for (const Offer& offer :
                 {Offer{"levels", AcDlg::kLevelsId, false}, Offer{"phase", AcDlg::kPhaseId, false},
                  Offer{"minimum", AcDlg::kMinimumId, true},
                  Offer{"maximum", AcDlg::kMaximumId, true},
                  Offer{"isoline step", AcDlg::kIsolineStepId, true},
                  Offer{"grid step", AcDlg::kGridStepId, true},
                  Offer{"vector scale", AcDlg::kVectorScaleId, true}}) {
                // Levels and phase are edits too but must not offer the button, so the loop covers
                // both answers. The messages are pumped before the button is read, as its state
                // follows the focus.
                Item(offer.focus)->SetFocus();
                WinApp::PumpUntilIdle();
                if (Enabled(AcDlg::kAutomaticId) != offer.offered) failures.push_back(offer.name);
            }
            // The loop ends in the vector scale, where the button is offered, so the click on the
            // mesh box has something to take away.
            ClickItem(AcDlg::kMeshId);
        },
        [&] {
            offeredAfterClick = Enabled(AcDlg::kAutomaticId);
            // An edit that offers the button gets the focus again, so that the following click on
            // the part is tested from the offered state as well.
            Item(AcDlg::kMaximumId)->SetFocus();
        },
        // The part already chosen: a click, no edit focused, the same
        // range (another part would show its own).
        [&] { ClickItem(1113); },
        [&] {
            offeredAfterChoice = Enabled(AcDlg::kAutomaticId);
            // Makes the minimum the edit that the coming click on "Automatic" has to fill.
            Item(AcDlg::kMinimumId)->SetFocus();
        },
        [&] { ClickItem(AcDlg::kAutomaticId); },
        [&] {
            minimum = Item(AcDlg::kMinimumId)->GetWindowText();
            maximum = Item(AcDlg::kMaximumId)->GetWindowText();
            step = Item(AcDlg::kIsolineStepId)->GetWindowText();
            levels = Item(AcDlg::kLevelsId)->GetWindowText();
            // The phase is typed after the first fill and left when the next step focuses the grid
            // step, so the second fill has to use 30 instead of 10.
            Type(AcDlg::kPhaseId, "30");
        },
        [&] { Item(AcDlg::kGridStepId)->SetFocus(); },
        [&] { ClickItem(AcDlg::kAutomaticId); },
        [&] {
            grid = Item(AcDlg::kGridStepId)->GetWindowText();
            PressEnter();
        },
        [] { CancelIfStillOpen(); },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(offeredAtOpen);
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
    EXPECT_FALSE(offeredAfterClick) << "a click on a check box leaves no edit focused";
    EXPECT_FALSE(offeredAfterChoice) << "nor does a click on a part";
    EXPECT_EQ(minimum, "0.125");
    EXPECT_EQ(maximum, "1.5") << "the other end of the range stays";
    EXPECT_EQ(step, "0.25");
    EXPECT_EQ(levels, "12");
    EXPECT_EQ(grid, "4.5") << "computed at the phase typed";
    // Two calls for the whole dialog, one for each phase: the focus changes and the other clicks
    // at an unchanged phase add none.
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_EQ(phases[0], 10.0);
    EXPECT_EQ(phases[1], 30.0);
    const AcPictureSettings& result = dialog.GetResult().settings;
    EXPECT_EQ(result.range[code][0], 0.125f);
    EXPECT_EQ(result.range[code][1], 1.5f);
    // The record offered 0.0625 here, 6 for the vector scale and 99 levels. None of these was
    // asked for, so the starting values come back.
    EXPECT_EQ(result.isolineStep, 0.25f);
    EXPECT_EQ(result.gridStep, 4.5f);
    EXPECT_EQ(result.vectorScale[0], 3.0f);
    EXPECT_EQ(result.levels, 12);
    EXPECT_EQ(dialog.GetResult().phaseDegrees, 30.0);
}

// A new quantity, part or phase shows its own automatic range unless the
// user fixed that range; "Automatic" is offered whenever the range shown
// is the user's and gives it back to the program.
TEST_F(AcPictureDialogTest, ANewChoiceShowsItsOwnRangeAndAutomaticGivesItBack) {
    // Code c's automatic range at phase p: +-(c + 1 + p / 90), exact in
    // floats at the phases used here.
    AcPictureDialogContext context = AcDialogContext();
    // Every code gets a range of its own, so an edit showing another code's range is noticed. For
    // example, code 4 at phase 45 gives -5.5 to 5.5, and at phase 90 gives -6 to 6.
    context.automatic = [](double phase) {
        AcPictureSettings s;
        for (int c = 0; c < ShowSpaceEddy::kLocalValueCount; ++c) {
            s.range[c][0] = static_cast<float>(-(c + 1 + phase / 90));
            s.range[c][1] = static_cast<float>(c + 1 + phase / 90);
        }
        return s;
    };
    const auto code = [](int q, int part) { return ShowSpaceEddy::MakeLocalValueCode(q, part, 6); };
    // Whole numbers and halves: every formatting writes them alike.
    const auto shown = [](double v) {
        // %g drops trailing zeros, so 3.0 becomes "3" and 2.5 stays "2.5", to be compared with the
        // text of the edits.
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    AcPictureDialogValues start = AcDialogStart();  // |A| 0.5 .. 1.5, phase 10
    // At phase 0 the term p / 90 vanishes, and the first ranges are simply c + 1 on either side of
    // zero.
    start.phaseDegrees = 0.0;
    // A range the user fixed earlier: quantity 3's instantaneous value.
    start.fixedRange[code(3, 0)] = true;
    // Marked as fixed above, this range has to survive both the choice of quantity 3 and a change
    // of phase while it is shown.
    start.settings.range[code(3, 0)][0] = -7.0f;
    start.settings.range[code(3, 0)][1] = 7.0f;
    AcDlg dialog(start, context);

    struct Seen {
        std::string name, minimum, maximum;
        bool offered;
    };
    std::vector<Seen> seen;
    // Records both ends of the range and whether the button is offered, in script order; the
    // comparison at the end goes by position.
    const auto note = [&seen](const char* name) {
        WinApp::PumpUntilIdle();
        seen.push_back(
            {name, Text(AcDlg::kMinimumId), Text(AcDlg::kMaximumId), Enabled(AcDlg::kAutomaticId)});
    };
    // The clicks on the mesh box serve to take the focus out of an edit just typed in, without
    // touching the range. The last minimum, -20, is followed directly by Enter instead, so closing
    // has to accept a value still being edited.
    test_support::ModalScript::Run({
        [&] { ClickEntry(AcDlg::kQuantityListId, 2); },
        [&] { note("quantity 2"); },
        [&] { Type(AcDlg::kMaximumId, "12"); },
        [&] { ClickItem(AcDlg::kMeshId); },
        [&] { note("maximum typed, focus on a check box"); },
        [&] { ClickItem(AcDlg::kAutomaticId); },
        [&] { note("automatic"); },
        [&] { ClickItem(AcDlg::kPartId); },
        [&] { note("instantaneous"); },
        [&] { Type(AcDlg::kPhaseId, "90"); },
        [&] { ClickItem(AcDlg::kMeshId); },
        [&] { note("phase 90 left"); },
        [&] { ClickEntry(AcDlg::kQuantityListId, 3); },
        [&] { note("quantity 3, fixed earlier"); },
        [&] { Type(AcDlg::kPhaseId, "45"); },
        [&] { ClickItem(AcDlg::kMeshId); },
        [&] { note("phase 45 left, range fixed"); },
        [&] { ClickEntry(AcDlg::kQuantityListId, 2); },
        [&] { note("quantity 2 at 45"); },
        [&] { Type(AcDlg::kMinimumId, "-20"); },
        [&] { PressEnter(); },
        [] { CancelIfStillOpen(); },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // At phase 0 the ends are code + 1, at 90 code + 2 and at 45 code + 1.5. In the "automatic"
    // row no value edit had the focus, yet the typed 12 is gone and the range is the program's
    // again. The last row uses part 0, as the part chosen earlier stays when the quantity changes.
    const std::vector<Seen> expected = {
        {"quantity 2", shown(-(code(2, 2) + 1)), shown(code(2, 2) + 1), false},
        {"maximum typed, focus on a check box", shown(-(code(2, 2) + 1)), "12", true},
        {"automatic", shown(-(code(2, 2) + 1)), shown(code(2, 2) + 1), false},
        {"instantaneous", shown(-(code(2, 0) + 1)), shown(code(2, 0) + 1), false},
        {"phase 90 left", shown(-(code(2, 0) + 2)), shown(code(2, 0) + 2), false},
        {"quantity 3, fixed earlier", "-7", "7", true},
        {"phase 45 left, range fixed", "-7", "7", true},
        {"quantity 2 at 45", shown(-(code(2, 0) + 1.5)), shown(code(2, 0) + 1.5), false},
    };
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(seen[i].minimum, expected[i].minimum);
        EXPECT_EQ(seen[i].maximum, expected[i].maximum);
        EXPECT_EQ(seen[i].offered, expected[i].offered);
    }
    const AcPictureDialogValues& result = dialog.GetResult();
    EXPECT_EQ(result.colourCode, code(2, 0));
    EXPECT_EQ(result.phaseDegrees, 45.0);
    EXPECT_EQ(result.settings.range[code(2, 0)][0], -20.0f);
    EXPECT_TRUE(result.fixedRange[code(2, 0)]) << "typed";
    EXPECT_TRUE(result.fixedRange[code(3, 0)]) << "fixed before";
    EXPECT_FALSE(result.fixedRange[code(2, 2)]) << "given back to the program";
    // The range shown at opening was neither typed in nor marked as fixed, so it has to come back
    // unmarked.
    EXPECT_FALSE(result.fixedRange[start.colourCode]);
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
namespace {

// The user's own way through the dialog: a quantity and a part picked with
// the mouse, a phase typed and left with Tab. The range edits show each
// choice's automatic range at once, not only after OK.
TEST_F(AcPictureDialogTest, TheRangeFollowsEachChoiceAtOnce) {
    AcPictureDialogContext context = AcDialogContext();
    // Code c's automatic range at phase p: +-(c + 1 + p / 90).
    context.automatic = [](double phase) {
        AcPictureSettings s;
        for (int c = 0; c < ShowSpaceEddy::kLocalValueCount; ++c) {
            s.range[c][0] = static_cast<float>(-(c + 1 + phase / 90));
            s.range[c][1] = static_cast<float>(c + 1 + phase / 90);
        }
        return s;
    };
    const auto code = [](int q, int part) { return ShowSpaceEddy::MakeLocalValueCode(q, part, 6); };
    // Takes the same float cast as the automatic function above before formatting, so both texts
    // come from the same number.
    const auto maximumAt = [](int c, double phase) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<float>(c + 1 + phase / 90));
        return std::string(text);
    };
    AcPictureDialogValues start = AcDialogStart();  // |A|, phase 10
    start.phaseDegrees = 0.0;
    AcDlg dialog(start, context);
    std::vector<std::pair<std::string, std::string>> seen;  // step, maximum shown
    // The maximum alone is enough here: both ends move together with the code and the phase.
    const auto note = [&seen](const char* step) {
        WinApp::PumpUntilIdle();
        seen.emplace_back(step, Text(AcDlg::kMaximumId));
    };
    test_support::ModalScript::Run({
        [&] {
            // A click on the entry, wherever the focus was.
            CWnd* list = Item(AcDlg::kQuantityListId);
            CRect r;
            // Unlike ClickEntry, this does not focus the list first; the mouse press alone has to
            // make the choice.
            list->SendMessage(LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r));
            InputSim::WindowMouseDown(list, r.CenterPoint());
            InputSim::WindowMouseUp(list, r.CenterPoint());
        },
        [&] { note("quantity 2 clicked"); },
        [&] { ClickItem(AcDlg::kPartId); },
        [&] { note("instantaneous clicked"); },
        [&] { Type(AcDlg::kPhaseId, "90"); },
        [&] { InputSim::PressKey(CWnd::GetFocus(), VK_TAB); },
        [&] { note("phase 90, Tab"); },
        [] { CancelIfStillOpen(); },
    });
    // The script has no Enter, so the dialog ends by Cancel and its return value is not checked.
    // What counts is what the edit showed while it was open.
    dialog.DoModal();
    // With c the code of the choice, the texts are c + 1 for the first two rows and c + 2 for the
    // last, as 90 / 90 adds 1 once Tab leaves the phase.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"quantity 2 clicked", maximumAt(code(2, 2), 0)},
        {"instantaneous clicked", maximumAt(code(2, 0), 0)},
        {"phase 90, Tab", maximumAt(code(2, 0), 90)},
    };
    // Compares step names, texts and their order together, so a missing or additional note fails
    // as well.
    EXPECT_EQ(seen, expected);
}

}  // namespace
