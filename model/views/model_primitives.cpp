/*
 * Draws a geometry model on a device context: background, grid, vertices, edges, mesh, area
 * regions and a movable marker. World points pass through the view into the context's logical
 * units before GDI sees them. Edge strokes work in two ways: with a pen they paint, and with a
 * null pen they carry on from the current position, which lets AreaRegion chain them into a path
 * and turn it into a region. Pens and brushes selected on the way are put back, either one by one
 * or by RestoreDC.
 */
#include "model/views/model_primitives.h"

#include <algorithm>
#include <cmath>

#include "base/math_constants.h"
#include "base/mem_pool.h"
#include "model/model_records.h"
#include "ui/view_palette.h"
#include "views/float_view.h"
#include "views/view_grid.h"

using namespace ModelOnlySpace;

namespace {

// GDI's coordinate range on every axis.
constexpr int kMaxCoordinate = 16383;
// Grid lines are skipped when closer than this many pixels.
constexpr int kMinGridPixels = 5;
// The most lines a grid draws per axis (a guard: the pixel spacing already
// bounds them by the window size).
constexpr long kMaxGridLines = 100000;
// More grid points than this are not drawn (a grid too fine to read).
constexpr long kMaxGridDots = 1000000;
// Walks along contours stop after this many tips (a damaged ring).
constexpr int kMaxContourTips = 1 << 22;

// Logical y may run upwards, which leaves top greater than bottom; callers that inflate or compare
// a box need it ordered.
CRect NormalizedRect(const RECT& r) {
    return CRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom));
}

// Runs `paint` with the context in plain pixels (MM_TEXT, no offsets), the
// point converted from the context's logical units first.
template <class F>
void InDevicePixels(CDC& dc, int x, int y, F paint) {
    POINT p{x, y};
    // Must come before the mapping is reset below, since the conversion uses the context's present
    // mapping.
    dc.LPtoDP(&p);
    dc.SaveDC();
    dc.SetMapMode(MM_TEXT);
    dc.SetWindowOrg(0, 0);
    dc.SetViewportOrg(0, 0);
    // Coordinates are now device pixels, so the shape keeps its size at any zoom. The clip region
    // stays in force.
    paint(p.x, p.y);
    dc.RestoreDC(-1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Palette roles

CPen& PaletteRole::BackgroundPen(CViewPalette& p) { return p.Pen(1); }
CBrush& PaletteRole::BackgroundBrush(CViewPalette& p) { return p.Brush(1); }
// A size unit of 4 gives 5; units of 2 or less give the minimum of 3.
int PaletteRole::MarkSize(const CViewPalette& p) { return std::max(3, p.m_sizeUnit + 1); }
COLORREF PaletteRole::MarkerColour(const CViewPalette& /*p*/) { return RGB(255, 0, 0); }
COLORREF PaletteRole::DropMarkerColour(const CViewPalette& /*p*/) { return RGB(0, 128, 0); }
CPen& PaletteRole::VertexPen(CViewPalette& p) { return p.Pen(19); }
CPen& PaletteRole::SelectedVertexPen(CViewPalette& p) { return p.Pen(8); }
CBrush& PaletteRole::VertexBrush(CViewPalette& p) { return p.Brush(2); }
CBrush& PaletteRole::SelectedVertexBrush(CViewPalette& p) { return p.Brush2(2); }
CPen& PaletteRole::SpacingCirclePen(CViewPalette& p) { return p.Pen(9); }
CPen& PaletteRole::SelectedSpacingCirclePen(CViewPalette& p) { return p.Pen(12); }
CPen& PaletteRole::EdgePen(CViewPalette& p) { return p.Pen(11); }
CPen& PaletteRole::SelectedEdgePen(CViewPalette& p) { return p.Pen(8); }
CPen& PaletteRole::EdgeWithMarksPen(CViewPalette& p) { return p.Pen(15); }
CPen& PaletteRole::MeshPen(CViewPalette& p) { return p.Pen(18); }
CPen& PaletteRole::MeshMarkPen(CViewPalette& p) { return p.Pen(10); }
CPen& PaletteRole::GridPen(CViewPalette& p) { return p.Pen(5); }
CPen& PaletteRole::AxisPen(CViewPalette& p) { return p.Pen(6); }
CBrush& PaletteRole::SelectedAreaBrush(CViewPalette& p) { return p.Brush2(4); }

// ---------------------------------------------------------------------------
// Marker

void DrawDiamondPixels(CDC& dc, int x, int y, int c, COLORREF colour) {
    if (c < 0) return;
    InDevicePixels(dc, x, y, [&](int dx, int dy) {
        // Covers every second pixel of the diamond, as on a chessboard. For c = 1 it sets the
        // left, upper, lower and right neighbours but not the centre; a second call with c - 1
        // fills the gaps.
        for (int i = 0; i <= c; ++i)
            for (int j = 0; j <= c; ++j) dc.SetPixelV(dx - c + i + j, dy + i - j, colour);
    });
}

ModelMarker::ModelMarker(int halfSize, COLORREF colour)
    : m_half(std::max(halfSize, 1)), m_colour(colour) {}

// Has to succeed before the first Show, which saves the screen into this bitmap. False means that
// the memory context or the bitmap could not be made.
bool ModelMarker::Create(CDC& dc) {
    if (!m_memory.CreateCompatibleDC(&dc)) return false;
    // An odd size puts the marker's point on the middle pixel: a half size of 3 gives 7 by 7.
    const int size = 2 * m_half + 1;
    if (!m_bitmap.CreateCompatibleBitmap(&dc, size, size)) return false;
    // A new memory context holds a one-pixel bitmap, which could not store the saved background.
    m_memory.SelectObject(&m_bitmap);
    return true;
}

void ModelMarker::Show(CDC& dc) {
    // Showing a marker twice would save its own pixels as the background, and Hide would then
    // leave it on the screen.
    if (m_x == kNoPosition || m_shown) return;
    const int size = 2 * m_half + 1;
    InDevicePixels(dc, m_x, m_y, [&](int dx, int dy) {
        // The background is saved before anything is drawn over it.
        m_memory.BitBlt(0, 0, size, size, &dc, dx - m_half, dy - m_half, SRCCOPY);
    });
    // The two calls set alternate pixels and together give a solid diamond: a half size of 1 sets
    // 4 + 1 = 5 pixels.
    DrawDiamondPixels(dc, m_x, m_y, m_half, m_colour);
    DrawDiamondPixels(dc, m_x, m_y, m_half - 1, m_colour);
    m_shown = true;
}

// Call this before the picture under the marker changes; otherwise old pixels are copied over the
// new picture.
void ModelMarker::Hide(CDC& dc) {
    if (m_x == kNoPosition || !m_shown) return;
    const int size = 2 * m_half + 1;
    InDevicePixels(dc, m_x, m_y, [&](int dx, int dy) {
        dc.BitBlt(dx - m_half, dy - m_half, size, size, &m_memory, 0, 0, SRCCOPY);
    });
    m_shown = false;
}

void ModelMarker::MoveTo(CDC& dc, int x, int y) {
    if (m_shown && x == m_x && y == m_y) return;
    // Hide works at the stored position, so it has to run before that position is replaced.
    if (m_shown) Hide(dc);
    m_x = x;
    m_y = y;
    Show(dc);
}

// ---------------------------------------------------------------------------
// Background and grid

CPoint ModelPrimitives::ToDevice(FloatPoint p) const { return m_view.WorldToDevice(p.x, p.y); }

void ModelPrimitives::FillBackground(CRgn* region, CBrush& background, CPen& gridPen,
                                     CPen& axisPen) {
    CRect box;
    // Taken before the region narrows the clip, so the box covers the whole visible part and the
    // region then trims the fill. The margin added below covers rounding at the borders.
    m_dc.GetClipBox(&box);
    box = NormalizedRect(box);
    box.InflateRect(2, 2);
    m_dc.SaveDC();
    // Selected after SaveDC, so that RestoreDC also removes this extra clipping.
    if (region != nullptr) m_dc.SelectClipRgn(region, RGN_AND);
    m_dc.SelectStockObject(NULL_PEN);
    m_dc.SelectObject(&background);
    m_dc.SetROP2(R2_COPYPEN);
    // GDI leaves out the right and bottom edges of a rectangle, hence the added 1.
    m_dc.Rectangle(box.left, box.top, box.right + 1, box.bottom + 1);
    DrawGridLines(box, gridPen, axisPen);
    m_dc.RestoreDC(-1);
}

void ModelPrimitives::DrawGridLines(const CRect& deviceBox, CPen& gridPen, CPen& axisPen) {
    // The negated tests also turn away a NaN step. Without a usable grid the axes are not drawn
    // either.
    if (m_grid == nullptr || !(m_grid->stepX > 0.0) || !(m_grid->stepY > 0.0)) return;
    // Rounded down to whole pixels: a step of 0.1 at 49 pixels per unit gives 4, under the minimum
    // of 5, so the dots are left out while the axes still appear.
    const double px = std::floor(m_view.ScaleX() * m_grid->stepX);
    const double py = std::floor(m_view.ScaleY() * m_grid->stepY);
    CRect box = NormalizedRect(deviceBox);
    // Limited before the cast, because a huge step in pixels would not fit an int.
    const int gx = static_cast<int>(std::min(px, 1e6)), gy = static_cast<int>(std::min(py, 1e6));
    // One grid step more on each side, so that snapping the start corner cannot lose the dots at
    // the border.
    box.InflateRect(gx, gy);
    FloatRect w = m_view.DeviceRectToWorld(box);
    w.Normalize();
    const FloatPoint origin = SnapToGrid(*m_grid, FloatPoint{w.x0, w.y0});
    // The product is negative only when the two sides lie on opposite sides of zero.
    const bool axisX = w.x0 * w.x1 < 0.0f;  // the line x = 0 shows
    const bool axisY = w.y0 * w.y1 < 0.0f;
    // The grid and axis pens are XOR pens of the window colour: drawn in
    // XOR they show their colour on the background. A grid line on an axis
    // is left to the axis (two XORs would cancel).
    const int oldRop = m_dc.SetROP2(R2_XORPEN);
    CPen* old = m_dc.SelectObject(&gridPen);
    // The grid shows as a dot at every grid point: lines this close would
    // bury the drawing under them. A dot on an axis is left to the axis.
    if (px >= kMinGridPixels && py >= kMinGridPixels) {
        // With 1.0 to cover and a step of 0.3 this gives ceil(3.33) + 1 = 5 positions; the fifth,
        // at 1.2, is beyond the box and ends the loop.
        const long nx = std::min<long>(
            static_cast<long>(std::ceil((w.x1 - origin.x) / m_grid->stepX)) + 1, kMaxGridLines);
        const long ny = std::min<long>(
            static_cast<long>(std::ceil((w.y1 - origin.y) / m_grid->stepY)) + 1, kMaxGridLines);
        if (nx * ny <= kMaxGridDots) {
            for (long j = 0; j < ny; ++j) {
                // Computed from the origin each time instead of adding up steps, so rounding
                // errors do not pile up along the row.
                const auto y = static_cast<float>(origin.y + j * m_grid->stepY);
                if (y >= w.y1) break;
                const bool onAxisY = axisY && y == 0.0f;
                for (long i = 0; i < nx; ++i) {
                    const auto x = static_cast<float>(origin.x + i * m_grid->stepX);
                    if (x >= w.x1) break;
                    if (onAxisY || (axisX && x == 0.0f)) continue;
                    const CPoint p = m_view.WorldToDevice(x, y);
                    m_dc.MoveTo(p.x, p.y);
                    // LineTo leaves out its end point, so this sets a single pixel.
                    m_dc.LineTo(p.x + 1, p.y);
                }
            }
        }
    }
    m_dc.SelectObject(&axisPen);
    if (axisX) DrawSegment({0.0f, w.y0}, {0.0f, w.y1});
    if (axisY) DrawSegment({w.x0, 0.0f}, {w.x1, 0.0f});
    if (old != nullptr) m_dc.SelectObject(old);
    m_dc.SetROP2(oldRop);
}

void ModelPrimitives::DrawSegment(FloatPoint a, FloatPoint b) {
    const CPoint p = ToDevice(a), q = ToDevice(b);
    if (p == q) return;
    m_dc.MoveTo(p);
    m_dc.LineTo(q);
}

// ---------------------------------------------------------------------------
// Vertices

void ModelPrimitives::PaintNode(const maNode& node, int mode) {
    // Mode 2 paints in the background's colours and so wipes the vertex, mode 1 shows it as
    // selected, and any other mode follows the vertex's own selected flag. The spacing circle
    // follows the mode in the same way, so it is wiped together with its vertex.
    CViewPalette& p = m_palette;
    if (mode == 2) {
        DrawNodeDiamond(node.Point(), PaletteRole::BackgroundPen(p),
                        PaletteRole::BackgroundBrush(p));
    } else if (mode == 1) {
        DrawNodeDiamond(node.Point(), PaletteRole::SelectedVertexPen(p),
                        PaletteRole::SelectedVertexBrush(p));
    } else {
        DrawNodeDiamond(node.Point(), PaletteRole::VertexPen(p),
                        node.HasFlag(FlagSelected) ? PaletteRole::SelectedVertexBrush(p)
                                                   : PaletteRole::VertexBrush(p));
    }
    if (node.HasFlag(FlagUserSpacing) && (m_options & 8)) {
        CPen& pen = mode == 2   ? PaletteRole::BackgroundPen(p)
                    : mode == 1 ? PaletteRole::SelectedSpacingCirclePen(p)
                                : PaletteRole::SpacingCirclePen(p);
        DrawNodeCircle(node.Point(), node.spacing, pen);
    }
}

void ModelPrimitives::DrawNodeDiamond(FloatPoint p, CPen& pen, CBrush& brush) {
    const CPoint c = ToDevice(p);
    // The mark has a fixed size whatever the zoom, unlike the spacing circle, whose radius is a
    // world length.
    const int m = PaletteRole::MarkSize(m_palette);
    const POINT points[4] = {{c.x - m, c.y}, {c.x, c.y - m}, {c.x + m, c.y}, {c.x, c.y + m}};
    CPen* oldPen = m_dc.SelectObject(&pen);
    CBrush* oldBrush = m_dc.SelectObject(&brush);
    m_dc.Polygon(points, 4);
    if (oldBrush != nullptr) m_dc.SelectObject(oldBrush);
    if (oldPen != nullptr) m_dc.SelectObject(oldPen);
}

void ModelPrimitives::DrawNodeCircle(FloatPoint centre, float radius, CPen& pen) {
    const CRect r = m_view.WorldRectToDevice(
        FloatRect{centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius});
    CPen* oldPen = m_dc.SelectObject(&pen);
    // A hollow brush keeps what lies inside the circle visible.
    CGdiObject* oldBrush = m_dc.SelectStockObject(HOLLOW_BRUSH);
    m_dc.Ellipse(r.left, r.top, r.right, r.bottom);
    if (oldBrush != nullptr) m_dc.SelectObject(oldBrush);
    if (oldPen != nullptr) m_dc.SelectObject(oldPen);
}

// ---------------------------------------------------------------------------
// Edges

bool ModelPrimitives::IsUnclippedDC() const {
    // No bounded clip area can contain this point, so a context that reports it visible is not
    // clipping.
    return m_dc.IsPrinting() || m_dc.PtVisible(2147483647, 2147483647);
}

void ModelPrimitives::DrawEdgeStroke(const maEdge& edge, CPen* pen, bool reversed) {
    if (edge.Start() == nullptr || edge.End() == nullptr) return;
    // The names run against the edge: "second" is its start and "first" its end. An unreversed
    // stroke goes from start to end.
    const FloatPoint second = edge.Start()->Point(), first = edge.End()->Point();
    const FloatPoint from = reversed ? first : second;
    const FloatPoint to = reversed ? second : first;
    if (!edge.IsArc()) {
        DrawEdgePolyline(from, to, nullptr, false, pen);
        return;
    }
    if (IsUnclippedDC()) {
        std::vector<FloatPoint> points;
        float s = kNoDefaultSpacing;
        // The finer grid step serves as the default spacing of the curve's points; without a grid
        // there is no default.
        if (m_grid != nullptr) s = static_cast<float>(std::min(m_grid->stepX, m_grid->stepY));
        CollectEdgeMeshPoints(edge, points, s);
        // The points run from the start (second end); reversed walks them
        // backwards from the first end.
        DrawEdgePolyline(from, to, &points, reversed, pen);
        return;
    }
    // With a pen only the visible curve matters, so the direction is ignored. Without one the
    // stroke is part of a path and must run from `from` to `to`.
    if (pen != nullptr) {
        CPen* old = m_dc.SelectObject(pen);
        DrawArcEdge(edge);
        if (old != nullptr) m_dc.SelectObject(old);
        return;
    }
    const float r = std::fabs(edge.radius);
    const FloatRect box{edge.centreX - r, edge.centreY - r, edge.centreX + r, edge.centreY + r};
    // An arc runs counter-clockwise from its start to its end, so walking it backwards means
    // clockwise.
    DrawArcBetween(from, to, box, reversed, nullptr);
}

void ModelPrimitives::DrawEdgePolyline(FloatPoint start, FloatPoint end,
                                       const std::vector<FloatPoint>* points, bool reversed,
                                       CPen* pen) {
    CPen* old = nullptr;
    CPoint last = ToDevice(start);
    // Without a pen the current position must already be at the start: moving there would begin a
    // new figure and break up the path.
    if (pen != nullptr) {
        old = m_dc.SelectObject(pen);
        m_dc.MoveTo(last);
    }
    if (points != nullptr) {
        const std::size_t n = points->size();
        for (std::size_t k = 0; k < n; ++k) {
            const CPoint p = ToDevice((*points)[reversed ? n - 1 - k : k]);
            // Points that fall on the same pixel as the one before add nothing. Reversed order
            // reads from the back: with n = 3 the indices are 2, 1, 0.
            if (p == last) continue;
            m_dc.LineTo(p);
            last = p;
        }
    }
    const CPoint e = ToDevice(end);
    if (e != last) m_dc.LineTo(e);
    if (old != nullptr) m_dc.SelectObject(old);
}

void ModelPrimitives::DrawArcEdge(const maEdge& edge) {
    if (!edge.IsArc() || edge.Start() == nullptr || edge.End() == nullptr) return;
    const float r = std::fabs(edge.radius);
    // Turns away zero, NaN and infinite radii, for which no bounding box can be formed.
    if (!(r > 0.0f) || !std::isfinite(r)) return;
    const FloatRect box{edge.centreX - r, edge.centreY - r, edge.centreX + r, edge.centreY + r};
    DrawArcFromTo(edge.Start()->Point(), edge.End()->Point(), box);
}

void ModelPrimitives::DrawArcBetween(FloatPoint start, FloatPoint end, const FloatRect& box,
                                     bool clockwise, CPen* pen) {
    const CPoint s = ToDevice(start), e = ToDevice(end);
    // Ends that share a pixel draw nothing; Arc would take equal end points for a full ellipse.
    if (s == e) return;
    CPen* old = nullptr;
    if (pen != nullptr) {
        old = m_dc.SelectObject(pen);
        m_dc.MoveTo(s);
    }
    DrawArcPieces(s, e, m_view.WorldRectToDevice(box), !clockwise, true);
    if (old != nullptr) m_dc.SelectObject(old);
}

void ModelPrimitives::DrawArcFromTo(FloatPoint start, FloatPoint end, const FloatRect& box) {
    const CPoint s = ToDevice(start), e = ToDevice(end);
    if (s == e) return;
    m_dc.MoveTo(s);
    DrawArcPieces(s, e, m_view.WorldRectToDevice(box), true, false);
}

// Cuts the arc where it crosses the circle's horizontal and vertical axes and draws it piece by
// piece. With arcTo the pieces join on to the current position, as a path needs; without it each
// piece is placed on its own. A straight line replaces the arc where the circle is degenerate or
// the ends give no usable direction.
void ModelPrimitives::DrawArcPieces(CPoint start, CPoint end, const CRect& deviceBox,
                                    bool counterClockwise, bool arcTo) {
    const CRect box = NormalizedRect(deviceBox);
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double r = (box.right - box.left) / 2.0;
    auto line = [&]() {
        if (arcTo) {
            m_dc.LineTo(end);
        } else {
            m_dc.MoveTo(start);
            m_dc.LineTo(end);
        }
    };
    const CPoint centre(static_cast<int>(std::lround(cx)), static_cast<int>(std::lround(cy)));
    CRect inner = box;
    inner.DeflateRect(2, 2);
    const CRect chord = NormalizedRect(CRect(start.x, start.y, end.x, end.y));
    // False when the box around both ends stays within 2 units of the circle box's border or
    // outside it; the arc is then drawn as its chord.
    const bool reaches = chord.right > inner.left && chord.left < inner.right &&
                         chord.bottom > inner.top && chord.top < inner.bottom;
    // The centre is known to a pixel (the box's right edge is one beyond).
    auto atCentre = [&](CPoint p) {
        // An end at the centre has no direction, so its angle would be meaningless.
        return std::abs(p.x - centre.x) <= 1 && std::abs(p.y - centre.y) <= 1;
    };
    if (atCentre(start) || atCentre(end) || !reaches || !(r > 0.0)) {
        line();
        return;
    }
    m_dc.SetArcDirection(counterClockwise ? AD_COUNTERCLOCKWISE : AD_CLOCKWISE);
    // The axis points passed on the way, in the direction of travel (logical
    // y up, so angles run counter-clockwise as on the screen).
    const double a0 = std::atan2(start.y - cy, start.x - cx);
    const double a1 = std::atan2(end.y - cy, end.x - cx);
    // Brought into the range above 0 up to a full turn. Counter-clockwise from 170 to -170 degrees
    // gives -340, and one turn added makes 20.
    double sweep = counterClockwise ? a1 - a0 : a0 - a1;
    while (sweep <= 0.0) sweep += 2.0 * kPi;
    std::vector<CPoint> list{start};
    // The points at 0, 90, 180 and 270 degrees. In the ordered box the bottom has the larger y, so
    // it belongs to 90 degrees.
    const CPoint axis[4] = {CPoint(box.right, centre.y), CPoint(centre.x, box.bottom),
                            CPoint(box.left, centre.y), CPoint(centre.x, box.top)};
    for (int q = 0; q < 4; ++q) {
        const double angle = q * kPi / 2.0;
        double d = counterClockwise ? angle - a0 : a0 - angle;
        while (d <= 1e-12) d += 2.0 * kPi;
        // From 10 to 100 degrees counter-clockwise the sweep is 90: the point at 90 lies 80 along
        // and is kept, while the one at 180 lies 170 along and is dropped. A start on an axis
        // point counts as a full turn away, so it is not listed twice.
        if (d < sweep) list.emplace_back(axis[q]);
    }
    // Keep the axis points in travel order.
    std::sort(list.begin() + 1, list.end(), [&](const CPoint& p, const CPoint& q) {
        auto along = [&](const CPoint& v) {
            double d = std::atan2(v.y - cy, v.x - cx);
            d = counterClockwise ? d - a0 : a0 - d;
            while (d <= 1e-12) d += 2.0 * kPi;
            return d;
        };
        return along(p) < along(q);
    });
    list.push_back(end);
    for (std::size_t k = 0; k + 1 < list.size(); ++k) {
        const CPoint a = list[k], b = list[k + 1];
        // Arc and ArcTo draw a whole ellipse when both directions coincide, so pieces of 2 units
        // or less are not given to them.
        if (std::abs(a.x - b.x) > 2 || std::abs(a.y - b.y) > 2) {
            if (arcTo) {
                // ArcTo starts from the current position and moves it to the end of the piece; Arc
                // does neither.
                m_dc.ArcTo(box.left, box.top, box.right, box.bottom, a.x, a.y, b.x, b.y);
            } else {
                m_dc.Arc(box.left, box.top, box.right, box.bottom, a.x, a.y, b.x, b.y);
            }
        } else if (a.x != b.x && a.y != b.y) {
            if (!arcTo) m_dc.MoveTo(a);
            m_dc.LineTo(b);
        }
    }
}

// Appends to `points` without clearing it. False means that an end is missing or the edge has no
// segments, and nothing was added.
bool ModelPrimitives::CollectEdgeMeshPoints(const maEdge& edge, std::vector<FloatPoint>& points,
                                            float s) const {
    if (edge.Start() == nullptr || edge.End() == nullptr) return false;
    const int32_t n = edge.GetSegmentCount(s);
    if (n <= 0) return false;
    const maNode& a = *edge.Start();
    const maNode& b = *edge.End();
    // A vertex with a spacing of its own takes precedence over the default passed in.
    const float sStart = a.spacing > 0.0f ? kNoDefaultSpacing : s;
    const float sEnd = b.spacing > 0.0f ? kNoDefaultSpacing : s;
    MemPoolT<FloatPoint> pool(2048);
    edge.CollectMeshNodes(pool, n, sStart, sEnd);
    // The pool is local and goes with this call, so its points are copied out.
    for (const FloatPoint& p : pool) points.push_back(p);
    return true;
}

void ModelPrimitives::DrawEdgeMeshMarks(const maEdge& edge) {
    DrawEdgeStroke(edge, &PaletteRole::EdgeWithMarksPen(m_palette), false);
    std::vector<FloatPoint> points;
    CollectEdgeMeshPoints(edge, points, kNoDefaultSpacing);
    // With option bits 1 and 2 both off, the edge's end vertex gets a mark too if it carries the
    // mesh flag.
    if ((m_options & 3) == 0 && edge.End() != nullptr && edge.End()->HasFlag(FlagMesh)) {
        points.push_back(edge.End()->Point());
    }
    DrawPointMarks(points, PaletteRole::MeshMarkPen(m_palette));
}

void ModelPrimitives::DrawPointMarks(const std::vector<FloatPoint>& points, CPen& pen) {
    // A mark size of 5 gives r = 1, and so a diamond reaching 2 pixels from its centre.
    const int r = std::max(1, PaletteRole::MarkSize(m_palette) / 3);
    CPen* oldPen = m_dc.SelectObject(&pen);
    CGdiObject* oldBrush = m_dc.SelectStockObject(HOLLOW_BRUSH);
    // Setting pixels bypasses the selected pen, so its colour is passed on explicitly.
    const COLORREF colour = pen.Value().colour;
    for (const FloatPoint& p : points) {
        const CPoint c = ToDevice(p);
        // The diamond is measured in device pixels, which are tiny on a printer; the ellipse is in
        // logical units and scales with the page.
        if (m_dc.IsPrinting()) {
            m_dc.Ellipse(c.x - r, c.y - r - 1, c.x + r + 1, c.y + r);
        } else {
            DrawDiamondPixels(m_dc, c.x, c.y, 2 * r, colour);
        }
    }
    if (oldBrush != nullptr) m_dc.SelectObject(oldBrush);
    if (oldPen != nullptr) m_dc.SelectObject(oldPen);
}

// ---------------------------------------------------------------------------
// Areas and regions

CBrush& ModelPrimitives::AreaBrush(const maArea& area, int mode) {
    // The area must have an owner, whose selected flag counts for the area as a whole.
    if (mode == 3 || area.Owner()->HasFlag(FlagSelected)) {
        return PaletteRole::SelectedAreaBrush(m_palette);
    }
    return PaletteRole::BackgroundBrush(m_palette);
}

bool ModelPrimitives::AreaMeetsRect(const maArea& area, const FloatRect& rect) {
    const FloatRect box = area.GetBoundingRect(false, false);
    if (box.IsEmpty()) return false;
    // Boxes that only touch count as meeting. `rect` must be ordered, with x0 <= x1 and y0 <= y1.
    return box.x0 <= rect.x1 && box.x1 >= rect.x0 && box.y0 <= rect.y1 && box.y1 >= rect.y0;
}

maTip* ModelPrimitives::FindCoarseContourTip(maTip* first, float threshold) {
    if (first == nullptr) return nullptr;
    maTip* tip = first;
    for (int guard = 0; guard < kMaxContourTips; ++guard) {
        // Gives the first tip in contour order whose vertex spacing is strictly above the
        // threshold. The walk ends back at the first tip, at a broken link or at the guard, and
        // then gives null.
        if (tip->node != nullptr && tip->node->spacing > threshold) return tip;
        tip = tip->NextOnContour();
        if (tip == nullptr || tip == first) break;
    }
    return nullptr;
}

void ModelPrimitives::FillRegion(CRgn& region, CBrush& brush, bool invert) {
    CRect box;
    m_dc.GetClipBox(&box);
    box = NormalizedRect(box);
    box.InflateRect(2, 2);
    m_dc.SaveDC();
    m_dc.SelectClipRgn(&region, RGN_AND);
    m_dc.SelectStockObject(NULL_PEN);
    m_dc.SelectObject(&brush);
    // Inverting uses XOR, so filling the same region again with the same brush restores the
    // picture.
    m_dc.SetROP2(invert ? R2_XORPEN : R2_COPYPEN);
    m_dc.Rectangle(box.left, box.top, box.right + 1, box.bottom + 1);
    m_dc.RestoreDC(-1);
}

void ModelPrimitives::WholeViewRegion(CRgn& region) {
    const int w = m_view.ClientWidth(), h = m_view.ClientHeight();
    // One client size extra on every side: a client of 800 by 600 gives -800, -600 to 1600, 1200,
    // before the limits below cut it to GDI's range.
    CRect r(-w, -h, 2 * w, 2 * h);
    r.left = std::max<LONG>(r.left, -kMaxCoordinate);
    r.top = std::max<LONG>(r.top, -kMaxCoordinate);
    r.right = std::min<LONG>(r.right, kMaxCoordinate);
    r.bottom = std::min<LONG>(r.bottom, kMaxCoordinate);
    region.CreateRectRgn(r.left, r.top, r.right, r.bottom);
}

// Opens a path that EndPathRegion has to close. Strokes made in between must use no pen, so that
// they join up.
void ModelPrimitives::BeginPathAt(FloatPoint p) {
    m_dc.BeginPath();
    m_dc.MoveTo(ToDevice(p));
}

bool ModelPrimitives::EndPathRegion(CRgn& region) {
    m_dc.EndPath();
    // The conversion uses up the path and follows the fill mode in force at this moment.
    return m_dc.PathToRegion(&region);
}

bool ModelPrimitives::AreaRegion(const maArea& area, CRgn& region) {
    maTip* first = area.ContourTip();
    // Leaves before the fill mode or a path is touched, so a failure here needs no clean-up.
    if (first == nullptr || first->node == nullptr) return false;
    // Alternate filling leaves the inner contours hollow whichever way they run.
    const int oldFill = m_dc.SetPolyFillMode(ALTERNATE);
    BeginPathAt(first->From()->Point());
    auto trace = [&](maTip* start) {
        maTip* tip = start;
        for (int guard = 0; guard < kMaxContourTips && tip != nullptr; ++guard) {
            // Tip 0 runs from the edge's start to its end.
            DrawEdgeStroke(*tip->edge, nullptr, tip->index != 0);
            tip = tip->NextOnContour();
            if (tip == start) break;
        }
        // Joins the last point to the first, which also closes gaps from rounding, and ends the
        // figure so the next contour can start its own.
        m_dc.CloseFigure();
    };
    trace(first);
    // The holes: the contours of the child records.
    if (area.IsTopLevel()) {
        int guard = 0;
        for (const maArea* child = area.next; child != nullptr && guard < kMaxContourTips;
             child = child->next, ++guard) {
            maTip* tip = child->ContourTip();
            // A hole without a usable contour is passed over; the rest of the region is still
            // built.
            if (tip == nullptr || tip->From() == nullptr) continue;
            // Starts a new figure in the same path; without it the outer contour would be linked
            // to the hole.
            m_dc.MoveTo(ToDevice(tip->From()->Point()));
            trace(tip);
        }
    }
    const bool made = EndPathRegion(region);
    // Put back only after the region is made, since the conversion depends on the mode.
    m_dc.SetPolyFillMode(oldFill);
    return made;
}

void ModelPrimitives::DrawAreaMesh(const maArea& area, CPen& pen) {
    // Without a cache there are no mesh edges to draw.
    if (area.cache == nullptr) return;
    CPen* old = m_dc.SelectObject(&pen);
    for (const miEdge& e : area.cache->meshEdges) {
        const miNode* a = e.tips[0].node;
        const miNode* b = e.tips[1].node;
        if (a == nullptr || b == nullptr) continue;
        DrawSegment({a->x, a->y}, {b->x, b->y});
    }
    if (old != nullptr) m_dc.SelectObject(old);
}

CRect ModelPrimitives::WorldRectToDeviceCorners(const FloatRect& rect) const {
    const CPoint a = ToDevice({rect.x0, rect.y0});
    const CPoint b = ToDevice({rect.x1, rect.y1});
    // The corners are not put in order: where device y runs against world y, top and bottom come
    // out swapped, so callers that need an ordered box must normalise it.
    return CRect(a.x, a.y, b.x, b.y);
}
