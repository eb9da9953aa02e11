#pragma once
// The value of a property slot or a spline point: empty, a number, a text,
// a Boolean, or an object reference (a spline, shared, possibly null: "an
// empty object reference").

#include <cstdint>
#include <memory>
#include <string>

#include "platform/spreadsheet/workbook.h"

namespace Morphadex {

class MySpline;

// The workbook cell a value was read from, and what the file said of it
// beyond its value (a date, an error value); an empty sheet name for a value
// that came from no cell.
struct ValueCell {
    std::string sheet;
    std::int32_t row = 0;
    std::int32_t column = 0;
    Spreadsheet::CellForm form = Spreadsheet::CellForm::Plain;
};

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

    // The cell the value came from; it travels with the value when the
    // value is copied, so that a check on the far side can name the cell.
    const ValueCell& Cell() const { return m_cell; }
    PropValue& FromCell(ValueCell cell) {
        m_cell = std::move(cell);
        return *this;
    }
    // A date, an error value or a Boolean: a value that is no number, nor a
    // formula, whatever its text reads as ("2024-03-01" would read as the
    // formula 2024 - 3 - 1).
    bool IsNoNumberCell() const {
        return m_kind == Kind::Boolean || m_cell.form != Spreadsheet::CellForm::Plain;
    }
    // "sheet \"Edges\", row 3, column C"; empty for a value of no cell.
    std::string CellPlace() const;

  private:
    Kind m_kind = Kind::Empty;
    double m_number = 0;
    bool m_boolean = false;
    std::string m_text;
    std::shared_ptr<MySpline> m_spline;
    ValueCell m_cell;
};

}  // namespace Morphadex
