#pragma once
// The two base interfaces of every automation object. Pure interfaces: the
// objects, class factories and the cross-process proxies implement them.
// Slot order is the standard one (QueryInterface, AddRef, Release, then
// GetTypeInfoCount, GetTypeInfo, GetIDsOfNames, Invoke), since dispatch
// tables and the type library are laid out on it.

#include <cstdint>

#include "platform/com/bstr.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"

struct VARIANT;
struct ITypeInfo;
using VARIANTARG = VARIANT;
using LCID = std::uint32_t;
using DISPID = std::int32_t;
using MEMBERID = DISPID;

inline constexpr IID IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IDispatch{
    0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Locale ids the automation surface passes: numbers are always converted in
// the invariant form whatever id is given.
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;
inline constexpr LCID LCID_ENGLISH_US = 1033;

struct IUnknown {
    // Answers the object's interface `riid` in *ppv with one reference added,
    // or E_NOINTERFACE with *ppv null; E_POINTER for a null ppv.
    virtual HRESULT QueryInterface(const IID& riid, void** ppv) = 0;
    // Both return the new reference count, for diagnostics only.
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;

  protected:
    // Objects are destroyed through Release, never through a base pointer.
    ~IUnknown() = default;
};

// Member ids with a fixed meaning.
inline constexpr DISPID DISPID_VALUE = 0;         // the default member
inline constexpr DISPID DISPID_UNKNOWN = -1;      // a name GetIDsOfNames did not know
inline constexpr DISPID DISPID_PROPERTYPUT = -3;  // the named argument of a property put
inline constexpr DISPID DISPID_NEWENUM = -4;      // the enumerator of a collection
inline constexpr DISPID DISPID_EVALUATE = -5;

// Invoke flags.
inline constexpr std::uint16_t DISPATCH_METHOD = 0x1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 0x2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 0x4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 0x8;

// Arguments of Invoke, in reverse order: rgvarg[0] is the last argument.
// Named arguments come first in rgvarg and are identified by
// rgdispidNamedArgs (a property put passes one, DISPID_PROPERTYPUT).
// The caller owns every array and value.
struct DISPPARAMS {
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    unsigned int cArgs;
    unsigned int cNamedArgs;
};

// Error details of DISP_E_EXCEPTION. The callee allocates the strings; the
// caller frees them (SysFreeString). When pfnDeferredFillIn is set the caller
// calls it first to fill the rest.
struct EXCEPINFO {
    std::uint16_t wCode;
    std::uint16_t wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    std::uint32_t dwHelpContext;
    void* pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

struct IDispatch : IUnknown {
    // 1 when the object offers type information, else 0.
    virtual HRESULT GetTypeInfoCount(unsigned int* pctinfo) = 0;
    virtual HRESULT GetTypeInfo(unsigned int iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    // Maps member names (case-insensitive) to DISPIDs; an unknown name gives
    // DISP_E_UNKNOWNNAME with DISPID_UNKNOWN in its slot.
    virtual HRESULT GetIDsOfNames(const IID& riid, LPOLESTR* rgszNames, unsigned int cNames,
                                  LCID lcid, DISPID* rgDispId) = 0;
    // Calls member dispIdMember. pVarResult, pExcepInfo and puArgErr may be
    // null. Failures: DISP_E_MEMBERNOTFOUND, DISP_E_BADPARAMCOUNT,
    // DISP_E_TYPEMISMATCH or DISP_E_PARAMNOTFOUND (with *puArgErr the index
    // into rgvarg), DISP_E_EXCEPTION (with *pExcepInfo filled).
    virtual HRESULT Invoke(DISPID dispIdMember, const IID& riid, LCID lcid, std::uint16_t wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           unsigned int* puArgErr) = 0;

  protected:
    ~IDispatch() = default;
};
