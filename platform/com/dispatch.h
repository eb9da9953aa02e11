#pragma once
// Late-bound calls: IDispatch over a table of named members.
//
// An object declares each member it offers by name, DISPID and kind (method,
// property get, property put), bound to the C++ function of its dual
// interface:
//
//     using M = DispatchMembers<CoThing>;
//     static const DispatchTable kTable{{
//         M::Get<&CoThing::get_Count>("Count", 1),
//         M::Get<&CoThing::get_Shown, VT_BOOL>("Shown", 2),
//         M::Put<&CoThing::put_Shown, VT_BOOL>("Shown", 2),
//         M::Method<&CoThing::Stop>("Stop", 3),
//     }};
//
// and derives from DispatchImpl<CoThing, IThing>, whose GetIDsOfNames and
// Invoke go through the table (T::GetDispatchTable()). A property's get and
// put share one DISPID. Names match without regard to ASCII case.
//
// Bound functions return HRESULT and take, in order, their arguments of the
// automation types (std::int32_t, std::int16_t, double, float, BSTR,
// IDispatch*, VARIANT by value) and optionally one result pointer last
// (std::int32_t*, std::int16_t*, double*, float*, BSTR*, IDispatch**,
// VARIANT*). A 16-bit result is VT_I2 unless the binding names VT_BOOL, and
// a put's 16-bit value converts as VT_I2 unless the binding names VT_BOOL.
// Arguments are converted as VariantChangeType converts (a reference is
// read through); the function does not own them. The result's string,
// object or value passes to the caller's VARIANT.
//
// The interfaces of a type library need no table of their own: their
// generated tables (InterfaceDispatch<I>) bind every member, with [out]
// arguments written through the caller's references and optional
// arguments given their defaults.
//
// Invoke's outcomes: DISP_E_UNKNOWNINTERFACE for a riid other than
// IID_NULL; E_INVALIDARG for malformed DISPPARAMS; DISP_E_MEMBERNOTFOUND when
// no member has that DISPID and kind; DISP_E_NONAMEDARGS for named arguments
// of a get or method; DISP_E_PARAMNOTFOUND for a put without its
// DISPID_PROPERTYPUT argument; DISP_E_BADPARAMCOUNT for a wrong count;
// DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW for an argument that does not
// convert (*puArgErr = its index in rgvarg). When the member itself fails
// (a failure HRESULT, or an exception, which never crosses Invoke), Invoke
// returns DISP_E_EXCEPTION; with an EXCEPINFO given it fills scode with the
// member's code and the texts from the thread's error information (taking
// it). Success codes (S_OK, S_FALSE) pass through.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// The caller's slot of an [out] argument: a reference (VT_BYREF) the member's
// value is written through after the call. A slot the caller left out, or
// passed by value (a script that cannot pass references), receives nothing.
class OutSlot {
  public:
    // Whether the member is given somewhere to write: false only for an
    // optional argument the caller left out.
    bool Wanted() const noexcept { return m_bWanted; }

  private:
    friend class DispatchCall;
    VARIANT* m_pTarget = nullptr;  // the caller's VT_BYREF argument, or null
    bool m_bWanted = false;
};

// The arguments of one Invoke, in the member's parameter order.
//
// Argument `index` is the member's parameter `index` (a put's value last).
// An argument is missing when the caller passed fewer arguments than the
// member takes or passed VT_ERROR with DISP_E_PARAMNOTFOUND in its place; a
// missing argument takes its default (a getter's `fallback`), a missing
// VARIANT arrives as that VT_ERROR, a missing string as null and a missing
// object as null. A missing argument without a default fails with
// DISP_E_PARAMNOTOPTIONAL. Conversions fail with DISP_E_TYPEMISMATCH or
// DISP_E_OVERFLOW and name the argument's rgvarg slot in *puArgErr.
class DispatchCall {
  public:
    DispatchCall(const DISPPARAMS& params, unsigned int* puArgErr) noexcept
        : m_params(params), m_puArgErr(puArgErr) {}

    unsigned int ArgCount() const noexcept { return m_params.cArgs; }
    // Argument `index` (0 = the first parameter; a put's value is the last)
    // copied (references read through) and converted to `vt` into *out;
    // VT_VARIANT keeps its type. On failure *puArgErr names its rgvarg slot.
    HRESULT Arg(unsigned int index, VARTYPE vt, Variant* out) const;
    // Whether argument `index` was left out.
    bool Missing(unsigned int index) const noexcept;

    HRESULT GetLong(unsigned int index, std::int32_t* out) const;
    HRESULT GetLong(unsigned int index, std::int32_t* out, std::int32_t fallback) const;
    HRESULT GetShort(unsigned int index, std::int16_t* out) const;
    HRESULT GetShort(unsigned int index, std::int16_t* out, std::int16_t fallback) const;
    HRESULT GetDouble(unsigned int index, double* out) const;
    HRESULT GetDouble(unsigned int index, double* out, double fallback) const;
    HRESULT GetFloat(unsigned int index, float* out) const;
    HRESULT GetFloat(unsigned int index, float* out, float fallback) const;
    // The client's number as it is (True is -1, and 1 stays 1), or a text
    // converted as a boolean ("True" -1, "False" 0).
    HRESULT GetBool(unsigned int index, VARIANT_BOOL* out) const;
    HRESULT GetBool(unsigned int index, VARIANT_BOOL* out, VARIANT_BOOL fallback) const;
    // The string in out->bstrVal (owned by *out).
    HRESULT GetBstr(unsigned int index, Variant* out, bool optional) const;
    HRESULT GetVariant(unsigned int index, Variant* out, bool optional) const;
    // An object argument queried for `iid` (a reference in *out): VT_EMPTY,
    // VT_NULL and a null object give null, and so does an object that does
    // not offer the interface (the member answers a null argument itself).
    HRESULT GetObject(unsigned int index, bool optional, const IID& iid, void** out) const;
    template <class I>
    HRESULT GetObject(unsigned int index, bool optional, I** out) const {
        return GetObject(index, optional, IidOf<I>(), reinterpret_cast<void**>(out));
    }
    HRESULT GetUnknown(unsigned int index, bool optional, IUnknown** out) const;
    // An array argument (out->parray, owned by *out); any VT_ARRAY type is
    // taken, the member checks its element type.
    HRESULT GetArray(unsigned int index, VARTYPE vt, Variant* out, bool optional) const;

    // The slot of [out] argument `index`, whose type is `vt`. A reference
    // of another type than `vt` or VT_VARIANT fails with DISP_E_TYPEMISMATCH
    // before the member runs.
    HRESULT Out(unsigned int index, VARTYPE vt, bool optional, OutSlot* slot) const;
    // Writes a value the member produced to its slot (on success; a failed
    // member's value is freed). The slot's old contents are released first
    // when it is a VARIANT reference.
    void WriteOut(HRESULT hr, OutSlot& slot, std::int32_t value) const;
    void WriteOut(HRESULT hr, OutSlot& slot, std::int16_t value) const;
    void WriteOut(HRESULT hr, OutSlot& slot, double value) const;
    void WriteOut(HRESULT hr, OutSlot& slot, float value) const;
    void WriteOut(HRESULT hr, OutSlot& slot, BSTR value) const;
    void WriteOut(HRESULT hr, OutSlot& slot, IDispatch* value) const;
    void WriteOut(HRESULT hr, OutSlot& slot, IUnknown* value) const;
    void WriteOut(HRESULT hr, OutSlot& slot, VARIANT& value) const;
    void WriteOut(HRESULT hr, OutSlot& slot, SAFEARRAY* value) const;
    template <class I>
    requires(!std::is_same_v<I, SAFEARRAY> && !std::is_same_v<I, IDispatch> &&
             std::is_base_of_v<IDispatch, I>) void WriteOut(HRESULT hr, OutSlot& slot,
                                                            I* value) const {
        WriteOut(hr, slot, static_cast<IDispatch*>(value));
    }

    // The member's result into the caller's result VARIANT (freed when the
    // member failed or the caller wants none); answers `hr`.
    HRESULT Return(HRESULT hr, std::int32_t value, VARIANT* result) const;
    HRESULT Return(HRESULT hr, std::int16_t value, VARIANT* result) const;
    HRESULT Return(HRESULT hr, double value, VARIANT* result) const;
    HRESULT Return(HRESULT hr, float value, VARIANT* result) const;
    HRESULT Return(HRESULT hr, BSTR value, VARIANT* result) const;
    HRESULT Return(HRESULT hr, IDispatch* value, VARIANT* result) const;
    HRESULT Return(HRESULT hr, IUnknown* value, VARIANT* result) const;
    HRESULT Return(HRESULT hr, VARIANT& value, VARIANT* result) const;
    HRESULT ReturnBool(HRESULT hr, VARIANT_BOOL value, VARIANT* result) const;
    HRESULT ReturnArray(HRESULT hr, SAFEARRAY* value, VARTYPE vt, VARIANT* result) const;

    // Set just before the bound function runs: failures after it are the
    // member's own.
    void MarkMemberCalled() noexcept { m_bMemberCalled = true; }
    bool MemberCalled() const noexcept { return m_bMemberCalled; }

  private:
    // The rgvarg slot of argument `index` (which must not be missing).
    unsigned int Slot(unsigned int index) const noexcept { return m_params.cArgs - 1 - index; }
    HRESULT Scalar(unsigned int index, VARTYPE vt, Variant* out, bool hasFallback) const;
    void WriteVariant(OutSlot& slot, VARIANT& value) const;

    const DISPPARAMS& m_params;
    unsigned int* m_puArgErr;
    bool m_bMemberCalled = false;
};

struct DispatchMember {
    using Invoker = HRESULT (*)(void* self, DispatchCall& call, VARIANT* result);
    const char* name;
    DISPID id;
    std::uint16_t kind;     // DISPATCH_METHOD, DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT
    unsigned int argCount;  // arguments a client passes (a put's value included)
    Invoker invoke;
    // Arguments a client must pass; the rest are optional. kAllArgs: all.
    static constexpr unsigned int kAllArgs = ~0u;
    unsigned int requiredArgs = kAllArgs;

    unsigned int RequiredArgs() const noexcept {
        return requiredArgs == kAllArgs ? argCount : requiredArgs;
    }
};

class DispatchTable {
  public:
    DispatchTable(std::initializer_list<DispatchMember> members) : m_members(members) {}

    // The member of `id` and `kind`, or null.
    const DispatchMember* Find(DISPID id, std::uint16_t kind) const noexcept;

    // rgszNames[0] is a member name; the others would be parameter names,
    // which are not offered (DISPID_UNKNOWN). DISP_E_UNKNOWNNAME when any
    // name is unknown; E_POINTER for null arrays.
    HRESULT GetIDsOfNames(LPOLESTR* rgszNames, unsigned int cNames, DISPID* rgDispId) const;

    // `self` is the object the bound functions were bound for.
    HRESULT Invoke(void* self, DISPID dispIdMember, const IID& riid, std::uint16_t wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   unsigned int* puArgErr) const;

    const std::vector<DispatchMember>& Members() const noexcept { return m_members; }

  private:
    std::vector<DispatchMember> m_members;
};

namespace dispatch_detail {

template <class F>
struct MemberTraits;
template <class C, class... A>
struct MemberTraits<HRESULT (C::*)(A...)> {
    using Args = std::tuple<A...>;
};

// Parameters taken from the caller.
template <class A>
struct InArg;
template <>
struct InArg<std::int32_t> {
    static constexpr VARTYPE vt = VT_I4;
    static std::int32_t Get(Variant& v) { return v.lVal; }
};
template <>
struct InArg<std::int16_t> {
    static constexpr VARTYPE vt = VT_I2;
    static std::int16_t Get(Variant& v) { return v.iVal; }
};
template <>
struct InArg<double> {
    static constexpr VARTYPE vt = VT_R8;
    static double Get(Variant& v) { return v.dblVal; }
};
template <>
struct InArg<float> {
    static constexpr VARTYPE vt = VT_R4;
    static float Get(Variant& v) { return v.fltVal; }
};
template <>
struct InArg<BSTR> {
    static constexpr VARTYPE vt = VT_BSTR;
    static BSTR Get(Variant& v) { return v.bstrVal; }
};
template <>
struct InArg<IDispatch*> {
    static constexpr VARTYPE vt = VT_DISPATCH;
    static IDispatch* Get(Variant& v) { return v.pdispVal; }
};
template <>
struct InArg<VARIANT> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static VARIANT Get(Variant& v) { return v; }
};

// The result a function writes through its last pointer.
template <class P>
struct OutArg {
    static constexpr bool isResult = false;
};
template <class R, VARTYPE Vt>
struct ScalarOut {
    static constexpr bool isResult = true;
    using Slot = R;
    static constexpr VARTYPE vt = Vt;
};
template <>
struct OutArg<std::int32_t*> : ScalarOut<std::int32_t, VT_I4> {};
template <>
struct OutArg<std::int16_t*> : ScalarOut<std::int16_t, VT_I2> {};
template <>
struct OutArg<double*> : ScalarOut<double, VT_R8> {};
template <>
struct OutArg<float*> : ScalarOut<float, VT_R4> {};
template <>
struct OutArg<BSTR*> : ScalarOut<BSTR, VT_BSTR> {};
template <>
struct OutArg<IDispatch**> : ScalarOut<IDispatch*, VT_DISPATCH> {};
template <>
struct OutArg<VARIANT*> : ScalarOut<VARIANT, VT_VARIANT> {};

// Moves a result slot into a VARIANT (or frees it when there is none).
void StoreResult(std::int32_t value, VARTYPE vt, VARIANT* result);
void StoreResult(std::int16_t value, VARTYPE vt, VARIANT* result);
void StoreResult(double value, VARTYPE vt, VARIANT* result);
void StoreResult(float value, VARTYPE vt, VARIANT* result);
void StoreResult(BSTR value, VARTYPE vt, VARIANT* result);
void StoreResult(IDispatch* value, VARTYPE vt, VARIANT* result);
void StoreResult(VARIANT& value, VARTYPE vt, VARIANT* result);
// Frees a result slot a failing function may have filled.
void DiscardResult(std::int32_t&);
void DiscardResult(std::int16_t&);
void DiscardResult(double&);
void DiscardResult(float&);
void DiscardResult(BSTR& value);
void DiscardResult(IDispatch*& value);
void DiscardResult(VARIANT& value);

template <class R>
R EmptySlot() {
    if constexpr (std::is_same_v<R, VARIANT>) {
        VARIANT v;
        VariantInit(&v);
        return v;
    } else {
        return R{};
    }
}

template <class Tuple>
struct LastIsResult;
template <>
struct LastIsResult<std::tuple<>> {
    static constexpr bool value = false;
};
template <class... A>
struct LastIsResult<std::tuple<A...>> {
    static constexpr bool value =
        OutArg<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>::isResult;
};

template <class T, auto Fn, VARTYPE ResultVt, VARTYPE LastArgVt, std::size_t... I>
HRESULT CallBound(T& self, DispatchCall& call, VARIANT* result, std::index_sequence<I...>) {
    using Args = typename MemberTraits<decltype(Fn)>::Args;
    constexpr bool hasResult = LastIsResult<Args>::value;
    std::array<Variant, sizeof...(I)> values;
    (void)values;
    HRESULT hr = S_OK;
    auto argType = [](std::size_t index, VARTYPE natural) {
        return index + 1 == sizeof...(I) && LastArgVt != VT_EMPTY ? LastArgVt : natural;
    };
    (void)argType;
    ((SUCCEEDED(hr)
          ? (hr = call.Arg(I, argType(I, InArg<std::tuple_element_t<I, Args>>::vt), &values[I]))
          : hr),
     ...);
    if (FAILED(hr)) return hr;
    call.MarkMemberCalled();
    if constexpr (hasResult) {
        using Out = OutArg<std::tuple_element_t<std::tuple_size_v<Args> - 1, Args>>;
        typename Out::Slot slot = EmptySlot<typename Out::Slot>();
        hr = (self.*Fn)(InArg<std::tuple_element_t<I, Args>>::Get(values[I])..., &slot);
        if (FAILED(hr)) {
            DiscardResult(slot);
            return hr;
        }
        StoreResult(slot, ResultVt != VT_EMPTY ? ResultVt : Out::vt, result);
        return hr;
    } else {
        (void)result;
        return (self.*Fn)(InArg<std::tuple_element_t<I, Args>>::Get(values[I])...);
    }
}

template <class T, auto Fn, VARTYPE ResultVt, VARTYPE LastArgVt>
HRESULT Invoke(void* self, DispatchCall& call, VARIANT* result) {
    using Args = typename MemberTraits<decltype(Fn)>::Args;
    constexpr std::size_t inCount = std::tuple_size_v<Args> - (LastIsResult<Args>::value ? 1 : 0);
    return CallBound<T, Fn, ResultVt, LastArgVt>(*static_cast<T*>(self), call, result,
                                                 std::make_index_sequence<inCount>{});
}

template <auto Fn>
constexpr unsigned int InCount() {
    using Args = typename MemberTraits<decltype(Fn)>::Args;
    return static_cast<unsigned int>(std::tuple_size_v<Args> - (LastIsResult<Args>::value ? 1 : 0));
}

}  // namespace dispatch_detail

// Table entries binding members of T.
template <class T>
struct DispatchMembers {
    template <auto Fn, VARTYPE ResultVt = VT_EMPTY>
    static DispatchMember Get(const char* name, DISPID id) {
        static_assert(dispatch_detail::LastIsResult<
                          typename dispatch_detail::MemberTraits<decltype(Fn)>::Args>::value,
                      "a property get returns its value through its last parameter");
        return {name, id, DISPATCH_PROPERTYGET, dispatch_detail::InCount<Fn>(),
                &dispatch_detail::Invoke<T, Fn, ResultVt, VT_EMPTY>};
    }
    // `ValueVt` VT_BOOL makes a 16-bit value convert as a boolean ("True").
    template <auto Fn, VARTYPE ValueVt = VT_EMPTY>
    static DispatchMember Put(const char* name, DISPID id) {
        return {name, id, DISPATCH_PROPERTYPUT, dispatch_detail::InCount<Fn>(),
                &dispatch_detail::Invoke<T, Fn, VT_EMPTY, ValueVt>};
    }
    template <auto Fn, VARTYPE ResultVt = VT_EMPTY>
    static DispatchMember Method(const char* name, DISPID id) {
        return {name, id, DISPATCH_METHOD, dispatch_detail::InCount<Fn>(),
                &dispatch_detail::Invoke<T, Fn, ResultVt, VT_EMPTY>};
    }
};

// The generated dispatch table of an interface of a type library (the object
// model's declarations specialise it with Table(), the library's id
// Library(), its version kMajor.kMinor and its module file kModule);
// undefined for other interfaces.
template <class I>
struct InterfaceDispatch;

template <class I>
concept HasInterfaceDispatch = requires {
    InterfaceDispatch<I>::Table();
};

// The type information of interface `iid` of the registered type library
// `libid` version major.minor (one new reference in *out): the library is
// loaded the first time it is asked for (LoadRegTypeLib, with the module
// file `fallbackFile` where the program's modules are when the registry
// names none) and kept for the process's life. TYPE_E_LIBNOTREGISTERED when
// it cannot be found, TYPE_E_ELEMENTNOTFOUND when it has no such interface.
HRESULT GetRegisteredTypeInfo(const GUID& libid, unsigned short major, unsigned short minor,
                              const char* fallbackFile, const IID& iid, ITypeInfo** out);

// IDispatch of T for its dual interface `Interface`: through T's own table
// (T::GetDispatchTable()) when T has one, else through the interface's
// generated table, with the interface's type information.
template <class T, class Interface>
class DispatchImpl : public Interface {
  public:
    HRESULT GetTypeInfoCount(unsigned int* pctinfo) override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = HasInterfaceDispatch<Interface> ? 1 : 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int index, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo == nullptr) return E_POINTER;
        *ppTInfo = nullptr;
        if constexpr (HasInterfaceDispatch<Interface>) {
            if (index != 0) return DISP_E_BADINDEX;
            using D = InterfaceDispatch<Interface>;
            return GetRegisteredTypeInfo(D::Library(), D::kMajor, D::kMinor, D::kModule,
                                         IidOf<Interface>(), ppTInfo);
        } else {
            return DISP_E_BADINDEX;
        }
    }
    HRESULT GetIDsOfNames(const IID& riid, LPOLESTR* rgszNames, unsigned int cNames, LCID,
                          DISPID* rgDispId) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return Table().GetIDsOfNames(rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, const IID& riid, LCID, std::uint16_t wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   unsigned int* puArgErr) override {
        return Table().Invoke(Self(), dispIdMember, riid, wFlags, pDispParams, pVarResult,
                              pExcepInfo, puArgErr);
    }

  protected:
    ~DispatchImpl() = default;

  private:
    static constexpr bool kOwnTable = requires { T::GetDispatchTable(); };
    static const DispatchTable& Table() {
        if constexpr (kOwnTable)
            return T::GetDispatchTable();
        else
            return InterfaceDispatch<Interface>::Table();
    }
    // The pointer the table's functions were bound for.
    void* Self() {
        if constexpr (kOwnTable)
            return static_cast<T*>(this);
        else
            return static_cast<Interface*>(this);
    }
};
