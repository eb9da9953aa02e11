#pragma once
// ZoomHistory: the last ten visible rectangles of a view, for zoom back. A
// push after ten overwrites the oldest entry; a pop with nothing left
// answers false and leaves the history as it was.

#include "base/geometry.h"

class ZoomHistory {
  public:
    static constexpr int kSize = 10;

    void Push(const FloatRect& rect) {
        m_entries[m_index] = rect;
        m_back = 0;
        m_index = (m_index + 1) % kSize;
        if (m_count < kSize) ++m_count;
    }
    bool Pop(FloatRect* out) {
        if (m_count < 1) return false;
        --m_count;
        ++m_back;
        m_index = (m_index + kSize - 1) % kSize;
        if (out != nullptr) *out = m_entries[m_index];
        return true;
    }
    void Clear() { m_index = m_count = m_back = 0; }
    int Count() const { return m_count; }
    int BackSteps() const { return m_back; }

  private:
    FloatRect m_entries[kSize];
    int m_index = 0;
    int m_count = 0;
    int m_back = 0;
};
