/*
 * Builds C++ source text for a generated project by appending fixed lines and the wizard's answers
 * to a string. The public writers return whole procedures and share the small helpers above them
 * for locals, messenger state lines and the closing catch block. Nothing is kept between calls, so
 * the text depends on the request and the layout alone. Descriptions and units go through
 * CppStringLiteral, while the class name and the variable names are pasted as identifiers and must
 * already be valid C++ names. An unusable type, default or problem kind ends a writer with
 * std::invalid_argument.
 */
#include "study/sondara/startup_sections.h"

#include <iterator>
#include <stdexcept>

#include "study/sondara/cpp_text.h"

namespace sondara {

namespace {

// The comparison is exact and case-sensitive, and nullptr tells WriteParametersProperty to throw.
// StartupLocals and WriteSetLabel compare a row's type with the same spellings, so a renamed type
// has to change there too.
const char* StartupParamTypeConstant(const std::string& type) {
    if (type == "Geometrical") return "AK::ParamType::akGeometrical";
    if (type == "Physical") return "AK::ParamType::akPhysical";
    if (type == "Postprocess") return "AK::ParamType::akPostprocess";
    if (type == "Problem") return "AK::ParamType::akProblem";
    return nullptr;
}

// One local per input row of `type`, named by its variable and holding the
// current value of the parameter keyed by its description.
void StartupLocals(std::string& out, const WizardAnswers& answers, const std::string& type,
                   const std::string& indent) {
    for (const WizardInput& in : answers.inputs) {
        if (in.type != type) continue;
        // An input described as Gap with the variable g becomes a const double g set from
        // ParameterValue("Gap"). The attribute keeps the new project free of unused-variable
        // warnings until the user's code reads the value.
        out += indent + "[[maybe_unused]] const double " + in.variable + " = ParameterValue(" +
               CppStringLiteral(in.description) + ");\n";
    }
}

// The handler every module procedure ends with: the main program's failure
// goes to the messenger under `text`, followed by its description.
void StartupServerError(std::string& out, const std::string& text) {
    // Closes the try block that the calling writer opened and then the procedure itself, so this
    // has to be the last piece a writer appends.
    out += "    } catch (const std::exception& e) {\n";
    out += "        Mess->SetError(AK::akCritical | AK::akServerError,\n";
    out += "                       std::string(" + CppStringLiteral(text) +
           ") + \"\\n\" + e.what(), Cancel);\n";
    out += "    }\n";
    out += "}\n\n\n";
}

// The argument is pasted as C++ code, not quoted here: a caller passes its own quotation marks,
// which lets WriteSetLabel build a message from ParamName at run time.
void StartupState(std::string& out, const std::string& textExpression) {
    out += "        Mess->SetState(" + textExpression + ", Cancel);\n";
}

}  // namespace

// The index is the problem kind: kinds 2 and 3 share LabelBlockHT, and 1 and 7 share LabelBlockMS.
// A negative index, as from a list without a selection, gives nullptr.
const char* StartupLabelContentType(int problemType) {
    static const char* const kTypes[] = {"LabelBlockES", "LabelBlockMS", "LabelBlockHT",
                                         "LabelBlockHT", "LabelBlockSA", "LabelBlockCF",
                                         "LabelBlockHE", "LabelBlockMS", "LabelBlockEC"};
    if (problemType < 0 || problemType >= static_cast<int>(std::size(kTypes))) return nullptr;
    return kTypes[problemType];
}

std::string WriteParametersProperty(const GeneratorRequest& request) {
    const std::string& c = request.name;
    std::string out;
    out +=
        "/// The input parameters with their default values, in the order the study shows "
        "them.\n";
    out += "std::shared_ptr<AK::Parameters> " + c + "::Parameters() {\n";
    out += "    auto thePrms = std::make_shared<AK::Parameters>();\n";
    for (const WizardInput& in : request.answers.inputs) {
        const char* type = StartupParamTypeConstant(in.type);
        // Throwing drops the text built so far, so a caller never receives a parameter list with a
        // row missing.
        if (type == nullptr)
            throw std::invalid_argument(in.description + ": unknown parameter type \"" + in.type +
                                        "\"");
        // The arguments are type, description, variable, unit and default; a row's minimum and
        // maximum are not written here. The description plus " default" names the value if it
        // turns out not to be a number.
        out += "    thePrms->AddNew(" + std::string(type) + ", " +
               CppStringLiteral(in.description) + ", " + CppStringLiteral(in.variable) + ", " +
               CppStringLiteral(in.unit) + ", " +
               CppDoubleLiteral(in.defaultValue, in.description + " default") + ");\n";
    }
    out += "    return thePrms;\n";
    out += "}\n\n\n";
    out += "/// Keeps the input parameters the study program gives.\n";
    out += "void " + c + "::SetParameters(std::shared_ptr<AK::Parameters> Prms) {\n";
    // The generated setter moves the pointer, so the module reads the same list object it was
    // handed, not a copy.
    out += "    theParameters = std::move(Prms);\n";
    out += "}\n\n\n";
    return out;
}

std::string WriteModifyModel(const GeneratorRequest& request) {
    std::string out;
    out +=
        "/// Changes the model for the current geometric input values; called each time the "
        "model has been rebuilt.\n";
    out += "void ModifyModel() {\n";
    out += "    try {\n";
    StartupState(out, "\"Modifying model\"");
    // A cancelled run returns before the model is touched. The locals follow inside the try block,
    // so a failure to read a value also reaches the messenger.
    out += "        if (Cancel) return;\n";
    out += "        [[maybe_unused]] auto Mdl = Prb.Model();\n";
    StartupLocals(out, request.answers, "Geometrical", "        ");
    out += "        // TODO: change Mdl with the geometric parameters here.\n";
    StartupState(out, "\"Ready\"");
    StartupServerError(out, "Model modifying caused Calvora error:");
    return out;
}

std::string WriteInitLabels(const GeneratorRequest& request, const ProjectLayout& layout) {
    // Tested before the problem kind, so a project without basic data needs no valid kind here and
    // simply gets no procedure.
    if (request.data.empty()) return {};
    const char* extension = GeneratorDataExtension(request.answers.problemType);
    if (extension == nullptr) throw std::invalid_argument("no problem kind is chosen");
    const std::string& c = request.name;
    std::string out;
    out +=
        "/// Starts the problem from the untouched basic data: copies the basic data file over "
        "the work data file.\n";
    out += "void " + c + "::InitLabels() {\n";
    out += "    const std::filesystem::path folder = std::filesystem::path(Path()) / " +
           CppStringLiteral(layout.workFolder) + ";\n";
    out += "    const std::filesystem::path target = folder / " +
           CppStringLiteral(c + "." + extension) + ";\n";
    // The generated copy uses the error_code overload because this procedure has no try block: a
    // failed copy must arrive as a value that SetError can report.
    out += "    std::error_code ec;\n";
    // For a class named Coil, Coil_Basic is copied over Coil, both with the problem kind's
    // extension and both in the work folder.
    out += "    std::filesystem::copy_file(folder / " +
           CppStringLiteral(c + "_Basic." + extension) +
           ", target,\n"
           "                               std::filesystem::copy_options::overwrite_existing, "
           "ec);\n";
    out += "    if (ec)\n";
    out += "        Mess->SetError(AK::akCritical | AK::akErrorCopyData,\n";
    out +=
        "                       \"Error: Cann't copy basic data file '\" + target.string() + "
        "\"'.\", Cancel);\n";
    out += "}\n\n\n";
    return out;
}

std::string WriteSetLabel(const GeneratorRequest& request) {
    const char* content = StartupLabelContentType(request.answers.problemType);
    if (content == nullptr) throw std::invalid_argument("no problem kind is chosen");
    std::string out;
    out += "/// Edits the labels for the current value of the physical input ParamName.\n";
    out += "void SetLabel(const std::string& ParamName) {\n";
    out += "    try {\n";
    StartupState(out, "\"Editing \" + ParamName + \" data.\"");
    out += "        if (Cancel) return;\n";
    out += "        [[maybe_unused]] Calvora::" + std::string(content) + " LabCnt;\n";
    // The first physical input opens with "if" and later ones with "} else if", which also closes
    // the branch before. Inputs A and B thus give one chain whose last branch is still open after
    // the loop.
    bool first = true;
    for (const WizardInput& in : request.answers.inputs) {
        if (in.type != "Physical") continue;
        out += std::string(first ? "        if" : "        } else if") +
               " (ParamName == " + CppStringLiteral(in.description) + ") {\n";
        first = false;
        out += "            [[maybe_unused]] const double " + in.variable + " = ParameterValue(" +
               CppStringLiteral(in.description) + ");\n";
        out +=
            "            // TODO: uncomment the lines below and put a real label name in "
            "place of \"Air\";\n";
        out +=
            "            // use Calvora::cvVertex or Calvora::cvEdge for vertex and edge "
            "labels.\n";
        out += "            // auto Lbs = Prb.DataDoc().Labels(Calvora::cvBlock);\n";
        out += "            // auto Lab = Lbs.Item(\"Air\");\n";
        out += "            // LabCnt = Lab.Content();\n";
        out += "            // ... change LabCnt with " + in.variable + " here ...\n";
        out += "            // Lab.SetContent(LabCnt);\n";
    }
    // Without a physical input no branch was opened, and a brace here would unbalance the
    // procedure.
    if (!first) out += "        }\n";
    // The save stands after the chain, so it runs whichever branch was taken, or none.
    out += "        Prb.DataDoc().Save();\n";
    StartupState(out, "\"Ready\"");
    StartupServerError(out, "Label editing caused Calvora error.");
    return out;
}

std::string WritePreSolve(const GeneratorRequest& request) {
    std::string out;
    out += "/// Sets the problem for the current problem input values; called before each solve.\n";
    out += "void PreSolve() {\n";
    out += "    try {\n";
    StartupState(out, "\"Calvora problem initialization\"");
    out += "        if (Cancel) return;\n";
    StartupLocals(out, request.answers, "Problem", "        ");
    out +=
        "        // TODO: change the problem's settings (Prb) with the problem parameters here.\n";
    // Saved after the user's place for changes, so the solve that follows finds them in the
    // problem file.
    out += "        Prb.Save();\n";
    StartupState(out, "\"Ready\"");
    StartupServerError(out, "Problem initializing caused Calvora error.");
    return out;
}

}  // namespace sondara
