/*
 * Writes the values of chosen local quantities at the points of a rectangular grid, as text or
 * binary records, and offers the checks that can be made before writing. WriteGridExport first has
 * ShapeOfGrid settle the start, steps and counts, and opens the target only when nothing is
 * refused. One ascending list of quantity codes then drives both the title cells and the values,
 * which keeps the columns in step. Each grid point goes through the extent test, the point locator
 * and the family's evaluation before it is written. The locator carries its position from point to
 * point, so the order of the points decides how far it has to walk.
 */
#include "post/grid_export.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/text_utils.h"
#include "platform/resources.h"
#include "post/contour_ranges.h"
#include "post/contour_table.h"
#include "post/export_file.h"
#include "post/grid_locator.h"
#include "post/result_family.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// The refusals of the writer.
constexpr unsigned kIdsBadGridStep = 35444;
constexpr unsigned kIdsTooManyGridPoints = 35448;
constexpr unsigned kIdsBadNumberFormat = 35449;

bool Finite(double v) { return std::isfinite(v); }

FloatRect Normalised(FloatRect r) {
    r.Normalize();
    return r;
}

// The count of points from `from` to `to` in steps of `step`, in single
// precision as the wizard shows it; negative when it is not a count.
double CountOf(float from, float to, float step) {
    const float span = to - from;
    // The negated comparison also turns away a span that is not a number, which a plain "span < 0"
    // would let through.
    if (!(span >= 0.0f)) return -1.0;
    // The quotient is rounded to float before it is truncated, and the count depends on that: from
    // 0 to 1 in steps of 0.05 the float quotient is 20, giving 21 points, while the same float
    // step divided in double gives 19.9999997 and only 20 points.
    return std::trunc(static_cast<double>(span / step)) + 1.0;
}

// Every choice other than 0 and 1 gives a blank, but only choice 2 also right-aligns the columns;
// those places test the number itself, not this character.
char SeparatorOf(int choice) {
    switch (choice) {
        case 0:
            return '\t';
        case 1:
            return ',';
        default:
            return ' ';
    }
}

// The built-in sentence stands in when the resource text comes back empty, so a refusal never has
// an empty message.
std::string Refused(unsigned id, const std::string& path) {
    std::string text = LoadResString(id);
    if (text.empty()) text = "The export cannot be written.";
    return path.empty() ? text : path + ": " + text;
}

// A title cell: name, symbol and unit in parentheses by the flags, joined.
// `part` names the phasor part the column holds (empty for a family
// without parts); a name already carries it, so it follows the symbol only
// when the name is left out, its blanks turned into the joiner so that the
// title stays one word with "_".
std::string TitleCell(const std::string& name, const std::string& symbol, const std::string& unit,
                      std::uint32_t flags, const std::string& part = std::string()) {
    const std::string joiner = (flags & GridFlag::kUnderscore) ? "_" : " ";
    std::string cell;
    // Empty pieces are dropped before the joiner is added, so a quantity without a symbol leaves
    // no doubled or leading joiner.
    const auto add = [&](const std::string& piece) {
        if (piece.empty()) return;
        if (!cell.empty()) cell += joiner;
        cell += piece;
    };
    if (flags & GridFlag::kTitleName) add(name);
    if (flags & GridFlag::kTitleSymbol) {
        add(symbol);
        if (!(flags & GridFlag::kTitleName) && !part.empty()) {
            std::string joined;
            // With the underscore flag, symbol "S" and part "p q" become "S_p_q"; without it the
            // blanks stay as they are.
            for (char c : part) joined += c == ' ' ? joiner : std::string(1, c);
            add(joined);
        }
    }
    // The unit is tested here because "(" + unit + ")" is never empty, so `add` could not drop a
    // missing unit and the title would end in "()".
    if ((flags & GridFlag::kTitleUnit) && !unit.empty()) add("(" + unit + ")");
    StripFormatting(cell);
    return cell;
}

// Only blanks are removed, not tabs. A text of blanks alone becomes empty, which makes TitleCell
// leave out the unit's parentheses.
std::string Trimmed(const std::string& text) {
    const std::size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const std::size_t b = text.find_last_not_of(' ');
    return text.substr(a, b - a + 1);
}

}  // namespace

// Counts from the rectangle's minimum corner and knows nothing of an entered start, so the result
// can differ from ShapeOfGrid's. Both counts are cleared first, so a caller sees either two
// positive counts or two zeros.
void GridNodeCounts(const FloatRect& rect, double dx, double dy, int& nx, int& ny) {
    nx = ny = 0;
    if (!Finite(dx) || !Finite(dy) || dx <= 0.0 || dy <= 0.0) return;
    const FloatRect r = Normalised(rect);
    const double cx = CountOf(r.x0, r.x1, static_cast<float>(dx));
    const double cy = CountOf(r.y0, r.y1, static_cast<float>(dy));
    // The upper bound lies below the largest 32-bit int, so the conversions that follow cannot
    // overflow for a count that passes.
    if (cx < 1.0 || cy < 1.0 || cx > 2e9 || cy > 2e9) return;
    nx = static_cast<int>(cx);
    ny = static_cast<int>(cy);
}

GridRefusal ShapeOfGrid(const GridExportSettings& s, GridShape& shape) {
    // The steps are tested again as floats because a tiny positive double such as 1e-60 becomes 0
    // in single precision and would then be a zero divisor in CountOf.
    if (!Finite(s.dx) || !Finite(s.dy) || s.dx <= 0.0 || s.dy <= 0.0 ||
        !(static_cast<float>(s.dx) > 0.0f) || !(static_cast<float>(s.dy) > 0.0f))
        return GridRefusal::BadStep;
    if (!Finite(s.rect.x0) || !Finite(s.rect.x1) || !Finite(s.rect.y0) || !Finite(s.rect.y1) ||
        !Finite(s.x0) || !Finite(s.y0))
        return GridRefusal::BadRectangle;
    if (GridNumberFormat(s).empty()) return GridRefusal::BadNumberFormat;
    const FloatRect r = Normalised(s.rect);
    shape.dx = static_cast<float>(s.dx);
    shape.dy = static_cast<float>(s.dy);
    const auto x0 = static_cast<float>(s.x0);
    const auto y0 = static_cast<float>(s.y0);
    // Each axis falls back on its own: a start outside in x but inside in y keeps its y. With a
    // rectangle from 0 to 1, start 0.25 and step 0.25 the count is trunc(0.75 / 0.25) + 1 = 4, the
    // points 0.25, 0.5, 0.75 and 1.
    shape.x0 = (x0 >= r.x0 && x0 <= r.x1) ? x0 : r.x0;
    shape.y0 = (y0 >= r.y0 && y0 <= r.y1) ? y0 : r.y0;
    const double nx = CountOf(shape.x0, r.x1, shape.dx);
    const double ny = CountOf(shape.y0, r.y1, shape.dy);
    // The product is formed in double, where it cannot overflow as an int product could. As both
    // counts are at least 1, a product within the limit also bounds each count, so the conversions
    // below fit: 10000 by 10000 passes, 10001 by 10000 is refused.
    if (!(nx >= 1.0) || !(ny >= 1.0) || nx * ny > kMaxGridPoints) return GridRefusal::TooManyPoints;
    shape.nx = static_cast<int>(nx);
    shape.ny = static_cast<int>(ny);
    return GridRefusal::None;
}

bool GridHasPointInside(const FloatRect& rect, double dx, double dy, const FloatRect& extent) {
    const FloatRect r = Normalised(rect);
    if (extent.IsEmpty()) return false;
    if (r.x1 < extent.x0 || r.x0 > extent.x1 || r.y1 < extent.y0 || r.y0 > extent.y1) return false;
    int nx = 0, ny = 0;
    GridNodeCounts(r, dx, dy, nx, ny);
    if (nx <= 0 || ny <= 0) return false;
    // The first column and row inside the extent are found directly, so a
    // fine grid over a far larger rectangle is not walked point by point.
    const auto fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
    // Gives the index of the first grid line at or above `lo`, capped at n before the conversion
    // to int. For start 0, step 0.25 and lo 1.1 the quotient is 4.4, so the index is 5.
    const auto first = [](float start, float step, float lo, int n) {
        if (start >= lo) return 0;
        const double k = std::ceil((double(lo) - start) / step);
        return k >= n ? n : static_cast<int>(k);
    };
    // The loop begins one column early because the index was computed in double while x is rounded
    // to float; the comparisons inside decide. In the example above column 4, at x = 1.0, is
    // skipped and column 5, at 1.25, is taken.
    for (int i = std::max(0, first(r.x0, fdx, extent.x0, nx) - 1); i < nx; ++i) {
        const float x = r.x0 + static_cast<float>(i) * fdx;
        if (x > extent.x1) break;
        if (x < extent.x0) continue;
        for (int j = std::max(0, first(r.y0, fdy, extent.y0, ny) - 1); j < ny; ++j) {
            const float y = r.y0 + static_cast<float>(j) * fdy;
            if (y > extent.y1) break;
            if (y >= extent.y0) return true;
        }
    }
    return false;
}

// The result is handed to snprintf as its format, so the checks must leave exactly one conversion
// of a double. Width 16, 6 digits and "g" give "%#-16.6g", or "%#16.6g" for separator 2; the "#"
// keeps the decimal point and trailing zeros.
std::string GridNumberFormat(const GridExportSettings& s) {
    if (s.width < 0 || s.width > 64 || s.digits < 0 || s.digits > 17) return {};
    const std::string letters = "eEfgG";
    if (letters.find(s.letter) == std::string::npos || s.letter == '\0') return {};
    std::string format = "%#";
    if (s.separator != 2) format += '-';
    format += std::to_string(s.width) + "." + std::to_string(s.digits) + s.letter;
    return format;
}

ExportOutcome WriteGridExport(IResultFamily& family, const GridExportSettings& s) {
    ExportOutcome outcome;
    GridShape shape;
    // The shape is settled before the file is opened, so a refusal returns without touching the
    // target. A bad step and a bad rectangle share one message.
    switch (ShapeOfGrid(s, shape)) {
        case GridRefusal::None:
            break;
        case GridRefusal::BadStep:
        case GridRefusal::BadRectangle:
            outcome.error = Refused(kIdsBadGridStep, s.path);
            return outcome;
        case GridRefusal::TooManyPoints:
            outcome.error = Refused(kIdsTooManyGridPoints, s.path);
            return outcome;
        case GridRefusal::BadNumberFormat:
            outcome.error = Refused(kIdsBadNumberFormat, s.path);
            return outcome;
    }
    ShowDoc& doc = family.Document();
    ExportFile file;
    if (!file.Open(s.path)) {
        outcome.error = file.Error();
        return outcome;
    }
    const std::string format = GridNumberFormat(s);
    const bool binary = (s.flags & GridFlag::kBinary) != 0;
    const bool byColumn = (s.flags & GridFlag::kColumnByColumn) != 0;
    const char separator = SeparatorOf(s.separator);
    std::vector<int> codes;
    // The bound of 32 matches the mask's width; a larger shift would be undefined. Mask 0x5 gives
    // codes 0 and 2, hence four columns with x and y.
    for (int c = 0; c < family.LocalCount() && c < 32; ++c)
        if (s.mask & (1u << c)) codes.push_back(c);
    const int columns = 2 + static_cast<int>(codes.size());
    // Tells whether a text line is already in the file. Line breaks are written before a line, not
    // after it, so the text neither starts nor ends with an empty line.
    bool written = false;
    if (s.flags & GridFlag::kCountsLine) {
        if (binary) {
            file.WriteInt32(shape.nx);
            file.WriteInt32(shape.ny);
            file.WriteInt32(columns);
        } else {
            char line[64];
            std::snprintf(line, sizeof line, "%d%c%d%c%d", shape.nx, separator, shape.ny, separator,
                          columns);
            file.Write(line);
        }
        written = true;
    }
    if (!binary &&
        (s.flags & (GridFlag::kTitleName | GridFlag::kTitleSymbol | GridFlag::kTitleUnit))) {
        if (written) file.Write("\r\n");
        std::vector<std::string> cells;
        for (int axis = 0; axis < 2; ++axis) {
            std::string unit =
                SubstituteAxisNamesCopy(GetTextLine(LoadResString(kIdsCoordinateUnits), axis), doc);
            // In coordinates mode 1 the second axis is an angle, so its unit is replaced by
            // degrees.
            if (axis == 1 && doc.GetCoordinatesMode() == 1) unit = LoadResString(kIdsDegrees);
            cells.push_back(
                TitleCell(GetTextLine(LoadResString(kIdsCoordinateNames), axis),
                          SubstituteAxisNamesCopy(
                              GetTextLine(LoadResString(kIdsCoordinateSymbols), axis), doc),
                          Trimmed(unit), s.flags));
        }
        for (int c : codes)
            cells.push_back(TitleCell(family.QuantityName(c), family.QuantitySymbol(c),
                                      Trimmed(family.QuantityUnit(c)), s.flags,
                                      family.ShownPartCaption(c)));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) file.Write(std::string(1, separator));
            // Titles are padded on the left to the number width, matching the number format, which
            // has no "-" for this separator. A title longer than the width is not shortened to it
            // and shifts the cells after it.
            if (s.separator == 2) {
                char cell[400];
                std::snprintf(cell, sizeof cell, "%*s", s.width, cells[i].c_str());
                file.Write(cell);
            } else {
                file.Write(cells[i]);
            }
        }
        written = true;
    }
    const FloatRect extent = doc.GetExtent();
    GridPointLocator locator(doc);
    float local[kMaxFamilyCodes];
    // Large enough for each permitted format: the width is at most 64, and the longest float in
    // "f" form takes 58 characters with sign, point and 17 digits.
    char number[128];
    const auto writePoint = [&](float x, float y) {
        bool has = false;
        // Points outside the extent never reach the locator, so they cost no search and leave its
        // position as it was.
        if (!extent.IsEmpty() && x >= extent.x0 && x <= extent.x1 && y >= extent.y0 &&
            y <= extent.y1) {
            FieldPoint record;
            if (locator.Locate(x, y, record)) {
                family.LocalValues(record, local);
                has = true;
            }
        }
        if (!has) {
            // Leaves before the point is counted, so `points` holds the records written, not the
            // size of the grid. Without this flag a point with no value is written with zeros.
            if (s.flags & GridFlag::kSkipOutside) return;
            for (float& v : local) v = 0.0f;
        }
        ++outcome.points;
        if (binary) {
            // The column flag changes the record as well as the order: 4-byte floats here, 8-byte
            // doubles otherwise, coordinates included.
            if (byColumn) {
                file.WriteFloat(x);
                file.WriteFloat(y);
                for (int c : codes) file.WriteFloat(local[c]);
            } else {
                file.WriteDouble(x);
                file.WriteDouble(y);
                for (int c : codes) file.WriteDouble(local[c]);
            }
            return;
        }
        if (written) file.Write("\r\n");
        written = true;
        std::string line;
        const auto put = [&](float v, bool first) {
            if (!first) line += separator;
            std::snprintf(number, sizeof number, format.c_str(), static_cast<double>(v));
            line += number;
        };
        put(x, true);
        put(y, false);
        for (int c : codes) put(local[c], false);
        file.Write(line);
    };
    // The inner index runs along neighbouring points: y within a column for column order, x within
    // a row otherwise.
    const int outer = byColumn ? shape.nx : shape.ny;
    const int inner = byColumn ? shape.ny : shape.nx;
    GridPointLocator::Position runStart;
    for (int i = 0; i < outer && !file.Failed(); ++i) {
        // Each point lies next to the one before: the locator walks a step
        // or two from the last triangle; a run starts from the start of the
        // run before it.
        if (i > 0 && runStart.triangle != nullptr) locator.Resume(runStart);
        for (int j = 0; j < inner; ++j) {
            // At j = 1 the locator still stands where the run's first point left it, which is the
            // nearest known place to the next run's first point. With a single point per run no
            // mark is taken and the locator goes on from its last position.
            if (j == 1) runStart = locator.Mark();
            const int ix = byColumn ? i : j;
            const int iy = byColumn ? j : i;
            // Coordinates are computed from the index rather than by adding steps, so rounding
            // does not build up along a run.
            writePoint(shape.x0 + static_cast<float>(ix) * shape.dx,
                       shape.y0 + static_cast<float>(iy) * shape.dy);
        }
    }
    outcome.walked = locator.Walked();
    outcome.searched = locator.Searched();
    // Single writes are not checked; the loop above polls for failure once per run, and success is
    // decided here. A failed commit reports no points.
    if (!file.Commit()) {
        outcome.error = file.Error();
        outcome.points = 0;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace ShowSpace
