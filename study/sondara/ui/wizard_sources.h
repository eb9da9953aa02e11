#pragma once
// The sources the wizard's Finish writes: the project writer the host hands
// to the wizard.

#include "study/sondara/generator.h"

namespace sondara {

// The generated project's files (CMakeLists.txt, the class and the module
// `Custom`); a failure throws, and the generator then writes nothing.
GeneratedSources WizardProjectSources(const GeneratorRequest& request, const ProjectLayout& layout);

}  // namespace sondara
