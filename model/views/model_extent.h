#pragma once
// The model extent as the drawing views use it (zoom to fit, paste
// positions, printing): the bounding rectangle of the geometry, made
// two-dimensional and never empty.
//
// ExtentBuilder::Finish turns the united boxes into the extent:
//   - nothing, or a single point: united with the origin and doubled, so a
//     lone vertex at (3, 4) gives (0, 0)-(6, 8);
//   - a line (one side below 1.2e-6 of the other): widened across by 5 % of
//     its length on each side;
//   - still nothing (an empty model, or a vertex at the origin): the default
//     extent, ±1 length unit.

#include "base/geometry.h"

namespace ModelSpace {
class CModelDocImpl;
struct EditContext;
}  // namespace ModelSpace

class ExtentBuilder {
  public:
    ExtentBuilder(const FloatRect& defaultExtent, bool nodeCircles)
        : m_default(defaultExtent), m_nodeCircles(nodeCircles) {}

    void Add(const FloatRect& box) { m_rect = FloatRect::Union(m_rect, box); }
    // The extent, by the rules above.
    FloatRect Finish() const;

    const FloatRect& Rect() const { return m_rect; }
    bool NodeCircles() const { return m_nodeCircles; }

  private:
    FloatRect m_rect;  // empty
    FloatRect m_default;
    bool m_nodeCircles;
};

// The extent of the model: the mark box of every vertex (with its spacing
// circle when `nodeCircles` and the vertex has its own spacing) and the
// bounding rectangle of every arc; the default is ±1 unit of the model's
// length unit, in metres.
FloatRect ComputeModelExtent(const ModelSpace::CModelDocImpl& doc, bool nodeCircles);

// The context's own grid becomes origin (0, 0) with the source's steps
// rounded to 1, 2 or 5 times a power of ten (the automation model object
// hands this grid out).
void ResetToNiceSteps(ModelSpace::EditContext& context, const SnapGrid& source);
