#pragma once
// InputList: the rules of the input-parameter page over the wizard's
// parameters, without the window: new names, the checks of a description and
// a variable, and committing a cell (Min <= Default <= Max after each
// committed number).

#include <optional>
#include <string>
#include <vector>

#include "study/sondara/wizard_settings.h"

namespace sondara {

enum class InputColumn { kDescription = 1, kType, kVariable, kUnit, kMin, kMax, kDefault };

class InputList {
  public:
    explicit InputList(std::vector<WizardInput>& rows) : m_rows(rows) {}

    // "p1", "p2", ...: the first that is neither a description nor a variable
    // of any parameter (compared exactly).
    std::string NewParamName() const;
    // Appends a parameter named NewParamName (Geometrical, 0 to 10, default
    // 1) and returns its index.
    int AddParameter();

    // Why `description` cannot be the description of parameter `row`
    // (10619-10621), or nothing when it can. Its own text is always accepted.
    std::optional<std::string> DescriptionRefusal(int row, const std::string& description) const;
    // Why `variable` cannot be the variable of parameter `row` (10622-10624):
    // it must be a C++ identifier beginning with a letter, not a keyword, and
    // unique; or nothing when it can.
    std::optional<std::string> VariableRefusal(int row, const std::string& variable) const;

    // Stores `text` into a cell of parameter `row`, or returns the message
    // that refuses it (10615 with the reason, 10616-10618) and changes
    // nothing. A number is stored in its shortest invariant form ("2.50" as
    // "2.5"), and the other two numbers of the row move to keep
    // Min <= Default <= Max; a cell of the row that holds no number (read
    // unchecked from a settings file) counts as out of order.
    std::optional<std::string> Commit(int row, InputColumn column, const std::string& text);

  private:
    std::vector<WizardInput>& m_rows;
};

// `text` read as an invariant decimal number, the whole text.
std::optional<double> InputNumber(const std::string& text);
// The shortest invariant text that reads back as `value`.
std::string InputNumberText(double value);

}  // namespace sondara
