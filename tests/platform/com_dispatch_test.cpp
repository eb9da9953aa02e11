/*
 * Drives a small counter object through late-bound calls and checks what comes back: dispids,
 * converted arguments, result codes and error information. A call names a dispid and flags, Invoke
 * finds the entry in the class's static table, converts the arguments, runs the C++ member and
 * turns a failure or a thrown error into an EXCEPINFO. Params builds the argument block for these
 * calls, and MakeCounter supplies the object. The last tests leave dispatch aside and follow
 * reference counts, interface identity and the module lock through an object's life.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/com/com_error.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/error_info.h"
#include "tests/platform/com_test_objects.h"

namespace {

struct ICounter : IDispatch {
    static constexpr IID kIid{
        0x1A2B3C4D, 0x0001, 0x0002, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}};
    virtual HRESULT get_Count(std::int32_t* pVal) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL newVal) = 0;
    virtual HRESULT Scale(double factor, BSTR unit, BSTR* pResult) = 0;
    virtual HRESULT Fail() = 0;
    virtual HRESULT Throw() = 0;
    virtual HRESULT Missing() = 0;

  protected:
    // Protected and not virtual: nobody can delete through the interface pointer, so an object's
    // life ends through Release.
    ~ICounter() = default;
};

// Constructed minus destroyed counters. It is shared by all tests here, so compare it with a value
// saved beforehand, not with zero.
int g_liveCounters = 0;

// An automation object with error support. It stays abstract, and ComObject<CoCounter> makes the
// concrete, reference-counted class from it.
class CoCounter : public DispatchImpl<CoCounter, ICounter>, public SupportErrorInfoImpl<ICounter> {
  public:
    // Both base classes bring in their own IUnknown. Declaring the three methods once here gives
    // calls on a CoCounter a single, unambiguous target, and the pure form leaves the body to the
    // derived class.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;

    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<ICounter, ISupportErrorInfo>(this, iid);
    }
    // Binds names and dispids to members; built on the first call and then shared by all
    // instances. The getter and the putter of Enabled share dispid 2 and are told apart by the
    // flags given to Invoke. VT_BOOL is spelled out because VARIANT_BOOL is a 16-bit integer in
    // COM, so the C++ type alone does not say boolean. A member without an entry, such as Missing,
    // cannot be reached by name.
    static const DispatchTable& GetDispatchTable() {
        using M = DispatchMembers<CoCounter>;
        static const DispatchTable table{
            M::Get<&CoCounter::get_Count>("Count", 1),
            M::Get<&CoCounter::get_Enabled, VT_BOOL>("Enabled", 2),
            M::Put<&CoCounter::put_Enabled, VT_BOOL>("Enabled", 2),
            M::Method<&CoCounter::Scale>("Scale", 3),
            M::Method<&CoCounter::Fail>("Fail", 4),
            M::Method<&CoCounter::Throw>("Throw", 5),
        };
        return table;
    }

    HRESULT get_Count(std::int32_t* pVal) override {
        if (pVal == nullptr) return E_POINTER;
        *pVal = count;
        return S_OK;
    }
    HRESULT get_Enabled(VARIANT_BOOL* pVal) override {
        *pVal = enabled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_Enabled(VARIANT_BOOL newVal) override {
        enabled = newVal == VARIANT_TRUE;
        return S_OK;
    }
    // The product is cut to an int, not rounded: 2.5 * 21 = 52.5 gives "52 mm". The string
    // returned is a new one that the caller has to free.
    HRESULT Scale(double factor, BSTR unit, BSTR* pResult) override {
        lastFactor = factor;
        *pResult = BstrFromUtf8(std::to_string(static_cast<int>(factor * count)) + " " +
                                Utf8FromBstr(unit));
        return S_OK;
    }
    // SetErrorDetails stores the record for the thread and returns the result it was given, so one
    // statement both reports and fails. Invoke later picks the record up.
    HRESULT Fail() override {
        return SetErrorDetails({ICounter::kIid, "Counter.Source", "counting failed", "", 7},
                               CustomErrorResult(10001));
    }
    // Leaves by exception, not by result, to exercise the other way a member can fail under
    // Invoke.
    HRESULT Throw() override { throw ComError(E_ACCESSDENIED, "not allowed here"); }
    HRESULT Missing() override { return E_NOTIMPL; }

    std::int32_t count = 21;
    bool enabled = false;
    double lastFactor = 0;

  protected:
    // Protected, so a counter can only be made as the base of another class. Constructor and
    // destructor keep g_liveCounters in balance.
    CoCounter() { ++g_liveCounters; }
    ~CoCounter() { --g_liveCounters; }
};

// Builds DISPPARAMS over values given in the member's parameter order.
struct Params {
    // DISPPARAMS holds arguments last to first, so {"2.5", unit} is stored as {unit, "2.5"}. A put
    // also needs one named argument, DISPID_PROPERTYPUT, to mark the new value. The params member
    // points into this same object, so use it in place: a copy would still point at the original's
    // arrays.
    explicit Params(std::vector<Variant> args, bool put = false) : values(std::move(args)) {
        reversed.assign(values.rbegin(), values.rend());
        params.rgvarg = reversed.empty() ? nullptr : reversed.data();
        params.cArgs = static_cast<unsigned int>(reversed.size());
        params.rgdispidNamedArgs = put ? &named : nullptr;
        params.cNamedArgs = put ? 1 : 0;
    }
    std::vector<Variant> values;
    std::vector<Variant> reversed;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
};

// The reference returned is the one that keeps the object alive; the local pointer drops its own
// on return. *raw is borrowed and holds no reference, so it is valid only while the returned
// pointer, or a copy of it, lives.
ComPtr<ICounter> MakeCounter(CoCounter** raw = nullptr) {
    ComPtr<CoCounter> object = ComObject<CoCounter>::Create();
    if (raw != nullptr) *raw = object.Get();
    return ComPtr<ICounter>(object.Get());
}

TEST(ComDispatchTest, NamesMapToDispidsWithoutRegardToCase) {
    ComPtr<ICounter> counter = MakeCounter();
    struct Row {
        const char* name;
        std::u16string member;
        HRESULT hr;
        DISPID id;
    };
    // "Counted" and "Coun" sit on either side of "Count": a name has to match in full, apart from
    // case.
    const Row rows[] = {
        {"exact", u"Count", S_OK, 1},
        {"lower", u"count", S_OK, 1},
        {"upper", u"ENABLED", S_OK, 2},
        {"method", u"Scale", S_OK, 3},
        {"unknown", u"Counted", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {"prefix", u"Coun", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
        {"empty", u"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // GetIDsOfNames takes pointers to writable text, so the const row is copied first.
        std::u16string text = row.member;
        LPOLESTR names[] = {text.data()};
        // An arbitrary start value, so that the check for DISPID_UNKNOWN proves the slot is
        // written on failure too.
        DISPID id = 12345;
        EXPECT_EQ(counter->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), row.hr);
        EXPECT_EQ(id, row.id);
    }
    std::u16string member = u"Scale", param = u"factor";
    LPOLESTR withParam[] = {member.data(), param.data()};
    DISPID ids[2] = {0, 0};
    // Parameter names are not resolved. The member still gets its id 3, the parameter gets
    // DISPID_UNKNOWN, and the call as a whole reports the unknown name.
    EXPECT_EQ(counter->GetIDsOfNames(IID_NULL, withParam, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    EXPECT_EQ(counter->GetIDsOfNames(IID_NULL, nullptr, 1, 0, ids), E_POINTER);
    // The interface id is a reserved argument and has to be IID_NULL, although the name itself is
    // good.
    EXPECT_EQ(counter->GetIDsOfNames(IID_IUnknown, withParam, 1, 0, ids), DISP_E_UNKNOWNINTERFACE);
}

TEST(ComDispatchTest, InvokeCallsTheBoundMembersWithConvertedArguments) {
    CoCounter* raw = nullptr;
    ComPtr<ICounter> counter = MakeCounter(&raw);

    Params none({});
    Variant result;
    ASSERT_EQ(counter->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none.params, &result, nullptr,
                              nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 21);

    // A put with a text that converts to true; the getter answers VT_BOOL.
    Params put({Variant("True")}, true);
    EXPECT_EQ(counter->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put.params, nullptr, nullptr,
                              nullptr),
              S_OK);
    // put_Enabled compares with VARIANT_TRUE, so this holds only if the text was converted to
    // exactly that value.
    EXPECT_TRUE(raw->enabled);
    Variant enabled;
    // Automation clients that cannot tell a property from a method pass both flags; the getter has
    // to be found all the same.
    ASSERT_EQ(counter->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none.params,
                              &enabled, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(enabled.vt, VT_BOOL);
    EXPECT_EQ(enabled.boolVal, VARIANT_TRUE);

    // Arguments in parameter order: the number as text, the unit by reference.
    BSTR unit = BstrFromUtf8("mm");
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BSTR | VT_BYREF;
    byRef.pbstrVal = &unit;
    Params scale({Variant("2.5"), Variant(byRef)});
    Variant text;
    ASSERT_EQ(
        counter->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &scale.params, &text, nullptr, nullptr),
        S_OK);
    EXPECT_DOUBLE_EQ(raw->lastFactor, 2.5);
    ASSERT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(Utf8FromBstr(text.bstrVal), "52 mm");
    // The caller's argument is neither freed nor changed.
    EXPECT_EQ(Utf8FromBstr(unit), "mm");
    // A null result slot is allowed; the string made for it is freed.
    EXPECT_EQ(
        counter->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &scale.params, nullptr, nullptr, nullptr),
        S_OK);
    // The by-reference argument only pointed at this string, so it is still the test's to free.
    SysFreeString(unit);
}

TEST(ComDispatchTest, InvokeRefusesBadCallsWithTheStandardCodes) {
    ComPtr<ICounter> counter = MakeCounter();
    struct Row {
        const char* name;
        DISPID id;
        std::uint16_t flags;
        std::vector<Variant> args;
        bool put;
        HRESULT hr;
        unsigned int argErr;  // expected *puArgErr, or 99 when untouched
    };
    // The order of the checks shows in the last column. Failures found before any argument is
    // converted leave argErr at 99; only a failed conversion reports a slot, counted in rgvarg
    // order. A put has a single argument, so its slot is 0.
    const std::vector<Row> rows = {
        {"unknown member", 42, DISPATCH_METHOD, {}, false, DISP_E_MEMBERNOTFOUND, 99},
        {"get of a method only",
         3,
         DISPATCH_PROPERTYGET,
         {1.0, "m"},
         false,
         DISP_E_MEMBERNOTFOUND,
         99},
        {"put of a read-only property",
         1,
         DISPATCH_PROPERTYPUT,
         {5},
         true,
         DISP_E_MEMBERNOTFOUND,
         99},
        {"too few arguments", 3, DISPATCH_METHOD, {1.0}, false, DISP_E_BADPARAMCOUNT, 99},
        {"too many arguments", 1, DISPATCH_PROPERTYGET, {1}, false, DISP_E_BADPARAMCOUNT, 99},
        {"put without its named argument",
         2,
         DISPATCH_PROPERTYPUT,
         {true},
         false,
         DISP_E_PARAMNOTFOUND,
         99},
        {"named argument of a method",
         3,
         DISPATCH_METHOD,
         {1.0, "m"},
         true,
         DISP_E_NONAMEDARGS,
         99},
        // rgvarg runs backwards: the first parameter is slot 1 of 2.
        {"text that is no number",
         3,
         DISPATCH_METHOD,
         {"lots", "m"},
         false,
         DISP_E_TYPEMISMATCH,
         1},
        {"put value that is no boolean",
         2,
         DISPATCH_PROPERTYPUT,
         {"maybe"},
         true,
         DISP_E_TYPEMISMATCH,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Params params(row.args, row.put);
        Variant result;
        unsigned int argErr = 99;
        EXPECT_EQ(counter->Invoke(row.id, IID_NULL, 0, row.flags, &params.params, &result, nullptr,
                                  &argErr),
                  row.hr);
        EXPECT_EQ(argErr, row.argErr);
        // A refused call leaves the caller's result empty.
        EXPECT_EQ(result.vt, VT_EMPTY);
    }

    Params none({});
    EXPECT_EQ(counter->Invoke(1, IID_IUnknown, 0, DISPATCH_PROPERTYGET, &none.params, nullptr,
                              nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    EXPECT_EQ(
        counter->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr),
        E_INVALIDARG);
    // Claims two arguments but has no array, which has to be refused before anything is read
    // through the null pointer.
    DISPPARAMS broken{nullptr, nullptr, 2, 0};
    EXPECT_EQ(counter->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &broken, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    // One named argument among zero arguments. Named arguments are part of cArgs, so their count
    // can never exceed it.
    DISPPARAMS moreNamedThanArgs{nullptr, nullptr, 0, 1};
    EXPECT_EQ(counter->Invoke(2, IID_NULL, 0, DISPATCH_PROPERTYPUT, &moreNamedThanArgs, nullptr,
                              nullptr, nullptr),
              E_INVALIDARG);
}

TEST(ComDispatchTest, MemberFailuresBecomeExceptionsWithTheErrorInformation) {
    ComPtr<ICounter> counter = MakeCounter();
    Params none({});

    EXCEPINFO info{};
    EXPECT_EQ(
        counter->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none.params, nullptr, &info, nullptr),
        DISP_E_EXCEPTION);
    EXPECT_EQ(info.scode, CustomErrorResult(10001));
    EXPECT_EQ(Utf8FromBstr(info.bstrDescription), "counting failed");
    EXPECT_EQ(Utf8FromBstr(info.bstrSource), "Counter.Source");
    EXPECT_EQ(info.dwHelpContext, 7u);
    // The strings in a filled EXCEPINFO belong to the caller. SysFreeString accepts null, so a
    // field left unset does no harm.
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrHelpFile);
    // The error information was handed over in the EXCEPINFO.
    EXPECT_FALSE(TakeErrorDetails(nullptr));

    // Without an EXCEPINFO the thread's error information stays for the caller.
    EXPECT_EQ(
        counter->Invoke(4, IID_NULL, 0, DISPATCH_METHOD, &none.params, nullptr, nullptr, nullptr),
        DISP_E_EXCEPTION);
    ErrorDetails details;
    ASSERT_TRUE(TakeErrorDetails(&details));
    EXPECT_EQ(details.description, "counting failed");
    EXPECT_EQ(details.guid, ICounter::kIid);

    // An exception never leaves Invoke.
    EXCEPINFO thrown{};
    EXPECT_EQ(
        counter->Invoke(5, IID_NULL, 0, DISPATCH_METHOD, &none.params, nullptr, &thrown, nullptr),
        DISP_E_EXCEPTION);
    // The thrown ComError is unpacked: its result becomes scode and its message the description.
    EXPECT_EQ(thrown.scode, E_ACCESSDENIED);
    EXPECT_EQ(Utf8FromBstr(thrown.bstrDescription), "not allowed here");
    SysFreeString(thrown.bstrDescription);
}

TEST(ComObjectTest, QueryInterfaceAnswersTheListedInterfacesWithOneIdentity) {
    CoCounter* raw = nullptr;
    ComPtr<ICounter> counter = MakeCounter(&raw);

    ComPtr<IUnknown> unknown = counter.As<IUnknown>();
    ComPtr<IDispatch> dispatch = counter.As<IDispatch>();
    ComPtr<ISupportErrorInfo> support = counter.As<ISupportErrorInfo>();
    ASSERT_TRUE(unknown);
    ASSERT_TRUE(dispatch);
    ASSERT_TRUE(support);
    // COM identity rule: asking for IUnknown through any interface of an object yields the same
    // pointer, which is how clients compare objects.
    EXPECT_EQ(support.As<IUnknown>().Get(), unknown.Get());
    EXPECT_EQ(static_cast<IDispatch*>(counter.Get()), dispatch.Get());
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(ICounter::kIid), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);

    // Starts as a non-null dummy so that the check below shows a failed query clearing the
    // pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(counter->QueryInterface(IID_IErrorInfo, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(counter->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(ComObjectTest, TheLastReleaseDestroysTheObjectAndUnlocksTheModule) {
    // Baselines, since other objects in the process may hold locks or be alive already.
    const long locksBefore = ComModuleLockCount();
    const int liveBefore = g_liveCounters;
    ComObject<CoCounter>* raw = nullptr;
    ASSERT_EQ(ComObject<CoCounter>::CreateInstance(&raw), S_OK);
    EXPECT_EQ(ComModuleLockCount(), locksBefore + 1);
    EXPECT_EQ(g_liveCounters, liveBefore + 1);
    EXPECT_EQ(ComObject<CoCounter>::CreateInstance(nullptr), E_POINTER);

    // Created with no reference: the first query takes it.
    ICounter* first = nullptr;
    ASSERT_EQ(raw->QueryInterface(ICounter::kIid, reinterpret_cast<void**>(&first)), S_OK);
    // The query above took the count from 0 to 1, so AddRef answers 2 and the Release after it 1.
    EXPECT_EQ(first->AddRef(), 2u);
    EXPECT_EQ(first->Release(), 1u);
    {
        ComPtr<ICounter> copy(first);
        ComPtr<ICounter> moved(std::move(copy));
        EXPECT_FALSE(copy);
        // The copy made it 2 and the move only passed that reference on, so this AddRef answers 3.
        // Leaving the block brings the count back to 1.
        EXPECT_EQ(first->AddRef(), 3u);
        first->Release();
    }
    EXPECT_EQ(g_liveCounters, liveBefore + 1);
    // The last reference goes here. Both first and raw dangle from now on, so only the counters
    // may be checked.
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(g_liveCounters, liveBefore);
    EXPECT_EQ(ComModuleLockCount(), locksBefore);
}

TEST(ComPtrTest, CopiesAddAndDestructionReleasesReferences) {
    // Lives on the stack with a count of 1 that is the test's own; the pointers below have to
    // bring it back to exactly that.
    comtest::CountedObject object;
    {
        ComPtr<IDispatch> a(&object);
        EXPECT_EQ(object.refs, 2);
        ComPtr<IDispatch> b = a;
        EXPECT_EQ(object.refs, 3);
        ComPtr<IDispatch> c = std::move(b);
        EXPECT_EQ(object.refs, 3);
        a = nullptr;
        EXPECT_EQ(object.refs, 2);
        IDispatch* out = nullptr;
        EXPECT_EQ(c.CopyTo(&out), S_OK);
        EXPECT_EQ(object.refs, 3);
        out->Release();
        EXPECT_EQ(c.CopyTo(nullptr), E_POINTER);
        ComPtr<IUnknown> unknown = c.As<IUnknown>();
        EXPECT_EQ(object.refs, 3);
        // Detach gives up the pointer without releasing, and Adopt takes it without adding, so the
        // count stays 3 across the pair. Building a plain ComPtr from it instead would add a
        // reference that nobody releases.
        IDispatch* detached = c.Detach();
        EXPECT_EQ(object.refs, 3);
        ComPtr<IDispatch> adopted = ComPtr<IDispatch>::Adopt(detached);
        EXPECT_EQ(object.refs, 3);
    }
    EXPECT_EQ(object.refs, 1);
    comtest::CountedObject noDispatch(false);
    ComPtr<IUnknown> unknown(&noDispatch);
    EXPECT_FALSE(unknown.As<IDispatch>());
}

}  // namespace
