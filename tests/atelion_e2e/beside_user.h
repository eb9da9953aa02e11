#pragma once
// What the tests of a study run beside the user's own Calvex share: the
// study's classes registered in the test's registry, an example object
// installed as a user installs it, the user's own copy of the coaxial
// example. For the tests of this folder: the build's programs and modules
// are named by its compile definitions.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/win/win_app.h"
#include "tests/temp_dir.h"
#include "tests/x_desktop.h"

namespace beside_user {

// Calvex's classes and the study library's (AK, Random) in the test's
// registry; false when a registration failed.
inline bool RegisterStudyClasses() {
    return test_support::RunProgram({CALVORA_CALVEX, "/Regserver"}) == 0 &&
           test_support::RunProgram({CALVORA_REGSVR, "/s", CALVORA_AK_MODULE}) == 0 &&
           test_support::RunProgram({CALVORA_REGSVR, "/s", CALVORA_RANDOM_MODULE}) == 0;
}

// The example object library `module` installed as `name`.so in the test's
// objects/ folder, with its work folder <name>_Files beside it holding the
// coaxial example; the installed library's path.
inline std::string InstallStudyObject(const test_support::TempDir& dir, const std::string& module,
                                      const std::string& name) {
    namespace fs = std::filesystem;
    const std::string library = dir.File("objects/" + name + ".so");
    fs::create_directories(dir.Path() / "objects" / (name + "_Files"));
    fs::copy_file(module, library);
    for (const char* ext : {".pbm", ".des", ".mod"})
        fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                      dir.File("objects/" + name + "_Files/coaxial" + ext));
    return library;
}

// The user's own copy of the coaxial example, in the test's folder mine/;
// that folder.
inline std::filesystem::path UsersCoaxialCopy(const test_support::TempDir& dir) {
    namespace fs = std::filesystem;
    const fs::path mine = dir.Path() / "mine";
    fs::create_directories(mine);
    for (const char* ext : {".pbm", ".des", ".mod"})
        fs::copy_file(std::string(CALVORA_EXAMPLES_DIR) + "/coaxial/coaxial" + ext,
                      mine / (std::string("coaxial") + ext));
    return mine;
}

// Lets this program take its events until `done` holds or `seconds` pass.
inline bool PumpUntil(const std::function<bool()>& done, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        WinApp::PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline ComPtr<IDispatch> ObjectOf(const ComClient::LateCallResult& r) {
    if (!r.Ok() || r.value.vt != VT_DISPATCH || r.value.pdispVal == nullptr) return {};
    return ComPtr<IDispatch>(r.value.pdispVal);
}

}  // namespace beside_user
