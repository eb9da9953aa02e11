#include "data/views/label_pages_ac.h"

void RegisterAcLabelSheets() {}
