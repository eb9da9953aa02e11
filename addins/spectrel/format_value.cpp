/*
 * Fits a number into a limited room by trying precisions from the requested one downward. Each
 * round of FormatValue takes freshly rounded digits from SpectrelDigits, tries the plain form,
 * then the exponent form, and gives up a digit when neither fits. FormatAmplitude is the same
 * search with fixed settings.
 */
#include "addins/spectrel/format_value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The first `count` significant decimal digits of |value|, rounded, and the
// position of the decimal point (decimal exponent + 1).
void SpectrelDigits(double value, int count, std::string* digits, int* point) {
    char text[64];
    // Letting printf round also handles the carry: 9.996 with 3 digits prints as 1.00e+01, giving
    // digits 100 and point 2.
    std::snprintf(text, sizeof text, "%.*e", count - 1, std::fabs(value));
    digits->clear();
    const char* p = text;
    for (; *p != '\0' && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits->push_back(*p);
    *point = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
}

}  // namespace

std::string FormatValue(double value, int width, int digits) {
    const int room = std::abs(width);
    const bool negative = value < 0;
    if (!std::isfinite(value)) return std::string(static_cast<std::size_t>(room), '*');
    bool removeZeros = digits >= 0;
    int p = digits == 0 ? 6 : std::abs(digits);
    // The minus sign takes one character of the room, so the length tests below leave it out.
    const int r = room - (negative ? 1 : 0);
    for (;;) {
        std::string ds;
        int d = 1;
        SpectrelDigits(value, p, &ds, &d);
        int k = static_cast<int>(ds.size());
        while (k > 1 && ds[static_cast<std::size_t>(k) - 1] == '0') --k;
        // Zero becomes a single 0, or p zeros when trailing zeros are kept: digits -3 gives 0.00.
        if (ds.find_first_not_of('0') == std::string::npos) {
            ds = "0";
            d = 1;
            k = 1;
            if (!removeZeros) ds = std::string(static_cast<std::size_t>(p), '0');
        }
        if (removeZeros) {
            ds.resize(static_cast<std::size_t>(k));
            p = k;
        }
        const bool point = !(removeZeros && p <= d);
        // Below 1 the text is "0.", -d zeros and p digits: 0.00123 has d = -2 and p = 3, hence 7
        // characters.
        const int length = d <= 0 ? p - d + 2 : std::max(d, p) + (point ? 1 : 0);
        // The limits on d and d - k keep long runs of zeros or decimals out of the plain form:
        // 1.2345e-5 has d - k = -9 and goes to the exponent form, while 1.2e-5 may stay 0.000012.
        if (r - length >= 0 && d >= -4 && d <= 8 && d - k >= -8 && d - k <= 7) {
            std::string out;
            if (width > 0) out.append(static_cast<std::size_t>(r - length), ' ');
            if (negative) out += '-';
            if (d <= 0) {
                out += "0.";
                out.append(static_cast<std::size_t>(-d), '0');
                out += ds;
            } else {
                for (int i = 0; i < d; ++i)
                    out += i < static_cast<int>(ds.size()) ? ds[static_cast<std::size_t>(i)] : '0';
                if (point) {
                    out += '.';
                    if (static_cast<int>(ds.size()) > d)
                        out += ds.substr(static_cast<std::size_t>(d));
                }
            }
            return out;
        }
        // Only the closing decimal point is too much. Dropping the zero-keeping rule removes it:
        // 12345 with width 5 and digits -5 then fits exactly.
        if (r - length == -1 && !removeZeros && p <= d) {
            removeZeros = true;
            continue;
        }
        const int e = d - 1;
        const int exponentDigits = (e >= -9 && e <= 9) ? 1 : (e >= -99 && e <= 99) ? 2 : 3;
        // The 3 stands for the decimal point, the e and the exponent's sign.
        const int spare = r - exponentDigits - p - 3;
        if (spare >= 0) {
            std::string out;
            if (width > 0) out.append(static_cast<std::size_t>(spare), ' ');
            if (negative) out += '-';
            out += ds[0];
            out += '.';
            out += ds.substr(1);
            char exponent[16];
            std::snprintf(exponent, sizeof exponent, "e%+02d", e);
            return out + exponent;
        }
        // The next round starts again from the value, so rounding errors do not add up. At width
        // -10 and 5 digits, -1.2346e-10 needs 11 characters and becomes -1.235e-10.
        if (--p <= 0) return std::string(static_cast<std::size_t>(room), '*');
    }
}

std::string FormatAmplitude(double value) { return FormatValue(value, -10, 5); }

std::string StripExtension(std::string_view name) {
    // Only a dot exactly fourth from the end counts: "a.jpeg" stays whole, and ".pbm" becomes
    // empty.
    if (name.size() > 3 && name[name.size() - 4] == '.')
        return std::string(name.substr(0, name.size() - 4));
    return std::string(name);
}
