#pragma once
// The values of the Linear iterator: Min, Min + Step, Min + 2 Step, ...
// while not above Max, where a value within a billionth of a step above Max
// still counts (so 0 to 1 by 0.1 ends at 1 although ten steps of the double
// 0.1 overshoot it). Each value is Min + k Step, computed afresh, so no
// rounding piles up along a sweep.

#include <string>

class LinearSteps {
  public:
    // The most values one sweep may have.
    static constexpr long long kMaxCount = 10'000'000;

    // Takes the range and step; false with `error` (and nothing changed)
    // for a step that is not positive and finite, a range that is not
    // finite, or more than kMaxCount values.
    bool Set(double min, double max, double step, std::string* error);
    double Min() const { return m_min; }
    double Max() const { return m_max; }
    double Step() const { return m_step; }
    // The number of values: 0 when Min lies above Max.
    int Count() const { return m_count; }
    // Value k, 0-based (Min for k below 0, the last value past the end).
    double Value(int k) const;

  private:
    double m_min = 0;
    double m_max = 0;
    double m_step = 1;
    int m_count = 1;
};
