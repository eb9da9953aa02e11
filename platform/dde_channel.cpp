/*
 * Carries bracketed command texts between local programs over a Unix stream socket. The client
 * sends a length and the text, then reads an acknowledgement and an answer text. On the server one
 * accept thread handles a connection at a time: it checks the peer's user, reads against a
 * deadline, parses, and posts a task that runs the commands on the GUI thread. That task and the
 * accept thread meet in a shared, reference-counted block, whose lock and condition variable also
 * let Stop end a wait.
 */
#include "platform/dde_channel.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/runtime_folder.h"

namespace Dde {

// ---------------------------------------------------------------------------
// Command texts

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Recursive-descent reader of one or more groups such as [open("a.txt",2)], with blanks allowed
// between the parts. Each step consumes from m_pos onwards and never steps back, so m_pos is also
// the place reported when a step fails. It keeps only a view, so the text must outlive the parser.
class CommandParser {
  public:
    explicit CommandParser(std::string_view text) : m_text(text) {}

    bool Parse(std::vector<DdeCommand>* commands, std::string* error) {
        if (m_text.find('\0') != std::string_view::npos)
            return Fail("zero byte in the text", error);
        SkipBlanks();
        if (AtEnd()) return Fail("empty command text", error);
        while (!AtEnd()) {
            DdeCommand command;
            if (!ParseCommand(&command, error)) return false;
            commands->push_back(std::move(command));
            SkipBlanks();
        }
        return true;
    }

  private:
    bool ParseCommand(DdeCommand* command, std::string* error) {
        if (!Take('[')) return Fail("'[' expected", error);
        SkipBlanks();
        const std::size_t start = m_pos;
        while (!AtEnd() && IsNameChar(m_text[m_pos])) ++m_pos;
        if (m_pos == start) return Fail("command name expected", error);
        command->name = std::string(m_text.substr(start, m_pos - start));
        SkipBlanks();
        // The argument list is optional: [name] and [name()] both give a command with no
        // arguments.
        if (Take('(')) {
            SkipBlanks();
            if (!Take(')')) {
                for (;;) {
                    std::string arg;
                    if (!ParseArgument(&arg, error)) return false;
                    command->args.push_back(std::move(arg));
                    SkipBlanks();
                    if (Take(')')) break;
                    if (!Take(',')) return Fail("',' or ')' expected", error);
                    // After a comma an argument must follow, so [a(1,)] fails in ParseArgument
                    // rather than yielding an empty last argument.
                    SkipBlanks();
                }
            }
            SkipBlanks();
        }
        if (!Take(']')) return Fail("']' expected", error);
        return true;
    }

    // Reads a quoted or a bare argument. In quotes every character counts and a doubled quote
    // stands for one, so "a""b" gives a"b, and "" gives an empty argument. A bare argument ends at
    // a comma, parenthesis, quote or bracket, keeps its inner blanks, loses its trailing ones and
    // may not be empty.
    bool ParseArgument(std::string* arg, std::string* error) {
        if (Take('"')) {
            for (;;) {
                if (AtEnd()) return Fail("unclosed quote", error);
                const char c = m_text[m_pos++];
                if (c != '"') {
                    // The first quote is already consumed here; a second one right behind it means
                    // a literal quote, anything else means the argument has ended.
                    arg->push_back(c);
                } else if (Take('"')) {
                    arg->push_back('"');
                } else {
                    return true;
                }
            }
        }
        const std::size_t start = m_pos;
        while (!AtEnd() && m_text[m_pos] != ',' && m_text[m_pos] != ')' && m_text[m_pos] != '"' &&
               m_text[m_pos] != '[' && m_text[m_pos] != ']')
            ++m_pos;
        std::string_view bare = m_text.substr(start, m_pos - start);
        while (!bare.empty() && IsBlank(bare.back())) bare.remove_suffix(1);
        if (bare.empty()) return Fail("argument expected", error);
        *arg = std::string(bare);
        return true;
    }

    bool AtEnd() const { return m_pos >= m_text.size(); }
    bool Take(char c) {
        if (AtEnd() || m_text[m_pos] != c) return false;
        ++m_pos;
        return true;
    }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(m_text[m_pos])) ++m_pos;
    }
    bool Fail(const char* what, std::string* error) const {
        if (error != nullptr) *error = std::string(what) + " at offset " + std::to_string(m_pos);
        return false;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

bool ParseDdeCommands(std::string_view text, std::vector<DdeCommand>* commands,
                      std::string* error) {
    // Parsed into a local list first, so a text that fails halfway leaves *commands as it was. On
    // success the old contents are replaced, not appended to.
    std::vector<DdeCommand> parsed;
    CommandParser parser(text);
    if (!parser.Parse(&parsed, error)) return false;
    *commands = std::move(parsed);
    return true;
}

// Writes the form that CommandParser reads. Each argument is quoted and its inner quotes doubled,
// so commas, brackets and blanks survive: name open with the argument a"b gives [open("a""b")].
// The name is written as given, so it must consist of letters, digits and underscores to be read
// back.
std::string FormatDdeCommand(const std::string& name, const std::vector<std::string>& args) {
    std::string text = "[" + name;
    if (!args.empty()) {
        text += '(';
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (i > 0) text += ',';
            text += '"';
            for (char c : args[i]) {
                if (c == '"') text += '"';
                text += c;
            }
            text += '"';
        }
        text += ')';
    }
    text += ']';
    return text;
}

// ---------------------------------------------------------------------------
// Socket helpers

namespace {

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool MakeAddress(const std::string& path, sockaddr_un* address, std::string* error) {
    std::memset(address, 0, sizeof(*address));
    address->sun_family = AF_UNIX;
    // The path must leave room for its terminating zero: with the 108 bytes of sun_path on Linux,
    // 107 characters is the longest accepted. Refusing is better than truncating, which would name
    // a different socket.
    if (path.empty() || path.size() >= sizeof(address->sun_path)) {
        if (error != nullptr) *error = "socket path is empty or too long: " + path;
        return false;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The user id of the process at the other end of a connected socket.
bool PeerUser(int fd, uid_t* uid) {
    ucred cred{};
    socklen_t size = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 || size != sizeof(cred))
        return false;
    *uid = cred.uid;
    return true;
}

// The limit applies to each single recv or send, not to a whole transfer. 2500 ms becomes 2 s and
// 500000 us; 0 would mean no limit at all.
void SetTimeouts(int fd, int timeoutMs) {
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
}

// Reads exactly `size` bytes; false on end, error or timeout.
bool ReadAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::recv(fd, bytes + done, size - done, 0);
        // A signal may interrupt the call before any byte arrives, which is no failure. A result
        // of 0 means the peer has closed, so the missing bytes can no longer come.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would by default end the whole program.
        const ssize_t n = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Shifts rather than a memory copy keep the byte order independent of the machine: 0x01020304 is
// stored as 04 03 02 01.
void PutLe32(unsigned char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}
std::uint32_t GetLe32(const unsigned char* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return value;
}

// The answer's text cut to kMaxDdeAnswerText bytes at a character boundary.
std::string AnswerText(std::string text) {
    if (text.size() <= kMaxDdeAnswerText) return text;
    // text[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte (10xxxxxx)
    // the cut would split a character, so it moves back to that character's lead byte, which is
    // then dropped too.
    std::size_t cut = kMaxDdeAnswerText;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    return text;
}

// Sends the acknowledgement in 2 bytes, the text length in 4, then the text, numbers
// little-endian; the text "ok" makes 8 bytes in all. The result of the write is not used, since
// the connection is closed afterwards either way.
void SendAnswer(int fd, const DdeAnswer& answer) {
    const auto value = static_cast<std::uint16_t>(answer.ack);
    const std::string text = AnswerText(answer.text);
    std::vector<unsigned char> bytes(6 + text.size());
    bytes[0] = static_cast<unsigned char>(value & 0xFF);
    bytes[1] = static_cast<unsigned char>(value >> 8);
    PutLe32(bytes.data() + 2, static_cast<std::uint32_t>(text.size()));
    std::memcpy(bytes.data() + 6, text.data(), text.size());
    WriteAll(fd, bytes.data(), bytes.size());
}

void SendAck(int fd, DdeAck ack) { SendAnswer(fd, DdeAnswer{ack, {}}); }

}  // namespace

// Returns an empty string on failure. The address is built only to test the length, so a path too
// long for a socket is reported here and not first at bind or connect.
std::string DefaultDdeSocketPath(const std::string& service, std::string* error) {
    const std::string folder = RuntimeFolder::ChannelFolder(error);
    if (folder.empty()) return {};
    std::string path = folder + "/" + service + ".dde";
    sockaddr_un address{};
    if (!MakeAddress(path, &address, error)) return {};
    return path;
}

namespace detail {

// Like ReadAll, but one deadline covers the whole transfer. With a limit per call, a sender that
// delivers a byte now and then could hold the only accept thread for as long as it liked.
bool ReadBefore(int fd, void* data, std::size_t size,
                std::chrono::steady_clock::time_point deadline) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than one millisecond left counts as expired. This also
        // keeps negative values from poll, which would take them as an endless wait.
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready =
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // Must not block even though poll reported data, or the deadline could be overrun; when
        // nothing is there after all, the loop goes back to poll with the time that remains.
        const ssize_t n = ::recv(fd, bytes + done, size - done, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Server

// What the accept thread and the tasks it posts share: a task that runs
// after Stop finds `stopped` set and does nothing.
struct DdeServer::Shared {
    // Guards `stopped`, the handover of the executor and the stored answer. `changed` is signalled
    // after `stopped` is set or an answer is stored, and Serve waits on it.
    std::mutex lock;
    std::condition_variable changed;
    bool stopped = false;
    DdePoster poster;
    DdeExecutor executor;
};

struct DdeServer::Thread {
    std::thread thread;
};

// By default only processes with this program's own effective user are served.
DdeServer::DdeServer() : m_allowedUid(::geteuid()) {}

DdeServer::~DdeServer() { Stop(); }

bool DdeServer::IsRunning() const { return m_thread != nullptr; }

// Claims the path, binds, restricts and listens, and starts the thread last, because AcceptLoop
// and Serve use the descriptors and m_shared without a lock. A failure after bind closes the
// socket and, once the name is ours, removes the file, so Start can be tried again.
bool DdeServer::Start(const std::string& socketPath, DdePoster poster, DdeExecutor executor,
                      std::string* error) {
    if (IsRunning()) {
        if (error != nullptr) *error = "the server runs already";
        return false;
    }
    sockaddr_un address{};
    if (!MakeAddress(socketPath, &address, error)) return false;

    // A socket file already there: a live server keeps it; one left behind
    // by an ended program is removed; anything else is not ours to touch.
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path is seen as a link and refused,
    // whatever it points to.
    if (::lstat(socketPath.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
            if (error != nullptr) *error = socketPath + " exists and is not a socket of this user";
            return false;
        }
        // Only a refused connection proves that nobody listens: any other
        // failure (a full backlog) may hide a live server.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int probeError = 0;
        if (probe < 0) {
            probeError = errno;
        } else {
            if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
                probeError = errno;
            ::close(probe);
        }
        if (probeError == 0) {
            if (error != nullptr) *error = "another program listens on " + socketPath;
            return false;
        }
        if (probeError != ECONNREFUSED) {
            // close may have changed errno since the probe, so the saved code is put back for
            // ErrnoText to read.
            errno = probeError;
            if (error != nullptr) *error = ErrnoText(socketPath.c_str());
            return false;
        }
        ::unlink(socketPath.c_str());
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error != nullptr) *error = ErrnoText("socket");
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        if (error != nullptr) *error = ErrnoText(socketPath.c_str());
        ::close(fd);
        return false;
    }
    // The folder is closed to others already; the socket is closed too.
    if (::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
        if (error != nullptr) *error = ErrnoText(socketPath.c_str());
        ::close(fd);
        ::unlink(socketPath.c_str());
        return false;
    }
    // The accept thread sleeps in poll without a time limit; a byte in this pipe is what lets Stop
    // wake it.
    if (::pipe2(m_wakeFds, O_CLOEXEC) != 0) {
        if (error != nullptr) *error = ErrnoText("pipe");
        ::close(fd);
        ::unlink(socketPath.c_str());
        return false;
    }
    // Device and inode identify this very file, so that Stop can tell it from a later one with the
    // same name.
    struct stat made {};
    if (::lstat(socketPath.c_str(), &made) == 0) {
        m_socketDevice = made.st_dev;
        m_socketInode = made.st_ino;
    }
    m_listenFd = fd;
    m_path = socketPath;
    m_shared = std::make_shared<Shared>();
    m_shared->poster = std::move(poster);
    m_shared->executor = std::move(executor);
    m_thread = std::make_unique<Thread>();
    m_thread->thread = std::thread([this] { AcceptLoop(); });
    return true;
}

// The order matters: the flag and the notification end a wait inside Serve, the pipe byte ends the
// poll, and only after the join are the descriptors closed, since the thread might otherwise use a
// number that has been given out again. It must not be called on the accept thread, which cannot
// join itself. Without a running server it does nothing.
void DdeServer::Stop() {
    if (!m_thread) return;
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->stopped = true;
    }
    m_shared->changed.notify_all();
    const char wake = 1;
    while (::write(m_wakeFds[1], &wake, 1) < 0 && errno == EINTR) {
    }
    m_thread->thread.join();
    m_thread.reset();
    ::close(m_listenFd);
    ::close(m_wakeFds[0]);
    ::close(m_wakeFds[1]);
    m_listenFd = -1;
    m_wakeFds[0] = m_wakeFds[1] = -1;
    // Only the socket this server made goes: a later server may have taken
    // the name when ours was replaced.
    struct stat st {};
    if (::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_socketDevice &&
        st.st_ino == m_socketInode)
        ::unlink(m_path.c_str());
    // Drops only the server's own reference; a task still queued holds another and finds `stopped`
    // set when it runs.
    m_shared.reset();
}

// Serves each connection to its end before taking the next, so later clients wait in the listen
// backlog and commands are never handed over in parallel.
void DdeServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the listening socket, so that a stop wins over connections still
        // pending. The byte is never read: the pipe stays readable, and the loop ends in any case.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Serve(fd);
        ::close(fd);
    }
}

void DdeServer::SetLimits(const DdeLimits& limits) {
    m_readMs = limits.readMs;
    m_guiMs = limits.guiMs;
}

// Takes one request from the peer check to the answer. A refusal is answered, but a request that
// does not arrive complete in time gets no answer, and the client just sees the connection close.
void DdeServer::Serve(int fd) {
    uid_t peer = 0;
    if (!PeerUser(fd, &peer) || peer != m_allowedUid.load()) {
        SendAck(fd, DdeAck::kRefused);
        return;
    }
    // Writes are small; a client that does not read its answer is not
    // waited for long.
    SetTimeouts(fd, m_readMs.load());
    const auto readDeadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_readMs.load());
    unsigned char header[4];
    if (!detail::ReadBefore(fd, header, sizeof(header), readDeadline)) return;
    const std::uint32_t length = GetLe32(header);
    // Refused from its length alone: nothing is read or kept of it.
    if (length > kMaxDdeCommandLength) {
        SendAck(fd, DdeAck::kRefused);
        return;
    }
    std::string text(length, '\0');
    if (length > 0 && !detail::ReadBefore(fd, text.data(), length, readDeadline)) return;
    std::vector<DdeCommand> commands;
    if (!ParseDdeCommands(text, &commands)) {
        SendAck(fd, DdeAck::kRefused);
        return;
    }

    // Executed on the GUI thread, if it takes the command up in time: the
    // task and this thread race for `state` (waiting -> running, or waiting
    // -> dropped), so a dropped command never runs.
    enum : int { kWaiting, kRunning, kDone, kDropped };
    // Held by shared_ptr because a dropped task may still sit in the queue after Serve has
    // returned and its locals are gone.
    struct Outcome {
        std::atomic<int> state{kWaiting};
        DdeAnswer answer;
    };
    auto outcome = std::make_shared<Outcome>();
    std::shared_ptr<Shared> shared = m_shared;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        // Avoids posting once Stop has begun. Stop can still come right after this check, which is
        // why the task tests the flag again.
        if (shared->stopped) {
            SendAck(fd, DdeAck::kRefused);
            return;
        }
    }
    // Called without the lock: the task takes the same mutex, so a poster that ran it on the spot
    // would otherwise deadlock.
    shared->poster([shared, outcome, commands = std::move(commands)] {
        DdeExecutor executor;
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            int waiting = kWaiting;
            // Exactly one side can move the state away from kWaiting. If Serve has already set
            // kDropped, the exchange fails and the task leaves without running anything.
            if (shared->stopped || !outcome->state.compare_exchange_strong(waiting, kRunning))
                return;
            executor = shared->executor;
        }
        // Runs outside the lock: Stop (on this same thread) cannot come in
        // between.
        DdeAnswer answer = executor ? executor(commands) : DdeAnswer{};
        {
            std::lock_guard<std::mutex> guard(shared->lock);
            // The answer is stored before kDone, both under the lock, so whoever sees kDone there
            // finds a complete answer.
            outcome->answer = std::move(answer);
            outcome->state = kDone;
        }
        shared->changed.notify_all();
    });
    DdeAnswer answer;
    {
        std::unique_lock<std::mutex> guard(shared->lock);
        const auto guiDeadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_guiMs.load());
        // Ends as soon as the task has started, not when it has finished: m_guiMs limits only how
        // long the command may stay in the queue.
        shared->changed.wait_until(guard, guiDeadline, [&] {
            return outcome->state.load() != kWaiting || shared->stopped;
        });
        int waiting = kWaiting;
        if (!shared->stopped && outcome->state.compare_exchange_strong(waiting, kDropped)) {
            // The GUI thread is held: the command is dropped, never run.
            answer.ack = DdeAck::kBusy;
        } else {
            // No time limit from here on. The command has started and can no longer be called off,
            // so only its end or a Stop releases this thread.
            shared->changed.wait(guard,
                                 [&] { return outcome->state.load() == kDone || shared->stopped; });
            // Tested again because Stop also ends the wait; an answer that was finished by then is
            // still sent, otherwise the default one goes out.
            if (outcome->state.load() == kDone) answer = outcome->answer;
        }
    }
    SendAnswer(fd, answer);
}

// ---------------------------------------------------------------------------
// Client

DdeSendResult SendDdeCommand(const std::string& socketPath, std::string_view text,
                             std::string* error, int timeoutMs, std::string* answer) {
    // Cleared first, so that a failure cannot leave the caller with the text of an earlier call.
    if (answer != nullptr) answer->clear();
    sockaddr_un address{};
    if (!MakeAddress(socketPath, &address, error)) return DdeSendResult::kFailed;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (error != nullptr) *error = ErrnoText("socket");
        return DdeSendResult::kFailed;
    }
    // Closes the socket on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // No file at the path, or a socket file nobody listens on, means that no server runs. This
        // gets its own result, so the caller can tell it from a real error.
        const bool none = errno == ENOENT || errno == ECONNREFUSED;
        if (error != nullptr) *error = ErrnoText(socketPath.c_str());
        return none ? DdeSendResult::kNoServer : DdeSendResult::kFailed;
    }
    // Never hand a file name to a listener of another user.
    uid_t peer = 0;
    if (!PeerUser(fd, &peer) || peer != ::geteuid()) {
        if (error != nullptr) *error = socketPath + ": the listener belongs to another user";
        return DdeSendResult::kFailed;
    }
    // The acknowledgement comes only after the commands have run, so timeoutMs has to cover the
    // server's queueing and execution. If it is too short the result is kFailed, although the
    // commands may still be carried out.
    SetTimeouts(fd, timeoutMs);
    unsigned char header[4];
    // Capped rather than cast straight away: a size of 2^32 + 5 would otherwise wrap to 5 and
    // announce a short text.
    PutLe32(header, static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), 0xFFFFFFFFu)));
    // A server that refuses the text from its length may close before the
    // text is written; its answer is read all the same.
    if (WriteAll(fd, header, sizeof(header)) && text.size() <= kMaxDdeCommandLength)
        WriteAll(fd, text.data(), text.size());
    unsigned char ack[2];
    if (!ReadAll(fd, ack, sizeof(ack))) {
        if (error != nullptr) *error = socketPath + ": no answer from the running program";
        return DdeSendResult::kFailed;
    }
    // The text after the acknowledgement (a server that sends none ends the
    // connection here).
    unsigned char length[4];
    if (ReadAll(fd, length, sizeof(length))) {
        // The announced length is capped before the buffer is made, so the peer's number cannot
        // cause a huge allocation.
        const std::size_t size = std::min<std::size_t>(GetLe32(length), kMaxDdeAnswerText);
        std::string said(size, '\0');
        // A text that breaks off is dropped whole, yet the acknowledgement already received still
        // decides the result.
        if (size > 0 && !ReadAll(fd, said.data(), size)) said.clear();
        if (answer != nullptr) *answer = std::move(said);
    }
    // Joins the two bytes low byte first, as SendAnswer wrote them; a value that matches no case
    // falls through to the error below.
    switch (static_cast<DdeAck>(ack[0] | (ack[1] << 8))) {
        case DdeAck::kExecuted:
            return DdeSendResult::kExecuted;
        case DdeAck::kBusy:
            return DdeSendResult::kBusy;
        case DdeAck::kRefused:
            return DdeSendResult::kRefused;
    }
    if (error != nullptr) *error = socketPath + ": unknown answer";
    return DdeSendResult::kFailed;
}

}  // namespace Dde
