/*
 * Feeds the stream readers from in-memory streams of consecutive byte values, so a byte in the
 * destination reveals which source position it came from. The fixed-size readers return the
 * stream, whose state tells success from a short record, while StreamReadBytes returns the number
 * of bytes stored.
 */
#include "base/stream_read.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Values wrap at 256 through the cast: 18 bytes from 0x70 run up to 0x81 and so cross 0x7F.
std::string CountingBytes(int count, int first) {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(first + i));
    return s;
}

TEST(StreamReadTest, ReadsWholeRecordsInOrder) {
    // An 18-byte header followed by a 20-byte point; bytes above 0x7F must
    // come back unchanged.
    std::istringstream in(CountingBytes(18, 0x70) + CountingBytes(20, 0xF0 - 256));
    std::array<std::uint8_t, 18> header{};
    std::array<std::uint8_t, 20> point{};
    EXPECT_TRUE(StreamReadBytes18(in, header));
    EXPECT_TRUE(StreamReadBytes20(in, point));
    for (std::size_t i = 0; i < header.size(); ++i) EXPECT_EQ(header[i], 0x70 + i);
    // The mask follows the wrap: at i = 16 the sum is 0x100 and the stored byte is 0x00.
    for (std::size_t i = 0; i < point.size(); ++i) EXPECT_EQ(point[i], (0xF0 + i) & 0xFF);
}

struct TruncatedRow {
    const char* name;
    int available;
};

const TruncatedRow kTruncatedRows[] = {
    {"empty_stream", 0},
    {"one_byte", 1},
    {"one_short", 19},
};

TEST(StreamReadTest, ShortStreamStopsAndLeavesTheRestAlone) {
    for (const TruncatedRow& row : kTruncatedRows) {
        SCOPED_TRACE(row.name);
        std::istringstream in(CountingBytes(row.available, 1));
        std::array<std::uint8_t, 20> dest;
        // 0xAA lies outside the values 1 to 19 the streams supply, so an untouched element can't
        // pass for a read one.
        dest.fill(0xAA);
        std::istream& result = StreamReadBytes20(in, dest);
        EXPECT_EQ(&result, &in);
        EXPECT_FALSE(in);  // the caller sees the short record
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(dest[static_cast<std::size_t>(i)], i < row.available ? i + 1 : 0xAA) << i;
        }
    }
}

TEST(StreamReadTest, FailedStreamReadsNothing) {
    std::istringstream in(CountingBytes(30, 1));
    in.setstate(std::ios::failbit);
    std::array<std::uint8_t, 18> dest;
    dest.fill(0x55);
    StreamReadBytes18(in, dest);
    for (std::uint8_t b : dest) EXPECT_EQ(b, 0x55);
    EXPECT_EQ(StreamReadBytes(in, dest), 0u);
}

TEST(StreamReadTest, GenericReadReportsTheCount) {
    std::istringstream in(CountingBytes(5, 10));
    std::array<std::uint8_t, 8> dest{};
    EXPECT_EQ(StreamReadBytes(in, std::span<std::uint8_t>(dest).first(3)), 3u);
    EXPECT_TRUE(in);
    // The first call consumed 10, 11 and 12, leaving 13 and 14 for a request of eight.
    EXPECT_EQ(StreamReadBytes(in, dest), 2u);
    EXPECT_EQ(dest[0], 13);
    EXPECT_EQ(dest[1], 14);
}

}  // namespace
