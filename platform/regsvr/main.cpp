// calvora-regsvr: registers an in-process server library in the registry
// (or, with /u, unregisters it) by calling the library's own entry point.
//
//     calvora-regsvr [/u] [/s] <library>
//     calvora-regsvr --help
//
// /s: silent (nothing is printed; the exit code tells). Exit codes: 0 done,
// 1 bad command line, 3 the library cannot be loaded, 4 it has no such
// entry point, 5 the entry point failed.

#include <cstdio>
#include <string>

#include "platform/com/module_registration.h"

namespace {

const char kUsage[] =
    "Usage: calvora-regsvr [/u] [/s] <library>\n"
    "       calvora-regsvr --help\n"
    "\n"
    "Registers an in-process server library (an exploring object, an add-in, a\n"
    "study server) in the user's Calvora registry by calling the library's own\n"
    "DllRegisterServer, or with /u removes it through DllUnregisterServer.\n"
    "\n"
    "  /u        unregister\n"
    "  /s        silent: nothing is printed, the exit code tells\n"
    "  --help    this text\n"
    "\n"
    "Exit codes: 0 done, 1 bad command line, 3 the library cannot be loaded,\n"
    "4 it has no such entry point, 5 the entry point failed.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h" ||
                      std::string(argv[1]) == "/?")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    bool unregister = false, silent = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "/u" || arg == "-u") {
            unregister = true;
        } else if (arg == "/s" || arg == "-s") {
            silent = true;
        } else if (path.empty() && !arg.empty()) {
            // Any other word is the library (its path may begin with "/").
            path = arg;
        } else {
            std::fprintf(stderr, "calvora-regsvr: unknown argument %s\n", arg.c_str());
            return 1;
        }
    }
    if (path.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    std::string message;
    const ModuleRegistrationResult result = CallModuleRegistration(path, unregister, &message);
    if (!silent) std::fprintf(result == ModuleRegistrationResult::kDone ? stdout : stderr, "%s\n", message.c_str());
    switch (result) {
        case ModuleRegistrationResult::kDone:
            return 0;
        case ModuleRegistrationResult::kCannotLoad:
            return 3;
        case ModuleRegistrationResult::kNoEntryPoint:
            return 4;
        case ModuleRegistrationResult::kEntryPointFailed:
            return 5;
    }
    return 5;
}
