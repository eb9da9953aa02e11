/*
 * Turns the AC results of a document into plain geometry for a picture sink and works out the
 * settings such a picture starts from. Each layer runs over the visible solved blocks, evaluates
 * nodal records with the block's material and a context carrying the phase, and passes polygons,
 * lines or arrows to the sink. The default settings rest on a scan of value ranges over the same
 * kind of block walk, so colour ranges, isoline step and arrow scales follow what is visible. A
 * layer that cannot be drawn leaves a status behind and the next layers still run.
 */
#include "post/eddy/ac_field_picture.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "base/numeric.h"
#include "post/contour_integration.h"
#include "post/eddy/field_evaluator.h"
#include "post/eddy/harmonic_results.h"
#include "post/field_levels.h"
#include "post/local_values.h"
#include "post/post_mesh.h"

namespace ShowSpaceEddy {

using ShowSpace::FieldPoint;
using ShowSpace::PictureStatus;
using ShowSpace::PostBlock;

namespace {

// An empty rectangle means no restriction, so the block passes. Both rectangles are normalized
// first, because the intersection needs ordered corners. A positive grow widens the block on all
// four sides: bounds 0 to 10 with grow 1 are tested as -1 to 11.
bool AcBlockVisible(const PostBlock& block, const FloatRect& visible, double grow = 0.0) {
    if (visible.IsEmpty()) return true;
    FloatRect a = block.bounds, b = visible;
    a.Normalize();
    b.Normalize();
    const float g = static_cast<float>(grow);
    a = {a.x0 - g, a.y0 - g, a.x1 + g, a.y1 + g};
    return !FloatRect::Intersect(a, b).IsEmpty();
}

// Every triangle of a visible solved block with the block made current.
template <class Fn>
bool ForEachVisibleBlock(ShowDoc& doc, const AcPictureRequest& request, double grow, Fn&& fn) {
    // The stop callback is polled only after a block has passed the filter, and an empty callback
    // is never called. False tells the caller that the layer is incomplete; blocks already handed
    // to fn stay drawn.
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved() || !AcBlockVisible(block, request.visible, grow)) continue;
        if (request.stop && request.stop()) return false;
        fn(block);
    }
    return true;
}

// A quarter turn of the pair without trigonometry: (1, 0) becomes (0, 1), and turning again gives
// (-1, 0).
Phase Quadrature(Phase p) { return {-p.s, p.c}; }

struct AcTriangleValues {
    ShowSpace::ValuePoint corner[3];
};

}  // namespace

std::array<double, 2> AcVectorAt(const AcContext& ctx, const AcMaterial& mat,
                                 const FieldPoint& point, int kind) {
    // The phasors are computed once for the point and each case only reduces them to the phase. A
    // kind the problem does not have ends as a zero vector, not as an error, so callers check
    // VectorPeakCode first.
    const PointPhasors f = FieldEvaluator::PhasorsOf(ctx, mat, FieldEvaluator::PointOf(point));
    const Phase ph = ctx.phase;
    const auto at = [&](const CVector& v) { return InstantaneousVector(v, ph); };
    if (ctx.problemKind == 6) {
        switch (kind) {
            case 0:
                return at(f.V);
            case 1:
                return at(f.KV);
            case 2:
            case 3: {
                // A block that neither conducts nor has a source gets an exact zero force, before
                // any product is formed.
                if (kind == 3 && !mat.conducting && !mat.hasSource) return {0.0, 0.0};
                // s z × a: (-s a_y, s a_x) of the instantaneous values.
                const double s = Instantaneous(kind == 2 ? f.ez : f.j, ph);
                const auto a = at(kind == 2 ? f.KV : f.V);
                // Turns a by 90 degrees counter-clockwise and scales it by s: s = 2 and a = (3, 4)
                // give (-8, 6). Both factors are already instantaneous, so the product keeps its
                // double-frequency swing instead of being an average.
                return {-s * a[1], s * a[0]};
            }
            default:
                return {0.0, 0.0};
        }
    }
    if (ctx.problemKind == 8) {
        switch (kind) {
            case 0:
                return at(f.V);
            case 1:
                return at(f.KV);
            case 2:
                return at(f.jc);
            case 3:
                return at(f.jd);
            case 4:
                return at(f.jt);
            default:
                return {0.0, 0.0};
        }
    }
    return {0.0, 0.0};
}

int VectorPeakCode(int problemKind, int vectorKind) {
    static const int kMagnetic[4] = {8, 17, 41, 50};
    static const int kConduction[5] = {8, 17, 26, 35, 44};
    // The bounds test also protects callers: the picture indexes vectorScale with the same kind
    // only after this function has answered a code that is not -1.
    if (problemKind == 6 && vectorKind >= 0 && vectorKind < 4) return kMagnetic[vectorKind];
    if (problemKind == 8 && vectorKind >= 0 && vectorKind < 5) return kConduction[vectorKind];
    return -1;
}

std::bitset<kLocalValueCount> OfferedAcCodes(const ShowDoc& doc) {
    std::bitset<kLocalValueCount> offered;
    const int kind = doc.GetProblemKind();
    for (int code = 0; code < kLocalValueCount; ++code) {
        // Codes without a shape in this problem kind are dropped before any block is asked. For
        // the others a single solved block that has the value is enough, hence the break below.
        if (ShapeOf(SplitLocalValueCode(code, kind).q, kind) == QuantityShape::None) continue;
        for (const PostBlock& block : doc.m_Blocks)
            if (block.IsSolved() && !FieldEvaluator::IsValueUnavailable(doc, code, &block)) {
                offered.set(static_cast<std::size_t>(code));
                break;
            }
    }
    return offered;
}

AcValueRanges ComputeAcValueRanges(ShowDoc& doc, const FloatRect& visible) {
    AcValueRanges r;
    // The limits start inverted, so the first value replaces both. A code that no visible block
    // offers keeps lo above hi, which is how DefaultAcPictureSettings recognises a missing
    // potential.
    std::fill(std::begin(r.lo), std::end(r.lo), FLT_MAX);
    std::fill(std::begin(r.hi), std::end(r.hi), -FLT_MAX);
    const AcContext ctx = FieldEvaluator::ContextOf(doc);
    AcPictureRequest request;
    request.visible = visible;
    ForEachVisibleBlock(doc, request, 0.0, [&](PostBlock& block) {
        const AcMaterial mat = FieldEvaluator::MaterialOf(doc, &block);
        // Availability depends on the block and not on the node, so it is settled once here rather
        // than for every node.
        bool available[kLocalValueCount];
        for (int c = 0; c < kLocalValueCount; ++c)
            available[c] = !FieldEvaluator::IsValueUnavailable(doc, c, &block);
        std::unordered_map<const FieldPoint*, bool> seen;
        ShowSpace::WalkBlockTriangles(
            doc, block,
            [&](PostBlock&, const FieldPoint& a, const FieldPoint& b, const FieldPoint& c) {
                for (const FieldPoint* p : {&a, &b, &c}) {
                    // Triangles share corner nodes; the record's address marks one as done. This
                    // needs an address to stand for the same node throughout the walk of a block.
                    if (!seen.emplace(p, true).second) continue;
                    const FieldEvaluator::Record v =
                        FieldEvaluator::LocalValues(ctx, mat, FieldEvaluator::PointOf(*p));
                    for (int k = 0; k < kLocalValueCount; ++k) {
                        if (!available[k]) continue;
                        // A NaN compares false in both calls and leaves the limits as they were.
                        r.lo[k] = std::min(r.lo[k], v[static_cast<std::size_t>(k)]);
                        r.hi[k] = std::max(r.hi[k], v[static_cast<std::size_t>(k)]);
                    }
                }
            });
    });
    return r;
}

AcPictureSettings DefaultAcPictureSettings(ShowDoc& doc, const FloatRect& visible) {
    AcPictureSettings s;
    const AcValueRanges ranges = ComputeAcValueRanges(doc, visible);
    for (int k = 0; k < kLocalValueCount; ++k) {
        float lo = ranges.lo[k], hi = ranges.hi[k];
        ShowSpace::NiceRange(lo, hi);
        // A range NiceRange leaves empty (a value far larger than its
        // rounding step) is opened around the value.
        if (!(hi > lo)) {
            // The pad is a thousandth of the value but at least 0.001: a constant 5000 becomes
            // 4995 to 5005, and a constant 0 becomes -0.001 to 0.001. Without the floor a zero
            // value would keep an empty range.
            const float pad = std::max(std::fabs(lo) * 1e-3f, 1e-3f);
            lo -= pad;
            hi += pad;
        }
        s.range[k][0] = lo;
        s.range[k][1] = hi;
    }
    FloatRect extent = visible.IsEmpty() ? doc.GetExtent() : visible;
    extent.Normalize();
    const double width = static_cast<double>(extent.x1) - extent.x0;
    // A visible width of 8 gives a step of 0.4. A width of zero falls back to 1, and the next line
    // catches a step that became zero when narrowed to float; the arrow grid divides by it.
    s.gridStep = width > 0.0 ? static_cast<float>(RoundToOneDigit(0.05 * width)) : 1.0f;
    if (!(s.gridStep > 0.0f)) s.gridStep = 1.0f;
    // Taken in double, since the difference of the untouched limits would overflow a float. The
    // ordering test below then sends a potential found nowhere to step 1; a spread of 2 gives a
    // step of 0.1.
    const double spread = static_cast<double>(ranges.hi[0]) - ranges.lo[0];
    s.isolineStep = (ranges.hi[0] >= ranges.lo[0] && spread > 0.0 && std::isfinite(spread))
                        ? static_cast<float>(RoundToOneDigit(0.05 * spread))
                        : 1.0f;
    if (!(s.isolineStep > 0.0f)) s.isolineStep = 1.0f;
    for (int j = 0; j < kAcVectorKinds; ++j) {
        const int code = VectorPeakCode(doc.GetProblemKind(), j);
        // The untouched limit -FLT_MAX fails the first comparison, so a code found nowhere counts
        // as having no size.
        const double peak = code >= 0 && ranges.hi[code] > 0.0f && ranges.hi[code] < FLT_MAX
                                ? std::fabs(double(ranges.hi[code]))
                                : 0.0;
        // The scale is in grid steps per unit of value, and the picture multiplies it by the grid
        // step. A peak of 0.5 gives 3, so the largest arrow is 0.5 * 3 = 1.5 steps long, and stays
        // in proportion when the user changes the step.
        s.vectorScale[j] = static_cast<float>(RoundToOneDigit(peak > 0.0 ? 1.5 / peak : 1.0));
        if (!(s.vectorScale[j] > 0.0f) || !std::isfinite(s.vectorScale[j])) s.vectorScale[j] = 1.0f;
    }
    return s;
}

ShowSpace::PictureStatus BuildAcFieldPicture(ShowDoc& doc, const AcPictureRequest& request,
                                             ShowSpace::FieldPictureSink& sink) {
    PictureStatus status = PictureStatus::Ok;
    // Keeps the first reason only; a later failure does not replace it.
    const auto note = [&](PictureStatus s) {
        if (status == PictureStatus::Ok) status = s;
    };
    if (!CheckAcPictureSettings(request.settings).empty()) {
        // A record no picture can be made of (no colours, a zero step):
        // only the mesh and the model's lines.
        note(PictureStatus::TooManyLevels);
    }
    // Frozen here on purpose: status may change in a later layer, and testing it directly would
    // let one failed layer switch off the following ones.
    const bool settingsOk = status == PictureStatus::Ok;
    const AcPictureSettings& set = request.settings;
    const int kind = doc.GetProblemKind();
    const AcContext base = FieldEvaluator::ContextOf(doc);
    const bool axisymmetric = base.axisymmetric;

    // Colour map.
    if (settingsOk && (request.layers & kAcLayerColourMap)) {
        const int code = request.colourCode;
        if (code < 0 || code >= kLocalValueCount ||
            ShapeOf(SplitLocalValueCode(code, kind).q, kind) == QuantityShape::None) {
            note(PictureStatus::BadQuantity);
        } else {
            const double lo = set.range[code][0], hi = set.range[code][1];
            const int n = set.levels;
            // The isolines of code 0 pass the same axisymmetric flag to their routine. The two
            // must agree, or lines and band edges of the potential would be interpolated
            // differently.
            const bool squareY = axisymmetric && code <= 2;
            if (!ForEachVisibleBlock(doc, request, 0.0, [&](PostBlock& block) {
                    // Returns from the callback for this block only, before BeginBlock, so the
                    // sink never hears of a block without the value.
                    if (FieldEvaluator::IsValueUnavailable(doc, code, &block)) return;
                    sink.BeginBlock(kAcLayerColourMap, block);
                    const AcMaterial mat = FieldEvaluator::MaterialOf(doc, &block);
                    // Corner values by node address, as most nodes belong to several triangles.
                    // The cache lives for one block because the value depends on the material: two
                    // blocks can show different values along their common border.
                    std::unordered_map<const FieldPoint*, double> values;
                    const auto valueOf = [&](const FieldPoint& p) {
                        auto it = values.find(&p);
                        if (it != values.end()) return it->second;
                        const double v = FieldEvaluator::ValueOfCode(
                            base, mat, FieldEvaluator::PointOf(p), code);
                        values.emplace(&p, v);
                        return v;
                    };
                    ShowSpace::WalkBlockTriangles(doc, block,
                                                  [&](PostBlock&, const FieldPoint& a,
                                                      const FieldPoint& b, const FieldPoint& c) {
                                                      const ShowSpace::ValuePoint corners[3] = {
                                                          {a.x, a.y, valueOf(a)},
                                                          {b.x, b.y, valueOf(b)},
                                                          {c.x, c.y, valueOf(c)}};
                                                      ShowSpace::SplitTriangleIntoLevels(
                                                          corners, lo, hi, n, squareY,
                                                          [&](const ShowSpace::LevelPolygon& poly) {
                                                              sink.FillLevelPolygon(poly);
                                                          });
                                                  });
                }))
                note(PictureStatus::Stopped);
        }
    }

    // Mesh.
    if (request.layers & kAcLayerMesh) {
        // Runs even when the settings were refused, since it uses none of them. Drawing from the
        // edge list gives each edge once, where a triangle walk would repeat the shared ones.
        if (!ForEachVisibleBlock(doc, request, 0.0, [&](PostBlock& block) {
                sink.BeginBlock(kAcLayerMesh, block);
                for (const ShowSpace::MeshEdge& e : block.meshEdges) {
                    const FieldPoint* p = e.half[0].node;
                    const FieldPoint* q = e.half[1].node;
                    if (p != nullptr && q != nullptr) sink.MeshLine({p->x, p->y}, {q->x, q->y});
                }
            }))
            note(PictureStatus::Stopped);
    }

    // Isolines of the potential: 90 degrees later first, then at the phase.
    for (const int layer : {int{kAcLayerIsolines90}, int{kAcLayerIsolines}}) {
        if (!settingsOk || !(request.layers & layer)) continue;
        AcContext ctx = base;
        // Only the copy is turned; base stays at the document's phase for the next pass and the
        // other layers.
        if (layer == kAcLayerIsolines90) ctx.phase = Quadrature(ctx.phase);
        bool tooMany = false;
        if (!ForEachVisibleBlock(doc, request, 0.0, [&](PostBlock& block) {
                sink.BeginBlock(layer, block);
                const AcMaterial mat = FieldEvaluator::MaterialOf(doc, &block);
                ShowSpace::WalkBlockTriangles(
                    doc, block,
                    [&](PostBlock&, const FieldPoint& a, const FieldPoint& b, const FieldPoint& c) {
                        // The walk itself is not cut short, so the remaining triangles fall
                        // through here. Lines already sent stay in the picture, and the reason is
                        // noted once after the layer.
                        if (tooMany) return;
                        ShowSpace::ValuePoint corners[3];
                        const FieldPoint* p[3] = {&a, &b, &c};
                        for (int i = 0; i < 3; ++i)
                            corners[i] = {p[i]->x, p[i]->y,
                                          FieldEvaluator::ValueOfCode(
                                              ctx, mat, FieldEvaluator::PointOf(*p[i]), 0)};
                        // The array size and the limits passed below belong together. A triangle
                        // spanning 10 units of potential at step 0.1 would cross about 100 levels,
                        // more than fit here, and ends the layer's lines.
                        ShowSpace::IsolineSegment segments[64];
                        ShowSpace::IsolineStatus st = ShowSpace::IsolineStatus::Ok;
                        const int count = ShowSpace::TriangleIsolines(
                            corners, set.isolineStep, axisymmetric, segments, 64, &st, 64);
                        if (st != ShowSpace::IsolineStatus::Ok) {
                            tooMany = true;
                            return;
                        }
                        for (int i = 0; i < count; ++i) sink.Isoline(segments[i]);
                    });
            }))
            note(PictureStatus::Stopped);
        if (tooMany) note(PictureStatus::TooManyIsolines);
    }

    // Vectors on the grid.
    for (const int layer : {int{kAcLayerVectors90}, int{kAcLayerVectors}}) {
        if (!settingsOk || !(request.layers & layer)) continue;
        const int vk = request.vectorKind;
        // Has to come before vectorScale is indexed with vk.
        if (VectorPeakCode(kind, vk) < 0) {
            note(PictureStatus::BadQuantity);
            continue;
        }
        const double g = set.gridStep;
        const double scale = set.vectorScale[vk] * g;
        FloatRect extent = doc.GetExtent();
        extent.Normalize();
        // The grid hangs on the whole extent, not on the visible part, so arrows keep their places
        // when the view moves. The odd fraction keeps nodes off round coordinates, where mesh
        // edges tend to lie: with an extent from 0 and step 1 the columns fall at 0.49999, 1.49999
        // and so on.
        const double ox = extent.x0 - 0.50001 * g, oy = extent.y0 - 0.50001 * g;
        // An upper estimate made before any loop: a 10 by 5 extent at step 1 counts 12 * 7 = 84
        // nodes. It covers the whole extent even if little is visible, and the negated comparison
        // also refuses a NaN.
        const double nodes = ((extent.x1 - extent.x0) / g + 2) * ((extent.y1 - extent.y0) / g + 2);
        if (!(nodes < ShowSpace::kMaxVectorGridNodes)) {
            note(PictureStatus::TooManyArrows);
            continue;
        }
        AcContext ctx = base;
        if (layer == kAcLayerVectors90) ctx.phase = Quadrature(ctx.phase);
        if (!ForEachVisibleBlock(doc, request, 0.0, [&](PostBlock& block) {
                sink.BeginBlock(layer, block);
                const AcMaterial mat = FieldEvaluator::MaterialOf(doc, &block);
                ShowSpace::WalkBlockTriangles(
                    doc, block,
                    [&](PostBlock&, const FieldPoint& a, const FieldPoint& b, const FieldPoint& c) {
                        const double x0 = std::min({a.x, b.x, c.x}), x1 = std::max({a.x, b.x, c.x});
                        const double y0 = std::min({a.y, b.y, c.y}), y1 = std::max({a.y, b.y, c.y});
                        const double d = (double(b.x) - a.x) * (double(c.y) - a.y) -
                                         (double(c.x) - a.x) * (double(b.y) - a.y);
                        // d is twice the signed area. A flat triangle would divide by zero in the
                        // weights; a clockwise one is fine, because the sign cancels there.
                        if (d == 0.0) return;
                        // Rounding up at the low side and down at the high side leaves just the
                        // grid nodes in the triangle's bounding box. With ox = -0.50001, g = 1 and
                        // x from 0 to 2, i runs from 1 to 2; a triangle lying between two columns
                        // gets no turn at all.
                        for (long i = static_cast<long>(std::ceil((x0 - ox) / g));
                             i <= static_cast<long>(std::floor((x1 - ox) / g)); ++i) {
                            for (long j = static_cast<long>(std::ceil((y0 - oy) / g));
                                 j <= static_cast<long>(std::floor((y1 - oy) / g)); ++j) {
                                const double x = ox + i * g, y = oy + j * g;
                                // Barycentric weights; a point on an edge
                                // belongs to the triangle on the edge's left
                                // when walked counter-clockwise (>= on one
                                // side, > on the other).
                                const double wb = ((x - a.x) * (double(c.y) - a.y) -
                                                   (double(c.x) - a.x) * (y - a.y)) /
                                                  d;
                                const double wc = ((double(b.x) - a.x) * (y - a.y) -
                                                   (x - a.x) * (double(b.y) - a.y)) /
                                                  d;
                                // For a = (0, 0), b = (2, 0), c = (0, 2) and the point (0.5, 0.5),
                                // d is 4, wb and wc are 0.25 and wa is 0.5. A negative weight
                                // means the point lies outside.
                                const double wa = 1.0 - wb - wc;
                                if (wa < 0.0 || wb < 0.0 || wc <= 0.0 || wa == 0.0) continue;
                                FieldPoint q;
                                q.x = static_cast<float>(x);
                                q.y = static_cast<float>(y);
                                const auto mix = [&](float fa, float fb, float fc) {
                                    return static_cast<float>(wa * fa + wb * fb + wc * fc);
                                };
                                // The stored nodal quantities are mixed, and the phasors and
                                // products are formed afterwards from the mixed record. Mixing
                                // finished products instead would give another result, as they are
                                // not linear in the fields.
                                q.U = mix(a.U, b.U, c.U);
                                q.dUdt = mix(a.dUdt, b.dUdt, c.dUdt);
                                for (int k = 0; k < 2; ++k) {
                                    q.V[k] = mix(a.V[k], b.V[k], c.V[k]);
                                    q.T[k] = mix(a.T[k], b.T[k], c.T[k]);
                                }
                                const auto v = AcVectorAt(ctx, mat, q, vk);
                                sink.Arrow({q.x, q.y}, {static_cast<float>(v[0] * scale),
                                                        static_cast<float>(v[1] * scale)});
                            }
                        }
                    });
            }))
            note(PictureStatus::Stopped);
    }

    // Model edges, always.
    for (const ShowSpace::PostEdge& edge : doc.m_Edges) {
        // Bit 4: the edge is drawn as a boundary line.
        if (!(edge.flags & 0x0010)) continue;
        // Model edges are not filtered by the visible rectangle and are still sent after a stop.
        const ShowSpace::PostVertex* start = edge.StartVertex();
        const ShowSpace::PostVertex* end = edge.EndVertex();
        if (start == nullptr || end == nullptr) continue;
        std::vector<FloatPoint> line;
        line.push_back({start->point.x, start->point.y});
        // The node list includes both end vertices, so 3 inner nodes need at least 5 entries, of
        // which 1 to 3 are used. With a shorter list the edge becomes a straight line between its
        // ends.
        const int inner = edge.InnerCount();
        if (edge.nodes.size() >= static_cast<std::size_t>(inner) + 2)
            for (int k = 1; k <= inner; ++k) {
                const FieldPoint& p = edge.nodes[static_cast<std::size_t>(k)].point;
                line.push_back({p.x, p.y});
            }
        line.push_back({end->point.x, end->point.y});
        sink.ModelEdge(edge, line);
    }
    return status;
}

}  // namespace ShowSpaceEddy
