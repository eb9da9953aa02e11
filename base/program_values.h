#pragma once
// Values the whole program shares, made before the program's own code runs
// and kept until it ends. Nothing here changes while the program runs.

#include <cstdint>

#include "base/geometry.h"

struct VARIANT;

// Line break of every text and table export (the three post-processor
// families and the mesh text export).
inline constexpr char kExportLineBreak[] = "\r\n";

// log10(2) and log10(5): rounding a value to 1, 2, 5 or 10 times a power of
// ten goes by the fractional part of its decimal logarithm.
extern const double g_log10of2;
extern const double g_log10of5;

// Corners of the unit square, the default extent of an empty model and of an
// empty selection.
inline constexpr FloatPoint kUnitSquareMin{-1.0f, -1.0f};
inline constexpr FloatPoint kUnitSquareMax{1.0f, 1.0f};

// A point that is not set: both coordinates at the largest float.
inline constexpr FloatPoint kFarPoint{3.4028235e38f, 3.4028235e38f};

// True when the point is the far point, the marker of "not set".
constexpr bool IsFarPoint(const FloatPoint& p) {
    return p.x == kFarPoint.x && p.y == kFarPoint.y;
}

// The empty automation value: the default attribute value of the model's
// attribute groups. Always VT_EMPTY.
const VARIANT& EmptyVariant();

// The degree sign of coordinate texts (character 176 of Windows Latin-1,
// held as UTF-8 like every text of the program).
inline constexpr char kDegreeSign[] = "\xC2\xB0";

// Coordinate text formats of the model editor: a number with a given count
// of decimals, a point, a segment from one point to another, a pair of
// values. The %s fields take numbers already formatted and their units.
inline constexpr char kNumberFormat[] = "%.*f";
inline constexpr char kPointFormat[] = "%s %s, %s %s";
inline constexpr char kSegmentFormat[] = "%s %s, %s %s <--> %s %s, %s %s";
inline constexpr char kPairFormat[] = "%s %s : %s %s";

// Name of the model editor's clipboard format.
inline constexpr char kModelClipboardFormatName[] = "Calvora Clipboard Format";

// The model editor's clipboard format id, registered on first use; the same
// for every window and every copy of the program.
std::uint16_t ModelClipboardFormat();
