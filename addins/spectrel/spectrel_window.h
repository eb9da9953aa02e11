#pragma once
// The Harmonics window the command opens (library calvora_spectrel_ui, on
// the window layer).

#include "addins/spectrel/spectrel_command.h"

SpectrelDialogRunner HarmonicsWindowRunner();

// Lets the add-in's message boxes show as dialogs titled "Spectrel" when the
// program runs on a screen.
void PrepareSpectrelMessageBoxes();
