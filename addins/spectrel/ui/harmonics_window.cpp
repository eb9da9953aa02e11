#include "addins/spectrel/spectrel_window.h"

SpectrelDialogRunner HarmonicsWindowRunner() { return {}; }
