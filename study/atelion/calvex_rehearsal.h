#pragma once
// A rehearsal of a Calvex started for a study's points: the first time a
// Calvex opens a problem, meshes, saves, solves and opens results it pays
// for windows, fonts, memory and code it has not used yet (50 to 100 ms on
// a coaxial point), and with several slots each pays that in its first point,
// all of them together at the start of the sweep. A slot rehearses once,
// before it says it is ready, so that its first point costs what the
// others do.

#include <string>

#include "platform/com/unknown.h"

namespace Atelion {

// The folder of the shipped example problems for a program in the folder
// `programFolder`: "examples" beside it, "../share/calvora/examples" of an
// installed program, or the examples of the source tree a build folder
// holding the program was configured from; empty when none holds the
// coaxial example.
std::string RehearsalExamples(const std::string& programFolder);

// Drives `app` once through the shipped coaxial example, copied into the
// new folder `folder` (made, then removed with everything in it): opened,
// its model loaded, meshed and saved, solved, its results analysed and
// shown in a field window, the charge inside a circle between its
// conductors integrated, every document closed without saving. The
// examples are looked for beside this process's program. False with `why`
// when a step fails (what was opened is still closed). No file outside
// `folder` is written (the Calvex's recent-file list gains the example's
// copy, as it does every file a client opens).
bool RehearseCalvex(IDispatch* app, const std::string& folder, std::string* why);

}  // namespace Atelion
