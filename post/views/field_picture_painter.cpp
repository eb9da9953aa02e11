// The field picture painted into a drawing context: the pieces a picture
// builder hands over become polygons, lines and arrows in the palette's
// pens and the colour levels' brushes.

#include "post/views/field_picture_painter.h"

#include <algorithm>

#include "platform/win/wnd.h"
#include "post/show_doc.h"

namespace ShowSpace {

namespace {

// The palette's pens of the field picture.
CPen& PainterMeshPen(CViewPalette& p) { return p.Pen(18); }
CPen& PainterEdgePen(CViewPalette& p) { return p.Pen(17); }

ColourScale PainterScaleOf(const CViewPalette& p) {
    return ColourScale::FromPalette(
        {p.m_scaleStartHue, p.m_scaleStartSaturation, p.m_scaleStartValue},
        {p.m_scaleEndHue, p.m_scaleEndSaturation, p.m_scaleEndValue});
}

}  // namespace

FieldPicturePainter::FieldPicturePainter(std::function<CPoint(float, float)> toDevice,
                                         double worldPerPixel, CDC& dc, CViewPalette& palette,
                                         int levels)
    : m_toDevice(std::move(toDevice)),
      m_dc(dc),
      m_palette(palette),
      m_scale(PainterScaleOf(palette)),
      m_levels(levels) {
    m_nullPen.CreatePen(PS_NULL, 0, RGB(0, 0, 0));
    m_brushes.resize(static_cast<std::size_t>(std::clamp(levels, 1, kMaxPictureLevels)));
    // One pixel of a cosmetic pen in world units (a geometric pen's width is
    // in logical units, which are the view's device units).
    const GdiPenValue pen = palette.Pen(20).Value();
    m_penWorld = std::max<double>(1.0, pen.width) * worldPerPixel;
}

FieldPicturePainter::~FieldPicturePainter() {
    if (m_oldPen != nullptr) m_dc.SelectObject(m_oldPen);
    if (m_oldBrush != nullptr) m_dc.SelectObject(m_oldBrush);
}

CPen& FieldPicturePainter::IsolinePen() { return m_palette.Pen(24); }
CPen& FieldPicturePainter::VectorPen() { return m_palette.Pen(20); }

void FieldPicturePainter::BeginBlock(int layer, const PostBlock& /*block*/) { m_layer = layer; }

void FieldPicturePainter::FillBlock(const PostBlock& /*block*/, int level,
                                    const std::vector<FloatPoint>& boundary) {
    if (boundary.size() < 3) return;
    CBrush* brush = level < 0 ? &m_palette.Brush(1) : LevelBrush(level);
    std::vector<POINT> points;
    points.reserve(boundary.size());
    for (const FloatPoint& p : boundary) points.push_back(ToDevice(p.x, p.y));
    Select(&m_nullPen, brush);
    m_dc.Polygon(points.data(), static_cast<int>(points.size()));
}

void FieldPicturePainter::FillLevelPolygon(const LevelPolygon& polygon) {
    POINT points[5];
    const int count = std::clamp(polygon.count, 0, 5);
    for (int i = 0; i < count; ++i) points[i] = ToDevice(polygon.point[i].x, polygon.point[i].y);
    Select(&m_nullPen, LevelBrush(polygon.level));
    m_dc.Polygon(points, count);
}

void FieldPicturePainter::MeshLine(FloatPoint a, FloatPoint b) {
    Line(PainterMeshPen(m_palette), a, b);
}

void FieldPicturePainter::Isoline(const IsolineSegment& s) { Line(IsolinePen(), s.a, s.b); }

void FieldPicturePainter::Arrow(FloatPoint base, FloatPoint vector) {
    const ArrowShape shape = MakeArrowShape(base, vector, m_penWorld);
    CPen& pen = VectorPen();
    if (shape.hasShaft) Line(pen, shape.shaftStart, shape.shaftEnd);
    if (!shape.hasHead) return;
    // One brush per pen colour for the heads.
    const COLORREF colour = pen.Value().colour;
    CBrush* head = nullptr;
    for (auto& [c, b] : m_headBrushes)
        if (c == colour) head = b.get();
    if (head == nullptr) {
        m_headBrushes.emplace_back(colour, std::make_unique<CBrush>(colour));
        head = m_headBrushes.back().second.get();
    }
    POINT points[4];
    for (int i = 0; i < 4; ++i) points[i] = ToDevice(shape.head[i].x, shape.head[i].y);
    Select(&pen, head);
    m_dc.Polygon(points, 4);
}

void FieldPicturePainter::ModelEdge(const PostEdge& /*edge*/,
                                    const std::vector<FloatPoint>& polyline) {
    if (polyline.size() < 2) return;
    std::vector<POINT> points;
    points.reserve(polyline.size());
    for (const FloatPoint& p : polyline) points.push_back(ToDevice(p.x, p.y));
    Select(&PainterEdgePen(m_palette), nullptr);
    m_dc.Polyline(points.data(), static_cast<int>(points.size()));
}

CBrush* FieldPicturePainter::LevelBrush(int level) {
    const int i = std::clamp(level, 0, static_cast<int>(m_brushes.size()) - 1);
    std::unique_ptr<CBrush>& brush = m_brushes[static_cast<std::size_t>(i)];
    if (!brush)
        brush = std::make_unique<CBrush>(LevelColor(m_levels, i, m_scale, m_palette.m_background));
    return brush.get();
}

void FieldPicturePainter::Select(CPen* pen, CBrush* brush) {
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

void FieldPicturePainter::Line(CPen& pen, FloatPoint a, FloatPoint b) {
    Select(&pen, nullptr);
    const CPoint p = ToDevice(a.x, a.y), q = ToDevice(b.x, b.y);
    m_dc.MoveTo(p);
    m_dc.LineTo(q);
    // A thin line leaves out its last pixel; the pieces of one isoline meet
    // there, and two pieces that both end at a shared point would leave a
    // gap.
    const GdiPenValue value = pen.Value();
    if (!value.IsGeometric() && value.width <= 1 && !value.IsNull())
        m_dc.SetPixel(q.x, q.y, value.colour);
}

}  // namespace ShowSpace
