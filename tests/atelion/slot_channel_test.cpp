// The slot channel's reader hands every line that arrives, in order, and
// its work grows with the bytes that arrive, not with the square of the
// lines waiting at once: a study that sends a slot a flood of lines must not
// keep it busy for minutes. Work is counted by the reader itself (bytes
// received, looked through, cut out and moved), so the bounds below hold on
// any machine, however loaded.

#include "study/atelion/slot_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Pair {
    Pair() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) fds[0] = fds[1] = -1;
    }
    ~Pair() {
        for (int& fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void CloseWriter() {
        ::close(fds[1]);
        fds[1] = -1;
    }
    int fds[2];
};

bool WriteAll(int fd, const std::string& bytes, std::size_t chunk) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t n = std::min(chunk, bytes.size() - at);
        const ssize_t sent = ::send(fd, bytes.data() + at, n, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        at += static_cast<std::size_t>(sent);
    }
    return true;
}

enum class Reader { Next, Take };

struct Outcome {
    std::vector<std::string> lines;
    std::uint64_t handled = 0;
};

// Sends `bytes` from a writer thread in pieces of `chunk` bytes, closes,
// and reads everything on this side with Next or Take until the channel
// reports its end.
Outcome Exchange(const std::string& bytes, std::size_t chunk, Reader reader) {
    Pair pair;
    Outcome out;
    if (pair.fds[0] < 0) {
        ADD_FAILURE() << "no socket pair";
        return out;
    }
    std::thread writer([&] {
        EXPECT_TRUE(WriteAll(pair.fds[1], bytes, chunk));
        pair.CloseWriter();
    });
    Atelion::SlotChannel channel(pair.fds[0]);
    if (reader == Reader::Next) {
        std::string line;
        while (channel.Next(&line, -1)) out.lines.push_back(line);
    } else {
        while (channel.Take(&out.lines)) Atelion::WaitReadable({pair.fds[0]});
    }
    writer.join();
    out.handled = channel.BytesHandled();
    return out;
}

std::string Lines(const std::string& line, std::size_t count) {
    std::string bytes;
    bytes.reserve((line.size() + 1) * count);
    for (std::size_t i = 0; i < count; ++i) bytes += line + "\n";
    return bytes;
}

struct ShapeRow {
    const char* name;
    std::string bytes;
    std::size_t chunk;
    std::vector<std::string> expected;
};

TEST(SlotChannelReader, HandsEveryLineInOrderWhateverThePieces) {
    const std::string longLine(100000, 'x');
    const ShapeRow rows[] = {
        {"two lines at once", "POINT\ta\tb\nQUIT\n", 4096, {"POINT\ta\tb", "QUIT"}},
        {"one byte at a time", "OBJECT\tf\nWITHDRAW\n", 1, {"OBJECT\tf", "WITHDRAW"}},
        {"an unfinished last line is not a line", "DONE\nREA", 2, {"DONE"}},
        {"empty lines are lines", "\n\nX\n", 1, {"", "", "X"}},
        {"a long line in small pieces", longLine + "\nEND\n", 7, {longLine, "END"}},
    };
    for (const Reader reader : {Reader::Next, Reader::Take}) {
        for (const ShapeRow& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (reader == Reader::Next ? " (Next)" : " (Take)"));
            const Outcome out = Exchange(row.bytes, row.chunk, reader);
            EXPECT_EQ(out.lines, row.expected);
            EXPECT_LE(out.handled, 4 * row.bytes.size());
        }
    }
}

// 200,000 waiting lines cost the reader no more per byte than 1,000 do.
// A reader that searched or moved the waiting lines again for each line
// taken (as a front erase or a copy of the rest does) handles about n/2
// times each byte and fails both bounds by far.
TEST(SlotChannelReader, ManyWaitingLinesCostInProportionToTheirBytes) {
    for (const Reader reader : {Reader::Next, Reader::Take}) {
        SCOPED_TRACE(reader == Reader::Next ? "Next" : "Take");
        const std::string few = Lines("WITHDRAW", 1000);
        const std::string many = Lines("WITHDRAW", 200000);
        const Outcome small = Exchange(few, 1 << 16, reader);
        const Outcome large = Exchange(many, 1 << 16, reader);
        ASSERT_EQ(small.lines.size(), 1000u);
        ASSERT_EQ(large.lines.size(), 200000u);
        EXPECT_EQ(large.lines.front(), "WITHDRAW");
        EXPECT_EQ(large.lines.back(), "WITHDRAW");
        EXPECT_LE(large.handled, 4 * many.size());
        const double perByteSmall = static_cast<double>(small.handled) / few.size();
        const double perByteLarge = static_cast<double>(large.handled) / many.size();
        EXPECT_LE(perByteLarge, 1.5 * perByteSmall);
    }
}

// A line longer than any message ends the channel with an error instead of
// being held: the reader stops receiving one chunk past the limit, however
// much the peer offers (16 MiB below), and the lines before it are given.
// A line of exactly the limit is still a message.
TEST(SlotChannelReader, ALineLongerThanAnyMessageEndsTheChannel) {
    const std::size_t limit = Atelion::kSlotMaxLineBytes;
    const std::string flood(16u << 20, 'O');
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> expected;
        bool error;
    } rows[] = {
        {"a line of the limit",
         std::string(limit, 'x') + "\nQUIT\n",
         {std::string(limit, 'x'), "QUIT"},
         false},
        {"one byte more, ended",
         "READY\n" + std::string(limit + 1, 'x') + "\nQUIT\n",
         {"READY"},
         true},
        {"16 MiB without a line end", "READY\n" + flood, {"READY"}, true},
        {"16 MiB, then a line end", "DONE\n" + flood + "\nQUIT\n", {"DONE"}, true},
    };
    for (const Reader reader : {Reader::Next, Reader::Take}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (reader == Reader::Next ? " (Next)" : " (Take)"));
            Pair pair;
            ASSERT_GE(pair.fds[0], 0);
            // The peer writes until it is done or the reader has gone.
            std::thread writer([&] {
                for (std::size_t at = 0; at < row.bytes.size();) {
                    const ssize_t sent =
                        ::send(pair.fds[1], row.bytes.data() + at,
                               std::min<std::size_t>(1 << 16, row.bytes.size() - at), MSG_NOSIGNAL);
                    if (sent <= 0) break;
                    at += static_cast<std::size_t>(sent);
                }
                ::shutdown(pair.fds[1], SHUT_WR);
            });
            Atelion::SlotChannel channel(pair.fds[0]);
            std::vector<std::string> lines;
            if (reader == Reader::Next) {
                std::string line;
                while (channel.Next(&line, -1)) lines.push_back(line);
            } else {
                while (channel.Take(&lines)) Atelion::WaitReadable({pair.fds[0]});
            }
            // The reader has stopped reading: its end goes, so the writer
            // ends too.
            ::shutdown(pair.fds[0], SHUT_RDWR);
            writer.join();
            EXPECT_EQ(lines, row.expected);
            if (row.error) {
                EXPECT_NE(channel.Error().find("A line of more than " + std::to_string(limit)),
                          std::string::npos)
                    << channel.Error();
                // Received once, looked through once, at most one chunk of
                // 4 KiB beyond the limit after the lines before it.
                EXPECT_LE(channel.BytesHandled(), 4 * (limit + 4096 + 64));
            } else {
                EXPECT_EQ(channel.Error(), "");
            }
        }
    }
}

}  // namespace
