#include "converter/prop_value.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include "converter/spline.h"
#include "platform/spreadsheet/references.h"

namespace Morphadex {

namespace {

std::string_view PropValueTrim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The decimal separator of the user's numeric locale (LC_ALL, else
// LC_NUMERIC, else LANG), as the C library's locale of that name gives it;
// "." when the environment names none or one that is not installed. Read
// through a locale object of its own, so the process's locale stays "C".
std::string PropValueUserDecimal() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != 0) {
            name = value;
            break;
        }
    }
    if (name == nullptr) return ".";
    // One look-up per locale name: checks call this for every value.
    static thread_local std::string lastName, lastDecimal = ".";
    if (lastName == name) return lastDecimal;
    lastName = name;
    lastDecimal = ".";
    if (const locale_t locale = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(0))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, locale);
        if (radix != nullptr && *radix != 0) lastDecimal = radix;
        freelocale(locale);
    }
    return lastDecimal;
}

// A text as a number: in the user's form (the locale's decimal separator,
// no group separators), else in the invariant form ('.' as the point) that
// workbooks and data files use.
std::optional<double> PropValueReadNumber(std::string_view text) {
    text = PropValueTrim(text);
    const std::string decimal = PropValueUserDecimal();
    if (decimal != ".") {
        const std::size_t at = text.find(decimal);
        if (at != std::string_view::npos && text.find('.') == std::string_view::npos) {
            std::string invariant(text);
            invariant.replace(at, decimal.size(), ".");
            if (const auto value = Spreadsheet::ReadNumberText(invariant)) return value;
        }
    }
    return Spreadsheet::ReadNumberText(text);
}

}  // namespace

PropValue PropValue::Number(double v) {
    PropValue p;
    p.m_kind = Kind::Number;
    p.m_number = v;
    return p;
}

PropValue PropValue::Text(std::string v) {
    PropValue p;
    p.m_kind = Kind::Text;
    p.m_text = std::move(v);
    return p;
}

PropValue PropValue::Boolean(bool v) {
    PropValue p;
    p.m_kind = Kind::Boolean;
    p.m_boolean = v;
    return p;
}

PropValue PropValue::Object(std::shared_ptr<MySpline> spline) {
    PropValue p;
    p.m_kind = Kind::Object;
    p.m_spline = std::move(spline);
    return p;
}

bool PropValue::IsNumeric() const {
    switch (m_kind) {
        case Kind::Empty:
        case Kind::Number:
        case Kind::Boolean:
            return true;
        case Kind::Text:
            return PropValueReadNumber(m_text).has_value();
        case Kind::Object:
            return false;
    }
    return false;
}

double PropValue::ToNumber() const {
    switch (m_kind) {
        case Kind::Number:
            return m_number;
        case Kind::Boolean:
            return m_boolean ? -1 : 0;
        case Kind::Text:
            return PropValueReadNumber(m_text).value_or(0);
        case Kind::Empty:
        case Kind::Object:
            return 0;
    }
    return 0;
}

std::string PropValue::ToText() const {
    switch (m_kind) {
        case Kind::Number:
            return Spreadsheet::ShortestNumberText(m_number);
        case Kind::Boolean:
            return m_boolean ? "True" : "False";
        case Kind::Text:
            return m_text;
        case Kind::Empty:
        case Kind::Object:
            return {};
    }
    return {};
}

std::string PropValue::CellPlace() const {
    if (m_cell.sheet.empty()) return {};
    return "sheet \"" + m_cell.sheet + "\", row " + std::to_string(m_cell.row) + ", column " +
           Spreadsheet::ColumnLetters(m_cell.column);
}

}  // namespace Morphadex
