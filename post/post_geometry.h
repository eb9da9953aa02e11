#pragma once
// Planar geometry of the post-processor on the results document's copy of
// the model (post/post_mesh.h): hit tests of a point against vertices,
// edges and blocks, point-in-block and point-in-triangle searches, nearest
// edge and block, lengths, areas and bounding rectangles of edges and
// blocks. Coordinates are single-precision display units; tolerances are
// doubles. Picking, contour editing, the renderers, the contour walker and
// the windows that locate points all use these operations.
//
// Rings are walked with a step limit (the number of tips of the document),
// so a damaged ring can never make a search loop forever.
//
// `CopyGeometryRecord` (post_geometry.h): a copy of an edge record without its node array whose
// tips' ring links point to the nearest tips of the vertex rings whose edges are not excluded by
// the model file's flag (bounded walk; null on a broken ring). `EdgeUsedByContour` follows an
// edge's step through flagged vertices along these links.

#include <cstdint>

#include "base/geometry.h"

namespace ShowSpace {

class ShowDoc;
struct PostVertex;
struct PostEdge;
struct EdgeTip;
struct PostBlock;
struct HalfEdge;
struct FieldPoint;

// What a hit test found: flags 1 an edge, 2 a vertex or mesh node, 4 a
// block or triangle, 0x10 nothing.
struct HitRecord {
    enum : int { kEdge = 1, kVertex = 2, kBlock = 4, kNothing = 0x10 };
    int flags = kNothing;
    void* item = nullptr;  // PostEdge*, PostVertex*, PostBlock* by flags

    PostEdge* Edge() const { return flags == kEdge ? static_cast<PostEdge*>(item) : nullptr; }
    PostVertex* Vertex() const {
        return flags == kVertex ? static_cast<PostVertex*>(item) : nullptr;
    }
    PostBlock* Block() const { return flags == kBlock ? static_cast<PostBlock*>(item) : nullptr; }
};

// Where a point lies on a block's mesh: flags 1 on a boundary mesh segment
// (`half` is the segment's first half), 2 at a mesh node (`node`), 4 in a
// triangle (`half` is a half of it), 0x10 nowhere.
struct MeshLocation {
    int flags = HitRecord::kNothing;
    PostBlock* block = nullptr;
    HalfEdge* half = nullptr;
    FieldPoint* node = nullptr;
};

// Direction and signed curvature of an edge where it leaves a vertex.
struct EdgeDirection {
    FloatPoint direction;  // unit tangent
    double curvature = 0.0;
};

// The point moved onto line AB: A + s (B - A) with
// s = ((P - A) . (B - A)) / |B - A|². A degenerate line leaves P.
void ProjectOntoLine(FloatPoint& p, FloatPoint a, FloatPoint b);

// True when P lies within `t` of segment AB: not when both ends lie more
// than t to one side of P, not when the angle A-P-B is below a right angle
// (P outside the circle on AB as diameter), and the distance to the line is
// at most t. With `snap` a near P is projected onto the line.
bool SegmentNearPoint(FloatPoint& p, FloatPoint a, FloatPoint b, double t, bool snap);

// The edge's node polyline (start vertex, interior mesh nodes, end vertex)
// near P: the first near segment, else the first interior node within t
// (with `snap` P moves onto the segment or the node).
bool EdgeNearPoint(const PostEdge& edge, FloatPoint& p, double t, bool snap);

// 1 inside the block's boundary ring, 0 on it, -1 outside. -1 as well for a
// block without ring (or whose chain head has none) and for a solved block
// whose bounding box does not hold P. Only segments of edges in the solved
// region count.
int BlockContainsPoint(const PostBlock& block, FloatPoint p);

// Hit test over the document's geometry: a vertex in the solved region
// within 2a (2b for a vertex with the model file's flag), else an edge in
// the solved region (EdgeNearPoint with a, or b for flagged edges), else a
// solved block holding P, else an unsolved block with a counter-clockwise
// ring and no chain head holding P (a clockwise ring bounds the region
// outside it), else nothing. With `snap` P moves onto what was hit.
HitRecord GeometryHitTest(const ShowDoc& doc, FloatPoint& p, double a, double b, bool snap);

// True when P lies in the edge's span: an arc's angular span (from its
// start vertex counter-clockwise to its end), a straight edge's projection
// span.
bool EdgeSpanContains(const PostEdge& edge, FloatPoint p);

// The rectangle of the two vertices, widened for an arc to the extreme
// points of its circle that lie in its span.
FloatRect EdgeBoundingRect(const PostEdge& edge);

// Signed area of the block's boundary ring (arcs exact), counter-clockwise
// positive. 0 for a block without ring.
double BlockSignedArea(const PostBlock& block);

// Unit tangent of the edge of `tip` where it leaves `vertex`, and the
// curvature: 0 straight, ±1/r for an arc by the tip's side.
EdgeDirection EdgeDirectionAt(const EdgeTip& tip, const PostVertex& vertex);

// Length of an edge (arcs: radius times the swept angle).
double EdgeLength(const PostEdge& edge);

// Distance from P to the edge; `nearest` (optional) gets the nearest point.
double DistanceToEdge(const PostEdge& edge, FloatPoint p, FloatPoint* nearest = nullptr);

// The edge nearest to P among the edges without the model file's flag, the
// vertices deciding between the edges that meet there; null when t is not 0
// and the nearest lies farther than t.
PostEdge* FindEdgeNearPoint(const ShowDoc& doc, FloatPoint p, double t);

// The first solved block holding P (boundary included); else the smallest
// unsolved block with a ring holding P whose chain head is not the outer
// region; else null.
PostBlock* FindBlockAtPoint(const ShowDoc& doc, FloatPoint p);

// The half of the block's triangle that holds P (counter-clockwise
// triangles, points on an edge count as inside; the first triangle visited
// wins), or null. Uses and clears the halves' search mark. The block's
// boundary ring must be built (ShowDoc::BuildBoundaryRing).
HalfEdge* FindTriangleInBlock(PostBlock& block, FloatPoint p);

// Where P lies on a block's mesh after a hit test: at the boundary node of a
// hit vertex, on a boundary mesh segment (or at a node) of a hit edge, or in
// a triangle. The block's boundary ring must be built.
MeshLocation LocateOnBlock(FloatPoint& p, PostBlock& block, const HitRecord& hit, double t,
                           bool snap);

// Builds the block's boundary ring in the document's shared array.
void FlattenChain(ShowDoc& doc, PostBlock& block);

// Copies the edge record `edge` into `dest` for a walk that must see past
// edges excluded by the model file's flag: every field but the node array
// (the copy has none) and the scratch, the copy's tips pointing to `dest`.
// Each tip's ring link is replaced by the nearest tip after it along its
// vertex's ring whose edge is not excluded, walking past excluded ones; the
// original tip itself when every other tip of the ring is excluded, null
// when the ring is broken (a null link or no way back within the step
// limit). The block-ring links are copied unchanged.
void CopyGeometryRecord(const PostEdge& edge, PostEdge& dest);

// The rectangle moved by v. The empty rectangle stays empty.
FloatRect OffsetFloatRect(const FloatRect& rect, FloatPoint v);

// The next half of the triangle of `h` (the triangle lies to the left of
// every half of it): the half after h's twin around h's end node.
HalfEdge* NextInTriangle(const HalfEdge* h);

}  // namespace ShowSpace
