// Lines, shapes, fills, regions and paths of CDC.

#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/win/dc.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/gdi_record.h"

namespace gdi {

// Builds the brush afresh for each drawing call, because pattern and hatch tiles depend on the
// text colour, background colour and background mode the context has at that moment. Solid brushes
// skip the tile, and a style other than solid, hatched or pattern gives a brush that paints
// nothing. The caller sets the brush origin on its painter, since the tile itself carries no
// position.
QBrush MakeQBrush(const CDC::Impl& d, const GdiBrushValue& brush) {
    const DcState& s = d.state;
    if (brush.style == BS_SOLID) return QBrush(QColor::fromRgb(DeviceColour(d, brush.colour)));
    if (brush.style != BS_HATCHED && brush.style != BS_PATTERN) return QBrush(Qt::NoBrush);
    QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Zero is a fully transparent pixel. A hatch gap keeps it in transparent background
            // mode, so the surface shows through there and the mask of a raster operation stays
            // unpainted.
            QRgb c = 0;
            if (brush.style == BS_PATTERN) {
                // The high bit of a row byte is the leftmost pixel, and a set bit takes the
                // background colour, a clear one the text colour. A row of 0x80 therefore gives
                // one background pixel at x = 0 and seven text-coloured pixels after it.
                const bool one = (brush.pattern[static_cast<std::size_t>(y)] & (0x80 >> x)) != 0;
                c = DeviceColour(d, one ? s.bkColour : s.textColour);
            } else {
                bool on = false;
                switch (brush.hatch) {
                    case HS_HORIZONTAL:
                        on = y == 7;
                        break;
                    case HS_VERTICAL:
                        on = x == 7;
                        break;
                    case HS_FDIAGONAL:
                        on = x == y;
                        break;
                    case HS_BDIAGONAL:
                        on = x + y == 7;
                        break;
                    case HS_CROSS:
                        on = x == 7 || y == 7;
                        break;
                    case HS_DIAGCROSS:
                        on = x == y || x + y == 7;
                        break;
                    // An unknown hatch value sets no pixel, so the tile is plain background in
                    // opaque mode and fully transparent otherwise.
                    default:
                        break;
                }
                if (on)
                    c = DeviceColour(d, brush.colour);
                else if (s.bkMode == OPAQUE)
                    c = DeviceColour(d, s.bkColour);
            }
            tile.setPixel(x, y, c);
        }
    }
    return QBrush(tile);
}

}  // namespace gdi

namespace {

// What one call draws, in device pixels: the area its brush fills (pixel
// centres inside it are filled), the straight pieces of its outline (for
// one-pixel pens, stepped pixel by pixel) and the curved pieces (through
// pixel centres).
struct Shape {
    // Left empty by calls that only draw a line or an arc; Render then skips the brush even if it
    // was asked to use one.
    QPainterPath fill;
    // Whole pixel coordinates, without the half-pixel shift to the centres; Render adds that shift
    // itself when it strokes a wide pen.
    std::vector<QPolygon> lines;
    // Asks Render for the side from the last point of each polygon back to its first. It stays
    // false when the polygons already repeat their first point.
    bool closedLines = false;
    // Already shifted to pixel centres, so it is stroked as it stands. A shape may have both lines
    // and a curve, and both are then drawn with the same pen.
    QPainterPath curve;
};

// A part that is empty has a null rectangle, which the union ignores, so a shape made of lines
// alone is not stretched to the origin. The pen width is not included here; Render adds it as a
// margin.
QRectF ShapeBounds(const Shape& shape) {
    QRectF b = shape.fill.boundingRect() | shape.curve.boundingRect();
    for (const QPolygon& p : shape.lines) b |= QRectF(p.boundingRect());
    return b;
}

// The cap bits of the style are read only for geometric pens; a wide pen that is not geometric
// gets round ends, as does an unrecognised cap value.
Qt::PenCapStyle CapOf(const GdiPenValue& pen) {
    if (!pen.IsGeometric()) return Qt::RoundCap;
    switch (pen.style & PS_ENDCAP_MASK) {
        case PS_ENDCAP_SQUARE:
            return Qt::SquareCap;
        case PS_ENDCAP_FLAT:
            return Qt::FlatCap;
        default:
            return Qt::RoundCap;
    }
}

Qt::PenJoinStyle JoinOf(const GdiPenValue& pen) {
    if (!pen.IsGeometric()) return Qt::RoundJoin;
    switch (pen.style & PS_JOIN_MASK) {
        case PS_JOIN_BEVEL:
            return Qt::BevelJoin;
        case PS_JOIN_MITER:
            return Qt::MiterJoin;
        default:
            return Qt::RoundJoin;
    }
}

// Common end of the line and shape calls: it paints the brush area and then the outline on one
// canvas. Where they overlap the pen colour replaces the brush colour before the raster operation
// is applied, so the order matters and the two must not be split over two canvases. Without a
// surface, or with nothing to draw, it returns silently and the caller still reports success.
void Render(CDC& dc, const Shape& shape, bool usePen, bool useBrush) {
    CDC::Impl& d = dc.GetImpl();
    if (!dc.HasSurface()) return;
    const DcState& s = d.state;
    const GdiPenValue& pen = s.pen.data->pen;
    const GdiBrushValue& brush = s.brush.data->brush;
    // A null pen or null brush switches off its half of the call. With both off no canvas is
    // created and no change is reported.
    const bool drawPen = usePen && !pen.IsNull();
    const bool drawBrush = useBrush && !brush.IsNull() && !shape.fill.isEmpty();
    if (!drawPen && !drawBrush) return;
    const int width = drawPen ? gdi::PenWidth(s) : 0;
    // The margin must hold whatever the pen adds around the geometry, because the canvas clips to
    // these bounds. A pen 5 wide, for example, widens the rectangle by 7 on each side.
    const QRect bounds =
        ShapeBounds(shape).toAlignedRect().adjusted(-width - 2, -width - 2, width + 2, width + 2);
    gdi::RopCanvas canvas(gdi::Target(d), s.rop2, bounds);
    if (canvas.IsEmpty()) return;

    if (drawBrush) {
        QPainter& p = canvas.Painter();
        p.setPen(Qt::NoPen);
        p.setBrush(gdi::MakeQBrush(d, brush));
        // The tile is anchored at the context's brush origin rather than at the shape, so
        // neighbouring shapes filled with the same hatch line up.
        p.setBrushOrigin(s.brushOrg.x, s.brushOrg.y);
        p.drawPath(shape.fill);
    }
    if (drawPen) {
        const QRgb colour = gdi::DeviceColour(d, pen.colour);
        // Stays unset in transparent background mode, which makes the gaps of a dashed line leave
        // the surface alone.
        std::optional<QRgb> gap;
        if (s.bkMode == OPAQUE) gap = gdi::DeviceColour(d, s.bkColour);
        // Chosen by the resulting width and not by the pen type, so a geometric pen that comes out
        // one pixel wide is stepped pixel by pixel too.
        if (width <= 1) {
            // One dash state serves every polygon of the call, so the pattern runs on across
            // corners instead of restarting at each segment.
            gdi::CosmeticDash dash(pen.style);
            for (const QPolygon& poly : shape.lines) {
                const int n = static_cast<int>(poly.size());
                // Each segment leaves out its end pixel, which the next segment draws as its
                // start; this keeps the dash from advancing twice at a corner. The very last pixel
                // of an open line stays undrawn: a line from (0,0) to (3,0) covers x = 0, 1 and 2.
                for (int i = 0; i + 1 < n; ++i)
                    gdi::PlotLine(canvas, poly[i], poly[i + 1], false, dash, colour, gap);
                // The closing side starts at the last point, so it also draws the pixel that the
                // loop above left out.
                if (shape.closedLines && n > 1)
                    gdi::PlotLine(canvas, poly[n - 1], poly[0], false, dash, colour, gap);
                if (n == 1) gdi::PlotLine(canvas, poly[0], poly[0], false, dash, colour, gap);
            }
            if (!shape.curve.isEmpty()) {
                QPainter& p = canvas.Painter();
                QPen qpen(QColor::fromRgb(colour));
                // One logical pixel wide: the toolkit's one-pixel pen on a
                // surface of ratio 1, a pen of one logical unit (as many
                // device pixels as the ratio) on others.
                if (canvas.Ratio() == 1.0) {
                    qpen.setWidth(0);
                } else {
                    qpen.setWidthF(1.0);
                }
                qpen.setStyle(gdi::ToQtPenStyle(pen.style));
                p.setPen(qpen);
                p.setBrush(Qt::NoBrush);
                // The background settings need no reset, because the painter belongs to this
                // call's canvas and goes away with it.
                if (gap) {
                    p.setBackgroundMode(Qt::OpaqueMode);
                    p.setBackground(QColor::fromRgb(*gap));
                }
                p.drawPath(shape.curve);
            }
        } else {
            // A wide pen is drawn as a filled area. Lines and curve are first joined into one
            // outline, so that the stroker covers both with the same width, caps, joins and
            // dashes.
            QPainterPath outline = shape.curve;
            for (const QPolygon& poly : shape.lines) {
                // Moves the corners from the top left of their pixels to the centres, where the
                // curve already runs. Without it the straight parts of a wide outline would sit
                // half a pixel up and to the left.
                QPolygonF f = QPolygonF(poly).translated(0.5, 0.5);
                // The first point is repeated to give the stroker the closing side, which would
                // otherwise be missing from a wide polygon.
                if (shape.closedLines && !f.isEmpty()) f << f.first();
                outline.addPolygon(f);
            }
            QPainterPathStroker stroker;
            stroker.setWidth(width);
            stroker.setCapStyle(CapOf(pen));
            stroker.setJoinStyle(JoinOf(pen));
            // An inside-frame pen is solid as well; its difference lies in the rectangle the shape
            // methods pass in. The stroker measures dashes in pen widths, so they grow with the
            // pen.
            if (pen.LineStyle() != PS_SOLID && pen.LineStyle() != PS_INSIDEFRAME)
                stroker.setDashPattern(gdi::ToQtPenStyle(pen.style));
            QPainterPath area = stroker.createStroke(outline);
            // The stroke's outline can overlap itself at joins and crossings. Under the odd-even
            // rule those overlaps would turn into holes.
            area.setFillRule(Qt::WindingFill);
            QPainter& p = canvas.Painter();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgb(colour));
            p.drawPath(area);
        }
    }
    // Finish is called here rather than left to the canvas's destructor, because its answer, the
    // touched rectangle, is needed to report the change.
    DcAccess::Changed(dc, canvas.Finish());
}

QPoint Dev(const CDC& dc, int x, int y) { return gdi::ToDevice(dc.GetImpl().state, x, y); }

QPolygon DevPolygon(const CDC& dc, const POINT* points, int count) {
    QPolygon poly;
    poly.reserve(count);
    for (int i = 0; i < count; ++i) poly << Dev(dc, points[i].x, points[i].y);
    return poly;
}

// Any fill mode other than WINDING counts as alternate, that is, odd-even.
Qt::FillRule FillRuleOf(const CDC& dc) {
    return dc.GetImpl().state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
}

// The box of an ellipse through pixel centres: the device rectangle without
// its right and bottom edges.
QRectF CentreBox(const QRect& r) {
    // A rectangle 10 pixels wide at 0 gives a box from 0.5 to 9.5, the centres of its first and
    // last columns. One pixel of width gives a box of width 0, which ArcAngle has to cope with.
    return QRectF(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 1);
}

// The angle (degrees, counter-clockwise on the screen) on the ellipse in
// `box` of the ray from its centre towards `p`, in the toolkit's arc
// parameter.
double ArcAngle(const QRectF& box, QPointF p) {
    const QPointF c = box.center();
    // The floor keeps the divisions below finite when the box is a single pixel wide or high.
    const double rx = std::max(box.width() / 2, 1e-9), ry = std::max(box.height() / 2, 1e-9);
    const double dx = p.x() - c.x(), dy = p.y() - c.y();
    // A point exactly at the centre has no direction and counts as angle 0, the right-hand end of
    // the ellipse.
    if (dx == 0 && dy == 0) return 0;
    // Dividing by the radii turns the ray's direction into the ellipse's own parameter, and the
    // minus turns the downward y axis up. With radii 10 and 5 a ray towards (10, -5) from the
    // centre gives atan2(1, 1), which is 45 degrees, although the ray itself rises at about 27.
    return std::atan2(-dy / ry, dx / rx) * 180 / std::numbers::pi;
}

// Angles are in degrees as the toolkit's arc functions take them: a positive sweep runs
// counter-clockwise on the screen, a negative one clockwise.
struct ArcGeometry {
    QRectF box;
    double start = 0;
    double sweep = 0;
};

// Turns the two radial points of an arc call into a start angle and a signed sweep. The points
// need not lie on the ellipse, as only their direction from the centre counts.
ArcGeometry MakeArc(const DcState& s, int left, int top, int right, int bottom, int xs, int ys,
                    int xe, int ye) {
    ArcGeometry g;
    g.box = CentreBox(gdi::ToDeviceRect(s, left, top, right, bottom));
    const QPoint ps = gdi::ToDevice(s, xs, ys), pe = gdi::ToDevice(s, xe, ye);
    // The radial points are shifted to their pixel centres to match the box, which is measured
    // between pixel centres.
    g.start = ArcAngle(g.box, QPointF(ps) + QPointF(0.5, 0.5));
    const double end = ArcAngle(g.box, QPointF(pe) + QPointF(0.5, 0.5));
    double sweep = end - g.start;
    // The difference of two angles may have the wrong sign for the direction, so full turns are
    // added or taken away until it fits. From 90 to 0 degrees it is -90: clockwise keeps that,
    // counter-clockwise makes it 270. Equal angles give a whole turn, so coinciding radial points
    // draw the complete ellipse.
    if (s.arcDirection == AD_COUNTERCLOCKWISE) {
        while (sweep <= 1e-9) sweep += 360;
        while (sweep > 360) sweep -= 360;
    } else {
        while (sweep >= -1e-9) sweep -= 360;
        while (sweep < -360) sweep += 360;
    }
    g.sweep = sweep;
    return g;
}

// Lets the toolkit compute the point on a scratch path, so it agrees with where arcTo starts and
// ends for the same box and angle.
QPointF PointOnArc(const QRectF& box, double degrees) {
    QPainterPath p;
    p.arcMoveTo(box, degrees);
    return p.currentPosition();
}

}  // namespace

// Builds the curve in device pixels through pixel centres. The result is empty when there are too
// few points for the operation or the device rectangle has no area, and callers rely on that to
// draw nothing. Code that appends the result to an open path must take the half pixel off again.
QPainterPath gdi::CurvePath(const DcState& s, GdiOp op, const std::vector<POINT>& points,
                            SIZE corner) {
    QPainterPath path;
    if (points.size() < 2) return path;
    const QRect r = ToDeviceRect(s, points[0].x, points[0].y, points[1].x, points[1].y);
    if (r.width() < 1 || r.height() < 1) return path;
    switch (op) {
        case GdiOp::Ellipse:
            path.addEllipse(CentreBox(r));
            return path;
        case GdiOp::RoundRect:
            // The corner size is the full width and height of the corner ellipse in logical units,
            // hence the halving: 20 units at a scale of 2 give a radius of 20 pixels. The absolute
            // value allows for an axis that is mirrored by the mapping.
            path.addRoundedRect(CentreBox(r), std::abs(corner.cx * ScaleX(s)) / 2,
                                std::abs(corner.cy * ScaleY(s)) / 2);
            return path;
        default:
            break;
    }
    if (points.size() < 4) return path;
    const ArcGeometry g = MakeArc(s, points[0].x, points[0].y, points[1].x, points[1].y,
                                  points[2].x, points[2].y, points[3].x, points[3].y);
    if (op == GdiOp::Pie) {
        // Starting at the centre makes arcTo add the first radius as a connecting line, and
        // closing the figure adds the second.
        path.moveTo(g.box.center());
        path.arcTo(g.box, g.start, g.sweep);
        path.closeSubpath();
    } else {
        // Moving to the start of the arc first keeps arcTo from adding a connecting line. An arc
        // stays open; a chord is closed by the straight line between its ends.
        path.arcMoveTo(g.box, g.start);
        path.arcTo(g.box, g.start, g.sweep);
        if (op == GdiOp::Chord) path.closeSubpath();
    }
    return path;
}

// ---------------------------------------------------------------------------
// Lines

CPoint CDC::MoveTo(int x, int y) {
    if (m_recording) OnRecord(GdiRecord(GdiOp::MoveTo, {POINT{x, y}}));
    Impl& d = *m_impl;
    const CPoint old(d.state.position);
    d.state.position = POINT{x, y};
    if (d.inPath) d.path.moveTo(Dev(*this, x, y));
    return old;
}

CPoint CDC::GetCurrentPosition() const { return CPoint(m_impl->state.position); }

// The old position is saved and the new one stored before anything is drawn, so the position
// advances even if the context has no surface or the line is clipped away.
bool CDC::LineTo(int x, int y) {
    if (m_recording) OnRecord(GdiRecord(GdiOp::LineTo, {POINT{x, y}}));
    Impl& d = *m_impl;
    const POINT from = d.state.position;
    d.state.position = POINT{x, y};
    if (d.inPath) {
        // The position may have been set before BeginPath, which empties the path. The figure then
        // has to be started at that position, or the toolkit would begin it at the origin.
        if (d.path.elementCount() == 0) d.path.moveTo(Dev(*this, from.x, from.y));
        d.path.lineTo(Dev(*this, x, y));
        return true;
    }
    Shape shape;
    shape.lines.push_back(QPolygon{Dev(*this, from.x, from.y), Dev(*this, x, y)});
    Render(*this, shape, true, false);
    return true;
}

// Neither uses nor changes the current position, and in a path bracket it begins a figure of its
// own. Invalid input is refused before it is recorded, so a replay never meets it.
bool CDC::Polyline(const POINT* points, int count) {
    if (points == nullptr || count < 2) return false;
    if (m_recording)
        OnRecord(GdiRecord(GdiOp::Polyline, std::vector<POINT>(points, points + count)));
    Impl& d = *m_impl;
    const QPolygon poly = DevPolygon(*this, points, count);
    if (d.inPath) {
        d.path.moveTo(poly[0]);
        for (int i = 1; i < count; ++i) d.path.lineTo(poly[i]);
        return true;
    }
    Shape shape;
    shape.lines.push_back(poly);
    Render(*this, shape, true, false);
    return true;
}

// Continues from the current position, so a single point is enough. The record keeps just the
// points passed in, and a replay therefore depends on the position having been replayed as well.
bool CDC::PolylineTo(const POINT* points, int count) {
    if (points == nullptr || count < 1) return false;
    if (m_recording)
        OnRecord(GdiRecord(GdiOp::PolylineTo, std::vector<POINT>(points, points + count)));
    Impl& d = *m_impl;
    QPolygon poly;
    // The joined polygon has to be built before the position is overwritten on the next statement,
    // because its first point is the old position.
    poly << Dev(*this, d.state.position.x, d.state.position.y) << DevPolygon(*this, points, count);
    d.state.position = points[count - 1];
    if (d.inPath) {
        if (d.path.elementCount() == 0) d.path.moveTo(poly[0]);
        for (int i = 1; i < poly.size(); ++i) d.path.lineTo(poly[i]);
        return true;
    }
    Shape shape;
    shape.lines.push_back(poly);
    Render(*this, shape, true, false);
    return true;
}

// The brush fills pixels whose centres lie inside the polygon, while the pen draws through its
// corner pixels. For a square from (0,0) to (4,4) the brush covers columns 0 to 3 and the closed
// outline adds column 4.
bool CDC::Polygon(const POINT* points, int count) {
    if (points == nullptr || count < 2) return false;
    if (m_recording)
        OnRecord(GdiRecord(GdiOp::Polygon, std::vector<POINT>(points, points + count)));
    Impl& d = *m_impl;
    const QPolygon poly = DevPolygon(*this, points, count);
    if (d.inPath) {
        d.path.addPolygon(QPolygonF(poly));
        d.path.closeSubpath();
        return true;
    }
    Shape shape;
    shape.fill.setFillRule(FillRuleOf(*this));
    shape.fill.addPolygon(QPolygonF(poly));
    shape.fill.closeSubpath();
    shape.lines.push_back(poly);
    shape.closedLines = true;
    Render(*this, shape, true, true);
    return true;
}

// Puts all polygons into one shape, so the fill rule applies across them: in alternate mode a
// square inside another stays hollow. Drawing them in a single Render also keeps overlapping parts
// from being combined with the surface twice.
bool CDC::PolyPolygon(const POINT* points, const int* counts, int polygons) {
    if (points == nullptr || counts == nullptr || polygons < 1) return false;
    int total = 0;
    // All counts are checked before anything is recorded or added to a path, so a bad count late
    // in the array leaves no partial result.
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 2) return false;
        total += counts[i];
    }
    if (m_recording) {
        GdiRecord r(GdiOp::PolyPolygon, std::vector<POINT>(points, points + total));
        r.values.assign(counts, counts + polygons);
        OnRecord(r);
    }
    Impl& d = *m_impl;
    Shape shape;
    shape.fill.setFillRule(FillRuleOf(*this));
    shape.closedLines = true;
    int at = 0;
    for (int i = 0; i < polygons; ++i) {
        const QPolygon poly = DevPolygon(*this, points + at, counts[i]);
        at += counts[i];
        if (d.inPath) {
            d.path.addPolygon(QPolygonF(poly));
            d.path.closeSubpath();
            continue;
        }
        shape.fill.addPolygon(QPolygonF(poly));
        shape.fill.closeSubpath();
        shape.lines.push_back(poly);
    }
    if (!d.inPath) Render(*this, shape, true, true);
    return true;
}

// ---------------------------------------------------------------------------
// Shapes

bool CDC::Rectangle(int left, int top, int right, int bottom) {
    if (m_recording)
        OnRecord(GdiRecord(GdiOp::Rectangle, {POINT{left, top}, POINT{right, bottom}}));
    Impl& d = *m_impl;
    QRect r = gdi::ToDeviceRect(d.state, left, top, right, bottom);
    if (d.inPath) {
        // The path takes the whole device rectangle; the pixel trimmed from the right and bottom
        // below applies to direct drawing only.
        d.path.addRect(QRectF(r));
        return true;
    }
    if (r.width() < 1 || r.height() < 1) return true;
    const GdiPenValue& pen = d.state.pen.data->pen;
    const int width = gdi::PenWidth(d.state);
    // Pulls the outline's centre line in so that the whole pen stays inside the rectangle. With a
    // width of 5 and a rectangle from 0 to 20 the left line moves to pixel 2, whose centre is 2.5,
    // and the stroke spans 0 to 5.
    if (pen.LineStyle() == PS_INSIDEFRAME && width > 1)
        r.adjust(width / 2, width / 2, -(width / 2), -(width / 2));
    Shape shape;
    // The brush leaves out the last column and row of the device rectangle
    // (with a pen, the outline covers them; with a null pen they stay as
    // they were).
    shape.fill.addRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1));
    // These are the last pixels inside the rectangle, not its exclusive edges: with a left of 0
    // and a width of 10 the right side is drawn at column 9, while the brush stops at column 8.
    const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1,
              b = r.top() + r.height() - 1;
    shape.lines.push_back(QPolygon{QPoint(l, t), QPoint(rr, t), QPoint(rr, b), QPoint(l, b)});
    shape.closedLines = true;
    Render(*this, shape, true, true);
    return true;
}

bool CDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    const std::vector<POINT> box{POINT{left, top}, POINT{right, bottom}};
    if (m_recording) {
        GdiRecord r(GdiOp::RoundRect, box);
        r.values = {width, height};
        OnRecord(r);
    }
    Impl& d = *m_impl;
    if (d.inPath) {
        const QRect r = gdi::ToDeviceRect(d.state, left, top, right, bottom);
        // The path gets the full rectangle without the half-pixel inset of CurvePath, since a path
        // is kept in pixel corners rather than centres.
        d.path.addRoundedRect(QRectF(r), std::abs(width * gdi::ScaleX(d.state)) / 2,
                              std::abs(height * gdi::ScaleY(d.state)) / 2);
        return true;
    }
    Shape shape;
    shape.curve = gdi::CurvePath(d.state, GdiOp::RoundRect, box, SIZE{width, height});
    if (shape.curve.isEmpty()) return true;
    // Pen and brush share one curve, so the fill reaches exactly to the middle of the outline.
    shape.fill = shape.curve;
    Render(*this, shape, true, true);
    return true;
}

// Builds its curve from the device rectangle instead of calling CurvePath, which starts from
// logical corners and could not take the rectangle already shrunk for an inside-frame pen.
bool CDC::Ellipse(int left, int top, int right, int bottom) {
    if (m_recording) OnRecord(GdiRecord(GdiOp::Ellipse, {POINT{left, top}, POINT{right, bottom}}));
    Impl& d = *m_impl;
    QRect r = gdi::ToDeviceRect(d.state, left, top, right, bottom);
    if (d.inPath) {
        d.path.addEllipse(QRectF(r));
        return true;
    }
    if (r.width() < 1 || r.height() < 1) return true;
    const int width = gdi::PenWidth(d.state);
    if (d.state.pen.data->pen.LineStyle() == PS_INSIDEFRAME && width > 1)
        r.adjust(width / 2, width / 2, -(width / 2), -(width / 2));
    Shape shape;
    shape.curve.addEllipse(CentreBox(r));
    shape.fill = shape.curve;
    Render(*this, shape, true, true);
    return true;
}

// Leaves the current position alone, and the brush is not used. In a path bracket the arc is
// appended as a separate figure.
bool CDC::Arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
              int yEnd) {
    const std::vector<POINT> points{POINT{left, top}, POINT{right, bottom}, POINT{xStart, yStart},
                                    POINT{xEnd, yEnd}};
    if (m_recording) OnRecord(GdiRecord(GdiOp::Arc, points));
    Impl& d = *m_impl;
    const QPainterPath path = gdi::CurvePath(d.state, GdiOp::Arc, points);
    if (d.inPath) {
        // Paths hold pixel corners, like the whole coordinates from MoveTo and LineTo, so the half
        // pixel of the drawn curve is taken off. Otherwise an arc would not meet lines added at
        // the same coordinates.
        d.path.addPath(path.translated(-0.5, -0.5));
        return true;
    }
    Shape shape;
    shape.curve = path;
    Render(*this, shape, true, false);
    return true;
}

// Draws a line from the current position to the start of the arc, then the arc, and leaves the
// position at its end. MakeArc is used directly because the box and the angles are needed for
// those end points.
bool CDC::ArcTo(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                int yEnd) {
    if (m_recording)
        OnRecord(GdiRecord(GdiOp::ArcTo, {POINT{left, top}, POINT{right, bottom},
                                          POINT{xStart, yStart}, POINT{xEnd, yEnd}}));
    Impl& d = *m_impl;
    const ArcGeometry g = MakeArc(d.state, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
    const QPointF from =
        QPointF(Dev(*this, d.state.position.x, d.state.position.y)) + QPointF(0.5, 0.5);
    const QPointF start = PointOnArc(g.box, g.start);
    const QPointF end = PointOnArc(g.box, g.start + g.sweep);
    // The half pixel is removed before going back to logical units, since the position stands for
    // a pixel and not its centre. The old position must have been read into `from` by now.
    d.state.position = gdi::ToLogical(d.state, end.x() - 0.5, end.y() - 0.5);
    if (d.inPath) {
        if (d.path.elementCount() == 0) d.path.moveTo(from - QPointF(0.5, 0.5));
        d.path.lineTo(start - QPointF(0.5, 0.5));
        d.path.arcTo(g.box.translated(-0.5, -0.5), g.start, g.sweep);
        return true;
    }
    Shape shape;
    shape.curve.moveTo(from);
    shape.curve.lineTo(start);
    shape.curve.arcTo(g.box, g.start, g.sweep);
    Render(*this, shape, true, false);
    return true;
}

// The same closed wedge serves as outline and fill, so both radii are drawn with the pen.
bool CDC::Pie(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
              int yEnd) {
    const std::vector<POINT> points{POINT{left, top}, POINT{right, bottom}, POINT{xStart, yStart},
                                    POINT{xEnd, yEnd}};
    if (m_recording) OnRecord(GdiRecord(GdiOp::Pie, points));
    Impl& d = *m_impl;
    const QPainterPath path = gdi::CurvePath(d.state, GdiOp::Pie, points);
    if (d.inPath) {
        d.path.addPath(path.translated(-0.5, -0.5));
        return true;
    }
    Shape shape;
    shape.curve = path;
    shape.fill = path;
    Render(*this, shape, true, true);
    return true;
}

// Works like Pie, except that the closing line joins the arc's ends directly and bounds the filled
// segment.
bool CDC::Chord(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd,
                int yEnd) {
    const std::vector<POINT> points{POINT{left, top}, POINT{right, bottom}, POINT{xStart, yStart},
                                    POINT{xEnd, yEnd}};
    if (m_recording) OnRecord(GdiRecord(GdiOp::Chord, points));
    Impl& d = *m_impl;
    const QPainterPath path = gdi::CurvePath(d.state, GdiOp::Chord, points);
    if (d.inPath) {
        d.path.addPath(path.translated(-0.5, -0.5));
        return true;
    }
    Shape shape;
    shape.curve = path;
    shape.fill = path;
    Render(*this, shape, true, true);
    return true;
}

// Ignores the context's raster operation and always copies. The answer is the colour as converted
// for the device, which can differ from the requested one, or CLR_INVALID when there is no surface
// or the pixel lies outside the visible part.
COLORREF CDC::SetPixel(int x, int y, COLORREF colour) {
    if (m_recording) {
        GdiRecord r(GdiOp::SetPixel, {POINT{x, y}});
        // Keeps the three colour bytes and drops the top byte, so the recorded int is never
        // negative.
        r.values = {static_cast<int>(colour & 0xFFFFFF)};
        OnRecord(r);
    }
    Impl& d = *m_impl;
    if (!HasSurface()) return CLR_INVALID;
    const QPoint p = Dev(*this, x, y);
    gdi::RopCanvas canvas(gdi::Target(d), R2_COPYPEN, QRect(p, QSize(1, 1)));
    if (canvas.IsEmpty()) return CLR_INVALID;
    const QRgb c = gdi::DeviceColour(d, colour);
    canvas.Plot(p.x(), p.y(), c);
    DcAccess::Changed(*this, canvas.Finish());
    return FromQRgb(c);
}

COLORREF CDC::GetPixel(int x, int y) const {
    if (!HasSurface()) return CLR_INVALID;
    // Has to come before the read, so that the surface is ready when its pixel is fetched.
    PrepareSurfaceRead(*m_impl);
    const QPoint p = Dev(*this, x, y);
    return m_impl->surface->GetPixel(p.x(), p.y());
}

// ---------------------------------------------------------------------------
// Fills and frames

namespace {

// Paints `area` with a brush value in a raster operation.
void PaintArea(CDC& dc, const QRegion& area, const GdiBrushValue& brush, int rop2) {
    CDC::Impl& d = dc.GetImpl();
    if (!dc.HasSurface() || brush.IsNull() || area.isEmpty()) return;
    gdi::RopCanvas canvas(gdi::Target(d), rop2, area.boundingRect());
    if (canvas.IsEmpty()) return;
    QPainter& p = canvas.Painter();
    // The clip is intersected with the one the canvas has set; replacing it would let the fill
    // reach pixels outside the visible part.
    p.setClipRegion(area, Qt::IntersectClip);
    p.setPen(Qt::NoPen);
    p.setBrush(gdi::MakeQBrush(d, brush));
    p.setBrushOrigin(d.state.brushOrg.x, d.state.brushOrg.y);
    p.drawRect(area.boundingRect());
    DcAccess::Changed(dc, canvas.Finish());
}

// Inverts the pixels of `area`.
void InvertArea(CDC& dc, const QRegion& area) {
    CDC::Impl& d = dc.GetImpl();
    if (!dc.HasSurface() || area.isEmpty()) return;
    gdi::RopCanvas canvas(gdi::Target(d), R2_NOT, area.boundingRect());
    if (canvas.IsEmpty()) return;
    QPainter& p = canvas.Painter();
    p.setClipRegion(area, Qt::IntersectClip);
    p.fillRect(area.boundingRect(), Qt::white);
    DcAccess::Changed(dc, canvas.Finish());
}

QRegion FrameOf(const QRect& r, int w, int h) {
    QRegion frame(r);
    // A rectangle too small to have an interior is returned whole. With a frame of 1, a 3 by 3
    // rectangle keeps its 8 outer pixels, and one 2 pixels wide is filled completely.
    const QRect inner = r.adjusted(w, h, -w, -h);
    if (inner.isValid()) frame -= QRegion(inner);
    return frame;
}

}  // namespace

// Uses the brush passed in and PATCOPY, so neither the selected brush nor the current raster
// operation matters. The record holds the brush's value rather than the CBrush, which the caller
// may delete before a replay.
void CDC::FillRect(const RECT* rect, CBrush* brush) {
    if (rect == nullptr || brush == nullptr || !brush->IsCreated()) return;
    if (m_recording) {
        GdiRecord r(GdiOp::FillRect,
                    {POINT{rect->left, rect->top}, POINT{rect->right, rect->bottom}});
        r.brush = brush->Value();
        OnRecord(r);
    }
    const QRect r =
        gdi::ToDeviceRect(m_impl->state, rect->left, rect->top, rect->right, rect->bottom);
    gdi::PatternFill(*this, QRegion(r), brush->Value(), PATCOPY);
}

// Fills by drawing an empty string with an opaque rectangle, which uses the background colour.
// That colour stays changed afterwards, so a caller who needs the old one must restore it.
void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
    if (rect == nullptr) return;
    SetBkColor(colour);
    ExtTextOut(0, 0, ETO_OPAQUE, rect, std::string_view());
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, colour);
}

void CDC::FrameRect(const RECT* rect, CBrush* brush) {
    if (rect == nullptr || brush == nullptr || !brush->IsCreated()) return;
    if (m_recording) {
        GdiRecord r(GdiOp::FrameRect,
                    {POINT{rect->left, rect->top}, POINT{rect->right, rect->bottom}});
        r.brush = brush->Value();
        OnRecord(r);
    }
    const QRect r =
        gdi::ToDeviceRect(m_impl->state, rect->left, rect->top, rect->right, rect->bottom);
    if (r.isEmpty()) return;
    // The frame is one device pixel thick whatever the mapping mode, because it is cut after the
    // conversion from logical units.
    gdi::PatternFill(*this, FrameOf(r, 1, 1), brush->Value(), PATCOPY);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
    if (rect == nullptr) return;
    Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft,
               bottomRight);
}

// The top and left strips stop one unit short, which leaves the top-right and bottom-left corners
// to the second colour. The right and bottom strips are given with a size of -1 from the far edge:
// for x = 0 and cx = 10 the edges passed are 10 and 9, the two sides of column 9. The background
// colour ends up as `bottomRight`.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx, y, -1, cy, bottomRight);
    FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

void CDC::InvertRect(const RECT* rect) {
    if (rect == nullptr) return;
    if (m_recording)
        OnRecord(GdiRecord(GdiOp::InvertRect,
                           {POINT{rect->left, rect->top}, POINT{rect->right, rect->bottom}}));
    InvertArea(*this, QRegion(gdi::ToDeviceRect(m_impl->state, rect->left, rect->top, rect->right,
                                                rect->bottom)));
}

// White combined by XOR flips the surface's pixels, so a second call with the same rectangle
// removes the dots. The selected pen, brush and raster operation play no part.
void CDC::DrawFocusRect(const RECT* rect) {
    if (rect == nullptr) return;
    if (m_recording)
        OnRecord(GdiRecord(GdiOp::DrawFocusRect,
                           {POINT{rect->left, rect->top}, POINT{rect->right, rect->bottom}}));
    Impl& d = *m_impl;
    if (!HasSurface()) return;
    const QRect r = gdi::ToDeviceRect(d.state, rect->left, rect->top, rect->right, rect->bottom);
    if (r.isEmpty()) return;
    gdi::RopCanvas canvas(gdi::Target(d), R2_XORPEN, r);
    if (canvas.IsEmpty()) return;
    // Every other pixel of the one-pixel frame, in a checkerboard so that
    // the dots of two sides meet at the corners.
    const QRgb white = qRgb(255, 255, 255);
    const int right = r.left() + r.width() - 1, bottom = r.top() + r.height() - 1;
    // A pixel is set when x + y is even. A rectangle 4 wide and 3 high at the origin gets x = 0
    // and 2 in its top and bottom rows and, of the middle row, just the pixel at x = 3. The tests
    // against the opposite side skip it when the rectangle is a single row or column.
    for (int x = r.left(); x <= right; ++x) {
        if (((x + r.top()) & 1) == 0) canvas.Plot(x, r.top(), white);
        if (bottom != r.top() && ((x + bottom) & 1) == 0) canvas.Plot(x, bottom, white);
    }
    // Starts below the top row and ends above the bottom one, because the loop above has already
    // handled the corners.
    for (int y = r.top() + 1; y < bottom; ++y) {
        if (((r.left() + y) & 1) == 0) canvas.Plot(r.left(), y, white);
        if (right != r.left() && ((right + y) & 1) == 0) canvas.Plot(right, y, white);
    }
    DcAccess::Changed(*this, canvas.Finish());
}

// Erases the previous drag frame by drawing it again and then draws the new one. This works
// because PATINVERT is its own inverse, so `last`, `lastSize` and the last brush must match what
// the earlier call drew.
void CDC::DrawDragRect(const RECT* rect, SIZE size, const RECT* last, SIZE lastSize, CBrush* brush,
                       CBrush* lastBrush) {
    CBrush* halftone = GetHalftoneBrush();
    auto frame = [&](const RECT* r, SIZE s, CBrush* b) {
        if (r == nullptr || (s.cx <= 0 && s.cy <= 0)) return;
        // PatBlt paints with the selected brush, so the frame's brush is selected for the four
        // strips and the old one put back afterwards.
        CBrush* old = SelectObject(b != nullptr ? b : halftone);
        const int w = r->right - r->left, h = r->bottom - r->top;
        PatBlt(r->left, r->top, w, s.cy, PATINVERT);
        PatBlt(r->left, r->bottom - s.cy, w, s.cy, PATINVERT);
        // The side strips leave out the rows of the top and bottom strips. If they overlapped, the
        // corners would be inverted twice and vanish. A frame 50 high with a size of 4 gets sides
        // 42 high.
        PatBlt(r->left, r->top + s.cy, s.cx, h - 2 * s.cy, PATINVERT);
        PatBlt(r->right - s.cx, r->top + s.cy, s.cx, h - 2 * s.cy, PATINVERT);
        if (old != nullptr) SelectObject(old);
    };
    // The old frame falls back to the new frame's brush when it has none of its own, and the
    // helper falls back to the halftone brush when both are null.
    frame(last, lastSize, lastBrush != nullptr ? lastBrush : brush);
    frame(rect, size, brush);
}

// The region is used as device pixels and does not pass through the mapping, unlike the rectangle
// of FillRect.
bool CDC::FillRgn(CRgn* region, CBrush* brush) {
    if (region == nullptr || brush == nullptr || !brush->IsCreated()) return false;
    if (m_recording) {
        GdiRecord r(GdiOp::FillRgn);
        r.rects = region->GetRects();
        r.brush = brush->Value();
        OnRecord(r);
    }
    gdi::PatternFill(*this, region->GetImpl().region, brush->Value(), PATCOPY);
    return true;
}

bool CDC::FrameRgn(CRgn* region, CBrush* brush, int width, int height) {
    if (region == nullptr || brush == nullptr || !brush->IsCreated()) return false;
    if (m_recording) {
        GdiRecord r(GdiOp::FrameRgn);
        r.rects = region->GetRects();
        r.brush = brush->Value();
        r.values = {width, height};
        OnRecord(r);
    }
    const QRegion& area = region->GetImpl().region;
    // The frame is what the region loses when it shrinks by the width and
    // height on every side.
    QRegion inner = area;
    // Each shifted copy trims one side. For columns 0 to 9 and a width of 2, the shift right
    // leaves 2 to 9 and the shift left cuts that to 2 to 7, so the frame is columns 0, 1, 8 and 9.
    // A region narrower than both sides together has no inner part and is painted whole.
    inner &= area.translated(width, 0);
    inner &= area.translated(-width, 0);
    inner &= area.translated(0, height);
    inner &= area.translated(0, -height);
    gdi::PatternFill(*this, area.subtracted(inner), brush->Value(), PATCOPY);
    return true;
}

bool CDC::InvertRgn(CRgn* region) {
    if (region == nullptr) return false;
    if (m_recording) {
        GdiRecord r(GdiOp::InvertRgn);
        r.rects = region->GetRects();
        OnRecord(r);
    }
    InvertArea(*this, region->GetImpl().region);
    return true;
}

// Unlike FillRgn it takes the selected brush and the current raster operation, so the record needs
// just the rectangles and a replay relies on the brush selected there.
bool CDC::PaintRgn(CRgn* region) {
    if (region == nullptr) return false;
    if (m_recording) {
        GdiRecord r(GdiOp::PaintRgn);
        r.rects = region->GetRects();
        OnRecord(r);
    }
    PaintArea(*this, region->GetImpl().region, m_impl->state.brush.data->brush, m_impl->state.rop2);
    return true;
}

// ---------------------------------------------------------------------------
// Paths

namespace {

// Flattens the curves and rounds the points to whole pixels, as a region has no finer positions.
// The rule is needed twice, for the path and for the region made from its polygon. Fewer than
// three points enclose nothing and give an empty region.
QRegion RegionOfPath(const QPainterPath& path, Qt::FillRule rule) {
    QPainterPath p = path;
    p.setFillRule(rule);
    const QPolygon poly = p.toFillPolygon().toPolygon();
    if (poly.size() < 3) return QRegion();
    return QRegion(poly, rule);
}

}  // namespace

// Opens the bracket in which the line and shape methods append to the path instead of painting.
// EndPath turns the open path into a finished one, and filling, stroking, clipping or converting
// it uses it up. Any earlier path, open or finished, is discarded here.
bool CDC::BeginPath() {
    if (m_recording) OnRecord(GdiRecord(GdiOp::BeginPath));
    m_impl->inPath = true;
    m_impl->pathReady = false;
    m_impl->path = QPainterPath();
    return true;
}

// Fails without leaving a record when no bracket is open. The flag it sets is what the methods
// that use a path test, so they fail on a path still being built.
bool CDC::EndPath() {
    if (!m_impl->inPath) return false;
    if (m_recording) OnRecord(GdiRecord(GdiOp::EndPath));
    m_impl->inPath = false;
    m_impl->pathReady = true;
    return true;
}

// Succeeds even when there is no path, and drops an open or a finished one alike.
bool CDC::AbortPath() {
    if (m_recording) OnRecord(GdiRecord(GdiOp::AbortPath));
    m_impl->inPath = false;
    m_impl->pathReady = false;
    m_impl->path = QPainterPath();
    return true;
}

bool CDC::CloseFigure() {
    if (!m_impl->inPath) return false;
    if (m_recording) OnRecord(GdiRecord(GdiOp::CloseFigure));
    m_impl->path.closeSubpath();
    return true;
}

namespace {

// Draws the finished path once and forgets it, so a second fill or stroke needs a new bracket. The
// answer is false only when no finished path exists; a null pen or brush still uses up the path.
bool UsePath(CDC& dc, bool pen, bool brush) {
    CDC::Impl& d = dc.GetImpl();
    if (!d.pathReady) return false;
    Shape shape;
    if (brush) {
        shape.fill = d.path;
        shape.fill.setFillRule(d.state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    }
    if (pen) {
        // Curves become short straight pieces rounded to whole pixels, so the whole outline goes
        // through the line code of Render. Figures left open are not closed by the pen, although
        // the brush fills them as if they were.
        for (const QPolygonF& poly : d.path.toSubpathPolygons()) {
            QPolygon p = poly.toPolygon();
            // A closed figure repeats its first point; its last segment
            // then ends where the figure began.
            shape.lines.push_back(p);
        }
    }
    // The path is cleared after the shape has taken its copies and before drawing, so the context
    // no longer holds it when Render reports the change.
    d.path = QPainterPath();
    d.pathReady = false;
    Render(dc, shape, pen, brush);
    return true;
}

}  // namespace

bool CDC::FillPath() {
    if (m_recording) OnRecord(GdiRecord(GdiOp::FillPath));
    return UsePath(*this, false, true);
}

bool CDC::StrokePath() {
    if (m_recording) OnRecord(GdiRecord(GdiOp::StrokePath));
    return UsePath(*this, true, false);
}

bool CDC::StrokeAndFillPath() {
    if (m_recording) OnRecord(GdiRecord(GdiOp::StrokeAndFillPath));
    return UsePath(*this, true, true);
}

// Checks the path and the mode before recording, so a refused call leaves both the path and the
// recording untouched. After success the path is used up, as with filling.
bool CDC::SelectClipPath(int mode) {
    Impl& d = *m_impl;
    if (!d.pathReady || mode < RGN_AND || mode > RGN_COPY) return false;
    if (m_recording) OnRecord(GdiRecord(GdiOp::SelectClipPath, mode));
    CRgn region;
    // Creates the region first so that there is an object to put the path's area into; the empty
    // rectangle itself is overwritten at once.
    region.CreateRectRgn(0, 0, 0, 0);
    region.GetImpl().region =
        RegionOfPath(d.path, d.state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    d.path = QPainterPath();
    d.pathReady = false;
    // The region is applied without being recorded again.
    const bool recording = m_recording;
    // A replay of SelectClipPath rebuilds the region from the replayed path. A second record for
    // the same clip would combine it twice, which in RGN_XOR mode would cancel it.
    m_recording = false;
    SelectClipRgn(&region, mode);
    m_recording = recording;
    return true;
}

// Makes no record of its own, because nothing is drawn and the region methods record the
// rectangles they are given. The path is used up as in SelectClipPath, and the region is in device
// pixels.
bool CDC::PathToRegion(CRgn* region) {
    Impl& d = *m_impl;
    if (region == nullptr || !d.pathReady) return false;
    region->CreateRectRgn(0, 0, 0, 0);
    region->GetImpl().region =
        RegionOfPath(d.path, d.state.polyFillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    d.path = QPainterPath();
    d.pathReady = false;
    return true;
}
