/*
 * Compiles the generated chain of steps, from loading the model through meshing, saving and
 * solving to clean-up, and runs it. A scripted main program replaces the messenger and the object
 * model with small structs that print their calls and keep their state in one global `world`. The
 * printed text is compared as a whole, which fixes the sequence of calls as well as the flags
 * after a scenario. A second test only searches the text generated for a request without a basic
 * model.
 */
#include "study/sondara/chain_sections.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <string>

#include "tests/temp_dir.h"

namespace {

// Runs `program` (C++ source) built by the compiler the project is built
// with; returns its standard output.
std::string ChainTestRun(const test_support::TempDir& dir, const std::string& program) {
    // The caller supplies the folder because the program also works on files inside it. The
    // temporary stream closes at the end of this statement, so the source is complete on disk
    // before the compiler reads it.
    std::ofstream(dir.File("main.cpp")) << program;
    const std::string exe = dir.File("main");
    const std::string compile = std::string(CALVORA_TEST_CXX) +
                                " -std=c++20 -Wall -Wextra -Werror -o '" + exe + "' '" +
                                dir.File("main.cpp") + "' 2>&1";
    std::string output;
    auto run = [&](const std::string& command) {
        // Emptied on each run, so after the second one only the program's own output remains.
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
    // A failed copy is tried again unless the messenger cancels, so a cause that is never removed
    // could loop; the time limit ends that. The exit status is not looked at: a crash shows as
    // missing lines in the caller's comparison.
    run("timeout 60 '" + exe + "'");
    return output;
}

// A scripted main program: `world` holds what it has open; each call prints
// itself. The messenger answers an error by running `onError` (which may
// repair the cause) and cancels when `cancelOn` names the code.
constexpr const char* kChainTestFrame = R"(#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
namespace AK {
constexpr int akCritical = -32768, akServerError = 2, akErrorCopyModel = 34;
struct Messenger {
    int cancelOn = 0;
    std::function<void()> onError;
    void SetState(const std::string& t, bool&) { std::printf("state %s\n", t.c_str()); }
    void SetError(int code, const std::string& t, bool& cancel) {
        std::printf("error %d %s\n", code, t.c_str());
        if (onError) onError();
        if (code == cancelOn) cancel = true;
    }
};
}  // namespace AK
struct World {
    bool result = true, model = true, meshed = false, saved = false, loadGivesModel = true;
    bool solveThrows = false, modelThrows = false;
} world;
namespace Calvora {
constexpr int cvAllMeshed = 2;
struct Shapes {
    void RemoveMesh() { std::printf("remove mesh\n"); world.meshed = false; }
    void BuildMesh() { std::printf("build mesh\n"); world.meshed = true; }
    int Meshed() { return world.meshed ? cvAllMeshed : 0; }
};
struct Model {
    bool present = false;
    explicit operator bool() const { return present; }
    Calvora::Shapes Shapes() { return {}; }
    bool Saved() { return world.saved; }
    void Save() { std::printf("save model\n"); world.saved = true; }
    void Close(bool save) { std::printf("close model %d\n", save); world.model = false; }
};
struct Result {
    bool present = false;
    explicit operator bool() const { return present; }
    void Close() { std::printf("close result\n"); world.result = false; }
};
struct Problem {
    bool present = true;
    explicit operator bool() const { return present; }
    Calvora::Result Result() { return {world.result}; }
    Calvora::Model Model() {
        if (world.modelThrows) throw std::runtime_error("no model");
        return {world.model};
    }
    void LoadModel() { std::printf("load model\n"); world.model = world.loadGivesModel; }
    void Save() { std::printf("save problem\n"); }
    void SolveProblem() {
        if (world.solveThrows) throw std::runtime_error("no mesh");
        std::printf("solve\n");
    }
    void Close(bool save) { std::printf("close problem %d\n", save); }
};
struct Application {};
}  // namespace Calvora
namespace Custom {
std::shared_ptr<AK::Messenger> Mess = std::make_shared<AK::Messenger>();
Calvora::Problem Prb;
Calvora::Application CV;
bool Cancel = false;
void ModifyModel() { std::printf("modify\n"); }
}  // namespace Custom
using namespace Custom;
std::string folder;
struct Coil {
    bool Built = false, Meshed = false, Saved = false, Solved = false;
    std::string Path() { return folder; }
    void BuildModel(); void MeshModel(); void SaveModel(); void SolveProblem(); void Terminate();
    void Flags() { std::printf("flags %d%d%d%d\n", Built, Meshed, Saved, Solved); }
};
)";

// The chain compiled and run: the basic model copied over the working model
// (a failed copy retried once the cause is gone, or left on cancel), flags
// taken from what the main program holds afterwards, failures reported as
// critical, and the clean-up going on past a failure.
TEST(SondaraChainSections, GeneratedChainRunsAgainstTheMainProgram) {
    sondara::GeneratorRequest request;
    request.name = "Coil";
    // Naming a basic model brings in the copy step; the test never creates this file. The
    // generated code copies from Coil_Basic.mod in the work folder, as the expected error messages
    // show.
    request.model = "/basic/coil.mod";
    sondara::ProjectLayout layout;
    layout.workFolder = "Coil_Files 2";
    test_support::TempDir dir;
    // Has to exist before the program runs: the onError handler creates Coil_Basic.mod there, and
    // a file stream does not create folders. The space in the name travels through the generated
    // paths too.
    const std::filesystem::path work = dir.Path() / "Coil_Files 2";
    std::filesystem::create_directories(work);
    // The order matters to the compiler: the frame declares Coil and the names the generated
    // members use, the five sections define those members, and main comes last. The raw string is
    // broken off once to insert the real temporary folder.
    const std::string program =
        std::string(kChainTestFrame) + sondara::WriteBuildModelFromFile(request, layout) +
        sondara::WriteMeshModel(request) + sondara::WriteSaveModel(request) +
        sondara::WriteSolveProblem(request) + sondara::WriteClassTerminate(request) + R"(
int main() {
    folder = ")" +
        dir.Path().string() + R"(";
    const std::string work = folder + "/Coil_Files 2";
    Coil c;
    std::printf("-- copy refused, cancelled\n");
    Mess->cancelOn = AK::akCritical | AK::akErrorCopyModel;
    c.BuildModel();
    c.Flags();
    std::printf("-- copy retried once the basic model is there\n");
    Cancel = false;  // as GetResult does at the start of every point
    Mess->cancelOn = 0;
    Mess->onError = [&] { std::ofstream(work + "/Coil_Basic.mod") << "basic"; };
    c.BuildModel();
    c.Flags();
    std::printf("working model %s\n", std::filesystem::exists(work + "/Coil.mod") ? "copied" : "missing");
    c.MeshModel();
    c.SaveModel();
    c.SolveProblem();
    c.Flags();
    std::printf("-- load gives no model\n");
    world.loadGivesModel = false;
    c = Coil{};
    c.BuildModel();
    c.Flags();
    std::printf("-- solve fails\n");
    world.solveThrows = true;
    c.SolveProblem();
    c.Flags();
    std::printf("-- clean-up past a failure\n");
    world.modelThrows = true;
    c.Terminate();
}
)";
    // Printed codes combine akCritical with the cause: -32768 | 34 = -32734 for the copy, -32768 |
    // 2 = -32766 for the solver. In the first scenario cancelOn holds -32734, so the error cancels
    // the chain and the flags stay 0. In the second it is 0 and onError creates the basic file, so
    // the next try succeeds without a second "Copying" line.
    const std::string basic = (work / "Coil_Basic.mod").string();
    // `world` carries over between scenarios: the first build closes result and model, so the
    // second prints no close calls. Before the third the model is open again, hence `remove mesh`
    // and `close model 0`; loading then yields no model, and Built stays 0 although ModifyModel
    // ran. In the last scenario asking for the model throws, yet the problem is still closed and
    // `Ready` still reported.
    EXPECT_EQ(ChainTestRun(dir, program),
              "-- copy refused, cancelled\n"
              "close result\n"
              "state Deleting old model\n"
              "remove mesh\n"
              "close model 0\n"
              "state Copying model file\n"
              "error -32734 Error: Cann't copy basic model file '" +
                  basic +
                  "'.\n"
                  "flags 0000\n"
                  "-- copy retried once the basic model is there\n"
                  "state Deleting old model\n"
                  "state Copying model file\n"
                  "error -32734 Error: Cann't copy basic model file '" +
                  basic +
                  "'.\n"
                  "state Loading new model\n"
                  "load model\n"
                  "modify\n"
                  "state Ready\n"
                  "flags 1000\n"
                  "working model copied\n"
                  "state Loading model\n"
                  "state Building mesh\n"
                  "build mesh\n"
                  "state Ready\n"
                  "state Saving model\n"
                  "save model\n"
                  "state Ready\n"
                  "save problem\n"
                  "state Solving problem\n"
                  "solve\n"
                  "state Ready\n"
                  "flags 1111\n"
                  "-- load gives no model\n"
                  "state Deleting old model\n"
                  "remove mesh\n"
                  "close model 0\n"
                  "state Copying model file\n"
                  "state Loading new model\n"
                  "load model\n"
                  "modify\n"
                  "state Ready\n"
                  "flags 0000\n"
                  "-- solve fails\n"
                  "save problem\n"
                  "state Solving problem\n"
                  "error -32766 Problem solving caused Calvora error.\nno mesh\n"
                  "flags 0000\n"
                  "-- clean-up past a failure\n"
                  "state Deinitializing ExploringObject\n"
                  "close problem 0\n"
                  "state Ready\n");
}

// Leaves request.model unset. The last check shows that the working model is still loaded, and
// keeps an empty section from passing on the two absences alone.
TEST(SondaraChainSections, WithoutABasicModelNothingIsCopied) {
    sondara::GeneratorRequest request;
    request.name = "Coil";
    sondara::ProjectLayout layout;
    layout.workFolder = "Coil_Files";
    const std::string text = sondara::WriteBuildModelFromFile(request, layout);
    EXPECT_EQ(text.find("Copying model file"), std::string::npos);
    EXPECT_EQ(text.find("copy_file"), std::string::npos);
    EXPECT_NE(text.find("Prb.LoadModel();"), std::string::npos);
}

}  // namespace
