#include "base/numeric.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

// Digits beyond 17 carry no information for a double; the formatter never
// asks for more.
constexpr int kMaxDigits = 17;

// The value as `count` significant decimal digits (rounded) and its decimal
// exponent: value = 0.D1D2...Dcount × 10^exponent. Zero is all '0' digits
// with exponent 1.
struct DigitString {
    std::string digits;
    int exponent = 1;
    bool negative = false;
};

DigitString ConvertDigits(double value, int count) {
    DigitString result;
    result.negative = std::signbit(value) && value != 0.0;
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) {
        result.digits.assign(static_cast<std::size_t>(count), '0');
        result.exponent = 1;
        return result;
    }
    // "%.*e" gives "D.DDDDe±XX" correctly rounded to `count` digits.
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", count - 1, magnitude);
    const char* p = text;
    for (; *p != '\0' && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') result.digits.push_back(*p);
    }
    result.exponent = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;
    return result;
}

void DropTrailingZeros(std::string& digits) {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

int CountWithoutTrailingZeros(const std::string& digits) {
    std::string copy = digits;
    DropTrailingZeros(copy);
    return static_cast<int>(copy.size());
}

std::string FixedNotation(const DigitString& n, bool keepZeros) {
    const int d = static_cast<int>(n.digits.size());
    const int e = n.exponent;
    std::string out;
    if (n.negative) out.push_back('-');
    if (e <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-e), '0');
        out += n.digits;
        return out;
    }
    if (d <= e) {
        out += n.digits;
        out.append(static_cast<std::size_t>(e - d), '0');
        if (keepZeros) out.push_back('.');
    } else {
        out.append(n.digits, 0, static_cast<std::size_t>(e));
        out.push_back('.');
        out.append(n.digits, static_cast<std::size_t>(e), std::string::npos);
    }
    return out;
}

// "9e+9", "1.5e-7", "1.23e+10": the exponent has its sign and no padding
// zeros, so a 9-character field holds five significant digits of a number
// from 1e-9 to 1e+10 ("1.2345e-7"). A lone point before the "e" ("9.e+9")
// reads as a typing slip and gains nothing, so a single digit stands alone.
std::string ExponentNotation(const DigitString& n) {
    std::string out;
    if (n.negative) out.push_back('-');
    out.push_back(n.digits[0]);
    if (n.digits.size() > 1) {
        out.push_back('.');
        out.append(n.digits, 1, std::string::npos);
    }
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "e%+d", n.exponent - 1);
    out += exponent;
    return out;
}

std::string Pad(const std::string& text, int width) {
    if (width > 0 && static_cast<int>(text.size()) < width) {
        return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
    }
    return text;
}

// 10^p for 0 <= p <= 22 is exact in a double.
double ExactPowerOfTen(int p) {
    double r = 1.0;
    for (int i = 0; i < p; ++i) r *= 10.0;
    return r;
}

}  // namespace

std::string NumberToFixedText(double value, int width, int digits) {
    const int limit = std::abs(width);
    if (limit == 0) return {};

    if (!std::isfinite(value)) {
        const char* word = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
        const std::string text = word;
        if (static_cast<int>(text.size()) <= limit) return Pad(text, width);
        return std::string(static_cast<std::size_t>(limit), '*');
    }
    if (value == 0.0) value = 0.0;  // no sign for negative zero

    bool keepZeros = digits < 0;
    int d = digits == 0 ? 6 : std::abs(digits);
    d = std::clamp(d, 1, kMaxDigits);

    for (;;) {
        DigitString n = ConvertDigits(value, d);
        if (!keepZeros) DropTrailingZeros(n.digits);
        const int count = static_cast<int>(n.digits.size());
        const int e = n.exponent;
        const int significant = CountWithoutTrailingZeros(n.digits);
        const bool rangeOk = e >= -4 && e <= 8 && e - significant >= -8 && e - significant < 8;

        if (rangeOk) {
            const std::string fixed = FixedNotation(n, keepZeros);
            const int length = static_cast<int>(fixed.size());
            if (length <= limit) return Pad(fixed, width);
            // "100." one character too wide: the point only marks kept zeros,
            // so the same digits are written without it.
            if (keepZeros && length == limit + 1 && e >= count) {
                keepZeros = false;
                continue;
            }
        }

        const std::string exponent = ExponentNotation(n);
        if (static_cast<int>(exponent.size()) <= limit) return Pad(exponent, width);

        if (count <= 1) return std::string(static_cast<std::size_t>(limit), '*');
        d = count - 1;
    }
}

char* NumberToFixedText(char* buffer, std::size_t capacity, double value, int width, int digits) {
    if (buffer == nullptr || capacity == 0) return buffer;
    const std::size_t room = capacity - 1;
    int w = width;
    if (static_cast<std::size_t>(std::abs(w)) > room) {
        const int clamped = static_cast<int>(std::min<std::size_t>(room, 1u << 20));
        w = width < 0 ? -clamped : clamped;
    }
    const std::string text = NumberToFixedText(value, w, digits);
    const std::size_t length = std::min(text.size(), room);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return buffer;
}

namespace numeric_detail {
double ParseNumberPrefix(const char* text) { return std::strtod(text, nullptr); }
}  // namespace numeric_detail

std::string FloatToShortestText(float value) {
    // Nine significant digits tell every float apart.
    return ShortestNumberText(value, 9, [value](double back) {
        return static_cast<float>(back) == value || (std::isnan(back) && std::isnan(value));
    });
}

std::string DoubleToShortestText(double value) {
    return ShortestNumberText(value, kMaxDigits, [value](double back) {
        return back == value || (std::isnan(back) && std::isnan(value));
    });
}

std::string FormatSignificant(double value, int width, int digits) {
    constexpr int kFieldChars = 259;
    const int w = std::clamp(width, -kFieldChars, kFieldChars);
    return NumberToFixedText(value, w, digits);
}

std::string TidyNumberText(std::string_view text, int n) {
    std::string result(text);
    const std::size_t point = result.find('.');
    if (point == std::string::npos || result.find_first_of("eE") != std::string::npos || n < 0) {
        return result;
    }
    const std::size_t runLength = static_cast<std::size_t>(n) + 1;
    const std::size_t nines = result.find(std::string(runLength, '9'), point + 1);
    if (nines == std::string::npos) {
        // Zeros count once a significant digit came: the leading zeros of a
        // number below one ("0.000942") are its magnitude, not a rounding
        // run.
        const std::size_t significant = result.find_first_of("123456789");
        const std::size_t after =
            significant == std::string::npos ? point : std::max(point, significant);
        const std::size_t zeros = result.find(std::string(runLength, '0'), after + 1);
        if (zeros != std::string::npos) result.erase(zeros);
        return result;
    }
    if (nines == point + 1) {
        // The fraction rounds up to a whole unit: the integer part moves one
        // away from zero. The sign is looked for after any alignment blanks.
        const std::size_t first = result.find_first_not_of(' ');
        const bool negative = first != std::string::npos && result[first] == '-';
        long long integer = std::atoll(result.c_str());
        integer += negative ? -1 : 1;
        char out[32];
        std::snprintf(out, sizeof out, "%lld", integer);
        return out;
    }
    static constexpr std::string_view kDescending = "9876543210";
    const std::size_t before = nines - 1;
    const std::size_t at = kDescending.find(result[before]);
    if (at != std::string_view::npos && at > 0) result[before] = kDescending[at - 1];
    result.erase(nines);
    return result;
}

double RoundToSignificant(double value, int digits) {
    if (value == 0.0 || !std::isfinite(value)) return value;
    const double magnitude = std::fabs(value);
    int k = static_cast<int>(std::floor(std::log10(magnitude)));
    // log10 may land one off near exact powers of ten.
    if (std::pow(10.0L, k + 1) <= magnitude) ++k;
    if (std::pow(10.0L, k) > magnitude) --k;
    const int places = digits - 1 - k;  // decimal places kept

    double rounded;
    if (places >= 0 && places <= 22) {
        const double scale = ExactPowerOfTen(places);
        rounded = std::floor(magnitude * scale + 0.5) / scale;
    } else if (places < 0 && places >= -22) {
        const double step = ExactPowerOfTen(-places);
        rounded = std::floor(magnitude / step + 0.5) * step;
    } else {
        // Very small or very large magnitudes: extended range keeps the
        // scale finite.
        const long double scale = std::pow(10.0L, places);
        rounded = static_cast<double>(std::floor(magnitude * scale + 0.5L) / scale);
    }
    return value < 0 ? -rounded : rounded;
}

double RoundToOneDigit(double value) { return RoundToSignificant(value, 1); }

bool NearlyEqual(double a, double b, int digits) {
    const double ra = RoundToSignificant(a, digits);
    const double rb = RoundToSignificant(b, digits);
    double reference = ra != 0.0 ? ra : (rb != 0.0 ? rb : 1.0);
    // The magnitude: a negative reference would make every difference pass.
    reference = std::fabs(reference);
    return std::fabs(ra - rb) / reference < 5.9604645e-7;
}

double MinOf(double a, double b) { return b < a ? b : a; }

double MaxOf(double a, double b) { return b > a ? b : a; }

int SignOf(double value) { return value > 0 ? 1 : (value < 0 ? -1 : 0); }

double RoundToStep(double value, double step) {
    if (step == 0.0 || !std::isfinite(step)) return value;
    return step * std::floor(value / step + 0.5);
}

int SolveCubic(double a, double b, double c, std::array<double, 3>& roots) {
    const double q = (a * a - 3.0 * b) / 9.0;
    const double r = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) / 54.0;
    const double q3 = q * q * q;
    const double shift = a / 3.0;
    if (r * r < q3) {
        // Rounding can carry |r| / sqrt(q³) a hair past 1 near a double root.
        const double ratio = std::clamp(r / std::sqrt(q3), -1.0, 1.0);
        const double theta = std::acos(ratio);
        const double scale = -2.0 * std::sqrt(q);
        constexpr double kTwoPi = 2.0 * std::numbers::pi;
        roots[0] = scale * std::cos(theta / 3.0) - shift;
        roots[1] = scale * std::cos((theta + kTwoPi) / 3.0) - shift;
        roots[2] = scale * std::cos((theta - kTwoPi) / 3.0) - shift;
        return 3;
    }
    const double sign = r < 0 ? -1.0 : 1.0;
    const double big = -sign * std::cbrt(std::fabs(r) + std::sqrt(r * r - q3));
    const double small = big != 0.0 ? q / big : 0.0;
    roots[0] = big + small - shift;
    roots[1] = -(big + small) / 2.0 - shift;
    roots[2] = std::sqrt(3.0) / 2.0 * std::fabs(big - small);
    return roots[2] == 0.0 ? 2 : 1;
}

int SolveQuadratic(double a, double b, std::array<double, 2>& roots) {
    const double discriminant = a * a - 4.0 * b;
    if (discriminant == 0.0) {
        roots[0] = -a / 2.0;
        return 1;
    }
    if (discriminant < 0.0) return 0;
    const double root = std::sqrt(discriminant);
    roots[0] = (-a - root) / 2.0;
    roots[1] = (-a + root) / 2.0;
    return 2;
}

int SolveCubicEquation(double c3, double c2, double c1, double c0, std::array<double, 3>& roots) {
    if (c3 != 0.0) {
        return SolveCubic(c2 / c3, c1 / c3, c0 / c3, roots);
    }
    if (c2 != 0.0) {
        std::array<double, 2> two{};
        const int count = SolveQuadratic(c1 / c2, c0 / c2, two);
        for (int i = 0; i < count; ++i)
            roots[static_cast<std::size_t>(i)] = two[static_cast<std::size_t>(i)];
        return count;
    }
    if (c1 != 0.0) {
        roots[0] = -c0 / c1;
        return 1;
    }
    return 0;
}
