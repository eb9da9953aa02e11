// The entry points of the plug-in Random.so: the class objects of its two
// iterators, and the registration that writes their ProgIDs, class ids and
// type library, and the study program's catalogue entries Iterators\Random
// and Iterators\Linear through which the host offers them.

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/guid.h"
#include "platform/com/type_info.h"
#include "platform/registry/registry.h"
#include "study/random/com/random_lib.h"
#include "study/random/com/random_objects.h"

namespace {

// The study program's key of its catalogues (under HKEY_LOCAL_MACHINE).
constexpr const char* kRandomStudyKey = "SOFTWARE\\Norvelle\\CVAtelion\\Iterators\\";

// One row ties a class id to its ProgID and its catalogue name. Class lookup, registration and
// unregistration walk the same rows, so what is written under these names is also what is removed.
struct RandomPluginClass {
    const char* progId;
    const char* catalogueName;
    CLSID clsid;
};

// A new row also needs a branch in CreateRandomPluginObject: without it the class gets a factory
// and registry entries, but CreateInstance ends in CLASS_E_CLASSNOTAVAILABLE.
const RandomPluginClass kRandomPluginClasses[] = {
    {"Iterator.random", "Random", RandomIterators::CLSID_random},
    {"Iterator.linear", "Linear", RandomIterators::CLSID_linear},
};

// Asks the dynamic loader which file holds this function's own address, which gives the plug-in's
// path and not that of the host program. Empty when the loader can't tell; DllRegisterServer
// checks for that.
std::string RandomModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RandomModulePath), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

// One factory type serves both classes, told apart by `clsid`. The three IUnknown methods stay
// pure here and are supplied by the ComObject wrapper, so the class can't be created on its own.
class RandomClassFactoryImpl : public IClassFactory {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IClassFactory>(this, iid); }
    // Set by DllGetClassObject right after creation, before a caller gets hold of the factory.
    CLSID clsid{};
    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // The objects get the folder, not the file: "/x/Random.so" becomes "/x".
        const std::string folder = std::filesystem::path(RandomModulePath()).parent_path().string();
        return CreateRandomPluginObject(clsid, riid, ppv, folder);
    }
    // Locks and unlocks must come in pairs, as they move the module count that DllCanUnloadNow
    // reads.
    HRESULT LockServer(bool lock) override {
        if (lock)
            ComModuleLock();
        else
            ComModuleUnlock();
        return S_OK;
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                                                            void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // The loop ends at the first matching row, and the answer is then QueryInterface's own: a
    // known class asked for an interface the factory lacks gives that error, not
    // CLASS_E_CLASSNOTAVAILABLE.
    for (const RandomPluginClass& c : kRandomPluginClasses) {
        if (c.clsid != clsid) continue;
        auto factory = ComObject<RandomClassFactoryImpl>::Create();
        factory->clsid = clsid;
        return factory->QueryInterface(iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // S_FALSE tells the host to keep the library loaded, since code in it may still be called.
    return ComModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = RandomModulePath();
    if (path.empty()) return E_FAIL;
    ComPtr<ITypeLib> library;
    // The type library is read from the plug-in's own file before anything is written, so a
    // failure here leaves the registry as it was.
    if (const HRESULT hr = LoadTypeLib(path, library.Receive()); FAILED(hr)) return hr;
    const std::string libid = GuidToString(RandomIterators::LIBID_Iterator);
    std::vector<RegistryString> entries;
    // Collects the entries under both directions of lookup: CLSID\{id}\ProgID leads from the class
    // id to "Iterator.random", and Iterator.random\CLSID leads back to the id.
    for (const RandomPluginClass& c : kRandomPluginClasses) {
        const std::string id = GuidToString(c.clsid);
        entries.push_back({"CLSID\\" + id, "", c.progId});
        entries.push_back({"CLSID\\" + id + "\\InprocServer32", "", path});
        entries.push_back({"CLSID\\" + id + "\\InprocServer32", "ThreadingModel", "Apartment"});
        entries.push_back({"CLSID\\" + id + "\\ProgID", "", c.progId});
        entries.push_back({"CLSID\\" + id + "\\TypeLib", "", libid});
        entries.push_back({c.progId, "", c.progId});
        entries.push_back({std::string(c.progId) + "\\CLSID", "", id});
    }
    // The type library is registered only once the class entries are written; the second call is
    // skipped when the first fails.
    if (!WriteRegistryStrings(entries) || !RegisterTypeLib(library.Get(), path, "")) return E_ACCESSDENIED;
    // For the first row this gives Iterators\Random with Class "Iterator.random" and File set to
    // the plug-in's path.
    for (const RandomPluginClass& c : kRandomPluginClasses) {
        const RegistryKey key =
            RegistryKey::Create(RegistryHive::LocalMachine, std::string(kRandomStudyKey) + c.catalogueName);
        if (!key || key.SetString("Class", c.progId) != RegStatus::Ok || key.SetString("File", path) != RegStatus::Ok ||
            key.SetString("Author", "Calvora") != RegStatus::Ok)
            return E_ACCESSDENIED;
    }
    return S_OK;
}

// The three parts don't depend on each other: one whose library or key can't be opened is skipped
// and the rest still run. The answer is S_OK in each case.
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    ComPtr<ITypeLib> library;
    if (SUCCEEDED(LoadTypeLib(RandomModulePath(), library.Receive()))) UnRegisterTypeLib(library.Get());
    if (const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, "")) {
        // Deleting whole trees takes InprocServer32, ProgID, TypeLib and the other subkeys along,
        // so they need no lines of their own.
        for (const RandomPluginClass& c : kRandomPluginClasses) {
            root.DeleteSubkeyTree("CLSID\\" + GuidToString(c.clsid));
            root.DeleteSubkeyTree(c.progId);
        }
    }
    if (const RegistryKey catalogue = RegistryKey::Open(RegistryHive::LocalMachine, kRandomStudyKey)) {
        for (const RandomPluginClass& c : kRandomPluginClasses) catalogue.DeleteSubkeyTree(c.catalogueName);
    }
    return S_OK;
}
