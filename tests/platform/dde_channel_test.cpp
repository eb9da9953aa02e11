/*
 * Exercises a command channel in which a client sends a bracketed text such as [open("/a.pbm")]
 * over a Unix socket and a server in the running program parses it, executes it and answers. The
 * first tests cover only the text form: parsing, refusal of malformed input, and formatting that
 * parses back. The channel tests start a server on a socket in a temporary folder and hand it a
 * poster, which decides the thread a command runs on, and an executor, which records or answers
 * it. Client threads are used where the test's own thread has to play the GUI thread. The last
 * test checks which folder the socket path is built in.
 */
#include "platform/dde_channel.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/runtime_folder.h"
#include "tests/temp_dir.h"

namespace {

using namespace Dde;
using test_support::TempDir;

// ---- Command texts ----

TEST(DdeCommandText, ParsesTheShellsCommandTexts) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<DdeCommand> expected;
    };
    // Quoted and bare arguments follow different rules. Inside quotes a doubled quote stands for
    // one, so "say ""hi"".pbm" yields say "hi".pbm, and commas, brackets and parentheses are plain
    // characters. A bare argument loses its outer blanks but keeps inner ones. [new] and [new( )]
    // both give no arguments, while [open("")] gives one argument that is empty.
    const Row rows[] = {
        {"open of a full path", "[open(\"/home/u/a b.pbm\")]", {{"open", {"/home/u/a b.pbm"}}}},
        {"blanks between the parts", "  [ open ( \"x.pbm\" ) ]\r\n", {{"open", {"x.pbm"}}}},
        {"two commands", "[open(\"a\")][print(\"b\")]", {{"open", {"a"}}, {"print", {"b"}}}},
        {"doubled quote", "[open(\"say \"\"hi\"\".pbm\")]", {{"open", {"say \"hi\".pbm"}}}},
        {"separators inside quotes", "[open(\"a,b)](c\")]", {{"open", {"a,b)](c"}}}},
        {"bare argument trimmed", "[open(  a b.pbm  )]", {{"open", {"a b.pbm"}}}},
        {"no argument list", "[new]", {{"new", {}}}},
        {"empty argument list", "[new( )]", {{"new", {}}}},
        {"four arguments",
         "[printto(\"f.pbm\",\"printer\", driver ,\"port\")]",
         {{"printto", {"f.pbm", "printer", "driver", "port"}}}},
        {"empty quoted argument", "[open(\"\")]", {{"open", {""}}}},
        {"UTF-8 path",
         "[open(\"/tmp/\xc3\xa9t\xc3\xa9.pbm\")]",
         {{"open", {"/tmp/\xc3\xa9t\xc3\xa9.pbm"}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<DdeCommand> commands;
        std::string error;
        ASSERT_TRUE(ParseDdeCommands(row.text, &commands, &error)) << error;
        EXPECT_EQ(commands, row.expected);
    }
}

TEST(DdeCommandText, RefusesMalformedTexts) {
    struct Row {
        const char* name;
        std::string text;
    };
    // The zero byte row passes its length of 13 because a string built from the bare literal would
    // end at the zero and turn into another unclosed quote case. The row [open(,)] is refused
    // although [new( )] is accepted: blanks alone mean no arguments, but a comma promises an
    // argument on both sides.
    const Row rows[] = {
        {"empty", ""},
        {"blanks only", "   "},
        {"no brackets", "open(\"a\")"},
        {"unclosed bracket", "[open(\"a\")"},
        {"unclosed quote", "[open(\"a)]"},
        {"unclosed argument list", "[open(\"a\"]"},
        {"text after the argument list", "[open(\"a\") junk]"},
        {"text after the command", "[open(\"a\")]x"},
        {"no name", "[(\"a\")]"},
        {"empty bare argument", "[open(,)]"},
        {"trailing comma", "[open(\"a\",)]"},
        {"quote after a bare argument", "[open(a\"b\")]"},
        {"zero byte", std::string("[open(\"a\0b\")]", 13)},
        {"name with a blank", "[op en]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<DdeCommand> commands = {{"kept", {}}};
        std::string error;
        EXPECT_FALSE(ParseDdeCommands(row.text, &commands, &error));
        EXPECT_FALSE(error.empty());
        // A refused text leaves the output as it was.
        EXPECT_EQ(commands, (std::vector<DdeCommand>{{"kept", {}}}));
    }
}

TEST(DdeCommandText, FormattedCommandsParseBackToTheirArguments) {
    // These values break if the formatter forgets to quote or to double. A value of two quote
    // characters has to be written as six: each one doubled, plus the enclosing pair. The outer
    // blanks of the third case survive because quoted arguments are not trimmed.
    const std::vector<std::vector<std::string>> cases = {
        {"/plain/path.pbm"},
        {"with \"quotes\" and, commas ) ] ["},
        {"", "two", "  blanks kept  "},
        {"\"\""},
    };
    for (const auto& args : cases) {
        const std::string text = FormatDdeCommand("open", args);
        std::vector<DdeCommand> commands;
        ASSERT_TRUE(ParseDdeCommands(text, &commands)) << text;
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].name, "open");
        EXPECT_EQ(commands[0].args, args) << text;
    }
    // Round trips alone would also pass if formatter and parser shared a private dialect, so the
    // exact text is pinned here. Without arguments the parentheses are left out too.
    EXPECT_EQ(FormatDdeCommand("open", {"/a/b.pbm"}), "[open(\"/a/b.pbm\")]");
    EXPECT_EQ(FormatDdeCommand("new", {}), "[new]");
}

// ---- The channel ----

// A private folder for sockets (the short temporary path keeps socket
// addresses within their limit).
class ChannelTest : public ::testing::Test {
  protected:
    // The folder is made accessible to its owner alone before a test puts a socket in it. The path
    // is only a name at this point; nothing exists under it until a server starts or a test
    // creates something there.
    void SetUp() override {
        ::chmod(m_dir.Path().c_str(), 0700);
        m_path = m_dir.File("Calvex.dde");
    }

    // Runs every command on the accept thread and records it.
    DdePoster InlinePoster() {
        return [](std::function<void()> task) { task(); };
    }
    // The returned executor keeps a pointer to the fixture, so the server using it must be gone
    // before the fixture is. The tests meet this by holding the server as a local of the test
    // body. The lock is needed because the executor may run on the server's thread while the test
    // thread reads the record.
    DdeExecutor Recorder(DdeAck answer = DdeAck::kExecuted) {
        return [this, answer](const std::vector<DdeCommand>& commands) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_executed.push_back(commands);
            return DdeAnswer{answer, {}};
        };
    }
    std::size_t ExecutedCount() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_executed.size();
    }

    TempDir m_dir;
    std::string m_path;
    std::mutex m_lock;
    std::vector<std::vector<DdeCommand>> m_executed;
};

// An open command whose text is exactly `length` bytes long.
std::string OpenTextOfLength(std::size_t length) {
    const std::string frame = FormatDdeCommand("open", {""});
    return FormatDdeCommand("open", {std::string(length - frame.size(), 'p')});
}

TEST_F(ChannelTest, AcknowledgesWhatTheProgramDid) {
    // Declared before the server so that it outlives it: the executor below captures it by
    // reference, which lets the loop change the program's reply for each row without restarting
    // the server.
    DdeAnswer answer;
    DdeServer server;
    ASSERT_TRUE(server.Start(m_path, InlinePoster(), [&](const std::vector<DdeCommand>& commands) {
        m_executed.push_back(commands);
        return answer;
    }));
    // A text of more than kMaxDdeAnswerText bytes whose cut would fall in
    // the middle of a two-byte character.
    const std::string longText = std::string(kMaxDdeAnswerText - 1, 'x') + "\xC3\xA9 and more";
    struct Row {
        const char* name;
        std::string text;
        DdeAnswer programAnswer;
        DdeSendResult expected;
        // Tells apart two refusals that look the same to the client: one given by the program
        // after it saw the command, and one given by the channel before the program was asked.
        bool reachesProgram;
        std::string said;  // the answer's text the client gets
    };
    // The boundary lies between 519 bytes, which are taken, and 520, which are refused. The rows
    // that must not reach the program still carry kExecuted as its reply, so a refusal in them can
    // only have come from the channel.
    const Row rows[] = {
        {"executed",
         "[open(\"/a.pbm\")]",
         {DdeAck::kExecuted, {}},
         DdeSendResult::kExecuted,
         true,
         ""},
        {"program busy",
         "[open(\"/a.pbm\")]",
         {DdeAck::kBusy, "A dialog is open."},
         DdeSendResult::kBusy,
         true,
         "A dialog is open."},
        {"program failed",
         "[open(\"/a.pbm\")]",
         {DdeAck::kRefused, "/a.pbm: no such file"},
         DdeSendResult::kRefused,
         true,
         "/a.pbm: no such file"},
        {"a long text is cut at a character",
         "[open(\"/a.pbm\")]",
         {DdeAck::kRefused, longText},
         DdeSendResult::kRefused,
         true,
         std::string(kMaxDdeAnswerText - 1, 'x')},
        {"longest text taken",
         OpenTextOfLength(519),
         {DdeAck::kExecuted, {}},
         DdeSendResult::kExecuted,
         true,
         ""},
        {"one byte too long",
         OpenTextOfLength(520),
         {DdeAck::kExecuted, {}},
         DdeSendResult::kRefused,
         false,
         ""},
        {"far too long",
         OpenTextOfLength(100000),
         {DdeAck::kExecuted, {}},
         DdeSendResult::kRefused,
         false,
         ""},
        {"unparsable", "open /a.pbm", {DdeAck::kExecuted, {}}, DdeSendResult::kRefused, false, ""},
        {"empty", "", {DdeAck::kExecuted, {}}, DdeSendResult::kRefused, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied for each row so that the count below is 1 or 0 for this row's text alone.
        m_executed.clear();
        answer = row.programAnswer;
        std::string error;
        // Starts with a wrong value so that rows expecting an empty text show that the client
        // really overwrites it, not merely leaves it untouched.
        std::string said = "stale";
        EXPECT_EQ(SendDdeCommand(m_path, row.text, &error, 30000, &said), row.expected) << error;
        EXPECT_EQ(said, row.said);
        ASSERT_EQ(m_executed.size(), row.reachesProgram ? 1u : 0u);
        if (row.reachesProgram) {
            std::vector<DdeCommand> parsed;
            ASSERT_TRUE(ParseDdeCommands(row.text, &parsed));
            EXPECT_EQ(m_executed[0], parsed);
        }
    }
    // The server is still there after every refusal.
    EXPECT_TRUE(server.IsRunning());
}

// A task queue standing in for the GUI thread's event loop.
class TaskQueue {
  public:
    // The poster holds a pointer to the queue, so the queue has to outlive the server that posts
    // to it; the tests declare it first. The lock is released before the wake-up, so the woken
    // thread need not wait for it again.
    DdePoster Poster() {
        return [this](std::function<void()> task) {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_tasks.push_back(std::move(task));
            }
            m_changed.notify_all();
        };
    }
    // Waits until a task has been posted and takes it (without running it).
    std::function<void()> Take() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return !m_tasks.empty(); });
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        return task;
    }

  private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_tasks;
};

TEST_F(ChannelTest, CommandsRunOnTheThreadThePosterServes) {
    TaskQueue gui;
    std::thread::id ranOn;
    DdeServer server;
    ASSERT_TRUE(server.Start(m_path, gui.Poster(), [&](const std::vector<DdeCommand>& commands) {
        ranOn = std::this_thread::get_id();
        return DdeAnswer{commands[0].args[0] == "/good.pbm" ? DdeAck::kExecuted : DdeAck::kRefused,
                         {}};
    }));
    for (const auto& [path, expected] : {std::pair{"/good.pbm", DdeSendResult::kExecuted},
                                         std::pair{"/bad.pbm", DdeSendResult::kRefused}}) {
        DdeSendResult result = DdeSendResult::kFailed;
        // The path is copied into a string of the thread's own, because a structured binding
        // cannot be captured by reference in C++17. The result is written by the client thread,
        // which is why it is read only after the join.
        std::thread client([&, path = std::string(path)] {
            result = SendDdeCommand(m_path, FormatDdeCommand("open", {path}));
        });
        // The client waits for the answer until this thread runs the task.
        gui.Take()();
        client.join();
        EXPECT_EQ(result, expected) << path;
        EXPECT_EQ(ranOn, std::this_thread::get_id());
    }
}

TEST_F(ChannelTest, StopRefusesACommandStillWaitingAndNeverRunsIt) {
    TaskQueue gui;
    // Held by pointer so that the server can be destroyed in the middle of the test, while a task
    // it posted is still in the test's hands.
    auto server = std::make_unique<DdeServer>();
    ASSERT_TRUE(server->Start(m_path, gui.Poster(), Recorder()));
    DdeSendResult result = DdeSendResult::kFailed;
    std::thread client([&] { result = SendDdeCommand(m_path, "[open(\"/a.pbm\")]"); });
    // Taking the task proves that the command has got as far as the program's queue. Without this
    // wait, Stop could come before the client had even connected, and another case would be
    // tested.
    std::function<void()> pending = gui.Take();
    server->Stop();
    client.join();
    EXPECT_EQ(result, DdeSendResult::kRefused);
    // The event loop gets to the task after the server has gone.
    server.reset();
    // The task outlives the server, so it must find out that its command was given up without
    // touching the server object. The count of zero shows that the executor was not called.
    pending();
    EXPECT_EQ(ExecutedCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(ChannelTest, ConnectionsOfAnotherUserAreRefusedUnread) {
    DdeServer server;
    // Allowing a user id other than the test's own turns the test's own connection into the
    // foreign one, so no second account is needed. The allowed user can also be changed while the
    // server runs, as the second half does.
    server.SetAllowedUser(::geteuid() + 1);
    ASSERT_TRUE(server.Start(m_path, InlinePoster(), Recorder()));
    EXPECT_EQ(SendDdeCommand(m_path, "[open(\"/a.pbm\")]"), DdeSendResult::kRefused);
    EXPECT_EQ(ExecutedCount(), 0u);
    server.SetAllowedUser(::geteuid());
    EXPECT_EQ(SendDdeCommand(m_path, "[open(\"/a.pbm\")]"), DdeSendResult::kExecuted);
    EXPECT_EQ(ExecutedCount(), 1u);
}

TEST_F(ChannelTest, SocketIsOwnerOnlyAndGoesWithTheServer) {
    {
        DdeServer server;
        ASSERT_TRUE(server.Start(m_path, InlinePoster(), Recorder()));
        struct stat st {};
        // lstat looks at the entry itself, so a link under this name would not pass for the
        // socket.
        ASSERT_EQ(::lstat(m_path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        // A second program cannot take the name of a live one.
        DdeServer second;
        std::string error;
        EXPECT_FALSE(second.Start(m_path, InlinePoster(), Recorder(), &error));
        EXPECT_NE(error.find("another program"), std::string::npos) << error;
        // The failed start must leave the first server's socket in place: a command sent to the
        // same path still gets through.
        EXPECT_EQ(SendDdeCommand(m_path, "[open(\"/a.pbm\")]"), DdeSendResult::kExecuted);
    }
    EXPECT_FALSE(std::filesystem::exists(m_path));
    std::string error;
    EXPECT_EQ(SendDdeCommand(m_path, "[open(\"/a.pbm\")]", &error), DdeSendResult::kNoServer);
}

TEST_F(ChannelTest, AStaleSocketIsReplacedAndAnythingElseIsLeftAlone) {
    // The socket of a program that ended without removing it.
    {
        // Closing a bound Unix socket does not remove its name from the folder. What stays behind
        // is an entry nobody listens on, so a connection to it is refused and the client reports
        // kNoServer, just as it does when there is no entry.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, m_path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    EXPECT_EQ(SendDdeCommand(m_path, "[open(\"/a.pbm\")]"), DdeSendResult::kNoServer);
    {
        DdeServer server;
        ASSERT_TRUE(server.Start(m_path, InlinePoster(), Recorder()));
        EXPECT_EQ(SendDdeCommand(m_path, "[open(\"/a.pbm\")]"), DdeSendResult::kExecuted);
    }
    // A plain file under the name is not the server's to remove.
    const std::string file = m_dir.Make("Calvex.dde", "keep me");
    DdeServer server;
    std::string error;
    EXPECT_FALSE(server.Start(file, InlinePoster(), Recorder(), &error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

TEST_F(ChannelTest, StopRemovesOnlyTheSocketItMade) {
    DdeServer server;
    ASSERT_TRUE(server.Start(m_path, InlinePoster(), Recorder()));
    // Somebody removed the socket and put a file of theirs under the name.
    std::filesystem::remove(m_path);
    m_dir.Make("Calvex.dde", "someone else's");
    // The path now names a file the server did not create, so Stop has to check what is there
    // before removing it; deleting by name alone would destroy the other file.
    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    EXPECT_TRUE(std::filesystem::is_regular_file(m_path));
    server.Stop();  // again: nothing
}

TEST_F(ChannelTest, AClientThatSendsNothingDoesNotStopTheServer) {
    DdeServer server;
    ASSERT_TRUE(server.Start(m_path, InlinePoster(), Recorder()));
    // The cuts fall at different stages of a message, which is a four-byte length, low byte first,
    // followed by the text. With 0 bytes nothing arrives, with 2 the length is incomplete, and
    // with 7 the length is whole but only "[op" of the 16 promised bytes follows.
    for (int cut : {0, 2, 4 + 3}) {
        SCOPED_TRACE(cut);
        // Connects and hangs up after `cut` bytes of a message.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, m_path.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        const unsigned char message[] = {16, 0, 0, 0, '[', 'o', 'p', 'e'};
        // MSG_NOSIGNAL makes a send to a closed peer return an error; otherwise the SIGPIPE signal
        // would end the whole test program.
        ASSERT_EQ(::send(fd, message, static_cast<std::size_t>(cut), MSG_NOSIGNAL), cut);
        ::close(fd);
        EXPECT_EQ(SendDdeCommand(m_path, "[open(\"/a.pbm\")]"), DdeSendResult::kExecuted);
    }
    // One complete command was sent in each of the three rounds, so a count of 3 also shows that
    // none of the cut messages was executed.
    EXPECT_EQ(ExecutedCount(), 3u);
}

TEST(DdeRead, TheDeadlineIsForTheWholeMessage) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const unsigned char bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(::send(fds[1], bytes, sizeof bytes, MSG_NOSIGNAL), 10);
    unsigned char got[10] = {};
    const auto now = std::chrono::steady_clock::now();
    // The bytes are there, but the time for the message has run out.
    EXPECT_FALSE(detail::ReadBefore(fds[0], got, 5, now - std::chrono::milliseconds(1)));
    EXPECT_TRUE(detail::ReadBefore(fds[0], got, 10, now + std::chrono::minutes(1)));
    EXPECT_EQ(got[9], 10);
    // The peer ends before the message does.
    ASSERT_EQ(::send(fds[1], bytes, 3, MSG_NOSIGNAL), 3);
    ::close(fds[1]);
    // Three of the five bytes arrive and then the stream ends. The read has to fail on the end of
    // the stream and not return the short message as if it were complete.
    EXPECT_FALSE(detail::ReadBefore(fds[0], got, 5, now + std::chrono::minutes(1)));
    ::close(fds[0]);
}

// Connects to `path` and sends `bytes`; the connected socket.
int ConnectAndSend(const std::string& path, const std::vector<unsigned char>& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return -1;
    if (!bytes.empty()) ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return fd;
}

TEST_F(ChannelTest, AClientThatStopsSendingIsCutOffAndTheNextOneServed) {
    DdeServer server;
    // The first limit bounds how long a client may take to deliver its message, the second how
    // long the program may take to answer. Here the first is the short one, so the stalled client
    // runs into it; the GUI thread test below swaps the roles.
    server.SetLimits(DdeLimits{200, 2000});
    ASSERT_TRUE(server.Start(m_path, InlinePoster(), Recorder()));
    // A length of 16 and three bytes of the text; then the client keeps the
    // connection open and sends nothing more.
    const int stalled = ConnectAndSend(m_path, {16, 0, 0, 0, '[', 'o', 'p'});
    ASSERT_GE(stalled, 0);
    // The server ends the connection without an answer.
    unsigned char answer[2];
    // A result of 0 means the server closed the connection in an orderly way. An answer would give
    // a positive count and a failed receive -1. The call also holds the test until the stalled
    // client has been dropped.
    EXPECT_EQ(::recv(stalled, answer, sizeof answer, 0), 0);
    EXPECT_EQ(SendDdeCommand(m_path, "[open(\"/a.pbm\")]", nullptr, 5000),
              DdeSendResult::kExecuted);
    ::close(stalled);
    EXPECT_EQ(ExecutedCount(), 1u);
}

TEST_F(ChannelTest, AHeldGuiThreadMakesTheAnswerBusyAndTheCommandNeverRuns) {
    TaskQueue gui;
    DdeServer server;
    server.SetLimits(DdeLimits{5000, 200});
    ASSERT_TRUE(server.Start(m_path, gui.Poster(), Recorder()));
    // Nobody runs the GUI thread's tasks: the client is answered busy.
    EXPECT_EQ(SendDdeCommand(m_path, "[open(\"/a.pbm\")]", nullptr, 5000), DdeSendResult::kBusy);
    // The GUI thread comes free and gets to the task: it does nothing.
    gui.Take()();
    EXPECT_EQ(ExecutedCount(), 0u);
    // Served again once the GUI thread takes its tasks.
    DdeSendResult result = DdeSendResult::kFailed;
    std::thread client([&] { result = SendDdeCommand(m_path, "[open(\"/b.pbm\")]"); });
    gui.Take()();
    client.join();
    EXPECT_EQ(result, DdeSendResult::kExecuted);
    EXPECT_EQ(ExecutedCount(), 1u);
}

// ---- Where the socket lives ----

// Sets an environment variable for a scope.
class ScopedEnv {
  public:
    // A null value unsets the variable for the scope. The old value is copied because the pointer
    // from getenv may stop being valid once the variable is changed. The name is kept as a pointer
    // only, so it must outlive the object; the tests pass literals.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

  private:
    const char* m_name;
    // Empty when the variable was not set before, which differs from being set to an empty text:
    // the first case is restored by unsetting it.
    std::optional<std::string> m_old;
};

TEST(DdeSocketPath, UsesAPrivateRuntimeFolderElseOneOfTheUsersOwn) {
    TempDir dir;
    const std::string runtime = dir.File("run");
    const std::string open = dir.File("open");
    const std::string temp = dir.File("tmp");
    const std::string config = dir.File("config");
    for (const std::string& folder : {runtime, open, temp})
        std::filesystem::create_directories(folder);
    ::chmod(runtime.c_str(), 0700);
    ::chmod(open.c_str(), 0755);
    // Both variables point into the test's own folder, so a fallback built from them does not land
    // among the real user's files. The config folder is only named here, not created.
    ScopedEnv tmpdir("TMPDIR", temp.c_str());
    ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
    // Without a usable runtime folder: the one made for the user under the
    // temporary folder, the same one each time.
    std::string fallback;
    {
        ScopedEnv xdg("XDG_RUNTIME_DIR", nullptr);
        std::string error;
        fallback = RuntimeFolder::ChannelFolder(&error);
        ASSERT_FALSE(fallback.empty()) << error;
    }
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test.
    EXPECT_EQ(fallback.rfind(temp + "/calvora-", 0), 0u) << fallback;

    struct Row {
        const char* name;
        const char* runtime;
        std::string expected;
    };
    // Only an absolute, existing folder closed to other users is taken as it is. The open one has
    // mode 0755 and is passed over. The other rows share the fallback obtained above, so they also
    // show that repeated calls give the same folder.
    const Row rows[] = {
        {"private runtime folder", runtime.c_str(), runtime + "/Calvex.dde"},
        {"runtime folder open to others", open.c_str(), fallback + "/Calvex.dde"},
        {"relative runtime folder", "run", fallback + "/Calvex.dde"},
        {"missing runtime folder", "/nonexistent/calvora", fallback + "/Calvex.dde"},
        {"no runtime folder", nullptr, fallback + "/Calvex.dde"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnv xdg("XDG_RUNTIME_DIR", row.runtime);
        std::string error;
        EXPECT_EQ(DefaultDdeSocketPath("Calvex", &error), row.expected) << error;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string error;
    // A link to a private folder is no runtime folder either.
    const std::string link = dir.File("link");
    // The link leads to the very folder that the first row accepted, so it is the link itself that
    // makes the choice fall back.
    std::filesystem::create_directory_symlink(runtime, link);
    {
        ScopedEnv linked("XDG_RUNTIME_DIR", link.c_str());
        EXPECT_EQ(DefaultDdeSocketPath("Calvex", &error), fallback + "/Calvex.dde") << error;
    }
    // The folder the window layer made for the toolkit alone is passed over.
    const std::string toolkit = RuntimeFolder::MakeToolkitRuntimeFolder();
    ASSERT_FALSE(toolkit.empty());
    // Shows that the toolkit's folder would pass the test for privacy. Its being passed over below
    // must therefore rest on something other than its permissions.
    EXPECT_TRUE(RuntimeFolder::IsPrivateFolder(toolkit));
    {
        ScopedEnv own("XDG_RUNTIME_DIR", toolkit.c_str());
        EXPECT_EQ(DefaultDdeSocketPath("Calvex", &error), fallback + "/Calvex.dde") << error;
    }
    std::filesystem::remove(toolkit);
    // A name too long for a socket address.
    ScopedEnv xdg2("XDG_RUNTIME_DIR", runtime.c_str());
    // The runtime folder is usable here, so the failure comes from the name. Its 200 characters
    // alone exceed the path field of a Unix socket address, which holds 108 bytes on Linux. The
    // result is an empty path with an error text, not a shortened name.
    EXPECT_EQ(DefaultDdeSocketPath(std::string(200, 'x'), &error), "");
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

}  // namespace
