// The calculator wizards run from a field window as the user runs them:
// the field view's command opens the sheet, the pages are driven by clicks
// on their buttons and label trees (Ctrl and Shift for several labels), the
// inductance's labels are dragged between its lists with the mouse, and the
// results land in the values pane, where a double click opens the wizard
// again at the page of the result. The values are checked against the
// closed forms of the shipped examples.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clipboard_format.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/image_list.h"
#include "platform/win/input_sim.h"
#include "platform/win/mdi.h"
#include "platform/win/surface.h"
#include "platform/win/win_app.h"
#include "post/show_doc.h"
#include "post/views/capacitance_wizard.h"
#include "post/views/field_frame.h"
#include "post/views/field_view.h"
#include "post/views/inductance_wizard.h"
#include "post/views/values_wnd.h"
#include "tests/post/post_fixture.h"
#include "tests/post_views/field_frame_fixture.h"
#include "tests/win/modal_script.h"

namespace {

using namespace ShowSpace;
using post_views_test::kPi;
using post_views_test::MainFrame;
using Steps = std::vector<std::function<void()>>;

// Each example is solved once, on first request, and kept until the process ends, so tests that
// open the same name share one document. A change that a test makes to that document is still
// there for the next test that opens it.
post_test::SolvedExample& Solved(const std::string& name) {
    static std::map<std::string, std::unique_ptr<post_test::SolvedExample>> solved;
    // A name not seen before gets a null slot from operator[], and the reference lets the
    // assignment below fill the map itself. An example whose Ok() is false is kept like any other,
    // so a later Open of that name reports the same error without solving again.
    auto& slot = solved[name];
    if (slot == nullptr)
        // The wire keeps its shipped (graded) mesh: the inductance's accuracy
        // needs it.
        slot = std::make_unique<post_test::SolvedExample>(name, name == "heat_slab"   ? 5e-3
                                                                : name == "line_wire" ? 0.0
                                                                                      : 1e-3);
    return *slot;
}

// The wizard sheet that runs modally now; null when none.
template <class Sheet>
Sheet* RunningSheet() {
    // The cast picks the sheet by its real type, so other modal windows, such as the sheet of
    // another wizard, are passed over.
    for (CWnd* wnd : WinApp::RunningModalWindows())
        if (auto* sheet = dynamic_cast<Sheet*>(wnd)) return sheet;
    return nullptr;
}

// Goes through simulated mouse input at the button's centre, not through a command message, so the
// button has to exist and be enabled just as for a user. A failed ASSERT returns from this helper
// only; the step that called it goes on with its next statement.
void ClickButton(CWnd* parent, int id) {
    CWnd* button = parent->GetDlgItem(id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->IsWindowEnabled()) << id;
    CRect r;
    button->GetClientRect(&r);
    InputSim::Click(button, r.CenterPoint());
}

// A missing control reads as -1. Text that does not start with a number reads as 0, because that
// is what atof gives for it, so an empty edit and a shown zero look the same here.
double EditValue(CWnd* page, int id) {
    CWnd* edit = page->GetDlgItem(id);
    return edit != nullptr ? std::atof(edit->GetWindowText().c_str()) : -1.0;
}

// The first item whose text begins with `name`.
HTREEITEM ItemNamed(const CMultiTreeCtrl& tree, const std::string& name) {
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test. "Wire" finds a label that goes on after the name, but a label such as "Wire2" standing
    // earlier in the tree would be found first.
    for (HTREEITEM h : tree.AllItems(true))
        if (tree.GetItemText(h).rfind(name, 0) == 0) return h;
    return nullptr;
}

// The rectangle is that of the label's text alone (the last argument), so the centre lies on the
// label and not on the empty part of the row. The check is an EXPECT because an ASSERT cannot be
// used in a function that returns a value.
CPoint ItemPoint(const CMultiTreeCtrl& tree, HTREEITEM item) {
    CRect r;
    EXPECT_TRUE(tree.GetItemRect(item, &r, true));
    return r.CenterPoint();
}

// The label is looked up again for each click, so a step needs no item handle from before the
// tree's content changed. Without modifiers this is the plain click that replaces the selection;
// kControl and kShift extend it.
void ClickItem(CMultiTreeCtrl& tree, const std::string& name, UINT modifiers = 0) {
    const HTREEITEM item = ItemNamed(tree, name);
    ASSERT_NE(item, nullptr) << name;
    InputSim::Click(&tree, ItemPoint(tree, item), false, modifiers);
}

// Reduces each label to its first word, so the comparisons do not depend on what follows the name.
// A label without a space is kept whole, since find then gives npos and substr takes everything.
std::vector<std::string> Texts(const CMultiTreeCtrl& tree, bool selectedOnly) {
    std::vector<std::string> texts;
    for (HTREEITEM h : selectedOnly ? tree.SelectedItems(true) : tree.AllItems(true)) {
        const std::string text = tree.GetItemText(h);
        texts.push_back(text.substr(0, text.find(' ')));
    }
    return texts;
}

// Open builds the main window, the field window and the pointers to its view and values pane; the
// run methods need it to have succeeded. A sheet is modal, so the call that opens it returns only
// once it has closed. The steps are therefore handed over before that call, run while the sheet is
// up, and end by closing it with Finish or Escape. What a test wants to check afterwards is copied
// out by the steps.
class WizardTest : public ::testing::Test {
  protected:
    // A method to call and not the SetUp of this class, because the tests choose different
    // examples and one of them opens three in turn.
    void Open(const std::string& example) {
        // The last argument 0 keeps a platform that the environment already names. It has to come
        // before EnsureStarted, since Qt reads the variable when the application starts.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ASSERT_TRUE(WinApp::EnsureStarted());
        post_test::SolvedExample& solved = Solved(example);
        ASSERT_TRUE(solved.Ok()) << solved.Error();
        doc = &solved.Doc();
        ASSERT_TRUE(main.LoadFrame(0, WS_OVERLAPPED, nullptr));
        main.MoveWindow(0, 0, 1000, 700);
        main.ShowWindow(SW_SHOW);
        frame = CreateFieldWindow(doc, &main);
        ASSERT_NE(frame, nullptr);
        frame->InitialUpdateFrame(doc, true);
        frame->MoveWindow(0, 0, 900, 600);
        // Lets the work posted by the new windows finish before the view and the panes are asked
        // for.
        WinApp::PumpUntilIdle();
        view = frame->GetCurrentView();
        ASSERT_NE(view, nullptr);
        view->ZoomToFit();
        values = dynamic_cast<CValuesWnd*>(frame->GetPane(FieldFrame::kValuesPane));
        ASSERT_NE(values, nullptr);
        WinApp::PumpUntilIdle();
    }
    // Runs after a failed Open too, so the frame may still be null, and a test that has destroyed
    // its own frame sets the pointer to null. The child frame goes before the main window that
    // holds it.
    void TearDown() override {
        if (frame != nullptr && frame->m_hWnd != nullptr) frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    // The field view's command, with the steps run while its sheet is up.
    void RunWizard(Steps steps) {
        // The script has to be in place first: SendMessage does not come back until the sheet is
        // closed, so steps handed over after it would find no sheet.
        test_support::ModalScript::Run(std::move(steps));
        view->SendMessage(WM_COMMAND, WizardCommand::kCalculator, 0);
        WinApp::PumpUntilIdle();
    }
    // A double click on a values item, with the steps run while the sheet
    // it opens is up.
    void DoubleClickItem(int key, Steps steps) {
        // The item has to be in the pane already. The chapter's root is there once the window is
        // open, but a result such as the voltage appears only after a wizard run has written it.
        const CValuesItem* item = values->FindFormattedItem(key);
        ASSERT_NE(item, nullptr) << key;
        CRect r;
        ASSERT_TRUE(values->GetTreeCtrl().GetItemRect(item->GetTreeItem(), &r, true));
        test_support::ModalScript::Run(std::move(steps));
        InputSim::DoubleClick(values, r.CenterPoint());
        WinApp::PumpUntilIdle();
    }
    // A missing item and an item without a value both read as -1. The expected results are
    // positive, so a check on a result that was never written fails.
    double ItemValue(int key) const {
        const CValuesItem* item = values->FindFormattedItem(key);
        return item != nullptr && item->HasValue() ? item->m_dValue : -1.0;
    }
    // Draws a closed circle about the origin from two half circles, each turning by pi: from (r,
    // 0) to (-r, 0) and back again. The radius is scaled to the document's units; at 1000 units
    // per metre, 0.015 becomes r = 15.
    void AddCircle(double radiusMetres) {
        const float r = static_cast<float>(radiusMetres * doc->GetUnitsPerMetre());
        view->AddContourPiece(r, 0, 0, nullptr, -r, 0, 0, nullptr, kPi);
        view->AddContourPiece(-r, 0, 0, nullptr, r, 0, 0, nullptr, kPi);
        WinApp::PumpUntilIdle();
    }

    MainFrame main;
    // The fixture deletes none of these pointers. The document belongs to the cache in Solved and
    // outlives the test, while the windows go when TearDown destroys the frame.
    FieldFrame* frame = nullptr;
    FieldView* view = nullptr;
    ShowDoc* doc = nullptr;
    CValuesWnd* values = nullptr;
    std::vector<std::string> boxes;
    // Answers every message box with OK at once and records its text, so a refused Next or Finish
    // does not stop the script at a box. It is declared after boxes so that it ends first, since
    // its callback writes into that vector.
    ScopedMessageBoxPresenter presenter{[this](const std::string& text, unsigned) {
        boxes.push_back(text);
        return kIdOk;
    }};
};

// The calculator's chapter is the third one, index 2, so a field kind with a wizard has three
// chapters and heat transfer has two. A root of 0 in the table means there is no such chapter to
// look into.
TEST_F(WizardTest, TheMenuNamesTheWizardOfTheFieldKindAndEachKindHasItsChapter) {
    struct Row {
        const char* example;
        bool enabled;
        const char* text;
        int chapters;
        int root;
    } const rows[] = {
        {"coaxial", true, "Capacitance...", 3, WizardKey::kCapacitance},
        {"line_wire", true, "Inductance...", 3, WizardKey::kInductance},
        {"heat_slab", false, "", 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.example);
        Open(row.example);
        CCmdUI ui;
        ui.m_nID = WizardCommand::kCalculator;
        // The code -1 with a CCmdUI asks for the state of the menu entry, its enabling and text,
        // and does not run the command.
        view->OnCmdMsg(WizardCommand::kCalculator, -1, &ui, nullptr);
        EXPECT_EQ(ui.m_bEnabled, row.enabled);
        EXPECT_EQ(ui.m_strText, row.text);
        CCmdUI impedance;
        impedance.m_nID = WizardCommand::kImpedance;
        view->OnCmdMsg(WizardCommand::kImpedance, -1, &impedance, nullptr);
        EXPECT_FALSE(impedance.m_bEnabled) << "impedance belongs to AC results";
        ASSERT_EQ(values->GetChapterCount(), row.chapters);
        if (row.root != 0) EXPECT_EQ(values->GetChapter(2)->GetRootItem()->GetKey(), row.root);
        // A heat-transfer result opens no wizard.
        if (!row.enabled) {
            // A message sent directly does not pass through the disabled menu entry, so this shows
            // that the command itself opens nothing. No script is queued, so nothing would close a
            // sheet if one came up.
            view->SendMessage(WM_COMMAND, WizardCommand::kCalculator, 0);
            WinApp::PumpUntilIdle();
            EXPECT_TRUE(WinApp::RunningModalWindows().empty());
        }
        frame->DestroyWindow();
        main.DestroyWindow();
        WinApp::PumpUntilIdle();
        // The next Open loads the same main window object again, which is why both windows are
        // destroyed in each round. Null keeps TearDown from reaching for a frame that is already
        // gone after the last one.
        frame = nullptr;
    }
}

TEST_F(WizardTest, CapacitanceOfTheCoaxByChargeAndByEnergyStaysInTheValuesPane) {
    Open("coaxial");
    AddCircle(0.015);
    // The capacitance per metre of a coaxial line in vacuum whose outer radius is twice the inner
    // one. With the electric constant at 8.854e-12 F/m this is 5.563e-11 / 0.6931, about 8.03e-11
    // F/m.
    const double expected = 2 * kPi * Examples::kEps0 / std::log(2.0);
    // Set by the second step and used by those after it. The pointer is good only while the sheet
    // runs, so the numbers to check are copied into the locals below.
    CWizardSheetCapacitance* sheet = nullptr;
    double shownU = 0, shownC1 = 0, shownC2 = 0;
    // The empty steps let a turn pass after the sheet opens or changes its page, so that what the
    // new page posts to itself is done before the next click.
    RunWizard({
        [] {},
        [&] {
            sheet = RunningSheet<CWizardSheetCapacitance>();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->GetActiveIndex(), 0);
            // Heading in the font of its description: bold, 12 points.
            CWnd* heading = sheet->m_welcome.GetDlgItem(WizardControl::kHeading);
            ASSERT_NE(heading, nullptr);
            // In this platform layer WM_GETFONT answers with a CFont pointer and not with a Win32
            // font handle, hence the cast.
            const auto* font = reinterpret_cast<const CFont*>(heading->SendMessage(WM_GETFONT));
            ASSERT_NE(font, nullptr);
            EXPECT_EQ(font->Value().lfWeight, FW_BOLD);
            EXPECT_FALSE(sheet->GetDlgItem(ID_WIZBACK)->IsWindowEnabled()) << "first page";
            ClickButton(sheet, ID_WIZNEXT);
        },
        [] {},
        [&] {
            ASSERT_EQ(sheet->GetActiveIndex(), 1);
            CMultiTreeCtrl& tree = sheet->m_electrodes.Tree();
            EXPECT_EQ(Texts(tree, false),
                      (std::vector<std::string>{"Conductors", "Inner", "Outer"}));
            // The plain click leaves Inner alone selected and the Ctrl click adds Outer. The
            // voltage is read one step later, when the page has taken up the new selection.
            ClickItem(tree, "Inner");
            ClickItem(tree, "Outer", InputSim::kControl);
        },
        [&] {
            shownU = EditValue(&sheet->m_electrodes, WizardControl::kValue);
            ClickButton(sheet, ID_WIZNEXT);
        },
        [] {},
        [&] {
            ASSERT_EQ(sheet->GetActiveIndex(), 2);
            CMultiTreeCtrl& tree = sheet->m_charge.Tree();
            EXPECT_EQ(Texts(tree, false), (std::vector<std::string>{"Contour"}))
                << "the electrodes carry no charge data; the contour's flux of D does";
            ClickItem(tree, "Contour");
            ClickButton(&sheet->m_charge, CCWizardPageCharge::kEnergyButton);
        },
        [&] { ClickButton(sheet, ID_WIZNEXT); },
        [] {},
        [&] {
            ASSERT_EQ(sheet->GetActiveIndex(), 3);
            shownC1 = sheet->m_complete.m_fC1;
            shownC2 = sheet->m_complete.m_fC2;
            // The edit holds the same value as m_fC1 but as text, so the two may differ by the
            // digits lost in printing. The margin is 1e-5 of the expected value, about 8e-16.
            EXPECT_NEAR(EditValue(&sheet->m_complete, 1207), shownC1, 1e-5 * expected);
            ClickButton(sheet, ID_WIZFINISH);
        },
    });
    EXPECT_TRUE(WinApp::RunningModalWindows().empty());
    EXPECT_NEAR(shownU, 100.0, 1e-3);
    EXPECT_NEAR(shownC1, expected, 1e-2 * expected);
    EXPECT_NEAR(shownC2, expected, 1e-2 * expected);
    // The results stay in the values pane.
    EXPECT_NEAR(ItemValue(WizardKey::kVoltage), 100.0, 1e-3);
    // Charge over voltage gives the capacitance, with the 100 V checked just above as the divisor.
    EXPECT_NEAR(ItemValue(WizardKey::kCharge) / 100.0, expected, 1e-2 * expected);
    // The energy is half the capacitance times the voltage squared: 0.5 * 8.03e-11 * 1e4, about
    // 4.0e-7 J/m, allowed to be off by one percent.
    EXPECT_NEAR(ItemValue(WizardKey::kFieldEnergy), 0.5 * expected * 1e4,
                1e-2 * 0.5 * expected * 1e4);
    EXPECT_NEAR(ItemValue(WizardKey::kByChargeCapacitance), expected, 1e-2 * expected);
    EXPECT_NEAR(ItemValue(WizardKey::kByEnergyCapacitance), expected, 1e-2 * expected);
    // The groups: 3022 and 3024 by charge, 3023 and 3025 by energy.
    const auto parentKey = [&](int key) {
        CTreeCtrl& tree = values->GetTreeCtrl();
        // The item is used without a null check, so the key must be present; the value checks
        // above have already covered these keys.
        const CValuesItem* item = values->FindFormattedItem(key);
        // FindItemByKey is given a tree handle here, not a result key. The grouping is thus read
        // from the tree control as it stands.
        return values->FindItemByKey(tree.GetParentItem(item->GetTreeItem()))->GetKey();
    };
    EXPECT_EQ(parentKey(WizardKey::kVoltage), WizardKey::kCapacitance);
    EXPECT_EQ(parentKey(WizardKey::kCharge), WizardKey::kByCharge);
    EXPECT_EQ(parentKey(WizardKey::kByChargeCapacitance), WizardKey::kByCharge);
    EXPECT_EQ(parentKey(WizardKey::kFieldEnergy), WizardKey::kByEnergy);
    EXPECT_EQ(parentKey(WizardKey::kByEnergyCapacitance), WizardKey::kByEnergy);

    // A double click on a result opens the wizard at its page, with the
    // choices of the last run.
    const struct {
        int key;
        int page;
    } reopen[] = {{WizardKey::kByChargeCapacitance, 3},
                  {WizardKey::kVoltage, 1},
                  {WizardKey::kCapacitance, 0}};
    // Each round ends with Escape, which leaves the results in the pane; the next round needs its
    // item there to double-click on. The selection is read only on page 1, where the electrodes'
    // tree is.
    for (const auto& r : reopen) {
        SCOPED_TRACE(r.key);
        int page = -1;
        std::vector<std::string> selected;
        DoubleClickItem(r.key, {[] {}, [] {},
                                [&] {
                                    auto* s = RunningSheet<CWizardSheetCapacitance>();
                                    ASSERT_NE(s, nullptr);
                                    page = s->GetActiveIndex();
                                    if (page == 1) selected = Texts(s->m_electrodes.Tree(), true);
                                    InputSim::PressKey(s, VK_ESCAPE);
                                }});
        EXPECT_EQ(page, r.page);
        if (r.page == 1) EXPECT_EQ(selected, (std::vector<std::string>{"Inner", "Outer"}));
    }
    EXPECT_TRUE(WinApp::RunningModalWindows().empty());

    // A new time layer (results changed in place) clears the chapter.
    doc->NotifyAllViewsTwoPhase(Hint::kTimeLayer);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(values->FindFormattedItem(WizardKey::kVoltage), nullptr);
    EXPECT_NE(values->FindFormattedItem(WizardKey::kCapacitance), nullptr) << "the root stays";
}

// Without a values pane the pages still compute; nothing is kept.
TEST_F(WizardTest, WithoutAValuesPaneThePagesStillCompute) {
    Open("coaxial");
    AddCircle(0.015);
    // The fixture's values pointer was taken while the pane was open, so from here on the checks
    // ask the frame for its pane instead.
    frame->ClosePane(FieldFrame::kValuesPane);
    WinApp::PumpUntilIdle();
    ASSERT_EQ(frame->GetValuesPane(), nullptr);
    const double expected = 2 * kPi * Examples::kEps0 / std::log(2.0);
    double C1 = 0, C2 = 0;
    using S = CWizardSheetCapacitance;
    RunWizard({
        [] {},
        [] {},
        [&] { ClickButton(RunningSheet<S>(), ID_WIZNEXT); },
        [] {},
        [&] {
            ClickItem(RunningSheet<S>()->m_electrodes.Tree(), "Inner");
            ClickItem(RunningSheet<S>()->m_electrodes.Tree(), "Outer", InputSim::kControl);
        },
        [&] { ClickButton(RunningSheet<S>(), ID_WIZNEXT); },
        [] {},
        [&] {
            ClickItem(RunningSheet<S>()->m_charge.Tree(), "Contour");
            ClickButton(&RunningSheet<S>()->m_charge, CCWizardPageCharge::kEnergyButton);
        },
        [&] { ClickButton(RunningSheet<S>(), ID_WIZNEXT); },
        [] {},
        [&] {
            C1 = RunningSheet<S>()->m_complete.m_fC1;
            C2 = RunningSheet<S>()->m_complete.m_fC2;
            ClickButton(RunningSheet<S>(), ID_WIZFINISH);
        },
    });
    EXPECT_TRUE(WinApp::RunningModalWindows().empty());
    EXPECT_NEAR(C1, expected, 1e-2 * expected);
    EXPECT_NEAR(C2, expected, 1e-2 * expected);
    // Finishing the wizard must not bring the closed pane back.
    EXPECT_EQ(frame->GetValuesPane(), nullptr);
}

// Clicks on the electrodes' tree: alone, with Ctrl, with Shift; U is the
// span of the selected potentials.
TEST_F(WizardTest, ElectrodeSelectionFollowsCtrlAndShiftClicks) {
    Open("coaxial");
    struct Click {
        const char* name;
        UINT modifiers;
    };
    // Inner is at 100 V and Outer at 0 V. A single electrode is measured against 0 V, so Inner
    // alone gives 100 and Outer alone gives 0. In the Shift row the anchor is Outer and the range
    // runs up to the top label, which takes in Inner between them; the span is again 100 - 0.
    struct Row {
        const char* name;
        std::vector<Click> clicks;
        std::vector<std::string> selected;
        double U;
    } const rows[] = {
        {"one electrode against 0 V", {{"Inner", 0}}, {"Inner"}, 100.0},
        {"a click alone replaces", {{"Inner", 0}, {"Outer", 0}}, {"Outer"}, 0.0},
        {"Ctrl adds", {{"Inner", 0}, {"Outer", InputSim::kControl}}, {"Inner", "Outer"}, 100.0},
        {"Ctrl on a selected one takes it away and keeps the other",
         {{"Inner", 0}, {"Outer", InputSim::kControl}, {"Inner", InputSim::kControl}},
         {"Outer"},
         0.0},
        {"Shift selects the range from the anchor",
         {{"Outer", 0}, {"Conductors", InputSim::kShift}},
         {"Conductors", "Inner", "Outer"},
         100.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> selected;
        // No row expects -1, so a script that never reaches its last step fails the check.
        double U = -1;
        Steps steps = {[] {}, [] {},
                       [&] { ClickButton(RunningSheet<CWizardSheetCapacitance>(), ID_WIZNEXT); },
                       [] {}};
        // The steps run later, inside RunWizard, when this loop has ended. That is why the click
        // is copied into its step, while the row and the result variables, which are still alive
        // then, are taken by reference.
        for (const Click& c : row.clicks)
            steps.push_back([&, c] {
                ClickItem(RunningSheet<CWizardSheetCapacitance>()->m_electrodes.Tree(), c.name,
                          c.modifiers);
            });
        steps.push_back([&] {
            auto* sheet = RunningSheet<CWizardSheetCapacitance>();
            selected = Texts(sheet->m_electrodes.Tree(), true);
            U = EditValue(&sheet->m_electrodes, WizardControl::kValue);
            InputSim::PressKey(sheet, VK_ESCAPE);
        });
        RunWizard(steps);
        EXPECT_EQ(selected, row.selected);
        EXPECT_NEAR(U, row.U, 1e-3);
    }
}

// Selected labels are drawn in a colour pair that follows the focus, and
// their drag picture is one picture of all of them without those colours.
TEST_F(WizardTest, SelectedLabelsFollowTheFocusAndDragAsOnePicture) {
    Open("coaxial");
    COLORREF focused = 0, unfocused = 0;
    int dragHeight = 0, rowHeight = 0;
    // Starts as true so that the final check fails if the script stops before the picture has been
    // searched.
    bool dragHasHighlight = true;
    const auto labelBackground = [](CMultiTreeCtrl& tree, const std::string& name) {
        CRect r;
        tree.GetItemRect(ItemNamed(tree, name), &r, true);
        CSurface shot;
        EXPECT_TRUE(tree.RenderToSurface(shot));
        // The label's last column holds no text.
        return shot.GetPixel(r.right - 1, r.top + 1);
    };
    RunWizard({
        [] {},
        [] {},
        [&] { ClickButton(RunningSheet<CWizardSheetCapacitance>(), ID_WIZNEXT); },
        [] {},
        [&] {
            CMultiTreeCtrl& tree = RunningSheet<CWizardSheetCapacitance>()->m_electrodes.Tree();
            ClickItem(tree, "Inner");
            ClickItem(tree, "Outer", InputSim::kControl);
        },
        [&] {
            auto* sheet = RunningSheet<CWizardSheetCapacitance>();
            CMultiTreeCtrl& tree = sheet->m_electrodes.Tree();
            // The same label is drawn twice, once with the focus in the tree and once with it on
            // the Next button. The queue is emptied after each change so that the tree has handled
            // it before it is rendered.
            tree.SetFocus();
            WinApp::PumpUntilIdle();
            focused = labelBackground(tree, "Inner");
            sheet->GetDlgItem(ID_WIZNEXT)->SetFocus();
            WinApp::PumpUntilIdle();
            unfocused = labelBackground(tree, "Inner");
            std::unique_ptr<CImageList> picture = tree.CreateMultiDragImage();
            ASSERT_NE(picture, nullptr);
            dragHeight = picture->GetIconSize().cy;
            rowHeight = tree.GetItemHeight();
            const CSurface* image = picture->GetImage(0);
            ASSERT_NE(image, nullptr);
            dragHasHighlight = false;
            // Looks at every pixel, since a single one in the highlight colour is enough to show
            // that the selection was drawn into the picture.
            for (int y = 0; y < image->Height(); ++y)
                for (int x = 0; x < image->Width(); ++x)
                    if (image->GetPixel(x, y) == GetSysColor(COLOR_HIGHLIGHT))
                        dragHasHighlight = true;
            InputSim::PressKey(sheet, VK_ESCAPE);
        },
    });
    EXPECT_EQ(focused, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(unfocused, GetSysColor(COLOR_SCROLLBAR));
    EXPECT_EQ(dragHeight, 2 * rowHeight) << "both items, one under the other";
    EXPECT_FALSE(dragHasHighlight);
}

class InductanceTest : public WizardTest {
  protected:
    void SetUp() override { Open("line_wire"); }
    // Looked up anew at each call, so no step holds a sheet from an earlier run. Null once the
    // sheet has closed, which a test below uses to tell whether Finish was refused.
    static CWizardSheetInductance* Sheet() { return RunningSheet<CWizardSheetInductance>(); }
    // A drag of the item from its list to a point of another list, as the
    // mouse makes it: press, a move past the drag distance starts the drag,
    // moves over the target, release (or Escape).
    static void DragItem(CMultiTreeCtrl& from, const std::string& name, CMultiTreeCtrl& to,
                         bool escape = false) {
        const HTREEITEM item = ItemNamed(from, name);
        ASSERT_NE(item, nullptr) << name;
        const CPoint press = ItemPoint(from, item);
        CRect target;
        to.GetClientRect(&target);
        const CPoint over = target.CenterPoint();
        // These tasks are posted before the button goes down because the drag, once started, keeps
        // control until the drop or Escape. They run inside it, first the move over the target and
        // then the end.
        WinApp::PostTask([&to, over] { InputSim::MouseMove(&to, over, true); });
        WinApp::PostTask([&to, over, escape] {
            if (escape)
                InputSim::PressKey(&to, VK_ESCAPE);
            else
                InputSim::MouseUp(&to, over);
        });
        InputSim::MouseDown(&from, press);
        // Ten pixels sideways are enough to start the drag and stay in the row of the pressed
        // label.
        InputSim::MouseMove(&from, CPoint(press.x + 10, press.y), true);
    }
};

// Next leaves out the page of the method not chosen: by flux the pages are 0, 2, 3, 4 and by
// energy 0, 1, 3, 4. Both ways meet at the current page, and both results must agree with the same
// closed form.
TEST_F(InductanceTest, ByFluxWithTheWireForwardAndByEnergyBothGiveTheClosedForm) {
    using namespace Examples::Setup;
    const double expected = LineWireInductance();
    double byFlux = 0, byEnergy = 0, shownCurrent = 0;
    std::vector<std::string> candidates;
    RunWizard({
        [] {},
        [&] {
            ASSERT_NE(Sheet(), nullptr);
            EXPECT_EQ(Sheet()->GetActiveIndex(), 0);
            ClickButton(Sheet(), ID_WIZNEXT);
        },
        [] {},
        [&] {
            ASSERT_EQ(Sheet()->GetActiveIndex(), 2) << "the flux page";
            CLWizardPageFlux& flux = Sheet()->m_flux;
            candidates = Texts(flux.Candidates(), false);
            ClickItem(flux.Candidates(), "Wire");
        },
        [&] { ClickButton(&Sheet()->m_flux, CLWizardPageFlux::kToForward); },
        [&] { ClickButton(Sheet(), ID_WIZNEXT); },
        [] {},
        [&] {
            ASSERT_EQ(Sheet()->GetActiveIndex(), 3) << "the current page";
            ClickItem(Sheet()->m_current.Tree(), "Wire");
        },
        [&] {
            shownCurrent = EditValue(&Sheet()->m_current, WizardControl::kValue);
            ClickButton(Sheet(), ID_WIZNEXT);
        },
        [] {},
        [&] {
            ASSERT_EQ(Sheet()->GetActiveIndex(), 4);
            byFlux = Sheet()->m_complete.GetResultValue();
            ClickButton(Sheet(), ID_WIZFINISH);
        },
    });
    // Without a contour there is no contour entry; the symmetry mark is
    // always offered.
    EXPECT_EQ(candidates, (std::vector<std::string>{"Air", "Symmetry", "Wire"}));
    EXPECT_NEAR(shownCurrent, kLineWireI, 3e-3);
    EXPECT_NEAR(byFlux, expected, 1e-2 * expected);
    // The pane must hold the very number the last page showed, so the margin is only 1e-6; the one
    // percent above is for the error of the solved field.
    EXPECT_NEAR(ItemValue(WizardKey::kFluxInductance), byFlux, 1e-6 * byFlux);
    // Inductance is flux over current, so the flux kept in the pane is compared with the closed
    // form times the current shown.
    EXPECT_NEAR(ItemValue(WizardKey::kFlux), expected * shownCurrent, 1e-2 * expected);

    RunWizard({
        [] {},
        [&] {
            CWnd* energy = Sheet()->m_welcome.GetDlgItem(CLWizardPageWelcome::kEnergyRadio);
            CRect r;
            energy->GetClientRect(&r);
            InputSim::Click(energy, r.CenterPoint());
        },
        [&] {
            // The group is there one step after the click on the radio button, before the energy
            // page has computed anything.
            EXPECT_NE(values->FindFormattedItem(WizardKey::kByEnergy), nullptr)
                << "the new method's group";
            ClickButton(Sheet(), ID_WIZNEXT);
        },
        [] {},
        [&] {
            ASSERT_EQ(Sheet()->GetActiveIndex(), 1) << "the energy page";
            ClickButton(&Sheet()->m_energy, CLWizardPageEnergy::kComputeButton);
        },
        [&] { ClickButton(Sheet(), ID_WIZNEXT); },
        [] {},
        [&] {
            ASSERT_EQ(Sheet()->GetActiveIndex(), 3);
            ClickItem(Sheet()->m_current.Tree(), "Wire");
        },
        [&] { ClickButton(Sheet(), ID_WIZNEXT); },
        [] {},
        [&] {
            ASSERT_EQ(Sheet()->GetActiveIndex(), 4);
            byEnergy = Sheet()->m_complete.GetResultValue();
            ClickButton(Sheet(), ID_WIZFINISH);
        },
    });
    EXPECT_NEAR(byEnergy, expected, 1e-2 * expected);
    EXPECT_NEAR(ItemValue(WizardKey::kEnergyInductance), byEnergy, 1e-6 * byEnergy);
    EXPECT_NEAR(ItemValue(WizardKey::kFluxInductance), byFlux, 1e-6 * byFlux) << "both kept";
}

TEST_F(InductanceTest, TheSymmetryMarkDraggedToTheReturnListDoublesTheFlux) {
    double single = 0, doubled = 0;
    std::vector<std::string> forward, back, backAfter, candidatesAfter;
    RunWizard({
        [] {},
        [&] { ClickButton(Sheet(), ID_WIZNEXT); },
        [] {},
        [&] {
            CLWizardPageFlux& flux = Sheet()->m_flux;
            // One drag per step, because each starts from the lists that the previous one left
            // behind.
            DragItem(flux.Candidates(), "Wire", flux.Forward());
        },
        [&] {
            CLWizardPageFlux& flux = Sheet()->m_flux;
            single = flux.GetResultValue();
            forward = Texts(flux.Forward(), false);
            DragItem(flux.Candidates(), "Symmetry", flux.Return());
        },
        [&] {
            CLWizardPageFlux& flux = Sheet()->m_flux;
            doubled = flux.GetResultValue();
            back = Texts(flux.Return(), false);
            // Air dropped beside the mark goes back to the candidates.
            DragItem(flux.Candidates(), "Air", flux.Return());
        },
        [&] {
            CLWizardPageFlux& flux = Sheet()->m_flux;
            backAfter = Texts(flux.Return(), false);
            candidatesAfter = Texts(flux.Candidates(), false);
            InputSim::PressKey(Sheet(), VK_ESCAPE);
        },
    });
    EXPECT_EQ(forward, (std::vector<std::string>{"Wire"}));
    EXPECT_EQ(back, (std::vector<std::string>{"Symmetry"}));
    EXPECT_GT(single, 0.0);
    // With Wire forward and nothing in the return list the page gives one flux; the mark as the
    // return must give exactly twice that. Both come from the same solved field, so its error
    // cancels and 1e-6 is enough.
    EXPECT_NEAR(doubled, 2 * single, 1e-6 * single);
    EXPECT_EQ(backAfter, (std::vector<std::string>{"Symmetry"}));
    // Wire and Symmetry have moved to the other lists, so Air alone is left here.
    EXPECT_EQ(candidatesAfter, (std::vector<std::string>{"Air"}));
}

TEST_F(InductanceTest, DragsThatAreNotThePagesOwnChangeNothing) {
    struct Row {
        const char* name;
        bool foreign;  // a drag of another source carrying the page's format
        bool escape;
        bool sameList;
    } const rows[] = {
        {"cancelled with Escape", false, true, false},
        {"dropped on the list it came from", false, false, true},
        {"another source's data naming the page's list", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> candidates, forward;
        // Starts as a move, so the DROPEFFECT_NONE expected at the end can only have come from
        // DoDragDrop.
        DROPEFFECT foreignResult = DROPEFFECT_MOVE;
        RunWizard({
            [] {},
            [&] { ClickButton(Sheet(), ID_WIZNEXT); },
            [] {},
            [&] {
                CLWizardPageFlux& flux = Sheet()->m_flux;
                if (!row.foreign) {
                    DragItem(flux.Candidates(), "Wire",
                             row.sameList ? flux.Candidates() : flux.Forward(), row.escape);
                    return;
                }
                // The page's format with the forward list's id, as a forged
                // block would carry it.
                COleDataSource data;
                // Registering a name again gives the number it already has, so the block arrives
                // under the same format as the page's own drags.
                const std::uint16_t format = RegisterClipboardFormat("NativeCF");
                data.CacheGlobalData(format, ClipboardBytes{1, 0, 0, 0, 0x1E, 0x04, 0, 0});
                CMultiTreeCtrl* to = &flux.Forward();
                CRect r;
                to->GetClientRect(&r);
                const CPoint over = r.CenterPoint();
                WinApp::PostTask([to, over] { InputSim::MouseMove(to, over, true); });
                WinApp::PostTask([to, over] { InputSim::MouseUp(to, over); });
                // Returns only when the drop is over, so the move and the release had to be posted
                // beforehand.
                foreignResult = data.DoDragDrop(DROPEFFECT_MOVE);
            },
            [&] {
                CLWizardPageFlux& flux = Sheet()->m_flux;
                candidates = Texts(flux.Candidates(), false);
                forward = Texts(flux.Forward(), false);
                InputSim::PressKey(Sheet(), VK_ESCAPE);
            },
        });
        // All three labels in their first order: the wire was neither taken out nor entered twice.
        EXPECT_EQ(candidates, (std::vector<std::string>{"Air", "Symmetry", "Wire"}));
        EXPECT_TRUE(forward.empty());
        if (row.foreign) EXPECT_EQ(foreignResult, DROPEFFECT_NONE);
    }
}

TEST_F(InductanceTest, NoCurrentKeepsTheUserOnTheCurrentPageAndRefusesTheResult) {
    // The current page: no conductor chosen, Next is refused with 35463.
    int pageAfterNext = -1;
    RunWizard({
        [] {},
        [&] { ClickButton(Sheet(), ID_WIZNEXT); },
        [] {},
        [&] { ClickButton(Sheet(), ID_WIZNEXT); },
        [] {},
        [&] {
            // The flux page has let Next through with an empty forward list, so the current page
            // is reached with no conductor chosen anywhere.
            ASSERT_EQ(Sheet()->GetActiveIndex(), 3);
            ClickButton(Sheet(), ID_WIZNEXT);
        },
        [&] {
            pageAfterNext = Sheet()->GetActiveIndex();
            InputSim::PressKey(Sheet(), VK_ESCAPE);
        },
    });
    EXPECT_EQ(pageAfterNext, 3);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), LoadResString(WizardKey::kZeroCurrent));

    // Opened at the inductance result with no current known: the result is
    // not made and Finish is refused with the same message.
    boxes.clear();
    bool stillOpen = false;
    // The script is started by hand because RunWizard can only send the plain command, and a
    // double click needs an item that is not in the pane yet.
    test_support::ModalScript::Run({
        [] {},
        [] {},
        [&] {
            ASSERT_NE(Sheet(), nullptr);
            EXPECT_EQ(Sheet()->GetActiveIndex(), 4);
            ClickButton(Sheet(), ID_WIZFINISH);
        },
        [&] {
            // Looked at one step after Finish: a sheet that is still there means Finish was
            // refused, and Escape then ends the run. Had it closed, there would be nothing to send
            // the key to.
            stillOpen = Sheet() != nullptr;
            if (stillOpen) InputSim::PressKey(Sheet(), VK_ESCAPE);
        },
    });
    // The key of the result makes the sheet open straight at page 4, so no earlier page has had a
    // chance to set a current.
    RunCalculatorWizard(view, WizardCommand::kCalculator, WizardKey::kInductance,
                        WizardKey::kEnergyInductance);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(values->FindFormattedItem(WizardKey::kEnergyInductance), nullptr);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), LoadResString(WizardKey::kZeroCurrent));
}

TEST_F(InductanceTest, TurnsMustBeAPositiveNumber) {
    // A held row expects Next to stay on the flux page and show the message with the given id.
    // Empty text and text that is no number share one message, while zero has its own. The row
    // that passes has no message, and its 0 is not looked up.
    struct Row {
        const char* text;
        bool held;
        unsigned message;
    } const rows[] = {
        {"", true, 32775},
        {"0", true, 30024},
        {"x", true, 32775},
        {"3", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        boxes.clear();
        double psi = 0, single = 0;
        int page = -1;
        RunWizard({
            [] {},
            [&] { ClickButton(Sheet(), ID_WIZNEXT); },
            [] {},
            [&] { ClickItem(Sheet()->m_flux.Candidates(), "Wire"); },
            [&] { ClickButton(&Sheet()->m_flux, CLWizardPageFlux::kToForward); },
            [&] {
                // Read before the turns are touched, as the flux that the later values are
                // compared with.
                single = Sheet()->m_flux.GetResultValue();
                CWnd* turns = Sheet()->m_flux.GetDlgItem(WizardControl::kTurns);
                turns->SetFocus();
                // Selects the whole text, so that what is typed replaces the number in the edit
                // and is not added to it. An empty string cannot be typed, so that row deletes the
                // selection instead.
                turns->SendMessage(EM_SETSEL, 0, -1);
                if (row.text[0] == '\0')
                    InputSim::PressKey(turns, VK_DELETE);
                else
                    InputSim::TypeText(turns, row.text);
            },
            [&] {
                // Read before Next is clicked, so it shows what the change of the edit alone did
                // to the flux.
                psi = Sheet()->m_flux.GetResultValue();
                ClickButton(Sheet(), ID_WIZNEXT);
            },
            [] {},
            [&] {
                page = Sheet()->GetActiveIndex();
                InputSim::PressKey(Sheet(), VK_ESCAPE);
            },
        });
        if (row.held) {
            EXPECT_EQ(page, 2);
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.front(), LoadResString(row.message));
            EXPECT_NEAR(psi, single, 1e-9 * single) << "the previous flux stays";
        } else {
            EXPECT_EQ(page, 3);
            // The flux linkage grows with the number of turns, so three turns give three times the
            // first value.
            EXPECT_NEAR(psi, 3 * single, 1e-6 * single);
        }
    }
}

}  // namespace
