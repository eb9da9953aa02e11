#pragma once
// The private desktop session of a test that runs programs as a user runs
// them, several side by side: inside the test's temporary folder its own
// registry, runtime folder (owner only, where the programs' sockets live),
// home, data, configuration and cache folders; help and modules from the
// build. Programs the test starts inherit it, so nothing of the caller's
// session is read or written. This process becomes the reaper of what its
// programs leave behind, so the test can see and end it. The environment
// comes back as it was when the object goes.

#include <sys/prctl.h>

#include <filesystem>
#include <list>
#include <string>

#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace test_support {

class PrivateUserSession {
  public:
    PrivateUserSession(const TempDir& dir, const std::string& helpDir,
                       const std::string& moduleDir) {
        const std::filesystem::path runtime = dir.Path() / "run";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        Set("CALVORA_REGISTRY_ROOT", dir.File("registry"));
        Set("XDG_RUNTIME_DIR", runtime.string());
        Set("HOME", dir.Path().string());
        Set("XDG_DATA_HOME", dir.File("data"));
        Set("XDG_CONFIG_HOME", dir.File("config"));
        Set("XDG_CACHE_HOME", dir.File("cache"));
        Set("CALVORA_HELP_DIR", helpDir);
        Set("CALVORA_MODULE_DIR", moduleDir);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    PrivateUserSession(const PrivateUserSession&) = delete;
    PrivateUserSession& operator=(const PrivateUserSession&) = delete;

  private:
    void Set(const char* name, const std::string& value) {
        m_variables.emplace_back(name, value.c_str());
    }

    // A list: the variables are neither copied nor moved once set.
    std::list<ScopedEnv> m_variables;
};

}  // namespace test_support
