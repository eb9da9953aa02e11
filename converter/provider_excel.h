#pragma once
// The provider over one sheet of a workbook (kinds 17 and 18: an .xlsx or
// .xls workbook, or the workbook's text form). Row 1 holds the property
// names from column 2, column 1 the label names from row 2; a property that
// is a curve lives as a three-row table on the sheet "Splines", which the
// data cell names by a reference formula; a curve whose points carry
// cubics of their own gets "with cubics" right of the table's title and
// three more rows, the coefficients of d, d^2 and d^3 per point. Values
// pass through unchanged.

#include <cstdint>
#include <map>
#include <string>

#include "converter/property_model.h"
#include "platform/spreadsheet/workbook.h"

namespace Morphadex {

class MySpline;

class ProviderExcel : public Provider {
  public:
    // `book` outlives the provider; `bookName` names it in messages;
    // `stopFlag` is the run's stop flag, set when Init refuses the sheet.
    ProviderExcel(Spreadsheet::Workbook& book, std::string bookName, bool* stopFlag);

    // Reads the sheet's header and label names. A duplicate (without regard
    // to case) shows message 1030 or 1031, sets the stop flag and answers
    // false; the names read before it stay.
    bool Init(Spreadsheet::Worksheet& sheet, LabelKind kind);

    void AddProperty(const std::string& name) override;
    bool DelProperty(const std::string& name) override;
    bool RenameProperty(const std::string& name1, const std::string& name2) override;
    void Load(const std::string& name) override;
    bool Save(const std::string& name) override;

    // The column of a property name and the row of a label name; 0 when
    // the sheet has none.
    std::int32_t ColumnOf(const std::string& name) const;
    std::int32_t RowOf(const std::string& name) const;

  private:
    struct NoCaseLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    bool ReadSplineTable(MySpline& spline, const std::string& reference,
                         const std::string& property);
    void WriteSplineTable(const MySpline& spline, std::int32_t row, std::int32_t column,
                          const std::string& property);
    std::int32_t NextColumn() const;
    std::int32_t NextRow() const;

    Spreadsheet::Workbook& m_book;
    std::string m_bookName;
    bool* m_stopFlag;
    Spreadsheet::Worksheet* m_sheet = nullptr;
    std::map<std::string, std::int32_t, NoCaseLess> m_columns;
    std::map<std::string, std::int32_t, NoCaseLess> m_rows;
};

}  // namespace Morphadex
