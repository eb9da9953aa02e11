#pragma once
// Section writers of the generated class's synchronous solving chain:
// `BuildModel` (the load-from-file variant), `MeshModel`, `SaveModel`,
// `SolveProblem` and the destructor's clean-up `Terminate`. Written against
// the frame of startup_sections.h. Each procedure sets its work flag from
// what the main program reports afterwards, never from having been called.

#include <string>

#include "study/sondara/generator.h"

namespace sondara {

// `BuildModel` loading the model from file: closes the old result and model,
// copies the basic model over the working model in the work folder `layout`
// names (only when a basic model was given; a failed copy is reported as
// critical and retried while the study program answers to try again), loads
// it, lets `ModifyModel` change it, and sets Built, Meshed and Saved from the
// model the main program then holds.
std::string WriteBuildModelFromFile(const GeneratorRequest& request, const ProjectLayout& layout);

std::string WriteMeshModel(const GeneratorRequest& request);
std::string WriteSaveModel(const GeneratorRequest& request);
// Saves the problem, closes the model to free memory, and solves, waiting
// for the solve to end.
std::string WriteSolveProblem(const GeneratorRequest& request);
// `Terminate`, which the class's destructor calls: closes the model and the
// problem without saving and lets go of the main program; every failure is
// ignored.
std::string WriteClassTerminate(const GeneratorRequest& request);

}  // namespace sondara
