#pragma once
// Splines: the value of a property that is a curve, an ordered list of
// points of two values each.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converter/prop_value.h"

namespace Morphadex {

class MyPoint {
  public:
    // Stores both values (an object by reference, others copied).
    void Value(PropValue first, PropValue second) {
        m_first = std::move(first);
        m_second = std::move(second);
    }
    const PropValue& First() const { return m_first; }
    const PropValue& Second() const { return m_second; }
    void SetFirst(PropValue v) { m_first = std::move(v); }
    void SetSecond(PropValue v) { m_second = std::move(v); }
    // Both values numeric (an empty value counts as numeric).
    bool Numeric() const { return m_first.IsNumeric() && m_second.IsNumeric(); }

    // The cubic that starts at this point, when the curve it came from was
    // not the spline of its points (an analytic curve): the coefficients of
    // d, d^2 and d^3, d measured from the point's first value. A point
    // without one is joined to the next by the spline of the points.
    bool HasCubic() const { return m_hasCubic; }
    const std::array<double, 3>& Cubic() const { return m_cubic; }
    void SetCubic(const std::array<double, 3>& cubic) {
        m_cubic = cubic;
        m_hasCubic = true;
    }
    void ClearCubic() { m_hasCubic = false; }

  private:
    PropValue m_first, m_second;
    std::array<double, 3> m_cubic{};
    bool m_hasCubic = false;
};

// Positions are 1-based; keys compare without regard to case and are
// unique within one spline. A bad position or key, or a key taken, is a
// std::out_of_range or std::invalid_argument to the caller, the spline
// unchanged.
class MySpline {
  public:
    std::shared_ptr<MyPoint> Add(PropValue first, PropValue second, const std::string& key = {});
    std::shared_ptr<MyPoint> Item(std::int32_t index) const;
    std::shared_ptr<MyPoint> Item(const std::string& key) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(m_points.size()); }
    void Remove(std::int32_t index);
    void Remove(const std::string& key);
    // Removes every point whose Numeric is false, walking from the last.
    void RemoveNonNumeric();
    const std::vector<std::shared_ptr<MyPoint>>& Points() const { return m_points; }

  private:
    std::size_t IndexOfKey(const std::string& key) const;
    std::vector<std::shared_ptr<MyPoint>> m_points;
    std::vector<std::string> m_keys;  // beside m_points; empty for none
};

}  // namespace Morphadex
