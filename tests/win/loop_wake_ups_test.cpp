#include "platform/win/loop_wake_ups.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <numeric>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/win_app.h"
#include "platform/win/win_defs.h"
#include "platform/win/wnd.h"

namespace {

constexpr UINT kStartBurst = WM_USER + 40;
constexpr UINT kBurstItem = WM_USER + 41;
constexpr int kBurst = 24;

// Where the messages of a burst are posted from.
enum class PostedFrom {
    // A handler of a message the loop delivers.
    LoopIteration,
    // The idle pass, which the loop runs as it is about to wait.
    IdlePass,
    // Another thread, while the window thread sleeps in its loop.
    OtherThread,
};

// Whether thread `tid` of this process sleeps in poll() with a time limit
// other than 0 now: it waits for something to happen. (Where the system has
// only ppoll(), a sleep without a time limit.)
bool SleepsInPoll(pid_t tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    std::string fds, count, timeout;
    if (!(file >> number >> fds >> count >> timeout)) return false;
#ifdef SYS_poll
    return number == SYS_poll && std::stoull(timeout, nullptr, 16) != 0;
#else
    return number == SYS_ppoll && std::stoull(timeout, nullptr, 16) == 0;
#endif
}

// A pipe the test's loop also watches: a byte written to it ends the loop's
// wait whatever becomes of the loop's own wake-ups, so that a test whose
// wake-up went missing ends and fails instead of hanging.
class Rescue {
  public:
    Rescue() {
        if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0) m_fds[0] = m_fds[1] = -1;
    }
    ~Rescue() {
        for (int fd : m_fds)
            if (fd >= 0) ::close(fd);
    }
    Rescue(const Rescue&) = delete;
    Rescue& operator=(const Rescue&) = delete;
    bool Made() const { return m_fds[0] >= 0; }
    void Wake() const { [[maybe_unused]] const auto n = ::write(m_fds[1], "!", 1); }
    // One wait of the loop; a rescue's byte is taken again after it.
    void Wait() const {
        WinApp::WaitForEvents({m_fds[0]});
        char bytes[16];
        while (::read(m_fds[0], bytes, sizeof bytes) > 0) {
        }
    }

  private:
    int m_fds[2] = {-1, -1};
};

// Watches the window thread while work it posted itself waits in its
// queue: the loop must run that work before it sleeps. When the thread
// sleeps all the same (a wake-up it needed was left out), the watch notes
// it and rescues the loop.
class SleepWatch {
  public:
    SleepWatch(pid_t windowThread, const std::atomic<int>& pending, const Rescue& rescue)
        : m_thread([this, windowThread, &pending, &rescue] {
              while (!m_stop) {
                  if (pending > 0 && SleepsInPoll(windowThread) && pending > 0) {
                      m_sleptWithWork = true;
                      rescue.Wake();
                      return;
                  }
                  std::this_thread::yield();
              }
          }) {}
    ~SleepWatch() {
        m_stop = true;
        m_thread.join();
    }
    SleepWatch(const SleepWatch&) = delete;
    SleepWatch& operator=(const SleepWatch&) = delete;
    bool SleptWithWork() const { return m_sleptWithWork; }

  private:
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_sleptWithWork{false};
    std::thread m_thread;
};

// A top-level window that posts itself a burst of numbered messages, on the
// window thread with a child window made and destroyed among them (the
// toolkit posts its own polish, layout and update requests and the deferred
// deletion for that), and records the numbers in the order they arrive.
class BurstWnd : public CWnd {
  public:
    void PostBurst(bool withChild) {
        before = WinApp::CountLoopWakeUps();
        for (int i = 0; i < kBurst; ++i) {
            ++pending;
            PostMessage(kBurstItem, static_cast<WPARAM>(i), 0);
            if (withChild && i == kBurst / 2) {
                CWnd child;
                if (child.CreateEx(0, kCustomWindowClass, "Child", WS_CHILD | WS_VISIBLE,
                                   CRect(0, 0, 20, 20), this, 1))
                    child.DestroyWindow();
            }
        }
        after = WinApp::CountLoopWakeUps();
    }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kStartBurst) PostBurst(true);
        if (message == WM_IDLEUPDATECMDUI && burstAtIdle) {
            burstAtIdle = false;
            PostBurst(true);
        }
        if (message == kBurstItem) {
            received.push_back(static_cast<int>(wParam));
            --pending;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

    std::atomic<int> pending{0};
    bool burstAtIdle = false;
    std::vector<int> received;
    WinApp::LoopWakeUps before, after;
};

struct BurstCase {
    const char* name;
    PostedFrom from;
    // Whether the burst's posts leave the loop's wake-up descriptor alone:
    // the window thread's own do, another thread's must not.
    bool spared;
};

void PrintTo(const BurstCase& row, std::ostream* out) { *out << row.name; }

class LoopWakeUpsTest : public ::testing::TestWithParam<BurstCase> {
  protected:
    void SetUp() override { ASSERT_TRUE(WinApp::EnsureStarted()); }
};

// Posted work runs in the order it was posted and before the loop sleeps,
// wherever it was posted from; only the window thread's own posts spare the
// wake-up (and all of them do, the toolkit's too).
TEST_P(LoopWakeUpsTest, ABurstRunsInOrderBeforeTheLoopSleeps) {
    const BurstCase& row = GetParam();
    BurstWnd window;
    ASSERT_TRUE(window.CreateEx(0, kCustomWindowClass, "Burst", WS_OVERLAPPED | WS_VISIBLE,
                                CRect(0, 0, 120, 90), nullptr, 0));
    WinApp::PumpUntilIdle();
    const pid_t windowThread = static_cast<pid_t>(::syscall(SYS_gettid));
    const Rescue rescue;
    ASSERT_TRUE(rescue.Made());
    bool sleptWithWork = false;
    switch (row.from) {
        case PostedFrom::LoopIteration: {
            SleepWatch watch(windowThread, window.pending, rescue);
            window.PostMessage(kStartBurst, 0, 0);
            while (window.received.size() < static_cast<std::size_t>(kBurst)) rescue.Wait();
            sleptWithWork = watch.SleptWithWork();
            break;
        }
        case PostedFrom::IdlePass: {
            SleepWatch watch(windowThread, window.pending, rescue);
            window.burstAtIdle = true;
            while (window.received.size() < static_cast<std::size_t>(kBurst)) rescue.Wait();
            sleptWithWork = watch.SleptWithWork();
            break;
        }
        case PostedFrom::OtherThread: {
            std::thread poster([&] {
                while (!SleepsInPoll(windowThread)) std::this_thread::yield();
                window.PostBurst(false);
                // Not one wake-up handed on: the sleeping loop would not
                // see the burst.
                if (window.after.signalled == window.before.signalled) rescue.Wake();
            });
            while (window.received.size() < static_cast<std::size_t>(kBurst)) rescue.Wait();
            poster.join();
            break;
        }
    }
    std::vector<int> expected(kBurst);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(window.received, expected);
    EXPECT_FALSE(sleptWithWork) << "the loop slept while its own posted work waited";
    const std::uint64_t signalled = window.after.signalled - window.before.signalled;
    const std::uint64_t spared = window.after.spared - window.before.spared;
    if (row.spared) {
        EXPECT_EQ(signalled, 0u);
        // The burst's messages and the toolkit's requests for the child.
        EXPECT_GT(spared, static_cast<std::uint64_t>(kBurst));
    } else {
        // (What the woken window thread does meanwhile may spare wake-ups of
        // its own.)
        EXPECT_GE(signalled, 1u);
    }
    window.DestroyWindow();
    WinApp::PumpUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(
    PostedFrom, LoopWakeUpsTest,
    ::testing::Values(BurstCase{"LoopIteration", PostedFrom::LoopIteration, true},
                      BurstCase{"IdlePass", PostedFrom::IdlePass, true},
                      BurstCase{"OtherThread", PostedFrom::OtherThread, false}),
    [](const ::testing::TestParamInfo<BurstCase>& info) { return std::string(info.param.name); });

}  // namespace
