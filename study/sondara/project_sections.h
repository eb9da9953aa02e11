#pragma once
// The generated project's procedures in the order its files read, from the
// section writers: the module `Custom`'s five procedures, and the class's
// procedures from the parameter list to the clean-up. The declarations,
// `Init` and the class frame around them are not part of these texts.

#include <string>

#include "study/sondara/generator.h"

namespace sondara {

// `ModifyModel`, `SetLabel`, `PreSolve`, `BuildContour`, `Calculations`.
std::string WriteModuleProcedures(const GeneratorRequest& request);

// `Parameters`, [`InitLabels`], `ResultNames`, the bounds, the identity
// members, `SetInputValues`, `BuildModel`, `MeshModel`, `SaveModel`,
// `SolveProblem`, `GetResult`, `Terminate` (the asynchronous procedures
// follow them, async_sections.h). The basic model converted into code is not
// available in this build: asking for it throws std::runtime_error saying
// so, and nothing is written.
std::string WriteClassProcedures(const GeneratorRequest& request, const ProjectLayout& layout);

}  // namespace sondara
