#include "platform/com/remote/brief_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A connected pair of local sockets, closed with the test.
struct SocketPair {
    int fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fd), 0); }
    ~SocketPair() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;
    void Send() const { ASSERT_EQ(::send(fd[1], "x", 1, 0), 1); }
    void Drain() const {
        char c;
        ASSERT_EQ(::recv(fd[0], &c, 1, 0), 1);
    }
};

TEST(RemoteBriefWait, AMessageAlreadyThereIsFoundAtTheFirstLook) {
    SocketPair pair;
    Remote::BriefWait wait(30s, 1h);
    pair.Send();
    pollfd look{pair.fd[0], POLLIN, 0};
    EXPECT_EQ(wait.Look(&look, 1), 1);
    EXPECT_TRUE(look.revents & POLLIN);
}

TEST(RemoteBriefWait, AMessageSentDuringTheLookIsFound) {
    SocketPair pair;
    // A budget no machine runs out of while the other thread starts, and
    // the look kept up however busy the machine running the test is.
    Remote::BriefWait wait(30s, 1h);
    std::thread peer([&] {
        std::this_thread::sleep_for(2ms);
        pair.Send();
    });
    pollfd look{pair.fd[0], POLLIN, 0};
    EXPECT_EQ(wait.Look(&look, 1), 1);
    peer.join();
}

TEST(RemoteBriefWait, NothingComingEndsTheLookWithoutAMessage) {
    SocketPair pair;
    Remote::BriefWait wait(1us);
    pollfd look{pair.fd[0], POLLIN, 0};
    EXPECT_EQ(wait.Look(&look, 1), 0);
    EXPECT_EQ(look.revents, 0);
}

TEST(RemoteBriefWait, AfterALongWaitTheNextWaitSleepsAtOnceUntilAShortOneAgain) {
    SocketPair pair;
    Remote::BriefWait wait(50ms, 1h);
    pollfd look{pair.fd[0], POLLIN, 0};
    // The peer thinks for longer than the budget: the look runs out, the
    // caller blocks, and the message comes late.
    EXPECT_EQ(wait.Look(&look, 1), 0);
    std::this_thread::sleep_for(100ms);
    pair.Send();
    pair.Drain();
    wait.Ended();
    // The next wait does not look at all, even with a message there.
    pair.Send();
    look.revents = 0;
    EXPECT_EQ(wait.Look(&look, 1), 0);
    EXPECT_EQ(look.revents, 0);
    pair.Drain();
    wait.Ended();  // came at once: short again

    pair.Send();
    EXPECT_EQ(wait.Look(&look, 1), 1);
    pair.Drain();
    wait.Ended();
}

TEST(RemoteBriefWait, ALookThatGaveItsProcessorAwaySleepsAtOnce) {
    // This thread and a busy one on one processor: the look's first yield
    // runs the busy thread, and the look ends long before its budget.
    cpu_set_t one;
    CPU_ZERO(&one);
    ASSERT_EQ(::sched_getaffinity(0, sizeof one, &one), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &one)) ++cpu;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    cpu_set_t before;
    ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        ::sched_setaffinity(0, sizeof one, &one);
        while (!stop.load(std::memory_order_relaxed)) {
        }
    });
    SocketPair pair;
    Remote::BriefWait wait(1h);
    pollfd look{pair.fd[0], POLLIN, 0};
    EXPECT_EQ(wait.Look(&look, 1), 0);
    // And the next wait sleeps at once, a message there or not.
    pair.Send();
    EXPECT_EQ(wait.Look(&look, 1), 0);
    EXPECT_EQ(look.revents, 0);
    stop = true;
    busy.join();
    ::sched_setaffinity(0, sizeof before, &before);
}

}  // namespace
