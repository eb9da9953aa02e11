// The formula edit typed into as a user types, one key at a time, over an
// editable data item: numbers, formulas and texts that are neither, what the
// item holds afterwards, and the message the page would show.

#include "data/views/formula_edit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/data_item.h"
#include "data/formula.h"
#include "platform/resources.h"
#include "platform/win/dialog.h"
#include "platform/win/input_sim.h"
#include "platform/win/win_app.h"
#include "tests/views/views_test_support.h"

namespace {

constexpr UINT kTemplate = 1149;  // a dialog with the edits 1312 and 1313
constexpr int kEditId = 1312;
constexpr int kOtherId = 1313;

// The message of a formula text's parse error, found without the edit.
std::string ParseErrorOf(const std::string& text, int& code) {
    auto formula = Formula::Create(0, text);
    try {
        formula->Parse();
    } catch (const CFormulaException& e) {
        code = e.GetCode();
        std::string message;
        FormatFormulaError(e, message);
        return message;
    }
    code = 0;
    return {};
}

class FormulaEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(views_test::UseOffscreenPlatform());
        ASSERT_TRUE(dialog.Create(kTemplate));
    }
    void TearDown() override {
        dialog.DestroyWindow();
        WinApp::PumpUntilIdle();
    }

    static void TypeInto(CWnd& edit, const std::string& text) {
        edit.SetFocus();
        edit.SendMessage(EM_SETSEL, 0, -1);
        InputSim::TypeText(&edit, text);
    }

    CDialog dialog;
};

// An item as the pages get it: a plain number or a formula.
struct Start {
    float value;
    const char* formula;  // empty: a number
};

void Prepare(DataItemSingleRW<float>& item, const Start& start) {
    item.SetValue(start.value);
    if (start.formula[0] != '\0') item.SetFormulaText(start.formula);
}

TEST_F(FormulaEditTest, TypedTextsAndWhatTheItemKeeps) {
    int code113 = 0;
    const std::string message113 = ParseErrorOf("2*-x", code113);
    ASSERT_EQ(code113, 113);
    ASSERT_FALSE(message113.empty());
    struct Row {
        const char* name;
        Start start;
        const char* typed;
        bool invalid;
        std::string message;  // when invalid
        // The item afterwards.
        float value;
        const char* formula;
        bool formulaBit;
    };
    const Row rows[] = {
        {"a number replaces a formula", {7, "3*y"}, "2.5", false, "", 2.5f, "", false},
        // "2" on the way was a number; the formula leaves the value as it was.
        {"a formula keeps the value", {7, ""}, "2*x", false, "", 2, "2*x", true},
        {"a formula from its first key", {7, ""}, "x*2", false, "", 7, "x*2", true},
        // On the way the edit held "2", a number: the last valid text.
        {"an operator without its operand", {7, "3*y"}, "2*-x", true, message113, 2, "", false},
        // On the way "x" was a valid formula; "x+" is not stored.
        {"an unfinished formula", {7, ""}, "x+", true, "", 7, "x", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DataItemSingleRW<float> item(101, 100, 1.0);
        Prepare(item, row.start);
        CEditFormula edit(item);
        ASSERT_TRUE(edit.SubclassDlgItem(kEditId, &dialog));
        EXPECT_EQ(edit.GetWindowText(), row.start.formula[0] != '\0' ? row.start.formula : "7");
        TypeInto(edit, row.typed);
        EXPECT_EQ(edit.IsInvalid(), row.invalid);
        std::string message;
        EXPECT_EQ(edit.GetErrorText(&message) != 0, row.invalid);
        if (row.invalid) {
            EXPECT_FALSE(message.empty());
            EXPECT_NE(message, LoadResString(kIdsInvalidNumber));
            if (!row.message.empty()) {
                EXPECT_EQ(message, row.message);
            }
        }
        EXPECT_EQ(edit.GetWindowText(), row.typed) << "the text stays for the user to mend";
        EXPECT_EQ(item.PlainValue(), row.value);
        EXPECT_EQ(item.FormulaText(), row.formula);
        EXPECT_EQ(item.HasFormula(), row.formulaBit);
        // Whatever the text, the item holds a valid property.
        if (item.HasFormula()) {
            EXPECT_TRUE(CheckFormulaText(item.FormulaText()));
        }
        edit.UnsubclassWindow();
    }
}

TEST_F(FormulaEditTest, DisablingClearsAndEnablingShowsTheFormulaAgain) {
    DataItemSingleRW<float> item(201, 200, 1.0);
    CEditFormula edit(item);
    ASSERT_TRUE(edit.SubclassDlgItem(kEditId, &dialog));
    TypeInto(edit, "sin(t)");
    ASSERT_TRUE(item.HasFormula());
    dialog.GetDlgItem(kOtherId)->SetFocus();
    edit.EnableWindow(false);
    EXPECT_EQ(edit.GetWindowText(), "");
    edit.EnableWindow(true);
    EXPECT_EQ(edit.GetWindowText(), "sin(t)");
    EXPECT_EQ(item.FormulaText(), "sin(t)");
    edit.UnsubclassWindow();
}

TEST_F(FormulaEditTest, AnInvalidTextIsDroppedWhenTheEditIsDisabled) {
    // A page drops the error of a field that a check box disables; the item
    // must then hold the last valid text, not the refused one.
    DataItemSingleRW<float> item(101, 100, 1.0);
    item.SetFormulaText("3*y");
    CEditFormula edit(item);
    ASSERT_TRUE(edit.SubclassDlgItem(kEditId, &dialog));
    TypeInto(edit, "*");
    EXPECT_TRUE(edit.IsInvalid());
    dialog.GetDlgItem(kOtherId)->SetFocus();
    edit.EnableWindow(false);
    edit.EnableWindow(true);
    EXPECT_FALSE(edit.IsInvalid());
    EXPECT_EQ(edit.GetWindowText(), "3*y");
    EXPECT_TRUE(item.HasFormula());
    EXPECT_EQ(item.FormulaText(), "3*y");
    edit.UnsubclassWindow();
}

TEST_F(FormulaEditTest, NumberOnlyRefusesFormulas) {
    float value = 4;
    std::string formula;
    CEditFormula edit(&formula, &value);
    edit.SetNumberOnly(true);
    ASSERT_TRUE(edit.SubclassDlgItem(kEditId, &dialog));
    TypeInto(edit, "2*x");
    std::string message;
    EXPECT_NE(edit.GetErrorText(&message), 0);
    EXPECT_EQ(message, LoadResString(kIdsInvalidNumber));
    EXPECT_EQ(formula, "");
    EXPECT_EQ(value, 2.0f);  // "2" on the way was a number
    edit.UnsubclassWindow();
}

TEST_F(FormulaEditTest, AProgramSetTextIsNotRead) {
    float value = 4;
    std::string formula;
    CEditFormula edit(&formula, &value);
    ASSERT_TRUE(edit.SubclassDlgItem(kEditId, &dialog));
    dialog.GetDlgItem(kOtherId)->SetFocus();
    edit.SetWindowText("2*x");
    EXPECT_EQ(formula, "");
    EXPECT_FALSE(edit.IsInvalid());
    formula = "x+y";
    edit.UpdateText();
    EXPECT_EQ(edit.GetWindowText(), "x+y");
    edit.UnsubclassWindow();
}

}  // namespace
