/*
 * Implements the geometric test and the two indexes that let the advancing front look only at
 * nearby edges and find its smallest value without walking the ring. The segment test precomputes
 * its direction and bounding box once, so that each test costs a few float operations. The minimum
 * index is a binary tree in one array, and the grid keeps a linked list of edge keys per cell.
 * Both indexes need Reset before use, and the grid needs Remove to mirror each Insert.
 */
#include "mesh/front_index.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace MeshSpace::detail {

// ---------------------------------------------------------------------------
// FrontSegmentTest

FrontSegmentTest::FrontSegmentTest(FloatPoint a, FloatPoint b) : m_b(b) {
    // The direction runs from b to a, so a dot product with it is 0 at b and m_len2 at a.
    m_dx = a.x - b.x;
    m_dy = a.y - b.y;
    m_len2 = m_dx * m_dx + m_dy * m_dy;
    m_minX = std::min(a.x, b.x);
    m_maxX = std::max(a.x, b.x);
    m_minY = std::min(a.y, b.y);
    m_maxY = std::max(a.y, b.y);
}

bool FrontSegmentTest::HoldsPoint(FloatPoint p) const {
    if (ClassX(p.x) != 0 || ClassY(p.y) != 0) return false;
    const float pbx = p.x - m_b.x, pby = p.y - m_b.y;
    // The comparison is exact, without tolerance: a point that rounds slightly off the line does
    // not count.
    if (pbx * m_dy - pby * m_dx != 0.0f) return false;
    const float u = pbx * m_dx + pby * m_dy;
    return u >= 0.0f && u <= m_len2;
}

// ---------------------------------------------------------------------------
// FrontMinimumIndex

void FrontMinimumIndex::Reset(uint32_t count) {
    m_count = count;
    m_leaves = 1;
    while (m_leaves < count) m_leaves *= 2;
    // Slot 1 is the root, slot i has children 2i and 2i+1, and key k sits in slot m_leaves + k.
    // With 5 keys there are 8 leaves and key 3 is in slot 11; the padding leaves stay vacant and
    // so never lower a minimum.
    m_tree.assign(2 * static_cast<std::size_t>(m_leaves), kVacant);
}

void FrontMinimumIndex::Set(uint32_t key, int32_t value) {
    assert(key < m_count && "front key out of range");
    std::size_t i = m_leaves + key;
    m_tree[i] = value;
    for (i /= 2; i >= 1; i /= 2) {
        const int32_t m = std::min(m_tree[2 * i], m_tree[2 * i + 1]);
        if (m_tree[i] == m) break;  // the minima above cannot change either
        m_tree[i] = m;
    }
}

uint32_t FrontMinimumIndex::FirstAtOrAfter(uint32_t from, int32_t value) const {
    if (from >= m_count) return kNone;
    // Climb from the leaf until a subtree to the right of the path holds the
    // value, then descend into its leftmost such leaf.
    std::size_t i = m_leaves + from;
    if (m_tree[i] == value) return from;
    while (i > 1) {
        // An even slot is a left child, so i + 1 covers the keys just after it. From key 2 of 8
        // leaves with the value at key 5, the climb goes 10, 5, 2, steps over to 3 and descends 6,
        // 13, which is key 5.
        if ((i & 1) == 0 && m_tree[i + 1] <= value) {
            i = i + 1;
            while (i < m_leaves) i = m_tree[2 * i] <= value ? 2 * i : 2 * i + 1;
            return static_cast<uint32_t>(i - m_leaves);
        }
        i /= 2;
    }
    return kNone;
}

uint32_t FrontMinimumIndex::FirstMinimumFrom(uint32_t start) const {
    const int32_t m = Minimum();
    if (m == kVacant) return kNone;
    // No value lies below the minimum, so "<= m" in the descent finds m.
    const uint32_t k = FirstAtOrAfter(start, m);
    // The second search wraps round to the keys before start.
    return k != kNone ? k : FirstAtOrAfter(0, m);
}

// ---------------------------------------------------------------------------
// FrontEdgeGrid

void FrontEdgeGrid::Reset(float x0, float y0, float x1, float y1, double cell,
                          std::size_t maxCells) {
    const double w = static_cast<double>(x1) - x0;
    const double h = static_cast<double>(y1) - y0;
    maxCells = std::max<std::size_t>(maxCells, 1);
    m_nx = 1;
    m_ny = 1;
    m_inverse = 0.0;  // one cell
    // Written so that NaN fails too and leaves the single cell set above.
    if (w >= 0.0 && h >= 0.0 && w <= 1e30 && h <= 1e30) {
        if (!(cell > 0.0) || !(cell <= 1e30)) cell = std::max(w, h);
        if (cell > 0.0) {
            // Enlarge the cells until the grid fits the budget.
            for (;;) {
                // With w = 10, h = 4, cell 1 and a budget of 30, 11 x 5 is too many; cell 1.5
                // gives 7 x 3. The loop ends because a cell larger than both sides yields 1 x 1.
                const double nx = std::floor(w / cell) + 1.0;
                const double ny = std::floor(h / cell) + 1.0;
                if (nx * ny <= static_cast<double>(maxCells)) {
                    m_nx = static_cast<int32_t>(nx);
                    m_ny = static_cast<int32_t>(ny);
                    m_inverse = 1.0 / cell;
                    break;
                }
                cell *= 1.5;
            }
        }
    }
    m_x0 = x0;
    m_y0 = y0;
    m_head.assign(static_cast<std::size_t>(m_nx) * m_ny, -1);
    m_entries.clear();
    m_free = -1;
}

int32_t FrontEdgeGrid::CellX(float x) const {
    const double c = std::floor((static_cast<double>(x) - m_x0) * m_inverse);
    if (!(c > 0.0)) return 0;  // also NaN
    // Clamped while still a double, since converting an out-of-range value to int32_t is
    // undefined.
    return c >= m_nx - 1 ? m_nx - 1 : static_cast<int32_t>(c);
}

int32_t FrontEdgeGrid::CellY(float y) const {
    const double c = std::floor((static_cast<double>(y) - m_y0) * m_inverse);
    if (!(c > 0.0)) return 0;
    return c >= m_ny - 1 ? m_ny - 1 : static_cast<int32_t>(c);
}

void FrontEdgeGrid::Insert(uint32_t key, float ax, float ay, float bx, float by) {
    const int32_t cx0 = CellX(std::min(ax, bx)), cx1 = CellX(std::max(ax, bx));
    const int32_t cy0 = CellY(std::min(ay, by)), cy1 = CellY(std::max(ay, by));
    for (int32_t cy = cy0; cy <= cy1; ++cy) {
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            int32_t& head = m_head[static_cast<std::size_t>(cy) * m_nx + cx];
            int32_t e = m_free;
            if (e >= 0) {
                m_free = m_entries[e].next;
            } else {
                e = static_cast<int32_t>(m_entries.size());
                m_entries.push_back({});
            }
            // Links are indices, so they survive a reallocation of m_entries.
            m_entries[e] = Entry{key, head};
            head = e;
        }
    }
}

void FrontEdgeGrid::Remove(uint32_t key, float ax, float ay, float bx, float by) {
    const int32_t cx0 = CellX(std::min(ax, bx)), cx1 = CellX(std::max(ax, bx));
    const int32_t cy0 = CellY(std::min(ay, by)), cy1 = CellY(std::max(ay, by));
    for (int32_t cy = cy0; cy <= cy1; ++cy) {
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
            // Pointing at the link itself makes unlinking the first entry the same as unlinking a
            // later one.
            int32_t* link = &m_head[static_cast<std::size_t>(cy) * m_nx + cx];
            while (*link >= 0 && m_entries[*link].key != key) link = &m_entries[*link].next;
            assert(*link >= 0 && "front edge missing from its grid cell");
            if (*link < 0) continue;
            const int32_t e = *link;
            *link = m_entries[e].next;
            m_entries[e].next = m_free;
            m_free = e;
        }
    }
}

std::size_t FrontEdgeGrid::Bytes() const {
    return m_head.capacity() * sizeof(int32_t) + m_entries.capacity() * sizeof(Entry);
}

}  // namespace MeshSpace::detail
