// The entry points of the add-in library Sketchport.so: the class object of
// its one class, and its registration under the classes root (class,
// ProgIDs, the programmable mark the add-in manager lists classes by, and
// its AppID). The add-in's record in the add-in list is the main program's
// to write (Calvex /Register).

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

#include "addins/sketchport/insert_sketch_class.h"
#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/type_info.h"
#include "platform/registry/registry.h"

namespace {

// Written as the default value of the class key and of both ProgID keys.
const char kSketchportDescription[] = "Calvora addin class to insert shape into model";

// Asks the loader which file holds this function, so the path registered is that of the library as
// it was loaded. Empty when the loader cannot tell, which DllRegisterServer treats as a failure.
std::string SketchportModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SketchportModulePath), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

class SketchportFactoryImpl : public IClassFactory {
  public:
    // Left pure here, as are the two below; the ComObject wrapper this class is created through
    // completes them.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IClassFactory>(this, iid); }
    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // The class cannot be part of an outer object. The out pointer is already null at this
        // point, so a refused caller does not see an old value.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return Sketchport::CreateInsertSketch(riid, ppv);
    }
    HRESULT LockServer(bool lock) override {
        // Calls must be paired: each lock holds the library's count up until its unlock, and
        // DllCanUnloadNow answers S_FALSE while the count is not zero.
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
    // The factory serves one class, so any other id is refused before a factory is made.
    if (clsid != Sketchport::kInsertSketchClass) return CLASS_E_CLASSNOTAVAILABLE;
    // The caller may ask for any interface; QueryInterface settles whether the factory has it.
    return ComObject<SketchportFactoryImpl>::Create()->QueryInterface(iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return ComModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = SketchportModulePath();
    // Checked before anything is written, so a failure here leaves the registry as it was.
    if (path.empty()) return E_FAIL;
    const std::string id = GuidToString(Sketchport::kInsertSketchClass);
    const std::string appId = GuidToString(Sketchport::kSketchportAppId);
    const std::string current = Sketchport::kInsertSketchProgIdVersion;
    const std::string independent = Sketchport::kInsertSketchProgId;
    const std::string classKey = "CLSID\\" + id;
    // Each row is a key, a value name and its text; an empty name stands for the key's default
    // value. The versioned ProgID and the independent one both lead to the class id, and CurVer
    // leads from the independent one to the versioned. The last two rows let the AppID be found by
    // its own id and by the library's file name. A new top-level key added here also needs its
    // removal in DllUnregisterServer.
    const std::vector<RegistryString> entries = {
        {classKey, "", kSketchportDescription},
        {classKey, "AppID", appId},
        {classKey + "\\ProgID", "", current},
        {classKey + "\\VersionIndependentProgID", "", independent},
        {classKey + "\\Programmable", "", ""},
        {classKey + "\\InprocServer32", "", path},
        {classKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {classKey + "\\TypeLib", "", GuidToString(Sketchport::kSketchportLibrary)},
        {current, "", kSketchportDescription},
        {current + "\\CLSID", "", id},
        {independent, "", kSketchportDescription},
        {independent + "\\CLSID", "", id},
        {independent + "\\CurVer", "", current},
        {"AppID\\" + appId, "", "Sketchport"},
        {"AppID\\" + std::filesystem::path(path).filename().string(), "AppID", appId},
    };
    // Any failure to write is reported as denied access, whatever its cause.
    return WriteRegistryStrings(entries) ? S_OK : E_ACCESSDENIED;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, "");
    // With no classes root there is nothing to remove, which counts as success.
    if (!root) return S_OK;
    const std::string appId = GuidToString(Sketchport::kSketchportAppId);
    // The results of the removals are not looked at, so a key that is already gone does not keep
    // the others from being tried, and unregistering twice still answers S_OK.
    root.DeleteSubkeyTree("CLSID\\" + GuidToString(Sketchport::kInsertSketchClass));
    root.DeleteSubkeyTree(Sketchport::kInsertSketchProgIdVersion);
    root.DeleteSubkeyTree(Sketchport::kInsertSketchProgId);
    root.DeleteSubkeyTree("AppID\\" + appId);
    root.DeleteSubkeyTree("AppID\\" +
                          std::filesystem::path(SketchportModulePath()).filename().string());
    return S_OK;
}
