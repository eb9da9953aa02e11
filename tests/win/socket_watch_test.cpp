#include "platform/win/socket_watch.h"

#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/remote/call_queue.h"
#include "platform/com/remote/connection.h"
#include "platform/com/remote/wire.h"
#include "platform/com/variant.h"
#include "platform/win/win_app.h"
#include "platform/win/wnd.h"
#include "tests/com_remote/remote_test_support.h"
#include "tests/com_remote/script_object.h"

namespace {

using remotetest::CallByName;
using remotetest::ScriptArgs;
using remotetest::ScriptObject;

constexpr CLSID kServedClass{0x5E1A7C01, 0x2B3D, 0x4E5F, {9, 8, 7, 6, 5, 4, 3, 2}};

// A connection served by the window thread's loop (no reader thread), and
// a client on a thread of the test's.
class LoopServedPair {
  public:
    explicit LoopServedPair(ComPtr<ScriptObject> root) : m_root(std::move(root)) {
        queue = Remote::CallQueue::Create(
            [](std::function<void()> task) { WinApp::PostTask(std::move(task)); },
            WinApp::LoopSocketWatcher());
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::thread clientSide([&] {
            std::string error;
            client = Remote::Connection::Open(fds[1], {}, &error);
        });
        Remote::ConnectionOptions options;
        options.queue = queue;
        options.createInstance = [this](const CLSID& clsid, const IID& iid, IUnknown** out) {
            if (clsid != kServedClass) return REGDB_E_CLASSNOTREG;
            return m_root->QueryInterface(iid, reinterpret_cast<void**>(out));
        };
        options.closed = [this] { serverClosed = true; };
        std::string error;
        server = Remote::Connection::Open(fds[0], options, &error);
        clientSide.join();
        EXPECT_TRUE(server) << error;
        EXPECT_TRUE(client);
    }
    ~LoopServedPair() {
        if (client) client->Close();
        if (server) server->Close();
        // The server's end (its exports let go) runs on the window thread.
        while (server && !serverClosed) WinApp::WaitForEvents({});
        if (client) client->WaitClosed();
    }

    std::shared_ptr<Remote::CallQueue> queue;
    std::shared_ptr<Remote::Connection> server, client;
    std::atomic<bool> serverClosed{false};

  private:
    ComPtr<ScriptObject> m_root;
};

class LoopSocketWatchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
};

// A request is read and run by the window thread itself, also while a
// modal loop runs there (a dialog is up), and its reply leaves from there.
TEST_F(LoopSocketWatchTest, RequestsAreServedByTheWindowThreadWhileAModalLoopRuns) {
    auto root = ScriptObject::Create();
    CWnd modalKey;
    const std::thread::id windowThread = std::this_thread::get_id();
    std::vector<bool> onWindowThread, inModalLoop;
    constexpr int kCalls = 5;
    root->Add("Where", [&](const ScriptArgs& a, VARIANT* r) {
        onWindowThread.push_back(std::this_thread::get_id() == windowThread);
        inModalLoop.push_back(WinApp::IsInModalLoop(&modalKey));
        if (static_cast<int>(onWindowThread.size()) == kCalls) WinApp::EndModalLoop(&modalKey, 7);
        return VariantCopy(r, a[0]);
    });
    LoopServedPair pair(root);
    ASSERT_TRUE(pair.server && pair.client);
    std::atomic<int> answered{0};
    std::thread caller([&] {
        ComPtr<IDispatch> proxy;
        if (pair.client->CreateInstance(kServedClass, IID_IDispatch,
                                        reinterpret_cast<void**>(proxy.Receive())) == S_OK) {
            for (std::int32_t i = 0; i < kCalls; ++i) {
                Variant back;
                if (CallByName(proxy.Get(), "Where", {Variant(i)}, &back) == S_OK &&
                    back.vt == VT_I4 && back.lVal == i)
                    ++answered;
            }
        }
        proxy = nullptr;
        // Whatever happened, the loop below ends.
        if (answered != kCalls) WinApp::PostTask([&] { WinApp::EndModalLoop(&modalKey, -1); });
    });
    const int result = WinApp::RunModalLoop(&modalKey);
    caller.join();
    EXPECT_EQ(result, 7);
    EXPECT_EQ(answered.load(), kCalls);
    ASSERT_EQ(onWindowThread.size(), static_cast<std::size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(onWindowThread[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(inModalLoop[static_cast<std::size_t>(i)]);
    }
}

// A request that calls back into the client (a callback of its chain) is
// answered while the window thread waits for its own reply, which that
// thread reads itself.
TEST_F(LoopSocketWatchTest, ACallbackFromTheWindowThreadGetsItsReply) {
    auto root = ScriptObject::Create();
    root->Add("Twice", [](const ScriptArgs& a, VARIANT* r) {
        if (a.size() != 1 || a[0]->vt != VT_DISPATCH) return E_INVALIDARG;
        Variant value;
        const HRESULT hr = CallByName(a[0]->pdispVal, "Value", {}, &value);
        if (FAILED(hr) || value.vt != VT_I4) return FAILED(hr) ? hr : E_UNEXPECTED;
        r->vt = VT_I4;
        r->lVal = 2 * value.lVal;
        return S_OK;
    });
    LoopServedPair pair(root);
    ASSERT_TRUE(pair.server && pair.client);
    auto source = ScriptObject::Create();
    source->Add("Value", [](const ScriptArgs&, VARIANT* r) {
        r->vt = VT_I4;
        r->lVal = 21;
        return S_OK;
    });
    std::atomic<bool> finished{false};
    std::atomic<std::int32_t> got{0};
    std::thread caller([&] {
        ComPtr<IDispatch> proxy;
        if (pair.client->CreateInstance(kServedClass, IID_IDispatch,
                                        reinterpret_cast<void**>(proxy.Receive())) == S_OK) {
            Variant back;
            if (CallByName(proxy.Get(), "Twice", {Variant(static_cast<IDispatch*>(source.Get()))},
                           &back) == S_OK &&
                back.vt == VT_I4)
                got = back.lVal;
        }
        proxy = nullptr;
        finished = true;
        WinApp::PostTask([] {});  // wakes the loop below
    });
    while (!finished) WinApp::WaitForEvents({});
    caller.join();
    EXPECT_EQ(got.load(), 42);
}

// Served by the loop, a connection has no thread of its own: what reads
// its socket is the window thread.
TEST_F(LoopSocketWatchTest, AConnectionServedByTheLoopStartsNoThread) {
    // The process's threads by id: a thread an earlier test left may end
    // meanwhile, so what is checked is that no new one appears.
    const auto threads = [] {
        std::error_code ec;
        std::set<std::string> ids;
        for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            ids.insert(it->path().filename().string());
        return ids;
    };
    auto queue = Remote::CallQueue::Create(
        [](std::function<void()> task) { WinApp::PostTask(std::move(task)); },
        WinApp::LoopSocketWatcher());
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::uint8_t greeting[Remote::kGreetingBytes];
    Remote::MakeGreeting(greeting);
    ASSERT_EQ(::send(fds[1], greeting, sizeof greeting, MSG_NOSIGNAL),
              static_cast<ssize_t>(sizeof greeting));
    const std::set<std::string> before = threads();
    Remote::ConnectionOptions options;
    options.queue = queue;
    std::atomic<bool> closed{false};
    options.closed = [&] { closed = true; };
    std::string error;
    auto server = Remote::Connection::Open(fds[0], options, &error);
    ASSERT_TRUE(server) << error;
    for (const std::string& id : threads())
        EXPECT_TRUE(before.count(id) != 0) << "thread " << id << " started with the connection";
    // The peer's end is seen by the loop, which finishes the connection.
    ::close(fds[1]);
    while (!closed) WinApp::WaitForEvents({});
    EXPECT_FALSE(server->IsOpen());
}

// A window that counts the idle passes it is sent.
class IdleCountingWnd : public CWnd {
  public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_IDLEUPDATECMDUI) ++idlePasses;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int idlePasses = 0;
};

// A client calling many times in a row does not pay an idle pass after each
// call; the pass comes once the calls have paused.
TEST_F(LoopSocketWatchTest, TheIdlePassWaitsUntilTheRequestsPause) {
    IdleCountingWnd window;
    ASSERT_TRUE(window.CreateEx(0, kCustomWindowClass, "Idle", WS_OVERLAPPED | WS_VISIBLE,
                                CRect(0, 0, 100, 100), nullptr, 0));
    auto root = ScriptObject::Create();
    root->Add("Ping", [](const ScriptArgs&, VARIANT*) { return S_OK; });
    LoopServedPair pair(root);
    ASSERT_TRUE(pair.server && pair.client);
    WinApp::PumpUntilIdle();
    constexpr int kCalls = 200;
    std::atomic<bool> finished{false};
    std::atomic<int> answered{0};
    std::thread caller([&] {
        ComPtr<IDispatch> proxy;
        if (pair.client->CreateInstance(kServedClass, IID_IDispatch,
                                        reinterpret_cast<void**>(proxy.Receive())) == S_OK) {
            for (int i = 0; i < kCalls; ++i)
                if (CallByName(proxy.Get(), "Ping", {}) == S_OK) ++answered;
        }
        proxy = nullptr;
        finished = true;
    });
    const int before = window.idlePasses;
    // Each request wakes the loop; so does the idle pass's timer.
    while (!finished) WinApp::WaitForEvents({});
    caller.join();
    // Once the calls stop, the pass comes without any other event.
    while (window.idlePasses == before) WinApp::WaitForEvents({});
    const int passes = window.idlePasses - before;
    EXPECT_EQ(answered.load(), kCalls);
    // One pass after each call would be kCalls and more; only pauses of the
    // calls (on a busy machine) bring more than the last one.
    EXPECT_LT(passes, kCalls / 4);
    window.DestroyWindow();
}

// A request that runs a modal loop on the window thread (a message box, a
// solve that pumps) lets the loop go on reading the sockets, but another
// client's request read meanwhile waits until the running one has returned.
TEST_F(LoopSocketWatchTest, ARequestReadDuringAnotherRequestsModalLoopRunsAfterIt) {
    auto root = ScriptObject::Create();
    CWnd modalKey;
    std::vector<std::string> log;
    std::atomic<bool> inModal{false};
    root->Add("Modal", [&](const ScriptArgs&, VARIANT*) {  // DISPID 1
        log.push_back("modal begins");
        inModal = true;
        WinApp::RunModalLoop(&modalKey);
        log.push_back("modal ends");
        return S_OK;
    });
    root->Add("Ping", [&](const ScriptArgs&, VARIANT*) {  // DISPID 2
        log.push_back(WinApp::IsInModalLoop(&modalKey) ? "ping inside the modal loop" : "ping");
        return S_OK;
    });
    LoopServedPair pair(root);
    ASSERT_TRUE(pair.server && pair.client);
    // A second client speaking raw bytes, so that the test knows when the
    // server has read its request.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const int raw = fds[1];
    std::uint8_t greeting[Remote::kGreetingBytes];
    Remote::MakeGreeting(greeting);
    ASSERT_EQ(::send(raw, greeting, sizeof greeting, MSG_NOSIGNAL),
              static_cast<ssize_t>(sizeof greeting));
    Remote::ConnectionOptions options;
    options.queue = pair.queue;
    options.createInstance = [&](const CLSID&, const IID& iid, IUnknown** out) {
        return root->QueryInterface(iid, reinterpret_cast<void**>(out));
    };
    std::atomic<bool> rawClosed{false};
    options.closed = [&] { rawClosed = true; };
    std::string error;
    auto rawServed = Remote::Connection::Open(fds[0], options, &error);
    ASSERT_TRUE(rawServed) << error;
    std::uint8_t theirs[Remote::kGreetingBytes];
    ASSERT_TRUE(Remote::ReadExactly(raw, theirs, sizeof theirs));

    std::atomic<bool> finished{false};
    std::atomic<bool> pingAnswered{false};
    std::thread modalCaller;
    std::thread script([&] {
        const auto request = [&](Remote::MessageKind kind, std::uint32_t callId,
                                 const std::function<void(Remote::WireWriter&)>& body) {
            Remote::WireWriter w;
            w.Header({kind, callId, 500 + callId});
            body(w);
            return Remote::SendFrame(raw, w.Data());
        };
        std::vector<std::uint8_t> reply;
        std::string why;
        // The raw client's object: handle 1 of its connection.
        if (request(Remote::MessageKind::kCreateInstance, 1,
                    [](Remote::WireWriter& w) {
                        w.Guid(kServedClass);
                        w.Guid(IID_IDispatch);
                    }) &&
            Remote::ReadFrame(raw, &reply, &why)) {
            modalCaller = std::thread([&] {
                ComPtr<IDispatch> proxy;
                if (pair.client->CreateInstance(kServedClass, IID_IDispatch,
                                                reinterpret_cast<void**>(proxy.Receive())) == S_OK)
                    CallByName(proxy.Get(), "Modal", {});
            });
            while (!inModal) std::this_thread::yield();
            request(Remote::MessageKind::kInvoke, 2, [](Remote::WireWriter& w) {
                w.U64(1);
                w.I32(2);
                w.U32(0);
                w.U16(DISPATCH_METHOD);
                w.U32(0);
                w.U32(0);
                w.U8(0);
            });
            // Until the server has read every byte of it.
            for (int queued = 1; queued != 0;) {
                if (::ioctl(raw, SIOCOUTQ, &queued) != 0) break;
                if (queued != 0) std::this_thread::yield();
            }
            WinApp::PostTask([&] { WinApp::EndModalLoop(&modalKey, 1); });
            pingAnswered = Remote::ReadFrame(raw, &reply, &why);
            modalCaller.join();
        }
        finished = true;
        WinApp::PostTask([] {});  // wakes the loop below
    });
    while (!finished) WinApp::WaitForEvents({});
    script.join();
    EXPECT_TRUE(pingAnswered.load());
    const std::vector<std::string> expected = {"modal begins", "modal ends", "ping"};
    EXPECT_EQ(log, expected);
    ::close(raw);
    rawServed->Close();
    // Its end is finished on this thread's loop.
    while (!rawClosed) WinApp::WaitForEvents({});
}

// A peer that sends part of a message and then falls silent is cut off when
// the message's limit has passed, by the loop's own clock: no further byte
// comes to wake the loop, and the server must not wait for one. The rows
// stop at each place of a message (inside its length, after the length,
// inside its body).
TEST_F(LoopSocketWatchTest, APeerSilentInsideAMessageIsCutOffAtTheLimit) {
    constexpr int kLimitMs = 300;
    struct Row {
        const char* name;
        std::size_t sent;  // bytes of a message of 100 (4 of length, 100 of body)
        bool greeter;      // opened on a thread of its own, as the server opens it
    } rows[] = {
        {"half of the length", 2, false},
        {"the length alone", 4, false},
        {"the length and 41 bytes of the body", 45, false},
        {"the length and 41 bytes, opened on a greeter thread", 45, true},
        {"the length alone, opened on a greeter thread", 4, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto queue = Remote::CallQueue::Create(
            [](std::function<void()> task) { WinApp::PostTask(std::move(task)); },
            WinApp::LoopSocketWatcher());
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        std::uint8_t greeting[Remote::kGreetingBytes];
        Remote::MakeGreeting(greeting);
        ASSERT_EQ(::send(fds[1], greeting, sizeof greeting, MSG_NOSIGNAL),
                  static_cast<ssize_t>(sizeof greeting));
        Remote::ConnectionOptions options;
        options.queue = queue;
        options.messageMs = kLimitMs;
        std::atomic<bool> closed{false};
        options.closed = [&] { closed = true; };
        std::string error;
        std::shared_ptr<Remote::Connection> server;
        if (row.greeter) {
            std::thread greeter([&] { server = Remote::Connection::Open(fds[0], options, &error); });
            greeter.join();
        } else {
            server = Remote::Connection::Open(fds[0], options, &error);
        }
        ASSERT_TRUE(server) << error;
        std::vector<std::uint8_t> part{100, 0, 0, 0};
        part.resize(4 + 100, 'A');
        part.resize(row.sent);
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(::send(fds[1], part.data(), part.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(part.size()));
        // A server that waits for the next byte never ends the connection:
        // the test gives up after far more than the limit instead of hanging.
        const int giveUp = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
        ASSERT_GE(giveUp, 0);
        itimerspec at{};
        at.it_value.tv_sec = 30;
        ::timerfd_settime(giveUp, 0, &at, nullptr);
        std::uint64_t expired = 0;
        while (!closed && ::read(giveUp, &expired, sizeof expired) != sizeof expired)
            WinApp::WaitForEvents({giveUp});
        ::close(giveUp);
        const auto after = std::chrono::steady_clock::now() - sent;
        EXPECT_TRUE(closed) << "still open after 30 s";
        EXPECT_FALSE(server->IsOpen());
        EXPECT_NE(server->CloseReason().find("not complete within 300 ms"), std::string::npos)
            << server->CloseReason();
        // Never before the limit.
        EXPECT_GE(after, std::chrono::milliseconds(kLimitMs));
        // The peer sees its end: after the server's greeting, the stream ends.
        if (closed) {
            std::uint8_t back[Remote::kGreetingBytes];
            EXPECT_TRUE(Remote::ReadExactly(fds[1], back, sizeof back));
            std::uint8_t more = 0;
            EXPECT_EQ(::recv(fds[1], &more, 1, 0), 0);
        }
        ::close(fds[1]);
        server.reset();
        queue.reset();
        WinApp::PumpUntilIdle();
    }
}

}  // namespace
