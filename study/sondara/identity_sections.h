#pragma once
// Section writers of the generated class's identity and input handling:
// `Author`, `Name`, `Version`, `Sketch`, `Path`, `Visible` and `SetVisible`,
// and `SetInputValues`. Written against the frame of startup_sections.h;
// the frame also gives `ModuleFolder()`, the folder of the loaded plug-in
// library, which holds the work folder.

#include <string>

#include "study/sondara/generator.h"

namespace sondara {

// The identity members. `Sketch` names the sketch copy in the work folder
// `layout` names (with its number when one was added), "" without a sketch.
// The main program's failure in `Visible` or `SetVisible` is reported as a
// server error that is not critical.
std::string WriteIdentityProperties(const GeneratorRequest& request, const ProjectLayout& layout);

// `SetInputValues`: stores each changed value and clears the work flags the
// change invalidates (geometric: all four; physical: Solved, and the labels
// are edited through SetLabel; problem: Solved; post-processing: none). An
// input the object does not have fails the caller.
std::string WriteSetInputValues(const GeneratorRequest& request);

}  // namespace sondara
