// ITypeLib and ITypeInfo over the constant data of a type-library module.

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/com_object.h"
#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/type_info.h"
#include "platform/com/type_library_data.h"
#include "platform/loadable_module.h"
#include "platform/registry/registry.h"

namespace {

using namespace TypeLibraryData;

// The automation marshaller that carries the calls of dual interfaces
// between processes.
constexpr const char* kAutomationMarshaller = "{00020424-0000-0000-C000-000000000046}";

// Case is folded by strcasecmp on the UTF-8 form of the candidate, so "count" finds "Count". A
// null on either side never matches, which lets callers pass unnamed types and parameters without
// checking first.
bool SameName(const char* name, LPOLESTR candidate) {
    if (name == nullptr || candidate == nullptr) return false;
    return strcasecmp(name, Utf8FromBstr(candidate).c_str()) == 0;
}

// A null text becomes a null BSTR. Any other result is a new string that passes to the caller
// through the out parameter it is stored in.
BSTR NewBstr(const char* text) { return text != nullptr ? BstrFromUtf8(text) : nullptr; }

class CTypeLib;

// Describes one type by reading the module's constant data in place; only the descriptions it
// hands out are allocated. It finds other types through its library, by index, and an HREFTYPE
// here is simply such an index.
class CTypeInfo : public ITypeInfo {
  public:
    CTypeInfo(CTypeLib* library, unsigned index, const Type& type)
        : m_pLibrary(library), m_nIndex(index), m_type(type) {
        // A type without a GUID keeps the zeroed m_guid, and GetTypeAttr then reports that zero
        // GUID.
        if (type.guid != nullptr) GuidFromString(type.guid, &m_guid);
    }
    // The three IUnknown methods are declared pure again, so this class cannot be instantiated by
    // itself. Objects are made as ComObject<CTypeInfo>, in CTypeLib::GetTypeInfo.
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<ITypeInfo>(this, iid); }

    HRESULT GetTypeAttr(TYPEATTR** out) override;
    void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }
    HRESULT GetFuncDesc(unsigned int index, FUNCDESC** out) override;
    void ReleaseFuncDesc(FUNCDESC* desc) override;
    HRESULT GetVarDesc(unsigned int index, VARDESC** out) override;
    void ReleaseVarDesc(VARDESC* desc) override { delete desc; }
    HRESULT GetNames(MEMBERID memid, BSTR* names, unsigned int max, unsigned int* count) override;
    HRESULT GetIDsOfNames(LPOLESTR* names, unsigned int count, MEMBERID* ids) override;
    HRESULT Invoke(void* instance, MEMBERID memid, std::uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excep, unsigned int* argErr) override;
    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, std::uint32_t* context,
                             BSTR* file) override;
    HRESULT GetRefTypeOfImplType(unsigned int index, HREFTYPE* out) override;
    HRESULT GetImplTypeFlags(unsigned int index, std::int32_t* out) override;
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) override;
    HRESULT GetContainingTypeLib(ITypeLib** out, unsigned int* index) override;

  private:
    // The first function of that DISPID (a property's get before its put).
    const Function* FindMember(MEMBERID memid) const;
    // Looks typeName up in the library. When it is found, the result is VT_USERDEFINED with the
    // type's index as hreftype; when it is null or not in this library, the plain vt stands and
    // hreftype stays 0. Test vt before using hreftype, because 0 is also the index of the first
    // type.
    TYPEDESC DescribeType(std::uint16_t vt, const char* typeName) const;

    // A raw pointer on purpose: the library holds a reference to this object in m_infos, so a
    // counted pointer back would form a cycle.
    CTypeLib* m_pLibrary;  // lives for the process's life
    unsigned m_nIndex;
    // Refers straight into the module's data, so it stays valid only while the module is loaded.
    const Type& m_type;
    GUID m_guid{};
};

// Answers for a whole library from the module's constant data and makes one CTypeInfo per type
// when it is first asked for. Repeated requests for an index give the same object with one more
// reference.
class CTypeLib : public ITypeLib {
  public:
    explicit CTypeLib(const Library* data) : m_data(*data) {
        GuidFromString(data->libid != nullptr ? data->libid : "", &m_libid);
        // Sized once to the number of types, with null entries. The vector never grows afterwards,
        // so any index below m_data.count is a valid slot.
        m_infos.resize(data->count);
    }
    HRESULT QueryInterface(const IID& riid, void** ppv) override = 0;
    unsigned long AddRef() override = 0;
    unsigned long Release() override = 0;
    void* GetInterface(const IID& iid) noexcept { return ComInterfaceOf<ITypeLib>(this, iid); }

    unsigned int GetTypeInfoCount() override { return static_cast<unsigned>(m_data.count); }
    HRESULT GetTypeInfo(unsigned int index, ITypeInfo** out) override;
    HRESULT GetTypeInfoType(unsigned int index, TYPEKIND* out) override;
    HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** out) override;
    HRESULT GetLibAttr(TLIBATTR** out) override;
    void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }
    HRESULT GetDocumentation(std::int32_t index, BSTR* name, BSTR* doc, std::uint32_t* context,
                             BSTR* file) override;
    HRESULT IsName(LPOLESTR name, std::uint32_t hash, bool* found) override;
    HRESULT FindName(LPOLESTR name, std::uint32_t hash, ITypeInfo** infos, MEMBERID* ids,
                     std::uint16_t* found) override;

    const Library& Data() const { return m_data; }
    const GUID& Libid() const { return m_libid; }
    // The index of a type by name, or -1.
    int IndexOf(const char* name) const;

  private:
    const Library& m_data;
    GUID m_libid{};
    // Guards the entries of m_infos. It is not recursive and GetTypeInfo takes it, so code that
    // calls GetTypeInfo, such as FindName, must not hold it.
    std::mutex m_lock;
    std::vector<ComPtr<CTypeInfo>> m_infos;  // made on first request
};

// ---------------------------------------------------------------------------
// The loaded libraries (kept for the process's life: their data lives in
// their modules, which are never unloaded).

struct LoadedLibrary {
    std::string path;
    // Declared before library so that, members being destroyed in reverse order, the library
    // reference goes before the module whose data it reads.
    std::unique_ptr<LoadableModule> module;
    ComPtr<CTypeLib> library;
};

// Guards the list returned by Loaded(). LoadTypeLib takes it and the mutex is not recursive, so
// release it before calling that function.
std::mutex& LoadedLock() {
    static std::mutex lock;
    return lock;
}

// Callers hold LoadedLock() while they use the list. It is allocated on the heap so that no
// destructor runs at process exit and takes the modules away from type information still in use.
std::vector<LoadedLibrary>& Loaded() {
    static auto* loaded = new std::vector<LoadedLibrary>();  // never destroyed
    return *loaded;
}

// Gives different spellings of one path the same text, so that LoadTypeLib recognises a module it
// already holds: "/a/b/../c.so" and "/a/c.so" compare equal. weakly_canonical accepts parts that
// do not exist; on any other error the path is used as it was given.
std::string CanonicalPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

// Both numbers are written in decimal without padding, so 2 and 0 give "2.0". The registry keys
// are written, looked up and removed with this text, so a change here would lose existing entries.
std::string VersionText(unsigned short major, unsigned short minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

std::string ProgramFolder() {
    char buffer[4096];
    // readlink does not terminate the text, so one byte of the buffer is kept back for the zero
    // added below. A failure or an empty link gives an empty folder name.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    buffer[n] = 0;
    return std::filesystem::path(buffer).parent_path().string();
}

// ---------------------------------------------------------------------------
// CTypeInfo.

TYPEDESC CTypeInfo::DescribeType(std::uint16_t vt, const char* typeName) const {
    TYPEDESC desc;
    desc.vt = vt;
    if (typeName != nullptr) {
        const int index = m_pLibrary->IndexOf(typeName);
        if (index >= 0) {
            desc.vt = VT_USERDEFINED;
            desc.hreftype = static_cast<HREFTYPE>(index);
        }
    }
    return desc;
}

// Fills in only what applies to the kind of type; the other counts and flags keep the zeros from
// value initialisation. The version is the library's, since types carry none of their own here.
HRESULT CTypeInfo::GetTypeAttr(TYPEATTR** out) {
    if (out == nullptr) return E_POINTER;
    auto* attr = new (std::nothrow) TYPEATTR();
    if (attr == nullptr) return E_OUTOFMEMORY;
    attr->guid = m_guid;
    attr->lcid = 0;
    attr->wMajorVerNum = m_pLibrary->Data().majorVersion;
    attr->wMinorVerNum = m_pLibrary->Data().minorVersion;
    switch (m_type.kind) {
        case Kind::Enum:
            attr->typekind = TKIND_ENUM;
            attr->cVars = m_type.count;
            break;
        case Kind::Interface:
            attr->typekind = TKIND_DISPATCH;
            attr->cFuncs = m_type.count;
            attr->cImplTypes = 1;
            // The dispatch form covers only the seven entries of IUnknown (3) and IDispatch (4),
            // whatever the number of functions: 56 bytes with 8-byte pointers.
            attr->cbSizeVft = static_cast<std::uint16_t>(7 * sizeof(void*));
            attr->wTypeFlags = static_cast<std::uint16_t>(m_type.flags | TYPEFLAG_FDISPATCHABLE);
            break;
        case Kind::Coclass:
            attr->typekind = TKIND_COCLASS;
            attr->cImplTypes = 1;
            attr->wTypeFlags = m_type.flags;
            break;
    }
    *out = attr;
    return S_OK;
}

// Builds a description that owns its parameter array and the default values inside it. It must go
// back through ReleaseFuncDesc, as a plain delete would lose both. The out pointer is set only
// when the description is complete.
HRESULT CTypeInfo::GetFuncDesc(unsigned int index, FUNCDESC** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (m_type.kind != Kind::Interface || index >= m_type.count) return TYPE_E_ELEMENTNOTFOUND;
    const Function& function = m_type.functions[index];
    auto* desc = new (std::nothrow) FUNCDESC();
    if (desc == nullptr) return E_OUTOFMEMORY;
    desc->memid = function.memberId;
    desc->funckind = FUNC_DISPATCH;
    desc->invkind = static_cast<INVOKEKIND>(function.invokeKind);
    desc->cParams = static_cast<std::int16_t>(function.paramCount);
    // Six is added because seven entries come before the interface's own: a function whose number
    // is 1 gets (1 + 6) * 8 = 56 with 8-byte pointers, the first byte after those seven.
    desc->oVft = static_cast<std::int16_t>((function.number + 6) * sizeof(void*));
    desc->elemdescFunc.tdesc.vt = VT_HRESULT;
    desc->wFuncFlags = function.flags;
    if (function.paramCount > 0) {
        desc->lprgelemdescParam = new (std::nothrow) ELEMDESC[function.paramCount]();
        if (desc->lprgelemdescParam == nullptr) {
            delete desc;
            return E_OUTOFMEMORY;
        }
    }
    for (unsigned i = 0; i < function.paramCount; ++i) {
        const Param& param = function.params[i];
        ELEMDESC& elem = desc->lprgelemdescParam[i];
        elem.tdesc = DescribeType(param.vt, param.typeName);
        elem.paramdesc.wParamFlags = param.flags;
        // Every default starts as an empty VARIANT, so ReleaseFuncDesc can clear all of them
        // whether or not a default is stored below.
        VariantInit(&elem.paramdesc.varDefaultValue);
        if ((param.flags & kParamOptional) != 0) ++desc->cParamsOpt;
        if ((param.flags & kParamHasDefault) != 0 && param.defaultValue != nullptr) {
            // Defaults are kept as text in the module and converted to the parameter's declared
            // type here: "5" for a VT_I4 parameter becomes the number 5. When the conversion
            // fails, the default stays empty and the description is still returned.
            Variant text(param.defaultValue);
            Variant value;
            if (SUCCEEDED(VariantChangeType(&value, &text, 0, param.vt)))
                value.Detach(&elem.paramdesc.varDefaultValue);
        }
    }
    *out = desc;
    return S_OK;
}

// Clears each default before freeing the array, since a default may own a string. The loop relies
// on cParams, so callers must give the description back with that count unchanged.
void CTypeInfo::ReleaseFuncDesc(FUNCDESC* desc) {
    if (desc == nullptr) return;
    if (desc->lprgelemdescParam != nullptr) {
        for (int i = 0; i < desc->cParams; ++i)
            VariantClear(&desc->lprgelemdescParam[i].paramdesc.varDefaultValue);
        delete[] desc->lprgelemdescParam;
    }
    delete desc;
}

HRESULT CTypeInfo::GetVarDesc(unsigned int index, VARDESC** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (m_type.kind != Kind::Enum || index >= m_type.count) return TYPE_E_ELEMENTNOTFOUND;
    auto* desc = new (std::nothrow) VARDESC();
    if (desc == nullptr) return E_OUTOFMEMORY;
    // A constant has no DISPID in the data, so its index serves as one. GetNames, GetDocumentation
    // and CTypeLib::FindName use the same numbering, and all of them must change together.
    desc->memid = static_cast<MEMBERID>(index);
    desc->varValue.vt = VT_I4;
    desc->varValue.lVal = m_type.constants[index].value;
    desc->elemdescVar.tdesc.vt = VT_I4;
    *out = desc;
    return S_OK;
}

// A linear search that gives null for enumerations and coclasses as well as for an unknown DISPID.
// Callers therefore need no separate check of the kind.
const Function* CTypeInfo::FindMember(MEMBERID memid) const {
    if (m_type.kind != Kind::Interface) return nullptr;
    for (unsigned i = 0; i < m_type.count; ++i)
        if (m_type.functions[i].memberId == memid) return &m_type.functions[i];
    return nullptr;
}

HRESULT CTypeInfo::GetNames(MEMBERID memid, BSTR* names, unsigned int max, unsigned int* count) {
    // The count is set to zero before any lookup, so on failure the caller knows that no string
    // was written and there is nothing to free.
    if (names == nullptr || count == nullptr) return E_POINTER;
    *count = 0;
    if (m_type.kind == Kind::Enum) {
        if (memid < 0 || static_cast<unsigned>(memid) >= m_type.count)
            return TYPE_E_ELEMENTNOTFOUND;
        if (max > 0) {
            names[0] = NewBstr(m_type.constants[memid].name);
            *count = 1;
        }
        return S_OK;
    }
    const Function* function = FindMember(memid);
    if (function == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    if (max == 0) return S_OK;
    names[(*count)++] = NewBstr(function->name);
    // The result parameter is skipped without using up a slot, so the names after it move up. With
    // max 2 and parameters a and b, only the member's name and a are written.
    for (unsigned i = 0; i < function->paramCount && *count < max; ++i) {
        if ((function->params[i].flags & kParamRetval) != 0) continue;
        names[(*count)++] = NewBstr(function->params[i].name);
    }
    return S_OK;
}

HRESULT CTypeInfo::GetIDsOfNames(LPOLESTR* names, unsigned int count, MEMBERID* ids) {
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_POINTER;
    // All ids are marked unknown first, so that the loop below can tell from MEMBERID_NIL which
    // names found no parameter.
    for (unsigned i = 0; i < count; ++i) ids[i] = MEMBERID_NIL;
    const Function* function = nullptr;
    if (m_type.kind == Kind::Interface) {
        // Stops at the first function of that name, and the parameter names are then looked up in
        // that function alone.
        for (unsigned i = 0; i < m_type.count && function == nullptr; ++i)
            if (SameName(m_type.functions[i].name, names[0])) function = &m_type.functions[i];
    }
    if (function == nullptr) return DISP_E_UNKNOWNNAME;
    ids[0] = function->memberId;
    HRESULT hr = S_OK;
    // An unknown parameter name does not stop the search. For a member with parameters a and b,
    // the names {member, b, x} give its DISPID, 1 and MEMBERID_NIL, together with
    // DISP_E_UNKNOWNNAME.
    for (unsigned n = 1; n < count; ++n) {
        for (unsigned i = 0; i < function->paramCount; ++i)
            if (SameName(function->params[i].name, names[n])) ids[n] = static_cast<MEMBERID>(i);
        if (ids[n] == MEMBERID_NIL) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT CTypeInfo::Invoke(void* instance, MEMBERID memid, std::uint16_t flags, DISPPARAMS* params,
                          VARIANT* result, EXCEPINFO* excep, unsigned int* argErr) {
    // The cast from void* below adjusts nothing, so instance must be the dual interface pointer
    // itself, not the address of the implementing object converted to void*.
    if (instance == nullptr) return E_INVALIDARG;
    if (m_type.kind != Kind::Interface) return TYPE_E_ELEMENTNOTFOUND;
    // Every interface the library describes is dual: its pointer is an
    // IDispatch.
    return static_cast<IDispatch*>(instance)->Invoke(memid, IID_NULL, LOCALE_USER_DEFAULT, flags,
                                                     params, result, excep, argErr);
}

HRESULT CTypeInfo::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, std::uint32_t* context,
                                    BSTR* file) {
    const char* memberName = nullptr;
    const char* help = nullptr;
    // Tested before the kind, because MEMBERID_NIL is -1 and the range check for constants would
    // reject it.
    if (memid == MEMBERID_NIL) {
        memberName = m_type.name;
        help = m_type.help;
    } else if (m_type.kind == Kind::Enum) {
        if (memid < 0 || static_cast<unsigned>(memid) >= m_type.count)
            return TYPE_E_ELEMENTNOTFOUND;
        memberName = m_type.constants[memid].name;
        help = m_type.constants[memid].help;
    } else {
        const Function* function = FindMember(memid);
        if (function == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        memberName = function->name;
        help = function->help;
    }
    if (name != nullptr) *name = NewBstr(memberName);
    // Missing and empty help text both give a null string, so callers see one form of "no
    // documentation".
    if (doc != nullptr) *doc = help != nullptr && *help != '\0' ? NewBstr(help) : nullptr;
    if (context != nullptr) *context = 0;
    if (file != nullptr) *file = NewBstr(m_pLibrary->Data().helpFile);
    return S_OK;
}

HRESULT CTypeInfo::GetRefTypeOfImplType(unsigned int index, HREFTYPE* out) {
    if (out == nullptr) return E_POINTER;
    // There is one base at most, so only index 0 can succeed. Enumerations have none.
    if (m_type.kind == Kind::Enum || index != 0 || m_type.base == nullptr)
        return TYPE_E_ELEMENTNOTFOUND;
    const int base = m_pLibrary->IndexOf(m_type.base);
    if (base < 0) return TYPE_E_ELEMENTNOTFOUND;  // IDispatch: not in the library
    *out = static_cast<HREFTYPE>(base);
    return S_OK;
}

HRESULT CTypeInfo::GetImplTypeFlags(unsigned int index, std::int32_t* out) {
    if (out == nullptr) return E_POINTER;
    if (m_type.kind == Kind::Enum || index != 0) return TYPE_E_ELEMENTNOTFOUND;
    *out = m_type.kind == Kind::Coclass ? IMPLTYPEFLAG_FDEFAULT : 0;
    return S_OK;
}

// Works because a reference is the type's index in the same library; a value past the end gives
// TYPE_E_ELEMENTNOTFOUND.
HRESULT CTypeInfo::GetRefTypeInfo(HREFTYPE ref, ITypeInfo** out) {
    return m_pLibrary->GetTypeInfo(ref, out);
}

// Either out pointer may be null when the caller wants only the other. A library handed out
// carries a reference that the caller must release.
HRESULT CTypeInfo::GetContainingTypeLib(ITypeLib** out, unsigned int* index) {
    if (out != nullptr) {
        *out = m_pLibrary;
        m_pLibrary->AddRef();
    }
    if (index != nullptr) *index = m_nIndex;
    return S_OK;
}

// ---------------------------------------------------------------------------
// CTypeLib.

int CTypeLib::IndexOf(const char* name) const {
    if (name == nullptr) return -1;
    for (std::size_t i = 0; i < m_data.count; ++i)
        if (m_data.types[i].name != nullptr && std::string(m_data.types[i].name) == name)
            return static_cast<int>(i);
    return -1;
}

HRESULT CTypeLib::GetTypeInfo(unsigned int index, ITypeInfo** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (index >= m_data.count) return TYPE_E_ELEMENTNOTFOUND;
    // Held from the test to the store, so two threads asking for the same type at once cannot each
    // make an object. The slot keeps its own reference; the caller receives another.
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_infos[index]) {
        m_infos[index] = ComObject<CTypeInfo>::Create(this, index, m_data.types[index]);
    }
    *out = m_infos[index].Get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT CTypeLib::GetTypeInfoType(unsigned int index, TYPEKIND* out) {
    if (out == nullptr) return E_POINTER;
    if (index >= m_data.count) return TYPE_E_ELEMENTNOTFOUND;
    switch (m_data.types[index].kind) {
        case Kind::Enum:
            *out = TKIND_ENUM;
            break;
        case Kind::Interface:
            *out = TKIND_DISPATCH;
            break;
        case Kind::Coclass:
            *out = TKIND_COCLASS;
            break;
    }
    return S_OK;
}

// Parses each stored GUID and compares the binary values, so the spelling of the text does not
// matter. Types without a GUID, or with one that does not parse, are passed over.
HRESULT CTypeLib::GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    for (std::size_t i = 0; i < m_data.count; ++i) {
        GUID candidate;
        if (m_data.types[i].guid != nullptr && GuidFromString(m_data.types[i].guid, &candidate) &&
            candidate == guid)
            return GetTypeInfo(static_cast<unsigned>(i), out);
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT CTypeLib::GetLibAttr(TLIBATTR** out) {
    if (out == nullptr) return E_POINTER;
    auto* attr = new (std::nothrow) TLIBATTR();
    if (attr == nullptr) return E_OUTOFMEMORY;
    attr->guid = m_libid;
    attr->wMajorVerNum = m_data.majorVersion;
    attr->wMinorVerNum = m_data.minorVersion;
    *out = attr;
    return S_OK;
}

HRESULT CTypeLib::GetDocumentation(std::int32_t index, BSTR* name, BSTR* doc,
                                   std::uint32_t* context, BSTR* file) {
    // The sign is tested before the cast to an unsigned type, where -1 would turn into a huge
    // index and be refused.
    if (index < -1 || (index >= 0 && static_cast<std::size_t>(index) >= m_data.count))
        return TYPE_E_ELEMENTNOTFOUND;
    const char* typeName = index < 0 ? m_data.name : m_data.types[index].name;
    const char* help = index < 0 ? nullptr : m_data.types[index].help;
    if (name != nullptr) *name = NewBstr(typeName);
    if (doc != nullptr) *doc = help != nullptr && *help != '\0' ? NewBstr(help) : nullptr;
    if (context != nullptr) *context = 0;
    if (file != nullptr) *file = NewBstr(m_data.helpFile);
    return S_OK;
}

HRESULT CTypeLib::IsName(LPOLESTR name, std::uint32_t, bool* found) {
    if (name == nullptr || found == nullptr) return E_POINTER;
    // Room for one match is enough to answer the question. FindName returns it with a reference,
    // which is released below.
    std::uint16_t count = 1;
    ITypeInfo* info = nullptr;
    MEMBERID id = MEMBERID_NIL;
    const HRESULT hr = FindName(name, 0, &info, &id, &count);
    if (info != nullptr) info->Release();
    *found = SUCCEEDED(hr) && count > 0;
    return S_OK;
}

// The count is used both ways: it gives the room in both arrays on entry and the number filled on
// return. The hash value is ignored. Finding nothing is a success with a count of 0.
HRESULT CTypeLib::FindName(LPOLESTR name, std::uint32_t, ITypeInfo** infos, MEMBERID* ids,
                           std::uint16_t* found) {
    if (name == nullptr || infos == nullptr || ids == nullptr || found == nullptr) return E_POINTER;
    const std::uint16_t wanted = *found;
    std::uint16_t count = 0;
    auto add = [&](std::size_t type, MEMBERID id) {
        if (count >= wanted) return;
        // The count moves on only when the type was obtained, so the two arrays stay in step and
        // hold no gaps.
        if (SUCCEEDED(GetTypeInfo(static_cast<unsigned>(type), &infos[count]))) ids[count++] = id;
    };
    // Types first, then the members and constants of each.
    for (std::size_t i = 0; i < m_data.count; ++i)
        if (SameName(m_data.types[i].name, name)) add(i, MEMBERID_NIL);
    for (std::size_t i = 0; i < m_data.count; ++i) {
        const Type& type = m_data.types[i];
        if (type.kind == Kind::Interface) {
            // One entry per interface: the search of its functions ends at the first match, so a
            // property whose get and put share a name is not listed twice. Later types are still
            // searched.
            for (unsigned f = 0; f < type.count; ++f)
                if (SameName(type.functions[f].name, name)) {
                    add(i, type.functions[f].memberId);
                    break;
                }
        } else if (type.kind == Kind::Enum) {
            for (unsigned c = 0; c < type.count; ++c)
                if (SameName(type.constants[c].name, name)) add(i, static_cast<MEMBERID>(c));
        }
    }
    *found = count;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Registry entries.

std::string TypeLibKey(const CTypeLib& library) {
    return "TypeLib\\" + GuidToString(library.Libid()) + "\\" +
           VersionText(library.Data().majorVersion, library.Data().minorVersion);
}

// The cast is unchecked, so an ITypeLib implemented by any other class must not be passed to the
// registration functions.
CTypeLib* AsOurs(ITypeLib* library) {
    // Every library of this process is one of ours (LoadTypeLib makes them).
    return static_cast<CTypeLib*>(library);
}

// Only builds the list; nothing is written. The same list serves for writing and for
// RegistryStringsPresent, so the check and the registration cannot drift apart.
std::vector<RegistryString> RegistryEntries(CTypeLib& library, const std::string& path,
                                            const std::string& helpDir) {
    std::vector<RegistryString> entries;
    const std::string key = TypeLibKey(library);
    const Library& data = library.Data();
    entries.push_back({key, "", data.name != nullptr ? data.name : ""});
    // The 0 is the language-neutral locale, matching the lcid of 0 in the library's attributes.
    // LoadRegTypeLib reads the module's path back from this same key, so the two must agree.
    entries.push_back({key + "\\0\\linux64", "", path});
    entries.push_back({key + "\\FLAGS", "", "0"});
    entries.push_back({key + "\\HELPDIR", "", helpDir});
    const std::string libid = GuidToString(library.Libid());
    const std::string version = VersionText(data.majorVersion, data.minorVersion);
    for (std::size_t i = 0; i < data.count; ++i) {
        const Type& type = data.types[i];
        // Only interfaces with a readable GUID get a key, since the GUID is the key's name.
        // UnRegisterTypeLib applies the same tests.
        if (type.kind != Kind::Interface || type.guid == nullptr) continue;
        GUID iid;
        if (!GuidFromString(type.guid, &iid)) continue;
        const std::string interfaceKey = "Interface\\" + GuidToString(iid);
        entries.push_back({interfaceKey, "", type.name});
        entries.push_back({interfaceKey + "\\ProxyStubClsid32", "", kAutomationMarshaller});
        entries.push_back({interfaceKey + "\\TypeLib", "", libid});
        entries.push_back({interfaceKey + "\\TypeLib", "Version", version});
    }
    return entries;
}

}  // namespace

HRESULT LoadTypeLib(const std::string& path, ITypeLib** pptlib) {
    if (pptlib == nullptr) return E_POINTER;
    *pptlib = nullptr;
    const std::string canonical = CanonicalPath(path);
    // Held through the loading as well as the search, so two threads cannot load one module twice.
    // The module's entry point runs under it and must not call back into LoadTypeLib.
    std::lock_guard<std::mutex> guard(LoadedLock());
    for (LoadedLibrary& loaded : Loaded()) {
        if (loaded.path == canonical) {
            *pptlib = loaded.library.Get();
            (*pptlib)->AddRef();
            return S_OK;
        }
    }
    std::string why;
    std::unique_ptr<LoadableModule> module = LoadableModule::Open(canonical, &why);
    if (!module) return TYPE_E_CANTLOADLIBRARY;
    const auto entry = reinterpret_cast<EntryPoint>(module->Symbol(kEntryPoint));
    const Library* data = entry != nullptr ? entry() : nullptr;
    // The layout number is compared before the type table is looked at, because the later fields
    // mean what this code expects only when the layouts match. A library with no types may have a
    // null table.
    if (data == nullptr || data->layout != kLayout || (data->count > 0 && data->types == nullptr))
        return TYPE_E_CANTLOADLIBRARY;
    LoadedLibrary loaded;
    loaded.path = canonical;
    loaded.module = std::move(module);
    // Created with the list's reference; the caller gets a second one below. Moving the entry into
    // the list does not move the library object, so the pointer already handed out stays good.
    loaded.library = ComObject<CTypeLib>::Create(data);
    *pptlib = loaded.library.Get();
    (*pptlib)->AddRef();
    Loaded().push_back(std::move(loaded));
    return S_OK;
}

HRESULT LoadRegTypeLib(const GUID& libid, unsigned short major, unsigned short minor,
                       ITypeLib** pptlib, const std::string& fallbackFile) {
    if (pptlib == nullptr) return E_POINTER;
    *pptlib = nullptr;
    {
        // The inner block ends the lock before the registry is read, since LoadTypeLib further
        // down locks the same mutex.
        std::lock_guard<std::mutex> guard(LoadedLock());
        for (LoadedLibrary& loaded : Loaded()) {
            const Library& data = loaded.library->Data();
            if (loaded.library->Libid() == libid && data.majorVersion == major &&
                data.minorVersion == minor) {
                *pptlib = loaded.library.Get();
                (*pptlib)->AddRef();
                return S_OK;
            }
        }
    }
    const std::string key = "TypeLib\\" + GuidToString(libid) + "\\" + VersionText(major, minor);
    if (const RegistryKey file =
            RegistryKey::Open(RegistryHive::ClassesRoot, key + "\\0\\linux64")) {
        // A missing, empty or unloadable path is not an error yet; the search goes on to the
        // fallback file.
        if (const auto path = file.GetString(""); path && !path->empty())
            if (SUCCEEDED(LoadTypeLib(*path, pptlib))) return S_OK;
    }
    if (!fallbackFile.empty()) {
        const std::string path = FindProgramModule(fallbackFile, ProgramFolder());
        if (!path.empty() && SUCCEEDED(LoadTypeLib(path, pptlib))) {
            TLIBATTR* attr = nullptr;
            // The fallback was found by file name alone, so its id and version are checked before
            // it is accepted. On a mismatch the caller's reference is given back, but the library
            // stays in the loaded list.
            const bool fits = SUCCEEDED((*pptlib)->GetLibAttr(&attr)) && attr->guid == libid &&
                              attr->wMajorVerNum == major && attr->wMinorVerNum == minor;
            if (attr != nullptr) (*pptlib)->ReleaseTLibAttr(attr);
            if (fits) return S_OK;
            (*pptlib)->Release();
            *pptlib = nullptr;
        }
    }
    return TYPE_E_LIBNOTREGISTERED;
}

// Finds the description of interface iid in a registered library and remembers it. A later call
// for the same iid is answered from the map, without searching for the library again.
HRESULT GetRegisteredTypeInfo(const GUID& libid, unsigned short major, unsigned short minor,
                              const char* fallbackFile, const IID& iid, ITypeInfo** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Kept once found, like the library itself.
    static std::mutex lock;
    static auto* found = new std::map<std::string, ComPtr<ITypeInfo>>();
    const std::string key = GuidToString(iid);
    // Held during the library search too. The locks are taken in one order, this one and then the
    // loaded list's or a library's own, and code under those must not call back here.
    std::lock_guard<std::mutex> guard(lock);
    if (const auto it = found->find(key); it != found->end()) return it->second.CopyTo(out);
    ComPtr<ITypeLib> library;
    if (const HRESULT hr = LoadRegTypeLib(libid, major, minor, library.Receive(),
                                          fallbackFile != nullptr ? fallbackFile : "");
        FAILED(hr))
        return hr;
    ComPtr<ITypeInfo> info;
    // A failure returns before anything is stored, so the next call tries again; a library
    // registered in the meantime will then be found.
    if (const HRESULT hr = library->GetTypeInfoOfGuid(iid, info.Receive()); FAILED(hr)) return hr;
    (*found)[key] = info;
    return info.CopyTo(out);
}

std::vector<RegistryString> TypeLibRegistryEntries(ITypeLib* library, const std::string& path,
                                                   const std::string& helpDir) {
    if (library == nullptr) return {};
    return RegistryEntries(*AsOurs(library), path, helpDir);
}

bool WriteRegistryStrings(const std::vector<RegistryString>& entries) {
    std::vector<RegistryStore::KeyedValue> values;
    values.reserve(entries.size());
    for (const RegistryString& entry : entries) {
        RegistryValue value;
        value.name = entry.name;
        value.type = RegType::String;
        value.data.assign(entry.text.begin(), entry.text.end());
        // Registry strings are stored with their terminating zero, which the range copied from the
        // std::string does not include.
        value.data.push_back(0);
        values.push_back({entry.key, std::move(value)});
    }
    // All values go to the store in a single SetValues call, so a registration costs one write of
    // the hive rather than one for each entry.
    const std::shared_ptr<RegistryStore> store = RegistryStoreFor(RegistryHive::ClassesRoot);
    return store != nullptr && store->SetValues(values) == RegStatus::Ok;
}

bool RegistryStringsPresent(const std::vector<RegistryString>& entries) {
    for (const RegistryString& entry : entries) {
        const RegistryKey existing = RegistryKey::Open(RegistryHive::ClassesRoot, entry.key);
        // A missing key, a missing value and a different text all count as not present. An empty
        // list gives true.
        if (!existing || existing.GetString(entry.name) != entry.text) return false;
    }
    return true;
}

bool RegisterTypeLib(ITypeLib* library, const std::string& path, const std::string& helpDir) {
    if (library == nullptr) return false;
    return WriteRegistryStrings(TypeLibRegistryEntries(library, path, helpDir));
}

bool UnRegisterTypeLib(ITypeLib* library) {
    if (library == nullptr) return false;
    CTypeLib& ours = *AsOurs(library);
    bool ok = true;
    const RegistryKey root = RegistryKey::Open(RegistryHive::ClassesRoot, "");
    // A key that is not there is passed over and does not count as a failure, so removing a
    // library that was never registered succeeds.
    auto remove = [&](const std::string& key) {
        if (RegistryKey::Open(RegistryHive::ClassesRoot, key))
            ok = ok && root.DeleteSubkeyTree(key) == RegStatus::Ok;
    };
    const Library& data = ours.Data();
    for (std::size_t i = 0; i < data.count; ++i) {
        GUID iid;
        if (data.types[i].kind == Kind::Interface && data.types[i].guid != nullptr &&
            GuidFromString(data.types[i].guid, &iid))
            remove("Interface\\" + GuidToString(iid));
    }
    remove(TypeLibKey(ours));
    // The library's key goes when no version of it is left.
    const std::string libraryKey = "TypeLib\\" + GuidToString(ours.Libid());
    // Looked at only after this version's key is gone. With 1.0 and 2.0 registered, removing 2.0
    // leaves the subkey 1.0 and the library's key stays; removing 1.0 as well leaves it empty and
    // it is deleted.
    if (const RegistryKey rest = RegistryKey::Open(RegistryHive::ClassesRoot, libraryKey);
        rest && rest.SubkeyNames().empty())
        remove(libraryKey);
    return ok;
}
