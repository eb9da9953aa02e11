#pragma once
// One connection between two processes that call each other's objects.
//
// References. Each side keeps an export table: an object it hands to the
// peer gets a handle (never reused on the connection), the table holds one
// reference of it and counts the references the peer holds. The peer keeps
// one proxy per handle, so two references to one object are one proxy and
// compare equal; the proxy sums the references it received and gives them
// back when its last local reference goes, in one release message with
// those of other proxies let go of meanwhile, sent ahead of the thread's
// next request in the same write (or after a short delay). A proxy
// handed back to its owner arrives as the original object. When the
// connection closes (the peer ended, was killed, or Close was called) every
// export is released on the serving thread and every proxy answers
// RPC_E_DISCONNECTED.
//
// Calls. A thread that calls through a proxy sends the request and waits for
// the reply; every call carries its chain, the logical thread it belongs to
// across processes. While it waits the thread serves the requests of its
// own chain (the peer calling back into an object the call handed it); all
// other requests go to the process's CallQueue, one at a time. A reply, the
// end of the connection or the peer's death ends the wait, so a dead peer
// never leaves a caller hanging.
//
// Reading. One thread at a time reads the socket. A caller waiting for its
// reply reads it itself, so that the reply wakes that thread and no other
// (it takes the socket before its request leaves, and gives it back before
// a write waits for room, since the peer may not read while it writes);
// what else comes meanwhile goes where it belongs (another thread's reply
// to that thread, a request of another chain to the queue). When no call
// waits, the connection's own thread reads (events, callbacks after the
// call, releases): it waits on a one-shot registration that a caller takes
// away without waking it. A queue with a SocketWatcher (call_queue.h) has
// the serving loop read instead, with no thread of the connection's own;
// there only the loop's thread reads, and a caller on another thread waits
// for the loop to route its reply. Bytes are read without blocking into a
// buffer, so the loop never waits for the rest of a message; a caller
// waits for its reply in a poll for input, which the peer's taking of the
// request (room to write, on the same socket) does not wake.
//
// Security. Open refuses a peer of another user (SO_PEERCRED) and a peer
// that does not greet with the protocol's greeting. Anything malformed a
// peer sends (an oversized or cut message, an unknown kind, handle or type,
// values nested too deep, a message that does not complete within the
// message limit) ends that connection, and only that one.
//
// Errors. A failed Invoke's error information (source, description, help
// file and context) travels with the reply and becomes the calling thread's
// error information (GetErrorInfo), and DISP_E_EXCEPTION's EXCEPINFO is
// filled from it.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/com/remote/call_queue.h"
#include "platform/com/unknown.h"

namespace Remote {

struct ConnectionOptions {
    // Where the calls the peer makes run (null: a queue of the connection's
    // own, on its own thread).
    std::shared_ptr<CallQueue> queue;
    // What the peer's activation requests make (null: refused with
    // REGDB_E_CLASSNOTREG and MK_E_UNAVAILABLE). Run on the queue.
    std::function<HRESULT(const CLSID& clsid, const IID& iid, IUnknown** object)> createInstance;
    std::function<HRESULT(const CLSID& clsid, IUnknown** object)> getActiveObject;
    // Called once when the connection has ended and its exports are
    // released, on the queue.
    std::function<void()> closed;
    // Called on the queue after the peer gave back the last object it held
    // (the objects are released by then).
    std::function<void()> allReleased;
    // The one user whose processes may connect (the effective user by
    // default).
    uid_t allowedUser = static_cast<uid_t>(-1);
    // The time a message may take to arrive once its first byte has come:
    // a peer that sends part of a message and stops is cut off then, so it
    // holds the connection's reader no longer. 0: no limit.
    int messageMs = kDefaultMessageMs;
    static constexpr int kDefaultMessageMs = 30000;
    // How long a thread's releases of the peer's objects may wait to travel
    // with its next call, in milliseconds: a caller that lets go of a
    // result and calls again sends one message, not two. The connection's
    // own thread sends what is still waiting then, so an object the caller
    // let go of and never calls again is freed all the same. Releases made
    // while serving the peer go with the reply, and a serving loop's
    // (`CallQueue::Watcher`) at once. 0: each release is sent at once.
    int releaseDelayMs = kDefaultReleaseDelayMs;
    static constexpr int kDefaultReleaseDelayMs = 5;
};

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    // Takes the connected socket `fd` (closed when the connection ends, also
    // when Open fails): checks the peer's user, exchanges greetings (at most
    // `greetingMs` for the peer's) and starts reading. Null with `error` on
    // a refusal.
    static std::shared_ptr<Connection> Open(int fd, ConnectionOptions options, std::string* error,
                                            int greetingMs = 10000);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A new object of the peer's class `clsid` (its interface `iid`; a proxy
    // answers IUnknown and IDispatch), or its running object.
    HRESULT CreateInstance(const CLSID& clsid, const IID& iid, void** object);
    HRESULT GetActiveObject(const CLSID& clsid, IUnknown** object);

    // Ends the connection: calls waiting on it fail with
    // RPC_E_DISCONNECTED, its exports are released and its proxies answer
    // RPC_E_DISCONNECTED from then on. Safe from any thread, idempotent.
    void Close();
    bool IsOpen() const;
    // Waits until the connection has ended and its exports are released.
    void WaitClosed();
    // Why the connection ended (empty for a clean end or while open).
    std::string CloseReason() const;

    // The peer's process id as the system reports it.
    pid_t PeerPid() const { return m_peerPid; }
    // Objects exported to the peer now, and proxies of the peer's objects.
    std::size_t ExportCount() const;
    std::size_t ProxyCount() const;

    struct State;

  private:
    Connection() = default;
    std::shared_ptr<State> m_state;
    pid_t m_peerPid = 0;
};

// Whether `object` is a proxy of an object in another process.
bool IsRemoteProxy(IUnknown* object);
// The process that serves `object`, a proxy; 0 for any other object.
pid_t PeerPidOf(IUnknown* object);

// Whether this thread is running a member that another process called (a
// client's request), at any depth: the program may do for a client less
// than it does for its user (no window of its takes the user's keyboard,
// no file of the client's enters the user's lists).
bool ServingPeerCall();
// Told (true) when this thread begins to serve a peer's call while it
// serves none, and (false) when it has served it; null: nobody. Set before
// the process serves calls.
void SetPeerCallObserver(std::function<void(bool serving)> observer);

}  // namespace Remote
