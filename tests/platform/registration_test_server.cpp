// A stand-in in-process server for the registration tool's tests: its entry
// points write what they were asked into the file CALVORA_TEST_SERVER_LOG
// names, and fail when CALVORA_TEST_SERVER_FAIL is set.

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

std::int32_t RegistrationTestServerNote(const char* what) {
    if (const char* log = std::getenv("CALVORA_TEST_SERVER_LOG")) std::ofstream(log, std::ios::app) << what << "\n";
    return std::getenv("CALVORA_TEST_SERVER_FAIL") != nullptr ? static_cast<std::int32_t>(0x80004005u) : 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t DllRegisterServer() {
    return RegistrationTestServerNote("register");
}

extern "C" __attribute__((visibility("default"))) std::int32_t DllUnregisterServer() {
    return RegistrationTestServerNote("unregister");
}
