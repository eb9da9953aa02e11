// Number and file edits typed into as a user types: what each text makes
// of the variable, under the C locale and a German one; length units; a
// synchronised group; files dropped and checked.

#include "ui/number_edits.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win/dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"

namespace {

constexpr UINT kEditsTemplate = 1149;  // edits 1312, 1313, 1310 and a static 1305

// The edit objects are locals of each test and subclass a control of this dialog, so they are gone
// before TearDown destroys it. Each test gets a dialog of its own, and no text or zero mode
// carries over.
class EditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(dialog.Create(kEditsTemplate));
    }
    void TearDown() override {
        dialog.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

  public:
    // Replaces the edit's text as a user would: focus, select all, type.
    static void TypeInto(CWnd& edit, const std::string& text) {
        edit.SetFocus();
        edit.SendMessage(EM_SETSEL, 0, -1);
        // Typing an empty string would send no key and leave the old text standing, so the
        // selection is deleted with a key instead.
        if (text.empty()) {
            InputSim::PressKey(&edit, VK_DELETE);
        } else {
            InputSim::TypeText(&edit, text);
        }
    }

  protected:
    CDialog dialog;
};

struct ParseRow {
    const char* text;
    // 0 reads numbers only; in the rows below, 1 also takes an empty text or the word zero as 0,
    // and 2 takes the word.
    int zeroMode;
    bool valid;
    float value;  // the variable afterwards (the previous 7 when refused)
};

// Runs each row against one edit that is already bound to the variable. It calls TypeInto through
// the fixture's name, which is why that method is public and static.
void CheckTable(CEditFloat& edit, float& variable, const ParseRow* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const ParseRow& row = rows[i];
        SCOPED_TRACE(std::string("\"") + row.text + "\" mode " + std::to_string(row.zeroMode));
        // The order matters: the variable is reset first and the mode set next, so that UpdateText
        // shows the 7 under the row's own mode before the typing starts.
        variable = 7;
        edit.SetZeroMode(row.zeroMode);
        edit.UpdateText();
        EditTest::TypeInto(edit, row.text);
        EXPECT_EQ(edit.IsInvalid(), !row.valid);
        // For "1e39" the steps are 1, then "1e" refused, then 1000, then an overflow of float
        // refused, so 1000 remains. For "1,5" the 1 is taken and the comma refused.
        EXPECT_EQ(variable, row.value);
        std::string message;
        // The error text must agree with IsInvalid: a nonzero answer and a message for a refused
        // text, zero and an empty message for a valid one.
        EXPECT_EQ(edit.GetErrorText(&message) != 0, !row.valid);
        EXPECT_EQ(message.empty(), row.valid);
    }
}

// Typed one character at a time: a refused text leaves the value of the
// last text that was taken on the way (7 when none was).
const ParseRow kParseRows[] = {
    {"1e3", 0, true, 1000}, {" 2 ", 0, true, 2},      {"-0.25", 0, true, -0.25f},
    {"5 mm", 0, false, 5},  {"1,5", 0, false, 1},     {"inf", 0, false, 7},
    {"nan", 0, false, 7},   {"1e39", 0, false, 1000}, {"3.4e38", 0, true, 3.4e38f},
    {"", 0, false, 7},      {"", 1, true, 0},         {"ZERO", 1, true, 0},
    {"zero", 2, true, 0},   {"zero", 0, false, 7},    {"0x10", 0, false, 0},
};

TEST_F(EditTest, FloatEditReadsOnlyOneFiniteNumber) {
    // Declared before the edit because the edit keeps writing through this address while text is
    // typed.
    float variable = 7;
    CEditFloat edit(&variable);
    ASSERT_TRUE(edit.SubclassDlgItem(1312, &dialog));
    CheckTable(edit, variable, kParseRows, std::size(kParseRows));
}

TEST_F(EditTest, TheUsersLocaleDoesNotChangeHowNumbersRead) {
    // Without the locale the table would run under C rules and prove nothing, so the test stops
    // here.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the German locale is missing (scripts/setup adds it)";
    float variable = 7;
    CEditFloat edit(&variable);
    ASSERT_TRUE(edit.SubclassDlgItem(1312, &dialog));
    CheckTable(edit, variable, kParseRows, std::size(kParseRows));
    // The table covers reading; this covers writing, where German rules would give "2,5".
    variable = 2.5f;
    edit.SetZeroMode(0);
    edit.UpdateText();
    EXPECT_EQ(edit.GetWindowText(), "2.5");
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

TEST_F(EditTest, ZeroModesShowZeroAsTheirWordOrNothing) {
    float variable = 0;
    CEditFloat edit(&variable);
    ASSERT_TRUE(edit.SubclassDlgItem(1312, &dialog));
    const struct {
        int mode;
        const char* shown;
    } rows[] = {{0, "0"}, {1, "zero"}, {2, ""}};
    for (const auto& row : rows) {
        edit.SetZeroMode(row.mode);
        edit.UpdateText();
        EXPECT_EQ(edit.GetWindowText(), row.shown) << row.mode;
    }
}

TEST_F(EditTest, AProgramSetTextIsNotReadAndDisablingEmpties) {
    float variable = 3;
    CEditFloat edit(&variable);
    ASSERT_TRUE(edit.SubclassDlgItem(1312, &dialog));
    // The focus goes to the other edit, so the text below arrives while nobody is typing in the
    // tested one.
    dialog.GetDlgItem(1313)->SetFocus();
    edit.SetWindowText("99");
    EXPECT_EQ(variable, 3.0f);
    edit.EnableWindow(false);
    EXPECT_EQ(edit.GetWindowText(), "");
    edit.EnableWindow(true);
    // The text comes back from the variable, which neither the "99" nor the emptying changed.
    EXPECT_EQ(edit.GetWindowText(), "3");
}

TEST_F(EditTest, LengthEditShowsTheUnitAndStoresMetres) {
    float metres = 0.0254f;
    // The second argument is the static control that shows the unit's name.
    CEditLength edit(&metres, 1305);
    ASSERT_TRUE(edit.SubclassDlgItem(1312, &dialog));
    // SetUnit rewrites both the number and the unit at once, with no UpdateText call: 0.0254 m is
    // 25.4 mm.
    edit.SetUnit(1);  // millimetre
    EXPECT_EQ(edit.GetWindowText(), "25.4");
    EXPECT_EQ(dialog.GetDlgItem(1305)->GetWindowText(), "mm");
    TypeInto(edit, "10");
    EXPECT_FLOAT_EQ(metres, 0.01f);
    edit.SetUnit(4);  // inch
    // As many digits as reading the text back in inches needs.
    EXPECT_EQ(edit.GetWindowText(), "0.39370078");
}

TEST_F(EditTest, ASynchronisedGroupTypesIntoAllUntilReleased) {
    CEditSync group;
    // With no values given the group starts synchronised.
    group.Init(1312, 1313, nullptr, 0);
    group.Subclass(&dialog);
    EXPECT_TRUE(group.GetSync());
    TypeInto(group.Edit(1), "4.5");
    EXPECT_EQ(group.GetCurrent(), 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(group.Edit(i).GetWindowText(), "4.5") << i;
        EXPECT_EQ(group.Value(i), 4.5f) << i;
    }
    group.SetSync(false);
    // After the release only the edit typed into changes; the other keeps the 4.5 from before.
    TypeInto(group.Edit(0), "1");
    EXPECT_EQ(group.Value(0), 1.0f);
    EXPECT_EQ(group.Value(1), 4.5f);

    // Given values that differ, the group starts free.
    float values[2] = {1, 2};
    CEditSync given;
    given.Init(1312, 1313, values, 0);
    // Init alone decides this by comparing 1 with 2; the group is not attached to the dialog.
    EXPECT_FALSE(given.GetSync());
}

TEST_F(EditTest, DoubleEditKeepsItsSignificantDigits) {
    double value = 1.0 / 3.0;
    // The 4 limits the digits shown, not the value stored: 1/3 appears as 0.3333, while the 1e39
    // typed below is kept in full.
    CEditDouble edit(&value, 4);
    ASSERT_TRUE(edit.SubclassDlgItem(1310, &dialog));
    EXPECT_EQ(edit.GetWindowText(), "0.3333");
    TypeInto(edit, "1e39");
    EXPECT_DOUBLE_EQ(value, 1e39) << "a double holds what a float cannot";
    TypeInto(edit, "nan");
    EXPECT_TRUE(edit.IsInvalid());
    EXPECT_DOUBLE_EQ(value, 1e39);
}

TEST_F(EditTest, FileEditTakesItsExtensionAndChecksTheFile) {
    test_support::TempDir dir;
    CFileEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(1312, &dialog));
    // The path of a file is given, and its folder becomes the base: "coil" turns into coil.mod
    // beside problem.pbm.
    edit.SetBaseFolder(dir.File("problem.pbm"));
    edit.SetExtension(".mod", "Models|*.mod||");
    TypeInto(edit, "coil");
    EXPECT_EQ(edit.GetPath().str(), dir.File("coil.mod"));
    std::string error;
    EXPECT_EQ(edit.CheckFile(error), 0) << error;
    EXPECT_FALSE(std::filesystem::exists(dir.File("coil.mod"))) << "the probe is removed";

    // A file dropped with another extension is ignored.
    DropFiles drop{{dir.File("other.txt")}};
    // SendMessage returns only after the message is handled, so the address of a local is enough.
    edit.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop));
    EXPECT_EQ(edit.GetPath().str(), dir.File("coil.mod"));
    DropFiles model{{dir.File("wire.MOD")}};
    edit.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&model));
    // The extension is matched without regard to case, and the dropped path keeps its own
    // spelling.
    EXPECT_EQ(edit.GetPath().str(), dir.File("wire.MOD"));

    // A folder that does not exist cannot hold the file.
    TypeInto(edit, "no/such/folder/x");
    EXPECT_EQ(edit.CheckFile(error), 1);
    // The message names the file with the extension added, not the text as typed.
    EXPECT_NE(error.find("x.mod"), std::string::npos) << error;
}

}  // namespace
