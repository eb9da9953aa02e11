// The picture settings of stress results worked as a user works them:
// layers by their check boxes, the colour-map code by group and list, the
// tensor of the crosses, numbers typed, OK or Escape; the numbers it
// refuses with their message, the controls each layer enables, the
// defaults button, and the dialog run by the stress field view's command.

#include "post/stress/views/stress_settings_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "post/picture_settings.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"

namespace {

using ShowSpaceStress::StressDialogContext;
using ShowSpaceStress::StressDialogValues;
using SD = ShowSpaceStress::CViewDialogSA;

// Tests that need the automatic values set the context's defaults callback themselves, since none
// is assigned here. The flag decides whether the Tsai-Hill group can be chosen at all, so a test
// that clicks it must pass true.
StressDialogContext StressContext(bool tsaiHill) {
    StressDialogContext c;
    c.coordinates.unit = 0;  // metre
    c.visible = FloatRect{0.0f, 0.0f, 0.2f, 0.2f};
    c.tsaiHillAvailable = tsaiHill;
    return c;
}

// A set of values the dialog accepts with OK as it stands, so a refusal in a test comes from the
// one number typed there. Ranges are indexed by quantity code: 2, the quantity selected at the
// start, has 50e6 to 250e6, and 17 has its own, which shows whether an edit of the limits reaches
// the right entry. In principalScale, index 0 is for stresses and 1 for strains.
StressDialogValues StressStart() {
    StressDialogValues v;
    v.layers = ShowSpaceStress::kDefaultStressLayers;
    v.quantity = 2;
    v.settings.levels = 20;
    v.settings.range[2][0] = 50e6f;
    v.settings.range[2][1] = 250e6f;
    v.settings.range[17][0] = -1e-3f;
    v.settings.range[17][1] = 1e-3f;
    v.settings.gridStep = 0.01f;
    v.settings.vectorScale = 20000.0f;
    v.settings.principalScale[0] = 2e-8f;
    v.settings.principalScale[1] = 5000.0f;
    v.settings.deformationScale = 20000.0f;
    return v;
}

class StressSettingsDialogTest : public ::testing::Test {
  protected:
    // The platform has to be in place before a test makes a dialog; when this assertion fails, the
    // test body does not run.
    void SetUp() override { ASSERT_TRUE(views_test::UseOffscreenPlatform()); }
    // Messages still queued by a closed dialog are handled here, before the next test starts.
    void TearDown() override { WinApp::PumpUntilIdle(); }

    // Finds the open dialog by climbing from the focused window to the nearest one holding both an
    // OK and a Cancel button. The result is null when nothing has the focus or no such ancestor
    // exists, so Item and the helpers built on it may be used only while a dialog is open and
    // holds the focus.
    static CWnd* Dialog() {
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr &&
               (w->GetDlgItem(IDOK) == nullptr || w->GetDlgItem(IDCANCEL) == nullptr))
            w = w->GetParent();
        return w;
    }
    static CWnd* Item(int id) { return Dialog()->GetDlgItem(id); }
    // Replaces the whole text of an edit: selecting 0 to -1 marks everything, so the first key
    // typed overwrites the old number. An empty text needs the Delete key, because typing no
    // characters would leave the old number standing.
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        if (text.empty())
            InputSim::PressKey(edit, VK_DELETE);
        else
            InputSim::TypeText(edit, text);
    }
    // Clicks 4 pixels from the left edge at half height, where a check box or radio button has its
    // mark. The state changes through the control's own mouse handling, so the dialog reacts as it
    // does to a user.
    static void ClickItem(int id) {
        CWnd* item = Item(id);
        CRect r;
        item->GetClientRect(&r);
        InputSim::Click(item, CPoint(r.left + 4, (r.top + r.bottom) / 2));
    }
    static void PressEnter() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }

    // Declared before the presenter, whose callback appends to it: members are destroyed in
    // reverse order, so the list outlives the callback. Answering at once with OK keeps a message
    // from stopping the script.
    std::vector<std::string> boxes;
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

TEST_F(StressSettingsDialogTest, ShowsTheViewsValues) {
    SD dialog(StressStart(), StressContext(false));
    std::string levels, minimum, deformation, grid, unit;
    int listCount = 0, selected = -1;
    // Each flag starts opposite to the value expected below, so the test fails if the script never
    // reads the controls.
    bool tsaiHill = true, crossScale = true, colourList = false;
    // The script is handed over before DoModal, which does not return until the dialog ends.
    // Control texts and states are copied to locals because the windows are gone by the time they
    // are checked.
    test_support::ModalScript::Run({[&] {
        levels = Item(SD::kLevelsId)->GetWindowText();
        minimum = Item(SD::kMinimumId)->GetWindowText();
        deformation = Item(SD::kDeformationScaleId)->GetWindowText();
        grid = Item(SD::kGridStepId)->GetWindowText();
        unit = Item(SD::kLengthUnitId)->GetWindowText();
        listCount = static_cast<int>(Item(SD::kListId)->SendMessage(LB_GETCOUNT));
        selected = static_cast<int>(Item(SD::kListId)->SendMessage(LB_GETCURSEL));
        tsaiHill = Item(SD::kTsaiHillGroupId)->IsWindowEnabled();
        crossScale = Item(SD::kPrincipalScaleId)->IsWindowEnabled();
        colourList = Item(SD::kListId)->IsWindowEnabled();
        PressEscape();
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(levels, "20");
    EXPECT_EQ(minimum, "50000000");
    EXPECT_EQ(deformation, "20000");
    EXPECT_EQ(grid, "0.01");
    EXPECT_EQ(unit, "(m)");
    // Von Mises: the equivalent stresses' group, position 1 of 4.
    EXPECT_EQ(dialog.GetGroup(), 3);
    EXPECT_EQ(listCount, 4);
    EXPECT_EQ(selected, 1);
    // No block has strengths: Tsai-Hill cannot be chosen even with the
    // colour map on.
    EXPECT_FALSE(tsaiHill);
    EXPECT_TRUE(colourList);
    EXPECT_FALSE(crossScale) << "the crosses are off";
}

TEST_F(StressSettingsDialogTest, OkGivesExactlyWhatTheDialogShows) {
    SD dialog(StressStart(), StressContext(true));
    std::string strainUnit;
    test_support::ModalScript::Run({
        [&] {
            ClickItem(SD::kCrossesId);    // on
            ClickItem(SD::kGroupId + 1);  // strains
        },
        [&] {
            // The group click of the step before selected the first strain, position 0, so two
            // presses of Down reach position 2.
            CWnd* list = Item(SD::kListId);
            list->SetFocus();
            InputSim::PressKey(list, VK_DOWN);
            InputSim::PressKey(list, VK_DOWN);  // position 2: the shear strain (17)
        },
        [&] {
            strainUnit = Item(SD::kMaximumUnitId)->GetWindowText();
            // The limits now belong to quantity 17, so this lands in range[17]. With the maximum
            // still 0.001 the range is not empty and OK accepts it.
            Type(SD::kMinimumId, "-0.002");
            ClickItem(SD::kPrincipalId + 1);  // strains
        },
        [&] {
            Type(SD::kPrincipalScaleId, "400");
            Type(SD::kLevelsId, "9");
            PressEnter();
        },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The streamed text is evaluated only when the expectation fails, that is when the list has an
    // element, so front() is not called on an empty list.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    const StressDialogValues& r = dialog.GetResult();
    EXPECT_EQ(r.layers,
              ShowSpaceStress::kDefaultStressLayers | ShowSpaceStress::kStressPrincipalCrosses);
    EXPECT_EQ(r.quantity, 17);
    EXPECT_EQ(r.principal, 1);
    EXPECT_EQ(r.settings.levels, 9);
    EXPECT_EQ(r.settings.range[17][0], -0.002f);
    // The strain scale took the number; the stress scale kept its own.
    EXPECT_EQ(r.settings.principalScale[1], 400.0f);
    EXPECT_EQ(r.settings.principalScale[0], 2e-8f);
    EXPECT_EQ(strainUnit, "");
}

// Choosing Tsai-Hill after a strain member selects code 5 (its group's
// first and only member).
TEST_F(StressSettingsDialogTest, GroupChangeSelectsItsFirstMember) {
    // Starting at position 3 matters: the Tsai-Hill group has a single member, so a position
    // carried over from the strains would point past its end.
    StressDialogValues start = StressStart();
    start.quantity = 18;  // member 3 of the strains
    SD dialog(start, StressContext(true));
    test_support::ModalScript::Run({
        [&] { ClickItem(SD::kTsaiHillGroupId); },
        [&] { PressEnter(); },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetResult().quantity, 5);
}

TEST_F(StressSettingsDialogTest, GridStepFollowsTheGridLayers) {
    SD dialog(StressStart(), StressContext(false));
    bool stepBefore = false, stepAfter = true, unitAfter = true, deformationAfter = true;
    test_support::ModalScript::Run({
        [&] {
            stepBefore = Item(SD::kGridStepId)->IsWindowEnabled();
            ClickItem(SD::kDeformedGridId);   // off
            ClickItem(SD::kDeformedEdgesId);  // off
        },
        [&] {
            stepAfter = Item(SD::kGridStepId)->IsWindowEnabled();
            unitAfter = Item(SD::kLengthUnitId)->IsWindowEnabled();
            deformationAfter = Item(SD::kDeformationScaleId)->IsWindowEnabled();
            PressEnter();
        },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(stepBefore);
    EXPECT_FALSE(stepAfter);
    EXPECT_FALSE(unitAfter);
    EXPECT_FALSE(deformationAfter);
    // With the two grid layers switched off just the colour map remains.
    EXPECT_EQ(dialog.GetResult().layers, ShowSpaceStress::kStressColourMap);
}

TEST_F(StressSettingsDialogTest, RefusesNumbersAPictureCannotDrawWith) {
    struct Row {
        const char* name;
        int id;
        const char* text;
        unsigned message;
    };
    // Levels of 2 are refused, while other tests pass with 9 and 20. The step 1e-7 is positive, so
    // it gets a message of its own; across the 0.2 m visible it would mean two million steps. The
    // minimum 3e8 exceeds the maximum left at 250e6.
    const Row rows[] = {
        {"two colours", SD::kLevelsId, "2", ShowSpace::kMsgLevelCount},
        {"no colours", SD::kLevelsId, "", ShowSpace::kMsgNotANumber},
        {"zero grid step", SD::kGridStepId, "0", ShowSpace::kMsgStepNotPositive},
        {"negative grid step", SD::kGridStepId, "-0.01", ShowSpace::kMsgStepNotPositive},
        {"tiny grid step", SD::kGridStepId, "1e-7", ShowSpace::kMsgStepTooSmall},
        {"zero deformation scale", SD::kDeformationScaleId, "0", ShowSpace::kMsgStepNotPositive},
        {"deformation scale with a unit", SD::kDeformationScaleId, "5 m",
         ShowSpace::kMsgNotANumber},
        {"minimum above maximum", SD::kMinimumId, "3e8", ShowSpace::kMsgRangeEmpty},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The list belongs to the fixture and would otherwise still hold the message of the
        // previous row.
        boxes.clear();
        SD dialog(StressStart(), StressContext(false));
        bool openAfterOk = false;
        int focus = 0;
        test_support::ModalScript::Run({
            [&] {
                Type(row.id, row.text);
                ClickItem(IDOK);
            },
            [&] {
                openAfterOk = Dialog() != nullptr && Dialog()->IsWindowVisible();
                // OK was the control clicked last, so finding the focus on the edit shows that the
                // refusal led the user back to the wrong number.
                focus = CWnd::GetFocus() != nullptr ? CWnd::GetFocus()->GetDlgCtrlID() : 0;
                PressEscape();
            },
        });
        // Cancel as the result comes from the Escape of the second step; an accepted OK would have
        // returned IDOK.
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(openAfterOk);
        EXPECT_EQ(focus, row.id);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), ShowSpace::PictureSettingsMessage(row.message));
    }
}

// The strain selector binds the scale edit to the strain scale; the
// defaults button fills it from the automatic record.
TEST_F(StressSettingsDialogTest, DefaultsFillTheStrainScale) {
    StressDialogContext context = StressContext(false);
    int asked = 0;
    // Both scales differ from the starting ones, 3e-8 against 2e-8 and 7000 against 5000, so the
    // result tells which of them the button replaced. The counter is captured by reference and
    // therefore declared ahead of the dialog.
    context.defaults = [&asked] {
        ++asked;
        ShowSpaceStress::StressPictureSettings d;
        d.principalScale[0] = 3e-8f;
        d.principalScale[1] = 7000.0f;
        return d;
    };
    SD dialog(StressStart(), context);
    std::string before, after;
    test_support::ModalScript::Run({
        [&] { ClickItem(SD::kCrossesId); },
        [&] { ClickItem(SD::kPrincipalId + 1); },
        [&] {
            before = Item(SD::kPrincipalScaleId)->GetWindowText();
            Item(SD::kPrincipalScaleId)->SetFocus();
        },
        [&] { ClickItem(SD::kDefaultsId); },
        [&] {
            after = Item(SD::kPrincipalScaleId)->GetWindowText();
            PressEnter();
        },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(before, "5000");
    EXPECT_EQ(after, "7000");
    // One call in the whole run: neither opening the dialog nor OK asks for the defaults.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dialog.GetResult().settings.principalScale[1], 7000.0f);
    // The stress scale keeps its starting 2e-8 although the record offered 3e-8: the button filled
    // the strain scale shown and left the hidden one alone.
    EXPECT_EQ(dialog.GetResult().settings.principalScale[0], 2e-8f);
}

}  // namespace
