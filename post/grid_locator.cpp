#include "post/grid_locator.h"

#include "post/point_location.h"
#include "post/post_geometry.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// The side of p from a to b: positive on the left.
double SideOf(const FieldPoint* a, const FieldPoint* b, float x, float y) {
    return (double(b->x) - a->x) * (double(y) - a->y) - (double(b->y) - a->y) * (double(x) - a->x);
}

// Whether `half` is the outer half of one of the block's boundary mesh
// edges (no triangle lies on its side).
bool IsOuterHalf(const PostBlock& block, const HalfEdge* half) {
    if ((half->side & HalfEdge::kSecond) == 0 || block.meshEdges.empty()) return false;
    const auto* base = reinterpret_cast<const char*>(block.meshEdges.data());
    const auto* at = reinterpret_cast<const char*>(half);
    if (at < base) return false;
    const auto index = static_cast<std::size_t>(at - base) / sizeof(MeshEdge);
    return index < block.meshEdges.size() && index < block.boundaryCount;
}

}  // namespace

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
        if (sides[2] == nullptr || NextInTriangle(sides[2]) != h) return nullptr;
        const HalfEdge* across = nullptr;
        for (const HalfEdge* s : sides) {
            if (SideOf(s->node, s->EndNode(), x, y) < 0.0) {
                across = s->Twin();
                break;
            }
        }
        if (across == nullptr) return IsPointInTriangle(h, x, y) ? h : nullptr;
        if (IsOuterHalf(*m_block, across)) return nullptr;
        h = across;
    }
    return nullptr;
}

void GridPointLocator::MakeCurrent(PostBlock& block) {
    if (m_doc.GetCurrentBlock() != &block || m_block != &block) m_doc.BuildBoundaryRing(block);
    m_doc.SetCurrentBlock(&block);
    m_block = &block;
}

bool GridPointLocator::Locate(float x, float y, FieldPoint& record) {
    const HalfEdge* triangle = nullptr;
    if (m_block != nullptr && m_triangle != nullptr) {
        if (m_doc.GetCurrentBlock() != m_block) MakeCurrent(*m_block);
        triangle = Walk(m_triangle, x, y);
        if (triangle != nullptr) ++m_walked;
    }
    if (triangle == nullptr) {
        const FloatPoint p{x, y};
        for (PostBlock& block : m_doc.m_Blocks) {
            if (!block.IsSolved() || block.ring == nullptr) continue;
            if (BlockContainsPoint(block, p) < 0) continue;
            m_doc.BuildBoundaryRing(block);
            const HalfEdge* found = FindTriangleInBlock(block, p);
            if (found == nullptr) continue;
            m_block = &block;
            m_doc.SetCurrentBlock(&block);
            triangle = found;
            break;
        }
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
    PointRecord::FillAt(record, triangle, x, y);
    return true;
}

}  // namespace ShowSpace
