#pragma once
// Stateless numeric helpers shared by the whole program: the fixed-width
// number formatter of dialogs, tables and status texts, rounding to
// significant digits and the tolerance test built on it, step rounding and
// the real roots of quadratics and cubics.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------
// Number formatting

// Formats `value` into at most |width| characters.
// - digits == 0: 6 significant digits, trailing zeros dropped;
//   digits > 0: that many significant digits, trailing zeros dropped;
//   digits < 0: |digits| significant digits, trailing zeros kept and a
//   decimal point always written ("100.", "0.000").
// - width > 0: right-aligned in a field of `width` characters, blank-filled;
//   width < 0: at most |width| characters, no fill.
// Fixed notation is preferred when it fits and the exponent is moderate;
// otherwise exponent notation: "1.23e+10", "1e-7", "9e+9" (no point without
// digits after it; the exponent's sign and no padding zeros). When neither
// fits,
// significant digits are dropped one at a time; when even one digit does not
// fit, the text is |width| asterisks. Width 0 gives an empty text.
std::string NumberToFixedText(double value, int width, int digits);

// The same into a caller's buffer of `capacity` bytes (terminator included):
// at most min(|width|, capacity - 1) characters are written; when the
// formatted number is longer than the buffer allows, the buffer is formatted
// as if the width were capacity - 1 with the same sign. Returns `buffer`.
// A null buffer or zero capacity writes nothing.
char* NumberToFixedText(char* buffer, std::size_t capacity, double value, int width, int digits);

// The text of `value` with the fewest significant digits (1 to
// `maxDigits`, in NumberToFixedText's notation, no width limit) for which
// `readsBack(strtod(text))` holds; with none, the text of `maxDigits`
// digits. Edits show numbers this way, so that what they show reads back as
// what they hold.
template <class ReadsBack>
std::string ShortestNumberText(double value, int maxDigits, ReadsBack readsBack);

// The shortest text that reads back (as a double, then rounded to float) as
// exactly `value`: 0.1f gives "0.1", 9e9f "9e+9", 123456789.0f
// "1.2345679e+8". Infinities and NaN give "inf", "-inf", "nan".
std::string FloatToShortestText(float value);
// The same for a double (up to 17 digits).
std::string DoubleToShortestText(double value);

// `NumberToFixedText` with |width| limited to 259 characters (a 260-byte
// text field).
std::string FormatSignificant(double value, int width, int digits);

// Rounds away a trailing run of n + 1 nines or zeros after the decimal point
// of a text made by `FormatSignificant` ("12.3499999" -> "12.35",
// "12.9999" -> "13", "2.5000012" -> "2.5"). Zeros count only after the
// first significant digit: "0.000942" stays. Texts without a decimal point
// or with an exponent are returned unchanged. n must be >= 0.
std::string TidyNumberText(std::string_view text, int n);

namespace numeric_detail {
// strtod of the text (the program reads numbers in the C locale).
double ParseNumberPrefix(const char* text);
}  // namespace numeric_detail

template <class ReadsBack>
std::string ShortestNumberText(double value, int maxDigits, ReadsBack readsBack) {
    // Wide enough for any double in either notation.
    constexpr int kWidth = -40;
    for (int digits = 1; digits < maxDigits; ++digits) {
        std::string text = NumberToFixedText(value, kWidth, digits);
        if (readsBack(numeric_detail::ParseNumberPrefix(text.c_str()))) return text;
    }
    return NumberToFixedText(value, kWidth, maxDigits);
}

// ---------------------------------------------------------------------------
// Rounding and comparison

// `value` rounded to `digits` significant digits, halves away from zero:
// floor(x/s + 0.5)·s with s = ±10^(floor(log10|x|) - digits + 1) carrying
// the sign of x. 0 and non-finite values are returned unchanged. The result
// is the double nearest to the rounded decimal (RoundToSignificant(-0.0123456,
// 3) == -0.0123 exactly as a literal). digits >= 1.
double RoundToSignificant(double value, int digits);

// `RoundToSignificant(value, 1)`.
double RoundToOneDigit(double value);

// True when a and b agree to `digits` significant digits: both are rounded
// to that many digits and their difference, relative to the magnitude of the
// first rounded value (or of the second when the first is 0), is below
// 5.9604645e-7. Two zeros are equal; values of opposite sign never are
// (unless both round to 0).
bool NearlyEqual(double a, double b, int digits);

// The smaller / larger of two values; the first one when they are equal.
double MinOf(double a, double b);
double MaxOf(double a, double b);

// -1, 0 or 1.
int SignOf(double value);

// The multiple of `step` nearest to `value` (halves round up):
// step · floor(value / step + 0.5). A zero or non-finite step returns the
// value unchanged instead of NaN.
double RoundToStep(double value, double step);

// ---------------------------------------------------------------------------
// Polynomial roots

// Real roots of x³ + a x² + b x + c = 0 by the trigonometric and Cardano
// method; returns the count 1, 2 or 3.
// - 3: roots[0..2] are the three real roots (in the order of the cosine
//   formula, not sorted).
// - 2: roots[0] is a simple real root and roots[1] a double real root (the
//   complex pair degenerated to a real double root; roots[2] is then 0).
// - 1: roots[0] is the only real root; roots[1] and roots[2] hold the real
//   and the (non-negative) imaginary part of the complex pair.
int SolveCubic(double a, double b, double c, std::array<double, 3>& roots);

// Real roots of x² + a x + b = 0: returns 0, 1 (a double root) or 2 (the
// smaller first).
int SolveQuadratic(double a, double b, std::array<double, 2>& roots);

// Real roots of c3 t³ + c2 t² + c1 t + c0 = 0 with degenerate leading
// coefficients: c3 != 0 by `SolveCubic` (only the real roots are counted),
// else c2 != 0 by `SolveQuadratic`, else c1 != 0 the linear root -c0/c1,
// else no root (0). Returns the count of real roots in roots[0..count-1],
// in the order the solvers give them.
int SolveCubicEquation(double c3, double c2, double c1, double c0, std::array<double, 3>& roots);
