#pragma once
// The editing kernel's spatial index: a uniform grid over the live vertices
// and edges of one model document, so that the kernel's searches (nearest
// vertex, vertex within a distance, edges near a point, edges that may cross
// a new piece, vertices a piece may carry) look at the records near the
// question instead of at every record.
//
// The grid only narrows the search: it hands out candidates, in pool order,
// and the caller runs the same test on them that it would run on every
// record. A record the test accepts always lies in the candidate set, so
// every answer is the answer of the walk over the whole pool.
//
// Keeping in step. The kernel tells the grid about every vertex and edge it
// adds, cuts or deletes. Any other change of a vertex or an edge (moves,
// deletes, pastes, mesh building and removal, undo, redo, loading, pool
// compaction) goes through a record hook or one of the places that call
// KernelGridEpoch::Bump, which makes every grid stale: a stale grid is
// rebuilt from the pools by the next search. A grid whose record counts no
// longer match its pools is rebuilt as well. While a model holds mesher
// records the grid stands aside and the searches walk the pools, since mesh
// chains give edges an extent beyond their own two vertices.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/geometry.h"

namespace ModelOnlySpace {
struct maNode;
struct maEdge;
}  // namespace ModelOnlySpace

namespace ModelSpace {

class CMaNodePool;
class CMaEdgePool;

namespace KernelGridEpoch {
// Makes every grid stale.
void Bump();
// The record hooks call this before a vertex or an edge changes: it bumps
// unless the kernel's own scope is open (the kernel keeps its grid in step
// itself).
void NoteRecordChange();
uint64_t Current();
}  // namespace KernelGridEpoch

// Open while the kernel changes records that it keeps in step in its grid.
// Scopes nest. Leaving a scope by an exception makes every grid stale, since
// the unwinding paths delete records behind the grid's back.
class KernelGridScope {
  public:
    KernelGridScope();
    ~KernelGridScope();
    KernelGridScope(const KernelGridScope&) = delete;
    KernelGridScope& operator=(const KernelGridScope&) = delete;

  private:
    int exceptionsOnEntry;
};

// An axis-parallel box in model coordinates, x0 <= x1 and y0 <= y1.
struct KernelBox {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
};

class KernelGrid {
  public:
    // The program-wide switch: false makes every search walk the pools (the
    // tests compare the two answers).
    static bool& Enabled();

    // Whether the grid can answer for these pools now; rebuilds it first
    // when it is stale, its counts disagree with the pools or the pools have
    // grown well past the size the cells were chosen for. False while the
    // model holds mesher records or a coordinate that is not finite.
    bool Ready(const CMaNodePool& nodes, const CMaEdgePool& edges);

    // In-step updates from the kernel; no effect on a grid that is not
    // ready. An edge whose ends are not both set is counted but not placed.
    void AddNode(ModelOnlySpace::maNode* v);
    void RemoveNode(ModelOnlySpace::maNode* v);
    // Places a new edge or places an edge again after its shape changed.
    void PutEdge(ModelOnlySpace::maEdge* e);

    // The vertices whose point may lie in the box (a superset), in pool
    // order. False when the box is too large or not finite for the grid:
    // the caller then walks the pool.
    bool NodesIn(const KernelBox& box, const CMaNodePool& nodes,
                 std::vector<ModelOnlySpace::maNode*>& out) const;
    // The edges whose extent (for arcs, their whole circle) may meet the
    // box, in pool order; false as for NodesIn.
    bool EdgesIn(const KernelBox& box, const CMaEdgePool& edges,
                 std::vector<ModelOnlySpace::maEdge*>& out) const;

    // The extent of the contents as CModelDocImpl::GetExtent(…, 0) finds it
    // (vertices and arcs, without marks), kept as a running union; false
    // when the grid is not ready or a removal or a reshaped arc has made the
    // union unsure; then RefreshExtent walks the pools once). The union of
    // rectangles is a minimum and a maximum, so its value does not depend
    // on the order of the records. Empty for empty contents.
    bool Extent(FloatRect& out) const;
    void RefreshExtent(const CMaNodePool& nodes, const CMaEdgePool& edges);

    // The box around a point, widened by r and by a margin that covers the
    // rounding of the tests run on the candidates.
    static KernelBox Around(double x, double y, double r);
    // The box of an edge's two ends and, for an arc, its whole circle.
    static KernelBox EdgeBox(const ModelOnlySpace::maEdge& e);
    // The box widened by r and the rounding margin.
    static KernelBox Widened(const KernelBox& box, double r);

  private:
    struct CellRange {
        int32_t ix0, iy0, ix1, iy1;
        bool big;  // kept in the list of records that every query sees
    };
    using CellKey = uint64_t;
    using CellMap = std::unordered_map<CellKey, std::vector<void*>>;
    struct Layer {
        CellMap cells;
        std::unordered_map<const void*, CellRange> placed;
        std::vector<void*> big;
    };

    void Rebuild(const CMaNodePool& nodes, const CMaEdgePool& edges);
    bool RangeOf(const KernelBox& box, CellRange& range) const;
    void Place(Layer& layer, void* record, const KernelBox& box);
    void Unplace(Layer& layer, const void* record);
    bool Collect(const Layer& layer, const KernelBox& box, std::vector<void*>& out) const;

    bool ready = false;
    uint64_t epoch = 0;
    bool hasEpoch = false;
    double cell = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    int32_t nodeCount = 0;      // vertices the grid was told about
    int32_t edgeCount = 0;      // edges the grid was told about, placed or not
    int32_t builtForCount = 0;  // records when the cell size was chosen
    Layer nodeLayer;
    Layer edgeLayer;
    FloatRect extent;  // empty when the contents are empty
    bool extentKnown = false;
};

}  // namespace ModelSpace
