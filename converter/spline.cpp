/*
 * Keeps the points of a curve in order, with an optional key for each. Points and keys lie in two
 * vectors of equal length, matched by index, so Add and Remove change both. Lookups by key go
 * through IndexOfKey, which answers the number of points when nothing matches.
 */
#include "converter/spline.h"

#include <stdexcept>

#include "platform/spreadsheet/workbook.h"

namespace Morphadex {

// The key is tested before anything is stored, so a refusal changes nothing. Points without a key
// may repeat.
std::shared_ptr<MyPoint> MySpline::Add(PropValue first, PropValue second, const std::string& key) {
    if (!key.empty() && IndexOfKey(key) != m_points.size())
        throw std::invalid_argument("the spline already has a point of key \"" + key + "\"");
    auto point = std::make_shared<MyPoint>();
    point->SetSecond(std::move(second));
    point->SetFirst(std::move(first));
    m_points.push_back(point);
    m_keys.push_back(key);
    return point;
}

std::shared_ptr<MyPoint> MySpline::Item(std::int32_t index) const {
    if (index < 1 || index > Count())
        throw std::out_of_range("no spline point " + std::to_string(index) + " of " +
                                std::to_string(Count()));
    return m_points[static_cast<std::size_t>(index - 1)];
}

std::shared_ptr<MyPoint> MySpline::Item(const std::string& key) const {
    const std::size_t i = IndexOfKey(key);
    if (key.empty() || i == m_points.size())
        throw std::out_of_range("no spline point of key \"" + key + "\"");
    return m_points[i];
}

void MySpline::Remove(std::int32_t index) {
    if (index < 1 || index > Count())
        throw std::out_of_range("no spline point " + std::to_string(index) + " of " +
                                std::to_string(Count()));
    m_points.erase(m_points.begin() + (index - 1));
    m_keys.erase(m_keys.begin() + (index - 1));
}

void MySpline::Remove(const std::string& key) {
    const std::size_t i = IndexOfKey(key);
    if (key.empty() || i == m_points.size())
        throw std::out_of_range("no spline point of key \"" + key + "\"");
    Remove(static_cast<std::int32_t>(i + 1));
}

void MySpline::RemoveNonNumeric() {
    // Removing a point moves the later ones down by one; from the end, those have been tested
    // already.
    for (std::int32_t i = Count(); i >= 1; --i)
        if (!m_points[static_cast<std::size_t>(i - 1)]->Numeric()) Remove(i);
}

// Points without a key are skipped, so an empty key finds nothing.
std::size_t MySpline::IndexOfKey(const std::string& key) const {
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (!m_keys[i].empty() && Spreadsheet::EqualNoCase(m_keys[i], key)) return i;
    return m_points.size();
}

}  // namespace Morphadex
