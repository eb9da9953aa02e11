#pragma once
// Runs a reader on names that stand for FIFOs without letting it hang the
// suite. A reader that opens a FIFO for reading waits for a writer; should
// the reader still run after the watchdog's deadline, every FIFO given is
// opened for writing and closed again, again and again until the reader
// returns. A reader waiting on one then sees its end and returns, so a
// reader that waits fails its test instead of hanging it.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace test_support {

// Runs `read` and answers whether the watchdog had to open one of `fifos`
// for writing (that is, whether the reader waited on one). The deadline is
// far beyond what a refusal takes: it bounds a hang, it times nothing.
template <class Read>
bool ReaderWaitedOnFifo(const std::vector<std::string>& fifos, Read&& read) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool poked = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> hold(lock);
        if (changed.wait_for(hold, std::chrono::seconds(10), [&] { return done; })) return;
        while (!done) {
            for (const std::string& fifo : fifos) {
                const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    poked = true;
                    ::close(fd);
                }
            }
            changed.wait_for(hold, std::chrono::milliseconds(50), [&] { return done; });
        }
    });
    std::forward<Read>(read)();
    {
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    return poked;
}

}  // namespace test_support
