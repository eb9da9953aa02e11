#pragma once
// The coordinate settings of a model and the conversions between model
// points (metres) and the values a user reads and types. They depend on
// nothing of the model document, so the generic views and the number edits
// use them without it.

#include <cstdint>

#include "base/geometry.h"

namespace ModelSpace {

// The coordinate settings of a model: a first value kept for the
// conversions of the views, the length-unit index (0..7 into
// LengthUnitFactor) and the polar flag.
struct ModelCoordinates {
    int32_t first = 0;
    int32_t lengthUnit = 0;
    bool polar = false;

    // The length-unit index of a stored length scale (units per metre): the
    // first i in 0..7 with |scale × LengthUnitFactor(i) − 1| < 0.001; -1
    // when none matches.
    static int32_t FindUnitIndex(double scale);

    // Model point (metres) to display values: both coordinates divided by
    // the factor of the settings' length unit, then, with the polar flag,
    // turned into (magnitude, angle in degrees).
    static FloatPoint ToDisplay(FloatPoint model, const ModelCoordinates& settings);
    // Display values to a model point: with the polar flag the point is read
    // as (radius, angle in degrees) and turned into x and y; then both are
    // multiplied by the factor of the settings' length unit.
    static FloatPoint FromDisplay(FloatPoint display, const ModelCoordinates& settings);
};

bool operator==(const ModelCoordinates& a, const ModelCoordinates& b);

}  // namespace ModelSpace
