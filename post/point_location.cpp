#include "post/point_location.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "post/local_values.h"
#include "post/post_geometry.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

struct TriangleCorners {
    const FieldPoint* p0;
    const FieldPoint* p1;
    const FieldPoint* p2;
};

TriangleCorners CornersOf(const HalfEdge* triangle) {
    const HalfEdge* h1 = NextInTriangle(triangle);
    const HalfEdge* h2 = NextInTriangle(h1);
    return TriangleCorners{triangle->node, h1->node, h2->node};
}

// Linear interpolation of one nodal quantity, single precision:
// q0 + ((e1 x d)(q2 - q0) - (d.y e2.x - d.x e2.y)(q1 - q0)) / D.
struct Interpolator {
    float dx, dy, e1x, e1y, e2x, e2y, D;

    Interpolator(const TriangleCorners& c, float x, float y)
        : dx(x - c.p0->x),
          dy(y - c.p0->y),
          e1x(c.p1->x - c.p0->x),
          e1y(c.p1->y - c.p0->y),
          e2x(c.p2->x - c.p0->x),
          e2y(c.p2->y - c.p0->y),
          D(e1x * e2y - e1y * e2x) {}

    float operator()(float q0, float q1, float q2) const {
        if (D == 0.0f) return q0;
        return q0 + ((e1x * dy - e1y * dx) * (q2 - q0) - (dy * e2x - dx * e2y) * (q1 - q0)) / D;
    }
};

}  // namespace

bool IsPointInTriangle(const HalfEdge* triangle, float x, float y) {
    const TriangleCorners c = CornersOf(triangle);
    const FieldPoint* n[3] = {c.p0, c.p1, c.p2};
    double ax[3], ay[3];
    for (int i = 0; i < 3; ++i) {
        ax[i] = double(n[i]->x) - x;
        ay[i] = double(n[i]->y) - y;
    }
    double cr[3];
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        cr[i] = ax[i] * ay[j] - ay[i] * ax[j];
    }
    if (cr[0] < 0.0 || cr[1] < 0.0 || cr[2] < 0.0) return false;
    if (cr[0] > 0.0 && cr[1] > 0.0 && cr[2] > 0.0) return true;
    for (int i = 0; i < 3; ++i) {
        if (cr[i] != 0.0) continue;
        const FieldPoint* a = n[i];
        const FieldPoint* b = n[(i + 1) % 3];
        return b->x < a->x || (b->x == a->x && a->y > b->y);
    }
    return false;
}

float Triangle::InterpolateValue(const HalfEdge* triangle, float x, float y) {
    const TriangleCorners c = CornersOf(triangle);
    return Interpolator(c, x, y)(c.p0->U, c.p1->U, c.p2->U);
}

float Triangle::InterpolateValue2(const HalfEdge* triangle, float x, float y) {
    const TriangleCorners c = CornersOf(triangle);
    return Interpolator(c, x, y)(c.p0->dUdt, c.p1->dUdt, c.p2->dUdt);
}

FloatPoint Triangle::InterpolatePair(const HalfEdge* triangle, float x, float y) {
    const TriangleCorners c = CornersOf(triangle);
    const Interpolator f(c, x, y);
    return FloatPoint{f(c.p0->V[0], c.p1->V[0], c.p2->V[0]), f(c.p0->V[1], c.p1->V[1], c.p2->V[1])};
}

void Triangle::InterpolateTriple(const HalfEdge* triangle, float x, float y, float out[3]) {
    const TriangleCorners c = CornersOf(triangle);
    const Interpolator f(c, x, y);
    for (int i = 0; i < 3; ++i) out[i] = f(c.p0->T[i], c.p1->T[i], c.p2->T[i]);
}

void PointRecord::FillAt(FieldPoint& record, const HalfEdge* triangle, float x, float y) {
    record.flags &= static_cast<std::uint8_t>(~0x07u);
    record.x = x;
    record.y = y;
    record.U = Triangle::InterpolateValue(triangle, x, y);
    record.dUdt = Triangle::InterpolateValue2(triangle, x, y);
    record.offset = 0;
    record.number = 0;
    const FloatPoint v = Triangle::InterpolatePair(triangle, x, y);
    record.V[0] = v.x;
    record.V[1] = v.y;
    Triangle::InterpolateTriple(triangle, x, y, record.T);
    record.link = const_cast<HalfEdge*>(triangle);
}

bool FillPointRecord(ShowDoc& doc, float x, float y, FieldPoint& record, PostBlock& block) {
    const HalfEdge* triangle = FindTriangleInBlock(block, FloatPoint{x, y});
    if (triangle == nullptr) return false;
    record.flags &= static_cast<std::uint8_t>(~0x07u);
    record.x = x;
    record.y = y;
    record.U = Triangle::InterpolateValue(triangle, x, y);
    record.dUdt = Triangle::InterpolateValue2(triangle, x, y);
    record.offset = 0;
    record.number = 0;
    const FloatPoint v = Triangle::InterpolatePair(triangle, x, y);
    record.V[0] = v.x;
    record.V[1] = v.y;
    if (doc.GetFieldKind() == 0) Triangle::InterpolateTriple(triangle, x, y, record.T);
    return true;
}

bool LocatePoint(ShowDoc& doc, float x, float y, FieldPoint& record, PostBlock** blockOut) {
    const FloatPoint p{x, y};
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved() || block.ring == nullptr) continue;
        if (BlockContainsPoint(block, p) < 0) continue;
        doc.BuildBoundaryRing(block);
        // A point in a hole of the block's outer ring has no triangle here;
        // the search goes on with the blocks after it.
        if (!FillPointRecord(doc, x, y, record, block)) continue;
        doc.SetCurrentBlock(&block);
        if (blockOut != nullptr) *blockOut = &block;
        return true;
    }
    return false;
}

LocalValues GetLocalValuesAt(ShowDoc& doc, float x, float y, FieldPoint* recordOut,
                             PostBlock** blockOut) {
    FieldPoint record;
    PostBlock* block = nullptr;
    if (!LocatePoint(doc, x, y, record, &block)) {
        LocalValues none;
        none.Fill(kNoValue);
        return none;
    }
    if (recordOut != nullptr) *recordOut = record;
    if (blockOut != nullptr) *blockOut = block;
    return ComputeLocalValues(doc, record);
}

NodeValue* TriangleNodeValues(ShowDoc& doc, NodeValue out[3], HalfEdge* triangle, int code) {
    HalfEdge* h = triangle;
    for (int i = 0; i < 3; ++i) {
        h->side |= HalfEdge::kRenderMark;
        const FieldPoint& node = *h->node;
        out[i].x = node.x;
        out[i].y = node.y;
        out[i].value = static_cast<float>(EvaluateLocalQuantity(doc, code, node, 0.0f, 0.0f));
        h = NextInTriangle(h);
    }
    return out;
}

namespace {

// The seven terms neighbour `n` adds to the sums of `node`; false when the
// two lie on one spot (no term). Every term is a product of two differences
// between the nodes over a function of their distance, so it is the same,
// bit for bit, seen from either node: a - b is exactly -(b - a), and negating
// both factors of a product leaves it as it was. Only a zero term's sign can
// differ, and a sum that starts at +0 comes out the same whichever zero is
// added to it.
bool NeighbourTerms(const FieldPoint& node, const FieldPoint& n, float t[7]) {
    const float dx = n.x - node.x, dy = n.y - node.y;
    const float r2 = dx * dx + dy * dy;
    if (!(r2 > 0.0f)) return false;
    const float r3 = r2 * std::sqrt(r2);
    const float du = n.V[0] - node.V[0], dv = n.V[1] - node.V[1];
    t[0] = dx * dx / r3;
    t[1] = dy * dy / r3;
    t[2] = dx * dy / r3;
    t[3] = dx * du / r3;
    t[4] = dy * du / r3;
    t[5] = dx * dv / r3;
    t[6] = dy * dv / r3;
    return true;
}

void AddTerms(DerivativeSums& sums, const float t[7]) {
    for (int i = 0; i < 7; ++i) sums.s[i] += t[i];
}

// The terms of every mesh edge of one block, taken once for the two nodes
// it joins (NeighbourTerms gives both the same bits), valid while the
// block's ring stays as it was built and its nodes keep their positions and
// vectors.
class BlockEdgeTerms {
  public:
    void Take(const PostBlock& block) {
        m_edges = block.meshEdges.data();
        m_count = block.meshEdges.size();
        m_terms.resize(m_count);
        for (std::size_t e = 0; e < m_count; ++e) {
            const FieldPoint* a = m_edges[e].half[0].node;
            const FieldPoint* b = m_edges[e].half[1].node;
            Terms& terms = m_terms[e];
            terms.adds = a != nullptr && b != nullptr && NeighbourTerms(*a, *b, terms.t);
        }
    }

    // NodalDerivativeSums(node, ring, limit), from the edges' terms where
    // the ring's half is one of the block's and starts at `node`.
    DerivativeSums Sums(const FieldPoint& node, const HalfEdge* ring, int limit) const {
        DerivativeSums sums;
        if (ring == nullptr) return sums;
        const HalfEdge* h = ring;
        int steps = 0;
        do {
            const std::size_t e = EdgeOf(h);
            if (e < m_count && h->node == &node) {
                if (m_terms[e].adds) AddTerms(sums, m_terms[e].t);
            } else if (const FieldPoint* n = h->EndNode(); n != nullptr) {
                float t[7];
                if (NeighbourTerms(node, *n, t)) AddTerms(sums, t);
            }
            h = h->next;
        } while (h != nullptr && h != ring && ++steps < limit);
        return sums;
    }

  private:
    struct Terms {
        float t[7];
        bool adds;
    };

    // The index of the block's mesh edge that holds `h`; m_count for a half
    // that is not one of the block's.
    std::size_t EdgeOf(const HalfEdge* h) const {
        const auto base = reinterpret_cast<std::uintptr_t>(m_edges);
        const auto at = reinterpret_cast<std::uintptr_t>(h);
        if (m_count == 0 || at < base) return m_count;
        const std::size_t e = (at - base) / sizeof(MeshEdge);
        if (e >= m_count || &m_edges[e].half[h->side & HalfEdge::kSecond] != h) return m_count;
        return e;
    }

    const MeshEdge* m_edges = nullptr;
    std::size_t m_count = 0;
    std::vector<Terms> m_terms;
};

}  // namespace

DerivativeSums NodalDerivativeSums(const FieldPoint& node, const HalfEdge* ring, int limit) {
    DerivativeSums sums;
    if (ring == nullptr) return sums;
    const HalfEdge* h = ring;
    int steps = 0;
    do {
        if (const FieldPoint* n = h->EndNode(); n != nullptr) {
            float t[7];
            if (NeighbourTerms(node, *n, t)) AddTerms(sums, t);
        }
        h = h->next;
    } while (h != nullptr && h != ring && ++steps < limit);
    return sums;
}

void SolveDerivativeSums(const DerivativeSums& sums, double unitsPerMetre, float out[3]) {
    const double sxx = sums.s[0], syy = sums.s[1], sxy = sums.s[2];
    const double sxu = sums.s[3], syu = sums.s[4], sxv = sums.s[5], syv = sums.s[6];
    const double det = sxx * syy - sxy * sxy;
    // Neighbours all on one line give no gradient across it.
    if (!(std::fabs(det) > 1e-12 * (sxx * syy)) || det == 0.0) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    const double L = unitsPerMetre;
    out[0] = float(L * (syy * sxu - sxy * syu) / det);
    out[1] = float(L * (sxx * syv - sxy * sxv) / det);
    out[2] = float(L * (sxx * syu + syy * sxv - sxy * (sxu + syv)) / (2 * det));
}

namespace {

// The record each boundary node's sums are pooled under: the vertex (all
// blocks around it) unless it is multi-valued, an edge node of an edge that
// is not two-sided (both blocks beside it); otherwise the block's own side
// alone.
const void* PoolKeyOf(const BoundarySource& src) {
    if (src.inner == 0) {
        const PostVertex* v = src.tip->vertex;
        if (v != nullptr && (v->flags & PostVertex::kMultiValued) == 0) return v;
        return src.tip;
    }
    const PostEdge& edge = *src.tip->edge;
    const EdgeNode* node = &edge.nodes[static_cast<std::size_t>(src.inner)];
    if ((edge.flags & PostEdge::kTwoSided) == 0) return node;
    return src.tip->side == 0 ? static_cast<const void*>(&node->point)
                              : static_cast<const void*>(node->farT);
}

bool IsPoolableSource(const BoundarySource& src) {
    if (src.tip == nullptr || src.tip->edge == nullptr) return false;
    if (src.inner == 0) return true;
    return src.inner > 0 && static_cast<std::size_t>(src.inner) < src.tip->edge->nodes.size();
}

// Writes a pooled tensor to the records a boundary node was copied from.
void WritePooledTensor(const BoundarySource& src, const float t[3]) {
    if (src.inner == 0) {
        std::copy(t, t + 3, src.tip->T);
        std::copy(t, t + 3, src.tip->vertex->point.T);
        return;
    }
    PostEdge& edge = *src.tip->edge;
    EdgeNode& node = edge.nodes[static_cast<std::size_t>(src.inner)];
    if ((edge.flags & PostEdge::kTwoSided) == 0) {
        std::copy(t, t + 3, node.point.T);
        std::copy(t, t + 3, node.farT);
    } else {
        std::copy(t, t + 3, src.tip->side == 1 ? node.farT : node.point.T);
    }
}

// Writes a block's own fit of boundary node k to the record on the block's
// side it was copied from.
void WriteOwnTensor(ShowDoc& doc, std::size_t k, const float t[3]) {
    if (k >= doc.m_BoundarySource.size()) return;
    const BoundarySource& src = doc.m_BoundarySource[k];
    if (src.tip == nullptr) return;
    if (src.inner == 0) {
        for (int c = 0; c < 3; ++c) src.tip->T[c] = t[c];
        return;
    }
    PostEdge& edge = *src.tip->edge;
    if (src.inner < 0 || static_cast<std::size_t>(src.inner) >= edge.nodes.size()) return;
    EdgeNode& node = edge.nodes[static_cast<std::size_t>(src.inner)];
    const bool farSide = src.tip->side == 1 && (edge.flags & PostEdge::kTwoSided) != 0;
    float* target = farSide ? node.farT : node.point.T;
    for (int c = 0; c < 3; ++c) target[c] = t[c];
}

}  // namespace

void RecoverBlockDerivatives(ShowDoc& doc, PostBlock& block) {
    const double L = doc.GetUnitsPerMetre();
    const int limit = static_cast<int>(block.meshEdges.size()) * 2 + 2;
    // Inner nodes: their rings lie in the block.
    for (FieldPoint& node : block.inner) {
        SolveDerivativeSums(NodalDerivativeSums(node, node.link, limit), L, node.T);
    }
    // Boundary nodes: this block's side of the node; the tensor goes to the
    // record the ring was copied from, on this block's side.
    const std::size_t count = std::min<std::size_t>(block.boundaryCount, doc.m_Boundary.size());
    for (std::size_t k = 0; k < count; ++k) {
        EdgeNode& slot = doc.m_Boundary[k];
        SolveDerivativeSums(NodalDerivativeSums(slot.point, slot.point.link, limit), L,
                            slot.point.T);
        WriteOwnTensor(doc, k, slot.point.T);
    }
}

void RecoverSharedDerivatives(ShowDoc& doc) {
    const double L = doc.GetUnitsPerMetre();
    std::unordered_map<const void*, DerivativeSums> pooled;
    for (int pass = 0; pass < 2; ++pass) {
        for (PostBlock& block : doc.m_Blocks) {
            if (!block.IsSolved() || block.ring == nullptr) continue;
            doc.BuildBoundaryRing(block);
            const int limit = static_cast<int>(block.meshEdges.size()) * 2 + 2;
            const std::size_t count =
                std::min({std::size_t{block.boundaryCount}, doc.m_Boundary.size(),
                          doc.m_BoundarySource.size()});
            for (std::size_t k = 0; k < count; ++k) {
                const BoundarySource& src = doc.m_BoundarySource[k];
                if (!IsPoolableSource(src)) continue;
                const void* key = PoolKeyOf(src);
                if (pass == 0) {
                    const FieldPoint& p = doc.m_Boundary[k].point;
                    pooled[key].Add(NodalDerivativeSums(p, p.link, limit));
                    continue;
                }
                float t[3];
                SolveDerivativeSums(pooled[key], L, t);
                WritePooledTensor(src, t);
            }
        }
    }
}

void RecoverLayerDerivatives(ShowDoc& doc) {
    if (doc.GetFieldKind() != 0) return;
    // The outcome is that of each block's own fit in document order (its
    // ring built from the records as the blocks before left them) followed
    // by the shared nodes' fit pooled over every block
    // (RecoverBlockDerivatives, then RecoverSharedDerivatives), in one walk
    // of the blocks: a node's sums read positions and vectors alone, never
    // a tensor, so they are those the pooling would take again from the
    // same ring; a pooled node's own fit is skipped, as the pooled one
    // overwrites it; each pooled record is solved once, as every occurrence
    // solves the same sums; and the pooled tensors are written in the
    // pooling's order, so that a record more than one pool writes (a
    // multi-valued vertex's own point) keeps the last one the pooling
    // order writes.
    const double L = doc.GetUnitsPerMetre();
    std::unordered_map<const void*, std::uint32_t> poolOf;
    std::vector<DerivativeSums> pools;
    struct PooledWrite {
        std::uint32_t pool;
        BoundarySource src;
    };
    std::vector<PooledWrite> writes;
    BlockEdgeTerms terms;
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        doc.BuildBoundaryRing(block);
        doc.SetCurrentBlock(&block);
        terms.Take(block);
        const int limit = static_cast<int>(block.meshEdges.size()) * 2 + 2;
        for (FieldPoint& node : block.inner)
            SolveDerivativeSums(terms.Sums(node, node.link, limit), L, node.T);
        // A block without a ring is not pooled; its nodes keep its own fit.
        const bool pooledBlock = block.ring != nullptr;
        const std::size_t count = std::min<std::size_t>(block.boundaryCount, doc.m_Boundary.size());
        if (pooledBlock && poolOf.empty()) {
            poolOf.reserve(2 * count);
            pools.reserve(count);
            writes.reserve(2 * count);
        }
        for (std::size_t k = 0; k < count; ++k) {
            EdgeNode& slot = doc.m_Boundary[k];
            const DerivativeSums sums = terms.Sums(slot.point, slot.point.link, limit);
            if (pooledBlock && k < doc.m_BoundarySource.size() &&
                IsPoolableSource(doc.m_BoundarySource[k])) {
                const BoundarySource& src = doc.m_BoundarySource[k];
                const auto [at, added] =
                    poolOf.try_emplace(PoolKeyOf(src), static_cast<std::uint32_t>(pools.size()));
                if (added) pools.emplace_back();
                pools[at->second].Add(sums);
                writes.push_back(PooledWrite{at->second, src});
                continue;
            }
            SolveDerivativeSums(sums, L, slot.point.T);
            WriteOwnTensor(doc, k, slot.point.T);
        }
    }
    std::vector<std::array<float, 3>> solved(pools.size());
    for (std::size_t i = 0; i < pools.size(); ++i)
        SolveDerivativeSums(pools[i], L, solved[i].data());
    for (const PooledWrite& w : writes) WritePooledTensor(w.src, solved[w.pool].data());
}

void InstallDerivativeSteps() {
    static const bool installed = [] {
        LayerSteps& steps = GetLayerSteps();
        auto previous = std::move(steps.derivatives);
        steps.derivatives = [previous](ShowDoc& doc) {
            RecoverLayerDerivatives(doc);
            if (previous) previous(doc);
        };
        return true;
    }();
    (void)installed;
}

}  // namespace ShowSpace
