#pragma once
// The fixed-width base types the platform's functions are written with. They
// keep the widths of the 32-bit system the files were written on: a LONG or a
// DWORD is 32 bits here too, never the host's `long`.

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
