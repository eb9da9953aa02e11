#include "data/views/label_pages_magnetic.h"

void RegisterMagneticLabelSheets() {}
