#pragma once
// Reference-counted COM objects.
//
// An object class T derives from the interfaces it implements (each with an
// `IidOf`) and lists them for QueryInterface:
//
//     class CoThing : public DispatchImpl<CoThing, IThing>, public SupportErrorInfoImpl<IThing> {
//       public:
//         void* GetInterface(const IID& iid) {
//             return ComInterfaceOf<IThing, ISupportErrorInfo>(this, iid);
//         }
//         // With more than one interface base, these make the IUnknown
//         // functions unambiguous for ComPtr<CoThing>; ComObject implements them.
//         HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
//         unsigned long AddRef() override = 0;
//         unsigned long Release() override = 0;
//         ...
//     };
//
// and is created as ComObject<T>, which adds IUnknown: a thread-safe
// reference count (an object may be held by the GUI thread and a worker at
// once), QueryInterface through T::GetInterface, and deletion at the last
// Release. Every live object counts one lock of the module, so a server does
// not end while a client holds any of its objects.

#include <atomic>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

// The module's lock count: live objects plus explicit locks (class factories'
// LockServer). Thread-safe.
long ComModuleLockCount() noexcept;
void ComModuleLock() noexcept;
void ComModuleUnlock() noexcept;

// The interface pointer of `self` for `iid` among the listed interfaces, or
// null. IID_IUnknown answers the first interface's IUnknown (the object's
// identity); IID_IDispatch answers the first listed interface derived from
// IDispatch.
template <class First, class... Rest, class T>
void* ComInterfaceOf(T* self, const IID& iid) noexcept {
    if (iid == IID_IUnknown) return static_cast<IUnknown*>(static_cast<First*>(self));
    void* found = nullptr;
    auto tryOne = [&]<class I>() {
        if (found == nullptr && iid == IidOf<I>()) found = static_cast<I*>(self);
    };
    tryOne.template operator()<First>();
    (tryOne.template operator()<Rest>(), ...);
    if (found == nullptr && iid == IID_IDispatch) {
        auto tryDispatch = [&]<class I>() {
            if constexpr (std::is_base_of_v<IDispatch, I>) {
                if (found == nullptr) found = static_cast<IDispatch*>(static_cast<I*>(self));
            }
        };
        tryDispatch.template operator()<First>();
        (tryDispatch.template operator()<Rest>(), ...);
    }
    return found;
}

template <class T>
class ComObject final : public T {
  public:
    template <class... Args>
    explicit ComObject(Args&&... args) : T(std::forward<Args>(args)...) {
        ComModuleLock();
    }
    ~ComObject() { ComModuleUnlock(); }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // A new object with reference count 0 in *pp (the caller's first
    // QueryInterface or AddRef takes the first reference). E_POINTER for a
    // null pp, E_OUTOFMEMORY when allocation fails (*pp null).
    static HRESULT CreateInstance(ComObject<T>** pp) noexcept {
        if (pp == nullptr) return E_POINTER;
        *pp = new (std::nothrow) ComObject<T>();
        return *pp != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    // A new object held by the returned pointer (reference count 1).
    // Throws std::bad_alloc when memory is short.
    template <class... Args>
    static ComPtr<T> Create(Args&&... args) {
        return ComPtr<T>(new ComObject<T>(std::forward<Args>(args)...));
    }

    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = this->GetInterface(riid);
        if (*ppv == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    unsigned long AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    unsigned long Release() override {
        const unsigned long left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

  private:
    std::atomic<unsigned long> m_refs{0};
};

// An object of T inside an aggregate: T's own IUnknown functions go to the
// outer object, which is the identity clients see.
template <class T>
class ComContainedObject final : public T {
  public:
    explicit ComContainedObject(IUnknown* outer) : m_pOuter(outer) {}
    ComContainedObject(const ComContainedObject&) = delete;
    ComContainedObject& operator=(const ComContainedObject&) = delete;

    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        return m_pOuter->QueryInterface(riid, ppv);
    }
    unsigned long AddRef() override { return m_pOuter->AddRef(); }
    unsigned long Release() override { return m_pOuter->Release(); }

    // QueryInterface for the outer object's own use (its inner IUnknown).
    HRESULT InnerQueryInterface(const IID& riid, void** ppv) {
        if (ppv == nullptr) return E_POINTER;
        *ppv = this->GetInterface(riid);
        if (*ppv == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

  private:
    IUnknown* m_pOuter;  // not counted: the outer object owns the aggregate
};

// The aggregate of T for an outer object: the inner IUnknown that the outer
// object keeps. It answers IUnknown with itself and every other interface
// with T's (whose references count on the outer object); it counts its own
// references and deletes itself after the last. Counts a lock of the module
// while it exists.
template <class T>
class ComAggObject final : public IUnknown {
  public:
    explicit ComAggObject(IUnknown* outer) : m_contained(outer) { ComModuleLock(); }
    ~ComAggObject() { ComModuleUnlock(); }
    ComAggObject(const ComAggObject&) = delete;
    ComAggObject& operator=(const ComAggObject&) = delete;

    HRESULT QueryInterface(const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained.InnerQueryInterface(riid, ppv);
    }
    unsigned long AddRef() override { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
    unsigned long Release() override {
        const unsigned long left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    T* Contained() { return &m_contained; }

  private:
    ComContainedObject<T> m_contained;
    std::atomic<unsigned long> m_refs{0};
};
