// The entry points of the in-process server AK.so: the class objects of
// the creatable classes, and the registration that writes their ProgIDs
// (CVAK.<class>), class ids, the type library and CVAK.Messenger\Clsid,
// where the class wizard looks for the library.

#include <dlfcn.h>

#include <string>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/guid.h"
#include "platform/com/type_info.h"
#include "platform/registry/registry.h"
#include "study/ak/com/ak_objects.h"

namespace {

// One row per class a client can create; `name` serves as the class's readable name and, after
// "CVAK.", as its ProgID.
struct AkCreatableClass {
    const char* name;
    CLSID clsid;
};

// Class lookup, registration and removal all walk this table. A class added here also needs its
// branch in AK::CreateAkObject, or its factory answers CLASS_E_CLASSNOTAVAILABLE when asked for an
// object.
const AkCreatableClass kAkCreatable[] = {
    {"FixParameter", CVAK::CLSID_FixParameter}, {"Parameters", CVAK::CLSID_Parameters},
    {"ResultPoint", CVAK::CLSID_ResultPoint},   {"VarParameter", CVAK::CLSID_VarParameter},
    {"Messenger", CVAK::CLSID_Messenger},       {"ResultList", CVAK::CLSID_ResultList},
    {"IteratorMessenger", CVAK::CLSID_IteratorMessenger},
};

// One factory type serves every class in the table and tells them apart by `clsid`. AddRef,
// Release and QueryInterface stay pure here and come from ComObject.
class AkClassFactoryImpl : public IClassFactory {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IClassFactory>(this, iid); }
    // DllGetClassObject sets this before the factory reaches a client; CreateInstance depends on
    // it.
    CLSID clsid{};
    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return AK::CreateAkObject(clsid, riid, ppv);
    }
    // The lock goes into the module-wide count that DllCanUnloadNow reads, so a client can keep
    // the library loaded while it holds no object.
    HRESULT LockServer(bool lock) override {
        if (lock)
            ComModuleLock();
        else
            ComModuleUnlock();
        return S_OK;
    }
};

std::string AkModulePath() {
    Dl_info info{};
    // Asking dladdr about a function of this library gives the library's own path and not the host
    // program's. An empty result means the path is unknown.
    if (dladdr(reinterpret_cast<void*>(&AkModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

// Eight values for each class and one extra for the messenger: with seven classes, 7 * 8 + 1 = 57
// entries.
std::vector<RegistryString> AkClassEntries(const std::string& path) {
    const std::string libid = GuidToString(CVAK::LIBID_CVAK);
    std::vector<RegistryString> entries;
    for (const AkCreatableClass& c : kAkCreatable) {
        const std::string id = GuidToString(c.clsid);
        const std::string progId = std::string("CVAK.") + c.name;
        entries.push_back({"CLSID\\" + id, "", c.name});
        entries.push_back({"CLSID\\" + id + "\\InprocServer32", "", path});
        entries.push_back({"CLSID\\" + id + "\\InprocServer32", "ThreadingModel", "Apartment"});
        entries.push_back({"CLSID\\" + id + "\\ProgID", "", progId});
        entries.push_back({"CLSID\\" + id + "\\TypeLib", "", libid});
        entries.push_back({"CLSID\\" + id + "\\Version", "", "2.0"});
        entries.push_back({progId, "", c.name});
        entries.push_back({progId + "\\CLSID", "", id});
    }
    entries.push_back({"CVAK.Messenger\\Clsid", "", GuidToString(CVAK::CLSID_Messenger)});
    return entries;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                                                            void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    for (const AkCreatableClass& c : kAkCreatable) {
        if (c.clsid != clsid) continue;
        auto factory = ComObject<AkClassFactoryImpl>::Create();
        factory->clsid = clsid;
        return factory->QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return ComModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = AkModulePath();
    if (path.empty()) return E_FAIL;
    ComPtr<ITypeLib> library;
    // The type library is loaded before anything is written, so a library that cannot be read
    // leaves the registry as it was.
    if (const HRESULT hr = LoadTypeLib(path, library.Receive()); FAILED(hr)) return hr;
    if (!WriteRegistryStrings(AkClassEntries(path))) return E_ACCESSDENIED;
    return RegisterTypeLib(library.Get(), path, "") ? S_OK : E_ACCESSDENIED;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    const std::string path = AkModulePath();
    ComPtr<ITypeLib> library;
    // Removing the type library is best effort: if it cannot be loaded, the class keys below are
    // still deleted.
    if (SUCCEEDED(LoadTypeLib(path, library.Receive()))) UnRegisterTypeLib(library.Get());
    const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, "");
    if (!root) return S_OK;
    for (const AkCreatableClass& c : kAkCreatable) {
        root.DeleteSubkeyTree("CLSID\\" + GuidToString(c.clsid));
        // Deleting the whole tree under CVAK.Messenger also takes the extra Clsid key that
        // registration put there.
        root.DeleteSubkeyTree(std::string("CVAK.") + c.name);
    }
    return S_OK;
}
