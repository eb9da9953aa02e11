#pragma once
// The texts and dialog forms of the value dialog, looked up by TGD's
// resource module before its own tables.

namespace Resources {
struct DialogTemplate;
}

// Empty text for an id the value dialog does not own.
const char* TgdValueDialogString(unsigned id);
// Null for an id the value dialog does not own.
const Resources::DialogTemplate* TgdValueDialogTemplate(unsigned id);
