#pragma once
// The geometry of a stored mesh against the model it belongs to. The
// topology checks of the readers prove that every link of a file points
// somewhere sound; these prove that the coordinates make sense together, so
// that a coordinate damaged in the file is refused instead of solved.
//
// Edge nodes. The inner nodes an edge stores (its boundary mesh nodes) run
// along the edge from its start vertex to its end vertex: on the segment
// between them, or on the arc of the edge's radius counterclockwise round
// its centre, each strictly further along than the one before. A vertex
// that moved in the file, or an inner node that did, breaks that.
//
// Area meshes. The faces of a mesh (walking from a mesh tip to the ring
// link of its partner tip, as a contour is walked) are the outer face, made
// of the boundary segments run backwards, and triangles. Every triangle has
// a positive area (its nodes counterclockwise). With the outer face running
// once round the boundary polygon, positive triangles cover every point
// inside it exactly once and nothing outside: no node lies outside the
// area, no two triangles overlap, and the pieces add up to the polygon.
//
// Both answer why a check fails (empty: it holds), in words that name the
// node or triangle ("mesh triangle of mesh node 4, boundary node 7 and
// boundary node 8 has area -3.2e-05").

#include <cstdint>
#include <span>
#include <string>

#include "base/geometry.h"

namespace ModelSpace {

class AreaMeshReader;

// How far a stored inner node may lie off its edge, relative to the size
// of the edge's coordinates: the largest magnitude of its inner nodes, of
// its nearer end and, for an arc, of its centre and radius (not of its
// farther end, which damage may have flung far off). The inner nodes are
// computed on the edge and rounded to floats (about 6e-8 of that size);
// moves of this size change no result.
inline constexpr double kEdgeNodeSlack = 1e-4;

// One edge as the file stores it: the points of its end vertices (the
// start is the vertex its tip 0 leaves), its radius (0: straight) and
// centre.
struct StoredEdge {
    FloatPoint start;
    FloatPoint end;
    float radius = 0.0f;
    FloatPoint centre;
};

// Why the inner nodes of an edge do not run along it (see above).
std::string EdgeNodesFault(const StoredEdge& edge, std::span<const FloatPoint> inner);

// A mesh as plain arrays: tip t is half t % 2 of mesh edge t / 2; `next[t]`
// the next tip of the ring holding t, `owner[t]` the node whose ring holds
// t (the node t leaves); node k < boundaryCount is boundary node k, mesh
// edge e < boundaryCount the boundary segment from boundary node e to the
// next one. The rings are sound: `next` is a permutation of the tips, and
// the owners follow the rings.
struct MeshArrays {
    std::span<const int32_t> next;
    std::span<const int32_t> owner;
    std::span<const FloatPoint> nodes;
    int32_t boundaryCount = 0;
};

// Why the mesh is not a tiling of its boundary polygon by positive
// triangles (see above).
std::string MeshTilingFault(const MeshArrays& mesh);

// The same for a decoded mesh whose boundary nodes lie at `boundary` (in
// the order of the mesh's boundary nodes).
std::string MeshTilingFault(const AreaMeshReader& mesh, std::span<const FloatPoint> boundary);

}  // namespace ModelSpace
