#pragma once
// Mesh-level numerics of the post-processor: finding the solved block and
// triangle that hold a point, the point-in-triangle test, linear
// interpolation of the node records of a triangle into a point record, and
// the recovery of nodal tensors (the symmetric gradient of the field vector)
// by a weighted least-squares fit over each node's neighbours.
//
// A triangle is named by one of its halves (post/post_mesh.h); its nodes are
// that half's start node and the start nodes of the next two halves of the
// triangle (counter-clockwise). A block's boundary nodes live in the
// document's shared boundary array, so the block's ring must be built
// (ShowDoc::BuildBoundaryRing) before its triangles are read; the functions
// taking a document do that themselves.
//
// `LocatePoint`/`FillPointRecord`/`GetLocalValuesAt` (the solved block and triangle of a point; a
// point in a hole of one block's ring is looked for in the next blocks), `IsPointInTriangle` (an
// edge point belongs to exactly one triangle), `Triangle::Interpolate*` and `PointRecord::FillAt`
// (single-precision linear interpolation), `TriangleNodeValues`, and the nodal tensor recovery
// (`NodalDerivativeSums`, `SolveDerivativeSums`, `RecoverBlockDerivatives`,
// `RecoverSharedDerivatives` pooling shared nodes across blocks except across two-sided edges and
// multi-valued vertices); `InstallDerivativeSteps` installs it as the document's derivatives step,
// run on first need (electrostatics).

#include "post/post_mesh.h"

namespace ShowSpace {

class ShowDoc;

// True when (x, y) lies in the triangle. Cross products of the vectors from
// the point to the nodes, in double precision: any negative, outside; all
// positive, inside; otherwise the point is on the line of the first edge i
// with a zero product, and it belongs to the triangle when node i+1 has the
// smaller x, or the same x and node i the larger y. A point on an edge
// shared by two triangles so belongs to exactly one of them.
bool IsPointInTriangle(const HalfEdge* triangle, float x, float y);

// Linear interpolation in the triangle of `triangle` (its start node is P0),
// in single precision, of U, dU/dt, the field vector and the tensor.
struct Triangle {
    static float InterpolateValue(const HalfEdge* triangle, float x, float y);
    static float InterpolateValue2(const HalfEdge* triangle, float x, float y);
    static FloatPoint InterpolatePair(const HalfEdge* triangle, float x, float y);
    static void InterpolateTriple(const HalfEdge* triangle, float x, float y, float out[3]);
};

struct PointRecord {
    // Fills every field of `record` from the triangle: the three low flag
    // bits cleared, x, y, interpolated U, dU/dt, vector and tensor, offset
    // and node number 0, and the triangle in the link.
    static void FillAt(FieldPoint& record, const HalfEdge* triangle, float x, float y);
};

// Fills `record` at (x, y) from the triangle of `block` that holds the point
// (the block's ring must be built). The link is left as it was; the tensor
// is interpolated only in electrostatics (field kind 0). False when no
// triangle holds the point (the record is then unchanged).
bool FillPointRecord(ShowDoc& doc, float x, float y, FieldPoint& record, PostBlock& block);

// Finds the solved block that holds (x, y) (blocks in document order whose
// boundary test is not "outside" and whose mesh has a triangle there),
// builds its ring, makes it the document's current block and fills the
// record. False when no solved block holds the point.
bool LocatePoint(ShowDoc& doc, float x, float y, FieldPoint& record,
                 PostBlock** blockOut = nullptr);

// The 19 local values at (x, y): all kNoValue when no solved block holds
// the point (the outputs are then untouched); otherwise the values of the
// interpolated record, which is also copied to `recordOut` when given.
LocalValues GetLocalValuesAt(ShowDoc& doc, float x, float y, FieldPoint* recordOut = nullptr,
                             PostBlock** blockOut = nullptr);

// One corner of a triangle with the value of a quantity there.
struct NodeValue {
    float x = 0.0f;
    float y = 0.0f;
    float value = 0.0f;
};

// The triangle's three nodes in ring order with the value of local quantity
// `code` at each (evaluated in the document's current block); marks each
// half of the triangle with the renderer mark. Returns `out`.
NodeValue* TriangleNodeValues(ShowDoc& doc, NodeValue out[3], HalfEdge* triangle, int code);

// The seven least-squares sums of one node over its neighbours (single
// precision, weights 1/r³): Sxx, Syy, Sxy, Sxu, Syu, Sxv, Syv.
struct DerivativeSums {
    float s[7] = {0, 0, 0, 0, 0, 0, 0};
    void Add(const DerivativeSums& o) {
        for (int i = 0; i < 7; ++i) s[i] += o.s[i];
    }
};

// The sums of node `node` over the end nodes of the halves of its ring
// (`ring` is one half leaving the node). Ring walks stop after `limit`
// steps.
DerivativeSums NodalDerivativeSums(const FieldPoint& node, const HalfEdge* ring, int limit = 4096);

// The tensor (xx, yy, xy) solved from the sums, times `unitsPerMetre`
// (derivatives per metre from coordinates in display units). A singular
// system (fewer than two independent neighbour directions) gives zeros.
void SolveDerivativeSums(const DerivativeSums& sums, double unitsPerMetre, float out[3]);

// Recovers the nodal tensors of one solved block whose nodes have just been
// read and whose ring is built: every node of the block (its boundary copies
// and its inner nodes) gets the tensor of its sums over its neighbours in
// this block.
void RecoverBlockDerivatives(ShowDoc& doc, PostBlock& block);

// After every block of a layer is read: the tensors of the boundary nodes
// from sums pooled over the blocks that share the node (a vertex that is
// not multi-valued, a node of an edge that is not two-sided), written to
// the records the rings are built from; a two-sided edge and a multi-valued
// vertex keep each side's own fit.
void RecoverSharedDerivatives(ShowDoc& doc);

// Recovers the tensors of a whole layer (electrostatics; nothing for the
// other field kinds), to the bits of every solved block in document order
// having its ring built, being made current and getting its own fit
// (RecoverBlockDerivatives), followed by the pooling of the shared nodes
// (RecoverSharedDerivatives), in one walk of the blocks that takes each
// mesh edge's terms once. The last solved block stays current. The
// document's derivatives step; readers go through ShowDoc::EnsureDerivatives.
void RecoverLayerDerivatives(ShowDoc& doc);

// Installs RecoverLayerDerivatives as the document's derivatives step,
// which the document runs on first need. Once per process.
void InstallDerivativeSteps();

}  // namespace ShowSpace
