#pragma once
// GUID: the 128-bit identity of interfaces (IID) and classes (CLSID).
// The value is the standard 16-byte layout: Data1 (32 bits), Data2 and
// Data3 (16 bits each), Data4 (8 bytes). In files and messages it travels as
// 16 little-endian bytes (GuidToBytes / GuidFromBytes); in the registry and
// in texts as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    // Field by field, Data4 bytewise: a total order fit for map keys.
    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    friend constexpr std::strong_ordering operator<=>(const GUID& a, const GUID& b) {
        if (auto c = a.Data1 <=> b.Data1; c != 0) return c;
        if (auto c = a.Data2 <=> b.Data2; c != 0) return c;
        if (auto c = a.Data3 <=> b.Data3; c != 0) return c;
        for (int i = 0; i < 8; ++i) {
            if (auto c = a.Data4[i] <=> b.Data4[i]; c != 0) return c;
        }
        return std::strong_ordering::equal;
    }
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;

constexpr bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
constexpr bool IsEqualIID(const IID& a, const IID& b) { return a == b; }
constexpr bool IsEqualCLSID(const CLSID& a, const CLSID& b) { return a == b; }

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hexadecimal digits.
std::string GuidToString(const GUID& guid);

// Reads the 38-character braced form, or the same 36 characters without the
// braces; hexadecimal digits of either case. Anything else (wrong length,
// a misplaced hyphen, a non-digit, one brace only) gives false and leaves
// *out untouched.
bool GuidFromString(std::string_view text, GUID* out);

// The 16-byte file and wire form: Data1, Data2, Data3 little-endian, then Data4.
constexpr std::size_t kGuidByteSize = 16;
void GuidToBytes(const GUID& guid, std::uint8_t out[kGuidByteSize]);
GUID GuidFromBytes(const std::uint8_t in[kGuidByteSize]);

template <>
struct std::hash<GUID> {
    std::size_t operator()(const GUID& g) const noexcept {
        std::uint64_t h = (std::uint64_t{g.Data1} << 32) ^ (std::uint64_t{g.Data2} << 16) ^ g.Data3;
        for (std::uint8_t b : g.Data4) h = h * 1099511628211ull ^ b;
        return static_cast<std::size_t>(h);
    }
};
