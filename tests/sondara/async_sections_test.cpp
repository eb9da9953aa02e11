/*
 * Compiles and runs the code that WriteAsyncProcedures generates for a solve split into callbacks,
 * and judges it by the text the finished program prints. AsyncTestProgram joins the stub types,
 * the generated procedures and a driver with main into one source, and AsyncTestRun builds it with
 * a real compiler and returns its output. Inside that program the stub objects report from one
 * global world, which the driver updates as it performs each requested operation. Both tests go
 * through the same three points, one with the model taken from a file and one with the model as
 * code.
 */
#include "study/sondara/async_sections.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <string>

#include "tests/temp_dir.h"

namespace {

// Returns what the program printed, or an empty string after recording a test failure when the
// compile does not succeed. Source and executable both go into dir, and the commands need a POSIX
// shell with timeout available.
std::string AsyncTestRun(const test_support::TempDir& dir, const std::string& program) {
    // The stream is a temporary, so the source is flushed and closed when this statement ends,
    // before the compiler reads it.
    std::ofstream(dir.File("main.cpp")) << program;
    const std::string exe = dir.File("main");
    // With -Werror even a warning in the generated code, such as an unused parameter, fails the
    // test. The quotes keep a path with spaces in one argument, and 2>&1 is needed because popen
    // reads standard output only, which would leave the compiler's messages out of the failure
    // text.
    const std::string compile = std::string(CALVORA_TEST_CXX) +
                                " -std=c++20 -Wall -Wextra -Werror -o '" + exe + "' '" +
                                dir.File("main.cpp") + "' 2>&1";
    std::string output;
    // Each call replaces the shared output, so it holds the compiler's messages after the first
    // call and only the program's lines after the second.
    auto run = [&](const std::string& command) {
        output.clear();
        FILE* pipe = ::popen(command.c_str(), "r");
        // The -1 is non-zero, so a pipe that cannot be opened during the compile is reported like
        // a failed compile, with no messages.
        if (pipe == nullptr) return -1;
        // Longer output arrives in pieces: 5000 bytes come as 4096 and then 904, and a count of 0
        // ends the loop. The buffer has no terminating null, hence the append with a length.
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        // Waits for the command to end and gives its wait status, which is not the bare exit code,
        // so callers should only compare it with zero.
        return ::pclose(pipe);
    };
    if (run(compile) != 0) {
        // ADD_FAILURE lets the function go on and return a value; gtest's FAIL can be used only in
        // functions returning void.
        ADD_FAILURE() << "the generated code does not compile:\n" << output << "\n" << program;
        return {};
    }
    // A hanging program is ended after 60 seconds. The status is not used: a run cut short shows
    // up as lines missing from the text the caller checks.
    run("timeout 60 '" + exe + "'");
    return output;
}

// A scripted study program and main program: the messenger records the
// operation asked for; main() performs it (loading, meshing, saving or
// solving in `world`, or failing it once when `failOnce` names it) and calls
// the object's next step back, as the study program does, until the point
// is done. An error is answered with "try again".
constexpr const char* kAsyncTestFrame = R"(#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
namespace AK {
inline constexpr int akCritical = -32768, akErrorCopyModel = 34, akProblemNotSolved = 65,
              akModelNotLoaded = 66, akModelNotSaved = 68, akShapesNotMeshed = 69;
struct Parameters {};
struct Messenger {
    std::string pending;
    bool done = false;
    void SetState(const std::string& t, bool&) { std::printf("state %s\n", t.c_str()); }
    void SetError(int code, const std::string& t, bool&) { std::printf("error %d %s\n", code, t.c_str()); }
    void LoadModelAsync() { pending = "load"; }
    void BuildMeshAsync() { pending = "mesh"; }
    void SaveModelAsync() { pending = "save"; }
    void SolveAsync() { pending = "solve"; }
    void SetDone() { std::printf("done\n"); done = true; }
};
}  // namespace AK
struct World {
    bool model = false, meshed = false, saved = false, solved = false;
} world;
namespace Calvora {
inline constexpr int cvAllMeshed = 2;
struct Shapes {
    void RemoveMesh() { std::printf("remove mesh\n"); world.meshed = false; }
    int Meshed() { return world.meshed ? cvAllMeshed : 0; }
};
struct Model {
    bool present = false;
    explicit operator bool() const { return present; }
    Calvora::Shapes Shapes() { return {}; }
    bool Saved() { return world.saved; }
    void Close(bool save) { std::printf("close model %d\n", save); world.model = false; }
};
struct Result {
    explicit operator bool() const { return false; }
    void Close() {}
};
struct Problem {
    Calvora::Result Result() { return {}; }
    Calvora::Model Model() { return {world.model}; }
    bool Solved() { return world.solved; }
};
}  // namespace Calvora
namespace Custom {
std::shared_ptr<AK::Messenger> Mess = std::make_shared<AK::Messenger>();
Calvora::Problem Prb;
void ModifyModel() { std::printf("modify\n"); }
void PreSolve() { std::printf("presolve\n"); }
}  // namespace Custom
using namespace Custom;
std::string folder;
struct Coil {
    bool Built = false, Meshed = false, Saved = false, Solved = false, Cancel = false;
    bool geometryChanges = true;
    std::string Path() { return folder; }
    void SetInputValues(const AK::Parameters&) {
        if (geometryChanges) Built = Meshed = Saved = Solved = false;
    }
    void BuildModel() { std::printf("build model\n"); world.model = true; }
    void AsyncSolve(const AK::Parameters& Prms);
    void AsyncLoaded();
    void AsyncMeshed();
    void AsyncSaved();
    void AsyncSolved();
    void AsyncCalculated();
};
)";

// The study program's side: performs what was asked and calls back.
constexpr const char* kAsyncTestDriver = R"CPP(
    void Point(Coil& c, const std::string& failOnce) {
        std::string failed;
        Mess->done = false;
        Mess->pending.clear();
        c.AsyncSolve(AK::Parameters{});
        for (int step = 0; step < 20 && !Mess->pending.empty(); ++step) {
            const std::string op = Mess->pending;
            Mess->pending.clear();
            const bool fail = op == failOnce && failed.empty();
            if (fail) failed = op;
            std::printf("-> %s%s\n", op.c_str(), fail ? " (fails)" : "");
            if (op == "load") {
                world.model = !fail;
                c.AsyncLoaded();
            }
            if (op == "mesh") {
                world.meshed = !fail;
                c.AsyncMeshed();
            }
            if (op == "save") {
                world.saved = !fail;
                c.AsyncSaved();
            }
            if (op == "solve") {
                world.solved = !fail;
                c.AsyncSolved();
            }
        }
        std::printf("flags %d%d%d%d %s\n", c.Built, c.Meshed, c.Saved, c.Solved,
                    Mess->done ? "done" : "open");
    }
    int main() {
        folder = FOLDER;
        Coil c;
        std::printf("-- first point, the copy of the basic model\n");
        Point(c, "");
        std::printf("-- same geometry: every step only verified\n");
        c.geometryChanges = false;
        Point(c, "");
        std::printf("-- new geometry, the mesh fails once\n");
        c.geometryChanges = true;
        world = World{};
        Point(c, "mesh");
    }
)CPP";

// Besides returning the source text, this prepares the files the program works on, so it has to be
// called before the program runs. Both tests ensure that by calling it as an argument of
// AsyncTestRun.
std::string AsyncTestProgram(const test_support::TempDir& dir, bool modelCode) {
    sondara::GeneratorRequest request;
    request.name = "Coil";
    request.model = "/basic/coil.mod";
    request.answers.modelCode = modelCode;
    sondara::ProjectLayout layout;
    // The space in the name makes the run depend on the generated code keeping such a path whole.
    layout.workFolder = "Coil_Files 2";
    std::filesystem::create_directories(dir.Path() / "Coil_Files 2");
    // The first letter of this content is what the file test later looks for in Coil.mod.
    std::ofstream(dir.Path() / "Coil_Files 2" / "Coil_Basic.mod") << "basic";
    // The order matters: the generated definitions need Coil and the stubs declared ahead of them,
    // and main needs FOLDER. The #define must begin a line, so the generated text has to end with
    // a newline.
    return std::string(kAsyncTestFrame) + sondara::WriteAsyncProcedures(request, layout) +
           "#define FOLDER \"" + dir.Path().string() + "\"\n" + kAsyncTestDriver;
}

// The model loaded from the file: each step checks the previous operation,
// asks for the next one or, its flag set, goes straight on; a failed
// operation is asked for again with its flags cleared.
TEST(SondaraAsyncSections, FromFileTheStudyProgramDrivesEachStep) {
    test_support::TempDir dir;
    const std::string output = AsyncTestRun(dir, AsyncTestProgram(dir, false));
    // The whole text is compared, so the order of messages counts too. A request only sets
    // pending, which is why "state Building mesh" comes before "-> mesh". In the second point the
    // flags are still set, so after the load no operation is asked for. In the third, the driver
    // fails only the first mesh, giving error 69, a second "-> mesh" and then the usual save and
    // solve.
    EXPECT_EQ(output,
              "-- first point, the copy of the basic model\n"
              "state Deleting old model\n"
              "state Copying model file\n"
              "state Opening new model\n"
              "-> load\n"
              "modify\n"
              "state Building mesh\n"
              "-> mesh\n"
              "state Saving model\n"
              "-> save\n"
              "state Solving problem\n"
              "presolve\n"
              "-> solve\n"
              "state Ready\n"
              "done\n"
              "flags 1111 done\n"
              "-- same geometry: every step only verified\n"
              "state Opening new model\n"
              "-> load\n"
              "state Building mesh\n"
              "state Saving model\n"
              "state Solving problem\n"
              "state Ready\n"
              "done\n"
              "flags 1111 done\n"
              "-- new geometry, the mesh fails once\n"
              "state Deleting old model\n"
              "state Copying model file\n"
              "state Opening new model\n"
              "-> load\n"
              "modify\n"
              "state Building mesh\n"
              "-> mesh (fails)\n"
              "error 69 \n"
              "-> mesh\n"
              "state Saving model\n"
              "-> save\n"
              "state Solving problem\n"
              "presolve\n"
              "-> solve\n"
              "state Ready\n"
              "done\n"
              "flags 1111 done\n");
    // The file is still there after the program has ended. A missing or empty Coil.mod makes get()
    // return end-of-file, which differs from 'b' and fails as well.
    EXPECT_EQ(std::ifstream(dir.Path() / "Coil_Files 2" / "Coil.mod").get(), 'b')
        << "the basic model copied over the working model";
}

// The model built as code: AsyncSolve builds it and asks for the mesh
// directly; no load is asked for and no file is copied.
TEST(SondaraAsyncSections, AsCodeTheModelIsBuiltWithoutALoad) {
    test_support::TempDir dir;
    const std::string output = AsyncTestRun(dir, AsyncTestProgram(dir, true));
    // This check and the next would also hold for empty output; the ones after them require text,
    // so a program that printed nothing still fails.
    EXPECT_EQ(output.find("-> load"), std::string::npos) << output;
    EXPECT_EQ(output.find("Copying model file"), std::string::npos) << output;
    // The lines must follow one another directly, so no other message, such as one about deleting
    // a model, may come between the heading and the build.
    EXPECT_NE(output.find("-- first point, the copy of the basic model\n"
                          "build model\n"
                          "state Building mesh\n"
                          "-> mesh\n"),
              std::string::npos)
        << output;
    // The last point is the one whose mesh fails once, so this ending shows that the model built
    // as code also recovers and finishes with all four flags set.
    EXPECT_TRUE(output.ends_with("flags 1111 done\n")) << output;
}

}  // namespace
