#pragma once
// The stress view's picture state in the picture-state file
// (post/picture_state_file.h): the stress family writes its own settings
// chunk (chunk 10 of problem type 4) beside the other types' chunks, and
// the contour as every family does.
//
// The chunk's sub-chunks: 5 (the squared model and visible rectangles, the
// picking tolerance), 8 the visible rectangle, 50 the layers, 51 the
// colour-map code, 57 the colour count, 60 (index c) the range of each
// offered code c, 70 the grid step, 71 the displacement-vector scale, 55
// the vector kind, 56 the principal selector, 73 (index 0, 1) the
// principal-stress and principal-strain scales, 74 the deformation scale.
// Lengths are kept in metres: the rectangles, the grid step and the ranges
// of codes 0, 12 and 13 divided by the units per metre; the two scales
// that multiply a displacement (71, 74) multiplied by it. The principal
// selector is written and not read back.
//
// A load reads and checks the whole file (every chunk length, index and
// value, then the resulting record with ValidateStressPictureSettings)
// before anything changes; a save writes beside the file and renames it
// (post/picture_state_file.h, CStatus).

#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "post/stress/stress_picture.h"

namespace ShowSpace {
class CContour;
}

namespace ShowSpaceStress {

// What a stress view saves and takes back.
struct StressViewState {
    FloatRect modelRect;
    FloatRect visibleRect;
    double pickTolerance = 0.0;
    int layers = kDefaultStressLayers;
    int colourQuantity = kDefaultStressQuantity;
    int vectorKind = 0;
    int principal = 0;
    StressPictureSettings settings;
};

// The settings chunk's payload. `offered[c]`: the range of code c is
// written.
std::vector<std::uint8_t> StressSettingsPayload(const StressViewState& state, double unitsPerMetre,
                                                const bool (&offered)[kStressValueCount]);
// Reads a payload into `state` (only the fields found change) and checks
// the result; CArchiveException 5 naming `path` for a damaged payload,
// `state` then unchanged. `visibleFound` tells whether it held the visible
// rectangle.
void ReadStressSettingsPayload(const std::vector<std::uint8_t>& payload, const std::string& path,
                               double unitsPerMetre, StressViewState& state,
                               bool* visibleFound = nullptr);

// Saves the view's state (and its contour, when it has a branch) into
// `path`, keeping the other problem types' chunks. False with `error` when
// nothing was written.
bool SaveStressPictureState(ShowDoc& doc, const StressViewState& state,
                            ShowSpace::CContour* contour, const std::string& path,
                            std::string* error = nullptr);
// Loads it: true when the file was read and applied (the state, and the
// contour when the file holds one); false with `error` when it is
// missing, foreign or damaged: nothing changed.
bool LoadStressPictureState(ShowDoc& doc, StressViewState& state, ShowSpace::CContour* contour,
                            const std::string& path, std::string* error = nullptr,
                            bool* visibleFound = nullptr);

}  // namespace ShowSpaceStress
