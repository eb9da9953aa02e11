// The field picture painted into a drawing context: the pieces
// BuildFieldPicture hands over become polygons, lines and arrows in the
// palette's pens and the colour levels' brushes.

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win/dc.h"
#include "platform/win/wnd.h"
#include "post/field_render_picture.h"
#include "post/show_doc.h"
#include "post/views/field_view.h"
#include "ui/view_palette.h"

namespace ShowSpace {

namespace {

// The palette's pens of the field picture.
CPen& MeshPen(CViewPalette& p) { return p.Pen(18); }
CPen& EdgePen(CViewPalette& p) { return p.Pen(17); }
CPen& IsolinePen(CViewPalette& p) { return p.Pen(24); }
CPen& VectorPen(CViewPalette& p) { return p.Pen(20); }

ColourScale ScaleOf(const CViewPalette& p) {
    return ColourScale::FromPalette(
        {p.m_scaleStartHue, p.m_scaleStartSaturation, p.m_scaleStartValue},
        {p.m_scaleEndHue, p.m_scaleEndSaturation, p.m_scaleEndValue});
}

// Paints what BuildFieldPicture hands over into a context prepared by the
// view (logical units are the view's device units, y up).
class DcPictureSink : public FieldPictureSink {
  public:
    DcPictureSink(const FieldView& view, CDC& dc, CViewPalette& palette, int levels)
        : m_view(view), m_dc(dc), m_palette(palette), m_scale(ScaleOf(palette)), m_levels(levels) {
        m_nullPen.CreatePen(PS_NULL, 0, RGB(0, 0, 0));
        m_brushes.resize(static_cast<std::size_t>(std::clamp(levels, 1, kMaxPictureLevels)));

        // One pixel of a cosmetic pen in world units (a geometric pen's
        // width is in logical units, which are the view's device units).
        const GdiPenValue pen = VectorPen(palette).Value();
        const double pixels = std::max<double>(1.0, pen.width);
        m_penWorld = view.ScaleX() > 0.0f ? pixels / view.ScaleX() : 0.0;
    }
    ~DcPictureSink() override {
        if (m_oldPen != nullptr) m_dc.SelectObject(m_oldPen);
        if (m_oldBrush != nullptr) m_dc.SelectObject(m_oldBrush);
    }

    void FillBlock(const PostBlock& /*block*/, int level,
                   const std::vector<FloatPoint>& boundary) override {
        if (boundary.size() < 3) return;
        CBrush* brush = level < 0 ? &m_palette.Brush(1) : LevelBrush(level);
        std::vector<POINT> points;
        points.reserve(boundary.size());
        for (const FloatPoint& p : boundary) points.push_back(m_view.PictureToDevice(p.x, p.y));
        Select(&m_nullPen, brush);
        m_dc.Polygon(points.data(), static_cast<int>(points.size()));
    }

    void FillLevelPolygon(const LevelPolygon& polygon) override {
        POINT points[5];
        const int count = std::clamp(polygon.count, 0, 5);
        for (int i = 0; i < count; ++i)
            points[i] = m_view.PictureToDevice(polygon.point[i].x, polygon.point[i].y);
        Select(&m_nullPen, LevelBrush(polygon.level));
        m_dc.Polygon(points, count);
    }

    void MeshLine(FloatPoint a, FloatPoint b) override { Line(MeshPen(m_palette), a, b); }
    void Isoline(const IsolineSegment& s) override { Line(IsolinePen(m_palette), s.a, s.b); }

    void Arrow(FloatPoint base, FloatPoint vector) override {
        const ArrowShape shape = MakeArrowShape(base, vector, m_penWorld);
        CPen& pen = VectorPen(m_palette);
        if (shape.hasShaft) Line(pen, shape.shaftStart, shape.shaftEnd);
        if (!shape.hasHead) return;
        if (!m_headBrush.IsCreated()) m_headBrush.CreateSolidBrush(pen.Value().colour);
        POINT head[4];
        for (int i = 0; i < 4; ++i)
            head[i] = m_view.PictureToDevice(shape.head[i].x, shape.head[i].y);
        Select(&pen, &m_headBrush);
        m_dc.Polygon(head, 4);
    }

    void ModelEdge(const PostEdge& /*edge*/, const std::vector<FloatPoint>& polyline) override {
        if (polyline.size() < 2) return;
        std::vector<POINT> points;
        points.reserve(polyline.size());
        for (const FloatPoint& p : polyline) points.push_back(m_view.PictureToDevice(p.x, p.y));
        Select(&EdgePen(m_palette), nullptr);
        m_dc.Polyline(points.data(), static_cast<int>(points.size()));
    }

  private:
    CBrush* LevelBrush(int level) {
        const int i = std::clamp(level, 0, static_cast<int>(m_brushes.size()) - 1);
        std::unique_ptr<CBrush>& brush = m_brushes[static_cast<std::size_t>(i)];
        if (!brush)
            brush =
                std::make_unique<CBrush>(LevelColor(m_levels, i, m_scale, m_palette.m_background));
        return brush.get();
    }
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
        // A thin line leaves out its last pixel; the pieces of one isoline
        // meet there, and two pieces that both end at a shared point would
        // leave a gap.
        const GdiPenValue value = pen.Value();
        if (!value.IsGeometric() && value.width <= 1 && !value.IsNull())
            m_dc.SetPixel(q.x, q.y, value.colour);
    }

    const FieldView& m_view;
    CDC& m_dc;
    CViewPalette& m_palette;
    ColourScale m_scale;
    int m_levels;
    double m_penWorld = 0.0;
    CPen m_nullPen;
    CBrush m_headBrush;
    std::vector<std::unique_ptr<CBrush>> m_brushes;
    CPen* m_pen = nullptr;
    CBrush* m_brush = nullptr;
    CPen* m_oldPen = nullptr;
    CBrush* m_oldBrush = nullptr;
};

}  // namespace

void FieldView::DrawFieldPicture(CDC* dc) {
    ShowDoc* doc = GetShowDoc();
    if (dc == nullptr || doc == nullptr) return;
    CViewPalette& palette = CurrentPalette();
    const bool screen = !dc->IsPrinting() && !IsExporting();
    FieldPictureRequest request = MakePictureRequest(m_settings, m_layers, m_colourQuantity,
                                                     m_vectorKind, GetVisibleWorldRect());
    if (screen) request.stop = [] { return IsKeyDown(VK_ESCAPE); };
    DcPictureSink sink(*this, *dc, palette, request.levelCount);
    m_lastStatus = static_cast<int>(BuildFieldPicture(*doc, request, sink));
}

}  // namespace ShowSpace
