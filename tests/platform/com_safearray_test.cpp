/*
 * These tests cover a SAFEARRAY from creation to destruction: bounds, element order in memory,
 * ownership of elements, lock counting and copying. A typical test creates an array, hands it to
 * ArrayOwner, writes and reads elements through index arrays, and lets the owner destroy it on
 * leaving the scope. CountedObject makes ownership visible through refs, which starts at 1 for the
 * test and rises with each holder. Locks have to be given back before the owner runs, because
 * destruction is refused while cLocks is above zero. An object stored in an array must outlive it
 * or be taken out first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/com/safearray.h"
#include "tests/platform/com_test_objects.h"

namespace {

using comtest::CountedObject;

// Destroys the array at the end of a test (the arrays here are never left locked).
struct ArrayOwner {
    SAFEARRAY* psa;
    // A failed ASSERT_NE leaves the test with psa still null; destroying null gives S_OK, so no
    // second failure is reported. A copy of this struct would destroy the same array twice, so do
    // not copy it.
    ~ArrayOwner() { EXPECT_EQ(SafeArrayDestroy(psa), S_OK); }
};

TEST(ComSafeArray, VectorBoundsAndIndexChecks) {
    ArrayOwner a{SafeArrayCreateVector(VT_I4, 1, 3)};
    ASSERT_NE(a.psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a.psa), 1u);
    EXPECT_EQ(SafeArrayGetElemsize(a.psa), 4u);
    VARTYPE vt = VT_EMPTY;
    ASSERT_EQ(SafeArrayGetVartype(a.psa, &vt), S_OK);
    EXPECT_EQ(vt, VT_I4);

    std::int32_t bound = 0;
    ASSERT_EQ(SafeArrayGetLBound(a.psa, 1, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    ASSERT_EQ(SafeArrayGetUBound(a.psa, 1, &bound), S_OK);
    EXPECT_EQ(bound, 3);
    EXPECT_EQ(SafeArrayGetLBound(a.psa, 0, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(a.psa, 2, &bound), DISP_E_BADINDEX);

    struct Row {
        const char* name;
        std::int32_t index;
        HRESULT hr;
    };
    const Row rows[] = {
        {"below lower bound", 0, DISP_E_BADINDEX},
        {"lower bound", 1, S_OK},
        {"upper bound", 3, S_OK},
        {"above upper bound", 4, DISP_E_BADINDEX},
        {"lowest index", std::numeric_limits<std::int32_t>::min(), DISP_E_BADINDEX},
        {"highest index", std::numeric_limits<std::int32_t>::max(), DISP_E_BADINDEX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Halving keeps the sum in range for the extreme indices, where index + 7 would overflow
        // at the top. The two valid indices get different values, 1 / 2 + 7 = 7 and 3 / 2 + 7 = 8,
        // so a read from the wrong slot shows.
        const std::int32_t value = row.index / 2 + 7;
        EXPECT_EQ(SafeArrayPutElement(a.psa, &row.index, &value), row.hr);
        std::int32_t read = -1;
        EXPECT_EQ(SafeArrayGetElement(a.psa, &row.index, &read), row.hr);
        if (row.hr == S_OK) {
            EXPECT_EQ(read, value);
        }
    }
    EXPECT_EQ(SafeArrayPutElement(nullptr, &rows[1].index, &bound), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(a.psa, nullptr, &bound), E_INVALIDARG);
}

TEST(ComSafeArray, TwoDimensionsLeftmostVariesFastest) {
    // Dimension 1: indices -1..0; dimension 2: indices 5..7.
    const SAFEARRAYBOUND bounds[2] = {{2, -1}, {3, 5}};
    ArrayOwner a{SafeArrayCreate(VT_R8, 2, bounds)};
    ASSERT_NE(a.psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(a.psa), 2u);
    std::int32_t lower1 = 0, upper1 = 0, lower2 = 0, upper2 = 0;
    ASSERT_EQ(SafeArrayGetLBound(a.psa, 1, &lower1), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a.psa, 1, &upper1), S_OK);
    ASSERT_EQ(SafeArrayGetLBound(a.psa, 2, &lower2), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(a.psa, 2, &upper2), S_OK);
    EXPECT_EQ(lower1, -1);
    EXPECT_EQ(upper1, 0);
    EXPECT_EQ(lower2, 5);
    EXPECT_EQ(upper2, 7);
    // The header keeps the rightmost dimension first.
    EXPECT_EQ(a.psa->rgsabound[0].cElements, 3u);
    EXPECT_EQ(a.psa->rgsabound[1].cElements, 2u);

    for (std::int32_t i = -1; i <= 0; ++i) {
        for (std::int32_t j = 5; j <= 7; ++j) {
            const std::int32_t index[2] = {i, j};
            // The six values are all different and exact in a double: -5, -4, -3 for i = -1 and 5,
            // 6, 7 for i = 0. Swapped or shifted cells therefore show up below.
            const double value = 10.0 * i + j;
            ASSERT_EQ(SafeArrayPutElement(a.psa, index, &value), S_OK);
        }
    }
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(a.psa, &data), S_OK);
    const auto* cells = static_cast<const double*>(data);
    for (std::int32_t i = -1; i <= 0; ++i) {
        for (std::int32_t j = 5; j <= 7; ++j) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            // The offset is the zero-based first index plus the extent of dimension 1 times the
            // zero-based second index. For (0, 6) that is 1 + 2 * 1 = 3, where 10.0 * 0 + 6 = 6
            // must be stored.
            EXPECT_EQ(cells[(i + 1) + 2 * (j - 5)], 10.0 * i + j);
        }
    }
    // The access holds a lock, which has to go before ArrayOwner destroys the array. cells stays
    // usable as an address for the comparison below.
    ASSERT_EQ(SafeArrayUnaccessData(a.psa), S_OK);

    const std::int32_t outside[2] = {0, 8};
    double value = 0;
    EXPECT_EQ(SafeArrayGetElement(a.psa, outside, &value), DISP_E_BADINDEX);
    // The values of a valid pair in the wrong order: 5 is outside -1..0 and -1 is outside 5..7.
    // This fixes that index[0] belongs to dimension 1.
    const std::int32_t swapped[2] = {5, -1};
    EXPECT_EQ(SafeArrayGetElement(a.psa, swapped, &value), DISP_E_BADINDEX);
    void* where = nullptr;
    const std::int32_t last[2] = {0, 7};
    ASSERT_EQ(SafeArrayPtrOfIndex(a.psa, last, &where), S_OK);
    EXPECT_EQ(where, cells + 5);
}

TEST(ComSafeArray, CreateRefusesImpossibleArrays) {
    const SAFEARRAYBOUND one{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_DECIMAL, 1, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &one), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4 | VT_BYREF, 1, &one), nullptr);
    // Upper bound past the 32-bit index range.
    EXPECT_EQ(SafeArrayCreateVector(VT_UI1, std::numeric_limits<std::int32_t>::max(), 2), nullptr);
    // Just inside it.
    ArrayOwner edge{SafeArrayCreateVector(VT_UI1, std::numeric_limits<std::int32_t>::max(), 1)};
    // With lower bound 2147483647, one element ends at that same index, while two would end at
    // 2147483648, which a signed 32-bit index cannot hold.
    EXPECT_NE(edge.psa, nullptr);
    // A size whose product overflows.
    const SAFEARRAYBOUND huge[2] = {{0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 0}};
    // The element count alone is just under 2^64; at 8 bytes each the size no longer fits 64 bits
    // and would wrap if multiplied unchecked.
    EXPECT_EQ(SafeArrayCreate(VT_R8, 2, huge), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 0, 0x10000000u), nullptr);

    // An empty dimension is legal: its upper bound is one below its lower.
    ArrayOwner empty{SafeArrayCreateVector(VT_BSTR, 0, 0)};
    ASSERT_NE(empty.psa, nullptr);
    std::int32_t upper = 0;
    ASSERT_EQ(SafeArrayGetUBound(empty.psa, 1, &upper), S_OK);
    EXPECT_EQ(upper, -1);
    const std::int32_t zero = 0;
    BSTR text = nullptr;
    EXPECT_EQ(SafeArrayGetElement(empty.psa, &zero, &text), DISP_E_BADINDEX);
}

TEST(ComSafeArray, StringElementsAreCopiedDeeply) {
    ArrayOwner a{SafeArrayCreateVector(VT_BSTR, 0, 2)};
    ASSERT_NE(a.psa, nullptr);
    const std::int32_t first = 0;
    const std::int32_t second = 1;

    // A non-null start value proves that the call stores null itself. It must not be freed or read
    // as a string.
    BSTR fetched = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(SafeArrayGetElement(a.psa, &first, &fetched), S_OK);
    EXPECT_EQ(fetched, nullptr);  // new elements are null strings

    {
        BStr source("W\xC3\xA4rme");
        // For strings the value argument is the BSTR itself, not its address as with numbers;
        // GetElement in contrast takes the address of a BSTR.
        ASSERT_EQ(SafeArrayPutElement(a.psa, &first, source.Get()), S_OK);
    }  // the source is gone; the element is the array's own copy
    BStr out;
    ASSERT_EQ(SafeArrayGetElement(a.psa, &first, out.Receive()), S_OK);
    EXPECT_EQ(out.ToUtf8(), "W\xC3\xA4rme");
    BStr again;
    ASSERT_EQ(SafeArrayGetElement(a.psa, &first, again.Receive()), S_OK);
    EXPECT_NE(again.Get(), out.Get());

    // Replacing frees the old element; a null string is a valid element.
    ASSERT_EQ(SafeArrayPutElement(a.psa, &first, nullptr), S_OK);
    ASSERT_EQ(SafeArrayGetElement(a.psa, &first, out.Receive()), S_OK);
    EXPECT_EQ(out.Get(), nullptr);

    const char16_t withZero[] = {u'x', u'\0', u'y'};
    BStr zeroText(std::u16string_view(withZero, 3));
    ASSERT_EQ(SafeArrayPutElement(a.psa, &second, zeroText.Get()), S_OK);
    ASSERT_EQ(SafeArrayGetElement(a.psa, &second, out.Receive()), S_OK);
    // All three characters count because a BSTR carries its length; a copy that stopped at the
    // zero would report 1.
    EXPECT_EQ(out.Length(), 3u);
}

TEST(ComSafeArray, VariantAndObjectElementsHoldReferences) {
    CountedObject object;
    {
        ArrayOwner variants{SafeArrayCreateVector(VT_VARIANT, 0, 2)};
        ASSERT_NE(variants.psa, nullptr);
        const std::int32_t i0 = 0;
        const std::int32_t i1 = 1;
        {
            Variant holder(static_cast<IDispatch*>(&object));
            ASSERT_EQ(SafeArrayPutElement(variants.psa, &i0, &holder), S_OK);
            // One reference for the test, one for holder and one for the array's copy of it.
            EXPECT_EQ(object.refs, 3);
            Variant text("deep");
            ASSERT_EQ(SafeArrayPutElement(variants.psa, &i1, &text), S_OK);
        }
        EXPECT_EQ(object.refs, 2);

        // out has no value yet, so GetElement may only write to it. What it receives is an owned
        // copy, hence the VariantClear before out is used again.
        VARIANT out;
        ASSERT_EQ(SafeArrayGetElement(variants.psa, &i1, &out), S_OK);
        EXPECT_EQ(out.vt, VT_BSTR);
        EXPECT_EQ(Utf8FromBstr(out.bstrVal), "deep");
        ASSERT_EQ(VariantClear(&out), S_OK);
        ASSERT_EQ(SafeArrayGetElement(variants.psa, &i0, &out), S_OK);
        EXPECT_EQ(object.refs, 3);
        ASSERT_EQ(VariantClear(&out), S_OK);

        ArrayOwner objects{SafeArrayCreateVector(VT_UNKNOWN, 0, 1)};
        ASSERT_NE(objects.psa, nullptr);
        ASSERT_EQ(SafeArrayPutElement(objects.psa, &i0, static_cast<IUnknown*>(&object)), S_OK);
        EXPECT_EQ(object.refs, 3);
        IUnknown* got = nullptr;
        ASSERT_EQ(SafeArrayGetElement(objects.psa, &i0, &got), S_OK);
        EXPECT_EQ(got, static_cast<IUnknown*>(&object));
        EXPECT_EQ(object.refs, 4);
        got->Release();

        // other is declared after objects and so is destroyed before it. Storing null below takes
        // it out of the array in time; otherwise the array would later release a dead object.
        CountedObject other;
        ASSERT_EQ(SafeArrayPutElement(objects.psa, &i0, static_cast<IUnknown*>(&other)), S_OK);
        EXPECT_EQ(object.refs, 2);
        EXPECT_EQ(other.refs, 2);
        ASSERT_EQ(SafeArrayPutElement(objects.psa, &i0, nullptr), S_OK);
        EXPECT_EQ(other.refs, 1);

        ArrayOwner dispatches{SafeArrayCreateVector(VT_DISPATCH, 0, 1)};
        ASSERT_NE(dispatches.psa, nullptr);
        ASSERT_EQ(SafeArrayPutElement(dispatches.psa, &i0, static_cast<IDispatch*>(&object)), S_OK);
        EXPECT_EQ(object.refs, 3);
    }
    EXPECT_EQ(object.refs, 1);  // destroying the arrays released every element
}

TEST(ComSafeArray, LocksGuardDestruction) {
    // A bare pointer, since the test destroys the array itself and an ArrayOwner would do it a
    // second time.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 1);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    EXPECT_EQ(psa->cLocks, 2u);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(psa), S_OK);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, psa->pvData);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
    // The matching call above brought the count back to 0, so one more is an error and not a
    // wrap-around.
    EXPECT_EQ(SafeArrayUnaccessData(psa), E_UNEXPECTED);

    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
}

TEST(ComSafeArray, CopyIsDeepAndUnlocked) {
    CountedObject object;
    const SAFEARRAYBOUND bounds[2] = {{2, 3}, {2, -4}};
    ArrayOwner source{SafeArrayCreate(VT_VARIANT, 2, bounds)};
    ASSERT_NE(source.psa, nullptr);
    const std::int32_t a[2] = {3, -4};
    const std::int32_t b[2] = {4, -3};
    Variant text("copied");
    Variant holder(static_cast<IUnknown*>(&object));
    ASSERT_EQ(SafeArrayPutElement(source.psa, a, &text), S_OK);
    ASSERT_EQ(SafeArrayPutElement(source.psa, b, &holder), S_OK);
    EXPECT_EQ(object.refs, 3);
    // Copying while the source is locked shows that the lock count is not carried over. The unlock
    // follows at once so that the source can be destroyed.
    ASSERT_EQ(SafeArrayLock(source.psa), S_OK);

    SAFEARRAY* raw = nullptr;
    ASSERT_EQ(SafeArrayCopy(source.psa, &raw), S_OK);
    ASSERT_EQ(SafeArrayUnlock(source.psa), S_OK);
    ArrayOwner copy{raw};
    ASSERT_NE(copy.psa, nullptr);
    EXPECT_EQ(copy.psa->cLocks, 0u);
    EXPECT_EQ(object.refs, 4);
    EXPECT_EQ(SafeArrayGetDim(copy.psa), 2u);
    for (unsigned dim = 1; dim <= 2; ++dim) {
        std::int32_t l1 = 0, l2 = 0, u1 = 0, u2 = 0;
        SafeArrayGetLBound(source.psa, dim, &l1);
        SafeArrayGetLBound(copy.psa, dim, &l2);
        SafeArrayGetUBound(source.psa, dim, &u1);
        SafeArrayGetUBound(copy.psa, dim, &u2);
        EXPECT_EQ(l1, l2);
        EXPECT_EQ(u1, u2);
    }
    void* where = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(copy.psa, a, &where), S_OK);
    const auto* copied = static_cast<const VARIANT*>(where);
    ASSERT_EQ(copied->vt, VT_BSTR);
    EXPECT_NE(copied->bstrVal, text.bstrVal);
    EXPECT_EQ(Utf8FromBstr(copied->bstrVal), "copied");

    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(SafeArrayCopy(source.psa, nullptr), E_INVALIDARG);
}

}  // namespace
