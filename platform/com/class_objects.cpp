/*
 * Keeps a table of this process's class objects and creates objects through them. Registration
 * stores a reference and gives out the cookie that revocation needs. CoCreateInstance finds the
 * class object through CoGetClassObject, then asks it for the instance. One mutex guards the table
 * and the cookie counter, and is released before QueryInterface or CreateInstance is called.
 */
#include "platform/com/class_objects.h"

#include <map>
#include <mutex>

#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"

namespace {

struct Registration {
    CLSID clsid;
    ComPtr<IUnknown> factory;
};

std::mutex& ClassObjectsLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::uint32_t, Registration>& ClassRegistrations() {
    // The map is not deleted, so class objects still registered at exit are not released during
    // static destruction.
    static auto* registrations = new std::map<std::uint32_t, Registration>();  // process life
    return *registrations;
}

std::uint32_t g_nextClassCookie = 1;

}  // namespace

HRESULT CoRegisterClassObject(const CLSID& clsid, IUnknown* factory, std::uint32_t, std::uint32_t,
                              std::uint32_t* cookie) {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (factory == nullptr) return E_INVALIDARG;
    // One lock covers both the duplicate search and the insertion, so two threads cannot register
    // the same class.
    std::lock_guard<std::mutex> guard(ClassObjectsLock());
    for (const auto& [id, registration] : ClassRegistrations())
        if (registration.clsid == clsid) return CO_E_OBJISREG;
    *cookie = g_nextClassCookie++;
    ClassRegistrations()[*cookie] = Registration{clsid, ComPtr<IUnknown>(factory)};
    return S_OK;
}

HRESULT CoRevokeClassObject(std::uint32_t cookie) {
    // Declared before the guard and so destroyed after it. A final release may run code that calls
    // back into this table, which would deadlock on the held mutex.
    ComPtr<IUnknown> released;  // released outside the lock
    std::lock_guard<std::mutex> guard(ClassObjectsLock());
    const auto it = ClassRegistrations().find(cookie);
    if (it == ClassRegistrations().end()) return E_INVALIDARG;
    released = std::move(it->second.factory);
    ClassRegistrations().erase(it);
    return S_OK;
}

HRESULT CoGetClassObject(const CLSID& clsid, std::uint32_t, void*, const IID& iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // This reference keeps the class object alive once the lock is dropped, even if another thread
    // revokes it before QueryInterface runs.
    ComPtr<IUnknown> factory;
    {
        std::lock_guard<std::mutex> guard(ClassObjectsLock());
        for (const auto& [id, registration] : ClassRegistrations())
            if (registration.clsid == clsid) factory = registration.factory;
    }
    if (!factory) return REGDB_E_CLASSNOTREG;
    return factory->QueryInterface(iid, out);
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid,
                         void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    void* raw = nullptr;
    if (const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, &raw);
        FAILED(hr))
        return hr;
    // QueryInterface already counted a reference for raw; this pointer takes it over and releases
    // it on return.
    ComPtr<IClassFactory> factory = ComPtr<IClassFactory>::Adopt(static_cast<IClassFactory*>(raw));
    return factory->CreateInstance(outer, iid, out);
}
