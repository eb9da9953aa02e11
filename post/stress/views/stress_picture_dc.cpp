// The stress picture painted into the view's drawing context: the pieces
// BuildStressPicture hands over in the palette's pens and the colour
// levels' brushes.

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/wnd.h"
#include "post/field_levels.h"
#include "post/stress/stress_picture.h"
#include "post/stress/views/stress_field_view.h"
#include "post/views/escape_watch.h"
#include "ui/view_palette.h"

namespace ShowSpaceStress {

namespace {

// The palette's pens of the stress picture.
CPen& StressMeshPen(CViewPalette& p) { return p.Pen(18); }
CPen& StressEdgePen(CViewPalette& p) { return p.Pen(17); }
CPen& StressDeformedEdgePen(CViewPalette& p) { return p.Pen(12); }
// Uses the same palette slot as the mesh pen, so the undeformed grid and the mesh lines change
// together.
CPen& StressGridPen(CViewPalette& p) { return p.Pen(18); }
CPen& StressDeformedGridPen(CViewPalette& p) { return p.Pen(11); }
CPen& StressVectorPen(CViewPalette& p) { return p.Pen(20); }
CPen& StressTensionPen(CViewPalette& p) { return p.Pen(22); }
CPen& StressCompressionPen(CViewPalette& p) { return p.Pen(21); }

// Receives the pieces from BuildStressPicture in world coordinates, converts them with the view's
// PictureToDevice and paints them at once, so the order of the calls is the order of overpainting.
// It lives for one picture and owns the brushes it makes; the pens other than the null pen belong
// to the palette.
class StressDcSink : public StressPictureSink {
  public:
    StressDcSink(const FieldView& view, CDC& dc, CViewPalette& palette, int levels)
        : m_view(view), m_dc(dc), m_palette(palette), m_levels(levels) {
        m_scale = ShowSpace::ColourScale::FromPalette(
            {palette.m_scaleStartHue, palette.m_scaleStartSaturation, palette.m_scaleStartValue},
            {palette.m_scaleEndHue, palette.m_scaleEndSaturation, palette.m_scaleEndValue});
        m_nullPen.CreatePen(PS_NULL, 0, RGB(0, 0, 0));
        // At least one slot is kept even for a count of zero or less, so that LevelBrush has a
        // valid index to clamp to.
        m_brushes.resize(
            static_cast<std::size_t>(std::clamp(levels, 1, ShowSpace::kMaxPictureLevels)));
        const GdiPenValue pen = StressVectorPen(palette).Value();
        const double pixels = std::max<double>(1.0, pen.width);
        // Turns the arrow pen's width into world units for MakeArrowShape: 1 pixel at a scale of
        // 50 pixels per unit gives 0.02. A scale that is not positive gives 0 and avoids the
        // division.
        m_penWorld = view.ScaleX() > 0.0f ? pixels / view.ScaleX() : 0.0;
    }
    // The original pen and brush go back before the members are destroyed, because a GDI object
    // must not be deleted while it is selected into a context.
    ~StressDcSink() override {
        if (m_oldPen != nullptr) m_dc.SelectObject(m_oldPen);
        if (m_oldBrush != nullptr) m_dc.SelectObject(m_oldBrush);
    }

    // Fills a block's outline in one colour. Fewer than three points enclose no area and are
    // skipped.
    void FillBlock(const ShowSpace::PostBlock&, int level,
                   const std::vector<FloatPoint>& boundary) override {
        if (boundary.size() < 3) return;
        std::vector<POINT> points;
        for (const FloatPoint& p : boundary) points.push_back(m_view.PictureToDevice(p.x, p.y));
        // A negative level means that the block has no colour level and gets the palette's brush
        // 1. The null pen keeps the fill from drawing an outline.
        Select(&m_nullPen, level < 0 ? &m_palette.Brush(1) : LevelBrush(level));
        m_dc.Polygon(points.data(), static_cast<int>(points.size()));
    }
    void FillLevelPolygon(const ShowSpace::LevelPolygon& polygon) override {
        POINT points[5];
        // The count is limited to the size of the local array, so a larger one can't write past
        // its end.
        const int count = std::clamp(polygon.count, 0, 5);
        for (int i = 0; i < count; ++i)
            points[i] = m_view.PictureToDevice(polygon.point[i].x, polygon.point[i].y);
        Select(&m_nullPen, LevelBrush(polygon.level));
        m_dc.Polygon(points, count);
    }
    void MeshLine(FloatPoint a, FloatPoint b) override { Line(StressMeshPen(m_palette), a, b); }
    void Arrow(FloatPoint base, FloatPoint vector) override {
        DrawArrow(StressVectorPen(m_palette), base, vector);
    }
    void ModelEdge(const ShowSpace::PostEdge&, const std::vector<FloatPoint>& line) override {
        Polyline(StressEdgePen(m_palette), line);
    }
    void DeformedEdge(const ShowSpace::PostEdge&, const std::vector<FloatPoint>& line) override {
        Polyline(StressDeformedEdgePen(m_palette), line);
    }
    void GridLine(FloatPoint a, FloatPoint b, bool deformed) override {
        Line(deformed ? StressDeformedGridPen(m_palette) : StressGridPen(m_palette), a, b);
    }
    // DrawArrow wants a base and a vector, so the end point is turned into a difference: from (2,
    // 1) to (5, 1) gives (3, 0).
    void PrincipalArm(FloatPoint from, FloatPoint to, bool tension) override {
        DrawArrow(tension ? StressTensionPen(m_palette) : StressCompressionPen(m_palette), from,
                  {to.x - from.x, to.y - from.y});
    }

  private:
    // Makes a level's brush on first use and keeps it for the rest of the picture. A level beyond
    // the last slot takes the last brush.
    CBrush* LevelBrush(int level) {
        const int i = std::clamp(level, 0, static_cast<int>(m_brushes.size()) - 1);
        std::unique_ptr<CBrush>& brush = m_brushes[static_cast<std::size_t>(i)];
        if (!brush)
            brush = std::make_unique<CBrush>(
                ShowSpace::LevelColor(m_levels, i, m_scale, m_palette.m_background));
        return brush.get();
    }
    // Selects an object only when it differs from the current one, which saves calls in pictures
    // with many small pieces. A null argument leaves that object alone. The first object replaced
    // is the context's own and is remembered for the destructor; later ones are not.
    void Select(CPen* pen, CBrush* brush) {
        if (pen != nullptr && pen != m_pen) {
            CPen* old = m_dc.SelectObject(pen);
            if (m_oldPen == nullptr) m_oldPen = old;
            m_pen = pen;
        }
        if (brush != nullptr && brush != m_brush) {
            CBrush* old = m_dc.SelectObject(brush);
            if (m_oldBrush == nullptr) m_oldBrush = old;
            m_brush = brush;
        }
    }
    void Line(CPen& pen, FloatPoint a, FloatPoint b) {
        Select(&pen, nullptr);
        const CPoint p = m_view.PictureToDevice(a.x, a.y), q = m_view.PictureToDevice(b.x, b.y);
        m_dc.MoveTo(p);
        m_dc.LineTo(q);
        // The line's last pixel too, so that pieces meet.
        const GdiPenValue value = pen.Value();
        // LineTo leaves out the end point. It is set by hand for thin cosmetic pens; a single
        // pixel would not match the end of a wide or geometric line, and a null pen must stay
        // invisible.
        if (!value.IsGeometric() && value.width <= 1 && !value.IsNull())
            m_dc.SetPixel(q.x, q.y, value.colour);
    }
    void Polyline(CPen& pen, const std::vector<FloatPoint>& line) {
        if (line.size() < 2) return;
        std::vector<POINT> points;
        for (const FloatPoint& p : line) points.push_back(m_view.PictureToDevice(p.x, p.y));
        Select(&pen, nullptr);
        m_dc.Polyline(points.data(), static_cast<int>(points.size()));
    }
    // The shape is worked out in world units and may lack a shaft or a head, so the two are tested
    // separately. The head is painted after the shaft and covers its end.
    void DrawArrow(CPen& pen, FloatPoint base, FloatPoint vector) {
        const ShowSpace::ArrowShape shape = ShowSpace::MakeArrowShape(base, vector, m_penWorld);
        if (shape.hasShaft) Line(pen, shape.shaftStart, shape.shaftEnd);
        if (!shape.hasHead) return;
        // One brush per pen, keyed by the pen's address, so that the head has the colour of its
        // shaft.
        std::unique_ptr<CBrush>& brush = m_headBrushes[&pen];
        if (!brush) brush = std::make_unique<CBrush>(pen.Value().colour);
        POINT head[4];
        for (int i = 0; i < 4; ++i)
            head[i] = m_view.PictureToDevice(shape.head[i].x, shape.head[i].y);
        Select(&pen, brush.get());
        m_dc.Polygon(head, 4);
    }

    const FieldView& m_view;
    CDC& m_dc;
    CViewPalette& m_palette;
    ShowSpace::ColourScale m_scale;
    int m_levels;
    double m_penWorld = 0.0;
    CPen m_nullPen;
    std::map<const CPen*, std::unique_ptr<CBrush>> m_headBrushes;
    std::vector<std::unique_ptr<CBrush>> m_brushes;
    // What is selected in the context now; Select compares against these, so other code in the
    // class must not select a pen or brush directly.
    CPen* m_pen = nullptr;
    CBrush* m_brush = nullptr;
    CPen* m_oldPen = nullptr;
    CBrush* m_oldBrush = nullptr;
};

}  // namespace

// Packs the view's state into a request and lets BuildStressPicture drive the sink. Without a
// context or a stress document nothing is drawn and the last status stays as it was.
void FieldView::DrawFieldPicture(CDC* dc) {
    ShowDoc* doc = GetStressDoc();
    if (dc == nullptr || doc == nullptr) return;
    StressPictureRequest request;
    request.layers = m_layers;
    request.colourQuantity = m_quantity;
    request.vectorKind = m_vectorKind;
    request.principal = m_principal;
    request.settings = m_settings;
    request.visible = GetVisibleWorldRect();
    // Only an Escape pressed while the picture is drawn stops it.
    if (!dc->IsPrinting() && !IsExporting())
        request.stop = [watch = std::make_shared<ShowSpace::CEscapeWatch>()] {
            return watch->Fired();
        };
    // The sink ends with this method, and with it the context gets back the pen and brush it came
    // with.
    StressDcSink sink(*this, *dc, CurrentPalette(), m_settings.levels);
    m_lastStatus = static_cast<int>(BuildStressPicture(*doc, request, sink));
}

}  // namespace ShowSpaceStress
