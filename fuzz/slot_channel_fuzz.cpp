// A worker slot's channel as a hostile study could feed it: the first byte
// chooses how the bytes arrive (its low three bits the size of each piece,
// bit 3 the reader: Next, else Take), the rest is what the study sends, then
// the study closes its end. The reader must hand every complete line, in
// order, and no more; report the end; and handle each byte a bounded number
// of times however the bytes were split, so that no flood of lines keeps a
// slot busy for longer than the bytes take to arrive.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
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
    Atelion::SlotChannel channel(ends.fds[0]);
    std::vector<std::string> got;
    std::size_t owed = 0;  // complete lines sent and not yet read
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        // Each piece is read before the next is sent, so the socket never
        // fills and this one thread never waits for itself.
        if (::send(ends.fds[1], bytes.data() + at, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n))
            fuzz::Fault("the study's end could not send");
        for (std::size_t i = at; i < at + n; ++i) owed += bytes[i] == '\n';
        if (next) {
            // Next waits for a line: asked only when one is owed.
            for (; owed > 0; --owed) {
                std::string line;
                if (!channel.Next(&line, -1)) fuzz::Fault("Next ended with a line owed");
                got.push_back(line);
            }
        } else {
            const std::size_t before = got.size();
            if (!channel.Take(&got)) fuzz::Fault("Take saw an end that did not come");
            if (got.size() - before != owed) fuzz::Fault("Take left a complete line behind");
            owed = 0;
        }
    }
    ::close(ends.fds[1]);
    ends.fds[1] = -1;
    std::string line;
    if (next ? channel.Next(&line, -1) : channel.Take(&got))
        fuzz::Fault("the end of the stream was not seen");
    if (got != expected) fuzz::Fault("the lines read are not the lines sent");
    if (channel.BytesHandled() > 4 * bytes.size())
        fuzz::Fault("the reader handled " + std::to_string(channel.BytesHandled()) +
                    " bytes for " + std::to_string(bytes.size()) + " received");
    return 0;
}
