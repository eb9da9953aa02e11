#include "model/views/model_drawing.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "model/copy_operator.h"
#include "model/model_doc.h"
#include "model/model_records.h"
#include "model/model_state.h"
#include "model/views/model_primitives.h"
#include "model/views/model_view.h"
#include "platform/win/async_key_state.h"
#include "platform/win/win_defs.h"
#include "ui/view_palette.h"

using namespace ModelOnlySpace;

namespace {

// Walks along rings and contours stop after this many steps (a damaged
// ring must not hang the drawing).
constexpr int kMaxWalk = 1 << 22;
// The counters of the view selection: vertices, edges, areas.
constexpr int kSelectedVertices = 0;
constexpr int kSelectedEdges = 1;
constexpr int kSelectedAreas = 2;
bool Meets(const FloatRect& box, const FloatRect& rect, float grow) {
    if (box.IsEmpty()) return false;
    return box.x0 <= rect.x1 + grow && box.x1 >= rect.x0 - grow && box.y0 <= rect.y1 + grow &&
           box.y1 >= rect.y0 - grow;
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
        CRect box;
        dc.GetClipBox(&box);
        m_clip = view.DeviceRectToWorld(box);
        m_clip.Normalize();
        m_draw.SetGrid(view.IsGridVisible() ? &view.GetUserGrid() : nullptr);
        m_draw.SetOptions(view.GetViewOptions());
    }

    void SetMode(int mode) { m_mode = mode; }
    const ModelSpace::CModelView& View() const { return m_view; }

    void FillWholeBackground() {
        m_draw.FillBackground(nullptr, PaletteRole::BackgroundBrush(m_palette),
                              PaletteRole::GridPen(m_palette), PaletteRole::AxisPen(m_palette));
    }

    void PaintNode(const maNode& node) { m_draw.PaintNode(node, m_mode); }

    void DrawEdge(const maEdge& edge) {
        if (edge.Start() == nullptr || edge.End() == nullptr) return;
        if (!Meets(edge.GetBoundingRect(false), m_clip, m_tolerance)) return;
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
        if (edge.HasFlag(FlagMesh)) return;
        for (int end = 0; end < 2; ++end) {
            const maEdge* from = &edge;
            const maTip* arriving = &edge.tips[end];  // points at the end vertex
            for (int step = 0; step < kMaxWalk; ++step) {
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
                        next = tip;
                        break;
                    }
                    tip = tip->next;
                }
                if (next == nullptr || next->edge == &edge) break;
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
            const maArea* piece = area.ContourTip() != nullptr ? &area : area.next;
            for (int k = 0; k < kMaxWalk && piece != nullptr; ++k, piece = piece->next) {
                if (Meets(piece->GetBoundingRect(false, false), m_clip, m_tolerance))
                    DrawAreaMesh(*piece);
            }
            if (old != nullptr) m_dc.SelectObject(old);
        }
        if (m_mode != 0) FillArea(area);
    }

    void FillArea(const maArea& area) {
        if (area.HasFlag(FlagMesh) && !ModelPrimitives::AreaMeetsRect(area, m_clip)) return;
        CRgn region;
        if (!AreaRegion(region, area)) return;
        switch (m_mode) {
            case 2:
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
        for (int k = 0; !made && a != nullptr && k < kMaxWalk; ++k, a = a->next)
            made = OutlineRegion(region, *a);
        for (int k = 0; made && a != nullptr && k < kMaxWalk; ++k, a = a->next) {
            if (a->HasFlag(FlagDegenerate) || !ModelPrimitives::AreaMeetsRect(*a, m_clip)) continue;
            CRgn piece;
            if (!OutlineRegion(piece, *a)) continue;
            region.CombineRgn(&region, &piece, meshed ? RGN_OR : RGN_DIFF);
        }
        return made;
    }

    // The region inside one contour ring.
    bool OutlineRegion(CRgn& region, const maArea& area) {
        maTip* first = area.ContourTip();
        if (first == nullptr || first->From() == nullptr) return false;
        m_draw.BeginPathAt(first->From()->Point());
        maTip* tip = first;
        for (int k = 0; k < kMaxWalk && tip != nullptr; ++k) {
            // Tip 0 runs from the edge's start to its end.
            m_draw.DrawEdgeStroke(*tip->edge, nullptr, tip->index != 0);
            tip = tip->NextOnContour();
            if (tip == first) break;
        }
        m_dc.CloseFigure();
        return m_draw.EndPathRegion(region);
    }

    // The mesh of one piece (edge by edge when its elements are larger than
    // about a pixel, else one fill), then its internal cuts.
    void DrawAreaMesh(const maArea& area) {
        if (area.cache == nullptr || area.cache->meshEdges.GetCount() == 0) return;
        if (m_view.HasViewOption(ModelViewOption::kMesh)) {
            const ViewGrid& fine = m_view.GetFineGrid();
            const auto threshold = static_cast<float>(std::min(fine.stepX, fine.stepY));
            bool visible;
            if (const maNode* lone = area.LoneVertex()) {
                visible = lone->spacing > threshold;
            } else {
                visible =
                    ModelPrimitives::FindCoarseContourTip(area.ContourTip(), threshold) != nullptr;
            }
            if (visible) {
                m_draw.DrawAreaMesh(area, PaletteRole::MeshPen(m_palette));
            } else {
                CRgn region;
                if (OutlineRegion(region, area)) m_draw.FillRegion(region, DenseMeshBrush(), false);
            }
        }
        if (!area.HasFlag(FlagLoneNode)) DrawContourCutEdges(area.ContourTip());
    }

    // The mesher's cuts along a contour ring, as straight segments in the
    // selected pen.
    void DrawContourCutEdges(maTip* start) {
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

    ModelSpace::CModelView& m_view;
    CDC& m_dc;
    CViewPalette& m_palette;
    ModelPrimitives m_draw;
    int m_mode;
    float m_tolerance;
    FloatRect m_clip;
};

bool Drawable(const maEdge& edge) {
    return !edge.HasFlag(FlagMesh) && edge.Start() != nullptr && edge.End() != nullptr &&
           !edge.Start()->HasFlag(FlagMesh);
}

// A block of the picture: a top-level area with a contour ring.
bool IsBlock(const maArea& area) { return area.IsTopLevel() && area.ContourTip() != nullptr; }

// The Escape test of one area pass. Arming reads the key once; a press
// made afterwards ends the pass. A key still held from before the pass
// (the Escape that ended a gesture or closed a dialog and caused this
// redraw) counts only once it is pressed again. Printing and recorded
// pictures are never cut short: the page or file would silently lack
// areas.
class EscapeTest {
  public:
    // A context that clips nothing prints or records; a view drawing its
    // picture for the clipboard or a file exports.
    EscapeTest(CDC& dc, bool exporting) {
        if (!exporting && !dc.IsPrinting() && !dc.PtVisible(2147483647, 2147483647))
            m_watch.emplace(static_cast<int>(VK_ESCAPE));
    }
    // True once Escape was pressed since the pass began.
    bool Fired() {
        if (!m_watch.has_value() || m_fired) return m_fired;
        m_fired = m_watch->Pressed();
        return m_fired;
    }

  private:
    std::optional<AsyncKeyState::KeyPressWatch> m_watch;
    bool m_fired = false;
};

// The background and grid, then every block: the unselected ones in mode
// 0, the selected ones after them in mode 1. Escape ends the pass.
void RedrawAllAreas(ModelSpace::CModelDocImpl& doc, ModelPainter& painter, CDC& dc) {
    EscapeTest escape(dc, painter.View().IsExporting());
    painter.SetMode(0);
    painter.FillWholeBackground();
    for (const maArea& area : doc.areas) {
        if (!IsBlock(area) || area.HasFlag(FlagSelected)) continue;
        if (escape.Fired()) return;
        painter.DrawArea(area);
    }
    if (doc.selectedInView[kSelectedAreas] > 0) {
        painter.SetMode(1);
        for (const maArea& area : doc.areas) {
            if (!IsBlock(area) || !area.HasFlag(FlagSelected)) continue;
            if (escape.Fired()) return;
            painter.DrawArea(area);
        }
    }
}

// The blocks whose selection alone the operation flipped (stamp -stamp)
// have their selected fill inverted on or off.
void DrawSelectionToggles(ModelSpace::CModelDocImpl& doc, ModelPainter& painter, int32_t stamp) {
    const auto toggled = static_cast<int16_t>(-stamp);
    painter.SetMode(3);
    for (const maArea& area : doc.areas)
        if (IsBlock(area) && area.undoStamp == toggled) painter.DrawArea(area);
}

// The background outside every contour and the blocks the operation
// changed (stamp `stamp`) are erased, then those blocks are drawn again,
// the selected ones last. Escape ends the drawing of the blocks.
void RedrawChangedAreas(ModelSpace::CModelDocImpl& doc, ModelPainter& painter, CDC& dc,
                        int32_t stamp) {
    EscapeTest escape(dc, painter.View().IsExporting());
    const auto changed = static_cast<int16_t>(stamp);
    painter.SetMode(2);
    if (const maArea* outside = doc.areas.At(0); outside != nullptr && outside->IsLive())
        painter.DrawArea(*outside);
    for (const maArea& area : doc.areas)
        if (IsBlock(area) && area.undoStamp == changed) painter.DrawArea(area);
    painter.SetMode(0);
    for (const maArea& area : doc.areas) {
        if (!IsBlock(area) || area.undoStamp != changed || area.HasFlag(FlagSelected)) continue;
        if (escape.Fired()) return;
        painter.DrawArea(area);
    }
    if (doc.selectedInView[kSelectedAreas] > 0) {
        painter.SetMode(1);
        for (const maArea& area : doc.areas) {
            if (!IsBlock(area) || area.undoStamp != changed || !area.HasFlag(FlagSelected))
                continue;
            if (escape.Fired()) return;
            painter.DrawArea(area);
        }
    }
}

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

// The stamp of the operation the document recorded last, 0 when it has
// none (undo switched off, or nothing done yet).
int32_t NewestOperationStamp(const ModelSpace::CModelDocImpl& doc) {
    const ModelSpace::ModelState* newest = doc.history.Newest();
    if (newest == nullptr || newest->stamp <= 0 ||
        newest->stamp > ModelSpace::UndoRecording::kMaxStamp)
        return 0;
    return newest->stamp;
}

// One edge of a drag image in scratch records, so that the copy itself is
// never touched.
class DragEdge {
  public:
    DragEdge() {
        m_edge.tips[1].node = &m_start;
        m_edge.tips[0].node = &m_end;
    }

    // The edge from `start` to `end`: straight, or the counterclockwise arc
    // of `sweep` between them. False when the ends are no finite points.
    bool Set(FloatPoint start, FloatPoint end, double sweep) {
        if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) ||
            !std::isfinite(end.y))
            return false;
        m_start.x = start.x;
        m_start.y = start.y;
        m_end.x = end.x;
        m_end.y = end.y;
        m_edge.radius = 0.0f;
        constexpr double kFullTurn = 6.283185307179586;
        if (sweep > 0.0 && sweep < kFullTurn) {
            const FloatPoint centre = maEdge::ArcCentre(start, end, sweep);
            const auto radius = static_cast<float>(PointDistance(centre, start));
            if (std::isfinite(centre.x) && std::isfinite(centre.y) && radius > 0.0f &&
                std::isfinite(radius)) {
                m_edge.centreX = centre.x;
                m_edge.centreY = centre.y;
                m_edge.radius = radius;
            }
        }
        return true;
    }

    const maEdge& Edge() const { return m_edge; }

  private:
    maNode m_start;
    maNode m_end;
    maEdge m_edge;
};

}  // namespace

void DrawModel(ModelSpace::CModelDocImpl& doc, ModelSpace::CModelView& view, CDC& dc,
               std::intptr_t hint, void* object) {
    ModelPainter painter(doc, view, dc, 0);
    if (hint == ModelDrawHint::kAreaBoundaries) {
        const auto* area = static_cast<const maArea*>(object);
        if (area == nullptr || (view.GetViewOptions() &
                                (ModelViewOption::kMesh | ModelViewOption::kMeshBoundaries)) == 0)
            return;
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
    if (hint == ModelDrawHint::kAfterOperation) {
        if (const int32_t stamp = NewestOperationStamp(doc); stamp != 0) {
            DrawSelectionToggles(doc, painter, stamp);
            RedrawChangedAreas(doc, painter, dc, stamp);
            DrawEdgesAndNodes(doc, painter);
            return;
        }
    }
    RedrawAllAreas(doc, painter, dc);
    DrawEdgesAndNodes(doc, painter);
}

void DrawDragImage(ModelSpace::CModelDocImpl& doc, ModelSpace::CModelView& view, CDC& dc,
                   const ModelSpace::CopyOperator& copy, FloatPoint offset) {
    using ModelSpace::CopyOperator;
    ModelPainter painter(doc, view, dc, 3);
    const ModelSpace::CopyTransform& transform = copy.Transform();
    const ModelSpace::TransformStep step = copy.GetStepValues();
    // Where a copied vertex lands: its image under the step, then the drag
    // offset, from the copy's own coordinates.
    auto moved = [&](const maNode& vertex) {
        const FloatPoint p = transform.Apply(vertex.Point(), step);
        return FloatPoint{static_cast<float>(static_cast<double>(p.x) + offset.x),
                          static_cast<float>(static_cast<double>(p.y) + offset.y)};
    };
    DragEdge scratch;
    for (const CopyOperator::CopiedEdge& copied : copy.Edges()) {
        const maEdge& r = copied.record;
        if (r.HasFlag(FlagMesh) || r.Start() == nullptr || r.End() == nullptr ||
            r.Start()->HasFlag(FlagMesh))
            continue;
        const bool startCopied = r.HasFlag(CopyOperator::kStartCopied);
        const bool endCopied = r.HasFlag(CopyOperator::kEndCopied);
        FloatPoint start = startCopied ? moved(*r.Start()) : r.Start()->Point();
        FloatPoint end = endCopied ? moved(*r.End()) : r.End()->Point();
        // A mirror image of an arc runs clockwise: from its other end it is
        // the counterclockwise arc of the same sweep again.
        if (r.IsArc() && transform.Reverses() && startCopied && endCopied) std::swap(start, end);
        if (scratch.Set(start, end, r.IsArc() ? copied.sweep : 0.0))
            painter.DrawEdge(scratch.Edge());
    }
}
