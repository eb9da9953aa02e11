/*
 * Lets a test build a value, pass it through the wire and check that the result matches.
 * PlainValues supplies makers that each build a fresh value, which the caller then owns and must
 * clear. SameValue compares the type tags first and hands strings, objects and arrays to the
 * helpers in detail. SameValue and SameArray call each other for arrays of variants, so nested
 * arrays are followed to their full depth; this is why SameValue is declared before its body. One
 * reason string travels down that recursion and should start out empty.
 */
#pragma once
// Shared helpers of the cross-process automation tests: a deep comparison
// of two values and a table of named values covering every type the wire
// carries.

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/com/safearray.h"
#include "platform/com/variant.h"

namespace remotetest {

// Whether two values hold the same type and the same contents: strings
// byte for byte (length included), objects by identity (the IUnknown
// pointer), arrays by bounds and elements. `why` says where they differ.
inline bool SameValue(const VARIANT& a, const VARIANT& b, std::string* why);

struct NamedValue {
    const char* name;
    std::function<void(VARIANT*)> make;  // fills an initialised VARIANT
};

namespace detail {

// COM promises that asking one object for IUnknown gives the same pointer each time, whichever
// interface one starts from. The result carries no reference and serves only for comparison; the
// caller's own reference keeps the object alive.
inline IUnknown* IdentityOf(IUnknown* object) {
    if (object == nullptr) return nullptr;
    IUnknown* identity = nullptr;
    // An object that cannot answer is compared by the pointer it was given as.
    if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        return object;
    identity->Release();
    return identity;
}

// A null string and an empty one count as different here, although automation code usually treats
// them alike.
inline bool SameBstr(BSTR a, BSTR b) {
    if ((a == nullptr) != (b == nullptr)) return false;
    // Counts bytes, not characters, so an odd trailing byte is compared too. Two null strings give
    // 0 and never reach memcmp.
    const unsigned int size = SysStringByteLen(a);
    return size == SysStringByteLen(b) && (size == 0 || std::memcmp(a, b, size) == 0);
}

// Needs a non-null `why`, which SameValue guarantees. The comma in the returns stores the reason
// and then yields false.
inline bool SameArray(SAFEARRAY* a, SAFEARRAY* b, std::string* why) {
    if ((a == nullptr) != (b == nullptr)) return *why = "one array is null", false;
    if (a == nullptr) return true;
    VARTYPE ta = 0, tb = 0;
    SafeArrayGetVartype(a, &ta);
    SafeArrayGetVartype(b, &tb);
    if (ta != tb) return *why = "element types differ", false;
    if (a->cDims != b->cDims) return *why = "dimension counts differ", false;
    // The product of the counts: 2 * 3 * 4 = 24 for the cube, and 3 * 0 = 0 for an array with an
    // empty dimension, whose data is then never touched.
    std::uint64_t total = 1;
    for (unsigned d = 0; d < a->cDims; ++d) {
        if (a->rgsabound[d].cElements != b->rgsabound[d].cElements ||
            a->rgsabound[d].lLbound != b->rgsabound[d].lLbound)
            return *why = "bounds of dimension " + std::to_string(a->cDims - d) + " differ", false;
        total *= a->rgsabound[d].cElements;
    }
    // Walks the storage as one flat run. With equal bounds, the same position means the same
    // indices on both sides.
    for (std::uint64_t i = 0; i < total; ++i) {
        const auto* ea = static_cast<std::uint8_t*>(a->pvData) + i * a->cbElements;
        const auto* eb = static_cast<std::uint8_t*>(b->pvData) + i * b->cbElements;
        bool same = true;
        switch (ta) {
            case VT_BSTR:
                same = detail::SameBstr(*reinterpret_cast<const BSTR*>(ea),
                                        *reinterpret_cast<const BSTR*>(eb));
                break;
            case VT_VARIANT:
                same = SameValue(*reinterpret_cast<const VARIANT*>(ea),
                                 *reinterpret_cast<const VARIANT*>(eb), why);
                break;
            case VT_DISPATCH:
            case VT_UNKNOWN:
                same = detail::IdentityOf(*reinterpret_cast<IUnknown* const*>(ea)) ==
                       detail::IdentityOf(*reinterpret_cast<IUnknown* const*>(eb));
                break;
            default:
                // A bitwise comparison: a NaN equals itself when its bits match, while 0.0 and
                // -0.0 differ.
                same = std::memcmp(ea, eb, a->cbElements) == 0;
                break;
        }
        if (!same) {
            // A nested variant may already have given a closer reason, such as "strings differ",
            // which is kept.
            if (why->empty()) *why = "element " + std::to_string(i) + " differs";
            return false;
        }
    }
    return true;
}

}  // namespace detail

inline bool SameValue(const VARIANT& a, const VARIANT& b, std::string* why) {
    std::string dummy;
    if (why == nullptr) why = &dummy;
    if (a.vt != b.vt)
        return *why = "types " + std::to_string(a.vt) + " and " + std::to_string(b.vt), false;
    // Tested before the switch, because an array tag is the flag combined with an element type and
    // would match none of the cases.
    if (a.vt & VT_ARRAY) return detail::SameArray(a.parray, b.parray, why);
    switch (a.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return true;
        case VT_BSTR:
            return detail::SameBstr(a.bstrVal, b.bstrVal) || (*why = "strings differ", false);
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return detail::IdentityOf(a.punkVal) == detail::IdentityOf(b.punkVal) ||
                   (*why = "objects differ", false);
        default: {
            // Only the bytes the type uses are compared; the rest of the union may hold leftovers.
            const std::size_t size = VariantScalarSize(a.vt);
            return std::memcmp(&a.llVal, &b.llVal, size) == 0 || (*why = "values differ", false);
        }
    }
}

// A 3-dimensional array of VT_I4 with lower bounds -1, 0 and 5 and
// counts 2, 3 and 4, element (i, j, k) = 100*i + 10*j + k.
inline SAFEARRAY* MakeCube() {
    const SAFEARRAYBOUND bounds[3] = {{2, -1}, {3, 0}, {4, 5}};
    SAFEARRAY* cube = SafeArrayCreate(VT_I4, 3, bounds);
    for (std::int32_t i = 0; i < 2; ++i)
        for (std::int32_t j = 0; j < 3; ++j)
            for (std::int32_t k = 0; k < 4; ++k) {
                // Shifts counters from 0 to the lower bounds: i = 1, j = 2, k = 3 goes to index
                // (0, 2, 8) with the value 123. The 24 values all differ, so a mixed-up dimension
                // shows.
                const std::int32_t index[3] = {i - 1, j, k + 5};
                const std::int32_t value = 100 * i + 10 * j + k;
                SafeArrayPutElement(cube, index, &value);
            }
    return cube;
}

// Values of every type the wire carries, objects excepted: the numbers at
// their extremes, strings with embedded zeros, characters beyond the BMP and
// an odd byte count, and arrays of every element type with lower bounds.
inline const std::vector<NamedValue>& PlainValues() {
    // Built once on first use, so the returned reference stays valid for later callers.
    static const std::vector<NamedValue> values = [] {
        std::vector<NamedValue> v;
        // The maker copies the tag and value, so it does not depend on this scope. It writes
        // sizeof value bytes, so the C++ type passed must have the width of the tag.
        auto scalar = [&](const char* name, VARTYPE vt, auto value) {
            v.push_back({name, [vt, value](VARIANT* out) {
                             out->vt = vt;
                             std::memcpy(&out->llVal, &value, sizeof value);
                         }});
        };
        // Does nothing, as an initialised VARIANT is already VT_EMPTY.
        v.push_back({"empty", [](VARIANT*) {}});
        v.push_back({"null", [](VARIANT* out) { out->vt = VT_NULL; }});
        scalar("i1 lowest", VT_I1, std::numeric_limits<std::int8_t>::min());
        scalar("i2 lowest", VT_I2, std::numeric_limits<std::int16_t>::min());
        scalar("i4 lowest", VT_I4, std::numeric_limits<std::int32_t>::min());
        scalar("i8 highest", VT_I8, std::numeric_limits<std::int64_t>::max());
        scalar("ui1 highest", VT_UI1, std::uint8_t{255});
        scalar("ui2 highest", VT_UI2, std::uint16_t{65535});
        scalar("ui4 highest", VT_UI4, std::uint32_t{0xFFFFFFFFu});
        // Eight different bytes with the top bit set, so a changed byte order would show.
        scalar("ui8 highest", VT_UI8, std::uint64_t{0xFEDCBA9876543210ull});
        scalar("int", VT_INT, std::int32_t{-123456});
        // Above 2147483647, so reading it as signed would turn it negative.
        scalar("uint", VT_UINT, std::uint32_t{3000000000u});
        scalar("r4 smallest subnormal", VT_R4, std::numeric_limits<float>::denorm_min());
        scalar("r8 negative", VT_R8, -1.0e300);
        scalar("r8 infinity", VT_R8, std::numeric_limits<double>::infinity());
        // CY counts ten-thousandths, so this stands for -92233720368.5477.
        scalar("cy", VT_CY, CY{-922337203685477LL});
        scalar("date", VT_DATE, 45000.75);
        scalar("error missing optional", VT_ERROR, DISP_E_PARAMNOTFOUND);
        scalar("bool true", VT_BOOL, VARIANT_TRUE);
        scalar("bool false", VT_BOOL, VARIANT_FALSE);
        // Leaves the pointer null, which SameBstr tells apart from the allocated empty string of
        // the next row.
        v.push_back({"null string", [](VARIANT* out) { out->vt = VT_BSTR; }});
        v.push_back({"empty string", [](VARIANT* out) {
                         out->vt = VT_BSTR;
                         out->bstrVal = SysAllocStringLen(nullptr, 0);
                     }});
        v.push_back({"embedded zeros", [](VARIANT* out) {
                         static const char16_t text[] = {u'a', 0, u'b', 0, 0, u'c'};
                         out->vt = VT_BSTR;
                         // The length is given explicitly, since a copy that stopped at the first
                         // zero would keep only the "a".
                         out->bstrVal = SysAllocStringLen(text, 6);
                     }});
        v.push_back({"beyond the BMP", [](VARIANT* out) {
                         out->vt = VT_BSTR;
                         out->bstrVal = BstrFromUtf8("B \xF0\x9D\x90\x81 field \xE2\x88\x87");
                     }});
        v.push_back({"odd byte count", [](VARIANT* out) {
                         out->vt = VT_BSTR;
                         out->bstrVal = SysAllocStringByteLen("abc", 3);
                     }});
        v.push_back({"3-D array with lower bounds", [](VARIANT* out) {
                         out->vt = VT_ARRAY | VT_I4;
                         out->parray = MakeCube();
                     }});
        v.push_back({"null array", [](VARIANT* out) { out->vt = VT_ARRAY | VT_R8; }});
        v.push_back({"array with an empty dimension", [](VARIANT* out) {
                         // Three by zero elements: there is no data, but the lower bounds 1 and 7
                         // must still survive.
                         const SAFEARRAYBOUND bounds[2] = {{3, 1}, {0, 7}};
                         out->vt = VT_ARRAY | VT_R8;
                         out->parray = SafeArrayCreate(VT_R8, 2, bounds);
                     }});
        v.push_back({"string array", [](VARIANT* out) {
                         out->vt = VT_ARRAY | VT_BSTR;
                         out->parray = SafeArrayCreateVector(VT_BSTR, -2, 3);
                         // The indices run from -2 to 0, and -1 is never filled, so the middle
                         // element stays a null string.
                         const std::int32_t first = -2, last = 0;
                         BStr a("first"), c("\xF0\x9F\x98\x80");
                         // For strings the BSTR itself is passed, not its address. The array
                         // stores its own copy, so the locals may free theirs.
                         SafeArrayPutElement(out->parray, &first, a.Get());
                         SafeArrayPutElement(out->parray, &last, c.Get());
                     }});
        v.push_back({"variant array nesting an array", [](VARIANT* out) {
                         out->vt = VT_ARRAY | VT_VARIANT;
                         out->parray = SafeArrayCreateVector(VT_VARIANT, 1, 3);
                         // SafeArrayPutElement copies each variant deeply, nested cube included,
                         // so these locals keep ownership of their own contents.
                         Variant text("inner"), number(2.5), cube;
                         cube.vt = VT_ARRAY | VT_I4;
                         cube.parray = MakeCube();
                         const std::int32_t i1 = 1, i2 = 2, i3 = 3;
                         SafeArrayPutElement(out->parray, &i1, &text);
                         SafeArrayPutElement(out->parray, &i2, &number);
                         SafeArrayPutElement(out->parray, &i3, &cube);
                     }});
        v.push_back({"bool array", [](VARIANT* out) {
                         out->vt = VT_ARRAY | VT_BOOL;
                         out->parray = SafeArrayCreateVector(VT_BOOL, 0, 2);
                         // Only the second element is set; the first keeps the zero of a new
                         // array, which is VARIANT_FALSE.
                         const std::int32_t i = 1;
                         SafeArrayPutElement(out->parray, &i, &VARIANT_TRUE);
                     }});
        v.push_back({"cy array", [](VARIANT* out) {
                         out->vt = VT_ARRAY | VT_CY;
                         out->parray = SafeArrayCreateVector(VT_CY, 0, 1);
                         const std::int32_t i = 0;
                         const CY value{-5};
                         SafeArrayPutElement(out->parray, &i, &value);
                     }});
        return v;
    }();
    return values;
}

}  // namespace remotetest
