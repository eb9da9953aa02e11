/*
 * Writes the C++ text of a complete exploring-object project: build file, class header and source,
 * module header and source. WriteProjectSources gathers the texts under the file names of the
 * layout, and GenerateProject hands it to Generate as the source writer. The class source joins
 * the start-up code written here, the procedures of other section writers and the library's entry
 * points. The class name is pasted unescaped into identifiers, so it must already be a valid one.
 * Conditions such as asynchronous solving or label data are tested in more than one writer and
 * must stay alike.
 */
#include "study/sondara/frame_sections.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "study/sondara/async_sections.h"
#include "study/sondara/cpp_text.h"
#include "study/sondara/project_cmake.h"
#include "study/sondara/project_sections.h"
#include "study/sondara/startup_sections.h"

namespace sondara {

namespace {

// The order of the table is the numbering of the problem kinds: kind 3 gives
// cvHeatTransferDynamic. No entry may be moved or inserted in the middle. A kind outside the table
// gives null, which WriteInitialization turns into an exception.
const char* FrameProblemConstant(int kind) {
    static const char* const kConstants[] = {
        "cvElectrostatics",        "cvMagnetostatics",   "cvHeatTransfer",
        "cvHeatTransferDynamic",   "cvStressAnalysis",   "cvCurrentFlow",
        "cvTimeHarmonicMagnetics", "cvElectromagnetics", "cvTimeHarmonicElectrics"};
    if (kind < 0 || kind >= static_cast<int>(std::size(kConstants))) return nullptr;
    return kConstants[kind];
}

// The constant of a list answer; an answer outside the list is refused.
const char* FrameListConstant(int index, std::initializer_list<const char*> constants,
                              const char* what) {
    // An index of -1 or one past the end throws; for the length unit the message reads "no length
    // unit is chosen".
    if (index < 0 || index >= static_cast<int>(constants.size()))
        throw std::invalid_argument(std::string("no ") + what + " is chosen");
    // The returned pointer outlives the list because it points to a string literal.
    return constants.begin()[index];
}

// 64-bit FNV-1a of `text` from `seed`.
std::uint64_t FrameHash(const std::string& text, std::uint64_t seed) {
    std::uint64_t h = seed;
    // Taking each byte as unsigned char keeps one above 0x7F from being sign-extended, which would
    // flip the upper bits of h.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

// The CLSID initialiser of "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string FrameGuidInitializer(const std::string& name) {
    // Two hashes of the name, with different added text and different seeds, supply the 128 bits.
    // Nothing random goes in, so generating the same object again gives the same CLSID, and
    // registrations made for it still match.
    const std::uint64_t a = FrameHash("ExpObj." + name, 0xCBF29CE484222325ull);
    const std::uint64_t b = FrameHash(name + ".ExpObj", 0x84222325CBF29CE4ull);
    char out[160];
    // The masks set the version digit to 4 and the variant bits to binary 10, the form of a random
    // GUID: low bits 0xABCD of a become 0x4BCD, and a top byte 0xFF of b becomes 0xBF. The casts
    // match %X, which expects an unsigned int.
    std::snprintf(out, sizeof out,
                  "GUID{0x%08Xu, 0x%04X, 0x%04X, {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, "
                  "0x%02X, 0x%02X, 0x%02X}}",
                  static_cast<unsigned>(a >> 32), static_cast<unsigned>((a >> 16) & 0xFFFF),
                  static_cast<unsigned>((a & 0x0FFF) | 0x4000),
                  static_cast<unsigned>(((b >> 56) & 0x3F) | 0x80),
                  static_cast<unsigned>((b >> 48) & 0xFF), static_cast<unsigned>((b >> 40) & 0xFF),
                  static_cast<unsigned>((b >> 32) & 0xFF), static_cast<unsigned>((b >> 24) & 0xFF),
                  static_cast<unsigned>((b >> 16) & 0xFF), static_cast<unsigned>((b >> 8) & 0xFF),
                  static_cast<unsigned>(b & 0xFF));
    return out;
}

}  // namespace

// Takes its digits from the initialiser and not from the hashes, so the registry form and the
// constant in the generated source can't differ in value.
std::string FrameClassIdOf(const std::string& name) {
    const std::string init = FrameGuidInitializer(name);
    // Reads the initialiser back into the registry form.
    unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    // The pattern must follow the format in FrameGuidInitializer character by character; where
    // they part, sscanf stops and the remaining fields stay 0.
    std::sscanf(init.c_str(),
                "GUID{0x%Xu, 0x%X, 0x%X, {0x%X, 0x%X, 0x%X, 0x%X, 0x%X, 0x%X, 0x%X, 0x%X}}", &d1,
                &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]);
    char out[40];
    std::snprintf(out, sizeof out, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", d1, d2, d3,
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
    return out;
}

// Each member function declared here without a body needs its definition, with the same signature,
// in the text WriteClassSource puts together. A change on one side alone shows up only when the
// generated project is built.
std::string WriteClassHeader(const GeneratorRequest& request, const ProjectLayout& layout) {
    const std::string& c = request.name;
    const bool async = request.answers.asynchronous != 0;
    std::string out;
    out += "#pragma once\n";
    out += "// The exploring object " + c +
           ": the parametric study program creates it as \"ExpObj." + c + "\"\n";
    out += "// and asks it for the results of each point of a study.\n\n";
    out += "#include <memory>\n#include <string>\n#include <utility>\n#include <vector>\n\n";
    out += "#include \"study/sondara/sdk/exploring_frame.h\"\n\n";
    out += "class " + c + " : public CalvoraStudy::ExploringClass {\n";
    out += "  public:\n";
    out += "    " + c + "();\n";
    out += "    std::string Author() override;\n";
    out += "    std::string Name() override;\n";
    out += "    std::string Version() override;\n";
    out += "    std::string Sketch() override;\n";
    out += "    std::string Path() override;\n";
    out += "    std::shared_ptr<AK::Parameters> Parameters() override;\n";
    out += "    void SetParameters(std::shared_ptr<AK::Parameters> Prms) override;\n";
    out +=
        "    bool ValidateValues(const std::vector<std::pair<std::string, double>>& values,\n"
        "                        std::string& errMsg) override;\n";
    out +=
        "    std::pair<double, double> GetMinMaxValues(const std::string& paramName) override;\n";
    out += "    std::shared_ptr<AK::Parameters> ResultNames() override;\n";
    out += "    void GetResult(const AK::Parameters& Prms, AK::ResultPoint& Pt) override;\n";
    out += "    bool Visible() override;\n";
    out += "    void SetVisible(bool NewState) override;\n";
    out += "    void Init(std::shared_ptr<AK::Messenger> M) override;\n";
    out += "    void Terminate() override;\n";
    // WriteClassSource tests the same answer before it adds the asynchronous procedures, so a
    // synchronous class goes without these declarations and that section.
    if (async) {
        out += "\n    // Asynchronous solving: the study program drives each step.\n";
        out += "    bool Asynchronous() const override { return true; }\n";
        out += "    void AsyncSolve(const AK::Parameters& Prms) override;\n";
        out += "    void AsyncLoaded() override;\n";
        out += "    void AsyncMeshed() override;\n";
        out += "    void AsyncSaved() override;\n";
        out += "    void AsyncSolved() override;\n";
        out += "    void AsyncCalculated() override;\n";
    }
    out += "\n  private:\n";
    out += "    using ParameterBound = CalvoraStudy::ParameterBound;\n";
    // Declared only when there is label data, the same test under which WriteInitialization writes
    // the call.
    if (!request.data.empty()) out += "    void InitLabels();\n";
    out += "    bool PrmMin(const std::string& paramName, ParameterBound& bound);\n";
    out += "    bool PrmMax(const std::string& paramName, ParameterBound& bound);\n";
    out += "    void SetInputValues(const AK::Parameters& Prms);\n";
    out += "    void BuildModel();\n";
    out += "    void MeshModel();\n";
    out += "    void SaveModel();\n";
    out += "    void SolveProblem();\n\n";
    out += "    // The current problem is solved.\n";
    out += "    bool Solved = false;\n";
    out += "    // The current model's shapes are meshed.\n";
    out += "    bool Meshed = false;\n";
    out += "    // The current model is saved.\n";
    out += "    bool Saved = false;\n";
    out += "    // The current model is built.\n";
    out += "    bool Built = false;\n";
    out +=
        "    // The study program asked to stop; passed to every SetState and SetError of the "
        "class.\n";
    out += "    bool Cancel = false;\n";
    out += "};\n";
    (void)layout;
    return out;
}

// Writes the constructor and Init. The list answers are checked first, so an unchosen kind, class,
// coordinate system or unit throws before any text is returned. In the generated Init, messenger,
// folder, labels, main program and problem follow in that order, and a stop request ends it
// between steps.
std::string WriteInitialization(const GeneratorRequest& request, const ProjectLayout& layout) {
    const WizardAnswers& a = request.answers;
    const std::string& c = request.name;
    const char* problem = FrameProblemConstant(a.problemType);
    const char* extension = GeneratorDataExtension(a.problemType);
    // Both tables must know the kind: the constant goes into SetProblemType, the extension into
    // the name of the data file.
    if (problem == nullptr || extension == nullptr)
        throw std::invalid_argument("no problem kind is chosen");
    const char* problemClass =
        FrameListConstant(a.problemClass, {"cvPlaneParallel", "cvAxisymmetric"}, "problem class");
    const char* coordinates =
        FrameListConstant(a.coordinates, {"cvCartesian", "cvPolar"}, "coordinate system");
    const char* units =
        FrameListConstant(a.lengthUnits,
                          {"cvMeters", "cvMillimeters", "cvCentimeters", "cvKilometers", "cvInches",
                           "cvFeet", "cvMiles", "cvMicrons"},
                          "length unit");
    // Files are expected unless both flags are set. The generated Init then demands an existing
    // work folder, because a newly created one would hold none of them; with both flags set it
    // creates the folder.
    const bool fromFiles = !a.modelCode || !a.dataCode;
    const std::string work = CppStringLiteral(layout.workFolder);
    std::string out;
    out += "/// Takes the object's name.\n";
    out += c + "::" + c + "() {\n";
    out += "    theName = " + CppStringLiteral(c) + ";\n";
    out += "}\n\n\n";
    out +=
        "/// Starts the object for a study: keeps the messenger, checks the work folder, starts\n"
        "/// the main program and saves a new problem of the object's kind into the work folder.\n";
    out += "void " + c + "::Init(std::shared_ptr<AK::Messenger> M) {\n";
    out += "    Cancel = false;\n";
    // Empty proxies replace those of an earlier study, so a start that fails early leaves no old
    // problem or application in the shared variables.
    out += "    Prb = {};\n";
    out += "    CV = {};\n";
    out += "    Solved = Saved = Meshed = Built = false;\n";
    out += "    theParameters = Parameters();\n";
    // The messenger has to be kept before the first SetState, which already goes through it.
    out += "    Mess = std::move(M);\n";
    out += "    Mess->SetState(\"Initializing ExploringObject\", Cancel);\n";
    out += "    if (Cancel) return;\n\n";
    out += "    // Every path of the object is absolute, in the work folder beside the library.\n";
    out +=
        "    const std::filesystem::path folder = std::filesystem::path(Path()) / " + work + ";\n";
    out += "    std::error_code ec;\n";
    if (fromFiles) {
        out += "    if (!std::filesystem::is_directory(folder, ec)) {\n";
        out += "        Mess->SetError(AK::akCritical | AK::akNoWorkFolder,\n";
        out +=
            "                       \"Error: Folder '\" + folder.string() + \"' not found.\", "
            "Cancel);\n";
        out += "        return;\n";
        out += "    }\n";
    } else {
        // The result of create_directories isn't tested itself; the is_directory check after it
        // decides, and it also passes a folder that existed before.
        out += "    std::filesystem::create_directories(folder, ec);\n";
        out += "    if (!std::filesystem::is_directory(folder, ec)) {\n";
        out += "        Mess->SetError(AK::akCritical | AK::akNoWorkFolder,\n";
        out +=
            "                       \"Error: Cann't create folder '\" + folder.string() + \"'.\", "
            "Cancel);\n";
        out += "        return;\n";
        out += "    }\n";
    }
    if (!request.data.empty()) {
        out += "    InitLabels();\n";
        out += "    if (Cancel) return;\n";
    }
    out += "\n    try {\n";
    // Has its own try block so that a failed launch is reported as akErrorCVLaunch, while later
    // failures of the main program become akServerError.
    out += "        CV = Calvora::Application::Create();\n";
    out += "    } catch (const std::exception&) {\n";
    out +=
        "        Mess->SetError(AK::akCritical | AK::akErrorCVLaunch, \"Error: Cann't launch "
        "Calvora\", Cancel);\n";
    out += "        return;\n";
    out += "    }\n";
    out += "    try {\n";
    out += "        // Waits until no problem and no model of the object's name is open.\n";
    // The lookup is repeated after each answer: the start goes on once no open problem bears the
    // name, and ends when Cancel is set.
    out += "        while (CV.Problems().Item(theName)) {\n";
    out += "            Mess->SetError(AK::akProblemAlreadyOpened,\n";
    out += "                           \"Problem '\" + theName +\n";
    out +=
        "                               \"' already opened by Calvora. Click Yes to close that "
        "problem. Otherwise click No after you will close that problem manually.\",\n";
    out += "                           Cancel);\n";
    out += "            if (Cancel) return;\n";
    out += "        }\n";
    // Models are looked up apart from problems, so the name must be free there too before the new
    // problem refers to a model file of that name.
    out += "        while (CV.Models().Item(theName)) {\n";
    out += "            Mess->SetError(AK::akModelAlreadyOpened,\n";
    out += "                           \"Model '\" + theName +\n";
    out +=
        "                               \"' already opened by Calvora. Click Yes to close that "
        "model. Otherwise click No after you will close that model manually.\",\n";
    out += "                           Cancel);\n";
    out += "            if (Cancel) return;\n";
    out += "        }\n";
    out += "        Prb = CV.Problems().Add();\n";
    out += "        Prb.SetProblemType(Calvora::" + std::string(problem) + ");\n";
    out += "        Prb.SetClass(Calvora::" + std::string(problemClass) + ");\n";
    out += "        Prb.SetCoordinates(Calvora::" + std::string(coordinates) + ");\n";
    out += "        Prb.SetLengthUnits(Calvora::" + std::string(units) + ");\n";
    // The references are set before SaveAs, so the problem is saved with them in place. For an
    // object Coil they are the work-folder paths of Coil.mod and of Coil with the kind's data
    // extension.
    out += "        Prb.SetReferencedFile(Calvora::cvModelFile, (folder / " +
           CppStringLiteral(c + ".mod") + ").string());\n";
    out += "        Prb.SetReferencedFile(Calvora::cvDataFile, (folder / " +
           CppStringLiteral(c + "." + extension) + ").string());\n";
    // The problem file is the object's own: one left by an earlier study is
    // removed so that the new problem is saved as a new file (Calvex keeps a
    // problem saved over an existing file open after it is closed).
    out += "        std::filesystem::remove(folder / " + CppStringLiteral(c + ".pbm") + ", ec);\n";
    out += "        Prb.SaveAs((folder / " + CppStringLiteral(c + ".pbm") + ").string());\n";
    out += "        Mess->SetState(\"Ready\", Cancel);\n";
    out += "    } catch (const std::exception& e) {\n";
    out += "        Mess->SetError(AK::akCritical | AK::akServerError, e.what(), Cancel);\n";
    out += "    }\n";
    out += "}\n\n\n";
    return out;
}

// Puts the class source together in the order the compiler needs: includes, then the class's
// definitions, then the factory and the class information that refers to it, and last the entry
// points that use that information.
std::string WriteClassSource(const GeneratorRequest& request, const ProjectLayout& layout) {
    const std::string& c = request.name;
    std::string out;
    out +=
        "// The exploring object " + c + ": its start-up, parameters, results and solving chain.\n";
    out += "// Complete the procedures of the module " + layout.moduleBase +
           ".cpp; the ones here need no\n";
    out += "// change as a rule.\n\n";
    out += "#include \"" + layout.classBase + ".h\"\n\n";
    out += "#include <filesystem>\n#include <memory>\n#include <stdexcept>\n#include <string>\n\n";
    out += "#include \"" + layout.moduleBase + ".h\"\n\n";
    out += "using namespace Custom;\n\n";
    out += WriteInitialization(request, layout);
    out += WriteClassProcedures(request, layout);
    if (request.answers.asynchronous != 0) out += WriteAsyncProcedures(request, layout);
    out += "// The library's entry points: the study program creates the object as \"ExpObj." + c +
           "\".\n";
    out += "namespace {\n";
    // The object's name becomes part of two identifiers: for Coil they are MakeCoil and
    // kCoilClass, and the entry points below must use the same spelling.
    out += "std::unique_ptr<CalvoraStudy::ExploringClass> Make" + c +
           "() { return std::make_unique<" + c + ">(); }\n";
    // The values are filled in by position: ProgID, CLSID, factory, parallel flag. Their order
    // must stay that of ExploringClassInfo.
    out += "const CalvoraStudy::ExploringClassInfo k" + c + "Class{" +
           CppStringLiteral("ExpObj." + c) + ",\n";
    out += "    " + FrameGuidInitializer(c) + ", // " + FrameClassIdOf(c) + "\n";
    // Each point of a parallel study runs in its own process with its own
    // main program, which a generated object keeps no state across.
    out += "    &Make" + c + ",\n";
    out += "    true}; // may solve several points at once, each in its own process\n";
    out += "}  // namespace\n\n";
    // C linkage and default visibility let a host find the entry points by their plain names in
    // the built library.
    const std::string exported = "extern \"C\" __attribute__((visibility(\"default\"))) HRESULT ";
    out += exported + "DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {\n";
    out += "    return CalvoraStudy::GetClassObject(k" + c + "Class, clsid, iid, out);\n";
    out += "}\n\n";
    out += exported + "DllCanUnloadNow() { return CalvoraStudy::CanUnloadNow(); }\n\n";
    out += exported + "DllRegisterServer() { return CalvoraStudy::RegisterServer(k" + c +
           "Class); }\n\n";
    out += exported + "DllUnregisterServer() { return CalvoraStudy::UnregisterServer(k" + c +
           "Class); }\n";
    return out;
}

// Only declares the shared variables; WriteModuleSource defines each of them once. An extern added
// here without a definition there would fail at link time as soon as it is used.
std::string WriteModuleHeader(const GeneratorRequest& request, const ProjectLayout& layout) {
    std::string out;
    out += "#pragma once\n";
    out += "// Module Custom of the exploring object " + request.name +
           ": the variables its class and module share, and\n";
    out += "// the procedures the developer completes (" + layout.moduleBase + ".cpp).\n\n";
    out += "#include <memory>\n#include <string>\n\n";
    out += "#include \"study/sondara/sdk/calvora_proxies.h\"\n";
    out += "#include \"study/sondara/sdk/exploring_frame.h\"\n\n";
    out += "namespace Custom {\n\n";
    out += "// The study program's messenger, kept by Init.\n";
    out += "extern std::shared_ptr<AK::Messenger> Mess;\n";
    out += "// The main program's application object.\n";
    out += "extern Calvora::Application CV;\n";
    out += "// The problem the object works on.\n";
    out += "extern Calvora::Problem Prb;\n";
    out += "// The current values of all input parameters.\n";
    out += "extern std::shared_ptr<AK::Parameters> theParameters;\n";
    out += "// The project's, problem's and model's name.\n";
    out += "extern std::string theName;\n\n";
    out += "// The folder of the loaded library, which holds the work folder.\n";
    out += "using CalvoraStudy::ModuleFolder;\n";
    out += "// The current value of the input parameter of that description.\n";
    out += "double ParameterValue(const std::string& description);\n\n";
    out += "void ModifyModel();\n";
    out += "void SetLabel(const std::string& ParamName);\n";
    out += "void PreSolve();\n";
    out += "Calvora::Contour BuildContour();\n";
    out += "void Calculations(AK::ResultPoint& Pt);\n\n";
    out += "}  // namespace Custom\n";
    return out;
}

// Defines the variables WriteModuleHeader declares and places the procedures inside the Custom
// namespace, which is closed only after WriteModuleProcedures has added its text.
std::string WriteModuleSource(const GeneratorRequest& request, const ProjectLayout& layout) {
    std::string out;
    out += "// Module Custom of the exploring object " + request.name +
           ": complete the procedures below (the TODO\n";
    out += "// comments say where). Failures of the main program arrive as std::exception.\n\n";
    out += "#include \"" + layout.moduleBase + ".h\"\n\n";
    out += "#include <filesystem>\n#include <stdexcept>\n#include <string>\n\n";
    out += "namespace Custom {\n\n";
    out += "using namespace Calvora;\n\n";
    out += "std::shared_ptr<AK::Messenger> Mess;\n";
    out += "Calvora::Application CV;\n";
    out += "Calvora::Problem Prb;\n";
    out += "std::shared_ptr<AK::Parameters> theParameters;\n";
    out += "std::string theName;\n\n";
    out += "namespace {\n";
    // The unnamed namespace keeps this flag apart from the class's Cancel member: a stop seen by
    // the module doesn't reach the class by itself.
    out += "// The module's own stop flag, passed to its SetState and SetError calls.\n";
    out += "bool Cancel = false;\n";
    out += "}  // namespace\n\n";
    // Passes the shared parameter list along, so the developer's code asks by description alone.
    out += "double ParameterValue(const std::string& description) {\n";
    out += "    return CalvoraStudy::ParameterValue(theParameters, description);\n";
    out += "}\n\n\n";
    out += WriteModuleProcedures(request);
    out += "}  // namespace Custom\n";
    return out;
}

// Each entry pairs a file name with its text. An exception from a writer, such as the one for an
// unchosen answer, leaves through here, and no partial list is returned.
GeneratedSources WriteProjectSources(const GeneratorRequest& request, const ProjectLayout& layout) {
    GeneratedSources out;
    out.emplace_back("CMakeLists.txt", WriteProjectCMakeLists(request, layout));
    out.emplace_back(layout.classBase + ".h", WriteClassHeader(request, layout));
    out.emplace_back(layout.classBase + ".cpp", WriteClassSource(request, layout));
    out.emplace_back(layout.moduleBase + ".h", WriteModuleHeader(request, layout));
    out.emplace_back(layout.moduleBase + ".cpp", WriteModuleSource(request, layout));
    return out;
}

// Chooses the C++ writers above for Generate and returns its result unchanged.
bool GenerateProject(const GeneratorRequest& request, GeneratorUi& ui, ProjectLayout* layout) {
    return Generate(request, ui, &WriteProjectSources, layout);
}

}  // namespace sondara
