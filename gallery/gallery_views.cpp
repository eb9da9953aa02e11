// Gallery pages of the drawing views and XY plots.

#include "gallery/gallery_pages.h"

void SaveViewPages(const SaveWindowPicture& /*save*/) {}
