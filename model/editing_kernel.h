#pragma once
// The editing kernel: the part of the model document that adds vertices and
// edges (CModelDocImpl::FindOrAddNode, InsertEdge and their steps, declared
// in model/model_doc.h) while keeping the model a planar map.
//
// A new edge is first built as one pending piece in a pool of its own. The
// pieces are cut at every model vertex they carry, then at every crossing
// with a model edge (the vertex made at a crossing cuts the model edge as
// well); a piece that coincides with an existing edge is dropped. Only the
// surviving pieces are copied into the model and linked.
//
// Tolerances: ε is the document's `tolerance` (it grows with the extent);
// crossings and vertices lying on edges are judged with it. The pick
// tolerance t of the caller decides which vertex is reused (within 2t),
// where a vertex lands on an edge (within t) and which vertices cut a new
// edge (within min(t, 0.1 × the distance to the nearer end of the piece)).
// A vertex within ε of a piece's or an edge's end never cuts it (a second
// vertex at that point would cut off a part of no length, and the parts
// would cut each other at the two vertices for ever), and a crossing cuts
// at most one model edge.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/mem_pool.h"
#include "model/model_doc.h"
#include "model/model_records.h"

namespace ModelSpace {

// The pieces of one new edge while CModelDocImpl::InsertEdge cuts it: full
// edge records in a pool of their own (chunks of 2048 bytes) that lives
// only for the call. A piece is pending while it carries FlagNew; dropped
// pieces stay in the pool with the flag cleared. Pieces are never part of
// the model (they lack FlagLinked), so changing them records nothing.
//
// With a mark (InsertEdgeMarked) an existing edge that a piece turns out to
// duplicate takes the mark value (work mark 0x0400) with its chain.
class CModelDocImpl::PendingEdges {
  public:
    PendingEdges(CModelDocImpl& doc, const int* mark);
    // Frees the pieces' mesh-node lists and the pool.
    ~PendingEdges();
    PendingEdges(const PendingEdges&) = delete;
    PendingEdges& operator=(const PendingEdges&) = delete;

    // A fresh record at the end of the allocation order.
    ModelOnlySpace::maEdge* Add();
    // Pieces in allocation order; pieces added during a walk by index are
    // reached by it.
    std::size_t Count() const { return order.size(); }
    ModelOnlySpace::maEdge* At(std::size_t i) const { return order[i]; }

    // Cuts the piece at every model vertex that it carries within t (and
    // that lies in its bounding rectangle widened by t); the cut-off parts
    // are new pieces. A piece left coinciding with a model edge within t is
    // dropped.
    void SplitAtNodes(ModelOnlySpace::maEdge* piece, double t);
    // e runs from its start to v afterwards, f (a fresh piece) from v to
    // e's old end; arcs keep their circle. v takes e's interpolated spacing
    // when it has none. A part that coincides with a model edge within ε is
    // dropped.
    void SplitPendingEdge(ModelOnlySpace::maEdge* e, ModelOnlySpace::maNode* v,
                          ModelOnlySpace::maEdge* f);
    // Cuts every pending piece on which v lies within ε.
    void SplitPendingEdgesAt(ModelOnlySpace::maNode* v);
    // Makes a new vertex (FlagNew) at each crossing of the piece with the
    // model edge's user-level edge, after removing the meshes on both sides
    // of it; answers the number of crossings (0, 1 or 2).
    int IntersectWithEdge(const ModelOnlySpace::maEdge& piece, ModelOnlySpace::maEdge& edge);

    // The mark value given to the edges of the call; null without marking.
    const int* Mark() const { return mark; }

  private:
    // Clears the piece's FlagNew; with a mark, `existing` takes it.
    void Drop(ModelOnlySpace::maEdge* piece, ModelOnlySpace::maEdge* existing);

    CModelDocImpl& doc;
    const int* mark;
    MemPoolC<ModelOnlySpace::maEdge> pool{MemPool::kDefaultChunkSize};
    std::vector<ModelOnlySpace::maEdge*> order;
};

namespace EdgeMark {

// The work mark of the copy operator's edges.
inline constexpr uint16_t kMarked = ModelOnlySpace::FlagEdgeWork0400;

// Sets (value nonzero) or clears the mark on the edge and on the edges
// joined to it across mesher vertices at either end; written directly, as
// work marks are.
void SetChained(ModelOnlySpace::maEdge* edge, int value);

}  // namespace EdgeMark

}  // namespace ModelSpace
