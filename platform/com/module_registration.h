#pragma once
// Registration of an in-process server: the server library's own entry
// points DllRegisterServer and DllUnregisterServer (HRESULT, no arguments)
// write or remove its classes, ProgIDs and type library in the registry.
// The program calvora-regsvr calls them in a process of its own, as the
// build and installers do.

#include <string>

#include "platform/com/hresult.h"

enum class ModuleRegistrationResult {
    kDone,            // the entry point answered success
    kCannotLoad,      // the library could not be loaded
    kNoEntryPoint,    // the library has no such entry point
    kEntryPointFailed // the entry point answered a failure
};

// Loads the library at `path` and calls its registration entry point (or
// the unregistration one); `message` tells what happened in a sentence
// naming the library (and the failure's code).
ModuleRegistrationResult CallModuleRegistration(const std::string& path, bool unregister,
                                                std::string* message);
