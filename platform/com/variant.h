#pragma once
// VARIANT: the tagged automation value. `vt` names the type held; exactly
// the union member that the type names is meaningful. Ownership: a VARIANT
// owns its BSTR (VT_BSTR), one reference of its interface (VT_DISPATCH,
// VT_UNKNOWN) and its array (VT_ARRAY | t); it owns nothing behind a
// VT_BYREF pointer. VariantClear releases what it owns; VariantCopy makes an
// independent copy. `Variant` does both automatically.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

struct SAFEARRAY;

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;  // days since 30 December 1899, fraction = time of day

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Currency: a fixed-point number in units of 1/10000.
struct CY {
    std::int64_t int64;
};
inline constexpr std::int64_t kCurrencyScale = 10000;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
    VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int64_t llVal;
        std::int32_t lVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        std::int8_t cVal;
        std::uint16_t uiVal;
        std::uint32_t ulVal;
        std::uint64_t ullVal;
        std::int32_t intVal;
        std::uint32_t uintVal;

        std::uint8_t* pbVal;
        std::int16_t* piVal;
        std::int32_t* plVal;
        std::int64_t* pllVal;
        float* pfltVal;
        double* pdblVal;
        VARIANT_BOOL* pboolVal;
        SCODE* pscode;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        void* byref;
        std::int8_t* pcVal;
        std::uint16_t* puiVal;
        std::uint32_t* pulVal;
        std::uint64_t* pullVal;
        std::int32_t* pintVal;
        std::uint32_t* puintVal;
    };
};

// Flags of VariantChangeType.
inline constexpr std::uint16_t VARIANT_NOVALUEPROP = 0x01;  // never ask an object's default value
inline constexpr std::uint16_t VARIANT_ALPHABOOL = 0x02;    // BOOL -> text gives "True"/"False"

// Makes *pvarg empty (type, reserved words and value all zero) without
// looking at what it held: for uninitialised memory only.
void VariantInit(VARIANT* pvarg);

// Releases what *pvarg owns and leaves it empty. E_INVALIDARG for null,
// DISP_E_BADVARTYPE for an unknown type, DISP_E_ARRAYISLOCKED for a locked
// array; on failure *pvarg is unchanged.
HRESULT VariantClear(VARIANT* pvarg);

// Makes *dest an independent copy of *src: strings and arrays are copied
// deeply, interfaces gain a reference, VT_BYREF pointers are copied as they
// are. *dest must be initialised; what it held is released. On failure
// (E_INVALIDARG for null, DISP_E_BADVARTYPE, E_OUTOFMEMORY) *dest is
// unchanged. Copying a VARIANT onto itself does nothing.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

// Like VariantCopy, but a VT_BYREF source is copied as the value it points to
// (a VARIANT behind VT_VARIANT | VT_BYREF must not be a reference itself:
// E_INVALIDARG; a null reference: E_POINTER).
HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);

// Converts *src to type `vt` into *dest (which may be src; it must be
// initialised and is released on success, unchanged on failure). A reference
// source is converted from the value it points to.
//  - Among the numbers (I1..UI8, INT, UINT, R4, R8, CY, DATE) and BOOL: real
//    to integer rounds half to even; a value outside the target's range gives
//    DISP_E_OVERFLOW. BOOL is -1/0; a BOOL true to an unsigned type gives all
//    bits set; anything non-zero to BOOL is VARIANT_TRUE.
//  - Number to BSTR: invariant text with '.' as decimal point (R8 with up to
//    15 significant digits, R4 up to 7, CY up to 4 decimals, exponent as
//    "E+20"); BOOL gives "-1"/"0", or "True"/"False" with VARIANT_ALPHABOOL.
//  - BSTR to number: optional blanks, sign, digits with an optional '.' and
//    an optional exponent, blanks; anything else gives DISP_E_TYPEMISMATCH.
//    Integers, CY and BOOL are taken from the exact decimal value. BSTR to
//    BOOL also takes "True"/"False" in any case.
//  - EMPTY converts to 0, "" or false; any value converts to EMPTY.
//  - An object (DISPATCH, or UNKNOWN offering IDispatch) converts through its
//    default member (DISPID_VALUE, property get) unless VARIANT_NOVALUEPROP.
//  - DISPATCH <-> UNKNOWN through QueryInterface.
//  - NULL, ERROR, DATE <-> BSTR and everything else: DISP_E_TYPEMISMATCH;
//    an unknown type: DISP_E_BADVARTYPE.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, std::uint16_t wFlags, VARTYPE vt);
// The same; the locale id is accepted for callers written against it, but
// texts always use the invariant form described above.
HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, std::uint16_t wFlags,
                            VARTYPE vt);

// Bytes of a value of type `vt` that holds no pointer: 1, 2, 4 or 8 for the
// numbers (I1..UI8, INT, UINT, R4, R8), CY, DATE, ERROR and BOOL; 0 for every
// other type.
std::size_t VariantScalarSize(VARTYPE vt);

// ---- The 16-byte file form of a value ----
// Bytes 0-1 the type (little-endian), bytes 2-7 zero (three reserved words),
// bytes 8-15 the value little-endian, unused bytes zero. Only plain values
// travel this way; strings are written by the caller in their own form, and
// values holding a pointer (strings, objects, arrays, references) are never
// written as bytes, so that a file can never plant a pointer.
inline constexpr std::size_t kVariantFileBytes = 16;

// True for the types the 16-byte form carries: EMPTY, NULL, I1, I2, I4, I8,
// UI1, UI2, UI4, UI8, INT, UINT, R4, R8, CY, DATE, ERROR, BOOL.
bool VariantIsFileScalar(VARTYPE vt);

// Writes the 16-byte form of `value`. A type that is not a file scalar is
// written as the empty value (16 zero bytes) and answers S_FALSE; S_OK
// otherwise.
HRESULT VariantToBytes16(const VARIANT& value, std::uint8_t out[kVariantFileBytes]);

// Reads the 16-byte form into *dest (initialised; released first). A type
// that is not a file scalar gives DISP_E_BADVARTYPE and leaves *dest empty.
// E_POINTER for a null argument; an error of releasing *dest is returned with
// *dest unchanged.
HRESULT VariantFromBytes16(const std::uint8_t in[kVariantFileBytes], VARIANT* dest);

// Owner of one VARIANT; usable wherever a VARIANT* is expected. Copies are
// deep (VariantCopy); a move leaves the source empty. A constructor or copy
// that cannot complete (memory short) leaves VT_ERROR with the failure code
// in `scode`, never a half-made value.
class Variant : public VARIANT {
  public:
    Variant() noexcept { VariantInit(this); }
    Variant(std::int32_t value) noexcept;        // VT_I4
    Variant(std::int16_t value) noexcept;        // VT_I2
    Variant(std::int64_t value) noexcept;        // VT_I8
    Variant(std::uint8_t value) noexcept;        // VT_UI1
    Variant(std::uint32_t value) noexcept;       // VT_UI4
    Variant(float value) noexcept;               // VT_R4
    Variant(double value) noexcept;              // VT_R8
    Variant(bool value) noexcept;                // VT_BOOL, VARIANT_TRUE / VARIANT_FALSE
    Variant(const char* utf8) noexcept;          // VT_BSTR (null gives a null BSTR)
    Variant(const std::string& utf8) noexcept;   // VT_BSTR
    Variant(std::u16string_view text) noexcept;  // VT_BSTR
    Variant(IDispatch* object) noexcept;         // VT_DISPATCH, one reference added
    Variant(IUnknown* object) noexcept;          // VT_UNKNOWN, one reference added
    Variant(const VARIANT& other) noexcept;
    Variant(const Variant& other) noexcept : Variant(static_cast<const VARIANT&>(other)) {}
    Variant(Variant&& other) noexcept;
    Variant& operator=(const VARIANT& other) noexcept;
    Variant& operator=(const Variant& other) noexcept {
        return *this = static_cast<const VARIANT&>(other);
    }
    Variant& operator=(Variant&& other) noexcept;
    ~Variant() { VariantClear(this); }

    HRESULT Clear() noexcept { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) noexcept { return VariantCopy(this, src); }
    // Converts in place, or converts `src` into this value.
    HRESULT ChangeType(VARTYPE vt, const VARIANT* src = nullptr, std::uint16_t wFlags = 0) noexcept;
    // Takes over the value of *src (which becomes empty) after releasing this.
    HRESULT Attach(VARIANT* src) noexcept;
    // Moves this value into *dest (initialised; released first); this becomes empty.
    HRESULT Detach(VARIANT* dest) noexcept;
};
