/*
 * Reads bytes one at a time through a single loop; the fixed-size readers drop its count and hand
 * back the stream instead.
 */
#include "base/stream_read.h"

#include <istream>

std::size_t StreamReadBytes(std::istream& in, std::span<std::uint8_t> dest) {
    std::size_t count = 0;
    // Stops at a full buffer before another get, so the following byte stays in the stream.
    while (count < dest.size() && in) {
        const std::istream::int_type c = in.get();
        if (c == std::istream::traits_type::eof()) break;
        dest[count++] = static_cast<std::uint8_t>(std::istream::traits_type::to_char_type(c));
    }
    return count;
}

std::istream& StreamReadBytes18(std::istream& in, std::array<std::uint8_t, 18>& dest) {
    StreamReadBytes(in, dest);
    return in;
}

std::istream& StreamReadBytes20(std::istream& in, std::array<std::uint8_t, 20>& dest) {
    StreamReadBytes(in, dest);
    return in;
}
