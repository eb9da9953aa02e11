#pragma once

// The triangles of one block of a results document, in the order in which
// a search over the block's mesh edges meets them, with a uniform grid of
// their bounding boxes. The contour walker asks it for the triangles that
// come near a contour part instead of cutting the part against every
// triangle of the block; it then cuts those in the same order, so that what
// it finds does not depend on which of the two searches ran.
//
// Built once per block (PostBlock::triangleGrid, `GridOfBlock`) from the
// coordinates the block has then, with the block's boundary ring built
// (its boundary halves name the document's shared boundary nodes). The
// grid remembers the mesh it was built over and the block's bounds; a block
// whose mesh or bounds have changed since (another length unit) gets a new
// one.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/geometry.h"

namespace ShowSpace {

struct HalfEdge;
struct PostBlock;

class BlockTriangleGrid {
  public:
    struct Triangle {
        HalfEdge* first = nullptr;  // the half the search meets first
        FloatRect box;              // bounding box of its three nodes
    };
    // Whether an axis-parallel rectangle (x0, y0, x1, y1; model units) comes
    // near the part looked for. It must answer true for every rectangle
    // that holds a point of the part, or a point within the margin of it.
    using RectNear = std::function<bool(double, double, double, double)>;

    // The triangles of `block` as the search over its mesh edges meets
    // them: a half is taken when it is not one of the second halves of the
    // block's boundary mesh edges and no earlier triangle holds it, and
    // stands for its triangle when its ring closes after three halves.
    static std::shared_ptr<BlockTriangleGrid> Build(const PostBlock& block);

    // The first halves of the triangles of `block` that a grid of the
    // block would offer for `reach` and `near`, in the search order
    // (ascending ids of Triangles()), and possibly some more whose box
    // meets `reach` and for which `near` holds; but a triangle offered to
    // every query is left out when its box is finite and misses a `reach`
    // that is not empty. For a caller whose `reach` holds every point a
    // triangle must come near to hold a piece (the walker's holds the part's
    // box, and it cuts no triangle whose box misses that), the triangles
    // left out hold none. Every triangle's box is tested instead of a
    // grid's cells: a small block's triangles are tested faster than its
    // grid is made (both read every half and node of the block, and a walk
    // tests a block once or twice), so a block gets a grid only when
    // PaysFor says so. `out` is cleared first; not reentrant (the thread's
    // scratch).
    static void Scan(const PostBlock& block, const FloatRect& reach, const RectNear& near,
                     std::vector<HalfEdge*>& out);
    // Asks the processor to bring the mesh edges and inner nodes of `block`
    // into its caches (nothing else happens: no value changes, nothing is
    // waited for). The search steps from a half to the next one of its
    // triangle, a load that depends on the load before it; a block read a
    // while ago (its results opened before the contour was drawn) has left
    // the caches, and each such step then waits out a miss of its own, where
    // the whole block's lines can be on their way at once. Scan asks for its
    // own block first; a walk that knows the next block it will scan asks
    // for that one while it scans the present one. A block of more than
    // kPrefetchMaxBytes in either array is left to the processor.
    static constexpr std::size_t kPrefetchMaxBytes = 64 * 1024;
    static void Prefetch(const PostBlock& block);
    // Whether `block` is large enough for a grid: some thousands of
    // triangles, where each walk testing every box would cost more than
    // the grid's making once.
    static constexpr std::size_t kGridMinMeshEdges = 4096;
    static bool PaysFor(const PostBlock& block);

    // True when the grid was built over this block's present mesh and
    // bounds.
    bool Fits(const PostBlock& block) const;

    const std::vector<Triangle>& Triangles() const { return m_triangles; }

    // Indexes into Triangles(), ascending, of every triangle whose box
    // meets `reach` and for which `near` holds, together with every
    // triangle whose shape makes its box a poor stand-in for it (angles
    // below about a quarter of a degree, zero area): those are always
    // offered. `out` is cleared first. Not reentrant (a visit stamp per
    // triangle), as the rest of the document.
    void Near(const FloatRect& reach, const RectNear& near, std::vector<std::uint32_t>& out);

  private:
    std::vector<Triangle> m_triangles;
    std::vector<std::uint32_t> m_thin;  // always offered
    // The grid: cell (i, j) holds m_cellItems[m_cellStart[j * nx + i] ...
    // m_cellStart[j * nx + i + 1]), ascending.
    double m_x0 = 0.0, m_y0 = 0.0, m_cellW = 1.0, m_cellH = 1.0;
    int m_nx = 0, m_ny = 0;
    std::vector<std::uint32_t> m_cellStart;
    std::vector<std::uint32_t> m_cellItems;
    std::vector<std::uint32_t> m_stamp;
    std::uint32_t m_query = 0;
    // What it was built over.
    const void* m_edges = nullptr;
    std::size_t m_edgeCount = 0;
    std::size_t m_boundaryCount = 0;
    FloatRect m_bounds;
};

// The block's grid, built (or rebuilt when it no longer fits) with the
// block's boundary ring as it stands: call it right after the document's
// BuildBoundaryRing for that block.
BlockTriangleGrid& GridOfBlock(PostBlock& block);

}  // namespace ShowSpace
