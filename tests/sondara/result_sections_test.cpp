/*
 * Checks the generated C++ for the result procedures in two ways. The first test joins the
 * generated text with two hand-written pieces of source, compiles and runs the whole, and compares
 * everything it prints with an expected transcript. Its scripted state lives in the global `world`
 * of that program, which the stage methods change and the generated code queries through the
 * `Calvora` types. The second test compiles nothing: it searches the generated text for fragments
 * that depend on the problem type and on the input types.
 */
#include "study/sondara/result_sections.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/temp_dir.h"

namespace {

using sondara::WizardInput;
using sondara::WizardOutput;

// Runs `program` (C++ source) built by the compiler the project is built
// with; returns its standard output.
std::string ResultTestRun(const std::string& program) {
    test_support::TempDir dir;
    std::ofstream(dir.File("main.cpp")) << program;
    const std::string exe = dir.File("main");
    // With -Werror any warning in the generated text, such as an unused variable, fails the test
    // just as a syntax error does. Compiler messages are merged into the output so that the
    // failure below can show them.
    const std::string compile = std::string(CALVORA_TEST_CXX) +
                                " -std=c++20 -Wall -Wextra -Werror -o '" + exe + "' '" +
                                dir.File("main.cpp") + "' 2>&1";
    std::string output;
    // Clears `output` before each command, so after the second call it holds only what the program
    // printed and no compiler text. A pipe that cannot be opened yields -1, which counts as a
    // failed compilation below.
    auto run = [&](const std::string& command) {
        output.clear();
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        return ::pclose(pipe);
    };
    if (run(compile) != 0) {
        ADD_FAILURE() << "the generated code does not compile:\n" << output << "\n" << program;
        return {};
    }
    // The time limit stops a retry loop in the generated code from hanging the test. The exit
    // status is not looked at: a program that crashes or is stopped shows up as a transcript that
    // ends early.
    run("timeout 60 '" + exe + "'");
    return output;
}

// The frame the result sections call, reduced to a scripted main program:
// `World` says what the main program holds, and the messenger answers each
// error with "try again" until `cancelOn` names its code.
constexpr const char* kResultTestFrame = R"(#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
namespace AK {
enum class ParamType { akGeometrical, akPhysical, akPostprocess, akProblem };
constexpr int akCritical = -32768, akServerError = 2, akProblemNotSolved = 65, akModelNotLoaded = 66,
              akModelNotSaved = 68, akShapesNotMeshed = 69;
struct Parameters {
    std::map<std::string, double> values;
    void AddResult(const std::string& d) { std::printf("AddResult %s\n", d.c_str()); }
};
struct ResultPoint {
    void SetValue(int i, double v) { std::printf("value %d = %g\n", i, v); }
};
struct Messenger {
    int cancelOn = 0;
    void SetState(const std::string& t, bool&) { std::printf("state %s\n", t.c_str()); }
    void SetError(int code, const std::string& t, bool& cancel) {
        std::printf("error %d %s\n", code, t.c_str());
        if (code == cancelOn) cancel = true;
    }
};
}  // namespace AK
struct World {
    bool loaded = false, meshed = false, saved = false, solved = false;
    int buildFailures = 0;
    bool meshFails = false, analyzeThrows = false;
} world;
namespace Calvora {
constexpr int cvAllMeshed = 2;
struct Point { double x, y; };
struct Contour {
    void AddLineTo(Point p, double a) { std::printf("line to %g %g at %g\n", p.x, p.y, a); }
    double Length() const { return 4; }
};
struct FieldPointES { double U; };
struct Window { Calvora::Contour Contour() { return {}; } };
using FieldWindow = Window;
struct Windows { Window Item(int) { return {}; } };
struct Result {
    Calvora::Windows Windows() { return {}; }
    FieldPointES GetLocalValues(Point p) { std::printf("local at %g %g\n", p.x, p.y); return {7}; }
};
struct Shapes { int Meshed() { return world.meshed ? cvAllMeshed : 1; } };
struct Model {
    bool present;
    explicit operator bool() const { return present; }
    Calvora::Shapes Shapes() { return {}; }
    bool Saved() { return world.saved; }
};
struct Problem {
    Calvora::Model Model() { return {world.loaded}; }
    bool Solved() { return world.solved; }
    void AnalyzeResults() {
        if (world.analyzeThrows) throw std::runtime_error("no result window");
        std::printf("analyze\n");
    }
    Calvora::Result Result() { return {}; }
};
struct Application { Point PointXY(double x, double y) { return {x, y}; } };
}  // namespace Calvora
namespace Custom {
std::shared_ptr<AK::Messenger> Mess = std::make_shared<AK::Messenger>();
std::shared_ptr<AK::Parameters> theParameters = std::make_shared<AK::Parameters>();
Calvora::Problem Prb;
Calvora::Application CV;
bool Cancel = false;
double ParameterValue(const std::string& description) {
    auto it = theParameters->values.find(description);
    if (it == theParameters->values.end()) throw std::runtime_error("no parameter " + description);
    return it->second;
}
void PreSolve() { std::printf("presolve\n"); }
)";

// Closes the namespace `Custom` that the first piece leaves open, so the contour and calculation
// procedures must be placed between the two. `ResultNames` and `GetResult` are only declared here,
// and their generated definitions follow. A stage sets its flag even when its work failed: with
// `buildFailures` at 1, BuildModel sets `Built` but leaves `world.loaded` false, so a failure can
// be noticed only by asking the model. SetInputValues drops all four flags, but only when the new
// values differ from the stored ones.
constexpr const char* kResultTestClass = R"(}  // namespace Custom
using namespace Custom;
struct Coax {
    bool Built = false, Meshed = false, Saved = false, Solved = false;
    std::shared_ptr<AK::Parameters> ResultNames();
    void GetResult(const AK::Parameters& Prms, AK::ResultPoint& Pt);
    void SetInputValues(const AK::Parameters& Prms) {
        if (Prms.values != theParameters->values) Built = Meshed = Saved = Solved = false;
        theParameters->values = Prms.values;
    }
    void BuildModel() {
        std::printf("build\n");
        if (world.buildFailures > 0) --world.buildFailures; else world.loaded = true;
        Built = true;
    }
    void MeshModel() { std::printf("mesh\n"); world.meshed = !world.meshFails; Meshed = true; }
    void SaveModel() { std::printf("save\n"); world.saved = true; Saved = true; }
    void SolveProblem() { std::printf("solve\n"); world.solved = true; Solved = true; }
};
)";

sondara::GeneratorRequest ResultTestRequest() {
    sondara::GeneratorRequest request;
    request.name = "Coax";
    request.answers.problemType = 0;
    request.answers.inputs = {
        {"Radius", "Geometrical", "R", "mm", "1", "10", "1"},
        {"Scale", "Postprocess", "K", "", "1", "10", "2"},
    };
    // One output per case: an expression that uses both the local field values and a
    // post-processing input, one that uses the contour under a name whose quotes must be escaped
    // in the generated string literal, and one with no expression, which still has to store a
    // value.
    request.answers.outputs = {
        {"Potential", "i0", 1, "LocalsES.U * K"},
        {"Length \"of\" contour", "", 3, "Cnt.Length()"},
        {"Nothing yet", "", 3, ""},
    };
    return request;
}

// The generated result procedures compiled against a scripted main program:
// names and values in list order, stages skipped while their flags hold,
// a failed stage retried until the study program cancels, and a failure of
// the main program reported once.
TEST(SondaraResultSections, GeneratedGetResultRunsTheStagesAndStoresTheOutputs) {
    const sondara::GeneratorRequest request = ResultTestRequest();
    // The order of the pieces matters: the contour function comes before the calculations that
    // call it, both sit inside `Custom`, and the member definitions need the class above them. In
    // `main` the `world` switches are changed between the calls, while the flags of `coax` carry
    // over from one call to the next.
    const std::string program =
        std::string(kResultTestFrame) + sondara::WriteBuildContour(request) +
        sondara::WriteCalculations(request) + kResultTestClass +
        sondara::WriteResultNames(request) + sondara::WriteGetResult(request) + R"(
int main() {
    Coax coax;
    coax.ResultNames();
    AK::Parameters prms;
    prms.values = {{"Radius", 1}, {"Scale", 3}};
    AK::ResultPoint pt;
    world.buildFailures = 1;
    std::printf("-- first point\n");
    coax.GetResult(prms, pt);
    std::printf("-- same inputs\n");
    coax.GetResult(prms, pt);
    std::printf("-- meshing fails, cancelled\n");
    prms.values["Radius"] = 2;
    world.loaded = world.meshed = world.saved = world.solved = false;
    world.meshFails = true;
    Mess->cancelOn = AK::akShapesNotMeshed;
    coax.GetResult(prms, pt);
    std::printf("-- main program fails\n");
    world.meshFails = false;
    world.analyzeThrows = true;
    Mess->cancelOn = 0;
    coax.GetResult(prms, pt);
}
)";
    const std::string analysis = "state Creating CV Postprocessor View\n";
    // Value 1 is U * K = 7 * 3 = 21, with 7 from the scripted GetLocalValues and 3 from the Scale
    // parameter. Value 2 is the fixed contour length 4, and value 3 is the 0 stored for the empty
    // expression.
    const std::string calculations =
        "local at 0 0\n"
        "state Building contour\n"
        "line to 0 1 at 0\n"
        "line to 2 1 at 180\n"
        "line to 0 1 at 180\n"
        "state Getting result values\n"
        "value 1 = 21\n"
        "value 2 = 4\n"
        "value 3 = 0\n"
        "state Ready\n";
    // At the first point the first build leaves the model unloaded, so error 66 is reported, and
    // as `cancelOn` is 0 the build is repeated. The same inputs keep every flag, so only the
    // analysis runs again. Radius 2 drops the flags, and error 69 then matches `cancelOn`, so
    // saving and solving are not reached. In the last call the exception from AnalyzeResults
    // arrives as one error whose code is akCritical + akServerError = -32768 + 2 = -32766.
    EXPECT_EQ(ResultTestRun(program),
              "AddResult Potential\n"
              "AddResult Length \"of\" contour\n"
              "AddResult Nothing yet\n"
              "-- first point\n"
              "state Getting result\n"
              "build\n"
              "error 66 \n"
              "build\n"
              "mesh\n"
              "save\n"
              "presolve\n"
              "solve\n" +
                  analysis + "analyze\n" + calculations +
                  "-- same inputs\n"
                  "state Getting result\n" +
                  analysis + "analyze\n" + calculations +
                  "-- meshing fails, cancelled\n"
                  "state Getting result\n"
                  "build\n"
                  "mesh\n"
                  "error 69 \n"
                  "-- main program fails\n"
                  "state Getting result\n"
                  // The cancelled stage kept its flag: it is verified first,
                  // found unmeshed, and redone on "try again".
                  "error 69 \n"
                  "mesh\n"
                  "save\n"
                  "presolve\n"
                  "solve\n" +
                  analysis +
                  "error -32766 Getting result caused Calvora error.\nno result window\n");
}

TEST(SondaraResultSections, FieldPointAndLocalsFollowTheProblemKindAndTheInputTypes) {
    // `contourHas` and `calculationsHas` must occur in the generated text, and `calculationsLacks`
    // must not. An empty string switches its check off.
    struct Row {
        const char* name;
        int problemType;
        std::vector<WizardInput> inputs;
        std::vector<WizardOutput> outputs;
        std::string contourHas;
        std::string calculationsHas;
        std::string calculationsLacks;
    };
    // Type names that begin alike are told apart by the characters after them: "FieldPoint " with
    // its trailing space does not match "FieldPointSA ", so the stress row can forbid the plain
    // type while requiring the longer one.
    const Row rows[] = {
        {"electrostatics, no outputs",
         0,
         {},
         {},
         "return Cnt;",
         "Calvora::FieldPointES LocalsES = ",
         "Pt.SetValue"},
        {"magnetostatics", 1, {}, {}, "", "Calvora::FieldPoint Locals = ", "FieldPointES"},
        {"stress analysis", 4, {}, {}, "", "Calvora::FieldPointSA LocalsSA = ", "FieldPoint "},
        {"current flow", 5, {}, {}, "", "Calvora::FieldPoint Locals = ", "LocalsES"},
        {"geometric input: a local of the contour only",
         0,
         {{"Gap", "Geometrical", "G", "", "1", "2", "1"}},
         {},
         "const double G = ParameterValue(\"Gap\");",
         "Cnt = BuildContour();",
         "const double G"},
        {"post-processing input: a local of the calculations only",
         0,
         {{"Scale", "Postprocess", "K", "", "1", "2", "1"}},
         {},
         "return Cnt;",
         "const double K = ParameterValue(\"Scale\");",
         "const double G"},
        {"name with a line break stays one comment line",
         0,
         {},
         {{"Two\nlines", "", 3, "1"}},
         "",
         "    // Two lines\n    Pt.SetValue(1, 1);\n",
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sondara::GeneratorRequest request;
        request.name = "Coax";
        request.answers.problemType = row.problemType;
        request.answers.inputs = row.inputs;
        request.answers.outputs = row.outputs;
        const std::string contour = sondara::WriteBuildContour(request);
        const std::string calculations = sondara::WriteCalculations(request);
        EXPECT_NE(contour.find(row.contourHas), std::string::npos);
        EXPECT_NE(calculations.find(row.calculationsHas), std::string::npos) << calculations;
        // The guard is needed because searching for an empty string succeeds at position 0, which
        // would fail the comparison with npos.
        if (!row.calculationsLacks.empty())
            EXPECT_EQ(calculations.find(row.calculationsLacks), std::string::npos) << calculations;
        // The calculations are where a post-processing input belongs, so its constant must not be
        // declared in the contour function as well.
        for (const WizardInput& in : row.inputs)
            if (in.type == "Postprocess")
                EXPECT_EQ(contour.find("const double " + in.variable), std::string::npos);
    }
    // A problem type with no field point type, here 9, must be refused with an exception and not
    // produce code for some default kind.
    sondara::GeneratorRequest none;
    none.answers.problemType = 9;
    EXPECT_THROW(sondara::WriteCalculations(none), std::invalid_argument);
}

}  // namespace
