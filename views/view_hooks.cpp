/*
 * Keeps one hooks object for all callers, built empty on first call.
 */
#include "views/view_hooks.h"

ViewHooks& GetViewHooks() {
    static ViewHooks hooks;
    return hooks;
}
