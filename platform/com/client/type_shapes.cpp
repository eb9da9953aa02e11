/*
 * Reads facts about a class from its type library: the library itself through the registry, the
 * parameter flags of one member, and the constants of its enumerations. LoadClassTypeLib gives the
 * ITypeLib that the other two functions can search. Descriptions borrowed from an ITypeInfo are
 * handed back to that same object, so each is released before the info goes.
 */
#include "platform/com/client/type_shapes.h"

#include "platform/com/com_ptr.h"
#include "platform/com/variant.h"
#include "platform/registry/registry.h"

namespace ComClient {

HRESULT LoadClassTypeLib(const CLSID& clsid, ITypeLib** library) {
    if (library == nullptr) return E_POINTER;
    *library = nullptr;
    const RegistryKey key =
        RegistryKey::Open(RegistryHive::ClassesRoot, "CLSID\\" + GuidToString(clsid) + "\\TypeLib");
    GUID libid;
    const std::optional<std::string> text = key ? key.GetString("") : std::nullopt;
    if (!text || !GuidFromString(*text, &libid)) return TYPE_E_LIBNOTREGISTERED;
    const RegistryKey versions = RegistryKey::Open(RegistryHive::ClassesRoot, "TypeLib\\" + *text);
    if (!versions) return TYPE_E_LIBNOTREGISTERED;
    // The first version that loads wins, in the order the registry lists them. A subkey "2.1" is
    // read as major 2 and minor 1; one that does not give two numbers is passed over.
    for (const std::string& version : versions.SubkeyNames()) {
        unsigned major = 0, minor = 0;
        if (std::sscanf(version.c_str(), "%u.%u", &major, &minor) == 2 &&
            SUCCEEDED(LoadRegTypeLib(libid, static_cast<unsigned short>(major),
                                     static_cast<unsigned short>(minor), library)))
            return S_OK;
    }
    return TYPE_E_LIBNOTREGISTERED;
}

// Looks the name up in the whole library, then narrows the hits by member id and kind of call. The
// caller's paramFlags is replaced only on a match and otherwise keeps what it held.
bool FindMemberParams(ITypeLib* library, const std::string& name, DISPID id, INVOKEKIND kind,
                      std::vector<std::uint16_t>* paramFlags) {
    if (library == nullptr) return false;
    constexpr std::uint16_t kShapesMostHits = 64;
    ITypeInfo* infos[kShapesMostHits] = {};
    MEMBERID ids[kShapesMostHits] = {};
    // Goes in as the room in both arrays and comes back as the number of hits filled in.
    std::uint16_t found = kShapesMostHits;
    BStr text(name);
    if (FAILED(library->FindName(text.Get(), 0, infos, ids, &found))) return false;
    bool matched = false;
    for (std::uint16_t i = 0; i < found; ++i) {
        // Takes over the reference that came with the hit. This stands before the test below, and
        // the loop runs on after a match, so that the remaining hits are released too.
        ComPtr<ITypeInfo> info = ComPtr<ITypeInfo>::Adopt(infos[i]);
        if (matched || ids[i] != id) continue;
        TYPEATTR* attributes = nullptr;
        if (FAILED(info->GetTypeAttr(&attributes))) continue;
        // Copied out because the attributes may not be read once they are released.
        const unsigned functions = attributes->cFuncs;
        info->ReleaseTypeAttr(attributes);
        for (unsigned f = 0; f < functions && !matched; ++f) {
            FUNCDESC* function = nullptr;
            if (FAILED(info->GetFuncDesc(f, &function))) continue;
            // The get and the put of a property share one member id, so the kind is needed to tell
            // them apart.
            if (function->memid == id && function->invkind == kind) {
                paramFlags->clear();
                for (std::int16_t p = 0; p < function->cParams; ++p) {
                    const std::uint16_t flags =
                        function->lprgelemdescParam[p].paramdesc.wParamFlags;
                    // The return value is no argument for the caller to pass: two inputs and a
                    // retval give two entries.
                    if ((flags & PARAMFLAG_FRETVAL) == 0) paramFlags->push_back(flags);
                }
                matched = true;
            }
            info->ReleaseFuncDesc(function);
        }
    }
    return matched;
}

std::vector<std::pair<std::string, std::int32_t>> LibraryConstants(ITypeLib* library) {
    std::vector<std::pair<std::string, std::int32_t>> constants;
    if (library == nullptr) return constants;
    for (unsigned t = 0; t < library->GetTypeInfoCount(); ++t) {
        TYPEKIND kind;
        if (FAILED(library->GetTypeInfoType(t, &kind)) || kind != TKIND_ENUM) continue;
        ComPtr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(t, info.Receive()))) continue;
        TYPEATTR* attributes = nullptr;
        if (FAILED(info->GetTypeAttr(&attributes))) continue;
        const unsigned count = attributes->cVars;
        info->ReleaseTypeAttr(attributes);
        for (unsigned v = 0; v < count; ++v) {
            VARDESC* variable = nullptr;
            if (FAILED(info->GetVarDesc(v, &variable))) continue;
            BSTR name = nullptr;
            if (SUCCEEDED(
                    info->GetDocumentation(variable->memid, &name, nullptr, nullptr, nullptr))) {
                Variant value;
                // A constant that cannot be converted to a 32-bit integer is left out of the list.
                if (SUCCEEDED(value.ChangeType(VT_I4, &variable->varValue)))
                    constants.emplace_back(Utf8FromBstr(name), value.lVal);
            }
            // Runs on failure as well; name is then still null unless it was filled in.
            SysFreeString(name);
            info->ReleaseVarDesc(variable);
        }
    }
    return constants;
}

}  // namespace ComClient
