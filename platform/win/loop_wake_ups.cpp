#include "platform/win/loop_wake_ups.h"

#include <dlfcn.h>

#include <atomic>
#include <cassert>
#include <cstdint>

// glib's context, known here only by pointer: the functions are looked up
// at run time, so the layer needs no glib headers and no link to glib (the
// toolkit brings glib into the process when it uses it).
extern "C" {
struct _GMainContext;
using GMainContext = _GMainContext;
// Called by the toolkit's dispatcher in place of glib's own (see the header).
__attribute__((visibility("default"))) void g_main_context_wakeup(GMainContext* context);
}

namespace {

std::atomic<std::uint64_t> g_signalled{0};
std::atomic<std::uint64_t> g_spared{0};

struct Glib {
    void (*wakeUp)(GMainContext*) = nullptr;
    int (*isOwner)(GMainContext*) = nullptr;
    GMainContext* (*defaultContext)() = nullptr;
};

template <typename Function>
Function Find(void* handle, const char* name) {
    return reinterpret_cast<Function>(dlsym(handle, name));
}

// glib's functions, looked up once, at the first wake-up (glib is loaded by
// then: it is what the toolkit calls). They come from glib's own library
// where the process has it loaded, so that the wake-up found is glib's and
// not this one again, whichever order a program that loaded this library
// gave the two; else from the libraries after this one.
const Glib& GlibFunctions() {
    static const Glib glib = [] {
        void* library = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
        void* const from = library != nullptr ? library : RTLD_NEXT;
        Glib found;
        found.wakeUp = Find<void (*)(GMainContext*)>(from, "g_main_context_wakeup");
        found.isOwner = Find<int (*)(GMainContext*)>(from, "g_main_context_is_owner");
        found.defaultContext = Find<GMainContext* (*)()>(from, "g_main_context_default");
        // The library stays loaded: the toolkit holds it.
        if (library != nullptr) dlclose(library);
        return found;
    }();
    return glib;
}

}  // namespace

extern "C" void g_main_context_wakeup(GMainContext* context) {
    const Glib& glib = GlibFunctions();
    // Without glib's own function the wake-up cannot be handed on, and a
    // caller of this one has a glib context: glib is in the process.
    assert(glib.wakeUp != nullptr && "g_main_context_wakeup: glib's own function not found");
    if (glib.isOwner != nullptr && glib.defaultContext != nullptr) {
        GMainContext* const main = glib.defaultContext();
        // NULL names the default context.
        if ((context == nullptr || context == main) && glib.isOwner(main) != 0) {
            g_spared.fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
    g_signalled.fetch_add(1, std::memory_order_relaxed);
    if (glib.wakeUp != nullptr) glib.wakeUp(context);
}

namespace WinApp {

LoopWakeUps CountLoopWakeUps() {
    LoopWakeUps counts;
    counts.signalled = g_signalled.load(std::memory_order_relaxed);
    counts.spared = g_spared.load(std::memory_order_relaxed);
    return counts;
}

}  // namespace WinApp
