#include "post/point_location.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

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

DerivativeSums NodalDerivativeSums(const FieldPoint& node, const HalfEdge* ring, int limit) {
    DerivativeSums sums;
    if (ring == nullptr) return sums;
    const HalfEdge* h = ring;
    int steps = 0;
    do {
        const FieldPoint* n = h->EndNode();
        if (n != nullptr) {
            const float dx = n->x - node.x, dy = n->y - node.y;
            const float r2 = dx * dx + dy * dy;
            if (r2 > 0.0f) {
                const float r3 = r2 * std::sqrt(r2);
                const float du = n->V[0] - node.V[0], dv = n->V[1] - node.V[1];
                sums.s[0] += dx * dx / r3;
                sums.s[1] += dy * dy / r3;
                sums.s[2] += dx * dy / r3;
                sums.s[3] += dx * du / r3;
                sums.s[4] += dy * du / r3;
                sums.s[5] += dx * dv / r3;
                sums.s[6] += dy * dv / r3;
            }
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
        if (k >= doc.m_BoundarySource.size()) continue;
        const BoundarySource& src = doc.m_BoundarySource[k];
        if (src.tip == nullptr) continue;
        if (src.inner == 0) {
            for (int c = 0; c < 3; ++c) src.tip->T[c] = slot.point.T[c];
            continue;
        }
        PostEdge& edge = *src.tip->edge;
        if (src.inner < 0 || static_cast<std::size_t>(src.inner) >= edge.nodes.size()) continue;
        EdgeNode& node = edge.nodes[static_cast<std::size_t>(src.inner)];
        const bool farSide = src.tip->side == 1 && (edge.flags & PostEdge::kTwoSided) != 0;
        float* target = farSide ? node.farT : node.point.T;
        for (int c = 0; c < 3; ++c) target[c] = slot.point.T[c];
    }
}

void RecoverSharedDerivatives(ShowDoc& doc) {
    const double L = doc.GetUnitsPerMetre();
    // The record each boundary node's sums are pooled under: the vertex
    // (all blocks around it) unless it is multi-valued, an edge node of an
    // edge that is not two-sided (both blocks beside it); otherwise the
    // block's own side alone.
    const auto keyOf = [](const BoundarySource& src) -> const void* {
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
    };
    const auto validSource = [](const BoundarySource& src) {
        if (src.tip == nullptr || src.tip->edge == nullptr) return false;
        if (src.inner == 0) return true;
        return src.inner > 0 && static_cast<std::size_t>(src.inner) < src.tip->edge->nodes.size();
    };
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
                if (!validSource(src)) continue;
                const void* key = keyOf(src);
                if (pass == 0) {
                    const FieldPoint& p = doc.m_Boundary[k].point;
                    pooled[key].Add(NodalDerivativeSums(p, p.link, limit));
                    continue;
                }
                float t[3];
                SolveDerivativeSums(pooled[key], L, t);
                if (src.inner == 0) {
                    std::copy(t, t + 3, src.tip->T);
                    std::copy(t, t + 3, src.tip->vertex->point.T);
                    continue;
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
        }
    }
}

void RecoverLayerDerivatives(ShowDoc& doc) {
    if (doc.GetFieldKind() != 0) return;
    // Each block's own fit in document order, its ring built from the
    // records as the blocks before left them; then the shared nodes' pooled
    // fit over every block.
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        doc.BuildBoundaryRing(block);
        doc.SetCurrentBlock(&block);
        RecoverBlockDerivatives(doc, block);
    }
    RecoverSharedDerivatives(doc);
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
