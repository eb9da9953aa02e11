#pragma once
// The drawing primitives of the model editor's pictures: the background
// with the user grid, vertex marks and spacing circles, edges as lines,
// arcs (split at quadrant boundaries on the screen, polylines through their
// mesh points where the device cannot clip arcs), mesh marks along edges,
// area fills through regions, and the diamond marker that saves and
// restores the pixels under it.
//
// Coordinates are world units turned into logical pixels by the view's
// mapping (float_view.h). Pens and brushes come from the current drawing
// palette by role (PaletteRole below).

#include <vector>

#include "base/geometry.h"
#include "platform/win/dc.h"
#include "platform/win/gdi_objects.h"

class CFloatView;
class CViewPalette;
struct ViewGrid;

namespace ModelOnlySpace {
struct maNode;
struct maEdge;
struct maTip;
struct maArea;
}  // namespace ModelOnlySpace

// The entries of the drawing palette by what the model picture uses them
// for.
struct PaletteRole {
    static CPen& BackgroundPen(CViewPalette& p);
    static CBrush& BackgroundBrush(CViewPalette& p);
    static int MarkSize(const CViewPalette& p);
    static COLORREF MarkerColour(const CViewPalette& p);
    static COLORREF DropMarkerColour(const CViewPalette& p);
    static CPen& VertexPen(CViewPalette& p);
    static CPen& SelectedVertexPen(CViewPalette& p);
    static CBrush& VertexBrush(CViewPalette& p);
    static CBrush& SelectedVertexBrush(CViewPalette& p);
    static CPen& SpacingCirclePen(CViewPalette& p);
    static CPen& SelectedSpacingCirclePen(CViewPalette& p);
    static CPen& EdgePen(CViewPalette& p);
    static CPen& SelectedEdgePen(CViewPalette& p);
    static CPen& EdgeWithMarksPen(CViewPalette& p);
    static CPen& MeshPen(CViewPalette& p);
    static CPen& MeshMarkPen(CViewPalette& p);
    static CPen& GridPen(CViewPalette& p);
    static CPen& AxisPen(CViewPalette& p);
    static CBrush& SelectedAreaBrush(CViewPalette& p);
};

// The diamond marker: shows a filled diamond of half size m at a device
// point, keeping the (2m + 1)-square of pixels under it to put back.
class ModelMarker {
  public:
    static constexpr int kNoPosition = 2147483647;

    // Half size from the palette's mark size; colour the palette's marker
    // colour unless one is given.
    explicit ModelMarker(int halfSize, COLORREF colour);
    ~ModelMarker() = default;

    // The saving context and bitmap, compatible with `dc`.
    bool Create(CDC& dc);
    void Show(CDC& dc);
    void Hide(CDC& dc);
    // Moves the marker (hiding it at its old place first); asking for the
    // point where it shows does nothing.
    void MoveTo(CDC& dc, int x, int y);
    void Forget() {
        m_x = m_y = kNoPosition;
        m_shown = false;
    }

    bool IsShown() const { return m_shown; }
    CPoint Position() const { return CPoint(m_x, m_y); }

  private:
    bool m_shown = false;
    int m_x = kNoPosition;
    int m_y = kNoPosition;
    CDC m_memory;
    CBitmap m_bitmap;
    int m_half;
    COLORREF m_colour;
};

// A checkered diamond of half-diagonal c around (x, y): the pixels
// (x − c + i + j, y + i − j) for i, j in 0..c. Drawing c and c − 1 fills it.
void DrawDiamondPixels(CDC& dc, int x, int y, int c, COLORREF colour);

class ModelPrimitives {
  public:
    ModelPrimitives(const CFloatView& view, CDC& dc, CViewPalette& palette)
        : m_view(view), m_dc(dc), m_palette(palette) {}

    // The user grid drawn by DrawGridLines (none: no grid).
    void SetGrid(const ViewGrid* grid) { m_grid = grid; }
    // View options: 1 and 2 the mesh layers, 4 mesh marks on edges, 8
    // spacing circles.
    void SetOptions(int options) { m_options = options; }

    // ---- Background and grid ----
    void FillBackground(CRgn* region, CBrush& background, CPen& gridPen, CPen& axisPen);
    // Grid lines only where their spacing is 5 pixels or more; the axes
    // through 0 always.
    void DrawGridLines(const CRect& box, CPen& gridPen, CPen& axisPen);
    void DrawSegment(FloatPoint a, FloatPoint b);

    // ---- Vertices ----
    // Mode 0 normal, 1 selected, 2 erase.
    void PaintNode(const ModelOnlySpace::maNode& node, int mode);
    void DrawNodeDiamond(FloatPoint p, CPen& pen, CBrush& brush);
    void DrawNodeCircle(FloatPoint centre, float radius, CPen& pen);

    // ---- Edges ----
    void DrawEdgeStroke(const ModelOnlySpace::maEdge& edge, CPen* pen, bool reversed);
    void DrawEdgePolyline(FloatPoint start, FloatPoint end, const std::vector<FloatPoint>* points,
                          bool reversed, CPen* pen);
    void DrawArcEdge(const ModelOnlySpace::maEdge& edge);
    void DrawArcBetween(FloatPoint start, FloatPoint end, const FloatRect& box, bool clockwise,
                        CPen* pen);
    void DrawArcFromTo(FloatPoint start, FloatPoint end, const FloatRect& box);
    // Appends the edge's inner mesh points for spacing s (kNoDefaultSpacing:
    // the vertices' own); answers whether it has any segments.
    bool CollectEdgeMeshPoints(const ModelOnlySpace::maEdge& edge, std::vector<FloatPoint>& points,
                               float s) const;
    void DrawEdgeMeshMarks(const ModelOnlySpace::maEdge& edge);
    void DrawPointMarks(const std::vector<FloatPoint>& points, CPen& pen);
    // Whether the context cannot clip arcs (printers and recordings).
    bool IsUnclippedDC() const;

    // ---- Areas and regions ----
    CBrush& AreaBrush(const ModelOnlySpace::maArea& area, int mode);
    static bool AreaMeetsRect(const ModelOnlySpace::maArea& area, const FloatRect& rect);
    static ModelOnlySpace::maTip* FindCoarseContourTip(ModelOnlySpace::maTip* first,
                                                       float threshold);
    void FillRegion(CRgn& region, CBrush& brush, bool invert);
    void WholeViewRegion(CRgn& region);
    void BeginPathAt(FloatPoint p);
    bool EndPathRegion(CRgn& region);
    // The area's contour as a region (a path through its edges).
    bool AreaRegion(const ModelOnlySpace::maArea& area, CRgn& region);
    // The mesh edges of a meshed area.
    void DrawAreaMesh(const ModelOnlySpace::maArea& area, CPen& pen);
    CRect WorldRectToDeviceCorners(const FloatRect& rect) const;

  private:
    CPoint ToDevice(FloatPoint p) const;
    void DrawArcPieces(CPoint start, CPoint end, const CRect& box, bool counterClockwise,
                       bool arcTo);

    const CFloatView& m_view;
    CDC& m_dc;
    CViewPalette& m_palette;
    const ViewGrid* m_grid = nullptr;
    int m_options = 0;
};
