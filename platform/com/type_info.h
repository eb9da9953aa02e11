#pragma once
// Type information: ITypeLib and ITypeInfo over a type-library module
// (platform/com/type_library_data.h).
//
// A library answers its types by index, by GUID and by name (FindName
// finds types and members); a type answers its attributes, its functions
// (FUNCDESC: DISPID, invoke kind, parameters with their types and flags,
// the position in the table of functions), the constants of an
// enumeration (VARDESC), names, DISPIDs of names and its documentation.
// A dual interface is described in its dispatch form (TKIND_DISPATCH with
// TYPEFLAG_FDUAL): its functions are every member of the interface, the
// members of its bases first, without the seven of IUnknown and IDispatch.
//
// Descriptions handed out (GetTypeAttr, GetFuncDesc, GetVarDesc,
// GetLibAttr) belong to the caller until it gives them back through the
// matching Release function. Names compare without regard to ASCII case.
//
// Libraries are loaded from their module files (LoadTypeLib) or found by
// their LIBID and version (LoadRegTypeLib): a library loaded already, else
// the file the registry names under HKEY_CLASSES_ROOT\TypeLib. A loaded
// library stays loaded for the process's life (its data lives in the
// module).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct ITypeLib;

using HREFTYPE = std::uint32_t;

enum TYPEKIND : std::int32_t {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
};

enum INVOKEKIND : std::int32_t {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

enum FUNCKIND : std::int32_t {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL = 1,
    FUNC_NONVIRTUAL = 2,
    FUNC_STATIC = 3,
    FUNC_DISPATCH = 4,
};

inline constexpr VARTYPE VT_HRESULT = 25;
inline constexpr VARTYPE VT_USERDEFINED = 29;
inline constexpr MEMBERID MEMBERID_NIL = -1;

inline constexpr std::uint16_t PARAMFLAG_FIN = 0x01;
inline constexpr std::uint16_t PARAMFLAG_FOUT = 0x02;
inline constexpr std::uint16_t PARAMFLAG_FRETVAL = 0x08;
inline constexpr std::uint16_t PARAMFLAG_FOPT = 0x10;
inline constexpr std::uint16_t PARAMFLAG_FHASDEFAULT = 0x20;

inline constexpr std::uint16_t FUNCFLAG_FRESTRICTED = 0x01;
inline constexpr std::uint16_t FUNCFLAG_FHIDDEN = 0x40;

inline constexpr std::uint16_t TYPEFLAG_FAPPOBJECT = 0x0001;
inline constexpr std::uint16_t TYPEFLAG_FCANCREATE = 0x0002;
inline constexpr std::uint16_t TYPEFLAG_FDUAL = 0x0040;
inline constexpr std::uint16_t TYPEFLAG_FAGGREGATABLE = 0x0400;
inline constexpr std::uint16_t TYPEFLAG_FDISPATCHABLE = 0x1000;

inline constexpr std::int32_t IMPLTYPEFLAG_FDEFAULT = 0x1;

// The type of a parameter, result or constant: an automation type
// (VT_I4, VT_BOOL, VT_BSTR, VT_VARIANT, VT_DISPATCH, VT_UNKNOWN,
// VT_ARRAY | element), VT_USERDEFINED for an interface of the library
// (`hreftype` names it; GetRefTypeInfo turns it into its ITypeInfo), or
// VT_HRESULT for a function's own result.
struct TYPEDESC {
    VARTYPE vt = VT_EMPTY;
    HREFTYPE hreftype = 0;
};

struct PARAMDESC {
    std::uint16_t wParamFlags = 0;  // PARAMFLAG_*
    VARIANT varDefaultValue{};      // with PARAMFLAG_FHASDEFAULT
};

struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};

struct FUNCDESC {
    MEMBERID memid = 0;
    FUNCKIND funckind = FUNC_DISPATCH;
    INVOKEKIND invkind = INVOKE_FUNC;
    std::int16_t cParams = 0;      // every parameter, the result included
    std::int16_t cParamsOpt = 0;   // the optional ones among them
    std::int16_t oVft = 0;         // byte offset of the entry in the table of functions
    ELEMDESC elemdescFunc;         // VT_HRESULT
    std::uint16_t wFuncFlags = 0;  // FUNCFLAG_*
    ELEMDESC* lprgelemdescParam = nullptr;
};

struct VARDESC {
    MEMBERID memid = 0;
    VARIANT varValue{};  // the constant's value (VT_I4)
    ELEMDESC elemdescVar;
};

struct TYPEATTR {
    GUID guid{};
    LCID lcid = 0;
    TYPEKIND typekind = TKIND_DISPATCH;
    std::uint16_t cFuncs = 0;
    std::uint16_t cVars = 0;
    std::uint16_t cImplTypes = 0;
    std::uint16_t cbSizeVft = 0;
    std::uint16_t wTypeFlags = 0;
    std::uint16_t wMajorVerNum = 0;
    std::uint16_t wMinorVerNum = 0;
};

struct TLIBATTR {
    GUID guid{};
    LCID lcid = 0;
    std::uint16_t wMajorVerNum = 0;
    std::uint16_t wMinorVerNum = 0;
    std::uint16_t wLibFlags = 0;
};

struct ITypeInfo : IUnknown {
    static constexpr IID kIid{
        0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
    // Function `index` (0-based); TYPE_E_ELEMENTNOTFOUND past the end.
    virtual HRESULT GetFuncDesc(unsigned int index, FUNCDESC** ppFuncDesc) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
    // Constant `index` of an enumeration.
    virtual HRESULT GetVarDesc(unsigned int index, VARDESC** ppVarDesc) = 0;
    virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;
    // The member's name and then its parameters' names (the result's
    // excluded), at most cMaxNames; *pcNames the number written.
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, unsigned int cMaxNames,
                             unsigned int* pcNames) = 0;
    // rgszNames[0] a member name, the others names of its parameters
    // (their positions). DISP_E_UNKNOWNNAME with MEMBERID_NIL for a name
    // that is not there.
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, unsigned int cNames, MEMBERID* pMemId) = 0;
    // Calls member memid of `instance` (the interface pointer this type
    // describes) through its IDispatch.
    virtual HRESULT Invoke(void* instance, MEMBERID memid, std::uint16_t wFlags,
                           DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                           unsigned int* puArgErr) = 0;
    // MEMBERID_NIL documents the type itself. Each out pointer may be null.
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                     std::uint32_t* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    // An interface's base (index 0); a coclass's default interface.
    virtual HRESULT GetRefTypeOfImplType(unsigned int index, HREFTYPE* pRefType) = 0;
    virtual HRESULT GetImplTypeFlags(unsigned int index, std::int32_t* pImplTypeFlags) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, unsigned int* pIndex) = 0;

  protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    static constexpr IID kIid{
        0x00020402, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
    virtual unsigned int GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(unsigned int index, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetTypeInfoType(unsigned int index, TYPEKIND* pTKind) = 0;
    virtual HRESULT GetTypeInfoOfGuid(const GUID& guid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;
    // Index -1 documents the library itself.
    virtual HRESULT GetDocumentation(std::int32_t index, BSTR* pBstrName, BSTR* pBstrDocString,
                                     std::uint32_t* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
    virtual HRESULT IsName(LPOLESTR szNameBuf, std::uint32_t lHashVal, bool* pfName) = 0;
    // Up to *pcFound types or members named szNameBuf: the type that holds
    // each (one reference each) and the member's DISPID (MEMBERID_NIL for a
    // type itself); *pcFound receives the number found.
    virtual HRESULT FindName(LPOLESTR szNameBuf, std::uint32_t lHashVal, ITypeInfo** ppTInfo,
                             MEMBERID* rgMemId, std::uint16_t* pcFound) = 0;

  protected:
    ~ITypeLib() = default;
};

inline constexpr IID IID_ITypeInfo = ITypeInfo::kIid;
inline constexpr IID IID_ITypeLib = ITypeLib::kIid;

// Loads the type library of the module at `path` (one reference in
// *pptlib). A module loaded once is not loaded again. TYPE_E_CANTLOADLIBRARY
// when the file cannot be loaded or carries no library of this layout.
HRESULT LoadTypeLib(const std::string& path, ITypeLib** pptlib);

// The library `libid` of version major.minor: one loaded already, else
// the file the registry names for it, else `fallbackFile` searched where
// the program's modules are (platform/loadable_module.h) when given.
// TYPE_E_LIBNOTREGISTERED when none is found.
HRESULT LoadRegTypeLib(const GUID& libid, unsigned short major, unsigned short minor,
                       ITypeLib** pptlib, const std::string& fallbackFile = {});

// One string value of the registry: key path (below HKEY_CLASSES_ROOT),
// value name (empty for the key's default value) and text.
struct RegistryString {
    std::string key;
    std::string name;
    std::string text;
};

// The registry entries of a library: the key
// HKEY_CLASSES_ROOT\TypeLib\{libid}\major.minor (the name,
// "0\linux64" = `path`, FLAGS, HELPDIR = `helpDir`)
// and one HKEY_CLASSES_ROOT\Interface\{iid} key per interface (its name, the
// automation marshaller, its TypeLib and Version).
std::vector<RegistryString> TypeLibRegistryEntries(ITypeLib* library, const std::string& path,
                                                   const std::string& helpDir);
// Writes entries under HKEY_CLASSES_ROOT in one write of the hive; false
// when they cannot be written.
bool WriteRegistryStrings(const std::vector<RegistryString>& entries);
// Whether the registry holds every entry exactly.
bool RegistryStringsPresent(const std::vector<RegistryString>& entries);

// Writes TypeLibRegistryEntries.
bool RegisterTypeLib(ITypeLib* library, const std::string& path, const std::string& helpDir);
// Removes what RegisterTypeLib wrote.
bool UnRegisterTypeLib(ITypeLib* library);
