/*
 * Joins the texts of the separate section writers into two source bodies: the free procedures of
 * the module and the member procedures of the class. The order of the concatenation is the order
 * in the generated file. The model-building section has two sources, chosen by the `modelCode`
 * answer, and the conversion of a model needs the main program as a COM server.
 */
#include "study/sondara/project_sections.h"

#include <stdexcept>

#include "platform/com/client/activation.h"
#include "platform/com/com_ptr.h"
#include "study/sondara/chain_sections.h"
#include "study/sondara/class_sections.h"
#include "study/sondara/identity_sections.h"
#include "study/sondara/model_to_code.h"
#include "study/sondara/sondara_texts.h"
#include "study/sondara/result_sections.h"
#include "study/sondara/startup_sections.h"

namespace sondara {

std::string WriteModuleProcedures(const GeneratorRequest& request) {
    return WriteModifyModel(request) + WriteSetLabel(request) + WritePreSolve(request) +
           WriteBuildContour(request) + WriteCalculations(request);
}

namespace {

// BuildModel: the basic model replayed as statements, read through the
// running main program, or the basic file copied.
std::string SectionsBuildModel(const GeneratorRequest& request, const ProjectLayout& layout) {
    if (!request.answers.modelCode) return WriteBuildModelFromFile(request, layout);
    ComPtr<IDispatch> application;
    std::string error;
    // A null object is refused even when the call reports S_OK, because the conversion below works
    // on that pointer.
    if (ComClient::CreateObject("Calvora.Application", application.Receive(), &error) != S_OK ||
        !application)
        throw std::runtime_error(SondaraText(kTextConvertModel) + "\n" + error);
    const ModelCode code = WriteModelAsCode(application.Get(), request);
    if (!code.Ok()) throw std::runtime_error(code.error);
    return code.text;
}

}  // namespace

std::string WriteClassProcedures(const GeneratorRequest& request, const ProjectLayout& layout) {
    // If the model section throws, the exception leaves before any text is returned, so the caller
    // never receives a partial class.
    return WriteParametersProperty(request) + WriteInitLabels(request, layout) +
           WriteResultNames(request) + WriteParameterBounds(request) +
           WriteIdentityProperties(request, layout) + WriteSetInputValues(request) +
           SectionsBuildModel(request, layout) + WriteMeshModel(request) +
           WriteSaveModel(request) + WriteSolveProblem(request) + WriteGetResult(request) +
           WriteClassTerminate(request);
}

}  // namespace sondara
