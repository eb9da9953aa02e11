#pragma once
// Running Calvex's start in-process over shipped examples copied into a
// temporary folder.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/calvora_app.h"
#include "examples/example_set.h"
#include "tests/temp_dir.h"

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

// What the process writes to its standard error (descriptor 2) while
// `body` runs: the quiet message boxes and the framework's messages write
// there, not to the program's error stream.
inline std::string StandardErrorOf(const std::function<void()>& body) {
    std::fflush(stderr);
    TempDir dir;
    const std::string path = dir.File("stderr.txt");
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int saved = ::dup(2);
    ::dup2(file, 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(file);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
