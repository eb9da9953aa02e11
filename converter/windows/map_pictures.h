#pragma once
// The pictures of the name links window: the nine small images of its
// lists (a box for blocks, a flat plate for edges, a segment for vertices;
// each plain, with a question badge, and with the badge of required
// properties) and the four drag pictures shown as the pointer's shape.

#include "platform/win/surface.h"

namespace Morphadex {

// Small image `icon` (1-9, as the association lists number them) as a
// 16 x 16 picture whose RGB(255, 0, 255) pixels are transparent.
CSurface MapListPicture(int icon);

// The drag pictures, as cursor ids SetWindowCursor shows once
// RegisterMapDragPictures has run.
enum MapDragPicture : int {
    kMapNoDrop = 4701,  // a bold circle with a bar
    kMapDragLinked,     // N, an arrow and N: a link being carried
    kMapDragSource,     // N and an arrow: a source name
    kMapDragDest,       // an arrow and N: a destination name
};
void RegisterMapDragPictures();

}  // namespace Morphadex
