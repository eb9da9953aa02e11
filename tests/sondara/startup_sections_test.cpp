/*
 * Checks the C++ text that the section writers produce, partly by running it and partly by
 * searching it. The first test joins the sections with a reduced frame into one program, compiles
 * and runs it, and compares what it prints with an exact transcript, so the order of the calls
 * counts as much as their arguments. The second test only searches the joined text for pieces that
 * must or must not be there. The third feeds in unusable answers and expects std::invalid_argument
 * with an exact message. The requests are filled in by hand, so no wizard page takes part.
 */
#include "study/sondara/startup_sections.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/temp_dir.h"

namespace {

using sondara::WizardInput;

// Runs `program` (C++ source) built by the compiler the project is built
// with; returns its standard output.
std::string StartupTestRun(const test_support::TempDir& dir, const std::string& program) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the compiler opens it.
    std::ofstream(dir.File("main.cpp")) << program;
    const std::string exe = dir.File("main");
    // With -Werror a mere warning in the generated code, such as an unused local, fails the test.
    // popen reads standard output only, so 2>&1 is what brings the compiler's diagnostics into the
    // failure message.
    const std::string compile = std::string(CALVORA_TEST_CXX) +
                                " -std=c++20 -Wall -Wextra -Werror -o '" + exe + "' '" +
                                dir.File("main.cpp") + "' 2>&1";
    std::string output;
    // Output is cleared at each call, so the compiler's text never mixes with the program's. The
    // result is -1 when no pipe could be opened, otherwise the wait status from pclose, which is 0
    // only for a command that exited with 0.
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
    // The time limit ends a hung program instead of blocking the suite. Its status is not looked
    // at: the caller judges the printed text, and a program stopped early leaves its transcript
    // short.
    run("timeout 60 '" + exe + "'");
    return output;
}

// The frame the sections are written against, reduced to what they call,
// each call printing what it was asked.
constexpr const char* kStartupTestFrame = R"(#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
namespace AK {
enum class ParamType { akGeometrical, akPhysical, akPostprocess, akProblem };
constexpr int akCritical = -32768, akServerError = 2, akErrorCopyData = 35;
struct Parameters {
    std::map<std::string, double> values;
    void AddNew(ParamType t, const std::string& d, const std::string& n, const std::string& u, double v) {
        std::printf("AddNew %d|%s|%s|%s|%.17g\n", static_cast<int>(t), d.c_str(), n.c_str(), u.c_str(), v);
    }
};
struct Messenger {
    std::string cancelAt;
    void SetState(const std::string& t, bool& cancel) {
        std::printf("state %s\n", t.c_str());
        if (t == cancelAt) cancel = true;
    }
    void SetError(int code, const std::string& t, bool&) { std::printf("error %d %s\n", code, t.c_str()); }
};
}  // namespace AK
namespace Calvora {
enum { cvVertex, cvEdge, cvBlock };
struct Model {};
struct LabelBlockES {};
struct LabelBlockMS {};
struct LabelBlockSA {};
bool failSave = false;
struct DataDoc {
    void Save() {
        if (failSave) throw std::runtime_error("disk full");
        std::printf("data saved\n");
    }
};
struct Problem {
    Calvora::Model Model() { return {}; }
    Calvora::DataDoc DataDoc() { return {}; }
    void Save() { std::printf("problem saved\n"); }
};
}  // namespace Calvora
namespace Custom {
std::shared_ptr<AK::Messenger> Mess = std::make_shared<AK::Messenger>();
std::shared_ptr<AK::Parameters> theParameters;
Calvora::Problem Prb;
bool Cancel = false;
double ParameterValue(const std::string& description) {
    auto it = theParameters->values.find(description);
    if (it == theParameters->values.end()) throw std::runtime_error("no parameter " + description);
    return it->second;
}
)";

sondara::GeneratorRequest StartupTestRequest() {
    sondara::GeneratorRequest request;
    request.name = "Coil";
    request.data = "/basic/coil.des";
    request.answers.problemType = 0;
    // A row gives description, parameter type, variable name, unit, two further values that do not
    // reach AddNew, and the default. The third description holds quotes and a backslash, which
    // must be escaped to survive inside a generated string literal. The defaults test number
    // formats: "1e3" must arrive as 1000, and "-0.1" prints as -0.10000000000000001 at 17 digits.
    request.answers.inputs = {
        {"Radius", "Geometrical", "R", "mm", "0", "10", "1"},
        {"Permittivity", "Physical", "Eps", "", "1", "10", "2.5"},
        {"Say \"hi\" \\ now", "Physical", "S", "", "0", "1", "1e3"},
        {"Frequency", "Problem", "F", "Hz", "0", "100", "-0.1"},
    };
    return request;
}

// The sections compiled against the frame and run: parameters in list order
// with invariant defaults, each procedure's states, its cancel and its error
// report, and the basic data copied over the work data in the numbered work
// folder.
TEST(SondaraStartupSections, GeneratedProceduresCompileAndRun) {
    const sondara::GeneratorRequest request = StartupTestRequest();
    sondara::ProjectLayout layout;
    // The folder is not simply the object's name plus "_Files", so a section that rebuilt the name
    // from the request instead of using the layout would miss the files.
    layout.workFolder = "Coil_Files 2";
    test_support::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Coil_Files 2");
    // The two files differ in length on purpose: "basic" has 5 bytes and "edited" has 6, so the
    // program can tell from a size of 5 that the work data was overwritten.
    std::ofstream(dir.Path() / "Coil_Files 2" / "Coil_Basic.des") << "basic";
    std::ofstream(dir.Path() / "Coil_Files 2" / "Coil.des") << "edited";
    // The order of the pieces matters. The frame leaves namespace Custom open, so the first three
    // sections are defined inside it; then it is closed and Coil declared, because the last two
    // sections define members of Coil. The main function runs each procedure normally, then makes
    // SetLabel cancel, then makes its save throw, and then erases Radius so that ModifyModel finds
    // no value. Cancel is a global that stays true once set, hence the reset between the two
    // Permittivity calls.
    const std::string program = std::string(kStartupTestFrame) +
                                sondara::WriteModifyModel(request) +
                                sondara::WriteSetLabel(request) + sondara::WritePreSolve(request) +
                                R"(}  // namespace Custom
using namespace Custom;
struct Coil {
    std::string folder;
    std::string Path() { return folder; }
    std::shared_ptr<AK::Parameters> Parameters();
    void SetParameters(std::shared_ptr<AK::Parameters> Prms);
    void InitLabels();
};
)" + sondara::WriteParametersProperty(request) +
                                sondara::WriteInitLabels(request, layout) + R"(
int main() {
    Coil coil{)" + "\"" + dir.Path().string() +
                                "\"" + R"(};
    coil.Parameters();
    auto values = std::make_shared<AK::Parameters>();
    values->values = {{"Radius", 1}, {"Permittivity", 2}, {"Say \"hi\" \\ now", 3}, {"Frequency", 4}};
    coil.SetParameters(values);
    ModifyModel();
    SetLabel("Say \"hi\" \\ now");
    PreSolve();
    Mess->cancelAt = "Editing Permittivity data.";
    SetLabel("Permittivity");
    Cancel = false;
    Mess->cancelAt.clear();
    Calvora::failSave = true;
    SetLabel("Permittivity");
    values->values.erase("Radius");
    ModifyModel();
    coil.InitLabels();
    std::printf("work data %s\n", std::filesystem::file_size(coil.folder + "/Coil_Files 2/Coil.des") == 5 ? "copied" : "kept");
    std::filesystem::remove(coil.folder + "/Coil_Files 2/Coil_Basic.des");
    coil.InitLabels();
}
)";
    // The copy error names the file that was to be written, not the missing source, so the
    // expected text needs the work data's full path.
    const std::string target = (dir.Path() / "Coil_Files 2" / "Coil.des").string();
    // The cancelled SetLabel leaves only its first state line, with neither "data saved" nor
    // "Ready"; the failing one adds an error line and also no "Ready". The codes are sums of the
    // frame's constants: -32768 + 2 = -32766 for a server error and -32768 + 35 = -32733 for a
    // failed copy.
    EXPECT_EQ(StartupTestRun(dir, program),
              "AddNew 0|Radius|R|mm|1\n"
              "AddNew 1|Permittivity|Eps||2.5\n"
              "AddNew 1|Say \"hi\" \\ now|S||1000\n"
              "AddNew 3|Frequency|F|Hz|-0.10000000000000001\n"
              "state Modifying model\n"
              "state Ready\n"
              "state Editing Say \"hi\" \\ now data.\n"
              "data saved\n"
              "state Ready\n"
              "state Calvora problem initialization\n"
              "problem saved\n"
              "state Ready\n"
              "state Editing Permittivity data.\n"
              "state Editing Permittivity data.\n"
              "error -32766 Label editing caused Calvora error.\ndisk full\n"
              "state Modifying model\n"
              "error -32766 Model modifying caused Calvora error:\nno parameter Radius\n"
              "work data copied\n"
              "error -32733 Error: Cann't copy basic data file '" +
                  target + "'.\n");
}

TEST(SondaraStartupSections, SectionsFollowTheInputRowsAndTheProblemKind) {
    struct Row {
        const char* name;
        int problemType;
        std::string data;
        std::vector<WizardInput> inputs;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The two inputs are passed as Mu, then Eps, the reverse of alphabetical order, so sorted
    // branches would not pass for list order.
    const WizardInput eps{"Eps", "Physical", "E", "", "1", "3", "1"};
    const WizardInput mu{"Mu", "Physical", "M", "", "1", "3", "1"};
    // The problem type picks the label class: 0 gives LabelBlockES, 1 and 7 give LabelBlockMS, 4
    // gives LabelBlockSA. The file extension comes from the request's data, so "/b.dsa" leads to
    // Coil_Basic.dsa and Coil.dsa.
    const Row rows[] = {
        {"no inputs: no locals, no branches",
         0,
         "",
         {},
         {"LabelBlockES LabCnt"},
         {"AddNew", "ParameterValue", "if (ParamName", "::InitLabels"}},
        {"two physical inputs: two branches in list order",
         1,
         "/b.dms",
         {mu, eps},
         {"if (ParamName == \"Mu\") {\n            [[maybe_unused]] const double M = "
          "ParameterValue(\"Mu\");",
          "} else if (ParamName == \"Eps\") {\n            [[maybe_unused]] const double E = "
          "ParameterValue(\"Eps\");",
          "LabelBlockMS LabCnt", "\"Coil_Basic.dms\""},
         {}},
        {"stress analysis",
         4,
         "/b.dsa",
         {},
         {"LabelBlockSA LabCnt", "\"Coil_Basic.dsa\"", "\"Coil.dsa\""},
         {}},
        {"transient electromagnetics",
         7,
         "/b.dms",
         {},
         {"LabelBlockMS LabCnt", "\"Coil.dms\""},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sondara::GeneratorRequest request;
        request.name = "Coil";
        request.data = row.data;
        request.answers.problemType = row.problemType;
        request.answers.inputs = row.inputs;
        sondara::ProjectLayout layout;
        layout.workFolder = "Coil_Files";
        // All five sections are searched as one text, so an absent piece must be missing from
        // every one of them, while a present piece may stand in any.
        const std::string text = sondara::WriteParametersProperty(request) +
                                 sondara::WriteModifyModel(request) +
                                 sondara::WriteInitLabels(request, layout) +
                                 sondara::WriteSetLabel(request) + sondara::WritePreSolve(request);
        for (const std::string& piece : row.present)
            EXPECT_NE(text.find(piece), std::string::npos) << piece;
        for (const std::string& piece : row.absent)
            EXPECT_EQ(text.find(piece), std::string::npos) << piece;
        // A missing Mu branch gives npos, the largest value, and fails here; a missing Eps branch
        // would pass this line but is caught by the present list above.
        if (row.inputs.size() == 2)
            EXPECT_LT(text.find("ParamName == \"Mu\""), text.find("ParamName == \"Eps\""));
    }
}

TEST(SondaraStartupSections, BadAnswersFailTheGeneration) {
    struct Row {
        const char* name;
        int problemType;
        WizardInput input;
        std::string error;
    };
    // Each row has one flaw, so the message can have only one cause. In "1,5" a parser that
    // stopped at the comma would quietly take 1; the whole text has to be a number.
    const Row rows[] = {
        {"default with a decimal comma",
         0,
         {"Eps", "Physical", "E", "", "1", "3", "1,5"},
         "Eps default: '1,5' is not a number"},
        {"unknown type",
         0,
         {"Eps", "Electric", "E", "", "1", "3", "1"},
         "Eps: unknown parameter type \"Electric\""},
        {"no problem kind",
         -1,
         {"Eps", "Physical", "E", "", "1", "3", "1"},
         "no problem kind is chosen"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sondara::GeneratorRequest request;
        request.name = "X";
        request.data = "/b.des";
        request.answers.problemType = row.problemType;
        request.answers.inputs = {row.input};
        // Whichever writer throws first supplies the message. If neither does, the failure line is
        // reached, and an exception of another type passes the handler and fails the test through
        // the framework.
        try {
            sondara::WriteParametersProperty(request);
            sondara::WriteSetLabel(request);
            ADD_FAILURE() << "no failure";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), row.error);
        }
    }
}

}  // namespace
