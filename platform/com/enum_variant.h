#pragma once
// IEnumVARIANT: the enumerator of an automation collection (its _NewEnum),
// which a client's For Each walks.

#include <cstdint>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct IEnumVARIANT : IUnknown {
    static constexpr IID kIid{
        0x00020404, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    // Up to `celt` items into rgVar (initialised here, owned by the caller
    // afterwards); *pCeltFetched (may be null) gets the number stored.
    // S_FALSE when fewer than `celt` were stored; E_POINTER for null rgVar.
    virtual HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) = 0;
    // S_FALSE when the collection ends first.
    virtual HRESULT Skip(std::uint32_t celt) = 0;
    virtual HRESULT Reset() = 0;
    // A new enumerator at the same position that then moves by itself.
    virtual HRESULT Clone(IEnumVARIANT** ppEnum) = 0;

  protected:
    ~IEnumVARIANT() = default;
};

inline constexpr IID IID_IEnumVARIANT = IEnumVARIANT::kIid;
