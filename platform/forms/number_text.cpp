/*
 * Converts between doubles and text in two forms: an invariant one with a point and no grouping,
 * and one that follows the separators of a NumberLocale. Writing goes through a string of
 * significant digits plus the decimal exponent of the first digit, which is rounded and laid out
 * as text without further floating-point arithmetic. Reading first copies the accepted characters
 * into a plain ASCII number and leaves the conversion to NumberTextRead. Val takes what it can
 * from the start of a text, while ParseUserNumber accepts the text as a whole or not at all.
 */
#include "platform/forms/number_text.h"

#include <QLocale>
#include <QString>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace Forms {

namespace {

// Appends one code point in one to four bytes, the first carrying the length and the top bits and
// each later one six more bits: 0xA0 becomes C2 A0. FormatNumber needs it for decimal separators
// outside ASCII.
void NumberTextAppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code points of a UTF-8 text; a byte that starts no valid sequence
// stands for itself (it then matches no separator or digit).
std::u32string NumberTextDecode(std::string_view text) {
    std::u32string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t c = extra == 3   ? (b & 0x07)
                     : extra == 2 ? (b & 0x0F)
                     : extra == 1 ? (b & 0x1F)
                                  : b;
        // The last continuation byte must lie inside the text, so a sequence cut off at the end is
        // not read past it.
        bool ok = i + extra < text.size();
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(text[i + k]);
            ok = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            // Only the first byte is given up; decoding resumes at the next one, so a valid
            // character after a stray lead byte is still found.
            out += b;
            ++i;
        } else {
            out += c;
            i += extra + 1;
        }
    }
    return out;
}

// Reads a plain ASCII number ("-12.5e3"); out-of-range values saturate to
// the largest finite value (or to 0 for an underflow).
double NumberTextRead(const std::string& ascii, bool* overflow = nullptr) {
    double value = 0;
    const char* begin = ascii.data();
    const char* end = begin + ascii.size();
    // from_chars ignores the process locale and takes no leading plus, which is why the callers
    // leave a plus sign out.
    const auto result = std::from_chars(begin, end, value);
    if (overflow != nullptr) *overflow = false;
    if (result.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow by the exponent's sign.
        const auto e = ascii.find_first_of("eE");
        // "1e-400" reads as 0 and "-1e400" as the most negative finite double; a number out of
        // range without an exponent counts as too large.
        const bool tiny = e != std::string::npos && e + 1 < ascii.size() && ascii[e + 1] == '-';
        if (tiny) return 0.0;
        if (overflow != nullptr) *overflow = true;
        const double big = std::numeric_limits<double>::max();
        return ascii.front() == '-' ? -big : big;
    }
    if (result.ec != std::errc()) return 0.0;
    return value;
}

bool NumberTextIsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The digits of |value| rounded to `significant` digits and the decimal
// exponent of the first one.
void NumberTextDigits(double value, int significant, std::string& digits, int& exponent) {
    char buffer[64];
    // 1234.5 at 15 digits prints as "1.23450000000000e+03", giving the digits "123450000000000"
    // and exponent 3. The sign is left to the callers, and the loop below skips the separator
    // because it is no digit.
    std::snprintf(buffer, sizeof buffer, "%.*e", significant - 1, std::fabs(value));
    digits.clear();
    const char* p = buffer;
    for (; *p != 0 && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += *p;
    exponent = *p == 'e' ? std::atoi(p + 1) : 0;
}

// Keeps the first `keep` digits of a digit string (the value
// 0.d1d2... x 10^(exponent + 1)), rounding halves away from zero as
// displays do; a carry out of the first digit raises the exponent. The
// digits are first taken to 15 significant ones, so 2.345 shows as 2.35
// although the double lies just below it.
void NumberTextRoundDigits(std::string& digits, int& exponent, int keep) {
    if (keep < 0) {
        digits.assign(0, '0');
        return;
    }
    // Only the first dropped digit decides, so a 5 rounds up whatever follows it.
    const bool up = static_cast<std::size_t>(keep) < digits.size() &&
                    digits[static_cast<std::size_t>(keep)] >= '5';
    // Cuts the string to `keep` digits, or pads it with zeros when it is shorter.
    digits.resize(static_cast<std::size_t>(keep), '0');
    if (!up) return;
    int i = keep - 1;
    for (; i >= 0; --i) {
        if (digits[static_cast<std::size_t>(i)] == '9') {
            digits[static_cast<std::size_t>(i)] = '0';
        } else {
            ++digits[static_cast<std::size_t>(i)];
            break;
        }
    }
    // The carry ran through all the kept digits: "996" kept to 2 becomes "00", then "100", and is
    // cut to "10" with the exponent one higher. With `keep` 0 the new 1 is the only digit and
    // stays.
    if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++exponent;
        if (keep > 0) digits.pop_back();
    }
}

}  // namespace

NumberLocale NumberLocaleOf(std::string_view name) {
    NumberLocale out;
    if (name.empty() || name == "C" || name == "POSIX") return out;
    std::string base(name);
    // Drops the encoding and modifier, so "de_DE.UTF-8" is looked up as "de_DE".
    const auto dot = base.find_first_of(".@");
    if (dot != std::string::npos) base.resize(dot);
    const QLocale locale(QString::fromStdString(base));
    // An unknown name makes the toolkit answer the C locale.
    if (locale.language() == QLocale::C) return out;
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // Only the first code point of a separator is kept; an empty one leaves the default in place.
    if (!decimal.isEmpty()) out.decimal = decimal.toUcs4().front();
    if (!group.isEmpty()) out.group = group.toUcs4().front();
    return out;
}

NumberLocale UserNumberLocale() {
    // The POSIX order of precedence. An empty variable counts as unset, but the first one with a
    // value decides even if its locale is unknown, and the defaults then apply.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != 0) return NumberLocaleOf(value);
    }
    return NumberLocale{};
}

namespace {

// Lays out significant digits (trailing zeros already dropped) and the
// decimal exponent of the first one in the invariant form.
std::string NumberTextInvariantLayout(bool negative, const std::string& digits, int exponent) {
    std::string out = negative ? "-" : "";
    // Exponents from -4 to 14 are written out in full; beyond them digits "15" with exponent -5
    // give "1.5E-05".
    if (exponent < -4 || exponent >= 15) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + e;
    }
    if (exponent < 0)
        return out + "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    // With exponent 3 there are four integer digits, so "12345" becomes "1234.5" and "12" is
    // filled up to "1200".
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

}  // namespace

std::string InvariantNumberText(double value) {
    // Infinities and NaN are written as "0" too, and negative zero loses its sign.
    if (!std::isfinite(value) || value == 0) return "0";
    std::string digits;
    int exponent = 0;
    // Fifteen digits hide the rounding noise of binary fractions: 0.1 + 0.2 gives ".3", where
    // InvariantExactNumberText gives ".30000000000000004".
    NumberTextDigits(value, 15, digits, exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return NumberTextInvariantLayout(value < 0, digits, exponent);
}

std::string InvariantExactNumberText(double value) {
    if (!std::isfinite(value) || value == 0) return "0";
    // The shortest scientific text that reads back as the value, e.g.
    // "9.999999977777778e+19"; its digits and exponent are laid out anew.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    // atoi takes the signed exponent as it stands, "+19" as 19 and "-05" as -5.
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    return NumberTextInvariantLayout(value < 0, digits, exponent);
}

// Reads the longest number at the start and ignores the rest, so "12abc" is 12 and a text without
// a leading number is 0. The decimal separator is the point whatever the user's locale.
double Val(std::string_view text) {
    std::string clean;
    // Blanks go from the whole text, not just its ends, so "1 234" reads as 1234.
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
    std::size_t i = 0;
    std::string ascii;
    if (i < clean.size() && (clean[i] == '+' || clean[i] == '-')) {
        if (clean[i] == '-') ascii += '-';
        ++i;
    }
    bool anyDigit = false;
    while (i < clean.size() && clean[i] >= '0' && clean[i] <= '9') {
        ascii += clean[i++];
        anyDigit = true;
    }
    if (i < clean.size() && clean[i] == '.') {
        ascii += '.';
        ++i;
        while (i < clean.size() && clean[i] >= '0' && clean[i] <= '9') {
            ascii += clean[i++];
            anyDigit = true;
        }
    }
    if (!anyDigit) return 0.0;
    if (ascii.front() == '.' || (ascii.front() == '-' && ascii.size() > 1 && ascii[1] == '.'))
        ascii.insert(ascii.front() == '-' ? 1 : 0, "0");
    // With the point gone an exponent can follow directly: "5.e3" becomes "5e3".
    if (ascii.back() == '.') ascii.pop_back();
    // A d marks an exponent as well as an e and is written as e, so "1d3" is 1000.
    if (i < clean.size() &&
        (clean[i] == 'e' || clean[i] == 'E' || clean[i] == 'd' || clean[i] == 'D')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < clean.size() && (clean[j] == '+' || clean[j] == '-')) exponent += clean[j++];
        bool expDigit = false;
        while (j < clean.size() && clean[j] >= '0' && clean[j] <= '9') {
            exponent += clean[j++];
            expDigit = true;
        }
        // An exponent without digits is left out rather than spoiling the number: "2e+" reads as
        // 2.
        if (expDigit) ascii += exponent;
    }
    // The overflow flag isn't asked for, so a number too large comes back as the largest finite
    // value.
    return NumberTextRead(ascii);
}

std::optional<double> ParseUserNumber(std::string_view text, const NumberLocale& locale) {
    const std::u32string s = NumberTextDecode(text);
    std::size_t begin = 0, end = s.size();
    // 0xA0 is the no-break space.
    auto blank = [](char32_t c) { return c == U' ' || c == U'\t' || c == 0xA0; };
    while (begin < end && blank(s[begin])) ++begin;
    while (end > begin && blank(s[end - 1])) --end;
    std::string ascii;
    std::size_t i = begin;
    if (i < end && (s[i] == U'+' || s[i] == U'-')) {
        if (s[i] == U'-') ascii += '-';
        ++i;
    }
    bool anyDigit = false;
    // Group separators count only between integer digits.
    while (i < end) {
        // With "." for groups and "," for decimals, "1.234,5" becomes "1234.5". The size of the
        // groups isn't checked, so "1.2.3" reads as 123, but a separator with no digit after it
        // ends the integer part.
        if (NumberTextIsDigit(s[i])) {
            ascii += static_cast<char>(s[i]);
            anyDigit = true;
        } else if (s[i] == locale.group && locale.group != locale.decimal && anyDigit &&
                   i + 1 < end && NumberTextIsDigit(s[i + 1])) {
            // skipped
        } else {
            break;
        }
        ++i;
    }
    if (i < end && s[i] == locale.decimal) {
        ascii += '.';
        ++i;
        while (i < end && NumberTextIsDigit(s[i])) {
            ascii += static_cast<char>(s[i++]);
            anyDigit = true;
        }
    }
    if (!anyDigit) return std::nullopt;
    if (i < end && (s[i] == U'e' || s[i] == U'E')) {
        ascii += 'e';
        ++i;
        if (i < end && (s[i] == U'+' || s[i] == U'-')) ascii += static_cast<char>(s[i++]);
        bool expDigit = false;
        while (i < end && NumberTextIsDigit(s[i])) {
            ascii += static_cast<char>(s[i++]);
            expDigit = true;
        }
        // Unlike in Val, an exponent without digits refuses the whole text.
        if (!expDigit) return std::nullopt;
    }
    // Anything left before the trailing blanks refuses the text, so "12abc" is no number here.
    if (i != end) return std::nullopt;
    // Puts a zero before a leading point. A digit has been read by now, so a minus sign is
    // followed by at least one more character.
    if (ascii.front() == '.' || (ascii.front() == '-' && ascii[1] == '.'))
        ascii.insert(ascii.front() == '-' ? 1 : 0, "0");
    // Removes a point that no digit follows, at the end ("5.") or before an exponent ("5.e3").
    if (ascii.back() == '.')
        ascii.pop_back();
    else if (const auto dot = ascii.find(".e"); dot != std::string::npos)
        ascii.erase(dot, 1);
    bool overflow = false;
    const double value = NumberTextRead(ascii, &overflow);
    // Too large a number is refused, while one too small for a double is accepted as 0.
    if (overflow) return std::nullopt;
    return value;
}

// A pattern is one or more zeros, then optionally a point with zeros, then optionally e or E with
// a sign and zeros. Anything else, and a value that isn't finite, falls back to
// InvariantNumberText. For example 3.14159 in "00.00" gives "03.14", and 12345 in "0.00E+00" gives
// "1.23E+04".
std::string FormatNumber(double value, std::string_view pattern, const NumberLocale& locale) {
    // The pattern's parts: integer zeros, fraction zeros, exponent.
    std::size_t i = 0;
    int whole = 0, fraction = 0;
    while (i < pattern.size() && pattern[i] == '0') {
        ++whole;
        ++i;
    }
    if (i < pattern.size() && pattern[i] == '.') {
        ++i;
        while (i < pattern.size() && pattern[i] == '0') {
            ++fraction;
            ++i;
        }
    }
    char expLetter = 0;
    bool expAlwaysSign = false;
    int expDigits = 0;
    if (i < pattern.size() && (pattern[i] == 'e' || pattern[i] == 'E')) {
        expLetter = pattern[i++];
        if (i >= pattern.size() || (pattern[i] != '+' && pattern[i] != '-'))
            return InvariantNumberText(value);
        // A plus in the pattern shows the sign of every exponent, a minus only that of negative
        // ones.
        expAlwaysSign = pattern[i++] == '+';
        while (i < pattern.size() && pattern[i] == '0') {
            ++expDigits;
            ++i;
        }
        if (expDigits == 0) return InvariantNumberText(value);
    }
    if (whole == 0 || i != pattern.size() || !std::isfinite(value))
        return InvariantNumberText(value);

    std::string decimal;
    NumberTextAppendUtf8(decimal, locale.decimal);
    std::string intPart, fracPart, expPart;
    if (expLetter != 0) {
        std::string digits;
        int exponent = 0;
        NumberTextDigits(value, 15, digits, exponent);
        NumberTextRoundDigits(digits, exponent, whole + fraction);
        // Zero has no meaningful exponent; this value makes the one shown below come out as 0.
        if (value == 0) exponent = whole - 1;
        intPart = digits.substr(0, static_cast<std::size_t>(whole));
        fracPart = digits.substr(static_cast<std::size_t>(whole));
        // Each integer place beyond the first lowers the exponent by one: 12345 in "00.0E+0" has
        // exponent 4, shows 3 and gives "12.3E+3".
        const int shown = exponent - (whole - 1);
        std::string number = std::to_string(std::abs(shown));
        if (number.size() < static_cast<std::size_t>(expDigits))
            number.insert(0, static_cast<std::size_t>(expDigits) - number.size(), '0');
        expPart = std::string(1, expLetter) + (shown < 0 ? "-" : expAlwaysSign ? "+" : "") + number;
    } else {
        std::string digits;
        int exponent = 0;
        NumberTextDigits(value, 15, digits, exponent);
        if (value == 0) {
            digits = "0";
            exponent = 0;
        }
        // Counts the digits from the first significant one to the last place shown: 1234.5 with
        // one fraction place has exponent 3 and keeps 3 + 1 + 1 = 5.
        const int keep = exponent + 1 + fraction;
        if (keep <= 0) {
            // Below the last place shown: a half or more rounds up to it.
            const bool up = keep == 0 && digits[0] >= '5';
            // With one fraction place 0.06 keeps 0 digits and its 6 rounds up to a 1 with exponent
            // -1, shown as 0.1; 0.04 gives 0. A negative `keep` lies too far below the last place
            // to round up.
            digits = up ? "1" : "0";
            exponent = up ? -fraction : 0;
            if (!up) exponent = 0;
        } else {
            NumberTextRoundDigits(digits, exponent, keep);
        }
        // Place the digits around the point.
        std::string all = digits;
        int point = exponent + 1;  // digits before the point
        if (point <= 0) {
            // Supplies the zeros between the point and the first digit, plus one before the point:
            // 0.05 has the digit "5" and point -1, which becomes "005" with point 1, so "0" and
            // "05".
            all.insert(0, static_cast<std::size_t>(-point + 1), '0');
            point = 1;
        }
        // Restores zeros lost in a carry: 99.6 without a fraction rounds to "10" with three
        // integer places and is filled up to "100".
        if (static_cast<int>(all.size()) < point + fraction)
            all.append(static_cast<std::size_t>(point + fraction) - all.size(), '0');
        intPart = all.substr(0, static_cast<std::size_t>(point));
        fracPart = all.substr(static_cast<std::size_t>(point), static_cast<std::size_t>(fraction));
        while (intPart.size() > 1 && intPart[0] == '0') intPart.erase(0, 1);
        // The integer zeros of the pattern are a minimum width; a longer integer part is never
        // cut.
        if (intPart.size() < static_cast<std::size_t>(whole))
            intPart.insert(0, static_cast<std::size_t>(whole) - intPart.size(), '0');
    }
    // A value that rounds to zero shows no minus sign: -0.001 in "0.00" gives "0.00".
    const bool allZero = (intPart + fracPart).find_first_not_of('0') == std::string::npos;
    std::string out = value < 0 && !allZero ? "-" : "";
    out += intPart;
    // The separator appears only with fraction places, so the pattern "0." shows none.
    if (fraction > 0) out += decimal + fracPart;
    return out + expPart;
}

}  // namespace Forms
