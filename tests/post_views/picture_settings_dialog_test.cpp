// The picture settings dialog worked as a user works it: layers switched by
// their check boxes, a quantity chosen by group and list, numbers typed,
// OK or Escape; what it gives back, and the numbers it refuses with the
// message it shows.

#include "post/views/picture_settings_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/win_app.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/legend_wnd.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/views/views_test_support.h"
#include "tests/win/modal_script.h"

namespace {

using namespace ShowSpace;
using D = CFieldViewDialog;

// A plane electrostatic result 10 units wide.
PictureDialogContext ElectricContext() {
    // The quantity codes used throughout these tests are positions in the names list below: 0 is
    // the potential, 4 to 6 are the flux density and its two components.
    PictureDialogContext c;
    c.fieldKind = 0;
    c.problemType = 0;
    c.coordinates.unit = 1;  // millimetre
    c.visible = FloatRect{0.0f, 0.0f, 10.0f, 5.0f};
    const std::vector<std::string> names = {
        "Potential",    "Field strength", "Ex",  "Ey",  "Flux density", "Dx", "Dy",
        "Permittivity", "Energy density", "Gxx", "Gyy", "Gxy",          "G1", "G2"};
    // The list is captured by value because the function object outlives this function's local. A
    // code outside 0 to 13 gives an empty name, which stands for a quantity the result does not
    // offer.
    c.quantityName = [names](int code) {
        return code >= 0 && code < static_cast<int>(names.size()) ? names[code] : std::string();
    };
    c.quantitySymbol = [](int code) { return "Q{-" + std::to_string(code) + "}"; };
    // Each code has a unit text of its own, so a label reading u5 proves that the dialog asked for
    // code 5.
    c.quantityUnit = [](int code) { return "u" + std::to_string(code); };
    return c;
}

PictureDialogValues StartValues() {
    // Isolines are the one layer switched on, and just codes 0 and 5 get a range. Tests build
    // their expected record from a second call, so a field the dialog should leave alone, such as
    // thirdSelection, is compared too.
    PictureDialogValues v;
    v.layers = kLayerIsolines;
    v.colourQuantity = 0;
    v.vectorKind = 0;
    v.thirdSelection = 7;
    v.settings.levels = 20;
    v.settings.range[0][0] = 0.0f;
    v.settings.range[0][1] = 100.0f;
    v.settings.range[5][0] = -2.0f;
    v.settings.range[5][1] = 2.0f;
    v.settings.isolineStep = 5.0f;
    // This differs from isolineStep on purpose: a test can tell which of the two the edit shows
    // and whether OK replaced it.
    v.settings.isolineStepRaw = 4.9f;
    v.settings.gridStep = 0.5f;
    v.settings.vectorScale[0] = 0.25f;
    v.settings.vectorScale[1] = 3.0f;
    return v;
}

class PictureSettingsDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(views_test::UseOffscreenPlatform()); }
    void TearDown() override { WinApp::PumpUntilIdle(); }

    // The dialog that holds the focus (the window with OK and Cancel; a
    // dialog's parent may be a view).
    static CWnd* Dialog() {
        // The search climbs from the focused window and gives null when no window on the way has
        // both buttons. Item() uses the result unchecked, so it needs an open dialog with the
        // focus.
        CWnd* w = CWnd::GetFocus();
        while (w != nullptr &&
               (w->GetDlgItem(IDOK) == nullptr || w->GetDlgItem(IDCANCEL) == nullptr))
            w = w->GetParent();
        return w;
    }
    static CWnd* Item(int id) { return Dialog()->GetDlgItem(id); }
    // The old text is selected first, so that the first character typed replaces it. An empty
    // string would type nothing and leave the old number standing, which is why that case presses
    // Delete.
    static void Type(int id, const std::string& text) {
        CWnd* edit = Item(id);
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        if (text.empty())
            InputSim::PressKey(edit, VK_DELETE);  // the user empties the edit
        else
            InputSim::TypeText(edit, text);
    }
    // The point lies four pixels in from the left edge at half height. The same call serves check
    // boxes, group choices and push buttons, and on a check box each click toggles the state.
    static void ClickItem(int id) {
        CWnd* item = Item(id);
        CRect r;
        item->GetClientRect(&r);
        InputSim::Click(item, CPoint(r.left + 4, (r.top + r.bottom) / 2));
    }
    static void PressEnter() { InputSim::PressKey(CWnd::GetFocus(), VK_RETURN); }
    static void PressEscape() { InputSim::PressKey(CWnd::GetFocus(), VK_ESCAPE); }

    std::vector<std::string> boxes;
    // Messages are recorded instead of shown, and each is answered with OK at once, so a refused
    // number does not stop the script. The member boxes is declared first and therefore outlives
    // this lambda's owner.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

TEST_F(PictureSettingsDialogTest, ShowsTheViewsValues) {
    D dialog(StartValues(), ElectricContext());
    std::string levels, step, grid, scale, minimum, minUnit, lengthUnit, isoUnit;
    // Each flag starts as the opposite of what is expected, so the test fails if the script step
    // did not run.
    bool isolines = false, colour = true, minEnabled = true, stepEnabled = false;
    int listCount = 0;
    test_support::ModalScript::Run({[&] {
        // Everything is read before Escape in the same step, because the controls cannot be asked
        // once the dialog has closed.
        levels = Item(D::kLevelsId)->GetWindowText();
        step = Item(D::kIsolineStepId)->GetWindowText();
        grid = Item(D::kGridStepId)->GetWindowText();
        scale = Item(D::kVectorScaleId)->GetWindowText();
        minimum = Item(D::kMinimumId)->GetWindowText();
        minUnit = Item(D::kMinimumUnitId)->GetWindowText();
        lengthUnit = Item(D::kLengthUnitId)->GetWindowText();
        isoUnit = Item(D::kIsolineUnitId)->GetWindowText();
        isolines = Item(D::kIsolinesId)->SendMessage(BM_GETCHECK) != 0;
        colour = Item(D::kColourMapId)->SendMessage(BM_GETCHECK) != 0;
        minEnabled = Item(D::kMinimumId)->IsWindowEnabled();
        stepEnabled = Item(D::kIsolineStepId)->IsWindowEnabled();
        listCount = static_cast<int>(Item(D::kListId)->SendMessage(LB_GETCOUNT));
        PressEscape();
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(levels, "20");
    // The edit shows isolineStep, 5, and not the raw 4.9 stored beside it.
    EXPECT_EQ(step, "5");
    // The vectors are off: their edits are disabled and empty.
    EXPECT_EQ(grid, "");
    EXPECT_EQ(scale, "");
    // The colour map is off: its controls are disabled, the edits empty.
    EXPECT_FALSE(colour);
    EXPECT_FALSE(minEnabled);
    EXPECT_EQ(minimum, "");
    EXPECT_TRUE(isolines);
    EXPECT_TRUE(stepEnabled);
    // The unit labels are filled even though the colour map and its minimum edit are switched off.
    EXPECT_EQ(minUnit, "u0");
    EXPECT_EQ(isoUnit, "u0");
    EXPECT_EQ(lengthUnit, "(mm)");
    EXPECT_EQ(listCount, 1);  // group 0 holds the potential only
    EXPECT_TRUE(boxes.empty());
}

// The work is split into steps so that each change is handled before the next one builds on it:
// the group fills the list, the list position picks the quantity, and the quantity decides which
// range the edits belong to.
TEST_F(PictureSettingsDialogTest, OkGivesExactlyWhatTheDialogShows) {
    D dialog(StartValues(), ElectricContext());
    int listCount = 0;
    std::string minUnit;
    test_support::ModalScript::Run({
        [&] {
            // StartValues has isolines on and the other layers off, so one click each turns
            // isolines off and the colour map and mesh on. The colour map is needed first, because
            // its edits are disabled without it.
            ClickItem(D::kIsolinesId);   // off
            ClickItem(D::kColourMapId);  // on
            ClickItem(D::kMeshId);       // on
            ClickItem(35003);            // group 3: D, Dx, Dy
        },
        [&] {
            // The count is taken before the key press. Group 3 lists codes 4, 5 and 6, so moving
            // down from position 0 to 1 selects code 5.
            listCount = static_cast<int>(Item(D::kListId)->SendMessage(LB_GETCOUNT));
            CWnd* list = Item(D::kListId);
            list->SetFocus();
            InputSim::PressKey(list, VK_DOWN);  // position 1: Dx (code 5)
        },
        [&] {
            minUnit = Item(D::kMinimumUnitId)->GetWindowText();
            Type(D::kLevelsId, "12");
            // These limits go to the quantity now selected, so they end up in range[5]; range[0]
            // keeps its 0 to 100.
            Type(D::kMinimumId, "-3.5");
            Type(D::kMaximumId, "4");
            // The layer and the vector kind are set one step before the scale is typed. The scale
            // edit is disabled while vectors are off, and its value belongs to the chosen kind:
            // 0.125 replaces vectorScale[1], and vectorScale[0] stays 0.25.
            ClickItem(D::kVectorsId);  // on
            ClickItem(1103);           // vector kind 1
        },
        [&] {
            Type(D::kVectorScaleId, "0.125");
            Type(D::kGridStepId, "0.25");
            PressEnter();
        },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(listCount, 3);
    EXPECT_EQ(minUnit, "u5");

    // Starting from the original values makes the final comparison cover untouched fields as well.
    // The typed numbers are exact binary fractions, so comparing floats for equality is sound.
    PictureDialogValues expected = StartValues();
    expected.layers = kLayerColourMap | kLayerMesh | kLayerVectors;
    expected.colourQuantity = 5;
    expected.vectorKind = 1;
    expected.settings.levels = 12;
    expected.settings.range[5][0] = -3.5f;
    expected.settings.range[5][1] = 4.0f;
    expected.settings.vectorScale[1] = 0.125f;
    expected.settings.gridStep = 0.25f;
    // The isoline layer has been switched off by now, yet the raw step still changes from 4.9 to
    // the displayed 5.
    expected.settings.isolineStepRaw = 5.0f;  // the step as the dialog shows it
    EXPECT_EQ(dialog.GetResult(), expected);
    EXPECT_TRUE(boxes.empty());
}

// After Escape the result is a default record, not the values the dialog was opened with. A caller
// has to check for IDOK before using it.
TEST_F(PictureSettingsDialogTest, EscapeGivesNothingBack) {
    D dialog(StartValues(), ElectricContext());
    test_support::ModalScript::Run({[&] {
        ClickItem(D::kColourMapId);
        Type(D::kLevelsId, "7");
        Type(D::kIsolineStepId, "2");
        ClickItem(D::kMeshId);
        PressEscape();
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.GetResult(), PictureDialogValues{});
}

// Every refused number keeps the dialog open with its message; Escape then
// leaves it without a result.
TEST_F(PictureSettingsDialogTest, RefusesNumbersAPictureCannotDrawWith) {
    struct Row {
        const char* name;
        bool colourMap;  // switch the colour map on first
        int id;
        const char* text;
        unsigned message;
    };
    // Each row spoils a single number of a valid start. The colour range starts as 0 to 100, so a
    // minimum of 200 lies above the maximum, and a maximum of 0 equals the minimum and leaves
    // nothing between them. The steps 1e-6 and 1e-5 are positive but still refused, with a message
    // of their own.
    const Row rows[] = {
        {"two levels", true, D::kLevelsId, "2", kMsgLevelCount},
        {"no levels", true, D::kLevelsId, "", kMsgNotANumber},
        {"levels not a number", true, D::kLevelsId, "abc", kMsgNotANumber},
        {"levels not whole", true, D::kLevelsId, "3.5", kMsgNotANumber},
        {"zero isoline step", false, D::kIsolineStepId, "0", kMsgStepNotPositive},
        {"negative isoline step", false, D::kIsolineStepId, "-5", kMsgStepNotPositive},
        {"tiny isoline step", false, D::kIsolineStepId, "1e-6", kMsgStepTooSmall},
        {"isoline step with a unit", false, D::kIsolineStepId, "5 V", kMsgNotANumber},
        {"zero grid step", false, D::kGridStepId, "0", kMsgStepNotPositive},
        {"tiny grid step", false, D::kGridStepId, "1e-5", kMsgStepTooSmall},
        {"zero vector scale", false, D::kVectorScaleId, "0", kMsgStepNotPositive},
        {"minimum above maximum", true, D::kMinimumId, "200", kMsgRangeEmpty},
        {"empty range", true, D::kMaximumId, "0", kMsgRangeEmpty},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        D dialog(StartValues(), ElectricContext());
        bool openAfterOk = false;
        int focus = 0;
        test_support::ModalScript::Run({
            [&] {
                // The edit under test must be enabled before anything can be typed into it. Rows
                // for the isoline step need no click here, since that layer is already on in
                // StartValues.
                if (row.colourMap) ClickItem(D::kColourMapId);
                if (row.id == D::kVectorScaleId || row.id == D::kGridStepId)
                    ClickItem(D::kVectorsId);
            },
            [&] {
                // Typing alone does not raise the message; pressing OK makes the dialog check the
                // number.
                Type(row.id, row.text);
                ClickItem(IDOK);
            },
            [&] {
                openAfterOk = Dialog() != nullptr && Dialog()->IsWindowVisible();
                // Clicking OK takes the focus away from the edit, so finding it there again shows
                // that the dialog put the user back at the refused number. Zero stands for no
                // focus at all.
                focus = CWnd::GetFocus() != nullptr ? CWnd::GetFocus()->GetDlgCtrlID() : 0;
                PressEscape();
            },
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_TRUE(openAfterOk);
        EXPECT_EQ(focus, row.id);
        // Just the first message is compared, as it is the one raised for the number in this row.
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front(), PictureSettingsMessage(row.message));
        EXPECT_EQ(dialog.GetResult(), PictureDialogValues{});
    }
}

// This is the lower limit seen from the accepted side; the table in the test above refuses 2 with
// the level count message.
TEST_F(PictureSettingsDialogTest, ThreeLevelsAreTheFewestTaken) {
    D dialog(StartValues(), ElectricContext());
    test_support::ModalScript::Run({
        [&] { ClickItem(D::kColourMapId); },
        [&] {
            Type(D::kLevelsId, "3");
            PressEnter();
        },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetResult().settings.levels, 3);
    EXPECT_TRUE(boxes.empty());
}

// A refused step of a layer that is then switched off goes back to the
// view's value: the dialog closes with a record a picture can use.
TEST_F(PictureSettingsDialogTest, ARefusedStepOfASwitchedOffLayerGoesBack) {
    D dialog(StartValues(), ElectricContext());
    // The zero is typed in one step and the layer is switched off in the next, so the edit loses
    // the focus while it still holds the bad number. No message appears then, nor at Enter.
    test_support::ModalScript::Run({
        [&] { Type(D::kIsolineStepId, "0"); },
        [&] { ClickItem(D::kIsolinesId); },
        [&] { PressEnter(); },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // Isolines were the only layer on, so switching them off leaves no layer bits. The step is 5
    // again, as in StartValues, and not the 0 that was typed.
    EXPECT_EQ(dialog.GetResult().layers, 0);
    EXPECT_EQ(dialog.GetResult().settings.isolineStep, 5.0f);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PictureSettingsDialogTest, TheDefaultsButtonFillsTheFocusedEdit) {
    PictureDialogContext context = ElectricContext();
    // The counter is captured by reference and declared before the dialog, so it is still alive
    // whenever the dialog calls the function.
    int asked = 0;
    context.defaults = [&asked] {
        ++asked;
        PictureSettings d;
        d.isolineStep = 2.0f;
        d.gridStep = 0.2f;
        return d;
    };
    D dialog(StartValues(), context);
    bool enabledBefore = true, enabledInEdit = false;
    std::string step, grid;
    test_support::ModalScript::Run({
        [&] {
            // This is read before the focus moves. The button is available only while an edit it
            // can fill has the focus, and the next step reads it again after that change has been
            // handled.
            enabledBefore = Item(D::kDefaultsId)->IsWindowEnabled();
            Item(D::kIsolineStepId)->SetFocus();
        },
        [&] {
            enabledInEdit = Item(D::kDefaultsId)->IsWindowEnabled();
            // The click is aimed at the button, yet the default goes into the isoline edit focused
            // just before it: its text becomes 2.
            ClickItem(D::kDefaultsId);
        },
        [&] {
            step = Item(D::kIsolineStepId)->GetWindowText();
            // Vectors have to be on before the grid edit can take the focus, so the click, the
            // focus change and the second press of the button each get their own step.
            ClickItem(D::kVectorsId);
        },
        [&] { Item(D::kGridStepId)->SetFocus(); },
        [&] { ClickItem(D::kDefaultsId); },
        [&] {
            grid = Item(D::kGridStepId)->GetWindowText();
            PressEnter();
        },
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(enabledBefore);
    EXPECT_TRUE(enabledInEdit);
    EXPECT_EQ(step, "2");
    EXPECT_EQ(grid, "0.2");
    EXPECT_EQ(asked, 1);  // computed once for the dialog's life
    EXPECT_EQ(dialog.GetResult().settings.isolineStep, 2.0f);
    // Exact equality holds because the text 0.2 reads back as the same float that the defaults
    // supplied.
    EXPECT_EQ(dialog.GetResult().settings.gridStep, 0.2f);
}

// Magnetics: the first group is named after quantity 0, and a group whose
// quantities the result does not offer cannot be chosen.
TEST_F(PictureSettingsDialogTest, MagneticGroupsFollowTheResult) {
    PictureDialogContext c = ElectricContext();
    c.fieldKind = 1;
    c.problemType = 1;
    // Codes up to 8 have a name and higher ones give an empty string. The dialog judges by this
    // which groups can be chosen, so a group made up of codes 14 to 16 is disabled and one with
    // codes 7 and 8 stays enabled.
    c.quantityName = [](int code) {
        return code <= 8 ? "Quantity " + std::to_string(code) : std::string();
    };
    PictureDialogValues v = StartValues();
    v.colourQuantity = 1;
    v.layers = kLayerColourMap;
    D dialog(v, c);
    std::string first;
    bool currentsEnabled = true, materialEnabled = false;
    test_support::ModalScript::Run({[&] {
        first = Item(D::kGroupId)->GetWindowText();
        currentsEnabled = Item(35007)->IsWindowEnabled();
        materialEnabled = Item(35003)->IsWindowEnabled();
        PressEscape();
    }});
    dialog.DoModal();
    // The dialog puts an ampersand before the name of quantity 0, which makes its first letter the
    // access key of the choice.
    EXPECT_EQ(first, "&Quantity 0");
    EXPECT_FALSE(currentsEnabled);  // codes 14-16: not in this result
    EXPECT_TRUE(materialEnabled);   // codes 7, 8
}

// HasTemplate is called on the class with a context alone, so no window or script is needed. Kind
// 1 is tried with two problem types, 1 and 7, and both have a template; kinds 4 and 5 have none
// with the types tried here.
TEST_F(PictureSettingsDialogTest, TemplatesFollowTheFieldKind) {
    struct Row {
        int fieldKind, problemType;
        bool has;
    };
    for (const Row& row : {Row{0, 0, true}, Row{1, 1, true}, Row{1, 7, true}, Row{2, 2, true},
                           Row{3, 5, true}, Row{4, 6, false}, Row{5, 4, false}}) {
        SCOPED_TRACE(row.fieldKind);
        // A fresh context is made for each row with just these two fields set, so nothing carries
        // over from the row before.
        PictureDialogContext c;
        c.fieldKind = row.fieldKind;
        c.problemType = row.problemType;
        EXPECT_EQ(D::HasTemplate(c), row.has);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The dialog on a field window of the solved coaxial example.

namespace {

using post_views_test::MainFrame;

class PictureSettingsOnAViewTest : public PictureSettingsDialogTest {
  protected:
    // The example is solved once, on the first call, and then shared by the tests of this fixture.
    // The windows are made anew for each test, so picture settings changed in one view do not
    // reach the next test's view.
    static post_test::SolvedExample& Coax() {
        static post_test::SolvedExample coax("coaxial");
        return coax;
    }
    // The order matters: the offscreen platform from the base class, then the main frame, then the
    // field window that has it as parent. Pending messages are handled before the view is taken
    // from the frame.
    void SetUp() override {
        PictureSettingsDialogTest::SetUp();
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 900, 700);
        main.ShowWindow(SW_SHOW);
        ASSERT_TRUE(Coax().Ok()) << Coax().Error();
        frame = CreateFieldWindow(&Coax().Doc(), &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(&Coax().Doc(), true);
        frame->MoveWindow(0, 0, 700, 560);
        WinApp::PumpUntilIdle();
        view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp has failed, so the frame can be null here or
        // have lost its window. The child goes before the main frame.
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        PictureSettingsDialogTest::TearDown();
    }

    MainFrame main;
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;
};

TEST_F(PictureSettingsOnAViewTest, OkWritesTheDialogsValuesIntoTheView) {
    // The view decides which layers are on at the start. A click toggles, so the script must click
    // only the layers that are off; clicking one already on would remove it.
    const int layersBefore = view->GetPictureLayers();
    // A copy of the view's own settings, taken before the dialog runs, serves as the base. Fields
    // not typed into are then expected back unchanged.
    PictureSettings expected = view->GetPictureSettings();
    test_support::ModalScript::Run({
        [&] {
            if ((layersBefore & kLayerColourMap) == 0) ClickItem(D::kColourMapId);
            if ((layersBefore & kLayerMesh) == 0) ClickItem(D::kMeshId);
        },
        [&] {
            // The numbers wait for a second step so that the colour map is already on and its
            // edits accept text.
            Type(D::kLevelsId, "8");
            Type(D::kMinimumId, "10");
            Type(D::kMaximumId, "90");
            PressEnter();
        },
    });
    ASSERT_TRUE(RunPictureSettingsDialog(*view));
    expected.levels = 8;
    // The typed limits belong to quantity 0, which holds as long as the view's colour quantity is
    // 0; that is checked further down.
    expected.range[0][0] = 10.0f;
    expected.range[0][1] = 90.0f;
    // OK stores the step as displayed in the raw field too, even when the user did not touch it.
    expected.isolineStepRaw = expected.isolineStep;
    EXPECT_EQ(view->GetColourQuantity(), 0);
    EXPECT_EQ(view->GetPictureLayers(), layersBefore | kLayerColourMap | kLayerMesh);
    EXPECT_EQ(view->GetPictureSettings(), expected);
    // The colour map is on: the legend shows the new range.
    if (CLegendWnd* legend = frame->GetLegendPane()) {
        // The legend is compared only if the frame has such a pane. Its content must already show
        // 10 to 90 when RunPictureSettingsDialog returns, as no messages are pumped in between.
        EXPECT_FLOAT_EQ(static_cast<float>(legend->GetContent().min), 10.0f);
        EXPECT_FLOAT_EQ(static_cast<float>(legend->GetContent().max), 90.0f);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PictureSettingsOnAViewTest, CancelLeavesTheViewAsItWas) {
    const int layers = view->GetPictureLayers();
    const int quantity = view->GetColourQuantity();
    // The settings are copied, not referenced, so a change to the view during the dialog would
    // show up in the comparison at the end.
    const PictureSettings settings = view->GetPictureSettings();
    test_support::ModalScript::Run({
        [&] { ClickItem(D::kMeshId); },
        [&] {
            // The script changes both a layer and a number before Escape, so the checks cover each
            // kind of value the dialog could have written into the view.
            Type(D::kIsolineStepId, "1");
            PressEscape();
        },
    });
    EXPECT_FALSE(RunPictureSettingsDialog(*view));
    EXPECT_EQ(view->GetPictureLayers(), layers);
    EXPECT_EQ(view->GetColourQuantity(), quantity);
    EXPECT_EQ(view->GetPictureSettings(), settings);
}

}  // namespace
