#include "app/window_placement.h"

#include <cstdio>

#include "platform/win/wnd.h"

namespace {

long long Area(const CRect& r) {
    return r.IsRectEmpty() ? 0 : static_cast<long long>(r.Width()) * r.Height();
}

}  // namespace

bool ParseWindowPosition(const std::string& text, const std::vector<CRect>& screens, RECT* rect) {
    int left = 0, top = 0, right = 0, bottom = 0;
    char tail = 0;
    // Exactly four numbers in the stored form, nothing after them.
    if (std::sscanf(text.c_str(), " (%d,%d,%d,%d)%c", &left, &top, &right, &bottom, &tail) != 4)
        return false;
    if (right <= left || bottom <= top) return false;
    const CRect wanted(left, top, right, bottom);
    const CRect* best = nullptr;
    long long bestArea = 0;
    for (const CRect& screen : screens) {
        CRect common;
        if (!common.IntersectRect(wanted, screen)) continue;
        if (Area(common) > bestArea) {
            bestArea = Area(common);
            best = &screen;
        }
    }
    if (best == nullptr) return false;
    CRect clipped;
    clipped.IntersectRect(wanted, *best);
    *rect = clipped;
    return true;
}

CRect DefaultWindowRect(const std::vector<CRect>& screens) {
    if (screens.empty()) return CRect(0, 0, 640, 480);
    const CRect& primary = screens.front();
    const int width = primary.Width() * 3 / 4;
    const int height = primary.Height() * 3 / 4;
    const int left = primary.left + (primary.Width() - width) / 2;
    const int top = primary.top + (primary.Height() - height) / 2;
    return CRect(left, top, left + width, top + height);
}

std::vector<CRect> ScreenRects() { return GetScreenRects(); }
