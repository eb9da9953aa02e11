#pragma once
// The texts of recording and regenerating the steps of a serial analysis
// (CSAView's recording operations, serial_recording.cpp; CSADoc's run); the
// resource module asks this table after the windows' own.

// The text of `id`, null when this table has none.
const char* TgdRecordingString(unsigned id);

// The message when repeating a step while possible reached the most
// repetitions of a step (CSADoc::kMaxRepetitionsWhilePossible).
inline constexpr unsigned kTgdIdsRepetitionCap = 7400;
