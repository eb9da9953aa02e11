#pragma once
// The model side of an area mesh: what the model file needs to rebuild the
// part of a mesh that it does not store. The file keeps only the mesh edges
// and the interior mesh nodes of an area; the boundary nodes (the vertices
// and edge mesh nodes along the area's contour) are collected again from the
// contour, and the mesher stores mesh edge i so that it leaves boundary node
// i, in the order of that walk.
//
// The members of maAreaCache that load a mesh (AllocateStoredEdges,
// AllocateStoredNodes, AttachBoundaryEdges, BindNodeRings,
// FinishLoadedMesh) are declared in model/model_records.h and defined
// beside these helpers.

#include <cstdint>

namespace ModelOnlySpace {

struct maAreaCache;
struct maTip;
struct miNode;

struct AreaMesh {
    // False at once when the mesh already has boundary nodes. Otherwise walks
    // the contour from `start` (nothing for null) and appends to the
    // boundary-node pool, tip by tip, the vertex the tip leaves and then the
    // interior mesh nodes of its edge in the tip's direction: the edge's own
    // list with FlagOwnNodes, else the points its spacing gives. True.
    static bool CollectBoundaryNodes(maAreaCache& mesh, maTip* start);

    // Records `node` as the `node` of the opposite tip of every mesh tip of
    // its ring. False when the ring is empty, open (a null link), longer
    // than `tipCount` tips, or holds a tip whose opposite tip already has
    // another node.
    static bool BindRing(miNode& node, int32_t tipCount);
};

}  // namespace ModelOnlySpace
