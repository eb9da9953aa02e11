#pragma once
// The single-instance channel: the stand-in for the shell's DDE execute
// requests. A running program listens on a Unix-domain socket; a second
// start of the program connects, sends the command text the shell would
// have sent ("[open(\"/path/file.pbm\")]") and waits for the
// acknowledgement, which says what the running program did with it.
//
// Security. The socket lives in the user's runtime folder
// (platform/runtime_folder.h: a folder only its owner can enter), and the
// socket itself is made owner-only. The server reads the connecting
// process's credentials (SO_PEERCRED) and refuses any user but its own before
// it reads a byte; the client checks the listener the same way before it
// sends one. A message is a 4-byte little-endian length and that many bytes
// of UTF-8; a length above kMaxDdeCommandLength is refused (a negative
// acknowledgement) from the length alone, so no buffer is ever made for it.
// The answer is 2 bytes, the DdeAck value, little-endian, then a 4-byte
// little-endian length and that many bytes of UTF-8: what the running
// program says about a refused or busy command (at most kMaxDdeAnswerText
// bytes, empty when it says nothing).
//
// Threads. The server accepts on a thread of its own and serves one
// connection at a time, each within limits (DdeLimits), so that no client
// and no state of the GUI thread can hold the channel: a client that sends
// slowly is cut off when its whole text has not come within the read limit
// (however steadily it trickles); a parsed command is handed to the GUI
// thread through the poster the program gives (the window layer's
// WinApp::PostTask) and is answered busy, without ever running, when the
// GUI thread has not taken it up within the GUI limit (it is held by a long
// synchronous job). A command the GUI thread took up runs there and its
// outcome goes back to the client; the program's executor must not ask
// anything while it runs (single_instance.h opens documents quietly). Stop
// (on the GUI thread) ends the thread; a command still waiting for the GUI
// thread is then answered as refused and never runs.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Dde {

// The longest command text taken, in bytes; 520 or more is refused.
// A path of up to about 500 bytes fits in an open command.
inline constexpr std::size_t kMaxDdeCommandLength = 519;

// The acknowledgement of one command text.
enum class DdeAck : std::uint16_t {
    kRefused = 0x0000,   // not executed: unparsable, too long, unknown or failed
    kBusy = 0x4000,      // not executed: the program cannot take commands now
    kExecuted = 0x8000,  // executed
};

// The longest answer text sent, in bytes (a longer one is cut at a
// character boundary).
inline constexpr std::size_t kMaxDdeAnswerText = 4096;

// The answer to one command text: the acknowledgement and what the running
// program says about it (why it refused a command or is busy; may be
// empty).
struct DdeAnswer {
    DdeAck ack = DdeAck::kRefused;
    std::string text;
};

// How long the server gives one client, in milliseconds.
struct DdeLimits {
    // From the connection to the last byte of its text, in all.
    int readMs = 5000;
    // For the GUI thread to take a parsed command up.
    int guiMs = 2000;
};

// One command of a command text: "[open(\"a\",\"b\")]" is name "open" with
// the two arguments.
struct DdeCommand {
    std::string name;
    std::vector<std::string> args;
    bool operator==(const DdeCommand&) const = default;
};

// Parses a command text: one or more bracketed commands, each a name of
// letters, digits and '_', optionally followed by a parenthesised list of
// arguments separated by commas. An argument is quoted ("..." in which ""
// stands for one quote) or bare (the text up to the next comma or closing
// parenthesis, blanks around it dropped). Blanks between the parts are
// allowed. False, with `error` (may be null) saying where, for anything
// else (an empty text, no brackets, an unclosed quote, text after a
// command, a zero byte).
bool ParseDdeCommands(std::string_view text, std::vector<DdeCommand>* commands,
                      std::string* error = nullptr);
// The command text of one command with quoted arguments (quotes doubled):
// the inverse of ParseDdeCommands.
std::string FormatDdeCommand(const std::string& name, const std::vector<std::string>& args);

// The socket of a service (e.g. "Calvex"): "<runtime folder>/<service>.dde"
// in the channel's folder (RuntimeFolder::ChannelFolder). Empty, with
// `error`, when no usable folder can be had or the path would be too long
// for a socket address.
std::string DefaultDdeSocketPath(const std::string& service, std::string* error = nullptr);

// Runs a task on the GUI thread (WinApp::PostTask in the program).
using DdePoster = std::function<void(std::function<void()> task)>;
// Executes the parsed commands of one text on the GUI thread; answers what
// the client gets.
using DdeExecutor = std::function<DdeAnswer(const std::vector<DdeCommand>& commands)>;

class DdeServer {
  public:
    DdeServer();
    // Stops the server.
    ~DdeServer();
    DdeServer(const DdeServer&) = delete;
    DdeServer& operator=(const DdeServer&) = delete;

    // Listens on `socketPath`. A socket file left there by a program that
    // has ended is replaced; a live server there, or anything that is not a
    // socket of the user's own, makes Start fail (false, with `error`).
    bool Start(const std::string& socketPath, DdePoster poster, DdeExecutor executor,
               std::string* error = nullptr);
    // Ends the accept thread and removes the socket file. Call on the GUI
    // thread (the thread the poster runs tasks on). Idempotent.
    void Stop();
    bool IsRunning() const;
    const std::string& GetSocketPath() const { return m_path; }

    // The user whose connections are taken (the effective user by default);
    // anyone else is refused without a byte being read. May change while the
    // server runs.
    void SetAllowedUser(uid_t uid) { m_allowedUid = uid; }
    // The limits of each client (see DdeLimits); may change while the
    // server runs and apply from the next connection.
    void SetLimits(const DdeLimits& limits);

  private:
    struct Shared;
    void AcceptLoop();
    void Serve(int fd);

    std::string m_path;
    std::atomic<uid_t> m_allowedUid;
    std::atomic<int> m_readMs{DdeLimits{}.readMs};
    std::atomic<int> m_guiMs{DdeLimits{}.guiMs};
    // The socket file this server made (its name is removed on Stop only
    // while it is still this file).
    dev_t m_socketDevice = 0;
    ino_t m_socketInode = 0;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::shared_ptr<Shared> m_shared;
    struct Thread;
    std::unique_ptr<Thread> m_thread;
};

// What a client's send came to.
enum class DdeSendResult {
    kExecuted,  // the running program executed the command
    kBusy,      // it could not take the command now
    kRefused,   // it refused the command
    kNoServer,  // nothing listens on the socket (no program runs)
    kFailed,    // the connection failed or the answer did not come in time
};

// Connects to the server on `socketPath`, sends `text` and waits at most
// `timeoutMs` for the acknowledgement. Of a text longer than
// kMaxDdeCommandLength only its length is sent, which the server refuses.
// `error` (may be null) says why for kNoServer and kFailed; `answer` (may
// be null) receives the running program's text of a refused or busy
// command.
DdeSendResult SendDdeCommand(const std::string& socketPath, std::string_view text,
                             std::string* error = nullptr, int timeoutMs = 30000,
                             std::string* answer = nullptr);

namespace detail {
// Reads exactly `size` bytes from the socket `fd` before `deadline`. False
// when the peer ends, an error happens or the deadline passes, also while
// bytes are waiting: the limit is one for the whole message, not one per
// read.
bool ReadBefore(int fd, void* data, std::size_t size,
                std::chrono::steady_clock::time_point deadline);
}  // namespace detail

}  // namespace Dde
