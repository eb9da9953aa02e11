/*
 * Turns wizard answers into C++ literals, escaping texts byte by byte and reading numbers before
 * writing them anew, with standard functions that ignore the locale.
 */
#include "study/sondara/cpp_text.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace sondara {

std::string CppStringLiteral(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // As a signed char, a UTF-8 byte would be negative and be escaped like a control byte.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7F) {
            out.push_back('\\');
            // Three bits go into each digit: a newline, 0x0A, becomes \012.
            out.push_back(static_cast<char>('0' + ((byte >> 6) & 7)));
            out.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
            out.push_back(static_cast<char>('0' + (byte & 7)));
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
    return out;
}

std::string CppDoubleLiteral(std::string_view text, std::string_view what) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that doesn't fit, so "12abc" fails on end; "inf"
    // parses and is caught by isfinite.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        throw std::invalid_argument(std::string(what) + ": '" + std::string(text) +
                                    "' is not a number");
    }
    char buffer[64];
    // Gives the shortest text that reads back the same: "1e3" becomes 1000, then 1000.0 below.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string literal(buffer, result.ptr);
    // "1" and "1e+20" would read as an int or stay ambiguous to a reader:
    // a double literal carries a point or an exponent.
    if (literal.find_first_of(".e") == std::string::npos) literal += ".0";
    return literal;
}

}  // namespace sondara
