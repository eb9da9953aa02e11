#pragma once
// Byte-by-byte reads of fixed-size records from a byte stream. A read stops
// early when the stream fails or ends; the bytes not read keep their old
// values and the stream's state tells the caller that the record is short.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>

// Reads up to dest.size() bytes; returns the number of bytes read.
std::size_t StreamReadBytes(std::istream& in, std::span<std::uint8_t> dest);

// Reads up to 18 bytes (a curve header record); returns the stream.
std::istream& StreamReadBytes18(std::istream& in, std::array<std::uint8_t, 18>& dest);

// Reads up to 20 bytes (a curve point record); returns the stream.
std::istream& StreamReadBytes20(std::istream& in, std::array<std::uint8_t, 20>& dest);
