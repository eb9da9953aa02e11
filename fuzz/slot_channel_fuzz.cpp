// A worker slot's channel as a hostile study could feed it: the first byte
// chooses how the bytes arrive (its low three bits the size of each piece
// sent, bit 3 the reader: Next, else Take), the rest is what the study
// sends, then the study closes its end. The reader must hand every complete line, in
// order, and no more; report the end; and handle each byte a bounded number
// of times however the bytes were split, so that no flood of lines keeps a
// slot busy for longer than the bytes take to arrive.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "study/atelion/slot_channel.h"

namespace {

constexpr std::size_t kPieces[] = {1, 2, 3, 5, 8, 13, 64, 4096};

struct Ends {
    Ends() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            fuzz::Fault("no socket pair");
    }
    ~Ends() {
        for (const int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    int fds[2] = {-1, -1};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = kPieces[data[0] & 7];
    const bool next = (data[0] & 8) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // The lines the reader owes: the complete ones, in order.
    std::vector<std::string> expected;
    for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string::npos;
         start = end + 1)
        expected.push_back(bytes.substr(start, end - start));

    Ends ends;
    // The study's side sends from a thread of its own, piece by piece, and
    // closes its end; a reader that stopped reading would leave it blocked,
    // and the run would hang (a fault the fuzzer reports).
    std::thread study([&] {
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            if (::send(ends.fds[1], bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
                fuzz::Fault("the study's end could not send");
        }
        ::shutdown(ends.fds[1], SHUT_WR);
    });
    Atelion::SlotChannel channel(ends.fds[0]);
    std::vector<std::string> got;
    if (next) {
        for (std::string line; channel.Next(&line, -1);) got.push_back(line);
    } else {
        while (channel.Take(&got)) Atelion::WaitReadable({ends.fds[0]});
    }
    study.join();
    // Once the end was seen, nothing more comes.
    std::string line;
    if (next ? channel.Next(&line, -1) : channel.Take(&got))
        fuzz::Fault("the channel came back after its end");
    if (got != expected) fuzz::Fault("the lines read are not the lines sent");
    if (channel.BytesHandled() > 4 * bytes.size())
        fuzz::Fault("the reader handled " + std::to_string(channel.BytesHandled()) + " bytes for " +
                    std::to_string(bytes.size()) + " received");
    return 0;
}
