/*
 * Holds what a drawing context works with: the surface it draws on, the selected objects, the
 * mapping between logical and device coordinates, and the clip. The gdi helpers turn that state
 * into device points, rectangles, a visible region and a raster target. CDC's methods check their
 * arguments, change the DcState inside Impl and mostly answer the old value, so a caller can put
 * it back. With m_recording set, the setters and the selections other than a bitmap's report to
 * OnRecord after the checks and before the state changes. SaveDC and RestoreDC copy the DcState as
 * a whole; surface, bitmap, resolution and system clip lie outside it.
 */
#include "platform/win/dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/win/gdi_internal.h"
#include "platform/win/gdi_record.h"

// The drawing calls live in gdi_shapes.cpp, gdi_blit.cpp and gdi_text.cpp;
// this file holds the context's surface, objects, state, mapping and
// clipping.

namespace gdi {

// Device pixels per logical unit, negative when the two extents differ in sign, which mirrors the
// axis. A window extent of 0 answers 1.0 instead of dividing by zero.
double ScaleX(const DcState& s) {
    return s.windowExt.cx == 0 ? 1.0 : double(s.viewportExt.cx) / s.windowExt.cx;
}

double ScaleY(const DcState& s) {
    return s.windowExt.cy == 0 ? 1.0 : double(s.viewportExt.cy) / s.windowExt.cy;
}

namespace {
// Device coordinates are kept within what a 32-bit pixel position can hold;
// a logical point mapped farther away lands on the limit.
int ClampToInt(double v) {
    // The clamp comes before lround, since rounding a value too large for the result type has no
    // defined answer. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    constexpr double kLimit = 1 << 30;
    return static_cast<int>(std::lround(std::clamp(v, -kLimit, kLimit)));
}
}  // namespace

// The window origin is taken off before scaling and the viewport origin added after, so the first
// is in logical units and the second in pixels. With window origin 10, scale 2 and viewport origin
// 5, x = 13 gives (13 - 10) * 2 + 5 = 11.
QPoint ToDevice(const DcState& s, double x, double y) {
    return QPoint(ClampToInt((x - s.windowOrg.x) * ScaleX(s) + s.viewportOrg.x),
                  ClampToInt((y - s.windowOrg.y) * ScaleY(s) + s.viewportOrg.y));
}

// The inverse of ToDevice, with the steps in reverse order. A scale of 0 is replaced by 1 to avoid
// the division; it can arise when MakeIsotropic rounds a viewport extent down to 0. Both
// directions round, so a point does not necessarily survive the round trip.
POINT ToLogical(const DcState& s, double x, double y) {
    const double sx = ScaleX(s), sy = ScaleY(s);
    return POINT{ClampToInt((x - s.viewportOrg.x) / (sx == 0 ? 1 : sx) + s.windowOrg.x),
                 ClampToInt((y - s.viewportOrg.y) / (sy == 0 ? 1 : sy) + s.windowOrg.y)};
}

// Maps two opposite corners and sorts them, because a negative scale swaps their order. In
// MM_LOENGLISH at 96 dpi with origins at 0, the corners (0, 0) and (100, -100) become (0, 0) and
// (96, 96), giving a 96 by 96 rectangle. Right and bottom stay exclusive, as the width is r - l
// with no pixel added.
QRect ToDeviceRect(const DcState& s, int left, int top, int right, int bottom) {
    const QPoint a = ToDevice(s, left, top);
    const QPoint b = ToDevice(s, right, bottom);
    const int l = std::min(a.x(), b.x()), r = std::max(a.x(), b.x());
    const int t = std::min(a.y(), b.y()), btm = std::max(a.y(), b.y());
    return QRect(l, t, r - l, btm - t);
}

// Without a usable surface the size given to SetReferenceDevice stands in, so clipping and
// GetDeviceCaps still work on a context that has nothing to draw on.
QRect DeviceRect(const CDC::Impl& dc) {
    if (dc.surface != nullptr && !dc.surface->IsNull())
        return QRect(0, 0, dc.surface->Width(), dc.surface->Height());
    return QRect(0, 0, dc.referenceWidth, dc.referenceHeight);
}

// What drawing may touch: the device area cut by the system clip and by the program's clip. All
// three are in device pixels, so a later change of the mapping does not move a clip already set.
QRegion VisibleRegion(const CDC::Impl& dc) {
    QRegion visible(DeviceRect(dc));
    if (dc.systemClip) visible &= *dc.systemClip;
    if (dc.state.clip) visible &= *dc.state.clip;
    return visible;
}

// A context without a usable surface gets a default target, with neither image nor visible region
// filled in.
RasterTarget Target(const CDC::Impl& dc) {
    RasterTarget t;
    if (dc.surface == nullptr || dc.surface->IsNull()) return t;
    t.image = &SurfaceImage(*dc.surface);
    t.visible = VisibleRegion(dc);
    t.mono = IsMono(dc.surface);
    t.ratio = dc.surface->DevicePixelRatio();
    return t;
}

QRgb DeviceColour(const CDC::Impl& dc, COLORREF c) {
    return ToQRgb(IsMono(dc.surface) ? MonoColour(c) : c);
}

// A pen that is not geometric has its width in device pixels whatever the mapping. A geometric pen
// scales with the x axis alone, even where the y scale differs. Both are at least one pixel wide:
// a geometric width of 3 at scale 0.1 rounds to 0 and is raised to 1.
int PenWidth(const DcState& s) {
    const GdiPenValue& pen = s.pen.data->pen;
    if (!pen.IsGeometric()) return std::max(1, static_cast<int>(pen.width));
    const double w = pen.width * std::abs(ScaleX(s));
    return std::max(1, static_cast<int>(std::lround(w)));
}

}  // namespace gdi

namespace {

// The caller owns the new object. Kinds that have no slot in a context, such as Region, give null.
CGdiObject* NewWrapper(CGdiObject::Kind kind) {
    switch (kind) {
        case CGdiObject::Kind::Pen:
            return new CPen;
        case CGdiObject::Kind::Brush:
            return new CBrush;
        case CGdiObject::Kind::Font:
            return new CFont;
        case CGdiObject::Kind::Bitmap:
            return new CBitmap;
        default:
            return nullptr;
    }
}

// The object to hand back for a slot: the program's own object while it
// still holds the value, else an object of the context holding it.
CGdiObject* HandBack(CDC::Impl& dc, const DcObjectSlot& slot) {
    if (!slot.data) return nullptr;
    // The slot shares the value but does not own the program's object, which may since have been
    // given another value or be gone. So the pointer is handed out only after HoldsData confirms
    // that it still goes with this value.
    if (CGdiObject::HoldsData(slot.object, slot.data.get())) return slot.object;
    // Reusing an earlier wrapper gives the same pointer for the same value and keeps the list from
    // growing with each call. The context owns the wrappers, so callers must not delete what they
    // get here.
    for (const auto& w : dc.wrappers)
        if (w->Data() == slot.data) return w.get();
    std::unique_ptr<CGdiObject> wrapper(NewWrapper(slot.data->kind));
    if (!wrapper) return nullptr;
    wrapper->SetData(slot.data);
    dc.wrappers.push_back(std::move(wrapper));
    return dc.wrappers.back().get();
}

DcObjectSlot StockSlot(int id) { return DcObjectSlot{GetStockObject(id), gdi::StockData(id)}; }

// Pen, brush and font are filled from the start, and SelectObject refuses null, so the rest of the
// code reads their data without a check. A new way of setting these slots must keep them filled.
DcState FreshState() {
    DcState s;
    s.pen = StockSlot(BLACK_PEN);
    s.brush = StockSlot(WHITE_BRUSH);
    s.font = StockSlot(SYSTEM_FONT);
    return s;
}

// Expresses a fixed mode as one inch on both sides: the units per inch against the pixels per
// inch. MM_LOMETRIC at 96 dpi gets window 254, 254 and viewport 96, -96, so 254 units up the page
// are 96 pixels up. The default branch, which MM_TEXT takes, maps one unit to one pixel with y
// running down.
void SetFixedExtents(DcState& s, int mode, int dpiX, int dpiY) {
    // Logical units per inch of each mode; y runs up in all of them.
    int perInch = 0;
    switch (mode) {
        case MM_LOMETRIC:
            perInch = 254;
            break;
        case MM_HIMETRIC:
            perInch = 2540;
            break;
        case MM_LOENGLISH:
            perInch = 100;
            break;
        case MM_HIENGLISH:
            perInch = 1000;
            break;
        case MM_TWIPS:
            perInch = 1440;
            break;
        default:
            s.windowExt = SIZE{1, 1};
            s.viewportExt = SIZE{1, 1};
            return;
    }
    s.windowExt = SIZE{perInch, perInch};
    s.viewportExt = SIZE{dpiX, -dpiY};
}

// MM_ISOTROPIC: the viewport extent shrinks on the axis with the larger
// scale, so one logical unit is as long on both axes.
void MakeIsotropic(DcState& s) {
    // Without this test the divisions below would divide by zero.
    if (s.windowExt.cx == 0 || s.windowExt.cy == 0) return;
    const double sx = std::abs(double(s.viewportExt.cx) / s.windowExt.cx);
    const double sy = std::abs(double(s.viewportExt.cy) / s.windowExt.cy);
    // Only the size shrinks; the sign, and with it the axis direction, is kept. Window 100 by 100
    // with viewport 200 by -50 has scales 2 and 0.5, so cx becomes 0.5 * 100 = 50 and the viewport
    // ends as 50 by -50.
    if (sx > sy) {
        const double cx = sy * std::abs(s.windowExt.cx);
        s.viewportExt.cx = static_cast<LONG>(std::lround(s.viewportExt.cx < 0 ? -cx : cx));
    } else if (sy > sx) {
        const double cy = sx * std::abs(s.windowExt.cy);
        s.viewportExt.cy = static_cast<LONG>(std::lround(s.viewportExt.cy < 0 ? -cy : cy));
    }
}

int RegionKind(const QRegion& r) {
    if (r.isEmpty()) return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and surface

CDC::CDC() : m_impl(std::make_unique<Impl>()) { m_impl->state = FreshState(); }

// Defined here because the unique_ptr needs the complete Impl type to delete it.
CDC::~CDC() = default;

// Takes only resolution and the printing flag from the given context; its objects, mapping, clip
// and surface are not copied. A null argument means the screen's resolution.
bool CDC::CreateCompatibleDC(CDC* dc) {
    Impl& d = *m_impl;
    d.state = FreshState();
    d.saved.clear();
    d.memory = true;
    d.bitmap = gdi::DefaultBitmapSlot();
    // The surface pointer is borrowed from the bitmap's data, which d.bitmap keeps alive. The two
    // must change together, as they also do in SelectObject for a bitmap.
    d.surface = d.bitmap.data->bitmap.get();
    d.systemClip.reset();
    if (dc != nullptr) {
        d.dpiX = dc->GetDeviceCaps(LOGPIXELSX);
        d.dpiY = dc->GetDeviceCaps(LOGPIXELSY);
        d.printing = dc->IsPrinting();
    } else {
        d.dpiX = d.dpiY = kScreenDpi;
        d.printing = false;
    }
    d.technology = DT_RASDISPLAY;
    return true;
}

// Starts over with a fresh state on a surface the context does not own; the caller must keep it
// alive while the context uses it. Clearing memory also makes the context refuse bitmap selection.
// A resolution of 0 or less falls back to kScreenDpi.
void CDC::AttachSurface(CSurface* surface, int dpiX, int dpiY) {
    Impl& d = *m_impl;
    d.state = FreshState();
    d.saved.clear();
    d.memory = false;
    d.bitmap = DcObjectSlot{};
    d.surface = surface;
    d.dpiX = dpiX > 0 ? dpiX : kScreenDpi;
    d.dpiY = dpiY > 0 ? dpiY : kScreenDpi;
    d.systemClip.reset();
}

// Makes a context that measures like a device but has no surface. Unlike AttachSurface it keeps
// the state, the saved levels and the system clip. SetMapMode computes the extents of a fixed mode
// from the resolution at that moment, so the map mode has to be set after this call.
void CDC::SetReferenceDevice(int widthPixels, int heightPixels, int dpiX, int dpiY,
                             int technology) {
    Impl& d = *m_impl;
    d.surface = nullptr;
    d.memory = false;
    d.referenceWidth = std::max(0, widthPixels);
    d.referenceHeight = std::max(0, heightPixels);
    d.dpiX = dpiX > 0 ? dpiX : kScreenDpi;
    d.dpiY = dpiY > 0 ? dpiY : kScreenDpi;
    d.technology = technology;
}

CSurface* CDC::GetSurface() const { return m_impl->surface; }

bool CDC::HasSurface() const { return m_impl->surface != nullptr && !m_impl->surface->IsNull(); }

void CDC::SetPrinting(bool printing) { m_impl->printing = printing; }

bool CDC::IsPrinting() const { return m_impl->printing; }

int CDC::GetDeviceCaps(int index) const {
    const Impl& d = *m_impl;
    const QRect device = gdi::DeviceRect(d);
    switch (index) {
        case DRIVERVERSION:
            return 0x400;
        case TECHNOLOGY:
            return d.technology;
        case HORZSIZE:
            // Pixels to millimetres through inches: 960 pixels at 96 dpi are 10 inches, which
            // gives 254.
            return static_cast<int>(std::lround(device.width() * 25.4 / d.dpiX));
        case VERTSIZE:
            return static_cast<int>(std::lround(device.height() * 25.4 / d.dpiY));
        case HORZRES:
            return device.width();
        case VERTRES:
            return device.height();
        case BITSPIXEL:
            return d.surface != nullptr ? d.surface->BitsPerPixel() : 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            return (d.surface != nullptr && d.surface->BitsPerPixel() == 1) ? 2 : -1;
        case RASTERCAPS:
            return RC_BITBLT | RC_STRETCHBLT;
        case LOGPIXELSX:
            return d.dpiX;
        case LOGPIXELSY:
            return d.dpiY;
        case SIZEPALETTE:
            return 0;
        case PHYSICALWIDTH:
            // When no physical page size is set, the page counts as being as large as the drawable
            // area.
            return d.physicalWidth > 0 ? d.physicalWidth : device.width();
        case PHYSICALHEIGHT:
            return d.physicalHeight > 0 ? d.physicalHeight : device.height();
        case PHYSICALOFFSETX:
            return d.physicalOffsetX;
        case PHYSICALOFFSETY:
            return d.physicalOffsetY;
        default:
            return 0;
    }
}

void CDC::OnRecord(const GdiRecord&) {}

void CDC::OnSurfaceChanged(const RECT&) {}

// ---------------------------------------------------------------------------
// Objects

CPen* CDC::SelectObject(CPen* pen) {
    // Null here means that nothing was selected and the old pen stays.
    if (pen == nullptr || pen->GetKind() != CGdiObject::Kind::Pen) return nullptr;
    Impl& d = *m_impl;
    if (m_recording) {
        GdiRecord r(GdiOp::SelectPen);
        r.pen = pen->Data()->pen;
        r.stockId = pen->Data()->stockId;
        OnRecord(r);
    }
    // The old slot is copied before it is overwritten, since it may hold the last reference to its
    // value and HandBack still needs that value.
    const DcObjectSlot old = d.state.pen;
    // Keeping the shared value beside the pointer lets the context go on drawing with this pen
    // after the program's object is gone.
    d.state.pen = DcObjectSlot{pen, pen->Data()};
    return static_cast<CPen*>(HandBack(d, old));
}

CBrush* CDC::SelectObject(CBrush* brush) {
    if (brush == nullptr || brush->GetKind() != CGdiObject::Kind::Brush) return nullptr;
    Impl& d = *m_impl;
    if (m_recording) {
        GdiRecord r(GdiOp::SelectBrush);
        r.brush = brush->Data()->brush;
        r.stockId = brush->Data()->stockId;
        OnRecord(r);
    }
    const DcObjectSlot old = d.state.brush;
    d.state.brush = DcObjectSlot{brush, brush->Data()};
    return static_cast<CBrush*>(HandBack(d, old));
}

CFont* CDC::SelectObject(CFont* font) {
    if (font == nullptr || font->GetKind() != CGdiObject::Kind::Font) return nullptr;
    Impl& d = *m_impl;
    if (m_recording) {
        GdiRecord r(GdiOp::SelectFont);
        r.font = font->Data()->font;
        r.stockId = font->Data()->stockId;
        OnRecord(r);
    }
    const DcObjectSlot old = d.state.font;
    d.state.font = DcObjectSlot{font, font->Data()};
    return static_cast<CFont*>(HandBack(d, old));
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    Impl& d = *m_impl;
    // Only a memory context can change its bitmap; one attached to a surface or a reference device
    // answers null and stays as it is.
    if (!d.memory || bitmap == nullptr || bitmap->GetKind() != CGdiObject::Kind::Bitmap)
        return nullptr;
    const DcObjectSlot old = d.bitmap;
    d.bitmap = DcObjectSlot{bitmap, bitmap->Data()};
    d.surface = d.bitmap.data->bitmap.get();
    // A new bitmap starts without a clip region, as the old clip was made
    // for the old bitmap's size.
    d.state.clip.reset();
    return static_cast<CBitmap*>(HandBack(d, old));
}

// The casts choose the typed overload for each kind. A region becomes the clip and answers null
// even on success, so a caller that needs the outcome should call SelectClipRgn itself.
CGdiObject* CDC::SelectObject(CGdiObject* object) {
    if (object == nullptr) return nullptr;
    switch (object->GetKind()) {
        case CGdiObject::Kind::Pen:
            return SelectObject(static_cast<CPen*>(object));
        case CGdiObject::Kind::Brush:
            return SelectObject(static_cast<CBrush*>(object));
        case CGdiObject::Kind::Font:
            return SelectObject(static_cast<CFont*>(object));
        case CGdiObject::Kind::Bitmap:
            return SelectObject(static_cast<CBitmap*>(object));
        case CGdiObject::Kind::Region:
            SelectClipRgn(static_cast<CRgn*>(object));
            return nullptr;
        case CGdiObject::Kind::None:
            return nullptr;
    }
    return nullptr;
}

CGdiObject* CDC::SelectStockObject(int id) { return SelectObject(GetStockObject(id)); }

// Although const, this may add a wrapper to the context through HandBack when the program's own
// pen no longer holds the value.
CPen* CDC::GetCurrentPen() const {
    return static_cast<CPen*>(HandBack(*m_impl, m_impl->state.pen));
}
CBrush* CDC::GetCurrentBrush() const {
    return static_cast<CBrush*>(HandBack(*m_impl, m_impl->state.brush));
}
CFont* CDC::GetCurrentFont() const {
    return static_cast<CFont*>(HandBack(*m_impl, m_impl->state.font));
}
CBitmap* CDC::GetCurrentBitmap() const {
    return m_impl->memory ? static_cast<CBitmap*>(HandBack(*m_impl, m_impl->bitmap)) : nullptr;
}
GdiPenValue CDC::GetCurrentPenValue() const { return m_impl->state.pen.data->pen; }
GdiBrushValue CDC::GetCurrentBrushValue() const { return m_impl->state.brush.data->brush; }
LOGFONT CDC::GetCurrentFontValue() const { return m_impl->state.font.data->font; }

// The static is built on the first call and then shared by all callers, so none of them may delete
// or change it.
CBrush* CDC::GetHalftoneBrush() {
    static CBrush* brush = [] {
        auto* b = new CBrush;  // lives for the whole run, like a stock object
        b->CreatePatternBrush(std::array<BYTE, 8>{0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA});
        return b;
    }();
    return brush;
}

// ---------------------------------------------------------------------------
// State

int CDC::SaveDC() {
    if (m_recording) OnRecord(GdiRecord(GdiOp::SaveDC));
    // The copy includes the clip, mapping, colours and the pen, brush and font slots. A memory
    // context's bitmap is not part of it, so RestoreDC does not bring an earlier bitmap back. The
    // answer is the new depth, which serves as the level's number, counted from 1.
    m_impl->saved.push_back(m_impl->state);
    return static_cast<int>(m_impl->saved.size());
}

bool CDC::RestoreDC(int saved) {
    Impl& d = *m_impl;
    const int count = static_cast<int>(d.saved.size());
    // A negative argument counts back from the newest level. With three saved, -1 gives 3 + 1 - 1
    // = 3 and -3 gives 1, while -4 and 0 both give 0 and are refused below.
    const int level = saved < 0 ? count + 1 + saved : saved;
    if (level < 1 || level > count) return false;
    // The argument is recorded as given, not as the computed level, so a relative value stays
    // relative in the record.
    if (m_recording) OnRecord(GdiRecord(GdiOp::RestoreDC, saved));
    d.state = d.saved[static_cast<std::size_t>(level - 1)];
    // The restored level goes too, along with those saved after it: after RestoreDC(2) of three
    // levels, only level 1 is left.
    d.saved.resize(static_cast<std::size_t>(level - 1));
    return true;
}

int CDC::SetMapMode(int mode) {
    // Answers 0 for a mode out of range, which leaves the mapping untouched.
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetMapMode, mode));
    DcState& s = m_impl->state;
    const int old = s.mapMode;
    s.mapMode = mode;
    // The two free modes keep the extents they had; the others fix them.
    if (mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC)
        SetFixedExtents(s, mode, m_impl->dpiX, m_impl->dpiY);
    else if (mode == MM_ISOTROPIC)
        MakeIsotropic(s);
    return old;
}

int CDC::GetMapMode() const { return m_impl->state.mapMode; }

CPoint CDC::SetWindowOrg(int x, int y) {
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetWindowOrg, {POINT{x, y}}));
    const CPoint old(m_impl->state.windowOrg);
    m_impl->state.windowOrg = POINT{x, y};
    return old;
}

CPoint CDC::GetWindowOrg() const { return CPoint(m_impl->state.windowOrg); }

CSize CDC::SetWindowExt(int cx, int cy) {
    DcState& s = m_impl->state;
    const CSize old(s.windowExt);
    // In the fixed modes the extents belong to the mode and the call is ignored. The answer is the
    // current extent either way, so a caller cannot tell a refusal from it.
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return old;
    if (cx == 0 || cy == 0) return old;
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetWindowExt, {POINT{cx, cy}}));
    s.windowExt = SIZE{cx, cy};
    // In MM_ISOTROPIC the window extent should be set before the viewport extent, since each call
    // may shrink the viewport for good. Window 2 by 1 and then viewport 200 by 100 keeps 200 by
    // 100. Starting from window 1 by 1, viewport 200 by 100 shrinks to 100 by 100, and window 2 by
    // 1 then cuts it to 100 by 50.
    if (s.mapMode == MM_ISOTROPIC) MakeIsotropic(s);
    return old;
}

CSize CDC::GetWindowExt() const { return CSize(m_impl->state.windowExt); }

CPoint CDC::SetViewportOrg(int x, int y) {
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetViewportOrg, {POINT{x, y}}));
    const CPoint old(m_impl->state.viewportOrg);
    m_impl->state.viewportOrg = POINT{x, y};
    return old;
}

CPoint CDC::GetViewportOrg() const { return CPoint(m_impl->state.viewportOrg); }

CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    const POINT o = m_impl->state.viewportOrg;
    // Going through SetViewportOrg means the record holds the resulting absolute origin, not the
    // offset.
    return SetViewportOrg(o.x + dx, o.y + dy);
}

CPoint CDC::OffsetWindowOrg(int dx, int dy) {
    const POINT o = m_impl->state.windowOrg;
    return SetWindowOrg(o.x + dx, o.y + dy);
}

CSize CDC::SetViewportExt(int cx, int cy) {
    DcState& s = m_impl->state;
    const CSize old(s.viewportExt);
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return old;
    if (cx == 0 || cy == 0) return old;
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetViewportExt, {POINT{cx, cy}}));
    s.viewportExt = SIZE{cx, cy};
    if (s.mapMode == MM_ISOTROPIC) MakeIsotropic(s);
    return old;
}

CSize CDC::GetViewportExt() const { return CSize(m_impl->state.viewportExt); }

// Converts in place; a count of 0 or less changes nothing.
void CDC::LPtoDP(POINT* points, int count) const {
    if (points == nullptr) return;
    for (int i = 0; i < count; ++i) {
        const QPoint p = gdi::ToDevice(m_impl->state, points[i].x, points[i].y);
        points[i] = POINT{p.x(), p.y()};
    }
}

void CDC::LPtoDP(RECT* rect) const {
    if (rect == nullptr) return;
    // Treats left, top and then right, bottom as two points, which relies on RECT keeping its four
    // members in that order without gaps. The corners are not sorted: where y runs up, top can end
    // up larger than bottom.
    LPtoDP(reinterpret_cast<POINT*>(&rect->left));
    LPtoDP(reinterpret_cast<POINT*>(&rect->right));
}

void CDC::LPtoDP(SIZE* size) const {
    if (size == nullptr) return;
    // A size has no position or direction, so the origins are left out and the scale is taken
    // without its sign. In MM_LOENGLISH at 96 dpi, 100 by 100 becomes 96 by 96, not 96 by -96.
    size->cx = static_cast<LONG>(std::lround(size->cx * std::abs(gdi::ScaleX(m_impl->state))));
    size->cy = static_cast<LONG>(std::lround(size->cy * std::abs(gdi::ScaleY(m_impl->state))));
}

void CDC::DPtoLP(POINT* points, int count) const {
    if (points == nullptr) return;
    for (int i = 0; i < count; ++i)
        points[i] = gdi::ToLogical(m_impl->state, points[i].x, points[i].y);
}

void CDC::DPtoLP(RECT* rect) const {
    if (rect == nullptr) return;
    DPtoLP(reinterpret_cast<POINT*>(&rect->left));
    DPtoLP(reinterpret_cast<POINT*>(&rect->right));
}

void CDC::DPtoLP(SIZE* size) const {
    if (size == nullptr) return;
    // A scale of 0 is treated as 1 below, as in ToLogical, so the division always has a nonzero
    // divisor.
    const double sx = std::abs(gdi::ScaleX(m_impl->state));
    const double sy = std::abs(gdi::ScaleY(m_impl->state));
    size->cx = static_cast<LONG>(std::lround(size->cx / (sx == 0 ? 1 : sx)));
    size->cy = static_cast<LONG>(std::lround(size->cy / (sy == 0 ? 1 : sy)));
}

COLORREF CDC::SetTextColor(COLORREF colour) {
    // Only the low 24 bits are kept, in the record as in the state, so flag bits in the top byte
    // are dropped and do not show up in GetTextColor.
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetTextColor, static_cast<int>(colour & 0xFFFFFF)));
    return std::exchange(m_impl->state.textColour, colour & 0xFFFFFF);
}
COLORREF CDC::GetTextColor() const { return m_impl->state.textColour; }

COLORREF CDC::SetBkColor(COLORREF colour) {
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetBkColor, static_cast<int>(colour & 0xFFFFFF)));
    return std::exchange(m_impl->state.bkColour, colour & 0xFFFFFF);
}
COLORREF CDC::GetBkColor() const { return m_impl->state.bkColour; }

int CDC::SetBkMode(int mode) {
    // 0 is the answer for a refused mode, here and in the other setters that check a range or a
    // pair of values; the state is then unchanged and nothing is recorded.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetBkMode, mode));
    return std::exchange(m_impl->state.bkMode, mode);
}
int CDC::GetBkMode() const { return m_impl->state.bkMode; }

int CDC::SetROP2(int rop) {
    if (rop < R2_BLACK || rop > R2_WHITE) return 0;
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetROP2, rop));
    return std::exchange(m_impl->state.rop2, rop);
}
int CDC::GetROP2() const { return m_impl->state.rop2; }

int CDC::SetPolyFillMode(int mode) {
    if (mode != ALTERNATE && mode != WINDING) return 0;
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetPolyFillMode, mode));
    return std::exchange(m_impl->state.polyFillMode, mode);
}
int CDC::GetPolyFillMode() const { return m_impl->state.polyFillMode; }

int CDC::SetStretchBltMode(int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetStretchBltMode, mode));
    return std::exchange(m_impl->state.stretchMode, mode);
}
int CDC::GetStretchBltMode() const { return m_impl->state.stretchMode; }

UINT CDC::SetTextAlign(UINT flags) {
    // The flags are stored unchecked, so there is no failure answer to test for.
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetTextAlign, static_cast<int>(flags)));
    return std::exchange(m_impl->state.textAlign, flags);
}
UINT CDC::GetTextAlign() const { return m_impl->state.textAlign; }

int CDC::SetArcDirection(int direction) {
    if (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE) return 0;
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetArcDirection, direction));
    return std::exchange(m_impl->state.arcDirection, direction);
}
int CDC::GetArcDirection() const { return m_impl->state.arcDirection; }

CPoint CDC::SetBrushOrg(int x, int y) {
    if (m_recording) OnRecord(GdiRecord(GdiOp::SetBrushOrg, {POINT{x, y}}));
    return CPoint(std::exchange(m_impl->state.brushOrg, POINT{x, y}));
}
CPoint CDC::GetBrushOrg() const { return CPoint(m_impl->state.brushOrg); }

// ---------------------------------------------------------------------------
// Clipping

int CDC::SelectClipRgn(CRgn* region) { return SelectClipRgn(region, RGN_COPY); }

int CDC::SelectClipRgn(CRgn* region, int mode) {
    Impl& d = *m_impl;
    // A null region has a meaning only with RGN_COPY, where it removes the program's clip; the
    // system clip stays in force.
    if (region == nullptr && mode != RGN_COPY) return RGN_ERROR;
    if (mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
    if (m_recording) {
        GdiRecord r(GdiOp::SelectClipRgn);
        r.values = {mode, region != nullptr ? 1 : 0};
        if (region != nullptr) r.rects = region->GetRects();
        OnRecord(r);
    }
    if (region == nullptr) {
        d.state.clip.reset();
    } else {
        // The region is used as device pixels, without the mapping that IntersectClipRect and
        // ExcludeClipRect apply to their logical corners.
        const QRegion& rgn = region->GetImpl().region;
        // No clip means that the whole device area is open, so the combining modes start from that
        // area. RGN_DIFF on a context without a clip thus leaves everything but the region.
        const QRegion current = d.state.clip ? *d.state.clip : QRegion(gdi::DeviceRect(d));
        switch (mode) {
            case RGN_AND:
                d.state.clip = current.intersected(rgn);
                break;
            case RGN_OR:
                d.state.clip = current.united(rgn);
                break;
            case RGN_XOR:
                d.state.clip = current.xored(rgn);
                break;
            case RGN_DIFF:
                d.state.clip = current.subtracted(rgn);
                break;
            default:
                d.state.clip = rgn;
                break;
        }
    }
    // The kind describes what is really visible, with the device bounds and the system clip
    // applied. A one-rectangle clip wholly off the surface therefore answers NULLREGION.
    return RegionKind(gdi::VisibleRegion(d));
}

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
    Impl& d = *m_impl;
    if (m_recording)
        OnRecord(GdiRecord(GdiOp::IntersectClipRect, {POINT{left, top}, POINT{right, bottom}}));
    const QRect r = gdi::ToDeviceRect(d.state, left, top, right, bottom);
    // Without a clip the rectangle itself is stored, even where it reaches past the device, since
    // VisibleRegion cuts it later. On a 100 by 100 surface in MM_TEXT, (50, 50, 200, 200) shows
    // the pixels from 50 up to 99.
    d.state.clip = d.state.clip ? d.state.clip->intersected(r) : QRegion(r);
    return RegionKind(gdi::VisibleRegion(d));
}

int CDC::ExcludeClipRect(int left, int top, int right, int bottom) {
    Impl& d = *m_impl;
    if (m_recording)
        OnRecord(GdiRecord(GdiOp::ExcludeClipRect, {POINT{left, top}, POINT{right, bottom}}));
    const QRect r = gdi::ToDeviceRect(d.state, left, top, right, bottom);
    // Taking a rectangle away needs an area to start from, so a missing clip is first replaced by
    // the whole device area.
    const QRegion current = d.state.clip ? *d.state.clip : QRegion(gdi::DeviceRect(d));
    d.state.clip = current.subtracted(r);
    return RegionKind(gdi::VisibleRegion(d));
}

int CDC::GetClipBox(RECT* rect) const {
    const Impl& d = *m_impl;
    const QRegion visible = gdi::VisibleRegion(d);
    const QRect b = visible.boundingRect();
    if (rect != nullptr) {
        if (visible.isEmpty()) {
            *rect = RECT{};
        } else {
            // The far corner is computed from width and height because QRect's right() and
            // bottom() name the last pixel inside: left 10 with width 5 has right() 14, while a
            // RECT needs 15. The corners then go to logical units, where top may exceed bottom if
            // y runs up.
            POINT corners[2] = {POINT{b.left(), b.top()},
                                POINT{b.left() + b.width(), b.top() + b.height()}};
            DPtoLP(corners, 2);
            *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        }
    }
    return RegionKind(visible);
}

// Answers -1 for a null argument, 0 when the program has set no clip, leaving the argument
// untouched, and 1 when the clip was copied. The copy is in device pixels and leaves out the
// system clip.
int CDC::GetClipRgn(CRgn* region) const {
    if (region == nullptr) return -1;
    if (!m_impl->state.clip) return 0;
    // Makes the object a region first, so that there is an Impl to receive the clip.
    region->CreateRectRgn(0, 0, 0, 0);
    region->GetImpl().region = *m_impl->state.clip;
    return 1;
}

// Takes a logical point and tests the pixel it maps to, so the answer changes with the mapping as
// well as with the clip.
bool CDC::PtVisible(int x, int y) const {
    const QPoint p = gdi::ToDevice(m_impl->state, x, y);
    return gdi::VisibleRegion(*m_impl).contains(p);
}

bool CDC::RectVisible(const RECT* rect) const {
    if (rect == nullptr) return false;
    const QRect r =
        gdi::ToDeviceRect(m_impl->state, rect->left, rect->top, rect->right, rect->bottom);
    // True as soon as any part of the mapped rectangle is visible; it need not lie wholly inside.
    return gdi::VisibleRegion(*m_impl).intersects(r);
}
