// Gallery pages of the label sheets of stress analysis.

#include "gallery/gallery_pages.h"

void SaveStressLabelPages(const SaveWindowPicture& save) { (void)save; }
