/*
 * Lets a client process find and reach a server process through symbolic links in a private
 * folder. A Server listens on a Unix socket named after its process id and publishes links that
 * hold that socket's name; ConnectToEntry reads a link, connects to the socket beside it and opens
 * a Connection. On the server an accepted socket passes from the accept thread to a greeting
 * thread of its own and then into the connection list, which shares one mutex with the published
 * names and the count of greeting threads. Start comes before publishing, because the links take
 * their target from the socket path it sets.
 */
#include "platform/com/remote/endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/com/class_objects.h"
#include "platform/com/running_object.h"
#include "platform/runtime_folder.h"

namespace Remote {

namespace {

// Makes `path` an owner-only folder when missing; false with the reason
// when it is missing and cannot be made, or exists but is not private.
bool EndpointPrivateFolder(const std::string& path, std::string* error) {
    // A folder that already exists is no failure here: an earlier run or another process may have
    // made it, and the check below decides whether it is acceptable.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    return RuntimeFolder::IsPrivateFolder(path, error);
}

bool EndpointAddress(const std::string& path, sockaddr_un* address, std::string* error) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // Equality is refused too, because the terminating null needs a byte: with a 108-byte
    // sun_path, 107 characters fit and 108 do not.
    if (path.size() >= sizeof address->sun_path) {
        if (error) *error = path + ": the path is too long for a socket";
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

std::string EndpointGuidText(const CLSID& clsid) { return GuidToString(clsid); }

}  // namespace

std::string EndpointFolder(std::string* error) {
    const std::string runtime = RuntimeFolder::ChannelFolder(error);
    if (runtime.empty()) return {};
    const std::string calvora = runtime + "/calvora";
    const std::string com = calvora + "/com";
    // The parent goes first, since mkdir makes one level only.
    if (!EndpointPrivateFolder(calvora, error) || !EndpointPrivateFolder(com, error)) return {};
    return com;
}

// The prefixes keep the two kinds of entry apart, so one CLSID can have both in the same folder.
std::string ClassEntryName(const CLSID& clsid) { return "class-" + EndpointGuidText(clsid); }
std::string RunningEntryName(const CLSID& clsid) { return "running-" + EndpointGuidText(clsid); }

// Gives the link's own text, a socket name without its folder. Empty when the folder is
// unavailable or the entry cannot be read as a link.
std::string EntryTarget(const std::string& entryName) {
    const std::string folder = EndpointFolder();
    if (folder.empty()) return {};
    char target[256];
    const ssize_t length =
        ::readlink((folder + "/" + entryName).c_str(), target, sizeof target - 1);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// Sets `absent` when no live server stands behind the entry, so the caller can tell that from
// other failures, such as a refused peer whose entry is unchanged. Both `absent` and `error` may
// be null.
std::shared_ptr<Connection> ConnectToEntry(const std::string& entryName, std::string* error,
                                           bool* absent, std::shared_ptr<CallQueue> queue) {
    if (absent) *absent = false;
    const std::string folder = EndpointFolder(error);
    if (folder.empty()) return nullptr;
    const std::string entry = folder + "/" + entryName;
    char target[256];
    const ssize_t length = ::readlink(entry.c_str(), target, sizeof target - 1);
    if (length < 0) {
        if (absent) *absent = true;
        if (error) *error = entry + ": no such entry";
        return nullptr;
    }
    // readlink writes no terminator. The byte held back from its size keeps this index within the
    // array, at most 255.
    target[length] = '\0';
    // An entry names a socket beside it, never a path elsewhere.
    if (std::strchr(target, '/') != nullptr) {
        ::unlink(entry.c_str());
        if (absent) *absent = true;
        if (error) *error = entry + ": an entry that names a path outside its folder";
        return nullptr;
    }
    sockaddr_un address;
    if (!EndpointAddress(folder + "/" + target, &address, error)) return nullptr;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Saved first, because close may change errno.
        const int why = errno;
        ::close(fd);
        // ECONNREFUSED means the socket file is there with no listener, ENOENT that the file is
        // gone. Other errors leave the entry in place.
        if (why == ECONNREFUSED || why == ENOENT) {
            // Its process has ended: the entry goes, if it still names the
            // same socket.
            char now[256];
            const ssize_t n = ::readlink(entry.c_str(), now, sizeof now - 1);
            if (n == length && std::memcmp(now, target, static_cast<std::size_t>(n)) == 0)
                ::unlink(entry.c_str());
            if (absent) *absent = true;
        }
        if (error) *error = entry + ": " + std::strerror(why);
        return nullptr;
    }
    ConnectionOptions options;
    options.queue = std::move(queue);
    // Open owns the descriptor from here and closes it on failure too, so no path below does.
    auto connection = Connection::Open(fd, std::move(options), error);
    if (!connection && absent) {
        // A server that ends withdraws its entries before it stops
        // listening, so a client that read the entry just before can still
        // connect and then be dropped unanswered. An entry that is gone, or
        // names another socket now, means the process behind it is ending:
        // as absent, so that the caller starts or finds its successor.
        char now[256];
        const ssize_t n = ::readlink(entry.c_str(), now, sizeof now - 1);
        // A vanished entry gives -1, which differs from `length`, so memcmp runs only on equal
        // lengths: "812.sock" against "97.sock" is settled by 8 and 7.
        if (n != length || std::memcmp(now, target, static_cast<std::size_t>(n)) != 0)
            *absent = true;
    }
    return connection;
}

// ---- Server ----

Server::Server(std::shared_ptr<CallQueue> queue)
    : m_queue(std::move(queue)), m_allowedUid(geteuid()) {}

// Stop leaves the thread joined and the descriptors at -1, so an earlier explicit Stop does not
// lead to a second join or close here.
Server::~Server() { Stop(); }

bool Server::Start(std::string* error, const std::string& folder) {
    m_folder = folder.empty() ? EndpointFolder(error) : folder;
    if (m_folder.empty()) return false;
    m_socketPath = m_folder + "/" + std::to_string(getpid()) + ".sock";
    sockaddr_un address;
    if (!EndpointAddress(m_socketPath, &address, error)) return false;
    m_listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    // A socket left by an earlier process of the same id has no listener.
    ::unlink(m_socketPath.c_str());
    // With this mask bind creates the file with no group or other permissions, leaving no gap
    // before the chmod. The mask belongs to the whole process, so it is put back right after.
    const mode_t old = ::umask(0077);
    const int bound = ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(old);
    // The pipe is made last, so a failure anywhere in this chain leaves no pipe descriptors to
    // close.
    if (bound != 0 || ::listen(m_listenFd, 64) != 0 || ::pipe2(m_wakeFds, O_CLOEXEC) != 0) {
        if (error) *error = m_socketPath + ": " + std::strerror(errno);
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    ::chmod(m_socketPath.c_str(), 0600);
    // Started last, since the loop reads both descriptors without the mutex.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// The order matters: the entries go first so that new clients stop finding the socket, then the
// accept thread ends so that no greeting thread can be added, then the running ones finish, and
// only then are the listed connections closed.
void Server::Stop() {
    WithdrawAll();
    if (m_acceptThread.joinable()) {
        // The loop polls without a timeout, so this byte is what makes it return.
        const char wake = 1;
        (void)!::write(m_wakeFds[1], &wake, 1);
        m_acceptThread.join();
    }
    {
        std::unique_lock lock(m_mutex);
        if (m_listenFd >= 0) ::close(m_listenFd);
        m_listenFd = -1;
        // The wait lets go of the mutex, which the greeting threads need to finish. They use this
        // object, so it must outlive them.
        m_greetersDone.wait(lock, [&] { return m_greeters == 0; });
    }
    for (int& fd : m_wakeFds) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (!m_socketPath.empty()) ::unlink(m_socketPath.c_str());
    DisconnectAll();
}

void Server::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the listening socket, so a stop wins over clients still waiting to be
        // accepted.
        if (fds[1].revents != 0) return;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) Accept(fd);
        }
    }
}

void Server::Accept(int fd) {
    ConnectionOptions options;
    options.queue = m_queue;
    options.allowedUser = m_allowedUid;
    // Captures a copy of the m_ending pointer, so a later EndServing also takes effect on
    // connections already open.
    options.createInstance = [ending = m_ending](const CLSID& clsid, const IID& iid,
                                                 IUnknown** object) {
        if (ending->load()) return CO_E_SERVER_STOPPING;
        return CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, iid,
                                reinterpret_cast<void**>(object));
    };
    options.getActiveObject = [ending = m_ending](const CLSID& clsid, IUnknown** object) {
        if (ending->load()) return MK_E_UNAVAILABLE;
        return ::GetActiveObject(clsid, nullptr, object);
    };
    // Held weakly: a connection notifies the hook that was set when it was accepted, and does
    // nothing once the server has dropped or replaced that one.
    std::weak_ptr<std::function<void()>> hook;
    {
        std::lock_guard lock(m_mutex);
        hook = m_releasedHook;
    }
    auto notify = [hook] {
        if (auto h = hook.lock(); h && *h) (*h)();
    };
    options.allReleased = notify;
    options.closed = notify;
    {
        std::lock_guard lock(m_mutex);
        // Counted before the thread exists; otherwise Stop could see zero and finish while a
        // thread is about to use this object.
        ++m_greeters;
    }
    // The greeting is read on a thread of its own, so that a client that
    // never greets holds up no other; Stop waits for these threads.
    std::thread([this, fd, options = std::move(options)]() mutable {
        std::string why;
        auto connection = Connection::Open(fd, std::move(options), &why, 5000);
        std::lock_guard lock(m_mutex);
        if (connection) {
            // Ended connections are cleared out here, at the next successful greeting, so the list
            // does not grow with every past client.
            std::erase_if(m_connections,
                          [](const std::shared_ptr<Connection>& c) { return !c->IsOpen(); });
            // -1 means Stop has already closed the listening socket: a connection greeted that
            // late is ended at once and not listed.
            if (m_listenFd >= 0)
                m_connections.push_back(std::move(connection));
            else
                connection->Close();
        }
        --m_greeters;
        // Notified with the mutex held, so Stop cannot return from its wait before this call is
        // done.
        m_greetersDone.notify_all();
    }).detach();
}

// Builds the link under a name of this process's own and renames it over the entry, so a client
// reads either the old target or the new one and never finds a gap. The last publisher takes the
// name over from an earlier server.
bool Server::PublishClass(const CLSID& clsid) {
    const std::string name = ClassEntryName(clsid);
    const std::string entry = m_folder + "/" + name;
    const std::string beside = entry + ".new" + std::to_string(getpid());
    // The bare file name, such as 812.sock, since ConnectToEntry rejects a target containing a
    // slash.
    const std::string target = std::filesystem::path(m_socketPath).filename().string();
    ::unlink(beside.c_str());
    if (::symlink(target.c_str(), beside.c_str()) != 0 ||
        ::rename(beside.c_str(), entry.c_str()) != 0) {
        ::unlink(beside.c_str());
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_entries.push_back(name);
    return true;
}

// Replaces the entry by rename in the same way as PublishClass.
bool Server::PublishRunning(const CLSID& clsid) {
    const std::string name = RunningEntryName(clsid);
    const std::string entry = m_folder + "/" + name;
    const std::string beside = entry + ".new" + std::to_string(getpid());
    const std::string target = std::filesystem::path(m_socketPath).filename().string();
    ::unlink(beside.c_str());
    if (::symlink(target.c_str(), beside.c_str()) != 0 ||
        ::rename(beside.c_str(), entry.c_str()) != 0) {
        ::unlink(beside.c_str());
        return false;
    }
    std::lock_guard lock(m_mutex);
    m_entries.push_back(name);
    return true;
}

void Server::Withdraw(const std::string& entryName) {
    const std::string entry = m_folder + "/" + entryName;
    const std::string mine = std::filesystem::path(m_socketPath).filename().string();
    // Only while it still names this process's socket: a newer server may
    // have taken the name.
    char target[256];
    const ssize_t n = ::readlink(entry.c_str(), target, sizeof target - 1);
    if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == mine) ::unlink(entry.c_str());
    std::lock_guard lock(m_mutex);
    // Removes every copy of the name, so publishing twice needs one withdrawal. It is forgotten
    // even when the link now belongs to another server.
    std::erase(m_entries, entryName);
}

void Server::WithdrawAll() {
    std::vector<std::string> entries;
    {
        std::lock_guard lock(m_mutex);
        // Withdraw takes the mutex and erases from m_entries itself, so the loop below walks a
        // copy with the mutex free.
        entries = m_entries;
    }
    for (const std::string& entry : entries) Withdraw(entry);
}

// The flag is set before the entries go, so a client that read an entry just before is refused new
// objects. Open connections and the objects they hold stay until Stop.
void Server::EndServing() {
    m_ending->store(true);
    WithdrawAll();
}

void Server::DisconnectAll() {
    std::vector<std::shared_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the mutex and closed without it, so a hook that asks for the counts
        // meanwhile is not held up by this loop.
        connections.swap(m_connections);
    }
    for (auto& connection : connections) connection->Close();
}

std::size_t Server::ConnectionCount() const {
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    // Ended connections can still be listed, so each is asked whether it is open.
    for (const auto& connection : m_connections) count += connection->IsOpen() ? 1 : 0;
    return count;
}

// Sums the open connections' own export tables, so one object held by two clients counts twice.
std::size_t Server::ExportCount() const {
    std::lock_guard lock(m_mutex);
    std::size_t count = 0;
    for (const auto& connection : m_connections)
        count += connection->IsOpen() ? connection->ExportCount() : 0;
    return count;
}

void Server::SetReleasedHook(std::function<void()> hook) {
    std::lock_guard lock(m_mutex);
    // Wrapped in a shared pointer so that connections can hold it weakly. An empty function is
    // accepted, as the notifier checks for it.
    m_releasedHook = std::make_shared<std::function<void()>>(std::move(hook));
}

}  // namespace Remote
