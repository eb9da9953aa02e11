#include "automation/collections.h"

#include <strings.h>

#include <string>
#include <utility>

#include "automation/automation_errors.h"
#include "automation/object_dispatch.h"

namespace Automation {

namespace {

const IID& WindowsIid() { return Corvane::Windows::kIid; }
const IID& DocumentsIid() { return Corvane::Documents::kIid; }

// How an Item index reads: empty, a 1-based position or a name.
struct Index {
    enum class Kind { Empty, Position, Name, Bad } kind = Kind::Bad;
    std::int32_t position = 0;
    std::string name;
    HRESULT failure = S_OK;
};

Index ReadIndex(const VARIANT& index) {
    Index result;
    Variant copy;
    if (const HRESULT hr = VariantCopyInd(&copy, &index); FAILED(hr)) {
        result.failure = hr;
        return result;
    }
    if (copy.vt == VT_EMPTY || (copy.vt == VT_BSTR && SysStringLen(copy.bstrVal) == 0)) {
        result.kind = Index::Kind::Empty;
        return result;
    }
    Variant number;
    if (SUCCEEDED(VariantChangeType(&number, &copy, 0, VT_I4))) {
        result.kind = Index::Kind::Position;
        result.position = number.lVal;
        return result;
    }
    Variant text;
    if (SUCCEEDED(VariantChangeType(&text, &copy, 0, VT_BSTR))) {
        result.kind = Index::Kind::Name;
        result.name = Utf8FromBstr(text.bstrVal);
        return result;
    }
    result.kind = Index::Kind::Empty;
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// CoWindows.

const DispatchTable& CoWindows::GetDispatchTable() {
    using M = AutoMembers<CoWindows>;
    static const DispatchTable table{
        M::Get<&CoWindows::get__NewEnum>("_NewEnum", DISPID_NEWENUM),
        M::Method<&CoWindows::Item>("Item", DISPID_VALUE),
        M::Get<&CoWindows::Item>("Item", DISPID_VALUE),
        M::Get<&CoWindows::get_Count>("Count", 3),
        M::Get<&CoWindows::get_Application>("Application", 4),
        M::Method<&CoWindows::Arrange>("Arrange", 5),
    };
    return table;
}

HRESULT CoWindows::Create(std::shared_ptr<WindowsScope> scope, Corvane::Windows** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoWindows>* object = nullptr;
    if (const HRESULT hr = ComObject<CoWindows>::CreateInstance(&object); FAILED(hr)) return hr;
    object->m_scope = std::move(scope);
    object->AddRef();
    *out = object;
    return S_OK;
}

ComPtr<Corvane::Window> CoWindows::NextItem() {
    if (m_scope == nullptr) return nullptr;
    const std::vector<ComPtr<Corvane::Window>> windows = m_scope->CurrentWindows();
    std::size_t next = 0;
    if (!m_cursor.restart) {
        next = windows.size();
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (windows[i] == m_cursor.last) next = i + 1;
    }
    m_cursor.restart = false;
    if (next >= windows.size()) {
        // At the end the cursor stays at the end, whatever opens later.
        m_cursor.last = nullptr;
        m_cursor.restart = false;
        return nullptr;
    }
    m_cursor.last = windows[next];
    return windows[next];
}

HRESULT CoWindows::get__NewEnum(IUnknown** value) {
    if (value == nullptr) return E_POINTER;
    Reset();
    *value = static_cast<IEnumVARIANT*>(this);
    AddRef();
    return S_OK;
}

HRESULT CoWindows::Item(VARIANT index, Corvane::Window** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    const Index read = ReadIndex(index);
    if (FAILED(read.failure)) return read.failure;
    if (read.kind == Index::Kind::Empty) return ReportErrorId(WindowsIid(), kIdsIndexEmpty);

    const Cursor saved = m_cursor;
    m_cursor = Cursor{};
    ComPtr<Corvane::Window> match;
    if (read.kind == Index::Kind::Position) {
        std::int32_t count = 0;
        get_Count(&count);
        if (read.position < 1 || read.position > count) {
            ReportErrorId(WindowsIid(), kIdsIndexOutOfRange);
        } else {
            for (std::int32_t i = 0; i < read.position; ++i) match = NextItem();
        }
    } else {
        for (ComPtr<Corvane::Window> window = NextItem(); window; window = NextItem()) {
            BStr caption;
            if (SUCCEEDED(window->get_Caption(caption.Receive())) &&
                strcasecmp(caption.ToUtf8().c_str(), read.name.c_str()) == 0) {
                match = window;
                break;
            }
        }
    }
    m_cursor = saved;
    if (!match) return S_FALSE;
    *value = match.Detach();
    return S_OK;
}

HRESULT CoWindows::get_Count(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    const Cursor saved = m_cursor;
    m_cursor = Cursor{};
    std::int32_t count = 0;
    while (NextItem()) ++count;
    m_cursor = saved;
    *value = count;
    return S_OK;
}

HRESULT CoWindows::get_Application(Corvane::IApplication** value) {
    return GetApplicationObject(value);
}

HRESULT CoWindows::Arrange(std::int32_t arrangement) {
    if (m_scope != nullptr && arrangement >= 0 && arrangement <= 3) m_scope->Arrange(arrangement);
    return S_OK;
}

HRESULT CoWindows::Next(std::uint32_t celt, VARIANT* rgVar, std::uint32_t* pCeltFetched) {
    if (rgVar == nullptr) return E_POINTER;
    for (std::uint32_t i = 0; i < celt; ++i) VariantInit(&rgVar[i]);
    std::uint32_t fetched = 0;
    while (fetched < celt) {
        ComPtr<Corvane::Window> window = NextItem();
        if (!window) break;
        rgVar[fetched].vt = VT_DISPATCH;
        rgVar[fetched].pdispVal = window.Detach();
        ++fetched;
    }
    if (pCeltFetched != nullptr) *pCeltFetched = fetched;
    return fetched < celt ? S_FALSE : S_OK;
}

HRESULT CoWindows::Skip(std::uint32_t celt) {
    for (std::uint32_t i = 0; i < celt; ++i)
        if (!NextItem()) return S_FALSE;
    return S_OK;
}

HRESULT CoWindows::Reset() {
    m_cursor = Cursor{};
    return S_OK;
}

HRESULT CoWindows::Clone(IEnumVARIANT** ppEnum) {
    if (ppEnum == nullptr) return E_POINTER;
    *ppEnum = nullptr;
    Corvane::Windows* copy = nullptr;
    if (FAILED(Create(m_scope, &copy))) return S_FALSE;
    auto* other = static_cast<CoWindows*>(copy);
    other->m_cursor = m_cursor;
    *ppEnum = static_cast<IEnumVARIANT*>(other);
    return S_OK;
}

// ---------------------------------------------------------------------------
// CoDocuments.

const DispatchTable& CoDocuments::GetDispatchTable() {
    using M = AutoMembers<CoDocuments>;
    using D = CoDocuments;
    static const DispatchTable table{
        M::Get<&D::get__NewEnum>("_NewEnum", DISPID_NEWENUM),
        M::Method<&D::Item>("Item", DISPID_VALUE),
        M::Get<&D::Item>("Item", DISPID_VALUE),
        M::Get<&D::get_Count>("Count", 3),
        M::Get<&D::get_Application>("Application", 4),
        M::Method<&D::Add>("Add", 5),
        M::Method<&D::Open>("Open", 6),
        M::Method<&D::Close>("Close", 7),
    };
    return table;
}

HRESULT CoDocuments::Create(std::int32_t kind, Counter counter, Corvane::Documents** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    ComObject<CoDocuments>* object = nullptr;
    if (const HRESULT hr = ComObject<CoDocuments>::CreateInstance(&object); FAILED(hr)) return hr;
    object->m_nKind = kind;
    object->m_counter = std::move(counter);
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT CoDocuments::get__NewEnum(IUnknown** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return ReportNotAvailable(DocumentsIid(), "Walking the documents of a collection");
}

HRESULT CoDocuments::Item(VARIANT index, IDispatch** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    const Index read = ReadIndex(index);
    if (FAILED(read.failure)) return read.failure;
    if (read.kind == Index::Kind::Empty) return ReportErrorId(DocumentsIid(), kIdsIndexEmpty);
    return ReportNotAvailable(DocumentsIid(), "The document object (Documents.Item)");
}

HRESULT CoDocuments::get_Count(std::int32_t* value) {
    if (value == nullptr) return E_POINTER;
    *value = m_counter ? m_counter(m_nKind) : 0;
    return S_OK;
}

HRESULT CoDocuments::get_Application(Corvane::IApplication** value) {
    return GetApplicationObject(value);
}

HRESULT CoDocuments::Add(IDispatch** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return ReportNotAvailable(DocumentsIid(), "The document object (Documents.Add)");
}

HRESULT CoDocuments::Open(BSTR, IDispatch** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return ReportNotAvailable(DocumentsIid(), "The document object (Documents.Open)");
}

HRESULT CoDocuments::Close() {
    return ReportNotAvailable(DocumentsIid(), "Closing documents through automation");
}

}  // namespace Automation
