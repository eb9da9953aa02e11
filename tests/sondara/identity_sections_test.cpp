#include "study/sondara/identity_sections.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <string>

#include "tests/temp_dir.h"

namespace {

// Runs `program` (C++ source) built by the compiler the project is built
// with; returns its standard output.
std::string IdentityTestRun(const std::string& program) {
    // Holds source and executable, so it has to live until the program has finished running.
    test_support::TempDir dir;
    // The temporary stream closes at the end of this statement, so the source is completely
    // written before the compiler reads it.
    std::ofstream(dir.File("main.cpp")) << program;
    const std::string exe = dir.File("main");
    // Warnings count as errors, so generated code has to be free of them under these options. The
    // paths are quoted for the shell, and error output is joined to standard output because the
    // pipe carries only the latter.
    const std::string compile = std::string(CALVORA_TEST_CXX) +
                                " -std=c++20 -Wall -Wextra -Werror -o '" + exe + "' '" +
                                dir.File("main.cpp") + "' 2>&1";
    std::string output;
    // Runs one shell command and leaves its output in the shared string. Returns the status from
    // pclose, zero for a normal exit with code 0, or -1 if the pipe could not be opened.
    auto run = [&](const std::string& command) {
        // Without this the program's result would begin with whatever the compiler printed.
        output.clear();
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) return -1;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        return ::pclose(pipe);
    };
    // The failure shows the compiler's messages together with the complete source, since the
    // temporary folder is not meant to be looked at later.
    if (run(compile) != 0) {
        ADD_FAILURE() << "the generated code does not compile:\n" << output << "\n" << program;
        return {};
    }
    // The limit of 60 seconds ends a program that hangs. The status is not looked at: a crash or a
    // timeout shows as missing lines in the caller's comparison.
    run("timeout 60 '" + exe + "'");
    return output;
}

// The frame the identity sections call: parameters keyed by description, a
// main window that fails once `windowFails` is set.
constexpr const char* kIdentityTestFrame = R"(#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
namespace AK {
enum class ParamType : std::int32_t { akGeometrical = 0, akPhysical = 1, akPostprocess = 2, akProblem = 3, akOutput = 16 };
constexpr int akServerError = 2;
struct FixParameter { std::string Description; double Value; ParamType ParameterType; };
struct Parameters {
    std::vector<std::shared_ptr<FixParameter>> items;
    long Count() const { return static_cast<long>(items.size()); }
    std::shared_ptr<FixParameter> Item(long i) const { return items.at(i - 1); }
    std::shared_ptr<FixParameter> Item(const std::string& d) const {
        for (const auto& p : items) if (p->Description == d) return p;
        return nullptr;
    }
};
struct Messenger {
    void SetError(int code, const std::string& t, bool&) { std::printf("error %d %s\n", code, t.c_str()); }
};
}  // namespace AK
bool windowFails = false;
namespace Calvora {
struct MainWindow {
    bool Visible() { if (windowFails) throw std::runtime_error("gone"); return true; }
    void SetVisible(bool v) { if (windowFails) throw std::runtime_error("gone"); std::printf("visible %d\n", v); }
};
struct Application { Calvora::MainWindow MainWindow() { return {}; } };
}  // namespace Calvora
namespace Custom {
std::shared_ptr<AK::Messenger> Mess = std::make_shared<AK::Messenger>();
std::shared_ptr<AK::Parameters> theParameters = std::make_shared<AK::Parameters>();
Calvora::Application CV;
std::string theName = "Coil";
bool Cancel = false;
std::string ModuleFolder() { return "/plugins"; }
void SetLabel(const std::string& d) { std::printf("SetLabel %s\n", d.c_str()); }
}  // namespace Custom
using namespace Custom;
struct Coil {
    bool Built = true, Meshed = true, Saved = true, Solved = true;
    std::string Author(); std::string Name(); std::string Version(); std::string Sketch(); std::string Path();
    bool Visible(); void SetVisible(bool NewState);
    void SetInputValues(const AK::Parameters& Prms);
    void Flags() { std::printf("flags %d%d%d%d\n", Built, Meshed, Saved, Solved); Built = Meshed = Saved = Solved = true; }
};
)";

// Identity and input handling compiled and run: each input type clears its
// own flags, an unchanged value clears none, an unknown input fails, and
// the main window's failure is reported, not raised.
TEST(SondaraIdentitySections, GeneratedIdentityAndInputHandlingRun) {
    sondara::GeneratorRequest request;
    request.name = "Coil";
    // Only the ending is expected to carry over: this path becomes "Coil_Files 3/Coil.bmp" under
    // the module folder.
    request.sketch = "/pictures/plan.bmp";
    // The quotes have to be escaped when the name is written into a C++ string literal, or the
    // program would not compile.
    request.answers.author = "A. \"Quoted\" Author";
    sondara::ProjectLayout layout;
    // The number and the blank show that the chosen folder name is used as it stands and not
    // rebuilt from the project name.
    layout.workFolder = "Coil_Files 3";
    // The main function prints the flags twice for each input, once after setting the stored value
    // 1 again and once after changing it to 2. Printing also sets all four flags back to true, so
    // each line shows the effect of one call.
    const std::string program = std::string(kIdentityTestFrame) +
                                sondara::WriteIdentityProperties(request, layout) +
                                sondara::WriteSetInputValues(request) + R"(
int main() {
    Coil c;
    std::printf("%s|%s|%s|%s|%s|%d\n", c.Author().c_str(), c.Name().c_str(), c.Version().c_str(),
                c.Sketch().c_str(), c.Path().c_str(), c.Visible());
    c.SetVisible(false);
    windowFails = true;
    std::printf("%d\n", c.Visible());
    c.SetVisible(true);
    using T = AK::ParamType;
    const std::pair<const char*, T> inputs[] = {{"R", T::akGeometrical}, {"Eps", T::akPhysical},
                                                {"F", T::akProblem}, {"K", T::akPostprocess}};
    for (const auto& [name, type] : inputs)
        theParameters->items.push_back(std::make_shared<AK::FixParameter>(AK::FixParameter{name, 1, type}));
    for (const auto& [name, type] : inputs) {
        AK::Parameters point;
        point.items.push_back(std::make_shared<AK::FixParameter>(AK::FixParameter{name, 1, type}));
        c.SetInputValues(point);
        c.Flags();
        point.items[0]->Value = 2;
        c.SetInputValues(point);
        std::printf("%s now %g: ", name, theParameters->Item(std::string(name))->Value);
        c.Flags();
    }
    AK::Parameters unknown;
    unknown.items.push_back(std::make_shared<AK::FixParameter>(AK::FixParameter{"Q", 1, T::akProblem}));
    try { c.SetInputValues(unknown); } catch (const std::exception& e) { std::printf("%s\n", e.what()); }
}
)";
    // The digits stand for Built, Meshed, Saved and Solved. Changing the geometrical R from 1 to 2
    // clears all four, giving 0000. The physical Eps and the problem input F clear only Solved,
    // giving 1110, and Eps also has its label set. The postprocessing K clears nothing. A failing
    // window makes Visible return 0 after its error line.
    EXPECT_EQ(IdentityTestRun(program),
              "A. \"Quoted\" Author|Coil|1.0|/plugins/Coil_Files 3/Coil.bmp|/plugins|1\n"
              "visible 0\n"
              "error 2 Getting Calvora visibility property caused an error.\ngone\n"
              "0\n"
              "error 2 Setting Calvora visibility property caused an error.\ngone\n"
              "flags 1111\n"
              "R now 2: flags 0000\n"
              "flags 1111\n"
              "SetLabel Eps\n"
              "Eps now 2: flags 1110\n"
              "flags 1111\n"
              "F now 2: flags 1110\n"
              "flags 1111\n"
              "K now 2: flags 1111\n"
              "Unknown input parameter 'Q'.\n");
}

// A request without a sketch must give a function returning an empty string, not a path to a
// picture that was not copied. The text is searched and not compiled, so its layout and line
// breaks matter here.
TEST(SondaraIdentitySections, NoSketchGivesAnEmptyPath) {
    sondara::GeneratorRequest request;
    request.name = "Coil";
    sondara::ProjectLayout layout;
    layout.workFolder = "Coil_Files";
    const std::string text = sondara::WriteIdentityProperties(request, layout);
    EXPECT_NE(text.find("std::string Coil::Sketch() {\n    return \"\";\n}"), std::string::npos)
        << text;
}

}  // namespace
