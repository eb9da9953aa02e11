#pragma once
// The class objects of the process: a server registers the class object
// (IClassFactory) of each class it serves under the class's CLSID; a
// client asks for an object of a class, which the class object makes.
//
// This is the in-process table: CoCreateInstance and CoGetClassObject find
// the class objects this process registered (REGDB_E_CLASSNOTREG for any
// other class). A registration holds one reference of its class object
// until it is revoked. Thread-safe.

#include <cstdint>

#include "platform/com/unknown.h"

inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr std::uint32_t CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr std::uint32_t CLSCTX_ALL = 0x17;

inline constexpr std::uint32_t REGCLS_SINGLEUSE = 0;
inline constexpr std::uint32_t REGCLS_MULTIPLEUSE = 1;

// Registers `factory` (which must answer IClassFactory) for `clsid`;
// *cookie names the registration. E_INVALIDARG for a null factory,
// E_POINTER for a null cookie, CO_E_OBJISREG when the class is registered
// already.
HRESULT CoRegisterClassObject(const CLSID& clsid, IUnknown* factory, std::uint32_t context,
                              std::uint32_t flags, std::uint32_t* cookie);
// Ends a registration; E_INVALIDARG for a cookie that names none.
HRESULT CoRevokeClassObject(std::uint32_t cookie);
// The registered class object of `clsid` queried for `iid`.
HRESULT CoGetClassObject(const CLSID& clsid, std::uint32_t context, void* reserved, const IID& iid,
                         void** out);
// A new object of `clsid` (aggregated into `outer` when given) queried for
// `iid`, made by its registered class object.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid,
                         void** out);
