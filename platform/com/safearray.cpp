#include "platform/com/safearray.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// Arrays larger than this are refused: no automation value needs more, and
// the limit keeps every offset computation far from overflow.
constexpr std::uint64_t kMaxArrayBytes = 0x7FFFFFFFu;

// The array as allocated: the public header followed by what it owns.
struct SafeArrayBlock : SAFEARRAY {
    VARTYPE vt = VT_EMPTY;
    std::size_t count = 0;  // elements in all
    std::unique_ptr<SAFEARRAYBOUND[]> bounds;
    std::unique_ptr<std::byte[]> data;
};

SafeArrayBlock* BlockOf(SAFEARRAY* psa) { return static_cast<SafeArrayBlock*>(psa); }
const SafeArrayBlock* BlockOf(const SAFEARRAY* psa) {
    return static_cast<const SafeArrayBlock*>(psa);
}

std::byte* ElementAt(SafeArrayBlock* block, std::size_t index) {
    return block->data.get() + index * block->cbElements;
}

// The pointer (BSTR, IUnknown*) stored in an element slot, which need not be
// aligned for it.
template <class T>
T LoadPointer(const void* slot) {
    T value = nullptr;
    std::memcpy(&value, slot, sizeof value);
    return value;
}

template <class T>
void StorePointer(void* slot, T value) {
    std::memcpy(slot, &value, sizeof value);
}

// A copy of `text` into *out: null for a null text, E_OUTOFMEMORY (with
// *out unchanged) when memory is short.
HRESULT DuplicateBstr(BSTR text, BSTR* out) {
    BSTR copy = nullptr;
    if (text != nullptr) {
        copy = BstrCopy(text);
        if (copy == nullptr) return E_OUTOFMEMORY;
    }
    *out = copy;
    return S_OK;
}

// Copies an element of type `vt` into `target`, uninitialised memory of
// `size` bytes: a new BSTR, a VariantCopy, an interface pointer with one
// reference added, otherwise the element's bytes. On failure `target` holds
// nothing that needs releasing.
HRESULT CopyElementInto(VARTYPE vt, std::uint32_t size, const std::byte* element, void* target) {
    switch (vt) {
        case VT_BSTR: {
            BSTR copy = nullptr;
            const HRESULT hr = DuplicateBstr(LoadPointer<BSTR>(element), &copy);
            if (SUCCEEDED(hr)) StorePointer(target, copy);
            return hr;
        }
        case VT_VARIANT: {
            auto* dest = static_cast<VARIANT*>(target);
            VariantInit(dest);
            return VariantCopy(dest, reinterpret_cast<const VARIANT*>(element));
        }
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            IUnknown* object = LoadPointer<IUnknown*>(element);
            if (object != nullptr) object->AddRef();
            StorePointer(target, object);
            return S_OK;
        }
        default:
            std::memcpy(target, element, size);
            return S_OK;
    }
}

// Releases what element `index` owns and zeroes it.
void ClearElement(SafeArrayBlock* block, std::size_t index) {
    std::byte* element = ElementAt(block, index);
    switch (block->vt) {
        case VT_BSTR:
            SysFreeString(LoadPointer<BSTR>(element));
            break;
        case VT_VARIANT:
            // An element holding a locked array cannot be freed; leaving it
            // is safer than freeing memory someone still uses.
            VariantClear(reinterpret_cast<VARIANT*>(element));
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            if (IUnknown* object = LoadPointer<IUnknown*>(element)) object->Release();
            break;
        default:
            break;
    }
    std::memset(element, 0, block->cbElements);
}

void ClearAllElements(SafeArrayBlock* block) {
    if (block->vt != VT_BSTR && block->vt != VT_VARIANT && block->vt != VT_DISPATCH &&
        block->vt != VT_UNKNOWN) {
        return;
    }
    for (std::size_t i = 0; i < block->count; ++i) ClearElement(block, i);
}

// The flat element index of rgIndices (leftmost dimension first, varying
// fastest); false when an index lies outside its dimension.
bool FlatIndex(const SAFEARRAY* psa, const std::int32_t* rgIndices, std::size_t* out) {
    std::size_t flat = 0;
    std::size_t stride = 1;
    for (unsigned d = 0; d < psa->cDims; ++d) {
        const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - 1 - d];
        const std::int64_t offset = std::int64_t{rgIndices[d]} - bound.lLbound;
        if (offset < 0 || offset >= std::int64_t{bound.cElements}) return false;
        flat += static_cast<std::size_t>(offset) * stride;
        stride *= bound.cElements;
    }
    *out = flat;
    return true;
}

std::uint16_t FeaturesOf(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR:
            return FADF_HAVEVARTYPE | FADF_BSTR;
        case VT_VARIANT:
            return FADF_HAVEVARTYPE | FADF_VARIANT;
        case VT_DISPATCH:
            return FADF_HAVEVARTYPE | FADF_DISPATCH;
        case VT_UNKNOWN:
            return FADF_HAVEVARTYPE | FADF_UNKNOWN;
        default:
            return FADF_HAVEVARTYPE;
    }
}

// Bounds listed leftmost first; stored rightmost first.
std::unique_ptr<SafeArrayBlock> NewBlock(VARTYPE vt, unsigned cDims,
                                         const SAFEARRAYBOUND* leftmostFirst) {
    const std::uint32_t size = safearray_detail::SafeArrayElementSize(vt);
    if (size == 0 || cDims == 0 || cDims > std::numeric_limits<std::uint16_t>::max() ||
        leftmostFirst == nullptr) {
        return nullptr;
    }
    std::uint64_t count = 1;
    for (unsigned d = 0; d < cDims; ++d) {
        const SAFEARRAYBOUND& b = leftmostFirst[d];
        // The upper bound lLbound + cElements - 1 must be a 32-bit index.
        if (std::int64_t{b.lLbound} + std::int64_t{b.cElements} - 1 >
            std::numeric_limits<std::int32_t>::max()) {
            return nullptr;
        }
        if (b.cElements != 0 && count > kMaxArrayBytes / b.cElements) return nullptr;
        count *= b.cElements;
    }
    if (count > kMaxArrayBytes / size) return nullptr;
    try {
        auto block = std::make_unique<SafeArrayBlock>();
        block->vt = vt;
        block->count = static_cast<std::size_t>(count);
        block->bounds = std::make_unique<SAFEARRAYBOUND[]>(cDims);
        for (unsigned d = 0; d < cDims; ++d) block->bounds[cDims - 1 - d] = leftmostFirst[d];
        if (count != 0) block->data = std::make_unique<std::byte[]>(count * size);
        block->cDims = static_cast<std::uint16_t>(cDims);
        block->fFeatures = FeaturesOf(vt);
        block->cbElements = size;
        block->cLocks = 0;
        block->pvData = block->data.get();
        block->rgsabound = block->bounds.get();
        return block;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

std::uint32_t safearray_detail::SafeArrayElementSize(VARTYPE vt) {
    switch (vt) {
        case VT_BSTR:
            return sizeof(BSTR);
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return sizeof(IUnknown*);
        case VT_VARIANT:
            return sizeof(VARIANT);
        default:
            return static_cast<std::uint32_t>(VariantScalarSize(vt));
    }
}

SAFEARRAY* SafeArrayCreate(VARTYPE vt, unsigned int cDims, const SAFEARRAYBOUND* rgsabound) {
    return NewBlock(vt, cDims, rgsabound).release();
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, std::int32_t lLbound, std::uint32_t cElements) {
    const SAFEARRAYBOUND bound{cElements, lLbound};
    return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (psa == nullptr) return S_OK;
    if (psa->cLocks != 0) return DISP_E_ARRAYISLOCKED;
    std::unique_ptr<SafeArrayBlock> block(BlockOf(psa));
    // Locked while the elements go, so that an element's release cannot
    // destroy the array a second time.
    ++block->cLocks;
    ClearAllElements(block.get());
    return S_OK;
}

unsigned int SafeArrayGetDim(const SAFEARRAY* psa) { return psa == nullptr ? 0 : psa->cDims; }

unsigned int SafeArrayGetElemsize(const SAFEARRAY* psa) {
    return psa == nullptr ? 0 : psa->cbElements;
}

HRESULT SafeArrayGetVartype(const SAFEARRAY* psa, VARTYPE* pvt) {
    if (psa == nullptr || pvt == nullptr) return E_INVALIDARG;
    *pvt = BlockOf(psa)->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* psa, unsigned int nDim, std::int32_t* plLbound) {
    if (psa == nullptr || plLbound == nullptr) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* psa, unsigned int nDim, std::int32_t* plUbound) {
    if (psa == nullptr || plUbound == nullptr) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    const SAFEARRAYBOUND& b = psa->rgsabound[psa->cDims - nDim];
    // Fits: creation refuses bounds whose upper end leaves 32 bits, and an
    // empty dimension at the lowest bound has an upper bound of -2^31 - 1
    // only in theory, which is clamped to the lowest value.
    const std::int64_t upper = std::int64_t{b.lLbound} + std::int64_t{b.cElements} - 1;
    *plUbound = upper < std::numeric_limits<std::int32_t>::min()
                    ? std::numeric_limits<std::int32_t>::min()
                    : static_cast<std::int32_t>(upper);
    return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, const std::int32_t* rgIndices, void** ppvData) {
    if (psa == nullptr || rgIndices == nullptr || ppvData == nullptr) return E_INVALIDARG;
    std::size_t index = 0;
    if (!FlatIndex(psa, rgIndices, &index)) return DISP_E_BADINDEX;
    *ppvData = ElementAt(BlockOf(psa), index);
    return S_OK;
}

HRESULT SafeArrayGetElement(SAFEARRAY* psa, const std::int32_t* rgIndices, void* pv) {
    if (psa == nullptr || rgIndices == nullptr || pv == nullptr) return E_INVALIDARG;
    std::size_t index = 0;
    if (!FlatIndex(psa, rgIndices, &index)) return DISP_E_BADINDEX;
    SafeArrayBlock* block = BlockOf(psa);
    ++block->cLocks;
    const HRESULT hr = CopyElementInto(block->vt, block->cbElements, ElementAt(block, index), pv);
    --block->cLocks;
    return hr;
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, const std::int32_t* rgIndices, const void* pv) {
    if (psa == nullptr || rgIndices == nullptr) return E_INVALIDARG;
    SafeArrayBlock* block = BlockOf(psa);
    const bool valueIsPointer =
        block->vt == VT_BSTR || block->vt == VT_DISPATCH || block->vt == VT_UNKNOWN;
    if (pv == nullptr && !valueIsPointer) return E_INVALIDARG;
    std::size_t index = 0;
    if (!FlatIndex(psa, rgIndices, &index)) return DISP_E_BADINDEX;
    std::byte* element = ElementAt(block, index);
    HRESULT hr = S_OK;
    ++block->cLocks;
    switch (block->vt) {
        case VT_BSTR: {
            // pv is the string itself.
            BSTR copy = nullptr;
            hr = DuplicateBstr(static_cast<BSTR>(const_cast<void*>(pv)), &copy);
            if (SUCCEEDED(hr)) {
                BSTR old = LoadPointer<BSTR>(element);
                StorePointer(element, copy);
                SysFreeString(old);
            }
            break;
        }
        case VT_VARIANT:
            hr = VariantCopy(reinterpret_cast<VARIANT*>(element), static_cast<const VARIANT*>(pv));
            break;
        case VT_DISPATCH:
        case VT_UNKNOWN: {
            // pv is the interface pointer itself. An IDispatch* is passed as
            // such; IDispatch derives from IUnknown without offset.
            IUnknown* object =
                block->vt == VT_DISPATCH
                    ? static_cast<IUnknown*>(static_cast<IDispatch*>(const_cast<void*>(pv)))
                    : static_cast<IUnknown*>(const_cast<void*>(pv));
            if (object != nullptr) object->AddRef();
            IUnknown* old = LoadPointer<IUnknown*>(element);
            StorePointer(element, object);
            if (old != nullptr) old->Release();
            break;
        }
        default:
            std::memcpy(element, pv, block->cbElements);
            break;
    }
    --block->cLocks;
    return hr;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    if (psa->cLocks == std::numeric_limits<std::uint32_t>::max()) return E_UNEXPECTED;
    ++psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    if (psa == nullptr) return E_INVALIDARG;
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (psa == nullptr || ppvData == nullptr) return E_INVALIDARG;
    const HRESULT hr = SafeArrayLock(psa);
    if (FAILED(hr)) return hr;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayCopy(const SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (ppsaOut == nullptr) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (psa == nullptr) return S_OK;
    const SafeArrayBlock* source = BlockOf(psa);
    std::unique_ptr<SAFEARRAYBOUND[]> leftmostFirst;
    try {
        leftmostFirst = std::make_unique<SAFEARRAYBOUND[]>(psa->cDims);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    for (unsigned d = 0; d < psa->cDims; ++d) leftmostFirst[d] = psa->rgsabound[psa->cDims - 1 - d];
    std::unique_ptr<SafeArrayBlock> copy = NewBlock(source->vt, psa->cDims, leftmostFirst.get());
    if (copy == nullptr) return E_OUTOFMEMORY;
    // On failure the elements copied so far are released with the copy.
    auto fail = [&copy](HRESULT hr) {
        ClearAllElements(copy.get());
        return hr;
    };
    const std::byte* from = source->data.get();
    for (std::size_t i = 0; i < source->count; ++i) {
        const HRESULT hr = CopyElementInto(source->vt, source->cbElements,
                                           from + i * source->cbElements, ElementAt(copy.get(), i));
        if (FAILED(hr)) return fail(hr);
    }
    *ppsaOut = copy.release();
    return S_OK;
}
