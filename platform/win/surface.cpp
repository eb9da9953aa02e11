#include "platform/win/surface.h"

#include <algorithm>

#include "platform/win/qt_bridge.h"

namespace {

bool SizeAllowed(int width, int height) {
    return width > 0 && height > 0 && width <= CSurface::kMaxSide && height <= CSurface::kMaxSide &&
           std::int64_t{width} * height <= CSurface::kMaxPixels;
}

}  // namespace

CSurface::CSurface() : m_impl(std::make_unique<Impl>()) {}

CSurface::CSurface(int width, int height, int bitsPerPixel) : CSurface() {
    Create(width, height, bitsPerPixel);
}

CSurface::~CSurface() = default;

CSurface::CSurface(const CSurface& other)
    : m_impl(std::make_unique<Impl>(*other.m_impl)), m_bitsPerPixel(other.m_bitsPerPixel) {}

CSurface& CSurface::operator=(const CSurface& other) {
    if (this != &other) {
        *m_impl = *other.m_impl;
        m_bitsPerPixel = other.m_bitsPerPixel;
    }
    return *this;
}

CSurface::CSurface(CSurface&& other) noexcept
    : m_impl(std::make_unique<Impl>()), m_bitsPerPixel(other.m_bitsPerPixel) {
    std::swap(m_impl->image, other.m_impl->image);
}

CSurface& CSurface::operator=(CSurface&& other) noexcept {
    std::swap(m_impl->image, other.m_impl->image);
    m_bitsPerPixel = other.m_bitsPerPixel;
    return *this;
}

bool CSurface::Create(int width, int height, int bitsPerPixel) {
    m_impl->image = QImage();
    if (!SizeAllowed(width, height)) return false;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return false;  // the allocation failed
    image.fill(Qt::white);
    m_impl->image = std::move(image);
    m_bitsPerPixel = bitsPerPixel > 0 ? bitsPerPixel : 32;
    return true;
}

bool CSurface::Resize(int width, int height) {
    if (!SizeAllowed(width, height)) return false;
    if (!IsNull() && width == Width() && height == Height()) return true;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return false;
    image.fill(Qt::white);
    if (!IsNull()) {
        const int w = std::min(width, Width());
        const int h = std::min(height, Height());
        for (int y = 0; y < h; ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(m_impl->image.constScanLine(y)), w,
                        reinterpret_cast<QRgb*>(image.scanLine(y)));
    }
    m_impl->image = std::move(image);
    return true;
}

void CSurface::Destroy() { m_impl->image = QImage(); }

bool CSurface::IsNull() const { return m_impl->image.isNull(); }
int CSurface::Width() const { return m_impl->image.width(); }
int CSurface::Height() const { return m_impl->image.height(); }

COLORREF CSurface::GetPixel(int x, int y) const {
    if (IsNull() || x < 0 || y < 0 || x >= Width() || y >= Height()) return CLR_INVALID;
    return FromQRgb(m_impl->image.pixel(x, y));
}

void CSurface::SetPixel(int x, int y, COLORREF colour) {
    if (IsNull() || x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    m_impl->image.setPixel(x, y, ToQRgb(colour));
}

void CSurface::Fill(COLORREF colour) {
    if (!IsNull()) m_impl->image.fill(ToQRgb(colour));
}

bool CSurface::SamePixels(const CSurface& other) const {
    if (IsNull() || other.IsNull()) return IsNull() && other.IsNull();
    if (Width() != other.Width() || Height() != other.Height()) return false;
    for (int y = 0; y < Height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(m_impl->image.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(other.m_impl->image.constScanLine(y));
        for (int x = 0; x < Width(); ++x)
            if ((a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF)) return false;
    }
    return true;
}
