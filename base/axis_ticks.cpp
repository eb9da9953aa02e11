#include "base/axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The resolution the ticks keep apart from: a single-precision epsilon, so
// that a range narrower than what a float tells apart is widened.
constexpr double kFloatEpsilon = 1.1920928955078125e-07;  // 2^-23
// Far more multiplications than any finite range needs (each one grows the
// step by at least 2); a guard against a loop that cannot end.
constexpr int kMaxStepGrowth = 2100;

}  // namespace

double AxisTicks::Tick(int i) const { return (std::round(first / step) + i) * step; }

void SanitizeAxisRange(double& lo, double& hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        if (std::isfinite(lo)) {
            hi = lo + 1.0;
        } else if (std::isfinite(hi)) {
            lo = hi - 1.0;
        } else {
            lo = 0.0;
            hi = 1.0;
        }
    }
    if (hi < lo) std::swap(lo, hi);
    if (hi - lo > 0.0) return;
    // An empty range: one unit around a zero, else a millionth of the value
    // on each side (still far wider than the float resolution there).
    const double m = std::max(std::fabs(lo), std::fabs(hi));
    const double d = m == 0.0 ? 0.5 : m * 1e-6;
    lo -= d;
    hi += d;
}

AxisTicks ChooseAxisTicks(double lo, double hi, int length, int minGap) {
    const int L = std::max(length, 1);
    const int gap = std::max(minGap, 1);
    const int maxSteps = std::max(L / gap, 1);
    SanitizeAxisRange(lo, hi);
    const double M = std::max(hi, -lo);
    const double D = 10.0 * kFloatEpsilon * M * maxSteps;
    if (hi - lo < D) {
        const double c = (lo + hi) / 2.0;
        lo = c - D;
        hi = c + D;
    }
    double step = 0.5 * std::pow(10.0, std::ceil(std::log10((hi - lo) / maxSteps)));
    if (!(step > 0.0) || !std::isfinite(step)) step = hi - lo;
    double first = std::floor(lo / step) * step;
    double last = std::ceil(hi / step) * step;
    int n = std::max(static_cast<int>((last - first) / step + 0.5), 1);
    bool byTwo = true;
    int lastFactor = 0;  // 0: the start value 0.5 · 10^k
    for (int guard = 0; L / n < gap && maxSteps != 1 && n > 1 && guard < kMaxStepGrowth; ++guard) {
        lastFactor = byTwo ? 2 : 5;
        step *= lastFactor;
        byTwo = !byTwo;
        first = std::floor(first / step) * step;
        last = std::ceil(last / step) * step;
        n = std::max(static_cast<int>((last - first) / step + 0.5), 1);
    }
    AxisTicks t;
    t.step = step;
    t.first = first;
    t.count = n;
    t.majorEvery = lastFactor == 2 ? 1 : 2;
    return t;
}
