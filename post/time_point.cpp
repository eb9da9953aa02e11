/*
 * Finds the block and triangle under a point, reads that triangle's trend over the layers, and
 * evaluates local values from one stored sample of it. Locate has to succeed before ValuesAt and
 * ValueAt can give real values. Both make the point's block the document's current block and leave
 * it so. The text functions pass on the document's own texts, and only Caption removes markup.
 */
#include "post/time_point.h"

#include "base/text_utils.h"
#include "post/local_values.h"
#include "post/post_geometry.h"
#include "post/show_doc.h"

namespace ShowSpace {

bool CTimePoint::Locate(ShowDoc& doc, float px, float py) {
    PostBlock* found = FindBlockAtPoint(doc, FloatPoint{px, py});
    if (found == nullptr || !found->IsSolved()) return false;
    FlattenChain(doc, *found);
    HalfEdge* triangle = FindTriangleInBlock(*found, FloatPoint{px, py});
    if (triangle == nullptr) return false;
    // Read into a new trend first: a failed read keeps the point as it was.
    CTimeTrend read;
    read.Read(doc, found, triangle, px, py);
    x = px;
    y = py;
    block = found;
    trend = std::move(read);
    return true;
}

LocalValues CTimePoint::ValuesAt(ShowDoc& doc, int layer) const {
    LocalValues none;
    none.Fill(kNoValue);
    const CTimeSlice* sample = trend.GetSample(layer);
    if (sample == nullptr || block == nullptr) return none;
    doc.SetCurrentBlock(block);
    return LocalValuesAtSample(doc, *sample);
}

double CTimePoint::ValueAt(ShowDoc& doc, int code, int layer) const {
    const CTimeSlice* sample = trend.GetSample(layer);
    // This 0 looks the same as a true zero; ValuesAt marks the gap with kNoValue instead.
    if (sample == nullptr || block == nullptr) return 0.0;
    doc.SetCurrentBlock(block);
    return ValueAtSample(doc, code, *sample);
}

std::vector<float> ResultLayerTimes(const ShowDoc& doc) {
    const CResult* result = doc.GetResult();
    if (result == nullptr || result->GetLayerCount() <= 0) return {};
    return result->GetLayerTimes();
}

std::string TimeQuantityText::Name(const ShowDoc& doc, int code) {
    return doc.GetQuantityName(code);
}

std::string TimeQuantityText::Symbol(const ShowDoc& doc, int code) {
    return doc.GetQuantitySymbol(code);
}

std::string TimeQuantityText::Unit(const ShowDoc& doc, int code) {
    return doc.GetQuantityUnit(code);
}

std::string TimeQuantityText::Caption(const ShowDoc& doc, int code) {
    std::string text = Symbol(doc, code);
    const std::string unit = Unit(doc, code);
    // Stripping comes after the joining, so one pass cleans both parts: symbol B and unit T give
    // "B (T)".
    if (!unit.empty()) text += " (" + unit + ")";
    StripFormatting(text);
    return text;
}

}  // namespace ShowSpace
