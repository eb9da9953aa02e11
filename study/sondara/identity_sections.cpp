/*
 * Builds C++ source text for part of a generated class: its identity members and the member that
 * takes new input values. The functions append finished lines to a string and return it, so
 * nothing here runs the code being written. Values from the request pass through CppStringLiteral
 * before they land in quotes, while the class name is pasted in as it is and so has to be a valid
 * identifier already.
 */
#include "study/sondara/identity_sections.h"

#include <filesystem>

#include "study/sondara/cpp_text.h"

namespace sondara {

namespace {

// Appends either the getter or the setter, chosen by `set`; both share the try block and the error
// report, so a change to one path of the text must be checked against the other.
void IdentityVisible(std::string& out, const std::string& c, bool set) {
    const std::string text = set ? "Setting Calvora visibility property caused an error."
                                 : "Getting Calvora visibility property caused an error.";
    out += set ? "/// Shows or hides the main program's window.\n"
               : "/// Whether the main program's window is shown.\n";
    out += set ? "void " + c + "::SetVisible(bool NewState) {\n" : "bool " + c + "::Visible() {\n";
    out += "    try {\n";
    out += set ? "        CV.MainWindow().SetVisible(NewState);\n"
               : "        return CV.MainWindow().Visible();\n";
    out += "    } catch (const std::exception& e) {\n";
    out += "        Mess->SetError(AK::akServerError, std::string(" + CppStringLiteral(text) +
           ") + \"\\n\" + e.what(), Cancel);\n";
    out += "    }\n";
    // The getter's catch block only reports the error, so control runs on past it and a value must
    // still be returned; the setter is void and needs none.
    if (!set) out += "    return false;\n";
    out += "}\n\n\n";
}

}  // namespace

// The order of the appended members is the order in the generated source. Each one ends with two
// blank lines, which keeps the sections apart when they are joined.
std::string WriteIdentityProperties(const GeneratorRequest& request, const ProjectLayout& layout) {
    const std::string& c = request.name;
    std::string out;
    out += "/// The object's author.\n";
    out += "std::string " + c + "::Author() {\n";
    out += "    return " + CppStringLiteral(request.answers.author) + ";\n";
    out += "}\n\n\n";
    out += "/// The object's name.\n";
    out += "std::string " + c + "::Name() {\n";
    out += "    return theName;\n";
    out += "}\n\n\n";
    out += "/// The object's version.\n";
    out += "std::string " + c + "::Version() {\n";
    out += "    return \"1.0\";\n";
    out += "}\n\n\n";
    out += "/// The sketch copied into the work folder, \"\" without a sketch.\n";
    out += "std::string " + c + "::Sketch() {\n";
    if (request.sketch.empty()) {
        out += "    return \"\";\n";
    } else {
        // The extension keeps its dot, so a sketch "plan.bmp" for a class named Beam becomes
        // "Beam.bmp"; a sketch without an extension gives just "Beam". The folder part is left to
        // Path() when the generated code runs.
        const std::string extension = std::filesystem::path(request.sketch).extension().string();
        out += "    return (std::filesystem::path(Path()) / " +
               CppStringLiteral(layout.workFolder) + " / " + CppStringLiteral(c + extension) +
               ").string();\n";
    }
    out += "}\n\n\n";
    out += "/// The folder of the loaded library, which holds the work folder.\n";
    out += "std::string " + c + "::Path() {\n";
    out += "    return ModuleFolder();\n";
    out += "}\n\n\n";
    IdentityVisible(out, c, false);
    IdentityVisible(out, c, true);
    return out;
}

std::string WriteSetInputValues(const GeneratorRequest& request) {
    std::string out;
    out +=
        "/// Takes the point's input values and clears the work flags their changes "
        "invalidate.\n";
    out += "void " + request.name + "::SetInputValues(const AK::Parameters& Prms) {\n";
    out += "    for (long i = 1; i <= Prms.Count(); ++i) {\n";
    out += "        const auto prm = Prms.Item(i);\n";
    // Parameters are matched by description, not by position, so the incoming list may be in
    // another order or hold only some of the inputs. The result is tested before its value is
    // touched.
    out += "        const auto own = theParameters->Item(prm->Description);\n";
    out +=
        "        if (!own) throw std::runtime_error(\"Unknown input parameter '\" + "
        "prm->Description + \"'.\");\n";
    // An equal value leaves before the switch, so sending the same point again keeps the finished
    // work and its flags.
    out += "        if (prm->Value == own->Value) continue;\n";
    out += "        own->Value = prm->Value;\n";
    out += "        switch (prm->ParameterType) {\n";
    out += "        case AK::ParamType::akGeometrical:\n";
    out += "            Built = Meshed = Saved = Solved = false;\n";
    out += "            break;\n";
    out += "        case AK::ParamType::akPhysical:\n";
    out += "            Solved = false;\n";
    // The new value is already stored when SetLabel runs, so the label code can read it from the
    // object's own parameters.
    out += "            SetLabel(prm->Description);\n";
    out += "            break;\n";
    out += "        case AK::ParamType::akProblem:\n";
    out += "            Solved = false;\n";
    out += "            break;\n";
    // These kinds leave the flags alone, though their new value has been stored above.
    out += "        case AK::ParamType::akPostprocess:\n";
    out += "        case AK::ParamType::akOutput:\n";
    out += "            break;\n";
    out += "        }\n";
    out += "    }\n";
    out += "}\n\n\n";
    return out;
}

}  // namespace sondara
