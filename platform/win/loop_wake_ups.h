#pragma once
// The wake-ups of the window thread's event loop.
//
// The toolkit's loop runs on glib's main context, and the toolkit wakes that
// context for every event posted to the thread (a queued call, a posted
// message, the layout, polish and update requests of every widget made or
// shown, a deferred deletion): each wake-up is a write of the context's
// wake-up descriptor, which the loop then reads back, two system calls
// apiece. A wake-up of the process's default context asked by the thread
// that holds that context is spared. The toolkit's dispatcher makes the
// window thread hold it for as long as the loop exists (it is that thread's
// default context), and holding is exclusive: no other thread can be waiting
// in the context's poll, and the holder, busy asking, is not either. Before
// the holder waits again it asks the context's sources whether they are
// ready, and the toolkit's source of posted events answers that it is, from
// the posted events themselves. Every other wake-up (another thread's, or
// one of another context) is handed on to glib unchanged. The posted events
// run when and in the order they did: the wake-up descriptor is no event
// source of its own.
//
// The layer does this by defining glib's g_main_context_wakeup, which the
// toolkit's dispatcher calls: the window layer's library comes before glib
// in the program's symbol look-up, and hands every wake-up it keeps on to
// glib's own function. Where the toolkit does not use glib, nothing calls it.

#include <cstdint>

namespace WinApp {

// Counts since the process started, over every glib context of the process
// (only the default context's wake-ups are ever spared).
struct LoopWakeUps {
    // Handed on to glib: a write of a context's wake-up descriptor each.
    std::uint64_t signalled = 0;
    // Asked by the thread that held the context: not written.
    std::uint64_t spared = 0;
};
LoopWakeUps CountLoopWakeUps();

}  // namespace WinApp
