#pragma once
// Draws a sketch into a model through the main program's automation
// objects only: each straight line and arc that is not construction
// geometry becomes vertices and an edge (a full circle two half-circle
// edges), added one model operation at a time, and every new vertex and
// edge is tagged under the attribute group "" with the entity it came from
// ("<kind>:<a>:<b>": kind 0 a point, 1 a line, 2 an arc or circle).

#include <string>

#include "addins/sketchport/sketch_source.h"
#include "platform/com/unknown.h"

namespace Sketchport {

std::string ShapeTag(int kind, SketchId id);

// `app` the application, `shapes` the active model's shapes. False, with
// the failing call in `error`, when reading a segment or adding a vertex or
// an edge fails: what was added until then stays. Failures to tag are
// passed over (the shape stays untagged).
bool ConvertSketch(IDispatch* app, IDispatch* shapes, const Sketch& sketch, std::string* error);

}  // namespace Sketchport
