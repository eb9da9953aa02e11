#pragma once
// The add-in's own dialog templates (it runs inside the main program, whose
// resource module holds the program's templates, not the add-in's).

#include "platform/resources/dialog_template.h"

const Resources::DialogTemplate& HarmonicsDialogTemplate();  // 201
const Resources::DialogTemplate& ValuesDialogTemplate();     // 203
const Resources::DialogTemplate& ContourDialogTemplate();    // 204
