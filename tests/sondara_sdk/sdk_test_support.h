#pragma once
// Shared by the development kit's tests: commands run with their output,
// the kit installed into a prefix, and generated projects written out.

#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "study/sondara/frame_sections.h"

namespace sdk_test {

// Runs `command` through the shell; its standard output and error, and its
// exit status in `status`.
inline std::string SdkRun(const std::string& command, int* status) {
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

// The kit installed into `prefix` by exactly the command README.md and
// study/sondara/README.md give: `cmake --install <build> --prefix <prefix>`,
// the whole program with the kit (the component "sdk" alone holds only the
// headers, static libraries and CMake files, not the libraries, AK.so and
// calvora-regsvr they go with).
inline std::string SdkInstall(const std::string& prefix, int* status) {
    return SdkRun("'" + std::string(CALVORA_TEST_CMAKE) + "' --install '" + CALVORA_BUILD_DIR +
                      "' --prefix '" + prefix + "'",
                  status);
}

// Writes every generated file of the project into `folder`.
inline void SdkWriteProject(const std::filesystem::path& folder,
                            const sondara::GeneratorRequest& request,
                            const sondara::ProjectLayout& layout) {
    std::filesystem::create_directories(folder);
    for (const auto& [file, text] : sondara::WriteProjectSources(request, layout))
        std::ofstream(folder / file, std::ios::binary) << text;
}

// Configures (with the compiler of this build) and builds `project` against
// the kit installed in `prefix`, then builds `target` when one is given.
// Projects that are only built, never run, are compiled without optimisation
// (`buildType` empty): what they prove is that the code compiles cleanly.
inline std::string SdkBuild(const std::string& project, const std::string& prefix,
                            const std::string& target, int* status,
                            const std::string& buildType = "Release") {
    std::string output =
        SdkRun("'" + std::string(CALVORA_TEST_CMAKE) + "' -S '" + project + "' -B '" + project +
                   "/build' -G Ninja -DCMAKE_BUILD_TYPE=" + buildType + " -DCMAKE_CXX_COMPILER='" +
                   CALVORA_TEST_CXX + "' -DCMAKE_PREFIX_PATH='" + prefix + "'",
               status);
    if (*status != 0) return output;
    output += SdkRun("'" + std::string(CALVORA_TEST_CMAKE) + "' --build '" + project +
                         "/build' -j 2" + (target.empty() ? "" : " --target " + target),
                     status);
    return output;
}

}  // namespace sdk_test
