#pragma once
// The program's profile in a fresh registry folder for a test's duration:
// CALVORA_REGISTRY_ROOT points at a temporary folder and the profile takes
// the given key and application name; everything is put back afterwards.

#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/registry/profile.h"
#include "tests/temp_dir.h"

namespace test_support {

class ScopedProfile {
  public:
    ScopedProfile(const char* registryKey, const char* applicationName) {
        if (const char* old = std::getenv("CALVORA_REGISTRY_ROOT")) oldRoot = old;
        ::setenv("CALVORA_REGISTRY_ROOT", root.Path().c_str(), 1);
        AppProfile().SetRegistryKey(registryKey);
        AppProfile().SetApplicationName(applicationName);
    }
    ~ScopedProfile() {
        AppProfile().SetRegistryKey("");
        AppProfile().SetApplicationName("");
        if (oldRoot) {
            ::setenv("CALVORA_REGISTRY_ROOT", oldRoot->c_str(), 1);
        } else {
            ::unsetenv("CALVORA_REGISTRY_ROOT");
        }
    }
    ScopedProfile(const ScopedProfile&) = delete;
    ScopedProfile& operator=(const ScopedProfile&) = delete;

  private:
    TempDir root;
    std::optional<std::string> oldRoot;
};

}  // namespace test_support
