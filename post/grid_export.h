#pragma once
// The grid export: values of chosen local quantities at the points of a
// regular rectangular grid, written as text (a counts line, a title line,
// one line per point, the numbers in a printf format built from checked
// parts) or as binary records; and the checks the export wizard makes
// before it writes.
//
// The grid: the rectangle is normalised (minimum corner first); the first
// point is the start (x0, y0) when it lies in the rectangle, else the
// rectangle's minimum corner; nx = trunc((x max - x start) / dx) + 1 and
// ny likewise (single precision), and the points are x start + i dx,
// i < nx, and y start + j dy, j < ny, so that the counts line and the
// points always agree. Steps that are not positive finite numbers, and
// grids of more than kMaxGridPoints points, are refused before anything is
// written.
//
// The file is written beside the target and renamed over it when complete
// (post/export_file.h): a refused or failed export leaves the target as it
// was.

#include <cstdint>
#include <string>

#include "base/geometry.h"

namespace ShowSpace {

class IResultFamily;

// Flag bits of the settings.
namespace GridFlag {
inline constexpr std::uint32_t kColumnByColumn = 0x01;  // y runs fastest; binary: 4-byte floats
inline constexpr std::uint32_t kSkipOutside = 0x02;     // points without a value are left out
inline constexpr std::uint32_t kBinary = 0x04;
inline constexpr std::uint32_t kTitleSymbol = 0x08;
inline constexpr std::uint32_t kTitleName = 0x10;
inline constexpr std::uint32_t kTitleUnit = 0x20;
inline constexpr std::uint32_t kUnderscore = 0x40;  // title parts joined by "_"
inline constexpr std::uint32_t kCountsLine = 0x80;
}  // namespace GridFlag

inline constexpr double kMaxGridPoints = 1e8;

// What the writer is told (the family's export record holds more).
struct GridExportSettings {
    double x0 = 0.0, y0 = 0.0;  // start as entered
    double dx = 0.05, dy = 0.05;
    FloatRect rect{0.0f, 0.0f, 1.0f, 1.0f};  // as entered
    std::uint32_t mask = 0;                  // bit n: code n is written
    std::uint32_t flags = 0xE8;
    int separator = 0;  // 0 tab, 1 ",", 2 a blank (aligned), other values a blank
    int width = 16;
    int digits = 6;
    char letter = 'g';
    std::string path;
};

struct GridShape {
    float x0 = 0.0f, y0 = 0.0f;  // the first point
    float dx = 0.0f, dy = 0.0f;
    int nx = 0, ny = 0;
};

enum class GridRefusal {
    None,
    BadStep,          // a step that is not a positive finite number
    BadRectangle,     // a corner that is not finite
    TooManyPoints,    // more than kMaxGridPoints points
    BadNumberFormat,  // a width, digit count or letter the format cannot take
};

// The grid of the settings, or why there is none.
GridRefusal ShapeOfGrid(const GridExportSettings& settings, GridShape& shape);
// The point counts of a rectangle and steps as the wizard shows them
// (0 for steps that are not positive finite numbers).
void GridNodeCounts(const FloatRect& rect, double dx, double dy, int& nx, int& ny);
// Whether at least one grid point lies inside the extent (the wizard's
// test before it lets the user go on).
bool GridHasPointInside(const FloatRect& rect, double dx, double dy, const FloatRect& extent);

// "%#", "-" unless the separator is 2, the width, ".", the digits and the
// letter; empty when a part is not allowed (width 0-64, digits 0-17,
// letter e, E, f, g, G).
std::string GridNumberFormat(const GridExportSettings& settings);

struct ExportOutcome {
    bool ok = false;
    std::string error;  // what went wrong, naming the file
    long points = 0;    // point lines (records) written
    // Points found by walking from the last triangle, and by the search
    // over the blocks.
    long walked = 0;
    long searched = 0;
};

// Writes the grid-values file of the settings.
ExportOutcome WriteGridExport(IResultFamily& family, const GridExportSettings& settings);

}  // namespace ShowSpace
