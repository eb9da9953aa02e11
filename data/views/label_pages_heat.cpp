#include "data/views/label_pages_heat.h"

void RegisterHeatLabelSheets() {}
