#pragma once
// Search structures that keep every step of the advancing front local.
//
// The front is a ring of at most as many nodes as the piece has boundary
// nodes. Each front position ("key") is held by exactly one node at a time:
// a node that replaces another on the front takes over its key, and a node
// that leaves the front frees its key for good. Keys are numbered so that
// following the front from a node to its next neighbour visits increasing
// keys (cyclically); the ring order of the front is thus the order of its
// keys, which lets an ordered index reproduce "the first node met when
// walking the front from P" without walking it.
//
// Both structures hold plain integers and answer the same for the same
// sequence of calls: nothing depends on addresses or on hashing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/geometry.h"

namespace MeshSpace::detail {

// The test of front edges against the segment from `a` to `b`, in single
// precision throughout. An edge whose two ends lie beyond the same side of
// the segment's bounding box (bounds included in the box) is skipped. An
// edge crosses when its ends are not strictly on one side of the segment's
// line and the crossing lies on the segment (parameter 0 at b, 1 at a,
// both included); an edge on the line crosses when it overlaps the segment
// or touches it at a point.
class FrontSegmentTest {
  public:
    FrontSegmentTest(FloatPoint a, FloatPoint b);

    // Inline: the front calls it for every nearby front edge of every step.
    inline bool Crosses(FloatPoint p, FloatPoint q) const;
    // A single point on the segment (bounds included).
    bool HoldsPoint(FloatPoint p) const;

    float MinX() const { return m_minX; }
    float MinY() const { return m_minY; }
    float MaxX() const { return m_maxX; }
    float MaxY() const { return m_maxY; }

  private:
    int ClassX(float x) const { return x < m_minX ? -1 : (x > m_maxX ? 1 : 0); }
    int ClassY(float y) const { return y < m_minY ? -1 : (y > m_maxY ? 1 : 0); }

    FloatPoint m_b;
    float m_dx, m_dy, m_len2;
    float m_minX, m_maxX, m_minY, m_maxY;
};

inline bool FrontSegmentTest::Crosses(FloatPoint p, FloatPoint q) const {
    const int px = ClassX(p.x), qx = ClassX(q.x);
    if (px != 0 && px == qx) return false;
    const int py = ClassY(p.y), qy = ClassY(q.y);
    if (py != 0 && py == qy) return false;
    // Sides of the ends: (end - b) x d.
    const float pbx = p.x - m_b.x, pby = p.y - m_b.y;
    const float qbx = q.x - m_b.x, qby = q.y - m_b.y;
    const float s = pbx * m_dy - pby * m_dx;
    const float t = qbx * m_dy - qby * m_dx;
    if ((s > 0.0f && t > 0.0f) || (s < 0.0f && t < 0.0f)) return false;
    if (s == 0.0f && t == 0.0f) {
        const float u = pbx * m_dx + pby * m_dy;
        const float w = qbx * m_dx + qby * m_dy;
        return (u >= 0.0f || w >= 0.0f) && (u <= m_len2 || w <= m_len2);
    }
    // The crossing's position along the segment, from b (0) to a (1).
    const float tau = (pbx * qby - pby * qbx) / (s - t);
    return tau >= 0.0f && tau <= 1.0f;
}

// The smallest value over the keys of the front, with ties broken by ring
// order from a start key. A complete binary tree of minima over the key
// range: updates and queries cost O(log n).
class FrontMinimumIndex {
  public:
    // The value of a key that holds no front node.
    static constexpr int32_t kVacant = INT32_MAX;
    static constexpr uint32_t kNone = UINT32_MAX;

    // `count` keys, all vacant.
    void Reset(uint32_t count);
    void Set(uint32_t key, int32_t value);
    int32_t Value(uint32_t key) const { return m_tree[m_leaves + key]; }
    // The smallest value held; kVacant when every key is vacant.
    int32_t Minimum() const { return m_tree[1]; }
    // Among the keys holding the smallest value, the first one at or after
    // `start` in cyclic key order; kNone when every key is vacant.
    uint32_t FirstMinimumFrom(uint32_t start) const;
    std::size_t Bytes() const { return m_tree.capacity() * sizeof(int32_t); }

  private:
    // The smallest key >= from whose value equals `value`, or kNone.
    uint32_t FirstAtOrAfter(uint32_t from, int32_t value) const;

    uint32_t m_count = 0;
    uint32_t m_leaves = 1;  // a power of two >= m_count
    std::vector<int32_t> m_tree;
};

// A uniform grid over the piece's bounding box in which every front edge is
// entered in each cell its bounding box touches. An edge is named by the key
// of the front node it starts at (the edge runs from that node to its next
// neighbour). Coordinates are mapped to cells by a monotone function, so an
// edge whose box meets a query box (bounds included) is always found in one
// of the query's cells; points outside the grid fall into its border cells.
class FrontEdgeGrid {
  public:
    // The grid covers [x0, x1] x [y0, y1] with square cells of about `cell`
    // (enlarged when more than `maxCells` cells would be needed). A box that
    // is empty, not finite or absurdly large gets a single cell.
    void Reset(float x0, float y0, float x1, float y1, double cell, std::size_t maxCells);
    // Enters or removes the edge of `key` running from (ax, ay) to (bx, by).
    // Removal must be called with the same end points as the insertion.
    void Insert(uint32_t key, float ax, float ay, float bx, float by);
    void Remove(uint32_t key, float ax, float ay, float bx, float by);

    // Calls `visit(key)` for every edge entered in a cell that the box
    // [minX, maxX] x [minY, maxY] touches (an edge may be offered more than
    // once) until `visit` answers true; answers whether it did.
    template <class Visit>
    bool AnyInBox(float minX, float minY, float maxX, float maxY, Visit&& visit) const {
        const int32_t cx0 = CellX(minX), cx1 = CellX(maxX);
        const int32_t cy0 = CellY(minY), cy1 = CellY(maxY);
        for (int32_t cy = cy0; cy <= cy1; ++cy) {
            const std::size_t row = static_cast<std::size_t>(cy) * m_nx;
            for (int32_t cx = cx0; cx <= cx1; ++cx) {
                for (int32_t e = m_head[row + cx]; e >= 0; e = m_entries[e].next) {
                    if (visit(m_entries[e].key)) return true;
                }
            }
        }
        return false;
    }

    int32_t ColumnCount() const { return m_nx; }
    int32_t RowCount() const { return m_ny; }
    // Bytes held by the grid's arrays.
    std::size_t Bytes() const;

  private:
    struct Entry {
        uint32_t key;
        int32_t next;  // next entry of the cell, or of the free list; -1 ends
    };

    int32_t CellX(float x) const;
    int32_t CellY(float y) const;

    float m_x0 = 0.0f;
    float m_y0 = 0.0f;
    double m_inverse = 1.0;  // cells per metre
    int32_t m_nx = 1;
    int32_t m_ny = 1;
    std::vector<int32_t> m_head;  // first entry of each cell, -1 for none
    std::vector<Entry> m_entries;
    int32_t m_free = -1;  // first free entry
};

}  // namespace MeshSpace::detail
