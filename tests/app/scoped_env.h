#pragma once
// Sets (or, with a null value, removes) an environment variable for the
// life of the object and puts the earlier state back afterwards, so a test
// leaves the process's environment as it found it.

#include <stdlib.h>

#include <optional>
#include <string>

namespace test_support {

class ScopedEnv {
  public:
    ScopedEnv(std::string name, const char* value) : m_name(std::move(name)) {
        if (const char* old = std::getenv(m_name.c_str())) m_old = old;
        Set(value);
    }
    ~ScopedEnv() { Set(m_old ? m_old->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value) {
        if (value != nullptr)
            ::setenv(m_name.c_str(), value, 1);
        else
            ::unsetenv(m_name.c_str());
    }

  private:
    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace test_support
