#pragma once
// Error information: the details of the last automation failure on a thread.
//
// A member that fails with a text creates an error object
// (CreateErrorInfo), fills it through ICreateErrorInfo, makes it the
// thread's error information (SetErrorInfo) and returns its failure code. The
// client, after a failure from an object that answers S_OK to
// ISupportErrorInfo::InterfaceSupportsErrorInfo for the interface it called,
// takes it with GetErrorInfo, which also clears it. Each thread has its own
// slot; it holds one reference.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/com_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/unknown.h"

struct IErrorInfo : IUnknown {
    static constexpr IID kIid{
        0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
    // The IID of the interface that reported the error (GUID_NULL when unset).
    virtual HRESULT GetGUID(GUID* pguid) = 0;
    // New strings the caller frees; null when unset. E_POINTER for null out.
    virtual HRESULT GetSource(BSTR* pbstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pbstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pbstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(std::uint32_t* pdwHelpContext) = 0;

  protected:
    ~IErrorInfo() = default;
};

struct ICreateErrorInfo : IUnknown {
    static constexpr IID kIid{
        0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
    // Strings are copied; a null string clears the field.
    virtual HRESULT SetGUID(const GUID& rguid) = 0;
    virtual HRESULT SetSource(LPCOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPCOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPCOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(std::uint32_t dwHelpContext) = 0;

  protected:
    ~ICreateErrorInfo() = default;
};

struct ISupportErrorInfo : IUnknown {
    static constexpr IID kIid{
        0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
    // S_OK when failures of interface `riid` set error information, else S_FALSE.
    virtual HRESULT InterfaceSupportsErrorInfo(const IID& riid) = 0;

  protected:
    ~ISupportErrorInfo() = default;
};

inline constexpr IID IID_IErrorInfo = IErrorInfo::kIid;
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::kIid;
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::kIid;

// A new, empty error object (reference count 1 in *pperrinfo); it also
// answers IErrorInfo. E_POINTER for a null out pointer, E_OUTOFMEMORY.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);

// Makes `perrinfo` (a reference is added; null clears) the calling thread's
// error information, releasing the previous one. `dwReserved` must be 0
// (else E_INVALIDARG).
HRESULT SetErrorInfo(std::uint32_t dwReserved, IErrorInfo* perrinfo);

// Takes the calling thread's error information: *pperrinfo receives its
// reference and the slot is cleared. S_FALSE with null when there is none.
HRESULT GetErrorInfo(std::uint32_t dwReserved, IErrorInfo** pperrinfo);

// The fields of an error object as UTF-8.
struct ErrorDetails {
    GUID guid = GUID_NULL;
    std::string source;
    std::string description;
    std::string helpFile;
    std::uint32_t helpContext = 0;
};

// Creates an error object from `details`, makes it the thread's error
// information and returns `hr`. When the object cannot be created nothing
// is recorded and `hr` is still returned.
HRESULT SetErrorDetails(const ErrorDetails& details, HRESULT hr);

// Takes the thread's error information (clearing it) into *details; false
// (details untouched) when there is none.
bool TakeErrorDetails(ErrorDetails* details);

// ISupportErrorInfo for the listed interfaces.
template <class... Interfaces>
class SupportErrorInfoImpl : public ISupportErrorInfo {
  public:
    HRESULT InterfaceSupportsErrorInfo(const IID& riid) override {
        return ((riid == IidOf<Interfaces>()) || ...) ? S_OK : S_FALSE;
    }

  protected:
    ~SupportErrorInfoImpl() = default;
};
