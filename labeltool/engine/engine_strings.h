#pragma once
// The label varier's own string table: the user-visible texts of the engine,
// by the ids its records, messages and trees use. Texts are stored exactly as
// users of earlier versions saw them, misspellings included, because study
// files and scripts compare some of them.

// The text of `id`, or an empty text when the table has no such entry.
const char* TgdString(int id);
// True when the table is sorted by id (the lookup relies on it).
bool TgdStringTableIsSorted();
