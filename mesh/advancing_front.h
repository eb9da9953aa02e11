#pragma once
// Advancing-front triangulation of one simply connected area piece.
//
// The mesh of a piece lives in its area cache (maAreaCache) in three pools,
// filled in this order and read in allocation order:
// - boundary nodes: the contour's points in contour order (area on the left);
// - inner nodes: one per point the front inserts, in insertion order;
// - mesh edges: first the N boundary edges (edge i joins boundary node i and
//   node i+1, the last joins node N-1 and node 0; its tip 0 leaves node i),
//   then the edges the front creates, in creation order.
// Triangles are not stored. Each node's mesh tips form a ring (miTip::next)
// in clockwise order, so every two consecutive tips of an interior node
// bound one triangle; at a boundary node the gap from the tip towards its
// contour successor to the tip towards its predecessor is the outside.
//
// The front is a ring of nodes. A front node's `ring` tip leads to its next
// neighbour and the tip after it in its ring leads to its previous one; the
// region still to be meshed lies to the right when walking from a node to
// its next neighbour (the boundary ring's next neighbour of node i is node
// i-1). The front never splits: every step either replaces one front node by
// a new inner node (AddFrontNode) or cuts one off (CloseEar).
//
// Angles at front nodes are compared as integer "angle values": an angle x
// in (0, pi) maps to floor(x * 30000/pi + 0.5), so pi maps to 30000; 0 and
// angles of pi or more map to kAngleBlocked. A node whose step failed holds
// kAngleFailed until a neighbour's step recomputes it.
//
// Everything here is deterministic: the same boundary ring gives the same
// mesh, node for node, edge for edge, bit for bit. The front searches through
// a ring-ordered minimum index and a uniform grid of front edges (see
// mesh/front_index.h); both give exactly the answers of a walk over the whole
// front, which FrontSearch::Linear performs instead (tests compare the two).

#include <cstdint>
#include <span>

#include "base/geometry.h"
#include "model/area_mesh_io.h"

namespace ModelOnlySpace {
struct maArea;
struct maAreaCache;
}  // namespace ModelOnlySpace

namespace MeshSpace {

using ModelOnlySpace::maArea;
using ModelOnlySpace::maAreaCache;

// Angle values (see the file comment).
inline constexpr int32_t kAngleBlocked = 32000;  // nothing can be done at the node
inline constexpr int32_t kAngleFailed = 32500;   // the node's last step failed
// Thresholds of the front loop: a new node is placed at a node whose angle
// value exceeds kNewNodeAngle (89.7 degrees), or exceeds kEarLimitAngle (75
// degrees) when cutting the ear would leave an angle below kSmallestAngle
// (30 degrees) at a neighbour.
inline constexpr int32_t kNewNodeAngle = 14950;
inline constexpr int32_t kEarLimitAngle = 12500;
inline constexpr int32_t kSmallestAngle = 5000;

// atan2(u.y*v.x - u.x*v.y, u.v) brought into [0, 2*pi): the angle turned
// clockwise from u to v. The products are taken in double precision from
// the single-precision vectors.
double ClockwiseAngle(FloatPoint u, FloatPoint v);
// The angle value of an angle in radians (kAngleBlocked outside (0, pi)).
int32_t AngleValue(double angle);
// AngleValue(ClockwiseAngle(u, v)), the same integer for every pair of
// vectors, for a fraction of the cost: the angle is approximated to within
// 2e-8 radians (2e-4 of an angle value) and atan2 is asked only when the
// approximation lies within 1e-3 of a value's rounding boundary or of pi.
int32_t ClockwiseAngleValue(FloatPoint u, FloatPoint v);

// How the front finds its smallest angle and the front edges near a segment.
enum class FrontSearch {
    Automatic,  // indexed, except for rings too small to profit
    Indexed,    // minimum index and edge grid
    Linear,     // walks over the whole front, as the plain algorithm states
};

struct FrontOptions {
    FrontSearch search = FrontSearch::Automatic;
    // Safety bound on inner nodes: the front is given up (failure) when it
    // would insert more. 0 derives a bound from the ring that no sound mesh
    // reaches: 4 N + 64 plus 64 times the ring's area over the area of an
    // equilateral triangle on its shortest non-zero edge.
    int64_t maxInnerNodes = 0;
    // The most the node counter may reach (the model's whole mesh, see
    // CurrentMeshNodeLimit in mesh/mesh_driver.h): the front is given up
    // (failure, hitCounterLimit) before it would pass it. 0: no limit.
    int64_t counterLimit = 0;
};

// Statistics of the last front run on this thread (for benchmarks and tests).
struct FrontStatistics {
    int64_t steps = 0;             // passes of the front loop
    int64_t newNodes = 0;          // AddFrontNode steps
    int64_t ears = 0;              // CloseEar steps
    int64_t failedNodes = 0;       // nodes set to kAngleFailed
    int64_t indexBytes = 0;        // bytes of the search structures (0 when linear)
    bool hitNodeBound = false;     // the front stopped at maxInnerNodes
    bool hitCounterLimit = false;  // the front stopped at counterLimit
};
const FrontStatistics& LastFrontStatistics();

// The mesher's operations on a piece's area mesh. The contour walk and the
// loader helpers are the model's (ModelOnlySpace::AreaMesh).
struct AreaMesh : ModelOnlySpace::AreaMesh {
    // Meshes one piece whose cache pools are empty: collects its boundary
    // nodes, links the boundary ring, gives every contour edge its own
    // inner-node list (adding its count to `counter`) and counts every
    // contour vertex not yet counted (setting FlagFixedNode), sets FlagMesh
    // on the piece (each saved for undo), then runs the front. Returns the
    // updated counter, or the negated counter when the front failed (the
    // partial mesh stays in the cache). A piece without cache, or whose
    // cache is not empty, is refused with -counter and left unchanged.
    // A positive `counterLimit` is FrontOptions::counterLimit.
    static int32_t Generate(maArea& piece, int32_t counter, int64_t counterLimit = 0);

    // Creates one mesh edge per boundary node (AddBoundaryEdges) and links
    // the ring (LinkRingEdges): edge i's tip 0 points at node i+1 (node 0
    // for the last edge) and tip 1 at node i; node i's ring is tip 0 of edge
    // i and tip 1 of edge i-1.
    static void LinkBoundaryRing(maAreaCache& mesh);
    static void AddBoundaryEdges(maAreaCache& mesh);
    static void LinkRingEdges(maAreaCache& mesh);
    // Sets every boundary node's `ring` to tip 1 of edge i-1 (the tip
    // towards node i-1, its next front neighbour).
    static void SetFrontLinks(maAreaCache& mesh);

    // The front loop on a linked boundary ring (LinkBoundaryRing and
    // SetFrontLinks done, no inner node yet). Adds one to `counter` per
    // inner node; returns it, or its negation when every remaining front
    // node is blocked (or the node bound was reached). A cache without
    // boundary nodes is left as it is (counter returned); one that holds
    // more than a linked ring is refused (-counter, nothing changed).
    static int32_t AdvanceFront(maArea& piece, int32_t counter);
    static int32_t AdvanceFront(maAreaCache& mesh, int32_t counter,
                                const FrontOptions& options = {});

    // Meshes a cache whose boundary-node pool already holds the ring and
    // whose other pools are empty: LinkBoundaryRing, SetFrontLinks and
    // AdvanceFront. Same result as AdvanceFront; -counter, changing
    // nothing, when the cache is not in that state.
    static int32_t MeshBoundaryRing(maAreaCache& mesh, int32_t counter,
                                    const FrontOptions& options = {});
    // Appends boundary nodes at the given points (contour order, area on
    // the left) to the boundary-node pool.
    static void AppendBoundaryPoints(maAreaCache& mesh, std::span<const FloatPoint> points);

    // Moves the inner nodes of a meshed piece towards the centroids of their
    // neighbours (mesh/smoothing.h, with the default sweep limit).
    static void Smooth(maArea& piece);
};

}  // namespace MeshSpace
