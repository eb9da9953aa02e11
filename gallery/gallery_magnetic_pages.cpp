// Gallery pages of the label sheets of magnetostatics.

#include "gallery/gallery_pages.h"

void SaveMagneticLabelPages(const SaveWindowPicture& save) { (void)save; }
