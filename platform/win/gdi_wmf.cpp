// Placeable Windows metafiles (WMF): CMetaFile::ToWmf.
//
// A 22-byte placeable header (key 0x9AC6CDD7, bounding box, units per inch,
// checksum), the 18-byte metafile header, then records of 16-bit words:
// size in words (32 bits), function number, parameters (for most records in
// reverse order, y before x). Coordinates are device pixels of the
// reference device: the picture's own mapping is applied as it is written.
// Objects take the lowest free slot of the object table, as players
// allocate them.

#include <QRegion>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "platform/win/gdi_bytes.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/image_io.h"
#include "platform/win/metafile_dc.h"

namespace {

// Turns the recorded drawing calls of a CMetaFile into the bytes of a placeable WMF. ToWmf writes
// both headers, then takes the records in order: WriteRecord translates one into WMF records, and
// PlayRecord then applies it to a shadow context. That context supplies the mapping, current
// position and path which the translation reads, so a record is written against the state left by
// those before it. WmfWriter holds the growing bytes and a model of the player's object table and
// save stack. Sizes and counts known only at the end are patched into the header last.
constexpr std::uint16_t META_EOF = 0x0000;
constexpr std::uint16_t META_SAVEDC = 0x001E;
constexpr std::uint16_t META_SETBKMODE = 0x0102;
constexpr std::uint16_t META_SETMAPMODE = 0x0103;
constexpr std::uint16_t META_SETROP2 = 0x0104;
constexpr std::uint16_t META_SETPOLYFILLMODE = 0x0106;
constexpr std::uint16_t META_SETSTRETCHBLTMODE = 0x0107;
constexpr std::uint16_t META_RESTOREDC = 0x0127;
constexpr std::uint16_t META_SELECTOBJECT = 0x012D;
constexpr std::uint16_t META_SETTEXTALIGN = 0x012E;
constexpr std::uint16_t META_DELETEOBJECT = 0x01F0;
constexpr std::uint16_t META_SETBKCOLOR = 0x0201;
constexpr std::uint16_t META_SETTEXTCOLOR = 0x0209;
constexpr std::uint16_t META_SETWINDOWORG = 0x020B;
constexpr std::uint16_t META_SETWINDOWEXT = 0x020C;
constexpr std::uint16_t META_LINETO = 0x0213;
constexpr std::uint16_t META_MOVETO = 0x0214;
constexpr std::uint16_t META_CREATEPENINDIRECT = 0x02FA;
constexpr std::uint16_t META_CREATEFONTINDIRECT = 0x02FB;
constexpr std::uint16_t META_CREATEBRUSHINDIRECT = 0x02FC;
constexpr std::uint16_t META_POLYGON = 0x0324;
constexpr std::uint16_t META_POLYLINE = 0x0325;
constexpr std::uint16_t META_EXCLUDECLIPRECT = 0x0415;
constexpr std::uint16_t META_INTERSECTCLIPRECT = 0x0416;
constexpr std::uint16_t META_ELLIPSE = 0x0418;
constexpr std::uint16_t META_RECTANGLE = 0x041B;
constexpr std::uint16_t META_SETPIXEL = 0x041F;
constexpr std::uint16_t META_POLYPOLYGON = 0x0538;
constexpr std::uint16_t META_ROUNDRECT = 0x061C;
constexpr std::uint16_t META_PATBLT = 0x061D;
constexpr std::uint16_t META_ARC = 0x0817;
constexpr std::uint16_t META_PIE = 0x081A;
constexpr std::uint16_t META_CHORD = 0x0830;
constexpr std::uint16_t META_EXTTEXTOUT = 0x0A32;
constexpr std::uint16_t META_DIBCREATEPATTERNBRUSH = 0x0142;
constexpr std::uint16_t META_STRETCHDIB = 0x0F43;

constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr int kNone = -1;  // the context's own object, before any selection

// Limits first and rounds after, so the result fits a signed 16-bit word: 40000 becomes 32767, and
// -2.5 becomes -3 because lround takes halves away from zero. A picture beyond the range is
// flattened at its edge instead of wrapping to the other side.
int Clamp16(double v) { return static_cast<int>(std::lround(std::clamp(v, -32768.0, 32767.0))); }

// The values index m_current and the saved arrays, so they must stay 0 to 2 while those arrays
// have three elements.
enum Slot { kPen = 0, kBrush = 1, kFont = 2 };

// Writes single records and keeps track of objects as a player would. An object made for Select
// lives as long as the current state or a saved state refers to it; its delete record is written
// when the last reference goes. Handles are never stored in the file at creation, so the order of
// create and delete records alone decides which slot a player gives them, and m_used must follow
// that order exactly.
class WmfWriter {
  public:
    gdi::ByteWriter w;
    // Largest record so far in words; the metafile header needs it so that a reader can size its
    // buffer.
    std::uint32_t maxRecord = 0;
    // Highest slot ever used, not the number now in use. It starts at -1 so that a picture without
    // objects gives a count of 0 in the header.
    int maxObject = -1;

    // Leaves a zero where the size belongs and returns its offset. The caller must hand that
    // offset to End once the parameters are written, before it begins another record.
    std::size_t Begin(std::uint16_t function) {
        const std::size_t at = w.Size();
        w.U32(0);
        w.U16(function);
        return at;
    }
    // Pads an odd byte count to a whole word, then patches the size, which counts its own two
    // words and the function word. A LINETO has 4 + 2 + 4 = 10 bytes and so a size of 5; a record
    // without parameters has 3.
    void End(std::size_t at) {
        w.Align(2);
        const auto words = static_cast<std::uint32_t>((w.Size() - at) / 2);
        w.PatchU32(at, words);
        maxRecord = std::max(maxRecord, words);
    }
    void Simple(std::uint16_t function, std::initializer_list<int> words) {
        const std::size_t at = Begin(function);
        for (int v : words) w.I16(v);
        End(at);
    }
    void Colour(std::uint16_t function, COLORREF c) {
        const std::size_t at = Begin(function);
        w.U32(c & 0xFFFFFF);
        End(at);
    }
    // Parameters of a rectangle: bottom, right, top, left.
    void Box(std::uint16_t function, const QRect& r, std::initializer_list<int> before = {}) {
        const std::size_t at = Begin(function);
        for (int v : before) w.I16(v);
        // The edge is top plus height because QRect::bottom() names the last row inside: with top
        // 10 and height 5 it gives 14, while the record wants 15. The same holds for the right
        // edge. Words in "before" precede the box, as the reversed parameter order asks of
        // arguments that follow it in the call.
        w.I16(Clamp16(r.top() + r.height()));
        w.I16(Clamp16(r.left() + r.width()));
        w.I16(Clamp16(r.top()));
        w.I16(Clamp16(r.left()));
        End(at);
    }

    // ---- Objects ----
    int Allocate() {
        int h = 0;
        while (h < static_cast<int>(m_used.size()) && m_used[static_cast<std::size_t>(h)]) ++h;
        if (h >= static_cast<int>(m_used.size()))
            m_used.resize(static_cast<std::size_t>(h) + 1, false);
        m_used[static_cast<std::size_t>(h)] = true;
        maxObject = std::max(maxObject, h);
        return h;
    }
    // Writes the delete and frees the slot for the next Allocate. The object must no longer be
    // selected at this point of the record stream.
    void Delete(int h) {
        Simple(META_DELETEOBJECT, {h});
        m_used[static_cast<std::size_t>(h)] = false;
    }
    void Ref(int h) {
        if (h != kNone) ++m_refs[h];
    }
    // Drops one reference and deletes the object with the last one. The count is erased before
    // that, so a later object in the same slot starts again from zero. kNone has no slot and is
    // passed over.
    void Unref(int h) {
        if (h == kNone || --m_refs[h] > 0) return;
        m_refs.erase(h);
        Delete(h);
    }
    // The new object is selected in the file before the old one loses its reference, so that a
    // delete record never names an object still selected. An old object that a saved state also
    // holds keeps a count above zero and stays.
    void Select(Slot slot, int h) {
        Simple(META_SELECTOBJECT, {h});
        const int old = m_current[slot];
        m_current[slot] = h;
        Ref(h);
        Unref(old);
    }
    // The saved copy counts as a holder of its own: a pen selected once has a count of 2 after a
    // save, so selecting another pen does not delete it and a restore can bring it back.
    void Save() {
        Simple(META_SAVEDC, {});
        m_saved.push_back(m_current);
        for (int h : m_current) Ref(h);
    }
    // Accepts a level counted from the top (negative) or from the bottom (positive) and writes the
    // relative form. With three saves, -1 means level 3 and is written as -1, while 1 means level
    // 1 and is written as -3. Zero or a level outside the stack writes nothing, changes nothing
    // and returns false.
    bool Restore(int saved) {
        const int count = static_cast<int>(m_saved.size());
        const int level = saved < 0 ? count + 1 + saved : saved;
        if (level < 1 || level > count) return false;
        Simple(META_RESTOREDC, {level - count - 1});
        // Deletes may follow only after the restore record, when the player has let go of these
        // objects. The references of the current state and of the skipped levels are dropped;
        // those of the level restored pass to m_current with its handles, so they are neither
        // added nor dropped.
        for (int h : m_current) Unref(h);
        for (int i = count - 1; i >= level; --i)
            for (int h : m_saved[static_cast<std::size_t>(i)]) Unref(h);
        m_current = m_saved[static_cast<std::size_t>(level - 1)];
        m_saved.resize(static_cast<std::size_t>(level - 1));
        return true;
    }

    // Expects the width in device pixels; 0 and 1 are both written as 0, the thinnest line. The
    // width field is a point in this format, and the zero after it is its y, which goes unused.
    int CreatePen(const GdiPenValue& pen, int deviceWidth) {
        const int h = Allocate();
        const std::size_t at = Begin(META_CREATEPENINDIRECT);
        w.U16(pen.style & 0xFFFF);
        w.I16(deviceWidth <= 1 ? 0 : deviceWidth);
        w.I16(0);
        w.U32(pen.colour);
        End(at);
        return h;
    }
    int CreateBrush(const GdiBrushValue& brush) {
        const int h = Allocate();
        if (brush.style == BS_PATTERN) {
            const std::size_t at = Begin(META_DIBCREATEPATTERNBRUSH);
            w.U16(5);  // a device-independent pattern
            w.U16(0);  // colours given in the bitmap's table
            // A packed bitmap of 8 by 8 pixels at 1 bit: the 40-byte header, two palette entries
            // (index 0 black, index 1 white), then the rows. A row is one pattern byte padded to 4
            // bytes, which makes the 32 bytes of image size given in the header. Rows run
            // bottom-up, hence the loop from 7 to 0.
            w.U32(40);
            w.I32(8);
            w.I32(8);
            w.U16(1);
            w.U16(1);
            w.U32(0);
            w.U32(32);
            w.U32(0);
            w.U32(0);
            w.U32(2);
            w.U32(0);
            w.U32(0x000000);
            w.U32(0xFFFFFF);
            for (int y = 7; y >= 0; --y) {
                w.U8(brush.pattern[static_cast<std::size_t>(y)]);
                w.Zeros(3);
            }
            End(at);
            return h;
        }
        const std::size_t at = Begin(META_CREATEBRUSHINDIRECT);
        w.U16(brush.style);
        w.U32(brush.colour);
        w.U16(static_cast<std::uint32_t>(brush.hatch));
        End(at);
        return h;
    }
    // Height and width are scaled to device pixels with the mapping at the time of selection. The
    // absolute scale keeps the sign of lfHeight, which tells a character height (negative) from a
    // cell height (positive), even when an axis is flipped.
    int CreateFont(const LOGFONT& lf, double scaleX, double scaleY) {
        const int h = Allocate();
        const std::size_t at = Begin(META_CREATEFONTINDIRECT);
        w.I16(Clamp16(lf.lfHeight * std::abs(scaleY)));
        w.I16(Clamp16(lf.lfWidth * std::abs(scaleX)));
        w.I16(lf.lfEscapement);
        w.I16(lf.lfOrientation);
        w.I16(lf.lfWeight);
        for (BYTE b : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
                       lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily})
            w.U8(b);
        // At most LF_FACESIZE - 1 bytes of the name are taken, so the terminating zero written
        // next always fits the face field. End pads the record if the total is odd.
        const std::size_t length = strnlen(lf.lfFaceName, LF_FACESIZE - 1);
        w.Bytes(lf.lfFaceName, length);
        w.U8(0);
        End(at);
        return h;
    }
    int Current(Slot slot) const { return m_current[slot]; }

  private:
    // Slots in use, indexed by handle.
    std::vector<bool> m_used;
    // Number of holders for a handle, counting m_current and each entry of m_saved. Objects
    // selected for a moment with a plain META_SELECTOBJECT are not in it; whoever makes them calls
    // Delete.
    std::map<int, int> m_refs;
    std::array<int, 3> m_current{kNone, kNone, kNone};
    // One entry for each open save, the oldest first, so level n is at index n - 1.
    std::vector<std::array<int, 3>> m_saved;
};

// Text as 8-bit characters: Latin-1 letters keep their code, others become
// '?' (the fonts of the pictures are Latin or "Symbol", whose Greek letters
// are written with Latin codes).
std::string ToAnsi(const std::string& utf8) {
    std::string out;
    for (char16_t c :
         QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdU16String())
        out += c < 0x100 ? static_cast<char>(c) : '?';
    return out;
}

// Writes one PATBLT for each rectangle of the region, using the brush the player has selected; an
// empty region writes nothing.
void PatBlts(WmfWriter& e, const QRegion& area, DWORD rop) {
    for (const QRect& r : area) {
        const std::size_t at = e.Begin(META_PATBLT);
        e.w.U32(rop);
        e.w.I16(Clamp16(r.height()));
        e.w.I16(Clamp16(r.width()));
        e.w.I16(Clamp16(r.top()));
        e.w.I16(Clamp16(r.left()));
        e.End(at);
    }
}

// Builds a union, so overlapping rectangles count once. This matters for DSTINVERT, where painting
// the overlap twice would turn it back.
QRegion RegionOf(const std::vector<RECT>& rects) {
    QRegion q;
    for (const RECT& r : rects) q |= QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
    return q;
}

// Fills a device area with a brush of its own, between a save and a restore
// so the context's brush stays.
void BrushFill(WmfWriter& e, const QRegion& area, const GdiBrushValue& brush) {
    e.Save();
    const int h = e.CreateBrush(brush);
    // Selected directly and not through Select, so the brush has no reference count and m_current
    // still shows the context's own. The restore puts it out of use in the player, and only then
    // may it be deleted.
    e.Simple(META_SELECTOBJECT, {h});
    PatBlts(e, area, PATCOPY);
    e.Restore(-1);
    e.Delete(h);
}

// Points go x before y here, unlike the parameters of most other records.
void PolyRecord(WmfWriter& e, std::uint16_t function, const QPolygon& poly) {
    const std::size_t at = e.Begin(function);
    e.w.I16(static_cast<int>(poly.size()));
    for (const QPoint& p : poly) {
        e.w.I16(Clamp16(p.x()));
        e.w.I16(Clamp16(p.y()));
    }
    e.End(at);
}

// The point counts of all polygons come first, then the points in one run. Keeping the polygons in
// one record lets the fill mode treat overlaps as holes, which separate polygons would not do.
void PolyPolygonRecord(WmfWriter& e, const std::vector<QPolygon>& polys) {
    const std::size_t at = e.Begin(META_POLYPOLYGON);
    e.w.I16(static_cast<int>(polys.size()));
    for (const QPolygon& p : polys) e.w.I16(static_cast<int>(p.size()));
    for (const QPolygon& p : polys)
        for (const QPoint& q : p) {
            e.w.I16(Clamp16(q.x()));
            e.w.I16(Clamp16(q.y()));
        }
    e.End(at);
}

// Writes the WMF form of one record. The shadow must stand just before this record: not yet
// played, but with everything earlier applied. Its mapping turns logical points into device
// pixels, and while it is collecting a path, line and shape calls write nothing; their outline
// comes out when the path is filled or stroked.
void WriteRecord(WmfWriter& e, const GdiRecord& r, const CDC& shadow) {
    const CDC::Impl& d = shadow.GetImpl();
    const DcState& s = d.state;
    // A point the record does not have counts as logical (0, 0), while devRect gives an empty
    // rectangle unless both of its corners are there.
    auto dev = [&](std::size_t i) {
        const POINT p = i < r.points.size() ? r.points[i] : POINT{};
        return gdi::ToDevice(s, p.x, p.y);
    };
    auto devRect = [&](std::size_t i) {
        if (r.points.size() < i + 2) return QRect();
        return gdi::ToDeviceRect(s, r.points[i].x, r.points[i].y, r.points[i + 1].x,
                                 r.points[i + 1].y);
    };
    auto poly = [&](const std::vector<POINT>& points) {
        QPolygon out;
        for (const POINT& p : points) out << gdi::ToDevice(s, p.x, p.y);
        return out;
    };
    switch (r.op) {
        case GdiOp::SaveDC:
            e.Save();
            break;
        case GdiOp::RestoreDC:
            e.Restore(r.Value(0));
            break;
        case GdiOp::SetTextColor:
            e.Colour(META_SETTEXTCOLOR, static_cast<COLORREF>(r.Value(0)));
            break;
        case GdiOp::SetBkColor:
            e.Colour(META_SETBKCOLOR, static_cast<COLORREF>(r.Value(0)));
            break;
        case GdiOp::SetBkMode:
            e.Simple(META_SETBKMODE, {r.Value(0)});
            break;
        case GdiOp::SetROP2:
            e.Simple(META_SETROP2, {r.Value(0)});
            break;
        case GdiOp::SetPolyFillMode:
            e.Simple(META_SETPOLYFILLMODE, {r.Value(0)});
            break;
        case GdiOp::SetStretchBltMode:
            e.Simple(META_SETSTRETCHBLTMODE, {r.Value(0)});
            break;
        case GdiOp::SetTextAlign:
            e.Simple(META_SETTEXTALIGN, {r.Value(0)});
            break;
        case GdiOp::SelectPen: {
            // A geometric pen has its width in logical units and is scaled; others are already in
            // pixels. At a scale of 0.5 a geometric width of 6 becomes 3.
            int width = std::max(0, static_cast<int>(r.pen.width));
            if (r.pen.IsGeometric())
                width = static_cast<int>(std::lround(r.pen.width * std::abs(gdi::ScaleX(s))));
            e.Select(kPen, e.CreatePen(r.pen, width));
            break;
        }
        case GdiOp::SelectBrush:
            e.Select(kBrush, e.CreateBrush(r.brush));
            break;
        case GdiOp::SelectFont:
            e.Select(kFont, e.CreateFont(r.font, gdi::ScaleX(s), gdi::ScaleY(s)));
            break;
        case GdiOp::SelectClipRgn:
            // Rectangles only: a region clips to its bounding box.
            if (r.Value(1) != 0 && r.Value(0) != RGN_DIFF && r.Value(0) != RGN_XOR)
                e.Box(META_INTERSECTCLIPRECT, RegionOf(r.rects).boundingRect());
            break;
        case GdiOp::IntersectClipRect:
            e.Box(META_INTERSECTCLIPRECT, devRect(0));
            break;
        case GdiOp::ExcludeClipRect:
            e.Box(META_EXCLUDECLIPRECT, devRect(0));
            break;
        case GdiOp::SelectClipPath:
            // The path's bounds are used without mapping and are widened to whole pixels, so no
            // partly covered pixel is cut off.
            if (d.pathReady && r.Value(0) != RGN_DIFF && r.Value(0) != RGN_XOR)
                e.Box(META_INTERSECTCLIPRECT, d.path.boundingRect().toAlignedRect());
            break;
        case GdiOp::MoveTo: {
            if (d.inPath) break;
            const QPoint p = dev(0);
            e.Simple(META_MOVETO, {Clamp16(p.y()), Clamp16(p.x())});
            break;
        }
        case GdiOp::LineTo: {
            if (d.inPath) break;
            const QPoint p = dev(0);
            e.Simple(META_LINETO, {Clamp16(p.y()), Clamp16(p.x())});
            break;
        }
        case GdiOp::Polyline:
            if (!d.inPath) PolyRecord(e, META_POLYLINE, poly(r.points));
            break;
        case GdiOp::PolylineTo: {
            if (d.inPath) break;
            QPolygon p;
            // The current position becomes the first point. A POLYLINE record neither uses nor
            // moves the player's position, so the MOVETO after it is needed for a following LINETO
            // to start in the right place. From (10,10) through (20,10) and (20,20), this writes
            // three points and a move to (20,20).
            p << gdi::ToDevice(s, s.position.x, s.position.y) << poly(r.points);
            PolyRecord(e, META_POLYLINE, p);
            const QPoint end = p.last();
            e.Simple(META_MOVETO, {Clamp16(end.y()), Clamp16(end.x())});
            break;
        }
        case GdiOp::Polygon:
            if (!d.inPath) PolyRecord(e, META_POLYGON, poly(r.points));
            break;
        case GdiOp::PolyPolygon: {
            if (d.inPath) break;
            std::vector<QPolygon> polys;
            std::size_t at = 0;
            // The values are point counts that cut up the flat point list. A negative count is
            // taken as 0, and the first count that runs past the list ends the loop: counts 4, 3
            // and 5 with 9 points give two polygons, since 7 + 5 exceeds 9.
            for (int count : r.values) {
                const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
                if (at + n > r.points.size()) break;
                polys.push_back(poly(
                    std::vector<POINT>(r.points.begin() + static_cast<std::ptrdiff_t>(at),
                                       r.points.begin() + static_cast<std::ptrdiff_t>(at + n))));
                at += n;
            }
            PolyPolygonRecord(e, polys);
            break;
        }
        case GdiOp::Rectangle:
            if (!d.inPath) e.Box(META_RECTANGLE, devRect(0));
            break;
        case GdiOp::Ellipse:
            if (!d.inPath) e.Box(META_ELLIPSE, devRect(0));
            break;
        case GdiOp::RoundRect:
            if (!d.inPath)
                e.Box(META_ROUNDRECT, devRect(0),
                      {Clamp16(r.Value(1) * std::abs(gdi::ScaleY(s))),
                       Clamp16(r.Value(0) * std::abs(gdi::ScaleX(s)))});
            break;
        case GdiOp::Arc:
        case GdiOp::ArcTo:
        case GdiOp::Pie:
        case GdiOp::Chord: {
            if (d.inPath) break;
            // ArcTo is written as a plain arc too, which leaves the player's position alone; ToWmf
            // adds the move to its end after the record is played.
            std::uint16_t function = META_ARC;
            if (r.op == GdiOp::Pie) function = META_PIE;
            if (r.op == GdiOp::Chord) function = META_CHORD;
            // Metafile arcs run counter-clockwise: a clockwise arc is the
            // same arc with its ends exchanged.
            QPoint a = dev(2), b = dev(3);
            if (s.arcDirection == AD_CLOCKWISE) std::swap(a, b);
            // The words are the end point, then the start point, y before x in both, and then the
            // box.
            e.Box(function, devRect(0),
                  {Clamp16(b.y()), Clamp16(b.x()), Clamp16(a.y()), Clamp16(a.x())});
            break;
        }
        case GdiOp::SetPixel: {
            const QPoint p = dev(0);
            const std::size_t at = e.Begin(META_SETPIXEL);
            e.w.U32(static_cast<std::uint32_t>(r.Value(0)) & 0xFFFFFF);
            e.w.I16(Clamp16(p.y()));
            e.w.I16(Clamp16(p.x()));
            e.End(at);
            break;
        }
        case GdiOp::FillRect:
            BrushFill(e, QRegion(devRect(0)), r.brush);
            break;
        case GdiOp::FrameRect: {
            const QRect box = devRect(0);
            QRegion frame(box);
            // Taking out the box shrunk by one pixel on each side leaves a ring one pixel thick:
            // 10 by 6 less 8 by 4 is 28 pixels. A box no more than two pixels wide or high has
            // nothing inside and is filled whole.
            frame -= QRegion(box.adjusted(1, 1, -1, -1));
            BrushFill(e, frame, r.brush);
            break;
        }
        case GdiOp::FillRgn:
            BrushFill(e, RegionOf(r.rects), r.brush);
            break;
        case GdiOp::FrameRgn: {
            const QRegion area = RegionOf(r.rects);
            // A pixel is inner if the area still covers it after shifts to all four sides. For
            // columns 0 to 100 and a width of 3, the shifts cover 3 to 103 and -3 to 97, so 3 to
            // 97 remain inner and the frame is 3 wide on both sides.
            QRegion inner = area;
            inner &= area.translated(r.Value(0), 0);
            inner &= area.translated(-r.Value(0), 0);
            inner &= area.translated(0, r.Value(1));
            inner &= area.translated(0, -r.Value(1));
            BrushFill(e, area.subtracted(inner), r.brush);
            break;
        }
        case GdiOp::PaintRgn:
            PatBlts(e, RegionOf(r.rects), PATCOPY);
            break;
        case GdiOp::InvertRect:
            PatBlts(e, QRegion(devRect(0)), DSTINVERT);
            break;
        case GdiOp::InvertRgn:
            PatBlts(e, RegionOf(r.rects), DSTINVERT);
            break;
        case GdiOp::PatBlt: {
            const QPoint a = dev(0);
            // The second point is a size, not a corner. It is added to the origin before mapping,
            // so (10,20) with size (30,5) maps the corner (40,25); mapping the size alone would
            // wrongly add the origin's offset.
            const POINT size = r.points.size() > 1 ? r.points[1] : POINT{};
            const QPoint b =
                gdi::ToDevice(s, double(r.points[0].x) + size.x, double(r.points[0].y) + size.y);
            PatBlts(e, QRegion(gdi::DeviceBox(a, b)), static_cast<DWORD>(r.Value(0)));
            break;
        }
        case GdiOp::FillPath:
        case GdiOp::StrokePath:
        case GdiOp::StrokeAndFillPath: {
            if (!d.pathReady) break;
            std::vector<QPolygon> polys;
            // Curves are flattened to line segments and rounded to whole pixels, since the records
            // hold integer points only.
            for (const QPolygonF& p : d.path.toSubpathPolygons()) polys.push_back(p.toPolygon());
            if (r.op == GdiOp::StrokePath) {
                for (const QPolygon& p : polys) PolyRecord(e, META_POLYLINE, p);
            } else if (r.op == GdiOp::FillPath) {
                e.Save();
                // POLYPOLYGON outlines as well as fills, so a null pen is selected for a fill
                // alone. As in BrushFill, it stays outside the reference counts and is deleted
                // after the restore.
                GdiPenValue none;
                none.style = PS_NULL;
                const int h = e.CreatePen(none, 0);
                e.Simple(META_SELECTOBJECT, {h});
                PolyPolygonRecord(e, polys);
                e.Restore(-1);
                e.Delete(h);
            } else {
                PolyPolygonRecord(e, polys);
            }
            break;
        }
        case GdiOp::StretchBlt: {
            if (!r.pixels || r.pixels->IsNull() || r.points.size() < 2) break;
            const QPoint a = dev(0);
            const QPoint b = gdi::ToDevice(s, double(r.points[0].x) + r.points[1].x,
                                           double(r.points[0].y) + r.points[1].y);
            const QRect dest = gdi::DeviceBox(a, b);
            const bool mono = r.pixels->BitsPerPixel() == 1;
            // One-bit pictures stay at 1 bit and others are written with 24 bits a pixel. The
            // source rectangle is the whole bitmap from (0,0), and the packed bitmap follows the
            // parameters directly.
            const std::vector<std::uint8_t> dib = PackedDib(*r.pixels, mono ? 1 : 24);
            const std::size_t at = e.Begin(META_STRETCHDIB);
            e.w.U32(static_cast<std::uint32_t>(r.Value(0)));
            e.w.U16(0);  // colours given in the bitmap's table
            e.w.I16(r.pixels->Height());
            e.w.I16(r.pixels->Width());
            e.w.I16(0);
            e.w.I16(0);
            e.w.I16(Clamp16(dest.height()));
            e.w.I16(Clamp16(dest.width()));
            e.w.I16(Clamp16(dest.top()));
            e.w.I16(Clamp16(dest.left()));
            e.w.Bytes(dib.data(), dib.size());
            e.End(at);
            break;
        }
        case GdiOp::ExtTextOut: {
            const std::string text = ToAnsi(r.text);
            const QPoint p = dev(0);
            // The record's points are the text position and then two corners. Without them the
            // options are cleared, because a reader takes the rectangle to be present when opaque
            // or clipped is set and would otherwise read text as coordinates.
            const bool hasRect = r.Value(1) != 0 && r.points.size() >= 3;
            const UINT options =
                static_cast<UINT>(r.Value(0)) & (hasRect ? (ETO_OPAQUE | ETO_CLIPPED) : 0);
            const std::size_t at = e.Begin(META_EXTTEXTOUT);
            e.w.I16(Clamp16(p.y()));
            e.w.I16(Clamp16(p.x()));
            e.w.I16(static_cast<int>(text.size()));
            e.w.U16(options);
            if (options != 0) {
                // This rectangle goes left, top, right, bottom, the reverse of what Box writes.
                const QRect rc = devRect(1);
                e.w.I16(Clamp16(rc.left()));
                e.w.I16(Clamp16(rc.top()));
                e.w.I16(Clamp16(rc.left() + rc.width()));
                e.w.I16(Clamp16(rc.top() + rc.height()));
            }
            e.w.Bytes(text.data(), text.size());
            // The spacing values must start on a word: "abc" has a length of 3 but takes 4 bytes.
            e.w.Align(2);
            // Spacing is written for every character or not at all. The first three values are
            // flags and options, so the advances begin at index 3; they are scaled to device
            // pixels one by one.
            if (r.Value(2) != 0 && r.values.size() >= 3 + text.size())
                for (std::size_t i = 0; i < text.size(); ++i)
                    e.w.I16(Clamp16(r.values[3 + i] * std::abs(gdi::ScaleX(s))));
            e.End(at);
            break;
        }
        case GdiOp::SetMapMode:
        case GdiOp::SetWindowOrg:
        case GdiOp::SetWindowExt:
        case GdiOp::SetViewportOrg:
        case GdiOp::SetViewportExt:
        case GdiOp::SetBrushOrg:
        case GdiOp::SetArcDirection:
        case GdiOp::BeginPath:
        case GdiOp::EndPath:
        case GdiOp::AbortPath:
        case GdiOp::CloseFigure:
        case GdiOp::DrawFocusRect:
            break;  // applied while writing, or not in this format
    }
}

}  // namespace

std::vector<std::uint8_t> CMetaFile::ToWmf() const {
    WmfWriter e;
    gdi::ByteWriter& w = e.w;
    // An empty picture gets a box of 1 by 1, so the window extent written below is never zero.
    const CRect box = m_bounds.IsRectEmpty() ? CRect(0, 0, 1, 1) : m_bounds;
    // Placeable header.
    w.U32(kPlaceableKey);
    w.U16(0);
    w.I16(Clamp16(box.left));
    w.I16(Clamp16(box.top));
    w.I16(Clamp16(box.right));
    w.I16(Clamp16(box.bottom));
    w.U16(static_cast<std::uint32_t>(std::max(1, m_dpiX)));
    w.U32(0);
    std::uint32_t checksum = 0;
    // The checksum is the XOR of the ten little-endian words before it, which is why the 20 bytes
    // must be complete here. The two words of the key alone give 0xCDD7 ^ 0x9AC6 = 0x5711.
    for (std::size_t i = 0; i < 20; i += 2) checksum ^= w.Data()[i] | (w.Data()[i + 1] << 8);
    w.U16(checksum);
    // Metafile header: patched at the end.
    w.U16(1);
    // The header's own size in words, 9 for 18 bytes. The zeros for file size, object count and
    // largest record are filled in at the end.
    w.U16(9);
    w.U16(0x0300);
    w.U32(0);
    w.U16(0);
    w.U32(0);
    w.U16(0);

    // The window is the picture's box in device pixels, y before x. With the anisotropic mode the
    // player may choose its own viewport and stretch the picture to it.
    e.Simple(META_SETMAPMODE, {MM_ANISOTROPIC});
    e.Simple(META_SETWINDOWORG, {Clamp16(box.top), Clamp16(box.left)});
    e.Simple(META_SETWINDOWEXT, {Clamp16(box.Height()), Clamp16(box.Width())});

    // Has the size and resolution of the reference device, so that its mapping gives the pixels in
    // which the coordinates are written.
    ShadowDC shadow(m_referenceSize.cx, m_referenceSize.cy, m_dpiX, m_dpiY);
    std::vector<std::unique_ptr<CGdiObject>> keep;
    for (const GdiRecord& r : m_records) {
        // Writing must come before playing: PolylineTo needs the position from before the call,
        // and a restore or a path fill must be translated while the shadow still holds the earlier
        // state.
        WriteRecord(e, r, shadow);
        gdi::PlayRecord(shadow, r, 0, keep);
        // Only now does the shadow's position stand at the end of the arc. Inside a path nothing
        // was drawn, so no move is written.
        if (r.op == GdiOp::ArcTo && !shadow.GetImpl().inPath) {
            const POINT cp = shadow.GetImpl().state.position;
            const QPoint p = gdi::ToDevice(shadow.GetImpl().state, cp.x, cp.y);
            e.Simple(META_MOVETO, {Clamp16(p.y()), Clamp16(p.x())});
        }
    }
    e.Simple(META_EOF, {});

    const std::size_t header = kPlaceableSize;
    // Offsets count from the metafile header, behind the 22 placeable bytes, and the size leaves
    // those bytes out. It has to be taken after the EOF record, which belongs to it.
    w.PatchU32(header + 6, static_cast<std::uint32_t>((w.Size() - header) / 2));
    w.PatchU16(header + 10, static_cast<std::uint32_t>(e.maxObject + 1));
    w.PatchU32(header + 12, e.maxRecord);
    return std::move(w.Data());
}
