// The wizard's windows driven as a user drives them: clicks on list cells,
// typed text, Enter and Escape in the cell editors, page buttons, fields
// left for the next one; message boxes and file dialogs answered by a
// script.

#include "study/sondara/ui/frm_wizard.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/forms/help_topic.h"
#include "platform/forms/twips.h"
#include "platform/message_box.h"
#include "platform/registry/registry.h"
#include "platform/win/file_dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "study/sondara/project_cmake.h"
#include "study/sondara/project_sections.h"
#include "study/sondara/ui/wizard_addin.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace sondara {
namespace {

namespace fs = std::filesystem;

// Every box shown, with the answers the test scripts (Yes, OK otherwise).
class WizardBoxes {
  public:
    // Answers are used up in order, one per box, and once they run out a Yes/No question gets Yes
    // and anything else OK. A test that scripts nothing therefore agrees to every question, such
    // as adding a parameter or creating a folder.
    WizardBoxes()
        : m_presenter([this](const std::string& text, unsigned style) {
              shown.push_back(text);
              styles.push_back(style);
              if (!answers.empty()) {
                  const int answer = answers.front();
                  answers.pop_front();
                  return answer;
              }
              // The low four bits of the style hold the button set; the icon bits above them must
              // be masked off before comparing.
              return (style & 0xF) == MB_YESNO || (style & 0xF) == MB_YESNOCANCEL ? kIdYes : kIdOk;
          }) {}
    std::vector<std::string> shown;
    std::vector<unsigned> styles;
    std::deque<int> answers;

  private:
    // Declared last so that it is built after the lists its callback fills and removed before they
    // are destroyed.
    ScopedMessageBoxPresenter m_presenter;
};

// A private registry (with or without the study library registered) for one test.
class WizardTestRegistry {
  public:
    // Points the registry at a temporary folder before anything is written, so the two values
    // below land there and not in the caller's registry. With false the registry stays empty, and
    // Finish reports that the CVAK library is not found.
    explicit WizardTestRegistry(bool studyLibrary) {
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after setenv.
        if (const char* old = std::getenv("CALVORA_REGISTRY_ROOT")) m_old = old;
        ::setenv("CALVORA_REGISTRY_ROOT", m_root.Path().c_str(), 1);
        if (!studyLibrary) return;
        // String values are stored with their terminating zero byte, which is added by hand here.
        auto text = [](const std::string& s) {
            RegistryValue value;
            value.type = RegType::String;
            value.data.assign(s.begin(), s.end());
            value.data.push_back(0);
            return value;
        };
        const std::string clsid = "{AC1103F5-0000-47DE-9768-043069770C55}";
        // Two linked steps: the name CVAK.Messenger leads to a class id, and the key of that class
        // id leads to the type library id.
        EXPECT_EQ(RegistryStoreFor(RegistryHive::ClassesRoot)
                      ->SetValues({{"CVAK.Messenger\\Clsid", text(clsid)},
                                   {"CLSID\\" + clsid + "\\TypeLib",
                                    text("{2480316D-DCFF-46A2-B9A2-FBC080AB26D6}")}}),
                  RegStatus::Ok);
    }
    // Puts back the value found at construction; an empty m_old stands for a variable that was not
    // set. Registries may be nested, as when a test makes one on top of the fixture's, and the
    // inner one then restores the outer one's folder.
    ~WizardTestRegistry() {
        if (m_old.empty()) {
            ::unsetenv("CALVORA_REGISTRY_ROOT");
        } else {
            ::setenv("CALVORA_REGISTRY_ROOT", m_old.c_str(), 1);
        }
    }

  private:
    test_support::TempDir m_root;
    std::string m_old;
};

// Gives each test a freshly shown wizard on its first page, with its own folder, registry and
// environment. The helpers act through simulated input and then empty the message queue, because
// the wizard reacts to messages and a check made earlier could see the old state.
class FrmWizardTest : public ::testing::Test {
  protected:
    // The library folder is set before PrepareRun and Show because the settings file proposed on
    // the Saving page lies beneath it.
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        wizard.libraryFolder = dir.Path().string();
        wizard.PrepareRun();
        wizard.Show();
        WinApp::PumpUntilIdle();
    }
    // Also runs after tests that have closed the wizard themselves, so Unload must accept a window
    // that is already gone.
    void TearDown() override {
        wizard.Unload();
        WinApp::PumpUntilIdle();
    }

    // The queue is emptied after each click so that one page change is complete before the next
    // click. From the introduction, Next(5) reaches the inputs, Next(6) the outputs and Next(7)
    // the last page.
    void Next(int times = 1) {
        for (int i = 0; i < times; ++i) {
            InputSim::Click(&wizard.btnNext, CPoint(5, 5));
            WinApp::PumpUntilIdle();
        }
    }
    void Back(int times = 1) {
        for (int i = 0; i < times; ++i) {
            InputSim::Click(&wizard.btnBack, CPoint(5, 5));
            WinApp::PumpUntilIdle();
        }
    }
    // A click on the input list's cell (row, column 1-7).
    void ClickCell(int row, int column) {
        // On failure ASSERT leaves this helper but not the test, which then goes on without a
        // click having been made.
        CRect item;
        ASSERT_TRUE(wizard.lvInput.GetItemRect(row, &item, LVIR_BOUNDS));
        int left = item.left;
        // Columns count from 1 here but from 0 in the list: for column 3 the widths of columns 0
        // and 1 are added, and the click lands 6 pixels inside the cell.
        for (int c = 0; c < column - 1; ++c) left += wizard.lvInput.GetColumnWidth(c);
        InputSim::Click(&wizard.lvInput, CPoint(left + 6, item.top + item.Height() / 2));
        WinApp::PumpUntilIdle();
    }
    // Types into the open cell editor (its text selected) and presses a key.
    void TypeInto(CWnd& editor, const std::string& text, UINT key = VK_RETURN, UINT modifiers = 0) {
        InputSim::TypeText(&editor, text);
        InputSim::PressKey(&editor, key, modifiers);
        WinApp::PumpUntilIdle();
    }
    // Types into a field and leaves it for `next`, so its check runs.
    void TypeAndLeave(Forms::TextBox& field, const std::string& text, CWnd& next) {
        // The field takes the focus first so that moving to next is a real departure. Its old text
        // is deleted separately, so an empty text clears the field instead of leaving it as it
        // was.
        field.SetFocus();
        WinApp::PumpUntilIdle();
        field.SetSel(0, -1);
        InputSim::PressKey(&field, VK_DELETE);
        InputSim::TypeText(&field, text);
        next.SetFocus();
        WinApp::PumpUntilIdle();
    }

    // Declared before the wizard, so the folder outlives the window that reads and writes in it.
    test_support::TempDir dir;
    // Every test of the wizard reads a registry, home and data folder of its
    // own, never the caller's (whose registered study library or saved
    // sessions would change what the wizard says); a test that needs the
    // study library registered makes a registry of its own on top.
    test_support::TempDir home;
    // The variables below take their paths from home, so home has to be declared before them.
    test_support::ScopedEnv homeVariable{"HOME", home.Path().c_str()};
    test_support::ScopedEnv dataVariable{"XDG_DATA_HOME", home.File("data").c_str()};
    test_support::ScopedEnv configVariable{"XDG_CONFIG_HOME", home.File("config").c_str()};
    WizardTestRegistry registry{false};
    // Declared last: it is created once the private environment and registry are in place, and
    // destroyed before they are put back.
    frmWizard wizard;
};

TEST_F(FrmWizardTest, NavigationPreparesEachPage) {
    EXPECT_EQ(wizard.curPage, kPageIntroduction);
    EXPECT_FALSE(wizard.btnBack.IsWindowEnabled());
    EXPECT_FALSE(wizard.btnFinish.IsWindowEnabled());
    // The first free settings file of the sessions folder is proposed.
    EXPECT_EQ(wizard.edFile.Text(), (dir.Path() / "WizardSessions" / "Generation1.akg").string());
    // Passes through each page in between, and a page is filled when it is reached; the combo
    // lists are checked after the way back.
    Next(7);
    EXPECT_EQ(wizard.curPage, kPageFinished);
    EXPECT_FALSE(wizard.btnNext.IsWindowEnabled());
    // No project location yet: Finish off, Back the default, the warning texts.
    EXPECT_FALSE(wizard.btnFinish.IsWindowEnabled());
    EXPECT_TRUE(wizard.btnBack.IsDefault());
    EXPECT_EQ(wizard.lblFin1.Caption(), "You must specify project name and location.");
    // Set because the Saving page has been passed, so a settings file named there from now on is
    // loaded only after a question.
    EXPECT_TRUE(wizard.askBeforeLoad);
    Back(7);
    EXPECT_EQ(wizard.curPage, kPageIntroduction);
    // Nine kinds with indexes 0 to 8, so List(8) is the last one.
    EXPECT_EQ(wizard.cmbType.ListCount(), 9);
    EXPECT_EQ(wizard.cmbUnit.ListCount(), 8);
    EXPECT_EQ(wizard.cmbType.List(8), "Time-Harmonic Electrics");
}

TEST_F(FrmWizardTest, NewParametersAreNamedAfterTheLastOnes) {
    WizardBoxes boxes;
    Next(5);
    ASSERT_EQ(wizard.curPage, kPageInput);
    // The list ends with a "<new>" row, so its count is the number of parameters plus one, and an
    // empty list shows one row.
    ASSERT_EQ(wizard.lvInput.Count(), 1);
    // "<new>" answered No with no parameter yet: nothing changes.
    boxes.answers = {kIdNo};
    ClickCell(0, 1);
    EXPECT_EQ(wizard.lvInput.Count(), 1);
    EXPECT_FALSE(wizard.isEditing);
    // The scripted No has been used up, so the clicks on the "<new>" row are now answered Yes and
    // each adds a parameter.
    for (const char* expected : {"p1", "p2", "p3"}) {
        SCOPED_TRACE(expected);
        ClickCell(wizard.lvInput.Count() - 1, 1);
        ASSERT_TRUE(wizard.isEditing);
        const WizardInput& added = wizard.Inputs().back();
        EXPECT_EQ(added.description, expected);
        EXPECT_EQ(added.variable, expected);
        EXPECT_EQ(added.type, "Geometrical");
        EXPECT_EQ(added.min + "/" + added.max + "/" + added.defaultValue, "0/10/1");
        EXPECT_EQ(wizard.lvInput.Text(wizard.lvInput.Count() - 1), "<new>");
        EXPECT_EQ(wizard.lvEdit.Text(), expected);
        // Escape closes the editor but does not take back the parameter just added, as the next
        // round's number shows.
        InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(wizard.isEditing);
    }
    // One question for the refused attempt and three for the parameters added.
    EXPECT_EQ(boxes.shown, std::vector<std::string>(4, "Add new parameter ?"));
}

TEST_F(FrmWizardTest, CommittedBoundsKeepMinDefaultMaxInOrder) {
    WizardBoxes boxes;
    Next(5);
    struct Row {
        const char* name;
        int column;
        const char* typed;
        const char* expected;  // min/max/default afterwards
    };
    // Each row starts from Min 0, Max 10, Default 1, and the value just typed wins over the
    // others. A Min of 20 is above both 10 and 1, so both rise to 20; a Default of 15 passes Max
    // alone; a Max of -5 pulls down 0 and 1. In the last row 2.5 is above the Default of 1, which
    // follows, and below Max.
    const Row rows[] = {
        {"Min 20 lifts Default and Max", 5, "20", "20/20/20"},
        {"Default 15 raises Max only", 7, "15", "0/15/15"},
        {"Max -5 lowers Min and Default", 6, "-5", "-5/-5/-5"},
        {"2.50 is stored as 2.5", 5, "2.50", "2.5/10/2.5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The index of the "<new>" row is also the index the new parameter will get, so at serves
        // for the list and for Inputs() alike.
        const int at = wizard.lvInput.Count() - 1;
        ClickCell(at, 1);  // a new parameter, (0, 10, 1)
        InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
        WinApp::PumpUntilIdle();
        ClickCell(at, row.column);
        ASSERT_TRUE(wizard.isEditing);
        TypeInto(wizard.lvEdit, row.typed);
        const WizardInput& in = wizard.Inputs()[static_cast<std::size_t>(at)];
        EXPECT_EQ(in.min + "/" + in.max + "/" + in.defaultValue, row.expected);
        // The visible cells must follow the stored values, including bounds moved as a side
        // effect. Subitems 4 to 6 are the columns 5 to 7 of ClickCell.
        EXPECT_EQ(wizard.lvInput.SubItem(at, 4) + "/" + wizard.lvInput.SubItem(at, 5) + "/" +
                      wizard.lvInput.SubItem(at, 6),
                  row.expected);
        // Enter moved on: the next column's editor is open (column 7 opens itself again).
        EXPECT_TRUE(wizard.isEditing);
        // Column 7 is the last, so the next column is capped: from 5 to 6, from 6 to 7, from 7 to
        // 7 again.
        EXPECT_EQ(wizard.curColumn, std::min(row.column + 1, 7));
        // Closes the editor Enter has opened, so the next row starts with none open.
        InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
        WinApp::PumpUntilIdle();
    }
}

TEST_F(FrmWizardTest, RefusedNamesKeepTheEditorOpen) {
    WizardBoxes boxes;
    Next(5);
    // Adds the parameter p1 that the rows below try to change; the question is answered Yes by
    // default.
    ClickCell(0, 1);
    InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    struct Row {
        const char* name;
        int column;
        const char* typed;
        const char* message;
    };
    // All rows work on the same parameter, so a refused value that got through would also spoil
    // the rows after it. The text "<new>" is refused as a duplicate although p1 is the sole
    // parameter: it is the caption of the list's last row.
    const Row rows[] = {
        {"numeric description", 1, "12",
         "Validation error: Parameter description cann't be numeric."},
        {"empty description", 1, "", "Validation error: Parameter description cann't be empty."},
        {"description <new>", 1, "<new>",
         "Validation error: Parameter description must be unique."},
        {"variable _x", 3, "_x", "Validation error: Invalid parameter variable name."},
        {"variable 2a", 3, "2a", "Validation error: Invalid parameter variable name."},
        {"a keyword", 3, "double", "Validation error: Invalid parameter variable name."},
        {"Max not a number", 6, "ten", "Validation error: Parameter maximum must be numeric."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.shown.clear();
        ClickCell(0, row.column);
        ASSERT_TRUE(wizard.isEditing);
        // Typing an empty text would leave the old one standing, so the selected text is removed
        // with Delete before Enter.
        if (row.typed[0] == '\0') {
            InputSim::PressKey(&wizard.lvEdit, VK_DELETE);
            InputSim::PressKey(&wizard.lvEdit, VK_RETURN);
            WinApp::PumpUntilIdle();
        } else {
            TypeInto(wizard.lvEdit, row.typed);
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], row.message);
        // The editor stays with the typed text; the cell keeps its value.
        EXPECT_TRUE(wizard.isEditing);
        EXPECT_EQ(wizard.lvEdit.Text(), row.typed);
        // Escape is the way out of a refused value: it drops the typed text without another check.
        InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
        WinApp::PumpUntilIdle();
        EXPECT_FALSE(wizard.isEditing);
        const WizardInput& in = wizard.Inputs()[0];
        EXPECT_EQ(in.description + " " + in.variable + " " + in.max, "p1 p1 10");
    }
    // A name refusal carries the exclamation icon; a number's none.
    EXPECT_EQ(boxes.styles.back() & 0xF0, 0u);
}

TEST_F(FrmWizardTest, TypeComboAndEnterWalkTheColumns) {
    WizardBoxes boxes;
    Next(5);
    ClickCell(0, 1);
    // Enter in column 1 opens the combo in column 2; Enter there opens column 3.
    TypeInto(wizard.lvEdit, "Radius");
    EXPECT_EQ(wizard.curColumn, 2);
    ASSERT_TRUE(wizard.lvCombo.IsWindowVisible());
    // While an editor is open the focus cannot be taken elsewhere, first shown with the combo and
    // then with the text field.
    wizard.btnInputRemove.SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(wizard.lvCombo.IsWindowVisible());
    EXPECT_NE(CWnd::GetFocus(), static_cast<CWnd*>(&wizard.btnInputRemove));
    // Index 1 is Physical; a new parameter starts as Geometrical. Enter stores the choice and
    // moves on to column 3.
    wizard.lvCombo.SetListIndex(1);
    InputSim::PressKey(&wizard.lvCombo, VK_RETURN);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(wizard.curColumn, 3);
    EXPECT_TRUE(wizard.lvEdit.IsWindowVisible());
    // The open editor keeps the focus.
    wizard.btnInputRemove.SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(CWnd::GetFocus(), static_cast<CWnd*>(&wizard.lvEdit));
    wizard.lvEdit.SetSel(0, -1);
    // Enter stores the variable and opens column 4, so the Shift+Enter that follows comes back to
    // column 3.
    TypeInto(wizard.lvEdit, "r");
    const WizardInput& in = wizard.Inputs()[0];
    EXPECT_EQ(in.description + "|" + in.type + "|" + in.variable, "Radius|Physical|r");
    // Shift+Enter goes back a column.
    InputSim::PressKey(&wizard.lvEdit, VK_RETURN, InputSim::kShift);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(wizard.curColumn, 3);
    InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    // Remove asks, then removes.
    wizard.lvInput.Select(0);
    InputSim::Click(&wizard.btnInputRemove, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(boxes.shown.back(), "Are you sure to remove 'Radius' parameter ?");
    EXPECT_TRUE(wizard.Inputs().empty());
    // What remains is the "<new>" row.
    EXPECT_EQ(wizard.lvInput.Count(), 1);
}

// Chooses catalogue entries by key and presses "<".
void WizardChooseOutputs(frmWizard& wizard, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        // Entries are found by key and not by position, since the catalogue changes with the
        // problem kind. A missing key stops the helper and is named in the message.
        const int at = wizard.lvStandard.Find(key);
        ASSERT_GE(at, 0) << key;
        wizard.lvStandard.Select(at);
        InputSim::Click(&wizard.btnOutputStandard, CPoint(5, 5));
        WinApp::PumpUntilIdle();
    }
}

TEST_F(FrmWizardTest, OutputsFollowTheProblemKind) {
    WizardBoxes boxes;
    Next(6);
    ASSERT_EQ(wizard.curPage, kPageOutput);
    // A local value, an integral that exists for some kinds, and a geometric one that exists for
    // all: the three cases that part ways when the kind changes below.
    WizardChooseOutputs(wizard, {"p0", "i12", "i1900"});
    ASSERT_EQ(wizard.Outputs().size(), 3u);
    EXPECT_EQ(wizard.Outputs()[0].name, "Voltage");
    EXPECT_EQ(wizard.Outputs()[1].name, "Stored energy");
    // The same key again comes in as a custom entry.
    WizardChooseOutputs(wizard, {"p0"});
    ASSERT_EQ(wizard.Outputs().size(), 4u);
    // A catalogue key may occur once among the outputs. The copy gets an empty key and icon 3, the
    // mark of a custom entry, and so loses its tie to the catalogue.
    EXPECT_EQ(wizard.Outputs()[3].key, "");
    EXPECT_EQ(wizard.Outputs()[3].icon, 3);
    // To heat transfer and back to the outputs.
    Back(3);
    // Index 2 is heat transfer. The type page lies three pages before the outputs, hence the equal
    // steps back and forth.
    wizard.cmbType.SetListIndex(2);
    Next(3);
    // Four outputs become three. Key p0 exists for both kinds and is renamed from Voltage to
    // Temperature with new code; i12 has no entry for heat transfer and is dropped; i1900 stays;
    // the custom copy has no key to look up and keeps its name.
    ASSERT_EQ(wizard.Outputs().size(), 3u);
    EXPECT_EQ(wizard.Outputs()[0].name, "Temperature");
    EXPECT_EQ(wizard.Outputs()[0].key, "p0");
    EXPECT_EQ(wizard.Outputs()[0].value, WizardCatalogueCode(2, "p0"));
    EXPECT_EQ(wizard.lvOutput.Text(0), "Temperature");
    EXPECT_EQ(wizard.Outputs()[1].name, "Contour length");
    EXPECT_EQ(wizard.Outputs()[2].name, "Voltage");  // the custom copy stays
    // Nothing selected.
    for (int i = 0; i < wizard.lvStandard.Count(); ++i)
        wizard.lvStandard.SetItemState(i, 0, LVIS_SELECTED);
    InputSim::Click(&wizard.btnOutputStandard, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(boxes.shown.back(), "Nothing's selected.");
}

TEST_F(FrmWizardTest, CustomOutputDialogAddsAndReplaces) {
    WizardBoxes boxes;
    Next(6);
    WizardChooseOutputs(wizard, {"p1"});
    InputSim::Click(&wizard.btnOutputCustom, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    // Output dialogs are kept in a list and the wizard carries on while one is open, so the test
    // takes the dialog from there.
    ASSERT_EQ(wizard.OpenOutputDialogs().size(), 1u);
    dlgOutput* added = wizard.OpenOutputDialogs()[0];
    EXPECT_EQ(added->edName.Text(), "New out parameter");
    EXPECT_EQ(added->edValue.Text(), "0");
    added->edName.SetText("Charge x 2");
    // An empty expression is not stored as such: it becomes "0", checked below.
    added->edValue.SetText("");
    InputSim::Click(&added->btnOK, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    // OK closes the dialog and takes it off the list, so the pointer to it is not used after this.
    EXPECT_TRUE(wizard.OpenOutputDialogs().empty());
    ASSERT_EQ(wizard.Outputs().size(), 2u);
    EXPECT_EQ(wizard.Outputs()[1].name, "Charge x 2");
    EXPECT_EQ(wizard.Outputs()[1].value, "0");
    // Editing the catalogue entry's expression moves it to the end as custom.
    wizard.lvOutput.Select(0);
    InputSim::Click(&wizard.btnOutputEdit, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    ASSERT_EQ(wizard.OpenOutputDialogs().size(), 1u);
    dlgOutput* edited = wizard.OpenOutputDialogs()[0];
    EXPECT_EQ(edited->edName.Text(), "Permittivity");
    // The expression now differs from the catalogue's, so the entry can no longer stand for its
    // key. It is taken out of the first place and added after "Charge x 2" with an empty key and
    // the custom icon.
    edited->edValue.SetText("2 * " + edited->edValue.Text());
    InputSim::Click(&edited->btnOK, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    ASSERT_EQ(wizard.Outputs().size(), 2u);
    EXPECT_EQ(wizard.Outputs()[0].name, "Charge x 2");
    EXPECT_EQ(wizard.Outputs()[1].name, "Permittivity");
    EXPECT_EQ(wizard.Outputs()[1].key, "");
    EXPECT_EQ(wizard.Outputs()[1].icon, 3);
    // Remove without a selection.
    for (int i = 0; i < wizard.lvOutput.Count(); ++i)
        wizard.lvOutput.SetItemState(i, 0, LVIS_SELECTED);
    InputSim::Click(&wizard.btnOutputRemove, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(boxes.shown.back(), "No parameter selected.");
}

TEST_F(FrmWizardTest, CancelSavesAndTheSavedRunLoadsBack) {
    WizardBoxes boxes;
    const fs::path settings = dir.Path() / "run.akg";
    Next(1);
    // The run is saved to this file on Cancel, so the path has to be taken over before the wizard
    // closes.
    TypeAndLeave(wizard.edFile, settings.string(), wizard.btnFile);
    Next(1);
    // The path is split at its last part: Coax is the project's name, the rest its location.
    // Together they are enough to switch Finish on.
    TypeAndLeave(wizard.edLocation, (dir.Path() / "Coax").string(), wizard.edAuthor);
    EXPECT_EQ(wizard.theName, "Coax");
    EXPECT_EQ(wizard.theLocation, dir.Path().string());
    EXPECT_TRUE(wizard.btnFinish.IsWindowEnabled());
    Next(3);
    ClickCell(0, 1);
    TypeInto(wizard.lvEdit, "Relative permittivity");
    // Enter in the description has opened the type combo in column 2, so Escape goes to the combo
    // and not to the text editor.
    InputSim::PressKey(&wizard.lvCombo, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    Next(1);
    WizardChooseOutputs(wizard, {"i5"});
    // Drops the question asked when the parameter was added, so that the comparison below sees the
    // exit question alone.
    boxes.shown.clear();
    boxes.answers = {kIdYes};
    InputSim::Click(&wizard.btnCancel, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(boxes.shown,
              std::vector<std::string>{"Are you sure to exit ExploringObject Wizard?"});
    EXPECT_FALSE(wizard.IsLoaded());
    ASSERT_TRUE(fs::exists(settings));

    // A second wizard stands for a later run: whatever it knows must come from the file and not
    // from the first window.
    frmWizard again;
    again.libraryFolder = dir.Path().string();
    again.PrepareRun();
    again.Show();
    WinApp::PumpUntilIdle();
    InputSim::Click(&again.btnNext, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    // The Saving page was shown: leaving the field asks before loading.
    boxes.shown.clear();
    boxes.answers = {kIdYes};
    again.edFile.SetFocus();
    again.edFile.SetText(settings.string());
    again.btnFile.SetFocus();
    WinApp::PumpUntilIdle();
    // The question about loading has to come first; boxes that loading itself may raise would
    // follow it.
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.front(), "Load old Exploring Object Wizard saving ?");
    EXPECT_EQ(again.edLocation.Text(), (dir.Path() / "Coax").string());
    EXPECT_EQ(again.theName, "Coax");
    // After a load the wizard no longer asks before reading a settings file.
    EXPECT_FALSE(again.askBeforeLoad);
    ASSERT_EQ(again.Inputs().size(), 1u);
    EXPECT_EQ(again.Inputs()[0].description, "Relative permittivity");
    // One parameter read from the file and the "<new>" row.
    EXPECT_EQ(again.lvInput.Count(), 2);
    ASSERT_EQ(again.Outputs().size(), 1u);
    // The name that belongs to key i5 for the first problem kind, electrostatics.
    EXPECT_EQ(again.Outputs()[0].name, "Electrical charge");
    // A second reading of the same file meets its catalogue key again: 10632.
    boxes.shown.clear();
    std::string error;
    // Load adds to the outputs already there instead of clearing them first, so key i5 meets
    // itself and the file is refused.
    EXPECT_FALSE(again.Load(settings.string(), error));
    EXPECT_EQ(error, "Error loading data from generation file");
    // The fixture's TearDown closes its own wizard, so this one is closed here.
    again.Unload();
}

TEST_F(FrmWizardTest, TheProjectPathIsCheckedOnLeavingItsField) {
    // Hides the fixture's registry under the same name; the object registered further down goes
    // into this one.
    WizardTestRegistry registry(false);
    WizardBoxes boxes;
    Next(2);
    // Three missing levels, created on Yes.
    const fs::path deep = dir.Path() / "a" / "b" / "c";
    // No answer is scripted, so the question is answered Yes and the folders a, b and c are
    // created in one go.
    TypeAndLeave(wizard.edLocation, (deep / "Coax").string(), wizard.edAuthor);
    EXPECT_EQ(boxes.shown.back(), "Folder '" + deep.string() + "' does not exist. Create ?");
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(wizard.theLocation, deep.string());
    EXPECT_TRUE(wizard.btnFinish.IsWindowEnabled());
    // No: the name is taken, the location is not, Finish goes off.
    boxes.answers = {kIdNo};
    // The extension is cut off: "Other.vbp" gives the name Other.
    TypeAndLeave(wizard.edLocation, (dir.Path() / "x" / "Other.vbp").string(), wizard.edAuthor);
    EXPECT_EQ(wizard.theName, "Other");
    EXPECT_EQ(wizard.theLocation, "");
    EXPECT_FALSE(wizard.btnFinish.IsWindowEnabled());
    // A name alone: the project goes into the current folder.
    TypeAndLeave(wizard.edLocation, "Solo", wizard.edAuthor);
    EXPECT_EQ(wizard.theLocation, fs::current_path().string());
    EXPECT_TRUE(wizard.btnFinish.IsWindowEnabled());
    // An exploring object of that name is registered: a notice each time.
    RegistryValue clsid;
    clsid.type = RegType::String;
    const std::string id = "{11111111-2222-3333-4444-555555555555}";
    clsid.data.assign(id.begin(), id.end());
    clsid.data.push_back(0);
    ASSERT_EQ(
        RegistryStoreFor(RegistryHive::ClassesRoot)->SetValues({{"ExpObj.Solo\\CLSID", clsid}}),
        RegStatus::Ok);
    // The second pass types the same name again, which shows that the notice is not given just
    // once.
    for (int time = 0; time < 2; ++time) {
        boxes.shown.clear();
        TypeAndLeave(wizard.edLocation, "Solo", wizard.edAuthor);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0],
                  "The object 'ExpObj.Solo' is already registered on your computer. If "
                  "you continue, registering the new project replaces it: the "
                  "'ExpObj.Solo' registered now will no longer be reachable.");
        // The bits 0xF0 of the style hold the icon. The notice is information and not a refusal,
        // so Finish stays on.
        EXPECT_EQ(boxes.styles.back() & 0xF0, MB_ICONINFORMATION);
        EXPECT_TRUE(wizard.btnFinish.IsWindowEnabled());
    }
    // Empty: nothing is known.
    TypeAndLeave(wizard.edLocation, "", wizard.edAuthor);
    // Joined so that one comparison proves both texts empty.
    EXPECT_EQ(wizard.theName + wizard.theLocation, "");
    EXPECT_FALSE(wizard.btnFinish.IsWindowEnabled());
}

TEST_F(FrmWizardTest, TheBasicFilesAreCheckedOnLeavingTheirFields) {
    WizardBoxes boxes;
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the wizard looks for it.
    std::ofstream(dir.Path() / "m.mod") << "model";
    Next(4);
    const std::string model = (dir.Path() / "m.mod").string();
    TypeAndLeave(wizard.edModel, model, wizard.edData);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(wizard.theModel, model);
    // An existing model makes linking available, while converting it into code stays off even
    // then.
    EXPECT_TRUE(wizard.optModelLink.IsWindowEnabled());
    EXPECT_FALSE(wizard.optModelCode.IsWindowEnabled());
    // Cleared: both options off, the choice kept.
    TypeAndLeave(wizard.edModel, "", wizard.edData);
    EXPECT_EQ(wizard.theModel, "");
    EXPECT_FALSE(wizard.optModelLink.IsWindowEnabled());
    EXPECT_TRUE(wizard.optModelLink.Value());
    struct Row {
        const char* name;
        Forms::TextBox* field;
        const std::string* answer;
        const char* message;
    };
    // The rows hold pointers to the field and to the wizard's answer, so one loop covers three
    // fields that follow the same rule.
    const Row rows[] = {
        {"model", &wizard.edModel, &wizard.theModel, "Model file 'nowhere.x' does not exist."},
        {"data", &wizard.edData, &wizard.theData, "Data file 'nowhere.x' does not exist."},
        {"sketch", &wizard.edSketch, &wizard.theSketch, "Sketch file 'nowhere.x' does not exist."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.shown.clear();
        // The focus goes to the sketch button because it is none of the three fields, so each row
        // really leaves its field.
        TypeAndLeave(*row.field, "nowhere.x", wizard.btnSketch);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0], row.message);
        // What was typed is not taken over: the answer is empty while the field still shows the
        // text.
        EXPECT_EQ(*row.answer, "");
        // The text stays in the field.
        EXPECT_EQ(row.field->Text(), "nowhere.x");
    }
    // As with the model, the link option keeps its tick while it is disabled.
    EXPECT_TRUE(wizard.optDataLink.Value());
    EXPECT_FALSE(wizard.optDataLink.IsWindowEnabled());
}

TEST_F(FrmWizardTest, UpAndDownMoveTheEditorBetweenRows) {
    WizardBoxes boxes;
    Next(5);
    // Adds p1 and p2, closing the editor after each, so there are two rows to move between and
    // "<new>" comes third.
    ClickCell(0, 1);
    InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
    ClickCell(1, 1);
    InputSim::PressKey(&wizard.lvEdit, VK_ESCAPE);
    WinApp::PumpUntilIdle();
    ClickCell(1, 3);
    ASSERT_EQ(wizard.curItem, 1);
    // Up stores the cell and opens the row above in the same column.
    TypeInto(wizard.lvEdit, "b", VK_UP);
    EXPECT_EQ(wizard.Inputs()[1].variable, "b");
    EXPECT_EQ(wizard.curItem, 0);
    // The variable of the first row, which shows that the editor kept its column when it changed
    // rows.
    EXPECT_EQ(wizard.lvEdit.Text(), "p1");
    // Up on the first row opens the same cell again.
    InputSim::PressKey(&wizard.lvEdit, VK_UP);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(wizard.curItem, 0);
    EXPECT_TRUE(wizard.isEditing);
    // Down from the last parameter reaches "<new>", which asks.
    boxes.shown.clear();
    boxes.answers = {kIdNo};
    // The first Down goes from row 0 to row 1, the second from there to "<new>", where the
    // question is asked.
    InputSim::PressKey(&wizard.lvEdit, VK_DOWN);
    InputSim::PressKey(&wizard.lvEdit, VK_DOWN);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Add new parameter ?"});
    EXPECT_EQ(wizard.Inputs().size(), 2u);
    // No: the last parameter is edited.
    EXPECT_EQ(wizard.curItem, 1);
    EXPECT_TRUE(wizard.isEditing);
    // A refused cell keeps the editor on its row.
    TypeInto(wizard.lvEdit, "p1", VK_UP);
    // The editor stands in the variable column of row 1, and p1 is already the variable of row 0.
    // The refusal also cancels the move up.
    EXPECT_EQ(boxes.shown.back(), "Validation error: Parameter variable name must be unique.");
    EXPECT_EQ(wizard.curItem, 1);
}

TEST_F(FrmWizardTest, NextStoresTheCellUnderEdit) {
    WizardBoxes boxes;
    Next(5);
    ClickCell(0, 1);
    // No Enter follows: the click on Next has to store the text by itself.
    InputSim::TypeText(&wizard.lvEdit, "Radius");
    Next(1);
    EXPECT_FALSE(wizard.isEditing);
    EXPECT_FALSE(wizard.lvEdit.IsWindowVisible());
    EXPECT_EQ(wizard.Inputs()[0].description, "Radius");
}

TEST_F(FrmWizardTest, BrowseOffersTheDataFilesOfTheProblemKind) {
    WizardBoxes boxes;
    std::ofstream(dir.Path() / "plate.dsa") << "data";
    std::vector<std::string> filters;
    // Stands in for the file dialog: it records the filter it was asked for and returns the file
    // made above.
    const FileDialogPresenter previous = SetFileDialogPresenter([&](FileDialogRequest& request) {
        filters.push_back(request.filter);
        return (dir.Path() / "plate.dsa").string();
    });
    Next(3);
    // Index 4 is stress analysis, whose data files end in .dsa. It is chosen before the page with
    // the files is reached.
    wizard.cmbType.SetListIndex(4);
    Next(1);
    InputSim::Click(&wizard.btnData, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    // Put back before the checks, since the replacement refers to local variables and a failed
    // ASSERT would leave the test early.
    SetFileDialogPresenter(previous);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0], "CV Data for Stress Analysis (*.dsa)|*.dsa||");
    // The chosen file is written into the field and checked.
    EXPECT_EQ(wizard.edData.Text(), (dir.Path() / "plate.dsa").string());
    EXPECT_EQ(wizard.theData, (dir.Path() / "plate.dsa").string());
    EXPECT_TRUE(wizard.optDataLink.IsWindowEnabled());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(FrmWizardTest, CancelWithAnUnwritableSettingsFileKeepsTheWizard) {
    WizardBoxes boxes;
    Next(1);
    // The folder "missing" is not created, so the file cannot be opened for writing.
    const std::string path = (dir.Path() / "missing" / "run.akg").string();
    TypeAndLeave(wizard.edFile, path, wizard.btnFile);
    InputSim::Click(&wizard.btnCancel, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    // The exit question, answered Yes by default, and then the error. A failed save stops the
    // closing, so the answers given so far are not lost.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1], "Error: Cann't open generation file '" + path + "' for writing");
    EXPECT_TRUE(wizard.IsLoaded());
    // No at the question: nothing at all.
    boxes.shown.clear();
    boxes.answers = {kIdNo};
    InputSim::Click(&wizard.btnCancel, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(wizard.IsLoaded());
    // The close box closes without a question and writes nothing.
    TypeAndLeave(wizard.edFile, (dir.Path() / "run.akg").string(), wizard.btnFile);
    boxes.shown.clear();
    // The close message is sent straight to the window, past the Cancel button and its question.
    wizard.SendMessage(WM_CLOSE);
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(wizard.IsLoaded());
    EXPECT_FALSE(fs::exists(dir.Path() / "run.akg"));
}

TEST_F(FrmWizardTest, TheExampleSessionLoadsAndSavesUnchanged) {
    WizardBoxes boxes;
    // The files are copied so that the wizard works in the temporary folder and creates the
    // project folder there, not among the examples.
    const fs::path examples = CALVORA_EXAMPLES_DIR;
    for (const fs::path& file :
         {examples / "sondara" / "coax.akg", examples / "coaxial" / "coaxial.mod",
          examples / "coaxial" / "coaxial.des"})
        fs::copy_file(file, dir.Path() / file.filename());
    // The example's paths are relative to the folder the wizard runs in.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    Next(1);
    TypeAndLeave(wizard.edFile, "coax.akg", wizard.btnFile);
    // Put back before the first ASSERT, so that an early exit cannot leave the process in a folder
    // about to go away.
    fs::current_path(previous);
    // Loading runs the check of the project path too, so the question about its missing folder
    // follows the one about loading. Both are answered Yes by default.
    const std::vector<std::string> expected = {
        "Load old Exploring Object Wizard saving ?",
        "Folder '" + (dir.Path() / "CoaxStudy").string() + "' does not exist. Create ?"};
    EXPECT_EQ(boxes.shown, expected);
    // A name of its own: the package's study example registers ExpObj.Coax.
    EXPECT_EQ(wizard.theName, "CoaxStudy");
    EXPECT_EQ(wizard.theLocation, (dir.Path() / "CoaxStudy").string());
    // The paths stay relative as the file gives them, although the files were found; turning them
    // into absolute ones would change the file saved below.
    EXPECT_EQ(wizard.theModel, "coaxial.mod");
    EXPECT_EQ(wizard.theData, "coaxial.des");
    EXPECT_TRUE(wizard.optModelLink.Value());
    EXPECT_TRUE(wizard.optModelLink.IsWindowEnabled());
    EXPECT_EQ(wizard.cmbUnit.ListIndex(), 1);
    EXPECT_EQ(wizard.chkAsync.Value(), 0);
    ASSERT_EQ(wizard.Inputs().size(), 1u);
    EXPECT_EQ(wizard.Inputs()[0],
              (WizardInput{"Relative permittivity", "Physical", "eps", "", "1", "3", "1"}));
    ASSERT_EQ(wizard.Outputs().size(), 1u);
    EXPECT_EQ(wizard.Outputs()[0].key, "i5");
    EXPECT_EQ(wizard.lvOutput.Text(0), "Electrical charge");
    // Saved again from the window, the file is the same byte for byte.
    std::string error;
    ASSERT_TRUE(wizard.Save((dir.Path() / "again.akg").string(), error)) << error;
    // Opened as binary so that line ends are compared as they are.
    auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Compared with the example itself and not with the copy the wizard has loaded.
    EXPECT_EQ(bytes(dir.Path() / "again.akg"), bytes(examples / "sondara" / "coax.akg"));
}

// The user types the settings file's path and leaves the field with the
// Tab key, as a user does: the focus moves on and the question comes,
// without the "..." button. The path is typed absolute and relative.
TEST_F(FrmWizardTest, TabOutOfTheSettingsFieldOffersToLoadIt) {
    const fs::path examples = CALVORA_EXAMPLES_DIR;
    for (const fs::path& file :
         {examples / "sondara" / "coax.akg", examples / "coaxial" / "coaxial.mod",
          examples / "coaxial" / "coaxial.des"})
        fs::copy_file(file, dir.Path() / file.filename());
    // With the project folder already there, loading has no reason to ask whether to create it.
    fs::create_directories(dir.Path() / "CoaxStudy");
    const fs::path previous = fs::current_path();
    // Stays in force for the whole loop, since the relative path and the paths inside the file are
    // looked up from here.
    fs::current_path(dir.Path());
    // The order matters: a Yes switches off the question for later files, so the row answered No
    // has to come first.
    struct Row {
        const char* name;
        std::string typed;
        int answer;
        bool loaded;
    } rows[] = {
        {"a relative path, No", "coax.akg", kIdNo, false},
        {"an absolute path, Yes", (dir.Path() / "coax.akg").string(), kIdYes, true},
    };
    Next(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new set of boxes for each row, so that neither texts nor unused answers carry over.
        WizardBoxes boxes;
        boxes.answers = {row.answer};
        // A click gives the field the focus as a user would, so that Tab is handled by the window
        // and not by a direct call.
        InputSim::Click(&wizard.edFile, CPoint(5, 5));
        WinApp::PumpUntilIdle();
        ASSERT_EQ(CWnd::GetFocus(), &wizard.edFile);
        wizard.edFile.SetSel(0, -1);
        InputSim::PressKey(&wizard.edFile, VK_DELETE);
        InputSim::TypeText(&wizard.edFile, row.typed);
        EXPECT_TRUE(boxes.shown.empty()) << "typing alone asks nothing";
        InputSim::PressKey(&wizard.edFile, VK_TAB);
        WinApp::PumpUntilIdle();
        EXPECT_EQ(CWnd::GetFocus(), &wizard.btnFile) << "Tab moves to the next control";
        EXPECT_EQ(wizard.edFile.Text(), row.typed) << "Tab leaves the text as typed";
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.front(), "Load old Exploring Object Wizard saving ?");
        // After No nothing is read: the project name is still empty and the next attempt will ask
        // again.
        EXPECT_EQ(wizard.theName, row.loaded ? "CoaxStudy" : "");
        EXPECT_EQ(wizard.askBeforeLoad, !row.loaded);
    }
    fs::current_path(previous);
}

// The sources the test's host hands over: the project file and the
// generated procedures.
GeneratedSources WizardTestSources(const GeneratorRequest& request, const ProjectLayout& layout) {
    // Pairs of file name and text. The two source files are named after the layout's class and
    // module, so the project Coax gets Coax.cpp.
    return {{"CMakeLists.txt", WriteProjectCMakeLists(request, layout)},
            {layout.classBase + ".cpp", WriteClassProcedures(request, layout)},
            {layout.moduleBase + ".cpp", WriteModuleProcedures(request)}};
}

TEST(WizardAddIn, FinishWritesTheProjectAndClosesTheWizard) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    test_support::TempDir dir;
    // The study library has to be registered here; without it Finish stops with an error, as the
    // next test shows.
    WizardTestRegistry registry(true);
    WizardBoxes boxes;
    const fs::path basics = dir.Path() / "basics";
    fs::create_directories(basics);
    std::ofstream(basics / "coaxial.mod") << "model";
    std::ofstream(basics / "coaxial.des") << "data";
    // Declared before the wizard, which keeps a pointer to it, so it is destroyed after the
    // wizard.
    WizardEnvironment environment{dir.Path().string(), &WizardTestSources};
    Wizard wizard;
    bool closed = false;
    wizard.onWindowClosed = [&] { closed = true; };
    // The add-in opens its window without the main program (Init is the
    // wizard's; this host connects as the environment does, minus Calvex).
    wizard.VBInstance = &environment;
    wizard.Hide();
    // The window belongs to the add-in and is gone after Finish, so w is not used beyond that
    // click.
    frmWizard& w = *wizard.Window();
    // Folder and source writer are handed over before PrepareRun, as the proposed settings file
    // depends on the first and Finish on the second.
    w.libraryFolder = environment.libraryFolder;
    w.sourceWriter = environment.sourceWriter;
    w.PrepareRun();
    w.Show();
    WinApp::PumpUntilIdle();
    InputSim::Click(&w.btnNext, CPoint(5, 5));
    InputSim::Click(&w.btnNext, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    w.edLocation.SetFocus();
    // Setting the text alone starts no check; that comes when the focus moves to the author field.
    w.edLocation.SetText((dir.Path() / "project" / "Coax").string());
    w.edAuthor.SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_EQ(boxes.shown.front(),
              "Folder '" + (dir.Path() / "project").string() + "' does not exist. Create ?");
    ASSERT_TRUE(fs::is_directory(dir.Path() / "project"));
    // The box starts ticked, so a single click leaves it at 0.
    InputSim::Click(&w.chkAsync, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(w.chkAsync.Value(), 0);
    InputSim::Click(&w.btnNext, CPoint(5, 5));
    InputSim::Click(&w.btnNext, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    w.edModel.SetFocus();
    w.edModel.SetText((basics / "coaxial.mod").string());
    w.edData.SetFocus();
    w.edData.SetText((basics / "coaxial.des").string());
    w.edSketch.SetFocus();
    WinApp::PumpUntilIdle();
    EXPECT_TRUE(w.optModelLink.IsWindowEnabled());
    EXPECT_FALSE(w.optModelCode.IsWindowEnabled());
    // Removes the question about the project folder, so that Finish must account for exactly one
    // box.
    boxes.shown.clear();
    InputSim::Click(&w.btnFinish, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    EXPECT_EQ(boxes.shown,
              std::vector<std::string>{"Your ExploringObject project was successfully created."});
    const fs::path project = dir.Path() / "project";
    std::ifstream lists(project / "CMakeLists.txt");
    std::stringstream text;
    text << lists.rdbuf();
    // The name under which the object will be registered: "ExpObj." and the project's name.
    EXPECT_NE(text.str().find("ExpObj.Coax"), std::string::npos);
    EXPECT_TRUE(fs::exists(project / "Coax.cpp"));
    // The linked model is copied into the project's own work folder and named after the project
    // instead of its source file.
    EXPECT_TRUE(fs::exists(project / "Coax_Files" / "Coax_Basic.mod"));
    // The run's settings were saved first, and the wizard closed.
    EXPECT_TRUE(fs::exists(dir.Path() / "WizardSessions" / "Generation1.akg"));
    // Closing is seen from both sides: the callback has run and the add-in no longer holds a
    // window.
    EXPECT_TRUE(closed);
    EXPECT_EQ(wizard.Window(), nullptr);
}

TEST(WizardAddIn, FinishThatFailsShowsTheWizardAgainWithItsAnswers) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    test_support::TempDir dir;
    WizardTestRegistry registry(false);
    WizardBoxes boxes;
    frmWizard w;
    w.libraryFolder = dir.Path().string();
    // Sources could be produced, so the missing library is the one thing that stops Finish.
    w.sourceWriter = &WizardTestSources;
    w.PrepareRun();
    w.Show();
    WinApp::PumpUntilIdle();
    // Goes straight to the page of names: Finish depends on name and location, not on having
    // visited the pages between.
    w.GoToPage(kPageName);
    w.edLocation.SetFocus();
    w.edLocation.SetText((dir.Path() / "Coax").string());
    w.edAuthor.SetFocus();
    WinApp::PumpUntilIdle();
    InputSim::Click(&w.btnFinish, CPoint(5, 5));
    WinApp::PumpUntilIdle();
    // No study library registered: 10660, nothing written, the wizard back.
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back(), "Error: CVAK library not found.");
    EXPECT_FALSE(fs::exists(dir.Path() / "CMakeLists.txt"));
    // The wizard must come back with its fields intact, so the user can put the cause right and
    // press Finish again.
    EXPECT_TRUE(w.IsWindowVisible());
    EXPECT_EQ(w.edLocation.Text(), (dir.Path() / "Coax").string());
    w.Unload();
}

TEST(WizardAddIn, ConnectionWithoutTheMainProgramShowsNoWindow) {
    ASSERT_TRUE(WinApp::EnsureStarted());
    test_support::TempDir dir;
    WizardTestRegistry registry(false);
    WizardBoxes boxes;
    WizardEnvironment environment{dir.Path().string(), &WizardTestSources};
    Wizard wizard;
    // No main program can be started here, so the connection ends with one message and leaves
    // neither a window nor the flag behind.
    wizard.OnConnection(&environment);
    WinApp::PumpUntilIdle();
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Error launch Calvora."});
    EXPECT_EQ(boxes.styles[0] & 0xF0, MB_ICONSTOP);
    EXPECT_EQ(wizard.Window(), nullptr);
    EXPECT_FALSE(wizard.FormDisplayed);
}

TEST(WizardHelp, EveryPageHasItsTopic) {
    const char* old = std::getenv("CALVORA_HELP_DIR");
    // A copy, because setenv may invalidate the text old points to. Further down old serves merely
    // to tell whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("CALVORA_HELP_DIR", CALVORA_HELP_SOURCE_DIR, 1);
    for (int page = 0; page < kWizardPageCount; ++page) {
        SCOPED_TRACE(page);
        // The folder "/nowhere" holds no topics, so a topic found comes from the help sources
        // named by the variable.
        EXPECT_FALSE(Forms::HelpTopicFile(WizardHelpTopic(page), "/nowhere").empty());
    }
    // The last page has no topic of its own and shares that of the introduction.
    EXPECT_EQ(WizardHelpTopic(kPageFinished), WizardHelpTopic(kPageIntroduction));
    if (old) {
        ::setenv("CALVORA_HELP_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("CALVORA_HELP_DIR");
    }
}

TEST(WizardCatalogue, KeysFollowTheKindByPosition) {
    struct Row {
        int kind;
        const char* key;
        const char* code;
    };
    // The same key gives different code for different kinds, as p0 shows. A key without an entry
    // gives an empty text and not an error: i12 for heat transfer, p50 past the end of the list,
    // an unknown letter, or a letter without a number. Kind -1 still knows the geometric entries.
    const Row rows[] = {
        {0, "p0", "LocalsES.U()"},
        {2, "p0", "Locals.Potential()"},
        {0, "p5", "LocalsES.GradE().Principal().R()"},
        {0, "i12", "Res.GetIntegral(Calvora::cvElectrostaticEnergy, Cnt).Abs()"},
        {2, "i12", ""},
        {4, "i1903", "Res.GetIntegral(Calvora::cvCrossSect, Cnt).Abs()"},
        {-1, "i1900", "Res.GetIntegral(Calvora::cvLength, Cnt).Abs()"},
        {8, "p50", ""},
        {0, "x1", ""},
        {0, "p", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.kind) + row.key);
        EXPECT_EQ(WizardCatalogueCode(row.kind, row.key), row.code);
    }
    // Without a valid kind, just the four geometric entries are left.
    EXPECT_EQ(WizardCatalogue(-1).size(), 4u);
    // Electrostatics: 4 geometric, 14 integral, 6 local, in that order.
    const std::vector<WizardCatalogueEntry> es = WizardCatalogue(0);
    // 4 + 14 + 6 = 24. The integrals therefore begin at index 4 and the local values at 4 + 14 =
    // 18, which the next checks use.
    ASSERT_EQ(es.size(), 24u);
    EXPECT_EQ(es[4].key, "i0");
    EXPECT_EQ(es[18].key + es[18].name, "p0Voltage");
    EXPECT_EQ(es[18].image, 1);
}

}  // namespace
}  // namespace sondara
