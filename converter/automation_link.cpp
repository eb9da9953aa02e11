/*
 * Reaches the main program's objects by member name and turns what they hand back into the
 * converter's own values. Get, Put, PutIndexed and Call pass each result to LinkThrowIf, so a
 * failed call leaves as an exception, while TryPut reports it as false. The plain readers Text,
 * Number and Boolean do not throw for a value that cannot be converted: they answer empty, 0 or
 * false. SingleDecimal sits between the two directions and picks decimals that go back to the same
 * stored float.
 */
#include "converter/automation_link.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/com/bstr.h"
#include "platform/com/client/late_call.h"

namespace Morphadex::Automation {

namespace {

void LinkThrowIf(const ComClient::LateCallResult& r) {
    if (!r.Ok()) throw AutomationFailure(r.error, r.hr);
}

}  // namespace

Variant Get(IDispatch* object, const std::string& member, std::vector<Variant> args) {
    ComClient::LateCallResult r = ComClient::LateGet(object, member, std::move(args));
    LinkThrowIf(r);
    return std::move(r.value);
}

// A null pointer means the call worked but gave no object that offers IDispatch; a call that fails
// still throws, through Get. Callers have to test for both.
ComPtr<IDispatch> GetObject(IDispatch* object, const std::string& member,
                            std::vector<Variant> args) {
    Variant v = Get(object, member, std::move(args));
    ComPtr<IDispatch> result;
    if (v.vt == VT_DISPATCH && v.pdispVal) {
        result = ComPtr<IDispatch>(v.pdispVal);
    } else if (v.vt == VT_UNKNOWN && v.punkVal) {
        void* raw = nullptr;
        // QueryInterface returns a pointer whose reference is already counted, so Attach takes it
        // over without adding another.
        if (SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, &raw)))
            result.Attach(static_cast<IDispatch*>(raw));
    }
    return result;
}

void Put(IDispatch* object, const std::string& member, Variant value) {
    LinkThrowIf(ComClient::LatePut(object, member, std::move(value)));
}

void PutIndexed(IDispatch* object, const std::string& member, std::vector<Variant> argsThenValue) {
    LinkThrowIf(
        ComClient::LateCall(object, member, DISPATCH_PROPERTYPUT, std::move(argsThenValue)));
}

bool TryPut(IDispatch* object, const std::string& member, Variant value) {
    return ComClient::LatePut(object, member, std::move(value)).Ok();
}

Variant Call(IDispatch* object, const std::string& member, std::vector<Variant> args) {
    ComClient::LateCallResult r =
        ComClient::LateCall(object, member, DISPATCH_METHOD, std::move(args));
    LinkThrowIf(r);
    return std::move(r.value);
}

std::string Text(const Variant& v) {
    if (v.vt == VT_BSTR) return Utf8FromBstr(v.bstrVal);
    Variant copy;
    if (SUCCEEDED(copy.ChangeType(VT_BSTR, &v))) return Utf8FromBstr(copy.bstrVal);
    return {};
}

// A value that cannot be read as a number gives 0, which the caller cannot tell from a stored
// zero.
double Number(const Variant& v) {
    Variant copy;
    if (SUCCEEDED(copy.ChangeType(VT_R8, &v))) return copy.dblVal;
    return 0;
}

double SingleDecimal(double value, const std::function<double(double)>& store) {
    const double stored = store(value);
    // This test has to come before the cast below, because converting a double beyond the float
    // range is undefined in C++.
    if (!std::isfinite(value) || !std::isfinite(stored) ||
        std::fabs(stored) > static_cast<double>(std::numeric_limits<float>::max()))
        return value;
    const float target = static_cast<float>(stored);
    // Printed with ever more significant digits until the number is stored
    // as the same float; 17 digits give `value` itself.
    char text[64];
    // For a value of 0.10000000149011612 and a store that changes nothing, one digit prints 0.1,
    // which rounds to the same float, so the loop ends at once with 0.1.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        const double candidate = std::strtod(text, nullptr);
        if (static_cast<float>(store(candidate)) == target) return candidate;
    }
    return value;
}

double SingleDecimal(double value, double scale, double offset) {
    return SingleDecimal(value, [=](double d) { return d * scale + offset; });
}

double SingleReciprocalDecimal(double value, double scale) {
    return SingleDecimal(value, [=](double d) { return d == 0 ? 0.0 : 1.0 / (d * scale); });
}

double SingleNumber(const Variant& v) { return SingleDecimal(Number(v)); }

bool Boolean(const Variant& v) {
    Variant copy;
    // An automation true is -1, so the test is against 0 and not against 1.
    if (SUCCEEDED(copy.ChangeType(VT_BOOL, &v))) return copy.boolVal != 0;
    return false;
}

PropValue ToPropValue(const Variant& v) {
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return {};
        case VT_BSTR:
            return PropValue::Text(Utf8FromBstr(v.bstrVal));
        case VT_BOOL:
            return PropValue::Boolean(v.boolVal != 0);
        // Other types go through Number, so one that has no numeric form arrives as the number 0,
        // not as empty.
        default:
            return PropValue::Number(SingleNumber(v));
    }
}

Variant FromPropValue(const PropValue& v) {
    switch (v.GetKind()) {
        case PropValue::Kind::Number:
            return Variant(v.AsNumberRaw());
        case PropValue::Kind::Text:
            // The main program reads number texts in its invariant form: a
            // text the user wrote as a number in their own locale crosses
            // as that number.
            if (v.IsNumeric()) return Variant(v.ToNumber());
            return Variant(v.AsTextRaw());
        case PropValue::Kind::Boolean:
            return Variant(v.AsBooleanRaw());
        case PropValue::Kind::Empty:
        case PropValue::Kind::Object:
            return Variant();
    }
    return Variant();
}

}  // namespace Morphadex::Automation
