#pragma once
// The window thread's event loop watching the sockets of automation
// connections: a request is read by the thread that runs it and its reply
// leaves from there, without a reader thread handing it over.

#include "platform/com/remote/call_queue.h"

namespace WinApp {

// Watches through the application's event loop (also inside modal loops,
// which dispatch socket notifications like any other event).
Remote::SocketWatcher LoopSocketWatcher();

}  // namespace WinApp
