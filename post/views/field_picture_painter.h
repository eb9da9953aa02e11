#pragma once
// FieldPicturePainter: paints what a picture builder hands over (the
// general family's BuildFieldPicture, the AC family's BuildAcFieldPicture)
// into a drawing context prepared by a field view: level polygons and
// whole-block fills in the level colours of the palette's scale, mesh
// lines, isolines, arrows and model edges in the palette's pens. The view
// gives the mapping of world points to the nearest pixel boundary and the
// size of one pixel in world units. A family with several kinds of line
// overrides the pen choices (the layer of the block being drawn is known
// from BeginBlock).

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/win/dc.h"
#include "post/field_render_picture.h"
#include "ui/view_palette.h"

namespace ShowSpace {

class FieldPicturePainter : public FieldPictureSink {
  public:
    // `toDevice` maps a world point; `worldPerPixel` is one device pixel in
    // world units (for the arrows' heads).
    FieldPicturePainter(std::function<CPoint(float, float)> toDevice, double worldPerPixel, CDC& dc,
                        CViewPalette& palette, int levels);
    ~FieldPicturePainter() override;

    void BeginBlock(int layer, const PostBlock& block) override;
    void FillBlock(const PostBlock& block, int level,
                   const std::vector<FloatPoint>& boundary) override;
    void FillLevelPolygon(const LevelPolygon& polygon) override;
    void MeshLine(FloatPoint a, FloatPoint b) override;
    void Isoline(const IsolineSegment& s) override;
    void Arrow(FloatPoint base, FloatPoint vector) override;
    void ModelEdge(const PostEdge& edge, const std::vector<FloatPoint>& polyline) override;

  protected:
    // The layer announced last.
    int Layer() const { return m_layer; }
    CViewPalette& Palette() { return m_palette; }
    virtual CPen& IsolinePen();
    virtual CPen& VectorPen();

  private:
    CBrush* LevelBrush(int level);
    void Select(CPen* pen, CBrush* brush);
    void Line(CPen& pen, FloatPoint a, FloatPoint b);
    CPoint ToDevice(float x, float y) const { return m_toDevice(x, y); }

    std::function<CPoint(float, float)> m_toDevice;
    CDC& m_dc;
    CViewPalette& m_palette;
    ColourScale m_scale;
    int m_levels;
    double m_penWorld = 0.0;
    int m_layer = 0;
    CPen m_nullPen;
    std::vector<std::pair<COLORREF, std::unique_ptr<CBrush>>> m_headBrushes;
    std::vector<std::unique_ptr<CBrush>> m_brushes;
    CPen* m_pen = nullptr;
    CBrush* m_brush = nullptr;
    CPen* m_oldPen = nullptr;
    CBrush* m_oldBrush = nullptr;
};

}  // namespace ShowSpace
