#pragma once
// Running Calvex's start in-process over shipped examples copied into a
// temporary folder.

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "examples/example_set.h"

namespace test_support {

inline const std::string kExamplesDir = CALVORA_FIXTURES_DIR "/../../examples";

// Runs Calvex's start over the arguments; answers the exit code and keeps
// what it wrote to standard error.
inline int RunCalvex(std::vector<std::string> args, std::string* err = nullptr) {
    std::vector<const char*> argv = {"Calvex"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream errors, output;
    CCalvoraApp app;
    app.SetErrorStream(errors);
    app.SetOutputStream(output);
    const int code = app.Run(static_cast<int>(argv.size()), argv.data());
    if (err) *err = errors.str();
    return code;
}

// Copies one shipped example's files (not its results) into `folder`.
inline void CopyExample(const Examples::Example& e, const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::string source = kExamplesDir + "/" + e.name;
    for (const std::string& file : e.Files(source))
        std::filesystem::copy_file(file,
                                   folder + "/" + std::filesystem::path(file).filename().string());
}

}  // namespace test_support
