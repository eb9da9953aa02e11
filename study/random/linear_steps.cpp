/*
 * Turns a range and a step into a count of values, then computes a value from its number on
 * demand. Set checks everything before it stores anything, and Value relies on the count Set
 * stored.
 */
#include "study/random/linear_steps.h"

#include <algorithm>
#include <cmath>

bool LinearSteps::Set(double min, double max, double step, std::string* error) {
    auto refuse = [error](const char* why) {
        if (error != nullptr) *error = why;
        return false;
    };
    if (!std::isfinite(step) || !(step > 0)) return refuse("The step must be a positive number.");
    if (!std::isfinite(min) || !std::isfinite(max))
        return refuse("The range must be given by two numbers.");
    long long count = 0;
    if (min <= max + 1e-9 * step) {
        // 0 to 0.3 by 0.1 divides to 2.9999999999999996; the added billionth lets floor give 3
        // steps, hence 4 values.
        const double steps = std::floor((max - min) / step + 1e-9);
        if (!(steps < static_cast<double>(kMaxCount)))
            return refuse("The step is too small for the range: more than 10000000 values.");
        count = static_cast<long long>(std::max(0.0, steps)) + 1;
    }
    m_min = min;
    m_max = max;
    m_step = step;
    m_count = static_cast<int>(count);
    return true;
}

double LinearSteps::Value(int k) const {
    if (m_count == 0 || k <= 0) return m_min;
    return m_min + static_cast<double>(std::min(k, m_count - 1)) * m_step;
}
