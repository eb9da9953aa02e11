#include "study/sondara/ui/wizard_sources.h"

#include <stdexcept>

namespace sondara {

GeneratedSources WizardProjectSources(const GeneratorRequest&, const ProjectLayout&) {
    throw std::runtime_error(
        "The generated class frame (declarations, Init and the exploring-object interface) is "
        "not available in this build: no project was written.");
}

}  // namespace sondara
