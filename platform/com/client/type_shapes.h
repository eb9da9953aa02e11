#pragma once
// What a late-bound client learns from the type library, which both sides
// read from the registered module (type information never travels): which
// parameters of a member are [out], and the library's named constants.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/type_info.h"

namespace ComClient {

// The type library the registry names for class `clsid`
// (CLSID\{clsid}\TypeLib, in the first version registered under
// TypeLib\{libid}). TYPE_E_LIBNOTREGISTERED when there is none.
HRESULT LoadClassTypeLib(const CLSID& clsid, ITypeLib** library);

// The parameters of the member called `name` with DISPID `id` and kind
// `kind` (INVOKE_FUNC, INVOKE_PROPERTYGET, ...): their PARAMFLAG_ flags in
// order, the [retval] result left out. False when the library has no such
// member.
bool FindMemberParams(ITypeLib* library, const std::string& name, DISPID id, INVOKEKIND kind,
                      std::vector<std::uint16_t>* paramFlags);

// Every constant of the library's enumerations, by name.
std::vector<std::pair<std::string, std::int32_t>> LibraryConstants(ITypeLib* library);

}  // namespace ComClient
