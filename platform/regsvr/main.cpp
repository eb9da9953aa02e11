// calvora-regsvr: registers an in-process server library in the registry
// (or, with /u, unregisters it) by calling the library's own entry point.
//
//     calvora-regsvr [/u] [/s] <library>
//
// /s: silent (nothing is printed; the exit code tells). Exit codes: 0 done,
// 1 bad command line, 3 the library cannot be loaded, 4 it has no such
// entry point, 5 the entry point failed.

#include <cstdio>
#include <string>

#include "platform/com/module_registration.h"

int main(int argc, char** argv) {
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
        std::fprintf(stderr, "Usage: calvora-regsvr [/u] [/s] <library>\n");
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
