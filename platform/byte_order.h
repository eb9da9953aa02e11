#pragma once
// Little-endian byte runs: the order of every number in the program's files,
// GUID bytes and registry values, assembled byte by byte whatever the host's
// own order.

#include <cstddef>
#include <cstdint>

// Stores the low `bytes` bytes (at most 8) of `value` at `out`, least
// significant first.
inline void StoreLittleEndian(std::uint8_t* out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The number whose `bytes` bytes (at most 8) stand at `in`, least
// significant first.
inline std::uint64_t LoadLittleEndian(const std::uint8_t* in, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t{in[i]} << (8 * i);
    return value;
}
