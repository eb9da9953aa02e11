#include "base/nice_number.h"

#include <cmath>

double RoundToNiceNumber(double x) {
    if (x == 0.0 || !std::isfinite(x)) return x;
    // Extended precision keeps the power of ten finite and non-zero for
    // subnormal and huge steps alike.
    const long double magnitude = std::fabs(static_cast<long double>(x));
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    long double power = std::pow(10.0L, exponent);
    // log10 may land one off next to exact powers of ten; keep 1 <= r < 10.
    if (magnitude / power >= 10.0L) power *= 10.0L;
    if (magnitude / power < 1.0L) power /= 10.0L;
    const long double r = magnitude / power;

    long double factor;
    if (r < 1.41421356L) {
        factor = 1.0L;
    } else if (r < 3.16227766L) {
        factor = 2.0L;
    } else if (r < 7.07106781L) {
        factor = 5.0L;
    } else {
        factor = 10.0L;
    }
    const double nice = static_cast<double>(power * factor);
    return x < 0 ? -nice : nice;
}
