/*
 * Formats and parses the numbers and texts that the tables and edits show. NumberToString first
 * looks for a sentinel in the table and otherwise calls FormatNumber, which gets rounded digits
 * and a point position from HelperDecimalDigits and lays them out in fixed or exponent notation.
 * The parsers trim their input first and report through a return code beside the value. The
 * printf-style functions all end in FormatTextV.
 */
#include "labeltool/engine/common_helpers.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "labeltool/engine/engine_strings.h"

namespace {

struct HelperSentinel {
    double value;
    int stringId;  // 0: empty text
};

// IsNoValue and NoValueText both search this table by exact comparison. A sentinel missing here
// would be shown as an ordinary number, as kNoTime is.
constexpr HelperSentinel kHelperSentinels[] = {
    {kNoValue, 0},          {kCannotCalculate, 304}, {kUnknownLabel, 305}, {kCannotMakeContour, 306},
    {kEmptyContour, 307},   {kBlockNotAdded, 568},   {kEdgeNotAdded, 569},
};

// Significant digits of |value| rounded to `n` digits, without trailing
// zeros, and the position of the decimal point: |value| = 0.digits x 10^point.
void HelperDecimalDigits(double value, int n, std::string& digits, int& point) {
    char buffer[64];
    // The "e" form does the rounding and always puts one digit before the point. For 2500 and n =
    // 5 it gives "2.5000e+03": the digits become "25" and the point 3 + 1 = 4, that is 0.25 x
    // 10^4.
    std::snprintf(buffer, sizeof buffer, "%.*e", n - 1, std::fabs(value));
    digits.clear();
    const char* p = buffer;
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') digits.push_back(*p);
    }
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    // Zero loses all its digits above; "0" with the point after it makes FormatNumber write "0".
    if (digits.empty()) {
        digits = "0";
        point = 1;
    } else {
        point = exponent + 1;
    }
}

std::string HelperTrim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool HelperOnlyBlanks(const char* p) {
    for (; *p != '\0'; ++p) {
        if (*p != ' ' && *p != '\t') return false;
    }
    return true;
}

}  // namespace

bool IsNoValue(double value) {
    for (const auto& s : kHelperSentinels) {
        if (value == s.value) return true;
    }
    return false;
}

std::string NoValueText(double value) {
    for (const auto& s : kHelperSentinels) {
        if (value == s.value) return s.stringId == 0 ? std::string() : TgdString(s.stringId);
    }
    return {};
}

std::string FormatNumber(double value) {
    constexpr std::size_t kMaxChars = 14;
    if (!std::isfinite(value)) return std::string(kMaxChars, '*');
    const bool negative = value < 0;
    std::string digits;
    int d = 0;
    for (int n = 5;;) {
        HelperDecimalDigits(value, n, digits, d);
        // The difference d - k limits the decimals to eight. 0.00001 has d = -4 and k = 1 and
        // stays fixed, while 0.000012346 with k = 5 would need nine and becomes "1.2346e-5".
        const int k = static_cast<int>(digits.size());
        // Fixed notation.
        if (d >= -4 && d <= 8 && d - k >= -8 && d - k <= 7) {
            std::string text = negative ? "-" : "";
            if (d <= 0) {
                text += "0.";
                text.append(static_cast<std::size_t>(-d), '0');
                text += digits;
            } else {
                // Places beyond the rounded digits are filled with zeros: 1234567 has the digits
                // 12346 and d = 7, and is written "1234600".
                for (int i = 0; i < d; ++i) text.push_back(i < k ? digits[i] : '0');
                if (k > d) {
                    text.push_back('.');
                    text.append(digits, static_cast<std::size_t>(d), std::string::npos);
                }
            }
            if (text.size() <= kMaxChars) return text;
        }
        // Exponent notation.
        const int shown = d - 1;
        // The sum below counts a minus sign, the k digits, then point, "e" and exponent sign as 3,
        // and the exponent's own digits.
        const int e = std::abs(shown) <= 9 ? 1 : std::abs(shown) <= 99 ? 2 : 3;
        if ((negative ? 1 : 0) + k + 3 + e <= static_cast<int>(kMaxChars)) {
            char exponent[16];
            std::snprintf(exponent, sizeof exponent, "%+02d", shown);
            std::string text = negative ? "-" : "";
            text.push_back(digits[0]);
            text.push_back('.');
            text.append(digits, 1, std::string::npos);
            text += 'e';
            text += exponent;
            return text;
        }
        if (k <= 1) return std::string(kMaxChars, '*');
        n = k - 1;
    }
}

std::string NumberToString(double value) {
    return IsNoValue(value) ? NoValueText(value) : FormatNumber(value);
}

int ParseDouble(const std::string& input, double& value) {
    std::string text = HelperTrim(input);
    if (text.empty()) {
        value = 0;
        return 0;
    }
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() && HelperOnlyBlanks(end)) return 1;
    // Only the comma where reading stopped is replaced, and only once: "2,5" stops after 2 and is
    // read again as 2.5, while "1,2,3" ends with -1 and value 1.2.
    if (*end == ',') {
        text[static_cast<std::size_t>(end - text.c_str())] = '.';
        value = std::strtod(text.c_str(), &end);
        if (end != text.c_str() && HelperOnlyBlanks(end)) return 1;
    }
    return -1;
}

int ParseInt(const std::string& input, int& value) {
    const std::string text = HelperTrim(input);
    if (text.empty()) return 0;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), nullptr, 10);
    // Clamped before the cast, since long can be wider than int and a plain cast would change the
    // number.
    value = static_cast<int>(std::clamp<long>(parsed, INT_MIN, INT_MAX));
    // A zero is believed only from the exact text "0"; "abc", but also "00", sets value to 0 and
    // returns 0.
    if (value == 0 && text != "0") return 0;
    return 1;
}

std::string FormatTextV(const char* format, va_list args) {
    va_list copy;
    // The first vsnprintf only measures and uses up its argument list, so it works on a copy and
    // the second pass gets the original.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    // The extra byte in the size is for the closing null, which falls on the string's own
    // terminator.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

std::string FormatResourceString(int id, ...) {
    va_list args;
    va_start(args, id);
    // The arguments must match the placeholders of the string-table text; the compiler cannot
    // check them here as it does for FormatText.
    std::string text = FormatTextV(TgdString(id), args);
    va_end(args);
    return text;
}

std::string GetTextLine(const std::string& text, int n) {
    if (n < 0) return {};
    std::size_t begin = 0;
    for (int line = 0; line < n; ++line) {
        const std::size_t next = text.find('\n', begin);
        if (next == std::string::npos) return {};
        begin = next + 1;
    }
    const std::size_t end = text.find('\n', begin);
    // A text ending in '\n' has an empty last line: begin then equals the size, which substr
    // accepts.
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}
