#pragma once
// Image lists made from the pixel pictures of the resource module
// (platform/resources/picture_strip.h).

#include "platform/win/win_defs.h"

class CImageList;
namespace Resources {
struct PictureStrip;
}

// Makes `list` hold the pictures of strip `bitmapId`, cut `cx` pixels wide,
// drawn transparently where they have `mask`. False, with the list left
// empty, when the module has no such strip, when `cx` is not positive, or
// when the strip is damaged (a picture of the wrong length, a character the
// palette does not name, a size beyond reason).
bool LoadImageListBitmap(CImageList& list, UINT bitmapId, int cx, COLORREF mask);
// The same for a strip of a module's own (an add-in's resources); null is
// a missing strip.
bool LoadImageListStrip(CImageList& list, const Resources::PictureStrip* strip, int cx,
                        COLORREF mask);

// Makes `list` hold the tool-bar pictures of bitmap `bitmapId` (the SVG
// drawings of the resource module), 16 pixels square, drawn over `mask`,
// which then shows as transparent. False, with the list left empty, when the
// module has no such bitmap or a drawing cannot be read.
bool LoadImageListToolbarBitmap(CImageList& list, UINT bitmapId, COLORREF mask);
