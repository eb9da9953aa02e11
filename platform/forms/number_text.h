#pragma once
// The number texts of the forms layer: the locale-independent conversions
// files and data texts use, and the user's-locale conversions of what a user
// types and is shown.
//
// Invariant form (InvariantNumberText, Val): '.' as the decimal point
// whatever the locale, so a text written on one machine reads the same on
// every other.
// User form (IsNumeric, ParseUserNumber, FormatNumber): the decimal and
// group separators of the user's numeric locale (LC_ALL, else LC_NUMERIC,
// else LANG), read afresh on each call. The window layer keeps the C
// library's LC_NUMERIC at "C", so these never go through the C library's
// locale.

#include <optional>
#include <string>
#include <string_view>

namespace Forms {

struct NumberLocale {
    char32_t decimal = U'.';
    char32_t group = U',';
};

// The separators of the user's numeric locale; "." and "," when the
// environment names no locale or one the toolkit does not know.
NumberLocale UserNumberLocale();
// The separators of a locale name such as "de_DE.UTF-8" (the same fallback).
NumberLocale NumberLocaleOf(std::string_view name);

// A number as files store it: at most 15 significant digits, no blank
// before it, no zero before the point for magnitudes below 1 (".25",
// "-.5"), the exponent form "1E-05" / "1.7E+308" for magnitudes below 1E-4
// or from 1E+15 on. Integers print without a point; NaN and infinities,
// which no file holds, print as "0".
std::string InvariantNumberText(double value);

// The same form with as many significant digits as the value needs to read
// back (through Val) as the very same double, and no more: the form of the
// files a program writes and reads again, where fifteen digits would change
// the value (9.9999999777777779E+19 needs seventeen). NaN and infinities
// print as "0", as above.
std::string InvariantExactNumberText(double value);

// The longest leading number of a text, '.' as the decimal point; blanks,
// tabs and line ends anywhere in it are skipped; a text without a leading
// number reads as 0: " 1.5e3x" is 1500, "4,5" is 4, "x" is 0. An exponent
// that would overflow reads as the largest finite value of its sign.
double Val(std::string_view text);

// The whole text (blanks around it allowed) as a number in the locale: an
// optional sign, digits with group separators among the integer digits, the
// locale's decimal separator, an optional exponent. Nothing for any other
// text, an empty one included, and for a value beyond the finite range.
std::optional<double> ParseUserNumber(std::string_view text, const NumberLocale& locale);
inline std::optional<double> ParseUserNumber(std::string_view text) {
    return ParseUserNumber(text, UserNumberLocale());
}
inline bool IsNumeric(std::string_view text, const NumberLocale& locale) {
    return ParseUserNumber(text, locale).has_value();
}
inline bool IsNumeric(std::string_view text) { return ParseUserNumber(text).has_value(); }

// A number in a display pattern, the locale's decimal separator in place of
// the pattern's point. Patterns: a mantissa of '0' digits with an optional
// fraction ("0", "0.00"), then optionally an exponent "e+00", "E+00" (sign
// always) or "e-00", "E-00" (sign only when negative), its zeros the least
// number of exponent digits: FormatNumber(1234.5, "0.0000e+00") is
// "1.2345e+03". An unknown pattern gives the invariant text.
std::string FormatNumber(double value, std::string_view pattern, const NumberLocale& locale);
inline std::string FormatNumber(double value, std::string_view pattern) {
    return FormatNumber(value, pattern, UserNumberLocale());
}

}  // namespace Forms
