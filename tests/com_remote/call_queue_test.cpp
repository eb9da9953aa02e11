#include "platform/com/remote/call_queue.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// Stands in for the GUI thread's event loop: posted tasks wait until the
// test (or a running task, "pumping messages") runs them.
class FakeEventLoop {
  public:
    Remote::Poster Poster() {
        return [this](std::function<void()> task) { m_tasks.push_back(std::move(task)); };
    }
    // Runs tasks until none is left, as a message pump does.
    void PumpUntilIdle() {
        while (!m_tasks.empty()) {
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            task();
        }
    }

  private:
    std::deque<std::function<void()>> m_tasks;
};

TEST(RemoteCallQueue, ACallThatPumpsTheEventLoopLetsNoOtherCallIn) {
    FakeEventLoop loop;
    auto queue = Remote::CallQueue::Create(loop.Poster());
    std::vector<std::string> log;
    queue->Push([&] {
        log.push_back("solve begins");
        // A synchronous solve pumps messages: the user's events run, the
        // other client's Close does not.
        queue->Push([&] { log.push_back("other client's Close"); });
        loop.PumpUntilIdle();
        EXPECT_TRUE(queue->IsRunning());
        log.push_back("solve ends");
    });
    loop.PumpUntilIdle();
    const std::vector<std::string> expected = {"solve begins", "solve ends",
                                               "other client's Close"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(queue->IsRunning());
}

TEST(RemoteCallQueue, CallsRunOneAtATimeInTheirOrder) {
    struct Row {
        const char* name;
        bool ownThread;
    } rows[] = {{"on the event loop", false}, {"on its own thread", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeEventLoop loop;
        std::vector<int> order;
        std::mutex mutex;
        std::condition_variable done;
        int running = 0, most = 0;
        {
            auto queue =
                Remote::CallQueue::Create(row.ownThread ? Remote::Poster() : loop.Poster());
            for (int i = 0; i < 20; ++i) {
                queue->Push([&, i] {
                    std::lock_guard lock(mutex);
                    most = std::max(most, ++running);
                    order.push_back(i);
                    --running;
                    done.notify_all();
                });
            }
            if (!row.ownThread) loop.PumpUntilIdle();
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return order.size() == 20; });
        }
        EXPECT_EQ(most, 1);
        for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    }
}

}  // namespace

namespace {

// The serving loop hands over what it read: run at once when the queue is
// idle, queued behind a running or waiting call otherwise, in their order.
TEST(RemoteCallQueue, ACallReadByTheLoopRunsAtOnceOnlyWhenTheQueueIsIdle) {
    struct Row {
        const char* name;
        bool queuedFirst;      // a call was pushed (not yet run) before
        bool insideRunning;    // handed over inside a running call
        bool runsAtOnce;
        std::vector<std::string> order;
    } rows[] = {
        {"idle", false, false, true, {"read"}},
        {"a call waits", true, false, false, {"queued", "read"}},
        {"inside a running call", false, true, false, {"running", "read"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeEventLoop loop;
        auto queue = Remote::CallQueue::Create(loop.Poster());
        std::vector<std::string> log;
        bool ranAtOnce = false;
        const auto handOver = [&] {
            queue->RunNowOrPush([&] { log.push_back("read"); });
            ranAtOnce = !log.empty() && log.back() == "read";
        };
        if (row.queuedFirst) queue->Push([&] { log.push_back("queued"); });
        if (row.insideRunning) {
            queue->Push([&] {
                handOver();
                log.push_back("running");
            });
            loop.PumpUntilIdle();
        } else {
            handOver();
            loop.PumpUntilIdle();
        }
        EXPECT_EQ(ranAtOnce, row.runsAtOnce);
        EXPECT_EQ(log, row.order);
        EXPECT_FALSE(queue->IsRunning());
    }
}

}  // namespace
