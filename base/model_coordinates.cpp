/*
 * Converts points between metres and the chosen unit, optionally in polar form, and matches a
 * stored scale to a unit index. The two conversions undo each other up to float rounding, since
 * the arithmetic is done in double and narrowed at the end.
 */
#include "base/model_coordinates.h"

#include <cmath>

#include "base/length_units.h"

namespace ModelSpace {

int32_t ModelCoordinates::FindUnitIndex(double scale) {
    for (int32_t i = 0; i < 8; ++i) {
        // The product is near 1 when scale and factor are reciprocal, so the tolerance is
        // relative; a NaN scale matches nothing.
        if (std::fabs(scale * LengthUnitFactor(i) - 1.0) < 0.001) return i;
    }
    return -1;
}

FloatPoint ModelCoordinates::ToDisplay(FloatPoint model, const ModelCoordinates& settings) {
    const double factor = LengthUnitFactor(settings.lengthUnit);
    FloatPoint p{static_cast<float>(model.x / factor), static_cast<float>(model.y / factor)};
    if (settings.polar) p = ComplexToPolarDeg(p);
    return p;
}

FloatPoint ModelCoordinates::FromDisplay(FloatPoint display, const ModelCoordinates& settings) {
    double x = display.x;
    double y = display.y;
    if (settings.polar) {
        const double r = display.x;
        x = r * CosDeg(display.y);
        y = r * SinDeg(display.y);
    }
    const double factor = LengthUnitFactor(settings.lengthUnit);
    return FloatPoint{static_cast<float>(x * factor), static_cast<float>(y * factor)};
}

bool operator==(const ModelCoordinates& a, const ModelCoordinates& b) {
    return a.first == b.first && a.lengthUnit == b.lengthUnit && a.polar == b.polar;
}

}  // namespace ModelSpace
