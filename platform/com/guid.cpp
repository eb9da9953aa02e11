/*
 * Converts a GUID between the struct, its hyphenated text and its 16-byte form. Parsing checks
 * length, braces, hyphens and digits, and builds the value in a local before storing it. In the
 * byte form only the three integer fields have a byte order; Data4 is copied as it stands.
 */
#include "platform/com/guid.h"

#include <cstdio>

#include "platform/byte_order.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `digits` hexadecimal digits at `pos`; false on any non-digit.
bool ReadHex(std::string_view text, std::size_t pos, int digits, std::uint32_t* value) {
    std::uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        // There is no bounds check here: GuidFromString has already fixed the length at 36, and
        // its last read ends at index 35.
        const int d = HexValue(text[pos + static_cast<std::size_t>(i)]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    *value = v;
    return true;
}

}  // namespace

std::string GuidToString(const GUID& g) {
    // Braces, hyphens and 32 digits make 38 characters, and the terminator makes 39.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), static_cast<unsigned>(g.Data2),
                  static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

bool GuidFromString(std::string_view text, GUID* out) {
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}') return false;
        text = text.substr(1, 36);
    } else if (text.size() != 36) {
        return false;
    }
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
    GUID g{};
    std::uint32_t v = 0;
    if (!ReadHex(text, 0, 8, &v)) return false;
    g.Data1 = v;
    if (!ReadHex(text, 9, 4, &v)) return false;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!ReadHex(text, 14, 4, &v)) return false;
    g.Data3 = static_cast<std::uint16_t>(v);
    // Offsets of the Data4 digit pairs, which step over the hyphen at 23. In
    // 00020404-0000-0000-C000-000000000046 the first pair, C0, is at 19 and the last, 46, at 34.
    static constexpr std::size_t kBytePos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text, kBytePos[i], 2, &v)) return false;
        g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    // A null out makes the call a pure check of the text.
    if (out != nullptr) *out = g;
    return true;
}

void GuidToBytes(const GUID& g, std::uint8_t out[kGuidByteSize]) {
    // A Data1 of 0x00020404 is stored as 04 04 02 00.
    StoreLittleEndian(out, g.Data1, 4);
    StoreLittleEndian(out + 4, g.Data2, 2);
    StoreLittleEndian(out + 6, g.Data3, 2);
    for (int i = 0; i < 8; ++i) out[8 + i] = g.Data4[i];
}

GUID GuidFromBytes(const std::uint8_t in[kGuidByteSize]) {
    GUID g{};
    g.Data1 = static_cast<std::uint32_t>(LoadLittleEndian(in, 4));
    g.Data2 = static_cast<std::uint16_t>(LoadLittleEndian(in + 4, 2));
    g.Data3 = static_cast<std::uint16_t>(LoadLittleEndian(in + 6, 2));
    for (int i = 0; i < 8; ++i) g.Data4[i] = in[8 + i];
    return g;
}
