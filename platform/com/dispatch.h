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

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

// The arguments of one Invoke, in the member's parameter order.
class DispatchCall {
  public:
    DispatchCall(const DISPPARAMS& params, unsigned int* puArgErr) noexcept
        : m_params(params), m_puArgErr(puArgErr) {}

    unsigned int ArgCount() const noexcept { return m_params.cArgs; }
    // Argument `index` (0 = the first parameter; a put's value is the last)
    // copied (references read through) and converted to `vt` into *out;
    // VT_VARIANT keeps its type. On failure *puArgErr names its rgvarg slot.
    HRESULT Arg(unsigned int index, VARTYPE vt, Variant* out) const;

    // Set just before the bound function runs: failures after it are the
    // member's own.
    void MarkMemberCalled() noexcept { m_bMemberCalled = true; }
    bool MemberCalled() const noexcept { return m_bMemberCalled; }

  private:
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

// IDispatch of T over T::GetDispatchTable(); no type information is served
// (GetTypeInfoCount answers 0).
template <class T, class Interface>
class DispatchImpl : public Interface {
  public:
    HRESULT GetTypeInfoCount(unsigned int* pctinfo) override {
        if (pctinfo == nullptr) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(unsigned int, LCID, ITypeInfo** ppTInfo) override {
        if (ppTInfo == nullptr) return E_POINTER;
        *ppTInfo = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(const IID& riid, LPOLESTR* rgszNames, unsigned int cNames, LCID,
                          DISPID* rgDispId) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return T::GetDispatchTable().GetIDsOfNames(rgszNames, cNames, rgDispId);
    }
    HRESULT Invoke(DISPID dispIdMember, const IID& riid, LCID, std::uint16_t wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   unsigned int* puArgErr) override {
        return T::GetDispatchTable().Invoke(static_cast<T*>(this), dispIdMember, riid, wFlags,
                                            pDispParams, pVarResult, pExcepInfo, puArgErr);
    }

  protected:
    ~DispatchImpl() = default;
};
