/*
 * Keeps a 32-bit raster with a logical size and a device-pixel ratio, and reads, draws, resizes
 * and copies it. A surface is null, holds an image, or is white on use: sizes and ratio known, but
 * no pixels made. Reading and drawing reach the image through Impl::Pixels(), which makes the
 * white image at the first call, while size queries answer without making it. White images pass
 * the size limits before memory is asked for, and large ones live in a mapping that the image's
 * clean-up callback gives back.
 */
#include "platform/win/surface.h"

#include <sys/mman.h>

#include <QImage>
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/win/qt_bridge.h"

namespace {

// Zero and negative ratios count as 1.0, not as the low end; 0.1 becomes 0.25 and 20 becomes 8.
double ClampRatio(double ratio) {
    if (!(ratio > 0)) return 1.0;  // also NaN
    return std::clamp(ratio, CSurface::kMinRatio, CSurface::kMaxRatio);
}

// The side limit alone does not bound the memory: 32767 by 32767 meets it, yet has nearly four
// times the 268435456 pixels allowed.
bool SizeAllowed(int width, int height) {
    return width > 0 && height > 0 && width <= CSurface::kMaxSide && height <= CSurface::kMaxSide &&
           std::int64_t{width} * height <= CSurface::kMaxPixels;
}

// Whether a logical size at a ratio may have a surface.
bool LogicalSizeAllowed(int width, int height, double ratio) {
    // The logical sides are bounded before they are scaled, then the device size is tested as
    // well: a side of 20000 passes here but is refused at ratio 2, where it becomes 40000. A side
    // that scales down to 0 is refused too.
    if (width <= 0 || height <= 0 || width > CSurface::kMaxSide || height > CSurface::kMaxSide)
        return false;
    return SizeAllowed(ScaledCoord(ratio, width), ScaledCoord(ratio, height));
}

// Pixels of this many bytes and more are mapped on their own.
constexpr std::size_t kOwnMappingBytes = std::size_t{256} << 10;

// Unmapping needs both the address and the length, but the image's clean-up callback gets a single
// pointer; this record carries the two and is deleted by Unmap.
struct Mapping {
    void* start;
    std::size_t bytes;
};

void Unmap(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->start, mapping->bytes);
    delete mapping;
}

// An image of the device size. A large one (a window's store: some 5 MB
// for a maximised document window) has its pixels mapped on their own, so
// that given back they leave the process at once: the C library keeps
// large freed blocks for later ones once it has seen blocks of that size
// freed, and a program that painted hundreds of windows at once and gave
// their stores back kept a gigabyte.
QImage DeviceImage(int width, int height) {
    // Four bytes a pixel: 256 by 256 comes to exactly the threshold and is mapped, 255 by 256 is
    // an ordinary image. Neither way fills the pixels white; WhiteImage does that.
    const auto bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (bytes < kOwnMappingBytes) return QImage(width, height, QImage::Format_RGB32);
    void* start =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return QImage();
    // The image does not own this memory itself: Qt calls Unmap when the last image sharing the
    // pixels goes. The line length of width times 4 leaves no padding, which matches the size
    // mapped.
    return QImage(static_cast<uchar*>(start), width, height, static_cast<qsizetype>(width) * 4,
                  QImage::Format_RGB32, Unmap, new Mapping{start, bytes});
}

// A white device image for a logical size at a ratio; null when refused.
QImage WhiteImage(int width, int height, double ratio) {
    if (!LogicalSizeAllowed(width, height, ratio)) return QImage();
    QImage image = DeviceImage(ScaledCoord(ratio, width), ScaledCoord(ratio, height));
    if (!image.isNull()) image.fill(Qt::white);  // null: the allocation failed
    return image;
}

}  // namespace

// Makes the white image if it is still owed. The flag goes off first, so a failed allocation
// leaves neither flag nor image, which is what IsNull() tests; the logical size is zeroed to agree
// with that.
QImage& CSurface::Impl::Pixels() {
    if (whiteOnUse) {
        whiteOnUse = false;
        image = WhiteImage(width, height, ratio);
        if (image.isNull()) width = height = 0;
    }
    return image;
}

// Replaces the surface's image and ratio but not its bits per pixel, which the caller sets if they
// matter. The conversion is needed because the pixel loops read scan lines as QRgb. A negative
// width or height takes the image's own side.
void AdoptSurfaceImage(CSurface& surface, QImage image, double ratio, int width, int height) {
    CSurface::Impl& d = surface.GetImpl();
    d.whiteOnUse = false;
    d.image = image.convertToFormat(QImage::Format_RGB32);
    d.ratio = ClampRatio(ratio);
    d.width = width >= 0 ? width : d.image.width();
    d.height = height >= 0 ? height : d.image.height();
    if (d.image.isNull()) d.width = d.height = 0;
}

CSurface::CSurface() : m_impl(std::make_unique<Impl>()) {}

CSurface::CSurface(int width, int height, int bitsPerPixel, double devicePixelRatio) : CSurface() {
    Create(width, height, bitsPerPixel, devicePixelRatio);
}

CSurface::~CSurface() = default;

// The image is a QImage, so both surfaces share its pixels until one of them is written to. A
// white-on-use source is copied as such, without making its pixels.
CSurface::CSurface(const CSurface& other)
    : m_impl(std::make_unique<Impl>(*other.m_impl)), m_bitsPerPixel(other.m_bitsPerPixel) {}

CSurface& CSurface::operator=(const CSurface& other) {
    if (this != &other) {
        *m_impl = *other.m_impl;
        m_bitsPerPixel = other.m_bitsPerPixel;
    }
    return *this;
}

// The source gets the fresh Impl in exchange, so it stays usable as a null surface; its methods
// follow m_impl without a check.
CSurface::CSurface(CSurface&& other) noexcept
    : m_impl(std::make_unique<Impl>()), m_bitsPerPixel(other.m_bitsPerPixel) {
    std::swap(*m_impl, *other.m_impl);
}

CSurface& CSurface::operator=(CSurface&& other) noexcept {
    // The source takes over this surface's former image, whose memory is held until the source is
    // changed or destroyed.
    std::swap(*m_impl, *other.m_impl);
    m_bitsPerPixel = other.m_bitsPerPixel;
    return *this;
}

// The old image is let go before the new one is made, so the two are not held together, and a
// refusal leaves a null surface.
bool CSurface::Create(int width, int height, int bitsPerPixel, double devicePixelRatio) {
    *m_impl = Impl{};
    const double ratio = ClampRatio(devicePixelRatio);
    QImage image = WhiteImage(width, height, ratio);
    if (image.isNull()) return false;
    m_impl->image = std::move(image);
    m_impl->width = width;
    m_impl->height = height;
    m_impl->ratio = ratio;
    m_bitsPerPixel = bitsPerPixel > 0 ? bitsPerPixel : 32;
    return true;
}

bool CSurface::CreateWhiteOnUse(int width, int height, int bitsPerPixel, double devicePixelRatio) {
    *m_impl = Impl{};
    const double ratio = ClampRatio(devicePixelRatio);
    if (!LogicalSizeAllowed(width, height, ratio)) return false;
    m_impl->whiteOnUse = true;
    m_impl->width = width;
    m_impl->height = height;
    m_impl->ratio = ratio;
    m_bitsPerPixel = bitsPerPixel > 0 ? bitsPerPixel : 32;
    return true;
}

bool CSurface::Resize(int width, int height) {
    if (!IsNull() && width == Width() && height == Height()) return true;
    // A null surface has no ratio to keep and becomes an ordinary one at 1.0.
    const double ratio = IsNull() ? 1.0 : m_impl->ratio;
    if (m_impl->whiteOnUse) {
        // Every pixel is still white: only the size changes.
        if (!LogicalSizeAllowed(width, height, ratio)) return false;
        m_impl->width = width;
        m_impl->height = height;
        return true;
    }
    QImage image = WhiteImage(width, height, ratio);
    if (image.isNull()) return false;
    if (!IsNull()) {
        // Both images have the same ratio, so device rows and columns line up. Going from 100 by
        // 50 to 80 by 60 at ratio 2 copies 160 by 100 device pixels, and the rows below stay
        // white.
        const int w = std::min(image.width(), m_impl->image.width());
        const int h = std::min(image.height(), m_impl->image.height());
        for (int y = 0; y < h; ++y)
            std::copy_n(reinterpret_cast<const QRgb*>(m_impl->image.constScanLine(y)), w,
                        reinterpret_cast<QRgb*>(image.scanLine(y)));
    }
    m_impl->image = std::move(image);
    m_impl->width = width;
    m_impl->height = height;
    m_impl->ratio = ratio;
    return true;
}

void CSurface::ReleasePixels() {
    // A null surface has to stop here: with the flag set it would no longer count as null.
    if (!HoldsPixels()) return;
    m_impl->image = QImage();
    m_impl->whiteOnUse = true;
}

bool CSurface::HoldsPixels() const { return !m_impl->whiteOnUse && !m_impl->image.isNull(); }

void CSurface::Destroy() { *m_impl = Impl{}; }

bool CSurface::IsNull() const { return m_impl->image.isNull() && !m_impl->whiteOnUse; }
int CSurface::Width() const { return m_impl->width; }
int CSurface::Height() const { return m_impl->height; }
double CSurface::DevicePixelRatio() const { return m_impl->ratio; }
int CSurface::DeviceWidth() const {
    // Without an image the size is computed the way WhiteImage computes it, so asking does not
    // allocate.
    return m_impl->whiteOnUse ? ScaledCoord(m_impl->ratio, m_impl->width) : m_impl->image.width();
}
int CSurface::DeviceHeight() const {
    return m_impl->whiteOnUse ? ScaledCoord(m_impl->ratio, m_impl->height) : m_impl->image.height();
}
int CSurface::DeviceCoord(int v) const { return ScaledCoord(m_impl->ratio, v); }

COLORREF CSurface::GetPixel(int x, int y) const {
    if (IsNull() || x < 0 || y < 0 || x >= Width() || y >= Height()) return CLR_INVALID;
    return GetDevicePixel(DeviceCoord(x), DeviceCoord(y));
}

void CSurface::SetPixel(int x, int y, COLORREF colour) {
    if (IsNull() || x < 0 || y < 0 || x >= Width() || y >= Height()) return;
    // Pixels() has to run before the loop, which uses the image directly. At ratio 2 the logical
    // pixel (3, 1) is the block of columns 6 and 7 in rows 2 and 3.
    const QRect block =
        ScaledRect(m_impl->ratio, QRect(x, y, 1, 1)).intersected(m_impl->Pixels().rect());
    const QRgb pixel = ToQRgb(colour) | 0xFF000000u;
    // QRect's bottom and right are the last row and column inside, hence the <= here and the + 1
    // below. An empty block draws nothing.
    for (int row = block.top(); row <= block.bottom(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(m_impl->image.scanLine(row));
        std::fill(line + block.left(), line + block.right() + 1, pixel);
    }
}

COLORREF CSurface::GetDevicePixel(int x, int y) const {
    if (IsNull() || x < 0 || y < 0 || x >= DeviceWidth() || y >= DeviceHeight()) return CLR_INVALID;
    return FromQRgb(m_impl->Pixels().pixel(x, y));
}

void CSurface::SetDevicePixel(int x, int y, COLORREF colour) {
    if (IsNull() || x < 0 || y < 0 || x >= DeviceWidth() || y >= DeviceHeight()) return;
    m_impl->Pixels().setPixel(x, y, ToQRgb(colour));
}

void CSurface::Fill(COLORREF colour) {
    if (!IsNull()) m_impl->Pixels().fill(ToQRgb(colour));
}

bool CSurface::SamePixels(const CSurface& other) const {
    // Two null surfaces are the same; a null one differs from any other.
    if (IsNull() || other.IsNull()) return IsNull() && other.IsNull();
    if (Width() != other.Width() || Height() != other.Height() ||
        DevicePixelRatio() != other.DevicePixelRatio())
        return false;
    const QImage& mine = m_impl->Pixels();
    const QImage& theirs = other.m_impl->Pixels();
    // The image sizes are compared as well, since an adopted image may have a device size that
    // does not follow from its logical size and ratio, and the loops index both images alike.
    if (mine.size() != theirs.size()) return false;
    for (int y = 0; y < mine.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(mine.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(theirs.constScanLine(y));
        // The top byte holds no colour in this format, so it is masked out.
        for (int x = 0; x < mine.width(); ++x)
            if ((a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF)) return false;
    }
    return true;
}

CSurface CSurface::DevicePixels() const {
    CSurface out;
    if (IsNull()) return out;
    // The explicit copy gives the result pixels of its own; with no size passed, its logical size
    // is the device size.
    AdoptSurfaceImage(out, m_impl->Pixels().copy());
    out.m_bitsPerPixel = m_bitsPerPixel;
    return out;
}

CSurface CSurface::LogicalPixels() const {
    if (IsNull() || m_impl->ratio == 1.0) return *this;
    CSurface out;
    if (!out.Create(Width(), Height(), m_bitsPerPixel)) return out;
    QImage& image = out.m_impl->image;
    for (int y = 0; y < Height(); ++y) {
        // One device pixel stands for the whole logical one, without averaging: at ratio 2,
        // logical row 5 reads device row 10. The minimum keeps the index inside an image smaller
        // than the ratio suggests.
        const auto* from = reinterpret_cast<const QRgb*>(
            m_impl->Pixels().constScanLine(std::min(DeviceCoord(y), DeviceHeight() - 1)));
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < Width(); ++x) to[x] = from[std::min(DeviceCoord(x), DeviceWidth() - 1)];
    }
    return out;
}
