#pragma once
// The Harmonics window the command opens (library calvora_spectrel_ui, on
// the window layer); an empty runner while it is not in the build.

#include "addins/spectrel/spectrel_command.h"

SpectrelDialogRunner HarmonicsWindowRunner();
