/*
 * Records drawing calls into a picture and replays that picture on other contexts, at its own
 * size, stretched into a rectangle, or as a PNG. While the recorder is open, OnRecord measures
 * each record against the context's current state, widens the picture's bounds and appends the
 * record; CloseEnhanced then hands the picture out and leaves the recorder closed. Both forms of
 * Play go through gdi::PlayRecord, which turns one record back into a call; the stretching form
 * puts ScaledPlayer in between to rewrite mappings and device-pixel data. Bounds are in device
 * pixels of the reference device and the frame is in hundredths of a millimetre, so the picture's
 * dpi links the two.
 */
#include "platform/win/metafile_dc.h"

#include <algorithm>
#include <cmath>

#include "platform/win/gdi_internal.h"
#include "platform/win/image_io.h"

// Returns string literals, so the result needs no freeing. The switch has no default, which lets a
// compiler warn when a new operation has no name here; a value outside the enum falls through to
// "?".
const char* GdiOpName(GdiOp op) {
    switch (op) {
        case GdiOp::SaveDC:
            return "SaveDC";
        case GdiOp::RestoreDC:
            return "RestoreDC";
        case GdiOp::SetMapMode:
            return "SetMapMode";
        case GdiOp::SetWindowOrg:
            return "SetWindowOrg";
        case GdiOp::SetWindowExt:
            return "SetWindowExt";
        case GdiOp::SetViewportOrg:
            return "SetViewportOrg";
        case GdiOp::SetViewportExt:
            return "SetViewportExt";
        case GdiOp::SetTextColor:
            return "SetTextColor";
        case GdiOp::SetBkColor:
            return "SetBkColor";
        case GdiOp::SetBkMode:
            return "SetBkMode";
        case GdiOp::SetROP2:
            return "SetROP2";
        case GdiOp::SetPolyFillMode:
            return "SetPolyFillMode";
        case GdiOp::SetStretchBltMode:
            return "SetStretchBltMode";
        case GdiOp::SetTextAlign:
            return "SetTextAlign";
        case GdiOp::SetArcDirection:
            return "SetArcDirection";
        case GdiOp::SetBrushOrg:
            return "SetBrushOrg";
        case GdiOp::SelectPen:
            return "SelectPen";
        case GdiOp::SelectBrush:
            return "SelectBrush";
        case GdiOp::SelectFont:
            return "SelectFont";
        case GdiOp::SelectClipRgn:
            return "SelectClipRgn";
        case GdiOp::IntersectClipRect:
            return "IntersectClipRect";
        case GdiOp::ExcludeClipRect:
            return "ExcludeClipRect";
        case GdiOp::MoveTo:
            return "MoveTo";
        case GdiOp::LineTo:
            return "LineTo";
        case GdiOp::Polyline:
            return "Polyline";
        case GdiOp::PolylineTo:
            return "PolylineTo";
        case GdiOp::Polygon:
            return "Polygon";
        case GdiOp::PolyPolygon:
            return "PolyPolygon";
        case GdiOp::Rectangle:
            return "Rectangle";
        case GdiOp::RoundRect:
            return "RoundRect";
        case GdiOp::Ellipse:
            return "Ellipse";
        case GdiOp::Arc:
            return "Arc";
        case GdiOp::ArcTo:
            return "ArcTo";
        case GdiOp::Pie:
            return "Pie";
        case GdiOp::Chord:
            return "Chord";
        case GdiOp::SetPixel:
            return "SetPixel";
        case GdiOp::FillRect:
            return "FillRect";
        case GdiOp::FrameRect:
            return "FrameRect";
        case GdiOp::InvertRect:
            return "InvertRect";
        case GdiOp::DrawFocusRect:
            return "DrawFocusRect";
        case GdiOp::FillRgn:
            return "FillRgn";
        case GdiOp::FrameRgn:
            return "FrameRgn";
        case GdiOp::InvertRgn:
            return "InvertRgn";
        case GdiOp::PaintRgn:
            return "PaintRgn";
        case GdiOp::BeginPath:
            return "BeginPath";
        case GdiOp::EndPath:
            return "EndPath";
        case GdiOp::AbortPath:
            return "AbortPath";
        case GdiOp::CloseFigure:
            return "CloseFigure";
        case GdiOp::FillPath:
            return "FillPath";
        case GdiOp::StrokePath:
            return "StrokePath";
        case GdiOp::StrokeAndFillPath:
            return "StrokeAndFillPath";
        case GdiOp::SelectClipPath:
            return "SelectClipPath";
        case GdiOp::PatBlt:
            return "PatBlt";
        case GdiOp::StretchBlt:
            return "StretchBlt";
        case GdiOp::ExtTextOut:
            return "ExtTextOut";
    }
    return "?";
}

// ---------------------------------------------------------------------------
// Bounds

namespace {

// Qt's integer bounding rectangle includes both extreme points, so a flat line is not empty: (3,5)
// to (10,5) gives a box 8 wide and 1 high.
QRect Around(const QPolygon& points) {
    if (points.isEmpty()) return QRect();
    return points.boundingRect();
}

// Maps logical points to device pixels through the mapping in `s`. A count that runs past the end
// of the vector is cut off there.
QPolygon DevicePoints(const DcState& s, const std::vector<POINT>& points, std::size_t from,
                      std::size_t count) {
    QPolygon out;
    for (std::size_t i = from; i < from + count && i < points.size(); ++i)
        out << gdi::ToDevice(s, points[i].x, points[i].y);
    return out;
}

// Region rectangles are recorded in device pixels, so they are joined without going through the
// mapping. An empty list gives an empty rectangle.
QRect RectsBounds(const std::vector<RECT>& rects) {
    QRect b;
    for (const RECT& r : rects) b |= QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return b;
}

}  // namespace

// Works out which device pixels one record can touch, or an empty rectangle for records that only
// change state. The state is read as it stands at the call, so it must be the one the record draws
// under; for a LineTo the current position must still be the line's start. The clip region is not
// applied, so the answer can be larger than what is visible.
CRect RecordDeviceBounds(const CDC& dc, const GdiRecord& r) {
    const CDC::Impl& d = dc.GetImpl();
    const DcState& s = d.state;
    // Between BeginPath and EndPath the line and shape calls build the path and paint nothing.
    // Their extent is counted when a later record fills or strokes the path.
    const bool building = d.inPath;
    // Lines cover the pixels of their points; boxes their device rectangle
    // without its right and bottom edges; a wide pen reaches half its width
    // farther.
    QRect b;
    bool pen = false;
    // Reads points i and i + 1 as opposite corners of a logical box. A record with too few points
    // gives an empty rectangle instead of reading past the end.
    auto box = [&](std::size_t i) {
        if (r.points.size() < i + 2) return QRect();
        return gdi::ToDeviceRect(s, r.points[i].x, r.points[i].y, r.points[i + 1].x,
                                 r.points[i + 1].y);
    };
    switch (r.op) {
        case GdiOp::LineTo:
        case GdiOp::PolylineTo:
        case GdiOp::Polyline:
        case GdiOp::Polygon:
        case GdiOp::PolyPolygon: {
            if (building) break;
            QPolygon p = DevicePoints(s, r.points, 0, r.points.size());
            // These two records hold only the points drawn to. The line starts at the current
            // position, so that point has to be added or the first segment would be left out.
            if (r.op == GdiOp::LineTo || r.op == GdiOp::PolylineTo)
                p << gdi::ToDevice(s, s.position.x, s.position.y);
            b = Around(p);
            pen = true;
            break;
        }
        case GdiOp::ArcTo:
            if (building) break;
            // ArcTo first draws a line from the current position to the start of the arc, so that
            // point joins the box. The box is that of the full ellipse, which may exceed the arc
            // itself.
            b = box(0) | Around(QPolygon{gdi::ToDevice(s, s.position.x, s.position.y)});
            pen = true;
            break;
        case GdiOp::Rectangle:
        case GdiOp::RoundRect:
        case GdiOp::Ellipse:
        case GdiOp::Arc:
        case GdiOp::Pie:
        case GdiOp::Chord:
            if (building) break;
            b = box(0);
            pen = true;
            break;
        case GdiOp::SetPixel:
            if (!r.points.empty())
                b = QRect(gdi::ToDevice(s, r.points[0].x, r.points[0].y), QSize(1, 1));
            break;
        case GdiOp::FillRect:
        case GdiOp::FrameRect:
        case GdiOp::InvertRect:
        case GdiOp::DrawFocusRect:
            b = box(0);
            break;
        case GdiOp::FillRgn:
        case GdiOp::FrameRgn:
        case GdiOp::InvertRgn:
        case GdiOp::PaintRgn:
            b = RectsBounds(r.rects);
            break;
        case GdiOp::FillPath:
        case GdiOp::StrokePath:
        case GdiOp::StrokeAndFillPath:
            // The path is already in device coordinates, so no mapping is applied. Its fractional
            // bounds are rounded outward to whole pixels, and a path that is not ready adds
            // nothing.
            if (d.pathReady) b = d.path.boundingRect().toAlignedRect();
            // Filling alone does not use the pen, so only the stroking operations get the pen's
            // margin below.
            pen = r.op != GdiOp::FillPath;
            break;
        case GdiOp::PatBlt:
        case GdiOp::StretchBlt:
            // The second point is a size, not a corner. The far corner is added up in double so
            // that large coordinates cannot overflow an int.
            if (r.points.size() >= 2) {
                const POINT a = r.points[0], size = r.points[1];
                const QPoint p = gdi::ToDevice(s, a.x, a.y);
                const QPoint q = gdi::ToDevice(s, double(a.x) + size.x, double(a.y) + size.y);
                // A negative size or an upward axis can put the far corner left of or above the
                // first one, so the smaller coordinate and the absolute distance are taken: y from
                // 100 to 60 gives top 60 and height 40.
                b = QRect(QPoint(std::min(p.x(), q.x()), std::min(p.y(), q.y())),
                          QSize(std::abs(q.x() - p.x()), std::abs(q.y() - p.y())));
            }
            break;
        case GdiOp::ExtTextOut: {
            if (r.points.empty()) break;
            // With TA_UPDATECP text is placed at the current position, and the recorded point is
            // ignored.
            const bool updateCp = (s.textAlign & TA_UPDATECP) != 0;
            const POINT ref = updateCp ? s.position : r.points[0];
            const QPoint at = gdi::ToDevice(s, ref.x, ref.y);
            // Measuring needs a font from the toolkit. Until that is ready the text adds nothing
            // to the bounds, though an opaque rectangle below still can.
            if (!r.text.empty() && gdi::ToolkitReady()) {
                const DeviceFont& f = gdi::CurrentFont(d);
                const int w = QFontMetrics(f.font).horizontalAdvance(gdi::DeviceText(f, r.text));
                int x = at.x(), y = at.y();
                // The masked value is compared whole because the Win32 alignment flags share bits:
                // TA_CENTER contains TA_RIGHT, and TA_BASELINE contains TA_BOTTOM. For text 80
                // wide with ascent 12 and descent 3, centred on the baseline at (100,50), the box
                // starts at (60,38) and is 80 by 15.
                if ((s.textAlign & TA_HORZ_MASK) == TA_CENTER) x -= w / 2;
                if ((s.textAlign & TA_HORZ_MASK) == TA_RIGHT) x -= w;
                if ((s.textAlign & TA_VERT_MASK) == TA_BASELINE) y -= f.ascent;
                if ((s.textAlign & TA_VERT_MASK) == TA_BOTTOM) y -= f.ascent + f.descent;
                b = QRect(x, y, w, f.ascent + f.descent);
            }
            // Value 1 tells whether a rectangle came with the text, and points 1 and 2 are its
            // corners. It counts only when ETO_OPAQUE paints it; a rectangle used just for
            // clipping puts down no pixels.
            if (r.Value(1) != 0 && (r.Value(0) & ETO_OPAQUE) != 0) b |= box(1);
            break;
        }
        default:
            break;
    }
    if (b.isEmpty()) return CRect();
    if (pen) {
        const int w = gdi::PenWidth(s);
        // Half the pen's width, rounded up, is added on each side: a width of 5 adds 3 pixels and
        // a width of 4 adds 2. A one-pixel pen stays within the pixels already counted.
        if (w > 1) b.adjust(-(w + 1) / 2, -(w + 1) / 2, (w + 1) / 2, (w + 1) / 2);
    }
    // QRect::right() names the last pixel inside, while a CRect's right edge lies just past it.
    // Adding the width converts between them: left 10 and width 5 give right 15, where right()
    // would say 14.
    return CRect(b.left(), b.top(), b.left() + b.width(), b.top() + b.height());
}

// ---------------------------------------------------------------------------
// CMetaFileDC

CMetaFileDC::CMetaFileDC() {
    // The context records as soon as it is constructed, against a default screen-like reference
    // device. CreateEnhanced is needed only to choose another reference, a frame or a description.
    SetRecording(true);
    SetReferenceDevice(kReferenceWidth, kReferenceHeight, kScreenDpi, kScreenDpi, DT_RASDISPLAY);
    m_picture.m_referenceSize = CSize(kReferenceWidth, kReferenceHeight);
    m_open = true;
}

CMetaFileDC::~CMetaFileDC() = default;

// Starts a new picture and drops whatever was recorded before. `reference` supplies the pixel size
// and resolution the picture is measured in, with the screen defaults standing in when it is null.
// `frame` is in hundredths of a millimetre; without one, CloseEnhanced derives it from the
// drawing.
bool CMetaFileDC::CreateEnhanced(CDC* reference, const RECT* frame, const char* description) {
    AttachSurface(nullptr);
    int width = kReferenceWidth, height = kReferenceHeight, dpiX = kScreenDpi, dpiY = kScreenDpi;
    if (reference != nullptr) {
        width = reference->GetDeviceCaps(HORZRES);
        height = reference->GetDeviceCaps(VERTRES);
        dpiX = reference->GetDeviceCaps(LOGPIXELSX);
        dpiY = reference->GetDeviceCaps(LOGPIXELSY);
        // The technology reported below is that of a display even for a printer reference, so the
        // printing state is carried over separately.
        SetPrinting(reference->IsPrinting());
    }
    SetReferenceDevice(width, height, dpiX, dpiY, DT_RASDISPLAY);
    m_picture = CMetaFile();
    m_picture.m_dpiX = dpiX;
    m_picture.m_dpiY = dpiY;
    m_picture.m_referenceSize = CSize(width, height);
    if (description != nullptr) m_picture.m_description = description;
    // Remembered apart from the frame itself, because CloseEnhanced must not replace a frame the
    // caller gave, even an empty one.
    m_frameGiven = frame != nullptr;
    if (frame != nullptr) {
        CRect f(*frame);
        // Swaps reversed edges, so the code that later converts the frame to pixels can rely on
        // left <= right and top <= bottom.
        f.NormalizeRect();
        m_picture.m_frame = f;
    }
    m_open = true;
    return true;
}

// Moves the finished picture out to the caller. Records that arrive afterwards are dropped until
// CreateEnhanced opens the recorder again.
CMetaFile CMetaFileDC::CloseEnhanced() {
    CMetaFile picture = std::move(m_picture);
    // Without a given frame, the drawn bounds become the frame. An inch is 2540 hundredths of a
    // millimetre, so at 96 dpi an edge at pixel 48 lands at 1270 and one at 96 at 2540. When
    // nothing was drawn the frame is left as it was.
    if (!m_frameGiven && !picture.m_bounds.IsRectEmpty()) {
        const CRect& b = picture.m_bounds;
        auto mmX = [&](int v) {
            return static_cast<int>(std::lround(v * 2540.0 / picture.m_dpiX));
        };
        auto mmY = [&](int v) {
            return static_cast<int>(std::lround(v * 2540.0 / picture.m_dpiY));
        };
        picture.m_frame = CRect(mmX(b.left), mmY(b.top), mmX(b.right), mmY(b.bottom));
    }
    // A moved-from picture has unspecified contents, so it is replaced with an empty one before
    // the recorder can be used again.
    m_picture = CMetaFile();
    m_open = false;
    m_frameGiven = false;
    return picture;
}

void CMetaFileDC::OnRecord(const GdiRecord& record) {
    if (!m_open) return;
    // The extent is measured when the record arrives, because it depends on the mapping, pen, font
    // and position of that moment.
    const CRect b = RecordDeviceBounds(*this, record);
    if (!b.IsRectEmpty()) m_picture.m_bounds.UnionRect(m_picture.m_bounds, b);
    // Records without any extent are kept too: mapping, colour and selection changes draw nothing
    // themselves but decide how later records replay.
    m_picture.m_records.push_back(record);
}

bool CMetaFileDC::PtVisible(int x, int y) const {
    const DcState& s = GetImpl().state;
    // No clip region means nothing is cut off, which differs from an empty region, where no point
    // is visible. The region is in device pixels, so the logical point is mapped before the test.
    if (!s.clip) return true;
    return s.clip->contains(gdi::ToDevice(s, x, y));
}

bool CMetaFileDC::RectVisible(const RECT* rect) const {
    if (rect == nullptr) return false;
    const DcState& s = GetImpl().state;
    if (!s.clip) return true;
    return s.clip->intersects(
        gdi::ToDeviceRect(s, rect->left, rect->top, rect->right, rect->bottom));
}

// Reports the clip region's box or, when no clip is set, the area the picture is meant to cover:
// the given frame, else the whole reference device. The return value describes the region's
// complexity, and `rect` may be null when only that is wanted.
int CMetaFileDC::GetClipBox(RECT* rect) const {
    const DcState& s = GetImpl().state;
    QRect box;
    int kind = SIMPLEREGION;
    if (s.clip) {
        box = s.clip->boundingRect();
        kind = s.clip->isEmpty() ? NULLREGION
                                 : (s.clip->rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION);
    } else if (m_frameGiven) {
        const CRect& f = m_picture.m_frame;
        const int dpiX = m_picture.m_dpiX, dpiY = m_picture.m_dpiY;
        // This turns hundredths of a millimetre back into pixels, so 2540 at 96 dpi is 96. The
        // QRect built from two points includes the second one, hence the 1 taken off its right and
        // bottom.
        box = QRect(QPoint(static_cast<int>(std::lround(f.left * dpiX / 2540.0)),
                           static_cast<int>(std::lround(f.top * dpiY / 2540.0))),
                    QPoint(static_cast<int>(std::lround(f.right * dpiX / 2540.0)) - 1,
                           static_cast<int>(std::lround(f.bottom * dpiY / 2540.0)) - 1));
    } else {
        box = QRect(0, 0, m_picture.m_referenceSize.cx, m_picture.m_referenceSize.cy);
    }
    if (rect != nullptr) {
        POINT corners[2] = {POINT{box.left(), box.top()},
                            POINT{box.left() + box.width(), box.top() + box.height()}};
        // Callers expect logical units, so both corners go back through the mapping. They are not
        // reordered: where the y axis points up, top comes out greater than bottom.
        DPtoLP(corners, 2);
        *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    return kind;
}

// ---------------------------------------------------------------------------
// Replay

namespace {

// A record with too few points yields an all-zero rectangle rather than a read past the end.
RECT RectOf(const std::vector<POINT>& p, std::size_t at) {
    if (p.size() < at + 2) return RECT{};
    return RECT{p[at].x, p[at].y, p[at + 1].x, p[at + 1].y};
}

// Rebuilds a recorded region as the union of its rectangles. Overlapping rectangles merge, and an
// empty list leaves an empty region.
void SetRegion(CRgn& region, const std::vector<RECT>& rects) {
    region.CreateRectRgn(0, 0, 0, 0);
    QRegion q;
    for (const RECT& r : rects) q |= QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    region.GetImpl().region = q;
}

}  // namespace

// Turns one record back into the call it came from. Pens, brushes and fonts made here stay
// selected in `dc` after the return, so `keep` owns them; the caller must hold it until those
// objects are no longer selected. `saveBase` is the save level `dc` had reached before the picture
// began.
void gdi::PlayRecord(CDC& dc, const GdiRecord& r, int saveBase,
                     std::vector<std::unique_ptr<CGdiObject>>& keep) {
    const auto& p = r.points;
    // A missing point reads as (0,0), so a short record cannot index outside its points.
    auto pt = [&](std::size_t i) { return i < p.size() ? p[i] : POINT{}; };
    switch (r.op) {
        case GdiOp::SaveDC:
            dc.SaveDC();
            break;
        case GdiOp::RestoreDC: {
            const int level = r.Value(0);
            // Negative levels count back from the current one and work on any context. Positive
            // ones are absolute and were numbered from the recording's own start, so they are
            // shifted: with `saveBase` 3, the picture's level 1 is level 4 here.
            dc.RestoreDC(level < 0 ? level : level + saveBase);
            break;
        }
        case GdiOp::SetMapMode:
            dc.SetMapMode(r.Value(0));
            break;
        case GdiOp::SetWindowOrg:
            dc.SetWindowOrg(pt(0));
            break;
        case GdiOp::SetWindowExt:
            dc.SetWindowExt(pt(0).x, pt(0).y);
            break;
        case GdiOp::SetViewportOrg:
            dc.SetViewportOrg(pt(0));
            break;
        case GdiOp::SetViewportExt:
            dc.SetViewportExt(pt(0).x, pt(0).y);
            break;
        case GdiOp::SetTextColor:
            dc.SetTextColor(static_cast<COLORREF>(r.Value(0)));
            break;
        case GdiOp::SetBkColor:
            dc.SetBkColor(static_cast<COLORREF>(r.Value(0)));
            break;
        case GdiOp::SetBkMode:
            dc.SetBkMode(r.Value(0));
            break;
        case GdiOp::SetROP2:
            dc.SetROP2(r.Value(0));
            break;
        case GdiOp::SetPolyFillMode:
            dc.SetPolyFillMode(r.Value(0));
            break;
        case GdiOp::SetStretchBltMode:
            dc.SetStretchBltMode(r.Value(0));
            break;
        case GdiOp::SetTextAlign:
            dc.SetTextAlign(static_cast<UINT>(r.Value(0)));
            break;
        case GdiOp::SetArcDirection:
            dc.SetArcDirection(r.Value(0));
            break;
        case GdiOp::SetBrushOrg:
            dc.SetBrushOrg(pt(0).x, pt(0).y);
            break;
        case GdiOp::SelectPen: {
            // Stock objects are recorded by number and selected directly, so nothing is created or
            // kept for them. A negative number means the record describes the object itself.
            if (r.stockId >= 0) {
                dc.SelectStockObject(r.stockId);
                break;
            }
            auto pen = std::make_unique<CPen>();
            pen->CreatePen(r.pen.style, r.pen.width, r.pen.colour);
            dc.SelectObject(pen.get());
            keep.push_back(std::move(pen));
            break;
        }
        case GdiOp::SelectBrush: {
            if (r.stockId >= 0) {
                dc.SelectStockObject(r.stockId);
                break;
            }
            auto brush = std::make_unique<CBrush>();
            // A pattern brush is built from the bitmap held in the record; the other styles are
            // fully described by style, colour and hatch.
            if (r.brush.style == BS_PATTERN) {
                brush->CreatePatternBrush(r.brush.pattern);
            } else {
                LOGBRUSH lb;
                lb.lbStyle = r.brush.style;
                lb.lbColor = r.brush.colour;
                lb.lbHatch = static_cast<std::uintptr_t>(r.brush.hatch);
                brush->CreateBrushIndirect(&lb);
            }
            dc.SelectObject(brush.get());
            keep.push_back(std::move(brush));
            break;
        }
        case GdiOp::SelectFont: {
            if (r.stockId >= 0) {
                dc.SelectStockObject(r.stockId);
                break;
            }
            auto font = std::make_unique<CFont>();
            font->CreateFontIndirect(&r.font);
            dc.SelectObject(font.get());
            keep.push_back(std::move(font));
            break;
        }
        case GdiOp::SelectClipRgn:
            // Value 1 tells a recorded null region from an empty one. Null removes the clip, while
            // a region without rectangles is passed on as a region that contains nothing.
            if (r.Value(1) == 0) {
                dc.SelectClipRgn(nullptr, RGN_COPY);
            } else {
                CRgn region;
                SetRegion(region, r.rects);
                dc.SelectClipRgn(&region, r.Value(0));
            }
            break;
        case GdiOp::IntersectClipRect: {
            const RECT rc = RectOf(p, 0);
            dc.IntersectClipRect(&rc);
            break;
        }
        case GdiOp::ExcludeClipRect: {
            const RECT rc = RectOf(p, 0);
            dc.ExcludeClipRect(&rc);
            break;
        }
        case GdiOp::MoveTo:
            dc.MoveTo(pt(0));
            break;
        case GdiOp::LineTo:
            dc.LineTo(pt(0));
            break;
        case GdiOp::Polyline:
            dc.Polyline(p.data(), static_cast<int>(p.size()));
            break;
        case GdiOp::PolylineTo:
            dc.PolylineTo(p.data(), static_cast<int>(p.size()));
            break;
        case GdiOp::Polygon:
            dc.Polygon(p.data(), static_cast<int>(p.size()));
            break;
        case GdiOp::PolyPolygon: {
            // Counts are checked against the points before they are used.
            std::size_t total = 0;
            for (int c : r.values) total += static_cast<std::size_t>(std::max(c, 0));
            // A record whose counts do not add up to its points is skipped: counts 3 and 4 with
            // only 6 points draw nothing.
            if (total == p.size())
                dc.PolyPolygon(p.data(), r.values.data(), static_cast<int>(r.values.size()));
            break;
        }
        case GdiOp::Rectangle: {
            const RECT rc = RectOf(p, 0);
            dc.Rectangle(&rc);
            break;
        }
        case GdiOp::RoundRect: {
            const RECT rc = RectOf(p, 0);
            dc.RoundRect(rc.left, rc.top, rc.right, rc.bottom, r.Value(0), r.Value(1));
            break;
        }
        case GdiOp::Ellipse: {
            const RECT rc = RectOf(p, 0);
            dc.Ellipse(&rc);
            break;
        }
        case GdiOp::Arc:
        case GdiOp::ArcTo:
        case GdiOp::Pie:
        case GdiOp::Chord: {
            const RECT rc = RectOf(p, 0);
            // Points 0 and 1 are the ellipse's box; points 2 and 3 set the directions from its
            // centre where the curve starts and ends.
            const POINT a = pt(2), b = pt(3);
            if (r.op == GdiOp::Arc)
                dc.Arc(rc.left, rc.top, rc.right, rc.bottom, a.x, a.y, b.x, b.y);
            if (r.op == GdiOp::ArcTo)
                dc.ArcTo(rc.left, rc.top, rc.right, rc.bottom, a.x, a.y, b.x, b.y);
            if (r.op == GdiOp::Pie)
                dc.Pie(rc.left, rc.top, rc.right, rc.bottom, a.x, a.y, b.x, b.y);
            if (r.op == GdiOp::Chord)
                dc.Chord(rc.left, rc.top, rc.right, rc.bottom, a.x, a.y, b.x, b.y);
            break;
        }
        case GdiOp::SetPixel:
            dc.SetPixel(pt(0).x, pt(0).y, static_cast<COLORREF>(r.Value(0)));
            break;
        case GdiOp::FillRect:
        case GdiOp::FrameRect: {
            // This brush is handed to the call rather than selected into the context, so a local
            // one is enough and nothing goes into `keep`.
            CBrush brush;
            if (r.brush.style == BS_PATTERN) {
                brush.CreatePatternBrush(r.brush.pattern);
            } else {
                LOGBRUSH lb;
                lb.lbStyle = r.brush.style;
                lb.lbColor = r.brush.colour;
                lb.lbHatch = static_cast<std::uintptr_t>(r.brush.hatch);
                brush.CreateBrushIndirect(&lb);
            }
            const RECT rc = RectOf(p, 0);
            if (r.op == GdiOp::FillRect)
                dc.FillRect(&rc, &brush);
            else
                dc.FrameRect(&rc, &brush);
            break;
        }
        case GdiOp::InvertRect: {
            const RECT rc = RectOf(p, 0);
            dc.InvertRect(&rc);
            break;
        }
        case GdiOp::DrawFocusRect: {
            const RECT rc = RectOf(p, 0);
            dc.DrawFocusRect(&rc);
            break;
        }
        case GdiOp::FillRgn:
        case GdiOp::FrameRgn: {
            CRgn region;
            SetRegion(region, r.rects);
            CBrush brush;
            if (r.brush.style == BS_PATTERN) {
                brush.CreatePatternBrush(r.brush.pattern);
            } else {
                LOGBRUSH lb;
                lb.lbStyle = r.brush.style;
                lb.lbColor = r.brush.colour;
                lb.lbHatch = static_cast<std::uintptr_t>(r.brush.hatch);
                brush.CreateBrushIndirect(&lb);
            }
            if (r.op == GdiOp::FillRgn)
                dc.FillRgn(&region, &brush);
            else
                dc.FrameRgn(&region, &brush, r.Value(0), r.Value(1));
            break;
        }
        case GdiOp::InvertRgn: {
            CRgn region;
            SetRegion(region, r.rects);
            dc.InvertRgn(&region);
            break;
        }
        case GdiOp::PaintRgn: {
            CRgn region;
            SetRegion(region, r.rects);
            dc.PaintRgn(&region);
            break;
        }
        case GdiOp::BeginPath:
            dc.BeginPath();
            break;
        case GdiOp::EndPath:
            dc.EndPath();
            break;
        case GdiOp::AbortPath:
            dc.AbortPath();
            break;
        case GdiOp::CloseFigure:
            dc.CloseFigure();
            break;
        case GdiOp::FillPath:
            dc.FillPath();
            break;
        case GdiOp::StrokePath:
            dc.StrokePath();
            break;
        case GdiOp::StrokeAndFillPath:
            dc.StrokeAndFillPath();
            break;
        case GdiOp::SelectClipPath:
            dc.SelectClipPath(r.Value(0));
            break;
        case GdiOp::PatBlt:
            dc.PatBlt(pt(0).x, pt(0).y, pt(1).x, pt(1).y, static_cast<DWORD>(r.Value(0)));
            break;
        case GdiOp::StretchBlt:
            // The source image travels inside the record, so replay needs no source context. A
            // record without pixels draws nothing.
            if (r.pixels)
                dc.StretchDIBits(pt(0).x, pt(0).y, pt(1).x, pt(1).y, *r.pixels,
                                 static_cast<DWORD>(r.Value(0)), static_cast<COLORREF>(r.Value(1)));
            break;
        case GdiOp::ExtTextOut: {
            // Point 0 is the text position, and points 1 and 2 the optional rectangle. Values 0 to
            // 2 hold the options, the rectangle flag and the advances flag; the advances
            // themselves follow from value 3.
            const bool hasRect = r.Value(1) != 0 && p.size() >= 3;
            const RECT rc = hasRect ? RectOf(p, 1) : RECT{};
            std::vector<int> dx;
            if (r.Value(2) != 0 && r.values.size() > 3)
                dx.assign(r.values.begin() + 3, r.values.end());
            // Advances are used only when there is one for every character.
            const QString s =
                QString::fromUtf8(r.text.data(), static_cast<qsizetype>(r.text.size()));
            // Characters are counted in UTF-16 units, not in bytes: a two-letter text with one
            // umlaut takes 3 bytes in UTF-8 but needs 2 advances. With fewer than needed, the
            // font's own spacing is used, as ExtTextOut would otherwise read past the array.
            const bool dxUsable = !dx.empty() && dx.size() >= static_cast<std::size_t>(s.size());
            dc.ExtTextOut(pt(0).x, pt(0).y, static_cast<UINT>(r.Value(0)), hasRect ? &rc : nullptr,
                          r.text, dxUsable ? dx.data() : nullptr);
            break;
        }
    }
}

// Replays the picture without scaling, starting from the mapping, clip and objects `dc` has at the
// call. Saving and restoring around it gives the caller back its state.
bool CMetaFile::Play(CDC& dc) const {
    const int saved = dc.SaveDC();
    std::vector<std::unique_ptr<CGdiObject>> keep;
    for (const GdiRecord& r : m_records) gdi::PlayRecord(dc, r, saved, keep);
    // Restoring to an absolute level also unwinds saves the picture left open. It has to come
    // before `keep` goes out of scope, so the picture's pens, brushes and fonts are deselected
    // before they are destroyed.
    dc.RestoreDC(saved);
    return true;
}

namespace {

// A device-pixel affine map of one axis: target = source * scale + offset.
struct AxisMap {
    double scale = 1;
    double offset = 0;
    // Rounds to the nearest pixel: with scale 0.5 and offset 10, 30 becomes 25.
    int Apply(double v) const { return static_cast<int>(std::lround(v * scale + offset)); }
};

// An extent pair (window, viewport) whose ratio is `factor`, exact to a
// millionth of the factor: integer extents cannot hold the factor itself.
std::pair<int, int> ExtentsOf(double factor) {
    constexpr double kPrecision = 1 << 20;
    const double magnitude = std::abs(factor);
    // A zero factor is carried by the viewport extent, because the window extent is the divisor
    // and must not be zero.
    if (magnitude == 0) return {1, 0};
    // The larger extent is held near 2^20 to keep precision: 0.5 gives window 1048576 and viewport
    // 524288, while 4 gives window 262144 and viewport 1048576. A negative factor puts its sign on
    // the viewport.
    if (magnitude <= 1)
        return {static_cast<int>(kPrecision), static_cast<int>(std::lround(factor * kPrecision))};
    // For very large factors the quotient would round to 0, so the window extent is held at 1 or
    // more.
    const int window = std::max(1, static_cast<int>(std::lround(kPrecision / magnitude)));
    return {window, static_cast<int>(std::lround(factor * window))};
}

// Replays a picture with every device pixel moved through (x, y): the
// mapping each record leaves (followed on a context that draws nothing) is
// set on the target composed with the two maps, and the records that carry
// device pixels (regions, the brush origin) are moved themselves.
class ScaledPlayer {
  public:
    // The shadow context takes the picture's own size and resolution, because the metric and inch
    // mapping modes work out their scale from those.
    ScaledPlayer(CDC& target, const CMetaFile& picture, AxisMap x, AxisMap y)
        : m_target(target),
          m_shadow(picture.ReferenceSize().cx, picture.ReferenceSize().cy, picture.ReferenceDpiX(),
                   picture.ReferenceDpiY()),
          m_x(x),
          m_y(y) {}

    // Plays each record on the shadow first, so its state already holds the mapping the record
    // leaves when ApplyMapping reads it. The target's own state comes back at the end.
    void Run(const std::vector<GdiRecord>& records) {
        const int saved = m_target.SaveDC();
        std::vector<std::unique_ptr<CGdiObject>> keep;
        std::vector<std::unique_ptr<CGdiObject>> shadowKeep;
        // The picture starts on a fresh context: 1:1 text mapping.
        m_target.SelectClipRgn(nullptr);
        // Needed before the first record: a picture that never sets a mapping would otherwise draw
        // through the caller's.
        ApplyMapping();
        for (const GdiRecord& r : records) {
            // The shadow starts with no saved levels, so the picture's absolute levels fit it
            // unshifted, with a base of 0.
            gdi::PlayRecord(m_shadow, r, 0, shadowKeep);
            switch (r.op) {
                // Mapping records are not played on the target, where they would overwrite the
                // scaling. The combined mapping is set from the shadow instead.
                case GdiOp::SetMapMode:
                case GdiOp::SetWindowOrg:
                case GdiOp::SetWindowExt:
                case GdiOp::SetViewportOrg:
                case GdiOp::SetViewportExt:
                    ApplyMapping();
                    break;
                case GdiOp::SelectClipRgn:
                case GdiOp::FillRgn:
                case GdiOp::FrameRgn:
                case GdiOp::InvertRgn:
                case GdiOp::PaintRgn:
                case GdiOp::SetBrushOrg:
                    gdi::PlayRecord(m_target, Moved(r), saved, keep);
                    break;
                default:
                    // Other records use logical coordinates, which the target's combined mapping
                    // scales by itself. SaveDC and RestoreDC belong here too: the target saved its
                    // combined mapping, so restoring brings the right one back without
                    // ApplyMapping.
                    gdi::PlayRecord(m_target, r, saved, keep);
                    break;
            }
        }
        m_target.RestoreDC(saved);
    }

  private:
    // Combines the source mapping with the axis maps: the scales multiply, the window origin
    // stays, and the viewport origin is moved as a device pixel. With source scale 1, viewport
    // origin 20, map scale 2 and offset 5, the new origin is 45 and logical 10 lands at 65, just
    // as source pixel 30 does through the map.
    void ApplyMapping() {
        const DcState& s = m_shadow.GetImpl().state;
        const auto [wx, vx] = ExtentsOf(gdi::ScaleX(s) * m_x.scale);
        const auto [wy, vy] = ExtentsOf(gdi::ScaleY(s) * m_y.scale);
        // Has to come before the extents, since GDI ignores them in the fixed mapping modes and
        // forces equal scales in the isotropic one.
        m_target.SetMapMode(MM_ANISOTROPIC);
        m_target.SetWindowOrg(s.windowOrg);
        m_target.SetWindowExt(wx, wy);
        m_target.SetViewportExt(vx, vy);
        m_target.SetViewportOrg(m_x.Apply(s.viewportOrg.x), m_y.Apply(s.viewportOrg.y));
    }

    // Works on a copy, so the picture stays unchanged and can be played again at another size.
    GdiRecord Moved(const GdiRecord& r) const {
        GdiRecord out = r;
        // Edges are moved rather than widths, so rectangles that share an edge still meet after
        // rounding.
        for (RECT& rc : out.rects) {
            rc = RECT{m_x.Apply(rc.left), m_y.Apply(rc.top), m_x.Apply(rc.right),
                      m_y.Apply(rc.bottom)};
        }
        if (r.op == GdiOp::SetBrushOrg && !out.points.empty()) {
            out.points[0] = POINT{m_x.Apply(r.points[0].x), m_y.Apply(r.points[0].y)};
        }
        // The two values are the frame's thickness across and down. Each is scaled by its own axis
        // but kept at 1 or more: a thickness of 2 at scale 0.1 would otherwise round to 0 and
        // vanish.
        if (r.op == GdiOp::FrameRgn && out.values.size() >= 2) {
            out.values[0] =
                std::max(1, static_cast<int>(std::lround(r.values[0] * std::abs(m_x.scale))));
            out.values[1] =
                std::max(1, static_cast<int>(std::lround(r.values[1] * std::abs(m_y.scale))));
        }
        return out;
    }

    CDC& m_target;
    ShadowDC m_shadow;
    AxisMap m_x;
    AxisMap m_y;
};

}  // namespace

// Stretches the picture to fill `rect`, given in logical units of `dc`; the two axes scale
// independently, so proportions can change. Returns false, with nothing drawn, when the picture,
// its source area or the target is empty.
bool CMetaFile::Play(CDC& dc, const RECT& rect) const {
    // The source: the frame in reference pixels, else what was drawn.
    CRect source(static_cast<int>(std::lround(m_frame.left * m_dpiX / 2540.0)),
                 static_cast<int>(std::lround(m_frame.top * m_dpiY / 2540.0)),
                 static_cast<int>(std::lround(m_frame.right * m_dpiX / 2540.0)),
                 static_cast<int>(std::lround(m_frame.bottom * m_dpiY / 2540.0)));
    if (source.IsRectEmpty()) source = m_bounds;
    CRect target(rect);
    // The axis maps run from device pixels to device pixels, so the target rectangle leaves
    // logical units first.
    dc.LPtoDP(&target);
    if (IsEmpty() || source.IsRectEmpty() || target.left == target.right ||
        target.top == target.bottom)
        return false;
    AxisMap x;
    // The offset is chosen so that the source's left edge lands on the target's: source 100 to 300
    // into target 50 to 150 gives scale 0.5 and offset 0, taking 100 to 50 and 300 to 150.
    x.scale = double(target.right - target.left) / source.Width();
    x.offset = target.left - source.left * x.scale;
    AxisMap y;
    y.scale = double(target.bottom - target.top) / source.Height();
    y.offset = target.top - source.top * y.scale;
    ScaledPlayer(dc, *this, x, y).Run(m_records);
    return true;
}

// Draws the picture over a whole surface of `size` pixels and encodes it. An empty vector means
// the size was not positive, or the surface or the encoding failed. A picture with no records
// still yields a PNG, of the surface as it was created.
std::vector<std::uint8_t> CMetaFile::ToPng(CSize size) const {
    CSurface surface;
    if (size.cx <= 0 || size.cy <= 0 || !surface.Create(size.cx, size.cy, 24)) return {};
    CDC dc;
    // The surface is declared before the context and so is destroyed after it, which keeps it
    // alive for as long as the context draws on it.
    dc.AttachSurface(&surface, m_dpiX, m_dpiY);
    Play(dc, RECT{0, 0, size.cx, size.cy});
    std::vector<std::uint8_t> png;
    if (!EncodePicture(surface, PictureFormat::Png, PictureOptions{}, &png)) return {};
    return png;
}
