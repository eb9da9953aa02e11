#pragma once
// The field picture of stress results as plain geometry, and the stress
// view's settings record. The picture's layers, in drawing order: the
// colour map of one of the 21 stored codes, the mesh, the undeformed and
// the deformed grid, the deformed model edges, the displacement arrows,
// the crosses of the principal stresses or strains, then the model edges.
// BuildStressPicture walks the solved blocks and hands every piece to a
// sink; the field window paints them, StressPictureRecorder keeps them for
// tests.
//
// Units: coordinates and grid steps in display length units (the
// document's), displacements too; ranges in the codes' SI units. The
// deformation is drawn d = deformation scale x grid step times its size;
// an arrow is the displacement times vector scale x grid step; a cross arm
// is half the principal value times principal scale x grid step. With the
// defaults the largest displacement and the largest principal value are
// drawn about 1.5 grid steps long.
//
// Every record a view takes passes ValidateStressPictureSettings first: a
// zero, negative, tiny or non-finite grid step or scale would divide by
// zero or step forever; a constant quantity's empty range is widened by
// NiceRange when the defaults are built.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "post/field_render_picture.h"
#include "post/stress/stress_results.h"

namespace ShowSpaceStress {

// Bits of the stress view's layer word.
enum StressLayer : int {
    kStressColourMap = 0x01,
    kStressDeformedEdges = 0x02,
    kStressDeformedGrid = 0x04,
    kStressDisplacements = 0x08,
    kStressPrincipalCrosses = 0x10,
    kStressMesh = 0x20,
};
// A new view: colour map of von Mises over the deformed edges and grid.
inline constexpr int kDefaultStressLayers = 0x07;
inline constexpr int kDefaultStressQuantity = 2;

// The 49 four-byte words of the stress view's settings: the colour count,
// the range of each code 0-20, the grid step (and before rounding), the
// displacement-vector scale, the principal-stress and principal-strain
// scales and the deformation scale.
struct StressPictureSettings {
    std::int32_t levels = 20;
    float range[kStressValueCount][2];
    float gridStep = 1.0f;
    float gridStepRaw = 1.0f;
    float vectorScale = 1.0f;
    float principalScale[2] = {1.0f, 1.0f};  // stress, strain
    float deformationScale = 1.0f;

    StressPictureSettings() {
        for (auto& r : range) {
            r[0] = -0.001f;
            r[1] = 0.001f;
        }
    }
    float Minimum(int code) const { return range[code][0]; }
    float Maximum(int code) const { return range[code][1]; }
    friend bool operator==(const StressPictureSettings&, const StressPictureSettings&) = default;
};
static_assert(sizeof(StressPictureSettings) == 49 * 4, "the stress settings are 49 words");

// The defaults for a shown region of width `shownWidth` (display units)
// from value ranges lo/hi of the 21 codes: 20 colours; every code the
// document offers gets NiceRange of its range (others keep `current`'s);
// grid step RoundToOneDigit(0.05 x width); displacement-vector scale
// RoundToOneDigit(1.5 / largest displacement), 1 without one; principal
// scales likewise from the larger of max(code 6), -min(code 7) and of
// codes 18, 19; deformation scale = displacement-vector scale.
StressPictureSettings DefaultStressPictureSettings(const ShowDoc& doc,
                                                   const StressPictureSettings& current,
                                                   const StressValues& lo, const StressValues& hi,
                                                   double shownWidth);
// The defaults from the document's ranges, and from the ranges of the
// solved blocks that meet `shown`.
StressPictureSettings GlobalStressDefaults(const ShowDoc& doc, const StressPictureSettings& current,
                                           const FloatRect& shown);
StressPictureSettings ShownRegionStressDefaults(const ShowDoc& doc,
                                                const StressPictureSettings& current,
                                                const FloatRect& shown);

// Which word a check refused and why (the message ids of
// post/picture_settings.h: 34029 levels, 34030 not positive, 34031 too
// small, 34032 empty range); word -1: accepted.
struct StressSettingsProblem {
    int word = -1;
    unsigned message = 0;
    bool Ok() const { return word < 0; }
};
// Levels, the 21 ranges, the grid step against the shown rectangle and
// the four scales (finite and positive).
StressSettingsProblem ValidateStressPictureSettings(const StressPictureSettings& settings,
                                                    const FloatRect& shown);

// What to draw.
struct StressPictureRequest {
    int layers = kDefaultStressLayers;
    int colourQuantity = kDefaultStressQuantity;  // 0-20
    int vectorKind = 0;                           // 0 the displacement; others draw nothing
    int principal = 0;                            // 0 stresses, 1 strains
    StressPictureSettings settings;
    FloatRect visible;  // empty: everything
    std::function<bool()> stop;
};

// The general pieces (colour bands, block fills, mesh, model edges; the
// displacement arrows through Arrow) and the stress ones.
class StressPictureSink : public ShowSpace::FieldPictureSink {
  public:
    void Isoline(const ShowSpace::IsolineSegment&) override {}
    // A model edge moved by its displacement.
    virtual void DeformedEdge(const ShowSpace::PostEdge& edge,
                              const std::vector<FloatPoint>& polyline) = 0;
    // A piece of a grid line inside one triangle, undeformed or deformed.
    virtual void GridLine(FloatPoint a, FloatPoint b, bool deformed) = 0;
    // One arm of a principal cross, drawn from `from` to `to` (the arrow's
    // head at `to`): tension arms point outward, compression arms inward.
    virtual void PrincipalArm(FloatPoint from, FloatPoint to, bool tension) = 0;
};

// Draws the picture; Ok, or the first reason a layer was left out
// (BadVectorStep for a refused step or scale, TooManyArrows for a grid
// that would hold too many points, BadQuantity), or Stopped.
ShowSpace::PictureStatus BuildStressPicture(ShowDoc& doc, const StressPictureRequest& request,
                                            StressPictureSink& sink);

// Keeps everything a picture hands over.
class StressPictureRecorder : public StressPictureSink {
  public:
    struct Segment {
        FloatPoint a, b;
    };
    struct Arm {
        FloatPoint from, to;
        bool tension = false;
    };
    struct Fill {
        const ShowSpace::PostBlock* block = nullptr;
        int level = 0;
        std::vector<FloatPoint> boundary;
    };
    void FillBlock(const ShowSpace::PostBlock& block, int level,
                   const std::vector<FloatPoint>& boundary) override {
        blockFills.push_back({&block, level, boundary});
    }
    void FillLevelPolygon(const ShowSpace::LevelPolygon& polygon) override {
        polygons.push_back(polygon);
    }
    void MeshLine(FloatPoint a, FloatPoint b) override { meshLines.push_back({a, b}); }
    void Arrow(FloatPoint base, FloatPoint vector) override { arrows.push_back({base, vector}); }
    void ModelEdge(const ShowSpace::PostEdge&, const std::vector<FloatPoint>& line) override {
        edges.push_back(line);
    }
    void DeformedEdge(const ShowSpace::PostEdge&, const std::vector<FloatPoint>& line) override {
        deformedEdges.push_back(line);
    }
    void GridLine(FloatPoint a, FloatPoint b, bool deformed) override {
        (deformed ? deformedGrid : grid).push_back({a, b});
    }
    void PrincipalArm(FloatPoint from, FloatPoint to, bool tension) override {
        arms.push_back({from, to, tension});
    }

    std::vector<Fill> blockFills;
    std::vector<ShowSpace::LevelPolygon> polygons;
    std::vector<Segment> meshLines;
    std::vector<Segment> arrows;  // base, vector
    std::vector<std::vector<FloatPoint>> edges;
    std::vector<std::vector<FloatPoint>> deformedEdges;
    std::vector<Segment> grid;
    std::vector<Segment> deformedGrid;
    std::vector<Arm> arms;
};

}  // namespace ShowSpaceStress
