// The running program's side of the single-instance channel: which command
// texts open files, when the program answers busy, and a second start
// handing its files over through the real socket.

#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "app/cv_command_line.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "tests/temp_dir.h"

namespace {

using Dde::DdeAck;
using test_support::TempDir;

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WinApp::EnsureStarted());
        ASSERT_TRUE(m_frame.CreateEx(0, kCustomWindowClass, "Main", WS_OVERLAPPED,
                                     CRect(0, 0, 400, 300), nullptr, 0));
        ::chmod(m_dir.Path().c_str(), 0700);
        m_socket = m_dir.File("Calvex.dde");
    }
    void TearDown() override {
        m_frame.DestroyWindow();
        WinApp::PumpUntilIdle();
    }
    // Opens anything but an "unreadable" file, which it refuses with a
    // question, as the program's open reports a file it cannot read.
    DdeOpenDocument Opener() {
        return [this](const std::string& path) {
            if (path.find("unreadable") != std::string::npos) {
                ShowMessageBox("Cannot read " + path + ". Look for it?", MB_YESNO);
                return false;
            }
            m_opened.push_back(path);
            return true;
        };
    }

    CWnd m_frame;
    TempDir m_dir;
    std::string m_socket;
    std::vector<std::string> m_opened;
};

TEST_F(SingleInstanceTest, OpenCommandsOpenTheirFilesAndTheAnswerIsTheOutcome) {
    // Any box that is asked anyway fails the test: the channel's opens ask
    // nobody.
    std::vector<std::string> asked;
    ScopedMessageBoxPresenter presenter([&asked](const std::string& text, unsigned) {
        asked.push_back(text);
        return kIdCancel;
    });
    struct Row {
        const char* name;
        std::string text;
        DdeAck expected;
        std::vector<std::string> opened;
        std::string said;
    };
    const std::string unknown = FormatResString(kIdsDdeUnknownCommand, {"print"});
    const Row rows[] = {
        {"one file", "[open(\"/p/a.pbm\")]", DdeAck::kExecuted, {"/p/a.pbm"}, ""},
        {"two files in order",
         "[open(\"/p/a.pbm\")][open(\"/p/b.pbm\")]",
         DdeAck::kExecuted,
         {"/p/a.pbm", "/p/b.pbm"},
         ""},
        {"name in any case", "[Open(\"/p/a.pbm\")]", DdeAck::kExecuted, {"/p/a.pbm"}, ""},
        {"a file that does not open",
         "[open(\"/p/unreadable.pbm\")]",
         DdeAck::kRefused,
         {},
         "Cannot read /p/unreadable.pbm. Look for it?"},
        {"the others still open",
         "[open(\"/p/unreadable.pbm\")][open(\"/p/b.pbm\")]",
         DdeAck::kRefused,
         {"/p/b.pbm"},
         "Cannot read /p/unreadable.pbm. Look for it?"},
        {"an unknown command refuses the whole text",
         "[open(\"/p/a.pbm\")][print(\"/p/a.pbm\")]",
         DdeAck::kRefused,
         {},
         unknown},
        {"two arguments", "[open(\"/p/a.pbm\",\"x\")]", DdeAck::kRefused, {}, ""},
        {"no argument", "[open]", DdeAck::kRefused, {}, ""},
        {"empty path", "[open(\"\")]", DdeAck::kRefused, {}, ""},
        {"relative path", "[open(\"p/a.pbm\")]", DdeAck::kRefused, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_opened.clear();
        std::vector<Dde::DdeCommand> commands;
        ASSERT_TRUE(Dde::ParseDdeCommands(row.text, &commands));
        const Dde::DdeAnswer answer =
            ExecuteShellCommands(m_frame.GetSafeHwnd(), commands, Opener());
        EXPECT_EQ(answer.ack, row.expected);
        EXPECT_EQ(answer.text, row.said);
        EXPECT_EQ(m_opened, row.opened);
    }
    EXPECT_TRUE(asked.empty()) << asked.front();
}

TEST_F(SingleInstanceTest, ABusyProgramOpensNothingAndSaysSo) {
    std::vector<Dde::DdeCommand> commands;
    ASSERT_TRUE(Dde::ParseDdeCommands("[open(\"/p/a.pbm\")]", &commands));
    const HWND frame = m_frame.GetSafeHwnd();

    const std::string busy = LoadResString(kIdsDdeBusyNow);
    m_frame.EnableWindow(false);
    EXPECT_EQ(ExecuteShellCommands(frame, commands, Opener()).ack, DdeAck::kBusy);
    EXPECT_EQ(ExecuteShellCommands(frame, commands, Opener()).text, busy);
    m_frame.EnableWindow(true);
    {
        ScopedShellBusy batch;
        EXPECT_EQ(ExecuteShellCommands(frame, commands, Opener()).ack, DdeAck::kBusy);
    }
    EXPECT_EQ(ExecuteShellCommands(frame, commands, Opener(), [] { return true; }).ack,
              DdeAck::kBusy);
    EXPECT_TRUE(m_opened.empty());
    EXPECT_EQ(ExecuteShellCommands(frame, commands, Opener(), [] { return false; }).ack,
              DdeAck::kExecuted);
    EXPECT_EQ(m_opened.size(), 1u);
    // A main frame that has gone takes nothing.
    m_frame.DestroyWindow();
    EXPECT_EQ(ExecuteShellCommands(frame, commands, Opener()).ack, DdeAck::kRefused);
    EXPECT_EQ(m_opened.size(), 1u);
}

// Runs `work` on another thread while this (the GUI) thread runs the event
// loop, as the running program does while a second start talks to it.
template <typename Work>
auto WhilePumping(Work work) {
    auto result = std::async(std::launch::async, std::move(work));
    while (result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        WinApp::PumpUntilIdle();
    return result.get();
}

// A second start of the program with `args` (its words after the program's
// name), handing itself over to the program that listens on `socket` while
// this thread runs that program's loop: whether the start ends, its exit
// status in `code`.
bool SecondStart(const std::vector<std::string>& args, const std::string& socket,
                 std::ostringstream& err, int* code) {
    std::vector<const char*> argv = {"Calvex"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    CCVCommandLineInfo info;
    ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info);
    return WhilePumping([&] { return HandFilesToRunningProgram(info, err, code, socket); });
}

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheRunningProgram) {
    std::string error;
    std::unique_ptr<Dde::DdeServer> server =
        StartSingleInstanceServer(m_frame.GetSafeHwnd(), Opener(), {}, &error, m_socket);
    ASSERT_NE(server, nullptr) << error;

    struct Row {
        const char* name;
        std::vector<std::string> files;
        bool frameEnabled;
        ForwardOutcome expected;
        std::vector<std::string> opened;
        unsigned reported;  // 0: nothing on the error stream
    };
    const std::string longPath = "/p/" + std::string(600, 'x') + ".pbm";
    const Row rows[] = {
        {"two files",
         {"/p/a.pbm", "/p/b.pbm"},
         true,
         ForwardOutcome::kForwarded,
         {"/p/a.pbm", "/p/b.pbm"},
         0},
        {"a file the program cannot open",
         {"/p/unreadable.pbm", "/p/c.pbm"},
         true,
         ForwardOutcome::kFailed,
         {"/p/c.pbm"},
         kIdsDdeForwardRefused},
        {"a path too long for a command",
         {longPath},
         true,
         ForwardOutcome::kFailed,
         {},
         kIdsDdeForwardRefused},
        {"the program is busy",
         {"/p/a.pbm"},
         false,
         ForwardOutcome::kFailed,
         {},
         kIdsDdeForwardBusy},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_opened.clear();
        m_frame.EnableWindow(row.frameEnabled);
        std::ostringstream err;
        const ForwardOutcome outcome =
            WhilePumping([&] { return ForwardFilesToRunningProgram(row.files, err, m_socket); });
        EXPECT_EQ(outcome, row.expected);
        EXPECT_EQ(m_opened, row.opened);
        if (row.reported == 0) {
            EXPECT_EQ(err.str(), "");
        } else {
            const std::string text = LoadResString(row.reported);
            EXPECT_NE(err.str().find(text.substr(0, text.find('%'))), std::string::npos)
                << err.str();
        }
    }
    m_frame.EnableWindow(true);

    // Once the program has ended, a start finds nobody to hand its files to.
    server.reset();
    std::ostringstream err;
    EXPECT_EQ(ForwardFilesToRunningProgram({"/p/a.pbm"}, err, m_socket),
              ForwardOutcome::kNoRunningProgram);
    EXPECT_EQ(ForwardFilesToRunningProgram({}, err, m_socket), ForwardOutcome::kNoRunningProgram);
    EXPECT_EQ(err.str(), "");
}

TEST_F(SingleInstanceTest, OnlyAPlainOpenStartHandsItsFilesOver) {
    const std::string a = m_dir.Make("a.pbm", "");
    const std::string b = m_dir.Make("b.pbm", "");
    std::string error;
    auto server = StartSingleInstanceServer(m_frame.GetSafeHwnd(), Opener(), {}, &error, m_socket);
    ASSERT_NE(server, nullptr) << error;
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool ends;
        std::vector<std::string> opened;
    };
    const Row rows[] = {
        {"files", {a, b}, true, {a, b}},
        {"a pattern", {m_dir.File("*.pbm")}, true, {a, b}},
        {"no file: the running program is shown instead", {}, true, {}},
        {"a file that does not exist", {m_dir.File("none.pbm")}, false, {}},
        {"solve and exit", {"-SolveAndExit", a}, false, {}},
        {"embedding", {"-Embedding", a}, false, {}},
        {"automation", {"-Automation", a}, false, {}},
        {"print", {"-p", a}, false, {}},
        {"dde", {"-dde"}, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_opened.clear();
        std::ostringstream err;
        int code = -1;
        EXPECT_EQ(SecondStart(row.args, m_socket, err, &code), row.ends);
        EXPECT_EQ(code, row.ends ? 0 : -1);
        EXPECT_EQ(m_opened, row.opened);
    }
    // Without a running program every start goes on.
    server.reset();
    const char* argv[] = {"Calvex", a.c_str()};
    CCVCommandLineInfo info;
    ParseCommandLine(2, argv, info);
    std::ostringstream err;
    int code = -1;
    EXPECT_FALSE(HandFilesToRunningProgram(info, err, &code, m_socket));
    EXPECT_EQ(code, -1);
}

// A plain second start brings the running program's main window back,
// also one a tool hid, and a file handed over shows a hidden one with it;
// a start of a program of its own (automation) leaves it as it is.
TEST_F(SingleInstanceTest, ASecondStartShowsTheRunningProgramsHiddenWindow) {
    const std::string a = m_dir.Make("a.pbm", "");
    std::string error;
    auto server = StartSingleInstanceServer(m_frame.GetSafeHwnd(), Opener(), {}, &error, m_socket);
    ASSERT_NE(server, nullptr) << error;
    struct Row {
        const char* name;
        std::vector<std::string> args;
        bool ends;
        bool shown;
    };
    const Row rows[] = {
        {"no file", {}, true, true},
        {"a file", {a}, true, true},
        {"automation", {"-Automation"}, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_frame.ShowWindow(SW_HIDE);
        WinApp::PumpUntilIdle();
        ASSERT_FALSE(m_frame.IsWindowVisible());
        std::ostringstream err;
        int code = -1;
        EXPECT_EQ(SecondStart(row.args, m_socket, err, &code), row.ends);
        EXPECT_EQ(code, row.ends ? 0 : -1);
        EXPECT_EQ(err.str(), "");
        EXPECT_EQ(m_frame.IsWindowVisible(), row.shown);
    }
    // Nobody listens: the start goes on and opens its own window.
    server.reset();
    std::ostringstream err;
    EXPECT_FALSE(ShowRunningProgram(err, m_socket));
    EXPECT_EQ(err.str(), "");
}

TEST_F(SingleInstanceTest, OnlyOneProgramHoldsTheChannel) {
    std::string error;
    auto first = StartSingleInstanceServer(m_frame.GetSafeHwnd(), Opener(), {}, &error, m_socket);
    ASSERT_NE(first, nullptr) << error;
    auto second = StartSingleInstanceServer(m_frame.GetSafeHwnd(), Opener(), {}, &error, m_socket);
    EXPECT_EQ(second, nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
