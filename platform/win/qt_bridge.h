#pragma once
// Internal to the window layer: the toolkit objects behind the layer's
// toolkit-free types. Only sources of platform/win include this header;
// nothing outside the layer sees a toolkit type.

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "platform/win/surface.h"

struct CSurface::Impl {
    // Device pixels, QImage::Format_RGB32; null for a null surface, and while
    // `whiteOnUse` holds: then Pixels() makes them white at the logical size
    // and ratio. Every reader and writer of the pixels goes through Pixels().
    QImage image;
    int width = 0;  // logical size
    int height = 0;
    double ratio = 1.0;  // device pixels per logical pixel
    bool whiteOnUse = false;

    // The device pixels, made first when they wait (a null image when their
    // memory cannot be had: the surface is then null).
    QImage& Pixels();
};

// The image behind a surface (device pixels; null image for a null surface).
inline QImage& SurfaceImage(const CSurface& surface) { return surface.GetImpl().Pixels(); }

// Makes the surface hold `image` (converted to 32 bits) as device pixels of
// a logical size at a ratio; by default the image's own size at ratio 1.
void AdoptSurfaceImage(CSurface& surface, QImage image, double ratio = 1.0, int width = -1,
                       int height = -1);

// The device coordinate where logical coordinate `v` begins at `ratio`
// (rounded half up, so logical pixels tile the device without gaps).
inline int ScaledCoord(double ratio, int v) {
    if (ratio == 1.0) return v;
    constexpr double kLimit = 1 << 30;
    return static_cast<int>(std::clamp(std::floor(v * ratio + 0.5), -kLimit, kLimit));
}

// A logical rectangle as the device rectangle its pixels cover.
inline QRect ScaledRect(double ratio, const QRect& r) {
    if (ratio == 1.0 || r.isEmpty()) return r;
    const int l = ScaledCoord(ratio, r.left()), t = ScaledCoord(ratio, r.top());
    return QRect(l, t, ScaledCoord(ratio, r.left() + r.width()) - l,
                 ScaledCoord(ratio, r.top() + r.height()) - t);
}

// A logical region as the device region its pixels cover.
inline QRegion ScaledRegion(double ratio, const QRegion& region) {
    if (ratio == 1.0 || region.isEmpty()) return region;
    QRegion out;
    for (const QRect& r : region) out += ScaledRect(ratio, r);
    return out;
}

// The device-pixel ratio of what a painter paints on (1 without a device).
inline double PainterRatio(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    const double ratio = device != nullptr ? device->devicePixelRatioF() : 1.0;
    return std::clamp(ratio > 0 ? ratio : 1.0, CSurface::kMinRatio, CSurface::kMaxRatio);
}

// Shows a surface with its top left at a logical point of the painter's
// device (the device image at the painter's scale, logical size kept).
inline void DrawSurface(QPainter& painter, const QPoint& at, const CSurface& surface) {
    if (surface.IsNull()) return;
    painter.drawImage(QRectF(at.x(), at.y(), surface.Width(), surface.Height()),
                      SurfaceImage(surface), QRectF(SurfaceImage(surface).rect()));
}

// Colour conversions between the layer's COLORREF (0x00bbggrr) and the
// toolkit's 0xAARRGGBB pixels.
inline QRgb ToQRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQRgb(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }
