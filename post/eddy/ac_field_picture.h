#pragma once
// The AC field picture as plain geometry, handed to the general picture
// sink (post/field_render_picture.h): the colour map of any local-value
// code (colour bands of every triangle), the mesh, isolines of the
// potential at the document's phase and 90 degrees later, the arrows of
// one vector kind at the phase and 90 degrees later on a regular grid, and
// the model's boundary lines; also the default settings of a picture.
//
// Layers come in the order colour map, mesh, isolines 90 degrees later,
// isolines, vectors 90 degrees later, vectors, model edges; the sink's
// BeginBlock receives the layer's AcLayer bit (0 for the model edges) so
// that a painter can tell the in-phase lines from the quadrature ones.
//
// Vector kinds: AC magnetics 0 B, 1 H, 2 the Poynting vector, 3 the
// Lorentz force density; AC current flow 0 E, 1 D, 2 the active, 3 the
// reactive, 4 the total current density; each taken at the phase (the
// products as the product of the instantaneous values). Arrows are
// Cartesian.
//
// Runs on the GUI thread: every block becomes the document's current block.

#include <array>
#include <functional>

#include "base/geometry.h"
#include "post/eddy/ac_picture_state.h"
#include "post/eddy/phasor_math.h"
#include "post/field_render_picture.h"

namespace ShowSpace {
struct FieldPoint;
struct PostBlock;
}  // namespace ShowSpace

namespace ShowSpaceEddy {

class ShowDoc;
struct AcContext;
struct AcMaterial;

struct AcPictureRequest {
    int layers = kAcLayerColourMap;
    int colourCode = 0;  // local value code 0-58
    int vectorKind = 0;  // 0-4
    AcPictureSettings settings;
    // The visible world rectangle; empty draws every block.
    FloatRect visible;
    // Polled before every block; true stops the layer.
    std::function<bool()> stop;
};

// Draws the picture; answers Ok or the first reason a layer was left out
// (a code outside 0-58, a vector kind the problem does not have, settings
// CheckAcPictureSettings refuses, too many isolines or arrows) or that the
// drawing stopped. The other layers are still drawn.
ShowSpace::PictureStatus BuildAcFieldPicture(ShowDoc& doc, const AcPictureRequest& request,
                                             ShowSpace::FieldPictureSink& sink);

// The real vector of a vector kind at a located point (Cartesian), at the
// context's phase.
std::array<double, 2> AcVectorAt(const AcContext& ctx, const AcMaterial& mat,
                                 const ShowSpace::FieldPoint& point, int kind);

// The smallest and largest value of every code over the nodes of the
// solved blocks that meet `visible` (every block when empty) and offer the
// code; (FLT_MAX, -FLT_MAX) for a code found nowhere.
struct AcValueRanges {
    float lo[kLocalValueCount];
    float hi[kLocalValueCount];
};
AcValueRanges ComputeAcValueRanges(ShowDoc& doc, const FloatRect& visible);

// The defaults of a picture: 20 colours; each offered code's range widened
// to round numbers (a constant value gets a range around it); the grid
// step a twentieth of the visible width rounded to one digit; the isoline
// step a twentieth of the potential's range (1 when it has none); each
// vector kind's scale so that its largest arrow is about 1.5 grid steps (1
// when it has no size).
AcPictureSettings DefaultAcPictureSettings(ShowDoc& doc, const FloatRect& visible);

// The codes the document offers somewhere (a solved block that has them).
std::bitset<kLocalValueCount> OfferedAcCodes(const ShowDoc& doc);

// The local-value code whose peak sizes a vector kind's arrows (the
// magnitude at part 2): kind 6 codes 8, 17, 41, 50; kind 8 codes 8, 17,
// 26, 35, 44; -1 for other kinds.
int VectorPeakCode(int problemKind, int vectorKind);

}  // namespace ShowSpaceEddy
