// The label varier program's tests keep their settings, registry, home and
// serving sockets in a private folder, set before any test runs (the
// registry and the runtime folder are read once per process, and the main
// program the tests start keeps the home it was started with: its copies
// of problems the user cannot write go there, never into the caller's).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TgdTestEnvironment : ::testing::Environment {
    TgdTestEnvironment() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tgd_app_tests_XXXXXX").string();
        root = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        ::setenv("CALVORA_REGISTRY_ROOT", (root + "/registry").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        ::setenv("HOME", (root + "/home").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR, 1);
        std::filesystem::create_directories(root + "/registry");
        std::filesystem::create_directories(root + "/home");
    }
    void TearDown() override {
        // A main program still ending may be removing its own files here.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string root;
};

::testing::Environment* const kTgdTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new TgdTestEnvironment);

}  // namespace

// The private folder of this test process.
std::string TgdTestRoot() { return std::getenv("XDG_RUNTIME_DIR"); }
