#pragma once
// A private registry, home and runtime folder with the built Calvex
// registered in it, for clients of this process that start it through the
// client library. The caller's own folders are never read or written.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/client/activation.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace test_support {

// A private registry and runtime folder with Calvex registered in it.
class CalvexSession {
  public:
    CalvexSession() {
        Set("CALVORA_REGISTRY_ROOT", m_dir.File("registry"));
        Set("XDG_RUNTIME_DIR", m_dir.Path().string());
        // The caller's home, data and help folders are never read or written:
        // registration writes desktop files, and help comes from this tree.
        Set("HOME", m_dir.Path().string());
        Set("XDG_DATA_HOME", m_dir.File("data"));
        Set("XDG_CONFIG_HOME", m_dir.File("config"));
        Set("CALVORA_HELP_DIR", std::string(CALVORA_FIXTURES_DIR) + "/../../help");
        Set("QT_QPA_PLATFORM", "offscreen");
        Set("CALVORA_MODULE_DIR", CALVORA_BUILT_MODULE_DIR);
        // Servers that lose their starting client come to this process, so
        // that it sees them end.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        EXPECT_EQ(Run({CALVORA_CALVEX, "/Regserver"}), 0);
    }
    ~CalvexSession() {
        ComClient::DisconnectAll();
        for (auto& [name, value] : m_saved) {
            if (value.second)
                ::setenv(name.c_str(), value.first.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    static int Run(std::vector<std::string> words) {
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Sets a variable for the session's life (put back after it).
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(
            name, std::make_pair(old ? std::string(old) : std::string(), old != nullptr));
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::string File(const std::string& name) const { return m_dir.File(name); }

  private:
    test_support::TempDir m_dir;
    std::vector<std::pair<std::string, std::pair<std::string, bool>>> m_saved;
};

}  // namespace test_support
