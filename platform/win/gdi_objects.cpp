/*
 * Implements pens, brushes, fonts, bitmaps and regions as objects that point to a shared
 * GdiObjectData block tagged with its kind. Creating a pen, brush, font or bitmap fills a new
 * block and swaps it in at the end, so a failed call leaves the former value in place and whoever
 * shares the old block keeps it. Regions differ: their area lives in CRgn::Impl, and the block
 * only marks the kind. Constructors and destructors keep a set of live objects under a mutex,
 * which HoldsData consults before it follows a remembered pointer. The stock tables are built
 * once, on first use, and GetStockObject wraps the blocks that StockData hands out.
 */
#include "platform/win/gdi_objects.h"

#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/win/dc.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/wnd.h"

namespace {

// The objects alive now, so that a context can tell whether an object it
// selected earlier still exists before handing it back.
std::mutex g_liveMutex;
// The set is allocated once and not deleted, so objects with static lifetime can still remove
// themselves while the program shuts down. Callers hold g_liveMutex around each use.
std::unordered_set<const CGdiObject*>& LiveObjects() {
    static auto* live = new std::unordered_set<const CGdiObject*>;
    return *live;
}

// The block is writable only until it is stored: m_data and the context slots refer to it as
// const, so changing an object means making a new block.
std::shared_ptr<GdiObjectData> NewData(CGdiObject::Kind kind) {
    auto data = std::make_shared<GdiObjectData>();
    data->kind = kind;
    return data;
}

// QRegion splits an area into rectangles that do not overlap, so a count of one means a plain
// rectangle. An L-shaped area needs at least two and is complex.
int KindOfRegion(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Accepts corners in either order; right and bottom stay outside the result. For left 10 and right
// 4 the edges are swapped, giving left 4 and width 6, which covers columns 4 to 9.
QRect ToQRect(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

// ---------------------------------------------------------------------------
// CGdiObject

CGdiObject::CGdiObject() {
    std::lock_guard lock(g_liveMutex);
    LiveObjects().insert(this);
}

CGdiObject::~CGdiObject() {
    // The entry goes before the members are destroyed, so a HoldsData call that finds the object
    // under the lock can still read its m_data.
    std::lock_guard lock(g_liveMutex);
    LiveObjects().erase(this);
}

CGdiObject::Kind CGdiObject::GetKind() const { return m_data ? m_data->kind : Kind::None; }

// Drops only this object's share of the block: a context slot that shares it can go on drawing
// with it. A second call returns false, as nothing is held any more.
bool CGdiObject::DeleteObject() {
    if (!m_data) return false;
    m_data.reset();
    return true;
}

// The result is -1 both for an object without data and for one the program created, since -1 is
// the default in GdiObjectData.
int CGdiObject::GetStockId() const { return m_data ? m_data->stockId : -1; }

// Tells whether a remembered pointer still leads to the object that was selected. The address
// alone is not enough: a new object may sit at the same place, or the old one may have been
// created anew, and in both cases the data pointer differs.
bool CGdiObject::HoldsData(const CGdiObject* object, const GdiObjectData* data) {
    if (object == nullptr) return false;
    std::lock_guard lock(g_liveMutex);
    // The lookup must come first, because the object may be read only once it is known to be
    // alive. It compares just the address and does not touch the object.
    return LiveObjects().count(object) != 0 && object->m_data.get() == data;
}

// ---------------------------------------------------------------------------
// CPen

bool CPen::CreatePen(UINT style, int width, COLORREF colour) {
    auto data = NewData(Kind::Pen);
    data->pen.style = style;
    // A negative width becomes 0, and 0 is stored as it is; gdi::PenWidth turns the stored width
    // into at least one device pixel.
    data->pen.width = std::max(width, 0);
    // Keeps the three colour bytes and drops the high byte, which in a COLORREF can carry flags.
    // The brush calls below do the same.
    data->pen.colour = colour & 0xFFFFFF;
    m_data = std::move(data);
    return true;
}

bool CPen::CreatePen(UINT style, int width, const LOGBRUSH* brush) {
    if (brush == nullptr) return false;
    // A null brush makes a pen that draws nothing: only the line style bits are replaced by
    // PS_NULL, and the other style bits are kept. From other brushes just the colour is taken, not
    // the hatch.
    if (brush->lbStyle == BS_NULL)
        return CreatePen((style & ~PS_STYLE_MASK) | PS_NULL, width, COLORREF{0});
    return CreatePen(style, width, brush->lbColor);
}

bool CPen::CreatePenIndirect(const LOGPEN* pen) {
    if (pen == nullptr) return false;
    // The width travels in the x member of lopnWidth; y is ignored here and written as 0 by
    // GetLogPen.
    return CreatePen(pen->lopnStyle, pen->lopnWidth.x, pen->lopnColor);
}

bool CPen::GetLogPen(LOGPEN* pen) const {
    // GetKind returns None when there is no data, so this one test also guards the m_data accesses
    // below.
    if (pen == nullptr || GetKind() != Kind::Pen) return false;
    pen->lopnStyle = m_data->pen.style;
    pen->lopnWidth = POINT{m_data->pen.width, 0};
    pen->lopnColor = m_data->pen.colour;
    return true;
}

// An object that is empty or of another kind yields a default GdiPenValue instead of failing.
GdiPenValue CPen::Value() const { return GetKind() == Kind::Pen ? m_data->pen : GdiPenValue{}; }

// ---------------------------------------------------------------------------
// CBrush

bool CBrush::CreateSolidBrush(COLORREF colour) {
    auto data = NewData(Kind::Brush);
    data->brush.style = BS_SOLID;
    data->brush.colour = colour & 0xFFFFFF;
    m_data = std::move(data);
    return true;
}

bool CBrush::CreateHatchBrush(int hatch, COLORREF colour) {
    // Checked before a block is made, so a bad hatch index leaves the current brush untouched.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return false;
    auto data = NewData(Kind::Brush);
    data->brush.style = BS_HATCHED;
    data->brush.colour = colour & 0xFFFFFF;
    data->brush.hatch = hatch;
    m_data = std::move(data);
    return true;
}

bool CBrush::CreateBrushIndirect(const LOGBRUSH* brush) {
    if (brush == nullptr) return false;
    // Only solid, hatched and null brushes can be described this way. A LOGBRUSH has no room for
    // the pattern rows, so a BS_PATTERN description read by GetLogBrush is refused here.
    switch (brush->lbStyle) {
        case BS_SOLID:
            return CreateSolidBrush(brush->lbColor);
        case BS_HATCHED:
            return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
        case BS_NULL: {
            auto data = NewData(Kind::Brush);
            data->brush.style = BS_NULL;
            m_data = std::move(data);
            return true;
        }
        default:
            return false;
    }
}

// One byte per row from the top, with the leftmost pixel in bit 0x80, as the bitmap overload below
// fills them.
bool CBrush::CreatePatternBrush(const std::array<BYTE, 8>& rows) {
    auto data = NewData(Kind::Brush);
    data->brush.style = BS_PATTERN;
    data->brush.pattern = rows;
    m_data = std::move(data);
    return true;
}

bool CBrush::CreatePatternBrush(const CBitmap* bitmap) {
    const CSurface* s = bitmap != nullptr ? bitmap->GetSurface() : nullptr;
    if (s == nullptr || s->IsNull()) return false;
    std::array<BYTE, 8> rows{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The remainder repeats a small bitmap over the 8 x 8 cell and uses only the top left
            // corner of a larger one. With a width of 3, columns 0 to 7 read 0, 1, 2, 0, 1, 2, 0,
            // 1.
            const COLORREF c = s->GetPixel(x % s->Width(), y % s->Height());
            // Only light or dark survives from the bitmap's colours: a light pixel sets its bit.
            // For x = 2 the bit is 0x80 >> 2 = 0x20.
            if (gdi::MonoColour(c) != 0) rows[y] |= static_cast<BYTE>(0x80 >> x);
        }
    }
    return CreatePatternBrush(rows);
}

// The system colour is read once, here; the brush does not follow a later change of it.
bool CBrush::CreateSysColorBrush(int index) { return CreateSolidBrush(GetSysColor(index)); }

bool CBrush::GetLogBrush(LOGBRUSH* brush) const {
    if (brush == nullptr || GetKind() != Kind::Brush) return false;
    brush->lbStyle = m_data->brush.style;
    brush->lbColor = m_data->brush.colour;
    brush->lbHatch = static_cast<std::uintptr_t>(m_data->brush.hatch);
    return true;
}

GdiBrushValue CBrush::Value() const {
    return GetKind() == Kind::Brush ? m_data->brush : GdiBrushValue{};
}

// ---------------------------------------------------------------------------
// CFont

bool CFont::CreateFontIndirect(const LOGFONT* font) {
    if (font == nullptr) return false;
    auto data = NewData(Kind::Font);
    data->font = *font;
    // The caller's name may fill the whole array without a terminator, so the last byte is forced
    // to zero. CreateFont and CreatePointFont rely on this too, as strncpy adds none when it cuts
    // a long name.
    data->font.lfFaceName[LF_FACESIZE - 1] = '\0';
    m_data = std::move(data);
    return true;
}

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight,
                       BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                       BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                       const char* faceName) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    if (faceName != nullptr) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

bool CFont::CreatePointFont(int pointSize, const char* faceName, CDC* dc) {
    LOGFONT lf;
    // For the moment lfHeight holds tenths of a point; CreatePointFontIndirect turns it into
    // logical units.
    lf.lfHeight = pointSize;
    if (faceName != nullptr) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, dc);
}

bool CFont::CreatePointFontIndirect(const LOGFONT* font, CDC* dc) {
    if (font == nullptr) return false;
    LOGFONT lf = *font;
    // Tenths of a point to device pixels, then to logical units of `dc`.
    const int dpiY = dc != nullptr ? dc->GetDeviceCaps(LOGPIXELSY) : kScreenDpi;
    // An inch has 72 points, hence 720 tenths. A size of 120 (12 points) at 96 dpi gives 96 * 120
    // / 720 = 16 pixels.
    POINT p{0, static_cast<LONG>(std::lround(double(dpiY) * lf.lfHeight / 720.0))};
    // Converting device point 0 as well lets the subtraction below cancel the origins of the
    // mapping. With a viewport origin of 100 in MM_TEXT, 16 becomes -84 and 0 becomes -100, and
    // the difference is again 16.
    POINT origin{0, 0};
    if (dc != nullptr) {
        dc->DPtoLP(&p);
        dc->DPtoLP(&origin);
    }
    // The absolute value copes with mapping modes whose y axis points up. The minus sign asks for
    // a character height rather than a cell height, so the example ends as -16.
    lf.lfHeight = -std::abs(p.y - origin.y);
    return CreateFontIndirect(&lf);
}

bool CFont::GetLogFont(LOGFONT* font) const {
    if (font == nullptr || GetKind() != Kind::Font) return false;
    *font = m_data->font;
    return true;
}

LOGFONT CFont::Value() const { return GetKind() == Kind::Font ? m_data->font : LOGFONT{}; }

// ---------------------------------------------------------------------------
// CBitmap

bool CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel,
                           const void* bits) {
    if (planes != 1) return false;
    auto surface = std::make_shared<CSurface>();
    if (!surface->Create(width, height, static_cast<int>(bitsPerPixel))) return false;
    if (bits != nullptr) {
        const auto* bytes = static_cast<const BYTE*>(bits);
        if (bitsPerPixel == 1) {
            // Monochrome rows are padded to whole 16-bit words: a width of 17 takes 4 bytes, not
            // 3.
            const int stride = ((width + 15) / 16) * 2;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // The leftmost pixel is the highest bit of its byte. Pixel x = 10 is in byte 1
                    // under the mask 0x80 >> 2 = 0x20.
                    const bool white = (bytes[y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
                    surface->SetPixel(x, y, white ? RGB(255, 255, 255) : RGB(0, 0, 0));
                }
        } else if (bitsPerPixel == 32) {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Rows of 32-bit pixels follow each other without padding, each pixel stored
                    // as blue, green, red and a fourth byte that is ignored. The cast to size_t
                    // comes first so that the product is not computed in int.
                    const BYTE* p = bytes + (std::size_t(y) * width + x) * 4;
                    surface->SetPixel(x, y, RGB(p[2], p[1], p[0]));
                }
        } else {
            // Initial pixels are understood only for depths 1 and 32. Another depth gets this far
            // only if the surface accepted it, and then works only with null bits.
            return false;
        }
    }
    auto data = NewData(Kind::Bitmap);
    data->bitmap = std::move(surface);
    m_data = std::move(data);
    return true;
}

// Takes the depth and pixel ratio from the context's surface, so a context on a monochrome surface
// gives a monochrome bitmap. Without a context or a surface the result is 32 bits deep at ratio 1.
bool CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    int depth = 32;
    double ratio = 1.0;
    if (dc != nullptr) {
        if (const CSurface* s = dc->GetSurface()) {
            depth = s->BitsPerPixel();
            ratio = s->DevicePixelRatio();
        }
    }
    // CreateBitmap has no parameter for the ratio, so a scaled surface is built directly below.
    if (ratio == 1.0) return CreateBitmap(width, height, 1, static_cast<UINT>(depth));
    auto surface = std::make_shared<CSurface>();
    if (!surface->Create(width, height, depth, ratio)) return false;
    auto data = NewData(Kind::Bitmap);
    data->bitmap = std::move(surface);
    m_data = std::move(data);
    return true;
}

bool CBitmap::CreateFromSurface(const CSurface& surface) {
    if (surface.IsNull()) return false;
    auto data = NewData(Kind::Bitmap);
    data->bitmap = std::make_shared<CSurface>(surface);
    m_data = std::move(data);
    return true;
}

bool CBitmap::GetBitmap(BITMAP* bitmap) const {
    const CSurface* s = GetSurface();
    if (bitmap == nullptr || s == nullptr) return false;
    bitmap->bmType = 0;
    bitmap->bmWidth = s->Width();
    bitmap->bmHeight = s->Height();
    bitmap->bmBitsPixel = static_cast<WORD>(s->BitsPerPixel());
    bitmap->bmPlanes = 1;
    // Bytes per row, rounded up to 16-bit words as in CreateBitmap: 17 monochrome pixels give (17
    // + 15) / 16 * 2 = 4.
    bitmap->bmWidthBytes = ((s->Width() * s->BitsPerPixel() + 15) / 16) * 2;
    bitmap->bmBits = nullptr;
    return true;
}

CSize CBitmap::GetSize() const {
    const CSurface* s = GetSurface();
    return s != nullptr ? CSize(s->Width(), s->Height()) : CSize();
}

// The pointer is borrowed from the block and lasts only as long as something still holds that
// block. The surface can be changed through it even though the block is const, and all holders of
// the block see the change.
CSurface* CBitmap::GetSurface() const {
    return GetKind() == Kind::Bitmap ? m_data->bitmap.get() : nullptr;
}

// ---------------------------------------------------------------------------
// CRgn

CRgn::CRgn() : m_impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can delete Impl only where its definition from gdi_internal.h is
// visible.
CRgn::~CRgn() = default;

namespace {
// One block serves all regions and says no more than that the object is a region, so comparing
// data pointers does not tell two regions apart.
std::shared_ptr<const GdiObjectData> RegionMarker() {
    static const auto marker = NewData(CGdiObject::Kind::Region);
    return marker;
}
}  // namespace

bool CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
    m_impl->region = QRegion(ToQRect(left, top, right, bottom));
    m_data = RegionMarker();
    return true;
}

bool CRgn::CreateEllipticRgn(int left, int top, int right, int bottom) {
    m_impl->region = QRegion(ToQRect(left, top, right, bottom), QRegion::Ellipse);
    m_data = RegionMarker();
    return true;
}

bool CRgn::CreatePolygonRgn(const POINT* points, int count, int mode) {
    // A single polygon is passed as a list of one, with the parameter itself as the array of
    // counts.
    return CreatePolyPolygonRgn(points, &count, 1, mode);
}

bool CRgn::CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int mode) {
    if (points == nullptr || counts == nullptr || polygons < 1) return false;
    const Qt::FillRule rule = mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill;
    QRegion region;
    int at = 0;
    // For the alternate rule the polygons can be combined one at a time: xor keeps a point that
    // lies in an odd number of them. Two overlapping squares therefore leave a hole where they
    // overlap.
    if (rule == Qt::OddEvenFill) {
        for (int i = 0; i < polygons; ++i) {
            if (counts[i] < 0) return false;
            QPolygon poly;
            for (int k = 0; k < counts[i]; ++k) poly << QPoint(points[at + k].x, points[at + k].y);
            // Advances past the points of a polygon with fewer than three points as well; it
            // encloses nothing and is skipped, but the next one starts after it.
            at += counts[i];
            if (poly.size() >= 3) region = region.xored(QRegion(poly, rule));
        }
    } else {
        // The winding rule counts the directions of all outlines around a point together, so the
        // polygons must be gathered into one path before a region is made.
        QPainterPath path;
        path.setFillRule(rule);
        for (int i = 0; i < polygons; ++i) {
            if (counts[i] < 0) return false;
            QPolygonF poly;
            for (int k = 0; k < counts[i]; ++k) poly << QPointF(points[at + k].x, points[at + k].y);
            at += counts[i];
            if (poly.size() >= 3) path.addPolygon(poly);
        }
        // A QRegion is made from a single polygon, so the subpaths are joined into one first. The
        // rule is passed again because the polygon does not carry the path's fill rule.
        region = QRegion(path.toFillPolygon().toPolygon(), rule);
    }
    m_impl->region = region;
    m_data = RegionMarker();
    return true;
}

int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    // Only RGN_COPY may leave b null. Errors, including an unknown mode below, return before the
    // region or the marker changes.
    if (a == nullptr || (mode != RGN_COPY && b == nullptr)) return RGN_ERROR;
    // Each result is computed in full before it is assigned, so the target may be the same object
    // as a or b.
    const QRegion ra = a->m_impl->region;
    switch (mode) {
        case RGN_AND:
            m_impl->region = ra.intersected(b->m_impl->region);
            break;
        case RGN_OR:
            m_impl->region = ra.united(b->m_impl->region);
            break;
        case RGN_XOR:
            m_impl->region = ra.xored(b->m_impl->region);
            break;
        case RGN_DIFF:
            m_impl->region = ra.subtracted(b->m_impl->region);
            break;
        case RGN_COPY:
            m_impl->region = ra;
            break;
        default:
            return RGN_ERROR;
    }
    m_data = RegionMarker();
    return KindOfRegion(m_impl->region);
}

void CRgn::SetRectRgn(int left, int top, int right, int bottom) {
    CreateRectRgn(left, top, right, bottom);
}

int CRgn::OffsetRgn(int dx, int dy) {
    m_impl->region.translate(dx, dy);
    return KindOfRegion(m_impl->region);
}

bool CRgn::PtInRegion(int x, int y) const { return m_impl->region.contains(QPoint(x, y)); }

bool CRgn::RectInRegion(const RECT* rect) const {
    if (rect == nullptr) return false;
    // True as soon as part of the rectangle lies in the region; it need not be covered entirely.
    // The edges may come in either order.
    return m_impl->region.intersects(ToQRect(rect->left, rect->top, rect->right, rect->bottom));
}

bool CRgn::EqualRgn(const CRgn* other) const {
    return other != nullptr && m_impl->region == other->m_impl->region;
}

int CRgn::GetRgnBox(RECT* rect) const {
    // The box is rebuilt from left plus width because QRect::right() names the last column inside:
    // columns 4 to 9 have right() 9, while the RECT must say 10. GetRects does the same.
    const QRect b = m_impl->region.boundingRect();
    if (rect != nullptr) {
        *rect = m_impl->region.isEmpty()
                    ? RECT{}
                    : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    }
    return KindOfRegion(m_impl->region);
}

std::vector<RECT> CRgn::GetRects() const {
    std::vector<RECT> out;
    for (const QRect& r : m_impl->region)
        out.push_back(RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    return out;
}

// ---------------------------------------------------------------------------
// Stock objects

namespace gdi {

// Returns null for an id out of range and for one within it that the table leaves unfilled, so
// callers must check. Repeated calls give the same block.
std::shared_ptr<const GdiObjectData> StockData(int id) {
    static const auto table = [] {
        std::vector<std::shared_ptr<const GdiObjectData>> t(STOCK_LAST + 1);
        auto brush = [&](int id, UINT style, COLORREF c) {
            auto d = NewData(CGdiObject::Kind::Brush);
            d->brush.style = style;
            d->brush.colour = c;
            d->stockId = id;
            t[id] = d;
        };
        auto pen = [&](int id, UINT style, COLORREF c) {
            auto d = NewData(CGdiObject::Kind::Pen);
            d->pen.style = style;
            d->pen.colour = c;
            d->stockId = id;
            t[id] = d;
        };
        auto font = [&](int id, const char* face, LONG height, BYTE pitch) {
            auto d = NewData(CGdiObject::Kind::Font);
            std::strncpy(d->font.lfFaceName, face, LF_FACESIZE - 1);
            d->font.lfHeight = height;
            d->font.lfPitchAndFamily = pitch;
            d->font.lfCharSet = ANSI_CHARSET;
            d->stockId = id;
            t[id] = d;
        };
        brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
        brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
        brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
        brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
        brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
        brush(NULL_BRUSH, BS_NULL, 0);
        pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
        pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
        pen(NULL_PEN, PS_NULL, 0);
        // The system's fonts: 8 points at 96 dpi for the proportional ones.
        font(OEM_FIXED_FONT, "Courier New", -13, FIXED_PITCH | FF_MODERN);
        font(ANSI_FIXED_FONT, "Courier New", -13, FIXED_PITCH | FF_MODERN);
        // The height is 8 * 96 / 72 = 10.67, rounded to 11 and negative to mean the character
        // height.
        font(ANSI_VAR_FONT, "MS Sans Serif", -11, VARIABLE_PITCH | FF_SWISS);
        font(SYSTEM_FONT, "System", -13, VARIABLE_PITCH | FF_SWISS);
        font(DEVICE_DEFAULT_FONT, "System", -13, VARIABLE_PITCH | FF_SWISS);
        font(SYSTEM_FIXED_FONT, "Courier New", -13, FIXED_PITCH | FF_MODERN);
        font(DEFAULT_GUI_FONT, "MS Sans Serif", -11, VARIABLE_PITCH | FF_SWISS);
        return t;
    }();
    if (id < 0 || id > STOCK_LAST) return nullptr;
    return table[static_cast<std::size_t>(id)];
}

// The bitmap is static, so the object pointer in the slot stays valid after the lambda returns.
// Contexts that take this slot share one bitmap and its single pixel.
const DcObjectSlot& DefaultBitmapSlot() {
    static const DcObjectSlot slot = [] {
        static CBitmap bitmap;
        bitmap.CreateBitmap(1, 1, 1, 1);
        return DcObjectSlot{&bitmap, bitmap.Data()};
    }();
    return slot;
}

COLORREF MonoColour(COLORREF c) {
    // Perceived brightness, as a grey level would show it.
    const int luma = (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000;
    return luma >= 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

}  // namespace gdi

// Gives the same object for an id on each call. The objects belong to this table, so callers must
// not delete them.
CGdiObject* GetStockObject(int id) {
    static const auto objects = [] {
        std::vector<CGdiObject*> t(STOCK_LAST + 1, nullptr);
        for (int i = 0; i <= STOCK_LAST; ++i) {
            auto data = gdi::StockData(i);
            // An id without stock data keeps its null entry, and GetStockObject returns null for
            // it.
            if (!data) continue;
            CGdiObject* object = nullptr;
            switch (data->kind) {
                case CGdiObject::Kind::Pen:
                    object = new CPen;
                    break;
                case CGdiObject::Kind::Brush:
                    object = new CBrush;
                    break;
                case CGdiObject::Kind::Font:
                    object = new CFont;
                    break;
                default:
                    continue;
            }
            object->SetData(data);
            t[static_cast<std::size_t>(i)] = object;  // lives for the whole run
        }
        return t;
    }();
    if (id < 0 || id > STOCK_LAST) return nullptr;
    return objects[static_cast<std::size_t>(id)];
}
