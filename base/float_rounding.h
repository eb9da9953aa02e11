#pragma once
// Float results of double formulas taken the cheap way where that cannot
// change a bit: FloatRoundingSettled tells when a double's rounding to float
// cannot be told apart from a nearby double's, which lets a cheap formula
// stand in for a slower reference wherever the result is stored as a float;
// FloatLength is hypot's float so.

#include <bit>
#include <cmath>
#include <cstdint>

// True when `value` rounds to a normal, finite float and so does every
// double within `units` units in the last place of `value` (in its own
// binade), to the same float: the 29 bits a float drops lie more than
// `units` from the half-way pattern. False for NaN, infinities and values of
// subnormal or overflowing float size. `units` below 2^25, so that no
// midpoint of a neighbouring binade comes that near.
inline bool FloatRoundingSettled(double value, std::uint64_t units) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const std::uint64_t exponent = (bits >> 52) & 0x7FFu;
    if (exponent < 1023 - 126 || exponent > 1023 + 126) return false;
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 28;
    const std::uint64_t dropped = bits & ((kHalf << 1) - 1);
    const std::uint64_t off = dropped > kHalf ? dropped - kHalf : kHalf - dropped;
    return off > units;
}

// static_cast<float>(std::hypot(double(x), double(y))), bit for bit, in a
// few operations: the square root of the squares' sum (both squares exact
// in double, one rounding in the sum, one in the root: within two units in
// the last place of the true length, hypot within one) unless the floats
// could tell the two apart; then hypot. For the many lengths a field's
// ranges take.
inline float FloatLength(float x, float y) {
    const double root = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    if (FloatRoundingSettled(root, 8)) return static_cast<float>(root);
    return static_cast<float>(std::hypot(static_cast<double>(x), static_cast<double>(y)));
}
