#pragma once
// Internal to the window layer: the toolkit objects behind the layer's
// toolkit-free types. Only sources of platform/win include this header;
// nothing outside the layer sees a toolkit type.

#include <QImage>

#include "platform/win/surface.h"

struct CSurface::Impl {
    QImage image;  // QImage::Format_RGB32; null for a null surface
};

// The image behind a surface (null image for a null surface).
inline QImage& SurfaceImage(const CSurface& surface) { return surface.GetImpl().image; }

// Colour conversions between the layer's COLORREF (0x00bbggrr) and the
// toolkit's 0xAARRGGBB pixels.
inline QRgb ToQRgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQRgb(QRgb p) { return RGB(qRed(p), qGreen(p), qBlue(p)); }
