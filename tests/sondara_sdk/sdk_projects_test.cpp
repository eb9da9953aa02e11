// The development kit as a developer meets it: `cmake --install` into a
// fresh prefix, then generated projects built against the installed
// package: one of every problem kind, solved synchronously and
// asynchronously, loading their model from a file; and one project's own
// CMakeLists.txt building and registering its library.
//
// The basic model converted into code is not available in this build, so
// that variant is not among them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "study/sondara/frame_sections.h"
#include "tests/sondara_sdk/sdk_test_support.h"
#include "tests/temp_dir.h"

namespace {

// The local-value output every kind's catalogue offers, over its field point.
const char* SdkLocalOutput(int kind) {
    static const char* const kOutputs[] = {"LocalsES.E().R()",
                                           "Locals.KGrad().R()",
                                           "Locals.Potential()",
                                           "Locals.Energy()",
                                           "LocalsSA.StressVonMisas()",
                                           "Locals.K().Principal()",
                                           "LocalsHE.FluxDensity().RMS()",
                                           "LocalsTE.Losses()",
                                           "LocalsEC.Jactive().RMS()"};
    return kOutputs[kind];
}

sondara::GeneratorRequest SdkVariant(int kind, bool async) {
    sondara::GeneratorRequest request;
    request.name = "Kind" + std::to_string(kind) + (async ? "Async" : "Sync");
    request.model = "/basic/basic.mod";
    request.data = kind % 3 == 0 ? "" : "/basic/basic.data";
    request.sketch = kind % 2 == 0 ? "/basic/plan.png" : "";
    sondara::WizardAnswers& a = request.answers;
    a.author = "SDK \"test\"";
    a.asynchronous = async ? 1 : 0;
    a.problemType = kind;
    a.problemClass = kind % 2;
    a.coordinates = (kind / 2) % 2;
    a.lengthUnits = kind % 8;
    a.inputs = {
        {"Width", "Geometrical", "W", "mm", "0", "20", "10"},
        {"Material", "Physical", "M", "", "1", "5", "2"},
        {"Scale", "Postprocess", "S", "", "-1", "1", "0.5"},
        {"Precision", "Problem", "P", "", "1", "9", "3"},
    };
    a.outputs = {
        {"Local", "i0", 1, SdkLocalOutput(kind)},
        {"Length", "i1900", 2, "Res.GetIntegral(Calvora::cvLength, Cnt).Abs()"},
        {"Scaled", "", 3, "S * 2"},
    };
    return request;
}

sondara::ProjectLayout SdkLayout(const std::string& name) {
    sondara::ProjectLayout layout;
    layout.workFolder = name + "_Files";
    layout.classBase = name;
    layout.moduleBase = "custom";
    return layout;
}

TEST(SondaraSdk, EveryVariantBuildsAgainstTheInstalledPackage) {
    test_support::TempDir dir;
    const std::string prefix = dir.File("prefix");
    int status = 0;
    std::string output = sdk_test::SdkInstall(prefix, &status);
    ASSERT_EQ(status, 0) << output;
    for (const char* file :
         {"lib/cmake/Calvora/CalvoraConfig.cmake", "lib/cmake/Calvora/CalvoraTargets.cmake",
          "lib/calvora/AK.so", "bin/calvora-regsvr", "include/calvora/study/ak/cvak.h",
          "include/calvora/corvane/corvane.h",
          "include/calvora/study/sondara/sdk/exploring_frame.h"}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(std::filesystem::exists(prefix + "/" + file));
    }

    // One build of every variant: each project's sources as a library of
    // its own, linked as the generated CMakeLists.txt links it.
    const std::filesystem::path all = dir.Path() / "variants";
    std::string lists =
        "cmake_minimum_required(VERSION 3.20)\nproject(Variants LANGUAGES CXX)\n"
        "set(CMAKE_CXX_STANDARD 20)\nfind_package(Calvora REQUIRED)\n"
        "add_compile_options(-Wall -Wextra -Werror)\n";
    std::vector<std::string> names;
    for (int kind = 0; kind <= 8; ++kind) {
        for (bool async : {false, true}) {
            const sondara::GeneratorRequest request = SdkVariant(kind, async);
            sdk_test::SdkWriteProject(all / request.name, request, SdkLayout(request.name));
            lists += "add_library(" + request.name + " MODULE " + request.name + "/" +
                     request.name + ".cpp " + request.name + "/custom.cpp)\n";
            lists +=
                "target_link_libraries(" + request.name + " PRIVATE Calvora::ExploringObject)\n";
            lists += "set_target_properties(" + request.name + " PROPERTIES PREFIX \"\")\n";
            names.push_back(request.name);
        }
    }
    std::ofstream(all / "CMakeLists.txt") << lists;
    output = sdk_test::SdkBuild(all.string(), prefix, "", &status, "");
    ASSERT_EQ(status, 0) << output;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(std::filesystem::exists(all / "build" / (name + ".so")));
    }
}

}  // namespace
