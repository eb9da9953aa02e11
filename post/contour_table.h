#pragma once
// The contour table's rows without a window: points sampled along the
// user's contour (a count or a step, over the whole contour or per
// segment), single points at a distance, the values of a row by column,
// the column order and titles, and the texts the table copies and saves.
// The table window (post/views/table_view.h) shows what this computes.
//
// Distances are display length units along the contour; a row's distance
// (column 2, "l") counts from the start of its own branch. Values are SI.
//
// Sampling never runs away: settings that cannot make a table (fewer than
// two points, a step that is not a positive finite number, more rows than
// kMaxTableRows) are refused before anything is walked, and the walk stops
// at kMaxTableRows rows whatever happens.

#include <cstdint>
#include <string>
#include <vector>

#include "post/post_mesh.h"

namespace ShowSpace {

class IResultFamily;
class CContour;
struct CBranch;
struct CLinePart;

// Flag bits of a table's settings.
namespace TableFlag {
inline constexpr std::uint32_t kTitleName = 0x01;
inline constexpr std::uint32_t kTitleSymbol = 0x02;
inline constexpr std::uint32_t kTitleUnit = 0x04;
inline constexpr std::uint32_t kFitToHeader = 0x08;
inline constexpr std::uint32_t kStepMode = 0x10;    // rows by a step (clear: by a count)
inline constexpr std::uint32_t kPerSegment = 0x20;  // the count or step per segment
inline constexpr std::uint32_t kSnapStep = 0x40;    // step mode: the last point on the end
inline constexpr std::uint32_t kDefault = kTitleSymbol | kTitleUnit;
}  // namespace TableFlag

// Row kinds, also the row's picture.
enum RowKind : int {
    kRowSample = 0,
    kRowBranchStart = 1,
    kRowBranchEnd = 2,   // on the end of the segment that ends its branch
    kRowSegmentEnd = 3,  // on the end of a segment inside its branch
    kRowInserted = 4,    // inserted by the user
};

inline constexpr int kMaxTableRows = 100000;

// Texts of the coordinate columns (ids 0-4), one line per id: units (with
// axis placeholders), names (as they stand), symbols (with placeholders);
// the unit of an angle.
inline constexpr unsigned kIdsCoordinateUnits = 35057;
inline constexpr unsigned kIdsCoordinateNames = 35058;
inline constexpr unsigned kIdsCoordinateSymbols = 35059;
inline constexpr unsigned kIdsDegrees = 810;

// How the rows are made.
struct RowSettings {
    std::uint32_t flags = TableFlag::kDefault;
    int count = 21;     // N: points over the whole contour, or intervals per segment
    double step = 1.0;  // display length units
};

enum class RowRefusal {
    None,
    TooFewPoints,  // count mode with N < 2
    BadStep,       // step mode with a step not above 0 or not finite
    TooManyRows,   // more than kMaxTableRows rows
};

// One row.
struct TableNode {
    FieldPoint point;
    const CBranch* branch = nullptr;
    const CLinePart* part = nullptr;
    PostBlock* block = nullptr;  // the solved block the point lies in
    int kind = kRowSample;
};

// The number of segments of a contour: its line parts that are free parts
// or start an editing step.
int SegmentCount(const CContour& contour);
// How many rows the settings make at most on the contour (an estimate
// from above that does not walk the mesh); the refusal it implies.
double ExpectedRowCount(const RowSettings& settings, const CContour& contour);
RowRefusal CheckRowSettings(const RowSettings& settings, const CContour& contour);

// The sampling state along one branch.
struct RowSampler {
    double position = 0.0;  // distance along the branch
    int kind = kRowBranchStart;
    const CBranch* branch = nullptr;
    const CLinePart* part = nullptr;
    double segmentStart = 0.0;
    double segmentEnd = 0.0;
    double step = 0.0;
    bool snap = false;

    // A new branch: position 0 and kind 1; the segment is the whole
    // contour (of total length L); the step is the settings' step, or
    // L / (N - 1) when counting over the whole contour.
    void Init(const CBranch& b, double totalLength, const RowSettings& settings);
    // The walk reaches `p`; a free part or a step start begins a segment
    // (its end, per-segment step and snapping; see the source).
    void BeginPart(const CLinePart& p, const RowSettings& settings);
    // Past the segment's end: one step on and false. Otherwise the next
    // row's place: the segment's end when snapping and the next step would
    // leave less than a tenth of a step (kind 3 inside the branch, 2 at
    // its end), else one step on with kind 0; true.
    bool Advance();
};

// Appends the rows of the whole contour to `rows` (the caller empties it
// first). Branches of no length make no rows, nor do stretches outside the
// solved blocks. Answers the rows added; a refusal adds none.
struct FillResult {
    int added = 0;
    RowRefusal refusal = RowRefusal::None;
    bool capped = false;  // stopped at kMaxTableRows
};
FillResult FillRows(IResultFamily& family, const CContour& contour, const RowSettings& settings,
                    std::vector<TableNode>& rows);

// The record at distance s between piece ends A (at dA) and B (at dB):
// A or B themselves within 1 % of the piece from either end, else every
// value blended linearly in single precision, the three low flags clear,
// offset, node number and link 0.
FieldPoint InterpolatePointRecord(const FieldPoint& a, const FieldPoint& b, double dA, double dB,
                                  double s);

// The row at distance s along the whole contour (the branches' lengths
// added in order). False when s lies beyond the contour or where no solved
// block is.
bool EvaluateAtDistance(IResultFamily& family, const CContour& contour, double s, TableNode& node);
// A row's distance along the whole contour: its l plus the lengths of the
// branches before its own.
double DistanceAlongContour(const CContour& contour, const TableNode& node);

// ---------------------------------------------------------------------------
// Columns.

// Display positions and column ids (the family's order; see
// IResultFamily::ColumnOrder).
class ColumnReorder {
  public:
    ColumnReorder() = default;
    explicit ColumnReorder(std::vector<int> order) : m_order(std::move(order)) {}
    int Count() const { return static_cast<int>(m_order.size()); }
    // The id at a position; 0 for a position outside.
    int Map(int position) const;
    int operator()(int position) const { return Map(position); }
    // The first position showing the id; -1 when none does.
    int IndexOf(int id) const;

  private:
    std::vector<int> m_order;
};

// The columns a table offers: x and y always; l, the normal and the
// directional codes while the contour has a branch; every other code the
// document offers.
std::uint32_t DefaultColumnMask(const IResultFamily& family, const ColumnReorder& order,
                                const CContour& contour);

// A column's title by the title flags (name, symbol, unit in parentheses,
// joined by blanks); markup kept.
std::string FormatColumnTitle(const IResultFamily& family, int id, std::uint32_t flags);

// The values of a row by column id (5 + the family's codes): x and y (r
// and the angle in degrees in polar display), l, the normal, the local
// values and the directional codes. The row's block becomes current.
std::vector<float> BuildRowValues(IResultFamily& family, const TableNode& node);

// ---------------------------------------------------------------------------
// Texts.

// A cell as the table copies it (13 characters at most, 6 significant
// digits, trailing zeros kept) and as the text file holds it (16
// characters, right aligned).
std::string TableCellText(double value);
std::string TableFileCellText(double value);
// A cell as the table window shows it: at most 13 characters and 6
// significant digits, without trailing zeros, so that a value shows the
// digits it needs ("0.0005" beside "0.0125", not "0.000500000").
std::string TableShownCellText(double value);

// What the texts are made of: the shown columns' titles (markup stripped)
// and the rows' values of the shown columns, both in display order.
struct TableTextContent {
    std::vector<std::string> titles;
    std::vector<std::vector<float>> rows;
};

// The clipboard text: the title line when `withTitles`, then one line per
// row, cells joined by `separator`, lines by "\r\n", no line break after
// the last line (and no terminating zero: the caller adds it).
std::string TableClipboardText(const TableTextContent& content, char separator, bool withTitles);
// The text file: titles right-aligned in 16 characters and joined by a
// blank, then "\r\n" and each row's cells; no line break at the end.
std::string TableFileText(const TableTextContent& content);

}  // namespace ShowSpace
