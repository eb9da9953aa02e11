/*
 * Turns boxes in model coordinates into square cells of a hash map and keeps each record's pointer
 * in every cell its box touches, or in one shared list when the box is too wide or too far out. A
 * search first calls Ready, which rebuilds both layers if the global epoch, the record counts or
 * the growth of the pools demand it, then NodesIn or EdgesIn, which gather the cells' pointers and
 * sort them back into pool order. Between rebuilds AddNode, RemoveNode and PutEdge change the
 * layers in place and move the counts along, so that the next Ready finds them equal to the pools.
 */
#include "model/kernel_grid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include "model/model_pools.h"
#include "model/model_records.h"

using namespace ModelOnlySpace;

namespace ModelSpace {

namespace {

std::atomic<uint64_t> kernelGridEpochValue{1};
int kernelGridScopeDepth = 0;

// Cell indices stay well inside 32 bits; a record beyond goes to the list
// that every query sees.
constexpr double kKernelGridIndexLimit = 1.0e9;
// A record spanning more cells than this goes to that list too.
constexpr int64_t kKernelGridMaxCellsPerRecord = 64;
// A query spanning more cells than this walks the pool instead.
constexpr int64_t kKernelGridMaxCellsPerQuery = 4096;
// Relative margin on every query box: the tests run on the candidates
// compute in double from float coordinates, and a candidate set one rounding
// too small would change an answer.
constexpr double kKernelGridRelativeMargin = 1.0e-6;

// The casts through uint32_t keep a negative iy from sign-extending over the half that holds ix:
// (-1, 2) gives 0xFFFFFFFF00000002, and no two index pairs share a key.
uint64_t KernelGridCellKey(int32_t ix, int32_t iy) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ix)) << 32) |
           static_cast<uint32_t>(iy);
}

bool KernelGridFinite(const KernelBox& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) &&
           std::isfinite(b.y1);
}

}  // namespace

void KernelGridEpoch::Bump() { kernelGridEpochValue.fetch_add(1, std::memory_order_relaxed); }

void KernelGridEpoch::NoteRecordChange() {
    if (kernelGridScopeDepth == 0) Bump();
}

uint64_t KernelGridEpoch::Current() { return kernelGridEpochValue.load(std::memory_order_relaxed); }

KernelGridScope::KernelGridScope() : exceptionsOnEntry(std::uncaught_exceptions()) {
    ++kernelGridScopeDepth;
}

// Compares with the count taken on entry instead of testing for any exception, so a scope opened
// and left normally inside a destructor during unwinding does not bump. Bump is called directly
// because NoteRecordChange would stay silent while an outer scope is still open.
KernelGridScope::~KernelGridScope() {
    --kernelGridScopeDepth;
    if (std::uncaught_exceptions() > exceptionsOnEntry) KernelGridEpoch::Bump();
}

// Returns a reference to the static, so callers switch by assigning to the result. Ready is where
// it is consulted; the in-step updates go on regardless.
bool& KernelGrid::Enabled() {
    static bool enabled = true;
    return enabled;
}

// The margin grows with the largest magnitude among the coordinates and r, as float rounding does.
// For the point (100, 50) and r = 2 it is 2 + 0.0001, so x runs from 97.9999 to 102.0001.
KernelBox KernelGrid::Widened(const KernelBox& box, double r) {
    const double scale = std::max({std::fabs(box.x0), std::fabs(box.y0), std::fabs(box.x1),
                                   std::fabs(box.y1), std::fabs(r)});
    const double m = std::fabs(r) + kKernelGridRelativeMargin * scale;
    return KernelBox{box.x0 - m, box.y0 - m, box.x1 + m, box.y1 + m};
}

KernelBox KernelGrid::Around(double x, double y, double r) {
    return Widened(KernelBox{x, y, x, y}, r);
}

// Both ends must be set, as they are dereferenced unchecked; Rebuild and PutEdge skip other edges
// before calling this.
KernelBox KernelGrid::EdgeBox(const maEdge& e) {
    const double sx = e.Start()->x;
    const double sy = e.Start()->y;
    const double ex = e.End()->x;
    const double ey = e.End()->y;
    KernelBox b{std::min(sx, ex), std::min(sy, ey), std::max(sx, ex), std::max(sy, ey)};
    if (e.IsArc()) {
        const double r = std::fabs(static_cast<double>(e.radius));
        const double cx = e.centreX;
        const double cy = e.centreY;
        b.x0 = std::min(b.x0, cx - r);
        b.y0 = std::min(b.y0, cy - r);
        b.x1 = std::max(b.x1, cx + r);
        b.y1 = std::max(b.y1, cy + r);
    }
    return b;
}

bool KernelGrid::RangeOf(const KernelBox& box, CellRange& range) const {
    if (!KernelGridFinite(box)) return false;
    // Floor, not truncation: vertices added after a rebuild may lie left of or below the origin,
    // and truncating would fold -0.5 and 0.5 into the same cell 0.
    const double fx0 = std::floor((box.x0 - originX) / cell);
    const double fy0 = std::floor((box.y0 - originY) / cell);
    const double fx1 = std::floor((box.x1 - originX) / cell);
    const double fy1 = std::floor((box.y1 - originY) / cell);
    for (double f : {fx0, fy0, fx1, fy1}) {
        // Must come before the casts, since converting a double outside the int32_t range is
        // undefined. The negated comparison rejects NaN as well.
        if (!(std::fabs(f) < kKernelGridIndexLimit)) return false;
    }
    range = CellRange{static_cast<int32_t>(fx0), static_cast<int32_t>(fy0),
                      static_cast<int32_t>(fx1), static_cast<int32_t>(fy1), false};
    return true;
}

// The record must not be placed already: its entry in placed would be overwritten and the old
// cells would keep a pointer that Unplace can no longer find.
void KernelGrid::Place(Layer& layer, void* record, const KernelBox& box) {
    CellRange range{};
    const bool inRange = RangeOf(box, range);
    // Widths can reach about 2e9, too much for int32_t, while their product of about 4e18 still
    // fits int64_t. A box over 8 by 8 cells (64) goes into the cells, one over 9 by 8 (72) into
    // the big list.
    const int64_t span = inRange ? (int64_t{range.ix1} - range.ix0 + 1) *
                                       (int64_t{range.iy1} - range.iy0 + 1)
                                 : 0;
    if (!inRange || span > kKernelGridMaxCellsPerRecord) {
        range = CellRange{0, 0, -1, -1, true};
        layer.big.push_back(record);
    } else {
        for (int32_t ix = range.ix0; ix <= range.ix1; ++ix) {
            for (int32_t iy = range.iy0; iy <= range.iy1; ++iy) {
                layer.cells[KernelGridCellKey(ix, iy)].push_back(record);
            }
        }
    }
    layer.placed[record] = range;
}

// Works from the range remembered at placing, not from the record's present coordinates, so it
// finds the right cells even after the record has moved. An unknown record is left alone.
void KernelGrid::Unplace(Layer& layer, const void* record) {
    const auto found = layer.placed.find(record);
    if (found == layer.placed.end()) return;
    const CellRange range = found->second;
    layer.placed.erase(found);
    // Filling the gap with the last element disturbs the list's order, which is harmless because
    // NodesIn and EdgesIn sort their results.
    auto dropFrom = [record](std::vector<void*>& list) {
        const auto it = std::find(list.begin(), list.end(), record);
        if (it == list.end()) return;
        *it = list.back();
        list.pop_back();
    };
    if (range.big) {
        dropFrom(layer.big);
        return;
    }
    for (int32_t ix = range.ix0; ix <= range.ix1; ++ix) {
        for (int32_t iy = range.iy0; iy <= range.iy1; ++iy) {
            const auto cellIt = layer.cells.find(KernelGridCellKey(ix, iy));
            if (cellIt == layer.cells.end()) continue;
            dropFrom(cellIt->second);
            if (cellIt->second.empty()) layer.cells.erase(cellIt);
        }
    }
}

bool KernelGrid::Collect(const Layer& layer, const KernelBox& box,
                         std::vector<void*>& out) const {
    out.clear();
    CellRange range{};
    if (!RangeOf(box, range)) return false;
    const int64_t span =
        (int64_t{range.ix1} - range.ix0 + 1) * (int64_t{range.iy1} - range.iy0 + 1);
    if (span > kKernelGridMaxCellsPerQuery) return false;
    out.insert(out.end(), layer.big.begin(), layer.big.end());
    for (int32_t ix = range.ix0; ix <= range.ix1; ++ix) {
        for (int32_t iy = range.iy0; iy <= range.iy1; ++iy) {
            const auto cellIt = layer.cells.find(KernelGridCellKey(ix, iy));
            if (cellIt == layer.cells.end()) continue;
            out.insert(out.end(), cellIt->second.begin(), cellIt->second.end());
        }
    }
    // An edge crossing two of the queried cells was gathered twice. A single cell with no big
    // records cannot hold repeats, so the sort is spared. Sorting by address only brings equal
    // pointers together.
    if (span > 1 || !layer.big.empty()) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return true;
}

// Works in two passes: the first checks and measures all records, the second places them once the
// cell size is known. Changing cell or origin without placing everything anew would make the
// stored ranges meaningless.
void KernelGrid::Rebuild(const CMaNodePool& nodes, const CMaEdgePool& edges) {
    nodeLayer = Layer{};
    edgeLayer = Layer{};
    ready = false;
    extent = FloatRect::Empty();
    extentKnown = false;
    // Epoch and counts are noted before the early returns below, so a grid that has to stand aside
    // is not rebuilt by every search, but only after something changes.
    hasEpoch = true;
    epoch = KernelGridEpoch::Current();
    nodeCount = nodes.GetCount();
    edgeCount = edges.GetCount();
    builtForCount = nodeCount + edgeCount;

    // The cell: about one record per cell over the extent, but no smaller
    // than the mean edge extent, so that an edge touches few cells.
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
    bool first = true;
    for (const maNode& v : nodes) {
        if (v.HasFlag(FlagMesh)) return;
        const double x = v.x;
        const double y = v.y;
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        if (first) {
            x0 = x1 = x;
            y0 = y1 = y;
            first = false;
        } else {
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    double edgeSizes = 0.0;
    int32_t placedEdges = 0;
    for (const maEdge& e : edges) {
        if (e.HasFlag(FlagMesh)) return;
        if (e.Start() == nullptr || e.End() == nullptr) continue;
        const KernelBox b = EdgeBox(e);
        if (!KernelGridFinite(b)) return;
        edgeSizes += std::max(b.x1 - b.x0, b.y1 - b.y0);
        ++placedEdges;
    }
    const double w = x1 - x0;
    const double h = y1 - y0;
    const double records = std::max(1, builtForCount);
    // The shorter side counts as at least the longer one divided by the record count, so points on
    // a line still get a usable cell. With 100 records, an extent of 100 by 25 gives sqrt(100 * 25
    // / 100) = 5, or 20 by 5 cells; 100 by 0 gives sqrt(100 * 1 / 100) = 1.
    double size = std::sqrt(std::max(w, h) * std::max(std::min(w, h), std::max(w, h) / records) /
                            records);
    if (placedEdges > 0) size = std::max(size, edgeSizes / placedEdges);
    if (!(size > 0.0) || !std::isfinite(size)) {
        // One point or nothing yet: a cell of the coordinates' own scale.
        size = std::max({std::fabs(x0), std::fabs(y0), 1.0e-6}) * 1.0e-3;
    }
    cell = size;
    originX = x0;
    originY = y0;

    for (const maNode& v : nodes) {
        Place(nodeLayer, const_cast<maNode*>(&v), KernelBox{v.x, v.y, v.x, v.y});
        extent = FloatRect::Union(extent, v.MarkBox(false));
    }
    for (const maEdge& e : edges) {
        if (e.Start() == nullptr || e.End() == nullptr) continue;
        Place(edgeLayer, const_cast<maEdge*>(&e), EdgeBox(e));
        // Straight edges add nothing here, since they do not reach beyond their two end vertices;
        // an arc can bulge past them.
        if (e.IsArc()) extent = FloatRect::Union(extent, e.GetBoundingRect(false));
    }
    extentKnown = true;
    ready = true;
}

// A grid built for 100 records is rebuilt once it holds more than 264, one built on empty pools at
// the 65th record. Call this before each search: NodesIn and EdgesIn check only ready, not the
// epoch.
bool KernelGrid::Ready(const CMaNodePool& nodes, const CMaEdgePool& edges) {
    if (!Enabled()) return false;
    const bool inStep = hasEpoch && epoch == KernelGridEpoch::Current() &&
                        nodeCount == nodes.GetCount() && edgeCount == edges.GetCount();
    // Regrown pools get cells chosen for their new size: the rebuilds cost
    // a constant share of the records added.
    const bool outgrown = ready && nodeCount + edgeCount > 2 * builtForCount + 64;
    if (!inStep || outgrown) Rebuild(nodes, edges);
    return ready;
}

// Call once for each new vertex. On a grid that is not ready nothing is counted, and the next
// Ready sees the difference from the pool.
void KernelGrid::AddNode(maNode* v) {
    if (!ready || v == nullptr) return;
    ++nodeCount;
    Place(nodeLayer, v, KernelBox{v->x, v->y, v->x, v->y});
    extent = FloatRect::Union(extent, v->MarkBox(false));
}

void KernelGrid::RemoveNode(maNode* v) {
    if (!ready || v == nullptr) return;
    if (nodeLayer.placed.count(v) == 0) return;
    --nodeCount;
    Unplace(nodeLayer, v);
    // A union cannot be shrunk by taking one member out, so the extent stays unknown until
    // RefreshExtent or a rebuild.
    extentKnown = false;
}

// May be called after the edge's shape has changed, because Unplace goes by the stored range. A
// known edge is not counted a second time.
void KernelGrid::PutEdge(maEdge* e) {
    if (!ready || e == nullptr) return;
    const bool known = edgeLayer.placed.count(e) != 0;
    if (known) {
        Unplace(edgeLayer, e);
    } else {
        ++edgeCount;
    }
    if (e->Start() == nullptr || e->End() == nullptr) return;
    Place(edgeLayer, e, EdgeBox(*e));
    if (e->IsArc()) {
        // A reshaped arc may have shrunk: its old box may no longer count.
        if (known) extentKnown = false;
        extent = FloatRect::Union(extent, e->GetBoundingRect(false));
    }
}

bool KernelGrid::Extent(FloatRect& out) const {
    if (!ready || !extentKnown) return false;
    out = extent;
    return true;
}

// Recomputes the union on the same terms as Rebuild and leaves the cells alone. On a grid that is
// not ready it does nothing, so Extent keeps returning false.
void KernelGrid::RefreshExtent(const CMaNodePool& nodes, const CMaEdgePool& edges) {
    if (!ready) return;
    extent = FloatRect::Empty();
    for (const maNode& v : nodes) extent = FloatRect::Union(extent, v.MarkBox(false));
    for (const maEdge& e : edges) {
        if (!e.IsArc() || e.Start() == nullptr || e.End() == nullptr) continue;
        extent = FloatRect::Union(extent, e.GetBoundingRect(false));
    }
    extentKnown = true;
}

// Gathers into a local list first, so out is untouched when the result is false.
bool KernelGrid::NodesIn(const KernelBox& box, const CMaNodePool& nodes,
                         std::vector<maNode*>& out) const {
    std::vector<void*> found;
    if (!ready || !Collect(nodeLayer, box, found)) return false;
    out.clear();
    out.reserve(found.size());
    for (void* p : found) out.push_back(static_cast<maNode*>(p));
    // Collect leaves the pointers in no useful order; sorting by pool index lets a caller that
    // keeps the first of equal hits pick the same record as a walk over the pool.
    std::sort(out.begin(), out.end(), [&nodes](const maNode* a, const maNode* b) {
        return nodes.IndexOf(a) < nodes.IndexOf(b);
    });
    return true;
}

// An edge is returned when it merely shares a cell with the box, and big edges are returned for
// every box, so the caller's own test must decide.
bool KernelGrid::EdgesIn(const KernelBox& box, const CMaEdgePool& edges,
                         std::vector<maEdge*>& out) const {
    std::vector<void*> found;
    if (!ready || !Collect(edgeLayer, box, found)) return false;
    out.clear();
    out.reserve(found.size());
    for (void* p : found) out.push_back(static_cast<maEdge*>(p));
    std::sort(out.begin(), out.end(), [&edges](const maEdge* a, const maEdge* b) {
        return edges.IndexOf(a) < edges.IndexOf(b);
    });
    return true;
}

}  // namespace ModelSpace
