#pragma once
// BaseCollection: the collection template for collections whose items are
// entries of a document reached through an iterator (a circuit's devices,
// a data document's labels), with its separate enumerator BaseEnumVariant.
//
// The collection class C derives from BaseCollection<C, I, E, EI> (I its
// dual interface, E the item class, a ComObject of the item's COM class,
// EI the interface items are handed out as) and supplies:
//   ICVIteratorT<E>* CreateIterator();   // a new iterator on the first entry, or null
//   std::string NameOf(E& item);         // the name Item compares, with case
// and may supply
//   std::int32_t ItemCount();            // Count without making the items
//   E* MakeItemAt(std::int32_t position); // the item at a 1-based position
//                                        // alone (null past the last)
// The iterator's Next makes a new item object with no reference yet; an
// item that is not handed out is destroyed again. C's own members Item,
// Count and _NewEnum (whatever their kind in I) forward to ItemOf, CountOf
// and NewEnum.
//
// Rules clients see (they differ from the ICollectionImpl kind's):
//   - Item: an empty index (VT_EMPTY, "") fails with error 10000; an integer
//     (a text of digits too) is a 1-based position, and 0 or below fails
//     with error 10001 (0x80042711); a position past the last item, or a
//     name no item has, is S_OK with a null result; names compare with
//     case.
//   - _NewEnum makes a separate enumerator, so two walks of one collection
//     do not share a cursor. The enumerator holds its collection (and so
//     whatever the collection holds to reach its document), and so does
//     its Clone, which stands where the original stands and then moves on
//     by itself.

#include <cstdint>
#include <memory>
#include <string>

#include "automation/automation_errors.h"
#include "model/model_doc.h"
#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/enum_variant.h"
#include "platform/com/variant.h"

namespace Automation {

// The program's iterator interface (HasCurrent, Next, Reset).
using ModelSpace::ICVIteratorT;

// Owns one iterator of a collection and hands out its items.
template <class E>
class CCollectionIterator {
  public:
    explicit CCollectionIterator(ICVIteratorT<E>* iterator) : m_iterator(iterator) {}
    bool IsValid() const { return m_iterator != nullptr; }
    bool HasNext() const { return m_iterator != nullptr && m_iterator->HasCurrent(); }
    // The next item (held, reference count 1), or null at the end.
    ComPtr<E> Next() { return m_iterator != nullptr ? ComPtr<E>(m_iterator->Next()) : nullptr; }
    void Reset() {
        if (m_iterator != nullptr) m_iterator->Reset();
    }

  private:
    std::unique_ptr<ICVIteratorT<E>> m_iterator;
};

template <class C, class E, class EI>
class BaseEnumVariant : public IEnumVARIANT {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IEnumVARIANT>(this, iid); }

    // A new enumerator over `collection`, at its first item.
    static HRESULT Create(C* collection, IEnumVARIANT** out) {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        ComObject<BaseEnumVariant>* object = nullptr;
        if (const HRESULT hr = ComObject<BaseEnumVariant>::CreateInstance(&object); FAILED(hr))
            return hr;
        ComPtr<BaseEnumVariant> held(object);
        held->m_collection = collection;
        held->m_iterator = std::make_unique<CCollectionIterator<E>>(collection->CreateIterator());
        held->m_iterator->Reset();
        *out = held.Detach();
        return S_OK;
    }

    HRESULT Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) override {
        if (rgVar == nullptr) return E_POINTER;
        if (pCeltFetched != nullptr) *pCeltFetched = 0;
        for (std::uint32_t i = 0; i < celt; ++i) VariantInit(&rgVar[i]);
        return Guarded(IidOf<IEnumVARIANT>(), [&]() -> HRESULT {
            std::uint32_t fetched = 0;
            while (fetched < celt && m_iterator->HasNext()) {
                ComPtr<EI> item = m_iterator->Next().template As<EI>();
                ++m_nPosition;
                if (!item) continue;
                rgVar[fetched].vt = VT_DISPATCH;
                rgVar[fetched].pdispVal = item.Detach();
                ++fetched;
            }
            if (pCeltFetched != nullptr) *pCeltFetched = fetched;
            return fetched < celt ? S_FALSE : S_OK;
        });
    }
    HRESULT Skip(std::uint32_t celt) override {
        return Guarded(IidOf<IEnumVARIANT>(), [&]() -> HRESULT {
            for (std::uint32_t i = 0; i < celt; ++i) {
                if (!m_iterator->HasNext()) return S_FALSE;
                m_iterator->Next();  // made and destroyed again
                ++m_nPosition;
            }
            return S_OK;
        });
    }
    HRESULT Reset() override {
        m_iterator->Reset();
        m_nPosition = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumVARIANT** ppEnum) override {
        if (ppEnum == nullptr) return E_POINTER;
        *ppEnum = nullptr;
        return Guarded(IidOf<IEnumVARIANT>(), [&]() -> HRESULT {
            ComPtr<IEnumVARIANT> copy;
            if (FAILED(Create(m_collection.Get(), copy.Receive()))) return S_FALSE;
            // The copy's own iterator, moved to where this one stands.
            if (copy->Skip(static_cast<std::uint32_t>(m_nPosition)) != S_OK && m_nPosition > 0)
                return S_FALSE;
            *ppEnum = copy.Detach();
            return S_OK;
        });
    }

  private:
    ComPtr<C> m_collection;
    std::unique_ptr<CCollectionIterator<E>> m_iterator;
    std::int64_t m_nPosition = 0;  // items stepped over since the first
};

template <class C, class I, class E, class EI>
class BaseCollection : public DispatchImpl<C, I> {
  public:
    // _NewEnum: a new enumerator over a new iterator, as an IUnknown.
    HRESULT NewEnum(IUnknown** value) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(IidOf<I>(), [&]() -> HRESULT {
            IEnumVARIANT* enumerator = nullptr;
            if (FAILED(BaseEnumVariant<C, E, EI>::Create(static_cast<C*>(this), &enumerator)))
                return S_FALSE;
            *value = enumerator;
            return S_OK;
        });
    }

    HRESULT ItemOf(const VARIANT& index, EI** value) {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Guarded(IidOf<I>(), [&]() -> HRESULT {
            Variant copy;
            if (const HRESULT hr = VariantCopyInd(&copy, &index); FAILED(hr)) return hr;
            if (copy.vt == VT_EMPTY || (copy.vt == VT_BSTR && SysStringLen(copy.bstrVal) == 0))
                return ReportErrorId(IidOf<I>(), kIdsIndexEmpty);
            std::int32_t position = 0;
            std::string name;
            Variant number;
            if (SUCCEEDED(VariantChangeType(&number, &copy, 0, VT_I4))) {
                if (number.lVal <= 0) return ReportErrorId(IidOf<I>(), kIdsIndexOutOfRange);
                position = number.lVal;
            } else {
                Variant text;
                if (FAILED(VariantChangeType(&text, &copy, 0, VT_BSTR)))
                    return ReportErrorId(IidOf<I>(), kIdsIndexEmpty);
                name = Utf8FromBstr(text.bstrVal);
            }
            // A collection that can make the item at a position alone does,
            // instead of making every item before it.
            if constexpr (requires(C & c, std::int32_t p) { c.MakeItemAt(p); }) {
                if (position > 0) {
                    ComPtr<E> item(static_cast<C*>(this)->MakeItemAt(position));
                    if (!item) return S_OK;  // past the last item: nothing
                    ComPtr<EI> handed = item.template As<EI>();
                    if (!handed) return S_FALSE;
                    *value = handed.Detach();
                    return S_OK;
                }
            }
            CCollectionIterator<E> items(static_cast<C*>(this)->CreateIterator());
            items.Reset();
            for (std::int32_t at = 1; items.HasNext(); ++at) {
                ComPtr<E> item = items.Next();
                if (!item) continue;
                const bool match =
                    position > 0 ? at == position : static_cast<C*>(this)->NameOf(*item) == name;
                if (!match) continue;
                ComPtr<EI> handed = item.template As<EI>();
                if (!handed) return S_FALSE;
                *value = handed.Detach();
                return S_OK;
            }
            return S_OK;  // past the last item, or no such name: nothing
        });
    }

    HRESULT CountOf(std::int32_t* value) {
        if (value == nullptr) return E_POINTER;
        *value = 0;
        return Guarded(IidOf<I>(), [&]() -> HRESULT {
            // A collection that can count without making its items says so.
            if constexpr (requires(C & c) { c.ItemCount(); }) {
                *value = static_cast<C*>(this)->ItemCount();
                return S_OK;
            }
            CCollectionIterator<E> items(static_cast<C*>(this)->CreateIterator());
            items.Reset();
            while (items.HasNext()) {
                items.Next();
                ++*value;
            }
            return S_OK;
        });
    }

  protected:
    BaseCollection() = default;
};

}  // namespace Automation
