/*
 * Builds image lists from picture data found by bitmap id: strips whose pixels are palette codes,
 * one character each, and toolbar pictures that are rendered first. Both paths paint the pictures
 * side by side on one wide surface and let CImageList::Add cut it up. That surface carries no
 * separate mask, so the list's mask colour decides what is transparent.
 */
#include "platform/win/image_list_resource.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/resources/bitmap_template.h"
#include "platform/resources/picture_strip.h"
#include "platform/win/tool_bar_pictures.h"
#include "platform/win/image_list.h"
#include "platform/win/surface.h"

namespace {

// Bounds on a strip read from a module: pictures are icons, not photographs.
constexpr int kMaxSide = 256;
constexpr std::size_t kMaxPictures = 4096;

bool ColourOf(const Resources::PictureStrip& strip, char code, COLORREF* colour) {
    // The first entry with the code wins; a code missing from the palette makes the whole strip
    // fail to load.
    for (std::size_t i = 0; i < strip.paletteCount; ++i) {
        if (strip.palette[i].code == code) {
            *colour = static_cast<COLORREF>(strip.palette[i].colour);
            return true;
        }
    }
    return false;
}

}  // namespace

bool LoadImageListBitmap(CImageList& list, UINT bitmapId, int cx, COLORREF mask) {
    return LoadImageListStrip(list, Resources::FindPictureStrip(bitmapId), cx, mask);
}

bool LoadImageListStrip(CImageList& list, const Resources::PictureStrip* strip, int cx,
                        COLORREF mask) {
    if (cx <= 0 || strip == nullptr || strip->pictures == nullptr || strip->palette == nullptr ||
        strip->width <= 0 || strip->height <= 0 || strip->width > kMaxSide ||
        strip->height > kMaxSide || strip->count == 0 || strip->count > kMaxPictures) {
        // The list still gets a valid size, though the load fails; the height is 1 because the
        // strip may have none to offer.
        list.Create(cx > 0 ? cx : 1, 1, mask);
        return false;
    }
    const int w = strip->width;
    const int h = strip->height;
    const auto pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    CSurface whole(w * static_cast<int>(strip->count), h);
    bool sound = !whole.IsNull();
    for (std::size_t n = 0; sound && n < strip->count; ++n) {
        const char* picture = strip->pictures[n];
        // The exact length lets the loop below index every character without passing the
        // terminator.
        if (picture == nullptr || std::strlen(picture) != pixels) {
            sound = false;
            break;
        }
        for (std::size_t i = 0; sound && i < pixels; ++i) {
            COLORREF colour = 0;
            sound = ColourOf(*strip, picture[i], &colour);
            // Characters run row by row: with w = 16, character 18 of picture 2 lands at x = 2 *
            // 16 + 2 = 34, y = 1.
            whole.SetPixel(
                static_cast<int>(n) * w + static_cast<int>(i % static_cast<std::size_t>(w)),
                static_cast<int>(i / static_cast<std::size_t>(w)), colour);
        }
    }
    // Done even for an unsound strip, which leaves an empty list of the right size. The list cuts
    // by cx, not w: 4 pictures 16 wide with cx = 32 become 2.
    if (!list.Create(cx, h, mask)) return false;
    return sound && list.Add(whole) >= 0;
}

bool LoadImageListToolbarBitmap(CImageList& list, UINT bitmapId, COLORREF mask) {
    constexpr int side = kToolbarPictureSize;
    // Created before the lookup, so an unknown id leaves an empty list of toolbar size.
    if (!list.Create(side, side, mask)) return false;
    const Resources::ToolbarBitmap* bitmap = Resources::FindToolbarBitmap(bitmapId);
    if (bitmap == nullptr || bitmap->pictures == nullptr || bitmap->count == 0 ||
        bitmap->count > kMaxPictures)
        return false;
    CSurface whole(side * static_cast<int>(bitmap->count), side);
    if (whole.IsNull()) return false;
    for (std::size_t n = 0; n < bitmap->count; ++n) {
        std::vector<std::uint32_t> pixels;
        if (bitmap->pictures[n] == nullptr ||
            !RenderToolbarPicture(bitmap->pictures[n], true, mask, 1, &pixels) ||
            pixels.size() != static_cast<std::size_t>(side * side))
            return false;
        for (int i = 0; i < side * side; ++i) {
            // Red sits in bits 16 to 23 here but in the low byte of a COLORREF, so the channels
            // are repacked: 0xFF8000 becomes RGB(255, 128, 0), stored as 0x0080FF.
            const std::uint32_t p = pixels[static_cast<std::size_t>(i)];
            whole.SetPixel(static_cast<int>(n) * side + i % side, i / side,
                           RGB(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                               static_cast<int>(p & 0xFF)));
        }
    }
    return list.Add(whole) >= 0;
}
