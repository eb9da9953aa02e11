#include "post/block_triangle_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "post/post_geometry.h"
#include "post/post_mesh.h"

namespace ShowSpace {

namespace {

// A triangle is offered to every query when one of its angles is so small
// (sine of the half angle below this) that a point a thousandth of the step
// tolerance outside its edges' lines may lie farther from its box than the
// walker's margin: a quarter of a degree.
constexpr double kThinHalfAngleSine = 2e-3;

bool IsThin(const FieldPoint* n[3]) {
    // The angle at a is below 2 asin(s) when its cosine exceeds 1 - 2 s^2:
    // u.v > (1 - 2 s^2) |u| |v|, compared squared.
    const double c = 1.0 - 2.0 * kThinHalfAngleSine * kThinHalfAngleSine;
    for (int i = 0; i < 3; ++i) {
        const FieldPoint* a = n[i];
        const FieldPoint* b = n[(i + 1) % 3];
        const FieldPoint* d = n[(i + 2) % 3];
        const double ux = double(b->x) - a->x, uy = double(b->y) - a->y;
        const double vx = double(d->x) - a->x, vy = double(d->y) - a->y;
        const double uu = ux * ux + uy * uy, vv = vx * vx + vy * vy;
        if (!(uu > 0.0) || !(vv > 0.0)) return true;
        const double dot = ux * vx + uy * vy;
        if (dot > 0.0 && dot * dot >= c * c * uu * vv) return true;
    }
    return false;
}

}  // namespace

namespace {

// A triangle's range of grid cells; ranges fit 16 bits, as the grid has at
// most 4096 cells a side. A triangle offered to every query has none
// (i0 > i1).
struct CellRange {
    std::uint16_t i0, i1, j0, j1;
};

// What the making of a grid needs only while it runs, kept by each thread
// for its next grid: a walk builds the grids of some dozens of small blocks
// (a block holds at most about 80 nodes), and fresh vectors for each were
// a good part of their making. The scratch of a large block (a model
// meshed in one piece) is given back when its grid is made, so that a
// thread keeps at most kKeptScratchBytes of it.
struct BuildScratch {
    static constexpr std::size_t kKeptScratchBytes = 256 * 1024;

    std::vector<std::uint8_t> seen;   // a visit mark per half
    std::vector<CellRange> ranges;    // per triangle
    std::vector<std::uint32_t> next;  // per cell, where its next item goes

    void GiveBackIfLarge() {
        const std::size_t bytes = seen.capacity() + ranges.capacity() * sizeof(CellRange) +
                                  next.capacity() * sizeof(std::uint32_t);
        if (bytes <= kKeptScratchBytes) return;
        std::vector<std::uint8_t>().swap(seen);
        std::vector<CellRange>().swap(ranges);
        std::vector<std::uint32_t>().swap(next);
    }
};

// The calling thread's scratch, trimmed when the grid is made.
class ScratchUse {
  public:
    ScratchUse() {
        thread_local BuildScratch scratch;
        m_scratch = &scratch;
    }
    ~ScratchUse() { m_scratch->GiveBackIfLarge(); }
    ScratchUse(const ScratchUse&) = delete;
    ScratchUse& operator=(const ScratchUse&) = delete;
    BuildScratch& operator*() const { return *m_scratch; }

  private:
    BuildScratch* m_scratch = nullptr;
};

// Whether a triangle is offered to every query: a thin one, or one whose
// box is not finite.
bool AlwaysOffered(const FieldPoint* n[3], const FloatRect& box) {
    return IsThin(n) || !std::isfinite(box.x0) || !std::isfinite(box.y0) ||
           !std::isfinite(box.x1) || !std::isfinite(box.y1);
}

// Calls visit(h0, n, box) for each triangle of `block` in the search order
// (BlockTriangleGrid::Build): h0 the half the search meets first, n its
// three nodes and box their bounding box. `seen` is the caller's scratch.
template <class Visit>
void ForEachTriangle(const PostBlock& block, std::vector<std::uint8_t>& seen, Visit&& visit) {
    // The search order over the halves, as a visit mark per half (kept
    // here, so that the halves' own marks stay untouched).
    const std::size_t count = block.meshEdges.size();
    seen.assign(2 * count, 0);
    const MeshEdge* base = block.meshEdges.data();
    const auto index = [&](const HalfEdge* h) -> std::size_t {
        const auto* edge = reinterpret_cast<const MeshEdge*>(h - (h->side & HalfEdge::kSecond));
        return 2 * static_cast<std::size_t>(edge - base) + (h->side & HalfEdge::kSecond);
    };
    const auto inBlock = [&](const HalfEdge* h) {
        if (h == nullptr) return false;
        const auto* edge = reinterpret_cast<const MeshEdge*>(h - (h->side & HalfEdge::kSecond));
        return edge >= base && edge < base + count;
    };
    const std::size_t bcount = std::min<std::size_t>(block.boundaryCount, count);
    for (std::size_t k = 0; k < bcount; ++k) seen[2 * k + 1] = 1;
    for (std::size_t e = 0; e < count; ++e) {
        for (int s = 0; s < 2; ++s) {
            if (seen[2 * e + static_cast<std::size_t>(s)] != 0) continue;
            HalfEdge* h0 = const_cast<HalfEdge*>(&block.meshEdges[e].half[s]);
            HalfEdge* h1 = h0->NextInTriangle();
            HalfEdge* h2 = h1 != nullptr ? h1->NextInTriangle() : nullptr;
            seen[2 * e + static_cast<std::size_t>(s)] = 1;
            if (h1 == nullptr || h2 == nullptr || h2->NextInTriangle() != h0) continue;
            // Halves of another block's mesh are never this block's; the
            // search over the block's edges marks only its own.
            if (inBlock(h1)) seen[index(h1)] = 1;
            if (inBlock(h2)) seen[index(h2)] = 1;
            const FieldPoint* n[3] = {h0->node, h1->node, h2->node};
            if (n[0] == nullptr || n[1] == nullptr || n[2] == nullptr) continue;
            const FloatRect box{
                std::min({n[0]->x, n[1]->x, n[2]->x}), std::min({n[0]->y, n[1]->y, n[2]->y}),
                std::max({n[0]->x, n[1]->x, n[2]->x}), std::max({n[0]->y, n[1]->y, n[2]->y})};
            visit(h0, n, box);
        }
    }
}

}  // namespace

std::shared_ptr<BlockTriangleGrid> BlockTriangleGrid::Build(const PostBlock& block) {
    auto grid = std::make_shared<BlockTriangleGrid>();
    grid->m_edges = block.meshEdges.data();
    grid->m_edgeCount = block.meshEdges.size();
    grid->m_boundaryCount = block.boundaryCount;
    grid->m_bounds = block.bounds;
    const ScratchUse use;
    BuildScratch& scratch = *use;

    // Each triangle takes three of the halves: room for them all at once.
    const std::size_t count = block.meshEdges.size();
    const std::size_t bcount = std::min<std::size_t>(block.boundaryCount, count);
    grid->m_triangles.reserve((2 * count - bcount) / 3 + 1);
    FloatRect all = FloatRect::Empty();
    ForEachTriangle(block, scratch.seen, [&](HalfEdge* h0, const FieldPoint* n[3],
                                             const FloatRect& box) {
        const auto id = static_cast<std::uint32_t>(grid->m_triangles.size());
        if (AlwaysOffered(n, box)) {
            grid->m_thin.push_back(id);
        } else {
            all = FloatRect::Union(all, box);
        }
        grid->m_triangles.push_back(Triangle{h0, box});
    });
    grid->m_stamp.assign(grid->m_triangles.size(), 0);

    // About two triangles to a cell, cells as square as the extent allows.
    const std::size_t gridded = grid->m_triangles.size() - grid->m_thin.size();
    if (gridded == 0 || all.IsEmpty()) return grid;
    const double w = std::max(double(all.x1) - all.x0, 0.0);
    const double h = std::max(double(all.y1) - all.y0, 0.0);
    const double cells = std::clamp(double(gridded) / 2.0, 1.0, double(1 << 20));
    double nx = 1.0, ny = 1.0;
    if (w > 0.0 && h > 0.0) {
        nx = std::sqrt(cells * w / h);
        ny = std::sqrt(cells * h / w);
    } else if (w > 0.0) {
        nx = cells;
    } else if (h > 0.0) {
        ny = cells;
    }
    grid->m_nx = static_cast<int>(std::clamp(std::ceil(nx), 1.0, 4096.0));
    grid->m_ny = static_cast<int>(std::clamp(std::ceil(ny), 1.0, 4096.0));
    grid->m_x0 = all.x0;
    grid->m_y0 = all.y0;
    grid->m_cellW = w > 0.0 ? w / grid->m_nx : 1.0;
    grid->m_cellH = h > 0.0 ? h / grid->m_ny : 1.0;

    // Each triangle's range of cells, taken once for both passes (four
    // divisions a triangle are most of the grid's making).
    const int nxCells = grid->m_nx, nyCells = grid->m_ny;
    const double gx0 = grid->m_x0, gy0 = grid->m_y0;
    const double cellW = grid->m_cellW, cellH = grid->m_cellH;
    const auto cellIndex = [](double v, int n) {
        return static_cast<std::uint16_t>(std::clamp(std::floor(v), 0.0, double(n - 1)));
    };
    const std::size_t triangleCount = grid->m_triangles.size();
    std::vector<CellRange>& ranges = scratch.ranges;
    ranges.resize(triangleCount);
    // The thin ones (m_thin ascends) are in no cell: their boxes may not
    // even be finite.
    auto thin = grid->m_thin.begin();
    for (std::size_t id = 0; id < triangleCount; ++id) {
        if (thin != grid->m_thin.end() && *thin == id) {
            ranges[id] = CellRange{1, 0, 1, 0};
            ++thin;
            continue;
        }
        const FloatRect& r = grid->m_triangles[id].box;
        ranges[id] = CellRange{cellIndex((r.x0 - gx0) / cellW, nxCells),
                               cellIndex((r.x1 - gx0) / cellW, nxCells),
                               cellIndex((r.y0 - gy0) / cellH, nyCells),
                               cellIndex((r.y1 - gy0) / cellH, nyCells)};
    }
    const std::size_t cellCount = std::size_t(nxCells) * std::size_t(nyCells);
    std::vector<std::uint32_t>& start = grid->m_cellStart;
    start.assign(cellCount + 1, 0);
    for (std::size_t id = 0; id < triangleCount; ++id) {
        const CellRange range = ranges[id];
        for (int j = range.j0; j <= range.j1; ++j) {
            for (int i = range.i0; i <= range.i1; ++i) {
                ++start[std::size_t(j) * std::size_t(nxCells) + std::size_t(i) + 1];
            }
        }
    }
    for (std::size_t c = 0; c < cellCount; ++c) start[c + 1] += start[c];
    std::vector<std::uint32_t>& next = scratch.next;
    next.assign(start.begin(), start.end() - 1);
    grid->m_cellItems.resize(start[cellCount]);
    std::uint32_t* const items = grid->m_cellItems.data();
    for (std::size_t id = 0; id < triangleCount; ++id) {
        const CellRange range = ranges[id];
        for (int j = range.j0; j <= range.j1; ++j) {
            for (int i = range.i0; i <= range.i1; ++i) {
                items[next[std::size_t(j) * std::size_t(nxCells) + std::size_t(i)]++] =
                    static_cast<std::uint32_t>(id);
            }
        }
    }
    return grid;
}

bool BlockTriangleGrid::Fits(const PostBlock& block) const {
    return m_edges == block.meshEdges.data() && m_edgeCount == block.meshEdges.size() &&
           m_boundaryCount == block.boundaryCount && m_bounds.x0 == block.bounds.x0 &&
           m_bounds.y0 == block.bounds.y0 && m_bounds.x1 == block.bounds.x1 &&
           m_bounds.y1 == block.bounds.y1;
}

void BlockTriangleGrid::Near(const FloatRect& reach, const RectNear& near,
                             std::vector<std::uint32_t>& out) {
    out.clear();
    if (++m_query == 0) {
        std::fill(m_stamp.begin(), m_stamp.end(), 0);
        m_query = 1;
    }
    if (m_nx > 0 && m_ny > 0 && !reach.IsEmpty()) {
        const auto clampIndex = [](double v, int n) {
            return static_cast<int>(std::clamp(std::floor(v), 0.0, double(n - 1)));
        };
        const int i0 = clampIndex((reach.x0 - m_x0) / m_cellW, m_nx);
        const int i1 = clampIndex((reach.x1 - m_x0) / m_cellW, m_nx);
        const int j0 = clampIndex((reach.y0 - m_y0) / m_cellH, m_ny);
        const int j1 = clampIndex((reach.y1 - m_y0) / m_cellH, m_ny);
        // A cell's rectangle a little wider than its share of the extent,
        // so that rounding at its sides loses no triangle.
        const double padX = 1e-6 * m_cellW, padY = 1e-6 * m_cellH;
        for (int j = j0; j <= j1; ++j) {
            const double cy0 = m_y0 + j * m_cellH - padY, cy1 = m_y0 + (j + 1) * m_cellH + padY;
            for (int i = i0; i <= i1; ++i) {
                const double cx0 = m_x0 + i * m_cellW - padX;
                const double cx1 = m_x0 + (i + 1) * m_cellW + padX;
                // The outermost cells reach to whatever lies beyond.
                if (!near(i == 0 ? -HUGE_VAL : cx0, j == 0 ? -HUGE_VAL : cy0,
                          i == m_nx - 1 ? HUGE_VAL : cx1, j == m_ny - 1 ? HUGE_VAL : cy1))
                    continue;
                const std::size_t c = std::size_t(j) * m_nx + std::size_t(i);
                for (std::uint32_t k = m_cellStart[c]; k < m_cellStart[c + 1]; ++k) {
                    const std::uint32_t id = m_cellItems[k];
                    if (m_stamp[id] == m_query) continue;
                    m_stamp[id] = m_query;
                    const FloatRect& b = m_triangles[id].box;
                    if (b.x1 < reach.x0 || b.x0 > reach.x1 || b.y1 < reach.y0 || b.y0 > reach.y1)
                        continue;
                    if (near(b.x0, b.y0, b.x1, b.y1)) out.push_back(id);
                }
            }
        }
    }
    out.insert(out.end(), m_thin.begin(), m_thin.end());
    std::sort(out.begin(), out.end());
}

void BlockTriangleGrid::Prefetch(const PostBlock& block) {
    constexpr std::size_t kLine = 64;
    const auto ask = [](const void* begin, std::size_t bytes) {
        if (bytes > kPrefetchMaxBytes) return;
        const char* const p = static_cast<const char*>(begin);
        for (std::size_t at = 0; at < bytes; at += kLine) __builtin_prefetch(p + at);
        // The last line of a range that does not start on a line.
        if (bytes != 0) __builtin_prefetch(p + bytes - 1);
    };
    ask(block.meshEdges.data(), block.meshEdges.size() * sizeof(MeshEdge));
    ask(block.inner.data(), block.inner.size() * sizeof(FieldPoint));
}

void BlockTriangleGrid::Scan(const PostBlock& block, const FloatRect& reach, const RectNear& near,
                             std::vector<HalfEdge*>& out) {
    out.clear();
    Prefetch(block);
    const ScratchUse use;
    const bool anyReach = !reach.IsEmpty();
    ForEachTriangle(block, (*use).seen, [&](HalfEdge* h0, const FieldPoint* n[3],
                                            const FloatRect& b) {
        // A finite box that misses the reach misses the part's box inside
        // it, and the walker cuts no such triangle, thin or not: the
        // shape's test is spared for the many triangles away from the part.
        const bool misses = b.x1 < reach.x0 || b.x0 > reach.x1 || b.y1 < reach.y0 ||
                            b.y0 > reach.y1;
        const bool finite = std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) &&
                            std::isfinite(b.y1);
        if (anyReach && misses && finite) return;
        if (!AlwaysOffered(n, b) && (!anyReach || misses || !near(b.x0, b.y0, b.x1, b.y1)))
            return;
        out.push_back(h0);
    });
}

bool BlockTriangleGrid::PaysFor(const PostBlock& block) {
    return block.meshEdges.size() >= kGridMinMeshEdges;
}

BlockTriangleGrid& GridOfBlock(PostBlock& block) {
    if (!block.triangleGrid || !block.triangleGrid->Fits(block))
        block.triangleGrid = BlockTriangleGrid::Build(block);
    return *block.triangleGrid;
}

}  // namespace ShowSpace
