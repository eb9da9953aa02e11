#pragma once
// Internal to the window layer: the pixel work of one drawing call.
//
// A RopCanvas takes the pixels of one call. In R2_COPYPEN it paints straight
// onto the surface; in any other raster operation it paints the call into a
// mask first (the pen and brush colours, nothing where the call leaves a
// pixel alone) and then combines every painted pixel once with the surface,
// so an XOR call drawn twice restores the surface exactly whatever the
// shape's overlaps. Shapes are never antialiased.
//
// Callers speak the context's device pixels, which are the surface's
// logical pixels; on a surface of another device-pixel ratio the canvas
// draws at the surface's own resolution (its painter is scaled, a logical
// pixel plotted fills its block of device pixels, and PlotLine steps through
// device pixels with a pen as wide as one logical pixel).

#include <QPainter>
#include <QPolygon>
#include <QRect>
#include <QRegion>
#include <optional>

#include "platform/win/gdi_defs.h"

class QImage;

namespace gdi {

// Where one call draws: the image and its visible part (the clip regions
// within the image). `mono`: the surface is monochrome, so every colour is
// drawn as black or white.
struct RasterTarget {
    QImage* image = nullptr;  // device pixels
    QRegion visible;          // logical pixels
    bool mono = false;
    double ratio = 1.0;  // device pixels per logical pixel
};

class RopCanvas {
  public:
    // `bounds`: logical pixels the call may touch (clipped here).
    RopCanvas(const RasterTarget& target, int rop2, const QRect& bounds);
    ~RopCanvas();
    RopCanvas(const RopCanvas&) = delete;
    RopCanvas& operator=(const RopCanvas&) = delete;

    // Whether nothing of the call can show.
    bool IsEmpty() const { return m_bounds.isEmpty(); }
    const QRect& Bounds() const { return m_bounds; }
    // The bounds in the surface's device pixels, and the ratio.
    const QRect& DeviceBounds() const { return m_device; }
    double Ratio() const { return m_target.ratio; }
    // A painter in logical coordinates, clipped, without antialiasing.
    QPainter& Painter();
    // One logical pixel (every device pixel of it; clipped).
    void Plot(int x, int y, QRgb colour);
    // A square of `side` device pixels with its top left at a device pixel
    // (clipped).
    void PlotDevice(int x, int y, int side, QRgb colour);
    // The visible part of a logical area, in device pixels.
    QRegion DeviceRegion(const QRegion& logical) const;
    // Combines the mask with the surface; answers the logical bounds touched
    // (empty when nothing was). Called by the destructor when not before.
    QRect Finish();

  private:
    void EndPainter();
    void Put(int x, int y, QRgb colour);

    RasterTarget m_target;
    int m_rop;
    QRect m_bounds;
    QRect m_device;
    QRegion m_deviceVisible;
    bool m_singleRect = false;
    std::optional<QImage> m_mask;
    std::optional<QPainter> m_painter;
    bool m_touched = false;
    bool m_finished = false;
};

// The dash state of a cosmetic line: it runs on across the segments of one
// call, as the pattern of a polyline does.
class CosmeticDash {
  public:
    explicit CosmeticDash(UINT penStyle);
    // Whether the next pixel is drawn (in the pen colour) or a gap.
    bool Next();
    bool IsSolid() const { return m_count == 0; }

  private:
    const int* m_runs = nullptr;
    int m_count = 0;
    int m_index = 0;
    int m_left = 0;
    bool m_alternate = false;
    bool m_phase = true;
};

// A one-pixel line from `a` to `b` (logical pixels), without `b` unless
// `last`. Gaps of a dashed line take `gap` when given (opaque background).
// On a surface of ratio r the line is stepped through device pixels and is
// r device pixels wide; its dashes keep their logical lengths.
void PlotLine(RopCanvas& canvas, QPoint a, QPoint b, bool last, CosmeticDash& dash, QRgb pen,
              std::optional<QRgb> gap);

// The toolkit pen style closest to a PS_ line style (curves of cosmetic
// pens, dashes of geometric pens).
Qt::PenStyle ToQtPenStyle(UINT style);

}  // namespace gdi
