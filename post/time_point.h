#pragma once
// CTimePoint: one point of a transient result followed through every time
// layer, as the time table and the time plot show it. The point's trend
// (one interpolated sample per layer, post/results_reader.h) is read once
// from the results file when the point is located, so its values do not
// depend on the layer the document shows.
//
// This is also the one place where the time windows reach the scalar
// post-processor's core (point location, the trend reader, local
// evaluation and the quantity texts): another results family gives its
// windows the same operations here.
//
// Units: coordinates in the document's display length units; values SI.

#include <string>
#include <vector>

#include "post/post_mesh.h"
#include "post/results_reader.h"

namespace ShowSpace {

class ShowDoc;

class CTimePoint {
  public:
    // Locates (x, y): the block there must be solved and one of its
    // triangles must hold the point; then the trend is read. False, with
    // the point unchanged, when the point lies in no solved block. A
    // results file that cannot be read throws (the framework's file
    // exception) and also leaves the point unchanged.
    bool Locate(ShowDoc& doc, float x, float y);

    float x = 0.0f;
    float y = 0.0f;
    // The solved block that holds the point (the document's; not owned).
    PostBlock* block = nullptr;
    CTimeTrend trend;

    int SampleCount() const { return trend.GetCount(); }
    // The 19 local values at sample `layer`, evaluated in the point's
    // block (which becomes the document's current block); every value is
    // kNoValue for a layer the trend does not hold or a point never
    // located.
    LocalValues ValuesAt(ShowDoc& doc, int layer) const;
    // One local code at sample `layer`; 0 where ValuesAt has no value.
    double ValueAt(ShowDoc& doc, int code, int layer) const;
};

// The times of the result's layers, in layer order (empty without layers).
std::vector<float> ResultLayerTimes(const ShowDoc& doc);

// Texts of a local quantity of the document's problem with the markup
// kept (name, symbol, unit), and the caption "symbol (unit)" with the
// markup removed (the symbol alone for a quantity without unit).
struct TimeQuantityText {
    static std::string Name(const ShowDoc& doc, int code);
    static std::string Symbol(const ShowDoc& doc, int code);
    static std::string Unit(const ShowDoc& doc, int code);
    static std::string Caption(const ShowDoc& doc, int code);
};

}  // namespace ShowSpace
