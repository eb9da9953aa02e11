#pragma once
// The field picture of a results document as plain geometry: the colour map
// of one local quantity in colour levels (whole blocks of one level, else
// the colour bands of each triangle), the mesh, the isolines of quantity 0,
// the vector arrows of one of the two field vectors on a regular grid and
// the model's boundary lines, block by block in the document's block order.
// BuildFieldPicture walks the solved blocks and hands every piece to a sink;
// the field window's sink paints them into its device context (level
// colours from LevelColor, arrows shaped by MakeArrowShape with the pen's
// width), the recorder keeps them for tests and exports.
//
// Everything is in world (display length) units. Layers are drawn in this
// order: colour map, mesh, isolines, vectors, model edges; within each layer
// the blocks in array order. The drawing can be stopped between blocks
// (the window polls Escape there).
//
// Runs on the GUI thread: it makes each block the document's current block
// and rebuilds the shared boundary array, as every evaluation does.
//
// `BuildFieldPicture` walks the solved blocks (colour map with whole-block fills, mesh, isolines,
// vectors on the grid, model boundary lines) into a `FieldPictureSink` (`FieldPictureRecorder`
// keeps everything); `MakePictureRequest` from `PictureSettings`; `PictureStatus` reports refused
// steps and stops.

#include <cstdint>
#include <functional>
#include <vector>

#include "base/geometry.h"
#include "post/field_levels.h"

namespace ShowSpace {

class ShowDoc;
struct PostBlock;
struct PostEdge;

struct PictureSettings;

// What to draw: the view's layers and picture settings.
struct FieldPictureRequest {
    int layers = 0;          // PictureLayer bits (post/picture_settings.h)
    int colourQuantity = 0;  // local code 0-18
    int vectorKind = 0;      // 0 the field vector (code 1), 1 the second vector (code 4)
    int levelCount = 20;     // n
    double rangeMin = 0.0;   // the colour quantity's range
    double rangeMax = 1.0;
    double isolineStep = 1.0;  // units of quantity 0
    double vectorStep = 1.0;   // grid step g, world units
    double vectorScale = 1.0;  // grid steps per unit of the vector's value
    // The visible world rectangle; empty draws every block.
    FloatRect visible;
    // Polled before every block; true stops the whole drawing.
    std::function<bool()> stop;
};

enum class PictureStatus {
    Ok,
    Stopped,          // the stop poll answered true
    BadQuantity,      // colour quantity outside 0-18: no colour map
    TooManyLevels,    // more colour levels than kMaxPictureLevels: no colour map
    BadIsolineStep,   // isoline step not a positive number: no isolines
    TooManyIsolines,  // the step would give more lines than a picture can hold
    BadVectorStep,    // grid step or scale not a positive number: no vectors
    TooManyArrows,    // the grid step would give more arrows than a picture can hold
};

// The request of a view: its layers, colour quantity (and that quantity's
// range from the settings), vector kind, level count, steps and scale, and
// the visible rectangle.
FieldPictureRequest MakePictureRequest(const PictureSettings& settings, int layers,
                                       int colourQuantity, int vectorKind,
                                       const FloatRect& visible);

// A plain English text for the status (for the status bar or a message).
const char* PictureStatusText(PictureStatus status);

// The most isolines one picture draws over the document's range of
// quantity 0, and the most vector grid nodes it tests.
inline constexpr double kMaxIsolineValues = 10000.0;
inline constexpr double kMaxVectorGridNodes = 1.0e6;
// The most colour levels a colour map draws (a triangle meets at most all
// of them; the settings allow far fewer).
inline constexpr int kMaxPictureLevels = 4096;

// Receives the picture. Blocks come in order; `BeginBlock` announces each
// block of each layer before its pieces.
class FieldPictureSink {
  public:
    virtual ~FieldPictureSink() = default;
    virtual void BeginBlock(int layer, const PostBlock& block) {
        (void)layer;
        (void)block;
    }
    // The whole block (its boundary polygon, in ring order) in one level;
    // level -1: the window colour (a single block drawn without colour map).
    virtual void FillBlock(const PostBlock& block, int level,
                           const std::vector<FloatPoint>& boundary) = 0;
    // One colour band of one triangle.
    virtual void FillLevelPolygon(const LevelPolygon& polygon) = 0;
    virtual void MeshLine(FloatPoint a, FloatPoint b) = 0;
    virtual void Isoline(const IsolineSegment& segment) = 0;
    // An arrow from `base` along `vector` (already times scale x g).
    virtual void Arrow(FloatPoint base, FloatPoint vector) = 0;
    // A boundary line of the model: start vertex, interior nodes, end vertex.
    virtual void ModelEdge(const PostEdge& edge, const std::vector<FloatPoint>& polyline) = 0;
};

// Draws the whole picture (block null: every solved block, then the model
// edges) or one block (nothing when it is not solved or lies outside the
// visible rectangle; without colour map it is filled with the window
// colour). Returns Ok, or the first reason a layer was left out or the
// drawing stopped; the other layers are still drawn.
//
// The colour map skips blocks where its quantity is not offered. In an
// axisymmetric magnetic document the colour bands of quantity 0 and all
// isolines are interpolated in (x, y^2), where the flux is linear. Arrows
// are the Cartesian components of the field vector (kind 0) or the second
// vector (kind 1) at grid nodes inside a triangle (a node on an edge
// shared by two triangles belongs to one of them), whatever the display's
// coordinates mode.

PictureStatus BuildFieldPicture(ShowDoc& doc, const FieldPictureRequest& request,
                                FieldPictureSink& sink, PostBlock* block = nullptr);

// The grid origin of the vector layer: the extent's lower-left corner less
// 0.50001 g in x and y (so that grid nodes never fall on the extent's
// edges); grid nodes are origin + (i g, j g).
FloatPoint VectorGridOrigin(const ShowDoc& doc, double step);

// Keeps everything a picture hands over.
class FieldPictureRecorder : public FieldPictureSink {
  public:
    struct BlockFill {
        const PostBlock* block = nullptr;
        int level = 0;
        std::vector<FloatPoint> boundary;
    };
    struct ArrowRecord {
        FloatPoint base;
        FloatPoint vector;
    };
    struct EdgeRecord {
        const PostEdge* edge = nullptr;
        std::vector<FloatPoint> polyline;
    };

    void FillBlock(const PostBlock& block, int level,
                   const std::vector<FloatPoint>& boundary) override {
        blockFills.push_back({&block, level, boundary});
    }
    void FillLevelPolygon(const LevelPolygon& polygon) override { polygons.push_back(polygon); }
    void MeshLine(FloatPoint a, FloatPoint b) override { meshLines.push_back({a, b, 0.0}); }
    void Isoline(const IsolineSegment& segment) override { isolines.push_back(segment); }
    void Arrow(FloatPoint base, FloatPoint vector) override { arrows.push_back({base, vector}); }
    void ModelEdge(const PostEdge& edge, const std::vector<FloatPoint>& polyline) override {
        edges.push_back({&edge, polyline});
    }

    std::vector<BlockFill> blockFills;
    std::vector<LevelPolygon> polygons;
    std::vector<IsolineSegment> meshLines;  // value unused
    std::vector<IsolineSegment> isolines;
    std::vector<ArrowRecord> arrows;
    std::vector<EdgeRecord> edges;
};

}  // namespace ShowSpace
