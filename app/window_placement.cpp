/*
 * Works out window rectangles from a list of screen rectangles. ScreenRects gets that list from
 * the platform; the other functions only compute on the list they are given, so they can be run
 * with made-up screens. A stored position is parsed and cut to a screen, a first start gets a
 * centred default, and a window going beside another is tried in the strips around it before it
 * may overlap. The first entry of the list must be the primary screen, since the default and the
 * fallback choice read it by position.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <cstdio>

#include "platform/win/wnd.h"

namespace {

// Widened before multiplying so that a large product cannot overflow int. Empty rectangles count 0
// and so never win the strict comparisons below.
long long Area(const CRect& r) {
    return r.IsRectEmpty() ? 0 : static_cast<long long>(r.Width()) * r.Height();
}

}  // namespace

bool ParseWindowPosition(const std::string& text, const std::vector<CRect>& screens, RECT* rect) {
    int left = 0, top = 0, right = 0, bottom = 0;
    // Takes a character after the closing parenthesis: "(0,0,640,480)x" gives five conversions,
    // not four, and is refused.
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
        // Strictly greater, so the earlier screen wins a tie.
        if (Area(common) > bestArea) {
            bestArea = Area(common);
            best = &screen;
        }
    }
    if (best == nullptr) return false;
    // Cut, not shifted: (1800,100,2600,700) across two 1920 x 1080 screens side by side lies
    // mostly on the second and becomes (1920,100,2600,700).
    CRect clipped;
    clipped.IntersectRect(wanted, *best);
    *rect = clipped;
    return true;
}

CRect DefaultWindowRect(const std::vector<CRect>& screens) {
    if (screens.empty()) return CRect(0, 0, 640, 480);
    const CRect& primary = screens.front();
    // On a 1920 x 1080 screen at the origin this gives 1440 x 810 at (240,135).
    const int width = primary.Width() * 3 / 4;
    const int height = primary.Height() * 3 / 4;
    const int left = primary.left + (primary.Width() - width) / 2;
    const int top = primary.top + (primary.Height() - height) / 2;
    return CRect(left, top, left + width, top + height);
}

std::vector<CRect> ScreenRects() { return GetScreenRects(); }

CRect PlaceBeside(CSize size, const CRect& avoid, const std::vector<CRect>& screens,
                  CSize minimum) {
    size.cx = std::max(size.cx, 1);
    size.cy = std::max(size.cy, 1);
    if (screens.empty())
        return CRect(avoid.right, avoid.top, avoid.right + size.cx, avoid.top + size.cy);
    // The screen that holds most of the client's window (the primary when
    // it lies on none).
    const CRect* screen = &screens.front();
    long long most = 0;
    for (const CRect& s : screens) {
        CRect common;
        if (common.IntersectRect(avoid, s) && Area(common) > most) {
            most = Area(common);
            screen = &s;
        }
    }
    const CRect& s = *screen;
    // These values index both `strips` and `room`, so all three must keep one order; it also
    // decides ties.
    enum Side { kRight, kLeft, kBelow, kAbove };
    // Where `avoid` reaches past a screen edge, a strip can come out with no or negative width or
    // height; `fitted` turns that into 0 x 0.
    const CRect strips[] = {
        CRect(std::max(avoid.right, s.left), s.top, s.right, s.bottom),
        CRect(s.left, s.top, std::min(avoid.left, s.right), s.bottom),
        CRect(s.left, std::max(avoid.bottom, s.top), s.right, s.bottom),
        CRect(s.left, s.top, s.right, std::min(avoid.top, s.bottom)),
    };
    const auto fitted = [&](const CRect& strip) {
        if (strip.Width() <= 0 || strip.Height() <= 0) return CSize(0, 0);
        return CSize(std::min(size.cx, strip.Width()), std::min(size.cy, strip.Height()));
    };
    int best = -1;
    long long bestArea = 0;
    for (int side = kRight; side <= kAbove; ++side) {
        const CSize fit = fitted(strips[side]);
        // The minimum is capped by the wanted size, so a 200 x 100 window needs only 200 x 100,
        // not 320 x 240.
        if (fit.cx < std::min(minimum.cx, size.cx) || fit.cy < std::min(minimum.cy, size.cy))
            continue;
        // Compares the area the window would get, not the strip's: if its full size fits both
        // right and left, right wins however wide the left is.
        const long long area = static_cast<long long>(fit.cx) * fit.cy;
        if (area > bestArea) {
            bestArea = area;
            best = side;
        }
    }
    // Lined up with the client's window along the strip, inside it.
    const auto along = [](int wanted, int extent, int low, int high) {
        // `low` is applied last, so an extent too long for the range starts at `low`.
        return std::max(low, std::min(wanted, high - extent));
    };
    // Example: screen 1920 x 1080, `avoid` (1000,200,1800,900), size 800 x 600. Only the left
    // strip holds the minimum, giving (200,200,1000,800).
    if (best >= 0) {
        const CRect& strip = strips[best];
        const CSize fit = fitted(strip);
        int left = 0, top = 0;
        switch (best) {
            case kRight:
                left = strip.left;
                top = along(avoid.top, fit.cy, strip.top, strip.bottom);
                break;
            case kLeft:
                left = strip.right - fit.cx;
                top = along(avoid.top, fit.cy, strip.top, strip.bottom);
                break;
            case kBelow:
                top = strip.top;
                left = along(avoid.left, fit.cx, strip.left, strip.right);
                break;
            default:
                top = strip.bottom - fit.cy;
                left = along(avoid.left, fit.cx, strip.left, strip.right);
                break;
        }
        return CRect(left, top, left + fit.cx, top + fit.cy);
    }
    // No room beside it: the window's own size (as much as the screen
    // holds), against the far edge of the side with the most room.
    const CSize whole(std::min(size.cx, s.Width()), std::min(size.cy, s.Height()));
    // Entries are negative where `avoid` passes the screen's edge; the largest still wins.
    const int room[] = {s.right - avoid.right, avoid.left - s.left, s.bottom - avoid.bottom,
                        avoid.top - s.top};
    int side = kRight;
    for (int i = kLeft; i <= kAbove; ++i)
        if (room[i] > room[side]) side = i;
    int left = along(avoid.left, whole.cx, s.left, s.right);
    int top = along(avoid.top, whole.cy, s.top, s.bottom);
    // Only the chosen side's axis is overridden. With `avoid` filling a 1920 x 1080 screen, all
    // room is 0, right stays chosen, and 800 x 600 lands at (1120,0).
    if (side == kRight) left = s.right - whole.cx;
    if (side == kLeft) left = s.left;
    if (side == kBelow) top = s.bottom - whole.cy;
    if (side == kAbove) top = s.top;
    return CRect(left, top, left + whole.cx, top + whole.cy);
}
