/*
 * Tests the rules for editing the wizard's input parameters: free names for new rows, and
 * acceptance or refusal of a changed cell. The list works directly on the caller's vector, so the
 * tests read results from that vector and may also change it between calls. A commit returns no
 * value when accepted and a message when refused. Numbers stay as text in the rows, which is why
 * expected values are strings.
 */
#include "study/sondara/input_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using sondara::InputColumn;
using sondara::InputList;
using sondara::WizardInput;

// A free name must match neither a description nor a variable in any row. The search starts again
// from p1 each time, so a name that was given up is handed out once more.
TEST(SondaraInputList, NewParametersTakeTheFirstFreeName) {
    std::vector<WizardInput> rows;
    InputList list(rows);
    EXPECT_EQ(list.AddParameter(), 0);
    // The new row uses the same name as description and variable, with the range 0 to 10 and the
    // default 1.
    EXPECT_EQ(rows[0], (WizardInput{"p1", "Geometrical", "p1", "", "0", "10", "1"}));
    list.AddParameter();
    EXPECT_EQ(list.NewParamName(), "p3");
    // A name counts as taken by a description or a variable, exactly.
    rows[0].description = "Radius";
    rows[0].variable = "R";
    // Differs from p3 only in case and so does not take that name. The next result is p1 because
    // the first row has just given it up in both places.
    rows[1].variable = "P3";
    EXPECT_EQ(list.NewParamName(), "p1");
    // This row takes p1 through its variable alone, and p2 is still the second row's description,
    // so p3 is the first name left.
    rows.push_back({"x", "Physical", "p1", "", "0", "1", "0"});
    EXPECT_EQ(list.NewParamName(), "p3");
}

// Committing one of the three numbers moves the others to keep
// Min <= Default <= Max.
TEST(SondaraInputList, CommittedNumbersKeepTheOrder) {
    // One commit to a row, with the three numbers expected afterwards.
    struct Row {
        const char* name;
        WizardInput before;
        InputColumn column;
        std::string text;
        std::string min, max, def;
    };
    // Builds a row in which only the numbers vary. The arguments come in the order minimum,
    // maximum, default, as in the expected columns of the table.
    auto p = [](const char* min, const char* max, const char* def) {
        return WizardInput{"p1", "Geometrical", "p1", "", min, max, def};
    };
    // The committed number stands and the others give way. A minimum of 20 in 0 to 10 lifts
    // maximum and default to 20, while a default of 15 lifts only the maximum. Texts are written
    // back in short form, so "2.50" becomes "2.5" and "1e3" becomes "1000". In the last row "abc"
    // and the empty cell are not numbers, and both take the new default 3.
    const Row rows[] = {
        {"Min above all", p("0", "10", "1"), InputColumn::kMin, "20", "20", "20", "20"},
        {"Min between", p("0", "10", "1"), InputColumn::kMin, "0.5", "0.5", "10", "1"},
        {"Max below all", p("0", "10", "1"), InputColumn::kMax, "-5", "-5", "-5", "-5"},
        {"Default above Max", p("0", "10", "1"), InputColumn::kDefault, "15", "0", "15", "15"},
        {"Default below Min", p("0", "10", "1"), InputColumn::kDefault, "-1", "-1", "10", "-1"},
        {"Default equal to Max", p("0", "10", "1"), InputColumn::kDefault, "10", "0", "10", "10"},
        {"written back short", p("0", "10", "1"), InputColumn::kMax, "2.50", "0", "2.5", "1"},
        {"exponent", p("0", "10", "1"), InputColumn::kMax, "1e3", "0", "1000", "1"},
        {"unchecked cells from a file", p("abc", "", "1"), InputColumn::kDefault, "3", "3", "3",
         "3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row edits its own copy, since a commit changes the vector.
        std::vector<WizardInput> inputs{row.before};
        InputList list(inputs);
        EXPECT_EQ(list.Commit(0, row.column, row.text), std::nullopt);
        EXPECT_EQ(inputs[0].min, row.min);
        EXPECT_EQ(inputs[0].max, row.max);
        EXPECT_EQ(inputs[0].defaultValue, row.def);
    }
}

// A refused commit shows its message and changes nothing.
TEST(SondaraInputList, RefusedCommitsChangeNothing) {
    // One commit to the first parameter and the message expected, with no value meaning that it is
    // accepted.
    struct Row {
        const char* name;
        InputColumn column;
        std::string text;
        std::optional<std::string> message;
    };
    // Uniqueness is checked against the other rows, so committing the row's own "Radius" passes.
    // Variables are compared with case, which lets "g" stand beside "G". The text "<new>" is
    // refused as a duplicate although neither row has it. An empty variable gets its own message,
    // not the one for an invalid name.
    const Row rows[] = {
        {"numeric description", InputColumn::kDescription, "12",
         "Validation error: Parameter description cann't be numeric."},
        {"empty description", InputColumn::kDescription, "",
         "Validation error: Parameter description cann't be empty."},
        {"description of another row", InputColumn::kDescription, "Gap",
         "Validation error: Parameter description must be unique."},
        {"description <new>", InputColumn::kDescription, "<new>",
         "Validation error: Parameter description must be unique."},
        {"own description", InputColumn::kDescription, "Radius", std::nullopt},
        {"variable with underscore first", InputColumn::kVariable, "_x",
         "Validation error: Invalid parameter variable name."},
        {"variable with a digit first", InputColumn::kVariable, "2x",
         "Validation error: Invalid parameter variable name."},
        {"variable with a blank", InputColumn::kVariable, "r out",
         "Validation error: Invalid parameter variable name."},
        {"variable a keyword", InputColumn::kVariable, "double",
         "Validation error: Invalid parameter variable name."},
        {"variable of another row", InputColumn::kVariable, "G",
         "Validation error: Parameter variable name must be unique."},
        {"variable differing in case", InputColumn::kVariable, "g", std::nullopt},
        {"empty variable", InputColumn::kVariable, "",
         "Validation error: Parameter variable name cann't be empty."},
        {"min not a number", InputColumn::kMin, "1,5",
         "Validation error: Parameter minimum must be numeric."},
        {"max not a number", InputColumn::kMax, "ten",
         "Validation error: Parameter maximum must be numeric."},
        {"default not a number", InputColumn::kDefault, "",
         "Validation error: Parameter default value must be numeric."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The first row is the one edited; the second exists to supply the taken names "Gap" and
        // "G".
        std::vector<WizardInput> inputs{{"Radius", "Geometrical", "R", "mm", "0", "10", "1"},
                                        {"Gap", "Geometrical", "G", "mm", "0", "1", "0.5"}};
        const std::vector<WizardInput> before = inputs;
        InputList list(inputs);
        EXPECT_EQ(list.Commit(0, row.column, row.text), row.message);
        // Accepted commits are left out, because "g" does change the row.
        if (row.message) EXPECT_EQ(inputs, before);
    }
}

}  // namespace
