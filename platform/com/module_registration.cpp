/*
 * Loads a server library, finds its register or unregister entry point by name and runs it,
 * turning each outcome into a result code and a sentence for the user.
 */
#include "platform/com/module_registration.h"

#include "platform/loadable_module.h"

ModuleRegistrationResult CallModuleRegistration(const std::string& path, bool unregister,
                                                std::string* message) {
    auto say = [message](const std::string& text) {
        if (message != nullptr) *message = text;
    };
    std::string error;
    std::unique_ptr<LoadableModule> module = LoadableModule::Open(path, &error);
    if (!module) {
        say("Cannot load " + path + ": " + error);
        return ModuleRegistrationResult::kCannotLoad;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using EntryPoint = HRESULT (*)();
    // The module must stay in scope until the call returns, because the function's code belongs to
    // the library it holds open.
    auto* call = reinterpret_cast<EntryPoint>(module->Symbol(entry));
    if (call == nullptr) {
        say(path + " has no entry point " + entry + ": it is not a server that registers itself.");
        return ModuleRegistrationResult::kNoEntryPoint;
    }
    const HRESULT hr = call();
    // FAILED tests only the sign, so S_FALSE counts as done too.
    if (FAILED(hr)) {
        say(std::string(entry) + " of " + path + " failed with " + HResultName(hr) + ".");
        return ModuleRegistrationResult::kEntryPointFailed;
    }
    say(std::string(entry) + " of " + path + " succeeded.");
    return ModuleRegistrationResult::kDone;
}
