#pragma once
// Late-bound calls by member name, the way a script makes them: the name
// through GetIDsOfNames, then Invoke with the arguments in reverse order.
// Every tool that reaches an object of another process without a typed
// interface calls through here, so failures read the same everywhere:
// the member's name, the code's name and the object's own description.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace ComClient {

struct LateCallResult {
    HRESULT hr = E_FAIL;
    Variant value;
    // "Member: description (CODE)" when hr failed; empty otherwise.
    std::string error;

    bool Ok() const { return SUCCEEDED(hr); }
};

// `flags` is DISPATCH_METHOD, DISPATCH_PROPERTYGET or both; arguments in
// their natural order.
LateCallResult LateCall(IDispatch* object, const std::string& member, std::uint16_t flags,
                        std::vector<Variant> args = {});
inline LateCallResult LateGet(IDispatch* object, const std::string& member,
                              std::vector<Variant> args = {}) {
    return LateCall(object, member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(args));
}
// A property put (DISPATCH_PROPERTYPUTREF for an object value).
LateCallResult LatePut(IDispatch* object, const std::string& member, Variant value);

}  // namespace ComClient
