/*
 * Unites the boxes of a model's vertices and arcs into one rectangle with a usable width and
 * height, and gives an edit context a grid with rounded steps. ComputeModelExtent feeds an
 * ExtentBuilder and returns what Finish makes of the union.
 */
#include "model/views/model_extent.h"

#include <algorithm>
#include <cmath>

#include "model/model_doc.h"
#include "model/model_records.h"
#include "views/view_grid.h"

using namespace ModelOnlySpace;

namespace {

constexpr float kFlatRatio = 1.1920929e-6f;

bool NoArea(const FloatRect& r) {
    return r.IsEmpty() || std::max(r.x1 - r.x0, r.y1 - r.y0) == 0.0f;
}

}  // namespace

FloatRect ExtentBuilder::Finish() const {
    FloatRect r = m_rect;
    if (NoArea(r)) {
        r = FloatRect::Union(r, FloatRect{0.0f, 0.0f, 0.0f, 0.0f});
        r.x0 *= 2.0f;
        r.y0 *= 2.0f;
        r.x1 *= 2.0f;
        r.y1 *= 2.0f;
    }
    const float width = r.x1 - r.x0;
    const float height = r.y1 - r.y0;
    const float w = std::fabs(width);
    const float h = std::fabs(height);
    // A vertical line from (0, 0) to (0, 10) gives f = 0.5 and becomes (-0.5, 0) to (0.5, 10).
    // With both sides zero neither strict comparison below holds, and the default extent is used.
    const float f = 0.05f * (width > height ? width : height);
    if (h * kFlatRatio > w) {
        r.x0 -= f;
        r.x1 += f;
    } else if (h < w * kFlatRatio) {
        r.y0 -= f;
        r.y1 += f;
    }
    if (NoArea(r)) r = m_default;
    return r;
}

FloatRect ComputeModelExtent(const ModelSpace::CModelDocImpl& doc, bool nodeCircles) {
    const auto unit = static_cast<float>(ModelSpace::LengthUnitFactor(doc.coordinates.lengthUnit));
    ExtentBuilder builder(FloatRect{-unit, -unit, unit, unit}, nodeCircles);
    for (const maNode& node : doc.nodes) {
        if (node.HasFlag(FlagMesh)) continue;
        builder.Add(node.MarkBox(nodeCircles));
    }
    // A straight edge lies between its end vertices, which are already counted; an arc can bulge
    // beyond them.
    for (const maEdge& edge : doc.edges) {
        if (!edge.IsArc() || edge.Start() == nullptr || edge.End() == nullptr) continue;
        builder.Add(edge.GetBoundingRect(nodeCircles));
    }
    return builder.Finish();
}

void ResetToNiceSteps(ModelSpace::EditContext& context, const SnapGrid& source) {
    const ViewGrid nice =
        ViewGrid::NiceSteps(ViewGrid(source.originX, source.originY, source.stepX, source.stepY));
    context.grid = nice;
}
