/*
 * Turns a call by member name into the two IDispatch steps, looking up the id and then invoking
 * it, and packs the outcome into one result. LateCall and LatePut both end in LateInvoke, which
 * builds the parameter block and words the errors; LatePut first picks the kind of put from the
 * value's type.
 */
#include "platform/com/client/late_call.h"

#include <utility>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace ComClient {

namespace {

LateCallResult LateInvoke(IDispatch* object, const std::string& member, std::uint16_t flags,
                          std::vector<Variant> args) {
    LateCallResult result;
    if (object == nullptr) {
        result.hr = E_POINTER;
        result.error = member + ": no object";
        return result;
    }
    BStr wide(member);
    LPOLESTR names[] = {wide.Get()};
    DISPID id = DISPID_UNKNOWN;
    result.hr = object->GetIDsOfNames(IID_NULL, names, 1, LCID_ENGLISH_US, &id);
    if (FAILED(result.hr)) {
        result.error = member + ": the object has no such member (" + HResultName(result.hr) + ")";
        return result;
    }
    // IDispatch takes arguments last first: (a, b, c) is passed as c, b, a. They are moved, since
    // args is not used again.
    std::vector<Variant> reversed(std::make_move_iterator(args.rbegin()),
                                  std::make_move_iterator(args.rend()));
    // A put must name its new value with DISPID_PROPERTYPUT. The one named argument is matched to
    // the first array element, which after the reversal is the last one given.
    DISPID putId = DISPID_PROPERTYPUT;
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), put ? &putId : nullptr,
                      static_cast<unsigned int>(reversed.size()), put ? 1u : 0u};
    EXCEPINFO info{};
    unsigned int argErr = 0;
    result.hr = object->Invoke(id, IID_NULL, LCID_ENGLISH_US, flags, &params,
                               put ? nullptr : &result.value, &info, &argErr);
    if (FAILED(result.hr)) {
        std::string description = Utf8FromBstr(info.bstrDescription);
        // The object's own code is more telling than the general DISP_E_EXCEPTION. It is taken
        // only when it is itself a failure, so the result cannot turn into a success here.
        if (result.hr == DISP_E_EXCEPTION && FAILED(info.scode)) result.hr = info.scode;
        result.error = member + ": " + (description.empty() ? "failed" : description) + " (" +
                       HResultName(result.hr) + ")";
    }
    // The caller of Invoke owns these strings. Unfilled ones are still null from the zeroed
    // struct, which SysFreeString accepts.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return result;
}

}  // namespace

LateCallResult LateCall(IDispatch* object, const std::string& member, std::uint16_t flags,
                        std::vector<Variant> args) {
    return LateInvoke(object, member, flags, std::move(args));
}

LateCallResult LatePut(IDispatch* object, const std::string& member, Variant value) {
    const std::uint16_t flags =
        value.vt == VT_DISPATCH ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT;
    std::vector<Variant> args;
    args.push_back(std::move(value));
    return LateInvoke(object, member, flags, std::move(args));
}

}  // namespace ComClient
