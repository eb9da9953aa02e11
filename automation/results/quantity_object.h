#pragma once
// The Quantity object: one computed integral, filled once and never
// changed. Kind 1 is a real scalar (Value a number, Abs the value with its
// sign), kind 2 a real vector (Value a new Point, Abs its length); the AC
// kinds 6-9 give the value objects of automation/results/result_values.h.
// Value answers S_OK when it returns a value and S_FALSE when it is empty.
//
// IntegralCodeOfId translates a client's quantity id to the integral code
// of a problem kind's family: ids below 5000 are codes (in stress results
// 18-22 become 22-26), 5000-5021 codes 0-21, 5500-5503 codes 100-103, and
// the family's own ids (AC 5100-5108: 22-30; stress 5200-5204: 22-26).
// Any other id gives -1.

#include <cstdint>

#include "corvane/corvane.h"

namespace Automation {

int IntegralCodeOfId(int problemKind, std::int32_t id);

// A new Quantity of kind 1 (x) or 2 (x, y) in *out (one reference).
HRESULT NewQuantityObject(std::int32_t kind, double x, double y, Corvane::Quantity** out);
// A Quantity of any kind from its doubles: 6 a complex scalar (re, im),
// 7 a complex vector (re x, re y, im x, im y), 8 an oscillating scalar
// (twice the mean, then the two coefficients at twice the frequency),
// 9 an oscillating vector (twice the mean vector, then its four
// coefficients); the phase (cosine, sine) goes to the complex values'
// objects. Abs: kind 6 the RMS modulus, 7 the root of half the sum of the
// four squares, 8 half the first double, 9 half the length of the first two.
HRESULT NewQuantityObject(std::int32_t kind, const double* values, int count, double phaseCos,
                          double phaseSin, Corvane::Quantity** out);

}  // namespace Automation
