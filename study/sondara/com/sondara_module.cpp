// The module Sondara.so: the class Wizard (ProgID Sondara.Wizard), which
// opens, hides and closes the exploring-object wizard for its host, and
// the entry points that make it and write or remove its registration: the
// class, its ProgID, the type library and the add-in listing under which
// hosts find the wizard ("Exploring Object Wizard").

#include <dlfcn.h>

#include <string>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/com_object.h"
#include "platform/com/guid.h"
#include "platform/com/type_info.h"
#include "platform/registry/registry.h"
#include "study/sondara/com/sondara_lib.h"
#include "study/sondara/ui/frm_wizard.h"
#include "study/sondara/ui/wizard_addin.h"
#include "study/sondara/ui/wizard_sources.h"

namespace {

// Names the class's ProgID key and also its entry in the add-in list, so DllUnregisterServer finds
// both only as long as this text matches what DllRegisterServer wrote.
constexpr const char* kSondaraProgId = "Sondara.Wizard";
constexpr const char* kSondaraDescription = "ExploringObject Wizard";
// The hosts' per-user list of add-ins (under HKEY_CURRENT_USER).
constexpr const char* kSondaraAddinKey = "Software\\Microsoft\\Visual Basic\\6.0\\Addins\\";
constexpr const char* kSondaraAddinName = "Exploring Object Wizard";
constexpr const char* kSondaraAddinText = "Calvora Atelion Exploring Object Wizard";

// Asks the dynamic loader which file holds this very function, which gives the module's own path
// and not the host program's. An empty result means the lookup failed; DllRegisterServer then
// stops with E_FAIL before writing anything.
std::string SondaraModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SondaraModulePath), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

// The add-in class over the wizard: every call of a host runs on the
// window layer's thread, as the window does.
class CoSondaraWizard : public DispatchImpl<CoSondaraWizard, SondaraAddin::_Wizard> {
  public:
    // These three stay pure, so the class can't be created by itself; SondaraClassFactory makes it
    // through ComObject.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<SondaraAddin::_Wizard>(this, iid);
    }

    // The environment is filled before a host can make a call, but the wizard gets its address
    // only in put_VBInstance or Show.
    CoSondaraWizard() {
        m_environment.libraryFolder = sondara::WizardDataFolder();
        m_environment.sourceWriter = &sondara::WizardProjectSources;
    }
    // Runs while the members still exist, so the wizard disconnects with its environment in place.
    ~CoSondaraWizard() { m_wizard.OnDisconnection(); }

    HRESULT get_FormDisplayed(VARIANT_BOOL* result) override {
        if (result == nullptr) return E_POINTER;
        *result = m_wizard.FormDisplayed ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_FormDisplayed(VARIANT_BOOL value) override {
        // VARIANT_TRUE is -1, but any nonzero value from a host counts as true here.
        m_wizard.FormDisplayed = value != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_VBInstance(IDispatch** result) override {
        if (result == nullptr) return E_POINTER;
        *result = m_host.Get();
        // The caller receives its own reference and must release it. With no host set the result
        // is null and the call still succeeds.
        if (*result != nullptr) (*result)->AddRef();
        return S_OK;
    }
    // The host's root object; the wizard keeps it and its own environment
    // (the sessions folder, the project writer).
    HRESULT put_VBInstance(IDispatch* value) override {
        m_host = ComPtr<IDispatch>(value);
        // The wizard is given the module's environment and not the host pointer, even when value
        // is null.
        m_wizard.VBInstance = &m_environment;
        return S_OK;
    }
    HRESULT Hide() override {
        m_wizard.Hide();
        return S_OK;
    }
    HRESULT Show() override {
        // Lets a host call Show without having set VBInstance first; an environment already set is
        // kept.
        if (m_wizard.VBInstance == nullptr) m_wizard.VBInstance = &m_environment;
        m_wizard.Show();
        return S_OK;
    }
    HRESULT CloseMe() override {
        m_wizard.CloseMe();
        return S_OK;
    }

  private:
    // Must be declared before m_wizard: members are destroyed in reverse order, and the wizard
    // holds a pointer to this environment.
    sondara::WizardEnvironment m_environment;
    sondara::Wizard m_wizard;
    ComPtr<IDispatch> m_host;
};

class SondaraClassFactory : public IClassFactory {
  public:
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<IClassFactory>(this, iid); }
    HRESULT CreateInstance(IUnknown* outer, const IID& riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // The wizard can't be made part of an outer object, so a non-null outer is refused after
        // *ppv has been cleared.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        try {
            return ComObject<CoSondaraWizard>::Create()->QueryInterface(riid, ppv);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT LockServer(bool lock) override {
        // Each lock needs its own unlock, since DllCanUnloadNow answers S_OK only at a count of 0.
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
    // The factory serves one class; any other CLSID is refused with *out already null.
    if (clsid != SondaraAddin::CLSID_Wizard) return CLASS_E_CLASSNOTAVAILABLE;
    return ComObject<SondaraClassFactory>::Create()->QueryInterface(iid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return ComModuleLockCount() == 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    const std::string path = SondaraModulePath();
    if (path.empty()) return E_FAIL;
    ComPtr<ITypeLib> library;
    // Loaded from the module itself before the first registry write, so a module whose type
    // library can't be read leaves the registry unchanged.
    if (const HRESULT hr = LoadTypeLib(path, library.Receive()); FAILED(hr)) return hr;
    const std::string id = GuidToString(SondaraAddin::CLSID_Wizard);
    const std::string clsid = "CLSID\\" + id;
    const std::vector<RegistryString> entries = {
        {clsid, "", kSondaraDescription},
        {clsid + "\\ProgID", "", kSondaraProgId},
        {clsid + "\\InprocServer32", "", path},
        {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsid + "\\TypeLib", "", GuidToString(SondaraAddin::LIBID_Sondara)},
        {kSondaraProgId, "", kSondaraDescription},
        {std::string(kSondaraProgId) + "\\CLSID", "", id},
    };
    // The type library is registered only after the strings were written, since || stops at the
    // first failure.
    if (!WriteRegistryStrings(entries) || !RegisterTypeLib(library.Get(), path, ""))
        return E_ACCESSDENIED;
    const RegistryKey addin = RegistryKey::Create(RegistryHive::CurrentUser,
                                                  std::string(kSondaraAddinKey) + kSondaraProgId);
    if (!addin || addin.SetString("FriendlyName", kSondaraAddinName) != RegStatus::Ok ||
        addin.SetString("Description", kSondaraAddinText) != RegStatus::Ok)
        return E_ACCESSDENIED;
    return S_OK;
}

// Each part is removed on its own, and one that can't be loaded or opened is skipped, so the call
// returns S_OK also when the registration is incomplete or already gone.
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    ComPtr<ITypeLib> library;
    if (SUCCEEDED(LoadTypeLib(SondaraModulePath(), library.Receive())))
        UnRegisterTypeLib(library.Get());
    if (const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, "")) {
        root.DeleteSubkeyTree("CLSID\\" + GuidToString(SondaraAddin::CLSID_Wizard));
        root.DeleteSubkeyTree(kSondaraProgId);
    }
    // Deletes just the wizard's subkey; the listings of other add-ins under the same key stay.
    if (const RegistryKey addins = RegistryKey::Open(RegistryHive::CurrentUser, kSondaraAddinKey))
        addins.DeleteSubkeyTree(kSondaraProgId);
    return S_OK;
}
