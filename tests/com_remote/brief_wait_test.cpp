#include "platform/com/remote/brief_wait.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
    Remote::BriefWait wait;
    pair.Send();
    pollfd look{pair.fd[0], POLLIN, 0};
    EXPECT_EQ(wait.Look(&look, 1), 1);
    EXPECT_TRUE(look.revents & POLLIN);
}

TEST(RemoteBriefWait, AMessageSentDuringTheLookIsFound) {
    SocketPair pair;
    // A budget no machine runs out of while the other thread starts.
    Remote::BriefWait wait(30s);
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
    Remote::BriefWait wait(50ms);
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

}  // namespace
