/*
 * Passes the wizard's request and layout to WriteProjectSources unchanged and returns its result.
 */
#include "study/sondara/ui/wizard_sources.h"

#include "study/sondara/frame_sections.h"

namespace sondara {

GeneratedSources WizardProjectSources(const GeneratorRequest& request, const ProjectLayout& layout) {
    return WriteProjectSources(request, layout);
}

}  // namespace sondara
