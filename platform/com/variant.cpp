/*
 * Implements the VARIANT operations: clearing, copying, following references, converting between
 * types, a 16-byte little-endian form, and the owning Variant wrapper. A conversion first resolves
 * a reference into a local copy, then reads the source into a Number, a common form that is
 * rounded, range-checked or formatted for the target type. Copies and conversions build their
 * result in a local VARIANT and hand it to the destination in a last step, so a failure before
 * that step leaves the old value in place and source and destination may be the same object.
 * Ownership moves by a bitwise copy followed by VariantInit on the giver, which empties it without
 * releasing anything.
 */
#include "platform/com/variant.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "platform/byte_order.h"
#include "platform/com/safearray.h"

namespace {

using Int128 = __int128;

// Types a VARIANT may hold by value (the union member the type names).
bool IsPlainType(VARTYPE t) {
    switch (t) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_UNKNOWN:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// The array flag is tested before the reference flag, so a reference to an array is judged by its
// element type alone. A VARIANT held directly by value is refused, because IsPlainType does not
// list it.
bool IsValidType(VARTYPE vt) {
    if ((vt & ~(VT_ARRAY | VT_BYREF | VT_TYPEMASK)) != 0) return false;
    const VARTYPE base = vt & VT_TYPEMASK;
    if ((vt & VT_ARRAY) != 0) return safearray_detail::SafeArrayElementSize(base) != 0;
    // EMPTY is 0 and NULL is 1, so the comparison refuses references to these two, which have no
    // value to point at.
    if ((vt & VT_BYREF) != 0) return base == VT_VARIANT || (IsPlainType(base) && base > VT_NULL);
    return IsPlainType(base);
}

// The value of *src with everything it owns duplicated into *out (an
// uninitialised VARIANT), references copied as pointers.
HRESULT DuplicateInto(const VARIANT& src, VARIANT* out) {
    *out = src;
    out->wReserved1 = out->wReserved2 = out->wReserved3 = 0;
    if ((src.vt & VT_BYREF) != 0) return S_OK;
    if ((src.vt & VT_ARRAY) != 0) {
        SAFEARRAY* copy = nullptr;
        const HRESULT hr = SafeArrayCopy(src.parray, &copy);
        if (FAILED(hr)) {
            // After the bitwise copy *out still holds the source's own array pointer. Emptying it
            // keeps a later VariantClear from destroying an array that belongs to the source.
            VariantInit(out);
            return hr;
        }
        out->parray = copy;
        return S_OK;
    }
    switch (src.vt) {
        case VT_BSTR:
            // A null string stays null in the copy and is not mistaken for a failed allocation.
            if (src.bstrVal != nullptr) {
                out->bstrVal = BstrCopy(src.bstrVal);
                if (out->bstrVal == nullptr) {
                    VariantInit(out);
                    return E_OUTOFMEMORY;
                }
            }
            return S_OK;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            // The pointer was already copied with the whole struct; the extra reference is what
            // makes *out an owner. punkVal serves both object types because the two pointers share
            // the union.
            if (src.punkVal != nullptr) src.punkVal->AddRef();
            return S_OK;
        default:
            return S_OK;
    }
}

// Replaces *dest (released first) by `value`, which it takes over; on a
// failed release `value` is released instead and the error returned.
HRESULT ReplaceWith(VARIANT* dest, VARIANT* value) {
    // The release can fail, for an unknown type or for an array that SafeArrayDestroy refuses.
    // *dest then keeps its old value.
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(value);
        return hr;
    }
    *dest = *value;
    // *dest now owns the contents, so the giver is emptied without a release; clearing it here
    // would free what was just handed over.
    VariantInit(value);
    return S_OK;
}

// ---- Numbers and texts ----

// A number written as text: (negative ? -1 : 1) * digits * 10^exponent, with
// digits free of leading and trailing zeros (empty for zero).
struct DecimalText {
    bool negative = false;
    // The text "-12.50" is kept as negative, digits "125" and exponent -1.
    std::string digits;
    std::int64_t exponent = 0;
    double real = 0;            // nearest double
    // While this is set, real holds only a zero, so the flag has to be looked at before real is
    // used.
    bool realOverflow = false;  // beyond the double range
};

enum class NumKind { Signed, Unsigned, Real, Currency, Boolean, Decimal };

// kind tells which of the other fields holds the value; the rest keep their defaults. NumberOf
// sets only the fields of its kind, so it has to be given a fresh Number.
struct Number {
    NumKind kind = NumKind::Signed;
    std::int64_t i = 0;   // Signed, Boolean (the raw VARIANT_BOOL), Currency (scaled)
    std::uint64_t u = 0;  // Unsigned
    double d = 0;         // Real
    // Makes FormatReal print 7 digits instead of 15. The float nearest to 0.1, widened to double,
    // would otherwise print as 0.100000001490116.
    bool single = false;  // Real came from R4
    DecimalText dec;      // Decimal
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Only text is lowered, so word has to be given in lower-case ASCII.
bool EqualsIgnoringCase(std::u16string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != static_cast<char16_t>(word[i])) return false;
    }
    return true;
}

// The result is a view into the caller's characters and lives no longer than they do.
std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Parses the invariant number form; false for anything else.
bool ParseDecimal(std::u16string_view text, DecimalText* out) {
    // Accepts surrounding blanks, a sign, digits with an optional point, and an optional exponent.
    // Digit grouping, hexadecimal, NAN and INF are refused, so the NAN and INF texts that
    // FormatReal writes cannot be read back as numbers.
    text = Trimmed(text);
    std::size_t pos = 0;
    const std::size_t n = text.size();
    DecimalText dec;
    if (pos < n && (text[pos] == u'+' || text[pos] == u'-')) {
        dec.negative = text[pos] == u'-';
        ++pos;
    }
    std::string digits;
    std::size_t mantissaDigits = 0;
    std::int64_t fractionDigits = 0;
    while (pos < n && IsDigit(text[pos])) {
        digits += static_cast<char>(text[pos++]);
        ++mantissaDigits;
    }
    if (pos < n && text[pos] == u'.') {
        ++pos;
        while (pos < n && IsDigit(text[pos])) {
            digits += static_cast<char>(text[pos++]);
            ++mantissaDigits;
            ++fractionDigits;
        }
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, a lone "." does not.
    if (mantissaDigits == 0) return false;
    std::int64_t exponent = 0;
    if (pos < n && (text[pos] == u'e' || text[pos] == u'E')) {
        ++pos;
        bool negativeExponent = false;
        if (pos < n && (text[pos] == u'+' || text[pos] == u'-')) {
            negativeExponent = text[pos] == u'-';
            ++pos;
        }
        // An exponent mark needs at least one digit after it, so "1e" and "1e+" are refused.
        if (pos == n || !IsDigit(text[pos])) return false;
        while (pos < n && IsDigit(text[pos])) {
            // Clamped far beyond any representable magnitude.
            if (exponent < 100000000) exponent = exponent * 10 + (text[pos] - u'0');
            // Digits after the clamp are still consumed, or the end-of-text check below would
            // reject the number. The clamp lets exponent reach at most 999999999, far from
            // overflowing.
            ++pos;
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (pos != n) return false;

    // Dropping leading zeros leaves the exponent alone, while each trailing zero dropped further
    // down has to be made up for by adding one to it.
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos) {
        digits.clear();
    } else {
        digits.erase(0, firstNonZero);
    }
    // For "0120.50" the digits are by now "12050" and the exponent becomes -2. One trailing zero
    // is then cut, leaving "1205" and -1, which is 120.5. For zero the digits are empty and the
    // exponent means nothing.
    exponent -= fractionDigits;
    const std::size_t lastNonZero = digits.find_last_not_of('0');
    if (lastNonZero != std::string::npos) {
        exponent += static_cast<std::int64_t>(digits.size() - 1 - lastNonZero);
        digits.erase(lastNonZero + 1);
    }
    dec.digits = std::move(digits);
    dec.exponent = exponent;

    if (dec.digits.empty()) {
        dec.real = 0.0;
    } else {
        // The power of ten of the leading digit decides overflow before the
        // conversion, so that huge exponents never reach it.
        const std::int64_t magnitude =
            static_cast<std::int64_t>(dec.digits.size()) - 1 + dec.exponent;
        // Doubles run from about 4.9e-324 to 1.8e308, so both cut-offs lie well outside the range
        // and from_chars still decides the cases near its edges. For "1205" with exponent -1 the
        // magnitude is 4 - 1 - 1 = 2.
        if (magnitude > 400) {
            dec.realOverflow = true;
        } else if (magnitude < -400) {
            dec.real = 0.0;
        } else {
            const std::string canonical = dec.digits + "e" + std::to_string(dec.exponent);
            double value = 0;
            const auto [end, ec] =
                std::from_chars(canonical.data(), canonical.data() + canonical.size(), value);
            // from_chars reports too large and too small with the same error, and the magnitude
            // tells them apart: 1e350 counts as overflow, 1e-350 becomes zero.
            if (ec == std::errc::result_out_of_range) {
                if (magnitude >= 0) {
                    dec.realOverflow = true;
                } else {
                    value = 0.0;
                }
            } else if (ec != std::errc() || end != canonical.data() + canonical.size()) {
                return false;
            }
            dec.real = value;
        }
    }
    // The canonical text carries no sign, so it is applied here, also to zero: "-0" gives a
    // negative zero.
    if (dec.negative) dec.real = -dec.real;
    *out = std::move(dec);
    return true;
}

// Rounds digits * 10^(exponent + shift) half to even; false when the result
// leaves +-10^30 (beyond every target).
bool RoundDecimal(const DecimalText& dec, std::int64_t shift, Int128* out) {
    // Works on the decimal digits and not on the nearest double, so a tie in the text is an exact
    // tie here. With shift 0, "12.5" gives 12 and "13.5" gives 14.
    Int128 value = 0;
    if (!dec.digits.empty()) {
        const std::int64_t exponent = dec.exponent + shift;
        const auto length = static_cast<std::int64_t>(dec.digits.size());
        const std::int64_t integerDigits = length + exponent;  // digits before the point
        // Keeps value below 10^30, well within the 128-bit type, and bounds the loops below even
        // when the text has a huge exponent.
        if (integerDigits > 30) return false;
        // The number is already whole; its digits are read and the missing zeros appended, with
        // nothing to round.
        if (exponent >= 0) {
            for (char c : dec.digits) value = value * 10 + (c - '0');
            for (std::int64_t k = 0; k < exponent; ++k) value *= 10;
        } else if (integerDigits >= 0) {
            // A negative exponent makes integerDigits smaller than length, so at least one digit
            // is dropped and digits[cut] exists. For 0.5 cut is 0, value stays 0 and the tie goes
            // to the even 0.
            const auto cut = static_cast<std::size_t>(integerDigits);
            for (std::size_t k = 0; k < cut; ++k) value = value * 10 + (dec.digits[k] - '0');
            // The dropped part is non-zero (no trailing zeros are kept).
            // Compare it with one half: first dropped digit, then the rest.
            const int first = dec.digits[cut] - '0';
            const bool restNonZero = cut + 1 < dec.digits.size();
            // Rounds up when the dropped part is above one half, or exactly one half with an odd
            // value. Rounding is done on the absolute value; the sign is applied afterwards.
            if (first > 5 || (first == 5 && restNonZero) || (first == 5 && (value & 1) != 0)) {
                ++value;
            }
        }
        // integerDigits < 0: below 0.1, rounds to 0.
    }
    *out = dec.negative ? -value : value;
    return true;
}

// Rounds half to even by the machine's default rounding.
bool RoundReal(double d, Int128* out) {
    // NaN and the infinities have no integer value; the callers report this false as an overflow.
    if (!std::isfinite(d)) return false;
    const double r = std::nearbyint(d);
    // The limit has to be tested before the cast, since casting a double that does not fit the
    // integer type is undefined.
    if (std::fabs(r) >= 1e30) return false;
    *out = static_cast<Int128>(r);
    return true;
}

// The integer the number rounds to; false beyond every target range.
bool RoundedInteger(const Number& n, Int128* out) {
    // A Boolean takes the same path as a signed integer, so VARIANT_TRUE yields -1 and not 1.
    switch (n.kind) {
        case NumKind::Signed:
        case NumKind::Boolean:
            *out = n.i;
            return true;
        case NumKind::Unsigned:
            *out = n.u;
            return true;
        case NumKind::Real:
            return RoundReal(n.d, out);
        case NumKind::Currency: {
            // Division truncates toward zero, so the remainder has the sign of the amount and the
            // correction moves away from zero. A scaled 25000 (2.5) gives q = 2 and stays at 2,
            // 35000 gives 4, and -35000 goes from -3 to -4.
            Int128 q = n.i / kCurrencyScale;
            const std::int64_t r = n.i % kCurrencyScale;
            const std::int64_t half = kCurrencyScale / 2;
            const std::int64_t absR = r < 0 ? -r : r;
            if (absR > half || (absR == half && (q & 1) != 0)) q += r < 0 ? -1 : 1;
            *out = q;
            return true;
        }
        case NumKind::Decimal:
            return RoundDecimal(n.dec, 0, out);
    }
    return false;
}

// Only text can set *overflow. 64-bit integers and currency amounts beyond 2^53 may lose their
// lowest digits in the double.
double RealOf(const Number& n, bool* overflow) {
    *overflow = false;
    switch (n.kind) {
        case NumKind::Signed:
        case NumKind::Boolean:
            return static_cast<double>(n.i);
        case NumKind::Unsigned:
            return static_cast<double>(n.u);
        case NumKind::Real:
            return n.d;
        case NumKind::Currency:
            return static_cast<double>(n.i) / static_cast<double>(kCurrencyScale);
        case NumKind::Decimal:
            *overflow = n.dec.realOverflow;
            return n.dec.real;
    }
    return 0;
}

// Text is judged by its digits and not by its double, so "1e-500" counts as non-zero although its
// double is 0. A NaN also counts as non-zero.
bool IsNonZero(const Number& n) {
    switch (n.kind) {
        case NumKind::Signed:
        case NumKind::Boolean:
        case NumKind::Currency:
            return n.i != 0;
        case NumKind::Unsigned:
            return n.u != 0;
        case NumKind::Real:
            return n.d != 0;
        case NumKind::Decimal:
            return !n.dec.digits.empty();
    }
    return false;
}

// The limits are 128 bits wide so that the extremes of signed and unsigned 64-bit types compare in
// one type without wrapping. isUnsigned and bits serve the conversion of Booleans.
struct IntegerRange {
    Int128 lowest;
    Int128 highest;
    bool isUnsigned;
    int bits;
};

// A false return tells ConvertValue that vt is not an integer target, and it goes on to the other
// types. VT_BOOL and VT_ERROR are not integers in this sense.
bool IntegerRangeOf(VARTYPE vt, IntegerRange* range) {
    switch (vt) {
        case VT_I1:
            *range = {-128, 127, false, 8};
            return true;
        case VT_UI1:
            *range = {0, 255, true, 8};
            return true;
        case VT_I2:
            *range = {-32768, 32767, false, 16};
            return true;
        case VT_UI2:
            *range = {0, 65535, true, 16};
            return true;
        case VT_I4:
        case VT_INT:
            *range = {std::numeric_limits<std::int32_t>::min(),
                      std::numeric_limits<std::int32_t>::max(), false, 32};
            return true;
        case VT_UI4:
        case VT_UINT:
            *range = {0, std::numeric_limits<std::uint32_t>::max(), true, 32};
            return true;
        case VT_I8:
            *range = {std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::int64_t>::max(), false, 64};
            return true;
        case VT_UI8:
            *range = {0, std::numeric_limits<std::uint64_t>::max(), true, 64};
            return true;
        default:
            return false;
    }
}

// The caller has to bring v into the range of vt first, because the casts would silently cut off
// higher bits.
void StoreInteger(VARTYPE vt, Int128 v, VARIANT* out) {
    out->vt = vt;
    switch (vt) {
        case VT_I1:
            out->cVal = static_cast<std::int8_t>(v);
            break;
        case VT_UI1:
            out->bVal = static_cast<std::uint8_t>(v);
            break;
        case VT_I2:
            out->iVal = static_cast<std::int16_t>(v);
            break;
        case VT_UI2:
            out->uiVal = static_cast<std::uint16_t>(v);
            break;
        case VT_I4:
            out->lVal = static_cast<std::int32_t>(v);
            break;
        case VT_INT:
            out->intVal = static_cast<std::int32_t>(v);
            break;
        case VT_UI4:
            out->ulVal = static_cast<std::uint32_t>(v);
            break;
        case VT_UINT:
            out->uintVal = static_cast<std::uint32_t>(v);
            break;
        case VT_I8:
            out->llVal = static_cast<std::int64_t>(v);
            break;
        case VT_UI8:
            out->ullVal = static_cast<std::uint64_t>(v);
            break;
        default:
            break;
    }
}

// The general format drops trailing zeros and switches to an exponent for large or small values:
// 1.5 gives "1.5" and 1e20 gives "1E+20". Fifteen digits print 0.1 + 0.2 as "0.3", so the text
// does not always read back to the same double.
std::string FormatReal(double d, bool single) {
    if (std::isnan(d)) return "NAN";
    if (std::isinf(d)) return d < 0 ? "-INF" : "INF";
    char text[64];
    std::to_chars_result result;
    if (single) {
        result = std::to_chars(text, text + sizeof text, static_cast<float>(d),
                               std::chars_format::general, 7);
    } else {
        result = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 15);
    }
    std::string out(text, result.ptr);
    for (char& c : out) {
        if (c == 'e') c = 'E';
    }
    return out;
}

std::string FormatCurrency(std::int64_t scaled) {
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
    // counterpart does not fit the signed type.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    const auto scale = static_cast<std::uint64_t>(kCurrencyScale);
    std::string out = negative ? "-" : "";
    out += std::to_string(magnitude / scale);
    std::uint64_t fraction = magnitude % scale;
    if (fraction != 0) {
        std::string digits = std::to_string(fraction);
        // The fraction needs its leading zeros back before the trailing ones are cut: a scaled
        // 10500 has the fraction 500, which becomes "0500", then "05", and prints as "1.05".
        digits.insert(0, 4 - digits.size(), '0');
        digits.erase(digits.find_last_not_of('0') + 1);
        out += "." + digits;
    }
    return out;
}

// The type is set only once the string exists, so a failed allocation leaves *out as it was.
HRESULT StoreText(const std::string& ascii, VARIANT* out) {
    BSTR text = BstrFromUtf8(ascii);
    if (text == nullptr) return E_OUTOFMEMORY;
    out->vt = VT_BSTR;
    out->bstrVal = text;
    return S_OK;
}

// Reads the number that a plain scalar or text VARIANT holds.
HRESULT NumberOf(const VARIANT& src, Number* n) {
    // EMPTY reads as zero, while NULL, ERROR, objects and arrays end in a type mismatch. A DATE is
    // read as its plain day number.
    switch (src.vt) {
        case VT_EMPTY:
            n->kind = NumKind::Signed;
            n->i = 0;
            return S_OK;
        case VT_I1:
            n->kind = NumKind::Signed, n->i = src.cVal;
            return S_OK;
        case VT_I2:
            n->kind = NumKind::Signed, n->i = src.iVal;
            return S_OK;
        case VT_I4:
            n->kind = NumKind::Signed, n->i = src.lVal;
            return S_OK;
        case VT_INT:
            n->kind = NumKind::Signed, n->i = src.intVal;
            return S_OK;
        case VT_I8:
            n->kind = NumKind::Signed, n->i = src.llVal;
            return S_OK;
        case VT_UI1:
            n->kind = NumKind::Unsigned, n->u = src.bVal;
            return S_OK;
        case VT_UI2:
            n->kind = NumKind::Unsigned, n->u = src.uiVal;
            return S_OK;
        case VT_UI4:
            n->kind = NumKind::Unsigned, n->u = src.ulVal;
            return S_OK;
        case VT_UINT:
            n->kind = NumKind::Unsigned, n->u = src.uintVal;
            return S_OK;
        case VT_UI8:
            n->kind = NumKind::Unsigned, n->u = src.ullVal;
            return S_OK;
        case VT_R4:
            n->kind = NumKind::Real, n->d = src.fltVal, n->single = true;
            return S_OK;
        case VT_R8:
            n->kind = NumKind::Real, n->d = src.dblVal;
            return S_OK;
        case VT_DATE:
            n->kind = NumKind::Real, n->d = src.date;
            return S_OK;
        case VT_CY:
            n->kind = NumKind::Currency, n->i = src.cyVal.int64;
            return S_OK;
        case VT_BOOL:
            n->kind = NumKind::Boolean, n->i = src.boolVal;
            return S_OK;
        case VT_BSTR:
            n->kind = NumKind::Decimal;
            // Blank text has no digits and is therefore a type mismatch, not zero.
            return ParseDecimal(BstrView(src.bstrVal), &n->dec) ? S_OK : DISP_E_TYPEMISMATCH;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ConvertValue(const VARIANT& src, VARTYPE vt, std::uint16_t flags, VARIANT* out);

// The default member of an object, for conversion to a plain type.
HRESULT ConvertObject(const VARIANT& src, VARTYPE vt, std::uint16_t flags, VARIANT* out) {
    // Read through punkVal for both object types, as the pointers share the union.
    IUnknown* object = src.punkVal;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        // A null object stays null and merely changes its type, as there is nothing to query.
        if (object == nullptr) {
            out->vt = vt;
            out->punkVal = nullptr;
            return S_OK;
        }
        void* answer = nullptr;
        const IID& iid = vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
        if (FAILED(object->QueryInterface(iid, &answer)) || answer == nullptr) {
            return DISP_E_TYPEMISMATCH;
        }
        // QueryInterface returned a reference that is already counted, so *out takes it over
        // without another AddRef.
        out->vt = vt;
        if (vt == VT_DISPATCH) {
            out->pdispVal = static_cast<IDispatch*>(answer);
        } else {
            out->punkVal = static_cast<IUnknown*>(answer);
        }
        return S_OK;
    }
    // The nested conversion below sets VARIANT_NOVALUEPROP, so this test also ends the chain after
    // one default member.
    if ((flags & VARIANT_NOVALUEPROP) != 0 || object == nullptr) return DISP_E_TYPEMISMATCH;
    IDispatch* dispatch = nullptr;
    if (src.vt == VT_DISPATCH) {
        dispatch = src.pdispVal;
        // Matches the reference that QueryInterface adds in the other branch, so the single
        // Release below is right for both.
        dispatch->AddRef();
    } else {
        void* answer = nullptr;
        if (FAILED(object->QueryInterface(IID_IDispatch, &answer)) || answer == nullptr) {
            return DISP_E_TYPEMISMATCH;
        }
        dispatch = static_cast<IDispatch*>(answer);
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = dispatch->Invoke(DISPID_VALUE, IID_NULL, LCID_ENGLISH_US, DISPATCH_PROPERTYGET,
                                  &none, &value, nullptr, nullptr);
    // Released before the result is examined, so no later path has to remember it.
    dispatch->Release();
    if (SUCCEEDED(hr)) {
        // The default value is taken as it is: an object answering another
        // object is not asked again.
        VARIANT direct;
        VariantInit(&direct);
        // The object may answer with a reference. ConvertValue expects a plain value, so the
        // reference is followed and its contents copied here.
        hr = VariantCopyInd(&direct, &value);
        if (SUCCEEDED(hr)) {
            hr = ConvertValue(direct, vt, flags | VARIANT_NOVALUEPROP, out);
            VariantClear(&direct);
        }
    }
    // Runs whether or not the call or the conversion succeeded, since value may own something in
    // each case.
    VariantClear(&value);
    return hr;
}

// Converts a non-reference value into *out (initialised, empty).
HRESULT ConvertValue(const VARIANT& src, VARTYPE vt, std::uint16_t flags, VARIANT* out) {
    // The order of the tests from here on matters: several early cases accept pairs that a later
    // test would refuse.
    if (!IsValidType(vt) || (vt & VT_BYREF) != 0) return DISP_E_BADVARTYPE;
    if (!IsValidType(src.vt)) return DISP_E_BADVARTYPE;
    // The same type is a plain copy. Arrays, NULL and ERROR can be kept as they are only through
    // this line, and text to text never reaches the number code.
    if (src.vt == vt) return DuplicateInto(src, out);
    // *out is empty already, so any valid source, an array included, converts to EMPTY.
    if (vt == VT_EMPTY) return S_OK;
    if (((vt | src.vt) & VT_ARRAY) != 0) return DISP_E_TYPEMISMATCH;
    // Must precede the next test, or one object type could not be converted to the other.
    if (src.vt == VT_DISPATCH || src.vt == VT_UNKNOWN) return ConvertObject(src, vt, flags, out);
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;
    if (src.vt == VT_NULL || vt == VT_NULL || src.vt == VT_ERROR || vt == VT_ERROR) {
        return DISP_E_TYPEMISMATCH;
    }
    // Without this test NumberOf and FormatReal would treat the date as its day number, and a text
    // such as "2.5" would become a date.
    if ((src.vt == VT_DATE && vt == VT_BSTR) || (src.vt == VT_BSTR && vt == VT_DATE)) {
        return DISP_E_TYPEMISMATCH;
    }
    // Without this case EMPTY would be read as the number zero and become the text "0".
    if (src.vt == VT_EMPTY && vt == VT_BSTR) return StoreText("", out);
    // The words are tried first, ignoring case and outer blanks. Other text goes on to the number
    // code, so "-1" gives true, "0" gives false and "yes" is a type mismatch.
    if (src.vt == VT_BSTR && vt == VT_BOOL) {
        const std::u16string_view text = Trimmed(BstrView(src.bstrVal));
        if (EqualsIgnoringCase(text, "true") || EqualsIgnoringCase(text, "false")) {
            out->vt = VT_BOOL;
            out->boolVal = EqualsIgnoringCase(text, "true") ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
    }

    Number n;
    HRESULT hr = NumberOf(src, &n);
    if (FAILED(hr)) return hr;

    IntegerRange range{};
    if (IntegerRangeOf(vt, &range)) {
        Int128 v = 0;
        // Signed targets take the other branch and receive -1 for VARIANT_TRUE, which an unsigned
        // range check would refuse.
        if (n.kind == NumKind::Boolean && range.isUnsigned) {
            // True is all bits set in an unsigned target.
            const auto bits = static_cast<std::uint64_t>(n.i);
            // A shift by 64 would be undefined, so the widest target takes the bits unmasked. For
            // VT_UI1 the mask is 255, and VARIANT_TRUE becomes 255.
            v = range.bits == 64 ? bits : bits & ((std::uint64_t{1} << range.bits) - 1);
        } else if (!RoundedInteger(n, &v) || v < range.lowest || v > range.highest) {
            // Rounding comes before the range check: for VT_UI1, 255.4 becomes 255 and fits, 255.5
            // becomes 256 and overflows, and -0.5 becomes 0 and fits. NaN and infinities end here
            // too.
            return DISP_E_OVERFLOW;
        }
        StoreInteger(vt, v, out);
        return S_OK;
    }
    switch (vt) {
        case VT_R4:
        case VT_R8:
        case VT_DATE: {
            bool overflow = false;
            const double d = RealOf(n, &overflow);
            if (overflow) return DISP_E_OVERFLOW;
            // The limits differ by target. R4 refuses finite values above FLT_MAX but passes NaN
            // and infinity on, DATE refuses these as well because its negated comparison holds for
            // NaN, and R8 takes the value as it is.
            if (vt == VT_R4) {
                if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
                out->vt = VT_R4;
                out->fltVal = static_cast<float>(d);
            } else if (vt == VT_DATE) {
                // The calendar range of dates: years 100 to 9999.
                if (!(d >= -657434.0 && d < 2958466.0)) return DISP_E_OVERFLOW;
                out->vt = VT_DATE;
                out->date = d;
            } else {
                out->vt = VT_R8;
                out->dblVal = d;
            }
            return S_OK;
        }
        case VT_CY: {
            Int128 scaled = 0;
            bool ok = true;
            switch (n.kind) {
                case NumKind::Currency:
                    scaled = n.i;
                    break;
                case NumKind::Real:
                    // Scaled as a double and then rounded, so 1.23456 becomes 12345.6 and is
                    // stored as 12346.
                    ok = RoundReal(n.d * static_cast<double>(kCurrencyScale), &scaled);
                    break;
                case NumKind::Decimal:
                    // Moves the point four places on the digits themselves, so ties stay exact:
                    // "0.00015" is 1.5 units and rounds to 2, "0.00005" is 0.5 units and rounds to
                    // 0.
                    ok = RoundDecimal(n.dec, 4, &scaled);
                    break;
                case NumKind::Signed:
                case NumKind::Boolean:
                    // Widened before the multiplication, which could overflow in 64 bits; the
                    // range check below then sees the true product.
                    scaled = Int128{n.i} * kCurrencyScale;
                    break;
                case NumKind::Unsigned:
                    scaled = Int128{n.u} * kCurrencyScale;
                    break;
            }
            if (!ok || scaled < std::numeric_limits<std::int64_t>::min() ||
                scaled > std::numeric_limits<std::int64_t>::max()) {
                return DISP_E_OVERFLOW;
            }
            out->vt = VT_CY;
            out->cyVal.int64 = static_cast<std::int64_t>(scaled);
            return S_OK;
        }
        case VT_BOOL:
            out->vt = VT_BOOL;
            out->boolVal = IsNonZero(n) ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        case VT_BSTR:
            switch (n.kind) {
                case NumKind::Signed:
                    return StoreText(std::to_string(n.i), out);
                case NumKind::Unsigned:
                    return StoreText(std::to_string(n.u), out);
                case NumKind::Boolean:
                    // Without the flag a Boolean prints as its raw number, so VARIANT_TRUE gives
                    // "-1".
                    if ((flags & VARIANT_ALPHABOOL) != 0) {
                        return StoreText(n.i != 0 ? "True" : "False", out);
                    }
                    return StoreText(std::to_string(n.i), out);
                case NumKind::Real:
                    return StoreText(FormatReal(n.d, n.single), out);
                case NumKind::Currency:
                    return StoreText(FormatCurrency(n.i), out);
                case NumKind::Decimal:
                    break;  // text to text is a copy, handled above
            }
            return DISP_E_TYPEMISMATCH;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

}  // namespace

// Overwrites without releasing, so it is meant for fresh memory or for a value whose contents have
// been handed on. On a VARIANT that still owns something it would leak.
void VariantInit(VARIANT* pvarg) {
    if (pvarg == nullptr) return;
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    pvarg->ullVal = 0;
}

// Releases only what the value owns; for a reference the pointer is dropped and its target left
// alone. The type has to be valid, so memory that was never initialised must go through
// VariantInit first.
HRESULT VariantClear(VARIANT* pvarg) {
    if (pvarg == nullptr) return E_INVALIDARG;
    if (!IsValidType(pvarg->vt)) return DISP_E_BADVARTYPE;
    if ((pvarg->vt & VT_BYREF) == 0) {
        if ((pvarg->vt & VT_ARRAY) != 0) {
            const HRESULT hr = SafeArrayDestroy(pvarg->parray);
            // The VARIANT is left untouched here and still owns its array.
            if (FAILED(hr)) return hr;
        } else if (pvarg->vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if (pvarg->vt == VT_DISPATCH || pvarg->vt == VT_UNKNOWN) {
            // Emptied before the release, which may run code that looks at it.
            IUnknown* object = pvarg->punkVal;
            VariantInit(pvarg);
            if (object != nullptr) object->Release();
            return S_OK;
        }
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    // Replacing a value by itself needs no work; the type is not even checked in this case.
    if (dest == src) return S_OK;
    if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
    VARIANT copy;
    // The copy is finished before dest is released, since the release could destroy the object or
    // array that src lives in. On failure DuplicateInto leaves nothing in copy to free.
    const HRESULT hr = DuplicateInto(*src, &copy);
    if (FAILED(hr)) return hr;
    return ReplaceWith(dest, &copy);
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    if (!IsValidType(src->vt)) return DISP_E_BADVARTYPE;
    if ((src->vt & VT_BYREF) == 0) return VariantCopy(dest, src);
    // Only the outer pointer is tested; it has to point to a valid object of the named type.
    if (src->byref == nullptr) return E_POINTER;
    const VARTYPE target = src->vt & ~VT_BYREF;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = S_OK;
    if (target == VT_VARIANT) {
        const VARIANT* inner = src->pvarVal;
        // Exactly one level is followed: a referenced VARIANT that is itself a reference is
        // refused.
        if ((inner->vt & VT_BYREF) != 0) return E_INVALIDARG;
        hr = VariantCopy(&value, inner);
    } else {
        // Borrows the referenced contents under their by-value type so that DuplicateInto can copy
        // them. It owns nothing and must not be cleared.
        VARIANT shallow;
        VariantInit(&shallow);
        shallow.vt = target;
        if ((target & VT_ARRAY) != 0) {
            shallow.parray = *src->pparray;
        } else if (target == VT_BSTR) {
            shallow.bstrVal = *src->pbstrVal;
        } else if (target == VT_DISPATCH || target == VT_UNKNOWN) {
            shallow.punkVal = *src->ppunkVal;
        } else {
            // Copies just the bytes the type has into the start of the union; VariantInit has
            // zeroed the rest. The types that reach this line all have a non-zero size.
            std::memcpy(&shallow.llVal, src->byref, VariantScalarSize(target));
        }
        hr = DuplicateInto(shallow, &value);
    }
    if (FAILED(hr)) return hr;
    return ReplaceWith(dest, &value);
}

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t wFlags, VARTYPE vt) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    VARIANT direct;
    VariantInit(&direct);
    const VARIANT* from = src;
    // An invalid source type skips this step and is reported by ConvertValue.
    if (IsValidType(src->vt) && (src->vt & VT_BYREF) != 0) {
        const HRESULT hr = VariantCopyInd(&direct, src);
        if (FAILED(hr)) return hr;
        from = &direct;
    }
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = ConvertValue(*from, vt, wFlags, &result);
    // result holds its own copies or references by now, so the resolved source can go. If no
    // reference was followed, direct is empty and this does nothing.
    VariantClear(&direct);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // dest is touched only here, after src has been read, which is what allows a conversion in
    // place.
    return ReplaceWith(dest, &result);
}

HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID /*lcid*/, std::uint16_t wFlags,
                            VARTYPE vt) {
    // The locale has no effect: numbers use a decimal point and Booleans the English words,
    // whatever locale is passed.
    return VariantChangeType(dest, src, wFlags, vt);
}

// ---- 16-byte form ----

std::size_t VariantScalarSize(VARTYPE t) {
    // Zero stands both for EMPTY and NULL, which have no value bytes, and for types that hold
    // pointers or are unknown. VariantIsFileScalar tells these cases apart.
    switch (t) {
        case VT_I1:
        case VT_UI1:
            return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
            return 8;
        default:
            return 0;
    }
}

bool VariantIsFileScalar(VARTYPE vt) {
    // Strings, objects, arrays and references are excluded, as their pointers would mean nothing
    // outside the process.
    return vt == VT_EMPTY || vt == VT_NULL || VariantScalarSize(vt) != 0;
}

HRESULT VariantToBytes16(const VARIANT& value, std::uint8_t out[kVariantFileBytes]) {
    std::memset(out, 0, kVariantFileBytes);
    // The output is then all zeros, the same bytes as for EMPTY. S_FALSE passes SUCCEEDED, so a
    // caller has to compare with S_OK to notice it.
    if (!VariantIsFileScalar(value.vt)) return S_FALSE;
    // The type takes bytes 0 and 1, bytes 2 to 7 stay zero and the value starts at byte 8. A VT_I4
    // of 1 gives 3, seven zeros, 1, and seven more zeros.
    StoreLittleEndian(out, value.vt, 2);
    const std::size_t size = VariantScalarSize(value.vt);
    std::uint64_t bits = 0;
    switch (size) {
        case 1:
            // Signed and unsigned types of one size share their storage, so the unsigned member
            // yields the bit pattern of both: an I1 of -1 is written as 255.
            bits = value.bVal;
            break;
        case 2:
            bits = value.uiVal;
            break;
        case 4:
            if (value.vt == VT_R4) {
                std::uint32_t raw = 0;
                // Takes the bit pattern of the float; an assignment would convert its numeric
                // value instead.
                std::memcpy(&raw, &value.fltVal, sizeof raw);
                bits = raw;
            } else {
                bits = value.ulVal;
            }
            break;
        case 8:
            std::memcpy(&bits, &value.llVal, sizeof bits);
            break;
        default:
            break;  // EMPTY, NULL: no value bytes
    }
    StoreLittleEndian(out + 8, bits, size);
    return S_OK;
}

HRESULT VariantFromBytes16(const std::uint8_t in[kVariantFileBytes], VARIANT* dest) {
    if (in == nullptr || dest == nullptr) return E_POINTER;
    // dest is cleared before the type in the bytes is checked, so an unsupported type leaves it
    // empty and its old value is gone. dest must already hold a valid VARIANT.
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    const auto vt = static_cast<VARTYPE>(LoadLittleEndian(in, 2));
    if (!VariantIsFileScalar(vt)) return DISP_E_BADVARTYPE;
    // Reserved words and bytes beyond the type's size are ignored: older
    // writers left whatever lay in memory there.
    const std::size_t size = VariantScalarSize(vt);
    const std::uint64_t bits = LoadLittleEndian(in + 8, size);
    // The union was zeroed by the clear, so value bytes beyond the size of the type stay zero.
    dest->vt = vt;
    switch (size) {
        case 1:
            dest->bVal = static_cast<std::uint8_t>(bits);
            break;
        case 2:
            dest->uiVal = static_cast<std::uint16_t>(bits);
            break;
        case 4:
            if (vt == VT_R4) {
                const auto raw = static_cast<std::uint32_t>(bits);
                std::memcpy(&dest->fltVal, &raw, sizeof raw);
            } else {
                dest->ulVal = static_cast<std::uint32_t>(bits);
            }
            break;
        case 8:
            // Serves the 8-byte types alike, the reals and currency included, because only the bit
            // pattern is moved.
            std::memcpy(&dest->llVal, &bits, sizeof bits);
            break;
        default:
            break;
    }
    return S_OK;
}

// ---- Variant ----

namespace {
// Records a failure where no code can be returned, as in the constructors below: the value becomes
// VT_ERROR with the HRESULT in scode. Nothing is released, so v must not own anything at this
// point.
void SetFailure(VARIANT* v, HRESULT hr) {
    VariantInit(v);
    v->vt = VT_ERROR;
    v->scode = hr;
}
}  // namespace

// Like the other constructors it initialises first, so the reserved words and the unused part of
// the union are zero.
Variant::Variant(std::int32_t value) noexcept {
    VariantInit(this);
    vt = VT_I4;
    lVal = value;
}

Variant::Variant(std::int16_t value) noexcept {
    VariantInit(this);
    vt = VT_I2;
    iVal = value;
}

Variant::Variant(std::int64_t value) noexcept {
    VariantInit(this);
    vt = VT_I8;
    llVal = value;
}

Variant::Variant(std::uint8_t value) noexcept {
    VariantInit(this);
    vt = VT_UI1;
    bVal = value;
}

Variant::Variant(std::uint32_t value) noexcept {
    VariantInit(this);
    vt = VT_UI4;
    ulVal = value;
}

Variant::Variant(float value) noexcept {
    VariantInit(this);
    vt = VT_R4;
    fltVal = value;
}

Variant::Variant(double value) noexcept {
    VariantInit(this);
    vt = VT_R8;
    dblVal = value;
}

// Stores VARIANT_TRUE, which is -1, and not the 1 that a bool converts to.
Variant::Variant(bool value) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(const char* utf8) noexcept {
    VariantInit(this);
    vt = VT_BSTR;
    // A null pointer gives a VT_BSTR with a null string, not an error value.
    if (utf8 == nullptr) return;
    bstrVal = BstrFromUtf8(utf8);
    if (bstrVal == nullptr) SetFailure(this, E_OUTOFMEMORY);
}

Variant::Variant(const std::string& utf8) noexcept {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = BstrFromUtf8(utf8);
    if (bstrVal == nullptr) SetFailure(this, E_OUTOFMEMORY);
}

Variant::Variant(std::u16string_view text) noexcept {
    VariantInit(this);
    vt = VT_BSTR;
    // The limit is in bytes and a character takes two. It is tested before the length is narrowed
    // to unsigned int, where a larger one could wrap to a small number.
    bstrVal = text.size() > kBstrMaxBytes / 2
                  ? nullptr
                  : SysAllocStringLen(text.data(), static_cast<unsigned int>(text.size()));
    if (bstrVal == nullptr) SetFailure(this, E_OUTOFMEMORY);
}

Variant::Variant(IDispatch* object) noexcept {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = object;
    // The Variant holds a reference of its own; the caller keeps the one it had and still has to
    // release it.
    if (object != nullptr) object->AddRef();
}

Variant::Variant(IUnknown* object) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = object;
    if (object != nullptr) object->AddRef();
}

Variant::Variant(const VARIANT& other) noexcept {
    // Needed before the copy, because VariantCopy releases its destination and would otherwise
    // look at uninitialised memory.
    VariantInit(this);
    const HRESULT hr = VariantCopy(this, &other);
    if (FAILED(hr)) SetFailure(this, hr);
}

// Takes over the contents bit by bit, with no new string, array or reference count, and leaves
// other empty so that they have one owner.
Variant::Variant(Variant&& other) noexcept : VARIANT(other) { VariantInit(&other); }

Variant& Variant::operator=(const VARIANT& other) noexcept {
    const HRESULT hr = VariantCopy(this, &other);
    // A failed copy does not keep the old value but turns into an error value. If the old value
    // cannot be released either, it stays, as overwriting it would leak.
    if (FAILED(hr) && SUCCEEDED(VariantClear(this))) SetFailure(this, hr);
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    // When the old value cannot be released, neither side changes and other keeps its contents.
    // Without the self test a move onto itself would clear the value.
    if (this != &other && SUCCEEDED(VariantClear(this))) {
        static_cast<VARIANT&>(*this) = other;
        VariantInit(&other);
    }
    return *this;
}

HRESULT Variant::ChangeType(VARTYPE type, const VARIANT* src, std::uint16_t wFlags) noexcept {
    // With no source the Variant converts itself in place, and keeps its value when the conversion
    // fails.
    return VariantChangeType(this, src != nullptr ? src : this, wFlags, type);
}

HRESULT Variant::Attach(VARIANT* src) noexcept {
    if (src == nullptr) return E_INVALIDARG;
    // Attaching to itself has to stop here, or the clear below would release the very value to be
    // kept.
    if (src == this) return S_OK;
    const HRESULT hr = VariantClear(this);
    if (FAILED(hr)) return hr;
    // Ownership passes over without AddRef or a string copy, and src is emptied so that the
    // contents are not released twice.
    static_cast<VARIANT&>(*this) = *src;
    VariantInit(src);
    return S_OK;
}

HRESULT Variant::Detach(VARIANT* dest) noexcept {
    if (dest == nullptr) return E_INVALIDARG;
    if (dest == this) return S_OK;
    // dest is released first, so it has to be an initialised VARIANT. If that fails, this Variant
    // keeps its value.
    const HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) return hr;
    *dest = static_cast<const VARIANT&>(*this);
    VariantInit(this);
    return S_OK;
}
