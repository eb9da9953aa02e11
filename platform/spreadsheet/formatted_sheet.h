#pragma once
// A worksheet that carries formatting as well as values, for reports that a
// user opens in a spreadsheet program: merged ranges, alignment (upward
// text included), number formats, fonts, thin borders on chosen edges,
// solid shading and column widths. It is written once to an .xlsx file;
// nothing reads it back into this form.
//
// Formatting is held per cell: a range operation formats each of its
// cells, and an edge of a range borders only the cells along that edge, as
// a spreadsheet program does when a range's edge is set. Rows and columns
// count from 1.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/spreadsheet/workbook.h"

namespace Spreadsheet {

enum class HAlign { Left, Center };
enum class Edge { Bottom, Left, Right, Top };

struct CellRange {
    std::int32_t row1 = 1, column1 = 1, row2 = 1, column2 = 1;
};

struct CellFormat {
    std::optional<HAlign> horizontal;
    bool verticalCenter = false;
    bool upward = false;  // text turned a quarter turn counterclockwise
    std::string numberFormat;
    std::string fontName;
    double fontSize = 0;  // points; 0 keeps the workbook's default
    bool italic = false;
    std::array<bool, 4> thinEdge{};      // by Edge
    std::optional<std::uint32_t> shade;  // 0xRRGGBB, solid pattern

    bool operator<(const CellFormat& o) const;
};

class FormattedSheet {
  public:
    explicit FormattedSheet(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const { return m_name; }

    void SetNumber(std::int32_t row, std::int32_t column, double value);
    void SetText(std::int32_t row, std::int32_t column, std::string value);
    const Cell& At(std::int32_t row, std::int32_t column) const;

    // The alignment of every cell that sets none of its own.
    void SetDefaultAlignment(HAlign align) { m_defaultAlign = align; }
    void SetAlignment(const CellRange& range, HAlign align);
    void SetVerticalCenter(const CellRange& range);
    void SetUpward(const CellRange& range);
    void SetNumberFormat(const CellRange& range, const std::string& format);
    void SetFont(const CellRange& range, const std::string& name, double size);
    void SetItalic(const CellRange& range, bool italic);
    // A thin line along one outer edge of the range.
    void ThinEdge(const CellRange& range, Edge edge);
    void Shade(const CellRange& range, std::uint32_t rgb);
    // Only the first cell of a merged range shows its value.
    void Merge(const CellRange& range);
    void SetColumnWidth(std::int32_t column, double width);

    // What the writer reads.
    const std::map<CellPos, Cell>& Values() const { return m_values; }
    const std::map<CellPos, CellFormat>& Formats() const { return m_formats; }
    const std::vector<CellRange>& Merges() const { return m_merges; }
    const std::map<std::int32_t, double>& ColumnWidths() const { return m_widths; }
    std::optional<HAlign> DefaultAlignment() const { return m_defaultAlign; }

  private:
    template <class F>
    void ForEach(const CellRange& range, F&& f);

    std::string m_name;
    std::map<CellPos, Cell> m_values;
    std::map<CellPos, CellFormat> m_formats;
    std::vector<CellRange> m_merges;
    std::map<std::int32_t, double> m_widths;
    std::optional<HAlign> m_defaultAlign;
};

// Writes the sheets in order into a new .xlsx workbook, beside the file and
// then renamed, so a failed write leaves an old file as it was. A sheet name
// the format refuses (see Workbook::Add), a cell or range outside the
// sheet's limits, or a file that cannot be written is a SpreadsheetError
// naming the file. Numbers keep 16 significant digits.
void WriteFormattedXlsxFile(const std::vector<FormattedSheet>& sheets, const std::string& path);

// A sheet name the format accepts, made from any text: the characters
// : \ / ? * [ ] become '_', a leading or trailing apostrophe goes, the
// name is cut to 31 bytes (never inside a UTF-8 character); an empty
// result becomes `fallback`. A name already in `taken` (without regard to
// case) gets " (2)", " (3)", ... within the 31 bytes.
std::string CleanSheetName(const std::string& text, const std::vector<std::string>& taken,
                           const std::string& fallback = "Sheet");

}  // namespace Spreadsheet
