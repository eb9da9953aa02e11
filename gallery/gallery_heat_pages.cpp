// Gallery pages of the label sheets of heat transfer.

#include "gallery/gallery_pages.h"

void SaveHeatLabelPages(const SaveWindowPicture& save) { (void)save; }
