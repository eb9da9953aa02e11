// Clients in other processes drive Calvex: activation starts it, its
// objects travel as proxies, and its lifetime follows its clients.
//
// The client processes are this test program run again on its probe test
// (DISABLED_Probe, selected by CALVORA_PROBE), so that each client is a
// real process of its own that a test can kill.

#include "platform/com/client/activation.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/client/calvora_version.h"
#include "platform/com/client/late_call.h"
#include "platform/com/com_ptr.h"
#include "platform/com/error_info.h"
#include "platform/com/remote/connection.h"
#include "platform/com/remote/endpoint.h"
#include "platform/com/running_object.h"
#include "platform/com/type_info.h"
#include "platform/dde_channel.h"
#include "tests/com_client/calvex_session.h"
#include "tests/com_remote/script_object.h"
#include "tests/temp_dir.h"

extern char** environ;

namespace {

using remotetest::CallByName;

using test_support::CalvexSession;

// Whether process `pid` ends within `ms` milliseconds (it need not be a
// child: the wait is on its process descriptor); a child that ended is left
// to be reaped.
bool EndsWithinWithoutReaping(pid_t pid, int ms) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd wait{fd, POLLIN, 0};
    const bool ended = ::poll(&wait, 1, ms) == 1;
    ::close(fd);
    return ended;
}

// The same, reaping it when it is a child of this process.
bool EndsWithin(pid_t pid, int ms) {
    const bool ended = EndsWithinWithoutReaping(pid, ms);
    if (ended) ::waitpid(pid, nullptr, WNOHANG);
    return ended;
}

std::int32_t ServerPid(IDispatch* application) {
    Variant pid;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(application->Invoke(20, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none,
                                  &pid, nullptr, nullptr),
              S_OK);
    return pid.vt == VT_I4 ? pid.lVal : 0;
}

// A client process running the probe in `mode`: it prints the server's
// process id, then holds its objects until its standard input ends.
struct Probe {
    pid_t pid = 0;
    int toProbe = -1;
    FILE* fromProbe = nullptr;

    explicit Probe(const char* mode) {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string self = "/proc/self/exe";
        std::string filter = "--gtest_filter=ComClientProbe.DISABLED_Probe";
        std::string disabled = "--gtest_also_run_disabled_tests";
        std::string brief = "--gtest_brief=1";
        char* argv[] = {self.data(), filter.data(), disabled.data(), brief.data(), nullptr};
        ::setenv("CALVORA_PROBE", mode, 1);
        EXPECT_EQ(::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, environ), 0);
        ::unsetenv("CALVORA_PROBE");
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toProbe = in[1];
        fromProbe = ::fdopen(out[0], "r");
    }
    // The server's process id the probe reports (0 when it failed).
    long ServerPid() {
        // The test framework writes its own lines first.
        char line[512];
        while (std::fgets(line, sizeof line, fromProbe) != nullptr) {
            long value = 0;
            if (std::sscanf(line, "server %ld", &value) == 1) return value;
        }
        return 0;
    }
    int Finish() {
        ::close(toProbe);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::fclose(fromProbe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(toProbe);
        std::fclose(fromProbe);
    }
};

TEST(ComClientProbe, DISABLED_Probe) {
    const char* mode = std::getenv("CALVORA_PROBE");
    ASSERT_NE(mode, nullptr);
    ComPtr<IDispatch> application;
    std::string error;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", application.Receive(), &error), S_OK)
        << error;
    std::vector<Variant> held;
    if (std::string(mode) == "hold50") {
        for (int i = 0; i < 50; ++i) {
            Variant point;
            ASSERT_EQ(
                CallByName(application.Get(), "PointXY", {Variant(1.0 * i), Variant(2.0)}, &point),
                S_OK);
            held.push_back(point);
        }
    } else if (std::string(mode) == "user") {
        BStr name("UserControl");
        LPOLESTR names[1] = {name.Get()};
        DISPID id = DISPID_UNKNOWN;
        ASSERT_EQ(application->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        VARIANT on;
        VariantInit(&on);
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{&on, &put, 1, 1};
        ASSERT_EQ(application->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT,
                                      &params, nullptr, nullptr, nullptr),
                  S_OK);
    }
    std::printf("server %d\n", ServerPid(application.Get()));
    std::fflush(stdout);
    if (std::string(mode) == "quit") EXPECT_EQ(CallByName(application.Get(), "Quit", {}), S_OK);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    // A client that ends without letting go of anything.
    if (std::string(mode) == "exit") ::_exit(0);
}

TEST(ComClient, EightClientsAtOnceStartOneAutomatedServerThatEndsWithThem) {
    CalvexSession session;
    std::vector<Probe> probes;
    for (int i = 0; i < 8; ++i) probes.emplace_back("hold");
    std::vector<long> servers;
    for (Probe& probe : probes) servers.push_back(probe.ServerPid());
    ASSERT_NE(servers[0], 0);
    for (long server : servers) EXPECT_EQ(server, servers[0]);
    for (Probe& probe : probes) EXPECT_EQ(probe.Finish(), 0);
    EXPECT_TRUE(EndsWithin(static_cast<pid_t>(servers[0]), 2000))
        << "the automated server outlived its last client";
}

TEST(ComClient, AKilledClientsObjectsAreReleasedAndTheServerEnds) {
    CalvexSession session;
    Probe probe("hold50");
    const long server = probe.ServerPid();
    ASSERT_NE(server, 0);
    probe.Kill();
    EXPECT_TRUE(EndsWithin(static_cast<pid_t>(server), 2000))
        << "the server kept a killed client's objects";
}

TEST(ComClient, AServerTheUserControlsOutlivesItsClients) {
    CalvexSession session;
    Probe probe("user");
    const long server = probe.ServerPid();
    ASSERT_NE(server, 0);
    probe.Kill();
    ComPtr<IDispatch> application;
    std::string error;
    ASSERT_EQ(ComClient::GetActiveObject("Calvora.Application", application.Receive(), &error),
              S_OK)
        << error;
    EXPECT_EQ(ServerPid(application.Get()), server);
    EXPECT_EQ(CallByName(application.Get(), "Quit", {}), S_OK);
    EXPECT_TRUE(EndsWithin(static_cast<pid_t>(server), 5000));
}

// The exit status of a child that ends within `ms` milliseconds; -1 when it
// is still running then (it is left running).
int ExitStatusWithin(pid_t pid, int ms) {
    if (!EndsWithinWithoutReaping(pid, ms)) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Starts a program of the build with its standard error kept in a file.
pid_t StartProgram(std::vector<std::string> words, const std::string& errPath) {
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits until `condition` holds or process `pid` has ended (a minute at
// most, for a loaded machine); answers the condition.
template <typename Condition>
bool WhileRunning(pid_t pid, Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (EndsWithinWithoutReaping(pid, 0) || std::chrono::steady_clock::now() > deadline)
            return condition();
        // Another process's start: there is no event to wait on across
        // processes but what it makes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Calvex started for automation by the test itself, as COM starts it,
// where it finds no help (a build or an install outside the source tree):
// CALVORA_HELP_DIR names a folder that does not exist.
struct AutomatedCalvex {
    explicit AutomatedCalvex(CalvexSession& session) {
        session.Set("CALVORA_HELP_DIR", session.File("no-help-here"));
        errPath = session.File("automated.err");
        pid = StartProgram({CALVORA_CALVEX, "/Automation"}, errPath);
        CLSID clsid{};
        EXPECT_EQ(ComClient::ClassIdFromProgId("Calvora.Application", &clsid), S_OK);
        const std::string entry = Remote::RunningEntryName(clsid);
        serving = pid > 0 &&
                  WhileRunning(pid, [&] { return !Remote::EntryTarget(entry).empty(); });
    }
    // A program that outlived its test ends with it.
    ~AutomatedCalvex() {
        if (pid > 0 && ExitStatus(0) < 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Its exit status when it ends within `ms` milliseconds (it is reaped
    // then); -1 while it runs.
    int ExitStatus(int ms) {
        const int status = ExitStatusWithin(pid, ms);
        if (status >= 0) pid = 0;
        return status;
    }
    std::string Errors() const { return FileText(errPath); }

    pid_t pid = 0;
    bool serving = false;
    std::string errPath;
};

// However its last client lets go, an automated Calvex ends with it; a
// start without help waits on no box (nobody is there to answer it) and
// says once, on standard error, where it looked for the help.
TEST(ComClient, AnAutomatedCalvexWithoutHelpEndsWithItsClient) {
    struct Row {
        const char* name;
        const char* mode;  // the probe's
        bool kill;         // the client process is killed
    };
    const Row rows[] = {
        {"the client lets go and ends", "hold50", false},
        {"the client ends with _exit", "exit", false},
        {"the client is killed", "hold50", true},
        {"the client calls Quit", "quit", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CalvexSession session;
        AutomatedCalvex calvex(session);
        ASSERT_TRUE(calvex.serving) << calvex.Errors();
        Probe probe(row.mode);
        EXPECT_EQ(probe.ServerPid(), calvex.pid);
        if (row.kill) {
            probe.Kill();
        } else {
            EXPECT_EQ(probe.Finish(), 0);
        }
        EXPECT_EQ(calvex.ExitStatus(5000), 0)
            << "the automated Calvex outlived its client: " << calvex.Errors();
        const std::string errors = calvex.Errors();
        const std::string missing = "help files could not be found";
        EXPECT_NE(errors.find(missing), std::string::npos) << errors;
        EXPECT_EQ(errors.find(missing), errors.rfind(missing)) << "said once: " << errors;
        EXPECT_NE(errors.find(session.File("no-help-here")), std::string::npos) << errors;
        EXPECT_EQ(errors.find("\"\""), std::string::npos) << errors;
    }
}

// A second start with a file hands it only to a program the user controls:
// a Calvex that clients started serves no single-instance channel, so the
// second start opens the file in a program of its own; once the user has
// taken the automated one over, that one takes the file and shows it.
TEST(ComClient, ASecondStartHandsItsFileOnlyToAProgramTheUserControls) {
    struct Row {
        const char* name;
        const char* mode;  // the probe's
        bool handedOver;
    };
    const Row rows[] = {
        {"a program only its clients use", "hold", false},
        {"a program the user took over", "user", true},
    };
    const std::string example = std::string(CALVORA_FIXTURES_DIR) + "/../../examples/coaxial";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CalvexSession session;
        for (const char* name : {"coaxial.pbm", "coaxial.mod", "coaxial.des"})
            std::filesystem::copy_file(example + "/" + name, session.File(name));
        AutomatedCalvex calvex(session);
        ASSERT_TRUE(calvex.serving) << calvex.Errors();
        Probe probe(row.mode);
        ASSERT_EQ(probe.ServerPid(), calvex.pid);
        const std::string channel = Dde::DefaultDdeSocketPath("Calvex");
        ASSERT_FALSE(channel.empty());
        auto listening = [&] {
            struct stat info {};
            return ::stat(channel.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
        };
        if (row.handedOver) {
            EXPECT_TRUE(WhileRunning(calvex.pid, listening)) << calvex.Errors();
        } else {
            EXPECT_FALSE(listening()) << "a program only clients use listens for files";
        }

        const std::string secondErr = session.File("second.err");
        const pid_t second = StartProgram({CALVORA_CALVEX, session.File("coaxial.pbm")}, secondErr);
        ASSERT_GT(second, 0);
        if (row.handedOver) {
            EXPECT_EQ(ExitStatusWithin(second, 60000), 0) << FileText(secondErr);
        } else {
            // The second start became the user's program: it listens itself.
            EXPECT_TRUE(WhileRunning(second, listening)) << FileText(secondErr);
            EXPECT_EQ(ExitStatusWithin(second, 0), -1) << FileText(secondErr);
            ::kill(second, SIGTERM);
            ::waitpid(second, nullptr, 0);
        }
        {
            ComPtr<IDispatch> application;
            std::string error;
            ASSERT_EQ(
                ComClient::GetActiveObject("Calvora.Application", application.Receive(), &error),
                S_OK)
                << error;
            EXPECT_EQ(ServerPid(application.Get()), calvex.pid);
            ComClient::LateCallResult problems = ComClient::LateGet(application.Get(), "Problems");
            ASSERT_TRUE(problems.Ok()) << problems.error;
            ASSERT_EQ(problems.value.vt, VT_DISPATCH);
            ComClient::LateCallResult count = ComClient::LateGet(problems.value.pdispVal, "Count");
            ASSERT_TRUE(count.Ok()) << count.error;
            EXPECT_EQ(count.value.lVal, row.handedOver ? 1 : 0);
            if (row.handedOver) {
                ComClient::LateCallResult main = ComClient::LateGet(application.Get(), "MainWindow");
                ASSERT_TRUE(main.Ok()) << main.error;
                ComClient::LateCallResult visible = ComClient::LateGet(main.value.pdispVal, "Visible");
                ASSERT_TRUE(visible.Ok()) << visible.error;
                EXPECT_EQ(visible.value.boolVal, VARIANT_TRUE);
                // The user's program outlives its clients: it ends when told.
                EXPECT_EQ(CallByName(application.Get(), "Quit", {}), S_OK);
            }
        }
        ComClient::DisconnectAll();
        EXPECT_EQ(probe.Finish(), 0);
        EXPECT_EQ(calvex.ExitStatus(5000), 0) << calvex.Errors();
    }
}

TEST(ComClient, ErrorsKeepTheirTextsAndQuitDisconnects) {
    CalvexSession session;
    ComPtr<IDispatch> application;
    std::string error;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", application.Receive(), &error), S_OK)
        << error;
    EXPECT_TRUE(Remote::IsRemoteProxy(application.Get()));
    const pid_t server = ServerPid(application.Get());
    Variant problems;
    ASSERT_EQ(
        CallByName(application.Get(), "Problems", {}, &problems, nullptr, DISPATCH_PROPERTYGET),
        S_OK);
    ASSERT_EQ(problems.vt, VT_DISPATCH);
    EXCEPINFO excep{};
    Variant item;
    EXPECT_EQ(CallByName(problems.pdispVal, "Item", {Variant("")}, &item, &excep),
              DISP_E_EXCEPTION);
    EXPECT_EQ(static_cast<std::uint32_t>(excep.scode), 0x80042710u);
    EXPECT_EQ(excep.dwHelpContext, 0x30000u + 10000u);
    EXPECT_FALSE(Utf8FromBstr(excep.bstrDescription).empty());
    EXPECT_FALSE(Utf8FromBstr(excep.bstrSource).empty());
    ErrorDetails details;
    ASSERT_TRUE(TakeErrorDetails(&details));
    EXPECT_EQ(details.description, Utf8FromBstr(excep.bstrDescription));
    EXPECT_EQ(details.helpContext, 0x30000u + 10000u);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);

    // The same failure through the tools' late-bound caller, and the
    // version check every tool makes first.
    ComClient::LateCallResult late =
        ComClient::LateCall(problems.pdispVal, "Item", DISPATCH_METHOD, {Variant("")});
    EXPECT_EQ(static_cast<std::uint32_t>(late.hr), 0x80042710u);
    EXPECT_EQ(late.error.rfind("Item: ", 0), 0u) << late.error;
    EXPECT_FALSE(ComClient::LateGet(application.Get(), "NoSuchMember").Ok());
    ComClient::ProductVersion version;
    std::string shown;
    ASSERT_TRUE(ComClient::ReadProductVersion(application.Get(), &version, &shown, &error))
        << error;
    EXPECT_EQ(shown, "Calvex 5.5");
    EXPECT_EQ(version, (ComClient::ProductVersion{5, 5}));

    EXPECT_EQ(CallByName(application.Get(), "Quit", {}), S_OK);
    ASSERT_TRUE(EndsWithin(server, 5000));
    Variant count;
    EXPECT_EQ(CallByName(problems.pdispVal, "Count", {}, &count, nullptr, DISPATCH_PROPERTYGET),
              RPC_E_DISCONNECTED);
}

// A tool that only looks at the program (startServer false) starts none:
// with no server running it is told so; with one running it is served by
// that one.
TEST(ComClient, AskingOnlyForARunningServerStartsNone) {
    CalvexSession session;
    ComClient::ActivationOptions lookOnly;
    lookOnly.startServer = false;
    const pid_t startedBefore = ComClient::LastStartedServer();
    ComPtr<IDispatch> none;
    std::string error;
    EXPECT_EQ(ComClient::CreateObject("Calvora.Application", none.Receive(), &error, lookOnly),
              MK_E_UNAVAILABLE);
    EXPECT_FALSE(none);
    EXPECT_NE(error.find("runs"), std::string::npos) << error;
    EXPECT_EQ(ComClient::LastStartedServer(), startedBefore) << "a server was started";

    ComPtr<IDispatch> started;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", started.Receive(), &error), S_OK)
        << error;
    const pid_t server = ServerPid(started.Get());
    ComPtr<IDispatch> looked;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", looked.Receive(), &error, lookOnly),
              S_OK)
        << error;
    EXPECT_EQ(ServerPid(looked.Get()), server);
    looked.Reset();
    EXPECT_EQ(CallByName(started.Get(), "Quit", {}), S_OK);
    EXPECT_TRUE(EndsWithin(server, 5000));
}

// A client that lets go of its last object and asks for a new one at once
// meets a server that is deciding to end: the new object must come from a
// server that lives on (the same one, or the next one started), never fail
// because the request reached the one that is going.
TEST(ComClient, LettingGoAndCreatingAtOnceAlwaysGivesAWorkingObject) {
    CalvexSession session;
    struct Row {
        const char* name;
        bool quit;  // let go through Quit instead of the last release
    };
    const Row rows[] = {{"last release", false}, {"quit", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<pid_t> servers;
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(round);
            ComPtr<IDispatch> application;
            std::string error;
            ASSERT_EQ(ComClient::CreateObject("Calvora.Application", application.Receive(), &error),
                      S_OK)
                << error;
            const pid_t server = ServerPid(application.Get());
            ASSERT_NE(server, 0);
            if (servers.empty() || servers.back() != server) servers.push_back(server);
            if (row.quit) EXPECT_EQ(CallByName(application.Get(), "Quit", {}), S_OK);
        }
        // Quit ends the server each round; a last release may be overtaken
        // by the next request, which the same server then answers.
        if (row.quit) EXPECT_EQ(servers.size(), 12u);
        // Every server but the newest has ended; the newest ends with its
        // last object, already released.
        for (pid_t server : servers)
            EXPECT_TRUE(EndsWithin(server, 5000)) << "server " << server << " outlived its clients";
    }
}

// A proxy answers the type information of its object's interface, read
// from the library registered on the client's side, and its DISPIDs are
// the server's; the server takes a property put with an argument (the
// value last, the argument before it).
TEST(ComClient, ProxiesAnswerTheirInterfacesTypeInformationAndIndexedPuts) {
    CalvexSession session;
    ComPtr<IDispatch> application;
    std::string error;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", application.Receive(), &error), S_OK)
        << error;
    Variant problems, problem;
    ASSERT_EQ(
        CallByName(application.Get(), "Problems", {}, &problems, nullptr, DISPATCH_PROPERTYGET),
        S_OK);
    ASSERT_EQ(CallByName(problems.pdispVal, "Add", {}, &problem), S_OK);
    ASSERT_EQ(problem.vt, VT_DISPATCH);

    struct Row {
        const char* name;
        IDispatch* object;
        const char* interfaceName;
        const char* member;
    };
    const Row rows[] = {
        {"application", application.Get(), "IApplication", "Problems"},
        {"documents", problems.pdispVal, "Documents", "Open"},
        {"problem", problem.pdispVal, "IProblem", "ReferencedFile"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        unsigned int count = 7;
        EXPECT_EQ(row.object->GetTypeInfoCount(&count), S_OK);
        EXPECT_EQ(count, 1u);
        ComPtr<ITypeInfo> info;
        ASSERT_EQ(row.object->GetTypeInfo(0, 0, info.Receive()), S_OK);
        ASSERT_TRUE(info);
        BSTR name = nullptr;
        ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_EQ(Utf8FromBstr(name), row.interfaceName);
        SysFreeString(name);
        BStr member(row.member);
        LPOLESTR names[1] = {member.Get()};
        MEMBERID local = MEMBERID_NIL;
        DISPID remote = DISPID_UNKNOWN;
        ASSERT_EQ(info->GetIDsOfNames(names, 1, &local), S_OK);
        ASSERT_EQ(row.object->GetIDsOfNames(IID_NULL, names, 1, 0, &remote), S_OK);
        EXPECT_EQ(local, remote);
        ComPtr<ITypeInfo> none;
        EXPECT_EQ(row.object->GetTypeInfo(1, 0, none.Receive()), DISP_E_BADINDEX);
    }

    // ReferencedFile(kind) = name: a model file the problem names.
    BStr member("ReferencedFile");
    LPOLESTR names[1] = {member.Get()};
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(problem.pdispVal->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    const std::string path = session.File("named.mod");
    Variant args[2] = {Variant(path.c_str()), Variant(std::int32_t{0})};  // value, then kind
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS params{args, &put, 2, 1};
    EXPECT_EQ(problem.pdispVal->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr,
                                       nullptr, nullptr),
              S_OK);
    Variant named;
    ASSERT_EQ(CallByName(problem.pdispVal, "ReferencedFile", {Variant(std::int32_t{0})}, &named,
                         nullptr, DISPATCH_PROPERTYGET),
              S_OK);
    ASSERT_EQ(named.vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(named.bstrVal), path);
    EXPECT_EQ(CallByName(application.Get(), "Quit", {}), S_OK);
}

TEST(ComClient, AClientsOwnPointIsReadThroughCallbacks) {
    CalvexSession session;
    ComPtr<IDispatch> application;
    std::string error;
    ASSERT_EQ(ComClient::CreateObject("Calvora.Application", application.Receive(), &error), S_OK)
        << error;
    const pid_t server = ServerPid(application.Get());
    Variant rect;
    ASSERT_EQ(CallByName(application.Get(), "RectangleLTRB",
                         {Variant(0.0), Variant(10.0), Variant(10.0), Variant(0.0)}, &rect),
              S_OK);
    struct Row {
        const char* name;
        double x, y;
        bool inside;
    } rows[] = {{"inside", 5, 5, true}, {"right of it", 50, 5, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto point = remotetest::ScriptObject::Create();
        point->Add("X", [x = row.x](const remotetest::ScriptArgs&, VARIANT* r) {
            r->vt = VT_R8;
            r->dblVal = x;
            return S_OK;
        });
        point->Add("Y", [y = row.y](const remotetest::ScriptArgs&, VARIANT* r) {
            r->vt = VT_R8;
            r->dblVal = y;
            return S_OK;
        });
        Variant inside;
        ASSERT_EQ(CallByName(rect.pdispVal, "PtInRect",
                             {Variant(static_cast<IDispatch*>(point.Get()))}, &inside),
                  S_OK);
        EXPECT_EQ(inside.vt, VT_BOOL);
        EXPECT_EQ(inside.boolVal != VARIANT_FALSE, row.inside);
        EXPECT_EQ(point->lastThread, std::this_thread::get_id());
    }

    // The server dies while it waits for the client's answer: the call
    // comes back disconnected instead of hanging.
    auto dying = remotetest::ScriptObject::Create();
    dying->Add("X", [server](const remotetest::ScriptArgs&, VARIANT* r) {
        ::kill(server, SIGKILL);
        r->vt = VT_R8;
        r->dblVal = 1;
        return S_OK;
    });
    Variant never;
    EXPECT_EQ(CallByName(rect.pdispVal, "PtInRect", {Variant(static_cast<IDispatch*>(dying.Get()))},
                         &never),
              RPC_E_DISCONNECTED);
    EXPECT_TRUE(EndsWithin(server, 5000));
}

TEST(ComClient, AnInProcessServerIsLoadedIntoTheClient) {
    CalvexSession session;
    test_support::TempDir files;
    const std::string noEntry = files.Make("empty.so", "");
    struct Row {
        const char* name;
        const char* clsid;
        std::string library;
        HRESULT expected;
    } rows[] = {
        {"a library with the class", "{7E570002-0000-0000-0000-000000000001}", CALVORA_TEST_INPROC,
         S_OK},
        {"a file that is no library", "{7E570002-0000-0000-0000-000000000002}", noEntry,
         CO_E_DLLNOTFOUND},
        {"a library without the class", "{7E570002-0000-0000-0000-000000000003}",
         CALVORA_TEST_INPROC, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string progId = std::string("Test.Inproc.") + row.clsid[36];
        ASSERT_TRUE(WriteRegistryStrings(
            {{progId + "\\CLSID", "", row.clsid},
             {std::string("CLSID\\") + row.clsid + "\\InprocServer32", "", row.library}}));
        ComPtr<IDispatch> object;
        std::string error;
        EXPECT_EQ(ComClient::CreateObject(progId, object.Receive(), &error), row.expected) << error;
        if (row.expected != S_OK) continue;
        EXPECT_FALSE(Remote::IsRemoteProxy(object.Get()));
        Variant where;
        ASSERT_EQ(CallByName(object.Get(), "Where", {}, &where, nullptr, DISPATCH_PROPERTYGET),
                  S_OK);
        EXPECT_EQ(where.lVal, getpid());
    }
}

TEST(ComClient, AServerThatCannotStartSaysWhy) {
    CalvexSession session;
    test_support::TempDir files;
    const std::string notExecutable = files.Make("server.txt", "not a program");
    auto registerClass = [](const char* progId, const char* clsid, const std::string& server) {
        EXPECT_TRUE(WriteRegistryStrings(
            {{std::string(progId) + "\\CLSID", "", clsid},
             {std::string("CLSID\\") + clsid + "\\LocalServer32", "", server}}));
    };
    registerClass("Test.NotAProgram", "{7E570001-0000-0000-0000-000000000001}",
                  "\"" + notExecutable + "\"");
    registerClass("Test.EndsAtOnce", "{7E570001-0000-0000-0000-000000000002}",
                  "\"/bin/sh\" -c \"echo the server broke >&2; exit 3\"");
    struct Row {
        const char* name;
        const char* progId;
        const char* says;
        HRESULT expected;
    } rows[] = {
        {"unregistered", "Calvora.Nothing", "not a registered class", REGDB_E_CLASSNOTREG},
        {"not an executable", "Test.NotAProgram", "is not an executable file",
         CO_E_SERVER_EXEC_FAILURE},
        {"ends before it serves", "Test.EndsAtOnce", "exit status 3", CO_E_SERVER_EXEC_FAILURE},
        {"its standard error told", "Test.EndsAtOnce", "the server broke",
         CO_E_SERVER_EXEC_FAILURE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<IDispatch> object;
        std::string error;
        EXPECT_EQ(ComClient::CreateObject(row.progId, object.Receive(), &error), row.expected);
        EXPECT_NE(error.find(row.says), std::string::npos) << error;
    }
}

// A started program that never serves its class is ended when the start's
// time is up, even one that does not act on SIGTERM: otherwise a program
// registered by mistake for the class could pile up copies of itself.
TEST(ComClient, AServerThatNeverServesIsEndedWhenItsTimeIsUp) {
    CalvexSession session;
    // The ignored signal survives the exec: the sleep shrugs SIGTERM off.
    EXPECT_TRUE(WriteRegistryStrings(
        {{"Test.NeverServes\\CLSID", "", "{7E570001-0000-0000-0000-000000000003}"},
         {"CLSID\\{7E570001-0000-0000-0000-000000000003}\\LocalServer32", "",
          "\"/bin/sh\" -c \"trap '' TERM; exec sleep 120\""}}));
    ComClient::ActivationOptions options;
    options.startTimeoutMs = 300;
    ComPtr<IDispatch> object;
    std::string error;
    EXPECT_EQ(ComClient::CreateObject("Test.NeverServes", object.Receive(), &error, options),
              CO_E_SERVER_EXEC_FAILURE);
    EXPECT_NE(error.find("did not serve"), std::string::npos) << error;
    const pid_t started = ComClient::LastStartedServer();
    ASSERT_GT(started, 0);
    // Reaped by the client once ended: then no process has its id.
    bool ended = false;
    for (int tick = 0; tick < 300 && !ended; ++tick) {
        ended = ::kill(started, 0) != 0 && errno == ESRCH;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(ended) << "the server " << started << " still runs";
}

}  // namespace
