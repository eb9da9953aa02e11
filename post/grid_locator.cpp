/*
 * Finds the mesh triangle that holds a point, tuned for a sequence of points lying close together.
 * Locate walks from the triangle of the last hit, then tries the blocks across the current block's
 * boundary, and last looks the point up in a grid of cells built on first use. The block and
 * triangle of the last hit are the state between calls, and the document's current block and its
 * shared boundary ring have to match them before a walk. A miss clears that state.
 */
#include "post/grid_locator.h"

#include <algorithm>
#include <cmath>

#include "post/point_location.h"
#include "post/post_geometry.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// The side of p from a to b: positive on the left.
double SideOf(const FieldPoint* a, const FieldPoint* b, float x, float y) {
    // The products are formed in double from float coordinates. For a = (0, 0), b = (1, 0) and p =
    // (0, 1) the result is 1; a point on the line gives 0.
    return (double(b->x) - a->x) * (double(y) - a->y) - (double(b->y) - a->y) * (double(x) - a->x);
}

// Whether `half` is the outer half of one of the block's boundary mesh
// edges (no triangle lies on its side).
bool IsOuterHalf(const PostBlock& block, const HalfEdge* half) {
    // Only a second half can be an outer one. The byte offset divided by the edge size gives the
    // index of the edge that holds this half, and the block's boundary edges are the first
    // `boundaryCount` of the array.
    if ((half->side & HalfEdge::kSecond) == 0 || block.meshEdges.empty()) return false;
    const auto* base = reinterpret_cast<const char*>(block.meshEdges.data());
    const auto* at = reinterpret_cast<const char*>(half);
    if (at < base) return false;
    const auto index = static_cast<std::size_t>(at - base) / sizeof(MeshEdge);
    return index < block.meshEdges.size() && index < block.boundaryCount;
}

}  // namespace

// A null result means only that the walk did not arrive. In a block that is not convex the
// straight way can leave through the boundary although the point lies in the same block, so
// callers have to search further.
const HalfEdge* GridPointLocator::Walk(const HalfEdge* from, float x, float y) const {
    // A straight walk crosses about the square root of the triangles; the
    // limit only guards against cycling around a degenerate triangle.
    const std::size_t limit = 64 + m_block->meshEdges.size() / 4;
    const HalfEdge* h = from;
    for (std::size_t step = 0; step < limit; ++step) {
        const HalfEdge* sides[3];
        sides[0] = h;
        sides[1] = NextInTriangle(sides[0]);
        sides[2] = sides[1] != nullptr ? NextInTriangle(sides[1]) : nullptr;
        // Three steps must lead back to the start; otherwise this is no closed triangle and its
        // sides cannot be tested.
        if (sides[2] == nullptr || NextInTriangle(sides[2]) != h) return nullptr;
        const HalfEdge* across = nullptr;
        for (const HalfEdge* s : sides) {
            // A triangle lies to the left of its half edges, so a negative value means the point
            // is beyond this side. A point exactly on a side gives 0 and is not carried across,
            // which stops it going back and forth between two triangles.
            if (SideOf(s->node, s->EndNode(), x, y) < 0.0) {
                across = s->Twin();
                break;
            }
        }
        // The final test is still needed: in a triangle of no area all three sides can give 0 for
        // a point that lies outside it.
        if (across == nullptr) return IsPointInTriangle(h, x, y) ? h : nullptr;
        // Must come before the step, as an outer half has no triangle to go on with.
        if (IsOuterHalf(*m_block, across)) return nullptr;
        h = across;
    }
    return nullptr;
}

void GridPointLocator::MakeCurrent(PostBlock& block) {
    // The ring is rebuilt unless both the document and the locator already stand on this block,
    // which spares the work for successive points in one block.
    if (m_doc.GetCurrentBlock() != &block || m_block != &block) m_doc.BuildBoundaryRing(block);
    m_doc.SetCurrentBlock(&block);
    m_block = &block;
}

// Sets only the locator's own state. The next Locate notices if the document's current block
// differs and makes this one current then.
void GridPointLocator::Resume(const Position& position) {
    m_block = position.block;
    m_triangle = position.triangle;
}

const HalfEdge* GridPointLocator::SearchBlock(PostBlock& block, float x, float y) {
    if (!block.IsSolved() || block.ring == nullptr) return nullptr;
    const FloatRect& b = block.bounds;
    if (x < b.x0 || x > b.x1 || y < b.y0 || y > b.y1) return nullptr;
    // The ring is built for this block even if no triangle is found, while `m_block` and the
    // current block change only on success. After a miss the ring may thus belong to another block
    // than `m_block`, which is why Locate forgets its position when every search fails.
    m_doc.BuildBoundaryRing(block);
    const HalfEdge* found = FindTriangleInBlock(block, FloatPoint{x, y});
    if (found == nullptr) return nullptr;
    m_block = &block;
    m_doc.SetCurrentBlock(&block);
    return found;
}

const HalfEdge* GridPointLocator::SearchNeighbours(float x, float y) {
    if (m_block == nullptr || m_block->ring == nullptr) return nullptr;
    // Each edge has two tips, so ten edges allow 21 steps; the limit ends the loop on a ring that
    // does not close.
    PostBlock* const from = m_block;
    // A ring is walked at most as many steps as the document has tips.
    const std::size_t limit = 2 * m_doc.m_Edges.size() + 1;
    const EdgeTip* tip = from->ring;
    for (std::size_t step = 0; tip != nullptr && step < limit; ++step) {
        PostBlock* other = tip->Twin()->block;
        // The twin tip names the block across the edge: null where there is none, and this same
        // block where it lies on both sides. Blocks that touch only at a corner are not reached
        // here and are left to SearchAll.
        if (other != nullptr && other != from)
            if (const HalfEdge* found = SearchBlock(*other, x, y)) return found;
        tip = tip->NextInBlock();
        if (tip == from->ring) break;
    }
    m_block = from;
    return nullptr;
}

void GridPointLocator::BuildCells() {
    // Set before the early return, so a document without solved blocks is not scanned again for
    // each point; the empty cell list then tells SearchAll that there is nothing to find.
    m_cellsBuilt = true;
    const FloatRect extent = m_doc.GetExtent();
    std::size_t solved = 0;
    for (const PostBlock& block : m_doc.m_Blocks) solved += block.IsSolved() ? 1 : 0;
    if (extent.IsEmpty() || solved == 0) return;
    // About one block per cell.
    const int side = std::clamp(static_cast<int>(std::sqrt(double(solved))), 1, 1024);
    m_cellsX = m_cellsY = side;
    m_cellX0 = extent.x0;
    m_cellY0 = extent.y0;
    // The lower bound keeps the later divisions by the cell size away from zero.
    m_cellW = std::max((extent.x1 - extent.x0) / side, 1e-30f);
    m_cellH = std::max((extent.y1 - extent.y0) / side, 1e-30f);
    m_cells.assign(static_cast<std::size_t>(side) * side, {});
    const auto cellOf = [](float v, float origin, float width, int count) {
        const double c = std::floor((double(v) - origin) / width);
        // Clamped while still a double, so bounds reaching past the extent go to the edge cells
        // and the conversion to int stays in range.
        return static_cast<int>(std::clamp(c, 0.0, double(count - 1)));
    };
    for (PostBlock& block : m_doc.m_Blocks) {
        if (!block.IsSolved() || block.ring == nullptr) continue;
        const FloatRect& b = block.bounds;
        const int i0 = cellOf(b.x0, m_cellX0, m_cellW, m_cellsX);
        const int i1 = cellOf(b.x1, m_cellX0, m_cellW, m_cellsX);
        const int j0 = cellOf(b.y0, m_cellY0, m_cellH, m_cellsY);
        const int j1 = cellOf(b.y1, m_cellY0, m_cellH, m_cellsY);
        // A block is entered in every cell its bounds touch, so a lookup needs just the one cell
        // of the point. The cells hold pointers to the document's blocks, which must stay in place
        // as long as the locator is used.
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i)
                m_cells[static_cast<std::size_t>(j) * m_cellsX + i].push_back(&block);
    }
}

const HalfEdge* GridPointLocator::SearchAll(float x, float y) {
    if (!m_cellsBuilt) BuildCells();
    if (m_cells.empty()) return nullptr;
    const double ci = std::floor((double(x) - m_cellX0) / m_cellW);
    const double cj = std::floor((double(y) - m_cellY0) / m_cellH);
    // A point on the extent's far edge lies in the last cell.
    if (ci < 0 || cj < 0 || ci > m_cellsX || cj > m_cellsY) return nullptr;
    // With three cells of width 1 from 0, x = 3 gives index 3 and is moved to cell 2.
    const int i = std::min(static_cast<int>(ci), m_cellsX - 1);
    const int j = std::min(static_cast<int>(cj), m_cellsY - 1);
    for (PostBlock* block : m_cells[static_cast<std::size_t>(j) * m_cellsX + i]) {
        // This test comes first to spare building the ring and searching the triangles of a block
        // whose bounds overlap the cell but which does not contain the point.
        if (BlockContainsPoint(*block, FloatPoint{x, y}) < 0) continue;
        if (const HalfEdge* found = SearchBlock(*block, x, y)) return found;
    }
    return nullptr;
}

bool GridPointLocator::Locate(float x, float y, FieldPoint& record) {
    const HalfEdge* triangle = nullptr;
    if (m_block != nullptr && m_triangle != nullptr) {
        // Other code may have changed the current block since the last call, and Resume does not
        // set it, so it is restored before the walk.
        if (m_doc.GetCurrentBlock() != m_block) MakeCurrent(*m_block);
        triangle = Walk(m_triangle, x, y);
        // Beyond the block's boundary: the blocks beside it.
        if (triangle == nullptr) triangle = SearchNeighbours(x, y);
        // A hit in a neighbouring block counts as walked too; `m_searched` counts only hits
        // through the cells.
        if (triangle != nullptr) ++m_walked;
    }
    if (triangle == nullptr) {
        triangle = SearchAll(x, y);
        if (triangle == nullptr) {
            // The ring built last may be another block's: the walk starts
            // afresh at the next point.
            m_triangle = nullptr;
            m_block = nullptr;
            return false;
        }
        ++m_searched;
    }
    m_triangle = triangle;
    // The record is filled only on success; after a false return it is as the caller passed it.
    PointRecord::FillAt(record, triangle, x, y);
    return true;
}

}  // namespace ShowSpace
