#pragma once
// The value of a property slot or a spline point: empty, a number, a text,
// a Boolean, or an object reference (a spline, shared, possibly null: "an
// empty object reference").

#include <memory>
#include <string>

namespace Morphadex {

class MySpline;

class PropValue {
  public:
    enum class Kind { Empty, Number, Text, Boolean, Object };

    PropValue() = default;
    static PropValue Number(double v);
    static PropValue Text(std::string v);
    static PropValue Boolean(bool v);
    static PropValue Object(std::shared_ptr<MySpline> spline);

    Kind GetKind() const { return m_kind; }
    bool IsEmpty() const { return m_kind == Kind::Empty; }
    bool IsObject() const { return m_kind == Kind::Object; }
    double AsNumberRaw() const { return m_number; }
    bool AsBooleanRaw() const { return m_boolean; }
    const std::string& AsTextRaw() const { return m_text; }
    const std::shared_ptr<MySpline>& Spline() const { return m_spline; }

    // Numeric in the converter's sense: empty (0), a number, a Boolean, or a
    // text that reads as a number as a whole, with the decimal separator of
    // the user's numeric locale (LC_ALL, LC_NUMERIC, LANG) or with '.'.
    bool IsNumeric() const;
    // The number of a numeric value (empty 0, True -1, False 0); 0 otherwise.
    double ToNumber() const;
    // The value as a text: a number in its shortest exact form, True/False.
    std::string ToText() const;

  private:
    Kind m_kind = Kind::Empty;
    double m_number = 0;
    bool m_boolean = false;
    std::string m_text;
    std::shared_ptr<MySpline> m_spline;
};

}  // namespace Morphadex
