// Bit blocks of CDC: BitBlt, StretchBlt, StretchDIBits and PatBlt.

#include <algorithm>
#include <cmath>

#include "platform/win/dc.h"
#include "platform/win/gdi_internal.h"
#include "platform/win/gdi_record.h"

namespace {

bool UsesSource(DWORD rop) {
    const unsigned code = (rop >> 16) & 0xFF;
    return ((code >> 2) & 0x33) != (code & 0x33);
}

bool UsesPattern(DWORD rop) {
    const unsigned code = (rop >> 16) & 0xFF;
    return ((code >> 4) & 0x0F) != (code & 0x0F);
}

// The pattern of the selected brush for blits: the colour of each device
// pixel (hatch gaps take the background colour, as blits always do).
struct Pattern {
    bool solid = true;
    QRgb colour = 0;
    QImage tile;
    QPoint origin;

    QRgb At(int x, int y) const {
        if (solid) return colour;
        const int tx = ((x - origin.x()) % 8 + 8) % 8, ty = ((y - origin.y()) % 8 + 8) % 8;
        return tile.pixel(tx, ty);
    }
};

Pattern MakePattern(const CDC::Impl& d, const GdiBrushValue& brush) {
    Pattern p;
    p.origin = QPoint(d.state.brushOrg.x, d.state.brushOrg.y);
    if (brush.style == BS_SOLID || brush.style == BS_NULL) {
        p.colour = gdi::DeviceColour(d, brush.colour);
        return p;
    }
    p.solid = false;
    p.tile = QImage(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool fore = false;
            if (brush.style == BS_PATTERN) {
                fore = (brush.pattern[static_cast<std::size_t>(y)] & (0x80 >> x)) == 0;
            } else {
                switch (brush.hatch) {
                    case HS_HORIZONTAL:
                        fore = y == 7;
                        break;
                    case HS_VERTICAL:
                        fore = x == 7;
                        break;
                    case HS_FDIAGONAL:
                        fore = x == y;
                        break;
                    case HS_BDIAGONAL:
                        fore = x + y == 7;
                        break;
                    case HS_CROSS:
                        fore = x == 7 || y == 7;
                        break;
                    default:
                        fore = x == y || x + y == 7;
                        break;
                }
            }
            COLORREF c = 0;
            if (brush.style == BS_PATTERN)
                c = fore ? d.state.textColour : d.state.bkColour;
            else
                c = fore ? brush.colour : d.state.bkColour;
            p.tile.setPixel(x, y, gdi::DeviceColour(d, c));
        }
    return p;
}

// Combines `block` (already the size of `dest`'s bounds on the surface's
// device pixels, upright) with the surface in `dest` (logical pixels) by the
// ternary operation, the pattern being `brush`. A null block means a
// pattern-only operation. The pattern keeps its logical size: each of its
// dots covers a logical pixel's block of device pixels.
void Combine(CDC& dc, const QRegion& dest, const QImage* block, bool blockMono, COLORREF sourceBk,
             DWORD rop, const GdiBrushValue& brush) {
    CDC::Impl& d = dc.GetImpl();
    if (!dc.HasSurface() || dest.isEmpty()) return;
    const gdi::RasterTarget target = gdi::Target(d);
    const QRegion area = target.visible.intersected(dest);
    if (area.isEmpty()) return;
    const double ratio = target.ratio;
    QImage& image = *target.image;
    const QRegion deviceArea = ScaledRegion(ratio, area).intersected(image.rect());
    const QPoint origin = ScaledRect(ratio, dest.boundingRect()).topLeft();
    const bool destMono = target.mono;
    const bool needPattern = UsesPattern(rop);
    if (needPattern && brush.IsNull()) return;
    const Pattern pattern = needPattern ? MakePattern(d, brush) : Pattern{};
    // The logical pixel of each device column and row (for the pattern).
    auto logical = [ratio](int v) {
        return ratio == 1.0 ? v : static_cast<int>(std::floor((v + 0.5) / ratio));
    };
    // Colour conversions between monochrome and colour blocks.
    const QRgb fore = ToQRgb(d.state.textColour), back = ToQRgb(d.state.bkColour);
    const QRgb sourceBack = ToQRgb(sourceBk) & 0xFFFFFF;
    for (const QRect& r : deviceArea) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            const int by = y - origin.y();
            const QRgb* src = block != nullptr && by >= 0 && by < block->height()
                                  ? reinterpret_cast<const QRgb*>(block->constScanLine(by))
                                  : nullptr;
            if (block != nullptr && src == nullptr) continue;
            const int py = logical(y);
            for (int x = r.left(); x <= r.right(); ++x) {
                QRgb s = 0;
                if (src != nullptr) {
                    const int bx = x - origin.x();
                    if (bx < 0 || bx >= block->width()) continue;
                    s = src[bx] & 0xFFFFFF;
                    if (blockMono && !destMono) {
                        s = (gdi::MonoColour(FromQRgb(s)) != 0 ? back : fore) & 0xFFFFFF;
                    } else if (!blockMono && destMono) {
                        s = s == sourceBack ? 0xFFFFFF : 0;
                    }
                }
                const QRgb p = needPattern ? pattern.At(logical(x), py) & 0xFFFFFF : 0;
                row[x] = 0xFF000000u | gdi::Rop3(p, s, row[x] & 0xFFFFFF, rop);
            }
        }
    }
    DcAccess::Changed(dc, area.boundingRect());
}

// The device corners of a logical rectangle, unordered (their order tells
// whether the mapping flips an axis).
void DeviceCorners(const DcState& s, int x, int y, int w, int h, QPoint& a, QPoint& b) {
    a = gdi::ToDevice(s, x, y);
    b = gdi::ToDevice(s, double(x) + w, double(y) + h);
}

// A copy of the device pixels under a logical rectangle of a surface;
// pixels outside the surface are black.
QImage CopyBlock(const CSurface& s, const QRect& r) {
    return SurfaceImage(s)
        .copy(ScaledRect(s.DevicePixelRatio(), r))
        .convertToFormat(QImage::Format_RGB32);
}

// A block of device pixels as a surface of the logical size at the ratio.
std::shared_ptr<CSurface> ToSurface(const QImage& image, bool mono, double ratio, QSize logical) {
    auto surface = std::make_shared<CSurface>(1, 1, mono ? 1 : 32);
    AdoptSurfaceImage(*surface, image, ratio, logical.width(), logical.height());
    return surface;
}

}  // namespace

bool CDC::StretchDIBits(int x, int y, int width, int height, const CSurface& pixels, DWORD rop,
                        COLORREF sourceBkColour) {
    if (pixels.IsNull()) return false;
    if (m_recording) {
        GdiRecord r(GdiOp::StretchBlt, {POINT{x, y}, POINT{width, height}});
        r.values = {static_cast<int>(rop), static_cast<int>(sourceBkColour & 0xFFFFFF)};
        r.pixels = std::make_shared<CSurface>(pixels);
        OnRecord(r);
    }
    if (!HasSurface()) return true;
    QPoint a, b;
    DeviceCorners(m_impl->state, x, y, width, height, a, b);
    const QRect dest = gdi::DeviceBox(a, b);
    if (dest.isEmpty()) return true;
    QImage block = SurfaceImage(pixels);
    // The block lands on the device pixels of the destination: a block
    // drawn at the surface's ratio (a tool-bar picture, a copy between two
    // windows) keeps every pixel. HALFTONE averages the source pixels that
    // meet in one destination pixel, so that thin lines of a shrunk picture
    // stay whole; the other modes take one source pixel each.
    const QSize deviceSize = ScaledRect(GetSurface()->DevicePixelRatio(), dest).size();
    if (block.size() != deviceSize)
        block = block.scaled(deviceSize, Qt::IgnoreAspectRatio,
                             m_impl->state.stretchMode == HALFTONE ? Qt::SmoothTransformation
                                                                   : Qt::FastTransformation);
    block = block.convertToFormat(QImage::Format_RGB32);
    Combine(*this, QRegion(dest), &block, gdi::IsMono(&pixels), sourceBkColour, rop,
            m_impl->state.brush.data->brush);
    return true;
}

namespace {

// The blits share this: the source block as it lands on the destination
// (mirrored when `stretch` and the two device rectangles run opposite ways
// on an axis), handed to StretchDIBits so that recording and replay see one
// operation.
bool Blit(CDC& dc, int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
          int srcWidth, int srcHeight, DWORD rop, bool stretch) {
    if (!UsesSource(rop)) return dc.PatBlt(x, y, width, height, rop);
    if (source == nullptr || !source->HasSurface()) return false;
    const CDC::Impl& s = source->GetImpl();
    QPoint sa, sb, da, db;
    DeviceCorners(s.state, xSrc, ySrc, srcWidth, srcHeight, sa, sb);
    DeviceCorners(dc.GetImpl().state, x, y, width, height, da, db);
    const QRect from = gdi::DeviceBox(sa, sb);
    const QRect to = gdi::DeviceBox(da, db);
    if (from.isEmpty() || to.isEmpty()) return true;
    PrepareSurfaceRead(s);
    QImage block = CopyBlock(*s.surface, from);
    if (stretch) {
        const bool flipX = (sb.x() - sa.x() < 0) != (db.x() - da.x() < 0);
        const bool flipY = (sb.y() - sa.y() < 0) != (db.y() - da.y() < 0);
        if (flipX || flipY) block = block.mirrored(flipX, flipY);
    }
    const auto pixels =
        ToSurface(block, gdi::IsMono(s.surface), s.surface->DevicePixelRatio(), from.size());
    return dc.StretchDIBits(x, y, width, height, *pixels, rop, s.state.bkColour);
}

}  // namespace

bool CDC::BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop) {
    return Blit(*this, x, y, width, height, source, xSrc, ySrc, width, height, rop, false);
}

bool CDC::StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc,
                     int srcWidth, int srcHeight, DWORD rop) {
    return Blit(*this, x, y, width, height, source, xSrc, ySrc, srcWidth, srcHeight, rop, true);
}

bool CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
    if (m_recording) {
        GdiRecord r(GdiOp::PatBlt, {POINT{x, y}, POINT{width, height}});
        r.values = {static_cast<int>(rop)};
        OnRecord(r);
    }
    if (!HasSurface()) return true;
    QPoint a, b;
    DeviceCorners(m_impl->state, x, y, width, height, a, b);
    Combine(*this, QRegion(gdi::DeviceBox(a, b)), nullptr, false, 0, rop,
            m_impl->state.brush.data->brush);
    return true;
}

void gdi::PatternFill(CDC& dc, const QRegion& area, const GdiBrushValue& brush, DWORD rop) {
    Combine(dc, area, nullptr, false, 0, rop, brush);
}
