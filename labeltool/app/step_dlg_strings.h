#pragma once
// The texts of the step dialog and the label tree, kept apart from the
// windows' table so each dialog brings its own; the resource module asks
// this table after its own.

// The text of `id`, "" when this table has none.
const char* TgdStepDialogString(unsigned id);
