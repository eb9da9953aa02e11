#pragma once
// GdiRecord: one call of a device context as a recording context keeps it,
// enough to replay the call on any context and to write it into a metafile.
// Coordinates are logical units of the recording context at the time of the
// call; region rectangles are device pixels.
//
// What each operation keeps:
//   SetMapMode, SetTextColor, SetBkColor, SetBkMode, SetROP2,
//   SetPolyFillMode, SetStretchBltMode, SetTextAlign, SetArcDirection,
//   RestoreDC                      values[0] the new value (level)
//   SetWindowOrg/Ext, SetViewportOrg/Ext, SetBrushOrg, MoveTo, LineTo
//                                  points[0]
//   SelectPen / SelectBrush / SelectFont
//                                  pen / brush / font, stockId (-1 if none)
//   SelectClipRgn                  values {mode, has region}, rects
//   IntersectClipRect, ExcludeClipRect, Rectangle, Ellipse, InvertRect,
//   DrawFocusRect                  points {top-left, bottom-right}
//   RoundRect                      the same, values {corner width, height}
//   Arc, ArcTo, Pie, Chord         points {box corners, start, end}
//   Polyline, PolylineTo, Polygon  points
//   PolyPolygon                    points, values = the polygons' counts
//   SetPixel                       points[0], values[0] the colour
//   FillRect, FrameRect            points {corners}, brush
//   FillRgn, PaintRgn, InvertRgn   rects (PaintRgn with the current brush)
//   FrameRgn                       rects, brush, values {width, height}
//   SelectClipPath                 values[0] the mode
//   PatBlt                         points {(x, y), (width, height)},
//                                  values[0] the raster operation
//   StretchBlt                     points {(x, y), (width, height)},
//                                  values {raster operation, source
//                                  background colour}, pixels: the source
//                                  block as it lands on the destination,
//                                  upright (monochrome when its depth is 1);
//                                  BitBlt, StretchBlt and StretchDIBits all
//                                  record this and replay as StretchDIBits
//   ExtTextOut                     points {(x, y)[, rect corners]}, text,
//                                  values {options, has rect, has dx,
//                                  dx...}
//   SaveDC, BeginPath, EndPath, AbortPath, CloseFigure, FillPath,
//   StrokePath, StrokeAndFillPath  nothing

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/gdi_objects.h"

class CSurface;

enum class GdiOp : std::uint16_t {
    SaveDC,
    RestoreDC,
    SetMapMode,
    SetWindowOrg,
    SetWindowExt,
    SetViewportOrg,
    SetViewportExt,
    SetTextColor,
    SetBkColor,
    SetBkMode,
    SetROP2,
    SetPolyFillMode,
    SetStretchBltMode,
    SetTextAlign,
    SetArcDirection,
    SetBrushOrg,
    SelectPen,
    SelectBrush,
    SelectFont,
    SelectClipRgn,
    IntersectClipRect,
    ExcludeClipRect,
    MoveTo,
    LineTo,
    Polyline,
    PolylineTo,
    Polygon,
    PolyPolygon,
    Rectangle,
    RoundRect,
    Ellipse,
    Arc,
    ArcTo,
    Pie,
    Chord,
    SetPixel,
    FillRect,
    FrameRect,
    InvertRect,
    DrawFocusRect,
    FillRgn,
    FrameRgn,
    InvertRgn,
    PaintRgn,
    BeginPath,
    EndPath,
    AbortPath,
    CloseFigure,
    FillPath,
    StrokePath,
    StrokeAndFillPath,
    SelectClipPath,
    PatBlt,
    StretchBlt,
    ExtTextOut,
};

// The name of an operation ("LineTo"), for test output and diagnostics.
const char* GdiOpName(GdiOp op);

struct GdiRecord {
    GdiOp op = GdiOp::SaveDC;
    std::vector<POINT> points;
    std::vector<int> values;
    std::string text;
    GdiPenValue pen;
    GdiBrushValue brush;
    LOGFONT font;
    int stockId = -1;
    std::vector<RECT> rects;
    std::shared_ptr<const CSurface> pixels;

    GdiRecord() = default;
    explicit GdiRecord(GdiOp o) : op(o) {}
    GdiRecord(GdiOp o, std::vector<POINT> p) : op(o), points(std::move(p)) {}
    GdiRecord(GdiOp o, int value) : op(o), values{value} {}
    int Value(std::size_t i) const { return i < values.size() ? values[i] : 0; }
};
