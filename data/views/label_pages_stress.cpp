#include "data/views/label_pages_stress.h"

void RegisterStressLabelSheets() {}
