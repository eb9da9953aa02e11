#pragma once
// Shared services of the post-processor windows: the value range of every
// local quantity along the user's contour (the XY plot scales its axes with
// them) and the quantity captions built from the resource library's
// three-line strings (lines 0 and 1 the name, line 2 the unit).

#include <string>

#include "base/geometry.h"

namespace ShowSpace {

class ShowDoc;
class CContour;

// A (minimum, maximum) pair; empty is (FLT_MAX, -FLT_MAX).
struct FloatRange {
    float lo = 3.4028235e38f;
    float hi = -3.4028235e38f;

    bool IsEmpty() const { return lo > hi; }
};

// Takes the smaller minimum and the larger maximum.
inline void ExtendRange(FloatRange& r, float v) {
    if (v < r.lo) r.lo = v;
    if (v > r.hi) r.hi = v;
}

// Number of ranges of a contour scan: 0-18 the local quantities, 19-22 the
// normal and tangential components of the two vectors, 23 x, 24 y, 25 and
// 27 zero, 26 the normal's x component.
inline constexpr int kContourRangeCount = 28;

// Fills the 28 ranges along a contour of exactly one branch (any other
// contour leaves the ranges as they were and gives false): every range
// starts empty; every part is walked (mode 3) and both ends of every piece
// in a solved block are evaluated; quantities unavailable in a block never
// touch their range.
bool ComputeContourRanges(ShowDoc& doc, const CContour& contour,
                          FloatRange ranges[kContourRangeCount]);

// Captions of the quantity kinds: resource 35800 for codes 0 and 1 (and
// any code outside 0-5), 35801 for 2, 35802 for 3, 35804 for 4, 35803 for
// 5. Id gives the unit line, Format the name ("%s %s" of lines 0 and 1).
struct QuantityKindCaption {
    static unsigned ResourceId(int code);
    static std::string Id(int code);
    static std::string Format(int code);
};

// The same pair for the strings 35803, 35804 and 35805.
struct ResourceText {
    static std::string LoadCaption35803();
    static std::string FormatPhaseCaption();
    static std::string LoadPhaseCaption();
    static std::string FormatAmplitudeCaption();
    static std::string LoadCaption35805();
    static std::string FormatCaption35805();
};

// The caption name of a three-line resource string ("%s %s" of lines 0
// and 1) and its unit (line 2).
std::string CaptionNameOf(unsigned id);
std::string CaptionUnitOf(unsigned id);

// A copy of `text` with the axis-name placeholders ("@x", "@y", "@z",
// "@m") replaced for the document's geometry, coordinates mode and length
// unit.
std::string SubstituteAxisNamesCopy(const std::string& text, const ShowDoc& doc);

}  // namespace ShowSpace
