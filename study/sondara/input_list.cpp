/*
 * Applies the editing rules of a parameter table to rows that the caller owns and that are changed
 * in place. Text typed into a cell goes to Commit, which asks the refusal checks about names or
 * parses a number, and then stores the text or returns a message. Numbers stay as text in the rows
 * and are parsed again whenever they are compared, so InputNumber and InputNumberText have to
 * agree on one format.
 */
#include "study/sondara/input_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "study/sondara/cpp_names.h"
#include "study/sondara/sondara_texts.h"

namespace sondara {

// Accepts only text that from_chars consumes to its last character. "2.5" and "1e3" pass; "2,5", "
// 2" and "+2" do not, and neither does "1e999", which is out of range. "inf" and "nan" do parse,
// which is why the finite check is needed.
std::optional<double> InputNumber(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string InputNumberText(double value) {
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room. to_chars writes no terminating zero, hence the string is built from the end
    // pointer.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Ends because the rows are finite. With p1 used as a description and p2 as a variable, the answer
// is p3; gaps are filled first, so p1 and p3 give p2.
std::string InputList::NewParamName() const {
    for (int n = 1;; ++n) {
        const std::string name = "p" + std::to_string(n);
        const bool taken = std::any_of(m_rows.begin(), m_rows.end(), [&](const WizardInput& in) {
            return in.description == name || in.variable == name;
        });
        if (!taken) return name;
    }
}

int InputList::AddParameter() {
    const std::string name = NewParamName();
    // One name serves as both description and variable, which is why NewParamName tests it against
    // both. The initializer is positional and depends on the field order of WizardInput.
    m_rows.push_back(WizardInput{name, SondaraText(kTextGeometrical), name, "", "0", "10", "1"});
    return static_cast<int>(m_rows.size()) - 1;
}

std::optional<std::string> InputList::DescriptionRefusal(int row,
                                                         const std::string& description) const {
    // This test comes first so that leaving a cell unedited is accepted even when its text would
    // break a rule below. A row outside the list, negative ones included, makes at() throw.
    if (description == m_rows.at(static_cast<std::size_t>(row)).description) return std::nullopt;
    if (description.empty()) return SondaraText(kTextDescriptionEmpty);
    if (InputNumber(description)) return SondaraText(kTextDescriptionNumeric);
    // The text of the new-row line is reserved as well. The edited row needs no exception in the
    // search, since its own text has already returned above.
    const bool taken = description == SondaraText(kTextNewRow) ||
                       std::any_of(m_rows.begin(), m_rows.end(), [&](const WizardInput& in) {
                           return in.description == description;
                       });
    if (taken) return SondaraText(kTextDescriptionUnique);
    return std::nullopt;
}

std::optional<std::string> InputList::VariableRefusal(int row, const std::string& variable) const {
    if (variable == m_rows.at(static_cast<std::size_t>(row)).variable) return std::nullopt;
    if (variable.empty()) return SondaraText(kTextVariableEmpty);
    const char first = variable[0];
    // Narrower than the C++ rule: "_x" is refused because it starts with an underscore. Reading
    // the first character relies on the empty check before it.
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (!letter || !IsCppIdentifier(variable)) return SondaraText(kTextVariableInvalid);
    const bool taken = std::any_of(m_rows.begin(), m_rows.end(),
                                   [&](const WizardInput& in) { return in.variable == variable; });
    if (taken) return SondaraText(kTextVariableUnique);
    return std::nullopt;
}

// Type and unit are stored as given; descriptions and variables are stored only after their check
// passes. The three number columns leave the switch and share the code below.
std::optional<std::string> InputList::Commit(int row, InputColumn column, const std::string& text) {
    WizardInput& in = m_rows.at(static_cast<std::size_t>(row));
    switch (column) {
        case InputColumn::kDescription:
            if (auto refusal = DescriptionRefusal(row, text))
                return SondaraText(kTextValidationError) + *refusal;
            in.description = text;
            return std::nullopt;
        case InputColumn::kType:
            in.type = text;
            return std::nullopt;
        case InputColumn::kVariable:
            if (auto refusal = VariableRefusal(row, text))
                return SondaraText(kTextValidationError) + *refusal;
            in.variable = text;
            return std::nullopt;
        case InputColumn::kUnit:
            in.unit = text;
            return std::nullopt;
        case InputColumn::kMin:
        case InputColumn::kMax:
        case InputColumn::kDefault:
            break;
    }
    const std::optional<double> v = InputNumber(text);
    if (!v) {
        return SondaraText(column == InputColumn::kMin   ? kTextMinNotNumber
                           : column == InputColumn::kMax ? kTextMaxNotNumber
                                                         : kTextDefaultNotNumber);
    }
    // Neighbouring cells receive this same text, so they later parse to exactly the same number as
    // the edited cell.
    const std::string stored = InputNumberText(*v);
    // A cell that holds no number is out of order whatever the comparison.
    auto below = [&](const std::string& cell) {
        std::optional<double> c = InputNumber(cell);
        return !c || *c < *v;
    };
    auto above = [&](const std::string& cell) {
        std::optional<double> c = InputNumber(cell);
        return !c || *c > *v;
    };
    // The committed number wins and the others give way. With Min 0, Default 1 and Max 10,
    // committing Min 12 raises all three to 12, while Min 5 raises only the default.
    if (column == InputColumn::kMin) {
        if (below(in.max)) in.max = stored;
        if (below(in.defaultValue)) in.defaultValue = stored;
        in.min = stored;
    } else if (column == InputColumn::kMax) {
        // The mirror case: from 0, 1 and 10, Max 0.5 lowers only the default, and Max -3 pulls all
        // three down to -3.
        if (above(in.min)) in.min = stored;
        if (above(in.defaultValue)) in.defaultValue = stored;
        in.max = stored;
    } else {
        // A new default widens the range instead of being clipped to it: 20 in a range of 0 to 10
        // moves Max to 20 and leaves Min at 0.
        if (above(in.min)) in.min = stored;
        if (below(in.max)) in.max = stored;
        in.defaultValue = stored;
    }
    return std::nullopt;
}

}  // namespace sondara
