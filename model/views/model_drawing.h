#pragma once
// The picture of a model in a model view.
//
// DrawModel paints a model into a view's context: the areas (their meshes
// when the view shows them, the selected ones filled inverted), then the
// edges and the vertices, the selected ones last so they lie on top.
// Internal records the mesher keeps (cuts, split points) are drawn only as
// part of a meshed area or as the continuation of a visible edge.
//
// The area passes are the slow part of a large meshed model: they look at
// the Escape key before each area (a KeyPressWatch) and stop when it was
// pressed since the pass began; the edges and vertices are drawn all the
// same. Printing and recorded pictures never stop.

#include <cstdint>

#include "base/geometry.h"

class CDC;

namespace ModelSpace {
class CModelDocImpl;
class CModelView;
class CopyOperator;
}  // namespace ModelSpace

// Update hints of the model drawing: 3 redraws what the last operation
// changed, 4 draws the piece boundaries of one meshed area (the object), 5
// erases one area (the object); any other hint redraws everything.
namespace ModelDrawHint {
inline constexpr std::intptr_t kAfterOperation = 3;
inline constexpr std::intptr_t kAreaBoundaries = 4;
inline constexpr std::intptr_t kEraseArea = 5;
}  // namespace ModelDrawHint

// Paints `doc` into `dc` (prepared with the view's mapping) for `view`,
// limited to the context's clip box. After an operation (hint 3) only what
// the document's newest operation changed is drawn again: the areas whose
// selection alone flipped are inverted, the changed areas erased and drawn
// again, then every edge and vertex. A document without an operation to go
// by (undo switched off) is drawn whole.
void DrawModel(ModelSpace::CModelDocImpl& doc, ModelSpace::CModelView& view, CDC& dc,
               std::intptr_t hint, void* object);

// The drag image of a copy being dragged: its edges (no mesher pieces) at
// the copy's current step plus `offset` (world units), drawn inverted, so a
// second call with the same arguments takes the image away. The copy is
// only read: the moved points are computed from its own coordinates every
// time, so any number of drag images leave it exactly as it was. An edge
// end that is no copied vertex stays where its model vertex is; arcs keep
// their sweep between their moved ends (a mirror image runs the other way).
void DrawDragImage(ModelSpace::CModelDocImpl& doc, ModelSpace::CModelView& view, CDC& dc,
                   const ModelSpace::CopyOperator& copy, FloatPoint offset);
