#include "study/sondara/project_sections.h"

#include "study/sondara/frame_sections.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "study/sondara/sondara_texts.h"
#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace {

using sondara::WizardInput;
using sondara::WizardOutput;

struct ProjectFixture {
    const char* name;
    sondara::GeneratorRequest request;
    sondara::ProjectLayout layout;
};

// The three projects whose generated text is pinned: an electrostatic one
// solved synchronously, a magnetostatic one solved asynchronously with two
// physical inputs, and a stress one with outputs of every origin.
std::vector<ProjectFixture> ProjectTestFixtures() {
    std::vector<ProjectFixture> fixtures(3);
    for (ProjectFixture& f : fixtures) {
        f.request.answers.problemClass = 0;
        f.request.answers.coordinates = 0;
        f.request.answers.lengthUnits = 1;
    }
    ProjectFixture& es = fixtures[0];
    es.name = "electrostatic_sync";
    es.request.name = "Coax";
    es.request.model = "/home/user/coax/coaxial.mod";
    es.request.data = "/home/user/coax/coaxial.des";
    es.request.answers.author = "Norvelle";
    es.request.answers.problemType = 0;
    es.request.answers.inputs = {
        {"Relative permittivity", "Physical", "Eps", "", "1", "3", "1"},
        {"Inner radius", "Geometrical", "A", "mm", "0", "10", "5"},
    };
    es.request.answers.outputs = {
        {"Charge", "i0", 2, "Res.GetIntegral(Calvora::cvCharge, Cnt).Abs()"}};
    es.layout.workFolder = "Coax_Files";
    es.layout.classBase = "Coax";
    es.layout.moduleBase = "custom";

    ProjectFixture& ms = fixtures[1];
    ms.name = "magnetostatic_async";
    ms.request.name = "Coil";
    ms.request.model = "/home/user/coil/coil.mod";
    ms.request.data = "/home/user/coil/coil.dms";
    ms.request.answers.asynchronous = 1;
    ms.request.answers.problemType = 1;
    ms.request.answers.inputs = {
        {"Current", "Physical", "I", "A", "0", "100", "10"},
        {"Core permeability", "Physical", "Mu", "", "1", "5000", "1000"},
    };
    ms.request.answers.outputs = {{"Flux", "i1", 2, "Res.GetIntegral(Calvora::cvFlux, Cnt).Abs()"}};
    ms.layout.workFolder = "Coil_Files 2";
    ms.layout.classBase = "Coil2";
    ms.layout.moduleBase = "custom3";

    ProjectFixture& sa = fixtures[2];
    sa.name = "stress_outputs";
    sa.request.name = "Beam";
    sa.request.model = "/home/user/beam/beam.mod";
    sa.request.sketch = "/home/user/beam/beam.png";
    sa.request.answers.author = "A \"quoted\" author";
    sa.request.answers.problemType = 4;
    sa.request.answers.inputs = {
        {"Thickness", "Geometrical", "T", "mm", "0", "20", "10"},
        {"Load scale", "Postprocess", "K", "", "-1", "1e3", "1"},
        {"Temperature", "Problem", "Temp", "K", "200", "400", "293.15"},
    };
    sa.request.answers.outputs = {
        {"Displacement", "i4", 1, "LocalsSA.Displacement().Abs()"},
        {"Length", "i1900", 2, "Res.GetIntegral(Calvora::cvLength, Cnt).Abs()"},
        {"Scaled", "", 3, "K * 2"},
        {"Empty", "", 3, ""},
    };
    sa.layout.workFolder = "Beam_Files";
    sa.layout.classBase = "Beam";
    sa.layout.moduleBase = "custom";
    return fixtures;
}

std::string ProjectTestRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares with the pinned text; with SONDARA_WRITE_GOLDEN set, writes it
// instead (for a deliberate change of the generated code, reviewed in the diff).
void ProjectTestCompare(const std::string& file, const std::string& text) {
    const std::string path = std::string(CALVORA_FIXTURES_DIR) + "/sondara/" + file;
    if (std::getenv("SONDARA_WRITE_GOLDEN") != nullptr) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(text, ProjectTestRead(path)) << path;
}

TEST(SondaraProjectSections, GeneratedProceduresMatchTheGoldenFiles) {
    for (const ProjectFixture& fixture : ProjectTestFixtures()) {
        SCOPED_TRACE(fixture.name);
        ProjectTestCompare(std::string(fixture.name) + ".module.golden",
                           sondara::WriteModuleProcedures(fixture.request));
        ProjectTestCompare(std::string(fixture.name) + ".class.golden",
                           sondara::WriteClassProcedures(fixture.request, fixture.layout));
    }
}

// Every file of the project, the frame around the procedures included:
// names, includes, the class's declarations and work flags, Init, the
// asynchronous procedures when asked, and the entry points.
TEST(SondaraProjectSections, GeneratedFilesMatchTheGoldenFiles) {
    for (const ProjectFixture& fixture : ProjectTestFixtures()) {
        SCOPED_TRACE(fixture.name);
        std::string all;
        for (const auto& [file, text] : sondara::WriteProjectSources(fixture.request, fixture.layout))
            all += "==== " + file + "\n" + text;
        ProjectTestCompare(std::string(fixture.name) + ".files.golden", all);
    }
}

// The model converted into code is read from a running main program: with
// none to reach, the class is not written and the message says why.
TEST(SondaraProjectSections, ModelIntoCodeNeedsTheMainProgram) {
    test_support::TempDir dir;
    test_support::ScopedEnv registry("CALVORA_REGISTRY_ROOT", dir.File("registry").c_str());
    sondara::GeneratorRequest request = ProjectTestFixtures()[0].request;
    request.answers.modelCode = true;
    try {
        sondara::WriteClassProcedures(request, sondara::ProjectLayout{});
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind(sondara::SondaraText(sondara::kTextConvertModel), 0),
                  0u)
            << e.what();
    }
}

}  // namespace
