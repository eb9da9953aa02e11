// SVG pictures: CMetaFile::ToSvg. The picture is replayed into a context
// that draws nothing, and every drawing call becomes an element in device
// pixels of the reference device with the pens, brushes, fonts and clip of
// that moment.

#include <QBuffer>
#include <QFontInfo>
#include <QImage>
#include <QPainterPath>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

#include "platform/text_encoding.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/metafile_dc.h"
#include "platform/win/qt_bridge.h"

namespace {

// Turns the records of a picture into SVG text, one after the other. For each record, WriteRecord
// first reads the state of the shadow context, and only then does gdi::PlayRecord apply the record
// to it, so the state read is the one left by the earlier records. SvgWriter carries what the
// records share: the output stream, the clip regions already defined and the number of patterns.
// Its Clip and Fill can write a definition into the stream before they return an attribute, so a
// caller must fetch those strings before it opens its own element.
std::string Hex(COLORREF c) {
    std::ostringstream s;
    s << '#' << std::hex << std::setfill('0') << std::setw(2) << GetRValue(c) << std::setw(2)
      << GetGValue(c) << std::setw(2) << GetBValue(c);
    return s.str();
}

std::string Number(double v) {
    std::ostringstream s;
    // The classic locale keeps the decimal sign a full stop; a comma from the global locale would
    // split one coordinate into two, since SVG reads a comma as a separator.
    s.imbue(std::locale::classic());
    s << std::setprecision(10) << v;
    return s.str();
}

// Path data of a device path.
std::string PathData(const QPainterPath& path) {
    std::ostringstream d;
    d.imbue(std::locale::classic());
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                d << 'M' << Number(e.x) << ' ' << Number(e.y) << ' ';
                break;
            case QPainterPath::LineToElement:
                d << 'L' << Number(e.x) << ' ' << Number(e.y) << ' ';
                break;
            // Qt keeps a cubic curve as three elements: this one with the first control point,
            // then two data elements with the second control point and the end point. SVG wants
            // one C and three pairs, so the data elements add no letter.
            case QPainterPath::CurveToElement:
                d << 'C' << Number(e.x) << ' ' << Number(e.y) << ' ';
                break;
            case QPainterPath::CurveToDataElement:
                d << Number(e.x) << ' ' << Number(e.y) << ' ';
                break;
        }
    }
    return d.str();
}

class SvgWriter {
  public:
    std::ostringstream out;

    SvgWriter() { out.imbue(std::locale::classic()); }

    // The clip attribute for the context's clip region (a clip path is
    // defined the first time a region is used).
    std::string Clip(const CDC::Impl& d) {
        // Without a clip region nothing is cut off and the element needs no attribute. An empty
        // region is a different case: it gets a clipPath without rectangles, which hides
        // everything.
        if (!d.state.clip) return "";
        const QRegion& region = *d.state.clip;
        for (std::size_t i = 0; i < m_clips.size(); ++i)
            if (m_clips[i] == region) return " clip-path=\"url(#clip" + std::to_string(i) + ")\"";
        const std::size_t id = m_clips.size();
        // The position in the list is the number in the id, so entries may only be added at the
        // end; removing one would make later answers point to another region.
        m_clips.push_back(region);
        out << "<clipPath id=\"clip" << id << "\">";
        for (const QRect& r : region)
            out << "<rect x=\"" << r.left() << "\" y=\"" << r.top() << "\" width=\"" << r.width()
                << "\" height=\"" << r.height() << "\"/>";
        out << "</clipPath>\n";
        return " clip-path=\"url(#clip" + std::to_string(id) + ")\"";
    }

    std::string Fill(const CDC::Impl& d, const GdiBrushValue& brush) {
        if (brush.IsNull()) return " fill=\"none\"";
        if (brush.style == BS_SOLID) return " fill=\"" + Hex(brush.colour) + "\"";
        // Hatches and patterns: an 8 x 8 tile of the brush as the context
        // shows it.
        const QImage tile = gdi::MakeQBrush(d, brush).textureImage();
        const std::string id = "pattern" + std::to_string(m_patterns++);
        // userSpaceOnUse lays the tiles from the origin of the picture's coordinates and not from
        // each shape's own box, so the pattern runs on without a seam from one shape to the next.
        out << "<pattern id=\"" << id
            << "\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\">";
        for (int y = 0; y < tile.height(); ++y)
            for (int x = 0; x < tile.width(); ++x) {
                const QRgb c = tile.pixel(x, y);
                if (qAlpha(c) == 0) continue;
                out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"1\" height=\"1\" fill=\""
                    << Hex(FromQRgb(c)) << "\"/>";
            }
        out << "</pattern>\n";
        return " fill=\"url(#" + id + ")\"";
    }

    std::string Stroke(const CDC::Impl& d) {
        const GdiPenValue& pen = d.state.pen.data->pen;
        if (pen.IsNull()) return " stroke=\"none\"";
        const int width = gdi::PenWidth(d.state);
        std::string s =
            " stroke=\"" + Hex(pen.colour) + "\" stroke-width=\"" + std::to_string(width) + "\"";
        if (pen.IsGeometric()) {
            const UINT cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
            s += cap == PS_ENDCAP_FLAT ? " stroke-linecap=\"butt\""
                                       : (cap == PS_ENDCAP_SQUARE ? " stroke-linecap=\"square\""
                                                                  : " stroke-linecap=\"round\"");
            s += join == PS_JOIN_BEVEL ? " stroke-linejoin=\"bevel\""
                                       : (join == PS_JOIN_MITER ? " stroke-linejoin=\"miter\""
                                                                : " stroke-linejoin=\"round\"");
        } else if (width > 1) {
            s += " stroke-linecap=\"round\" stroke-linejoin=\"round\"";
        }
        // Dash lengths of a geometric pen grow with its width: PS_DASH at width 4 gives 72,24,
        // where any other pen keeps 18,6.
        const int scale = pen.IsGeometric() ? width : 1;
        auto dash = [&](std::initializer_list<int> runs) {
            std::string a = " stroke-dasharray=\"";
            bool first = true;
            for (int r : runs) {
                if (!first) a += ',';
                a += std::to_string(r * scale);
                first = false;
            }
            return a + "\"";
        };
        switch (pen.LineStyle()) {
            case PS_DASH:
                s += dash({18, 6});
                break;
            case PS_DOT:
            case PS_ALTERNATE:
                s += dash({3, 3});
                break;
            case PS_DASHDOT:
                s += dash({9, 6, 3, 6});
                break;
            case PS_DASHDOTDOT:
                s += dash({9, 3, 3, 3, 3, 3});
                break;
            default:
                break;
        }
        return s;
    }

    void Rects(const CDC::Impl& d, const QRegion& area, const std::string& fill) {
        // WriteRecord has already asked for this region, so Clip finds it in the list and writes
        // no second definition. An empty area writes no element.
        const std::string clip = Clip(d);
        for (const QRect& r : area)
            out << "<rect x=\"" << r.left() << "\" y=\"" << r.top() << "\" width=\"" << r.width()
                << "\" height=\"" << r.height() << "\"" << fill << clip << "/>\n";
    }

  private:
    std::vector<QRegion> m_clips;
    int m_patterns = 0;
};

QRegion RegionOf(const std::vector<RECT>& rects) {
    QRegion q;
    // Uniting the rectangles makes parts that overlap count once. Right and bottom lie outside a
    // RECT, so the differences are the sizes: left 2 and right 5 cover three columns.
    for (const RECT& r : rects) q |= QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return q;
}

std::string Points(const QPolygon& poly, double offset) {
    std::string s;
    // An offset of 0.5 puts a point on the centre of its pixel: a line one wide along x = 10.5
    // covers just the column from 10 to 11.
    for (const QPoint& p : poly) s += Number(p.x() + offset) + "," + Number(p.y() + offset) + " ";
    return s;
}

// Writes the element for one record from the state that holds before it. The record must not have
// been played into the shadow yet, since playing can change the position and the path read here.
void WriteRecord(SvgWriter& svg, const GdiRecord& r, CDC& shadow) {
    const CDC::Impl& d = shadow.GetImpl();
    const DcState& s = d.state;
    // Between the start and end of a path the calls only build the path, which is written later by
    // one of the path records; drawing now would show it twice. R2_NOP leaves the pixels as they
    // are.
    if (d.inPath || s.rop2 == R2_NOP) return;
    std::ostringstream& out = svg.out;
    auto poly = [&](std::size_t from, std::size_t count) {
        QPolygon p;
        for (std::size_t i = from; i < from + count && i < r.points.size(); ++i)
            p << gdi::ToDevice(s, r.points[i].x, r.points[i].y);
        return p;
    };
    auto devRect = [&](std::size_t i) {
        if (r.points.size() < i + 2) return QRect();
        return gdi::ToDeviceRect(s, r.points[i].x, r.points[i].y, r.points[i + 1].x,
                                 r.points[i + 1].y);
    };
    const std::string fillRule =
        s.polyFillMode == WINDING ? " fill-rule=\"nonzero\"" : " fill-rule=\"evenodd\"";
    // Definitions (clip paths, patterns) go out before the element that
    // uses them.
    const std::string clip = svg.Clip(d);
    switch (r.op) {
        case GdiOp::LineTo:
        case GdiOp::Polyline:
        case GdiOp::PolylineTo: {
            QPolygon p;
            // LineTo and PolylineTo begin at the current position, which is still the old one
            // because the record has not been played. Polyline begins at its own first point.
            if (r.op != GdiOp::Polyline) p << gdi::ToDevice(s, s.position.x, s.position.y);
            p << poly(0, r.points.size());
            out << "<polyline points=\"" << Points(p, 0.5) << "\" fill=\"none\"" << svg.Stroke(d)
                << clip << "/>\n";
            break;
        }
        case GdiOp::Polygon:
        case GdiOp::PolyPolygon: {
            std::string data;
            std::size_t at = 0;
            const std::vector<int> counts =
                r.op == GdiOp::Polygon ? std::vector<int>{static_cast<int>(r.points.size())}
                                       : r.values;
            // The figures go into one path element, because the fill rule works across them: with
            // evenodd, a square inside a larger square becomes a hole, which two separate elements
            // could not give. A negative count is treated as zero.
            for (int c : counts) {
                const std::size_t n = static_cast<std::size_t>(std::max(c, 0));
                const QPolygon p = poly(at, n);
                at += n;
                for (int i = 0; i < p.size(); ++i) {
                    data += i == 0 ? 'M' : 'L';
                    data += Number(p[i].x() + 0.5);
                    data += ' ';
                    data += Number(p[i].y() + 0.5);
                    data += ' ';
                }
                data += "Z ";
            }
            // Fill may write a pattern into the same stream, so it is called before the tag is
            // opened; inside the output chain the pattern would land in the middle of the path
            // element.
            const std::string fill = svg.Fill(d, s.brush.data->brush);
            out << "<path d=\"" << data << "\"" << fill << fillRule << svg.Stroke(d) << clip
                << "/>\n";
            break;
        }
        case GdiOp::Rectangle: {
            const QRect b = devRect(0);
            if (b.isEmpty()) break;
            const std::string fill = svg.Fill(d, s.brush.data->brush);
            // The outline runs through pixel centres, so it starts half a pixel in and is one
            // pixel shorter than the box. A box at 10 that is 20 wide gives x 10.5 and width 19,
            // and a pen one wide then covers the columns 10 to 29.
            out << "<rect x=\"" << Number(b.left() + 0.5) << "\" y=\"" << Number(b.top() + 0.5)
                << "\" width=\"" << b.width() - 1 << "\" height=\"" << b.height() - 1 << "\""
                << fill << svg.Stroke(d) << clip << "/>\n";
            break;
        }
        case GdiOp::Ellipse:
        case GdiOp::RoundRect:
        case GdiOp::Arc:
        case GdiOp::Pie:
        case GdiOp::Chord:
        case GdiOp::ArcTo: {
            const GdiOp shape = r.op == GdiOp::ArcTo ? GdiOp::Arc : r.op;
            const QPainterPath path =
                gdi::CurvePath(s, shape, r.points, SIZE{r.Value(0), r.Value(1)});
            // An arc is open and is not filled. The attribute still has to say none, because SVG
            // fills a path with black when nothing is said.
            const bool filled = shape != GdiOp::Arc;
            const std::string fill = filled ? svg.Fill(d, s.brush.data->brush) : " fill=\"none\"";
            out << "<path d=\"" << PathData(path) << "\"" << fill << svg.Stroke(d) << clip
                << "/>\n";
            break;
        }
        case GdiOp::SetPixel: {
            const QPoint p = gdi::ToDevice(s, r.points[0].x, r.points[0].y);
            svg.Rects(d, QRegion(p.x(), p.y(), 1, 1),
                      " fill=\"" + Hex(static_cast<COLORREF>(r.Value(0))) + "\"");
            break;
        }
        case GdiOp::FillRect:
            svg.Rects(d, QRegion(devRect(0)), svg.Fill(d, r.brush));
            break;
        case GdiOp::FrameRect: {
            const QRect b = devRect(0);
            QRegion frame(b);
            // Taking away the shrunk box leaves a ring one pixel thick. When the box is at most
            // two pixels wide or high, the shrunk one is empty and the whole box is painted.
            frame -= QRegion(b.adjusted(1, 1, -1, -1));
            svg.Rects(d, frame, svg.Fill(d, r.brush));
            break;
        }
        case GdiOp::FillRgn:
            svg.Rects(d, RegionOf(r.rects), svg.Fill(d, r.brush));
            break;
        case GdiOp::FrameRgn: {
            const QRegion area = RegionOf(r.rects);
            // A pixel stays in the inner part only if the pixels at the border distance to its
            // left, right, top and bottom belong to the area as well. For columns 0 to 9 and a
            // border width of 2, the shifted copies cover 2 to 11 and -2 to 7, so 2 to 7 is inner,
            // and 0, 1, 8 and 9 are the border.
            QRegion inner = area;
            inner &= area.translated(r.Value(0), 0);
            inner &= area.translated(-r.Value(0), 0);
            inner &= area.translated(0, r.Value(1));
            inner &= area.translated(0, -r.Value(1));
            svg.Rects(d, area.subtracted(inner), svg.Fill(d, r.brush));
            break;
        }
        case GdiOp::PaintRgn:
            svg.Rects(d, RegionOf(r.rects), svg.Fill(d, s.brush.data->brush));
            break;
        case GdiOp::PatBlt: {
            const DWORD rop = static_cast<DWORD>(r.Value(0));
            const QPoint a = gdi::ToDevice(s, r.points[0].x, r.points[0].y);
            // The second point holds width and height, not a corner. The sum is made in double so
            // that it cannot overflow an int.
            const QPoint b = gdi::ToDevice(s, double(r.points[0].x) + r.points[1].x,
                                           double(r.points[0].y) + r.points[1].y);
            const QRegion area(gdi::DeviceBox(a, b));
            if (rop == PATCOPY) svg.Rects(d, area, svg.Fill(d, s.brush.data->brush));
            if (rop == BLACKNESS) svg.Rects(d, area, " fill=\"#000000\"");
            if (rop == WHITENESS) svg.Rects(d, area, " fill=\"#ffffff\"");
            break;
        }
        case GdiOp::FillPath:
        case GdiOp::StrokePath:
        case GdiOp::StrokeAndFillPath: {
            if (!d.pathReady) break;
            const QPainterPath path = d.path.translated(0.5, 0.5);
            const std::string fill =
                r.op == GdiOp::StrokePath ? " fill=\"none\"" : svg.Fill(d, s.brush.data->brush);
            const std::string stroke = r.op == GdiOp::FillPath ? " stroke=\"none\"" : svg.Stroke(d);
            out << "<path d=\"" << PathData(path) << "\"" << fill << fillRule << stroke << clip
                << "/>\n";
            break;
        }
        case GdiOp::StretchBlt: {
            if (!r.pixels || r.pixels->IsNull() || r.points.size() < 2) break;
            const QPoint a = gdi::ToDevice(s, r.points[0].x, r.points[0].y);
            const QPoint b = gdi::ToDevice(s, double(r.points[0].x) + r.points[1].x,
                                           double(r.points[0].y) + r.points[1].y);
            const QRect dest = gdi::DeviceBox(a, b);
            // The block at its logical size, as every picture leaves.
            QImage image = SurfaceImage(r.pixels->LogicalPixels());
            if (r.pixels->BitsPerPixel() == 1) {
                // Black shows the text colour and white the background.
                image = image.copy();
                // The copy has its own pixels, so the recorded bitmap keeps its black and white
                // while this one takes the context's colours at this record.
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        image.setPixel(x, y,
                                       ToQRgb(gdi::MonoColour(FromQRgb(image.pixel(x, y))) != 0
                                                  ? s.bkColour
                                                  : s.textColour));
            }
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            out << "<image x=\"" << dest.left() << "\" y=\"" << dest.top() << "\" width=\""
                << dest.width() << "\" height=\"" << dest.height()
                << "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/png;base64,"
                << buffer.data().toBase64().toStdString() << "\"" << clip << "/>\n";
            break;
        }
        case GdiOp::ExtTextOut: {
            const DeviceFont& f = gdi::CurrentFont(d);
            const QString text = gdi::DeviceText(f, r.text);
            const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
            const POINT refLogical = updateCp ? s.position : r.points[0];
            const QPoint ref = gdi::ToDevice(s, refLogical.x, refLogical.y);
            // The width, x0 and baseline follow the same rules as in DrawRun, and the two must
            // stay in step. The text itself is placed by text-anchor, so it stays aligned even if
            // the viewer's font has other widths.
            const int width = QFontMetrics(f.font).horizontalAdvance(text);
            int x0 = 0;
            std::string anchor = "start";
            if ((s.textAlign & TA_HORZ_MASK) == TA_CENTER) {
                x0 = -width / 2;
                anchor = "middle";
            } else if ((s.textAlign & TA_HORZ_MASK) == TA_RIGHT) {
                x0 = -width;
                anchor = "end";
            }
            // The baseline is counted downwards from the reference point. With ascent 12 and
            // descent 3 it is 12 for top, 0 for baseline and -3 for bottom alignment.
            int baseline = f.ascent;
            if ((s.textAlign & TA_VERT_MASK) == TA_BASELINE) baseline = 0;
            if ((s.textAlign & TA_VERT_MASK) == TA_BOTTOM) baseline = -f.descent;
            // Value 1 tells whether the record has a rectangle, whose corners are points 1 and 2
            // behind the reference point. It is painted even when the text is empty.
            if (r.Value(1) != 0 && r.points.size() >= 3 && (r.Value(0) & ETO_OPAQUE) != 0)
                svg.Rects(d, QRegion(devRect(1)), " fill=\"" + Hex(s.bkColour) + "\"");
            if (text.isEmpty()) break;
            const LOGFONT& lf = s.font.data->font;
            // lfEscapement counts tenths of a degree anticlockwise, while SVG turns clockwise,
            // hence the minus: 900 becomes rotate(-90). Translating first makes the reference
            // point the centre of the turn.
            const double angle = -lf.lfEscapement / 10.0;
            out << "<g transform=\"translate(" << ref.x() << "," << ref.y() << ")"
                << (angle != 0 ? " rotate(" + Number(angle) + ")" : "") << "\"" << clip << ">";
            if (s.bkMode == OPAQUE)
                out << "<rect x=\"" << x0 << "\" y=\"" << baseline - f.ascent << "\" width=\""
                    << width << "\" height=\"" << f.ascent + f.descent << "\" fill=\""
                    << Hex(s.bkColour) << "\"/>";
            std::string decoration;
            if (lf.lfUnderline != 0) decoration += "underline ";
            if (lf.lfStrikeOut != 0) decoration += "line-through";
            out << "<text x=\"0\" y=\"" << baseline << "\" text-anchor=\"" << anchor
                << "\" font-family=\"" << XmlEscaped(f.font.family().toStdString())
                << "\" font-size=\"" << f.font.pixelSize() << "px\" font-weight=\""
                << (lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight) << "\""
                << (lf.lfItalic != 0 ? " font-style=\"italic\"" : "")
                << (decoration.empty() ? "" : " text-decoration=\"" + decoration + "\"")
                << " fill=\"" << Hex(s.textColour) << "\" xml:space=\"preserve\">"
                << XmlEscaped(text.toStdString()) << "</text></g>\n";
            break;
        }
        default:
            break;  // state calls; inverting calls have no SVG form
    }
}

}  // namespace

std::string CMetaFile::ToSvg() const {
    SvgWriter svg;
    // An empty box is replaced by one of 1 by 1, since a viewBox with zero width or height would
    // switch off the drawing.
    const CRect box = m_bounds.IsRectEmpty() ? CRect(0, 0, 1, 1) : m_bounds;
    const CRect frame = m_frame.IsRectEmpty() ? CRect(0, 0, 1, 1) : m_frame;
    // The frame is in hundredths of a millimetre and gives the physical size, while the bounds
    // give the viewBox: a frame 2540 wide becomes 25.4mm, whatever the number of pixels.
    svg.out
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "version=\"1.1\" width=\""
        << Number(frame.Width() / 100.0) << "mm\" height=\"" << Number(frame.Height() / 100.0)
        << "mm\" viewBox=\"" << box.left << ' ' << box.top << ' ' << box.Width() << ' '
        << box.Height() << "\" shape-rendering=\"crispEdges\">\n";
    if (!m_description.empty()) svg.out << "<title>" << XmlEscaped(m_description) << "</title>\n";
    ShadowDC shadow(m_referenceSize.cx, m_referenceSize.cy, m_dpiX, m_dpiY);
    std::vector<std::unique_ptr<CGdiObject>> keep;
    for (const GdiRecord& r : m_records) {
        // Writing comes before playing. The other way round, a LineTo would find the current
        // position at its own end point and shrink to a dot.
        WriteRecord(svg, r, shadow);
        gdi::PlayRecord(shadow, r, 0, keep);
    }
    svg.out << "</svg>\n";
    return svg.out.str();
}
