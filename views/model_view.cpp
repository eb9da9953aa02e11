/*
 * Draws a model document into a view and keeps the view's grids and options in step with its
 * scale. OnDraw calls DrawModel, which builds a ModelPainter for one pass and paints background,
 * areas, edges and nodes in that order, so later items lie on top. The painter takes its clip from
 * the context and its options from the view, and its mode decides between normal, selected,
 * erasing and inverting strokes. Zooming passes through SetWorldRect, which refuses scales too
 * fine for float coordinates and then recomputes the grids that the mesh drawing uses as its
 * measure of a pixel.
 */
#include "views/model_view.h"

#include <algorithm>
#include <cmath>

#include "base/nice_number.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "ui/view_palette.h"
#include "views/model_extent.h"
#include "views/model_primitives.h"

using namespace ModelOnlySpace;

namespace {

// Walks along rings and contours stop after this many steps (a damaged
// ring must not hang the drawing).
constexpr int kMaxWalk = 1 << 22;
// The counters of the view selection: vertices, edges, areas.
constexpr int kSelectedVertices = 0;
constexpr int kSelectedEdges = 1;
constexpr int kSelectedAreas = 2;
// A zoom may not make a pixel smaller than this fraction of the extent's
// size: single-precision coordinates stop resolving it.
constexpr double kFinestPixel = 1.1920929e-6;

// Touching counts as meeting, and `grow` widens `rect` on each side: a box starting at 10.5 meets
// a rectangle ending at 10 when `grow` is 0.5. Both boxes must have their corners in ascending
// order.
bool Meets(const FloatRect& box, const FloatRect& rect, float grow) {
    if (box.IsEmpty()) return false;
    return box.x0 <= rect.x1 + grow && box.x1 >= rect.x0 - grow && box.y0 <= rect.y1 + grow &&
           box.y1 >= rect.y0 - grow;
}

// 1, 2 or 5 times a power of ten nearest to v on a logarithmic scale (on a
// tie the earlier of 1, 10, 5, 2).
double NiceStep(double v) {
    // Zero and non-finite values have no usable logarithm. The 0 returned for them is what
    // UpdateGrids tests as "no step".
    if (v == 0.0 || !std::isfinite(v)) return 0.0;
    const double a = std::fabs(v);
    const double l = std::log10(a);
    const double k = std::floor(l);
    // The fraction f lies from 0 up to 1 and is compared with the logarithms of 1, 10, 5 and 2.
    // For v = 30, k is 1 and f is 0.477; 2 lies 0.176 away and 5 lies 0.222 away, so the result is
    // 20. For v = 80 the entry 1.0 is nearest, which gives 100.
    const double f = l - k;
    const double choices[4] = {0.0, 1.0, std::log10(5.0), std::log10(2.0)};
    double best = choices[0];
    for (double c : choices)
        if (std::fabs(f - c) < std::fabs(f - best)) best = c;
    return std::copysign(std::pow(10.0, k + best), v);
}

// One drawing pass of a model into a view's context. Modes: 0 normal,
// 1 selected, 2 erase, 3 invert.
class ModelPainter {
  public:
    ModelPainter(const ModelSpace::CModelDocImpl& doc, ModelSpace::CModelView& view, CDC& dc,
                 int mode)
        : m_view(view),
          m_dc(dc),
          m_palette(CurrentPalette()),
          m_draw(view, dc, m_palette),
          m_mode(mode),
          m_tolerance(static_cast<float>(doc.GetTolerance())) {
        // The clip is read once, so a painter serves only the clip its context had when it was
        // built. Normalize puts the corners in ascending order, as the comparisons in Meets
        // require.
        CRect box;
        dc.GetClipBox(&box);
        m_clip = view.DeviceRectToWorld(box);
        m_clip.Normalize();
        m_draw.SetGrid(view.IsGridVisible() ? &view.GetUserGrid() : nullptr);
        m_draw.SetOptions(view.GetViewOptions());
    }

    void SetMode(int mode) { m_mode = mode; }

    void FillWholeBackground() {
        m_draw.FillBackground(nullptr, PaletteRole::BackgroundBrush(m_palette),
                              PaletteRole::GridPen(m_palette), PaletteRole::AxisPen(m_palette));
    }

    void PaintNode(const maNode& node) { m_draw.PaintNode(node, m_mode); }

    void DrawEdge(const maEdge& edge) {
        // An edge missing an end vertex cannot be drawn, and the later lines dereference both
        // ends.
        if (edge.Start() == nullptr || edge.End() == nullptr) return;
        // The tolerance widens the test, so an edge lying just outside the clip is still drawn.
        if (!Meets(edge.GetBoundingRect(false), m_clip, m_tolerance)) return;
        // Mode 3 combines the pen with the pixels by XOR, so the same stroke drawn twice restores
        // the picture. Edges whose ends nearly coincide are left out, and the raster operation is
        // put back for later strokes.
        if (m_mode == 3) {
            const maNode& a = *edge.Start();
            const maNode& b = *edge.End();
            if (std::fabs(a.x - b.x) <= m_tolerance && std::fabs(a.y - b.y) <= m_tolerance) return;
            const int old = m_dc.SetROP2(R2_XORPEN);
            CPen& pen = PaletteRole::GridPen(m_palette);
            m_draw.DrawEdgeStroke(edge, &pen, false);
            m_dc.SetROP2(old);
            return;
        }
        // Mesh marks belong to the normal mode only; a selected or erased edge is stroked with the
        // pen of its mode and has no marks.
        if (m_mode == 0 && m_view.HasViewOption(ModelViewOption::kEdgeMeshNodes)) {
            m_draw.DrawEdgeStroke(edge, &PaletteRole::EdgeWithMarksPen(m_palette), false);
            m_draw.DrawEdgeMeshMarks(edge);
            return;
        }
        CPen& pen = m_mode == 1   ? PaletteRole::SelectedEdgePen(m_palette)
                    : m_mode == 2 ? PaletteRole::BackgroundPen(m_palette)
                                  : PaletteRole::EdgePen(m_palette);
        m_draw.DrawEdgeStroke(edge, &pen, false);
    }

    // The edge, and beyond each end that is a mesher's split point the
    // following pieces of the same user edge, so a split edge shows whole.
    void DrawEdgeWithContinuations(const maEdge& edge) {
        DrawEdge(edge);
        // A mesher's own cut is no part of a user edge, so nothing is followed from it.
        if (edge.HasFlag(FlagMesh)) return;
        for (int end = 0; end < 2; ++end) {
            const maEdge* from = &edge;
            const maTip* arriving = &edge.tips[end];  // points at the end vertex
            for (int step = 0; step < kMaxWalk; ++step) {
                // The walk goes on only through vertices the mesher inserted; a user vertex ends
                // the edge. With pieces P1, P2 and P3 joined by two split vertices, starting at P1
                // draws P2 in step 0 and P3 in step 1, and step 2 stops at the user vertex.
                const maNode* vertex = arriving->node;
                if (vertex == nullptr || !vertex->HasFlag(FlagMesh)) break;
                // The tips leaving the vertex form its ring; the partner of
                // the arriving tip is one of them.
                const maTip* first = arriving->Partner();
                const maTip* next = nullptr;
                const maTip* tip = first->next;
                for (int k = 0; k < kMaxWalk && tip != nullptr && tip != first; ++k) {
                    if (tip->edge != nullptr && tip->edge != from &&
                        !tip->edge->HasFlag(FlagMesh)) {
                        // The first tip that is neither the piece just drawn nor a mesher's cut is
                        // the continuation. Without the test against `from` the walk would turn
                        // back.
                        next = tip;
                        break;
                    }
                    tip = tip->next;
                }
                // Coming back to the starting edge means the pieces form a closed loop, which
                // would otherwise be drawn again and again up to kMaxWalk.
                if (next == nullptr || next->edge == &edge) break;
                // DrawEdge may skip this piece as outside the clip, but the walk continues, so a
                // later piece that comes back into view is still drawn.
                DrawEdge(*next->edge);
                from = next->edge;
                arriving = next;  // leaves the vertex, points at the far end
            }
        }
    }

    void DrawArea(const maArea& area) {
        if ((m_mode == 0 || m_mode == 1) &&
            (m_view.GetViewOptions() &
             (ModelViewOption::kMesh | ModelViewOption::kMeshBoundaries)) != 0 &&
            area.HasFlag(FlagMesh)) {
            CPen* old = m_dc.SelectObject(&PaletteRole::MeshPen(m_palette));
            // An area record without a contour of its own has no outline to mesh, so drawing
            // starts at the next record in its chain.
            const maArea* piece = area.ContourTip() != nullptr ? &area : area.next;
            for (int k = 0; k < kMaxWalk && piece != nullptr; ++k, piece = piece->next) {
                if (Meets(piece->GetBoundingRect(false, false), m_clip, m_tolerance))
                    DrawAreaMesh(*piece);
            }
            if (old != nullptr) m_dc.SelectObject(old);
        }
        // In the normal mode nothing is filled: RedrawAllAreas has already painted the whole
        // background, and an unselected area adds only its mesh.
        if (m_mode != 0) FillArea(area);
    }

    void FillArea(const maArea& area) {
        if (area.HasFlag(FlagMesh) && !ModelPrimitives::AreaMeetsRect(area, m_clip)) return;
        CRgn region;
        // AreaRegion answers false when no part of the area could be outlined in view; the region
        // then holds nothing to fill.
        if (!AreaRegion(region, area)) return;
        switch (m_mode) {
            case 2:
                // Erasing repaints background, grid and axes within the region, so the grid does
                // not get a hole where the area was.
                m_draw.FillBackground(&region, PaletteRole::BackgroundBrush(m_palette),
                                      PaletteRole::GridPen(m_palette),
                                      PaletteRole::AxisPen(m_palette));
                break;
            case 1:
            case 3:
                m_draw.FillRegion(region, m_draw.AreaBrush(area, m_mode), true);
                break;
            default:
                m_draw.FillRegion(region, m_draw.AreaBrush(area, m_mode), false);
                break;
        }
    }

    // The region of an area: a meshed area's pieces joined, an unmeshed
    // area's contour with its inner contours cut out; the area outside all
    // contours is the whole view less the contours in it.
    bool AreaRegion(CRgn& region, const maArea& area) {
        const bool meshed = area.HasFlag(FlagMesh);
        const maArea* a = nullptr;
        bool made = false;
        // Chooses the starting region. Without a contour it is the whole view and the chain
        // supplies only what is combined with it. An unmeshed area starts with its own outer
        // contour, and out of view nothing is made. A meshed area starts with its first visible
        // piece that is not degenerate.
        if (area.ContourTip() == nullptr && !area.HasFlag(FlagLoneNode)) {
            m_draw.WholeViewRegion(region);
            made = true;
            a = area.next;
        } else if (!meshed) {
            if (ModelPrimitives::AreaMeetsRect(area, m_clip)) a = &area;
        } else {
            a = &area;
            int k = 0;
            while (a != nullptr && k++ < kMaxWalk &&
                   (a->HasFlag(FlagDegenerate) || !ModelPrimitives::AreaMeetsRect(*a, m_clip)))
                a = a->next;
        }
        // The first outline that succeeds becomes the region. The loop's step runs before its
        // test, so `a` then already stands on the record after it and the next loop does not
        // combine the same outline twice.
        for (int k = 0; !made && a != nullptr && k < kMaxWalk; ++k, a = a->next)
            made = OutlineRegion(region, *a);
        for (int k = 0; made && a != nullptr && k < kMaxWalk; ++k, a = a->next) {
            if (a->HasFlag(FlagDegenerate) || !ModelPrimitives::AreaMeetsRect(*a, m_clip)) continue;
            CRgn piece;
            if (!OutlineRegion(piece, *a)) continue;
            // For an unmeshed square with one inner contour this gives the square less the hole;
            // for a meshed area the pieces add up.
            region.CombineRgn(&region, &piece, meshed ? RGN_OR : RGN_DIFF);
        }
        return made;
    }

    // The region inside one contour ring.
    bool OutlineRegion(CRgn& region, const maArea& area) {
        maTip* first = area.ContourTip();
        if (first == nullptr || first->From() == nullptr) return false;
        // Collects the contour as a path: the strokes get no pen and only extend it. Each must
        // begin where the one before ended, so an edge met from its far end is run backwards.
        m_draw.BeginPathAt(first->From()->Point());
        maTip* tip = first;
        for (int k = 0; k < kMaxWalk && tip != nullptr; ++k) {
            // Tip 0 runs from the edge's start to its end.
            m_draw.DrawEdgeStroke(*tip->edge, nullptr, tip->index != 0);
            tip = tip->NextOnContour();
            if (tip == first) break;
        }
        // Joins the last point to the first, so the path is closed before it becomes a region.
        m_dc.CloseFigure();
        return m_draw.EndPathRegion(region);
    }

    // The mesh of one piece (edge by edge when its elements are larger than
    // about a pixel, else one fill), then its internal cuts.
    void DrawAreaMesh(const maArea& area) {
        // Without stored mesh edges nothing at all is drawn, not even the cuts along the contour.
        if (area.cache == nullptr || area.cache->meshEdges.GetCount() == 0) return;
        if (m_view.HasViewOption(ModelViewOption::kMesh)) {
            const ViewGrid& fine = m_view.GetFineGrid();
            // The fine grid's steps are about one pixel in world units, set by UpdateGrids at each
            // zoom. An element counts as visible when its size exceeds the smaller of the two.
            const auto threshold = static_cast<float>(std::min(fine.stepX, fine.stepY));
            bool visible;
            // An area with a lone vertex is judged by that vertex's spacing; the others need one
            // contour tip coarser than the threshold.
            if (const maNode* lone = area.LoneVertex()) {
                visible = lone->spacing > threshold;
            } else {
                visible =
                    ModelPrimitives::FindCoarseContourTip(area.ContourTip(), threshold) != nullptr;
            }
            if (visible) {
                m_draw.DrawAreaMesh(area, PaletteRole::MeshPen(m_palette));
            } else {
                // Mesh lines closer than a pixel would run together, so one filled region replaces
                // them and spares a long run of strokes.
                CRgn region;
                if (OutlineRegion(region, area)) m_draw.FillRegion(region, DenseMeshBrush(), false);
            }
        }
        // Areas flagged as lone nodes have no contour ring to walk. For the rest the cuts are
        // drawn even when the full mesh is switched off.
        if (!area.HasFlag(FlagLoneNode)) DrawContourCutEdges(area.ContourTip());
    }

    // The mesher's cuts along a contour ring, as straight segments in the
    // selected pen.
    void DrawContourCutEdges(maTip* start) {
        // Selects no pen of its own: DrawArea and DrawModel select the mesh pen first and restore
        // the old one afterwards, and a new caller must do the same.
        maTip* tip = start;
        for (int k = 0; k < kMaxWalk && tip != nullptr; ++k) {
            const maEdge* edge = tip->edge;
            if (edge != nullptr && edge->HasFlag(FlagMesh) && edge->Start() != nullptr &&
                edge->End() != nullptr && Meets(edge->GetBoundingRect(false), m_clip, m_tolerance))
                m_draw.DrawSegment(edge->Start()->Point(), edge->End()->Point());
            tip = tip->NextOnContour();
            if (tip == start) break;
        }
    }

    bool AreaMeetsGrownClip(const maArea& area) const {
        return Meets(area.GetBoundingRect(false, false), m_clip, m_tolerance);
    }

  private:
    CBrush& DenseMeshBrush() { return m_palette.Brush(4); }

    // The painter holds references, so view, context and palette must outlive it. m_draw is
    // constructed from these three and has to stay declared below them, because members are
    // initialised in declaration order.
    ModelSpace::CModelView& m_view;
    CDC& m_dc;
    CViewPalette& m_palette;
    ModelPrimitives m_draw;
    int m_mode;
    float m_tolerance;
    FloatRect m_clip;
};

// Mesher's cuts are left out, and so are pieces that start at a split vertex: those belong to a
// longer user edge and are drawn by DrawEdgeWithContinuations from another piece.
bool Drawable(const maEdge& edge) {
    return !edge.HasFlag(FlagMesh) && edge.Start() != nullptr && edge.End() != nullptr &&
           !edge.Start()->HasFlag(FlagMesh);
}

// The background must come first, since it covers the whole view. Selected areas follow in a
// second pass, which the document's counter skips when nothing is selected. The painter may be
// left in mode 1, so whatever uses it next has to set its own mode.
void RedrawAllAreas(ModelSpace::CModelDocImpl& doc, ModelPainter& painter) {
    painter.SetMode(0);
    painter.FillWholeBackground();
    for (const maArea& area : doc.areas) {
        if (area.IsTopLevel() && area.ContourTip() != nullptr && !area.HasFlag(FlagSelected))
            painter.DrawArea(area);
    }
    if (doc.selectedInView[kSelectedAreas] > 0) {
        painter.SetMode(1);
        for (const maArea& area : doc.areas) {
            if (area.IsTopLevel() && area.ContourTip() != nullptr && area.HasFlag(FlagSelected))
                painter.DrawArea(area);
        }
    }
}

// Nodes come after the edges so that strokes do not run across them, and in each group the
// selected items come last, to stay visible where they overlap others. Vertices inserted by the
// mesher are not painted.
void DrawEdgesAndNodes(ModelSpace::CModelDocImpl& doc, ModelPainter& painter) {
    painter.SetMode(0);
    for (const maEdge& edge : doc.edges)
        if (Drawable(edge) && !edge.HasFlag(FlagSelected)) painter.DrawEdgeWithContinuations(edge);
    if (doc.selectedInView[kSelectedEdges] > 0) {
        painter.SetMode(1);
        for (const maEdge& edge : doc.edges)
            if (Drawable(edge) && edge.HasFlag(FlagSelected))
                painter.DrawEdgeWithContinuations(edge);
    }
    painter.SetMode(0);
    for (const maNode& node : doc.nodes)
        if (!node.HasFlag(FlagMesh) && !node.HasFlag(FlagSelected)) painter.PaintNode(node);
    if (doc.selectedInView[kSelectedVertices] > 0) {
        painter.SetMode(1);
        for (const maNode& node : doc.nodes)
            if (!node.HasFlag(FlagMesh) && node.HasFlag(FlagSelected)) painter.PaintNode(node);
    }
}

}  // namespace

// A hint limits the work to one area passed in `object`: its boundary cuts, or its erasure. Any
// other hint, such as the 0 from OnDraw, redraws the whole model. A null object with one of the
// two area hints draws nothing.
void DrawModel(ModelSpace::CModelDocImpl& doc, ModelSpace::CModelView& view, CDC& dc,
               std::intptr_t hint, void* object) {
    ModelPainter painter(doc, view, dc, 0);
    if (hint == ModelDrawHint::kAreaBoundaries) {
        const auto* area = static_cast<const maArea*>(object);
        if (area == nullptr || (view.GetViewOptions() &
                                (ModelViewOption::kMesh | ModelViewOption::kMeshBoundaries)) == 0)
            return;
        // Checked before the pen is selected, so an area out of view leaves the context untouched.
        if (area->HasFlag(FlagLoneNode) || !painter.AreaMeetsGrownClip(*area)) return;
        CPen* old = dc.SelectObject(&PaletteRole::MeshPen(CurrentPalette()));
        painter.DrawContourCutEdges(area->ContourTip());
        if (old != nullptr) dc.SelectObject(old);
        return;
    }
    if (hint == ModelDrawHint::kEraseArea) {
        if (const auto* area = static_cast<const maArea*>(object)) {
            painter.SetMode(2);
            painter.DrawArea(*area);
        }
        return;
    }
    RedrawAllAreas(doc, painter);
    DrawEdgesAndNodes(doc, painter);
}

// Gives the model code its way to the views through two function hooks. A null sender in
// UpdateAllViews means that no view is left out of the update.
void InstallModelViewHooks() {
    ModelSpace::ModelHooks& hooks = ModelSpace::GetModelHooks();
    hooks.updateViews = [](ModelSpace::CModelDocImpl& doc, int hint, void* object) {
        doc.UpdateAllViews(nullptr, hint, object);
    };
    hooks.zoomToFit = [](ModelSpace::CModelView* view) {
        if (view != nullptr) view->ZoomToModel();
    };
}

namespace ModelSpace {

// Uses a fit margin of 0.1 and a scroll margin of 0.9 in place of the base's 0.05 for both, so the
// model can be scrolled well beyond its extent. The isotropic kind is passed as well.
CModelView::CModelView() : CFloatView(0.1, 0.9, kIsotropic, true) {}

CModelView::~CModelView() = default;

// Null when there is no document or it is of another type; callers here test for it.
CModelDocImpl* CModelView::GetModelDocument() const {
    return dynamic_cast<CModelDocImpl*>(GetDocument());
}

// Answers whether anything changed and leaves repainting to the caller. Switching the mesh on also
// switches the boundaries on, and switching the boundaries off also switches the mesh off; the
// opposite switches change one bit only.
bool CModelView::SetViewOption(int bit, bool on) {
    int options = on ? (m_options | bit) : (m_options & ~bit);
    // The mesh is drawn inside the piece boundaries: one needs the other.
    if (on && bit == ModelViewOption::kMesh) options |= ModelViewOption::kMeshBoundaries;
    if (!on && bit == ModelViewOption::kMeshBoundaries) options &= ~ModelViewOption::kMesh;
    if (options == m_options) return false;
    m_options = options;
    return true;
}

bool CModelView::IsPolar() const {
    const CModelDocImpl* doc = GetModelDocument();
    return doc != nullptr && doc->coordinates.polar;
}

FloatRect CModelView::GetModelExtent() const {
    const CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return FloatRect{-1.0f, -1.0f, 1.0f, 1.0f};
    return ComputeModelExtent(*doc, HasViewOption(ModelViewOption::kSpacingCircles));
}

void CModelView::ZoomToModel() {
    CModelDocImpl* doc = GetModelDocument();
    if (doc == nullptr) return;
    // The extent is computed without the spacing circles even when they are shown. It is stored in
    // the document first, because GetDocumentExtent takes the view's extent from those parameters.
    doc->SetViewParameters(ComputeModelExtent(*doc, false));
    ZoomToFit();
}

// Applies the new rectangle, then checks the scale that came out of it and goes back to the old
// rectangle if the zoom is too deep. The base version is named explicitly in both calls, since a
// plain call would come back into this override.
void CModelView::SetWorldRect(const FloatRect& rect, bool invalidate) {
    const FloatRect old = m_visible;
    const float oldScaleX = m_sx;
    CFloatView::SetWorldRect(rect, invalidate);
    const double pixel = std::min(1.0 / m_sx, 1.0 / m_sy);
    const FloatRect e = GetDocumentExtent();
    // The size is the distance from the origin to the farthest corner of the extent, because float
    // precision depends on the magnitude of a coordinate. For the extent (0, 0, 3, 4) it is 5, so
    // a pixel smaller than about 5.96e-6 is refused.
    const double size = std::max({std::hypot(e.x0, e.y0), std::hypot(e.x0, e.y1),
                                  std::hypot(e.x1, e.y0), std::hypot(e.x1, e.y1)});
    // The initial visible rectangle has no width or height, so there is nothing to go back to and
    // the first zoom stands.
    if (size * kFinestPixel > pixel && old.x1 > old.x0 && old.y1 > old.y0)
        CFloatView::SetWorldRect(old, invalidate);
    // Runs after a possible return to the old rectangle, so the grids match the scale in force.
    UpdateGrids(oldScaleX);
}

void CModelView::UpdateGrids(float oldScaleX) {
    // The factor by which a pixel grew in world units: zooming in by 2 gives 0.5, which halves the
    // user grid before rounding.
    const double r = m_sx > 0.0f ? static_cast<double>(oldScaleX) / m_sx : 1.0;
    // One fine step is about one pixel and one coarse step about ten; the tolerance below is two
    // fine steps, so it shrinks as the view zooms in.
    m_fineGrid = ViewGrid(0.0, 0.0, RoundToNiceNumber(1.0 / m_sx), RoundToNiceNumber(1.0 / m_sy));
    m_coarseGrid = ViewGrid(0.0, 0.0, RoundToNiceNumber(10.0 * m_fineGrid.stepX),
                            RoundToNiceNumber(10.0 * m_fineGrid.stepY));
    m_tolerance = 2.0 * std::min(m_fineGrid.stepX, m_fineGrid.stepY);
    // With automatic steps off, or without a positive user grid, only the view's own grids above
    // follow the zoom.
    if (!m_autoGridSteps || !(m_userGrid.stepX > 0.0) || !(m_userGrid.stepY > 0.0)) return;
    const double smaller = std::min(m_userGrid.stepX, m_userGrid.stepY);
    // The ratio of the two user steps is kept through the change. Only the smaller one is rounded,
    // and the larger is derived from it at the end.
    const double q = std::max(m_userGrid.stepX, m_userGrid.stepY) / smaller;
    const CModelDocImpl* doc = GetModelDocument();
    const double f = LengthUnitFactor(doc != nullptr ? doc->coordinates.lengthUnit : 0);
    // Rounding is done in the document's length unit, so the step is a round number in that unit
    // and not necessarily in world units; multiplying by f converts it back.
    double d = smaller * r / f;
    double step = NiceStep(d) * f;
    const double scale = std::min(m_sx, m_sy);
    // Grid lines at least five pixels apart (bounded: a step doubles).
    for (int k = 0; k < 2000 && step > 0.0 && std::floor(scale * step) < 5.0; ++k) {
        // Doubles the unrounded value and rounds afresh. Example with f = 1: a step of 5 and a
        // scale going from 1 to 0.4 give d = 12.5 and a step of 10, only 4 pixels; d becomes 25,
        // the step 20, and 8 pixels are enough.
        d *= 2.0;
        step = NiceStep(d) * f;
    }
    // If no usable step came out, the user grid keeps its former steps.
    if (!(step > 0.0) || !std::isfinite(step)) return;
    if (m_userGrid.stepX < m_userGrid.stepY) {
        m_userGrid.stepX = step;
        m_userGrid.stepY = step * q;
    } else {
        m_userGrid.stepY = step;
        m_userGrid.stepX = step * q;
    }
}

void CModelView::OnInitialUpdate() {
    // Set before the base call because UpdateGrids adjusts only a grid that already has positive
    // steps, so a zoom made during that call finds one. Each step is about ten pixels at the
    // current scale.
    m_userGrid = ViewGrid(0.0, 0.0, RoundToNiceNumber(10.0 / m_sx), RoundToNiceNumber(10.0 / m_sy));
    CFloatView::OnInitialUpdate();
    m_options = ModelViewOption::kInitial;
    const FloatRect e = GetDocumentExtent();
    // A starting tolerance of half a percent of the extent's longer side: 0.01 for an extent of 2
    // by 1. The next SetWorldRect replaces it with one measured in pixels.
    m_tolerance = 0.005 * std::max(e.x1 - e.x0, e.y1 - e.y0);
}

void CModelView::OnDraw(CDC* dc) {
    CModelDocImpl* doc = GetModelDocument();
    if (dc == nullptr || doc == nullptr) return;
    CRect box;
    dc->GetClipBox(&box);
    // An empty clip box means nothing needs painting, so the walk through the model is spared.
    if (box.left == box.right || box.top == box.bottom) return;
    DrawModel(*doc, *this, *dc, 0, nullptr);
}

// Code -1 asks for the state of a menu item or button, code 0 carries the command out, and other
// codes go to the base class. Commands not known here also end there, in both cases.
bool CModelView::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    const bool toggle =
        id >= ModelViewCommand::kToggleMesh && id <= ModelViewCommand::kToggleSpacingCircles;
    // The toggle ids are consecutive and map to option bits by position: the first gives 1, the
    // second 2, the third 4. Ids and bits must therefore keep the same order.
    const int bit = toggle ? 1 << (id - ModelViewCommand::kToggleMesh) : 0;
    if (code == -1) {
        auto* ui = static_cast<CCmdUI*>(extra);
        if (toggle) {
            if (ui != nullptr) {
                ui->Enable(true);
                ui->SetCheck(HasViewOption(bit) ? 1 : 0);
            }
            return true;
        }
        // Zooming back stays enabled even with an empty history, because it then shows twice the
        // visible area.
        if (id == ModelViewCommand::kZoomToModel || id == ViewCommand::kZoomIn ||
            id == ViewCommand::kZoomBack) {
            if (ui != nullptr) ui->Enable(true);
            return true;
        }
        return CFloatView::OnCmdMsg(id, code, extra, handlerInfo);
    }
    if (code != 0) return CFloatView::OnCmdMsg(id, code, extra, handlerInfo);
    if (toggle) {
        SetViewOption(bit, !HasViewOption(bit));
        Invalidate(true);
        return true;
    }
    switch (id) {
        case ModelViewCommand::kZoomToModel:
            ZoomToModel();
            return true;
        case ViewCommand::kZoomIn: {
            const int cx = m_cx / 2, cy = m_cy / 2;
            // Passes a 1 by 1 band at the centre of the client area, small enough to count as a
            // click, so the base zooms in by 2 around it. For a client of 800 by 600 the band is
            // (400, 300, 401, 301).
            OnRubberBandDone(ViewCommand::kZoom, CRect(cx, cy, cx + 1, cy + 1));
            return true;
        }
        case ViewCommand::kZoomBack:
            OnRubberBandDone(ViewCommand::kZoomBack, CRect());
            return true;
        default:
            break;
    }
    return CFloatView::OnCmdMsg(id, code, extra, handlerInfo);
}

}  // namespace ModelSpace
