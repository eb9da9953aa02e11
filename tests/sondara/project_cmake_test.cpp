/*
 * Generates a CMakeLists.txt and runs the real cmake on it in a temporary folder, so the test
 * needs cmake, Ninja and a C++ compiler on the machine. The SDK and project folders are filled
 * first, then the project is configured, and last its `register` target is built. Both commands go
 * through one helper, whose captured output doubles as the failure message.
 */
#include "study/sondara/project_cmake.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/temp_dir.h"

namespace {

// `status` gets the raw value from pclose, 0 for a clean exit, or -1 if the pipe could not be
// opened. Error text is merged into the returned output.
std::string ProjectCMakeRun(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return {};
    }
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    *status = ::pclose(pipe);
    return output;
}

// The generated CMakeLists.txt configured and built against a stand-in of
// the installed SDK package, whose registration program only prints what
// it is given: the library is <name>.so in the project folder, from the
// numbered class and module files, and `register` hands it over.
TEST(SondaraProjectCMake, GeneratedProjectBuildsAndRegistersItsLibrary) {
    sondara::GeneratorRequest request;
    request.name = "Coax";
    sondara::ProjectLayout layout;
    // Base names that differ from `Coax` show that the library takes its name from the request and
    // not from its sources.
    layout.classBase = "Coax2";
    layout.moduleBase = "custom3";
    layout.workFolder = "Coax_Files 2";
    test_support::TempDir dir;
    const std::string project = dir.File("project");
    const std::string sdk = dir.File("sdk");
    std::filesystem::create_directories(project);
    std::filesystem::create_directories(sdk);
    std::ofstream(sdk + "/CalvoraConfig.cmake")
        << "add_library(Calvora::ExploringObject INTERFACE IMPORTED)\n"
           "add_executable(Calvora::regsvr IMPORTED)\n"
           "set_target_properties(Calvora::regsvr PROPERTIES IMPORTED_LOCATION \""
        << sdk << "/regsvr\")\n";
    std::ofstream(sdk + "/regsvr") << "#!/bin/sh\necho \"registered $1\"\n";
    // A file created through ofstream has no execute bit, and the build has to run this script.
    std::filesystem::permissions(sdk + "/regsvr", std::filesystem::perms::owner_all);
    std::ofstream(project + "/CMakeLists.txt") << sondara::WriteProjectCMakeLists(request, layout);
    // The sources must exist before configuring, since CMake rejects a target whose listed file is
    // missing.
    std::ofstream(project + "/Coax2.cpp") << "int CoaxClassPart() { return 1; }\n";
    std::ofstream(project + "/custom3.cpp") << "int CoaxModulePart() { return 2; }\n";
    int status = 0;
    std::string output = ProjectCMakeRun("cmake -S '" + project + "' -B '" + project +
                                             "/build' -G Ninja -DCalvora_DIR='" + sdk + "'",
                                         &status);
    ASSERT_EQ(status, 0) << output;
    output = ProjectCMakeRun("cmake --build '" + project + "/build' --target register", &status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_TRUE(std::filesystem::exists(project + "/Coax.so"));
    EXPECT_NE(output.find("registered " + project + "/Coax.so"), std::string::npos) << output;
}

}  // namespace
