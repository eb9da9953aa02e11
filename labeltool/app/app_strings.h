#pragma once
// The label varier program's own texts (its documents, command line and
// server), by the ids its messages use. The engine's texts are in
// labeltool/engine/engine_strings.h.

// The text of `id`, or an empty text when the table has no such entry.
const char* TgdAppString(int id);

// "%s" base problem chosen, "%s" the user's copy TGD works on instead.
inline constexpr int kTgdIdsBaseProblemCopy = 7410;
