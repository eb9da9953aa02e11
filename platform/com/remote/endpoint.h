#pragma once
// Where serving processes are found: endpoints in the user's runtime folder.
//
// The folder is "<runtime folder>/calvora/com" (RuntimeFolder::ChannelFolder
// decides the runtime folder), each part made owner-only when missing and
// refused when it exists but is another user's, open to others or a link.
// A serving process listens on one socket there, "<pid>.sock" (owner-only),
// and publishes entries beside it: "class-{CLSID}" for each class whose
// objects it makes for any client (multiple use), "running-{CLSID}" for its
// running object. An entry is a symbolic link to the socket's name, so a
// client connects through it; one that does not answer (its process ended)
// is removed by the client that finds it so.
//
// Both ends check the other's user (connection.h) before a byte of a call
// travels.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/remote/call_queue.h"
#include "platform/com/remote/connection.h"

// The answer of an activation request that reached a server that is ending:
// ask the next one.
inline constexpr HRESULT CO_E_SERVER_STOPPING = static_cast<HRESULT>(0x80004028u);

namespace Remote {

// The endpoint folder, made when missing; empty with `error` when there is
// no private one.
std::string EndpointFolder(std::string* error = nullptr);

// The entry names of a class and of a running object.
std::string ClassEntryName(const CLSID& clsid);
std::string RunningEntryName(const CLSID& clsid);

// The socket name an entry names ("<pid>.sock"), or empty.
std::string EntryTarget(const std::string& entryName);

// Connects to the process an entry names. Null with `error` when nothing
// answers there (the entry is then removed: its process has ended) or the
// peer is refused. `absent` (may be null) is set when there was no live
// process behind the entry, or the one behind it was ending (it dropped the
// connection unanswered and withdrew the entry), as opposed to a refusal.
std::shared_ptr<Connection> ConnectToEntry(const std::string& entryName, std::string* error,
                                           bool* absent = nullptr,
                                           std::shared_ptr<CallQueue> queue = nullptr);

// The serving side of a process: its socket, its entries and its
// connections. Every connection's calls run on `queue`; activation
// requests are answered from the process's class objects
// (CoCreateInstance) and running objects (GetActiveObject).
class Server {
  public:
    explicit Server(std::shared_ptr<CallQueue> queue);
    // Stops: removes the entries and the socket and closes every connection.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Listens on "<pid>.sock" in the endpoint folder (`folder` overrides it,
    // for tests). False with `error`.
    bool Start(std::string* error, const std::string& folder = {});
    void Stop();
    const std::string& SocketPath() const { return m_socketPath; }

    // Publishes or withdraws an entry (atomically replaced: write beside,
    // rename). False when it cannot be written.
    bool PublishClass(const CLSID& clsid);
    bool PublishRunning(const CLSID& clsid);
    void Withdraw(const std::string& entryName);
    void WithdrawAll();

    // The process has decided to end: its entries are withdrawn at once, so
    // that clients start or find the next server, and every activation
    // request from now on (also on connections already open) answers
    // CO_E_SERVER_STOPPING and MK_E_UNAVAILABLE instead of reaching a class
    // object that is going away. Objects already handed out keep working
    // until the connections end. Call it on the queue, so that no request
    // is answered between the decision and the withdrawal.
    void EndServing();
    bool IsEnding() const { return m_ending->load(); }

    // Ends every connection: their proxies answer RPC_E_DISCONNECTED and
    // the objects they held are released.
    void DisconnectAll();
    // Live connections, and the objects they hold in all.
    std::size_t ConnectionCount() const;
    std::size_t ExportCount() const;
    // Called on the queue whenever a connection has ended or given back its
    // last object; `onIdle` decides whether the program may end.
    void SetReleasedHook(std::function<void()> hook);

    // The user whose processes may connect (the effective user by default).
    void SetAllowedUser(uid_t uid) { m_allowedUid = uid; }

  private:
    void AcceptLoop();
    void Accept(int fd);

    std::shared_ptr<CallQueue> m_queue;
    std::string m_folder;
    std::string m_socketPath;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::thread m_acceptThread;
    uid_t m_allowedUid;
    mutable std::mutex m_mutex;
    std::condition_variable m_greetersDone;
    int m_greeters = 0;  // connections still being greeted (threads that use this)
    std::vector<std::shared_ptr<Connection>> m_connections;
    std::vector<std::string> m_entries;
    std::shared_ptr<std::function<void()>> m_releasedHook;
    // Shared with the connections' activation handlers, which may outlive
    // this object on the queue.
    std::shared_ptr<std::atomic<bool>> m_ending = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace Remote
