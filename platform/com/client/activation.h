#pragma once
// Activation: from a ProgID or class id to an object, in whatever process
// serves the class.
//
// A class is looked up in the registry's classes root: "<ProgID>\CLSID"
// names its class id; "CLSID\{clsid}\InprocServer32" a shared library
// loaded into this process (its DllGetClassObject makes the class object),
// "CLSID\{clsid}\LocalServer32" the program that serves it. A class object
// this process registered itself comes first; then an in-process server;
// then a local server: the running process published for the class
// (endpoint.h), or else the program started with "/Automation".
//
// Starting is serialised per class across processes (a lock file in the
// endpoint folder), so clients that start together share one server: the
// first starts it, the rest find its entry. The program is started as an
// argument vector, never through a shell, and only when LocalServer32
// names an executable file (a quoted path, optionally followed by
// arguments). Activation waits until the program publishes the class; when
// it ends first, or the wait runs out, activation fails with its exit status
// and the end of what it wrote to standard error.
//
// Objects of a local server are proxies (connection.h); the connection to
// a server stays while it is open and is shared by every object of it. A
// server that is ending (its last client let go a moment ago) is never
// handed a new request twice: it answers CO_E_SERVER_STOPPING or drops the
// connection, its connection is forgotten, and activation goes on to the
// server that takes its place, starting it when none runs yet.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace ComClient {

// REGDB_E_CLASSNOTREG when the ProgID has no class id.
HRESULT ClassIdFromProgId(const std::string& progId, CLSID* clsid);

struct ActivationOptions {
    // How long a started server has to publish its class, in milliseconds.
    int startTimeoutMs = 60000;
    // False: only a server that runs already makes the object; with none
    // running the call fails with MK_E_UNAVAILABLE and starts nothing (a
    // tool that asks after a program without bringing one up).
    bool startServer = true;
};

// A new object of the class queried for `iid`. On failure `error` (may be
// null) says why in words (the class is not registered, its server could
// not be started: exit status and standard error, ...).
HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** object,
                       std::string* error = nullptr, const ActivationOptions& options = {});
// The same for a ProgID ("Calvora.Application"), answering IDispatch.
HRESULT CreateObject(const std::string& progId, IDispatch** object, std::string* error = nullptr,
                     const ActivationOptions& options = {});

// The running object of the class: this process's own, else the one a
// serving process published. MK_E_UNAVAILABLE when none runs.
HRESULT GetActiveObject(const CLSID& clsid, IUnknown** object, std::string* error = nullptr);
HRESULT GetActiveObject(const std::string& progId, IDispatch** object,
                        std::string* error = nullptr);

// The process id of the server this client started last (0: none); for
// diagnostics and tests.
pid_t LastStartedServer();

// Whether `object` is served by a program this process started (activation
// found none running) and that still runs: the program is the client's to
// end, not one the user or another client had running. False for an
// object of this process.
bool ServerStartedHere(IUnknown* object);

// Ends every connection of this process to local servers (their proxies
// answer RPC_E_DISCONNECTED).
void DisconnectAll();

}  // namespace ComClient
