/*
 * Keeps one error object per thread and carries a failure's details through it. The details are
 * written through ICreateErrorInfo, and the same object is then stored in the thread's slot as an
 * IErrorInfo. Reading takes the reference out of the slot, so a stored error is handed out once.
 * SetErrorDetails and TakeErrorDetails wrap the two halves for code that works with UTF-8 strings.
 */
#include "platform/com/error_info.h"

#include <new>

namespace {

// The error object: one set of fields written through ICreateErrorInfo and
// read through IErrorInfo.
class ErrorObject : public ICreateErrorInfo, public IErrorInfo {
  public:
    void* GetInterface(const IID& iid) noexcept {
        return ComInterfaceOf<ICreateErrorInfo, IErrorInfo>(this, iid);
    }

    HRESULT GetGUID(GUID* pguid) override {
        if (pguid == nullptr) return E_POINTER;
        *pguid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return CopyOut(m_source, out); }
    HRESULT GetDescription(BSTR* out) override { return CopyOut(m_description, out); }
    HRESULT GetHelpFile(BSTR* out) override { return CopyOut(m_helpFile, out); }
    HRESULT GetHelpContext(std::uint32_t* out) override {
        if (out == nullptr) return E_POINTER;
        *out = m_helpContext;
        return S_OK;
    }

    HRESULT SetGUID(const GUID& rguid) override {
        m_guid = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPCOLESTR text) override { return CopyIn(text, &m_source); }
    HRESULT SetDescription(LPCOLESTR text) override { return CopyIn(text, &m_description); }
    HRESULT SetHelpFile(LPCOLESTR text) override { return CopyIn(text, &m_helpFile); }
    HRESULT SetHelpContext(std::uint32_t context) override {
        m_helpContext = context;
        return S_OK;
    }

  protected:
    ~ErrorObject() = default;

  private:
    // Nulls *out before the copy can fail. An unset field is a success with null, while null with
    // E_OUTOFMEMORY means the copy could not be made.
    static HRESULT CopyOut(const BStr& field, BSTR* out) {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (field.Get() == nullptr) return S_OK;
        *out = BstrCopy(field.Get());
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT CopyIn(LPCOLESTR text, BStr* field) {
        if (text == nullptr) {
            field->Reset();
            return S_OK;
        }
        // The new copy is made before the old text is given up, so a failed allocation leaves the
        // field as it was.
        BSTR copy = SysAllocString(text);
        if (copy == nullptr) return E_OUTOFMEMORY;
        field->Attach(copy);
        return S_OK;
    }

    GUID m_guid = GUID_NULL;
    BStr m_source;
    BStr m_description;
    BStr m_helpFile;
    std::uint32_t m_helpContext = 0;
};

ComPtr<IErrorInfo>& ThreadSlot() {
    thread_local ComPtr<IErrorInfo> slot;
    return slot;
}

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (pperrinfo == nullptr) return E_POINTER;
    *pperrinfo = nullptr;
    auto* object = new (std::nothrow) ComObject<ErrorObject>();
    if (object == nullptr) return E_OUTOFMEMORY;
    *pperrinfo = object;
    // This is the reference the caller owns and must release.
    object->AddRef();
    return S_OK;
}

HRESULT SetErrorInfo(std::uint32_t dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) return E_INVALIDARG;
    ThreadSlot() = ComPtr<IErrorInfo>(perrinfo);
    return S_OK;
}

// Detach hands over the slot's own reference and leaves the slot empty, so a second call in a row
// gets S_FALSE. The output is nulled even when dwReserved is rejected.
HRESULT GetErrorInfo(std::uint32_t dwReserved, IErrorInfo** pperrinfo) {
    if (pperrinfo == nullptr) return E_POINTER;
    *pperrinfo = nullptr;
    if (dwReserved != 0) return E_INVALIDARG;
    *pperrinfo = ThreadSlot().Detach();
    return *pperrinfo != nullptr ? S_OK : S_FALSE;
}

HRESULT SetErrorDetails(const ErrorDetails& details, HRESULT hr) {
    ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.Receive()))) return hr;
    try {
        create->SetGUID(details.guid);
        // An empty string is skipped so that its field stays null, which readers see as unset. The
        // temporary BStr lives until the call returns, which is enough because the setter copies
        // the text.
        if (!details.source.empty()) create->SetSource(BStr(details.source).Get());
        if (!details.description.empty()) {
            create->SetDescription(BStr(details.description).Get());
        }
        if (!details.helpFile.empty()) create->SetHelpFile(BStr(details.helpFile).Get());
        create->SetHelpContext(details.helpContext);
    } catch (const std::bad_alloc&) {
        return hr;
    }
    // The slot is first touched here, so both early returns above leave the thread's earlier error
    // information in place.
    if (ComPtr<IErrorInfo> info = create.As<IErrorInfo>()) SetErrorInfo(0, info.Get());
    return hr;
}

bool TakeErrorDetails(ErrorDetails* details) {
    ComPtr<IErrorInfo> info;
    // S_FALSE would pass SUCCEEDED too, so an empty slot is recognised by comparing with S_OK.
    if (GetErrorInfo(0, info.Receive()) != S_OK || !info) return false;
    ErrorDetails result;
    info->GetGUID(&result.guid);
    BStr text;
    if (SUCCEEDED(info->GetSource(text.Receive()))) result.source = text.ToUtf8();
    if (SUCCEEDED(info->GetDescription(text.Receive()))) result.description = text.ToUtf8();
    if (SUCCEEDED(info->GetHelpFile(text.Receive()))) result.helpFile = text.ToUtf8();
    info->GetHelpContext(&result.helpContext);
    // With null details the error information is still taken from the slot and dropped.
    if (details != nullptr) *details = std::move(result);
    return true;
}
