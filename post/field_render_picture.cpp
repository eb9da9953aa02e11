/*
 * Turns a solved field document into a stream of drawing calls on a sink: level fills, mesh lines,
 * isolines, arrows and model edges, in that order. BuildFieldPicture checks the request and runs
 * one function per requested layer; each of these walks the blocks through ForEachBlock, and the
 * layers that need triangles then go through ForEachTriangle. Drawing changes the document: the
 * flattened boundary ring, the current block and the render marks in the mesh halves are shared
 * working state, so a block must be flattened before its ring is read. A layer that refuses its
 * settings reports a status and the others still run, while a stop request ends the whole picture.
 */
#include "post/field_render_picture.h"

#include <algorithm>
#include <cmath>

#include "post/local_values.h"
#include "post/picture_settings.h"
#include "post/point_location.h"
#include "post/post_geometry.h"
#include "post/post_mesh.h"
#include "post/show_doc.h"

namespace ShowSpace {

// The switch has no default; a value outside the enumeration falls through to the empty text at
// the end, the same answer as Ok.
const char* PictureStatusText(PictureStatus status) {
    switch (status) {
        case PictureStatus::Ok:
            return "";
        case PictureStatus::Stopped:
            return "Drawing stopped.";
        case PictureStatus::BadQuantity:
            return "The colour map's quantity is not a local quantity.";
        case PictureStatus::TooManyLevels:
            return "Too many colour levels: no colour map is drawn.";
        case PictureStatus::BadIsolineStep:
            return "The isoline step must be a positive number.";
        case PictureStatus::TooManyIsolines:
            return "The isoline step is too small for this range: no isolines are drawn.";
        case PictureStatus::BadVectorStep:
            return "The vector grid step and scale must be positive numbers.";
        case PictureStatus::TooManyArrows:
            return "The vector grid step is too small for this picture: no vectors are drawn.";
    }
    return "";
}

FieldPictureRequest MakePictureRequest(const PictureSettings& settings, int layers,
                                       int colourQuantity, int vectorKind,
                                       const FloatRect& visible) {
    FieldPictureRequest r;
    r.layers = layers;
    r.colourQuantity = colourQuantity;
    r.vectorKind = vectorKind;
    r.levelCount = settings.levels;
    // A quantity outside the range table leaves rangeMin and rangeMax at the request's defaults,
    // so the settings are not indexed with a bad number. A negative quantity is refused later, by
    // BuildFieldPicture, and only when the colour map layer is asked for.
    if (colourQuantity >= 0 && colourQuantity < kPictureRangeCount) {
        r.rangeMin = settings.Minimum(colourQuantity);
        r.rangeMax = settings.Maximum(colourQuantity);
    }
    r.isolineStep = settings.isolineStep;
    r.vectorStep = settings.gridStep;
    // Kind 1 takes the second scale and every other value the first, the same split DrawVectors
    // makes when it picks the components.
    r.vectorScale = settings.vectorScale[vectorKind == 1 ? 1 : 0];
    r.visible = visible;
    return r;
}

namespace {

// Model edges drawn as boundary lines carry bit 4.
constexpr std::uint16_t kBoundaryLineBit = 0x0010;

// An empty view means no clipping, so that test comes first: with no view even an empty block
// rectangle counts as visible, while with a view it does not. Both rectangles are copied and
// normalized because either may have its corners in reverse order.
bool IsVisible(const FloatRect& bounds, const FloatRect& visible) {
    if (visible.IsEmpty()) return true;
    if (bounds.IsEmpty()) return false;
    FloatRect a = bounds, b = visible;
    a.Normalize();
    b.Normalize();
    return !FloatRect::Intersect(a, b).IsEmpty();
}

// The triangles of a block, each once: every half's mark is cleared, the
// second halves of the boundary mesh edges (which have no triangle) are
// marked, then every unmarked half starts a triangle whose three halves are
// marked. A half whose walk does not close in three steps names no
// triangle and is skipped.
template <class Fn>
void ForEachTriangle(PostBlock& block, Fn&& fn) {
    // The marks live in the mesh itself, so two walks over the same block must not be nested: the
    // inner one would clear the marks of the outer. Clearing here also makes the walk independent
    // of how an earlier one ended.
    for (MeshEdge& e : block.meshEdges) {
        e.half[0].side &= static_cast<std::uint8_t>(~HalfEdge::kRenderMark);
        e.half[1].side &= static_cast<std::uint8_t>(~HalfEdge::kRenderMark);
    }
    // The first boundaryCount mesh edges are taken as the boundary ones; the cap keeps the marking
    // inside the array when the count is larger.
    const std::size_t boundary = std::min<std::size_t>(block.boundaryCount, block.meshEdges.size());
    for (std::size_t k = 0; k < boundary; ++k)
        block.meshEdges[k].half[1].side |= HalfEdge::kRenderMark;
    for (MeshEdge& e : block.meshEdges) {
        for (HalfEdge& h : e.half) {
            if (h.side & HalfEdge::kRenderMark) continue;
            h.side |= HalfEdge::kRenderMark;
            if (h.node == nullptr || h.next == nullptr) continue;
            HalfEdge* h1 = NextInTriangle(&h);
            // Each link is tested before NextInTriangle follows it. After this check the callback
            // may step round the triangle twice without testing for null, which DrawVectors relies
            // on.
            HalfEdge* h2 = h1 != nullptr && h1->next != nullptr ? NextInTriangle(h1) : nullptr;
            if (h1 == nullptr || h2 == nullptr || h2->next == nullptr || NextInTriangle(h2) != &h)
                continue;
            if (h1->node == nullptr || h2->node == nullptr) continue;
            // Marking the other two halves before the callback is what makes each triangle appear
            // once, represented by the first of its halves met in edge order.
            h1->side |= HalfEdge::kRenderMark;
            h2->side |= HalfEdge::kRenderMark;
            fn(&h);
        }
    }
}

void Corners(ShowDoc& doc, HalfEdge* triangle, int code, ValuePoint out[3]) {
    NodeValue nv[3];
    TriangleNodeValues(doc, nv, triangle, code);
    for (int i = 0; i < 3; ++i) out[i] = {nv[i].x, nv[i].y, nv[i].value};
}

// Reads the ring held by the document, not by the block, so FlattenChain must have run for this
// same block just before.
std::vector<FloatPoint> BoundaryPolygon(const ShowDoc& doc, const PostBlock& block) {
    std::vector<FloatPoint> poly;
    const std::size_t count = std::min<std::size_t>(block.boundaryCount, doc.m_Boundary.size());
    poly.reserve(count);
    for (std::size_t k = 0; k < count; ++k)
        poly.push_back({doc.m_Boundary[k].point.x, doc.m_Boundary[k].point.y});
    return poly;
}

// The walk over the blocks of one layer: the given block, or every solved
// block; blocks outside `visible` (after widening by `grow`) are skipped;
// each taken block gets its boundary ring and becomes the current block.
// False when the stop poll answered true.
template <class Fn>
bool ForEachBlock(ShowDoc& doc, const FieldPictureRequest& request, PostBlock* only, int layer,
                  FieldPictureSink& sink, Fn&& fn,
                  const std::function<double(PostBlock&)>& grow = {}) {
    for (PostBlock& block : doc.m_Blocks) {
        // A block given by the caller is not tested for being solved here; BuildFieldPicture has
        // already done that.
        if (only != nullptr ? &block != only : !block.IsSolved()) continue;
        // The poll comes once per block, before its work, so a stop takes effect at the next block
        // and what was already sent to the sink stays sent.
        if (request.stop && request.stop()) return false;
        FloatRect bounds = block.bounds;
        if (grow && !bounds.IsEmpty()) {
            const double g = grow(block);
            if (g > 0.0 && std::isfinite(g))
                bounds = bounds.Inflated(static_cast<float>(g), static_cast<float>(g));
        }
        if (!IsVisible(bounds, request.visible)) continue;
        // The order matters: the ring and the current block must be in place before the sink is
        // told of the block and before fn evaluates anything in it.
        FlattenChain(doc, block);
        doc.SetCurrentBlock(&block);
        sink.BeginBlock(layer, block);
        fn(block);
    }
    return true;
}

// A whole block in one level when every node's value shares it.
bool TryUniformBlock(ShowDoc& doc, const FieldPictureRequest& r, PostBlock& block,
                     FieldPictureSink& sink) {
    // Takes the level of each ring node and inner node and gives up at the first that differs.
    // Level -1 means no node seen yet, so a block without nodes returns false and goes on to the
    // triangle walk. On success the block is one polygon instead of one or more per triangle.
    const int q = r.colourQuantity;
    int level = -1;
    bool uniform = true;
    const auto take = [&](const FieldPoint& p) {
        const int l = ValueToLevelIndex(EvaluateLocalQuantity(doc, q, p, 0.0f, 0.0f), r.rangeMin,
                                        r.rangeMax, r.levelCount);
        if (level < 0)
            level = l;
        else if (l != level)
            uniform = false;
    };
    const std::size_t boundary = std::min<std::size_t>(block.boundaryCount, doc.m_Boundary.size());
    for (std::size_t k = 0; k < boundary && uniform; ++k) take(doc.m_Boundary[k].point);
    for (std::size_t k = 0; k < block.inner.size() && uniform; ++k) take(block.inner[k]);
    if (!uniform || level < 0) return false;
    sink.FillBlock(block, level, BoundaryPolygon(doc, block));
    return true;
}

bool DrawColourMap(ShowDoc& doc, const FieldPictureRequest& r, PostBlock* only,
                   FieldPictureSink& sink) {
    const int q = r.colourQuantity;
    // Only quantity 0 is split in the (x, y^2) plane; the other quantities are cut linearly in x
    // and y even in an axisymmetric magnetic problem.
    const bool squareY = doc.IsAxisymmetricMagnetic() && q == 0;
    return ForEachBlock(doc, r, only, kLayerColourMap, sink, [&](PostBlock& block) {
        // BeginBlock has already been sent at this point, so the sink can receive a block with no
        // fills after it.
        if (IsQuantityUnavailable(doc, q, &block)) return;
        if (TryUniformBlock(doc, r, block, sink)) return;
        ForEachTriangle(block, [&](HalfEdge* tri) {
            ValuePoint c[3];
            Corners(doc, tri, q, c);
            SplitTriangleIntoLevels(c, r.rangeMin, r.rangeMax, r.levelCount, squareY,
                                    [&](const LevelPolygon& p) { sink.FillLevelPolygon(p); });
        });
    });
}

// Goes over the mesh edges directly instead of the triangles, so an edge shared by two triangles
// is sent once and the render marks are not touched.
bool DrawMesh(ShowDoc& doc, const FieldPictureRequest& r, PostBlock* only, FieldPictureSink& sink) {
    return ForEachBlock(doc, r, only, kLayerMesh, sink, [&](PostBlock& block) {
        for (const MeshEdge& e : block.meshEdges) {
            const FieldPoint* a = e.half[0].node;
            const FieldPoint* b = e.half[1].node;
            if (a != nullptr && b != nullptr) sink.MeshLine({a->x, a->y}, {b->x, b->y});
        }
    });
}

bool DrawIsolines(ShowDoc& doc, const FieldPictureRequest& r, PostBlock* only,
                  FieldPictureSink& sink, PictureStatus& status) {
    const double h = r.isolineStep;
    // Written as a negated comparison so that a NaN step is refused too. Returning true means only
    // that the drawing was not stopped; the refusal travels in status.
    if (!(h > 0.0) || !std::isfinite(h)) {
        status = PictureStatus::BadIsolineStep;
        return true;
    }
    // Refuse a step that would cover the document's range with more lines
    // than a picture can hold (when the range is known).
    const double lo = doc.RangeMinimum()[0], hi = doc.RangeMaximum()[0];
    // The quotient is the approximate number of lines over the whole range: 0 to 10 with step 0.5
    // gives 20. When either end still holds its "no value" mark the test is skipped, and the limit
    // per triangle is the one that remains.
    if (lo != kNoValue && hi != -kNoValue && hi >= lo && (hi - lo) / h > kMaxIsolineValues) {
        status = PictureStatus::TooManyIsolines;
        return true;
    }
    const bool squareY = doc.IsAxisymmetricMagnetic();
    bool refused = false;
    const bool finished = ForEachBlock(doc, r, only, kLayerIsolines, sink, [&](PostBlock& block) {
        // ForEachBlock and ForEachTriangle cannot be left early from a callback, so after a
        // refusal the remaining calls return at once. Segments sent before it stay in the picture.
        if (refused) return;
        ForEachTriangle(block, [&](HalfEdge* tri) {
            if (refused) return;
            ValuePoint c[3];
            Corners(doc, tri, 0, c);
            IsolineSegment segments[64];
            IsolineStatus s = IsolineStatus::Ok;
            // Few triangles hold more than 64 lines; those that do are
            // walked again from their own values.
            int count = TriangleIsolines(c, h, squareY, segments, 64, &s);
            if (s == IsolineStatus::TooManyLines) {
                refused = true;
                return;
            }
            // A full buffer may mean that lines were cut off. Nothing has been sent yet, so the
            // second walk gives no duplicates, and its buffer matches the default line limit of
            // TriangleIsolines, so it cannot be cut short. Exactly 64 lines also take this path,
            // with the same result.
            if (count == 64) {
                std::vector<IsolineSegment> many(kMaxIsolinesPerTriangle);
                count = TriangleIsolines(c, h, squareY, many.data(), kMaxIsolinesPerTriangle, &s);
                for (int i = 0; i < count; ++i) sink.Isoline(many[static_cast<std::size_t>(i)]);
                return;
            }
            for (int i = 0; i < count; ++i) sink.Isoline(segments[i]);
        });
    });
    if (refused && status == PictureStatus::Ok) status = PictureStatus::TooManyIsolines;
    return finished;
}

bool DrawVectors(ShowDoc& doc, const FieldPictureRequest& r, PostBlock* only,
                 FieldPictureSink& sink, PictureStatus& status) {
    const double g = r.vectorStep;
    // World length of an arrow per unit of field, proportional to the grid step: scale 2 and step
    // 0.5 give a = 1, so a field of 3 draws an arrow 3 units long.
    const double a = r.vectorScale * g;
    if (!(g > 0.0) || !std::isfinite(g) || !(a > 0.0) || !std::isfinite(a)) {
        status = PictureStatus::BadVectorStep;
        return true;
    }
    const FloatRect& extent = doc.GetExtent();
    if (extent.IsEmpty()) return true;
    FloatRect area = extent;
    area.Normalize();
    if (!r.visible.IsEmpty()) {
        FloatRect v = r.visible;
        v.Normalize();
        area = FloatRect::Intersect(area, v);
        if (area.IsEmpty()) return true;
    }
    // An upper estimate of the grid nodes in the area, with two extra per axis for the partial
    // cells at the ends: 10 by 5 with step 1 gives 12 x 7 = 84. It is kept in double, so a tiny
    // step cannot overflow an integer, and the negated test refuses NaN as well.
    const double nodes = ((area.x1 - area.x0) / g + 2.0) * ((area.y1 - area.y0) / g + 2.0);
    if (!(nodes <= kMaxVectorGridNodes)) {
        status = PictureStatus::TooManyArrows;
        return true;
    }
    // The code selects two things that must agree: the entry of the block maxima used for
    // widening, and the pair of local values used as components, 2 and 3 for code 1 or 5 and 6 for
    // code 4.
    const int code = r.vectorKind == 1 ? 4 : 1;
    const FloatPoint origin = VectorGridOrigin(doc, g);
    FieldContext ctx = ContextOf(doc);
    // Arrows are drawn in the model's own (Cartesian) frame, whatever the
    // display frame of the components.
    ctx.polarDisplay = false;
    // An arrow can start in a block outside the view and still reach into it. The block is
    // therefore widened by its longest arrow: a maximum of 2 with a = 0.5 adds 1 unit on each
    // side. With no known maximum it is not widened.
    const auto grow = [&](PostBlock& block) {
        const float m = doc.BlockRangeMaximum(block)[code];
        return m != -kNoValue ? static_cast<double>(m) * a : 0.0;
    };
    return ForEachBlock(
        doc, r, only, kLayerVectors, sink,
        [&](PostBlock& block) {
            const BlockMaterial mat = BlockMaterial::Of(&block);
            ForEachTriangle(block, [&](HalfEdge* tri) {
                const FieldPoint* p0 = tri->node;
                const FieldPoint* p1 = NextInTriangle(tri)->node;
                const FieldPoint* p2 = NextInTriangle(NextInTriangle(tri))->node;
                const double xmin = std::min({p0->x, p1->x, p2->x});
                const double xmax = std::max({p0->x, p1->x, p2->x});
                const double ymin = std::min({p0->y, p1->y, p2->y});
                const double ymax = std::max({p0->y, p1->y, p2->y});
                // Index range of the grid nodes inside the triangle's bounding box. With origin 0
                // and step 1, x from 1.2 to 3.7 gives i = 2 to 3; a triangle between two grid
                // lines gives i0 > i1 and the loop does not run.
                const double i0 = std::ceil((xmin - origin.x) / g);
                const double i1 = std::floor((xmax - origin.x) / g);
                const double j0 = std::ceil((ymin - origin.y) / g);
                const double j1 = std::floor((ymax - origin.y) / g);
                for (double i = i0; i <= i1; i += 1.0) {
                    for (double j = j0; j <= j1; j += 1.0) {
                        // Each position is computed from the origin, not by adding steps, so
                        // rounding does not build up and neighbouring triangles get identical
                        // coordinates for the same node.
                        const float x = static_cast<float>(origin.x + i * g);
                        const float y = static_cast<float>(origin.y + j * g);
                        if (!IsPointInTriangle(tri, x, y)) continue;
                        // The field is first filled in at the node from the triangle, then the
                        // local values are computed from that record with the block's material.
                        FieldPoint record;
                        PointRecord::FillAt(record, tri, x, y);
                        const LocalValues v = ComputeLocalValues(ctx, mat, record);
                        const float vx = code == 1 ? v[2] : v[5];
                        const float vy = code == 1 ? v[3] : v[6];
                        sink.Arrow({x, y},
                                   {static_cast<float>(vx * a), static_cast<float>(vy * a)});
                    }
                }
            });
        },
        grow);
}

void DrawModelEdges(ShowDoc& doc, const FieldPictureRequest& r, FieldPictureSink& sink) {
    for (PostEdge& edge : doc.m_Edges) {
        if ((edge.flags & kBoundaryLineBit) == 0) continue;
        const PostVertex* start = edge.StartVertex();
        const PostVertex* end = edge.EndVertex();
        if (start == nullptr || end == nullptr) continue;
        if (!IsVisible(EdgeBoundingRect(edge), r.visible)) continue;
        std::vector<FloatPoint> line;
        line.push_back({start->point.x, start->point.y});
        const int inner = edge.InnerCount();
        // The end points come from the vertices, so only nodes 1 to inner are taken: with 3 inner
        // nodes the array needs 5 entries and entries 1 to 3 are used. An edge with fewer nodes
        // than that is sent as a straight line between its vertices.
        if (edge.nodes.size() >= static_cast<std::size_t>(inner) + 2) {
            for (int k = 1; k <= inner; ++k) {
                const FieldPoint& p = edge.nodes[static_cast<std::size_t>(k)].point;
                line.push_back({p.x, p.y});
            }
        }
        line.push_back({end->point.x, end->point.y});
        sink.ModelEdge(edge, line);
    }
}

}  // namespace

FloatPoint VectorGridOrigin(const ShowDoc& doc, double step) {
    FloatRect e = doc.GetExtent();
    if (e.IsEmpty()) return {};
    e.Normalize();
    // Puts the origin slightly more than half a step outside the lower corner. An extent starting
    // at 0 with step 1 gives -0.50001, so the first node inside lies at 0.49999. It depends on the
    // whole extent and not on the view, so arrows keep their places when the view moves.
    return {static_cast<float>(e.x0 - 0.50001 * step), static_cast<float>(e.y0 - 0.50001 * step)};
}

PictureStatus BuildFieldPicture(ShowDoc& doc, const FieldPictureRequest& request,
                                FieldPictureSink& sink, PostBlock* block) {
    PictureStatus status = PictureStatus::Ok;
    if (block != nullptr) {
        // An unsolved block or one out of view is not an error: nothing is sent and the answer is
        // Ok.
        if (!block->IsSolved() || !IsVisible(block->bounds, request.visible))
            return PictureStatus::Ok;
    }
    // The first refusal is the one reported; later ones are dropped, though their layers have
    // still been tried.
    const auto keep = [&](PictureStatus s) {
        if (status == PictureStatus::Ok) status = s;
    };
    if (request.layers & kLayerColourMap) {
        if (request.colourQuantity < 0 || request.colourQuantity >= LocalValues::kCount) {
            keep(PictureStatus::BadQuantity);
        } else if (request.levelCount > kMaxPictureLevels) {
            keep(PictureStatus::TooManyLevels);
        } else if (!DrawColourMap(doc, request, block, sink)) {
            return PictureStatus::Stopped;
        }
    } else if (block != nullptr) {
        // A single block drawn without the colour map is still filled, with level -1, which
        // ValueToLevelIndex does not return, so the sink can tell it from a real level.
        // ForEachBlock is not involved here, so the ring and the current block are set by hand.
        FlattenChain(doc, *block);
        doc.SetCurrentBlock(block);
        sink.FillBlock(*block, -1, BoundaryPolygon(doc, *block));
    }
    if ((request.layers & kLayerMesh) && !DrawMesh(doc, request, block, sink))
        return PictureStatus::Stopped;
    if (request.layers & kLayerIsolines) {
        // A fresh status for each layer: DrawIsolines records its refusal only while the status it
        // was given is still Ok, so passing the shared one could mix the layers' results.
        PictureStatus s = PictureStatus::Ok;
        if (!DrawIsolines(doc, request, block, sink, s)) return PictureStatus::Stopped;
        if (s != PictureStatus::Ok) keep(s);
    }
    if (request.layers & kLayerVectors) {
        PictureStatus s = PictureStatus::Ok;
        if (!DrawVectors(doc, request, block, sink, s)) return PictureStatus::Stopped;
        if (s != PictureStatus::Ok) keep(s);
    }
    // Model edges come last, after the other layers, and only for a whole picture. A stopped
    // picture returns earlier and has none.
    if (block == nullptr) DrawModelEdges(doc, request, sink);
    return status;
}

}  // namespace ShowSpace
