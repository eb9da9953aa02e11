// Gallery pages of the label sheets of AC magnetics and AC conduction.

#include "gallery/gallery_pages.h"

void SaveAcLabelPages(const SaveWindowPicture& save) { (void)save; }
