// Late-bound calls as scripts make them, through the dispatch tables the
// object model's description generates: [out] arguments written through
// the caller's references (typed or VARIANT, left alone when passed by
// value, refused when of another type, not written when the member fails),
// optional arguments with their defaults, optional [out] arguments left
// out, Item as the default member, _NewEnum, and a property put of an
// object by reference.

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "automation/value_objects.h"
#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "tests/automation/automation_test_support.h"

namespace {

// A Rows collection whose DeleteSelected reports three deleted rows (or
// fails when told to), and whose Item and _NewEnum record their calls.
class FakeRows : public DispatchImpl<FakeRows, Corvane::Rows> {
  public:
    // Left pure, so a FakeRows exists only as part of ComObject<FakeRows>, which supplies the
    // identity and the reference count.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<Corvane::Rows>(this, iid); }

    // What DeleteSelected returns. It is set by the test and applies to later calls until it is
    // changed again.
    HRESULT fail = S_OK;
    int deleteCalls = 0;
    // Tells whether the last call received a pointer to write to.
    bool deletedWanted = false;
    std::string itemIndex;
    int enumerations = 0;

    // Writes 3 even when it is about to fail. A caller's variable that stays unchanged after a
    // failure therefore proves that the dispatch layer held the value back.
    HRESULT DeleteSelected(std::int32_t* deleted) override {
        ++deleteCalls;
        deletedWanted = deleted != nullptr;
        if (deleted != nullptr) *deleted = 3;
        return fail;
    }
    // Keeps the index as text, so a name and a number can be checked in the same way: the number 2
    // is recorded as "2". S_FALSE with a null row is a success code, and the tests expect Invoke
    // to return it unaltered.
    HRESULT Item(VARIANT index, Corvane::TableRow** result) override {
        Variant text;
        VariantChangeType(&text, &index, 0, VT_BSTR);
        itemIndex = Utf8FromBstr(text.bstrVal);
        *result = nullptr;
        return S_FALSE;
    }
    // Gives itself out as the enumerator, since only the type of the returned VARIANT and the
    // number of calls are tested. The AddRef is for the reference that the caller will release.
    HRESULT get__NewEnum(IUnknown** result) override {
        ++enumerations;
        *result = static_cast<Corvane::Rows*>(this);
        AddRef();
        return S_OK;
    }
    // The remaining members exist only because the interface is abstract; E_NOTIMPL would show up
    // in a test that reached one of them by mistake.
    HRESULT get_Count(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT get_Reserved(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT SetStep(double, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT SetCount(std::int32_t, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT Add(std::int32_t, Corvane::TableRow**) override { return E_NOTIMPL; }
    HRESULT Select(VARIANT, VARIANT) override { return E_NOTIMPL; }
    HRESULT AddAt(double, Corvane::TableRow**) override { return E_NOTIMPL; }
};

// A ComplexValue whose Instant answers the phase it was given.
class FakeComplex : public DispatchImpl<FakeComplex, Corvane::ComplexValue> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::ComplexValue>(this, iid);
    }
    // Returning the argument makes visible which phase the dispatch layer filled in, including a
    // default that the caller never passed.
    HRESULT get_Instant(double phase, double* result) override {
        *result = phase;
        return S_OK;
    }
    HRESULT get_Re(double*) override { return E_NOTIMPL; }
    HRESULT put_Re(double) override { return E_NOTIMPL; }
    HRESULT get_Im(double*) override { return E_NOTIMPL; }
    HRESULT put_Im(double) override { return E_NOTIMPL; }
    HRESULT get_Abs(double*) override { return E_NOTIMPL; }
    HRESULT put_Abs(double) override { return E_NOTIMPL; }
    HRESULT get_Arg(double*) override { return E_NOTIMPL; }
    HRESULT put_Arg(double) override { return E_NOTIMPL; }
    HRESULT get_RMS(double*) override { return E_NOTIMPL; }
    HRESULT get_Amplitude(double*) override { return E_NOTIMPL; }
};

// A Spline whose Reluctivity gives value 2 and, when asked, derivative 5.
class FakeSpline : public DispatchImpl<FakeSpline, Corvane::Spline> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<Corvane::Spline>(this, iid);
    }
    // Separates a null derivative from one pointing to a variable, which the result alone would
    // not reveal.
    bool derivativeWanted = false;
    // The optional [out] argument stands between the input and the return value, so leaving it out
    // must not shift the result into its place.
    HRESULT Reluctivity(double, double* derivative, double* result) override {
        derivativeWanted = derivative != nullptr;
        if (derivative != nullptr) *derivative = 5;
        *result = 2;
        return S_OK;
    }
    HRESULT get__NewEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT get_Item(VARIANT, Corvane::Point**) override { return E_NOTIMPL; }
    HRESULT get_Count(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT get_Application(Corvane::IApplication**) override { return E_NOTIMPL; }
    HRESULT get_ProblemType(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT get_Parent(Corvane::LabelBlock**) override { return E_NOTIMPL; }
    HRESULT get_Kind(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT IndexAt(double, std::int32_t*) override { return E_NOTIMPL; }
    HRESULT Add(Corvane::Point*, std::int32_t*) override { return E_NOTIMPL; }
    HRESULT Remove(std::int32_t) override { return E_NOTIMPL; }
    HRESULT SetValue(std::int32_t, double) override { return E_NOTIMPL; }
    HRESULT Check() override { return E_NOTIMPL; }
    HRESULT get_Shift(double*) override { return E_NOTIMPL; }
    HRESULT put_Shift(double) override { return E_NOTIMPL; }
    HRESULT get_Monotonic(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT put_Monotonic(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT get_Fitted(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT get_Coefficient(std::int32_t, std::int32_t, double*) override { return E_NOTIMPL; }
    HRESULT put_Coefficient(std::int32_t, std::int32_t, double) override { return E_NOTIMPL; }
};

// Invoke with the arguments as given (in natural order).
HRESULT InvokeRaw(IDispatch* object, DISPID id, std::uint16_t flags, std::vector<VARIANT> args,
                  VARIANT* result = nullptr, unsigned int* argErr = nullptr) {
    // DISPPARAMS lists arguments last to first, so {b, ref} goes in as {ref, b}. The VARIANTs are
    // copied bit by bit without taking ownership: strings and references in them have to stay
    // alive in the caller during the call.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // No arguments are passed by name, and an empty list is given as a null array with count 0.
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      static_cast<unsigned>(reversed.size()), 0};
    // No EXCEPINFO is passed, so a failing member is seen only through the returned
    // DISP_E_EXCEPTION.
    return object->Invoke(id, IID_NULL, LCID_ENGLISH_US, flags, &params, result, nullptr, argErr);
}

// The Automation convention for an argument skipped by the caller: VT_ERROR holding
// DISP_E_PARAMNOTFOUND. It still counts as an argument, unlike a shorter list.
VARIANT Missing() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

TEST(LateBinding, OutArgumentsAreWrittenThroughTheCallersReferences) {
    auto rows = ComObject<FakeRows>::Create();
    // The id is found by name and then pinned to 9, because clients that bound earlier call by the
    // number.
    const DISPID id = test_support::DispIdOf(rows.Get(), "DeleteSelected");
    ASSERT_EQ(id, 9);

    std::int32_t typed = -1;
    Variant boxed("old text");  // released when the result is written
    // `called` records whether the member may run at all: an unusable argument has to be refused
    // before the call, not after the rows have been deleted.
    struct Row {
        const char* name;
        VARIANT arg;
        HRESULT memberResult;
        HRESULT expected;
        bool called;
    };
    VARIANT byrefLong;
    byrefLong.vt = VT_BYREF | VT_I4;
    byrefLong.plVal = &typed;
    VARIANT byrefVariant;
    byrefVariant.vt = VT_BYREF | VT_VARIANT;
    byrefVariant.pvarVal = &boxed;
    VARIANT byValue;
    byValue.vt = VT_I4;
    byValue.lVal = 7;
    // Stays null unless something is written through the reference of the wrong type.
    BSTR text = nullptr;
    VARIANT wrongType;
    wrongType.vt = VT_BYREF | VT_BSTR;
    wrongType.pbstrVal = &text;
    const Row rows_[] = {
        {"a long by reference", byrefLong, S_OK, S_OK, true},
        {"a VARIANT by reference", byrefVariant, S_OK, S_OK, true},
        {"by value: nothing to write to", byValue, S_OK, S_OK, true},
        {"a reference of another type", wrongType, S_OK, DISP_E_TYPEMISMATCH, false},
        {"left out, but not optional", Missing(), S_OK, DISP_E_PARAMNOTOPTIONAL, false},
    };
    for (const Row& row : rows_) {
        SCOPED_TRACE(row.name);
        // Reset for each row, because the rows share one object and the check below counts the
        // calls of this row alone.
        rows->deleteCalls = 0;
        rows->fail = row.memberResult;
        // 99 is no valid index here, so the 0 expected after a refusal must have been written by
        // Invoke. With a single argument, 0 is its index in either order.
        unsigned argErr = 99;
        EXPECT_EQ(InvokeRaw(rows.Get(), id, DISPATCH_METHOD, {row.arg}, nullptr, &argErr),
                  row.expected);
        EXPECT_EQ(rows->deleteCalls, row.called ? 1 : 0);
        if (FAILED(row.expected)) EXPECT_EQ(argErr, 0u);
    }
    // The first row wrote through `typed` and the second through `boxed`, whose string became a
    // VT_I4. The refused row left `text` null.
    EXPECT_EQ(typed, 3);
    EXPECT_EQ(boxed.vt, VT_I4);
    EXPECT_EQ(boxed.lVal, 3);
    EXPECT_EQ(text, nullptr);

    // A member that fails writes nothing.
    typed = -1;
    // The member's own E_FAIL does not reach the caller as it is: Invoke reports DISP_E_EXCEPTION.
    // The fake has still written 3 to the pointer it was given, so `typed` staying at -1 shows
    // that this was not the caller's variable.
    rows->fail = E_FAIL;
    EXPECT_EQ(InvokeRaw(rows.Get(), id, DISPATCH_METHOD, {byrefLong}), DISP_E_EXCEPTION);
    EXPECT_EQ(typed, -1);
    // No argument at all: the count is wrong.
    EXPECT_EQ(InvokeRaw(rows.Get(), id, DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT);
}

TEST(LateBinding, OptionalArgumentsTakeTheirDefaults) {
    auto complex = ComObject<FakeComplex>::Create();
    const DISPID id = test_support::DispIdOf(complex.Get(), "Instant");
    struct Row {
        const char* name;
        std::vector<VARIANT> args;
        double phase;
    };
    VARIANT thirty;
    thirty.vt = VT_R8;
    thirty.dblVal = 30;
    // Has to outlive `rows`: the table holds a plain VARIANT copy that points to the same string.
    Variant text("45.5");
    // The default phase is the largest finite float, FLT_MAX, widened to double. An empty list and
    // an explicit missing argument must both lead to it, and the text "45.5" is converted to the
    // number 45.5.
    const Row rows[] = {
        {"left out", {}, 3.4028234663852886e38},
        {"passed as missing", {Missing()}, 3.4028234663852886e38},
        {"a number", {thirty}, 30},
        {"a text of a number", {text}, 45.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Variant result;
        ASSERT_EQ(InvokeRaw(complex.Get(), id, DISPATCH_PROPERTYGET, row.args, &result), S_OK);
        // The result is a double even when the phase was passed as text, so the conversion
        // happened before the member ran.
        EXPECT_EQ(result.vt, VT_R8);
        EXPECT_EQ(result.dblVal, row.phase);
    }
    // One argument too many.
    EXPECT_EQ(InvokeRaw(complex.Get(), id, DISPATCH_PROPERTYGET, {thirty, thirty}),
              DISP_E_BADPARAMCOUNT);

    // An optional [out] argument left out: the member is given none.
    auto spline = ComObject<FakeSpline>::Create();
    const DISPID reluctivity = test_support::DispIdOf(spline.Get(), "Reluctivity");
    Variant result;
    // Only the abscissa is passed. The member sees a null derivative, and its return value 2 still
    // arrives in `result`.
    ASSERT_EQ(InvokeRaw(spline.Get(), reluctivity, DISPATCH_METHOD, {thirty}, &result), S_OK);
    EXPECT_FALSE(spline->derivativeWanted);
    EXPECT_EQ(result.dblVal, 2);
    double derivative = 0;
    VARIANT ref;
    ref.vt = VT_BYREF | VT_R8;
    ref.pdblVal = &derivative;
    // With a VT_R8 reference as second argument the same member gets a pointer, and its 5 arrives
    // in the caller's double.
    ASSERT_EQ(InvokeRaw(spline.Get(), reluctivity, DISPATCH_METHOD, {thirty, ref}, &result), S_OK);
    EXPECT_TRUE(spline->derivativeWanted);
    EXPECT_EQ(derivative, 5);
}

TEST(LateBinding, ItemIsTheDefaultMemberAndNewEnumHasItsDispid) {
    auto rows = ComObject<FakeRows>::Create();
    // DISPID_VALUE marks the member that runs when a script calls the object itself, and
    // DISPID_NEWENUM is the id For Each asks for. Both are fixed by Automation, so the generated
    // tables must not number these two members like the others.
    EXPECT_EQ(test_support::DispIdOf(rows.Get(), "Item"), DISPID_VALUE);
    EXPECT_EQ(test_support::DispIdOf(rows.Get(), "_NewEnum"), DISPID_NEWENUM);
    // rows("name") and rows(2), as scripts write them.
    EXPECT_EQ(InvokeRaw(rows.Get(), DISPID_VALUE, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                        {Variant("second")}),
              S_FALSE);
    // The call above passes method and property-get flags together, as a script does when its
    // syntax does not tell which one is meant. The one below passes the method flag alone, and
    // both reach Item.
    EXPECT_EQ(rows->itemIndex, "second");
    EXPECT_EQ(InvokeRaw(rows.Get(), DISPID_VALUE, DISPATCH_METHOD, {Variant(std::int32_t{2})}),
              S_FALSE);
    EXPECT_EQ(rows->itemIndex, "2");
    // For Each asks for the enumerator as an IUnknown.
    Variant enumerator;
    ASSERT_EQ(InvokeRaw(rows.Get(), DISPID_NEWENUM, DISPATCH_PROPERTYGET, {}, &enumerator), S_OK);
    // The fake returned itself, so this VARIANT holds a further reference to `rows`.
    EXPECT_EQ(enumerator.vt, VT_UNKNOWN);
    EXPECT_EQ(rows->enumerations, 1);
}

TEST(LateBinding, AnObjectPropertyIsPutByReference) {
    Corvane::Rectangle* raw = nullptr;
    ASSERT_EQ(Automation::NewRectangleObject(0, 0, 1, 1, &raw), S_OK);
    // Adopt takes over the reference that came with the new rectangle without adding another, so a
    // single release at the end of the test frees it.
    ComPtr<Corvane::Rectangle> rect = ComPtr<Corvane::Rectangle>::Adopt(raw);
    Corvane::Point* point = nullptr;
    ASSERT_EQ(Automation::NewPointObject(4, 5, &point), S_OK);
    // The VARIANT holds a reference of its own, which is why the one from NewPointObject can be
    // released on the next line while `corner` keeps the point alive.
    Variant corner(static_cast<IDispatch*>(point));
    point->Release();
    // Set rect.BottomRight = point: DISPATCH_PROPERTYPUTREF.
    ASSERT_EQ(test_support::Put(rect.Get(), "BottomRight", corner), S_OK);
    // The rectangle was created from 0, 0, 1, 1, so the coordinates 4 and 5 can only come from the
    // point that was put. The corner is read back as an object, and its X and Y are fetched
    // late-bound too.
    Variant got = test_support::Get(rect.Get(), "BottomRight");
    ASSERT_EQ(got.vt, VT_DISPATCH);
    EXPECT_EQ(test_support::Number(test_support::Get(got.pdispVal, "X")), 4);
    EXPECT_EQ(test_support::Number(test_support::Get(got.pdispVal, "Y")), 5);
}

}  // namespace
