#pragma once
// Linking and unlinking edges: the part of the model document that puts a
// new edge into the planar map and takes one out again (CModelDocImpl::
// LinkEdge, RemoveEdge, SplitMeshedEdge and their steps, declared in
// model/model_doc.h).
//
// Rings are ordered clockwise around each vertex. Where a new tip goes is
// decided by comparing the directions in which the tips leave the vertex:
// straight edges by their chords, arcs by their tangents, and arcs that
// leave with (nearly) the same tangent by their curvature, so that the ring
// order is the order in which the curves fan out.

#include "model/model_doc.h"

namespace ModelSpace {

// The direction in which a tip leaves its vertex V.
struct CModelDocImpl::TipDirection {
    // Straight edge: the vector from V to the far vertex. Arc, normal mode:
    // the tangent m·(cy − vy, vx − cx), m = +1 for tip 0 and −1 for tip 1
    // (its length is the radius). Arc, mesh mode: the chord from V to the
    // first mesh node met along the edge (the far vertex without one).
    double dx = 0.0;
    double dy = 0.0;
    // m for an arc in normal mode (+1 counterclockwise, −1 clockwise), 0
    // otherwise.
    int sign = 0;
    // The arc's radius in normal mode (metres); 0 otherwise.
    double radius = 0.0;
};

// The direction of the tip as the ring ordering sees it: mode 0 for edits,
// nonzero for the mesher (arcs by the chord to their first mesh node).
CModelDocImpl::TipDirection TipDirectionOf(const ModelOnlySpace::maTip& tip, int mode);

}  // namespace ModelSpace
