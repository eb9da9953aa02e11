#pragma once
// SAFEARRAY: a self-describing array of automation values with one or more
// dimensions, each with its own lower bound. Elements lie in one block, the
// leftmost dimension varying fastest. Index vectors (rgIndices) list the
// index of the leftmost dimension first; dimension numbers (nDim) count from
// 1 for the leftmost. Arrays of BSTR, VARIANT and interfaces own their
// elements: destroying or copying the array frees or copies them deeply.
// Arrays are made and destroyed only through these functions.

#include <cstdint>

#include "platform/com/hresult.h"
#include "platform/com/variant.h"

struct SAFEARRAYBOUND {
    std::uint32_t cElements;
    std::int32_t lLbound;
};

// fFeatures bits.
inline constexpr std::uint16_t FADF_HAVEVARTYPE = 0x0080;
inline constexpr std::uint16_t FADF_BSTR = 0x0100;
inline constexpr std::uint16_t FADF_UNKNOWN = 0x0200;
inline constexpr std::uint16_t FADF_DISPATCH = 0x0400;
inline constexpr std::uint16_t FADF_VARIANT = 0x0800;

struct SAFEARRAY {
    std::uint16_t cDims;
    std::uint16_t fFeatures;
    std::uint32_t cbElements;  // bytes per element
    std::uint32_t cLocks;      // the array may not be destroyed while non-zero
    void* pvData;              // null when the array has no elements
    // cDims bounds, the rightmost dimension first (rgsabound[cDims - 1] is
    // dimension 1). Read-only for users.
    SAFEARRAYBOUND* rgsabound;
};

// Element types supported: VT_I1, VT_I2, VT_I4, VT_I8, VT_UI1, VT_UI2, VT_UI4,
// VT_UI8, VT_INT, VT_UINT, VT_R4, VT_R8, VT_CY, VT_DATE, VT_ERROR, VT_BOOL,
// VT_BSTR, VT_VARIANT, VT_DISPATCH, VT_UNKNOWN.

// A new array with zeroed elements (null strings, empty VARIANTs, null
// interfaces). rgsabound lists the dimensions leftmost first. Null when cDims
// is 0, rgsabound is null, the type is not supported, a dimension's upper
// bound would not fit in 32 bits, the total size is too large or memory is
// short.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, unsigned int cDims, const SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lLbound, std::uint32_t cElements);

// Frees the elements and the array; null is accepted (S_OK).
// DISP_E_ARRAYISLOCKED (nothing freed) while the array is locked.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);

unsigned int SafeArrayGetDim(const SAFEARRAY* psa);  // 0 for null
unsigned int SafeArrayGetElemsize(const SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* pvt);

// Bounds of dimension nDim (1 = leftmost). DISP_E_BADINDEX for a dimension
// outside 1..cDims, E_INVALIDARG for null arguments. The upper bound of an
// empty dimension is its lower bound - 1.
HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, unsigned int nDim, std::int32_t* plLbound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, unsigned int nDim, std::int32_t* plUbound);

// Copies the element at rgIndices into *pv: a new BSTR into *(BSTR*)pv, a
// VariantCopy into *(VARIANT*)pv (taken as uninitialised), an interface
// pointer with one reference added into *(IUnknown**)pv, otherwise the
// element's bytes. DISP_E_BADINDEX for an index outside its bounds,
// E_INVALIDARG for null arguments, E_OUTOFMEMORY.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, const std::int32_t* rgIndices, void* pv);

// Stores a copy of the value at rgIndices, releasing the element's old
// value. `pv` is the value itself for BSTR and interface arrays (a BSTR, an
// IUnknown* / IDispatch*, may be null), a VARIANT* for VARIANT arrays, and
// a pointer to the value otherwise. Errors as SafeArrayGetElement.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, const std::int32_t* rgIndices, const void* pv);

// The address of the element at rgIndices (no copy); DISP_E_BADINDEX outside
// the bounds.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const std::int32_t* rgIndices, void** ppvData);

// Lock counting: a locked array cannot be destroyed. Unlock of an unlocked
// array gives E_UNEXPECTED.
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
// Locks the array and answers its data block; pair with SafeArrayUnaccessData.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);

// A deep copy with the same type and bounds, unlocked. A null source gives a
// null copy and S_OK; E_INVALIDARG for a null ppsaOut; E_OUTOFMEMORY (with
// *ppsaOut null) when memory is short.
HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** ppsaOut);

namespace safearray_detail {
// Bytes per element of a SAFEARRAY of `vt`; 0 when arrays of that type are
// not supported.
std::uint32_t SafeArrayElementSize(VARTYPE vt);
}  // namespace safearray_detail
