/*
 * These tests fix how a VARIANT is converted, copied, cleared, moved and written to its 16-byte
 * file form. Many comparisons go through Describe, which turns type and value into one string, so
 * a right value under a wrong type still fails. Small builders such as Cy, Date and Typed make
 * values whose type the Variant constructors would not choose. Ownership is checked with
 * CountedObject, whose refs starts at 1, or by comparing string and array addresses. Inner blocks
 * end the life of the holders before the last count is read, so their boundaries are part of the
 * tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>

#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "tests/platform/com_test_objects.h"

namespace {

using comtest::CountedObject;

// A readable description of a value for comparisons: type and value.
std::string Describe(const VARIANT& v) {
    char text[128];
    switch (v.vt) {
        case VT_EMPTY:
            return "EMPTY";
        case VT_NULL:
            return "NULL";
        case VT_I1:
            return "I1:" + std::to_string(v.cVal);
        case VT_I2:
            return "I2:" + std::to_string(v.iVal);
        case VT_I4:
            return "I4:" + std::to_string(v.lVal);
        case VT_INT:
            return "INT:" + std::to_string(v.intVal);
        case VT_I8:
            return "I8:" + std::to_string(v.llVal);
        case VT_UI1:
            return "UI1:" + std::to_string(v.bVal);
        case VT_UI2:
            return "UI2:" + std::to_string(v.uiVal);
        case VT_UI4:
            return "UI4:" + std::to_string(v.ulVal);
        case VT_UINT:
            return "UINT:" + std::to_string(v.uintVal);
        case VT_UI8:
            return "UI8:" + std::to_string(v.ullVal);
        case VT_R4:
            // Nine significant digits tell any two different floats apart, and 17 do so for the
            // doubles below. Fewer digits would let neighbouring values compare equal.
            std::snprintf(text, sizeof text, "R4:%.9g", static_cast<double>(v.fltVal));
            return text;
        case VT_R8:
            std::snprintf(text, sizeof text, "R8:%.17g", v.dblVal);
            return text;
        case VT_DATE:
            std::snprintf(text, sizeof text, "DATE:%.17g", v.date);
            return text;
        case VT_CY:
            return "CY:" + std::to_string(v.cyVal.int64);
        case VT_BOOL:
            // Prints the raw number, so true has to be exactly -1; a stored 1 would read BOOL:1
            // and fail.
            return "BOOL:" + std::to_string(v.boolVal);
        case VT_ERROR:
            return "ERROR:" + std::to_string(v.scode);
        case VT_BSTR:
            return "BSTR:\"" + Utf8FromBstr(v.bstrVal) + "\"";
        default:
            // Objects, arrays and references are described by type number alone. Two different
            // objects of one type give the same string, so tests on them must also compare
            // pointers or counts.
            return "vt " + std::to_string(v.vt);
    }
}

// Takes the amount as a whole number of ten-thousandths, the unit of VT_CY: Cy(25000) is 2.5 and
// Cy(-1) is -0.0001.
Variant Cy(std::int64_t scaled) {
    Variant v;
    v.vt = VT_CY;
    v.cyVal.int64 = scaled;
    return v;
}

Variant Date(double days) {
    Variant v;
    v.vt = VT_DATE;
    v.date = days;
    return v;
}

// Sets a type that the plain constructors do not give, such as VT_INT, or one that does not exist,
// such as 15. The bytes of value go to the start of the union, where its members all begin, so T
// must have the size that vt calls for and at most 8 bytes. Nothing is copied deeply and no
// reference is added: a pointer passed here would belong to the result, and the one BSTR row
// passes null.
template <typename T>
Variant Typed(VARTYPE vt, T value) {
    Variant v;
    v.vt = vt;
    std::memcpy(&v.llVal, &value, sizeof value);
    return v;
}

Variant Null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}

Variant Error(SCODE code) {
    Variant v;
    v.vt = VT_ERROR;
    v.scode = code;
    return v;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One conversion with its outcome. flags comes last and has a default, so rows can leave it out;
// the two that ask for "True" and "False" set it. Failing rows give {} for expected, an empty
// Variant that the loop does not look at.
struct ConversionRow {
    const char* name;
    Variant from;
    VARTYPE to;
    HRESULT hr;
    Variant expected;  // meaningful when hr succeeds
    std::uint16_t flags = 0;
};

TEST(ComVariantConversion, Table) {
    // Text to integer cannot go through a double. The double nearest to 2.5000000000000001 is 2.5,
    // which would round to 2 instead of 3, and 9223372036854775807 would turn into 2^63 and
    // overflow I8. The exponent of 1e30000000000 does not even fit 32 bits, yet the result has to
    // be a plain overflow. In the other direction, R8 prints up to 15 significant digits, as one
    // third shows; R4 needs fewer, because 0.1f at 15 digits would read 0.100000001490116.
    const ConversionRow rows[] = {
        // integers among themselves, at and beyond each range end
        {"I4 to I2", Variant(42), VT_I2, S_OK, Variant(std::int16_t{42})},
        {"I4 to I2 highest", Variant(32767), VT_I2, S_OK, Variant(std::int16_t{32767})},
        {"I4 to I2 above", Variant(32768), VT_I2, DISP_E_OVERFLOW, {}},
        {"I4 to I2 below", Variant(-32769), VT_I2, DISP_E_OVERFLOW, {}},
        {"I4 to UI1 highest", Variant(255), VT_UI1, S_OK, Variant(std::uint8_t{255})},
        {"I4 to UI1 above", Variant(256), VT_UI1, DISP_E_OVERFLOW, {}},
        {"I4 to UI1 negative", Variant(-1), VT_UI1, DISP_E_OVERFLOW, {}},
        {"I2 to I1 below", Variant(std::int16_t{-129}), VT_I1, DISP_E_OVERFLOW, {}},
        {"I2 to I1 lowest", Variant(std::int16_t{-128}), VT_I1, S_OK,
         Typed(VT_I1, std::int8_t{-128})},
        {"UI2 to I2 above", Typed(VT_UI2, std::uint16_t{65535}), VT_I2, DISP_E_OVERFLOW, {}},
        {"I4 to UINT negative", Variant(-1), VT_UINT, DISP_E_OVERFLOW, {}},
        {"UI4 to INT", Variant(std::uint32_t{7}), VT_INT, S_OK, Typed(VT_INT, std::int32_t{7})},
        {"UI4 highest to I4", Variant(std::uint32_t{0xFFFFFFFFu}), VT_I4, DISP_E_OVERFLOW, {}},
        {"UI8 highest to I8", Typed(VT_UI8, std::uint64_t{~0ull}), VT_I8, DISP_E_OVERFLOW, {}},
        {"I8 lowest to UI8",
         Variant(std::numeric_limits<std::int64_t>::min()),
         VT_UI8,
         DISP_E_OVERFLOW,
         {}},
        {"I8 to I4 lowest", Variant(std::int64_t{-2147483648LL}), VT_I4, S_OK,
         Variant(std::int32_t{-2147483647 - 1})},
        // reals to integers: round half to even
        {"R8 2.5 to I4", Variant(2.5), VT_I4, S_OK, Variant(2)},
        {"R8 3.5 to I4", Variant(3.5), VT_I4, S_OK, Variant(4)},
        {"R8 -2.5 to I4", Variant(-2.5), VT_I4, S_OK, Variant(-2)},
        {"R8 2.4999 to I4", Variant(2.4999), VT_I4, S_OK, Variant(2)},
        {"R8 -0.4 to UI1", Variant(-0.4), VT_UI1, S_OK, Variant(std::uint8_t{0})},
        {"R8 just inside I4", Variant(2147483647.4), VT_I4, S_OK, Variant(2147483647)},
        {"R8 rounds past I4", Variant(2147483647.5), VT_I4, DISP_E_OVERFLOW, {}},
        {"R8 -2147483648.5 to I4", Variant(-2147483648.5), VT_I4, S_OK,
         Variant(std::int32_t{-2147483647 - 1})},
        {"R8 NaN to I4", Variant(kNaN), VT_I4, DISP_E_OVERFLOW, {}},
        {"R8 infinity to I8", Variant(kInf), VT_I8, DISP_E_OVERFLOW, {}},
        {"R8 2^63 to I8", Variant(9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, {}},
        {"R4 to I2", Variant(1.5f), VT_I2, S_OK, Variant(std::int16_t{2})},
        // reals among themselves
        {"R8 to R4", Variant(1.5), VT_R4, S_OK, Variant(1.5f)},
        {"R8 beyond float", Variant(1e300), VT_R4, DISP_E_OVERFLOW, {}},
        {"R8 infinity to R4", Variant(kInf), VT_R4, S_OK,
         Variant(std::numeric_limits<float>::infinity())},
        {"R4 to R8 exact", Variant(0.1f), VT_R8, S_OK, Variant(static_cast<double>(0.1f))},
        {"I8 to R8", Variant(std::int64_t{1} << 53), VT_R8, S_OK, Variant(9007199254740992.0)},
        // dates
        {"DATE to R8", Date(45000.5), VT_R8, S_OK, Variant(45000.5)},
        {"R8 to DATE", Variant(-657434.0), VT_DATE, S_OK, Date(-657434.0)},
        {"R8 to DATE beyond", Variant(2958466.0), VT_DATE, DISP_E_OVERFLOW, {}},
        {"DATE to BSTR", Date(1.0), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"BSTR to DATE", Variant("1"), VT_DATE, DISP_E_TYPEMISMATCH, {}},
        // currency
        {"CY 2.5 to I4", Cy(25000), VT_I4, S_OK, Variant(2)},
        {"CY 3.5 to I4", Cy(35000), VT_I4, S_OK, Variant(4)},
        {"CY -2.5 to I4", Cy(-25000), VT_I4, S_OK, Variant(-2)},
        {"CY -2.5001 to I4", Cy(-25001), VT_I4, S_OK, Variant(-3)},
        {"CY to R8", Cy(123456), VT_R8, S_OK, Variant(12.3456)},
        {"I4 to CY", Variant(5), VT_CY, S_OK, Cy(50000)},
        {"R8 to CY rounds", Variant(1.23456), VT_CY, S_OK, Cy(12346)},
        {"I8 highest to CY",
         Variant(std::numeric_limits<std::int64_t>::max()),
         VT_CY,
         DISP_E_OVERFLOW,
         {}},
        {"CY to BSTR", Cy(125000), VT_BSTR, S_OK, Variant("12.5")},
        {"CY negative to BSTR", Cy(-1), VT_BSTR, S_OK, Variant("-0.0001")},
        {"CY lowest to BSTR", Cy(std::numeric_limits<std::int64_t>::min()), VT_BSTR, S_OK,
         Variant("-922337203685477.5808")},
        // booleans
        {"BOOL true to I4", Variant(true), VT_I4, S_OK, Variant(-1)},
        {"BOOL true to UI1", Variant(true), VT_UI1, S_OK, Variant(std::uint8_t{255})},
        {"BOOL true to UI4", Variant(true), VT_UI4, S_OK, Variant(std::uint32_t{0xFFFFFFFFu})},
        {"BOOL true to UI8", Variant(true), VT_UI8, S_OK, Typed(VT_UI8, ~std::uint64_t{0})},
        {"BOOL false to R8", Variant(false), VT_R8, S_OK, Variant(0.0)},
        {"BOOL true to CY", Variant(true), VT_CY, S_OK, Cy(-10000)},
        {"R8 0 to BOOL", Variant(0.0), VT_BOOL, S_OK, Variant(false)},
        {"R8 0.1 to BOOL", Variant(0.1), VT_BOOL, S_OK, Variant(true)},
        {"I4 2 to BOOL", Variant(2), VT_BOOL, S_OK, Variant(true)},
        {"BOOL to BSTR", Variant(true), VT_BSTR, S_OK, Variant("-1")},
        {"BOOL false to BSTR", Variant(false), VT_BSTR, S_OK, Variant("0")},
        {"BOOL to BSTR alpha", Variant(true), VT_BSTR, S_OK, Variant("True"), VARIANT_ALPHABOOL},
        {"BOOL false to BSTR alpha", Variant(false), VT_BSTR, S_OK, Variant("False"),
         VARIANT_ALPHABOOL},
        // numbers to text
        {"I4 to BSTR", Variant(-42), VT_BSTR, S_OK, Variant("-42")},
        {"I8 lowest to BSTR", Variant(std::numeric_limits<std::int64_t>::min()), VT_BSTR, S_OK,
         Variant("-9223372036854775808")},
        {"UI8 highest to BSTR", Typed(VT_UI8, ~std::uint64_t{0}), VT_BSTR, S_OK,
         Variant("18446744073709551615")},
        {"R8 2.5 to BSTR", Variant(2.5), VT_BSTR, S_OK, Variant("2.5")},
        {"R8 0.1 to BSTR", Variant(0.1), VT_BSTR, S_OK, Variant("0.1")},
        {"R8 third to BSTR", Variant(1.0 / 3.0), VT_BSTR, S_OK, Variant("0.333333333333333")},
        {"R8 1e20 to BSTR", Variant(1e20), VT_BSTR, S_OK, Variant("1E+20")},
        {"R8 -1.5e-7 to BSTR", Variant(-1.5e-7), VT_BSTR, S_OK, Variant("-1.5E-07")},
        {"R4 0.1 to BSTR", Variant(0.1f), VT_BSTR, S_OK, Variant("0.1")},
        // text to numbers
        {"BSTR 42 to I4", Variant("42"), VT_I4, S_OK, Variant(42)},
        {"BSTR blanks and sign", Variant(" \t-17 "), VT_I4, S_OK, Variant(-17)},
        {"BSTR plus sign", Variant("+3"), VT_I4, S_OK, Variant(3)},
        {"BSTR 2.5 to I4", Variant("2.5"), VT_I4, S_OK, Variant(2)},
        {"BSTR 3.5 to I4", Variant("3.5"), VT_I4, S_OK, Variant(4)},
        {"BSTR just above half", Variant("2.5000000000000001"), VT_I4, S_OK, Variant(3)},
        {"BSTR exponent to I4", Variant("1e3"), VT_I4, S_OK, Variant(1000)},
        {"BSTR tiny to I4", Variant("4e-7"), VT_I4, S_OK, Variant(0)},
        {"BSTR to R8", Variant("1.5E2"), VT_R8, S_OK, Variant(150.0)},
        {"BSTR leading point", Variant(".25"), VT_R8, S_OK, Variant(0.25)},
        {"BSTR trailing point", Variant("7."), VT_R8, S_OK, Variant(7.0)},
        {"BSTR I4 highest", Variant("2147483647"), VT_I4, S_OK, Variant(2147483647)},
        {"BSTR I4 above", Variant("2147483648"), VT_I4, DISP_E_OVERFLOW, {}},
        {"BSTR I4 lowest", Variant("-2147483648"), VT_I4, S_OK,
         Variant(std::int32_t{-2147483647 - 1})},
        {"BSTR I8 highest exact", Variant("9223372036854775807"), VT_I8, S_OK,
         Variant(std::numeric_limits<std::int64_t>::max())},
        {"BSTR UI8 highest", Variant("18446744073709551615"), VT_UI8, S_OK,
         Typed(VT_UI8, ~std::uint64_t{0})},
        {"BSTR UI8 above", Variant("18446744073709551616"), VT_UI8, DISP_E_OVERFLOW, {}},
        {"BSTR negative to UI4", Variant("-1"), VT_UI4, DISP_E_OVERFLOW, {}},
        {"BSTR huge to I4", Variant("1e30000000000"), VT_I4, DISP_E_OVERFLOW, {}},
        {"BSTR R8 overflow", Variant("1e400"), VT_R8, DISP_E_OVERFLOW, {}},
        {"BSTR R8 underflow", Variant("1e-400"), VT_R8, S_OK, Variant(0.0)},
        {"BSTR R4 overflow", Variant("3.5e38"), VT_R4, DISP_E_OVERFLOW, {}},
        {"BSTR to CY tie to even", Variant("12.34565"), VT_CY, S_OK, Cy(123456)},
        {"BSTR to CY tie up", Variant("12.34575"), VT_CY, S_OK, Cy(123458)},
        {"BSTR to CY highest", Variant("922337203685477.5807"), VT_CY, S_OK,
         Cy(std::numeric_limits<std::int64_t>::max())},
        {"BSTR to CY above", Variant("922337203685477.5808"), VT_CY, DISP_E_OVERFLOW, {}},
        {"BSTR true", Variant("true"), VT_BOOL, S_OK, Variant(true)},
        {"BSTR FALSE", Variant(" FALSE "), VT_BOOL, S_OK, Variant(false)},
        {"BSTR 0 to BOOL", Variant("0.0"), VT_BOOL, S_OK, Variant(false)},
        {"BSTR 2 to BOOL", Variant("2"), VT_BOOL, S_OK, Variant(true)},
        {"BSTR yes to BOOL", Variant("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, {}},
        {"BSTR true to I4", Variant("true"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"BSTR trailing letters", Variant("12abc"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"BSTR empty", Variant(""), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"BSTR blanks only", Variant("   "), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"BSTR comma decimal", Variant("1,5"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"BSTR point only", Variant("."), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"BSTR bare exponent", Variant("1e"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"BSTR hexadecimal", Variant("0x10"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"BSTR two signs", Variant("--1"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"BSTR nan", Variant("nan"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"BSTR inf", Variant("inf"), VT_R8, DISP_E_TYPEMISMATCH, {}},
        {"BSTR non-ASCII digit", Variant("\xD9\xA3"), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"BSTR null pointer",
         Typed(VT_BSTR, static_cast<BSTR>(nullptr)),
         VT_I4,
         DISP_E_TYPEMISMATCH,
         {}},
        {"BSTR to BSTR", Variant("same"), VT_BSTR, S_OK, Variant("same")},
        // empty, null and errors
        {"EMPTY to I4", Variant(), VT_I4, S_OK, Variant(0)},
        {"EMPTY to BSTR", Variant(), VT_BSTR, S_OK, Variant("")},
        {"EMPTY to BOOL", Variant(), VT_BOOL, S_OK, Variant(false)},
        {"I4 to EMPTY", Variant(9), VT_EMPTY, S_OK, Variant()},
        {"NULL to I4", Null(), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"NULL to BSTR", Null(), VT_BSTR, DISP_E_TYPEMISMATCH, {}},
        {"I4 to NULL", Variant(1), VT_NULL, DISP_E_TYPEMISMATCH, {}},
        {"ERROR to I4", Error(E_FAIL), VT_I4, DISP_E_TYPEMISMATCH, {}},
        {"I4 to ERROR", Variant(1), VT_ERROR, DISP_E_TYPEMISMATCH, {}},
        {"ERROR to ERROR", Error(E_FAIL), VT_ERROR, S_OK, Error(E_FAIL)},
        {"I4 to DISPATCH", Variant(1), VT_DISPATCH, DISP_E_TYPEMISMATCH, {}},
        // types that do not exist or cannot be targets
        {"to type 15", Variant(1), 15, DISP_E_BADVARTYPE, {}},
        {"to VARIANT", Variant(1), VT_VARIANT, DISP_E_BADVARTYPE, {}},
        {"to DECIMAL", Variant(1), VT_DECIMAL, DISP_E_BADVARTYPE, {}},
        {"to reference", Variant(1), VT_I4 | VT_BYREF, DISP_E_BADVARTYPE, {}},
        {"to array", Variant(1), VT_I4 | VT_ARRAY, DISP_E_TYPEMISMATCH, {}},
        {"from type 15", Typed(15, 0), VT_I4, DISP_E_BADVARTYPE, {}},
    };
    for (const ConversionRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The destination starts with an owned string. A successful conversion has to replace it,
        // and a failed one has to leave it readable.
        Variant dest("untouched");
        const HRESULT hr = VariantChangeType(&dest, &row.from, row.flags, row.to);
        EXPECT_EQ(HResultName(hr), HResultName(row.hr));
        // Branches on the expected code, not the returned one, so a conversion that fails by
        // mistake is still compared with its expected value.
        if (SUCCEEDED(row.hr)) {
            EXPECT_EQ(Describe(dest), Describe(row.expected));
        } else {
            // A failed conversion leaves the destination as it was.
            EXPECT_EQ(Describe(dest), "BSTR:\"untouched\"");
        }
    }
}

TEST(ComVariantConversion, InPlaceAndFromReference) {
    Variant v("  125 ");
    // Source and destination are the same object. The number must be worked out before the old
    // text is freed, or the parser would read released memory.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_UI1), S_OK);
    EXPECT_EQ(Describe(v), "UI1:125");

    std::int32_t target = 7;
    Variant ref;
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &target;
    Variant out;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_R8), S_OK);
    EXPECT_EQ(Describe(out), "R8:7");
    EXPECT_EQ(target, 7);

    Variant inner("2.5");
    Variant refToVariant;
    // Here the pointer leads to a whole VARIANT, whose own type decides: the text "2.5" is parsed
    // and inner keeps it. out still holds R8 7 from the step before and is overwritten.
    refToVariant.vt = VT_VARIANT | VT_BYREF;
    refToVariant.pvarVal = &inner;
    ASSERT_EQ(VariantChangeType(&out, &refToVariant, 0, VT_R8), S_OK);
    EXPECT_EQ(Describe(out), "R8:2.5");
    EXPECT_EQ(Describe(inner), "BSTR:\"2.5\"");
}

TEST(ComVariantConversion, ObjectsGiveTheirDefaultValue) {
    CountedObject object;
    object.defaultValue = Variant(99);
    {
        Variant holder(static_cast<IDispatch*>(&object));
        EXPECT_EQ(object.refs, 2);
        Variant text;
        ASSERT_EQ(VariantChangeType(&text, &holder, 0, VT_BSTR), S_OK);
        EXPECT_EQ(Describe(text), "BSTR:\"99\"");
        // The number 99 came from a single Invoke for DISPID_VALUE and was then turned into text.
        // Any reference taken during the call has been returned, so the count is still 2.
        EXPECT_EQ(object.invokeCalls, 1);
        EXPECT_EQ(object.refs, 2);

        // With this flag the object is not asked for its value, so there is nothing to convert.
        // invokeCalls staying at 1 shows that the refusal comes without a call.
        EXPECT_EQ(VariantChangeType(&text, &holder, VARIANT_NOVALUEPROP, VT_I4),
                  DISP_E_TYPEMISMATCH);
        EXPECT_EQ(object.invokeCalls, 1);

        Variant unknown;
        ASSERT_EQ(VariantChangeType(&unknown, &holder, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(unknown.vt, VT_UNKNOWN);
        EXPECT_EQ(unknown.punkVal, static_cast<IUnknown*>(&object));
        EXPECT_EQ(object.refs, 3);

        // An IUnknown that offers IDispatch converts through it as well.
        Variant number;
        ASSERT_EQ(VariantChangeType(&number, &unknown, 0, VT_R8), S_OK);
        EXPECT_EQ(Describe(number), "R8:99");
        EXPECT_EQ(object.refs, 3);
    }
    EXPECT_EQ(object.refs, 1);

    // An object whose default value is itself an object is not asked again.
    CountedObject outer;
    CountedObject inner;
    outer.defaultValue = Variant(static_cast<IDispatch*>(&inner));
    {
        Variant holder(static_cast<IDispatch*>(&outer));
        Variant number;
        // Invoke hands back a variant holding inner. The conversion stops at this first level,
        // which also keeps two objects that name each other from looping forever.
        EXPECT_EQ(VariantChangeType(&number, &holder, 0, VT_I4), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(inner.invokeCalls, 0);
    }
    EXPECT_EQ(outer.refs, 1);
    // inner is declared after outer and is destroyed first, so outer must give up its reference
    // here. Otherwise the destructor of defaultValue would call Release on a dead object.
    outer.defaultValue.Clear();
    EXPECT_EQ(inner.refs, 1);

    // This object answers IUnknown but not IDispatch. Both conversions report a type mismatch
    // instead of passing on E_NOINTERFACE, and the failed attempts leave the count at 2.
    CountedObject plain(false);
    {
        Variant holder(static_cast<IUnknown*>(&plain));
        Variant out;
        EXPECT_EQ(VariantChangeType(&out, &holder, 0, VT_I4), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(VariantChangeType(&out, &holder, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
        EXPECT_EQ(plain.refs, 2);
    }
    EXPECT_EQ(plain.refs, 1);
}

TEST(ComVariant, ConstructorsSetTypeAndValue) {
    struct Row {
        const char* name;
        Variant value;
        const char* expected;
    };
    // The C++ type of the argument picks the VARIANT type, so the casts matter: -5 alone gives I4,
    // as std::int16_t it gives I2. The shift 1 << 40 is 1099511627776 and needs the 64-bit type. A
    // string literal must not end up in the bool constructor, since a pointer converts to bool as
    // well.
    const Row rows[] = {
        {"int", Variant(-5), "I4:-5"},
        {"short", Variant(std::int16_t{-5}), "I2:-5"},
        {"long long", Variant(std::int64_t{1} << 40), "I8:1099511627776"},
        {"byte", Variant(std::uint8_t{200}), "UI1:200"},
        {"unsigned", Variant(4000000000u), "UI4:4000000000"},
        {"float", Variant(0.5f), "R4:0.5"},
        {"double", Variant(0.25), "R8:0.25"},
        {"true", Variant(true), "BOOL:-1"},
        {"false", Variant(false), "BOOL:0"},
        {"text", Variant("Fl\xC3\xBCgel"), "BSTR:\"Fl\xC3\xBCgel\""},
        {"string", Variant(std::string("x")), "BSTR:\"x\""},
        {"wide", Variant(std::u16string_view(u"w")), "BSTR:\"w\""},
        {"default", Variant(), "EMPTY"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Describe(row.value), row.expected);
    }
    // The cast selects the text constructor. A null pointer gives a string variant with a null
    // BSTR, not an empty variant.
    Variant nullText(static_cast<const char*>(nullptr));
    EXPECT_EQ(nullText.vt, VT_BSTR);
    EXPECT_EQ(nullText.bstrVal, nullptr);
}

TEST(ComVariant, CopyIsDeepAndClearReleases) {
    const char16_t text[] = {u'a', u'\0', u'b'};
    Variant original(std::u16string_view(text, 3));
    Variant copy;
    ASSERT_EQ(VariantCopy(&copy, &original), S_OK);
    EXPECT_NE(copy.bstrVal, original.bstrVal);
    EXPECT_EQ(BstrView(copy.bstrVal), BstrView(original.bstrVal));
    // Copying onto itself must not clear the destination first, since that would free the string
    // about to be copied.
    EXPECT_EQ(VariantCopy(&copy, &copy), S_OK);
    EXPECT_EQ(BstrView(copy.bstrVal), std::u16string_view(text, 3));

    CountedObject a;
    CountedObject b;
    Variant holdsA(static_cast<IDispatch*>(&a));
    EXPECT_EQ(a.refs, 2);
    Variant target(static_cast<IUnknown*>(&b));
    EXPECT_EQ(b.refs, 2);
    // Copying over an object releases the old one and adds a reference to the new.
    ASSERT_EQ(VariantCopy(&target, &holdsA), S_OK);
    EXPECT_EQ(a.refs, 3);
    EXPECT_EQ(b.refs, 1);
    EXPECT_EQ(target.vt, VT_DISPATCH);
    ASSERT_EQ(VariantClear(&target), S_OK);
    EXPECT_EQ(target.vt, VT_EMPTY);
    EXPECT_EQ(a.refs, 2);
    ASSERT_EQ(VariantClear(&target), S_OK);  // clearing twice is harmless
    EXPECT_EQ(a.refs, 2);

    // Null objects are legal values.
    Variant nullObject(static_cast<IDispatch*>(nullptr));
    Variant nullCopy(nullObject);
    EXPECT_EQ(nullCopy.vt, VT_DISPATCH);
    EXPECT_EQ(nullCopy.pdispVal, nullptr);

    EXPECT_EQ(VariantCopy(nullptr, &original), E_INVALIDARG);
    EXPECT_EQ(VariantCopy(&copy, nullptr), E_INVALIDARG);
    EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
}

TEST(ComVariant, ReferencesAreNotOwned) {
    // The test owns this string and frees it at the end, after the two variants that point at it
    // have been cleared. Variants with VT_BYREF do not free what they point at.
    BSTR owned = SysAllocString(u"outside");
    Variant ref;
    ref.vt = VT_BSTR | VT_BYREF;
    ref.pbstrVal = &owned;

    Variant shallow;
    // VariantCopy keeps the reference and copies the address, so shallow still depends on owned.
    // VariantCopyInd follows the address and makes a string of its own.
    ASSERT_EQ(VariantCopy(&shallow, &ref), S_OK);
    EXPECT_EQ(shallow.vt, VT_BSTR | VT_BYREF);
    EXPECT_EQ(shallow.pbstrVal, &owned);

    Variant deep;
    ASSERT_EQ(VariantCopyInd(&deep, &ref), S_OK);
    EXPECT_EQ(deep.vt, VT_BSTR);
    EXPECT_NE(deep.bstrVal, owned);
    EXPECT_EQ(BstrView(deep.bstrVal), u"outside");

    ASSERT_EQ(VariantClear(&shallow), S_OK);
    ASSERT_EQ(VariantClear(&ref), S_OK);
    EXPECT_EQ(BstrView(owned), u"outside");  // the referenced string survives
    SysFreeString(owned);

    CountedObject object;
    // The reference goes to a pointer variable, not to the object. Following it copies the
    // interface pointer and adds a reference, which fetched gives back on Clear.
    IDispatch* slot = &object;
    Variant objectRef;
    objectRef.vt = VT_DISPATCH | VT_BYREF;
    objectRef.ppdispVal = &slot;
    Variant fetched;
    ASSERT_EQ(VariantCopyInd(&fetched, &objectRef), S_OK);
    EXPECT_EQ(object.refs, 2);
    fetched.Clear();
    EXPECT_EQ(object.refs, 1);

    Variant inner(std::int16_t{5});
    Variant innerRef;
    innerRef.vt = VT_I2 | VT_BYREF;
    innerRef.piVal = &inner.iVal;
    Variant refToRef;
    refToRef.vt = VT_VARIANT | VT_BYREF;
    refToRef.pvarVal = &innerRef;
    // refToRef leads to a variant that is itself a reference. One such step is followed, not two,
    // so the value in inner is not fetched.
    EXPECT_EQ(VariantCopyInd(&fetched, &refToRef), E_INVALIDARG);

    Variant nullRef;
    nullRef.vt = VT_I4 | VT_BYREF;
    nullRef.plVal = nullptr;
    EXPECT_EQ(VariantCopyInd(&fetched, &nullRef), E_POINTER);
}

TEST(ComVariant, ArraysAreCopiedAndDestroyed) {
    Variant holder;
    holder.vt = VT_ARRAY | VT_BSTR;
    // holder owns the array from here on and destroys it in its destructor. The type must name
    // both VT_ARRAY and the element type, matching what is created here.
    holder.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(holder.parray, nullptr);
    const std::int32_t index = 1;
    BStr text("elem");
    ASSERT_EQ(SafeArrayPutElement(holder.parray, &index, text.Get()), S_OK);

    Variant copy(holder);
    ASSERT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    EXPECT_NE(copy.parray, holder.parray);
    BStr fetched;
    ASSERT_EQ(SafeArrayGetElement(copy.parray, &index, fetched.Receive()), S_OK);
    EXPECT_EQ(fetched.ToUtf8(), "elem");

    // A locked array cannot go: the value stays as it was.
    ASSERT_EQ(SafeArrayLock(copy.parray), S_OK);
    EXPECT_EQ(VariantClear(&copy), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(copy.vt, VT_ARRAY | VT_BSTR);
    ASSERT_EQ(SafeArrayUnlock(copy.parray), S_OK);
    EXPECT_EQ(VariantClear(&copy), S_OK);
    EXPECT_EQ(copy.vt, VT_EMPTY);
}

TEST(ComVariant, OwnerMovesAndAttaches) {
    CountedObject object;
    {
        Variant a(static_cast<IUnknown*>(&object));
        Variant b(std::move(a));
        // Moving empties a and adds no reference: the count of 2 is the test and b.
        EXPECT_EQ(a.vt, VT_EMPTY);
        EXPECT_EQ(object.refs, 2);
        Variant c;
        c = std::move(b);
        EXPECT_EQ(object.refs, 2);
        Variant d;
        d = c;
        EXPECT_EQ(object.refs, 3);

        VARIANT raw;
        // raw has no destructor, so after Detach its reference must be handed on; Attach does that
        // and leaves raw empty. VariantInit makes raw a valid empty value before Detach writes to
        // it.
        VariantInit(&raw);
        ASSERT_EQ(d.Detach(&raw), S_OK);
        EXPECT_EQ(d.vt, VT_EMPTY);
        EXPECT_EQ(object.refs, 3);
        Variant e(1);
        ASSERT_EQ(e.Attach(&raw), S_OK);
        EXPECT_EQ(raw.vt, VT_EMPTY);
        EXPECT_EQ(e.vt, VT_UNKNOWN);
        EXPECT_EQ(object.refs, 3);

        ASSERT_EQ(e.ChangeType(VT_EMPTY), S_OK);
        EXPECT_EQ(object.refs, 2);
    }
    EXPECT_EQ(object.refs, 1);
}

TEST(ComVariant, ClearRefusesUnknownTypes) {
    // A plain VARIANT, because the type numbers set below cannot be cleared and an owning Variant
    // would try that in its destructor. The refusal leaves vt as it was, so a caller can still see
    // the type.
    VARIANT v;
    VariantInit(&v);
    v.vt = 15;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, 15);
    v.vt = VT_EMPTY | VT_BYREF;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    v.vt = 0x1000 | VT_I4;  // vector bit: not supported
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
}

// ---- 16-byte file form ----

struct BytesRow {
    const char* name;
    Variant value;
    // Bytes 0 and 1 hold the type, 2 to 7 are reserved and written as zero, and the value starts
    // at byte 8, lowest byte first. Unused value bytes are zero as well.
    std::uint8_t bytes[16];
};

TEST(ComVariantFileForm, ScalarsAreByteExact) {
    // The expected bytes follow from two's complement and IEEE 754. An I2 of -2 is 0xFFFE and
    // gives FE FF; a currency of -10000 is 0xFFFFFFFFFFFFD8F0 and gives F0 D8 and six times FF;
    // DISP_E_EXCEPTION is 0x80020009 and gives 09 00 02 80. They are written out so that the
    // expectation does not depend on the byte order of the machine.
    const BytesRow rows[] = {
        {"EMPTY", Variant(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"NULL", Null(), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"I2", Variant(std::int16_t{-2}), {2, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0}},
        {"I4", Variant(0x12345678), {3, 0, 0, 0, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}},
        {"I4 negative", Variant(-2), {3, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {"R4", Variant(1.0f), {4, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0}},
        {"R4 negative",
         Variant(-2.5f),
         {4, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x20, 0xC0, 0, 0, 0, 0}},
        {"R8", Variant(1.0), {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"R8 fraction",
         Variant(-0.1),
         {5, 0, 0, 0, 0, 0, 0, 0, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0xBF}},
        {"BOOL true", Variant(true), {11, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
        {"BOOL false", Variant(false), {11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ERROR",
         Error(DISP_E_EXCEPTION),
         {10, 0, 0, 0, 0, 0, 0, 0, 0x09, 0x00, 0x02, 0x80, 0, 0, 0, 0}},
        {"CY",
         Cy(-10000),
         {6, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0xD8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"UI1", Variant(std::uint8_t{0xAB}), {17, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0, 0, 0, 0, 0, 0, 0}},
        {"I8",
         Variant(std::int64_t{0x0102030405060708}),
         {20, 0, 0, 0, 0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const BytesRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint8_t out[16];
        // The fill pattern exposes bytes that the writer skips; with a zeroed buffer they would
        // look right.
        std::memset(out, 0xCC, sizeof out);
        EXPECT_EQ(VariantToBytes16(row.value, out), S_OK);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(out[i], row.bytes[i]);
        }
        Variant back("previous");
        // Reads the expected bytes and not out, so a mistake shared by writer and reader cannot
        // cancel out. back starts with a string that the reader has to replace.
        ASSERT_EQ(VariantFromBytes16(row.bytes, &back), S_OK);
        EXPECT_EQ(Describe(back), Describe(row.value));
    }
}

TEST(ComVariantFileForm, ReaderIgnoresReservedAndUnusedBytes) {
    // Bytes 8 and 9 give 0x1234, which is 4660; an I2 takes no more than these two. The nonzero
    // bytes after the type and the value must neither be refused nor reach wReserved1.
    const std::uint8_t bytes[16] = {2,    0,    0x11, 0x22, 0x33, 0x44, 0x55, 0x66,
                                    0x34, 0x12, 0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02};
    Variant v;
    ASSERT_EQ(VariantFromBytes16(bytes, &v), S_OK);
    EXPECT_EQ(Describe(v), "I2:4660");
    EXPECT_EQ(v.wReserved1, 0);
}

TEST(ComVariantFileForm, PointerTypesAreNeverWritten) {
    CountedObject object;
    Variant array;
    array.vt = VT_ARRAY | VT_I4;
    array.parray = SafeArrayCreateVector(VT_I4, 0, 1);
    std::int32_t target = 0;
    Variant ref;
    ref.vt = VT_I4 | VT_BYREF;
    ref.plVal = &target;
    struct Row {
        const char* name;
        const VARIANT* value;
    };
    const Variant text("abc");
    const Variant dispatch(static_cast<IDispatch*>(&object));
    const Variant unknown(static_cast<IUnknown*>(&object));
    const Row rows[] = {
        {"BSTR", &text},   {"DISPATCH", &dispatch}, {"UNKNOWN", &unknown},
        {"ARRAY", &array}, {"BYREF", &ref},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint8_t out[16];
        std::memset(out, 0xCC, sizeof out);
        // S_FALSE counts as success for SUCCEEDED, so a caller has to compare with it to notice
        // that the value was dropped. The sixteen zero bytes read back as VT_EMPTY.
        EXPECT_EQ(VariantToBytes16(*row.value, out), S_FALSE);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], 0) << "byte " << i;
    }
}

TEST(ComVariantFileForm, ReaderRefusesPointerAndUnknownTypes) {
    struct Row {
        const char* name;
        std::uint16_t vt;
    };
    // Some rows reuse a readable type and add a flag: VT_I4 is accepted alone but not with
    // VT_ARRAY or VT_BYREF. The check must therefore cover all 16 bits of the type.
    const Row rows[] = {
        {"BSTR", VT_BSTR},
        {"DISPATCH", VT_DISPATCH},
        {"UNKNOWN", VT_UNKNOWN},
        {"VARIANT", VT_VARIANT},
        {"DECIMAL", VT_DECIMAL},
        {"type 15", 15},
        {"I4 array", VT_ARRAY | VT_I4},
        {"I4 reference", VT_BYREF | VT_I4},
        {"variant reference", VT_BYREF | VT_VARIANT},
        {"type 24", 24},
        {"all bits", 0xFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::uint8_t bytes[16];
        // The value bytes look like a pointer on purpose.
        for (int i = 0; i < 16; ++i) bytes[i] = static_cast<std::uint8_t>(0x41 + i);
        // The type goes in low byte first: VT_ARRAY | VT_I4 is 0x2003 and becomes 03 20.
        bytes[0] = static_cast<std::uint8_t>(row.vt);
        bytes[1] = static_cast<std::uint8_t>(row.vt >> 8);
        Variant dest("held before");
        EXPECT_EQ(VariantFromBytes16(bytes, &dest), DISP_E_BADVARTYPE);
        // Unlike a failed VariantChangeType, a refused read does not keep the old value: the
        // string is gone, and the zero in ullVal shows that none of the pattern bytes were taken
        // over.
        EXPECT_EQ(dest.vt, VT_EMPTY);
        EXPECT_EQ(dest.ullVal, 0u);
    }
    Variant dest;
    EXPECT_EQ(VariantFromBytes16(nullptr, &dest), E_POINTER);
    const std::uint8_t zero[16] = {};
    EXPECT_EQ(VariantFromBytes16(zero, nullptr), E_POINTER);
}

TEST(ComVariantFileForm, FileScalarTypes) {
    // Together these are the types the file form can carry: their value lies in the variant
    // itself, in at most 8 bytes, with no pointer.
    for (VARTYPE vt : std::initializer_list<VARTYPE>{
             VT_EMPTY, VT_NULL, VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4, VT_UI8, VT_INT,
             VT_UINT, VT_R4, VT_R8, VT_CY, VT_DATE, VT_ERROR, VT_BOOL}) {
        EXPECT_TRUE(VariantIsFileScalar(vt)) << vt;
    }
    for (VARTYPE vt : std::initializer_list<VARTYPE>{
             VT_BSTR, VT_DISPATCH, VT_UNKNOWN, VT_VARIANT, VT_DECIMAL, VARTYPE{15},
             VARTYPE(VT_ARRAY | VT_I4), VARTYPE(VT_BYREF | VT_I4)}) {
        EXPECT_FALSE(VariantIsFileScalar(vt)) << vt;
    }
}

}  // namespace
