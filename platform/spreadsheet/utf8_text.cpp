/*
 * Checks UTF-8 by decoding: Utf8CharLength measures and validates one character, and IsUtf8Text
 * steps through the text by those lengths until the end or the first 0.
 */
#include "platform/spreadsheet/utf8_text.h"

#include <cstdint>

namespace Spreadsheet {

// Answers 0 for a malformed or cut-off character; `at` must lie inside the text.
std::size_t Utf8CharLength(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return 1;
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (at + extra >= text.size()) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto d = static_cast<unsigned char>(text[at + k]);
        if ((d & 0xC0) != 0x80) return 0;
        code = (code << 6) | (d & 0x3F);
    }
    static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    // Refuses surrogates, values above 0x10FFFF and overlong forms: the bytes C1 81 decode to
    // 0x41, below the 0x80 that two bytes require.
    if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return extra + 1;
}

bool IsUtf8Text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8CharLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

}  // namespace Spreadsheet
