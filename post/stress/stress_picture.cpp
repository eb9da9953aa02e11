// The stress field picture: colour map, mesh, deformed shape, displacement
// arrows and principal crosses; and the stress view's settings.

#include "post/stress/stress_picture.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/numeric.h"
#include "base/tensor.h"
#include "post/field_levels.h"
#include "post/local_values.h"
#include "post/picture_settings.h"
#include "post/point_location.h"
#include "post/post_geometry.h"
#include "post/post_mesh.h"

namespace ShowSpaceStress {

using ShowSpace::FieldPoint;
using ShowSpace::HalfEdge;
using ShowSpace::kNoValue;
using ShowSpace::MeshEdge;
using ShowSpace::PictureStatus;
using ShowSpace::PostBlock;
using ShowSpace::PostEdge;
using ShowSpace::PostVertex;

namespace {

// Model edges drawn as boundary lines carry bit 4.
constexpr std::uint16_t kStressBoundaryLineBit = 0x0010;

// An empty `visible` accepts everything, even a block without a box; with a real `visible`, a
// block whose box is empty is left out. Normalize runs on copies because the arguments may have
// their corners in either order.
bool StressRectVisible(const FloatRect& bounds, const FloatRect& visible) {
    if (visible.IsEmpty()) return true;
    if (bounds.IsEmpty()) return false;
    FloatRect a = bounds, b = visible;
    a.Normalize();
    b.Normalize();
    return !FloatRect::Intersect(a, b).IsEmpty();
}

// The triangles of a block, each once (the marking of the general picture:
// the outer halves of the boundary are marked first).
template <class Fn>
void StressForEachTriangle(PostBlock& block, Fn&& fn) {
    // The marks live in the mesh itself and outlast a walk, so they are cleared first; without
    // this a second layer over the same block would find its triangles already marked and draw
    // nothing.
    for (MeshEdge& e : block.meshEdges) {
        e.half[0].side &= static_cast<std::uint8_t>(~HalfEdge::kRenderMark);
        e.half[1].side &= static_cast<std::uint8_t>(~HalfEdge::kRenderMark);
    }
    // The count is capped by the edges present, so the loop stays inside the vector even if
    // boundaryCount is larger.
    const std::size_t boundary = std::min<std::size_t>(block.boundaryCount, block.meshEdges.size());
    for (std::size_t k = 0; k < boundary; ++k)
        block.meshEdges[k].half[1].side |= HalfEdge::kRenderMark;
    for (MeshEdge& e : block.meshEdges) {
        for (HalfEdge& h : e.half) {
            if (h.side & HalfEdge::kRenderMark) continue;
            // The mark is set before the checks below, so a half edge without a node or a
            // successor is passed over once and not looked at again.
            h.side |= HalfEdge::kRenderMark;
            if (h.node == nullptr || h.next == nullptr) continue;
            HalfEdge* h1 = ShowSpace::NextInTriangle(&h);
            HalfEdge* h2 =
                h1 != nullptr && h1->next != nullptr ? ShowSpace::NextInTriangle(h1) : nullptr;
            // The ring must close after three steps, h to h1 to h2 and back to h. An open or
            // longer ring is skipped, since fn would otherwise get three corners that form no
            // triangle.
            if (h1 == nullptr || h2 == nullptr || h2->next == nullptr ||
                ShowSpace::NextInTriangle(h2) != &h)
                continue;
            if (h1->node == nullptr || h2->node == nullptr) continue;
            // Marking the other two halves is what makes the triangle come up once: whichever of
            // its three halves the loop meets first reports it, and the other two are then
            // skipped.
            h1->side |= HalfEdge::kRenderMark;
            h2->side |= HalfEdge::kRenderMark;
            const FieldPoint* corners[3] = {h.node, h1->node, h2->node};
            fn(&h, corners);
        }
    }
}

// The walk over the solved blocks of one layer; a block's box is widened
// by `grow` before the visibility test. False when the stop poll answered.
template <class Fn, class Grow>
bool StressForEachBlock(ShowDoc& doc, const StressPictureRequest& r, int layer,
                        StressPictureSink& sink, Grow&& grow, Fn&& fn) {
    // The stop poll comes before the visibility test, so blocks outside the view can also end the
    // walk. What the sink has already received stays there; the caller only learns of the stop
    // from the false result.
    for (PostBlock& block : doc.m_Blocks) {
        if (!block.IsSolved()) continue;
        if (r.stop && r.stop()) return false;
        // The box is a copy, so widening it leaves the block's own bounds alone. Widening matters
        // because displaced lines, arrows and crosses reach outside the block: with a largest
        // displacement of 0.02 and a factor of 50, the box grows by 1.0 on each side, and a block
        // just outside the view is still drawn.
        FloatRect bounds = block.bounds;
        const double g = grow(block);
        if (!bounds.IsEmpty() && g > 0.0 && std::isfinite(g))
            bounds = bounds.Inflated(static_cast<float>(g), static_cast<float>(g));
        if (!StressRectVisible(bounds, r.visible)) continue;
        // These calls come before fn because the drawing code reads doc.m_Boundary, which belongs
        // to the document and not to the block, together with this block's boundaryCount.
        ShowSpace::FlattenChain(doc, block);
        doc.SetCurrentBlock(&block);
        sink.BeginBlock(layer, block);
        fn(block);
    }
    return true;
}

// For layers that stay inside the block's own box, the colour map and the mesh.
double NoGrowth(const PostBlock&) { return 0.0; }

// Meaningful only for the block the walk is currently on, because the points come from the
// document's m_Boundary. No closing point is added after the last one.
std::vector<FloatPoint> StressBoundaryPolygon(const ShowDoc& doc, const PostBlock& block) {
    std::vector<FloatPoint> poly;
    const std::size_t count = std::min<std::size_t>(block.boundaryCount, doc.m_Boundary.size());
    for (std::size_t k = 0; k < count; ++k)
        poly.push_back({doc.m_Boundary[k].point.x, doc.m_Boundary[k].point.y});
    return poly;
}

// Works per block in two ways: if all nodes fall in one colour level the whole outline is filled
// as a single polygon, otherwise the block is cut up triangle by triangle. The shortcut fits
// because the splitting sees nothing but the corner values.
bool DrawStressColourMap(ShowDoc& doc, const StressPictureRequest& r, StressPictureSink& sink) {
    const int q = r.colourQuantity;
    const double lo = r.settings.Minimum(q), hi = r.settings.Maximum(q);
    const int n = r.settings.levels;
    return StressForEachBlock(doc, r, 0, sink, NoGrowth, [&](PostBlock& block) {
        // A code the block has no value of leaves it unfilled.
        if (doc.IsValueMissing(q, &block)) return;
        const auto value = [&](const FieldPoint& p) {
            return doc.ValueOfCode(q, SampleOf(p), block, p.x, p.y);
        };
        // A level of -1 means no node has been taken yet. For nodes in levels 7, 7 and 8, the
        // first sets the level, the second agrees, and the third clears `uniform`, which also ends
        // both loops below.
        int level = -1;
        bool uniform = true;
        const auto take = [&](const FieldPoint& p) {
            const int l = ShowSpace::ValueToLevelIndex(value(p), lo, hi, n);
            if (level < 0)
                level = l;
            else if (l != level)
                uniform = false;
        };
        const std::size_t boundary =
            std::min<std::size_t>(block.boundaryCount, doc.m_Boundary.size());
        for (std::size_t k = 0; k < boundary && uniform; ++k) take(doc.m_Boundary[k].point);
        for (std::size_t k = 0; k < block.inner.size() && uniform; ++k) take(block.inner[k]);
        // The test on level keeps a block that gave no node from being filled with level -1.
        if (uniform && level >= 0) {
            sink.FillBlock(block, level, StressBoundaryPolygon(doc, block));
            return;
        }
        StressForEachTriangle(block, [&](HalfEdge*, const FieldPoint* const* p) {
            ShowSpace::ValuePoint c[3];
            // The quantity is evaluated at the three corners, and the splitter places the level
            // borders from those values alone.
            for (int i = 0; i < 3; ++i) c[i] = {p[i]->x, p[i]->y, value(*p[i])};
            ShowSpace::SplitTriangleIntoLevels(
                c, lo, hi, n, false,
                [&](const ShowSpace::LevelPolygon& poly) { sink.FillLevelPolygon(poly); });
        });
    });
}

bool DrawStressMesh(ShowDoc& doc, const StressPictureRequest& r, StressPictureSink& sink) {
    // The 5 is the number passed to BeginBlock, not a StressLayer bit; the colour map passes 0,
    // the grids 2, the arrows 3 and the crosses 4.
    return StressForEachBlock(doc, r, 5, sink, NoGrowth, [&](PostBlock& block) {
        for (const MeshEdge& e : block.meshEdges) {
            // The nodes of the two halves are the two ends of the edge, so going through edges
            // instead of triangles draws a side shared by two triangles once.
            const FieldPoint* a = e.half[0].node;
            const FieldPoint* b = e.half[1].node;
            if (a != nullptr && b != nullptr) sink.MeshLine({a->x, a->y}, {b->x, b->y});
        }
    });
}

// The number of grid points a step puts over the shown part of the
// extent, to refuse a step that would never finish.
bool StressGridTooDense(const ShowDoc& doc, const FloatRect& visible, double g) {
    // Needs g above zero, which the caller checks first. An empty extent, or one that misses the
    // view, counts as not too dense, since there is nothing to step over.
    FloatRect area = doc.GetExtent();
    if (area.IsEmpty()) return false;
    area.Normalize();
    if (!visible.IsEmpty()) {
        FloatRect v = visible;
        v.Normalize();
        area = FloatRect::Intersect(area, v);
        if (area.IsEmpty()) return false;
    }
    // The 2 added in each direction allows for partial steps at both rims. An area of 100 by 60
    // with g = 5 gives (20 + 2) x (12 + 2) = 308 points.
    const double nodes = ((area.x1 - area.x0) / g + 2.0) * ((area.y1 - area.y0) / g + 2.0);
    // Written as a negated comparison so that a NaN count is refused too; a plain "greater than"
    // would let it pass.
    return !(nodes <= ShowSpace::kMaxVectorGridNodes);
}

// Gives p at t = 0 and q at t = 1, and serves for positions as well as for displacements.
FloatPoint Blend(FloatPoint p, FloatPoint q, double t) {
    return {static_cast<float>((1.0 - t) * p.x + t * q.x),
            static_cast<float>((1.0 - t) * p.y + t * q.y)};
}

// The grid lines through one triangle, each from its first crossing of the
// triangle's edges to its second; crossings moved by f times the
// displacement interpolated along the edge (f = 0: the undeformed grid).
void StressTriangleGrid(const FieldPoint* const* p, FloatPoint origin, double g, double f,
                        bool deformed, StressPictureSink& sink) {
    // Axis 0 gives the lines of constant x, axis 1 those of constant y; the rest of the loop is
    // the same for both.
    for (int axis = 0; axis < 2; ++axis) {
        const auto coord = [axis](const FieldPoint& n) { return axis == 0 ? n.x : n.y; };
        const double o = axis == 0 ? origin.x : origin.y;
        double low = coord(*p[0]), high = low;
        for (int i = 1; i < 3; ++i) {
            low = std::min<double>(low, coord(*p[i]));
            high = std::max<double>(high, coord(*p[i]));
        }
        // Rounding inwards keeps just the lines that meet the triangle's range. With origin -0.5,
        // g = 1 and x from 0.2 to 2.7, k runs from 1 to 3, giving lines at 0.5, 1.5 and 2.5. A
        // triangle lying between two lines gets k0 above k1 and no pass.
        const double k0 = std::ceil((low - o) / g), k1 = std::floor((high - o) / g);
        for (double k = k0; k <= k1; k += 1.0) {
            const double c = o + k * g;
            FloatPoint found[3];
            int count = 0;
            for (int i = 0; i < 3 && count < 3; ++i) {
                const FieldPoint& a = *p[i];
                const FieldPoint& b = *p[(i + 1) % 3];
                const double ca = coord(a), cb = coord(b);
                // An edge parallel to the line is skipped because the division below would be by
                // zero; the other two edges supply the crossings. Both ends of an edge count as
                // hits, so a line through a corner is found on both edges that meet there.
                if (ca == cb || c < std::min(ca, cb) || c > std::max(ca, cb)) continue;
                const double t = (c - ca) / (cb - ca);
                FloatPoint at = Blend({a.x, a.y}, {b.x, b.y}, t);
                if (f != 0.0) {
                    // The displacement uses the same t as the position, so a crossing on a side
                    // shared by two triangles moves alike in both and the deformed lines stay
                    // joined.
                    const FloatPoint u = Blend({a.V[0], a.V[1]}, {b.V[0], b.V[1]}, t);
                    at.x = static_cast<float>(at.x + f * u.x);
                    at.y = static_cast<float>(at.y + f * u.y);
                }
                bool same = false;
                // Removes the second hit at a corner. Exact comparison is enough, because t is
                // then exactly 0 on one edge and 1 on the other and both give the corner's own
                // coordinates.
                for (int j = 0; j < count; ++j)
                    same = same || (found[j].x == at.x && found[j].y == at.y);
                if (!same) found[count++] = at;
            }
            // A single distinct point means that the line just touches a corner, which leaves no
            // piece to draw.
            if (count >= 2) sink.GridLine(found[0], found[1], deformed);
        }
    }
}

bool DrawStressGrid(ShowDoc& doc, const StressPictureRequest& r, StressPictureSink& sink, double f,
                    bool deformed) {
    const double g = r.settings.gridStep;
    FloatRect extent = doc.GetExtent();
    extent.Normalize();
    // The origin lies slightly more than half a step outside the extent, so lines do not run along
    // its left and lower borders. With x0 = 0 and g = 2 it is -1.00002, and the first lines inside
    // are at 0.99998 and 2.99998.
    const FloatPoint origin{static_cast<float>(extent.x0 - 0.50001 * g),
                            static_cast<float>(extent.y0 - 0.50001 * g)};
    // Widens a block's box by its largest displacement as drawn. A maximum of -kNoValue means the
    // block has no value, and it then adds nothing; f = 0 adds nothing either.
    const auto grow = [&](const PostBlock& block) {
        const float m = doc.BlockMaximum(block)[0];
        return m != -kNoValue ? std::fabs(m) * f : 0.0;
    };
    return StressForEachBlock(doc, r, 2, sink, grow, [&](PostBlock& block) {
        StressForEachTriangle(block, [&](HalfEdge*, const FieldPoint* const* p) {
            StressTriangleGrid(p, origin, g, f, deformed, sink);
        });
    });
}

void DrawStressModelEdges(ShowDoc& doc, const StressPictureRequest& r, StressPictureSink& sink,
                          double f) {
    // One routine serves two layers: f = 0 gives the model edges in place, any other f the
    // deformed ones.
    for (PostEdge& edge : doc.m_Edges) {
        if ((edge.flags & kStressBoundaryLineBit) == 0) continue;
        const PostVertex* start = edge.StartVertex();
        const PostVertex* end = edge.EndVertex();
        if (start == nullptr || end == nullptr) continue;
        const auto moved = [f](const FieldPoint& p) {
            return FloatPoint{static_cast<float>(p.x + f * p.V[0]),
                              static_cast<float>(p.y + f * p.V[1])};
        };
        // Vertices and edge nodes hold their displacements (V).
        std::vector<FloatPoint> line;
        line.push_back(moved(start->point));
        const int inner = edge.InnerCount();
        // The node list must hold the inner nodes plus both ends, hence the 2 and the start at
        // index 1. If it is shorter, the edge is drawn as a straight line between its vertices.
        if (edge.nodes.size() >= static_cast<std::size_t>(inner) + 2)
            for (int k = 1; k <= inner; ++k)
                line.push_back(moved(edge.nodes[static_cast<std::size_t>(k)].point));
        line.push_back(moved(end->point));
        if (f != 0.0) {
            sink.DeformedEdge(edge, line);
        } else {
            // The test applies to undeformed edges alone, because the rectangle is that of the
            // edge in its original place and says nothing about where the displaced line lies.
            if (!StressRectVisible(ShowSpace::EdgeBoundingRect(edge), r.visible)) continue;
            sink.ModelEdge(edge, line);
        }
    }
}

// Grid points inside each triangle: origin + (i g, j g).
template <class Fn>
void StressGridPoints(HalfEdge* tri, const FieldPoint* const* p, FloatPoint origin, double g,
                      Fn&& fn) {
    const double xmin = std::min({p[0]->x, p[1]->x, p[2]->x});
    const double xmax = std::max({p[0]->x, p[1]->x, p[2]->x});
    const double ymin = std::min({p[0]->y, p[1]->y, p[2]->y});
    const double ymax = std::max({p[0]->y, p[1]->y, p[2]->y});
    // The bounding box limits the candidates, and the triangle test below decides. With origin 0,
    // g = 1, x from 0.4 to 2.6 and y from 0.2 to 1.1, i is 1 or 2 and j is 1, so two points are
    // tested.
    const double i0 = std::ceil((xmin - origin.x) / g), i1 = std::floor((xmax - origin.x) / g);
    const double j0 = std::ceil((ymin - origin.y) / g), j1 = std::floor((ymax - origin.y) / g);
    for (double i = i0; i <= i1; i += 1.0) {
        for (double j = j0; j <= j1; j += 1.0) {
            // Positions are computed from the index instead of by adding g repeatedly, so rounding
            // errors do not build up and neighbouring triangles use the same grid.
            const float x = static_cast<float>(origin.x + i * g);
            const float y = static_cast<float>(origin.y + j * g);
            if (!ShowSpace::IsPointInTriangle(tri, x, y)) continue;
            FieldPoint record;
            ShowSpace::PointRecord::FillAt(record, tri, x, y);
            fn(x, y, record);
        }
    }
}

bool DrawStressDisplacements(ShowDoc& doc, const StressPictureRequest& r, StressPictureSink& sink) {
    const double g = r.settings.gridStep;
    // Both the step and the scale enter the length: with a scale of 100 and a step of 5, s is 500,
    // and a displacement of 0.01 is drawn 5 units long, one step.
    const double s = r.settings.vectorScale * g;
    FloatRect extent = doc.GetExtent();
    extent.Normalize();
    const FloatPoint origin{static_cast<float>(extent.x0 - 0.50001 * g),
                            static_cast<float>(extent.y0 - 0.50001 * g)};
    // Only the displacement draws arrows; another kind draws them with no
    // length.
    const double kind = r.vectorKind == 0 ? 1.0 : 0.0;
    const auto grow = [&](const PostBlock& block) {
        const float m = doc.BlockMaximum(block)[0];
        return m != -kNoValue ? std::fabs(m) * s : 0.0;
    };
    return StressForEachBlock(doc, r, 3, sink, grow, [&](PostBlock& block) {
        StressForEachTriangle(block, [&](HalfEdge* tri, const FieldPoint* const* p) {
            StressGridPoints(tri, p, origin, g, [&](float x, float y, const FieldPoint& at) {
                sink.Arrow({x, y}, {static_cast<float>(kind * at.V[0] * s),
                                    static_cast<float>(kind * at.V[1] * s)});
            });
        });
    });
}

bool DrawStressPrincipalCrosses(ShowDoc& doc, const StressPictureRequest& r,
                                StressPictureSink& sink) {
    // Any value other than 1 is treated as stresses; BuildStressPicture picks the scale it checks
    // by the same rule, and the two must stay in agreement.
    const int c = r.principal == 1 ? 1 : 0;
    const double g = r.settings.gridStep;
    const double s = r.settings.principalScale[c] * g;
    FloatRect extent = doc.GetExtent();
    extent.Normalize();
    // This grid starts just inside the extent's corner, about half a step away from the arrows'
    // grid, so crosses and arrows drawn together do not share base points.
    const FloatPoint origin{static_cast<float>(extent.x0 + 0.00001 * g),
                            static_cast<float>(extent.y0 + 0.00001 * g)};
    const int sizeCode = c == 0 ? 6 : 18;
    const auto grow = [&](const PostBlock& block) {
        const float m = doc.BlockMaximum(block)[sizeCode];
        return m != -kNoValue ? std::fabs(m) * s : 0.0;
    };
    return StressForEachBlock(doc, r, 4, sink, grow, [&](PostBlock& block) {
        const StressLabel* label = doc.LabelOf(block);
        // Crosses appear only in blocks whose label carries the material flag; other solved blocks
        // have already been announced to the sink but get no arms.
        if (label == nullptr || !(label->flags & StressLabel::kMaterial)) return;
        StressForEachTriangle(block, [&](HalfEdge* tri, const FieldPoint* const* p) {
            StressGridPoints(tri, p, origin, g, [&](float x, float y, const FieldPoint& at) {
                const StressSample sample = SampleOf(at);
                SymTensor2F t{sample.strain[0], sample.strain[1], sample.strain[2]};
                if (c == 0) {
                    // The stress is evaluated at the grid point from the interpolated sample and
                    // replaces the strains that t was filled with.
                    const StressTensor st = doc.StressAt(sample, block, x, y);
                    t = {static_cast<float>(st.sx), static_cast<float>(st.sy),
                         static_cast<float>(st.txy)};
                }
                std::array<FloatPoint, 2> axes;
                const PrincipalPairF values = PrincipalValues2(t, &axes);
                // An isotropic state has no axes of its own: x and y.
                if (axes[0].x == 0.0f && axes[0].y == 0.0f) axes = {{{1.0f, 0.0f}, {0.0f, 1.0f}}};
                const float principal[2] = {values.major, values.minor};
                for (int k = 0; k < 2; ++k) {
                    // Half the value goes to each side of the point. A value of 80 with s = 0.1
                    // gives h = 4: two arms of 4, together 8 long.
                    const double h = principal[k] * 0.5 * s;
                    const FloatPoint w{static_cast<float>(h * axes[k].x),
                                       static_cast<float>(h * axes[k].y)};
                    const FloatPoint plus{x + w.x, y + w.y}, minus{x - w.x, y - w.y};
                    // The sign decides the direction of the arms. A negative h swaps plus and
                    // minus, which changes nothing in a symmetric cross. Zero takes the second
                    // branch and hands over arms of no length.
                    if (h > 0.0) {
                        sink.PrincipalArm({x, y}, plus, true);
                        sink.PrincipalArm({x, y}, minus, true);
                    } else {
                        sink.PrincipalArm(plus, {x, y}, false);
                        sink.PrincipalArm(minus, {x, y}, false);
                    }
                }
            });
        });
    });
}

bool StressStepUsable(double g, double scale) {
    // A NaN fails the comparisons with zero. Passing 1.0 as the scale tests the step alone.
    return g > 0.0 && std::isfinite(g) && scale > 0.0 && std::isfinite(scale) &&
           std::isfinite(g * scale);
}

}  // namespace

ShowSpace::PictureStatus BuildStressPicture(ShowDoc& doc, const StressPictureRequest& r,
                                            StressPictureSink& sink) {
    PictureStatus status = PictureStatus::Ok;
    // Keeps the first reason only. A refused layer does not hold back the later ones, while a stop
    // returns at once and skips all that remains, including the model edges.
    const auto keep = [&](PictureStatus s) {
        if (status == PictureStatus::Ok) status = s;
    };
    const StressPictureSettings& s = r.settings;
    const double g = s.gridStep;
    if (r.layers & kStressColourMap) {
        if (r.colourQuantity < 0 || r.colourQuantity >= kStressValueCount)
            keep(PictureStatus::BadQuantity);
        else if (s.levels > ShowSpace::kMaxPictureLevels)
            keep(PictureStatus::TooManyLevels);
        else if (!DrawStressColourMap(doc, r, sink))
            return PictureStatus::Stopped;
    }
    if ((r.layers & kStressMesh) && !DrawStressMesh(doc, r, sink)) return PictureStatus::Stopped;
    // Every grid layer steps by g over the shown part of the model.
    const int gridLayers = kStressDeformedGrid | kStressDisplacements | kStressPrincipalCrosses;
    // The order matters: the density test divides by g, and && keeps it from running on a zero,
    // negative or non-finite step.
    const bool gridUsable = StressStepUsable(g, 1.0) && !StressGridTooDense(doc, r.visible, g);
    if ((r.layers & gridLayers) && !gridUsable)
        keep(StressStepUsable(g, 1.0) ? PictureStatus::TooManyArrows
                                      : PictureStatus::BadVectorStep);
    const double d = s.deformationScale * g;
    if ((r.layers & kStressDeformedGrid) && gridUsable) {
        if (!StressStepUsable(g, s.deformationScale)) {
            keep(PictureStatus::BadVectorStep);
        } else if (!DrawStressGrid(doc, r, sink, 0.0, false) ||
                   !DrawStressGrid(doc, r, sink, d, true)) {
            return PictureStatus::Stopped;
        }
    }
    if (r.layers & kStressDeformedEdges) {
        // Deformed edges depend on the step through d but do not walk the grid, so they are still
        // drawn when the grid is refused as too dense.
        if (!StressStepUsable(g, s.deformationScale))
            keep(PictureStatus::BadVectorStep);
        else
            DrawStressModelEdges(doc, r, sink, d);
    }
    if ((r.layers & kStressDisplacements) && gridUsable) {
        if (!StressStepUsable(g, s.vectorScale))
            keep(PictureStatus::BadVectorStep);
        else if (!DrawStressDisplacements(doc, r, sink))
            return PictureStatus::Stopped;
    }
    if ((r.layers & kStressPrincipalCrosses) && gridUsable) {
        if (!StressStepUsable(g, s.principalScale[r.principal == 1 ? 1 : 0]))
            keep(PictureStatus::BadVectorStep);
        else if (!DrawStressPrincipalCrosses(doc, r, sink))
            return PictureStatus::Stopped;
    }
    // Drawn last and whatever the layer bits say, so the model's outline comes after the other
    // layers even if some of them were refused.
    DrawStressModelEdges(doc, r, sink, 0.0);
    return status;
}

// ---------------------------------------------------------------------------
// Settings.

namespace {

// Makes the largest value come out about 1.5 steps long: for 0.005 the scale is 1.5 / 0.005 = 300,
// and 0.005 x 300 = 1.5. Zero, negative, NaN or infinite input gives the scale for 1.0 instead of
// a division that has no use.
float StressScaleFor(double largest) {
    if (!(largest > 0.0) || !std::isfinite(largest))
        return static_cast<float>(RoundToOneDigit(1.0));
    return static_cast<float>(RoundToOneDigit(1.5 / largest));
}

}  // namespace

StressPictureSettings DefaultStressPictureSettings(const ShowDoc& doc,
                                                   const StressPictureSettings& current,
                                                   const StressValues& lo, const StressValues& hi,
                                                   double shownWidth) {
    (void)doc;
    // Starting from a copy means that whatever is not recomputed below, such as the range of a
    // code without values, keeps its current setting.
    StressPictureSettings s = current;
    s.levels = ShowSpace::kDefaultColourLevels;
    for (int code = 0; code < kStressValueCount; ++code) {
        // An untouched minimum is kNoValue and an untouched maximum is -kNoValue; either one marks
        // a code without data.
        if (lo[code] == kNoValue || hi[code] == -kNoValue) continue;
        float a = lo[code], b = hi[code];
        ShowSpace::NiceRange(a, b);
        s.range[code][0] = a;
        s.range[code][1] = b;
    }
    // An unusable width leaves both grid steps as they were. A width of 200 gives a raw step of
    // 10, so about twenty steps span the view.
    if (shownWidth > 0.0 && std::isfinite(shownWidth)) {
        s.gridStepRaw = static_cast<float>(0.05 * shownWidth);
        s.gridStep = static_cast<float>(RoundToOneDigit(s.gridStepRaw));
    }
    const auto found = [&](int code, bool high) {
        const float v = high ? hi[code] : lo[code];
        // The absolute value catches the marker of either sign. The resulting 0 makes
        // StressScaleFor fall back when no other value is present.
        return std::fabs(v) == kNoValue ? 0.0 : double(v);
    };
    s.vectorScale = StressScaleFor(std::fabs(found(0, true)));
    // Compression is negative, so the minimum is negated to compare sizes: a maximum of 40 and a
    // minimum of -90 give 90, and the longest arms are then the compressive ones.
    s.principalScale[0] = StressScaleFor(MaxOf(found(6, true), -found(7, false)));
    s.principalScale[1] = StressScaleFor(MaxOf(found(18, true), -found(19, false)));
    // Sharing the scale makes a point's shift in the deformed shape equal to its arrow's length,
    // since both are multiplied by the same grid step.
    s.deformationScale = s.vectorScale;
    return s;
}

StressPictureSettings GlobalStressDefaults(const ShowDoc& doc, const StressPictureSettings& current,
                                           const FloatRect& shown) {
    FloatRect r = shown;
    r.Normalize();
    // An empty rectangle passes width 0, which keeps the current grid step while ranges and scales
    // are still renewed.
    return DefaultStressPictureSettings(doc, current, doc.DocumentMinimum(), doc.DocumentMaximum(),
                                        r.IsEmpty() ? 0.0 : r.x1 - r.x0);
}

StressPictureSettings ShownRegionStressDefaults(const ShowDoc& doc,
                                                const StressPictureSettings& current,
                                                const FloatRect& shown) {
    StressValues lo, hi;
    // Starting from the reversed markers lets the first block's values replace them; a code that
    // no counted block has keeps them, and DefaultStressPictureSettings then leaves its range
    // alone.
    lo.fill(kNoValue);
    hi.fill(-kNoValue);
    for (const PostBlock& block : doc.m_Blocks) {
        // With an empty `shown` all solved blocks count, since the visibility test accepts
        // everything then.
        if (!block.IsSolved() || !StressRectVisible(block.bounds, shown)) continue;
        const StressValues& a = doc.BlockMinimum(block);
        const StressValues& b = doc.BlockMaximum(block);
        for (int code = 0; code < kStressValueCount; ++code) {
            lo[code] = std::min(lo[code], a[code]);
            hi[code] = std::max(hi[code], b[code]);
        }
    }
    FloatRect r = shown;
    r.Normalize();
    return DefaultStressPictureSettings(doc, current, lo, hi, r.IsEmpty() ? 0.0 : r.x1 - r.x0);
}

StressSettingsProblem ValidateStressPictureSettings(const StressPictureSettings& s,
                                                    const FloatRect& shown) {
    // Stops at the first refused value. The first number returned is the position of the value
    // among the record's four-byte words, so the numbers here must follow the field order of
    // StressPictureSettings.
    if (const unsigned m = ShowSpace::CheckLevelCount(s.levels)) return {0, m};
    for (int code = 0; code < kStressValueCount; ++code)
        if (const unsigned m = ShowSpace::CheckRange(s.range[code][0], s.range[code][1]))
            return {1 + 2 * code, m};
    // Word 44, the step before rounding, is not checked; the drawing code reads gridStep alone.
    if (const unsigned m = ShowSpace::CheckGridStep(s.gridStep, shown)) return {43, m};
    if (const unsigned m = ShowSpace::CheckVectorScale(s.vectorScale)) return {45, m};
    if (const unsigned m = ShowSpace::CheckVectorScale(s.principalScale[0])) return {46, m};
    if (const unsigned m = ShowSpace::CheckVectorScale(s.principalScale[1])) return {47, m};
    if (const unsigned m = ShowSpace::CheckVectorScale(s.deformationScale)) return {48, m};
    return {};
}

}  // namespace ShowSpaceStress
