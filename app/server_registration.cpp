/*
 * Builds the list of registry strings that make the program an automation server, writes that
 * list, and removes its keys again. ServerRegistryEntries computes the list without touching the
 * registry; RegisterServerIfChanged compares it with what is present and writes the whole list on
 * a difference. UnregisterServer does not use the list: it derives the key names again from the
 * same constants and class table, so a key added to one side needs its counterpart in the other.
 */
#include "app/server_registration.h"

#include "app/program_modules.h"
#include "corvane/corvane.h"
#include "platform/com/guid.h"
#include "platform/registry/registry.h"

namespace {

// The server's own id (AppID), under which its processes are known.
constexpr GUID kAppId{0xC0E82B4E, 0x2FCB, 0x11D3, {0xBE, 0xC8, 0x00, 0x80, 0xAD, 0x0E, 0xBF, 0x00}};
// Serves both as the text of the AppID entry and as the name of a second key under AppID.
constexpr const char* kServerName = "Calvex";

// The name is both the lookup key in the type library map and the tail of the ProgID.
struct Coclass {
    const char* name;
    const char* description;
};

// The coclasses in the order of the server's class table.
constexpr Coclass kCoclasses[] = {
    {"Problem", "Calvora Problem"},
    {"Application", "Calvora Application"},
    {"DataDoc", "Calvora Data Document"},
    {"Model", "Calvora Model"},
};

std::string ProgIdOf(const char* coclass) { return std::string("Calvora.") + coclass; }

}  // namespace

std::vector<RegistryString> ServerRegistryEntries(const ProgramModules& modules,
                                                  const std::string& exePath,
                                                  const std::string& helpDir) {
    std::vector<RegistryString> entries;
    const std::string appId = GuidToString(kAppId);
    const std::string libid = GuidToString(modules.GetTypeLibraryMap().Find("TypeLib"));
    entries.push_back({"AppID\\" + appId, "", kServerName});
    entries.push_back({std::string("AppID\\") + kServerName, "AppID", appId});
    for (const Coclass& coclass : kCoclasses) {
        const GUID clsid = modules.GetTypeLibraryMap().Find(coclass.name);
        // A class the type library map does not know yields a null GUID and gets no entries at
        // all.
        if (clsid == GUID{}) continue;
        const std::string id = GuidToString(clsid);
        const std::string progId = ProgIdOf(coclass.name);
        const std::string key = "CLSID\\" + id;
        // The ProgID key of a document class is also its file type's
        // (app/shell_registration.h): the server adds only its CLSID.
        entries.push_back({progId + "\\CLSID", "", id});
        entries.push_back({key, "", coclass.description});
        entries.push_back({key, "AppID", appId});
        entries.push_back({key + "\\ProgID", "", progId});
        entries.push_back({key + "\\LocalServer32", "", "\"" + exePath + "\""});
        entries.push_back({key + "\\TypeLib", "", libid});
    }
    for (RegistryString& entry :
         TypeLibRegistryEntries(modules.GetTypeLib(), modules.GetTypeLibPath(), helpDir))
        entries.push_back(std::move(entry));
    return entries;
}

bool RegisterServerIfChanged(const ProgramModules& modules, const std::string& exePath,
                             const std::string& helpDir, bool* written) {
    // Cleared first, so every early return reports that nothing was written.
    if (written != nullptr) *written = false;
    if (!modules.IsCorvaneLoaded()) return false;
    const std::vector<RegistryString> entries = ServerRegistryEntries(modules, exePath, helpDir);
    // One missing or different string is enough to write the whole list again.
    if (RegistryStringsPresent(entries)) return true;
    if (written != nullptr) *written = true;
    return WriteRegistryStrings(entries);
}

bool UnregisterServer(const ProgramModules& modules) {
    if (!modules.IsCorvaneLoaded()) return false;
    const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, "");
    if (!root) return true;  // nothing was ever written
    bool ok = true;
    // An absent key counts as removed. The deletion stands left of the &&, so later keys are still
    // tried after one has failed.
    auto remove = [&](const std::string& key) {
        if (RegistryKey::Open(RegistryHive::ClassesRoot, key))
            ok = root.DeleteSubkeyTree(key) == RegStatus::Ok && ok;
    };
    remove("AppID\\" + GuidToString(kAppId));
    remove(std::string("AppID\\") + kServerName);
    for (const Coclass& coclass : kCoclasses) {
        const GUID clsid = modules.GetTypeLibraryMap().Find(coclass.name);
        const std::string progId = ProgIdOf(coclass.name);
        // Goes first, because the emptiness test below would otherwise still find this subkey.
        remove(progId + "\\CLSID");
        // The key goes with it unless the file type still holds it.
        if (const RegistryKey rest = RegistryKey::Open(RegistryHive::ClassesRoot, progId);
            rest && rest.SubkeyNames().empty() && rest.Values().empty())
            remove(progId);
        if (clsid != GUID{}) remove("CLSID\\" + GuidToString(clsid));
    }
    // Called before ok is looked at, so the type library is unregistered even after a failed key.
    return UnRegisterTypeLib(modules.GetTypeLib()) && ok;
}
