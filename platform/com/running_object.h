#pragma once
// The running-object registration of the process: a server that wants
// clients to attach to its running instance (rather than start a new one)
// registers that instance under its class id; a client asks for the active
// object of the class.
//
// One process-wide table keyed by CLSID, safe from any thread. A strong
// registration holds one reference of the object until it is revoked; a
// weak one holds none, so the server must revoke it before the object
// goes. A second registration of a class that is registered already
// succeeds with MK_S_MONIKERALREADYREGISTERED and a cookie of its own; the
// active object is then the first one still registered.

#include <cstdint>

#include "platform/com/unknown.h"

inline constexpr std::uint32_t ACTIVEOBJECT_STRONG = 0;
inline constexpr std::uint32_t ACTIVEOBJECT_WEAK = 1;

// A second registration of the same class.
inline constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = 0x000401E7;
// No object is registered under the class (and a cookie that names none).
inline constexpr HRESULT MK_E_UNAVAILABLE = static_cast<HRESULT>(0x800401E3u);

// Registers `object` under `clsid`; *cookie (nonzero) names the
// registration for RevokeActiveObject. E_INVALIDARG for a null object or
// flags other than the two above, E_POINTER for a null cookie.
HRESULT RegisterActiveObject(IUnknown* object, const CLSID& clsid, std::uint32_t flags,
                             std::uint32_t* cookie);
// Ends a registration (releasing a strong one's reference).
// E_INVALIDARG for a cookie that names no registration.
HRESULT RevokeActiveObject(std::uint32_t cookie, void* reserved);
// The registered object of `clsid` with one reference added in *object;
// MK_E_UNAVAILABLE (null) when none is registered, E_POINTER for a null
// out pointer.
HRESULT GetActiveObject(const CLSID& clsid, void* reserved, IUnknown** object);
