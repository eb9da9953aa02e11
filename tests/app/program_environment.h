#pragma once
// What a program a test starts runs in: a folder of its own (also its help
// and runtime folder) and a private registry, all gone with the test. A
// fixture derives from it before its members, so the environment is set
// before the program starts and put back after it ends.

#include "tests/app/scoped_env.h"
#include "tests/temp_dir.h"

namespace test_support {

struct ProgramEnvironment {
    TempDir dir;
    TempDir registry;
    ScopedEnv registryRoot{"CALVORA_REGISTRY_ROOT", registry.Path().c_str()};
    ScopedEnv help{"CALVORA_HELP_DIR", dir.Path().c_str()};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", dir.Path().c_str()};
};

}  // namespace test_support
