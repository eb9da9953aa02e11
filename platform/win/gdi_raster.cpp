/*
 * Puts GDI drawing onto an image through raster operations, inside a visible region and at any
 * device-pixel ratio. A RopCanvas writes straight to the image for R2_COPYPEN; for other
 * operations it gathers the drawing in a transparent mask, which Finish combines with the image
 * through Rop2. Such drawing therefore reaches the image only at Finish, which the destructor also
 * runs. PlotLine converts its end points to device pixels, asks a CosmeticDash once per logical
 * pixel whether to draw, and plots squares through the canvas.
 */
#include "platform/win/gdi_raster.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/win/gdi_internal.h"

namespace gdi {

// An unknown `rop` leaves the destination as it was. The complements also set the top byte, so the
// result is cut to 24 bits at the end: R2_NOTCOPYPEN with p = 0x0000FF gives 0xFFFFFF00, returned
// as 0xFFFF00.
std::uint32_t Rop2(std::uint32_t p, std::uint32_t d, int rop) {
    std::uint32_t r = d;
    switch (rop) {
        case R2_BLACK:
            r = 0;
            break;
        case R2_NOTMERGEPEN:
            r = ~(p | d);
            break;
        case R2_MASKNOTPEN:
            r = ~p & d;
            break;
        case R2_NOTCOPYPEN:
            r = ~p;
            break;
        case R2_MASKPENNOT:
            r = p & ~d;
            break;
        case R2_NOT:
            r = ~d;
            break;
        case R2_XORPEN:
            r = p ^ d;
            break;
        case R2_NOTMASKPEN:
            r = ~(p & d);
            break;
        case R2_MASKPEN:
            r = p & d;
            break;
        case R2_NOTXORPEN:
            r = ~(p ^ d);
            break;
        case R2_NOP:
            r = d;
            break;
        case R2_MERGENOTPEN:
            r = ~p | d;
            break;
        case R2_COPYPEN:
            r = p;
            break;
        case R2_MERGEPENNOT:
            r = p | ~d;
            break;
        case R2_MERGEPEN:
            r = p | d;
            break;
        case R2_WHITE:
            r = 0xFFFFFF;
            break;
        default:
            break;
    }
    return r & 0xFFFFFF;
}

// Only bits 16 to 23 of `rop` choose the operation; the low word is ignored. The named cases are
// shortcuts for what the truth table would give: 0xCC has bits 2, 3, 6 and 7 set, exactly those
// with a source bit, so it is `s`.
std::uint32_t Rop3(std::uint32_t p, std::uint32_t s, std::uint32_t d, DWORD rop) {
    const unsigned code = (rop >> 16) & 0xFF;
    std::uint32_t r = 0;
    switch (code) {
        case 0xCC:
            r = s;
            break;
        case 0xEE:
            r = s | d;
            break;
        case 0x88:
            r = s & d;
            break;
        case 0x66:
            r = s ^ d;
            break;
        case 0x33:
            r = ~s;
            break;
        case 0xF0:
            r = p;
            break;
        case 0x5A:
            r = p ^ d;
            break;
        case 0x55:
            r = ~d;
            break;
        case 0x00:
            r = 0;
            break;
        case 0xFF:
            r = 0xFFFFFF;
            break;
        case 0xAA:
            r = d;
            break;
        default:
            // Any other operation from its truth table: bit i of the code is
            // the result for pattern bit (i & 4), source bit (i & 2) and
            // destination bit (i & 1).
            for (unsigned i = 0; i < 8; ++i) {
                if ((code & (1u << i)) == 0) continue;
                // Each set bit adds the pixels whose three inputs match it. Code 0xC0 has bits 6
                // and 7, giving (p & s & ~d) | (p & s & d), which is p & s.
                r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
            }
            break;
    }
    return r & 0xFFFFFF;
}

// ---------------------------------------------------------------------------
// RopCanvas

RopCanvas::RopCanvas(const RasterTarget& target, int rop2, const QRect& bounds)
    : m_target(target), m_rop(rop2) {
    if (m_target.image == nullptr || m_target.image->isNull() || rop2 == R2_NOP) return;
    // The bounding box may still hold pixels outside a region of several rectangles, so the
    // plotting methods also test the region unless it is a single one.
    m_bounds = bounds.intersected(m_target.visible.boundingRect());
    m_device = ScaledRect(m_target.ratio, m_bounds).intersected(m_target.image->rect());
    // Logical and device bounds become empty together, so an area that lies wholly off the image
    // counts as nothing to draw.
    if (m_device.isEmpty()) m_bounds = QRect();
    if (m_bounds.isEmpty()) return;
    m_singleRect = m_target.visible.rectCount() == 1;
    m_deviceVisible = ScaledRegion(m_target.ratio, m_target.visible).intersected(m_device);
}

RopCanvas::~RopCanvas() { Finish(); }

// Opens the painter on first use and hands back the same one until EndPainter. Callers draw in
// logical coordinates. What they draw cannot be observed here, so opening it already counts as
// touching the canvas.
QPainter& RopCanvas::Painter() {
    if (!m_painter) {
        m_touched = true;
        if (m_rop == R2_COPYPEN) {
            m_painter.emplace(m_target.image);
        } else {
            if (!m_mask) {
                m_mask.emplace(m_device.size(), QImage::Format_ARGB32_Premultiplied);
                m_mask->fill(0);
            }
            m_painter.emplace(&*m_mask);
            m_painter->translate(-m_device.topLeft());
        }
        // The clip region is in device pixels, so it must be set after the mask's translation but
        // before the scaling; set later, it would be scaled twice.
        m_painter->setClipRegion(m_deviceVisible);
        if (m_target.ratio != 1.0) m_painter->scale(m_target.ratio, m_target.ratio);
        m_painter->setRenderHint(QPainter::Antialiasing, false);
        m_painter->setRenderHint(QPainter::TextAntialiasing, !m_target.mono);
        m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    return *m_painter;
}

// A painter must not be active while scan lines are written directly, so the plotting methods and
// Finish call this first. The mask is kept, so a painter opened later adds to the same drawing.
void RopCanvas::EndPainter() {
    if (m_painter) {
        m_painter->end();
        m_painter.reset();
    }
}

// Takes device pixels already cut to m_device; there is no check here. Full alpha marks a mask
// pixel as drawn, which tells black ink from an untouched pixel. Plotting a mask pixel twice just
// replaces its colour, so the raster operation still applies once.
void RopCanvas::Put(int x, int y, QRgb colour) {
    colour |= 0xFF000000u;
    if (m_rop == R2_COPYPEN) {
        reinterpret_cast<QRgb*>(m_target.image->scanLine(y))[x] = colour;
        return;
    }
    if (!m_mask) {
        m_mask.emplace(m_device.size(), QImage::Format_ARGB32_Premultiplied);
        m_mask->fill(0);
    }
    // The mask covers only m_device: with that at (10, 20), device pixel (12, 25) lies in mask row
    // 5, column 2.
    reinterpret_cast<QRgb*>(m_mask->scanLine(y - m_device.top()))[x - m_device.left()] = colour;
}

// Takes a logical pixel and fills the whole block of device pixels it covers. The cheap bounds
// test comes before the region search.
void RopCanvas::Plot(int x, int y, QRgb colour) {
    if (!m_bounds.contains(x, y)) return;
    if (!m_singleRect && !m_target.visible.contains(QPoint(x, y))) return;
    EndPainter();
    m_touched = true;
    if (m_target.ratio == 1.0) {
        Put(x, y, colour);
        return;
    }
    const QRect block = ScaledRect(m_target.ratio, QRect(x, y, 1, 1)).intersected(m_device);
    for (int row = block.top(); row <= block.bottom(); ++row)
        for (int column = block.left(); column <= block.right(); ++column) Put(column, row, colour);
}

void RopCanvas::PlotDevice(int x, int y, int side, QRgb colour) {
    const QRect block = QRect(x, y, side, side).intersected(m_device);
    if (block.isEmpty()) return;
    EndPainter();
    for (int row = block.top(); row <= block.bottom(); ++row)
        for (int column = block.left(); column <= block.right(); ++column) {
            if (!m_singleRect && !m_deviceVisible.contains(QPoint(column, row))) continue;
            // Set only once a pixel passes the clip, so that a line hidden entirely makes Finish
            // report nothing changed.
            m_touched = true;
            Put(column, row, colour);
        }
}

QRegion RopCanvas::DeviceRegion(const QRegion& logical) const {
    return ScaledRegion(m_target.ratio, logical).intersected(m_deviceVisible);
}

// Returns the canvas's whole logical bounds when anything was drawn, not the tight extent of the
// drawing. A second call returns an empty rectangle and does not apply the operation again, which
// matters for R2_XORPEN, where a repeat would undo the drawing.
QRect RopCanvas::Finish() {
    if (m_finished) return QRect();
    m_finished = true;
    EndPainter();
    if (!m_touched) return QRect();
    if (m_mask) {
        const int w = m_device.width();
        for (int y = 0; y < m_device.height(); ++y) {
            const auto* mask = reinterpret_cast<const QRgb*>(m_mask->constScanLine(y));
            auto* dst = reinterpret_cast<QRgb*>(m_target.image->scanLine(y + m_device.top())) +
                        m_device.left();
            for (int x = 0; x < w; ++x) {
                if (qAlpha(mask[x]) == 0) continue;
                // Rop2 returns no alpha, so it is put back. With R2_XORPEN, ink 0x00FF00 over
                // 0x00FFFF leaves 0xFF0000FF.
                dst[x] = 0xFF000000u | Rop2(mask[x] & 0xFFFFFF, dst[x] & 0xFFFFFF, m_rop);
            }
        }
    }
    return m_bounds;
}

// ---------------------------------------------------------------------------
// Cosmetic lines

namespace {
// Runs of the cosmetic line styles in pixels: on, off, on, off, ...
constexpr int kDash[] = {18, 6};
// Each table has an even length and ends on a gap, so even positions draw and the pattern can wrap
// to the start. This one repeats after 6 pixels, the others after 24.
constexpr int kDot[] = {3, 3};
constexpr int kDashDot[] = {9, 6, 3, 6};
constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};
}  // namespace

CosmeticDash::CosmeticDash(UINT penStyle) {
    switch (penStyle & PS_STYLE_MASK) {
        case PS_DASH:
            m_runs = kDash;
            m_count = 2;
            break;
        case PS_DOT:
            m_runs = kDot;
            m_count = 2;
            break;
        case PS_DASHDOT:
            m_runs = kDashDot;
            m_count = 4;
            break;
        case PS_DASHDOTDOT:
            m_runs = kDashDotDot;
            m_count = 6;
            break;
        case PS_ALTERNATE:
            // This style has no run table; the count of 1 only keeps Next from treating it as
            // solid.
            m_alternate = true;
            m_count = 1;
            break;
        default:
            break;
    }
    if (m_runs != nullptr) m_left = m_runs[0];
}

// Answers for the current pixel, then advances. The position lives in the object, so passing one
// dash through several lines carries the pattern round their corners. For PS_DOT it gives three
// true, then three false.
bool CosmeticDash::Next() {
    if (m_count == 0) return true;
    if (m_alternate) {
        m_phase = !m_phase;
        return !m_phase;
    }
    const bool on = (m_index % 2) == 0;
    if (--m_left <= 0) {
        m_index = (m_index + 1) % m_count;
        m_left = m_runs[m_index];
    }
    return on;
}

namespace {

// Cuts the segment to the rectangle (Liang-Barsky); false when it misses.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, const QRect& r) {
    // t0 and t1 bound the part of the segment still inside. A negative p means the segment enters
    // across that edge and raises t0; a positive one means it leaves and lowers t1. From x = -10
    // to 30 with the left edge at 0, t = -10 / -40 = 0.25, and the start moves to 0.
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - r.left(), r.right() - x0, y0 - r.top(), r.bottom() - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    // The new start is held back because the new end must still be computed from the old one.
    const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    return true;
}

}  // namespace

// With no `gap` colour, the off pixels keep what lies beneath them. Joined lines can pass `last`
// as false, so that a shared corner is not drawn, or counted by the dash, twice.
void PlotLine(RopCanvas& canvas, QPoint a, QPoint b, bool last, CosmeticDash& dash, QRgb pen,
              std::optional<QRgb> gap) {
    if (canvas.IsEmpty()) return;
    // Differences are taken in 64 bits, since two far-apart int coordinates could overflow an int.
    const std::int64_t logicalSteps =
        std::max(std::llabs(std::int64_t{b.x()} - a.x()), std::llabs(std::int64_t{b.y()} - a.y()));
    if (logicalSteps == 0 && !last) return;
    // The line in device pixels: from the first device pixel of `a` to that
    // of `b`, each step plotting a square as wide as a logical pixel, so
    // that the squares of a line leaving out `b` end where `b`'s begin.
    const double ratio = canvas.Ratio();
    const int side = std::max(1, static_cast<int>(std::lround(ratio)));
    a = QPoint(ScaledCoord(ratio, a.x()), ScaledCoord(ratio, a.y()));
    b = QPoint(ScaledCoord(ratio, b.x()), ScaledCoord(ratio, b.y()));
    const std::int64_t deviceSteps =
        std::max(std::llabs(std::int64_t{b.x()} - a.x()), std::llabs(std::int64_t{b.y()} - a.y()));
    // Device steps per logical pixel: the dash pattern advances once per
    // logical pixel, so dashes keep their length at any ratio.
    const double perPixel =
        logicalSteps > 0 ? static_cast<double>(deviceSteps) / static_cast<double>(logicalSteps)
                         : 1.0;
    // A line far longer than the area it can touch is cut to that area
    // first (so a point mapped far off the surface costs nothing); lines of
    // ordinary length are stepped whole, so their pixels never depend on
    // the clip.
    const QRect& area = canvas.DeviceBounds();
    const std::int64_t span = std::int64_t{area.width()} + area.height();
    const std::int64_t length =
        std::llabs(std::int64_t{b.x()} - a.x()) + std::llabs(std::int64_t{b.y()} - a.y());
    // For an 800 x 600 area the span is 1400, so only lines whose width plus height exceeds 5664
    // device pixels are cut.
    if (length > 4 * span + 64) {
        double x0 = a.x(), y0 = a.y(), x1 = b.x(), y1 = b.y();
        // The margin keeps squares that begin just outside the area but reach into it.
        const int margin = side + 2;
        if (!ClipSegment(x0, y0, x1, y1, area.adjusted(-margin, -margin, margin, margin))) return;
        const QPoint na(static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)));
        const QPoint nb(static_cast<int>(std::lround(x1)), static_cast<int>(std::lround(y1)));
        // A cut end is no longer the real end point, so nothing is left out there.
        if (nb != b) last = true;
        a = na;
        b = nb;
    }
    const int dx = std::abs(b.x() - a.x());
    const int dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1;
    const int sy = a.y() < b.y() ? 1 : -1;
    const std::int64_t steps = std::max(dx, -dy);
    if (steps == 0 && !last) return;
    // The steps plotted: through `b`'s square when `last`, else up to the
    // square before it (at least the first one of a line that moves).
    const std::int64_t count = last ? steps + 1 : std::max<std::int64_t>(1, steps - side + 1);
    int err = dx + dy;
    int x = a.x(), y = a.y();
    std::int64_t pixel = -1;  // the logical pixel the dash has reached
    bool on = true;
    for (std::int64_t i = 0; i < count; ++i) {
        // At two device steps per logical pixel, steps 0 and 1 share one dash answer and step 2
        // asks for the next. Starting `pixel` at -1 makes the first step ask too.
        const auto at = static_cast<std::int64_t>(std::floor(static_cast<double>(i) / perPixel));
        while (pixel < at) {
            on = dash.Next();
            ++pixel;
        }
        if (on) {
            canvas.PlotDevice(x, y, side, pen);
        } else if (gap) {
            canvas.PlotDevice(x, y, side, *gap);
        }
        if (x == b.x() && y == b.y()) break;
        // Both tests use the error from before either update, so one pass can move diagonally. For
        // dx = 4, dy = -2 the points are (0,0), (1,1), (2,1), (3,2), (4,2).
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

// Qt has no alternate-pixel style, so PS_ALTERNATE becomes dotted; styles not listed become solid.
// Qt measures its dashes in pen widths, so they do not match the pixel runs of CosmeticDash.
Qt::PenStyle ToQtPenStyle(UINT style) {
    switch (style & PS_STYLE_MASK) {
        case PS_DASH:
            return Qt::DashLine;
        case PS_DOT:
        case PS_ALTERNATE:
            return Qt::DotLine;
        case PS_DASHDOT:
            return Qt::DashDotLine;
        case PS_DASHDOTDOT:
            return Qt::DashDotDotLine;
        case PS_NULL:
            return Qt::NoPen;
        default:
            return Qt::SolidLine;
    }
}

}  // namespace gdi
