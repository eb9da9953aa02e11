// Enhanced metafiles (EMF): CMetaFile::ToEmf and CMetaFile::FromEmf.
//
// The file is a header record (bounds in device pixels of the reference
// device, frame in 0.01 mm, the " EMF" signature at offset 40), the records
// of the picture in logical units, and an end-of-file record; little-endian,
// 32-bit fields unless a record says otherwise. Objects live in a handle
// table: every selection of a pen, brush or font creates an object, selects
// it and deletes the object it replaced once no saved state refers to it
// any more. Bit blocks are bottom-up device-independent bitmaps.

#include <array>
#include <cmath>
#include <map>

#include "platform/text_encoding.h"
#include "platform/win/gdi_bytes.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/image_io.h"
#include "platform/win/metafile_dc.h"

namespace {

// Record types.
constexpr std::uint32_t EMR_HEADER = 1;
constexpr std::uint32_t EMR_POLYGON = 3;
constexpr std::uint32_t EMR_POLYLINE = 4;
constexpr std::uint32_t EMR_POLYLINETO = 6;
constexpr std::uint32_t EMR_POLYPOLYGON = 8;
constexpr std::uint32_t EMR_SETWINDOWEXTEX = 9;
constexpr std::uint32_t EMR_SETWINDOWORGEX = 10;
constexpr std::uint32_t EMR_SETVIEWPORTEXTEX = 11;
constexpr std::uint32_t EMR_SETVIEWPORTORGEX = 12;
constexpr std::uint32_t EMR_SETBRUSHORGEX = 13;
constexpr std::uint32_t EMR_EOF = 14;
constexpr std::uint32_t EMR_SETPIXELV = 15;
constexpr std::uint32_t EMR_SETMAPMODE = 17;
constexpr std::uint32_t EMR_SETBKMODE = 18;
constexpr std::uint32_t EMR_SETPOLYFILLMODE = 19;
constexpr std::uint32_t EMR_SETROP2 = 20;
constexpr std::uint32_t EMR_SETSTRETCHBLTMODE = 21;
constexpr std::uint32_t EMR_SETTEXTALIGN = 22;
constexpr std::uint32_t EMR_SETTEXTCOLOR = 24;
constexpr std::uint32_t EMR_SETBKCOLOR = 25;
constexpr std::uint32_t EMR_MOVETOEX = 27;
constexpr std::uint32_t EMR_EXCLUDECLIPRECT = 29;
constexpr std::uint32_t EMR_INTERSECTCLIPRECT = 30;
constexpr std::uint32_t EMR_SAVEDC = 33;
constexpr std::uint32_t EMR_RESTOREDC = 34;
constexpr std::uint32_t EMR_SELECTOBJECT = 37;
constexpr std::uint32_t EMR_CREATEPEN = 38;
constexpr std::uint32_t EMR_CREATEBRUSHINDIRECT = 39;
constexpr std::uint32_t EMR_DELETEOBJECT = 40;
constexpr std::uint32_t EMR_ELLIPSE = 42;
constexpr std::uint32_t EMR_RECTANGLE = 43;
constexpr std::uint32_t EMR_ROUNDRECT = 44;
constexpr std::uint32_t EMR_ARC = 45;
constexpr std::uint32_t EMR_CHORD = 46;
constexpr std::uint32_t EMR_PIE = 47;
constexpr std::uint32_t EMR_LINETO = 54;
constexpr std::uint32_t EMR_ARCTO = 55;
constexpr std::uint32_t EMR_SETARCDIRECTION = 57;
constexpr std::uint32_t EMR_BEGINPATH = 59;
constexpr std::uint32_t EMR_ENDPATH = 60;
constexpr std::uint32_t EMR_CLOSEFIGURE = 61;
constexpr std::uint32_t EMR_FILLPATH = 62;
constexpr std::uint32_t EMR_STROKEANDFILLPATH = 63;
constexpr std::uint32_t EMR_STROKEPATH = 64;
constexpr std::uint32_t EMR_SELECTCLIPPATH = 67;
constexpr std::uint32_t EMR_ABORTPATH = 68;
constexpr std::uint32_t EMR_FILLRGN = 71;
constexpr std::uint32_t EMR_FRAMERGN = 72;
constexpr std::uint32_t EMR_INVERTRGN = 73;
constexpr std::uint32_t EMR_PAINTRGN = 74;
constexpr std::uint32_t EMR_EXTSELECTCLIPRGN = 75;
constexpr std::uint32_t EMR_BITBLT = 76;
constexpr std::uint32_t EMR_STRETCHDIBITS = 81;
constexpr std::uint32_t EMR_EXTCREATEFONTINDIRECTW = 82;
constexpr std::uint32_t EMR_EXTTEXTOUTW = 84;
// The 16-bit forms hold each coordinate in two bytes, so a point takes 4 bytes instead of 8.
// WriteRecord picks them when Fits16 allows; FromEmf accepts both forms.
constexpr std::uint32_t EMR_POLYGON16 = 86;
constexpr std::uint32_t EMR_POLYLINE16 = 87;
constexpr std::uint32_t EMR_POLYLINETO16 = 89;
constexpr std::uint32_t EMR_POLYPOLYGON16 = 91;
constexpr std::uint32_t EMR_CREATEMONOBRUSH = 93;
constexpr std::uint32_t EMR_EXTCREATEPEN = 95;

// Written little-endian, the value gives the bytes 20 45 4D 46, a space followed by "EMF".
constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
// The high bit tells a stock handle from an index into the file's handle table; the low bits are
// the stock number. BLACK_PEN, which is 7, becomes 0x80000007.
constexpr std::uint32_t kStock = 0x80000000;      // a stock object's handle
// Length of the fixed header fields that ToEmf writes. The description text, if there is one,
// starts right after them, so this is also its offset.
constexpr std::size_t kHeaderSize = 108;
// Bytes the font block takes after the handle in a font record. The part with content is 92 bytes:
// five 32-bit fields, eight single bytes and 32 UTF-16 units of face name. CreateFont fills the
// rest with zeros.
constexpr std::size_t kLogFontPanoseSize = 320;

// Indexes into m_current and into each level of m_saved. The order must match the initial values
// of m_current.
enum Slot { kPen = 0, kBrush = 1, kFont = 2 };

// One point outside the signed 16-bit range sends the whole record to the 32-bit form, since a
// record cannot mix the two. An empty list fits.
bool Fits16(const std::vector<POINT>& points) {
    for (const POINT& p : points)
        if (p.x < -32768 || p.x > 32767 || p.y < -32768 || p.y > 32767) return false;
    return true;
}

// Builds the record stream and follows the handle table a player of the file would have. It counts
// references for each created object, so that delete records appear only after the last selection
// or saved level using the object is gone. A record is bracketed by Begin and End and must not be
// nested in another; the create methods and Unref write whole records of their own.
class EmfWriter {
  public:
    // Public because WriteRecord and ToEmf append fields straight to it between Begin and End.
    gdi::ByteWriter w;
    // Counted in End, so the header and the end-of-file record are included.
    std::uint32_t records = 0;
    // Highest handle ever given out; it does not fall when handles are released. ToEmf derives the
    // size of the handle table from it.
    std::uint32_t maxHandle = 0;

    // Writes the type and a zero in place of the size, and answers the record's offset, which the
    // caller must hand to End.
    std::size_t Begin(std::uint32_t type) {
        const std::size_t at = w.Size();
        w.U32(type);
        w.U32(0);
        return at;
    }
    // Pads first and measures afterwards, because a record's size must be a multiple of 4 and has
    // to cover the padding. The size field lies 4 bytes into the record, after the type.
    void End(std::size_t at) {
        w.Align(4);
        w.PatchU32(at + 4, static_cast<std::uint32_t>(w.Size() - at));
        ++records;
    }
    // For records that consist of 32-bit values alone. With an empty list it writes a bare record
    // of 8 bytes, as BeginPath and SaveDC need.
    void Simple(std::uint32_t type, std::initializer_list<std::int32_t> values) {
        const std::size_t at = Begin(type);
        for (std::int32_t v : values) w.I32(v);
        End(at);
    }
    // The file's bounds include their right and bottom edges, while a CRect excludes them: (0, 0,
    // 10, 10) is written as 0, 0, 9, 9. An empty rectangle is written as 0, 0, -1, -1, which
    // InclusiveRect reads back as empty.
    void Bounds(const CRect& b) {
        if (b.IsRectEmpty()) {
            w.I32(0);
            w.I32(0);
            w.I32(-1);
            w.I32(-1);
        } else {
            w.I32(b.left);
            w.I32(b.top);
            w.I32(b.right - 1);
            w.I32(b.bottom - 1);
        }
    }
    // Writes the edges as they are, without the inclusive adjustment that Bounds makes.
    void Rect(const RECT& r) {
        w.I32(r.left);
        w.I32(r.top);
        w.I32(r.right);
        w.I32(r.bottom);
    }
    // With sixteen set, the caller must have checked the points with Fits16, as larger coordinates
    // do not fit the field.
    void Points(const std::vector<POINT>& points, bool sixteen) {
        for (const POINT& p : points) {
            if (sixteen) {
                w.I16(p.x);
                w.I16(p.y);
            } else {
                w.I32(p.x);
                w.I32(p.y);
            }
        }
    }
    // RGNDATA of device rectangles; answers its size.
    std::uint32_t RegionSize(const std::vector<RECT>& rects) const {
        // A 32-byte header and 16 bytes for each rectangle, so three rectangles take 80 bytes. It
        // must agree with what Region writes, because callers store this size ahead of the data.
        return static_cast<std::uint32_t>(32 + 16 * rects.size());
    }
    // The header is its own size, the type, the rectangle count, the byte length of the rectangles
    // and their bounding box; the rectangles follow.
    void Region(const std::vector<RECT>& rects) {
        CRect bound;
        for (const RECT& r : rects) bound.UnionRect(bound, r);
        w.U32(32);
        w.U32(1);  // rectangles
        w.U32(static_cast<std::uint32_t>(rects.size()));
        w.U32(static_cast<std::uint32_t>(16 * rects.size()));
        Rect(bound);
        for (const RECT& r : rects) Rect(r);
    }

    // ---- Objects ----
    std::uint32_t Allocate() {
        // Takes the lowest free handle, so freed entries are used again and the table stays small.
        // With 1, 2 and 3 in use and 2 released, the next object gets 2 and maxHandle stays 3.
        std::uint32_t h = 1;
        while (h < m_used.size() && m_used[h]) ++h;
        // No gap was found, so the table grows by one entry.
        if (h >= m_used.size()) m_used.resize(h + 1, false);
        m_used[h] = true;
        maxHandle = std::max(maxHandle, h);
        return h;
    }
    // Frees the table entry without writing anything. The delete record has to be written
    // beforehand, or a player would still hold an object under a handle that is given out again.
    void Release(std::uint32_t h) {
        if (h < m_used.size()) m_used[h] = false;
    }
    // Stock objects are not in the table and are never deleted, so they are not counted.
    void Ref(std::uint32_t h) {
        if ((h & kStock) == 0) ++m_refs[h];
    }
    // Dropping the last reference writes the delete record and then frees the handle for Allocate.
    void Unref(std::uint32_t h) {
        if ((h & kStock) != 0) return;
        if (--m_refs[h] > 0) return;
        m_refs.erase(h);
        Simple(EMR_DELETEOBJECT, {static_cast<std::int32_t>(h)});
        Release(h);
    }
    // Takes over an object fresh from a create method, whose count is still zero, and gives it its
    // first reference.
    void Select(Slot slot, std::uint32_t h) {
        Simple(EMR_SELECTOBJECT, {static_cast<std::int32_t>(h)});
        // The old object may be released only after the select record above is written. Unref can
        // write a delete record, and the object must no longer be selected when a player reaches
        // it.
        const std::uint32_t old = m_current[slot];
        m_current[slot] = h;
        Ref(h);
        Unref(old);
    }
    // FillRect in WriteRecord uses this to put the brush back after selecting one of its own.
    std::uint32_t Current(Slot slot) const { return m_current[slot]; }
    // Each saved level holds references of its own. A pen replaced after SaveDC therefore stays
    // alive until the level is restored, when it is selected again.
    void Save() {
        m_saved.push_back(m_current);
        for (std::uint32_t h : m_current) Ref(h);
    }
    // Answers false for a level that does not exist.
    bool Restore(int saved, int* relative) {
        const int count = static_cast<int>(m_saved.size());
        // A negative argument counts back from the newest level, a positive one names a level from
        // 1. With three levels saved, -1 gives level 3 and 1 gives level 1; the relative forms
        // answered are -1 and -3.
        const int level = saved < 0 ? count + 1 + saved : saved;
        // Also turns away zero, which names no level.
        if (level < 1 || level > count) return false;
        *relative = level - count - 1;
        return true;
    }
    // Brings the tracked selection in line after a restore. Call it only when Restore has answered
    // true for the same argument, and after the restore record is written: the delete records it
    // can cause must follow the point where the player lets go of the objects.
    void Restored(int saved) {
        const int count = static_cast<int>(m_saved.size());
        const int level = saved < 0 ? count + 1 + saved : saved;
        for (std::uint32_t h : m_current) Unref(h);
        // Drops the levels above the one restored. With three levels and level 1 restored, indexes
        // 2 and 1 are released here and index 0 is taken over below.
        for (int i = count - 1; i >= level; --i)
            for (std::uint32_t h : m_saved[static_cast<std::size_t>(i)]) Unref(h);
        // The references held by this level pass to the current selection, so nothing is counted
        // up or down for it.
        m_current = m_saved[static_cast<std::size_t>(level - 1)];
        m_saved.resize(static_cast<std::size_t>(level - 1));
    }

    // Writes the create record and answers the new handle with no reference yet; the caller passes
    // it to Select.
    std::uint32_t CreatePen(const GdiPenValue& pen) {
        const std::uint32_t h = Allocate();
        // Geometric pens need the extended record, which carries the full style bits and a brush
        // description. Other pens go into the short record.
        if (pen.IsGeometric()) {
            const std::size_t at = Begin(EMR_EXTCREATEPEN);
            w.U32(h);
            w.U32(0);  // no brush bitmap
            w.U32(0);
            w.U32(0);
            w.U32(0);
            w.U32(pen.style);
            w.U32(static_cast<std::uint32_t>(pen.width));
            w.U32(BS_SOLID);
            w.U32(pen.colour);
            w.U32(0);  // hatch
            w.U32(0);  // no style entries
            End(at);
        } else {
            const std::size_t at = Begin(EMR_CREATEPEN);
            w.U32(h);
            w.U32(pen.style);
            w.I32(pen.width);
            // The width is stored as a point, of which only x counts. FromEmf skips this field as
            // well.
            w.I32(0);
            w.U32(pen.colour);
            End(at);
        }
        return h;
    }
    // The handle comes back without a reference. The caller either passes it to Select or writes
    // the delete record and calls Release itself.
    std::uint32_t CreateBrush(const GdiBrushValue& brush) {
        const std::uint32_t h = Allocate();
        if (brush.style == BS_PATTERN) {
            // An 8 x 8 monochrome bitmap: 0 bits draw in the text colour,
            // 1 bits in the background colour.
            const std::size_t at = Begin(EMR_CREATEMONOBRUSH);
            w.U32(h);
            w.U32(0);   // colours given in the bitmap's table
            // Offset of the bitmap information: 8 bytes of type and size, the handle, the colour
            // usage and these four offset and size fields make 32.
            w.U32(32);  // bitmap information
            // Length of the information: a 40-byte bitmap header and two colours of 4 bytes.
            w.U32(48);
            // The bits follow the information directly: 32 + 48 = 80.
            w.U32(80);  // bits
            // Eight rows of one byte, each padded to 4 bytes, give 32.
            w.U32(32);
            // From here on it is an ordinary bitmap header: 40 bytes, 8 by 8 pixels, one plane,
            // one bit per pixel, uncompressed, with two colours in the table.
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
            // The positive height makes the bitmap bottom-up, so pattern row 7 goes first. Three
            // zero bytes fill each row to 4 bytes.
            for (int y = 7; y >= 0; --y) {
                w.U8(brush.pattern[static_cast<std::size_t>(y)]);
                w.Zeros(3);
            }
            End(at);
            return h;
        }
        const std::size_t at = Begin(EMR_CREATEBRUSHINDIRECT);
        w.U32(h);
        w.U32(brush.style);
        w.U32(brush.colour);
        w.U32(static_cast<std::uint32_t>(brush.hatch));
        End(at);
        return h;
    }
    // Like the other create methods, it leaves the handle without a reference for Select to take.
    std::uint32_t CreateFont(const LOGFONT& lf) {
        const std::uint32_t h = Allocate();
        const std::size_t at = Begin(EMR_EXTCREATEFONTINDIRECTW);
        w.U32(h);
        // Start of the font block, from which the padding at the end is measured.
        const std::size_t font = w.Size();
        w.I32(lf.lfHeight);
        w.I32(lf.lfWidth);
        w.I32(lf.lfEscapement);
        w.I32(lf.lfOrientation);
        w.I32(lf.lfWeight);
        for (BYTE b : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet, lf.lfOutPrecision,
                       lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily})
            w.U8(b);
        // strnlen stops at the size of the array, so a name that fills it without a terminating
        // zero is not read past its end.
        std::u16string face =
            Utf8ToUtf16(std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)));
        // Leaves room for at least one terminating zero among the LF_FACESIZE units written below.
        // The minimum means this shortens the name but never lengthens it.
        face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
        for (std::size_t i = 0; i < LF_FACESIZE; ++i) w.U16(i < face.size() ? face[i] : 0);
        // 92 bytes are written at this point, so 228 zeros follow to complete the block.
        w.Zeros(kLogFontPanoseSize - (w.Size() - font));
        End(at);
        return h;
    }

  private:
    // Indexed by handle. Entry 0 is taken from the start, so Allocate never gives it out.
    std::vector<bool> m_used{true};  // handle 0 is the metafile itself
    // References by handle: one for a slot of m_current and one for each saved level that holds
    // the object. Entries are erased when they reach zero.
    std::map<std::uint32_t, int> m_refs;
    // The objects a fresh device context has selected, in Slot order. Being stock objects, they
    // need no delete when they are first replaced.
    std::array<std::uint32_t, 3> m_current{kStock | BLACK_PEN, kStock | WHITE_BRUSH,
                                           kStock | SYSTEM_FONT};
    // One entry per open SaveDC, oldest first; level n is at index n - 1.
    std::vector<std::array<std::uint32_t, 3>> m_saved;
};

// Converts the logical rectangle in the record's first two points to device pixels with the
// mapping dc has now, because region data in the file is in device units. An empty result gives an
// empty list, and the record is then written with no rectangles.
std::vector<RECT> DeviceRects(const CDC& dc, const GdiRecord& r) {
    const QRect q = gdi::ToDeviceRect(dc.GetImpl().state, r.points[0].x, r.points[0].y,
                                      r.points[1].x, r.points[1].y);
    if (q.isEmpty()) return {};
    // QRect::right() is left + width - 1, so the exclusive edge is worked out from the width: left
    // 10 and width 5 give 15, not 14.
    return {RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()}};
}

// Translates one recorded operation into zero or more file records. The shadow must be in the
// state just before the operation, since the bounds and the device rectangles are taken from its
// mapping. Objects a record needs are created before its Begin, as creating one writes a record of
// its own.
void WriteRecord(EmfWriter& e, const GdiRecord& r, const CDC& shadow) {
    gdi::ByteWriter& w = e.w;
    const CRect bounds = RecordDeviceBounds(shadow, r);
    // A missing point reads as (0, 0), so an operation with too few points still gives a record of
    // full length.
    auto pt = [&](std::size_t i) { return i < r.points.size() ? r.points[i] : POINT{}; };
    // Two points in a row, starting at i, taken as the top left and bottom right corners.
    auto rect = [&](std::size_t i) { return RECT{pt(i).x, pt(i).y, pt(i + 1).x, pt(i + 1).y}; };
    switch (r.op) {
        case GdiOp::SaveDC:
            e.Simple(EMR_SAVEDC, {});
            e.Save();
            break;
        case GdiOp::RestoreDC: {
            int relative = 0;
            // A level that was never saved gives no record, and the tracked selection stays as it
            // is.
            if (!e.Restore(r.Value(0), &relative)) break;
            // Written in relative form even when the operation named an absolute level. Restored
            // comes after it so that its delete records follow the restore.
            e.Simple(EMR_RESTOREDC, {relative});
            e.Restored(r.Value(0));
            break;
        }
        case GdiOp::SetMapMode:
            e.Simple(EMR_SETMAPMODE, {r.Value(0)});
            break;
        case GdiOp::SetWindowOrg:
            e.Simple(EMR_SETWINDOWORGEX, {pt(0).x, pt(0).y});
            break;
        case GdiOp::SetWindowExt:
            e.Simple(EMR_SETWINDOWEXTEX, {pt(0).x, pt(0).y});
            break;
        case GdiOp::SetViewportOrg:
            e.Simple(EMR_SETVIEWPORTORGEX, {pt(0).x, pt(0).y});
            break;
        case GdiOp::SetViewportExt:
            e.Simple(EMR_SETVIEWPORTEXTEX, {pt(0).x, pt(0).y});
            break;
        case GdiOp::SetBrushOrg:
            e.Simple(EMR_SETBRUSHORGEX, {pt(0).x, pt(0).y});
            break;
        case GdiOp::SetTextColor:
            e.Simple(EMR_SETTEXTCOLOR, {r.Value(0)});
            break;
        case GdiOp::SetBkColor:
            e.Simple(EMR_SETBKCOLOR, {r.Value(0)});
            break;
        case GdiOp::SetBkMode:
            e.Simple(EMR_SETBKMODE, {r.Value(0)});
            break;
        case GdiOp::SetROP2:
            e.Simple(EMR_SETROP2, {r.Value(0)});
            break;
        case GdiOp::SetPolyFillMode:
            e.Simple(EMR_SETPOLYFILLMODE, {r.Value(0)});
            break;
        case GdiOp::SetStretchBltMode:
            e.Simple(EMR_SETSTRETCHBLTMODE, {r.Value(0)});
            break;
        case GdiOp::SetTextAlign:
            e.Simple(EMR_SETTEXTALIGN, {r.Value(0)});
            break;
        case GdiOp::SetArcDirection:
            e.Simple(EMR_SETARCDIRECTION, {r.Value(0)});
            break;
        case GdiOp::SelectPen:
            // A stock number of zero or more selects that stock object directly. Otherwise the
            // create call runs as an argument, so its record comes out ahead of the select record.
            e.Select(kPen, r.stockId >= 0 ? kStock | static_cast<std::uint32_t>(r.stockId)
                                          : e.CreatePen(r.pen));
            break;
        case GdiOp::SelectBrush:
            e.Select(kBrush, r.stockId >= 0 ? kStock | static_cast<std::uint32_t>(r.stockId)
                                            : e.CreateBrush(r.brush));
            break;
        case GdiOp::SelectFont:
            e.Select(kFont, r.stockId >= 0 ? kStock | static_cast<std::uint32_t>(r.stockId)
                                           : e.CreateFont(r.font));
            break;
        case GdiOp::SelectClipRgn: {
            const std::size_t at = e.Begin(EMR_EXTSELECTCLIPRGN);
            // A second value of 0 means that no region was given. A data size of 0 with RGN_COPY
            // then removes the clipping, which differs from an empty region, where nothing could
            // be drawn.
            if (r.Value(1) == 0) {
                w.U32(0);
                w.U32(RGN_COPY);
            } else {
                w.U32(e.RegionSize(r.rects));
                w.U32(static_cast<std::uint32_t>(r.Value(0)));
                e.Region(r.rects);
            }
            e.End(at);
            break;
        }
        case GdiOp::IntersectClipRect:
        case GdiOp::ExcludeClipRect: {
            const std::size_t at = e.Begin(r.op == GdiOp::IntersectClipRect ? EMR_INTERSECTCLIPRECT
                                                                            : EMR_EXCLUDECLIPRECT);
            e.Rect(rect(0));
            e.End(at);
            break;
        }
        case GdiOp::MoveTo:
            e.Simple(EMR_MOVETOEX, {pt(0).x, pt(0).y});
            break;
        case GdiOp::LineTo:
            e.Simple(EMR_LINETO, {pt(0).x, pt(0).y});
            break;
        case GdiOp::Polyline:
        case GdiOp::PolylineTo:
        case GdiOp::Polygon: {
            // Decided for the whole list, and it picks both the record type and the width of the
            // coordinates; the two must agree or the points would be misread.
            const bool sixteen = Fits16(r.points);
            std::uint32_t type = 0;
            if (r.op == GdiOp::Polyline) type = sixteen ? EMR_POLYLINE16 : EMR_POLYLINE;
            if (r.op == GdiOp::PolylineTo) type = sixteen ? EMR_POLYLINETO16 : EMR_POLYLINETO;
            if (r.op == GdiOp::Polygon) type = sixteen ? EMR_POLYGON16 : EMR_POLYGON;
            const std::size_t at = e.Begin(type);
            e.Bounds(bounds);
            w.U32(static_cast<std::uint32_t>(r.points.size()));
            e.Points(r.points, sixteen);
            e.End(at);
            break;
        }
        case GdiOp::PolyPolygon: {
            const bool sixteen = Fits16(r.points);
            const std::size_t at = e.Begin(sixteen ? EMR_POLYPOLYGON16 : EMR_POLYPOLYGON);
            e.Bounds(bounds);
            // The values hold the number of points in each polygon. A triangle and a square give 2
            // polygons, 7 points, the counts 3 and 4, and then the seven points in one run.
            w.U32(static_cast<std::uint32_t>(r.values.size()));
            w.U32(static_cast<std::uint32_t>(r.points.size()));
            for (int c : r.values) w.U32(static_cast<std::uint32_t>(c));
            e.Points(r.points, sixteen);
            e.End(at);
            break;
        }
        case GdiOp::Rectangle:
        case GdiOp::Ellipse: {
            const std::size_t at = e.Begin(r.op == GdiOp::Rectangle ? EMR_RECTANGLE : EMR_ELLIPSE);
            e.Rect(rect(0));
            e.End(at);
            break;
        }
        case GdiOp::RoundRect: {
            const std::size_t at = e.Begin(EMR_ROUNDRECT);
            e.Rect(rect(0));
            // Width and height of the ellipse that rounds the corners.
            w.I32(r.Value(0));
            w.I32(r.Value(1));
            e.End(at);
            break;
        }
        case GdiOp::Arc:
        case GdiOp::ArcTo:
        case GdiOp::Pie:
        case GdiOp::Chord: {
            std::uint32_t type = EMR_ARC;
            if (r.op == GdiOp::ArcTo) type = EMR_ARCTO;
            if (r.op == GdiOp::Pie) type = EMR_PIE;
            if (r.op == GdiOp::Chord) type = EMR_CHORD;
            const std::size_t at = e.Begin(type);
            e.Rect(rect(0));
            // After the bounding box come the two points whose directions from its centre fix
            // where the curve starts and ends.
            w.I32(pt(2).x);
            w.I32(pt(2).y);
            w.I32(pt(3).x);
            w.I32(pt(3).y);
            e.End(at);
            break;
        }
        case GdiOp::SetPixel:
            e.Simple(EMR_SETPIXELV, {pt(0).x, pt(0).y, r.Value(0)});
            break;
        case GdiOp::FillRect: {
            // A pattern block with a brush of its own, selected only for it.
            const std::uint32_t h = e.CreateBrush(r.brush);
            // Written directly and not through Select, so the tracked brush and its references
            // stay untouched while this one is in use.
            e.Simple(EMR_SELECTOBJECT, {static_cast<std::int32_t>(h)});
            const RECT rc = rect(0);
            const std::size_t at = e.Begin(EMR_BITBLT);
            e.Bounds(bounds);
            w.I32(rc.left);
            w.I32(rc.top);
            // The record wants a width and a height, whereas the operation holds two corners.
            w.I32(rc.right - rc.left);
            w.I32(rc.bottom - rc.top);
            w.U32(PATCOPY);
            w.I32(0);
            w.I32(0);
            // The identity transform for the source, which the record layout demands although a
            // pattern block has no source.
            for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) w.F32(f);
            // Source background colour, colour usage and the offsets and sizes of the source
            // bitmap. Zeros here mark the block as having none, which FromEmf checks at offset 84.
            // The record comes to 100 bytes.
            w.Zeros(4 * 6);
            e.End(at);
            // The tracked brush must be selected again before the delete record, so that the
            // temporary one is no longer in use when it goes.
            e.Simple(EMR_SELECTOBJECT, {static_cast<std::int32_t>(e.Current(kBrush))});
            e.Simple(EMR_DELETEOBJECT, {static_cast<std::int32_t>(h)});
            // The handle never had a reference, so it is released here and not through Unref.
            e.Release(h);
            break;
        }
        case GdiOp::FrameRect:
        case GdiOp::FrameRgn:
        case GdiOp::FillRgn: {
            // FrameRect holds a logical rectangle and is converted through the shadow; the region
            // operations bring their rectangles with them.
            const std::vector<RECT> rects =
                r.op == GdiOp::FrameRect ? DeviceRects(shadow, r) : r.rects;
            const std::uint32_t h = e.CreateBrush(r.brush);
            const bool frame = r.op != GdiOp::FillRgn;
            const std::size_t at = e.Begin(frame ? EMR_FRAMERGN : EMR_FILLRGN);
            e.Bounds(bounds);
            w.U32(e.RegionSize(rects));
            w.U32(h);
            if (frame) {
                // FrameRect becomes a region frame one unit wide and one high; FrameRgn brings its
                // own sizes.
                w.I32(r.op == GdiOp::FrameRect ? 1 : r.Value(0));
                w.I32(r.op == GdiOp::FrameRect ? 1 : r.Value(1));
            }
            e.Region(rects);
            e.End(at);
            // The record names its brush by handle without selecting it, so it can be deleted at
            // once with nothing to put back.
            e.Simple(EMR_DELETEOBJECT, {static_cast<std::int32_t>(h)});
            e.Release(h);
            break;
        }
        // Inverting needs no brush and painting uses the one selected, so no object is created for
        // these.
        case GdiOp::InvertRect:
        case GdiOp::InvertRgn:
        case GdiOp::PaintRgn: {
            const std::vector<RECT> rects =
                r.op == GdiOp::InvertRect ? DeviceRects(shadow, r) : r.rects;
            const std::size_t at = e.Begin(r.op == GdiOp::PaintRgn ? EMR_PAINTRGN : EMR_INVERTRGN);
            e.Bounds(bounds);
            w.U32(e.RegionSize(rects));
            e.Region(rects);
            e.End(at);
            break;
        }
        case GdiOp::DrawFocusRect:
            break;  // a screen-only mark; a picture has no focus
        case GdiOp::BeginPath:
            e.Simple(EMR_BEGINPATH, {});
            break;
        case GdiOp::EndPath:
            e.Simple(EMR_ENDPATH, {});
            break;
        case GdiOp::AbortPath:
            e.Simple(EMR_ABORTPATH, {});
            break;
        case GdiOp::CloseFigure:
            e.Simple(EMR_CLOSEFIGURE, {});
            break;
        case GdiOp::FillPath:
        case GdiOp::StrokePath:
        case GdiOp::StrokeAndFillPath: {
            std::uint32_t type = EMR_FILLPATH;
            if (r.op == GdiOp::StrokePath) type = EMR_STROKEPATH;
            if (r.op == GdiOp::StrokeAndFillPath) type = EMR_STROKEANDFILLPATH;
            // The path itself was built by the records between begin and end; these carry the
            // bounds and nothing more.
            const std::size_t at = e.Begin(type);
            e.Bounds(bounds);
            e.End(at);
            break;
        }
        case GdiOp::SelectClipPath:
            e.Simple(EMR_SELECTCLIPPATH, {r.Value(0)});
            break;
        // Same layout as the block for FillRect, but painted with the selected brush. The second
        // point is already a width and height, not a corner.
        case GdiOp::PatBlt: {
            const std::size_t at = e.Begin(EMR_BITBLT);
            e.Bounds(bounds);
            w.I32(pt(0).x);
            w.I32(pt(0).y);
            w.I32(pt(1).x);
            w.I32(pt(1).y);
            w.U32(static_cast<std::uint32_t>(r.Value(0)));
            w.I32(0);
            w.I32(0);
            for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) w.F32(f);
            w.Zeros(4 * 6);
            e.End(at);
            break;
        }
        case GdiOp::StretchBlt: {
            // Without pixels there is nothing to copy, and the operation leaves no record.
            if (!r.pixels || r.pixels->IsNull()) break;
            const bool mono = r.pixels->BitsPerPixel() == 1;
            // One-bit surfaces keep their depth and their two-colour table; all others are stored
            // as 24-bit pixels, which need no table.
            const std::vector<std::uint8_t> dib = PackedDib(*r.pixels, mono ? 1 : 24);
            // The 40-byte bitmap header, plus two table entries of 4 bytes for a one-bit bitmap.
            // It must match the start of what PackedDib gives, as the sizes below are derived from
            // it.
            const std::uint32_t header = mono ? 48 : 40;
            const std::size_t at = e.Begin(EMR_STRETCHDIBITS);
            e.Bounds(bounds);
            w.I32(pt(0).x);
            w.I32(pt(0).y);
            // The source starts at (0, 0) and takes in the whole bitmap.
            w.I32(0);
            w.I32(0);
            w.I32(r.pixels->Width());
            w.I32(r.pixels->Height());
            // The fixed fields take 80 bytes and the bitmap follows them: information at 80, bits
            // at 80 + header. For a 24-bit bitmap the bits start at 120.
            w.U32(80);
            w.U32(header);
            w.U32(80 + header);
            w.U32(static_cast<std::uint32_t>(dib.size() - header));
            w.U32(0);  // colours given in the bitmap's table
            w.U32(static_cast<std::uint32_t>(r.Value(0)));
            // The destination size comes last among the fixed fields, apart from the destination
            // corner near the start.
            w.I32(pt(1).x);
            w.I32(pt(1).y);
            w.Bytes(dib.data(), dib.size());
            e.End(at);
            break;
        }
        // Values 0 to 2 are the options, the rectangle flag and the spacing flag; the advances
        // follow from index 3. Point 0 is the reference point, points 1 and 2 the rectangle.
        // FromEmf builds the same layout.
        case GdiOp::ExtTextOut: {
            const std::u16string text = Utf8ToUtf16(r.text);
            const bool hasRect = r.Value(1) != 0 && r.points.size() >= 3;
            // Spacing needs one advance for each UTF-16 unit, not for each byte of r.text. If
            // there are too few, the record is written without spacing.
            const bool hasDx = r.Value(2) != 0 && r.values.size() >= 3 + text.size();
            // Text length in bytes, rounded up to a multiple of 4: three units take 6 bytes and
            // are stored in 8.
            const std::size_t stringBytes = (text.size() * 2 + 3) / 4 * 4;
            const std::size_t at = e.Begin(EMR_EXTTEXTOUTW);
            e.Bounds(bounds);
            w.U32(1);  // compatible graphics mode
            w.F32(0);
            w.F32(0);
            w.I32(pt(0).x);
            w.I32(pt(0).y);
            w.U32(static_cast<std::uint32_t>(text.size()));
            // Offset of the string from the start of the record, equal to the length of the fixed
            // fields.
            w.U32(76);
            w.U32(static_cast<std::uint32_t>(r.Value(0)));
            if (hasRect) {
                e.Rect(rect(1));
            } else {
                // With its inclusive edges this is an empty rectangle, the mark for no rectangle
                // that FromEmf looks for.
                e.Rect(RECT{0, 0, -1, -1});
            }
            // The advances start after the padded string: with three units at 76 + 8 = 84. An
            // offset of 0 says there are none.
            w.U32(hasDx ? static_cast<std::uint32_t>(76 + stringBytes) : 0);
            for (char16_t c : text) w.U16(c);
            // Puts the advances at the offset stated above; without the padding, text of odd
            // length would shift them by two bytes.
            w.Align(4);
            if (hasDx)
                for (std::size_t i = 0; i < text.size(); ++i) w.I32(r.values[3 + i]);
            e.End(at);
            break;
        }
    }
}

}  // namespace

// Writes the header with gaps, then translates the records one by one while a shadow device
// context plays them, and at the end fills in the totals that are known only then. The picture
// itself is not changed.
std::vector<std::uint8_t> CMetaFile::ToEmf() const {
    EmfWriter e;
    gdi::ByteWriter& w = e.w;
    const std::u16string description = Utf8ToUtf16(m_description);
    // Header: patched at the end with the sizes and counts.
    w.U32(EMR_HEADER);
    w.U32(0);
    e.Bounds(m_bounds);
    e.Bounds(m_frame);
    w.U32(kSignature);
    w.U32(0x10000);
    w.U32(0);  // bytes
    w.U32(0);  // records
    w.U16(0);  // handles
    w.U16(0);
    // The count takes in the two zeros that end the text. Count and offset are both 0 when there
    // is no description.
    w.U32(description.empty() ? 0 : static_cast<std::uint32_t>(description.size() + 2));
    w.U32(description.empty() ? 0 : static_cast<std::uint32_t>(kHeaderSize));
    w.U32(0);  // palette entries
    // Keeps the divisions below from dividing by zero when a resolution is not set.
    const int dpiX = std::max(1, m_dpiX), dpiY = std::max(1, m_dpiY);
    w.I32(m_referenceSize.cx);
    w.I32(m_referenceSize.cy);
    // Size of the reference device in whole millimetres: 1920 pixels at 96 dpi are 1920 * 25.4 /
    // 96 = 508.
    w.I32(static_cast<std::int32_t>(std::lround(m_referenceSize.cx * 25.4 / dpiX)));
    w.I32(static_cast<std::int32_t>(std::lround(m_referenceSize.cy * 25.4 / dpiY)));
    w.U32(0);  // no pixel format
    w.U32(0);
    w.U32(0);  // not OpenGL
    // The same size in micrometres, which keeps the precision lost by rounding to millimetres:
    // 508000 in that example.
    w.I32(static_cast<std::int32_t>(std::lround(m_referenceSize.cx * 25400.0 / dpiX)));
    w.I32(static_cast<std::int32_t>(std::lround(m_referenceSize.cy * 25400.0 / dpiY)));
    if (!description.empty()) {
        for (char16_t c : description) w.U16(c);
        w.U16(0);
        w.U16(0);
    }
    // The header starts at offset 0 and its type and size were written by hand, so End can patch
    // and count it like any other record. It also pads a description of odd length.
    e.End(0);

    // Has the size and resolution given in the header, so that device coordinates worked out from
    // it match the reference device.
    ShadowDC shadow(m_referenceSize.cx, m_referenceSize.cy, dpiX, dpiY);
    std::vector<std::unique_ptr<CGdiObject>> keep;
    for (const GdiRecord& r : m_records) {
        // The record is written before it is played: its bounds and rectangles depend on the state
        // the earlier records left, not on the state it produces.
        WriteRecord(e, r, shadow);
        gdi::PlayRecord(shadow, r, 0, keep);
    }
    const std::size_t end = e.Begin(EMR_EOF);
    // No palette entries. The offset 16 is where they would start, and the last field repeats the
    // size of this record, 20 bytes.
    w.U32(0);
    w.U32(16);
    w.U32(20);
    e.End(end);

    // Offsets 48, 52 and 56 are the gaps for total bytes, record count and handle count. They are
    // filled after the end-of-file record so that it is included.
    w.PatchU32(48, static_cast<std::uint32_t>(w.Size()));
    w.PatchU32(52, e.records);
    // One more than the highest handle, because entry 0 counts too. A picture without objects of
    // its own gets 1.
    w.PatchU16(56, e.maxHandle + 1);
    return std::move(w.Data());
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// An entry of the handle table during reading. Only the member that matches kind is filled in from
// the file.
struct EmfObject {
    CGdiObject::Kind kind = CGdiObject::Kind::None;
    GdiPenValue pen;
    GdiBrushValue brush;
    LOGFONT font;
};

// Reverse of EmfWriter::Bounds: adds one to the right and bottom edges, so 0, 0, 9, 9 becomes (0,
// 0, 10, 10). Edges that run backwards, like 0, 0, -1, -1, give an empty rectangle.
CRect InclusiveRect(gdi::ByteReader& in, std::size_t at) {
    const int l = in.I32(at), t = in.I32(at + 4), r = in.I32(at + 8), b = in.I32(at + 12);
    if (r < l || b < t) return CRect();
    return CRect(l, t, r + 1, b + 1);
}

// Common start of the messages about a single record.
std::string Where(std::size_t offset, std::uint32_t type) {
    return "EMF: record of type " + std::to_string(type) + " at offset " + std::to_string(offset);
}

}  // namespace

std::optional<CMetaFile> CMetaFile::FromEmf(const std::uint8_t* data, std::size_t size,
                                            std::string* error) {
    // Lets each check report and leave in one statement. The caller may pass a null error pointer
    // to do without the message.
    auto fail = [&](const std::string& message) -> std::optional<CMetaFile> {
        if (error != nullptr) *error = message;
        return std::nullopt;
    };
    gdi::ByteReader in(data, size);
    // Failed is asked after both reads, so data too short to hold the signature ends here as well.
    if (in.U32(0) != EMR_HEADER || in.U32(40) != kSignature || in.Failed())
        return fail("EMF: no header record with the signature");
    const std::uint32_t headerSize = in.U32(4);
    const std::uint32_t total = in.U32(48);
    // The fields read below reach up to offset 88, so a header must be at least that long.
    if (headerSize < 88 || headerSize > size || headerSize % 4 != 0)
        return fail("EMF: header record of " + std::to_string(headerSize) + " bytes");
    // The stated total bounds the reading loop. Data may go on after it and is ignored; a total
    // beyond the data is an error.
    if (total < headerSize || total > size)
        return fail("EMF: file of " + std::to_string(size) + " bytes says it has " +
                    std::to_string(total));

    CMetaFile picture;
    picture.m_bounds = InclusiveRect(in, 8);
    picture.m_frame = InclusiveRect(in, 24);
    picture.m_referenceSize = CSize(in.I32(72), in.I32(76));
    const int mmX = in.I32(80), mmY = in.I32(84);
    // The resolution is not stored, so it is derived from pixels and millimetres: 1920 * 25.4 /
    // 508 = 96. If either is missing, the value the picture started with stays.
    if (mmX > 0 && picture.m_referenceSize.cx > 0)
        picture.m_dpiX = static_cast<int>(std::lround(picture.m_referenceSize.cx * 25.4 / mmX));
    if (mmY > 0 && picture.m_referenceSize.cy > 0)
        picture.m_dpiY = static_cast<int>(std::lround(picture.m_referenceSize.cy * 25.4 / mmY));
    const std::uint32_t descChars = in.U32(60), descAt = in.U32(64);
    // The text must lie after the basic header fields and inside the header record. A description
    // that does not is left out, and the file is still read.
    if (descChars > 0 && descAt >= 88 && in.Has(descAt, std::size_t{descChars} * 2) &&
        descAt + std::size_t{descChars} * 2 <= headerSize) {
        std::u16string d;
        for (std::uint32_t i = 0; i < descChars; ++i) {
            const char16_t c = static_cast<char16_t>(in.U16(descAt + 2 * i));
            // Stops at the first zero, so when the field holds several strings separated by zeros,
            // only the first is kept.
            if (c == 0) break;
            d += c;
        }
        picture.m_description = Utf16ToUtf8(d);
    }

    // The live handle table. A create record for a handle that is still present replaces the
    // entry.
    std::map<std::uint32_t, EmfObject> objects;
    std::vector<GdiRecord>& out = picture.m_records;
    std::size_t at = headerSize;
    while (at < total) {
        // Type and size must be there before either is read.
        if (!in.Has(at, 8))
            return fail("EMF: record header cut short at offset " + std::to_string(at));
        const std::uint32_t type = in.U32(at);
        const std::uint32_t rsize = in.U32(at + 4);
        // A size of at least 8 guarantees that the loop moves forward. The subtraction cannot wrap
        // because at is below total here.
        if (rsize < 8 || rsize % 4 != 0 || rsize > total - at)
            return fail(Where(at, type) + " has size " + std::to_string(rsize));
        // Ends the picture, whatever follows. A file without this record is also accepted and ends
        // when total is reached.
        if (type == EMR_EOF) break;
        // Every field a record type reads lies inside the record.
        auto need = [&](std::size_t bytes) { return rsize >= bytes; };
        // Offsets are counted from the start of the record, so the first field after type and size
        // is at 8.
        auto i32 = [&](std::size_t off) { return in.I32(at + off); };
        auto u32 = [&](std::size_t off) { return in.U32(at + off); };
        auto point = [&](std::size_t off) { return POINT{i32(off), i32(off + 4)}; };
        // For state records with a single parameter; 12 bytes are the type, the size and that
        // value.
        auto value = [&](GdiOp op) {
            if (!need(12)) return false;
            out.push_back(GdiRecord(op, i32(8)));
            return true;
        };
        // The same for records whose whole content is one point or size.
        auto pointRecord = [&](GdiOp op) {
            if (!need(16)) return false;
            out.push_back(GdiRecord(op, {point(8)}));
            return true;
        };
        // Region data at `off`, `bytes` long: its rectangles.
        auto region = [&](std::size_t off, std::uint32_t bytes, std::vector<RECT>* rects) {
            // The size comes from the record itself, so it must cover the 32-byte region header
            // and stay inside the record.
            if (bytes < 32 || off + bytes > rsize) return false;
            const std::uint32_t count = u32(off + 8);
            // Compares by dividing, since 16 * count could wrap around in 32 bits and let a huge
            // count through.
            if (count > (bytes - 32) / 16) return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::size_t r = off + 32 + 16 * std::size_t{i};
                rects->push_back(RECT{i32(r), i32(r + 4), i32(r + 8), i32(r + 12)});
            }
            return true;
        };
        auto points = [&](std::size_t off, std::uint32_t count, bool sixteen,
                          std::vector<POINT>* p) {
            const std::size_t each = sixteen ? 4 : 8;
            // The minimum keeps the subtraction from wrapping when off lies past the end of the
            // record; the room left is then 0 and any count above 0 is refused.
            if (count > (rsize - std::min<std::size_t>(off, rsize)) / each) return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::size_t o = off + each * i;
                p->push_back(sixteen ? POINT{in.I16(at + o), in.I16(at + o + 2)} : point(o));
            }
            return true;
        };
        // Finds the brush that a region record names by handle, either a stock brush or one
        // created earlier. An unknown handle or an object of another kind makes the record count
        // as damaged.
        auto brushOf = [&](std::uint32_t h, GdiBrushValue* brush) {
            if ((h & kStock) != 0) {
                const auto data = gdi::StockData(static_cast<int>(h & ~kStock));
                if (!data || data->kind != CGdiObject::Kind::Brush) return false;
                *brush = data->brush;
                return true;
            }
            const auto it = objects.find(h);
            if (it == objects.end() || it->second.kind != CGdiObject::Kind::Brush) return false;
            *brush = it->second.brush;
            return true;
        };
        // Cases that find a fault clear this and leave the switch; the check after it turns that
        // into the error for the whole file.
        bool ok = true;
        switch (type) {
            case EMR_SAVEDC:
                out.push_back(GdiRecord(GdiOp::SaveDC));
                break;
            case EMR_RESTOREDC:
                ok = value(GdiOp::RestoreDC);
                break;
            case EMR_SETMAPMODE:
                ok = value(GdiOp::SetMapMode);
                break;
            case EMR_SETBKMODE:
                ok = value(GdiOp::SetBkMode);
                break;
            case EMR_SETPOLYFILLMODE:
                ok = value(GdiOp::SetPolyFillMode);
                break;
            case EMR_SETROP2:
                ok = value(GdiOp::SetROP2);
                break;
            case EMR_SETSTRETCHBLTMODE:
                ok = value(GdiOp::SetStretchBltMode);
                break;
            case EMR_SETTEXTALIGN:
                ok = value(GdiOp::SetTextAlign);
                break;
            case EMR_SETTEXTCOLOR:
                ok = value(GdiOp::SetTextColor);
                break;
            case EMR_SETBKCOLOR:
                ok = value(GdiOp::SetBkColor);
                break;
            case EMR_SETARCDIRECTION:
                ok = value(GdiOp::SetArcDirection);
                break;
            case EMR_SETWINDOWEXTEX:
                ok = pointRecord(GdiOp::SetWindowExt);
                break;
            case EMR_SETWINDOWORGEX:
                ok = pointRecord(GdiOp::SetWindowOrg);
                break;
            case EMR_SETVIEWPORTEXTEX:
                ok = pointRecord(GdiOp::SetViewportExt);
                break;
            case EMR_SETVIEWPORTORGEX:
                ok = pointRecord(GdiOp::SetViewportOrg);
                break;
            case EMR_SETBRUSHORGEX:
                ok = pointRecord(GdiOp::SetBrushOrg);
                break;
            case EMR_MOVETOEX:
                ok = pointRecord(GdiOp::MoveTo);
                break;
            case EMR_LINETO:
                ok = pointRecord(GdiOp::LineTo);
                break;
            case EMR_CREATEPEN:
                if ((ok = need(28))) {
                    EmfObject o;
                    o.kind = CGdiObject::Kind::Pen;
                    // Offset 20 is the unused y of the pen width. Masking the colour leaves the
                    // red, green and blue bytes.
                    o.pen = GdiPenValue{u32(12), i32(16), u32(24) & 0xFFFFFF};
                    objects[u32(8)] = o;
                }
                break;
            case EMR_EXTCREATEPEN:
                if ((ok = need(52))) {
                    EmfObject o;
                    o.kind = CGdiObject::Kind::Pen;
                    UINT style = u32(28);
                    // A pen whose brush is null draws nothing. There is no place for that in the
                    // pen value, so it becomes the PS_NULL style, with the other style bits kept.
                    if (u32(36) == BS_NULL) style = (style & ~PS_STYLE_MASK) | PS_NULL;
                    o.pen = GdiPenValue{style, i32(32), u32(40) & 0xFFFFFF};
                    objects[u32(8)] = o;
                }
                break;
            case EMR_CREATEBRUSHINDIRECT:
                if ((ok = need(24))) {
                    EmfObject o;
                    o.kind = CGdiObject::Kind::Brush;
                    o.brush.style = u32(12);
                    o.brush.colour = u32(16) & 0xFFFFFF;
                    o.brush.hatch = i32(20);
                    objects[u32(8)] = o;
                }
                break;
            case EMR_CREATEMONOBRUSH: {
                const std::uint32_t offBits = u32(24), cbBits = u32(28);
                // Eight rows of 4 bytes make the 32 bytes required. Widening to size_t keeps the
                // sum of offset and length from wrapping.
                if ((ok = need(32) && cbBits >= 32 && offBits + std::size_t{cbBits} <= rsize)) {
                    EmfObject o;
                    o.kind = CGdiObject::Kind::Brush;
                    o.brush.style = BS_PATTERN;
                    // Rows are stored bottom-up: the first one read is pattern row 7. Only the
                    // first byte of each 4 holds pixels.
                    for (int row = 0; row < 8; ++row)
                        o.brush.pattern[static_cast<std::size_t>(7 - row)] = static_cast<BYTE>(
                            in.U8(at + offBits + 4 * static_cast<std::size_t>(row)));
                    objects[u32(8)] = o;
                }
                break;
            }
            case EMR_EXTCREATEFONTINDIRECTW:
                // 12 bytes up to the end of the handle and 92 of font fields. The padding that
                // CreateFont adds is not required here.
                if ((ok = need(12 + 92))) {
                    EmfObject o;
                    o.kind = CGdiObject::Kind::Font;
                    LOGFONT& lf = o.font;
                    lf.lfHeight = i32(12);
                    lf.lfWidth = i32(16);
                    lf.lfEscapement = i32(20);
                    lf.lfOrientation = i32(24);
                    lf.lfWeight = i32(28);
                    // The order in which the eight single bytes stand in the file from offset 32,
                    // the same as in CreateFont.
                    BYTE* bytes[] = {&lf.lfItalic,  &lf.lfUnderline,     &lf.lfStrikeOut,
                                     &lf.lfCharSet, &lf.lfOutPrecision,  &lf.lfClipPrecision,
                                     &lf.lfQuality, &lf.lfPitchAndFamily};
                    for (std::size_t i = 0; i < 8; ++i)
                        *bytes[i] = static_cast<BYTE>(in.U8(at + 32 + i));
                    std::u16string face;
                    for (std::size_t i = 0; i < LF_FACESIZE; ++i) {
                        const char16_t c = static_cast<char16_t>(in.U16(at + 40 + 2 * i));
                        if (c == 0) break;
                        face += c;
                    }
                    // One UTF-16 unit can become up to three bytes of UTF-8, so the name may
                    // outgrow the array. It is cut to LF_FACESIZE - 1 bytes without splitting a
                    // character.
                    const std::string utf8 = CutUtf8AtBoundary(Utf16ToUtf8(face), LF_FACESIZE - 1);
                    std::copy(utf8.begin(), utf8.end(), lf.lfFaceName);
                    objects[u32(8)] = o;
                }
                break;
            case EMR_DELETEOBJECT:
                // Records already made hold copies of the object's values, so erasing it does not
                // touch them. A handle that is not in the table is ignored.
                if ((ok = need(12))) objects.erase(u32(8));
                break;
            case EMR_SELECTOBJECT: {
                if (!(ok = need(12))) break;
                const std::uint32_t h = u32(8);
                GdiRecord r;
                if ((h & kStock) != 0) {
                    const int id = static_cast<int>(h & ~kStock);
                    const auto data = gdi::StockData(id);
                    // Not an error: the selection is dropped and the picture goes on with the
                    // object selected before.
                    if (!data) break;  // a stock object this layer has not
                    r.stockId = id;
                    r.pen = data->pen;
                    r.brush = data->brush;
                    r.font = data->font;
                    if (data->kind == CGdiObject::Kind::Pen) r.op = GdiOp::SelectPen;
                    if (data->kind == CGdiObject::Kind::Brush) r.op = GdiOp::SelectBrush;
                    if (data->kind == CGdiObject::Kind::Font) r.op = GdiOp::SelectFont;
                } else {
                    const auto it = objects.find(h);
                    // Here, unlike with stock objects, the file refers to something it never
                    // created or has already deleted, so reading stops.
                    if (it == objects.end())
                        return fail(Where(at, type) + " selects object " + std::to_string(h) +
                                    ", which does not exist");
                    // All three values are copied for simplicity's sake of one path; the kind
                    // below decides which of them the operation is about.
                    r.pen = it->second.pen;
                    r.brush = it->second.brush;
                    r.font = it->second.font;
                    if (it->second.kind == CGdiObject::Kind::Pen) r.op = GdiOp::SelectPen;
                    if (it->second.kind == CGdiObject::Kind::Brush) r.op = GdiOp::SelectBrush;
                    if (it->second.kind == CGdiObject::Kind::Font) r.op = GdiOp::SelectFont;
                }
                out.push_back(r);
                break;
            }
            case EMR_EXTSELECTCLIPRGN: {
                if (!(ok = need(16))) break;
                const std::uint32_t bytes = u32(8);
                GdiRecord r(GdiOp::SelectClipRgn);
                // The second value says whether a region was given at all. A size of 0 means none,
                // the form WriteRecord uses to remove the clipping.
                r.values = {i32(12), bytes == 0 ? 0 : 1};
                if (bytes != 0) ok = region(16, bytes, &r.rects);
                if (ok) out.push_back(r);
                break;
            }
            case EMR_INTERSECTCLIPRECT:
            case EMR_EXCLUDECLIPRECT:
                if ((ok = need(24)))
                    out.push_back(GdiRecord(type == EMR_INTERSECTCLIPRECT ? GdiOp::IntersectClipRect
                                                                          : GdiOp::ExcludeClipRect,
                                            {point(8), point(16)}));
                break;
            case EMR_POLYLINE16:
            case EMR_POLYLINE:
            case EMR_POLYLINETO16:
            case EMR_POLYLINETO:
            case EMR_POLYGON16:
            case EMR_POLYGON: {
                // Type, size, 16 bytes of bounds and the count at offset 24; the points begin at
                // 28.
                if (!(ok = need(28))) break;
                const bool sixteen =
                    type == EMR_POLYLINE16 || type == EMR_POLYLINETO16 || type == EMR_POLYGON16;
                GdiOp op = GdiOp::Polyline;
                if (type == EMR_POLYLINETO16 || type == EMR_POLYLINETO) op = GdiOp::PolylineTo;
                if (type == EMR_POLYGON16 || type == EMR_POLYGON) op = GdiOp::Polygon;
                GdiRecord r(op);
                ok = points(28, u32(24), sixteen, &r.points);
                if (ok) out.push_back(r);
                break;
            }
            case EMR_POLYPOLYGON16:
            case EMR_POLYPOLYGON: {
                if (!(ok = need(32))) break;
                const std::uint32_t polygons = u32(24), total = u32(28);
                // Makes sure that all the counts lie inside the record before the loop reads them.
                if (!(ok = polygons <= (rsize - 32) / 4)) break;
                GdiRecord r(GdiOp::PolyPolygon);
                // Summed in 64 bits so that large counts cannot wrap around to the expected total.
                // A negative count is added as a large unsigned number and fails the comparison.
                std::uint64_t sum = 0;
                for (std::uint32_t i = 0; i < polygons; ++i) {
                    r.values.push_back(i32(32 + 4 * std::size_t{i}));
                    sum += static_cast<std::uint32_t>(r.values.back());
                }
                // The counts must add up to the stated total, 3 + 4 = 7 for a triangle and a
                // square, or the polygons would reach past the points that were read.
                ok = sum == total && points(32 + 4 * std::size_t{polygons}, total,
                                            type == EMR_POLYPOLYGON16, &r.points);
                if (ok) out.push_back(r);
                break;
            }
            case EMR_RECTANGLE:
            case EMR_ELLIPSE:
                if ((ok = need(24)))
                    out.push_back(
                        GdiRecord(type == EMR_RECTANGLE ? GdiOp::Rectangle : GdiOp::Ellipse,
                                  {point(8), point(16)}));
                break;
            case EMR_ROUNDRECT:
                if ((ok = need(32))) {
                    GdiRecord r(GdiOp::RoundRect, {point(8), point(16)});
                    r.values = {i32(24), i32(28)};
                    out.push_back(r);
                }
                break;
            case EMR_ARC:
            case EMR_ARCTO:
            case EMR_PIE:
            case EMR_CHORD:
                if ((ok = need(40))) {
                    GdiOp op = GdiOp::Arc;
                    if (type == EMR_ARCTO) op = GdiOp::ArcTo;
                    if (type == EMR_PIE) op = GdiOp::Pie;
                    if (type == EMR_CHORD) op = GdiOp::Chord;
                    out.push_back(GdiRecord(op, {point(8), point(16), point(24), point(32)}));
                }
                break;
            case EMR_SETPIXELV:
                if ((ok = need(20))) {
                    GdiRecord r(GdiOp::SetPixel, {point(8)});
                    r.values = {static_cast<int>(u32(16) & 0xFFFFFF)};
                    out.push_back(r);
                }
                break;
            case EMR_FILLRGN:
            case EMR_FRAMERGN: {
                const bool frame = type == EMR_FRAMERGN;
                // A frame has its width and height at 32 and 36, which moves its region data from
                // offset 32 to 40.
                if (!(ok = need(frame ? 40 : 32))) break;
                GdiRecord r(frame ? GdiOp::FrameRgn : GdiOp::FillRgn);
                if (!(ok = brushOf(u32(28), &r.brush))) break;
                if (frame) r.values = {i32(32), i32(36)};
                ok = region(frame ? 40 : 32, u32(24), &r.rects);
                if (ok) out.push_back(r);
                break;
            }
            case EMR_INVERTRGN:
            case EMR_PAINTRGN: {
                if (!(ok = need(28))) break;
                GdiRecord r(type == EMR_INVERTRGN ? GdiOp::InvertRgn : GdiOp::PaintRgn);
                ok = region(28, u32(24), &r.rects);
                if (ok) out.push_back(r);
                break;
            }
            case EMR_BEGINPATH:
                out.push_back(GdiRecord(GdiOp::BeginPath));
                break;
            case EMR_ENDPATH:
                out.push_back(GdiRecord(GdiOp::EndPath));
                break;
            case EMR_CLOSEFIGURE:
                out.push_back(GdiRecord(GdiOp::CloseFigure));
                break;
            case EMR_ABORTPATH:
                out.push_back(GdiRecord(GdiOp::AbortPath));
                break;
            case EMR_FILLPATH:
                out.push_back(GdiRecord(GdiOp::FillPath));
                break;
            case EMR_STROKEPATH:
                out.push_back(GdiRecord(GdiOp::StrokePath));
                break;
            case EMR_STROKEANDFILLPATH:
                out.push_back(GdiRecord(GdiOp::StrokeAndFillPath));
                break;
            case EMR_SELECTCLIPPATH:
                ok = value(GdiOp::SelectClipPath);
                break;
            case EMR_BITBLT:
                // Length of the fixed fields, up to and including those that describe the source
                // bitmap.
                if (!(ok = need(100))) break;
                if (u32(84) == 0) {  // no source bitmap: a pattern block
                    // Destination corner at 24 and size at 32, the two points PatBlt expects.
                    GdiRecord r(GdiOp::PatBlt, {point(24), point(32)});
                    r.values = {static_cast<int>(u32(40))};
                    out.push_back(r);
                }
                break;
            case EMR_STRETCHDIBITS: {
                if (!(ok = need(80))) break;
                const std::uint32_t offBmi = u32(48), cbBmi = u32(52), offBits = u32(56),
                                    cbBits = u32(60);
                // Both parts must lie behind the fixed fields and inside the record, and the
                // information must hold at least a 40-byte bitmap header.
                ok = cbBmi >= 40 && offBmi >= 80 && offBits >= 80 &&
                     offBmi + std::size_t{cbBmi} <= rsize && offBits + std::size_t{cbBits} <= rsize;
                if (!ok) break;
                // The record may keep information and bits apart. Copying them one behind the
                // other gives the packed form that SurfaceFromPackedDib reads.
                std::vector<std::uint8_t> dib(data + at + offBmi, data + at + offBmi + cbBmi);
                dib.insert(dib.end(), data + at + offBits, data + at + offBits + cbBits);
                auto pixels = std::make_shared<CSurface>();
                std::string why;
                if (!SurfaceFromPackedDib(dib.data(), dib.size(), pixels.get(), &why))
                    return fail(Where(at, type) + ": " + why);
                // The destination corner follows the type, the size and the bounds, 8 + 16 = 24;
                // the destination size is at 72.
                GdiRecord r(GdiOp::StretchBlt, {point(8 + 16), point(72)});
                r.values = {static_cast<int>(u32(68)), static_cast<int>(RGB(255, 255, 255))};
                r.pixels = pixels;
                out.push_back(r);
                break;
            }
            case EMR_EXTTEXTOUTW: {
                if (!(ok = need(76))) break;
                const std::uint32_t chars = u32(44), offString = u32(48), offDx = u32(72);
                // The string may not overlap the fixed fields, and its units must fit between its
                // offset and the end of the record.
                ok = offString >= 76 &&
                     chars <= (rsize - std::min<std::size_t>(offString, rsize)) / 2;
                if (!ok) break;
                std::u16string text;
                for (std::uint32_t i = 0; i < chars; ++i)
                    text += static_cast<char16_t>(in.U16(at + offString + 2 * std::size_t{i}));
                GdiRecord r(GdiOp::ExtTextOut, {point(36)});
                r.text = Utf16ToUtf8(text);
                const int left = i32(56), top = i32(60), right = i32(64), bottom = i32(68);
                // The mark that WriteRecord writes for text without a rectangle.
                const bool hasRect = !(left == 0 && top == 0 && right == -1 && bottom == -1);
                // An offset or a length that does not fit drops the spacing and keeps the text,
                // where a bad string offset fails the file.
                const bool hasDx = offDx != 0 && offDx >= 76 &&
                                   chars <= (rsize - std::min<std::size_t>(offDx, rsize)) / 4;
                r.values = {static_cast<int>(u32(52)), hasRect ? 1 : 0, hasDx ? 1 : 0};
                if (hasRect) {
                    r.points.push_back(POINT{left, top});
                    r.points.push_back(POINT{right, bottom});
                }
                // One advance for each UTF-16 unit, from index 3 on, where WriteRecord looks for
                // them.
                if (hasDx)
                    for (std::uint32_t i = 0; i < chars; ++i)
                        r.values.push_back(i32(offDx + 4 * std::size_t{i}));
                out.push_back(r);
                break;
            }
            default:
                break;  // records this layer does not draw are passed over
        }
        // Failed also catches reads outside the data that the length checks of a case did not
        // cover.
        if (!ok || in.Failed()) return fail(Where(at, type) + " is damaged");
        // Steps by the size the record states, not by what was read, so unknown records and extra
        // fields at the end are skipped.
        at += rsize;
    }
    return picture;
}
