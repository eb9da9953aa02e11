/*
 * Lets tests call an automation object late-bound, by member name, and read back its value, its
 * HRESULT and its exception texts. One function looks up the id, reverses the arguments and fills
 * a ScriptResult that the caller owns; the shorter helpers choose the dispatch flags and pass on
 * either the value or the code. Reading helpers record a test failure when a call fails, whereas
 * puts and plain calls return the HRESULT for the test to judge.
 */
#pragma once
// Calling an object the way a script does: names through GetIDsOfNames,
// then Invoke with the arguments in reverse order.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/error_info.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace test_support {

// Owns the three strings an exception leaves in the EXCEPINFO. SysFreeString accepts null, so a
// call that raised nothing needs no special case, and the E_FAIL start keeps an unfilled result
// from passing for success.
struct ScriptResult {
    HRESULT hr = E_FAIL;
    Variant value;
    EXCEPINFO info{};
    ~ScriptResult() {
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    std::string Description() const { return Utf8FromBstr(info.bstrDescription); }
};

inline DISPID DispIdOf(IDispatch* object, const std::string& name) {
    BStr wide(name);
    // The array points into wide's buffer, so wide must live until GetIDsOfNames returns.
    LPOLESTR names[] = {wide.Get()};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LCID_ENGLISH_US, &id), S_OK) << name;
    return id;
}

// Calls member `name` with `flags` and the arguments in their natural
// order (a put's value last).
inline void Invoke(ScriptResult& result, IDispatch* object, const std::string& name,
                   std::uint16_t flags, std::vector<Variant> args = {}) {
    const DISPID id = DispIdOf(object, name);
    // A put given as {index, value} becomes {value, index}, which leaves the value in slot 0,
    // where the named argument of a put belongs.
    std::vector<Variant> reversed(args.rbegin(), args.rend());
    DISPID putId = DISPID_PROPERTYPUT;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &putId : nullptr,
                      static_cast<unsigned int>(reversed.size()), put ? 1u : 0u};
    unsigned int argErr = 0;
    result.hr = object->Invoke(id, IID_NULL, LCID_ENGLISH_US, flags, &params, &result.value,
                               &result.info, &argErr);
}

inline Variant Get(IDispatch* object, const std::string& name, std::vector<Variant> args = {}) {
    ScriptResult result;
    Invoke(result, object, name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
    EXPECT_TRUE(SUCCEEDED(result.hr)) << name << ": " << HResultName(result.hr);
    return result.value;
}

// The object member `name` gives (null, and a failure, when it gives none).
inline ComPtr<IDispatch> Object(IDispatch* object, const std::string& name,
                                std::vector<Variant> args = {}) {
    Variant value = Get(object, name, std::move(args));
    EXPECT_EQ(value.vt, VT_DISPATCH) << name;
    return value.vt == VT_DISPATCH ? ComPtr<IDispatch>(value.pdispVal) : nullptr;
}

inline HRESULT Put(IDispatch* object, const std::string& name, Variant value) {
    ScriptResult result;
    // An object value is put by reference and other types as a plain put.
    Invoke(result, object, name,
           value.vt == VT_DISPATCH ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, {value});
    return result.hr;
}

inline HRESULT Call(IDispatch* object, const std::string& name, std::vector<Variant> args = {}) {
    ScriptResult result;
    Invoke(result, object, name, DISPATCH_METHOD, std::move(args));
    return result.hr;
}

inline double Number(const Variant& value) {
    // The conversion goes into a copy, so the caller's variant keeps its type.
    Variant copy;
    EXPECT_EQ(VariantChangeType(&copy, &value, 0, VT_R8), S_OK);
    return copy.dblVal;
}

// The description of the thread's error information (taking it).
inline std::string TakeErrorText() {
    ErrorDetails details;
    return TakeErrorDetails(&details) ? details.description : std::string();
}

}  // namespace test_support
