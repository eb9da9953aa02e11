// The module Spectrel.so: the class Spectrel (ProgIDs CVAddin.Spectrel.1 and
// CVAddin.Spectrel), whose OnCommand runs the harmonics command, and the
// entry points that make it and write or remove its registration: the class
// with its "Programmable" mark (so the add-in classes list offers it), both
// ProgIDs, the AppID and the type library.

#include <dlfcn.h>

#include <string>
#include <vector>

#include "addins/spectrel/com/spectrel_lib.h"
#include "addins/spectrel/spectrel_command.h"
#include "addins/spectrel/spectrel_window.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/guid.h"
#include "platform/com/type_info.h"
#include "platform/registry/registry.h"

namespace {

// Versioned ProgID. It appears in the registry as a key of its own, as the class's ProgID entry
// and as the CurVer of the version-independent name, so registration and removal must use this
// same text.
constexpr const char* kSpectrelProgId = "CVAddin.Spectrel.1";
constexpr const char* kSpectrelIndependentProgId = "CVAddin.Spectrel";
constexpr const char* kSpectrelDescription = "CV add-in to browse harmonics";
constexpr const char* kSpectrelAppId = "{54E32F43-9FD8-4EFD-B776-1B2A18BF0997}";

// Asks the dynamic loader which shared object holds this very function, which gives the path of
// the module itself rather than of the host program. Returns an empty string when the loader
// cannot tell, and DllRegisterServer turns that into E_FAIL.
std::string SpectrelModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SpectrelModulePath), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

// The three IUnknown methods stay pure virtual here, so the class cannot be created directly; the
// factory makes it through ComObject<CoSpectrel>. GetInterface answers which interfaces the object
// offers.
class CoSpectrel : public DispatchImpl<CoSpectrel, SpectrelAddin::ISpectrel> {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<SpectrelAddin::ISpectrel>(this, iid);
    }

    // The menu text and the context flag do not change what the command does.
    HRESULT OnCommand(IDispatch* app, BSTR, std::int32_t) override {
        PrepareSpectrelMessageBoxes();
        // The settings object is new for each command, so no settings object is carried from one
        // run to the next inside this class.
        SpectrelIniSettings settings;
        return RunSpectrelCommand(app, settings, HarmonicsWindowRunner());
    }
};

class SpectrelClassFactory : public IClassFactory {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IClassFactory>(this, iid); }
    // Clears the result before the checks that can fail, so a refused aggregation or a failed
    // allocation leaves the caller with null. The final QueryInterface decides whether riid is
    // supported, and its code is passed on.
    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        try {
            return ComObject<CoSpectrel>::Create()->QueryInterface(riid, ppv);
        } catch (const std::bad_alloc&) {
            // An allocation failure becomes an HRESULT here, because a C++ exception must not
            // cross a COM call.
            return E_OUTOFMEMORY;
        }
    }
    // Moves the module-wide count that DllCanUnloadNow reads, so each lock needs its matching
    // unlock before the module can report itself idle.
    HRESULT LockServer(bool lock) override {
        if (lock)
            ComModuleLock();
        else
            ComModuleUnlock();
        return S_OK;
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid,
                                                                            const IID& iid,
                                                                            void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // This module serves a single class. The caller gets its factory, not the object, and reaches
    // CoSpectrel through CreateInstance.
    if (clsid != SpectrelAddin::CLSID_Spectrel) return CLASS_E_CLASSNOTAVAILABLE;
    return ComObject<SpectrelClassFactory>::Create()->QueryInterface(iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    // S_FALSE is a success code too, so a caller has to compare with S_OK and not merely test for
    // success.
    return ComModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = SpectrelModulePath();
    if (path.empty()) return E_FAIL;
    ComPtr<ITypeLib> library;
    // The type library is loaded before anything is written, so a module without a readable
    // library fails with the registry untouched.
    if (const HRESULT hr = LoadTypeLib(path, library.Receive()); FAILED(hr)) return hr;
    const std::string clsid = "CLSID\\" + GuidToString(SpectrelAddin::CLSID_Spectrel);
    const std::string libid = GuidToString(SpectrelAddin::LIBID_SpectrelLib);
    // Each row holds a key, a value name and its data. The class and its ProgIDs point at each
    // other, and the AppID is reachable both by its GUID and by the module's file name. A row
    // under a new top key also needs a deletion in DllUnregisterServer.
    const std::vector<RegistryString> entries = {
        {clsid, "", kSpectrelDescription},
        {clsid, "AppID", kSpectrelAppId},
        {clsid + "\\ProgID", "", kSpectrelProgId},
        {clsid + "\\VersionIndependentProgID", "", kSpectrelIndependentProgId},
        {clsid + "\\Programmable", "", ""},
        {clsid + "\\InprocServer32", "", path},
        {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsid + "\\TypeLib", "", libid},
        {kSpectrelProgId, "", kSpectrelDescription},
        {std::string(kSpectrelProgId) + "\\CLSID", "", GuidToString(SpectrelAddin::CLSID_Spectrel)},
        {kSpectrelIndependentProgId, "", kSpectrelDescription},
        {std::string(kSpectrelIndependentProgId) + "\\CLSID", "",
         GuidToString(SpectrelAddin::CLSID_Spectrel)},
        {std::string(kSpectrelIndependentProgId) + "\\CurVer", "", kSpectrelProgId},
        {std::string("AppID\\") + kSpectrelAppId, "", "Spectrel"},
        {"AppID\\Spectrel.so", "AppID", kSpectrelAppId},
    };
    // The type library is registered only once the strings are written; a failure of either step
    // is reported as E_ACCESSDENIED.
    if (!WriteRegistryStrings(entries) || !RegisterTypeLib(library.Get(), path, ""))
        return E_ACCESSDENIED;
    return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    ComPtr<ITypeLib> library;
    // UnRegisterTypeLib works from a loaded library. If loading fails, this step is skipped and
    // the keys below are still removed.
    if (SUCCEEDED(LoadTypeLib(SpectrelModulePath(), library.Receive())))
        UnRegisterTypeLib(library.Get());
    if (const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, "")) {
        // Deleting whole trees takes the subkeys along, such as InprocServer32 and TypeLib under
        // the class, so only the top keys that registration wrote are named here.
        root.DeleteSubkeyTree("CLSID\\" + GuidToString(SpectrelAddin::CLSID_Spectrel));
        root.DeleteSubkeyTree(kSpectrelProgId);
        root.DeleteSubkeyTree(kSpectrelIndependentProgId);
        root.DeleteSubkeyTree(std::string("AppID\\") + kSpectrelAppId);
        root.DeleteSubkeyTree("AppID\\Spectrel.so");
    }
    return S_OK;
}
