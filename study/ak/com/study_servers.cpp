/*
 * Decides whether an in-process COM server must be registered before use. A probe class stands for
 * its whole library: one registry entry leading to an existing file settles the matter, and the
 * module's own registration runs only when that check fails.
 */
#include "study/ak/com/study_servers.h"

#include <filesystem>

#include "platform/registry/registry.h"
#include "study/ak/cvak.h"

namespace AK {

bool ServerRegistered(const CLSID& probe) {
    const RegistryKey key =
        RegistryKey::Open(RegistryHive::ClassesRoot, "CLSID\\" + GuidToString(probe) + "\\InprocServer32");
    if (!key) return false;
    const auto path = key.GetString("");
    // Passing an error code makes the file test answer false for an unreachable path instead of
    // throwing, so a stale entry simply counts as not registered.
    std::error_code error;
    return path && !path->empty() && std::filesystem::is_regular_file(*path, error);
}

ModuleRegistrationResult EnsureServerRegistered(const CLSID& probe, const std::string& modulePath,
                                                std::string* message) {
    if (ServerRegistered(probe)) {
        if (message != nullptr) *message = "The server of " + GuidToString(probe) + " is registered.";
        return ModuleRegistrationResult::kDone;
    }
    return CallModuleRegistration(modulePath, false, message);
}

const CLSID& AkProbeClass() { return CVAK::CLSID_Messenger; }

const CLSID& RandomProbeClass() {
    // The class id of Random's `random` (its library's description holds it).
    static constexpr CLSID kRandom{0x73D096D8u, 0xB085, 0x4D34, {0x9C, 0x3C, 0xED, 0x1F, 0x3B, 0xFD, 0x8D, 0xEB}};
    return kRandom;
}

}  // namespace AK
