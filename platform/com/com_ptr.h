#pragma once
// ComPtr<I>: the owner of one reference of an interface (or of an object
// derived from IUnknown). Copies add a reference, destruction and Reset
// release it, a move hands it over.
//
// IidOf<I>() names the interface id of I: an interface declares it as a
// static member `kIid`; IUnknown and IDispatch are known here.

#include <cstddef>
#include <utility>

#include "platform/com/unknown.h"

template <class I>
constexpr const IID& IidOf() {
    return I::kIid;
}
template <>
constexpr const IID& IidOf<IUnknown>() {
    return IID_IUnknown;
}
template <>
constexpr const IID& IidOf<IDispatch>() {
    return IID_IDispatch;
}

template <class T>
class ComPtr {
  public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Adds a reference of its own; the caller keeps its reference.
    ComPtr(T* p) noexcept : m_p(p) {
        if (m_p != nullptr) m_p->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& other) noexcept : ComPtr(static_cast<T*>(other.Get())) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) noexcept {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept {
        Reset();
        return *this;
    }

    // Takes over a reference the caller owned (no reference is added).
    static ComPtr Adopt(T* p) noexcept {
        ComPtr result;
        result.m_p = p;
        return result;
    }
    // Releases the current reference and takes over `p`'s.
    void Attach(T* p) noexcept {
        Reset();
        m_p = p;
    }
    // Gives up the reference: the caller must release it.
    [[nodiscard]] T* Detach() noexcept { return std::exchange(m_p, nullptr); }
    void Reset() noexcept {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    void Swap(ComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // Releases the current reference and answers the slot for a callee that
    // returns a new reference through an out pointer.
    T** Receive() noexcept {
        Reset();
        return &m_p;
    }

    // Hands one new reference to an out pointer (which may be null: E_POINTER).
    HRESULT CopyTo(T** out) const noexcept {
        if (out == nullptr) return E_POINTER;
        *out = m_p;
        if (m_p != nullptr) m_p->AddRef();
        return S_OK;
    }

    // QueryInterface for Q (IidOf<Q>()); a null result for a null pointer or
    // when the object does not offer Q.
    template <class Q>
    ComPtr<Q> As() const noexcept {
        ComPtr<Q> result;
        if (m_p != nullptr) {
            void* raw = nullptr;
            if (SUCCEEDED(m_p->QueryInterface(IidOf<Q>(), &raw))) {
                result.Attach(static_cast<Q*>(raw));
            }
        }
        return result;
    }

    friend bool operator==(const ComPtr& a, const ComPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const ComPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

  private:
    T* m_p = nullptr;
};
