/*
 * Draws the small list images pixel by pixel and describes the drag pointers as SVG path text. A
 * list image is built in layers: the transparent ground, the shape of the label kind, then for two
 * of three variants a badge with a mark on it. Later layers overwrite earlier ones, so their order
 * matters. The pointer drawings are only handed over under their cursor ids, which is why the
 * registration has to run before one of those ids is shown.
 */
#include "converter/windows/map_pictures.h"

#include <cstdlib>

#include "platform/win/wnd.h"

namespace Morphadex {

namespace {

// Pixels left in this colour are transparent, so no shape, badge or mark may be drawn with it.
constexpr COLORREF kMapClear = RGB(255, 0, 255);
constexpr COLORREF kMapInk = RGB(0, 0, 0);
constexpr COLORREF kMapBadge = RGB(255, 214, 0);

// Both corners are inclusive: 1, 2 to 12, 12 fills 12 columns by 11 rows.
void MapFillRect(CSurface& s, int left, int top, int right, int bottom, COLORREF c) {
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) s.SetPixel(x, y, c);
}

// Integer Bresenham line in any direction, with both end points drawn. From (2, 12) to (12, 2) dx
// is 10, dy is -10 and err starts at 0, so both tests pass at each step and the line runs
// diagonally.
void MapLine(CSurface& s, int x0, int y0, int x1, int y1, COLORREF c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        s.SetPixel(x0, y0, c);
        if (x0 == x1 && y0 == y1) return;
        // Taken once before err changes, so that both tests judge the same error and a diagonal
        // step can move x and y together.
        const int e2 = 2 * err;
        if (e2 >= dy) err += dy, x0 += sx;
        if (e2 <= dx) err += dx, y0 += sy;
    }
}

// A disc of radius 3.5 round (11.5, 11.5), outlined, bottom right.
void MapBadge(CSurface& s) {
    for (int y = 8; y <= 15; ++y)
        for (int x = 8; x <= 15; ++x) {
            // The centre lies between pixels, so offsets are 0.5 to 3.5. Pixel (9, 10) gives 8.5
            // and is filled, (9, 9) gives 12.5 and is outline, (8, 9) gives 18.5 and stays
            // untouched.
            const double r2 = (x - 11.5) * (x - 11.5) + (y - 11.5) * (y - 11.5);
            if (r2 <= 16.5) s.SetPixel(x, y, r2 >= 10.5 ? RGB(140, 110, 0) : kMapBadge);
        }
}

void MapLabelShape(CSurface& s, int kind) {
    switch (kind) {
        case 0:  // block: a box
            MapFillRect(s, 1, 2, 12, 12, RGB(120, 160, 220));
            MapLine(s, 1, 2, 12, 2, kMapInk);
            MapLine(s, 1, 12, 12, 12, kMapInk);
            MapLine(s, 1, 2, 1, 12, kMapInk);
            MapLine(s, 12, 2, 12, 12, kMapInk);
            break;
        case 1:  // edge: a flat plate seen from aside
            MapFillRect(s, 1, 6, 13, 9, RGB(150, 150, 150));
            MapLine(s, 1, 6, 13, 6, kMapInk);
            MapLine(s, 1, 9, 13, 9, kMapInk);
            MapLine(s, 1, 6, 1, 9, kMapInk);
            MapLine(s, 13, 6, 13, 9, kMapInk);
            break;
        default:  // vertex: a segment with its end points
            // The segment goes first, so that the red squares cover its ends.
            MapLine(s, 2, 12, 12, 2, kMapInk);
            MapFillRect(s, 1, 11, 3, 13, RGB(200, 0, 0));
            MapFillRect(s, 11, 1, 13, 3, RGB(200, 0, 0));
            break;
    }
}

}  // namespace

CSurface MapListPicture(int icon) {
    CSurface picture(16, 16);
    picture.Fill(kMapClear);
    if (icon < 1 || icon > 9) return picture;
    // Three consecutive icons share a kind: icon 5 gives kind 1 and variant 1, an edge with a
    // question mark.
    const int kind = (icon - 1) / 3, variant = (icon - 1) % 3;
    MapLabelShape(picture, kind);
    if (variant == 0) return picture;
    MapBadge(picture);
    if (variant == 1) {  // a question mark
        MapLine(picture, 10, 9, 12, 9, kMapInk);
        picture.SetPixel(13, 10, kMapInk);
        picture.SetPixel(12, 11, kMapInk);
        picture.SetPixel(11, 12, kMapInk);
        // Row 13 stays free, which separates the dot from the hook.
        picture.SetPixel(11, 14, kMapInk);
    } else if (kind == 0) {  // required block: an exclamation mark
        MapLine(picture, 11, 9, 11, 12, kMapInk);
        MapLine(picture, 12, 9, 12, 12, kMapInk);
        MapLine(picture, 11, 14, 12, 14, kMapInk);
    } else {  // required edge or vertex: a ring
        MapLine(picture, 10, 10, 13, 10, kMapInk);
        MapLine(picture, 10, 13, 13, 13, kMapInk);
        MapLine(picture, 10, 10, 10, 13, kMapInk);
        MapLine(picture, 13, 10, 13, 13, kMapInk);
    }
    return picture;
}

void RegisterMapDragPictures() {
    // White-edged black ink shows on any list; the pointer acts at the
    // middle of the picture.
#define MAP_N(x) \
    "<path d='M" #x " 21V11l6 10V11' fill='none' stroke='#fff' stroke-width='3.5'/>" \
    "<path d='M" #x " 21V11l6 10V11' fill='none' stroke='#000' stroke-width='1.6'/>"
// The shaft runs 8 units right from x at height 16, and the head ends at the same tip. Each path
// is stroked wide in white and then narrow in colour, so the white remains as an edge.
#define MAP_ARROW(x)                                                                      \
    "<path d='M" #x " 16h8m-3-3.5 3.5 3.5-3.5 3.5' fill='none' stroke='#fff' "           \
    "stroke-width='3.5'/><path d='M" #x " 16h8m-3-3.5 3.5 3.5-3.5 3.5' fill='none' "     \
    "stroke='#1b3f78' stroke-width='1.6'/>"
    static const char kNoDrop[] =
        "<circle cx='16' cy='16' r='11' fill='none' stroke='#fff' stroke-width='6'/>"
        "<circle cx='16' cy='16' r='11' fill='none' stroke='#c00' stroke-width='3.5'/>"
        "<path d='M8.2 8.2l15.6 15.6' stroke='#c00' stroke-width='3.5'/>";
    // The parts span 2 to 8, 11 to 19 and 23 to 29, which keeps them apart within the 32 unit
    // width.
    static const char kLinked[] = MAP_N(2) MAP_ARROW(11) MAP_N(23);
    static const char kSource[] = MAP_N(6) MAP_ARROW(15);
    static const char kDest[] = MAP_ARROW(6) MAP_N(19);
#undef MAP_N
#undef MAP_ARROW
    const POINT middle{16, 16};
    RegisterCursorDrawing(kMapNoDrop, middle, kNoDrop);
    RegisterCursorDrawing(kMapDragLinked, middle, kLinked);
    RegisterCursorDrawing(kMapDragSource, middle, kSource);
    RegisterCursorDrawing(kMapDragDest, middle, kDest);
}

}  // namespace Morphadex
