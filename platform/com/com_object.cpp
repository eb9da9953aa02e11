/*
 * Holds the one atomic counter behind the module's lock functions.
 */
#include "platform/com/com_object.h"

namespace {

// A local static, so objects built during static initialisation can already count.
std::atomic<long>& LockCount() {
    static std::atomic<long> count{0};
    return count;
}

}  // namespace

long ComModuleLockCount() noexcept { return LockCount().load(); }

void ComModuleLock() noexcept { LockCount().fetch_add(1); }

void ComModuleUnlock() noexcept { LockCount().fetch_sub(1); }
