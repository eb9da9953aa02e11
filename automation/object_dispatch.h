#pragma once
// Dispatch table entries for the members of the object model.
//
// platform/com/dispatch.h binds members whose arguments and results are
// plain automation values. The object model's members also take and
// return objects of its own interfaces (a Rectangle argument, a Window
// result): AutoMembers<T> binds those too. An object argument arrives as
// VT_DISPATCH and is handed to the member as the interface it declares
// (queried; a null or foreign object arrives as null, which each member
// answers as its Part says); an object result leaves as VT_DISPATCH (or
// VT_UNKNOWN for an IUnknown result such as _NewEnum).
//
// 16-bit results are VT_BOOL when the entry says so; 16-bit arguments are
// converted as VT_I2, so a client's True (-1) and 1 both arrive non-zero.

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"

namespace automation_detail {

template <class A>
constexpr bool IsObjectPointer =
    std::is_pointer_v<A>&& std::is_base_of_v<IUnknown, std::remove_pointer_t<A>>;

// One argument: converted into a VARIANT, then handed over.
template <class A>
struct Arg {
    static constexpr VARTYPE vt = dispatch_detail::InArg<A>::vt;
    using Holder = int;
    static A Get(Variant& v, Holder&) { return dispatch_detail::InArg<A>::Get(v); }
};
template <class I>
requires(IsObjectPointer<I*> && !std::is_same_v<I, IDispatch>) struct Arg<I*> {
    static constexpr VARTYPE vt = VT_DISPATCH;
    using Holder = ComPtr<I>;
    static I* Get(Variant& v, Holder& holder) {
        if (v.vt == VT_DISPATCH && v.pdispVal != nullptr)
            holder = ComPtr<IDispatch>(v.pdispVal).template As<I>();
        return holder.Get();
    }
};

template <class P>
struct Out {
    static constexpr bool isResult = dispatch_detail::OutArg<P>::isResult;
};
template <class R>
requires dispatch_detail::OutArg<R*>::isResult struct Out<R*> {
    static constexpr bool isResult = true;
    using Slot = typename dispatch_detail::OutArg<R*>::Slot;
    static void Store(Slot& slot, VARTYPE vt, VARIANT* result) {
        dispatch_detail::StoreResult(slot, vt != VT_EMPTY ? vt : dispatch_detail::OutArg<R*>::vt,
                                     result);
    }
    static void Discard(Slot& slot) { dispatch_detail::DiscardResult(slot); }
};
template <class I>
requires(IsObjectPointer<I*> && !std::is_same_v<I, IDispatch>) struct Out<I**> {
    static constexpr bool isResult = true;
    using Slot = I*;
    static void Store(Slot& slot, VARTYPE, VARIANT* result) {
        if constexpr (std::is_base_of_v<IDispatch, I>) {
            dispatch_detail::StoreResult(static_cast<IDispatch*>(slot), VT_DISPATCH, result);
        } else if (result != nullptr) {
            VariantClear(result);
            result->vt = VT_UNKNOWN;
            result->punkVal = slot;
        } else if (slot != nullptr) {
            slot->Release();
        }
    }
    static void Discard(Slot& slot) {
        if (slot != nullptr) slot->Release();
        slot = nullptr;
    }
};

template <class Tuple>
struct EndsInResult : std::false_type {};
template <class... A>
requires(sizeof...(A) > 0) struct EndsInResult<std::tuple<A...>>
    : std::bool_constant<Out<std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>>::isResult> {
};

template <class T, auto Fn, VARTYPE ResultVt, VARTYPE LastArgVt, std::size_t... I>
HRESULT Call(T& self, DispatchCall& call, VARIANT* result, std::index_sequence<I...>) {
    using Args = typename dispatch_detail::MemberTraits<decltype(Fn)>::Args;
    std::array<Variant, sizeof...(I)> values;
    std::tuple<typename Arg<std::tuple_element_t<I, Args>>::Holder...> holders;
    (void)values;
    (void)holders;
    HRESULT hr = S_OK;
    auto argType = [](std::size_t index, VARTYPE natural) {
        return index + 1 == sizeof...(I) && LastArgVt != VT_EMPTY ? LastArgVt : natural;
    };
    (void)argType;
    ((SUCCEEDED(hr)
          ? (hr = call.Arg(I, argType(I, Arg<std::tuple_element_t<I, Args>>::vt), &values[I]))
          : hr),
     ...);
    if (FAILED(hr)) return hr;
    call.MarkMemberCalled();
    if constexpr (EndsInResult<Args>::value) {
        using O = Out<std::tuple_element_t<std::tuple_size_v<Args> - 1, Args>>;
        typename O::Slot slot = dispatch_detail::EmptySlot<typename O::Slot>();
        hr = (self.*Fn)(Arg<std::tuple_element_t<I, Args>>::Get(values[I], std::get<I>(holders))...,
                        &slot);
        if (FAILED(hr)) {
            O::Discard(slot);
            return hr;
        }
        O::Store(slot, ResultVt, result);
        return hr;
    } else {
        (void)result;
        return (self.*
                Fn)(Arg<std::tuple_element_t<I, Args>>::Get(values[I], std::get<I>(holders))...);
    }
}

template <class T, auto Fn, VARTYPE ResultVt, VARTYPE LastArgVt>
HRESULT Invoke(void* self, DispatchCall& call, VARIANT* result) {
    using Args = typename dispatch_detail::MemberTraits<decltype(Fn)>::Args;
    constexpr std::size_t inCount = std::tuple_size_v<Args> - (EndsInResult<Args>::value ? 1 : 0);
    return Call<T, Fn, ResultVt, LastArgVt>(*static_cast<T*>(self), call, result,
                                            std::make_index_sequence<inCount>{});
}

template <auto Fn>
constexpr unsigned int InCount() {
    using Args = typename dispatch_detail::MemberTraits<decltype(Fn)>::Args;
    return static_cast<unsigned int>(std::tuple_size_v<Args> - (EndsInResult<Args>::value ? 1 : 0));
}

}  // namespace automation_detail

template <class T>
struct AutoMembers {
    template <auto Fn, VARTYPE ResultVt = VT_EMPTY>
    static DispatchMember Get(const char* name, DISPID id) {
        return {name, id, DISPATCH_PROPERTYGET, automation_detail::InCount<Fn>(),
                &automation_detail::Invoke<T, Fn, ResultVt, VT_EMPTY>};
    }
    template <auto Fn, VARTYPE ValueVt = VT_EMPTY>
    static DispatchMember Put(const char* name, DISPID id) {
        return {name, id, DISPATCH_PROPERTYPUT, automation_detail::InCount<Fn>(),
                &automation_detail::Invoke<T, Fn, VT_EMPTY, ValueVt>};
    }
    template <auto Fn, VARTYPE ResultVt = VT_EMPTY>
    static DispatchMember Method(const char* name, DISPID id) {
        return {name, id, DISPATCH_METHOD, automation_detail::InCount<Fn>(),
                &automation_detail::Invoke<T, Fn, ResultVt, VT_EMPTY>};
    }
};
