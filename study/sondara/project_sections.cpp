#include "study/sondara/project_sections.h"

#include <stdexcept>

#include "study/sondara/chain_sections.h"
#include "study/sondara/class_sections.h"
#include "study/sondara/identity_sections.h"
#include "study/sondara/result_sections.h"
#include "study/sondara/startup_sections.h"

namespace sondara {

std::string WriteModuleProcedures(const GeneratorRequest& request) {
    return WriteModifyModel(request) + WriteSetLabel(request) + WritePreSolve(request) +
           WriteBuildContour(request) + WriteCalculations(request);
}

std::string WriteClassProcedures(const GeneratorRequest& request, const ProjectLayout& layout) {
    if (request.answers.modelCode)
        throw std::runtime_error(
            "Converting the basic model into code is not available in this build.");
    return WriteParametersProperty(request) + WriteInitLabels(request, layout) +
           WriteResultNames(request) + WriteParameterBounds(request) +
           WriteIdentityProperties(request, layout) + WriteSetInputValues(request) +
           WriteBuildModelFromFile(request, layout) + WriteMeshModel(request) +
           WriteSaveModel(request) + WriteSolveProblem(request) + WriteGetResult(request) +
           WriteClassTerminate(request);
}

}  // namespace sondara
