/*
 * Exercises the socket endpoint through which one process reaches classes served by another, using
 * real Unix sockets, symbolic links and file modes. A served class is found through an entry, a
 * symbolic link in the endpoint folder that leads to the server's socket. Four tests first point
 * XDG_RUNTIME_DIR at a fresh folder, and those that use the endpoint must create that object
 * first; the other-user test hands its folder to the server directly. The failure cases check both
 * the refusal and the reason, and whether a failed connection counts as an absent server.
 */
#include "platform/com/remote/endpoint.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/com/class_factory.h"
#include "platform/com/class_objects.h"
#include "platform/com/remote/wire.h"
#include "tests/com_remote/script_object.h"
#include "tests/temp_dir.h"

namespace {

using remotetest::ScriptArgs;
using remotetest::ScriptObject;

constexpr CLSID kEndpointClass{0x5A5A0001, 0x1, 0x2, {9, 9, 9, 9, 9, 9, 9, 9}};

// The runtime folder of one test: XDG_RUNTIME_DIR names a fresh private
// folder while the object lives.
class EndpointRuntime {
  public:
    EndpointRuntime() {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Copied before setenv runs, because the pointer from getenv may become invalid once the
        // variable changes.
        if (old) m_old = old;
        // Tells a variable that was unset from one set to an empty text, so the destructor
        // restores the exact state.
        m_had = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", m_dir.Path().c_str(), 1);
    }
    ~EndpointRuntime() {
        if (m_had)
            ::setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    const test_support::TempDir& Dir() const { return m_dir; }

  private:
    // Declared first, so the folder exists before the constructor body reads its path, and it
    // outlives the destructor body that restores the variable.
    test_support::TempDir m_dir;
    std::string m_old;
    bool m_had = false;
};

class EndpointFactoryImpl : public IClassFactory {
  public:
    // Kept pure here: ComObject supplies the reference counting and lookup, and GetInterface only
    // maps an interface id to a pointer.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this)
                                                               : nullptr;
    }
    // Each call makes a separate object, and the outer unknown is ignored, so aggregation is not
    // supported.
    HRESULT CreateInstance(IUnknown*, const IID& riid, void** ppv) override {
        auto object = ScriptObject::Create();
        object->Add("Pid", [](const ScriptArgs&, VARIANT* r) {
            r->vt = VT_I4;
            r->lVal = static_cast<std::int32_t>(getpid());
            return S_OK;
        });
        return object->QueryInterface(riid, ppv);
    }
    HRESULT LockServer(bool) override { return S_OK; }
};

// A served class with its entry published.
struct EndpointServed {
    EndpointServed() : server(Remote::CallQueue::Create()) {
        auto factory = ComObject<EndpointFactoryImpl>::Create();
        // The class is registered before its entry is published, so a client that finds the entry
        // also finds a factory behind it. EXPECT is used because the ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_EQ(CoRegisterClassObject(kEndpointClass, factory.Get(), CLSCTX_LOCAL_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        std::string error;
        EXPECT_TRUE(server.Start(&error)) << error;
        EXPECT_TRUE(server.PublishClass(kEndpointClass));
    }
    // Reverse order of the constructor: the server stops while the class is still registered, and
    // only then is the factory withdrawn.
    ~EndpointServed() {
        server.Stop();
        CoRevokeClassObject(cookie);
    }
    Remote::Server server;
    std::uint32_t cookie = 0;
};

TEST(RemoteEndpoint, AClientReachesAPublishedClass) {
    EndpointRuntime runtime;
    EndpointServed served;
    std::string error;
    auto connection = Remote::ConnectToEntry(Remote::ClassEntryName(kEndpointClass), &error);
    ASSERT_TRUE(connection) << error;
    ComPtr<IDispatch> object;
    ASSERT_EQ(connection->CreateInstance(kEndpointClass, IID_IDispatch,
                                         reinterpret_cast<void**>(object.Receive())),
              S_OK);
    Variant pid;
    ASSERT_EQ(remotetest::CallByName(object.Get(), "Pid", {}, &pid), S_OK);
    // Client and server share this test process, so the id reported by the served object must be
    // our own.
    EXPECT_EQ(pid.lVal, getpid());
    // Sockets and entries are the owner's alone.
    struct stat info {};
    ASSERT_EQ(::stat(served.server.SocketPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(Remote::EndpointFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The object goes first, so its release happens while the connection is still open.
    object = nullptr;
    connection->Close();
    connection->WaitClosed();
}

TEST(RemoteEndpoint, AnEntryWhoseProcessEndedIsRemoved) {
    EndpointRuntime runtime;
    const std::string folder = Remote::EndpointFolder();
    ASSERT_FALSE(folder.empty());
    // A relative link target resolves against the folder holding the link, so the first row names
    // a missing socket inside it and the second climbs out of it.
    struct Row {
        const char* name;
        const char* target;
    } rows[] = {
        {"socket gone", "999999.sock"},
        {"target outside the folder", "../../elsewhere.sock"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string entry = folder + "/" + Remote::RunningEntryName(kEndpointClass);
        ASSERT_EQ(::symlink(row.target, entry.c_str()), 0);
        std::string error;
        bool absent = false;
        EXPECT_FALSE(
            Remote::ConnectToEntry(Remote::RunningEntryName(kEndpointClass), &error, &absent));
        EXPECT_TRUE(absent);
        struct stat info {};
        // lstat looks at the link itself; stat would follow it to the missing target and fail even
        // if the entry were still there.
        EXPECT_NE(::lstat(entry.c_str(), &info), 0) << "the stale entry is still there";
    }
}

// A server that ends withdraws its entry, then stops listening; a client
// that read the entry just before still connects, and is dropped before
// any greeting. Only a withdrawn entry makes that an ending server (the
// caller then starts or finds its successor); a server that drops a client
// and keeps its entry is a refusal.
TEST(RemoteEndpoint, AServerThatEndsAsAClientGreetsCountsAsAbsent) {
    EndpointRuntime runtime;
    const std::string folder = Remote::EndpointFolder();
    ASSERT_FALSE(folder.empty());
    struct Row {
        const char* name;
        bool withdraws;
    } rows[] = {
        {"the entry withdrawn before the drop", true},
        {"the entry kept", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string socketPath = folder + "/ending.sock";
        const std::string entry = folder + "/" + Remote::RunningEntryName(kEndpointClass);
        ::unlink(socketPath.c_str());
        ::unlink(entry.c_str());
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed and one byte is held back, so the path stays terminated.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener, 4), 0);
        ASSERT_EQ(::symlink("ending.sock", entry.c_str()), 0);
        // The entry is removed before the client is closed, so by the time the client sees the
        // drop the folder already shows the final state. The other order would be a race.
        std::thread ending([&] {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (row.withdraws) ::unlink(entry.c_str());
            if (client >= 0) ::close(client);
        });
        std::string error;
        // Starts as the opposite of the expected answer, so the check passes only if the call
        // writes it in both rows.
        bool absent = !row.withdraws;
        EXPECT_FALSE(
            Remote::ConnectToEntry(Remote::RunningEntryName(kEndpointClass), &error, &absent));
        // Joined before the listener closes and before the loop variables the thread captured by
        // reference go away.
        ending.join();
        ::close(listener);
        EXPECT_EQ(absent, row.withdraws) << error;
        EXPECT_NE(error.find("greeting"), std::string::npos) << error;
        ::unlink(entry.c_str());
        ::unlink(socketPath.c_str());
    }
}

TEST(RemoteEndpoint, AFolderOpenToOthersIsRefused) {
    EndpointRuntime runtime;
    const std::string calvora = runtime.Dir().File("calvora");
    ASSERT_EQ(::mkdir(calvora.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((calvora + "/com").c_str(), 0700), 0);
    // The mode given to mkdir is reduced by the umask, so chmod sets the wide mode exactly.
    ASSERT_EQ(::chmod((calvora + "/com").c_str(), 0777), 0);
    std::string error;
    EXPECT_EQ(Remote::EndpointFolder(&error), "");
    EXPECT_NE(error.find("open to other users"), std::string::npos) << error;
    Remote::Server server(Remote::CallQueue::Create());
    EXPECT_FALSE(server.Start(&error));
}

TEST(RemoteEndpoint, AProcessOfAnotherUserIsRefused) {
    // Only a privileged process can switch to a foreign user id.
    if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root; this run is not";
    test_support::TempDir open;
    ::chmod(open.Path().c_str(), 0755);
    Remote::Server server(Remote::CallQueue::Create());
    std::string error;
    ASSERT_TRUE(server.Start(&error, open.Path().string())) << error;
    // Reachable by anyone, so that only the credential check stands.
    ::chmod(server.SocketPath().c_str(), 0666);
    // Only the calling thread survives in the child, so the server keeps running in the parent
    // alone. The child leaves through _exit, which skips the destructors that would remove the
    // parent's folder.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group ids change first, since the right to change them is lost along with the root
        // user id.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, server.SocketPath().c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        std::uint8_t greeting[Remote::kGreetingBytes];
        // A well-formed greeting, so a refusal cannot be blamed on its contents.
        Remote::MakeGreeting(greeting);
        ::send(fd, greeting, sizeof greeting, MSG_NOSIGNAL);
        // Refused: the server closes without a greeting of its own.
        std::uint8_t answer[Remote::kGreetingBytes];
        ::_exit(Remote::ReadExactly(fd, answer, sizeof answer) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "3/4: the child could not drop or connect; 1: it was greeted";
    EXPECT_EQ(server.ConnectionCount(), 0u);
}

}  // namespace
