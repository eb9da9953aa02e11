#pragma once
// IClassFactory: the class object of a creatable class. A server registers
// one per class; activation asks it for a new (or, for a class with one
// running instance, the shared) object.

#include "platform/com/unknown.h"

struct IClassFactory : IUnknown {
    static constexpr IID kIid{
        0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    // Answers an object's interface `riid` in *ppv: E_POINTER for a null
    // ppv (nothing else happens), otherwise *ppv is cleared first;
    // CLASS_E_NOAGGREGATION when `outer` is given to a class that cannot be
    // aggregated.
    virtual HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) = 0;
    // Keeps the server running (lock true) or lets it go (false).
    virtual HRESULT LockServer(bool lock) = 0;

  protected:
    ~IClassFactory() = default;
};

inline constexpr IID IID_IClassFactory = IClassFactory::kIid;
